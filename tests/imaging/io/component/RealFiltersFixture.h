// A fixture whose I/O component reads and writes through the real filters:
// other suites of the program put fakes into the slots.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/formats/pngfilt.h"
#include "imaging/io/formats/vqtgafil.h"
#include "imaging/io/tiff/tiffilt.h"

class TRealFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartImagingLibrary();
    InstallJpegFilter();
    RegisterPngFilter();
    InstallBmpFilter();
    InstallTiffFilter();
    InstallGifFilter();
    InstallTgaFilter();
  }
  void TearDown() override { EndImagingLibrary(); }
};

// A 24-bit picture of noise from the seed, so that no format compresses it
// much (its files pass a pipe's usual 64 KiB from a few hundred pixels on).
inline void FillNoise(TVQBitmap& b, int w, int h, std::uint32_t seed) {
  b.Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y) {
    Byte* row = b.GetScanline(y);
    for (int x = 0; x < w * 3; ++x) {
      seed = seed * 1103515245u + 12345u;
      row[x] = Byte(seed >> 24);
    }
  }
}
