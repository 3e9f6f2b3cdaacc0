// The JPEG filter over libjpeg: small fixtures made by cjpeg and ImageMagick
// against the pixels djpeg and ImageMagick decode from them, scaled decodes,
// CMYK with and without Adobe's marker, markers and profiles through a
// save, the writer's settings, damaged and truncated input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>


#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/metadata/vqzutils_annot.h"
#include "imaging/core/metadata/vqzutils_metadata.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/rtl/files/Streams.h"

// After the project headers: libjpeg defines TRUE and FALSE as macros,
// which would rewrite the platform's own constants.
#include <jpeglib.h>
#include <jerror.h>

namespace {

using JpegBytes = std::vector<std::uint8_t>;

// Reads the whole fixture from the test data's jpeg folder into memory. A file that fails to open
// fails the expectation but still returns an empty vector, because the stream iterator meets its
// end at once, so the caller's own checks go on and report what follows from the missing data.
JpegBytes JpegFixture(const std::string& name) {
  std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/jpeg/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return JpegBytes(std::istreambuf_iterator<char>(f), {});
}

// A binary PGM or PPM (maxval 255) as rows of R, G, B; grey repeated.
struct TJpegPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Parses the binary netpbm header with sscanf from at most the first 40 bytes. The %n offset lands
// just after maxval, and the single whitespace byte that ends the header is skipped. For "P6\n67
// 45\n255\n", used is 12, the pixels start at 13 and the file must hold 13 + 67*45*3 bytes.
TJpegPixels JpegExpected(const std::string& name) {
  const JpegBytes b = JpegFixture(name);
  TJpegPixels p;
  char magic[3] = {};
  int maxval = 0, used = 0;
  std::string head(b.begin(), b.begin() + std::min<std::size_t>(b.size(), 40));
  // The %n conversion is not counted in sscanf's result, so four means magic, width, height and
  // maxval were all read; maxval itself is read only to step past it.
  EXPECT_EQ(std::sscanf(head.c_str(), "%2s %d %d %d%n", magic, &p.width, &p.height, &maxval, &used), 4);
  const bool grey = std::string(magic) == "P5";
  const std::size_t start = std::size_t(used) + 1;
  const std::size_t n = std::size_t(p.width) * p.height;
  EXPECT_EQ(b.size(), start + n * (grey ? 1 : 3)) << name;
  p.rgb.resize(n * 3);
  // The bound on the index stops the copy at the end of a short file, so a truncated fixture fails
  // the size expectation above instead of reading past the buffer; in a P5 file each grey byte
  // fills all three channels.
  for (std::size_t i = 0; i < n && start + (grey ? i : 3 * i + 2) < b.size(); ++i)
    for (int c = 0; c < 3; ++c) p.rgb[3 * i + c] = b[start + (grey ? i : 3 * i + c)];
  return p;
}

// A decoded 24-bit image in the same form.
TJpegPixels JpegDecoded(TVQBitmap* image) {
  // Assumes three bytes a pixel, so it only makes sense for a vqRGB24 image; padding past width*3
  // on each row is skipped.
  TJpegPixels p;
  p.width = image->GetWidth();
  p.height = image->GetHeight();
  for (int y = 0; y < p.height; ++y) {
    const Byte* row = image->GetScanline(y);
    for (int x = 0; x < p.width; ++x)
      for (int c = 2; c >= 0; --c) p.rgb.push_back(row[3 * x + c]);
  }
  return p;
}

void JpegExpectSame(const TJpegPixels& got, const TJpegPixels& want) {
  // Equal width and height mean both rgb vectors hold w*h*3 bytes, which std::mismatch needs
  // because it reads want over got's length.
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  // The reported offset divided by 3 is the pixel index in row-major order and the remainder the
  // channel: byte 301 is pixel 100, green.
  const auto diff = std::mismatch(got.rgb.begin(), got.rgb.end(), want.rgb.begin());
  EXPECT_TRUE(diff.first == got.rgb.end()) << "first difference at byte " << (diff.first - got.rgb.begin());
}

// Everything one load touches: the abort flag the progress record points at, the target bitmap,
// the parameters the reader fills in, and every percentage the loader reports, in order.
struct TJpegRead {
  bool aborted = false;
  std::unique_ptr<TVQBitmap> image = std::make_unique<TVQBitmap>();
  std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>(nullptr);
  std::vector<int> percents;
};

// Copies the bytes into a memory stream and rewinds it, so the loader starts at the first byte.
// LoadJpegImage takes noColorConversion before paramsOnly, the reverse of this helper's order.
void JpegReadInto(TJpegRead& r, const JpegBytes& bytes, bool paramsOnly = false, TStream* tables = nullptr,
                  bool noColorConversion = false) {
  TMemoryStream s;
  // An empty input leaves the stream empty, which the damaged-input test uses to feed zero bytes.
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
  s.SetPosition(0);
  TVQProgressRec progress;
  progress.Aborting = &r.aborted;
  progress.OnProgress = [&r](TObject*, int per) { r.percents.push_back(per); };
  // The abort flag and the percentages land in r, so callers inspect r after the call instead of
  // any return value.
  LoadJpegImage(&s, tables, r.image.get(), noColorConversion, paramsOnly, progress, *r.params);
}

// Saves into a memory stream and copies Memory() up to Size() out. The abort flag belongs to the
// caller, who must check it, since bytes may still come back after an abort.
JpegBytes JpegWrite(TVQBitmap* image, TIOParamsVals& params, bool* aborted) {
  TMemoryStream s;
  TVQProgressRec progress;
  progress.Aborting = aborted;
  SaveJpegImage(&s, image, params, progress);
  const auto* m = static_cast<const std::uint8_t*>(s.Memory());
  return JpegBytes(m, m + s.Size());
}

// A picture with smooth areas and edges, w x h, 24-bit.
std::unique_ptr<TVQBitmap> JpegPicture(int w, int h) {
  auto b = std::make_unique<TVQBitmap>();
  b->Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y) {
    Byte* row = b->GetScanline(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = Byte((x * 255) / std::max(1, w - 1));
      row[3 * x + 1] = Byte((y * 255) / std::max(1, h - 1));
      // (x + y) is at most w + h - 2, so the ramp stays below 200 and adding 30 never passes 255.
      row[3 * x + 2] = Byte(((x + y) * 200) / std::max(1, w + h) + (((x / 4 + y / 4) % 2) ? 30 : 0));
    }
  }
  return b;
}

// Mean absolute difference over the pixel bytes of each row, leaving padding out. Both bitmaps
// must be 24-bit and at least as large as a, since b is read with a's width and height.
double JpegMeanDifference(TVQBitmap* a, TVQBitmap* b) {
  double sum = 0;
  const int bytes = a->GetWidth() * 3;
  for (int y = 0; y < a->GetHeight(); ++y)
    for (int i = 0; i < bytes; ++i) sum += std::abs(a->GetScanline(y)[i] - b->GetScanline(y)[i]);
  return sum / (double(bytes) * a->GetHeight());
}

// Largest single byte difference, four bytes a pixel when a is CMYK and three otherwise; b is read
// with a's layout.
int JpegMaxDifference(TVQBitmap* a, TVQBitmap* b) {
  int most = 0;
  const int bytes = a->GetWidth() * (a->GetPixelFormat() == vqCMYK ? 4 : 3);
  for (int y = 0; y < a->GetHeight(); ++y)
    for (int i = 0; i < bytes; ++i) most = std::max(most, std::abs(a->GetScanline(y)[i] - b->GetScanline(y)[i]));
  return most;
}

// The segments of a JPEG up to its first scan: (marker code, offset of the
// segment's FF).
std::vector<std::pair<int, std::size_t>> JpegSegments(const JpegBytes& b) {
  std::vector<std::pair<int, std::size_t>> out;
  std::size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    const int code = b[i + 1];
    out.push_back({code, i});
    if (code == 0xDA) break;
    i += 2 + (std::size_t(b[i + 2]) << 8 | b[i + 3]);
  }
  return out;
}

// Copies SOI and every header segment whose code differs from code. from tracks the end of the
// last header segment, so the tail from SOS to the end of the file is appended whole; a file with
// no segments keeps everything after SOI.
JpegBytes JpegWithoutSegments(const JpegBytes& b, int code) {
  JpegBytes out(b.begin(), b.begin() + 2);
  std::size_t from = 2;
  for (auto [c, at] : JpegSegments(b)) {
    if (c == 0xDA) break;
    const std::size_t end = at + 2 + (std::size_t(b[at + 2]) << 8 | b[at + 3]);
    if (c != code) out.insert(out.end(), b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(end));
    from = end;
  }
  out.insert(out.end(), b.begin() + std::ptrdiff_t(from), b.end());
  return out;
}

// Each file is checked against pixels decoded by other tools; the dct value picks the reference
// made with the matching DCT method.
TEST(JpegFilter, DecodesFilesOfOtherWritersToTheirPixels) {
  struct TCrossCase {
    const char* file;
    const char* pixels;
    Byte dct;
    int colorSpace, samples;
    bool progressive;
  } cases[] = {
      {"baseline.jpg", "baseline.ppm", 0, 2, 3, false},
      {"baseline.jpg", "baseline_fast.ppm", 1, 2, 3, false},
      {"baseline.jpg", "baseline_float.ppm", 2, 2, 3, false},
      {"progressive.jpg", "baseline.ppm", 0, 2, 3, true},
      {"restart.jpg", "baseline.ppm", 0, 2, 3, false},
      {"markers.jpg", "baseline.ppm", 0, 2, 3, false},
      {"rgb.jpg", "rgb.ppm", 0, 0, 3, false},
      {"grey.jpg", "grey.ppm", 0, 1, 1, false},
      {"scaled.jpg", "scaled_1.ppm", 0, 2, 3, false},
  };
  for (const TCrossCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.pixels);
    TJpegRead r;
    // Colour space is preset to 9, so the expectation below shows the reader replacing it with the
    // file's own value (2 for YCbCr, 0 for RGB, 1 for grey).
    r.params->JpegDctMethod = c.dct;
    r.params->JpegColorSpace = 9;
    JpegReadInto(r, JpegFixture(c.file));
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->GetPixelFormat(), vqRGB24);
    JpegExpectSame(JpegDecoded(r.image.get()), JpegExpected(c.pixels));
    EXPECT_EQ(r.params->JpegColorSpace, c.colorSpace);
    EXPECT_EQ(r.params->SamplesPerPixel, c.samples);
    EXPECT_EQ(r.params->BitsPerSample, 8);
    EXPECT_EQ(r.params->JpegProgressive, c.progressive);
    EXPECT_EQ(r.params->JpegWarningCount, 0);
    EXPECT_EQ(r.params->Width, r.image->GetWidth());
    EXPECT_EQ(r.params->JpegScaleUsed, 1);
    ASSERT_FALSE(r.percents.empty());
    EXPECT_EQ(r.percents.back(), 100);
  }
}

// With scale 1 to 4 the reduction is 1, 2, 4 or 8, and 7 falls back to 1. Scale 0 picks from the
// wanted size: for the 67x45 original, 30x20 gets 2 (34x23 covers it, 17x12 at 4 does not) and 8x5
// gets 8 (9x6). 200x200, bigger than the original, gets 1, and a wanted width of 0 also gets 1,
// although 10 rows alone would allow 4 (12 rows).
TEST(JpegFilter, ScaledDecodesGiveTheCodecsReducedPictures) {
  struct TScaleCase {
    Byte scale;
    int wantW, wantH;
    int used;
    const char* pixels;
  } cases[] = {
      {1, 0, 0, 1, "scaled_1.ppm"}, {2, 0, 0, 2, "scaled_2.ppm"},   {3, 0, 0, 4, "scaled_4.ppm"},
      {4, 0, 0, 8, "scaled_8.ppm"}, {7, 0, 0, 1, "scaled_1.ppm"},   {0, 30, 20, 2, "scaled_2.ppm"},
      {0, 8, 5, 8, "scaled_8.ppm"}, {0, 200, 200, 1, "scaled_1.ppm"}, {0, 0, 10, 1, "scaled_1.ppm"},
  };
  for (const TScaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + c.pixels);
    TJpegRead r;
    r.params->JpegScale = c.scale;
    r.params->Width = c.wantW;
    r.params->Height = c.wantH;
    JpegReadInto(r, JpegFixture("scaled.jpg"));
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params->JpegScaleUsed, c.used);
    EXPECT_EQ(r.params->JpegOriginalWidth, 67);
    EXPECT_EQ(r.params->JpegOriginalHeight, 45);
    // After the read Width and Height hold the decoded size, not the wanted one.
    EXPECT_EQ(r.params->Width, r.image->GetWidth());
    EXPECT_EQ(r.params->Height, r.image->GetHeight());
    JpegExpectSame(JpegDecoded(r.image.get()), JpegExpected(c.pixels));
  }
}

// At 1600x1200, a wanted 100x100 takes 1/8 (200x150, both at least 100). A wanted 1000x1000 takes
// 1, since 1/2 gives only 800x600. The params-only read still reports the full 1600x1200 for that
// choice.
TEST(JpegFilter, AutomaticScaleTakesTheSmallestReductionThatStillCoversTheWantedSize) {
  auto picture = JpegPicture(1600, 1200);
  TIOParamsVals wp(nullptr);
  wp.JpegColorSpace = 1;
  bool aborted = false;
  const JpegBytes file = JpegWrite(picture.get(), wp, &aborted);
  ASSERT_FALSE(aborted);
  TJpegRead small;
  small.params->JpegScale = 0;
  small.params->Width = 100;
  small.params->Height = 100;
  JpegReadInto(small, file);
  ASSERT_FALSE(small.aborted);
  EXPECT_EQ(small.params->JpegScaleUsed, 8);
  EXPECT_EQ(small.image->GetWidth(), 200);
  EXPECT_EQ(small.image->GetHeight(), 150);
  TJpegRead large;
  large.params->JpegScale = 0;
  large.params->Width = 1000;
  large.params->Height = 1000;
  JpegReadInto(large, file, true);
  ASSERT_FALSE(large.aborted);
  EXPECT_EQ(large.params->JpegScaleUsed, 1);
  EXPECT_EQ(large.params->Width, 1600);
  EXPECT_EQ(large.params->Height, 1200);
}

// The raw CMYK that Pillow (cmyk_adobe) and ImageMagick (ycck_adobe) decode
// holds plain ink amounts; the library's CMYK form holds them inverted.
std::vector<std::uint8_t> JpegStoredCmyk(const std::string& name) {
  JpegBytes ink = JpegFixture(name);
  for (auto& v : ink) v = std::uint8_t(255 - v);
  return ink;
}

// The fixtures are 37x29; colour space 3 is read for plain CMYK and 4 for YCCK, both with four
// samples.
TEST(JpegFilter, CmykLoadsNativelyOrConvertedEveryPixelOfEveryRow) {
  struct TCmykCase {
    const char* file;
    const char* inks;
    int colorSpace;
  } cases[] = {{"cmyk_adobe.jpg", "cmyk_adobe.cmyk", 3}, {"ycck_adobe.jpg", "ycck_adobe.cmyk", 4}};
  for (const TCmykCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::uint8_t> stored = JpegStoredCmyk(c.inks);
    const int w = 37, h = 29;
    ASSERT_EQ(stored.size(), std::size_t(w) * h * 4);
    TJpegRead native;
    native.params->NativePixelFormat = true;
    JpegReadInto(native, JpegFixture(c.file));
    ASSERT_FALSE(native.aborted);
    ASSERT_EQ(native.image->GetPixelFormat(), vqCMYK);
    EXPECT_EQ(native.params->JpegColorSpace, c.colorSpace);
    EXPECT_EQ(native.params->SamplesPerPixel, 4);
    // Only the first w*4 bytes of each row are compared, leaving row padding out.
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(native.image->GetScanline(y), stored.data() + std::size_t(y) * w * 4, std::size_t(w) * 4),
                0)
          << "row " << y;
    TJpegRead rgb;
    JpegReadInto(rgb, JpegFixture(c.file));
    ASSERT_FALSE(rgb.aborted);
    ASSERT_EQ(rgb.image->GetPixelFormat(), vqRGB24);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* k = stored.data() + (std::size_t(y) * w + x) * 4;
        const Byte* p = rgb.image->GetScanline(y) + 3 * x;
        // The bitmap is B, G, R and each stored value is an inverted ink, so blue is inverted
        // yellow times inverted black over 255, truncated. For k[2] = 200 and k[3] = 128: 25600 /
        // 255 = 100.
        ASSERT_EQ(p[0], k[2] * k[3] / 255) << x << "," << y;
        ASSERT_EQ(p[1], k[1] * k[3] / 255) << x << "," << y;
        ASSERT_EQ(p[2], k[0] * k[3] / 255) << x << "," << y;
      }
  }
}

// A JPEG file's CMYK is read as inverted inks with or without Adobe's
// marker, as the common decoders read it; a TIFF strip without the marker
// holds plain inks (and with it, inverted ones).
TEST(JpegFilter, CmykIsInvertedUnlessATiffStripLacksAdobesMarker) {
  const JpegBytes adobe = JpegFixture("cmyk_adobe.jpg");
  const JpegBytes plain = JpegWithoutSegments(adobe, 0xEE);
  ASSERT_LT(plain.size(), adobe.size());
  const std::vector<std::uint8_t> stored = JpegStoredCmyk("cmyk_adobe.cmyk");
  struct TInkCase {
    const char* name;
    const JpegBytes* file;
    bool tiffStrip, inverted;
  } cases[] = {{"file with the marker", &adobe, false, true},
               {"file without the marker", &plain, false, true},
               {"TIFF strip with the marker", &adobe, true, true},
               {"TIFF strip without the marker", &plain, true, false}};
  for (const TInkCase& c : cases) {
    SCOPED_TRACE(c.name);
    TJpegRead r;
    r.params->NativePixelFormat = true;
    TMemoryStream s;
    s.WriteBuffer(c.file->data(), std::int64_t(c.file->size()));
    s.SetPosition(0);
    TVQProgressRec progress;
    progress.Aborting = &r.aborted;
    if (c.tiffStrip)
      LoadJpegStream(&s, nullptr, r.image.get(), false, false, progress, *r.params, true);
    else
      LoadJpegImage(&s, nullptr, r.image.get(), false, false, progress, *r.params);
    ASSERT_FALSE(r.aborted);
    ASSERT_EQ(r.image->GetPixelFormat(), vqCMYK);
    for (int y = 0; y < 29; ++y) {
      const Byte* row = r.image->GetScanline(y);
      for (int i = 0; i < 37 * 4; ++i) {
        const std::uint8_t want = stored[std::size_t(y) * 37 * 4 + i];
        ASSERT_EQ(row[i], c.inverted ? want : 255 - want) << y << " " << i;
      }
    }
  }
}

// Pads the file with spaces before SOI. FindJpegStart reports the offset for padding up to 99
// bytes and -1 at 100, and leaves the stream back at position 0 either way; the load aborts
// exactly when the start is not found.
TEST(JpegFilter, FindsTheStartWithinTheFirstHundredBytesOnly) {
  const JpegBytes jpeg = JpegFixture("baseline.jpg");
  for (int pad : {0, 1, 99, 100}) {
    SCOPED_TRACE(pad);
    JpegBytes bytes(std::size_t(pad), 0x20);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    s.SetPosition(0);
    EXPECT_EQ(FindJpegStart(&s), pad < 100 ? pad : -1);
    EXPECT_EQ(s.Position(), 0);
    TJpegRead r;
    JpegReadInto(r, bytes);
    EXPECT_EQ(r.aborted, pad >= 100);
    if (pad < 100) JpegExpectSame(JpegDecoded(r.image.get()), JpegExpected("baseline.ppm"));
  }
}

// The JFIF header the codec writes, with its density fields changed.
JpegBytes JpegWithDensity(int unit, int x, int y) {
  auto picture = JpegPicture(16, 16);
  TIOParamsVals p(nullptr);
  bool aborted = false;
  JpegBytes b = JpegWrite(picture.get(), p, &aborted);
  EXPECT_FALSE(aborted);
  EXPECT_EQ(std::memcmp(b.data() + 6, "JFIF", 5), 0);
  b[13] = std::uint8_t(unit);
  b[14] = std::uint8_t(x >> 8), b[15] = std::uint8_t(x);
  b[16] = std::uint8_t(y >> 8), b[17] = std::uint8_t(y);
  return b;
}

// Unit 2 is dots per centimetre, so 118 becomes 299, truncated from 299.72. Unit 0 passes its
// values through as they are, while unit 3, not a JFIF unit, leaves the preset 777. The write half
// shows a DpiX of 0 written as 300 with unit 1.
TEST(JpegFilter, DensityBecomesTheResolution) {
  struct TDensityCase {
    int unit, x, y;
    int dpiX, dpiY;
  } cases[] = {
      {2, 118, 118, 299, 299}, {0, 1, 1, 1, 1}, {1, 72, 96, 72, 96}, {3, 50, 50, 777, 777},
  };
  for (const TDensityCase& c : cases) {
    SCOPED_TRACE(c.unit);
    TJpegRead r;
    r.params->SetDpiX(777);
    r.params->SetDpiY(777);
    JpegReadInto(r, JpegWithDensity(c.unit, c.x, c.y), true);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params->DpiX(), c.dpiX);
    EXPECT_EQ(r.params->DpiY(), c.dpiY);
  }
  // What is written: dots per inch, 300 for none.
  auto picture = JpegPicture(8, 8);
  TIOParamsVals p(nullptr);
  p.SetDpiX(0);
  p.SetDpiY(150);
  bool aborted = false;
  const JpegBytes b = JpegWrite(picture.get(), p, &aborted);
  EXPECT_EQ(b[13], 1);
  EXPECT_EQ(b[14] << 8 | b[15], 300);
  EXPECT_EQ(b[16] << 8 | b[17], 150);
}

// Builds the string from pointer and length, so embedded NUL bytes are kept.
std::string JpegMarkerText(const TVQMarkerList& m, int i) {
  return std::string(reinterpret_cast<const char*>(m.GetMarkerData(i)), std::size_t(m.GetMarkerLength(i)));
}

TEST(JpegFilter, MarkersAndTheProfileComeInAndGoBackOut) {
  TJpegRead r;
  JpegReadInto(r, JpegFixture("markers.jpg"));
  ASSERT_FALSE(r.aborted);
  // The fixture's segments are the JFIF APP0, an APP2 with the ICC profile and a comment.
  const TVQMarkerList& m = *r.params->JpegMarkers;
  // The JFIF header is left out: the writer's codec writes its own.
  ASSERT_EQ(m.GetCount(), 2);
  EXPECT_EQ(m.GetMarkerType(0), 0xE2);
  EXPECT_EQ(m.GetMarkerType(1), 0xFE);
  EXPECT_EQ(JpegMarkerText(m, 1), "Lumiqa marker test");
  ASSERT_EQ(r.params->InputICC->Length(), 2576);
  // The fourteen extra bytes are the standard ICC_PROFILE header of an APP2: the twelve-byte
  // identifier with its NUL, then a chunk number and a chunk count, so the profile starts at
  // offset 14.
  ASSERT_EQ(m.GetMarkerLength(0), 2576 + 14);
  EXPECT_EQ(std::memcmp(r.params->InputICC->Data(), m.GetMarkerData(0) + 14, 2576), 0);

  // An EXIF block, a second APP0 and an Adobe marker join them.
  const std::string exif("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20);
  r.params->JpegMarkers->AddMarker(0xE1, exif.data(), int(exif.size()));
  r.params->JpegMarkers->AddMarker(0xE0, "JFXX\0\x13", 6);
  r.params->JpegMarkers->AddMarker(0xEE, "Adobe\0\0\0\0\0\0\0", 12);
  bool aborted = false;
  const JpegBytes out = JpegWrite(r.image.get(), *r.params, &aborted);
  ASSERT_FALSE(aborted);
  // One profile only: the markers carry it.
  int app2 = 0, app14 = 0;
  // Counts APP2 and APP14 segments in the written header: the profile must appear once although it
  // is both in InputICC and among the markers, and the added Adobe marker is not written for YCbCr
  // output.
  for (auto [code, at] : JpegSegments(out)) {
    app2 += code == 0xE2;
    app14 += code == 0xEE;
  }
  EXPECT_EQ(app2, 1);
  EXPECT_EQ(app14, 0);  // YCbCr output needs none
  TJpegRead back;
  JpegReadInto(back, out);
  ASSERT_FALSE(back.aborted);
  const TVQMarkerList& b = *back.params->JpegMarkers;
  // Only the leading JFIF header is left out; a later APP0 stays.
  ASSERT_EQ(b.GetCount(), 4);
  EXPECT_EQ(b.GetMarkerType(0), 0xE2);
  EXPECT_EQ(b.GetMarkerType(1), 0xFE);
  EXPECT_EQ(JpegMarkerText(b, 1), "Lumiqa marker test");
  EXPECT_EQ(b.GetMarkerType(2), 0xE1);
  EXPECT_EQ(JpegMarkerText(b, 2), exif);
  EXPECT_EQ(b.GetMarkerType(3), 0xE0);
  EXPECT_EQ(JpegMarkerText(b, 3), std::string("JFXX\0\x13", 6));
  EXPECT_EQ(back.params->InputICC->Length(), 2576);
}

// The profile is set only in InputICC, with no marker. One APP2 holds at most 65535 - 2 - 14 =
// 65519 profile bytes, so 100000 bytes need at least two segments, and the read must join them
// back into the one profile.
TEST(JpegFilter, AProfileOnlyInTheBlockIsWrittenInChunks) {
  auto picture = JpegPicture(24, 16);
  TIOParamsVals p(nullptr);
  std::vector<Byte> profile(100000);
  // Adding i / 300 breaks the 256-byte period of i * 7, so chunks joined at the wrong offset would
  // not compare equal.
  for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = Byte(i * 7 + i / 300);
  p.InputICC->LoadFromBuffer(profile.data(), Int64(profile.size()));
  bool aborted = false;
  const JpegBytes out = JpegWrite(picture.get(), p, &aborted);
  ASSERT_FALSE(aborted);
  TJpegRead r;
  JpegReadInto(r, out, true);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.params->InputICC->Length(), Int64(profile.size()));
  EXPECT_EQ(std::memcmp(r.params->InputICC->Data(), profile.data(), profile.size()), 0);
  ASSERT_EQ(r.params->JpegMarkers->GetCount(), 2);
  EXPECT_EQ(r.params->JpegMarkers->GetMarkerType(1), 0xE2);
}

// Colour space 9 is written so that it reads back as 0 with three samples. Grey (1) loses colour,
// hence the 255 tolerance. Only CMYK (3) and YCCK (4) come back as vqCMYK in a native read; a
// default read gives vqRGB24 for every case.
TEST(JpegFilter, TheWritersSettingsReachTheFile) {
  auto picture = JpegPicture(64, 48);
  struct TWriteCase {
    Byte colorSpace;
    int readBack, samples;
    TVQPixelFormat native;
    double tolerance;  // mean difference
  } cases[] = {
      {0, 0, 3, vqRGB24, 1.5}, {1, 1, 1, vqRGB24, 255}, {2, 2, 3, vqRGB24, 4},
      {3, 3, 4, vqCMYK, 4},    {4, 4, 4, vqCMYK, 4},    {9, 0, 3, vqRGB24, 1.5},
  };
  for (const TWriteCase& c : cases) {
    SCOPED_TRACE(int(c.colorSpace));
    TIOParamsVals p(nullptr);
    p.JpegColorSpace = c.colorSpace;
    p.JpegQuality = 95;
    bool aborted = false;
    const JpegBytes out = JpegWrite(picture.get(), p, &aborted);
    ASSERT_FALSE(aborted);
    TJpegRead r;
    JpegReadInto(r, out);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params->JpegColorSpace, c.readBack);
    EXPECT_EQ(r.params->SamplesPerPixel, c.samples);
    EXPECT_EQ(r.image->GetPixelFormat(), vqRGB24);
    EXPECT_LE(JpegMeanDifference(r.image.get(), picture.get()), c.tolerance);
    // Our own CMYK reads back as the library's CMYK form.
    TJpegRead n;
    n.params->NativePixelFormat = true;
    JpegReadInto(n, out);
    EXPECT_EQ(n.image->GetPixelFormat(), c.native);
  }
}

// Each variant differs from the plain settings by one field, all at quality 90 except the
// quality-30 variant. r is reused for two params-only reads, each filling JpegProgressive from its
// own file.
TEST(JpegFilter, ProgressiveHuffmanSmoothingAndDctChangeTheFile) {
  auto picture = JpegPicture(64, 48);
  auto write = [&](auto change) {
    TIOParamsVals p(nullptr);
    p.JpegQuality = 90;
    change(p);
    bool aborted = false;
    JpegBytes out = JpegWrite(picture.get(), p, &aborted);
    EXPECT_FALSE(aborted);
    return out;
  };
  const JpegBytes plain = write([](TIOParamsVals&) {});
  const JpegBytes progressive = write([](TIOParamsVals& p) { p.JpegProgressive = true; });
  const JpegBytes optimal = write([](TIOParamsVals& p) { p.JpegOptimalHuffman = true; });
  const JpegBytes smooth = write([](TIOParamsVals& p) { p.JpegSmoothing = 60; });
  const JpegBytes fast = write([](TIOParamsVals& p) { p.JpegDctMethod = 1; });
  const JpegBytes worse = write([](TIOParamsVals& p) { p.JpegQuality = 30; });
  TJpegRead r;
  JpegReadInto(r, progressive, true);
  EXPECT_TRUE(r.params->JpegProgressive);
  JpegReadInto(r, plain, true);
  EXPECT_FALSE(r.params->JpegProgressive);
  EXPECT_LT(optimal.size(), plain.size());
  EXPECT_LT(worse.size(), plain.size());
  EXPECT_NE(smooth, plain);
  EXPECT_NE(fast, plain);
  // Optimal tables change the coding, not the picture.
  TJpegRead a, b;
  JpegReadInto(a, plain);
  JpegReadInto(b, optimal);
  EXPECT_EQ(JpegMaxDifference(a.image.get(), b.image.get()), 0);
}

// Each format's rows are filled across their whole row length, top half 0xF0 and bottom half 0x0F.
// The source bitmap must keep its format after the write, and the file must hold three samples a
// pixel.
TEST(JpegFilter, ImagesOfOtherFormatsAreWrittenFromAColourCopy) {
  // The codec reads three bytes a pixel: any other row would be read past.
  for (TVQPixelFormat format : {vqBits1, vqGray8, vqPalette8, vqCMYK}) {
    SCOPED_TRACE(int(format));
    TVQBitmap image;
    image.Allocate(20, 10, format);
    for (int y = 0; y < 10; ++y)
      std::memset(image.GetScanline(y), y < 5 ? 0xF0 : 0x0F, std::size_t(image.GetRowLength()));
    TIOParamsVals p(nullptr);
    bool aborted = false;
    const JpegBytes out = JpegWrite(&image, p, &aborted);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(image.GetPixelFormat(), format);
    TJpegRead r;
    JpegReadInto(r, out);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.params->SamplesPerPixel, 3);
    EXPECT_EQ(r.image->GetWidth(), 20);
    EXPECT_EQ(r.image->GetHeight(), 10);
  }
}

// A JPEG whose components name no colour space, written by libjpeg itself.
JpegBytes JpegUnknownComponents(int components) {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &mem, &size);
  ci.image_width = 16;
  ci.image_height = 8;
  ci.input_components = components;
  ci.in_color_space = JCS_UNKNOWN;
  jpeg_set_defaults(&ci);
  jpeg_set_colorspace(&ci, JCS_UNKNOWN);
  jpeg_start_compress(&ci, TRUE);
  std::vector<JSAMPLE> row(std::size_t(16) * components, 100);
  JSAMPROW rows[1] = {row.data()};
  while (ci.next_scanline < ci.image_height) jpeg_write_scanlines(&ci, rows, 1);
  jpeg_finish_compress(&ci);
  JpegBytes out(mem, mem + size);
  jpeg_destroy_compress(&ci);
  std::free(mem);
  return out;
}

// A params-only read still succeeds and reports the width, so the refusal comes only when rows are
// to be decoded.
TEST(JpegFilter, ComponentsTheRowsCannotHoldAbort) {
  // Two samples a pixel would leave a third of every row unwritten.
  const JpegBytes file = JpegUnknownComponents(2);
  TJpegRead r;
  JpegReadInto(r, file);
  EXPECT_TRUE(r.aborted);
  TJpegRead params;
  JpegReadInto(params, file, true);
  EXPECT_FALSE(params.aborted);
  EXPECT_EQ(params.params->Width, 16);
}

// Rewrites the frame size in each SOF0 or SOF2 header: after the FF, code and length comes the
// precision byte at offset 4, then height at 5 and 6 and width at 7 and 8, big-endian. The coded
// data is left as it was, so the frame claims a size its data does not hold.
JpegBytes JpegWithFrameSize(JpegBytes b, int width, int height) {
  for (auto [code, at] : JpegSegments(b))
    if (code == 0xC0 || code == 0xC2) {
      b[at + 5] = std::uint8_t(height >> 8), b[at + 6] = std::uint8_t(height);
      b[at + 7] = std::uint8_t(width >> 8), b[at + 8] = std::uint8_t(width);
    }
  return b;
}

JpegBytes JpegWithFrameSize(const char* name, int width, int height) {
  return JpegWithFrameSize(JpegFixture(name), width, height);
}

// A picture written by libjpeg at 4:2:0: sequential, or progressive in 380
// scans, each AC coefficient of each component brought alone and then
// refined by a bit, as an encoder tuned for streaming does.
JpegBytes JpegManyScans(const std::unique_ptr<TVQBitmap>& picture, bool progressive) {
  const int w = picture->GetWidth(), h = picture->GetHeight();
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &mem, &size);
  ci.image_width = JDIMENSION(w);
  ci.image_height = JDIMENSION(h);
  ci.input_components = 3;
  ci.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&ci);
  std::vector<jpeg_scan_info> script;
  if (progressive) {
    // jpeg_scan_info fields in order: component count, component indexes, spectral start and end,
    // then the successive-approximation high and low bits.
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 1});
    script.push_back({3, {0, 1, 2, 0}, 0, 0, 1, 0});
    for (int c = 0; c < 3; ++c)
      for (int k = 1; k < 64; ++k) {
        script.push_back({1, {c, 0, 0, 0}, k, k, 0, 1});
        script.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
      }
    // scan_info points into script, which lives until the function returns and so through the
    // whole compression.
    ci.scan_info = script.data();
    ci.num_scans = int(script.size());
  }
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW row = picture->GetScanline(int(ci.next_scanline));
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  JpegBytes out(mem, mem + size);
  jpeg_destroy_compress(&ci);
  std::free(mem);
  return out;
}

// One colour all over, w x h.
std::unique_ptr<TVQBitmap> JpegFlatPicture(int w, int h) {
  auto b = std::make_unique<TVQBitmap>();
  b->Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y) {
    Byte* row = b->GetScanline(y);
    for (int x = 0; x < w; ++x) row[3 * x] = 200, row[3 * x + 1] = 140, row[3 * x + 2] = 90;
  }
  return b;
}

// The file with a comment segment of size bytes before its end of image.
JpegBytes JpegWithCommentAtEnd(JpegBytes b, std::size_t size) {
  const std::size_t eoi = b.size() - 2;
  JpegBytes comment;
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 60000);
    comment.insert(comment.end(), {0xFF, 0xFE, std::uint8_t((n + 2) >> 8), std::uint8_t(n + 2)});
    comment.insert(comment.end(), n, 0x20);
    left -= n;
  }
  b.insert(b.begin() + std::ptrdiff_t(eoi), comment.begin(), comment.end());
  return b;
}

// Scans cost a pass over their blocks each, however few bytes they bring:
// a file loads while its scans' block visits stay within the budget's
// MaxJpegBlockVisits and at most 1,000 scans, and is refused before a row
// decodes otherwise.
TEST(JpegFilter, ScansAreBoundByTheirBlockVisitsNotByTheirBytes) {
  // The fixture's last scan (the luma refined by a bit) again and again:
  // libjpeg only warns about the progression.
  const JpegBytes good = JpegFixture("progressive.jpg");
  std::size_t last = 0;
  for (std::size_t i = 0; i + 1 < good.size(); ++i)
    if (good[i] == 0xFF && good[i + 1] == 0xDA) last = i;
  ASSERT_GT(last, 0u);
  // Strips the EOI, appends copies of the last scan from its SOS up to that EOI, and puts the EOI
  // back.
  auto withScans = [&](JpegBytes file, int copies) {
    const std::size_t eoi = file.size() - 2;
    EXPECT_EQ(file[eoi + 1], 0xD9);
    JpegBytes b(file.begin(), file.begin() + std::ptrdiff_t(eoi));
    for (int i = 0; i < copies; ++i)
      b.insert(b.end(), good.begin() + std::ptrdiff_t(last), good.end() - 2);
    b.push_back(0xFF), b.push_back(0xD9);
    return b;
  };
  const JpegBytes many = JpegManyScans(JpegPicture(64, 64), true);
  const JpegBytes sequential = JpegManyScans(JpegPicture(64, 64), false);
  // 64 x 64 at 4:2:0: 64 luma blocks and 16 of each chroma, 16 MCUs of 6
  // blocks. Two DC scans of all components, 126 of each one alone.
  const std::uint64_t manyVisits = 2 * 16 * 6 + 126 * (64 + 16 + 16);
  // Smooth pictures refine in scans of a few bytes: 49 KB, 18 million
  // visits.
  const JpegBytes flat = JpegManyScans(JpegFlatPicture(3000, 2000), true);
  // The 380 scans over a 100-megapixel frame: 300 million visits, from a
  // few kilobytes or with a byte for every 8 blocks.
  const JpegBytes huge = JpegWithFrameSize(many, 10000, 10000);
  const JpegBytes hugeWithData = JpegWithCommentAtEnd(huge, 300000);
  struct TScansCase {
    const char* what;
    JpegBytes file;
    std::uint64_t budget;  // 0: the default
    bool loads;
  } cases[] = {
      {"a small picture refined 20 more times", withScans(good, 20), 0, true},
      {"380 scans of real refinements", many, 0, true},
      {"380 scans within a budget of their visits", many, manyVisits, true},
      {"380 scans one visit past the budget", many, manyVisits - 1, false},
      {"a sequential picture within a budget of its blocks", sequential, 16 * 6, true},
      {"a sequential picture one block past the budget", sequential, 16 * 6 - 1, false},
      {"thousands of scans", withScans(good, 1000), 0, false},
      {"hundreds of scans over a 100-megapixel frame", huge, 0, false},
      {"hundreds of scans over a 100-megapixel frame with data enough", hugeWithData, 0, false},
  };
  // The budget, changed only where a case sets it, is held by the scope for the load made in the
  // same iteration.
  for (const TScansCase& c : cases) {
    SCOPED_TRACE(c.what);
    TVQResourceBudget budget;
    if (c.budget) budget.MaxJpegBlockVisits = c.budget;
    TVQBudgetScope scope(budget);
    TJpegRead r;
    JpegReadInto(r, c.file);
    EXPECT_EQ(r.aborted, !c.loads);
    if (!c.loads) {
      // Refused before the rows: no picture, no row.
      EXPECT_EQ(r.image->GetWidth(), 0);
      EXPECT_TRUE(r.percents.empty());
    }
  }
  // Refinement scans give the pixels of the sequential file.
  TJpegRead progressive, plain;
  // Both files come from the same encoder settings and the progression refines every bit, so the
  // pixels must match byte for byte.
  JpegReadInto(progressive, many);
  JpegReadInto(plain, sequential);
  ASSERT_FALSE(progressive.aborted);
  ASSERT_FALSE(plain.aborted);
  EXPECT_TRUE(progressive.params->JpegProgressive);
  JpegExpectSame(JpegDecoded(progressive.image.get()), JpegDecoded(plain.image.get()));
  // The smooth file loads under the default budget, every pixel the one
  // a small sequential file of its colour gives.
  TJpegRead flatRead, flatPlain;
  JpegReadInto(flatRead, flat);
  JpegReadInto(flatPlain, JpegManyScans(JpegFlatPicture(16, 16), false));
  ASSERT_FALSE(flatRead.aborted);
  ASSERT_FALSE(flatPlain.aborted);
  ASSERT_EQ(flatRead.image->GetWidth(), 3000);
  ASSERT_EQ(flatRead.image->GetHeight(), 2000);
  // The expected row repeats the first pixel of a small sequential flat file 3000 times.
  const Byte* pixel = flatPlain.image->GetScanline(0);
  std::vector<Byte> row(3000 * 3);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = pixel[i % 3];
  int badRows = 0;
  for (int y = 0; y < 2000; ++y)
    if (std::memcmp(flatRead.image->GetScanline(y), row.data(), row.size()) != 0) ++badRows;
  EXPECT_EQ(badRows, 0);
}

// An empty bitmap writes no bytes and sets the abort flag.
TEST(JpegFilter, NothingIsWrittenForAnEmptyImage) {
  TVQBitmap empty;
  TIOParamsVals p(nullptr);
  bool aborted = false;
  EXPECT_TRUE(JpegWrite(&empty, p, &aborted).empty());
  EXPECT_TRUE(aborted);
}

// Takes the first limit bytes, then refuses.
class TJpegShortStream : public TMemoryStream {
 public:
  explicit TJpegShortStream(std::int64_t limit) : limit_(limit) {}
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const std::int64_t room = std::max<std::int64_t>(0, limit_ - Size());
    return TMemoryStream::Write(buffer, std::min(count, room));
  }

 private:
  std::int64_t limit_;
};

// 600x400 at quality 100 needs far more than 1000 bytes. Fewer than 400 progress calls, one short
// of a call for each row, shows the writer stopped after the short write.
TEST(JpegFilter, AShortWriteAbortsWithoutRaising) {
  auto picture = JpegPicture(600, 400);
  TIOParamsVals p(nullptr);
  p.JpegQuality = 100;
  TJpegShortStream s(1000);
  bool aborted = false;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  int calls = 0;
  progress.OnProgress = [&calls](TObject*, int) { ++calls; };
  EXPECT_NO_THROW(SaveJpegImage(&s, picture.get(), p, progress));
  EXPECT_TRUE(aborted);
  EXPECT_LT(calls, 400);  // it stopped taking rows
}

// A comment of 65535 bytes cannot fit a marker, whose length field must also count its own two
// bytes. libjpeg's error reaches the caller as EVQJpegException with the library's message, and
// the abort flag is already set.
TEST(JpegFilter, ACodecErrorWhileWritingRaisesWithTheAbortFlagSet) {
  auto picture = JpegPicture(8, 8);
  TIOParamsVals p(nullptr);
  std::vector<Byte> huge(65535, 'x');
  p.JpegMarkers->AddMarker(0xFE, huge.data(), int(huge.size()));
  TMemoryStream s;
  bool aborted = false;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  try {
    SaveJpegImage(&s, picture.get(), p, progress);
    ADD_FAILURE() << "no exception";
  } catch (const EVQJpegException& e) {
    EXPECT_EQ(e.Message(), "Bogus marker length");
  }
  EXPECT_TRUE(aborted);
}

// Code 0 is the bogus-code text and 73 and 74 are empty. Codes past the table, such as 124, and
// negative ones give "Corrupted". The JERR_NO_SOI text carries question marks where values would
// go.
TEST(JpegFilter, MessageTextsFollowTheClassicTable) {
  EXPECT_EQ(JpegMessageText(0), "Bogus message code ?");
  EXPECT_EQ(JpegMessageText(1), "Sorry, there are legal restrictions on arithmetic coding");
  EXPECT_EQ(JpegMessageText(2), "ALIGN_TYPE is wrong, please fix");
  EXPECT_EQ(JpegMessageText(JERR_NO_SOI), "Not a JPEG file: starts with 0x? 0x?");
  EXPECT_EQ(JpegMessageText(73), "");
  EXPECT_EQ(JpegMessageText(74), "");
  EXPECT_EQ(JpegMessageText(122), "Invalid SOS parameters for sequential JPEG");
  EXPECT_EQ(JpegMessageText(123), "Application transferred too many scanlines");
  EXPECT_EQ(JpegMessageText(124), "Corrupted");
  EXPECT_EQ(JpegMessageText(-1), "Corrupted");
}

// The file is cut halfway into the first scan, yet all 29 rows come back, at least one warning is
// counted, the last warning is the one expected for the file, and progress still ends at 100.
TEST(JpegFilter, DataCutInsideTheScanWarnsAndGivesEveryRow) {
  // Restart intervals meet the end where a restart marker was due.
  const std::pair<const char*, int> cases[] = {
      {"baseline.jpg", JWRN_HIT_MARKER}, {"progressive.jpg", JWRN_HIT_MARKER}, {"restart.jpg", JWRN_MUST_RESYNC}};
  for (auto [name, warning] : cases) {
    SCOPED_TRACE(name);
    JpegBytes b = JpegFixture(name);
    // Halfway through the first scan's coded data.
    const auto segments = JpegSegments(b);
    ASSERT_EQ(segments.back().first, 0xDA);
    const std::size_t sos = segments.back().second;
    std::size_t data = sos + 2 + (std::size_t(b[sos + 2]) << 8 | b[sos + 3]), end = data;
    while (end + 1 < b.size() && !(b[end] == 0xFF && b[end + 1] != 0 && (b[end + 1] & 0xF8) != 0xD0)) ++end;
    b.resize((data + end) / 2);
    TJpegRead r;
    JpegReadInto(r, b);
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(r.image->GetHeight(), 29);
    EXPECT_GT(r.params->JpegWarningCount, 0);
    EXPECT_EQ(r.params->JpegLastWarning, warning);
    ASSERT_FALSE(r.percents.empty());
    EXPECT_EQ(r.percents.back(), 100);
  }
}

// Data that ends where a marker was due decodes whole from what came, but
// the end is told: a progressive file cut between two scans is blurred
// without any scan running short. One lacking only its end marker warns
// too, as libjpeg's own sources do: nothing tells the two apart.
TEST(JpegFilter, DataEndingBetweenMarkersWarnsThatTheFileEndedEarly) {
  const JpegBytes progressive = JpegFixture("progressive.jpg");
  std::vector<std::size_t> scans;
  for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
    if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) scans.push_back(i);
  ASSERT_GE(scans.size(), 4u);
  const JpegBytes baseline = JpegFixture("baseline.jpg");
  ASSERT_EQ(baseline[baseline.size() - 1], 0xD9);
  const struct {
    const char* what;
    JpegBytes bytes;
  } cases[] = {
      {"progressive, before its fourth scan", JpegBytes(progressive.begin(), progressive.begin() + std::ptrdiff_t(scans[3]))},
      {"baseline without its end marker", JpegBytes(baseline.begin(), baseline.end() - 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TJpegRead r;
    JpegReadInto(r, c.bytes);
    EXPECT_FALSE(r.aborted);
    EXPECT_EQ(r.image->GetHeight(), 29);
    EXPECT_EQ(r.params->JpegWarningCount, 1);
    EXPECT_EQ(r.params->JpegLastWarning, JWRN_JPEG_EOF);
  }
}

// sof is the offset of the SOF0 segment. Precision is at sof + 4, width at sof + 7 and 8, and the
// component count at sof + 9. A file without quantisation tables still parses its header, so only
// the full read must abort.
TEST(JpegFilter, DamagedAndEmptyInputAborts) {
  const JpegBytes good = JpegFixture("baseline.jpg");
  std::size_t sof = 0;
  for (auto [code, at] : JpegSegments(good))
    if (code == 0xC0) sof = at;
  ASSERT_GT(sof, 0u);
  struct TDamage {
    const char* what;
    JpegBytes bytes;
    bool inHeader;  // a params-only read sees it too
  };
  std::vector<TDamage> cases;
  cases.push_back({"empty", {}, true});
  cases.push_back({"start only", JpegBytes(good.begin(), good.begin() + 3), true});
  cases.push_back({"cut in the headers", JpegBytes(good.begin(), good.begin() + std::ptrdiff_t(sof + 6)), true});
  JpegBytes precision = good;
  precision[sof + 4] = 12;
  cases.push_back({"12-bit samples", precision, true});
  JpegBytes zeroWidth = good;
  zeroWidth[sof + 7] = 0, zeroWidth[sof + 8] = 0;
  cases.push_back({"no width", zeroWidth, true});
  JpegBytes components = good;
  components[sof + 9] = 0;
  cases.push_back({"no components", components, true});
  cases.push_back({"no quantisation tables", JpegWithoutSegments(good, 0xDB), false});
  for (const TDamage& d : cases) {
    SCOPED_TRACE(d.what);
    TJpegRead r;
    JpegReadInto(r, d.bytes);
    EXPECT_TRUE(r.aborted);
    TJpegRead params;
    JpegReadInto(params, d.bytes, true);
    EXPECT_EQ(params.aborted, d.inHeader);
  }
}

// Both fixtures claim a 60000x60000 frame. The header still reads and reports the original width,
// while a full load aborts before allocating, leaving width 0, even at the 1/8 scale where the
// output itself would be small.
TEST(JpegFilter, HugeFramesAreRefusedBeforeTheirMemoryIsTaken) {
  struct THugeCase {
    const char* file;
    Byte scale;
  } cases[] = {
      {"baseline.jpg", 1},     // 3.6 gigapixels of picture
      {"progressive.jpg", 4},  // a small picture, but gigabytes of coefficients
  };
  for (const THugeCase& c : cases) {
    SCOPED_TRACE(c.file);
    const JpegBytes b = JpegWithFrameSize(c.file, 60000, 60000);
    TJpegRead params;
    params.params->JpegScale = c.scale;
    JpegReadInto(params, b, true);
    EXPECT_FALSE(params.aborted);
    EXPECT_EQ(params.params->JpegOriginalWidth, 60000);
    TJpegRead r;
    r.params->JpegScale = c.scale;
    JpegReadInto(r, b);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.image->GetWidth(), 0);
  }
}

// A tables stream with no bytes aborts the load even though the image file carries its own tables.
TEST(JpegFilter, AnEmptyTablesStreamAborts) {
  TMemoryStream tables;
  TJpegRead r;
  JpegReadInto(r, JpegFixture("baseline.jpg"), false, &tables);
  EXPECT_TRUE(r.aborted);
}

// Splits the header: DQT and DHT segments go, between SOI and EOI, into a tables-only stream, and
// every other segment plus everything from SOS stays in the image. The image alone cannot decode,
// but with the tables stream it gives the baseline pixels.
TEST(JpegFilter, TablesFromAnotherStreamAreKept) {
  // An abbreviated image: its tables in one stream, its data in another.
  const JpegBytes full = JpegFixture("baseline.jpg");
  JpegBytes tables = {0xFF, 0xD8};
  JpegBytes image = {0xFF, 0xD8};
  std::size_t from = 2;
  for (auto [code, at] : JpegSegments(full)) {
    if (code == 0xDA) break;
    const std::size_t end = at + 2 + (std::size_t(full[at + 2]) << 8 | full[at + 3]);
    JpegBytes& to = code == 0xDB || code == 0xC4 ? tables : image;
    to.insert(to.end(), full.begin() + std::ptrdiff_t(at), full.begin() + std::ptrdiff_t(end));
    from = end;
  }
  tables.push_back(0xFF), tables.push_back(0xD9);
  image.insert(image.end(), full.begin() + std::ptrdiff_t(from), full.end());
  TJpegRead alone;
  JpegReadInto(alone, image);
  EXPECT_TRUE(alone.aborted);
  TMemoryStream t;
  t.WriteBuffer(tables.data(), std::int64_t(tables.size()));
  t.SetPosition(0);
  TJpegRead r;
  JpegReadInto(r, image, false, &t);
  ASSERT_FALSE(r.aborted);
  JpegExpectSame(JpegDecoded(r.image.get()), JpegExpected("baseline.ppm"));
}

// Without conversion the three bytes of a pixel hold Y, Cb and Cr in that order. The JFIF
// equations R = Y + 1.402 (Cr - 128) and B = Y + 1.772 (Cb - 128), clamped to 0 to 255, must match
// the converted read within 1.5 for rounding.
TEST(JpegFilter, WithoutColourConversionTheStoredComponentsComeOut) {
  TJpegRead plain, raw;
  JpegReadInto(plain, JpegFixture("baseline.jpg"));
  JpegReadInto(raw, JpegFixture("baseline.jpg"), false, nullptr, true);
  ASSERT_FALSE(raw.aborted);
  // Y, Cb, Cr of a pixel give back its colour by the JFIF equations.
  for (int x : {0, 17, 36}) {
    const Byte* ycc = raw.image->GetScanline(11) + 3 * x;
    const Byte* bgr = plain.image->GetScanline(11) + 3 * x;
    const double r = ycc[0] + 1.402 * (ycc[2] - 128);
    const double b = ycc[0] + 1.772 * (ycc[1] - 128);
    EXPECT_NEAR(bgr[2], std::clamp(r, 0.0, 255.0), 1.5);
    EXPECT_NEAR(bgr[0], std::clamp(b, 0.0, 255.0), 1.5);
  }
}

// A params-only read leaves the 3x3 grey bitmap as it was and reports no progress, but fills in
// the file's size and progression.
TEST(JpegFilter, ParamsOnlyLeavesTheImageAlone) {
  TJpegRead r;
  r.image->Allocate(3, 3, vqGray8);
  JpegReadInto(r, JpegFixture("progressive.jpg"), true);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.image->GetWidth(), 3);
  EXPECT_EQ(r.image->GetPixelFormat(), vqGray8);
  EXPECT_EQ(r.params->Width, 37);
  EXPECT_EQ(r.params->Height, 29);
  EXPECT_TRUE(r.params->JpegProgressive);
  EXPECT_TRUE(r.percents.empty());
}

// Setting the flag inside the tenth progress call stops the decode with exactly ten calls, so the
// loader checks the flag after each callback before the next row.
TEST(JpegFilter, AbortFromProgressStopsTheRows) {
  TMemoryStream s;
  const JpegBytes b = JpegFixture("scaled.jpg");
  s.WriteBuffer(b.data(), std::int64_t(b.size()));
  s.SetPosition(0);
  bool aborted = false;
  int rows = 0;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  progress.OnProgress = [&](TObject*, int) {
    if (++rows == 10) aborted = true;
  };
  TVQBitmap image;
  TIOParamsVals p(nullptr);
  LoadJpegImage(&s, nullptr, &image, false, false, progress, p);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(rows, 10);
}

// The reader's image is not cleared before the rows come (checking builds
// hand such memory out dirty): it writes each row's padding, and zeroes the
// rows a decode stopped early never reached, as a fresh image holds them.
TEST(JpegFilter, EveryByteOfTheImageIsWrittenPaddingAndRowsAfterAStopIncluded) {
  struct TFillCase {
    const char* file;
    bool native;
    int alignment;  // row alignment in bits
    int stopAfter;  // rows before the progress handler aborts; 0 none
  } cases[] = {
      {"baseline.jpg", false, 32, 0},   {"baseline.jpg", false, 256, 0}, {"grey.jpg", false, 256, 0},
      {"cmyk_adobe.jpg", false, 256, 0}, {"cmyk_adobe.jpg", true, 256, 0}, {"baseline.jpg", false, 256, 10},
      {"progressive.jpg", false, 32, 1}, {"cmyk_adobe.jpg", true, 32, 7},
  };
  for (const TFillCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " alignment " + std::to_string(c.alignment) + " stop " +
                 std::to_string(c.stopAfter));
    TJpegRead r;
    r.image->SetRowAlignment(c.alignment);
    r.params->NativePixelFormat = c.native;
    TMemoryStream s;
    const JpegBytes b = JpegFixture(c.file);
    s.WriteBuffer(b.data(), std::int64_t(b.size()));
    s.SetPosition(0);
    int rows = 0;
    TVQProgressRec progress;
    progress.Aborting = &r.aborted;
    progress.OnProgress = [&](TObject*, int) {
      if (++rows == c.stopAfter) r.aborted = true;
    };
    LoadJpegImage(&s, nullptr, r.image.get(), false, false, progress, *r.params);
    EXPECT_EQ(r.aborted, c.stopAfter > 0);
    ASSERT_EQ(r.image->GetHeight(), 29);
    const int pixelBytes = 37 * (c.native ? 4 : 3);
    const int rowLength = r.image->GetRowLength();
    // Rounds the pixel bits up to the alignment. 37 * 3 = 111 bytes is 888 bits: 896 at 32 (112
    // bytes), 1024 at 256 (128 bytes). Native CMYK at 256 gives 1184 bits rounded to 1280 (160
    // bytes).
    ASSERT_EQ(rowLength, (pixelBytes * 8 + c.alignment - 1) / c.alignment * c.alignment / 8);
    // After a stop only the first stopAfter rows hold pixels; every later row must be all zero,
    // and every row's padding too.
    const int decoded = c.stopAfter > 0 ? c.stopAfter : 29;
    for (int y = 0; y < 29; ++y) {
      const Byte* row = r.image->GetScanline(y);
      const int from = y < decoded ? pixelBytes : 0;
      for (int i = from; i < rowLength; ++i) ASSERT_EQ(row[i], 0) << "row " << y << " byte " << i;
    }
  }
}

// Four threads each load, save and reload five times. Each thread adds only to its own slot of
// same, so no two threads write the same element; a round counts only if nothing aborted and the
// first load matches the baseline pixels.
TEST(JpegFilter, ReadsAndWritesRunOnSeveralThreadsAtOnce) {
  const JpegBytes file = JpegFixture("progressive.jpg");
  const TJpegPixels want = JpegExpected("baseline.ppm");
  std::vector<int> same(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        TJpegRead r;
        JpegReadInto(r, file);
        bool aborted = false;
        const JpegBytes out = JpegWrite(r.image.get(), *r.params, &aborted);
        TJpegRead back;
        JpegReadInto(back, out);
        const TJpegPixels got = JpegDecoded(r.image.get());
        same[std::size_t(t)] += !r.aborted && !aborted && !back.aborted && got.rgb == want.rgb;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(same, std::vector<int>(4, 5));
}

// Registers the filter, loads a fixture through the component, saves it at quality 100 into a
// fresh temporary directory and reloads it within a mean difference of 3.
TEST(JpegFilter, TheComponentLoadsAndSavesJpegFilesAndStreams) {
  InstallJpegFilter();
  char dir[] = "/tmp/jpegfiltXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = std::string(dir) + "/x.jpg";
  TPictoraIO io(nullptr);
  io.LoadFromFile(std::string(LUMIQA_TEST_DATA) + "/jpeg/baseline.jpg");
  ASSERT_FALSE(io.Aborting);
  JpegExpectSame(JpegDecoded(io.Image()), JpegExpected("baseline.ppm"));
  EXPECT_EQ(io.Parameters()->FileType, ioJPEG);
  io.Parameters()->JpegQuality = 100;
  io.SaveToFile(out);
  ASSERT_FALSE(io.Aborting);
  TPictoraIO back(nullptr);
  back.LoadFromFile(out);
  ASSERT_FALSE(back.Aborting);
  EXPECT_LE(JpegMeanDifference(back.Image(), io.Image()), 3);

  // Two images in one stream, each behind its header.
  TMemoryStream s;
  // With StreamHeaders set, two equal saves put two records into one stream. Loading the first
  // leaves the position at exactly half the size, and loading the second reaches the end.
  io.StreamHeaders = true;
  io.SaveToStreamFormat(&s, ioJPEG);
  io.SaveToStreamFormat(&s, ioJPEG);
  ASSERT_FALSE(io.Aborting);
  s.SetPosition(0);
  TPictoraIO fromStream(nullptr);
  fromStream.LoadFromStream(&s);
  ASSERT_FALSE(fromStream.Aborting);
  const std::int64_t second = s.Position();
  EXPECT_EQ(second, s.Size() / 2);
  fromStream.LoadFromStream(&s);
  ASSERT_FALSE(fromStream.Aborting);
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(fromStream.Image()->GetWidth(), 37);
  unlink(out.c_str());
  rmdir(dir);
}

}  // namespace
