// The JPEG codec's warnings (JpegWarningCount, JpegLastWarning) describe
// the file loaded last: one component that loads a damaged JPEG and then an
// intact file of any format, through any entry, reports none for it; a
// damaged JPEG strip of a TIFF is counted as the JPEG file's would be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/formats/pngfilt.h"
#include "imaging/io/formats/vqtgafil.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/rtl/files/Streams.h"
#include "tests/support/JpegPiecesTiff.h"
#include "tests/imaging/io/component/RealFiltersFixture.h"
#include "tests/support/StreamKinds.h"

namespace {

using streamkinds::Bytes;

class IOJpegWarnings : public TRealFiltersTest {};

// A picture saved as the type, with the block's settings the caller makes.
Bytes JwSaved(int type, const std::function<void(TIOParamsVals&)>& settings = {}) {
  TPictoraIO io(nullptr);
  TVQBitmap& b = *io.Image();
  b.Allocate(48, 32, vqRGB24);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48 * 3; ++x) b.GetScanline(y)[x] = Byte(x * 5 + y * 7);
  if (settings) settings(*io.Parameters());
  TMemoryStream m;
  io.SaveToStreamFormat(&m, type);
  EXPECT_FALSE(io.Aborting) << type;
  const auto* p = static_cast<const std::uint8_t*>(m.Memory());
  return Bytes(p, p + m.Size());
}

// JPEG data cut inside its coded data: it loads, with a warning.
Bytes JwCutJpeg() {
  Bytes jpeg = JwSaved(ioJPEG);
  jpeg.resize(jpeg.size() * 2 / 3);
  return jpeg;
}

struct TJwEntry {
  const char* name;
  std::function<void(TPictoraIO&, const std::string& file, const Bytes& data, int type)> load;
};

std::vector<TJwEntry> JwEntries() {
  return {
      {"LoadFromFile", [](TPictoraIO& io, const std::string& f, const Bytes&, int) { io.LoadFromFile(f); }},
      {"LoadFromFileFormat",
       [](TPictoraIO& io, const std::string& f, const Bytes&, int t) { io.LoadFromFileFormat(f, t); }},
      {"LoadFromStream",
       [](TPictoraIO& io, const std::string&, const Bytes& d, int) {
         TVQMemStream s(d.data(), std::int64_t(d.size()));
         io.LoadFromStream(&s);
       }},
      {"LoadFromStreamFormat",
       [](TPictoraIO& io, const std::string&, const Bytes& d, int t) {
         TVQMemStream s(d.data(), std::int64_t(d.size()));
         io.LoadFromStreamFormat(&s, t);
       }},
      {"LoadFromBuffer",
       [](TPictoraIO& io, const std::string&, const Bytes& d, int t) {
         io.LoadFromBuffer(d.data(), std::int64_t(d.size()), t);
       }},
      {"ParamsFromFile", [](TPictoraIO& io, const std::string& f, const Bytes&, int) { io.ParamsFromFile(f); }},
      {"ParamsFromStream",
       [](TPictoraIO& io, const std::string&, const Bytes& d, int) {
         TVQMemStream s(d.data(), std::int64_t(d.size()));
         io.ParamsFromStream(&s);
       }},
  };
}

TEST_F(IOJpegWarnings, EveryLoadOfAnIntactFileReportsNoWarning) {
  using streamkinds::TScratchFile;
  const Bytes cut = JwCutJpeg();
  const TScratchFile cutFile(cut, "cut.jpg");
  struct TJwFormat {
    const char* name;
    const char* ext;
    int type;
    Bytes data;
    Byte tiffCompression = 0;
  };
  const std::vector<TJwFormat> formats = {
      {"PNG", ".png", ioPNG, JwSaved(ioPNG)},
      {"BMP", ".bmp", ioBMP, JwSaved(ioBMP)},
      {"GIF", ".gif", ioGIF, JwSaved(ioGIF)},
      {"TGA", ".tga", ioTGA, JwSaved(ioTGA)},
      {"JPEG", ".jpg", ioJPEG, JwSaved(ioJPEG)},
      {"JPEG TIFF", ".tif", ioTIFF, JwSaved(ioTIFF, [](TIOParamsVals& p) { p.TiffCompression = 7; }), 7},
      {"LZW TIFF", ".tif", ioTIFF, JwSaved(ioTIFF, [](TIOParamsVals& p) { p.TiffCompression = 5; }), 5},
  };
  for (const TJwFormat& f : formats) {
    const TScratchFile file(f.data, std::string("intact") + f.ext);
    for (const TJwEntry& entry : JwEntries()) {
      SCOPED_TRACE(std::string(f.name) + " through " + entry.name);
      TPictoraIO io(nullptr);
      io.LoadFromFile(cutFile.Path());
      ASSERT_FALSE(io.Aborting);
      ASSERT_GT(io.Parameters()->JpegWarningCount, 0);
      ASSERT_NE(io.Parameters()->JpegLastWarning, 0);
      entry.load(io, file.Path(), f.data, f.type);
      ASSERT_FALSE(io.Aborting);
      if (f.type == ioTIFF) EXPECT_EQ(io.Parameters()->TiffCompression, f.tiffCompression);
      EXPECT_EQ(io.Parameters()->JpegWarningCount, 0);
      EXPECT_EQ(io.Parameters()->JpegLastWarning, 0);
    }
  }
}

// A video frame is a load too.
TEST_F(IOJpegWarnings, AVideoFrameReportsNoWarningOfTheFileBefore) {
  const Bytes cut = JwCutJpeg();
  TPictoraIO io(nullptr);
  io.LoadFromBuffer(cut.data(), std::int64_t(cut.size()), ioJPEG);
  ASSERT_FALSE(io.Aborting);
  ASSERT_GT(io.Parameters()->JpegWarningCount, 0);
  io.LoadFromFile(std::string(LUMIQA_TEST_DATA) + "/avi/ff_raw8.avi");
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Parameters()->JpegWarningCount, 0);
  EXPECT_EQ(io.Parameters()->JpegLastWarning, 0);
}

// A TIFF of JPEG strips with one damaged: the component reports what the
// same damage in a JPEG file reports, and the next intact load none.
TEST_F(IOJpegWarnings, ADamagedJpegStripInATiffIsCountedAsInAJpegFile) {
  const jpegtiff::Bytes jpeg = jpegtiff::Jpeg16(false);
  // The strip's coded data written over with a marker just after its scan
  // header.
  std::size_t entropy = 2;
  while (entropy + 4 <= jpeg.size() && jpeg[entropy + 1] != 0xDA)
    entropy += 2 + std::size_t(jpeg[entropy + 2] << 8 | jpeg[entropy + 3]);
  entropy += 2 + std::size_t(jpeg[entropy + 2] << 8 | jpeg[entropy + 3]);
  ASSERT_LT(entropy + 2, jpeg.size());
  jpegtiff::Bytes damaged = jpeg;
  damaged[entropy] = 0xFF, damaged[entropy + 1] = 0xD9;
  TPictoraIO alone(nullptr);
  alone.LoadFromBuffer(damaged.data(), std::int64_t(damaged.size()), ioJPEG);
  ASSERT_FALSE(alone.Aborting);
  ASSERT_GT(alone.Parameters()->JpegWarningCount, 0);

  // New-style JPEG strips, and old-style ones each holding a JPEG stream.
  for (const std::uint32_t compression : {7u, 6u}) {
    SCOPED_TRACE(compression);
    jpegtiff::TLayout layout;
    layout.copies = true;
    layout.compression = compression;
    std::vector<Byte> tiff = jpegtiff::Tiff(jpeg, jpegtiff::TPieces::Strips, 16, 48, 16, 16, 1, layout);
    // The second of three copies, lying one after the other from offset 8.
    ASSERT_TRUE(std::equal(jpeg.begin(), jpeg.end(), tiff.begin() + 8 + std::ptrdiff_t(jpeg.size())));
    tiff[8 + jpeg.size() + entropy] = 0xFF, tiff[8 + jpeg.size() + entropy + 1] = 0xD9;
    TPictoraIO io(nullptr);
    io.LoadFromBuffer(tiff.data(), std::int64_t(tiff.size()), ioTIFF);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Image()->GetHeight(), 48);
    EXPECT_EQ(io.Parameters()->JpegWarningCount, alone.Parameters()->JpegWarningCount);
    EXPECT_EQ(io.Parameters()->JpegLastWarning, alone.Parameters()->JpegLastWarning);
    EXPECT_EQ(JpegMessageText(io.Parameters()->JpegLastWarning),
              JpegMessageText(alone.Parameters()->JpegLastWarning));
    const Bytes png = JwSaved(ioPNG);
    io.LoadFromBuffer(png.data(), std::int64_t(png.size()), ioPNG);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Parameters()->JpegWarningCount, 0);
  }
}

}  // namespace
