// The GIF stream load of TPictoraIO: frame after frame composed on a canvas
// the size of the logical screen, as a viewer shows the animation at the
// wanted frame.
#include <algorithm>
#include <memory>
#include <vector>

#include <cstring>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/core/raster/vqzutils_pixelrows.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_gif.h"

TColor GifColorOf(TRGBPixel c) { return TColor(c.r) | TColor(c.g) << 8 | TColor(c.b) << 16; }

namespace {

// The frame's pixels that are not transparent replace the canvas's, clipped
// to the canvas. A GIF pixel is either transparent or opaque, so this is a
// copy: blending at full opacity would round the colours.
void GifDrawFrame(TVQBitmap& frame, TVQBitmap& canvas, int left, int top) {
  const int fw = frame.GetWidth(), fh = frame.GetHeight();
  const int x0 = std::max(left, 0), x1 = std::min<std::int64_t>(std::int64_t(left) + fw, canvas.GetWidth());
  const int y0 = std::max(top, 0), y1 = std::min<std::int64_t>(std::int64_t(top) + fh, canvas.GetHeight());
  if (x0 >= x1 || y0 >= y1) return;
  const TVQPixelFormat format = frame.GetPixelFormat();
  TVQBitmap* alpha = frame.HasAlphaChannel() && !frame.GetAlphaChannel()->Full ? frame.GetAlphaChannel() : nullptr;
  std::vector<TRGBPixel> colours(static_cast<std::size_t>(fw));
  std::vector<Byte> opaque(static_cast<std::size_t>(fw), 255);
  for (int y = y0; y < y1; ++y) {
    const int fy = y - top;
    Byte* out = canvas.GetScanline(y);
    if (!alpha && format == vqRGB24) {
      std::memcpy(out + 3 * x0, frame.GetScanline(fy) + 3 * (x0 - left), std::size_t(x1 - x0) * 3);
      continue;
    }
    VQColorRow(format, frame.GetScanline(fy), fw, frame.Palette(), colours.data());
    if (alpha) std::memcpy(opaque.data(), alpha->GetScanline(fy), std::size_t(fw));
    for (int x = x0; x < x1; ++x) {
      const std::size_t fx = std::size_t(x - left);
      if (!opaque[fx]) continue;
      std::memcpy(out + 3 * x, &colours[fx], 3);
    }
  }
}

}  // namespace

TVQGifComposer::TVQGifComposer() : budget_(VQResourceBudget()) {}

void TVQGifComposer::CanvasSize(int fw, int fh, int x, int y, int screenW, int screenH, int& cw, int& ch) const {
  int sw = std::max(screenW, fw), sh = std::max(screenH, fh);
  if (std::int64_t(sw) * sh > kGifWholeScreenPixels) {
    sw = int(std::clamp<std::int64_t>(std::int64_t(x) + fw, 0, screenW));
    sh = int(std::clamp<std::int64_t>(std::int64_t(y) + fh, 0, screenH));
  }
  cw = std::max({sw, fw, canvas_ ? canvas_->GetWidth() : 0});
  ch = std::max({sh, fh, canvas_ ? canvas_->GetHeight() : 0});
}

bool TVQGifComposer::Admit(const TGifStreamIndex& index, std::size_t Index) {
  if (Index >= index.Frames.size()) return false;
  const TGifStreamIndex::TFrame& f = index.Frames[Index];
  std::uint64_t work = GifFrameWork(f);
  // Growing the canvas copies it whole: frames placed to grow it a little
  // each time would cost its area again and again.
  if (canvas_) {
    int cw = 0, ch = 0;
    CanvasSize(f.Width, f.Height, f.Left, f.Top, index.Header[6] | index.Header[7] << 8,
               index.Header[8] | index.Header[9] << 8, cw, ch);
    if (cw > canvas_->GetWidth() || ch > canvas_->GetHeight()) work += std::uint64_t(cw) * std::uint64_t(ch);
  }
  if (work > budget_.MaxGifWork || work_ > budget_.MaxGifWork - work) return false;
  work_ += work;
  return true;
}

bool TVQGifComposer::Add(TVQBitmap& frame, bool opaque, const TIOParamsVals& p, std::uint64_t dataPixels) {
  const int fw = frame.GetWidth(), fh = frame.GetHeight();
  int cw = 0, ch = 0;
  CanvasSize(fw, fh, p.GifXPos, p.GifYPos, p.GifWinWidth, p.GifWinHeight, cw, ch);
  if (std::uint64_t(cw) > budget_.MaxPixels / std::uint64_t(std::max(ch, 1)) ||
      VQLoadFramePixels(cw, ch) > budget_.MaxLoadPixels)
    return false;
  const std::uint64_t filled = filled_ + dataPixels;
  const std::uint64_t area = std::uint64_t(cw) * std::uint64_t(ch);
  if (area > std::uint64_t(kGifWholeScreenPixels) && area > filled) return false;
  filled_ = filled;
  const TColor background = GifColorOf(p.GifBackground);
  if (canvas_ && prevDisposal_ == 2 && prevW_ > 0 && prevH_ > 0) {
    canvas_->FillRect(prevX_, prevY_, prevX_ + prevW_ - 1, prevY_ + prevH_ - 1, background);
    canvas_->GetAlphaChannel()->FillRect(prevX_, prevY_, prevX_ + prevW_ - 1, prevY_ + prevH_ - 1, 0);
  }
  if (!canvas_) {
    canvas_ = std::make_unique<TVQBitmap>();
    canvas_->SetLocation(vqMemoryBuffer);
    canvas_->Allocate(cw, ch, vqRGB24);
    canvas_->Fill(background);
    canvas_->GetAlphaChannel()->Fill(0);
  }
  if (canvas_->GetWidth() < cw || canvas_->GetHeight() < ch)
    canvas_->ResizeCanvas(std::max(cw, canvas_->GetWidth()), std::max(ch, canvas_->GetHeight()), background, 255, 0,
                          0);
  GifDrawFrame(frame, *canvas_, p.GifXPos, p.GifYPos);
  if (opaque || !frame.HasAlphaChannel())
    canvas_->GetAlphaChannel()->FillRect(p.GifXPos, p.GifYPos, p.GifXPos + fw - 1, p.GifYPos + fh - 1, 255);
  else
    frame.MergeAlphaRectTo(canvas_.get(), 0, 0, p.GifXPos, p.GifYPos, fw, fh);
  canvas_->GetAlphaChannel()->Full = false;
  prevX_ = p.GifXPos;
  prevY_ = p.GifYPos;
  prevW_ = fw;
  prevH_ = fh;
  // Disposal 3 (restore the previous picture) is left as 0 and 1 are: the
  // frame stays.
  prevDisposal_ = p.GifDisposalMethod;
  return true;
}

int TPictoraIO::LoadGifFrames(TStream* Stream, TVQProgressRec& progress) {
  TIOParamsVals& p = *params_;
  const std::int64_t start = Stream->Position();
  const int wanted = p.GifImageIndex;
  TVQProgressRec inner;
  if (wanted < 1) {
    inner = progress;
  } else {
    inner.Sender = progress.Sender;
    inner.Aborting = &Aborting;
  }
  // Every frame is read from the same stream: its blocks are walked once.
  TGifStreamIndex index;
  TVQGifComposer composer;
  // The last picture completed, copied to Image when the loop ends.
  TVQBitmap* picture = nullptr;
  std::unique_ptr<TVQBitmap> single;
  int count = 0;
  // The load keeps one picture, however many frames it walks; the frames'
  // work past what their data pays for is counted before each is decoded,
  // once the stream's index knows it.
  const TVQResourceBudget budget = VQResourceBudget();
  // Every frame walked decodes: the walk to the wanted one is one load's work.
  TVQLoadWork work;
  // One bitmap takes every frame in turn: making a bitmap costs more than
  // a frame of a few pixels.
  auto frame = std::make_unique<TVQBitmap>();
  frame->SetLocation(vqMemoryBuffer);
  for (int i = 0;; ++i) {
    if (i > 0 && (i >= budget.MaxFrames || !composer.Admit(index, std::size_t(i)))) {
      Aborting = true;
      break;
    }
    Stream->Seek(start, soBeginning);
    p.GifImageIndex = i;
    TVQFilterLoadArgs args;
    args.GifIndex = &index;
    args.Work = &work;
    TVQFilterLoad load = BuiltInFilter(ioGIF).Load;
    if (!load) {
      Aborting = true;
      break;
    }
    try {
      load(*Stream, frame.get(), &p, args, inner);
    } catch (...) {
      Aborting = true;
    }
    count = args.ImageCount;
    std::unique_ptr<TVQMask> mask = std::move(args.Mask);
    ApplyDefaultDpi();
    if (i == 0 && VQLoadFramePixels(frame->GetWidth(), frame->GetHeight()) > budget.MaxLoadPixels) Aborting = true;
    if (Aborting) break;
    // An opaque frame needs no alpha channel of its own: drawn, it covers
    // its place and makes it opaque, as all 255 would.
    const bool opaque = !mask || mask->Full;
    if (mask && (!opaque || count <= 1)) frame->GetAlphaChannel()->CopyFromMask(mask.get());
    mask.reset();
    if (count > 1) {
      if ((i == 0 && !composer.Admit(index, 0)) ||
          !composer.Add(*frame, opaque, p, GifFrameDataPixels(index.Frames[std::size_t(i)]))) {
        Aborting = true;
        break;
      }
      picture = composer.Canvas();
    } else if (count > 0) {
      // The only frame: the loop ends with it.
      single = std::move(frame);
      picture = single.get();
    }
    if (count > 0 && progress.OnProgress) progress.OnProgress(progress.Sender, int(i * (100.0 / count)));
    if (Aborting || i + 1 >= count || i == wanted) break;
  }
  p.GifImageIndex = wanted;
  // A stream that holds no picture (cut before its first image, or with a
  // damaged descriptor) is a failed load, not the previous picture again.
  if (!picture) {
    Aborting = true;
    return count;
  }
  image_->Assign(picture);
  if (AutoAdjustDPI) AdjustDpi();
  SetBackground(GifColorOf(p.GifHasTransparency ? p.GifTransparentColor : p.GifBackground));
  p.FileType = ioGIF;
  p.FileName.clear();
  FinishLoad();
  return count;
}
