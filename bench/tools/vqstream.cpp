// One load through the I/O component's stream entries per process, from
// standard input as it comes (a pipe), with the component's own budget:
//   cat /dev/zero | vqstream load               LoadFromStream
//   cat /dev/zero | vqstream format TYPE        LoadFromStreamFormat
//   cat /dev/zero | vqstream params [TYPE]      ParamsFromStream[Format]
// TYPE is the component's number of a format (3 JPEG, 8 PNG, ...). Prints
// what came of it and how many bytes the load took from the pipe.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/formats/pngfilt.h"
#include "imaging/io/formats/vqj2000.h"
#include "imaging/io/formats/vqtgafil.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/rtl/files/Streams.h"

namespace {

// Standard input, counting what was read from it.
class TCountedInput : public THandleStream {
 public:
  TCountedInput() : THandleStream(0) {}
  std::int64_t Read(void* buffer, std::int64_t count) override {
    const std::int64_t n = THandleStream::Read(buffer, count);
    if (n > 0) taken += n;
    return n;
  }
  std::int64_t taken = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vqstream load | format TYPE | params [TYPE]  < STREAM\n");
    return 2;
  }
  StartImagingLibrary();
  InstallJpegFilter();
  RegisterPngFilter();
  InstallBmpFilter();
  InstallTiffFilter();
  InstallGifFilter();
  InstallTgaFilter();
  InstallPcxFilter();
  InstallJ2kFilter();
  const std::string op = argv[1];
  const int type = argc > 2 ? std::atoi(argv[2]) : -1;
  TCountedInput in;
  {
    TPictoraIO io(nullptr);
    if (op == "load")
      io.LoadFromStream(&in);
    else if (op == "format")
      io.LoadFromStreamFormat(&in, type);
    else if (op == "params" && type < 0)
      io.ParamsFromStream(&in);
    else
      io.ParamsFromStreamFormat(&in, type);
    std::printf("%s, %d x %d, %lld bytes taken\n", io.Aborting ? "refused" : "loaded", io.Image()->GetWidth(),
                io.Image()->GetHeight(), static_cast<long long>(in.taken));
  }
  EndImagingLibrary();
  return 0;
}
