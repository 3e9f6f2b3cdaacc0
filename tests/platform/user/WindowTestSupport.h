// A recording window class for message-order tests: every message a test
// window receives is logged, and a test can install its own handler per
// window and message in front of DefWindowProc.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/rtl/threads/Clock.h"
#include "platform/user/User.h"

// One message as RecordingProc received it, with the raw parameters kept so a test can decode them
// itself, for example LOWORD(wp) for the activation state or lp as the other window's handle.
struct TLogEntry {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// A single process-wide instance reached through Get; RecordingProc writes into it and tests read
// it. SetUp and TearDown reset it by assigning a fresh TRecorder, which clears the log, handlers
// and names together.
class TRecorder {
 public:
  using THandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool& handled)>;

  static TRecorder& Get() {
    static TRecorder r;
    return r;
  }
  // Every message RecordingProc saw, in the order each call entered it, so a message sent from
  // inside another handler follows the message that sent it.
  std::vector<TLogEntry> log;
  // At most one handler per window; Handle overwrites any earlier one.
  std::map<HWND, THandler> handlers;
  // Filled by Make; Trace looks names up when it is called, not when a message was logged, so
  // NCCREATE and CREATE sent during CreateWindowEx still show the name.
  std::map<HWND, std::string> names;

  // Messages of interest only, as "name:MSG" strings.
  std::vector<std::string> Trace(const std::vector<UINT>& keep) const {
    // Output follows log order, not the order of keep; a window with no name prints as "?".
    std::vector<std::string> out;
    for (const TLogEntry& e : log) {
      bool wanted = false;
      for (UINT k : keep) wanted = wanted || k == e.msg;
      if (!wanted) continue;
      auto it = names.find(e.hwnd);
      out.push_back((it == names.end() ? std::string("?") : it->second) + ":" + MessageName(e.msg));
    }
    return out;
  }
  // Matching entries are copied in arrival order; the result is empty when none arrived, so
  // callers index [0] only where the message is expected.
  std::vector<TLogEntry> Of(HWND h, UINT msg) const {
    std::vector<TLogEntry> out;
    for (const TLogEntry& e : log)
      if (e.hwnd == h && e.msg == msg) out.push_back(e);
    return out;
  }

  // Messages without an entry print as their decimal number, so WM_USER + 1 appears as a number
  // rather than "USER".
  static std::string MessageName(UINT m) {
    static const std::map<UINT, const char*> names = {
        {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_MOVE, "MOVE"}, {WM_SIZE, "SIZE"},
        {WM_ACTIVATE, "ACTIVATE"}, {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"}, {WM_PAINT, "PAINT"},
        {WM_CLOSE, "CLOSE"}, {WM_ERASEBKGND, "ERASEBKGND"}, {WM_SHOWWINDOW, "SHOWWINDOW"},
        {WM_ACTIVATEAPP, "ACTIVATEAPP"}, {WM_SETCURSOR, "SETCURSOR"}, {WM_MOUSEACTIVATE, "MOUSEACTIVATE"},
        {WM_GETMINMAXINFO, "GETMINMAXINFO"}, {WM_WINDOWPOSCHANGING, "POSCHANGING"},
        {WM_WINDOWPOSCHANGED, "POSCHANGED"}, {WM_NCCREATE, "NCCREATE"}, {WM_NCDESTROY, "NCDESTROY"},
        {WM_NCCALCSIZE, "NCCALCSIZE"}, {WM_NCHITTEST, "NCHITTEST"}, {WM_NCPAINT, "NCPAINT"},
        {WM_NCACTIVATE, "NCACTIVATE"}, {WM_NCMOUSEMOVE, "NCMOUSEMOVE"}, {WM_NCLBUTTONDOWN, "NCLBUTTONDOWN"},
        {WM_NCLBUTTONUP, "NCLBUTTONUP"}, {WM_NCLBUTTONDBLCLK, "NCLBUTTONDBLCLK"}, {WM_KEYDOWN, "KEYDOWN"},
        {WM_KEYUP, "KEYUP"}, {WM_CHAR, "CHAR"}, {WM_SYSKEYDOWN, "SYSKEYDOWN"}, {WM_SYSKEYUP, "SYSKEYUP"},
        {WM_SYSCHAR, "SYSCHAR"}, {WM_SYSCOMMAND, "SYSCOMMAND"}, {WM_TIMER, "TIMER"},
        {WM_MOUSEMOVE, "MOUSEMOVE"}, {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "RBUTTONDOWN"}, {WM_RBUTTONUP, "RBUTTONUP"},
        {WM_MOUSEWHEEL, "MOUSEWHEEL"}, {WM_PARENTNOTIFY, "PARENTNOTIFY"}, {WM_CAPTURECHANGED, "CAPTURECHANGED"},
        {WM_MOVING, "MOVING"}, {WM_SIZING, "SIZING"}, {WM_ENTERSIZEMOVE, "ENTERSIZEMOVE"},
        {WM_EXITSIZEMOVE, "EXITSIZEMOVE"}, {WM_MOUSELEAVE, "MOUSELEAVE"}, {WM_MOUSEHOVER, "MOUSEHOVER"},
        {WM_USER, "USER"}, {WM_ENABLE, "ENABLE"}, {WM_CANCELMODE, "CANCELMODE"}};
    auto it = names.find(m);
    return it == names.end() ? std::to_string(m) : it->second;
  }
};

// The message is logged before any handler runs, so a handled message is still recorded.
inline LRESULT RecordingProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  TRecorder& r = TRecorder::Get();
  r.log.push_back(TLogEntry{h, m, wp, lp});
  auto it = r.handlers.find(h);
  if (it != r.handlers.end()) {
    bool handled = false;
    // Calling through the map entry would destroy the running std::function if the handler
    // reassigned its own slot; the local copy keeps it alive until it returns.
    auto handler = it->second;  // the handler may replace itself
    LRESULT res = handler(h, m, wp, lp, handled);
    // A handler that leaves handled false only observes; the message still reaches DefWindowProc.
    if (handled) return res;
  }
  return DefWindowProc(h, m, wp, lp);
}

// Registers the recording classes, destroys every window left at the end
// and keeps the clock virtual.
class WindowTest : public ::testing::Test {
 protected:
  // Time moves only when a test calls Advance; clock is declared before scoped, so it is built
  // first and destroyed last.
  TVirtualClock clock{10000};
  TScopedClock scoped{clock};

  void SetUp() override {
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = "TestWnd";
    ASSERT_NE(RegisterClass(&wc), 0);
    // Only TestDblWnd gets CS_DBLCLKS, so double-click messages come only to windows of that
    // class.
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = "TestDblWnd";
    ASSERT_NE(RegisterClass(&wc), 0);
    TRecorder::Get() = TRecorder{};
  }

  void TearDown() override {
    for (;;) {
      // Destroying one window can change which is on top, so the loop asks again each time until
      // nothing is left.
      HWND h = GetTopWindow(nullptr);
      if (!h) break;
      DestroyWindow(h);
    }
    ProcessPendingMessages();
    // Messages produced by the teardown are pumped first and then discarded with the recorder,
    // before the next test starts recording.
    TRecorder::Get() = TRecorder{};
    ReleaseCapture();
    for (int vk = 1; vk < 256; ++vk)
      if (GetAsyncKeyState(vk) & 0x8000) InputKey(vk, false);
    ProcessPendingMessages();
    UnregisterClass("TestWnd", nullptr);
    UnregisterClass("TestDblWnd", nullptr);
    // Timers that outlive their windows (a caption flash ends on its next
    // tick) run out here rather than in the next test.
    for (int i = 0; i < 50 && MillisecondsToNextTimer() >= 0; ++i) {
      // Each step lands 1 ms past the next timer: a timer due in 70 ms gets a jump of 71 and one
      // pump. The cap of 50 steps bounds a timer that keeps rearming.
      clock.Advance(MillisecondsToNextTimer() + 1);
      ProcessPendingMessages();
    }
    // Keeps one test's clicks from pairing with the next test's.
    clock.Advance(10000);
  }

  HWND Make(const char* name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD ex = 0,
            const char* cls = "TestWnd") {
    // Names are stored after creation returns; Trace still shows them for creation messages
    // because it resolves names at call time.
    HWND hwnd = CreateWindowEx(ex, cls, name, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    TRecorder::Get().names[hwnd] = name;
    return hwnd;
  }
  void Handle(HWND h, TRecorder::THandler handler) { TRecorder::Get().handlers[h] = std::move(handler); }
  void ClearLog() { TRecorder::Get().log.clear(); }
  std::vector<std::string> Trace(const std::vector<UINT>& keep) { return TRecorder::Get().Trace(keep); }
  int Pump() { return ProcessPendingMessages(); }
};

using Strings = std::vector<std::string>;

// A top-level surface pixel as a colour; CLR_INVALID outside the surface.
inline COLORREF SurfacePixel(HWND top, int x, int y) {
  const Surface* s = WindowSurface(top);
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return CLR_INVALID;
  // A pixel is 32 bits with red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8000
  // becomes RGB(255, 128, 0).
  std::uint32_t p = reinterpret_cast<const std::uint32_t*>(s->Row(y))[x];
  return RGB(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}
