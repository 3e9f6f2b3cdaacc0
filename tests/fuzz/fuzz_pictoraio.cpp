// Feeds arbitrary bytes to the I/O component's stream entry points, with
// and without the 12-byte stream headers: detection, header checks and
// dispatch must end through the abort flag or a finished load, never by a
// crash or an exception through the caller; a stream that cannot go back
// (a pipe) loads as memory does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/StreamKinds.h"

LUMIQA_FUZZ_INIT(pictoraio) {
  StartImagingLibrary();
}

LUMIQA_FUZZ_TARGET(pictoraio) {
  TVQMemStream s(data, std::int64_t(size));
  // Big but valid headers would only measure the allocator, as in the
  // format targets.
  for (bool headers : {false, true}) {
    for (int type = ioUnknown; type <= ioDCX; ++type) {
      TPictoraIO io(nullptr);
      io.StreamHeaders = headers;
      s.SetPosition(0);
      io.ParamsFromStreamFormat(&s, type);
      if (std::int64_t(io.Parameters()->Width) * io.Parameters()->Height > (1 << 22)) return 0;
    }
  }
  for (bool headers : {false, true}) {
    TPictoraIO io(nullptr);
    io.StreamHeaders = headers;
    int finished = 0;
    io.OnFinishWork = [&](TObject*) { ++finished; };
    s.SetPosition(0);
    io.LoadFromStream(&s);
    for (int type = ioUnknown; type <= ioDCX + 1; ++type) {
      s.SetPosition(0);
      io.LoadFromStreamFormat(&s, type);
      s.SetPosition(0);
      io.ParamsFromStreamFormat(&s, type);
    }
    s.SetPosition(0);
    io.ParamsFromStream(&s);
    if (finished != 2 * (ioDCX + 2) + 2) std::abort();
  }
  TPictoraIO fromMemory(nullptr), fromPipe(nullptr);
  s.SetPosition(0);
  fromMemory.LoadFromStream(&s);
  streamkinds::TPipeLikeStream pipe(std::vector<std::uint8_t>(data, data + size), 1 + (size > 0 ? data[0] : 0) * 61);
  fromPipe.LoadFromStream(&pipe);
  if (fromPipe.Aborting != fromMemory.Aborting) std::abort();
  if (!fromMemory.Aborting) {
    TVQBitmap& a = *fromMemory.Image();
    TVQBitmap& b = *fromPipe.Image();
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPixelFormat() != b.GetPixelFormat())
      std::abort();
    const std::size_t used = (std::size_t(a.GetWidth()) * std::size_t(PixelFormatBits(a.GetPixelFormat())) + 7) / 8;
    for (int y = 0; y < a.GetHeight(); ++y)
      if (std::memcmp(a.GetScanline(y), b.GetScanline(y), used) != 0) std::abort();
  }
  return 0;
}
