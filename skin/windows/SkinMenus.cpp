// The skinned menu manager of a form and the skinned popup-menu component.
#include "skin/windows/SkinMenus.h"

#include <algorithm>

#include "platform/user/User.h"
#include "skin/engine/SPUtils.h"
#include "skin/engine/SkinData.h"

// True for the window messages that end an open menu: a move or resize, a change of activation or
// focus, a cancel-mode request, and any mouse press in the client or non-client area.
bool IsMenuCloseMessage(UINT Message) {
  switch (Message) {
    case WM_MOVE: case WM_SIZE: case WM_ACTIVATE: case WM_KILLFOCUS: case WM_CANCELMODE:
    case WM_MOUSEACTIVATE: case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN:
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_PARENTNOTIFY:
      return true;
    default:
      return false;
  }
}

// ---- TspSkinMenu --------------------------------------------------------------------------------

TspSkinMenu::TspSkinMenu(TComponent* AOwner, TCustomForm* AForm)
    : TComponent(AOwner), Form(AForm), defMenuItemFont_(std::make_unique<TFont>()) {
  defMenuItemFont_->SetName("Arial");
  defMenuItemFont_->SetStyle(0);
  defMenuItemFont_->SetHeight(14);
  // One-shot hover delay of 500 ms. Each tick first disables the timer and frees retired windows.
  // It then opens the sub-menu of the row in SubMenuItem by calling ItemAction with Execute set.
  SubMenuTimer = new TTimer(this);
  SubMenuTimer->SetEnabled(false);
  SubMenuTimer->SetInterval(500);
  SubMenuTimer->SetOnTimer([this](TObject*) {
    SubMenuTimer->SetEnabled(false);
    FreeClosedWindows();
    if (TspSkinMenuItem* r = SubMenuItem) ItemAction(r->Window, r, false, true);
  });
  // Closed levels wait in closed_ and are destroyed from this 1 ms timer or the next
  // FreeClosedWindows. CloseFrom may run inside one of those windows' own calls, so it does not
  // destroy them there.
  freeTimer_ = new TTimer(this);
  freeTimer_->SetEnabled(false);
  freeTimer_->SetInterval(1);
  freeTimer_->SetOnTimer([this](TObject*) { FreeClosedWindows(); });
  // Lets Notification clear Form when the form is destroyed.
  if (Form) Form->FreeNotification(this);
}

TspSkinMenu::~TspSkinMenu() {
  *alive_ = false;
  // Cleared before CloseFrom(0) so closing the levels does not run the close callback from a
  // manager being destroyed.
  OnMenuClose = nullptr;
  CloseFrom(0);
  // CloseFrom unhooks only when Visible was set. Unhook puts the application's previous OnMessage
  // back in every case.
  Unhook();
  closed_.clear();
}

void TspSkinMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == opener_) opener_ = nullptr;
  if (AComponent == command_) command_ = nullptr;
  if (AComponent == Form) Form = nullptr;
  if (AComponent == SkinData) {
    // The open levels draw from the skin's pictures: they go with it.
    SkinData = nullptr;
    if (!PopupWindows.empty()) CloseAll();
  }
  // The timers are owned by this component. Clearing them makes the later null checks skip a
  // destroyed timer.
  if (AComponent == SubMenuTimer) SubMenuTimer = nullptr;
  if (AComponent == freeTimer_) freeTimer_ = nullptr;
}

void TspSkinMenu::SetOpener(TControl* C) {
  // When the old opener is also command_, its free notification is kept, because that one
  // notification serves both fields.
  if (opener_ && opener_ != command_) opener_->RemoveFreeNotification(this);
  opener_ = C;
  if (C) C->FreeNotification(this);
}

void TspSkinMenu::SetCommand(TControl* C) {
  // Mirror of SetOpener: a control held as both opener and command keeps its free notification.
  if (command_ && command_ != opener_) command_->RemoveFreeNotification(this);
  command_ = C;
  if (C) C->FreeNotification(this);
}

void TspSkinMenu::Notify(TControl* C, UINT Msg) {
  if (!C) return;
  // A windowed control with a handle gets the message through SendMessage. Any other control gets
  // it through Perform. Both run before Notify returns.
  if (auto* w = dynamic_cast<TWinControl*>(C); w && w->HandleAllocated())
    SendMessage(w->Handle(), Msg, 0, 0);
  else
    C->Perform(Msg, 0, 0);
}

int TspSkinMenu::IndexOf(const TspSkinPopupWindow* Window) const {
  for (std::size_t i = 0; i < PopupWindows.size(); ++i)
    if (PopupWindows[i].get() == Window) return int(i);
  // A window that is not open yields size(), not -1. The "index + 1 < size" tests then do nothing,
  // and "IndexOf >= size" tells a closed window.
  return int(PopupWindows.size());
}

TspSkinPopupWindow* TspSkinMenu::WindowAt(TPoint P) const {
  // Deeper levels lie on top.
  for (auto it = PopupWindows.rbegin(); it != PopupWindows.rend(); ++it) {
    TspSkinPopupWindow* w = it->get();
    if (!w->HandleAllocated() || !IsWindowVisible(w->Handle())) continue;
    RECT r{};
    GetWindowRect(w->Handle(), &r);
    if (TRect(r).Contains(P)) return w;
  }
  return nullptr;
}

// Destroys the retired levels and stops the pending free tick.
void TspSkinMenu::FreeClosedWindows() {
  if (freeTimer_) freeTimer_->SetEnabled(false);
  closed_.clear();
}

void TspSkinMenu::Open(TControl* Control, TspSkinData* ASkinData, int StartIndex, const TRect& R, TMenuItem* ItemA,
                       TMenuItem* ItemB, bool PopupUp, bool Two) {
  // Stale windows go first. Then FirstPopup records whether no menu was open before this call.
  FreeClosedWindows();
  FirstPopup = !Visible;
  // Closes the open levels first, so the previous opener gets SP_MENU_CLOSED and the previous
  // OnMenuClose runs before the new opener is set.
  if (!PopupWindows.empty()) CloseFrom(0);
  SetOpener(Control);
  HWND fh = Form && Form->HandleAllocated() ? Form->Handle() : nullptr;
  GetMonitorWorkArea(fh, true, WorkArea);
  if (SkinData != ASkinData) {
    if (SkinData) SkinData->RemoveFreeNotification(this);
    SkinData = ASkinData;
    if (SkinData) SkinData->FreeNotification(this);
  }
  // With nothing to show, the opener and skin are still taken but Visible stays false. Callers
  // detect that case through Visible.
  if (!ItemA) {
    PreselectFirstRow = true;
    return;
  }
  const int total = ItemA->Count() + (Two && ItemB ? ItemB->Count() : 0);
  // Two lists count as one. For example, with 3 items in ItemA and 2 in ItemB, a StartIndex of 4
  // opens (4 < 5) and 5 does not. Two-list mode also refuses an empty ItemA.
  if (Two ? (ItemA->Count() == 0 || StartIndex >= total) : StartIndex >= ItemA->Count()) {
    PreselectFirstRow = true;
    return;
  }
  Visible = true;
  // Records whether the application had an active window. CheckActivation closes on a later loss
  // only after this is true.
  appActive_ = GetActiveWindow() != nullptr;
  // Hooked before the first level pops up, so keys and clicks during the popup already reach
  // PreTranslateMessage.
  Hook();
  OpenWindow(R, ItemA, ItemB, PopupUp, false, StartIndex, Two);
  FirstPopup = false;
  PreselectFirstRow = true;
}

void TspSkinMenu::PopupMenu(TControl* Control, TspSkinData* ASkinData, int StartIndex, const TRect& R,
                            TMenuItem* Item, bool PopupUp) {
  Open(Control, ASkinData, StartIndex, R, Item, nullptr, PopupUp, false);
}

void TspSkinMenu::PopupMenu2(TControl* Control, TspSkinData* ASkinData, int StartIndex, const TRect& R,
                             TMenuItem* ItemA, TMenuItem* ItemB, bool PopupUp) {
  Open(Control, ASkinData, StartIndex, R, ItemA, ItemB, PopupUp, true);
}

void TspSkinMenu::OpenWindow(const TRect& R, TMenuItem* ItemA, TMenuItem* ItemB, bool PopupUp, bool ByItem,
                             int StartIndex, bool Two) {
  // A null or empty skin gives the level the default look.
  TspDataSkinPopupWindow* d = SkinData && !SkinData->Empty ? &SkinData->PopupWindow : nullptr;
  auto w = std::make_unique<TspSkinPopupWindow>(nullptr, d, this);
  TspSkinPopupWindow* win = w.get();
  // The window is pushed before Popup runs, so IndexOf and ItemAction find it during the popup.
  PopupWindows.push_back(std::move(w));
  auto alive = alive_;
  if (Two)
    win->Popup2(R, ItemA, ItemB, StartIndex, ByItem, PopupUp);
  else
    win->Popup(R, ItemA, StartIndex, ByItem, PopupUp);
  // Popup can run code that destroys the manager. The copied token shows that, and nothing of this
  // is touched afterwards.
  if (!*alive) return;
  // Only the first level takes the mouse capture, and only while it is still the open first level.
  if (PopupWindows.size() == 1 && PopupWindows[0].get() == win) Capture();
}

void TspSkinMenu::Capture() {
  TspSkinPopupWindow* first = PopupWindows.empty() ? nullptr : PopupWindows[0].get();
  // Capture goes to the first level only while it has a visible handle.
  if (first && first->HandleAllocated() && IsWindowVisible(first->Handle())) SetCapture(first->Handle());
}

void TspSkinMenu::ItemAction(TspSkinPopupWindow* Window, TspSkinMenuItem* Row, bool ByKeyboard, bool Execute) {
  TMenuItem* item = Row->Item;
  const int n = item->Count();
  const int index = IndexOf(Window);
  // Hover over a leaf row: any pending sub-menu is cancelled and the levels deeper than this
  // window close.
  if (n == 0 && !Execute) {
    if (SubMenuTimer) SubMenuTimer->SetEnabled(false);
    SubMenuItem = nullptr;
    // For example, a hover in level 0 with three levels open closes levels 1 and 2.
    if (index + 1 < int(PopupWindows.size())) CloseFrom(index + 1);
    return;
  }
  if (n == 0) {
    if (SubMenuTimer) SubMenuTimer->SetEnabled(false);
    SubMenuItem = nullptr;
    // Closing frees the rows: what the command needs is taken first.
    TMenu* menu = item->GetParentMenu();
    auto menuAlive = menu ? menu->AliveToken() : nullptr;
    auto itemAlive = item->AliveToken();
    const Word command = item->Command();
    auto alive = alive_;
    CloseAll();
    // The parent menu's DispatchCommand is used if that menu still exists. Otherwise the item's
    // Click runs if the item still exists, and neither runs when both are gone.
    if (menu && *menuAlive)
      menu->DispatchCommand(command);
    else if (*itemAlive)
      item->Click();
    // CloseAll has moved the opener into command_, so the control that opened the menu gets
    // SP_MENU_COMMAND.
    if (*alive && command_) Notify(command_, SP_MENU_COMMAND);
    return;
  }
  // Mouse hover over a row with a sub-menu arms the timer. The timer later calls back here with
  // Execute set.
  if (!Execute && !ByKeyboard) {
    if (index + 1 < int(PopupWindows.size())) CloseFrom(index + 1);
    SubMenuItem = Row;
    if (SubMenuTimer) {
      // Disabling and enabling restarts the full 500 ms count.
      SubMenuTimer->SetEnabled(false);
      SubMenuTimer->SetEnabled(true);
    }
    return;
  }
  // Keyboard selection of a sub-menu row without Execute does nothing here.
  if (!Execute) return;
  // The item's own click may fill its sub-menu first.
  auto rowWindowAlive = alive_;
  if (TMenu* menu = item->GetParentMenu())
    menu->DispatchCommand(item->Command());
  else
    item->Click();
  // Stops when the manager was destroyed or the click closed this window.
  if (!*rowWindowAlive || IndexOf(Window) >= int(PopupWindows.size())) return;
  if (SubMenuTimer) SubMenuTimer->SetEnabled(false);
  SubMenuItem = nullptr;
  // IndexOf is recomputed because the click may have changed the stack of levels.
  if (IndexOf(Window) + 1 < int(PopupWindows.size())) CloseFrom(IndexOf(Window) + 1);
  // The count is read again, since the click may have left the sub-menu empty.
  if (item->Count() == 0) return;
  Row->SubMenuOpen = true;
  RECT wr{};
  GetWindowRect(Window->Handle(), &wr);
  // Row bounds are relative to the window and are moved to the screen. For example, a row at
  // (0,20,150,40) in a window at (300,200) becomes (300,220,450,240).
  const TRect r{Row->Bounds.Left + wr.Left, Row->Bounds.Top + wr.Top, Row->Bounds.Right + wr.Left,
                Row->Bounds.Bottom + wr.Top};
  OpenWindow(r, item, nullptr, false, true, 0, false);
}

// Levels are removed from the back, deepest first, down to Index. Each is retired and kept for
// freeing later.
void TspSkinMenu::CloseFrom(int Index) {
  Index = std::max(Index, 0);
  while (int(PopupWindows.size()) > Index) {
    std::unique_ptr<TspSkinPopupWindow> w = std::move(PopupWindows.back());
    PopupWindows.pop_back();
    if (SubMenuItem && SubMenuItem->Window == w.get()) {
      if (SubMenuTimer) SubMenuTimer->SetEnabled(false);
      SubMenuItem = nullptr;
    }
    w->Retire();
    closed_.push_back(std::move(w));
    if (freeTimer_) freeTimer_->SetEnabled(true);
  }
  // A partial close ends here. Only Index 0 ends the whole menu.
  if (Index != 0) return;
  if (SubMenuTimer) SubMenuTimer->SetEnabled(false);
  const bool wasVisible = Visible;
  Visible = false;
  if (wasVisible) Unhook();
  // command_ becomes the opener before the opener is cleared. Because opener_ equals command_ at
  // that point, SetOpener(nullptr) keeps the control's free notification.
  SetCommand(opener_);
  auto alive = alive_;
  if (TControl* o = opener_) {
    SetOpener(nullptr);
    Notify(o, SP_MENU_CLOSED);
    // The closed notification may destroy this manager.
    if (!*alive) return;
  }
  if (OnMenuClose) {
    // The callback is moved out and cleared before the call, so it runs once and may install a new
    // one.
    TNotifyEvent e = std::move(OnMenuClose);
    OnMenuClose = nullptr;
    e(this);
  }
}

void TspSkinMenu::CloseAll() {
  auto alive = alive_;
  CloseFrom(0);
  if (!*alive) return;
  if (SubMenuTimer) SubMenuTimer->SetEnabled(false);
  SubMenuItem = nullptr;
  // The form is also told, after the opener, unless the manager was destroyed.
  if (Form && Form->HandleAllocated()) SendMessage(Form->Handle(), SP_MENU_CLOSED, 0, 0);
}

void TspSkinMenu::CheckActivation() {
  if (!Visible) return;
  if (GetActiveWindow()) {
    appActive_ = true;  // a menu opened while inactive closes on the next loss
    return;
  }
  // Closes on a loss of activation only when the application was active at some point while the
  // menu was open.
  if (appActive_) CloseAll();
}

bool TspSkinMenu::KeyDown(Word Key) {
  // Returns false when nothing is open, so the caller handles the key itself.
  if (!Visible || PopupWindows.empty()) return false;
  FreeClosedWindows();
  // Keys go to the deepest open level.
  PopupWindows.back()->KeyDown(Key);
  return true;
}

bool TspSkinMenu::PreTranslateMessage(MSG& Msg) {
  if (!Visible) return false;
  switch (Msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Alt or F10 closes the menu and is consumed.
      if (Msg.wParam == VK_MENU || Msg.wParam == VK_F10) {
        CloseAll();
        return true;
      }
      KeyDown(Word(Msg.wParam));
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
      // While the menu is open, every key message is swallowed.
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: {
      // Without the capture (taken away by someone else) a press elsewhere
      // still closes the menu and goes on to its window.
      POINT p{};
      GetCursorPos(&p);
      if (!WindowAt(TPoint{p.X, p.Y})) CloseAll();
      // Presses are never consumed, so a press outside the menu also reaches its window.
      return false;
    }
    default:
      return false;
  }
}

void TspSkinMenu::Hook() {
  // Only one hook at a time, and only when HookApplicationMessages is set and an Application
  // exists.
  if (hooked_ || !HookApplicationMessages || !Application) return;
  hooked_ = true;
  savedOnMessage_ = Application->OnMessage;
  // Closing the menu puts the previous callback back while this one runs:
  // what it needs afterwards is copied out first.
  struct TState {
    std::weak_ptr<bool> alive;
    TMessageEvent previous;
  };
  auto state = std::make_shared<TState>(TState{alive_, savedOnMessage_});
  Application->OnMessage = [this, state](MSG& Msg, bool& Handled) {
    // The local copy keeps the state alive even if Unhook replaces OnMessage and destroys this
    // closure during PreTranslateMessage.
    const std::shared_ptr<TState> st = state;
    // Once the manager is destroyed, the weak token fails and every message goes straight to the
    // previous handler.
    if (auto a = st->alive.lock(); a && *a && PreTranslateMessage(Msg)) {
      Handled = true;
      return;
    }
    if (st->previous) st->previous(Msg, Handled);
  };
}

void TspSkinMenu::Unhook() {
  // Releases the capture when a retired level still holds it.
  if (GetCapture()) {
    for (auto& w : closed_)
      if (w->HandleAllocated() && GetCapture() == w->Handle()) ReleaseCapture();
  }
  if (!hooked_) return;
  hooked_ = false;
  if (Application) Application->OnMessage = savedOnMessage_;
  savedOnMessage_ = nullptr;
}

// ---- TspSkinPopupMenu --------------------------------------------------------------------------

TspSkinPopupMenu::TspSkinPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) {}

TspSkinPopupMenu::~TspSkinPopupMenu() = default;

void TspSkinPopupMenu::SetSkinData(TspSkinData* Value) {
  if (skinData_ == Value) return;
  if (skinData_) skinData_->RemoveFreeNotification(this);
  skinData_ = Value;
  if (skinData_) skinData_->FreeNotification(this);
}

void TspSkinPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TPopupMenu::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == skinData_) skinData_ = nullptr;
  if (AComponent == ControllerForm) ControllerForm = nullptr;
}

// Searches only the components directly owned by Component and returns the first controller found.
TspSkinMenuController* TspSkinPopupMenu::FindController(TComponent* Component) {
  if (!Component) return nullptr;
  for (int i = 0; i < Component->ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TspSkinMenuController*>(Component->Components(i))) return c;
  return nullptr;
}

void TspSkinPopupMenu::Show(TControl* Control, const TRect& R, bool PopupUp, bool NeedSkin) {
  // OnPopup runs first, before any controller lookup.
  if (OnPopup) OnPopup(this);
  // The lookup order is the explicit Controller, then ControllerForm, then the owner if it is a
  // form, then the owner's owner if that is a form.
  TspSkinMenuController* c = Controller;
  if (!c) {
    if (ControllerForm) {
      c = FindController(ControllerForm);
    } else if (TComponent* o = Owner()) {
      if (dynamic_cast<TCustomForm*>(o))
        c = FindController(o);
      else if (o->Owner() && dynamic_cast<TCustomForm*>(o->Owner()))
        c = FindController(o->Owner());
    }
    if (c) {
      TCustomForm* f = c->ControllerForm();
      // An MDI child's controller gives way to the main form's controller when the main form has
      // one.
      if (f && f->FormStyle() == fsMDIChild && Application && Application->MainForm())
        if (TspSkinMenuController* mc = FindController(Application->MainForm())) c = mc;
    }
  }
  // A menu without its own skin takes the controller's menu skin.
  if (c && !skinData_) SetSkinData(c->MenusSkinDataOf());
  if (!c) return;
  // PopupAtEdit passes NeedSkin and shows nothing without a skin.
  if (NeedSkin && !skinData_) return;
  TspSkinMenu* m = c->SkinMenuManager();
  if (!m) return;
  // Any menu the manager shows now is reported closed before this one opens.
  if (m->Visible) c->SkinMenuClosed();
  c->SkinMenuOpened();
  LastPopupPoint = TPoint{R.Left, R.Top};
  auto alive = m->alive_;
  shownBy_ = m;
  shownByAlive_ = alive;
  // Open's CloseFrom(0) has already fired and cleared the previous OnMenuClose, so this menu's
  // callback is attached only afterwards.
  m->PopupMenu(Control, skinData_, 0, R, Items(), PopupUp);
  if (!*alive) return;
  if (!m->Visible) {
    // Nothing to show: the controller's menu state must not stay on (it
    // would hold the keys until the next Escape or click).
    c->SkinMenuClosed();
    return;
  }
  if (OnMenuClose) m->OnMenuClose = OnMenuClose;
}

bool TspSkinPopupMenu::MenuShowing() const {
  // True while the manager that showed this menu is alive and has a menu open.
  return shownByAlive_ && *shownByAlive_ && shownBy_->Visible;
}

// A point becomes an empty rectangle at X, Y.
void TspSkinPopupMenu::Popup(int X, int Y) { Show(nullptr, TRect{X, Y, X, Y}, false, false); }

void TspSkinPopupMenu::PopupAtButton(TControl* Button, const TRect& R, bool PopupUp) {
  Show(Button, R, PopupUp, false);
}

void TspSkinPopupMenu::PopupAtEdit(TControl* Edit, int X, int Y) { Show(Edit, TRect{X, Y, X, Y}, false, true); }

void TspSkinPopupMenu::PopupSkinMenuAtRect(const TRect& R, bool PopupUp) { Show(nullptr, R, PopupUp, false); }
