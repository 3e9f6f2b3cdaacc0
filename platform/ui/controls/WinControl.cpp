// TWinControl: its window (made when first needed, destroyed and made again
// keeping the control's state), the window procedure that leads into
// WindowProc, the child lists, showing, and messages reflected to children.
#include <algorithm>
#include <cstdio>

#include "platform/rtl/core/Exceptions.h"
#include "platform/ui/controls/Controls.h"
#include "platform/ui/controls/Controls_Internal.h"

using namespace controls_internal;

// Null maps straight to null without a lookup. Any window not bound in the windows map also gives
// null, such as a window made elsewhere or one already unbound by WMNCDestroy.
TWinControl* FindControl(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : it->second;
}

// Null when no window has focus, or when the focused window is not bound to any control.
TWinControl* FocusedControl() { return FindControl(GetFocus()); }

// The procedure of every window a control makes: binds the window to the
// control being made on its first message, then hands each message to the
// control's WindowProc.
LRESULT ControlWindowProcedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TWinControl* c = FindControl(hwnd);
  if (!c) {
    // With no bound control and no creation under way, the message goes to the system default.
    // This happens, for example, to messages that arrive after WM_NCDESTROY has unbound the
    // window.
    if (!creating) return DefWindowProc(hwnd, msg, wp, lp);
    // The first message reaches here from inside CreateWindowEx, before it returns. Binding now
    // lets the control handle its own creation messages. creating is cleared at once so that a
    // window made while handling those messages is not bound to this same control.
    c = creating;
    creating = nullptr;
    c->handle_ = hwnd;
    windows[hwnd] = c;
  }
  // Result starts at 0 and is what the system receives as the procedure's return value.
  TMessage m{msg, wp, lp, 0};
  // With the hook set, an exception from the control's handling is caught and handed to the hook
  // along with the control, and the message then returns whatever Result holds. Without the hook,
  // the exception leaves through this procedure.
  if (ApplicationHandleExceptionHook) {
    try {
      c->WindowProc(m);
    } catch (...) {
      ApplicationHandleExceptionHook(c);
    }
  } else {
    c->WindowProc(m);
  }
  return m.Result;
}

// ---- Life ------------------------------------------------------------------------
TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner), brush_(std::make_unique<TBrush>()) {
  // The brush takes the control's colour from the start; CMColorChangedWin keeps it in step
  // afterwards.
  brush_->SetColor(Color());
}

// Order matters here. The alive token is cleared first, so callers holding it stop using this
// control. WindowProc is reset to the base handler. The window is destroyed, the parent drops the
// control, and only then are the children freed.
TWinControl::~TWinControl() {
  *alive_ = false;
  Destroying();
  // Derived parts are gone: their message methods must not run any more.
  WindowProc = TWndMethod(static_cast<TControl*>(this), &TControl::WndProc);
  if (handle_) DestroyHandle();
  if (parent_) parent_->RemoveControl(this);
  // Window children go first, last one first, then plain controls. RemoveControl runs before
  // delete so the child's parent_ is already null, and its own destructor does not call back into
  // this list.
  while (!controls_.empty() || !winControls_.empty()) {
    TControl* c = !winControls_.empty() ? static_cast<TControl*>(winControls_.back()) : controls_.back();
    RemoveControl(c);
    delete c;
  }
  Forget(this);
}

HWND TWinControl::Handle() {
  // Creates this window, and any missing ancestor windows, on demand, so it can throw whatever
  // CreateWnd throws.
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_) return;
  // The parent goes first because CreateParams asks the parent for its handle. The check is
  // repeated because making the parent's window may already have made this one.
  if (parent_) parent_->HandleNeeded();
  if (!handle_) CreateHandle();
}

void TWinControl::SetParentWindow(HWND v) {
  // Only a control without a parent control uses a foreign parent window. Setting it to null
  // destroys the existing window, because a child window cannot stand without a parent.
  if (parent_ || v == parentWindow_) return;
  parentWindow_ = v;
  if (handle_) {
    if (v)
      ::SetParent(handle_, v);
    else
      DestroyHandle();
  }
  if (v) UpdateShowing();
}

void TWinControl::CreateParams(TCreateParams& Params) {
  // Every field comes from the control's stored state, so a recreated window gets back its text,
  // bounds, visibility, enabled state and tab stop.
  Params = TCreateParams{};
  Params.Caption = text_;
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
  if (ControlStyle & csAcceptsControls) {
    Params.Style |= WS_CLIPCHILDREN;
    Params.ExStyle |= WS_EX_CONTROLPARENT;
  }
  if (visible_) Params.Style |= WS_VISIBLE;
  if (!enabled_) Params.Style |= WS_DISABLED;
  if (tabStop_) Params.Style |= WS_TABSTOP;
  Params.X = left_;
  Params.Y = top_;
  Params.Width = width_;
  Params.Height = height_;
  // Asking the parent for Handle() makes the parent's window first if it does not exist yet.
  Params.WndParent = parent_ ? parent_->Handle() : parentWindow_;
  Params.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  // This procedure is not the one registered. CreateWnd copies it into DefWndProc as the fallback
  // for unhandled messages and registers ControlWindowProcedure in its place.
  Params.WindowClass.lpfnWndProc = DefWindowProc;
  Params.WindowClass.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW));
  Params.WinClassName = ClassName();
}

void TWinControl::CreateSubClass(TCreateParams& Params, const char* ClassName) {
  WNDCLASS wc;
  // An unknown class name leaves Params untouched.
  if (!GetClassInfo(nullptr, ClassName, &wc)) return;
  // Only the redraw and double-click bits come from the copied class. Every other style bit
  // already requested is kept.
  const UINT keep = Params.WindowClass.style & ~(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS);
  Params.WindowClass = wc;
  Params.WindowClass.style |= keep;
}

void TWinControl::CreateHandle() {
  if (handle_) return;
  CreateWnd();
  if (!handle_) return;
  PlaceWindowInZOrder();
  // Recreated while shown: our windows appear as they were.
  if (showing_ && !parent_ && !IsWindowVisible(handle_))
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Children placed before the window existed were aligned to the whole
  // control; its client may be less (a frame, a menu bar).
  if ((ControlState & csAlignmentNeeded) || ClientRect() != Rect(0, 0, width_, height_)) Realign();
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  // A child style with no parent window cannot be created, so the code throws before anything is
  // registered.
  if ((p.Style & WS_CHILD) && !p.WndParent)
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  DefWndProc = p.WindowClass.lpfnWndProc ? p.WindowClass.lpfnWndProc : DefWindowProc;
  if (p.WinClassName.empty()) p.WinClassName = ClassName();

  // One registered class per name and class style, its procedure ours.
  WNDCLASS existing;
  std::string name = p.WinClassName;
  // One name cannot carry two class styles, so a different style gets its own name. For example,
  // "TPanel" already registered with 0xB (CS_VREDRAW|CS_HREDRAW|CS_DBLCLKS) and now requested with
  // 0x3 becomes "TPanel.3".
  if (GetClassInfo(nullptr, name.c_str(), &existing) && existing.style != p.WindowClass.style) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%X", p.WindowClass.style);
    name += suffix;
  }
  bool subclassAfter = false;
  // An existing class with some other procedure, such as a system class, is not registered again.
  // Its window is created with that procedure and subclassed afterwards, and that procedure
  // becomes DefWndProc, so unhandled messages still reach it.
  if (!GetClassInfo(nullptr, name.c_str(), &existing)) {
    WNDCLASS wc = p.WindowClass;
    wc.lpfnWndProc = ControlWindowProcedure;
    wc.lpszClassName = name.c_str();
    if (!RegisterClass(&wc)) throw EOutOfResources("Cannot register window class " + name);
  } else if (existing.lpfnWndProc != ControlWindowProcedure) {
    subclassAfter = true;
    DefWndProc = existing.lpfnWndProc;
  }
  p.WinClassName = name;
  ControlState |= csCreating;
  try {
    // In this branch, messages sent during creation bypass the control, because binding happens
    // only after CreateWindowEx returns.
    if (subclassAfter) {
      CreateWindowHandle(p);
      if (handle_) {
        windows[handle_] = this;
        SetWindowLongPtr(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProcedure));
      }
    } else {
      creating = this;
      CreateWindowHandle(p);
      creating = nullptr;
    }
  } catch (...) {
    creating = nullptr;
    ControlState &= ~csCreating;
    throw;
  }
  ControlState &= ~csCreating;
  // A null handle_ here means CreateWindowEx failed.
  if (!handle_) throw EOutOfResources("Error creating window");
  // While csCreating was set, size and move messages did not update the bounds. They are read back
  // once here, in case the window did not take the requested bounds exactly.
  UpdateBoundsFromWindow();
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  HWND h = CreateWindowEx(Params.ExStyle, Params.WinClassName.c_str(), Params.Caption.c_str(), Params.Style, Params.X,
                          Params.Y, Params.Width, Params.Height, Params.WndParent, nullptr, nullptr, Params.Param);
  // In the bind-on-first-message path, ControlWindowProcedure has already set handle_, so the
  // return value only fills it in for the subclass-afterwards path.
  if (!handle_) handle_ = h;
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  ControlState |= csDestroyingHandle;
  // Children are unbound through their own DestroyHandle before this window's DestroyWindow takes
  // their windows down with it. The list is walked as a copy because their handlers may change it.
  for (TWinControl* c : std::vector<TWinControl*>(winControls_)) c->DestroyHandle();
  DestroyWnd();
  ControlState &= ~csDestroyingHandle;
}

void TWinControl::DestroyWnd() {
  // The text lives in text_, so nothing needs saving from the window.
  DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle() {
  // Saved first, because DestroyWindow delivers WM_NCDESTROY, and WMNCDestroy clears handle_.
  // Erasing a key already removed does nothing.
  HWND h = handle_;
  if (!h) return;
  DestroyWindow(h);
  // WM_NCDESTROY normally unbinds; a window destroyed without reaching our
  // procedure (sub-classed away) is unbound here.
  windows.erase(h);
  handle_ = nullptr;
}

void TWinControl::RecreateWnd() {
  // Without a window there is nothing to recreate; the next HandleNeeded builds one from the
  // current CreateParams.
  if (handle_) Perform(CM_RECREATEWND, 0, 0);
}

void TWinControl::CMRecreateWnd(TMessage&) {
  // Focus inside this control is remembered so it can be given back afterwards. The alive token
  // detects a focused control freed while the windows were rebuilt.
  TWinControl* focus = FocusedControl();
  bool hadFocus = focus && IsAncestorOrSelf(this, focus);
  auto focusAlive = hadFocus ? focus->alive_ : nullptr;
  DestroyHandle();
  UpdateShowing();
  // UpdateShowing recreates only a showing control. A hidden one is still recreated when its
  // parent has a window, or it has a parent window.
  if (!handle_ && (parent_ ? parent_->HandleAllocated() : parentWindow_ != nullptr)) HandleNeeded();
  if (hadFocus && *focusAlive && focus->CanFocus()) ::SetFocus(focus->Handle());
}

// WM_NCDESTROY is the last message a window receives. Unbinding here also covers windows destroyed
// by their parent's destruction, and later messages for the handle fall to DefWindowProc in
// ControlWindowProcedure.
void TWinControl::WMNCDestroy(TMessage& Message) {
  DefaultHandler(Message);
  if (handle_) {
    windows.erase(handle_);
    handle_ = nullptr;
  }
}

// In winControls_, later entries sit higher in z-order. For example, with siblings [A, B, C] where
// B has no window and C does, A goes just below C.
void TWinControl::PlaceWindowInZOrder() {
  if (!parent_ || !handle_) return;
  auto it = std::find(parent_->winControls_.begin(), parent_->winControls_.end(), this);
  if (it == parent_->winControls_.end()) return;
  // Just below the nearest sibling above us that has a window, else on top
  // (a new child window starts below its siblings).
  HWND after = HWND_TOP;
  for (auto above = it + 1; above != parent_->winControls_.end(); ++above) {
    if ((*above)->handle_) {
      after = (*above)->handle_;
      break;
    }
  }
  // GW_HWNDPREV is the window directly above. If it already equals `after`, or is null when the
  // target is the top, nothing moves.
  if (GetWindow(handle_, GW_HWNDPREV) == (after == HWND_TOP ? nullptr : after)) return;  // already there
  SetWindowPos(handle_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- Showing ------------------------------------------------------------------------
void TWinControl::UpdateShowing() {
  // A parentless control shows whenever it is visible. Windows are created only for controls that
  // are going to show, so hidden controls can stay windowless.
  bool show = visible_ && (parent_ ? parent_->showing_ : true);
  auto alive = alive_;
  if (show && !handle_) CreateHandle();
  if (!*alive) return;
  if (show != showing_) {
    showing_ = show;
    Perform(CM_SHOWINGCHANGED, 0, 0);
    if (!*alive) return;
  }
  // The list is walked as a copy, and each child is re-checked for membership, because a child's
  // handler may remove its siblings.
  for (TWinControl* c : std::vector<TWinControl*>(winControls_))
    if (std::find(winControls_.begin(), winControls_.end(), c) != winControls_.end()) c->UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage&) {
  if (!handle_) return;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(handle_, nullptr, 0, 0, 0, 0, flags | (showing_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void TWinControl::CMVisibleChangedWin(TMessage& Message) {
  auto alive = alive_;
  TControl::CMVisibleChanged(Message);
  if (!*alive) return;
  // Focus is moved to the top-level parent so it does not stay inside a window that is about to be
  // hidden.
  if (!visible_) {
    TWinControl* f = FocusedControl();
    if (f && IsAncestorOrSelf(this, f)) {
      if (TWinControl* top = TopLevelParent(); top && top != this && top->handle_) ::SetFocus(top->handle_);
    }
  }
  // A child window keeps its own visibility even while its parent is hidden.
  if (handle_ && parent_)
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (visible_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  // With no parent, parent window or handle, a visible control shows only if its params make it a
  // top-level window.
  if (parent_ || parentWindow_ || handle_) {
    UpdateShowing();
  } else if (visible_) {
    // Without a parent only a window of its own (a form) can show.
    TCreateParams p;
    CreateParams(p);
    if (!(p.Style & WS_CHILD)) UpdateShowing();
  }
}

void TWinControl::ShowControl(TControl* AControl) {
  // Each ancestor passes itself upward in turn, so the request climbs the whole parent chain.
  if (parent_) parent_->ShowControl(this);
  (void)AControl;
}

// ---- Children --------------------------------------------------------------------------
TControl* TWinControl::Controls(int Index) const {
  // Indexes cover plain controls first, then window children. For example, with 2 plain and 3
  // window children, index 3 maps to winControls_[1].
  if (Index < 0 || Index >= ControlCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  std::size_t i = std::size_t(Index);
  if (i < controls_.size()) return controls_[i];
  return winControls_[i - controls_.size()];
}

bool TWinControl::ContainsControl(const TControl* Control) const {
  // Walks up the parent chain, so the control counts as containing itself.
  for (const TControl* c = Control; c; c = c->parent_)
    if (c == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* AControl) {
  auto alive = alive_;
  // The change is announced before linking, with 1 meaning insert. If a handler frees this
  // control, insertion stops there.
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  if (!*alive) return;
  AControl->parent_ = this;
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    // A new window child is appended, which makes it the top of the z-order, and it also becomes
    // the last entry in the tab order.
    winControls_.push_back(w);
    tabList_.push_back(w);
  } else {
    controls_.push_back(AControl);
  }
  // These messages let an inheriting child pick up its parent's current colour and font.
  if (AControl->parentColor_) AControl->Perform(CM_PARENTCOLORCHANGED, 0, 0);
  if (AControl->parentFont_) AControl->Perform(CM_PARENTFONTCHANGED, 0, 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    // A new window child gets a window only when this control is showing or already has one.
    if (showing_ || handle_) w->UpdateShowing();
  } else {
    AControl->Invalidate();
  }
  if (!*alive) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  if (*alive && AControl->align_ != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* AControl) {
  // During this control's destruction, notifications and window teardown are skipped, because the
  // destructor has already destroyed the handles.
  bool destroying = ComponentState() & csDestroying;
  if (!destroying) Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  // By pointer, not by type: a control leaving from its destructor no
  // longer knows its own type.
  auto w = std::find(winControls_.begin(), winControls_.end(), AControl);
  if (w != winControls_.end()) {
    TWinControl* wc = *w;
    if (wc->handle_ && !destroying) wc->DestroyHandle();
    // The child is looked up again because DestroyHandle runs handlers that may have changed the
    // list.
    winControls_.erase(std::find(winControls_.begin(), winControls_.end(), AControl));
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), wc), tabList_.end());
    wc->showing_ = false;
  } else {
    if (!destroying) AControl->Invalidate();
    controls_.erase(std::remove(controls_.begin(), controls_.end(), AControl), controls_.end());
  }
  // Mouse capture is released so it does not point at a detached control.
  if (captureControl == AControl) SetCaptureControl(nullptr);
  AControl->parent_ = nullptr;
  if (!destroying) {
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
    if (AControl->align_ != alNone) Realign();
  }
}

void TWinControl::Broadcast(TMessage& Message) {
  // A handler may free controls: walk a copy and skip the ones gone.
  std::vector<std::shared_ptr<const bool>> tokens;
  std::vector<TControl*> list;
  // Children are visited in Controls() order, and the first non-zero Result stops the broadcast.
  for (int i = 0; i < ControlCount(); ++i) {
    list.push_back(Controls(i));
    tokens.push_back(list.back()->AliveToken());
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!*tokens[i]) continue;
    list[i]->WindowProc(Message);
    if (Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT Msg) {
  TMessage m{Msg, 0, 0, 0};
  Broadcast(m);
}

void TWinControl::ScrollBy(int DeltaX, int DeltaY) {
  DisableAlign();
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // Raising alignLevel_ keeps SetBounds from recomputing anchor rules, so scroll offsets are not
    // taken as new anchor positions.
    c->alignLevel_++;
    c->SetBounds(c->left_ + DeltaX, c->top_ + DeltaY, c->width_, c->height_);
    c->alignLevel_--;
  }
  // The flag is cleared so the children's moves do not leave an alignment pending when EnableAlign
  // runs.
  ControlState &= ~csAlignmentNeeded;
  EnableAlign();
}

void TWinControl::SetZOrder(bool TopMost) {
  if (parent_) {
    auto& list = parent_->winControls_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) {
      list.erase(it);
      // Moving the entry to the list's end means top, matching the order PlaceWindowInZOrder uses.
      if (TopMost)
        list.push_back(this);
      else
        list.insert(list.begin(), this);
    }
  }
  if (handle_)
    SetWindowPos(handle_, TopMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- Bounds ----------------------------------------------------------------------------------
void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // CheckNewSize may veto the size, and unchanged bounds return early.
  if (!CheckNewSize(AWidth, AHeight)) return;
  if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
  bool sized = AWidth != width_ || AHeight != height_;
  auto alive = alive_;
  // Fields are set before SetWindowPos. The WM_WINDOWPOSCHANGED it sends then finds them equal,
  // and UpdateBoundsFromWindow returns without realigning twice.
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  if (handle_) {
    SetWindowPos(handle_, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!*alive) return;
  }
  if (!alignLevel_) UpdateAnchorRules();
  if (sized) Realign();
  if (!*alive) return;
  RequestAlign();
  // Resize is not raised while the control is loading.
  if (*alive && sized && !(ComponentState() & csLoading)) Resize();
}

void TWinControl::UpdateBoundsFromWindow() {
  if (!handle_) return;
  RECT r{};
  GetWindowRect(handle_, &r);
  // For a child window, the screen rectangle is turned into parent-client coordinates. For
  // example, a window at screen (110,220) under a client origin of (100,200) gets left_ 10 and
  // top_ 20.
  if (HWND p = GetParent(handle_); p && (GetWindowLongPtr(handle_, GWL_STYLE) & WS_CHILD)) {
    POINT tl{r.Left, r.Top};
    ::ScreenToClient(p, &tl);
    r = Bounds(tl.X, tl.Y, r.Width(), r.Height());
  }
  if (r == BoundsRect()) return;
  bool sized = r.Width() != width_ || r.Height() != height_;
  left_ = r.Left;
  top_ = r.Top;
  width_ = r.Width();
  height_ = r.Height();
  // A move alone does not realign or resize.
  if (!sized) return;
  auto alive = alive_;
  Realign();
  if (*alive && !(ComponentState() & csLoading)) Resize();
}

void TWinControl::WMWindowPosChanged(TMessage& Message) {
  auto alive = alive_;
  DefaultHandler(Message);
  if (*alive && !(ControlState & csCreating)) UpdateBoundsFromWindow();
}

void TWinControl::WMSize(TMessage& Message) {
  auto alive = alive_;
  DefaultHandler(Message);
  // csCreating makes this skip during creation; CreateWnd reads the bounds once afterwards.
  if (!*alive || (ControlState & csCreating)) return;
  const int w = width_, h = height_;
  UpdateBoundsFromWindow();
  // The client alone changed (a menu bar or scroll bar came or went): the
  // children align to what is left.
  if (*alive && w == width_ && h == height_) Realign();
}

void TWinControl::WMMove(TMessage& Message) {
  auto alive = alive_;
  DefaultHandler(Message);
  if (*alive && !(ControlState & csCreating)) UpdateBoundsFromWindow();
}

TRect TWinControl::ClientRect() const {
  if (handle_) {
    RECT r{};
    GetClientRect(handle_, &r);
    return r;
  }
  // Without a window, the client area is taken to be the whole bounds.
  return Rect(0, 0, width_, height_);
}

TPoint TWinControl::ClientOrigin() const {
  if (handle_) {
    POINT p{0, 0};
    ::ClientToScreen(handle_, &p);
    return p;
  }
  // The origin is found by summing left_ and top_ up the chain to the nearest windowed ancestor. A
  // parentless control's own position is used as its screen origin.
  if (!parent_) return TPoint{left_, top_};
  TPoint p = parent_->ClientOrigin();
  return TPoint{p.X + left_, p.Y + top_};
}

// ---- State ------------------------------------------------------------------------------------
void TWinControl::SetEnabled(bool v) { TControl::SetEnabled(v); }

void TWinControl::CMEnabledChangedWin(TMessage& Message) {
  // Focus moves to the top-level parent before the window is disabled, as with hiding.
  if (!enabled_) {
    TWinControl* f = FocusedControl();
    if (f && IsAncestorOrSelf(this, f)) {
      if (TWinControl* top = TopLevelParent(); top && top != this && top->handle_) ::SetFocus(top->handle_);
    }
  }
  if (handle_) EnableWindow(handle_, enabled_);
  TControl::CMEnabledChanged(Message);
}

void TWinControl::CMFontChangedWin(TMessage& Message) {
  auto alive = alive_;
  TControl::CMFontChanged(Message);
  if (!*alive) return;
  // The window is given the new font, then the children are told so their inherited fonts follow.
  if (handle_) Perform(WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
  if (*alive) NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMColorChangedWin(TMessage& Message) {
  // The brush is updated first so the children and the later colour handling see the new colour.
  brush_->SetColor(Color());
  auto alive = alive_;
  NotifyControls(CM_PARENTCOLORCHANGED);
  if (*alive) TControl::CMColorChanged(Message);
}

void TWinControl::SetTextBuf(const std::string& v) { TControl::SetTextBuf(v); }

void TWinControl::WMSetText(TMessage& Message) {
  // The text is always kept in text_, which is what lets DestroyWnd save nothing. Without a
  // window, the message reports success.
  text_ = Message.LParam ? reinterpret_cast<const char*>(Message.LParam) : "";
  if (handle_)
    DefaultHandler(Message);
  else
    Message.Result = TRUE;
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // Alignment put off while loading runs once the control has loaded.
  Realign();
}

// ---- Messages ----------------------------------------------------------------------------------
void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE:
      // Asking for TME_LEAVE makes the system send WM_MOUSELEAVE when the pointer leaves this
      // window.
      if (handle_) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = handle_;
        TrackMouseEvent(&tme);
        auto alive = alive_;
        SetMouseControl(FindVCLWindow(ClientToScreen(Message.Pos())));
        if (!*alive) return;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: {
      auto alive = alive_;
      // A mouse message for a child ends here. The window's own default still runs, unless the
      // child's handling left a result.
      if (IsMouseMessageForChild(Message)) {
        // The window's own default still runs (right release -> context menu).
        if (*alive && Message.Result == 0 && handle_)
          CallWindowProc(DefWndProc, handle_, Message.Msg, Message.WParam, Message.LParam);
        return;
      }
      if (!*alive) return;
      break;
    }
    default: break;
  }
  TControl::WndProc(Message);
}

void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); return;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_SETCURSOR: WMSetCursor(Message); return;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(Message); return;
    case WM_SIZE: WMSize(Message); return;
    case WM_MOVE: WMMove(Message); return;
    case WM_SETFOCUS: WMSetFocus(Message); return;
    case WM_KILLFOCUS: WMKillFocus(Message); return;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_KEYUP: case WM_SYSKEYUP: WMKey(Message); return;
    case WM_CHAR: WMChar(Message); return;
    case WM_SYSCHAR: WMSysChar(Message); return;
    case WM_SETTEXT: WMSetText(Message); return;
    case WM_NCDESTROY: WMNCDestroy(Message); return;
    case WM_MOUSELEAVE: WMMouseLeave(Message); return;
    case WM_GETDLGCODE: WMGetDlgCode(Message); return;
    case WM_CONTEXTMENU: WMContextMenuWin(Message); return;
    // Notifications a child window sends its parent go to WMReflect, which returns them to the
    // child that sent them.
    case WM_COMMAND: case WM_NOTIFY: case WM_DRAWITEM: case WM_MEASUREITEM:
    case WM_HSCROLL: case WM_VSCROLL: case WM_VKEYTOITEM: case WM_CHARTOITEM:
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC:
      WMReflect(Message);
      return;
    case CN_KEYDOWN: case CN_SYSKEYDOWN: CNKeyDown(Message); return;
    case CN_CHAR: CNChar(Message); return;
    case CN_SYSCHAR: CNSysChar(Message); return;
    case CM_CHILDKEY: CMChildKey(Message); return;
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_DIALOGCHAR: CMDialogChar(Message); return;
    case CM_FOCUSCHANGED: CMFocusChanged(Message); return;
    case CM_ENTER: CMEnter(Message); return;
    case CM_EXIT: CMExit(Message); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_VISIBLECHANGED: CMVisibleChangedWin(Message); return;
    case CM_FONTCHANGED: CMFontChangedWin(Message); return;
    case CM_COLORCHANGED: CMColorChangedWin(Message); return;
    case CM_ENABLEDCHANGED: CMEnabledChangedWin(Message); return;
    case CM_RECREATEWND: CMRecreateWnd(Message); return;
    // The control handles these itself, then passes them on to its children.
    case CM_SYSCOLORCHANGE: case CM_SHOWHINTCHANGED: case CM_PARENTSHOWHINTCHANGED: {
      auto alive = alive_;
      TControl::Dispatch(Message);
      if (*alive) NotifyControls(Message.Msg == CM_SYSCOLORCHANGE ? CM_SYSCOLORCHANGE : CM_PARENTSHOWHINTCHANGED);
      return;
    }
    default: TControl::Dispatch(Message); return;
  }
}

void TWinControl::DefaultHandler(TMessage& Message) {
  if (!handle_) {
    TControl::DefaultHandler(Message);
    return;
  }
  // DefWndProc is the class's own procedure, such as a system class's, or DefWindowProc.
  Message.Result = CallWindowProc(DefWndProc ? DefWndProc : DefWindowProc, handle_, Message.Msg, Message.WParam,
                                  Message.LParam);
}

bool TWinControl::DoControlMsg(HWND ControlHandle, TMessage& Message) {
  TWinControl* c = FindControl(ControlHandle);
  // A handle naming this control itself returns false, so the message goes to its own default
  // handling.
  if (!c || c == this) return false;
  // The child receives the message offset by CN_BASE; for example, WM_COMMAND arrives as CN_BASE +
  // WM_COMMAND.
  Message.Result = c->Perform(CN_BASE + Message.Msg, Message.WParam, Message.LParam);
  return true;
}

void TWinControl::WMReflect(TMessage& Message) {
  HWND from = nullptr;
  switch (Message.Msg) {
    case WM_NOTIFY:
      if (Message.LParam) from = reinterpret_cast<const NMHDR*>(Message.LParam)->hwndFrom;
      break;
    case WM_DRAWITEM:
      if (Message.LParam) from = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam)->hwndItem;
      break;
    case WM_MEASUREITEM:
      // MEASUREITEMSTRUCT carries no window handle, so the sender is found by matching its control
      // ID against each child's window ID. Menu items are left out.
      if (Message.LParam) {
        auto* mi = reinterpret_cast<const MEASUREITEMSTRUCT*>(Message.LParam);
        if (mi->CtlType != ODT_MENU && handle_)
          for (TWinControl* c : winControls_)
            if (c->handle_ && GetWindowLongPtr(c->handle_, GWL_ID) == LONG_PTR(mi->CtlID)) from = c->handle_;
      }
      break;
    // For these messages LParam holds the child's handle. A null handle, as with a menu
    // WM_COMMAND, goes to the default handler.
    default: from = reinterpret_cast<HWND>(Message.LParam); break;
  }
  if (from && DoControlMsg(from, Message)) return;
  DefaultHandler(Message);
}
