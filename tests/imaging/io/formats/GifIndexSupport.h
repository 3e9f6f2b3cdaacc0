// The frame index a GIF load builds, for tests that weigh frames by it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/giffilter.h"

// Runs LoadGifImage over the raw bytes with no target bitmap, an unset abort flag and default
// params, and returns the TGifStreamIndex it fills through its last argument; the frame count and
// mask it also produces are dropped.
inline TGifStreamIndex GifStreamIndexOf(const std::uint8_t* data, std::size_t size) {
  TVQMemStream s(data, std::int64_t(size));
  TGifStreamIndex index;
  TIOParamsVals params(nullptr);
  std::unique_ptr<TVQMask> mask;
  int count = 0;
  bool aborted = false;
  TVQProgressRec progress;
  progress.Aborting = &aborted;
  LoadGifImage(s, nullptr, count, true, mask, true, progress, params, &index);
  return index;
}
