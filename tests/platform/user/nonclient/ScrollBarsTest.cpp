/*
 * Tests scroll bars, both the standard bars that WS_VSCROLL and WS_HSCROLL add to a window and the
 * SCROLLBAR control. The tests cover how SCROLLINFO values are clamped, how showing or hiding a
 * bar resizes the client, the geometry reported by GetScrollBarInfo, where the thumb is drawn, and
 * the modal tracking that starts when the mouse is pressed on a bar. The helpers below build
 * SCROLLINFO values and turn the recorder's WM_VSCROLL or WM_HSCROLL log into codes and positions.
 * ScrollTrackTest sets up one bar whose pixels map one-to-one onto positions. Input comes from
 * InputMouseButton and InputMouseMove, followed by Pump, and the delays and repeats are checked
 * against GetTickCount.
 */
#include <gtest/gtest.h>

#include "tests/platform/user/WindowTestSupport.h"
#include "tests/support/DroppedRelease.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"

namespace {

// code and pos are the low and high words of a scroll message's wParam. ScrollEvents always leaves
// time at 0.
struct TScrollEvent {
  int code;
  int pos;
  DWORD time;
};

// Logs WM_VSCROLL / WM_HSCROLL of a window (or of a control's parent).
std::vector<TScrollEvent> ScrollEvents(HWND h, UINT msg = WM_VSCROLL) {
  std::vector<TScrollEvent> out;
  // The high word is cast to SHORT so that a position above 32767 reads as a signed 16-bit value.
  for (const TLogEntry& e : TRecorder::Get().Of(h, msg)) out.push_back(TScrollEvent{LOWORD(e.wp), SHORT(HIWORD(e.wp)), 0});
  return out;
}

std::vector<int> Codes(const std::vector<TScrollEvent>& ev) {
  std::vector<int> out;
  for (const TScrollEvent& e : ev) out.push_back(e.code);
  return out;
}

// Sets the mask and the four values. The other SCROLLINFO fields are not set here.
SCROLLINFO Info(UINT mask, int nMin = 0, int nMax = 0, UINT page = 0, int pos = 0) {
  SCROLLINFO si;
  si.fMask = mask;
  si.nMin = nMin;
  si.nMax = nMax;
  si.nPage = page;
  si.nPos = pos;
  return si;
}

// Reads every field of one bar, and records a failure if the window has no such bar.
SCROLLINFO Query(HWND h, int bar) {
  SCROLLINFO si = Info(SIF_ALL);
  EXPECT_TRUE(GetScrollInfo(h, bar, &si));
  return si;
}

// start sets up the bar and change is applied to it. The remaining fields are what GetScrollInfo
// and the WS_VSCROLL style must show afterward.
struct TClampCase {
  const char* name;
  SCROLLINFO start;  // applied with SIF_ALL first
  SCROLLINFO change;
  int min, max;
  UINT page;
  int pos;
  bool barShown;
};

// The largest position is max - page + 1, with the page capped at max - min + 1. For example,
// range 0..99 with page 10 clamps 95 to 90; range 10..20 with page 10 pulls 50 in to 11; a page of
// 200 becomes 100, which sets the position to 0 and hides the bar; the empty range 5..5 gets a
// page of 1.
TEST_F(WindowTest, ScrollInfoClampsPageAndPosition) {
  const TClampCase cases[] = {
      {"position past the last page", Info(SIF_ALL, 0, 99, 10, 0), Info(SIF_POS, 0, 0, 0, 95), 0, 99, 10, 90, true},
      {"position before the start", Info(SIF_ALL, 0, 99, 10, 50), Info(SIF_POS, 0, 0, 0, -5), 0, 99, 10, 0, true},
      {"page larger than the range", Info(SIF_ALL, 0, 99, 10, 50), Info(SIF_PAGE, 0, 0, 200), 0, 99, 100, 0, false},
      {"no page reaches the maximum", Info(SIF_ALL, 0, 99, 10, 0), Info(SIF_PAGE | SIF_POS, 0, 0, 0, 99), 0, 99, 0, 99,
       true},
      {"page of one reaches the maximum", Info(SIF_ALL, 0, 99, 10, 0), Info(SIF_PAGE | SIF_POS, 0, 0, 1, 99), 0, 99, 1,
       99, true},
      {"narrower range pulls the position in", Info(SIF_ALL, 0, 99, 10, 50), Info(SIF_RANGE, 10, 20), 10, 20, 10, 11,
       true},
      {"page equal to the range", Info(SIF_ALL, 0, 99, 10, 50), Info(SIF_PAGE, 0, 0, 100), 0, 99, 100, 0, false},
      {"page one short of the range", Info(SIF_ALL, 0, 99, 10, 50), Info(SIF_PAGE, 0, 0, 99), 0, 99, 99, 1, true},
      {"empty range", Info(SIF_ALL, 0, 99, 10, 50), Info(SIF_RANGE, 5, 5), 5, 5, 1, 5, false},
      {"negative range", Info(SIF_ALL, -50, 50, 0, 0), Info(SIF_POS, 0, 0, 0, -60), -50, 50, 0, -50, true},
  };
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  for (const TClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Make("w", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 100, 100, p);
    SetScrollInfo(w, SB_VERT, &c.start, TRUE);
    // SetScrollInfo returns the position after clamping, so the return value is checked against
    // the same expectation as nPos.
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &c.change, TRUE), c.pos);
    SCROLLINFO si = Query(w, SB_VERT);
    EXPECT_EQ(si.nMin, c.min);
    EXPECT_EQ(si.nMax, c.max);
    EXPECT_EQ(si.nPage, c.page);
    EXPECT_EQ(si.nPos, c.pos);
    EXPECT_EQ(si.nTrackPos, c.pos);  // not tracking
    // Whether the bar is shown is read from the style bit, which the layer clears when the range
    // needs no bar.
    EXPECT_EQ((GetWindowLong(w, GWL_STYLE) & WS_VSCROLL) != 0, c.barShown);
    DestroyWindow(w);
  }
}

TEST_F(WindowTest, ScrollBarDefaultsAndSimpleCalls) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND none = Make("none", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, p);
  SCROLLINFO si = Info(SIF_ALL);
  // A window created without WS_VSCROLL has no vertical bar to report.
  EXPECT_FALSE(GetScrollInfo(none, SB_VERT, &si));
  HWND w = Make("w", WS_CHILD | WS_VISIBLE | WS_HSCROLL, 0, 0, 100, 100, p);
  int lo = -1, hi = -1;
  // A bar created through the style starts with the range 0..100.
  ASSERT_TRUE(GetScrollRange(w, SB_HORZ, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  SCROLLINFO nothing = Info(0);
  // A mask of 0 asks for nothing, and the call fails.
  EXPECT_FALSE(GetScrollInfo(w, SB_HORZ, &nothing));
  // SetScrollPos returns the old position. 400 then clamps to 100, because a page of 0 lets the
  // position reach the maximum.
  EXPECT_EQ(SetScrollPos(w, SB_HORZ, 40, TRUE), 0);
  EXPECT_EQ(SetScrollPos(w, SB_HORZ, 400, TRUE), 40);
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 100);
  // An empty range hides the bar and gives its room back to the client.
  RECT cr;
  GetClientRect(w, &cr);
  // The horizontal bar takes 17 rows of the 100-high window.
  EXPECT_EQ(cr.Bottom, 83);
  EXPECT_TRUE(SetScrollRange(w, SB_HORZ, 0, 0, TRUE));
  GetClientRect(w, &cr);
  EXPECT_EQ(cr.Bottom, 100);
  EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0);
}

TEST_F(WindowTest, ClientShrinksWhenABarIsNeededAndGrowsWhenNot) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND w = Make("w", WS_CHILD | WS_VISIBLE, 10, 10, 100, 80, p);
  Pump();
  // Clearing the log keeps only the messages caused by the SetScrollInfo below.
  ClearLog();
  // A range of 200 units with a page of 80 needs the bar, which takes 17 columns: 100 - 17 = 83.
  SCROLLINFO si = Info(SIF_RANGE | SIF_PAGE, 0, 199, 80);
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  RECT cr;
  GetClientRect(w, &cr);
  EXPECT_EQ(cr, Rect(0, 0, 83, 80));
  // Showing the bar produces exactly one frame recalculation and one WM_SIZE carrying the new
  // 83x80 client.
  EXPECT_EQ(Trace({WM_NCCALCSIZE, WM_SIZE}), (Strings{"w:NCCALCSIZE", "w:SIZE"}));
  auto sizes = TRecorder::Get().Of(w, WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lp, MAKELPARAM(83, 80));

  // Everything fits: the bar goes away.
  si = Info(SIF_PAGE, 0, 0, 200);
  // A page of 200 covers the whole range of 0..199, so the bar is hidden and the full width
  // returns.
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  GetClientRect(w, &cr);
  EXPECT_EQ(cr, Rect(0, 0, 100, 80));

  // Kept but disabled when asked to.
  si = Info(SIF_PAGE, 0, 0, 80);
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  // With SIF_DISABLENOSCROLL the bar keeps its 17 columns. The whole bar (index 0) becomes
  // unavailable and the thumb (index 3) becomes invisible.
  si = Info(SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 200);
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  GetClientRect(w, &cr);
  EXPECT_EQ(cr, Rect(0, 0, 83, 80));
  SCROLLBARINFO sbi;
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
  EXPECT_EQ(sbi.rgstate[0], STATE_SYSTEM_UNAVAILABLE);
  EXPECT_EQ(sbi.rgstate[3], STATE_SYSTEM_INVISIBLE);
  // Needed again: enabled again.
  si = Info(SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, 50);
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
  EXPECT_EQ(sbi.rgstate[0], 0u);

  // Hiding both bars gives the full 100x80. Showing only the horizontal bar then takes 17 rows: 80
  // - 17 = 63.
  EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, FALSE));
  GetClientRect(w, &cr);
  EXPECT_EQ(cr, Rect(0, 0, 100, 80));
  EXPECT_TRUE(ShowScrollBar(w, SB_HORZ, TRUE));
  GetClientRect(w, &cr);
  EXPECT_EQ(cr, Rect(0, 0, 100, 63));
}

// A vertical bar 134 pixels long: 17-pixel arrows and a 100-pixel track, so
// with range 0..99 and page 10 the thumb is 10 pixels and one pixel of
// thumb travel is one unit of position.
class ScrollTrackTest : public WindowTest {
 protected:
  HWND parent = nullptr;
  HWND w = nullptr;
  // The bar's left edge and top in screen coordinates.
  int barX = 0, barY = 0;

  void SetUp() override {
    WindowTest::SetUp();
    // The parent's client starts at screen 100,50. The child's vertical bar fills its last 17
    // columns, so the bar's left edge is 100 + 10 + 83 = 193 and its top is 50 + 20 = 70.
    parent = Make("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 50, 300, 300);
    w = Make("w", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 20, 100, 134, parent);
    SCROLLINFO si = Info(SIF_ALL, 0, 99, 10, 45);
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    barX = 100 + 10 + 83;
    barY = 50 + 20;
    // The setup's paints and messages are pumped and then cleared, so each test sees only its own
    // messages.
    Pump();
    ClearLog();
  }
  // Column 8 is the middle of the 17-pixel bar, and y counts from the bar's top. The arrows cover
  // y 0..16 and 117..133.
  POINT At(int y) const { return Point(barX + 8, barY + y); }
};

TEST_F(ScrollTrackTest, ScrollBarInfoReportsTheGeometry) {
  SCROLLBARINFO sbi;
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
  EXPECT_EQ(sbi.rcScrollBar, Rect(barX, barY, barX + 17, barY + 134));
  EXPECT_EQ(sbi.dxyLineButton, 17);
  // The thumb starts after the 17-pixel arrow, plus one pixel per position unit: 17 + 45.
  EXPECT_EQ(sbi.xyThumbTop, 17 + 45);
  EXPECT_EQ(sbi.xyThumbBottom, 17 + 45 + 10);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sbi.rgstate[i], 0u) << i;
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_HSCROLL, &sbi));
  EXPECT_EQ(sbi.rgstate[0], STATE_SYSTEM_INVISIBLE);
  // EnableScrollBar reports TRUE only when the state changes, so a repeated call returns FALSE.
  // Disabling the up arrow (index 1) leaves the down arrow (index 5) alone.
  EXPECT_TRUE(EnableScrollBar(w, SB_VERT, ESB_DISABLE_UP));
  EXPECT_FALSE(EnableScrollBar(w, SB_VERT, ESB_DISABLE_UP));
  ASSERT_TRUE(GetScrollBarInfo(w, OBJID_VSCROLL, &sbi));
  EXPECT_EQ(sbi.rgstate[1], STATE_SYSTEM_UNAVAILABLE);
  EXPECT_EQ(sbi.rgstate[5], 0u);
  SCROLLBARINFO wrongSize;
  wrongSize.cbSize = 12;
  // A cbSize of 12 does not match SCROLLBARINFO, so the call is refused.
  EXPECT_FALSE(GetScrollBarInfo(w, OBJID_VSCROLL, &wrongSize));
}

TEST_F(ScrollTrackTest, BarIsDrawnWithTheThumbWhereThePositionSaysIt) {
  const Surface* s = WindowSurface(parent);
  auto px = [&](int y) {
    // Column 10 + 83 + 8 is the middle of the bar in the parent's surface. The pixel's bits 16..23
    // are red, which RGB rebuilds into a COLORREF.
    std::uint32_t v = reinterpret_cast<const std::uint32_t*>(s->Row(y))[10 + 83 + 8];
    return RGB(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
  };
  const int top = 20;  // the child's top in the parent's surface
  // Sampled 5 pixels into the 10-pixel thumb that begins at 17 + 45. After SetScrollPos(0) the
  // thumb spans 17..26.
  EXPECT_EQ(px(top + 17 + 45 + 5), GetSysColor(COLOR_BTNFACE));  // thumb
  EXPECT_EQ(px(top + 17 + 20), GetSysColor(COLOR_SCROLLBAR));     // track above
  EXPECT_EQ(px(top + 17 + 80), GetSysColor(COLOR_SCROLLBAR));     // track below
  SetScrollPos(w, SB_VERT, 0, TRUE);
  EXPECT_EQ(px(top + 17 + 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(px(top + 17 + 45 + 5), GetSysColor(COLOR_SCROLLBAR));
}

TEST_F(ScrollTrackTest, ThumbDragSendsTrackPositionsThenPositionThenEnd) {
  std::vector<int> trackPosSeen;
  // Records nTrackPos at each SB_THUMBTRACK. The default handling never moves nPos during a drag,
  // so it stays at 45, and the thumb is reported as pressed meanwhile.
  Handle(w, [&](HWND h, UINT m, WPARAM wp, LPARAM, bool&) -> LRESULT {
    if (m == WM_VSCROLL && LOWORD(wp) == SB_THUMBTRACK) {
      SCROLLINFO si = Info(SIF_TRACKPOS | SIF_POS);
      GetScrollInfo(h, SB_VERT, &si);
      trackPosSeen.push_back(si.nTrackPos);
      EXPECT_EQ(si.nPos, 45);  // the application moves the position itself
      SCROLLBARINFO sbi;
      GetScrollBarInfo(h, OBJID_VSCROLL, &sbi);
      EXPECT_EQ(sbi.rgstate[3], STATE_SYSTEM_PRESSED);
    }
    return 0;
  });
  // Grabbing 5 pixels into the thumb, each pixel of movement is one unit: +10 gives 55 and +20
  // gives 65. A repeated point sends nothing. A point far to the side still tracks, giving 66.
  // +500 clamps to the last page, 90.
  const int grabY = 17 + 45 + 5;
  InputMouseButton(TMouseButton::mbLeft, true, At(grabY));
  InputMouseMove(At(grabY + 10));
  InputMouseMove(At(grabY + 20));
  InputMouseMove(At(grabY + 20));   // no change, no message
  InputMouseMove(Point(barX + 300, barY + grabY + 21));  // far off the bar: still tracks
  InputMouseMove(At(grabY + 500));  // clamps at the last page
  InputMouseButton(TMouseButton::mbLeft, false, At(grabY + 500));
  Pump();
  auto ev = ScrollEvents(w);
  ASSERT_EQ(Codes(ev), (std::vector<int>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION,
                                         SB_ENDSCROLL}));
  EXPECT_EQ(ev[0].pos, 55);
  EXPECT_EQ(ev[1].pos, 65);
  EXPECT_EQ(ev[2].pos, 66);
  EXPECT_EQ(ev[3].pos, 90);
  EXPECT_EQ(ev[4].pos, 90);
  EXPECT_EQ(trackPosSeen, (std::vector<int>{55, 65, 66, 90}));
  // The release ends tracking. It sends SB_THUMBPOSITION at 90 and then SB_ENDSCROLL, and frees
  // the mouse capture. Since nothing set the position, the thumb is drawn back at 45.
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 45);
  SCROLLBARINFO sbi;
  GetScrollBarInfo(w, OBJID_VSCROLL, &sbi);
  EXPECT_EQ(sbi.rgstate[3], 0u);
  EXPECT_EQ(sbi.xyThumbTop, 17 + 45);  // back where the position is
}

TEST_F(ScrollTrackTest, ArrowPressRepeatsAfterTheDelayThenEvery50Ms) {
  std::vector<DWORD> times;
  DWORD pressedState = 0;
  // Records the time of each SB_LINEDOWN and the down arrow's pressed state. The fourth step
  // releases the button itself, which ends the repeat.
  Handle(w, [&](HWND h, UINT m, WPARAM wp, LPARAM, bool&) -> LRESULT {
    if (m == WM_VSCROLL && LOWORD(wp) == SB_LINEDOWN) {
      times.push_back(GetTickCount());
      SCROLLBARINFO sbi;
      GetScrollBarInfo(h, OBJID_VSCROLL, &sbi);
      pressedState = sbi.rgstate[5];
      if (times.size() == 4) InputMouseButton(TMouseButton::mbLeft, false, At(130));
    }
    return 0;
  });
  // Row 130 lies in the down arrow, which spans 117..133.
  InputMouseButton(TMouseButton::mbLeft, true, At(130));
  Pump();
  EXPECT_EQ(Codes(ScrollEvents(w)), (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
  ASSERT_EQ(times.size(), 4u);
  // The first step comes at the press, the second 200 ms later, and each one after that follows by
  // 50 ms.
  EXPECT_EQ(times[1] - times[0], 200u);
  EXPECT_EQ(times[2] - times[0], 250u);
  EXPECT_EQ(times[3] - times[0], 300u);
  EXPECT_EQ(pressedState, STATE_SYSTEM_PRESSED);
  EXPECT_EQ(GetCapture(), nullptr);
}

// A scroll handler that pumps messages may take the release the tracking
// loop waits for: the next repeat finds the button up and ends the
// tracking, letting the mouse go.
TEST_F(ScrollTrackTest, ArrowRepeatEndsWhenAHandlerTakesTheRelease) {
  int steps = 0;
  MSG dropped{};
  Handle(w, [&](HWND, UINT m, WPARAM wp, LPARAM, bool&) -> LRESULT {
    if (m != WM_VSCROLL || LOWORD(wp) != SB_LINEDOWN) return 0;
    // DropLeftButtonRelease takes the release out of the queue before the tracking loop sees it,
    // and returns it so the test can check which message it was.
    if (++steps == 3) dropped = DropLeftButtonRelease(At(130));
    // A bound for a loop that would not end: a release it sees.
    if (steps == 40) InputMouseButton(TMouseButton::mbLeft, false, At(130));
    return 0;
  });
  InputMouseButton(TMouseButton::mbLeft, true, At(130));
  Pump();
  EXPECT_EQ(dropped.message, UINT(WM_LBUTTONUP));
  EXPECT_EQ(dropped.hwnd, w);
  // Only three steps happen: the repeat after the dropped release sees the button up and ends with
  // SB_ENDSCROLL.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(Codes(ScrollEvents(w)), (std::vector<int>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetCapture(), nullptr);
}

// A timer callback gets no context pointer, so the point and timer id it needs are kept in
// globals.
POINT g_releaseAt{};
std::uintptr_t g_releaseTimer = 0;
void ReleaseButton(HWND, UINT, std::uintptr_t, DWORD) {
  // The callback kills its own timer first, so the release happens exactly once.
  KillTimer(nullptr, g_releaseTimer);
  InputMouseButton(TMouseButton::mbLeft, false, g_releaseAt);
}

// Each SB_PAGEDOWN moves the position by 10 itself. The thumb spans 17 + pos..26 + pos and covers
// row 77 once pos is 60, so six pages go out (0 through 50) and then the repeat stops while the
// button is still held.
TEST_F(ScrollTrackTest, PagePressRepeatsUntilTheThumbReachesTheCursor) {
  SetScrollPos(w, SB_VERT, 0, TRUE);
  std::vector<DWORD> times;
  Handle(w, [&](HWND h, UINT m, WPARAM wp, LPARAM, bool&) -> LRESULT {
    if (m == WM_VSCROLL && LOWORD(wp) == SB_PAGEDOWN) {
      times.push_back(GetTickCount());
      SetScrollPos(h, SB_VERT, GetScrollPos(h, SB_VERT) + 10, TRUE);
    }
    return 0;
  });
  // Thumb at 17..27; the cursor at 77 is reached when the position is 60.
  g_releaseAt = At(77);
  // The button is released only after 1000 ms, long after the pages have stopped.
  g_releaseTimer = SetTimer(nullptr, 0, 1000, ReleaseButton);
  DWORD start = GetTickCount();
  InputMouseButton(TMouseButton::mbLeft, true, At(77));
  Pump();
  auto ev = ScrollEvents(w);
  EXPECT_EQ(Codes(ev), (std::vector<int>{SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN, SB_PAGEDOWN,
                                         SB_ENDSCROLL}));
  ASSERT_EQ(times.size(), 6u);
  EXPECT_EQ(times[0], start);
  // The first page goes out at the press. After the 200 ms delay and four 50 ms repeats, the sixth
  // comes at 400 ms.
  EXPECT_EQ(times[5] - times[0], 400u);
  EXPECT_EQ(GetScrollPos(w, SB_VERT), 60);
  EXPECT_GE(GetTickCount() - start, 1000u);  // held until the release
}

TEST_F(ScrollTrackTest, DisabledArrowIgnoresPresses) {
  // With the down arrow disabled, the press at 130 sends nothing. The up-arrow press at 5 still
  // sends SB_LINEUP and SB_ENDSCROLL.
  EnableScrollBar(w, SB_VERT, ESB_DISABLE_DOWN);
  InputMouseButton(TMouseButton::mbLeft, true, At(130));
  InputMouseButton(TMouseButton::mbLeft, false, At(130));
  InputMouseButton(TMouseButton::mbLeft, true, At(5));
  InputMouseButton(TMouseButton::mbLeft, false, At(5));
  Pump();
  EXPECT_EQ(Codes(ScrollEvents(w)), (std::vector<int>{SB_LINEUP, SB_ENDSCROLL}));
}

TEST_F(ScrollTrackTest, WindowDestroyedInsideTheScrollHandlerEndsTheLoop) {
  Handle(w, [&](HWND, UINT m, WPARAM, LPARAM, bool&) -> LRESULT {
    // Destroying the parent also destroys w during the first scroll message. The loop must notice
    // this, stop, and give up the capture.
    if (m == WM_VSCROLL) DestroyWindow(parent);
    return 0;
  });
  InputMouseButton(TMouseButton::mbLeft, true, At(130));
  Pump();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(GetCapture(), nullptr);
  // A release that arrives after the window is gone must be pumped without any effect.
  InputMouseButton(TMouseButton::mbLeft, false, At(130));
  Pump();
}

TEST_F(WindowTest, ScrollBarControlNotifiesItsParent) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 100, 100, 300, 300);
  // The control sits at parent client 10,10 and therefore at screen 110,110. It is 134x17, with
  // 17-pixel arrows at each end.
  HWND sb = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 10, 134, 17, p, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(sb, nullptr);
  SCROLLINFO si = Info(SIF_ALL);
  ASSERT_TRUE(GetScrollInfo(sb, SB_CTL, &si));
  // Unlike the window bars, whose range starts at 0..100, a control starts with a maximum of 0.
  EXPECT_EQ(si.nMax, 0);  // a control starts empty
  si = Info(SIF_ALL, 0, 99, 10, 0);
  SetScrollInfo(sb, SB_CTL, &si, TRUE);
  SCROLLBARINFO sbi;
  ASSERT_TRUE(GetScrollBarInfo(sb, OBJID_CLIENT, &sbi));
  EXPECT_EQ(sbi.rcScrollBar, Bounds(110, 110, 134, 17));
  // At position 0 the thumb begins right after the 17-pixel left arrow.
  EXPECT_EQ(sbi.xyThumbTop, 17);
  Pump();
  ClearLog();
  // Column 130 of the control lies inside the right arrow, which spans 117..133. The notifications
  // go to the parent, with the control's handle in lParam.
  InputMouseButton(TMouseButton::mbLeft, true, Point(110 + 130, 115));
  InputMouseButton(TMouseButton::mbLeft, false, Point(110 + 130, 115));
  Pump();
  auto msgs = TRecorder::Get().Of(p, WM_HSCROLL);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(LOWORD(msgs[0].wp), SB_LINERIGHT);
  EXPECT_EQ(msgs[0].lp, reinterpret_cast<LPARAM>(sb));
  EXPECT_EQ(LOWORD(msgs[1].wp), SB_ENDSCROLL);
  // SB_CTL calls need a scroll-bar control.
  EXPECT_FALSE(GetScrollInfo(p, SB_CTL, &si));
}

}  // namespace
