// The PNG filter over libpng: every colour type and depth of small
// ImageMagick-made fixtures against the pixels ImageMagick reads from them,
// alpha and background, round trips through the writer, damaged input.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/pngfilt.h"
#include "platform/rtl/files/Streams.h"
#include "tests/support/HostileChunks.h"
#include "tests/support/PngPaletteFile.h"

namespace {

using PngBytes = std::vector<std::uint8_t>;

PngBytes PngFixture(const std::string& name) {
  std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/png/" + name, std::ios::binary);
  return PngBytes(std::istreambuf_iterator<char>(f), {});
}

struct TPngRead {
  bool aborted = false;
  std::unique_ptr<TVQBitmap> image = std::make_unique<TVQBitmap>();
  std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>(nullptr);
  std::unique_ptr<TVQMask> mask;
  std::vector<int> percents;
};

void PngReadInto(TPngRead& r, const PngBytes& bytes, bool noAlphaMask = false, bool paramsOnly = false) {
  TMemoryStream s;
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
  s.SetPosition(0);
  TVQProgressRec progress;
  progress.Aborting = &r.aborted;
  progress.OnProgress = [&r](TObject*, int per) { r.percents.push_back(per); };
  LoadPngImage(s, r.image.get(), r.params.get(), noAlphaMask, r.mask, paramsOnly, progress);
}

// "RRGGBB" of a 24-bit pixel.
std::string PngHex(TVQBitmap* image, int x, int y) {
  const Byte* p = image->GetScanline(y) + 3 * x;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", p[2], p[1], p[0]);
  return buf;
}

std::vector<std::string> PngAllHex(TVQBitmap* image) {
  std::vector<std::string> out;
  for (int y = 0; y < image->GetHeight(); ++y)
    for (int x = 0; x < image->GetWidth(); ++x) out.push_back(PngHex(image, x, y));
  return out;
}

std::vector<int> PngMaskValues(const TVQMask& m) {
  std::vector<int> out;
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x) out.push_back(m.GetPixel(x, y));
  return out;
}

using Hexes = std::vector<std::string>;

// What `convert x.png txt:-` gives, row by row (16-bit files: the high byte
// of each sample, which is what stripping keeps).
const Hexes kRgb8 = {"00007F", "3F007F", "7F007F", "BF007F", "FF007F", "007F7F", "3F7F7F", "7F7F7F",
                     "BF7F7F", "FF7F7F", "00FF7F", "3FFF7F", "7FFF7F", "BFFF7F", "FFFF7F"};
const Hexes kRgb16 = {"000080", "400080", "800080", "BF0080", "FF0080", "008080", "408080", "808080",
                      "BF8080", "FF8080", "00FF80", "40FF80", "80FF80", "BFFF80", "FFFF80"};
const Hexes kGray8 = {"000000", "3F3F3F", "7F7F7F", "BFBFBF", "FFFFFF", "000000", "3F3F3F", "7F7F7F",
                      "BFBFBF", "FFFFFF", "000000", "3F3F3F", "7F7F7F", "BFBFBF", "FFFFFF"};
const Hexes kGray2 = {"000000", "000000", "000000", "FFFFFF", "FFFFFF", "000000", "000000", "000000",
                      "FFFFFF", "FFFFFF", "000000", "000000", "000000", "FFFFFF", "FFFFFF"};
// 4 bits: v x 0x11 for v = 0 ... 14.
const Hexes kGray4 = {"000000", "111111", "222222", "333333", "444444", "555555", "666666", "777777",
                      "888888", "999999", "AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD", "EEEEEE"};
const Hexes kGray16 = {"000000", "121212", "242424", "363636", "494949", "5B5B5B", "6D6D6D", "808080",
                       "929292", "A4A4A4", "B6B6B6", "C9C9C9", "DBDBDB", "EDEDED", "FFFFFF"};
// Alpha of rgba.png: (x + y) / 6 of 255, rounded.
const std::vector<int> kRgbaAlpha = {0x00, 0x2B, 0x55, 0x80, 0xAA, 0x2B, 0x55, 0x80,
                                     0xAA, 0xD5, 0x55, 0x80, 0xAA, 0xD5, 0xFF};

struct TPngCase {
  const char* file;
  int bits, samples;
  bool interlaced;
  const Hexes* pixels;
  std::vector<int> alpha;  // empty: no mask
};

TEST(PngFilter, EveryColourTypeAndDepthReadsAsImageMagickReadsIt) {
  const std::vector<int> grayAlpha = {0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 255, 255, 255, 255, 255};
  const Hexes grayAlphaPixels = {"000000", "3F3F3F", "7F7F7F", "BFBFBF", "FFFFFF", "000000", "3F3F3F", "7F7F7F",
                                 "BFBFBF", "FFFFFF", "000000", "3F3F3F", "7F7F7F", "BFBFBF", "FFFFFF"};
  const Hexes palette = {"FF0000", "FF0000", "00FF00", "FF0000", "FF0000", "FF0000", "0000FF", "FF0000",
                         "FF0000", "FF0000", "FF0000", "FF0000", "FF0000", "FF0000", "FF0000"};
  std::vector<int> paletteAlpha(15, 255);
  paletteAlpha[14] = 0;
  const TPngCase cases[] = {
      {"gray8.png", 8, 1, false, &kGray8, {}},
      {"gray2.png", 2, 1, false, &kGray2, {}},
      {"gray4.png", 4, 1, false, &kGray4, {}},
      {"gray16.png", 16, 1, false, &kGray16, {}},
      {"rgb8.png", 8, 3, false, &kRgb8, {}},
      {"rgb16.png", 16, 3, false, &kRgb16, {}},
      // ImageMagick stored this one as a 4-bit palette; its text and gAMA
      // chunks change nothing.
      {"text_gamma.png", 4, 1, false, &kRgb8, {}},
      {"rgba.png", 8, 4, false, &kRgb8, kRgbaAlpha},
      {"rgba_interlaced.png", 8, 4, true, &kRgb8, kRgbaAlpha},
      {"grayalpha.png", 8, 2, false, &grayAlphaPixels, grayAlpha},
      {"palette_trns.png", 8, 1, false, &palette, paletteAlpha},
  };
  for (const TPngCase& c : cases) {
    SCOPED_TRACE(c.file);
    TPngRead r;
    PngReadInto(r, PngFixture(c.file));
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params->Width, 5);
    EXPECT_EQ(r.params->Height, 3);
    EXPECT_EQ(r.params->BitsPerSample, c.bits);
    EXPECT_EQ(r.params->SamplesPerPixel, c.samples);
    EXPECT_EQ(r.params->PngInterlaced, c.interlaced);
    ASSERT_EQ(r.image->GetPixelFormat(), vqRGB24);
    EXPECT_EQ(PngAllHex(r.image.get()), *c.pixels);
    if (c.alpha.empty()) {
      EXPECT_EQ(r.mask, nullptr);
    } else {
      ASSERT_NE(r.mask, nullptr);
      EXPECT_EQ(PngMaskValues(*r.mask), c.alpha);
    }
    // One step per row and pass; the last reaches 100.
    ASSERT_FALSE(r.percents.empty());
    EXPECT_EQ(r.percents.back(), 100);
    EXPECT_EQ(int(r.percents.size()), c.interlaced ? 3 * 7 : 3);
  }
}

TEST(PngFilter, PaletteEntriesGoToTheColorMapInBlueGreenRedOrder) {
  TPngRead r;
  PngReadInto(r, PngFixture("palette_trns.png"), false, true);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.params->ColorMapCount(), 4);
  const TRGBPixel want[] = {{0, 0, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.params->ColorMap()[i], want[i]) << i;
  // Params only: no pixels.
  EXPECT_TRUE(r.image->IsEmpty());
}

// A palette picture read in its own format uses the file's entries only, so
// a palette shown from PaletteCount() has no black padding.
TEST(PngFilter, APalettePictureCountsTheFilesEntries) {
  TPngRead r;
  r.params->NativePixelFormat = true;
  PngReadInto(r, PngFixture("palette_trns.png"));
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.image->GetPixelFormat(), vqPalette8);
  EXPECT_EQ(r.image->PaletteCount(), 4);
}

TEST(PngFilter, OneBitFilesKeepTheirPackedRows) {
  TPngRead r;
  PngReadInto(r, PngFixture("gray1.png"));
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.image->GetPixelFormat(), vqBits1);
  EXPECT_EQ(r.params->BitsPerSample, 1);
  // (x + y) odd is white: 01010, 10101, 01010 from the top bit.
  const Byte rows[] = {0x50, 0xA8, 0x50};
  for (int y = 0; y < 3; ++y) EXPECT_EQ(r.image->GetScanline(y)[0] & 0xF8, rows[y]) << y;
}

TEST(PngFilter, NativeFormatKeepsEightBitGreyAndPalette) {
  TPngRead g;
  g.params->NativePixelFormat = true;
  PngReadInto(g, PngFixture("gray8.png"));
  ASSERT_FALSE(g.aborted);
  ASSERT_EQ(g.image->GetPixelFormat(), vqGray8);
  const Byte row[] = {0x00, 0x3F, 0x7F, 0xBF, 0xFF};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(g.image->GetScanline(2)[x], row[x]) << x;

  TPngRead p;
  p.params->NativePixelFormat = true;
  PngReadInto(p, PngFixture("palette_trns.png"));
  ASSERT_FALSE(p.aborted);
  ASSERT_EQ(p.image->GetPixelFormat(), vqPalette8);
  const Byte indices[] = {1, 1, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 0};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(p.image->GetScanline(i / 5)[i % 5], indices[i]) << i;
  TRGBPixel c;
  p.image->GetPaletteColor(3, c);
  EXPECT_EQ(c, (TRGBPixel{255, 0, 0}));
}

TEST(PngFilter, WithoutAMaskAlphaIsComposedOntoTheFilesBackground) {
  // ImageMagick writes a white bKGD and gAMA 1/2.2; the file's gamma makes
  // libpng compose in linear light: ((c/255)^2.2 a + 1 (1 - a))^(1/2.2).
  TPngRead r;
  r.params->PngBackground = {0, 0, 0};
  PngReadInto(r, PngFixture("rgba.png"), true);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.mask, nullptr);
  EXPECT_EQ(PngHex(r.image.get(), 0, 0), "FFFFFF");  // alpha 0
  EXPECT_EQ(PngHex(r.image.get(), 4, 2), "FFFF7F");  // alpha 255
  // BF007F at alpha 128/255: 0.529 -> 0.7636 -> E2; 0 -> 0.498 -> BA;
  // 0.2157 -> 0.6063 -> CB.
  EXPECT_EQ(PngHex(r.image.get(), 3, 0), "E2BACB");
  EXPECT_EQ(r.params->PngBackground, (TRGBPixel{255, 255, 255}));
}

// Writes then reads back through the filter.
PngBytes PngWrite(TVQBitmap* image, TIOParamsVals* params, TVQMask* mask, bool* aborted) {
  TMemoryStream s;
  TVQProgressRec progress;
  progress.Aborting = aborted;
  SavePngImage(s, image, params, mask, progress);
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return PngBytes(p, p + s.Size());
}

// One-sample output at the depth given; empty when the writer aborts.
PngBytes PngWriteOneSample(TVQBitmap& image, TVQMask* mask, int bits) {
  TIOParamsVals params(nullptr);
  params.SamplesPerPixel = 1;
  params.BitsPerSample = bits;
  bool aborted = false;
  const PngBytes out = PngWrite(&image, &params, mask, &aborted);
  return aborted ? PngBytes{} : out;
}

TEST(PngFilter, RoundTripsKeepPixelsMaskAndSettings) {
  struct TTrip {
    const char* file;
    bool native, interlaced;
  } trips[] = {{"rgb8.png", false, false}, {"rgba.png", false, true}, {"gray8.png", true, false},
               {"palette_trns.png", true, false}, {"gray1.png", false, true}};
  for (const TTrip& t : trips) {
    SCOPED_TRACE(t.file);
    TPngRead a;
    a.params->NativePixelFormat = t.native;
    PngReadInto(a, PngFixture(t.file));
    ASSERT_FALSE(a.aborted);
    a.params->PngInterlaced = t.interlaced;
    a.params->SetDpiX(150);
    a.params->SetDpiY(72);
    bool aborted = false;
    const PngBytes out = PngWrite(a.image.get(), a.params.get(), a.mask.get(), &aborted);
    ASSERT_FALSE(aborted);
    TPngRead b;
    b.params->NativePixelFormat = t.native;
    PngReadInto(b, out);
    ASSERT_FALSE(b.aborted);
    EXPECT_EQ(b.params->PngInterlaced, t.interlaced);
    EXPECT_EQ(b.params->DpiX(), 150);
    EXPECT_EQ(b.params->DpiY(), 72);
    ASSERT_EQ(b.image->GetPixelFormat(), a.image->GetPixelFormat());
    const int bytes = a.image->GetPixelFormat() == vqBits1 ? 1 : a.image->GetPixelFormat() == vqRGB24 ? 15 : 5;
    for (int y = 0; y < 3; ++y)
      EXPECT_EQ(PngBytes(a.image->GetScanline(y), a.image->GetScanline(y) + bytes),
                PngBytes(b.image->GetScanline(y), b.image->GetScanline(y) + bytes))
          << y;
    ASSERT_EQ(a.mask == nullptr, b.mask == nullptr);
    if (a.mask) EXPECT_EQ(PngMaskValues(*a.mask), PngMaskValues(*b.mask));
  }
}

// The filter byte in front of each row of the inflated image data.
std::vector<int> PngRowFilters(const PngBytes& file) {
  PngBytes idat;
  for (std::size_t i = 8; i + 12 <= file.size();) {
    const std::size_t n = (std::size_t(file[i]) << 24) | (file[i + 1] << 16) | (file[i + 2] << 8) | file[i + 3];
    if (std::string(file.begin() + long(i) + 4, file.begin() + long(i) + 8) == "IDAT")
      idat.insert(idat.end(), file.begin() + long(i) + 8, file.begin() + long(i + 8 + n));
    i += 12 + n;
  }
  PngBytes raw(4096);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, idat.data(), uLong(idat.size())) != Z_OK) return {};
  std::vector<int> filters;
  for (std::size_t at = 0; at < size; at += 1 + 15) filters.push_back(raw[at]);
  return filters;
}

TEST(PngFilter, PngFilterPicksTheRowFilter) {
  TPngRead a;
  PngReadInto(a, PngFixture("rgb8.png"));
  ASSERT_FALSE(a.aborted);
  // 5 x 3 RGB: three rows of 15 bytes; Paeth is 4, sub 1, none 0.
  for (auto [setting, filter] : {std::pair{0, 0}, {1, 1}, {2, 4}}) {
    a.params->PngFilter = Byte(setting);
    bool aborted = false;
    EXPECT_EQ(PngRowFilters(PngWrite(a.image.get(), a.params.get(), nullptr, &aborted)),
              (std::vector<int>{filter, filter, filter}))
        << setting;
    EXPECT_FALSE(aborted);
  }
}

TEST(PngFilter, WrittenFilesReadBackInImageMagickAsWritten) {
  // Ours, checked with `convert out.png txt:-`: an RGBA file whose pixels
  // are rgba.png's, and bKGD from PngBackground.
  TPngRead a;
  PngReadInto(a, PngFixture("rgba.png"));
  ASSERT_FALSE(a.aborted);
  a.params->PngBackground = {0x30, 0x20, 0x10};
  bool aborted = false;
  const PngBytes out = PngWrite(a.image.get(), a.params.get(), a.mask.get(), &aborted);
  ASSERT_FALSE(aborted);
  // IHDR: 5 x 3, depth 8, colour type 6.
  ASSERT_GT(out.size(), 33u);
  EXPECT_EQ(out[24], 8);
  EXPECT_EQ(out[25], 6);
  TPngRead b;
  PngReadInto(b, out, true);
  ASSERT_FALSE(b.aborted);
  EXPECT_EQ(b.params->PngBackground, (TRGBPixel{0x30, 0x20, 0x10}));
  // `convert` reads this file as rgba.png's pixels and alpha, 300 dpi as
  // 118.11 pixels a centimetre; ours does the same.
  TPngRead c;
  PngReadInto(c, out);
  ASSERT_FALSE(c.aborted);
  EXPECT_EQ(PngAllHex(c.image.get()), kRgb8);
  ASSERT_NE(c.mask, nullptr);
  EXPECT_EQ(PngMaskValues(*c.mask), kRgbaAlpha);
}

TEST(PngFilter, TruncatedAndCorruptFilesEndWithTheAbortFlag) {
  const PngBytes good = PngFixture("rgba_interlaced.png");
  ASSERT_GT(good.size(), 100u);
  // Every cut before IEND's type fails: the image data or the end is missing.
  for (std::size_t n = 0; n + 8 < good.size(); ++n) {
    TPngRead r;
    PngReadInto(r, PngBytes(good.begin(), good.begin() + long(n)));
    EXPECT_TRUE(r.aborted) << n;
  }
  // A flipped byte in IHDR's width breaks its CRC.
  PngBytes bad = good;
  bad[18] ^= 0x40;
  TPngRead r;
  PngReadInto(r, bad);
  EXPECT_TRUE(r.aborted);
  // The four signature bytes pass the content test; the rest does not.
  PngBytes sig = good;
  sig[5] = 'X';
  TMemoryStream s;
  s.WriteBuffer(sig.data(), std::int64_t(sig.size()));
  s.SetPosition(0);
  EXPECT_TRUE(IsPngStream(&s));
  TPngRead q;
  PngReadInto(q, sig);
  EXPECT_TRUE(q.aborted);
}

TEST(PngFilter, HugeDimensionsAreRefusedBeforeAllocating) {
  // IHDR of 65535 x 65535 (over the pixel cap), CRC made right.
  PngBytes f = PngFixture("rgb8.png");
  for (int i = 16; i < 24; ++i) f[std::size_t(i)] = (i % 4 < 2) ? 0x00 : 0xFF;
  const uLong crc = crc32(0, f.data() + 12, 17);
  for (int i = 0; i < 4; ++i) f[std::size_t(29 + i)] = Byte(crc >> (24 - 8 * i));
  TPngRead r;
  PngReadInto(r, f);
  EXPECT_TRUE(r.aborted);
  EXPECT_TRUE(r.image->IsEmpty());
}

// Chunks without data cost a header each and hold nothing. A few among a
// file's image data change nothing; a file of 200,000 is refused having
// read little of itself. The stream is left right after the PNG, whatever
// the reader read ahead.
TEST(PngFilter, EmptyChunksAreBoundedAndTheStreamEndsWhereThePngDoes) {
  const PngBytes good = PngFixture("rgb8.png");
  const PngBytes idat = {'I', 'D', 'A', 'T'};
  const auto at = std::search(good.begin(), good.end(), idat.begin(), idat.end());
  ASSERT_NE(at, good.end());
  const std::size_t chunk = std::size_t(at - good.begin()) - 4;
  const PngBytes empty = hostile::PngEmptyIdat(1);
  // The empty IDAT of that file: its 12 bytes before IEND's.
  const PngBytes one(empty.end() - 24, empty.end() - 12);
  PngBytes padded(good.begin(), good.begin() + long(chunk));
  for (int i = 0; i < 10; ++i) padded.insert(padded.end(), one.begin(), one.end());
  padded.insert(padded.end(), good.begin() + long(chunk), good.end());
  TPngRead plain, withEmpty;
  PngReadInto(plain, good);
  PngReadInto(withEmpty, padded);
  ASSERT_FALSE(plain.aborted);
  EXPECT_FALSE(withEmpty.aborted);
  EXPECT_EQ(PngAllHex(withEmpty.image.get()), PngAllHex(plain.image.get()));

  for (const PngBytes& bytes : {good, hostile::PngEmptyIdat(200'000)}) {
    const bool hostileFile = bytes.size() != good.size();
    SCOPED_TRACE(hostileFile ? "200,000 empty chunks" : "a picture");
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    s.WriteBuffer("trailing bytes", 14);
    s.SetPosition(0);
    TPngRead r;
    TVQProgressRec progress;
    progress.Aborting = &r.aborted;
    LoadPngImage(s, r.image.get(), r.params.get(), false, r.mask, false, progress);
    EXPECT_EQ(r.aborted, hostileFile);
    if (hostileFile)
      EXPECT_LT(s.Position(), std::int64_t(1) << 20);
    else
      EXPECT_EQ(s.Position(), std::int64_t(bytes.size()));
  }
}

TEST(PngFilter, TheComponentLoadsAndSavesPngFiles) {
  RegisterPngFilter();
  char dir[] = "/tmp/pngfiltXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string in = std::string(LUMIQA_TEST_DATA) + "/png/rgba.png";
  const std::string out = std::string(dir) + "/x.png";
  TPictoraIO io(nullptr);
  io.LoadFromFile(in);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(PngAllHex(io.Image()), kRgb8);
  ASSERT_TRUE(io.Image()->HasAlphaChannel());
  EXPECT_EQ(io.Image()->GetAlpha(1, 0), 0x2B);
  io.SaveToFile(out);
  ASSERT_FALSE(io.Aborting);
  TPictoraIO back(nullptr);
  back.LoadFromFile(out);
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(PngAllHex(back.Image()), kRgb8);
  EXPECT_EQ(back.Image()->GetAlpha(4, 1), 0xD5);
  unlink(out.c_str());
  rmdir(dir);
}

}  // namespace

namespace {

TEST(PngFilter, OneSampleOutputOfTrueColourImagesGoesThroughTheQuantizer) {
  struct TQuantCase {
    const char* file;
    int bits;
    int colourType, depth;  // IHDR of what we write
    const Hexes* pixels;    // read back; nil: only the colour count is known
  } cases[] = {
      {"rgb8.png", 8, 3, 8, &kRgb8},      // 15 colours fit the exact table
      {"gray8.png", 8, 0, 8, &kGray8},    // a grey picture writes grey levels
      {"gray4.png", 4, 0, 4, &kGray4},    // top 4 bits of 0x00 ... 0xEE
      {"gray16.png", 16, 0, 16, &kGray16},
      {"rgb8.png", 2, 3, 2, nullptr},     // at most 4 colours
      {"rgb8.png", 16, 3, 8, &kRgb8},     // a palette cannot be 16 bits deep
  };
  for (const TQuantCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.bits));
    TPngRead a;
    PngReadInto(a, PngFixture(c.file));
    ASSERT_FALSE(a.aborted);
    ASSERT_EQ(a.image->GetPixelFormat(), vqRGB24);
    a.params->SamplesPerPixel = 1;
    a.params->BitsPerSample = c.bits;
    bool aborted = false;
    const PngBytes out = PngWrite(a.image.get(), a.params.get(), nullptr, &aborted);
    ASSERT_FALSE(aborted);
    ASSERT_GT(out.size(), 33u);
    EXPECT_EQ(out[24], c.depth);
    EXPECT_EQ(out[25], c.colourType);
    TPngRead b;
    PngReadInto(b, out);
    ASSERT_FALSE(b.aborted);
    const Hexes got = PngAllHex(b.image.get());
    if (c.pixels) {
      EXPECT_EQ(got, *c.pixels);
    } else {
      std::vector<std::string> distinct(got);
      std::sort(distinct.begin(), distinct.end());
      distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
      EXPECT_LE(distinct.size(), 4u);
      EXPECT_GE(distinct.size(), 2u);
    }
  }
}

TEST(PngFilter, IndexedOutputWithAMaskMakesEntryZeroTransparent) {
  TPngRead a;
  PngReadInto(a, PngFixture("palette_trns.png"));
  ASSERT_FALSE(a.aborted);
  ASSERT_NE(a.mask, nullptr);
  a.params->SamplesPerPixel = 1;
  a.params->BitsPerSample = 8;
  a.params->PngBackground = {0x11, 0x22, 0x33};
  bool aborted = false;
  const PngBytes out = PngWrite(a.image.get(), a.params.get(), a.mask.get(), &aborted);
  ASSERT_FALSE(aborted);
  EXPECT_EQ(out[25], 3);
  TPngRead b;
  b.params->NativePixelFormat = true;
  PngReadInto(b, out);
  ASSERT_FALSE(b.aborted);
  // Entry 0 is the background; the transparent pixel is index 0.
  ASSERT_GE(b.params->ColorMapCount(), 4);
  EXPECT_EQ(b.params->ColorMap()[0], (TRGBPixel{0x11, 0x22, 0x33}));
  EXPECT_EQ(b.image->GetScanline(2)[4], 0);
  for (int i = 0; i < 14; ++i) EXPECT_NE(b.image->GetScanline(i / 5)[i % 5], 0) << i;
  // Read as RGB: the same colours and mask as the source.
  TPngRead c;
  PngReadInto(c, out);
  ASSERT_FALSE(c.aborted);
  ASSERT_NE(c.mask, nullptr);
  EXPECT_EQ(PngMaskValues(*c.mask), PngMaskValues(*a.mask));
  for (int i = 0; i < 14; ++i) EXPECT_EQ(PngHex(c.image.get(), i % 5, i / 5), PngHex(a.image.get(), i % 5, i / 5)) << i;
}

// The data length of a file's first chunk of the type; -1 without one.
long PngChunkLength(const PngBytes& file, const std::string& type) {
  for (std::size_t i = 8; i + 12 <= file.size();) {
    const std::size_t n = (std::size_t(file[i]) << 24) | (file[i + 1] << 16) | (file[i + 2] << 8) | file[i + 3];
    if (std::string(file.begin() + long(i) + 4, file.begin() + long(i) + 8) == type) return long(n);
    i += 12 + n;
  }
  return -1;
}

// Soft transparency in one-sample output is a palette of each colour and
// alpha, the entries not opaque first so tRNS holds only them, at the depth
// asked for when it holds them; past 256 entries it is RGBA. Either way
// every pixel reads back as it was.
TEST(PngFilter, SoftTransparencyIsAPaletteOfColourAndAlphaUpTo256Entries) {
  const struct {
    int entries, depth, colourType;
  } cases[] = {{5, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    // Entry i: 0 clear, every third opaque, the others of alphas 1 to 254;
    // the rows show them forwards and backwards.
    auto alphaOf = [](int i) { return i == 0 ? 0 : i % 3 == 0 ? 255 : 1 + i * 37 % 254; };
    TVQBitmap image;
    image.Allocate(c.entries, 2, vqRGB24);
    TVQMask mask;
    mask.AllocateBits(c.entries, 2, 8);
    int soft = 0;
    for (int i = 0; i < c.entries; ++i) {
      soft += alphaOf(i) < 255;
      for (int y = 0; y < 2; ++y) {
        const int x = y == 0 ? i : c.entries - 1 - i;
        Byte* p = image.GetScanline(y) + 3 * x;
        p[0] = Byte(i), p[1] = Byte((i >> 8) ^ 0x5A), p[2] = Byte(i * 7);
        mask.GetScanline(y)[x] = Byte(alphaOf(i));
      }
    }
    const PngBytes out = PngWriteOneSample(image, &mask, 4);
    ASSERT_GT(out.size(), 25u);
    EXPECT_EQ(out[24], c.depth);
    EXPECT_EQ(out[25], c.colourType);
    if (c.colourType == 3) {
      EXPECT_EQ(PngChunkLength(out, "PLTE"), 3 * c.entries);
      EXPECT_EQ(PngChunkLength(out, "tRNS"), soft);
    }
    TPngRead b;
    PngReadInto(b, out);
    ASSERT_FALSE(b.aborted);
    ASSERT_NE(b.mask, nullptr);
    int wrong = 0;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < c.entries; ++x) {
        const int a = mask.GetScanline(y)[x];
        wrong += b.mask->GetPixel(x, y) != a ||
                 (a != 0 && PngHex(b.image.get(), x, y) != PngHex(&image, x, y));
      }
    EXPECT_EQ(wrong, 0);
  }
}

// A grey picture of clear and opaque pixels stays grey: the clear pixels
// take a level no opaque one has (their own when free), which tRNS names;
// with every level opaque somewhere it goes out as a palette.
TEST(PngFilter, GreyWithClearPixelsIsWrittenAsGreyWithATransparentLevel) {
  const struct {
    const char* name;
    int levels;   // opaque pixels take 0 .. levels - 1, the clear ones `clear`
    int clear;
    int colourType, key;  // key: -1 without tRNS's grey
  } cases[] = {
      {"a level of their own", 200, 230, 0, 230},
      {"their level also opaque", 200, 17, 0, 200},
      {"every level opaque", 256, 17, 3, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 64, h = 5;
    TVQBitmap image;
    image.Allocate(w, h, vqGray8);
    TVQMask mask;
    mask.AllocateBits(w, h, 8);
    int opaque = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool clear = (y * w + x) % 7 == 3;
        image.GetScanline(y)[x] = Byte(clear ? c.clear : opaque++ % c.levels);
        mask.GetScanline(y)[x] = clear ? 0 : 255;
      }
    const PngBytes out = PngWriteOneSample(image, &mask, 8);
    ASSERT_GT(out.size(), 25u);
    EXPECT_EQ(out[25], c.colourType);
    if (c.key >= 0) {
      ASSERT_EQ(PngChunkLength(out, "tRNS"), 2);
      const auto at = std::search(out.begin(), out.end(), std::begin("tRNS"), std::end("tRNS") - 1) - out.begin();
      EXPECT_EQ(out[std::size_t(at) + 4] << 8 | out[std::size_t(at) + 5], c.key);
    }
    TPngRead b;
    b.params->NativePixelFormat = true;
    PngReadInto(b, out);
    ASSERT_FALSE(b.aborted);
    ASSERT_NE(b.mask, nullptr);
    EXPECT_EQ(int(b.image->GetPixelFormat()), int(c.colourType == 0 ? vqGray8 : vqPalette8));
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int a = mask.GetScanline(y)[x];
        wrong += b.mask->GetPixel(x, y) != a ||
                 (a != 0 && c.colourType == 0 && b.image->GetScanline(y)[x] != image.GetScanline(y)[x]);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PngFilter, OneBitOutputOfATwoColourPicture) {
  TPngRead a;
  PngReadInto(a, PngFixture("gray2.png"));  // black and white only
  ASSERT_FALSE(a.aborted);
  ASSERT_EQ(a.image->GetPixelFormat(), vqRGB24);
  a.params->SamplesPerPixel = 1;
  a.params->BitsPerSample = 1;
  bool aborted = false;
  const PngBytes out = PngWrite(a.image.get(), a.params.get(), nullptr, &aborted);
  ASSERT_FALSE(aborted);
  EXPECT_EQ(out[24], 1);
  EXPECT_EQ(out[25], 0);
  TPngRead b;
  PngReadInto(b, out);
  ASSERT_FALSE(b.aborted);
  ASSERT_EQ(b.image->GetPixelFormat(), vqBits1);
  // 00011 in every row.
  for (int y = 0; y < 3; ++y) EXPECT_EQ(b.image->GetScanline(y)[0] & 0xF8, 0x18) << y;
}

// Every pixel of the image is the entry its index names; for a palette
// image the index itself too.
void PngExpectEntries(TVQBitmap& image, const std::vector<TRGBPixel>& entries, int w, int h,
                      const std::vector<Byte>& indices) {
  ASSERT_EQ(image.GetWidth(), w);
  ASSERT_EQ(image.GetHeight(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Byte i = indices[std::size_t(y * w + x)];
      ASSERT_EQ(image.GetPixelRGB(x, y), entries[i]) << x << "," << y;
      if (image.GetPixelFormat() == vqPalette8) ASSERT_EQ(image.GetScanline(y)[x], i) << x << "," << y;
    }
}

// One-bit palette files keep their two colours: black and white stay a
// 1-bit picture (white first is flipped, also after the passes of an
// interlaced file), other colours are a palette or 24-bit picture.
TEST(PngFilter, OneBitPaletteFilesKeepTheirTwoColours) {
  const TRGBPixel brown{30, 60, 120}, purple{140, 40, 110}, black{0, 0, 0}, white{255, 255, 255};
  const struct {
    const char* name;
    TRGBPixel c0, c1;
    bool interlaced, native;
    TVQPixelFormat format;
  } cases[] = {
      {"brown, purple", brown, purple, false, false, vqRGB24},
      {"brown, purple, native", brown, purple, false, true, vqPalette8},
      {"brown, purple, interlaced", brown, purple, true, false, vqRGB24},
      {"black, white", black, white, false, false, vqBits1},
      {"white, black", white, black, false, false, vqBits1},
      {"white, black, interlaced and native", white, black, true, true, vqBits1},
  };
  const int w = 13, h = 9;
  std::vector<Byte> indices;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) indices.push_back(Byte((x * x + 3 * y + x * y) % 3 == 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TRGBPixel> entries = {c.c0, c.c1};
    TPngRead r;
    r.params->NativePixelFormat = c.native;
    PngReadInto(r, PngPaletteFile(1, entries, w, h, indices, c.interlaced));
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(int(r.image->GetPixelFormat()), int(c.format));
    EXPECT_EQ(r.params->ColorMapCount(), 2);
    if (c.format == vqPalette8) EXPECT_EQ(r.image->PaletteCount(), 2);
    PngExpectEntries(*r.image, entries, w, h, indices);
  }
}

TEST(PngFilter, NativeFormatKeepsPaletteFilesOfFewerBits) {
  const int w = 13, h = 5;
  for (int bits : {2, 4}) {
    const int n = 1 << bits;
    std::vector<TRGBPixel> entries;
    for (int i = 0; i < n; ++i) entries.push_back(TRGBPixel{Byte(i * 15), Byte(200 - i * 7), Byte(i * 40 + 3)});
    std::vector<Byte> indices;
    for (int i = 0; i < w * h; ++i) indices.push_back(Byte((i * 7 + i / w) % n));
    for (bool native : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (native ? " bits, native" : " bits"));
      TPngRead r;
      r.params->NativePixelFormat = native;
      PngReadInto(r, PngPaletteFile(bits, entries, w, h, indices, false));
      ASSERT_FALSE(r.aborted);
      ASSERT_EQ(int(r.image->GetPixelFormat()), int(native ? vqPalette8 : vqRGB24));
      if (native) EXPECT_EQ(r.image->PaletteCount(), n);
      PngExpectEntries(*r.image, entries, w, h, indices);
      // Written back, a native picture keeps its depth, entries and
      // indices (the largest index the depth's last).
      if (!native) continue;
      bool aborted = false;
      const PngBytes out = PngWrite(r.image.get(), r.params.get(), nullptr, &aborted);
      ASSERT_FALSE(aborted);
      EXPECT_EQ(out[24], bits);
      EXPECT_EQ(out[25], 3);
      TPngRead b;
      b.params->NativePixelFormat = true;
      PngReadInto(b, out);
      ASSERT_FALSE(b.aborted);
      ASSERT_EQ(int(b.image->GetPixelFormat()), int(vqPalette8));
      EXPECT_EQ(b.image->PaletteCount(), n);
      PngExpectEntries(*b.image, entries, w, h, indices);
    }
  }
}

// A tRNS chunk's transparency reaches the mask whatever form the pixels
// take: palette indices and 8-bit greys read natively, and 1-bit files,
// which without it are read as packed bits.
TEST(PngFilter, TrnsTransparencyReachesTheMaskInEveryForm) {
  const int w = 11, h = 7;
  std::vector<Byte> four, two;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      four.push_back(Byte((x * 3 + y * 5 + x * y) % 4));
      two.push_back(Byte((x + 2 * y + x * y) % 3 == 0));
    }
  const TRGBPixel black{0, 0, 0}, white{255, 255, 255};
  const std::vector<TRGBPixel> entries = {{30, 60, 120}, {140, 40, 110}, {5, 200, 9}, {250, 1, 77}};
  const std::vector<Byte> alphas = {0, 64, 128};  // the last entry opaque
  std::vector<TRGBPixel> greys;
  for (int v = 0; v < 256; ++v) greys.push_back(TRGBPixel{Byte(v), Byte(v), Byte(v)});
  std::vector<Byte> levels;
  for (Byte i : four) levels.push_back(Byte(i * 0x40));
  std::vector<Byte> clearAt0x40(256, 255);
  clearAt0x40[0x40] = 0;
  const struct {
    const char* name;
    PngBytes file;
    bool native;
    TVQPixelFormat format;
    const std::vector<TRGBPixel>* colours;  // of each index
    std::vector<Byte> alphaOf;              // of each index (opaque past it)
    const std::vector<Byte>* indices;
  } cases[] = {
      {"8-bit palette, native", PngPaletteFile(8, entries, w, h, four, false, alphas), true, vqPalette8, &entries,
       alphas, &four},
      {"8-bit palette, interlaced, native", PngPaletteFile(8, entries, w, h, four, true, alphas), true, vqPalette8,
       &entries, alphas, &four},
      {"2-bit palette, native", PngPaletteFile(2, entries, w, h, four, false, alphas), true, vqPalette8, &entries,
       alphas, &four},
      {"2-bit palette", PngPaletteFile(2, entries, w, h, four, false, alphas), false, vqRGB24, &entries, alphas, &four},
      {"1-bit black and white palette", PngPaletteFile(1, {black, white}, w, h, two, false, {255, 0}), false, vqRGB24,
       nullptr, {255, 0}, &two},
      {"1-bit black and white palette, native", PngPaletteFile(1, {black, white}, w, h, two, false, {255, 0}), true,
       vqPalette8, nullptr, {255, 0}, &two},
      {"1-bit grey, white clear", PngGreyFile(1, w, h, two, 1), false, vqRGB24, nullptr, {255, 0}, &two},
      {"1-bit grey, white clear, native", PngGreyFile(1, w, h, two, 1), true, vqRGB24, nullptr, {255, 0}, &two},
      {"8-bit grey, 0x40 clear, native", PngGreyFile(8, w, h, levels, 0x40), true, vqGray8, &greys, clearAt0x40,
       &levels},
      {"8-bit grey, 0x40 clear", PngGreyFile(8, w, h, levels, 0x40), false, vqRGB24, &greys, clearAt0x40, &levels},
  };
  const std::vector<TRGBPixel> blackWhite = {black, white};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPngRead r;
    r.params->NativePixelFormat = c.native;
    PngReadInto(r, c.file);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(int(r.image->GetPixelFormat()), int(c.format));
    ASSERT_NE(r.mask, nullptr);
    EXPECT_FALSE(r.mask->Full);
    const std::vector<TRGBPixel>& colours = c.colours ? *c.colours : blackWhite;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Byte i = (*c.indices)[std::size_t(y * w + x)];
        const int alpha = i < c.alphaOf.size() ? c.alphaOf[i] : 255;
        wrong += r.mask->GetPixel(x, y) != alpha || !(r.image->GetPixelRGB(x, y) == colours[i]);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// Without a mask a 1-bit file with tRNS is read packed as it stands, as
// one without: a black and white picture stays one (writers store it back
// as one bit).
TEST(PngFilter, WithoutAMaskOneBitFilesWithTrnsStayPacked) {
  const std::vector<Byte> bits = {0, 1, 1, 0, 1, 0, 0, 1};
  for (const PngBytes& file : {PngGreyFile(1, 4, 2, bits, 1),
                               PngPaletteFile(1, {{0, 0, 0}, {255, 255, 255}}, 4, 2, bits, false, {255, 0})}) {
    TPngRead r;
    PngReadInto(r, file, true);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.mask, nullptr);
    ASSERT_EQ(int(r.image->GetPixelFormat()), int(vqBits1));
    EXPECT_EQ(r.image->GetScanline(0)[0] & 0xF0, 0x60);
    EXPECT_EQ(r.image->GetScanline(1)[0] & 0xF0, 0x90);
  }
}

// A palette picture saved at 4 bits keeps its indices when the depth holds
// them, its colours otherwise (entry 16 would take entry 0's colour).
TEST(PngFilter, FourBitOutputOfAPalettePictureKeepsItsColours) {
  for (Byte last : {Byte(15), Byte(16)}) {
    SCOPED_TRACE(int(last));
    TVQBitmap image;
    image.Allocate(5, 2, vqPalette8);
    for (int i = 0; i < 256; ++i) image.SetPaletteColor(i, TRGBPixel{Byte(i), Byte(255 - i), Byte(i * 7)});
    const Byte rows[2][5] = {{1, 2, 3, 4, 5}, {5, 4, 3, 2, last}};
    for (int y = 0; y < 2; ++y) std::copy(rows[y], rows[y] + 5, image.GetScanline(y));
    const PngBytes out = PngWriteOneSample(image, nullptr, 4);
    ASSERT_GT(out.size(), 25u);
    EXPECT_EQ(out[24], 4);
    TPngRead b;
    b.params->NativePixelFormat = true;
    PngReadInto(b, out);
    ASSERT_FALSE(b.aborted);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(b.image->GetPixelRGB(x, y), image.GetPixelRGB(x, y)) << x << "," << y;
        if (last == 15) EXPECT_EQ(b.image->GetScanline(y)[x], rows[y][x]) << x << "," << y;
      }
  }
}

// A palette file whose pixels use only opaque entries loads natively with
// a full mask: nothing is transparent.
TEST(PngFilter, ANativeMaskOfOnlyOpaquePixelsIsFull) {
  const std::vector<TRGBPixel> entries = {{30, 60, 120}, {140, 40, 110}};
  TPngRead r;
  r.params->NativePixelFormat = true;
  PngReadInto(r, PngPaletteFile(8, entries, 3, 2, {1, 1, 1, 1, 1, 1}, false, {0}));
  ASSERT_FALSE(r.aborted);
  ASSERT_NE(r.mask, nullptr);
  EXPECT_TRUE(r.mask->Full);
  EXPECT_EQ(r.mask->GetPixel(2, 1), 255);
}

}  // namespace

namespace {

// The file without its chunks of the given type.
PngBytes PngWithoutChunk(const PngBytes& file, const std::string& type) {
  PngBytes out(file.begin(), file.begin() + 8);
  for (std::size_t i = 8; i + 12 <= file.size();) {
    const std::size_t n = (std::size_t(file[i]) << 24) | (file[i + 1] << 16) | (file[i + 2] << 8) | file[i + 3];
    if (std::string(file.begin() + long(i) + 4, file.begin() + long(i) + 8) != type)
      out.insert(out.end(), file.begin() + long(i), file.begin() + long(i + 12 + n));
    i += 12 + n;
  }
  return out;
}

TEST(PngFilter, WithoutBkgdAlphaIsComposedOntoPngBackground) {
  const PngBytes file = PngWithoutChunk(PngFixture("rgba.png"), "bKGD");
  TPngRead r;
  r.params->PngBackground = {0x00, 0x00, 0xFF};  // red
  PngReadInto(r, file, true);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.mask, nullptr);
  EXPECT_EQ(PngHex(r.image.get(), 0, 0), "FF0000");  // alpha 0
  EXPECT_EQ(PngHex(r.image.get(), 4, 2), "FFFF7F");  // alpha 255
  // BF007F at alpha 128/255 in linear light (the file's gAMA 1/2.2):
  // red 0.529 a + 1 (1 - a) -> E2, green 0, blue 0.2157 a = 0.1083 -> 5D.
  EXPECT_EQ(PngHex(r.image.get(), 3, 0), "E2005D");
  // The colour given stays; there was no bKGD to take.
  EXPECT_EQ(r.params->PngBackground, (TRGBPixel{0x00, 0x00, 0xFF}));
}

TEST(PngFilter, AnAbortFromTheProgressHandlerStopsTheRead) {
  TMemoryStream s;
  const PngBytes f = PngFixture("rgb8.png");
  s.WriteBuffer(f.data(), std::int64_t(f.size()));
  s.SetPosition(0);
  bool aborted = false;
  int calls = 0;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  progress.OnProgress = [&](TObject*, int) {
    if (++calls == 1) aborted = true;
  };
  TVQBitmap image;
  TIOParamsVals params(nullptr);
  std::unique_ptr<TVQMask> mask;
  LoadPngImage(s, &image, &params, false, mask, false, progress);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

// Takes only the first `room` bytes written to it.
class TPngShortStream : public TMemoryStream {
 public:
  explicit TPngShortStream(std::int64_t room) : room_(room) {}
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const std::int64_t n = std::min(count, room_ - Size());
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }

 private:
  std::int64_t room_;
};

TEST(PngFilter, AShortWriteSetsTheAbortFlag) {
  TPngRead a;
  PngReadInto(a, PngFixture("rgb8.png"));
  ASSERT_FALSE(a.aborted);
  for (std::int64_t room : {0, 8, 40, 70}) {
    TPngShortStream s(room);
    bool aborted = false;
    TVQProgressRec progress;
    progress.Aborting = &aborted;
    SavePngImage(s, a.image.get(), a.params.get(), nullptr, progress);
    EXPECT_TRUE(aborted) << room;
    EXPECT_LE(s.Size(), room);
  }
}

TEST(PngFilter, AnEmptyImageIsNotWritten) {
  TVQBitmap empty;
  TIOParamsVals params(nullptr);
  TMemoryStream s;
  bool aborted = false;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  SavePngImage(s, &empty, &params, nullptr, progress);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(s.Size(), 0);
}

}  // namespace

namespace {

TEST(PngFilter, IndexedAndGreyOutputCarryTheBackground) {
  struct TBgCase {
    const char* file;
    bool withMask;
    TRGBPixel background, readBack;
  } cases[] = {
      // Entry 0 of an indexed file with alpha is the background.
      {"palette_trns.png", true, {0x11, 0x22, 0x33}, {0x11, 0x22, 0x33}},
      // Grey (pixels are blue, green, red): (r 21 + g 71 + b 8) / 100 =
      // (0x50 x 21 + 0x64 x 71 + 0x78 x 8) / 100 = 97.
      {"gray8.png", false, {0x78, 0x64, 0x50}, {97, 97, 97}},
      // Exact palette: the background's own entry (it is one of the colours).
      {"rgb8.png", false, {0x7F, 0x7F, 0x7F}, {0x7F, 0x7F, 0x7F}},
  };
  for (const TBgCase& c : cases) {
    SCOPED_TRACE(c.file);
    TPngRead a;
    PngReadInto(a, PngFixture(c.file));
    ASSERT_FALSE(a.aborted);
    a.params->SamplesPerPixel = 1;
    a.params->BitsPerSample = 8;
    a.params->PngBackground = c.background;
    bool aborted = false;
    const PngBytes out = PngWrite(a.image.get(), a.params.get(), c.withMask ? a.mask.get() : nullptr, &aborted);
    ASSERT_FALSE(aborted);
    TPngRead b;
    b.params->PngBackground = {1, 2, 3};
    PngReadInto(b, out, true);
    ASSERT_FALSE(b.aborted);
    EXPECT_EQ(b.params->PngBackground, c.readBack);
    // The clear pixel of the masked case shows the background (red 0x33).
    if (c.withMask) EXPECT_EQ(PngHex(b.image.get(), 4, 2), "332211");
  }
}

}  // namespace
