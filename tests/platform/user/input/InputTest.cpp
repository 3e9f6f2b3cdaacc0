/*
 * Drives mouse, wheel and keyboard input through the windowing layer and checks which windows get
 * which messages, in what order and with what parameters. Each test builds windows with Make,
 * pumps, clears the recorder's log, injects input, pumps again, then compares a filtered Trace or
 * the recorded wParam/lParam of single messages. The fixture's clock is advanced wherever time
 * decides the outcome, as with double clicks and hover. Handlers installed with Handle take over
 * chosen messages of one window.
 */
#include <gtest/gtest.h>

#include "tests/platform/user/WindowTestSupport.h"

namespace {

// The messages that clicks, activation, cursor and focus changes produce; Trace(kMouse) keeps just
// these, so other traffic does not disturb the expected sequences.
const std::vector<UINT> kMouse = {WM_NCHITTEST,     WM_PARENTNOTIFY,  WM_MOUSEACTIVATE, WM_NCACTIVATE,
                                  WM_ACTIVATE,      WM_SETCURSOR,     WM_LBUTTONDOWN,   WM_LBUTTONUP,
                                  WM_LBUTTONDBLCLK, WM_MOUSEMOVE,     WM_NCLBUTTONDOWN, WM_NCLBUTTONUP,
                                  WM_NCLBUTTONDBLCLK, WM_CAPTURECHANGED, WM_SETFOCUS, WM_KILLFOCUS};

// A press and release at one screen point with no time between them; callers advance the clock
// themselves when a later click must not pair with this one into a double click.
void Click(int x, int y) {
  InputMouseButton(TMouseButton::mbLeft, true, Point(x, y));
  InputMouseButton(TMouseButton::mbLeft, false, Point(x, y));
}

TEST_F(WindowTest, ClickOnAChildOfAnInactiveWindow) {
  HWND other = Make("other", WS_POPUP | WS_VISIBLE, 500, 500, 50, 50);
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p);
  SetActiveWindow(other);
  Pump();
  // Pumping before clearing lets the setup's activation traffic be handled first, so none of it
  // leaks into the trace.
  ClearLog();
  // The click activates p, moves focus from other to p, and only then delivers the button-down to
  // c.
  Click(20, 30);
  Pump();
  EXPECT_EQ(Trace(kMouse),
            (Strings{"c:NCHITTEST", "p:PARENTNOTIFY", "c:MOUSEACTIVATE", "p:MOUSEACTIVATE", "other:NCACTIVATE",
                     "other:ACTIVATE", "p:NCACTIVATE", "p:ACTIVATE", "other:KILLFOCUS", "p:SETFOCUS", "c:SETCURSOR",
                     "p:SETCURSOR", "c:LBUTTONDOWN", "c:NCHITTEST", "c:SETCURSOR", "p:SETCURSOR", "c:LBUTTONUP"}));
  auto down = TRecorder::Get().Of(c, WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  // c sits at (10,10) in p at the origin, so screen (20,30) reaches c as client (10,20), while p's
  // WM_PARENTNOTIFY carries (20,30) in p's own coordinates.
  EXPECT_EQ(down[0].lp, MAKELPARAM(10, 20));
  EXPECT_EQ(down[0].wp, MK_LBUTTON);
  auto pn = TRecorder::Get().Of(p, WM_PARENTNOTIFY);
  EXPECT_EQ(LOWORD(pn[0].wp), WM_LBUTTONDOWN);
  EXPECT_EQ(pn[0].lp, MAKELPARAM(20, 30));
  auto act = TRecorder::Get().Of(p, WM_ACTIVATE);
  EXPECT_EQ(LOWORD(act[0].wp), WA_CLICKACTIVE);
  // WM_ACTIVATE's lParam names the window losing activation.
  EXPECT_EQ(reinterpret_cast<HWND>(act[0].lp), other);
  auto sc = TRecorder::Get().Of(c, WM_SETCURSOR);
  // WM_SETCURSOR carries the hit-test code in the low word and the triggering mouse message in the
  // high word.
  EXPECT_EQ(sc[0].lp, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
}

// A child is not the active window: its click asks it (and, through the
// default, its parents) even while its top-level window is active, but
// activates nothing new; the active window itself is not asked.
TEST_F(WindowTest, ClickOnAChildOfTheActiveWindowAsksTheChild) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p);
  SetActiveWindow(p);
  Pump();
  ClearLog();
  Click(20, 30);
  Pump();
  EXPECT_EQ(Trace(kMouse), (Strings{"c:NCHITTEST", "p:PARENTNOTIFY", "c:MOUSEACTIVATE", "p:MOUSEACTIVATE",
                                    "c:SETCURSOR", "p:SETCURSOR", "c:LBUTTONDOWN", "c:NCHITTEST", "c:SETCURSOR",
                                    "p:SETCURSOR", "c:LBUTTONUP"}));
  auto ma = TRecorder::Get().Of(c, WM_MOUSEACTIVATE);
  ASSERT_EQ(ma.size(), 1u);
  // wParam is the top-level window, p, even though p is already active.
  EXPECT_EQ(reinterpret_cast<HWND>(ma[0].wp), p);
  EXPECT_EQ(ma[0].lp, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  EXPECT_EQ(GetActiveWindow(), p);
  // Moving past the double-click time makes the next click a fresh one; at (150,150) it misses c
  // and lands on p itself, which is not asked.
  clock.Advance(1000);
  ClearLog();
  Click(150, 150);
  Pump();
  EXPECT_EQ(Trace({WM_MOUSEACTIVATE, WM_LBUTTONDOWN}), (Strings{"p:LBUTTONDOWN"}));
}

// What the child answers decides: it may eat the click in an active window,
// or keep an inactive one from being activated.
TEST_F(WindowTest, AChildDecidesItsClicksActivation) {
  // activated tells whether an inactive p ends active; delivered tells whether c still gets
  // WM_LBUTTONDOWN.
  struct TCase {
    const char* name;
    LRESULT answer;
    bool parentActive;
    bool activated, delivered;
  } cases[] = {
      {"eaten in the active window", MA_NOACTIVATEANDEAT, true, false, false},
      {"activate and eat in the active window", MA_ACTIVATEANDEAT, true, false, false},
      {"refused in an inactive window", MA_NOACTIVATE, false, false, true},
      {"taken in an inactive window", MA_ACTIVATE, false, true, true},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    HWND other = Make("other", WS_POPUP | WS_VISIBLE, 500, 500, 50, 50);
    HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
    HWND c = Make("c", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, p);
    const LRESULT answer = k.answer;
    // The handler answers WM_MOUSEACTIVATE and leaves every other message to the default.
    Handle(c, [answer](HWND, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
      if (m != WM_MOUSEACTIVATE) return 0;
      handled = true;
      return answer;
    });
    SetActiveWindow(k.parentActive ? p : other);
    Pump();
    ClearLog();
    Click(20, 30);
    Pump();
    EXPECT_EQ(TRecorder::Get().Of(c, WM_MOUSEACTIVATE).size(), 1u);
    // Reads as (parentActive || activated) ? p : other, so an already active p stays active
    // whatever the child answers.
    EXPECT_EQ(GetActiveWindow(), k.parentActive || k.activated ? p : other);
    EXPECT_EQ(TRecorder::Get().Of(c, WM_LBUTTONDOWN).size(), k.delivered ? 1u : 0u);
    // Each pass tears down its windows and moves the clock on, so the next case starts fresh and
    // its click cannot pair with this one.
    DestroyWindow(p);
    DestroyWindow(other);
    Pump();
    clock.Advance(1000);
  }
}

// Activation brings the window up as a plain z-order change: the flags
// Windows gives (SWP_NOSIZE | SWP_NOMOVE), not SWP_NOACTIVATE.
TEST_F(WindowTest, ActivationRaisesWithTheWindowsFlags) {
  HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  HWND b = Make("b", WS_POPUP | WS_VISIBLE, 50, 50, 100, 100);
  SetActiveWindow(b);
  Pump();
  std::vector<UINT> flags;
  Handle(a, [&flags](HWND, UINT m, WPARAM, LPARAM lp, bool&) -> LRESULT {
    if (m == WM_WINDOWPOSCHANGING) flags.push_back(reinterpret_cast<const WINDOWPOS*>(lp)->flags);
    return 0;
  });
  SetActiveWindow(a);
  // The handler captures flags by reference; removing it here keeps any later message to a from
  // touching the local vector once it is gone.
  TRecorder::Get().handlers.erase(a);
  EXPECT_EQ(flags, (std::vector<UINT>{SWP_NOSIZE | SWP_NOMOVE}));
  // GetTopWindow(nullptr) gives the top of the z-order, so a now lies above b.
  EXPECT_EQ(GetTopWindow(nullptr), a);
}

TEST_F(WindowTest, NoActivatePopupNeverTakesActivationOrFocus) {
  HWND form = Make("form", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND popup = Make("popup", WS_POPUP, 300, 0, 100, 100, form);
  // SW_SHOWNA shows the popup without activating it, so form is still active before the click.
  ShowWindow(popup, SW_SHOWNA);
  Handle(popup, [](HWND, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (m != WM_MOUSEACTIVATE) return 0;
    handled = true;
    return MA_NOACTIVATE;
  });
  Pump();
  ClearLog();
  // (310,10) lies inside the popup (x 300 to 400); its MA_NOACTIVATE answer lets the press through
  // but leaves activation and focus with form.
  Click(310, 10);
  Pump();
  EXPECT_EQ(GetActiveWindow(), form);
  EXPECT_EQ(GetFocus(), form);
  EXPECT_EQ(TRecorder::Get().Of(popup, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_TRUE(TRecorder::Get().Of(popup, WM_ACTIVATE).empty());
}

// gapMs is the clock time between the two clicks, dx the horizontal offset of the second, cls the
// window class the window is made with.
struct TDblCase {
  const char* name;
  const char* cls;
  Int64 gapMs;
  int dx;
  Strings expected;
};

TEST_F(WindowTest, DoubleClicksNeedTheClassStyleTheTimeAndTheDistance) {
  // The cases pin the limits: a 500 ms gap with a 2-pixel move still pairs, 501 ms or 3 pixels do
  // not, and without TestDblWnd even a quick, close pair gives two plain presses.
  const TDblCase cases[] = {
      {"double", "TestDblWnd", 300, 0, {"w:LBUTTONDOWN", "w:LBUTTONUP", "w:LBUTTONDBLCLK", "w:LBUTTONUP"}},
      {"at the limit", "TestDblWnd", 500, 2, {"w:LBUTTONDOWN", "w:LBUTTONUP", "w:LBUTTONDBLCLK", "w:LBUTTONUP"}},
      {"no class style", "TestWnd", 100, 0, {"w:LBUTTONDOWN", "w:LBUTTONUP", "w:LBUTTONDOWN", "w:LBUTTONUP"}},
      {"too late", "TestDblWnd", 501, 0, {"w:LBUTTONDOWN", "w:LBUTTONUP", "w:LBUTTONDOWN", "w:LBUTTONUP"}},
      {"too far", "TestDblWnd", 100, 3, {"w:LBUTTONDOWN", "w:LBUTTONUP", "w:LBUTTONDOWN", "w:LBUTTONUP"}},
  };
  for (const TDblCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, c.cls);
    Pump();
    ClearLog();
    Click(50, 50);
    Pump();
    clock.Advance(c.gapMs);
    Click(50 + c.dx, 50);
    Pump();
    EXPECT_EQ(Trace({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}), c.expected);
    DestroyWindow(w);
    clock.Advance(1000);
  }
}

TEST_F(WindowTest, ThirdClickAfterADoubleClickIsASingleClick) {
  Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, "TestDblWnd");
  Pump();
  ClearLog();
  // Clicks 50 ms apart: the second pairs with the first into a double click, and the third comes
  // as a plain press, not a second double click.
  for (int i = 0; i < 3; ++i) {
    Click(10, 10);
    clock.Advance(50);
  }
  Pump();
  EXPECT_EQ(Trace({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}), (Strings{"w:LBUTTONDOWN", "w:LBUTTONDBLCLK", "w:LBUTTONDOWN"}));
}

TEST_F(WindowTest, NonClientDoubleClickOnTheCaption) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, "TestDblWnd");
  // The top 20 client pixels report HTCAPTION, the rest HTCLIENT; the point arrives in screen
  // coordinates and is converted first.
  Handle(w, [](HWND h, UINT m, WPARAM, LPARAM lp, bool& handled) -> LRESULT {
    if (m != WM_NCHITTEST) return 0;
    handled = true;
    POINT p = LParamToPoint(lp);
    ScreenToClient(h, &p);
    return p.Y < 20 ? HTCAPTION : HTCLIENT;
  });
  Pump();
  ClearLog();
  // A caption press starts the move loop, which eats the button-up.
  Click(50, 5);
  Click(50, 5);
  Pump();
  // WM_LBUTTONUP is traced to show that none comes: the release after the double click arrives as
  // WM_NCLBUTTONUP.
  EXPECT_EQ(Trace({WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK, WM_LBUTTONUP}),
            (Strings{"w:NCLBUTTONDOWN", "w:NCLBUTTONDBLCLK", "w:NCLBUTTONUP"}));
  auto dbl = TRecorder::Get().Of(w, WM_NCLBUTTONDBLCLK);
  EXPECT_EQ(dbl[0].wp, WPARAM(HTCAPTION));
  // Non-client messages keep screen coordinates; w is at the origin, so they equal the click
  // point.
  EXPECT_EQ(dbl[0].lp, MAKELPARAM(50, 5));
}

TEST_F(WindowTest, CaptureSendsEverythingAsClientMessagesWithoutHitTests) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
  HWND other = Make("other", WS_POPUP | WS_VISIBLE, 300, 300, 100, 100);
  // Capture is taken on the press and released on the release, which brings WM_CAPTURECHANGED.
  Handle(w, [](HWND h, UINT m, WPARAM, LPARAM, bool&) -> LRESULT {
    if (m == WM_LBUTTONDOWN) SetCapture(h);
    if (m == WM_LBUTTONUP) ReleaseCapture();
    return 0;
  });
  SetActiveWindow(w);
  Pump();
  ClearLog();
  InputMouseButton(TMouseButton::mbLeft, true, Point(150, 150));
  InputMouseMove(Point(90, 80));
  InputMouseMove(Point(350, 350));  // over the other window
  InputMouseButton(TMouseButton::mbLeft, false, Point(350, 350));
  Pump();
  EXPECT_EQ(Trace(kMouse), (Strings{"w:NCHITTEST", "w:SETCURSOR", "w:LBUTTONDOWN", "w:MOUSEMOVE", "w:MOUSEMOVE",
                                    "w:LBUTTONUP", "w:CAPTURECHANGED"}));
  auto moves = TRecorder::Get().Of(w, WM_MOUSEMOVE);
  // Relative to w at (100,100), screen (90,80) becomes (-10,-20) and (350,350) becomes (250,250);
  // the negative values need GET_X_LPARAM's sign extension.
  EXPECT_EQ(GET_X_LPARAM(moves[0].lp), -10);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lp), -20);
  EXPECT_EQ(moves[0].wp, MK_LBUTTON);
  EXPECT_EQ(LParamToPoint(moves[1].lp), Point(250, 250));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(TRecorder::Get().Of(other, WM_NCHITTEST).empty());
}

TEST_F(WindowTest, NonClientHitsBecomeNcMessagesWithScreenPoints) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  // With its border and client edge, (11,11), one pixel inside c's corner at (10,10), hits the
  // frame, not the client area.
  HWND c = Make("c", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 50, 50, p, WS_EX_CLIENTEDGE);
  Pump();
  ClearLog();
  Click(11, 11);  // on the border
  Pump();
  auto down = TRecorder::Get().Of(c, WM_NCLBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].wp, WPARAM(HTBORDER));
  // Non-client lParam is in screen coordinates: (11,11), not relative to c.
  EXPECT_EQ(down[0].lp, MAKELPARAM(11, 11));
  EXPECT_TRUE(TRecorder::Get().Of(c, WM_LBUTTONDOWN).empty());
}

TEST_F(WindowTest, ClientMessagesGoToTheWindowUnderTheMouseAfterHitTest) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  Handle(w, [](HWND, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
    // handled is set only for WM_NCHITTEST, so the HTOBJECT returned for other messages is
    // ignored.
    handled = m == WM_NCHITTEST;
    return HTOBJECT;  // no default action for this code
  });
  Pump();
  ClearLog();
  Click(10, 10);
  Pump();
  // A hit-test code other than HTCLIENT turns the press into a non-client message carrying the
  // code in wParam.
  auto down = TRecorder::Get().Of(w, WM_NCLBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].wp, WPARAM(HTOBJECT));
}

TEST_F(WindowTest, MouseLeaveIsPostedOnceWhenTheCursorLeaves) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // v gives the cursor another window to be over at (250,20).
  Make("v", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
  InputMouseMove(Point(10, 10));
  Pump();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = w;
  EXPECT_TRUE(TrackMouseEvent(&tme));
  ClearLog();
  InputMouseMove(Point(20, 20));
  Pump();
  EXPECT_TRUE(TRecorder::Get().Of(w, WM_MOUSELEAVE).empty());
  // Out, in and out again: the first exit posts WM_MOUSELEAVE and ends tracking, and re-entering
  // does not re-arm it, so only one arrives.
  InputMouseMove(Point(250, 20));
  InputMouseMove(Point(20, 20));
  InputMouseMove(Point(250, 20));
  Pump();
  EXPECT_EQ(TRecorder::Get().Of(w, WM_MOUSELEAVE).size(), 1u);
}

TEST_F(WindowTest, MouseHoverFiresAfterTheCursorRests) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  InputMouseMove(Point(10, 10));
  Pump();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_HOVER;
  tme.hwndTrack = w;
  tme.dwHoverTime = 100;
  TrackMouseEvent(&tme);
  // The hover time is 100 ms: 99 ms is one short, and the extra 1 ms reaches it.
  clock.Advance(99);
  Pump();
  EXPECT_TRUE(TRecorder::Get().Of(w, WM_MOUSEHOVER).empty());
  clock.Advance(1);
  Pump();
  auto hover = TRecorder::Get().Of(w, WM_MOUSEHOVER);
  ASSERT_EQ(hover.size(), 1u);
  // lParam is the resting point in client coordinates, (10,10) as w is at the origin.
  EXPECT_EQ(hover[0].lp, MAKELPARAM(10, 10));
}

TEST_F(WindowTest, KeysGoToTheFocusWindowAndTranslateToChars) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p);
  SetFocus(c);
  Pump();
  ClearLog();
  InputKey(VK_SHIFT, true);
  InputKey('A', true);
  InputKey('A', false);
  InputKey(VK_SHIFT, false);
  InputKey('B', true);
  InputKey('B', false);
  Pump();
  // A WM_CHAR follows each letter's key-down, giving 'A' with Shift held and 'b' without; Shift
  // itself makes no character.
  EXPECT_EQ(Trace({WM_KEYDOWN, WM_KEYUP, WM_CHAR}), (Strings{"c:KEYDOWN", "c:KEYDOWN", "c:CHAR", "c:KEYUP", "c:KEYUP",
                                                            "c:KEYDOWN", "c:CHAR", "c:KEYUP"}));
  auto chars = TRecorder::Get().Of(c, WM_CHAR);
  EXPECT_EQ(chars[0].wp, WPARAM('A'));
  EXPECT_EQ(chars[1].wp, WPARAM('b'));
  auto ups = TRecorder::Get().Of(c, WM_KEYUP);
  // A key-up has bit 30 (key was down) and bit 31 (key released) set.
  EXPECT_TRUE(ups[0].lp & (LPARAM(1) << 30));
  EXPECT_TRUE(DWORD(ups[0].lp) & 0x80000000u);
  // Text arrives as WM_CHAR alone, one per UTF-16 unit, with no key messages: two characters add
  // two messages.
  InputText("中a");
  Pump();
  chars = TRecorder::Get().Of(c, WM_CHAR);
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[2].wp, WPARAM(0x4E2D));
  EXPECT_EQ(chars[3].wp, WPARAM('a'));
}

TEST_F(WindowTest, KeyStateFollowsRetrievedMessages) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  SHORT during = 0;
  Handle(w, [&](HWND, UINT m, WPARAM, LPARAM, bool&) -> LRESULT {
    if (m == WM_KEYDOWN) during = GetKeyState(VK_CONTROL);
    return 0;
  });
  InputKey(VK_CONTROL, true);
  // The async state follows input at once, while GetKeyState moves only when the thread retrieves
  // the key message.
  EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);  // not retrieved yet
  Pump();
  EXPECT_TRUE(during & 0x8000);
  InputKey(VK_CONTROL, false);
  Pump();
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
}

TEST_F(WindowTest, AltKeysAreSystemKeysAndAltF4Closes) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  Pump();
  ClearLog();
  InputKey(VK_MENU, true);
  InputKey(VK_F4, true);
  InputKey(VK_F4, false);
  InputKey(VK_MENU, false);
  Pump();
  // Alt and F4 each give WM_SYSKEYDOWN; the default handling sends WM_SYSCOMMAND, then WM_CLOSE,
  // whose default destroys w.
  EXPECT_EQ(Trace({WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
            (Strings{"w:SYSKEYDOWN", "w:SYSKEYDOWN", "w:SYSCOMMAND", "w:CLOSE", "w:DESTROY"}));
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, BareAltTapAsksForTheMenu) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  Pump();
  ClearLog();
  InputKey(VK_MENU, true);
  InputKey(VK_MENU, false);
  Pump();
  auto sc = TRecorder::Get().Of(w, WM_SYSCOMMAND);
  ASSERT_EQ(sc.size(), 1u);
  EXPECT_EQ(sc[0].wp, SC_KEYMENU);
}

TEST_F(WindowTest, WheelGoesToTheFocusWindowAndBubblesToItsParent) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p);
  SetFocus(c);
  Pump();
  ClearLog();
  // (150,150) is outside c (0 to 50), yet c gets the wheel because it has focus, and p gets it
  // next through c's default handling.
  InputMouseWheel(-WHEEL_DELTA, Point(150, 150));
  Pump();
  EXPECT_EQ(Trace({WM_MOUSEWHEEL}), (Strings{"c:MOUSEWHEEL", "p:MOUSEWHEEL"}));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(TRecorder::Get().Of(c, WM_MOUSEWHEEL)[0].wp), -WHEEL_DELTA);
}

}  // namespace
