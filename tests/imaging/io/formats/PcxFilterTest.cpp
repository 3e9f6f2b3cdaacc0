// The PCX and DCX filter: files written by netpbm, ImageMagick and Pillow
// against the pixels those programs read from them, hand-built run-length
// data, the writer's bytes and round trips, damaged input, DCX pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/files/Streams.h"

namespace {

using PcxBytes = std::vector<std::uint8_t>;

// Reads a whole fixture from the pcx directory under LUMIQA_TEST_DATA as raw bytes. A file that
// cannot be opened gives an empty vector, and the size checks in the callers then fail.
PcxBytes PcxFixture(const std::string& name) {
  std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/pcx/" + name, std::ios::binary);
  return PcxBytes(std::istreambuf_iterator<char>(f), {});
}

// The pixels of a binary "P6 W H 255" fixture as 0xRRGGBB, top row first.
std::vector<std::uint32_t> PcxExpected(const std::string& name, int& w, int& h) {
  const PcxBytes b = PcxFixture(name);
  // Only the header text is parsed, from at most the first 32 bytes; the binary pixels after it do
  // not matter to sscanf.
  std::string head(b.begin(), b.begin() + std::min<std::size_t>(b.size(), 32));
  int maxval = 0, used = 0;
  // %n records how many characters were consumed through maxval. Anything other than three fields
  // with maxval 255 returns an empty vector, so the caller's size assertion fails.
  if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255) return {};
  std::vector<std::uint32_t> v;
  // Pixels start one byte past maxval, skipping the single whitespace byte. For "P6 2 1 255\n",
  // used is 10 and the first pixel is at 11. A trailing partial triple is dropped.
  for (std::size_t i = std::size_t(used) + 1; i + 3 <= b.size(); i += 3)
    v.push_back(std::uint32_t(b[i]) << 16 | std::uint32_t(b[i + 1]) << 8 | b[i + 2]);
  return v;
}

// Collects what one load produces. abort is the flag the loader sets on failure, percents holds
// each progress value reported, and params is built with no owner.
struct TPcxLoaded {
  bool abort = false;
  TVQBitmap image;
  TIOParamsVals params{nullptr};
  std::vector<int> percents;
};

// The bytes go into a memory stream that the loader reads from position 0. dataSize is passed
// through unchanged; the tests below show that 0 reads to the stream's end and that a positive
// value bounds the data and places the 8-bit palette. paramsOnly asks for the header fields
// without pixels.
void PcxLoad(const PcxBytes& bytes, TPcxLoaded& out, std::int64_t dataSize = 0, bool paramsOnly = false) {
  TMemoryStream s;
  // An empty input writes nothing and leaves an empty stream, which is the input the empty-file
  // cases need.
  if (!bytes.empty()) s.Write(bytes.data(), std::int64_t(bytes.size()));
  // Writing leaves the position at the end, so the stream is rewound for the loader to start at
  // the header.
  s.SetPosition(0);
  TVQProgressRec p;
  p.Aborting = &out.abort;
  // Each reported percent is appended in order, which lets the tests check both the values and the
  // number of calls.
  p.OnProgress = [&out](TObject*, int per) { out.percents.push_back(per); };
  LoadPcxImage(s, &out.image, out.params, paramsOnly, p, dataSize);
}

// Pixels top row first as 0xRRGGBB; 1-bit images as black and white.
std::vector<std::uint32_t> PcxPixels(TVQBitmap& img) {
  std::vector<std::uint32_t> v;
  // 1-bit images are read as packed bits; every other format is read as 24-bit.
  const bool bits = img.GetPixelFormat() == vqBits1;
  for (int y = 0; y < img.GetHeight(); ++y) {
    const Byte* r = img.GetScanline(y);
    for (int x = 0; x < img.GetWidth(); ++x) {
      if (bits)
        v.push_back((r[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0);
      else
        v.push_back(std::uint32_t(r[x * 3 + 2]) << 16 | std::uint32_t(r[x * 3 + 1]) << 8 | r[x * 3]);
    }
  }
  return v;
}

// Allocates w by h at 24 bits and fills it row-major from rgb, starting over when the list runs
// out.
void PcxFill(TVQBitmap& img, int w, int h, const std::vector<std::uint32_t>& rgb) {
  img.Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Indexing by y * w + x modulo the list size repeats the pattern across row ends. With w =
      // 10 and {a, b, b}, pixel (0, 1), the eleventh pixel, is b.
      const std::uint32_t c = rgb[std::size_t(y * w + x) % rgb.size()];
      Byte* p = img.GetScanline(y) + 3 * x;
      // Blue is stored first to match the 24-bit scanline order that PcxPixels reads back.
      p[0] = Byte(c), p[1] = Byte(c >> 8), p[2] = Byte(c >> 16);
    }
}

// Runs the writer into a memory stream and returns every byte it holds. The writer reports failure
// only through abort, so callers check that flag and not the size.
PcxBytes PcxSave(TVQBitmap& img, TIOParamsVals& params, bool& abort) {
  TMemoryStream s;
  TVQProgressRec p;
  p.Aborting = &abort;
  SavePcxImage(s, &img, params, p);
  const auto* m = static_cast<const std::uint8_t*>(s.Memory());
  return PcxBytes(m, m + s.Size());
}

// The fresh params carry only depth, samples and compression, so every other field keeps its
// default. Passing rle as false gives encoding byte 0 in the header.
PcxBytes PcxSaveAs(TVQBitmap& img, int bits, int samples, bool& abort, bool rle = true) {
  TIOParamsVals params(nullptr);
  params.BitsPerSample = bits;
  params.SamplesPerPixel = samples;
  params.PcxCompression = rle;
  return PcxSave(img, params, abort);
}

// A header of the given fields; palette entries as 0xRRGGBB.
PcxBytes PcxHeader(int encoding, int bits, int planes, int w, int h, int bpl,
                   const std::vector<std::uint32_t>& pal = {}, int dpiX = 96, int dpiY = 96) {
  // A 128-byte header, zero except for the fields set below. xmin and ymin stay 0, so xmax and
  // ymax alone give the size.
  PcxBytes b(128, 0);
  // Manufacturer 10, version 5, then the encoding and bits-per-pixel bytes; the abort cases change
  // these bytes one at a time.
  b[0] = 10, b[1] = 5, b[2] = Byte(encoding), b[3] = Byte(bits);
  // Little-endian xmax = w - 1 and ymax = h - 1. w = 65536 gives FF FF.
  b[8] = Byte(w - 1), b[9] = Byte((w - 1) >> 8), b[10] = Byte(h - 1), b[11] = Byte((h - 1) >> 8);
  b[12] = Byte(dpiX), b[13] = Byte(dpiX >> 8), b[14] = Byte(dpiY), b[15] = Byte(dpiY >> 8);
  // At most 16 entries fit the 48-byte header palette at offset 16. Each is stored red, green,
  // blue, and the entries not given stay black.
  for (std::size_t i = 0; i < pal.size() && i < 16; ++i)
    b[16 + 3 * i] = Byte(pal[i] >> 16), b[17 + 3 * i] = Byte(pal[i] >> 8), b[18 + 3 * i] = Byte(pal[i]);
  // Planes, little-endian bytes per line, and palette info 1.
  b[65] = Byte(planes), b[66] = Byte(bpl), b[67] = Byte(bpl >> 8), b[68] = 1;
  return b;
}

// a is taken by value, so the caller's vector is left unchanged and the joined copy is returned.
PcxBytes PcxCat(PcxBytes a, const PcxBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- files of other programs -------------------------------------------------------

struct TPcxFixtureCase {
  // file is a fixture to load and expected is a binary P6 file holding the pixels it should give.
  const char* file;
  const char* expected;
  // The BitsPerSample, SamplesPerPixel and ColorMapCount the loader should report; 0 map entries
  // for 24-bit files.
  int bits, samples, mapCount;
  // Whether the result stays a 1-bit bitmap rather than being expanded to 24 bits.
  bool oneBit;
  int dpiX, dpiY;
};

TEST(PcxFilterRead, FilesOfOtherProgramsReadAsTheyReadThem) {
  // ppmtopcx stores the picture's size as its resolution; ImageMagick
  // writes 0, which gives the default; Pillow 100.
  const TPcxFixtureCase cases[] = {
      {"netpbm_1bit.pcx", "expect_bw.ppm", 1, 1, 2, true, 70, 6},
      {"pillow_1bit.pcx", "expect_bw.ppm", 1, 1, 2, true, 100, 100},
      {"netpbm_2bit.pcx", "expect_c4.ppm", 2, 1, 4, false, 70, 6},
      {"netpbm_2planes.pcx", "expect_c4.ppm", 2, 1, 4, false, 70, 6},
      {"netpbm_3planes.pcx", "expect_c8.ppm", 3, 1, 8, false, 70, 6},
      {"netpbm_4planes.pcx", "expect_c16.ppm", 4, 1, 16, false, 70, 6},
      {"netpbm_4bit.pcx", "expect_c16.ppm", 4, 1, 16, false, 70, 6},
      {"netpbm_8bit.pcx", "expect_rgb.ppm", 8, 1, 256, false, 70, 6},
      {"magick_8bit.pcx", "magick_8bit.ppm", 8, 1, 256, false, 300, 300},
      {"pillow_8bit.pcx", "pillow_8bit.ppm", 8, 1, 256, false, 100, 100},
      {"pillow_grey.pcx", "pillow_grey.ppm", 8, 1, 256, false, 100, 100},
      {"netpbm_24bit.pcx", "expect_rgb.ppm", 8, 3, 0, false, 70, 6},
      {"magick_24bit.pcx", "expect_rgb.ppm", 8, 3, 0, false, 300, 300},
      {"pillow_24bit.pcx", "expect_rgb.ppm", 8, 3, 0, false, 100, 100},
      {"magick_raw.pcx", "expect_rgb.ppm", 8, 3, 0, false, 300, 300},
      // The alpha plane is not used; the colour planes are the picture's.
      {"magick_rgba.pcx", "expect_rgb.ppm", 8, 4, 0, false, 72, 150},
  };
  for (const TPcxFixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> expected = PcxExpected(c.expected, w, h);
    // Fails at once if the P6 file could not be parsed or its pixel count does not match its
    // header.
    ASSERT_EQ(expected.size(), std::size_t(w) * h);
    TPcxLoaded l;
    PcxLoad(PcxFixture(c.file), l);
    ASSERT_FALSE(l.abort);
    EXPECT_EQ(l.params.Width, w);
    EXPECT_EQ(l.params.Height, h);
    EXPECT_EQ(l.params.BitsPerSample, c.bits);
    EXPECT_EQ(l.params.SamplesPerPixel, c.samples);
    EXPECT_EQ(l.params.ColorMapCount(), c.mapCount);
    EXPECT_EQ(l.params.DpiX(), c.dpiX);
    EXPECT_EQ(l.params.DpiY(), c.dpiY);
    // Every file except a 1-bit one comes out at 24 bits, palette files included, so their colours
    // are compared directly.
    EXPECT_EQ(l.image.GetPixelFormat(), c.oneBit ? vqBits1 : vqRGB24);
    EXPECT_EQ(PcxPixels(l.image), expected);
  }
}

TEST(PcxFilterRead, HeaderPaletteOfAFourPlaneFileIsTheColourMap) {
  TPcxLoaded l;
  PcxLoad(PcxFixture("netpbm_4planes.pcx"), l);
  ASSERT_FALSE(l.abort);
  ASSERT_EQ(l.params.ColorMapCount(), 16);
  // The header's entries 0 and 1: black, then 0x000080 (blue, green, red here).
  EXPECT_EQ(l.params.ColorMap()[0], (TRGBPixel{0, 0, 0}));
  EXPECT_EQ(l.params.ColorMap()[1], (TRGBPixel{128, 0, 0}));
}

// ---- hand-built run-length data -------------------------------------------------

struct TPcxHandCase {
  // name is given to SCOPED_TRACE, file is a header plus data built by hand, and expected holds
  // the pixels as 0xRRGGBB, top row first.
  const char* name;
  PcxBytes file;
  std::vector<std::uint32_t> expected;
};

TEST(PcxFilterRead, RunsCarryAcrossLinesPlanesAndRows) {
  const std::vector<std::uint32_t> pal4 = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  // Entry i is grey level i and entry 15 is white, so a decoded index can be read straight from
  // the pixel.
  const std::vector<std::uint32_t> pal16 = {0x000000, 0x010101, 0x020202, 0x030303, 0x040404, 0x050505,
                                            0x060606, 0x070707, 0x080808, 0x090909, 0x0A0A0A, 0x0B0B0B,
                                            0x0C0C0C, 0x0D0D0D, 0x0E0E0E, 0xFFFFFF};
  // Two traces. Four planes of one bit: pixel 0 is set only in plane 0 (0x80) and plane 2 (0xC0),
  // giving index 1 + 4 = 5, and pixel 1 in planes 1 and 2, giving 2 + 4 = 6. Two bits packed: 0x1B
  // is 00 01 10 11, giving indices 0 1 2 3, and the high pair of 0x40 gives 1.
  const TPcxHandCase cases[] = {
      // 3 x 2 at 24 bits, 4 bytes a line: one run of 12 fills row 0's red,
      // green and blue lines, its padding included; row 1 by literals.
      {"run across the planes of a row",
       PcxCat(PcxHeader(1, 8, 3, 3, 2, 4), {0xCC, 0x40, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}),
       {0x404040, 0x404040, 0x404040, 0x010407, 0x020508, 0x030609}},
      // One run of 8 covers row 0 (bytes per line 2, 3 planes) and row 1's red line.
      {"run across rows",
       PcxCat(PcxHeader(1, 8, 3, 1, 2, 2), {0xC8, 0x11, 0x22, 0x00, 0x33, 0x00}),
       {0x111111, 0x112233}},
      // 8 bits: a count of 0 writes nothing and is passed over; a single
      // byte of 192 or more comes as a run of one.
      {"count 0 and coded single bytes",
       PcxCat(PcxCat(PcxHeader(1, 8, 1, 3, 1, 4), {0xC0, 0x55, 0x01, 0xC1, 0xC5, 0x02, 0x00}),
              PcxCat(PcxBytes(1, 12), [] {
                // The trailer palette: entry 1 red 0x10, entry 2 red 0x20, entry 0xC5 blue 0x99.
                // The data C0 55 is skipped, 01 gives entry 1, C1 C5 gives one pixel of entry
                // 0xC5, 02 gives entry 2, and 00 pads the 4-byte line. The 12 placed before this
                // table marks where it starts.
                PcxBytes p(768, 0);
                p[3] = 0x10, p[6] = 0x20, p[0xC5 * 3 + 2] = 0x99;
                return p;
              }())),
       {0x100000, 0x000099, 0x200000}},
      // 1 bit in 4 planes, bit x of plane p is bit p of the index.
      {"four planes of one bit",
       PcxCat(PcxHeader(0, 1, 4, 2, 1, 2, pal16), {0x80, 0, 0x40, 0, 0xC0, 0, 0x00, 0}),
       {0x050505, 0x060606}},
      // 2 bits packed, four pixels a byte, high bits first; raw data.
      {"two bits packed", PcxCat(PcxHeader(0, 2, 1, 5, 1, 2, pal4), {0x1B, 0x40}), {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000}},
      // 4 bits packed, two pixels a byte; a run of 2 gives both bytes.
      {"four bits packed", PcxCat(PcxHeader(1, 4, 1, 4, 1, 2, pal16), {0xC2, 0xF1}),
       {0xFFFFFF, 0x010101, 0xFFFFFF, 0x010101}},
      // 1 bit in 2 planes: 4 colours of the header palette.
      {"two planes of one bit", PcxCat(PcxHeader(1, 1, 2, 4, 1, 2, pal4), {0xC2, 0x50, 0xC2, 0x30}),
       {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}},
      // 1 bit, 1 plane: copied; a run of 4 crosses into row 1.
      {"one bit across rows", PcxCat(PcxHeader(1, 1, 1, 9, 2, 2), {0xC4, 0x81}),
       {0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF}},
  };
  for (const TPcxHandCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPcxLoaded l;
    PcxLoad(c.file, l);
    ASSERT_FALSE(l.abort);
    EXPECT_EQ(PcxPixels(l.image), c.expected);
  }
}

// A 0 in either axis resets both axes to kIODefaultDpi, not only the zero one.
TEST(PcxFilterRead, ZeroResolutionGivesTheDefaultBothWays) {
  for (auto [x, y] : {std::pair{0, 72}, std::pair{72, 0}}) {
    TPcxLoaded l;
    // 1 x 1 pixel at 24 bits with raw data: 2 bytes a line times 3 planes makes the 6 data bytes.
    PcxLoad(PcxCat(PcxHeader(0, 8, 3, 1, 1, 2, {}, x, y), PcxBytes(6, 0)), l);
    ASSERT_FALSE(l.abort);
    EXPECT_EQ(l.params.DpiX(), kIODefaultDpi);
    EXPECT_EQ(l.params.DpiY(), kIODefaultDpi);
  }
}

TEST(PcxFilterRead, HostileFilesSetTheAbortFlag) {
  // Works on a copy, so each row below changes one byte of good and nothing else.
  auto with = [](PcxBytes b, int at, Byte v) {
    b[std::size_t(at)] = v;
    return b;
  };
  // 2 x 2 at 24 bits with 2 bytes a line makes 12 data bytes. Each byte 1 is below 0xC0, so each
  // is one literal sample and the file loads as is.
  const PcxBytes good = PcxCat(PcxHeader(1, 8, 3, 2, 2, 2), PcxBytes(12, 1));
  PcxBytes xmaxBelowXmin = good;
  // Byte 4 is the low byte of xmin, so xmin 5 lies past xmax 1.
  xmaxBelowXmin[4] = 5;  // xmin 5, xmax 1
  // The last four rows. With 700 bytes after the header, a 768-byte table at the file's end would
  // begin before byte 128. Raw data ends 1 byte short of 12. C5 1 fills only 5 of 12 bytes. In the
  // last row five literals fill the red and green lines and 0xC1 asks for one more byte that is
  // not there.
  const struct {
    const char* name;
    PcxBytes file;
  } rows[] = {
      {"manufacturer", with(good, 0, 11)},
      {"bits 9", with(good, 3, 9)},
      {"encoding 2", with(good, 2, 2)},
      {"bits 0", with(good, 3, 0)},
      {"8 bits in 2 planes", with(good, 65, 2)},
      {"8 bits in 5 planes", with(good, 65, 5)},
      {"4 bits in 3 planes", with(with(good, 3, 4), 65, 3)},
      {"xmax below xmin", xmaxBelowXmin},
      {"lines shorter than the width", with(good, 66, 1)},
      {"short header", PcxBytes(good.begin(), good.begin() + 100)},
      {"8-bit palette would overlap the header", PcxCat(PcxHeader(0, 8, 1, 2, 1, 2), PcxBytes(700, 0))},
      {"truncated raw data", PcxCat(PcxHeader(0, 8, 3, 2, 2, 2), PcxBytes(11, 1))},
      {"truncated run", PcxCat(PcxHeader(1, 8, 3, 2, 2, 2), {0xC5, 1})},
      {"count without its byte", PcxCat(PcxHeader(1, 8, 3, 2, 1, 2), {1, 2, 3, 4, 5, 0xC1})},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TPcxLoaded l;
    PcxLoad(r.file, l);
    EXPECT_TRUE(l.abort);
  }
}

TEST(PcxFilterRead, HugeSizesAreRefusedBeforeAllocation) {
  // 65536 x 65536, lines long enough.
  PcxBytes f = PcxHeader(1, 1, 1, 65536, 65536, 65535);
  f[8] = f[9] = f[10] = f[11] = 0xFF;
  f[66] = 0xFF, f[67] = 0xFF;
  TPcxLoaded l;
  PcxLoad(PcxCat(f, PcxBytes(1000, 0)), l);
  EXPECT_TRUE(l.abort);
  // The bitmap stays unallocated, so the refusal comes before any memory for the pixels is taken.
  EXPECT_TRUE(l.image.IsEmpty());
}

TEST(PcxFilterRead, DataEndingEarlyKeepsTheRowsDecoded) {
  // 1 x 3 at 24 bits, two bytes a line: row 0 whole, row 1 cut inside its green line.
  TPcxLoaded l;
  // C6 20 is a run of six: row 0's red, green and blue lines of one pixel plus one pad byte each,
  // giving 0x202020. Then 30 is row 1's red, 00 its pad, and 40 its green; the data ends there.
  // Blue stays 0, giving 0x304000, and row 2 is never reached.
  PcxLoad(PcxCat(PcxHeader(1, 8, 3, 1, 3, 2), {0xC6, 0x20, 0x30, 0x00, 0x40}), l);
  EXPECT_TRUE(l.abort);
  // Rows already decoded are kept after the abort; the rows never reached stay zero.
  EXPECT_EQ(PcxPixels(l.image), (std::vector<std::uint32_t>{0x202020, 0x304000, 0}));
}

TEST(PcxFilterRead, DataSizeBoundsTheDataAndPlacesThePalette) {
  // An 8-bit file followed by other bytes: with its own size the palette is
  // found; the data of a run past DataSize is not taken.
  PcxBytes pal(768, 0);
  // Entry 1 has red 0xAB; every other entry is black.
  pal[3 * 1] = 0xAB;
  const PcxBytes file = PcxCat(PcxCat(PcxHeader(1, 8, 1, 2, 1, 2), {0xC2, 0x01, 12}), pal);
  TPcxLoaded l;
  // Fifty bytes of 0x77 follow the file. Because DataSize is the file's own length, the palette is
  // taken from the 768 bytes ending there, not from the stream's end.
  PcxLoad(PcxCat(file, PcxBytes(50, 0x77)), l, std::int64_t(file.size()));
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(PcxPixels(l.image), (std::vector<std::uint32_t>{0xAB0000, 0xAB0000}));
  // 24 bits: data cut after a count byte ends the read; one byte more completes it.
  const PcxBytes rgb = PcxCat(PcxHeader(1, 8, 3, 1, 1, 2), {0xC6, 0x05, 0x07, 0x07});
  TPcxLoaded cut;
  // 129 bytes is the header plus the count byte C6 only, so the value the run repeats is missing.
  PcxLoad(rgb, cut, 129);
  EXPECT_TRUE(cut.abort);
  TPcxLoaded whole;
  // 130 bytes take the 05 as well; the 07 bytes after it are not read, so the pixel is 0x050505.
  PcxLoad(rgb, whole, 130);
  ASSERT_FALSE(whole.abort);
  EXPECT_EQ(PcxPixels(whole.image), std::vector<std::uint32_t>{0x050505});
}

TEST(PcxFilterRead, ASizePastTheStreamMeansItsRest) {
  // An 8-bit file 4 bytes into a stream, told the whole stream's size (as
  // after an old 4-byte stream header): its palette is the stream's last 768 bytes.
  PcxBytes pal(768, 0);
  // Entry 1 has green 0xCD, so a palette found in the wrong place gives some other colour.
  pal[3 * 1 + 1] = 0xCD;
  const PcxBytes file = PcxCat(PcxCat(PcxHeader(1, 8, 1, 2, 1, 2), {0xC2, 0x01, 12}), pal);
  TMemoryStream s;
  // Writes the three letters and the string's terminating zero, four bytes in all, ahead of the
  // file.
  s.Write("PCX", 4);
  s.Write(file.data(), std::int64_t(file.size()));
  s.SetPosition(4);
  TPcxLoaded l;
  TVQProgressRec p;
  p.Aborting = &l.abort;
  // Measured from position 4, the whole stream's size reaches 4 bytes past the end. The loader
  // then reads to the stream's end and takes the last 768 bytes as the palette.
  LoadPcxImage(s, &l.image, l.params, false, p, s.Size());
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(PcxPixels(l.image), (std::vector<std::uint32_t>{0x00CD00, 0x00CD00}));
}

TEST(PcxFilterRead, FileBackedImagesReadAndWriteARowAtATime) {
  int w = 0, h = 0;
  const std::vector<std::uint32_t> expected = PcxExpected("expect_c16.ppm", w, h);
  TPcxLoaded l;
  // A threshold of 1 byte together with vqTempFile keeps the bitmap's rows in a temporary file, so
  // loading and saving go through per-row access.
  l.image.MemoryThreshold = 1;
  l.image.SetLocation(vqTempFile);
  PcxLoad(PcxFixture("netpbm_4planes.pcx"), l);
  ASSERT_FALSE(l.abort);
  // The load left the bitmap where it was instead of moving it into memory.
  ASSERT_EQ(l.image.Location(), vqTempFile);
  EXPECT_EQ(PcxPixels(l.image), expected);
  TIOParamsVals params(nullptr);
  bool abort = false;
  TPcxLoaded back;
  // Saves from the file-backed bitmap with default params and reads the result back, checking the
  // writer's path over the same rows.
  PcxLoad(PcxSave(l.image, params, abort), back);
  ASSERT_FALSE(back.abort);
  EXPECT_EQ(PcxPixels(back.image), expected);
}

TEST(PcxFilterRead, ParamsOnlyReadsNoPixels) {
  TPcxLoaded l;
  // paramsOnly fills width and colour map from the header and palette but allocates no pixels.
  PcxLoad(PcxFixture("netpbm_4planes.pcx"), l, 0, true);
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(l.params.Width, 70);
  EXPECT_EQ(l.params.ColorMapCount(), 16);
  EXPECT_TRUE(l.image.IsEmpty());
}

TEST(PcxFilterRead, ReportsRowsAndStopsOnAbort) {
  TPcxLoaded all;
  // 1 x 4 pixels at 24 bits, raw, with 2 bytes a line in 3 planes, makes 6 bytes a row and 24 in
  // all.
  PcxLoad(PcxCat(PcxHeader(0, 8, 3, 1, 4, 2), PcxBytes(24, 9)), all);
  ASSERT_FALSE(all.abort);
  // One report before each row: 100 * row / 4 for rows 0 to 3. No 100 is reported after the last
  // row.
  EXPECT_EQ(all.percents, (std::vector<int>{0, 25, 50, 75}));

  TMemoryStream s;
  const PcxBytes f = PcxCat(PcxHeader(0, 8, 3, 1, 4, 2), PcxBytes(24, 9));
  s.Write(f.data(), std::int64_t(f.size()));
  s.SetPosition(0);
  bool abort = false;
  int calls = 0;
  TVQProgressRec p;
  p.Aborting = &abort;
  // Sets the flag on the second report, which comes before row 1 is decoded.
  p.OnProgress = [&](TObject*, int) {
    if (++calls == 2) abort = true;
  };
  TVQBitmap img;
  TIOParamsVals params(nullptr);
  LoadPcxImage(s, &img, params, false, p, 0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(PcxPixels(img)[0], 0x090909u);
  // Row 0 was decoded and row 1 was not, so the loader checks the flag after each report and stops
  // with no further calls.
  EXPECT_EQ(PcxPixels(img)[1], 0u);
}

TEST(PcxFilterRead, SameBytesForAnyThreadCount) {
  // 37 x 23 in four planes of one bit and in three planes of eight.
  for (int planes : {3, 4}) {
    SCOPED_TRACE(planes);
    const int bits = planes == 4 ? 1 : 8;
    // 37 pixels at 1 bit need 5 bytes and at 8 bits 37; both are rounded up to an even line, 6 and
    // 38.
    const int bpl = planes == 4 ? 6 : 38;
    PcxBytes data(std::size_t(bpl) * planes * 23);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = Byte((i * 37 + 5) % 191);
    // Three header entries given and the rest black; only the four-plane 1-bit case reads this
    // palette.
    const PcxBytes file = PcxCat(PcxHeader(0, bits, planes, 37, 23, bpl, {0x102030, 0x405060, 0x708090}), data);
    std::vector<std::vector<std::uint32_t>> results;
    for (int threads : {1, 2, 3, 8}) {
      // The same file is decoded with 1, 2, 3 and 8 threads; row results must not depend on how
      // rows are split.
      SetParallelThreadCount(threads);
      TPcxLoaded l;
      PcxLoad(file, l);
      ASSERT_FALSE(l.abort);
      results.push_back(PcxPixels(l.image));
    }
    // Puts the setting back to 0 so the count chosen here does not carry into the other tests.
    SetParallelThreadCount(0);
    for (const auto& r : results) EXPECT_EQ(r, results[0]);
  }
}

// ---- writing ----------------------------------------------------------------------

TEST(PcxFilterWrite, HeaderFieldsPerDepth) {
  // bits, samples and width are requested; the other fields are the expected header bytes. Bytes a
  // line are rounded up to even: 1 bit at width 17 needs 3 bytes and gets 4, and 8 bits at width 5
  // gets 6. Palette info is 1 for single-plane output and 0 for 24-bit output. Only 8-bit
  // single-plane output ends with a palette table.
  const struct {
    int bits, samples, width;
    int fileBits, planes, bpl, paletteInfo;
    bool trailer;
  } rows[] = {
      {1, 1, 9, 1, 1, 2, 1, false},  {1, 1, 17, 1, 1, 4, 1, false}, {4, 1, 5, 4, 1, 4, 1, false},
      {8, 1, 5, 8, 1, 6, 1, true},   {8, 3, 5, 8, 3, 6, 0, false},  {8, 3, 4, 8, 3, 4, 0, false},
  };
  for (const auto& r : rows) {
    // The trace key packs the row: 8 bits, 3 samples, width 5 reads as 835.
    SCOPED_TRACE(r.bits * 100 + r.samples * 10 + r.width);
    TVQBitmap img;
    PcxFill(img, r.width, 2, {0x000000, 0xFFFFFF});
    TIOParamsVals params(nullptr);
    params.BitsPerSample = r.bits;
    params.SamplesPerPixel = r.samples;
    // Version 3 goes into byte 1 as asked rather than being raised.
    params.PcxVersion = 3;
    params.SetDpiX(150);
    params.SetDpiY(75);
    bool abort = false;
    const PcxBytes out = PcxSave(img, params, abort);
    ASSERT_FALSE(abort);
    ASSERT_GT(out.size(), 128u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 3);
    // With fresh params the writer uses run-length encoding, giving encoding byte 1.
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], r.fileBits);
    EXPECT_EQ(out[8] | out[9] << 8, r.width - 1);
    // Two rows give ymax 1.
    EXPECT_EQ(out[10] | out[11] << 8, 1);
    EXPECT_EQ(out[12] | out[13] << 8, 150);
    EXPECT_EQ(out[14] | out[15] << 8, 75);
    EXPECT_EQ(out[65], r.planes);
    EXPECT_EQ(out[66] | out[67] << 8, r.bpl);
    EXPECT_EQ(out[68] | out[69] << 8, r.paletteInfo);
    if (r.trailer) {
      ASSERT_GT(out.size(), 128u + 769);
      // The table is the last 768 bytes, with the marker 12 just before it.
      EXPECT_EQ(out[out.size() - 769], 12);
    }
  }
}

TEST(PcxFilterWrite, RunLengthLinesByHand) {
  // 3 x 1 at 24 bits: red 70 70 C8, green 0 0 0, blue 1 2 C8; each line of
  // three samples gets a zero byte.
  TVQBitmap img;
  PcxFill(img, 3, 1, {0x700001, 0x700002, 0xC800C8});
  bool abort = false;
  const PcxBytes out = PcxSaveAs(img, 8, 3, abort);
  ASSERT_FALSE(abort);
  // Red 70 70 C8: the pair becomes C2 70, and C8, being 0xC0 or above, must be coded as C1 C8;
  // then the pad 0. Green: C3 00 and a separate pad 0, so runs do not continue into the padding.
  // Blue: 01 02 C1 C8 0.
  EXPECT_EQ(PcxBytes(out.begin() + 128, out.end()),
            (PcxBytes{0xC2, 0x70, 0xC1, 0xC8, 0, 0xC3, 0x00, 0, 0x01, 0x02, 0xC1, 0xC8, 0}));
  // Raw: each line padded to its four bytes.
  const PcxBytes raw = PcxSaveAs(img, 8, 3, abort, false);
  // Raw output writes encoding 0.
  EXPECT_EQ(raw[2], 0);
  EXPECT_EQ(PcxBytes(raw.begin() + 128, raw.end()),
            (PcxBytes{0x70, 0x70, 0xC8, 0, 0, 0, 0, 0, 0x01, 0x02, 0xC8, 0}));
}

TEST(PcxFilterWrite, LongRunsSplitAt63) {
  TVQBitmap img;
  // 130 samples of 5 in each plane; the line is already even, so no pad byte is added.
  PcxFill(img, 130, 1, {0x050505});
  bool abort = false;
  const PcxBytes out = PcxSaveAs(img, 8, 3, abort);
  ASSERT_FALSE(abort);
  // A count holds at most 63, so 130 splits into 63, 63 and 4: FF 05, FF 05, C4 05. The three
  // planes give identical lines.
  const PcxBytes line = {0xFF, 5, 0xFF, 5, 0xC4, 5};
  EXPECT_EQ(PcxBytes(out.begin() + 128, out.end()), PcxCat(PcxCat(line, line), line));
}

TEST(PcxFilterWrite, RoundTripsThroughTheReader) {
  // Sixteen colours, so 4- and 8-bit output keeps them exactly.
  std::vector<std::uint32_t> colours;
  // Sixteen distinct colours, each step of i adding 0x0F1011.
  for (int i = 0; i < 16; ++i) colours.push_back(std::uint32_t(i * 0x0F1011) & 0xFFFFFF);
  std::vector<std::uint32_t> pattern;
  // The colour changes every three pixels and moves by one per row of 23, so runs break at
  // different places on each row.
  for (int i = 0; i < 23 * 7; ++i) pattern.push_back(colours[std::size_t((i / 3 + i / 23) % 16)]);
  for (int depth : {4, 8, 24})
    for (bool rle : {true, false}) {
      SCOPED_TRACE(depth * 10 + rle);
      TVQBitmap img;
      PcxFill(img, 23, 7, pattern);
      bool abort = false;
      // Depth 4 asks for 4 bits in 1 sample, 8 for 8 bits in 1 sample, and 24 for 8 bits in 3
      // samples.
      const PcxBytes out = PcxSaveAs(img, depth == 4 ? 4 : 8, depth == 24 ? 3 : 1, abort, rle);
      ASSERT_FALSE(abort);
      TPcxLoaded l;
      PcxLoad(out, l);
      ASSERT_FALSE(l.abort);
      EXPECT_EQ(PcxPixels(l.image), pattern);
    }
}

// Readers take a 1-bit file for black and white whatever its header
// palette says: two other colours go out at 8 bits and stay themselves;
// black and white stay one bit.
TEST(PcxFilterWrite, OneBitRequestKeepsTwoColours) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> colours;
    int bits;
  } cases[] = {
      {"two colours", {0x2040C0, 0xF0E0D0, 0xF0E0D0}, 8},
      {"black and white", {0x000000, 0xFFFFFF, 0xFFFFFF}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVQBitmap img;
    // 10 x 2 gives 20 pixels cycling through three entries, so the picture holds two colours.
    PcxFill(img, 10, 2, c.colours);
    bool abort = false;
    const PcxBytes out = PcxSaveAs(img, 1, 1, abort);
    ASSERT_FALSE(abort);
    EXPECT_EQ(out[3], c.bits);
    // The header palette of a 1-bit file is black then white.
    if (c.bits == 1) EXPECT_EQ(PcxBytes(out.begin() + 16, out.begin() + 22), (PcxBytes{0, 0, 0, 255, 255, 255}));
    TPcxLoaded l;
    PcxLoad(out, l);
    ASSERT_FALSE(l.abort);
    ASSERT_EQ(l.image.GetPixelFormat(), c.bits == 1 ? vqBits1 : vqRGB24);
    std::vector<std::uint32_t> expected;
    // Rebuilds the same cycle PcxFill used, pixel i taking entry i % 3.
    for (int i = 0; i < 20; ++i) expected.push_back(c.colours[std::size_t(i % 3)]);
    EXPECT_EQ(PcxPixels(l.image), expected);
  }
}

TEST(PcxFilterWrite, RequestsOutsideTheFourDepthsTakeTheNextOne) {
  const struct {
    int bits, samples, fileBits, planes;
  } rows[] = {{2, 1, 4, 1}, {3, 1, 4, 1}, {16, 1, 8, 3}, {16, 3, 8, 3}, {8, 4, 8, 3}, {5, 3, 8, 3}, {4, 2, 8, 1}};
  for (const auto& r : rows) {
    // The trace key is bits * 10 + samples; 16 bits with 3 samples reads as 163.
    SCOPED_TRACE(r.bits * 10 + r.samples);
    TVQBitmap img;
    PcxFill(img, 4, 2, {0x112233, 0x445566});
    bool abort = false;
    const PcxBytes out = PcxSaveAs(img, r.bits, r.samples, abort);
    ASSERT_FALSE(abort);
    EXPECT_EQ(out[3], r.fileBits);
    EXPECT_EQ(out[65], r.planes);
    TPcxLoaded l;
    PcxLoad(out, l);
    ASSERT_FALSE(l.abort);
    // The two colours alternate over 4 x 2 pixels and come back exact at every depth listed.
    EXPECT_EQ(PcxPixels(l.image), (std::vector<std::uint32_t>{0x112233, 0x445566, 0x112233, 0x445566, 0x112233,
                                                              0x445566, 0x112233, 0x445566}));
  }
  TVQBitmap img;
  PcxFill(img, 2, 2, {0});
  bool abort = false;
  // 0 bits matches no depth: nothing is written and the flag is set.
  EXPECT_TRUE(PcxSaveAs(img, 0, 3, abort).empty());
  EXPECT_TRUE(abort);
}

TEST(PcxFilterWrite, WidthsPastTheHeaderAreRefused) {
  TVQBitmap img;
  // Width 65537 would need xmax 65536, which does not fit the 16-bit field.
  img.Allocate(65537, 1, vqBits1);
  bool abort = false;
  EXPECT_TRUE(PcxSaveAs(img, 1, 1, abort).empty());
  EXPECT_TRUE(abort);
}

TEST(PcxFilterWrite, OtherPixelFormatsAreConverted) {
  TVQBitmap img;
  img.Allocate(3, 1, vqGray8);
  img.GetScanline(0)[0] = 0x10, img.GetScanline(0)[1] = 0x80, img.GetScanline(0)[2] = 0xF0;
  bool abort = false;
  TPcxLoaded l;
  PcxLoad(PcxSaveAs(img, 8, 3, abort), l);
  ASSERT_FALSE(l.abort);
  // Grey bytes come back as equal red, green and blue.
  EXPECT_EQ(PcxPixels(l.image), (std::vector<std::uint32_t>{0x101010, 0x808080, 0xF0F0F0}));
}

TEST(PcxFilterWrite, AFailingStreamStopsTheWriter) {
  TVQBitmap img;
  PcxFill(img, 8, 8, {0x123456});
  TIOParamsVals params(nullptr);
  params.SamplesPerPixel = 1;  // 8 bits: the palette would follow the rows
  // A zero-length memory stream that can take no bytes, so the header write fails first.
  const Byte none[1] = {};
  TVQMemStream s(none, 0);  // takes no bytes
  bool abort = false;
  int calls = 0;
  TVQProgressRec p;
  p.Aborting = &abort;
  p.OnProgress = [&](TObject*, int) { ++calls; };
  SavePcxImage(s, &img, params, p);
  EXPECT_TRUE(abort);
  // No progress report came, so the failed header write ended the save before any row was
  // reported.
  EXPECT_EQ(calls, 0);  // the header failed, so no row was reported
}

TEST(PcxFilterWrite, SameBytesForAnyThreadCount) {
  TVQBitmap img;
  img.Allocate(301, 97, vqRGB24);
  for (int y = 0; y < 97; ++y)
    for (int x = 0; x < 301 * 3; ++x) img.GetScanline(y)[x] = Byte((x / 7 + y * 13) % 256);
  // One sample, 8-bit output with a trailing palette, and three samples, 24-bit output.
  for (int samples : {1, 3}) {
    SCOPED_TRACE(samples);
    std::vector<PcxBytes> results;
    for (int threads : {1, 2, 3, 8}) {
      SetParallelThreadCount(threads);
      TIOParamsVals params(nullptr);
      params.SamplesPerPixel = samples;
      bool abort = false;
      results.push_back(PcxSave(img, params, abort));
      ASSERT_FALSE(abort);
    }
    SetParallelThreadCount(0);
    // Output must be byte-identical whatever the thread count.
    for (const auto& r : results) EXPECT_EQ(r, results[0]);
  }
}

// ---- DCX ---------------------------------------------------------------------------

PcxBytes DcxOf(const std::vector<PcxBytes>& pages) {
  // The four signature bytes, then one 32-bit offset per page and a zero entry ending the table.
  // The pages follow in order.
  PcxBytes b(4 + 4 * (pages.size() + 1), 0);
  b[0] = 0xB1, b[1] = 0x68, b[2] = 0xDE, b[3] = 0x3A;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Each page starts where the buffer ends. With two pages the table ends at 16, the first page
    // begins at 16 and the second at 16 plus the first page's length.
    const std::uint32_t at = std::uint32_t(b.size());
    // Offsets are stored little-endian, low byte first.
    for (int k = 0; k < 4; ++k) b[4 + 4 * i + std::size_t(k)] = Byte(at >> (8 * k));
    b.insert(b.end(), pages[i].begin(), pages[i].end());
  }
  return b;
}

PcxBytes PcxOnePixel(std::uint32_t rgb) {
  // One pixel at 24 bits, raw, with 2 bytes a line: each of the red, green and blue lines is its
  // sample followed by a zero pad.
  return PcxCat(PcxHeader(0, 8, 3, 1, 1, 2), {Byte(rgb >> 16), 0, Byte(rgb >> 8), 0, Byte(rgb), 0});
}

struct TDcxRead {
  bool abort = false;
  TVQBitmap image;
  TIOParamsVals params{nullptr};
};

void DcxLoad(const PcxBytes& bytes, TDcxRead& r, int index) {
  TMemoryStream s;
  if (!bytes.empty()) s.Write(bytes.data(), std::int64_t(bytes.size()));
  s.SetPosition(0);
  TVQProgressRec p;
  p.Aborting = &r.abort;
  // DcxImageIndex chooses the page to read; the loader may write a clamped value back into it.
  r.params.DcxImageIndex = index;
  LoadDcxPage(s, &r.image, r.params, false, p);
}

TEST(DcxFilter, PagesOfAnImageMagickFile) {
  const PcxBytes file = PcxFixture("magick_3pages.dcx");
  TMemoryStream s;
  s.Write(file.data(), std::int64_t(file.size()));
  s.SetPosition(0);
  EXPECT_TRUE(IsDcxStream(&s));
  // CountDcxPages counts the entries before the zero that ends the table.
  EXPECT_EQ(CountDcxPages(&s), 3);
  const char* expected[] = {"expect_rgb.ppm", "expect_c16.ppm", "expect_bw.ppm"};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pixels = PcxExpected(expected[page], w, h);
    TDcxRead r;
    DcxLoad(file, r, page);
    ASSERT_FALSE(r.abort);
    EXPECT_EQ(PcxPixels(r.image), pixels);
  }
}

TEST(DcxFilter, PageIndexIsClampedAndStoredBack) {
  const PcxBytes file = DcxOf({PcxOnePixel(0x010203), PcxOnePixel(0x040506), PcxOnePixel(0x070809)});
  // 7 becomes the last page, 2; -3 becomes 0; 1 is in range and stays.
  for (auto [asked, got, rgb] : {std::tuple{7, 2, 0x070809u}, std::tuple{-3, 0, 0x010203u}, std::tuple{1, 1, 0x040506u}}) {
    SCOPED_TRACE(asked);
    TDcxRead r;
    DcxLoad(file, r, asked);
    ASSERT_FALSE(r.abort);
    EXPECT_EQ(r.params.DcxImageIndex, got);
    EXPECT_EQ(PcxPixels(r.image), std::vector<std::uint32_t>{rgb});
  }
}

TEST(DcxFilter, BadContainersSetTheAbortFlag) {
  PcxBytes offsetPastEnd = DcxOf({PcxOnePixel(1)});
  // The first offset is 12; byte 5 holds its bits 8 to 15, so it becomes 0x100C, past the end of
  // the 146-byte file.
  offsetPastEnd[5] = 0x10;
  PcxBytes intoTable = DcxOf({PcxOnePixel(1)});
  // Offset 4 points at the table itself instead of at a page after it.
  intoTable[4] = 4;  // the page would start at the table
  const struct {
    const char* name;
    PcxBytes file;
  } rows[] = {
      {"no pages", DcxOf({})},
      {"not a DCX", PcxOnePixel(1)},
      {"table without its end", PcxBytes{0xB1, 0x68, 0xDE, 0x3A, 0x10, 0, 0, 0}},
      {"offset past the end", offsetPastEnd},
      {"page inside the table", intoTable},
      {"empty", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TDcxRead d;
    DcxLoad(r.file, d, 0);
    EXPECT_TRUE(d.abort);
  }
}

struct TDcxSaved {
  bool abort = false;
  PcxBytes bytes;
};

// Writes any existing bytes, leaves the position just after them, and saves one 1 x 1 page at
// index. The whole stream is returned, so the tests see how the container changed.
TDcxSaved DcxSave(const PcxBytes& before, std::uint32_t rgb, int index) {
  TMemoryStream s;
  if (!before.empty()) s.Write(before.data(), std::int64_t(before.size()));
  s.SetPosition(std::int64_t(before.size()));
  TVQBitmap img;
  PcxFill(img, 1, 1, {rgb});
  TIOParamsVals params(nullptr);
  params.DcxImageIndex = index;
  TDcxSaved r;
  TVQProgressRec p;
  p.Aborting = &r.abort;
  SaveDcxPage(s, &img, params, p);
  const auto* m = static_cast<const std::uint8_t*>(s.Memory());
  // Copies the entire stream, not only what this save wrote, so an unchanged container can be
  // compared byte for byte.
  r.bytes.assign(m, m + s.Size());
  return r;
}

std::vector<std::uint32_t> DcxAllPages(const PcxBytes& file) {
  TMemoryStream s;
  s.Write(file.data(), std::int64_t(file.size()));
  s.SetPosition(0);
  std::vector<std::uint32_t> v;
  // The page count comes from the table and each page is then read on its own.
  const int n = CountDcxPages(&s);
  for (int i = 0; i < n; ++i) {
    TDcxRead r;
    DcxLoad(file, r, i);
    // A page that aborts is recorded as 0xDEAD, a value that none of the expected page lists
    // contain.
    v.push_back(r.abort ? 0xDEAD : PcxPixels(r.image)[0]);
  }
  return v;
}

TEST(DcxFilter, SaveInsertsAPage) {
  // Saving into an empty stream makes a new container of one page.
  const TDcxSaved first = DcxSave({}, 0x111111, 0);
  ASSERT_FALSE(first.abort);
  EXPECT_EQ(DcxAllPages(first.bytes), std::vector<std::uint32_t>{0x111111});
  const PcxBytes three = DcxOf({PcxOnePixel(0x010203), PcxOnePixel(0x040506), PcxOnePixel(0x070809)});
  const struct {
    int index;
    std::vector<std::uint32_t> pages;
  } rows[] = {
      {0, {0xAAAAAA, 0x010203, 0x040506, 0x070809}},
      {2, {0x010203, 0x040506, 0xAAAAAA, 0x070809}},
      {3, {0x010203, 0x040506, 0x070809, 0xAAAAAA}},
      {4, {0x010203, 0x040506, 0x070809}},  // past the end: not written
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    const TDcxSaved saved = DcxSave(three, 0xAAAAAA, r.index);
    ASSERT_FALSE(saved.abort);
    EXPECT_EQ(DcxAllPages(saved.bytes), r.pages);
  }
}

TEST(DcxFilter, SaveIntoAStreamThatIsNoDcxLeavesIt) {
  const PcxBytes other = PcxOnePixel(0x123456);
  const TDcxSaved saved = DcxSave(other, 0xAAAAAA, 0);
  EXPECT_TRUE(saved.abort);
  // The stream keeps exactly its earlier bytes.
  EXPECT_EQ(saved.bytes, other);
}

TEST(DcxFilter, AFullTableTakesNoMorePages) {
  // Fills the table to kDcxMaxPages entries, so the save finds no room for another.
  std::vector<PcxBytes> pages(kDcxMaxPages, PcxOnePixel(0x010101));
  const PcxBytes full = DcxOf(pages);
  const TDcxSaved saved = DcxSave(full, 0xAAAAAA, 0);
  EXPECT_TRUE(saved.abort);
  EXPECT_EQ(saved.bytes, full);
}

// ---- through the slots and the I/O component -------------------------------------

TEST(PcxFilterSlot, FilesLoadAndSaveThroughTheComponent) {
  StartImagingLibrary();
  InstallPcxFilter();  // other suites clear the slots
  // mkdtemp replaces the X characters in place and returns null on failure.
  char pattern[] = "/tmp/lumiqa_pcxtest_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  {
    // The inner scope closes the file so its bytes are flushed before the component opens it.
    std::ofstream f(dir + "/in.pcx", std::ios::binary);
    const PcxBytes b = PcxFixture("netpbm_4planes.pcx");
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  {
    TVQBitmap img;
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&img);
    io.LoadFromFile(dir + "/in.pcx");
    ASSERT_FALSE(io.Aborting);
    // The component found the format from the file and recorded it as ioPCX.
    EXPECT_EQ(io.Parameters()->FileType, ioPCX);
    int w = 0, h = 0;
    EXPECT_EQ(PcxPixels(img), PcxExpected("expect_c16.ppm", w, h));
    // Saved as a DCX file of one page, then read back by content.
    io.SaveToFile(dir + "/out.dcx");
    ASSERT_FALSE(io.Aborting);
    // The .dcx name made the component write a one-page container.
    EXPECT_EQ(DcxPageCount(dir + "/out.dcx"), 1);
    TVQBitmap back;
    TPictoraIO io2(nullptr);
    io2.SetAttachedBitmap(&back);
    io2.LoadFromFile(dir + "/out.dcx");
    ASSERT_FALSE(io2.Aborting);
    // The read-back is detected as ioDCX, so detection goes by content for this file too.
    EXPECT_EQ(io2.Parameters()->FileType, ioDCX);
    EXPECT_EQ(PcxPixels(back), PcxPixels(img));
  }
  {
    // A stream save with its 12-byte header reads back through the stream load.
    TVQBitmap img;
    PcxFill(img, 3, 2, {0x102030, 0x405060, 0x708090});
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&img);
    // Both sides set StreamHeaders, so the save writes the 12-byte header and the load expects it.
    io.StreamHeaders = true;
    TMemoryStream s;
    io.SavePcxToStream(&s);
    ASSERT_FALSE(io.Aborting);
    // Bytes after the saved image do not stop the stream load.
    s.Write("tail", 4);
    s.SetPosition(0);
    TVQBitmap back;
    TPictoraIO io2(nullptr);
    io2.SetAttachedBitmap(&back);
    io2.StreamHeaders = true;
    io2.LoadPcxFromStream(&s);
    ASSERT_FALSE(io2.Aborting);
    EXPECT_EQ(PcxPixels(back), PcxPixels(img));
  }
  // Removes the temporary directory and everything written into it.
  std::system(("rm -rf " + dir).c_str());
  // Pairs with StartImagingLibrary at the start of the test.
  EndImagingLibrary();
}

}  // namespace
