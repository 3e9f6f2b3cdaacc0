// A release the window holding the mouse never hears of: it is taken from
// the queue and dropped, as a loop that does not pass it on drops it (a
// modal loop, a message filter, a handler that pumps messages). The key
// state then says the button is up while the window keeps the mouse and
// never gets WM_LBUTTONUP.
#pragma once
#include "platform/user/input/Input.h"
#include "platform/user/input/MessageQueue.h"

// Lets the left button go at a screen point and drops the release; returns
// the message dropped (WM_LBUTTONUP to the window holding the mouse).
inline MSG DropLeftButtonRelease(TPoint screen) {
  InputMouseButton(TMouseButton::mbLeft, false, screen);
  MSG m{}, dropped{};
  while (GetKeyState(VK_LBUTTON) < 0 && PeekMessage(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE))
    dropped = m;
  return dropped;
}
