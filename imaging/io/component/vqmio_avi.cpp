// The AVI load of TPictoraMIO: every frame of the file's first video
// stream as one entry.
#include <algorithm>
#include <climits>
#include <cmath>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/colour/pictoraproc_frames.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/vqmio.h"
#include "platform/sys/AviFile.h"

namespace {

// The bytes of the packed DIB a frame reader hands out: header, colour
// table, rows.
std::size_t MIODibSize(const void* dib) {
  const TVQDibHeader h = ReadDibHeader(dib, VQDibHeaderSize);
  std::size_t colours = h.ClrUsed;
  if (colours == 0 && h.BitCount <= 8) colours = std::size_t(1) << h.BitCount;
  std::size_t rows = h.SizeImage;
  if (rows == 0)
    rows = ((std::size_t(std::max(h.Width, 0)) * h.BitCount + 31) / 32) * 4 *
           std::size_t(std::abs(static_cast<long long>(h.Height)));
  return std::size_t(h.Size) + colours * 4 + rows;
}

// Bits per sample and samples per pixel of a frame's bit count.
void MIOAviSamples(int bits, TIOParamsVals& p) {
  switch (bits) {
    case 1:
    case 4:
    case 8:
      p.BitsPerSample = bits;
      p.SamplesPerPixel = 1;
      break;
    case 15:
      p.BitsPerSample = 5;
      p.SamplesPerPixel = 3;
      break;
    case 16:
    case 24:
    case 32:
      p.BitsPerSample = 8;
      p.SamplesPerPixel = 3;
      break;
    default:
      break;
  }
}

}  // namespace

void TPictoraMIO::LoadAvi(const std::string& FileName) {
  TLoadRun run(*this);
  if (!attachedView_) return;
  Aborting = false;
  work_ = TVQLoadWork();
  // Started once for the process, shared with the single-image loads.
  IOStartAviLibrary();
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  PGETFRAME frames = nullptr;
  auto release = [&] {
    if (frames) AVIStreamGetFrameClose(frames);
    if (stream) AVIStreamRelease(stream);
    if (file) AVIFileRelease(file);
  };
  AVISTREAMINFOA info;
  if (AVIFileOpenA(&file, FileName.c_str(), OF_READ, nullptr) != AVIERR_OK ||
      AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK ||
      AVIStreamInfo(stream, &info, sizeof info) != AVIERR_OK || !(frames = AVIStreamGetFrameOpen(stream, nullptr))) {
    release();
    Aborting = true;
    DoFinishWork();
    return;
  }
  const int frameCount = static_cast<int>(std::min<DWORD>(info.dwLength, INT_MAX));
  // A file may claim any number of frames; a load takes the budget's count.
  const TVQResourceBudget budget = VQResourceBudget();
  const int count = std::min(frameCount, std::max(budget.MaxFrames, 1));
  const std::uint64_t maxPixels = budget.MaxLoadPixels;
  // A header without a rate or a scale gives no time to divide.
  int delay = 0;
  if (info.dwRate && info.dwScale)
    delay = static_cast<int>(std::min(std::trunc(1000.0 * info.dwScale / info.dwRate), double(INT_MAX)));
  int pos = InsertionPoint();
  std::uint64_t stored = 0;
  // Every frame decodes and converts whole, whatever the store keeps of
  // it, and frames may share their data: each is charged to the load's
  // work, the first once it is decoded, the others before, at its size (a
  // stream's frames share the decoder's one picture).
  std::int64_t frameW = 0, frameH = 0;
  try {
    TLoadPaintLock paintLock(*this);
    for (int i = 0; i < count; ++i) {
      if (i > 0 && !work_.ChargeDecode(frameW, frameH)) {
        Aborting = true;
        break;
      }
      void* dib = AVIStreamGetFrame(frames, i);
      if (!dib) {
        Aborting = true;
        break;
      }
      if (i == 0) {
        const TVQDibHeader header = ReadDibHeader(dib, VQDibHeaderSize);
        frameW = header.Width;
        frameH = std::abs(std::int64_t(header.Height));
        if (!work_.ChargeDecode(frameW, frameH)) {
          Aborting = true;
          break;
        }
      }
      TVQBitmap frame;
      const int bits = FrameToBitmap(dib, MIODibSize(dib), &frame);
      stored += StoredFramePixels(frame.GetWidth(), frame.GetHeight(), false);
      if (stored > maxPixels) {
        Aborting = true;
        break;
      }
      attachedView_->InsertImage(pos);
      TIOParamsVals* p = GetParams(pos);
      if (!ViewStays() || !p) {
        Aborting = true;
        break;
      }
      attachedView_->SetImageBitmap(pos, &frame);
      if (!ViewStays()) break;
      // The store grows once for the whole video.
      if (i == 0 && count > 1)
        attachedView_->ReserveStoreSpace(count - 1, frame.GetWidth(), frame.GetHeight(), frame.GetBitCount());
      attachedView_->SetImageDelay(pos, delay);
      // Milliseconds here, where GIF blocks hold hundredths of a second.
      p->GifDelayTime = delay;
      MIOAviSamples(bits, *p);
      p->TiffImageIndex = p->GifImageIndex = p->DcxImageIndex = pos;
      p->SetDpiX(kIODefaultDpi);
      p->SetDpiY(kIODefaultDpi);
      p->Width = frame.GetWidth();
      p->Height = frame.GetHeight();
      p->FileName = FileName;
      p->FileType = 0;
      p->SetColorMap(nullptr, 0);
      if (OnProgress) OnProgress(this, static_cast<int>(static_cast<std::int64_t>(i) * 100 / count));
      // The handler may have closed the view.
      if (!ViewStays()) break;
      ++pos;
    }
  } catch (...) {
    // A frame the conversion refuses ends the load like a missing one.
    Aborting = true;
  }
  // A video without frames loaded nothing; one cut at the budget says so.
  if (count == 0 || count < frameCount) Aborting = true;
  release();
  if (attachedView_) {
    IVQViewLink* link = attachedView_->ViewLink();
    link->UpdateView();
    link->ImageChange();
  }
  DoFinishWork();
}
