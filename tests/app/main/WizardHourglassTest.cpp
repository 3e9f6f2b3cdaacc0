// The hourglass over the wizard's long actions: set when the action starts,
// before any of its pixel work, the display copy or the history's files,
// and the normal pointer back once it ends.
#include <algorithm>
#include <thread>

#include "app/dialogs/uRotate.h"
#include "app/main/uMain_History.h"
#include "app/pages/uSize.h"
#include "app/pages/uSmooth_Form.h"
#include "app/pages/uStain_Form.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/ui/forms/Screen.h"
#include "skin/controls/SkinCtrls_Slider.h"
#include "tests/app/WizardTestSupport.h"
#include "themed/buttons/KZUButton.h"

using namespace wizard;

namespace {

// The cursor at each point of work the main thread reached.
std::vector<TCursor> g_seen;
std::thread::id g_mainThread;

void SeeCursor() {
  if (std::this_thread::get_id() == g_mainThread) g_seen.push_back(Screen->Cursor());
}

class WizardHourglass : public WizardTest {
 protected:
  void TearDown() override {
    Unwatch();
    WizardTest::TearDown();
  }
  // Records the cursor at every row-parallel call (every pixel loop, load
  // and display copy) and every history file the main thread writes.
  void Watch() {
    g_mainThread = std::this_thread::get_id();
    g_seen.clear();
    SetParallelRowsProbe(SeeCursor);
    SafeSaveFaults().TempCreated = [](const std::string&) { SeeCursor(); };
  }
  void Unwatch() {
    SetParallelRowsProbe(nullptr);
    if (History) History->Flush();
    SafeSaveFaults() = TSafeSaveFaults{};
  }
  // The action did work (unless `mayReuse`: a step entry that shows the
  // last display copy again), all of it under the hourglass, and left the
  // normal pointer.
  void ExpectUnderHourglass(const char* action, bool mayReuse = false) {
    SCOPED_TRACE(action);
    const std::vector<TCursor> seen = g_seen;
    Unwatch();
    if (!mayReuse) EXPECT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), crHourGlass), std::ptrdiff_t(seen.size()));
    EXPECT_EQ(Screen->Cursor(), crDefault);
  }
};

TEST_F(WizardHourglass, EveryLongActionHoldsItFromItsStart) {
  MakePicture(1200, 900)->SaveToFile(Picture("face.bmp"));
  main->StepEnabled = {true, false, false, true, true};
  PickFile(dir + "/pictures", "face.bmp");
  Watch();
  Click(main->Btn_File);
  ExpectUnderHourglass("open");
  ASSERT_NE(WorkImage, nullptr);

  Watch();
  Click(main->Btn_Next);
  ExpectUnderHourglass("entering the size step", true);
  ASSERT_EQ(main->CurrentStep, stepSize);

  Watch();
  Click(main->Btn_ZoomIn);
  ExpectUnderHourglass("zoom in");

  Watch();
  Click(main->Btn_Fit);
  ExpectUnderHourglass("fit");

  Watch();
  OnModal([this](TForm* f) {
    auto* d = dynamic_cast<TFrm_Rotate*>(f);
    ASSERT_NE(d, nullptr);
    // The dialog is answered with the normal pointer.
    EXPECT_EQ(Screen->Cursor(), crDefault);
    Click(d->RB_P90D);
    Click(d->Btn_Ok);
  });
  Click(dynamic_cast<TFrm_Size*>(Page())->Btn_Rotate);
  ExpectUnderHourglass("rotate");
  ASSERT_EQ(WorkImage->Width(), 900);

  Watch();
  Click(main->Btn_Undo);
  ExpectUnderHourglass("undo");
  ASSERT_EQ(WorkImage->Width(), 1200);

  Watch();
  Click(main->Btn_Redo);
  ExpectUnderHourglass("redo");
  ASSERT_EQ(WorkImage->Width(), 900);

  Watch();
  Click(main->Btn_Next);
  ExpectUnderHourglass("entering the smoothing step");
  ASSERT_EQ(main->CurrentStep, stepSmooth);

  auto* smooth = dynamic_cast<TFrm_Smooth*>(Page());
  ASSERT_NE(smooth, nullptr);
  Watch();
  smooth->Slider_Radius->SetValue(smooth->Slider_Radius->Value() + 2);
  smooth->Slider_Radius->OnChanged(smooth->Slider_Radius);
  Idle();
  ExpectUnderHourglass("radius slider");

  Watch();
  Click(main->Btn_Next);
  ExpectUnderHourglass("entering the blemish step", true);
  ASSERT_EQ(main->CurrentStep, stepStain);

  Watch();
  // The picture fills the box's middle whatever the scroll.
  const TPoint at = Centre(Page()->ScrollBox_Image1);
  s.display.MouseMove(at.X, at.Y);
  Idle();
  const std::size_t beforeClick = g_seen.size();
  s.display.Click(at.X, at.Y);
  Idle();
  ASSERT_GT(g_seen.size(), beforeClick);
  ExpectUnderHourglass("blemish click");
  EXPECT_TRUE(History->CanUndo());

  Watch();
  Click(main->Btn_Next);
  ExpectUnderHourglass("entering the save step", true);
  ASSERT_EQ(main->CurrentStep, stepSave);

  Watch();
  const TPoint picture = Centre(Page()->Image1);
  s.display.MouseMove(picture.X, picture.Y);
  s.display.MouseDown(picture.X, picture.Y);
  Idle();
  ExpectUnderHourglass("showing the picture as opened");
  Watch();
  s.display.MouseUp(picture.X, picture.Y);
  Idle();
  ExpectUnderHourglass("back to the result");
}

}  // namespace
