// The GIF writer's screen, control and descriptor fields, read back from the
// bytes and through the reader: the delay, the disposal method (always
// "restore to background"), the background and transparent indices and the
// frame's position.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/giffilter.h"
#include "platform/rtl/files/Streams.h"

namespace {

using GwfBytes = std::vector<std::uint8_t>;

// TRGBPixel holds its channels as b, g, r, so this helper lets tests write colours in r, g, b
// order.
TRGBPixel GwfRgb(Byte r, Byte g, Byte b) { return TRGBPixel{b, g, r}; }

class GifWriterFields : public ::testing::Test {
 protected:
  void SetUp() override {
    StartImagingLibrary();
    InstallGifFilter();
  }
  void TearDown() override { EndImagingLibrary(); }

  // Copies the stream's buffer into a vector so the bytes outlive the stream, and fails the test
  // if the save reported an abort.
  static GwfBytes Save(TVQBitmap& image, TIOParamsVals& params) {
    TMemoryStream s;
    bool aborted = false;
    TVQProgressRec progress;
    progress.Aborting = &aborted;
    SaveGifImage(s, &image, params, progress);
    EXPECT_FALSE(aborted);
    const auto* p = static_cast<const std::uint8_t*>(s.Memory());
    return GwfBytes(p, p + s.Size());
  }
  // Writes the bytes into a fresh stream and rewinds to 0 before reading. Each file here must
  // decode to exactly one frame.
  static void Load(const GwfBytes& file, TVQBitmap& image, TIOParamsVals& params) {
    TMemoryStream s;
    s.WriteBuffer(file.data(), std::int64_t(file.size()));
    s.SetPosition(0);
    bool aborted = false;
    TVQProgressRec progress;
    progress.Aborting = &aborted;
    std::unique_ptr<TVQMask> mask;
    int count = 0;
    LoadGifImage(s, &image, count, false, mask, false, progress, params);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(count, 1);
  }
  // Reads a little-endian 16-bit field, so the bytes 0x34, 0x12 give 0x1234.
  static int U16(const GwfBytes& f, std::size_t at) { return f[at] | f[at + 1] << 8; }
};

// Four colours in the order they first appear: red, green, blue, white.
void GwfFourColours(TVQBitmap& image) {
  image.Allocate(9, 6, vqRGB24);
  const TRGBPixel colours[] = {GwfRgb(255, 0, 0), GwfRgb(0, 255, 0), GwfRgb(0, 0, 255), GwfRgb(255, 255, 255)};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      // The first row runs x = 0..3 to indices 0..3, then stays at 3. This fixes the order in
      // which colours first appear, so their table indices are predictable. Other rows cycle with
      // (x + y) % 4.
      const TRGBPixel c = colours[y == 0 ? std::min(x, 3) : (x + y) % 4];
      Byte* p = image.GetScanline(y) + 3 * x;
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
}

TEST_F(GifWriterFields, ControlAndDescriptorFieldsOfAColourPicture) {
  TVQBitmap image;
  GwfFourColours(image);
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 2;
  params.GifDelayTime = 0x1234;
  params.GifXPos = 5;
  params.GifYPos = 0x0109;
  params.GifDisposalMethod = 1;  // the writer always asks for the background
  params.GifBackground = GwfRgb(255, 255, 255);
  params.GifHasTransparency = true;
  params.GifTransparentColor = GwfRgb(0, 255, 0);
  const GwfBytes f = Save(image, params);
  // Guards every byte index read below; the furthest is desc + 9, that is 42.
  ASSERT_GT(f.size(), 45u);
  EXPECT_EQ(U16(f, 6), 9);
  EXPECT_EQ(U16(f, 8), 6);
  // 0x80 marks a global colour table. The low bits 1 give 2^(1+1) = 4 entries, matching
  // BitsPerSample 2.
  EXPECT_EQ(f[10], 0x80 | 1 << 4 | 1);
  EXPECT_EQ(f[11], 3);  // white, the fourth colour
  EXPECT_EQ(f[12], 0);
  // Four entries of 3 bytes each fill offsets 13 to 24. On disk they are in r, g, b order, unlike
  // TRGBPixel in memory.
  const GwfBytes table(f.begin() + 13, f.begin() + 25);
  EXPECT_EQ(table, (GwfBytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
  // The 13-byte header and screen descriptor plus the 12-byte table put the graphic control
  // extension at 25.
  const std::size_t gce = 25;
  EXPECT_EQ(f[gce], 0x21);
  EXPECT_EQ(f[gce + 1], 0xF9);
  EXPECT_EQ(f[gce + 2], 4);
  // Disposal sits in bits 2–4, so 2 << 2 = 8; bit 0 is the transparency flag.
  EXPECT_EQ(f[gce + 3], 8 | 1);  // disposal 2, transparency
  EXPECT_EQ(U16(f, gce + 4), 0x1234);
  EXPECT_EQ(f[gce + 6], 1);  // green
  EXPECT_EQ(f[gce + 7], 0);
  const std::size_t desc = gce + 8;
  // After the image separator come left, top, width and height, each 16 bits. The packed byte 0
  // means no local table and no interlace.
  EXPECT_EQ(f[desc], 0x2C);
  EXPECT_EQ(U16(f, desc + 1), 5);
  EXPECT_EQ(U16(f, desc + 3), 0x0109);
  EXPECT_EQ(U16(f, desc + 5), 9);
  EXPECT_EQ(U16(f, desc + 7), 6);
  EXPECT_EQ(f[desc + 9], 0);

  TVQBitmap back;
  TIOParamsVals read(nullptr);
  Load(f, back, read);
  EXPECT_EQ(read.GifDelayTime, 0x1234);
  // Reads back 2 although the params asked for 1.
  EXPECT_EQ(read.GifDisposalMethod, 2);
  EXPECT_EQ(read.GifXPos, 5);
  EXPECT_EQ(read.GifYPos, 0x0109);
  EXPECT_EQ(read.GifBackground, GwfRgb(255, 255, 255));
  EXPECT_TRUE(read.GifHasTransparency);
  EXPECT_EQ(read.GifTransparentColor, GwfRgb(0, 255, 0));
}

TEST_F(GifWriterFields, APaletteImageTakesTheNearestEntryForItsBackgroundTheFirstOnATie) {
  TVQBitmap image;
  image.Allocate(4, 2, vqPalette8);
  const TRGBPixel palette[] = {GwfRgb(0, 0, 0), GwfRgb(200, 0, 0), GwfRgb(0, 200, 0), GwfRgb(0, 0, 200)};
  for (int i = 0; i < 4; ++i) image.SetPaletteColor(i, palette[i]);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) image.GetScanline(y)[x] = Byte(x);
  struct Case {
    TRGBPixel background;
    int index;
  };
  // The first case ties entries 1 and 2, each 50 off in one channel and 150 in another, so the
  // lower index wins. The last case is nearest black.
  const Case cases[] = {{GwfRgb(150, 150, 0), 1},  // as near to entry 2
                        {GwfRgb(0, 110, 100), 2},
                        {GwfRgb(10, 0, 150), 3},
                        {GwfRgb(20, 20, 20), 0}};
  for (const Case& c : cases) {
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 2;
    params.GifBackground = c.background;
    params.GifDelayTime = 7;
    const GwfBytes f = Save(image, params);
    // BitsPerSample 2 again gives a 4-entry table, so the control extension stays at offset 25.
    ASSERT_GT(f.size(), 45u);
    EXPECT_EQ(f[11], c.index) << int(c.background.r) << " " << int(c.background.g) << " " << int(c.background.b);
    // Disposal 2 is written even though GifDisposalMethod is left unset here.
    EXPECT_EQ(f[25 + 3], 8);  // disposal 2, no transparency
    EXPECT_EQ(U16(f, 25 + 4), 7);
  }
}

}  // namespace
