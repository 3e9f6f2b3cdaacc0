#include "app/pixels/uSmooth.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/app/pixels/RowImageTestSupport.h"
#include "tests/support/CpuPaths.h"
#include "tests/support/ThreadCount.h"

namespace {

// Skin-like content: smooth ramps, small noise and a hard edge, so every weight band occurs.
BGR Portrait(int x, int y) {
  unsigned h = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u;
  h ^= h >> 15;
  int noise = int(h % 23) - 11;
  int base = (x + y) % 40 < 30 ? 170 : 90;
  return BGR{Byte(std::clamp(base - 40 + noise, 0, 255)), Byte(std::clamp(base + noise + x % 7, 0, 255)),
             Byte(std::clamp(base + 40 + noise - y % 5, 0, 255))};
}

std::set<int> AsSet(const std::vector<int>& v) { return std::set<int>(v.begin(), v.end()); }

// Every vector path the processor offers and the plain one, and where it
// has the widest (AVX-512 VNNI and VBMI) the AVX-512 path without it too.
template <class F>
void ForEachSmoothPath(F check) {
  ForEachCpuPath(check);
  struct TAllowAgain {
    ~TAllowAgain() { AllowSmoothQuadPath(true); }
  } allowAgain;
  AllowSmoothQuadPath(false);
  SCOPED_TRACE("avx512 without vnni");
  check();
}

TEST(SmoothOffsets, SparseAboveFiveDenseUpToFive) {
  EXPECT_EQ(AsSet(SmoothOffsets(5)), (std::set<int>{-5, -4, -3, -2, -1, 1, 2, 3, 4, 5}));
  EXPECT_EQ(AsSet(SmoothOffsets(6)), (std::set<int>{-6, -5, -4, -2, -1, 1, 2, 4, 5, 6}));    // b = Round(3.5) = 4
  EXPECT_EQ(AsSet(SmoothOffsets(7)), (std::set<int>{-7, -6, -4, -2, -1, 1, 2, 4, 6, 7}));    // Round(5.5) = 6
  EXPECT_EQ(AsSet(SmoothOffsets(10)), (std::set<int>{-10, -8, -6, -3, -1, 1, 3, 6, 8, 10}));  // b = Round(5.5) = 6
  EXPECT_EQ(AsSet(SmoothOffsets(50)), (std::set<int>{-50, -38, -26, -13, -1, 1, 13, 26, 38, 50}));
  EXPECT_EQ(SmoothOffsets(50).size(), 10u);
  EXPECT_TRUE(SmoothOffsets(0).empty());
}

TEST(SmoothDifferenceWeight, Bands) {
  const std::pair<int, int> cases[] = {{0, 255}, {20, 255}, {21, 248}, {40, 127}, {59, 6}, {60, 0}, {255, 0}};
  for (auto [d, w] : cases)
    EXPECT_EQ(SmoothDifferenceWeight(d), w) << "d = " << d;
}

TEST(SmoothPicture, UniformPictureIsUnchanged) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {5, 3}, {61, 17}})
    for (int radius : {0, 5, 10, 50}) {
      RowImageBuffer src = Make(w, h, [](int, int) { return BGR{12, 130, 251}; });
      RowImageBuffer out = SmoothPicture(src, radius);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(At(out, x, y), (BGR{12, 130, 251})) << w << "x" << h << " r" << radius;
    }
}

TEST(SmoothPicture, OneRowByHandAndSharpEdgeStays) {
  // Middle pixel: itself and 100 at weight 255 each; 200 differs by 90 and counts 0.
  const int v[3] = {100, 110, 200};
  RowImageBuffer src = Make(3, 1, [&](int x, int) { return BGR{Byte(v[x]), Byte(v[x]), Byte(v[x])}; });
  RowImageBuffer out = SmoothPicture(src, 10);
  EXPECT_EQ(At(out, 0, 0).R, 100);  // ends have no neighbours along any direction
  EXPECT_EQ(At(out, 1, 0).R, 105);
  EXPECT_EQ(At(out, 2, 0).R, 200);
}

TEST(SmoothPicture, PartialWeightByHand) {
  // 1 by 3 column: the centre 100 sees 140 (d = 40, weight 127) and 90 (d = 10, weight 255):
  // (255 x 100 + 127 x 140 + 255 x 90) div 637 = 66230 div 637 = 103.
  const int v[3] = {140, 100, 90};
  RowImageBuffer src = Make(1, 3, [&](int, int y) { return BGR{Byte(v[y]), 0, 0}; });
  EXPECT_EQ(At(SmoothPicture(src, 7), 0, 1).B, 103);
}

// The smoothing written out pixel by pixel from its definition. The samples
// for each count of neighbours and the weight of each difference are worked
// out once a call, so the sums (not the bookkeeping) are what each pixel costs.
RowImageBuffer ReferenceSmooth(const RowImage& src, int r) {
  if (r == 0)
    r = 5;
  r = std::max(r, 0);  // a radius below 0 reaches no neighbour
  const int W = src.Width, H = src.Height;
  RowImageBuffer out(W, H);
  // No pixel has more neighbours along a direction than the picture's larger side.
  const int most = std::min(r, std::max(W, H));
  std::vector<std::vector<int>> samples(std::size_t(most) + 1);
  for (int n = 0; n <= most; ++n) {
    std::vector<int>& ks = samples[std::size_t(n)];
    if (n > 5) {
      int b = int(std::nearbyint((n + 1) / 2.0));
      for (int k : {1, (b + 1) / 2, b, int(std::nearbyint((b + n) / 2.0)), n})
        ks.push_back(k), ks.push_back(-k);
    } else {
      for (int k = -n; k <= n; ++k)
        if (k)
          ks.push_back(k);
    }
  }
  int weight[256];
  for (int diff = 0; diff < 256; ++diff)
    weight[diff] = diff <= 20 ? 255 : diff < 60 ? (60 - diff) * 255 / 40 : 0;
  const int dirs[4][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}};  // (row, column)
  auto least = [](int a, int b) { return a < b ? a : b; };
  auto apart = [](int a, int b) { return a < b ? b - a : a - b; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const Byte* c = src.Row(y) + x * 3;
      long total = 255, s0 = 255L * c[0], s1 = 255L * c[1], s2 = 255L * c[2];
      const int across = least(r, least(x, W - 1 - x)), down = least(r, least(y, H - 1 - y));
      for (int d = 0; d < 4; ++d) {
        const int n = dirs[d][0] == 0 ? across : dirs[d][1] == 0 ? down : least(across, down);
        const std::vector<int>& ks = samples[std::size_t(n)];
        const int* k = ks.data();
        const std::size_t count = ks.size();
        for (std::size_t i = 0; i < count; ++i) {
          const Byte* q = src.Row(y + k[i] * dirs[d][0]) + (x + k[i] * dirs[d][1]) * 3;
          int diff = apart(q[0], c[0]);
          diff = diff < apart(q[1], c[1]) ? apart(q[1], c[1]) : diff;
          diff = diff < apart(q[2], c[2]) ? apart(q[2], c[2]) : diff;
          const int w = weight[diff];
          total += w;
          s0 += w * q[0], s1 += w * q[1], s2 += w * q[2];
        }
      }
      Byte* o = out.Row(y) + x * 3;
      o[0] = Byte(s0 / total), o[1] = Byte(s1 / total), o[2] = Byte(s2 / total);
    }
  return out;
}

TEST(SmoothPicture, MatchesTheDirectDefinitionAtEdgesAndInside) {
  for (auto [w, h] : {std::pair{2, 2}, {1, 9}, {23, 19}, {64, 40}})
    for (int radius : {0, 3, 6, 7, 10, 50}) {
      RowImageBuffer src = Make(w, h, Portrait);
      RowImageBuffer got = SmoothPicture(src, radius), want = ReferenceSmooth(src, radius);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(At(got, x, y), At(want, x, y)) << w << "x" << h << " r" << radius << " at " << x << "," << y;
    }
}

TEST(SmoothPicture, RadiiBeyondThePictureActAsItsLargerSide) {
  RowImageBuffer src = Make(23, 19, Portrait);
  RowImageBuffer want = ReferenceSmooth(src, 23);
  for (int radius : {24, 1 << 30, std::numeric_limits<int>::max()}) {
    RowImageBuffer got = SmoothPicture(src, radius);
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 23; ++x)
        ASSERT_EQ(At(got, x, y), At(want, x, y)) << "r" << radius << " at " << x << "," << y;
  }
}

// Random grain around a few levels, so differences fall in every weight band
// and whole blocks of eight as well as the pixels left over meet the direct sums.
TEST(SmoothPicture, MatchesTheDirectDefinitionOnRandomPictures) {
  unsigned seed = 2024;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
  struct Case {
    int w, h, radius;
  };
  const Case cases[] = {{1, 1, 10}, {2, 2, 10}, {3, 1, 6},  {28, 23, 10}, {29, 23, 10}, {35, 21, 10},
                        {36, 22, 10}, {37, 25, 7}, {45, 19, 6}, {20, 20, 5}, {31, 13, 3},  {117, 109, 50},
                        {108, 103, 50}, {9, 40, 1}};
  for (const Case& c : cases) {
    RowImageBuffer src(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        int level = (x / 5 + y / 4) % 3 == 0 ? 40 : (x / 5 + y / 4) % 3 == 1 ? 120 : 200;
        Byte* p = src.Row(y) + x * 3;
        for (int ch = 0; ch < 3; ++ch) {
          int v = next();
          p[ch] = Byte(v < 16 ? v * 16 : std::clamp(level + (v % 81) - 40, 0, 255));  // some wild values
        }
      }
    RowImageBuffer got = SmoothPicture(src, c.radius), want = ReferenceSmooth(src, c.radius);
    for (int y = 0; y < c.h; ++y)
      ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), std::size_t(c.w) * 3), 0)
          << c.w << "x" << c.h << " r" << c.radius << " row " << y;
  }
}

// Interior runs that fill blocks of sixteen, of eight and leave pixels over,
// in every mix: the wide blocks (where the processor has them) and the
// narrower ones give the direct sums' bytes.
TEST(SmoothPicture, MatchesTheDirectDefinitionOnInteriorRunsOfEveryLength) {
  unsigned seed = 39;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
  for (int radius : {6, 10})
    for (int run : {15, 16, 17, 23, 24, 25, 31, 32, 40, 47}) {
      const int w = run + 2 * radius, h = 2 * radius + 3;
      RowImageBuffer src(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
          src.Row(y)[x] = Byte(std::clamp(110 + (x / 9 % 2) * 30 + next() % 61 - 30, 0, 255));
      RowImageBuffer got = SmoothPicture(src, radius), want = ReferenceSmooth(src, radius);
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), std::size_t(w) * 3), 0)
            << "run " << run << " r" << radius << " row " << y;
    }
}

// Extremes: black next to white and values one apart at the band limits.
TEST(SmoothPicture, MatchesTheDirectDefinitionAtTheWeightLimits) {
  const int levels[] = {0, 255, 100, 120, 121, 159, 160, 161, 80, 19, 20, 21, 59, 60, 61};
  RowImageBuffer src(41, 33);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 41; ++x) {
      Byte* p = src.Row(y) + x * 3;
      p[0] = Byte(levels[(x * 7 + y * 3) % 15]);
      p[1] = Byte(levels[(x + y * 11) % 15]);
      p[2] = Byte(levels[(x * 5 + y) % 15]);
    }
  for (int radius : {0, 6, 10, 13}) {
    RowImageBuffer got = SmoothPicture(src, radius), want = ReferenceSmooth(src, radius);
    for (int y = 0; y < 33; ++y)
      ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), 41 * 3), 0) << "r" << radius << " row " << y;
  }
}

// Interior runs long enough for the widest paths (64 and 32 pixels at once)
// and every narrower one after them, on the band limits and on grain.
TEST(SmoothPicture, MatchesTheDirectDefinitionOnWideInteriorRuns) {
  const int levels[] = {0, 255, 100, 120, 121, 159, 160, 161, 80, 19, 20, 21, 59, 60, 61};
  unsigned seed = 3939;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
  // The direct sums do not depend on the path: each picture's once.
  struct Case {
    int radius, run;
    bool grain;
    RowImageBuffer src, want;
  };
  std::vector<Case> cases;
  // Radii of 3 and 7 leave rows near the top and bottom with a pair of
  // samples over a group of four.
  for (int radius : {3, 7, 11})
    for (int run : {33, 48, 55, 63, 64, 65, 71, 96, 97, 127, 128, 129, 191}) {
      const int w = run + 2 * radius, h = 2 * radius + 4;
      for (bool grain : {false, true}) {
        RowImageBuffer src(w, h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            Byte* p = src.Row(y) + x * 3;
            for (int c = 0; c < 3; ++c)
              p[c] = grain ? Byte(std::clamp(110 + (x / 9 % 2) * 30 + next() % 61 - 30, 0, 255))
                           : Byte(levels[(x * (2 * c + 3) + y * (c + 5)) % 15]);
          }
        RowImageBuffer want = ReferenceSmooth(src, radius);
        cases.push_back({radius, run, grain, std::move(src), std::move(want)});
      }
    }
  ForEachSmoothPath([&] {
    for (const Case& c : cases) {
      RowImageBuffer got = SmoothPicture(c.src, c.radius);
      for (int y = 0; y < c.src.Height(); ++y)
        ASSERT_EQ(std::memcmp(got.Row(y), c.want.Row(y), std::size_t(c.src.Width()) * 3), 0)
            << "run " << c.run << " r" << c.radius << (c.grain ? " grain" : " limits") << " row " << y;
    }
  });
}

TEST(SmoothPicture, ReadsBottomUpRows) {
  RowImageBuffer src = Make(30, 20, Portrait);
  std::ptrdiff_t stride = RowImageStride(30);
  std::vector<Byte> bytes(std::size_t(stride * 20));
  RowImage dib{30, 20, bytes.data() + 19 * stride, -stride};
  for (int y = 0; y < 20; ++y)
    std::memcpy(dib.Row(y), src.Row(y), 90);
  RowImageBuffer a = SmoothPicture(src, 10), b = SmoothPicture(dib, 10);
  for (int y = 0; y < 20; ++y)
    ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), 90), 0) << "row " << y;
}

TEST(SmoothPicture, ReportsEveryRow) {
  RowImageBuffer src = Make(4, 6, Portrait);
  std::vector<std::pair<int, int>> calls;
  SmoothPicture(src, 10, [&](int done, int total) { calls.emplace_back(done, total); });
  ASSERT_EQ(calls.size(), 6u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(calls[std::size_t(i)], (std::pair{i + 1, 6}));
}

// Written over a bitmap that held another picture, with several rows to a
// 64th of the pass (the rows above and below each group are read too), the
// direct sums' bytes; a bitmap of another size is refused untouched.
TEST(SmoothPicture, IntoAnotherPictureWritesTheDirectDefinition) {
  unsigned seed = 77;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
  for (auto [w, h, radius] : {std::tuple{70, 300, 10}, {61, 257, 50}, {40, 130, 6}}) {
    RowImageBuffer src(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x)
        src.Row(y)[x] = Byte(std::clamp(100 + (x / 11 + y / 7) % 2 * 50 + next() % 61 - 30, 0, 255));
    std::unique_ptr<TBitmap> source = BitmapFromRows(src);
    std::unique_ptr<TBitmap> into = BitmapFromRows(Make(w, h, Portrait));
    SmoothPictureInto(source.get(), radius, {}, into.get());
    RowImageBuffer want = ReferenceSmooth(src, radius);
    const RowImage got = BitmapRows(into.get());
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), std::size_t(w) * 3), 0) << w << "x" << h << " row " << y;
  }
  std::unique_ptr<TBitmap> source = BitmapFromRows(Make(20, 10, Portrait));
  std::unique_ptr<TBitmap> other = BitmapFromRows(Make(20, 11, Portrait));
  EXPECT_THROW(SmoothPictureInto(source.get(), 5, {}, other.get()), EInvalidGraphicOperation);
  EXPECT_THROW(SmoothPictureInto(source.get(), 5, {}, source.get()), EInvalidGraphicOperation);
  RowImageBuffer unchanged = Make(20, 11, Portrait);
  const RowImage rows = BitmapRows(other.get());
  for (int y = 0; y < 11; ++y)
    EXPECT_EQ(std::memcmp(rows.Row(y), unchanged.Row(y), 60), 0) << "row " << y;
}

TEST(BlendByDifference, AmountByHowFarThePixelMoved) {
  // fine 0, mid 40, rough 50 on a source of 100.
  const std::pair<int, int> cases[] = {
      {102, 100},  // moved 2: fine, stays
      {105, 102},  // moved 5: (60 x 100 + 40 x 105) div 100
      {95, 98},    // (6000 + 3800) div 100
      {108, 103},  // moved 8 is still mid: 10320 div 100
      {109, 104},  // moved 9 is rough: 10450 div 100 = 104.5 truncated
      {130, 115},  // moved 30: half way
      {70, 85},
  };
  for (auto [moved, expected] : cases) {
    const int smoothed = moved;
    RowImageBuffer src = Make(1, 1, [](int, int) { return BGR{100, 100, 100}; });
    RowImageBuffer sm = Make(1, 1, [&](int, int) { return BGR{100, Byte(smoothed), 100}; });
    RowImageBuffer out = BlendByDifference(src, sm, 0, {}, 50, 40);
    EXPECT_EQ(At(out, 0, 0), (BGR{100, Byte(expected), 100})) << "smoothed " << smoothed;
  }
}

TEST(BlendByDifference, FullAmountsGiveTheSmoothedPicture) {
  RowImageBuffer src = Make(7, 5, Portrait);
  RowImageBuffer sm = SmoothPicture(src, 10);
  RowImageBuffer all = BlendByDifference(src, sm, 100, {}, 100, 100);
  RowImageBuffer none = BlendByDifference(src, sm, 0, {}, 0, 0);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(std::memcmp(all.Row(y), sm.Row(y), 21), 0);
    EXPECT_EQ(std::memcmp(none.Row(y), src.Row(y), 21), 0);
  }
}

TEST(BlendByDifference, RefusesPicturesOfDifferentSizes) {
  RowImageBuffer a(3, 3), b(3, 4);
  EXPECT_THROW(BlendByDifference(a, b, 0, {}, 50, 40), EInvalidGraphicOperation);
}

// The blend pixel by pixel in the plainest form, as a yardstick for the fast path.
RowImageBuffer ReferenceBlend(const RowImage& src, const RowImage& sm, int fine, int rough, int mid) {
  fine = std::clamp(fine, 0, 100), mid = std::clamp(mid, 0, 100), rough = std::clamp(rough, 0, 100);
  RowImageBuffer out(src.Width, src.Height);
  for (int y = 0; y < src.Height; ++y)
    for (int x = 0; x < src.Width; ++x) {
      const Byte* s = src.Row(y) + x * 3;
      const Byte* t = sm.Row(y) + x * 3;
      int d = 0;
      for (int c = 0; c < 3; ++c)
        d = std::max(d, std::abs(int(s[c]) - int(t[c])));
      int m = d <= 2 ? fine : d <= 8 ? mid : rough;
      for (int c = 0; c < 3; ++c)
        out.Row(y)[x * 3 + c] = Byte(((100 - m) * s[c] + m * t[c]) / 100);
    }
  return out;
}

// Grain over blocks of two levels, with its direct smoothing and its blend
// by the amounts 10, 40 and 70: the same for every path and thread count,
// so worked out once.
struct SmoothCase {
  int w, h, radius;
  RowImageBuffer src, wantSmooth, wantBlend;
};

std::vector<SmoothCase> SmoothCases(unsigned seed, std::initializer_list<std::tuple<int, int, int>> sizes) {
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, int(seed >> 24); };
  std::vector<SmoothCase> cases;
  for (auto [w, h, radius] : sizes) {
    RowImageBuffer src(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x)
        src.Row(y)[x] = Byte(std::clamp(100 + (x / 11 + y / 7) % 2 * 50 + next() % 61 - 30, 0, 255));
    RowImageBuffer wantSmooth = ReferenceSmooth(src, radius);
    RowImageBuffer wantBlend = ReferenceBlend(src, wantSmooth, 10, 70, 40);
    cases.push_back({w, h, radius, std::move(src), std::move(wantSmooth), std::move(wantBlend)});
  }
  return cases;
}

TEST(BlendByDifference, MatchesThePlainFormBitForBit) {
  ForEachSmoothPath([&] {
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const std::pair<int, int> sizes[] = {{1, 1},  {2, 2},  {1, 7},  {15, 3},  {16, 2},  {17, 3},  {31, 2}, {32, 1},
                                       {33, 4}, {47, 3}, {48, 2}, {63, 2}, {64, 3}, {65, 2}, {100, 3}, {129, 5},
                                       {200, 2}};
  const int amounts[][3] = {{0, 50, 40}, {100, 100, 100}, {0, 0, 0}, {100, 0, 50}, {37, 91, 3},
                            {-5, 150, 60}, {13, 67, 99}};
  for (auto [w, h] : sizes)
    for (const auto& a : amounts) {
      RowImageBuffer src(w, h), sm(w, h);
      for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * 3; ++i) {
          int v = int(next() % 256);
          // Moves of 0..12 in either direction reach all three bands; now and
          // then a jump to anywhere, and the extremes 0 and 255.
          int r = int(next() % 32);
          int t = r < 25 ? v + r / 2 - 6 : r < 30 ? int(next() % 256) : r == 30 ? 0 : 255;
          src.Row(y)[i] = Byte(v);
          sm.Row(y)[i] = Byte(std::clamp(t, 0, 255));
        }
      RowImageBuffer got = BlendByDifference(src, sm, a[0], {}, a[1], a[2]);
      RowImageBuffer want = ReferenceBlend(src, sm, a[0], a[1], a[2]);
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), std::size_t(RowImageStride(w))), 0)
            << w << "x" << h << " amounts " << a[0] << "," << a[1] << "," << a[2] << " row " << y;
    }
  });
}

TEST(BlendByDifference, EveryBandAtEveryPlaceInARow) {
  // One moved channel per pixel, each channel and each pixel position in turn,
  // at the band limits 2/3 and 8/9, up and down; in rows of 16 pixels at once
  // and of 64.
  ForEachSmoothPath([&] {
  const int moves[] = {0, 1, 2, 3, -3, 8, 9, -8, -9, 40, -40};
  for (const int W : {37, 131})
  for (int channel = 0; channel < 3; ++channel)
    for (int move : moves) {
      RowImageBuffer src(W, 2), sm(W, 2);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < W; ++x)
          for (int c = 0; c < 3; ++c) {
            int v = 60 + 3 * x + 20 * c;
            src.Row(y)[x * 3 + c] = Byte(v);
            sm.Row(y)[x * 3 + c] = Byte(c == channel && (x + y) % 2 == 0 ? v + move : v);
          }
      RowImageBuffer got = BlendByDifference(src, sm, 10, {}, 90, 50), want = ReferenceBlend(src, sm, 10, 90, 50);
      for (int y = 0; y < 2; ++y)
        ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), std::size_t(W) * 3), 0) << W << ": " << channel << " " << move;
    }
  });
}

TEST(BlendByDifference, BitmapEntryPointMatchesTheBufferOne) {
  RowImageBuffer src = Make(35, 6, Portrait);
  RowImageBuffer sm = SmoothPicture(src, 7);
  std::unique_ptr<TBitmap> a = BitmapFromRows(src), b = BitmapFromRows(sm);
  std::unique_ptr<TBitmap> out = BlendByDifference(a.get(), b.get(), 0, {}, 50, 40);
  RowImageBuffer want = ReferenceBlend(src, sm, 0, 50, 40);
  const RowImage got = BitmapRows(out.get());
  for (int y = 0; y < 6; ++y)
    EXPECT_EQ(std::memcmp(got.Row(y), want.Row(y), 35 * 3), 0) << "row " << y;
}

// One pass that smooths and blends band by band writes both pictures as the
// direct definitions do, over whatever the bitmaps held, with the progress
// heard in order up to the last row.
TEST(SmoothAndBlendInto, WritesTheDirectSmoothingAndBlend) {
  const std::vector<SmoothCase> cases =
      SmoothCases(4242, {{71, 203, 10}, {33, 129, 0}, {5, 67, 3}, {130, 9, 7}, {1, 40, 4}, {150, 140, 9}, {97, 45, 6}});
  ForEachSmoothPath([&] {
    for (const SmoothCase& c : cases) {
      const int w = c.w, h = c.h, radius = c.radius;
      SCOPED_TRACE(testing::Message() << w << "x" << h << " radius " << radius);
      std::unique_ptr<TBitmap> source = BitmapFromRows(c.src);
      std::unique_ptr<TBitmap> smoothed = BitmapFromRows(Make(w, h, Portrait));
      std::unique_ptr<TBitmap> blended = BitmapFromRows(Make(w, h, Portrait));
      std::vector<int> heard, totals;
      SmoothAndBlendInto(source.get(), radius, 10, 70, 40, [&](int done, int total) {
        totals.push_back(total);
        heard.push_back(done);
      }, smoothed.get(), blended.get());
      const RowImage gotSmooth = BitmapRows(smoothed.get()), gotBlend = BitmapRows(blended.get());
      for (int y = 0; y < h; ++y) {
        ASSERT_EQ(std::memcmp(gotSmooth.Row(y), c.wantSmooth.Row(y), std::size_t(w) * 3), 0) << "smoothed row " << y;
        ASSERT_EQ(std::memcmp(gotBlend.Row(y), c.wantBlend.Row(y), std::size_t(w) * 3), 0) << "blended row " << y;
      }
      ASSERT_FALSE(heard.empty());
      EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
      EXPECT_EQ(heard.back(), h);
      EXPECT_EQ(std::count(totals.begin(), totals.end(), h), std::ptrdiff_t(totals.size()));
    }
  });
}

TEST(SmoothAndBlendInto, RefusesPicturesThatCannotHoldTheResults) {
  std::unique_ptr<TBitmap> source = BitmapFromRows(Make(20, 10, Portrait));
  std::unique_ptr<TBitmap> fit = BitmapFromRows(Make(20, 10, Portrait));
  std::unique_ptr<TBitmap> other = BitmapFromRows(Make(20, 11, Portrait));
  std::unique_ptr<TBitmap> fit2 = BitmapFromRows(Make(20, 10, Portrait));
  EXPECT_THROW(SmoothAndBlendInto(source.get(), 5, 0, 50, 40, {}, fit.get(), other.get()), EInvalidGraphicOperation);
  EXPECT_THROW(SmoothAndBlendInto(source.get(), 5, 0, 50, 40, {}, other.get(), fit.get()), EInvalidGraphicOperation);
  EXPECT_THROW(SmoothAndBlendInto(source.get(), 5, 0, 50, 40, {}, fit.get(), fit.get()), EInvalidGraphicOperation);
  EXPECT_THROW(SmoothAndBlendInto(source.get(), 5, 0, 50, 40, {}, source.get(), fit.get()), EInvalidGraphicOperation);
  EXPECT_THROW(SmoothAndBlendInto(source.get(), 5, 0, 50, 40, {}, fit.get(), nullptr), EInvalidGraphicOperation);
  // Nothing written before the refusal.
  const RowImageBuffer unchanged = Make(20, 10, Portrait);
  for (TBitmap* b : {fit.get(), fit2.get()}) {
    const RowImage rows = BitmapRows(b);
    for (int y = 0; y < 10; ++y)
      EXPECT_EQ(std::memcmp(rows.Row(y), unchanged.Row(y), 60), 0) << "row " << y;
  }
}

}  // namespace

// The blend of a source read band by band into the result's own rows gives
// the direct definition's bytes over whatever the result held, whichever
// SIMD path runs; the reader is asked for every row once, in bands.
TEST(BlendByDifferenceFromRows, ReadsEachBandIntoTheResultAndBlendsItThere) {
  ForEachSmoothPath([&] {
    for (const std::pair<int, int>& size : {std::pair{71, 203}, {17, 5}, {1, 40}, {130, 1}}) {
      const int w = size.first, h = size.second;
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      const RowImageBuffer src = Make(w, h, Portrait);
      const RowImageBuffer sm = SmoothPicture(src, 6);
      std::unique_ptr<TBitmap> smoothed = BitmapFromRows(sm);
      std::unique_ptr<TBitmap> into = BitmapFromRows(Make(w, h, Portrait));
      // What the result held before: the reader must write over all of it.
      const RowImage before = BitmapRows(into.get());
      for (int y = 0; y < h; ++y) std::memset(before.Row(y), 0x5A, std::size_t(w) * 3);
      std::vector<int> asked(std::size_t(h), 0);
      std::mutex lock;
      std::vector<int> heard;
      BlendByDifferenceFromRows(
          [&](int first, const RowImage& rows) {
            ASSERT_EQ(rows.Width, w);
            for (int y = 0; y < rows.Height; ++y) {
              std::memcpy(rows.Row(y), src.Row(first + y), std::size_t(w) * 3);
              std::lock_guard<std::mutex> hold(lock);
              ++asked[std::size_t(first + y)];
            }
          },
          smoothed.get(), 10, [&](int done, int) { heard.push_back(done); }, 70, 40, into.get());
      const RowImageBuffer want = ReferenceBlend(src, sm, 10, 70, 40);
      const RowImage got = BitmapRows(into.get());
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), std::size_t(w) * 3), 0) << "row " << y;
      EXPECT_EQ(std::count(asked.begin(), asked.end(), 1), std::ptrdiff_t(h));
      ASSERT_FALSE(heard.empty());
      EXPECT_EQ(heard.back(), h);
    }
  });
}

// Sizes are checked before the reader is asked for anything; a reader's
// failure reaches the caller.
TEST(BlendByDifferenceFromRows, RefusesResultsThatDoNotFitAndPassesReadFailuresOn) {
  std::unique_ptr<TBitmap> smoothed = BitmapFromRows(Make(20, 10, Portrait));
  std::unique_ptr<TBitmap> other = BitmapFromRows(Make(20, 11, Portrait));
  TBitmap grey(20, 10, pf8bit);
  bool asked = false;
  const SourceRowsReader reader = [&](int, const RowImage&) { asked = true; };
  for (TBitmap* into : {other.get(), smoothed.get(), static_cast<TBitmap*>(nullptr), &grey}) {
    EXPECT_THROW(BlendByDifferenceFromRows(reader, smoothed.get(), 0, {}, 50, 40, into), EInvalidGraphicOperation);
  }
  EXPECT_FALSE(asked);
  std::unique_ptr<TBitmap> into = BitmapFromRows(Make(20, 10, Portrait));
  EXPECT_THROW(BlendByDifferenceFromRows([](int, const RowImage&) { throw EReadError("gone"); }, smoothed.get(), 0,
                                         {}, 50, 40, into.get()),
               EReadError);
}

// A source read band by band into the result's rows, smoothed and blended
// over them in one pass, gives the direct definitions' bytes over whatever
// both bitmaps held, whichever path runs: with several pieces to the radius
// (windows that mostly repeat the last one's rows), with too few rows or
// columns for the planes, and at once. Every row is asked for once.
TEST(SmoothAndBlendFromRows, ReadsSmoothsAndBlendsInPlaceAsTheDirectDefinitions) {
  const std::vector<SmoothCase> cases =
      SmoothCases(5151, {{150, 140, 9}, {200, 64, 10}, {71, 203, 10}, {300, 130, 50}, {90, 19, 10}, {28, 50, 6},
                         {5, 67, 3}, {1, 40, 4}, {130, 1, 7}});
  ForEachSmoothPath([&] {
    for (const SmoothCase& c : cases) {
      const int w = c.w, h = c.h, radius = c.radius;
      const RowImageBuffer& src = c.src;
      SCOPED_TRACE(testing::Message() << w << "x" << h << " radius " << radius);
      std::unique_ptr<TBitmap> smoothed = BitmapFromRows(Make(w, h, Portrait));
      std::unique_ptr<TBitmap> into = BitmapFromRows(Make(w, h, Portrait));
      std::vector<int> asked(std::size_t(h), 0);
      std::mutex lock;
      std::vector<int> heard;
      bool begun = false;
      SmoothAndBlendFromRows(
          [&](int first, const RowImage& rows) {
            ASSERT_EQ(rows.Width, w);
            for (int y = 0; y < rows.Height; ++y) {
              std::memcpy(rows.Row(y), src.Row(first + y), std::size_t(w) * 3);
              std::lock_guard<std::mutex> hold(lock);
              ++asked[std::size_t(first + y)];
            }
          },
          radius, 10, 70, 40, [&](int done, int) { heard.push_back(done); }, smoothed.get(), into.get(), &begun);
      const RowImage gotSmooth = BitmapRows(smoothed.get()), gotBlend = BitmapRows(into.get());
      for (int y = 0; y < h; ++y) {
        ASSERT_EQ(std::memcmp(gotSmooth.Row(y), c.wantSmooth.Row(y), std::size_t(w) * 3), 0) << "smoothed row " << y;
        ASSERT_EQ(std::memcmp(gotBlend.Row(y), c.wantBlend.Row(y), std::size_t(w) * 3), 0) << "blended row " << y;
      }
      EXPECT_EQ(std::count(asked.begin(), asked.end(), 1), std::ptrdiff_t(h));
      EXPECT_TRUE(begun);
      ASSERT_FALSE(heard.empty());
      EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
      EXPECT_EQ(heard.back(), h);
    }
  });
}

// Sizes are checked before the reader is asked; a reader's failure reaches
// the caller, which learns whether the smoothed picture was written to: not
// when the first rows failed.
TEST(SmoothAndBlendFromRows, RefusesPicturesThatDoNotFitAndTellsWhetherAFailureCameAfterTheFirstRows) {
  const RowImageBuffer src = Make(120, 90, Portrait);
  std::unique_ptr<TBitmap> smoothed = BitmapFromRows(Make(120, 90, Portrait));
  std::unique_ptr<TBitmap> other = BitmapFromRows(Make(120, 91, Portrait));
  TBitmap grey(120, 90, pf8bit);
  bool asked = false;
  const SourceRowsReader reader = [&](int, const RowImage&) { asked = true; };
  for (TBitmap* into : {other.get(), smoothed.get(), static_cast<TBitmap*>(nullptr), &grey})
    EXPECT_THROW(SmoothAndBlendFromRows(reader, 8, 0, 50, 40, {}, smoothed.get(), into), EInvalidGraphicOperation);
  EXPECT_FALSE(asked);
  for (int failFrom : {0, 60}) {
    SCOPED_TRACE(testing::Message() << "failing from row " << failFrom);
    std::unique_ptr<TBitmap> into = BitmapFromRows(src);
    bool begun = !failFrom;
    EXPECT_THROW(SmoothAndBlendFromRows(
                     [&](int first, const RowImage& rows) {
                       if (first + rows.Height > failFrom) throw EReadError("gone");
                       for (int y = 0; y < rows.Height; ++y)
                         std::memcpy(rows.Row(y), src.Row(first + y), 120 * 3);
                     },
                     8, 0, 50, 40, {}, smoothed.get(), into.get(), &begun),
                 EReadError);
    EXPECT_EQ(begun, failFrom != 0);
    if (!failFrom) {
      const RowImageBuffer untouched = Make(120, 90, Portrait);
      const RowImage rows = BitmapRows(smoothed.get());
      for (int y = 0; y < 90; ++y)
        ASSERT_EQ(std::memcmp(rows.Row(y), untouched.Row(y), 120 * 3), 0) << "row " << y;
    }
  }
}

// Tall pictures go in bands of rows, one thread each, with the rows within
// the radius of where two bands meet read by whichever band comes first
// and blended in place only once both have smoothed from them: on 1, 2, 3
// and 8 threads both pictures are the direct definitions' bytes, every row
// is asked for once, and the progress hears each 64th in order, on the
// calling thread, up to the last row.
TEST(SmoothAndBlendFromRows, BandsOnAnyNumberOfThreadsGiveTheDirectBytes) {
  // The middle picture is too narrow for the planes (its pixels go one by
  // one, with the whole source read first): its width costs, not its height.
  for (const SmoothCase& c : SmoothCases(6161, {{90, 530, 10}, {30, 420, 50}, {66, 230, 3}})) {
    const int w = c.w, h = c.h, radius = c.radius;
    const RowImageBuffer &src = c.src, &wantSmooth = c.wantSmooth, &wantBlend = c.wantBlend;
    // What every picture written to held before.
    const RowImageBuffer untouched = Make(w, h, Portrait);
    std::vector<int> wantHeard;
    const int step = (h + 63) / 64;
    for (int done = step; done < h + step; done += step) wantHeard.push_back(std::min(done, h));
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " radius " << radius << ", " << threads << " threads");
      TThreadCountScope count(threads);
      const std::thread::id caller = std::this_thread::get_id();
      // From rows read in bands, blended in place.
      std::unique_ptr<TBitmap> smoothed = BitmapFromRows(untouched);
      std::unique_ptr<TBitmap> into = BitmapFromRows(untouched);
      std::vector<int> asked(std::size_t(h), 0), heard;
      std::mutex lock;
      bool elsewhere = false;
      std::size_t notYet = 0;
      SmoothAndBlendFromRows(
          [&](int first, const RowImage& rows) {
            for (int y = 0; y < rows.Height; ++y) {
              std::memcpy(rows.Row(y), src.Row(first + y), std::size_t(w) * 3);
              std::lock_guard<std::mutex> hold(lock);
              ++asked[std::size_t(first + y)];
            }
          },
          radius, 10, 70, 40,
          [&](int done, int) {
            heard.push_back(done);
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            // On one thread each is heard as the rows are done, before the next row.
            if (threads == 1 && done < h)
              notYet += std::memcmp(BitmapRows(smoothed.get()).Row(done), untouched.Row(done), std::size_t(w) * 3) == 0;
          },
          smoothed.get(), into.get());
      // From a source in memory into a picture of its own.
      std::unique_ptr<TBitmap> source = BitmapFromRows(src);
      std::unique_ptr<TBitmap> smoothed2 = BitmapFromRows(untouched);
      std::unique_ptr<TBitmap> blended2 = BitmapFromRows(untouched);
      SmoothAndBlendInto(source.get(), radius, 10, 70, 40, {}, smoothed2.get(), blended2.get());
      const RowImage gotSmooth = BitmapRows(smoothed.get()), gotBlend = BitmapRows(into.get());
      const RowImage gotSmooth2 = BitmapRows(smoothed2.get()), gotBlend2 = BitmapRows(blended2.get());
      for (int y = 0; y < h; ++y) {
        ASSERT_EQ(std::memcmp(gotSmooth.Row(y), wantSmooth.Row(y), std::size_t(w) * 3), 0) << "smoothed row " << y;
        ASSERT_EQ(std::memcmp(gotBlend.Row(y), wantBlend.Row(y), std::size_t(w) * 3), 0) << "blended row " << y;
        ASSERT_EQ(std::memcmp(gotSmooth2.Row(y), wantSmooth.Row(y), std::size_t(w) * 3), 0) << "smoothed row " << y;
        ASSERT_EQ(std::memcmp(gotBlend2.Row(y), wantBlend.Row(y), std::size_t(w) * 3), 0) << "blended row " << y;
      }
      EXPECT_EQ(std::count(asked.begin(), asked.end(), 1), std::ptrdiff_t(h));
      EXPECT_EQ(heard, wantHeard);
      EXPECT_FALSE(elsewhere);
      if (threads == 1) EXPECT_EQ(notYet, wantHeard.size() - 1);
      // The blend alone, from rows read in bands, tells its progress alike.
      std::unique_ptr<TBitmap> blended3 = BitmapFromRows(untouched);
      heard.clear();
      BlendByDifferenceFromRows(
          [&](int first, const RowImage& rows) {
            for (int y = 0; y < rows.Height; ++y)
              std::memcpy(rows.Row(y), src.Row(first + y), std::size_t(w) * 3);
          },
          smoothed.get(), 10,
          [&](int done, int) {
            heard.push_back(done);
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
          },
          70, 40, blended3.get());
      const RowImage gotBlend3 = BitmapRows(blended3.get());
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(gotBlend3.Row(y), wantBlend.Row(y), std::size_t(w) * 3), 0) << "blended row " << y;
      EXPECT_EQ(heard, wantHeard);
      EXPECT_FALSE(elsewhere);
    }
  }
}

// A read that fails, among the rows two bands share or within one band,
// reaches the caller on any number of threads (a band waiting for the
// shared rows another band failed to read gives up too), and the smoothed
// picture is said to be written to whenever it was.
TEST(SmoothAndBlendFromRows, AFailedReadOfRowsTwoBandsShareReachesTheCaller) {
  const int w = 80, h = 530;
  const RowImageBuffer src = Make(w, h, Portrait);
  for (int threads : {1, 3, 8})
    for (int failing : {35, 36, 300}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, failing at row " << failing);
      TThreadCountScope count(threads);
      std::unique_ptr<TBitmap> smoothed = BitmapFromRows(Make(w, h, Portrait));
      std::unique_ptr<TBitmap> into = BitmapFromRows(Make(w, h, Portrait));
      bool begun = false;
      EXPECT_THROW(SmoothAndBlendFromRows(
                       [&](int first, const RowImage& rows) {
                         if (first <= failing && failing < first + rows.Height) throw EReadError("gone");
                         for (int y = 0; y < rows.Height; ++y)
                           std::memcpy(rows.Row(y), src.Row(first + y), std::size_t(w) * 3);
                       },
                       10, 0, 50, 40, {}, smoothed.get(), into.get(), &begun),
                   EReadError);
      // Said when any band smoothed before the failure stopped the rest,
      // always on one thread (the first rows read well); else untouched.
      if (threads == 1) EXPECT_TRUE(begun);
      if (!begun) {
        const RowImageBuffer untouched = Make(w, h, Portrait);
        const RowImage rows = BitmapRows(smoothed.get());
        for (int y = 0; y < h; ++y)
          ASSERT_EQ(std::memcmp(rows.Row(y), untouched.Row(y), std::size_t(w) * 3), 0) << "row " << y;
      }
    }
}
