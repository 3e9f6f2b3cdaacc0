/*
 * Exercises the in-memory display back end through the window API. Each fixture owns a
 * THeadlessSession whose display the tests inspect, registers one window class whose procedure
 * forwards to a swappable handler, and destroys every top-level window at teardown. Tests create
 * windows, drive the display with RunUntilIdle, AdvanceTime or injected input, then compare what
 * it reports (native window state, presented pixels, stacking, grabs, bells, timer order) with
 * what the window calls asked for. Pixels and native state catch up only once RunUntilIdle or
 * AdvanceTime lets the display process pending work.
 */
#include "platform/backend/headless/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"

namespace {

// The handler each test installs; returning -12345 makes TestProc fall through to DefWindowProc,
// so a handler can record a message without taking it over.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> g_handler;

LRESULT TestProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (g_handler) {
    LRESULT r = g_handler(h, m, wp, lp);
    if (r != -12345) return r;
  }
  return DefWindowProc(h, m, wp, lp);
}

class HeadlessTest : public ::testing::Test {
 protected:
  THeadlessSession session;
  // A reference into session, so session must be declared first: members are initialised in
  // declaration order.
  THeadlessDisplay& display = session.display;

  void SetUp() override {
    WNDCLASS wc;
    wc.lpfnWndProc = TestProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = "HeadlessWnd";
    ASSERT_NE(RegisterClass(&wc), 0);
    // Cleared after registration so a handler left by an earlier test never sees this test's
    // messages.
    g_handler = nullptr;
  }
  void TearDown() override {
    // Cleared before windows are destroyed so teardown never calls a lambda that captured the
    // finished test's locals.
    g_handler = nullptr;
    while (HWND h = GetTopWindow(nullptr)) DestroyWindow(h);
    // Lets the display process the destroyed windows before their class is unregistered.
    display.RunUntilIdle();
    UnregisterClass("HeadlessWnd", nullptr);
  }
  HWND Popup(int x, int y, int w, int h, DWORD ex = 0) {
    return CreateWindowEx(ex, "HeadlessWnd", "popup", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr,
                          nullptr);
  }
};

TEST_F(HeadlessTest, DefaultMonitorAndConfiguredMonitors) {
  // Before SetMonitors the display reports a single 1280 by 1024 monitor.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  // The third field marks the primary, the 1920-wide monitor at the origin; the second sits to its
  // left, so the virtual screen starts at x = -1280.
  display.SetMonitors({TMonitorRec{Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1040), true},
                       TMonitorRec{Bounds(-1280, 0, 1280, 1024), Bounds(-1280, 0, 1280, 1024), false}});
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
  MONITORINFO mi;
  // (-100, 500) lies in the left monitor, which is not primary, so dwFlags carries no primary bit.
  ASSERT_TRUE(GetMonitorInfo(MonitorFromPoint(Point(-100, 500), MONITOR_DEFAULTTONULL), &mi));
  EXPECT_EQ(mi.rcMonitor, Bounds(-1280, 0, 1280, 1024));
  EXPECT_EQ(mi.dwFlags, 0u);
  RECT work;
  // The work area comes from the primary monitor: 1040 of its 1080 rows.
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work, Bounds(0, 0, 1920, 1040));
  EXPECT_EQ(MonitorFromPoint(Point(5000, 5000), MONITOR_DEFAULTTONULL), nullptr);
  // This window spans x -300 to -200, wholly on the left monitor.
  HWND w = Popup(-300, 10, 100, 100);
  ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_EQ(mi.rcMonitor.Left, -1280);
}

TEST_F(HeadlessTest, PaintedPixelsArePresentedToTheNativeWindow) {
  g_handler = [](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != WM_PAINT) return -12345;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r{10, 10, 20, 20};
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  };
  // WS_EX_TOOLWINDOW makes the native window a popup; the plain popup created below without it is
  // a managed window.
  HWND w = Popup(100, 100, 50, 40, WS_EX_TOOLWINDOW);
  display.RunUntilIdle();
  const auto* n = display.Native(w);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->visible);
  EXPECT_TRUE(n->popup) << "a tool popup";
  HWND form = Popup(200, 100, 50, 40);
  display.RunUntilIdle();
  ASSERT_NE(display.Native(form), nullptr);
  EXPECT_FALSE(display.Native(form)->popup) << "a borderless form is managed";
  EXPECT_EQ(n->bounds, Bounds(100, 100, 50, 40));
  // (15, 15) lies in the red rectangle from 10 to 20; (5, 5) shows the class background brush,
  // COLOR_BTNFACE.
  EXPECT_EQ(display.PixelAt(w, 15, 15), RGB(255, 0, 0));
  EXPECT_EQ(display.PixelAt(w, 5, 5), GetSysColor(COLOR_BTNFACE));
  // Drawing outside WM_PAINT shows after the next idle.
  HDC dc = GetDC(w);
  SetPixel(dc, 1, 1, RGB(0, 0, 255));
  ReleaseDC(w, dc);
  // Drawing through GetDC changes the window's pixels, but the native window only shows them once
  // RunUntilIdle presents them.
  EXPECT_NE(display.PixelAt(w, 1, 1), RGB(0, 0, 255));
  display.RunUntilIdle();
  EXPECT_EQ(display.PixelAt(w, 1, 1), RGB(0, 0, 255));
}

TEST_F(HeadlessTest, SnapshotWritesABmpFile) {
  HWND w = Popup(0, 0, 30, 20);
  display.RunUntilIdle();
  std::string path = ::testing::TempDir() + "headless_snapshot.bmp";
  ASSERT_TRUE(display.WriteBmp(w, path.c_str()));
  std::ifstream f(path, std::ios::binary);
  char magic[2] = {};
  f.read(magic, 2);
  EXPECT_EQ(magic[0], 'B');
  EXPECT_EQ(magic[1], 'M');
  std::remove(path.c_str());
}

TEST_F(HeadlessTest, NativeStateFollowsRegionOpacityFrameAndStacking) {
  HWND a = Popup(0, 0, 100, 100, WS_EX_LAYERED);
  HWND b = Popup(50, 50, 100, 100);
  HWND t = Popup(0, 0, 10, 10, WS_EX_TOPMOST);
  SetActiveWindow(a);
  // The topmost window comes first, then a above b because a was activated last.
  EXPECT_EQ(display.Stacking(), (std::vector<HWND>{t, a, b}));
  SetWindowRgn(a, CreateEllipticRgn(0, 0, 100, 100), TRUE);
  ASSERT_TRUE(display.Native(a)->shape.has_value());
  EXPECT_FALSE(display.Native(a)->shape->Contains(1, 1));
  EXPECT_TRUE(display.Native(a)->shape->Contains(50, 50));
  SetLayeredWindowAttributes(a, 0, 128, LWA_ALPHA);
  EXPECT_EQ(display.Native(a)->opacity, 128);
  // Clearing WS_EX_LAYERED resets the native opacity to fully opaque.
  SetWindowLongPtr(a, GWL_EXSTYLE, 0);
  EXPECT_EQ(display.Native(a)->opacity, 255);
  SetCustomFrame(a, TRUE);
  EXPECT_TRUE(display.Native(a)->customFrame);
  SetWindowText(a, "Title");
  EXPECT_EQ(display.Native(a)->title, "Title");
  ShowWindow(b, SW_HIDE);
  EXPECT_FALSE(display.Native(b)->visible);
}

TEST_F(HeadlessTest, CaptureGrabsThePointer) {
  HWND w = Popup(0, 0, 100, 100);
  SetCapture(w);
  EXPECT_EQ(display.GrabbedWindow(), w);
  ReleaseCapture();
  EXPECT_EQ(display.GrabbedWindow(), nullptr);
}

TEST_F(HeadlessTest, AdvanceTimeFiresTimersInDueOrder) {
  std::vector<std::pair<Int64, std::uintptr_t>> fired;
  g_handler = [&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m != WM_TIMER) return -12345;
    // The expectations imply the session clock starts at 1000 ms, so this gives the time since the
    // timers were set.
    fired.push_back({session.clock.PeekMilliseconds() - 1000, wp});
    return 0;
  };
  HWND w = Popup(0, 0, 10, 10);
  SetTimer(w, 1, 30, nullptr);
  SetTimer(w, 2, 50, nullptr);
  display.AdvanceTime(100);
  // Timer 1, every 30 ms, fires at 30, 60 and 90; timer 2, every 50 ms, at 50 and 100; all are
  // merged in due order.
  EXPECT_EQ(fired, (std::vector<std::pair<Int64, std::uintptr_t>>{{30, 1}, {50, 2}, {60, 1}, {90, 1}, {100, 2}}));
  EXPECT_EQ(session.clock.PeekMilliseconds(), 1100);
}

TEST_F(HeadlessTest, InjectedClickReachesTheWindowUnderTheMouse) {
  std::vector<UINT> seen;
  g_handler = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_MOUSEMOVE) seen.push_back(m);
    return -12345;
  };
  Popup(200, 200, 100, 100);
  display.MouseMove(250, 250);
  display.Click(250, 250);
  // Only the first click's down and up reach the window, yet the cursor still ends at this last
  // click's point.
  display.Click(10, 10);  // over no window: dropped
  display.RunUntilIdle();
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p, Point(10, 10));
}

TEST_F(HeadlessTest, GetMessageWakesForAPostFromAnotherThread) {
  HWND w = Popup(0, 0, 10, 10);
  display.RunUntilIdle();
  // The yield gives the main thread a chance to block in GetMessage before the post arrives, so a
  // cross-thread post must wake it.
  std::thread worker([w] {
    std::this_thread::yield();
    PostMessage(w, WM_USER, 7, 0);
  });
  MSG m;
  // A thread timer an earlier test left (a caption's flash stops at its
  // next tick once its window is gone) may come first: it is served.
  do {
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    if (m.message == WM_TIMER) DispatchMessage(&m);
  } while (m.message == WM_TIMER);
  worker.join();
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.wParam, 7u);
}

}  // namespace

namespace {

// A window gone mid-flash leaves the flash's timer running until its next
// tick; the next window's flash still changes its caption a full interval
// after it began, not on the leftover timer's phase (nor never, when the
// clock was changed meanwhile).
TEST_F(HeadlessTest, AFlashAfterOneWhoseWindowWentKeepsItsOwnInterval) {
  HWND gone = Popup(10, 10, 100, 60);
  HWND next = Popup(200, 10, 100, 60);
  display.RunUntilIdle();
  FLASHWINFO info;
  info.hwnd = gone;
  info.dwFlags = FLASHW_CAPTION;
  info.uCount = 4;
  info.dwTimeout = 70;
  FlashWindowEx(&info);
  // 30 ms into gone's 70 ms interval, so its leftover timer would next tick 40 ms after next's
  // flash begins.
  display.AdvanceTime(30);
  DestroyWindow(gone);
  std::vector<DWORD> changes;
  const DWORD start = GetTickCount();
  g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (h == next && m == WM_NCACTIVATE) changes.push_back(GetTickCount() - start);
    return -12345;
  };
  info.hwnd = next;
  info.uCount = 3;
  FlashWindowEx(&info);
  display.AdvanceTime(1000);
  // A change at the start and one every 70 ms after it, four in all for uCount 3; afterwards no
  // flash is left running.
  EXPECT_EQ(changes, (std::vector<DWORD>{0, 70, 140, 210}));
  EXPECT_EQ(RunningFlashes(), 0);
}

// A press on a disabled owner while its modal dialog shows: the display's
// bell rings once, and the dialog's caption alternates on the clock, the
// display asked for attention meanwhile, until it shows active again.
TEST_F(HeadlessTest, APressOnADisabledOwnerRingsTheBellAndFlashesTheDialog) {
  HWND owner = CreateWindowEx(0, "HeadlessWnd", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
  HWND dialog = CreateWindowEx(WS_EX_DLGMODALFRAME, "HeadlessWnd", "dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 150,
                               150, 120, 80, owner, nullptr, nullptr, nullptr);
  EnableWindow(owner, FALSE);
  SetActiveWindow(dialog);
  display.RunUntilIdle();
  std::vector<std::string> caption;
  const DWORD start = GetTickCount();
  g_handler = [&](HWND h, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (h == dialog && m == WM_NCACTIVATE)
      caption.push_back(std::to_string(GetTickCount() - start) + (wp ? " active" : " inactive"));
    return -12345;
  };
  const int bells = display.Bells();
  // (380, 280) is inside the owner (100..400, 100..300) but outside the dialog (150..270,
  // 150..230), so the press lands on the disabled owner.
  display.Click(380, 280);
  display.RunUntilIdle();
  EXPECT_EQ(display.Bells(), bells + 1);
  ASSERT_NE(display.Native(dialog), nullptr);
  EXPECT_TRUE(display.Native(dialog)->attention);
  display.AdvanceTime(1000);
  EXPECT_FALSE(display.Native(dialog)->attention);
  // Changes come 70 ms apart and end with the caption active at 420; the bell count stays one
  // higher than before, however long the flashing lasts.
  EXPECT_EQ(caption, (std::vector<std::string>{"0 inactive", "70 active", "140 inactive", "210 active",
                                               "280 inactive", "350 active", "420 active"}));
  EXPECT_EQ(display.Bells(), bells + 1);
}

}  // namespace
