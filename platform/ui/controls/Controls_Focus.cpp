// Focus, tab order and keys. A key down first goes through the dialog-key
// check (Tab, arrows, Enter, Esc to the top-level control as CM_DIALOGKEY,
// unless the control claims the key through WM_GETDLGCODE or
// CM_WANTSPECIALKEY), then to OnKeyDown; a character that the control does
// not want (no DLGC_WANTCHARS) is offered as an accelerator (CM_DIALOGCHAR).
#include <algorithm>

#include "platform/rtl/text/CodePage.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/ui/controls/Controls.h"
#include "platform/ui/controls/Controls_Internal.h"

using namespace controls_internal;

// ---- Focus -----------------------------------------------------------------------
bool TWinControl::Focused() const { return handle_ && GetFocus() == handle_; }

// A control can take focus only if it and every parent up the chain are visible and enabled, and
// its top-level parent exists and is showing.
bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_ || !c->enabled_) return false;
  TWinControl* top = TopLevelParent();
  return top && top->showing_;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // The alive token lets the code detect that this control was destroyed while ::SetFocus ran its
  // handlers, so that csFocusing is not cleared on a dead object.
  auto alive = alive_;
  ControlState |= csFocusing;
  ::SetFocus(Handle());
  if (*alive) ControlState &= ~csFocusing;
}

void TWinControl::WMSetFocus(TMessage& Message) {
  auto alive = alive_;
  // The default handling runs first, and this control may not survive it.
  DefaultHandler(Message);
  if (!*alive) return;
  TWinControl* top = TopLevelParent();
  auto topAlive = top->alive_;
  TWinControl* old = nullptr;
  // lastFocused holds one entry per top-level control, so focus can be put back later; old is null
  // the first time a control inside this top-level gains focus.
  if (auto it = lastFocused.find(top); it != lastFocused.end()) old = it->second;
  lastFocused[top] = this;
  if (old != this) {
    // OnExit from the old control up to the common parent, then OnEnter
    // from below it down to this one; the top-level control takes neither.
    std::vector<TWinControl*> exits, enters;
    // Exits climb from the old control until they reach an ancestor of the new one. Example: top >
    // A > edit1 and top > B > edit2, with focus moving from edit1 to edit2: exits are edit1 then
    // A, and enters are built as edit2, B and reversed to B, edit2.
    for (TWinControl* c = old; c && c != top && !IsAncestorOrSelf(c, this); c = c->parent_) exits.push_back(c);
    for (TWinControl* c = this; c && c != top && !(old && IsAncestorOrSelf(c, old)); c = c->parent_)
      enters.push_back(c);
    std::reverse(enters.begin(), enters.end());
    // Tokens are taken before any handler runs, so a control destroyed by an earlier OnExit or
    // OnEnter is skipped.
    std::vector<std::shared_ptr<const bool>> exitTokens, enterTokens;
    for (TWinControl* c : exits) exitTokens.push_back(c->AliveToken());
    for (TWinControl* c : enters) enterTokens.push_back(c->AliveToken());
    for (std::size_t i = 0; i < exits.size(); ++i)
      if (*exitTokens[i]) exits[i]->Perform(CM_EXIT, 0, 0);
    for (std::size_t i = 0; i < enters.size(); ++i)
      if (*enterTokens[i]) enters[i]->Perform(CM_ENTER, 0, 0);
  }
  // CM_FOCUSCHANGED is sent even when old == this, with the newly focused control in LPARAM.
  if (*alive && *topAlive) top->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(this));
}

void TWinControl::WMKillFocus(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }

void TWinControl::CMFocusChanged(TMessage& Message) {
  // Result is reset before Broadcast passes the message on.
  Message.Result = 0;
  Broadcast(Message);
}

// ---- Tab order -----------------------------------------------------------------------
void TWinControl::SetTabStop(bool v) {
  // An unchanged value returns before touching the window style or sending CM_TABSTOPCHANGED.
  if (v == tabStop_) return;
  tabStop_ = v;
  // WS_TABSTOP is kept in step only while a window exists; otherwise only the field changes.
  if (handle_) {
    LONG_PTR style = GetWindowLongPtr(handle_, GWL_STYLE);
    SetWindowLongPtr(handle_, GWL_STYLE, v ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP)));
  }
  Perform(CM_TABSTOPCHANGED, 0, 0);
}

int TWinControl::TabOrder() const {
  // -1 means there is no parent or the control is not in the parent's tab list.
  if (!parent_) return -1;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
  if (!parent_) return;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // The clamp runs after the erase, so the range is 0 to the count of the other controls. With
  // three others, 10 becomes 3 (the end) and a negative value becomes 0 (the front).
  v = std::clamp(v, 0, int(list.size()));
  list.insert(list.begin() + v, this);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  // Pre-order, depth first: each child comes right before its own descendants, so nested
  // containers appear inline in tab order.
  for (TWinControl* c : tabList_) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const int count = int(list.size());
  auto found = std::find(list.begin(), list.end(), CurControl);
  // If CurControl is not in the list, forward search starts at count-1 so the first step wraps to
  // 0, and backward search starts at 0 so the first step wraps to the last entry.
  int start = found == list.end() ? (GoForward ? count - 1 : 0) : int(found - list.begin());
  int i = start;
  // Each entry is visited once, and the start entry is checked last. With 4 entries and the
  // current control at index 1, a forward search checks 2, 3, 0 and 1, and CurControl itself is
  // always rejected.
  do {
    if (GoForward) {
      if (++i == count) i = 0;
    } else {
      if (i == 0) i = count;
      --i;
    }
    TWinControl* c = list[std::size_t(i)];
    if (c != CurControl && c->CanFocus() && (!CheckTabStop || c->tabStop_) && (!CheckParent || c->parent_ == this))
      return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // CheckParent is the opposite of CheckTabStop. Tab navigation may go into nested containers,
  // while arrow navigation only moves among direct children of this control.
  if (TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop)) next->SetFocus();
}

// ---- Keys -------------------------------------------------------------------------------
void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(std::string& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

bool TWinControl::DoKeyDown(TMessage& Message) {
  // A key-preview top-level control sees the key first; true means it was used up and OnKeyDown is
  // skipped.
  auto alive = alive_;
  TWinControl* top = TopLevelParent();
  if (top && top != this && top->IsKeyPreview()) {
    if (top->DoKeyDown(Message) || !*alive) return true;
  }
  // With csNoStdEvents, false is returned so the default handling still runs.
  if (ControlStyle & csNoStdEvents) return false;
  Word key = LOWORD(Message.WParam);
  KeyDown(key, KeyDataToShiftState(Message.LParam));
  // The handler may change Key. Zero swallows the key; any other value is written back so the
  // default handling sees the new key.
  if (!*alive || key == 0) return true;
  Message.WParam = key;
  return false;
}

bool TWinControl::DoKeyUp(TMessage& Message) {
  auto alive = alive_;
  TWinControl* top = TopLevelParent();
  if (top && top != this && top->IsKeyPreview()) {
    if (top->DoKeyUp(Message) || !*alive) return true;
  }
  if (ControlStyle & csNoStdEvents) return false;
  Word key = LOWORD(Message.WParam);
  KeyUp(key, KeyDataToShiftState(Message.LParam));
  if (!*alive || key == 0) return true;
  Message.WParam = key;
  return false;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
  auto alive = alive_;
  TWinControl* top = TopLevelParent();
  if (top && top != this && top->IsKeyPreview()) {
    if (top->DoKeyPress(Message) || !*alive) return true;
  }
  if (ControlStyle & csNoStdEvents) return false;
  std::string key;
  // The code point in WParam is passed as UTF-8. If the handler empties the string, the character
  // is swallowed. Otherwise the first code point of the new string replaces WParam, and WParam is
  // left as it was if decoding fails.
  AppendUtf8(key, char32_t(Message.WParam));
  KeyPress(key);
  if (!*alive || key.empty()) return true;
  char32_t cp = 0;
  if (DecodeUtf8Char(key, 0, cp)) Message.WParam = WPARAM(cp);
  return false;
}

void TWinControl::WMKey(TMessage& Message) {
  auto alive = alive_;
  if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_SYSKEYDOWN) {
    // Each key down clears eatChar, so a character left over from an earlier dialog key cannot
    // swallow a later one.
    eatChar = 0;
    // The CN_ notification goes to this control first, and a nonzero result (from CNKeyDown, when
    // a dialog key was used) stops all further handling.
    if (Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam) != 0 || !*alive) return;
    if (!DoKeyDown(Message) && *alive) DefaultHandler(Message);
  } else {
    if (!DoKeyUp(Message) && *alive) DefaultHandler(Message);
  }
}

void TWinControl::CNKeyDown(TMessage& Message) {
  auto alive = alive_;
  // Result starts at 1, so every early return reports the key as handled.
  Message.Result = 1;
  Word key = LOWORD(Message.WParam);
  // CM_CHILDKEY climbs the parent chain (see CMChildKey), so any ancestor may claim the key.
  if (Perform(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)) != 0 || !*alive) return;
  LRESULT mask = 0;
  switch (key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  if (mask) {
    // The control claims the key either through CM_WANTSPECIALKEY or through the matching DLGC_
    // bit from WM_GETDLGCODE; only an unclaimed key goes to the top-level control as CM_DIALOGKEY.
    bool wanted = Perform(CM_WANTSPECIALKEY, key, 0) != 0;
    if (!*alive) return;
    if (!wanted) wanted = (Perform(WM_GETDLGCODE, 0, 0) & mask) != 0;
    if (!*alive) return;
    TWinControl* top = TopLevelParent();
    if (!wanted && top && top->Perform(CM_DIALOGKEY, key, Message.LParam) != 0) {
      // The character this key makes is used up with it.
      eatChar = key == VK_TAB ? '\t' : key == VK_RETURN ? '\r' : key == VK_ESCAPE ? 0x1B : 0;
      return;
    }
    if (!*alive) return;
  }
  // 0 lets WMKey go on to DoKeyDown and the default handling.
  Message.Result = 0;
}

void TWinControl::CMChildKey(TMessage& Message) {
  // The top-level control has no parent, so it leaves Result as it arrived.
  if (parent_) Message.Result = parent_->Perform(CM_CHILDKEY, Message.WParam, Message.LParam);
}

void TWinControl::WMChar(TMessage& Message) {
  // Only the exact character recorded by CNKeyDown is dropped; any other character clears eatChar
  // as well.
  if (eatChar && Message.WParam == eatChar) {
    eatChar = 0;
    return;
  }
  eatChar = 0;
  auto alive = alive_;
  if (Perform(CN_CHAR, Message.WParam, Message.LParam) != 0 || !*alive) return;
  if (!DoKeyPress(Message) && *alive) DefaultHandler(Message);
}

void TWinControl::CNChar(TMessage& Message) {
  auto alive = alive_;
  Message.Result = 1;
  bool wantsChars = (Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) != 0;
  if (!*alive) return;
  TWinControl* top = TopLevelParent();
  // A character the control does not ask for is offered to the top-level control as an
  // accelerator, and a nonzero reply uses it up.
  if (!wantsChars && top && top->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0) return;
  if (*alive) Message.Result = 0;
}

void TWinControl::WMSysChar(TMessage& Message) {
  eatChar = 0;
  auto alive = alive_;
  if (Perform(CN_SYSCHAR, Message.WParam, Message.LParam) != 0 || !*alive) return;
  DefaultHandler(Message);
}

void TWinControl::CNSysChar(TMessage& Message) {
  Message.Result = 0;
  // Alt+Space is never offered as an accelerator, so it goes on to the default handling.
  if (Message.WParam == VK_SPACE) return;
  if (TWinControl* top = TopLevelParent()) Message.Result = top->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam);
}

void TWinControl::CMDialogKey(TMessage& Message) {
  // Only a control with no parent handles dialog keys here, and only while Alt is up (a high bit
  // set in GetKeyState makes the value negative).
  if (!parent_ && GetKeyState(VK_MENU) >= 0) {
    Word key = LOWORD(Message.WParam);
    TWinControl* active = FocusedControl();
    // The focused control counts only if it lies inside this window and is not the window itself;
    // otherwise the last control focused here is used.
    if (!active || !IsAncestorOrSelf(this, active) || active == this) {
      auto it = lastFocused.find(this);
      active = it == lastFocused.end() ? nullptr : it->second;
      if (active == this) active = nullptr;
    }
    if (key == VK_TAB && GetKeyState(VK_CONTROL) >= 0) {
      // Tab without Ctrl moves through tab stops, backward when Shift is down.
      SelectNext(active, GetKeyState(VK_SHIFT) >= 0, true);
      Message.Result = 1;
      return;
    }
    if (key == VK_TAB) {
      // Ctrl+Tab belongs to the containers around the focus (a page control
      // switches pages), the innermost first.
      for (TWinControl* c = active; c && c != this; c = c->parent_)
        if (c->Perform(CM_FOCUSPATHKEY, key, Message.LParam) != 0) {
          Message.Result = 1;
          return;
        }
    }
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
      // Arrows move only among the siblings of the focused control, forward for Right and Down.
      // They never reach Broadcast, even when there is nothing to move.
      if (active && active->parent_) {
        active->parent_->SelectNext(active, key == VK_RIGHT || key == VK_DOWN, false);
        Message.Result = 1;
      }
      return;
    }
  }
  Broadcast(Message);
}

void TWinControl::CMDialogChar(TMessage& Message) { Broadcast(Message); }
