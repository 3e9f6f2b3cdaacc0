// The themed track bar and scroll bar: geometry, setters, dragging,
// paging with its repeat, the arrows' repeat, and the thumb.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Picture.h"
#include "tests/support/HeldButtonScroll.h"
#include "tests/themed/support/ThemedTestFixture.h"
#include "themed/bars/KZUScrollBar.h"
#include "themed/bars/KZUTrackBar.h"
#include "themed/panels/KZUImagePanel.h"

namespace {

using S = TkzuUIStyle;

// Base fixture for the bar tests: it makes a track bar on the form, records OnChange positions and
// moves the mouse in a control's own coordinates. KZUScrollBarTest derives from it so both kinds
// of bar can be used in one test.
class KZUTrackBarTest : public ThemedTest {
 protected:
  // Runs the display until idle after setting the width, so the slider's layout for that width is
  // in place before a test reads geometry.
  TkzuTrackBar* NewBar(S look = S::WinXP, int width = 200) {
    auto* t = Make<TkzuTrackBar>(form, 10, 10, look);
    t->SetWidth(width);
    s.display.RunUntilIdle();
    return t;
  }
  // Positions reported by OnChange, in order. It fills only for bars passed to Record.
  std::vector<int> changes;
  void Record(TkzuTrackBar* t) {
    // Records the position read inside the handler, so each entry is the value at the moment it
    // was reported.
    t->OnChange = [this, t](TObject* sender) {
      EXPECT_EQ(sender, t);
      changes.push_back(t->Position());
    };
  }
  // Moves the mouse only, with no button change. Whether the bar drags or stops paging depends on
  // an earlier Press.
  void DragTo(TControl* c, int x, int y) {
    TPoint p = Screen(c, x, y);
    s.display.MouseMove(p.X, p.Y);
    s.display.RunUntilIdle();
  }
};

TEST_F(KZUTrackBarTest, CreatedWithDefaultsAndTheLookPictures) {
  TkzuTrackBar* t = NewBar();
  EXPECT_EQ(t->Min(), 0);
  EXPECT_EQ(t->Max(), 100);
  EXPECT_EQ(t->Position(), 0);
  EXPECT_EQ(t->PageSize(), 10);
  EXPECT_EQ(t->Orientation(), kzuHorizontal);
  EXPECT_EQ(t->Color(), GetThemeColor(S::WinXP, 79));
  // WinXP's slider is 11 x 20 and its bar 4 high: the bar is as high as the slider.
  EXPECT_EQ(t->Slider()->Width(), 11);
  EXPECT_EQ(t->Slider()->Height(), 20);
  EXPECT_EQ(t->Height(), 20);
  EXPECT_EQ(t->BarImage()->Height(), 4);
}

// SetPosition clamps into Min..Max, but SetMax stores 40 while the position stays at 60, so the
// range setters do not clamp. A page size of 150 is refused and 0 is accepted.
TEST_F(KZUTrackBarTest, PositionClampsAndRangeSettersStoreUnchecked) {
  TkzuTrackBar* t = NewBar();
  Record(t);
  t->SetPosition(150);
  EXPECT_EQ(t->Position(), 100);
  t->SetPosition(-5);
  EXPECT_EQ(t->Position(), 0);
  t->SetPosition(60);
  t->SetMax(40);  // stored, the position stays
  EXPECT_EQ(t->Max(), 40);
  EXPECT_EQ(t->Position(), 60);
  // Only the three SetPosition calls report; SetMax reported nothing.
  EXPECT_EQ(changes, (std::vector<int>{100, 0, 60}));
  t->SetPageSize(150);
  EXPECT_EQ(t->PageSize(), 10);
  t->SetPageSize(0);
  EXPECT_EQ(t->PageSize(), 0);
}

// Repeating a position, or setting Min and Max to their current values, must not report.
TEST_F(KZUTrackBarTest, OnChangeOnlyForANewPosition) {
  TkzuTrackBar* t = NewBar();
  Record(t);
  t->SetPosition(30);
  t->SetPosition(30);
  t->SetMin(0);
  t->SetMax(100);
  EXPECT_EQ(changes, (std::vector<int>{30}));
}

TEST_F(KZUTrackBarTest, SliderGeometryTable) {
  // 211 wide minus the 11-wide slider leaves 200 pixels, and left = (pos - min) * 200 / (max -
  // min). For 333 in 0..1000 that is 66.6, truncated to 66. For 0 in -50..50 it is 100. Min = Max
  // gives 0.
  TkzuTrackBar* t = NewBar(S::WinXP, 211);  // sw 11: 200 pixels of travel
  struct Case {
    int min, max, pos, left;
  } cases[] = {{0, 100, 0, 0}, {0, 100, 50, 100}, {0, 100, 100, 200}, {-50, 50, 0, 100},
               {10, 10, 10, 0}, {0, 1000, 333, 66}};
  for (const Case& c : cases) {
    t->SetMin(c.min);
    t->SetMax(c.max);
    t->SetPosition(c.pos);
    EXPECT_EQ(t->PositionToSliderPos().X, c.left) << c.min << ".." << c.max << " @" << c.pos;
    EXPECT_EQ(t->Slider()->Left(), c.left) << c.min << ".." << c.max << " @" << c.pos;
    EXPECT_EQ(t->Slider()->Top(), 0);
  }
  t->SetMin(0);
  t->SetMax(100);
  // Positions are measured from the slider's centre 5 pixels in: (x - 5) * 100 / 200, so x = 105
  // gives 50.
  EXPECT_EQ(t->PointToPosition(5, 0), 0);    // the slider's centre at the start
  EXPECT_EQ(t->PointToPosition(105, 0), 50);
  EXPECT_EQ(t->PointToPosition(205, 0), 100);
  EXPECT_EQ(t->PointToPosition(0, 0), -2);   // truncated toward zero: (0-5)*100/200
  t->SetMax(0);
  EXPECT_EQ(t->PointToPosition(150, 0), 0);  // Max = Min: every point is Min
}

// After SetMax(200), 50 maps to 50 * 200 / 200 = 50. Widening to 411 gives 400 pixels of travel,
// so the slider moves to 100 with no change of position.
TEST_F(KZUTrackBarTest, NewRangeMovesTheSliderEvenWithTheSamePosition) {
  TkzuTrackBar* t = NewBar(S::WinXP, 211);
  t->SetPosition(50);
  EXPECT_EQ(t->Slider()->Left(), 100);
  t->SetMax(200);
  EXPECT_EQ(t->Position(), 50);
  EXPECT_EQ(t->Slider()->Left(), 50);
  t->SetWidth(411);
  s.display.RunUntilIdle();
  EXPECT_EQ(t->Slider()->Left(), 100);
}

// The span INT_MIN..INT_MAX does not fit in an int. The expected 100 for position 0, 200 for
// INT_MAX, and INT_MAX back from x = 205 hold only if the sums are done wider.
TEST_F(KZUTrackBarTest, WideRangesDoNotOverflow) {
  TkzuTrackBar* t = NewBar(S::WinXP, 211);
  t->SetMin(INT_MIN);
  t->SetMax(INT_MAX);
  t->SetPosition(0);
  EXPECT_EQ(t->Slider()->Left(), 100);
  t->SetPosition(INT_MAX);
  EXPECT_EQ(t->Slider()->Left(), 200);
  EXPECT_EQ(t->PointToPosition(205, 0), INT_MAX);
}

// The press lands on the slider's centre at x = 5, so moving to 105 gives position 50 and left
// 100. Moves past either end clamp, and release ends the drag and frees capture.
TEST_F(KZUTrackBarTest, DraggingTheSliderSetsThePositionAndReportsEachChange) {
  TkzuTrackBar* t = NewBar(S::WinXP, 211);
  Record(t);
  TkzuImagePanel* slider = t->Slider();
  Press(slider, 5, 10);
  EXPECT_TRUE(t->Dragging());
  DragTo(t, 105, 10);
  EXPECT_EQ(t->Position(), 50);
  EXPECT_EQ(slider->Left(), 100);
  DragTo(t, 105, 10);  // no move of the value, no report
  DragTo(t, 400, 10);  // past the end: slider and value at their ends
  EXPECT_EQ(t->Position(), 100);
  EXPECT_EQ(slider->Left(), 200);
  DragTo(t, -50, 10);
  EXPECT_EQ(t->Position(), 0);
  EXPECT_EQ(slider->Left(), 0);
  Release(t, -50, 10);
  EXPECT_FALSE(t->Dragging());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(changes, (std::vector<int>{50, 100, 0}));
  DragTo(t, 150, 10);  // released: moves do nothing
  EXPECT_EQ(t->Position(), 0);
}

// Pressing at x = 180 aims at (180 - 5) * 100 / 200 = 87. The first page step of 10 comes on the
// press and later ones every 500 ms: 20, 30 and so on, stopping at 87.
TEST_F(KZUTrackBarTest, PressOnTheBarPagesAndRepeatsEvery500ms) {
  TkzuTrackBar* t = NewBar(S::WinXP, 211);
  Record(t);
  Press(t, 180, 10);  // right of the slider, toward 87
  EXPECT_EQ(t->Position(), 10);
  s.display.AdvanceTime(499);
  s.display.RunUntilIdle();
  EXPECT_EQ(t->Position(), 10);
  s.display.AdvanceTime(1);
  s.display.RunUntilIdle();
  EXPECT_EQ(t->Position(), 20);
  for (int i = 0; i < 10; ++i) {
    s.display.AdvanceTime(500);
    s.display.RunUntilIdle();
  }
  EXPECT_EQ(t->Position(), 87);  // never past the pressed point
  Release(t, 180, 10);
  EXPECT_FALSE(t->Repeating());
  s.display.AdvanceTime(2000);
  s.display.RunUntilIdle();
  EXPECT_EQ(t->Position(), 87);
  // Back toward the start.
  Press(t, 10, 10);
  EXPECT_EQ(t->Position(), 77);
  Release(t, 10, 10);
  EXPECT_EQ(changes.front(), 10);
  EXPECT_EQ(changes.back(), 77);
}

// Moving to y = 60, off the 20-high bar, stops the repeat while the button is still held. Only the
// first step, to 10, happens.
TEST_F(KZUTrackBarTest, LeavingTheBarStopsThePaging) {
  TkzuTrackBar* t = NewBar(S::WinXP, 211);
  Press(t, 180, 10);
  EXPECT_TRUE(t->Repeating());
  DragTo(t, 180, 60);
  EXPECT_FALSE(t->Repeating());
  s.display.AdvanceTime(1000);
  s.display.RunUntilIdle();
  EXPECT_EQ(t->Position(), 10);
  Release(t, 180, 60);
}

// The vertical WinXP slider is 18 x 11, and the bar's width follows it. A height of 111 leaves 100
// pixels, so position 100 puts the top at 100 and y = 55 maps to 50.
TEST_F(KZUTrackBarTest, VerticalTurnsTheBarAndUsesTheVerticalSlider) {
  TkzuTrackBar* t = NewBar(S::WinXP);
  t->SetOrientation(kzuVertical);
  t->SetHeight(111);
  s.display.RunUntilIdle();
  EXPECT_EQ(t->Slider()->Width(), 18);
  EXPECT_EQ(t->Slider()->Height(), 11);
  EXPECT_EQ(t->Width(), 18);
  t->SetPosition(100);
  EXPECT_EQ(t->Slider()->Top(), 100);
  EXPECT_EQ(t->Slider()->Left(), 0);
  EXPECT_EQ(t->PointToPosition(0, 55), 50);
}

// The Custom look draws the 30 x 6 bar at its own size, centred across the height. Column 30 and
// the row below the bar show the control's colour.
TEST_F(KZUTrackBarTest, CustomLookDrawsItsOwnBarUnscaled) {
  TkzuTrackBar* t = NewBar(S::Custom);
  TBitmap b(30, 6, pfDevice);
  b.Canvas()->Brush()->SetColor(TColor(0x0000FF));
  b.Canvas()->FillRect(TRect{0, 0, 30, 6});
  TPicture p;
  p.SetGraphic(&b);
  t->SetBarImage(&p);
  t->SetColor(TColor(0x00FF00));
  t->SetSliderVisible(false);
  s.display.RunUntilIdle();
  // The slider keeps the picture it had, so the cross size stays its height.
  EXPECT_EQ(t->Height(), std::max(6, t->Slider()->Height()));
  const int top = (t->Height() - 6) / 2;
  EXPECT_EQ(At(t, 5, top), COLORREF(0x0000FF));
  EXPECT_EQ(At(t, 29, top + 5), COLORREF(0x0000FF));
  EXPECT_EQ(At(t, 30, top), COLORREF(0x00FF00));
  EXPECT_EQ(At(t, 5, top + 6), COLORREF(0x00FF00));
}

// Runs once with SetPosition and once with a press on the bar; each fires OnChange, which deletes
// the bar. The count lives in a shared_ptr so it outlives the deleted handler. No second call may
// follow, from a repeat tick or from the release.
TEST_F(KZUTrackBarTest, HandlerMayFreeTheBar) {
  // Set in code, and pressed on the bar (the page step and its repeat timer
  // run on after the handler); the sanitizer sees any later use.
  for (bool press : {false, true}) {
    SCOPED_TRACE(press ? "pressed" : "set");
    TkzuTrackBar* t = NewBar(S::WinXP, 211);
    const int controls = form->ControlCount();
    auto calls = std::make_shared<int>(0);
    t->OnChange = [t, calls](TObject*) {
      ++*calls;
      delete t;
    };
    if (press) {
      const TPoint at = Screen(t, 180, 10);
      s.display.MouseMove(at.X, at.Y);
      s.display.MouseDown(at.X, at.Y);
    } else {
      t->SetPosition(10);
    }
    s.display.RunUntilIdle();
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(form->ControlCount(), controls - 1);
    if (press) {
      s.display.AdvanceTime(1000);  // no repeat of a freed bar
      s.display.RunUntilIdle();
      const TPoint at = Screen(form, 190, 20);
      s.display.MouseUp(at.X, at.Y);
      s.display.RunUntilIdle();
    }
    EXPECT_EQ(*calls, 1);
  }
}

// NewScroll places the bar at x = 300, clear of NewBar's track bar, which ends at x = 221, so both
// can be on the form at once.
class KZUScrollBarTest : public KZUTrackBarTest {
 protected:
  TkzuScrollBar* NewScroll(S look = S::WinXP) {
    auto* b = Make<TkzuScrollBar>(form, 300, 10, look);
    s.display.RunUntilIdle();
    return b;
  }
};

// The default 185 height holds two 17-high arrows and a track of 185 - 17 - 17 - 1 = 150. Turned
// horizontal, the arrows become 17 wide and the track 166.
TEST_F(KZUScrollBarTest, LaysOutArrowsAndTrack) {
  TkzuScrollBar* b = NewScroll();
  // WinXP arrows are 16 x 17.
  EXPECT_EQ(b->Height(), 185);
  EXPECT_EQ(b->Width(), 16);
  EXPECT_EQ(b->UpButton()->Top(), 0);
  EXPECT_EQ(b->Track()->Top(), 17);
  EXPECT_EQ(b->Track()->Height(), 185 - 17 - 17 - 1);
  EXPECT_EQ(b->DownButton()->Top(), 185 - 17);
  EXPECT_EQ(b->Color(), GetThemeColor(S::WinXP, 84));
  EXPECT_EQ(b->Track()->Color(), GetThemeColor(S::WinXP, 84));
  b->SetOrientation(kzuHorizontal);
  b->SetWidth(200);
  s.display.RunUntilIdle();
  EXPECT_EQ(b->Height(), 16);
  EXPECT_EQ(b->UpButton()->Width(), 17);
  EXPECT_EQ(b->Track()->Left(), 17);
  EXPECT_EQ(b->Track()->Width(), 200 - 34);
  EXPECT_EQ(b->DownButton()->Left(), 200 - 17);
}

// With LineButton 0 the thumb is PageSize percent of the track, and below 10 percent it stays at
// 10 percent. A nonzero LineButton sets the length instead, with 5 raised to 18 and 40 kept.
TEST_F(KZUScrollBarTest, ThumbLengthFromPageSizeOrLineButton) {
  TkzuScrollBar* b = NewScroll();
  const int track = b->Track()->Height();
  struct Case {
    int page, line, length;
  } cases[] = {{50, 0, 50 * track / 100}, {5, 0, 10 * track / 100}, {100, 0, track}, {50, 5, 18}, {50, 40, 40}};
  for (const Case& c : cases) {
    b->SetLineButton(c.line);
    b->SetPageSize(c.page);
    EXPECT_EQ(b->Track()->Slider()->Height(), c.length) << c.page << "/" << c.line;
    EXPECT_EQ(b->Track()->Slider()->Width(), 16);
  }
  EXPECT_EQ(b->LineButton(), 40);
  b->SetLineButton(5);
  EXPECT_EQ(b->LineButton(), 18);
}

// At the last position, a thumb grown to 100 must end exactly at the track's end, not past it.
TEST_F(KZUScrollBarTest, ThumbStaysOnTheTrackWhenItGrows) {
  TkzuScrollBar* b = NewScroll();
  b->SetPosition(100);
  b->SetLineButton(100);
  TkzuTrackBar* t = b->Track();
  EXPECT_EQ(t->Slider()->Top() + t->Slider()->Height(), t->Height());
}

// The first step comes 100 ms into the hold, so a click with no time passing does not step.
// Holding 200 ms on down steps 3 twice, to 56; holding 100 ms on up steps once, back to 53.
TEST_F(KZUScrollBarTest, ArrowsStepEvery100msWhileHeld) {
  TkzuScrollBar* b = NewScroll();
  b->SetPosition(50);
  b->SmallChange = 3;
  std::vector<int> seen;
  b->SetOnChange([&](TObject*) { seen.push_back(b->Position()); });
  ClickOn(b->DownButton(), 8, 8);  // a short click does not step
  EXPECT_EQ(b->Position(), 50);
  Press(b->DownButton(), 8, 8);
  s.display.AdvanceTime(100);
  s.display.RunUntilIdle();
  s.display.AdvanceTime(100);
  s.display.RunUntilIdle();
  Release(b->DownButton(), 8, 8);
  EXPECT_EQ(b->Position(), 56);
  Press(b->UpButton(), 8, 8);
  s.display.AdvanceTime(100);
  s.display.RunUntilIdle();
  Release(b->UpButton(), 8, 8);
  EXPECT_EQ(b->Position(), 53);
  EXPECT_EQ(seen, (std::vector<int>{53, 56, 53}));
}

// The release may never reach the part holding the mouse (a loop took it
// and dropped it): paging on the bar and an arrow's repeat find the button
// up at their next step, stop and let the mouse go.
TEST_F(KZUScrollBarTest, RepeatsStopWhenTheReleaseNeverReachesThem) {
  // Covers both repeats in one table. DropLeftButtonRelease removes the button-up message meant
  // for the pressed part, as the message and hwnd checks show, so capture stays. After four more
  // intervals neither repeat may have stepped, and capture must be gone.
  TkzuScrollBar* b = NewScroll();
  TkzuTrackBar* t = NewBar(S::WinXP, 211);
  struct {
    const char* name;
    TWinControl* pressed;
    TPoint at;
    std::function<int()> position;
    int repeat;  // ms between steps
  } cases[] = {{"paging on the bar", t, TPoint{180, 10}, [t] { return t->Position(); }, 500},
               {"the down arrow", b->DownButton(), TPoint{8, 8}, [b] { return b->Position(); }, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Press(c.pressed, c.at.X, c.at.Y);
    const int pressed = c.position();
    s.display.AdvanceTime(c.repeat);
    s.display.RunUntilIdle();
    ASSERT_GT(c.position(), pressed) << "held, it steps";
    const MSG dropped = DropLeftButtonRelease(Screen(c.pressed, c.at.X, c.at.Y));
    EXPECT_EQ(dropped.message, UINT(WM_LBUTTONUP));
    EXPECT_EQ(dropped.hwnd, c.pressed->Handle());
    EXPECT_EQ(GetCapture(), c.pressed->Handle());
    const int let = c.position();
    s.display.AdvanceTime(4 * c.repeat);
    s.display.RunUntilIdle();
    EXPECT_EQ(c.position(), let);
    EXPECT_NE(GetCapture(), c.pressed->Handle()) << "the press is over, yet the part keeps the mouse";
    s.clock.Advance(1000);  // the next press is no double click
  }
  EXPECT_FALSE(t->Repeating());
}

// The scroll bar passes Min, Max, Position, LargeChange as PageSize, colour and slider visibility
// on to its track. Position 600 clamps to 500.
TEST_F(KZUScrollBarTest, PassesValuesToTheTrack) {
  TkzuScrollBar* b = NewScroll();
  b->SetMax(500);
  b->SetMin(20);
  b->SetPosition(600);
  EXPECT_EQ(b->Track()->Max(), 500);
  EXPECT_EQ(b->Track()->Min(), 20);
  EXPECT_EQ(b->Position(), 500);
  b->SetLargeChange(30);
  EXPECT_EQ(b->PageSize(), 30);
  b->SetColor(TColor(0x123456));
  EXPECT_EQ(b->Track()->Color(), TColor(0x123456));
  b->SetSliderVisible(false);
  EXPECT_FALSE(b->Track()->GetSliderVisible());
}

}  // namespace
