#include "app/pixels/RotateImage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/rtl/compute/Cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define LUMIQA_TURN_AVX2 1
#endif

namespace {

// Round(num / den) for num >= 0, den > 0, halves to even, without the
// floating-point quotient: an exact half must not land on either side by chance.
int RoundRatio(std::int64_t num, std::int64_t den) {
  std::int64_t q = num / den, r2 = (num % den) * 2;
  if (r2 > den || (r2 == den && (q & 1)))
    ++q;
  return int(q);
}

std::array<BicubicRow, 101> MakeBicubicTable() {
  std::array<BicubicRow, 101> table{};
  for (int k = 0; k <= 100; ++k) {
    // a and d in units of 1/10000: t(1-t)^2/2 and t^2(1-t)/2 with t = k/100.
    int a4 = RoundRatio(std::int64_t(k) * (100 - k) * (100 - k), 200);
    int d4 = RoundRatio(std::int64_t(k) * k * (100 - k), 200);
    table[k] = {float(-a4 / 10000.0), float(((100 - k) * 100 + a4) / 10000.0),
                float((k * 100 + d4) / 10000.0), float(-d4 / 10000.0)};
  }
  return table;
}

// Bicubic sample of channel values at rows r[0..3] and byte offsets c[0..3].
inline void Sample16(const Byte* const r[4], const int c[4], const BicubicRow& wy, const BicubicRow& wx,
                     Byte* out) {
  float s0 = 0, s1 = 0, s2 = 0;
  for (int i = 0; i < 4; ++i) {
    const Byte* row = r[i];
    for (int j = 0; j < 4; ++j) {
      float q = wy[i] * wx[j];
      const Byte* p = row + c[j];
      s0 += q * float(p[0]);
      s1 += q * float(p[1]);
      s2 += q * float(p[2]);
    }
  }
  out[0] = ClampByte(int(std::lrint(s0)));
  out[1] = ClampByte(int(std::lrint(s1)));
  out[2] = ClampByte(int(std::lrint(s2)));
}

#if defined(__SSE2__)
// The same sixteen products and sums as Sample16, with one lane per channel:
// each lane adds its products in Sample16's order, in single precision.
// `taps(i, j)` gives the pixel at row i, column j as floats (blue, green, red, any).
template <typename Taps>
inline __m128 SampleLanes(const __m128 wy[4], __m128 wx, Taps taps) {
  __m128 s = _mm_setzero_ps();
  for (int i = 0; i < 4; ++i) {
    const __m128 q = _mm_mul_ps(wy[i], wx);
    s = _mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(q, q, 0x00), taps(i, 0)));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(q, q, 0x55), taps(i, 1)));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(q, q, 0xAA), taps(i, 2)));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(q, q, 0xFF), taps(i, 3)));
  }
  return s;
}

// Rounds half to even (the default rounding mode, as lrint) and clamps to 0..255.
inline std::uint32_t PackPixel(__m128 s) {
  __m128i v = _mm_cvtps_epi32(s);
  v = _mm_packs_epi32(v, v);
  return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

inline void StorePixel(__m128 s, Byte* out) {
  std::uint32_t v = PackPixel(s);
  out[0] = Byte(v), out[1] = Byte(v >> 8), out[2] = Byte(v >> 16);
}

// Four pixels in twelve bytes.
inline void StoreFour(const __m128 s[4], Byte* out) {
  std::uint32_t p0 = PackPixel(s[0]), p1 = PackPixel(s[1]), p2 = PackPixel(s[2]), p3 = PackPixel(s[3]);
  const std::uint32_t words[3] = {(p0 & 0xFFFFFFu) | (p1 << 24), ((p1 >> 8) & 0xFFFFu) | (p2 << 16),
                                  ((p2 >> 16) & 0xFFu) | (p3 << 8)};
  std::memcpy(out, words, 12);
}

// One pixel's channels as floats; a struct so that containers keep the alignment.
struct Lanes {
  __m128 v;
};

// lrint without the library call: the conversion rounds by the current mode too.
inline int RoundToInt(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }

inline __m128 BytesToFloats(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
}
#endif

inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Where a position's integer part and bicubic row are worked out once per column or row.
struct Tap {
  int Index[4];  // clamped source indices of offsets -1..+2
  int Row;       // bicubic table row
};

Tap MakeTap(int whole, int tableRow, int size) {
  Tap t;
  for (int j = 0; j < 4; ++j)
    t.Index[j] = Clamp(whole - 1 + j, 0, size - 1);
  t.Row = tableRow;
  return t;
}

// Taps for result index 0..count-1 at source position i * (size - 1) / (count - 1).
std::vector<Tap> EnlargeTaps(int count, int size) {
  std::vector<Tap> taps(static_cast<std::size_t>(count));
  std::int64_t den = count - 1;
  for (int i = 0; i < count; ++i) {
    std::int64_t num = std::int64_t(i) * (size - 1);
    taps[std::size_t(i)] = MakeTap(int(num / den), RoundRatio((num % den) * 100, den), size);
  }
  return taps;
}

// Block of result index i over a source of `size` reduced to `count`: first
// and last source index and their weights.
struct Span {
  int First, Last;
  float FirstWeight, LastWeight;
};

std::vector<Span> ReduceSpans(int count, int size) {
  std::vector<Span> spans(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::int64_t lo = std::int64_t(size) * i, hi = std::int64_t(size) * (i + 1);
    Span& s = spans[std::size_t(i)];
    s.First = int(lo / count);
    s.Last = int((hi - 1) / count);
    std::int64_t m0 = lo % count, m1 = hi % count;
    s.FirstWeight = m0 ? float(double(count - m0) / count) : 1.0f;
    s.LastWeight = m1 ? float(double(m1) / count) : 1.0f;
  }
  return spans;
}

inline float SpanWeight(const Span& s, int index) {
  if (index == s.Last)
    return s.LastWeight;
  return index == s.First ? s.FirstWeight : 1.0f;
}

}  // namespace

const std::array<BicubicRow, 101>& BicubicTable() {
  static const std::array<BicubicRow, 101> table = MakeBicubicTable();
  return table;
}

namespace {

#if defined(LUMIQA_TURN_AVX2)
#define LUMIQA_RESAMPLE_AVX512 1
#define LUMIQA_AVX512_TARGET "avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi"

// AVX-512 with byte permutes: sixteen pixels at once, one lane each.
bool ResampleHasAvx512() {
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512dq") &&
                           __builtin_cpu_supports("avx512vl");
  return vbmi && CpuHasAvx512Bw();
}

#define LUMIQA_WIDE_INLINE __attribute__((target(LUMIQA_AVX512_TARGET), always_inline)) inline

// Conversions and the rest in their masked forms with every lane kept: the
// same values, and GCC 12's plain forms read an undefined vector it warns about.
constexpr __mmask16 kResampleAll16 = 0xFFFF;
constexpr __mmask8 kResampleAll8 = 0xFF;
LUMIQA_WIDE_INLINE __m512 ResampleFloats(__m512i v) { return _mm512_maskz_cvtepi32_ps(kResampleAll16, v); }
LUMIQA_WIDE_INLINE __m512i ResampleTruncated(__m512 v) { return _mm512_maskz_cvttps_epi32(kResampleAll16, v); }
LUMIQA_WIDE_INLINE __m512i ResampleRounded(__m512 v) { return _mm512_maskz_cvtps_epi32(kResampleAll16, v); }
LUMIQA_WIDE_INLINE __m256 ResampleSingles(__m512d v) { return _mm512_maskz_cvtpd_ps(kResampleAll8, v); }
LUMIQA_WIDE_INLINE __m512d ResampleDoubles(__m256 v) { return _mm512_maskz_cvtps_pd(kResampleAll8, v); }
LUMIQA_WIDE_INLINE __m512d ResampleDoubles(__m256i v) { return _mm512_maskz_cvtepi32_pd(kResampleAll8, v); }
LUMIQA_WIDE_INLINE __m256i ResampleRounded(__m512d v) { return _mm512_maskz_cvtpd_epi32(kResampleAll8, v); }
LUMIQA_WIDE_INLINE __m256 ResampleLow(__m512 v) { return _mm512_maskz_extractf32x8_ps(kResampleAll8, v, 0); }
LUMIQA_WIDE_INLINE __m256 ResampleHigh(__m512 v) { return _mm512_maskz_extractf32x8_ps(kResampleAll8, v, 1); }
LUMIQA_WIDE_INLINE __m256i ResampleLow(__m512i v) { return _mm512_maskz_extracti32x8_epi32(kResampleAll8, v, 0); }
LUMIQA_WIDE_INLINE __m256i ResampleHigh(__m512i v) { return _mm512_maskz_extracti32x8_epi32(kResampleAll8, v, 1); }
LUMIQA_WIDE_INLINE __m512 ResampleJoin(__m256 lo, __m256 hi) {
  return _mm512_maskz_insertf32x8(kResampleAll16, _mm512_castps256_ps512(lo), hi, 1);
}
LUMIQA_WIDE_INLINE __m512i ResampleJoin(__m256i lo, __m256i hi) {
  return _mm512_maskz_inserti32x8(kResampleAll16, _mm512_castsi256_si512(lo), hi, 1);
}
template <int Bits>
LUMIQA_WIDE_INLINE __m512i ResampleShiftRight(__m512i v) { return _mm512_maskz_srli_epi32(kResampleAll16, v, Bits); }
LUMIQA_WIDE_INLINE __m512i ResampleGather(__m512i offsets, const void* base) {
  return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kResampleAll16, offsets, base, 1);
}
// Sixteen 32-bit integers, below 0 to 0 and above 255 to 255, as bytes.
LUMIQA_WIDE_INLINE __m128i ResampleBytes(__m512i v) {
  const __m512i positive = _mm512_maskz_max_epi32(kResampleAll16, v, _mm512_setzero_si512());
  return _mm512_maskz_cvtusepi32_epi8(kResampleAll16, positive);
}

// Sixteen pixels' blue, green and red, interleaved into 48 bytes.
LUMIQA_WIDE_INLINE void ResampleStoreSixteen(__m128i b, __m128i g, __m128i r, Byte* out) {
  __m512i planes = _mm512_castsi128_si512(b);
  planes = _mm512_maskz_inserti32x4(kResampleAll16, planes, g, 1);
  planes = _mm512_maskz_inserti32x4(kResampleAll16, planes, r, 2);
  alignas(64) static const Byte kInterleave[64] = {
      0, 16, 32, 1, 17, 33, 2, 18, 34, 3, 19, 35, 4, 20, 36, 5, 21, 37, 6, 22, 38, 7, 23, 39,
      8, 24, 40, 9, 25, 41, 10, 26, 42, 11, 27, 43, 12, 28, 44, 13, 29, 45, 14, 30, 46, 15, 31, 47};
  const __m512i bytes = _mm512_maskz_permutexvar_epi8(~__mmask64(0), _mm512_load_si512(kInterleave), planes);
  _mm512_mask_storeu_epi8(out, __mmask64(0xFFFFFFFFFFFFull), bytes);
}

// Sixteen pixels' sums of blue, green and red, rounded half to even and
// clamped as ResampleBytes does, into 48 bytes.
LUMIQA_WIDE_INLINE void ResampleStoreRounded(__m512 b, __m512 g, __m512 r, Byte* out) {
  ResampleStoreSixteen(ResampleBytes(ResampleRounded(b)), ResampleBytes(ResampleRounded(g)),
                       ResampleBytes(ResampleRounded(r)), out);
}

#endif

#if defined(LUMIQA_RESAMPLE_AVX512)
// A source row as planes of blue, green and red floats (each `stride` long).
__attribute__((target(LUMIQA_AVX512_TARGET))) void EnlargePlanes(const Byte* in, int width, float* out,
                                                                 std::size_t stride) {
  alignas(64) static const Byte kSplit[64] = {
      0, 3, 6, 9,  12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34,
      37, 40, 43, 46, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44, 47};
  const __m512i split = _mm512_load_si512(kSplit);
  for (int x = 0; x < width; x += 16) {
    const int n = std::min(16, width - x);
    const __m512i bytes = _mm512_maskz_loadu_epi8((__mmask64(1) << (3 * n)) - 1, in + std::ptrdiff_t(x) * 3);
    const __m512i planes = _mm512_maskz_permutexvar_epi8(~__mmask64(0), split, bytes);
    float* at = out + std::size_t(x);
    _mm512_storeu_ps(at, ResampleFloats(_mm512_maskz_cvtepu8_epi32(
                             kResampleAll16, _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), planes, 0))));
    _mm512_storeu_ps(at + stride, ResampleFloats(_mm512_maskz_cvtepu8_epi32(
                                      kResampleAll16, _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), planes, 1))));
    _mm512_storeu_ps(at + 2 * stride, ResampleFloats(_mm512_maskz_cvtepu8_epi32(
                                          kResampleAll16, _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), planes, 2))));
  }
}

// Per group of sixteen result columns whose taps lie within 32 source
// columns from Base: each tap's column less Base, and each column weight.
struct EnlargeColumnsWide {
  int Groups = 0;
  std::vector<int> Base;  // -1: the group goes one pixel at a time
  std::vector<int> Offset;
  std::vector<float> Weight;
};

EnlargeColumnsWide MakeEnlargeColumnsWide(const std::vector<Tap>& cols) {
  const auto& table = BicubicTable();
  EnlargeColumnsWide c;
  c.Groups = int(cols.size()) / 16;
  c.Base.assign(std::size_t(c.Groups), -1);
  c.Offset.assign(std::size_t(c.Groups) * 64, 0);
  c.Weight.assign(c.Offset.size(), 0.0f);
  for (int g = 0; g < c.Groups; ++g) {
    int lo = cols[std::size_t(g * 16)].Index[0], hi = lo;
    for (int l = 0; l < 16; ++l)
      for (int j = 0; j < 4; ++j)
        lo = std::min(lo, cols[std::size_t(g * 16 + l)].Index[j]),
        hi = std::max(hi, cols[std::size_t(g * 16 + l)].Index[j]);
    if (hi - lo >= 32) continue;
    c.Base[std::size_t(g)] = lo;
    for (int j = 0; j < 4; ++j)
      for (int l = 0; l < 16; ++l) {
        const Tap& t = cols[std::size_t(g * 16 + l)];
        const std::size_t at = std::size_t(g) * 64 + std::size_t(j) * 16 + std::size_t(l);
        c.Offset[at] = t.Index[j] - lo;
        c.Weight[at] = table[std::size_t(t.Row)][std::size_t(j)];
      }
  }
  return c;
}

// Result columns 16g..16g+15 of a row from the planes of its four source
// rows: the sixteen products and sums of SampleLanes, lane by lane.
__attribute__((target(LUMIQA_AVX512_TARGET))) void EnlargeSixteen(const float* const rows[4], std::size_t stride,
                                                                  const BicubicRow& wy, const EnlargeColumnsWide& c,
                                                                  int g, Byte* out) {
  const std::size_t at = std::size_t(g) * 64;
  const int base = c.Base[std::size_t(g)];
  __m512i offset[4];
  __m512 wx[4];
  for (int j = 0; j < 4; ++j) {
    offset[j] = _mm512_loadu_si512(&c.Offset[at + std::size_t(j) * 16]);
    wx[j] = _mm512_loadu_ps(&c.Weight[at + std::size_t(j) * 16]);
  }
  __m512 sum[3] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
  for (int i = 0; i < 4; ++i) {
    __m512 low[3], high[3];
    for (int ch = 0; ch < 3; ++ch) {
      const float* p = rows[i] + std::size_t(ch) * stride + std::size_t(base);
      low[ch] = _mm512_loadu_ps(p), high[ch] = _mm512_loadu_ps(p + 16);
    }
    const __m512 wyi = _mm512_set1_ps(wy[std::size_t(i)]);
    for (int j = 0; j < 4; ++j) {
      const __m512 q = _mm512_mul_ps(wyi, wx[j]);
      for (int ch = 0; ch < 3; ++ch)
        sum[ch] = _mm512_add_ps(sum[ch], _mm512_mul_ps(q, _mm512_permutex2var_ps(low[ch], offset[j], high[ch])));
    }
  }
  ResampleStoreRounded(sum[0], sum[1], sum[2], out);
}

// The enlargement sixteen columns at a time from planes of floats; groups
// whose taps spread wider (a side that shrinks) and the last columns go one
// pixel at a time from the bytes, with the same operations.
void EnlargeIntoWide(const RowImage& source, const RowImage& result, const std::vector<Tap>& cols,
                     const std::vector<Tap>& rows) {
  const int w = result.Width, h = result.Height, SW = source.Width;
  const auto& table = BicubicTable();
  const EnlargeColumnsWide wide = MakeEnlargeColumnsWide(cols);
  // Room for the last group's two 16-float loads past the row.
  const std::size_t stride = std::size_t(SW) + 48;
  ParallelRows(h, [&](int begin, int end) {
    // The four rows of one result row are consecutive, so four slots do.
    std::vector<float> slots(stride * 3 * 4, 0.0f);
    int slotRow[4] = {-1, -1, -1, -1};
    for (int y = begin; y < end; ++y) {
      const Tap& ty = rows[std::size_t(y)];
      const float* planes[4];
      const Byte* bytes[4];
      for (int i = 0; i < 4; ++i) {
        const int row = ty.Index[i];
        float* f = &slots[std::size_t(row & 3) * stride * 3];
        if (slotRow[row & 3] != row) {
          slotRow[row & 3] = row;
          EnlargePlanes(source.Row(row), SW, f, stride);
        }
        planes[i] = f;
        bytes[i] = source.Row(row);
      }
      const BicubicRow& wy = table[std::size_t(ty.Row)];
      Byte* out = result.Row(y);
      for (int x = 0; x < w;) {
        const int g = x / 16;
        if (x % 16 == 0 && g < wide.Groups && wide.Base[std::size_t(g)] >= 0) {
          EnlargeSixteen(planes, stride, wy, wide, g, out + std::ptrdiff_t(x) * 3);
          x += 16;
          continue;
        }
        const Tap& tx = cols[std::size_t(x)];
        const int c[4] = {tx.Index[0] * 3, tx.Index[1] * 3, tx.Index[2] * 3, tx.Index[3] * 3};
        Sample16(bytes, c, wy, table[std::size_t(tx.Row)], out + std::ptrdiff_t(x) * 3);
        ++x;
      }
    }
  });
}
#endif

// The routines write every byte of a result of the right size: a new buffer
// or a new bitmap's own rows, which saves the bitmap entry points a copy.
// Each band of result rows is worked out on its own, from the source alone.
void EnlargeInto(const RowImage& source, const RowImage& result) {
  const int w = result.Width, h = result.Height;
  const auto& table = BicubicTable();
  std::vector<Tap> cols = EnlargeTaps(w, source.Width), rows = EnlargeTaps(h, source.Height);
#if defined(LUMIQA_RESAMPLE_AVX512)
  if (ResampleHasAvx512()) return EnlargeIntoWide(source, result, cols, rows);
#endif
#if defined(__SSE2__)
  const int SW = source.Width;
  std::vector<Lanes> colWeights(cols.size());
  for (std::size_t x = 0; x < cols.size(); ++x)
    colWeights[x].v = _mm_loadu_ps(table[std::size_t(cols[x].Row)].data());
  ParallelRows(h, [&](int begin, int end) {
  // Source rows as four floats a pixel, converted once while output rows use
  // them: the four rows of one output row are consecutive, so four slots do.
  std::vector<Lanes> slots(std::size_t(SW) * 4);
  int slotRow[4] = {-1, -1, -1, -1};
  auto floatRow = [&](int row) {
    Lanes* f = &slots[std::size_t(row & 3) * std::size_t(SW)];
    if (slotRow[row & 3] != row) {
      slotRow[row & 3] = row;
      const Byte* in = source.Row(row);
      for (int x = 0; x < SW; ++x, in += 3)
        f[x].v = _mm_setr_ps(float(in[0]), float(in[1]), float(in[2]), 0.0f);
    }
    return f;
  };
  for (int y = begin; y < end; ++y) {
    const Tap& ty = rows[std::size_t(y)];
    const Lanes* r[4];
    for (int i = 0; i < 4; ++i)
      r[i] = floatRow(ty.Index[i]);
    const BicubicRow& wyRow = table[std::size_t(ty.Row)];
    const __m128 wy[4] = {_mm_set1_ps(wyRow[0]), _mm_set1_ps(wyRow[1]), _mm_set1_ps(wyRow[2]), _mm_set1_ps(wyRow[3])};
    Byte* out = result.Row(y);
    int x = 0;
    // Four pixels at a time: their sums are independent, so their additions overlap.
    for (; x + 4 <= w; x += 4, out += 12) {
      __m128 s[4];
      for (int k = 0; k < 4; ++k) {
        const int* c = cols[std::size_t(x + k)].Index;
        s[k] = SampleLanes(wy, colWeights[std::size_t(x + k)].v, [&](int i, int j) { return r[i][c[j]].v; });
      }
      StoreFour(s, out);
    }
    for (; x < w; ++x, out += 3) {
      const int* c = cols[std::size_t(x)].Index;
      StorePixel(SampleLanes(wy, colWeights[std::size_t(x)].v, [&](int i, int j) { return r[i][c[j]].v; }), out);
    }
  }
  });
#else
  for (Tap& t : cols)
    for (int& i : t.Index)
      i *= 3;
  ParallelRows(h, [&](int begin, int end) {
  for (int y = begin; y < end; ++y) {
    const Tap& ty = rows[std::size_t(y)];
    const Byte* r[4];
    for (int i = 0; i < 4; ++i)
      r[i] = source.Row(ty.Index[i]);
    const BicubicRow& wy = table[std::size_t(ty.Row)];
    Byte* out = result.Row(y);
    for (int x = 0; x < w; ++x, out += 3) {
      const Tap& tx = cols[std::size_t(x)];
      Sample16(r, tx.Index, wy, table[std::size_t(tx.Row)], out);
    }
  }
  });
#endif
}

#if defined(LUMIQA_RESAMPLE_AVX512)
// For the sixteen-wide reduction: per group of sixteen result columns and
// per k, the weight of source column First + k and its byte offset, or 0
// and the block's last column where the block is narrower. A group whose
// columns lie within 64 bytes from Window reads them with one load and byte
// permutes; the others gather.
struct ReduceColumnsWide {
  int Terms = 0, Groups = 0;
  std::vector<float> Weight;
  std::vector<int> Offset;
  std::vector<int> Window;  // per group: the first byte, or -1
};

// Groups that never read the last source column, whose 4-byte reads would
// pass the row's end: only the last result column's block holds it.
ReduceColumnsWide MakeReduceColumnsWide(const std::vector<Span>& cols, int lanes) {
  ReduceColumnsWide c;
  const int w = int(cols.size());
  const std::size_t n = std::size_t(lanes);
  c.Groups = (w - 1) / lanes;
  for (int x = 0; x < c.Groups * lanes; ++x)
    c.Terms = std::max(c.Terms, cols[std::size_t(x)].Last - cols[std::size_t(x)].First + 1);
  c.Weight.assign(std::size_t(c.Groups) * std::size_t(c.Terms) * n, 0.0f);
  c.Offset.assign(c.Weight.size(), 0);
  c.Window.assign(std::size_t(c.Groups), -1);
  for (int g = 0; g < c.Groups; ++g) {
    for (int k = 0; k < c.Terms; ++k)
      for (int l = 0; l < lanes; ++l) {
        const Span& sx = cols[std::size_t(g * lanes + l)];
        const std::size_t at = (std::size_t(g) * std::size_t(c.Terms) + std::size_t(k)) * n + std::size_t(l);
        const int sc = sx.First + k;
        c.Weight[at] = sc <= sx.Last ? SpanWeight(sx, sc) : 0.0f;
        c.Offset[at] = 3 * std::min(sc, sx.Last);
      }
    const int from = 3 * cols[std::size_t(g * lanes)].First, to = 3 * cols[std::size_t(g * lanes + lanes - 1)].Last + 2;
    if (to - from < 64) c.Window[std::size_t(g)] = from;
  }
  return c;
}

// acc + q p in double, rounded to single and held in double.
LUMIQA_WIDE_INLINE __m512d ReduceStep(__m512d acc, __m512d q, __m256i p) {
  return ResampleDoubles(ResampleSingles(_mm512_fmadd_pd(q, ResampleDoubles(p), acc)));
}

// RoundEven(acc / total) from the reciprocal of total: the product lies
// within 2^-44 of the quotient (below 256), while a quotient of two singles
// that is not a half lies at least 2^-25 from one; so a product within 2^-30
// of a half means the quotient is that half, rounded to even.
LUMIQA_WIDE_INLINE __m256i ReduceQuotient(__m512d acc, __m512d reciprocal) {
  const __m512d v = _mm512_mul_pd(acc, reciprocal);
  const __m512d below = _mm512_maskz_roundscale_pd(kResampleAll8, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512d half = _mm512_add_pd(below, _mm512_set1_pd(0.5));
  const __m512d off = _mm512_abs_pd(_mm512_sub_pd(v, half));
  const __mmask8 tie = _mm512_cmp_pd_mask(off, _mm512_set1_pd(0x1p-30), _CMP_LT_OQ);
  return ResampleRounded(_mm512_mask_blend_pd(tie, v, half));
}

// Result columns 16g..16g+15 of a result row whose block covers source rows
// sy: the scalar loop's terms in its order, lane by lane.
__attribute__((target(LUMIQA_AVX512_TARGET))) void ReduceSixteen(const RowImage& source, const Span& sy,
                                                                 const ReduceColumnsWide& c, int g, Byte* out) {
  __m512d b0 = _mm512_setzero_pd(), b1 = b0, g0 = b0, g1 = b0, r0 = b0, r1 = b0;
  __m512 total = _mm512_setzero_ps();
  const std::size_t base = std::size_t(g) * std::size_t(c.Terms) * 16;
  const int window = c.Window[std::size_t(g)];
  const __m512i mask = _mm512_set1_epi32(0xFF);
  // A window's bytes within the row.
  const std::ptrdiff_t rest = std::ptrdiff_t(source.Width) * 3 - window;
  const __mmask64 within = rest >= 64 ? ~__mmask64(0) : (__mmask64(1) << rest) - 1;
  constexpr __mmask64 kLow = 0x1111111111111111ull;
  for (int sr = sy.First; sr <= sy.Last; ++sr) {
    const __m512 wr = _mm512_set1_ps(SpanWeight(sy, sr));
    const Byte* in = source.Row(sr);
    const __m512i bytes = window >= 0 ? _mm512_maskz_loadu_epi8(within, in + window) : _mm512_setzero_si512();
    for (int k = 0; k < c.Terms; ++k) {
      const std::size_t at = base + std::size_t(k) * 16;
      const __m512 q = _mm512_mul_ps(wr, _mm512_loadu_ps(&c.Weight[at]));
      total = _mm512_add_ps(total, q);
      const __m512i offset = _mm512_loadu_si512(&c.Offset[at]);
      __m512i vb, vg, vr;
      if (window >= 0) {
        const __m512i at0 = _mm512_sub_epi32(offset, _mm512_set1_epi32(window));
        vb = _mm512_maskz_permutexvar_epi8(kLow, at0, bytes);
        vg = _mm512_maskz_permutexvar_epi8(kLow, _mm512_add_epi32(at0, _mm512_set1_epi32(1)), bytes);
        vr = _mm512_maskz_permutexvar_epi8(kLow, _mm512_add_epi32(at0, _mm512_set1_epi32(2)), bytes);
      } else {
        const __m512i v = ResampleGather(offset, in);
        vb = _mm512_and_si512(v, mask), vg = _mm512_and_si512(ResampleShiftRight<8>(v), mask),
        vr = _mm512_and_si512(ResampleShiftRight<16>(v), mask);
      }
      const __m512d qLow = ResampleDoubles(ResampleLow(q)), qHigh = ResampleDoubles(ResampleHigh(q));
      b0 = ReduceStep(b0, qLow, ResampleLow(vb)), b1 = ReduceStep(b1, qHigh, ResampleHigh(vb));
      g0 = ReduceStep(g0, qLow, ResampleLow(vg)), g1 = ReduceStep(g1, qHigh, ResampleHigh(vg));
      r0 = ReduceStep(r0, qLow, ResampleLow(vr)), r1 = ReduceStep(r1, qHigh, ResampleHigh(vr));
    }
  }
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d recLow = _mm512_div_pd(one, ResampleDoubles(ResampleLow(total)));
  const __m512d recHigh = _mm512_div_pd(one, ResampleDoubles(ResampleHigh(total)));
  ResampleStoreSixteen(ResampleBytes(ResampleJoin(ReduceQuotient(b0, recLow), ReduceQuotient(b1, recHigh))),
               ResampleBytes(ResampleJoin(ReduceQuotient(g0, recLow), ReduceQuotient(g1, recHigh))),
               ResampleBytes(ResampleJoin(ReduceQuotient(r0, recLow), ReduceQuotient(r1, recHigh))), out);
}
#endif

#if defined(LUMIQA_RESAMPLE_AVX512)
#define LUMIQA_REDUCE_AVX2 __attribute__((target("avx2"), always_inline)) inline

// ReduceStep on four lanes: the product is exact, so a multiply and an add
// give the fused sum's double.
LUMIQA_REDUCE_AVX2 __m256d ReduceStepFour(__m256d acc, __m256d q, __m128i p) {
  return _mm256_cvtps_pd(_mm256_cvtpd_ps(_mm256_add_pd(acc, _mm256_mul_pd(q, _mm256_cvtepi32_pd(p)))));
}

// ReduceQuotient on four lanes.
LUMIQA_REDUCE_AVX2 __m128i ReduceQuotientFour(__m256d acc, __m256d reciprocal) {
  const __m256d v = _mm256_mul_pd(acc, reciprocal);
  const __m256d half = _mm256_add_pd(_mm256_floor_pd(v), _mm256_set1_pd(0.5));
  const __m256d off = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(v, half));
  const __m256d tie = _mm256_cmp_pd(off, _mm256_set1_pd(0x1p-30), _CMP_LT_OQ);
  return _mm256_cvtpd_epi32(_mm256_blendv_pd(v, half, tie));
}

// ReduceSixteen's terms and quotients for result columns 8g..8g+7 with AVX2.
__attribute__((target("avx2"))) void ReduceEight(const RowImage& source, const Span& sy, const ReduceColumnsWide& c,
                                                 int g, Byte* out) {
  __m256d acc[6];
  for (__m256d& a : acc) a = _mm256_setzero_pd();
  __m256 total = _mm256_setzero_ps();
  const std::size_t base = std::size_t(g) * std::size_t(c.Terms) * 8;
  const __m256i mask = _mm256_set1_epi32(0xFF);
  for (int sr = sy.First; sr <= sy.Last; ++sr) {
    const __m256 wr = _mm256_set1_ps(SpanWeight(sy, sr));
    const int* in = reinterpret_cast<const int*>(source.Row(sr));
    for (int k = 0; k < c.Terms; ++k) {
      const std::size_t at = base + std::size_t(k) * 8;
      const __m256 q = _mm256_mul_ps(wr, _mm256_loadu_ps(&c.Weight[at]));
      total = _mm256_add_ps(total, q);
      const __m256i v =
          _mm256_i32gather_epi32(in, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&c.Offset[at])), 1);
      const __m256i ch[3] = {_mm256_and_si256(v, mask), _mm256_and_si256(_mm256_srli_epi32(v, 8), mask),
                             _mm256_and_si256(_mm256_srli_epi32(v, 16), mask)};
      const __m256d qLow = _mm256_cvtps_pd(_mm256_castps256_ps128(q));
      const __m256d qHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(q, 1));
      for (int i = 0; i < 3; ++i) {
        acc[2 * i] = ReduceStepFour(acc[2 * i], qLow, _mm256_castsi256_si128(ch[i]));
        acc[2 * i + 1] = ReduceStepFour(acc[2 * i + 1], qHigh, _mm256_extracti128_si256(ch[i], 1));
      }
    }
  }
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d recLow = _mm256_div_pd(one, _mm256_cvtps_pd(_mm256_castps256_ps128(total)));
  const __m256d recHigh = _mm256_div_pd(one, _mm256_cvtps_pd(_mm256_extractf128_ps(total, 1)));
  alignas(32) int value[3][8];
  for (int i = 0; i < 3; ++i) {
    _mm_store_si128(reinterpret_cast<__m128i*>(value[i]), ReduceQuotientFour(acc[2 * i], recLow));
    _mm_store_si128(reinterpret_cast<__m128i*>(value[i] + 4), ReduceQuotientFour(acc[2 * i + 1], recHigh));
  }
  for (int l = 0; l < 8; ++l, out += 3)
    out[0] = ClampByte(value[0][l]), out[1] = ClampByte(value[1][l]), out[2] = ClampByte(value[2][l]);
}

#undef LUMIQA_REDUCE_AVX2
#endif

void ReduceInto(const RowImage& source, const RowImage& result) {
  const int w = result.Width, h = result.Height;
  std::vector<Span> cols = ReduceSpans(w, source.Width), rows = ReduceSpans(h, source.Height);
  // Result columns from `first` on go one at a time.
  int first = 0;
#if defined(LUMIQA_RESAMPLE_AVX512)
  // Sixteen columns at once with AVX-512, else eight with AVX2.
  const int lanes = ResampleHasAvx512() ? 16 : CpuHasAvx2() ? 8 : 0;
  ReduceColumnsWide wide;
  if (lanes) {
    wide = MakeReduceColumnsWide(cols, lanes);
    first = wide.Groups * lanes;
  }
#endif
  ParallelRows(h, [&](int begin, int end) {
  // Each result pixel's sums run over its block row by row, column by column;
  // visiting source rows in order keeps that order while reading rows once.
  std::vector<float> sum(std::size_t(w) * 4);
  for (int y = begin; y < end; ++y) {
    std::fill(sum.begin() + std::ptrdiff_t(first) * 4, sum.end(), 0.0f);
    const Span& sy = rows[std::size_t(y)];
#if defined(LUMIQA_RESAMPLE_AVX512)
    for (int g = 0; g < wide.Groups; ++g)
      if (lanes == 16) ReduceSixteen(source, sy, wide, g, result.Row(y) + g * 48);
      else ReduceEight(source, sy, wide, g, result.Row(y) + g * 24);
#endif
    for (int sr = sy.First; sr <= sy.Last; ++sr) {
      float wr = SpanWeight(sy, sr);
      const Byte* in = source.Row(sr);
      float* acc = sum.data() + std::size_t(first) * 4;
      for (int x = first; x < w; ++x, acc += 4) {
        const Span& sx = cols[std::size_t(x)];
        for (int sc = sx.First; sc <= sx.Last; ++sc) {
          float q = wr * SpanWeight(sx, sc);
          const Byte* p = in + sc * 3;
          // The product and the sum are exact; only the running sum is a single.
          acc[3] += q;
          acc[0] = float(double(acc[0]) + double(q) * p[0]);
          acc[1] = float(double(acc[1]) + double(q) * p[1]);
          acc[2] = float(double(acc[2]) + double(q) * p[2]);
        }
      }
    }
    Byte* out = result.Row(y) + first * 3;
    const float* acc = sum.data() + std::size_t(first) * 4;
    for (int x = first; x < w; ++x, acc += 4, out += 3)
      for (int c = 0; c < 3; ++c)
        out[c] = ClampByte(RoundEven(double(acc[c]) / double(acc[3])));
  }
  });
}

void CopyInto(const RowImage& source, const RowImage& result) {
  ParallelRows(result.Height, [&](int begin, int end) {
    for (int y = begin; y < end; ++y)
      std::memcpy(result.Row(y), source.Row(y), std::size_t(result.Width) * 3);
  });
}

// The size ResizePicture gives: enlarging and reducing make at least 2 by 2.
TSize ResizedSize(const RowImage& source, int width, int height) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535)
    throw EOutOfMemory("Picture size out of range");
  RequirePicture(source);
  if (width == source.Width && height == source.Height)
    return TSize{width, height};
  return TSize{std::max(width, 2), std::max(height, 2)};
}

// The resize to width x height into a result of ResizedSize: one side growing
// and the other shrinking enlarges to a square first.
void ResizeInto(const RowImage& source, int width, int height, const RowImage& result) {
  if (width == source.Width && height == source.Height)
    return CopyInto(source, result);
  if (width >= source.Width && height >= source.Height)
    return EnlargeInto(source, result);
  if (width <= source.Width && height <= source.Height)
    return ReduceInto(source, result);
  const int c = std::max(width, height);
  RowImageBuffer square(c, c, RowImageBuffer::Unset{});
  EnlargeInto(source, square);
  ReduceInto(square, result);
}

}  // namespace

RowImageBuffer EnlargeBicubic(const RowImage& source, int width, int height) {
  RequirePicture(source);
  RowImageBuffer result(std::max(width, 2), std::max(height, 2), RowImageBuffer::Unset{});
  EnlargeInto(source, result);
  return result;
}

RowImageBuffer ReduceAverage(const RowImage& source, int width, int height) {
  RequirePicture(source);
  RowImageBuffer result(std::max(width, 2), std::max(height, 2), RowImageBuffer::Unset{});
  ReduceInto(source, result);
  return result;
}

RowImageBuffer ResizePicture(const RowImage& source, int width, int height) {
  const TSize size = ResizedSize(source, width, height);
  RowImageBuffer result(size.cx, size.cy, RowImageBuffer::Unset{});
  ResizeInto(source, width, height, result);
  return result;
}

namespace {

// One coordinate of the rotation about (cx, cy): the offset is rounded to a
// single, and so is the point.
inline float MapCoord(int centre, double along, double across) { return float(centre + float(along - across)); }

}  // namespace

namespace {

// A free turn: the result's size and where its pixels come from.
struct TurnPlan {
  int W = 0, H = 0, PW = 0, PH = 0;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Cx = 0, Cy = 0;
  double Cs = 0, Sn = 0;
};

TurnPlan PlanTurn(const RowImage& source, double angle) {
  RequirePicture(source);
  if (!std::isfinite(angle))
    throw EInvalidGraphicOperation("Invalid rotation angle");
  TurnPlan t;
  const int W = source.Width, H = source.Height;
  t.W = W, t.H = H, t.PW = W + 6, t.PH = H + 6;
  if (std::int64_t(t.PW) * t.PH * 3 > MaxRowImageBytes)
    throw EOutOfMemory("Picture too large");
  double theta = angle * std::numbers::pi / 180;
  double cs = std::cos(theta), sn = std::sin(theta);
  const int cx = W / 2, cy = H / 2;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  const int cornersX[4] = {0, W - 1, 0, W - 1}, cornersY[4] = {0, 0, H - 1, H - 1};
  for (int i = 0; i < 4; ++i) {
    double dx = cornersX[i] - cx, dy = cornersY[i] - cy;
    float px = MapCoord(cx, dx * cs, dy * sn), py = MapCoord(cy, dx * sn, -(dy * cs));
    if (i == 0 || px < minX) minX = px;
    if (i == 0 || px > maxX) maxX = px;
    if (i == 0 || py < minY) minY = py;
    if (i == 0 || py > maxY) maxY = py;
  }
  t.Left = int(std::floor(minX));
  t.Top = int(std::floor(minY));
  t.Width = int(std::ceil(maxX)) - t.Left + 1;
  t.Height = int(std::ceil(maxY)) - t.Top + 1;
  t.Cx = cx - t.Left;
  t.Cy = cy - t.Top;
  theta = -theta;
  t.Cs = std::cos(theta);
  t.Sn = std::sin(theta);
  return t;
}

#if defined(__SSE2__)
// A turned pixel whose sixteen taps need no clamping: its top-left tap, the
// bicubic weights of its rows and columns, and where it goes.
struct TurnPending {
  const Byte* TopLeft;
  __m128 Wy, Wx;
  Byte* Out;
};
#endif

#if defined(LUMIQA_TURN_AVX2)
#define LUMIQA_AVX2 __attribute__((target("avx2"), always_inline)) inline

// BytesToFloats in each 128-bit half.
LUMIQA_AVX2 __m256 TurnBytesToFloats(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(_mm256_unpacklo_epi8(v, zero), zero));
}

// Two pixels' tap rows i side by side, one per 128-bit half, each half going
// through the very products and sums of the four-wide form, in its order.
LUMIQA_AVX2 __m256 TurnTapRowPair(__m256 sum, const TurnPending& a, const TurnPending& b, std::ptrdiff_t offset,
                                   __m256 wyi, __m256 wx) {
  const __m256i v = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b.TopLeft + offset)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.TopLeft + offset)));
  const __m256 q = _mm256_mul_ps(wyi, wx);
  sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_shuffle_ps(q, q, 0x00), TurnBytesToFloats(v)));
  sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_shuffle_ps(q, q, 0x55), TurnBytesToFloats(_mm256_srli_si256(v, 3))));
  sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_shuffle_ps(q, q, 0xAA), TurnBytesToFloats(_mm256_srli_si256(v, 6))));
  return _mm256_add_ps(sum,
                       _mm256_mul_ps(_mm256_shuffle_ps(q, q, 0xFF), TurnBytesToFloats(_mm256_srli_si256(v, 9))));
}

// Eight waiting pixels as four independent pairs, so that their sums overlap.
__attribute__((target("avx2"))) void TurnFlushEight(const TurnPending* p, std::ptrdiff_t stride) {
  __m256 wy[4], wx[4], sum[4];
  for (int k = 0; k < 4; ++k) {
    wy[k] = _mm256_set_m128(p[2 * k + 1].Wy, p[2 * k].Wy);
    wx[k] = _mm256_set_m128(p[2 * k + 1].Wx, p[2 * k].Wx);
    sum[k] = _mm256_setzero_ps();
  }
  for (int k = 0; k < 4; ++k)
    sum[k] = TurnTapRowPair(sum[k], p[2 * k], p[2 * k + 1], 0, _mm256_shuffle_ps(wy[k], wy[k], 0x00), wx[k]);
  for (int k = 0; k < 4; ++k)
    sum[k] = TurnTapRowPair(sum[k], p[2 * k], p[2 * k + 1], stride, _mm256_shuffle_ps(wy[k], wy[k], 0x55), wx[k]);
  for (int k = 0; k < 4; ++k)
    sum[k] =
        TurnTapRowPair(sum[k], p[2 * k], p[2 * k + 1], 2 * stride, _mm256_shuffle_ps(wy[k], wy[k], 0xAA), wx[k]);
  for (int k = 0; k < 4; ++k)
    sum[k] =
        TurnTapRowPair(sum[k], p[2 * k], p[2 * k + 1], 3 * stride, _mm256_shuffle_ps(wy[k], wy[k], 0xFF), wx[k]);
  for (int k = 0; k < 4; ++k) {
    StorePixel(_mm256_castps256_ps128(sum[k]), p[2 * k].Out);
    StorePixel(_mm256_extractf128_ps(sum[k], 1), p[2 * k + 1].Out);
  }
}

#undef LUMIQA_AVX2
#endif

#if defined(LUMIQA_RESAMPLE_AVX512)
// A row of the free turn as the sixteen-wide path sees it.
struct TurnRowWide {
  const double *XCos, *XSin;  // per result column
  double YSin, NegYCos;       // per result row
  float Cx, Cy, Left3, Top3;
  int W, H;
  const Byte* Origin;  // source row 0; taps are at 32-bit byte offsets from it
  std::ptrdiff_t Stride;
  const float* Weight[4];  // the bicubic table's rows 0..63 by column, aligned to 64
};

// Sixteen doubles, rounded to single.
LUMIQA_WIDE_INLINE __m512 TurnSingle(__m512d lo, __m512d hi) {
  return ResampleJoin(ResampleSingles(lo), ResampleSingles(hi));
}

// The bicubic table row of each coordinate: its fraction, exact in single,
// times 100 in double, rounded half to even.
LUMIQA_WIDE_INLINE __m512i TurnTableRow(__m512 p, __m512i whole) {
  const __m512 f = _mm512_sub_ps(p, ResampleFloats(whole));
  const __m512d hundred = _mm512_set1_pd(100.0);
  return ResampleJoin(ResampleRounded(_mm512_mul_pd(ResampleDoubles(ResampleLow(f)), hundred)),
                  ResampleRounded(_mm512_mul_pd(ResampleDoubles(ResampleHigh(f)), hundred)));
}

// s + q * v, v converted from integers.
LUMIQA_WIDE_INLINE void TurnAdd(__m512& s, __m512 q, __m512i v) {
  s = _mm512_add_ps(s, _mm512_mul_ps(q, ResampleFloats(v)));
}

// The bytes of each 32-bit lane's byte K, as 32-bit integers.
template <int K>
LUMIQA_WIDE_INLINE __m512i TurnByteOf(__m512i v) {
  if constexpr (K == 0) return _mm512_and_si512(v, _mm512_set1_epi32(0xFF));
  else if constexpr (K == 3) return ResampleShiftRight<24>(v);
  else
    return _mm512_shuffle_epi8(v, _mm512_set4_epi32(int(0x80808000u + 12 + K), int(0x80808000u + 8 + K),
                                                    int(0x80808000u + 4 + K), int(0x80808000u + K)));
}

// One tap row's four pixels into the sums, weight by weight in the
// definition's order; d0..d2 hold the row's twelve bytes as
// b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
LUMIQA_WIDE_INLINE void TurnAddTapRow(__m512& sb, __m512& sg, __m512& sr, __m512 wyi, const __m512* wx, __m512i d0,
                                      __m512i d1, __m512i d2) {
  __m512 q = _mm512_mul_ps(wyi, wx[0]);
  TurnAdd(sb, q, TurnByteOf<0>(d0)), TurnAdd(sg, q, TurnByteOf<1>(d0)), TurnAdd(sr, q, TurnByteOf<2>(d0));
  q = _mm512_mul_ps(wyi, wx[1]);
  TurnAdd(sb, q, TurnByteOf<3>(d0)), TurnAdd(sg, q, TurnByteOf<0>(d1)), TurnAdd(sr, q, TurnByteOf<1>(d1));
  q = _mm512_mul_ps(wyi, wx[2]);
  TurnAdd(sb, q, TurnByteOf<2>(d1)), TurnAdd(sg, q, TurnByteOf<3>(d1)), TurnAdd(sr, q, TurnByteOf<0>(d2));
  q = _mm512_mul_ps(wyi, wx[3]);
  TurnAdd(sb, q, TurnByteOf<1>(d2)), TurnAdd(sg, q, TurnByteOf<2>(d2)), TurnAdd(sr, q, TurnByteOf<3>(d2));
}

// The four table columns at each lane's row k: row 100 - k holds row k's
// values in reverse, so rows 0..50 are enough, read with one two-register
// permute per half.
LUMIQA_WIDE_INLINE void TurnWeights(const float* const* column, __m512i row, __m512* w) {
  const __m512i hundred = _mm512_set1_epi32(100);
  const __mmask16 upper = _mm512_cmpgt_epi32_mask(row, _mm512_set1_epi32(50));
  const __m512i k = _mm512_maskz_min_epi32(kResampleAll16, row, _mm512_sub_epi32(hundred, row));
  const __mmask16 above32 = _mm512_test_epi32_mask(k, _mm512_set1_epi32(32));
  __m512 v[4];
  for (int j = 0; j < 4; ++j) {
    const __m512 a = _mm512_permutex2var_ps(_mm512_load_ps(column[j]), k, _mm512_load_ps(column[j] + 16));
    const __m512 b = _mm512_permutex2var_ps(_mm512_load_ps(column[j] + 32), k, _mm512_load_ps(column[j] + 48));
    v[j] = _mm512_mask_blend_ps(above32, a, b);
  }
  for (int j = 0; j < 4; ++j) w[j] = _mm512_mask_blend_ps(upper, v[j], v[3 - j]);
}

// The lane of each 32-bit integer: the last lane, or the first.
template <int Lane>
LUMIQA_WIDE_INLINE int TurnLane(__m512i v) {
  const __m128i quarter = _mm512_maskz_extracti32x4_epi32(__mmask8(0xF), v, Lane / 4);
  return _mm_extract_epi32(quarter, Lane % 4);
}

// TurnSixteen's sums, where the sixteen pixels' taps lie on two neighbouring
// source rows at most and within 64 bytes of each: each tap row's bytes come
// from two 64-byte windows, one row apart, by byte permutes instead of
// gathers. The same products and sums in the same order. False, writing
// nothing, where the taps spread wider (a steep turn) or reach the row's end.
LUMIQA_WIDE_INLINE bool TurnSixteenFromWindows(const TurnRowWide& t, __m512i ix, __m512i iy, const __m512* wx,
                                               const __m512* wy, Byte* out) {
  // The coordinates run one way along a row (rounding keeps their order),
  // so the first and last lanes hold the extremes.
  const int ix0 = _mm512_cvtsi512_si32(ix), ix15 = TurnLane<15>(ix);
  const int iy0 = _mm512_cvtsi512_si32(iy), iy15 = TurnLane<15>(iy);
  const int xLo = std::min(ix0, ix15), yLo = std::min(iy0, iy15);
  const bool twoRows = iy0 != iy15;
  // Each lane's twelve bytes start at most 3 * 17 bytes into the window.
  if (std::max(ix0, ix15) - xLo > 17 || std::max(iy0, iy15) - yLo > 1) return false;
  // The taps start at column xLo - 4, row yLo - 4; the windows stop at the row's end.
  const int first = (xLo - 4) * 3;
  const int rest = t.W * 3 - first;
  const __mmask64 within = rest >= 64 ? ~__mmask64(0) : (__mmask64(1) << rest) - 1;
  const Byte* at = t.Origin + std::ptrdiff_t(yLo - 4) * t.Stride + first;
  // Asks for the lines four groups on (each goes 48 bytes further), on these
  // rows and the ones above and below (a hint; it never faults, even off the picture).
  for (int k = -1; k <= 5; ++k)
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) + std::uintptr_t(k * t.Stride + 192)),
                 _MM_HINT_T0);
  __m512i window[5];
  for (int k = 0; k < 4; ++k) window[k] = _mm512_maskz_loadu_epi8(within, at + k * t.Stride);
  // Without a second row the fifth window is never read: an empty load, without a branch.
  window[4] = _mm512_maskz_loadu_epi8(twoRows ? within : 0, twoRows ? at + 4 * t.Stride : at);
  // A lane's first byte in the pair of windows i and i + 1: the second for a lane a row lower.
  const __m512i dx = _mm512_sub_epi32(ix, _mm512_set1_epi32(xLo));
  const __m512i lane = _mm512_add_epi32(
      _mm512_add_epi32(dx, _mm512_add_epi32(dx, dx)),
      _mm512_maskz_slli_epi32(kResampleAll16, _mm512_sub_epi32(iy, _mm512_set1_epi32(yLo)), 6));
  // The bytes of each lane's first four: that byte and the three after it.
  __m512i index = _mm512_add_epi32(_mm512_mullo_epi32(lane, _mm512_set1_epi32(0x01010101)),
                                   _mm512_set1_epi32(0x03020100));
  const __m512i four = _mm512_set1_epi32(0x04040404);
  __m512 sb = _mm512_setzero_ps(), sg = sb, sr = sb;
  for (int i = 0; i < 4; ++i) {
    // The tap row's twelve bytes, as the gathers give them: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
    const __m512i d0 = _mm512_permutex2var_epi8(window[i], index, window[i + 1]);
    const __m512i d1 = _mm512_permutex2var_epi8(window[i], _mm512_add_epi32(index, four), window[i + 1]);
    const __m512i d2 = _mm512_permutex2var_epi8(window[i], _mm512_add_epi32(index, _mm512_add_epi32(four, four)),
                                                window[i + 1]);
    TurnAddTapRow(sb, sg, sr, wy[i], wx, d0, d1, d2);
    // Each row's bytes are picked after the sums before are made, which keeps
    // them in registers rather than all picked at once and set aside.
    asm("" : "+v"(sb), "+v"(sg), "+v"(sr), "+v"(index));
  }
  ResampleStoreRounded(sb, sg, sr, out);
  return true;
}

// TurnSixteen's sums for sixteen pixels by the picture's edges, as the
// one-pixel path makes them: each tap through the white frame, its row and
// column clamped to the framed picture and white off the picture; the
// pixels outside the framed picture white. The picture is at least two
// pixels wide, so a pixel of the last column is read as the word that ends
// with it.
LUMIQA_WIDE_INLINE void TurnSixteenFramed(const TurnRowWide& t, __m512i ix, __m512i iy, __mmask16 inside,
                                          const __m512* wx, const __m512* wy, Byte* out) {
  const __m512i zero = _mm512_setzero_si512(), three = _mm512_set1_epi32(3);
  const __m512i width = _mm512_set1_epi32(t.W), height = _mm512_set1_epi32(t.H);
  __m512i rowOffset[4], colOffset[4], shift[4];
  __mmask16 rowIn[4], colIn[4];
  for (int k = 0; k < 4; ++k) {
    const __m512i step = _mm512_set1_epi32(k - 1);
    // The framed picture's row and column, clamped, less the frame.
    const __m512i r = _mm512_sub_epi32(
        _mm512_maskz_min_epi32(kResampleAll16, _mm512_maskz_max_epi32(kResampleAll16, _mm512_add_epi32(iy, step), zero),
                               _mm512_set1_epi32(t.H + 5)), three);
    const __m512i c = _mm512_sub_epi32(
        _mm512_maskz_min_epi32(kResampleAll16, _mm512_maskz_max_epi32(kResampleAll16, _mm512_add_epi32(ix, step), zero),
                               _mm512_set1_epi32(t.W + 5)), three);
    rowIn[k] = _mm512_cmpge_epi32_mask(r, zero) & _mm512_cmplt_epi32_mask(r, height);
    colIn[k] = _mm512_cmpge_epi32_mask(c, zero) & _mm512_cmplt_epi32_mask(c, width);
    rowOffset[k] = _mm512_mullo_epi32(r, _mm512_set1_epi32(int(t.Stride)));
    const __mmask16 last = _mm512_cmpeq_epi32_mask(c, _mm512_set1_epi32(t.W - 1));
    const __m512i bytes = _mm512_add_epi32(c, _mm512_add_epi32(c, c));
    colOffset[k] = _mm512_mask_sub_epi32(bytes, last, bytes, _mm512_set1_epi32(1));
    shift[k] = _mm512_maskz_mov_epi32(last, _mm512_set1_epi32(8));
  }
  const __m512i white = _mm512_set1_epi32(-1);
  __m512 sb = _mm512_setzero_ps(), sg = sb, sr = sb;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const __mmask16 valid = inside & rowIn[i] & colIn[j];
      const __m512i v = _mm512_maskz_srlv_epi32(
          kResampleAll16,
          _mm512_mask_i32gather_epi32(white, valid, _mm512_add_epi32(rowOffset[i], colOffset[j]), t.Origin, 1),
          shift[j]);
      const __m512 q = _mm512_mul_ps(wy[i], wx[j]);
      TurnAdd(sb, q, TurnByteOf<0>(v)), TurnAdd(sg, q, TurnByteOf<1>(v)), TurnAdd(sr, q, TurnByteOf<2>(v));
    }
  const __m512 full = _mm512_set1_ps(255.0f);
  ResampleStoreRounded(_mm512_mask_blend_ps(inside, full, sb), _mm512_mask_blend_ps(inside, full, sg),
                       _mm512_mask_blend_ps(inside, full, sr), out);
}

// Result pixels x..x+15 of one row, when the sixteen taps of every one of
// them lie in the source: the same coordinates, table rows, products and
// sums as the one-pixel path, lane by lane. Returns false, writing nothing,
// when a pixel needs the frame or lies outside.
__attribute__((target(LUMIQA_AVX512_TARGET))) bool TurnSixteen(const TurnRowWide& t, int x, Byte* out) {
  // px = (cx + float(xcos - ysin)) + (left + 3), each step in single as MapCoord.
  const __m512d ysin = _mm512_set1_pd(t.YSin), negYCos = _mm512_set1_pd(t.NegYCos);
  const __m512 dx = TurnSingle(_mm512_sub_pd(_mm512_loadu_pd(t.XCos + x), ysin),
                           _mm512_sub_pd(_mm512_loadu_pd(t.XCos + x + 8), ysin));
  const __m512 dy = TurnSingle(_mm512_sub_pd(_mm512_loadu_pd(t.XSin + x), negYCos),
                           _mm512_sub_pd(_mm512_loadu_pd(t.XSin + x + 8), negYCos));
  const __m512 px = _mm512_add_ps(_mm512_add_ps(_mm512_set1_ps(t.Cx), dx), _mm512_set1_ps(t.Left3));
  const __m512 py = _mm512_add_ps(_mm512_add_ps(_mm512_set1_ps(t.Cy), dy), _mm512_set1_ps(t.Top3));
  const __m512i ix = ResampleTruncated(px), iy = ResampleTruncated(py);
  // Every tap in the source: the first is at column ix - 4, row iy - 4, the
  // last at column ix - 1, row iy - 1 (the gathers read the twelve bytes only).
  const __m512i four = _mm512_set1_epi32(4);
  __mmask16 inner = _mm512_cmpge_epi32_mask(ix, four) & _mm512_cmple_epi32_mask(ix, _mm512_set1_epi32(t.W)) &
                    _mm512_cmpge_epi32_mask(iy, four) & _mm512_cmple_epi32_mask(iy, _mm512_set1_epi32(t.H));
  __mmask16 inside = 0xFFFF;
  if (inner != 0xFFFF) {
    const __m512 zero = _mm512_setzero_ps();
    inside = _mm512_cmp_ps_mask(px, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask(py, zero, _CMP_GE_OQ) &
                             _mm512_cmp_ps_mask(px, _mm512_set1_ps(float(t.W + 5)), _CMP_LE_OQ) &
                             _mm512_cmp_ps_mask(py, _mm512_set1_ps(float(t.H + 5)), _CMP_LE_OQ);
    if (!inside) {
      // A corner outside the picture.
      _mm512_mask_storeu_epi8(out, __mmask64(0xFFFFFFFFFFFFull), _mm512_set1_epi8(char(0xFF)));
      return true;
    }
    if (t.W < 2) return false;
  }
  const __m512i rowX = TurnTableRow(px, ix), rowY = TurnTableRow(py, iy);
  __m512 wx[4], wy[4];
  TurnWeights(t.Weight, rowX, wx);
  TurnWeights(t.Weight, rowY, wy);
  if (inner != 0xFFFF) {
    TurnSixteenFramed(t, ix, iy, inside, wx, wy, out);
    return true;
  }
  if (TurnSixteenFromWindows(t, ix, iy, wx, wy, out)) return true;
  __m512 sb = _mm512_setzero_ps(), sg = sb, sr = sb;
  __m512i offset = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(iy, four), _mm512_set1_epi32(int(t.Stride))),
                                    _mm512_mullo_epi32(_mm512_sub_epi32(ix, four), _mm512_set1_epi32(3)));
  const __m512i stride = _mm512_set1_epi32(int(t.Stride));
  for (int i = 0; i < 4; ++i, offset = _mm512_add_epi32(offset, stride)) {
    // The tap row's twelve bytes: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
    const __m512i d0 = ResampleGather(offset, t.Origin);
    const __m512i d1 = ResampleGather(offset, t.Origin + 4);
    const __m512i d2 = ResampleGather(offset, t.Origin + 8);
    TurnAddTapRow(sb, sg, sr, wy[i], wx, d0, d1, d2);
  }
  ResampleStoreRounded(sb, sg, sr, out);
  return true;
}

#endif

void TurnInto(const RowImage& source, const TurnPlan& plan, const RowImage& result) {
  const int W = plan.W, H = plan.H, PW = plan.PW, PH = plan.PH;
  const int left = plan.Left, top = plan.Top, cx = plan.Cx, cy = plan.Cy;
  const double cs = plan.Cs, sn = plan.Sn;
  // The picture is read as if framed by a white margin of three pixels, so
  // the turned edges fade into white: padded (row, column) is source
  // (row - 3, column - 3) inside, white outside. Taps wholly inside the
  // source are read from its rows in place; only pixels near its edges
  // gather their sixteen taps through the frame, so no framed copy is made.
  const std::ptrdiff_t sstride = source.Stride;
  static const Byte kWhite[3] = {255, 255, 255};
  auto framed = [&](int row, int column) -> const Byte* {
    row -= 3, column -= 3;
    if (row < 0 || row >= H || column < 0 || column >= W) return kWhite;
    return source.Row(row) + std::ptrdiff_t(column) * 3;
  };
  const int RW = result.Width, RH = result.Height;
  // The products with x depend on the column only, those with y on the row only.
  std::vector<double> xcos(static_cast<std::size_t>(RW)), xsin(static_cast<std::size_t>(RW));
  for (int x = 0; x < RW; ++x) {
    xcos[std::size_t(x)] = double(x - cx) * cs;
    xsin[std::size_t(x)] = double(x - cx) * sn;
  }
  const auto& table = BicubicTable();
  const float maxPX = float(W + 5), maxPY = float(H + 5);
#if defined(LUMIQA_RESAMPLE_AVX512)
  // The sixteen-wide path reads taps at 32-bit offsets from row 0.
  const bool wide = ResampleHasAvx512() && std::abs(sstride) * std::int64_t(H) < (std::int64_t(1) << 31) - 64;
  const Byte* wideOrigin = source.Row(0);
  struct alignas(64) Columns {
    float Values[4][64];
  };
  static const Columns byColumn = [] {
    Columns c{};
    for (std::size_t k = 0; k < 64; ++k)
      for (std::size_t j = 0; j < 4; ++j) c.Values[j][k] = BicubicTable()[k][j];
    return c;
  }();
  const float* weights[4] = {byColumn.Values[0], byColumn.Values[1], byColumn.Values[2], byColumn.Values[3]};
#endif
  ParallelRows(RH, [&](int begin, int end) {
#if defined(__SSE2__)
  // Pixels whose sixteen taps need no clamping wait here and go four (eight
  // with AVX2) at a time, so that their independent sums overlap.
  using Pending = TurnPending;
  Pending pending[8];
  int waiting = 0;
#if defined(LUMIQA_TURN_AVX2)
  const int batch = CpuHasAvx2() ? 8 : 4;
#else
  const int batch = 4;
#endif
  // One tap row of one pixel: the four products of row i added in order.
  auto tapRow = [&](__m128 sum, const Pending& p, int i, __m128 wyi) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.TopLeft + i * sstride));
    const __m128 q = _mm_mul_ps(wyi, p.Wx);
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(q, q, 0x00), BytesToFloats(v)));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(q, q, 0x55), BytesToFloats(_mm_srli_si128(v, 3))));
    sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(q, q, 0xAA), BytesToFloats(_mm_srli_si128(v, 6))));
    return _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(q, q, 0xFF), BytesToFloats(_mm_srli_si128(v, 9))));
  };
  auto sample = [&](const Pending& p) {
    __m128 sum = _mm_setzero_ps();
    sum = tapRow(sum, p, 0, _mm_shuffle_ps(p.Wy, p.Wy, 0x00));
    sum = tapRow(sum, p, 1, _mm_shuffle_ps(p.Wy, p.Wy, 0x55));
    sum = tapRow(sum, p, 2, _mm_shuffle_ps(p.Wy, p.Wy, 0xAA));
    return tapRow(sum, p, 3, _mm_shuffle_ps(p.Wy, p.Wy, 0xFF));
  };
  auto flushFour = [&] {
    const Pending &p0 = pending[0], &p1 = pending[1], &p2 = pending[2], &p3 = pending[3];
    __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    s0 = tapRow(s0, p0, 0, _mm_shuffle_ps(p0.Wy, p0.Wy, 0x00));
    s1 = tapRow(s1, p1, 0, _mm_shuffle_ps(p1.Wy, p1.Wy, 0x00));
    s2 = tapRow(s2, p2, 0, _mm_shuffle_ps(p2.Wy, p2.Wy, 0x00));
    s3 = tapRow(s3, p3, 0, _mm_shuffle_ps(p3.Wy, p3.Wy, 0x00));
    s0 = tapRow(s0, p0, 1, _mm_shuffle_ps(p0.Wy, p0.Wy, 0x55));
    s1 = tapRow(s1, p1, 1, _mm_shuffle_ps(p1.Wy, p1.Wy, 0x55));
    s2 = tapRow(s2, p2, 1, _mm_shuffle_ps(p2.Wy, p2.Wy, 0x55));
    s3 = tapRow(s3, p3, 1, _mm_shuffle_ps(p3.Wy, p3.Wy, 0x55));
    s0 = tapRow(s0, p0, 2, _mm_shuffle_ps(p0.Wy, p0.Wy, 0xAA));
    s1 = tapRow(s1, p1, 2, _mm_shuffle_ps(p1.Wy, p1.Wy, 0xAA));
    s2 = tapRow(s2, p2, 2, _mm_shuffle_ps(p2.Wy, p2.Wy, 0xAA));
    s3 = tapRow(s3, p3, 2, _mm_shuffle_ps(p3.Wy, p3.Wy, 0xAA));
    s0 = tapRow(s0, p0, 3, _mm_shuffle_ps(p0.Wy, p0.Wy, 0xFF));
    s1 = tapRow(s1, p1, 3, _mm_shuffle_ps(p1.Wy, p1.Wy, 0xFF));
    s2 = tapRow(s2, p2, 3, _mm_shuffle_ps(p2.Wy, p2.Wy, 0xFF));
    s3 = tapRow(s3, p3, 3, _mm_shuffle_ps(p3.Wy, p3.Wy, 0xFF));
    StorePixel(s0, p0.Out);
    StorePixel(s1, p1.Out);
    StorePixel(s2, p2.Out);
    StorePixel(s3, p3.Out);
  };
#endif
#if defined(LUMIQA_RESAMPLE_AVX512)
  TurnRowWide wideRow{xcos.data(), xsin.data(), 0, 0, float(cx), float(cy), float(left + 3), float(top + 3),
                      W, H, wideOrigin, sstride, {weights[0], weights[1], weights[2], weights[3]}};
#endif
  for (int y = begin; y < end; ++y) {
    double ysin = double(y - cy) * sn, ycos = double(y - cy) * cs;
    Byte* out = result.Row(y);
#if defined(LUMIQA_RESAMPLE_AVX512)
    wideRow.YSin = ysin, wideRow.NegYCos = -ycos;
#endif
    for (int x = 0, next = 0; x < RW; ++x, out += 3) {
#if defined(LUMIQA_RESAMPLE_AVX512)
      // Sixteen at once where they all take the same way; else one by one up to the next sixteen.
      if (wide && x == next && x + 16 <= RW) {
        next = x + 16;
        if (TurnSixteen(wideRow, x, out)) {
          x += 15, out += 45;
          continue;
        }
      }
#else
      (void)next;
#endif
      float px = float(MapCoord(cx, xcos[std::size_t(x)], ysin) + float(left + 3));
      float py = float(MapCoord(cy, xsin[std::size_t(x)], -ycos) + float(top + 3));
      if (!(px >= 0 && px <= maxPX && py >= 0 && py <= maxPY)) {
        out[0] = out[1] = out[2] = 255;  // a corner outside the picture
        continue;
      }
      int ix = int(px), iy = int(py);
      // px - ix is exact in single and times 100 exact in double.
#if defined(__SSE2__)
      int rowX = RoundToInt(double(px - float(ix)) * 100), rowY = RoundToInt(double(py - float(iy)) * 100);
#else
      int rowX = RoundEven(double(px - float(ix)) * 100), rowY = RoundEven(double(py - float(iy)) * 100);
#endif
#if defined(__SSE2__)
      // Every tap in the source, and the 16-byte load of a tap row within it.
      if (ix >= 4 && ix <= W - 2 && iy >= 4 && iy <= H) {
        pending[waiting++] = Pending{source.Row(iy - 4) + std::ptrdiff_t(ix - 4) * 3,
                                     _mm_loadu_ps(table[std::size_t(rowY)].data()),
                                     _mm_loadu_ps(table[std::size_t(rowX)].data()), out};
        if (waiting == batch) {
#if defined(LUMIQA_TURN_AVX2)
          if (batch == 8)
            TurnFlushEight(pending, sstride);
          else
#endif
            flushFour();
          waiting = 0;
        }
        continue;
      }
#endif
      // The sixteen taps, clamped to the framed picture, gathered into rows.
      Byte taps[4][12];
      const Byte* r[4];
      const int c[4] = {0, 3, 6, 9};
      for (int i = 0; i < 4; ++i) {
        const int row = Clamp(iy - 1 + i, 0, PH - 1);
        for (int j = 0; j < 4; ++j) std::memcpy(&taps[i][j * 3], framed(row, Clamp(ix - 1 + j, 0, PW - 1)), 3);
        r[i] = taps[i];
      }
      Sample16(r, c, table[std::size_t(rowY)], table[std::size_t(rowX)], out);
    }
#if defined(__SSE2__)
    for (int k = 0; k < waiting; ++k)
      StorePixel(sample(pending[k]), pending[k].Out);
    waiting = 0;
#endif
  }
  });
}

}  // namespace

RowImageBuffer RotateAnyAngle(const RowImage& source, double angle) {
  const TurnPlan plan = PlanTurn(source, angle);
  RowImageBuffer result(plan.Width, plan.Height, RowImageBuffer::Unset{});
  TurnInto(source, plan, result);
  return result;
}

namespace {

constexpr int kTile = 32;

// result(x', y') = source(SrcX(x', y'), SrcY(x', y')) for result rows
// [y0, y1), walked in tiles so that both pictures stay in cache.
template <typename Map>
void RemapTiled(const RowImage& source, const RowImage& result, Map map, int y0, int y1) {
  const int RW = result.Width;
  for (int ty = y0; ty < y1; ty += kTile)
    for (int tx = 0; tx < RW; tx += kTile) {
      int ey = std::min(ty + kTile, y1), ex = std::min(tx + kTile, RW);
      for (int y = ty; y < ey; ++y) {
        Byte* out = result.Row(y) + tx * 3;
        for (int x = tx; x < ex; ++x, out += 3) {
          auto [sx, sy] = map(x, y);
          const Byte* p = source.Row(sy) + sx * 3;
          out[0] = p[0];
          out[1] = p[1];
          out[2] = p[2];
        }
      }
    }
}

// A quarter turn: result row y is one source column, read along the source
// rows. Bands of source rows (each row a page or more from the next) are
// turned a strip of result rows at a time, so that the pages stay in the
// address-translation cache and the strip's lines in the data cache while
// every write goes forward along a result row.
// Pixels move as four-byte words: the fourth byte read is the next pixel's
// (or, for the last column, the word starts one byte early and is shifted),
// and the fourth byte written is overwritten by the next pixel, except at the
// end of a row, where three bytes are written.
void QuarterTurn(const RowImage& source, const RowImage& result, bool clockwise, int ry0, int ry1) {
  const int W = source.Width, H = source.Height, RW = result.Width;
  constexpr int kStrip = 16, kBand = 128;
  const std::ptrdiff_t step = clockwise ? -source.Stride : source.Stride;
  // From a strip's first column to the line the next strip starts on.
  const std::uintptr_t next = std::uintptr_t(clockwise ? std::ptrdiff_t(3 * kStrip + 64) : std::ptrdiff_t(-64));
  for (int x0 = 0; x0 < RW; x0 += kBand) {
    const int x1 = std::min(x0 + kBand, RW - 1);  // the last pixel of a row is written apart
    const Byte* band = source.Row(clockwise ? H - 1 - x0 : x0);
    for (int y0 = ry0; y0 < ry1; y0 += kStrip) {
      const int n = std::min(kStrip, ry1 - y0);
      for (int k = 0; k < n; ++k) {
        const int col = clockwise ? y0 + k : W - 1 - y0 - k;
        const unsigned shift = col < W - 1 ? 0 : 8;
        const Byte* in = band + (col < W - 1 ? col * 3 : col * 3 - 1);
        Byte* out = result.Row(y0 + k);
        int x = x0;
        if (k == 0) {
          // Ask for the next strip's lines a whole strip ahead (a hint; it never faults).
          for (; x < x1; ++x, in += step) {
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(in) + next));
            std::uint32_t v;
            std::memcpy(&v, in, 4);
            v >>= shift;
            std::memcpy(out + x * 3, &v, 4);
          }
        } else if (shift == 0) {
          for (; x < x1; ++x, in += step)
            std::memcpy(out + x * 3, in, 4);
        } else {
          for (; x < x1; ++x, in += step) {
            std::uint32_t v;
            std::memcpy(&v, in, 4);
            v >>= 8;
            std::memcpy(out + x * 3, &v, 4);
          }
        }
        if (x1 == RW - 1) {
          std::uint32_t v;
          std::memcpy(&v, in, 4);
          v >>= shift;
          Byte* last = out + x1 * 3;
          last[0] = Byte(v), last[1] = Byte(v >> 8), last[2] = Byte(v >> 16);
        }
      }
    }
  }
}

// The turns write into a result of the right size: a new buffer, or a new
// bitmap's own rows, which saves the bitmap entry points a copy. Each band of
// result rows is turned on its own.
void Rotate90Into(const RowImage& source, const RowImage& result) {
  const int H = source.Height;
  ParallelRows(result.Height, [&](int begin, int end) {
    if (source.Width >= 2 && std::endian::native == std::endian::little)
      QuarterTurn(source, result, true, begin, end);
    else
      RemapTiled(source, result, [H](int x, int y) { return std::pair{y, H - 1 - x}; }, begin, end);
  });
}

void Rotate270Into(const RowImage& source, const RowImage& result) {
  const int W = source.Width;
  ParallelRows(result.Height, [&](int begin, int end) {
    if (source.Width >= 2 && std::endian::native == std::endian::little)
      QuarterTurn(source, result, false, begin, end);
    else
      RemapTiled(source, result, [W](int x, int y) { return std::pair{W - 1 - y, x}; }, begin, end);
  });
}

void Rotate180Into(const RowImage& source, const RowImage& result) {
  const int W = source.Width, H = source.Height;
  ParallelRows(H, [&](int begin, int end) {
  for (int y = begin; y < end; ++y) {
    const Byte* in = source.Row(H - 1 - y) + (W - 1) * 3;
    Byte* out = result.Row(y);
    for (int x = 0; x < W; ++x, out += 3, in -= 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  });
}

}  // namespace

RowImageBuffer Rotate90(const RowImage& source) {
  RequirePicture(source);
  RowImageBuffer result(source.Height, source.Width, RowImageBuffer::Unset{});
  Rotate90Into(source, result);
  return result;
}

RowImageBuffer Rotate270(const RowImage& source) {
  RequirePicture(source);
  RowImageBuffer result(source.Height, source.Width, RowImageBuffer::Unset{});
  Rotate270Into(source, result);
  return result;
}

RowImageBuffer Rotate180(const RowImage& source) {
  RequirePicture(source);
  RowImageBuffer result(source.Width, source.Height, RowImageBuffer::Unset{});
  Rotate180Into(source, result);
  return result;
}

TRect CropBlockToImage(int left, int top, int right, int bottom, double zoom, int ratioWidth,
                       int ratioHeight, int imageWidth, int imageHeight) {
  if (!(zoom > 0) || imageWidth < 1 || imageHeight < 1)
    return TRect{};
  int l = RoundEven(left / zoom), t = RoundEven(top / zoom), r = RoundEven(right / zoom);
  bool ratio = ratioWidth != 0 && ratioHeight != 0;
  double aspect = ratio ? double(ratioHeight) / double(ratioWidth) : 0;
  // At zoom 2 the last display column rounds to one past the picture.
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, imageWidth - 1);
  if (r < l || t > imageHeight - 1)
    return TRect{};
  int b = ratio ? RoundEven((r - l + 1) * aspect) + t - 1 : RoundEven(bottom / zoom);
  if (b > imageHeight - 1) {
    b = imageHeight - 1;
    if (ratio)  // keep the ratio: narrow the block to the height that fits
      r = std::min(r, l + RoundEven((b - t + 1) / aspect) - 1);
  }
  if (b < t || r < l)
    return TRect{};
  return TRect{l, t, r + 1, b + 1};
}

RowImageBuffer CopyBlock(const RowImage& source, const TRect& block) {
  RowImageBuffer result(block.Width(), block.Height(), RowImageBuffer::Unset{});
  CopyInto(RowImage{block.Width(), block.Height(), source.Row(block.Top) + block.Left * 3, source.Stride}, result);
  return result;
}

// The bitmap entry points only read their source, so one sharing its pixels
// (the history's copy) is not copied first.
std::unique_ptr<TBitmap> CopyBlock(TBitmap* source, const TRect& block) {
  const RowImage rows = BitmapRowsToRead(source);
  return BitmapWrittenBy(block.Width(), block.Height(), [&](const RowImage& result) {
    CopyInto(RowImage{block.Width(), block.Height(), rows.Row(block.Top) + block.Left * 3, rows.Stride}, result);
  });
}

std::unique_ptr<TBitmap> EnlargeBicubic(TBitmap* source, int width, int height) {
  const RowImage rows = BitmapRowsToRead(source);
  RequirePicture(rows);
  return BitmapWrittenBy(std::max(width, 2), std::max(height, 2),
                         [&](const RowImage& result) { EnlargeInto(rows, result); });
}

std::unique_ptr<TBitmap> ReduceAverage(TBitmap* source, int width, int height) {
  const RowImage rows = BitmapRowsToRead(source);
  RequirePicture(rows);
  return BitmapWrittenBy(std::max(width, 2), std::max(height, 2),
                         [&](const RowImage& result) { ReduceInto(rows, result); });
}

std::unique_ptr<TBitmap> ResizePicture(TBitmap* source, int width, int height) {
  const RowImage rows = BitmapRowsToRead(source);
  const TSize size = ResizedSize(rows, width, height);
  return BitmapWrittenBy(size.cx, size.cy,
                         [&](const RowImage& result) { ResizeInto(rows, width, height, result); });
}

std::unique_ptr<TBitmap> RotateAnyAngle(TBitmap* source, double angle) {
  const RowImage rows = BitmapRowsToRead(source);
  const TurnPlan plan = PlanTurn(rows, angle);
  return BitmapWrittenBy(plan.Width, plan.Height, [&](const RowImage& result) { TurnInto(rows, plan, result); });
}

namespace {

// A turn on a bitmap, written straight into the new bitmap's rows.
// The source's rows are read after conversion to 24 bits rather than through
// a 32-bit copy from GetDIBits: both conversions widen every format to the
// same blue, green and red bytes, so the pixels are the same.
std::unique_ptr<TBitmap> TurnBitmap(TBitmap* source, bool swapSides,
                                    void (*turn)(const RowImage&, const RowImage&)) {
  const RowImage rows = BitmapRowsToRead(source);
  RequirePicture(rows);
  // Every pixel is written, so the new section is not cleared first.
  return BitmapWrittenBy(swapSides ? rows.Height : rows.Width, swapSides ? rows.Width : rows.Height,
                         [&](const RowImage& result) { turn(rows, result); });
}

}  // namespace

std::unique_ptr<TBitmap> Rotate90(TBitmap* source) { return TurnBitmap(source, true, Rotate90Into); }

std::unique_ptr<TBitmap> Rotate180(TBitmap* source) { return TurnBitmap(source, false, Rotate180Into); }

std::unique_ptr<TBitmap> Rotate270(TBitmap* source) { return TurnBitmap(source, true, Rotate270Into); }

#undef LUMIQA_TURN_AVX2
#if defined(LUMIQA_RESAMPLE_AVX512)
#undef LUMIQA_WIDE_INLINE
#undef LUMIQA_AVX512_TARGET
#undef LUMIQA_RESAMPLE_AVX512
#endif
