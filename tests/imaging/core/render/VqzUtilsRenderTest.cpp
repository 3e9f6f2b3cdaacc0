/*
 * Tests drawing one bitmap into another through RenderToTVQBitmap and RenderToTBitmap: exact
 * copies, opacity and alpha blending, clipping, zoom, row replication, source formats, blend
 * modes, tables the caller keeps, odd rectangles and thread counts. RenderCall holds every
 * argument with its usual value. Whole fills a RenderCall so the full source lands on one
 * destination rectangle. Grey24 builds 24-bit images from a function of the coordinates, and At
 * reads one byte back. Each test builds its images, changes a few fields, calls Draw and checks
 * the bytes.
 */
#include <gtest/gtest.h>

#include "imaging/core/render/vqzutils_render.h"

#include <cstring>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "tests/imaging/core/BitmapTestSupport.h"

namespace {

using bitmaptest::NewBitmap;

// The call with its usual arguments; tweak fields before Draw.
struct RenderCall {
  // Null passes no clip. Tests point it at a TRect whose right and bottom are inclusive.
  const TRect* Clip = nullptr;
  // Each rectangle is an origin plus a size. All zero draws nothing until Whole or a test sets the
  // sizes, since a zero width is refused (see HostileRectanglesDrawNothingOrClamp).
  int XDst = 0, YDst = 0, DxDst = 0, DyDst = 0, XSrc = 0, YSrc = 0, DxSrc = 0, DySrc = 0;
  // EnableAlpha lets the source's alpha bytes limit the blend. RowReplicate is checked with a clip
  // and with opacity below 255.
  bool EnableAlpha = true, RowReplicate = false;
  int Opacity = 255;
  TResampleFilter Filter = rfNone;
  // With FreeTables false the call leaves its row pointers and column and row tables in Rows, X
  // and Y, and the next Draw on the same object reuses them.
  bool FreeTables = true;
  TVQBlendOperation Blend = boCopy;
  // Passed by reference, so they live as long as the RenderCall and carry over between Draw calls.
  std::vector<Byte*> Rows;
  std::vector<int> X, Y;
  void Draw(TVQBitmap& src, TVQBitmap& dst) {
    // Draws with the fields as they stand. The same object may be drawn again after fields change.
    src.RenderToTVQBitmap(&dst, Rows, X, Y, Clip, XDst, YDst, DxDst, DyDst, XSrc, YSrc, DxSrc, DySrc, EnableAlpha,
                          RowReplicate, Opacity, Filter, FreeTables, Blend);
  }
};

// Maps the full source, from (0, 0) at its own size, onto a dx by dy rectangle at (x, y). For
// example a 10-wide source over dx 20 doubles every column.
RenderCall Whole(TVQBitmap& src, int x, int y, int dx, int dy) {
  RenderCall c;
  c.XDst = x, c.YDst = y, c.DxDst = dx, c.DyDst = dy;
  c.DxSrc = src.GetWidth(), c.DySrc = src.GetHeight();
  return c;
}

// A 24-bit image whose every channel is the value of f(x, y).
template <class F>
std::unique_ptr<TVQBitmap> Grey24(int w, int h, F f, TVQLocation l = vqMemoryBuffer) {
  // The location picks where the pixels are stored. Callers pass vqTBitmap or vqTempFile to check
  // that rows are read from those stores too.
  auto b = NewBitmap(l, w, h, vqRGB24);
  for (int y = 0; y < h; ++y) {
    Byte* r = b->GetScanline(y);
    // The same byte goes to all three channels, so any channel of (x, y) reads back f(x, y).
    // memset keeps only the low byte of the value.
    for (int x = 0; x < w; ++x) std::memset(r + 3 * x, f(x, y), 3);
  }
  return b;
}

// Only valid for 3-byte-per-pixel rows. Channel 0 is the first byte of the pixel, which the CMYK
// case shows to be blue.
int At(TVQBitmap& b, int x, int y, int ch = 0) { return b.GetScanline(y)[3 * x + ch]; }

TEST(Render, OneToOneCopiesExactly) {
  auto src = NewBitmap(vqMemoryBuffer, 10, 10, vqRGB24);
  bitmaptest::WritePattern(*src, 1);
  auto dst = NewBitmap(vqMemoryBuffer, 10, 10, vqRGB24);
  Whole(*src, 0, 0, 10, 10).Draw(*src, *dst);
  EXPECT_EQ(bitmaptest::PixelRows(*dst), bitmaptest::PixelRows(*src));
}

// Each case moves the destination by (src - dst) x weight / 256, floored. The weight is the
// opacity, the alpha, or the smaller of the two.
TEST(Render, OpacityAndAlphaBlendWithFloor) {
  auto src = Grey24(2, 1, [](int x, int) { return x == 0 ? 200 : 0; });
  auto dst = Grey24(2, 1, [](int x, int) { return x == 0 ? 100 : 101; });
  auto c = Whole(*src, 0, 0, 2, 1);
  c.Opacity = 128;
  c.Draw(*src, *dst);
  EXPECT_EQ(At(*dst, 0, 0), 150);  // 100 + 100 x 128 / 256
  EXPECT_EQ(At(*dst, 1, 0), 50);   // 101 + floor(-50.5)

  // Opacity 255 with an alpha byte of 255 still takes 255 / 256 of the step.
  auto layer = Grey24(3, 1, [](int, int) { return 200; });
  // Pixel 1 gets alpha 0 and pixel 2 gets alpha 64. Pixel 0 has no SetAlpha call.
  layer->SetAlpha(1, 0, 0);
  layer->SetAlpha(2, 0, 64);
  auto under = Grey24(3, 1, [](int, int) { return 100; });
  Whole(*layer, 0, 0, 3, 1).Draw(*layer, *under);
  // 100 + 100 x 255 / 256 = 199.6, floored to 199.
  EXPECT_EQ(At(*under, 0, 0), 199);
  EXPECT_EQ(At(*under, 1, 0), 100);  // transparent
  EXPECT_EQ(At(*under, 2, 0), 125);  // 100 + 100 x 64 / 256
  // The smaller of opacity and alpha.
  auto again = Grey24(3, 1, [](int, int) { return 100; });
  auto c2 = Whole(*layer, 0, 0, 3, 1);
  c2.Opacity = 32;
  c2.Draw(*layer, *again);
  // The weight is min(32, 255) = 32, so 100 + 100 x 32 / 256 = 112.5, floored to 112. Pixel 2
  // takes min(32, 64) = 32 and gives the same.
  EXPECT_EQ(At(*again, 0, 0), 112);
  EXPECT_EQ(At(*again, 2, 0), 112);
  // Without EnableAlpha only the opacity counts.
  auto plain = Grey24(3, 1, [](int, int) { return 100; });
  auto c3 = Whole(*layer, 0, 0, 3, 1);
  c3.EnableAlpha = false;
  c3.Draw(*layer, *plain);
  // With alpha off the zero alpha of pixel 1 no longer hides it. Opacity 255 then gives a straight
  // 200, not the 199 seen when alpha 255 was in play.
  EXPECT_EQ(At(*plain, 1, 0), 200);
}

TEST(Render, FullAlphaChannelIsIgnored) {
  auto src = Grey24(2, 1, [](int, int) { return 200; });
  src->SetAlpha(0, 0, 0);
  // A channel marked Full is treated as opaque everywhere, so the zero written at pixel 0 has no
  // effect and the pixel is copied.
  src->GetAlphaChannel()->Full = true;
  auto dst = Grey24(2, 1, [](int, int) { return 100; });
  Whole(*src, 0, 0, 2, 1).Draw(*src, *dst);
  EXPECT_EQ(At(*dst, 0, 0), 200);
}

TEST(Render, NegativeOriginSkipsSourceColumns) {
  auto src = Grey24(10, 1, [](int x, int) { return 10 * x; });
  auto dst = Grey24(30, 1, [](int, int) { return 7; });
  // 10 source columns over 20 destination columns starting at -5. The 5 columns left of the image
  // use up 2.5 source columns, so drawing starts at source column 2.
  auto c = Whole(*src, -5, 0, 20, 1);
  c.Draw(*src, *dst);
  // 15 columns from source 2 over 8 columns: 2 + Trunc(i x 8 / 15).
  const int cols[15] = {2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9};
  for (int x = 0; x < 15; ++x) EXPECT_EQ(At(*dst, x, 0), 10 * cols[x]) << x;
  // The drawn rectangle ends at -5 + 20 = 15, so every column from 15 on keeps its 7.
  for (int x = 15; x < 30; ++x) EXPECT_EQ(At(*dst, x, 0), 7) << x;
}

// Zooms below, at and above 1, clipped on every side: only the clip's
// pixels change, each from its source pixel.
TEST(Render, ZoomsWithClippingAtEveryEdge) {
  // Every source value encodes its own coordinates, so each expected value names the source pixel
  // that should be read.
  auto src = Grey24(6, 6, [](int x, int y) { return 10 * x + 40 * y + 1; });
  const TRect clip{2, 3, 6, 5};  // inclusive
  const struct {
    int Dx, Num, Den;  // destination size; source = dest x Num / Den
  } zooms[] = {{3, 2, 1}, {6, 1, 1}, {9, 2, 3}};
  for (const auto& z : zooms) {
    auto dst = Grey24(8, 8, [](int, int) { return 250; });
    // A square of side Dx at (1, 1) over the 6 by 6 source. Dx 3 halves it, 6 copies it and 9
    // enlarges it by 3/2.
    auto c = Whole(*src, 1, 1, z.Dx, z.Dx);
    c.Clip = &clip;
    c.Draw(*src, *dst);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // A pixel may change only inside both the clip and the drawn square. For Dx 3 the square
        // spans 1..3, so only columns 2..3 of row 3 change.
        const bool inside = x >= 2 && x <= 6 && y >= 3 && y <= 5 && x - 1 < z.Dx && y - 1 < z.Dx;
        // The nearest source pixel, by truncation. For Dx 9 at x 4: (4 - 1) x 6 / 9 = 2.
        const int sx = (x - 1) * 6 / z.Dx, sy = (y - 1) * 6 / z.Dx;
        EXPECT_EQ(At(*dst, x, y), inside ? 10 * sx + 40 * sy + 1 : 250) << z.Dx << " at " << x << "," << y;
      }
  }
}

// Copying a replicated row takes only the drawn columns, and only when
// nothing underneath matters.
TEST(Render, RowReplicateKeepsOtherColumnsAndBlends) {
  // A 2 by 2 source drawn at 4 by 4, so source pixel (x / 2, y / 2) covers each 2 by 2 block.
  auto src = Grey24(2, 2, [](int x, int y) { return 100 + 50 * x + 20 * y; });
  // The clip is columns 1..2 on every row, so columns 0 and 3 must keep their destination values.
  const TRect clip{1, 0, 2, 3};
  for (int opacity : {255, 128}) {
    auto dst = Grey24(4, 4, [](int x, int y) { return 10 * y + x; });
    auto c = Whole(*src, 0, 0, 4, 4);
    c.Clip = &clip;
    c.RowReplicate = true;
    c.Opacity = opacity;
    c.Draw(*src, *dst);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const int under = 10 * y + x, s = 100 + 50 * (x / 2) + 20 * (y / 2);
        // At opacity 128, pixel (1, 0) has under 1 and s 100, giving 1 + (99 x 128 >> 8) = 1 + 49
        // = 50.
        const int want = x < 1 || x > 2 ? under : opacity == 255 ? s : under + ((s - under) * 128 >> 8);
        EXPECT_EQ(At(*dst, x, y), want) << opacity << " at " << x << "," << y;
      }
  }
}

TEST(Render, FormatsAndGreyWindows) {
  auto dst = NewBitmap(vqMemoryBuffer, 3, 1, vqRGB24);
  auto g16 = NewBitmap(vqMemoryBuffer, 3, 1, vqGray16);
  const std::uint16_t v16[3] = {1500, 500, 3000};
  std::memcpy(g16->GetScanline(0), v16, 6);
  // The window maps GrayLow..GrayHigh onto 0..255. 1500 gives (1500 - 1000) x 255 / 1000 = 127.5,
  // cut to 127. 500 is below the window and gives 0; 3000 is above it and gives 255.
  g16->GrayLow = 1000, g16->GrayHigh = 2000;
  Whole(*g16, 0, 0, 3, 1).Draw(*g16, *dst);
  EXPECT_EQ(At(*dst, 0, 0), 127);
  EXPECT_EQ(At(*dst, 1, 0), 0);
  EXPECT_EQ(At(*dst, 2, 0, 2), 255);
  g16->GrayHigh = g16->GrayLow = 0;  // no window: the high byte
  Whole(*g16, 0, 0, 3, 1).Draw(*g16, *dst);
  // 1500 >> 8 = 5.
  EXPECT_EQ(At(*dst, 0, 0), 1500 >> 8);

  auto g8 = NewBitmap(vqMemoryBuffer, 1, 1, vqGray8);
  g8->GetScanline(0)[0] = 77;
  Whole(*g8, 0, 0, 1, 1).Draw(*g8, *dst);
  // The grey byte fills the pixel; channel 1 is the one read here.
  EXPECT_EQ(At(*dst, 0, 0, 1), 77);

  auto bits = NewBitmap(vqMemoryBuffer, 2, 1, vqBits1);
  bits->GetScanline(0)[0] = 0x40;  // 0, 1
  Whole(*bits, 0, 0, 2, 1).Draw(*bits, *dst);
  EXPECT_EQ(At(*dst, 0, 0), 0);
  // Bits are read most significant first. The clear bit of pixel 0 draws black and the set bit of
  // pixel 1 draws white.
  EXPECT_EQ(At(*dst, 1, 0, 2), 255);

  auto pal = NewBitmap(vqMemoryBuffer, 1, 1, vqPalette8);
  // The fields of palette entry 5 come out in channels 0, 1 and 2 in the order they were given.
  pal->SetPaletteColor(5, TRGBPixel{11, 22, 33});
  pal->GetScanline(0)[0] = 5;
  Whole(*pal, 0, 0, 1, 1).Draw(*pal, *dst);
  EXPECT_EQ(std::vector<int>({At(*dst, 0, 0, 0), At(*dst, 0, 0, 1), At(*dst, 0, 0, 2)}), (std::vector<int>{11, 22, 33}));

  auto fl = NewBitmap(vqMemoryBuffer, 2, 1, vq32f);
  const float fv[2] = {0.5f, 0.25f};
  std::memcpy(fl->GetScanline(0), fv, 8);
  Whole(*fl, 0, 0, 2, 1).Draw(*fl, *dst);
  EXPECT_EQ(At(*dst, 0, 0), 127);  // Trunc(0.5 x 255)
  // With the window 0.25..0.75, 0.5 gives (0.5 - 0.25) / 0.5 x 255 = 127.5, cut to 127. 0.25 sits
  // on the low edge and gives 0.
  fl->GrayLow = 0.25, fl->GrayHigh = 0.75;
  Whole(*fl, 0, 0, 2, 1).Draw(*fl, *dst);
  EXPECT_EQ(At(*dst, 0, 0), 127);
  EXPECT_EQ(At(*dst, 1, 0), 0);

  auto cmyk = NewBitmap(vqMemoryBuffer, 1, 1, vqCMYK);
  // The expected colour is whatever CMYKToRGB gives back for k, since the trip through CMYK need
  // not return 40, 80, 160.
  const TCMYKPixel k = RGBToCMYK(TRGBPixel{40, 80, 160});
  std::memcpy(cmyk->GetScanline(0), &k, 4);
  Whole(*cmyk, 0, 0, 1, 1).Draw(*cmyk, *dst);
  const TRGBPixel back = CMYKToRGB(k);
  // Channel 0 holds blue and channel 2 holds red.
  EXPECT_EQ(At(*dst, 0, 0, 0), back.b);
  EXPECT_EQ(At(*dst, 0, 0, 2), back.r);
}

TEST(Render, BlendContrastAndOffsets) {
  auto src = Grey24(2, 1, [](int x, int) { return x == 0 ? 255 : 0; });
  auto dst = Grey24(2, 1, [](int, int) { return 200; });
  auto c = Whole(*src, 0, 0, 2, 1);
  c.Blend = boMultiply;
  c.Draw(*src, *dst);
  // Multiply with white leaves 199 rather than 200. Multiply with black gives 0.
  EXPECT_EQ(At(*dst, 0, 0), 199);
  EXPECT_EQ(At(*dst, 1, 0), 0);
  auto dst2 = Grey24(2, 1, [](int, int) { return 200; });
  c.Blend = boScreen;
  c.Draw(*src, *dst2);
  // Screen with black gives 201 from a destination of 200.
  EXPECT_EQ(At(*dst2, 1, 0), 201);
  // Blended, then laid over with the opacity.
  auto dst3 = Grey24(2, 1, [](int, int) { return 200; });
  c.Blend = boMultiply;
  c.Opacity = 128;
  c.Draw(*src, *dst3);
  EXPECT_EQ(At(*dst3, 1, 0), 100);  // 200 + floor((0 - 200) x 128 / 256)

  // Contrast -100 flattens every channel to 128 whatever the source is.
  src->Contrast = -100;
  auto flat = Grey24(2, 1, [](int, int) { return 9; });
  Whole(*src, 0, 0, 2, 1).Draw(*src, *flat);
  EXPECT_EQ(At(*flat, 0, 0), 128);
  EXPECT_EQ(At(*flat, 1, 0, 2), 128);

  // Contrast is zeroed so only the offsets act.
  src->Contrast = 0;
  src->OffsetsOn = true;
  src->RedOffset = 10, src->BlueOffset = -20;
  Whole(*src, 0, 0, 2, 1).Draw(*src, *flat);
  EXPECT_EQ(std::vector<int>({At(*flat, 1, 0, 0), At(*flat, 1, 0, 1), At(*flat, 1, 0, 2)}), (std::vector<int>{0, 0, 10}));
  // Offsets add to a channel and clamp to 0..255. On black, red + 10 gives 10 in channel 2 and
  // blue - 20 clamps to 0. On white, blue gives 255 - 20 = 235 in channel 0.
  EXPECT_EQ(At(*flat, 0, 0, 0), 235);
}

TEST(Render, FilteredZoomResamplesFirst) {
  auto src = Grey24(3, 1, [](int x, int) { return x == 1 ? 255 : 0; });
  auto dst = Grey24(7, 1, [](int, int) { return 9; });
  auto c = Whole(*src, 1, 0, 5, 1);
  c.Filter = rfTriangle;
  // Three columns are resampled to five before drawing at x 1. Columns 0 and 6 lie outside the
  // rectangle and keep 9.
  c.Draw(*src, *dst);
  const int want[7] = {9, 0, 127, 255, 127, 0, 9};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(At(*dst, x, 0), want[x]) << x;

  // A 1-bit image reduced without alpha is averaged by area.
  auto bits = NewBitmap(vqMemoryBuffer, 4, 2, vqBits1);
  bits->GetScanline(0)[0] = 0xC0;
  // Row 0 sets its first two bits and row 1 its first bit. The left 2 by 2 block has three of four
  // bits set, so it averages to 3/4 of 255, which is 191.
  bits->GetScanline(1)[0] = 0x80;
  auto small = Grey24(2, 1, [](int, int) { return 9; });
  auto b = Whole(*bits, 0, 0, 2, 1);
  b.Filter = rfLanczos3;
  b.Draw(*bits, *small);
  EXPECT_EQ(At(*small, 0, 0), 191);
  EXPECT_EQ(At(*small, 1, 0), 42);
}

// A filter reads rows next to the drawn part, so drawing a part in place must match drawing that
// part once it has been copied out. Memory, framework-bitmap and temporary-file storage are each
// checked.
TEST(Render, FilteredPartOfAnImageReadsItsRowsInPlace) {
  // A part of a picture in memory, in a framework bitmap and in a file,
  // each drawn filtered, gives what the same part cut out first gives.
  for (TVQLocation where : {vqMemoryBuffer, vqTBitmap, vqTempFile}) {
    for (TResampleFilter filter : {rfFastLinear, rfTriangle, rfBicubic}) {
      // The pattern changes along both axes, so a row or column read from the wrong place gives
      // different bytes.
      auto src = Grey24(61, 47, [](int x, int y) { return (x * 37 + y * 11) & 255; }, where);
      auto cut = Grey24(23, 19, [](int, int) { return 0; });
      // Copies the 23 by 19 block at (29, 17) to the origin of cut.
      src->CopyRectTo(cut.get(), 29, 17, 0, 0, 23, 19);
      // One reduction and one enlargement of the 23 by 19 part.
      for (auto [dx, dy] : {std::pair{9, 7}, std::pair{40, 31}}) {
        auto a = Grey24(50, 40, [](int, int) { return 3; });
        auto b = Grey24(50, 40, [](int, int) { return 3; });
        RenderCall part;
        part.XDst = 2, part.YDst = 3, part.DxDst = dx, part.DyDst = dy;
        part.XSrc = 29, part.YSrc = 17, part.DxSrc = 23, part.DySrc = 19;
        part.Filter = filter;
        part.Draw(*src, *a);
        auto whole = Whole(*cut, 2, 3, dx, dy);
        whole.Filter = filter;
        whole.Draw(*cut, *b);
        // 150 bytes is 50 pixels x 3, the whole destination row.
        for (int y = 0; y < 40; ++y)
          ASSERT_EQ(std::memcmp(a->GetScanline(y), b->GetScanline(y), 150), 0)
              << "location " << int(where) << " filter " << int(filter) << " size " << dx << " row " << y;
      }
    }
  }
}

TEST(Render, TablesAreHandedBackAndReused) {
  auto src = Grey24(4, 4, [](int x, int y) { return x + 10 * y; });
  auto dst = Grey24(8, 8, [](int, int) { return 0; });
  auto c = Whole(*src, 0, 0, 8, 8);
  c.FreeTables = false;
  c.Draw(*src, *dst);
  // A 4-to-8 enlargement maps each source column to two destination columns. The square zoom gives
  // rows the same table.
  EXPECT_EQ(c.X, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(c.Y, c.X);
  // One row pointer for each destination row.
  EXPECT_EQ(c.Rows.size(), 8u);
  // A caller's table is used as given: columns drawn from column 3.
  c.X.assign(8, 3);
  c.Draw(*src, *dst);
  // Every column reads source column 3. Row 5 maps to source row 5 x 4 / 8 = 2, so the value is 3
  // + 10 x 2.
  EXPECT_EQ(At(*dst, 0, 5), 3 + 20);
  // Entries past the source are trimmed off the end, not read.
  c.X = {0, 1, 2, 3, 0, 1, 99, 99};
  auto fresh = Grey24(8, 8, [](int, int) { return 250; });
  // Rows is emptied before drawing into a different destination.
  c.Rows.clear();
  c.Draw(*src, *fresh);
  EXPECT_EQ(At(*fresh, 5, 0), 1);
  EXPECT_EQ(At(*fresh, 6, 0), 250);
  EXPECT_EQ(At(*fresh, 7, 0), 250);
  // A short table is rebuilt.
  c.X = {0};
  c.Draw(*src, *fresh);
  EXPECT_EQ(At(*fresh, 7, 0), 3);
}

TEST(Render, DestinationIsChecked) {
  auto src = Grey24(2, 2, [](int, int) { return 200; });
  auto grey = NewBitmap(vqMemoryBuffer, 2, 2, vqGray8);
  Whole(*src, 0, 0, 2, 2).Draw(*src, *grey);
  // A grey destination for a 24-bit source is refused, so its first byte stays 0.
  EXPECT_EQ(grey->GetScanline(0)[0], 0);  // refused, not overrun
  // A file-backed destination is drawn through memory and written back.
  auto file = NewBitmap(vqTempFile, 4, 4, vqRGB24);
  Whole(*src, 0, 0, 4, 4).Draw(*src, *file);
  EXPECT_EQ(At(*file, 3, 3), 200);
  // A file-backed source, zoomed.
  auto fsrc = Grey24(2, 2, [](int x, int y) { return 10 * x + 100 * y; }, vqTempFile);
  auto dst = Grey24(4, 4, [](int, int) { return 0; });
  Whole(*fsrc, 0, 0, 4, 4).Draw(*fsrc, *dst);
  // Destination (3, 2) reads source (3 x 2 / 4, 2 x 2 / 4) = (1, 1), which is 10 + 100 = 110.
  EXPECT_EQ(At(*dst, 3, 2), 110);
}

TEST(Render, HostileRectanglesDrawNothingOrClamp) {
  // Pixel (0, 0) turning 200 shows whether a case drew anything. Cases cover zero or negative
  // sizes, a negative source size, an origin on the right edge, a rectangle ending before 0, sizes
  // near INT_MAX and source origins inside or outside the source.
  auto src = Grey24(4, 4, [](int, int) { return 200; });
  const struct {
    int X, Y, Dx, Dy, Sx, Sy, Sdx, Sdy;
    bool Draws;
  } cases[] = {
      {0, 0, 0, 4, 0, 0, 4, 4, false},       {0, 0, -4, 4, 0, 0, 4, 4, false},
      {0, 0, 4, 4, 0, 0, -4, 4, false},      {4, 0, 4, 4, 0, 0, 4, 4, false},
      {-2147483647, 0, 4, 4, 0, 0, 4, 4, false}, {0, 0, 2147483647, 2147483647, 0, 0, 4, 4, true},
      {-1, -1, 6, 6, 0, 0, 2147483647, 2147483647, true}, {0, 0, 4, 4, 3, 3, 4, 4, true},
      {0, 0, 4, 4, -9, -9, 4, 4, true},
  };
  for (const auto& h : cases) {
    auto dst = Grey24(4, 4, [](int, int) { return 0; });
    RenderCall c;
    c.XDst = h.X, c.YDst = h.Y, c.DxDst = h.Dx, c.DyDst = h.Dy;
    c.XSrc = h.Sx, c.YSrc = h.Sy, c.DxSrc = h.Sdx, c.DySrc = h.Sdy;
    c.Draw(*src, *dst);
    EXPECT_EQ(At(*dst, 0, 0) == 200, h.Draws) << h.X << " " << h.Dx << " " << h.Sx << " " << h.Sdx;
  }
}

TEST(Render, IntoAFrameworkBitmap) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(4, 2);
  auto src = Grey24(2, 1, [](int x, int) { return 60 + x; });
  std::vector<Byte*> rows;
  std::vector<int> xt, yt;
  const TRect clip{0, 0, 2, 1};
  // A 2 by 1 source stretched over 4 by 2 with the clip 0..2 by 0..1 inclusive. In row 1, byte 0
  // is pixel 0 (60), byte 6 is pixel 2 from source column 1 (61) and byte 9 is pixel 3, outside
  // the clip.
  src->RenderToTBitmap(&bmp, rows, xt, yt, &clip, 0, 0, 4, 2, 0, 0, 2, 1, false, false, 255, rfNone, true, boCopy);
  const Byte* r1 = static_cast<const Byte*>(static_cast<const TBitmap&>(bmp).ScanLine(1));
  EXPECT_EQ(r1[0], 60);
  EXPECT_EQ(r1[6], 61);
  EXPECT_EQ(r1[9], 0);  // clipped
  TBitmap mono;
  mono.SetPixelFormat(pf8bit);
  mono.SetSize(2, 2);
  // An 8-bit framework bitmap is not drawn into, so its first byte stays 0.
  src->RenderToTBitmap(&mono, rows, xt, yt, nullptr, 0, 0, 2, 2, 0, 0, 2, 1, false, false, 255, rfNone, true, boCopy);
  EXPECT_EQ(static_cast<const Byte*>(static_cast<const TBitmap&>(mono).ScanLine(0))[0], 0);
}

// The bytes must not depend on the thread count. Variants are a plain copy, opacity 100, hue
// blending, and soft light with a Lanczos3 filter; all use row replication.
TEST(Render, SameBytesForEveryThreadCount) {
  auto src = NewBitmap(vqMemoryBuffer, 157, 93, vqRGB24);
  bitmaptest::WritePattern(*src, 2);
  for (int y = 0; y < 93; ++y)
    for (int x = 0; x < 157; x += 3) src->SetAlpha(x, y, static_cast<Byte>(x + y));
  for (int variant = 0; variant < 4; ++variant) {
    std::vector<std::vector<Byte>> first;
    for (int threads : {1, 2, 3, 8}) {
      SetParallelThreadCount(threads);
      auto dst = NewBitmap(vqMemoryBuffer, 300, 200, vqRGB24);
      bitmaptest::WritePattern(*dst, 9);
      // The rectangle starts left of the image and is wider than the 300-pixel destination, so
      // both side edges clip.
      auto c = Whole(*src, -7, 3, 320, 190);
      c.RowReplicate = true;
      c.Opacity = variant == 1 ? 100 : 255;
      c.Blend = variant == 2 ? boHue : variant == 3 ? boSoftLight : boCopy;
      c.Filter = variant == 3 ? rfLanczos3 : rfNone;
      c.Draw(*src, *dst);
      if (first.empty())
        first = bitmaptest::PixelRows(*dst);
      else
        EXPECT_EQ(bitmaptest::PixelRows(*dst), first) << variant << " threads " << threads;
    }
    // Set after each variant so the last count of 8 is not left for later tests.
    SetParallelThreadCount(0);
  }
}

}  // namespace
