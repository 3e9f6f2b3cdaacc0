/*
 * Implements a display kept in memory. Native windows are records keyed by ids from a counter, and
 * stack_ holds their order front first. Presented surfaces are copied into per-window pixel
 * arrays, which PixelAt, LayeredPixelAt and WriteBmp read back. Input methods feed synthetic
 * mouse, key, text and composition events into the input layer, while RunUntilIdle and AdvanceTime
 * drive the message queue and a virtual clock. The tray methods keep a list of icons and a log of
 * every request, and THeadlessSession installs a display and a clock for its lifetime.
 */
#include "platform/backend/headless/HeadlessDisplay.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/user/input/Ime.h"
#include "platform/user/input/Input.h"
#include "platform/user/input/MessageQueue.h"
#include "platform/user/input/Timers.h"
#include "platform/user/system/NotifyIcon.h"

THeadlessDisplay::THeadlessDisplay() {
  // A new display starts with one 1280 by 1024 monitor whose two rectangles are equal; SetMonitors
  // replaces the whole list.
  monitors_.push_back(TMonitorRec{Bounds(0, 0, 1280, 1024), Bounds(0, 0, 1280, 1024), true});
}

void THeadlessDisplay::SetMonitors(std::vector<TMonitorRec> monitors) { monitors_ = std::move(monitors); }

THeadlessDisplay::TNative* THeadlessDisplay::Find(TNativeWindow w) {
  auto it = natives_.find(w);
  return it == natives_.end() ? nullptr : &it->second;
}

TNativeWindow THeadlessDisplay::CreateNativeWindow(const TNativeWindowParams& p) {
  // Each window takes the next id and goes to the front of stack_.
  TNativeWindow id = next_++;
  TNative& n = natives_[id];
  n.hwnd = p.hwnd;
  n.bounds = p.bounds;
  n.popup = p.popup;
  n.customFrame = p.customFrame;
  n.topmost = p.topmost;
  n.toolWindow = p.toolWindow;
  n.layeredAtCreation = p.layered;
  n.title = p.title;
  stack_.insert(stack_.begin(), id);
  return id;
}

void THeadlessDisplay::DestroyNativeWindow(TNativeWindow w) {
  natives_.erase(w);
  stack_.erase(std::remove(stack_.begin(), stack_.end(), w), stack_.end());
  // Drops a grab held by the destroyed window, so GrabbedWindow does not report a window that is
  // gone.
  if (grab_ == w) grab_ = 0;
}

void THeadlessDisplay::SetNativeBounds(TNativeWindow w, const RECT& r) {
  if (TNative* n = Find(w)) n->bounds = r;
}

void THeadlessDisplay::ShowNativeWindow(TNativeWindow w, bool show, bool) {
  if (TNative* n = Find(w)) n->visible = show;
}

void THeadlessDisplay::SetNativeTitle(TNativeWindow w, const std::string& title) {
  if (TNative* n = Find(w)) n->title = title;
}

void THeadlessDisplay::SetCustomFrame(TNativeWindow w, bool custom) {
  if (TNative* n = Find(w)) n->customFrame = custom;
}

void THeadlessDisplay::RestackNativeWindow(TNativeWindow w, TNativeWindow above, bool topmost) {
  TNative* n = Find(w);
  if (!n) return;
  n->restacks++;
  n->topmost = topmost;
  stack_.erase(std::remove(stack_.begin(), stack_.end(), w), stack_.end());
  // With above given, w is inserted just before it, that is, directly in front of it; an above
  // that is not in the stack puts w at the back.
  auto it = above ? std::find(stack_.begin(), stack_.end(), above) : stack_.end();
  // Without above, a topmost window goes just before the first ordinary one, and an ordinary
  // window goes to the very back. For example, in the stack [A(topmost), B, C], restacking C as
  // topmost gives [A, C, B].
  if (!above) {
    // Bottom of its layer.
    it = topmost ? std::find_if(stack_.begin(), stack_.end(), [&](TNativeWindow s) { return !natives_[s].topmost; })
                 : stack_.end();
  }
  stack_.insert(it, w);
}

void THeadlessDisplay::Present(TNativeWindow w, const Surface& s, const std::vector<RECT>& dirty) {
  TNative* n = Find(w);
  if (!n || !s.Valid()) return;
  // A size change resets the stored pixels. For example, a first 100 by 50 present whose dirty
  // list holds {0,0,100,50} copies all 5000 pixels row by row and returns. When no dirty rectangle
  // covers the whole surface, the array is zero-filled and only the rectangles are copied.
  if (n->width != s.width || n->height != s.height) {
    n->width = s.width;
    n->height = s.height;
    // A new size presented whole (as a new surface is) is copied as it is,
    // not cleared first and then written over.
    const bool whole = std::any_of(dirty.begin(), dirty.end(), [&s](const RECT& r) {
      return r.Left <= 0 && r.Top <= 0 && r.Right >= s.width && r.Bottom >= s.height;
    });
    if (whole) {
      n->pixels.clear();
      n->pixels.reserve(std::size_t(s.width) * std::size_t(s.height));
      for (int y = 0; y < s.height; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(s.Row(y));
        n->pixels.insert(n->pixels.end(), src, src + s.width);
      }
      n->presents++;
      return;
    }
    n->pixels.assign(std::size_t(s.width) * std::size_t(s.height), 0);
  }
  // Rectangles are clipped to the surface before copying. Rows land at y times the width, because
  // the stored array has no padding, unlike the surface's pitch.
  for (RECT r : dirty) {
    r.Left = std::max(r.Left, 0);
    r.Top = std::max(r.Top, 0);
    r.Right = std::min(r.Right, s.width);
    r.Bottom = std::min(r.Bottom, s.height);
    for (int y = r.Top; y < r.Bottom; ++y) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(s.Row(y));
      std::copy(src + r.Left, src + r.Right, n->pixels.begin() + std::ptrdiff_t(y) * s.width + r.Left);
    }
  }
  n->presents++;
}

void THeadlessDisplay::SetShape(TNativeWindow w, const Region* shape) {
  // The region is copied into the record; nullptr clears the shape.
  if (TNative* n = Find(w)) n->shape = shape ? std::optional<Region>(*shape) : std::nullopt;
}

void THeadlessDisplay::SetOpacity(TNativeWindow w, Byte alpha) {
  if (TNative* n = Find(w)) n->opacity = alpha;
}

void THeadlessDisplay::GrabPointer(TNativeWindow w) { grab_ = w; }

void THeadlessDisplay::SetLayeredContent(TNativeWindow w, const Surface* content) {
  TNative* n = Find(w);
  if (!n) return;
  // Per-pixel content is kept only for a valid surface. nullptr or an invalid surface clears it
  // without counting a present, so PixelAt falls back to the presented pixels.
  n->perPixel = content && content->Valid();
  n->layered.clear();
  n->layeredWidth = n->layeredHeight = 0;
  if (!n->perPixel) return;
  n->layeredWidth = content->width;
  n->layeredHeight = content->height;
  n->layered.resize(std::size_t(content->width) * std::size_t(content->height));
  for (int y = 0; y < content->height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(content->Row(y));
    std::copy(row, row + content->width, n->layered.begin() + std::ptrdiff_t(y) * content->width);
  }
  n->presents++;
}

void THeadlessDisplay::SetColorKey(TNativeWindow w, COLORREF key) {
  if (TNative* n = Find(w)) n->colorKey = key;
}

void THeadlessDisplay::SetNativeMinimized(TNativeWindow w, bool minimized) {
  if (TNative* n = Find(w)) n->minimized = minimized;
}

void THeadlessDisplay::SetNativeRole(TNativeWindow w, TWindowRole role) {
  if (TNative* n = Find(w)) n->role = role;
}

void THeadlessDisplay::SetIcon(TNativeWindow w, const Surface* argb) {
  TNative* n = Find(w);
  if (!n) return;
  n->icon.clear();
  n->iconWidth = n->iconHeight = 0;
  // Only a valid 32-bit surface becomes the icon; anything else leaves the icon empty with zero
  // size.
  if (!argb || !argb->Valid() || argb->bpp != 32) return;
  n->iconWidth = argb->width;
  n->iconHeight = argb->height;
  for (int y = 0; y < argb->height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(argb->Row(y));
    n->icon.insert(n->icon.end(), row, row + argb->width);
  }
}

void THeadlessDisplay::SetNativeAttention(TNativeWindow w, bool on) {
  if (TNative* n = Find(w)) n->attention = on;
}

void THeadlessDisplay::ActivateNativeWindow(TNativeWindow w) {
  TNative* n = Find(w);
  if (!n) return;
  n->activations++;
  // Raised within its layer, as a window manager would.
  stack_.erase(std::remove(stack_.begin(), stack_.end(), w), stack_.end());
  // A topmost window goes to the very front, and any other window goes just behind the last
  // topmost one, so activation never lifts an ordinary window above a topmost one.
  auto it = n->topmost ? stack_.begin()
                       : std::find_if(stack_.begin(), stack_.end(), [&](TNativeWindow s) { return !natives_[s].topmost; });
  stack_.insert(it, w);
}

std::vector<TMonitorRec> THeadlessDisplay::Monitors() { return monitors_; }

void THeadlessDisplay::WaitEvents(int timeoutMs) {
  // Virtual time jumps straight to the next timer.
  if (timeoutMs >= 0) {
    if (auto* vc = dynamic_cast<TVirtualClock*>(&CurrentClock())) {
      vc->Advance(timeoutMs);
      return;
    }
  }
  std::unique_lock<std::mutex> lock(lock_);
  if (timeoutMs < 0) wake_.wait(lock, [&] { return woken_; });
  else wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return woken_; });
  // Clearing the flag makes the next wait block again. A Wake that arrives before the wait is not
  // lost, because the flag stays set until a wait consumes it.
  woken_ = false;
}

void THeadlessDisplay::Wake() {
  std::lock_guard<std::mutex> lock(lock_);
  woken_ = true;
  wake_.notify_all();
}

void THeadlessDisplay::MouseMove(int x, int y) { InputMouseMove(POINT{x, y}); }
void THeadlessDisplay::MouseDown(int x, int y, TMouseButton b) { InputMouseButton(b, true, POINT{x, y}); }
void THeadlessDisplay::MouseUp(int x, int y, TMouseButton b) { InputMouseButton(b, false, POINT{x, y}); }
void THeadlessDisplay::Click(int x, int y, TMouseButton b) {
  MouseDown(x, y, b);
  MouseUp(x, y, b);
}
void THeadlessDisplay::Wheel(int x, int y, int delta) { InputMouseWheel(delta, POINT{x, y}); }
void THeadlessDisplay::HWheel(int x, int y, int delta) { InputMouseHWheel(delta, POINT{x, y}); }
void THeadlessDisplay::KeyDown(int vk) { InputKey(vk, true); }
void THeadlessDisplay::KeyUp(int vk) { InputKey(vk, false); }
void THeadlessDisplay::KeyDown(int vk, TKeyCode code) { InputKeyCode(vk, true, code); }
void THeadlessDisplay::KeyUp(int vk, TKeyCode code) { InputKeyCode(vk, false, code); }
void THeadlessDisplay::KeyPress(int vk) {
  KeyDown(vk);
  KeyUp(vk);
}
void THeadlessDisplay::Text(const char* utf8) { InputText(utf8); }
void THeadlessDisplay::ComposeText(const std::string& preedit, int cursor) {
  composing_ = true;
  preedit_ = preedit;
  InputImeCompose(preedit, cursor);
}

void THeadlessDisplay::CommitComposition(const std::string& result) {
  composing_ = false;
  preedit_.clear();
  InputImeResult(result);
}

void THeadlessDisplay::CancelComposition() {
  composing_ = false;
  preedit_.clear();
  InputImeEnd();
}

// The reset is counted even when nothing is composing. An active preedit is delivered as result
// text rather than dropped, so a preedit of "ab" reaches the input layer as the result "ab".
void THeadlessDisplay::ResetComposition() {
  ++compositionResets_;
  if (!composing_) return;
  const std::string dropped = preedit_;
  composing_ = false;
  preedit_.clear();
  InputImeResult(dropped);
}

int THeadlessDisplay::RunUntilIdle() { return ProcessPendingMessages(); }

// Does nothing without a virtual clock. Otherwise it steps the clock from timer to timer and pumps
// messages after each step. For example, from time 0 with ms 100 and one timer due in 30, it
// advances 30 and pumps; if no timer is then due by 100, it advances the remaining 70 and pumps
// once more.
void THeadlessDisplay::AdvanceTime(Int64 ms) {
  auto* vc = dynamic_cast<TVirtualClock*>(&CurrentClock());
  if (!vc) return;
  const Int64 end = vc->PeekMilliseconds() + ms;
  RunUntilIdle();
  for (;;) {
    int next = MillisecondsToNextTimer();
    Int64 now = vc->PeekMilliseconds();
    // The loop stops when no timer is pending or the next one falls after end; a timer due exactly
    // at end is reached inside the loop.
    if (next < 0 || now + next > end) break;
    vc->Advance(next);
    RunUntilIdle();
  }
  Int64 now = vc->PeekMilliseconds();
  if (now < end) vc->Advance(end - now);
  RunUntilIdle();
}

const THeadlessDisplay::TNative* THeadlessDisplay::Native(HWND hwnd) const {
  // A linear search; the first record whose hwnd matches is returned.
  for (auto& [id, n] : natives_)
    if (n.hwnd == hwnd) return &n;
  return nullptr;
}

std::vector<HWND> THeadlessDisplay::Stacking() const {
  std::vector<HWND> out;
  // Reports only visible windows, front first, as their HWNDs.
  for (TNativeWindow id : stack_)
    if (auto it = natives_.find(id); it != natives_.end() && it->second.visible) out.push_back(it->second.hwnd);
  return out;
}

HWND THeadlessDisplay::GrabbedWindow() const {
  auto it = natives_.find(grab_);
  return it == natives_.end() ? nullptr : it->second.hwnd;
}

COLORREF THeadlessDisplay::PixelAt(HWND hwnd, int x, int y) const {
  const TNative* n = Native(hwnd);
  // A window with valid per-pixel content reports that content rather than what was presented,
  // with its own bounds check.
  if (n && n->perPixel) {
    if (x < 0 || y < 0 || x >= n->layeredWidth || y >= n->layeredHeight) return CLR_INVALID;
    std::uint32_t p = LayeredPixelAt(hwnd, x, y);
    // Bits 16 to 23 are read as red, 8 to 15 as green and 0 to 7 as blue, and are repacked through
    // RGB; any alpha bits are dropped.
    return RGB(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
  }
  if (!n || x < 0 || y < 0 || x >= n->width || y >= n->height) return CLR_INVALID;
  std::uint32_t p = n->pixels[std::size_t(y) * std::size_t(n->width) + std::size_t(x)];
  return RGB(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

std::uint32_t THeadlessDisplay::LayeredPixelAt(HWND hwnd, int x, int y) const {
  const TNative* n = Native(hwnd);
  if (!n || !n->perPixel || x < 0 || y < 0 || x >= n->layeredWidth || y >= n->layeredHeight) return 0;
  return n->layered[std::size_t(y) * std::size_t(n->layeredWidth) + std::size_t(x)];
}

bool THeadlessDisplay::WriteBmp(HWND hwnd, const char* path) const {
  const TNative* n = Native(hwnd);
  // A window that was never presented has no pixels and gives false, as does a DC that cannot be
  // made.
  if (!n || n->pixels.empty()) return false;
  // The copy is wrapped as a tightly packed surface whose pitch is the width times 4 bytes.
  std::vector<std::uint32_t> copy = n->pixels;
  Surface s;
  s.top = reinterpret_cast<Byte*>(copy.data());
  s.pitch = std::ptrdiff_t(n->width) * 4;
  s.width = n->width;
  s.height = n->height;
  HDC dc = CreateSurfaceDC(s, POINT{0, 0}, nullptr);
  if (!dc) return false;
  bool ok = WriteDCToBmpFile(dc, path);
  DeleteDC(dc);
  return ok;
}

// The clock starts at startMs and is made current through scopedClock_. The display is installed,
// and the previous one is kept for the destructor to restore.
THeadlessSession::THeadlessSession(Int64 startMs)
    : clock(startMs), scopedClock_(clock), previous_(SetDisplay(&display)) {}

THeadlessSession::~THeadlessSession() { SetDisplay(previous_); }

bool THeadlessDisplay::TrayIcon(TTrayOp op, const TTrayIconRec& icon) {
  // Icons are matched by both window and id.
  auto it = std::find_if(TrayIcons.begin(), TrayIcons.end(),
                         [&](const TTrayIconRec& r) { return r.hwnd == icon.hwnd && r.id == icon.id; });
  switch (op) {
    case TTrayOp::Add:
      // Each request is logged before it is checked, so TrayLog records refused requests too. Add
      // fails when the tray is unavailable or the pair already exists, while Modify and Delete
      // fail when the pair does not exist.
      TrayLog.push_back("add " + std::to_string(icon.id));
      if (!TrayAvailable || it != TrayIcons.end()) return false;
      TrayIcons.push_back(icon);
      return true;
    case TTrayOp::Modify:
      TrayLog.push_back("modify " + std::to_string(icon.id));
      if (it == TrayIcons.end()) return false;
      *it = icon;
      return true;
    case TTrayOp::Delete:
      TrayLog.push_back("delete " + std::to_string(icon.id));
      if (it == TrayIcons.end()) return false;
      TrayIcons.erase(it);
      return true;
  }
  return false;
}

bool THeadlessDisplay::TrayMouse(HWND hwnd, UINT id, UINT mouseMessage) {
  for (const TTrayIconRec& r : TrayIcons)
    if (r.hwnd == hwnd && r.id == id) return PostMessage(hwnd, r.callbackMessage, WPARAM(id), LPARAM(mouseMessage));
  return false;
}

void THeadlessDisplay::TrayRestart() {
  // The list is emptied before NotifyAreaRestarted is called, so icons added in response start
  // from an empty tray.
  TrayIcons.clear();
  NotifyAreaRestarted();
}
