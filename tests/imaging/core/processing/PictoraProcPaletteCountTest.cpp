// Operations that build a new paletted bitmap keep the source's count of
// palette entries in use, not the 256 a fresh palette has.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/processing/pictoraproc.h"
#include "imaging/core/processing/pictoraproc_rotate.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "tests/imaging/core/processing/ProcTestView.h"

namespace {

// 16 entries is fewer than the 256 of a fresh palette, so a result that reports the fresh count
// fails.
constexpr int kPcColours = 16;

// The entries stay distinct and in byte range for i below 16; for example, i = 15 gives 240, 15
// and 105.
TRGBPixel PcEntry(int i) { return TRGBPixel{Byte(i * 16), Byte(255 - i * 16), Byte(i * 7)}; }

// A 6 x 4 picture of 16 colours, each pixel an index below 16.
void PcFill(TVQBitmap& b) {
  b.SetLocation(vqMemoryBuffer);
  b.Allocate(6, 4, vqPalette8);
  // The count is set after Allocate, so the source reports 16 entries in use.
  b.SetPaletteCount(kPcColours);
  for (int i = 0; i < kPcColours; ++i) b.SetPaletteColor(i, PcEntry(i));
  // For example, x = 5 and y = 3 give (15 + 15) % 16 = 14, so every index stays below 16.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) b.GetScanline(y)[x] = Byte((x * 3 + y * 5) % kPcColours);
}

void PcExpectSixteen(TVQBitmap& b, int w, int h) {
  ASSERT_EQ(b.GetPixelFormat(), vqPalette8);
  ASSERT_EQ(b.GetWidth(), w);
  ASSERT_EQ(b.GetHeight(), h);
  EXPECT_EQ(b.PaletteCount(), kPcColours);
  std::vector<int> got, want;
  for (int i = 0; i < kPcColours; ++i) {
    TRGBPixel c{};
    b.GetPaletteColor(i, c);
    // The blue, green and red channels of each of the 16 entries are compared against the colours
    // PcFill wrote.
    got.insert(got.end(), {c.b, c.g, c.r});
    want.insert(want.end(), {PcEntry(i).b, PcEntry(i).g, PcEntry(i).r});
  }
  EXPECT_EQ(got, want);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_LT(b.GetScanline(y)[x], kPcColours) << x << "," << y;
}

TEST(PictoraProcPaletteCount, OperationsMakingANewBitmapKeepTheSourcesCount) {
  struct TCase {
    const char* name;
    std::function<void(TProcTestView&, TPictoraProc&)> run;
  };
  const TCase cases[] = {
      {"quarter turn in place",
       [](TProcTestView& v, TPictoraProc&) {
         RotateBitmap(&v.image, 90, false, 0);
         PcExpectSixteen(v.image, 4, 6);
       }},
      {"quarter turn into another bitmap",
       [](TProcTestView& v, TPictoraProc&) {
         TVQBitmap turned;
         turned.SetLocation(vqMemoryBuffer);
         Rotate90Clockwise(&v.image, &turned);
         PcExpectSixteen(turned, 4, 6);
       }},
      {"resample",
       [](TProcTestView& v, TPictoraProc& p) {
         p.Resample(9, 8, rfNone);
         PcExpectSixteen(v.image, 9, 8);
       }},
      {"resample into another bitmap",
       [](TProcTestView&, TPictoraProc& p) {
         TVQBitmap out;
         out.SetLocation(vqMemoryBuffer);
         p.ResampleTo(&out, 3, 2, rfNone);
         PcExpectSixteen(out, 3, 2);
       }},
      {"the selection's box",
       [](TProcTestView& v, TPictoraProc& p) {
         // The box (1,1) to (4,2) gives a work bitmap of 4 x 2 pixels.
         v.Select({{1, 1}, {4, 2}});
         TVQBitmap* work = nullptr;
         TVQMask* mask = nullptr;
         int x1, y1, x2, y2;
         ASSERT_TRUE(p.BeginOperation(0, "copy", work, x1, y1, x2, y2, mask));
         // The work bitmap must be a separate copy of the selection, so its palette count is
         // checked on the copy rather than on the image.
         ASSERT_NE(work, &v.image);
         PcExpectSixteen(*work, 4, 2);
         p.EndOperation(work, mask);
       }},
  };
  // Each case gets a freshly filled view and its own processor, so no case sees another case's
  // results.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TProcTestView view;
    PcFill(view.image);
    TPictoraProc proc(nullptr);
    proc.AutoUndo = false;
    // The processor is attached to the view; the resample case shows that its operations then
    // change view.image.
    proc.SetAttachedPictora(&view);
    c.run(view, proc);
  }
}

}  // namespace
