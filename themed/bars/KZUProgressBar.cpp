/*
 * Draws a thin themed progress bar. A position within [min_, max_] becomes a percentage caption
 * and a filled length, both painted into an off-screen bitmap and then copied to the control. Each
 * value setter stores its value, refreshes the caption and invalidates. LoadLook takes the look's
 * picture and colours unless the look is Custom. The cross size stays at Thickness: CanResize
 * refuses other sizes except while SetOrientation sets turning_ to swap width and height.
 */
#include "themed/bars/KZUProgressBar.h"

#include <algorithm>
#include <cstdint>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/system/UiMessages.h"
#include "themed/core/KZUPublic.h"

namespace {
// The cross size of the bar in pixels, for both orientations; CanResize holds the bar to it.
constexpr int Thickness = 12;
}

// Child controls are refused. The bar starts 150 by Thickness and takes its look from the owner
// form. RefreshCaption then replaces the initial "50%" with the percentage of the actual range.
TkzuProgressBar::TkzuProgressBar(TComponent* AOwner) : TCustomPanel(AOwner) {
  ControlStyle &= ~csAcceptsControls;
  picture_ = std::make_unique<TPicture>();
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetBounds(Left(), Top(), 150, Thickness);
  SetColor(clBtnFace);
  SetCaption("50%");
  SetUIStyle(GetOwnerFormPanelUIStyle(AOwner));
  RefreshCaption();
}

TkzuProgressBar::~TkzuProgressBar() = default;

// The arithmetic is 64-bit so wide ranges cannot overflow, and the result truncates. For example,
// min 0, max 200 and position 50 give 50 * 100 / 200 = 25. A position outside the range gives a
// value below 0 or above 100, such as 125 for position 250.
int TkzuProgressBar::Percent() const {
  if (min_ == max_) return 0;
  return int((int64_t(position_) - min_) * 100 / (int64_t(max_) - min_));
}

// Clamps to [0, n]. For example, n = 149, min 0, max 100 and position 50 give 149 * 50 / 100 = 74.
// An empty or inverted range gives 0.
int TkzuProgressBar::FilledLength(int n) const {
  if (min_ >= max_ || position_ <= min_) return 0;
  if (position_ > max_) return n;
  return int(int64_t(n) * (int64_t(position_) - min_) / (int64_t(max_) - min_));
}

void TkzuProgressBar::RefreshCaption() { SetCaption(IntToStr(Percent()) + "%"); }

void TkzuProgressBar::SetPicture(const TPicture* v) {
  picture_->Assign(v);
  Invalidate();
}

void TkzuProgressBar::SetMin(int v) {
  min_ = v;
  RefreshCaption();
  Invalidate();
}

void TkzuProgressBar::SetMax(int v) {
  max_ = v;
  RefreshCaption();
  Invalidate();
}

void TkzuProgressBar::SetPosition(int v) {
  position_ = v;
  RefreshCaption();
  Invalidate();
}

// LoadLook runs first so the picture matches the new direction. The longer side is kept as the
// length, so 150x12 turns into 12x150. turning_ lets CanResize accept the swapped thickness.
void TkzuProgressBar::SetOrientation(TkzuProgressBarOrientation v) {
  orientation_ = v;
  LoadLook();
  const int longSide = std::max(Width(), Height());
  turning_ = true;
  if (v == kzuHorizontal)
    SetBounds(Left(), Top(), longSide, Thickness);
  else
    SetBounds(Left(), Top(), Thickness, longSide);
  turning_ = false;
}

void TkzuProgressBar::SetBorderColor(TColor v) {
  borderColor_ = v;
  Invalidate();
}

void TkzuProgressBar::SetCaptionColor(TColor v) {
  captionColor_ = v;
  Invalidate();
}

void TkzuProgressBar::SetShowCaption(bool v) {
  // Only a change repaints: the vertical paint turns the caption off.
  if (v == showCaption_) return;
  showCaption_ = v;
  Invalidate();
}

void TkzuProgressBar::SetSmartShowCaption(bool v) {
  smartShowCaption_ = v;
  Invalidate();
}

void TkzuProgressBar::SetUIStyle(TkzuUIStyle v) {
  uiStyle_ = v;
  LoadLook();
}

// A Custom look keeps the assigned picture and colours. Any other look picks its horizontal or
// vertical picture entry and its fill and border colours. The border is set on the field, so the
// single Invalidate below repaints once.
void TkzuProgressBar::LoadLook() {
  if (uiStyle_ != TkzuUIStyle::Custom) {
    TBitmap b;
    TryLoadThemeBitmap(GetThemeBitmapName(uiStyle_, orientation_ == kzuHorizontal ? 43 : 44), b);
    picture_->SetGraphic(&b);
    SetColor(GetThemeColor(uiStyle_, 9));
    borderColor_ = GetThemeColor(uiStyle_, 8);
  }
  Invalidate();
}

// Outside SetOrientation, a size whose thickness is not Thickness is refused. A horizontal bar may
// only change its width and a vertical bar only its height.
bool TkzuProgressBar::CanResize(int& NewWidth, int& NewHeight) {
  if (!turning_) {
    if (orientation_ == kzuHorizontal && NewHeight != Thickness) return false;
    if (orientation_ == kzuVertical && NewWidth != Thickness) return false;
  }
  return TCustomPanel::CanResize(NewWidth, NewHeight);
}

// Painting goes to an off-screen buffer and is copied to the control at the end. The 1-pixel
// border frame is drawn last, over the fill.
void TkzuProgressBar::Paint() {
  const int W = ClientWidth(), H = ClientHeight();
  if (W <= 0 || H <= 0) return;
  TBitmap buffer(W, H, pfDevice);
  TCanvas* c = buffer.Canvas();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(TRect{0, 0, W, H});
  TGraphic* pic = picture_->Graphic();
  const bool hasPic = pic && !pic->Empty();
  if (orientation_ == kzuHorizontal) {
    // The fill covers x from 1 up to f, at least 1. For W = 150 at half range, FilledLength(149) =
    // 74. The picture is stretched over columns 1..74 and the background clears columns 74..149.
    const int f = std::max(1, FilledLength(W - 1));
    if (hasPic && f > 1) c->StretchDraw(TRect{1, 1, f, H - 1}, pic);
    c->FillRect(TRect{f, 1, W - 1, H - 1});
  } else {
    const int f = FilledLength(H - 1);
    // t is the first row of the filled part. For H = 150 and f = 74, t = 75, so rows 1..75 stay
    // background. When the bar is full, f = 149 and t = 1, so the clearing rectangle is empty.
    const int t = f == H - 1 ? H - f : H - f - 1;
    if (hasPic && f > 0) {
      // Upward from the bottom: the picture mirrored top to bottom.
      TBitmap turned(pic->Width(), pic->Height(), pfDevice);
      turned.Canvas()->Draw(0, 0, pic);
      // The destination runs from row H-2 up to t-1, the reverse of the source. Because the rows
      // are reversed, the picture is mirrored as it grows from the bottom.
      c->CopyRect(TRect{1, H - 2, W - 1, t - 1}, turned.Canvas(), TRect{0, 0, turned.Width(), turned.Height()});
    }
    c->FillRect(TRect{1, 1, W - 1, t});
    showCaption_ = false;  // the field, not the setter: no repaint from paint
  }
  // With smartShowCaption_, the caption is hidden while the position sits at min_.
  if (showCaption_ && (!smartShowCaption_ || position_ != min_)) {
    const std::string text = Caption();
    c->Brush()->SetStyle(bsClear);
    const TSize sz = c->TextExtent(text);
    const int x = (W - sz.cx) / 2, y = (H - sz.cy) / 2;
    // Vertical bars never reach here with showCaption_ set. For them, f = 1 leaves no part of the
    // caption over the fill.
    const int f = orientation_ == kzuHorizontal ? std::max(1, FilledLength(W - 1)) : 1;
    // Over the fill the caption takes a colour that reads on the fill's
    // mean (white over a dark fill), beside it the caption colour.
    c->Font()->SetColor(captionColor_);
    c->TextRect(TRect{f, 0, W, H}, x, y, text);
    if (f > 1) {
      // Samples the middle column of the fill over rows 1..H-2 and averages each byte of the
      // colour. ColorToRGB's low byte is red, and the mean is packed back in the same byte order.
      int sum[3] = {0, 0, 0};
      const int mid = (1 + f) / 2;
      for (int row = 1; row < H - 1; ++row) {
        const std::int32_t p = ColorToRGB(c->Pixels(mid, row));
        for (int k = 0; k < 3; ++k) sum[k] += (p >> (8 * k)) & 0xFF;
      }
      const int n = std::max(1, H - 2);
      const TColor mean = TColor(sum[0] / n | (sum[1] / n) << 8 | (sum[2] / n) << 16);
      c->Font()->SetColor(ReadableTextColor(captionColor_, mean));
      c->TextRect(TRect{0, 0, f, H}, x, y, text);
    }
  }
  c->Brush()->SetColor(borderColor_);
  c->FrameRect(TRect{0, 0, W, H});
  Canvas()->CopyRect(TRect{0, 0, W, H}, c, TRect{0, 0, W, H});
}

// The background erase is skipped because Paint covers the whole client area from its buffer.
void TkzuProgressBar::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    Message.Result = 1;
    return;
  }
  TCustomPanel::Dispatch(Message);
}
