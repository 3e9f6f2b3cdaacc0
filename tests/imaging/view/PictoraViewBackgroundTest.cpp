// The image view's back buffer, pixel by pixel: every background style, the
// pixel grid at high zoom, and the background under a first layer that does
// not hide it (transparent pixels, an opacity below 255).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/view/pictoraview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/user/User.h"
#include "tests/imaging/view/PictoraViewFixture.h"

namespace {

// (r, g, b) of a colour as the buffer holds it.
struct TPvbRgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const TPvbRgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const TPvbRgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
TPvbRgb PvbOf(TColor c) {
  const TColor v = ColorToRGB(c);
  return {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)};
}
TPvbRgb PvbNot(TPvbRgb c) { return {255 - c.r, 255 - c.g, 255 - c.b}; }

// The background: red 0x99, green 0x66, blue 0x33.
const TColor kPvbBack = TColor(0x00336699);

class PictoraViewBackground : public PictoraViewFormTest {
 protected:
  void SetUp() override {
    PictoraViewFormTest::SetUp();
    savedScreen_ = VQViewScreen();
  }
  void TearDown() override {
    VQViewScreen() = savedScreen_;
    PictoraViewFormTest::TearDown();
  }
  // A one-pixel picture draws no layer: the background covers the buffer.
  void Styled(TVQBackgroundStyle style, int w = 1, int h = 1) {
    view->TVQView::SetBackground(kPvbBack);
    view->SetBackgroundStyle(style);
    Solid(w, h, TColor(0x00102030));
  }
  void Solid(int w, int h, TColor c) {
    view->GetImage()->Allocate(w, h, vqRGB24);
    view->GetImage()->Fill(double(c));
    view->Update();
    Compose();
  }
  void Compose() {
    view->Repaint();
    ProcessPendingMessages();
  }
  TPvbRgb At(int x, int y) {
    const Byte* p = static_cast<const Byte*>(view->BackBuffer()->ScanLine(y)) + 3 * x;
    return {p[2], p[1], p[0]};
  }
  TVQScreenInfo savedScreen_;
};

TEST_F(PictoraViewBackground, HatchStylesDrawTheirLinesInTheBackgroundColourOverWhite) {
  // 8 x 8 cells from the origin, bit 7 leftmost, lines through row and
  // column 7 of each cell.
  struct Case {
    TVQBackgroundStyle style;
    Byte rows[8];
  };
  const Case cases[] = {
      {vqbsHorizontal, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}},
      {vqbsVertical, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}},
      {vqbsFDiagonal, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
      {vqbsBDiagonal, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
      {vqbsCross, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF}},
      {vqbsDiagCross, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}},
  };
  const TPvbRgb back = PvbOf(kPvbBack), white{255, 255, 255};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    Styled(c.style);
    int wrong = 0;
    for (int y : {0, 1, 7, 8, 150, 157, 292, 299})
      for (int x = 0; x < 400; ++x) {
        const bool line = (c.rows[y % 8] >> (7 - x % 8)) & 1;
        if (!(At(x, y) == (line ? back : white)) && ++wrong <= 3)
          ADD_FAILURE() << x << "," << y << " is " << At(x, y) << ", wants " << (line ? back : white);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PictoraViewBackground, DiagonalsCrossTheAreaInTheComplement) {
  Styled(vqbsDiagonals);
  const TPvbRgb back = PvbOf(kPvbBack), line = PvbNot(back);
  // From corner to corner, the second one pixel in from the right.
  EXPECT_EQ(At(0, 0), line);
  EXPECT_EQ(At(399, 299), line);
  EXPECT_EQ(At(399, 0), line);
  EXPECT_EQ(At(0, 299), line);
  EXPECT_EQ(At(200, 150), line);
  EXPECT_EQ(At(199, 150), line);
  // Every row holds both lines and nothing else: at 400 x 300 each line
  // takes one or two pixels a row, near y = 0.75 x and y = 0.75 (399 - x).
  for (int y = 0; y < 300; ++y) {
    int first = 0, second = 0;
    for (int x = 0; x < 400; ++x) {
      const TPvbRgb p = At(x, y);
      if (p == back) continue;
      ASSERT_EQ(p, line) << x << "," << y;
      const double a = std::abs(y - 0.75 * x), b = std::abs(y - 0.75 * (399 - x));
      ASSERT_LE(std::min(a, b), 1.0) << x << "," << y;
      (a <= b ? first : second)++;
    }
    EXPECT_GE(first, 1) << y;
    EXPECT_GE(second, 1) << y;
    EXPECT_LE(first + second, 4) << y;
  }
}

TEST_F(PictoraViewBackground, CroppedFramesThePictureWithASunkenEdge) {
  view->SetCenter(true);
  Styled(vqbsCropped, 100, 50);  // at (150, 125) to (250, 175)
  ASSERT_EQ(view->OffsetX(), 150);
  ASSERT_EQ(view->OffsetY(), 125);
  const TPvbRgb face = PvbOf(clBtnFace);
  const TPvbRgb shadow = PvbOf(TColor(GetSysColor(COLOR_BTNSHADOW)));
  const TPvbRgb dark = PvbOf(TColor(GetSysColor(COLOR_3DDKSHADOW)));
  const TPvbRgb light = PvbOf(TColor(GetSysColor(COLOR_3DLIGHT)));
  const TPvbRgb highlight = PvbOf(TColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
  // The edge lies around the picture enlarged by the edge size (2 x 2):
  // shadow outside and dark inside at the top and left, highlight outside
  // and light inside at the bottom and right.
  EXPECT_EQ(At(148, 150), shadow);
  EXPECT_EQ(At(149, 150), dark);
  EXPECT_EQ(At(250, 150), light);
  EXPECT_EQ(At(251, 150), highlight);
  EXPECT_EQ(At(200, 123), shadow);
  EXPECT_EQ(At(200, 124), dark);
  EXPECT_EQ(At(200, 175), light);
  EXPECT_EQ(At(200, 176), highlight);
  for (TPoint p : {TPoint{147, 150}, TPoint{252, 150}, TPoint{200, 122}, TPoint{200, 177}, TPoint{0, 0},
                   TPoint{399, 299}})
    EXPECT_EQ(At(p.X, p.Y), face) << p.X << "," << p.Y;
  EXPECT_EQ(At(150, 125), (TPvbRgb{0x30, 0x20, 0x10}));  // the picture
  // A picture narrower than 2 pixels gets no edge.
  Styled(vqbsCropped, 1, 40);
  EXPECT_EQ(At(198, 150), face);
  EXPECT_EQ(At(197, 150), face);
}

TEST_F(PictoraViewBackground, CropShadowGradesAStripRightOfAndBelowThePicture) {
  view->SetCenter(true);
  Styled(vqbsCropShadow, 100, 50);  // at (150, 125) to (250, 175)
  const TPvbRgb face = PvbOf(clBtnFace);
  // Five columns right of the picture and five rows below it, each lighter
  // than the one before, then the face colour.
  std::vector<TPvbRgb> right, below;
  for (int i = 0; i < 5; ++i) right.push_back(At(250 + i, 150)), below.push_back(At(200, 175 + i));
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(right[i] == face) << i;
    EXPECT_FALSE(below[i] == face) << i;
    EXPECT_EQ(right[i], below[i]) << i;
    EXPECT_TRUE(right[i].r == right[i].g && right[i].g == right[i].b) << i;  // grey
    if (i) EXPECT_GT(right[i].r, right[i - 1].r) << i;
  }
  EXPECT_EQ(At(255, 150), face);
  EXPECT_EQ(At(200, 180), face);
  // Offset from the top-left corner: the strips start a few pixels in.
  EXPECT_EQ(At(250, 125), face);
  EXPECT_EQ(At(150, 175), face);
  EXPECT_EQ(At(100, 100), face);
}

TEST_F(PictoraViewBackground, GradientRunsDownFromTheBackgroundToTheEndColour) {
  view->GradientEndColor = TColor(0x00F0C080);  // red 0x80, green 0xC0, blue 0xF0
  Styled(vqbsGradient);
  const TPvbRgb top = PvbOf(kPvbBack), end = PvbOf(view->GradientEndColor);
  EXPECT_EQ(At(0, 0), top);
  EXPECT_EQ(At(399, 0), top);
  TPvbRgb before = top;
  for (int y = 0; y < 300; ++y) {
    const TPvbRgb row = At(0, y);
    for (int x : {1, 133, 399}) ASSERT_EQ(At(x, y), row) << x << "," << y;  // rows are even
    // Linear in the row, each channel rising towards the end colour.
    const auto want = [&](int a, int b) { return a + (b - a) * y / 300.0; };
    EXPECT_NEAR(row.r, want(top.r, end.r), 1.01) << y;
    EXPECT_NEAR(row.g, want(top.g, end.g), 1.01) << y;
    EXPECT_NEAR(row.b, want(top.b, end.b), 1.01) << y;
    EXPECT_GE(row.b, before.b);
    EXPECT_LE(row.r, before.r);
    before = row;
  }
  EXPECT_NEAR(At(0, 299).b, end.b, 1.01);
}

TEST_F(PictoraViewBackground, PixelGridInvertsTheBoundariesFrom400PerCent) {
  const TPvbRgb colour{0x30, 0x20, 0x10}, inverted = PvbNot(colour);
  view->TVQView::SetBackground(clWhite);
  view->ShowPixelGrid = true;
  view->SetZoom(400);
  Solid(4, 3, TColor(0x00102030));  // 16 x 12 on the screen
  // Lines at every boundary: rows 0, 4, 8, 12 and columns 0, 4, 8, 12, 16;
  // where two cross they invert twice.
  EXPECT_EQ(At(1, 0), inverted);
  EXPECT_EQ(At(0, 1), inverted);
  EXPECT_EQ(At(0, 0), colour);
  EXPECT_EQ(At(4, 4), colour);
  EXPECT_EQ(At(1, 1), colour);
  EXPECT_EQ(At(6, 4), inverted);
  EXPECT_EQ(At(8, 9), inverted);
  EXPECT_EQ(At(15, 11), colour);
  EXPECT_EQ(At(15, 8), inverted);
  EXPECT_EQ(At(12, 6), inverted);
  // The last boundaries lie just past the picture, over the white.
  EXPECT_EQ(At(5, 12), (TPvbRgb{0, 0, 0}));
  EXPECT_EQ(At(16, 5), (TPvbRgb{0, 0, 0}));
  EXPECT_EQ(At(17, 5), (TPvbRgb{255, 255, 255}));
  EXPECT_EQ(At(5, 13), (TPvbRgb{255, 255, 255}));
  // Below 400 per cent, or switched off, there is no grid.
  struct Case {
    int zoom;
    bool grid;
  };
  for (const Case c : {Case{300, true}, Case{400, false}}) {
    view->SetZoom(c.zoom);
    view->ShowPixelGrid = c.grid;
    view->Update();
    Compose();
    for (int x = 0; x < 12; ++x) EXPECT_EQ(At(x, 3), colour) << x << " at " << c.zoom << (c.grid ? "" : " off");
  }
}

TEST_F(PictoraViewBackground, TheBackgroundShowsUnderAPartlyTransparentFirstLayer) {
  view->TVQView::SetBackground(kPvbBack);
  view->SetEnableAlphaChannel(true);
  // First an opaque picture over the whole buffer: no background at all.
  Solid(400, 300, TColor(0x00102030));
  const TPvbRgb colour{0x30, 0x20, 0x10}, back = PvbOf(kPvbBack);
  ASSERT_EQ(At(300, 100), colour);
  // Then its right half transparent: the background is painted under it.
  TVQBitmap* alpha = view->GetImage()->GetAlphaChannel();
  alpha->Fill(255);
  for (int y = 0; y < 300; ++y)
    for (int x = 200; x < 400; ++x) alpha->GetScanline(y)[x] = 0;
  alpha->Full = false;
  view->Update();
  Compose();
  EXPECT_EQ(At(100, 100), colour);
  EXPECT_EQ(At(300, 100), back);
  EXPECT_EQ(At(399, 299), back);
  // Opaque again but the layer half transparent: a mix of both everywhere.
  alpha->Fill(255);
  alpha->Full = true;
  view->GetLayer(0)->Transparency = 128;
  view->Update();
  Compose();
  for (TPoint p : {TPoint{100, 100}, TPoint{300, 200}}) {
    const TPvbRgb mix = At(p.X, p.Y);
    EXPECT_NEAR(mix.r, (colour.r + back.r) / 2, 2) << p.X;
    EXPECT_NEAR(mix.g, (colour.g + back.g) / 2, 2) << p.X;
    EXPECT_NEAR(mix.b, (colour.b + back.b) / 2, 2) << p.X;
  }
}

}  // namespace
