// Arbitrary bytes as an AVI file (in a memory-backed file): the first video
// stream's every frame is read in order, then a few out of order. Every
// frame handed out must be a whole packed DIB that the imaging library's
// DIB import takes as it is.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/core/colour/pictoraproc_frames.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/sys/AviFile.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

void FuzzAviCheckFrame(const void* frame) {
  if (!frame) return;
  const TVQDibHeader h = ReadDibHeader(frame, VQDibHeaderSize);
  const std::size_t length = VQDibHeaderSize + std::size_t(h.ClrUsed) * 4 + h.SizeImage;
  TVQDibbitmap dib;
  try {
    DibToBitmap(frame, length, &dib);
  } catch (const Exception&) {
    std::abort();  // our own frames are always whole
  }
  if (dib.GetWidth() != h.Width || dib.GetHeight() != h.Height) std::abort();
}

}  // namespace

LUMIQA_FUZZ_TARGET(avifile) {
  static const int fd = [] {
    AviSetMaxFramePixels(1 << 16);
    return ::memfd_create("fuzz_avifile", MFD_CLOEXEC);
  }();
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK) return 0;
  PAVISTREAM stream = nullptr;
  if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
    AVISTREAMINFOA info;
    AVIStreamInfo(stream, &info, sizeof info);
    if (PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr)) {
      const LONG n = LONG(std::min<DWORD>(info.dwLength, 2000));
      for (LONG i = 0; i < n; ++i) FuzzAviCheckFrame(AVIStreamGetFrame(frames, i));
      for (LONG i : {n - 1, LONG(0), n / 2, n}) FuzzAviCheckFrame(AVIStreamGetFrame(frames, i));
      AVIStreamGetFrameClose(frames);
    }
    AVIStreamRelease(stream);
  }
  AVIFileRelease(file);
  return 0;
}
