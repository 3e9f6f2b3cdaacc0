#include "bench/tools/WizardX11Eye.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

TWizardX11Eye::TWizardX11Eye() : dpy_(XOpenDisplay(nullptr)) {}

TWizardX11Eye::~TWizardX11Eye() {
  if (dpy_) XCloseDisplay(static_cast<Display*>(dpy_));
}

std::vector<char> TWizardX11Eye::Grab(int left, int top, int width, int height) {
  auto* dpy = static_cast<Display*>(dpy_);
  XImage* image =
      XGetImage(dpy, DefaultRootWindow(dpy), left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<char> bytes(image->data, image->data + std::size_t(image->bytes_per_line) * std::size_t(image->height));
  XDestroyImage(image);
  return bytes;
}

void TWizardX11Eye::MoveTo(int x, int y) {
  auto* dpy = static_cast<Display*>(dpy_);
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XFlush(dpy);
}

void TWizardX11Eye::Button(bool down) {
  auto* dpy = static_cast<Display*>(dpy_);
  XTestFakeButtonEvent(dpy, 1, down ? True : False, 0);
  XFlush(dpy);
}

unsigned long TWizardX11Eye::CursorShown() {
  XFixesCursorImage* image = XFixesGetCursorImage(static_cast<Display*>(dpy_));
  if (!image) return 0;
  const unsigned long serial = image->cursor_serial;
  XFree(image);
  return serial;
}
