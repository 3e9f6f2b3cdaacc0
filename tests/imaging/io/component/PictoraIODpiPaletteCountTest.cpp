// The unfiltered resolution adjustment of a 16-colour picture keeps its
// count of palette entries in use.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"

namespace {

class IODpiPaletteCount : public ::testing::Test {
 protected:
  void SetUp() override { StartImagingLibrary(); }
  void TearDown() override { EndImagingLibrary(); }
};

TRGBPixel DpcEntry(int i) { return TRGBPixel{Byte(i * 16), Byte(255 - i * 16), Byte(i * 5)}; }

Byte DpcIndex(int x, int y) { return Byte((x * 5 + y * 3) % 16); }

// 4 x 2 pixels at 200 x 100 dpi: made 4 x 4, each row twice.
void DpcFill(TVQBitmap& b, TIOParamsVals& p) {
  b.Allocate(4, 2, vqPalette8);
  b.SetPaletteCount(16);
  for (int i = 0; i < 16; ++i) b.SetPaletteColor(i, DpcEntry(i));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) b.GetScanline(y)[x] = DpcIndex(x, y);
  p.Width = 4;
  p.Height = 2;
  p.SetDpiX(200);
  p.SetDpiY(100);
}

TEST_F(IODpiPaletteCount, TheAdjustedPictureKeepsItsSixteenEntries) {
  struct TCase {
    const char* name;
    // The adjusted picture of the component's image and parameters; made
    // holds it when it is a new bitmap.
    std::function<TVQBitmap*(TPictoraIO&, std::unique_ptr<TVQBitmap>& made)> adjust;
  };
  const TCase cases[] = {
      {"the component's image",
       [](TPictoraIO& io, std::unique_ptr<TVQBitmap>&) {
         io.AdjustDpi();
         return io.Image();
       }},
      {"a bitmap of its own",
       [](TPictoraIO& io, std::unique_ptr<TVQBitmap>& made) {
         TVQBitmap* out = AdjustBitmapDpi(io.Image(), io.Parameters(), false);
         if (out != io.Image()) made.reset(out);
         return out;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPictoraIO io(nullptr);
    io.FilteredAdjustDPI = false;
    DpcFill(*io.Image(), *io.Parameters());
    std::unique_ptr<TVQBitmap> made;
    TVQBitmap* out = c.adjust(io, made);
    ASSERT_EQ(out->GetPixelFormat(), vqPalette8);
    ASSERT_EQ(out->GetWidth(), 4);
    ASSERT_EQ(out->GetHeight(), 4);
    EXPECT_EQ(out->PaletteCount(), 16);
    for (int i = 0; i < 16; ++i) {
      TRGBPixel e{};
      out->GetPaletteColor(i, e);
      EXPECT_EQ(e, DpcEntry(i)) << i;
    }
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(out->GetScanline(y)[x], DpcIndex(x, y / 2)) << x << "," << y;
  }
}

}  // namespace
