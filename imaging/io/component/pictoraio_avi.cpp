// Frames of AVI videos through the platform's video-file library: the
// component keeps one file, its first video stream and a frame reader open
// between OpenAviFile and CloseAviFile.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/colour/pictoraproc_frames.h"
#include "imaging/core/raster/vqzutils_dib.h"
#include "imaging/io/component/pictoraio.h"
#include "platform/rtl/core/Exceptions.h"

namespace {

std::mutex aviLibraryLock;
bool aviLibraryStarted = false;

}  // namespace

void IOStartAviLibrary() {
  const std::lock_guard<std::mutex> lock(aviLibraryLock);
  if (aviLibraryStarted) return;
  AVIFileInit();
  aviLibraryStarted = true;
}

void IOEndAviLibrary() {
  const std::lock_guard<std::mutex> lock(aviLibraryLock);
  if (!aviLibraryStarted) return;
  AVIFileExit();
  aviLibraryStarted = false;
}

namespace {

// The milliseconds a frame shows; a header with a rate or scale of 0 has
// no frame time.
int IOAviFrameDelay(const AVISTREAMINFOA& info) {
  if (info.dwRate == 0 || info.dwScale == 0) return 0;
  const double ms = 1.0 / (double(info.dwRate) / double(info.dwScale)) * 1000.0;
  return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

}  // namespace

int TPictoraIO::OpenAviFile(const std::string& FileName) {
  if (aviFile_) CloseAviFile();
  params_->AviFrameCount = 0;
  params_->FileName = FileName;
  params_->FileType = 0;
  IOStartAviLibrary();
  if (AVIFileOpenA(&aviFile_, FileName.c_str(), OF_READ, nullptr) != AVIERR_OK) {
    aviFile_ = nullptr;
    Aborting = true;
    return 0;
  }
  if (AVIFileGetStream(aviFile_, &aviStream_, streamtypeVIDEO, 0) != AVIERR_OK) {
    AVIFileRelease(std::exchange(aviFile_, nullptr));
    aviStream_ = nullptr;
    Aborting = true;
    return 0;
  }
  AVISTREAMINFOA info;
  if (AVIStreamInfo(aviStream_, &info, sizeof info) != AVIERR_OK) {
    AVIStreamRelease(std::exchange(aviStream_, nullptr));
    AVIFileRelease(std::exchange(aviFile_, nullptr));
    Aborting = true;
    return 0;
  }
  aviInfo_ = info;
  aviFrames_ = AVIStreamGetFrameOpen(aviStream_, nullptr);
  if (!aviFrames_) {
    AVIStreamRelease(std::exchange(aviStream_, nullptr));
    AVIFileRelease(std::exchange(aviFile_, nullptr));
    Aborting = true;
    return 0;
  }
  params_->AviFrameCount = std::int32_t(aviInfo_.dwLength);
  params_->AviFrameDelay = 0;
  return std::int32_t(aviInfo_.dwLength);
}

void TPictoraIO::ReadAviFrame(int Index) {
  if (StartOnThread([this, Index] { ReadAviFrame(Index); })) return;
  LoadAviFrame(Index);
}

bool TPictoraIO::LoadAviFrame(int Index) {
  Aborting = false;
  // The warnings of a file loaded before are not this frame's.
  params_->JpegWarningCount = 0;
  params_->JpegLastWarning = 0;
  bool loaded = false;
  if (PrepareImage() && aviFile_ && aviStream_ && aviFrames_ && unsigned(Index) < aviInfo_.dwLength) {
    const void* frame = AVIStreamGetFrame(aviFrames_, Index);
    params_->AviFrameCount = std::int32_t(aviInfo_.dwLength);
    params_->AviFrameDelay = IOAviFrameDelay(aviInfo_);
    if (frame) {
      try {
        // The frame's size follows from its header: the library fills the
        // table's length and the rows' size.
        const TVQDibHeader h = ReadDibHeader(frame, VQDibHeaderSize);
        const std::size_t length = VQDibHeaderSize + std::size_t(h.ClrUsed) * 4 + h.SizeImage;
        // A frame past the budget is not copied into a picture.
        if (!VQBudgetAllowsPixels(h.Width, std::abs(std::int64_t(h.Height))))
          throw EInvalidGraphic("AVI frame past the budget");
        TVQDibbitmap dib;
        const int bits = DibToBitmap(frame, length, &dib);
        if (dib.GetWidth() > 0 && dib.GetHeight() > 0) {
          image_->CopyFromDibbitmap(&dib);
          switch (bits) {
            case 1: params_->BitsPerSample = 1, params_->SamplesPerPixel = 1; break;
            case 4: params_->BitsPerSample = 4, params_->SamplesPerPixel = 1; break;
            case 8: params_->BitsPerSample = 8, params_->SamplesPerPixel = 1; break;
            case 15: params_->BitsPerSample = 5, params_->SamplesPerPixel = 3; break;
            case 16:
            case 24:
            case 32: params_->BitsPerSample = 8, params_->SamplesPerPixel = 3; break;
            default: break;
          }
          params_->SetDpiX(kIODefaultDpi);
          params_->SetDpiY(kIODefaultDpi);
          params_->Width = dib.GetWidth();
          params_->Height = dib.GetHeight();
          params_->SetColorMap(nullptr, 0);
          FinishLoad();
          loaded = true;
        }
      } catch (const EInvalidGraphic&) {
      } catch (const EOutOfMemory&) {
      }
    }
  }
  // A frame that could not be read is a failed load, whatever the reason.
  if (!loaded) Aborting = true;
  DoFinishWork();
  return loaded;
}

void TPictoraIO::CloseAviFile() {
  if (aviOutStream_) {
    AVISaveOptionsFree(1, &aviSaveOptions_);
    aviSaveOptions_ = nullptr;
    AVIStreamRelease(std::exchange(aviOutStream_, nullptr));
    if (aviFrames_) AVIStreamGetFrameClose(std::exchange(aviFrames_, nullptr));
    if (aviStream_) AVIStreamRelease(std::exchange(aviStream_, nullptr));
    if (aviFile_) AVIFileRelease(std::exchange(aviFile_, nullptr));
    return;
  }
  if (!aviFile_) return;
  if (aviFrames_) AVIStreamGetFrameClose(std::exchange(aviFrames_, nullptr));
  if (aviStream_) AVIStreamRelease(std::exchange(aviStream_, nullptr));
  AVIFileRelease(std::exchange(aviFile_, nullptr));
}
