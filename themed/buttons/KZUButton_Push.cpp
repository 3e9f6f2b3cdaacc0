// The push button (its look's picture by nine parts, and a glyph beside
// the caption) and the image button (four pictures of the user's).
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Picture.h"
#include "themed/buttons/KZUButton.h"
#include "themed/core/KZUPublic.h"

namespace {

constexpr TColor FocusLineColor = 0xFF0000;  // blue
// The MacOS button picture's height, which the button keeps.
constexpr int MacOSButtonHeight = 23;
// Theme bitmap entries for the push button's three states, passed to GetThemeBitmapName.
constexpr int ButtonNormalEntry = 24, ButtonMouseOnEntry = 25, ButtonMouseDownEntry = 26;

// How far in the dotted focus mark lies: a clear pixel of the face between
// it and the picture's border, whose corners round further in in WinXP and
// further still in Protein.
int KZUButtonFocusInset(TkzuUIStyle style) {
  switch (style) {
    case TkzuUIStyle::WinXP: return 3;
    case TkzuUIStyle::Protein: return 4;
    default: return 2;
  }
}

// DT_CALCRECT sizes the rect to the text without drawing it, and DT_SINGLELINE keeps it to one
// line.
TSize CaptionExtent(TCanvas* canvas, const std::string& caption) {
  TRect r{0, 0, 0, 0};
  DrawText(canvas->Handle(), caption.c_str(), int(caption.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return TSize{r.Width(), r.Height()};
}

}  // namespace

// The glyph bitmap is created here and owned for the button's life; the look is taken from the
// owner form's panel.
TkzuButton::TkzuButton(TComponent* AOwner) : TkzuCustomButton(AOwner), glyph_(std::make_unique<TBitmap>()) {
  SetBounds(Left(), Top(), 80, 27);
  TWinControl::SetTabStop(true);
  SetUIStyle(GetOwnerFormPanelUIStyle(AOwner));
}

TkzuButton::~TkzuButton() = default;

void TkzuButton::SetGlyph(const TBitmap* v) {
  glyph_->Assign(v);
  Invalidate();
}

void TkzuButton::SetLayout(TkzuButtonLayout v) {
  layout_ = v;
  Invalidate();
}

void TkzuButton::SetSpacing(int v) {
  spacing_ = v;
  Invalidate();
}

void TkzuButton::UIStyleChanged() {
  TkzuCustomButton::UIStyleChanged();
  // Setting the height here and in CanResize keeps the MacOS button at the height of its picture.
  if (UIStyle() == TkzuUIStyle::MacOS) SetHeight(MacOSButtonHeight);
  // Only BlueGlass paints the parent's background under the button.
  SetTransparent(UIStyle() == TkzuUIStyle::BlueGlass);
}

bool TkzuButton::CanResize(int& NewWidth, int& NewHeight) {
  // The MacOS picture does not stretch in height: the button keeps it.
  if (UIStyle() == TkzuUIStyle::MacOS) NewHeight = MacOSButtonHeight;
  return TkzuCustomButton::CanResize(NewWidth, NewHeight);
}

void TkzuButton::SetPicMouseDownResName(const std::string& v) {
  // Giving a name first switches the look to Custom; LoadUIStylePictures returns early for Custom,
  // so the user's name is not overwritten by the look's.
  if (UIStyle() != TkzuUIStyle::Custom) SetUIStyle(TkzuUIStyle::Custom);
  TkzuCustomButton::SetPicMouseDownResName(v);
}

void TkzuButton::SetPicMouseOnResName(const std::string& v) {
  if (UIStyle() != TkzuUIStyle::Custom) SetUIStyle(TkzuUIStyle::Custom);
  TkzuCustomButton::SetPicMouseOnResName(v);
}

void TkzuButton::SetPicNormalResName(const std::string& v) {
  if (UIStyle() != TkzuUIStyle::Custom) SetUIStyle(TkzuUIStyle::Custom);
  TkzuCustomButton::SetPicNormalResName(v);
}

std::string TkzuButton::GetPicMouseDownResName() const {
  // Outside Custom the getters report no name, so the auto-size code, which reads the normal name,
  // finds nothing to size by.
  return UIStyle() == TkzuUIStyle::Custom ? StoredMouseDownName() : std::string();
}

std::string TkzuButton::GetPicMouseOnResName() const {
  return UIStyle() == TkzuUIStyle::Custom ? StoredMouseOnName() : std::string();
}

std::string TkzuButton::GetPicNormalResName() const {
  return UIStyle() == TkzuUIStyle::Custom ? StoredNormalName() : std::string();
}

void TkzuButton::LoadUIStylePictures(TkzuUIStyle style) {
  if (style == TkzuUIStyle::Custom) return;
  // With no resource handle, LoadResPicture reads the program's own theme bitmaps.
  SetResHandle(nullptr);
  // Stored directly: the setters would switch the look to Custom.
  StoreNames(GetThemeBitmapName(style, ButtonNormalEntry), GetThemeBitmapName(style, ButtonMouseOnEntry),
             GetThemeBitmapName(style, ButtonMouseDownEntry));
}

void TkzuButton::DrawPicture(TCanvas* canvas, TBitmap* picture) {
  // Custom pictures are drawn unscaled at the origin; a look's picture is stretched in nine parts
  // to the client area. A missing picture draws nothing.
  if (UIStyle() == TkzuUIStyle::Custom)
    TkzuCustomButton::DrawPicture(canvas, picture);
  else if (!PictureMissing())
    DrawNinePartBitmap(picture, canvas, ClientRect(), PictureTransparent);
  // The glyph is drawn here, before Paint calls DrawCaption, so captionPos_ is already up to date
  // when the caption uses it.
  if (!glyph_->Empty()) DrawGlyph(canvas);
}

void TkzuButton::DrawGlyph(TCanvas* canvas) {
  canvas->Font()->Assign(Font());
  const TSize text = CaptionExtent(canvas, Caption());
  const int tw = text.cx, th = text.cy;
  int gw = glyph_->Width();
  const int gh = glyph_->Height();
  // A glyph twice as wide as it is high holds two square images, enabled then disabled; for
  // example, 32 by 16 gives gw = 16.
  const bool twoImages = gw == 2 * gh;
  if (twoImages) gw = gh;
  const int W = Width(), H = Height();
  TPoint g{}, c{};
  switch (layout_) {
    case blGlyphLeft:
      // Glyph and caption are centred as one block. With W=80, H=27, gw=gh=16, tw=40 and spacing
      // 4, the glyph goes to 10,5 and the caption starts at x=30.
      g = TPoint{(W - gw - tw - spacing_) / 2, (H - gh) / 2};
      c = TPoint{g.X + gw + spacing_, (H - th) / 2};
      break;
    case blGlyphRight:
      // With the same numbers, the glyph goes to x=(80+40+4-16)/2=54 and the caption to
      // x=54-40-4=10, so the block again spans 10 to 70.
      g = TPoint{(W + tw + spacing_ - gw) / 2, (H - gh) / 2};
      c = TPoint{g.X - tw - spacing_, (H - th) / 2};
      break;
    case blGlyphTop:
      g = TPoint{(W - gw) / 2, (H - th - gh - spacing_) / 2};
      c = TPoint{(W - tw) / 2, g.Y + gh + spacing_};
      break;
    case blGlyphBottom:
      g = TPoint{(W - gw) / 2, (H + th + spacing_ - gh) / 2};
      c = TPoint{(W - tw) / 2, g.Y - th - spacing_};
      break;
  }
  // The position is stored before the press offset; DrawCaption applies its own offset.
  captionPos_ = c;
  if (MouseIsDown()) g = TPoint{g.X + 1, g.Y + 1};
  // A glyph with no area returns only after the caption position is stored, so the caption is
  // still placed.
  if (gw <= 0 || gh <= 0) return;
  TImageList list(nullptr, gw, gh);
  list.AddMasked(glyph_.get(), glyph_->Canvas()->Pixels(0, 0));
  // With two images, the second is drawn unchanged for the disabled state; a single image is
  // instead greyed by the image list.
  if (twoImages && list.Count() >= 2)
    list.Draw(canvas, g.X, g.Y, Enabled() ? 0 : 1, true);
  else
    list.Draw(canvas, g.X, g.Y, 0, Enabled());
}

void TkzuButton::DrawCaption(TCanvas* canvas, const std::string& caption) {
  // Without a glyph, the caption is centred by the base class.
  if (glyph_->Empty()) {
    TkzuCustomButton::DrawCaption(canvas, caption);
    return;
  }
  canvas->Brush()->SetStyle(bsClear);
  auto draw = [&](TPoint p, TColor color) {
    canvas->Font()->SetColor(color);
    TRect r{p.X, p.Y, Width(), Height()};
    DrawText(canvas->Handle(), caption.c_str(), int(caption.size()), &r, DT_SINGLELINE | DT_LEFT);
  };
  TPoint p = captionPos_;
  if (!Enabled()) {
    // The same white-then-grey emboss as the base caption, at the stored glyph layout position.
    draw(TPoint{p.X + 1, p.Y + 1}, clWhite);
    draw(p, DisabledTextColor);
    return;
  }
  if (MouseIsDown()) p = TPoint{p.X + 1, p.Y + 1};
  draw(p, Font()->Color());
}

void TkzuButton::DrawFocus(TCanvas* canvas) {
  if (UIStyle() == TkzuUIStyle::Custom) {
    TkzuCustomButton::DrawFocus(canvas);
    return;
  }
  // WinXP, DeepBlue and Protein get the dotted rect; for example, WinXP on an 80 by 27 button
  // draws 3,3,77,24.
  if (UIStyle() != TkzuUIStyle::MacOS && UIStyle() != TkzuUIStyle::BlueGlass) {
    const int d = KZUButtonFocusInset(UIStyle());
    canvas->DrawFocusRect(TRect{d, d, ClientWidth() - d, ClientHeight() - d});
    return;
  }
  // MacOS and BlueGlass instead get a solid line five pixels above the bottom, from x=10 to
  // Width()-10.
  canvas->Pen()->SetColor(FocusLineColor);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  canvas->MoveTo(10, Height() - 5);
  canvas->LineTo(Width() - 10, Height() - 5);
}

// ---- Image button ------------------------------------------------------------------

TkzuImageButton::TkzuImageButton(TComponent* AOwner) : TkzuCustomButton(AOwner) {
  // Four pictures: by the getters below, 0 is normal, 1 mouse over, 2 pressed and 3 disabled.
  for (auto& p : pics_) p = std::make_unique<TPicture>();
}

TkzuImageButton::~TkzuImageButton() = default;

void TkzuImageButton::SetPic(int index, const TPicture* v) {
  // The graphic is copied into the owned picture, and auto size is re-applied, which only index 0
  // can affect.
  pics_[index]->Assign(v);
  ApplyAutoSize();
  Invalidate();
}

void TkzuImageButton::SetStretch(bool v) {
  stretch_ = v;
  Invalidate();
}

void TkzuImageButton::ApplyAutoSize() {
  TGraphic* g = pics_[0]->Graphic();
  // The button is sized only when it has a parent, auto size is on, and the normal picture holds a
  // non-empty graphic.
  if (Parent() && AutoSize() && g && !g->Empty()) SetBounds(Left(), Top(), g->Width(), g->Height());
}

void TkzuImageButton::CopyPic(int index, TBitmap* out) const {
  TGraphic* g = pics_[index]->Graphic();
  // An empty state falls back to the normal picture; if that is empty too, a 0 by 0 bitmap
  // results, which DrawPicture skips.
  if (!g || g->Empty()) g = pics_[0]->Graphic();
  if (!g || g->Empty()) {
    out->SetSize(0, 0);
    return;
  }
  // A bitmap is copied whole; any other graphic is drawn onto a bitmap of its own size.
  if (auto* bmp = dynamic_cast<TBitmap*>(g)) {
    out->Assign(bmp);
    return;
  }
  out->SetSize(g->Width(), g->Height());
  out->Canvas()->Draw(0, 0, g);
}

void TkzuImageButton::GetNormalPicture(TBitmap* picture) { CopyPic(0, picture); }
void TkzuImageButton::GetMouseOnPicture(TBitmap* picture) { CopyPic(1, picture); }
void TkzuImageButton::GetMouseDownPicture(TBitmap* picture) { CopyPic(2, picture); }
void TkzuImageButton::GetDisabledPicture(TBitmap* picture) { CopyPic(3, picture); }

void TkzuImageButton::DrawPicture(TCanvas* canvas, TBitmap* picture) {
  if (picture->Empty()) return;
  // The top-left pixel sets the transparent colour; whether it is used follows the SetTransparent
  // call made in Paint.
  picture->SetTransparentColor(picture->Canvas()->Pixels(0, 0));
  // With stretch on, the picture fills the whole control; otherwise it is drawn unscaled at the
  // origin.
  if (stretch_)
    canvas->StretchDraw(TRect{0, 0, Width(), Height()}, picture);
  else
    canvas->Draw(0, 0, picture);
}
