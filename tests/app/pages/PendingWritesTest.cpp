// Changes that write the picture in place, made while the history's thread
// still writes the entry of the change before (a quick user on a slow
// disk): each waits for that write and writes the picture's own memory, so
// no second picture is made for the entry to keep.
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>

#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "app/pages/uColor.h"
#include "app/pages/uHighLight.h"
#include "app/pages/uStain_Form.h"
#include "platform/rtl/files/SafeSave.h"
#include "skin/controls/SkinCtrls_Slider.h"
#include "tests/app/TempFolder.h"
#include "tests/app/WizardTestSupport.h"
#include "tests/app/pages/PageTestSupport.h"

using namespace wizard;

namespace {

// Grain over a gradient, with a bright block for the highlight step and dark
// dots for the eraser: every change has pixels to move.
std::unique_ptr<TBitmap> Scene(int w, int h) {
  return PaintedGrain(w, h, 0x2545F491u, 15, [w, h](int x, int y, int grain, Byte* px) {
    const bool bright = x > w / 3 && x < w / 2 && y > h / 3 && y < h / 2;
    const bool dot = (x / 6 + y / 6) % 7 == 0;
    const int base[3] = {bright ? 245 : dot ? 40 : 110 + x / 3, bright ? 245 : dot ? 35 : 130 + y / 3,
                         bright ? 250 : dot ? 30 : 180};
    for (int c = 0; c < 3; ++c) px[c] = ClampByte(base[c] + (bright ? 0 : grain));
  });
}

// The steps whose changes write the picture in place.
const struct TInPlaceStep {
  const char* name;
  std::array<bool, 5> flow;
  int step;
} kInPlaceSteps[] = {{"HighlightSlider", {false, true, false, false, false}, stepHighLight},
                     {"Levels", {false, false, true, false, false}, stepColor},
                     {"Eraser", {false, false, false, false, true}, stepStain}};

class PendingWrites : public WizardTest, public ::testing::WithParamInterface<int> {
 protected:
  // The step's n-th change (the first also sets up what the changes need).
  void Change(int n) {
    switch (GetParam()) {
      case 0: {
        auto* page = dynamic_cast<TFrm_HighLight*>(Page());
        if (n == 0) DragOnPicture(TPoint{20, 20}, TPoint{200, 150});
        page->Slider_Range->SetValue(30 + 20 * n);
        page->Slider_RangeChanged(page->Slider_Range);
        break;
      }
      case 1:
        dynamic_cast<TFrm_Color*>(Page())->Btn_RotateClick(nullptr);
        break;
      default:
        dynamic_cast<TFrm_Stain*>(Page())->ErasePatch(TPoint{40 + 50 * n, 60}, 15);
        break;
    }
    Idle();
  }
};

TEST_P(PendingWrites, AChangeInPlaceWaitsForTheWriteBeforeAndCopiesNothing) {
  const TInPlaceStep& c = kInPlaceSteps[GetParam()];
  std::unique_ptr<TBitmap> picture = Scene(240, 180);
  EnterStep(picture.get(), c.flow, c.step);
  Change(0);
  History->Flush();
  std::promise<void> release;
  const std::shared_future<void> go = release.get_future().share();
  bool waited = false;
  {
    FaultGuard guard;
    // The next entry's write waits here until the change after it is made.
    SafeSaveFaults().TempCreated = [go](const std::string&) { go.wait(); };
    Change(1);
    const bool underWay = History->InMemory(History->Index());
    const TBitmap* shown = WorkImage.get();
    const void* pixels = static_cast<const TBitmap*>(shown)->ScanLine(0);
    History->SetOnWaiting([&] {
      waited = true;
      release.set_value();
    });
    Change(2);
    History->SetOnWaiting(nullptr);
    if (!waited) release.set_value();
    EXPECT_TRUE(underWay) << "the entry's write was under way";
    EXPECT_TRUE(waited);
    EXPECT_EQ(WorkImage.get(), shown);
    EXPECT_EQ(static_cast<const TBitmap*>(WorkImage.get())->ScanLine(0), pixels);
    History->Flush();
  }
  // The entry holds the picture as the last change left it.
  EXPECT_EQ(Entry(History->Index(), *WorkImage), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, PendingWrites, ::testing::Range(0, int(std::size(kInPlaceSteps))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kInPlaceSteps[info.param].name); });

}  // namespace
