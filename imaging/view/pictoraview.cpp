/*
 * A scrollable, zoomable image control holding a stack of layers, with `image_` always the current
 * layer's bitmap. `Update`/`RunUpdate` is the central step: it syncs layers, applies auto zoom,
 * resizes the mask on a size change, clamps the scroll and lays out the scroll bars. It then
 * recomputes the drawn extents, the visible source rectangle and the per-axis forward and inverse
 * coordinate tables, and invalidates. The zoom and scroll setters change `zoom_`, `scale_`,
 * `inverse_` and `scrollX_`/`scrollY_` and then refresh those same structures. The
 * screen-to-bitmap conversions read the tables while they are current and fall back to arithmetic
 * otherwise. `updateLock_` and `paintLock_` are counters that hold off updates while they are
 * raised.
 */
#include "imaging/view/pictoraview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/core/processing/pictoraproc.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_dib.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/forms/Timer.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"

namespace {

// To nearest, halves to even, saturating.
int PvRound(double v) {
  // Only NaN fails `v == v`, so NaN gives 0. Values beyond the int range clamp to its limits. For
  // example 2.5 gives 2 and 3.5 gives 4.
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// Truncates toward zero, so -1.7 gives -1. NaN and out-of-range values are handled as in
// `PvRound`.
int PvTrunc(double v) {
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// However far a picture is zoomed out, each of its sides shows at least one
// pixel (a 1 x 10000 picture fitted into a window would round to nothing).
int PvZoomedExtent(int extent, double scale) { return extent > 0 ? std::max(1, PvRound(extent * scale)) : 0; }

// In milliseconds; each tick of the timer serves the delayed zoom filter and the selection
// countdowns.
constexpr UINT kPvTimerInterval = 210;

}  // namespace

TVQScreenInfo& VQViewScreen() {
  // Built once, on the first call. If no screen DC can be had, `BitsPerPixel` keeps its default.
  // The edge and border sizes feed the margins used by auto zoom and fit zoom.
  static TVQScreenInfo info = [] {
    TVQScreenInfo i;
    if (HDC dc = GetDC(nullptr)) {
      i.BitsPerPixel = GetDeviceCaps(dc, BITSPIXEL);
      ReleaseDC(nullptr, dc);
    }
    i.EdgeX = GetSystemMetrics(SM_CXEDGE);
    i.EdgeY = GetSystemMetrics(SM_CYEDGE);
    i.BorderX = GetSystemMetrics(SM_CXBORDER);
    i.BorderY = GetSystemMetrics(SM_CYBORDER);
    return i;
  }();
  return info;
}

// ---- layers -------------------------------------------------------------------------

TVQLayer::TVQLayer(TVQBitmap* bitmap, bool useIt) {
  // With `useIt` the layer takes the given bitmap as it stands. Otherwise it gets a new bitmap
  // with the same location, size and pixel format, but none of the pixels.
  if (useIt) {
    Bitmap = bitmap;
    return;
  }
  Bitmap = new TVQBitmap();
  if (!bitmap) return;
  if (bitmap->Location() == vqTBitmap) Bitmap->SetLocation(vqTBitmap);
  else Bitmap->SetLocation(bitmap->Location());
  // An empty or null source leaves the new bitmap unallocated.
  if (!bitmap->IsEmpty()) Bitmap->Allocate(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixelFormat());
}

TVQLayer::~TVQLayer() {
  // The bitmap is deleted only when the layer owns it.
  if (OwnsBitmap) delete Bitmap;
}

// ---- construction ----------------------------------------------------------------------

TPictoraView::TPictoraView(TComponent* AOwner) : TVQView(AOwner) {
  // The lock stays raised while the setters below run, so none of them triggers an update.
  // `EndUpdate` at the end releases it and runs the first update.
  ++updateLock_;
  image_ = new TVQBitmap();
  // Layer 0's image keeps its pixels in the framework bitmap it owns.
  legacyBitmap_ = image_->GetTBitmap();
  imageWidth_ = image_->GetWidth();
  imageHeight_ = image_->GetHeight();
  // Layer 0 wraps `image_` itself, so the view's image and layer 0's bitmap start out as one
  // object.
  auto layer0 = std::make_unique<TVQLayer>(image_, true);
  layer0->VisibleFrame = false;
  layer0->Locked = true;
  layers_.push_back(std::move(layer0));
  transitions_ = std::make_unique<TVQTransitionEffects>(this);
  drawDib_ = OpenDrawDib();
  RegisterVQCursors();
  SetViewCursor(kVQCursorCross);
  // While the control is being loaded, `SetBounds` also reallocates the image to these bounds.
  SetBounds(Left(), Top(), 105, 105);
  SetDpi(300, 300);
  timer_ = std::make_unique<TTimer>(nullptr);
  timer_->SetEnabled(false);
  timer_->SetInterval(kPvTimerInterval);
  timer_->SetOnTimer([this](TObject*) { TimerTick(); });
  backBuffer_ = std::make_unique<TBitmap>();
  backBuffer_->SetPixelFormat(pf24bit);
  mask_ = std::make_unique<TVQMask>();
  // The mask is never smaller than 1×1, even for an image with no pixels.
  mask_->AllocateBits(std::max(imageWidth_, 1), std::max(imageHeight_, 1), 1);
  selection_ = std::make_unique<TVQSelectionPolygon>();
  // The timer runs only outside design time.
  if (!(ComponentState() & csDesigning)) timer_->SetEnabled(true);
  EndUpdate();
}

TPictoraView::~TPictoraView() {
  // Auto-scroll and the navigator are stopped first, so neither acts on parts this destructor is
  // about to free.
  StopAutoScroll();
  SetNavigator(nullptr);
  transitions_.reset();
  if (io_) {
    // `io_` is cleared before the delete, so the member never points at a component in the middle
    // of being destroyed.
    TPictoraIO* io = io_;
    io_ = nullptr;
    delete io;
  }
  delete std::exchange(proc_, nullptr);
  timer_.reset();
  backBuffer_.reset();
  CloseDrawDib(drawDib_);
  drawDib_ = nullptr;
  mask_.reset();
  layers_.clear();
  image_ = nullptr;
  legacyBitmap_ = nullptr;
  // The destroy broadcast follows in the base, after the image is gone.
}

// Created on first use, attached to this view and given the current progress handler; later calls
// return the same component. `GetProc` below works the same way.
TPictoraIO* TPictoraView::GetIO() {
  if (!io_) {
    io_ = new TPictoraIO(this);
    io_->SetAttachedPictora(this);
    io_->OnProgress = onProgress_;
  }
  return io_;
}

TPictoraProc* TPictoraView::GetProc() {
  if (!proc_) {
    proc_ = new TPictoraProc(this);
    proc_->SetAttachedPictora(this);
    proc_->OnProgress = onProgress_;
  }
  return proc_;
}

// Components created later pick up the handler when they are made; ones already created are
// updated here.
void TPictoraView::SetOnProgress(TVQProgressEvent value) {
  onProgress_ = std::move(value);
  if (io_) io_->OnProgress = onProgress_;
  if (proc_) proc_->OnProgress = onProgress_;
}

// ---- image ---------------------------------------------------------------------------

TVQBitmap* TPictoraView::GetAlphaChannel() { return image_ ? image_->GetAlphaChannel() : nullptr; }

bool TPictoraView::HasAlphaChannel() { return image_ && image_->HasAlphaChannel(); }

void TPictoraView::RemoveAlphaChannel(bool Merge) {
  if (!image_) return;
  // Blending happens only for RGB24 images that have an alpha plane. In every case the alpha plane
  // is then removed.
  if (Merge && image_->HasAlphaChannel() && image_->GetPixelFormat() == vqRGB24) {
    const TColor bg = ColorToRGB(Background());
    // `TColor` keeps red in the low byte, while scanlines store blue, green, red, so `b` is
    // ordered to match the pixel bytes.
    const int b[3] = {(bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF};  // blue, green, red
    TVQBitmap* alpha = image_->GetAlphaChannel();
    const int w = image_->GetWidth(), h = image_->GetHeight();
    std::vector<Byte> alphaRow(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
      std::copy_n(alpha->GetScanline(y), w, alphaRow.begin());
      Byte* row = image_->GetScanline(y);
      for (int x = 0; x < w; ++x) {
        const int a = alphaRow[std::size_t(x)];
        // Opaque pixels stay as they are; the rest move toward the
        // background by a / 255, rounded.
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
          const int v = row[3 * x + c];
          // Rounds symmetrically around zero. With v=200, b=0, a=128, d is 25600 and the pixel
          // becomes 100. With v=0, b=200, a=128, d is -25600 and the pixel becomes 200-100=100.
          const int d = (v - b[c]) * a;
          row[3 * x + c] = Byte(b[c] + (d >= 0 ? (d + 127) / 255 : -((-d + 127) / 255)));
        }
      }
    }
  }
  image_->RemoveAlphaChannel();
}

// Also updates when the counter was already zero. `ReleasePaintLock` below lowers the counter
// without updating, for callers that paint on their own afterwards.
int TPictoraView::UnlockPaint() {
  if (paintLock_ > 0) --paintLock_;
  if (paintLock_ == 0) Update();
  return paintLock_;
}

int TPictoraView::ReleasePaintLock() {
  if (paintLock_ > 0) --paintLock_;
  return paintLock_;
}

void TPictoraView::ImageChange() {
  if (OnImageChange) OnImageChange(this);
}

void TPictoraView::SetBackground(TColor value) {
  TVQView::SetBackground(value);
  Update();
  ImageChange();
}

// A 1×1 RGB24 image filled with the background, which `IsEmpty` counts as empty.
void TPictoraView::ClearImage() {
  transitions_->Stop();
  image_->Allocate(1, 1, vqRGB24);
  ResetImage();
}

void TPictoraView::ResetImage() {
  image_->Fill(double(Background()));
  image_->RemoveAlphaChannel();
  Update();
}

// A null source only resets the image. Another view passes its image, background and dpi. A
// framework bitmap in any format other than 1-bit or RGB24 is converted to RGB24. Sources of other
// types are ignored.
void TPictoraView::Assign(const TPersistent* Source) {
  if (!Source) {
    ResetImage();
    return;
  }
  if (auto* view = dynamic_cast<const TPictoraView*>(Source)) {
    image_->Assign(view->image_);
    // The base setter is used so the background change does not run an update and change event of
    // its own before the one below.
    TVQView::SetBackground(view->Background());
    SetDpi(view->DpiX(), view->DpiY());
    Update();
    ImageChange();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    image_->CopyFromTBitmap(const_cast<TBitmap*>(bitmap));
    const TVQPixelFormat f = image_->GetPixelFormat();
    if (!image_->IsEmpty() && f != vqBits1 && f != vqRGB24) image_->SetPixelFormat(vqRGB24);
    Update();
    ImageChange();
  }
}

// Updates only when the counter falls to zero, and also on calls made while it is already zero.
void TPictoraView::EndUpdate() {
  if (updateLock_ > 0) --updateLock_;
  if (updateLock_ == 0) Update();
}

// Both sides must be below 2, so the 1×1 placeholder is empty but a 1×5 image is not.
bool TPictoraView::IsEmpty() { return image_->GetWidth() < 2 && image_->GetHeight() < 2; }

bool TPictoraView::CanPaint() { return Parent() != nullptr || ParentWindow() != nullptr; }

// The 50×50 fallback gives the layout arithmetic a non-zero area before the control has a window
// to live in.
int TPictoraView::GetDrawingWidth() { return CanPaint() ? ClientWidth() : 50; }

int TPictoraView::GetDrawingHeight() { return CanPaint() ? ClientHeight() : 50; }

// Turning this off moves the pixels to temp-file storage and drops the link to the framework
// bitmap.
void TPictoraView::SetLegacyBitmap(bool value) {
  if (value == LegacyBitmap()) return;
  if (value) {
    legacyBitmap_ = image_->GetTBitmap();
  } else {
    image_->SetLocation(vqTempFile);
    legacyBitmap_ = nullptr;
  }
  CallChangeCallbacks();
  Update();
}

// ---- layers --------------------------------------------------------------------------

TVQLayer* TPictoraView::GetLayer(int index) const {
  if (index < 0 || index >= LayerCount()) return nullptr;
  return layers_[std::size_t(index)].get();
}

// Writes `image_` back into the current layer's slot. The view's size is layer 0's. With
// `SyncLayerSizes` and two or more layers, the size becomes the largest width and height over all
// layers, and smaller layers are grown to it and filled with the background. For example, layers
// of 100×50 and 80×120 both become 100×120.
void TPictoraView::SyncLayers() {
  // The application may have changed the framework bitmap directly.
  if (legacyBitmap_) image_->SetLocation(vqTBitmap);
  layers_[std::size_t(currentLayer_)]->Bitmap = image_;
  TVQBitmap* base = layers_[0]->Bitmap;
  imageWidth_ = base->GetWidth();
  imageHeight_ = base->GetHeight();
  if (!SyncLayerSizes || layers_.size() < 2) return;
  for (auto& l : layers_) {
    imageWidth_ = std::max(imageWidth_, l->Bitmap->GetWidth());
    imageHeight_ = std::max(imageHeight_, l->Bitmap->GetHeight());
  }
  for (auto& l : layers_) {
    TVQBitmap* b = l->Bitmap;
    if (b->GetWidth() != imageWidth_ || b->GetHeight() != imageHeight_) {
      b->GetAlphaChannel();
      b->ResizeCanvas(imageWidth_, imageHeight_, double(Background()), 0, 0, 0);
    }
    // An alpha plane of another size than its image takes the image's,
    // transparent where it grows.
    if (b->HasAlphaChannel()) {
      TVQBitmap* a = b->GetAlphaChannel();
      if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight())
        a->ResizeCanvas(b->GetWidth(), b->GetHeight(), 0, 0, 0, 0);
    }
  }
}

// Out-of-range and unchanged indices are ignored. The old layer gets `image_` back before the
// switch, and `legacyBitmap_` follows the new layer's storage.
void TPictoraView::SetCurrentLayer(int index) {
  if (index < 0 || index >= LayerCount() || index == currentLayer_) return;
  layers_[std::size_t(currentLayer_)]->Bitmap = image_;
  currentLayer_ = index;
  image_ = layers_[std::size_t(index)]->Bitmap;
  legacyBitmap_ = image_->Location() == vqTBitmap ? image_->GetTBitmap() : nullptr;
  CallChangeCallbacks();
  LayerNotify(index, vqlSelected);
  Update();
}

void TPictoraView::LayerNotify(int layer, TVQLayerEvent event) {
  if (!OnLayerNotify) return;
  // The handler sees the application's selection base.
  const TVQSelectionBase during = SelectionBase;
  // Swapped only during mouse handling and put back afterwards; outside it the base is passed
  // through unchanged.
  if (inMouse_) SelectionBase = appBase_;
  OnLayerNotify(this, layer, event);
  if (inMouse_) SelectionBase = during;
}

// ---- settings ------------------------------------------------------------------------

void TPictoraView::SetZoomFilter(TResampleFilter value) {
  if (value == zoomFilter_) return;
  zoomFilter_ = value;
  filterAtDown_ = value;
  Update();
}

void TPictoraView::SetScrollBars(TScrollStyle value) {
  // Only bars the new style excludes are hidden here; bars it allows are shown later by `Update`
  // through `UpdateScrollBarsOf`.
  if (HandleAllocated()) {
    if (value != ssBoth && value != ssHorizontal && hBarShown_) {
      ShowScrollBar(Handle(), SB_HORZ, FALSE);
      hBarShown_ = false;
    }
    if (value != ssBoth && value != ssVertical && vBarShown_) {
      ShowScrollBar(Handle(), SB_VERT, FALSE);
      vBarShown_ = false;
    }
  }
  scrollBars_ = value;
  Update();
}

void TPictoraView::SetCenter(bool value) {
  if (value == center_) return;
  center_ = value;
  Update();
}

void TPictoraView::SetSelectionOptions(TVQSelectionOptions value) {
  selectionOptions_ = value;
  // Each option is one bit of the set, at the position of its enumerator.
  selection_->Animated = (value >> vqsoAnimated) & 1;
  selection_->Sizeable = (value >> vqsoSizeable) & 1;
  Update();
}

void TPictoraView::SetBackgroundStyle(TVQBackgroundStyle value) {
  backgroundStyle_ = value;
  Invalidate();
  Update();
}

void TPictoraView::SetEnableAlphaChannel(bool value) {
  enableAlpha_ = value;
  Update();
}

void TPictoraView::SetDrawVersion(bool value) {
  drawVersion_ = value;
  Update();
}

void TPictoraView::SetChessboardStyle(int size, TBrushStyle style) {
  // The chessboard cell is never smaller than 1.
  chessSize_ = std::max(size, 1);
  chessBrush_ = style;
  recompose_ = wholeWindow_ = true;
  Invalidate();
}

void TPictoraView::Invalidate() {
  wholeWindow_ = true;
  TVQView::Invalidate();
}

void TPictoraView::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TVQView::SetBounds(ALeft, ATop, AWidth, AHeight);
  // While the control is being read, the image takes the control's size and is cleared to the
  // background.
  if (ComponentState() & (csReading | csLoading)) {
    image_->Allocate(std::max(AWidth, 1), std::max(AHeight, 1), vqRGB24);
    ResetImage();
  }
}

void TPictoraView::ViewChange(int Change) {
  if (OnViewChange) OnViewChange(this, Change);
  NavigatorRefresh();
}

// ---- the update step -----------------------------------------------------------------

void TPictoraView::Update() { RunUpdate(0); }

void TPictoraView::RunUpdate(int depth) {
  if (updateLock_ > 0) return;
  const TComponentState state = ComponentState();
  // Nothing while loading, reading or being destroyed.
  if ((state & ~csDesigning) != 0) return;
  SyncLayers();
  ApplyAutoZoom();
  // On a change of image size the selection is dropped and the mask reallocated. An alpha plane
  // whose size no longer matches is removed and asked for again.
  if (imageWidth_ != lastImageWidth_ || imageHeight_ != lastImageHeight_) {
    lastImageWidth_ = imageWidth_;
    lastImageHeight_ = imageHeight_;
    if (hasSelection_) Deselect();
    mask_->AllocateBits(std::max(imageWidth_, 1), std::max(imageHeight_, 1), 1);
    if (image_->HasAlphaChannel()) {
      TVQBitmap* alpha = image_->GetAlphaChannel();
      if (alpha->GetWidth() != image_->GetWidth() || alpha->GetHeight() != image_->GetHeight()) {
        image_->RemoveAlphaChannel();
        image_->GetAlphaChannel();
      }
    }
  }
  areaW_ = GetDrawingWidth();
  areaH_ = GetDrawingHeight();
  int mx = 0, my = 0;
  GetMaxScroll(mx, my);
  // A scroll position past the new maximum is pulled back, and listeners are told.
  if (scrollX_ > mx || scrollY_ > my) {
    scrollX_ = std::min(scrollX_, mx);
    scrollY_ = std::min(scrollY_, my);
    ViewChange(0);
  }
  if (CanPaint() && HandleAllocated()) {
    try {
      if (scrollBars_ == ssBoth || scrollBars_ == ssHorizontal) UpdateScrollBarsOf(true, mx);
      if (scrollBars_ == ssBoth || scrollBars_ == ssVertical) UpdateScrollBarsOf(false, my);
    } catch (...) {
      // The bars stay as they were; the view stays usable.
    }
    // Showing or hiding a bar changes the client area. When it has, the update starts over with
    // the new area, at most four levels deep, so bars that keep switching each other cannot
    // recurse without end.
    if ((GetDrawingWidth() != areaW_ || GetDrawingHeight() != areaH_) && depth < 4) {
      RunUpdate(depth + 1);
      return;
    }
  }
  UpdateExtents();
  UpdateVisibleSource();
  BuildCoordinateTables();
  recompose_ = wholeWindow_ = true;
  // Invalidates only when painting is possible, `SuppressRepaint` is off and `AutoRepaint` is on.
  if (CanPaint() && !SuppressRepaint && AutoRepaint) TVQView::Invalidate();
  NavigatorRefresh();
}

void TPictoraView::ApplyAutoZoom() {
  // The margin depends on the background style: twice the edge size for cropped, 10 for
  // crop-shadow, otherwise the frame around the drawing area.
  if (!(AutoFit || AutoStretch || AutoShrink) || imageWidth_ == 0 || imageHeight_ == 0) return;
  int marginW, marginH;
  if (backgroundStyle_ == vqbsCropped) {
    marginW = 2 * VQViewScreen().EdgeX;
    marginH = 2 * VQViewScreen().EdgeY;
  } else if (backgroundStyle_ == vqbsCropShadow) {
    marginW = marginH = 10;
  } else {
    marginW = 2 * ((Width() - GetDrawingWidth()) / 2);
    marginH = 2 * ((Height() - GetDrawingHeight()) / 2);
  }
  double z = 100;
  // The 1×1 placeholder stays at 100%, and no zoom goes below 1%.
  if (imageWidth_ >= 2 || imageHeight_ >= 2)
    z = AutomaticZoom(imageWidth_, imageHeight_, GetDrawingWidth() - marginW, GetDrawingHeight() - marginH,
                      AutoShrink || AutoFit, AutoStretch || AutoFit);
  if (z < 1) z = 1;
  zoom_ = z;
  scale_ = z / 100;
  inverse_ = 100 / z;
  UpdateVisibleSource();
  BuildCoordinateTables();
  ViewChange(1);
  filterCountdown_ = antsCountdown_ = 0;
}

// `fit` is the largest percentage at which both sides fit. Which side decides "too big" is the
// more constrained one. For example, 400×300 in 200×200 gives fit=min(66.7, 50)=50; the width
// ratio 2 beats 1.5 and 200<400, so with shrink the result is 50. For 100×50 in the same area fit
// is 200; the image is not too big, so the result is 200 with stretch and 100 without.
double TPictoraView::AutomaticZoom(int w, int h, int availW, int availH, bool shrink, bool stretch) {
  if (w <= 0 || h <= 0 || availW <= 0 || availH <= 0) return 100;
  const double fit = std::min(availH / (h / 100.0), availW / (w / 100.0));
  if (!std::isfinite(fit) || fit <= 0) return 100;
  bool tooBig;
  if (double(w) / availW > double(h) / availH)
    tooBig = availW < w;
  else
    tooBig = availH < h;
  if (tooBig && shrink) return fit;
  if (!tooBig && stretch) return fit;
  return 100;
}

// Uses the whole control minus its frame on each side and does not subtract scroll bars, since
// `FitToWindow` hides them first.
double TPictoraView::GetFitZoom() {
  if (imageWidth_ <= 0 || imageHeight_ <= 0) return 100;
  int fw, fh;
  if (backgroundStyle_ == vqbsCropped) {
    fw = VQViewScreen().EdgeX, fh = VQViewScreen().EdgeY;
  } else if (backgroundStyle_ == vqbsCropShadow) {
    fw = fh = 5;
  } else if (BorderStyle() == bsSingle) {
    fw = Ctl3D() ? VQViewScreen().EdgeX : VQViewScreen().BorderX;
    fh = Ctl3D() ? VQViewScreen().EdgeY : VQViewScreen().BorderY;
  } else {
    fw = fh = 0;
  }
  return std::min((Height() - 2 * fh) / (imageHeight_ / 100.0), (Width() - 2 * fw) / (imageWidth_ / 100.0));
}

void TPictoraView::FitToWindow() {
  if (imageWidth_ == 0 || imageHeight_ == 0) return;
  if (HandleAllocated()) {
    // Hiding the bars sizes the window; an update then, at the old zoom,
    // would put them back.
    ++updateLock_;
    ShowScrollBar(Handle(), SB_BOTH, FALSE);
    hBarShown_ = vBarShown_ = false;
    --updateLock_;
  }
  const double z = GetFitZoom();
  // `SetZoom` returns early at an unchanged zoom, so `Update` is called directly to lay out again
  // without the bars.
  if (z == zoom_)
    Update();
  else
    SetZoom(z);
}

bool TPictoraView::BarShown(bool horizontal) const { return horizontal ? hBarShown_ : vBarShown_; }

// Scroll positions are mapped onto a fixed 0..65535 range. `factor` is pixels per unit. For
// example, area 500 with maxPos 1500 gives a factor of 2000/65536, so the page is 16384, a quarter
// of the range.
void TPictoraView::UpdateScrollBarsOf(bool horizontal, int maxPos) {
  const HWND h = Handle();
  const int bar = horizontal ? SB_HORZ : SB_VERT;
  bool& shown = horizontal ? hBarShown_ : vBarShown_;
  // With nothing to scroll the bar is disabled. `KeepScrollBars` keeps it visible; otherwise it is
  // hidden.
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
  shown = true;
  const int area = horizontal ? areaW_ : areaH_;
  double& factor = horizontal ? hBarFactor_ : vBarFactor_;
  factor = (double(area) + maxPos) / 65536.0;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 65535;
  si.nPage = UINT(std::max(0, PvTrunc(area / factor)));
  si.nPos = PvTrunc((horizontal ? scrollX_ : scrollY_) / factor);
  SetScrollInfo(h, bar, &si, TRUE);
  EnableScrollBar(h, UINT(bar), ESB_ENABLE_BOTH);
  ShowScrollBar(h, bar, TRUE);
}

// ---- zoom ------------------------------------------------------------------------------

void TPictoraView::SetZoom(double z) {
  // Non-positive, NaN and unchanged zooms are ignored.
  if (!(z > 0) || z == zoom_) return;
  // The test reads `zoom_` before the change, so the filter delay starts only when leaving a zoom
  // other than 100. The selection countdown is always reloaded.
  if (DelayZoomFilter && zoomFilter_ != rfNone && zoom_ != 100) filterCountdown_ = kFilterReload;
  antsCountdown_ = kAntsReload;
  if (filterCountdown_ > 0 || antsCountdown_ > 0) timer_->SetEnabled(true);
  // The paint lock is held across the change and the update. `ReleasePaintLock` drops it without
  // updating, and `PaintNow` then paints once.
  LockPaint();
  SetZoomValue(z);
  Update();
  UpdateVisibleSource();
  BuildCoordinateTables();
  ReleasePaintLock();
  PaintNow();
  ViewChange(1);
}

// Finds the image pixel at the middle of the area under the old zoom, then picks the scroll that
// puts it back in the middle. For example, halfW 200, scroll 0, offset 0 at 100% gives column 200;
// at 200% the scroll becomes 400-200=200, then clamped to the maximum.
void TPictoraView::SetZoomValue(double z) {
  const int halfW = GetDrawingWidth() / 2, halfH = GetDrawingHeight() / 2;
  const int column = PvRound((halfW + scrollX_ - offsetX_) * inverse_);
  const int row = PvRound((halfH + scrollY_ - offsetY_) * inverse_);
  zoom_ = z;
  scale_ = z / 100;
  inverse_ = 100 / z;
  // Kept within the range of the new zoom, so zooming in keeps the middle.
  int mx = 0, my = 0;
  GetMaxScroll(mx, my);
  scrollX_ = std::clamp(PvTrunc(column * z / 100 - halfW), 0, std::max(mx, 0));
  scrollY_ = std::clamp(PvTrunc(row * z / 100 - halfH), 0, std::max(my, 0));
}

void TPictoraView::ZoomAtPoint(int x, int y, double z) {
  LockPaint();
  // The image point is read before the zoom changes. The scroll then puts that point at the middle
  // of the area, not under (x, y).
  const int column = ScreenToBitmapX(x), row = ScreenToBitmapY(y);
  SetZoom(z);
  SetScrollXY(PvTrunc(column * scale_) - GetDrawingWidth() / 2, PvTrunc(row * scale_) - GetDrawingHeight() / 2);
  UnlockPaint();
  UpdateVisibleSource();
  BuildCoordinateTables();
  ViewChange(1);
}

// From 100 up, steps are 100 apart, so 100 gives 200. Below 100 the next fixed step is taken, so
// 30 gives 33 and 80 gives 100.
double TPictoraView::ZoomInStep(double zoom) {
  if (zoom >= 100) return zoom + 100;
  for (double s : {2.0, 5.0, 10.0, 25.0, 33.0, 50.0, 75.0, 100.0})
    if (s > zoom) return s;
  return 100;
}

// From 200 up, steps are 100 apart, so 250 gives 150. Below that, 150 gives 100, and 2 or less
// gives 2.
double TPictoraView::ZoomOutStep(double zoom) {
  if (zoom >= 200) return zoom - 100;
  // The largest step below the zoom.
  for (double s : {100.0, 75.0, 50.0, 33.0, 25.0, 10.0, 5.0, 2.0})
    if (s < zoom) return s;
  return 2;
}

// ---- scrolling --------------------------------------------------------------------------

void TPictoraView::GetMaxScroll(int& x, int& y) {
  // When the zoomed image overruns the area by more than 10 on either axis, half a pixel is added
  // to each side. For example, 1000 pixels at 50% in a 400-pixel area gives
  // w=trunc(1000.5×0.5)=500 and x=100.
  const int areaW = GetDrawingWidth(), areaH = GetDrawingHeight();
  int w = PvTrunc(imageWidth_ * scale_), h = PvTrunc(imageHeight_ * scale_);
  if (areaW + 10 < w || areaH + 10 < h) {
    w = PvTrunc((imageWidth_ + 0.5) * scale_);
    h = PvTrunc((imageHeight_ + 0.5) * scale_);
  }
  x = y = 0;
  if (imageWidth_ <= 0 || imageHeight_ <= 0) return;
  // A side drawn one pixel wide leaves the other free to scroll.
  w = std::max(w, 1), h = std::max(h, 1);
  x = w - areaW;
  y = h - areaH;
  // Less than one image pixel is no scroll.
  if (x < 0 || PvTrunc(x * inverse_) == 0) x = 0;
  if (y < 0 || PvTrunc(y * inverse_) == 0) y = 0;
  // The whole image fits once the bars are gone: nothing to scroll. Bars
  // that stay whatever happens leave the area as it is.
  if (CanPaint()) {
    int fullW = areaW, fullH = areaH;
    if (HandleAllocated() && !KeepScrollBars) {
      if (hBarShown_) fullH += GetSystemMetrics(SM_CYHSCROLL);
      if (vBarShown_) fullW += GetSystemMetrics(SM_CXVSCROLL);
    }
    if (fullW >= w && fullH >= h) x = y = 0;
  }
}

bool TPictoraView::IsScrollable() {
  int x = 0, y = 0;
  GetMaxScroll(x, y);
  return x > 0 || y > 0;
}

void TPictoraView::SetScrollX(int x) { ApplyScroll(x, scrollY_, true, false); }

void TPictoraView::SetScrollY(int y) { ApplyScroll(scrollX_, y, false, true); }

void TPictoraView::SetScrollXY(int x, int y) { ApplyScroll(x, y, true, true); }

// Clamps to 0..max and returns when nothing changes, before or after clamping. The tables are only
// re-windowed, not rebuilt, since the zoom is unchanged. Bar thumbs move only for the requested
// axes, and only when shown.
void TPictoraView::ApplyScroll(int x, int y, bool doX, bool doY) {
  if (x == scrollX_ && y == scrollY_) return;
  int mx = 0, my = 0;
  GetMaxScroll(mx, my);
  const int nx = std::clamp(x, 0, std::max(mx, 0)), ny = std::clamp(y, 0, std::max(my, 0));
  if (nx == scrollX_ && ny == scrollY_) return;
  scrollX_ = nx;
  scrollY_ = ny;
  UpdateVisibleSource();
  MoveTableWindows();
  if (DelayZoomFilter && zoomFilter_ != rfNone && zoom_ != 100) filterCountdown_ = kFilterReload;
  antsCountdown_ = kAntsReload;
  timer_->SetEnabled(true);
  recompose_ = wholeWindow_ = true;
  PaintNow();
  ViewChange(0);
  if (HandleAllocated()) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    if (doX && hBarShown_) {
      // Thumb positions use the factor set by the last `UpdateScrollBarsOf`.
      si.nPos = PvTrunc(scrollX_ / hBarFactor_);
      SetScrollInfo(Handle(), SB_HORZ, &si, TRUE);
    }
    if (doY && vBarShown_) {
      si.nPos = PvTrunc(scrollY_ / vBarFactor_);
      SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
    }
  }
}

void TPictoraView::ScrollVertically(TVQScrollCommand command, int position) { ScrollAxis(true, command, position); }

void TPictoraView::ScrollHorizontally(TVQScrollCommand command, int position) {
  ScrollAxis(false, command, position);
}

// `unit` is one image pixel on screen, never less than 1. A step of -1 means one pixel for lines
// and one area for pages; other steps are multiples of `unit`. For example, at 300% with
// `LineStep` 5 a line is 15. The chosen value is clamped by `SetScrollX`/`SetScrollY`.
void TPictoraView::ScrollAxis(bool vertical, TVQScrollCommand command, int position) {
  const TVQScrollBarParams& p = vertical ? vScrollParams_ : hScrollParams_;
  const int extent = vertical ? GetDrawingHeight() : GetDrawingWidth();
  const int current = vertical ? scrollY_ : scrollX_;
  const int unit = std::max(PvTrunc(scale_), 1);
  const int line = p.LineStep == -1 ? unit : unit * p.LineStep;
  const int page = p.PageStep == -1 ? extent : unit * p.PageStep;
  int mx = 0, my = 0;
  GetMaxScroll(mx, my);
  int v = current;
  switch (command) {
    case scLineForward: v = current + line; break;
    case scLineBack: v = current - line; break;
    case scPageForward: v = current + page; break;
    case scPageBack: v = current - page; break;
    case scStart: v = 0; break;
    case scEnd: v = vertical ? my : mx; break;
    case scPosition: v = position; break;
  }
  if (vertical)
    SetScrollY(v);
  else
    SetScrollX(v);
}

// ---- extents, source rectangle and tables -------------------------------------------------

void TPictoraView::UpdateExtents() {
  // `drawn` is the part of the zoomed image that fits the area. With `center_`, a smaller image is
  // offset by half the slack; an area of 400 with 300 drawn gives an offset of 50.
  zoomedW_ = PvZoomedExtent(imageWidth_, scale_);
  zoomedH_ = PvZoomedExtent(imageHeight_, scale_);
  offsetX_ = offsetY_ = 0;
  const int areaW = GetDrawingWidth(), areaH = GetDrawingHeight();
  drawnW_ = std::min(zoomedW_, areaW);
  drawnH_ = std::min(zoomedH_, areaH);
  if (center_) {
    if (drawnW_ < areaW) offsetX_ = (areaW - drawnW_) / 2;
    if (drawnH_ < areaH) offsetY_ = (areaH - drawnH_) / 2;
  }
}

// Moves a screen position back to where its image pixel starts: forward gives the image index,
// inverse gives that index's first position. Negative positions give 0, and positions outside the
// tables come back unchanged.
int TPictoraView::Snap(const TAxisTables& t, int p, int zoomedExtent) const {
  if (p < 0) return 0;
  if (p < zoomedExtent && std::size_t(p) < t.forward.size()) {
    const int index = t.forward[std::size_t(p)];
    if (index >= 0 && std::size_t(index) < t.inverse.size()) return t.inverse[std::size_t(index)];
  }
  return p;
}

// Finds the first source pixel and the pixel count on each axis. For example, image 1000 zoomed to
// 500, drawn 400, scroll 100: first=200, count=800.
void TPictoraView::UpdateVisibleSource() {
  UpdateExtents();
  auto axis = [this](const TAxisTables& t, int scroll, int extent, int zoomed, int drawn, int& first, int& count,
                     int& dest) {
    first = count = 0;
    dest = drawn;
    if (zoomed == 0) return;
    first = PvRound(double(Snap(t, scroll, zoomed)) * extent / zoomed);
    count = PvRound(double(extent) / zoomed * drawn);
    // Rounding can overshoot the image by one pixel.
    if (first + count > extent) --count;
    first = std::clamp(first, 0, std::max(extent - 1, 0));
    count = std::clamp(count, 0, extent - first);
    if (zoom_ > 100) {
      dest = PvTrunc(count * scale_);
      // When zoomed in and the last screen pixels hold only part of an image pixel, one more
      // source pixel is taken so the edge is filled.
      if (dest < drawn && first + count < extent) {
        ++count;
        dest = PvTrunc(count * scale_);
      }
    }
  };
  axis(tx_, scrollX_, imageWidth_, zoomedW_, drawnW_, srcX_, srcW_, dstW_);
  axis(ty_, scrollY_, imageHeight_, zoomedH_, drawnH_, srcY_, srcH_, dstH_);
}

// `forward` maps each screen position to an image index; `inverse` maps each index to its first
// screen position. Both loops run downward so the smallest match wins. At 200%, j=5 and j=4 both
// give index 2, so inverse[2] ends at 4. At 50%, k=3 and k=2 both land on position 1, so
// forward[1] ends at 2.
void TPictoraView::BuildAxis(TAxisTables& t, int zoomed, int drawn, int extent) {
  const std::size_t fwdLen = std::size_t(zoomed) + std::size_t(drawn) + 1;
  const std::size_t invLen = std::size_t(PvTrunc((double(zoomed) + drawn + 1) * inverse_)) + 1;
  // Positions past the image map to its last index.
  t.forward.assign(fwdLen, std::max(extent - 1, 0));
  t.inverse.assign(invLen, 0);
  if (zoom_ > 100) {
    for (std::size_t j = fwdLen; j-- > 0;) {
      const int index = PvTrunc(double(j) * inverse_);
      if (index >= 0 && std::size_t(index) < invLen) t.inverse[std::size_t(index)] = int(j);
      t.forward[j] = std::min(index, extent - 1);
    }
  } else {
    for (std::size_t k = invLen; k-- > 0;) {
      const int position = PvTrunc(double(k) * scale_);
      t.inverse[k] = position;
      if (int(k) < extent && position >= 0 && std::size_t(position) < fwdLen) t.forward[std::size_t(position)] = int(k);
    }
  }
}

void TPictoraView::BuildCoordinateTables() {
  UpdateExtents();
  // With nothing drawn the tables are emptied and `tablesZoom_` set to -1, so every lookup takes
  // the arithmetic path.
  if (drawnW_ <= 0 || drawnH_ <= 0 || imageWidth_ <= 0 || imageHeight_ <= 0) {
    tx_ = TAxisTables{};
    ty_ = TAxisTables{};
    tablesZoom_ = -1;
    return;
  }
  // Rebuilt only when the zoom, drawn size or image size changed; the window is moved every time.
  if (tablesZoom_ != zoom_ || tablesDrawnW_ != drawnW_ || tablesDrawnH_ != drawnH_ || tablesImageW_ != imageWidth_ ||
      tablesImageH_ != imageHeight_) {
    BuildAxis(tx_, zoomedW_, drawnW_, imageWidth_);
    BuildAxis(ty_, zoomedH_, drawnH_, imageHeight_);
    tablesZoom_ = zoom_;
    tablesDrawnW_ = drawnW_, tablesDrawnH_ = drawnH_;
    tablesImageW_ = imageWidth_, tablesImageH_ = imageHeight_;
  }
  MoveTableWindows();
}

void TPictoraView::MoveTableWindows() {
  // The window holds one forward entry per screen position from the snapped scroll on; positions
  // past the table repeat its last entry.
  auto move = [](TAxisTables& t, int start, int count) {
    t.windowStart = start;
    t.window.resize(std::size_t(std::max(count, 0)));
    const int last = int(t.forward.size()) - 1;
    for (int i = 0; i < count; ++i) t.window[std::size_t(i)] = t.forward[std::size_t(std::min(start + i, last))];
  };
  move(tx_, Snap(tx_, scrollX_, zoomedW_), std::max(dstW_, drawnW_));
  move(ty_, Snap(ty_, scrollY_, zoomedH_), std::max(dstH_, drawnH_));
}

// The window is used only for a position inside the drawn part, with tables built at the current
// zoom and windowed at the current scroll. Otherwise the index is computed, so at 200% with first
// 10, d=7 gives trunc(3.5+10)=13.
int TPictoraView::AxisToImage(const TAxisTables& t, int d, int drawn, int scroll, int zoomed, int first) const {
  if (d >= 0 && d < drawn && std::size_t(d) < t.window.size() && tablesZoom_ == zoom_ &&
      t.windowStart == Snap(t, scroll, zoomed))
    return t.window[std::size_t(d)];
  return PvTrunc(d * inverse_ + first);
}

int TPictoraView::AxisToScreen(const TAxisTables& t, int index, int drawn, int scroll, int zoomed, int first,
                               int offset) const {
  // The table answers only for indices within the visible span at the current zoom. Others are
  // computed from the snapped scroll and the zoom.
  const int k = index - first;
  if (k >= 0 && k < PvTrunc(drawn * inverse_) && index >= 0 && std::size_t(index) < t.inverse.size() &&
      tablesZoom_ == zoom_)
    return t.inverse[std::size_t(index)] - t.windowStart + offset;
  return PvRound((PvRound(-Snap(t, scroll, zoomed) * inverse_) + index) * scale_ + offset);
}

// The centring offset is taken off first, so points in the margin left of the image give a
// negative position and use the arithmetic path.
int TPictoraView::ScreenToBitmapX(int x) { return AxisToImage(tx_, x - offsetX_, drawnW_, scrollX_, zoomedW_, srcX_); }

int TPictoraView::ScreenToBitmapY(int y) { return AxisToImage(ty_, y - offsetY_, drawnH_, scrollY_, zoomedH_, srcY_); }

int TPictoraView::BitmapToScreenX(int column) {
  return AxisToScreen(tx_, column, drawnW_, scrollX_, zoomedW_, srcX_, offsetX_);
}

int TPictoraView::BitmapToScreenY(int row) {
  return AxisToScreen(ty_, row, drawnH_, scrollY_, zoomedH_, srcY_, offsetY_);
}

