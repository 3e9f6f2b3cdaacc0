// Drags whose release the dragging control never hears of (DroppedRelease.h),
// and the timer that scrolls the control while the button is held.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/ui/controls/Controls.h"
#include "platform/user/input/Input.h"
#include "platform/user/input/Timers.h"
#include "tests/support/DroppedRelease.h"

// Watches a control's timer messages for as long as it lives (the control
// must outlive it): a timer whose message moves what `position` reads is
// the control's scrolling timer. Ticks counts that timer's messages since
// the last ClearTicks.
class THeldScrollWatch {
 public:
  THeldScrollWatch(TWinControl* control, std::function<long long()> position)
      : control_(control), position_(std::move(position)), old_(control->WindowProc) {
    control_->WindowProc = TWndMethod::FromFunction(
        [this](TMessage& m) {
          if (m.Msg != WM_TIMER) return old_(m);
          const std::uintptr_t id = m.WParam;
          if (ids_.count(id)) ++ticks_;
          const long long before = position_();
          old_(m);
          if (position_() != before && ids_.insert(id).second) ++ticks_;
        },
        this);
  }
  ~THeldScrollWatch() { control_->WindowProc = old_; }
  THeldScrollWatch(const THeldScrollWatch&) = delete;
  THeldScrollWatch& operator=(const THeldScrollWatch&) = delete;

  // A timer has scrolled the control.
  bool Seen() const { return !ids_.empty(); }
  int Ticks() const { return ticks_; }
  void ClearTicks() { ticks_ = 0; }
  // The scrolling timer is still set. Asked by killing it: ask last.
  bool TimerSet() {
    bool set = false;
    for (std::uintptr_t id : ids_) set = KillTimer(control_->Handle(), id) || set;
    return set;
  }

 private:
  TWinControl* control_;
  std::function<long long()> position_;
  TWndMethod old_;
  std::set<std::uintptr_t> ids_;
  int ticks_ = 0;
};

// Presses at `press` and holds at `hold` (screen points) until a timer of
// the control has scrolled it; then lets go unseen and checks that the
// scrolling stops at the next tick, with its timer gone, and that the
// control lets the mouse go. The control must have more to scroll than
// half a second of ticks takes.
inline void ExpectHeldScrollStopsWhenLetGoUnseen(THeadlessDisplay& display, TWinControl* control, TPoint press,
                                                  TPoint hold, std::function<long long()> position) {
  THeldScrollWatch watch(control, position);
  display.MouseDown(press.X, press.Y);
  display.RunUntilIdle();
  display.MouseMove(hold.X, hold.Y);
  display.RunUntilIdle();
  for (int ms = 0; ms < 1000 && !watch.Seen(); ms += 10) display.AdvanceTime(10);
  ASSERT_TRUE(watch.Seen()) << "no timer scrolled while the button was held";
  const MSG dropped = DropLeftButtonRelease(hold);
  EXPECT_EQ(dropped.message, UINT(WM_LBUTTONUP));
  EXPECT_EQ(dropped.hwnd, control->Handle());
  EXPECT_EQ(GetCapture(), control->Handle());
  display.RunUntilIdle();
  const long long at = position();
  watch.ClearTicks();
  display.AdvanceTime(500);
  EXPECT_EQ(position(), at) << "scrolled on after the button came up";
  EXPECT_LE(watch.Ticks(), 1) << "the timer went on after the tick that found the button up";
  EXPECT_NE(GetCapture(), control->Handle()) << "the drag is over, yet the control keeps the mouse";
  EXPECT_FALSE(watch.TimerSet());
}
