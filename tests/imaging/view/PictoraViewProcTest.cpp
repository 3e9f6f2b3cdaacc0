// The image view's processing component and transitions: made on first use
// and attached, reporting through the view's progress handler, telling the
// view of its changes; a transition's frames on the view's window, its
// paint lock, and a cleared image ending it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/processing/pictoraproc.h"
#include "imaging/core/processing/pictoraproc_transition.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/view/pictoraview.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/platform/ui/FormTestFixture.h"

namespace {

class PictoraViewProc : public FormsTest {
 protected:
  TForm* form = nullptr;
  TPictoraView* view = nullptr;

  void SetUp() override {
    StartImagingLibrary();
    form = NewForm(50, 50, 500, 400);
    view = new TPictoraView(form);
    view->SetParent(form);
    view->SetBorderStyle(bsNone);
    view->SetScrollBars(ssNone);
    view->SetBounds(0, 0, 64, 48);
    form->Show();
    ProcessPendingMessages();
  }
  void TearDown() override { EndImagingLibrary(); }
};

std::unique_ptr<TBitmap> PvpSolid(int w, int h, Byte b, Byte g, Byte r) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<Byte*>(bmp->ScanLine(y));
    for (int x = 0; x < w; ++x) row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
  }
  return bmp;
}

}  // namespace

TEST_F(PictoraViewProc, TheProcessingComponentIsMadeOnceAttachedAndReportsThroughTheView) {
  std::vector<int> percents;
  view->SetOnProgress([&](TObject*, int per) { percents.push_back(per); });
  TPictoraProc* proc = view->GetProc();
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(view->GetProc(), proc);
  EXPECT_EQ(proc->Owner(), view);
  EXPECT_EQ(proc->AttachedPictora(), view);
  EXPECT_EQ(proc->Image(), view->GetImage());

  TVQBitmap* image = view->GetImage();
  image->Allocate(20, 10, vqRGB24);
  image->Fill(double(RGB(200, 100, 50)));
  view->Update();
  int imageChanges = 0;
  view->OnImageChange = [&](TObject*) { ++imageChanges; };
  proc->UndoLocation = vqMemoryBuffer;
  proc->ConvertToGray();
  // (200 x 21 + 100 x 71 + 50 x 8) div 100 = 117
  EXPECT_EQ(image->GetPixelRGB(19, 9), (TRGBPixel{117, 117, 117}));
  EXPECT_EQ(imageChanges, 1);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);

  // A handler set afterwards reaches the component too.
  int later = 0;
  view->SetOnProgress([&](TObject*, int) { ++later; });
  proc->Resample(40, 20, rfTriangle);
  EXPECT_GT(later, 0);
  EXPECT_EQ(view->ImageWidth(), 40);  // the view was updated
  EXPECT_EQ(imageChanges, 2);
  proc->Undo();
  EXPECT_EQ(view->ImageWidth(), 20);
  EXPECT_EQ(image->GetPixelRGB(3, 3), (TRGBPixel{117, 117, 117}));
}

TEST_F(PictoraViewProc, ATransitionDrawsOnTheViewsWindowUnderItsPaintLock) {
  TVQTransitionEffects* t = view->Transitions();
  ASSERT_NE(t, nullptr);
  auto source = PvpSolid(64, 48, 10, 20, 30), target = PvpSolid(64, 48, 110, 120, 130);
  t->Start(source.get(), target.get(), vqttCrossDissolve);
  ASSERT_TRUE(t->Running());
  view->LockPaint();
  EXPECT_EQ(view->ReleasePaintLock(), 1);  // the transition holds one
  t->TransitionStep();  // draws step 0: the source
  const COLORREF shown = GetPixel(view->GetCanvas()->Handle(), 5, 5);
  EXPECT_EQ(shown, RGB(30, 20, 10));
  // A cleared image ends it and lets the paint lock go.
  view->ClearImage();
  EXPECT_FALSE(t->Running());
  EXPECT_EQ(view->ReleasePaintLock(), 0);
}
