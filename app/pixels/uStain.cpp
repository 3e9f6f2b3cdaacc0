#include "app/pixels/uStain.h"
#include "platform/rtl/compute/Cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define LUMIQA_ERASE_WIDE 1
#endif

namespace {

// Weight of a ring pixel at squared distance s, all in single precision: the
// distance, its inverse and the square each rounded to single. The root is
// taken in double (s is exact there) and then narrowed: double's 53 bits are
// enough for that to give the single nearest the distance, which
// sqrtf(float(s)) is not once s needs more than 24 bits.
float InverseSquareWeight(std::int64_t s) {
  const float t = float(std::sqrt(double(s)));
  const float inverse = 1.0f / t;
  return inverse * inverse;
}

// Beyond this radius the weight table would be too large; the weights are then
// worked out pair by pair (same values, slower).
constexpr int kMaxTableRadius = 512;
// Pixels filled at once by the AVX-512 and the AVX2 paths. Lanes past the end
// of a run are worked out too and dropped, and each run reads the weights of
// as many pixels after it: the table has kStainLanes spare columns.
constexpr int kStainWide512 = 32, kStainWide256 = 8, kStainLanes = 64;
static_assert(2 * kStainWide512 <= kStainLanes && 2 * kStainWide256 <= kStainLanes);

struct RingPixel {
  int Y, X;
  float C[3];
};

// The ring as the disc pixels read it: positions, colours, and the weights
// by offset (none beyond kMaxTableRadius). A table row is |ring y - y|, its
// column x - ring x + Span, so neighbouring disc pixels of a row find their
// weights against one ring pixel side by side.
struct RingColumns {
  std::size_t N = 0;
  const int* Y = nullptr;
  const int* X = nullptr;
  const float* Colour[3] = {};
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

// Every path fills a disc pixel as `sum += c * w / total` does in single
// precision: the weights and their total in ring order, then for each ring
// pixel the product c w rounded to single, its quotient by the total rounded
// to single, and the sum rounded to single, in ring order. The vector paths
// fill runs of neighbouring disc pixels of one row, a pixel per lane, and form
// the quotient without a division: with y the single nearest 1 / total, q the
// single nearest (c w) y is within an ulp and a half of the quotient, and
// q + (c w - q total) y, each rounded once in a fused multiply-add, is the
// quotient rounded to single (Markstein's correction), to the bit: checked on
// every pair of significands whose quotient lies near enough a rounding
// midpoint for the correction's error to matter.

#if defined(LUMIQA_ERASE_WIDE)
// Asks for the lines of the `count` weights from w, those a run reads.
template <int count>
inline void StainFetch(const float* w) {
  for (int k = 0; k < count; k += 16)
    _mm_prefetch(reinterpret_cast<const char*>(w + k), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(w + count - 1), _MM_HINT_T0);
}

// Conversion and square root on all eight lanes; the zero-masked forms with
// every lane chosen are the plain instructions, without the undefined source
// vector GCC's plain forms warn about.
__attribute__((target("avx512f"))) inline __m256 StainNarrow(__m512d v) { return _mm512_maskz_cvtpd_ps(0xFF, v); }
__attribute__((target("avx512f"))) inline __m512d StainSqrt(__m512d v) { return _mm512_maskz_sqrt_pd(0xFF, v); }

// product / total rounded to single, from inverse = RN(1 / total).
__attribute__((target("avx512f"))) inline __m512 StainQuotient(__m512 product, __m512 inverse, __m512 total) {
  const __m512 q = _mm512_mul_ps(product, inverse);
  return _mm512_fmadd_ps(_mm512_fnmadd_ps(q, total, product), inverse, q);
}

// The weights of eight neighbouring pixels from (y, x) against ring pixel i,
// worked out as InverseSquareWeight does (squares and sums exact in double).
__attribute__((target("avx512f"))) inline __m256 StainWeightsEight(const RingColumns& ring, std::size_t i, int y,
                                                                    int x) {
  const __m512d ey = _mm512_set1_pd(double(ring.Y[i] - y));
  const __m512d ex = _mm512_sub_pd(_mm512_set1_pd(double(ring.X[i] - x)), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
  const __m512d s = _mm512_add_pd(_mm512_mul_pd(ey, ey), _mm512_mul_pd(ex, ex));
  const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), StainNarrow(StainSqrt(s)));
  return _mm256_mul_ps(inverse, inverse);
}

// The weight totals of 32 neighbouring pixels from (y, x), for the first run
// of a row; each run adds up those of the next one as it goes.
__attribute__((target("avx512f"))) void StainTotalsAvx512(float* out, int y, int x, const RingColumns& ring) {
  __m512 low = _mm512_setzero_ps(), high = _mm512_setzero_ps();
  for (std::size_t i = 0; i < ring.N; ++i) {
    const float* w = ring.TableAt(i, y, x);
    low = _mm512_add_ps(low, _mm512_loadu_ps(w));
    high = _mm512_add_ps(high, _mm512_loadu_ps(w + 16));
  }
  _mm512_storeu_ps(out, low);
  _mm512_storeu_ps(out + 16, high);
}

// 16 G pixels from (y, x) with AVX-512, the first `count` of them written.
// With a table the weight totals come in `totals` and those of the 16 G pixels
// after the run go to `next`; without one the weights go to `scratch` (16 G N
// singles) between the passes.
template <int G, bool kTable>
__attribute__((target("avx512f"))) void EraseRunAvx512(Byte* p, int y, int x, int count, const RingColumns& ring,
                                                       float* scratch, const float* totals, float* next) {
  constexpr int L = 16 * G;
  __m512 total[G];
  for (int g = 0; g < G; ++g)
    total[g] = kTable ? _mm512_loadu_ps(totals + 16 * g) : _mm512_setzero_ps();
  if constexpr (!kTable) {
    for (std::size_t i = 0; i < ring.N; ++i)
      for (int g = 0; g < G; ++g) {
        float* w = scratch + L * i + 16 * g;
        _mm256_storeu_ps(w, StainWeightsEight(ring, i, y, x + 16 * g));
        _mm256_storeu_ps(w + 8, StainWeightsEight(ring, i, y, x + 16 * g + 8));
        total[g] = _mm512_add_ps(total[g], _mm512_loadu_ps(w));
      }
  }
  // Lanes past the run may have no weights: their quotients are dropped.
  __m512 inverse[G], sum[G][3], nextTotal[G];
  for (int g = 0; g < G; ++g) {
    inverse[g] = _mm512_div_ps(_mm512_set1_ps(1.0f), total[g]);
    nextTotal[g] = _mm512_setzero_ps();
    for (int c = 0; c < 3; ++c)
      sum[g][c] = _mm512_setzero_ps();
  }
  for (std::size_t i = 0; i < ring.N; ++i) {
    const float* w = kTable ? ring.TableAt(i, y, x) : scratch + L * i;
    if constexpr (kTable) {
      for (int g = 0; g < G; ++g)
        nextTotal[g] = _mm512_add_ps(nextTotal[g], _mm512_loadu_ps(w + L + 16 * g));
      StainFetch<2 * L>(ring.AheadAt(i, y, x));
    }
    const __m512 colour[3] = {_mm512_set1_ps(ring.Colour[0][i]), _mm512_set1_ps(ring.Colour[1][i]),
                              _mm512_set1_ps(ring.Colour[2][i])};
    for (int g = 0; g < G; ++g) {
      const __m512 weight = _mm512_loadu_ps(w + 16 * g);
      for (int c = 0; c < 3; ++c)
        sum[g][c] = _mm512_add_ps(sum[g][c], StainQuotient(_mm512_mul_ps(colour[c], weight), inverse[g], total[g]));
    }
  }
  if constexpr (kTable)
    for (int g = 0; g < G; ++g)
      _mm512_storeu_ps(next + 16 * g, nextTotal[g]);
  alignas(64) float f[3][L];
  for (int g = 0; g < G; ++g)
    for (int c = 0; c < 3; ++c)
      _mm512_store_ps(f[c] + 16 * g, sum[g][c]);
  for (int lane = 0; lane < count; ++lane)
    for (int c = 0; c < 3; ++c)
      p[lane * 3 + c] = ClampByte(int(std::lrint(f[c][lane])));
}

// product / total rounded to single on eight lanes, as the AVX-512 form.
__attribute__((target("avx2,fma"))) inline __m256 StainQuotient(__m256 product, __m256 inverse, __m256 total) {
  const __m256 q = _mm256_mul_ps(product, inverse);
  return _mm256_fmadd_ps(_mm256_fnmadd_ps(q, total, product), inverse, q);
}

// The weights of four neighbouring pixels, as StainWeightsEight.
__attribute__((target("avx2,fma"))) inline __m128 StainWeightsFour(const RingColumns& ring, std::size_t i, int y,
                                                                    int x) {
  const __m256d ey = _mm256_set1_pd(double(ring.Y[i] - y));
  const __m256d ex = _mm256_sub_pd(_mm256_set1_pd(double(ring.X[i] - x)), _mm256_setr_pd(0, 1, 2, 3));
  const __m256d s = _mm256_add_pd(_mm256_mul_pd(ey, ey), _mm256_mul_pd(ex, ex));
  const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm256_cvtpd_ps(_mm256_sqrt_pd(s)));
  return _mm_mul_ps(inverse, inverse);
}

// The weight totals of 8 neighbouring pixels, as StainTotalsAvx512.
__attribute__((target("avx2,fma"))) void StainTotalsAvx2(float* out, int y, int x, const RingColumns& ring) {
  __m256 total = _mm256_setzero_ps();
  for (std::size_t i = 0; i < ring.N; ++i)
    total = _mm256_add_ps(total, _mm256_loadu_ps(ring.TableAt(i, y, x)));
  _mm256_storeu_ps(out, total);
}

// 8 pixels from (y, x) with AVX2 and FMA, as EraseRunAvx512 does 16.
template <bool kTable>
__attribute__((target("avx2,fma"))) void EraseRunAvx2(Byte* p, int y, int x, int count, const RingColumns& ring,
                                                      float* scratch, const float* totals, float* next) {
  constexpr int L = kStainWide256;
  __m256 total = kTable ? _mm256_loadu_ps(totals) : _mm256_setzero_ps();
  if constexpr (!kTable) {
    for (std::size_t i = 0; i < ring.N; ++i) {
      _mm_storeu_ps(scratch + L * i, StainWeightsFour(ring, i, y, x));
      _mm_storeu_ps(scratch + L * i + 4, StainWeightsFour(ring, i, y, x + 4));
      total = _mm256_add_ps(total, _mm256_loadu_ps(scratch + L * i));
    }
  }
  const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), total);
  __m256 sum[3] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
  __m256 nextTotal = _mm256_setzero_ps();
  for (std::size_t i = 0; i < ring.N; ++i) {
    const float* w = kTable ? ring.TableAt(i, y, x) : scratch + L * i;
    if constexpr (kTable) {
      nextTotal = _mm256_add_ps(nextTotal, _mm256_loadu_ps(w + L));
      StainFetch<2 * L>(ring.AheadAt(i, y, x));
    }
    const __m256 weight = _mm256_loadu_ps(w);
    for (int c = 0; c < 3; ++c)
      sum[c] = _mm256_add_ps(
          sum[c], StainQuotient(_mm256_mul_ps(_mm256_set1_ps(ring.Colour[c][i]), weight), inverse, total));
  }
  if constexpr (kTable)
    _mm256_storeu_ps(next, nextTotal);
  alignas(32) float f[3][L];
  for (int c = 0; c < 3; ++c)
    _mm256_store_ps(f[c], sum[c]);
  for (int lane = 0; lane < count; ++lane)
    for (int c = 0; c < 3; ++c)
      p[lane * 3 + c] = ClampByte(int(std::lrint(f[c][lane])));
}
#endif

#if defined(LUMIQA_ERASE_WIDE)
__attribute__((target("avx512f"))) void QuotientsAvx512(const float* a, float b, float* out, std::size_t n) {
  const __m512 total = _mm512_set1_ps(b), inverse = _mm512_div_ps(_mm512_set1_ps(1.0f), total);
  for (std::size_t i = 0; i < n; i += 16) {
    const __mmask16 lanes = n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
    _mm512_mask_storeu_ps(out + i, lanes, StainQuotient(_mm512_maskz_loadu_ps(lanes, a + i), inverse, total));
  }
}

__attribute__((target("avx2,fma"))) void QuotientsAvx2(const float* a, float b, float* out, std::size_t n) {
  const __m256 total = _mm256_set1_ps(b), inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), total);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(out + i, StainQuotient(_mm256_loadu_ps(a + i), inverse, total));
  alignas(32) float rest[8] = {};
  for (std::size_t k = i; k < n; ++k)
    rest[k - i] = a[k];
  _mm256_store_ps(rest, StainQuotient(_mm256_load_ps(rest), inverse, total));
  for (std::size_t k = i; k < n; ++k)
    out[k] = rest[k - i];
}
#endif

}  // namespace

void EraseQuotients(const float* a, float b, float* out, std::size_t n) {
#if defined(LUMIQA_ERASE_WIDE)
  if (CpuHasAvx512Bw())
    return QuotientsAvx512(a, b, out, n);
  if (CpuHasAvx2Fma())
    return QuotientsAvx2(a, b, out, n);
#endif
  for (std::size_t i = 0; i < n; ++i)
    out[i] = a[i] / b;
}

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

  // The ring as separate columns.
  const std::size_t n = ring.size();
  std::vector<int> ringY(n), ringX(n);
  std::vector<float> colour[3];
  for (int c = 0; c < 3; ++c)
    colour[c].resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    ringY[i] = ring[i].Y, ringX[i] = ring[i].X;
    for (int c = 0; c < 3; ++c)
      colour[c][i] = ring[i].C[c];
  }
  RingColumns columns{n, ringY.data(), ringX.data(), {colour[0].data(), colour[1].data(), colour[2].data()}};
  // Disc and ring pixels are less than 2R apart on each axis: rows 0 .. 2R - 1,
  // columns 1 .. 4R - 1 and the spare ones for lanes past a run. The weight
  // depends on dx^2 + dy^2 alone, so half of it is read back mirrored.
  // Every entry is written below, so the table is not cleared first.
  std::unique_ptr<float[]> table;
  if (R <= kMaxTableRadius) {
    const int span = 2 * R;
    const std::size_t stride = std::size_t(2 * span + kStainLanes);
    table = std::make_unique_for_overwrite<float[]>(std::size_t(span) * stride);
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
    columns.Table = table.get(), columns.Stride = stride, columns.Span = span;
  }

  // One disc pixel: weights and their total, then the sums of c w / total,
  // all in single precision.
  auto one = [&](Byte* p, int y, int x, std::vector<float>& weights) {
    float total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      float w = columns.WeightAt(i, y, x);
      weights[i] = w;
      total += w;
    }
    float s0 = 0, s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const float w = weights[i];
      s0 += colour[0][i] * w / total;
      s1 += colour[1][i] * w / total;
      s2 += colour[2][i] * w / total;
    }
    p[0] = ClampByte(int(std::lrint(s0)));
    p[1] = ClampByte(int(std::lrint(s1)));
    p[2] = ClampByte(int(std::lrint(s2)));
  };
#if defined(__SSE2__)
  // Four neighbouring disc pixels at once, one per lane: the very same
  // operations on each (the quotient by a division), so each result is that
  // of `one`.
  auto four = [&](Byte* p, int y, int x, std::vector<float>& weights) {
    __m128 total = _mm_setzero_ps();
    for (std::size_t i = 0; i < n; ++i) {
      const __m128 w = _mm_setr_ps(columns.WeightAt(i, y, x), columns.WeightAt(i, y, x + 1),
                                   columns.WeightAt(i, y, x + 2), columns.WeightAt(i, y, x + 3));
      _mm_storeu_ps(&weights[4 * i], w);
      total = _mm_add_ps(total, w);
    }
    __m128 sum[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (std::size_t i = 0; i < n; ++i) {
      const __m128 w = _mm_loadu_ps(&weights[4 * i]);
      for (int c = 0; c < 3; ++c)
        sum[c] = _mm_add_ps(sum[c], _mm_div_ps(_mm_mul_ps(_mm_set1_ps(colour[c][i]), w), total));
    }
    alignas(16) float f[3][4];
    for (int c = 0; c < 3; ++c)
      _mm_store_ps(f[c], sum[c]);
    for (int lane = 0; lane < 4; ++lane)
      for (int c = 0; c < 3; ++c)
        p[lane * 3 + c] = ClampByte(int(std::lrint(f[c][lane])));
  };
#endif
  const std::int64_t inside = std::int64_t(R - 1) * (R - 1);
  // The ring's colours were taken above, so every disc row is filled from
  // them alone and the rows go in bands.
  // Weights kept between passes: four pixels' for `four` and `one`, a run's
  // when a vector path works them out.
  int scratchLanes = 4;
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
      float totals[2][kStainWide512];
      if (tabled)
        avx512 ? StainTotalsAvx512(totals[0], y, x, columns) : StainTotalsAvx2(totals[0], y, x, columns);
      for (int k = 0; x <= last; x += wide, k ^= 1) {
        const int count = std::min(wide, last - x + 1);
        Byte* p = row + x * 3;
        const float* t = totals[k];
        float* next = totals[k ^ 1];
        if (avx512 && count > 16)
          tabled ? EraseRunAvx512<kStainWide512 / 16, true>(p, y, x, count, columns, s, t, next)
                 : EraseRunAvx512<kStainWide512 / 16, false>(p, y, x, count, columns, s, t, next);
        else if (avx512)
          tabled ? EraseRunAvx512<1, true>(p, y, x, count, columns, s, t, next)
                 : EraseRunAvx512<1, false>(p, y, x, count, columns, s, t, next);
        else
          tabled ? EraseRunAvx2<true>(p, y, x, count, columns, s, t, next)
                 : EraseRunAvx2<false>(p, y, x, count, columns, s, t, next);
      }
    }
#endif
#if defined(__SSE2__)
    for (; x >= 0 && x + 3 <= last; x += 4)
      four(row + x * 3, y, x, scratch);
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
