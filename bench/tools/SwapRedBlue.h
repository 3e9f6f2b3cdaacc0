// R,G,B <-> B,G,R from one row to another, for the whole-process tools'
// PPM files. Where the processor can shuffle bytes, 21 pixels a step (a
// 64-byte permute) or 5 (a 16-byte shuffle); each step writes one byte past
// its pixels, which the next step writes again. Rows go through a small
// buffer: reading a file straight into a picture's fresh pages was markedly
// slower.
#pragma once
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__x86_64__)
// The position is counted in a local: byte stores may alias the caller's
// int, which would have to be stored and read back at every step.
__attribute__((target("ssse3"))) inline void SwapRedBlueSsse3(const std::uint8_t* from, std::uint8_t* to, int& x,
                                                               int w) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  int i = x;
  for (; i + 6 <= w; i += 5)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * i),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * i)), order));
  x = i;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void SwapRedBlueVbmi(const std::uint8_t* from,
                                                                                    std::uint8_t* to, int& x, int w) {
  // Byte k of the result is byte kOrder[k] of the 64 loaded: each of the
  // 21 whole pixels reversed, the last byte as it is.
  alignas(64) static constexpr std::uint8_t kOrder[64] = {
      2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 17,
      16, 15, 20, 19, 18, 23, 22, 21, 26, 25, 24, 29, 28, 27, 32, 31,
      30, 35, 34, 33, 38, 37, 36, 41, 40, 39, 44, 43, 42, 47, 46, 45,
      50, 49, 48, 53, 52, 51, 56, 55, 54, 59, 58, 57, 62, 61, 60, 63,
  };
  const __m512i order = _mm512_load_si512(kOrder);
  int i = x;
  // The zero-masked form: the plain one reads an undefined register.
  const __mmask64 all = ~__mmask64(0);
  for (; i + 22 <= w; i += 21)
    _mm512_storeu_si512(to + 3 * i, _mm512_maskz_permutexvar_epi8(all, order, _mm512_loadu_si512(from + 3 * i)));
  x = i;
}

inline bool SwapRedBlueHasVbmi() {
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

inline void SwapRedBlue(const std::uint8_t* from, std::uint8_t* to, int w) {
  int x = 0;
#if defined(__x86_64__)
  if (SwapRedBlueHasVbmi()) SwapRedBlueVbmi(from, to, x, w);
  if (__builtin_cpu_supports("ssse3")) SwapRedBlueSsse3(from, to, x, w);
#endif
  for (; x < w; ++x) {
    const std::uint8_t r = from[3 * x];
    to[3 * x + 1] = from[3 * x + 1];
    to[3 * x] = from[3 * x + 2];
    to[3 * x + 2] = r;
  }
}
