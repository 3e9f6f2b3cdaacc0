#include "app/pixels/uStain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/CpuPaths.h"
#include "tests/support/ThreadCount.h"

namespace {

RowImageBuffer Filled(int w, int h, Byte v) {
  RowImageBuffer image(w, h);
  for (int y = 0; y < h; ++y)
    std::memset(image.Row(y), v, std::size_t(w) * 3);
  return image;
}

Byte& Channel(const RowImage& image, int x, int y, int c) { return image.Row(y)[x * 3 + c]; }

TEST(EraseDiscToImage, ZoomConversions) {
  EXPECT_EQ(EraseDiscToImage(TPoint{100, 100}, 15, 1.0), (EraseDisc{100, 100, 15}));
  EXPECT_EQ(EraseDiscToImage(TPoint{100, 100}, 15, 0.5), (EraseDisc{200, 200, 30}));
  // Halves go to even: 5 / 2 = 2.5 -> 2, 7 / 2 = 3.5 -> 4.
  EXPECT_EQ(EraseDiscToImage(TPoint{5, 7}, 5, 2.0), (EraseDisc{2, 4, 2}));
}

TEST(EraseDiscPixels, CentresNearTheLimitsOfIntStayOutside) {
  constexpr int hi = std::numeric_limits<int>::max(), lo = std::numeric_limits<int>::min();
  RowImageBuffer image = Filled(8, 8, 0);
  Channel(image, 3, 3, 1) = 90;
  // Scaled by a zoom below 1 these land beyond int; they must not wrap into the picture.
  for (TPoint at : {TPoint{hi, 3}, TPoint{3, hi}, TPoint{lo, lo}, TPoint{hi - 2, hi - 2}})
    for (double zoom : {1.0, 0.5, 1e-6})
      EXPECT_FALSE(ErasePatch(image, at, 15, zoom)) << at.X << "," << at.Y << " zoom " << zoom;
  for (EraseDisc d : {EraseDisc{hi, hi, 65535}, EraseDisc{lo, 3, 65535}, EraseDisc{3, lo + 1, 2}})
    EXPECT_FALSE(EraseDiscPixels(image, d));
  EXPECT_EQ(Channel(image, 3, 3, 1), 90);
}

TEST(EraseDiscPixels, RingAndDiscOnAFiveByFive) {
  // R = 2 about (2, 2): the ring is s = 4 or 5 (twelve pixels), the disc s <= 1;
  // the four diagonal neighbours (s = 2) and the corners (s = 8) are neither.
  RowImageBuffer image = Filled(5, 5, 0);
  Channel(image, 4, 2, 1) = 255;  // ring pixel (0, +2), green only
  for (int c : {0, 2})
    Channel(image, 1, 1, c) = 99;  // diagonal neighbour, not part of anything
  ASSERT_TRUE(EraseDiscPixels(image, EraseDisc{2, 2, 2}));
  // Centre: 255 x (1/4) / (4 x 1/4 + 8 x 1/5) = 24.52.
  EXPECT_EQ(Channel(image, 2, 2, 1), 25);
  EXPECT_EQ(Channel(image, 2, 2, 0), 0);
  // (3, 2) against the twelve ring pixels, worked out in double.
  const int ring[12][2] = {{0, 2}, {0, -2}, {2, 0}, {-2, 0}, {1, 2}, {-1, 2}, {1, -2}, {-1, -2},
                           {2, 1}, {2, -1}, {-2, 1}, {-2, -1}};
  double total = 0, lit = 0;
  for (auto [dx, dy] : ring) {
    double d2 = (dx - 1) * (dx - 1) + dy * dy;
    total += 1 / d2;
    if (dx == 2 && dy == 0)
      lit = 1 / d2;
  }
  EXPECT_NEAR(Channel(image, 3, 2, 1), 255 * lit / total, 0.5);
  EXPECT_EQ(Channel(image, 1, 1, 0), 99);  // untouched
  EXPECT_EQ(Channel(image, 4, 2, 1), 255);  // the ring itself is not refilled
}

TEST(EraseDiscPixels, UniformAreaIsUnchanged) {
  RowImageBuffer image = Filled(80, 60, 173);
  ASSERT_TRUE(ErasePatch(image, TPoint{40, 30}, 15, 1.0));
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 240; ++x)
      ASSERT_EQ(image.Row(y)[x], 173);
}

TEST(EraseDiscPixels, RingEntirelyOffThePictureChangesNothing) {
  // A 6 by 4 picture, a disc of radius 30 around its middle: the disc covers it
  // all and no ring pixel exists, so there is nothing to interpolate from.
  RowImageBuffer image = Filled(6, 4, 0);
  Channel(image, 2, 1, 0) = 200;
  EXPECT_FALSE(EraseDiscPixels(image, EraseDisc{3, 2, 30}));
  EXPECT_EQ(Channel(image, 2, 1, 0), 200);
  EXPECT_FALSE(EraseDiscPixels(image, EraseDisc{3, 2, 0}));
  EXPECT_FALSE(ErasePatch(image, TPoint{3, 2}, 15, 0.0));
}

// Direct form of the refill for comparison, using the ring pixels on the picture.
void ReferenceErase(const RowImage& image, int cx, int cy, int R) {
  struct P {
    int x, y;
    Byte c[3];
  };
  std::vector<P> ring;
  int f = int(std::floor(std::sqrt(R * R / 2.0)));
  for (int y = std::max(0, cy - R); y <= std::min(image.Height - 1, cy + R); ++y)
    for (int x = std::max(0, cx - R); x <= std::min(image.Width - 1, cx + R); ++x) {
      if (std::abs(y - cy) < f && std::abs(x - cx) < f)
        continue;
      if (std::nearbyint(std::sqrt(double((y - cy) * (y - cy) + (x - cx) * (x - cx)))) == R)
        ring.push_back(P{x, y, {Channel(image, x, y, 0), Channel(image, x, y, 1), Channel(image, x, y, 2)}});
    }
  // One weight a ring pixel, kept from pixel to pixel: the sums, not the
  // bookkeeping, are what a disc pixel costs.
  const std::size_t n = ring.size();
  const P* on = ring.data();
  std::vector<float> weights(n);
  float* w = weights.data();
  for (int y = std::max(0, cy - R + 1); y <= std::min(image.Height - 1, cy + R - 1); ++y)
    for (int x = std::max(0, cx - R + 1); x <= std::min(image.Width - 1, cx + R - 1); ++x) {
      if (std::sqrt(double((y - cy) * (y - cy) + (x - cx) * (x - cx))) > R - 1)
        continue;
      float total = 0;
      for (std::size_t i = 0; i < n; ++i) {
        float t = float(std::sqrt(double((on[i].y - y) * (on[i].y - y) + (on[i].x - x) * (on[i].x - x))));
        float inverse = 1.0f / t;
        w[i] = inverse * inverse;
        total += w[i];
      }
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (std::size_t i = 0; i < n; ++i)
          sum += float(on[i].c[c]) * w[i] / total;
        Channel(image, x, y, c) = Byte(std::nearbyint(sum));
      }
    }
}

TEST(EraseDiscPixels, MatchesTheDirectFormInsideAndClippedAtEdges) {
  const int w = 41, h = 33;
  RowImageBuffer a(w, h), b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x)
      a.Row(y)[x] = b.Row(y)[x] = Byte((x * 37 + y * 101 + (x * y) % 13) & 255);
  const int cases[][3] = {{20, 16, 9}, {0, 0, 6}, {40, 32, 12}, {3, 30, 5}, {20, 2, 15}, {20, 16, 1}};
  for (auto [cx, cy, R] : cases) {
    ASSERT_TRUE(EraseDiscPixels(a, EraseDisc{cx, cy, R}));
    ReferenceErase(b, cx, cy, R);
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), std::size_t(w) * 3), 0) << cx << "," << cy << " R" << R << " row " << y;
  }
}

TEST(EraseDiscPixels, TinyPictures) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {3, 1}}) {
    RowImageBuffer image = Filled(w, h, 50);
    for (int R : {1, 2, 5})
      for (int c = -1; c <= w; ++c)
        EraseDiscPixels(image, EraseDisc{c, c, R});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x)
        EXPECT_EQ(image.Row(y)[x], 50);
  }
}

TEST(EraseDiscPixels, MatchesTheDirectFormForLargerDiscsAndOddRuns) {
  // Even and odd run lengths and starts, discs clipped on every side.
  const int w = 91, h = 77;
  RowImageBuffer a(w, h), b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x)
      a.Row(y)[x] = b.Row(y)[x] = Byte((x * 53 + y * 29 + (x * y) % 17) & 255);
  const int cases[][3] = {{45, 38, 30}, {44, 37, 31}, {0, 38, 20}, {90, 10, 25}, {45, 76, 18}, {7, 3, 2}, {8, 3, 3}};
  for (auto [cx, cy, R] : cases) {
    ASSERT_TRUE(EraseDiscPixels(a, EraseDisc{cx, cy, R}));
    ReferenceErase(b, cx, cy, R);
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), std::size_t(w) * 3), 0) << cx << "," << cy << " R" << R << " row " << y;
  }
}

TEST(EraseDiscPixels, MatchesTheDirectFormOnSmallPictures) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {3, 2}, {5, 4}, {6, 5}})
    for (int R : {1, 2, 3})
      for (int c = -1; c <= w; ++c) {
        RowImageBuffer a(w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w * 3; ++x)
            a.Row(y)[x] = Byte((x * 71 + y * 13) & 255);
        RowImageBuffer b = RowImageBuffer::CopyOf(a);
        if (!EraseDiscPixels(a, EraseDisc{c, c / 2, R}))
          continue;  // no ring on the picture: nothing was changed
        ReferenceErase(b, c, c / 2, R);
        for (int y = 0; y < h; ++y)
          ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), std::size_t(w) * 3), 0) << w << "x" << h << " R" << R;
      }
}

TEST(EraseDiscPixels, MatchesTheDirectFormOnNoiseUnderAWideDisc) {
  // Noise gives every colour and weight total its own quotients; runs of
  // eight and more take the widest path.
  const int w = 120, h = 110;
  RowImageBuffer source(w, h);
  std::uint32_t seed = 12345u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) {
      seed = seed * 1664525u + 1013904223u;
      source.Row(y)[x] = Byte(seed >> 24);
    }
  // The direct form is the same for every path: worked out once.
  RowImageBuffer b = RowImageBuffer::CopyOf(source);
  ReferenceErase(b, 61, 52, 47);
  ForEachCpuPath([&] {
    RowImageBuffer a = RowImageBuffer::CopyOf(source);
    ASSERT_TRUE(EraseDiscPixels(a, EraseDisc{61, 52, 47}));
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), std::size_t(w) * 3), 0) << "row " << y;
  });
}

// Noise with stretches of the extremes: black and white rows and columns and
// pure magenta pixels, so terms of 0 and of 255 and every quotient between meet.
RowImageBuffer OddColours(int w, int h, std::uint32_t seed) {
  RowImageBuffer image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Byte* p = image.Row(y) + x * 3;
      for (int c = 0; c < 3; ++c) {
        seed = seed * 1664525u + 1013904223u;
        p[c] = Byte(seed >> 24);
      }
      if (y % 11 == 3 || x % 13 == 5)
        p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0;
      if ((x * 7 + y * 3) % 17 == 0)
        p[0] = 255, p[1] = 0, p[2] = 255;
    }
  return image;
}

// Every path forms the terms' quotients without dividing; each must be the
// division's to the bit, or sums drift from the direct form's. Products as
// the eraser's (a colour times a weight) and any singles, against totals of
// every size; one in four quotients of the plain product by the reciprocal is
// an ulp off.
TEST(EraseQuotients, EveryPathGivesTheDivisionsSingle) {
  std::mt19937 random(20261213u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> colour(0, 255), exponent(-30, 30);
  constexpr std::size_t kCount = 40001;  // not a whole number of vectors
  for (int round = 0; round < 24; ++round) {
    const float total = std::ldexp(1.0f + unit(random), round % 2 ? exponent(random) : round % 12 - 4);
    std::vector<float> a(kCount), expected(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
      a[i] = i % 3 ? float(colour(random)) * unit(random) : std::ldexp(unit(random), exponent(random));
      expected[i] = a[i] / total;
    }
    ForEachCpuPath([&] {
      std::vector<float> out(kCount, -1.0f);
      EraseQuotients(a.data(), total, out.data(), kCount);
      std::size_t wrong = 0, first = kCount;
      for (std::size_t i = 0; i < kCount; ++i)
        if (std::memcmp(&out[i], &expected[i], sizeof(float)) != 0 && wrong++ == 0)
          first = i;
      EXPECT_EQ(wrong, 0u) << "total " << total << ", first " << (first < kCount ? a[first] : 0.0f);
    });
  }
}

TEST(EraseDiscPixels, EveryPathAndThreadCountMatchesTheDirectForm) {
  // Discs inside, at corners and edges, centred off the picture, and of radii
  // beyond the weight table's (R > 512, centres far off so the ring crosses
  // the picture); rows from one pixel to the picture's width, so runs of 16,
  // 8 and 4 and every shorter tail are met.
  const int w = 133, h = 101;
  const struct {
    int cx, cy, R;
  } cases[] = {{66, 50, 40}, {0, 0, 30},    {132, 100, 25}, {132, 0, 17},   {0, 100, 16},    {-10, 50, 30},
               {66, 120, 35}, {66, 50, 1},  {66, 50, 2},    {65, 49, 8},    {66, 50, 9},     {66, -30, 70},
               {-470, 50, 512}, {-480, 50, 520}, {613, 50, 520}, {66, -500, 530}, {66, 640, 600}};
  const RowImageBuffer source = OddColours(w, h, 2024u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& d = cases[i];
    SCOPED_TRACE(testing::Message() << "centre " << d.cx << "," << d.cy << " R " << d.R);
    RowImageBuffer expected = RowImageBuffer::CopyOf(source);
    ReferenceErase(expected, d.cx, d.cy, d.R);
    // Each path on 1, 2, 3 or 8 threads by turns: the rows are filled alike
    // on any path and cut into bands alike on any, so every disc meets three
    // counts (two of them several threads) and every path each count over
    // four discs.
    std::size_t path = 0;
    ForEachCpuPath([&] {
      const int counts[4] = {1, 2, 3, 8};
      const int threads = counts[(i + path++) % 4];
      TThreadCountScope count(threads);
      RowImageBuffer image = RowImageBuffer::CopyOf(source);
      ASSERT_TRUE(EraseDiscPixels(image, EraseDisc{d.cx, d.cy, d.R}));
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(image.Row(y), expected.Row(y), std::size_t(w) * 3), 0)
            << threads << " threads, row " << y;
    });
  }
}

// The step read plainly in single precision, one disc pixel and channel at a
// time: the sums before rounding, and the picture as the step leaves it.
struct SingleStep {
  std::vector<float> Sums;
  RowImageBuffer Result;
};
SingleStep StepInSingle(const RowImage& source, int cx, int cy, int R) {
  SingleStep out{{}, RowImageBuffer::CopyOf(source)};
  struct RingEntry {
    int x, y;
    Byte c[3];
  };
  std::vector<RingEntry> ring;
  const int f = int(std::floor(std::sqrt(R * R / 2.0)));
  for (int y = std::max(0, cy - R); y <= std::min(source.Height - 1, cy + R); ++y)
    for (int x = std::max(0, cx - R); x <= std::min(source.Width - 1, cx + R); ++x)
      if (!(std::abs(y - cy) < f && std::abs(x - cx) < f) &&
          std::nearbyint(std::sqrt(double((y - cy) * (y - cy) + (x - cx) * (x - cx)))) == R)
        ring.push_back({x, y, {Channel(source, x, y, 0), Channel(source, x, y, 1), Channel(source, x, y, 2)}});
  // One weight a ring pixel, kept from pixel to pixel.
  const std::size_t n = ring.size();
  const RingEntry* on = ring.data();
  std::vector<float> kept(n);
  float* weights = kept.data();
  for (int y = std::max(0, cy - R + 1); y <= std::min(source.Height - 1, cy + R - 1); ++y)
    for (int x = std::max(0, cx - R + 1); x <= std::min(source.Width - 1, cx + R - 1); ++x) {
      if (std::sqrt(double((y - cy) * (y - cy) + (x - cx) * (x - cx))) > R - 1)
        continue;
      float total = 0.0f;
      for (std::size_t i = 0; i < n; ++i) {
        const float t = std::sqrt(float((on[i].x - x) * (on[i].x - x) + (on[i].y - y) * (on[i].y - y)));
        const float inverse = 1.0f / t;
        weights[i] = inverse * inverse;
        total = total + weights[i];
      }
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
          const float product = float(on[i].c[c]) * weights[i];
          const float term = product / total;
          sum = sum + term;
        }
        out.Sums.push_back(sum);
        Channel(out.Result, x, y, c) = Byte(std::nearbyint(sum));  // halves to even
      }
    }
  return out;
}

// Pictures whose left half is a colour and right half the next level, with a
// disc centred between them whose ring's top and bottom lie off the picture:
// the ring is mirrored across the centre column, so every pixel of that
// column sums to exactly a level and a half, and in single precision to it or
// an ulp or two beside it. A weight formed in double and rounded once moves
// such sums across the half; so does rounding halves up. Radii beyond 512
// work their weights out pixel by pixel instead of from a table.
TEST(EraseDiscPixels, SumsOnAndBesideHalvesAreThoseOfTheStepInSingle) {
  const struct {
    int R, height, cy;
    Byte left[3];
  } cases[] = {{3, 3, 1, {2, 157, 254}},      {3, 4, 1, {100, 1, 158}},     {7, 9, 4, {158, 0, 201}},
               {12, 20, 9, {157, 158, 3}},    {24, 40, 23, {254, 100, 2}},  {31, 61, 30, {158, 201, 0}},
               {45, 70, 40, {1, 157, 158}},   {520, 5, 2, {158, 157, 100}}, {600, 9, 3, {254, 0, 201}}};
  bool onEvenHalf = false, besideHalf = false;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& d = cases[i];
    SCOPED_TRACE(testing::Message() << "R " << d.R << " height " << d.height << " centre row " << d.cy);
    const int width = 2 * d.R + 3, cx = d.R + 1;
    RowImageBuffer source(width, d.height);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          Channel(source, x, y, c) = Byte(x < cx ? d.left[c] : x > cx ? d.left[c] + 1 : 77);
    const SingleStep expected = StepInSingle(source, cx, d.cy, d.R);
    for (float sum : expected.Sums) {
      const float half = std::floor(sum) + 0.5f, level = std::floor(sum);
      onEvenHalf |= sum == half && std::fmod(level, 2.0f) == 0.0f;
      besideHalf |= sum != half && std::fabs(sum - half) <= 2 * (std::nextafter(half, 512.0f) - half);
    }
    // Each path on 1, 3 or 8 threads by turns: every case meets each count,
    // and every path each count over three cases.
    std::size_t path = 0;
    ForEachCpuPath([&] {
      const int counts[3] = {1, 3, 8};
      const int threads = counts[(i + path++) % 3];
      TThreadCountScope count(threads);
      RowImageBuffer image = RowImageBuffer::CopyOf(source);
      ASSERT_TRUE(EraseDiscPixels(image, EraseDisc{cx, d.cy, d.R}));
      for (int y = 0; y < d.height; ++y) {
        if (std::memcmp(image.Row(y), expected.Result.Row(y), std::size_t(width) * 3) == 0)
          continue;
        // Which byte, for the message.
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(Channel(image, x, y, c), Channel(expected.Result, x, y, c))
                << threads << " threads, pixel " << x << "," << y << " channel " << c;
      }
    });
  }
  // The table must keep meeting the cases it is for.
  EXPECT_TRUE(onEvenHalf);
  EXPECT_TRUE(besideHalf);
}

}  // namespace
