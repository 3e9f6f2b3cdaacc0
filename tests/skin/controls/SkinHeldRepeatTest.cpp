// Repeats that run while a button is held, when the release never reaches
// the control holding the mouse (a loop took it and dropped it): the next
// tick finds the button up, the repeat stops and the mouse is let go.
#include <gtest/gtest.h>

#include <functional>

#include "skin/controls/SkinBoxCtrls_Spin.h"
#include "skin/controls/SkinCtrls_MenuSpeedButton.h"
#include "skin/controls/SkinCtrls_Slider.h"
#include "skin/controls/SkinCtrls_SpeedButton.h"
#include "tests/skin/controls/SkinControlsTestSupport.h"
#include "tests/support/HeldButtonScroll.h"

using namespace skinctl;

namespace {

class SkinHeldRepeatTest : public SkinControlsTest {
 protected:
  template <class T>
  T* Place(int x, int y, int w, int h) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(x, y, w, h);
    return c;
  }
};

// The slider's paging and the spin buttons repeat on a window timer of the
// control itself.
TEST_F(SkinHeldRepeatTest, WindowTimerRepeatsStopWhenTheReleaseNeverReachesTheControl) {
  auto* slider = Place<TspSkinSlider>(5, 20, 400, 25);
  slider->SetIncrement(1);
  auto* spin = Place<TspSkinSpinEdit>(20, 70, 120, 20);
  auto* ud = Place<TspSkinUpDown>(200, 70, 40, 20);
  Show();
  struct {
    const char* name;
    TWinControl* control;
    TPoint at;  // client point held
    std::function<long long()> position;
    const TspSpinButtons* buttons;
  } cases[] = {
      {"slider paging", slider, TPoint{300, 14}, [slider] { return slider->Value(); }, nullptr},
      {"spin edit's up button", spin, TPoint{spin->Width() - 9, 5},
       [spin] { return static_cast<long long>(spin->Value()); }, &spin->Buttons()},
      {"up-down's up button", ud, TPoint{30, 10}, [ud] { return ud->Position(); }, &ud->Buttons()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPoint p = At(c.control, c.at.X, c.at.Y);
    ExpectHeldScrollStopsWhenLetGoUnseen(s.display, c.control, p, p, c.position);
    if (c.buttons) {
      EXPECT_EQ(c.buttons->Pressed, -1);
      EXPECT_FALSE(c.buttons->B[0].down) << "the button is left shown pressed";
    }
    if (GetCapture()) ReleaseCapture();  // a row that failed leaves the next its press
    s.clock.Advance(1000);  // the next press is no double click
  }
  EXPECT_FALSE(slider->Dragging());
}

// The buttons' auto-repeat runs on a timer object of their own; the speed
// buttons hold the mouse through the form.
TEST_F(SkinHeldRepeatTest, ButtonRepeatsStopWhenTheReleaseNeverReachesTheButton) {
  auto* button = Place<TspSkinButton>(20, 20, 75, 25);
  auto* speed = Place<TspSkinSpeedButton>(120, 20, 60, 30);
  auto* menuSpeed = Place<TspSkinMenuSpeedButton>(200, 20, 60, 30);
  int clicks = 0;
  for (TspSkinButton* b : {button}) {
    b->RepeatMode = true;
    b->RepeatInterval = 100;
    b->OnClick = [&clicks](TObject*) { ++clicks; };
  }
  for (TspSkinSpeedButton* b : {speed, static_cast<TspSkinSpeedButton*>(menuSpeed)}) {
    b->RepeatMode = true;
    b->RepeatInterval = 100;
    b->OnClick = [&clicks](TObject*) { ++clicks; };
  }
  Show();
  struct {
    const char* name;
    TControl* button;
    HWND holder;  // the window holding the mouse while it is pressed
    std::function<bool()> repeating, down;
  } cases[] = {
      {"button", button, button->Handle(), [button] { return button->Repeating(); },
       [button] { return button->Down(); }},
      {"speed button", speed, form->Handle(), [speed] { return speed->Repeating(); },
       [speed] { return speed->Down(); }},
      {"menu speed button", menuSpeed, form->Handle(), [menuSpeed] { return menuSpeed->Repeating(); },
       [menuSpeed] { return menuSpeed->Down(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clicks = 0;
    Press(c.button, 10, 10);
    Advance(600);
    ASSERT_GE(clicks, 2) << "held, it clicks after 500 ms and then every 100 ms";
    const int held = clicks;
    ASSERT_EQ(GetCapture(), c.holder);
    const MSG dropped = DropLeftButtonRelease(At(c.button, 10, 10));
    EXPECT_EQ(dropped.message, UINT(WM_LBUTTONUP));
    EXPECT_EQ(dropped.hwnd, c.holder);
    EXPECT_EQ(GetCapture(), c.holder);
    Advance(500);
    EXPECT_EQ(clicks, held) << "clicked on after the button came up";
    EXPECT_FALSE(c.repeating());
    EXPECT_FALSE(c.down()) << "the button is left shown down";
    EXPECT_EQ(GetCapture(), nullptr) << "the press is over, yet the mouse is held";
    EXPECT_EQ(GetCaptureControl(), nullptr);
    if (GetCapture()) ReleaseCapture();  // a row that failed leaves the next its press
    // The next press is the button's again: one click on its release.
    s.clock.Advance(1000);  // no double click
    Press(c.button, 10, 10);
    Release(c.button, 10, 10);
    EXPECT_EQ(clicks, held + 1);
    s.clock.Advance(1000);
  }
}

}  // namespace
