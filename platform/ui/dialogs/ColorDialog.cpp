/*
 * Implements ChooseColor as a modal form. The form has two cell grids (basic and custom colours)
 * and a full-open part that starts hidden: a hue/saturation field, a luminosity bar, a sample and
 * six number edits. Every picker writes into the form's current colour and its hue, saturation and
 * luminosity. Show then pushes those values to the other controls through setters that do not fire
 * OnPick, and it raises updating_ so the edits' OnChange handlers ignore text set from code.
 * TColorDialog converts its "ColorA".."ColorP" string list to and from the custom-colour array
 * around ChooseColor. TColorDialogDriver reaches into an open form to click, type and read values
 * the way a user would.
 */
#include "platform/ui/dialogs/ColorDialog.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/controls/ClassicDraw.h"
#include "platform/ui/edits/Edit.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/rtl/text/StockTexts.h"

namespace {

// Row by row, as 0xRRGGBB for reading; converted by BasicColor.
constexpr std::uint32_t kBasicRgb[kBasicColorCount] = {
    0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,
    0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,
    0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,
    0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,
    0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x404040, 0xFFFFFF,
};

// Each cell is 24×20 pixels. Eight columns therefore give both grids and the define button a width
// of 192.
constexpr int kCellW = 24;
constexpr int kCellH = 20;
constexpr int kGridColumns = 8;
// Top of the HLS scale. Luminosity and saturation run 0..240; hue runs 0..239 and wraps, so 240 is
// the same as 0.
constexpr int kHlsMax = 240;
constexpr int kColorMargin = 8;
// 8 + 8 + 192 = 208: the compact client width, and also the x at which the full-open part begins.
constexpr int kCompactWidth = kColorMargin * 2 + kGridColumns * kCellW;
// The custom-colour part, right of the compact one.
constexpr int kFullPartWidth = 226;
// 208 + 226 + 8 = 442: the client width once OpenFull has run.
constexpr int kFullWidth = kCompactWidth + kFullPartWidth + kColorMargin;
constexpr int kFieldHeight = 140;  // outer, frame included
constexpr int kLumWidth = 20;      // the bar and its arrow
constexpr int kLumBar = 12;        // outer width of the bar
constexpr int kLumOverhang = 4;    // the arrow's half height reaches past the bar's ends
constexpr int kArrowHalf = 4;
constexpr int kNumberEditWidth = 32;
constexpr int kEditHeight = 21;
constexpr int kLabelGap = 4;  // between a label and its edit
constexpr int kFrame = 2;     // a sunken edge
constexpr int kCrossArm = 6;
constexpr int kCrossGap = 3;

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Value on a 0..max scale of pixel `at` along `extent` pixels, rounded.
int ScaleOf(int at, int extent, int max) {
  // Guards the division below, which would divide by zero at 0 or 1 pixel.
  if (extent <= 1) return 0;
  // Adding extent-1 over a denominator of 2·(extent-1) rounds to nearest instead of truncating.
  // With extent 196 and max 239, pixel 98 gives (46844 + 195) / 390 = 120. The first pixel maps to
  // 0 and the last to max.
  return Clamp((at * max * 2 + (extent - 1)) / ((extent - 1) * 2), 0, max);
}
// Pixel of a value on a 0..max scale along `extent` pixels.
int PixelOfScale(int v, int extent, int max) { return max > 0 ? v * (extent - 1) / max : 0; }

// BF_ADJUST shrinks r to the area inside the edge. Callers then paint into that interior, so r
// must be a copy they can spare.
void SunkenFrame(HDC dc, TRect& r) {
  RECT e = r;
  DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  r = e;
}

// The hue (across) and saturation (up) field at middle luminosity, with a
// cross-hair at the current hue and saturation. A press or drag picks.
class TColorField : public TGraphicControl {
 public:
  // csCaptureMouse keeps moves arriving while a drag leaves the control, and Pick clamps those
  // points back into the field. The frame plus the bitmap cover the whole client area, which is
  // why csOpaque applies.
  explicit TColorField(TComponent* owner) : TGraphicControl(owner) { ControlStyle |= csCaptureMouse | csOpaque; }
  // Fired only from Pick, when a press or drag changes the values. SetHueSat never fires it, so
  // the form can push values in without a feedback loop.
  std::function<void(int hue, int sat)> OnPick;
  int Hue() const { return hue_; }
  int Sat() const { return sat_; }
  void SetHueSat(int hue, int sat) {
    if (hue == hue_ && sat == sat_) return;
    hue_ = hue;
    sat_ = sat;
    Invalidate();
  }
  // The field inside the frame, in client coordinates.
  TRect Inner() const { return TRect{kFrame, kFrame, Width() - kFrame, Height() - kFrame}; }
  // Maps hue across and saturation downward (240 at the top, 0 at the bottom), truncating. For
  // example, on a 196-pixel-wide interior, hue 120 lands 120·195/239 = 97 pixels right of in.Left.
  TPoint PointOf(int hue, int sat) const {
    const TRect in = Inner();
    return TPoint{in.Left + PixelOfScale(hue, in.Width(), kHlsMax - 1),
                  in.Top + PixelOfScale(kHlsMax - sat, in.Height(), kHlsMax)};
  }

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    // Only the left button picks. The base call comes first so that the control's normal mouse
    // handling still runs.
    if (Button == TMouseButton::mbLeft) Pick(X, Y);
  }
  void MouseMove(TShiftState Shift, int X, int Y) override {
    TGraphicControl::MouseMove(Shift, X, Y);
    // Moves with the left button held count as a drag; moves without it are ignored.
    if (Shift & ssLeft) Pick(X, Y);
  }
  void Paint() override {
    HDC dc = Canvas()->Handle();
    TRect r = ClientRect();
    SunkenFrame(dc, r);
    const TRect in = Inner();
    // Too small to hold a field, so only the frame is drawn.
    if (in.IsEmpty()) return;
    // The bitmap is a cache of the interior's size. It is rebuilt only after a resize, not on
    // every repaint or cross-hair move.
    if (field_.Width() != in.Width() || field_.Height() != in.Height()) BuildField(in.Width(), in.Height());
    Canvas()->Draw(in.Left, in.Top, &field_);
    DrawCross(dc, PointOf(hue_, sat_), in);
  }

 private:
  // Clamping to the last interior pixel makes a drag beyond the edge pin to the extreme value. A
  // pick that lands on the current values changes nothing and reports nothing.
  void Pick(int x, int y) {
    const TRect in = Inner();
    const int hue = ScaleOf(Clamp(x, in.Left, in.Right - 1) - in.Left, in.Width(), kHlsMax - 1);
    const int sat = kHlsMax - ScaleOf(Clamp(y, in.Top, in.Bottom - 1) - in.Top, in.Height(), kHlsMax);
    if (hue == hue_ && sat == sat_) return;
    SetHueSat(hue, sat);
    if (OnPick) OnPick(hue, sat);
  }
  // One row per saturation; each row is hues at middle luminosity.
  void BuildField(int w, int h) {
    // 32-bit rows are written directly through ScanLine, four bytes per pixel.
    field_.SetPixelFormat(pf32bit);
    field_.SetSize(w, h);
    // The hue depends only on the column, so it is computed once per column rather than once per
    // pixel.
    std::vector<int> hues(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) hues[std::size_t(x)] = ScaleOf(x, w, kHlsMax - 1);
    for (int y = 0; y < h; ++y) {
      const int sat = kHlsMax - ScaleOf(y, h, kHlsMax);
      auto* row = static_cast<std::uint8_t*>(field_.ScanLine(y));
      for (int x = 0; x < w; ++x, row += 4) {
        const COLORREF c = ColorHLSToRGB(hues[std::size_t(x)], kHlsMax / 2, sat);
        // COLORREF holds red in the low byte, but the scan line wants blue, green, red, then an
        // unused fourth byte.
        row[0] = GetBValue(c);
        row[1] = GetGValue(c);
        row[2] = GetRValue(c);
        row[3] = 0;
      }
    }
  }
  // Four black arms around an open centre, clipped to the field.
  static void DrawCross(HDC dc, TPoint p, const TRect& in) {
    // Each arm is two pixels thick and six long. The left arm spans p.X-9..p.X-3 and the right arm
    // p.X+4..p.X+10, so a 7-pixel square around p stays open.
    const TRect arms[] = {
        {p.X - kCrossGap - kCrossArm, p.Y - 1, p.X - kCrossGap, p.Y + 1},
        {p.X + kCrossGap + 1, p.Y - 1, p.X + kCrossGap + 1 + kCrossArm, p.Y + 1},
        {p.X - 1, p.Y - kCrossGap - kCrossArm, p.X + 1, p.Y - kCrossGap},
        {p.X - 1, p.Y + kCrossGap + 1, p.X + 1, p.Y + kCrossGap + 1 + kCrossArm},
    };
    for (const TRect& a : arms) {
      // Intersects each arm with the interior, so a cross near the edge never paints over the
      // frame.
      const TRect c{std::max(a.Left, in.Left), std::max(a.Top, in.Top), std::min(a.Right, in.Right),
                    std::min(a.Bottom, in.Bottom)};
      if (!c.IsEmpty()) FillSolid(dc, c, clBlack);
    }
  }

  // Cached field image and the values shown by the cross-hair.
  TBitmap field_;
  int hue_ = 0, sat_ = 0;
};

// The luminosity bar for the current hue and saturation, white at the top
// and black at the bottom, with an arrow at the current luminosity. A press
// or drag picks.
class TLumSlider : public TGraphicControl {
 public:
  // Same capture and opacity reasons as the field. Paint fills the whole client area before
  // drawing.
  explicit TLumSlider(TComponent* owner) : TGraphicControl(owner) { ControlStyle |= csCaptureMouse | csOpaque; }
  std::function<void(int lum)> OnPick;
  int Lum() const { return lum_; }
  // The hue and saturation only tint the bar; luminosity places the arrow. The bar repaints when
  // any of the three changes.
  void Set(int hue, int sat, int lum) {
    if (hue == hue_ && sat == sat_ && lum == lum_) return;
    hue_ = hue;
    sat_ = sat;
    lum_ = lum;
    Invalidate();
  }
  // The bar's colours inside its frame, in client coordinates.
  TRect Inner() const {
    // With the control's height of 148, this gives x 2..10 and y 6..142: 136 rows, matching the
    // field's interior height. Because the bar sits kLumOverhang higher than the field, its rows
    // line up with the field's rows.
    return TRect{kFrame, kLumOverhang + kFrame, kLumBar - kFrame, Height() - kLumOverhang - kFrame};
  }
  // Luminosity 240 maps to the top interior row and 0 to the bottom one, truncating like PointOf.
  int RowOf(int lum) const {
    const TRect in = Inner();
    return in.Top + PixelOfScale(kHlsMax - lum, in.Height(), kHlsMax);
  }

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button == TMouseButton::mbLeft) Pick(Y);
  }
  void MouseMove(TShiftState Shift, int X, int Y) override {
    TGraphicControl::MouseMove(Shift, X, Y);
    if (Shift & ssLeft) Pick(Y);
  }
  void Paint() override {
    HDC dc = Canvas()->Handle();
    // The bar is only 12 pixels wide inside a 20-pixel control, so the strip to its right, where
    // the arrow goes, needs a background.
    FillSolid(dc, ClientRect(), clBtnFace);
    TRect bar{0, kLumOverhang, kLumBar, Height() - kLumOverhang};
    SunkenFrame(dc, bar);
    const TRect in = Inner();
    // One solid row per pixel. Each row's luminosity uses the same ScaleOf mapping that Pick uses,
    // so clicking a row picks the colour it shows.
    for (int y = in.Top; y < in.Bottom; ++y) {
      const int lum = kHlsMax - ScaleOf(y - in.Top, in.Height(), kHlsMax);
      FillSolid(dc, TRect{in.Left, y, in.Right, y + 1}, TColor(ColorHLSToRGB(hue_, lum, sat_)));
    }
    // A solid arrow pointing at the bar, one row narrower each column.
    const int y = RowOf(lum_);
    // Columns 13 to 17, each 2i+1 rows tall (1, 3, 5, 7, 9) and centred on y. The narrowest column
    // sits next to the bar.
    for (int i = 0; i <= kArrowHalf; ++i)
      FillSolid(dc, TRect{kLumBar + 1 + i, y - i, kLumBar + 2 + i, y + i + 1}, clBtnText);
  }

 private:
  void Pick(int y) {
    const TRect in = Inner();
    // Only Y matters. It is clamped to the interior and inverted, so a drag above the bar gives
    // 240 and one below it gives 0.
    const int lum = kHlsMax - ScaleOf(Clamp(y, in.Top, in.Bottom - 1) - in.Top, in.Height(), kHlsMax);
    if (lum == lum_) return;
    lum_ = lum;
    Invalidate();
    if (OnPick) OnPick(lum);
  }

  // These values are copies pushed in by Set. The slider changes lum_ itself only through Pick.
  int hue_ = 0, sat_ = 0, lum_ = 0;
};

// The "Color|Solid" sample: the chosen colour beside the nearest solid one.
// On a true-colour surface every colour is solid, so the halves agree.
class TColorSample : public TGraphicControl {
 public:
  explicit TColorSample(TComponent* owner) : TGraphicControl(owner) { ControlStyle |= csOpaque; }
  COLORREF Color() const { return color_; }
  // Only a new value causes a repaint.
  void SetSampleColor(COLORREF c) {
    if (c == color_) return;
    color_ = c;
    Invalidate();
  }

 protected:
  void Paint() override {
    HDC dc = Canvas()->Handle();
    TRect r = ClientRect();
    SunkenFrame(dc, r);
    // Fills the area inside the frame that SunkenFrame left in r.
    FillSolid(dc, r, TColor(color_));
  }

 private:
  COLORREF color_ = 0;
};

// A grid of colour cells; a click selects a cell and reports it.
class TColorCellGrid : public TGraphicControl {
 public:
  // Every cell starts white. The height is rounded up to whole rows: 48 cells give 6 rows (120
  // pixels) and 16 cells give 2 rows (40 pixels).
  TColorCellGrid(TComponent* owner, int count) : TGraphicControl(owner), colors_(std::size_t(count), 0xFFFFFF) {
    SetBounds(0, 0, kGridColumns * kCellW, (count + kGridColumns - 1) / kGridColumns * kCellH);
  }
  std::function<void(int)> OnPick;
  int Count() const { return int(colors_.size()); }
  COLORREF Colors(int i) const { return colors_[std::size_t(i)]; }
  // The index must be in 0..Count()-1; the vector is indexed without a check.
  void SetColors(int i, COLORREF c) {
    colors_[std::size_t(i)] = c;
    Invalidate();
  }
  int Selected() const { return selected_; }
  // -1 means no cell is selected. Paint then draws every cell's background as button face.
  void SetSelected(int i) {
    selected_ = i;
    Invalidate();
  }
  TRect CellRect(int i) const {
    // Cells run row by row. Index 9, for example, is column 1 of row 1, giving the rect 24..48 ×
    // 20..40.
    int x = (i % kGridColumns) * kCellW, y = (i / kGridColumns) * kCellH;
    return Rect(x, y, x + kCellW, y + kCellH);
  }

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    // Negative points are rejected before dividing, because integer division truncates toward zero
    // and would otherwise map them onto cell 0.
    if (Button != TMouseButton::mbLeft || X < 0 || Y < 0) return;
    int i = (Y / kCellH) * kGridColumns + X / kCellW;
    // Rejects points right of the last column and points in the unused part of a partly filled
    // last row.
    if (X >= kGridColumns * kCellW || i >= Count()) return;
    SetSelected(i);
    if (OnPick) OnPick(i);
  }
  void Paint() override {
    TCanvas* c = Canvas();
    for (int i = 0; i < Count(); ++i) {
      TRect r = CellRect(i);
      // The selected cell's background is black. The swatch below is inset 3 pixels, so the
      // selection shows as a black ring.
      c->Brush()->SetColor(i == selected_ ? clBlack : clBtnFace);
      c->FillRect(r);
      c->Brush()->SetColor(TColor(colors_[std::size_t(i)]));
      c->Pen()->SetColor(clGray);
      c->Rectangle(r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3);
    }
  }

 private:
  std::vector<COLORREF> colors_;
  int selected_ = -1;
};

}  // namespace

COLORREF BasicColor(int index) {
  // An out-of-range index is clamped, so it returns the first or last basic colour instead of
  // reading past the table.
  std::uint32_t v = kBasicRgb[Clamp(index, 0, kBasicColorCount - 1)];
  return RGB(Byte(v >> 16), Byte(v >> 8), Byte(v));
}

void ColorRGBToHLS(COLORREF rgb, int& hue, int& lum, int& sat) {
  double r = GetRValue(rgb) / 255.0, g = GetGValue(rgb) / 255.0, b = GetBValue(rgb) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double l = (mx + mn) / 2;
  // Luminosity is the mean of the largest and smallest channel, scaled to 0..240.
  lum = int(std::lround(l * kHlsMax));
  if (mx == mn) {
    // Greys have no hue; 160 is the value the classic dialog shows.
    hue = 160;
    sat = 0;
    return;
  }
  double d = mx - mn;
  // Saturation divides by the sum or by its complement depending on the lightness, so pure colours
  // reach 240 at any lightness.
  double s = l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  // h is a position on a 0..6 sextant scale, measured from whichever channel is largest. Pure blue
  // gives 4, so hue 4·40 = 160.
  double h = mx == r ? (g - b) / d : mx == g ? 2 + (b - r) / d : 4 + (r - g) / d;
  if (h < 0) h += 6;
  sat = int(std::lround(s * kHlsMax));
  // Rounding can produce 240 just below red; the modulo folds that back to hue 0.
  hue = int(std::lround(h * kHlsMax / 6)) % kHlsMax;
}

COLORREF ColorHLSToRGB(int hue, int lum, int sat) {
  // Inputs are clamped first, so any int is accepted. h is hue on the 0..6 sextant scale.
  double h = Clamp(hue, 0, kHlsMax - 1) * 6.0 / kHlsMax;
  double l = Clamp(lum, 0, kHlsMax) / double(kHlsMax), s = Clamp(sat, 0, kHlsMax) / double(kHlsMax);
  auto byte = [](double v) { return Byte(std::lround(std::min(std::max(v, 0.0), 1.0) * 255)); };
  // Zero saturation yields a grey of the given lightness, whatever the hue.
  if (s == 0) return RGB(byte(l), byte(l), byte(l));
  // q is the strongest channel level and p the weakest; a channel ramps between them.
  double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  double p = 2 * l - q;
  // The position is wrapped into 0..6. A channel rises over 0..1, holds q over 1..3, falls over
  // 3..4 and stays at p after that.
  auto channel = [&](double t) {
    if (t < 0) t += 6;
    if (t >= 6) t -= 6;
    if (t < 1) return p + (q - p) * t;
    if (t < 3) return q;
    if (t < 4) return p + (q - p) * (4 - t);
    return p;
  };
  // Red, green and blue are read at offsets +2, 0 and -2. Hue 0, lum 120, sat 240 gives q = 1 and
  // p = 0, so channel(2) = 1, channel(0) = 0 and channel(-2) = 0, which is RGB(255, 0, 0).
  return RGB(byte(channel(h + 2)), byte(channel(h)), byte(channel(h - 2)));
}

// ---- The dialog form ---------------------------------------------------------------
class TColorDialogForm : public TForm {
 public:
  // Lays out the compact part top-down from the grid heights. The basic grid sits at y 24, the
  // custom label at 152, the custom grid at 168, the define button at 216, and OK/Cancel at 247.
  // That gives a client height of 278.
  TColorDialogForm(TComponent* owner, const CHOOSECOLOR& cc, const COLORREF* custom) : TForm(owner) {
    BeginLayout();
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    SetCaption(StockText("Color"));
    AddLabel(StockText("&Basic colors:"), kColorMargin, kColorMargin);
    basic_ = AddGrid("BasicColors", kBasicColorCount, kColorMargin + 16);
    for (int i = 0; i < kBasicColorCount; ++i) basic_->SetColors(i, BasicColor(i));
    int customTop = basic_->Top() + basic_->Height() + 8;
    AddLabel(StockText("&Custom colors:"), kColorMargin, customTop);
    custom_ = AddGrid("CustomColors", kCustomColorCount, customTop + 16);
    for (int i = 0; i < kCustomColorCount; ++i) custom_->SetColors(i, custom[i]);
    int buttonTop = custom_->Top() + custom_->Height() + 8;
    define_ = AddButton("DefineCustom", StockText("&Define Custom Colors >>"), kColorMargin, buttonTop, kGridColumns * kCellW);
    define_->OnClick = [this](TObject*) { OpenFull(); };
    // CC_PREVENTFULLOPEN disables the button for good. It also blocks CC_FULLOPEN below, because
    // OpenFull is called there only while the button is enabled.
    define_->SetEnabled(!(cc.Flags & CC_PREVENTFULLOPEN));
    int okTop = buttonTop + 31;
    TButton* ok = AddButton("OK", StockText("OK"), kColorMargin, okTop, 75);
    ok->ModalResult = mrOk;
    ok->SetDefault(true);
    TButton* cancel = AddButton("Cancel", StockText("Cancel"), kColorMargin + 83, okTop, 75);
    cancel->ModalResult = mrCancel;
    cancel->SetCancel(true);
    // Remembered so that OpenFull can widen the form without changing its height.
    clientHeight_ = okTop + 23 + kColorMargin;
    // This must run before any SetCurrent call: Show writes to the field, the bar, the sample and
    // the edits that it creates.
    BuildFullPart(kCompactWidth, kColorMargin + 16, okTop + 23);
    SetClientSize(kCompactWidth, clientHeight_);
    // Picking a basic colour clears the custom selection. It leaves the add slot where it was.
    basic_->OnPick = [this](int i) {
      custom_->SetSelected(-1);
      SetCurrent(basic_->Colors(i));
    };
    // Picking a custom cell also makes it the slot that the next "Add to Custom Colors"
    // overwrites.
    custom_->OnPick = [this](int i) {
      basic_->SetSelected(-1);
      customSlot_ = i;
      SetCurrent(custom_->Colors(i));
    };
    if (cc.Flags & CC_RGBINIT) {
      // The top byte is dropped, so only the 24-bit colour counts.
      COLORREF init = cc.rgbResult & 0xFFFFFF;
      // The loop condition stops at the first match, so a colour that appears twice in the table
      // selects its earlier cell.
      for (int i = 0; i < kBasicColorCount && basic_->Selected() < 0; ++i)
        if (BasicColor(i) == init) basic_->SetSelected(i);
      SetCurrent(init);
    } else {
      // Without CC_RGBINIT the dialog starts at black with no basic cell selected.
      SetCurrent(0);
    }
    if ((cc.Flags & CC_FULLOPEN) && define_->Enabled()) OpenFull();
    EndLayout();
  }

  COLORREF Current() const { return current_; }
  bool FullOpen() const { return fullOpen_; }
  TColorCellGrid* Basic() const { return basic_; }
  TColorCellGrid* Custom() const { return custom_; }
  TButton* Define() const { return define_; }
  TButton* AddCustom() const { return add_; }
  TColorField* Field() const { return field_; }
  TLumSlider* LumBar() const { return lumBar_; }
  // out must hold kCustomColorCount entries.
  void CopyCustom(COLORREF* out) const {
    for (int i = 0; i < kCustomColorCount; ++i) out[i] = custom_->Colors(i);
  }

  // One-way: once open, the define button stays disabled and the hidden controls stay visible. A
  // second call does nothing.
  void OpenFull() {
    if (fullOpen_) return;
    fullOpen_ = true;
    define_->SetEnabled(false);
    for (TControl* c : fullPart_) c->SetVisible(true);
    SetClientSize(kFullWidth, clientHeight_);
  }

 private:
  // The 60×14 bounds are only a default. The full-open labels are resized after they are measured.
  TLabel* AddLabel(const std::string& text, int x, int y) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetCaption(text);
    l->SetBounds(x, y, 60, 14);
    return l;
  }
  TColorCellGrid* AddGrid(const char* name, int count, int top) {
    auto* g = new TColorCellGrid(this, count);
    g->SetName(name);
    g->SetParent(this);
    g->SetBounds(kColorMargin, top, g->Width(), g->Height());
    return g;
  }
  TButton* AddButton(const char* name, const std::string& caption, int x, int y, int w) {
    auto* b = new TButton(this);
    b->SetName(name);
    b->SetParent(this);
    b->SetCaption(caption);
    b->SetBounds(x, y, w, 23);
    return b;
  }
  // Hidden until the dialog opens fully. The field and the bar on top; under
  // them the sample with its caption and two columns of number edits, each
  // label right-aligned a little before its edit; the add button at the
  // bottom, level with OK.
  void BuildFullPart(int left, int top, int bottom) {
    field_ = new TColorField(this);
    field_->SetName("ColorField");
    field_->SetParent(this);
    // 226 - 20 - 6 = 200 pixels: the full part's width minus the bar and a 6-pixel gap.
    const int fieldWidth = kFullPartWidth - kLumWidth - 6;
    field_->SetBounds(left, top, fieldWidth, kFieldHeight);
    field_->OnPick = [this](int hue, int sat) { PickHueSat(hue, sat); };
    fullPart_.push_back(field_);
    lumBar_ = new TLumSlider(this);
    lumBar_->SetName("LumSlider");
    lumBar_->SetParent(this);
    // Placed kLumOverhang higher and 2·kLumOverhang taller than the field, so the arrow can reach
    // luminosity 0 and 240 without being clipped.
    lumBar_->SetBounds(left + kFullPartWidth - kLumWidth, top - kLumOverhang, kLumWidth, kFieldHeight + 2 * kLumOverhang);
    lumBar_->OnPick = [this](int lum) { PickLum(lum); };
    fullPart_.push_back(lumBar_);

    // Its top, bottom - 23, equals okTop, so it lines up with OK and Cancel.
    add_ = AddButton("AddCustom", StockText("&Add to Custom Colors"), left, bottom - 23, kFullPartWidth);
    add_->OnClick = [this](TObject*) { AddToCustom(); };
    fullPart_.push_back(add_);

    // Edit columns from the right, so the widest label sets the sample's width.
    static constexpr const char* kEdits[] = {"Hue", "Sat", "Lum", "Red", "Green", "Blue"};
    static constexpr const char* kCaptions[] = {"Hu&e:", "&Sat:", "&Lum:", "&Red:", "&Green:", "Bl&ue:"};
    const int rowsTop = top + kFieldHeight + 8;
    // With top 24 and bottom 270, rowsTop is 172 and rowStep is (270 - 23 - 6 - 172 - 21) / 2 =
    // 24. The edits sit at 172, 196 and 220, and the last one ends 6 pixels above the add button.
    const int rowStep = (bottom - 23 - 6 - rowsTop - kEditHeight) / 2;
    int editRight = left + kFullPartWidth, columnLeft = editRight;
    // Column 1 (red, green, blue) is placed first against the right edge, then column 0 (hue, sat,
    // lum) to its left, 8 pixels before column 1's leftmost label.
    for (int column = 1; column >= 0; --column) {
      const int editLeft = editRight - kNumberEditWidth;
      columnLeft = editLeft;
      for (int row = 0; row < 3; ++row) {
        // i follows the order of kEdits, edits_ and kMax in EditChanged: 0..2 are hue, sat and
        // lum; 3..5 are red, green and blue.
        const int i = column * 3 + row;
        const int y = rowsTop + row * rowStep;
        auto* e = new TEdit(this);
        e->SetName(kEdits[i]);
        e->SetParent(this);
        e->SetBounds(editLeft, y, kNumberEditWidth, kEditHeight);
        // Three digits are enough for every range used here: 239, 240 or 255.
        e->SetMaxLength(3);
        // Every text change, whether typed or set from code, reaches EditChanged with the edit's
        // index. That handler relies on updating_ to tell the two apart.
        e->OnChange = [this, i](TObject*) { EditChanged(i); };
        edits_[i] = e;
        TLabel* l = AddLabel(StockText(kCaptions[i]), 0, 0);
        l->SetName(std::string(kEdits[i]) + "Label");
        l->SetAutoSize(false);
        l->SetAlignment(taRightJustify);
        l->SetFocusControl(e);
        const int w = MeasureClassicText(l->Font(), kCaptions[i], TRect{}, DT_SINGLELINE).Width();
        const int h = TextCellHeight(l->Font());
        // The label ends kLabelGap before its edit and is centred vertically on the edit's row.
        l->SetBounds(editLeft - kLabelGap - w, y + (kEditHeight - h) / 2, w, h);
        columnLeft = std::min(columnLeft, l->Left());
        fullPart_.push_back(l);
        fullPart_.push_back(e);
      }
      editRight = columnLeft - 8;
    }
    sample_ = new TColorSample(this);
    sample_->SetName("ColorSolid");
    sample_->SetParent(this);
    const int captionHeight = TextCellHeight(Font());
    // The sample plus its 2-pixel gap and caption together span exactly the three rows, from 172
    // down to the last edit's bottom at 241.
    const int sampleHeight = 2 * rowStep + kEditHeight - captionHeight - 2;
    // The sample runs from the left edge to the room left beside the edit columns. It is never
    // narrower than 24 pixels.
    sample_->SetBounds(left, rowsTop, std::max(24, editRight - left), sampleHeight);
    fullPart_.push_back(sample_);
    TLabel* caption = AddLabel(StockText("Color|S&olid"), left, rowsTop + sampleHeight + 2);
    caption->SetName("ColorSolidLabel");
    caption->SetAutoSize(false);
    caption->SetAlignment(taCenter);
    caption->SetBounds(left, rowsTop + sampleHeight + 2, sample_->Width(), captionHeight);
    fullPart_.push_back(caption);
    // Every control added to fullPart_ starts hidden; only OpenFull shows them.
    for (TControl* c : fullPart_) c->SetVisible(false);
  }

  void SetCurrent(COLORREF c) {
    // The top byte is masked off so that comparisons and the RGB edits see only the colour.
    current_ = c & 0xFFFFFF;
    ColorRGBToHLS(current_, hue_, lum_, sat_);
    Show(-1);
  }
  // Shows the current colour everywhere: the edits other than the one being
  // typed in, the cross-hair, the bar and the sample.
  void Show(int skip) {
    // The order matches edits_ and kMax: hue, sat, lum, red, green, blue.
    const int values[6] = {hue_, sat_, lum_, GetRValue(current_), GetGValue(current_), GetBValue(current_)};
    // Raised while edits are written from code, so their OnChange calls into EditChanged return at
    // once.
    updating_ = true;
    for (int i = 0; i < 6; ++i)
      if (i != skip) edits_[i]->SetText(IntToStr(values[i]));
    updating_ = false;
    // These setters repaint only on change and fire no OnPick, so Show never re-enters the form.
    field_->SetHueSat(hue_, sat_);
    lumBar_->Set(hue_, sat_, lum_);
    sample_->SetSampleColor(current_);
  }
  void FromHls(int skip) {
    // A colour derived from HLS no longer counts as the picked basic cell. The custom selection is
    // left alone.
    basic_->SetSelected(-1);
    current_ = ColorHLSToRGB(hue_, lum_, sat_);
    Show(skip);
  }
  void PickHueSat(int hue, int sat) {
    hue_ = hue;
    sat_ = sat;
    FromHls(-1);
  }
  void PickLum(int lum) {
    lum_ = lum;
    FromHls(-1);
  }
  void EditChanged(int index) {
    // Skips changes made from code inside Show or the clamp below.
    if (updating_) return;
    int v = 0;
    // Text that is not an integer, such as an emptied edit, changes nothing until a number is
    // entered.
    if (!TryStrToInt(edits_[index]->Text(), v)) return;
    // Hue stops at 239 because it wraps; the other HLS values stop at 240 and the RGB values at
    // 255.
    static constexpr int kMax[] = {kHlsMax - 1, kHlsMax, kHlsMax, 255, 255, 255};
    const int clamped = Clamp(v, 0, kMax[index]);
    // Typing 300 into Red, for example, rewrites that edit to 255 under the guard and then goes on
    // with 255.
    if (v != clamped) {
      // Out of range: the edit shows the limit, as typed text is kept otherwise.
      updating_ = true;
      edits_[index]->SetText(IntToStr(clamped));
      updating_ = false;
    }
    int value[6];
    // All six edits are read back, and any unreadable text counts as 0. The group of the edit that
    // changed then becomes the source of truth.
    for (int i = 0; i < 6; ++i) value[i] = Clamp(StrToIntDef(edits_[i]->Text(), 0), 0, kMax[i]);
    // A hue/sat/lum edit recomputes the RGB colour from the three HLS edits.
    if (index < 3) {
      hue_ = value[0];
      sat_ = value[1];
      lum_ = value[2];
      FromHls(index);
      return;
    }
    // A red/green/blue edit rebuilds the colour from the three RGB edits and derives HLS from it.
    basic_->SetSelected(-1);
    current_ = RGB(Byte(value[3]), Byte(value[4]), Byte(value[5]));
    ColorRGBToHLS(current_, hue_, lum_, sat_);
    Show(index);
  }
  // Fills the chosen custom cell (or the next in turn) and moves on.
  void AddToCustom() {
    // customSlot_ is always in 0..15: it is set by a custom-cell pick or advanced below.
    custom_->SetColors(customSlot_, current_);
    custom_->SetSelected(-1);
    // The slot then advances and wraps, so repeated adds fill the cells in turn, with slot 15
    // followed by 0.
    customSlot_ = (customSlot_ + 1) % kCustomColorCount;
  }

  TColorCellGrid* basic_ = nullptr;
  TColorCellGrid* custom_ = nullptr;
  TButton* define_ = nullptr;
  TButton* add_ = nullptr;
  TColorField* field_ = nullptr;
  TLumSlider* lumBar_ = nullptr;
  TColorSample* sample_ = nullptr;
  TEdit* edits_[6] = {};
  int hue_ = 0, sat_ = 0, lum_ = 0;
  std::vector<TControl*> fullPart_;
  COLORREF current_ = 0;
  // The custom cell the next add writes to.
  int customSlot_ = 0;
  int clientHeight_ = 0;
  bool fullOpen_ = false;
  // Guard raised while edit text is set from code.
  bool updating_ = false;
};

BOOL ChooseColor(CHOOSECOLOR* cc) {
  // A null record or a wrong size fails at once, leaving rgbResult and the custom colours
  // unchanged.
  if (!cc || cc->lStructSize != sizeof(CHOOSECOLOR)) return FALSE;
  COLORREF custom[kCustomColorCount];
  // A null lpCustColors shows all-white custom cells, and nothing is written back later.
  for (int i = 0; i < kCustomColorCount; ++i) custom[i] = cc->lpCustColors ? cc->lpCustColors[i] & 0xFFFFFF : 0xFFFFFF;
  std::unique_ptr<TColorDialogForm> form(TCustomForm::New<TColorDialogForm>(Application, *cc, custom));
  // Taken before the modal loop, so the code can tell afterwards whether the form still exists.
  auto alive = form->AliveToken();
  TModalResult result = form->ShowModal();
  // A handler may have freed the dialog already: then nothing is known.
  if (!*alive) {
    (void)form.release();
    return FALSE;
  }
  // Copied back before the result is checked, so a Cancel still keeps the user's palette edits.
  if (cc->lpCustColors) form->CopyCustom(cc->lpCustColors);
  if (result != mrOk) return FALSE;
  // Written only on OK, so on Cancel rgbResult keeps the caller's value.
  cc->rgbResult = form->Current();
  return TRUE;
}

// ---- TColorDialog ------------------------------------------------------------------
TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner), customColors_(std::make_unique<TStringList>()) {}

TColorDialog::~TColorDialog() = default;

bool TColorDialog::Execute() {
  COLORREF custom[kCustomColorCount];
  for (int i = 0; i < kCustomColorCount; ++i) {
    // 'A' + i over 16 entries gives the names ColorA to ColorP.
    std::string name = std::string("Color") + char('A' + i);
    int v = 0;
    std::string text = customColors_->Values(name);
    // The "$" prefix makes the text read as hex, matching IntToHex on the way back. A missing or
    // unparsable entry becomes white.
    custom[i] = !text.empty() && TryStrToInt("$" + text, v) ? COLORREF(v) & 0xFFFFFF : 0xFFFFFF;
  }
  CHOOSECOLOR cc;
  // The colour is masked to 24 bits. CC_RGBINIT is always set below, so the dialog opens at this
  // colour.
  cc.rgbResult = COLORREF(ColorToRGB(Color)) & 0xFFFFFF;
  // ChooseColor reads this local array and writes the palette back into it.
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT;
  if (Options & cdFullOpen) cc.Flags |= CC_FULLOPEN;
  if (Options & cdPreventFullOpen) cc.Flags |= CC_PREVENTFULLOPEN;
  if (Options & cdShowHelp) cc.Flags |= CC_SHOWHELP;
  if (Options & cdSolidColor) cc.Flags |= CC_SOLIDCOLOR;
  if (Options & cdAnyColor) cc.Flags |= CC_ANYCOLOR;
  bool ok = ChooseColor(&cc) != FALSE;
  // On failure the palette written into custom is thrown away, so Color and CustomColors keep
  // their old values.
  if (!ok) return false;
  Color = TColor(cc.rgbResult);
  // The list is rebuilt in name order, one "ColorX=" entry of six hex digits per custom colour.
  customColors_->Clear();
  for (int i = 0; i < kCustomColorCount; ++i)
    customColors_->Add(std::string("Color") + char('A' + i) + "=" + IntToHex(custom[i], 6));
  return true;
}

// ---- Driver ------------------------------------------------------------------------
TColorDialogDriver::TColorDialogDriver(TForm* dialog) : form_(dynamic_cast<TColorDialogForm*>(dialog)) {}

namespace {
// The cell's centre is computed in the grid's client coordinates and then converted to screen
// coordinates.
TPoint CellCentre(TColorCellGrid* grid, int index) {
  TRect r = grid->CellRect(index);
  return grid->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
}
// Indexes outside the grid are ignored. A press then a release at the cell's centre goes through
// MouseDown, just like a real click.
void PressCell(TColorCellGrid* grid, int index) {
  if (index < 0 || index >= grid->Count()) return;
  TRect r = grid->CellRect(index);
  LPARAM at = MAKELPARAM((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
  grid->Perform(WM_LBUTTONUP, 0, at);
}
}  // namespace

TPoint TColorDialogDriver::BasicCellPoint(int index) const { return form_ ? CellCentre(form_->Basic(), index) : TPoint{}; }
TPoint TColorDialogDriver::CustomCellPoint(int index) const { return form_ ? CellCentre(form_->Custom(), index) : TPoint{}; }
void TColorDialogDriver::ClickBasic(int index) {
  if (form_) PressCell(form_->Basic(), index);
}
void TColorDialogDriver::ClickCustom(int index) {
  if (form_) PressCell(form_->Custom(), index);
}
void TColorDialogDriver::DefineCustomColors() {
  // Only presses the button while it is enabled, so CC_PREVENTFULLOPEN is respected.
  if (form_ && form_->Define()->Enabled()) form_->Define()->Click();
}
bool TColorDialogDriver::FullOpen() const { return form_ && form_->FullOpen(); }
bool TColorDialogDriver::DefineEnabled() const { return form_ && form_->Define()->Enabled(); }
void TColorDialogDriver::Type(const std::string& edit, const std::string& text) {
  auto* e = form_ ? dynamic_cast<TEdit*>(form_->FindComponent(edit)) : nullptr;
  // Edits in the hidden full part are not typed into, just as a user could not reach them.
  if (!e || !e->Visible()) return;
  // Selecting all first makes the typed text replace the old value.
  e->SelectAll();
  // Each character is its own WM_CHAR, so EditChanged runs after every keystroke. Typing "25" into
  // Red applies 2, then 25.
  for (char ch : text) e->Perform(WM_CHAR, WPARAM(Byte(ch)), 0);
}
std::string TColorDialogDriver::EditText(const std::string& edit) const {
  auto* e = form_ ? dynamic_cast<TEdit*>(form_->FindComponent(edit)) : nullptr;
  return e ? e->Text() : std::string();
}
void TColorDialogDriver::AddToCustomColors() {
  // Does nothing while the full part is closed, since the add button is then hidden.
  if (form_ && form_->FullOpen()) form_->AddCustom()->Click();
}
COLORREF TColorDialogDriver::Current() const { return form_ ? form_->Current() : 0; }
COLORREF TColorDialogDriver::CustomColor(int index) const {
  // An index outside 0..15, or a driver with no form, yields 0.
  return form_ && index >= 0 && index < kCustomColorCount ? form_->Custom()->Colors(index) : 0;
}
TPoint TColorDialogDriver::FieldPoint(int hue, int sat) const {
  return form_ ? form_->Field()->ClientToScreen(form_->Field()->PointOf(hue, sat)) : TPoint{};
}
TPoint TColorDialogDriver::LumPoint(int lum) const {
  if (!form_) return TPoint{};
  TLumSlider* bar = form_->LumBar();
  const TRect in = bar->Inner();
  // The x is the middle of the bar's coloured interior ((2 + 10) / 2 = 6), and the y is the row
  // RowOf gives for that luminosity.
  return bar->ClientToScreen(TPoint{(in.Left + in.Right) / 2, bar->RowOf(lum)});
}
int TColorDialogDriver::SelectedBasic() const { return form_ ? form_->Basic()->Selected() : -1; }
void TColorDialogDriver::Ok() {
  // Clicks the button found by name. The buttons carry mrOk and mrCancel as their ModalResult.
  if (form_) dynamic_cast<TButton*>(form_->FindComponent("OK"))->Click();
}
void TColorDialogDriver::Cancel() {
  if (form_) dynamic_cast<TButton*>(form_->FindComponent("Cancel"))->Click();
}
