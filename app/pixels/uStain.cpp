#include "app/pixels/uStain.h"
#include "platform/rtl/compute/Cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define LUMIQA_ERASE_WIDE 1
#endif

namespace {

// Weight of a ring pixel at squared distance s: the distance as a single, then (1/t)^2 as a single.
float InverseSquareWeight(std::int64_t s) {
  float t = float(std::sqrt(double(s)));
  double inv = 1.0 / double(t);
  return float(inv * inv);
}

// Beyond this radius the weight table would be too large; the weights are then
// worked out pair by pair (same values, slower).
constexpr int kMaxTableRadius = 512;
// Pixels filled at once by the AVX-512 and the AVX2 paths. Lanes past the end
// of a run are worked out too and dropped, and each run reads the weights of
// the 16 pixels after it: the table has kStainLanes spare columns.
constexpr int kStainWide512 = 16, kStainWide256 = 8, kStainLanes = 32;
static_assert(kStainWide512 + 16 <= kStainLanes && kStainWide256 + 16 <= kStainLanes);

struct RingPixel {
  int Y, X;
  float C[3];
};

// The ring as the disc pixels read it: positions, colours in double, and the
// weights by offset (none beyond kMaxTableRadius). A table row is |ring y - y|,
// its column x - ring x + Span, so neighbouring disc pixels of a row find their
// weights against one ring pixel side by side.
struct RingColumns {
  std::size_t N = 0;
  const int* Y = nullptr;
  const int* X = nullptr;
  const double* Colour[3] = {};
  const float* Table = nullptr;
  std::size_t Stride = 0;
  int Span = 0;

  const float* TableAt(std::size_t i, int y, int x) const {
    return Table + std::size_t(std::abs(Y[i] - y)) * Stride + std::size_t(x - X[i] + Span);
  }
  // The weights a run reads for ring pixel i + kAhead (or i near the end),
  // asked for early by the vector paths: the table rows jump from one ring
  // pixel to the next, which the processor does not foresee.
  static constexpr std::size_t kAhead = 8;
  const float* AheadAt(std::size_t i, int y, int x) const { return TableAt(i + kAhead < N ? i + kAhead : i, y, x); }
  float WeightAt(std::size_t i, int y, int x) const {
    if (Table)
      return *TableAt(i, y, x);
    const std::int64_t ey = std::int64_t(Y[i]) - y, ex = std::int64_t(X[i]) - x;
    return InverseSquareWeight(ey * ey + ex * ex);
  }
};

// The vector paths below fill runs of neighbouring disc pixels of one row, a
// pixel per lane, each lane doing what one pixel alone does: single weights
// and their total in ring order, then terms c w / total in double added to
// single sums in ring order. The term is formed without a division: with the
// total T, its reciprocal y and the pixel's weight w (T and w singles), h =
// RN(w y) and l = RN((w - h T) y), the remainder being exact in the fused
// multiply-add, give w / T within 2^-103 of itself; then RN(c h + RN(c l)) is
// within 2^-102 of c w / T. A double midpoint m = M 2^k (M odd, >= 2^53)
// cannot equal c w / T (c w has 32 significant bits at most, m T at least 54)
// and c w - m T is a multiple of 2^k ulp(T), so c w / T stays at least 2^-78
// of itself away from every midpoint: the fused product rounds to the same
// double as the quotient, the division's result to the bit. h and l serve the
// three channels. Each sum is then rounded to single without leaving double:
// with 2^e the power of two at or below the sum v (0 for v = 0), v + 2^(e+29)
// lies in [2^(e+29), 2^(e+30)), where doubles are 2^(e-23) apart as singles
// are in [2^e, 2^(e+1)); its rounding is v's to the nearest single, ties to
// even as 2^(e+29) is an even multiple of the spacing, and taking 2^(e+29) off
// again is exact. The sums stay within the normal singles.

#if defined(LUMIQA_ERASE_WIDE)
// Asks for the lines of the 32 weights from w, those a run reads.
inline void StainFetch(const float* w) {
  _mm_prefetch(reinterpret_cast<const char*>(w), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(w + 31), _MM_HINT_T0);
}

// Conversions and square root on all eight lanes; the zero-masked forms with
// every lane chosen are the plain instructions, without the undefined source
// vector GCC's plain forms warn about.
__attribute__((target("avx512f"))) inline __m512d StainWiden(__m256 v) { return _mm512_maskz_cvtps_pd(0xFF, v); }
__attribute__((target("avx512f"))) inline __m256 StainNarrow(__m512d v) { return _mm512_maskz_cvtpd_ps(0xFF, v); }
__attribute__((target("avx512f"))) inline __m512d StainSqrt(__m512d v) { return _mm512_maskz_sqrt_pd(0xFF, v); }

// double(float(v)) for sums v as above, with two fused multiply-adds.
__attribute__((target("avx512f"))) inline __m512d StainToSingle(__m512d v) {
  const __m512d power = _mm512_castsi512_pd(
      _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(std::int64_t(0x7FF0000000000000))));
  const __m512d shift = _mm512_set1_pd(536870912.0);  // 2^29
  return _mm512_fnmadd_pd(power, shift, _mm512_fmadd_pd(power, shift, v));
}

// The weights of eight neighbouring pixels from (y, x) against ring pixel i,
// worked out as InverseSquareWeight does (squares and sums exact in double).
__attribute__((target("avx512f"))) inline __m256 StainWeightsEight(const RingColumns& ring, std::size_t i, int y,
                                                                    int x) {
  const __m512d ey = _mm512_set1_pd(double(ring.Y[i] - y));
  const __m512d ex = _mm512_sub_pd(_mm512_set1_pd(double(ring.X[i] - x)), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
  const __m512d s = _mm512_add_pd(_mm512_mul_pd(ey, ey), _mm512_mul_pd(ex, ex));
  const __m512d t = StainWiden(StainNarrow(StainSqrt(s)));
  const __m512d inverse = _mm512_div_pd(_mm512_set1_pd(1.0), t);
  return StainNarrow(_mm512_mul_pd(inverse, inverse));
}

// The weight totals of 16 neighbouring pixels from (y, x), for the first run
// of a row; each run adds up those of the next one as it goes.
__attribute__((target("avx512f"))) void StainTotalsAvx512(float* out, int y, int x, const RingColumns& ring) {
  __m512 total = _mm512_setzero_ps();
  for (std::size_t i = 0; i < ring.N; ++i)
    total = _mm512_add_ps(total, _mm512_loadu_ps(ring.TableAt(i, y, x)));
  _mm512_storeu_ps(out, total);
}

// 8 G pixels from (y, x) with AVX-512, the first `count` of them written.
// With a table the weight totals come in `totals` and those of the 16 pixels
// after the run go to `next`; without one the weights go to `scratch` (8 G N
// singles) between the passes.
template <int G, bool kTable>
__attribute__((target("avx512f"))) void EraseRunAvx512(Byte* p, int y, int x, int count, const RingColumns& ring,
                                                       float* scratch, const float* totals, float* next) {
  constexpr int L = 8 * G;
  __m256 total[G];
  for (int g = 0; g < G; ++g)
    total[g] = kTable ? _mm256_loadu_ps(totals + 8 * g) : _mm256_setzero_ps();
  if constexpr (!kTable) {
    for (std::size_t i = 0; i < ring.N; ++i)
      for (int g = 0; g < G; ++g) {
        const __m256 w = StainWeightsEight(ring, i, y, x + 8 * g);
        _mm256_storeu_ps(scratch + L * i + 8 * g, w);
        total[g] = _mm256_add_ps(total[g], w);
      }
  }
  __m512d dtotal[G], inverse[G], sum[G][3];
  for (int g = 0; g < G; ++g) {
    dtotal[g] = StainWiden(total[g]);
    inverse[g] = _mm512_div_pd(_mm512_set1_pd(1.0), dtotal[g]);
    for (int c = 0; c < 3; ++c)
      sum[g][c] = _mm512_setzero_pd();
  }
  __m512 nextTotal = _mm512_setzero_ps();
  for (std::size_t i = 0; i < ring.N; ++i) {
    const float* w = kTable ? ring.TableAt(i, y, x) : scratch + L * i;
    if constexpr (kTable) {
      nextTotal = _mm512_add_ps(nextTotal, _mm512_loadu_ps(w + L));
      StainFetch(ring.AheadAt(i, y, x));
    }
    const __m512d colour[3] = {_mm512_set1_pd(ring.Colour[0][i]), _mm512_set1_pd(ring.Colour[1][i]),
                               _mm512_set1_pd(ring.Colour[2][i])};
    for (int g = 0; g < G; ++g) {
      const __m512d wd = StainWiden(_mm256_loadu_ps(w + 8 * g));
      const __m512d hi = _mm512_mul_pd(wd, inverse[g]);
      const __m512d lo = _mm512_mul_pd(_mm512_fnmadd_pd(hi, dtotal[g], wd), inverse[g]);
      for (int c = 0; c < 3; ++c) {
        const __m512d term = _mm512_fmadd_pd(colour[c], hi, _mm512_mul_pd(colour[c], lo));
        sum[g][c] = StainToSingle(_mm512_add_pd(sum[g][c], term));
      }
    }
  }
  if constexpr (kTable)
    _mm512_storeu_ps(next, nextTotal);
  alignas(32) float f[G][3][8];
  for (int g = 0; g < G; ++g)
    for (int c = 0; c < 3; ++c)
      _mm256_store_ps(f[g][c], StainNarrow(sum[g][c]));
  for (int lane = 0; lane < count; ++lane)
    for (int c = 0; c < 3; ++c)
      p[lane * 3 + c] = ClampByte(int(std::lrint(f[lane / 8][c][lane % 8])));
}

// double(float(v)) on four lanes, as StainToSingle.
__attribute__((target("avx2,fma"))) inline __m256d StainToSingleFour(__m256d v) {
  const __m256d power = _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(std::int64_t(0x7FF0000000000000))));
  const __m256d shift = _mm256_set1_pd(536870912.0);  // 2^29
  return _mm256_fnmadd_pd(power, shift, _mm256_fmadd_pd(power, shift, v));
}

// The weights of four neighbouring pixels, as StainWeightsEight.
__attribute__((target("avx2,fma"))) inline __m128 StainWeightsFour(const RingColumns& ring, std::size_t i, int y,
                                                                    int x) {
  const __m256d ey = _mm256_set1_pd(double(ring.Y[i] - y));
  const __m256d ex = _mm256_sub_pd(_mm256_set1_pd(double(ring.X[i] - x)), _mm256_setr_pd(0, 1, 2, 3));
  const __m256d s = _mm256_add_pd(_mm256_mul_pd(ey, ey), _mm256_mul_pd(ex, ex));
  const __m256d t = _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_sqrt_pd(s)));
  const __m256d inverse = _mm256_div_pd(_mm256_set1_pd(1.0), t);
  return _mm256_cvtpd_ps(_mm256_mul_pd(inverse, inverse));
}

// The weight totals of 8 neighbouring pixels, as StainTotalsAvx512.
__attribute__((target("avx2,fma"))) void StainTotalsAvx2(float* out, int y, int x, const RingColumns& ring) {
  __m256 total = _mm256_setzero_ps();
  for (std::size_t i = 0; i < ring.N; ++i)
    total = _mm256_add_ps(total, _mm256_loadu_ps(ring.TableAt(i, y, x)));
  _mm256_storeu_ps(out, total);
}

// 4 G pixels from (y, x) with AVX2 and FMA, as EraseRunAvx512 does 8 G.
template <int G, bool kTable>
__attribute__((target("avx2,fma"))) void EraseRunAvx2(Byte* p, int y, int x, int count, const RingColumns& ring,
                                                      float* scratch, const float* totals, float* next) {
  constexpr int L = 4 * G;
  __m128 total[G];
  for (int g = 0; g < G; ++g)
    total[g] = kTable ? _mm_loadu_ps(totals + 4 * g) : _mm_setzero_ps();
  if constexpr (!kTable) {
    for (std::size_t i = 0; i < ring.N; ++i)
      for (int g = 0; g < G; ++g) {
        const __m128 w = StainWeightsFour(ring, i, y, x + 4 * g);
        _mm_storeu_ps(scratch + L * i + 4 * g, w);
        total[g] = _mm_add_ps(total[g], w);
      }
  }
  __m256d dtotal[G], inverse[G], sum[G][3];
  for (int g = 0; g < G; ++g) {
    dtotal[g] = _mm256_cvtps_pd(total[g]);
    inverse[g] = _mm256_div_pd(_mm256_set1_pd(1.0), dtotal[g]);
    for (int c = 0; c < 3; ++c)
      sum[g][c] = _mm256_setzero_pd();
  }
  __m256 nextTotal = _mm256_setzero_ps();
  for (std::size_t i = 0; i < ring.N; ++i) {
    const float* w = kTable ? ring.TableAt(i, y, x) : scratch + L * i;
    if constexpr (kTable) {
      nextTotal = _mm256_add_ps(nextTotal, _mm256_loadu_ps(w + L));
      StainFetch(ring.AheadAt(i, y, x));
    }
    for (int g = 0; g < G; ++g) {
      const __m256d wd = _mm256_cvtps_pd(_mm_loadu_ps(w + 4 * g));
      const __m256d hi = _mm256_mul_pd(wd, inverse[g]);
      const __m256d lo = _mm256_mul_pd(_mm256_fnmadd_pd(hi, dtotal[g], wd), inverse[g]);
      for (int c = 0; c < 3; ++c) {
        const __m256d colour = _mm256_set1_pd(ring.Colour[c][i]);
        const __m256d term = _mm256_fmadd_pd(colour, hi, _mm256_mul_pd(colour, lo));
        sum[g][c] = StainToSingleFour(_mm256_add_pd(sum[g][c], term));
      }
    }
  }
  if constexpr (kTable)
    _mm256_storeu_ps(next, nextTotal);
  alignas(16) float f[G][3][4];
  for (int g = 0; g < G; ++g)
    for (int c = 0; c < 3; ++c)
      _mm_store_ps(f[g][c], _mm256_cvtpd_ps(sum[g][c]));
  for (int lane = 0; lane < count; ++lane)
    for (int c = 0; c < 3; ++c)
      p[lane * 3 + c] = ClampByte(int(std::lrint(f[lane / 4][c][lane % 4])));
}
#endif

}  // namespace

EraseDisc EraseDiscToImage(TPoint position, int radius, double zoom) {
  if (!(zoom > 0))
    return EraseDisc{};
  double r = std::min(std::max(radius / zoom, 0.0), 65535.0);
  // A centre beyond 2^30 is far outside any picture either way; clamping keeps
  // it from wrapping around into one.
  auto centre = [&](int v) { return RoundEven(std::clamp(v / zoom, -1073741824.0, 1073741824.0)); };
  return EraseDisc{centre(position.X), centre(position.Y), RoundEven(r)};
}

bool EraseDiscPixels(const RowImage& image, const EraseDisc& disc) {
  const int W = image.Width, H = image.Height, R = disc.Radius, cx = disc.CentreX, cy = disc.CentreY;
  if (image.Empty() || R < 1)
    return false;
  // Round(sqrt(s)) = R exactly when (R - 1/2)^2 < s <= (R + 1/2)^2, s being an integer.
  const std::int64_t R2 = std::int64_t(R) * R, ringLo = R2 - R + 1, ringHi = R2 + R;
  const int f = int(std::floor(std::sqrt(R2 / 2.0)));

  // The disc's box in 64 bits: a centre near the limits of int must not wrap.
  const int y0 = int(std::max<std::int64_t>(0, std::int64_t(cy) - R));
  const int y1 = int(std::min<std::int64_t>(H - 1, std::int64_t(cy) + R));
  const int x0 = int(std::max<std::int64_t>(0, std::int64_t(cx) - R));
  const int x1 = int(std::min<std::int64_t>(W - 1, std::int64_t(cx) + R));
  std::vector<RingPixel> ring;
  for (int y = y0; y <= y1; ++y) {
    const Byte* row = image.Row(y);
    const std::int64_t dy = std::int64_t(y) - cy;
    for (int x = x0; x <= x1; ++x) {
      const std::int64_t dx = std::int64_t(x) - cx;
      if (std::abs(dy) < f && std::abs(dx) < f)
        continue;
      std::int64_t s = dy * dy + dx * dx;
      if (s >= ringLo && s <= ringHi)
        ring.push_back(RingPixel{y, x, {float(row[x * 3]), float(row[x * 3 + 1]), float(row[x * 3 + 2])}});
    }
  }
  if (ring.empty())
    return false;

  // The ring as separate columns, colours already in double for the sums.
  const std::size_t n = ring.size();
  std::vector<int> ringY(n), ringX(n);
  std::vector<double> colour[3];
  for (int c = 0; c < 3; ++c)
    colour[c].resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    ringY[i] = ring[i].Y, ringX[i] = ring[i].X;
    for (int c = 0; c < 3; ++c)
      colour[c][i] = double(ring[i].C[c]);
  }
  RingColumns columns{n, ringY.data(), ringX.data(), {colour[0].data(), colour[1].data(), colour[2].data()}};
  // Disc and ring pixels are less than 2R apart on each axis: rows 0 .. 2R - 1,
  // columns 1 .. 4R - 1 and the spare ones for lanes past a run. The weight
  // depends on dx^2 + dy^2 alone, so half of it is read back mirrored.
  std::vector<float> table;
  if (R <= kMaxTableRadius) {
    const int span = 2 * R;
    const std::size_t stride = std::size_t(2 * span + kStainLanes);
    table.resize(std::size_t(span) * stride);
    for (int dy = 0; dy < span; ++dy) {
      float* row = &table[std::size_t(dy) * stride];
      for (int dx = 0; span + dx < int(stride); ++dx) {
        float w = 0;  // never read: a disc pixel is no ring pixel
        if (dx < dy)
          w = table[std::size_t(dx) * stride + std::size_t(span + dy)];
        else if (dx > 0 || dy > 0)
          w = InverseSquareWeight(std::int64_t(dy) * dy + std::int64_t(dx) * dx);
        row[span + dx] = w;
        if (dx <= span)
          row[span - dx] = w;
      }
    }
    columns.Table = table.data(), columns.Stride = stride, columns.Span = span;
  }

  // One disc pixel: weights and their total in single precision, then each
  // term c w / total formed in double and added to single sums.
  auto one = [&](Byte* p, int y, int x, std::vector<float>& weights) {
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      float w = columns.WeightAt(i, y, x);
      weights[i] = w;
      total += w;
    }
    const double dtotal = total;
    float s0 = 0, s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double w = weights[i];
      s0 = float(double(s0) + colour[0][i] * w / dtotal);
      s1 = float(double(s1) + colour[1][i] * w / dtotal);
      s2 = float(double(s2) + colour[2][i] * w / dtotal);
    }
    p[0] = ClampByte(int(std::lrint(s0)));
    p[1] = ClampByte(int(std::lrint(s1)));
    p[2] = ClampByte(int(std::lrint(s2)));
  };
#if defined(__SSE2__)
  // Two neighbouring disc pixels at once, one per lane: the very same
  // operations on each, so each result is that of `one`.
  auto two = [&](Byte* p, int y, int x, std::vector<float>& pairWeights) {
    float totalA = 0, totalB = 0;
    for (std::size_t i = 0; i < n; ++i) {
      float wa = columns.WeightAt(i, y, x), wb = columns.WeightAt(i, y, x + 1);
      pairWeights[2 * i] = wa;
      pairWeights[2 * i + 1] = wb;
      totalA += wa;
      totalB += wb;
    }
    const __m128d dtotal = _mm_setr_pd(totalA, totalB);
    __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd();
    // Rounding the double sum to single and back is float(...) in each lane.
    auto add = [&](__m128d sum, double c, __m128d w) {
      return _mm_cvtps_pd(_mm_cvtpd_ps(_mm_add_pd(sum, _mm_div_pd(_mm_mul_pd(_mm_set1_pd(c), w), dtotal))));
    };
    for (std::size_t i = 0; i < n; ++i) {
      const __m128d w = _mm_setr_pd(pairWeights[2 * i], pairWeights[2 * i + 1]);
      s0 = add(s0, colour[0][i], w);
      s1 = add(s1, colour[1][i], w);
      s2 = add(s2, colour[2][i], w);
    }
    alignas(16) float f[3][4];
    _mm_store_ps(f[0], _mm_cvtpd_ps(s0));
    _mm_store_ps(f[1], _mm_cvtpd_ps(s1));
    _mm_store_ps(f[2], _mm_cvtpd_ps(s2));
    for (int lane = 0; lane < 2; ++lane)
      for (int c = 0; c < 3; ++c)
        p[lane * 3 + c] = ClampByte(int(std::lrint(f[c][lane])));
  };
#endif
  const std::int64_t inside = std::int64_t(R - 1) * (R - 1);
  // The ring's colours were taken above, so every disc row is filled from
  // them alone and the rows go in bands.
  // Weights kept between passes: two pixels' for `two` and `one`, a run's when
  // a vector path works them out.
  int scratchLanes = 2;
#if defined(LUMIQA_ERASE_WIDE)
  const bool avx512 = CpuHasAvx512Bw(), fma = CpuHasAvx2Fma();
  const bool tabled = columns.Table != nullptr;
  if (!tabled && (avx512 || fma))
    scratchLanes = avx512 ? kStainWide512 : kStainWide256;
#endif
  ParallelRows(y1 - y0 + 1, [&](int begin, int end) {
  std::vector<float> scratch(std::size_t(scratchLanes) * n);
  for (int y = y0 + begin; y < y0 + end; ++y) {
    Byte* row = image.Row(y);
    const std::int64_t dy = std::int64_t(y) - cy;
    // The disc's pixels in this row are one run of columns.
    int first = -1, last = -2;
    for (int x = x0; x <= x1; ++x) {
      const std::int64_t dx = std::int64_t(x) - cx;
      if (dy * dy + dx * dx > inside)
        continue;
      if (first < 0)
        first = x;
      last = x;
    }
    int x = first;
#if defined(LUMIQA_ERASE_WIDE)
    if (first >= 0 && (avx512 || fma)) {
      // Runs of kStainWide512 (or kStainWide256) pixels, the last one shorter.
      // With a table each run adds up the weight totals of the next as it goes.
      const int wide = avx512 ? kStainWide512 : kStainWide256;
      float* s = scratch.data();
      float totals[2][16];
      if (tabled)
        avx512 ? StainTotalsAvx512(totals[0], y, x, columns) : StainTotalsAvx2(totals[0], y, x, columns);
      for (int k = 0; x <= last; x += wide, k ^= 1) {
        const int count = std::min(wide, last - x + 1);
        Byte* p = row + x * 3;
        const float* t = totals[k];
        float* next = totals[k ^ 1];
        if (avx512 && count > 8)
          tabled ? EraseRunAvx512<kStainWide512 / 8, true>(p, y, x, count, columns, s, t, next)
                 : EraseRunAvx512<kStainWide512 / 8, false>(p, y, x, count, columns, s, t, next);
        else if (avx512)
          tabled ? EraseRunAvx512<1, true>(p, y, x, count, columns, s, t, next)
                 : EraseRunAvx512<1, false>(p, y, x, count, columns, s, t, next);
        else if (count > 4)
          tabled ? EraseRunAvx2<kStainWide256 / 4, true>(p, y, x, count, columns, s, t, next)
                 : EraseRunAvx2<kStainWide256 / 4, false>(p, y, x, count, columns, s, t, next);
        else
          tabled ? EraseRunAvx2<1, true>(p, y, x, count, columns, s, t, next)
                 : EraseRunAvx2<1, false>(p, y, x, count, columns, s, t, next);
      }
    }
#endif
#if defined(__SSE2__)
    for (; x >= 0 && x + 1 <= last; x += 2)
      two(row + x * 3, y, x, scratch);
#endif
    for (; x >= 0 && x <= last; ++x)
      one(row + x * 3, y, x, scratch);
  }
  });
  return true;
}

bool ErasePatch(const RowImage& image, TPoint position, int radius, double zoom) {
  return EraseDiscPixels(image, EraseDiscToImage(position, radius, zoom));
}

bool ErasePatch(TBitmap* image, TPoint position, int radius, double zoom) {
  return ErasePatch(BitmapRows(image), position, radius, zoom);
}

#undef LUMIQA_ERASE_WIDE
