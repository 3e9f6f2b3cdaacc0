// Arbitrary bytes decoded on one thread and on three, from memory and
// through a reader: files with restart markers are then decoded in bands,
// which must give exactly what the sequential decode gives (pixels, the
// data-ended flag, or the same exception).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "tests/platform/graphics/jpeg/JpegTestSupport.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

struct TBandsOutcome {
  bool failed = false;
  std::string error;
  bool dataEnded = false;
  int width = 0, height = 0, bits = 0;
  std::vector<std::uint8_t> pixels;

  bool operator==(const TBandsOutcome& o) const {
    return failed == o.failed && error == o.error && dataEnded == o.dataEnded && width == o.width &&
           height == o.height && bits == o.bits && pixels == o.pixels;
  }
};

TBandsOutcome DecodeWith(const std::uint8_t* data, std::size_t size, int threads, std::size_t chunk,
                         const TJpegDecodeOptions& o) {
  SetParallelThreadCount(threads);
  TBandsOutcome r;
  const TJpegAllocate allocate = [&r](int w, int h, int bits) {
    r.width = w;
    r.height = h;
    r.bits = bits;
    const std::ptrdiff_t pitch = std::ptrdiff_t(w) * (bits / 8);
    r.pixels.assign(std::size_t(pitch) * std::size_t(h), 0x5A);
    return TJpegRows{r.pixels.data(), pitch};
  };
  try {
    if (!chunk) {
      r.dataEnded = DecodeJpegInto(data, size, o, allocate).DataEnded;
    } else {
      r.dataEnded = DecodeJpegInto(ChunkedJpegReader(data, size, chunk), o, allocate).DataEnded;
    }
  } catch (const std::exception& e) {
    r.failed = true;
    r.error = e.what();
  }
  SetParallelThreadCount(0);
  return r;
}

}  // namespace

LUMIQA_FUZZ_TARGET(jpegbands) {
  if (size < 1) return 0;
  // The first byte picks the options and the size of the reader's pieces.
  TJpegDecodeOptions o;
  o.MaxBytes = 4u << 20;
  o.Fast = (data[0] & 1) != 0;
  o.Grayscale = (data[0] & 2) != 0;
  o.Colour = (data[0] & 4) != 0;
  const std::size_t chunk = 1 + std::size_t(data[0] >> 3) * 97;
  const TBandsOutcome memory = DecodeWith(data + 1, size - 1, 1, 0, o);
  if (!(DecodeWith(data + 1, size - 1, 3, 0, o) == memory)) std::abort();
  // Odd pieces: the reader's size is told, as the wizard's file loads tell
  // it, and sizes the read-ahead.
  if (chunk % 2) o.ReaderBytes = size - 1;
  const TBandsOutcome reader = DecodeWith(data + 1, size - 1, 1, chunk, o);
  if (!(DecodeWith(data + 1, size - 1, 3, chunk, o) == reader)) std::abort();
  return 0;
}
