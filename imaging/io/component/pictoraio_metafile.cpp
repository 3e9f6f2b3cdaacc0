// LoadMetafile: a WMF or EMF rendered through the framework's metafile into
// a 24-bit image, at its own size or one the caller asks for, and an alpha
// channel transparent wherever the picture drew nothing. The second render
// onto a key colour finds those pixels; the player draws without
// anti-aliasing, so each pixel is either the key or drawn. A large picture
// is drawn in bands of rows through one small DIB, so the load holds the
// image, its alpha and the band, never a second copy of the image.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_dib.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/rtl/compute/ParallelRows.h"

namespace {

// The largest side of the rendered image.
constexpr std::int64_t kMetafileMaxSide = 16000;
// The key colour of the alpha render: red 3, green 2, blue 1.
constexpr TColor kMetafileKeyColor = 0x010203;
// Bytes of the band DIB at most (at least one row): larger pictures are
// played once per band, each play clipped to the band's rows.
constexpr std::int64_t kMetafileBandBytes = std::int64_t(24) << 20;
std::atomic<std::int64_t> gMetafileBandBytes{kMetafileBandBytes};

// The image size for the caller's Width and Height (negative: keep the
// picture's proportions), limited to kMetafileMaxSide and to the budget's
// pixels, proportions kept. 64-bit throughout, and the picture's own size
// is known to be above 0 here.
void MetafileTargetSize(std::int64_t mw, std::int64_t mh, int Width, int Height, std::int64_t& w, std::int64_t& h) {
  if (Width >= 0 && Height >= 0) {
    w = Width;
    h = Height;
  } else if (Width < 0 && Height >= 0) {
    w = mw * Height / mh;
    h = Height;
  } else if (Height < 0 && Width >= 0) {
    h = mh * Width / mw;
    w = Width;
  } else {
    w = mw;
    h = mh;
  }
  if (w > kMetafileMaxSide || h > kMetafileMaxSide) {
    if (h > w) {
      w = w * kMetafileMaxSide / h;
      h = kMetafileMaxSide;
    } else {
      h = h * kMetafileMaxSide / w;
      w = kMetafileMaxSide;
    }
  }
  const std::uint64_t most = VQResourceBudget().MaxPixels;
  if (w > 0 && h > 0 && !VQBudgetAllowsPixels(w, h)) {
    const double scale = std::sqrt(double(most) / (double(w) * double(h)));
    w = std::max<std::int64_t>(1, std::int64_t(double(w) * scale));
    h = std::max<std::int64_t>(1, std::int64_t(double(h) * scale));
    // Rounding may leave the product a row or column over.
    while (!VQBudgetAllowsPixels(w, h) && (w > 1 || h > 1)) (w >= h ? w : h) -= 1;
  }
}

// Fills the band DIB with the colour and plays the metafile over it, the
// band holding rows [top, top + its height) of a w x h picture. The DC's
// origin moves with the band, so every record lands on the same pixels as
// in one whole render, brush patterns included.
void MetafileRenderBand(TVQDibbitmap& dib, TMetafile& metafile, TColor background, int top, int w, int h,
                        bool play) {
  HDC dc = dib.DC();
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Brush()->SetColor(background);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.FillRect(TRect{0, 0, dib.GetWidth(), dib.GetHeight()});
  if (play) {
    SetViewportOrgEx(dc, 0, -top, nullptr);
    SetBrushOrgEx(dc, 0, -top, nullptr);
    // The last band may reach past the picture: its rows are not drawn.
    if (top + dib.GetHeight() > h) IntersectClipRect(dc, 0, top, w, h);
    canvas.StretchDraw(TRect{0, 0, w, h}, &metafile);
    SelectClipRgn(dc, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  }
  canvas.SetHandle(nullptr);
}

// body(begin, end) over rows [0, rows), on all cores when the target's
// rows are in memory; a file pages them one at a time, and a framework
// bitmap's rows are the framework's to hand out.
void MetafileRows(TVQBitmap& target, int rows, const std::function<void(int, int)>& body) {
  if (target.Location() == vqMemoryBuffer)
    ParallelRows(rows, body, 16);
  else
    body(0, rows);
}

// The band's first `rows` rows into the image's rows from `top`, padding
// cleared.
void MetafileCopyBand(TVQDibbitmap& band, TVQBitmap& image, int top, int rows) {
  const std::size_t row = std::size_t(image.GetRowLength());
  const std::size_t copy = std::min(row, std::size_t(band.GetRowLength()));
  TVQViewAccessScope writeOnly(image, vqWrite);
  MetafileRows(image, rows, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      Byte* dst = image.GetScanline(top + y);
      std::memcpy(dst, band.GetScanline(y), copy);
      std::memset(dst + copy, 0, row - copy);
    }
  });
}

// Alpha 0 where the band still holds the key colour, 255 elsewhere, into
// the alpha rows from `top`.
void MetafileKeyAlpha(TVQDibbitmap& keyed, TVQBitmap& alpha, int top, int rows) {
  const int w = keyed.GetWidth();
  TVQViewAccessScope writeOnly(alpha, vqWrite);
  MetafileRows(alpha, rows, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const Byte* src = keyed.GetScanline(y);
      Byte* dst = alpha.GetScanline(top + y);
      for (int x = 0; x < w; ++x, src += 3) dst[x] = src[0] == 1 && src[1] == 2 && src[2] == 3 ? 0 : 255;
    }
  });
}

}  // namespace

void SetMetafileBandBytes(std::int64_t bytes) { gMetafileBandBytes = bytes > 0 ? bytes : kMetafileBandBytes; }

void TPictoraIO::LoadMetafile(const std::string& FileName, int Width, int Height, bool WithAlpha) {
  if (StartOnThread([this, FileName, Width, Height, WithAlpha] { LoadMetafile(FileName, Width, Height, WithAlpha); }))
    return;
  Aborting = false;
  if (Width == 0 || Height == 0 || !PrepareImage()) {
    DoFinishWork();
    return;
  }
  params_->ClearMetadata();
  auto metafile = std::make_unique<TMetafile>();
  try {
    metafile->LoadFromFile(FileName);
  } catch (...) {
    // A damaged file ends with the abort flag, as every other format does.
    Aborting = true;
    DoFinishWork();
    return;
  }
  const TVQResourceBudget budget = VQResourceBudget();
  metafile->MaxRecords = budget.MaxMetafileRecords;
  std::int64_t w = 0, h = 0;
  if (metafile->Width() > 0 && metafile->Height() > 0)
    MetafileTargetSize(metafile->Width(), metafile->Height(), Width, Height, w, h);
  if (w <= 0 || h <= 0) {
    Aborting = true;
    DoFinishWork();
    return;
  }
  // The picture is played into the whole image, also when the limit made it smaller.
  metafile->SetWidth(int(w));
  metafile->SetHeight(int(h));
  bool cut = false;
  try {
    // Every band plays the records in the same order on the picture's own
    // coordinates; the pixel budget is shared by the bands of one render,
    // and both renders count the same work, so they stop at one record.
    const std::int64_t rowBytes = (w * 24 + 31) / 32 * 4;
    const int bandRows = int(std::clamp<std::int64_t>(gMetafileBandBytes / rowBytes, 1, h));
    TVQDibbitmap dib;
    dib.AllocateBits(int(w), bandRows, 24);
    if (dib.GetWidth() != int(w)) {
      Aborting = true;
      DoFinishWork();
      return;
    }
    params_->FileName = FileName;
    params_->FileType = metafile->Enhanced ? ioEMF : ioWMF;
    params_->BitsPerSample = 8;
    params_->SamplesPerPixel = 3;
    params_->Width = int(w);
    params_->Height = int(h);
    params_->SetDpiX(kIODefaultDpi);
    params_->SetDpiY(kIODefaultDpi);
    params_->SetColorMap(nullptr, 0);
    image_->AllocateFilledByCaller(int(w), int(h), vqRGB24);
    TVQBitmap* alpha = WithAlpha ? image_->GetAlphaChannel() : nullptr;
    std::uint64_t pixelsLeft = budget.MaxMetafilePixels;
    for (int top = 0; top < int(h); top += bandRows) {
      const int rows = std::min(bandRows, int(h) - top);
      // A budget of 0 sets no bound; one spent to the pixel keeps a bound of one.
      metafile->MaxDrawPixels = budget.MaxMetafilePixels ? std::max<std::uint64_t>(pixelsLeft, 1) : 0;
      MetafileRenderBand(dib, *metafile, Background(), top, int(w), int(h), !cut);
      const std::uint64_t drawn = metafile->DrawnPixels();
      const bool bandCut = metafile->DrawCut();
      MetafileCopyBand(dib, *image_, top, rows);
      if (alpha) {
        MetafileRenderBand(dib, *metafile, kMetafileKeyColor, top, int(w), int(h), !cut);
        MetafileKeyAlpha(dib, *alpha, top, rows);
      }
      cut = cut || bandCut;
      pixelsLeft -= std::min(pixelsLeft, drawn);
    }
    if (alpha) image_->SyncAlphaFull();
  } catch (...) {
    Aborting = true;
    DoFinishWork();
    return;
  }
  // A play the pixel budget stopped keeps what it drew.
  Aborting = cut;
  metafile.reset();
  FinishLoad();
  DoFinishWork();
}
