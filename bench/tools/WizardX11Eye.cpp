/*
 * Drives the X server for a benchmark through its own display connection: XTest fakes pointer
 * motion and button 1, XFixes reports the shown cursor's serial, and screen rectangles are read
 * back. Reads first try a shared-memory image sized to the rectangle, kept across calls and
 * rebuilt only when the size changes, and otherwise fall back to XGetImage through the socket.
 * Changed compares each read with the caller's copy and replaces that copy only on a difference.
 * The destructor drops the segment before closing the display it was attached through.
 */
#include "bench/tools/WizardX11Eye.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

// The screen is read through shared memory where the server offers it: a
// read through the socket costs the single-threaded server a copy of the
// whole area into the socket for every look, which held up the wizard's own
// drawing it was timing.
struct TWizardX11Eye::TShm {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  // Recorded so ShmFor reuses the segment only for a rectangle of exactly this size.
  int width = 0, height = 0;
};

TWizardX11Eye::TWizardX11Eye() : dpy_(XOpenDisplay(nullptr)) {}

TWizardX11Eye::~TWizardX11Eye() {
  DropShm();
  if (dpy_) XCloseDisplay(static_cast<Display*>(dpy_));
}

void TWizardX11Eye::DropShm() {
  if (!shm_) return;
  auto* dpy = static_cast<Display*>(dpy_);
  XShmDetach(dpy, &shm_->info);
  // The sync makes the server finish detaching before the image and the mapping go away.
  XSync(dpy, False);
  XDestroyImage(shm_->image);
  shmdt(shm_->info.shmaddr);
  shm_.reset();
}

bool TWizardX11Eye::ShmFor(int width, int height) {
  auto* dpy = static_cast<Display*>(dpy_);
  if (shm_ && shm_->width == width && shm_->height == height) return true;
  DropShm();
  if (!XShmQueryExtension(dpy)) return false;
  auto shm = std::make_unique<TShm>();
  const int screen = DefaultScreen(dpy);
  shm->image = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap,
                               nullptr, &shm->info, unsigned(width), unsigned(height));
  if (!shm->image) return false;
  // Sized by bytes_per_line, the server's padded row, not by width times pixel size.
  shm->info.shmid = shmget(IPC_PRIVATE, std::size_t(shm->image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
  if (shm->info.shmid < 0) {
    XDestroyImage(shm->image);
    return false;
  }
  shm->info.shmaddr = shm->image->data = static_cast<char*>(shmat(shm->info.shmid, nullptr, 0));
  shmctl(shm->info.shmid, IPC_RMID, nullptr);  // gone once both sides let go
  shm->info.readOnly = False;
  if (shm->info.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(dpy, &shm->info)) {
    XDestroyImage(shm->image);
    return false;
  }
  // Waits for the server to attach before the first XShmGetImage uses the segment.
  XSync(dpy, False);
  shm->width = width;
  shm->height = height;
  shm_ = std::move(shm);
  return true;
}

std::vector<char> TWizardX11Eye::Grab(int left, int top, int width, int height) {
  auto* dpy = static_cast<Display*>(dpy_);
  if (ShmFor(width, height) && XShmGetImage(dpy, DefaultRootWindow(dpy), shm_->image, left, top, AllPlanes)) {
    const char* data = shm_->image->data;
    // Rows keep the server's padding and pixel layout.
    return std::vector<char>(data, data + std::size_t(shm_->image->bytes_per_line) * std::size_t(height));
  }
  XImage* image =
      XGetImage(dpy, DefaultRootWindow(dpy), left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<char> bytes(image->data, image->data + std::size_t(image->bytes_per_line) * std::size_t(image->height));
  XDestroyImage(image);
  return bytes;
}

bool TWizardX11Eye::Changed(int left, int top, int width, int height, std::vector<char>& last, const int* part,
                            bool* partChanged) {
  auto* dpy = static_cast<Display*>(dpy_);
  if (partChanged) *partChanged = false;
  std::vector<char> read;
  const char* data = nullptr;
  // Four bytes a pixel is assumed on the socket path, where Grab reports no pixel size.
  std::size_t stride = 0, pixel = 4;
  if (ShmFor(width, height) && XShmGetImage(dpy, DefaultRootWindow(dpy), shm_->image, left, top, AllPlanes)) {
    data = shm_->image->data;
    stride = std::size_t(shm_->image->bytes_per_line);
    pixel = std::size_t(shm_->image->bits_per_pixel) / 8;
  } else {
    read = Grab(left, top, width, height);
    data = read.data();
    // The stride is derived from the copy, e.g. 4000 bytes over 10 rows gives 400.
    stride = height > 0 ? read.size() / std::size_t(height) : 0;
  }
  const std::size_t bytes = stride * std::size_t(height);
  // On an empty read or no difference, `last` stays as it was and `partChanged` stays false.
  if (bytes == 0 || (last.size() == bytes && std::memcmp(last.data(), data, bytes) == 0)) return false;
  // With `part` {10, 20, 30, 5} and 4-byte pixels, 120 bytes at offset 40 are compared in rows 20
  // to 24, stopping at the first row that differs; a first look or a size change marks the part
  // changed.
  if (part && partChanged && last.size() == bytes) {
    const std::size_t x = std::size_t(part[0]) * pixel, w = std::size_t(part[2]) * pixel;
    for (int y = part[1]; y < part[1] + part[3] && !*partChanged; ++y)
      *partChanged = std::memcmp(last.data() + std::size_t(y) * stride + x, data + std::size_t(y) * stride + x, w) != 0;
  } else if (partChanged) {
    *partChanged = true;
  }
  last.assign(data, data + bytes);
  return true;
}

void TWizardX11Eye::MoveTo(int x, int y) {
  auto* dpy = static_cast<Display*>(dpy_);
  // Screen -1 means the pointer's current screen; the flush sends the event without waiting for a
  // reply.
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XFlush(dpy);
}

void TWizardX11Eye::Button(bool down) {
  auto* dpy = static_cast<Display*>(dpy_);
  // Button 1 only, pressed or released by `down`.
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
