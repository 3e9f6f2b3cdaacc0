// The BMP reader and writer and their run-length coders, on hand-built files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_paldlg.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/bmpfilt_rle.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/graphics/BmpFormat.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/ui/FormTestFixture.h"
#include "tests/support/HostileChunks.h"

namespace {

using BmpBytes = std::vector<std::uint8_t>;

// Appends the low 16 bits of v, low byte first, and drops any higher bits; 0x1234 becomes 0x34
// then 0x12, the little-endian order every BMP field uses.
void BmpPut16(BmpBytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
// Writes the low half and then the high half, so 0x11223344 comes out as 44 33 22 11; negative
// widths and heights cast to uint32 land as their two's-complement bytes.
void BmpPut32(BmpBytes& b, std::uint32_t v) {
  BmpPut16(b, v & 0xFFFF);
  BmpPut16(b, v >> 16);
}

// Describes one hand-built file for BmpBuild; the defaults are a single uncompressed 24-bit pixel
// behind a 40-byte header, so a test sets only the fields it exercises.
struct TBmpSpec {
  std::int32_t width = 1, height = 1;
  int bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t headerSize = 40;
  // Written to both the horizontal and the vertical resolution fields; 0 leaves the file with no
  // resolution.
  std::int32_t ppm = 0;
  // Goes to the colours-used field as given and is never derived from the palette size, so a test
  // can make the two disagree.
  std::uint32_t used = 0;
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::vector<std::uint32_t> masks;    // after the palette, or inside a long header
  BmpBytes pixels;
};

// A file header, the header, palette, masks and the pixel bytes given.
BmpBytes BmpBuild(const TBmpSpec& s) {
  // Collects everything that follows the 14-byte file header (info header, palette and masks), so
  // its size gives the pixel offset.
  BmpBytes h;
  BmpPut32(h, s.headerSize);
  // A 12-byte core header holds only 16-bit width, height, planes and depth, with no compression,
  // size or resolution fields.
  if (s.headerSize == 12) {
    BmpPut16(h, std::uint32_t(s.width));
    BmpPut16(h, std::uint32_t(s.height));
    BmpPut16(h, 1);
    BmpPut16(h, std::uint32_t(s.bits));
  } else {
    // The long header layout: width, height (negative for top-down), planes 1, depth, compression,
    // image byte count taken from the pixels, two resolutions, colours used and a zero
    // important-colours field.
    BmpPut32(h, std::uint32_t(s.width));
    BmpPut32(h, std::uint32_t(s.height));
    BmpPut16(h, 1);
    BmpPut16(h, std::uint32_t(s.bits));
    BmpPut32(h, s.compression);
    BmpPut32(h, std::uint32_t(s.pixels.size()));
    BmpPut32(h, std::uint32_t(s.ppm));
    BmpPut32(h, std::uint32_t(s.ppm));
    BmpPut32(h, s.used);
    BmpPut32(h, 0);
    // Masks sit inside the header only when it has room past the 40 standard bytes; resize then
    // pads with zeros up to the declared size, so a 108-byte header holds the three masks at
    // offset 40 followed by 56 zero bytes.
    if (s.headerSize >= 52)
      for (std::uint32_t m : s.masks) BmpPut32(h, m);
    h.resize(s.headerSize, 0);
  }
  // Entries go out blue, green, red from 0x00RRGGBB, with a zero fourth byte except under a core
  // header, whose entries are three bytes.
  for (std::uint32_t c : s.palette) {
    h.push_back(std::uint8_t(c));
    h.push_back(std::uint8_t(c >> 8));
    h.push_back(std::uint8_t(c >> 16));
    if (s.headerSize != 12) h.push_back(0);
  }
  // With a 40-byte header the masks follow the palette instead.
  if (s.headerSize < 52)
    for (std::uint32_t m : s.masks) BmpPut32(h, m);
  // The file header: signature, total size, a zero reserved field and the pixel offset. For the
  // default 1 x 1 file with four pixel bytes, the size is 14 + 40 + 4 = 58 and the offset is 54.
  BmpBytes f = {'B', 'M'};
  BmpPut32(f, std::uint32_t(14 + h.size() + s.pixels.size()));
  BmpPut32(f, 0);
  BmpPut32(f, std::uint32_t(14 + h.size()));
  f.insert(f.end(), h.begin(), h.end());
  f.insert(f.end(), s.pixels.begin(), s.pixels.end());
  return f;
}

// Holds what one BmpLoad produces; aborted is the flag the reader sets through the progress
// record, so a refused file shows up here rather than as an exception.
struct TBmpLoaded {
  TVQBitmap image;
  TIOParamsVals params{nullptr};
  bool aborted = false;
};

// Copies the bytes into a memory stream and reads them as a whole file with a file header, pixels
// included. native asks for palette indices instead of 24-bit colour. The reader's abort flag
// points at out.aborted.
void BmpLoad(const BmpBytes& file, TBmpLoaded& out, bool native = false) {
  TMemoryStream s;
  s.Write(file.data(), std::int64_t(file.size()));
  // Writing leaves the position at the end; without the rewind the reader would meet an empty
  // stream.
  s.SetPosition(0);
  out.params.NativePixelFormat = native;
  TVQProgressRec p;
  p.Aborting = &out.aborted;
  LoadBmpImage(s, &out.image, 0, false, false, p, out.params);
}

// Blue, green, red of every pixel, rows top first.
BmpBytes BmpRgbRows(TVQBitmap& b) {
  // Assumes three bytes a pixel, so it suits only vqRGB24 images; it copies width x 3 bytes of
  // each scanline and skips any row padding. Scanline 0 is the top row, as the bottom-up read
  // cases show.
  BmpBytes r;
  for (int y = 0; y < b.GetHeight(); ++y) {
    const Byte* p = b.GetScanline(y);
    r.insert(r.end(), p, p + b.GetWidth() * 3);
  }
  return r;
}

// The palette-index twin of BmpRgbRows: one byte a pixel, for vqPalette8 images.
BmpBytes BmpIndexRows(TVQBitmap& b) {
  BmpBytes r;
  for (int y = 0; y < b.GetHeight(); ++y) {
    const Byte* p = b.GetScanline(y);
    r.insert(r.end(), p, p + b.GetWidth());
  }
  return r;
}

// ---- run-length decoding ---------------------------------------------------------

struct TBmpRleCase {
  const char* name;
  // Chooses DecodeRle4 over DecodeRle8; expected always holds one index a byte because the image
  // is vqPalette8 either way.
  bool four;
  int width, height;
  // When false the first coded row is the bottom image row, as in the first case, where the run of
  // 5s lands in the second image row.
  bool topDown;
  BmpBytes data;
  BmpBytes expected;  // indices, image rows top first
};

// Traced case: in the delta case, {2,9} puts 9 at x 0 and 1 of the first coded row. {0,2,4,1}
// moves four right and one row on to x 6. {1,7} writes 7 there, and {0,1} ends. Because the image
// is bottom-up, the 7 lands in image row 0. In the padding cases an absolute run of odd byte
// length skips one filler byte (99, 0xEE) before the next record.
TEST(BmpRle, DecodesRunsDeltasAndAbsoluteRunsWithinTheImage) {
  const std::vector<TBmpRleCase> cases = {
      {"run, end of line, end of bitmap", false, 4, 2, false, {3, 5, 0, 0, 0, 1}, {0, 0, 0, 0, 5, 5, 5, 0}},
      {"same, top-down", false, 4, 2, true, {3, 5, 0, 0, 0, 1}, {5, 5, 5, 0, 0, 0, 0, 0}},
      {"delta to column 6 of the next row", false, 8, 2, false, {2, 9, 0, 2, 4, 1, 1, 7, 0, 1},
       {0, 0, 0, 0, 0, 0, 7, 0, 9, 9, 0, 0, 0, 0, 0, 0}},
      {"rle4 run alternates nibbles", true, 6, 1, false, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1, 0}},
      {"rle8 absolute run and padding byte", false, 5, 1, false, {0, 3, 10, 11, 12, 99, 1, 4},
       {10, 11, 12, 4, 0}},
      {"rle4 absolute run of five, three bytes and padding", true, 7, 1, false,
       {0, 5, 0x12, 0x34, 0x50, 0xEE, 1, 0x60}, {1, 2, 3, 4, 5, 6, 0}},
      {"rle8 pixels past the width are dropped", false, 2, 1, false, {1, 1, 1, 2, 1, 3, 1, 4},
       {1, 2}},
      {"rle4 pixels past the width are dropped", true, 2, 1, false, {4, 0x12, 1, 0x30}, {1, 2}},
      {"absolute run longer than the data", false, 8, 1, false, {0, 6, 1, 2}, {1, 2, 0, 0, 0, 0, 0, 0}},
      {"delta past the last row ends", false, 2, 2, true, {0, 2, 0, 5, 1, 9}, {0, 0, 0, 0}},
      {"end of line past the last row ends", false, 1, 1, false, {0, 0, 1, 9}, {0}},
      {"lone count byte", false, 2, 1, false, {1, 3, 2}, {3, 0}},
      {"delta far to the right then a run is dropped", false, 2, 1, false, {0, 2, 255, 0, 3, 6}, {0, 0}},
  };
  for (const TBmpRleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVQBitmap img;
    // Every index is set to 0 first, so untouched pixels can be listed as 0 in each expectation.
    img.Allocate(c.width, c.height, vqPalette8);
    for (int y = 0; y < c.height; ++y) std::fill_n(img.GetScanline(y), c.width, Byte(0));
    TVQProgressRec p;
    // A null palette makes the decoders store raw indices; the next test passes a palette instead.
    if (c.four)
      DecodeRle4(&img, c.data.data(), int(c.data.size()), c.topDown, p, nullptr);
    else
      DecodeRle8(&img, c.data.data(), int(c.data.size()), c.topDown, p, nullptr);
    EXPECT_EQ(BmpIndexRows(img), c.expected);
  }
}

// With a palette the decoder writes the colour of pal[index] into a 24-bit image. {2,5} fills row
// 0 with entry 5 and is followed by a line end. {1,5} writes one pixel of row 1 and another line
// end follows, so the last pixel stays 0,0,0. Progress comes as a percentage of rows.
TEST(BmpRle, PaletteFormStoresColoursAndReportsRows) {
  TRGBPixel pal[256] = {};
  pal[5] = TRGBPixel{1, 2, 3};
  TVQBitmap img;
  img.Allocate(2, 2, vqRGB24);
  std::vector<int> seen;
  bool abort = false;
  TVQProgressRec p;
  p.Aborting = &abort;
  p.OnProgress = [&](TObject*, int per) { seen.push_back(per); };
  const BmpBytes data = {2, 5, 0, 0, 1, 5, 0, 0};
  DecodeRle8(&img, data.data(), int(data.size()), true, p, pal);
  EXPECT_EQ(BmpRgbRows(img), (BmpBytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 0}));
  // After the first end of line: Trunc(2 x 50); the second leaves no row.
  EXPECT_EQ(seen, std::vector<int>{100});
}

// ---- run-length encoding ---------------------------------------------------------

struct TBmpEncodeCase {
  const char* name;
  bool four;
  BmpBytes row;
  BmpBytes expected;
};

// Rules the expectations show: runs are capped at 255 (300 equal bytes become 255 and 45). Two or
// fewer leftover RLE8 pixels go out as runs of one, while three or more become an absolute record.
// Odd-length absolute data is padded to two bytes. Each row ends with the line end 0,0 and no
// end-of-bitmap. In RLE4, one or two literals become a run whose byte holds both nibbles.
TEST(BmpRle, EncodesRowsAsGiven) {
  // 257 alternating indices: one absolute record of 255 bytes plus a filler byte, then index 255
  // (1) and index 256 (0) left over as single-pixel runs.
  BmpBytes long8(300, 4);
  BmpBytes lit8;
  for (int i = 0; i < 257; ++i) lit8.push_back(Byte(i & 1));
  BmpBytes lit8Code = {0, 255};
  lit8Code.insert(lit8Code.end(), lit8.begin(), lit8.begin() + 255);
  lit8Code.push_back(0);  // 255 bytes: padded
  lit8Code.insert(lit8Code.end(), {1, 1, 1, 0, 0, 0});
  const std::vector<TBmpEncodeCase> cases = {
      {"run then two literals", false, {7, 7, 7, 1, 2}, {3, 7, 1, 1, 1, 2, 0, 0}},
      {"rle4 three literals", true, {1, 2, 3}, {0, 3, 0x12, 0x30, 0, 0}},
      {"rle4 five literals padded", true, {1, 2, 3, 4, 5}, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0}},
      {"rle8 three literals padded", false, {1, 2, 3}, {0, 3, 1, 2, 3, 0, 0, 0}},
      {"rle8 four literals", false, {1, 2, 3, 4}, {0, 4, 1, 2, 3, 4, 0, 0}},
      {"300 equal", false, long8, {255, 4, 45, 4, 0, 0}},
      {"rle4 run in both nibbles", true, {7, 7, 7}, {3, 0x77, 0, 0}},
      {"rle4 one literal", true, {9}, {1, 0x90, 0, 0}},
      {"rle4 two literals", true, {1, 2}, {2, 0x12, 0, 0}},
      {"empty row", false, {}, {0, 0}},
      {"257 alternating literals", false, lit8, lit8Code},
  };
  for (const TBmpEncodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Ten bytes a pixel plus two leaves ample room for any record mix; the return value is the
    // byte count actually written.
    BmpBytes out(c.row.size() * 10 + 2);
    const int n = c.four ? EncodeRle4Row(c.row.data(), int(c.row.size()), out.data())
                         : EncodeRle8Row(c.row.data(), int(c.row.size()), out.data());
    out.resize(std::size_t(n));
    EXPECT_EQ(out, c.expected);
  }
}

// The row mixes runs of two and four with literal stretches, so both record kinds and the RLE4
// nibble packing must survive a decode; the decoder stops at n bytes since the encoder writes no
// end-of-bitmap.
TEST(BmpRle, EncodedRowsDecodeToTheSameIndices) {
  const BmpBytes row = {3, 3, 1, 2, 5, 5, 5, 5, 0, 1, 2, 3, 4, 4, 9};
  for (bool four : {false, true}) {
    SCOPED_TRACE(four);
    BmpBytes code(row.size() * 10 + 2);
    const int n = four ? EncodeRle4Row(row.data(), int(row.size()), code.data())
                       : EncodeRle8Row(row.data(), int(row.size()), code.data());
    TVQBitmap img;
    img.Allocate(int(row.size()), 1, vqPalette8);
    TVQProgressRec p;
    if (four)
      DecodeRle4(&img, code.data(), n, true, p, nullptr);
    else
      DecodeRle8(&img, code.data(), n, true, p, nullptr);
    EXPECT_EQ(BmpIndexRows(img), row);
  }
}

// ---- reading ------------------------------------------------------------------

struct TBmpReadCase {
  const char* name;
  TBmpSpec spec;
  BmpBytes expected;  // blue, green, red, rows top first
};

// Rows are padded to four bytes: two 24-bit pixels take 6 bytes plus 2 of padding. A positive
// height is bottom-up, so the first file row (1..6) is the last image row.
TEST(BmpRead, DecodesEveryDepth) {
  const BmpBytes twoRows24 = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  TBmpSpec s24;
  s24.width = 2, s24.height = 2, s24.pixels = twoRows24;
  TBmpSpec s24td = s24;
  s24td.height = -2;
  TBmpSpec s32;
  // One 32-bit pixel; the fourth byte, 99, must not reach the image.
  s32.bits = 32, s32.pixels = {10, 20, 30, 99};
  TBmpSpec s16;
  // 0x7FFF sets every 5-bit field, and 0x0421 holds 1 in each; 1 of 5 bits repeated into 8 bits
  // gives 00001000 = 8.
  s16.width = 2, s16.bits = 16, s16.pixels = {0xFF, 0x7F, 0x21, 0x04};
  TBmpSpec s565 = s16;
  // With 5-6-5 masks, 0x0820 is red 1 and green 1 of 6 bits, which widen to 8 and 4; blue is 0.
  s565.compression = 3, s565.masks = {0xF800, 0x07E0, 0x001F}, s565.pixels = {0xFF, 0xFF, 0x20, 0x08};
  TBmpSpec s565v4 = s565;
  s565v4.headerSize = 108;
  TBmpSpec s8;
  s8.width = 4, s8.bits = 8, s8.used = 3, s8.palette = {0x030201, 0x060504, 0x090807};
  // Index 200 lies past the three palette entries and must come out black.
  s8.pixels = {1, 0, 2, 200};
  TBmpSpec s4;
  // Width 3 at 4 bits: 0x12, 0x00 give indices 1, 2, 0, and the two zero bytes pad the row to
  // four.
  s4.width = 3, s4.bits = 4, s4.used = 3, s4.palette = {0x030201, 0x060504, 0x090807}, s4.pixels = {0x12, 0x00, 0, 0};
  TBmpSpec core;
  // Core header: 0x40 is bits 0 then 1 for the two pixels, and palette entries are three bytes.
  core.headerSize = 12, core.width = 2, core.bits = 1, core.palette = {0x112233, 0x445566}, core.pixels = {0x40, 0, 0, 0};
  TBmpSpec rle8;
  rle8.width = 3, rle8.height = 2, rle8.bits = 8, rle8.compression = 1, rle8.used = 2;
  // {3,1} fills the bottom row with index 1. A line end follows, then a delta of one column, one
  // pixel of index 0 at x 1 of the top row, and the end. The skipped pixels read as black, not as
  // entry 0, whose blue is 1.
  rle8.palette = {0x000001, 0x000002}, rle8.pixels = {3, 1, 0, 0, 0, 2, 1, 0, 1, 0, 0, 1};
  TBmpSpec rle4;
  rle4.width = 4, rle4.bits = 4, rle4.compression = 2, rle4.used = 2;
  // A run of four alternating the two nibbles 0 and 1 gives indices 0,1,0,1, whose blues are 1 and
  // 2.
  rle4.palette = {0x000001, 0x000002}, rle4.pixels = {4, 0x01, 0, 1};
  const std::vector<TBmpReadCase> cases = {
      {"24-bit bottom-up", s24, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
      {"24-bit top-down", s24td, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"32-bit drops the fourth byte", s32, {10, 20, 30}},
      // Fields fill 8 bits by repeating their bits: 31 of 5 bits is 255.
      {"16-bit 5-5-5", s16, {0xFF, 0xFF, 0xFF, 8, 8, 8}},
      {"16-bit bit fields 5-6-5", s565, {0xFF, 0xFF, 0xFF, 0, 4, 8}},
      {"16-bit bit fields inside a 108-byte header", s565v4, {0xFF, 0xFF, 0xFF, 0, 4, 8}},
      {"8-bit palette, index past it is black", s8, {4, 5, 6, 1, 2, 3, 7, 8, 9, 0, 0, 0}},
      {"4-bit palette", s4, {4, 5, 6, 7, 8, 9, 1, 2, 3}},
      {"rle8 with a delta", rle8, {0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0}},
      {"rle4", rle4, {1, 0, 0, 2, 0, 0, 1, 0, 0, 2, 0, 0}},
      // Two colours other than black and white are kept as colours.
      {"1-bit core header", core, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44}},
  };
  for (const TBmpReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBmpLoaded l;
    BmpLoad(BmpBuild(c.spec), l);
    ASSERT_FALSE(l.aborted);
    // Without the native flag every depth, palettes included, is expanded to 24-bit.
    ASSERT_EQ(l.image.GetPixelFormat(), vqRGB24);
    EXPECT_EQ(BmpRgbRows(l.image), c.expected);
  }
  // The core 1-bit file: OS/2 version, default resolution.
  TBmpLoaded l;
  // The 12-byte header maps to version 2, and having no resolution field it reports 300 dpi.
  BmpLoad(BmpBuild(core), l);
  ASSERT_FALSE(l.aborted);
  EXPECT_EQ(l.params.BmpVersion, 2);
  EXPECT_EQ(l.params.DpiX(), 300);
  ASSERT_EQ(l.params.ColorMapCount(), 2);
  EXPECT_EQ(l.params.ColorMap()[1], (TRGBPixel{0x66, 0x55, 0x44}));
}

// A black-then-white palette keeps the bits (0xA5, 0xC0) in a 1-bit image, while white-then-black
// inverts whole bytes, padding bits too: 0xC0 becomes 0x3F.
TEST(BmpRead, OneBitWhiteThenBlackIsInverted) {
  struct {
    std::vector<std::uint32_t> palette;
    Byte first, second;
  } cases[] = {{{0x000000, 0xFFFFFF}, 0xA5, 0xC0}, {{0xFFFFFF, 0x000000}, 0x5A, 0x3F}};
  for (const auto& c : cases) {
    TBmpSpec s;
    s.width = 10, s.bits = 1, s.used = 2, s.palette = c.palette, s.pixels = {0xA5, 0xC0, 0, 0};
    TBmpLoaded l;
    BmpLoad(BmpBuild(s), l);
    ASSERT_FALSE(l.aborted);
    ASSERT_EQ(int(l.image.GetPixelFormat()), int(vqBits1));
    EXPECT_EQ(l.image.GetScanline(0)[0], c.first);
    EXPECT_EQ(l.image.GetScanline(0)[1], c.second);
  }
}

// Two colours other than black and white are a palette (native) or
// 24-bit picture of those colours, not black and white bits.
TEST(BmpRead, OneBitOfTwoColoursKeepsThem) {
  TBmpSpec s;
  // Width 10 needs two bytes a row, padded to four. The top row comes from 0x0F, 0x40: bits 0000
  // 1111 01 give indices 0,0,0,0,1,1,1,1,0,1.
  s.width = 10, s.height = 2, s.bits = 1, s.used = 2, s.palette = {0x783C1E, 0x6E288C};
  s.pixels = {0xA5, 0xC0, 0, 0, 0x0F, 0x40, 0, 0};  // the bottom row first
  for (bool native : {false, true}) {
    SCOPED_TRACE(native ? "native" : "24-bit");
    TBmpLoaded l;
    BmpLoad(BmpBuild(s), l, native);
    ASSERT_FALSE(l.aborted);
    ASSERT_EQ(int(l.image.GetPixelFormat()), int(native ? vqPalette8 : vqRGB24));
    if (native) {
      EXPECT_EQ(l.image.PaletteCount(), 2);
      EXPECT_EQ(BmpIndexRows(l.image), (BmpBytes{0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1}));
    }
    // TRGBPixel lists blue, green, red, so 0x783C1E reads back as 0x1E, 0x3C, 0x78; GetPixelRGB
    // takes x then y.
    const TRGBPixel brown{0x1E, 0x3C, 0x78}, purple{0x8C, 0x28, 0x6E};
    EXPECT_EQ(l.image.GetPixelRGB(0, 0), brown);
    EXPECT_EQ(l.image.GetPixelRGB(4, 0), purple);
    EXPECT_EQ(l.image.GetPixelRGB(8, 0), brown);
    EXPECT_EQ(l.image.GetPixelRGB(9, 0), purple);
    EXPECT_EQ(l.image.GetPixelRGB(0, 1), purple);
    EXPECT_EQ(l.image.GetPixelRGB(1, 1), brown);
  }
}

// A native read keeps the raw indices and only the file's own palette entries, two here.
TEST(BmpRead, NativeFormatKeepsIndicesAndPalette) {
  TBmpSpec s;
  s.width = 3, s.bits = 8, s.used = 2, s.palette = {0x030201, 0x060504}, s.pixels = {1, 0, 1, 0};
  TBmpLoaded l;
  BmpLoad(BmpBuild(s), l, true);
  ASSERT_EQ(l.image.GetPixelFormat(), vqPalette8);
  EXPECT_EQ(BmpIndexRows(l.image), (BmpBytes{1, 0, 1}));
  TRGBPixel c;
  l.image.GetPaletteColor(1, c);
  EXPECT_EQ(c, (TRGBPixel{4, 5, 6}));
  EXPECT_EQ(l.image.PaletteColors, 2);
}

// The colour count is the used field when it is nonzero and within 1 << bits, and 1 << bits
// otherwise: 200 used at 4 bits gives 16, and 300 at 8 bits gives 256.
TEST(BmpRead, ThePaletteCountIsTheFilesOwn) {
  struct {
    int bits;
    std::uint32_t used;
    int entries;  // written after the header
    int colours;
  } cases[] = {{8, 16, 16, 16}, {8, 0, 256, 256}, {4, 0, 16, 16}, {4, 5, 5, 5},
               {4, 200, 200, 16}, {8, 300, 256, 256}, {8, 2, 2, 2}, {4, 2, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.used) + " used");
    TBmpSpec s;
    // Two pixels, one row padded to four bytes: indices 16 and 0 at 8 bits, or 1 and 0 at 4 bits.
    s.width = 2, s.bits = c.bits, s.used = c.used, s.pixels = {0x10, 0, 0, 0};
    // Grey entries i x 0x010101, wrapping after 256.
    for (int i = 0; i < c.entries; ++i) s.palette.push_back(std::uint32_t(0x010101 * (i % 256)));
    TBmpLoaded l;
    BmpLoad(BmpBuild(s), l, true);
    ASSERT_FALSE(l.aborted);
    ASSERT_EQ(l.image.GetPixelFormat(), vqPalette8);
    EXPECT_EQ(l.image.PaletteColors, c.colours);
    EXPECT_EQ(l.image.PaletteCount(), c.colours);
    EXPECT_EQ(std::min(l.params.ColorMapCount(), 1 << c.bits), c.colours);
  }
}

// A viewer shows a loaded palette picture's own entries in the palette
// dialog, fed from the image's palette and its count: a 16-colour file gives
// 16 swatches and a 2-colour one 2, none past them.
class BmpPaletteDialog : public FormsTest {
 protected:
  // Each test starts the imaging library and ends it afterwards, as the dialog and TPictoraIO
  // need.
  void SetUp() override { StartImagingLibrary(); }
  void TearDown() override { EndImagingLibrary(); }
};

TEST_F(BmpPaletteDialog, AShortPaletteShowsItsOwnSwatchesOnly) {
  for (int n : {16, 2}) {
    SCOPED_TRACE(n);
    TBmpSpec s;
    s.width = 16, s.bits = 8, s.used = std::uint32_t(n);
    // Entry i has red 16 i, green 15 (15 - i) and blue 0x30, so every entry differs and the last
    // can be checked.
    for (int i = 0; i < n; ++i) s.palette.push_back(std::uint32_t(0x00100000 * i + 0x0F00 * (15 - i) + 0x30));
    // Cycles the pixels through every entry so each one is used.
    for (int i = 0; i < 16; ++i) s.pixels.push_back(std::uint8_t(i % n));
    const BmpBytes file = BmpBuild(s);
    TMemoryStream m;
    m.Write(file.data(), std::int64_t(file.size()));
    m.SetPosition(0);
    // Loads through the component rather than LoadBmpImage, as a viewer would, with indices kept.
    TPictoraIO io(nullptr);
    io.Parameters()->NativePixelFormat = true;
    io.LoadFromStreamFormat(&m, ioBMP);
    ASSERT_FALSE(io.Aborting);
    TVQBitmap* image = io.Image();
    ASSERT_EQ(image->GetPixelFormat(), vqPalette8);
    std::unique_ptr<TPictoraPaletteDialog> dialog(TCustomForm::New<TPictoraPaletteDialog>(nullptr));
    dialog->SetPalette(image->Palette(), image->PaletteCount());
    // Centre of the swatch rectangle for an index. SwatchAt must return that index for swatch n -
    // 1 and -1 for swatch n, which lies past the palette's own count.
    auto centre = [](int index) {
      const TRect r = TPictoraPaletteDialog::SwatchRect(index);
      return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    };
    EXPECT_EQ(dialog->SwatchAt(centre(n - 1).X, centre(n - 1).Y), n - 1);
    EXPECT_EQ(dialog->SwatchAt(centre(n).X, centre(n).Y), -1);
    const std::uint32_t last = s.palette.back();
    EXPECT_EQ(image->Palette()[n - 1], (TRGBPixel{Byte(last), Byte(last >> 8), Byte(last >> 16)}));
  }
}

// From the table: 40-byte headers give version 1, 64 give 3, and 108 give 0. 3937 pixels a metre
// round to 100 dpi and 11811 to 300; 0 defaults to 300. 300 used at 8 bits reports 256 even with
// no entries written.
TEST(BmpRead, HeaderFieldsGoToTheParameters) {
  struct {
    std::uint32_t headerSize;
    std::int32_t ppm;
    std::uint32_t used;
    int version, dpi, colours;
  } cases[] = {{40, 0, 300, 1, 300, 256}, {64, 3937, 0, 3, 100, 256}, {108, 11811, 2, 0, 300, 2}};
  for (const auto& c : cases) {
    TBmpSpec s;
    s.headerSize = c.headerSize, s.ppm = c.ppm, s.used = c.used, s.bits = 8, s.pixels = {0, 0, 0, 0};
    s.palette.assign(c.used == 300 ? 0 : c.colours, 0x102030);
    TBmpLoaded l;
    BmpLoad(BmpBuild(s), l);
    ASSERT_FALSE(l.aborted);
    EXPECT_EQ(l.params.BmpVersion, c.version);
    EXPECT_EQ(l.params.DpiX(), c.dpi);
    EXPECT_EQ(l.params.ColorMapCount(), c.colours);
    EXPECT_EQ(l.params.BitsPerSample, 8);
    EXPECT_EQ(l.params.SamplesPerPixel, 1);
  }
}

// Each file breaks one rule: a wrong signature, a 100000-square area, a negative width, a pixel
// offset set to 240 via its low byte at offset 10 in a 58-byte file, a header size of 8, or four
// bytes only.
TEST(BmpRead, HostileFilesSetTheAbortFlag) {
  TBmpSpec ok;
  ok.pixels = {1, 2, 3, 0};
  BmpBytes notBm = BmpBuild(ok);
  notBm[0] = 'X';
  TBmpSpec huge = ok;
  huge.width = 100000, huge.height = 100000;
  TBmpSpec negative = ok;
  negative.width = -5;
  BmpBytes pastEnd = BmpBuild(ok);
  pastEnd[10] = 0xF0;
  BmpBytes shortHeader = BmpBuild(ok);
  shortHeader[14] = 8;
  const BmpBytes truncated = {'B', 'M', 0, 0};
  const std::vector<std::pair<const char*, BmpBytes>> cases = {
      {"not BM", notBm},      {"huge", BmpBuild(huge)},        {"negative width", BmpBuild(negative)},
      {"offset past end", pastEnd}, {"header of 8 bytes", shortHeader}, {"truncated header", truncated},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TBmpLoaded l;
    BmpLoad(bytes, l);
    EXPECT_TRUE(l.aborted);
  }
}

// Both BMP readers apply one rule to run-length files: records that cannot
// write the picture they claim (line ends and deltas pass over any area
// for a few bytes, and a run writes no further than its row's end) are
// refused before the picture is allocated; those that write enough of it
// load in both.
TEST(BmpRead, RunLengthFilesAreRefusedAsTheFrameworksReaderRefusesThem) {
  // Rows of `written` pixels of index 5 from their left, each ended by a
  // line end, in RLE8 or RLE4.
  auto filled = [](int bits, int w, int h, int written) {
    // Each row gets runs of at most 250 index-5 pixels (0x55 puts 5 in both RLE4 nibbles) covering
    // written pixels, then a line end. The whole file closes with end of bitmap, and written 0
    // leaves rows of line ends alone.
    TBmpSpec s;
    s.width = w, s.height = h, s.bits = bits, s.compression = bits == 8 ? 1 : 2;
    for (int i = 0; i < (1 << bits); ++i) s.palette.push_back(std::uint32_t(i) * 0x010101);
    for (int y = 0; y < h; ++y) {
      for (int left = written; left > 0; left -= 250)
        s.pixels.insert(s.pixels.end(), {std::uint8_t(std::min(left, 250)), std::uint8_t(bits == 8 ? 5 : 0x55)});
      s.pixels.insert(s.pixels.end(), {0, 0});
    }
    s.pixels.insert(s.pixels.end(), {0, 1});
    return BmpBuild(s);
  };
  struct TRleFileCase {
    std::string name;
    BmpBytes file;
    bool loads;
    int width = 0;
    Byte bottomLeft = 0;  // grey of the first pixel of the bottom row
  };
  std::vector<TRleFileCase> cases;
  for (int bits : {8, 4}) {
    const std::string depth = bits == 8 ? " (RLE8)" : " (RLE4)";
    // bottomLeft is the blue of grey 5, or 0 where no pixel was written.
    cases.push_back({"every pixel written" + depth, filled(bits, 2000, 2000, 2000), true, 2000, 5});
    cases.push_back({"half of each row written" + depth, filled(bits, 2000, 2000, 1000), true, 2000, 5});
    cases.push_back({"a small picture of line ends alone" + depth, filled(bits, 500, 500, 0), true, 500, 0});
    // 16 million pixels from about four bytes a row is refused by both readers.
    cases.push_back({"one pixel a row" + depth, filled(bits, 4000, 4000, 1), false});
  }
  cases.push_back({"10000 line ends claiming 10000 x 10000", hostile::Rle8Lines(10000, 10000, 10000), false});
  for (int rows : {1'000'000, 4'000'000})
    cases.push_back({"a 255-pixel run every 255 rows, 2 pixels wide, " + std::to_string(rows) + " rows",
                     hostile::Rle8RunsAndDeltas(2, rows, 255), false});
  for (const TRleFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool frameworkLoads = true;
    try {
      // The framework's ReadBmp signals refusal with EInvalidGraphic; any other exception would
      // fail the test.
      ReadBmp(c.file.data(), c.file.size());
    } catch (const EInvalidGraphic&) {
      frameworkLoads = false;
    }
    EXPECT_EQ(frameworkLoads, c.loads);
    TBmpLoaded l;
    // Taken before the load so a refused file can be shown to hand out no picture memory at all.
    const PictureMemoryCount before = PictureMemoryHandedOut();
    BmpLoad(c.file, l);
    EXPECT_EQ(!l.aborted, c.loads);
    if (c.loads) {
      ASSERT_EQ(l.image.GetWidth(), c.width);
      // The last scanline is the bottom row, the first the file writes.
      EXPECT_EQ(l.image.GetScanline(l.image.GetHeight() - 1)[0], c.bottomLeft);
      continue;
    }
    EXPECT_TRUE(l.image.IsEmpty());
    EXPECT_EQ(PictureMemoryHandedOut().bytes - before.bytes, 0);
  }
}

// Photo-like run-length files past a megapixel: every row a chain of
// literal (absolute) records, an odd count of 255 and then the row's rest,
// the last ending at the row's end or running one pixel past it (that
// pixel is dropped, as a run past the end is). Both readers count what a
// literal writes at the file's depth (an RLE4 literal holds two pixels a
// byte, an RLE8 one one), so such files load whole, every pixel in place.
TEST(BmpRead, LiteralRunsAreReadAtTheFilesDepth) {
  // 1100 x 1000 is 1.1 million pixels, past 1 << 20 = 1048576.
  constexpr int kW = 1100, kH = 1000, kChunk = 255;
  static_assert(std::int64_t(kW) * kH > (std::int64_t(1) << 20), "past the area that loads unchecked");
  // Neighbours always differ, so a writer would code them as literals.
  const auto index = [](int bits, int x, int fileRow) {
    // Indices step by one along x (mod 256 or 16), so neighbours never match.
    return Byte(bits == 8 ? (x + 3 * fileRow) & 255 : (x + fileRow) & 15);
  };
  const auto literals = [&](int bits, bool onePast) {
    TBmpSpec s;
    s.width = kW, s.height = kH, s.bits = bits, s.compression = bits == 8 ? 1 : 2;
    for (int i = 0; i < (1 << bits); ++i) s.palette.push_back(std::uint32_t(i) * 0x010101);
    for (int k = 0; k < kH; ++k) {
      for (int x = 0; x < kW; x += kChunk) {
        // Records start at x 0, 255, 510, 765 and 1020; the last holds 80 pixels, or 81 when
        // onePast, since only x 1020 reaches the row's end.
        const int n = std::min(kChunk, kW - x) + (onePast && x + kChunk >= kW ? 1 : 0);
        s.pixels.insert(s.pixels.end(), {0, Byte(n)});
        std::size_t bytes = 0;
        for (int j = 0; j < n; ++j) {
          const Byte v = index(bits, x + j, k);
          if (bits == 8) {
            s.pixels.push_back(v), ++bytes;
          } else if (j % 2 == 0) {
            // Even pixels take the high nibble of a new byte, and odd ones are ORed into the low
            // nibble of that byte.
            s.pixels.push_back(Byte(v << 4)), ++bytes;
          } else {
            s.pixels.back() |= v;
          }
        }
        // Absolute data must end on a two-byte boundary: 255 RLE8 bytes or 41 RLE4 bytes get a
        // filler.
        if (bytes & 1) s.pixels.push_back(0);
      }
      s.pixels.insert(s.pixels.end(), {0, 0});
    }
    s.pixels.insert(s.pixels.end(), {0, 1});
    return BmpBuild(s);
  };
  for (int bits : {8, 4}) {
    for (bool onePast : {false, true}) {
      SCOPED_TRACE(testing::Message() << "RLE" << bits << (onePast ? ", last literal one past the row" : ""));
      const BmpBytes file = literals(bits, onePast);
      bool frameworkLoads = true;
      try {
        EXPECT_EQ(ReadBmp(file.data(), file.size()).Width, kW);
      } catch (const EInvalidGraphic&) {
        frameworkLoads = false;
      }
      EXPECT_TRUE(frameworkLoads);
      TBmpLoaded l;
      BmpLoad(file, l, true);
      EXPECT_FALSE(l.aborted);
      // Checked before the scan so a wrongly sized or formatted image is never indexed past its
      // rows.
      if (l.image.GetWidth() != kW || l.image.GetHeight() != kH || l.image.GetPixelFormat() != vqPalette8) {
        ADD_FAILURE() << "not loaded as a " << kW << " x " << kH << " picture of indices";
        continue;
      }
      int wrong = 0;
      for (int k = 0; k < kH; ++k) {
        // File row k is image row kH - 1 - k because the file is bottom-up.
        const Byte* row = l.image.GetScanline(kH - 1 - k);
        for (int x = 0; x < kW; ++x) wrong += row[x] != index(bits, x, k);
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(BmpRead, TruncatedPixelsEndQuietly) {
  TBmpSpec s;
  s.width = 2, s.height = 3, s.bits = 8, s.compression = 1, s.used = 2, s.palette = {0x000001, 0x000002};
  // {2,1} writes two pixels of index 1 into the bottom row, and the lone 0 that follows is ignored
  // without an abort.
  s.pixels = {2, 1, 0};  // a pair cut in half
  TBmpLoaded l;
  BmpLoad(BmpBuild(s), l);
  EXPECT_FALSE(l.aborted);
  EXPECT_EQ(l.image.GetScanline(2)[0], 2);  // blue of index 1
  EXPECT_EQ(l.image.GetScanline(0)[0], 0);
}

// ---- writing -----------------------------------------------------------------

BmpBytes BmpSave(TVQBitmap& img, TIOParamsVals& params, bool& aborted) {
  // The writer reports failure only through the aborted flag; the stream is rewound before reading
  // since writing leaves it at the end.
  TMemoryStream s;
  TVQProgressRec p;
  p.Aborting = &aborted;
  SaveBmpImage(s, &img, params, p);
  BmpBytes out(std::size_t(s.Size()));
  s.SetPosition(0);
  s.Read(out.data(), std::int64_t(out.size()));
  return out;
}

// Two one-pixel rows of 3 bytes, each padded to 4, give 8 image bytes and a file of 14 + 40 + 8 =
// 62. No palette is written, and the header records 300 dpi as 11811 pixels a metre.
TEST(BmpWrite, TwentyFourBitBytesAreHandWorked) {
  TVQBitmap img;
  img.Allocate(1, 2, vqRGB24);
  img.GetScanline(0)[0] = 1, img.GetScanline(0)[1] = 2, img.GetScanline(0)[2] = 3;
  img.GetScanline(1)[0] = 4, img.GetScanline(1)[1] = 5, img.GetScanline(1)[2] = 6;
  TIOParamsVals params(nullptr);
  params.SetDpiX(300);
  params.SetDpiY(300);
  bool aborted = false;
  const BmpBytes out = BmpSave(img, params, aborted);
  ASSERT_FALSE(aborted);
  BmpBytes want = {'B', 'M'};
  BmpPut32(want, 62);
  BmpPut32(want, 0);
  BmpPut32(want, 54);
  BmpPut32(want, 40);
  BmpPut32(want, 1);
  BmpPut32(want, 2);
  BmpPut16(want, 1);
  BmpPut16(want, 24);
  BmpPut32(want, 0);
  BmpPut32(want, 8);
  BmpPut32(want, 11811);  // Round(300 / 2.54 x 100)
  BmpPut32(want, 11811);
  BmpPut32(want, 0);
  BmpPut32(want, 16777216);
  want.insert(want.end(), {4, 5, 6, 0, 1, 2, 3, 0});  // bottom row first
  EXPECT_EQ(out, want);
  TBmpLoaded l;
  BmpLoad(out, l);
  ASSERT_FALSE(l.aborted);
  EXPECT_EQ(BmpRgbRows(l.image), (BmpBytes{1, 2, 3, 4, 5, 6}));
}

// Versions 1 and 3 write RLE8 under 40- and 64-byte headers: a run of three 7s, two single runs, a
// line end and an end of bitmap. Version 2's core header has no compression field, so that row
// goes out plain: 5 bytes plus 3 of padding.
TEST(BmpWrite, EightBitRunLengthRowsEndWithEndOfLineAndBitmap) {
  TVQBitmap img;
  img.Allocate(5, 1, vqPalette8);
  const Byte row[5] = {7, 7, 7, 1, 2};
  std::copy(row, row + 5, img.GetScanline(0));
  for (int i = 0; i < 256; ++i) img.SetPaletteColor(i, TRGBPixel{Byte(i), Byte(i), Byte(i)});
  struct {
    int version;
    std::uint32_t headerSize, compression;
    BmpBytes pixels;
  } cases[] = {{1, 40, 1, {3, 7, 1, 1, 1, 2, 0, 0, 0, 1}}, {2, 12, 0, {7, 7, 7, 1, 2, 0, 0, 0}},
               {3, 64, 1, {3, 7, 1, 1, 1, 2, 0, 0, 0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8, params.SamplesPerPixel = 1, params.BmpCompression = 1;
    params.BmpVersion = Byte(c.version);
    bool aborted = false;
    const BmpBytes out = BmpSave(img, params, aborted);
    ASSERT_FALSE(aborted);
    // 256 entries of 3 bytes under a core header, or 4 under the others.
    const std::size_t palBytes = 256 * (c.headerSize == 12 ? 3 : 4);
    ASSERT_EQ(out.size(), 14 + c.headerSize + palBytes + c.pixels.size());
    // out[14] is the low byte of the header size, and out[30] the low byte of the compression
    // field.
    EXPECT_EQ(out[14], c.headerSize);
    if (c.headerSize != 12) EXPECT_EQ(out[14 + 16], c.compression);
    EXPECT_EQ(BmpBytes(out.end() - std::ptrdiff_t(c.pixels.size()), out.end()), c.pixels);
    EXPECT_EQ(params.ColorMapCount(), 256);
    TBmpLoaded l;
    BmpLoad(out, l, true);
    ASSERT_FALSE(l.aborted);
    EXPECT_EQ(BmpIndexRows(l.image), BmpBytes(row, row + 5));
  }
}

// The palette goes out black then white; three pixels 0xA0 fill one padded four-byte row. Only the
// top three bits are compared on reading, as bits past the width are not checked.
TEST(BmpWrite, OneBitImageGoesOutBlackThenWhite) {
  TVQBitmap img;
  img.Allocate(3, 1, vqBits1);
  img.GetScanline(0)[0] = 0xA0;
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 1, params.SamplesPerPixel = 1;
  bool aborted = false;
  const BmpBytes out = BmpSave(img, params, aborted);
  ASSERT_FALSE(aborted);
  ASSERT_EQ(out.size(), 14u + 40 + 8 + 4);
  EXPECT_EQ(BmpBytes(out.begin() + 54, out.end()), (BmpBytes{0, 0, 0, 0, 255, 255, 255, 0, 0xA0, 0, 0, 0}));
  TBmpLoaded l;
  BmpLoad(out, l);
  EXPECT_EQ(l.image.GetScanline(0)[0] & 0xE0, 0xA0);
}

// 16 four-byte entries make 64 palette bytes; indices 1,2,3 pack into 0x12, 0x30, padded to four.
TEST(BmpWrite, FourBitRowsPackTwoIndicesAByte) {
  TVQBitmap img;
  img.Allocate(3, 1, vqPalette8);
  img.GetScanline(0)[0] = 1, img.GetScanline(0)[1] = 2, img.GetScanline(0)[2] = 3;
  for (int i = 0; i < 16; ++i) img.SetPaletteColor(i, TRGBPixel{Byte(i * 16), 0, 0});
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 4, params.SamplesPerPixel = 1;
  bool aborted = false;
  const BmpBytes out = BmpSave(img, params, aborted);
  ASSERT_FALSE(aborted);
  ASSERT_EQ(out.size(), 14u + 40 + 64 + 4);
  EXPECT_EQ(BmpBytes(out.end() - 4, out.end()), (BmpBytes{0x12, 0x30, 0, 0}));
}

// A palette picture using entries past the sixteen of a 4-bit file keeps
// its colours, not its indices cut to four bits (entry 16 would take entry
// 0's colour): whichever pixel holds the largest index.
TEST(BmpWrite, FourBitRowsOfHighPaletteEntriesKeepTheirColours) {
  // Each case uses at most sixteen distinct entries; the check compares colours pixel by pixel,
  // never indices.
  const struct {
    const char* name;
    std::vector<std::vector<Byte>> rows;  // top first
  } cases[] = {
      {"entries 20 to 250", {{20, 40, 60, 20, 250}, {40, 60, 20, 250, 20}}},
      {"entries 1 to 16",
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}}},
      {"entry 16 only in a row's last pixel", {{1, 2, 3, 4, 5}, {5, 4, 3, 2, 16}}},
      {"entry 16 only in the first row's last pixel", {{1, 2, 3, 4, 16}, {5, 4, 3, 2, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = int(c.rows[0].size()), h = int(c.rows.size());
    TVQBitmap img;
    img.Allocate(w, h, vqPalette8);
    for (int i = 0; i < 256; ++i) img.SetPaletteColor(i, TRGBPixel{Byte(i), Byte(255 - i), Byte(i * 7)});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.GetScanline(y)[x] = c.rows[std::size_t(y)][std::size_t(x)];
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 4, params.SamplesPerPixel = 1;
    bool aborted = false;
    const BmpBytes out = BmpSave(img, params, aborted);
    ASSERT_FALSE(aborted);
    // Offset 28 is the low byte of the depth field.
    EXPECT_EQ(out[28], 4);  // the depth
    TBmpLoaded l;
    BmpLoad(out, l);
    ASSERT_FALSE(l.aborted);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(l.image.GetPixelRGB(x, y), img.GetPixelRGB(x, y)) << x << "," << y;
  }
}

// ---- through the I/O component -------------------------------------------------

TEST(BmpComponent, SaveToFileAndLoadFromFileRoundTrip) {
  // The library must be started and the BMP filter installed before TPictoraIO can save or load;
  // the temporary directory and file are removed at the end.
  StartImagingLibrary();
  InstallBmpFilter();
  char pattern[] = "/tmp/lumiqa_bmptest_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // mkdtemp fills the X's in place, so pattern now names the new directory.
  const std::string path = std::string(pattern) + "/x.bmp";
  {
    TVQBitmap img;
    img.Allocate(2, 1, vqRGB24);
    const Byte px[6] = {1, 2, 3, 200, 100, 50};
    std::copy(px, px + 6, img.GetScanline(0));
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&img);
    io.SaveToFile(path);
    EXPECT_FALSE(io.Aborting);
  }
  {
    TVQBitmap img;
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&img);
    io.LoadFromFile(path);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(BmpRgbRows(img), (BmpBytes{1, 2, 3, 200, 100, 50}));
    EXPECT_EQ(io.Parameters()->Width, 2);
  }
  unlink(path.c_str());
  rmdir(pattern);
  EndImagingLibrary();
}

}  // namespace

namespace {

// A 24-bit and an 8-bit file of 37 x 23 pixels read to the same bytes for
// any thread count.
TEST(BmpRead, SameBytesForAnyThreadCount) {
  // Runs the same file at one, two, three and eight threads and compares every result with the
  // single-thread one.
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    TBmpSpec s;
    s.width = 37, s.height = 23, s.bits = bits;
    if (bits == 8) {
      s.used = 256;
      for (int i = 0; i < 256; ++i) s.palette.push_back(std::uint32_t(i * 0x010203));
    }
    // Rows pad to four bytes: 37 x 24 bits round up to 112 bytes, and 37 x 8 bits to 40.
    const int rowLen = ((37 * bits + 31) / 32) * 4;
    for (int i = 0; i < rowLen * 23; ++i) s.pixels.push_back(Byte(i * 7 + 3));
    const BmpBytes file = BmpBuild(s);
    std::vector<BmpBytes> results;
    for (int threads : {1, 2, 3, 8}) {
      SetParallelThreadCount(threads);
      TBmpLoaded l;
      BmpLoad(file, l);
      ASSERT_FALSE(l.aborted);
      results.push_back(BmpRgbRows(l.image));
    }
    // Leaves the count at 0 rather than 8 for the tests that follow.
    SetParallelThreadCount(0);
    for (const BmpBytes& r : results) EXPECT_EQ(r, results[0]);
    // The top image row is the last file row: its first pixel by hand.
    const int last = rowLen * 22;
    if (bits == 24) {
      EXPECT_EQ(results[0][0], Byte(last * 7 + 3));
    } else {
      const Byte index = Byte(last * 7 + 3);
      // Entry i is i x 0x010203, whose blue byte is 3 i mod 256.
      EXPECT_EQ(results[0][0], Byte(index * 3));  // blue of index i is 3 i (mod 256)
    }
  }
}

}  // namespace

namespace {

// Rows a megabyte long are read in bands of three: the second band and a
// cut last row land where they belong.
TEST(BmpRead, WideRowsReadInBandsAndACutRowEndsTheImage) {
  TBmpSpec s;
  s.width = 349526, s.height = 5;
  // 349526 pixels of three bytes is 1048578, padded to 1048580; the data stops halfway through the
  // fifth row.
  const std::size_t rowLen = 1048580;  // 349526 x 3 rounded up to 4
  s.pixels.assign(rowLen * 5 - rowLen / 2, 0);
  for (std::size_t k = 0; k < 5; ++k) {
    s.pixels[k * rowLen] = Byte(10 + k);
    // Marks each row's first blue byte and, for the four whole rows, its last pixel's red byte.
    if (k < 4) s.pixels[k * rowLen + 349525 * 3 + 2] = Byte(20 + k);
  }
  TBmpLoaded l;
  BmpLoad(BmpBuild(s), l);
  ASSERT_FALSE(l.aborted);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // File row k is image row 4 - k.
    const Byte* row = l.image.GetScanline(4 - k);
    EXPECT_EQ(row[0], 10 + k);
    EXPECT_EQ(row[349525 * 3 + 2], k < 4 ? 20 + k : 0);  // the cut row's end is zeros
  }
}

}  // namespace

namespace {

// Formats the file has no depth for go out through 24 bits; sizes a core
// header cannot hold are refused.
TEST(BmpWrite, OtherFormatsAndOversizedCoreHeaders) {
  TVQBitmap grey;
  grey.Allocate(1, 1, vqGray16);
  // One 16-bit grey pixel at full white.
  grey.GetScanline(0)[0] = 0xFF, grey.GetScanline(0)[1] = 0xFF;
  struct {
    const char* name;
    int bitsPerSample, samples;
    BmpBytes pixels;  // the file's pixel bytes
  } cases[] = {{"24-bit", 8, 3, {255, 255, 255, 0}}, {"1-bit", 1, 1, {0x80, 0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.bitsPerSample, params.SamplesPerPixel = c.samples;
    bool aborted = false;
    const BmpBytes out = BmpSave(grey, params, aborted);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(BmpBytes(out.end() - 4, out.end()), c.pixels);
  }
  TVQBitmap wide;
  wide.Allocate(70000, 1, vqRGB24);
  TIOParamsVals params(nullptr);
  // Version 2 means a core header, whose 16-bit width cannot hold 70000, so the save must abort.
  params.BmpVersion = 2;
  bool aborted = false;
  BmpSave(wide, params, aborted);
  EXPECT_TRUE(aborted);
}

}  // namespace

namespace {

// Before each row: Trunc(k x 100 / height); an abort set by the handler at
// the third report leaves the first two file rows read and the rest as
// allocated.
TEST(BmpRead, ReportsEachRowAndStopsOnAbort) {
  TBmpSpec s;
  // Four one-pixel rows of three bytes each, padded to four, read bottom-up.
  s.height = 4, s.pixels = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0};
  const BmpBytes file = BmpBuild(s);
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    TMemoryStream in;
    in.Write(file.data(), std::int64_t(file.size()));
    in.SetPosition(0);
    TVQBitmap img;
    TIOParamsVals params(nullptr);
    bool aborted = false;
    std::vector<int> seen;
    TVQProgressRec p;
    p.Aborting = &aborted;
    p.OnProgress = [&](TObject*, int per) {
      seen.push_back(per);
      // The third report, 50, comes before file row 2, so only rows 0 and 1 are read; they land in
      // image rows 3 and 2.
      if (stop && seen.size() == 3) aborted = true;
    };
    LoadBmpImage(in, &img, 0, false, false, p, params);
    EXPECT_EQ(seen, (stop ? std::vector<int>{0, 25, 50} : std::vector<int>{0, 25, 50, 75}));
    EXPECT_EQ(BmpRgbRows(img), (stop ? BmpBytes{0, 0, 0, 0, 0, 0, 2, 2, 2, 1, 1, 1}
                                     : BmpBytes{4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}));
  }
}

// Without the file header the stream starts at the info header; a
// parameters-only read fills the block and leaves the image alone.
TEST(BmpRead, NoFileHeaderAndParametersOnly) {
  TBmpSpec s;
  s.width = 1, s.height = 1, s.pixels = {7, 8, 9, 0};
  const BmpBytes file = BmpBuild(s);
  for (bool paramsOnly : {false, true}) {
    SCOPED_TRACE(paramsOnly);
    TMemoryStream in;
    // Skipping the first 14 bytes leaves the stream at the info header, as the fourth argument of
    // true expects.
    in.Write(file.data() + 14, std::int64_t(file.size() - 14));
    in.SetPosition(0);
    TVQBitmap img;
    TIOParamsVals params(nullptr);
    bool aborted = false;
    TVQProgressRec p;
    p.Aborting = &aborted;
    LoadBmpImage(in, &img, 0, true, paramsOnly, p, params);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(params.Width, 1);
    EXPECT_EQ(params.BitsPerSample, 8);
    EXPECT_EQ(params.SamplesPerPixel, 3);
    // A parameters-only read leaves the image without rows, so no bytes come back.
    EXPECT_EQ(BmpRgbRows(img), (paramsOnly ? BmpBytes{} : BmpBytes{7, 8, 9}));
  }
}

}  // namespace

namespace {

// A 24-bit image saved at 8 bits: a 256-entry palette from the quantiser
// that holds the image's two colours, and rows that read back to them.
TEST(BmpWrite, EightBitSaveOfAColourImageQuantises) {
  TVQBitmap img;
  img.Allocate(3, 1, vqRGB24);
  const Byte px[9] = {10, 20, 30, 200, 100, 50, 10, 20, 30};
  std::copy(px, px + 9, img.GetScanline(0));
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 8, params.SamplesPerPixel = 1;
  bool aborted = false;
  const BmpBytes out = BmpSave(img, params, aborted);
  ASSERT_FALSE(aborted);
  EXPECT_EQ(params.ColorMapCount(), 256);
  // A 256-entry palette takes 1024 bytes; three index bytes pad to four.
  ASSERT_EQ(out.size(), 14u + 40 + 1024 + 4);
  EXPECT_EQ(out[14 + 14], 8);                           // bits per pixel
  // Byte 1 of the colours-used field is 1 because 256 is 0x100.
  EXPECT_EQ(out[14 + 32 + 1], 1);                       // colours used 256
  // The first and third pixels share a colour, so they must share an index; the middle one
  // differs.
  EXPECT_EQ(out[out.size() - 4], out[out.size() - 2]);  // equal pixels, equal indices
  EXPECT_NE(out[out.size() - 4], out[out.size() - 3]);
  TBmpLoaded l;
  BmpLoad(out, l);
  ASSERT_FALSE(l.aborted);
  EXPECT_EQ(BmpRgbRows(l.image), BmpBytes(px, px + 9));
}

}  // namespace
