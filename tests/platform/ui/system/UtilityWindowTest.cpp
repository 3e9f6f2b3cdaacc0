#include "platform/ui/system/UtilityWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/platform/ui/UiTestSupport.h"

namespace {

using UtilityWindow = UiTest;

// However the window goes, its handler (and what the handler holds) goes
// with it: freed by DeallocateHWnd, or destroyed by a teardown that knows
// nothing of it.
TEST_F(UtilityWindow, TheHandlerGoesWithTheWindowHoweverItIsDestroyed) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "DestroyWindow" : "DeallocateHWnd");
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    int calls = 0;
    HWND h = AllocateHWnd([token, &calls](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_USER) ++calls;
      return DefWindowProc(w, m, wp, lp);
    });
    token.reset();
    ASSERT_NE(h, nullptr);
    SendMessage(h, WM_USER, 0, 0);
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(watch.expired());
    if (direct)
      DestroyWindow(h);
    else
      DeallocateHWnd(h);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(watch.expired());
  }
}

}  // namespace
