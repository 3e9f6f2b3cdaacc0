// BMP files written by ImageMagick, netpbm and Pillow against the pixels
// ImageMagick reads from them (tests/data/bmp/make_fixtures.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/rtl/files/Streams.h"
#include "tests/imaging/io/formats/FixtureFiles.h"

namespace {

using BmpFixBytes = iofix::Bytes;

// Returns the raw bytes of a fixture in the bmp fixture set, which the tests below feed to the
// reader or compare with what the writer produces.
BmpFixBytes BmpFixFile(const std::string& name) { return iofix::File("bmp", name); }
// The width and height come back through w and h alongside the pixel bytes, and the caller checks
// the bytes are exactly w * h * 3 long, one RGB triple per pixel.
BmpFixBytes BmpFixExpected(const std::string& name, int& w, int& h) {
  return iofix::ExpectedP6("bmp", name, w, h);
}
BmpFixBytes BmpFixPixels(TVQBitmap& img) { return iofix::Pixels(img); }

// Each fixture is decoded by our reader and compared, pixel for pixel, with the PPM that
// ImageMagick produced from the same file, so a decoding difference fails only for the fixture
// named by the trace.
TEST(BmpFixtures, FilesOfOtherProgramsReadAsTheyReadThem) {
  // Pillow and bmptopnm truncate 5- and 6-bit fields where ImageMagick
  // rounds; the 32-bit files' alpha is not read.
  const char* const files[] = {
      "im_1.bmp",       "im_4.bmp",       "im_8.bmp",      "im_rle8.bmp",      "im_rle8few.bmp",
      "im_555.bmp",     "im_565.bmp",     "im_24.bmp",     "im_v5_24.bmp",     "im_32.bmp",
      "im_os2.bmp",     "nb_1.bmp",       "nb_4.bmp",      "nb_8.bmp",         "nb_24.bmp",
      "nb_os2_24.bmp",  "nb_os2_4.bmp",   "pil_1.bmp",     "pil_8.bmp",        "pil_grey.bmp",
      "pil_24.bmp",     "pil_32.bmp",     "hand_rle4.bmp", "hand_topdown.bmp",
      "ours_1.bmp",     "ours_4.bmp",     "ours_rle4.bmp", "ours_8.bmp",       "ours_rle8.bmp",
      "ours_24.bmp",    "ours_core24.bmp", "ours_core8.bmp",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    int w = 0, h = 0;
    const BmpFixBytes expected = BmpFixExpected(std::string(file) + ".ppm", w, h);
    // A malformed expected file would make the comparison below meaningless, so the size is
    // checked first: for a 3 x 2 image it must be 18 bytes.
    ASSERT_EQ(expected.size(), std::size_t(w) * h * 3);
    const BmpFixBytes bytes = BmpFixFile(file);
    TMemoryStream s;
    // Writing leaves the position at the end, and the loader reads from the current position, so
    // the stream is rewound before the load.
    s.Write(bytes.data(), std::int64_t(bytes.size()));
    s.SetPosition(0);
    TVQBitmap image;
    TIOParamsVals params(nullptr);
    bool aborted = false;
    TVQProgressRec p;
    // The loader reports failure through this flag rather than a return value, so it is checked
    // before the dimensions or pixels.
    p.Aborting = &aborted;
    LoadBmpImage(s, &image, 0, false, false, p, params);
    ASSERT_FALSE(aborted);
    // Dimensions are asserted before the pixel comparison so a mismatch there is not reported as
    // thousands of wrong bytes.
    ASSERT_EQ(image.GetWidth(), w);
    ASSERT_EQ(image.GetHeight(), h);
    EXPECT_EQ(BmpFixPixels(image), expected);
  }
}

}  // namespace

namespace {

// An image as our reader reads a fixture.
void BmpFixLoad(const std::string& name, TVQBitmap& image) {
  // Because ASSERT_FALSE in a void helper returns only from the helper, a failed load still hands
  // the caller an image, and the caller's byte comparison then fails as well.
  const BmpFixBytes bytes = BmpFixFile(name);
  TMemoryStream s;
  s.Write(bytes.data(), std::int64_t(bytes.size()));
  s.SetPosition(0);
  TIOParamsVals params(nullptr);
  bool aborted = false;
  TVQProgressRec p;
  p.Aborting = &aborted;
  LoadBmpImage(s, &image, 0, false, false, p, params);
  ASSERT_FALSE(aborted);
}

// ours_*.bmp were written by this writer and read back as the reader test
// reads them (ImageMagick's pixels) by ImageMagick, Pillow and bmptopnm.
TEST(BmpFixtures, FilesCheckedInOtherProgramsAreWrittenTheSame) {
  // Each case names the expected output, the fixture it is loaded from, and the writer settings
  // that must reproduce the expected bytes exactly.
  const struct {
    const char* file;
    const char* source;
    int bits, samples, version, compression;
  } cases[] = {
      {"ours_1.bmp", "im_1.bmp", 1, 1, 1, 0},       {"ours_4.bmp", "im_4.bmp", 4, 1, 1, 0},
      {"ours_rle4.bmp", "im_4.bmp", 4, 1, 1, 1},    {"ours_8.bmp", "im_4.bmp", 8, 1, 1, 0},
      {"ours_rle8.bmp", "im_4.bmp", 8, 1, 1, 1},    {"ours_24.bmp", "im_24.bmp", 8, 3, 1, 0},
      {"ours_core24.bmp", "im_24.bmp", 8, 3, 2, 0}, {"ours_core8.bmp", "im_4.bmp", 8, 1, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TVQBitmap image;
    BmpFixLoad(c.source, image);
    TIOParamsVals params(nullptr);
    params.BitsPerSample = c.bits;
    params.SamplesPerPixel = c.samples;
    params.BmpVersion = Byte(c.version);
    params.BmpCompression = Byte(c.compression);
    bool aborted = false;
    TVQProgressRec p;
    p.Aborting = &aborted;
    TMemoryStream s;
    // The image is the one our reader made from the source fixture, so this checks the
    // read-then-write path as a whole, not the writer in isolation.
    SaveBmpImage(s, &image, params, p);
    ASSERT_FALSE(aborted);
    const auto* m = static_cast<const std::uint8_t*>(s.Memory());
    const BmpFixBytes out(m, m + s.Size());
    // Compared with == under EXPECT_TRUE so a mismatch reports the failure without printing both
    // byte vectors in full.
    EXPECT_TRUE(out == BmpFixFile(c.file));
  }
}

}  // namespace
