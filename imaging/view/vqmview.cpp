// The multi-image view: construction, the entry list, settings, the layout
// and update step, scrolling, selection, mouse and keys, playback and the
// window messages.
#include "imaging/view/vqmview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/processing/pictoraproc.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_dib.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/vqmio.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/gdi/Gdi.h"
#include "platform/ui/system/UiMessages.h"
#include "platform/user/User.h"
#include "platform/user/input/Timers.h"

namespace {

// Implements a view that holds a list of image entries, places them as a grid of thumbnails or
// stacks them all at the origin, and paints, scrolls and selects them. Each edit to the list, and
// each setting, ends in Update. Update runs the incremental layout, clamps the scroll position,
// refreshes the scroll bars and publishes the visible area under the library's global lock.
// Background loaders read that published area, and their results come back through a posted
// message or a timer. Selection, mouse, keys and timed playback all change selected_ and
// multiSelection_ and then call Update or CallChangeCallbacks.
int MvTrunc(double v) {
  // A NaN fails v == v and maps to 0; values beyond the int range saturate to its limits instead
  // of overflowing the cast.
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Timer id for playback frames; Dispatch tells it apart from kVQMTakeTimer by the WParam of
// WM_TIMER.
constexpr UINT_PTR kMvPlayTimer = 1;

// Holds the imaging library's global lock for a scope.
class MvLock {
 public:
  MvLock() { GlobalLock().Enter(); }
  ~MvLock() { GlobalLock().Leave(); }
  MvLock(const MvLock&) = delete;
  MvLock& operator=(const MvLock&) = delete;
};

}  // namespace

// ---- construction --------------------------------------------------------------------

TPictoraMView::TPictoraMView(TComponent* AOwner) : TVQView(AOwner) {
  buffer_ = std::make_unique<TBitmap>();
  buffer_->SetPixelFormat(pf24bit);
  // SetBounds below can trigger an update step, which would read stores and settings that are not
  // built yet; Update returns at once while paintLock_ is above zero.
  ++paintLock_;  // no update step until the fields are set
  SetBounds(Left(), Top(), 180, 90);
  drawDib_ = OpenDrawDib();
  io_ = new TPictoraIO(this);
  store_ = std::make_unique<TVQVirtualDIBList>();
  store_->MaxMapped = imageCacheSize_;
  rendered_ = std::make_unique<TVQVirtualDIBList>();
  rendered_->MaxMapped = imageCacheSize_;
  transitions_ = std::make_unique<TVQTransitionEffects>();
  wallPaper_ = std::make_unique<TPicture>();
  starter_ = CreateStarter();
  --paintLock_;
}

TPictoraMView::~TPictoraMView() {
  destroying_ = true;
  // With no window handle the timer is killed by id on a null window, so the call is made in both
  // cases.
  KillTimer(HandleAllocated() ? Handle() : nullptr, kMvPlayTimer);
  KillTimer(HandleAllocated() ? Handle() : nullptr, kVQMTakeTimer);
  ReleaseSelectedImage();
  CancelLoading();
  FreeLoaders();
  if (mio_) {
    // mio_ is cleared before the component is let go, so a Notification arriving during its
    // release finds no match and leaves the field alone.
    TPictoraMIO* mio = mio_;
    mio_ = nullptr;
    // A load of its own may be running below: the view closed from its events.
    mio->FreeWhenIdle();
  }
  if (proc_) {
    TPictoraProc* proc = proc_;
    proc_ = nullptr;
    delete proc;
  }
  {
    // Entries are cleared under the global lock because loader threads read entries_ under the
    // same lock.
    MvLock lock;
    entries_.clear();
  }
  wallPaper_.reset();
  transitions_.reset();
  store_.reset();
  rendered_.reset();
  CloseDrawDib(drawDib_);
  drawDib_ = nullptr;
  if (io_) {
    TPictoraIO* io = io_;
    io_ = nullptr;
    delete io;
  }
  buffer_.reset();
  // The destroy broadcast follows in the base.
}

void TPictoraMView::Notification(TComponent* AComponent, TOperation Operation) {
  TVQView::Notification(AComponent, Operation);
  // A component that is removed elsewhere must not be deleted again by the destructor, so its
  // pointer is dropped here.
  if (Operation == opRemove && AComponent == io_) io_ = nullptr;
  if (Operation == opRemove && AComponent == mio_) mio_ = nullptr;
  if (Operation == opRemove && AComponent == proc_) proc_ = nullptr;
}

TPictoraProc* TPictoraMView::GetProc() {
  // Created on first use and kept; the current progress handler is copied in, and SetOnProgress
  // keeps it in step afterwards.
  if (!proc_) {
    proc_ = new TPictoraProc(this);
    proc_->SetAttachedPictora(this);
    proc_->OnProgress = onProgress_;
  }
  return proc_;
}

TPictoraMIO* TPictoraMView::GetMIO() {
  // Same lazy creation as GetProc: attached to this view and given the current progress handler.
  if (!mio_) {
    mio_ = new TPictoraMIO(this);
    mio_->SetAttachedMView(this);
    mio_->OnProgress = onProgress_;
  }
  return mio_;
}

// ---- the links ----------------------------------------------------------------------------

TVQBitmap* TPictoraMView::GetImage() {
  // Returns null when nothing is selected. Otherwise the entry's image is loaded synchronously if
  // it has not arrived yet, then acquired from the store once and cached in acquired_ until
  // ReleaseSelectedImage gives it back.
  if (selected_ < 0 || selected_ >= GetImageCount()) return nullptr;
  if (!acquired_) {
    TVQMImageEntry* e = entries_[std::size_t(selected_)].get();
    if (!e->Image) LoadEntrySync(selected_);
    if (e->Image) acquired_ = store_->AcquireBitmap(e->Image);
  }
  return acquired_;
}

TBitmap* TPictoraMView::GetFrameworkBitmap() {
  TVQBitmap* image = GetImage();
  // Only images the store keeps as framework bitmaps are returned; any other location gives null.
  return image && image->Location() == vqTBitmap ? image->GetTBitmap() : nullptr;
}

int TPictoraMView::UnlockPaint() {
  // Unlike ReleasePaintLock, this runs the update step once the count reaches zero, including when
  // it was already zero.
  if (paintLock_ > 0) --paintLock_;
  if (paintLock_ == 0) Update();
  return paintLock_;
}

int TPictoraMView::ReleasePaintLock() {
  // Lowers the count without an update step, so several changes can be batched and shown later
  // with a single Update.
  if (paintLock_ > 0) --paintLock_;
  return paintLock_;
}

void TPictoraMView::SetBackground(TColor value) {
  TVQView::SetBackground(value);
  Update();
}

void TPictoraMView::CallChangeCallbacks() {
  TVQView::CallChangeCallbacks();
  // The change kind is reset after the base callbacks, so handlers can read it only while they are
  // running.
  lastChangeKind_ = vqmcNone;
  // A processing component made while nothing was selected keeps an image
  // of its own, which a change does not replace: attached again, it takes
  // the selected entry's.
  if (proc_ && proc_->OwnsImage() && selected_ >= 0 && GetImage()) proc_->SetAttachedPictora(this);
}

void TPictoraMView::SetOnProgress(TVQProgressEvent value) {
  onProgress_ = std::move(value);
  // Passes the handler to whichever of the two components already exist.
  if (mio_) mio_->OnProgress = onProgress_;
  if (proc_) proc_->OnProgress = onProgress_;
}

// ---- entries ------------------------------------------------------------------------------

TVQMImageEntry* TPictoraMView::Entry(int index) const {
  // Any index outside the list gives null, and the caption accessors and entry getters below rely
  // on that.
  if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
  return entries_[std::size_t(index)].get();
}

TVQMText* TPictoraMView::TopCaption(int index) const {
  TVQMImageEntry* e = Entry(index);
  return e ? e->TopText.get() : nullptr;
}
TVQMText* TPictoraMView::InfoCaption(int index) const {
  TVQMImageEntry* e = Entry(index);
  return e ? e->InfoText.get() : nullptr;
}
TVQMText* TPictoraMView::BottomCaption(int index) const {
  TVQMImageEntry* e = Entry(index);
  return e ? e->BottomText.get() : nullptr;
}

void TPictoraMView::InsertImage(int index) {
  SetPlaying(false);
  auto e = std::make_unique<TVQMImageEntry>();
  e->Owner = this;
  e->Background = Background();
  e->TopText = std::make_unique<TVQMText>(this, 0);
  e->InfoText = std::make_unique<TVQMText>(this, 1);
  e->BottomText = std::make_unique<TVQMText>(this, 2);
  // An index outside 0..count appends: with 5 entries, an index of -1 or 9 becomes 5.
  const int count = GetImageCount();
  if (index < 0 || index > count) index = count;
  {
    MvLock lock;
    entries_.insert(entries_.begin() + index, std::move(e));
    // The entries from here on move; the ones before keep their places.
    laidOut_ = std::min(laidOut_, index);
    // Pending work keeps pointing at the same images.
    ShiftLoadingIndexes(index, +1);
  }
  // Stored indexes at or after the insertion point move up by one, so they keep naming the same
  // images.
  for (int& m : multiSelection_)
    if (m >= index) ++m;
  if (selected_ >= index) {
    // The selected entry moves to a new index, so its acquired bitmap is given back before
    // selected_ follows it.
    ReleaseSelectedImage();
    ++selected_;
  }
  lastChangeKind_ = vqmcInsert;
  lastChangeIndex_ = index;
  CallChangeCallbacks();
  Update();
}

void TPictoraMView::DeleteImage(int index) {
  SetPlaying(false);
  if (index < 0 || index >= GetImageCount()) return;
  // The old selection is kept so the new one can be derived after the list shrinks.
  const int was = selected_;
  ReleaseSelectedImage();
  {
    MvLock lock;
    ShiftLoadingIndexes(index, -1);
    DeleteEntry(index);
  }
  // The deleted index leaves the multi-selection, and later indexes close the gap.
  multiSelection_.erase(std::remove(multiSelection_.begin(), multiSelection_.end(), index), multiSelection_.end());
  for (int& m : multiSelection_)
    if (m > index) --m;
  const int count = GetImageCount();
  // Example: with selection 3, deleting 1 selects 2. With selection 4 out of 5 entries, deleting 4
  // leaves 4 entries and selects 3. Deleting a later index keeps the selection as it is.
  if (was < 0)
    selected_ = -1;
  else if (index < was)
    selected_ = was - 1;
  else if (index == was && was >= count)
    selected_ = count - 1;
  else
    selected_ = was;
  lastChangeKind_ = vqmcDelete;
  lastChangeIndex_ = index;
  CallChangeCallbacks();
  Update();
}

void TPictoraMView::DeleteEntry(int index) {
  // Called with the lock held. The entry's stored and rendered images go back to their stores
  // before the entry itself is erased.
  TVQMImageEntry* e = entries_[std::size_t(index)].get();
  if (e->Image) store_->DeleteImage(e->Image);
  if (e->Rendered) rendered_->DeleteImage(e->Rendered);
  entries_.erase(entries_.begin() + index);
  // Layout stays valid only for the entries before the removed one.
  laidOut_ = std::min(laidOut_, index);
}

void TPictoraMView::ClearImages() {
  DeselectImages();
  // Loads are cancelled before the entries go, so no result arrives for an entry that no longer
  // exists.
  CancelLoading();
  {
    MvLock lock;
    while (!entries_.empty()) DeleteEntry(0);
    // Fresh stores replace the emptied ones and take the current cache size.
    store_ = std::make_unique<TVQVirtualDIBList>();
    store_->MaxMapped = imageCacheSize_;
    rendered_ = std::make_unique<TVQVirtualDIBList>();
    rendered_->MaxMapped = imageCacheSize_;
  }
  multiSelection_.clear();
  selected_ = -1;
  // Whoever keeps something per entry lets it go with them.
  lastChangeKind_ = vqmcClear;
  lastChangeIndex_ = -1;
  CallChangeCallbacks();
  Update();
}

void TPictoraMView::SetImageBackground(int index, TColor color) {
  TVQMImageEntry* e = Entry(index);
  if (!e) return;
  {
    MvLock lock;
    // Written under the lock because loader threads read entries under it.
    e->Background = color;
  }
  Update();
}

void TPictoraMView::SetImageDelay(int index, int milliseconds) {
  // The delay is how long PlayStep shows this entry before the next frame.
  if (TVQMImageEntry* e = Entry(index)) e->Delay = milliseconds;
}

int TPictoraMView::GetImageDelay(int index) const {
  TVQMImageEntry* e = Entry(index);
  return e ? e->Delay : 0;
}

int TPictoraMView::GetImageRow(int index) const {
  TVQMImageEntry* e = Entry(index);
  return e ? e->Row : 0;
}

int TPictoraMView::GetImageColumn(int index) const {
  TVQMImageEntry* e = Entry(index);
  return e ? e->Column : 0;
}

void TPictoraMView::SetImageOriginalWidth(int index, int size) {
  TVQMImageEntry* e = Entry(index);
  // The lock is held across the check and the store call.
  MvLock lock;
  if (e && e->Image) store_->SetFullImageWidth(e->Image, size);
}

void TPictoraMView::SetImageOriginalHeight(int index, int size) {
  TVQMImageEntry* e = Entry(index);
  MvLock lock;
  if (e && e->Image) store_->SetFullImageHeight(e->Image, size);
}

void TPictoraMView::SetImageFileName(int index, const std::string& fileName) {
  TVQMImageEntry* e = Entry(index);
  if (!e) return;
  MvLock lock;
  e->FileName = fileName;
}

void TPictoraMView::SetImageID(int index, int id) {
  TVQMImageEntry* e = Entry(index);
  if (!e) return;
  MvLock lock;
  e->ID = id;
}

TVQBitmap* TPictoraMView::GetImageBitmap(int index) {
  TVQMImageEntry* e = Entry(index);
  if (!e) return nullptr;
  // As in GetImage, a missing image is loaded synchronously first; null is returned when the index
  // is out of range or loading gave no image.
  if (!e->Image) LoadEntrySync(index);
  MvLock lock;
  return e->Image ? store_->AcquireBitmap(e->Image) : nullptr;
}

void TPictoraMView::ReserveStoreSpace(int count, int width, int height, int bitCount) {
  // A non-positive count or dimension reserves nothing.
  if (count <= 0 || width <= 0 || height <= 0) return;
  // Room for what the store keeps: a store of thumbnails keeps them
  // reduced, and in colour.
  int w = width, h = height;
  // StoredSize may reduce the dimensions; example: 4000x3000 could become thumbnail size, and then
  // 24 bits per pixel is reserved whatever was asked.
  StoredSize(w, h);
  if (w != width || h != height) bitCount = 24;
  MvLock lock;
  store_->ReserveSpace(w, h, bitCount, count);
}

void TPictoraMView::SetImageCacheSize(int value) {
  // At least one image stays mapped.
  imageCacheSize_ = std::max(value, 1);
  MvLock lock;
  store_->MaxMapped = imageCacheSize_;
}

// ---- settings ----------------------------------------------------------------------------

void TPictoraMView::SetScrollBars(TScrollStyle value) {
  // A bar the value leaves out is hidden, so it does not stay shown and
  // dead. The value goes first: hiding a bar resizes the client area, whose
  // update step must already see it.
  scrollBars_ = value;
  // Showing or hiding a bar resizes the client area and sends WM_SIZE, whose handler calls Update;
  // the lock keeps that update from running halfway through.
  ++paintLock_;  // no update step while the bars come and go
  if (HandleAllocated()) {
    // The first two checks hide bars the style no longer includes.
    if (value != ssBoth && value != ssHorizontal && hBarShown_) {
      ShowScrollBar(Handle(), SB_HORZ, FALSE);
      hBarShown_ = false;
    }
    if (value != ssBoth && value != ssVertical && vBarShown_) {
      ShowScrollBar(Handle(), SB_VERT, FALSE);
      vBarShown_ = false;
    }
    // Bars the style keeps are also hidden here; the Update that follows shows them again through
    // UpdateScrollBarsOf, with a fresh range.
    if ((value == ssBoth || value == ssHorizontal) && hBarShown_) {
      ShowScrollBar(Handle(), SB_HORZ, FALSE);
      hBarShown_ = false;
    }
    if ((value == ssBoth || value == ssVertical) && vBarShown_) {
      ShowScrollBar(Handle(), SB_VERT, FALSE);
      vBarShown_ = false;
    }
  }
  --paintLock_;
  Update();
}

void TPictoraMView::SetThumbWidth(int value) {
  // Sizes stay at least 1 because Columns divides by thumbW_ + horizBorder_.
  thumbW_ = std::max(value, 1);
  // Thumbnails rendered at the old size no longer fit.
  DropRenderedThumbnails();
  Update();
}

void TPictoraMView::SetThumbHeight(int value) {
  thumbH_ = std::max(value, 1);
  DropRenderedThumbnails();
  Update();
}

void TPictoraMView::SetHorizBorder(int value) {
  horizBorder_ = std::max(value, 0);
  Update();
}
void TPictoraMView::SetVertBorder(int value) {
  vertBorder_ = std::max(value, 0);
  Update();
}
void TPictoraMView::SetBottomGap(int value) {
  bottomGap_ = std::max(value, 0);
  Update();
}
void TPictoraMView::SetUpperGap(int value) {
  upperGap_ = std::max(value, 0);
  Update();
}
void TPictoraMView::SetVisibleSelection(bool value) {
  visibleSelection_ = value;
  Update();
}
void TPictoraMView::SetDisplayMode(TVQMDisplayMode value) {
  // During playback the mode is forced to single, so the request is stored in savedMode_ and
  // applied when playback stops.
  if (playing_) {
    savedMode_ = value;
    return;
  }
  displayMode_ = value;
  Update();
}
void TPictoraMView::SetGridWidth(int value) {
  // -1 lets Columns derive the count from the client width; 0 or more fixes it.
  gridWidth_ = std::max(value, -1);
  Update();
}
void TPictoraMView::SetSelectionWidth(int value) {
  selectionWidth_ = std::max(value, 0);
  Update();
}
void TPictoraMView::SetSelectionColor(TColor value) {
  selectionColor_ = value;
  Update();
}
void TPictoraMView::SetRemoveCorrupted(bool value) {
  removeCorrupted_ = value;
  Update();
}
void TPictoraMView::SetDrawImageBackground(bool value) {
  drawImageBackground_ = value;
  Update();
}
void TPictoraMView::SetStyle(TVQMStyle value) {
  if (value == style_) return;
  style_ = value;
  Update();
}
void TPictoraMView::SetSelectionStyle(TVQSStyle value) {
  if (value == selectionStyle_) return;
  selectionStyle_ = value;
  Update();
}
void TPictoraMView::SetEnableMultiSelect(bool value) {
  if (value == enableMultiSelect_) return;
  enableMultiSelect_ = value;
  Update();
}
void TPictoraMView::SetThumbnailsBorderWidth(int value) {
  if (value == borderWidth_) return;
  // The comparison uses the raw value, so a negative request equal to the stored width does
  // nothing, and any other negative value stores 0.
  borderWidth_ = std::max(value, 0);
  Update();
}
void TPictoraMView::SetThumbnailsBorderColor(TColor value) {
  if (value == borderColor_) return;
  borderColor_ = value;
  Update();
}
void TPictoraMView::SetWallPaper(TPicture* value) {
  // Null clears the graphic; otherwise the picture's contents are copied into the view's own
  // picture.
  if (value)
    wallPaper_->Assign(value);
  else
    wallPaper_->SetGraphic(nullptr);
  Update();
}
void TPictoraMView::SetWallPaperStyle(TVQWallPaperStyle value) {
  if (value == wallPaperStyle_) return;
  wallPaperStyle_ = value;
  Update();
}
void TPictoraMView::SetEnableAlphaChannel(bool value) {
  enableAlpha_ = value;
  Update();
}
void TPictoraMView::SetBackgroundStyle(TVQBackgroundStyle value) {
  backgroundStyle_ = value;
  Update();
}
void TPictoraMView::SetThumbnailsBackgroundStyle(TVQBackgroundStyle value) {
  thumbBackgroundStyle_ = value;
  Update();
}
void TPictoraMView::SetDrawThumbnailFrames(bool value) {
  drawFrames_ = value;
  Update();
}
void TPictoraMView::SetChessboardStyle(int size, TBrushStyle style) {
  // The square size is at least 1. No update step is run, so the change shows at the next repaint.
  chessSize_ = std::max(size, 1);
  chessBrush_ = style;
}

void TPictoraMView::ViewChange(int Change) {
  if (OnViewChange) OnViewChange(this, Change);
}

void TPictoraMView::ImageSelect() {
  if (OnImageSelect) OnImageSelect(this, selected_);
}

// ---- layout and the update step --------------------------------------------------------------

bool TPictoraMView::CanPaint() const { return Parent() != nullptr || ParentWindow() != nullptr; }
// Client-area size as the layout and scroll code use it.
int TPictoraMView::ClientW() const { return ClientWidth(); }
int TPictoraMView::ClientH() const { return ClientHeight(); }

int TPictoraMView::Columns() const {
  // A fixed grid width is returned as is. Otherwise columns are derived: client width 500, border
  // 10 and thumb width 110 give (500 - 10) / 120 = 4.
  if (gridWidth_ != -1) return std::max(gridWidth_, 0);
  const int c = (ClientW() - horizBorder_) / (horizBorder_ + thumbW_);
  return std::max(c, 0);
}

void TPictoraMView::RunLayout() {
  const int columns = Columns();
  const bool grid = displayMode_ == mdGrid;
  // Everything that moves a cell forms the key; if any part differs from the last run, every entry
  // is placed again.
  const TLayoutKey key{columns, thumbW_, thumbH_, horizBorder_, vertBorder_, grid};
  MvLock lock;
  const int count = GetImageCount();
  if (!(key == layoutKey_)) laidOut_ = 0;
  layoutKey_ = key;
  // laidOut_ counts the leading entries whose positions are still valid, so only the entries after
  // it are placed.
  const int from = std::min(laidOut_, count);
  // Where the entries already placed leave off: the next cell, and the
  // furthest cell so far (rows fill before the next begins).
  int c = 0, r = 0, maxX = 0, maxY = 0;
  // Resuming a run: the next cell comes after the last placed entry, wrapping to a new row when
  // that one ended a row.
  if (from > 0) {
    const TVQMImageEntry& last = *entries_[std::size_t(from - 1)];
    c = last.Column;
    r = last.Row;
    if (grid && ++c == columns && columns > 0) {
      c = 0;
      ++r;
    }
    maxY = last.Y;
    // If the last entry is beyond the first row, an earlier row was full, so the widest X is the
    // last column's. Example: 4 columns, thumb 100, border 10 gives 3 * 110 + 10 = 340.
    maxX = grid && last.Row > 0 ? (columns - 1) * (thumbW_ + horizBorder_) + horizBorder_ : last.X;
  }
  for (int i = from; i < count; ++i) {
    TVQMImageEntry* e = entries_[std::size_t(i)].get();
    if (grid) {
      e->Column = c;
      e->Row = r;
      e->X = c * (thumbW_ + horizBorder_) + horizBorder_;
      e->Y = r * (thumbH_ + vertBorder_) + vertBorder_;
      if (++c == columns && columns > 0) {
        c = 0;
        ++r;
      }
    } else {
      // In single mode every entry sits at the origin and overlaps the others.
      e->Column = e->Row = 0;
      e->X = e->Y = 0;
    }
    maxX = std::max(maxX, e->X);
    maxY = std::max(maxY, e->Y);
  }
  layoutWork_ += count - from;
  laidOut_ = count;
  // The layout extent is the furthest cell plus one cell and its border; GetMaxScroll subtracts
  // the client size from it.
  layoutW_ = maxX + thumbW_ + horizBorder_;
  layoutH_ = maxY + thumbH_ + vertBorder_;
  PublishVisibleArea();
}

void TPictoraMView::PublishVisibleArea() {
  MvLock lock;
  // The visible rectangle is in layout coordinates: the scroll offset plus the client size.
  visible_ = TRect{scrollX_, scrollY_, scrollX_ + ClientW(), scrollY_ + ClientH()};
  PublishLoadSettings();
  // While destroying, the old target window is kept rather than updated.
  if (!destroying_) postWindow_ = HandleAllocated() ? Handle() : nullptr;
  // A notification sent to a window that has gone never comes: results
  // waiting meanwhile are announced to this one.
  if (noticeArmed_ && noticeWindow_ != postWindow_) {
    // Notices armed for another window are dropped and the count of pending notices restarts from
    // zero.
    noticeArmed_ = takingByTimer_ = false;
    pendingNotices_ = 0;
  }
  // Finished loads that are still tied to an entry, or a non-empty graveyard_, need a notice when
  // none is armed.
  if (!noticeArmed_ && (!graveyard_.empty() || std::any_of(loaders_.begin(), loaders_.end(), [](auto& l) {
                          return l->Ready && l->Tag != -1;
                        })))
    NotifyLoaderWork();
  // Entries that left the control lose their requests and their loads at
  // once, before a finished load of theirs can reach the GUI thread.
  DropInvisibleRequests();
  // A running load whose entry is out of view gets the tag -2 and an abort request.
  for (auto& l : loaders_)
    if (l->Tag >= 0 && !EntryIntersects(l->Tag)) {
      l->Tag = -2;
      l->IO->RequestAbort();
    }
}

void TPictoraMView::PublishLoadSettings() {
  // Settings are copied under the lock so other threads read a consistent set without touching the
  // live fields.
  MvLock lock;
  pubThumbW_ = thumbW_;
  pubThumbH_ = thumbH_;
  pubStoreType_ = StoreType;
  pubEnlarge_ = EnlargeSmallImages;
  pubFilter_ = ThumbnailResampleFilter;
  poolSize_ = ThreadPoolSize;
}

void TPictoraMView::GetMaxScroll(int& x, int& y) {
  // Never negative: a layout smaller than the client cannot scroll.
  x = std::max(layoutW_ - ClientW(), 0);
  y = std::max(layoutH_ - ClientH(), 0);
}

void TPictoraMView::Update() {
  // Returns during a paint lock, a nested call, destruction, or any component state other than
  // designing, such as loading.
  if (paintLock_ > 0 || updating_ || destroying_) return;
  if ((ComponentState() & ~csDesigning) != 0) return;
  if (!CanPaint()) return;
  updating_ = true;
  try {
    if (!(ComponentState() & csDesigning)) {
      DropRenderedThumbnails();
      RunLayout();
      // Showing or hiding a scroll bar changes the client size, which can change the column count
      // and the maximum scroll. The loop repeats until the size holds steady, at most 9 times.
      for (int pass = 0; pass < 9; ++pass) {
        const int w = ClientW(), h = ClientH();
        int mx = 0, my = 0;
        GetMaxScroll(mx, my);
        // Shrinking content can leave the offset past the new maximum, so it is pulled back and
        // the view-change event fires.
        if (scrollX_ > mx || scrollY_ > my) {
          scrollX_ = std::min(scrollX_, mx);
          scrollY_ = std::min(scrollY_, my);
          PublishVisibleArea();
          ViewChange(0);
        }
        if (HandleAllocated()) {
          if (scrollBars_ == ssBoth || scrollBars_ == ssVertical) UpdateScrollBarsOf(false, my);
          if (scrollBars_ == ssBoth || scrollBars_ == ssHorizontal) UpdateScrollBarsOf(true, mx);
        }
        if (ClientW() == w && ClientH() == h) break;
        RunLayout();  // the columns may follow the client width
      }
      PublishVisibleArea();
      CallChangeCallbacks();
    }
    if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TPictoraMView::UpdateScrollBarsOf(bool horizontal, int maxPos) {
  const HWND h = Handle();
  const int bar = horizontal ? SB_HORZ : SB_VERT;
  bool& shown = horizontal ? hBarShown_ : vBarShown_;
  // Nothing to scroll: the bar is disabled, then kept visible if KeepScrollBars is set or hidden
  // if it was shown.
  if (maxPos < 1) {
    EnableScrollBar(h, UINT(bar), ESB_DISABLE_BOTH);
    if (KeepScrollBars) {
      ShowScrollBar(h, bar, TRUE);
      shown = true;
    } else if (shown) {
      ShowScrollBar(h, bar, FALSE);
      shown = false;
    }
    return;
  }
  const int extent = horizontal ? ClientW() : ClientH();
  double& factor = horizontal ? hBarFactor_ : vBarFactor_;
  // Scroll positions are mapped onto a fixed range of 0..65535. Example: client height 500 and
  // maximum 1500 give a factor of 1999/65536, about 0.0305, a page of about 16392 and, for offset
  // 750, a position of about 24588.
  factor = (double(extent) + maxPos - 1) / 65536.0;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 65535;
  si.nPage = UINT(std::max(0, MvTrunc(extent / factor)));
  si.nPos = MvTrunc((horizontal ? scrollX_ : scrollY_) / factor);
  SetScrollInfo(h, bar, &si, TRUE);
  EnableScrollBar(h, UINT(bar), ESB_ENABLE_BOTH);
  ShowScrollBar(h, bar, TRUE);
  shown = true;
}

void TPictoraMView::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TVQView::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// ---- scrolling ----------------------------------------------------------------------------------

void TPictoraMView::SetScrollX(int x) { SetScrollXY(x, scrollY_); }
void TPictoraMView::SetScrollY(int y) { SetScrollXY(scrollX_, y); }

void TPictoraMView::SetScrollXY(int x, int y) {
  int mx = 0, my = 0;
  GetMaxScroll(mx, my);
  // The offset is clamped to 0..max. When the clamped position equals the current one, nothing is
  // republished or repainted.
  x = std::clamp(x, 0, mx);
  y = std::clamp(y, 0, my);
  if (x == scrollX_ && y == scrollY_) return;
  scrollX_ = x;
  scrollY_ = y;
  ScrollChanged();
}

void TPictoraMView::ScrollChanged() {
  PublishVisibleArea();
  Invalidate();
  if (!HandleAllocated()) return;
  // Positions use the same factors as UpdateScrollBarsOf, so only bars that are shown are updated.
  if (hBarShown_) SetScrollPos(Handle(), SB_HORZ, MvTrunc(scrollX_ / hBarFactor_), TRUE);
  if (vBarShown_) SetScrollPos(Handle(), SB_VERT, MvTrunc(scrollY_ / vBarFactor_), TRUE);
}

void TPictoraMView::ScrollBarMessage(bool vertical, WPARAM wParam) {
  const int code = LOWORD(wParam);
  const TVQScrollBarParams& p = vertical ? vScrollParams_ : hScrollParams_;
  const double factor = vertical ? vBarFactor_ : hBarFactor_;
  // A step of -1 means one cell plus its border for a line, or one client extent for a page.
  const int line = p.LineStep == -1 ? (vertical ? thumbH_ + vertBorder_ : thumbW_ + horizBorder_) : p.LineStep;
  const int page = p.PageStep == -1 ? (vertical ? ClientH() : ClientW()) : p.PageStep;
  const int at = vertical ? scrollY_ : scrollX_;
  int mx = 0, my = 0;
  GetMaxScroll(mx, my);
  int to = at;
  switch (code) {
    case SB_LINEUP: to = at - line; break;
    case SB_LINEDOWN: to = at + line; break;
    case SB_PAGEUP: to = at - page; break;
    case SB_PAGEDOWN: to = at + page; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = vertical ? my : mx; break;
    case SB_THUMBTRACK:
      // Dragging the thumb moves the view only when tracking is enabled; otherwise only the final
      // position counts.
      if (!p.Tracking) return;
      [[fallthrough]];
    // The 16-bit thumb position is scaled back to pixels; SetScrollX and SetScrollY then clamp it.
    case SB_THUMBPOSITION: to = MvTrunc(HIWORD(wParam) * factor); break;
    default: return;
  }
  if (vertical)
    SetScrollY(to);
  else
    SetScrollX(to);
}

void TPictoraMView::WheelScroll(int delta) {
  // Each notch moves one row of cells, whatever the size of the delta; a positive delta scrolls
  // up.
  const int step = thumbH_ + vertBorder_;
  SetScrollY(scrollY_ + (delta > 0 ? -step : step));
}

bool TPictoraMView::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  // The wheel counts as handled even when the base does not handle it.
  if (TVQView::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  WheelScroll(WheelDelta);
  return true;
}

// ---- selection -----------------------------------------------------------------------------------

bool TPictoraMView::IsInMultiSelection(int index) const {
  return std::find(multiSelection_.begin(), multiSelection_.end(), index) != multiSelection_.end();
}

int TPictoraMView::ImageAt(int x, int y) const {
  // Client coordinates become layout coordinates by adding the scroll offset.
  const int lx = x + scrollX_, ly = y + scrollY_;
  // The last entry drawn is on top (every cell overlaps in the single mode).
  for (int i = GetImageCountConst() - 1; i >= 0; --i) {
    const TVQMImageEntry* e = entries_[std::size_t(i)].get();
    if (lx >= e->X && lx < e->X + thumbW_ && ly >= e->Y && ly < e->Y + thumbH_) return i;
  }
  return -1;
}

int TPictoraMView::GetImageVisibility(int index) {
  TVQMImageEntry* e = Entry(index);
  if (!e) return 0;
  // The result is 0 when the cell is outside the client area, 2 when it is wholly inside, and 1
  // when it is partly inside.
  const int l = e->X - scrollX_, t = e->Y - scrollY_, r = l + thumbW_, b = t + thumbH_;
  const int cw = ClientW(), ch = ClientH();
  if (r <= 0 || b <= 0 || l >= cw || t >= ch) return 0;
  if (l >= 0 && t >= 0 && r <= cw && b <= ch) return 2;
  return 1;
}

bool TPictoraMView::EntryIntersects(int index) const {
  // Read from the area published under the lock, so the starter may ask.
  if (index < 0 || index >= GetImageCountConst()) return false;
  const TVQMImageEntry* e = entries_[std::size_t(index)].get();
  // The cell is tested against the published rectangle and the published thumb size rather than
  // the live fields.
  return e->X < visible_.Right && e->X + pubThumbW_ > visible_.Left && e->Y < visible_.Bottom &&
         e->Y + pubThumbH_ > visible_.Top;
}

void TPictoraMView::ReleaseSelectedImage() {
  if (acquired_) {
    MvLock lock;
    // The acquired bitmap goes back to the store before the pointer is cleared, and the selected
    // entry's rendered thumbnail is dropped.
    store_->ReleaseBitmap(acquired_, true);
    acquired_ = nullptr;
  }
  if (selected_ >= 0) DropRenderedThumbnail(selected_);
}

void TPictoraMView::DeselectImages() {
  ReleaseSelectedImage();
  selected_ = -1;
  // The multi-selection list is cleared only when multi-select is enabled.
  if (enableMultiSelect_) multiSelection_.clear();
}

void TPictoraMView::SelectInternal(int index, bool adding, bool toggling) {
  // Requests are ignored during playback or for an index out of range.
  if (playing_ || index < 0 || index >= GetImageCount()) return;
  if (selected_ >= 0) ReleaseSelectedImage();
  if (enableMultiSelect_) {
    // A plain click starts a new multi-selection. An added index that is already present is
    // removed, and with toggling the selection becomes empty.
    if (!adding) multiSelection_.clear();
    auto it = std::find(multiSelection_.begin(), multiSelection_.end(), index);
    if (adding && it != multiSelection_.end()) {
      multiSelection_.erase(it);
      if (toggling) {
        selected_ = -1;
        return;
      }
    } else {
      multiSelection_.push_back(index);
    }
  }
  // With DisableSelection set, the multi-selection is still updated but selected_ is left
  // unchanged.
  if (DisableSelection) return;
  selected_ = index;
  // The acquired bitmap was already released; the next GetImage acquires one for the new entry.
  acquired_ = nullptr;
  CallChangeCallbacks();
}

void TPictoraMView::SetSelectedImage(int index) {
  if (playing_ || index < 0 || index >= GetImageCount()) return;
  // Reselecting the same entry is ignored unless multi-select adding is active.
  if (index == selected_ && !(adding_ && enableMultiSelect_)) return;
  const bool wasIn = IsInMultiSelection(index);
  SelectInternal(index, adding_, false);
  Update();
  // The select event fires only for an entry that was not already in the multi-selection.
  if (!wasIn) ImageSelect();
}

void TPictoraMView::SelectAt(int x, int y, TShiftState shift) {
  SelectAtWith(x, y, shift, false);
}

void TPictoraMView::SelectAtWith(int x, int y, TShiftState shift, bool toggling) {
  const bool saved = adding_;
  // Ctrl or Shift means adding. A Shift click with multi-select also fills in the entries between
  // the selected one and the clicked one.
  adding_ = (shift & (ssCtrl | ssShift)) != 0;
  const int idx = ImageAt(x, y);
  if (idx >= 0 && selected_ >= 0 && (idx != selected_ || (adding_ && enableMultiSelect_)) && (shift & ssShift) &&
      enableMultiSelect_) {
    const int a = selected_, b = idx;
    auto add = [&](int i) {
      if (i == a || i == b || i < 0 || i >= GetImageCount() || IsInMultiSelection(i)) return;
      multiSelection_.push_back(i);
    };
    // Region mode adds a rectangle of rows and columns, with index r * columns + c. Example: with
    // 4 columns, going from 1 (row 0, column 1) to 6 (row 1, column 2) adds 2 and 5.
    if (MultiSelectionOptions & VQMBit(vqmoRegion)) {
      const int columns = std::max(Columns(), 1);
      const int r0 = std::min(GetImageRow(a), GetImageRow(b)), r1 = std::max(GetImageRow(a), GetImageRow(b));
      const int c0 = std::min(GetImageColumn(a), GetImageColumn(b)),
                c1 = std::max(GetImageColumn(a), GetImageColumn(b));
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) add(r * columns + c);
    } else {
      // Linear mode adds the indexes strictly between the two; from 2 to 6 it adds 3, 4 and 5.
      for (int i = std::min(a, b) + 1; i < std::max(a, b); ++i) add(i);
    }
  }
  SelectInternal(idx, adding_, toggling);
  // adding_ is restored, so it affects only this click.
  adding_ = saved;
  if (visibleSelection_) Update();
  CallChangeCallbacks();
}

void TPictoraMView::ScrollToShow(int command, int index) {
  TVQMImageEntry* e = Entry(index);
  // Only an entry not already fully visible scrolls into view.
  if (!e || GetImageVisibility(index) == 2) return;
  const int x = e->X, y = e->Y;
  // Commands follow MoveSelectionBy: 0 (left) aligns the entry to the top-left, 1 (right) to the
  // bottom-right, 2 and 7 (up, page up) bring its top into view, 4 (home) goes to the origin, and
  // the rest bring its bottom into view.
  switch (command) {
    case 0: SetScrollXY(x - horizBorder_, y - vertBorder_); break;
    case 1:
      SetScrollXY(x + thumbW_ + horizBorder_ - ClientW(), y + thumbH_ + vertBorder_ - ClientH());
      break;
    case 2:
    case 7:
      SetScrollY(y - vertBorder_);
      // The horizontal offset changes only when the vertical move was not enough.
      if (GetImageVisibility(index) != 2) SetScrollX(x - horizBorder_);
      break;
    case 4: SetScrollXY(0, 0); break;
    default:
      SetScrollY(y + thumbH_ + vertBorder_ - ClientH());
      if (GetImageVisibility(index) != 2) SetScrollX(x + thumbW_ + horizBorder_ - ClientW());
      break;
  }
}

void TPictoraMView::MoveSelectionBy(int command) {
  const int count = GetImageCount();
  if (count == 0) return;
  const int columns = Columns();
  // A page is the number of columns times the rows that fully fit. Example: client height 400,
  // border 10 and thumb height 90 give 390 / 100 = 3 rows, so 4 columns give 12.
  const int page = columns * ((ClientH() - vertBorder_) / (vertBorder_ + thumbH_));
  const int s = selected_;
  int target = -1;
  switch (command) {
    // With nothing selected (s = -1), left gives -1 and nothing happens, while right, page down
    // and down start from the beginning.
    case 0: target = s < 0 ? -1 : s - 1; break;
    case 1: target = s + 1; break;
    // A fixed grid width of 0 turns up and down into single steps.
    case 2: target = gridWidth_ != 0 ? std::max(s - columns, 0) : s - 1; break;
    case 3: target = gridWidth_ != 0 ? std::min(s + columns, count - 1) : s + 1; break;
    case 4: target = 0; break;
    case 5: target = count - 1; break;
    case 6: target = s + page; break;
    case 7: target = s - page; break;
    default: return;
  }
  // A target out of range leaves the selection as it is.
  if (target < 0 || target >= count) return;
  const int before = selected_;
  SetSelectedImage(target);
  if (selected_ != before || selected_ == target) ScrollToShow(command, selected_);
}

// ---- mouse and keys ------------------------------------------------------------------------------

void TPictoraMView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The next mouse-down after a double-click message is skipped and only clears the flag.
  if (doubleClicked_) {
    doubleClicked_ = false;
    return;
  }
  TVQView::MouseDown(Button, Shift, X, Y);
  if (CanFocus()) SetFocus();
  sawDown_ = true;
  downPoint_ = TPoint{X, Y};
  // The scroll offset and point at press time are the base for drag scrolling.
  downScrollX_ = scrollX_;
  downScrollY_ = scrollY_;
  anchor_ = ImageAt(X, Y);
  lastMoveEntry_ = anchor_;
  dragSelected_ = false;
  downChangedSelection_ = false;
  // Unless selection waits for the mouse-up, a left press selects the entry at once; pressing on
  // an entry already in the multi-selection leaves the selection unchanged so it can be dragged.
  if (!(MultiSelectionOptions & VQMBit(vqmoSelectOnMouseUp)) && Button == TMouseButton::mbLeft &&
      (mouseInteract_ & VQMBit(mmiSelect)) && !IsInMultiSelection(anchor_)) {
    SelectAt(X, Y, Shift);
    ImageSelect();
    downChangedSelection_ = true;
  }
}

void TPictoraMView::MouseMove(TShiftState Shift, int X, int Y) {
  TVQView::MouseMove(Shift, X, Y);
  // Only drags that began with a press inside this control are handled.
  if (!sawDown_ || !(Shift & (ssLeft | ssRight | ssMiddle))) return;
  if ((mouseInteract_ & VQMBit(mmiSelect)) && enableMultiSelect_) {
    const int over = ImageAt(X, Y);
    if (over >= 0 && over != lastMoveEntry_) {
      lastMoveEntry_ = over;
      const bool wasIn = IsInMultiSelection(over);
      ReleaseSelectedImage();
      const bool saved = adding_;
      adding_ = false;
      // Each time the pointer enters a new entry, the selection is rebuilt from the press anchor
      // as if Shift were held, giving a range from the anchor to the entry under the pointer.
      SelectInternal(anchor_ >= 0 ? anchor_ : 0, false, false);
      adding_ = saved;
      SelectAtWith(X, Y, ssShift, true);
      dragSelected_ = true;
      if (!wasIn) ImageSelect();
    }
  }
  if (mouseInteract_ & VQMBit(mmiScroll))
    SetScrollXY(downScrollX_ + downPoint_.X - X, downScrollY_ + downPoint_.Y - Y);
}

void TPictoraMView::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TVQView::MouseUp(Button, Shift, X, Y);
  if (!sawDown_) return;
  sawDown_ = false;
  // Drags, playback and buttons other than the left skip selection on release.
  if (Dragging() || playing_ || Button != TMouseButton::mbLeft) return;
  if (MultiSelectionOptions & VQMBit(vqmoSelectOnMouseUp)) {
    if (!dragSelected_ && (mouseInteract_ & VQMBit(mmiSelect))) {
      SelectAt(X, Y, Shift);
      ImageSelect();
    }
  } else if (!downChangedSelection_ && !dragSelected_ && (mouseInteract_ & VQMBit(mmiSelect))) {
    SelectAt(X, Y, Shift);
  }
  if (mouseInteract_ & VQMBit(mmiScroll))
    SetScrollXY(downScrollX_ + downPoint_.X - X, downScrollY_ + downPoint_.Y - Y);
}

void TPictoraMView::KeyDown(Word& Key, TShiftState Shift) {
  TVQView::KeyDown(Key, Shift);
  // Keys are ignored during playback or when moving the selection by key is turned off.
  if (playing_ || !(keyInteract_ & VQMBit(mkiMoveSelected))) return;
  int command = -1;
  switch (Key) {
    // The numbers are the commands MoveSelectionBy and ScrollToShow understand.
    case VK_PRIOR: command = 7; break;
    case VK_NEXT: command = 6; break;
    case VK_END: command = 5; break;
    case VK_HOME: command = 4; break;
    case VK_LEFT: command = 0; break;
    case VK_UP: command = 2; break;
    case VK_RIGHT: command = 1; break;
    case VK_DOWN: command = 3; break;
    default: return;
  }
  const bool saved = adding_;
  // Ctrl or Shift extends the selection only with multi-select.
  adding_ = enableMultiSelect_ && (Shift & (ssCtrl | ssShift));
  MoveSelectionBy(command);
  adding_ = saved;
  Update();
}

// ---- playback ---------------------------------------------------------------------------------------

void TPictoraMView::SetPlaying(bool on) {
  if (on == playing_) return;
  if (on) {
    // The mode and selection are saved and restored when playback stops; the selection is cleared
    // for the run.
    savedMode_ = displayMode_;
    savedSelected_ = selected_;
    DeselectImages();
    Update();
    playing_ = true;
    PlayStep();
  } else {
    playing_ = false;
    // With playing_ false, PlayStep only stops the timer.
    PlayStep();
    SetDisplayMode(savedMode_);
    SetSelectedImage(savedSelected_);
  }
}

void TPictoraMView::PlayStep() {
  // inStep_ blocks reentry, because Update and the callbacks inside can lead back here.
  if (destroying_ || inStep_) return;
  inStep_ = true;
  if (timerRunning_) {
    KillTimer(HandleAllocated() ? Handle() : nullptr, kMvPlayTimer);
    timerRunning_ = false;
  }
  if (playing_) {
    if (displayMode_ != mdSingle) {
      displayMode_ = mdSingle;
      Update();
    }
    const int count = GetImageCount();
    if (count > 0) {
      // frameIndex_ is clamped because entries can be removed between frames.
      frameIndex_ = std::clamp(frameIndex_, 0, count - 1);
      const int shown = frameIndex_;
      if (HandleAllocated()) {
        // The frame is painted now rather than on the next paint message, and the area is then
        // marked valid.
        InvalidateRect(Handle(), nullptr, FALSE);
        UpdateWindow(Handle());
        ValidateRect(Handle(), nullptr);
      }
      ++framesShown_;
      bool stop = false;
      // After the last frame the index wraps to 0; without LoopPlayback, playback stops and the
      // saved state is restored.
      if (shown == count - 1) {
        frameIndex_ = 0;
        CallChangeCallbacks();
        stop = !LoopPlayback;
      } else {
        ++frameIndex_;
      }
      if (stop) {
        // SetPlaying calls PlayStep again, so the guard is cleared first.
        inStep_ = false;
        SetPlaying(false);
        return;
      }
      if (HandleAllocated()) {
        // The shown entry's delay decides when the next frame appears; at least 10 ms.
        const int delay = std::max(entries_[std::size_t(shown)]->Delay, 10);
        SetTimer(Handle(), kMvPlayTimer, UINT(delay), nullptr);
        timerRunning_ = true;
      }
    }
  }
  inStep_ = false;
}

// ---- messages ------------------------------------------------------------------------------------------

void TPictoraMView::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      TVQView::Dispatch(Message);
      // After the base handles the resize, Update lays out for the new client size.
      Update();
      return;
    // The base never sees this message, and it returns 0 without erasing.
    case WM_ERASEBKGND: Message.Result = 0; return;
    // A posted notice that loader results are waiting.
    case kVQMLoadersMessage: TakeLoaderWork(false); return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TVQView::Dispatch(Message);
      Invalidate();
      return;
    case WM_LBUTTONDBLCLK:
      doubleClicked_ = true;
      TVQView::Dispatch(Message);
      return;
    case WM_TIMER:
      if (Message.WParam == kMvPlayTimer) {
        PlayStep();
        return;
      }
      if (Message.WParam == kVQMTakeTimer) {
        TakeLoaderWork(true);
        return;
      }
      TVQView::Dispatch(Message);
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      TVQView::Dispatch(Message);
      // An LParam of 0 means the window's own scroll bar rather than a separate scroll bar
      // control.
      if (Message.LParam == 0) ScrollBarMessage(Message.Msg == WM_VSCROLL, Message.WParam);
      return;
    case CM_WANTSPECIALKEY: {
      TVQView::Dispatch(Message);
      const auto key = static_cast<std::uint16_t>(Message.WParam);
      // Keys from VK_PRIOR through VK_DOWN (page keys, End, Home, arrows) are claimed so they
      // reach KeyDown.
      if (key >= VK_PRIOR && key <= VK_DOWN) Message.Result = 1;
      return;
    }
    default: TVQView::Dispatch(Message);
  }
}
