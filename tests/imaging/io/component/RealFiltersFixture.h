// A fixture whose I/O component reads and writes through the real filters:
// other suites of the program put fakes into the slots.
#pragma once

#include <gtest/gtest.h>

#include "imaging/core/base/vqzdefs.h"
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
