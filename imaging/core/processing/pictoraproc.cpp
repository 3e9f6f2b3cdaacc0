/*
 * Runs image operations such as grey conversion, resampling and colour reduction on a single
 * image. The component owns that image, or takes it from an attached view, or wraps a TImage
 * control's bitmap. The attachment state (view, control, wrapped bitmap and ownership) decides
 * where changes are reported and whether the image may be freed. Free notifications and the view's
 * change callback drop those links when the other side goes away. Each operation checks the image
 * and pixel format, may push an undo copy, and works on a separate copy of the selection box when
 * a mask is set, merging it back through the mask before signalling the change.
 */
#include "imaging/core/processing/pictoraproc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "imaging/core/colour/neurquant.h"
#include "imaging/core/colour/pictoraproc_bitdepth.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/core/raster/vqzutils_rowwalk.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/files/Streams.h"
#include "platform/ui/controls/ExtCtrls.h"

// ---- grey -------------------------------------------------------------------------

namespace {

// Bytes are read as blue, green, red. The weighted sum is divided by 100 and stored into all three
// channels.
void ProcGrayPixels(Byte* row, int x1, int x2) {
  const int wr = GrayWeightRed, wg = GrayWeightGreen, wb = GrayWeightBlue;
  for (Byte* p = row + 3 * x1; p < row + 3 * x2; p += 3) {
    const Byte g = static_cast<Byte>((p[2] * wr + p[1] * wg + p[0] * wb) / 100);
    p[0] = p[1] = p[2] = g;
  }
}

}  // namespace

// Coordinates are clamped to the bitmap, and x2 and y2 are exclusive. Formats other than RGB24 are
// left untouched.
void GrayRect(TVQBitmap* bitmap, int x1, int y1, int x2, int y2, TVQProgressRec* progress) {
  if (!bitmap || bitmap->GetPixelFormat() != vqRGB24) return;
  const int right = std::min(x2, bitmap->GetWidth());
  const int bottom = std::min(y2, bitmap->GetHeight());
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  if (x1 >= right || y1 >= bottom) return;
  const bool reports = progress && progress->OnProgress;
  // Without a progress handler, rows are processed in parallel chunks through a row table. A
  // progress handler, or an empty table, selects the serial loop, which reports after each row.
  std::vector<Byte*> rows = reports ? std::vector<Byte*>() : VQRowTable(*bitmap);
  if (!rows.empty()) {
    ParallelRows(bottom - y1, [&](int begin, int end) {
      for (int y = y1 + begin; y < y1 + end; ++y) ProcGrayPixels(rows[std::size_t(y)], x1, right);
    }, 16);
    return;
  }
  for (int y = y1; y < bottom; ++y) {
    ProcGrayPixels(bitmap->GetScanline(y), x1, right);
    if (reports) {
      // The percentage grows by rows of (rows - 0.5); the last row would pass
      // 100, so it is held there.
      const double per = (y - y1 + 1) * 100.0 / (bottom - 1 - y1 + 0.5);
      ReportProgress(progress, per >= 100 ? 100 : static_cast<int>(per));
    }
  }
  bitmap->ReleaseViews();
}

// ---- the component ---------------------------------------------------------------

// One undo or redo entry: an image copy or an image view's selection.
struct TPictoraProc::TSnapshot {
  // Set for kVQUndoImage entries.
  std::unique_ptr<TVQBitmap> Image;
  // Set for kVQUndoSelection entries; holds the view's saved selection.
  std::unique_ptr<TMemoryStream> Selection;
};

// Starts with an image of its own, so operations work before anything is attached.
TPictoraProc::TPictoraProc(TComponent* AOwner) : TComponent(AOwner), previewFont_(std::make_unique<TFont>()) {
  image_ = new TVQBitmap();
  ownsImage_ = true;
}

// The view callback is unregistered first, then the undo and redo copies are freed, and the image
// is freed last and only if owned.
TPictoraProc::~TPictoraProc() {
  DetachView();
  if (attachedTImage_) attachedTImage_->RemoveFreeNotification(this);
  attachedTImage_ = nullptr;
  ClearAllUndo();
  ClearAllRedo();
  if (ownsImage_) delete image_;
  image_ = nullptr;
}

// ---- attachment ----------------------------------------------------------------

void TPictoraProc::DetachView() {
  // Unregisters the change callback and the free notification. The image is left as it is, so each
  // caller decides whether to replace it.
  if (!attachedView_) return;
  attachedView_->UnregisterChangeCallback(callbackHandle_);
  if (TComponent* c = attachedView_->ViewComponent()) c->RemoveFreeNotification(this);
  callbackHandle_ = kVQNoCallback;
  attachedView_ = nullptr;
}

// Frees the current image only when it is owned, then starts an owned empty one with no wrapped
// bitmap.
void TPictoraProc::NewOwnImage() {
  if (ownsImage_) delete image_;
  image_ = new TVQBitmap();
  ownsImage_ = true;
  wrapped_ = nullptr;
}

// The view is gone (or going) and its image with it: the component never
// touches that image again and works on a fresh one of its own.
void TPictoraProc::ForgetView() {
  callbackHandle_ = kVQNoCallback;
  attachedView_ = nullptr;
  wrapped_ = nullptr;
  // Clearing a borrowed pointer here keeps NewOwnImage from touching it.
  if (!ownsImage_) image_ = nullptr;
  NewOwnImage();
}

// Any previous view attachment is undone first. An owned image is freed, and the view's image
// takes its place; TakeViewImage reports whether the component now owns it and which framework
// bitmap it wraps. A TImage attachment is dropped, so a view and a control are never attached
// together.
void TPictoraProc::SetAttachedPictora(IVQViewLink* View) {
  DetachView();
  if (!View) {
    NewOwnImage();
    return;
  }
  if (ownsImage_) delete image_;
  const TVQViewImage taken = TakeViewImage(*View);
  image_ = taken.Image;
  ownsImage_ = taken.Owned;
  wrapped_ = taken.Framework;
  attachedView_ = View;
  if (TComponent* c = View->ViewComponent()) c->FreeNotification(this);
  if (attachedTImage_) {
    attachedTImage_->RemoveFreeNotification(this);
    attachedTImage_ = nullptr;
  }
  // The callback captures this; the destructor unregisters it through DetachView.
  callbackHandle_ = View->RegisterChangeCallback([this](TObject* s, bool d) { ViewChanged(s, d); });
}

// Ends a view attachment. A borrowed image is replaced by an owned one before the control's bitmap
// is wrapped.
void TPictoraProc::SetAttachedTImage(TImage* Img) {
  const bool hadView = attachedView_ != nullptr;
  DetachView();
  // The view's image is not ours to wrap another bitmap into.
  if (hadView || !ownsImage_ || !image_) NewOwnImage();
  if (attachedTImage_) attachedTImage_->RemoveFreeNotification(this);
  attachedTImage_ = Img;
  if (Img) {
    wrapped_ = Img->Picture()->Bitmap();
    const TPixelFormat f = wrapped_->PixelFormat();
    // An empty bitmap of a format other than 1, 8 or 24 bits is switched to 24 bits before it is
    // wrapped.
    if (wrapped_->Empty() && f != pf1bit && f != pf8bit && f != pf24bit) wrapped_->SetPixelFormat(pf24bit);
    image_->EncapsulateTBitmap(wrapped_, true);
    Img->FreeNotification(this);
  } else {
    wrapped_ = nullptr;
    // With no control, the image is emptied but kept.
    image_->FreeImage(true);
  }
}

// Called by the view through the callback registered in SetAttachedPictora.
void TPictoraProc::ViewChanged(TObject*, bool Destroying) {
  if (Destroying) {
    // The registry drops the record itself.
    if (attachedView_)
      if (TComponent* c = attachedView_->ViewComponent()) c->RemoveFreeNotification(this);
    ForgetView();
    return;
  }
  if (!attachedView_) return;
  // FollowViewImage may swap the image and the wrapped bitmap, but ownership stays as it was.
  TVQViewImage taken{image_, ownsImage_, wrapped_};
  FollowViewImage(*attachedView_, taken);
  image_ = taken.Image;
  wrapped_ = taken.Framework;
}

void TPictoraProc::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only removals are handled.
  if (Operation != opRemove || !AComponent) return;
  if (attachedView_ && AComponent == attachedView_->ViewComponent()) {
    // Gone without its destroy broadcast reaching us: the view's registry
    // (and its image) may already be destroyed, so nothing of it is called.
    ForgetView();
  }
  if (AComponent == attachedTImage_) {
    attachedTImage_ = nullptr;
    // The control's bitmap goes with it.
    wrapped_ = nullptr;
    // The image is emptied only when owned, since its pixels belonged to the control's bitmap.
    if (ownsImage_ && image_) image_->FreeImage(true);
  }
}

// ---- settings ------------------------------------------------------------------

TColor TPictoraProc::Background() const { return attachedView_ ? attachedView_->GetBackground() : background_; }

// With a view attached, the colour lives in the view and background_ is left untouched.
void TPictoraProc::SetBackground(TColor value) {
  if (attachedView_)
    attachedView_->SetBackground(value);
  else
    background_ = value;
}

// A null font is ignored; otherwise its properties are copied into the component's own font.
void TPictoraProc::SetPreviewFont(const TFont* value) {
  if (value) previewFont_->Assign(value);
}

// Held at 1 or more, so Push always keeps the newest entry.
void TPictoraProc::SetUndoLimit(int value) { undoLimit_ = std::max(1, value); }

// ---- undo and redo -----------------------------------------------------------------

void TPictoraProc::Push(TStack& stack, std::vector<std::string>& captions, int kind) {
  // The snapshot is built before the stack is trimmed, so an early return or a throw leaves the
  // stack untouched.
  auto snapshot = std::make_unique<TSnapshot>();
  if (kind == kVQUndoImage) {
    // Images smaller than 2 by 2 are not saved.
    if (!CheckImage() || image_->GetWidth() < 2 || image_->GetHeight() < 2) return;
    auto copy = std::make_unique<TVQBitmap>();
    copy->MemoryThreshold = 0;
    copy->SetLocation(UndoLocation);
    // A failure while copying frees the copy (and its file) and passes on;
    // the stack and the image stay as they were.
    copy->Assign(image_);
    // A copy meant for a temporary file that ended up elsewhere, with ENOSPC recorded on its file
    // buffer, means the disk was full.
    if (UndoLocation == vqTempFile && copy->Location() != vqTempFile && copy->FileBuffer() &&
        copy->FileBuffer()->LastError() == ENOSPC) {
      // A full disk: holding the copy in memory instead could take as much
      // again as the picture, so the operation is refused before it starts.
      copy.reset();
      throw EWriteError("Not enough disk space for the undo copy of the image in the temporary folder \"" +
                        (TempFolder.empty() ? GetTempPath() : TempFolder) + "\"");
    }
    snapshot->Image = std::move(copy);
  } else if (kind == kVQUndoSelection) {
    if (!attachedView_ || !attachedView_->IsImageView()) return;
    snapshot->Selection = std::make_unique<TMemoryStream>();
    attachedView_->SaveSelectionToStream(snapshot->Selection.get());
  } else {
    return;
  }
  // Drops the oldest entries until there is room. With a limit of 3 and 3 entries, the first is
  // removed and the stack ends at 3 again. Captions are trimmed alongside, so both vectors stay
  // the same length.
  while (!stack.empty() && static_cast<int>(stack.size()) >= undoLimit_) {
    stack.erase(stack.begin());
    captions.erase(captions.begin());
  }
  stack.push_back(std::move(snapshot));
  // A new entry starts with an empty caption.
  captions.emplace_back();
}

void TPictoraProc::SaveUndo(int Kind) { Push(undo_, undoCaptions_, Kind); }

void TPictoraProc::SaveUndoCaptioned(const std::string& Caption, int Kind) {
  // Uses the same size check as Push, so a refused copy leaves the captions alone.
  if (!CheckImage() || image_->GetWidth() < 2 || image_->GetHeight() < 2) return;
  const std::size_t before = undo_.size();
  const TSnapshot* newest = undo_.empty() ? nullptr : undo_.back().get();
  SaveUndo(Kind);
  // Only a pushed entry takes the caption.
  if (!undo_.empty() && (undo_.size() != before || undo_.back().get() != newest)) undoCaptions_.back() = Caption;
}

void TPictoraProc::SaveRedo(int Kind) { Push(redo_, redoCaptions_, Kind); }

// Position 0 is the newest entry and position 1 the one before it, and out-of-range positions do
// nothing. The entry stays on the stack after it is restored.
void TPictoraProc::RestoreAt(TStack& stack, int position) {
  if (!CheckImage()) return;
  const int count = static_cast<int>(stack.size());
  if (position < 0 || position >= count) return;
  TSnapshot& entry = *stack[std::size_t(count - position - 1)];
  if (entry.Image) {
    image_->Assign(entry.Image.get());
    ImageChanged();
  } else if (entry.Selection) {
    entry.Selection->SetPosition(0);
    if (attachedView_ && attachedView_->IsImageView()) attachedView_->LoadSelectionFromStream(entry.Selection.get());
  }
}

void TPictoraProc::UndoAt(int Position) { RestoreAt(undo_, Position); }
void TPictoraProc::Undo() { UndoAt(0); }
void TPictoraProc::RedoAt(int Position) { RestoreAt(redo_, Position); }
void TPictoraProc::Redo() { RedoAt(0); }

// Drops the newest redo entry together with its caption.
void TPictoraProc::RemoveLastRedo() {
  if (redo_.empty()) return;
  redo_.pop_back();
  redoCaptions_.pop_back();
}

void TPictoraProc::ClearAllUndo() {
  // Oldest first.
  for (auto& entry : undo_) entry.reset();
  undo_.clear();
  undoCaptions_.clear();
}

void TPictoraProc::ClearAllRedo() {
  for (auto& entry : redo_) entry.reset();
  redo_.clear();
  redoCaptions_.clear();
}

// Index counts from the oldest entry, at the front of the caption vector. An out-of-range index
// gives an empty string.
std::string TPictoraProc::UndoCaption(int Index) const {
  return Index >= 0 && Index < UndoCount() ? undoCaptions_[std::size_t(Index)] : std::string();
}

std::string TPictoraProc::RedoCaption(int Index) const {
  return Index >= 0 && Index < RedoCount() ? redoCaptions_[std::size_t(Index)] : std::string();
}

// ---- building blocks ---------------------------------------------------------------

namespace {

// A framework bitmap changed to a format the image cannot wrap leaves the
// image empty: the operations then find nothing to do.
bool ProcRewrap(TVQBitmap* image, TBitmap* wrapped) {
  // Only EVQBitmapError becomes false; other exceptions pass on.
  try {
    image->EncapsulateTBitmap(wrapped, false);
    return true;
  } catch (const EVQBitmapError&) {
    return false;
  }
}

}  // namespace

// AllowedFormats is a set built with VQFormatSet, and 0 accepts any format. The wrapped bitmap is
// rewrapped on each call, since it may have changed through the framework.
bool TPictoraProc::CheckImage(unsigned AllowedFormats) {
  if (!image_) return false;
  if (wrapped_ && !ProcRewrap(image_, wrapped_)) return false;
  if (AllowedFormats == 0) return true;
  return (AllowedFormats & VQFormatSet(image_->GetPixelFormat())) != 0;
}

// Defaults to the whole image with no mask or points, and returns true only when an image view has
// a selection. The mask's inclusive box becomes an exclusive one: X1 2 and X2 5 give x1 2 and x2
// 6.
bool TPictoraProc::GetSelectionArea(int& x1, int& y1, int& x2, int& y2, TVQMask*& Mask, const TPoint*& Points,
                                    int& PointCount) {
  if (wrapped_ && image_) ProcRewrap(image_, wrapped_);
  x1 = y1 = 0;
  x2 = image_ ? image_->GetWidth() : 0;
  y2 = image_ ? image_->GetHeight() : 0;
  Mask = nullptr;
  Points = nullptr;
  PointCount = 0;
  if (!attachedView_ || !attachedView_->IsImageView()) return false;
  Mask = attachedView_->SelectionMask();
  if (!attachedView_->HasSelection()) return false;
  if (Mask && !Mask->IsEmpty()) {
    x1 = Mask->X1();
    y1 = Mask->Y1();
    x2 = Mask->X2() + 1;
    y2 = Mask->Y2() + 1;
  }
  Points = attachedView_->GetSelectionPoints();
  PointCount = attachedView_->GetSelectionPointCount();
  return true;
}

// Returns false with Work null when the image or format is refused. Without a mask, Work is the
// image itself. With a mask, Work is a new bitmap of the mask's box, with the palette copied for
// 8-bit palette images, and the coordinates then span that copy. The caller owns that copy and
// hands it to EndOperation, or deletes it on failure.
bool TPictoraProc::BeginOperation(unsigned AllowedFormats, const std::string& Caption, TVQBitmap*& Work, int& x1,
                                  int& y1, int& x2, int& y2, TVQMask*& Mask) {
  Work = nullptr;
  Mask = nullptr;
  if (!CheckImage(AllowedFormats)) return false;
  // The undo copy is taken before anything changes, and it covers the whole image even when a
  // selection limits the work.
  if (AutoUndo) SaveUndoCaptioned(Caption, kVQUndoImage);
  const TPoint* points = nullptr;
  int count = 0;
  GetSelectionArea(x1, y1, x2, y2, Mask, points, count);
  if (!Mask || Mask->IsEmpty()) {
    Work = image_;
    return true;
  }
  const int w = Mask->X2() - Mask->X1() + 1, h = Mask->Y2() - Mask->Y1() + 1;
  auto copy = std::make_unique<TVQBitmap>();
  copy->Allocate(w, h, image_->GetPixelFormat());
  if (image_->GetPixelFormat() == vqPalette8) {
    copy->SetPaletteCount(image_->PaletteCount());
    for (int i = 0; i < image_->PaletteCount(); ++i) {
      TRGBPixel c;
      image_->GetPaletteColor(i, c);
      copy->SetPaletteColor(i, c);
    }
  }
  image_->CopyRectTo(copy.get(), Mask->X1(), Mask->Y1(), 0, 0, w, h);
  Work = copy.release();
  x1 = y1 = 0;
  x2 = w;
  y2 = h;
  return true;
}

// A separate work copy is deleted after merging. Change notification happens in every case,
// including when Work is the image itself.
void TPictoraProc::EndOperation(TVQBitmap* Work, TVQMask* Mask) {
  if (Work && Work != image_) {
    std::unique_ptr<TVQBitmap> copy(Work);
    if (Mask && image_) {
      // Through the mask, read from the copy at the box, written in place.
      Mask->CopyMasked(image_, copy.get(), false, true, false);
      // The alpha channel is merged only when the copy's alpha is not marked full, and the image's
      // alpha is then marked not full too.
      if (copy->HasAlphaChannel() && !copy->GetAlphaChannel()->Full) {
        TVQBitmap* alpha = image_->GetAlphaChannel();
        if (alpha) {
          Mask->CopyMasked(alpha, copy->GetAlphaChannel(), false, true, false);
          alpha->Full = false;
        }
      }
    }
  }
  ImageChanged();
}

void TPictoraProc::ImageChanged() {
  // When a framework bitmap is wrapped, the alpha channel is dropped from the image before anyone
  // is notified.
  if (wrapped_ && image_) image_->RemoveAlphaChannel();
  // An attached view is updated and told of the change; without a view, a wrapped control bitmap
  // is marked modified.
  if (attachedView_) {
    attachedView_->UpdateView();
    attachedView_->ImageChange();
  } else if (wrapped_) {
    wrapped_->SetModified(true);
  }
}

// Passes the component's OnProgress handler on, with the component as sender.
TVQProgressRec TPictoraProc::MakeProgress() {
  TVQProgressRec rec;
  rec.OnProgress = OnProgress;
  rec.Sender = this;
  return rec;
}

// ---- operations -----------------------------------------------------------------

void TPictoraProc::ConvertToGray() {
  TVQBitmap* work = nullptr;
  TVQMask* mask = nullptr;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Any format passes here, because GrayRect itself skips everything but RGB24.
  if (!BeginOperation(0, "ConvertToGray", work, x1, y1, x2, y2, mask)) return;
  try {
    TVQProgressRec progress = MakeProgress();
    GrayRect(work, x1, y1, x2, y2, &progress);
  } catch (...) {
    // A separate copy is freed on failure. The image keeps its pixels, and the undo entry already
    // pushed stays.
    if (work != image_) delete work;
    throw;
  }
  EndOperation(work, mask);
}

void TPictoraProc::Resample(int NewWidth, int NewHeight, TResampleFilter Filter) {
  // Zero-size images are left alone before any undo is saved.
  if (!image_ || image_->GetWidth() == 0 || image_->GetHeight() == 0) return;
  TVQBitmap result;
  ResampleTo(&result, NewWidth, NewHeight, Filter);
  // ResampleTo writes every pixel of the result when it makes one; an
  // untouched result (sizes both negative) leaves the image as it is.
  if (result.IsEmpty()) return;
  image_->Assign(&result);
  ImageChanged();
}

void TPictoraProc::ResampleTo(TVQBitmap* Dest, int NewWidth, int NewHeight, TResampleFilter Filter) {
  // Undo is saved even when both sizes are negative and nothing else happens.
  if (!Dest || !CheckImage() || image_->IsEmpty()) return;
  if (AutoUndo)
    SaveUndoCaptioned("Resample " + std::to_string(NewWidth) + "," + std::to_string(NewHeight), kVQUndoImage);
  if (NewWidth < 0 && NewHeight < 0) return;
  const Int64 w = image_->GetWidth(), h = image_->GetHeight();
  Int64 nw;
  // -1 keeps the aspect ratio from the other size, 0 keeps the old size, and any other negative is
  // taken as its magnitude. For a 400 by 200 image, NewWidth -1 and NewHeight 100 give 100 * 400 /
  // 200 = 200.
  if (NewWidth == -1) nw = Int64{NewHeight} * w / h;
  else if (NewWidth == 0) nw = w;
  else nw = NewWidth < 0 ? -Int64{NewWidth} : NewWidth;
  // Held to 1..0x7FFFFFFF so the cast to int below keeps the value.
  nw = std::clamp<Int64>(nw, 1, 0x7FFFFFFF);
  Int64 nh;
  // Works from the already final width: a 400 by 200 image with NewWidth 300 and NewHeight -1
  // gives 300 * 200 / 400 = 150.
  if (NewHeight == -1) nh = nw * h / w;
  else if (NewHeight == 0) nh = h;
  else nh = NewHeight < 0 ? -Int64{NewHeight} : NewHeight;
  nh = std::clamp<Int64>(nh, 1, 0x7FFFFFFF);
  // The image as its own destination would be freed before it is read.
  TVQBitmap own;
  TVQBitmap* target = Dest == image_ ? &own : Dest;
  target->Allocate(static_cast<int>(nw), static_cast<int>(nh), image_->GetPixelFormat());
  if (image_->GetPixelFormat() == vqPalette8) {
    // As many entries in use as the source has.
    target->SetPaletteCount(image_->PaletteCount());
    for (int i = 0; i < image_->PaletteCount(); ++i) {
      TRGBPixel c;
      image_->GetPaletteColor(i, c);
      target->SetPaletteColor(i, c);
    }
  }
  TVQProgressRec progress = MakeProgress();
  ResampleBitmap(image_, target, Filter, &progress);
  // In the self case, this assignment is what replaces the image.
  if (target == &own) image_->Assign(&own);
}

void TPictoraProc::ConvertTo(int NumColors, bool UseThreshold) {
  // Only RGB24 images are converted.
  if (!CheckImage(VQFormatSet(vqRGB24))) return;
  if (AutoUndo) SaveUndoCaptioned("ConvertTo " + std::to_string(NumColors), kVQUndoImage);
  TVQProgressRec progress = MakeProgress();
  // Fewer than 3 colours gives a one-bit result by threshold or ordered dither, and 3 to 1024
  // colours are quantized. Above 1024 the pixels are left as they are, though the change is still
  // signalled.
  if (NumColors < 3) {
    if (UseThreshold) Threshold1Bit(image_, -1, &progress);
    else OrderedDither1Bit(image_, &progress);
  } else if (NumColors <= 1024) {
    QuantizeBitmap(image_, NumColors, nullptr, &progress);
  }
  ImageChanged();
}

void TPictoraProc::ConvertToPalette(int NumColors, TRGBPixel* Palette, bool UseThreshold) {
  // A colour count of 0 returns before any undo is saved.
  if (NumColors == 0 || !CheckImage(VQFormatSet(vqRGB24))) return;
  if (AutoUndo) SaveUndoCaptioned("ConvertToPalette", kVQUndoImage);
  TVQProgressRec progress = MakeProgress();
  if (NumColors < 3) {
    if (UseThreshold) Threshold1Bit(image_, -1, &progress);
    else OrderedDither1Bit(image_, &progress);
    // The caller's palette holds NumColors entries: a count of 1 has room
    // for black only.
    if (Palette && NumColors >= 1) Palette[0] = TRGBPixel{0, 0, 0};
    if (Palette && NumColors >= 2) Palette[1] = TRGBPixel{255, 255, 255};
  } else if (NumColors <= 1024) {
    // The caller's palette is handed to QuantizeBitmap; above 1024 colours nothing is converted.
    QuantizeBitmap(image_, NumColors, Palette, &progress);
  }
  ImageChanged();
}
