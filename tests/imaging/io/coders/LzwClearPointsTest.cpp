// Both LZW encoders on data that fills the code table several times: the
// codes are those of the plain reference coder bit for bit, so the point
// where each clears its table (GIF when the next code would be 4096, TIFF
// one code early and two before the end of the table) and the widths after
// each clear are pinned.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imaging/io/coders/giflzw.h"
#include "imaging/io/coders/tiflzw.h"
#include "platform/rtl/files/Streams.h"
#include "tests/imaging/io/coders/LzwReference.h"

namespace {

using LzwClearBytes = std::vector<std::uint8_t>;

// Runs of values from 1 up: without 0 no string has the hash key 0, which
// the hashed table takes for a free slot while it probes (so a table could
// lose that one string and code it shorter than a plain dictionary would).
LzwClearBytes LzwClearNoise(std::size_t n, int bits, std::uint32_t seed) {
  std::mt19937 rng(seed);
  LzwClearBytes p(n);
  const std::uint32_t values = (1u << bits) - 1;
  for (std::size_t i = 0; i < n; ++i) p[i] = i > 0 && rng() % 3 ? p[i - 1] : std::uint8_t(1 + rng() % values);
  return p;
}

LzwClearBytes LzwClearStreamBytes(TMemoryStream& s) {
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return LzwClearBytes(p, p + s.Size());
}

// How many codes lie between consecutive clear codes, and the number of
// clears.
struct TLzwClearRuns {
  std::vector<std::size_t> between;
  int clears = 0;
};

TLzwClearRuns LzwClearRunsOf(const std::vector<int>& codes, int clear) {
  TLzwClearRuns r;
  std::size_t last = 0;
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == clear) {
      if (r.clears++) r.between.push_back(i - last - 1);
      last = i;
    }
  return r;
}

TEST(LzwClearPoints, GifEncoderClearsWhenTheNextCodeWouldBe4096) {
  for (int bits : {2, 8}) {
    SCOPED_TRACE(bits);
    const int w = 500, h = 400;
    const LzwClearBytes pixels = LzwClearNoise(std::size_t(w) * h, bits, 11u + unsigned(bits));
    TMemoryStream s;
    GifLzwEncode(&s, h, w, bits, pixels.data(), false);
    const LzwClearBytes file = LzwClearStreamBytes(s);
    LzwClearBytes codes;
    for (std::size_t at = 1; at < file.size() && file[at] != 0; at += file[at] + 1u)
      codes.insert(codes.end(), file.begin() + std::ptrdiff_t(at + 1), file.begin() + std::ptrdiff_t(at + 1 + file[at]));
    TLzwRefOptions o;
    o.CodeSize = bits;
    const int clear = 1 << bits;
    EXPECT_TRUE(codes == LzwRefEncode(pixels, o)) << "the codes differ from the reference coder's";
    const TLzwClearRuns runs = LzwClearRunsOf(LzwRefCodes(codes, o), clear);
    ASSERT_GE(runs.clears, 4);  // the first and three full tables at least
    // Every entry from clear + 2 to 4095, each added after a code, and the
    // code output when the table is full.
    for (std::size_t n : runs.between) EXPECT_EQ(n, std::size_t(4096 - (clear + 2) + 1));
    EXPECT_EQ(LzwRefDecode(codes, o), pixels);
  }
}

TEST(LzwClearPoints, TiffEncoderClearsWhenTheNextCodeWouldPass4093) {
  const int rowSize = 700, rows = 300;
  const LzwClearBytes data = LzwClearNoise(std::size_t(rowSize) * rows, 8, 5u);
  TMemoryStream s;
  void* state = nullptr;
  for (int r = 0; r < rows; ++r) TiffLzwEncode(data.data() + std::size_t(r) * rowSize, rowSize, &s, &state);
  TiffLzwEncode(nullptr, 0, &s, &state);
  const LzwClearBytes strip = LzwClearStreamBytes(s);
  TLzwRefOptions o;
  o.CodeSize = 8;
  o.MsbFirst = true;
  o.EarlyChange = true;
  o.LastEntry = 4093;
  EXPECT_TRUE(strip == LzwRefEncode(data, o)) << "the codes differ from the reference coder's";
  const TLzwClearRuns runs = LzwClearRunsOf(LzwRefCodes(strip, o), 256);
  ASSERT_GE(runs.clears, 4);
  for (std::size_t n : runs.between) EXPECT_EQ(n, std::size_t(4094 - 258 + 1));
  // And the library's own decoder reads every table back.
  void* in = nullptr;
  LzwClearBytes back;
  for (int r = 0; r < rows; ++r) {
    const auto* row = static_cast<const std::uint8_t*>(TiffLzwDecode(strip.data(), std::int64_t(strip.size()), rowSize, &in));
    ASSERT_NE(row, nullptr) << "row " << r;
    back.insert(back.end(), row, row + rowSize);
  }
  TiffLzwDecode(nullptr, 0, rowSize, &in);
  EXPECT_EQ(back, data);
}

}  // namespace
