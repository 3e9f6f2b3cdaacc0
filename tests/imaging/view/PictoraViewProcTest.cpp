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
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/imaging/view/PictoraViewFixture.h"

namespace {

// A small centred view: the transition frames cover the whole window.
class PictoraViewProc : public PictoraViewFormTest {
 protected:
  void SetUp() override {
    PictoraViewFormTest::SetUp();
    view->SetCenter(true);
    view->SetBounds(0, 0, 64, 48);
    ProcessPendingMessages();
  }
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

TEST_F(PictoraViewProc, EveryStepOfATransitionReachesTheScreen) {
  // What the screen shows at a point of the view, as presented.
  auto screen = [&](int x, int y) {
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    const TPoint p = view->ClientToScreen(TPoint{x, y});
    return s.display.PixelAt(form->Handle(), p.X - wr.Left, p.Y - wr.Top);
  };
  s.display.RunUntilIdle();
  TVQTransitionEffects* t = view->Transitions();
  t->Duration = 1500;
  auto source = PvpSolid(64, 48, 0, 0, 0), target = PvpSolid(64, 48, 250, 250, 250);
  t->Start(source.get(), target.get(), vqttCrossDissolve);
  ASSERT_TRUE(t->Running());
  // Snapshots between steps, a tenth of the duration apart.
  std::vector<int> seen;
  for (int i = 0; i < 9; ++i) {
    s.display.AdvanceTime(150);
    ASSERT_TRUE(t->Running());
    seen.push_back(GetRValue(screen(20, 20)));
    EXPECT_EQ(screen(20, 20), screen(60, 44));  // the whole frame, not a part
  }
  // Each snapshot lies between source and target and past the one before:
  // the screen follows the dissolve instead of jumping at its end.
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(seen[i], 0);
    EXPECT_LT(seen[i], 250);
    if (i > 0) EXPECT_GT(seen[i], seen[i - 1]);
  }
  s.display.AdvanceTime(300);
  EXPECT_FALSE(t->Running());
}

// The caller of a transition loads the new picture, brings the back buffer
// up to date without refreshing the window (or only a part of it) and hands
// the buffer over as the target: the screen then passes from the old
// picture to the new one.
TEST_F(PictoraViewProc, ATransitionToANewlyLoadedPictureShowsItArriving) {
  auto screen = [&](int x, int y) {
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    const TPoint p = view->ClientToScreen(TPoint{x, y});
    return int(GetRValue(s.display.PixelAt(form->Handle(), p.X - wr.Left, p.Y - wr.Top)));
  };
  TVQBitmap* image = view->GetImage();
  image->Allocate(64, 48, vqRGB24);
  image->Fill(double(RGB(0, 0, 0)));
  view->Update();
  s.display.RunUntilIdle();
  ASSERT_EQ(screen(60, 44), 0);
  TVQTransitionEffects* t = view->Transitions();
  t->Duration = 1000;
  const TRect refreshed[] = {TRect{}, TRect{0, 0, 8, 8}};
  int old = 0;
  for (const TRect& r : refreshed) {
    SCOPED_TRACE(r.Right);
    const int level = old + 120;
    image->Fill(double(RGB(level, level, level)));
    view->Update();
    view->PaintBackBuffer(r);
    // Outside the refreshed part too.
    EXPECT_EQ(static_cast<const Byte*>(view->BackBuffer()->ScanLine(44))[3 * 60], level);
    auto source = PvpSolid(64, 48, Byte(old), Byte(old), Byte(old));
    t->Start(source.get(), view->BackBuffer(), vqttCrossDissolve);
    ASSERT_TRUE(t->Running());
    s.display.AdvanceTime(500);
    const int halfway = screen(60, 44);
    EXPECT_GT(halfway, old);
    EXPECT_LT(halfway, level);
    s.display.AdvanceTime(600);
    ASSERT_FALSE(t->Running());
    old = level;
  }
}

TEST_F(PictoraViewProc, TheViewsSelectionLimitsAnOperationAndIsKeptAsASnapshot) {
  TVQBitmap* image = view->GetImage();
  image->Allocate(10, 8, vqRGB24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      Byte* p = image->GetScanline(y) + 3 * x;
      p[0] = Byte(20 * x), p[1] = Byte(30 * y), p[2] = 200;
    }
  view->Update();
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(2, 3, 5, 6, 0);
  view->SelectRect(7, 1, 9, 2, 1);  // box (2, 1)-(9, 6)
  TPictoraProc* proc = view->GetProc();
  proc->UndoLocation = vqMemoryBuffer;
  int x1, y1, x2, y2, count;
  TVQMask* mask;
  const TPoint* points;
  ASSERT_TRUE(proc->GetSelectionArea(x1, y1, x2, y2, mask, points, count));
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{2, 1, 10, 7}));
  EXPECT_EQ(mask, view->SelectionMask());
  EXPECT_EQ(count, view->GetSelectionPointCount());

  const TRGBPixel inBoxOutside = image->GetPixelRGB(7, 4), outside = image->GetPixelRGB(0, 0);
  proc->ConvertToGray();
  auto grey = [&](int x, int y) {
    const TRGBPixel p = image->GetPixelRGB(x, y);
    return p.r == p.g && p.g == p.b;
  };
  EXPECT_TRUE(grey(2, 3));
  EXPECT_TRUE(grey(5, 6));
  EXPECT_TRUE(grey(9, 1));
  EXPECT_EQ(image->GetPixelRGB(7, 4), inBoxOutside);
  EXPECT_EQ(image->GetPixelRGB(0, 0), outside);
  EXPECT_FALSE(grey(6, 3));

  // The selection as a snapshot, through the view's own stream.
  proc->SetUndoLimit(3);
  proc->SaveUndo(kVQUndoSelection);
  view->Deselect();
  EXPECT_FALSE(view->HasSelection());
  proc->Undo();
  EXPECT_TRUE(view->HasSelection());
  EXPECT_EQ(view->SelectionMask()->X1(), 2);
  EXPECT_EQ(view->SelectionMask()->Y1(), 1);
  EXPECT_EQ(view->SelectionMask()->X2(), 9);
  EXPECT_EQ(view->SelectionMask()->Y2(), 6);
}
