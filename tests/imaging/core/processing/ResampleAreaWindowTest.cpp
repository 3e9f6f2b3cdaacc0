// The 1-bit area reduction with a step that is not a whole number: the row
// window reaches half the truncated step below the centre, the column window
// half the exact step.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/processing/pictoraproc_resample.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "tests/imaging/core/BitmapTestSupport.h"

namespace {

// Rows (or columns) 2, 4, 6, 7, 8 and 9 of 14 are set; 14 to 5 is a step
// of 2.8 (in doubles, so 3 x 2.8 - 1.4 truncates to 6). Row windows: 0-1,
// 1-3, 4-6, 6-9, 9-12 (to Trunc(y 2.8 + 1)); column windows: 0-1, 1-4, 4-7,
// 6-9, 9-12 (to Trunc(x 2.8 + 1.4)).
constexpr int kRawSet[] = {2, 4, 6, 7, 8, 9};

bool RawIsSet(int i) {
  for (int s : kRawSet)
    if (s == i) return true;
  return false;
}

TEST(ResampleAreaWindow, RowsTakeTheTruncatedStepColumnsTheExactOne) {
  auto tall = bitmaptest::NewBitmap(vqMemoryBuffer, 1, 14, vqBits1);
  for (int y = 0; y < 14; ++y) tall->GetScanline(y)[0] = RawIsSet(y) ? 0x80 : 0;
  auto column = bitmaptest::NewBitmap(vqMemoryBuffer, 1, 5, vqRGB24);
  ReduceArea(tall.get(), 0, 0, 0, 13, column.get());
  std::vector<int> down;
  for (int y = 0; y < 5; ++y) down.push_back(column->GetScanline(y)[0]);
  // 0 of 2, 1 of 3, 2 of 3, 4 of 4, 1 of 4 set.
  EXPECT_EQ(down, (std::vector<int>{0, 85, 170, 255, 63}));

  auto wide = bitmaptest::NewBitmap(vqMemoryBuffer, 14, 1, vqBits1);
  for (int x = 0; x < 14; ++x)
    if (RawIsSet(x)) wide->GetScanline(0)[x / 8] |= Byte(0x80 >> (x % 8));
  auto row = bitmaptest::NewBitmap(vqMemoryBuffer, 5, 1, vqRGB24);
  ReduceArea(wide.get(), 0, 0, 13, 0, row.get());
  std::vector<int> across;
  for (int x = 0; x < 5; ++x) across.push_back(row->GetScanline(0)[3 * x]);
  // 0 of 2, 2 of 4, 3 of 4, 4 of 4, 1 of 4 set.
  EXPECT_EQ(across, (std::vector<int>{0, 127, 191, 255, 63}));
}

}  // namespace
