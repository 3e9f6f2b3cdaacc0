/*
 * Builds the themed title bar: sections and buttons held in owned collections whose changes
 * invalidate the bar, with pictures loaded from the current look unless the look is Custom. Each
 * paint draws the sections, then the buttons from the right edge and the control box at the left,
 * then the caption, into an offscreen bitmap; along the way it records every button's rectangle
 * and which one is under the cursor. Mouse-up clicks that hot button, and a press away from the
 * buttons hands the form to the platform's move loop. When the bar lies on a TkzuForm, it also
 * shapes the form's window region.
 */
#include "themed/forms/KZUTitleBar.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Icons.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Icon.h"
#include "platform/rtl/text/CodePage.h"
#include "platform/ui/dialogs/Dialogs.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/menus/Menus.h"
#include "platform/ui/system/UiMessages.h"
#include "platform/user/User.h"
#include "themed/core/KZUPublic.h"
#include "themed/forms/KZUForm.h"

namespace {

using BT = TkzuTitleBarBtnType;

constexpr int TitleAppIconSize = 16;
constexpr int TitleAppIconRoom = 21;
constexpr int TitleControlBoxGap = 5;
constexpr int TitleCaptionDefaultLeft = 6;
constexpr int TitleDeepBlueCaptionTop = 4;

// Theme entries of a button kind's normal picture; mouse-over and
// mouse-down follow it.
int TitleFirstEntry(BT t) {
  // A kind's mouse-over and mouse-down pictures sit at the next two entries after the one returned
  // here; 0 means the kind has no theme pictures.
  switch (t) {
    case BT::kzuMax: return 51;
    case BT::kzuMin: return 54;
    case BT::kzuClose: return 48;
    case BT::kzuHelp: return 57;
    case BT::kzuControlBox: return 60;
    default: return 0;
  }
}
constexpr int TitleRestoreEntry = 63;

// A missing theme bitmap clears the picture rather than keeping the old one, so a look change
// never leaves pictures from a previous look.
void TitleLoadPicture(TkzuUIStyle style, int entry, TPicture* picture) {
  TBitmap b;
  if (TryLoadThemeBitmap(GetThemeBitmapName(style, entry), b))
    picture->Assign(&b);
  else
    picture->SetGraphic(nullptr);
}

// Treats a missing or empty graphic as no bitmap, so callers only check for null.
TBitmap* TitleBitmap(TPicture* p) { return p && p->Graphic() && !p->Graphic()->Empty() ? p->Bitmap() : nullptr; }

}  // namespace

// Keeps the first two UTF-8 characters and appends "...", so "Hello" becomes "He..." and an empty
// caption becomes "...". A decode length of 0 still advances one byte, so the loop always ends.
std::string ShortTitleCaption(const std::string& caption) {
  std::size_t i = 0;
  for (int n = 0; n < 2 && i < caption.size(); ++n) {
    char32_t cp;
    const std::size_t len = DecodeUtf8Char(caption, i, cp);
    i += len ? len : 1;
  }
  return caption.substr(0, i) + "...";
}

// ---- Buttons ------------------------------------------------------------------------------------

TkzuTitleBarButton::TkzuTitleBarButton(TCollection* collection)
    : picNormal_(std::make_unique<TPicture>()),
      picMouseOn_(std::make_unique<TPicture>()),
      picMouseDown_(std::make_unique<TPicture>()) {
  SetCollection(collection);
}

TkzuTitleBarButton::~TkzuTitleBarButton() = default;

// The bar is found through the collection's owner; an item outside a collection, or owned by
// something else, gets null, and every user below checks for that.
TkzuTitleBar* TkzuTitleBarButton::Bar() const {
  return Collection() ? dynamic_cast<TkzuTitleBar*>(Collection()->Owner()) : nullptr;
}

void TkzuTitleBarButton::Repaint() {
  if (TkzuTitleBar* bar = Bar()) bar->Invalidate();
}

// Copies only from another button; any other source goes to the base class. Copying
// controlBoxMenu_ shares the same popup menu; it is not duplicated.
void TkzuTitleBarButton::Assign(const TPersistent* source) {
  auto* s = dynamic_cast<const TkzuTitleBarButton*>(source);
  if (!s) return TCollectionItem::Assign(source);
  buttonType_ = s->buttonType_;
  transparent_ = s->transparent_;
  top_ = s->top_;
  uiStyle_ = s->uiStyle_;
  picNormal_->Assign(s->picNormal_.get());
  picMouseOn_->Assign(s->picMouseOn_.get());
  picMouseDown_->Assign(s->picMouseDown_.get());
  controlBoxMenu_ = s->controlBoxMenu_;
  Repaint();
}

void TkzuTitleBarButton::SetButtonType(TkzuTitleBarBtnType v) {
  // Any item in the collection already marked kzuControlBox makes this refuse with a message box
  // and keep the old type, so at most one control box can be set through here.
  if (v == BT::kzuControlBox && Collection()) {
    for (int i = 0; i < Collection()->Count(); ++i)
      if (static_cast<TkzuTitleBarButton*>(Collection()->Items(i))->buttonType_ == BT::kzuControlBox) {
        PlainMessageBox("Sorry, only one button's ButtonType property can be \"kzuControlBox\"", "",
                        MB_ICONERROR | MB_OK);
        return;
      }
  }
  buttonType_ = v;
  LoadPictures();
  Repaint();
}

void TkzuTitleBarButton::SetTransparent(bool v) {
  transparent_ = v;
  Repaint();
}

void TkzuTitleBarButton::SetTop(int v) {
  top_ = v;
  Repaint();
}

void TkzuTitleBarButton::SetUIStyle(TkzuUIStyle v) {
  uiStyle_ = v;
  LoadPictures();
  Repaint();
}

void TkzuTitleBarButton::SetControlBoxMenu(TPopupMenu* v) {
  controlBoxMenu_ = v;
  Repaint();
}

void TkzuTitleBarButton::SetPicNormal(const TPicture* v) {
  picNormal_->Assign(v);
  Repaint();
}

void TkzuTitleBarButton::SetPicMouseOn(const TPicture* v) {
  picMouseOn_->Assign(v);
  Repaint();
}

void TkzuTitleBarButton::SetPicMouseDown(const TPicture* v) {
  picMouseDown_->Assign(v);
  Repaint();
}

// A Custom look leaves the transparency, pictures and top as the user set them; only theme looks
// overwrite them.
void TkzuTitleBarButton::LoadPictures() {
  if (uiStyle_ == TkzuUIStyle::Custom) return;
  transparent_ = GetThemeFlag(uiStyle_, 66) != 0;
  int first = TitleFirstEntry(buttonType_);
  if (first) {
    TkzuTitleBar* bar = Bar();
    TCustomForm* form = bar ? bar->ParentForm() : nullptr;
    // A maximized form's Max button takes the restore pictures, so Click reloads after changing
    // the window state.
    if (buttonType_ == BT::kzuMax && form && form->WindowState() == wsMaximized) first = TitleRestoreEntry;
    TitleLoadPicture(uiStyle_, first, picNormal_.get());
    TitleLoadPicture(uiStyle_, first + 1, picMouseOn_.get());
    TitleLoadPicture(uiStyle_, first + 2, picMouseDown_.get());
  }
  // The top comes from the theme even for kinds with no pictures, such as custom buttons.
  top_ = GetThemeInteger(uiStyle_, 69);
}

void TkzuTitleBarButton::Click() {
  TkzuTitleBar* bar = Bar();
  TCustomForm* form = bar ? bar->ParentForm() : nullptr;
  if (!form) return;
  // The form's maximum size is pinned to the work area before any state change, so maximizing
  // fills the work area rather than the whole screen.
  TRect work;
  GetWorkArea(work);
  form->Constraints()->SetMaxHeight(work.Height());
  form->Constraints()->SetMaxWidth(work.Width());
  switch (buttonType_) {
    case BT::kzuMax: {
      if (form->WindowState() == wsMaximized) {
        form->SetWindowState(wsNormal);
      } else {
        form->SetWindowState(wsMaximized);
        // On a TkzuForm the frameless window is also moved to the work area's top-left corner
        // after maximizing.
        if (dynamic_cast<TkzuForm*>(bar->Parent())) SetControlPos(form, TPoint{work.Left, work.Top});
      }
      // The new window state changes both the Max picture (restore or maximize) and the client
      // size, so the pictures and the window region are rebuilt before repainting.
      LoadPictures();
      bar->UpdateRegion();
      bar->Invalidate();
      break;
    }
    case BT::kzuMin:
      // The main form is minimized through a system command, so it goes through the form's own
      // message handling; other forms are shown minimized directly. Without a window handle
      // nothing happens.
      if (Application && form == Application->MainForm() && form->HandleAllocated())
        SendMessage(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
      else if (form->HandleAllocated())
        ShowWindow(form->Handle(), SW_SHOWMINIMIZED);
      break;
    case BT::kzuClose: form->Close(); break;
    case BT::kzuControlBox:
      if (controlBoxMenu_) {
        // The control-box menu opens at the bar's bottom-left corner in screen coordinates.
        const TPoint p = bar->ClientToScreen(TPoint{0, bar->Height()});
        controlBoxMenu_->Popup(p.X, p.Y);
      }
      break;
    default: break;
  }
}

// ---- Sections -----------------------------------------------------------------------------------

TkzuTitleBarSection::TkzuTitleBarSection(TCollection* collection) : picture_(std::make_unique<TPicture>()) {
  SetCollection(collection);
}

TkzuTitleBarSection::~TkzuTitleBarSection() = default;

void TkzuTitleBarSection::Repaint() {
  if (Collection())
    if (auto* bar = dynamic_cast<TkzuTitleBar*>(Collection()->Owner())) bar->Invalidate();
}

void TkzuTitleBarSection::Assign(const TPersistent* source) {
  auto* s = dynamic_cast<const TkzuTitleBarSection*>(source);
  if (!s) return TCollectionItem::Assign(source);
  width_ = s->width_;
  align_ = s->align_;
  picture_->Assign(s->picture_.get());
  stretch_ = s->stretch_;
  autoSize_ = s->autoSize_;
  Repaint();
}

// Autosize only takes the width once a non-empty picture is present; otherwise width_ stays
// unchanged until SetPicture.
void TkzuTitleBarSection::SetAutoSize(bool v) {
  autoSize_ = v;
  if (picture_->Graphic() && !picture_->Graphic()->Empty()) width_ = picture_->Width();
  Repaint();
}

void TkzuTitleBarSection::SetWidth(int v) {
  width_ = v;
  Repaint();
}

void TkzuTitleBarSection::SetAlign(TkzuTitleBarAlign v) {
  // Any item already aligned kzuClient makes this refuse with a message box, so at most one
  // section fills the middle through this setter.
  if (v == TkzuTitleBarAlign::kzuClient && Collection()) {
    for (int i = 0; i < Collection()->Count(); ++i)
      if (static_cast<TkzuTitleBarSection*>(Collection()->Items(i))->align_ == TkzuTitleBarAlign::kzuClient) {
        PlainMessageBox("Sorry, only one section's Align property can be \"kzuClient\"", "", MB_ICONERROR | MB_OK);
        return;
      }
  }
  align_ = v;
  // A client section always stretches; SetStretch keeps this by ignoring false for it.
  if (v == TkzuTitleBarAlign::kzuClient) stretch_ = true;
  Repaint();
}

void TkzuTitleBarSection::SetPicture(const TPicture* v) {
  picture_->Assign(v);
  if (autoSize_) width_ = picture_->Width();
  Repaint();
}

void TkzuTitleBarSection::SetStretch(bool v) {
  stretch_ = v || align_ == TkzuTitleBarAlign::kzuClient;
  Repaint();
}

// ---- Collections --------------------------------------------------------------------------------

TkzuTitleBarButtons::TkzuTitleBarButtons(TkzuTitleBar* bar)
    : TOwnedCollection(bar, CollectionItemClassOf<TkzuTitleBarButton>()) {}

// Any change to an item, or to the list, repaints the owning bar.
void TkzuTitleBarButtons::Update(TCollectionItem* item) {
  TOwnedCollection::Update(item);
  if (auto* bar = dynamic_cast<TkzuTitleBar*>(Owner())) bar->Invalidate();
}

TkzuTitleBarSections::TkzuTitleBarSections(TkzuTitleBar* bar)
    : TOwnedCollection(bar, CollectionItemClassOf<TkzuTitleBarSection>()) {}

void TkzuTitleBarSections::Update(TCollectionItem* item) {
  TOwnedCollection::Update(item);
  if (auto* bar = dynamic_cast<TkzuTitleBar*>(Owner())) bar->Invalidate();
}

// ---- The bar ------------------------------------------------------------------------------------

TkzuTitleBar::TkzuTitleBar(TComponent* AOwner)
    : TCustomPanel(AOwner),
      sections_(std::make_unique<TkzuTitleBarSections>(this)),
      buttons_(std::make_unique<TkzuTitleBarButtons>(this)) {
  // Nothing can be dropped on the bar, and it paints every pixel itself, which is why
  // WM_ERASEBKGND is swallowed in Dispatch.
  ControlStyle &= ~csAcceptsControls;
  ControlStyle |= csOpaque;
  TControl::SetAlign(alTop);
  SetBevelOuter(bvNone);
  Font()->SetName("Tahoma");
  Font()->SetColor(clWhite);
  Font()->SetStyle(fsBold);
  // Buttons other than the control box are laid out right to left in collection order, so these
  // defaults put Close at the far right, then Max, then Min, with the control box at the left.
  for (BT t : {BT::kzuControlBox, BT::kzuClose, BT::kzuMax, BT::kzuMin}) buttons_->Add()->buttonType_ = t;
  // Takes the look of the owning form panel, when there is one, so a bar created on a TkzuForm
  // starts in that panel's look.
  SetUIStyle(GetOwnerFormPanelUIStyle(AOwner));
}

TkzuTitleBar::~TkzuTitleBar() = default;

TCustomForm* TkzuTitleBar::ParentForm() const { return GetParentForm(const_cast<TkzuTitleBar*>(this)); }

// Every look change throws away the sections, including user-made ones. A Custom look leaves the
// bar with no sections and keeps the offsets, buttons and height as they are.
void TkzuTitleBar::SetUIStyle(TkzuUIStyle v) {
  uiStyle_ = v;
  sections_->Clear();
  if (v != TkzuUIStyle::Custom) {
    auto section = [&](int entry) {
      TkzuTitleBarSection* s = sections_->Add();
      TitleLoadPicture(v, entry, s->Picture());
      s->SetAutoSize(true);
      return s;
    };
    // Three strips come from the theme: a left edge, a right edge, and a stretched middle that
    // fills what lies between them.
    section(45);
    section(47)->SetAlign(TkzuTitleBarAlign::kzuRight);
    section(46)->SetAlign(TkzuTitleBarAlign::kzuClient);
    // Theme values set the button offsets, the parent form's minimum width and the corner radius.
    // The region is rebuilt next because it depends on the radius.
    leftBtnXOffset_ = GetThemeInteger(v, 67);
    rightBtnXOffset_ = GetThemeInteger(v, 68);
    if (TCustomForm* form = ParentForm()) form->Constraints()->SetMinWidth(GetThemeInteger(v, 6));
    CornerRadius = GetThemeInteger(v, 7);
    UpdateRegion();
    for (int i = 0; i < buttons_->Count(); ++i) buttons_->Items(i)->SetUIStyle(v);
    // The bar's height follows the first section's picture, the left edge built above.
    SetAutoSize(true);
  }
  Invalidate();
}

void TkzuTitleBar::SetAutoSize(bool v) {
  autoSize_ = v;
  // With no sections there is no picture to size by, so autosize switches itself off.
  if (sections_->Count() == 0) {
    autoSize_ = false;
    return;
  }
  if (autoSize_) SetHeight(sections_->Items(0)->Picture()->Height());
}

void TkzuTitleBar::SetSections(const TkzuTitleBarSections* v) { sections_->Assign(v); }
void TkzuTitleBar::SetButtons(const TkzuTitleBarButtons* v) { buttons_->Assign(v); }

void TkzuTitleBar::SetButtonInterval(int v) {
  buttonInterval_ = v;
  Invalidate();
}

void TkzuTitleBar::SetCaption(const std::string& v) {
  caption_ = v;
  Invalidate();
}

void TkzuTitleBar::SetFormActive(bool v) {
  formActive_ = v;
  Invalidate();
}

void TkzuTitleBar::SetLeftBtnXOffset(int v) {
  leftBtnXOffset_ = v;
  Invalidate();
}

void TkzuTitleBar::SetRightBtnXOffset(int v) {
  rightBtnXOffset_ = v;
  Invalidate();
}

void TkzuTitleBar::SetDrawAppIcon(bool v) {
  drawAppIcon_ = v;
  Invalidate();
}

// Button rectangles are only filled in by painting, so before the first paint every index gives an
// empty rectangle; an out-of-range index does too.
TRect TkzuTitleBar::ButtonRect(int index) const {
  return index >= 0 && index < int(buttonRects_.size()) ? buttonRects_[std::size_t(index)] : TRect{};
}

// Only applies to a bar placed on a TkzuForm whose form has a window handle; otherwise the window
// shape is left alone.
void TkzuTitleBar::UpdateRegion() {
  auto* panel = dynamic_cast<TkzuForm*>(Parent());
  TCustomForm* form = panel ? ParentForm() : nullptr;
  if (!form || !form->HandleAllocated()) return;
  // The client rectangle where it lies in the window: a form that keeps a
  // system frame (an MDI child) would otherwise lose its right and bottom.
  RECT wr{};
  GetWindowRect(form->Handle(), &wr);
  const TPoint origin = form->ClientToScreen(TPoint{0, 0});
  const TRect c = Bounds(origin.X - wr.Left, origin.Y - wr.Top, form->ClientWidth(), form->ClientHeight());
  const int w = CornerRadius;
  // The rounded rectangle rounds all four corners; the two 2w-by-2w squares added at the bottom
  // corners square them off again, so only the top corners stay round. With CornerRadius 7 each
  // square is 14 by 14.
  HRGN rgn = CreateRoundRectRgn(c.Left, c.Top, c.Right + 1, c.Bottom + 1, w, w);
  HRGN left = CreateRectRgn(c.Left, c.Bottom - 2 * w, c.Left + 2 * w, c.Bottom);
  HRGN right = CreateRectRgn(c.Right - 2 * w, c.Bottom - 2 * w, c.Right, c.Bottom);
  CombineRgn(rgn, rgn, left, RGN_OR);
  CombineRgn(rgn, rgn, right, RGN_OR);
  DeleteObject(left);
  DeleteObject(right);
  // At design time the region is built and then thrown away, so the designer's form keeps its
  // normal shape.
  if (ComponentState() & csDesigning)
    DeleteObject(rgn);
  else
    SetWindowRgn(form->Handle(), rgn, TRUE);  // the window owns it now
}

void TkzuTitleBar::Paint() {
  // Everything is drawn into an offscreen bitmap and copied in a single step, so the bar never
  // shows a half-drawn frame.
  TBitmap off(Width(), Height(), pf24bit);
  TCanvas* c = off.Canvas();
  c->Font()->Assign(Font());
  c->Brush()->SetColor(Color());
  c->FillRect(TRect{0, 0, Width(), Height()});
  c->Brush()->SetStyle(bsClear);
  DrawSections(c);
  DrawButtonsAndCaption(c);
  Canvas()->Draw(0, 0, &off);
}

void TkzuTitleBar::DrawSections(TCanvas* canvas) {
  const int h = Height(), width = Width();
  // The -1 and width+1 starting edges make the first left section start at 0 and the first right
  // section end at width. With width 200, a 10-pixel left section covers 0..10 and l becomes 9. A
  // 12-pixel right section covers 188..200 and r becomes 189. The client section then spans
  // 10..188.
  int l = -1, r = width + 1;
  TkzuTitleBarSection* client = nullptr;
  auto draw = [&](TkzuTitleBarSection* s, int x, int right) {
    TBitmap* b = TitleBitmap(s->Picture());
    if (!b) return;
    if (s->Stretch()) {
      canvas->StretchDraw(TRect{x, 0, right, h}, b);
    } else {
      // Only what the picture has: a narrower picture leaves the rest.
      const int cw = std::min(s->Width(), b->Width()), ch = std::min(h, b->Height());
      if (cw > 0 && ch > 0) canvas->CopyRect(TRect{x, 0, x + cw, ch}, b->Canvas(), TRect{0, 0, cw, ch});
    }
  };
  for (int i = 0; i < sections_->Count(); ++i) {
    TkzuTitleBarSection* s = sections_->Items(i);
    switch (s->Align()) {
      case TkzuTitleBarAlign::kzuLeft:
        draw(s, l + 1, l + 1 + s->Width());
        l += s->Width();
        break;
      case TkzuTitleBarAlign::kzuRight:
        // A right section is drawn only while width - l still holds its width; otherwise it is
        // skipped and r stays put.
        if (width - l >= s->Width()) {
          draw(s, r - s->Width() - 1, r - 1);
          r -= s->Width();
        }
        break;
      case TkzuTitleBarAlign::kzuClient: client = s; break;
    }
  }
  // The client section is drawn last, into whatever gap the left and right sections leave, and
  // only if that gap is positive.
  if (client && r - 1 > l + 1) draw(client, l + 1, r - 1);
}

void TkzuTitleBar::DrawButton(TCanvas* canvas, TkzuTitleBarButton* b, int index, int x, const TPoint& cursor) {
  TBitmap* normal = TitleBitmap(b->PicNormal());
  const int pw = normal ? normal->Width() : 0, ph = normal ? normal->Height() : 0;
  // The hit rectangle always takes the normal picture's size. A button with no normal picture gets
  // zero width and can never become hot.
  const TRect r{x, b->Top(), x + pw, b->Top() + ph};
  buttonRects_[std::size_t(index)] = r;
  const bool over = pw > 0 && PointInsideRect(cursor, r);
  if (over) hotButton_ = index;
  // The picture is mouse-down when hovered while pressed, mouse-on when just hovered, otherwise
  // normal. A missing state picture draws nothing, but the rectangle is still recorded.
  TBitmap* pic = over && pressed_ ? TitleBitmap(b->PicMouseDown()) : over ? TitleBitmap(b->PicMouseOn()) : normal;
  if (!pic) return;
  TBitmap work;
  work.Assign(pic);
  work.SetTransparent(b->Transparent());
  canvas->Draw(x, b->Top(), &work);
}

void TkzuTitleBar::DrawButtonsAndCaption(TCanvas* canvas) {
  POINT sp{};
  GetCursorPos(&sp);
  // The hot button comes from the cursor position at paint time, which is why MouseMove and
  // mouse-leave repaint: that keeps the hot button and hover pictures current.
  const TPoint cursor = ScreenToClient(TPoint{sp.X, sp.Y});
  hotButton_ = -1;
  buttonRects_.assign(std::size_t(buttons_->Count()), TRect{});
  // Each button moves x left by its width plus buttonInterval_ plus 1. With Width 300, offset -5,
  // interval 2 and a 20-pixel Close button, x = 296 - 23 = 273.
  int x = Width() + rightBtnXOffset_ + 1;
  int leftmostRight = x;
  int controlBox = -1;
  for (int i = 0; i < buttons_->Count(); ++i) {
    TkzuTitleBarButton* b = buttons_->Items(i);
    if (b->ButtonType() == BT::kzuControlBox) {
      controlBox = i;
      continue;
    }
    TBitmap* normal = TitleBitmap(b->PicNormal());
    x -= (normal ? normal->Width() : 0) + buttonInterval_ + 1;
    DrawButton(canvas, b, i, x, cursor);
    // Ends as the left edge of the leftmost right-side button, which bounds the caption's room.
    leftmostRight = x;
  }
  int x0 = leftBtnXOffset_;
  if (controlBox >= 0) {
    TkzuTitleBarButton* b = buttons_->Items(controlBox);
    // With the app icon shown, the control box is hit-tested as a 16-pixel square placed 3 pixels
    // in and takes 21 pixels of room. Otherwise it uses its own picture plus a 5-pixel gap.
    if (drawAppIcon_) {
      const TRect r{x0 + 3, b->Top(), x0 + 3 + TitleAppIconSize, b->Top() + TitleAppIconSize};
      buttonRects_[std::size_t(controlBox)] = r;
      if (PointInsideRect(cursor, r)) hotButton_ = controlBox;
      TIcon* icon = Application ? Application->Icon() : nullptr;
      if (icon && !icon->Empty())
        DrawIconEx(canvas->Handle(), r.Left, r.Top, icon->Handle(), TitleAppIconSize, TitleAppIconSize, 0, nullptr,
                   DI_NORMAL);
      x0 += TitleAppIconRoom;
    } else {
      DrawButton(canvas, b, controlBox, x0, cursor);
      TBitmap* normal = TitleBitmap(b->PicNormal());
      x0 += (normal ? normal->Width() : 0) + TitleControlBoxGap;
    }
  }
  // With no control box and a zero left offset, the caption starts 6 pixels in rather than at the
  // edge.
  if (x0 == 0) x0 = TitleCaptionDefaultLeft;
  captionLeft_ = x0;
  TColor colour = Font()->Color();
  // An inactive form always gets the inactive caption colour; an active form gets black in the
  // MacOS look and the font colour in any other.
  if (!formActive_)
    colour = clInactiveCaption;
  else if (uiStyle_ == TkzuUIStyle::MacOS)
    colour = clBlack;
  canvas->Font()->SetColor(colour);
  canvas->Brush()->SetStyle(bsClear);
  std::string text = caption_;
  // A caption wider than the space up to the buttons is cut to its first two characters plus
  // "..."; shownCaption_ keeps what was actually drawn.
  if (canvas->TextWidth(text) > leftmostRight - x0) text = ShortTitleCaption(caption_);
  shownCaption_ = text;
  // The DeepBlue look puts text at a fixed top of 4; every other look centres it vertically.
  const int y = uiStyle_ == TkzuUIStyle::DeepBlue ? TitleDeepBlueCaptionTop : (Height() - canvas->TextHeight(text)) / 2;
  canvas->TextOut(x0, y, text);
}

void TkzuTitleBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseDown(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft) return;
  pressed_ = true;
  Repaint();
  TCustomForm* form = ParentForm();
  // A press that hits no button starts a drag, but only for a form that is not maximized. Capture
  // is released and pressed_ cleared first, because the platform's move loop takes the mouse-up
  // and the bar never sees it.
  if (hotButton_ < 0 && form && form->WindowState() != wsMaximized && form->HandleAllocated()) {
    ReleaseCapture();
    pressed_ = false;
    POINT p{};
    GetCursorPos(&p);
    auto alive = AliveToken();
    // The platform's move loop runs until the button comes up.
    SendMessage(form->Handle(), WM_NCLBUTTONDOWN, HTCAPTION, PointToLParam(p));
    if (!*alive) return;
  }
}

void TkzuTitleBar::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseMove(Shift, X, Y);
  Repaint();
}

void TkzuTitleBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseUp(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft) return;
  auto alive = AliveToken();
  // Acts on the hot button from the last paint, not on the mouse-up point.
  const int hot = hotButton_;
  if (hot >= 0 && hot < buttons_->Count()) {
    TkzuTitleBarButton* b = buttons_->Items(hot);
    const BT type = b->ButtonType();
    // Click may close the form and free the bar, so the alive token is checked before touching
    // members again; it is checked again after the user's handler.
    b->Click();
    // A closed form may have freed the bar.
    if (!*alive) return;
    // Custom and help buttons also get Click, which does nothing for them; their handlers receive
    // the button's index.
    if (type == BT::kzuCustom && OnCustomBtnsClick)
      OnCustomBtnsClick(this, hot);
    else if (type == BT::kzuHelp && OnHelpBtnClick)
      OnHelpBtnClick(this, hot);
    if (!*alive) return;
  }
  pressed_ = false;
  Repaint();
}

void TkzuTitleBar::DblClick() {
  TCustomPanel::DblClick();
  // Only a double click on the bar's background toggles maximize, through the first Max button;
  // with no Max button nothing happens.
  if (hotButton_ >= 0) return;
  for (int i = 0; i < buttons_->Count(); ++i)
    if (buttons_->Items(i)->ButtonType() == BT::kzuMax) {
      buttons_->Items(i)->Click();
      return;
    }
}

void TkzuTitleBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // The background is never erased because Paint covers the whole bar, which avoids flicker.
    case WM_ERASEBKGND: Message.Result = 1; return;
    // Repaints on leaving so the hover picture goes back to normal.
    case CM_MOUSELEAVE:
      TCustomPanel::Dispatch(Message);
      Invalidate();
      return;
    // Repaints because the caption is drawn with this font.
    case CM_FONTCHANGED:
      TCustomPanel::Dispatch(Message);
      Invalidate();
      return;
  }
  TCustomPanel::Dispatch(Message);
}
