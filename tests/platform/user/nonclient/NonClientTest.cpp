/*
 * Tests the non-client area that the window layer builds from window styles: where the client area
 * sits inside a frame, which WM_NCHITTEST code each point returns, and which pixels the default
 * frame painting draws. Each test uses the fixture's Make to create a popup parent and one or more
 * framed windows, then reads results in one of three ways: through rectangle queries, by sending
 * WM_NCHITTEST with screen points, or by reading pixels from the parent's Surface after Pump has
 * run the paints. Most tests loop over a table of cases, and SCOPED_TRACE names the failing case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/gdi/Gdi.h"
#include "tests/platform/user/WindowTestSupport.h"

namespace {

// One frame style pair and the client rectangle it should leave, measured from the window's
// top-left corner.
struct TFrameCase {
  const char* name;
  DWORD style;
  DWORD ex;
  RECT client;  // in window coordinates of a 100x80 child
};

// Checks each frame in both directions. First it derives the client origin from ClientToScreen and
// the window rect. Then AdjustWindowRectEx must grow the expected client back to the full 100x80
// window. For example, WS_BORDER plus WS_EX_CLIENTEDGE gives 1 + 2 = 3 pixels per side, so Rect(3,
// 3, 97, 77); the caption case adds a 23-pixel band below the 3-pixel dialog frame, giving a top
// of 26.
TEST_F(WindowTest, DefaultChildFramesSplitTheWindow) {
  const TFrameCase cases[] = {
      {"plain", 0, 0, Rect(0, 0, 100, 80)},
      {"border", WS_BORDER, 0, Rect(1, 1, 99, 79)},
      {"client edge", 0, WS_EX_CLIENTEDGE, Rect(2, 2, 98, 78)},
      {"border and client edge", WS_BORDER, WS_EX_CLIENTEDGE, Rect(3, 3, 97, 77)},
      {"static edge", 0, WS_EX_STATICEDGE, Rect(1, 1, 99, 79)},
      {"dialog frame", WS_DLGFRAME, 0, Rect(3, 3, 97, 77)},
      {"vertical scroll bar", WS_VSCROLL, 0, Rect(0, 0, 83, 80)},
      {"both scroll bars and border", WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, Rect(1, 1, 82, 62)},
      {"caption", WS_CAPTION, 0, Rect(3, 26, 97, 77)},
      // The sizing frame is SM_CXFRAME wide, as the metric says.
      {"thick frame", WS_THICKFRAME, 0, Rect(8, 8, 92, 72)},
  };
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  for (const TFrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh child is made for each case and destroyed at the end of the loop body, so the cases
    // never overlap.
    HWND w = Make("w", WS_CHILD | WS_VISIBLE | c.style, 10, 10, 100, 80, p, c.ex);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    RECT wr, cr;
    GetWindowRect(w, &wr);
    GetClientRect(w, &cr);
    // Subtracting the window's top-left from the client's screen origin gives the client origin in
    // window coordinates. cr.Right and cr.Bottom are the client's width and height, so Bounds
    // builds the rectangle from origin and size.
    EXPECT_EQ(Bounds(o.X - wr.Left, o.Y - wr.Top, cr.Right, cr.Bottom), c.client);
    RECT adjusted = c.client;
    // WS_CHILD is added because the measured window has it, and FALSE means no menu. The
    // scroll-bar cases must also come back to exactly 100x80.
    AdjustWindowRectEx(&adjusted, c.style | WS_CHILD, FALSE, c.ex);
    EXPECT_EQ(adjusted, Rect(0, 0, 100, 80));
    DestroyWindow(w);
  }
}

struct THitCase {
  int x, y;  // window coordinates
  int hit;
};

TEST_F(WindowTest, DefaultHitTestCodes) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  // Both the parent and the child sit at 0,0, so the child's window coordinates equal screen
  // coordinates and the table's points can be packed into MAKELPARAM unchanged.
  HWND w = Make("w", WS_CHILD | WS_VISIBLE | WS_THICKFRAME | WS_CAPTION | WS_VSCROLL | WS_HSCROLL, 0, 0, 200, 200, p);
  // The points at b + 5 from an edge step past the sizing frame into the caption band or into a
  // 17-pixel scroll bar.
  const int b = GetSystemMetrics(SM_CXFRAME);
  // The grow box is the square where both bars meet. 250,250 lies outside the 200x200 window, so
  // it is HTNOWHERE.
  const THitCase cases[] = {
      {0, 0, HTTOPLEFT},       {199, 0, HTTOPRIGHT},   {0, 199, HTBOTTOMLEFT}, {199, 199, HTBOTTOMRIGHT},
      {0, 100, HTLEFT},        {199, 100, HTRIGHT},    {100, 0, HTTOP},        {100, 199, HTBOTTOM},
      {100, b + 5, HTCAPTION}, {100, 100, HTCLIENT},   {200 - b - 5, 100, HTVSCROLL},
      {100, 200 - b - 5, HTHSCROLL}, {200 - b - 5, 200 - b - 5, HTGROWBOX}, {250, 250, HTNOWHERE},
  };
  for (const THitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.hit);
  }
}

struct TNamedHit {
  const char* name;
  int x, y;  // window coordinates
  int hit;
};

// Caption of a 200x150 child with a thick frame: border 8, caption 23 high,
// buttons 23 wide.
TEST_F(WindowTest, ChildCaptionReportsItsButtons) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400);
  HWND w = Make("w", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                0, 0, 200, 150, p);
  // Caption and border only, with no WS_SYSMENU, so the hit test must find no buttons and no
  // window-menu icon.
  HWND plain = Make("plain", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_BORDER, 0, 200, 200, 150, p);
  // A tool window with WS_SYSMENU and WS_MAXIMIZEBOX, which the cases expect to show only a close
  // button and no icon.
  HWND tool = Make("tool", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX, 200, 200, 200, 150, p,
                   WS_EX_TOOLWINDOW);
  // Pairs each case with the window it is measured on, so one loop covers all three children.
  const struct {
    HWND w;
    TNamedHit c;
  } cases[] = {
      {w, {"window menu", 10, 15, HTSYSMENU}},   {w, {"caption", 80, 15, HTCAPTION}},
      {w, {"close", 185, 15, HTCLOSE}},          {w, {"close's left column", 169, 15, HTCLOSE}},
      {w, {"maximize", 168, 15, HTMAXBUTTON}},   {w, {"maximize's left column", 146, 15, HTMAXBUTTON}},
      {w, {"minimize", 145, 15, HTMINBUTTON}},   {w, {"minimize's left column", 123, 15, HTMINBUTTON}},
      {w, {"caption before minimize", 122, 15, HTCAPTION}}, {w, {"below the caption", 100, 31, HTCLIENT}},
      {plain, {"no window menu", 10, 15, HTCAPTION}}, {plain, {"no close", 185, 15, HTCAPTION}},
      {tool, {"tool close", 185, 15, HTCLOSE}},  {tool, {"tool: no icon, no maximize", 10, 15, HTCAPTION}},
      {tool, {"tool: beside close", 160, 15, HTCAPTION}},
  };
  // With an 8-pixel border and 23-pixel buttons, close spans columns 169..191 of the 200-wide
  // window, maximize 146..168 and minimize 123..145, so column 122 is caption again. The caption
  // runs from row 8 to row 30, which makes row 31 client.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c.name);
    RECT r;
    // plain and tool are placed at 0,200 and 200,200, so the window rect's origin is added to turn
    // window coordinates into screen coordinates.
    GetWindowRect(c.w, &r);
    EXPECT_EQ(SendMessage(c.w, WM_NCHITTEST, 0, MAKELPARAM(r.Left + c.c.x, r.Top + c.c.y)), c.c.hit);
  }
}

// A top-level window that answers WM_NCCALCSIZE itself with a 6-pixel frame
// and a 30-pixel caption band: the default hit test reads the frame from the
// style (SM_CXFRAME when sizable) and takes the band above the client area
// as the caption.
TEST_F(WindowTest, OwnFrameHitTestFollowsStyleAndRectangles) {
  // Only WM_NCCALCSIZE is taken, and handled is set only for it. A nonzero wParam means the
  // rectangle is rgrc[0] of NCCALCSIZE_PARAMS; otherwise lParam is the RECT itself. The top
  // shrinks by 36, which is the 6-pixel frame plus the 30-pixel caption band.
  auto ownFrame = [](HWND, UINT m, WPARAM wp, LPARAM lp, bool& handled) -> LRESULT {
    if (m != WM_NCCALCSIZE) return 0;
    handled = true;
    RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
    r->Left += 6;
    r->Right -= 6;
    r->Bottom -= 6;
    r->Top += 36;
    return 0;
  };
  HWND sizable = Make("sizable", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
  HWND fixed = Make("fixed", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 400, 300, 200);
  for (HWND h : {sizable, fixed}) {
    // SWP_FRAMECHANGED without moving or sizing makes the layer recompute the non-client area
    // through the handler just installed.
    Handle(h, ownFrame);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  RECT cr;
  GetClientRect(sizable, &cr);
  // The client is 300 - 2*6 = 288 wide and 200 - 6 - 36 = 158 high.
  ASSERT_EQ(cr, Rect(0, 0, 288, 158));
  // The sizable window's frame rows are judged by f, not by the handler's 6 pixels: row f - 1 is
  // still HTTOP and row f is already caption. A left-edge point at row 20 still counts as the
  // top-left corner. The fixed window reports HTBORDER on its edges instead of sizing codes.
  const int f = GetSystemMetrics(SM_CXFRAME);
  const struct {
    HWND w;
    TNamedHit c;
  } cases[] = {
      {sizable, {"top left", 0, 0, HTTOPLEFT}},        {sizable, {"top right", 299, 0, HTTOPRIGHT}},
      {sizable, {"bottom left", 0, 199, HTBOTTOMLEFT}}, {sizable, {"bottom right", 299, 199, HTBOTTOMRIGHT}},
      {sizable, {"corner along the left edge", 2, 20, HTTOPLEFT}},
      {sizable, {"left", 2, 100, HTLEFT}},             {sizable, {"right", 297, 100, HTRIGHT}},
      {sizable, {"top", 150, 1, HTTOP}},               {sizable, {"bottom", 150, 198, HTBOTTOM}},
      {sizable, {"top frame's inner row", 150, f - 1, HTTOP}},
      {sizable, {"caption", 150, f, HTCAPTION}},       {sizable, {"caption's last row", 150, 35, HTCAPTION}},
      {sizable, {"client", 150, 36, HTCLIENT}},        {sizable, {"close", 280, 20, HTCLOSE}},
      {sizable, {"maximize", 260, 20, HTMAXBUTTON}},   {sizable, {"minimize", 240, 20, HTMINBUTTON}},
      {sizable, {"window menu", 20, 20, HTSYSMENU}},
      {fixed, {"fixed edge", 1, 100, HTBORDER}},       {fixed, {"fixed top edge", 150, 1, HTBORDER}},
      {fixed, {"fixed caption", 150, 10, HTCAPTION}},  {fixed, {"fixed close", 285, 10, HTCLOSE}},
      {fixed, {"fixed: no maximize box", 260, 10, HTCAPTION}},
      {fixed, {"fixed bottom", 150, 197, HTBORDER}},   {fixed, {"outside", 150, 250, HTNOWHERE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c.name);
    RECT r;
    GetWindowRect(c.w, &r);
    EXPECT_EQ(SendMessage(c.w, WM_NCHITTEST, 0, MAKELPARAM(r.Left + c.c.x, r.Top + c.c.y)), c.c.hit);
  }
}

// SM_CXFRAME is the sizing frame the layer draws: the frame's face runs
// to it and the client starts right after.
TEST_F(WindowTest, DrawnSizingFrameIsSmCxFrameWide) {
  // WS_CLIPCHILDREN keeps the parent's own painting off the child's pixels. The child spans
  // columns and rows 10..69 of the parent's surface.
  HWND p = Make("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100);
  Make("c", WS_CHILD | WS_VISIBLE | WS_THICKFRAME, 10, 10, 60, 60, p);
  Pump();
  // The child's frame is read from the parent's surface, at parent coordinates.
  const Surface* s = WindowSurface(p);
  // Reads the 32-bit pixel at x on row y and masks off the top byte.
  auto px = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(s->Row(y))[x] & 0xFFFFFF; };
  // COLORREF keeps red in the low byte, while the surface keeps it in bits 16..23. This repacks
  // the color so the two can be compared.
  auto bgrx = [](COLORREF c) { return std::uint32_t(GetRValue(c)) << 16 | std::uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
  const int f = GetSystemMetrics(SM_CXFRAME);
  // Equal frame metrics let one f serve both the vertical and the horizontal checks.
  ASSERT_EQ(GetSystemMetrics(SM_CYFRAME), f);
  // Column 10 + f - 1 is the last face column of the frame and 10 + f is the first client column.
  // With f = 8 these are 17 and 18, and on the right side 62 (face) and 61 (client).
  EXPECT_EQ(px(10 + f - 1, 40), bgrx(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(px(10 + f, 40), bgrx(GetSysColor(COLOR_WINDOW)));
  EXPECT_EQ(px(40, 10 + f - 1), bgrx(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(px(40, 10 + f), bgrx(GetSysColor(COLOR_WINDOW)));
  EXPECT_EQ(px(69 - f + 1, 40), bgrx(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(px(69 - f, 40), bgrx(GetSysColor(COLOR_WINDOW)));
}

TEST_F(WindowTest, DefaultNcPaintDrawsTheClientEdge) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100, 100);
  Make("c", WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, p, WS_EX_CLIENTEDGE);
  Pump();
  const Surface* s = WindowSurface(p);
  auto px = [&](int x, int y) { return reinterpret_cast<const std::uint32_t*>(s->Row(y))[x] & 0xFFFFFF; };
  auto bgrx = [](COLORREF c) { return std::uint32_t(GetRValue(c)) << 16 | std::uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
  // Sunken: shadow on the outer top-left, highlight on the outer bottom-right.
  EXPECT_EQ(px(10, 10), bgrx(GetSysColor(COLOR_BTNSHADOW)));
  // The child spans 10..49, so 49,49 is the outermost bottom-right pixel of the 2-pixel sunken
  // edge, while 20,20 lies well inside the client.
  EXPECT_EQ(px(49, 49), bgrx(GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_EQ(px(20, 20), bgrx(GetSysColor(COLOR_WINDOW)));
}

// Repainting only the frame of a child with a sizing or dialog frame, by
// WM_NCPAINT or by WM_NCACTIVATE either way, leaves the client as its owner
// painted it: with the default frame, and with a frame of its own narrower
// than the default one (an owner-drawn frame that passes WM_NCACTIVATE on),
// where the default frame would reach into the client.
TEST_F(WindowTest, DefaultFramePaintLeavesTheClientAlone) {
  const std::pair<const char*, DWORD> frames[] = {{"sizing", WS_THICKFRAME},
                                                  {"dialog", WS_DLGFRAME},
                                                  {"captioned sizing", WS_CAPTION | WS_THICKFRAME}};
  struct TPaint {
    const char* name;
    UINT msg;
    WPARAM wp;
  };
  // A WM_NCPAINT wParam of 1 asks for the whole frame to be painted. WM_NCACTIVATE is tried with
  // both activation states.
  const TPaint paints[] = {{"WM_NCPAINT", WM_NCPAINT, 1},
                           {"WM_NCACTIVATE off", WM_NCACTIVATE, FALSE},
                           {"WM_NCACTIVATE on", WM_NCACTIVATE, TRUE}};
  // Two pixels each side, ten above.
  auto narrowFrame = [](HWND, UINT m, WPARAM wp, LPARAM lp, bool& handled) -> LRESULT {
    if (m != WM_NCCALCSIZE) return 0;
    handled = true;
    RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
    *r = RECT{r->Left + 2, r->Top + 10, r->Right - 2, r->Bottom - 2};
    return 0;
  };
  // 3 frames × 2 frame sources × 3 paint messages gives 18 runs, each on a new parent that is
  // destroyed at the end.
  for (const auto& [name, style] : frames)
    for (const bool own : {false, true})
      for (const TPaint& paint : paints) {
        SCOPED_TRACE(testing::Message() << name << (own ? ", its own narrow frame, " : ", ") << paint.name);
        HWND p = Make("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 120, 120);
        HWND c = Make("c", WS_CHILD | WS_VISIBLE | style, 10, 10, 80, 80, p);
        if (own) {
          Handle(c, narrowFrame);
          SetWindowPos(c, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        }
        Pump();
        RECT client{};
        GetClientRect(c, &client);
        // The narrow frame leaves 80 - 2 - 2 = 76 by 80 - 10 - 2 = 68.
        if (own) ASSERT_EQ(client, Rect(0, 0, 76, 68));
        POINT origin{0, 0};
        // The parent is a frameless popup at 0,0, so the client's screen origin is also its
        // position in the parent's surface.
        ClientToScreen(c, &origin);
        // The client is filled red through GetDC, outside WM_PAINT, so that any later frame paint
        // that reaches into it shows up as non-red pixels.
        HDC dc = GetDC(c);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &client, red);
        DeleteObject(red);
        ReleaseDC(c, dc);
        SendMessage(c, paint.msg, paint.wp, 0);
        const Surface* s = WindowSurface(p);
        int notRed = 0;
        for (int y = 0; y < client.Height(); ++y)
          for (int x = 0; x < client.Width(); ++x)
            if ((reinterpret_cast<const std::uint32_t*>(s->Row(origin.Y + y))[origin.X + x] & 0xFFFFFF) != 0xFF0000u)
              ++notRed;  // BGRX red
        EXPECT_EQ(notRed, 0);
        // Column 11 lies inside the left frame of every variant, including the 2-pixel one, so it
        // must hold frame paint rather than red.
        const auto frame = reinterpret_cast<const std::uint32_t*>(s->Row(40))[11] & 0xFFFFFF;
        EXPECT_NE(frame, 0xFF0000u);
        DestroyWindow(p);
      }
}

// A child frame's caption follows WM_NCACTIVATE, not the top-level
// window's activation, and a window without an icon shows the
// application's in its icon slot.
TEST_F(WindowTest, ChildCaptionFollowsNcActivateAndShowsTheDefaultIcon) {
  HWND p = Make("p", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 200);
  HWND c = Make("c", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 10, 10, 200, 120, p);
  Pump();
  // The parent is active, yet the child's caption below still starts with the inactive color,
  // because only WM_NCACTIVATE changes it.
  ASSERT_EQ(GetActiveWindow(), p);
  const Surface* s = WindowSurface(p);
  auto bgrx = [](COLORREF c) { return std::uint32_t(GetRValue(c)) << 16 | std::uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
  const int f = GetSystemMetrics(SM_CXFRAME);
  // A row halfway down the caption band, below the top frame. Column 110 is mid-caption, clear of
  // the icon and the buttons.
  const int y = 10 + f + GetSystemMetrics(SM_CYCAPTION) / 2;
  auto px = [&](int x) { return reinterpret_cast<const std::uint32_t*>(s->Row(y))[x] & 0xFFFFFF; };
  EXPECT_EQ(px(110), bgrx(GetSysColor(COLOR_INACTIVECAPTION)));
  SendMessage(c, WM_NCACTIVATE, TRUE, 0);
  EXPECT_EQ(px(110), bgrx(GetSysColor(COLOR_ACTIVECAPTION)));
  SendMessage(c, WM_NCACTIVATE, FALSE, 0);
  EXPECT_EQ(px(110), bgrx(GetSysColor(COLOR_INACTIVECAPTION)));
  int drawn = 0;
  // Scans the small-icon slot that starts two pixels past the left frame. Any pixel there that
  // differs from the caption color shows that an icon was drawn.
  for (int x = 10 + f + 2; x < 10 + f + 2 + GetSystemMetrics(SM_CXSMICON); ++x)
    if (px(x) != bgrx(GetSysColor(COLOR_INACTIVECAPTION))) ++drawn;
  EXPECT_GT(drawn, 0);
}

}  // namespace
