/*
 * Tests the BMP decoder, the encoder, the stream helpers, packed DIB reading and TBitmap loading
 * and saving, all against files that MakeBmp builds from a BmpLayout. DecodeCases is a single
 * table of 5 x 3 pictures covering each depth and header kind, each with the colours it must
 * decode to. The decode, truncation, round-trip and TBitmap tests all loop over that table, so a
 * case added there is checked by every one of them. The run-length tests write RLE8 records by
 * hand and, where both codings are run, derive the RLE4 bytes from them.
 */
#include "platform/graphics/BmpFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/graphics/BmpBuilder.h"
#include "tests/support/HostileChunks.h"

namespace {

using Rows = std::vector<std::vector<std::uint32_t>>;

// Splits 0xRRGGBB into blue, green, red and a zero fourth byte, the order of a BMP colour table
// entry. For example, C(0x112233) gives 0x33, 0x22, 0x11, 0, and the 4-bit case's repacking turns
// it back into 0x112233.
TDibColor C(std::uint32_t rgb) { return {std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 0}; }

// Builds sixteen distinct colours: i steps the channels by 1, 2 and 3, and the low two bits of i
// add up to 0xC0 to red. For example, i = 5 gives 0x050A0F + 0x400000 = 0x450A0F.
std::vector<TDibColor> SixteenColours() {
  std::vector<TDibColor> p;
  for (std::uint32_t i = 0; i < 16; ++i) p.push_back(C(0x010203 * i + 0x400000 * (i & 3)));
  return p;
}

// Holds one picture: the layout to write, the colours it must read back as, and the depth the
// reader must report. bitCount can differ from layout.bits, as the 4-4-4 case shows.
struct DecodeCase {
  std::string name;
  BmpLayout layout;
  Rows expected;  // 0xRRGGBB, row 0 at the top
  int bitCount;   // depth of the decoded image
};

// 5 x 3 pictures of every depth and header kind, with the colours each must
// decode to.
std::vector<DecodeCase> DecodeCases() {
  std::vector<DecodeCase> cases;
  // Takes width and height from the value table, so each case sets only depth, header, compression
  // and palette. A top-down case gets a negative height, and PackRows receives the same top-first
  // rows along with the direction, so one value table and one expected table serve both row
  // orders.
  auto add = [&](std::string name, BmpLayout s, const Rows& values, bool topDown, Rows expected, int outBits) {
    s.width = int(values[0].size());
    s.height = topDown ? -int(values.size()) : int(values.size());
    s.pixels = PackRows(values, s.bits, topDown);
    cases.push_back({std::move(name), std::move(s), std::move(expected), outBits});
  };
  {
    BmpLayout s;
    s.bits = 1;
    s.palette = {C(0xFF0000), C(0x0000FF)};
    add("1bit", s, {{0, 1, 1, 0, 1}, {1, 0, 0, 1, 0}, {1, 1, 1, 1, 0}}, false,
        {{0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000, 0x0000FF},
         {0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF, 0xFF0000},
         {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0xFF0000}},
        1);
  }
  {
    BmpLayout s;
    s.bits = 4;
    s.palette = SixteenColours();
    Rows v = {{0, 15, 7, 8, 3}, {1, 2, 4, 9, 14}, {5, 6, 10, 11, 12}};
    Rows e = v;
    // The expected colour of each 4-bit pixel is its palette entry, repacked as 0xRRGGBB.
    for (auto& r : e)
      for (auto& p : r) {
        TDibColor c = s.palette[p];
        p = (std::uint32_t(c.Red) << 16) | (c.Green << 8) | c.Blue;
      }
    add("4bit", s, v, false, e, 4);
  }
  {
    BmpLayout s;
    s.bits = 8;
    // Builds an inverted grey ramp with green flipped on odd indexes. For example, i = 1 gives
    // 0xFEFEFE ^ 0x00FF00 = 0xFE01FE, and the loop below computes the same value straight from the
    // index.
    for (int i = 0; i < 256; ++i) s.palette.push_back(C(std::uint32_t(255 - i) * 0x010101 ^ 0x00FF00 * (i & 1)));
    Rows v = {{0, 255, 128, 1, 2}, {3, 4, 5, 254, 253}, {100, 101, 102, 103, 104}};
    Rows e = v;
    for (auto& r : e)
      for (auto& p : r) p = ((255 - p) * 0x010101) ^ (0x00FF00 * (p & 1));
    add("8bit", s, v, false, e, 8);
    // The same pixels and palette under a 12-byte core header must decode identically.
    BmpLayout core = s;
    core.headerSize = 12;
    add("8bit core header", core, v, false, e, 8);
  }
  {
    // A short table: indexes past it are black, never a read past the table.
    BmpLayout s;
    s.bits = 8;
    s.palette = {C(0x112233), C(0x445566), C(0x778899)};
    // Indexes 3, 200 and 255 lie past the three-entry table and are expected as 0.
    add("8bit short table", s, {{0, 1, 2, 3, 200}, {2, 1, 0, 0, 0}, {0, 0, 0, 0, 255}}, false,
        {{0x112233, 0x445566, 0x778899, 0, 0}, {0x778899, 0x445566, 0x112233, 0x112233, 0x112233},
         {0x112233, 0x112233, 0x112233, 0x112233, 0}},
        8);
  }
  // In 5-5-5, each 5-bit channel v expands to (v << 3) | (v >> 2). For example, 0x4210 holds 16 in
  // every channel, giving 128 | 4 = 0x84, and 0x3C00 holds red 15, giving 120 | 3 = 0x7B.
  const Rows v555 = {{0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x0000}, {0x4210, 0x0421, 0x0001, 0x0400, 0x3C00}, {0, 0, 0, 0, 0}};
  const Rows e555 = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000},
                     {0x848484, 0x080808, 0x000008, 0x080000, 0x7B0000},
                     {0, 0, 0, 0, 0}};
  {
    BmpLayout s;
    s.bits = 16;
    add("16bit 555 plain", s, v555, false, e555, 16);
    // Explicit 5-5-5 masks must give the same colours as plain 16 bits, here stored top-down.
    s.compression = BMP_BITFIELDS;
    s.masks = {0x7C00, 0x03E0, 0x001F};
    add("16bit 555 bit fields", s, v555, true, e555, 16);
  }
  // In 5-6-5, green's 6 bits expand as (v << 2) | (v >> 4). For example, 0x8410 has red 16, giving
  // 0x84, and green 32, giving 128 | 2 = 0x82; 0x0020 is green 1, giving 0x04.
  const Rows v565 = {{0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0020}, {0x8410, 0, 0, 0, 0}, {0, 0, 0, 0, 0x0821}};
  const Rows e565 = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000400},
                     {0x848284, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0x080408}};
  {
    BmpLayout s;
    s.bits = 16;
    s.compression = BMP_BITFIELDS;
    s.masks = {0xF800, 0x07E0, 0x001F};
    add("16bit 565 bit fields", s, v565, false, e565, 16);
    BmpLayout v4 = s;
    v4.headerSize = 108;
    add("16bit 565 V4 header", v4, v565, false, e565, 16);
  }
  {
    // 4-4-4: any other layout comes out as 32 bits.
    BmpLayout s;
    s.bits = 16;
    s.compression = BMP_BITFIELDS;
    s.masks = {0x0F00, 0x00F0, 0x000F};
    // 4-bit channels expand by repeating the nibble, so 0x0123 becomes 0x112233; this case expects
    // a 32-bit image back.
    add("16bit 444 bit fields", s, {{0x0F00, 0x00F0, 0x000F, 0x0FFF, 0x0888}, {0, 0, 0, 0, 0}, {0x0123, 0, 0, 0, 0}},
        false,
        {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x888888}, {0, 0, 0, 0, 0}, {0x112233, 0, 0, 0, 0}}, 32);
  }
  const Rows v24 = {{0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFEDCBA},
                    {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F},
                    {0xFFFFFF, 0x000000, 0x808080, 0x7F7F7F, 0xABCDEF}};
  {
    BmpLayout s;
    s.bits = 24;
    // Both row orders use v24 for values and for expectations, since PackRows places the rows.
    add("24bit bottom-up", s, v24, false, v24, 24);
    add("24bit top-down", s, v24, true, v24, 24);
    BmpLayout v5 = s;
    v5.headerSize = 124;
    add("24bit V5 header", v5, v24, false, v24, 24);
    BmpLayout os2 = s;
    os2.headerSize = 64;
    add("24bit OS/2 header", os2, v24, false, v24, 24);
    BmpLayout v3 = s;
    v3.headerSize = 56;
    add("24bit V3 header", v3, v24, true, v24, 24);
  }
  {
    BmpLayout s;
    s.bits = 32;
    add("32bit plain", s, v24, false, v24, 32);
    s.compression = BMP_BITFIELDS;
    s.masks = {0x0000FF, 0x00FF00, 0xFF0000};  // red in the low byte
    Rows swapped = v24;
    for (auto& r : swapped)
      for (auto& p : r) p = ((p & 0xFF) << 16) | (p & 0xFF00) | (p >> 16);
    add("32bit swapped bit fields", s, swapped, false, v24, 32);
    BmpLayout v5 = s;
    v5.headerSize = 124;
    v5.masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};  // R, G, B, A from the top
    Rows rgba = v24;
    for (auto& r : rgba)
      for (auto& p : r) p = (p << 8) | 0x80;
    add("32bit V5 RGBA bit fields", v5, rgba, true, v24, 32);
  }
  return cases;
}

TEST(BmpReader, DecodesEveryDepthAndHeader) {
  // Builds, decodes and compares each case. The ASSERTs on the size stop the case before the pixel
  // loop can index past expected.
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = MakeBmp(c.layout);
    TDibImage img = ReadBmp(file.data(), file.size());
    ASSERT_EQ(img.Width, int(c.expected[0].size()));
    ASSERT_EQ(img.Height, int(c.expected.size()));
    EXPECT_EQ(img.BitCount, c.bitCount);
    for (int y = 0; y < img.Height; ++y)
      for (int x = 0; x < img.Width; ++x)
        EXPECT_EQ(PixelRGB(img, x, y), c.expected[y][x]) << "at " << x << "," << y;
  }
}

// With the alpha mask in the top byte, the decoded row keeps alpha as the fourth byte of each
// four-byte pixel: 0x40 from the first pixel and 0xFF from the second.
TEST(BmpReader, KeepsAlphaOfBitFieldImages) {
  BmpLayout s;
  s.headerSize = 124;
  s.bits = 32;
  s.compression = BMP_BITFIELDS;
  s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  s.width = 2;
  s.height = 1;
  s.pixels = PackRows({{0x40112233, 0xFF445566}}, 32, false);
  std::vector<std::uint8_t> file = MakeBmp(s);
  TDibImage img = ReadBmp(file.data(), file.size());
  EXPECT_EQ(img.Row(0)[3], 0x40);
  EXPECT_EQ(img.Row(0)[7], 0xFF);
}

// Every prefix of a good file that cuts into the headers, the table or the
// pixels must raise, not read past the end.
TEST(BmpReader, RejectsEveryTruncation) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = MakeBmp(c.layout);
    int bits = c.layout.bits;
    // rowBytes and lastPad use the input depth. For example, 5 pixels at 24 bits take 15 bytes,
    // padded to 16, so lastPad is 1; at 1 bit, 1 byte pads to 4, so lastPad is 3. Prefixes short
    // only by the final row's padding are left out of the loop.
    std::size_t rowBytes = (std::size_t(c.layout.width) * bits + 7) / 8;
    std::size_t lastPad = ((rowBytes + 3) & ~std::size_t(3)) - rowBytes;
    // n runs from 0, the empty input, up to file.size() - lastPad - 1.
    for (std::size_t n = 0; n + lastPad < file.size(); ++n) {
      std::vector<std::uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(n));
      EXPECT_THROW(ReadBmp(cut.data(), cut.size()), EInvalidGraphic) << "prefix " << n;
    }
  }
}

struct BadCase {
  const char* name;
  std::function<void(BmpLayout&)> damage;
};

TEST(BmpReader, RejectsBadHeaders) {
  // Each damage is applied to a valid 3 x 2 24-bit base. The offset-past-the-end case turns off
  // padToOffset so that the file really ends before offBits.
  const BadCase cases[] = {
      {"bit count 3", [](BmpLayout& s) { s.bits = 3; }},
      {"bit count 0", [](BmpLayout& s) { s.bits = 0; }},
      {"unknown header size", [](BmpLayout& s) { s.headerSize = 44; }},
      {"RLE8 on 24 bits", [](BmpLayout& s) { s.compression = BMP_RLE8; }},
      {"RLE4 on 24 bits", [](BmpLayout& s) { s.compression = BMP_RLE4; }},
      {"bit fields on 24 bits", [](BmpLayout& s) { s.compression = BMP_BITFIELDS; }},
      {"JPEG compression", [](BmpLayout& s) { s.compression = 4; }},
      {"width zero", [](BmpLayout& s) { s.width = 0; }},
      {"width negative", [](BmpLayout& s) { s.width = -5; }},
      {"height zero", [](BmpLayout& s) { s.height = 0; }},
      {"height INT_MIN", [](BmpLayout& s) { s.height = INT32_MIN; }},
      {"pixels larger than the file", [](BmpLayout& s) { s.height = 4000; }},
      {"size overflows 64 bits", [](BmpLayout& s) { s.width = 0x7FFFFFFF, s.height = 0x7FFFFFFF; }},
      {"top-down size too big", [](BmpLayout& s) { s.width = 70000, s.height = -70000; }},
      {"pixel offset past the end", [](BmpLayout& s) { s.offBits = 100000, s.padToOffset = false; }},
      {"pixel offset inside the header", [](BmpLayout& s) { s.offBits = 20; }},
      {"table of the depth's count past the file", [](BmpLayout& s) { s.bits = 8, s.colorsUsed = 300; }},
      {"huge table on 24 bits", [](BmpLayout& s) { s.colorsUsed = 0x40000000; }},
      {"bit fields in an OS/2 header", [](BmpLayout& s) { s.headerSize = 64, s.bits = 16, s.compression = BMP_BITFIELDS; }},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout s;
    s.bits = 24;
    s.width = 3;
    s.height = 2;
    // Each row is 9 bytes padded to 12, and there are two rows.
    s.pixels.assign(24, 0x55);
    c.damage(s);
    std::vector<std::uint8_t> file = MakeBmp(s);
    EXPECT_THROW(ReadBmp(file.data(), file.size()), EInvalidGraphic);
  }
}

// A colour count past what the depth allows reads the depth's own count.
TEST(BmpReader, ColourCountPastTheDepthReadsTheDepthsCount) {
  struct CountCase {
    std::uint16_t bits;
    std::int64_t colorsUsed;
  };
  // Each count is one more than 1 << bits, or 0xFFFFFFFF. The file holds the full 2^bits table, so
  // index n - 1 must resolve through its last entry.
  for (const CountCase& c : {CountCase{1, 3}, CountCase{4, 17}, CountCase{8, 257}, CountCase{8, 0xFFFFFFFF}}) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.colorsUsed) + " colours");
    const int n = 1 << c.bits;
    BmpLayout s;
    s.bits = c.bits;
    s.colorsUsed = c.colorsUsed;
    // Entry i is i * 0x010101 ^ 0x5A3C00. For example, at 4 bits, index 15 gives 0x0F0F0F ^
    // 0x5A3C00 = 0x55330F.
    for (int i = 0; i < n; ++i) s.palette.push_back(C((std::uint32_t(i) * 0x010101u) ^ 0x5A3C00u));
    Rows values = {{std::uint32_t(n - 1), 0, 1}, {1, std::uint32_t(n - 1), 0}};
    s.width = 3;
    s.height = 2;
    s.pixels = PackRows(values, c.bits, false);
    std::vector<std::uint8_t> file = MakeBmp(s);
    TDibImage img = ReadBmp(file.data(), file.size());
    ASSERT_EQ(img.BitCount, c.bits);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(PixelRGB(img, x, y), (values[y][x] * 0x010101u) ^ 0x5A3C00u) << x << "," << y;
  }
}

TEST(BmpReader, RejectsWrongMagic) {
  BmpLayout s;
  s.width = 1;
  s.height = 1;
  s.pixels.assign(4, 0);
  std::vector<std::uint8_t> file = MakeBmp(s);
  // Overwrites the leading 'B'.
  file[0] = 'X';
  EXPECT_THROW(ReadBmp(file.data(), file.size()), EInvalidGraphic);
}

TEST(BmpReader, HonoursTheLimit) {
  BmpLayout s;
  s.width = 64;
  s.height = 64;
  // 64 rows of 192 bytes each, already a multiple of four, make 12288 bytes. A limit equal to that
  // loads and one byte less is refused, so the limit is inclusive.
  s.pixels.assign(64 * 64 * 3, 0);
  std::vector<std::uint8_t> file = MakeBmp(s);
  TBmpReadLimits small;
  small.MaxBytes = 64 * 64 * 3 - 1;
  EXPECT_THROW(ReadBmp(file.data(), file.size(), small), EInvalidGraphic);
  small.MaxBytes = 64 * 64 * 3;
  EXPECT_NO_THROW(ReadBmp(file.data(), file.size(), small));
}

// ---- Run-length files ------------------------------------------------------

BmpLayout Rle(std::uint16_t bits, int w, int h, std::vector<std::uint8_t> data) {
  BmpLayout s;
  s.bits = bits;
  // Any depth other than 8 picks RLE4. The palette is a grey ramp, index i to i * 0x010101, so
  // tests check indexes through Index rather than colours.
  s.compression = bits == 8 ? BMP_RLE8 : BMP_RLE4;
  s.width = w;
  s.height = h;
  for (int i = 0; i < (1 << bits); ++i) s.palette.push_back(C(std::uint32_t(i) * 0x010101));
  s.pixels = std::move(data);
  return s;
}

// Index of pixel (x, y), y = 0 at the top.
int Index(const TDibImage& img, int x, int y) {
  const std::uint8_t* row = img.Row(y);
  if (img.BitCount == 8) return row[x];
  // At 4 bits, two pixels share a byte, high nibble first; x = 3 is the low nibble of row[1].
  return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
}

TEST(BmpReader, DecodesRle8RunsLiteralsDeltasAndLineEnds) {
  // Bottom row: run of 3 x 7, literal 1 2 3 (padded), end of line.
  // Middle row: delta (2, 0) then run 2 x 9, end of line.
  // Top row: run 6 x 4, end of bitmap.
  BmpLayout s = Rle(8, 6, 3,
                  {3, 7, 0, 3, 1, 2, 3, 0, 0, 0,
                   0, 2, 2, 0, 2, 9, 0, 0,
                   6, 4, 0, 1});
  std::vector<std::uint8_t> file = MakeBmp(s);
  TDibImage img = ReadBmp(file.data(), file.size());
  // Rows are listed top first while the data starts at the bottom row. The two pixels the delta
  // skips and the two after the 9s stay 0.
  const int expected[3][6] = {{4, 4, 4, 4, 4, 4}, {0, 0, 9, 9, 0, 0}, {7, 7, 7, 1, 2, 3}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Index(img, x, y), expected[y][x]) << x << "," << y;
}

TEST(BmpReader, DecodesRle4AlternatingRunsAndOddLiterals) {
  // Bottom row: run of 5 alternating 1/2, literal of 3 nibbles 3 4 5 (2 bytes,
  // already even), end of line. Top row: run of 8 alternating F/E.
  BmpLayout s = Rle(4, 8, 2, {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 8, 0xFE, 0, 1});
  std::vector<std::uint8_t> file = MakeBmp(s);
  TDibImage img = ReadBmp(file.data(), file.size());
  // Top row first: the bottom row's run of 5 ends on 1, and the literal fills x = 5 to 7.
  const int expected[2][8] = {{15, 14, 15, 14, 15, 14, 15, 14}, {1, 2, 1, 2, 1, 3, 4, 5}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Index(img, x, y), expected[y][x]) << x << "," << y;
}

TEST(BmpReader, RejectsRunLengthDataLeavingTheImage) {
  // Each case replaces the data of a 4 x 3 picture whose base data is a run of four 1s and an end
  // of bitmap. The first case uses three line ends to step past all three rows before its run. The
  // 'delta past the top' case moves up 4 of 3 rows.
  const BadCase cases[] = {
      {"run past the last row", [](BmpLayout& s) { s.pixels = {0, 0, 0, 0, 0, 0, 4, 1, 0, 1}; }},
      {"literal cut short", [](BmpLayout& s) { s.pixels = {0, 4, 1}; }},
      {"delta past the right edge", [](BmpLayout& s) { s.pixels = {0, 2, 5, 0, 0, 1}; }},
      {"delta past the top", [](BmpLayout& s) { s.pixels = {0, 2, 0, 4, 0, 1}; }},
      {"delta then run on the row past the top", [](BmpLayout& s) { s.pixels = {0, 2, 0, 3, 1, 1, 0, 1}; }},
      {"delta cut short", [](BmpLayout& s) { s.pixels = {0, 2, 1}; }},
      {"top-down run-length", [](BmpLayout& s) { s.height = -3; }},
  };
  // The same byte sequences run under both codings, and each must be refused in both.
  for (int bits : {8, 4}) {
    for (const BadCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bits == 8 ? " (RLE8)" : " (RLE4)"));
      BmpLayout s = Rle(std::uint16_t(bits), 4, 3, {4, 1, 0, 1});
      c.damage(s);
      std::vector<std::uint8_t> file = MakeBmp(s);
      EXPECT_THROW(ReadBmp(file.data(), file.size()), EInvalidGraphic);
    }
  }
}

// Runs and literals past the row's end are clipped there (a common writer
// encodes the row padding as a run of index 0); the next row starts clean.
TEST(BmpReader, ClipsRunLengthRunsAtTheRowEnd) {
  struct ClipCase {
    const char* name;
    std::vector<std::uint8_t> data;
    int expected[2][4];  // top row first
  };
  // Each case has a 4 x 2 picture. In the padding case, the 2-pixel run of 0 after four 3s writes
  // nothing and does not spill into the top row, which the end of line then begins. In the
  // middle-of-row case, a run of 255 sevens from x = 1 fills only three pixels.
  const ClipCase cases[] = {
      {"run past the row end", {6, 3, 0, 0, 2, 5, 0, 1}, {{5, 5, 0, 0}, {3, 3, 3, 3}}},
      {"padding run after a full row", {4, 3, 2, 0, 0, 0, 4, 6, 0, 1}, {{6, 6, 6, 6}, {3, 3, 3, 3}}},
      {"run from the middle of the row", {1, 2, 255, 7, 0, 0, 1, 1, 0, 1}, {{1, 0, 0, 0}, {2, 7, 7, 7}}},
      {"literal past the row end", {0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 3, 9, 0, 1}, {{9, 9, 9, 0}, {1, 2, 3, 4}}},
  };
  for (int bits : {8, 4}) {
    for (const ClipCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bits == 8 ? " (RLE8)" : " (RLE4)"));
      std::vector<std::uint8_t> data = c.data;
      if (bits == 4) {
        // The same picture in RLE4: runs repeat one nibble, literals pack two.
        std::vector<std::uint8_t> d4;
        for (std::size_t i = 0; i < data.size();) {
          std::uint8_t n = data[i], v = data[i + 1];
          if (n) {
            // A run repeats one index, so the value goes into both nibbles; 7 becomes 0x77.
            d4.insert(d4.end(), {n, std::uint8_t(v << 4 | v)});
            i += 2;
          } else if (v >= 3) {
            // Packs the literal two indexes a byte, high nibble first, then pads to an even byte
            // count. For example, 1 to 6 gives 0x12, 0x34, 0x56, 0.
            std::vector<std::uint8_t> packed((v + 1) / 2, 0);
            for (int k = 0; k < v; ++k) packed[k / 2] |= std::uint8_t(data[i + 2 + k] << ((k & 1) ? 0 : 4));
            if (packed.size() & 1) packed.push_back(0);
            d4.insert(d4.end(), {0, v});
            d4.insert(d4.end(), packed.begin(), packed.end());
            // Skips the RLE8 literal together with its pad byte, which is present when v is odd.
            i += 2 + v + (v & 1);
          } else {
            // Copies the two-byte escapes as they are: end of line and end of bitmap, the only
            // escapes the cases hold.
            d4.insert(d4.end(), {0, v});
            i += 2;
          }
        }
        data = d4;
      }
      BmpLayout s = Rle(std::uint16_t(bits), 4, 2, data);
      std::vector<std::uint8_t> file = MakeBmp(s);
      TDibImage img = ReadBmp(file.data(), file.size());
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Index(img, x, y), c.expected[y][x]) << x << "," << y;
    }
  }
}

TEST(BmpReader, RunLengthDataWithoutEndCodeLeavesTheRestBlack) {
  // A 2 x 2 picture whose one run fills the bottom row, with no end code after it. The top row
  // must come out 0 rather than be refused.
  BmpLayout s = Rle(8, 2, 2, {2, 5});
  std::vector<std::uint8_t> file = MakeBmp(s);
  TDibImage img = ReadBmp(file.data(), file.size());
  EXPECT_EQ(Index(img, 0, 1), 5);
  EXPECT_EQ(Index(img, 1, 1), 5);
  EXPECT_EQ(Index(img, 0, 0), 0);
}

// End-of-line and delta records pass over pixels without writing them, a
// few bytes for any stretch: a picture whose records write only a sliver
// of its area claims what its data does not hold and is refused before it
// is allocated. One its runs fill, even half, loads, and so does a small
// one of line ends alone.
TEST(BmpReader, RunLengthDataMustWriteThePictureItClaims) {
  struct FillCase {
    const char* name;
    int w, h;
    int written;  // pixels each row's runs write, from its left
    bool loads;
  };
  const FillCase cases[] = {
      {"every pixel written", 2000, 2000, 2000, true},
      {"half of each row written", 2000, 2000, 1000, true},
      {"a small picture of line ends alone", 500, 500, 0, true},
      {"line ends alone", 10000, 10000, 0, false},
      {"one pixel a row", 4000, 4000, 1, false},
  };
  for (int bits : {8, 4}) {
    for (const FillCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bits == 8 ? " (RLE8)" : " (RLE4)"));
      std::vector<std::uint8_t> data;
      for (int y = 0; y < c.h; ++y) {
        // Covers written pixels with runs of at most 250, then adds an end of line. For example,
        // written 1000 gives four runs, 10 bytes a row; written 0 leaves the end of line alone, 2
        // bytes a row.
        for (int left = c.written; left > 0; left -= 250) data.insert(data.end(), {std::uint8_t(std::min(left, 250)), 0x55});
        data.insert(data.end(), {0, 0});
      }
      // A single end-of-bitmap record follows the last row.
      data.insert(data.end(), {0, 1});
      const std::vector<std::uint8_t> file = MakeBmp(Rle(std::uint16_t(bits), c.w, c.h, data));
      if (!c.loads) {
        EXPECT_THROW(ReadBmp(file.data(), file.size()), EInvalidGraphic);
        continue;
      }
      // Index 0x55 in RLE8, 5 (both nibbles) in RLE4.
      const int index = bits == 8 ? 0x55 : 5;
      const TDibImage img = ReadBmp(file.data(), file.size());
      // The bottom row's first pixel is written whenever written > 0. The top row's last pixel is
      // written only when runs span the full width.
      EXPECT_EQ(Index(img, 0, c.h - 1), c.written ? index : 0);
      EXPECT_EQ(Index(img, c.w - 1, 0), c.written == c.w ? index : 0);
    }
  }
}

// A run writes no further than its row's end, however many pixels it
// claims: a picture two pixels wide and a million or more rows tall, with a
// 255-pixel run every 255 rows, writes 2 of them each and is refused.
TEST(BmpReader, RunsCountOnlyThePixelsTheirRowsHold) {
  // The data comes from the shared hostile builder, and both heights must be refused.
  for (int rows : {1'000'000, 4'000'000}) {
    SCOPED_TRACE(rows);
    const hostile::Bytes file = hostile::Rle8RunsAndDeltas(2, rows, 255);
    EXPECT_THROW(ReadBmp(file.data(), file.size()), EInvalidGraphic);
  }
}

// ---- Writer ----------------------------------------------------------------

TEST(BmpWriter, RoundTripsEveryDepth) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = MakeBmp(c.layout);
    TDibImage img = ReadBmp(file.data(), file.size());
    // Decodes, writes and decodes again. Depth, the 565 flag, the palette and the raw bits must
    // all survive the writer.
    std::vector<std::uint8_t> written = WriteBmp(img);
    TDibImage back = ReadBmp(written.data(), written.size());
    EXPECT_EQ(back.BitCount, img.BitCount);
    EXPECT_EQ(back.Is565, img.Is565);
    EXPECT_EQ(back.Palette, img.Palette);
    EXPECT_EQ(back.Bits, img.Bits);
  }
}

TEST(BmpWriter, WritesTheFramesOthersExpect) {
  TDibImage img;
  img.Allocate(3, 2, 24);
  std::vector<std::uint8_t> f = WriteBmp(img);
  // 3 x 2 at 24 bits gives a 14-byte file header, a 40-byte info header and two rows of 9 bytes
  // padded to 12. f[2] and f[3] are bfSize's low 16 bits, 78. f[22] is the height's low byte, at
  // offset 14 + 8.
  ASSERT_EQ(f.size(), 14u + 40u + 2u * 12u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(f[2] | (f[3] << 8), int(f.size()));
  EXPECT_EQ(f[10], 54);  // pixels right after the 40-byte header
  EXPECT_EQ(f[14], 40);
  EXPECT_EQ(f[22], 2);  // positive height: bottom-up
}

TEST(BmpStream, ReadsExactlyOneFileOfBfSize) {
  BmpLayout a;
  a.width = 1;
  a.height = 1;
  // One 24-bit pixel plus one pad byte.
  a.pixels = {1, 2, 3, 0};
  BmpLayout b = a;
  b.pixels = {4, 5, 6, 0};
  std::vector<std::uint8_t> fa = MakeBmp(a), fb = MakeBmp(b);
  TMemoryStream ms;
  ms.WriteBuffer(fa.data(), std::int64_t(fa.size()));
  ms.WriteBuffer(fb.data(), std::int64_t(fb.size()));
  ms.SetPosition(0);
  // The first call must return only the first file and leave the stream at its end, so the second
  // call finds the second file.
  EXPECT_EQ(ReadBmpFileBytes(ms), fa);
  EXPECT_EQ(ms.Position(), std::int64_t(fa.size()));
  EXPECT_EQ(ReadBmpFileBytes(ms), fb);
}

// A wrong bfSize must neither make us allocate what it claims nor lose a
// bitmap whose writer left the field 0: the stream's end bounds the read.
TEST(BmpStream, BfSizeBeyondTheStreamOrZeroReadsWhatTheStreamHolds) {
  // Tries bfSize far past the stream, zero, and smaller than the headers. Each must yield exactly
  // the file's bytes, which must then decode.
  for (std::uint32_t field : {0x7FFFFFF0u, 0u, 5u}) {
    BmpLayout a;
    a.width = 1;
    a.height = 1;
    a.pixels = {1, 2, 3, 0};
    a.fileSizeField = field;
    std::vector<std::uint8_t> fa = MakeBmp(a);
    TMemoryStream ms;
    ms.WriteBuffer(fa.data(), std::int64_t(fa.size()));
    ms.SetPosition(0);
    std::vector<std::uint8_t> got = ReadBmpFileBytes(ms);
    EXPECT_EQ(got, fa) << "bfSize " << field;
    TDibImage img = ReadBmp(got.data(), got.size());
    EXPECT_EQ(img.Width, 1) << "bfSize " << field;
  }
}

TEST(BmpStream, RefusesAStreamTooShortForAnyHeader) {
  // A 14-byte file header, then only the first 2 bytes of a header whose size field says 12. The
  // stream holds too little even for that 12-byte header.
  const std::uint8_t bytes[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0};
  TMemoryStream ms;
  ms.WriteBuffer(bytes, sizeof bytes);
  ms.SetPosition(0);
  EXPECT_THROW(ReadBmpFileBytes(ms), EInvalidGraphic);
}

TEST(PackedDib, ReadsIconColourAndMask) {
  // 2 x 2 icon at 24 bits: header height 4 (colour + mask), mask rows 4 bytes.
  std::vector<std::uint8_t> d;
  // Appends the 40-byte info header field by field: size 40, width 2, height 4, planes 1 and depth
  // 24, then six zero 4-byte fields.
  Put(d, 40, 4);
  Put(d, 2, 4);
  Put(d, 4, 4);
  Put(d, 1, 2);
  Put(d, 24, 2);
  for (int i = 0; i < 6; ++i) Put(d, 0, 4);
  // Colour rows are 6 bytes padded to 8, and mask rows are 1 byte padded to 4; the mask follows
  // the colour rows.
  std::vector<std::uint8_t> colour = PackRows({{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF}}, 24, false);
  d.insert(d.end(), colour.begin(), colour.end());
  std::vector<std::uint8_t> mask = PackRows({{1, 0}, {0, 1}}, 1, false);
  d.insert(d.end(), mask.begin(), mask.end());
  TDibImage m;
  // The mask comes back through m, and img gets half the header's height.
  TDibImage img = ReadPackedDib(d.data(), d.size(), &m);
  ASSERT_EQ(img.Height, 2);
  EXPECT_EQ(PixelRGB(img, 0, 0), 0xFF0000u);
  EXPECT_EQ(PixelRGB(img, 1, 1), 0xFFFFFFu);
  // Mask bit 1 reads as white and 0 as black, with the top row listed first.
  EXPECT_EQ(PixelRGB(m, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(PixelRGB(m, 1, 0), 0u);
  EXPECT_EQ(PixelRGB(m, 1, 1), 0xFFFFFFu);
  d.resize(d.size() - 1);  // the mask of a 24-bit icon is required
  EXPECT_THROW(ReadPackedDib(d.data(), d.size(), &m), EInvalidGraphic);
}

// ---- TBitmap streaming rows between the file and its section --------------

TMemoryStream* StreamOf(const std::vector<std::uint8_t>& bytes, TMemoryStream& s) {
  s.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
  s.SetPosition(0);
  return &s;
}

TEST(BmpStream, BitmapsLoadEveryDepthAsTheReaderDecodesIt) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = MakeBmp(c.layout);
    const TDibImage want = ReadBmp(file.data(), file.size());
    // Behind some bytes of another record, and followed by more.
    std::vector<std::uint8_t> around = {1, 2, 3};
    around.insert(around.end(), file.begin(), file.end());
    around.insert(around.end(), {9, 9, 9, 9, 9});
    TMemoryStream s;
    StreamOf(around, s);
    s.SetPosition(3);
    TBitmap b;
    b.LoadFromStream(s);
    // LoadFromStream must consume exactly the file, leaving the five trailing bytes unread.
    EXPECT_EQ(s.Position(), std::int64_t(3 + file.size()));
    const TDibImage got = b.ToDib();
    EXPECT_EQ(got.BitCount, want.BitCount);
    EXPECT_EQ(got.Is565, want.Is565);
    EXPECT_EQ(got.Palette, want.Palette);
    EXPECT_EQ(got.Bits, want.Bits);
  }
}

TEST(BmpStream, BitmapsRefuseEveryTruncation) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = MakeBmp(c.layout);
    std::size_t rowBytes = (std::size_t(c.layout.width) * c.layout.bits + 7) / 8;
    std::size_t lastPad = ((rowBytes + 3) & ~std::size_t(3)) - rowBytes;
    // Uses the same prefix bounds as the reader's truncation test: the empty input up to the file
    // less its final row's padding, minus one byte.
    for (std::size_t n = 0; n + lastPad < file.size(); ++n) {
      std::vector<std::uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(n));
      TMemoryStream s;
      StreamOf(cut, s);
      TBitmap b;
      EXPECT_THROW(b.LoadFromStream(s), EInvalidGraphic) << "prefix " << n;
    }
  }
}

TEST(BmpStream, BitmapsSaveWhatTheWriterWrites) {
  // Each format, pfDevice included, at 13 x 7, so rows need padding at every depth except 32 bits.
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice}) {
    SCOPED_TRACE(int(f));
    TBitmap b(13, 7, f);
    for (int y = 0; y < 7; ++y) {
      auto* p = static_cast<std::uint8_t*>(b.ScanLine(y));
      // Fills RowBytes bytes of each row with a pattern that wraps in 8 bits. For example, x = 7,
      // y = 1 gives 259 + 11 = 270, which is stored as 14.
      for (int x = 0; x < b.RowBytes(); ++x) p[x] = std::uint8_t(x * 37 + y * 11);
    }
    TMemoryStream s;
    b.SaveToStream(s);
    const std::vector<std::uint8_t> want = WriteBmp(b.ToDib());
    ASSERT_EQ(s.Size(), std::int64_t(want.size()));
    // SaveToStream must match WriteBmp byte for byte, in size and content.
    EXPECT_EQ(std::memcmp(s.Memory(), want.data(), want.size()), 0);
    s.SetPosition(0);
    TBitmap back;
    back.LoadFromStream(s);
    // Read as the reader reads it: the last row's padding is not taken.
    EXPECT_EQ(back.ToDib().Bits, ReadBmp(want.data(), want.size()).Bits);
  }
}

}  // namespace
