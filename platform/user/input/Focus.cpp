/*
 * Keeps the active top-level window and the keyboard focus window, and sends the messages that
 * mark their changes. Every change of activation goes through SetActiveInternal. It deactivates
 * the old window, sends WM_ACTIVATEAPP when the app gains or loses activation, raises and
 * activates the new window, and then moves the focus into it. SetFocus first activates the
 * target's top-level window when that is not the active one. Message handlers can destroy windows
 * or change activation, so windows are pinned and the state is checked again after each send.
 * Activation asked for a disabled window goes to an enabled window that it owns.
 */
#include "platform/user/input/Focus.h"

#include <optional>

#include "platform/user/input/MessageQueue.h"
#include "platform/user/nonclient/Flash.h"
#include "platform/user/windows/Window.h"
#include "platform/user/windows/WindowInternal.h"
#include "platform/user/windows/WindowPos.h"

namespace {

WND* g_active = nullptr;
// FocusWindowGone clears both pointers without any messages when their window goes away.
WND* g_focus = nullptr;

// Dead, hidden, disabled, no-activate and minimized windows cannot be activated.
bool CanActivate(const WND* w) {
  return w && !w->dead && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE) &&
         !(w->style & WS_MINIMIZE);
}

// byDesktop: the display reported w active, and has stacked it already.
void SetActiveInternal(WND* w, int how, bool byDesktop = false) {
  if (w == g_active) return;
  WND* old = g_active;
  const HWND oldHandle = HandleOf(old);
  // The pins keep both windows usable across the sends below, while IsLive tells whether a handler
  // destroyed them.
  TWindowPin pinOld(old), pinNew(w);
  if (old && IsLive(old)) {
    SendMessage(oldHandle, WM_NCACTIVATE, FALSE, reinterpret_cast<LPARAM>(HandleOf(w)));
    if (IsLive(old))
      SendMessage(oldHandle, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (old->style & WS_MINIMIZE) ? 1 : 0),
                  reinterpret_cast<LPARAM>(HandleOf(w)));
  }
  // If w died while the old window was deactivating, this becomes a deactivation of everything.
  if (w && !IsLive(w)) w = nullptr;
  g_active = w;
  if (!w) {
    // Nothing is active any more, so the app is told it lost activation and the focus is cleared.
    if (old && IsLive(old)) SendMessage(oldHandle, WM_ACTIVATEAPP, FALSE, 0);
    if (g_focus) SetFocus(nullptr);
    return;
  }
  // WM_ACTIVATEAPP TRUE is sent only when no window was active before.
  if (!old) SendMessage(HandleOf(w), WM_ACTIVATEAPP, TRUE, 0);
  // After each send, a destroyed w or a different active window stops the remaining steps.
  if (w->dead || g_active != w) return;
  // Coming to the top is a position change the window hears of.
  if (ZOrderWouldChange(w, HWND_TOP)) {
    std::optional<TNativeOrderShown> shown;
    // When byDesktop is set, a TNativeOrderShown lives across the SetWindowPos call.
    if (byDesktop) shown.emplace();
    SetWindowPos(HandleOf(w), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (w->dead || g_active != w) return;
  }
  SendMessage(HandleOf(w), WM_NCACTIVATE, TRUE, reinterpret_cast<LPARAM>(oldHandle));
  if (w->dead || g_active != w) return;
  SendMessage(HandleOf(w), WM_ACTIVATE, MAKEWPARAM(how, (w->style & WS_MINIMIZE) ? 1 : 0), reinterpret_cast<LPARAM>(oldHandle));
  if (w->dead || g_active != w) return;
  // The focus follows activation unless the handler put it inside w.
  if (!g_focus || TopLevelOf(g_focus) != w) SetFocus(HandleOf(w));
}

WND* NextToActivate(WND* leaving) {
  // The owner comes first; otherwise it is the first activatable top-level window in
  // TopLevelWindows order that is not a tool window.
  if (leaving->owner && CanActivate(leaving->owner)) return leaving->owner;
  for (WND* t : TopLevelWindows())
    if (t != leaving && CanActivate(t) && !(t->exStyle & WS_EX_TOOLWINDOW)) return t;
  return nullptr;
}

}  // namespace

void ActivateForShow(WND* w) {
  if (CanActivate(w)) SetActiveInternal(w, WA_ACTIVE);
}

void SetActiveWindowByClick(WND* top) { SetActiveInternal(top, WA_CLICKACTIVE); }

void ActiveWindowHidden(WND* w) {
  if (g_active != w) return;
  SetActiveInternal(NextToActivate(w), WA_ACTIVE);
}

void FocusWindowGone(WND* w) {
  if (g_focus == w) g_focus = nullptr;
  if (g_active == w) g_active = nullptr;
}

HWND GetFocus() { return HandleOf(g_focus); }
HWND GetActiveWindow() { return HandleOf(g_active); }
// The foreground window here is always the active window.
HWND GetForegroundWindow() { return HandleOf(g_active); }

HWND SetActiveWindow(HWND hwnd) {
  WND* old = g_active;
  const HWND oldHandle = HandleOf(old);
  if (!hwnd) {
    // A null handle deactivates whatever is active and returns it.
    SetActiveInternal(nullptr, WA_INACTIVE);
    return oldHandle;
  }
  WND* w = LiveWindow(hwnd);
  if (!w) return nullptr;
  // A child handle activates its top-level window; a disabled top-level window is refused.
  w = TopLevelOf(w);
  if (w->style & WS_DISABLED) return nullptr;
  TWindowPin pin(w);
  SetActiveInternal(w, WA_ACTIVE);
  if (!w->dead) RaiseNative(w);
  return oldHandle;
}

BOOL SetForegroundWindow(HWND hwnd) {
  WND* w = LiveWindow(hwnd);
  if (!w) return FALSE;
  w = TopLevelOf(w);
  TWindowPin pin(w);
  SetActiveInternal(w, WA_ACTIVE);
  if (!w->dead) RaiseNative(w);
  return TRUE;
}

void RaiseNative(WND* top) {
  TDisplay* d = CurrentDisplay();
  // Only a visible top-level window that has a native window is raised.
  if (d && top->native && !top->IsChild() && (top->style & WS_VISIBLE)) d->ActivateNativeWindow(top->native);
}

HWND SetFocus(HWND hwnd) {
  if (!MainThreadCheck()) return nullptr;
  WND* old = g_focus;
  HWND oldHandle = HandleOf(old);
  if (!hwnd) {
    // Clearing the focus when nothing has it returns null without sending any message.
    if (!old) return nullptr;
    g_focus = nullptr;
    if (IsLive(old)) SendMessage(HandleOf(old), WM_KILLFOCUS, 0, 0);
    return oldHandle;
  }
  WND* w = LiveWindow(hwnd);
  if (!w) return nullptr;
  // A disabled window and everything inside it take no keyboard input.
  for (WND* a = w; a; a = a->IsChild() ? a->parent : nullptr)
    if (a->style & WS_DISABLED) return nullptr;
  TWindowPin pin(w);
  WND* top = TopLevelOf(w);
  if (top != g_active) {
    // Activation ends by moving the focus into top, so the window that held the focus is read
    // again afterwards.
    SetActiveInternal(top, WA_ACTIVE);
    if (w->dead) return nullptr;
    old = old == g_focus ? old : g_focus;
    oldHandle = HandleOf(old);
  }
  if (g_focus == w) return oldHandle;
  WND* prev = g_focus;
  const HWND prevHandle = HandleOf(prev);
  g_focus = w;
  // WM_KILLFOCUS names the new window and WM_SETFOCUS the previous one; WM_SETFOCUS is skipped if
  // the kill handler moved the focus away.
  if (prev && IsLive(prev)) SendMessage(prevHandle, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w->handle), 0);
  if (g_focus == w && !w->dead) SendMessage(w->handle, WM_SETFOCUS, reinterpret_cast<WPARAM>(prevHandle), 0);
  return oldHandle;
}

namespace {

// The enabled, shown window that owns nothing enabled in front of it, found
// through the windows `top` owns, directly or through other owned windows:
// the modal window to bring forward when a disabled owner is chosen.
WND* EnabledOwnedWindow(WND* top) {
  // Takes the first window in TopLevelWindows order whose owner chain reaches top.
  for (WND* t : TopLevelWindows()) {
    if (t == top || !CanActivate(t)) continue;
    for (WND* o = t->owner; o; o = o->owner)
      if (o == top) return t;
  }
  return nullptr;
}

}  // namespace

void ShowWaitedForWindow(WND* disabled) {
  WND* modal = EnabledOwnedWindow(TopLevelOf(disabled));
  if (!modal) return;
  TWindowPin pin(modal);
  if (g_active != modal) SetActiveInternal(modal, WA_ACTIVE);
  if (modal->dead) return;
  RaiseNative(modal);
  FLASHWINFO flash;
  flash.hwnd = HandleOf(modal);
  // The caption flashes on a timer kWaitedForFlashes times, kWaitedForFlashMs apart.
  flash.dwFlags = FLASHW_CAPTION | FLASHW_TIMER;
  flash.uCount = kWaitedForFlashes;
  flash.dwTimeout = kWaitedForFlashMs;
  FlashWindowEx(&flash);
}

void NativeActivationChanged(HWND topLevel, bool active) {
  WND* w = LiveWindow(topLevel);
  if (!w) return;
  if (active && (TopLevelOf(w)->style & WS_DISABLED)) {
    // A disabled window takes no activation; as on Windows, the window it
    // waits for comes forward instead.
    if (WND* modal = EnabledOwnedWindow(TopLevelOf(w))) {
      TWindowPin pin(modal);
      SetActiveInternal(modal, WA_ACTIVE);
      if (!modal->dead) RaiseNative(modal);
    }
    return;
  }
  // Native deactivation clears the activation only when this window's top-level window is the
  // active one.
  if (active) SetActiveInternal(TopLevelOf(w), WA_ACTIVE, true);
  else if (g_active == TopLevelOf(w)) SetActiveInternal(nullptr, WA_INACTIVE);
}
