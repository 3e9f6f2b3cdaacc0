/*
 * Creates hidden message-only windows whose messages go to a caller's function. AllocateHWnd
 * registers the class once and stores a heap-allocated shared_ptr holder in GWLP_USERDATA, and
 * UtilityProc forwards each message through it. DeallocateHWnd or WM_NCDESTROY, whichever comes
 * first, clears the slot and deletes the holder.
 */
#include "platform/ui/system/UtilityWindow.h"

#include <memory>

#include "platform/user/User.h"

namespace {

constexpr const char* kUtilityClass = "TPUtilWindow";

using THolder = std::shared_ptr<TUtilityWndProc>;

LRESULT UtilityProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* holder = reinterpret_cast<THolder*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // A window destroyed without DeallocateHWnd (a parent's or the program's
  // teardown) gives its handler back as it goes.
  if (msg == WM_NCDESTROY && holder) {
    // Cleared first, so messages sent while the handler runs see no holder and get DefWindowProc.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
    const LRESULT r = *holder && **holder ? (**holder)(hwnd, msg, wp, lp) : DefWindowProc(hwnd, msg, wp, lp);
    delete holder;
    return r;
  }
  if (!holder || !*holder || !**holder) return DefWindowProc(hwnd, msg, wp, lp);
  // A copy keeps the handler alive should it deallocate its own window.
  THolder keep = *holder;
  return (*keep)(hwnd, msg, wp, lp);
}

void EnsureClass() {
  WNDCLASS probe;
  if (GetClassInfo(nullptr, kUtilityClass, &probe)) return;
  // WNDCLASS members all have initialisers, so only the procedure and the name differ from zero.
  WNDCLASS wc;
  wc.lpfnWndProc = UtilityProc;
  wc.lpszClassName = kUtilityClass;
  RegisterClass(&wc);
}

}  // namespace

HWND AllocateHWnd(TUtilityWndProc proc) {
  EnsureClass();
  HWND h = CreateWindowEx(WS_EX_TOOLWINDOW, kUtilityClass, "", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                          nullptr);
  if (!h) return nullptr;
  SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new THolder(std::make_shared<TUtilityWndProc>(std::move(proc)))));
  return h;
}

void DeallocateHWnd(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  auto* holder = reinterpret_cast<THolder*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Clearing the slot before DestroyWindow means the WM_NCDESTROY branch finds no holder, so the
  // holder is deleted once and the handler sees none of the destruction messages.
  SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
  delete holder;
  DestroyWindow(hwnd);
}
