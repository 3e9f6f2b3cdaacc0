// The multi-frame stream loads of TPictoraMIO: GIF, TIFF, icon and DCX
// files, one entry per frame, each read from the same stream position into
// the block the entry's insertion created.
#include <algorithm>
#include <climits>
#include <memory>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/io/component/pictoraio_gif.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/bmpfilt_ico.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/rtl/core/Exceptions.h"

namespace {

// Resolutions below 2 become the library's default.
void MIODefaultDpi(TIOParamsVals& p) {
  if (p.DpiX() < 2) p.SetDpiX(kIODefaultDpi);
  if (p.DpiY() < 2) p.SetDpiY(kIODefaultDpi);
}

int MIOFileType(int kind) {
  static constexpr int kTypes[] = {ioGIF, ioTIFF, ioICO, ioDCX};
  return kTypes[kind];
}

}  // namespace

std::uint64_t TPictoraMIO::StoredFramePixels(std::int64_t width, std::int64_t height, bool bilevel) const {
  // Sides past an int are no picture a view stores; they count whole.
  if (!attachedView_ || width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
    return VQLoadFramePixels(width, height, bilevel);
  int w = int(width), h = int(height);
  attachedView_->StoredSize(w, h);
  // A reduced picture is stored in colour.
  return VQLoadFramePixels(w, h, bilevel && w == width && h == height);
}

void TPictoraMIO::LoadFrames(TLoadKind kind, TStream& Stream, TVQProgressRec& progress) {
  // The pages' decodes, and their JPEG strips and tiles, share one load's work.
  work_ = TVQLoadWork();
  const std::int64_t start = Stream.Position();
  const int fileType = MIOFileType(static_cast<int>(kind));
  const TVQFilterLoad load = BuiltInFilter(fileType).Load;
  if (!load) {
    Aborting = true;
    return;
  }
  // The counts the icon and DCX readers do not give are taken first, with
  // what the budget lets a load take of them, each picture counted as the
  // loop below counts it.
  const TVQFrameCharge charge = [this](std::int64_t w, std::int64_t h, bool bilevel) {
    return StoredFramePixels(w, h, bilevel);
  };
  int count = 0, listed = 0;
  if (kind == TLoadKind::Icon) {
    listed = ReadIcoCount(&Stream);
    count = ReadIcoLoadCount(&Stream, charge);
  }
  if (kind == TLoadKind::Dcx) {
    listed = CountDcxPages(&Stream);
    count = CountDcxLoadablePages(&Stream, charge);
  }
  // No images a load may take (or no such file at all): nothing is loaded.
  if ((kind == TLoadKind::Icon || kind == TLoadKind::Dcx) && count <= 0) {
    Aborting = true;
    return;
  }
  int pos = InsertionPoint();
  // A file may claim any number of frames; a load takes the budget's count
  // and keeps its pixels, every entry counted as VQLoadFramePixels says at
  // the size the view stores it, whatever the kind of file: the same
  // frames as GIF, TIFF or DCX fill a store of thumbnails alike. GIF frames
  // are composed, their work counted against MaxGifWork as a single-image
  // load counts it.
  const TVQResourceBudget budget = VQResourceBudget();
  const int maxFrames = std::max(budget.MaxFrames, 1);
  TGifStreamIndex gifIndex;
  TTiffStreamIndex tiffIndex;
  TVQGifComposer composer;
  int delay = 100;
  std::uint64_t stored = 0;
  std::unique_ptr<TVQBitmap> frame;
  for (int k = 0;; ++k) {
    // A GIF frame the index knows is counted before it is decoded, what
    // it keeps at least at its own size.
    if (kind == TLoadKind::Gif && k > 0 && std::size_t(k) < gifIndex.Frames.size()) {
      const TGifStreamIndex::TFrame& f = gifIndex.Frames[std::size_t(k)];
      if (stored + StoredFramePixels(f.Width, f.Height, false) > budget.MaxLoadPixels ||
          (count > 1 && !composer.Admit(gifIndex, std::size_t(k)))) {
        Aborting = true;
        break;
      }
    }
    attachedView_->InsertImage(pos);
    if (!ViewStays()) break;
    TIOParamsVals* p = GetParams(pos);
    if (!p) {
      // The view took no entry there; nothing can be stored.
      Aborting = true;
      break;
    }
    p->ClearMetadata();
    switch (kind) {
      case TLoadKind::Gif: p->GifImageIndex = k; break;
      case TLoadKind::Tiff: p->TiffImageIndex = k; break;
      case TLoadKind::Icon: p->IcoImageIndex = k; break;
      case TLoadKind::Dcx: p->DcxImageIndex = k; break;
    }
    Stream.Seek(start, soBeginning);
    // A GIF frame goes into the bitmap of the frame before (making a bitmap
    // costs more than a frame of a few pixels); each allocation of it
    // starts afresh, without the alpha channel.
    if (!frame || kind != TLoadKind::Gif) {
      frame = std::make_unique<TVQBitmap>();
      frame->SetLocation(vqMemoryBuffer);
    }
    TVQFilterLoadArgs args;
    if (kind == TLoadKind::Gif) args.GifIndex = &gifIndex;
    if (kind == TLoadKind::Tiff) args.TiffIndex = &tiffIndex;
    args.Work = &work_;
    try {
      load(Stream, frame.get(), p, args, progress);
    } catch (...) {
      // The entry that was to hold the frame goes with the load.
      if (attachedView_) attachedView_->DeleteImage(pos);
      throw;
    }
    // The reader's progress events may have closed the view.
    if (!ViewStays()) break;
    if (kind == TLoadKind::Gif || kind == TLoadKind::Tiff) count = args.ImageCount;
    const bool opaque = !args.Mask || args.Mask->Full;
    if (args.Mask && !(kind == TLoadKind::Gif && count > 1 && opaque))
      frame->GetAlphaChannel()->CopyFromMask(args.Mask.get());
    args.Mask.reset();
    if (!Aborting) {
      if (kind == TLoadKind::Tiff || kind == TLoadKind::Dcx) MIODefaultDpi(*p);
      if (kind != TLoadKind::Icon && AutoAdjustDPI) {
        TVQBitmap* adjusted = AdjustBitmapDpi(frame.get(), p, FilteredAdjustDPI);
        if (adjusted != frame.get()) frame.reset(adjusted);
      }
    }
    TVQBitmap* picture = frame.get();
    if (!Aborting && kind == TLoadKind::Gif && count > 1) {
      if ((k > 0 || composer.Admit(gifIndex, 0)) &&
          composer.Add(*frame, opaque, *p, GifFrameDataPixels(gifIndex.Frames[std::size_t(k)])))
        picture = composer.Canvas();
      else
        Aborting = true;
    }
    p->TiffImageIndex = p->GifImageIndex = p->DcxImageIndex = pos;
    if (kind == TLoadKind::Icon) p->IcoImageIndex = pos;
    p->FileType = fileType;
    p->FileName.clear();
    if (Aborting) {
      attachedView_->DeleteImage(pos);
      break;
    }
    stored += StoredFramePixels(picture->GetWidth(), picture->GetHeight(), picture->GetPixelFormat() == vqBits1);
    if (stored > budget.MaxLoadPixels) {
      attachedView_->DeleteImage(pos);
      Aborting = true;
      break;
    }
    if (count <= 0) {
      // The reader found no frame at all: nothing was loaded.
      attachedView_->DeleteImage(pos);
      Aborting = true;
      break;
    }
    if (kind == TLoadKind::Gif) {
      if (p->GifDelayTime > 0) delay = p->GifDelayTime * 10;
      attachedView_->SetImageBackground(pos, GifColorOf(p->GifBackground));
    }
    try {
      attachedView_->SetImageBitmap(pos, picture);
    } catch (const Exception&) {
      // The view's store has no room left (the disk, or the budget of
      // temporary bytes): the load ends with the frames stored so far.
      attachedView_->DeleteImage(pos);
      Aborting = true;
      break;
    }
    if (!ViewStays()) break;
    attachedView_->SetImageDelay(pos, kind == TLoadKind::Gif ? delay : 100);
    ReportProgress(&progress, static_cast<int>(static_cast<std::int64_t>(k) * 100 / count));
    if (!ViewStays() || Aborting) break;
    // The frames past the budget are left out, and the load says so.
    if (k + 1 >= count) {
      if ((kind == TLoadKind::Tiff && tiffIndex.Truncated) || count < listed) Aborting = true;
      break;
    }
    if (k + 1 >= maxFrames) {
      Aborting = true;
      break;
    }
    ++pos;
  }
}
