// The icon and cursor readers and the icon writer: files made by icoutils,
// ImageMagick and Pillow against the pixels those programs read, files of
// our writer that they read back the same, hand-built and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/bmpfilt_ico.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/pngfilt.h"
#include "platform/rtl/files/Streams.h"

namespace {

using IcoBytes = std::vector<std::uint8_t>;

// Reads the whole fixture from the "ico" folder of the test data. A file that cannot be opened
// gives an empty vector, and IcoExpectPixels takes that as the sign to fall back to the ".fnv"
// hash.
IcoBytes IcoFixture(const std::string& name) {
  std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/ico/" + name, std::ios::binary);
  return IcoBytes(std::istreambuf_iterator<char>(f), {});
}

// The outputs of one load. The reader's progress record points at abort. The reader fills alpha
// unless it is asked for no alpha, in which case alpha stays null, as
// TransparentPixelsTakeTheBackgroundAndAlphaZero checks.
struct TIcoLoaded {
  bool abort = false;
  TVQBitmap image;
  TIOParamsVals params{nullptr};
  std::unique_ptr<TVQMask> alpha;
};

// cursor picks LoadCurImage over LoadIcoImage. paramsOnly fills the parameters and leaves the
// image empty, as SizeTableListsTheFirstEntriesWith256ForAZeroByte shows with a width of 0.
void IcoLoadBytes(const IcoBytes& bytes, TIcoLoaded& out, bool cursor = false, bool noAlpha = false,
                  bool paramsOnly = false) {
  TMemoryStream s;
  s.Write(bytes.data(), std::int64_t(bytes.size()));
  // Write leaves the position at the end, so the stream is rewound for the reader to start at the
  // header.
  s.SetPosition(0);
  TVQProgressRec p;
  p.Aborting = &out.abort;
  if (cursor)
    LoadCurImage(s, &out.image, out.params, noAlpha, out.alpha, p, paramsOnly);
  else
    LoadIcoImage(s, &out.image, out.params, noAlpha, out.alpha, p, paramsOnly);
}

// The image as RGBA bytes, top row first, alpha from the plane (255 when
// there is none).
IcoBytes IcoRgba(TVQBitmap& img, const TVQMask* alpha) {
  IcoBytes v;
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x) {
      const TRGBPixel c = img.GetPixelRGB(x, y);
      // Always in r, g, b, a order, so it can be compared byte for byte with the ".rgba" fixtures.
      // Alpha comes from the mask's row y when a mask is given.
      v.insert(v.end(), {c.r, c.g, c.b, alpha ? alpha->GetScanline(y)[x] : Byte(255)});
    }
  return v;
}

// Little-endian helpers for hand-built files.
void IcoPut16(IcoBytes& b, int v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
// Low byte first, matching the little-endian fields of icon and DIB headers.
void IcoPut32(IcoBytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// Describes one hand-built entry. entryWidth and entryHeight are the directory's size bytes and
// may differ from the info header's width and height. colors is the directory's colour count.
// word4 and word6 are the directory's two 16-bit fields, which a cursor reads as its hot spot
// (CurRead sets both to 1 and gets a hot spot of 1, 1). headerBits is the info header's bit count.
struct TIcoDib {
  int width = 2, height = 2, bits = 8;
  int entryWidth = -1, entryHeight = -1;  // -1: the image's
  int colors = 0, word4 = 1, word6 = -1;  // word6 -1: the bit count
  int headerBits = -1;                    // -1: the bit count
  int fileType = 1;
  std::uint32_t infoSize = 40;
  IcoBytes palette, pixels, mask;  // palette as 4-byte entries
};

// One directory entry and its data: info header, palette, colour rows,
// mask rows (as given).
IcoBytes IcoBuild(const TIcoDib& d) {
  // The layout is a 6-byte header with one entry, a 16-byte directory entry, then the data at
  // offset 22. For IcoSmall8 the size field is 40 + 1024 + 8 + 8 = 1080.
  IcoBytes b;
  IcoPut16(b, 0);
  IcoPut16(b, d.fileType);
  IcoPut16(b, 1);
  // The cast to one byte makes a width of 256 come out as 0. That is the directory's way of saying
  // 256.
  b.push_back(std::uint8_t(d.entryWidth < 0 ? d.width : d.entryWidth));
  b.push_back(std::uint8_t(d.entryHeight < 0 ? d.height : d.entryHeight));
  b.push_back(std::uint8_t(d.colors));
  b.push_back(0);
  IcoPut16(b, d.word4);
  IcoPut16(b, d.word6 < 0 ? d.bits : d.word6);
  IcoPut32(b, std::uint32_t(d.infoSize + d.palette.size() + d.pixels.size() + d.mask.size()));
  // 22 = 6 header bytes + 16 for the single directory entry, so the data starts right after the
  // directory.
  IcoPut32(b, 22);
  IcoPut32(b, d.infoSize);
  IcoPut32(b, std::uint32_t(d.width));
  // An icon's DIB height counts the colour rows and the mask rows together, so a 2-row image
  // declares 4.
  IcoPut32(b, std::uint32_t(d.height * 2));
  IcoPut16(b, 1);
  IcoPut16(b, d.headerBits < 0 ? d.bits : d.headerBits);
  // The six fields after the bit count. Only indices 2 and 3, the two resolution fields, are set:
  // 3780 per metre, about 96 per inch, which the reader reports as DpiX 96.
  for (int i = 0; i < 6; ++i) IcoPut32(b, i == 2 || i == 3 ? 3780 : 0);
  // An info size above 40 pads the header with zeros, so the palette starts where the declared
  // size ends.
  b.resize(b.size() + d.infoSize - 40, 0);
  b.insert(b.end(), d.palette.begin(), d.palette.end());
  b.insert(b.end(), d.pixels.begin(), d.pixels.end());
  b.insert(b.end(), d.mask.begin(), d.mask.end());
  return b;
}

// A 2 x 2 8-bit entry: palette red, green, blue, white; bottom row indices
// 0, 1, top row 2, 3; the top-left pixel transparent.
TIcoDib IcoSmall8() {
  // The palette entries are stored blue, green, red, so {0, 0, 255} is red. The palette is full:
  // 256 entries of 4 bytes, 1024 bytes in all.
  TIcoDib d;
  d.palette.assign(256 * 4, 0);
  const std::uint8_t colours[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  for (int i = 0; i < 4; ++i) std::memcpy(&d.palette[std::size_t(i) * 4], colours[i], 3);
  // Each row is 2 index bytes plus 2 padding bytes, to reach a multiple of 4. The first row stored
  // is the bottom one.
  d.pixels = {0, 1, 0, 0, 2, 3, 0, 0};
  // Each mask row holds 1 bit per pixel, padded to 4 bytes. 0x80 in the second, top row sets the
  // first pixel's bit, which marks it transparent.
  d.mask = {0, 0, 0, 0, 0x80, 0, 0, 0};
  return d;
}

// ---- files of other programs ------------------------------------------------------

std::uint64_t IcoFnv(const IcoBytes& b) {
  // Each byte is xored in before the multiply, the FNV-1a order, so the result depends on both the
  // content and the order of the bytes.
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::uint8_t c : b) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

// Compares with the expected RGBA of "<file>.<index>.rgba" (or its hash in
// ".fnv"): alpha everywhere, colour where the pixel is not transparent.
// opaque: the reader gives alpha 255 everywhere: 24-bit entries, whose mask
// it leaves unread, and Pillow's 8-bit file, whose mask bits are all clear
// (Pillow writes and reads its mask rows without their padding).
void IcoExpectPixels(const std::string& file, int index, TVQBitmap& img, const TVQMask* alpha, bool opaque) {
  // For example "it_multi.ico" with index 1 gives the base "it_multi.ico.1".
  const std::string base = file + "." + std::to_string(index);
  const IcoBytes got = IcoRgba(img, alpha);
  const IcoBytes want = IcoFixture(base + ".rgba");
  // No ".rgba" file: the whole RGBA buffer is checked against the hex hash stored in the ".fnv"
  // file instead.
  if (want.empty()) {
    std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/ico/" + base + ".fnv");
    std::string hex;
    f >> hex;
    ASSERT_FALSE(hex.empty()) << base;
    EXPECT_EQ(IcoFnv(got), std::stoull(hex, nullptr, 16)) << base;
    return;
  }
  ASSERT_EQ(got.size(), want.size()) << base;
  int differ = 0;
  for (std::size_t i = 0; i < got.size(); i += 4) {
    // The colour is compared only where the expected pixel is not fully transparent, unless opaque
    // forces every pixel to be compared.
    const bool seen = want[i + 3] != 0;
    const Byte alphaWanted = opaque ? 255 : want[i + 3];
    // One pixel counts once even if both its alpha and its colour differ.
    if (got[i + 3] != alphaWanted || ((seen || opaque) && std::memcmp(&got[i], &want[i], 3) != 0)) ++differ;
  }
  EXPECT_EQ(differ, 0) << base;
}

// bits is the entry's depth. opaque is passed on to IcoExpectPixels.
struct TIcoFixtureCase {
  const char* file;
  int index;
  int width, height, bits;
  bool opaque;
};

TEST(IcoRead, FilesOfOtherProgramsGiveTheirPixels) {
  const TIcoFixtureCase cases[] = {
      {"it_bw1.ico", 0, 19, 9, 1, false},    {"it_few4.ico", 0, 13, 11, 4, false},
      {"it_many8.ico", 0, 17, 12, 8, false}, {"it_rgb24.ico", 0, 16, 16, 24, true},
      {"it_rgba32.ico", 0, 16, 16, 32, false}, {"it_png.ico", 0, 16, 16, 8, false},
      {"it_multi.ico", 0, 19, 9, 8, false},  {"it_multi.ico", 1, 13, 11, 8, false},
      {"it_multi.ico", 2, 16, 16, 24, true}, {"im_few4.ico", 0, 13, 11, 4, false},
      {"im_bw32.ico", 0, 19, 9, 32, false},  {"im_multi.ico", 0, 16, 16, 32, false},
      {"im_multi.ico", 1, 32, 32, 32, false}, {"im_png256.ico", 0, 256, 256, 8, false},
      {"pil_bmp32.ico", 0, 16, 16, 32, false}, {"pil_p8.ico", 0, 13, 11, 8, true},
      {"pil_png.ico", 0, 8, 8, 8, false},    {"pil_png.ico", 1, 16, 16, 8, false},
  };
  for (const TIcoFixtureCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.index));
    TIcoLoaded l;
    l.params.IcoImageIndex = c.index;
    IcoLoadBytes(IcoFixture(c.file), l);
    ASSERT_FALSE(l.abort);
    ASSERT_EQ(l.image.GetWidth(), c.width);
    ASSERT_EQ(l.image.GetHeight(), c.height);
    EXPECT_EQ(l.params.Width, c.width);
    // Depths of 24 and 32 report 8 bits per sample, while 1, 4 and 8 report their own depth.
    EXPECT_EQ(l.params.BitsPerSample, c.bits > 8 ? 8 : c.bits);
    IcoExpectPixels(c.file, c.index, l.image, l.alpha.get(), c.opaque);
  }
}

// The hot spot comes from the cursor's directory entry and is reported in CurHotSpotX and
// CurHotSpotY.
TEST(CurRead, CursorsOfIcotoolGiveItsPixelsAndHotSpots) {
  const struct {
    const char* file;
    int width, height, hotX, hotY;
  } cases[] = {{"it_cur8.cur", 13, 11, 3, 5}, {"it_cur32.cur", 16, 16, 7, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TIcoLoaded l;
    IcoLoadBytes(IcoFixture(c.file), l, true);
    ASSERT_FALSE(l.abort);
    ASSERT_EQ(l.image.GetWidth(), c.width);
    ASSERT_EQ(l.image.GetHeight(), c.height);
    EXPECT_EQ(l.params.CurHotSpotX, c.hotX);
    EXPECT_EQ(l.params.CurHotSpotY, c.hotY);
    IcoExpectPixels(c.file, 0, l.image, l.alpha.get(), false);
  }
}

// it_multi.ico has three entries, so slot 5, filled in beforehand, is cleared to zeros. This shows
// the reader rewrites the whole table, not just the slots it has entries for.
TEST(IcoRead, SizeTableListsTheFirstEntriesWith256ForAZeroByte) {
  TIcoLoaded l;
  l.params.IcoSizes[5] = {9, 9};
  l.params.IcoBitCounts[5] = 4;
  IcoLoadBytes(IcoFixture("it_multi.ico"), l, false, false, true);
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(l.params.IcoSizes[0].Width, 19);
  EXPECT_EQ(l.params.IcoSizes[1].Height, 11);
  EXPECT_EQ(l.params.IcoBitCounts[2], 24);
  EXPECT_EQ(l.params.IcoSizes[5].Width, 0);
  EXPECT_EQ(l.params.IcoBitCounts[5], 0);

  TIcoLoaded big;
  IcoLoadBytes(IcoFixture("im_png256.ico"), big, false, false, true);
  ASSERT_FALSE(big.abort);
  EXPECT_EQ(big.params.IcoSizes[0].Width, 256);
  EXPECT_EQ(big.params.IcoSizes[0].Height, 256);
  EXPECT_EQ(big.params.Width, 256);
  // A params-only load gives the size from the directory, here 256 from a zero byte, without
  // decoding any pixels.
  EXPECT_EQ(big.image.GetWidth(), 0);  // params only
}

// ---- hand-built entries -----------------------------------------------------------

TEST(IcoRead, TransparentPixelsTakeTheBackgroundAndAlphaZero) {
  // Both runs replace the transparent pixel's colour with the background. Only the alpha of that
  // pixel differs: 0 with an alpha plane, 255 without one.
  for (bool noAlpha : {false, true}) {
    TIcoLoaded l;
    l.params.IcoBackground = TRGBPixel{0, 0, 255};  // red
    IcoLoadBytes(IcoBuild(IcoSmall8()), l, false, noAlpha);
    ASSERT_FALSE(l.abort);
    // Traced through IcoSmall8: the top-left is index 2 (blue) but masked, so it becomes the red
    // background. The top-right is index 3, white. The bottom row is index 0, red, and index 1,
    // green.
    EXPECT_EQ(IcoRgba(l.image, l.alpha.get()),
              (IcoBytes{255, 0, 0, Byte(noAlpha ? 255 : 0), 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}));
    EXPECT_EQ(l.alpha == nullptr, noAlpha);
    // A colour count of 0 in the directory still gives the full 256-entry palette of an 8-bit
    // entry.
    EXPECT_EQ(l.params.ColorMapCount(), 256);
    EXPECT_EQ(l.params.DpiX(), 96);
  }
}

// With a white background the masked pixels invert: the first pixel's colour bit 1 turns to 0 and
// the second's 0 turns to 1, giving 0x40. On any other background the stored bits stay, giving
// 0x80. In both cases the masked pixels get alpha 0.
TEST(IcoRead, OneBitMaskedPixelsInvertOnAWhiteBackgroundOnly) {
  // Colour bits 1, 0 over mask bits 1, 1 in both rows.
  TIcoDib d;
  d.bits = 1;
  d.palette = {0, 0, 0, 0, 255, 255, 255, 0};
  d.pixels = {0x80, 0, 0, 0, 0x80, 0, 0, 0};
  d.mask = {0xC0, 0, 0, 0, 0xC0, 0, 0, 0};
  for (bool white : {true, false}) {
    TIcoLoaded l;
    if (!white) l.params.IcoBackground = TRGBPixel{0, 0, 255};
    IcoLoadBytes(IcoBuild(d), l);
    ASSERT_FALSE(l.abort);
    ASSERT_EQ(l.image.GetPixelFormat(), vqBits1);
    // 0xC0 keeps just the two pixels' bits of the first byte.
    EXPECT_EQ(l.image.GetScanline(0)[0] & 0xC0, white ? 0x40 : 0x80);
    EXPECT_EQ(l.alpha->GetScanline(1)[0], 0);
    EXPECT_EQ(l.alpha->GetScanline(1)[1], 0);
  }
}

// it_multi.ico has entries 0 to 2, so index 5 fails. The image already held, params.Width and the
// size table all keep the values they had before the load (64 is not the file's first width of
// 19), and no alpha plane is made.
TEST(IcoRead, AnIndexOutsideTheDirectoryReadsNothingAndFails) {
  TIcoLoaded l;
  l.image.Allocate(3, 3, vqGray8);
  l.params.Width = 77;
  l.params.IcoImageIndex = 5;
  IcoLoadBytes(IcoFixture("it_multi.ico"), l);
  EXPECT_TRUE(l.abort);
  EXPECT_EQ(l.image.GetWidth(), 3);
  EXPECT_EQ(l.params.Width, 77);
  EXPECT_EQ(l.params.IcoSizes[0].Width, 64);
  EXPECT_EQ(l.alpha, nullptr);
}

TEST(IcoRead, AZeroEntrySizeTakesTheInfoHeaders) {
  TIcoDib d;
  d.width = d.height = 256;
  d.bits = 1;
  d.palette = {0, 0, 0, 0, 255, 255, 255, 0};
  // A 1-bit row of 256 pixels takes 32 bytes, already a multiple of 4, so no padding is needed.
  d.pixels.assign(32 * 256, 0xFF);
  d.mask.assign(32 * 256, 0);
  d.entryWidth = d.entryHeight = 0;
  TIcoLoaded l;
  IcoLoadBytes(IcoBuild(d), l);
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(l.image.GetWidth(), 256);
  EXPECT_EQ(l.image.GetHeight(), 256);
  // The last byte of the last row being set shows that every colour row of the 256 x 256 entry was
  // read.
  EXPECT_EQ(l.image.GetScanline(255)[31], 0xFF);
}

TEST(IcoRead, TheInfoHeaderWinsOverADifferentEntryWidth) {
  TIcoDib d = IcoSmall8();
  d.entryWidth = 48;
  d.entryHeight = 48;
  TIcoLoaded l;
  IcoLoadBytes(IcoBuild(d), l);
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(l.image.GetWidth(), 2);
  EXPECT_EQ(l.image.GetHeight(), 2);
}

// A 1 x 1, 24-bit BMP: file size 58, pixels at offset 54. Its one row is 3 bytes in blue, green,
// red order plus 1 padding byte, so 10, 20, 30 reads back as r 30, g 20, b 10.
TEST(IcoRead, AStreamStartingWithBmIsReadAsABmpFile) {
  IcoBytes bmp = {'B', 'M'};
  IcoPut32(bmp, 14 + 40 + 4);
  IcoPut32(bmp, 0);
  IcoPut32(bmp, 54);
  IcoPut32(bmp, 40);
  IcoPut32(bmp, 1);
  IcoPut32(bmp, 1);
  IcoPut16(bmp, 1);
  IcoPut16(bmp, 24);
  // Grows the buffer to 54 bytes, zero-filling the rest of the info header: no compression and no
  // resolution.
  bmp.resize(54, 0);
  bmp.insert(bmp.end(), {10, 20, 30, 0});
  TIcoLoaded l;
  IcoLoadBytes(bmp, l);
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(IcoRgba(l.image, nullptr), (IcoBytes{30, 20, 10, 255}));
}

// Type 2 makes this a cursor. A colour count of 255, which is not a power of two, still yields 256
// palette entries. Both of word4 and word6 are set to 1 and are read as the hot spot.
TEST(CurRead, ColourCount255ReadsAFullPaletteAndTheHotSpot) {
  TIcoDib d = IcoSmall8();
  d.fileType = 2;
  d.colors = 255;
  d.word4 = 1;
  d.word6 = 1;
  TIcoLoaded l;
  l.params.CurBackground = TRGBPixel{0, 255, 0};
  IcoLoadBytes(IcoBuild(d), l, true);
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(l.params.ColorMapCount(), 256);
  EXPECT_EQ(l.params.CurHotSpotX, 1);
  EXPECT_EQ(l.params.CurHotSpotY, 1);
  EXPECT_EQ(l.params.BitsPerSample, 8);
  EXPECT_EQ(l.params.SamplesPerPixel, 1);
  // The transparent top-left takes CurBackground: red 0, green 255.
  EXPECT_EQ(IcoRgba(l.image, l.alpha.get())[0], 0);  // the green background, transparent
  EXPECT_EQ(IcoRgba(l.image, l.alpha.get())[1], 255);
}

TEST(CurRead, APngEntryIsDecoded) {
  IcoBytes file = IcoFixture("it_png.ico");
  // Byte 2 is the low byte of the file type, so setting it to 2 turns the icon into a cursor
  // without touching its PNG entry.
  file[2] = 2;
  TIcoLoaded l;
  IcoLoadBytes(file, l, true);
  ASSERT_FALSE(l.abort);
  IcoExpectPixels("it_png.ico", 0, l.image, l.alpha.get(), false);
}

// Damaged files end through the abort flag, with nothing allocated past
// what the data can fill.
TEST(IcoRead, DamagedFilesSetTheAbortFlag) {
  // with overwrites bytes at a position and cut truncates. Positions are counted in IcoBuild's
  // layout: 18 is the entry's data offset, 22 the info header's size, 26 its width and 30 its
  // height.
  const IcoBytes good = IcoBuild(IcoSmall8());
  auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> v) {
    IcoBytes b = good;
    std::copy(v.begin(), v.end(), b.begin() + std::ptrdiff_t(at));
    return b;
  };
  auto cut = [&](std::size_t n) { return IcoBytes(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  TIcoDib noBits = IcoSmall8();
  // With a directory bit count of 0 and a header bit count of 0 as well, the reader has no depth
  // to go by.
  noBits.word6 = 0;
  noBits.headerBits = 0;
  TIcoDib bits16 = IcoSmall8();
  bits16.bits = 16;
  bits16.palette.clear();
  bits16.pixels.assign(8, 0);
  TIcoDib huge = IcoSmall8();
  // Entry sizes of 0 make the reader take the sides from the header, which the case below sets to
  // 100000 x 200000.
  huge.entryWidth = huge.entryHeight = 0;
  const struct {
    const char* name;
    IcoBytes bytes;
  } cases[] = {
      {"header cut", cut(4)},
      {"directory cut", cut(15)},
      {"offset past the end", with(18, {0xFF, 0xFF, 0, 0})},
      {"offset into the palette", with(18, {0x10, 0x04, 0, 0})},
      {"info header of 12 bytes", with(22, {12})},
      {"info header of 200 bytes", with(22, {200})},
      {"no bit count and no colour count", IcoBuild(noBits)},
      {"16 bits", IcoBuild(bits16)},
      {"palette cut", cut(22 + 40 + 500)},
      {"colour rows cut", cut(std::size_t(22 + 40 + 1024 + 6))},
      {"sides from a header of 100000 x 200000", [&] {
         IcoBytes b = IcoBuild(huge);
         const std::uint8_t w[] = {0xA0, 0x86, 0x01, 0, 0x40, 0x0D, 0x03, 0};
         std::copy(std::begin(w), std::end(w), b.begin() + 26);
         return b;
       }()},
      {"negative height in the header", with(30, {0xFC, 0xFF, 0xFF, 0xFF})},
      {"a PNG entry that is cut", [] {
         IcoBytes b = IcoFixture("it_png.ico");
         b.resize(60);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIcoLoaded l;
    // The negative height is reached only through an entry height byte of 0 at position 7, since
    // only a 0 there makes the reader use the header's height, here 0xFFFFFFFC, that is -4.
    if (std::string(c.name) == "negative height in the header") {
      // Only an entry height of 0 takes the header's.
      l.params.IcoImageIndex = 0;
      IcoBytes b = c.bytes;
      b[7] = 0;
      IcoLoadBytes(b, l);
    } else {
      IcoLoadBytes(c.bytes, l);
    }
    EXPECT_TRUE(l.abort);
  }
}

TEST(IcoRead, MaskRowsCutShortCountAsOpaque) {
  IcoBytes b = IcoBuild(IcoSmall8());
  // Drops the last 8 bytes, that is both 4-byte mask rows, so the bit that would make the top-left
  // pixel transparent is missing and that pixel stays opaque.
  b.resize(b.size() - 8);
  TIcoLoaded l;
  IcoLoadBytes(b, l);
  ASSERT_FALSE(l.abort);
  EXPECT_EQ(l.alpha->GetScanline(0)[0], 255);
}

TEST(IcoRead, TheAbortFlagStopsTheRows) {
  TIcoDib d;
  d.width = d.height = 200;
  d.bits = 24;
  // 200 pixels of 3 bytes make 600 bytes a row, already a multiple of 4, so every colour row holds
  // the value 7.
  d.pixels.assign(600 * 200, 7);
  d.mask.assign(32 * 200, 0);
  TMemoryStream s;
  const IcoBytes b = IcoBuild(d);
  s.Write(b.data(), std::int64_t(b.size()));
  s.SetPosition(0);
  bool abort = false;
  int calls = 0;
  TVQProgressRec p;
  p.Aborting = &abort;
  // The abort flag is raised on the second progress call, so only the rows read before it are
  // filled.
  p.OnProgress = [&](TObject*, int) { abort = ++calls == 2; };
  TVQBitmap img;
  TIOParamsVals params(nullptr);
  std::unique_ptr<TVQMask> alpha;
  LoadIcoImage(s, &img, params, false, alpha, p, false);
  EXPECT_TRUE(abort);
  EXPECT_EQ(calls, 2);
  // DIB rows are stored bottom first, so the bottom row 199 was filled before the abort and the
  // top row 0 was not.
  EXPECT_EQ(img.GetScanline(0)[0], 0);  // the top rows come last
  EXPECT_EQ(img.GetScanline(199)[0], 7);
}

TEST(IcoRead, ReadIcoCountReadsTheHeaderAndRestoresThePosition) {
  TMemoryStream s;
  const IcoBytes b = IcoFixture("it_multi.ico");
  s.Write(b.data(), std::int64_t(b.size()));
  s.SetPosition(0);
  // it_multi.ico's header gives 3 entries, and the stream is left back at position 0.
  EXPECT_EQ(ReadIcoCount(&s), 3);
  EXPECT_EQ(s.Position(), 0);
  TMemoryStream empty;
  EXPECT_EQ(ReadIcoCount(&empty), 0);
  // Only the icon and cursor signatures have a directory: a TIFF's bytes
  // 4-5 are its first directory's offset.
  struct Case {
    std::vector<std::uint8_t> head;
    int count;
  };
  // A count comes back only with reserved bytes of 0 and a type of 1 or 2. A TIFF header, type 3,
  // or a non-zero first byte each give 0.
  for (const Case& c : {Case{{'I', 'I', 42, 0, 8, 0, 0, 0}, 0}, Case{{0, 0, 2, 0, 5, 0}, 5},
                        Case{{0, 0, 1, 0, 7, 0}, 7}, Case{{0, 0, 3, 0, 7, 0}, 0}, Case{{1, 0, 1, 0, 7, 0}, 0}}) {
    TMemoryStream h;
    h.Write(c.head.data(), std::int64_t(c.head.size()));
    h.SetPosition(0);
    EXPECT_EQ(ReadIcoCount(&h), c.count) << int(c.head[0]) << ' ' << int(c.head[2]);
  }
}

// ---- writing ------------------------------------------------------------------------

// The 16 x 16 RGBA source picture of the fixtures, alpha in the image's
// alpha channel.
void IcoSourceImage(const std::string& png, TVQBitmap& img) {
  // Decodes the PNG fixture. When the reader returns a separate mask, it is copied into the
  // image's alpha channel, so the writer sees the alpha there.
  const IcoBytes b = IcoFixture(png);
  TMemoryStream s;
  s.Write(b.data(), std::int64_t(b.size()));
  s.SetPosition(0);
  bool abort = false;
  TVQProgressRec p;
  p.Aborting = &abort;
  TIOParamsVals params(nullptr);
  std::unique_ptr<TVQMask> mask;
  LoadPngImage(s, &img, &params, false, mask, false, p);
  ASSERT_FALSE(abort);
  if (mask) img.GetAlphaChannel()->CopyFromMask(mask.get());
}

// bits and sizes go side by side, one pair for each entry to write. When the writer refuses, the
// stream is left empty, as NoSizesOrNoImageIsRefused checks.
IcoBytes IcoSave(TVQBitmap& img, TIOParamsVals& params, std::vector<std::int32_t> bits,
                 std::vector<TIOParamsVals::TIcoSize> sizes, bool& abort) {
  TMemoryStream s;
  TVQProgressRec p;
  p.Aborting = &abort;
  SaveIcoImage(s, &img, params, bits, sizes, p);
  const auto* m = static_cast<const std::uint8_t*>(s.Memory());
  return IcoBytes(m, m + s.Size());
}

// A directory longer than the block's size table: each entry is found,
// those past the table too, and the table lists the first ones.
TEST(IcoRead, EntriesPastTheSizeTableAreFound) {
  TVQBitmap img;
  img.Allocate(8, 8, vqRGB24);
  img.Fill(0x204080);
  TIOParamsVals params(nullptr);
  std::vector<TIOParamsVals::TIcoSize> sizes;
  // Entry i gets the size i x (i + 1), so index 19 reads back as 20 x 21.
  for (int i = 1; i <= 20; ++i) sizes.push_back({i, i + 1});
  bool abort = false;
  const IcoBytes file = IcoSave(img, params, std::vector<std::int32_t>(20, 24), sizes, abort);
  ASSERT_FALSE(abort);
  for (int index : {0, 15, 16, 19}) {
    SCOPED_TRACE(index);
    TIcoLoaded l;
    l.params.IcoImageIndex = index;
    IcoLoadBytes(file, l);
    ASSERT_FALSE(l.abort);
    EXPECT_EQ(l.image.GetWidth(), index + 1);
    EXPECT_EQ(l.image.GetHeight(), index + 2);
    // The size table stops at kIcoEntries slots. Its last slot holds the entry at index
    // kIcoEntries - 1, whose width is kIcoEntries.
    EXPECT_EQ(l.params.IcoSizes[TIOParamsVals::kIcoEntries - 1].Width, TIOParamsVals::kIcoEntries);
  }
  TIcoLoaded past;
  past.params.IcoImageIndex = 20;
  IcoLoadBytes(file, past);
  EXPECT_TRUE(past.abort);
}

TEST(IcoWrite, DirectoryOfAn8BitAndA32BitEntry) {
  TVQBitmap img;
  IcoSourceImage("rgba16.png", img);
  TIOParamsVals params(nullptr);
  bool abort = false;
  const IcoBytes out = IcoSave(img, params, {8, 32}, {{16, 16}, {32, 32}}, abort);
  ASSERT_FALSE(abort);
  ASSERT_GT(out.size(), 6u + 32);
  EXPECT_EQ(IcoBytes(out.begin(), out.begin() + 6), (IcoBytes{0, 0, 1, 0, 2, 0}));
  // The 8-bit entry's directory gives a colour count of 255 and planes and bit count of 0. The
  // 32-bit entry gives a colour count of 0, 1 plane and 32 bits.
  EXPECT_EQ(IcoBytes(out.begin() + 6, out.begin() + 14), (IcoBytes{16, 16, 255, 0, 0, 0, 0, 0}));
  EXPECT_EQ(IcoBytes(out.begin() + 22, out.begin() + 30), (IcoBytes{32, 32, 0, 0, 1, 0, 32, 0}));
  const std::uint32_t size0 = out[14] | out[15] << 8, offset0 = out[18] | out[19] << 8;
  const std::uint32_t size1 = out[30] | out[31] << 8 | out[32] << 16, offset1 = out[34] | out[35] << 8;
  // 38 = 6 header bytes + 2 directory entries of 16 bytes. The entries' data follow one another
  // with no gap up to the end of the file.
  EXPECT_EQ(offset0, 38u);
  EXPECT_EQ(offset1, offset0 + size0);
  EXPECT_EQ(offset1 + size1, out.size());
  // 8 bits: header, 256 colours, 16 rows of 16 bytes, 16 mask rows of 4.
  EXPECT_EQ(size0, 40u + 1024 + 256 + 64);
  EXPECT_EQ(params.ColorMapCount(), 256);
  for (int index : {0, 1}) {
    TIcoLoaded l;
    l.params.IcoImageIndex = index;
    IcoLoadBytes(out, l);
    ASSERT_FALSE(l.abort);
    EXPECT_EQ(l.image.GetWidth(), index ? 32 : 16);
  }
}

TEST(IcoWrite, TransparentPixelsOfAPaletteEntryGetIndexZeroAndAMaskBit) {
  TVQBitmap img;
  IcoSourceImage("rgba16.png", img);
  TIOParamsVals params(nullptr);
  bool abort = false;
  const IcoBytes out = IcoSave(img, params, {8}, {{16, 16}}, abort);
  ASSERT_FALSE(abort);
  // rows is where the colour rows start: 22 + 40 + 1024 = 1086. The mask follows 16 rows of 16
  // bytes later.
  const std::size_t rows = 22 + 40 + 1024, mask = rows + 256;
  ASSERT_EQ(out.size(), mask + 64);
  // File row 15 is the top row: its first four pixels are transparent.
  const std::uint8_t* top = &out[rows + 15 * 16];
  EXPECT_EQ(IcoBytes(top, top + 5), (IcoBytes{0, 0, 0, 0, top[4]}));
  EXPECT_NE(top[4], 0);
  // 0xF0 sets the bits of the top row's first four pixels, the transparent ones.
  EXPECT_EQ(out[mask + 15 * 4], 0xF0);
  // File row 0 is the half-transparent bottom row: every pixel masked.
  EXPECT_EQ(IcoBytes(&out[mask], &out[mask + 4]), (IcoBytes{0xFF, 0xFF, 0, 0}));
  // The bottom row's pixels are all masked, yet the first one keeps index 0 without being forced
  // to it. Its mask row is 16 set bits plus 2 padding bytes.
  EXPECT_EQ(out[rows], 0);
}

// Writing and reading back gives the same picture at each depth, as far
// as the depth holds it.
TEST(IcoWrite, EachDepthReadsBack) {
  TVQBitmap few;
  IcoSourceImage("few13x11.png", few);  // 11 colours, binary alpha
  TVQBitmap rgba;
  IcoSourceImage("rgba16.png", rgba);
  TVQBitmap bw;
  IcoSourceImage("bw19x9.png", bw);
  // The black-and-white source is made 1-bit before it is saved, so the 1-bit entry keeps its
  // colours.
  bw.SetPixelFormat(vqBits1);
  const struct {
    const char* name;
    TVQBitmap* img;
    int bits;
    bool alphaExact;
  } cases[] = {{"1 bit", &bw, 1, false},  {"4 bits", &few, 4, false}, {"8 bits", &few, 8, false},
               {"24 bits", &rgba, 24, false}, {"32 bits", &rgba, 32, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamsVals params(nullptr);
    bool abort = false;
    const int w = c.img->GetWidth(), h = c.img->GetHeight();
    const IcoBytes out = IcoSave(*c.img, params, {c.bits}, {{w, h}}, abort);
    ASSERT_FALSE(abort);
    TIcoLoaded l;
    IcoLoadBytes(out, l);
    ASSERT_FALSE(l.abort);
    const IcoBytes got = IcoRgba(l.image, l.alpha.get());
    const IcoBytes want = IcoRgba(*c.img, nullptr);
    TVQBitmap* a = c.img->GetAlphaChannel();
    int differ = 0;
    for (int i = 0; i < w * h; ++i) {
      const Byte srcAlpha = a->GetScanline(i / w)[i % w];
      // 24 bits gives alpha 255 everywhere, 32 bits keeps the source alpha, and the other depths
      // keep only fully opaque pixels opaque. For example a source alpha of 128 reads back as 255,
      // 128 and 0 respectively.
      const Byte alphaWanted = c.bits == 24 ? 255 : c.alphaExact ? srcAlpha : srcAlpha == 255 ? 255 : 0;
      // Fully transparent pixels go grey in the resampler; their colour is not kept.
      const bool visible = alphaWanted != 0 && srcAlpha != 0;
      if (got[std::size_t(i) * 4 + 3] != alphaWanted) ++differ;
      if (visible && std::memcmp(&got[std::size_t(i) * 4], &want[std::size_t(i) * 4], 3) != 0) ++differ;
    }
    EXPECT_EQ(differ, 0);
  }
}

TEST(IcoWrite, SizesFollowTheResamplersRulesAndStopAt256) {
  TVQBitmap img;
  img.Allocate(40, 20, vqRGB24);
  const struct {
    int w, h;
    int wantW, wantH;  // 0: refused
  } cases[] = {{16, 16, 16, 16}, {-1, 10, 20, 10}, {24, -1, 24, 12}, {0, 0, 40, 20}, {-30, 5, 30, 5},
               {-1, -1, 40, 20}, {256, 256, 256, 256}, {257, 16, 0, 0}, {16, 300, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    TIOParamsVals params(nullptr);
    bool abort = false;
    const IcoBytes out = IcoSave(img, params, {24}, {{c.w, c.h}}, abort);
    EXPECT_EQ(abort, c.wantW == 0);
    if (c.wantW == 0) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    TIcoLoaded l;
    IcoLoadBytes(out, l);
    ASSERT_FALSE(l.abort);
    EXPECT_EQ(l.image.GetWidth(), c.wantW);
    EXPECT_EQ(l.image.GetHeight(), c.wantH);
    // The directory's width byte: 256 stored as 0 compares equal to std::uint8_t(256).
    EXPECT_EQ(out[6], std::uint8_t(c.wantW));
  }
}

TEST(IcoWrite, BitCountZeroTakesTheBlocksDepth) {
  const struct {
    TVQPixelFormat format;
    int samples, bits, wantDepth;
  } cases[] = {{vqRGB24, 3, 8, 24}, {vqRGB24, 4, 8, 32}, {vqRGB24, 1, 4, 4}, {vqRGB24, 1, 8, 8},
               {vqBits1, 3, 8, 1}};
  for (const auto& c : cases) {
    TVQBitmap img;
    img.Allocate(4, 4, c.format);
    TIOParamsVals params(nullptr);
    params.SamplesPerPixel = c.samples;
    params.BitsPerSample = c.bits;
    bool abort = false;
    const IcoBytes out = IcoSave(img, params, {0}, {{4, 4}}, abort);
    ASSERT_FALSE(abort);
    // 22 + 14 is the info header's bit count, 14 bytes into the header that starts at 22.
    EXPECT_EQ(out[22 + 14], c.wantDepth);
  }
}

TEST(IcoWrite, NoSizesOrNoImageIsRefused) {
  TVQBitmap img;
  TIOParamsVals params(nullptr);
  bool abort = false;
  // An empty image is refused even with a size and depth given, and nothing is written.
  EXPECT_TRUE(IcoSave(img, params, {8}, {{16, 16}}, abort).empty());
  EXPECT_TRUE(abort);
  img.Allocate(4, 4, vqRGB24);
  abort = false;
  EXPECT_TRUE(IcoSave(img, params, {}, {}, abort).empty());
  EXPECT_TRUE(abort);
}

// Files of our writer, checked once in icoutils, ImageMagick and Pillow to
// read as their ".rgba" files say: the writer still makes them byte for
// byte, and our reader gives the same pixels.
TEST(IcoWrite, FilesCheckedInOtherProgramsAreWrittenTheSame) {
  const struct {
    const char* file;
    const char* source;
    std::vector<std::int32_t> bits;
    std::vector<TIOParamsVals::TIcoSize> sizes;
  } cases[] = {
      {"ours_rgba.ico", "rgba16.png", {1, 4, 8, 24, 32}, {{16, 16}, {16, 16}, {16, 16}, {16, 16}, {16, 16}}},
      {"ours_sizes.ico", "many17x12.png", {8, 32, 32}, {{8, 8}, {32, 24}, {17, 12}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TVQBitmap img;
    IcoSourceImage(c.source, img);
    TIOParamsVals params(nullptr);
    bool abort = false;
    const IcoBytes out = IcoSave(img, params, c.bits, c.sizes, abort);
    ASSERT_FALSE(abort);
    // Compared as whole vectors, so any byte out of place fails the case.
    EXPECT_TRUE(out == IcoFixture(c.file));
    for (int i = 0; i < int(c.sizes.size()); ++i) {
      TIcoLoaded l;
      l.params.IcoImageIndex = i;
      IcoLoadBytes(out, l);
      ASSERT_FALSE(l.abort);
      // The 24-bit entries are compared as opaque, like the other 24-bit fixtures.
      IcoExpectPixels(c.file, i, l.image, l.alpha.get(), c.bits[std::size_t(i)] == 24);
    }
  }
}

// ---- through the I/O component ----------------------------------------------------

TEST(IcoComponent, SaveToFileAndLoadFromFileKeepTheAlphaChannel) {
  StartImagingLibrary();
  // The component is used to save and load an icon here, so the library is started and the BMP
  // filter is installed first. EndImagingLibrary pairs with this call at the end.
  InstallBmpFilter();
  char pattern[] = "/tmp/lumiqa_icotest_XXXXXX";
  // mkdtemp replaces the Xs in place, so pattern then names the new folder and is removed at the
  // end.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/x.ico";
  {
    TVQBitmap img;
    IcoSourceImage("rgba16.png", img);
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&img);
    io.Parameters()->IcoSizes[0] = {16, 16};
    io.Parameters()->IcoBitCounts[0] = 32;
    // Two entries: 16 x 16 at 32 bits and 8 x 8 at 4 bits. The file then lists 2 entries, and a
    // missing file lists 0.
    io.Parameters()->IcoSizes[1] = {8, 8};
    io.Parameters()->IcoBitCounts[1] = 4;
    io.SaveToFile(path);
    EXPECT_FALSE(io.Aborting);
  }
  EXPECT_EQ(IcoImageCount(path), 2);
  EXPECT_EQ(IcoImageCount(path + ".none"), 0);
  {
    TVQBitmap img;
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&img);
    io.LoadFromFile(path);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Parameters()->FileType, ioICO);
    EXPECT_EQ(io.Parameters()->IcoSizes[1].Width, 8);
    // The component loads entry 0, the 32-bit one, so the alpha values of rgba16.png come back
    // exactly: 0, 128 and 255.
    ASSERT_EQ(img.GetWidth(), 16);
    ASSERT_TRUE(img.HasAlphaChannel());
    EXPECT_EQ(img.GetAlpha(0, 0), 0);
    EXPECT_EQ(img.GetAlpha(8, 15), 128);
    EXPECT_EQ(img.GetAlpha(8, 8), 255);
  }
  // The file is removed before its folder, since rmdir only removes an empty folder.
  unlink(path.c_str());
  rmdir(pattern);
  EndImagingLibrary();
}

}  // namespace
