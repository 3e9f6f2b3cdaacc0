// Feeds arbitrary bytes to the TIFF reader. An image that loads must save
// and load back with the same pixels, in a compression the input picks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/tiff/tiffilt.h"
#include "imaging/io/coders/tiflzw.h"
#include "platform/rtl/files/Streams.h"
#include "tests/fuzz/FuzzTarget.h"

LUMIQA_FUZZ_TARGET(tiffilt) {
  TVQMemStream in(data, std::int64_t(size));
  // The last byte picks page 0, 1 or 2. The low bit of the byte before it picks the native pixel
  // format.
  const int index = size > 0 ? data[size - 1] % 3 : 0;
  const bool native = size > 1 && (data[size - 2] & 1);
  // Keep the fuzzer's images small; the reader's own cap is far larger.
  {
    TIOParamsVals probe(nullptr);
    probe.TiffImageIndex = index;
    std::unique_ptr<TVQMask> mask;
    bool abort = false;
    TVQProgressRec p;
    p.Aborting = &abort;
    int count = 0;
    // This first load has no bitmap and only fills probe's width and height. An image over 1 << 18
    // pixels, such as 1024 by 257, is skipped.
    LoadTiffImage(nullptr, in, count, false, true, true, mask, true, p, &probe);
    if (std::int64_t(probe.Width) * probe.Height > (1 << 18)) return 0;
    // Rewinds so that the real load reads from the start of the input.
    in.Seek(0, soBeginning);
  }
  TVQBitmap img;
  TIOParamsVals params(nullptr);
  params.TiffImageIndex = index;
  params.NativePixelFormat = native;
  params.TiffLzwDecompress = TiffLzwDecode;
  std::unique_ptr<TVQMask> mask;
  bool abort = false;
  TVQProgressRec p;
  p.Aborting = &abort;
  int count = 0;
  LoadTiffImage(&img, in, count, false, false, true, mask, false, p, &params);
  // CMYK is written from RGB, which is not exact.
  if (abort || img.IsEmpty() || img.GetPixelFormat() == vqCMYK) return 0;
  // size % 7 picks the compression code. For example, size 10 gives index 3, which is code 4.
  const int compressions[] = {0, 5, 8, 4, 3, 1, 2};
  TIOParamsVals out(nullptr);
  out.TiffCompression = Byte(compressions[size % 7]);
  out.TiffLzwCompress = TiffLzwEncode;
  const TVQPixelFormat f = img.GetPixelFormat();
  // The bit depth follows the pixel format: 1 for 1-bit, 16 for 16-bit grey, and 8 otherwise. Only
  // RGB24 is written with 3 samples.
  out.BitsPerSample = f == vqBits1 ? 1 : f == vqGray16 ? 16 : 8;
  out.SamplesPerPixel = f == vqRGB24 ? 3 : 1;
  TMemoryStream saved;
  SaveTiffImage(saved, false, &img, p, out);
  if (abort) std::abort();
  TVQBitmap back;
  TIOParamsVals backParams(nullptr);
  // The read-back uses the native pixel format, so its format can be compared directly with f.
  backParams.NativePixelFormat = true;
  backParams.TiffLzwDecompress = TiffLzwDecode;
  std::unique_ptr<TVQMask> backMask;
  saved.Seek(0, soBeginning);
  LoadTiffImage(&back, saved, count, false, true, true, backMask, false, p, &backParams);
  if (abort || back.GetWidth() != img.GetWidth() || back.GetHeight() != img.GetHeight() || back.GetPixelFormat() != f)
    std::abort();
  // 1-bit rows compare only whole bytes, so width 13 compares 1 byte. Other formats compare width
  // times bit count over 8, so RGB24 at width 5 compares 15 bytes.
  const int bytes = f == vqBits1 ? img.GetWidth() / 8 : img.GetWidth() * img.GetBitCount() / 8;
  for (int y = 0; y < img.GetHeight(); ++y)
    if (std::memcmp(img.GetScanline(y), back.GetScanline(y), std::size_t(bytes)) != 0) std::abort();
  return 0;
}
