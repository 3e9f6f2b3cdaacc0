// A program that makes its first window without installing a display gets
// the default one, asked for once.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/user/WindowTestSupport.h"
#include "platform/user/system/Display.h"

namespace {

// Tests that making the first top-level window with no display installed calls the default-display
// installer, here OfferCountingDisplay, whose behaviour each test sets through three globals.
// TCountingDisplay numbers native windows 1, 2, … through its created counter and reports one 1280
// x 1024 monitor; its other calls do nothing. The DefaultDisplay fixture clears the current
// display and swaps in the installer before the base set-up. It puts both back after the base
// tear-down, so each test starts with no display and zero asks.
class TCountingDisplay final : public TDisplay {
 public:
  int created = 0;
  TNativeWindow CreateNativeWindow(const TNativeWindowParams&) override { return TNativeWindow(++created); }
  void DestroyNativeWindow(TNativeWindow) override {}
  void SetNativeBounds(TNativeWindow, const RECT&) override {}
  void ShowNativeWindow(TNativeWindow, bool, bool) override {}
  void SetNativeTitle(TNativeWindow, const std::string&) override {}
  void SetCustomFrame(TNativeWindow, bool) override {}
  void RestackNativeWindow(TNativeWindow, TNativeWindow, bool) override {}
  void Present(TNativeWindow, const Surface&, const std::vector<RECT>&) override {}
  void SetShape(TNativeWindow, const Region*) override {}
  void SetOpacity(TNativeWindow, Byte) override {}
  void GrabPointer(TNativeWindow) override {}
  std::vector<TMonitorRec> Monitors() override {
    return {TMonitorRec{Bounds(0, 0, 1280, 1024), Bounds(0, 0, 1280, 1024), true}};
  }
  void WaitEvents(int) override {}
  void Wake() override {}
};

// The display the installer installs and returns; while it is null the installer installs nothing
// and returns null, which RefusedInstallIsNotAskedAgain relies on.
TCountingDisplay* defaultDisplayOffered = nullptr;
int defaultDisplayAsks = 0;

// When set, the installer throws ENoDisplay before touching the current display.
bool defaultDisplayRefuses = false;

TDisplay* OfferCountingDisplay() {
  ++defaultDisplayAsks;
  if (defaultDisplayRefuses) throw ENoDisplay("no display here");
  // Installing before returning is why CurrentDisplay() reports the offered display once the
  // window is made.
  if (defaultDisplayOffered) SetDisplay(defaultDisplayOffered);
  return defaultDisplayOffered;
}

// EnumWindows callback: the LPARAM carries the counter's address, and returning TRUE keeps the
// walk going over every top-level window.
BOOL DefaultDisplayCountWindow(HWND, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

int DefaultDisplayTopLevelCount() {
  int count = 0;
  EnumWindows(DefaultDisplayCountWindow, reinterpret_cast<LPARAM>(&count));
  return count;
}

class DefaultDisplay : public WindowTest {
 protected:
  TCountingDisplay offered;
  TDisplay* previousDisplay = nullptr;
  TDisplayInstaller previousInstaller = nullptr;

  void SetUp() override {
    // SetDisplay hands back the display it replaces, kept here for TearDown to restore.
    previousDisplay = SetDisplay(nullptr);
    previousInstaller = SetDefaultDisplayInstaller(&OfferCountingDisplay);
    defaultDisplayAsks = 0;
    WindowTest::SetUp();
  }
  void TearDown() override {
    WindowTest::TearDown();
    // These globals outlive the fixture, so they are reset for the next test.
    defaultDisplayOffered = nullptr;
    defaultDisplayRefuses = false;
    SetDefaultDisplayInstaller(previousInstaller);
    SetDisplay(previousDisplay);
  }
};

TEST_F(DefaultDisplay, FirstTopLevelWindowInstallsItAndGetsANativeWindow) {
  defaultDisplayOffered = &offered;
  HWND first = Make("first", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  ASSERT_NE(first, nullptr) << GetLastError();
  EXPECT_EQ(CurrentDisplay(), &offered);
  EXPECT_EQ(offered.created, 1);
  // The second window finds the display already installed: the asks stay at 1 while created
  // reaches 2.
  Make("second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  EXPECT_EQ(defaultDisplayAsks, 1);
  EXPECT_EQ(offered.created, 2);
}

// One that cannot be installed is asked for once, not at every window.
TEST_F(DefaultDisplay, RefusedInstallIsNotAskedAgain) {
  Make("first", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  Make("second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  EXPECT_EQ(defaultDisplayAsks, 1);
  EXPECT_EQ(CurrentDisplay(), nullptr);
}

// A refusal reaches the caller that made the window, with no window made;
// the next window asks again rather than showing nowhere unseen.
TEST_F(DefaultDisplay, RefusalThrowsToTheCallerLeavingNoWindowAndIsAskedAgain) {
  defaultDisplayRefuses = true;
  // Counting top-level windows before and after shows a refused install leaves no window behind.
  const int before = DefaultDisplayTopLevelCount();
  EXPECT_THROW(Make("first", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100), ENoDisplay);
  EXPECT_EQ(DefaultDisplayTopLevelCount(), before);
  EXPECT_THROW(Make("second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100), ENoDisplay);
  EXPECT_EQ(defaultDisplayAsks, 2);
  defaultDisplayRefuses = false;
  defaultDisplayOffered = &offered;
  ASSERT_NE(Make("third", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100), nullptr);
  // Exactly 1: the two refused attempts made no native window on this display.
  EXPECT_EQ(offered.created, 1);
  EXPECT_EQ(DefaultDisplayTopLevelCount(), before + 1);
}

// Child and message-only windows never need a display.
TEST_F(DefaultDisplay, MessageOnlyWindowsDoNotAsk) {
  defaultDisplayOffered = &offered;
  Make("hidden", 0, 0, 0, 10, 10, HWND_MESSAGE);
  EXPECT_EQ(defaultDisplayAsks, 0);
  EXPECT_EQ(CurrentDisplay(), nullptr);
}

}  // namespace
