// LZW files with horizontal differencing of four and two samples a pixel,
// written by libtiff (tests/data/tiff/make_predictor_fixtures.py), against
// the samples their maker wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/coders/tiflzw.h"
#include "imaging/io/component/pictoraio_hooks.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/rtl/files/Streams.h"

namespace {

// Sample k of pixel (x, y) in every fixture, as the maker script writes it.
Byte TiffPredSample(int x, int y, int k) { return Byte(37 * x * x + 19 * x * y + 53 * y + 71 * k + 11); }

struct TTiffPredCase {
  const char* file;
  bool native;
  TVQPixelFormat format;
  std::vector<int> channels;  // the sample each byte of a loaded pixel comes from
  bool inverted;              // loaded bytes are 255 - sample
  int alphaSample;            // -1: no mask
};

TEST(TiffPredictor, FourAndTwoSamplePixelsReadExactly) {
  const TTiffPredCase cases[] = {
      {"rgba_pred.tif", false, vqRGB24, {2, 1, 0}, false, 3},
      {"cmyk_pred.tif", true, vqCMYK, {0, 1, 2, 3}, true, -1},
      {"greya_pred.tif", false, vqRGB24, {0, 0, 0}, false, 1},
  };
  for (const TTiffPredCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream f(std::string(LUMIQA_TEST_DATA) + "/tiff/" + c.file, std::ios::binary);
    const std::vector<Byte> bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_FALSE(bytes.empty());
    TVQBitmap image;
    std::unique_ptr<TVQMask> mask;
    TIOParamsVals params(nullptr);
    params.NativePixelFormat = c.native;
    params.TiffLzwDecompress = TiffLzwDecode;
    TVQMemStream s(bytes.data(), std::int64_t(bytes.size()));
    bool aborted = false;
    TVQProgressRec progress;
    progress.Aborting = &aborted;
    int count = 0;
    LoadTiffImage(&image, s, count, false, false, true, mask, false, progress, &params);
    ASSERT_FALSE(aborted);
    ASSERT_EQ(image.GetWidth(), 7);
    ASSERT_EQ(image.GetHeight(), 5);
    ASSERT_EQ(image.GetPixelFormat(), c.format);
    ASSERT_EQ(mask != nullptr, c.alphaSample >= 0);
    const int n = int(c.channels.size());
    for (int y = 0; y < 5; ++y) {
      std::vector<int> want, got, wantAlpha, gotAlpha;
      for (int x = 0; x < 7; ++x) {
        for (int j = 0; j < n; ++j) {
          const Byte v = TiffPredSample(x, y, c.channels[std::size_t(j)]);
          want.push_back(c.inverted ? 255 - v : v);
          got.push_back(image.GetScanline(y)[x * n + j]);
        }
        if (mask) {
          wantAlpha.push_back(TiffPredSample(x, y, c.alphaSample));
          gotAlpha.push_back(mask->GetScanline(y)[x]);
        }
      }
      EXPECT_EQ(got, want) << "row " << y;
      EXPECT_EQ(gotAlpha, wantAlpha) << "alpha row " << y;
    }
  }
}

}  // namespace
