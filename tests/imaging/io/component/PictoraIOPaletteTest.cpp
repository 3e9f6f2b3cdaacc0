// Palette pictures through the I/O component: a GIF of any table size (or
// a two-colour BMP), saved as TIFF or JPEG 2000, comes back with its
// colours, and the TIFF is written at a depth other readers take.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/vqj2000.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/rtl/files/Streams.h"

namespace {

const TRGBPixel kPioPalBrown{30, 60, 120};    // blue, green, red
const TRGBPixel kPioPalPurple{140, 40, 110};

// n colours, none grey and no two alike: red steps by an odd number and so
// repeats only after 256.
std::vector<TRGBPixel> PioPalColours(int n) {
  std::vector<TRGBPixel> c;
  for (int i = 0; i < n; ++i) c.push_back(TRGBPixel{Byte(200 - i), Byte(i * 3 + 1), Byte(i * 37 + 9)});
  return c;
}

std::vector<TRGBPixel> PioPalGreys(const std::vector<int>& levels) {
  std::vector<TRGBPixel> c;
  for (int v : levels) c.push_back(TRGBPixel{Byte(v), Byte(v), Byte(v)});
  return c;
}

// A palette picture of the colours, each of them used, in a pattern no row
// or column repeats.
std::unique_ptr<TVQBitmap> PioPalPicture(const std::vector<TRGBPixel>& colours) {
  auto b = std::make_unique<TVQBitmap>();
  b->Allocate(47, 32, vqPalette8);
  const int n = int(colours.size());
  for (int i = 0; i < n; ++i) b->SetPaletteColor(i, colours[std::size_t(i)]);
  b->SetPaletteCount(n);
  for (int y = 0; y < 32; ++y) {
    Byte* row = b->GetScanline(y);
    for (int x = 0; x < 47; ++x) row[x] = Byte((x * 5 + y * 3 + (x / 4) * (y / 3)) % n);
  }
  return b;
}

// Pixels of b whose colour is not a's.
int PioPalWrong(TVQBitmap& a, TVQBitmap& b) {
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return a.GetWidth() * a.GetHeight();
  int wrong = 0;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x) wrong += a.GetPixelRGB(x, y) == b.GetPixelRGB(x, y) ? 0 : 1;
  return wrong;
}

std::vector<Byte> PioPalBytes(TMemoryStream& s) {
  std::vector<Byte> v(std::size_t(s.Size()));
  std::memcpy(v.data(), s.Memory(), v.size());
  return v;
}

// The count and first value of a SHORT or LONG tag in a little-endian
// file's first directory; count 0 when the tag is missing.
struct TPioPalTag {
  std::uint32_t count = 0, value = 0;
};

TPioPalTag PioPalTiffTag(const std::vector<Byte>& b, int tag) {
  auto u16 = [&](std::size_t at) { return std::uint32_t(b.at(at) | b.at(at + 1) << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::size_t ifd = u32(4);
  for (std::uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    const std::size_t e = ifd + 2 + std::size_t(i) * 12;
    if (int(u16(e)) != tag) continue;
    const std::uint32_t type = u16(e + 2), count = u32(e + 4);
    const std::size_t size = type == 3 ? 2 : 4;
    const std::size_t at = count * size > 4 ? u32(e + 8) : e + 8;
    return {count, size == 2 ? u16(at) : u32(at)};
  }
  return {};
}

class PaletteRoundTrip : public ::testing::Test {
 protected:
  static constexpr int kTypes[] = {ioGIF, ioBMP, ioTIFF, ioJ2K, ioJP2};
  void SetUp() override {
    StartImagingLibrary();
    for (int t : kTypes) saved_[t] = BuiltInFilter(t);
    InstallGifFilter();
    InstallBmpFilter();
    InstallTiffFilter();
    InstallJ2kFilter();
  }
  void TearDown() override {
    for (int t : kTypes) SetBuiltInFilter(t, saved_[t].Load, saved_[t].Save);
    EndImagingLibrary();
  }

  // The picture as a GIF (or BMP) of 2^bits palette entries, by the
  // library's writer, loaded back into io.
  static void LoadAs(int type, TVQBitmap& picture, int bits, bool native, TPictoraIO& io) {
    TMemoryStream file;
    {
      TPictoraIO writer(nullptr);
      writer.Image()->Assign(&picture);
      writer.Parameters()->BitsPerSample = bits;
      writer.Parameters()->SamplesPerPixel = 1;
      writer.SaveFormatToStream(type, &file);
      ASSERT_FALSE(writer.Aborting);
    }
    file.SetPosition(0);
    io.Parameters()->NativePixelFormat = native;
    io.LoadFormatFromStream(type, &file);
    ASSERT_FALSE(io.Aborting);
    // The table has the size asked for, and the picture its colours.
    ASSERT_EQ(io.Parameters()->BitsPerSample, bits);
    ASSERT_EQ(int(io.Image()->GetPixelFormat()), int(native ? vqPalette8 : vqRGB24));
    ASSERT_EQ(PioPalWrong(picture, *io.Image()), 0);
  }

 private:
  TVQBuiltInFilter saved_[ioDCX + 1];
};

struct TPioPalTiffCase {
  const char* name;
  int source;
  std::vector<TRGBPixel> colours;
  int sourceBits;
  int tiffBits, photometric;
};

TEST_F(PaletteRoundTrip, TiffOfAPalettePictureHasOneFourOrEightBitsAndItsColours) {
  const TPioPalTiffCase cases[] = {
      {"two colours", ioBMP, {kPioPalBrown, kPioPalPurple}, 1, 1, 3},
      {"8 colours", ioGIF, PioPalColours(8), 3, 4, 3},
      {"16 colours", ioGIF, PioPalColours(16), 4, 4, 3},
      {"32 colours", ioGIF, PioPalColours(32), 5, 8, 3},
      {"128 colours", ioGIF, PioPalColours(128), 7, 8, 3},
      // Levels 4-bit grey would change are kept as a palette; levels on its
      // ramp are grey.
      {"8 greys", ioGIF, PioPalGreys({0, 36, 73, 109, 146, 182, 219, 255}), 3, 4, 3},
      {"4 greys of the 4-bit ramp", ioGIF, PioPalGreys({0, 85, 170, 255}), 2, 4, 1},
  };
  for (const TPioPalTiffCase& c : cases) {
    for (bool native : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (native ? ", native" : ""));
      auto picture = PioPalPicture(c.colours);
      TPictoraIO io(nullptr);
      LoadAs(c.source, *picture, c.sourceBits, native, io);
      if (HasFatalFailure()) return;
      TMemoryStream tif;
      io.SaveTiffToStream(&tif);
      ASSERT_FALSE(io.Aborting);
      const std::vector<Byte> file = PioPalBytes(tif);
      EXPECT_EQ(PioPalTiffTag(file, 277).value, 1u);
      EXPECT_EQ(PioPalTiffTag(file, 258).value, std::uint32_t(c.tiffBits));
      EXPECT_EQ(PioPalTiffTag(file, 262).value, std::uint32_t(c.photometric));
      EXPECT_EQ(PioPalTiffTag(file, 320).count, c.photometric == 3 ? 3u << c.tiffBits : 0u);
      tif.SetPosition(0);
      TPictoraIO back(nullptr);
      back.LoadTiffFromStream(&tif);
      ASSERT_FALSE(back.Aborting);
      EXPECT_EQ(back.Parameters()->BitsPerSample, c.tiffBits);
      EXPECT_EQ(PioPalWrong(*picture, *back.Image()), 0);
    }
  }
}

TEST_F(PaletteRoundTrip, Jpeg2000OfAPalettePictureHasItsColoursAtEightBits) {
  const struct {
    const char* name;
    int source;
    std::vector<TRGBPixel> colours;
    int sourceBits;
  } cases[] = {
      {"two colours", ioBMP, {kPioPalBrown, kPioPalPurple}, 1},
      {"8 colours", ioGIF, PioPalColours(8), 3},
      {"16 colours", ioGIF, PioPalColours(16), 4},
  };
  for (const auto& c : cases) {
    for (bool native : {false, true}) {
      for (int type : {ioJ2K, ioJP2}) {
        SCOPED_TRACE(std::string(c.name) + (native ? ", native" : "") + (type == ioJP2 ? ", JP2" : ", J2K"));
        auto picture = PioPalPicture(c.colours);
        TPictoraIO io(nullptr);
        LoadAs(c.source, *picture, c.sourceBits, native, io);
        if (HasFatalFailure()) return;
        TMemoryStream j2k;
        io.SaveFormatToStream(type, &j2k);
        ASSERT_FALSE(io.Aborting);
        j2k.SetPosition(0);
        TPictoraIO back(nullptr);
        back.LoadFormatFromStream(type, &j2k);
        ASSERT_FALSE(back.Aborting);
        EXPECT_EQ(back.Parameters()->BitsPerSample, 8);
        EXPECT_EQ(back.Parameters()->SamplesPerPixel, 3);
        EXPECT_EQ(PioPalWrong(*picture, *back.Image()), 0);
      }
    }
  }
}

// A colour map left by an earlier file does not make a grey picture of
// fewer bits a palette one: its samples keep their precision.
TEST_F(PaletteRoundTrip, Jpeg2000OfNarrowGreyKeepsItsPrecisionAfterAPaletteFile) {
  TPictoraIO io(nullptr);
  auto picture = PioPalPicture(PioPalColours(8));
  LoadAs(ioGIF, *picture, 3, false, io);
  if (HasFatalFailure()) return;
  // A 4-bit grey TIFF read next, over the GIF's parameters.
  TMemoryStream grey;
  {
    TPictoraIO writer(nullptr);
    auto levels = PioPalPicture(PioPalGreys({0, 17, 34, 51, 204, 255}));
    writer.Image()->Assign(levels.get());
    writer.Parameters()->BitsPerSample = 4;
    writer.Parameters()->SamplesPerPixel = 1;
    writer.SaveTiffToStream(&grey);
    ASSERT_FALSE(writer.Aborting);
  }
  grey.SetPosition(0);
  io.LoadTiffFromStream(&grey);
  ASSERT_FALSE(io.Aborting);
  ASSERT_EQ(io.Parameters()->BitsPerSample, 4);
  EXPECT_EQ(io.Parameters()->ColorMapCount(), 0);
  io.Parameters()->J2kColorSpace = 0;
  TMemoryStream j2k;
  io.SaveJ2kToStream(&j2k);
  ASSERT_FALSE(io.Aborting);
  j2k.SetPosition(0);
  TPictoraIO back(nullptr);
  back.LoadJ2kFromStream(&j2k);
  ASSERT_FALSE(back.Aborting);
  EXPECT_EQ(back.Parameters()->BitsPerSample, 4);
  EXPECT_EQ(PioPalWrong(*io.Image(), *back.Image()), 0);
}

}  // namespace
