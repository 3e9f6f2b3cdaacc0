// The TIFF reader on files written by other programs (tests/data/tiff, each
// with the pixels another reader gives) and on hand-built directories.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio_hooks.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/tiff/tiffilt.h"
#include "imaging/io/coders/tiflzw.h"
#include "platform/rtl/files/Streams.h"
#include "tests/support/JpegPiecesTiff.h"

namespace {

std::vector<Byte> TiffTestFile(const std::string& name) {
  std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/tiff/" + name, std::ios::binary);
  return std::vector<Byte>(std::istreambuf_iterator<char>(f), {});
}

// A binary PPM (P6) or PGM (P5) of maxval 255: width, height, samples.
struct TTiffNetpbm {
  int w = 0, h = 0, c = 0;
  std::vector<Byte> px;
};

TTiffNetpbm TiffTestNetpbm(const std::string& name) {
  TTiffNetpbm p;
  const std::vector<Byte> b = TiffTestFile(name);
  if (b.size() < 2) return p;
  p.c = b[1] == '6' ? 3 : 1;
  std::size_t i = 2;
  int values[3] = {};
  for (int k = 0; k < 3; ++k) {
    while (i < b.size() && std::isspace(b[i])) ++i;
    while (i < b.size() && std::isdigit(b[i])) values[k] = values[k] * 10 + (b[i++] - '0');
  }
  ++i;
  p.w = values[0], p.h = values[1];
  p.px.assign(b.begin() + std::ptrdiff_t(i), b.end());
  return p;
}

struct TTiffLoaded {
  std::unique_ptr<TVQBitmap> image = std::make_unique<TVQBitmap>();
  std::unique_ptr<TVQMask> mask;
  std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>(nullptr);
  int count = 0;
  bool aborted = false;
};

TTiffLoaded TiffTestLoad(const std::vector<Byte>& bytes, int index = 0, bool native = false,
                         TVQLoadWork* work = nullptr) {
  TTiffLoaded r;
  r.params->TiffImageIndex = index;
  r.params->NativePixelFormat = native;
  r.params->TiffLzwDecompress = TiffLzwDecode;
  TVQMemStream s(bytes.data(), std::int64_t(bytes.size()));
  TVQProgressRec p;
  p.Aborting = &r.aborted;
  LoadTiffImage(r.image.get(), s, r.count, false, false, true, r.mask, false, p, r.params.get(), nullptr, work);
  return r;
}

// The loaded pixel at x, y as red, green, blue.
void TiffTestPixel(TVQBitmap& b, int x, int y, Byte rgb[3]) {
  const Byte* row = b.GetScanline(y);
  if (b.GetPixelFormat() == vqBits1) {
    const Byte v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    rgb[0] = rgb[1] = rgb[2] = v;
  } else {
    rgb[0] = row[3 * x + 2], rgb[1] = row[3 * x + 1], rgb[2] = row[3 * x];
  }
}


// A one-IFD TIFF: the header, the data, the values that do not fit in
// their entries, then the IFD (whose next offset is next, 0 by default).
struct TTiffTag {
  TTiffTag(std::uint16_t g, std::uint16_t t, std::vector<std::uint32_t> v, std::string x = {})
      : tag(g), type(t), values(std::move(v)), text(std::move(x)) {}
  std::uint16_t tag, type;
  std::vector<std::uint32_t> values;  // SHORT, LONG, RATIONAL pairs
  std::string text;                   // ASCII (with its zero) or UNDEFINED
};

std::vector<Byte> TiffTestBuild(bool big, std::vector<TTiffTag> tags, const std::vector<Byte>& data,
                                std::uint32_t next = 0) {
  std::vector<Byte> out = {Byte(big ? 'M' : 'I'), Byte(big ? 'M' : 'I')};
  auto put16 = [&](std::vector<Byte>& v, std::uint32_t x) {
    if (big) v.insert(v.end(), {Byte(x >> 8), Byte(x)});
    else v.insert(v.end(), {Byte(x), Byte(x >> 8)});
  };
  auto put32 = [&](std::vector<Byte>& v, std::uint32_t x) {
    if (big) v.insert(v.end(), {Byte(x >> 24), Byte(x >> 16), Byte(x >> 8), Byte(x)});
    else v.insert(v.end(), {Byte(x), Byte(x >> 8), Byte(x >> 16), Byte(x >> 24)});
  };
  put16(out, 42);
  put32(out, 0);
  out.insert(out.end(), data.begin(), data.end());
  std::vector<std::vector<Byte>> fields;
  std::vector<std::uint32_t> counts;
  for (const TTiffTag& t : tags) {
    std::vector<Byte> f;
    std::uint32_t count = 0;
    if (t.type == 2 || t.type == 7) {
      f.assign(t.text.begin(), t.text.end());
      count = std::uint32_t(f.size());
    } else if (t.type == 3) {
      for (auto v : t.values) put16(f, v);
      count = std::uint32_t(t.values.size());
    } else if (t.type == 5 || t.type == 10) {
      for (auto v : t.values) put32(f, v);
      count = std::uint32_t(t.values.size() / 2);
    } else {
      for (auto v : t.values) put32(f, v);
      count = std::uint32_t(t.values.size());
    }
    if (f.size() > 4) {
      if (out.size() % 2) out.push_back(0);
      const auto at = std::uint32_t(out.size());
      out.insert(out.end(), f.begin(), f.end());
      f.clear();
      put32(f, at);
    }
    f.resize(4, 0);
    fields.push_back(f);
    counts.push_back(count);
  }
  if (out.size() % 2) out.push_back(0);
  const auto ifd = std::uint32_t(out.size());
  put16(out, std::uint32_t(tags.size()));
  for (std::size_t i = 0; i < tags.size(); ++i) {
    put16(out, tags[i].tag);
    put16(out, tags[i].type);
    put32(out, counts[i]);
    out.insert(out.end(), fields[i].begin(), fields[i].end());
  }
  put32(out, next == 1 ? ifd : next);
  std::vector<Byte> h;
  put32(h, ifd);
  std::copy(h.begin(), h.end(), out.begin() + 4);
  return out;
}

struct TTiffFixture {
  const char* name;
  int tolerance;
};

class TiffFixtureRead : public testing::TestWithParam<TTiffFixture> {};

TEST_P(TiffFixtureRead, GivesThePixelsOfTheReferenceReader) {
  const std::string name = GetParam().name;
  const std::vector<Byte> file = TiffTestFile(name + ".tif");
  ASSERT_FALSE(file.empty()) << name;
  TTiffLoaded r = TiffTestLoad(file);
  ASSERT_FALSE(r.aborted) << name;
  const TTiffNetpbm want = TiffTestNetpbm(name + ".ppm");
  const TTiffNetpbm alpha = TiffTestNetpbm(name + ".pgm");
  ASSERT_EQ(r.image->GetWidth(), want.w);
  ASSERT_EQ(r.image->GetHeight(), want.h);
  int bad = 0;
  for (int y = 0; y < want.h; ++y) {
    for (int x = 0; x < want.w; ++x) {
      Byte got[3];
      TiffTestPixel(*r.image, x, y, got);
      const std::size_t at = (std::size_t(y) * std::size_t(want.w) + std::size_t(x));
      int a = 255;
      if (alpha.w) {
        a = alpha.px[at];
        ASSERT_TRUE(r.mask) << name;
        if (r.mask->GetScanline(y)[x] != a) ++bad;
      }
      // The reference premultiplies colours by alpha.
      if (a != 255) continue;
      for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - want.px[at * 3 + std::size_t(k)]) > GetParam().tolerance) ++bad;
    }
  }
  EXPECT_EQ(bad, 0) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TiffFixtureRead,
    testing::Values(TTiffFixture{"bw_none", 0}, TTiffFixture{"bw_white", 0}, TTiffFixture{"bw_packbits", 0},
                    TTiffFixture{"bw_g3", 0}, TTiffFixture{"bw_g32d", 0}, TTiffFixture{"bw_g3fill", 0},
                    TTiffFixture{"bw_g32dfill", 0}, TTiffFixture{"bw_g4", 0}, TTiffFixture{"bw_g4strips", 0},
                    TTiffFixture{"bw_g4lsb", 0}, TTiffFixture{"bw_g4be", 0}, TTiffFixture{"bw_g4tiles", 0},
                    TTiffFixture{"grey_none", 0}, TTiffFixture{"grey_packbits", 0}, TTiffFixture{"grey_be", 0},
                    TTiffFixture{"grey_tiles", 0}, TTiffFixture{"rgb_none", 0}, TTiffFixture{"rgb_packbits", 0},
                    TTiffFixture{"rgb_planar", 0}, TTiffFixture{"rgb_tiles", 0}, TTiffFixture{"rgb_be", 0},
                    TTiffFixture{"rgba_none", 0}, TTiffFixture{"pal_none", 0}, TTiffFixture{"grey4_none", 0},
                    TTiffFixture{"grey16_none", 1}, TTiffFixture{"grey16_be", 1}, TTiffFixture{"cmyk_none", 2},
                    TTiffFixture{"greya_none", 0}, TTiffFixture{"rgb_lzw", 0}, TTiffFixture{"rgb_lzwpred", 0},
                    TTiffFixture{"grey_lzwtiles", 0}, TTiffFixture{"bw_lzw", 0}, TTiffFixture{"grey16_lzwpred", 1},
                    TTiffFixture{"rgb_jpeg", 2}, TTiffFixture{"rgb_jpegrgb", 2}, TTiffFixture{"rgb_jpegtiles", 2},
                    TTiffFixture{"grey_jpeg", 2},
                    // Strips of 9 rows (JPEG: 16) over 23 without RowsPerStrip.
                    TTiffFixture{"rgb_none_norps", 0}, TTiffFixture{"rgb_packbits_norps", 0},
                    TTiffFixture{"rgb_lzw_norps", 0}, TTiffFixture{"bw_g3_norps", 0}, TTiffFixture{"bw_g32d_norps", 0},
                    TTiffFixture{"bw_g4_norps", 0}, TTiffFixture{"rgb_jpeg_norps", 2}),
    [](const testing::TestParamInfo<TTiffFixture>& i) { return std::string(i.param.name); });

TEST(TiffReader, MultiPageFileCountsAndReadsEachPage) {
  const std::vector<Byte> file = TiffTestFile("multi.tif");
  TVQMemStream s(file.data(), std::int64_t(file.size()));
  EXPECT_EQ(CountTiffImages(s), 3);
  const char* pages[] = {"bw_g4", "rgb_packbits", "grey_none"};
  for (int i = 0; i < 3; ++i) {
    TTiffLoaded r = TiffTestLoad(file, i);
    ASSERT_FALSE(r.aborted) << i;
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.params->TiffImageCount, 3);
    TTiffLoaded one = TiffTestLoad(TiffTestFile(std::string(pages[i]) + ".tif"));
    ASSERT_EQ(r.image->GetPixelFormat(), one.image->GetPixelFormat());
    for (int y = 0; y < one.image->GetHeight(); ++y)
      EXPECT_EQ(std::memcmp(r.image->GetScanline(y), one.image->GetScanline(y), std::size_t(one.image->GetRowLength())), 0);
  }
  TTiffLoaded past = TiffTestLoad(file, 3);
  EXPECT_TRUE(past.aborted);
}

TEST(TiffReader, NativeFormatsKeepTheirSamples) {
  struct Case {
    const char* name;
    TVQPixelFormat format;
  } cases[] = {{"grey_none", vqGray8}, {"grey16_none", vqGray16}, {"pal_none", vqPalette8}, {"cmyk_none", vqCMYK},
               {"rgb_none", vqRGB24}};
  for (const Case& c : cases) {
    TTiffLoaded r = TiffTestLoad(TiffTestFile(std::string(c.name) + ".tif"), 0, true);
    ASSERT_FALSE(r.aborted) << c.name;
    EXPECT_EQ(r.image->GetPixelFormat(), c.format) << c.name;
  }
  // 8-bit grey as stored.
  TTiffLoaded g = TiffTestLoad(TiffTestFile("grey_none.tif"), 0, true);
  const TTiffNetpbm want = TiffTestNetpbm("grey_none.ppm");
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x)
      ASSERT_EQ(g.image->GetScanline(y)[x], want.px[(std::size_t(y) * std::size_t(want.w) + std::size_t(x)) * 3]);
}

// Palette files of every depth up to 8, packed by hand with samples that
// cross byte boundaries: each pixel is its map entry, and a native read
// keeps the indices and the map's entries.
TEST(TiffReader, PaletteFilesOfEveryDepthGiveTheirColours) {
  const int w = 11, h = 3;
  for (int bits : {1, 2, 3, 4, 5, 7, 8}) {
    const int n = 1 << bits;
    auto index = [&](int x, int y) { return (x * 3 + y * 5 + x * y) % n; };
    auto colour = [&](int i) { return TRGBPixel{Byte(i * 37 + 5), Byte(255 - i), Byte(i * 16 + 1)}; };
    std::vector<Byte> data;
    for (int y = 0; y < h; ++y) {
      std::vector<Byte> row(std::size_t((w * bits + 7) / 8), 0);
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < bits; ++k)
          if ((index(x, y) >> (bits - 1 - k)) & 1) {
            const int at = x * bits + k;
            row[std::size_t(at / 8)] |= Byte(0x80 >> (at % 8));
          }
      data.insert(data.end(), row.begin(), row.end());
    }
    std::vector<std::uint32_t> map(std::size_t(3 * n));
    for (int i = 0; i < n; ++i) {
      map[std::size_t(i)] = colour(i).r * 257u;
      map[std::size_t(n + i)] = colour(i).g * 257u;
      map[std::size_t(2 * n + i)] = colour(i).b * 257u;
    }
    const std::vector<Byte> file =
        TiffTestBuild(false, {{256, 3, {std::uint32_t(w)}}, {257, 3, {std::uint32_t(h)}},
                              {258, 3, {std::uint32_t(bits)}}, {262, 3, {3}}, {273, 4, {8}},
                              {279, 4, {std::uint32_t(data.size())}}, {320, 3, map}},
                      data);
    for (bool native : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (native ? " bits, native" : " bits"));
      TTiffLoaded r = TiffTestLoad(file, 0, native);
      ASSERT_FALSE(r.aborted);
      ASSERT_EQ(int(r.image->GetPixelFormat()), int(native ? vqPalette8 : vqRGB24));
      if (native) EXPECT_EQ(r.image->PaletteCount(), n);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          ASSERT_EQ(r.image->GetPixelRGB(x, y), colour(index(x, y))) << x << "," << y;
          if (native) ASSERT_EQ(r.image->GetScanline(y)[x], index(x, y)) << x << "," << y;
        }
    }
  }
}

TEST(TiffReader, BigEndianShortWidthAndLongLengthGiveTheSameSize) {
  for (bool big : {false, true}) {
    const std::vector<Byte> f = TiffTestBuild(
        big, {{256, 3, {3}}, {257, 4, {2}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8}}, {277, 3, {1}}, {279, 4, {6}}},
        {10, 20, 30, 40, 50, 60});
    TTiffLoaded r = TiffTestLoad(f);
    ASSERT_FALSE(r.aborted) << big;
    EXPECT_EQ(r.params->Width, 3);
    EXPECT_EQ(r.params->Height, 2);
    Byte px[3];
    TiffTestPixel(*r.image, 2, 1, px);
    EXPECT_EQ(px[0], 60);
  }
}

TEST(TiffReader, ChainsThatLoopEndAndCountEachImageOnce) {
  const std::vector<Byte> self = TiffTestBuild(false, {{256, 3, {1}}, {257, 3, {1}}}, {}, 1);
  TVQMemStream s(self.data(), std::int64_t(self.size()));
  EXPECT_EQ(CountTiffImages(s), 1);
  // Two IFDs pointing at each other: the second links back to the first.
  std::vector<Byte> two = TiffTestBuild(false, {{256, 3, {1}}, {257, 3, {1}}}, {});
  const std::uint32_t first = two[4] | two[5] << 8;
  const auto second = std::uint32_t(two.size());
  two.insert(two.end(), {1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0});
  two.insert(two.end(), {Byte(first), Byte(first >> 8), 0, 0});
  const std::size_t link = first + 2 + 12 * 2;
  two[link] = Byte(second), two[link + 1] = Byte(second >> 8);
  TVQMemStream s2(two.data(), std::int64_t(two.size()));
  EXPECT_EQ(CountTiffImages(s2), 2);
}

TEST(TiffReader, HeaderChecks) {
  std::vector<Byte> junk = {'X', 'X', 42, 0, 8, 0, 0, 0};
  TTiffLoaded r = TiffTestLoad(junk);
  EXPECT_TRUE(r.aborted);
  // A first IFD offset of 0: no image, so the read fails and a count
  // finds none.
  std::vector<Byte> empty = {'I', 'I', 42, 0, 0, 0, 0, 0};
  TTiffLoaded e = TiffTestLoad(empty);
  EXPECT_TRUE(e.aborted);
  EXPECT_EQ(e.count, 0);
  TVQMemStream s(empty.data(), std::int64_t(empty.size()));
  EXPECT_EQ(CountTiffImages(s), 0);
}

TEST(TiffReader, OneStripWhenRowsPerStripIsMissingOrAllOnes) {
  for (bool all : {false, true}) {
    std::vector<TTiffTag> tags = {{256, 3, {2}}, {257, 3, {3}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8}}};
    if (all) tags.push_back({278, 4, {0xFFFFFFFF}});
    const std::vector<Byte> f = TiffTestBuild(false, tags, {1, 2, 3, 4, 5, 6});
    TTiffLoaded r = TiffTestLoad(f, 0, true);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.image->GetScanline(2)[1], 6);
  }
}

// Several strips without RowsPerStrip that hold an even share of the rows
// (ceil(length / strips), per plane when planar) read as before. The chunky
// file reads as tifftopnm reads it; the planar one's strips lie out of
// order.
TEST(TiffReader, SeveralStripsWithoutRowsPerStripShareTheRows) {
  struct TStripCase {
    const char* name;
    int planar;
    std::vector<std::uint32_t> offsets, counts;
    std::vector<Byte> data;
    std::vector<Byte> rgb;  // the picture, red, green, blue a pixel
  } cases[] = {
      // 2 x 5 grey in strips of 2, 2 and 1 rows.
      {"chunky grey", 1, {8, 12, 16}, {4, 4, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10}},
      // 1 x 3 RGB in planes of two strips each (2 rows and 1 row).
      {"planar colour", 2, {8, 10, 11, 13, 14, 16}, {2, 1, 2, 1, 2, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {1, 4, 7, 2, 5, 8, 3, 6, 9}},
  };
  for (const TStripCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool grey = c.planar == 1;
    const std::uint32_t width = grey ? 2 : 1, length = grey ? 5 : 3;
    std::vector<TTiffTag> tags = {{256, 3, {width}},
                                  {257, 3, {length}},
                                  {258, 3, grey ? std::vector<std::uint32_t>{8} : std::vector<std::uint32_t>{8, 8, 8}},
                                  {262, 3, {grey ? 1u : 2u}},
                                  {273, 4, c.offsets},
                                  {277, 3, {grey ? 1u : 3u}},
                                  {279, 4, c.counts},
                                  {284, 3, {std::uint32_t(c.planar)}}};
    const std::vector<Byte> f = TiffTestBuild(false, tags, c.data);
    TTiffLoaded r = TiffTestLoad(f);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->GetWidth(), int(width));
    ASSERT_EQ(r.image->GetHeight(), int(length));
    std::vector<Byte> got;
    for (int y = 0; y < int(length); ++y)
      for (int x = 0; x < int(width); ++x) {
        Byte rgb[3];
        TiffTestPixel(*r.image, x, y, rgb);
        got.insert(got.end(), rgb, rgb + 3);
      }
    EXPECT_EQ(got, c.rgb);
  }
}

// Group 3 strips without RowsPerStrip hold the rows before the codes that
// close them: six ends of line, each with its tag bit in two dimensions
// (fax writers close strips so; libtiff does not). Rows of 8 pixels: strips
// of white, black, white and of black, black.
TEST(TiffReader, Group3StripsWithoutRowsPerStripEndBeforeTheirClosingCodes) {
  const std::string eol = "000000000001", white8 = "10011", black8 = "00110101"
                                                                     "000101";
  for (const int t4 : {0, 1}) {
    SCOPED_TRACE(t4 ? "two-dimensional" : "one-dimensional");
    const std::string tag = t4 ? "1" : "";
    auto strip = [&](const std::vector<std::string>& rows) {
      std::string bits;
      for (const std::string& r : rows) bits += eol + tag + r;
      for (int i = 0; i < 6; ++i) bits += eol + tag;
      std::vector<Byte> out((bits.size() + 7) / 8, 0);
      for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] |= Byte(0x80 >> (i % 8));
      return out;
    };
    std::vector<Byte> data = strip({white8, black8, white8});
    const auto first = std::uint32_t(data.size());
    const std::vector<Byte> second = strip({black8, black8});
    data.insert(data.end(), second.begin(), second.end());
    const std::vector<Byte> f = TiffTestBuild(false,
                                              {{256, 3, {8}},
                                               {257, 3, {5}},
                                               {258, 3, {1}},
                                               {259, 3, {3}},
                                               {262, 3, {0}},
                                               {273, 4, {8, 8 + first}},
                                               {279, 4, {first, std::uint32_t(second.size())}},
                                               {292, 4, {std::uint32_t(t4)}}},
                                              data);
    TTiffLoaded r = TiffTestLoad(f);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->GetHeight(), 5);
    std::vector<int> rows;
    for (int y = 0; y < 5; ++y) {
      Byte rgb[3];
      TiffTestPixel(*r.image, 3, y, rgb);
      rows.push_back(rgb[0]);
    }
    EXPECT_EQ(rows, (std::vector<int>{255, 0, 255, 0, 0}));
  }
}

TEST(TiffReader, ResolutionInCentimetresIsConvertedAndTruncated) {
  const std::vector<Byte> f = TiffTestBuild(false, {{256, 3, {1}}, {257, 3, {1}}, {282, 5, {72, 1}}, {283, 5, {0, 1}}, {296, 3, {3}}}, {});
  TTiffLoaded r;
  r.params->TiffImageIndex = 0;
  TVQMemStream s(f.data(), std::int64_t(f.size()));
  TVQProgressRec p;
  p.Aborting = &r.aborted;
  LoadTiffImage(r.image.get(), s, r.count, false, true, true, r.mask, true, p, r.params.get());
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.params->DpiX(), 182);
  EXPECT_EQ(r.params->DpiY(), kIODefaultDpi);
  EXPECT_EQ(r.params->Width, 1);
  EXPECT_EQ(r.params->TiffImageCount, 1);
  EXPECT_TRUE(r.image->IsEmpty()) << "params only leaves the bitmap alone";
}

TEST(TiffReader, ExifSubsecTimeInTheValueFieldInBothByteOrders) {
  for (bool big : {false, true}) {
    // The EXIF IFD sits after the main one: built as a second file's IFD.
    std::vector<Byte> f = TiffTestBuild(big, {{256, 3, {1}}, {257, 3, {1}}, {34665, 4, {0}}}, {});
    const auto exif = std::uint32_t(f.size());
    auto put = [&](std::initializer_list<Byte> le, std::initializer_list<Byte> be) {
      f.insert(f.end(), big ? be : le);
    };
    put({2, 0}, {0, 2});
    put({0x90, 0x92, 2, 0, 3, 0, 0, 0, '4', '2', 0, 0}, {0x92, 0x90, 0, 2, 0, 0, 0, 3, '4', '2', 0, 0});
    put({0x00, 0x90, 7, 0, 4, 0, 0, 0, '0', '2', '2', '1'}, {0x90, 0x00, 0, 7, 0, 0, 0, 4, '0', '2', '2', '1'});
    put({0, 0, 0, 0}, {0, 0, 0, 0});
    // Patch the pointer entry (the third of the first IFD).
    const std::uint32_t ifd = big ? std::uint32_t(f[4] << 24 | f[5] << 16 | f[6] << 8 | f[7]) : std::uint32_t(f[4] | f[5] << 8);
    const std::size_t v = ifd + 2 + 12 * 2 + 8;
    for (int i = 0; i < 4; ++i) f[v + std::size_t(i)] = Byte(big ? exif >> (24 - 8 * i) : exif >> (8 * i));
    TTiffLoaded r = TiffTestLoad(f);
    EXPECT_TRUE(r.params->ExifPresent) << big;
    EXPECT_EQ(r.params->ExifSubsecTime, "42") << big;
    EXPECT_EQ(r.params->ExifVersion, "0221") << big;
  }
}

TEST(TiffReader, BadDirectoriesAbortWithoutReadingPastTheData) {
  const std::vector<Byte> px(4, 0xAA);
  struct Case {
    const char* what;
    std::vector<TTiffTag> tags;
  } cases[] = {
      {"bits differ", {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8, 4, 8}}, {277, 3, {3}}, {273, 4, {8}}}},
      {"colour map short", {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8}}, {262, 3, {3}}, {273, 4, {8}}, {320, 3, {1, 2, 3}}}},
      {"no size", {{258, 3, {8}}, {273, 4, {8}}}},
      {"huge", {{256, 4, {100000}}, {257, 4, {100000}}, {273, 4, {8}}}},
      {"offsets past the end", {{256, 3, {1}}, {257, 3, {4}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8, 9, 10, 11, 12}}, {278, 3, {1}}}},
      {"unknown compression", {{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {99}}, {273, 4, {8}}}},
      {"YCbCr without JPEG", {{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8, 8, 8}}, {262, 3, {6}}, {277, 3, {3}}, {273, 4, {8}}}},
      {"planar tiles", {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {4, 4, 4}}, {277, 3, {3}}, {284, 3, {2}}, {322, 3, {16}}, {323, 3, {16}}, {324, 4, {8, 9, 10}}, {325, 4, {1, 1, 1}}}},
  };
  for (const Case& c : cases) {
    std::vector<Byte> f = TiffTestBuild(false, c.tags, px);
    if (std::string(c.what) == "offsets past the end") f.resize(f.size());  // offsets array lies inside
    TTiffLoaded r = TiffTestLoad(f);
    if (std::string(c.what) == "offsets past the end") {
      EXPECT_FALSE(r.aborted) << c.what;  // strips past the end are skipped
      continue;
    }
    EXPECT_TRUE(r.aborted) << c.what;
  }
}

TEST(TiffReader, StripsPastTheEndOfTheStreamAreSkippedOrCut) {
  // Offsets beyond the data and a byte count far past it.
  const std::vector<Byte> f = TiffTestBuild(
      false, {{256, 3, {4}}, {257, 3, {2}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8, 0x7FFFFFF0}}, {278, 3, {1}}, {279, 4, {0x10000000, 4}}},
      {1, 2, 3});
  TTiffLoaded r = TiffTestLoad(f, 0, true);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.image->GetScanline(0)[0], 1);
  EXPECT_EQ(r.image->GetScanline(0)[2], 3);
}

TEST(TiffReader, AStripWithoutAByteCountEndsWhereTheNextOneStarts) {
  // PackBits rows of 8 pixels; the first strip's literal run claims 8 bytes
  // and holds 4: the next strip's bytes are not its pixels.
  const std::vector<Byte> f = TiffTestBuild(
      false, {{256, 3, {8}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {32773}}, {262, 3, {1}}, {273, 4, {8, 13}},
              {278, 3, {1}}},
      {7, 1, 2, 3, 4, 7, 9, 9, 9, 9, 9, 9, 9, 9});
  TTiffLoaded r = TiffTestLoad(f, 0, true);
  ASSERT_FALSE(r.aborted);
  const std::vector<Byte> row0(r.image->GetScanline(0), r.image->GetScanline(0) + 8);
  const std::vector<Byte> row1(r.image->GetScanline(1), r.image->GetScanline(1) + 8);
  EXPECT_EQ(row0, (std::vector<Byte>{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(row1, std::vector<Byte>(8, 9));
}

// Strips may share their bytes: what they decode is bound by the picture's
// size, not by the file's, so a small file of strips over one stored row
// loads, while strips that would decode the same bytes over and over far
// past the picture are refused.
TEST(TiffReader, StripsThatReadTheStreamOverAndOverAreBoundByThePicture) {
  // A grey row of 2000 pixels stored once, under every one of 2000 rows
  // (18 KB): 4 MB decoded.
  std::vector<Byte> row(2000);
  for (std::size_t x = 0; x < row.size(); ++x) row[x] = Byte(x * 7);
  const std::vector<std::uint32_t> rowAt(2000, 8);
  const std::vector<Byte> shared =
      TiffTestBuild(false, {{256, 3, {2000}}, {257, 3, {2000}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, rowAt},
                            {278, 3, {1}}, {279, 4, std::vector<std::uint32_t>(2000, 2000)}},
                    row);
  // 20000 one-pixel rows, every strip at the same place without a count:
  // each reads its row only, not the rest of the stream.
  const std::vector<std::uint32_t> pixelAt(20000, 8);
  const std::vector<Byte> pixels = TiffTestBuild(
      false, {{256, 3, {1}}, {257, 3, {20000}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, pixelAt}, {278, 3, {1}}},
      {5, 6, 7, 8});
  // The same as PackBits strips without RowsPerStrip: each could take the
  // whole stream (16 KB, all 128: codes that give nothing) for its rows.
  std::vector<Byte> noOps(16384, 0x80);
  const std::vector<Byte> coded = TiffTestBuild(
      false, {{256, 3, {1}}, {257, 3, {20000}}, {258, 3, {8}}, {259, 3, {32773}}, {262, 3, {1}}, {273, 4, pixelAt}},
      noOps);
  struct TSharedCase {
    const char* what;
    const std::vector<Byte>& file;
    bool loads;
    std::vector<Byte> firstRow;
  } cases[] = {
      {"one stored row under every row", shared, true, row},
      {"one stored pixel under every row", pixels, true, {5}},
      {"coded strips decoding the stream over and over", coded, false, {}},
  };
  for (const TSharedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTiffLoaded r = TiffTestLoad(c.file, 0, true);
    ASSERT_EQ(r.aborted, !c.loads);
    if (!c.loads) continue;
    for (int y = 0; y < r.image->GetHeight(); y += 997) {
      const Byte* line = r.image->GetScanline(y);
      ASSERT_EQ(std::vector<Byte>(line, line + c.firstRow.size()), c.firstRow) << "row " << y;
    }
    const Byte* last = r.image->GetScanline(r.image->GetHeight() - 1);
    EXPECT_EQ(std::vector<Byte>(last, last + c.firstRow.size()), c.firstRow);
  }
}

TEST(TiffReader, BilevelPhotometricAndCompressionDecideInversion) {
  // One row of 8 pixels, the first four black in the file's sense.
  struct Case {
    int photometric, compression;
    Byte want;  // the bitmap's byte: a set bit is white
  } cases[] = {{0, 1, 0x0F}, {1, 1, 0xF0}, {0, 32773, 0x0F}, {1, 32773, 0xF0}, {-1, 1, 0x0F},
               // CCITT codes white 4 (1011) and black 4 (011): black is black
               // in WhiteIsZero, and comes out white in BlackIsZero whatever
               // the scheme.
               {0, 2, 0xF0}, {1, 2, 0x0F}, {1, 3, 0x0F}, {-1, 2, 0xF0},
               // Group 4 (horizontal mode: 001, white 4, black 4); without
               // a photometric tag it is WhiteIsZero too.
               {-1, 4, 0xF0}, {0, 4, 0xF0}, {1, 4, 0x0F}};
  for (const Case& c : cases) {
    const std::vector<Byte> data = c.compression == 1       ? std::vector<Byte>{0xF0}
                                   : c.compression == 32773 ? std::vector<Byte>{0, 0xF0}
                                   : c.compression == 2     ? std::vector<Byte>{0xB6}
                                   : c.compression == 4     ? std::vector<Byte>{0x36, 0xC0}
                                                            : std::vector<Byte>{0x00, 0x1B, 0x60};
    std::vector<TTiffTag> tags = {{256, 3, {8}}, {257, 3, {1}}, {259, 3, {std::uint32_t(c.compression)}},
                                  {273, 4, {8}}, {279, 4, {std::uint32_t(data.size())}}};
    if (c.photometric >= 0) tags.push_back({262, 3, {std::uint32_t(c.photometric)}});
    TTiffLoaded r = TiffTestLoad(TiffTestBuild(false, tags, data));
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->GetPixelFormat(), vqBits1);
    EXPECT_EQ(r.image->GetScanline(0)[0], c.want) << c.photometric << " " << c.compression;
    // A file without the tag is taken as RGB and so as WhiteIsZero.
    if (c.photometric < 0) EXPECT_EQ(r.params->TiffPhotometric, 0) << c.compression;
  }
}

// RGB of fewer than 8 bits a sample (1 bit: eight colours), chunky and in
// planes, each sample stretched to the byte's range; an odd width pads each
// row (each plane's row) to a whole byte.
TEST(TiffReader, RgbOfFewerBitsASampleReadsChunkyAndInPlanes) {
  const int w = 11, h = 5;
  for (int bits : {1, 2, 4}) {
    const int top = (1 << bits) - 1;
    // All eight colours of 1 bit, every level of each sample at 2 and 4.
    auto sample = [&](int x, int y, int k) { return ((x * 7 + y * 13 + x * y * 5) * (2 * k + 1) >> k) & top; };
    for (int planar : {1, 2}) {
      // Rows of n samples from `first` on, `step` apart, packed from the top bit.
      auto packRow = [&](int y, int first, int step, int n, std::vector<Byte>& out) {
        std::vector<Byte> row(std::size_t((n * bits + 7) / 8), 0);
        for (int i = 0; i < n; ++i) {
          const int k = first + i * step, x = k / 3, v = sample(x, y, k % 3);
          for (int b = 0; b < bits; ++b)
            if ((v >> (bits - 1 - b)) & 1) row[std::size_t((i * bits + b) / 8)] |= Byte(0x80 >> ((i * bits + b) % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
      };
      std::vector<Byte> data;
      std::vector<std::uint32_t> offsets, counts;
      if (planar == 1) {
        for (int y = 0; y < h; ++y) packRow(y, 0, 1, 3 * w, data);
        offsets = {8};
        counts = {std::uint32_t(data.size())};
      } else {
        for (int k = 0; k < 3; ++k) {
          const std::size_t at = data.size();
          for (int y = 0; y < h; ++y) packRow(y, k, 3, w, data);
          offsets.push_back(std::uint32_t(8 + at));
          counts.push_back(std::uint32_t(data.size() - at));
        }
      }
      const std::uint32_t b = std::uint32_t(bits);
      const std::vector<Byte> file = TiffTestBuild(false,
                                                   {{256, 3, {std::uint32_t(w)}},
                                                    {257, 3, {std::uint32_t(h)}},
                                                    {258, 3, {b, b, b}},
                                                    {262, 3, {2}},
                                                    {273, 4, offsets},
                                                    {277, 3, {3}},
                                                    {278, 3, {std::uint32_t(h)}},
                                                    {279, 4, counts},
                                                    {284, 3, {std::uint32_t(planar)}}},
                                                   data);
      SCOPED_TRACE(std::to_string(bits) + (planar == 2 ? " bits, planes" : " bits, chunky"));
      TTiffLoaded r = TiffTestLoad(file);
      ASSERT_FALSE(r.aborted);
      ASSERT_EQ(int(r.image->GetPixelFormat()), int(vqRGB24));
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          Byte rgb[3];
          TiffTestPixel(*r.image, x, y, rgb);
          for (int k = 0; k < 3; ++k) wrong += rgb[k] != sample(x, y, k) * 255 / top;
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(TiffReader, SixteenBitGreyOfTwelveBitsIsStretchedForTheOneProgram) {
  for (bool molli : {true, false}) {
    std::vector<TTiffTag> tags = {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {16}}, {262, 3, {1}}, {273, 4, {8}}};
    if (molli) tags.push_back({305, 2, {}, std::string("Look@Molli v1.1 x") + '\0'});
    TTiffLoaded r = TiffTestLoad(TiffTestBuild(false, tags, {0xFF, 0x0F, 0x00, 0x08}));
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.image->GetScanline(0)[0], molli ? 255 : 15);
    EXPECT_EQ(r.image->GetScanline(0)[3], molli ? 128 : 8);
  }
}

TEST(TiffReader, FourBitGreyOfOddWidthTakesTheLastPixelFromAHighNibble) {
  TTiffLoaded r = TiffTestLoad(TiffTestBuild(false, {{256, 3, {3}}, {257, 3, {1}}, {258, 3, {4}}, {262, 3, {1}}, {273, 4, {8}}}, {0x0F, 0xA0}));
  ASSERT_FALSE(r.aborted);
  const Byte* row = r.image->GetScanline(0);
  EXPECT_EQ(row[0], 0);
  EXPECT_EQ(row[3], 255);
  EXPECT_EQ(row[6], 0xAA);
}

TEST(TiffReader, OrientationIsAppliedWhenAsked) {
  // 2 x 1 grey: 10, 20. Orientation 6 (turn clockwise) gives 1 x 2, 10 on top.
  for (int o : {2, 5, 6, 7, 8}) {
    TTiffLoaded r;
    r.params->TiffApplyOrientation = true;
    r.params->NativePixelFormat = true;
    const std::vector<Byte> f = TiffTestBuild(false, {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8}}, {274, 3, {std::uint32_t(o)}}}, {10, 20});
    TVQMemStream s(f.data(), std::int64_t(f.size()));
    TVQProgressRec p;
    p.Aborting = &r.aborted;
    LoadTiffImage(r.image.get(), s, r.count, false, false, true, r.mask, false, p, r.params.get());
    ASSERT_FALSE(r.aborted);
    const bool turned = o >= 5;
    ASSERT_EQ(r.image->GetWidth(), turned ? 1 : 2) << o;
    // 5 transposes, 6 and 7 keep, 8 puts the first pixel at the bottom.
    const Byte first = r.image->GetScanline(0)[0];
    const Byte want = o == 2 ? 20 : o == 5 || o == 6 ? 10 : 20;
    EXPECT_EQ(first, want) << o;
  }
}

TEST(TiffReader, EveryOrientationPutsEveryPixelInItsPlace) {
  // 3 x 2 grey: 1 2 3 / 4 5 6, as the rows read top to bottom after the turn.
  struct Case {
    int orientation, width;
    std::vector<Byte> rows;
  };
  const Case cases[] = {{1, 3, {1, 2, 3, 4, 5, 6}}, {2, 3, {3, 2, 1, 6, 5, 4}}, {3, 3, {6, 5, 4, 3, 2, 1}},
                        {4, 3, {4, 5, 6, 1, 2, 3}}, {5, 2, {1, 4, 2, 5, 3, 6}}, {6, 2, {4, 1, 5, 2, 6, 3}},
                        {7, 2, {6, 3, 5, 2, 4, 1}}, {8, 2, {3, 6, 2, 5, 1, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    TTiffLoaded r;
    r.params->TiffApplyOrientation = true;
    r.params->NativePixelFormat = true;
    const std::vector<Byte> f =
        TiffTestBuild(false,
                      {{256, 3, {3}}, {257, 3, {2}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8}},
                       {274, 3, {std::uint32_t(c.orientation)}}},
                      {1, 2, 3, 4, 5, 6});
    TVQMemStream s(f.data(), std::int64_t(f.size()));
    TVQProgressRec p;
    p.Aborting = &r.aborted;
    LoadTiffImage(r.image.get(), s, r.count, false, false, true, r.mask, false, p, r.params.get());
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->GetWidth(), c.width);
    ASSERT_EQ(r.image->GetHeight(), 6 / c.width);
    std::vector<Byte> got;
    for (int y = 0; y < r.image->GetHeight(); ++y)
      for (int x = 0; x < c.width; ++x) got.push_back(r.image->GetPixelRGB(x, y).g);
    EXPECT_EQ(got, c.rows);
  }
}

}  // namespace

namespace {

TEST(TiffReader, LzwWithoutACoderAborts) {
  TTiffLoaded r;
  r.params->TiffLzwDecompress = nullptr;
  const TVQTiffLzwDecompressFunc saved = DefTiffLzwDecompress;
  DefTiffLzwDecompress = nullptr;
  const std::vector<Byte> f = TiffTestFile("rgb_lzw.tif");
  TVQMemStream s(f.data(), std::int64_t(f.size()));
  TVQProgressRec p;
  p.Aborting = &r.aborted;
  LoadTiffImage(r.image.get(), s, r.count, false, false, true, r.mask, false, p, r.params.get());
  DefTiffLzwDecompress = saved;
  EXPECT_TRUE(r.aborted);
}

TEST(TiffReader, PredictorGivesThePixelsOfTheFileWithout) {
  TTiffLoaded a = TiffTestLoad(TiffTestFile("rgb_lzw.tif"));
  TTiffLoaded b = TiffTestLoad(TiffTestFile("rgb_lzwpred.tif"));
  ASSERT_FALSE(a.aborted || b.aborted);
  for (int y = 0; y < a.image->GetHeight(); ++y)
    EXPECT_EQ(std::memcmp(a.image->GetScanline(y), b.image->GetScanline(y), std::size_t(a.image->GetWidth()) * 3), 0);
}

// The JPEG streams of one load share the budget's block visits: each strip,
// tile or old-style stream is charged what its scans claim before it
// decodes, and the load is refused once they pass MaxJpegBlockVisits
// together, however little each asks alone.
// The picture of one of the JPEG pieces the tests put in their files.
void TiffTestDecodePiece(const jpegtiff::Bytes& jpeg, TVQBitmap& piece) {
  TVQMemStream s(jpeg.data(), std::int64_t(jpeg.size()));
  TIOParamsVals p(nullptr);
  bool aborted = false;
  TVQProgressRec pr;
  pr.Aborting = &aborted;
  LoadJpegImage(&s, nullptr, &piece, false, false, pr, p);
  ASSERT_FALSE(aborted);
  ASSERT_EQ(piece.GetWidth(), 16);
}

TEST(TiffReader, JpegStripsAndTilesShareTheirLoadsBlockVisits) {
  const jpegtiff::Bytes sequential = jpegtiff::Jpeg16(false), progressive = jpegtiff::Jpeg16(true);
  // One MCU of 6 blocks: the sequential scan visits 6; the progressive
  // file's two DC scans 6 each, its four luma AC scans 4 each and its four
  // chroma AC scans 1 each, 32 in all.
  constexpr std::uint64_t kSequential = 6, kProgressive = 32;
  using jpegtiff::TPieces;
  struct TJpegPiecesCase {
    const char* what;
    std::vector<Byte> file;
    std::uint64_t visits;  // of the whole load
    int across, down;      // pieces of 16 x 16
  } cases[] = {
      {"eight sequential strips", jpegtiff::Tiff(sequential, TPieces::Strips, 16, 128, 16, 16), 8 * kSequential, 1, 8},
      {"eight progressive strips", jpegtiff::Tiff(progressive, TPieces::Strips, 16, 128, 16, 16), 8 * kProgressive,
       1, 8},
      {"eight progressive tiles", jpegtiff::Tiff(progressive, TPieces::Tiles, 64, 32, 16, 16), 8 * kProgressive, 4,
       2},
      {"an old-style stream", jpegtiff::Tiff(progressive, TPieces::OldStyle, 16, 16, 16, 16), kProgressive, 1, 1},
  };
  // Every piece is the stream's own picture.
  TVQBitmap piece;
  TiffTestDecodePiece(progressive, piece);
  if (HasFatalFailure()) return;
  for (const TJpegPiecesCase& c : cases) {
    for (const bool within : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (within ? ", within the budget" : ", one visit past it"));
      TVQResourceBudget budget;
      budget.MaxJpegBlockVisits = within ? c.visits : c.visits - 1;
      TVQBudgetScope scope(budget);
      TTiffLoaded r = TiffTestLoad(c.file);
      ASSERT_EQ(r.aborted, !within);
      if (!within) continue;
      ASSERT_EQ(r.image->GetWidth(), 16 * c.across);
      ASSERT_EQ(r.image->GetHeight(), 16 * c.down);
      for (int y = 0; y < r.image->GetHeight(); ++y)
        for (int x = 0; x < c.across; ++x)
          ASSERT_EQ(std::memcmp(r.image->GetScanline(y) + 16 * 3 * x, piece.GetScanline(y % 16), 16 * 3), 0)
              << "row " << y << ", piece " << x;
    }
  }
}

// Where the coded data of a JPEG stream starts: after its scan header.
std::size_t TiffTestEntropyStart(const jpegtiff::Bytes& jpeg) {
  for (std::size_t i = 2; i + 4 <= jpeg.size();) {
    const std::size_t end = i + 2 + std::size_t(jpeg[i + 2] << 8 | jpeg[i + 3]);
    if (jpeg[i + 1] == 0xDA) return end;
    i = end;
  }
  return jpeg.size();
}

// An old-style JPEG file (compression 6) without an interchange-format
// stream, whose strips or tiles each hold a JPEG stream as such files do in
// practice: every piece is read, and the picture is the one the tags claim
// (one of 1,024 strips, not the first strip alone under the tags' size).
TEST(TiffReader, OldStyleJpegWithoutAnInterchangeStreamReadsEveryPiece) {
  const jpegtiff::Bytes jpeg = jpegtiff::Jpeg16(false);
  TVQBitmap piece;
  TiffTestDecodePiece(jpeg, piece);
  if (HasFatalFailure()) return;
  jpegtiff::TLayout oldStyle;
  oldStyle.compression = 6;
  struct TOldStyleCase {
    const char* what;
    std::vector<Byte> file;
    int across, down;  // pieces of 16 x 16
  } cases[] = {
      {"1,024 strips", jpegtiff::Tiff(jpeg, jpegtiff::TPieces::Strips, 16, 16 * 1024, 16, 16, 1, oldStyle), 1, 1024},
      {"eight tiles", jpegtiff::Tiff(jpeg, jpegtiff::TPieces::Tiles, 64, 32, 16, 16, 1, oldStyle), 4, 2},
  };
  for (const TOldStyleCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTiffLoaded r = TiffTestLoad(c.file);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params->TiffCompression, 6);
    ASSERT_EQ(r.image->GetWidth(), 16 * c.across);
    ASSERT_EQ(r.image->GetHeight(), 16 * c.down);
    EXPECT_EQ(r.params->Width, r.image->GetWidth());
    EXPECT_EQ(r.params->Height, r.image->GetHeight());
    for (int y = 0; y < r.image->GetHeight(); ++y)
      for (int x = 0; x < c.across; ++x)
        ASSERT_EQ(std::memcmp(r.image->GetScanline(y) + 16 * 3 * x, piece.GetScanline(y % 16), 16 * 3), 0)
            << "row " << y << ", piece " << x;
  }
}

// Old-style JPEG that cannot give the picture its tags claim is refused,
// never loaded as another picture under those tags: strips of raw coded
// data whose tables stand in tags (no stream to find), and an interchange
// stream whose frame is another size than the tags.
TEST(TiffReader, OldStyleJpegThatCannotGiveTheTaggedPictureIsRefused) {
  const jpegtiff::Bytes jpeg = jpegtiff::Jpeg16(false);
  const jpegtiff::Bytes raw(jpeg.begin() + std::ptrdiff_t(TiffTestEntropyStart(jpeg)), jpeg.end());
  ASSERT_LT(raw.size(), jpeg.size());
  jpegtiff::TLayout oldStyle;
  oldStyle.compression = 6;
  oldStyle.copies = true;
  struct TRefusedCase {
    const char* what;
    std::vector<Byte> file;
    bool loads;
  } cases[] = {
      {"an interchange stream of the tags' size", jpegtiff::Tiff(jpeg, jpegtiff::TPieces::OldStyle, 16, 16, 16, 16),
       true},
      {"raw strips", jpegtiff::Tiff(raw, jpegtiff::TPieces::Strips, 16, 64, 16, 16, 1, oldStyle), false},
      {"a stream shorter than the tags", jpegtiff::Tiff(jpeg, jpegtiff::TPieces::OldStyle, 16, 32, 16, 16), false},
      {"a stream taller than the tags", jpegtiff::Tiff(jpeg, jpegtiff::TPieces::OldStyle, 16, 8, 16, 16), false},
      {"a stream narrower than the tags", jpegtiff::Tiff(jpeg, jpegtiff::TPieces::OldStyle, 32, 16, 16, 16), false},
  };
  for (const TRefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    TTiffLoaded r = TiffTestLoad(c.file);
    EXPECT_EQ(r.aborted, !c.loads);
    if (c.loads) {
      EXPECT_EQ(r.image->GetWidth(), r.params->Width);
      EXPECT_EQ(r.image->GetHeight(), r.params->Height);
    }
  }
}

// A JPEG strip whose coded data holds a marker where it should not (data
// written over, as a damaged file has it) decodes as a damaged JPEG file
// does, with the rest of its rows grey, and warns as that file would:
// whichever strip it is, the image's count is its strips' together.
TEST(TiffReader, DamagedJpegStripsWarnAsADamagedJpegFileDoes) {
  const jpegtiff::Bytes jpeg = jpegtiff::Jpeg16(false);
  const std::size_t entropy = TiffTestEntropyStart(jpeg);
  ASSERT_LT(entropy + 2, jpeg.size());
  // The same stream damaged alone, as a JPEG file.
  jpegtiff::Bytes damaged = jpeg;
  damaged[entropy] = 0xFF, damaged[entropy + 1] = 0xD9;
  TIOParamsVals file(nullptr);
  {
    TVQMemStream s(damaged.data(), std::int64_t(damaged.size()));
    TVQBitmap b;
    bool aborted = false;
    TVQProgressRec pr;
    pr.Aborting = &aborted;
    LoadJpegImage(&s, nullptr, &b, false, false, pr, file);
    ASSERT_FALSE(aborted);
    ASSERT_GT(file.JpegWarningCount, 0);
  }
  jpegtiff::TLayout layout;
  layout.copies = true;
  struct TDamageCase {
    const char* what;
    std::vector<int> strips;  // the damaged ones of four
  } cases[] = {{"no strip", {}}, {"the first strip", {0}}, {"a middle strip", {1}}, {"the last strip", {3}},
               {"two strips", {1, 2}}};
  for (const TDamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Byte> tiff = jpegtiff::Tiff(jpeg, jpegtiff::TPieces::Strips, 16, 64, 16, 16, 1, layout);
    // The copies lie one after the other from offset 8.
    for (int k : c.strips) {
      const std::size_t at = 8 + std::size_t(k) * jpeg.size() + entropy;
      tiff[at] = 0xFF, tiff[at + 1] = 0xD9;
    }
    TTiffLoaded r = TiffTestLoad(tiff);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params->JpegWarningCount, file.JpegWarningCount * int(c.strips.size()));
    EXPECT_EQ(r.params->JpegLastWarning, c.strips.empty() ? 0 : file.JpegLastWarning);
    // The same block then given an intact image keeps no warning of this one.
    const std::vector<Byte> intact = jpegtiff::Tiff(jpeg, jpegtiff::TPieces::Strips, 16, 64, 16, 16, 1, layout);
    TVQMemStream s(intact.data(), std::int64_t(intact.size()));
    TVQProgressRec p;
    p.Aborting = &r.aborted;
    LoadTiffImage(r.image.get(), s, r.count, false, false, true, r.mask, false, p, r.params.get());
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params->JpegWarningCount, 0);
    EXPECT_EQ(r.params->JpegLastWarning, 0);
  }
}

// Images read as one load (the pages of a multi-image load) pass it the
// same work: what one image's JPEG data spent is gone for the next.
TEST(TiffReader, ImagesReadAsOneLoadShareItsJpegBlockVisits) {
  const jpegtiff::Bytes progressive = jpegtiff::Jpeg16(true);
  using jpegtiff::TPieces;
  struct TImageCase {
    const char* what;
    std::vector<Byte> file;
    std::uint64_t visits;  // of one image, as above
  } cases[] = {
      {"eight strips", jpegtiff::Tiff(progressive, TPieces::Strips, 16, 128, 16, 16), 8 * 32},
      {"an old-style stream", jpegtiff::Tiff(progressive, TPieces::OldStyle, 16, 16, 16, 16), 32},
  };
  for (const TImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    TVQResourceBudget budget;
    budget.MaxJpegBlockVisits = 2 * c.visits - 1;
    TVQBudgetScope scope(budget);
    TVQLoadWork work;
    EXPECT_FALSE(TiffTestLoad(c.file, 0, false, &work).aborted);
    EXPECT_EQ(work.JpegBlockVisits, c.visits - 1);
    EXPECT_TRUE(TiffTestLoad(c.file, 0, false, &work).aborted);
    // Read as loads of their own, each has the whole budget.
    EXPECT_FALSE(TiffTestLoad(c.file).aborted);
    EXPECT_FALSE(TiffTestLoad(c.file).aborted);
  }
}

// An image whose JPEG strips or tiles together claim more block visits
// than the load has left is refused before any of them decodes: their scan
// headers are weighed first, as the decodes will take them (after the
// tables stream, only the pieces the picture uses), each use of a shared
// stream counted. At the bound it loads whole.
TEST(TiffReader, JpegPiecesPastTheLoadsVisitsAreRefusedBeforeAnyDecodes) {
  const jpegtiff::Bytes progressive = jpegtiff::Jpeg16(true);
  const jpegtiff::TSplit split = jpegtiff::SplitTables(progressive);
  const jpegtiff::TSplit splitSequential = jpegtiff::SplitTables(jpegtiff::Jpeg16(false));
  ASSERT_LT(split.stream.size(), progressive.size());
  using jpegtiff::TPieces;
  struct TWeighCase {
    const char* what;
    std::vector<Byte> file;
    std::uint64_t visits;  // of the whole load: 32 a progressive piece, 6 a sequential one
    int across, down;      // pieces of 16 x 16
  } cases[] = {
      {"eight strips of one stream", jpegtiff::Tiff(progressive, TPieces::Strips, 16, 128, 16, 16), 8 * 32, 1, 8},
      {"eight tiles of one stream", jpegtiff::Tiff(progressive, TPieces::Tiles, 64, 32, 16, 16), 8 * 32, 4, 2},
      {"eight strips of their own streams after JPEGTables",
       jpegtiff::Tiff(split.stream, TPieces::Strips, 16, 128, 16, 16, 1, {.tables = split.tables, .copies = true}),
       8 * 32, 1, 8},
      {"eight sequential tiles of their own streams after JPEGTables",
       jpegtiff::Tiff(splitSequential.stream, TPieces::Tiles, 64, 32, 16, 16, 1,
                      {.tables = splitSequential.tables, .copies = true}),
       8 * 6, 4, 2},
      {"twelve strips without RowsPerStrip, of which eight fill the picture",
       jpegtiff::Tiff(progressive, TPieces::Strips, 16, 128, 16, 16, 1, {.listed = 12, .rowsPerStrip = false}),
       8 * 32, 1, 8},
      {"twelve tiles, of which eight are in the picture",
       jpegtiff::Tiff(progressive, TPieces::Tiles, 64, 32, 16, 16, 1, {.listed = 12}), 8 * 32, 4, 2},
      {"an old-style stream", jpegtiff::Tiff(progressive, TPieces::OldStyle, 16, 16, 16, 16), 32, 1, 1},
  };
  TVQBitmap piece;
  TiffTestDecodePiece(progressive, piece);
  if (HasFatalFailure()) return;
  for (const TWeighCase& c : cases) {
    for (const bool within : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (within ? ", at the budget" : ", one visit past it"));
      TVQResourceBudget budget;
      budget.MaxJpegBlockVisits = within ? c.visits : c.visits - 1;
      TVQBudgetScope scope(budget);
      TVQLoadWork work;
      TTiffLoaded r = TiffTestLoad(c.file, 0, false, &work);
      ASSERT_EQ(r.aborted, !within);
      if (!within) {
        // No piece decoded: none was charged, and no bitmap was made.
        EXPECT_EQ(work.JpegBlockVisits, c.visits - 1);
        EXPECT_EQ(r.image->GetWidth(), 0);
        continue;
      }
      EXPECT_EQ(work.JpegBlockVisits, 0u);
      ASSERT_EQ(r.image->GetWidth(), 16 * c.across);
      ASSERT_EQ(r.image->GetHeight(), 16 * c.down);
      for (int y = 0; y < r.image->GetHeight(); ++y)
        for (int x = 0; x < c.across; ++x)
          ASSERT_EQ(std::memcmp(r.image->GetScanline(y) + 16 * 3 * x, piece.GetScanline(y % 16), 16 * 3), 0)
              << "row " << y << ", piece " << x;
    }
  }
}

}  // namespace
