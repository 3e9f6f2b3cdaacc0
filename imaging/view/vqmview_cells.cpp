// The multi-image view's painting: the background and wallpaper, the cells
// (the image fitted into the room the gaps and captions leave, rounded
// corners and soft shadow, the captions, bevels, border and selection
// frame), the cache of finished thumbnails, and the blit to the window.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/processing/pictoraproc_shadow.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_dib.h"
#include "imaging/view/vqmview.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"

namespace {

// Wraps the global lock for one scope: Enter on construction, Leave on destruction, and no copies,
// so each Enter pairs with exactly one Leave. It nests on one thread, because
// DropRenderedThumbnails holds it while DropRenderedThumbnail takes it again.
class MvcLock {
 public:
  MvcLock() { GlobalLock().Enter(); }
  ~MvcLock() { GlobalLock().Leave(); }
  MvcLock(const MvcLock&) = delete;
  MvcLock& operator=(const MvcLock&) = delete;
};

// Caps the value at the int maximum before the cast, so a huge scaled size cannot overflow the
// conversion. Other values truncate toward zero, so 99.9 gives 99.
int MvcTrunc(double v) { return v >= 2147483647.0 ? 2147483647 : static_cast<int>(v); }

// Bytes of the first UTF-8 character of s from i.
std::size_t MvcCharLength(const std::string& s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte alone sets the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
  // else four. For example, 0xC3 (the start of "é") gives 2.
  std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // A sequence cut short at the end of the string counts only the bytes left. For example, a 0xE2
  // lead at i = 4 of a 5-byte string gives 1, so callers never step past size().
  return std::min(n, s.size() - i);
}

// Counts characters, not bytes, by stepping with MvcCharLength; an empty string gives 0.
std::size_t MvcCharCount(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += MvcCharLength(s, i)) ++n;
  return n;
}

void MvcFill(TCanvas* c, const TRect& r, TColor colour) {
  // Empty or inverted rectangles are skipped, so DrawCell can pass the zero-width strips left when
  // an image fills its cell.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(colour);
  c->FillRect(r);
}

// A bevel: the top and left lines in one colour, the bottom and right in
// the other, corners inclusive.
void MvcBevel(TCanvas* c, int l, int t, int r, int b, TColor topLeft, TColor bottomRight) {
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetMode(pmCopy);
  c->Pen()->SetWidth(1);
  c->Pen()->SetColor(topLeft);
  c->MoveTo(l, b);
  c->LineTo(l, t);
  // The end is r + 1 because LineTo stops one pixel short of its end point. The top-right corner
  // therefore takes the top-left colour.
  c->LineTo(r + 1, t);
  c->Pen()->SetColor(bottomRight);
  // Starts at t + 1 because the top-right pixel is already drawn. The last LineTo stops short of
  // (l, b), which keeps the top-left colour.
  c->MoveTo(r, t + 1);
  c->LineTo(r, b);
  c->LineTo(l, b);
}

void MvcDrawImage(TVQBitmap* image, TBitmap* dest, int x, int y, bool alpha, TResampleFilter filter) {
  std::vector<Byte*> rows;
  std::vector<int> xt, yt;
  const TRect clip{0, 0, dest->Width() - 1, dest->Height() - 1};
  const int w = image->GetWidth(), h = image->GetHeight();
  // The whole image, w by h, goes to x, y. The clip keeps the writes inside dest.
  image->RenderToTBitmap(dest, rows, xt, yt, &clip, x, y, w, h, 0, 0, w, h, alpha, false, 255, filter, true, boCopy);
}

}  // namespace

// ---- captions ---------------------------------------------------------------------------------

TVQMText::TVQMText(TWinControl* owner, int position) : font_(std::make_unique<TFont>()), owner_(owner),
                                                        position_(position) {
  // A caption owned by the multi-image view takes that view's font and background. Any other owner
  // gets the button-face colour and the new font's defaults.
  if (auto* view = dynamic_cast<TPictoraMView*>(owner)) {
    font_->Assign(view->Font());
    Background = view->Background();
  } else {
    Background = clBtnFace;
  }
}

TVQMText::~TVQMText() = default;

std::string TPictoraMView::FitCaption(TCanvas* canvas, const std::string& text, int width) {
  // Text that fits, or that has fewer than two characters, is returned untouched.
  if (canvas->TextWidth(text) <= width || MvcCharCount(text) < 2) return text;
  // "..." and the longest tail that fits: the text loses its first
  // character, then its first two, and so on.
  std::size_t from = 0;
  std::string shown;
  while (from < text.size()) {
    from += MvcCharLength(text, from);
    const std::string tail = text.substr(from);
    shown = "..." + tail;
    // Stops at a one-character tail even if it is still too wide. For example, "abcdef" tries
    // "...bcdef", "...cdef" and so on, at worst down to "...f", so the result is never just "...".
    if (canvas->TextWidth(shown) <= width || MvcCharCount(tail) < 2) break;
  }
  return shown;
}

void TPictoraMView::DrawCaptions(TCanvas* canvas, TVQMImageEntry* entry, int left, int top, int cellW, int cellH,
                                 bool selected, int& infoHeight) {
  // Cleared first, so a cell with no info caption (or with captions off) reports 0 to DrawCell.
  infoHeight = 0;
  if (!ShowCaptions) return;
  // Only the vqssACD selection style paints the captions themselves in highlight colours; other
  // styles get a frame in DrawCell instead.
  const bool highlight = selected && selectionStyle_ == vqssACD;
  auto prepare = [&](TVQMText* t) {
    canvas->Font()->Assign(t->Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(highlight ? clHighlight : t->Background);
    if (highlight) canvas->Font()->SetColor(clHighlightText);
  };
  // Clipped to the cell: a caption never writes over its neighbours.
  const HDC dc = canvas->Handle();
  // The SaveDC/RestoreDC pair confines the cell clip to this call, so the next cell is not clipped
  // to this one.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, left, top, left + cellW, top + cellH);
  if (TVQMText* t = entry->TopText.get(); !t->Caption.empty()) {
    prepare(t);
    const std::string s = FitCaption(canvas, t->Caption, cellW);
    // Centred; a still-too-wide one-character tail gets a negative offset, and the clip trims it.
    canvas->TextOut(left + (cellW - canvas->TextWidth(s)) / 2, top, s);
  }
  if (TVQMText* t = entry->BottomText.get(); !t->Caption.empty()) {
    prepare(t);
    const std::string s = FitCaption(canvas, t->Caption, cellW);
    const int h = canvas->TextHeight(s);
    // Sits BottomGapFor(h) above the cell's bottom. For example, top + 120 − 1 − 14 = top + 105
    // for a 120-pixel cell, a 1-pixel gap and a 14-pixel caption.
    canvas->TextOut(left + (cellW - canvas->TextWidth(s)) / 2, top + cellH - BottomGapFor(h) - h, s);
  }
  if (TVQMText* t = entry->InfoText.get(); !t->Caption.empty()) {
    prepare(t);
    const std::string s = FitCaption(canvas, t->Caption, cellW);
    const TSize size = canvas->TextExtent(s);
    // The info strip is a filled band size.cy + 1 high across the cell's bottom, drawn over
    // anything the image left there.
    canvas->FillRect(TRect{left, top + cellH - size.cy - 1, left + cellW, top + cellH});
    canvas->TextOut(left + (cellW - (size.cx + 2)) / 2 + 1, top + cellH - size.cy - 1, s);
    // Three more than the text height: DrawCell lifts the outer bevel by this amount and bevels
    // the strip separately.
    infoHeight = size.cy + 3;
  }
  RestoreDC(dc, saved);
}

// ---- the image part ---------------------------------------------------------------------------

void TPictoraMView::DropRenderedThumbnail(int index) {
  TVQMImageEntry* e = Entry(index);
  // The lock is taken only when there is a cached handle to delete.
  if (!e || !e->Rendered) return;
  MvcLock lock;
  rendered_->DeleteImage(e->Rendered);
  e->Rendered = nullptr;
}

void TPictoraMView::DropRenderedThumbnails() {
  MvcLock lock;
  // Nothing rendered (as after the last update, until cells are painted):
  // no entry to visit.
  if (rendered_->Count() == 0) return;
  for (int i = 0; i < GetImageCount(); ++i) DropRenderedThumbnail(i);
}

// FitImage starts from the stored size and keeps it when either side is unknown, or when the image
// fits and EnlargeSmallImages is off. Otherwise it scales by the smaller ratio. For example,
// 400x300 into 100x80 gives f = 0.25 and 100x75. Each side is kept at 1 pixel at least, so 1000x2
// into 100x100 gives 100x1.
void TPictoraMView::FitImage(TVQMImageEntry* entry, int cellW, int areaH, int& w, int& h) {
  const int W = store_->GetImageWidth(entry->Image), H = store_->GetImageHeight(entry->Image);
  w = W;
  h = H;
  if (W <= 0 || H <= 0 || cellW <= 0 || areaH <= 0) return;
  if (EnlargeSmallImages || W > cellW || H > areaH) {
    const double f = std::min(double(cellW) / W, double(areaH) / H);
    w = std::max(MvcTrunc(W * f), 1);
    h = std::max(MvcTrunc(H * f), 1);
  }
}

std::unique_ptr<TVQBitmap> TPictoraMView::RenderThumbnail(TVQMImageEntry* entry, int w, int h, int cellW,
                                                          int cellH) {
  auto src = std::make_unique<TVQBitmap>();
  src->SetLocation(vqMemoryBuffer);
  // A failed or empty copy gives no thumbnail; renderCount_ counts only real renders.
  if (!store_->CopyToBitmap(entry->Image, src.get()) || src->IsEmpty()) return nullptr;
  ++renderCount_;
  return FinishThumbnail(std::move(src), w, h, cellW, cellH);
}

// FinishThumbnail is const because PrepareThumbnails runs it on several threads at once. It writes
// only the bitmaps it is given or makes.
std::unique_ptr<TVQBitmap> TPictoraMView::FinishThumbnail(std::unique_ptr<TVQBitmap> src, int w, int h, int cellW,
                                                          int cellH) const {
  std::unique_ptr<TVQBitmap> out;
  if (src->GetWidth() == w && src->GetHeight() == h) {
    // Already the fitted size: the source itself becomes the thumbnail, with no copy.
    out = std::move(src);
  } else {
    out = std::make_unique<TVQBitmap>();
    out->SetLocation(vqMemoryBuffer);
    const bool oneBit = src->GetPixelFormat() == vqBits1;
    // 1-bit pictures are resampled into 24-bit with fast linear filtering; other formats keep
    // their own format and the display filter.
    out->Allocate(w, h, oneBit ? vqRGB24 : src->GetPixelFormat());
    ResampleBitmap(src.get(), out.get(), oneBit ? rfFastLinear : DisplayResampleFilter);
  }
  if (ThumbnailClipping > 0) {
    // The radius comes from the cell's smaller side. For example, a 120x100 cell with
    // ThumbnailClipping 5 gives r = 20.
    const int r = std::min(cellW, cellH) / ThumbnailClipping;
    if (out->GetPixelFormat() != vqRGB24) out->ConvertPixelFormat(vqRGB24);
    out->GetAlphaChannel();
    RoundAlphaCorners(out.get(), r, r);
  }
  if (SoftShadow.Enabled) {
    if (out->GetPixelFormat() != vqRGB24) out->ConvertPixelFormat(vqRGB24);
    AddSoftShadow(out.get(), SoftShadow.OffsetX, SoftShadow.OffsetY, nullptr, 0, true, SoftShadow.Radius);
    auto back = std::make_unique<TVQBitmap>();
    back->SetLocation(vqMemoryBuffer);
    back->Allocate(w, h, vqRGB24);
    // The shadowed picture is resampled back to w by h, so DrawCell centres it with the size
    // FitImage chose.
    ResampleBitmap(out.get(), back.get(), rfNone);
    out = std::move(back);
  }
  return out;
}

int TPictoraMView::BottomGapFor(int captionHeight) const {
  // The bevelled cell's bottom line is its last row: a caption ends above it.
  return captionHeight > 0 && style_ == vqmsACD ? std::max(bottomGap_, 1) : bottomGap_;
}

int TPictoraMView::BottomCaptionHeight(TCanvas* canvas, TVQMImageEntry* entry) {
  // Zero when captions are off or the bottom caption is empty. Otherwise it leaves the caption's
  // font on the canvas.
  if (!ShowCaptions || entry->BottomText->Caption.empty()) return 0;
  canvas->Font()->Assign(entry->BottomText->Font());
  return canvas->TextHeight(entry->BottomText->Caption);
}

void TPictoraMView::PrepareThumbnails(TCanvas* canvas, const std::vector<int>& visible) {
  // With the cells' rectangles left to the application, each cell is
  // finished as it is drawn.
  if (OnBeforeImageDrawEx) return;
  // One finished cell: the entry index, the fitted size, the store handle to copy from, and the
  // result, filled by the worker that takes the job.
  struct TJob {
    int index, w, h;
    TVQDIBHandle image;
    std::unique_ptr<TVQBitmap> result;
  };
  std::vector<TJob> jobs;
  // Held across the whole gathering, parallel work and handover.
  MvcLock lock;
  for (int i : visible) {
    TVQMImageEntry* e = Entry(i);
    if (!e || !e->Image || e->Rendered) continue;
    const int captionH = BottomCaptionHeight(canvas, e);
    // The room left for the image. For example, a 120-pixel cell, gaps of 2 and 4, and a 14-pixel
    // caption leave 100.
    const int areaH = thumbH_ - (BottomGapFor(captionH) + upperGap_ + captionH);
    int w = 0, h = 0;
    FitImage(e, thumbW_, areaH, w, h);
    // Only entries FitImage gives a positive size become jobs.
    if (w > 0 && h > 0) jobs.push_back(TJob{i, w, h, e->Image, nullptr});
  }
  if (jobs.empty()) return;
  // One cell a row of the parallel work: small pictures are finished side
  // by side, each routine inside running on its band's thread. The store
  // reads one at a time (this thread holds the global lock meanwhile, so
  // nothing else reaches the store); each copy lives only for its cell.
  std::mutex storeReads;
  ParallelRows(static_cast<int>(jobs.size()), [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      TJob& j = jobs[std::size_t(k)];
      auto src = std::make_unique<TVQBitmap>();
      src->SetLocation(vqMemoryBuffer);
      bool ok;
      {
        std::lock_guard<std::mutex> guard(storeReads);
        ok = store_->CopyToBitmap(j.image, src.get());
      }
      // The finishing runs outside storeReads, so resampling, corners and shadows overlap across
      // bands.
      if (ok && !src->IsEmpty()) j.result = FinishThumbnail(std::move(src), j.w, j.h, thumbW_, thumbH_);
    }
  });
  // Back on this thread: counting, caching and the handover to prepared_ run one after another.
  for (TJob& j : jobs) {
    if (!j.result) continue;
    ++renderCount_;
    TVQMImageEntry* e = Entry(j.index);
    if (CacheRenderedThumbnails) e->Rendered = rendered_->AddBitmap(j.result.get());
    // prepared_ owns the thumbnail until DrawCell takes it; PaintEntries clears whatever is left.
    prepared_[j.index] = std::move(j.result);
  }
}

TVQBitmap* TPictoraMView::WrapRendered(TVQDIBHandle handle, TVQBitmap& wrapper) {
  // The size first: reading it may map the image, which then stays mapped
  // while its rows are drawn.
  const int w = rendered_->GetImageWidth(handle), h = rendered_->GetImageHeight(handle);
  const int bits = rendered_->GetImageBitCount(handle);
  Byte* rows = rendered_->GetImageBits(handle);
  // Only a mapped image with a positive size and 1 or 24 bits is wrapped. A null return makes
  // DrawCell render the thumbnail afresh.
  if (!rows || w <= 0 || h <= 0 || (bits != 1 && bits != 24)) return nullptr;
  // The cache's own memory is wrapped, not copied, so the wrapper must not outlive this paint of
  // the cell.
  wrapper.EncapsulateMemory(rows, w, h, bits == 1 ? vqBits1 : vqRGB24, true);
  if (Byte* alpha = rendered_->GetAlphaBits(handle)) {
    TVQBitmap* plane = wrapper.GetAlphaChannel();
    plane->EncapsulateMemory(alpha, w, h, vqGray8, true);
    plane->Full = false;
  }
  return &wrapper;
}

// ---- one cell --------------------------------------------------------------------------------

void TPictoraMView::DrawCell(TBitmap* bitmap, TVQMImageEntry* entry, int index, bool selected) {
  // The whole cell is drawn under the lock, so the cache and the entry's handles stay fixed
  // meanwhile.
  MvcLock lock;
  TCanvas* canvas = bitmap->Canvas();
  // Buffer coordinates: the entry's layout position minus the scroll offset.
  int left = entry->X - scrollX_, top = entry->Y - scrollY_;
  int cellW = thumbW_, cellH = thumbH_;
  if (OnBeforeImageDraw) OnBeforeImageDraw(this, index, left, top, canvas);
  if (OnBeforeImageDrawEx) {
    TRect r{0, 0, cellW, cellH};
    // The handler may move and resize the cell. For example, returning {5,5,95,75} gives a 90x70
    // cell at left + 5, top + 5.
    OnBeforeImageDrawEx(this, index, left, top, bitmap, r);
    cellW = r.Width();
    cellH = r.Height();
    left += r.Left;
    top += r.Top;
  }
  const int bottomH = BottomCaptionHeight(canvas, entry);
  // Selection highlight in the ACD style first, then the entry's own background when enabled,
  // otherwise the common thumbnail background.
  const TColor cellColour = selected && selectionStyle_ == vqssACD ? clHighlight
                            : drawImageBackground_                 ? entry->Background
                                                                   : ThumbnailsBackground;
  TRect drawn{left, top, left, top};
  bool imageShown = false;
  if (entry->Image) {
    const TRect cell{left, top, left + cellW, top + cellH};
    if (drawFrames_)
      PaintBackground(ComponentState(), canvas, thumbBackgroundStyle_, GradientEndColor, chessBrush_, chessSize_, cell,
                      left, top, cellW, cellH, cellColour);
    const int areaH = cellH - (BottomGapFor(bottomH) + upperGap_ + bottomH);
    std::unique_ptr<TVQBitmap> image;
    TVQBitmap wrapped;  // a finished thumbnail, read where the cache holds it
    TVQBitmap* shown = nullptr;
    // The sources are taken in order: the thumbnail finished in parallel, then the cached one,
    // then a render now. prepared_ loses the entry as it is used.
    if (auto it = prepared_.find(index); it != prepared_.end()) {
      image = std::move(it->second);
      prepared_.erase(it);
    } else if (entry->Rendered) {
      shown = WrapRendered(entry->Rendered, wrapped);
    }
    if (!image && !shown) {
      int w = 0, h = 0;
      FitImage(entry, cellW, areaH, w, h);
      if (w > 0 && h > 0) image = RenderThumbnail(entry, w, h, cellW, cellH);
      if (image && CacheRenderedThumbnails) {
        // The old handle is deleted before the new one is added, so a cell never holds two cache
        // entries.
        if (entry->Rendered) rendered_->DeleteImage(entry->Rendered);
        entry->Rendered = rendered_->AddBitmap(image.get());
      }
    }
    if (image) shown = image.get();
    if (shown) {
      const int w = shown->GetWidth(), h = shown->GetHeight();
      // Centred in the image area below upperGap_. For example, a 100-wide cell and an 80-wide
      // image give x = left + 10. The abs keeps the offset from going negative.
      const int x = left + std::abs(cellW - w) / 2, y = top + upperGap_ + std::abs(areaH - h) / 2;
      MvcDrawImage(shown, bitmap, x, y, enableAlpha_, DisplayResampleFilter);
      drawn = TRect{x, y, x + w, y + h};
      imageShown = true;
    }
    if (drawFrames_) {
      if (imageShown) {
        // Four strips repaint the cell outside the drawn image: left and right at full height,
        // then above and below the image's width. MvcFill skips any that are empty.
        MvcFill(canvas, TRect{left, top, drawn.Left, top + cellH}, cellColour);
        MvcFill(canvas, TRect{drawn.Right, top, left + cellW, top + cellH}, cellColour);
        MvcFill(canvas, TRect{drawn.Left, top, drawn.Right, drawn.Top}, cellColour);
        MvcFill(canvas, TRect{drawn.Left, drawn.Bottom, drawn.Right, top + cellH}, cellColour);
      }
    }
  }
  int infoH = 0;
  DrawCaptions(canvas, entry, left, top, cellW, cellH, selected, infoH);
  if (style_ == vqmsACD) {
    // In the ACD style there are three bevels: raised around the image, sunken around the cell
    // above the info strip, and raised around the info strip.
    if (imageShown) MvcBevel(canvas, drawn.Left, drawn.Top, drawn.Right - 1, drawn.Bottom - 1, clWhite, TColor(0x808080));
    // The outer bevel appears only when there are gaps or a bottom caption to frame.
    if (bottomGap_ + upperGap_ > 0 || bottomH > 0)
      MvcBevel(canvas, left, top, left + cellW - 1, top + cellH - 1 - infoH, clBlack, clWhite);
    if (infoH > 0) MvcBevel(canvas, left, top + cellH - infoH, left + cellW - 1, top + cellH - 1, clWhite,
                            TColor(0x808080));
  }
  if (OnImageDraw) OnImageDraw(this, index, left, top, canvas);
  // A clear brush makes Rectangle and RoundRect draw outlines only.
  canvas->Brush()->SetStyle(bsClear);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetMode(pmCopy);
  canvas->Pen()->SetWidth(1);
  if (borderWidth_ > 0) {
    canvas->Pen()->SetColor(borderColor_);
    const int r = ThumbnailClipping > 0 ? std::min(cellW, cellH) / ThumbnailClipping : 0;
    // Each ring lies one pixel further out from the cell. With clipping on, the rings are rounded
    // with the same radius as the thumbnail's corners.
    for (int i = 1; i <= borderWidth_; ++i) {
      if (r > 0)
        canvas->RoundRect(left - i, top - i, left + cellW + i, top + cellH + i, r, r);
      else
        canvas->Rectangle(left - i, top - i, left + cellW + i, top + cellH + i);
    }
  }
  if (selected && selectionStyle_ != vqssACD && !OnBeforeImageDrawEx) {
    canvas->Pen()->SetColor(selectionColor_);
    // A full-width frame only while the view has focus, 1 pixel otherwise. It is drawn after the
    // border rings, so it covers the inner ones.
    const int n = Focused() ? selectionWidth_ : 1;
    for (int i = 1; i <= n; ++i) canvas->Rectangle(left - i, top - i, left + cellW + i, top + cellH + i);
  }
  // The brush goes back to solid for the next cell's fills.
  canvas->Brush()->SetStyle(bsSolid);
}

// ---- the whole view ------------------------------------------------------------------------

void TPictoraMView::PaintWallPaper(TCanvas* canvas) {
  TGraphic* g = wallPaper_->Graphic();
  // Nothing to draw without a non-empty graphic.
  if (!g || g->Empty()) return;
  const int w = ClientW(), h = ClientH();
  switch (wallPaperStyle_) {
    case vqwoNormal: canvas->Draw(0, 0, g); break;
    case vqwoStretch: canvas->StretchDraw(TRect{0, 0, w, h}, g); break;
    case vqwoTile: {
      const int gw = g->Width(), gh = g->Height();
      if (gw <= 0 || gh <= 0) break;
      // Tiles from the origin; the last row and column run past the client edge.
      for (int y = 0; y < h; y += gh)
        for (int x = 0; x < w; x += gw) canvas->Draw(x, y, g);
      break;
    }
  }
}

void TPictoraMView::PaintEntries(TBitmap* bitmap) {
  TCanvas* canvas = bitmap->Canvas();
  const int cw = ClientW(), ch = ClientH();
  PaintBackground(ComponentState(), canvas, backgroundStyle_, GradientEndColor, chessBrush_, chessSize_,
                  TRect{0, 0, cw, ch}, 0, 0, cw, ch, Background());
  PaintWallPaper(canvas);
  // The test uses the fixed thumbnail size, not a size OnBeforeImageDrawEx may choose. A cell
  // shows if any part overlaps the client area.
  auto cellShows = [&](TVQMImageEntry* e) {
    const int l = e->X - scrollX_, t = e->Y - scrollY_;
    return !(l >= cw || t >= ch || l + thumbW_ <= 0 || t + thumbH_ <= 0);
  };
  // The entries to draw; first those in view are loaded (a failed one may
  // go, and then the list is taken again).
  int first = 0, last = -1;
  std::vector<int> visible;
  // Deleting an entry shifts every later index, so the list is rebuilt from the start.
  for (bool restart = true; restart;) {
    restart = false;
    visible.clear();
    const int count = GetImageCount();
    first = 0;
    last = count - 1;
    if ((displayMode_ == mdSingle && count > 0) || playing_) {
      // In single mode, or while playing, only one frame is shown, clamped into range: frameIndex_
      // 7 with 5 images gives 4.
      first = last = count > 0 ? std::clamp(frameIndex_, 0, count - 1) : 0;
      // No images gives the empty range 0..−1.
      if (count == 0) last = -1;
    }
    for (int i = first; i <= last; ++i) {
      TVQMImageEntry* e = entries_[std::size_t(i)].get();
      if (!cellShows(e)) continue;
      if (!e->Image) {
        bool ok = true;
        // A synchronous load is used for the selected entry, when there is no pool, or when
        // RequestLoad refuses the entry (an ID event supplies it, or it has no file name).
        if (i == selected_ || ThreadPoolSize == 0 || !RequestLoad(i)) ok = LoadEntrySync(i);
        if (!ok && removeCorrupted_) {
          DeleteImage(i);
          restart = true;
          break;
        }
      }
      visible.push_back(i);
    }
  }
  // Every finished thumbnail in view stays in memory, so a repaint copies
  // none from the cache's file.
  rendered_->MaxMapped = std::max(imageCacheSize_, static_cast<int>(visible.size()) + 1);
  PrepareThumbnails(canvas, visible);
  const int count = GetImageCount();
  // Progress is reported only when more than one entry is drawn.
  const bool many = last > first;
  for (int i = first; i <= last; ++i) {
    // A percentage of the whole list: entry 3 of 8 gives 37.
    if (OnDrawProgress && many) OnDrawProgress(this, MvcTrunc(double(i) / count * 100), i);
    TVQMImageEntry* e = entries_[std::size_t(i)].get();
    if (!cellShows(e)) continue;
    // Selection is shown only in grid mode, and only while visibleSelection_ is set.
    const bool sel = (i == selected_ || IsInMultiSelection(i)) && visibleSelection_ && displayMode_ == mdGrid;
    DrawCell(bitmap, e, i, sel);
  }
  // Thumbnails prepared for cells that DrawCell did not take are dropped here.
  prepared_.clear();
  if (OnDrawProgress && many) OnDrawProgress(this, 100, 0);
  // Loaders buried by the starter are freed on this thread.
  FreeFinishedLoaders();
}

void TPictoraMView::Paint() {
  // Nothing is painted while painting is locked or the view cannot paint.
  if (paintLock_ > 0 || !CanPaint()) return;
  const int cw = ClientW(), ch = ClientH();
  if (cw <= 0 || ch <= 0) return;
  // The buffer is resized only when the client size changes, always as 24-bit.
  if (buffer_->Width() != cw || buffer_->Height() != ch) {
    buffer_->SetPixelFormat(pf24bit);
    buffer_->SetSize(cw, ch);
  }
  // A throwing paint still reaches the blit below.
  try {
    PaintEntries(buffer_.get());
  } catch (...) {
    // A failed paint shows what the buffer holds.
  }
  BlitBuffer();
}

void TPictoraMView::BlitBuffer() {
  const int cw = buffer_->Width(), ch = buffer_->Height();
  HDC dc = Canvas()->Handle();
  HDC src = buffer_->Canvas()->Handle();
  const TVQScreenInfo& screen = VQViewScreen();
  // A plain copy is used at 24 bits or more, or in a remote session. Otherwise StretchBlt at 1:1
  // in HALFTONE mode reduces the colours to the screen's depth. lastBlit_ records which path was
  // taken.
  if (screen.BitsPerPixel >= 24 || screen.RemoteSession) {
    BitBlt(dc, 0, 0, cw, ch, src, 0, 0, SRCCOPY);
    lastBlit_ = TVQBlitPath::BitBlt;
  } else {
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, 0, 0, cw, ch, src, 0, 0, cw, ch, SRCCOPY);
    lastBlit_ = TVQBlitPath::HalftoneStretch;
  }
}
