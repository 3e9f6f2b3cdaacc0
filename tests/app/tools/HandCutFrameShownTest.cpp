// The crop frame over a display made where it is seen: the screen shows
// what a crop over a whole copy of the display shows, at every zoom and
// scroll position, while the frame is laid, ticked, dragged and moved and
// after it is dropped or taken; only the parts shown are made, and the frame
// keeps only those.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "app/main/uMain_View.h"
#include "app/pixels/BitmapRows.h"
#include "app/tools/HandCutFrame.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/forms/Timer.h"
#include "platform/user/User.h"
#include "tests/app/HeadlessForms.h"
#include "tests/app/tools/SelectionSupport.h"

namespace {

// The picture the displays read, as WorkImage is for the wizard's.
std::unique_ptr<TBitmap> g_cropPicture;
const TBitmap* CropPictureHeld() { return g_cropPicture.get(); }

class HandCutFrameShown : public ScrolledImageFixture {
 protected:
  void TearDown() override { g_cropPicture.reset(); }

  // A new display of the picture at the zoom, centred, then scrolled to
  // the given share of the scroll range.
  TZoomedDisplay* Show(float zoom, double sx, double sy) {
    const TSize size = DisplaySize(g_cropPicture->Width(), g_cropPicture->Height(), zoom);
    std::unique_ptr<TZoomedDisplay> d = ZoomedDisplay(g_cropPicture.get(), CropPictureHeld, size.cx, size.cy);
    TZoomedDisplay* shown = d.get();
    image->Picture()->TakeGraphic(std::move(d));
    CentrePicture(image, box);
    s.display.RunUntilIdle();
    ScrollTo(sx, sy);
    return shown;
  }
  void ScrollTo(double sx, double sy) {
    const int maxX = std::max(0, image->Width() - box->ClientWidth());
    const int maxY = std::max(0, image->Height() - box->ClientHeight());
    box->SetScrollPos(TPoint{int(maxX * sx), int(maxY * sy)});
    s.display.RunUntilIdle();
  }
  // Scrolls so display pixel (x, y) is as near the middle of the box as it goes.
  void ScrollToShow(int x, int y) {
    box->SetScrollPos(TPoint{std::max(0, x - box->ClientWidth() / 2), std::max(0, y - box->ClientHeight() / 2)});
    s.display.RunUntilIdle();
  }
  // The part of the display the box shows, right and bottom exclusive.
  TRect Visible() const {
    return TRect{std::max(0, -image->Left()), std::max(0, -image->Top()),
                 std::min(image->Width(), box->ClientWidth() - image->Left()),
                 std::min(image->Height(), box->ClientHeight() - image->Top())};
  }
  TPoint FirstScreenDifference(const RowImage& want) { return FirstShownDifference(s.display, form, image, box, want); }
  // The bytes of the display's tiles made so far.
  static std::size_t MadeBytes(TZoomedDisplay* d) {
    const int t = TZoomedDisplay::TileSize;
    std::size_t bytes = 0;
    for (int y = 0; y < d->Height(); y += t)
      for (int x = 0; x < d->Width(); x += t)
        if (d->IsMade(x, y)) bytes += std::size_t(std::min(t, d->Width() - x)) * std::size_t(std::min(t, d->Height() - y)) * 3;
    return bytes;
  }
  void Press(int x, int y) { image->OnMouseDown(image, TMouseButton::mbLeft, 0, x, y); }
  void MoveTo(int x, int y) {
    image->OnMouseMove(image, ssLeft, x, y);
    s.display.RunUntilIdle();
  }
  void Release(int x, int y) {
    image->OnMouseUp(image, TMouseButton::mbLeft, 0, x, y);
    s.display.RunUntilIdle();
  }
};

// Each case lays a frame in the part shown, lets the ants march, drags a
// corner (past the part shown), moves the frame, scrolls, and ends; the
// screen is compared with the whole copy's crop after every step.
// Each zoom has a picture of its own: from 100 % on the display is larger
// than the box and keeps tiles out of view where it is scrolled to, which
// is all the steps need; at 50 % it fits inside the box.
TEST_F(HandCutFrameShown, TheScreenShowsWhatACropOverAWholeCopyShows) {
  struct Case {
    float zoom;
    int w, h;           // the picture
    double sx, sy;      // share of the scroll range
    bool letGo;         // a corner let go on its anchor, then a new frame from (0, 0)
    bool take;          // taken (the display stays darkened) rather than dropped
  } cases[] = {
      {0.5f, 661, 497, 0.5, 0.5, false, false},  {1.0f, 1001, 497, 1.0, 1.0, false, true},
      {1.5f, 661, 497, 0.37, 0.61, true, false}, {2.0f, 521, 401, 0.5, 0.5, false, true},
      {2.0f, 521, 401, 0.0, 0.0, true, true},    {2.0f, 521, 401, 1.0, 1.0, false, false},
      {2.0f, 521, 401, 0.3, 0.7, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " at " << c.sx << "," << c.sy << (c.take ? " taken" : " dropped"));
    if (!g_cropPicture || g_cropPicture->Width() != c.w || g_cropPicture->Height() != c.h)
      g_cropPicture = GrainPicture(c.w, c.h);
    TZoomedDisplay* d = Show(c.zoom, c.sx, c.sy);
    // Parts out of view are left to be made while the frame is under way.
    if (c.zoom >= 1.0f) EXPECT_LT(MadeBytes(d), std::size_t(d->Width()) * std::size_t(d->Height()) * 3);
    const std::unique_ptr<TBitmap> whole = StretchCopy(g_cropPicture.get(), d->Width(), d->Height());
    TWholeCopyCrop want(BitmapRows(whole.get()));
    THandCutFrame frame(image);
    auto expectScreen = [&](const char* step) {
      EXPECT_EQ(FirstScreenDifference(want.View()), (TPoint{-1, -1})) << step;
    };

    // Laid centred in the part shown, as the crop button lays it.
    const TRect v = Visible();
    const std::size_t made = MadeBytes(d);
    const int e = std::min(v.Width(), v.Height()) / 2;
    frame.Start(v.Left + (v.Width() - e) / 2, v.Top + (v.Height() - e) / 2, v.Left + (v.Width() + e) / 2 - 1,
                v.Top + (v.Height() + e) / 2 - 1);
    want.Start(frame.Frame());
    s.display.RunUntilIdle();
    expectScreen("laid");
    EXPECT_EQ(MadeBytes(d), made);
    EXPECT_EQ(frame.KeptBytes(), MadeBytes(d));
    for (int phase = 0; phase < 3; ++phase) {
      s.display.AdvanceTime(100);
      want.Tick(phase);
    }
    s.display.RunUntilIdle();
    expectScreen("ticked");

    // The bottom-right corner, dragged in view, then far past the part shown.
    TRect f = frame.Frame();
    Press(f.Right, f.Bottom);
    MoveTo(f.Right + 37, f.Bottom + 23);
    want.Drag(frame.Frame());
    expectScreen("corner dragged");
    MoveTo(f.Right + v.Width(), f.Bottom + v.Height() / 2 + 101);
    want.Drag(frame.Frame());
    expectScreen("corner dragged past");
    Release(f.Right + v.Width(), f.Bottom + v.Height() / 2 + 101);
    want.Release();
    expectScreen("corner let go");
    EXPECT_EQ(MadeBytes(d), made);

    if (c.letGo) {
      // The top-left corner onto its anchor, out of view: the frame is
      // empty and its marks stay; a new one is drawn from (0, 0).
      f = frame.Frame();
      Press(f.Left, f.Top);
      MoveTo((f.Left + f.Right) / 2, (f.Top + f.Bottom) / 2);
      want.Drag(frame.Frame());
      MoveTo(f.Right, f.Bottom);
      want.Drag(frame.Frame());
      Release(f.Right, f.Bottom);
      want.LetGoOnAnchor();
      ASSERT_EQ(frame.Frame(), (TRect{0, 0, 0, 0}));
      expectScreen("let go on its anchor");
      // Its marks where they were left, and where the new frame starts.
      ScrollToShow(f.Right, f.Bottom);
      expectScreen("the anchor in view");
      ScrollTo(c.sx, c.sy);
      expectScreen("back");
      Press(0, 0);
      MoveTo(v.Left + 40, v.Top + 30);
      want.Drag(frame.Frame());
      expectScreen("drawn from the corner");
      Release(v.Left + 40, v.Top + 30);
      want.Release();
      expectScreen("new frame");
    }

    // Moved by its inside.
    f = frame.Frame();
    const TPoint held{(f.Left + f.Right) / 2, (f.Top + f.Bottom) / 2};
    Press(held.X, held.Y);
    MoveTo(held.X - 50, held.Y - 41);
    want.Drag(frame.Frame());
    expectScreen("moved");
    Release(held.X - 50, held.Y - 41);
    want.Release();
    expectScreen("moved and let go");
    EXPECT_EQ(frame.KeptBytes(), MadeBytes(d));

    // Other parts come into view under the frame.
    ScrollTo(1.0 - c.sx, 1.0 - c.sy);
    expectScreen("scrolled");
    ScrollTo(0.5, 0.5);
    expectScreen("scrolled back");
    EXPECT_EQ(frame.KeptBytes(), MadeBytes(d));

    if (c.take) {
      TRect taken;
      ASSERT_TRUE(frame.Finish(taken));
      EXPECT_EQ(taken, frame.Frame());
    } else {
      frame.Cancel();
      want.Cancel();
    }
    s.display.RunUntilIdle();
    expectScreen("ended");
    EXPECT_EQ(frame.KeptBytes(), 0u);
    ScrollTo(c.sy, 1.0 - c.sx);
    expectScreen("ended, scrolled");
    // Made whole, it is the whole copy's crop, byte for byte.
    EXPECT_SAME(DisplayRows(image), want.View());
  }
}

// At 200 % the frame makes nothing of the display that is not shown, and
// keeps what it draws over only where it is made.
TEST_F(HandCutFrameShown, AFrameAtTwoHundredPercentKeepsOnlyWhatIsShown) {
  g_cropPicture = GrainPicture(2401, 1801);
  TZoomedDisplay* d = Show(2.0f, 0.5, 0.5);
  const std::size_t madeBefore = MadeBytes(d);
  const std::size_t whole = std::size_t(d->Width()) * std::size_t(d->Height()) * 3;
  THandCutFrame frame(image);
  frame.Start(100, 100, d->Width() - 100, d->Height() - 100);
  s.display.RunUntilIdle();
  EXPECT_EQ(MadeBytes(d), madeBefore);
  EXPECT_EQ(frame.KeptBytes(), madeBefore);
  EXPECT_LT(frame.KeptBytes() * 20, whole);
  // A drag of the far corner, out of view, makes nothing there.
  image->OnMouseDown(image, TMouseButton::mbLeft, 0, d->Width() - 100, d->Height() - 100);
  image->OnMouseMove(image, ssLeft, d->Width() - 300, d->Height() - 250);
  image->OnMouseUp(image, TMouseButton::mbLeft, 0, d->Width() - 300, d->Height() - 250);
  s.display.RunUntilIdle();
  EXPECT_EQ(MadeBytes(d), madeBefore);
  EXPECT_FALSE(d->IsMade(d->Width() - 300, d->Height() - 250));
  EXPECT_EQ(frame.KeptBytes(), madeBefore);
  frame.Cancel();
  EXPECT_EQ(frame.KeptBytes(), 0u);
  // A frame gone while its crop is under way draws on nothing made after it.
  {
    THandCutFrame gone(image);
    gone.Start(100, 100, 400, 300);
  }
  ScrollTo(0.0, 0.0);
  EXPECT_TRUE(d->IsMade(0, 0));
}

// A frame let go on its anchor leaves its marks; a frame drawn from the
// corner after it takes off those under its own marks as it goes, and the
// rest stay until it is let go.
TEST_F(HandCutFrameShown, MarksLeftByAFrameLetGoOnItsAnchorComeOffUnderTheNext) {
  g_cropPicture = GrainPicture(301, 203);
  struct Case {
    TPoint anchor;
    TPoint moves[3];
  } cases[] = {
      {{3, 3}, {{40, 30}, {2, 2}, {5, 1}}},
      {{5, 2}, {{1, 40}, {30, 4}, {0, 0}}},
      {{150, 100}, {{160, 120}, {4, 4}, {2, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anchor.X << "," << c.anchor.Y);
    TZoomedDisplay* d = Show(1.0f, 0.0, 0.0);
    const std::unique_ptr<TBitmap> whole = StretchCopy(g_cropPicture.get(), d->Width(), d->Height());
    TWholeCopyCrop want(BitmapRows(whole.get()));
    THandCutFrame frame(image);
    frame.Start(c.anchor.X, c.anchor.Y, c.anchor.X, c.anchor.Y);
    want.Start(frame.Frame());
    s.display.AdvanceTime(200);
    want.Tick(0);
    want.Tick(1);
    // Held and let go without a move: the frame is one pixel, so empty.
    Press(c.anchor.X, c.anchor.Y);
    Release(c.anchor.X, c.anchor.Y);
    want.LetGoOnAnchor();
    ASSERT_EQ(frame.Frame(), (TRect{0, 0, 0, 0}));
    EXPECT_EQ(FirstScreenDifference(want.View()), (TPoint{-1, -1})) << "let go";
    Press(0, 0);
    for (TPoint m : c.moves) {
      MoveTo(m.X, m.Y);
      want.Drag(frame.Frame());
      EXPECT_EQ(FirstScreenDifference(want.View()), (TPoint{-1, -1})) << "to " << m.X << "," << m.Y;
    }
    // The last case ends on the anchor again: a second frame let go.
    Release(c.moves[2].X, c.moves[2].Y);
    if (frame.Frame() == TRect{0, 0, 0, 0}) want.LetGoOnAnchor();
    else want.Release();
    EXPECT_EQ(FirstScreenDifference(want.View()), (TPoint{-1, -1})) << "let go again";
    EXPECT_SAME(DisplayRows(image), want.View());
  }
}

// The frame's drawing goes row by row over all cores: the same bytes for
// any number of threads, those of the whole copy's crop.
TEST_F(HandCutFrameShown, TheSameBytesOnAnyNumberOfThreads) {
  g_cropPicture = GrainPicture(613, 419);
  struct TThreadsBack {
    ~TThreadsBack() { SetParallelThreadCount(0); }
  } back;
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    SetParallelThreadCount(threads);
    TZoomedDisplay* d = Show(2.0f, 0.4, 0.6);
    const std::unique_ptr<TBitmap> whole = StretchCopy(g_cropPicture.get(), d->Width(), d->Height());
    TWholeCopyCrop want(BitmapRows(whole.get()));
    THandCutFrame frame(image);
    frame.Start(-5, 17, d->Width() - 200, d->Height() + 9);
    want.Start(frame.Frame());
    const TRect f = frame.Frame();
    Press(f.Left, f.Top);
    MoveTo(f.Left + 301, f.Top + 203);
    want.Drag(frame.Frame());
    Release(f.Left + 301, f.Top + 203);
    want.Release();
    ScrollTo(1.0, 0.0);
    EXPECT_SAME(DisplayRows(image), want.View());
  }
}

}  // namespace
