// Every writer that stores a resolution holds it within its field: at the
// field's limit and one past it, where a wrapped or overflowed value would
// tell readers a different (or negative) resolution.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/bmpfilt_ico.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/formats/pngfilt.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/rtl/files/Streams.h"

namespace {

using ResBytes = std::vector<std::uint8_t>;

std::uint32_t ResLe(const ResBytes& f, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | (at + std::size_t(i) < f.size() ? f[at + std::size_t(i)] : 0);
  return v;
}

std::uint32_t ResBe(const ResBytes& f, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | (at + std::size_t(i) < f.size() ? f[at + std::size_t(i)] : 0);
  return v;
}

// The horizontal resolution field as each format stores it; -1 when the
// file has none.
std::int64_t ResPngField(const ResBytes& f) {
  for (std::size_t i = 8; i + 12 <= f.size(); i += 12 + ResBe(f, i, 4))
    if (std::string(f.begin() + long(i) + 4, f.begin() + long(i) + 8) == "pHYs") return ResBe(f, i + 8, 4);
  return -1;
}
std::int64_t ResBmpField(const ResBytes& f) { return f.size() >= 42 ? ResLe(f, 38, 4) : -1; }
// The first entry's info header, where its data starts.
std::int64_t ResIcoField(const ResBytes& f) { return f.size() >= 22 ? ResLe(f, ResLe(f, 18, 4) + 24, 4) : -1; }
// JFIF's APP0 right after the start of image.
std::int64_t ResJpegField(const ResBytes& f) {
  return f.size() >= 16 && f[2] == 0xFF && f[3] == 0xE0 ? ResBe(f, 14, 2) : -1;
}
std::int64_t ResPcxField(const ResBytes& f) { return f.size() >= 14 ? ResLe(f, 12, 2) : -1; }
// XResolution's numerator (its denominator written as 1).
std::int64_t ResTiffField(const ResBytes& f) {
  if (f.size() < 8) return -1;
  const bool big = f[0] == 'M';
  auto u = [&](std::size_t at, int n) { return big ? ResBe(f, at, n) : ResLe(f, at, n); };
  const std::size_t ifd = u(4, 4);
  const int count = int(u(ifd, 2));
  for (int i = 0; i < count; ++i) {
    const std::size_t e = ifd + 2 + std::size_t(i) * 12;
    if (u(e, 2) == 282 && u(e + 8, 4) + 8 <= f.size() && u(u(e + 8, 4) + 4, 4) == 1) return u(u(e + 8, 4), 4);
  }
  return -1;
}

struct TResWriter {
  const char* name;
  std::function<void(TStream&, TVQBitmap&, TIOParamsVals&, TVQProgressRec&)> save;
  std::function<std::int64_t(const ResBytes&)> field;
};

const TResWriter kResWriters[] = {
    {"PNG", [](TStream& s, TVQBitmap& b, TIOParamsVals& p, TVQProgressRec& r) { SavePngImage(s, &b, &p, nullptr, r); },
     ResPngField},
    {"BMP", [](TStream& s, TVQBitmap& b, TIOParamsVals& p, TVQProgressRec& r) { SaveBmpImage(s, &b, p, r); },
     ResBmpField},
    {"ICO",
     [](TStream& s, TVQBitmap& b, TIOParamsVals& p, TVQProgressRec& r) {
       const std::int32_t bits[] = {24};
       const TIOParamsVals::TIcoSize sizes[] = {{0, 0}};
       SaveIcoImage(s, &b, p, bits, sizes, r);
     },
     ResIcoField},
    {"JPEG", [](TStream& s, TVQBitmap& b, TIOParamsVals& p, TVQProgressRec& r) { SaveJpegImage(&s, &b, p, r); },
     ResJpegField},
    {"PCX", [](TStream& s, TVQBitmap& b, TIOParamsVals& p, TVQProgressRec& r) { SavePcxImage(s, &b, p, r); },
     ResPcxField},
    {"TIFF", [](TStream& s, TVQBitmap& b, TIOParamsVals& p, TVQProgressRec& r) { SaveTiffImage(s, false, &b, r, p); },
     ResTiffField},
};

TEST(ResolutionFields, EveryWriterHoldsTheResolutionWithinItsField) {
  // Dots per metre in a signed 32-bit field (PNG allows no more either):
  // 54,546,084 dpi is 2,147,483,622 a metre, one more would be 2,147,483,661.
  const struct {
    const char* writer;
    int dpi;
    std::int64_t field;
  } cases[] = {
      {"PNG", 300, 11811},
      {"PNG", 54546084, 2147483622},
      {"PNG", 54546085, INT32_MAX},
      {"PNG", INT_MAX, INT32_MAX},
      {"BMP", 54546084, 2147483622},
      {"BMP", 54546085, INT32_MAX},
      {"BMP", INT_MAX, INT32_MAX},
      {"BMP", -300, 0},
      {"ICO", 54546084, 2147483622},
      {"ICO", 54546085, INT32_MAX},
      // Sixteen bits of dots per inch.
      {"JPEG", 65535, 65535},
      {"JPEG", 65536, 65535},
      {"PCX", 65535, 65535},
      {"PCX", 65536, 65535},
      // A rational of 32-bit parts holds any resolution given.
      {"TIFF", INT_MAX, INT_MAX},
  };
  for (const auto& c : cases) {
    const std::string row = std::string(c.writer) + " at " + std::to_string(c.dpi) + " dpi";
    SCOPED_TRACE(row);
    const TResWriter* writer = nullptr;
    for (const TResWriter& w : kResWriters)
      if (std::string(w.name) == c.writer) writer = &w;
    ASSERT_NE(writer, nullptr);
    TVQBitmap image;
    image.Allocate(4, 3, vqRGB24);
    image.Fill(0x336699);
    TIOParamsVals params(nullptr);
    params.SetDpiX(c.dpi);
    params.SetDpiY(c.dpi);
    TMemoryStream s;
    bool aborted = false;
    TVQProgressRec progress;
    progress.Aborting = &aborted;
    writer->save(s, image, params, progress);
    ASSERT_FALSE(aborted);
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    EXPECT_EQ(writer->field(ResBytes(p, p + s.Size())), c.field);
  }
}

}  // namespace
