// The composition of an animated GIF's frames as a viewer shows them, shared
// by the single-image load (which stops at the wanted frame) and the
// multi-image load (which keeps every composed frame).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"

class TIOParamsVals;
struct TGifStreamIndex;

// A logical screen up to this size is composed whole, as a viewer shows
// it; a larger one only as far as the frames drawn so far reach, so a screen
// a file merely claims costs nothing. A canvas past this size must also be
// one the frames' data can fill: frames of a few codes each, far apart or
// crossing, cannot make a canvas of megapixels of background.
constexpr std::int64_t kGifWholeScreenPixels = std::int64_t(1) << 22;

// A 24-bit canvas with its alpha channel, whatever the frames' own formats,
// so a two-colour or paletted frame amid others does not restart the
// picture. Disposal 2 clears the frame's place to the background (alpha 0)
// before the next frame; the other methods leave the canvas as it is. The
// canvas is what a load keeps, and the work of the frames is counted
// against the budget's MaxGifWork; the budget is read when the composer is
// made.
class TVQGifComposer {
 public:
  TVQGifComposer();
  // Counts frame Index of the stream's index against MaxGifWork before it
  // is decoded: GifFrameWork, and the canvas's new area when the frame
  // would grow it. False, with nothing counted, past the budget.
  bool Admit(const TGifStreamIndex& index, std::size_t Index);
  // Draws the frame at the block's GifXPos and GifYPos over the canvas
  // (grown to the frame's size and to GifWinWidth x GifWinHeight, or for a
  // screen past kGifWholeScreenPixels to the part of it the frame reaches).
  // An opaque frame's alpha channel is not read; another's 0 values leave
  // the canvas's pixels. dataPixels: the most pixels the frame's data can
  // decode to (GifFrameDataPixels). False, with nothing drawn, when the
  // canvas would grow past the resource budget's pixels (MaxPixels, or
  // MaxLoadPixels as VQLoadFramePixels counts it), or past
  // kGifWholeScreenPixels and past what the frames' data, summed over the
  // frames so far and this one, can fill.
  bool Add(TVQBitmap& frame, bool opaque, const TIOParamsVals& params, std::uint64_t dataPixels);
  // The picture so far; nil before the first frame.
  TVQBitmap* Canvas() const { return canvas_.get(); }
  // The work counted so far.
  std::uint64_t Work() const { return work_; }

 private:
  // The canvas's size once a frame of fw x fh at (x, y) is drawn on a
  // screen of screenW x screenH.
  void CanvasSize(int fw, int fh, int x, int y, int screenW, int screenH, int& cw, int& ch) const;
  std::unique_ptr<TVQBitmap> canvas_;
  std::uint64_t filled_ = 0;  // what the frames' data can fill, summed
  std::uint64_t work_ = 0;
  TVQResourceBudget budget_;
  int prevX_ = 0, prevY_ = 0, prevW_ = 0, prevH_ = 0;
  Byte prevDisposal_ = 0;
};

// The colour of a GIF palette entry.
TColor GifColorOf(TRGBPixel c);
