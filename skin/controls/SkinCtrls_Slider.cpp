// The skinned slider: layout of ruler and thumb, the value/offset mapping,
// off-screen painting, drag, ruler clicks with repeat, and the keys.
#include "skin/controls/SkinCtrls_Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/user/input/Input.h"
#include "platform/user/paint/Paint.h"
#include "platform/user/User.h"

namespace {

constexpr int kInset = 6;
constexpr UINT kRepeatTimer = 1;
constexpr UINT kSliderRepeatMs = 400;
constexpr TColor kMagenta = 0x00FF00FF;

// Halves to even, as everywhere in the library.
int RoundEven(double v) { return int(std::nearbyint(v)); }

// Fills the half-open rectangle [l, r) x [t, b) and leaves the canvas brush solid in the given
// colour for later calls.
void Solid(TCanvas* c, TColor color, int l, int t, int r, int b) {
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(color);
  c->FillRect(TRect{l, t, r, b});
}

void Line(TCanvas* c, TColor color, int x0, int y0, int x1, int y1) {
  c->Pen()->SetColor(color);
  c->MoveTo(x0, y0);
  c->LineTo(x1, y1);
}

// One thumb frame, pointing down (horizontal) or right (vertical), in a
// w x h cell whose background stays magenta.
void DrawThumbFrame(TCanvas* c, int x0, int w, int h, bool vertical, bool pressed) {
  // The pressed frame uses a fixed colour in place of clBtnFace. Everything else about the two
  // frames is the same.
  const TColor face = pressed ? TColor(0x00B59385) : clBtnFace;
  if (!vertical) {
    // For the 9 x 17 horizontal frame, body = 17 - 4 - 1 = 12. Rows 1 to 11 are filled as a
    // rectangle and the arrow starts at row 12.
    const int body = h - w / 2 - 1;  // rows of the rectangular part
    Solid(c, face, x0 + 1, 1, x0 + w - 1, body);
    // Each arrow row pulls in one more pixel per side. For w = 9, row 12 fills x0+1..x0+8, row 13
    // fills x0+2..x0+7, and so on up to row 15.
    for (int y = body; y < h - 1; ++y) {
      const int inset = y - body + 1;
      if (inset < w / 2 + 1) Solid(c, face, x0 + inset, y, x0 + w - inset, y + 1);
    }
    Line(c, clBtnHighlight, x0, body, x0, 0);
    Line(c, clBtnHighlight, x0, 0, x0 + w - 1, 0);
    // Classic relief: a dark outer and a shadow inner line on the lit-away side.
    Line(c, clBtnShadow, x0 + w - 2, 1, x0 + w - 2, body);
    Line(c, cl3DDkShadow, x0 + w - 1, 0, x0 + w - 1, body);
    // Traces the two diagonal edges. Highlight goes on the left, dark shadow on the right, and a
    // shadow pixel sits just inside the right edge only while it stays right of the left edge. For
    // w = 9, the inner shadow stops at i = 4, where 7 - 4 > 4 fails.
    for (int y = body, i = 0; y < h && i <= w / 2; ++y, ++i) {
      c->SetPixels(x0 + i, y, clBtnHighlight);
      if (w - 2 - i > i) c->SetPixels(x0 + w - 2 - i, y, clBtnShadow);
      c->SetPixels(x0 + w - 1 - i, y, cl3DDkShadow);
    }
  } else {
    // Same frame turned a quarter: for the 19 x 9 vertical frame, body = 19 - 4 - 1 = 14 columns,
    // and the point faces right.
    const int body = w - h / 2 - 1;
    Solid(c, face, x0 + 1, 1, x0 + body, h - 1);
    for (int x = body; x < w - 1; ++x) {
      const int inset = x - body + 1;
      if (inset < h / 2 + 1) Solid(c, face, x0 + x, inset, x0 + x + 1, h - inset);
    }
    Line(c, clBtnHighlight, x0, h - 1, x0, 0);
    Line(c, clBtnHighlight, x0, 0, x0 + body, 0);
    Line(c, clBtnShadow, x0 + 1, h - 2, x0 + body, h - 2);
    Line(c, cl3DDkShadow, x0, h - 1, x0 + body, h - 1);
    // Mirrors the horizontal diagonal loop along x, with highlight on top and the two shadow tones
    // below.
    for (int x = body, i = 0; x < w && i <= h / 2; ++x, ++i) {
      c->SetPixels(x0 + x, i, clBtnHighlight);
      if (h - 2 - i > i) c->SetPixels(x0 + x, h - 2 - i, clBtnShadow);
      c->SetPixels(x0 + x, h - 1 - i, cl3DDkShadow);
    }
  }
}

}  // namespace

void DrawSliderDefaultImage(int index, TBitmap& b) {
  // Width and height per index: 0 is the horizontal thumb strip (two 9-wide frames), 1 the
  // horizontal groove, 2 the vertical thumb strip (two 9-high frames), 3 the vertical groove.
  static const int sizes[4][2] = {{18, 17}, {10, 8}, {38, 9}, {8, 10}};
  b.SetPixelFormat(pf24bit);
  b.SetSize(sizes[index][0], sizes[index][1]);
  TCanvas* c = b.Canvas();
  // Magenta shows wherever the drawing leaves a pixel untouched, and it becomes the transparent
  // colour at the end.
  Solid(c, kMagenta, 0, 0, b.Width(), b.Height());
  switch (index) {
    case 0:
      DrawThumbFrame(c, 0, 9, 17, false, false);
      DrawThumbFrame(c, 9, 9, 17, false, true);
      break;
    // Normal frame first, pressed frame to its right. Paint picks between them by multiples of the
    // thumb width.
    case 2:
      DrawThumbFrame(c, 0, 19, 9, true, false);
      DrawThumbFrame(c, 19, 19, 9, true, true);
      break;
    case 1:  // a sunken groove, 4 pixels deep in the middle of 8
      Solid(c, clWindow, 0, 2, 10, 6);
      Line(c, clBtnShadow, 0, 2, 10, 2);
      Line(c, clBtnHighlight, 0, 5, 10, 5);
      break;
    // Vertical groove: the same sunken band as case 1, turned a quarter.
    case 3:
      Solid(c, clWindow, 2, 0, 6, 10);
      Line(c, clBtnShadow, 2, 0, 2, 10);
      Line(c, clBtnHighlight, 5, 0, 5, 10);
      break;
    default: break;
  }
  b.SetTransparent(true);
  b.SetTransparentColor(kMagenta);
}

// ---- Construction ------------------------------------------------------------------------

TspSkinCustomSlider::TspSkinCustomSlider(TComponent* AOwner)
    : TspSkinControl(AOwner), ruler_(std::make_unique<TBitmap>()) {
  // csCreating is held for the whole constructor and cleared again at its end.
  ControlState |= csCreating;
  ControlStyle |= csAcceptsControls | csCaptureMouse | csClickEvents | csOpaque | csDoubleClicks;
  // While constructing_ is still set, the SetBounds override below skips RebuildLayout. Layout is
  // done once, by CalcLayout, further down.
  SetBounds(Left(), Top(), 150, 40);
  SetTabStop(true);
  for (int i = 0; i < 4; ++i) {
    images_[std::size_t(i)] = std::make_unique<TBitmap>();
    DrawSliderDefaultImage(i, *images_[std::size_t(i)]);
    // Each image rebuilds the layout when it changes. The guard keeps the default drawing above,
    // and any change before construction ends, from triggering it.
    images_[std::size_t(i)]->OnChange = [this](TObject*) {
      if (!constructing_) RebuildLayout();
    };
  }
  ruler_->SetPixelFormat(pf24bit);
  CalcLayout();
  // The skin description for this control is looked up under this name.
  SetSkinDataName("slider");
  constructing_ = false;
  ControlState &= ~csCreating;
}

TspSkinCustomSlider::~TspSkinCustomSlider() {
  // The handlers and the image OnChange lambdas point back into this object. Clearing them keeps
  // teardown from calling into a half-destroyed slider.
  OnChange = nullptr;
  OnChanged = nullptr;
  OnDrawPoints = nullptr;
  for (auto& image : images_) image->OnChange = nullptr;
}

// ---- Setters -----------------------------------------------------------------------------------

void TspSkinCustomSlider::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}

void TspSkinCustomSlider::SetImage(int index, const TBitmap* bitmap) {
  // Indices follow DrawSliderDefaultImage: 0 and 2 are thumb strips, 1 and 3 are grooves. Anything
  // else is ignored.
  if (index < 0 || index > 3) return;
  TBitmap& image = *images_[std::size_t(index)];
  if (bitmap) {
    image.Assign(bitmap);
    image.SetTransparent(true);
    image.SetTransparentColor(clDefault);  // the bottom-left pixel
    // The bit marks the image as user-supplied, so Loaded can re-apply it after streaming.
    userImages_ |= Byte(1u << index);
  } else {
    // A null bitmap restores the built-in image and clears its bit. Outside streaming, it also
    // drops the opaque option that belongs to that kind of image.
    DrawSliderDefaultImage(index, image);
    userImages_ &= Byte(~(1u << index));
    if (!Reading()) options_ &= ~((index == 0 || index == 2) ? soThumbOpaque : soRulerOpaque);
  }
  RebuildLayout();
  Invalidate();
}

void TspSkinCustomSlider::SetEdgeSize(int v) {
  // A negative edge would make the first piece read past the source.
  const int length = orientation_ == soHorizontal ? images_[1]->Width() : images_[3]->Height();
  // Both edge pieces must leave at least one pixel of middle. For a 10-pixel groove, 4 is accepted
  // (8 < 10) but 5 is rejected.
  if (v < 0 || 2 * v >= length || v == edgeSize_) return;
  edgeSize_ = v;
  RebuildLayout();
}

void TspSkinCustomSlider::SetNumThumbStates(TspNumThumbStates v) {
  // Counts the frames side by side in the default thumb image. CalcLayout re-derives the thumb
  // width from it.
  v = std::clamp(v, 1, 2);
  if (v == numThumbStates_) return;
  numThumbStates_ = v;
  CalcLayout();
}

void TspSkinCustomSlider::SetOrientation(TspSliderOrientation v) {
  if (v == orientation_) return;
  orientation_ = v;
  RebuildLayout();
  // Turning the slider swaps its extent, e.g. 150 x 40 becomes 40 x 150. This is skipped while
  // loading or updating.
  if (!(ComponentState() & (csLoading | csUpdating))) SetBounds(Left(), Top(), Height(), Width());
}

void TspSkinCustomSlider::SetOptions(TspSliderOptions v) {
  if (v == options_) return;
  options_ = v;
  Invalidate();
}

void TspSkinCustomSlider::SetMinValue(int v) {
  // Goes through SetRange so the same range checks and increment fitting apply.
  if (v != min_) SetRange(v, max_);
}

void TspSkinCustomSlider::SetMaxValue(int v) {
  if (v != max_) SetRange(min_, v);
}

void TspSkinCustomSlider::SetRange(int min, int max) {
  // An empty or inverted range is refused, except while reading. There min and max may arrive one
  // at a time in either order.
  if (max <= min && !Reading()) return;
  min_ = min;
  max_ = max;
  // The increment shrinks to fit the range. For min 0, max 5 and increment 10, the increment
  // becomes 5.
  if (!Reading() && max < min + increment_) increment_ = max - min;
  if (options_ & soShowPoints) Invalidate();
  // Re-clamps the current value into the new range and re-places the thumb.
  SetValue(value_);
  RangeChanged();
}

void TspSkinCustomSlider::SetIncrement(int v) {
  // A zero or negative increment is ignored. SetValue then re-places the thumb on the new
  // increment grid.
  if (v <= 0 || v == increment_) return;
  increment_ = v;
  SetValue(value_);
  Invalidate();
}

void TspSkinCustomSlider::SetValue(int v) {
  // Clamps into [min_, max_]: with 0..100, 150 becomes 100. The thumb is re-placed even when the
  // value is unchanged, but OnChange fires only on a real change.
  v = std::min(v, max_);
  v = std::max(v, min_);
  const bool changed = v != value_;
  value_ = v;
  MoveThumbTo(ValueToOffset(v));
  if (changed) Change();
}

void TspSkinCustomSlider::Change() {
  // Fires on each value step. Changed marks the end of a drag, a key press or a paging run.
  if (OnChange) OnChange(this);
}

void TspSkinCustomSlider::Changed() {
  if (OnChanged) OnChanged(this);
}

void TspSkinCustomSlider::Loaded() {
  TspSkinControl::Loaded();
  for (int i = 0; i < 4; ++i)
    if (userImages_ & (1u << i)) {
      // SetImage assigns into the same bitmap it reads from, so the image is first copied out.
      TBitmap copy;
      copy.Assign(images_[std::size_t(i)].get());
      // Re-applying the streamed image restores its transparency settings and rebuilds the layout.
      SetImage(i, &copy);
    }
  // Sizes set while loading left the ruler and thumb where they were.
  RebuildLayout();
}

// ---- Skin -----------------------------------------------------------------------------------------

void TspSkinCustomSlider::GetSkinData() {
  TspSkinControl::GetSkinData();
  // Cleared first, so a missing description, or one that is not a slider, falls back to the
  // built-in images.
  skinPicture_ = nullptr;
  if (ControlIndex == -1) return;
  // dynamic_cast yields null when the description at ControlIndex is of another kind.
  auto* d = dynamic_cast<TspDataSkinSlider*>(SkinData()->SkinControls[std::size_t(ControlIndex)].get());
  if (!d) return;
  skinPicture_ = SkinData()->GetActivePicture(d->pictureindex);
  hrulerrect_ = d->hrulerrect;
  hthumbrect_ = d->hthumbrect;
  vrulerrect_ = d->vrulerrect;
  vthumbrect_ = d->vthumbrect;
  skinEdgeSize_ = d->edgesize;
  skinBgColor_ = d->bgcolor;
  skinPointsColor_ = d->pointscolor;
}

void TspSkinCustomSlider::ChangeSkinData() {
  TspSkinControl::ChangeSkinData();
  // The new skin can change the ruler and thumb sizes, so the whole layout is recomputed.
  CalcLayout();
}

// The skin is drawn only when its slider description has a picture; any
// other description leaves the default look.
bool TspSkinCustomSlider::UsesSkinThumb() const { return ControlIndex != -1 && skinPicture_ && UseSkinThumb; }

int TspSkinCustomSlider::ThumbWidth() const {
  const bool h = orientation_ == soHorizontal;
  // The skin thumb rectangle holds a normal and a pressed frame side by side, hence half its
  // width. The built-in strip is divided by the frame count, e.g. 18 / 2 = 9.
  if (UsesSkinThumb()) return (h ? hthumbrect_ : vthumbrect_).Width() / 2;
  return images_[h ? 0 : 2]->Width() / std::max(numThumbStates_, 1);
}

int TspSkinCustomSlider::ThumbHeight() const {
  const bool h = orientation_ == soHorizontal;
  if (UsesSkinThumb()) return (h ? hthumbrect_ : vthumbrect_).Height();
  return images_[h ? 0 : 2]->Height();
}

int TspSkinCustomSlider::RulerLength() const {
  // The distance the thumb's leading edge can travel. For a 138-pixel ruler and a 9-pixel thumb it
  // is 129.
  return orientation_ == soHorizontal ? ruler_->Width() - ThumbWidth() : ruler_->Height() - ThumbHeight();
}

// ---- Layout -----------------------------------------------------------------------------------------

void TspSkinCustomSlider::BuildUserRuler(int N) {
  const bool h = orientation_ == soHorizontal;
  TBitmap* S = images_[h ? 1 : 3].get();
  const int len = h ? S->Width() : S->Height();
  const int thick = h ? S->Height() : S->Width();
  TBitmap result;
  result.SetPixelFormat(pf24bit);
  if (h)
    result.SetSize(N, thick);
  else
    result.SetSize(thick, N);
  // Magenta stays where nothing is copied, as transparent as the source's.
  Solid(result.Canvas(), kMagenta, 0, 0, result.Width(), result.Height());
  // Copies [s0, s1) of the source along the ruler to [d0, d0 + s1 - s0),
  // clipped to both bitmaps.
  auto copy = [&](int s0, int s1, int d0) {
    // Clips the source range to the image and the copy to the room left in the result.
    s0 = std::max(s0, 0);
    s1 = std::min(s1, len);
    int n = std::min(s1 - s0, N - d0);
    if (n <= 0 || d0 < 0) return;
    const TRect src = h ? TRect{s0, 0, s0 + n, thick} : TRect{0, s0, thick, s0 + n};
    const TRect dst = h ? TRect{d0, 0, d0 + n, thick} : TRect{0, d0, thick, d0 + n};
    result.Canvas()->CopyRect(dst, S->Canvas(), src);
  };
  // Example with a 10-pixel source, E = 2 and N = 20: T = 6, M = 16, n = 2, r = 4. The first piece
  // copies [0,8) to 0, the middle copies [2,8) to 8, and the last copies [4,10) to 14. That fills
  // all 20 pixels.
  const int E = edgeSize_;
  const int T = len - 2 * E;
  if (T <= 0) {
    // A source no longer than its two ends has no middle to tile: show it
    // once, cut at the ruler's end.
    copy(0, len, 0);
  } else {
    const int M = N - 2 * E;
    const int n = M >= 0 ? M / T : -1;
    const int r = M >= 0 ? M % T : 0;
    if (M < 0) {
      // The ruler is shorter than its two ends together, so only the start is shown, cut at N.
      copy(0, len - E, 0);
    } else {
      for (int k = 0; k <= n; ++k) {
        if (k == 0)
          copy(0, len - E, 0);
        else if (k < n)
          copy(E, E + T, E + k * T);
        else
          copy(len - E - r, len, E + n * T);
      }
    }
  }
  // The ruler inherits the source's transparent colour, so the magenta fill and the source's own
  // background both drop out when drawn.
  ruler_->Assign(&result);
  ruler_->SetTransparentColor(S->TransparentColor());
}

void TspSkinCustomSlider::CalcLayout() {
  GetSkinData();
  // Assigning value_ back before SetValue makes the call see no change. A relayout therefore moves
  // the thumb without firing OnChange.
  const int remembered = value_;
  const TRect R = GetSliderRect();
  const int W = R.Width(), H = R.Height();
  const bool h = orientation_ == soHorizontal;
  // The ruler spans the slider rect minus kInset at both ends, e.g. a 150-wide horizontal slider
  // gets N = 138. It is held at 0 for tiny controls.
  const int N = std::max((h ? W : H) - 2 * kInset, 0);
  if (ControlIndex == -1 || !skinPicture_) {
    BuildUserRuler(N);
  } else {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    if (h)
      CreateHSkinImage(skinEdgeSize_, skinEdgeSize_, &b, skinPicture_, hrulerrect_, N, false);
    else
      CreateVSkinImage(skinEdgeSize_, skinEdgeSize_, &b, skinPicture_, vrulerrect_, N, false);
    ruler_->Assign(&b);
    ruler_->SetTransparentColor(clDefault);
  }
  ruler_->SetTransparent(true);
  const int TW = ThumbWidth(), TH = ThumbHeight();
  const int RW = ruler_->Width(), RH = ruler_->Height();
  TPoint thumb;
  if (h) {
    // The shorter of thumb and ruler is centred across the taller. A 17-high thumb over an 8-high
    // ruler puts the ruler at y = 6 + 4 = 10.
    if (TH > RH) {
      thumb = TPoint{kInset, kInset};
      rulerPos_ = TPoint{kInset, kInset + (TH - RH) / 2};
    } else {
      thumb = TPoint{kInset, kInset + (RH - TH) / 2};
      rulerPos_ = TPoint{kInset, kInset};
    }
    // The tick band starts one pixel below the taller of thumb and ruler (7 = kInset + 1). It is
    // as wide as the ruler.
    pointsRect_ = TRect{rulerPos_.X, 7 + std::max(TH, RH), rulerPos_.X + RW, H - 1};
  } else {
    if (TW > RW) {
      thumb = TPoint{kInset, kInset};
      rulerPos_ = TPoint{kInset + (TW - RW) / 2, kInset};
    } else {
      thumb = TPoint{(RW - TW) / 2 + kInset, kInset};
      rulerPos_ = TPoint{kInset, kInset};
    }
    pointsRect_ = TRect{7 + std::max(TW, RW), rulerPos_.Y, W - 1, rulerPos_.Y + RH};
  }
  thumbRect_ = TRect{thumb.X, thumb.Y, thumb.X + TW, thumb.Y + TH};
  value_ = remembered;
  SetValue(remembered);
  Invalidate();
}

// ---- Mapping -------------------------------------------------------------------------------------------

int TspSkinCustomSlider::ValueToOffset(int v) const {
  // Maps a value linearly onto the travel. With L = 129 over 0..100, 50 gives 64.5, which rounds
  // to 64, so the horizontal offset is 70.
  const int L = RulerLength();
  const int range = max_ - min_;
  const int r = range > 0 && L > 0 ? RoundEven(double(L) * (v - min_) / range) : 0;
  // Vertical sliders run upward, so min_ puts the thumb at the bottom: height - kInset - thumb
  // height.
  const int p = orientation_ == soHorizontal ? kInset + r : GetSliderRect().Height() - kInset - r - ThumbHeight();
  return std::max(p, kInset);
}

int TspSkinCustomSlider::OffsetToValue(int p) const {
  const int L = RulerLength();
  // With no travel, every offset reads as min_.
  if (L <= 0) return min_;
  const int t = orientation_ == soHorizontal ? p - kInset : GetSliderRect().Height() - p - ThumbHeight() - kInset;
  int v = RoundEven(double(t) * (max_ - min_) / L);
  // Unless soSmooth is set, the value is snapped to the increment grid counted from min_. For
  // example, 47 with increment 10 becomes 50.
  if (!(options_ & soSmooth) && increment_ > 0) v = RoundEven(double(v) / increment_) * increment_;
  return std::min(std::max(v, 0) + min_, max_);
}

void TspSkinCustomSlider::SnapOffset(int p, TPoint& topLeft) const {
  // Clamps into the travel, then round-trips through the value. The thumb thus lands exactly where
  // its reachable value would put it, and only its position along the ruler changes.
  const int L = std::max(RulerLength(), 0);
  p = std::clamp(p, kInset, kInset + L);
  p = std::min(ValueToOffset(OffsetToValue(p)), kInset + L);
  topLeft = orientation_ == soHorizontal ? TPoint{p, thumbRect_.Top} : TPoint{thumbRect_.Left, p};
}

void TspSkinCustomSlider::InvalidateThumb() {
  if (!HandleAllocated()) return;
  RECT r = thumbRect_;
  // The background is erased only when the control is not csOpaque.
  InvalidateRect(Handle(), &r, !(ControlStyle & csOpaque));
}

void TspSkinCustomSlider::MoveThumbTo(int p) {
  const int remembered = value_;
  TPoint topLeft;
  SnapOffset(p, topLeft);
  // Both the old and the new thumb rectangles are invalidated, so the old spot is repainted as
  // well.
  InvalidateThumb();
  thumbRect_ = TRect{topLeft.X, topLeft.Y, topLeft.X + thumbRect_.Width(), topLeft.Y + thumbRect_.Height()};
  InvalidateThumb();
  // While dragging, the value comes from the raw offset rather than the snapped position. OnChange
  // fires once per distinct value.
  if (dragging_) {
    value_ = OffsetToValue(p);
    if (value_ != remembered) Change();
  }
}

// ---- Painting ---------------------------------------------------------------------------------------------

void TspSkinCustomSlider::PaintBuffered(TMessage& Message) {
  const TRect client = ClientRect();
  TBitmap buffer;
  buffer.SetPixelFormat(pf24bit);
  // At least 1 x 1, so an empty client area still gets a valid bitmap and DC.
  buffer.SetSize(std::max(client.Width(), 1), std::max(client.Height(), 1));
  HDC mem = buffer.Canvas()->Handle();
  Canvas()->Lock();
  // Restores paintingBuffer_ and unlocks the canvas on every way out of this method.
  struct Unlock {
    TspSkinCustomSlider* s;
    ~Unlock() {
      s->paintingBuffer_ = false;
      s->Canvas()->Unlock();
    }
  } unlock{this};
  // Makes Dispatch pass the inner WM_PAINT below to the base class instead of buffering again.
  paintingBuffer_ = true;
  SendMessage(Handle(), WM_ERASEBKGND, WPARAM(mem), 0);
  TMessage inner = Message;
  inner.WParam = WPARAM(mem);
  TspSkinControl::Dispatch(inner);
  // A DC passed in WParam receives the image directly. Otherwise BeginPaint/EndPaint supply the
  // window DC and validate the update region.
  if (Message.WParam) {
    BitBlt(HDC(Message.WParam), 0, 0, client.Width(), client.Height(), mem, 0, 0, SRCCOPY);
  } else {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    BitBlt(dc, 0, 0, client.Width(), client.Height(), mem, 0, 0, SRCCOPY);
    EndPaint(Handle(), &ps);
  }
}

void TspSkinCustomSlider::Paint() {
  GetSkinData();
  TCanvas* C = Canvas();
  const bool copy = (ControlState & csPaintCopy) != 0;
  TPoint thumb{thumbRect_.Left, thumbRect_.Top};
  // For csPaintCopy the thumb is placed from GetCurrentValue, not from the live thumb rectangle.
  if (copy) SnapOffset(ValueToOffset(GetCurrentValue()), thumb);
  const TRect client = ClientRect();
  if (transparent_) {
    TBitmap back;
    back.SetPixelFormat(pf24bit);
    back.SetSize(Width(), Height());
    PaintParentImage(this, back.Canvas());
    C->Draw(0, 0, &back);
  } else {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(ControlIndex == -1 || !skinPicture_ ? Color() : skinBgColor_);
    C->FillRect(client);
  }
  if (ruler_->Width() > 0) {
    // The ruler is drawn opaque only when soRulerOpaque is set and no skin control is in use.
    ruler_->SetTransparent(!((options_ & soRulerOpaque) && ControlIndex == -1));
    C->Draw(rulerPos_.X, rulerPos_.Y, ruler_.get());
  }
  if ((options_ & soShowFocus) && focused_ && !Designing()) {
    const TRect r = GetSliderRect();
    C->Brush()->SetStyle(bsSolid);
    // The focus rectangle sits 2 pixels inside the slider rect.
    C->DrawFocusRect(TRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2});
  }
  if (options_ & soShowPoints) {
    // An OnDrawPoints handler replaces the built-in ticks entirely.
    if (OnDrawPoints)
      OnDrawPoints(this);
    else
      PaintPoints(C, increment_, 3, 5);
  }
  // Frame 1 is the pressed or disabled look. In a paint copy, only a disabled control uses it.
  const int frame = copy ? (Enabled() ? 0 : 1) : ((thumbPressed_ || !Enabled()) ? 1 : 0);
  const int TW = ThumbWidth(), TH = ThumbHeight();
  if (TW <= 0 || TH <= 0) return;
  TBitmap cell;
  cell.SetPixelFormat(pf24bit);
  cell.SetSize(TW, TH);
  bool transparent = true;
  // Skin thumbs are copied from the skin picture and always drawn transparent. Built-in thumbs
  // honour soThumbOpaque.
  if (UsesSkinThumb()) {
    const TRect& s = orientation_ == soHorizontal ? hthumbrect_ : vthumbrect_;
    cell.Canvas()->CopyRect(TRect{0, 0, TW, TH}, skinPicture_->Canvas(),
                            TRect{s.Left + frame * TW, s.Top, s.Left + (frame + 1) * TW, s.Top + TH});
  } else {
    TBitmap* src = images_[orientation_ == soHorizontal ? 0 : 2].get();
    // A one-state strip always uses its only frame, so a disabled or pressed thumb looks the same
    // as a normal one.
    const int x = numThumbStates_ == 2 ? frame * TW : 0;
    cell.Canvas()->CopyRect(TRect{0, 0, TW, TH}, src->Canvas(), TRect{x, 0, x + TW, TH});
    cell.SetTransparentColor(src->TransparentColor());
    transparent = !(options_ & soThumbOpaque);
  }
  cell.SetTransparent(transparent);
  C->Draw(thumb.X, thumb.Y, &cell);
}

void TspSkinCustomSlider::DrawPoints(int step, int tickLength, int endTickLength) {
  PaintPoints(Canvas(), step, tickLength, endTickLength);
}

// Draws a tick for each h * step values. h is the smallest multiple that keeps ticks at least 4
// pixels apart.
void TspSkinCustomSlider::PaintPoints(TCanvas* C, int step, int tickLength, int endTickLength) {
  const int L = RulerLength();
  const int range = max_ - min_;
  if (step <= 0 || range <= 0 || L <= 0) return;
  C->Pen()->SetColor(ControlIndex == -1 || !skinPicture_ ? clWindowText : skinPointsColor_);
  int h = 1, m = 0, count = 0;
  // Example with range 100, step 1 and L 129: h = 3 gives m = 33 and spacing 3. h = 4 gives m = 25
  // and spacing 5, so it stops with 26 ticks. The second test ends the loop when one gap spans the
  // whole ruler.
  for (;; ++h) {
    m = RoundEven(double(range) / (double(h) * step));
    count = m + 1;
    const int spacing = count <= 1 || m <= 0 ? L : L / m;
    if (spacing >= 4 || spacing >= L) break;
  }
  const int TW = ThumbWidth(), TH = ThumbHeight();
  int v = min_;
  for (int k = 1; k <= count; ++k) {
    // The last tick is forced to max_, so rounding in m can never leave the end unmarked.
    if (k == count) v = max_;
    const int len = v == min_ || v == max_ ? endTickLength : tickLength;
    const int o = ValueToOffset(v);
    if (orientation_ == soHorizontal) {
      // Each tick sits under the centre of the thumb as it would stand at that value.
      C->MoveTo(o + TW / 2, pointsRect_.Top);
      C->LineTo(o + TW / 2, pointsRect_.Top + len);
    } else {
      C->MoveTo(pointsRect_.Left, o + TH / 2);
      C->LineTo(pointsRect_.Left + len, o + TH / 2);
    }
    v += h * step;
  }
}

// ---- Mouse and keys ------------------------------------------------------------------------------------------

int TspSkinCustomSlider::ScrollCodeAt(int X, int Y) const {
  // 3 means towards larger values and 4 towards smaller, matching Scroll. 0 means on the thumb.
  // Because vertical sliders grow upward, above the thumb is 3.
  if (orientation_ == soHorizontal) {
    if (X < thumbRect_.Left) return 4;
    if (X >= thumbRect_.Right) return 3;
    return 0;
  }
  if (Y < thumbRect_.Top) return 3;
  if (Y >= thumbRect_.Bottom) return 4;
  return 0;
}

void TspSkinCustomSlider::Scroll(int code) {
  int v;
  switch (code) {
    case 1: v = min_; break;
    case 2: v = max_; break;
    // Steps from the nearest multiple of the increment counted from zero. Value 7 with increment 5
    // goes up to 10 or down to 0.
    case 3: v = RoundEven(double(value_) / increment_) * increment_ + increment_; break;
    case 4: v = RoundEven(double(value_) / increment_) * increment_ - increment_; break;
    default: return;
  }
  v = std::clamp(v, min_, max_);
  if (v != value_) SetValue(v);
}

void TspSkinCustomSlider::RepeatStep() {
  // Pages only while the pointer stays on the side of the thumb it started on, so paging stops
  // once the thumb reaches the pointer.
  if (ScrollCodeAt(lastMouse_.X, lastMouse_.Y) == repeatDirection_) {
    Scroll(repeatDirection_);
    // The first step runs at once from MouseDown. The timer is started only once; later steps come
    // from WM_TIMER.
    if (!timerRunning_ && HandleAllocated()) {
      SetTimer(Handle(), kRepeatTimer, kSliderRepeatMs, nullptr);
      timerRunning_ = true;
    }
  }
}

void TspSkinCustomSlider::StopRepeat() {
  // Runs only for a paging run. It releases the capture and fires Changed once at the end.
  if (!repeating_) return;
  if (timerRunning_ && HandleAllocated()) KillTimer(Handle(), kRepeatTimer);
  timerRunning_ = false;
  repeating_ = false;
  SetMouseCapture(false);
  Changed();
}

void TspSkinCustomSlider::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Handlers reached from the base call may destroy the control; the token tells whether it still
  // exists.
  auto alive = AliveToken();
  TspSkinControl::MouseDown(Button, Shift, X, Y);
  if (!*alive || Button != TMouseButton::mbLeft || (Shift & ssDouble)) return;
  if (CanFocus()) SetFocus();
  const TPoint p{X, Y};
  if (thumbRect_.Contains(p)) {
    ThumbMouseDown(Button, Shift, X, Y);
    return;
  }
  // The click band is the ruler widened by 3 pixels across its length, so a thin groove is easier
  // to hit.
  TRect band{rulerPos_.X, rulerPos_.Y, rulerPos_.X + ruler_->Width(), rulerPos_.Y + ruler_->Height()};
  if (orientation_ == soHorizontal) {
    band.Top -= 3;
    band.Bottom += 3;
  } else {
    band.Left -= 3;
    band.Right += 3;
  }
  if (band.Contains(p) && CanChangeValue()) {
    SetMouseCapture(true);
    repeating_ = true;
    lastMouse_ = p;
    repeatDirection_ = ScrollCodeAt(X, Y);
    RepeatStep();
  }
}

void TspSkinCustomSlider::MouseMove(TShiftState Shift, int X, int Y) {
  // During a drag the thumb follows the pointer. During paging, only the pointer is recorded for
  // RepeatStep to compare.
  if ((Shift & ssLeft) && dragging_)
    ThumbMouseMove(Shift, X, Y);
  else if (repeating_)
    lastMouse_ = TPoint{X, Y};
  TspSkinControl::MouseMove(Shift, X, Y);
}

void TspSkinCustomSlider::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  auto alive = AliveToken();
  // StopRepeat can fire OnChanged, which may destroy the control, so the token is checked
  // afterwards.
  StopRepeat();
  if (!*alive) return;
  if (dragging_) ThumbMouseUp(Button, Shift, X, Y);
  if (*alive) TspSkinControl::MouseUp(Button, Shift, X, Y);
}

void TspSkinCustomSlider::ThumbMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (CanFocus() && !Focused()) SetFocus();
  if (Button != TMouseButton::mbLeft || !CanChangeValue()) return;
  dragging_ = true;
  thumbPressed_ = true;
  // Keeps the grab point inside the thumb. Pressing at X = 20 on a thumb starting at 16 keeps the
  // thumb 4 pixels left of the pointer.
  dragOffset_ = orientation_ == soHorizontal ? X - thumbRect_.Left : Y - thumbRect_.Top;
  InvalidateThumb();
  // Repaints the pressed frame at once instead of waiting for the next paint.
  Update();
}

void TspSkinCustomSlider::ThumbMouseMove(TShiftState Shift, int X, int Y) {
  if ((Shift & ssLeft) && CanChangeValue()) MoveThumbTo((orientation_ == soHorizontal ? X : Y) - dragOffset_);
}

void TspSkinCustomSlider::ThumbMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button != TMouseButton::mbLeft) return;
  dragging_ = false;
  thumbPressed_ = false;
  InvalidateThumb();
  Update();
  // OnChanged fires once per drag, at release.
  if (CanChangeValue()) Changed();
}

void TspSkinCustomSlider::KeyDown(Word& Key, TShiftState Shift) {
  // Only unmodified keys page. Arrows across the orientation are ignored, and Changed fires even
  // when the value is already at its end.
  if ((Shift & (ssShift | ssCtrl | ssAlt)) == 0) {
    int code = 0;
    switch (Key) {
      case VK_HOME: code = 1; break;
      case VK_END: code = 2; break;
      case VK_LEFT: code = orientation_ == soHorizontal ? 4 : 0; break;
      case VK_RIGHT: code = orientation_ == soHorizontal ? 3 : 0; break;
      case VK_UP: code = orientation_ == soVertical ? 3 : 0; break;
      case VK_DOWN: code = orientation_ == soVertical ? 4 : 0; break;
      default: break;
    }
    if (code && CanChangeValue()) {
      // Clearing Key keeps the base class from handling the key again.
      Key = 0;
      Scroll(code);
      Changed();
    }
  }
  TspSkinControl::KeyDown(Key, Shift);
}

void TspSkinCustomSlider::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const bool resized = AWidth != Width() || AHeight != Height();
  TspSkinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  // Only a size change rebuilds the layout; a move does not. Both streaming and construction skip
  // it.
  if (resized && !Reading() && !constructing_) RebuildLayout();
}

// ---- Messages -----------------------------------------------------------------------------------------------------

void TspSkinCustomSlider::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT:
      // The outer WM_PAINT is buffered. The inner one, sent with the memory DC, falls through to
      // the base class.
      if (!paintingBuffer_) {
        PaintBuffered(Message);
        return;
      }
      break;
    case WM_MOVE:
      TspSkinControl::Dispatch(Message);
      // A transparent slider copies the parent behind it, so a move changes what it must show.
      if (transparent_) Invalidate();
      return;
    case WM_TIMER:
      if (Message.WParam == kRepeatTimer) {
        // A release that never reached the slider holding the mouse (a
        // loop took it) ends the paging as the release does.
        if (GetKeyState(VK_LBUTTON) >= 0)
          StopRepeat();
        else
          RepeatStep();
        return;
      }
      break;
    // Asks the dialog to pass arrow keys through, so KeyDown receives them instead of focus
    // navigation.
    case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS; return;
    case CM_ENABLEDCHANGED:
      TspSkinControl::Dispatch(Message);
      InvalidateThumb();
      return;
    case CM_FOCUSCHANGED: {
      // LParam names the newly focused control. The control repaints only when its own focus state
      // flips and the focus rectangle is shown.
      const bool now = reinterpret_cast<TWinControl*>(Message.LParam) == this;
      if (now != focused_) {
        focused_ = now;
        if (options_ & soShowFocus) Invalidate();
      }
      break;
    }
    case WM_SPBACKGROUNDCHANGED:
      if (transparent_) Repaint();
      return;
    default: break;
  }
  TspSkinControl::Dispatch(Message);
}
