/*
 * These tests check how pixels move when a window or DC is scrolled, and also cover
 * LockWindowUpdate, WM_PRINT, window properties and minimised windows. The fixture creates a 100 x
 * 100 popup with WS_CLIPCHILDREN whose paint handler gives every client row its own colour.
 * Because of that, after a scroll a pixel's colour shows which row it came from, and tests compare
 * SurfacePixel with RowColor of the expected source row. SetUp pumps before it clears the log, so
 * each test starts from a painted surface and an empty trace. The ScrollDC test draws into a
 * memory DIB DC from the support helpers instead of a window.
 */
#include <gtest/gtest.h>

#include "tests/platform/user/WindowTestSupport.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/DibDC.h"

namespace {

using testsupport::FreeDibDC;
using testsupport::NewDibDC;

// Row y of the client area gets a colour of its own.
COLORREF RowColor(int y) { return RGB(y, 255 - y, 7); }

// The handler fills each client row y with a one-pixel-high brush of RowColor(y), so rows 0 to 99
// of the fixture window each get a distinct colour.
TRecorder::THandler PaintRows() {
  return [](HWND h, UINT m, WPARAM, LPARAM, bool& handled) -> LRESULT {
    if (m != WM_PAINT) return 0;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    for (int y = 0; y < r.Bottom; ++y) {
      HBRUSH b = CreateSolidBrush(RowColor(y));
      RECT row = Rect(0, y, r.Right, y + 1);
      FillRect(dc, &row, b);
      DeleteObject(b);
    }
    EndPaint(h, &ps);
    handled = true;
    return 0;
  };
}

class ScrollWindowTest : public WindowTest {
 protected:
  HWND p = nullptr;
  // The first paint is pumped before ClearLog so its messages never show up in a test's trace.
  void SetUp() override {
    WindowTest::SetUp();
    p = Make("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100);
    Handle(p, PaintRows());
    Pump();
    ClearLog();
  }
};

TEST_F(ScrollWindowTest, MovesPixelsAndInvalidatesTheUncoveredStrip) {
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  RECT rc{};
  // Scrolling up by 20 in a 100-pixel-high client moves rows 20..99 to 0..79 and uncovers rows
  // 80..99. That is why rc and the region box are (0,80,100,100), and why surface row 0 now holds
  // RowColor(20).
  EXPECT_EQ(ScrollWindowEx(p, 0, -20, nullptr, nullptr, rgn, &rc, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(rc, Rect(0, 80, 100, 100));
  RECT box;
  EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
  EXPECT_EQ(box, rc);
  EXPECT_EQ(SurfacePixel(p, 50, 0), RowColor(20));
  EXPECT_EQ(SurfacePixel(p, 50, 79), RowColor(99));
  RECT upd;
  ASSERT_TRUE(GetUpdateRect(p, &upd, FALSE));
  EXPECT_EQ(upd, Rect(0, 80, 100, 100));
  Pump();
  // The window was invalidated without SW_ERASE, so it gets a paint but no erase.
  EXPECT_EQ(Trace({WM_PAINT, WM_ERASEBKGND}), (Strings{"p:PAINT"}));  // no SW_ERASE
  ClearLog();
  ScrollWindowEx(p, 0, 5, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
  Pump();
  EXPECT_EQ(Trace({WM_PAINT, WM_ERASEBKGND}), (Strings{"p:PAINT", "p:ERASEBKGND"}));
  DeleteObject(rgn);
}

TEST_F(ScrollWindowTest, ScrollAndClipRectanglesLimitTheMove) {
  RECT scroll = Rect(0, 0, 100, 50);
  RECT rc;
  // The scroll and clip rectangles both cover rows 0..49. Rows 0..39 move down to 10..49, the rows
  // pushed past the clip are dropped, and rows 0..9 are uncovered, which gives rc (0,0,100,10).
  EXPECT_EQ(ScrollWindowEx(p, 0, 10, &scroll, &scroll, nullptr, &rc, 0), SIMPLEREGION);
  EXPECT_EQ(rc, Rect(0, 0, 100, 10));
  EXPECT_EQ(SurfacePixel(p, 5, 10), RowColor(0));
  EXPECT_EQ(SurfacePixel(p, 5, 49), RowColor(39));
  EXPECT_EQ(SurfacePixel(p, 5, 50), RowColor(50));  // outside the clip: untouched
  RECT upd;
  EXPECT_FALSE(GetUpdateRect(p, &upd, FALSE));  // nothing invalidated without SW_INVALIDATE
  // Scrolling both ways leaves an L-shaped strip.
  EXPECT_EQ(ScrollWindowEx(p, -10, -10, nullptr, nullptr, nullptr, &rc, 0), COMPLEXREGION);
  // Scrolling by -10 in both directions uncovers the right 10 columns and the bottom 10 rows, and
  // the bounding box of that L is the whole client area.
  EXPECT_EQ(rc, Rect(0, 0, 100, 100));
  // A zero scroll uncovers nothing.
  EXPECT_EQ(ScrollWindowEx(p, 0, 0, nullptr, nullptr, nullptr, &rc, 0), NULLREGION);
}

TEST_F(ScrollWindowTest, PendingUpdateRegionMovesWithTheBits) {
  RECT inv = Rect(0, 50, 100, 60);
  InvalidateRect(p, &inv, FALSE);
  // The pending invalid rows 50..59 move up by 20 to 30..39 even without SW_INVALIDATE.
  ScrollWindowEx(p, 0, -20, nullptr, nullptr, nullptr, nullptr, 0);
  RECT upd;
  ASSERT_TRUE(GetUpdateRect(p, &upd, FALSE));
  EXPECT_EQ(upd, Rect(0, 30, 100, 40));
}

TEST_F(ScrollWindowTest, ChildrenMoveOnlyWhenAsked) {
  HWND c = Make("c", WS_CHILD | WS_VISIBLE, 10, 50, 20, 20, p);
  Pump();
  ScrollWindowEx(p, 0, -20, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  RECT r;
  GetWindowRect(c, &r);
  // Without SW_SCROLLCHILDREN the child stays at top 50. With it, the child moves by -20 to 30.
  // ScrollWindow with no rectangle then moves it 5 to the right, to 15, and with a scroll
  // rectangle it leaves the child there.
  EXPECT_EQ(r.Top, 50);
  ScrollWindowEx(p, 0, -20, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_SCROLLCHILDREN);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.Top, 30);
  ASSERT_TRUE(ScrollWindow(p, 5, 0, nullptr, nullptr));  // no rectangle: children move
  GetWindowRect(c, &r);
  EXPECT_EQ(r.Left, 15);
  RECT part = Rect(0, 0, 100, 100);
  ScrollWindow(p, 5, 0, &part, nullptr);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.Left, 15);
}

TEST(ScrollDCTest, MovesMemoryPixelsAndReportsTheUncoveredArea) {
  HBITMAP bm;
  HDC dc = NewDibDC(10, 10, &bm);
  SetPixel(dc, 2, 2, RGB(255, 0, 0));
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  RECT rc;
  // With dx 3 and dy 1, the red pixel at (2,2) lands at (5,3). The uncovered area is the three
  // left columns plus the top row, so rc spans the whole 10 x 10 DC and the region is complex.
  ASSERT_TRUE(ScrollDC(dc, 3, 1, nullptr, nullptr, rgn, &rc));
  EXPECT_EQ(GetPixel(dc, 5, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 5, 2), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));  // uncovered pixels keep what they had
  EXPECT_EQ(rc, Rect(0, 0, 10, 10));
  EXPECT_EQ(GetRgnBox(rgn, &rc), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(rgn, 1, 5));
  EXPECT_TRUE(PtInRegion(rgn, 5, 0));
  EXPECT_FALSE(PtInRegion(rgn, 5, 5));
  DeleteObject(rgn);
  FreeDibDC(dc, bm);
}

TEST_F(ScrollWindowTest, LockedWindowDrawsNothingUntilUnlocked) {
  HWND other = Make("o", WS_POPUP | WS_VISIBLE, 200, 0, 50, 50);
  Pump();
  // Only one window can be locked at a time. While p is locked, a plain GetDC draws nothing, but a
  // DC from GetDCEx with DCX_LOCKWINDOWUPDATE does draw. Unlocking queues a repaint of p, and a
  // second unlock fails because nothing is locked any more.
  ASSERT_TRUE(LockWindowUpdate(p));
  EXPECT_FALSE(LockWindowUpdate(other));
  HDC dc = GetDC(p);
  RECT all = Rect(0, 0, 100, 100);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(p, dc);
  EXPECT_EQ(SurfacePixel(p, 50, 50), RowColor(50));
  dc = GetDCEx(p, nullptr, DCX_LOCKWINDOWUPDATE);
  RECT one = Rect(0, 0, 1, 1);
  FillRect(dc, &one, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(p, dc);
  EXPECT_EQ(SurfacePixel(p, 0, 0), RGB(0, 0, 0));
  ClearLog();
  ASSERT_TRUE(LockWindowUpdate(nullptr));
  EXPECT_FALSE(LockWindowUpdate(nullptr));
  Pump();
  EXPECT_EQ(Trace({WM_PAINT}), (Strings{"p:PAINT"}));
  EXPECT_EQ(SurfacePixel(p, 0, 0), RowColor(0));
}

TEST_F(WindowTest, PrintDrawsFrameClientAndChildrenIntoTheDC) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  // With WS_BORDER, c's client area starts at (1,1) in the 30 x 30 DC, so g covers DC pixels
  // 6..15. The oversized fill is clipped to g's 10 x 10 area.
  HWND c = Make("c", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 30, 30, p);
  HWND g = Make("g", WS_CHILD | WS_VISIBLE, 5, 5, 10, 10, c);
  Handle(g, [](HWND, UINT m, WPARAM wp, LPARAM, bool& handled) -> LRESULT {
    if (m != WM_PRINTCLIENT) return 0;
    RECT big = Rect(-50, -50, 100, 100);  // more than its area: the clip keeps it in
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(reinterpret_cast<HDC>(wp), &big, red);
    DeleteObject(red);
    handled = true;
    return 0;
  });
  HBITMAP bm;
  HDC dc = NewDibDC(30, 30, &bm);
  ClearLog();
  SendMessage(c, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
  // c and g get erase messages but no WM_PAINT, because g draws only through WM_PRINTCLIENT.
  EXPECT_EQ(Trace({WM_ERASEBKGND, WM_PAINT}), (Strings{"c:ERASEBKGND", "g:ERASEBKGND"}));
  EXPECT_EQ(TRecorder::Get().Of(g, WM_PRINTCLIENT).size(), 1u);
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(GetPixel(dc, 29, 29), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(GetPixel(dc, 1 + 4, 1 + 4), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(dc, 1 + 5, 1 + 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1 + 14, 1 + 14), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1 + 15, 1 + 15), GetSysColor(COLOR_WINDOW));
  // Without PRF_NONCLIENT the frame stays as it was.
  RECT all = Rect(0, 0, 30, 30);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SendMessage(c, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(GetPixel(dc, 1 + 5, 1 + 5), GetSysColor(COLOR_WINDOW));  // no children asked for
  // PRF_CHECKVISIBLE skips hidden windows.
  ShowWindow(c, SW_HIDE);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Since c is hidden and PRF_CHECKVISIBLE is set, nothing is drawn and the frame pixel stays
  // black.
  SendMessage(c, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_ERASEBKGND);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
  FreeDibDC(dc, bm);
}

// RecordProp appends each enumerated name to this list, and the test clears it before the
// enumeration whose result it checks.
std::vector<std::string> g_propNames;
BOOL RecordProp(HWND, const char* name, HANDLE) {
  g_propNames.push_back(name);
  return TRUE;
}

TEST_F(WindowTest, PropertiesByNameAndAtom) {
  HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
  int a = 1, b = 2;
  // A window with no properties makes EnumProps return -1.
  EXPECT_EQ(EnumProps(w, RecordProp), -1);
  ASSERT_TRUE(SetProp(w, "Skin", &a));
  ASSERT_TRUE(SetProp(w, reinterpret_cast<const char*>(std::uintptr_t(0xC001)), &b));
  // Lookups ignore case, so "SKIN" finds "Skin". SetProp with "skin" replaces the value but keeps
  // the first spelling in the enumeration.
  EXPECT_EQ(GetProp(w, "SKIN"), &a);
  EXPECT_EQ(GetProp(w, reinterpret_cast<const char*>(std::uintptr_t(0xC001))), &b);
  EXPECT_EQ(GetProp(w, "other"), nullptr);
  ASSERT_TRUE(SetProp(w, "skin", &b));  // replaces
  EXPECT_EQ(GetProp(w, "Skin"), &b);
  g_propNames.clear();
  EXPECT_EQ(EnumProps(w, RecordProp), TRUE);
  EXPECT_EQ(g_propNames, (std::vector<std::string>{"#49153", "Skin"}));
  EXPECT_EQ(RemoveProp(w, "SKIN"), &b);
  EXPECT_EQ(RemoveProp(w, "SKIN"), nullptr);
  DestroyWindow(w);
  // After the window is destroyed, GetProp returns null and SetProp fails.
  EXPECT_EQ(GetProp(w, "Skin"), nullptr);
  EXPECT_FALSE(SetProp(w, "Skin", &a));
}

TEST_F(WindowTest, MinimizedWindowKeepsItsPlaceButTakesNoMouse) {
  HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  ASSERT_EQ(WindowFromPoint(Point(50, 50)), w);
  ClearLog();
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(w));
  EXPECT_TRUE(IsWindowVisible(w));
  // A minimised window stays visible and keeps its window rectangle, yet hit testing skips it. Its
  // last WM_SIZE carries SIZE_MINIMIZED.
  EXPECT_EQ(WindowFromPoint(Point(50, 50)), nullptr);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r, Bounds(0, 0, 100, 100));
  auto sizes = TRecorder::Get().Of(w, WM_SIZE);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wp, SIZE_MINIMIZED);
  ShowWindow(w, SW_RESTORE);
  EXPECT_EQ(WindowFromPoint(Point(50, 50)), w);
}

}  // namespace
