// The display copy is made once per change of the picture: a step entry
// that leaves the picture as it is shows the last copy again, clean of what
// the tools drew on the page before.
#include "app/dialogs/uRotate.h"
#include "app/main/uMain_View.h"
#include "app/pages/uSize.h"
#include "app/pixels/BitmapRows.h"
#include "tests/app/WizardTestSupport.h"
#include "tests/app/tools/SelectionSupport.h"
#include "themed/buttons/KZUButton.h"

using namespace wizard;

namespace {

class WizardDisplayCopy : public WizardTest {
 protected:
  // The display as a fresh copy of WorkImage at the zoom would be.
  RowImageBuffer Expected() {
    const TSize size = DisplaySize(WorkImage->Width(), WorkImage->Height(), ZoomFactor);
    std::unique_ptr<TBitmap> copy = StretchCopy(WorkImage.get(), size.cx, size.cy);
    return RowImageBuffer::CopyOf(BitmapRows(copy.get()));
  }
};

TEST_F(WizardDisplayCopy, AStepEntryWithoutAChangeMakesNoNewCopy) {
  MakePicture(1200, 900)->SaveToFile(Picture("face.bmp"));
  main->StepEnabled = {true, true, true, false, false};
  Open("face.bmp");
  ASSERT_NE(WorkImage, nullptr);
  ASSERT_LT(ZoomFactor, 1.0f);  // a scaled copy, not the picture itself

  struct TCase {
    const char* entering;
    int step;
  } cases[] = {{"size", stepSize}, {"highlight", stepHighLight}, {"colour", stepColor}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.entering);
    if (c.step == stepHighLight) {
      // A change on the page before: the turn is shown with one new copy.
      OnModal([this](TForm* f) {
        auto* d = dynamic_cast<TFrm_Rotate*>(f);
        ASSERT_NE(d, nullptr);
        Click(d->RB_180D);
        Click(d->Btn_Ok);
      });
      const long long before = StretchCopiesMade();
      Click(dynamic_cast<TFrm_Size*>(Page())->Btn_Rotate);
      EXPECT_EQ(StretchCopiesMade(), before + 1);
    }
    const long long before = StretchCopiesMade();
    Click(main->Btn_Next);
    ASSERT_EQ(main->CurrentStep, c.step);
    EXPECT_EQ(StretchCopiesMade(), before);
    ExpectShows(Page()->Image1, Expected());
    if (c.step == stepHighLight) {
      // The rectangle's ants go onto this page's display, not the copy kept.
      DragOnPicture(TPoint{20, 20}, TPoint{120, 90});
      ASSERT_FALSE(Same(DisplayRows(Page()->Image1), Expected()));
    }
  }
  // A zoom makes a new copy, which the next entry shows again.
  Click(main->Btn_ZoomOut);
  main->StepEnabled = {true, true, true, true, true};
  const long long before = StretchCopiesMade();
  Click(main->Btn_Next);
  ASSERT_EQ(main->CurrentStep, stepSmooth);
  // The smoothing step's first pass changes the picture: one new copy.
  EXPECT_EQ(StretchCopiesMade(), before + 1);
  ExpectShows(Page()->Image1, Expected());
}

}  // namespace
