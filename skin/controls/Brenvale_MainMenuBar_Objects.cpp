// The things on the main menu bar: the root object with its hover and
// morph, the child system buttons and the menu items (layout and fit,
// the skinned and default looks, sub-menus and commands).
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/threads/Clock.h"
#include "platform/user/User.h"
#include "skin/controls/Brenvale_MainMenuBar.h"
#include "skin/engine/SPUtils.h"
#include "skin/engine/SkinData.h"
#include "skin/engine/SkinDataObjects.h"
#include "skin/engine/SkinStrings.h"
#include "skin/engine/speffbmp.h"
#include "skin/windows/SkinMenus.h"

namespace {

constexpr TColor kMenuBarNavy = 0x00800000;     // RGB (0, 0, 128)
constexpr TColor kMenuBarDownFill = 0x00B59385;  // RGB (133, 147, 181)
constexpr TColor kMenuBarHotFill = 0x00D2BDB6;   // RGB (182, 189, 210)

// The default look's frame and fill of an object of size w x h.
void MenuBarDefaultFace(TCanvas* c, int w, int h, bool down, bool hot) {
  if (down || hot) {
    c->Brush()->SetColor(kMenuBarNavy);
    c->FillRect(TRect{0, 0, w, h});
    c->Brush()->SetColor(down ? kMenuBarDownFill : kMenuBarHotFill);
    c->FillRect(TRect{1, 1, w - 1, h - 1});
  } else {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect{0, 0, w, h});
  }
}

// The charset of the skin's resource strings, else the given font's.
void MenuBarCharset(TCanvas* c, TspSkinData* data, const TFont* fallback) {
  if (data && data->ResourceStrData())
    c->Font()->SetCharset(data->ResourceStrData()->CharSet);
  else
    c->Font()->SetCharset(fallback->Charset());
}

}  // namespace

// ---- The root object ------------------------------------------------------------------------

TspMenuBarObject::TspMenuBarObject(TspSkinMainMenuBar* AMenuBar, TspDataSkinObject* D) : MenuBar(AMenuBar) {
  // A null description leaves the defaults: empty rectangles, no picture and no morphing, so the
  // default look is drawn.
  if (!D) return;
  IDName = D->SectionName;
  SkinRect = D->skinrect;
  ActiveSkinRect = D->activeskinrect;
  // DownRect starts as the active look; the button constructor replaces it with the button's own
  // down rectangle.
  DownRect = D->activeskinrect;
  Morphing = D->morphing;
  MorphKind = D->morphkind;
  // The object sits where its skin rectangle lies until layout places it; for items, Fit sets it
  // at every draw.
  ObjectRect = SkinRect;
  if (AMenuBar && AMenuBar->SkinData()) Picture = AMenuBar->SkinData()->GetActivePicture(D->activepictureindex);
}

// Morphing needs both the description's flag and the skin's effects switch; without either,
// StartMorph shows the new state at once through Redraw.
bool TspMenuBarObject::CanMorphing() const {
  return Morphing && MenuBar && MenuBar->SkinData() && MenuBar->SkinData()->EnableSkinEffects;
}

// A pressed object that has its own down image does not count as morphing: the down image is drawn
// instead of a blend.
bool TspMenuBarObject::IsMorphing() const { return (!Down || IsNullRect(DownRect)) && MorphRunning(); }

void TspMenuBarObject::StartMorph() {
  if (CanMorphing())
    MenuBar->StartMorphTimer();
  else
    Redraw();
}

void TspMenuBarObject::MouseEnter() {
  PointerInside = true;
  Active = true;
  StartMorph();
}

void TspMenuBarObject::MouseLeave() {
  PointerInside = false;
  Active = false;
  StartMorph();
}

void TspMenuBarObject::SetMorphRatio(double v) { MorphRatio = std::clamp(v, 0.0, 1.0); }

// Each step moves the ratio 0.2 toward the target: 0, 0.2, 0.4 and so on up to 1.0 while Active,
// and back down while not. The clamp stops it at the ends, where MorphRunning turns false.
void TspMenuBarObject::MorphStep() {
  SetMorphRatio(MorphRatio + (Active ? 0.2 : -0.2));
  Redraw();
}

// Without a window handle there is nothing to draw into, so the call does nothing.
void TspMenuBarObject::Redraw() {
  if (!MenuBar || !MenuBar->HandleAllocated()) return;
  // A transparent item needs the bar's background under it, so it repaints through the bar's own
  // painting rather than straight onto the window DC.
  if (MenuBar->ItemTransparent && MenuBar->Description()) {
    MenuBar->Invalidate();
    return;
  }
  if (!Visible) return;
  // Draws onto the window DC outside of painting; the canvas drops the handle before the DC is
  // released, so it never holds a released DC.
  HDC dc = GetDC(MenuBar->Handle());
  if (!dc) return;
  TCanvas c;
  c.SetHandle(dc);
  Draw(&c);
  c.SetHandle(nullptr);
  ReleaseDC(MenuBar->Handle(), dc);
}

// ---- Child system buttons --------------------------------------------------------------------

TspSkinMainMenuBarButton::TspSkinMainMenuBarButton(TspSkinMainMenuBar* AMenuBar, TspDataSkinMainMenuBarButton* D)
    : TspMenuBarObject(AMenuBar, D) {
  // A button with no description stays unskinned and draws the default look.
  if (!D) return;
  Skinned = true;
  Command = int(D->command);
  // Unlike the other objects, a button takes its pressed image from its own down rectangle.
  DownRect = D->downrect;
}

void TspSkinMainMenuBarButton::DrawDefault(TCanvas* Cnvs) {
  const int w = ObjectRect.Width(), h = ObjectRect.Height();
  if (w <= 0 || h <= 0) return;
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(w, h);
  TCanvas* c = B.Canvas();
  // The pressed face shows only while the pointer is still over the button; a button held down
  // after the pointer left draws hot.
  MenuBarDefaultFace(c, w, h, Down && PointerInside, PointerInside || Down);
  const int shift = Down && PointerInside ? 1 : 0;
  // The glyph is centred and nudged one pixel down-right while pressed: a 16x14 button gives x=3,
  // y=3, or 4,4 when pressed.
  const int x = w / 2 - 5 + shift, y = h / 2 - 4 + shift;
  const TColor color = Enabled ? clBtnText : clBtnShadow;
  switch (Command) {
    case mbcClose: DrawCloseImage(c, x, y, color); break;
    case mbcRestore: DrawRestoreImage(c, x, y, color); break;
    case mbcMinimize: DrawMinimizeImage(c, x, y, color); break;
    // Any command other than the first three, mbcSysMenu included, draws the system-menu glyph.
    default: DrawSysMenuImage(c, x, y, color); break;
  }
  Cnvs->Draw(ObjectRect.Left, ObjectRect.Top, &B);
}

void TspSkinMainMenuBarButton::Draw(TCanvas* Cnvs) {
  if (!Skinned || !Picture) {
    DrawDefault(Cnvs);
    return;
  }
  const int w = ObjectRect.Width(), h = ObjectRect.Height();
  if (w <= 0 || h <= 0) return;
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(w, h);
  // Copies a source rectangle of the skin picture into a w x h bitmap; CopyRect stretches when the
  // sizes differ.
  auto copy = [&](TBitmap* to, const TRect& src) {
    to->SetPixelFormat(pf24bit);
    to->SetSize(w, h);
    to->Canvas()->CopyRect(TRect{0, 0, w, h}, Picture->Canvas(), src);
  };
  // Order of precedence: pressed with the pointer inside, then the normal-to-active blend at
  // MorphRatio, then the active look, then the normal look.
  if (Down && PointerInside && !IsNullRect(DownRect)) {
    copy(&B, DownRect);
  } else if (CanMorphing() && MorphRunning() && !IsNullRect(ActiveSkinRect)) {
    TBitmap act;
    copy(&B, SkinRect);
    copy(&act, ActiveSkinRect);
    TspEffectBmp a(B.Handle()), b(act.Handle());
    a.MorphByKind(&b, MorphRatio, MorphKind);
    a.Draw(B.Canvas()->Handle(), 0, 0);
  } else if (Active && !IsNullRect(ActiveSkinRect)) {
    copy(&B, ActiveSkinRect);
  } else {
    copy(&B, SkinRect);
  }
  Cnvs->Draw(ObjectRect.Left, ObjectRect.Top, &B);
}

void TspSkinMainMenuBarButton::RunCommand() {
  // Commands act only on the child maximized in the skinned way; with no such child or no
  // controller for it, nothing happens.
  TCustomForm* child = MenuBar->MaximizedChild();
  TspBrenvale* k = child ? FindController(child) : nullptr;
  if (!k) return;
  switch (Command) {
    case mbcClose: child->Close(); break;
    case mbcRestore: k->ChangeWindowState(spwsNormal); break;
    case mbcMinimize: k->ChangeWindowState(spwsMinimized); break;
    case mbcSysMenu: {
      TspBrenvale* bar = MenuBar->Brenvale();
      if (!bar || !bar->SkinMenu) return;
      MenuBar->Invalidate();
      // The menu is anchored to the button's rectangle in screen coordinates.
      const TPoint tl = MenuBar->ClientToScreen(TPoint{ObjectRect.Left, ObjectRect.Top});
      const TRect r{tl.X, tl.Y, tl.X + ObjectRect.Width(), tl.Y + ObjectRect.Height()};
      // Menus use the controller's menu skin when it has one, else its own skin.
      TspSkinData* data = bar->MenusSkinData ? bar->MenusSkinData : bar->SkinData();
      MenuBar->PopupThroughController(k->GetSystemMenuItems(), nullptr, 0, r, MenuBar->PopupToUp, MenuBar, data);
      break;
    }
    default: break;
  }
}

void TspSkinMainMenuBarButton::MouseDown(int, int, TMouseButton Button) {
  if (!Enabled || Button != TMouseButton::mbLeft) return;
  if (!Down) {
    Down = true;
    // The ratio jumps to full, so no blend plays under the down image, and after release a
    // departing pointer fades the button out from the active look.
    if (CanMorphing() && !IsNullRect(DownRect)) MorphRatio = 1.0;
    Redraw();
  }
  // The system menu opens at once; the others run on release.
  if (Command == mbcSysMenu) {
    MenuBar->SysPressed = true;
    MenuBar->SysPressTime = GetTickCount();
    RunCommand();
  }
}

void TspSkinMainMenuBarButton::MouseUp(int, int, TMouseButton Button) {
  // The system button did its work on press, so its release is ignored.
  if (!Enabled || Button != TMouseButton::mbLeft || Command == mbcSysMenu) return;
  Down = false;
  Redraw();
  // Active, set on enter and cleared on leave, decides below whether the command runs: releasing
  // after dragging off the button cancels it.
  if (CanMorphing()) StartMorph();
  // The command may free the child and rebuild the bar: nothing after it.
  if (Active) RunCommand();
}

void TspSkinMainMenuBarButton::MouseEnter() {
  // While the system menu opened from this button is up, crossing it only tracks the pointer and
  // the pressed look stays.
  if (Down && Command == mbcSysMenu) {
    PointerInside = Active = true;
    return;
  }
  // A pressed morphing button switches its look at once instead of blending.
  if (Down && CanMorphing()) {
    PointerInside = Active = true;
    Redraw();
    return;
  }
  TspMenuBarObject::MouseEnter();
}

void TspSkinMainMenuBarButton::MouseLeave() {
  if (Down && Command == mbcSysMenu) {
    // A full ratio means the button fades from the active look once it is released.
    if (CanMorphing()) MorphRatio = 1.0;
    Active = PointerInside = false;
    return;
  }
  if (Down && CanMorphing()) {
    Active = PointerInside = false;
    Redraw();
    return;
  }
  TspMenuBarObject::MouseLeave();
}

void TspSkinMainMenuBarButton::DblClick() {
  if (Command != mbcSysMenu) return;
  TspBrenvale* bar = MenuBar->Brenvale();
  TCustomForm* child = MenuBar->MaximizedChild();
  // Closing the menus can destroy the bar, so the token is taken first and checked after each call
  // out.
  const auto alive = MenuBar->AliveToken();
  if (bar) {
    bar->CloseSkinMenus();
    if (!*alive) return;
    if (bar->SkinMenuOpen) bar->SkinMenuClosed();
    if (!*alive) return;
  }
  if (child) child->Close();
}

// ---- Items --------------------------------------------------------------------------------------

TspSkinMainMenuBarItem::TspSkinMainMenuBarItem(TspSkinMainMenuBar* AMenuBar, TspDataSkinMainMenuBarItem* D)
    : TspMenuBarObject(AMenuBar, D) {
  if (D) {
    Skinned = true;
    FontName = D->fontname;
    FontHeight = D->fontheight;
    FontStyle = D->fontstyle;
    UnEnabledFontColor = TColor(D->unenabledfontColor);
    FontColor = TColor(D->fontcolor);
    ActiveFontColor = TColor(D->activefontcolor);
    DownFontColor = TColor(D->downfontcolor);
    TextRect = D->textrect;
    ItemDownRect = D->downrect;
    ItemLeftOffset = D->itemleftoffset;
    ItemRightOffset = D->itemrightoffset;
    StretchEffect = D->stretcheffect;
    AnimateSkinRect = D->animateskinrect;
    FrameCount = D->framecount;
    AnimateInterval = D->animateinterval;
    InActiveAnimation = D->inactiveanimation;
  }
  // A missing down rectangle falls back to the active look, else to the normal one, so a pressed
  // item always has an image.
  if (IsNullRect(ItemDownRect)) ItemDownRect = IsNullRect(ActiveSkinRect) ? SkinRect : ActiveSkinRect;
  // With no active image there is nothing to blend toward.
  if (IsNullRect(ActiveSkinRect)) Morphing = false;
}

// At least one frame is required, which also guards the divisions by FrameCount in DrawSkinned.
bool TspSkinMainMenuBarItem::CanAnimate() const {
  return !IsNullRect(AnimateSkinRect) && FrameCount > 0 && MenuBar && MenuBar->SkinData() &&
         MenuBar->SkinData()->EnableSkinEffects;
}

void TspSkinMainMenuBarItem::SetItemFont(TCanvas* C) const {
  // The skin font is used only with UseSkinFont, a skinned item and a description in use; an empty
  // font name falls back to Arial.
  if (MenuBar->UseSkinFont && Skinned && MenuBar->Description()) {
    C->Font()->SetName(FontName.empty() ? "Arial" : FontName);
    C->Font()->SetStyle(FontStyle);
    C->Font()->SetHeight(FontHeight);
  } else {
    C->Font()->Assign(MenuBar->DefItemFont());
  }
  // The charset is set after both branches, so it overrides the charset copied by Assign.
  MenuBarCharset(C, MenuBar->SkinData(), MenuBar->DefItemFont());
}

bool TspSkinMainMenuBarItem::Fit() {
  TBitmap scratch(1, 1, pf24bit);
  TCanvas* sc = scratch.Canvas();
  SetItemFont(sc);
  TRect m{0, 0, 0, 0};
  const std::string caption = MenuItem ? MenuItem->Caption() : IDName;
  DrawWideText(sc, caption, m, DT_CALCRECT | DT_CENTER);
  const int W = m.Width();
  // The item starts at the right edge of the last item before it in ObjectList, skipping buttons;
  // a result of 0 means it is the first item and starts at FittedItemsRect.Left.
  int left = 0;
  for (auto& o : MenuBar->ObjectList) {
    if (o.get() == this) break;
    if (auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get())) left = it->ObjectRect.Right;
  }
  const TRect& items = MenuBar->FittedItemsRect;
  if (left == 0) left = items.Left;
  const int top = items.Top;
  const bool skinned = Skinned && MenuBar->Description();
  // Skinned width is the skin width minus the text slot plus the measured caption and 2: a skin 60
  // wide with a text slot from 10 to 50 and a 30-pixel caption gives 60+10-50+30+2 = 52.
  if (skinned)
    ObjectRect = TRect{left, top, left + SkinRect.Width() + TextRect.Left - TextRect.Right + W + 2,
                       top + SkinRect.Height()};
  else
    ObjectRect = TRect{left, top, left + W + 12, items.Bottom};
  // With ScrollMenu the last 5 pixels are kept for the overflow marker.
  const int limit = MenuBar->ScrollMenu ? items.Right - 5 : items.Right;
  // An item past the limit is disabled and not drawn. Enabled is saved only on the first miss, so
  // repeated passes keep the real value, and it is restored once the item fits again.
  if (ObjectRect.Right > limit) {
    MenuBar->Overflow = true;
    if (Fits) {
      SavedEnabled = Enabled;
      Enabled = false;
      Fits = false;
    }
    return false;
  }
  if (!Fits) {
    Fits = true;
    Enabled = SavedEnabled;
  }
  return true;
}

void TspSkinMainMenuBarItem::DrawCaption(TCanvas* C, TRect R, bool Selected, UINT Format) {
  // An owner-draw handler replaces the caption drawing entirely.
  if (MenuItem && MenuItem->OnDrawItem) {
    MenuItem->OnDrawItem(MenuItem, C, R, Selected);
    return;
  }
  DrawWideText(C, MenuItem ? MenuItem->Caption() : IDName, R, Format);
}

void TspSkinMainMenuBarItem::BuildImage(TBitmap* B, const TRect& Source, bool ActiveLook, TCanvas* Bar) {
  const int w = ObjectRect.Width(), h = ObjectRect.Height();
  B->SetPixelFormat(pf24bit);
  B->SetSize(std::max(w, 0), std::max(h, 0));
  // Without a picture the bitmap is still sized but left blank.
  if (!Picture || w <= 0 || h <= 0) return;
  // Only the normal look of a transparent item copies from Bar, which must already hold the
  // background at ObjectRect.
  if (MenuBar->ItemTransparent && Source == SkinRect && Bar) {
    // The bar's background shows through.
    B->Canvas()->CopyRect(TRect{0, 0, w, h}, Bar, ObjectRect);
  } else {
    TBitmap strip;
    // Builds a strip of width w from Source, keeping the left and right offsets; StretchEffect
    // applies only to active looks.
    CreateHSkinImage(ItemLeftOffset, ItemRightOffset, &strip, Picture, Source, w, ActiveLook && StretchEffect);
    B->Canvas()->Draw(0, 0, &strip);
  }
  TCanvas* c = B->Canvas();
  SetItemFont(c);
  c->Brush()->SetStyle(bsClear);
  TColor color;
  // Font colour precedence: down, then active, then the enabled or disabled colour from the menu
  // item.
  if (Down)
    color = DownFontColor;
  else if (ActiveLook)
    color = ActiveFontColor;
  else
    color = (!MenuItem || MenuItem->Enabled()) ? FontColor : UnEnabledFontColor;
  c->Font()->SetColor(color);
  // The caption is measured from TextRect's top-left and widened by the same 2 pixels that Fit
  // adds.
  TRect r{TextRect.Left, TextRect.Top, TextRect.Left, TextRect.Top};
  DrawWideText(c, MenuItem ? MenuItem->Caption() : IDName, r, DT_CALCRECT | DT_CENTER);
  r.Right += 2;
  DrawCaption(c, r, ActiveLook, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void TspSkinMainMenuBarItem::DrawSkinned(TCanvas* Cnvs) {
  if (IsNullRect(SkinRect) || IsNullRect(TextRect)) return;
  TBitmap image;
  if (Down) {
    BuildImage(&image, ItemDownRect, true, Cnvs);
  } else if (CanAnimate() && AnimFrame >= 1 && AnimFrame <= FrameCount) {
    TRect band = AnimateSkinRect;
    // Frames are stacked vertically when the strip is taller than the item's skin, else side by
    // side: a strip 200 wide with 5 frames gives 40-pixel bands, and frame 3 spans Left+80 to
    // Left+120.
    if (SkinRect.Height() < AnimateSkinRect.Height()) {
      const int bh = AnimateSkinRect.Height() / FrameCount;
      band = TRect{AnimateSkinRect.Left, AnimateSkinRect.Top + (AnimFrame - 1) * bh, AnimateSkinRect.Right,
                   AnimateSkinRect.Top + AnimFrame * bh};
    } else {
      const int bw = AnimateSkinRect.Width() / FrameCount;
      band = TRect{AnimateSkinRect.Left + (AnimFrame - 1) * bw, AnimateSkinRect.Top,
                   AnimateSkinRect.Left + AnimFrame * bw, AnimateSkinRect.Bottom};
    }
    BuildImage(&image, band, true, Cnvs);
  } else if (CanMorphing() && MorphRunning()) {
    TBitmap act;
    BuildImage(&image, SkinRect, false, Cnvs);
    BuildImage(&act, ActiveSkinRect, true, Cnvs);
    // A zero-sized item leaves the bitmaps empty, and then no blend is made.
    if (!image.Empty() && !act.Empty()) {
      TspEffectBmp a(image.Handle()), b(act.Handle());
      a.MorphByKind(&b, MorphRatio, MorphKind);
      a.Draw(image.Canvas()->Handle(), 0, 0);
    }
  } else if (Active) {
    BuildImage(&image, IsNullRect(ActiveSkinRect) ? SkinRect : ActiveSkinRect, true, Cnvs);
  } else {
    BuildImage(&image, SkinRect, false, Cnvs);
  }
  if (!image.Empty() && Picture) Cnvs->Draw(ObjectRect.Left, ObjectRect.Top, &image);
}

void TspSkinMainMenuBarItem::DrawDefault(TCanvas* Cnvs) {
  const int w = ObjectRect.Width(), h = ObjectRect.Height();
  if (w <= 0 || h <= 0) return;
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(w, h);
  TCanvas* c = B.Canvas();
  MenuBarDefaultFace(c, w, h, Down, PointerInside);
  c->Font()->Assign(MenuBar->DefItemFont());
  MenuBarCharset(c, MenuBar->SkinData(), MenuBar->DefItemFont());
  c->Brush()->SetStyle(bsClear);
  TRect m{0, 0, w, 0};
  DrawWideText(c, MenuItem ? MenuItem->Caption() : IDName, m, DT_CALCRECT | DT_CENTER);
  const int th = m.Height();
  // The caption is centred vertically: h=20 and th=14 give a band from 3 to 17, shifted one pixel
  // down-right while pressed.
  TRect r{0, h / 2 - th / 2, w, h / 2 - th / 2 + th};
  if (Down) r = TRect{r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
  DrawCaption(c, r, Active, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  Cnvs->Draw(ObjectRect.Left, ObjectRect.Top, &B);
}

void TspSkinMainMenuBarItem::Draw(TCanvas* Cnvs) {
  // Layout is recomputed at every draw and depends on the items before this one, so items must be
  // drawn in ObjectList order.
  if (!Fit()) return;
  if (Skinned && MenuBar->Description())
    DrawSkinned(Cnvs);
  else
    DrawDefault(Cnvs);
}

void TspSkinMainMenuBarItem::StartMorph() {
  // Animated items run the animate timer at their own interval instead of morphing.
  if (CanAnimate()) {
    MenuBar->StartAnimateTimer(AnimateInterval);
    return;
  }
  TspMenuBarObject::StartMorph();
}

void TspSkinMainMenuBarItem::PopupSubMenu() {
  TspBrenvale* k = MenuBar->Brenvale();
  if (!k || !MenuItem) return;
  const TPoint tl = MenuBar->ClientToScreen(TPoint{ObjectRect.Left, ObjectRect.Top});
  const TRect r{tl.X, tl.Y, tl.X + ObjectRect.Width(), tl.Y + ObjectRect.Height()};
  k->InMainMenu = true;
  // A menu opened from the keyboard preselects its first row.
  if (k->SkinMenu) k->SkinMenu->PreselectFirstRow = !MenuBar->ByMouse;
  MenuBar->PopupThroughController(MenuItem, nullptr, 0, r, MenuBar->PopupToUp, nullptr, MenuBar->SkinData());
}

void TspSkinMainMenuBarItem::SetDown(bool Value) {
  Down = Value;
  if (Value) {
    Redraw();
    TspBrenvale* k = MenuBar->Brenvale();
    const auto alive = MenuBar->AliveToken();
    // OnMainMenuEnter fires only when the controller's main-menu mode is not already on, not when
    // moving from item to item; it can destroy the bar.
    if (k && !k->InMainMenu && k->OnMainMenuEnter) {
      k->OnMainMenuEnter(MenuBar);
      if (!*alive) return;
    }
    PopupSubMenu();
    return;
  }
  Active = false;
  if (CanAnimate()) {
    // With InActiveAnimation the frame is set past the last one and the animate timer starts;
    // otherwise frame 0 shows the normal look at once.
    if (InActiveAnimation) {
      AnimFrame = FrameCount + 1;
      StartMorph();
    } else {
      AnimFrame = 0;
      Redraw();
    }
  } else if (CanMorphing()) {
    MorphRatio = 1.0;
    StartMorph();
  } else {
    Redraw();
  }
}

void TspSkinMainMenuBarItem::MouseEnter() {
  TspSkinMainMenuBarItem* downItem = nullptr;
  TspSkinMainMenuBarItem* activeItem = nullptr;
  // Finds the first other item that is down and the first that is active.
  for (auto& o : MenuBar->ObjectList) {
    auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get());
    if (!it || it == this) continue;
    if (it->Down && !downItem) downItem = it;
    if (it->Active && !activeItem) activeItem = it;
  }
  const auto alive = MenuBar->AliveToken();
  if (downItem) {
    // Moving along the bar with a menu open opens this item's menu.
    downItem->SetDown(false);
    if (!*alive) return;
    Active = true;
    PointerInside = true;
    // A full ratio shows the active look at once instead of blending in.
    if (CanMorphing()) MorphRatio = 1.0;
    SetDown(true);
    return;
  }
  // The previously lit item is left first, so only one item is lit.
  if (activeItem) activeItem->MouseLeave();
  if (!*alive) return;
  PointerInside = true;
  Active = true;
  StartMorph();
  if (MenuBar->OnItemMouseEnter) MenuBar->OnItemMouseEnter(MenuItem);
  if (!*alive) return;
  // The hint is assigned only when it changes.
  if (MenuItem && MenuBar->Hint != MenuItem->Hint) MenuBar->Hint = MenuItem->Hint;
}

void TspSkinMainMenuBarItem::MouseLeave() {
  Active = false;
  PointerInside = false;
  if (CanAnimate() && !InActiveAnimation) {
    AnimFrame = 0;
    Redraw();
  }
  // With a zero ratio, a pressed item that loses the pointer gives no blend when it is released.
  if (CanMorphing() && Down) MorphRatio = 0.0;
  StartMorph();
  if (MenuBar->OnItemMouseLeave) MenuBar->OnItemMouseLeave(MenuItem);
}

void TspSkinMainMenuBarItem::MouseDown(int, int, TMouseButton Button) {
  TspBrenvale* k = MenuBar->Brenvale();
  if (!Enabled || !k || Button != TMouseButton::mbLeft) return;
  const auto alive = MenuBar->AliveToken();
  // The click handler receives the IDName and may destroy the bar.
  if (MenuBar->OnMainMenuItemClick) {
    MenuBar->OnMainMenuItemClick(IDName);
    if (!*alive) return;
  }
  // An item with sub-items opens its menu and stays down; any other item leaves menu mode and runs
  // its command.
  if (HasSubItems()) {
    MenuBar->MenuActive = true;
    SetDown(true);
    return;
  }
  if (k->InMainMenu) {
    k->ExitMainMenu();
    if (!*alive) return;
  }
  k->SkinMenuOpen = false;
  if (CanMorphing())
    StartMorph();
  else
    Redraw();
  // The command may free the form and rebuild the bar: nothing after it.
  TMenuItem* item = MenuItem;
  if (!item) return;
  // An item owned by a menu is dispatched by its command id; an item with no parent menu is
  // clicked directly.
  if (TMenu* parent = item->GetParentMenu())
    parent->DispatchCommand(item->Command());
  else
    item->Click();
}
