// The driver's own X connection: real input through XTest and the screen's
// pixels read back. Kept apart from the wizard's headers, whose names Xlib's
// macros and types would clash with.
#pragma once
#include <memory>
#include <vector>

class TWizardX11Eye {
 public:
  TWizardX11Eye();  // the server DISPLAY names
  ~TWizardX11Eye();
  TWizardX11Eye(const TWizardX11Eye&) = delete;
  TWizardX11Eye& operator=(const TWizardX11Eye&) = delete;
  bool Open() const { return dpy_ != nullptr; }
  // The screen's pixels of the rectangle as the server holds them.
  std::vector<char> Grab(int left, int top, int width, int height);
  // Whether the rectangle's pixels differ from `last`, which then takes
  // them: compared where the server put them, copied only when changed, so
  // the watch costs the machine the wizard runs on less. With `part` (left,
  // top, width and height within the rectangle), `partChanged` says whether
  // its pixels differ too, from the same read: one segment of one size is
  // read every look, never made again.
  bool Changed(int left, int top, int width, int height, std::vector<char>& last, const int* part = nullptr,
               bool* partChanged = nullptr);
  void MoveTo(int x, int y);
  void Button(bool down);
  // Which cursor the server shows now (its serial); 0 when it cannot say.
  unsigned long CursorShown();

 private:
  struct TShm;
  bool ShmFor(int width, int height);
  void DropShm();
  void* dpy_ = nullptr;
  std::unique_ptr<TShm> shm_;
};
