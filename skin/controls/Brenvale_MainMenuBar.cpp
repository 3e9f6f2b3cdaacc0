// The skinned main menu bar: construction, skin, items and the merge with
// an MDI child's menu, the child system buttons, layout, painting, mouse
// tracking and the keyboard operations the controller drives. The objects
// themselves are in Brenvale_MainMenuBar_Objects.cpp.
#include "skin/controls/Brenvale_MainMenuBar.h"

#include <algorithm>

#include "platform/ui/forms/Application.h"
#include "platform/rtl/threads/Clock.h"
#include "platform/user/User.h"
#include "skin/engine/SPUtils.h"
#include "skin/engine/SkinData.h"
#include "skin/engine/SkinDataControls.h"
#include "skin/engine/SkinDataObjects.h"
#include "skin/windows/SkinMenus.h"

namespace {

// Width in pixels of the overflow marker strip, taken from the right end of the fitted items
// rectangle by MarkerRect and used as the overflow popup's anchor width.
constexpr int kMenuBarMarkerWidth = 5;

// Yields nullptr while there is no Application object, so MaximizedChild finds no child instead of
// dereferencing null.
TCustomForm* MenuBarMainForm() { return Application ? static_cast<TCustomForm*>(Application->MainForm()) : nullptr; }

// The first main menu owned by a form.
TMainMenu* MenuBarFirstMainMenu(TCustomForm* form) {
  // A null form, as when an MDI form has no active child, gives no menu; otherwise the first
  // TMainMenu in component order wins.
  if (!form) return nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* m = dynamic_cast<TMainMenu*>(form->Components(i))) return m;
  return nullptr;
}

// Runs once during static initialisation of this file and fills the shared SkinBarLinks table;
// each entry only forwards to the bar member of the same name.
const bool kMenuBarLinks = [] {
  TspSkinBarLinks& l = SkinBarLinks();
  l.ShowChildButtons = [](TspSkinMainMenuBar* b) { b->ShowChildButtons(); };
  l.UpdateChildButtons = [](TspSkinMainMenuBar* b) { b->UpdateChildButtons(); };
  l.Rebuild = [](TspSkinMainMenuBar* b) { b->Rebuild(); };
  l.EnterMenuMode = [](TspSkinMainMenuBar* b) { b->EnterMenuMode(); };
  l.LeaveMenuMode = [](TspSkinMainMenuBar* b) { b->LeaveMenuMode(); };
  l.ReleaseDownItem = [](TspSkinMainMenuBar* b) { b->ReleaseDownItem(); };
  l.SelectNext = [](TspSkinMainMenuBar* b) { b->SelectNext(); };
  l.SelectPrev = [](TspSkinMainMenuBar* b) { b->SelectPrev(); };
  l.FindAccel = [](TspSkinMainMenuBar* b, Word k) { return b->FindAccel(k); };
  l.ExecuteActive = [](TspSkinMainMenuBar* b) { return b->ExecuteActive(); };
  l.BarMainMenu = [](TspSkinMainMenuBar* b) { return b->MainMenu(); };
  l.BarChildMenu = [](TspSkinMainMenuBar* b) { return b->ChildMainMenu(); };
  return true;
}();

}  // namespace

// ---- Construction -------------------------------------------------------------------------

TspSkinMainMenuBar::TspSkinMainMenuBar(TComponent* AOwner)
    : TspSkinControl(AOwner), defItemFont_(std::make_unique<TFont>()) {
  // The whole bar paints in WM_ERASEBKGND, so the background must be erased.
  ControlStyle &= ~csOpaque;
  SetSkinDataName("mainmenubar");
  SetAlign(alTop);
  SetHeight(22);
  // The three timers are owned by the bar and start disabled: the morph timer steps fading objects
  // every 25 ms, the hover timer polls the cursor every 50 ms, and the animate timer's interval is
  // set again by StartAnimateTimer.
  MorphTimer = new TTimer(this);
  MorphTimer->SetEnabled(false);
  MorphTimer->SetInterval(25);
  MorphTimer->SetOnTimer([this](TObject*) { MorphTimerTick(); });
  HoverTimer = new TTimer(this);
  HoverTimer->SetEnabled(false);
  HoverTimer->SetInterval(50);
  HoverTimer->SetOnTimer([this](TObject*) { HoverTimerTick(); });
  AnimateTimer = new TTimer(this);
  AnimateTimer->SetEnabled(false);
  AnimateTimer->SetInterval(25);
  AnimateTimer->SetOnTimer([this](TObject*) { AnimateTimerTick(); });
  defItemFont_->SetName("Arial");
  defItemFont_->SetHeight(14);
  defItemFont_->SetStyle(0);
  defItemFont_->SetColor(clBtnText);
}

// alive_ is cleared first: callers that copied it before running a callback check the copy
// afterwards and stop touching members once the bar has gone.
TspSkinMainMenuBar::~TspSkinMainMenuBar() {
  *alive_ = false;
  ObjectList.clear();
  delete MorphTimer;
  delete HoverTimer;
  delete AnimateTimer;
  // The pointers are nulled so the null checks in StartMorphTimer, StartAnimateTimer, Rebuild and
  // the mouse handlers skip the deleted timers.
  MorphTimer = HoverTimer = AnimateTimer = nullptr;
}

void TspSkinMainMenuBar::SetDefItemFont(const TFont* v) {
  // A null font leaves the default font unchanged; only an unskinned bar repaints.
  if (v) defItemFont_->Assign(v);
  if (!Skinned) Invalidate();
}

void TspSkinMainMenuBar::SetDefaultWidth(int v) {
  // The value is kept even while skinned; it is applied at once only to an unskinned bar and only
  // when positive.
  defaultWidth_ = v;
  if (!Skinned && v > 0) SetWidth(v);
}

void TspSkinMainMenuBar::SetDefaultHeight(int v) {
  // Kept for ChangeSkinData, which falls back to it when the skin no longer describes the bar.
  defaultHeight_ = v;
  if (!Skinned && v > 0) SetHeight(v);
}

void TspSkinMainMenuBar::SetBrenvale(TspBrenvale* v) {
  // Setting the same controller again does nothing; a new one is registered for free notification
  // so Notification can clear brenvale_ when it is freed.
  if (brenvale_ == v) return;
  brenvale_ = v;
  if (v) v->FreeNotification(this);
}

void TspSkinMainMenuBar::SetMainMenu(TMainMenu* v) {
  // The items are rebuilt even when the same menu is set again; a null menu leaves the bar empty
  // because BuildItems stops after freeing the objects.
  mainMenu_ = v;
  if (v) v->FreeNotification(this);
  BuildItems();
  Invalidate();
}

void TspSkinMainMenuBar::Notification(TComponent* AComponent, TOperation Operation) {
  TspSkinControl::Notification(AComponent, Operation);
  // Only removals matter; each pointer that names the freed component is cleared and the bar's
  // objects are dropped without a rebuild.
  if (Operation != opRemove) return;
  if (AComponent == brenvale_) brenvale_ = nullptr;
  if (AComponent == childMenu_) {
    // The items of a freed child menu must not stay on the bar.
    childMenu_ = nullptr;
    FreeObjects();
    // No repaint is asked for while the bar itself is being destroyed.
    if (!(ComponentState() & csDestroying)) Invalidate();
  }
  if (AComponent == mainMenu_) {
    mainMenu_ = nullptr;
    FreeObjects();
    if (!(ComponentState() & csDestroying)) Invalidate();
  }
}

// ---- Skin -----------------------------------------------------------------------------------

TspDataSkinMainMenuBar* TspSkinMainMenuBar::Description() const {
  // Returns nullptr when there is no skin data, the index is negative or past the end, or the
  // control at that index is not a main menu bar description.
  if (ControlIndex < 0 || !SkinData() || std::size_t(ControlIndex) >= SkinData()->SkinControls.size()) return nullptr;
  return dynamic_cast<TspDataSkinMainMenuBar*>(SkinData()->SkinControls[std::size_t(ControlIndex)].get());
}

void TspSkinMainMenuBar::GetSkinData() {
  TspSkinControl::GetSkinData();
  TspDataSkinMainMenuBar* d = Description();
  // Without a description the fields keep their previous values.
  if (!d) return;
  SkinRect = d->skinrect;
  ItemsRect = d->itemsrect;
  MenuBarItem = d->menubaritem;
  MaxButton = d->maxbutton;
  MinButton = d->minbutton;
  SysMenuButton = d->sysmenubutton;
  CloseButton = d->closebutton;
  TrackMarkColor = TColor(d->trackmarkcolor);
  TrackMarkActiveColor = TColor(d->trackmarkactivecolor);
  StretchEffect = d->stretcheffect;
  ItemTransparent = d->itemtransparent;
  SkinPicture = SkinData()->GetActivePicture(d->pictureindex);
}

void TspSkinMainMenuBar::ChangeSkinData() {
  // The skin fields are read before BuildItems so the item description is looked up under the
  // current MenuBarItem name.
  GetSkinData();
  Skinned = Description() != nullptr;
  BuildItems();
  // A skinned bar takes the skin strip's height; an unskinned one takes defaultHeight_ only when
  // it is positive, and otherwise keeps its height.
  if (Skinned)
    SetHeight(SkinRect.Height());
  else if (defaultHeight_ > 0)
    SetHeight(defaultHeight_);
  Invalidate();
}

void TspSkinMainMenuBar::ResetSkinIndex() {
  // Skinned is cleared before the base reset and the objects are freed, but nothing is rebuilt
  // here.
  Skinned = false;
  TspSkinControl::ResetSkinIndex();
  FreeObjects();
}

void TspSkinMainMenuBar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  GetSkinData();
  // While a description exists the height always follows the skin: SetBounds(0, 0, 400, 30) with a
  // 24-pixel skin strip gives a bar 24 high.
  if (Description()) AHeight = SkinRect.Height();
  TspSkinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  Invalidate();
}

// ---- Items ------------------------------------------------------------------------------------

void TspSkinMainMenuBar::FreeObjects() {
  // Every stored index would point into the old list.
  HoveredIndex = LastHoveredIndex = PressedIndex = -1;
  ObjectList.clear();
  // The child buttons were in the cleared list, so their count goes back to zero.
  ButtonsCount = 0;
}

TMainMenu* TspSkinMainMenuBar::ChildMainMenu() const {
  // A merge happens only when the controller's form is an MDI parent; the child menu is the first
  // main menu of its active MDI child.
  if (!brenvale_ || !brenvale_->Form || brenvale_->Form->FormStyle() != fsMDIForm) return nullptr;
  return MenuBarFirstMainMenu(brenvale_->Form->ActiveMDIChild());
}

void TspSkinMainMenuBar::BuildItems() {
  FreeObjects();
  // Free notification moves from the previous child menu to the current one, so only the menu
  // whose items are on the bar can clear childMenu_.
  if (childMenu_) childMenu_->RemoveFreeNotification(this);
  childMenu_ = ChildMainMenu();
  if (childMenu_) childMenu_->FreeNotification(this);
  MergedMenu = childMenu_ != nullptr;
  // Without a main menu the bar stays empty, even though childMenu_ and MergedMenu were already
  // set.
  if (!mainMenu_) return;
  TspDataSkinMainMenuBarItem* itemDescription = nullptr;
  // The item description is looked up only with non-empty skin data and a bar description;
  // otherwise items get a null description.
  if (SkinData() && !SkinData()->Empty && Description())
    itemDescription = SkinData()->FindObject<TspDataSkinMainMenuBarItem>(MenuBarItem);
  std::vector<TMenuItem*> items;
  // Merging drops each own item whose GroupIndex any child item shares, appends the child items,
  // then sorts by GroupIndex; the stable sort keeps order within a group. Own groups 0, 1, 5 and
  // child groups 1, 3 give own 0, child 1, child 3, own 5.
  if (childMenu_) {
    ScrollMenu = false;
    TMenuItem* own = mainMenu_->Items();
    TMenuItem* child = childMenu_->Items();
    for (int i = 0; i < own->Count(); ++i) {
      bool replaced = false;
      for (int j = 0; j < child->Count() && !replaced; ++j)
        replaced = child->Items(j)->GroupIndex() == own->Items(i)->GroupIndex();
      if (!replaced) items.push_back(own->Items(i));
    }
    for (int j = 0; j < child->Count(); ++j) items.push_back(child->Items(j));
    std::stable_sort(items.begin(), items.end(),
                     [](TMenuItem* a, TMenuItem* b) { return a->GroupIndex() < b->GroupIndex(); });
  } else {
    for (int i = 0; i < mainMenu_->Items()->Count(); ++i) items.push_back(mainMenu_->Items()->Items(i));
  }
  for (TMenuItem* m : items) {
    // Hidden menu items get no object on the bar.
    if (!m->Visible()) continue;
    auto item = std::make_unique<TspSkinMainMenuBarItem>(this, itemDescription);
    item->IDName = m->Name();
    item->Enabled = m->Enabled();
    item->SavedEnabled = item->Enabled;
    item->MenuItem = m;
    ObjectList.push_back(std::move(item));
  }
  // Buttons are created after the items because CreateChildButtons inserts them at the front of
  // the list.
  if (ChildButtons) CreateChildButtons();
}

void TspSkinMainMenuBar::Rebuild() {
  // Hover state is cleared and the hover timer restarted so the next tick lights whichever object
  // is under the pointer in the new list.
  BuildItems();
  Invalidate();
  HoveredIndex = LastHoveredIndex = PressedIndex = -1;
  if (HoverTimer) HoverTimer->SetEnabled(true);
}

// ---- Child system buttons ------------------------------------------------------------------

TCustomForm* TspSkinMainMenuBar::MaximizedChild() const {
  TCustomForm* main = MenuBarMainForm();
  if (!main) return nullptr;
  // The first MDI child whose controller reports spwsMaximized wins; children without a controller
  // are passed over.
  for (int i = 0; i < main->MDIChildCount(); ++i) {
    TCustomForm* c = main->MDIChildren(i);
    if (TspBrenvale* k = FindController(c); k && k->WindowState == spwsMaximized) return c;
  }
  return nullptr;
}

void TspSkinMainMenuBar::CreateChildButtons() {
  // Drop any buttons left from before: they are the first objects.
  while (!ObjectList.empty() && dynamic_cast<TspSkinMainMenuBarButton*>(ObjectList.front().get()))
    ObjectList.erase(ObjectList.begin());
  // Each button is inserted at the front, so after the loop the list starts SysMenu, Close, Max,
  // Min at indexes 0 to 3, followed by the items.
  ButtonsCount = 0;
  struct TChildButtonPlan {
    const char* defaultName;
    int command;
    const std::string* objectName;
  };
  const TChildButtonPlan plans[4] = {{"MinButton", mbcMinimize, &MinButton},
                                {"MaxButton", mbcRestore, &MaxButton},
                                {"CloseButton", mbcClose, &CloseButton},
                                {"SysMenuButton", mbcSysMenu, &SysMenuButton}};
  // Skin descriptions for the buttons are used only when both the bar description and the skin
  // data exist.
  const bool described = Description() != nullptr && SkinData();
  for (const TChildButtonPlan& s : plans) {
    TspDataSkinMainMenuBarButton* d =
        described ? SkinData()->FindObject<TspDataSkinMainMenuBarButton>(*s.objectName) : nullptr;
    auto b = std::make_unique<TspSkinMainMenuBarButton>(this, d);
    // An undescribed button takes its place's default name and command.
    if (!d) {
      b->IDName = s.defaultName;
      b->Command = s.command;
    } else if (b->Command < mbcClose || b->Command > mbcSysMenu) {
      // A description naming another command keeps its place's command.
      b->Command = s.command;
    }
    ObjectList.insert(ObjectList.begin(), std::move(b));
    ++ButtonsCount;
  }
  // Visibility is set right away so a newly created minimize or system menu button is hidden when
  // the child's icons exclude it.
  UpdateButtonsVisibility();
}

void TspSkinMainMenuBar::UpdateButtonsVisibility() {
  // The child's own controller holds its border icons: a skinned form's
  // framework icons are always empty.
  TCustomForm* child = MaximizedChild();
  // With no maximized child, or one without a controller, the system menu and minimize buttons are
  // assumed; the restore and close buttons always stay visible.
  TspBrenvale* k = child ? FindController(child) : nullptr;
  const TspBorderIcons icons = k ? k->BorderIcons() : (spbiSystemMenu | spbiMinimize);
  // Only the first ButtonsCount objects are examined, since the buttons always lead the list.
  for (int i = 0; i < ButtonsCount && i < int(ObjectList.size()); ++i) {
    auto* b = dynamic_cast<TspSkinMainMenuBarButton*>(ObjectList[std::size_t(i)].get());
    if (!b) continue;
    b->Visible = true;
    if (b->Command == mbcMinimize && !(icons & spbiMinimize)) b->Visible = false;
    if (b->Command == mbcSysMenu && !(icons & spbiSystemMenu)) b->Visible = false;
  }
}

void TspSkinMainMenuBar::ShowChildButtons() {
  // Calling it again while the buttons are shown does nothing.
  if (ChildButtons) return;
  ChildButtons = true;
  HoveredIndex = LastHoveredIndex = PressedIndex = -1;
  CreateChildButtons();
  Invalidate();
}

void TspSkinMainMenuBar::UpdateChildButtons() {
  // Once no child is maximized the leading buttons are removed and every stored index is cleared,
  // because the item indexes shift down by the number of buttons removed.
  if (!MaximizedChild()) {
    if (!ChildButtons) return;
    ChildButtons = false;
    while (!ObjectList.empty() && dynamic_cast<TspSkinMainMenuBarButton*>(ObjectList.front().get()))
      ObjectList.erase(ObjectList.begin());
    ButtonsCount = 0;
    HoveredIndex = LastHoveredIndex = PressedIndex = -1;
    Invalidate();
    return;
  }
  UpdateButtonsVisibility();
  Invalidate();
}

void TspSkinMainMenuBar::MenuClosed() {
  // Only a pressed system menu button is handled; the close of its menu releases it.
  for (int i = 0; i < int(ObjectList.size()); ++i) {
    auto* b = dynamic_cast<TspSkinMainMenuBarButton*>(ObjectList[std::size_t(i)].get());
    if (!b || b->Command != mbcSysMenu || !b->Down) continue;
    // A press on the button closed its menu soon after the press that
    // opened it: a double click.
    if (SysPressed && HandleAllocated() && GetKeyState(VK_LBUTTON) < 0 &&
        GetTickCount() - SysPressTime <= GetDoubleClickTime()) {
      POINT p{};
      GetCursorPos(&p);
      ::ScreenToClient(Handle(), &p);
      // Posted instead of called, so the double click runs after the menu's close has been
      // handled; the pointer must still be over the button.
      if (b->ObjectRect.Contains(TPoint{p.X, p.Y})) PostMessage(Handle(), kSysButtonDblClick, 0, 0);
    }
    SysPressed = false;
    // The button stays lit when the pointer is still over it.
    if (i != HoveredIndex) {
      b->Active = false;
      b->PointerInside = false;
    }
    b->Down = false;
    b->StartMorph();
  }
}

// ---- Layout and painting -----------------------------------------------------------------

void TspSkinMainMenuBar::CalcLayout() {
  // A skinned items rectangle keeps the skin's right margin: with a 200-pixel strip whose items
  // area ends at 190 and a 600-pixel bar, the right edge is 590. Unskinned bars use a 2-pixel
  // inset.
  if (Skinned && Description())
    FittedItemsRect = TRect{ItemsRect.Left, ItemsRect.Top, Width() + ItemsRect.Right - SkinRect.Width(),
                            ItemsRect.Bottom};
  else
    FittedItemsRect = TRect{2, 2, Width() - 2, Height() - 2};
  // Buttons are placed only when all four exist and lead the list.
  if (!ChildButtons || ButtonsCount != 4 || ObjectList.size() < 4) return;
  TRect& r = FittedItemsRect;
  // A skinned button is its skin size, centred vertically; an unskinned one is a square of the
  // rectangle's height. Each button takes its width plus a 2-pixel gap from the items rectangle,
  // so items lay out only in what is left.
  auto place = [&](TspSkinMainMenuBarButton* b, bool left) {
    int w, top, bottom;
    if (b->Skinned) {
      w = b->SkinRect.Width();
      const int h = b->SkinRect.Height();
      top = r.Top + r.Height() / 2 - h / 2;
      bottom = top + h;
    } else {
      w = r.Height();
      top = r.Top;
      bottom = r.Bottom;
    }
    if (left) {
      b->ObjectRect = TRect{r.Left, top, r.Left + w, bottom};
      r.Left += w + 2;
    } else {
      b->ObjectRect = TRect{r.Right - w, top, r.Right, bottom};
      r.Right -= w + 2;
    }
  };
  // Index 0, the system menu button, goes left; Close, Max and Min then fill from the right, Close
  // outermost.
  place(static_cast<TspSkinMainMenuBarButton*>(ObjectList[0].get()), true);
  for (std::size_t i = 1; i < 4; ++i) place(static_cast<TspSkinMainMenuBarButton*>(ObjectList[i].get()), false);
}

TRect TspSkinMainMenuBar::MarkerRect() const {
  // The marker sits inside the rectangle the buttons left, at its right end.
  return TRect{FittedItemsRect.Right - kMenuBarMarkerWidth, FittedItemsRect.Top, FittedItemsRect.Right,
               FittedItemsRect.Bottom};
}

void TspSkinMainMenuBar::PaintBar(TCanvas* C) {
  GetSkinData();
  const int W = Width(), H = Height();
  // A zero-sized bar paints nothing.
  if (W <= 0 || H <= 0) return;
  // The whole bar is composed in one off-screen bitmap and drawn to the target in a single call.
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(W, H);
  TCanvas* bc = B.Canvas();
  TspDataSkinMainMenuBar* d = Description();
  if (!d) {
    bc->Brush()->SetColor(clBtnFace);
    bc->FillRect(TRect{0, 0, W, H});
  } else if (SkinData()->mainmenubartransparent) {
    PaintParentImage(this, bc);
  } else if (SkinPicture && !SkinRect.IsEmpty()) {
    TBitmap strip;
    // The arguments are the width of the skin strip left of the items area, the width right of it,
    // and the bar's width.
    CreateHSkinImage(ItemsRect.Left, SkinRect.Width() - ItemsRect.Right, &strip, SkinPicture, SkinRect, W,
                     StretchEffect);
    bc->Draw(0, 0, &strip);
  } else {
    bc->Brush()->SetColor(clBtnFace);
    bc->FillRect(TRect{0, 0, W, H});
  }
  CalcLayout();
  // Overflow is cleared before the objects draw; the marker appears only if it is set again during
  // this pass.
  Overflow = false;
  for (auto& o : ObjectList)
    if (o->Visible) o->Draw(bc);
  if (Overflow && ScrollMenu) {
    // The marker takes the skin's track colours when described, system colours otherwise, and the
    // active colour while the pointer is over it.
    TColor c = d ? (MarkerActive ? TrackMarkActiveColor : TrackMarkColor) : (MarkerActive ? clBtnText : clBtnShadow);
    DrawArrowImage(bc, MarkerRect(), c, 2);
  }
  C->Draw(0, 0, &B);
}

void TspSkinMainMenuBar::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_ERASEBKGND: {
      TCanvas c;
      // The paint goes to the DC carried by the message, which is detached again before the
      // temporary canvas ends; returning 1 reports the background as erased.
      c.SetHandle(reinterpret_cast<HDC>(M.WParam));
      PaintBar(&c);
      c.SetHandle(nullptr);
      M.Result = 1;
      return;
    }
    case WM_SIZE:
      TspSkinControl::Dispatch(M);
      // Layout is recomputed at once so hit testing matches the new width before the next paint.
      CalcLayout();
      return;
    case WM_MOVE:
      TspSkinControl::Dispatch(M);
      // A transparent skin shows the parent's image, so a bar that is not aligned must repaint
      // when it moves.
      if (Skinned && SkinData() && SkinData()->mainmenubartransparent && Align() == alNone) Invalidate();
      return;
    case WM_SPBACKGROUNDCHANGED:
      if (Skinned && SkinData() && SkinData()->mainmenubartransparent) Invalidate();
      return;
    case SPMSG_MENUCLOSED:
      MenuClosed();
      return;
    case kSysButtonDblClick:
      for (auto& o : ObjectList)
        if (auto* b = dynamic_cast<TspSkinMainMenuBarButton*>(o.get()); b && b->Command == mbcSysMenu) {
          b->DblClick();
          return;
        }
      return;
    case CM_MOUSEENTER:
      TspSkinControl::Dispatch(M);
      if (OnMouseEnter) OnMouseEnter(this);
      if (HoverTimer) HoverTimer->SetEnabled(true);
      return;
    case CM_MOUSELEAVE: {
      TspSkinControl::Dispatch(M);
      // The handler may free the bar, so the copied flag is checked before touching members.
      const auto alive = alive_;
      if (OnMouseLeave) OnMouseLeave(this);
      if (!*alive) return;
      if (HoverTimer) HoverTimer->SetEnabled(false);
      // A point outside the bar unlights whatever was hovered.
      TestMouse(-1, -1);
      return;
    }
    default:
      break;
  }
  TspSkinControl::Dispatch(M);
}

// ---- Mouse -----------------------------------------------------------------------------------

void TspSkinMainMenuBar::TestMouse(int X, int Y) {
  // The first enabled object containing the point is the candidate.
  if (ObjectList.empty()) return;
  LastHoveredIndex = HoveredIndex;
  int candidate = -1;
  for (int i = 0; i < int(ObjectList.size()); ++i) {
    TspMenuBarObject* o = ObjectList[std::size_t(i)].get();
    if (o->Enabled && o->ObjectRect.Contains(TPoint{X, Y})) {
      candidate = i;
      break;
    }
  }
  const bool lastIsItem = LastHoveredIndex >= 0 && LastHoveredIndex < int(ObjectList.size()) &&
                          dynamic_cast<TspSkinMainMenuBarItem*>(ObjectList[std::size_t(LastHoveredIndex)].get());
  if (candidate == -1 && MenuActive && lastIsItem) {
    // The open menu's item stays lit while the pointer is away.
  } else {
    HoveredIndex = candidate;
  }
  // While an object is pressed, no other object can be hovered.
  if (PressedIndex != -1 && HoveredIndex != PressedIndex) HoveredIndex = -1;
  if (HoveredIndex >= int(ObjectList.size())) HoveredIndex = -1;
  if (LastHoveredIndex >= int(ObjectList.size())) LastHoveredIndex = -1;
  const auto alive = alive_;
  // The old object gets MouseLeave before the new one gets MouseEnter; if the leave rebuilt the
  // list or freed the bar, the stored indexes are stale and the work stops.
  if (HoveredIndex != LastHoveredIndex) {
    const std::size_t before = ObjectList.size();
    if (LastHoveredIndex != -1) {
      TspMenuBarObject* o = ObjectList[std::size_t(LastHoveredIndex)].get();
      if (o->Enabled) o->MouseLeave();
      if (!*alive || ObjectList.size() != before) return;
    }
    if (HoveredIndex != -1) {
      TspMenuBarObject* o = ObjectList[std::size_t(HoveredIndex)].get();
      if (o->Enabled) o->MouseEnter();
      if (!*alive) return;
    }
  }
  // Marker highlight changes only when the pointer crosses its edge, so repaints stay rare.
  if (Overflow && ScrollMenu) {
    const bool in = MarkerRect().Contains(TPoint{X, Y});
    if (in != MarkerActive) {
      MarkerActive = in;
      Invalidate();
    }
  }
}

void TspSkinMainMenuBar::HoverTimerTick() {
  if (!HandleAllocated()) return;
  POINT p{};
  GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  int x = p.X, y = p.Y;
  // A point equal to Width or Height still counts as inside.
  if (x < 0 || y < 0 || x > Width() || y > Height()) {
    // Once outside, one final TestMouse with -1, -1 unlights the bar and stops the timer; a tick
    // already queued after the timer was disabled does nothing.
    if (!HoverTimer->Enabled()) return;
    HoverTimer->SetEnabled(false);
    x = y = -1;
  } else {
    ByMouse = true;
  }
  TestMouse(x, y);
}

void TspSkinMainMenuBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const auto alive = alive_;
  ByMouse = true;
  TspSkinControl::MouseDown(Button, Shift, X, Y);
  // The base handler may run user code that frees the bar.
  if (!*alive) return;
  TestMouse(X, Y);
  if (!*alive) return;
  if (HoveredIndex >= 0 && HoveredIndex < int(ObjectList.size())) {
    // The pressed object is recorded before its MouseDown runs, so MouseUp reaches it even if the
    // pointer leaves it.
    PressedIndex = HoveredIndex;
    TspMenuBarObject* o = ObjectList[std::size_t(HoveredIndex)].get();
    const std::size_t count = ObjectList.size();
    o->MouseDown(X, Y, Button);
    // The object's command may have rebuilt the bar or freed the form.
    if (!*alive || ObjectList.size() != count || PressedIndex < 0 ||
        ObjectList[std::size_t(PressedIndex)].get() != o)
      return;
    if (Shift & ssDouble) o->DblClick();
    return;
  }
  // The overflow popup opens only when the press hit no object.
  if (Overflow && ScrollMenu && MarkerRect().Contains(TPoint{X, Y})) ShowOverflowMenu();
}

void TspSkinMainMenuBar::MouseMove(TShiftState Shift, int X, int Y) {
  const auto alive = alive_;
  ByMouse = true;
  TspSkinControl::MouseMove(Shift, X, Y);
  if (!*alive) return;
  if (HoverTimer && !HoverTimer->Enabled()) HoverTimer->SetEnabled(true);
  TestMouse(X, Y);
}

void TspSkinMainMenuBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const auto alive = alive_;
  // The pressed object gets MouseUp wherever the pointer is; PressedIndex is cleared afterwards
  // either way.
  if (PressedIndex >= 0 && PressedIndex < int(ObjectList.size())) {
    TspMenuBarObject* o = ObjectList[std::size_t(PressedIndex)].get();
    o->MouseUp(X, Y, Button);
    if (!*alive) return;
  }
  PressedIndex = -1;
  TspSkinControl::MouseUp(Button, Shift, X, Y);
}

void TspSkinMainMenuBar::PopupThroughController(TMenuItem* Items, TMenuItem* Items2, int StartIndex,
                                                const TRect& ScreenRect, bool Up, TControl* Control,
                                                TspSkinData* Data) {
  TspBrenvale* k = brenvale_;
  if (!k || !k->SkinMenu) return;
  // The controller is told before the popup call, and after it returns it is told again when the
  // menu is no longer visible, so its open state is undone when the menu ended during the call.
  k->SkinMenuOpened();
  const auto alive = alive_;
  // A second item tree means a merged menu and goes through PopupMenu2.
  if (Items2)
    k->SkinMenu->PopupMenu2(Control, Data, StartIndex, ScreenRect, Items, Items2, Up);
  else
    k->SkinMenu->PopupMenu(Control, Data, StartIndex, ScreenRect, Items, Up);
  if (!*alive) return;
  // The menu holds the mouse now: the press that opened it is over.
  PressedIndex = -1;
  if (!k->SkinMenu->Visible) k->SkinMenuClosed();
}

void TspSkinMainMenuBar::ShowOverflowMenu() {
  if (!brenvale_ || !mainMenu_) return;
  // The count of items shown on the bar is the popup's start index: with seven items and four
  // fitting, it starts at index 4.
  int fitting = 0;
  for (auto& o : ObjectList)
    if (auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get()); it && it->Fits) ++fitting;
  // The popup is anchored to the marker rectangle in screen coordinates.
  const TPoint tl = ClientToScreen(TPoint{MarkerRect().Left, MarkerRect().Top});
  const TRect r{tl.X, tl.Y, tl.X + kMenuBarMarkerWidth, tl.Y + MarkerRect().Height()};
  TMainMenu* child = ChildMainMenu();
  PopupThroughController(mainMenu_->Items(), child ? child->Items() : nullptr, fitting, r, false, nullptr,
                         SkinData());
}

// ---- Timers ------------------------------------------------------------------------------------

void TspSkinMainMenuBar::StartMorphTimer() {
  if (MorphTimer && !MorphTimer->Enabled()) MorphTimer->SetEnabled(true);
}

void TspSkinMainMenuBar::StartAnimateTimer(int Interval) {
  if (!AnimateTimer) return;
  // Intervals below 1 are raised to 1 ms, so StartAnimateTimer(0) runs every millisecond.
  AnimateTimer->SetInterval(Cardinal(std::max(Interval, 1)));
  AnimateTimer->SetEnabled(true);
}

void TspSkinMainMenuBar::MorphTimerTick() {
  bool any = false;
  for (std::size_t i = 0; i < ObjectList.size(); ++i) {
    TspMenuBarObject* o = ObjectList[i].get();
    if (o->CanMorphing() && o->IsMorphing()) {
      o->MorphStep();
      any = true;
    }
  }
  // The timer stops itself once no object is still morphing.
  if (!any) MorphTimer->SetEnabled(false);
}

void TspSkinMainMenuBar::AnimateTimerTick() {
  bool any = false;
  for (auto& o : ObjectList) {
    auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get());
    if (!it || !it->CanAnimate()) continue;
    // Active items count their frame up and inactive ones count back down to 0; each change
    // redraws the item, and the timer stops when none changed.
    if (it->Active && it->AnimFrame <= it->FrameCount) {
      ++it->AnimFrame;
      it->Redraw();
      any = true;
    } else if (!it->Active && it->AnimFrame > 0) {
      --it->AnimFrame;
      it->Redraw();
      any = true;
    }
  }
  if (!any) AnimateTimer->SetEnabled(false);
}

// ---- Keyboard ---------------------------------------------------------------------------------

std::vector<TspSkinMainMenuBarItem*> TspSkinMainMenuBar::KeyItems() const {
  // Only enabled items shown on the bar, in bar order; buttons are never included.
  std::vector<TspSkinMainMenuBarItem*> out;
  for (auto& o : ObjectList)
    if (auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get()); it && it->Enabled && it->Fits) out.push_back(it);
  return out;
}

bool TspSkinMainMenuBar::FindAccel(Word Key) {
  // Accelerators work only while the controller's form is visible and the bar has objects.
  if (!brenvale_ || ObjectList.empty() || !brenvale_->Form || !brenvale_->Form->Visible()) return false;
  for (TspSkinMainMenuBarItem* it : KeyItems()) {
    if (!it->MenuItem || !IsAccel(Key, it->MenuItem->Caption())) continue;
    ByMouse = false;
    const auto alive = alive_;
    it->MouseEnter();
    if (!*alive) return true;
    // When a skin menu is already open and the item has sub items, hovering alone is enough;
    // otherwise the item is pressed. True is returned even if the bar was freed.
    if (!(brenvale_ && brenvale_->SkinMenuOpen && it->HasSubItems())) it->MouseDown(0, 0, TMouseButton::mbLeft);
    return true;
  }
  return false;
}

void TspSkinMainMenuBar::SelectNext() {
  ByMouse = false;
  const std::vector<TspSkinMainMenuBarItem*> items = KeyItems();
  if (items.empty()) return;
  const auto alive = alive_;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i]->Active || items[i]->Down) {
      const std::size_t count = ObjectList.size();
      items[i]->MouseLeave();
      if (!*alive || ObjectList.size() != count) return;
      // Moves right with wrap-around: with three items and the third lit, the first is lit next.
      // With none lit, the first is chosen.
      items[(i + 1) % items.size()]->MouseEnter();
      return;
    }
  items.front()->MouseEnter();
}

void TspSkinMainMenuBar::SelectPrev() {
  ByMouse = false;
  const std::vector<TspSkinMainMenuBarItem*> items = KeyItems();
  if (items.empty()) return;
  const auto alive = alive_;
  for (std::size_t i = items.size(); i-- > 0;)
    if (items[i]->Active || items[i]->Down) {
      const std::size_t count = ObjectList.size();
      items[i]->MouseLeave();
      if (!*alive || ObjectList.size() != count) return;
      // Moves left with wrap-around: from the first item the last is lit; with none lit, the last
      // is chosen.
      items[i == 0 ? items.size() - 1 : i - 1]->MouseEnter();
      return;
    }
  items.back()->MouseEnter();
}

bool TspSkinMainMenuBar::ExecuteActive() {
  ByMouse = false;
  const bool menuOpen = brenvale_ && brenvale_->SkinMenuOpen;
  for (auto& o : ObjectList) {
    auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get());
    if (!it) continue;
    // A pressed item without sub items, or a lit item while no menu is open, is pressed as if
    // clicked; only the first match acts.
    if ((it->Down && !it->HasSubItems()) || (it->Active && !menuOpen)) {
      it->Active = false;
      it->MouseDown(0, 0, TMouseButton::mbLeft);
      return true;
    }
  }
  return false;
}

void TspSkinMainMenuBar::EnterMenuMode() {
  MenuActive = true;
  ByMouse = false;
  // The lit item is kept; otherwise the first item, button objects never chosen.
  TspSkinMainMenuBarItem* target = nullptr;
  for (auto& o : ObjectList)
    if (auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get()); it && it->Active) {
      target = it;
      break;
    }
  if (!target)
    for (auto& o : ObjectList)
      if (auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get())) {
        target = it;
        break;
      }
  const auto alive = alive_;
  if (target) {
    target->MouseEnter();
    if (!*alive) return;
  }
  if (brenvale_) {
    // The controller is marked as in the main menu even when the bar has no items.
    brenvale_->InMainMenu = true;
    if (brenvale_->OnMainMenuEnter) brenvale_->OnMainMenuEnter(this);
  }
}

void TspSkinMainMenuBar::ReleaseDownItem() {
  for (auto& o : ObjectList)
    if (auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get()); it && it->Down) {
      it->Down = false;
      // The first pressed item goes back to lit, with its morph at the end so it shows fully lit
      // without fading.
      it->Active = true;
      if (it->CanMorphing()) it->MorphRatio = 1.0;
      it->Redraw();
      return;
    }
}

void TspSkinMainMenuBar::LeaveMenuMode() {
  MenuActive = false;
  for (auto& o : ObjectList) {
    auto* it = dynamic_cast<TspSkinMainMenuBarItem*>(o.get());
    // Only the first lit or pressed item is reset; animated items not in an active animation jump
    // to frame 0, others fade out.
    if (!it || !(it->Down || it->Active)) continue;
    it->Active = it->PointerInside = it->Down = false;
    if (it->CanMorphing()) it->MorphRatio = 1.0;
    if (it->CanAnimate() && !it->InActiveAnimation) {
      it->AnimFrame = 0;
      it->Redraw();
    } else {
      it->StartMorph();
    }
    break;
  }
  // Hover indexes are cleared, but PressedIndex is left as it is.
  HoveredIndex = LastHoveredIndex = -1;
}
