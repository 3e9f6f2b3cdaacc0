#include "app/main/uMain_View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/pixels/BitmapRows.h"
#include "app/tools/AntLine.h"
#include "app/tools/HandCutFrame.h"
#include "app/tools/RectFrame.h"
#include "app/tools/RoundCursor.h"
#include "app/tools/MyImage.h"
#include "tests/app/HeadlessForms.h"
#include "tests/app/tools/SelectionSupport.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/user/User.h"

namespace {

TEST(ZoomTable, HoldsTheSevenStepsAscending) {
  const float expected[7] = {0.167f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ZoomTable[i], expected[i]);
}

TEST(StepZoom, GoesToTheNextTableValueStrictlyBeyond) {
  struct Case {
    float from;
    int direction;
    bool moved;
    float to;
  } cases[] = {
      {0.6f, -1, true, 0.5f},    {0.6f, +1, true, 0.75f},  {0.15f, +1, true, 0.167f},
      {0.15f, -1, false, 0.15f}, {0.167f, -1, false, 0.167f}, {0.167f, +1, true, 0.25f},
      {1.0f, +1, true, 1.5f},    {1.0f, -1, true, 0.75f},  {2.0f, +1, false, 2.0f},
      {2.0f, -1, true, 1.5f},    {0.0f, +1, true, 0.167f}, {0.6f, 0, true, 0.6f},
      {3.0f, -1, true, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " by " << c.direction);
    float z = c.from;
    EXPECT_EQ(StepZoom(z, c.direction), c.moved);
    EXPECT_EQ(z, c.to);
  }
}

TEST(StepZoom, RefusesAStepUpPastTheLargestDisplay) {
  struct Case {
    int w, h;
    float from;
    bool moved;
    float to;
  } cases[] = {
      {40000, 300, 1.0f, true, 1.5f},     // 60000 pixels still fit
      {40000, 300, 1.5f, false, 1.5f},    // 80000 would not
      {300, 43691, 1.0f, false, 1.0f},    // 65536.5 would not
      {300, 43690, 1.0f, true, 1.5f},     // 65535 exactly fits
      {4000, 3000, 2.0f, false, 2.0f},    // the table's end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.from);
    float z = c.from;
    EXPECT_EQ(StepZoom(z, +1, c.w, c.h), c.moved);
    EXPECT_EQ(z, c.to);
  }
  float z = 0.6f;
  EXPECT_TRUE(StepZoom(z, -1, 40000, 40000));
  EXPECT_EQ(z, 0.5f);
}

TEST(FitZoom, FitsTheBoxLessItsBorderNeverEnlarging) {
  struct Case {
    int w, h, boxW, boxH;
    float zoom;
    int displayW, displayH;
  } cases[] = {
      {4000, 3000, 604, 454, 0.15f, 600, 450},
      // 446/3000 as a single lies just below the true value.
      {4000, 3000, 600, 450, float(446.0L / 3000.0L), 594, 445},
      {300, 200, 604, 454, 1.0f, 300, 200},
      {300, 200, 304, 204, 1.0f, 300, 200},
      {300, 200, 154, 454, 0.5f, 150, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH);
    const float z = FitZoom(c.w, c.h, c.boxW, c.boxH);
    EXPECT_EQ(z, c.zoom);
    const TSize d = DisplaySize(c.w, c.h, z);
    EXPECT_EQ(d.cx, c.displayW);
    EXPECT_EQ(d.cy, c.displayH);
  }
  EXPECT_LT(float(446.0L / 3000.0L), 446.0 / 3000.0);
}

TEST(FitZoom, StaysPositiveAndKeepsTheDisplayInRange) {
  struct Case {
    int w, h, boxW, boxH;
  } cases[] = {
      {4000, 3000, 4, 4},  {4000, 3000, 0, 0},   {4000, 3000, -50, 300}, {10, 10, 3, 100},
      {100000, 10, 200000, 200000}, {7, 300000, 50, 50}, {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH);
    const float z = FitZoom(c.w, c.h, c.boxW, c.boxH);
    EXPECT_GT(z, 0.0f);
    EXPECT_LE(z, 1.0f);
    // Unclamped, the display the zoom gives is 1..65535 on both sides.
    for (int side : {c.w, c.h}) {
      const double len = std::floor(double(side) * double(z));
      EXPECT_GE(len, 1.0) << side;
      EXPECT_LE(len, 65535.0) << side;
    }
  }
  EXPECT_EQ(FitZoom(0, 100, 600, 400), 1.0f);
  EXPECT_EQ(FitZoom(100, -3, 600, 400), 1.0f);
}

TEST(DisplaySize, FloorsAndClampsToSixteenBitsWithoutWrapping) {
  struct Case {
    int w, h;
    float zoom;
    int displayW, displayH;
  } cases[] = {
      {4000, 3000, 0.167f, 667, 500},  {1001, 999, 1.5f, 1501, 1498}, {40000, 300, 2.0f, 65535, 600},
      {4000, 3000, 0.0f, 1, 1},        {4000, 3000, -1.0f, 1, 1},     {3, 3, 0.1f, 1, 1},
      {4000, 3000, std::numeric_limits<float>::quiet_NaN(), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.zoom);
    const TSize d = DisplaySize(c.w, c.h, c.zoom);
    EXPECT_EQ(d.cx, c.displayW);
    EXPECT_EQ(d.cy, c.displayH);
  }
}

// Two-pixel stripes of black and white.
std::unique_ptr<TBitmap> Stripes(int w, int h, TPixelFormat format) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<Byte*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x) p[3 * x] = p[3 * x + 1] = p[3 * x + 2] = (x / 2) % 2 ? 255 : 0;
  }
  b->SetPixelFormat(format);
  return b;
}

TEST(StretchCopy, AveragesWhatItShrinksAndConvertsTheSource) {
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    auto source = Stripes(64, 8, format);
    auto copy = StretchCopy(source.get(), 16, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(source->PixelFormat(), pf24bit);
    EXPECT_EQ(copy->PixelFormat(), pf24bit);
    ASSERT_EQ(copy->Width(), 16);
    ASSERT_EQ(copy->Height(), 2);
    // Each output pixel covers a black and a white stripe: a mid grey,
    // where keeping or dropping pixels would give black or white.
    for (int y = 0; y < 2; ++y) {
      const auto* p = static_cast<const Byte*>(copy->ScanLine(y));
      for (int x = 0; x < 16 * 3; ++x) EXPECT_NEAR(p[x], 128, 1) << x;
    }
  }
  auto source = Stripes(10, 10, pf24bit);
  auto clamped = StretchCopy(source.get(), 0, 70000);
  ASSERT_NE(clamped, nullptr);
  EXPECT_EQ(clamped->Width(), 1);
  EXPECT_EQ(clamped->Height(), 65535);
  EXPECT_EQ(StretchCopy(nullptr, 10, 10), nullptr);
  TBitmap empty;
  EXPECT_EQ(StretchCopy(&empty, 10, 10), nullptr);
}

class CentrePictureTest : public ScrolledImageFixture {
 protected:
  void ShowPicture(int w, int h) {
    TBitmap b(w, h, pf24bit);
    image->Picture()->Assign(&b);
  }
};

TEST_F(CentrePictureTest, SmallPictureSitsCentredWithAMargin) {
  struct Case {
    int w, h, left, top;
  } cases[] = {{300, 200, 150, 125}, {600, 450, 0, 0}, {301, 201, 149, 124}, {1, 1, 299, 224}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    ShowPicture(c.w, c.h);
    CentrePicture(image, box);
    s.display.RunUntilIdle();
    EXPECT_TRUE(image->AutoSize());
    EXPECT_TRUE(image->Stretch());
    EXPECT_EQ(image->Width(), c.w);
    EXPECT_EQ(image->Height(), c.h);
    EXPECT_EQ(image->Left(), c.left);
    EXPECT_EQ(image->Top(), c.top);
    EXPECT_EQ(box->ScrollPos().X, 0);
    EXPECT_EQ(box->ScrollPos().Y, 0);
  }
}

TEST_F(CentrePictureTest, LargePictureStartsScrolledToItsCentre) {
  ShowPicture(1000, 800);
  CentrePicture(image, box);
  s.display.RunUntilIdle();
  const int cw = box->ClientWidth(), ch = box->ClientHeight();
  EXPECT_EQ(box->ScrollPos().X, (1000 - cw) / 2);
  EXPECT_EQ(box->ScrollPos().Y, (800 - ch) / 2);
  // The control sits at 0 of the scrolled content, so shifted by the position.
  EXPECT_EQ(image->Left(), -box->ScrollPos().X);
  EXPECT_EQ(image->Top(), -box->ScrollPos().Y);
  // Centring again after a smaller picture brings it back unscrolled.
  ShowPicture(100, 50);
  CentrePicture(image, box);
  EXPECT_EQ(box->ScrollPos().X, 0);
  EXPECT_EQ(box->ScrollPos().Y, 0);
  EXPECT_EQ(image->Left(), 250);
  EXPECT_EQ(image->Top(), 200);
}

// ---- The display made where it is seen ------------------------------------------------------

// The picture a zoomed display reads, as WorkImage is for the wizard's.
std::unique_ptr<TBitmap> g_viewPicture;

class ZoomedDisplayTest : public CentrePictureTest {
 protected:
  void TearDown() override {
    g_viewPicture.reset();
    CentrePictureTest::TearDown();
  }
  static const TBitmap* Held() { return g_viewPicture.get(); }
  // A new display of the held picture at the zoom, in the control, centred.
  TZoomedDisplay* Show(float zoom) {
    const TSize size = DisplaySize(g_viewPicture->Width(), g_viewPicture->Height(), zoom);
    std::unique_ptr<TZoomedDisplay> d = ZoomedDisplay(g_viewPicture.get(), Held, size.cx, size.cy);
    TZoomedDisplay* shown = d.get();
    image->Picture()->TakeGraphic(std::move(d));
    CentrePicture(image, box);
    s.display.RunUntilIdle();
    return shown;
  }
  // What the screen shows of the control inside the box, against the whole
  // copy at the same zoom: the first differing display pixel, or (-1, -1).
  TPoint FirstScreenDifference(const TBitmap& whole) {
    RECT window{};
    GetWindowRect(form->Handle(), &window);
    const TPoint at = image->ClientToScreen(TPoint{0, 0});
    const TPoint client = box->ClientToScreen(TPoint{0, 0});
    const int x0 = std::max(client.X, at.X), x1 = std::min(client.X + box->ClientWidth(), at.X + whole.Width());
    const int y0 = std::max(client.Y, at.Y), y1 = std::min(client.Y + box->ClientHeight(), at.Y + whole.Height());
    EXPECT_LT(x0, x1);
    EXPECT_LT(y0, y1);
    for (int y = y0; y < y1; ++y) {
      const auto* row = static_cast<const Byte*>(whole.ScanLine(y - at.Y));
      for (int x = x0; x < x1; ++x) {
        const Byte* p = row + std::ptrdiff_t(x - at.X) * 3;
        if (s.display.PixelAt(form->Handle(), x - window.Left, y - window.Top) != RGB(p[2], p[1], p[0]))
          return TPoint{x - at.X, y - at.Y};
      }
    }
    return TPoint{-1, -1};
  }
};

// At every zoom and wherever the box is scrolled to, the screen shows what a
// whole copy shows there, and the parts never in view are never made.
TEST_F(ZoomedDisplayTest, ShowsWhatAWholeCopyShowsWhereverItIsScrolled) {
  g_viewPicture = GrainPicture(1001, 757);
  for (float zoom : {0.167f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    TZoomedDisplay* d = Show(zoom);
    const std::unique_ptr<TBitmap> whole = StretchCopy(g_viewPicture.get(), d->Width(), d->Height());
    ASSERT_EQ(d->Width(), whole->Width());
    ASSERT_EQ(d->Height(), whole->Height());
    EXPECT_EQ(image->Width(), d->Width());
    EXPECT_EQ(FirstScreenDifference(*whole), (TPoint{-1, -1})) << "centred";
    if (zoom >= 1.5f) {
      // Centred, the corners are far from what is shown: never made.
      EXPECT_FALSE(d->IsMade(0, 0));
      EXPECT_FALSE(d->IsMade(d->Width() - 1, d->Height() - 1));
      EXPECT_TRUE(d->IsMade(d->Width() / 2, d->Height() / 2));
    }
    const int maxX = std::max(0, d->Width() - box->ClientWidth()), maxY = std::max(0, d->Height() - box->ClientHeight());
    // Scrolled in turn without a new display: to the far corner, to the
    // start, to odd places and by a few pixels (the scroll moves what is
    // on screen and paints only what comes into view).
    const TPoint places[] = {{maxX, maxY}, {0, 0}, {maxX / 3 + 37, maxY / 2 + 113}, {maxX / 3 + 42, maxY / 2 + 110},
                             {maxX, 0}, {0, maxY}};
    for (TPoint p : places) {
      box->SetScrollPos(p);
      s.display.RunUntilIdle();
      EXPECT_EQ(FirstScreenDifference(*whole), (TPoint{-1, -1})) << "scrolled to " << p.X << "," << p.Y;
    }
    // Made whole, it is the whole copy, byte for byte.
    EXPECT_SAME(DisplayRows(image), BitmapRows(whole.get()));
  }
}

// Parts asked for are made, with exactly the whole copy's bytes, and only
// those tiles: a shared display is copied only where it is made, the
// other holder keeps its pixels, and both are right wherever they are made.
TEST_F(ZoomedDisplayTest, MakesOnlyThePartsAskedForAndCopiesOnlyThoseWhenShared) {
  g_viewPicture = GrainPicture(733, 521);
  for (float zoom : {0.5f, 1.0f, 2.0f}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    const TSize size = DisplaySize(733, 521, zoom);
    std::unique_ptr<TZoomedDisplay> d = ZoomedDisplay(g_viewPicture.get(), Held, size.cx, size.cy);
    const std::unique_ptr<TBitmap> whole = StretchCopy(g_viewPicture.get(), size.cx, size.cy);
    const int t = TZoomedDisplay::TileSize;
    d->Make(TRect{t + 5, 3, t + 6, 2 * t});  // one column of tiles: (1, 0) and (1, 1)
    EXPECT_TRUE(d->IsMade(t, 0));
    EXPECT_TRUE(d->IsMade(2 * t - 1, 2 * t - 1));
    EXPECT_FALSE(d->IsMade(t - 1, 0));
    EXPECT_FALSE(d->IsMade(2 * t, 0));
    EXPECT_FALSE(d->IsMade(t, 2 * t));
    const RowImage w = BitmapRows(whole.get());
    auto sameIn = [&](const TBitmap& b, int x0, int y0, int x1, int y1) {
      for (int y = y0; y < std::min(y1, size.cy); ++y)
        if (std::memcmp(static_cast<const Byte*>(b.ScanLine(y)) + x0 * 3, w.Row(y) + x0 * 3,
                        std::size_t(std::min(x1, size.cx) - x0) * 3) != 0)
          return false;
      return true;
    };
    EXPECT_TRUE(sameIn(*d, t, 0, 2 * t, 2 * t));
    // A second holder; drawing on the first copies what is made, only.
    std::unique_ptr<TZoomedDisplay> kept = d->Share();
    EXPECT_TRUE(d->SharesPixels());
    d->OwnPixels();
    EXPECT_FALSE(d->SharesPixels());
    EXPECT_TRUE(d->IsMade(t, 0));
    EXPECT_TRUE(sameIn(*d, t, 0, 2 * t, 2 * t));
    std::memset(d->ScanLine(10), 0, 3 * std::size_t(size.cx));
    EXPECT_TRUE(sameIn(*kept, t, 0, 2 * t, 2 * t));
    // Each makes the rest on its own.
    d->MakeAll();
    kept->MakeAll();
    EXPECT_SAME(BitmapRows(kept.get()), w);
    std::memcpy(d->ScanLine(10), w.Row(10), 3 * std::size_t(size.cx));
    EXPECT_SAME(BitmapRows(d.get()), w);
  }
}

// Once the holder gives another picture, the display reads nothing more:
// what is not made stays so, and nothing reads the picture that is gone.
TEST_F(ZoomedDisplayTest, MakesNothingOnceThePictureIsGone) {
  g_viewPicture = GrainPicture(400, 300);
  std::unique_ptr<TZoomedDisplay> d = ZoomedDisplay(g_viewPicture.get(), Held, 800, 600);
  d->Make(TRect{0, 0, 10, 10});
  EXPECT_TRUE(d->IsMade(0, 0));
  g_viewPicture = GrainPicture(400, 300);  // another picture of the same size
  d->MakeAll();
  EXPECT_FALSE(d->IsMade(799, 599));
  g_viewPicture.reset();
  d->MakeAll();
  EXPECT_FALSE(d->IsMade(799, 599));
  // Without a holder it is made whole at once and holds nothing.
  auto picture = GrainPicture(50, 40);
  std::unique_ptr<TZoomedDisplay> whole = ZoomedDisplay(picture.get(), nullptr, 77, 61);
  picture.reset();
  EXPECT_TRUE(whole->IsMade(76, 60));
  EXPECT_EQ(ZoomedDisplay(nullptr, Held, 10, 10), nullptr);
}

// A change of a part of the picture remakes only the tiles whose pixels
// read it: the screen then shows what a fresh display shows, only that part
// of the window is painted again, tiles away from it keep what they had, and
// a display shared before (the one kept for the next page) shows the change
// too once made.
TEST_F(ZoomedDisplayTest, AChangedPartRemakesOnlyItsTilesAsAFreshDisplayShows) {
  struct Part {
    double x0, y0, x1, y1;  // fractions of the picture
    int dx, dy, dw, dh;     // then moved and sized by these pixels
  };
  const Part parts[] = {
      {0, 0, 0, 0, 0, 0, 7, 5},              // the top left corner
      {1, 1, 1, 1, -11, -7, 11, 7},          // the bottom right corner
      {0.41, 0.37, 0.41, 0.37, 3, 1, 13, 19},  // an odd part inside
      {0, 0.5, 1, 0.5, 0, 0, 0, 1},          // one row across, to both edges
      {0.5, 0, 0.5, 1, 0, 0, 1, 0},          // one column down, to both edges
  };
  struct Zoom {
    float zoom;
    int w, h;
  };
  // A small zoom needs a larger picture for more than one tile; a large
  // one a smaller picture for a display a few tiles past the box, with
  // tiles out of view.
  const Zoom zooms[] = {{0.128f, 1409, 1093}, {0.6f, 701, 533}, {1.0f, 701, 533}, {1.5f, 433, 331}, {2.0f, 433, 331}};
  const int t = TZoomedDisplay::TileSize;
  for (const Zoom& z : zooms) {
    // Each part changes a fresh copy of one picture, whose display before
    // the change is the same for all.
    const std::unique_ptr<TBitmap> picture = GrainPicture(z.w, z.h);
    const TSize size = DisplaySize(z.w, z.h, z.zoom);
    const std::unique_ptr<TBitmap> before = StretchCopy(picture.get(), size.cx, size.cy);
    for (const Part& p : parts) {
      SCOPED_TRACE(testing::Message() << "zoom " << z.zoom << " part " << (&p - parts));
      g_viewPicture = BitmapFromRows(BitmapRows(picture.get()));
      const TRect part{int(p.x0 * z.w) + p.dx, int(p.y0 * z.h) + p.dy, int(p.x1 * z.w) + p.dx + p.dw,
                       int(p.y1 * z.h) + p.dy + p.dh};
      TZoomedDisplay* d = Show(z.zoom);
      ASSERT_EQ(d->Width(), before->Width());
      ASSERT_EQ(d->Height(), before->Height());
      const std::unique_ptr<TZoomedDisplay> kept = d->Share();
      // Every tile made and marked, behind the screen's back, at one pixel.
      d->OwnPixels();
      d->MakeAll();
      s.display.RunUntilIdle();
      auto mark = [](int c, int r) { return TPoint{c * t + 1 + (c + r) % 7, r * t + 2 + (c * 3 + r) % 5}; };
      const int columns = (d->Width() + t - 1) / t, rows = (d->Height() + t - 1) / t;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
          if (const TPoint m = mark(c, r); m.X < d->Width() && m.Y < d->Height())
            for (int k = 0; k < 3; ++k) static_cast<Byte*>(d->ScanLine(m.Y))[m.X * 3 + k] ^= 0xFF;
      // The picture changes in the part, every pixel of it.
      for (int y = std::max(part.Top, 0); y < std::min(part.Bottom, z.h); ++y)
        for (int x = std::max(part.Left, 0); x < std::min(part.Right, z.w); ++x)
          static_cast<Byte*>(g_viewPicture->ScanLine(y))[x * 3 + 1] ^= 0x5A;
      const long long copies = StretchCopiesMade();
      ASSERT_TRUE(ShowPictureChange(image, g_viewPicture.get(), part));
      s.display.RunUntilIdle();
      EXPECT_EQ(StretchCopiesMade(), copies);
      EXPECT_EQ(image->Picture()->Graphic(), d);
      const std::unique_ptr<TBitmap> fresh = StretchCopy(g_viewPicture.get(), d->Width(), d->Height());
      // The marks were never painted: the screen is the fresh display.
      EXPECT_EQ(FirstScreenDifference(*fresh), (TPoint{-1, -1}));
      // Made whole: each tile is the fresh one's, or kept with its mark
      // where nothing it shows changed; tiles away from the part are kept.
      d->MakeAll();
      const double sx = double(d->Width()) / z.w, sy = double(d->Height()) / z.h;
      const TRect near{int(std::floor(part.Left * sx)) - 3, int(std::floor(part.Top * sy)) - 3,
                       int(std::ceil(part.Right * sx)) + 3, int(std::ceil(part.Bottom * sy)) + 3};
      int keptTiles = 0, remade = 0;
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
          const TPoint m = mark(c, r);
          const bool marked = m.X < d->Width() && m.Y < d->Height();
          bool untouched = false;
          if (marked) {
            const Byte* now = static_cast<const Byte*>(d->ScanLine(m.Y)) + m.X * 3;
            const Byte* was = static_cast<const Byte*>(before->ScanLine(m.Y)) + m.X * 3;
            untouched = now[0] == Byte(~was[0]) && now[1] == Byte(~was[1]) && now[2] == Byte(~was[2]);
          }
          const bool far = c * t >= near.Right || (c + 1) * t <= near.Left || r * t >= near.Bottom ||
                           (r + 1) * t <= near.Top;
          if (marked && far) EXPECT_TRUE(untouched) << "tile " << c << "," << r << " remade";
          (untouched ? keptTiles : remade) += 1;
          for (int y = r * t; y < std::min((r + 1) * t, d->Height()); ++y) {
            const Byte* nowRow = static_cast<const Byte*>(d->ScanLine(y));
            const Byte* wantRow = static_cast<const Byte*>(fresh->ScanLine(y));
            const Byte* wasRow = static_cast<const Byte*>(before->ScanLine(y));
            const int x0 = c * t, x1 = std::min((c + 1) * t, d->Width());
            // A row alike needs no closer look, unless it holds the mark.
            if (!(untouched && y == m.Y) && std::memcmp(nowRow + x0 * 3, wantRow + x0 * 3, std::size_t(x1 - x0) * 3) == 0)
              continue;
            for (int x = x0; x < x1; ++x) {
              const Byte* want = wantRow + x * 3;
              if (untouched && x == m.X && y == m.Y) {
                // Kept, so nothing of it may have changed.
                ASSERT_EQ(std::memcmp(wasRow + x * 3, want, 3), 0)
                    << "pixel " << x << "," << y << " changed but its tile was kept";
              } else if (std::memcmp(nowRow + x * 3, want, 3) != 0) {
                FAIL() << "pixel " << x << "," << y;
              }
            }
          }
        }
      EXPECT_GT(remade, 0);
      if (columns * rows > 9) EXPECT_GT(keptTiles, 0);
      // The display shared before the change, and one shared from it, show
      // the change too.
      std::unique_ptr<TZoomedDisplay> next = kept->Share();
      kept->MakeAll();
      next->MakeAll();
      EXPECT_SAME(BitmapRows(kept.get()), BitmapRows(fresh.get()));
      EXPECT_SAME(BitmapRows(next.get()), BitmapRows(fresh.get()));
    }
  }
  // A display of another picture is left to be made anew by the caller.
  auto other = GrainPicture(30, 20);
  EXPECT_FALSE(ShowPictureChange(image, other.get(), TRect{0, 0, 5, 5}));
  EXPECT_FALSE(ShowPictureChange(nullptr, g_viewPicture.get(), TRect{0, 0, 5, 5}));
}

// A hook hears of each block of tiles as it is made, after its pixels are
// the whole copy's, and what it draws there is what the screen shows; parts
// made before it was set, and a shared copy, are left as they were.
TEST_F(ZoomedDisplayTest, AHookDrawsOverEachBlockAsItIsMade) {
  g_viewPicture = GrainPicture(1001, 757);
  TZoomedDisplay* d = Show(2.0f);
  const std::unique_ptr<TBitmap> whole = StretchCopy(g_viewPicture.get(), d->Width(), d->Height());
  const std::unique_ptr<TZoomedDisplay> kept = d->Share();
  const int t = TZoomedDisplay::TileSize;
  const int columns = (d->Width() + t - 1) / t, rows = (d->Height() + t - 1) / t;
  std::vector<bool> before(std::size_t(columns * rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) before[std::size_t(r * columns + c)] = d->IsMade(c * t, r * t);
  std::vector<TRect> heard;
  bool madeWhenHeard = true, wholeWhenHeard = true;
  d->SetOnMade([&](const TRect& part) {
    heard.push_back(part);
    madeWhenHeard = madeWhenHeard && d->IsMade(part.Left, part.Top) && d->IsMade(part.Right - 1, part.Bottom - 1);
    d->OwnPixels();
    for (int y = part.Top; y < part.Bottom; ++y) {
      auto* row = static_cast<Byte*>(d->ScanLine(y));
      const auto* want = static_cast<const Byte*>(whole->ScanLine(y));
      for (int i = part.Left * 3; i < part.Right * 3; ++i) {
        wholeWhenHeard = wholeWhenHeard && row[i] == want[i];
        row[i] = Byte(~row[i]);
      }
    }
  });
  box->SetScrollPos(TPoint{0, 0});
  s.display.RunUntilIdle();
  d->Make(TRect{d->Width() - 5, d->Height() - 5, d->Width(), d->Height()});
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(madeWhenHeard);
  EXPECT_TRUE(wholeWhenHeard);
  // Each tile made since is heard of once, in whole tiles; no other is.
  std::vector<int> times(before.size());
  for (const TRect& p : heard) {
    EXPECT_EQ(p.Left % t, 0);
    EXPECT_EQ(p.Top % t, 0);
    EXPECT_TRUE(p.Right % t == 0 || p.Right == d->Width());
    EXPECT_TRUE(p.Bottom % t == 0 || p.Bottom == d->Height());
    for (int r = p.Top / t; r * t < p.Bottom; ++r)
      for (int c = p.Left / t; c * t < p.Right; ++c) ++times[std::size_t(r * columns + c)];
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const std::size_t i = std::size_t(r * columns + c);
      EXPECT_EQ(times[i], !before[i] && d->IsMade(c * t, r * t) ? 1 : 0) << c << "," << r;
    }
  // Made again, nothing is heard.
  const std::size_t count = heard.size();
  d->Make(TRect{0, 0, 300, 300});
  EXPECT_EQ(heard.size(), count);
  // The screen shows the drawing on the new tiles, the whole copy elsewhere.
  std::unique_ptr<TBitmap> want = StretchCopy(g_viewPicture.get(), d->Width(), d->Height());
  for (int y = 0; y < d->Height(); ++y) {
    auto* row = static_cast<Byte*>(want->ScanLine(y));
    for (int x = 0; x < d->Width(); ++x)
      if (!before[std::size_t((y / t) * columns + x / t)] && d->IsMade(x, y))
        for (int k = 0; k < 3; ++k) row[x * 3 + k] = Byte(~row[x * 3 + k]);
  }
  EXPECT_EQ(FirstScreenDifference(*want), (TPoint{-1, -1}));
  // The shared copy draws nothing and keeps the picture's bytes.
  kept->MakeAll();
  EXPECT_EQ(heard.size(), count);
  EXPECT_SAME(BitmapRows(kept.get()), BitmapRows(whole.get()));
  d->SetOnMade(nullptr);
  d->MakeAll();
  EXPECT_EQ(heard.size(), count);
}

// The eraser's outline inverts display pixels in place: where it reaches
// into parts never made, they are made first, so taking it away leaves the
// whole copy's bytes.
TEST_F(ZoomedDisplayTest, TheEraserOutlineNearUnmadePartsLeavesTheDisplayClean) {
  g_viewPicture = GrainPicture(1001, 757);
  auto* eraser = new TMyImage(form);
  eraser->SetParent(box);
  image->SetParent(nullptr);
  image = eraser;
  TRoundCursor cursor(eraser);
  TZoomedDisplay* d = Show(2.0f);
  const std::unique_ptr<TBitmap> whole = StretchCopy(g_viewPicture.get(), d->Width(), d->Height());
  // The last column and row in view, then past them: the circle reaches
  // tiles the paint never made.
  const TPoint at{box->ClientWidth() - 1 - image->Left(), box->ClientHeight() - 1 - image->Top()};
  ASSERT_FALSE(d->IsMade(at.X + 220, at.Y));
  // Each outline is drawn, then the box scrolls it into view (the paint
  // makes what comes in), then the outline is taken off. The wheel keeps
  // the radius within the margin; a larger one reaches past it.
  for (int r : {220, 50}) {
    image->OnMouseMove(image, TShiftState{}, at.X, at.Y);
    cursor.SetRadius(r);
    s.display.RunUntilIdle();
    box->SetScrollPos(TPoint{box->ScrollPos().X + 150, box->ScrollPos().Y + 150});
    s.display.RunUntilIdle();
    image->OnMouseMove(image, TShiftState{}, at.X + TZoomedDisplay::Margin + TZoomedDisplay::TileSize, at.Y + 3);
  }
  eraser->OnMouseLeave(eraser);
  EXPECT_SAME(DisplayRows(image), BitmapRows(whole.get()));
}

// The lasso keeps the colour under each path pixel and puts it back: drawn
// past the part shown (a drag beyond the box), its path is made before it
// is drawn, and rescaled onto a new display the same holds.
TEST_F(ZoomedDisplayTest, TheLassoPastTheShownPartLeavesTheDisplayClean) {
  g_viewPicture = GrainPicture(1001, 757);
  TAntLine lasso(image);
  TZoomedDisplay* d = Show(2.0f);
  const std::unique_ptr<TBitmap> whole = StretchCopy(g_viewPicture.get(), d->Width(), d->Height());
  const int right = box->ClientWidth() - image->Left(), bottom = box->ClientHeight() - image->Top();
  const int beyond = TZoomedDisplay::Margin + 2 * TZoomedDisplay::TileSize;
  ASSERT_FALSE(d->IsMade(right + beyond, bottom + beyond));
  const TPoint corners[] = {{right - 200, bottom - 150}, {right + beyond, bottom - 120}, {right + beyond, bottom + beyond},
                            {right - 180, bottom + beyond / 2}};
  image->OnMouseDown(image, TMouseButton::mbLeft, TShiftState{}, corners[0].X, corners[0].Y);
  for (TPoint c : corners) image->OnMouseMove(image, ssLeft, c.X, c.Y);
  image->OnMouseUp(image, TMouseButton::mbLeft, TShiftState{}, corners[3].X, corners[3].Y);
  ASSERT_FALSE(lasso.Path().empty());
  lasso.DrawAnts();
  lasso.Clear(false);
  EXPECT_SAME(DisplayRows(image), BitmapRows(whole.get()));

  // Drawn again, then rescaled onto a new display at 1.5.
  d = Show(2.0f);
  image->OnMouseDown(image, TMouseButton::mbLeft, TShiftState{}, corners[0].X, corners[0].Y);
  for (TPoint c : corners) image->OnMouseMove(image, ssLeft, c.X, c.Y);
  image->OnMouseUp(image, TMouseButton::mbLeft, TShiftState{}, corners[3].X, corners[3].Y);
  d = Show(1.5f);
  lasso.Rescale(true, 0.75);
  ASSERT_FALSE(lasso.Path().empty());
  lasso.DrawAnts();
  lasso.Clear(false);
  const std::unique_ptr<TBitmap> smaller = StretchCopy(g_viewPicture.get(), d->Width(), d->Height());
  EXPECT_SAME(DisplayRows(image), BitmapRows(smaller.get()));
}

// The highlight step's rectangle keeps what is under its edges as it draws
// them: attached to a large display it makes nothing, drawn past the part
// shown it makes only along its edges, and taken off it leaves the whole
// copy's bytes, also after the box scrolled its edges into view.
TEST_F(ZoomedDisplayTest, TheRectangleMakesOnlyAlongItsEdgesAndLeavesTheDisplayClean) {
  g_viewPicture = GrainPicture(1001, 757);
  TRectFrame frame(image);
  TZoomedDisplay* d = Show(2.0f);
  frame.Attach();
  EXPECT_FALSE(d->IsMade(0, 0));
  const std::unique_ptr<TBitmap> whole = StretchCopy(g_viewPicture.get(), d->Width(), d->Height());
  const int right = box->ClientWidth() - image->Left(), bottom = box->ClientHeight() - image->Top();
  const int t = TZoomedDisplay::TileSize, beyond = TZoomedDisplay::Margin + 5 * t;
  const TPoint from{right - 300, bottom - 200}, to{right + beyond, bottom + beyond};
  // Inside the rectangle, tiles away from its edges and from what was shown.
  const TPoint inside{right + TZoomedDisplay::Margin + 2 * t + 64, bottom + TZoomedDisplay::Margin + 2 * t + 64};
  ASSERT_LT(inside.Y / t, (d->Height() - 1) / t);  // a tile row above the last
  image->OnMouseDown(image, TMouseButton::mbLeft, TShiftState{}, from.X, from.Y);
  image->OnMouseMove(image, ssLeft, to.X - 40, to.Y - 30);
  image->OnMouseMove(image, ssLeft, to.X, to.Y);
  image->OnMouseUp(image, TMouseButton::mbLeft, TShiftState{}, to.X, to.Y);
  ASSERT_TRUE(frame.HasRect());
  const TRect f = frame.Frame();
  EXPECT_TRUE(d->IsMade(f.Right, f.Bottom));
  EXPECT_TRUE(d->IsMade(f.Right, inside.Y));
  EXPECT_FALSE(d->IsMade(inside.X, inside.Y));
  for (int tick = 0; tick < 3; ++tick) frame.Timer()->OnTimer()(frame.Timer());
  box->SetScrollPos(TPoint{box->ScrollPos().X + 300, box->ScrollPos().Y + 300});
  s.display.RunUntilIdle();
  frame.Clear(false);
  EXPECT_SAME(DisplayRows(image), BitmapRows(whole.get()));
}

}  // namespace
