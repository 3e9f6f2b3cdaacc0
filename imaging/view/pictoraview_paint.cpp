// The image view's painting: the back buffer is composed from the
// background and the layers only when something changed, and the window is
// refreshed from it by the blit the screen's depth calls for.
#include <algorithm>
#include <string>

#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_dib.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"

namespace {

// The complement of a colour as the screen shows it.
TColor PvpComplement(TColor c) { return TColor(~ColorToRGB(c) & 0x00FFFFFF); }

// Leaves the brush solid and set to the given colour. Later hatch and chessboard steps rely on
// this and switch the style back to solid when they finish.
void PvpFillSolid(TCanvas* canvas, const TRect& r, TColor colour) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(colour);
  canvas->FillRect(r);
}

}  // namespace

// Fills the area from (left, top) spanning width by height in one of the background styles.
// imageRect is read only by the cropped styles, which draw around the image's screen box. A null
// canvas or an empty area paints nothing.
void PaintBackground(TComponentState state, TCanvas* canvas, TVQBackgroundStyle style, TColor gradientEnd,
                     TBrushStyle chessBrush, int chessSize, const TRect& imageRect, int left, int top, int width,
                     int height, TColor background) {
  if (!canvas || width <= 0 || height <= 0) return;
  const TRect area{left, top, left + width, top + height};
  const bool designing = (state & csDesigning) != 0;
  switch (style) {
    case vqbsSolid: PvpFillSolid(canvas, area, background); break;
    case vqbsHorizontal:
    case vqbsVertical:
    case vqbsFDiagonal:
    case vqbsBDiagonal:
    case vqbsCross:
    case vqbsDiagCross: {
      // The gaps get a colour of their own, so a recomposed buffer never
      // keeps old pixels between the hatch lines.
      PvpFillSolid(canvas, area, clWhite);
      static constexpr TBrushStyle kHatch[] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                                               bsDiagCross};
      // The index is style minus vqbsHorizontal, so it relies on the six hatch styles being
      // consecutive in this order.
      canvas->Brush()->SetStyle(kHatch[style - vqbsHorizontal]);
      canvas->Brush()->SetColor(background);
      // With a transparent background mode, the gaps between hatch lines keep the white painted
      // under them instead of the device context's background colour.
      SetBkMode(canvas->Handle(), TRANSPARENT);
      canvas->FillRect(area);
      // The solid style is restored so that later FillRect calls on this canvas are not hatched.
      canvas->Brush()->SetStyle(bsSolid);
      break;
    }
    case vqbsChessboard: {
      // A size of zero or less would make both loops step by nothing and never end, so one pixel
      // is the least.
      const int size = std::max(chessSize, 1);
      // Cell (row, col) takes colours[(row + col) & 1], so the top-left cell gets the complement.
      // With a white background, cells alternate between black and white.
      const TColor colours[2] = {PvpComplement(background), background};
      // A hatched chess brush leaves gaps inside each cell, so the area gets a white base first.
      if (chessBrush != bsSolid) PvpFillSolid(canvas, area, clWhite);
      for (int y = top, row = 0; y < top + height; y += size, ++row)
        for (int x = left, col = 0; x < left + width; x += size, ++col) {
          canvas->Brush()->SetStyle(chessBrush);
          canvas->Brush()->SetColor(colours[(row + col) & 1]);
          // The last row and column are cut at the area's edge. With width 100 and size 16, the
          // last cell runs from x 96 to 100 instead of 112.
          canvas->FillRect(TRect{x, y, std::min(x + size, left + width), std::min(y + size, top + height)});
        }
      canvas->Brush()->SetStyle(bsSolid);
      break;
    }
    case vqbsDiagonals:
      PvpFillSolid(canvas, area, background);
      canvas->Pen()->SetStyle(psSolid);
      canvas->Pen()->SetMode(pmCopy);
      canvas->Pen()->SetWidth(1);
      canvas->Pen()->SetColor(PvpComplement(background));
      canvas->MoveTo(left, top);
      canvas->LineTo(left + width, top + height);
      // LineTo leaves out its end point. Starting one pixel in from the right and ending one pixel
      // past the left makes this diagonal cover the same columns as the first one, in mirror
      // image.
      canvas->MoveTo(left + width - 1, top);
      canvas->LineTo(left - 1, top + height);
      break;
    case vqbsCropped:
    case vqbsCropShadow: {
      // In design mode every cropped style shows only the plain background.
      if (designing) {
        PvpFillSolid(canvas, area, background);
        break;
      }
      PvpFillSolid(canvas, area, clBtnFace);
      // An image box under two pixels in either direction gets only the button-face fill, with no
      // edge or shadow.
      if (imageRect.Width() < 2 || imageRect.Height() < 2) break;
      if (style == vqbsCropped) {
        // The box is grown by the screen's edge sizes, so the sunken edge lies around the image
        // rather than over it.
        RECT r{imageRect.Left - VQViewScreen().EdgeX, imageRect.Top - VQViewScreen().EdgeY,
               imageRect.Right + VQViewScreen().EdgeX, imageRect.Bottom + VQViewScreen().EdgeY};
        DrawEdge(canvas->Handle(), &r, EDGE_SUNKEN, BF_RECT);
      } else {
        // Five graded lines along the right side and the bottom, starting a
        // few pixels in from the top-left corner.
        constexpr int kDepth = 5, kInset = 5;
        for (int i = 0; i < kDepth; ++i) {
          // Grey levels 64, 96, 128, 160 and 192 for i from 0 to 4: the shadow is darkest next to
          // the image and lightens outwards.
          const int g = 64 + i * 32;
          canvas->Pen()->SetStyle(psSolid);
          canvas->Pen()->SetMode(pmCopy);
          canvas->Pen()->SetWidth(1);
          // The same level goes into each byte, giving a grey.
          canvas->Pen()->SetColor(TColor(g | g << 8 | g << 16));
          canvas->MoveTo(imageRect.Right + i, imageRect.Top + kInset + i);
          // Ending one row lower makes the vertical line reach the row its matching horizontal
          // line is drawn on, since LineTo leaves out its end pixel.
          canvas->LineTo(imageRect.Right + i, imageRect.Bottom + i + 1);
          canvas->MoveTo(imageRect.Left + kInset + i, imageRect.Bottom + i);
          canvas->LineTo(imageRect.Right + i, imageRect.Bottom + i);
        }
      }
      break;
    }
    case vqbsGradient: {
      // ColorToRGB turns system colours into plain RGB values before they are split into bytes.
      const TColor a = ColorToRGB(background), b = ColorToRGB(gradientEnd);
      TRIVERTEX v[2]{};
      v[0].x = left, v[0].y = top;
      // TRIVERTEX channels are 16 bits wide, so each byte goes into the high byte. Red 0xFF
      // becomes 0xFF00. In these values red is the low byte and blue is the third byte.
      v[0].Red = std::uint16_t((a & 0xFF) << 8), v[0].Green = std::uint16_t(((a >> 8) & 0xFF) << 8);
      v[0].Blue = std::uint16_t(((a >> 16) & 0xFF) << 8);
      v[1].x = left + width, v[1].y = top + height;
      v[1].Red = std::uint16_t((b & 0xFF) << 8), v[1].Green = std::uint16_t(((b >> 8) & 0xFF) << 8);
      v[1].Blue = std::uint16_t(((b >> 16) & 0xFF) << 8);
      GRADIENT_RECT mesh{0, 1};
      // A vertical fill: the background colour at the top edge shades into gradientEnd at the
      // bottom edge.
      GradientFill(canvas->Handle(), v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
      break;
    }
    default: break;
  }
}

// While paintLock_ is nonzero nothing is copied to the window. The version text, which sits
// outside the try, is still drawn.
void TPictoraView::Paint() {
  if (!CanPaint() || GetDrawingWidth() <= 0 || GetDrawingHeight() <= 0) return;
  try {
    if (paintLock_ == 0) {
      TRect rect{0, 0, GetDrawingWidth(), GetDrawingHeight()};
      if (!wholeWindow_) {
        rect = Canvas()->ClipRect();
        // A clip rectangle whose right or bottom edge is zero is taken to extend to the drawing
        // area's edge.
        if (rect.Right == 0) rect.Right = GetDrawingWidth();
        if (rect.Bottom == 0) rect.Bottom = GetDrawingHeight();
      }
      PaintBackBuffer(rect);
      // PaintNow sets the whole-window flag for one paint only. Later paints go back to using the
      // clip rectangle.
      wholeWindow_ = false;
      // A selection being moved has its outline drawn over the window after the buffer copy, since
      // the buffer does not hold it.
      if (movingSel_ != 0) DrawSelection(nullptr, false);
      if (OnPaint) OnPaint(this);
    }
  } catch (...) {
    // A failed paint leaves the window as it was.
  }
  if (drawVersion_) DrawVersionText();
}

// InvalidateRect is given FALSE, so the background is not erased first. UpdateWindow then runs
// Paint at once, and Paint copies the whole drawing area because wholeWindow_ is set.
void TPictoraView::PaintNow() {
  if (!CanPaint() || !HandleAllocated()) return;
  wholeWindow_ = true;
  const HWND h = Handle();
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
}

// Keeps a 24-bit buffer the size of the drawing area. It composes the buffer again only when its
// size changed or recompose_ is set, then copies the requested rectangle to the window at the same
// position.
void TPictoraView::PaintBackBuffer(const TRect& rect) {
  const int areaW = GetDrawingWidth(), areaH = GetDrawingHeight();
  // A new size drops the old row pointers and forces a full composition, since no pixel of the
  // resized buffer is valid.
  if (backBuffer_->Width() != areaW || backBuffer_->Height() != areaH) {
    backBuffer_->SetPixelFormat(pf24bit);
    backBuffer_->SetSize(areaW, areaH);
    backRows_.assign(std::size_t(areaH), nullptr);
    recompose_ = true;
  }
  if (recompose_) {
    // The rows may have moved since (the buffer's storage is its own).
    for (int i = 0; i < areaH; ++i) backRows_[std::size_t(i)] = static_cast<Byte*>(backBuffer_->ScanLine(i));
    // Every pixel is stale, not only those of the rectangle: a caller may
    // take the buffer whole (a transition's target) after refreshing a part
    // or nothing of the window.
    DrawLayers(backBuffer_.get(), backRows_, TRect{0, 0, areaW, areaH});
    if (OnDrawBackBuffer) OnDrawBackBuffer(this);
    recompose_ = false;
    ++compositions_;
  }
  // The copied extent is capped at the drawing area's size, and a rectangle empty in either
  // direction copies nothing.
  const int w = std::min(rect.Width(), areaW), h = std::min(rect.Height(), areaH);
  if (w <= 0 || h <= 0) return;
  const TVQScreenInfo& screen = VQViewScreen();
  HDC dc = Canvas()->Handle();
  HDC src = backBuffer_->Canvas()->Handle();
  // DrawDib is used when asked for or on palette screens of 8 bits or fewer, but not in a remote
  // session. A plain BitBlt is used at 24 bits and above, and for any remote session. Depths in
  // between go through a halftone StretchBlt.
  if ((UseDrawDib || screen.BitsPerPixel <= 8) && !screen.RemoteSession) {
    BITMAPINFO header{};
    // 40 is the size of a BITMAPINFOHEADER.
    header.bmiHeader.biSize = 40;
    header.bmiHeader.biWidth = areaW;
    // A positive height declares bottom-up rows. The bits therefore start at the last scan line,
    // not the first.
    header.bmiHeader.biHeight = areaH;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 24;
    header.bmiHeader.biCompression = BI_RGB;
    const void* bits = backBuffer_->ScanLine(areaH - 1);
    DrawDibStretch(drawDib_, dc, rect.Left, rect.Top, w, h, &header, bits, rect.Left, rect.Top, w, h, 0);
    lastBlit_ = TVQBlitPath::DrawDib;
  } else if (screen.BitsPerPixel >= 24 || screen.RemoteSession) {
    BitBlt(dc, rect.Left, rect.Top, w, h, src, rect.Left, rect.Top, SRCCOPY);
    lastBlit_ = TVQBlitPath::BitBlt;
  } else {
    SetStretchBltMode(dc, HALFTONE);
    // Source and destination have the same size. The HALFTONE mode makes GDI approximate the
    // 24-bit colours at the screen's lower depth.
    StretchBlt(dc, rect.Left, rect.Top, w, h, src, rect.Left, rect.Top, w, h, SRCCOPY);
    lastBlit_ = TVQBlitPath::HalftoneStretch;
  }
  // The window was just covered: a rubber line shown before is gone.
  rubberShown_ = false;
  // Only a polygon drawn point by point gets its rubber line back; a lasso does not.
  if (polygonDrawing_ && !lasso_) DrawRubberLine();
}

// When conditional is set, the background is skipped if the layer covers the whole buffer
// opaquely. That means no offset, a destination at least as large as the buffer, opacity 255, and
// either alpha off or a full alpha channel.
void TPictoraView::PaintBackgroundUnder(TBitmap* buffer, const TRect& clip, bool conditional, int opacity,
                                        TVQBitmap* bmp) {
  if (conditional && offsetX_ < 1 && offsetY_ < 1 && dstW_ >= buffer->Width() && dstH_ >= buffer->Height() &&
      opacity > 254 && (!enableAlpha_ || !bmp->HasAlphaChannel() || bmp->GetAlphaChannel()->Full))
    return;
  TCanvas* c = buffer->Canvas();
  const HDC dc = c->Handle();
  // Saving and restoring the device context confines the background to the clip rectangle and then
  // returns the canvas to its earlier clip region.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
  const TRect imageRect{offsetX_, offsetY_, offsetX_ + dstW_, offsetY_ + dstH_};
  PaintBackground(ComponentState(), c, backgroundStyle_, GradientEndColor, chessBrush_, chessSize_, imageRect, 0, 0,
                  buffer->Width(), buffer->Height(), Background());
  RestoreDC(dc, saved);
}

void TPictoraView::DrawLayers(TBitmap* buffer, std::vector<Byte*>& rows, TRect rect) {
  // The layers, the visible source and the coordinate tables are brought up to date before the
  // design-mode and empty-image exits, so they are current even when nothing is drawn.
  SyncLayers();
  UpdateVisibleSource();
  BuildCoordinateTables();
  if (ComponentState() & csDesigning) return;
  if (imageWidth_ == 0 || imageHeight_ == 0) return;
  // An alpha channel whose size differs from the image's makes the whole composition stop,
  // background included.
  if (image_->HasAlphaChannel() && (image_->GetAlphaChannel()->GetWidth() != image_->GetWidth() ||
                                    image_->GetAlphaChannel()->GetHeight() != image_->GetHeight()))
    return;
  bool first = true;
  // Clipped to the rectangle being refreshed; corners inclusive.
  const TRect clip{rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1};
  const TRect imageBox{offsetX_, offsetY_, offsetX_ + dstW_, offsetY_ + dstH_};
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    TVQLayer* layer = layers_[i].get();
    TVQBitmap* bmp = layer->Bitmap;
    // Layers are skipped when hidden, when the destination is empty, or when their bitmap is no
    // larger than one pixel in both directions.
    if (!layer->Visible || dstW_ == 0 || dstH_ == 0 || !(bmp->GetWidth() > 1 || bmp->GetHeight() > 1)) continue;
    // The background goes under the first drawn layer only. The later layers draw over it.
    if (first) PaintBackgroundUnder(buffer, rect, true, layer->Transparency, bmp);
    if (SyncLayerSizes) {
      // A resampling filter is used only at zooms other than 100 and once filterCountdown_ is
      // below one. Otherwise pixels are taken unfiltered.
      const TResampleFilter filter = filterCountdown_ < 1 && zoom_ != 100 ? zoomFilter_ : rfNone;
      // The view's own tables, so the pixels agree with ScreenToBitmapX/Y.
      std::vector<int> xt = tx_.window, yt = ty_.window;
      bmp->RenderToTBitmap(buffer, rows, xt, yt, &clip, offsetX_, offsetY_, dstW_, dstH_, srcX_, srcY_, srcW_,
                           srcH_, enableAlpha_, backgroundStyle_ == vqbsSolid && first, layer->Transparency, filter,
                           false, layer->Operation);
      layer->ClientAreaBox = imageBox;
    } else {
      // Layers not tied to the view's image size are placed on their own.
      DrawLayerPlaced(layer, int(i), buffer, rows, clip);
    }
    first = false;
  }
  // With no layer drawn, the whole background is painted without the opaque-cover test.
  if (first) PaintBackgroundUnder(buffer, rect, false, 255, image_);
  // The selection's marks, while it is shown.
  if (hasSelection_ && selection_->Visible && !mask_->IsEmpty() && dstW_ > 0 && dstH_ > 0) {
    if ((selectionOptions_ >> vqsoFilled) & 1)
      mask_->DrawXor(buffer->Canvas(), offsetX_, offsetY_, dstW_, dstH_, srcX_, srcY_, srcW_, srcH_);
    if ((selectionOptions_ >> vqsoMarkOuter) & 1)
      mask_->DrawCheckerOutside(buffer, offsetX_, offsetY_, dstW_, dstH_, srcX_, srcY_, srcW_, srcH_);
  }
  // Frames are drawn after the selection marks, for every visible layer, including those skipped
  // above for their size.
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i]->Visible) DrawLayerFrame(layers_[i].get(), int(i), buffer->Canvas());
  if (ShowPixelGrid && zoom_ >= 400 && (imageWidth_ > 1 || imageHeight_ > 1)) DrawPixelGrid(buffer->Canvas());
}

// The pmNot pen inverts what it crosses, so the lines show on any colour. It draws srcH_ + 1 rows
// and srcW_ + 1 columns of lines: a source 10 pixels wide gets 11 vertical lines.
void TPictoraView::DrawPixelGrid(TCanvas* canvas) {
  canvas->Pen()->SetMode(pmNot);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetWidth(1);
  const int x0 = BitmapToScreenX(srcX_), x1 = BitmapToScreenX(srcX_ + srcW_);
  const int y0 = BitmapToScreenY(srcY_), y1 = BitmapToScreenY(srcY_ + srcH_);
  for (int r = srcY_; r <= srcY_ + srcH_; ++r) {
    const int y = BitmapToScreenY(r);
    canvas->MoveTo(x0, y);
    canvas->LineTo(x1, y);
  }
  for (int c = srcX_; c <= srcX_ + srcW_; ++c) {
    const int x = BitmapToScreenX(c);
    canvas->MoveTo(x, y0);
    canvas->LineTo(x, y1);
  }
  // The copy mode is restored for later pen drawing on this canvas.
  canvas->Pen()->SetMode(pmCopy);
}

// The text's bottom-right corner is placed on the drawing area's bottom-right corner by
// subtracting its measured width and height. The font and brush stay set on the canvas afterwards.
void TPictoraView::DrawVersionText() {
  TCanvas* c = Canvas();
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(13);
  c->Font()->SetColor(clBlack);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  const std::string text = "Pictora Version 2.1.7 - " + std::to_string(9) + "/" + std::to_string(11) + "/" +
                           std::to_string(2004);
  c->TextOut(GetDrawingWidth() - c->TextWidth(text), GetDrawingHeight() - c->TextHeight(text), text);
}
