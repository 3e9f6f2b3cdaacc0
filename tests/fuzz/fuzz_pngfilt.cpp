// Feeds arbitrary bytes to the PNG reader with and without a mask and in
// the native formats. Anything it accepts must write back and read back to
// the same rows (or colours) and mask.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_pixelrows.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/pngfilt.h"
#include "platform/rtl/files/Streams.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

bool FuzzPngRead(const std::uint8_t* data, std::size_t size, TVQBitmap& image, TIOParamsVals& params,
                 std::unique_ptr<TVQMask>& mask, bool noAlphaMask, bool paramsOnly) {
  TMemoryStream s;
  if (size) s.WriteBuffer(data, std::int64_t(size));
  s.SetPosition(0);
  bool aborted = false;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  LoadPngImage(s, &image, &params, noAlphaMask, mask, paramsOnly, progress);
  return !aborted;
}

}  // namespace

LUMIQA_FUZZ_TARGET(pngfilt) {
  {
    // Big but valid headers would only measure the allocator.
    TVQBitmap probe;
    TIOParamsVals params(nullptr);
    std::unique_ptr<TVQMask> mask;
    if (!FuzzPngRead(data, size, probe, params, mask, false, true)) return 0;
    if (std::int64_t(params.Width) * params.Height > (1 << 22)) return 0;
  }
  for (int mode = 0; mode < 3; ++mode) {
    TVQBitmap image;
    TIOParamsVals params(nullptr);
    params.NativePixelFormat = mode == 2;
    std::unique_ptr<TVQMask> mask;
    if (!FuzzPngRead(data, size, image, params, mask, mode == 1, false)) continue;
    if (mode == 1 && mask) std::abort();
    TMemoryStream out;
    bool aborted = false;
    TVQProgressRec progress;
    progress.Aborting = &aborted;
    SavePngImage(out, &image, &params, mask.get(), progress);
    if (aborted) std::abort();
    TVQBitmap back;
    TIOParamsVals backParams(nullptr);
    backParams.NativePixelFormat = params.NativePixelFormat;
    std::unique_ptr<TVQMask> backMask;
    if (!FuzzPngRead(static_cast<const std::uint8_t*>(out.Memory()), std::size_t(out.Size()), back, backParams,
                     backMask, false, false))
      std::abort();
    // Indexed output with alpha keeps every alpha but may hold fewer
    // colours: its mask is checked, its colours not. It is a palette file,
    // which a native read keeps as one.
    const bool indexedAlpha = mask && params.SamplesPerPixel == 1;
    // A palette picture of greys its depth holds is written as grey, which
    // reads back as grey or RGB: its colours are compared.
    const bool byColour = !indexedAlpha && image.GetPixelFormat() == vqPalette8 &&
                          (back.GetPixelFormat() == vqGray8 || back.GetPixelFormat() == vqRGB24);
    const bool samePixelFormat = back.GetPixelFormat() == image.GetPixelFormat() || byColour ||
                                 (indexedAlpha && params.NativePixelFormat && back.GetPixelFormat() == vqPalette8);
    if (!samePixelFormat || back.GetWidth() != image.GetWidth() || back.GetHeight() != image.GetHeight())
      std::abort();
    const int w = image.GetWidth();
    const int bytes = image.GetPixelFormat() == vqBits1 ? w / 8 : image.GetPixelFormat() == vqRGB24 ? 3 * w : w;
    std::vector<TRGBPixel> colours(byColour ? std::size_t(w) : 0), backColours(colours.size());
    for (int y = 0; y < image.GetHeight(); ++y) {
      if (byColour) {
        VQColorRow(image.GetPixelFormat(), image.GetScanline(y), w, image.Palette(), colours.data());
        VQColorRow(back.GetPixelFormat(), back.GetScanline(y), w, back.Palette(), backColours.data());
        if (!std::equal(colours.begin(), colours.end(), backColours.begin())) std::abort();
        continue;
      }
      const std::unique_ptr<Byte[]> row(new Byte[std::size_t(bytes) + 1]);
      std::memcpy(row.get(), image.GetScanline(y), std::size_t(bytes));
      if (!indexedAlpha && std::memcmp(row.get(), back.GetScanline(y), std::size_t(bytes)) != 0) std::abort();
      if (!mask) continue;
      // A full mask (a native read of pixels all opaque) is written as none.
      if (!backMask && !mask->Full) std::abort();
      const Byte* m = mask->GetScanline(y);
      const Byte* b = backMask ? backMask->GetScanline(y) : nullptr;
      for (int x = 0; x < w; ++x)
        if ((b ? b[x] : 255) != m[x]) std::abort();
    }
  }
  return 0;
}
