// The image view's layers beyond layer 0: adding, removing, reordering and
// merging them, placing each on the image plane when their sizes are not
// kept in step (with the magnifier and the frames and grips the mouse uses),
// and the hit tests and grip arithmetic of moving and resizing one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/view/pictoraview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// Keeps the view's layers as owned TVQLayer objects in layers_, with currentLayer_ and
// movingLayer_ as indices that each list change must keep on the same layer; layer 0 can be
// neither removed nor moved. When layers are placed, DrawLayerPlaced may first magnify the back
// buffer under a layer. It then maps the layer's position to a screen box kept as ClientAreaBox,
// crops that box to the image plane, and renders it. LayerAt, LayerGripAt and DrawLayerFrame reuse
// that stored box, and ResizeLayerByGrip changes a layer's size and position from mouse moves.
// PvlRound and PvlTrunc turn doubles into ints, giving 0 for NaN and clamping out-of-range values
// to the int limits.
int PvlRound(double v) {
  if (!(v == v)) return 0;
  const double r = std::nearbyint(v);
  if (r >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// Truncates toward zero, so -2.7 gives -2 where PvlRound gives -3.
int PvlTrunc(double v) {
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// All four sides count as inside, so a box's right and bottom edges hit too.
bool PvlInside(const TRect& r, int x, int y) { return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom; }

}  // namespace

// A Width of 0 means the bitmap's own width; a nonzero Width stretches the layer to it.
int TPictoraView::LayerW(const TVQLayer* l) const { return l->Width != 0 ? l->Width : l->Bitmap->GetWidth(); }

int TPictoraView::LayerH(const TVQLayer* l) const { return l->Height != 0 ? l->Height : l->Bitmap->GetHeight(); }

// ---- the list ---------------------------------------------------------------------------

int TPictoraView::AddLayer(TVQBitmap* bitmap, bool useIt) {
  // Without a bitmap to take over, an empty layer bitmap is given 1x1 RGB24 so a new layer has a
  // size.
  std::unique_ptr<TVQLayer> layer;
  if (bitmap && useIt) {
    layer = std::make_unique<TVQLayer>(bitmap, true);
  } else {
    layer = std::make_unique<TVQLayer>(bitmap, false);
    if (layer->Bitmap->IsEmpty()) layer->Bitmap->Allocate(1, 1, vqRGB24);
  }
  layers_.push_back(std::move(layer));
  Update();
  // The new layer's index is the last position.
  return LayerCount() - 1;
}

void TPictoraView::RemoveLayer(int index) {
  // Layer 0 and indices out of range are ignored.
  if (index <= 0 || index >= LayerCount()) return;
  // Removing the current layer makes the one below it current; later indices shift down after the
  // erase, so current 3 with layer 1 removed becomes 2.
  if (index == currentLayer_) SetCurrentLayer(index - 1);
  if (movingLayer_ == index) movingLayer_ = -1;
  layers_.erase(layers_.begin() + index);
  if (currentLayer_ > index) --currentLayer_;
  Update();
}

void TPictoraView::MoveLayer(int from, int to) {
  if (from <= 0 || to <= 0 || from >= LayerCount() || to >= LayerCount() || from == to) return;
  // The current layer gets image_ back and is then found again by pointer: with [0, A, B, C],
  // current B and a move from 1 to 3, the list becomes [0, B, C, A] and current becomes 1.
  layers_[std::size_t(currentLayer_)]->Bitmap = image_;
  TVQLayer* current = layers_[std::size_t(currentLayer_)].get();
  std::unique_ptr<TVQLayer> moved = std::move(layers_[std::size_t(from)]);
  layers_.erase(layers_.begin() + from);
  layers_.insert(layers_.begin() + to, std::move(moved));
  for (int i = 0; i < LayerCount(); ++i)
    if (layers_[std::size_t(i)].get() == current) currentLayer_ = i;
  Update();
}

void TPictoraView::MergeLayers(int below, int above) {
  if (below < 0 || above <= below || above >= LayerCount()) return;
  SyncLayers();
  TVQLayer* lo = layers_[std::size_t(below)].get();
  TVQLayer* hi = layers_[std::size_t(above)].get();
  TVQBitmap* dst = lo->Bitmap;
  TVQBitmap* src = hi->Bitmap;
  if (dst->GetPixelFormat() != vqRGB24) dst->SetPixelFormat(vqRGB24);
  // The upper layer is drawn at its offset from the lower one and stretched to its layer size:
  // lower at (10, 10) and upper at (30, 15) place it at (20, 5).
  const int x = hi->PosX - lo->PosX, y = hi->PosY - lo->PosY;
  const int w = LayerW(hi), h = LayerH(hi);
  if (hi->Visible && w > 0 && h > 0 && !src->IsEmpty()) {
    std::vector<Byte*> rows;
    std::vector<int> xt, yt;
    src->RenderToTVQBitmap(dst, rows, xt, yt, nullptr, x, y, w, h, 0, 0, src->GetWidth(), src->GetHeight(),
                           src->HasAlphaChannel(), false, hi->Transparency, rfNone, true, hi->Operation);
    // What the upper layer covers becomes as opaque as it was there.
    if (dst->HasAlphaChannel()) {
      TVQBitmap* da = dst->GetAlphaChannel();
      TVQBitmap* sa = src->HasAlphaChannel() ? src->GetAlphaChannel() : nullptr;
      const int sw = src->GetWidth(), sh = src->GetHeight();
      for (int j = std::max(0, y); j < std::min(dst->GetHeight(), y + h); ++j) {
        Byte* d = da->GetScanline(j);
        // Nearest-neighbour row mapping: h 200, sh 100 and j - y = 51 give source row 25.
        const int sj = int(Int64(j - y) * sh / h);
        std::vector<Byte> srow;
        if (sa) srow.assign(sa->GetScanline(sj), sa->GetScanline(sj) + sw);
        for (int i = std::max(0, x); i < std::min(dst->GetWidth(), x + w); ++i) {
          const int si = int(Int64(i - x) * sw / w);
          // Coverage is the source alpha, or 255 without an alpha channel, scaled by Transparency.
          const int a = (sa ? srow[std::size_t(si)] : 255) * hi->Transparency / 255;
          // Alpha only rises toward 255: d 100 and a 128 give 100 + 155 * 128 / 255 = 177.
          d[i] = Byte(d[i] + (255 - d[i]) * a / 255);
        }
      }
    }
  }
  // The same index bookkeeping as RemoveLayer, now for the merged-away upper layer.
  if (above == currentLayer_) SetCurrentLayer(below);
  if (movingLayer_ == above) movingLayer_ = -1;
  layers_.erase(layers_.begin() + above);
  if (currentLayer_ > above) --currentLayer_;
  Update();
}

// ---- hit tests and grips -------------------------------------------------------------------

void TPictoraView::LayerGripBoxes(const TRect& r, TRect boxes[8]) {
  // Eight 8x8 boxes, the corners first and then the side midpoints; LayerGripAt returns box i as
  // vqTopLeft + i.
  const int mx = r.Left + (r.Right - r.Left) / 2, my = r.Top + (r.Bottom - r.Top) / 2;
  const TPoint pts[8] = {{r.Left, r.Top},  {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom},
                         {r.Left, my},     {r.Right, my},    {mx, r.Top},         {mx, r.Bottom}};
  for (int i = 0; i < 8; ++i) boxes[i] = TRect{pts[i].X - 4, pts[i].Y - 4, pts[i].X + 4, pts[i].Y + 4};
}

int TPictoraView::LayerAt(int x, int y) {
  // The search runs top down, so the uppermost layer whose last drawn box holds the point wins; it
  // returns -1 if none does.
  for (int i = LayerCount() - 1; i >= 0; --i)
    if (PvlInside(layers_[std::size_t(i)]->ClientAreaBox, x, y)) return i;
  return -1;
}

TVQGrip TPictoraView::LayerGripAt(int x, int y) {
  TRect boxes[8];
  LayerGripBoxes(GetCurrentLayer()->ClientAreaBox, boxes);
  // The first box that holds the point decides; inclusive edges make each box 9x9 points.
  for (int i = 0; i < 8; ++i)
    if (PvlInside(boxes[i], x, y)) return TVQGrip(vqTopLeft + i);
  return vqNone;
}

void TPictoraView::ResizeLayerByGrip(int x, int y, bool constrain) {
  TVQLayer* l = GetCurrentLayer();
  const int w = LayerW(l), h = LayerH(l);
  const int c = ScreenToBitmapX(x), r = ScreenToBitmapY(y);
  // Measured from the previous mouse position, so each move adds its own step.
  const int c0 = ScreenToBitmapX(lastUnclamped_.X), r0 = ScreenToBitmapY(lastUnclamped_.Y);
  const int left = ScreenToBitmapX(l->ClientAreaBox.Left), top = ScreenToBitmapY(l->ClientAreaBox.Top);
  TVQGrip grip = layerGrip_;
  // With constrain on a right or bottom grip, the width runs from the left edge to the mouse and
  // the height follows the bitmap's shape: 400x300 at width 200 gives height 150; bw of at least 1
  // keeps the division safe from zero.
  if (constrain && (grip == vqBottomRight || grip == vqRightSide || grip == vqBottomSide)) {
    // The new height follows the new width in the bitmap's proportion.
    l->Width = std::max(1, c - left);
    const int bw = std::max(l->Bitmap->GetWidth(), 1), bh = l->Bitmap->GetHeight();
    l->Height = std::max(1, PvlTrunc(double(l->Width) * bh / bw));
    return;
  }
  switch (grip) {
    case vqTopLeft:
      // Moving the mouse 5 right makes width 100 into 95 and PosX gains 5; the position moves only
      // while the size is above 1, so the opposite corner stays put.
      l->Width = std::max(1, w - (c - c0));
      l->Height = std::max(1, h + r0 - r);
      if (l->Width > 1) l->PosX += c - c0;
      if (l->Height > 1) l->PosY += r - r0;
      break;
    case vqTopRight:
      // The top-right grip sets the width, then falls into the top side case for the height and
      // top.
      l->Width = std::max(1, w + c - c0);
      [[fallthrough]];
    case vqTopSide:
      l->Height = std::max(1, h + r0 - r);
      if (l->Height > 1) l->PosY += r - r0;
      break;
    case vqBottomRight:
      // Bottom-right and the right side measure from the layer's own edge to the mouse instead of
      // adding a step.
      l->Width = std::max(1, c - left);
      l->Height = std::max(1, r - top);
      break;
    case vqBottomLeft:
      l->Width = std::max(1, w - (c - c0));
      l->Height = std::max(1, h + r - r0);
      if (l->Width > 1) l->PosX += c - c0;
      break;
    case vqLeftSide:
      l->Width = std::max(1, w - (c - c0));
      if (l->Width > 1) l->PosX += c - c0;
      break;
    case vqRightSide: l->Width = std::max(1, c - left); break;
    case vqBottomSide: l->Height = std::max(1, h + r - r0); break;
    default: break;
  }
}

// ---- drawing placed layers ----------------------------------------------------------------

void TPictoraView::MagnifyUnder(TVQLayer* layer, TBitmap* buffer) {
  TVQBitmap* bmp = layer->Bitmap;
  // The bitmap is reallocated as RGB24 at the layer size when the size or the format differs.
  if ((layer->Width != 0 && layer->Width != bmp->GetWidth()) ||
      (layer->Height != 0 && layer->Height != bmp->GetHeight()) || bmp->GetPixelFormat() != vqRGB24)
    bmp->Allocate(layer->Width != 0 ? layer->Width : std::max(bmp->GetWidth(), 1),
                  layer->Height != 0 ? layer->Height : std::max(bmp->GetHeight(), 1), vqRGB24);
  if (bmp->Location() != vqTBitmap) bmp->SetLocation(vqTBitmap);
  const int w = bmp->GetWidth(), h = bmp->GetHeight();
  if (w <= 0 || h <= 0) return;
  // The area sampled in the back buffer is w / factor by h / factor screen pixels, centred on the
  // layer's screen centre: w 200, scale_ 1 and Magnification 2 sample 100 pixels across, shown
  // twice as large.
  const double factor = layer->Magnification / scale_;
  const int cx = BitmapToScreenX(layer->PosX) + PvlRound(w * scale_ / 2);
  const int cy = BitmapToScreenY(layer->PosY) + PvlRound(h * scale_ / 2);
  const int sw = std::max(1, PvlTrunc(w / factor)), sh = std::max(1, PvlTrunc(h / factor));
  const int sx = cx - sw / 2, sy = cy - sh / 2;
  const int bw = buffer->Width(), bh = buffer->Height();
  for (int j = 0; j < h; ++j) {
    Byte* d = bmp->GetScanline(j);
    // Nearest-neighbour sampling, clamped to the buffer edges, copies 3 bytes per pixel.
    const int by = std::clamp(sy + int(Int64(j) * sh / h), 0, bh - 1);
    const Byte* s = static_cast<const Byte*>(buffer->ScanLine(by));
    for (int i = 0; i < w; ++i) {
      const int bx = std::clamp(sx + int(Int64(i) * sw / w), 0, bw - 1);
      std::memcpy(d + 3 * i, s + 3 * bx, 3);
    }
  }
  TVQBitmap* alpha = bmp->GetAlphaChannel();
  // MagnifyShape 0 leaves the whole rectangle opaque; any other value leaves only an ellipse.
  if (layer->MagnifyShape == 0) {
    alpha->Fill(255);
  } else {
    alpha->Fill(0);
    // The ellipse through the bitmap's outer pixels, from (0, 0) to (w - 1, h - 1).
    const double rx = (w - 1) / 2.0, ry = (h - 1) / 2.0;
    for (int j = 0; j < h; ++j) {
      Byte* a = alpha->GetScanline(j);
      const double dy = ry > 0 ? (j - ry) / ry : 0;
      // The ellipse's half-width at a row is rx * sqrt(1 - dy^2): with w = h = 11, row 5 covers
      // columns 0 to 10 and row 0 only column 5; the epsilons keep exact boundary hits.
      const double span = dy * dy <= 1 ? rx * std::sqrt(1 - dy * dy) : -1;
      if (span < 0) continue;
      const int x0 = std::max(0, int(std::ceil(rx - span - 1e-9)));
      const int x1 = std::min(w - 1, int(std::floor(rx + span + 1e-9)));
      if (x0 <= x1) std::memset(a + x0, 255, std::size_t(x1 - x0 + 1));
    }
  }
}

void TPictoraView::DrawLayerPlaced(TVQLayer* layer, int index, TBitmap* buffer, std::vector<Byte*>& rows,
                                   const TRect& clip) {
  // Only layers above 0 with Magnification of at least 1 magnify, sampling what the buffer holds
  // so far.
  if (index > 0 && layer->Magnify && layer->Magnification >= 1) MagnifyUnder(layer, buffer);
  TVQBitmap* bmp = layer->Bitmap;
  const int lw = LayerW(layer), lh = LayerH(layer);
  TRect box{BitmapToScreenX(layer->PosX), BitmapToScreenY(layer->PosY), BitmapToScreenX(layer->PosX + lw),
            BitmapToScreenY(layer->PosY + lh)};
  // The screen box is stored for hit tests and frames.
  layer->ClientAreaBox = box;
  int sx = 0, sy = 0, sw = bmp->GetWidth(), sh = bmp->GetHeight();
  TRect dst = box;
  // A cropped layer loses its parts outside the image from both source and destination: a bitmap
  // 200 wide shown 100 wide at PosX -25 skips 50 source columns, and the destination starts at
  // image x 0.
  if (layer->Cropped && lw > 0 && lh > 0) {
    if (layer->PosX < 0) {
      sx = PvlTrunc(double(bmp->GetWidth()) / lw * -layer->PosX);
      sw -= sx;
      dst.Left = BitmapToScreenX(0);
    }
    if (layer->PosY < 0) {
      sy = PvlTrunc(double(bmp->GetHeight()) / lh * -layer->PosY);
      sh -= sy;
      dst.Top = BitmapToScreenY(0);
    }
    const int endX = layer->PosX + lw, endY = layer->PosY + lh;
    if (endX > imageWidth_) {
      // Overflow on the right keeps the visible share of the source: PosX 50, lw 100 and
      // imageWidth_ 120 keep 70 / 100 of sw.
      sw = PvlTrunc(double(sw) * (imageWidth_ - std::max(layer->PosX, 0)) / (endX - std::max(layer->PosX, 0)));
      dst.Right = BitmapToScreenX(imageWidth_);
    }
    if (endY > imageHeight_) {
      sh = PvlTrunc(double(sh) * (imageHeight_ - std::max(layer->PosY, 0)) / (endY - std::max(layer->PosY, 0)));
      dst.Bottom = BitmapToScreenY(imageHeight_);
    }
  }
  if (sw > 0 && sh > 0 && dst.Width() > 0 && dst.Height() > 0) {
    // The zoom filter applies only once filterCountdown_ is below 1 and the layer is stretched or
    // zoom_ is not 100; otherwise rfNone.
    const TResampleFilter filter =
        filterCountdown_ < 1 && (layer->Width != 0 || layer->Height != 0 || zoom_ != 100) ? zoomFilter_ : rfNone;
    std::vector<int> xt, yt;
    bmp->RenderToTBitmap(buffer, rows, xt, yt, &clip, dst.Left, dst.Top, dst.Width(), dst.Height(), sx, sy, sw, sh,
                         enableAlpha_, false, layer->Transparency, filter, true, layer->Operation);
  }
}

void TPictoraView::DrawLayerFrame(TVQLayer* layer, int index, TCanvas* canvas) {
  // With VisibleFrame off, neither the frame nor the grips are drawn.
  if (!layer->VisibleFrame) return;
  const bool moving = (mouseInteract_ & (MouseBit(miMoveLayers) | MouseBit(miResizeLayers))) != 0;
  const TRect& r = layer->ClientAreaBox;
  // A dotted, inverted outline marks the current layer in move or resize mode, or any other layer
  // when ShowAllLayerFrames is set.
  if ((index == currentLayer_ && moving) || (index != currentLayer_ && ShowAllLayerFrames)) {
    canvas->Pen()->SetStyle(psDot);
    canvas->Pen()->SetMode(pmNot);
    canvas->Pen()->SetWidth(1);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(r);
    canvas->Brush()->SetStyle(bsSolid);
  }
  if (index == currentLayer_ && (mouseInteract_ & MouseBit(miResizeLayers)) && !layer->Locked) {
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetMode(pmCopy);
    canvas->Pen()->SetColor(clBlack);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clWhite);
    TRect boxes[8];
    LayerGripBoxes(r, boxes);
    // Each box is widened by one at the right and bottom to paint the same inclusive box that
    // LayerGripAt tests.
    for (const TRect& b : boxes) canvas->Rectangle(b.Left, b.Top, b.Right + 1, b.Bottom + 1);
  }
  // The pen goes back to solid copy mode for later drawing.
  canvas->Pen()->SetMode(pmCopy);
  canvas->Pen()->SetStyle(psSolid);
}
