#include "app/pixels/uSmooth.h"
#include "platform/rtl/compute/Cpu.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define LUMIQA_SMOOTH_AVX2 1
#endif

namespace {

constexpr int kCentreWeight = 255;

const std::array<int, 256>& WeightTable() {
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    for (int d = 0; d < 256; ++d)
      t[std::size_t(d)] = SmoothDifferenceWeight(d);
    return t;
  }();
  return table;
}

inline int MaxDifference(const Byte* a, const Byte* b) {
  int d0 = std::abs(int(a[0]) - int(b[0])), d1 = std::abs(int(a[1]) - int(b[1])), d2 = std::abs(int(a[2]) - int(b[2]));
  return std::max(d0, std::max(d1, d2));
}

// One pixel: its own value at weight 255 plus the weighted samples at the given byte offsets.
inline void SmoothPixel(const Byte* p, const std::ptrdiff_t* offs, std::size_t count, const int* weight,
                        Byte* out) {
  int total = kCentreWeight;
  int s0 = kCentreWeight * p[0], s1 = kCentreWeight * p[1], s2 = kCentreWeight * p[2];
  for (std::size_t i = 0; i < count; ++i) {
    const Byte* q = p + offs[i];
    int w = weight[MaxDifference(q, p)];
    total += w;
    s0 += w * q[0];
    s1 += w * q[1];
    s2 += w * q[2];
  }
  out[0] = Byte(s0 / total);
  out[1] = Byte(s1 / total);
  out[2] = Byte(s2 / total);
}

#if defined(__SSE2__)
// Eight neighbouring pixels at once, all at least r from every edge, one lane
// per pixel. Integer sums, so grouping the samples in pairs leaves them
// unchanged. `offsets` holds pairs of plane offsets; the planes are b, g, r.
void SmoothEight(const Byte* pb, const Byte* pg, const Byte* pr, const std::ptrdiff_t* offsets,
                 std::size_t count, Byte* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c20 = _mm_set1_epi8(20), c40 = _mm_set1_epi8(40), c51 = _mm_set1_epi16(51);
  const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb));
  const __m128i cg = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pg));
  const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pr));
  // Each centre byte twice, to meet the two samples of a pair side by side.
  const __m128i cb2 = _mm_unpacklo_epi8(cb, cb), cg2 = _mm_unpacklo_epi8(cg, cg), cr2 = _mm_unpacklo_epi8(cr, cr);
  // The centre's own share, 255 times each channel, as 32-bit sums per pixel.
  auto centre = [&](__m128i c, __m128i& lo, __m128i& hi) {
    __m128i v = _mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), _mm_set1_epi16(kCentreWeight));
    lo = _mm_unpacklo_epi16(v, zero);
    hi = _mm_unpackhi_epi16(v, zero);
  };
  __m128i sb0, sb1, sg0, sg1, sr0, sr1;
  centre(cb, sb0, sb1);
  centre(cg, sg0, sg1);
  centre(cr, sr0, sr1);
  // Weights in 16 bits, two lanes per pixel; 40 samples of 255 stay far below 32767.
  __m128i t0 = zero, t1 = zero;
  auto load = [](const Byte* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  auto absdiff = [](__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); };
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const std::ptrdiff_t oa = offsets[i], ob = offsets[i + 1];
    const __m128i qb = _mm_unpacklo_epi8(load(pb + oa), load(pb + ob));
    const __m128i qg = _mm_unpacklo_epi8(load(pg + oa), load(pg + ob));
    const __m128i qr = _mm_unpacklo_epi8(load(pr + oa), load(pr + ob));
    const __m128i d = _mm_max_epu8(absdiff(qb, cb2), _mm_max_epu8(absdiff(qg, cg2), absdiff(qr, cr2)));
    // min(max(60 - d, 0), 40) * 255 / 40, which is the same as that times 51 / 8.
    const __m128i t = _mm_subs_epu8(c40, _mm_subs_epu8(d, c20));
    const __m128i w0 = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), c51), 3);
    const __m128i w1 = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), c51), 3);
    t0 = _mm_add_epi16(t0, w0);
    t1 = _mm_add_epi16(t1, w1);
    sb0 = _mm_add_epi32(sb0, _mm_madd_epi16(w0, _mm_unpacklo_epi8(qb, zero)));
    sb1 = _mm_add_epi32(sb1, _mm_madd_epi16(w1, _mm_unpackhi_epi8(qb, zero)));
    sg0 = _mm_add_epi32(sg0, _mm_madd_epi16(w0, _mm_unpacklo_epi8(qg, zero)));
    sg1 = _mm_add_epi32(sg1, _mm_madd_epi16(w1, _mm_unpackhi_epi8(qg, zero)));
    sr0 = _mm_add_epi32(sr0, _mm_madd_epi16(w0, _mm_unpacklo_epi8(qr, zero)));
    sr1 = _mm_add_epi32(sr1, _mm_madd_epi16(w1, _mm_unpackhi_epi8(qr, zero)));
  }
  const __m128i ones = _mm_set1_epi16(1), own = _mm_set1_epi32(kCentreWeight);
  const __m128 total0 = _mm_cvtepi32_ps(_mm_add_epi32(_mm_madd_epi16(t0, ones), own));
  const __m128 total1 = _mm_cvtepi32_ps(_mm_add_epi32(_mm_madd_epi16(t1, ones), own));
  // Sums below 2^24 and totals up to 10455 are exact in single precision, and
  // a quotient at least 1/10455 below the next integer stays below it when
  // rounded, so truncating the single quotient is the integer division.
  auto quotient = [&](__m128i s0, __m128i s1) {
    __m128i q0 = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s0), total0));
    __m128i q1 = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s1), total1));
    return _mm_packs_epi32(q0, q1);
  };
  alignas(16) std::uint16_t b[8], g[8], r[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(b), quotient(sb0, sb1));
  _mm_store_si128(reinterpret_cast<__m128i*>(g), quotient(sg0, sg1));
  _mm_store_si128(reinterpret_cast<__m128i*>(r), quotient(sr0, sr1));
  for (int i = 0; i < 8; ++i, out += 3) {
    out[0] = Byte(b[i]);
    out[1] = Byte(g[i]);
    out[2] = Byte(r[i]);
  }
}
#endif

#if defined(LUMIQA_SMOOTH_AVX2)
// SmoothEight's operations on sixteen pixels in 256-bit vectors, where the
// processor has them: the same integer sums per pixel and the same single
// division, so the same bytes. Each 128-bit half works as SmoothEight does on
// pixels 0..7 and 8..15; the 16-bit unpacks split a half into pixels 0..3 and
// 4..7 of it, and the final pack puts the pixels back in order.
#define LUMIQA_AVX2 __attribute__((target("avx2"), always_inline)) inline

LUMIQA_AVX2 __m128i Load16(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bytes of a and b side by side: pixel i's pair at bytes 2i, 2i + 1.
LUMIQA_AVX2 __m256i Pairs(__m128i a, __m128i b) {
  return _mm256_set_m128i(_mm_unpackhi_epi8(a, b), _mm_unpacklo_epi8(a, b));
}

LUMIQA_AVX2 __m256i AbsDiff(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

// The centre's own share as 32-bit sums, grouped as the sums of the samples:
// lo pixels 0..3 and 8..11, hi pixels 4..7 and 12..15.
LUMIQA_AVX2 void CentreShare(__m128i c, __m256i& lo, __m256i& hi) {
  const __m256i v = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(c), _mm256_set1_epi16(kCentreWeight));
  const __m256i grouped = _mm256_permute4x64_epi64(v, 0xD8);  // 0..3, 8..11 | 4..7, 12..15
  lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(grouped));
  hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(grouped, 1));
}

// The truncated single quotient is the integer division, as in SmoothEight.
LUMIQA_AVX2 __m256i Quotient16(__m256i s0, __m256i s1, __m256 total0, __m256 total1) {
  const __m256i q0 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s0), total0));
  const __m256i q1 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s1), total1));
  return _mm256_packs_epi32(q0, q1);  // pixels 0..7 | 8..15
}

__attribute__((target("avx2"))) void SmoothSixteen(const Byte* pb, const Byte* pg, const Byte* pr,
                                                   const std::ptrdiff_t* offsets, std::size_t count, Byte* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c20 = _mm256_set1_epi8(20), c40 = _mm256_set1_epi8(40), c51 = _mm256_set1_epi16(51);
  const __m128i cb = Load16(pb), cg = Load16(pg), cr = Load16(pr);
  const __m256i cb2 = Pairs(cb, cb), cg2 = Pairs(cg, cg), cr2 = Pairs(cr, cr);
  __m256i sb0, sb1, sg0, sg1, sr0, sr1;
  CentreShare(cb, sb0, sb1);
  CentreShare(cg, sg0, sg1);
  CentreShare(cr, sr0, sr1);
  __m256i t0 = zero, t1 = zero;
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const std::ptrdiff_t oa = offsets[i], ob = offsets[i + 1];
    const __m256i qb = Pairs(Load16(pb + oa), Load16(pb + ob));
    const __m256i qg = Pairs(Load16(pg + oa), Load16(pg + ob));
    const __m256i qr = Pairs(Load16(pr + oa), Load16(pr + ob));
    const __m256i d = _mm256_max_epu8(AbsDiff(qb, cb2), _mm256_max_epu8(AbsDiff(qg, cg2), AbsDiff(qr, cr2)));
    const __m256i t = _mm256_subs_epu8(c40, _mm256_subs_epu8(d, c20));
    const __m256i w0 = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), c51), 3);
    const __m256i w1 = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), c51), 3);
    t0 = _mm256_add_epi16(t0, w0);
    t1 = _mm256_add_epi16(t1, w1);
    sb0 = _mm256_add_epi32(sb0, _mm256_madd_epi16(w0, _mm256_unpacklo_epi8(qb, zero)));
    sb1 = _mm256_add_epi32(sb1, _mm256_madd_epi16(w1, _mm256_unpackhi_epi8(qb, zero)));
    sg0 = _mm256_add_epi32(sg0, _mm256_madd_epi16(w0, _mm256_unpacklo_epi8(qg, zero)));
    sg1 = _mm256_add_epi32(sg1, _mm256_madd_epi16(w1, _mm256_unpackhi_epi8(qg, zero)));
    sr0 = _mm256_add_epi32(sr0, _mm256_madd_epi16(w0, _mm256_unpacklo_epi8(qr, zero)));
    sr1 = _mm256_add_epi32(sr1, _mm256_madd_epi16(w1, _mm256_unpackhi_epi8(qr, zero)));
  }
  const __m256i ones = _mm256_set1_epi16(1), own = _mm256_set1_epi32(kCentreWeight);
  const __m256 total0 = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_madd_epi16(t0, ones), own));
  const __m256 total1 = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_madd_epi16(t1, ones), own));
  alignas(32) std::uint16_t b[16], g[16], r[16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(b), Quotient16(sb0, sb1, total0, total1));
  _mm256_store_si256(reinterpret_cast<__m256i*>(g), Quotient16(sg0, sg1, total0, total1));
  _mm256_store_si256(reinterpret_cast<__m256i*>(r), Quotient16(sr0, sr1, total0, total1));
  for (int i = 0; i < 16; ++i, out += 3) {
    out[0] = Byte(b[i]);
    out[1] = Byte(g[i]);
    out[2] = Byte(r[i]);
  }
}

#define LUMIQA_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

// 32 bytes as 16-bit lanes, in order.
LUMIQA_AVX512 __m512i Widen32(const Byte* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// Pixel i's bytes of a and b side by side at bytes 2i, 2i + 1, as Pairs lays them.
LUMIQA_AVX512 __m512i Pairs32(const Byte* a, const Byte* b) {
  return _mm512_or_si512(Widen32(a), _mm512_slli_epi16(Widen32(b), 8));
}

LUMIQA_AVX512 __m512i AbsDiff512(__m512i a, __m512i b) {
  return _mm512_or_si512(_mm512_subs_epu8(a, b), _mm512_subs_epu8(b, a));
}

// Conversions in their zero-masked forms with every lane kept: the same
// values, and GCC 12's plain forms read an undefined vector it warns about
// (as for the byte permutes and the shift of SmoothQuadHalf).
LUMIQA_AVX512 __m512 Floats512(__m512i v) { return _mm512_maskz_cvtepi32_ps(__mmask16(0xFFFF), v); }
LUMIQA_AVX512 __m512i Truncated512(__m512 v) { return _mm512_maskz_cvttps_epi32(__mmask16(0xFFFF), v); }

LUMIQA_AVX512 __m512i Quotient32(__m512i s0, __m512i s1, __m512 total0, __m512 total1) {
  const __m512i q0 = Truncated512(_mm512_div_ps(Floats512(s0), total0));
  const __m512i q1 = Truncated512(_mm512_div_ps(Floats512(s1), total1));
  return _mm512_packs_epi32(q0, q1);
}

// SmoothSixteen's operations on 32 pixels in 512-bit vectors: the same
// integer sums per pixel and the same single division, so the same bytes.
// Each 128-bit lane k holds the pairs of pixels 8k..8k+7; the byte unpacks
// split it into pixels 8k..8k+3 (sums 0) and 8k+4..8k+7 (sums 1), the 16-bit
// unpacks of the centre do the same, and the final pack restores the order.
__attribute__((target("avx512f,avx512bw"))) void SmoothThirtyTwo(const Byte* pb, const Byte* pg, const Byte* pr,
                                                                  const std::ptrdiff_t* offsets, std::size_t count,
                                                                  Byte* out) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i c20 = _mm512_set1_epi8(20), c40 = _mm512_set1_epi8(40), c51 = _mm512_set1_epi16(51);
  const __m512i wb = Widen32(pb), wg = Widen32(pg), wr = Widen32(pr);
  const __m512i cb2 = _mm512_or_si512(wb, _mm512_slli_epi16(wb, 8));
  const __m512i cg2 = _mm512_or_si512(wg, _mm512_slli_epi16(wg, 8));
  const __m512i cr2 = _mm512_or_si512(wr, _mm512_slli_epi16(wr, 8));
  const __m512i own16 = _mm512_set1_epi16(kCentreWeight);
  const __m512i vb = _mm512_mullo_epi16(wb, own16), vg = _mm512_mullo_epi16(wg, own16),
                vr = _mm512_mullo_epi16(wr, own16);
  __m512i sb0 = _mm512_unpacklo_epi16(vb, zero), sb1 = _mm512_unpackhi_epi16(vb, zero);
  __m512i sg0 = _mm512_unpacklo_epi16(vg, zero), sg1 = _mm512_unpackhi_epi16(vg, zero);
  __m512i sr0 = _mm512_unpacklo_epi16(vr, zero), sr1 = _mm512_unpackhi_epi16(vr, zero);
  __m512i t0 = zero, t1 = zero;
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    const std::ptrdiff_t oa = offsets[i], ob = offsets[i + 1];
    const __m512i qb = Pairs32(pb + oa, pb + ob);
    const __m512i qg = Pairs32(pg + oa, pg + ob);
    const __m512i qr = Pairs32(pr + oa, pr + ob);
    const __m512i d =
        _mm512_max_epu8(AbsDiff512(qb, cb2), _mm512_max_epu8(AbsDiff512(qg, cg2), AbsDiff512(qr, cr2)));
    const __m512i t = _mm512_subs_epu8(c40, _mm512_subs_epu8(d, c20));
    const __m512i w0 = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(t, zero), c51), 3);
    const __m512i w1 = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(t, zero), c51), 3);
    t0 = _mm512_add_epi16(t0, w0);
    t1 = _mm512_add_epi16(t1, w1);
    sb0 = _mm512_add_epi32(sb0, _mm512_madd_epi16(w0, _mm512_unpacklo_epi8(qb, zero)));
    sb1 = _mm512_add_epi32(sb1, _mm512_madd_epi16(w1, _mm512_unpackhi_epi8(qb, zero)));
    sg0 = _mm512_add_epi32(sg0, _mm512_madd_epi16(w0, _mm512_unpacklo_epi8(qg, zero)));
    sg1 = _mm512_add_epi32(sg1, _mm512_madd_epi16(w1, _mm512_unpackhi_epi8(qg, zero)));
    sr0 = _mm512_add_epi32(sr0, _mm512_madd_epi16(w0, _mm512_unpacklo_epi8(qr, zero)));
    sr1 = _mm512_add_epi32(sr1, _mm512_madd_epi16(w1, _mm512_unpackhi_epi8(qr, zero)));
  }
  const __m512i ones = _mm512_set1_epi16(1), own = _mm512_set1_epi32(kCentreWeight);
  const __m512 total0 = Floats512(_mm512_add_epi32(_mm512_madd_epi16(t0, ones), own));
  const __m512 total1 = Floats512(_mm512_add_epi32(_mm512_madd_epi16(t1, ones), own));
  alignas(64) std::uint16_t b[32], g[32], r[32];
  _mm512_store_si512(reinterpret_cast<__m512i*>(b), Quotient32(sb0, sb1, total0, total1));
  _mm512_store_si512(reinterpret_cast<__m512i*>(g), Quotient32(sg0, sg1, total0, total1));
  _mm512_store_si512(reinterpret_cast<__m512i*>(r), Quotient32(sr0, sr1, total0, total1));
  for (int i = 0; i < 32; ++i, out += 3) {
    out[0] = Byte(b[i]);
    out[1] = Byte(g[i]);
    out[2] = Byte(r[i]);
  }
}

#endif

// The blend's amounts, each 0..100.
struct SmoothBlendAmounts {
  int fine, mid, rough;
};

#if defined(LUMIQA_SMOOTH_AVX2)
// Where the processor has AVX-512 VNNI and VBMI, 64 pixels go at once with
// the four samples of a group side by side in each 32-bit lane, so one
// dot-product instruction adds four weighted samples of sixteen pixels
// into their sums. Its planes hold each byte with the top bit flipped (the
// value less 128 as a signed byte, which the instruction takes), and
// sum w (v - 128) + 128 sum w is the same integer sum, so the same bytes.
#define LUMIQA_QUAD __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vnni"), always_inline)) inline
#define LUMIQA_QUAD_FN __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vnni")))

constexpr Byte kSmoothSignFlip = 0x80;

std::atomic<bool> gSmoothQuadAllowed{true};

// AVX-512 BW (within the tests' cap) with VNNI and VBMI.
bool SmoothQuadAllowed() {
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni");
  return has && CpuHasAvx512Bw() && gSmoothQuadAllowed.load(std::memory_order_relaxed);
}

// The weight by the largest difference for differences 0..63 (0 from 60 on).
alignas(64) const std::array<Byte, 64> kSmoothQuadWeights = [] {
  std::array<Byte, 64> t{};
  for (int d = 0; d < 64; ++d)
    t[std::size_t(d)] = Byte(SmoothDifferenceWeight(d));
  return t;
}();

// Byte tables for moving between three planes of 64 pixels and their 192
// interleaved bytes: for output byte i of block k, the pixel and channel it holds.
struct SmoothQuadShuffles {
  alignas(64) Byte mergeBg[3][64];   // blue (bit 6 clear) or green (bit 6 set) pixel of each byte
  alignas(64) Byte mergeR[3][64];    // the red pixel of each byte
  std::uint64_t redBytes[3];         // the bytes of each block that are red
  alignas(64) Byte splitLow[3][64];  // for plane c, its byte in the first 128 interleaved bytes
  alignas(64) Byte splitHigh[3][64]; // or in the last 64
  std::uint64_t highBytes[3];        // the plane bytes that come from the last 64
};

const SmoothQuadShuffles kSmoothQuadShuffles = [] {
  SmoothQuadShuffles s{};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 64; ++i) {
      const int at = 64 * k + i, pixel = at / 3, channel = at % 3;
      s.mergeBg[k][i] = Byte(pixel | (channel == 1 ? 64 : 0));
      s.mergeR[k][i] = Byte(pixel);
      if (channel == 2) s.redBytes[k] |= std::uint64_t(1) << i;
      const int from = 3 * i + k;
      s.splitLow[k][i] = Byte(from < 128 ? from : 0);
      s.splitHigh[k][i] = Byte(from >= 128 ? from - 128 : 0);
      if (from >= 128) s.highBytes[k] |= std::uint64_t(1) << i;
    }
  }
  return s;
}();

LUMIQA_QUAD __m512i SmoothLoad64(const void* p) { return _mm512_loadu_si512(p); }

// |a - b| of bytes held with the top bit flipped, as an unsigned byte,
// where it is below 128; 127 or 128 otherwise (the signed difference
// saturates), which weighs 0 as any difference from 60 on does.
LUMIQA_QUAD __m512i SmoothSignedAbsDiff(__m512i a, __m512i b) { return _mm512_abs_epi8(_mm512_subs_epi8(a, b)); }

// acc + the sums of four products of unsigned bytes of u and signed bytes
// of s per 32-bit lane. In assembly: GCC 12 copies the sum to another
// register and back around each use of the intrinsic.
LUMIQA_QUAD __m512i SmoothDotAdd(__m512i acc, __m512i u, __m512i s) {
  asm("vpdpbusd %2, %1, %0" : "+v"(acc) : "v"(u), "v"(s));
  return acc;
}

template <bool High>
LUMIQA_QUAD __m512i SmoothUnpackBytes(__m512i a, __m512i b) {
  return High ? _mm512_unpackhi_epi8(a, b) : _mm512_unpacklo_epi8(a, b);
}

// The running sums of half of 64 pixels: in each 128-bit lane L, pixels
// 16L..16L+7 (High: 16L+8..16L+15). Its two vectors of quads hold pixels
// 16L + 4j + m at lane 4L + m (j = 0, 1; 8 added for High).
struct SmoothQuadSums {
  __m512i centre[3][2], sums[3][2], totals[2];
};

// One group of four samples; keep[j] holds the bytes of the quads of j
// whose samples count (the rest weigh 0).
template <bool High>
LUMIQA_QUAD void SmoothQuadGroup(const Byte* const planes[3], std::ptrdiff_t oa, std::ptrdiff_t ob,
                                 std::ptrdiff_t oc, std::ptrdiff_t od, __m512i table, const __mmask64 (&keep)[2],
                                 SmoothQuadSums& q) {
  const __m512i cap = _mm512_set1_epi8(63), ones = _mm512_set1_epi8(1);
  __m512i quads[3][2];
  for (int c = 0; c < 3; ++c) {
    const Byte* p = planes[c];
    const __m512i ab = SmoothUnpackBytes<High>(SmoothLoad64(p + oa), SmoothLoad64(p + ob));
    const __m512i cd = SmoothUnpackBytes<High>(SmoothLoad64(p + oc), SmoothLoad64(p + od));
    quads[c][0] = _mm512_unpacklo_epi16(ab, cd);
    quads[c][1] = _mm512_unpackhi_epi16(ab, cd);
  }
  for (int j = 0; j < 2; ++j) {
    const __m512i d = _mm512_max_epu8(SmoothSignedAbsDiff(quads[0][j], q.centre[0][j]),
                                      _mm512_max_epu8(SmoothSignedAbsDiff(quads[1][j], q.centre[1][j]),
                                                      SmoothSignedAbsDiff(quads[2][j], q.centre[2][j])));
    const __m512i w = _mm512_maskz_permutexvar_epi8(keep[j], _mm512_min_epu8(d, cap), table);
    q.totals[j] = SmoothDotAdd(q.totals[j], w, ones);
    for (int c = 0; c < 3; ++c)
      q.sums[c][j] = SmoothDotAdd(q.sums[c][j], w, quads[c][j]);
  }
}

// The quotients of half of 64 pixels as 16-bit lanes, in the pixels' order
// within each 128-bit lane.
// `masks` (may be null) holds for each group of four samples the bytes to
// keep in each half's two vectors of quads ([group][High][j]), for pixels
// with samples of their own; `count` is then a multiple of four.
template <bool High>
LUMIQA_QUAD void SmoothQuadHalf(const Byte* const planes[3], const std::ptrdiff_t* offsets, std::size_t count,
                                const __mmask64* masks, __m512i table, __m512i packed[3]) {
  // The centre at weight 255: a sample of its own in the first byte of each lane.
  const __m512i own = _mm512_set1_epi32(kCentreWeight);
  SmoothQuadSums q;
  q.totals[0] = q.totals[1] = own;
  for (int c = 0; c < 3; ++c) {
    const __m512i v = SmoothLoad64(planes[c]);
    const __m512i twice = SmoothUnpackBytes<High>(v, v);
    q.centre[c][0] = _mm512_unpacklo_epi16(twice, twice);
    q.centre[c][1] = _mm512_unpackhi_epi16(twice, twice);
    for (int j = 0; j < 2; ++j)
      q.sums[c][j] = _mm512_dpbusd_epi32(_mm512_setzero_si512(), own, q.centre[c][j]);
  }
  std::size_t i = 0;
  if (masks) {
    for (; i + 4 <= count; i += 4) {
      const __mmask64* m = masks + i + (High ? 2 : 0);
      const __mmask64 keep[2] = {m[0], m[1]};
      SmoothQuadGroup<High>(planes, offsets[i], offsets[i + 1], offsets[i + 2], offsets[i + 3], table, keep, q);
    }
  } else {
    const __mmask64 all[2] = {~__mmask64(0), ~__mmask64(0)};
    for (; i + 4 <= count; i += 4)
      SmoothQuadGroup<High>(planes, offsets[i], offsets[i + 1], offsets[i + 2], offsets[i + 3], table, all, q);
  }
  // A last pair: its samples twice, the second time at weight 0.
  const __mmask64 pair[2] = {__mmask64(0x3333333333333333), __mmask64(0x3333333333333333)};
  if (i + 2 <= count)
    SmoothQuadGroup<High>(planes, offsets[i], offsets[i + 1], offsets[i], offsets[i + 1], table, pair, q);
  // One division a pixel rather than one a channel: the quotient of a sum
  // S <= 255 T by its total T (255..10455, both exact in single) is
  // trunc(S RN(1/T) + 2^-14) in one fused multiply-add. The product is
  // within 256 * 2^-24 of S / T and the rounding of the sum within 2^-17,
  // together below 2.3e-5; the nudge (6.1e-5) lifts an exact quotient over
  // that error, and a quotient below an integer is at least 1/T (9.5e-5)
  // below it, more than nudge and error together.
  const __m512 nudge = _mm512_set1_ps(0x1p-14f);
  __m512 reciprocal[2];
  for (int j = 0; j < 2; ++j)
    reciprocal[j] = _mm512_div_ps(_mm512_set1_ps(1.0f), Floats512(q.totals[j]));
  for (int c = 0; c < 3; ++c) {
    __m512i quotient[2];
    for (int j = 0; j < 2; ++j) {
      // sum w (v - 128) + 128 sum w, centre included, over the total.
      const __m512i sum = _mm512_add_epi32(q.sums[c][j], _mm512_maskz_slli_epi32(__mmask16(0xFFFF), q.totals[j], 7));
      quotient[j] = Truncated512(_mm512_fmadd_ps(Floats512(sum), reciprocal[j], nudge));
    }
    packed[c] = _mm512_packus_epi32(quotient[0], quotient[1]);
  }
}

// 64 interleaved pixels (192 bytes) as planes of blue, green and red.
LUMIQA_QUAD void SmoothSplitPlanes64(const Byte* in, __m512i planes[3]) {
  const SmoothQuadShuffles& s = kSmoothQuadShuffles;
  const __m512i a = SmoothLoad64(in), b = SmoothLoad64(in + 64), c = SmoothLoad64(in + 128);
  for (int k = 0; k < 3; ++k) {
    const __m512i low = _mm512_permutex2var_epi8(a, SmoothLoad64(s.splitLow[k]), b);
    planes[k] = _mm512_mask_permutexvar_epi8(low, s.highBytes[k], SmoothLoad64(s.splitHigh[k]), c);
  }
}

// Planes of 64 pixels back into their 192 interleaved bytes.
LUMIQA_QUAD void SmoothMergePlanes64(const __m512i planes[3], Byte* out) {
  const SmoothQuadShuffles& s = kSmoothQuadShuffles;
  for (int k = 0; k < 3; ++k) {
    const __m512i bg = _mm512_permutex2var_epi8(planes[0], SmoothLoad64(s.mergeBg[k]), planes[1]);
    _mm512_storeu_si512(out + 64 * k, _mm512_mask_permutexvar_epi8(bg, s.redBytes[k], SmoothLoad64(s.mergeR[k]), planes[2]));
  }
}

// The blend of 64 pixels held as planes: BlendPixel's arithmetic. The
// (100 - m, m) byte pairs multiply the (s, t) pairs into sums of at most
// 25500, where (v * 5243) >> 19 is v / 100.
LUMIQA_QUAD void SmoothBlendPlanes64(const __m512i s[3], const __m512i t[3], const SmoothBlendAmounts& amounts,
                               __m512i out[3]) {
  const __m512i d =
      _mm512_max_epu8(AbsDiff512(s[0], t[0]), _mm512_max_epu8(AbsDiff512(s[1], t[1]), AbsDiff512(s[2], t[2])));
  __m512i m = _mm512_mask_mov_epi8(_mm512_set1_epi8(char(amounts.rough)),
                                   _mm512_cmple_epu8_mask(d, _mm512_set1_epi8(8)), _mm512_set1_epi8(char(amounts.mid)));
  m = _mm512_mask_mov_epi8(m, _mm512_cmple_epu8_mask(d, _mm512_set1_epi8(2)), _mm512_set1_epi8(char(amounts.fine)));
  const __m512i rest = _mm512_sub_epi8(_mm512_set1_epi8(100), m);
  const __m512i pairsLow = _mm512_unpacklo_epi8(rest, m), pairsHigh = _mm512_unpackhi_epi8(rest, m);
  const __m512i magic = _mm512_set1_epi16(5243);
  for (int c = 0; c < 3; ++c) {
    const __m512i low = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(s[c], t[c]), pairsLow);
    const __m512i high = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(s[c], t[c]), pairsHigh);
    out[c] = _mm512_packus_epi16(_mm512_srli_epi16(_mm512_mulhi_epu16(low, magic), 3),
                                 _mm512_srli_epi16(_mm512_mulhi_epu16(high, magic), 3));
  }
}

// 64 pixels, all at least r from every edge, from planes of flipped bytes;
// with `amounts`, also their blend with the centres into `blendOut` (which
// may be the source's own bytes: the planes are read, not the source).
// With `masks` (see SmoothQuadHalf), pixels whose samples differ: the masks
// keep each pixel's own among the offsets given.
LUMIQA_QUAD_FN void SmoothSixtyFour(const Byte* pb, const Byte* pg, const Byte* pr, const std::ptrdiff_t* offsets,
                                    std::size_t count, Byte* out, const SmoothBlendAmounts* amounts,
                                    Byte* blendOut, const __mmask64* masks = nullptr) {
  const Byte* const planes[3] = {pb, pg, pr};
  const __m512i table = SmoothLoad64(kSmoothQuadWeights.data());
  __m512i low[3], high[3], bytes[3];
  SmoothQuadHalf<false>(planes, offsets, count, masks, table, low);
  SmoothQuadHalf<true>(planes, offsets, count, masks, table, high);
  for (int c = 0; c < 3; ++c)
    bytes[c] = _mm512_packus_epi16(low[c], high[c]);
  SmoothMergePlanes64(bytes, out);
  if (!amounts) return;
  const __m512i flip = _mm512_set1_epi8(char(kSmoothSignFlip));
  __m512i centres[3], blended[3];
  for (int c = 0; c < 3; ++c)
    centres[c] = _mm512_xor_si512(SmoothLoad64(planes[c]), flip);
  SmoothBlendPlanes64(centres, bytes, amounts[0], blended);
  SmoothMergePlanes64(blended, blendOut);
}

// The blend of 64 interleaved pixels; `out` may be `s`.
LUMIQA_QUAD_FN void SmoothBlendSixtyFour(const Byte* s, const Byte* t, Byte* out, const SmoothBlendAmounts& amounts) {
  __m512i sp[3], tp[3], blended[3];
  SmoothSplitPlanes64(s, sp);
  SmoothSplitPlanes64(t, tp);
  SmoothBlendPlanes64(sp, tp, amounts, blended);
  SmoothMergePlanes64(blended, out);
}

// One row into planes of flipped bytes, 64 pixels at a time.
LUMIQA_QUAD_FN void SmoothSplitRowQuad(const Byte* in, int width, Byte* pb, Byte* pg, Byte* pr) {
  Byte* const planes[3] = {pb, pg, pr};
  const __m512i flip = _mm512_set1_epi8(char(kSmoothSignFlip));
  int x = 0;
  for (; x + 64 <= width; x += 64, in += 192) {
    __m512i split[3];
    SmoothSplitPlanes64(in, split);
    for (int k = 0; k < 3; ++k)
      _mm512_storeu_si512(planes[k] + x, _mm512_xor_si512(split[k], flip));
  }
  for (; x < width; ++x, in += 3)
    for (int k = 0; k < 3; ++k)
      planes[k][x] = Byte(in[k] ^ kSmoothSignFlip);
}

#undef LUMIQA_QUAD
#undef LUMIQA_QUAD_FN

#undef LUMIQA_AVX512

// The bytes the masks pick from three loads (0x80 picks none).
LUMIQA_AVX2 __m128i PickBytes(__m128i a, __m128i b, __m128i c, __m128i m0, __m128i m1, __m128i m2) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m0), _mm_shuffle_epi8(b, m1)), _mm_shuffle_epi8(c, m2));
}

// One row of interleaved pixels into its blue, green and red planes, sixteen
// pixels (three 16-byte loads) at a time through byte shuffles.
__attribute__((target("avx2"))) void SmoothSplitRowAvx2(const Byte* in, int width, Byte* pb, Byte* pg, Byte* pr) {
  // mask[c][v]: for each byte of plane c, its place in load v, or 0x80 when it lies in another load.
  alignas(16) static const auto masks = [] {
    std::array<std::array<std::array<Byte, 16>, 3>, 3> m{};
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 3; ++v)
        for (int i = 0; i < 16; ++i) {
          const int at = 3 * i + c;
          m[std::size_t(c)][std::size_t(v)][std::size_t(i)] = Byte(at / 16 == v ? at % 16 : 0x80);
        }
    return m;
  }();
  auto mask = [&](int c, int v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(masks[std::size_t(c)][std::size_t(v)].data())); };
  const __m128i b0 = mask(0, 0), b1 = mask(0, 1), b2 = mask(0, 2);
  const __m128i g0 = mask(1, 0), g1 = mask(1, 1), g2 = mask(1, 2);
  const __m128i r0 = mask(2, 0), r1 = mask(2, 1), r2 = mask(2, 2);
  int x = 0;
  for (; x + 16 <= width; x += 16, in += 48) {
    const __m128i a = Load16(in), b = Load16(in + 16), c = Load16(in + 32);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pb + x), PickBytes(a, b, c, b0, b1, b2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pg + x), PickBytes(a, b, c, g0, g1, g2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pr + x), PickBytes(a, b, c, r0, r1, r2));
  }
  for (; x < width; ++x, in += 3)
    pb[x] = in[0], pg[x] = in[1], pr[x] = in[2];
}

#undef LUMIQA_AVX2

#endif

// The same with every byte's top bit flipped, for the planes SmoothSixtyFour reads.
void SmoothSplitRowFlipped(const Byte* in, int width, Byte* pb, Byte* pg, Byte* pr) {
#if defined(LUMIQA_SMOOTH_AVX2)
  if (SmoothQuadAllowed()) return SmoothSplitRowQuad(in, width, pb, pg, pr);
#endif
  for (int x = 0; x < width; ++x, in += 3)
    pb[x] = Byte(in[0] ^ 0x80), pg[x] = Byte(in[1] ^ 0x80), pr[x] = Byte(in[2] ^ 0x80);
}

void SmoothSplitRow(const Byte* in, int width, Byte* pb, Byte* pg, Byte* pr) {
#if defined(LUMIQA_SMOOTH_AVX2)
  if (CpuHasAvx2()) return SmoothSplitRowAvx2(in, width, pb, pg, pr);
#endif
  for (int x = 0; x < width; ++x, in += 3)
    pb[x] = in[0], pg[x] = in[1], pr[x] = in[2];
}

}  // namespace

int SmoothDifferenceWeight(int d) {
  if (d <= 20)
    return 255;
  if (d < 60)
    return (60 - d) * 255 / 40;
  return 0;
}

std::vector<int> SmoothOffsets(int n) {
  std::vector<int> offsets;
  if (n > 5) {
    int b = RoundEven((n + 1) / 2.0);
    for (int k : {1, (b + 1) / 2, b, RoundEven((b + n) / 2.0), n}) {
      offsets.push_back(k);
      offsets.push_back(-k);
    }
  } else {
    for (int k = 1; k <= n; ++k) {
      offsets.push_back(k);
      offsets.push_back(-k);
    }
  }
  return offsets;
}

namespace {

void RequireSameSize(const RowImage& source, const RowImage& smoothed) {
  RequirePicture(source);
  if (smoothed.Width != source.Width || smoothed.Height != source.Height)
    throw EInvalidGraphicOperation("Pictures differ in size");
}

// One pixel of the blend: the amount by the largest channel difference, then
// each byte as ((100 - m) s + m t) / 100, truncated.
inline void BlendPixel(const Byte* s, const Byte* t, Byte* out, int fine, int mid, int rough) {
  const int d = MaxDifference(s, t);
  const int m = d <= 2 ? fine : d > 8 ? rough : mid;
  for (int c = 0; c < 3; ++c)
    out[c] = Byte(((100 - m) * s[c] + m * t[c]) / 100);
}

#if defined(__SSE2__)
// Sixteen pixels (48 bytes) at once. Sums stay at most 25500, where
// (v * 5243) >> 19 equals v / 100 for every v, so the quotient is exact.
struct BlendSixteen {
  __m128i fine, mid, rough, hundred, magic, two, eight;
  __m128i phase[3][3];  // phase[k][r]: bytes of vector k that are channel r of their pixel

  BlendSixteen(int f, int m, int r)
      : fine(_mm_set1_epi8(char(f))), mid(_mm_set1_epi8(char(m))), rough(_mm_set1_epi8(char(r))),
        hundred(_mm_set1_epi16(100)), magic(_mm_set1_epi16(5243)), two(_mm_set1_epi8(2)), eight(_mm_set1_epi8(8)) {
    for (int k = 0; k < 3; ++k)
      for (int r = 0; r < 3; ++r) {
        alignas(16) Byte mask[16];
        for (int i = 0; i < 16; ++i)
          mask[i] = Byte((16 * k + i) % 3 == r ? 0xFF : 0);
        phase[k][r] = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
      }
  }

  static __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
  // Byte j + K of the stream a, b.
  template <int K>
  static __m128i Ahead(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_srli_si128(a, K), _mm_slli_si128(b, 16 - K));
  }
  // Byte j - K of the stream before, a.
  template <int K>
  static __m128i Behind(__m128i before, __m128i a) {
    return _mm_or_si128(_mm_slli_si128(a, K), _mm_srli_si128(before, 16 - K));
  }

  __m128i Mix(__m128i s, __m128i t, __m128i m) const {
    const __m128i zero = _mm_setzero_si128();
    auto half = [&](__m128i s16, __m128i t16, __m128i m16) {
      __m128i v = _mm_add_epi16(_mm_mullo_epi16(s16, _mm_sub_epi16(hundred, m16)), _mm_mullo_epi16(t16, m16));
      return _mm_srli_epi16(_mm_mulhi_epu16(v, magic), 3);
    };
    __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(m, zero));
    __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(m, zero));
    return _mm_packus_epi16(lo, hi);
  }

  __m128i Amount(__m128i d) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i isFine = _mm_cmpeq_epi8(_mm_subs_epu8(d, two), zero);
    const __m128i upTo8 = _mm_cmpeq_epi8(_mm_subs_epu8(d, eight), zero);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(isFine, fine), _mm_and_si128(_mm_andnot_si128(isFine, upTo8), mid)),
                        _mm_andnot_si128(upTo8, rough));
  }

  void operator()(const Byte* s, const Byte* t, Byte* out) const {
    auto load = [](const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i s0 = load(s), s1 = load(s + 16), s2 = load(s + 32);
    const __m128i t0 = load(t), t1 = load(t + 16), t2 = load(t + 32);
    const __m128i zero = _mm_setzero_si128();
    const __m128i d0 = AbsDiff(s0, t0), d1 = AbsDiff(s1, t1), d2 = AbsDiff(s2, t2);
    // Largest difference of the pixel starting at each byte; right at the pixels' first bytes.
    const __m128i e0 = _mm_max_epu8(d0, _mm_max_epu8(Ahead<1>(d0, d1), Ahead<2>(d0, d1)));
    const __m128i e1 = _mm_max_epu8(d1, _mm_max_epu8(Ahead<1>(d1, d2), Ahead<2>(d1, d2)));
    const __m128i e2 = _mm_max_epu8(d2, _mm_max_epu8(Ahead<1>(d2, zero), Ahead<2>(d2, zero)));
    // Spread each pixel's value from its first byte to its other two.
    auto spread = [&](int k, __m128i before, __m128i e) {
      return _mm_or_si128(_mm_or_si128(_mm_and_si128(phase[k][0], e), _mm_and_si128(phase[k][1], Behind<1>(before, e))),
                          _mm_and_si128(phase[k][2], Behind<2>(before, e)));
    };
    const __m128i m0 = Amount(spread(0, zero, e0)), m1 = Amount(spread(1, e0, e1)), m2 = Amount(spread(2, e1, e2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Mix(s0, t0, m0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), Mix(s1, t1, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), Mix(s2, t2, m2));
  }
};
#endif

// A pass tells its progress at each 64th of the rows, as PictureRows does.
constexpr int kSmoothPieces = 64;

// The progress of a pass whose bands go on all threads with no wait between
// them: it hears each 64th of the rows in order, on the calling thread (it
// may paint), whichever threads did them.
class TSmoothProgress {
 public:
  TSmoothProgress(int rows, const RowProgress& progress)
      : rows_(rows), progress_(progress), caller_(std::this_thread::get_id()) {}
  // Rows done, on any thread.
  void Done(int rows) {
    const int done = done_.fetch_add(rows) + rows;
    if (std::this_thread::get_id() == caller_) TellUpTo(done);
  }
  // The pass is over.
  void Finish() { TellUpTo(rows_); }

 private:
  void TellUpTo(int done) {
    if (!progress_) return;
    const int step = (rows_ + kSmoothPieces - 1) / kSmoothPieces;
    while (told_ < rows_) {
      const int next = std::min(rows_, told_ + step);
      if (next > done) break;
      told_ = next;
      progress_(next, rows_);
    }
  }
  const int rows_;
  const RowProgress& progress_;
  const std::thread::id caller_;
  std::atomic<int> done_{0};
  int told_ = 0;  // on the calling thread only
};

// Runs body(begin, end) over rows [0, rows) on all threads in bands of at
// least eight rows, a few rows at a time, telling the progress as rows are
// done (see TSmoothProgress); the progress hears the last row at the end.
void SmoothRowsInBands(int rows, const std::function<void(int begin, int end)>& body, const RowProgress& progress) {
  constexpr int kRowsAtOnce = 8;
  TSmoothProgress told(rows, progress);
  ParallelRows(
      rows,
      [&](int a, int b) {
        for (int y = a; y < b; y += kRowsAtOnce) {
          const int e = std::min(b, y + kRowsAtOnce);
          body(y, e);
          told.Done(e - y);
        }
      },
      kRowsAtOnce);
  told.Finish();
}

// The blend of rows [begin, end), with the amounts kept to 0..100 (the
// arithmetic then fits 16 bits and vectorises).
class BlendRowsOf {
 public:
  BlendRowsOf(int fine, int mid, int rough)
      : fine_(std::clamp(fine, 0, 100)), mid_(std::clamp(mid, 0, 100)), rough_(std::clamp(rough, 0, 100))
#if defined(__SSE2__)
        , sixteen_(fine_, mid_, rough_)
#endif
  {
  }

  SmoothBlendAmounts Amounts() const { return {fine_, mid_, rough_}; }

  void operator()(const RowImage& source, const RowImage& smoothed, const RowImage& result, int begin,
                  int end) const {
    const int W = source.Width;
#if defined(LUMIQA_SMOOTH_AVX2)
    const bool wide = SmoothQuadAllowed();
    const SmoothBlendAmounts amounts = Amounts();
#endif
    for (int y = begin; y < end; ++y) {
      int x = 0;
#if defined(LUMIQA_SMOOTH_AVX2)
      if (wide) {
        const Byte* s = source.Row(y);
        const Byte* t = smoothed.Row(y);
        Byte* out = result.Row(y);
        for (; x + 64 <= W; x += 64)
          SmoothBlendSixtyFour(s + x * 3, t + x * 3, out + x * 3, amounts);
      }
#endif
      Span(source.Row(y), smoothed.Row(y), result.Row(y), x, W);
    }
  }

  // Pixels [x, end) of one row.
  void Span(const Byte* s, const Byte* t, Byte* out, int x, int end) const {
#if defined(__SSE2__)
    // A copy of its own, so stores through the rows cannot alias its constants.
    const BlendSixteen blend = sixteen_;
    for (; x + 16 <= end; x += 16)
      blend(s + x * 3, t + x * 3, out + x * 3);
#endif
    for (; x < end; ++x)
      BlendPixel(s + x * 3, t + x * 3, out + x * 3, fine_, mid_, rough_);
  }

 private:
  int fine_, mid_, rough_;
#if defined(__SSE2__)
  BlendSixteen sixteen_;
#endif
};

// The blend into a result of the source's size: a new buffer, or a new
// bitmap's own rows, which saves the bitmap entry point a copy.
void BlendInto(const RowImage& source, const RowImage& smoothed, int fine, const RowProgress& progress, int rough,
               int mid, const RowImage& result) {
  const BlendRowsOf blend(fine, mid, rough);
  SmoothRowsInBands(source.Height, [&](int begin, int end) { blend(source, smoothed, result, begin, end); }, progress);
}

// What a smoothing pass does besides smoothing: blend each band's rows with
// the source as soon as they are smoothed, into rows of their own or over
// the source's own rows; and take the source's rows from a reader, into the
// source's rows, as the pass reaches them.
struct SmoothPassWork {
  const BlendRowsOf* blend = nullptr;
  RowImage blended{};
  bool inPlace = false;
  const SourceRowsReader* reader = nullptr;
  // Set once the smoothed picture is first written to.
  bool* smoothingBegun = nullptr;
};


// One pixel from the planes (bytes flipped by `flip`), as SmoothPixel.
inline void SmoothPixelFromPlanes(const Byte* pb, const Byte* pg, const Byte* pr, const std::ptrdiff_t* offs,
                                  std::size_t count, const int* weight, int flip, Byte* out) {
  const int c0 = pb[0] ^ flip, c1 = pg[0] ^ flip, c2 = pr[0] ^ flip;
  int total = kCentreWeight;
  int s0 = kCentreWeight * c0, s1 = kCentreWeight * c1, s2 = kCentreWeight * c2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::ptrdiff_t o = offs[i];
    const int q0 = pb[o] ^ flip, q1 = pg[o] ^ flip, q2 = pr[o] ^ flip;
    const int w = weight[std::max(std::abs(q0 - c0), std::max(std::abs(q1 - c1), std::abs(q2 - c2)))];
    total += w;
    s0 += w * q0;
    s1 += w * q1;
    s2 += w * q2;
  }
  out[0] = Byte(s0 / total);
  out[1] = Byte(s1 / total);
  out[2] = Byte(s2 / total);
}

// Where a pass reads the source's rows from a reader into the memory its
// blend then writes in place, the rows within r of the place where one
// band ends and the next begins are read once, by whichever band needs them
// first, and blended by the band that ends last, once neither smooths from
// them any more; every other row is read and blended by its own band.
struct TSmoothSeam {
  std::atomic<int> state{0};  // 0 unread, 1 being read, 2 read, 3 the read failed
  std::atomic<int> ended{0};  // the bands beside it that are done
  std::exception_ptr error;
};

// What the bands of one pass share.
struct TSmoothPass {
  TSmoothPass(const RowImage& s, const RowImage& t, int radius, const SmoothPassWork& w, const RowProgress& p)
      : source(s), result(t), H(s.Height), r(radius), work(w), progress(p) {}
  const RowImage source, result;
  const int H, r;
  const SmoothPassWork& work;
  const RowProgress& progress;
  std::unique_ptr<TSmoothSeam[]> seams;  // by the first row of the band below, with a reader
  std::atomic<bool> begun{false};
  TSmoothProgress told{H, progress};
};

// One band's rows [a, b): reading them, whether a row's blend waits, and
// the progress.
class TSmoothBandRows {
 public:
  TSmoothBandRows(TSmoothPass& pass, int a, int b) : pass_(pass), a_(a), b_(b) {
    const bool seams = bool(pass.seams);
    ownFrom_ = seams && a > 0 ? std::min(a + pass.r, b) : a;
    ownTo_ = seams && b < pass.H ? std::max(b - pass.r, ownFrom_) : b;
  }

  // Rows [from, to) into the source's rows when a reader gives them.
  void Read(int from, int to) {
    if (!pass_.work.reader || from >= to) return;
    if (from < ownFrom_) ReadSeam(a_);
    const int f = std::max(from, ownFrom_), t = std::min(to, ownTo_);
    if (f < t) ReadRows(f, t);
    if (to > ownTo_) ReadSeam(b_);
  }
  // Whether row y's blend waits for the band beside it.
  bool Deferred(int y) const { return pass_.work.blend && (y < ownFrom_ || y >= ownTo_); }
  void Begin() { pass_.begun.store(true, std::memory_order_relaxed); }
  // Rows smoothed.
  void Done(int rows) { pass_.told.Done(rows); }
  // The band is smoothed: the rows around its ends are blended by whichever
  // of the two bands beside them ends last.
  void End() {
    for (const int s : {a_, b_})
      if (pass_.seams && s > 0 && s < pass_.H && pass_.seams[std::size_t(s)].ended.fetch_add(1) == 1 && pass_.work.blend)
        (*pass_.work.blend)(pass_.source, pass_.result, pass_.source, std::max(0, s - pass_.r),
                            std::min(pass_.H, s + pass_.r));
  }

 private:
  void ReadRows(int from, int to) {
    const RowImage& s = pass_.source;
    (*pass_.work.reader)(from, RowImage{s.Width, to - from, s.Row(from), s.Stride});
  }
  void ReadSeam(int s) {
    TSmoothSeam& seam = pass_.seams[std::size_t(s)];
    int expected = 0;
    if (seam.state.compare_exchange_strong(expected, 1)) {
      try {
        ReadRows(std::max(0, s - pass_.r), std::min(pass_.H, s + pass_.r));
      } catch (...) {
        seam.error = std::current_exception();
        seam.state.store(3);
        throw;
      }
      seam.state.store(2);
      return;
    }
    int state = 0;
    while ((state = seam.state.load()) == 1) std::this_thread::yield();
    if (state == 3) std::rethrow_exception(seam.error);
  }

  TSmoothPass& pass_;
  const int a_, b_;
  int ownFrom_ = 0, ownTo_ = 0;
};

// Runs body(a, b, rows) over bands of at least minBand rows on all threads,
// each band by one thread, then tells the progress the whole picture.
template <class Body>
void SmoothBands(TSmoothPass& pass, int minBand, const Body& body) {
  if (pass.work.reader) pass.seams.reset(new TSmoothSeam[std::size_t(pass.H) + 1]);
  struct TTellBegun {
    const TSmoothPass& pass;
    ~TTellBegun() {
      if (pass.work.smoothingBegun) *pass.work.smoothingBegun = pass.begun.load();
    }
  } tellBegun{pass};
  ParallelRows(
      pass.H,
      [&](int a, int b) {
        TSmoothBandRows rows(pass, a, b);
        body(a, b, rows);
        rows.End();
      },
      minBand);
  pass.told.Finish();
}

// The vector paths a pass takes, chosen once.
enum class SmoothPath { Sse2, Avx2, Avx512, Quad };

// Smooths pixels [r, W - r) of one row from its planes (at the row's first
// pixel) with the row's plane offsets; needs W - 2r >= 8 (64 for Quad). The
// Quad path blends them too with `amounts` into `blendOut`, when given.
void SmoothInnerRun(SmoothPath path, const Byte* pb, const Byte* pg, const Byte* pr,
                    const std::vector<std::ptrdiff_t>& offsets, int r, int W, Byte* out,
                    const SmoothBlendAmounts* amounts = nullptr, Byte* blendOut = nullptr) {
#if defined(__SSE2__)
  const std::ptrdiff_t* offs = offsets.data();
  const std::size_t count = offsets.size();
  const int end = W - r;
  int x = r;
#if defined(LUMIQA_SMOOTH_AVX2)
  if (path == SmoothPath::Quad) {
    auto sixtyFour = [&](int at) {
      SmoothSixtyFour(pb + at, pg + at, pr + at, offs, count, out + at * 3, amounts,
                      amounts ? blendOut + at * 3 : nullptr);
    };
    for (; x + 64 <= end; x += 64)
      sixtyFour(x);
    // The last few: the 64 that end the run, some done again to the same bytes.
    if (x < end) sixtyFour(end - 64);
    return;
  }
  if (path == SmoothPath::Avx512)
    for (; x + 32 <= end; x += 32)
      SmoothThirtyTwo(pb + x, pg + x, pr + x, offs, count, out + x * 3);
  if (path == SmoothPath::Avx512 || path == SmoothPath::Avx2)
    for (; x + 16 <= end; x += 16)
      SmoothSixteen(pb + x, pg + x, pr + x, offs, count, out + x * 3);
#endif
  for (; x + 8 <= end; x += 8)
    SmoothEight(pb + x, pg + x, pr + x, offs, count, out + x * 3);
  if (x < end) SmoothEight(pb + end - 8, pg + end - 8, pr + end - 8, offs, count, out + (end - 8) * 3);
#else
  (void)path, (void)pb, (void)pg, (void)pr, (void)offsets, (void)r, (void)W, (void)out, (void)amounts,
      (void)blendOut;
#endif
}

// The plane offsets of the samples of a pixel with ns[d] neighbours along
// the row, the column and the two diagonals, appended to `out`.
void SmoothAppendPlaneOffsets(const std::vector<std::vector<int>>& offsetsByN, const int (&ns)[4], int W,
                              std::vector<std::ptrdiff_t>& out) {
  const std::ptrdiff_t planeSteps[4] = {1, W, std::ptrdiff_t(W) + 1, -std::ptrdiff_t(W) + 1};
  for (int d = 0; d < 4; ++d)
    for (int k : offsetsByN[std::size_t(ns[d])])
      out.push_back(k * planeSteps[d]);
}

// The smoothing into a result of the source's size: a new buffer or a new
// bitmap's own rows. Rows are smoothed in bands, each from the source alone.
void SmoothInto(const RowImage& source, int radius, const RowProgress& progress, const RowImage& result,
                const SmoothPassWork& work = {}) {
  const int W = source.Width, H = source.Height;
  // Beyond the picture's larger side a radius changes nothing (every pixel's
  // reach stops at the edges), and clamping keeps 2r within int.
  const int r = std::min(radius == 0 ? 5 : std::max(radius, 0), std::max(W, H));
  const int* weight = WeightTable().data();
  const std::ptrdiff_t stride = source.Stride;
  // Byte steps of one offset along the rows, the columns, the diagonal and the anti-diagonal.
  const std::ptrdiff_t steps[4] = {3, stride, stride + 3, -stride + 3};

  std::vector<std::vector<int>> offsetsByN(std::size_t(r) + 1);
  for (int n = 0; n <= r; ++n)
    offsetsByN[std::size_t(n)] = SmoothOffsets(n);
  // Pixels at least r from the left and right edges go many at a time
  // through separate planes of blue, green and red, the rest one by one.
  const int run = W - 2 * r;
#if defined(__SSE2__)
  const bool interior = run >= 8 && H > 2 * r;
#else
  const bool interior = false;
#endif
  SmoothPath path = SmoothPath::Sse2;
#if defined(LUMIQA_SMOOTH_AVX2)
  if (CpuHasAvx512Bw())
    path = run >= 64 && SmoothQuadAllowed() ? SmoothPath::Quad : SmoothPath::Avx512;
  else if (CpuHasAvx2())
    path = SmoothPath::Avx2;
#endif
  const int flip = path == SmoothPath::Quad ? 0x80 : 0;
  // Plane offsets of a row's inner pixels by its neighbours up and down
  // (nv), and of the pixels within r of the sides of rows with all r, by
  // their neighbours along the row.
  std::vector<std::vector<std::ptrdiff_t>> rowOffsets, sideOffsets;
  if (interior) {
    rowOffsets.resize(std::size_t(r) + 1);
    for (int nv = 0; nv <= r; ++nv)
      SmoothAppendPlaneOffsets(offsetsByN, {r, nv, nv, nv}, W, rowOffsets[std::size_t(nv)]);
    sideOffsets.resize(std::size_t(r));
    for (int nh = 0; nh < r; ++nh)
      SmoothAppendPlaneOffsets(offsetsByN, {nh, r, nh, nh}, W, sideOffsets[std::size_t(nh)]);
  }
  // Each band of rows is smoothed by one thread from a window of planes of
  // its own: `piece` rows and the r rows above and below them, slid down
  // the band (the rows the next piece shares with the last move to the
  // window's top, only the new ones are split). A few hundred kilobytes a
  // thread rather than a copy of the picture, and no band waits for
  // another, so a busy core holds up only its own band.
  const int piece = interior ? std::max(16, r) : (H + kSmoothPieces - 1) / kSmoothPieces;
  const int windowRows = interior ? std::min(H, piece + 2 * r) : 0;
  const std::size_t planeBytes = std::size_t(windowRows) * std::size_t(W);
  // Zeros around each plane, which the widest path's loads for the pixels
  // within r of the sides reach into for samples those pixels do not have.
  const std::size_t margin = interior ? std::size_t(r) + 64 : 0, planeSpan = planeBytes + 2 * margin;
  // Bands of at least 2r rows, so the rows within r of a band's two ends
  // are apart.
  const int minBand = std::max(2 * r, 2 * piece);
  // A window for each thread a pass can use, made on the calling thread:
  // memory a pool thread allocates would stay in that thread's heap.
  const int windowCount = interior ? std::min(ParallelThreadCount(), std::max(1, H / minBand)) : 0;
  std::unique_ptr<Byte[]> windows(interior ? new Byte[std::size_t(windowCount) * 3 * planeSpan] : nullptr);
  std::vector<Byte*> freeWindows;
  std::mutex windowLock;
  for (int i = 0; i < windowCount; ++i) {
    Byte* const base = windows.get() + std::size_t(i) * 3 * planeSpan;
    for (int c = 0; c < 3; ++c) {
      std::memset(base + std::size_t(c) * planeSpan, 0, margin);
      std::memset(base + std::size_t(c) * planeSpan + margin + planeBytes, 0, margin);
    }
    freeWindows.push_back(base);
  }
  auto planesOf = [&](Byte* window) {
    Byte* const base = window + margin;
    return std::array<Byte*, 3>{base, base + planeSpan, base + 2 * planeSpan};
  };
  // On the widest path the 64 pixels at each side of a row with all r
  // rows above and below go at once too: every offset any of them has,
  // each counted only for the pixels that have it.
  struct SideBlock {
    int x0 = 0;
    std::vector<std::ptrdiff_t> offsets;
    std::vector<unsigned long long> masks;  // per group of four: [half][j], as SmoothSixtyFour takes them
  };
  std::vector<SideBlock> sideBlocks;
  if (interior && path == SmoothPath::Quad)
    for (const int x0 : {0, W - 64}) {
      SideBlock block;
      block.x0 = x0;
      const std::ptrdiff_t planeSteps[4] = {1, W, std::ptrdiff_t(W) + 1, -std::ptrdiff_t(W) + 1};
      // (direction, k) -> the pixels (bit i: pixel x0 + i) with that sample.
      std::vector<std::pair<std::ptrdiff_t, std::uint64_t>> samples;
      for (int d = 0; d < 4; ++d)
        for (int k = -r; k <= r; ++k) {
          std::uint64_t lanes = 0;
          for (int i = 0; i < 64; ++i) {
            const int x = x0 + i, nh = std::min({r, x, W - 1 - x});
            const std::vector<int>& ks = offsetsByN[std::size_t(d == 1 ? r : nh)];
            if (std::find(ks.begin(), ks.end(), k) != ks.end()) lanes |= std::uint64_t(1) << i;
          }
          if (lanes) samples.emplace_back(k * planeSteps[d], lanes);
        }
      while (samples.size() % 4) samples.emplace_back(0, 0);
      for (std::size_t g = 0; g < samples.size(); g += 4) {
        for (int s = 0; s < 4; ++s)
          block.offsets.push_back(samples[g + std::size_t(s)].first);
        for (int high = 0; high < 2; ++high)
          for (int j = 0; j < 2; ++j) {
            // Byte 4m + s of the quads holds sample s of pixel 16 (m / 4) + 8 high + 4 j + m % 4.
            unsigned long long keep = 0;
            for (int m = 0; m < 16; ++m)
              for (int s = 0; s < 4; ++s) {
                const int pixel = 16 * (m / 4) + 8 * high + 4 * j + m % 4;
                if ((samples[g + std::size_t(s)].second >> pixel) & 1) keep |= 1ull << (4 * m + s);
              }
            block.masks.push_back(keep);
          }
      }
      sideBlocks.push_back(std::move(block));
    }
  // Rows [from, to) into the window holding rows from `top` on.
  auto split = [&](const std::array<Byte*, 3>& planes, int top, int from, int to) {
    for (int y = from; y < to; ++y) {
      const std::size_t at = std::size_t(y - top) * std::size_t(W);
      if (flip)
        SmoothSplitRowFlipped(source.Row(y), W, planes[0] + at, planes[1] + at, planes[2] + at);
      else
        SmoothSplitRow(source.Row(y), W, planes[0] + at, planes[1] + at, planes[2] + at);
    }
  };
  // Without planes the pixels read the source's rows, so a reader gives
  // them all first, and a blend in place waits for the whole smoothing.
  if (work.reader && !interior)
    ParallelRows(H, [&](int a, int b) { (*work.reader)(a, RowImage{W, b - a, source.Row(a), source.Stride}); });
  const bool blendLater = work.blend && work.inPlace && !interior;
  const SmoothBlendAmounts amounts = work.blend ? work.blend->Amounts() : SmoothBlendAmounts{};
  const RowImage& blendInto = work.inPlace ? source : work.blended;

  // Row y, and its blend when the pass blends as it goes.
  // A row whose blend is deferred is only smoothed.
  auto smoothRow = [&](int y, int top, const std::array<Byte*, 3>& planes, std::vector<std::ptrdiff_t>& edge,
                       bool deferBlend = false) {
    Byte* out = result.Row(y);
    const int nv = std::min({r, y, H - 1 - y});
    const bool blendNow = work.blend && !blendLater && !deferBlend;
    if (!interior) {
      const Byte* in = source.Row(y);
      for (int x = 0; x < W; ++x) {
        const int nh = std::min({r, x, W - 1 - x});
        const int nd = std::min(nh, nv);
        const int ns[4] = {nh, nv, nd, nd};
        edge.clear();
        for (int d = 0; d < 4; ++d)
          for (int k : offsetsByN[std::size_t(ns[d])])
            edge.push_back(k * steps[d]);
        SmoothPixel(in + x * 3, edge.data(), edge.size(), weight, out + x * 3);
      }
      if (blendNow) (*work.blend)(source, result, blendInto, y, y + 1);
      return;
    }
    const std::size_t rowAt = std::size_t(y - top) * std::size_t(W);
    const Byte *pb = planes[0] + rowAt, *pg = planes[1] + rowAt, *pr = planes[2] + rowAt;
    auto side = [&](int x) {
      const int nh = std::min({r, x, W - 1 - x});
      const std::vector<std::ptrdiff_t>* offs = &edge;
      if (nv == r) {
        offs = &sideOffsets[std::size_t(nh)];
      } else {
        const int nd = std::min(nh, nv);
        edge.clear();
        SmoothAppendPlaneOffsets(offsetsByN, {nh, nv, nd, nd}, W, edge);
      }
      SmoothPixelFromPlanes(pb + x, pg + x, pr + x, offs->data(), offs->size(), weight, flip, out + x * 3);
    };
    // The widest path blends its pixels as it smooths them, from the planes.
    const bool blendInRun = blendNow && path == SmoothPath::Quad;
    const bool sidesInBlocks = !sideBlocks.empty() && nv == r;
#if defined(LUMIQA_SMOOTH_AVX2)
    if (sidesInBlocks)
      for (const SideBlock& b : sideBlocks)
        SmoothSixtyFour(pb + b.x0, pg + b.x0, pr + b.x0, b.offsets.data(), b.offsets.size(), out + b.x0 * 3,
                        blendInRun ? &amounts : nullptr, blendInRun ? blendInto.Row(y) + b.x0 * 3 : nullptr,
                        b.masks.data());
#endif
    if (!sidesInBlocks) {
      for (int x = 0; x < r; ++x)
        side(x);
      for (int x = W - r; x < W; ++x)
        side(x);
    }
    SmoothInnerRun(path, pb, pg, pr, rowOffsets[std::size_t(nv)], r, W, out, blendInRun ? &amounts : nullptr,
                   blendInRun ? blendInto.Row(y) : nullptr);
    if (blendInRun && !sidesInBlocks) {
      const Byte* in = source.Row(y);
      Byte* to = blendInto.Row(y);
      work.blend->Span(in, out, to, 0, r);
      work.blend->Span(in, out, to, W - r, W);
    } else if (blendNow && !blendInRun) {
      (*work.blend)(source, result, blendInto, y, y + 1);
    }
  };

  if (interior) {
    TSmoothPass pass(source, result, r, work, progress);
    SmoothBands(pass, minBand, [&](int a, int b, TSmoothBandRows& rows) {
      Byte* window = nullptr;
      {
        const std::lock_guard<std::mutex> hold(windowLock);
        if (!freeWindows.empty()) {
          window = freeWindows.back();
          freeWindows.pop_back();
        }
      }
      // More bands at once than threads counted (the count changed since):
      // a window of the band's own.
      std::unique_ptr<Byte[]> own;
      if (!window) {
        own.reset(new Byte[3 * planeSpan]());
        window = own.get();
      }
      struct TGiveBack {
        std::vector<Byte*>& list;
        std::mutex& lock;
        Byte* window;
        ~TGiveBack() {
          if (!window) return;
          const std::lock_guard<std::mutex> hold(lock);
          list.push_back(window);
        }
      } giveBack{freeWindows, windowLock, own ? nullptr : window};
      const std::array<Byte*, 3> planes = planesOf(window);
      std::vector<std::ptrdiff_t> edge;
      edge.reserve(40);
      // The window holds rows [top, bottom).
      int top = std::max(0, a - r), bottom = top;
      for (int begin = a; begin < b; begin += piece) {
        const int end = std::min(b, begin + piece);
        const int newTop = std::max(0, begin - r), newBottom = std::min(H, end + r);
        if (newTop > top && bottom > newTop)
          for (int c = 0; c < 3; ++c)
            std::memmove(planes[std::size_t(c)], planes[std::size_t(c)] + std::size_t(newTop - top) * std::size_t(W),
                         std::size_t(bottom - newTop) * std::size_t(W));
        top = newTop;
        const int from = std::max(bottom, newTop);
        rows.Read(from, newBottom);
        split(planes, top, from, newBottom);
        bottom = newBottom;
        rows.Begin();
        for (int y = begin; y < end; ++y) {
          smoothRow(y, top, planes, edge, rows.Deferred(y));
          rows.Done(1);
        }
      }
    });
    return;
  }
  // Pieces go one after another, as PictureRows hands them out, each split
  // among the threads; the progress hears on the calling thread after each.
  if (work.smoothingBegun) *work.smoothingBegun = true;
  for (int begin = 0; begin < H; begin += piece) {
    const int end = std::min(H, begin + piece);
    ParallelRows(end - begin, [&](int a, int b) {
      std::vector<std::ptrdiff_t> edge;
      edge.reserve(40);
      for (int y = begin + a; y < begin + b; ++y)
        smoothRow(y, 0, {}, edge);
    });
    if (progress) progress(end, H);
  }
  if (blendLater)
    ParallelRows(H, [&](int a, int b) { (*work.blend)(source, result, source, a, b); });
}

}  // namespace

RowImageBuffer SmoothPicture(const RowImage& source, int radius, const RowProgress& progress) {
  RequirePicture(source);
  // Every pixel is written.
  RowImageBuffer result(source.Width, source.Height, RowImageBuffer::Unset{});
  SmoothInto(source, radius, progress, result);
  return result;
}

RowImageBuffer BlendByDifference(const RowImage& source, const RowImage& smoothed, int fine,
                                 const RowProgress& progress, int rough, int mid) {
  RequireSameSize(source, smoothed);
  // Every pixel is written, so the white fill would be wasted.
  RowImageBuffer result(source.Width, source.Height, RowImageBuffer::Unset{});
  BlendInto(source, smoothed, fine, progress, rough, mid, result);
  return result;
}

std::unique_ptr<TBitmap> SmoothPicture(TBitmap* source, int radius, const RowProgress& progress) {
  const RowImage rows = BitmapRowsToRead(source);
  RequirePicture(rows);
  return BitmapWrittenBy(rows.Width, rows.Height,
                         [&](const RowImage& result) { SmoothInto(rows, radius, progress, result); });
}

void SmoothPictureInto(TBitmap* source, int radius, const RowProgress& progress, TBitmap* into) {
  const RowImage rows = BitmapRowsToRead(source);
  RequirePicture(rows);
  if (!into || into == source || into->PixelFormat() != pf24bit || into->Width() != rows.Width ||
      into->Height() != rows.Height)
    throw EInvalidGraphicOperation("The smoothing's picture is not of the source's size");
  SmoothInto(rows, radius, progress, BitmapRows(into));
}

std::unique_ptr<TBitmap> BlendByDifference(TBitmap* source, TBitmap* smoothed, int fine, const RowProgress& progress,
                                           int rough, int mid) {
  const RowImage s = BitmapRowsToRead(source), t = BitmapRowsToRead(smoothed);
  RequireSameSize(s, t);
  return BitmapWrittenBy(s.Width, s.Height,
                         [&](const RowImage& result) { BlendInto(s, t, fine, progress, rough, mid, result); });
}

void BlendByDifferenceInto(TBitmap* source, TBitmap* smoothed, int fine, const RowProgress& progress, int rough,
                           int mid, TBitmap* into) {
  const RowImage s = BitmapRowsToRead(source), t = BitmapRowsToRead(smoothed);
  RequireSameSize(s, t);
  if (!into || into->PixelFormat() != pf24bit || into->Width() != s.Width || into->Height() != s.Height)
    throw EInvalidGraphicOperation("The blend's picture is not of the source's size");
  BlendInto(s, t, fine, progress, rough, mid, BitmapRows(into));
}

void SmoothAndBlendInto(TBitmap* source, int radius, int fine, int rough, int mid, const RowProgress& progress,
                        TBitmap* smoothed, TBitmap* blended) {
  const RowImage rows = BitmapRowsToRead(source);
  RequirePicture(rows);
  auto fits = [&](TBitmap* into) {
    return into && into != source && into->PixelFormat() == pf24bit && into->Width() == rows.Width &&
           into->Height() == rows.Height;
  };
  if (!fits(smoothed) || !fits(blended) || smoothed == blended)
    throw EInvalidGraphicOperation("The smoothing's pictures are not of the source's size");
  const BlendRowsOf blend(fine, mid, rough);
  SmoothPassWork work;
  work.blend = &blend;
  work.blended = BitmapRows(blended);
  SmoothInto(rows, radius, progress, BitmapRows(smoothed), work);
}

void SmoothAndBlendFromRows(const SourceRowsReader& source, int radius, int fine, int rough, int mid,
                            const RowProgress& progress, TBitmap* smoothed, TBitmap* into, bool* smoothingBegun) {
  if (smoothingBegun) *smoothingBegun = false;
  const RowImage t = BitmapRowsToRead(smoothed);
  RequirePicture(t);
  if (!into || into == smoothed || into->PixelFormat() != pf24bit || into->Width() != t.Width ||
      into->Height() != t.Height)
    throw EInvalidGraphicOperation("The smoothing's pictures are not of the source's size");
  const BlendRowsOf blend(fine, mid, rough);
  SmoothPassWork work;
  work.blend = &blend;
  work.inPlace = true;
  work.reader = &source;
  work.smoothingBegun = smoothingBegun;
  SmoothInto(BitmapRows(into), radius, progress, BitmapRows(smoothed), work);
}

void BlendByDifferenceFromRows(const SourceRowsReader& source, TBitmap* smoothed, int fine,
                               const RowProgress& progress, int rough, int mid, TBitmap* into) {
  const RowImage t = BitmapRowsToRead(smoothed);
  RequirePicture(t);
  if (!into || into == smoothed || into->PixelFormat() != pf24bit || into->Width() != t.Width ||
      into->Height() != t.Height)
    throw EInvalidGraphicOperation("The blend's picture is not of the smoothed picture's size");
  const RowImage out = BitmapRows(into);
  const BlendRowsOf blend(fine, mid, rough);
  // Each pixel is read before its bytes are written, so the blend may go in place.
  SmoothRowsInBands(
      out.Height,
      [&](int begin, int end) {
        source(begin, RowImage{out.Width, end - begin, out.Row(begin), out.Stride});
        blend(out, t, out, begin, end);
      },
      progress);
}

void AllowSmoothQuadPath(bool allowed) {
#if defined(LUMIQA_SMOOTH_AVX2)
  gSmoothQuadAllowed.store(allowed, std::memory_order_relaxed);
#else
  (void)allowed;
#endif
}
