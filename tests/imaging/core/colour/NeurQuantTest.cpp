// TVQQuantizer: its choice of method, the exact table, the grey ramp, the
// source palette, NeuQuant, QuantizeBitmap and NearestPaletteIndex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/colour/neurquant.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "tests/imaging/core/BitmapTestSupport.h"
#include "tests/imaging/core/ColourTestSupport.h"

using namespace bitmaptest;
using namespace colourtest;

namespace {

// n distinct colours, none of them grey, each used twice (second half
// repeats the first).
std::vector<TRGBPixel> NqDistinctColours(int n) {
  // Red i never equals green 255-i, so no colour is grey. The second half repeats the first, which
  // gives 2n pixels for an n-by-2 picture.
  std::vector<TRGBPixel> v;
  for (int i = 0; i < n; ++i) v.push_back(ColourRGB(Byte(i), Byte(255 - i), Byte(i * 7 + 1)));
  for (int i = 0; i < n; ++i) v.push_back(v[std::size_t(i)]);
  return v;
}

std::vector<TRGBPixel> NqNoise(int n, unsigned seed) {
  // A fixed seed makes every run produce the same noise.
  std::mt19937 rng(seed);
  std::vector<TRGBPixel> v(static_cast<std::size_t>(n));
  for (TRGBPixel& p : v) p = ColourRGB(Byte(rng()), Byte(rng()), Byte(rng()));
  return v;
}

TEST(NeurQuant, SampleFactorTable) {
  struct Case {
    Int64 pixels;
    int factor;
  };
  // Pictures under 2000 pixels sample every pixel. Larger ones sample more sparsely, and no factor
  // exceeds 30, even at 24 million pixels.
  const Case cases[] = {{0, 1},     {1999, 1},  {2000, 2},     {150000, 15},
                        {10000, 3}, {21000, 4}, {1000000, 30}, {24000000, 30}};
  for (const Case& c : cases) EXPECT_EQ(NeuQuantSampleFactor(c.pixels), c.factor) << c.pixels;
}

TEST(NeurQuant, ExactlyNColoursKeepThemInOrderOfAppearance) {
  for (int n : {2, 16, 127, 128, 256}) {
    SCOPED_TRACE(n);
    const auto pixels = NqDistinctColours(n);
    auto b = ColourPicture(vqMemoryBuffer, n, 2, pixels);
    // Filling with 9,9,9 first shows that every used entry is overwritten.
    std::vector<TRGBPixel> palette(256, ColourRGB(9, 9, 9));
    const TVQQuantizer q(b.get(), palette.data(), n, -1);
    ASSERT_TRUE(q.HasExactTable());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(palette[std::size_t(i)], pixels[std::size_t(i)]) << i;
      // The index of each colour is its position of first appearance.
      EXPECT_EQ(q.ColorIndex(PackedOf(pixels[std::size_t(i)])), i);
    }
  }
}

// The writers' exact table is found in bands of rows on all cores: every
// band meets its colours in its own order, so the table, the indices left
// in the same walk and the limit of colours must not depend on the bands,
// the storage or which pixels count. Every 64 rows bring 30 colours of
// their own; every other column takes one of 16 shared colours, first met
// in other orders lower down. Pixels that do not count wear a colour of
// their own (that of index 300), which an exact table must not hold.
TEST(NeurQuant, TheWritersExactTableIsFoundInOneWalkWhateverTheBands) {
  constexpr int kW = 64, kH = 512, kClearColour = 300;
  // Maps an index k to a colour; shade below chooses k for each pixel.
  auto colour = [](int k) { return ColourRGB(Byte(k), Byte(255 - k % 256), Byte(k * 37 + 1)); };
  auto shade = [](int x, int y) {
    // Even columns use the 16 shared colours. Odd columns use 16 + band*30 plus one of 30, so the
    // 8 bands of 64 rows bring 16 + 240 = 256 colours.
    return x % 2 == 0 ? (x * 7 + y * 13) % 16 : 16 + (y / 64) * 30 + (x * 5 + y * 3) % 30;
  };
  enum TOpacity { kAll, kMaskBytes, kMaskBits, kAlpha };
  for (TOpacity opacity : {kAll, kMaskBytes, kMaskBits, kAlpha}) {
    SCOPED_TRACE(opacity);
    // For every mode but kAll, pixels where (3x+y) % 11 == 0 do not count.
    auto counts = [&](int x, int y) { return opacity == kAll || (x * 3 + y) % 11 != 0; };
    std::vector<TRGBPixel> pixels;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) pixels.push_back(colour(counts(x, y) ? shade(x, y) : kClearColour));
    // The colours counted in order of first appearance, and each pixel's.
    std::vector<TRGBPixel> table;
    std::vector<int> want;
    std::map<std::uint32_t, int> position;
    // Walks the pixels in scan order, building the expected table from counting pixels and each
    // pixel's expected index. An uncounted colour that is not yet in the table records
    // table.size(), but the check at 809 skips uncounted pixels anyway.
    for (int i = 0; i < kW * kH; ++i) {
      const TRGBPixel p = pixels[std::size_t(i)];
      const auto at = position.find(PackedOf(p));
      if (at != position.end()) {
        want.push_back(at->second);
      } else {
        want.push_back(int(table.size()));
        if (counts(i % kW, i / kW)) {
          position[PackedOf(p)] = int(table.size());
          table.push_back(p);
        }
      }
    }
    ASSERT_EQ(table.size(), 256u);
    TVQMask mask;
    if (opacity == kMaskBytes || opacity == kMaskBits) {
      // The byte mask marks counting pixels with 255, and the bit mask marks them with 1.
      mask.AllocateBits(kW, kH, opacity == kMaskBytes ? 8 : 1);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) mask.SetPixel(x, y, counts(x, y) ? (opacity == kMaskBytes ? 255 : 1) : 0);
    }
    for (TVQLocation l : {vqMemoryBuffer, vqTempFile})
      for (int threads : {1, 2, 3, 8}) {
        if (l == vqTempFile && threads > 1) continue;  // walked a row at a time
        SCOPED_TRACE(std::string(LocationName(l)) + " on " + std::to_string(threads));
        SetParallelThreadCount(threads);
        auto b = ColourPicture(l, kW, kH, pixels);
        if (opacity == kAlpha)
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
              if (!counts(x, y)) b->SetAlpha(x, y, 254);
        TVQQuantizer::TExactFirst first;
        // Only one of mask and alpha is set for each mode, and in kAll mode both are null.
        first.Opaque = opacity == kMaskBytes || opacity == kMaskBits ? &mask : nullptr;
        first.Alpha = opacity == kAlpha ? b->GetAlphaChannel() : nullptr;
        // One colour short of the picture's: the last band's colours do not
        // fit, though every band's own do.
        for (int n : {256, 255}) {
          // 0xEE marks indices the walk never wrote.
          std::vector<Byte> indices(std::size_t(kW * kH), 0xEE);
          first.Indices = indices.data();
          std::vector<TRGBPixel> palette(256);
          const TVQQuantizer q(b.get(), palette.data(), n, first);
          // With 255 allowed, the 256 colours cannot all fit, so no exact table is kept.
          if (n == 255) {
            EXPECT_FALSE(q.HasExactTable());
            continue;
          }
          ASSERT_TRUE(q.HasExactTable());
          EXPECT_EQ(q.ExactCount(), 256);
          // The palette has to match the table in order of first appearance, whatever the bands.
          EXPECT_TRUE(palette == table);
          int wrong = 0;
          for (int i = 0; i < kW * kH; ++i)
            if (counts(i % kW, i / kW) && indices[std::size_t(i)] != want[std::size_t(i)]) ++wrong;
          EXPECT_EQ(wrong, 0);
        }
      }
    SetParallelThreadCount(0);
  }
}

TEST(NeurQuant, OneColourMoreThanAskedTakesTheMethod) {
  struct Case {
    int n;
    TVQQuantizer::TMethod method;
  };
  // n+1 distinct colours rule out an exact table. Up to 127 colours the variance method is used,
  // and from 128 on NeuQuant is used.
  for (const Case c : {Case{16, TVQQuantizer::qmVariance}, Case{127, TVQQuantizer::qmVariance},
                       Case{128, TVQQuantizer::qmNeuQuant}, Case{255, TVQQuantizer::qmNeuQuant}}) {
    SCOPED_TRACE(c.n);
    auto b = ColourPicture(vqMemoryBuffer, c.n + 1, 2, NqDistinctColours(c.n + 1));
    std::vector<TRGBPixel> palette(256);
    const TVQQuantizer q(b.get(), palette.data(), c.n, -1);
    EXPECT_FALSE(q.HasExactTable());
    EXPECT_EQ(q.Method(), c.method);
  }
}

TEST(NeurQuant, GreyPicturesGetTheRampEvenWithFewColours) {
  auto b =
      ColourPicture(vqMemoryBuffer, 3, 1, {ColourRGB(10, 10, 10), ColourRGB(200, 200, 200), ColourRGB(10, 10, 10)});
  TRGBPixel palette[4];
  const TVQQuantizer q(b.get(), palette, 4, -1);
  EXPECT_TRUE(q.Grey());
  EXPECT_FALSE(q.HasExactTable());
  const Byte want[4] = {0, 64, 128, 192};
  // A ramp entry i is Trunc(256/n * i), which for n = 4 gives 0, 64, 128 and 192.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(palette[i], ColourRGB(want[i], want[i], want[i]));
  EXPECT_EQ(q.ColorIndex(0xC8C8C8), 3);  // grey 200
  // 63 maps to 0 although 64 is nearer, so grey indices fall in bands of 256/n rather than going
  // to the nearest entry.
  EXPECT_EQ(q.ColorIndex(0x3F3F3F), 0);
  TRGBPixel three[3];
  const TVQQuantizer t(b.get(), three, 3, -1);
  EXPECT_EQ(three[1], ColourRGB(85, 85, 85));  // Trunc(256 / 3 x 1)
  EXPECT_EQ(three[2], ColourRGB(170, 170, 170));
}

TEST(NeurQuant, PalettedSourcesAreAnsweredFromTheirOwnPalette) {
  // A grey palette that is not a ramp: indexes must match the copied palette.
  auto b = NewBitmap(vqMemoryBuffer, 2, 1, vqPalette8);
  for (int i = 0; i < 256; ++i) b->SetPaletteColor(i, ColourRGB(Byte(255 - i), Byte(255 - i), Byte(255 - i)));
  TRGBPixel palette[256];
  const TVQQuantizer q(b.get(), palette, 256, -1);
  EXPECT_EQ(palette[0], ColourRGB(255, 255, 255));
  EXPECT_EQ(q.ColorIndex(0xFFFFFF), 0);
  EXPECT_EQ(q.ColorIndex(0x000000), 255);
  // The entries run from white down: 0x0A0A0A sits at 255-10 = 245.
  EXPECT_EQ(q.ColorIndex(0x0A0A0A), 245);
  // A colour missing from the palette gets its nearest entry, never 256.
  auto c = NewBitmap(vqMemoryBuffer, 2, 1, vqPalette8);
  c->SetPaletteColor(0, ColourRGB(200, 0, 0));
  c->SetPaletteColor(1, ColourRGB(0, 0, 200));
  TRGBPixel two[2];
  const TVQQuantizer p(c.get(), two, 2, -1);
  EXPECT_EQ(two[1], ColourRGB(0, 0, 200));
  // (10,0,180) lies nearer to (0,0,200) than to (200,0,0).
  EXPECT_EQ(p.ColorIndex(PackedOf(ColourRGB(10, 0, 180))), 1);
}

TEST(NeurQuant, ColoursMissingFromTheExactTableGetTheNearestEntry) {
  auto b = ColourPicture(vqMemoryBuffer, 3, 1, {ColourRGB(200, 0, 0), ColourRGB(0, 200, 0), ColourRGB(0, 0, 200)});
  TRGBPixel palette[8];
  const TVQQuantizer q(b.get(), palette, 8, -1);
  ASSERT_TRUE(q.HasExactTable());
  // Colours outside the table go to the nearest of the exact entries.
  EXPECT_EQ(q.ColorIndex(PackedOf(ColourRGB(10, 190, 5))), 1);
  EXPECT_EQ(q.ColorIndex(PackedOf(ColourRGB(0, 0, 255))), 2);
}

TEST(NeurQuant, ColourCountsOutsideTheRangeAreClamped) {
  auto b = ColourPicture(vqMemoryBuffer, 20, 20, NqNoise(400, 1));
  std::vector<TRGBPixel> palette(256);
  const TVQQuantizer big(b.get(), palette.data(), 5000, -1);
  // Asking for 5000 colours gives 256, and asking for 0 gives 1, so every colour then maps to
  // index 0.
  EXPECT_EQ(big.ColorCount(), 256);
  const TVQQuantizer none(b.get(), palette.data(), 0, -1);
  EXPECT_EQ(none.ColorCount(), 1);
  EXPECT_EQ(none.ColorIndex(0x123456), 0);
}

// NeuQuant's search is exact for its sum-of-differences distance: every
// pixel's entry is as near as any entry of the palette.
TEST(NeurQuant, EveryPixelMapsToItsNearestNeuron) {
  for (TVQLocation l : {vqMemoryBuffer, vqTempFile}) {
    SCOPED_TRACE(LocationName(l));
    const auto pixels = NqNoise(60 * 50, 7);
    auto b = ColourPicture(l, 60, 50, pixels);
    std::vector<TRGBPixel> palette(256);
    const TVQQuantizer q(b.get(), palette.data(), 256, -1);
    ASSERT_EQ(q.Method(), TVQQuantizer::qmNeuQuant);
    std::vector<Byte> row(60);
    for (int y = 0; y < 50; ++y) {
      // ColorIndexRow reads 3-byte pixels from a packed row, and it has to agree with ColorIndex
      // pixel by pixel.
      q.ColorIndexRow(reinterpret_cast<const Byte*>(&pixels[std::size_t(y * 60)]), 60, row.data());
      for (int x = 0; x < 60; ++x) {
        const TRGBPixel p = pixels[std::size_t(y * 60 + x)];
        const int i = q.ColorIndex(PackedOf(p));
        ASSERT_EQ(row[std::size_t(x)], i);
        // 1000 is above any sum of three byte differences, which is at most 765.
        int best = 1000;
        for (const TRGBPixel& e : palette) best = std::min(best, ColourDistance(p, e));
        ASSERT_EQ(ColourDistance(p, palette[std::size_t(i)]), best) << x << "," << y;
      }
    }
  }
}

TEST(NeurQuant, TheSameInputGivesTheSamePaletteWhereverItIsStored) {
  const auto pixels = NqNoise(80 * 40, 2);
  std::vector<std::vector<TRGBPixel>> palettes;
  for (TVQLocation l : {vqMemoryBuffer, vqTempFile, vqTBitmap})
    for (int quality : {-1, 100, 0}) {
      auto b = ColourPicture(l, 80, 40, pixels);
      std::vector<TRGBPixel> palette(256);
      const TVQQuantizer q(b.get(), palette.data(), 200, quality);
      // Only the quality -1 palettes are kept. Qualities 100 and 0 run on fresh pictures without
      // being compared.
      if (quality == -1) palettes.push_back(palette);
    }
  for (std::size_t i = 1; i < palettes.size(); ++i) EXPECT_TRUE(palettes[i] == palettes[0]) << i;
}

TEST(NeurQuant, TheNetworkLearnsTheClustersOfAPicture) {
  // Four colour clusters with noise (far more than 256 colours): the
  // network starts as a grey ramp and must move entries onto each cluster.
  const TRGBPixel centres[4] = {ColourRGB(220, 30, 30), ColourRGB(30, 200, 40), ColourRGB(40, 40, 210),
                                ColourRGB(230, 220, 30)};
  std::mt19937 rng(6);
  std::vector<TRGBPixel> pixels;
  for (int i = 0; i < 100 * 60; ++i) {
    // Pixels take the clusters in turn, in runs of seven, each jittered by -8 to +8 per channel.
    const TRGBPixel c = centres[(i / 7) % 4];
    auto jitter = [&](Byte v) { return Byte(v + int(rng() % 17) - 8); };
    pixels.push_back(TRGBPixel{jitter(c.b), jitter(c.g), jitter(c.r)});
  }
  auto b = ColourPicture(vqMemoryBuffer, 100, 60, pixels);
  std::vector<TRGBPixel> palette(256);
  const TVQQuantizer q(b.get(), palette.data(), 256, -1);
  ASSERT_EQ(q.Method(), TVQQuantizer::qmNeuQuant);
  for (const TRGBPixel& c : centres) {
    int best = 1000;
    for (const TRGBPixel& e : palette) best = std::min(best, ColourDistance(c, e));
    // Each cluster centre has to have an entry within a distance of 12.
    EXPECT_LE(best, 12) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(NeurQuant, QuantizeBitmapReplacesPixelsByTheirEntries) {
  for (TVQLocation l : {vqMemoryBuffer, vqTempFile}) {
    SCOPED_TRACE(LocationName(l));
    const auto pixels = NqNoise(30 * 20, 4);
    auto b = ColourPicture(l, 30, 20, pixels);
    auto copy = ColourPicture(vqMemoryBuffer, 30, 20, pixels);
    std::vector<TRGBPixel> palette(16), again(16);
    // A separate quantizer run on an identical copy gives the palette and indices that
    // QuantizeBitmap should reproduce in place.
    const TVQQuantizer q(copy.get(), again.data(), 16, -1);
    std::vector<int> percents;
    TVQProgressRec progress;
    progress.OnProgress = [&](TObject*, int p) { percents.push_back(p); };
    QuantizeBitmap(b.get(), 16, palette.data(), &progress);
    EXPECT_TRUE(palette == again);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        const TRGBPixel want = again[std::size_t(q.ColorIndex(PackedOf(pixels[std::size_t(y * 30 + x)])))];
        // Each pixel takes 3 bytes in the scanline.
        const Byte* p = b->GetScanline(y) + 3 * x;
        ASSERT_EQ((TRGBPixel{p[0], p[1], p[2]}), want) << x << "," << y;
      }
    // There is one progress call per row, and each reports Trunc(100/20.5 * row): row 1 gives 4
    // and row 20 gives 97.
    ASSERT_EQ(percents.size(), 20u);
    EXPECT_EQ(percents[0], 4);    // Trunc(100 / 20.5 x 1)
    EXPECT_EQ(percents[19], 97);  // Trunc(100 / 20.5 x 20)
  }
}

TEST(NeurQuant, QuantizeBitmapIsTheSameForAnyThreadCount) {
  const auto pixels = NqNoise(64 * 48, 8);
  std::vector<std::vector<Byte>> results;
  for (int threads : {1, 2, 3, 8}) {
    SetParallelThreadCount(threads);
    auto b = ColourPicture(vqMemoryBuffer, 64, 48, pixels);
    QuantizeBitmap(b.get(), 256);
    std::vector<Byte> all;
    for (const auto& row : PixelRows(*b)) all.insert(all.end(), row.begin(), row.end());
    results.push_back(all);
  }
  // Sets the thread count back to 0 for later tests.
  SetParallelThreadCount(0);
  for (std::size_t i = 1; i < results.size(); ++i) EXPECT_TRUE(results[i] == results[0]) << i;
}

TEST(NeurQuant, NearestPaletteIndexTable) {
  const TRGBPixel palette[8] = {ColourRGB(0, 0, 0),       ColourRGB(255, 255, 255), ColourRGB(255, 0, 0),
                                ColourRGB(100, 100, 100), ColourRGB(0, 255, 0),     ColourRGB(0, 0, 255),
                                ColourRGB(9, 9, 9),       ColourRGB(120, 100, 100)};
  struct Case {
    std::uint32_t colour;
    int index;
  };
  // 110,100,100 is 10 from entries 3 and 7: the first wins.
  const Case cases[] = {{0x6E6464, 3}, {0x000000, 0}, {0x0A0A0A, 6}, {0xF00000, 2}, {0x7F6464, 7}, {0xFFFFFF, 1}};
  for (const Case& c : cases) EXPECT_EQ(NearestPaletteIndex(palette, 8, c.colour), c.index) << std::hex << c.colour;
  // An empty palette gives 0.
  EXPECT_EQ(NearestPaletteIndex(palette, 0, 0x123456), 0);
}

}  // namespace
