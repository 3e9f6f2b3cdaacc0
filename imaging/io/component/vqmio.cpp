/*
 * Implements TPictoraMIO. It keeps params_ with one block per entry of the attached view, in step
 * through the view's change callback and free notification. LoadFromFile picks a reader by
 * extension, and every multi-frame load goes through LoadStream. Each load entry holds a TLoadRun,
 * so loads_ counts nested calls and a FreeWhenIdle during a load is put off until the outermost
 * one returns. Frames are added under one paint lock, and EndLoad refreshes the view once. The
 * save-parameters dialog, acquired bitmaps and WIA progress share the same blocks and the same
 * Aborting flag.
 */
#include "imaging/io/component/vqmio.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/acquire/vqtwain.h"
#include "imaging/io/acquire/vqwia.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/forms/Screen.h"

// Empty until a module installs it; DoPreviews then returns false without showing anything.
std::function<bool(TVQMIOPreviewsForm& form)> MIOSaveParamsDialog;

TPictoraMIO::TPictoraMIO(TComponent* AOwner)
    : TComponent(AOwner),
      twainParams_(std::make_unique<TVQTWainParams>(this)),
      previewFont_(std::make_unique<TFont>()) {}

TPictoraMIO::~TPictoraMIO() {
  // Detaching first unregisters the callback, so the view cannot call ViewChanged on a destroyed
  // object.
  DetachView();
  params_.clear();
  twainParams_.reset();
  wia_.reset();
  previewFont_.reset();
}

// ---- the view and the blocks ----------------------------------------------------

void TPictoraMIO::DetachView(bool viewGoing) {
  if (!attachedView_) return;
  IVQViewLink* link = attachedView_->ViewLink();
  // A view that is going is not called again, so its locks are only forgotten; the counter is
  // zeroed either way.
  if (!viewGoing)
    for (; paintLocks_ > 0; --paintLocks_) link->ReleasePaintLock();
  paintLocks_ = 0;
  link->UnregisterChangeCallback(callbackHandle_);
  if (TComponent* c = link->ViewComponent()) c->RemoveFreeNotification(this);
  callbackHandle_ = kVQNoCallback;
  attachedView_ = nullptr;
  // A load left without its view has nowhere to put its frames.
  if (loads_ > 0) Aborting = true;
}

void TPictoraMIO::FreeWhenIdle() {
  // A running load's TLoadRun destructors still touch this object, so deleting it here is put off.
  // It leaves its owner and its view at once, and the outermost TLoadRun deletes it.
  if (loads_ == 0) {
    delete this;
    return;
  }
  if (TComponent* owner = Owner()) owner->RemoveComponent(this);
  DetachView(true);
  freeWhenIdle_ = true;
}

bool TPictoraMIO::ViewStays() {
  if (attachedView_) return true;
  Aborting = true;
  return false;
}

void TPictoraMIO::SetAttachedMView(IVQMViewLink* View) {
  DetachView();
  attachedView_ = View;
  if (!View) return;
  IVQViewLink* link = View->ViewLink();
  if (TComponent* c = link->ViewComponent()) c->FreeNotification(this);
  callbackHandle_ = link->RegisterChangeCallback([this](TObject*, bool d) { ViewChanged(d); });
  // A negative image count counts as 0. Example: a view of 3 entries with 1 block kept gets 2
  // appended; with 5 blocks kept, the last 2 are dropped.
  const std::size_t count = static_cast<std::size_t>(std::max(View->GetImageCount(), 0));
  while (params_.size() < count) params_.push_back(std::make_unique<TIOParamsVals>(nullptr));
  // Blocks kept from a view with more entries would belong to no entry here.
  params_.resize(count);
  Renumber();
}

void TPictoraMIO::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && attachedView_ && AComponent == attachedView_->ViewLink()->ViewComponent())
    DetachView(true);
}

void TPictoraMIO::ViewChanged(bool Destroying) {
  if (Destroying) {
    // The registry forgets the record itself.
    if (attachedView_)
      if (TComponent* c = attachedView_->ViewLink()->ViewComponent()) c->RemoveFreeNotification(this);
    callbackHandle_ = kVQNoCallback;
    attachedView_ = nullptr;
    paintLocks_ = 0;
    if (loads_ > 0) Aborting = true;
    return;
  }
  if (!attachedView_) return;
  // The callback fires after the change, so entries already includes an inserted entry and
  // excludes a deleted one.
  const int index = attachedView_->GetLastChangeIndex();
  const std::size_t entries = static_cast<std::size_t>(std::max(attachedView_->GetImageCount(), 0));
  switch (attachedView_->GetLastChangeKind()) {
    case vqmcInsert: {
      // A broadcast heard twice must not add two blocks for one entry.
      if (params_.size() >= entries || index < 0) return;
      auto block = std::make_unique<TIOParamsVals>(nullptr);
      if (static_cast<std::size_t>(index) >= params_.size()) {
        // A new block takes its settings from a neighbour: the last block when appending, or the
        // block now at index, which moves to index + 1.
        if (!params_.empty()) block->Assign(params_.back().get());
        params_.push_back(std::move(block));
      } else {
        block->Assign(params_[static_cast<std::size_t>(index)].get());
        params_.insert(params_.begin() + index, std::move(block));
      }
      break;
    }
    case vqmcDelete:
      // A block is dropped only while blocks outnumber entries, so a repeated delete broadcast
      // removes nothing.
      if (params_.size() <= entries || index < 0 || static_cast<std::size_t>(index) >= params_.size()) return;
      params_.erase(params_.begin() + index);
      break;
    case vqmcClear:
      // Blocks of entries that are gone would be taken for the next load's.
      params_.resize(entries);
      break;
    default:
      return;
  }
  // Only the blocks from the change on move: an entry appended costs the
  // same however many there are.
  Renumber(std::min(static_cast<std::size_t>(index), params_.empty() ? 0 : params_.size() - 1));
}

void TPictoraMIO::Renumber(std::size_t from) {
  for (std::size_t i = from; i < params_.size(); ++i) {
    TIOParamsVals& p = *params_[i];
    // Page indexes follow positions: after an insert at 2 among 5 blocks, blocks 2 to 5 get 2 to
    // 5.
    p.TiffImageIndex = p.GifImageIndex = p.DcxImageIndex = static_cast<std::int32_t>(i);
  }
}

TIOParamsVals* TPictoraMIO::GetParams(int Index) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= params_.size()) return nullptr;
  return params_[static_cast<std::size_t>(Index)].get();
}

// No selection (-1) inserts at the front. This needs an attached view.
int TPictoraMIO::InsertionPoint() { return std::max(attachedView_->GetSelectedImage(), 0); }

// ---- loads ------------------------------------------------------------------------

void TPictoraMIO::LoadFromFile(const std::string& FileName) {
  TLoadRun run(*this);
  if (Trim(FileName).empty()) {
    Aborting = true;
    return;
  }
  Aborting = false;
  // The budget counters start fresh for each load from a file name.
  work_ = TVQLoadWork();
  const std::string ext = LowerCase(ExtractFileExt(FileName));
  if (ext == ".gif")
    LoadGif(FileName);
  else if (ext == ".tif" || ext == ".tiff" || ext == ".fax" || ext == ".g3f" || ext == ".g3n")
    LoadTiff(FileName);
  else if (ext == ".avi")
    LoadAvi(FileName);
  else if (ext == ".ico")
    LoadIcon(FileName);
  else if (ext == ".dcx")
    LoadDcx(FileName);
  else if (attachedView_) {
    const int pos = InsertionPoint();
    // Inserting may run the view's events, so ViewStays checks that the view still exists before
    // loading into it.
    attachedView_->InsertImage(pos);
    // The view's own load says whether the file could be read.
    if (!ViewStays() || !attachedView_->LoadImageFromFile(pos, FileName)) Aborting = true;
  }
}

void TPictoraMIO::LoadGif(const std::string& FileName) { LoadFileWith(TLoadKind::Gif, FileName); }
void TPictoraMIO::LoadGif(TStream* Stream) { LoadStream(TLoadKind::Gif, Stream); }
void TPictoraMIO::LoadTiff(const std::string& FileName) { LoadFileWith(TLoadKind::Tiff, FileName); }
void TPictoraMIO::LoadTiff(TStream* Stream) { LoadStream(TLoadKind::Tiff, Stream); }
void TPictoraMIO::LoadIcon(const std::string& FileName) { LoadFileWith(TLoadKind::Icon, FileName); }
void TPictoraMIO::LoadIcon(TStream* Stream) { LoadStream(TLoadKind::Icon, Stream); }
void TPictoraMIO::LoadDcx(const std::string& FileName) { LoadFileWith(TLoadKind::Dcx, FileName); }
void TPictoraMIO::LoadDcx(TStream* Stream) { LoadStream(TLoadKind::Dcx, Stream); }

void TPictoraMIO::LoadFileWith(TLoadKind kind, const std::string& FileName) {
  TLoadRun run(*this);
  // The file is opened before Aborting is cleared, so a failure to open raises and leaves the flag
  // as it was.
  TRegularFileStream file(FileName);
  Aborting = false;
  LoadStream(kind, &file);
}

void TPictoraMIO::EndLoad() {
  if (attachedView_) {
    IVQViewLink* link = attachedView_->ViewLink();
    link->UpdateView();
    link->ImageChange();
  }
  DoFinishWork();
}

void TPictoraMIO::LoadStream(TLoadKind kind, TStream* Stream) {
  TLoadRun run(*this);
  // With no view or no stream it returns without touching Aborting and without calling
  // DoFinishWork.
  if (!attachedView_ || !Stream) return;
  // Frames are read from where each starts: a pipe, a socket or a
  // decompressing stream is pulled from as the readers reach its bytes,
  // within the budget; a load that needs what is cut off ends aborted.
  std::unique_ptr<TPulledStream> pulled;
  if (!StreamCanSeek(*Stream)) {
    // Reads from the wrapper stop at MaxStreamBytes; a cut sets Aborting through OnCut.
    pulled = std::make_unique<TPulledStream>(*Stream, VQResourceBudget().MaxStreamBytes);
    pulled->OnCut = [this] { Aborting = true; };
    Stream = pulled.get();
  }
  Aborting = false;
  TVQProgressRec progress;
  progress.OnProgress = OnProgress;
  progress.Sender = this;
  progress.Aborting = &Aborting;
  try {
    // The lock sits inside the try, so it is released before EndLoad on both paths and the view
    // lays out its entries once.
    TLoadPaintLock paintLock(*this);
    LoadFrames(kind, *Stream, progress);
    // What the stream raised reaches the caller as a reader's exception does.
    if (pulled && pulled->Failure()) {
      Aborting = true;
      // A stream failure is raised only after LoadFrames has returned, so frames read before it
      // stay in the view.
      std::rethrow_exception(pulled->Failure());
    }
  } catch (...) {
    // OnFinishWork fires even when a reader raises.
    EndLoad();
    throw;
  }
  EndLoad();
}

// ---- the rest -----------------------------------------------------------------------

bool TPictoraMIO::DoPreviews(int Index, std::uint16_t Pages) {
  if (!attachedView_) return false;
  IVQViewLink* link = attachedView_->ViewLink();
  // Selects entry 0 when nothing is selected, so GetImage has an entry to return.
  if (attachedView_->GetImageCount() > 0 && attachedView_->GetSelectedImage() < 0) attachedView_->SetSelectedImage(0);
  TVQBitmap* current = link->GetImage();
  TBitmap* framework = current ? nullptr : link->GetFrameworkBitmap();
  if (!current && !framework) return false;
  // A block beyond the entries (or none at all for -1) leaves the dialog
  // nothing to edit.
  TIOParamsVals* block = Index < 0 ? GetParams(0) : GetParams(Index);
  if (!block) return false;
  TVQMIOPreviewsForm form;
  form.Owner = this;
  form.Params = block;
  form.Pages = Pages;
  form.DefaultLockPreview = (PreviewsParams & ioppDefaultLockPreview) != 0;
  form.ApplyButton = (PreviewsParams & ioppApplyButton) != 0;
  form.Simplified = SimplifiedParamsDialogs;
  form.OneBitMethod = OneBitMethod;
  form.Language = MsgLanguage;
  form.Font = previewFont_.get();
  if (SimplifiedParamsDialogs) {
    const int ppi = Screen ? Screen->PixelsPerInch() : 96;
    // At 96 ppi this gives 122 px for the page control and 330 px for the form.
    form.PageControlHeight = static_cast<int>(std::trunc(ppi * 1.2708333333333333334));
    form.FormHeight = static_cast<int>(std::trunc(ppi * 3.4375));
  }
  // The dialog previews a copy: the entry's own image stays as it is.
  TVQBitmap source;
  if (current) {
    source.Assign(current);
  } else {
    TVQBitmap wrapper;
    wrapper.EncapsulateTBitmap(framework, false);
    source.Assign(&wrapper);
  }
  form.Source = &source;
  // With Pages 0 the dialog is never called and the result is false.
  const bool ok = Pages != 0 && MIOSaveParamsDialog && MIOSaveParamsDialog(form);
  // Settings chosen for all entries reach them only when the user kept them.
  if (Index < 0 && ok)
    for (std::size_t i = 1; i < params_.size(); ++i) params_[i]->AssignCompression(params_[0].get());
  // Page indexes are rewritten from positions, whatever the dialog left in the blocks.
  Renumber();
  link->UpdateView();
  return ok;
}

void TPictoraMIO::DoAcquireBitmap(TVQBitmap* ABitmap, TIOParamsVals*& Params) {
  bool handled = false;
  if (OnAcquireBitmap) OnAcquireBitmap(this, ABitmap, handled);
  if (handled || !attachedView_ || !ABitmap) return;
  // The position is clamped into 0 to the entry count. Example: position 7 with 3 entries appends
  // at 3.
  const int pos = std::max(std::min(acquirePosition_, attachedView_->GetImageCount()), 0);
  attachedView_->InsertImage(pos);
  // The block comes from the view's insert broadcast through ViewChanged.
  Params = GetParams(pos);
  if (!Params) return;  // the view took no entry
  TVQBitmap* image = AutoAdjustDPI ? AdjustBitmapDpi(ABitmap, Params, FilteredAdjustDPI) : ABitmap;
  attachedView_->SetImageBitmap(pos, image);
  // A different bitmap returned by the DPI adjustment is deleted once it has been handed to the
  // view.
  if (image != ABitmap) delete image;
  attachedView_->SetImageDelay(pos, 100);
  // The next acquired page goes after this one.
  ++acquirePosition_;
}

void TPictoraMIO::DoFinishWork() {
  if (OnProgress) OnProgress(this, 100);
  if (OnFinishWork) OnFinishWork(this);
}

TVQWia* TPictoraMIO::GetWia() {
  if (!wia_) {
    wia_ = std::make_unique<TVQWia>(this);
    wia_->ProgressSender = this;
    wia_->OnProgress = [this](TObject*, int Percent) {
      if (OnProgress) OnProgress(this, Percent);
      // Returning false tells WIA to stop once Aborting is set.
      return !Aborting;
    };
  }
  return wia_.get();
}

void TPictoraMIO::SetPreviewFont(const TFont* value) {
  // A null font leaves the preview font unchanged.
  if (value) previewFont_->Assign(value);
}
