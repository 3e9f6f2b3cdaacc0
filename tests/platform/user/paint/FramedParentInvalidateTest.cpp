#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/user/WindowTestSupport.h"

namespace {

std::vector<int> Sides(const RECT& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

// A parent's area is in its client coordinates while its update region
// lies in window coordinates: what reaches a child must move by the
// parent's frame as well as by the child's place, and lands in the child's
// client coordinates less the child's own frame.
TEST_F(WindowTest, AFramedParentInvalidatesAndValidatesItsChildrenWhereTheyLie) {
  struct TFrame {
    const char* name;
    DWORD style, ex;
  };
  const TFrame frames[] = {
      {"border", WS_BORDER, 0},
      {"client edge", 0, WS_EX_CLIENTEDGE},
      {"caption", WS_CAPTION, 0},
      {"caption and client edge", WS_CAPTION, WS_EX_CLIENTEDGE},
  };
  enum TWay { kInvalidateRect, kRedrawAllChildren, kValidateAllChildren };
  const char* const wayNames[] = {"InvalidateRect", "RDW_INVALIDATE | RDW_ALLCHILDREN", "RDW_VALIDATE | RDW_ALLCHILDREN"};
  const RECT area{30, 25, 60, 50};  // in the parent's client area
  const RECT validated{0, 0, 50, 200};
  for (const TFrame& f : frames) {
    for (TWay way : {kInvalidateRect, kRedrawAllChildren, kValidateAllChildren}) {
      for (DWORD childFrame : {DWORD(0), DWORD(WS_BORDER)}) {
        SCOPED_TRACE(std::string(f.name) + ", " + wayNames[way] + (childFrame ? ", framed child" : ""));
        // Only a parent that leaves its children unclipped passes a plain
        // invalidation on to them.
        const DWORD clip = way == kInvalidateRect ? 0 : WS_CLIPCHILDREN;
        // A child window draws its own caption; a top-level one leaves it
        // to the window manager.
        HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
        HWND p = Make("p", WS_CHILD | WS_VISIBLE | f.style | clip, 10, 10, 200, 200, top, f.ex);
        HWND c = Make("c", WS_CHILD | WS_VISIBLE | childFrame, 20, 20, 60, 60, p);
        Pump();
        // The frames are really there, so the offsets matter.
        RECT outer;
        GetWindowRect(p, &outer);
        POINT origin{0, 0};
        ClientToScreen(p, &origin);
        ASSERT_GT(origin.X - outer.Left, 0);
        ASSERT_GT(origin.Y - outer.Top, 0);
        POINT childOrigin{0, 0};
        ClientToScreen(c, &childOrigin);
        const int d = childOrigin.X - origin.X - 20;  // the child's frame
        ASSERT_EQ(d, childFrame ? 1 : 0);
        const int cw = 60 - 2 * d;  // the child's client side
        RECT got{};
        if (way == kValidateAllChildren) {
          RedrawWindow(p, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
          RedrawWindow(p, &validated, nullptr, RDW_VALIDATE | RDW_ALLCHILDREN);
          // Columns 0 to 49 of the parent's client are valid: the child
          // keeps its columns from 30 (parent 50) on.
          GetUpdateRect(c, &got, FALSE);
          EXPECT_EQ(Sides(got), (std::vector<int>{30 - d, 0, cw, cw}));
          GetUpdateRect(p, &got, FALSE);
          EXPECT_EQ(got.Left, 50);
        } else {
          if (way == kInvalidateRect)
            InvalidateRect(p, &area, FALSE);
          else
            RedrawWindow(p, &area, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
          GetUpdateRect(p, &got, FALSE);
          EXPECT_EQ(Sides(got), Sides(area));
          GetUpdateRect(c, &got, FALSE);
          EXPECT_EQ(Sides(got), (std::vector<int>{10 - d, 5 - d, 40 - d, 30 - d}));
        }
        DestroyWindow(top);
        Pump();
      }
    }
  }
}

}  // namespace
