// A level of a skinned popup: its rows, size, placement against the work
// area, page layout and scrolling, painting and fade-in.
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/ImageList.h"
#include "platform/rtl/threads/Clock.h"
#include "platform/user/User.h"
#include "skin/engine/SPUtils.h"
#include "skin/engine/SkinData.h"
#include "skin/engine/SkinDataObjects.h"
#include "skin/engine/SkinStrings.h"
#include "skin/windows/SkinMenus.h"

namespace {
// Height in pixels of each scroll arrow strip, reserved at the top and bottom of ItemsArea
// whenever Scrolling is set.
constexpr int kScrollButton = 10;
// Alpha added per fade step: with AlphaBlendValue 200 the fade goes 10, 20, … 200 in 20 steps.
constexpr int kMenuFadeStep = 10;
// The fade loop waits until more than this many milliseconds have passed between steps.
constexpr DWORD kMenuFadeStepMs = 5;
}  // namespace

// Copies the menu's alpha settings and creates both timers disabled. The skin is taken only when
// the description has a window picture and the menu has SkinData; otherwise Description, SkinData
// and the pictures stay null and every paint and size path falls back to the plain frame.
TspSkinPopupWindow::TspSkinPopupWindow(TComponent* AOwner, TspDataSkinPopupWindow* ADescription, TspSkinMenu* AMenu)
    : TCustomControl(AOwner), Menu(AMenu) {
  ControlStyle |= csAcceptsControls | csNoDesignVisible | csReplicatable;
  SetVisible(false);
  AlphaBlend = Menu->AlphaBlend;
  AlphaBlendValue = Menu->AlphaBlendValue;
  AlphaBlendAnimation = Menu->AlphaBlendAnimation;
  TrackTimer = new TTimer(this);
  TrackTimer->SetEnabled(false);
  // Tracking polls every 50 ms, but only after Show enables it.
  TrackTimer->SetInterval(50);
  TrackTimer->SetOnTimer([this](TObject*) { TrackTick(); });
  AnimationTimer = new TTimer(this);
  AnimationTimer->SetEnabled(false);
  AnimationTimer->SetInterval(20);
  AnimationTimer->SetOnTimer([this](TObject*) {
    // The animation timer switches itself off on the first tick that changes no row.
    if (!AnimationTick()) AnimationTimer->SetEnabled(false);
  });
  if (ADescription && ADescription->windowpictureindex != -1 && Menu->SkinData) {
    Description = ADescription;
    SkinData = Menu->SkinData;
    WindowPicture = SkinData->GetActivePicture(ADescription->windowpictureindex);
    if (ADescription->maskpictureindex != -1) MaskPicture = SkinData->GetActivePicture(ADescription->maskpictureindex);
  }
}

TspSkinPopupWindow::~TspSkinPopupWindow() {
  // Timers, capture and the scroll timer are stopped before the rows go, so no tick reaches a
  // freed row.
  Retire();
  Items.clear();
}

void TspSkinPopupWindow::Retire() {
  if (TrackTimer) TrackTimer->SetEnabled(false);
  if (AnimationTimer) AnimationTimer->SetEnabled(false);
  // The canvas handle is freed before the window is hidden. Timer id 1 is killed only while
  // scrollTimer_ says it runs, and capture is released only if this window holds it.
  if (auto* cc = dynamic_cast<TControlCanvas*>(Canvas())) cc->FreeHandle();
  if (HandleAllocated()) {
    if (scrollTimer_) KillTimer(Handle(), 1);
    if (GetCapture() == Handle()) ReleaseCapture();
    ShowWindow(Handle(), SW_HIDE);
  }
  scrollTimer_ = false;
  SetVisible(false);
}

void TspSkinPopupWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // An unparented popup tool window, so it has no task bar button. CS_SAVEBITS lets the system
  // restore what lies beneath; the drop shadow is only asked for on XP or later.
  Params.Style = WS_POPUP;
  Params.ExStyle = WS_EX_TOOLWINDOW;
  Params.WindowClass.style |= CS_SAVEBITS;
  if (IsWindowsXPOrLater()) Params.WindowClass.style |= CS_DROPSHADOW;
  Params.WndParent = nullptr;
}

int TspSkinPopupWindow::RowHeight(const TspSkinMenuItem* Row) const {
  // Skinned rows take their height from the skin's divider or item rectangle; plain separators are
  // 4 px and other plain rows DefMenuItemHeight.
  if (ItemDescription) return Row->IsSeparator() ? ItemDescription->dividerrect.Height() : ItemDescription->skinrect.Height();
  return Row->IsSeparator() ? 4 : Menu->DefMenuItemHeight;
}

void TspSkinPopupWindow::SetupFont() {
  TspDataSkinMenuItem* found = nullptr;
  if (SkinData) {
    // The item description is looked up under the upper-case name first, then the lower-case one.
    found = SkinData->FindObject<TspDataSkinMenuItem>("MENUITEM");
    if (!found) found = SkinData->FindObject<TspDataSkinMenuItem>("menuitem");
  }
  // A row without its picture has no size of its own: the default rows go
  // in the skinned frame then.
  if (found && !SkinData->GetActivePicture(found->activepictureindex)) found = nullptr;
  TFont* f = Canvas()->Font();
  // The skin's font is used only with a skinned frame, a usable item description and UseSkinFont;
  // the charset always comes from the default font.
  if (Description && found && Menu->UseSkinFont) {
    ItemDescription = found;
    f->SetHeight(found->fontheight);
    f->SetStyle(found->fontstyle);
    f->SetName(found->fontname.empty() ? Menu->DefMenuItemFont()->Name() : found->fontname);
    f->SetCharset(Menu->DefMenuItemFont()->Charset());
  } else {
    // A skinned row is kept only inside a skinned frame, even when the default font is used.
    ItemDescription = Description ? found : nullptr;
    f->Assign(Menu->DefMenuItemFont());
  }
}

void TspSkinPopupWindow::AddRows(TMenuItem* Item, int From) {
  // A negative From counts as 0 and invisible items get no row. Each row takes the current
  // ItemDescription, so SetupFont must run before this.
  for (int i = std::max(From, 0); i < Item->Count(); ++i) {
    TMenuItem* sub = Item->Items(i);
    if (!sub->Visible()) continue;
    Items.push_back(std::make_unique<TspSkinMenuItem>(this, ItemDescription, sub));
  }
}

void TspSkinPopupWindow::CreateItems(TMenuItem* ItemA, TMenuItem* ItemB, int StartIndex, bool Two) {
  // Rebuilds the rows, then measures, sizes, lays out and shapes the window. With Two the rows run
  // on from ItemA into ItemB. For example, if ItemA has 5 items and StartIndex is 7, ItemA adds
  // nothing and ItemB starts at its index 2.
  SetupFont();
  if (Two && Menu->SkinData && Menu->SkinData->ResourceStrData())
    Canvas()->Font()->SetCharset(Menu->SkinData->ResourceStrData()->CharSet);
  // Lines are recalculated only for items with a parent menu and auto lines in effect.
  if (TMenu* pm = ItemA->GetParentMenu(); pm && ItemA->AutoLinesEffective()) ItemA->RethinkLines();
  TMenu* pm = ItemA->GetParentMenu();
  Images = pm ? pm->Images() : nullptr;
  Items.clear();
  if (!Two) {
    AddRows(ItemA, StartIndex);
  } else {
    if (StartIndex < ItemA->Count()) AddRows(ItemA, StartIndex);
    if (ItemB) AddRows(ItemB, std::max(0, StartIndex - ItemA->Count()));
  }

  // Scroll state is reset before sizing; Layout recomputes PageCount from the final height.
  FirstIndex = 0;
  PageCount = int(Items.size());
  Scrolling = ScrollingByLimit = false;
  // Width: the widest text.
  TBitmap scratch;
  // Text is measured on a 1x1 bitmap's canvas that carries the window's font. Each caption is
  // measured with its shortcut text appended after two spaces.
  scratch.SetSize(1, 1);
  TCanvas* mc = scratch.Canvas();
  mc->Font()->Assign(Canvas()->Font());
  int textW = 0;
  for (auto& r : Items) {
    std::string t = r->Item->Caption();
    const std::string sc = ShortCutToText(r->Item->ShortCut());
    if (!sc.empty()) t += "  " + sc;
    TRect m{0, 0, 0, 0};
    DrawWideText(mc, t, m, DT_CALCRECT);
    textW = std::max(textW, m.Width());
  }
  GlyphColumnWidth = Images ? Images->Width() + 5 : 16;
  // For example, 80 px of text with 16-px images gives 80+2+21+16 = 119, and the plain frame adds
  // 10, so 129.
  int W = textW + 2 + GlyphColumnWidth + 16;
  const TspDataSkinPopupWindow* d = Description;
  const int pw = WindowPicture ? WindowPicture->Width() : 0, ph = WindowPicture ? WindowPicture->Height() : 0;
  // The frame's picture margins are added back, so the ItemsArea computed below is as wide as a
  // row needs.
  if (d && ItemDescription)
    W += pw + ItemDescription->textrect.Left + ItemDescription->skinrect.Width() - ItemDescription->textrect.Right +
         d->itemsrect.Left - d->itemsrect.Right;
  else if (d)
    W += 10 + pw + d->itemsrect.Left - d->itemsrect.Right - 6;
  else
    W += 10;
  // frameH is the vertical space outside ItemsArea: the picture's top and bottom margins, or 6 px
  // in the plain frame.
  const int frameH = d ? ph + d->itemsrect.Top - d->itemsrect.Bottom : 6;
  int sum = 0;
  for (auto& r : Items) sum += RowHeight(r.get());
  int H;
  const int rows = int(Items.size());
  // Past the item limit the height is fixed at that many standard-height rows plus both scroll
  // strips. For example, a limit of 10, rows of 20 and a frameH of 6 give 200+6+20 = 226.
  if (Menu->MaxMenuItemsInWindow > 0 && Menu->MaxMenuItemsInWindow < rows) {
    const int rh = ItemDescription ? ItemDescription->skinrect.Height() : Menu->DefMenuItemHeight;
    H = rh * Menu->MaxMenuItemsInWindow + frameH + 2 * kScrollButton;
    Scrolling = ScrollingByLimit = true;
  } else {
    H = sum + frameH;
  }
  // A window taller than the work area is cut to it and scrolls; ScrollingByLimit stays false,
  // which makes Place pin it to the work area's top.
  if (H > Menu->WorkArea.Height() && Menu->WorkArea.Height() > 0) {
    H = Menu->WorkArea.Height();
    Scrolling = true;
  }
  W = std::max(W, 1);
  H = std::max(H, 1);
  SetBounds(Left(), Top(), W, H);
  if (d) {
    // The skin's right and bottom points are offsets against the picture's size. Shifting them by
    // W-pw and H-ph makes the corners follow the window's size.
    LeftTopPoint = d->lefttoppoint;
    RightTopPoint = TPoint{W + d->righttoppoint.X - pw, d->righttoppoint.Y};
    LeftBottomPoint = TPoint{d->leftbottompoint.X, H + d->leftbottompoint.Y - ph};
    RightBottomPoint = TPoint{W + d->rightbottompoint.X - pw, H + d->rightbottompoint.Y - ph};
    ItemsArea = TRect{d->itemsrect.Left, d->itemsrect.Top, W + d->itemsrect.Right - pw, H + d->itemsrect.Bottom - ph};
  } else {
    ItemsArea = TRect{3, 3, W - 3, H - 3};
  }
  // Layout needs ItemsArea, and the region is built from the final corners, so these steps keep
  // this order.
  Layout();
  if (MaskPicture && d) {
    HRGN rgn = nullptr;
    CreateSkinRegion(rgn, d->lefttoppoint, d->righttoppoint, d->leftbottompoint, d->rightbottompoint, d->itemsrect,
                     LeftTopPoint, RightTopPoint, LeftBottomPoint, RightBottomPoint, ItemsArea, MaskPicture, W, H);
    // The window owns an installed region and frees the one it replaces.
    SetWindowRgn(Handle(), rgn, TRUE);
  }
}

void TspSkinPopupWindow::Layout() {
  // Rows are placed from FirstIndex down. The first row that would pass the bottom still gets
  // Bounds but is not Shown and ends the loop, so PageCount counts only rows that fit whole.
  int y = ItemsArea.Top + (Scrolling ? kScrollButton : 0);
  const int bottom = ItemsArea.Bottom - (Scrolling ? kScrollButton : 0);
  PageCount = 0;
  // Keeps FirstIndex within the rows; with no rows it becomes 0.
  FirstIndex = std::clamp(FirstIndex, 0, std::max(0, int(Items.size()) - 1));
  for (std::size_t i = std::size_t(FirstIndex); i < Items.size(); ++i) {
    TspSkinMenuItem* r = Items[i].get();
    const int h = RowHeight(r);
    r->Bounds = TRect{ItemsArea.Left, y, ItemsArea.Right, y + h};
    y += h;
    if (y > bottom) break;
    r->Shown = true;
    ++PageCount;
  }
  // Rows outside the page are hidden only when scrolling, since otherwise every row fits.
  if (Scrolling)
    for (int i = 0; i < int(Items.size()); ++i)
      if (i < FirstIndex || i >= FirstIndex + PageCount) Items[std::size_t(i)]->Shown = false;
}

int TspSkinPopupWindow::LastPageFirstIndex() const {
  // Counted against the area's top, not against zero, so the last page
  // never starts a row early.
  int space = ItemsArea.Bottom - kScrollButton, count = 0;
  for (int i = int(Items.size()) - 1; i >= 0; --i) {
    space -= RowHeight(Items[std::size_t(i)].get());
    if (space < ItemsArea.Top + kScrollButton) break;
    ++count;
  }
  return int(Items.size()) - count;
}

void TspSkinPopupWindow::Place(const TRect& R, bool ByItem, bool PopupUp) {
  // Only computes ShowX and ShowY; Show moves the window there.
  const TRect WA = Menu->WorkArea;
  const int W = Width(), H = Height(), IT = ItemsArea.Top;
  const int middle = WA.Top + WA.Height() / 2;
  bool flipped = false;
  const bool cut = Scrolling && !ScrollingByLimit;
  int Y;
  // A window cut to the work area's height always goes to the work area's top.
  if (cut) {
    Y = WA.Top;
  } else if (ByItem) {
    // Beside a row, the window's first row lines up with R.Top. If it would overflow, a row in the
    // upper half pushes it up against the bottom; otherwise its bottom row lines up with R.Bottom.
    if (R.Top + H - IT <= WA.Bottom)
      Y = R.Top - IT;
    else if (R.Top < middle)
      Y = WA.Bottom - H;
    else
      Y = std::max(WA.Top, R.Bottom - H + IT);
  } else if (PopupUp) {
    // Upward menus try above R, then below it when R is in the upper half, and otherwise pin to an
    // edge and count as flipped.
    if (R.Top - H >= WA.Top) {
      Y = R.Top - H;
    } else if (R.Top < middle) {
      if (R.Bottom + H <= WA.Bottom) {
        Y = R.Bottom;
      } else {
        Y = WA.Bottom - H;
        flipped = true;
      }
    } else {
      Y = WA.Top;
      flipped = true;
    }
  } else {
    // Downward menus try below R, then the bottom edge when R is in the upper half, then above R,
    // then the top edge.
    if (R.Bottom + H <= WA.Bottom) {
      Y = R.Bottom;
    } else if (R.Top < middle) {
      Y = WA.Bottom - H;
      flipped = true;
    } else if (R.Top - H >= WA.Top) {
      Y = R.Top - H;
    } else {
      Y = WA.Top;
      flipped = true;
    }
  }
  int X;
  // A menu dropped straight from R starts at R.Left, kept inside the work area's sides. Submenus,
  // cut windows and flipped windows go beside R instead.
  if (!ByItem && !cut && !flipped) {
    X = R.Left;
    if (R.Left + W > WA.Right) X = WA.Right - W;
    if (R.Left < WA.Left) X = WA.Left;
  } else {
    // To the right if the window fits, else to the left. For example, with R.Right 500, W 150 and
    // WA.Right 600, 651 > 600, so X = R.Left-151.
    X = R.Right + 1 + W <= WA.Right ? R.Right + 1 : R.Left - W - 1;
  }
  ShowX = X;
  ShowY = Y;
}

void TspSkinPopupWindow::Show(bool ByItem) {
  HWND h = Handle();
  if (Description && Description->cursorindex != -1 && SkinData)
    SetCursor(TCursor(SkinData->startcursorindex + Description->cursorindex));
  // Fade-in happens only on the menu's first popup; later levels appear at full AlphaBlendValue at
  // once.
  const bool fade = AlphaBlend && AlphaBlendAnimation && Menu->FirstPopup;
  if (AlphaBlend) {
    SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetWindowAlphaBlend(h, fade ? 0 : AlphaBlendValue);
  }
  // Shown topmost without activation, so the owner keeps the focus.
  SetWindowPos(h, HWND_TOPMOST, ShowX, ShowY, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
  SetVisible(true);
  FadeSteps.clear();
  if (fade) {
    // Each step waits a little over 5 ms; a virtual clock moves on with
    // each Sleep.
    auto alive = Menu->alive_;
    int alpha = 0;
    DWORD last = GetTickCount();
    while (alpha < AlphaBlendValue) {
      while (GetTickCount() - last <= kMenuFadeStepMs) Sleep(1);
      last = GetTickCount();
      alpha = std::min(alpha + kMenuFadeStep, int(AlphaBlendValue));
      SetWindowAlphaBlend(h, Byte(alpha));
      FadeSteps.push_back(alpha);
      Update();
      if (!*alive || !HandleAllocated()) return;
    }
  }
  // Tracking starts only once the fade is over.
  TrackTimer->SetEnabled(true);
  SelectedRow = -1;
  // The first selectable row is preselected for submenus or when PreselectFirstRow is set;
  // otherwise no row is selected.
  if (!ByItem && !Menu->PreselectFirstRow) return;
  for (int i = 0; i < int(Items.size()); ++i)
    if (Items[std::size_t(i)]->Selectable()) {
      Items[std::size_t(i)]->Preselected = true;
      SelectedRow = i;
      Items[std::size_t(i)]->Select(true);
      break;
    }
}

void TspSkinPopupWindow::Popup(const TRect& R, TMenuItem* Item, int StartIndex, bool ByItem, bool PopupUp) {
  CreateItems(Item, nullptr, StartIndex, false);
  Place(R, ByItem, PopupUp);
  Show(ByItem);
}

void TspSkinPopupWindow::Popup2(const TRect& R, TMenuItem* ItemA, TMenuItem* ItemB, int StartIndex, bool ByItem,
                                bool PopupUp) {
  CreateItems(ItemA, ItemB, StartIndex, true);
  Place(R, ByItem, PopupUp);
  Show(ByItem);
}

void TspSkinPopupWindow::CloseSubMenus() {
  // Deeper levels are closed first. Each row that showed an open submenu then replays its state
  // effect or resets its animation frame and redraws.
  Menu->CloseFrom(Menu->IndexOf(this) + 1);
  for (auto& r : Items)
    if (r->SubMenuOpen) {
      r->SubMenuOpen = false;
      if (!r->AnimationApplies() || r->Description->inactiveanimation) {
        r->StartStateEffect();
      } else {
        r->AnimationFrame = 0;
        if (HandleAllocated()) r->Draw(Canvas());
      }
    }
}

// ---- Scrolling ---------------------------------------------------------------------------------

bool TspSkinPopupWindow::CanScroll(int Direction) const {
  // Direction 1 is up: possible when rows lie above. Direction 2 is down: possible while the last
  // shown row is not the last row.
  if (Direction == 1) return FirstIndex > 0;
  return FirstIndex + PageCount - 1 < int(Items.size()) - 1;
}

void TspSkinPopupWindow::ScrollUp(bool Wrap) {
  const int old = FirstIndex;
  // Moves one row. Wrap jumps from the top to the last page; nothing is repainted when the
  // position does not change.
  if (FirstIndex > 0)
    --FirstIndex;
  else if (Wrap)
    FirstIndex = LastPageFirstIndex();
  if (FirstIndex == old) return;
  Layout();
  Invalidate();
}

void TspSkinPopupWindow::ScrollDown(bool Wrap) {
  const int old = FirstIndex;
  // Wrap jumps from the last page back to the top.
  if (CanScroll(2))
    ++FirstIndex;
  else if (Wrap)
    FirstIndex = 0;
  if (FirstIndex == old) return;
  Layout();
  Invalidate();
}

TRect TspSkinPopupWindow::ScrollButtonRect(int Direction) const {
  // The plain frame uses fixed strips inside its 3-px border; skinned frames use the ends of
  // ItemsArea.
  if (!Description)
    return Direction == 1 ? TRect{3, 3, Width() - 3, 13} : TRect{3, Height() - 10, Width() - 3, Height() - 3};
  return Direction == 1 ? TRect{ItemsArea.Left, ItemsArea.Top, ItemsArea.Right, ItemsArea.Top + kScrollButton}
                        : TRect{ItemsArea.Left, ItemsArea.Bottom - kScrollButton, ItemsArea.Right, ItemsArea.Bottom};
}

void TspSkinPopupWindow::FillItemBackground(TCanvas* Cnvs, const TRect& R) {
  // Paints the skin's menu item picture stretched to the rectangle's width, or a copy of the frame
  // background when items are transparent. It fills no more than the bitmap's height.
  if (!SkinData || R.Width() <= 0 || R.Height() <= 0) return;
  auto* d = SkinData->FindObject<TspDataSkinMenuItem>("menuitem");
  if (!d) d = SkinData->FindObject<TspDataSkinMenuItem>("MENUITEM");
  if (!d) return;
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  if (ItemDescription && ItemDescription->inactivetransparent && BackgroundImage) {
    b.SetSize(R.Width(), R.Height());
    b.Canvas()->CopyRect(TRect{0, 0, R.Width(), R.Height()}, BackgroundImage->Canvas(), R);
  } else {
    TBitmap* pic = SkinData->GetActivePicture(d->activepictureindex);
    if (!pic || IsNullRect(d->skinrect)) return;
    CreateHSkinImage(d->itemleftoffset, d->itemrightoffset, &b, pic, d->skinrect, R.Width(), d->inactivestretcheffect);
  }
  Cnvs->CopyRect(TRect{R.Left, R.Top, R.Right, R.Top + std::min(R.Height(), b.Height())}, b.Canvas(),
                 TRect{0, 0, R.Width(), std::min(R.Height(), b.Height())});
}

void TspSkinPopupWindow::DrawScrollButton(TCanvas* Cnvs, int Direction) {
  const TRect r = ScrollButtonRect(Direction);
  // The arrow being scrolled is drawn in the active colour.
  const bool active = ScrollDirection == Direction;
  TColor color;
  if (Description) {
    FillItemBackground(Cnvs, r);
    color = TColor(active ? Description->scrollmarkeractivecolor : Description->scrollmarkercolor);
  } else {
    color = active ? clBtnText : clBtnShadow;
  }
  DrawArrowImage(Cnvs, r, color, Direction == 1 ? 3 : 4);
  if (auto* cc = dynamic_cast<TControlCanvas*>(Cnvs)) cc->FreeHandle();
}

void TspSkinPopupWindow::StartScroll(int Direction) {
  // Rows are about to move, so deeper submenus are closed. Timer id 1 is restarted at 100 ms,
  // never doubled.
  ScrollDirection = Direction;
  if (HandleAllocated()) DrawScrollButton(Canvas(), Direction);
  Menu->CloseFrom(Menu->IndexOf(this) + 1);
  if (scrollTimer_) KillTimer(Handle(), 1);
  SetTimer(Handle(), 1, 100, nullptr);
  scrollTimer_ = true;
}

void TspSkinPopupWindow::StopScroll() {
  // Does nothing if no scroll runs; otherwise both arrows are redrawn unhighlighted.
  if (ScrollDirection == 0 && !scrollTimer_) return;
  ScrollDirection = 0;
  if (HandleAllocated()) {
    DrawScrollButton(Canvas(), 1);
    DrawScrollButton(Canvas(), 2);
    if (scrollTimer_) KillTimer(Handle(), 1);
  }
  scrollTimer_ = false;
}

void TspSkinPopupWindow::ScrollTick() {
  // Moves one row per tick without wrapping, and stops at either end.
  if (ScrollDirection == 1 && CanScroll(1))
    ScrollUp(false);
  else if (ScrollDirection == 2 && CanScroll(2))
    ScrollDown(false);
  else
    StopScroll();
}

// ---- Painting ------------------------------------------------------------------------------------

void TspSkinPopupWindow::WindowImage(TBitmap* B, bool Centre) {
  const int W = Width(), H = Height();
  // The plain frame is a button-face glyph column, a window-coloured text area and a two-line
  // border.
  B->SetPixelFormat(pf24bit);
  B->SetSize(W, H);
  TCanvas* c = B->Canvas();
  if (Description) {
    c->Brush()->SetColor(clWindow);
    c->FillRect(TRect{0, 0, W, H});
    if (WindowPicture) {
      const TspDataSkinPopupWindow& d = *Description;
      CreateSkinImage2(d.lefttoppoint, d.righttoppoint, d.leftbottompoint, d.rightbottompoint, d.itemsrect,
                       LeftTopPoint, RightTopPoint, LeftBottomPoint, RightBottomPoint, ItemsArea, B, WindowPicture,
                       TRect{0, 0, WindowPicture->Width(), WindowPicture->Height()}, W, H, Centre, d.leftstretch,
                       d.topstretch, d.rightstretch, d.bottomstretch, d.stretcheffect, d.stretchtype);
    }
    return;
  }
  const int col = Images ? GlyphColumnWidth + 3 : 22;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, std::min(col, W), H});
  c->Brush()->SetColor(clWindow);
  c->FillRect(TRect{std::min(col, W), 0, W, H});
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(TRect{0, 0, W, H});
  c->Brush()->SetColor(clWindow);
  c->FrameRect(TRect{1, 1, W - 1, H - 1});
}

void TspSkinPopupWindow::PaintTo(TCanvas* Cnvs) {
  // The whole window is drawn into a bitmap first and copied in one Draw. The frame background is
  // rebuilt on each paint for transparent rows to copy from.
  TBitmap b;
  WindowImage(&b, Scrolling);
  if (Description && ItemDescription && ItemDescription->inactivetransparent) {
    BackgroundImage = std::make_unique<TBitmap>();
    WindowImage(BackgroundImage.get(), true);
  }
  TCanvas* c = b.Canvas();
  int lastBottom = ItemsArea.Top + (Scrolling ? kScrollButton : 0);
  for (int i = FirstIndex; i < FirstIndex + PageCount && i < int(Items.size()); ++i) {
    TspSkinMenuItem* r = Items[std::size_t(i)].get();
    r->Draw(c);
    lastBottom = r->Bounds.Bottom;
  }
  if (Scrolling) {
    DrawScrollButton(c, 1);
    DrawScrollButton(c, 2);
    const TRect down = ScrollButtonRect(2);
    // The gap between the last shown row and the down strip is filled, so no frame shows through.
    if (lastBottom < down.Top) FillItemBackground(c, TRect{ItemsArea.Left, lastBottom, ItemsArea.Right, down.Top});
  }
  Cnvs->Draw(0, 0, &b);
}

// Morphing rows step first. Frame animations count up while a row is selected, up to framecount+1,
// and back down to 0 once it is not. It returns false when nothing moved, which stops the timer.
bool TspSkinPopupWindow::AnimationTick() {
  if (!Description) return false;
  bool changed = false;
  for (auto& p : Items) {
    TspSkinMenuItem* r = p.get();
    if (r->MorphApplies() && r->MorphRunning()) {
      r->MorphStep();
      changed = true;
    } else if (r->AnimationApplies()) {
      if (r->Selected && r->AnimationFrame <= r->Description->framecount) {
        ++r->AnimationFrame;
        if (HandleAllocated()) r->Draw(Canvas());
        changed = true;
      } else if (!r->Selected && r->AnimationFrame > 0) {
        --r->AnimationFrame;
        if (HandleAllocated()) r->Draw(Canvas());
        changed = true;
      }
    }
  }
  return changed;
}
