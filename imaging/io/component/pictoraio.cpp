/*
 * Holds one image for load and save work and keeps it in step with whatever it is attached to: a
 * view, a framework TImage's bitmap, or a bitmap the caller keeps. The attach methods keep image_,
 * ownsImage_, frameworkBitmap_, attachedView_ and attachedTImage_ consistent and set free
 * notifications so that a removed component is forgotten. Work runs PrepareImage first and
 * FinishLoad after, and any UI update goes to the main thread through Deliver. I/O threads are
 * listed in threads_ under threadLock_, and a cancel request in cancelRequest_ reaches Aborting
 * only at progress reports or in WaitThreads. Multi-page PS and PDF output keeps its record and
 * stream until the matching End routine runs.
 */
#include "imaging/io/component/pictoraio.h"

#include <cstdio>
#include <thread>
#include <utility>

#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio_thread.h"
#include "imaging/io/acquire/vqds.h"
#include "imaging/io/acquire/vqtwain.h"
#include "imaging/io/acquire/vqwia.h"
#include "imaging/io/formats/bmpfilt_ps.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/user/User.h"

// When set, receives all debug text; when empty, each text goes to stderr on its own line.
std::function<void(const std::string&)> IODebugSink;

void IODebugOutput(const std::string& text) {
  if (IODebugSink)
    IODebugSink(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

// A new component owns an empty bitmap until something is attached.
TPictoraIO::TPictoraIO(TComponent* AOwner) : TComponent(AOwner) {
  image_ = new TVQBitmap();
  ownsImage_ = true;
  params_ = std::make_unique<TIOParamsVals>(this);
  previewFont_ = std::make_unique<TFont>();
  twainParams_ = std::make_unique<TVQTWainParams>(this);
}

// A null value leaves the current preview font as it is.
void TPictoraIO::SetPreviewFont(const TFont* value) {
  if (value) previewFont_->Assign(value);
}

// Threads are waited for without an abort request, and pending documents are ended before the view
// is detached. The image is deleted only when this component owns it.
TPictoraIO::~TPictoraIO() {
  WaitThreads(false);
  CloseAviFile();
  EndPSDocument();
  EndPDFDocument();
  DetachView();
  if (attachedTImage_) attachedTImage_->RemoveFreeNotification(this);
  directShow_.reset();
  wia_.reset();
  twainParams_.reset();
  params_.reset();
  if (ownsImage_) delete image_;
  image_ = nullptr;
}

HWND TPictoraIO::ViewWindow() { return attachedView_ ? attachedView_->ViewWindow() : nullptr; }

// ---- multi-page documents ---------------------------------------------------------

void TPictoraIO::KeepPSDocument(TVQPSRecord* Record, TStream* Stream) {
  // Any document still open is ended first, so its trailer is written before the new one takes its
  // place; the stream then belongs to the component.
  EndPSDocument();
  psDocument_ = Record;
  psStream_.reset(Stream);
}

void TPictoraIO::KeepPDFDocument(TVQPDFRecord* Record, TStream* Stream) {
  EndPDFDocument();
  pdfDocument_ = Record;
  pdfStream_.reset(Stream);
}

// The end routines write the trailer (or the whole PDF) and free the record;
// a failing stream must not stop the component's own clean-up.
void TPictoraIO::EndPSDocument() {
  // The member is cleared before ending, so a throw or a later call never ends the same record
  // twice; without a stream the record is only deleted.
  TVQPSRecord* record = std::exchange(psDocument_, nullptr);
  try {
    if (record && psStream_)
      PSEndDocument(record, *psStream_);
    else
      delete record;
  } catch (...) {
  }
  // The stream is freed even when ending the document threw.
  psStream_.reset();
}

void TPictoraIO::EndPDFDocument() {
  TVQPDFRecord* record = std::exchange(pdfDocument_, nullptr);
  try {
    if (record && pdfStream_)
      PDFEndDocument(record, *pdfStream_, *params_);
    else
      delete record;
  } catch (...) {
  }
  pdfStream_.reset();
}

// ---- attachment ----------------------------------------------------------------

void TPictoraIO::ReplaceImage(TVQBitmap* Bitmap) {
  // The caller keeps ownership of Bitmap: with ownsImage_ false it is never deleted here. A null
  // Bitmap leaves image_ null.
  frameworkBitmap_ = nullptr;
  if (ownsImage_) delete image_;
  image_ = Bitmap;
  ownsImage_ = false;
}

void TPictoraIO::DetachView() {
  if (!attachedView_) return;
  // Only the link is dropped; the image taken from the view stays in image_.
  attachedView_->UnregisterChangeCallback(callbackHandle_);
  if (TComponent* c = attachedView_->ViewComponent()) c->RemoveFreeNotification(this);
  callbackHandle_ = kVQNoCallback;
  attachedView_ = nullptr;
}

void TPictoraIO::SetAttachedPictora(IVQViewLink* View) {
  DetachView();
  // Detaching goes back to an owned, empty bitmap.
  if (!View) {
    if (ownsImage_) delete image_;
    image_ = new TVQBitmap();
    ownsImage_ = true;
    frameworkBitmap_ = nullptr;
    return;
  }
  if (ownsImage_) delete image_;
  // TakeViewImage decides whether the view's image becomes ours; the old image was deleted just
  // before.
  const TVQViewImage taken = TakeViewImage(*View);
  image_ = taken.Image;
  ownsImage_ = taken.Owned;
  frameworkBitmap_ = taken.Framework;
  attachedView_ = View;
  if (TComponent* c = View->ViewComponent()) c->FreeNotification(this);
  // A view and a TImage are never attached together.
  if (attachedTImage_) {
    attachedTImage_->RemoveFreeNotification(this);
    attachedTImage_ = nullptr;
  }
  callbackHandle_ = View->RegisterChangeCallback([this](TObject* s, bool d) { ViewChanged(s, d); });
}

void TPictoraIO::ViewChanged(TObject*, bool Destroying) {
  // attachedView_ is cleared first, so the DetachView inside SetAttachedPictora does not
  // unregister from a view that is going away. A borrowed image is dropped, never deleted.
  if (Destroying) {
    // The registry forgets the record itself; the view's image is gone.
    if (attachedView_)
      if (TComponent* c = attachedView_->ViewComponent()) c->RemoveFreeNotification(this);
    callbackHandle_ = kVQNoCallback;
    attachedView_ = nullptr;
    frameworkBitmap_ = nullptr;
    if (!ownsImage_) image_ = nullptr;
    SetAttachedPictora(nullptr);
    return;
  }
  if (!attachedView_) return;
  // The view may have swapped its image; ownership is left as it was.
  TVQViewImage taken{image_, ownsImage_, frameworkBitmap_};
  FollowViewImage(*attachedView_, taken);
  image_ = taken.Image;
  frameworkBitmap_ = taken.Framework;
}

TColor TPictoraIO::Background() const { return attachedView_ ? attachedView_->GetBackground() : background_; }

void TPictoraIO::SetBackground(TColor value) {
  // With a view, the colour reaches it only when PassBackground is set and the view is not a
  // multi-image view; otherwise it is dropped.
  if (!attachedView_)
    background_ = value;
  else if (PassBackground && !attachedView_->IsMultiImageView())
    attachedView_->SetBackground(value);
}

void TPictoraIO::SetAttachedBitmap(TVQBitmap* Bitmap) {
  DetachView();
  // A null bitmap while a TImage is attached keeps the TImage's set-up unchanged.
  if (!Bitmap && attachedTImage_) return;
  ReplaceImage(Bitmap);
  if (Bitmap && attachedTImage_) {
    attachedTImage_->RemoveFreeNotification(this);
    attachedTImage_ = nullptr;
  }
}

void TPictoraIO::SetAttachedTImage(TImage* Img) {
  DetachView();
  if (attachedTImage_) attachedTImage_->RemoveFreeNotification(this);
  attachedTImage_ = Img;
  if (Img) {
    // A caller's bitmap is not taken over: the picture gets an image of ours.
    if (!ownsImage_ || !image_) {
      image_ = new TVQBitmap();
      ownsImage_ = true;
    }
    frameworkBitmap_ = Img->Picture()->Bitmap();
    // An empty picture takes the 24 bits every load can fill.
    const TPixelFormat f = frameworkBitmap_->PixelFormat();
    if (frameworkBitmap_->Empty() && f != pf1bit && f != pf8bit && f != pf24bit) frameworkBitmap_->SetPixelFormat(pf24bit);
    image_->EncapsulateTBitmap(frameworkBitmap_, true);
    Img->FreeNotification(this);
  } else {
    // The image object is kept; FreeImage only empties it.
    frameworkBitmap_ = nullptr;
    if (image_) image_->FreeImage(true);
  }
}

void TPictoraIO::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // A freed TImage is detached like a call with nullptr.
  if (Operation == opRemove && AComponent && AComponent == attachedTImage_) SetAttachedTImage(nullptr);
  if (Operation == opRemove && AComponent && attachedView_ && AComponent == attachedView_->ViewComponent()) {
    // Gone without its destroy broadcast reaching us: forget it unregistered.
    callbackHandle_ = kVQNoCallback;
    attachedView_ = nullptr;
    frameworkBitmap_ = nullptr;
    if (!ownsImage_) image_ = nullptr;
    SetAttachedPictora(nullptr);
  }
}

TBitmap* TPictoraIO::GetFrameworkBitmap() {
  // An image stored as a framework bitmap gives that bitmap; otherwise the attached TImage's
  // bitmap, or null.
  if (image_ && image_->Location() == vqTBitmap) return image_->GetTBitmap();
  return frameworkBitmap_;
}

void TPictoraIO::ViewResolutionChanged(int dpiX, int dpiY) {
  if (attachedView_) attachedView_->SetDpi(dpiX, dpiY);
}

void TPictoraIO::SetOneBitMethod(Byte value) {
  // Ours: 0 threshold, 1 dithering; the bitmap's: 0 ordered dither, 1
  // threshold. The meaning is carried over, not the number.
  if (image_) image_->BiLevelMethod = value == 1 ? 0 : 1;
  oneBitMethod_ = value;
}

std::function<bool(TPictoraIO& io, TVQBitmap& source, std::uint16_t pages)> IOSaveParamsDialog;

void TPictoraIO::FireAcquireBitmap(TVQBitmap* ABitmap, bool& Handled) {
  if (OnAcquireBitmap) OnAcquireBitmap(this, ABitmap, Handled);
}

// When PrepareImage fails or a handler takes the bitmap, Params is left untouched and nothing is
// loaded.
void TPictoraIO::DoAcquireBitmap(TVQBitmap* ABitmap, TIOParamsVals*& Params) {
  if (!PrepareImage()) return;
  bool handled = false;
  FireAcquireBitmap(ABitmap, handled);
  if (handled) return;
  Params = params_.get();
  image_->Assign(ABitmap);
  if (AutoAdjustDPI) AdjustDpi();
  FinishLoad();
}

// Returns true when a handler took the call, otherwise the dialog's answer, which is false when
// Pages is 0 or no dialog is set.
bool TPictoraIO::DoPreviews(std::uint16_t Pages) {
  bool handled = false;
  if (OnDoPreviews) OnDoPreviews(this, handled);
  if (handled) return true;
  if (!PrepareImage()) return false;
  bool ok = false;
  if (Pages != 0 && IOSaveParamsDialog) {
    // The dialog previews a 24-bit copy: showing it, whatever the answer,
    // leaves the caller's image as it was.
    const TVQPixelFormat format = image_->GetPixelFormat();
    TVQBitmap copy;
    TVQBitmap* source = image_;
    // Empty, 24-bit and 1-bit images are shown as they are.
    if (!image_->IsEmpty() && format != vqRGB24 && format != vqBits1) {
      copy.Assign(image_);
      copy.SetPixelFormat(vqRGB24);
      source = &copy;
    }
    ok = IOSaveParamsDialog(*this, *source, Pages);
  }
  FinishLoad();
  return ok;
}

// ---- common rules ------------------------------------------------------------------

bool TPictoraIO::PrepareImage(unsigned allowedFormats) {
  // allowedFormats is a bit set indexed by pixel format: 1u << vqRGB24, for example, accepts only
  // 24-bit images, and 0 accepts any.
  if (!image_) return false;
  // The bitmap's owner may have changed it since.
  if (frameworkBitmap_) image_->EncapsulateTBitmap(frameworkBitmap_, false);
  if (allowedFormats == 0) return true;
  return (allowedFormats >> unsigned(image_->GetPixelFormat())) & 1u;
}

void TPictoraIO::Deliver(const std::function<void()>& event) {
  // Off the main thread Synchronize blocks the caller until the main thread has run the event.
  if (IsMainThread())
    event();
  else
    TThread::Synchronize(event);
}

void TPictoraIO::DoFinishWork() {
  if (OnProgress) Deliver([this] { OnProgress(this, 100); });
  if (OnFinishWork) Deliver([this] { OnFinishWork(this); });
}

void TPictoraIO::FinishLoad() {
  if (attachedView_) {
    if (frameworkBitmap_ && image_) image_->RemoveAlphaChannel();
    // Only the view's own thread may update it: an I/O thread posts.
    if (IsIOThread()) {
      // With no window yet, no update is posted, but ImageChange still runs.
      if (HWND h = attachedView_->ViewWindow()) PostMessage(h, kVQUpdateMessage, 0, 0);
    } else {
      attachedView_->UpdateView();
    }
    attachedView_->ImageChange();
    return;
  }
  if (!frameworkBitmap_) return;
  // A framework bitmap keeps no alpha channel.
  if (image_) image_->RemoveAlphaChannel();
  // Its change repaints the control, which only the main thread may do.
  TBitmap* bitmap = frameworkBitmap_;
  // The pointer is captured by value, so the event does not read the member when the main thread
  // runs it later.
  Deliver([bitmap] { bitmap->SetModified(true); });
}

void TPictoraIO::ApplyDefaultDpi() {
  // Values below 2 count as unset: a DPI of 0 or 1 becomes kIODefaultDpi.
  if (params_->DpiX() < 2) params_->SetDpiX(kIODefaultDpi);
  if (params_->DpiY() < 2) params_->SetDpiY(kIODefaultDpi);
}

void TPictoraIO::ReportOnMainThread(int percent) {
  if (OnProgress) Deliver([this, percent] { OnProgress(this, percent); });
  // Checked after the event, which may have waited for the main thread
  // while it asked the threads to stop.
  if (cancelRequest_.load()) Aborting = true;
}

TVQProgressRec TPictoraIO::MakeProgress(bool withEvents) {
  TVQProgressRec progress;
  progress.Sender = this;
  progress.Aborting = &Aborting;
  // On an I/O thread every report is also the point where a cancel request
  // reaches the flag the filter tests.
  if (withEvents && (OnProgress || !IsMainThread()))
    progress.OnProgress = [this](TObject*, int percent) { ReportOnMainThread(percent); };
  return progress;
}

// ---- threads ----------------------------------------------------------------------

bool TPictoraIO::StartOnThread(std::function<void()> again) {
  // Returns false when the caller must do the work itself: for an owned image, when not
  // asynchronous, or on an I/O thread already. An old cancel request is cleared so it does not
  // stop the new thread.
  if (ownsImage_ || !Asynchronous || IsIOThread()) return false;
  cancelRequest_.store(false);
  TVQIOThread::Launch(this, std::move(again));
  return true;
}

void TPictoraIO::RemoveThread(TVQIOThread* thread) {
  threadLock_.Enter();
  threads_.Remove(thread);
  threadLock_.Leave();
}

bool TPictoraIO::IsIOThread() {
  const DWORD me = GetCurrentThreadId();
  threadLock_.Enter();
  bool found = false;
  // Linear scan of the thread list, under the lock that guards it.
  for (int i = 0; i < threads_.Count() && !found; ++i)
    found = static_cast<TVQIOThread*>(threads_.Items(i))->ThreadID() == me;
  threadLock_.Leave();
  return found;
}

int TPictoraIO::IOThreadCount() {
  threadLock_.Enter();
  const int n = threads_.Count();
  threadLock_.Leave();
  return n;
}

void TPictoraIO::RequestAbort() {
  cancelRequest_.store(true);
  CancelUrlLoads();
}

void TPictoraIO::WaitThreads(bool Abort) {
  // A caller that is itself one of the threads does not wait for itself.
  const int self = IsIOThread() ? 1 : 0;
  // The abort request is repeated on each pass, so a thread that starts while this loop waits is
  // asked to stop as well.
  while (true) {
    if (Abort) RequestAbort();
    if (IOThreadCount() <= self) break;
    // Without this the main thread would wait for threads that wait in Synchronize for it, and
    // neither would go on.
    if (IsMainThread())
      CheckSynchronize(1);  // the threads may be waiting for their events
    else
      std::this_thread::yield();
  }
  if (Abort) Aborting = true;
}

// ---- acquisition ----------------------------------------------------------------

TVQWia* TPictoraIO::GetWia() {
  // Made on first use; its progress callback stops the device once Aborting is set.
  if (!wia_) {
    wia_ = std::make_unique<TVQWia>(this);
    wia_->ProgressSender = this;
    wia_->OnProgress = [this](TObject*, int Percent) { return WiaProgress(Percent); };
  }
  return wia_.get();
}

bool TPictoraIO::WiaProgress(int Percent) {
  // Called directly on the calling thread, not through Deliver.
  if (OnProgress) OnProgress(this, Percent);
  return !Aborting;
}

TVQDirectShow* TPictoraIO::GetDirectShow() {
  if (!directShow_) {
    directShow_ = std::make_unique<TVQDirectShow>();
    // The notify window is set only at creation, so a view attached later does not get these
    // messages.
    if (HWND view = ViewWindow()) directShow_->SetNotifyWindow(view, kVQDirectShowNewFrame, kVQDirectShowEvent);
  }
  return directShow_.get();
}
