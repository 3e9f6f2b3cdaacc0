// The halftone of a big block is cut into bands of rows for the row-parallel
// pool; the bytes must not depend on how many threads take them. Built into
// the ThreadSanitizer program too, so it needs nothing beyond the stretch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "platform/gdi/Stretch.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "tests/platform/gdi/StretchRows.h"

namespace {

// Pixels left as they come: filled through memset, which the sanitizers see
// as one range, not an access per pixel.
std::unique_ptr<std::uint32_t[]> Pixels(std::size_t n, std::uint8_t fill) {
  std::unique_ptr<std::uint32_t[]> p(new std::uint32_t[n]);
  std::memset(p.get(), fill, n * sizeof(std::uint32_t));
  return p;
}

TEST(HalftoneBlockDirect, SameBytesForAnyThreadCount) {
  // Odd sizes, shrinking and enlarging, each just big enough to be cut into
  // bands of uneven rows: three, three, and eight for the many threads.
  struct Case {
    int sw, sh, dw, dh, bpp;
  } cases[] = {{903, 799, 249, 181, 3}, {413, 379, 1333, 1001, 4}, {1201, 899, 1201, 897, 3}};
  std::mt19937 rng(39);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh);
    StretchRows rows(c.sw, c.sh, c.bpp, rng);
    const AxisTaps xt = HalftoneTaps(c.sw, c.dw, false, 0, c.dw);
    const AxisTaps yt = HalftoneTaps(c.sh, c.dh, false, 0, c.dh);
    const std::size_t n = std::size_t(c.dw) * std::size_t(c.dh);
    const auto expected = Pixels(n, 0);
    HalftoneBlock([&](int y, int x, int count, std::uint32_t* out) { rows.Read(y, x, count, out); }, xt, yt, 0, c.dw, 0, c.dh,
                  expected.get());
    const auto got = Pixels(n, 0);
    // One thread (one band), a few with uneven bands, and many.
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      // A pixel left unwritten keeps this, which no halftone pixel (X = 0) is.
      std::memset(got.get(), 0xDE, n * sizeof(std::uint32_t));
      SetParallelThreadCount(threads);
      HalftoneBlockDirect(DirectRows{rows.bytes.data(), rows.pitch, c.bpp, 0, 0}, xt, yt, 0, c.dw, 0, c.dh, got.get());
      SetParallelThreadCount(0);
      if (std::memcmp(got.get(), expected.get(), n * sizeof(std::uint32_t)) != 0) {
        const std::size_t at = std::size_t(std::mismatch(got.get(), got.get() + n, expected.get()).first - got.get());
        FAIL() << "first differing pixel (" << at % std::size_t(c.dw) << ", " << at / std::size_t(c.dw) << "): "
               << std::hex << got[at] << " instead of " << expected[at];
      }
    }
  }
}

}  // namespace
