// LoadMetafile: a WMF or EMF rendered through the framework's metafile into
// a 24-bit image, at its own size or one the caller asks for, and an alpha
// channel transparent wherever the picture drew nothing. The second render
// onto a key colour finds those pixels; the player draws without
// anti-aliasing, so each pixel is either the key or drawn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_dib.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/rtl/compute/ParallelRows.h"

namespace {

// The largest side of the rendered image.
constexpr std::int64_t kMetafileMaxSide = 16000;
// The key colour of the alpha render: red 3, green 2, blue 1.
constexpr TColor kMetafileKeyColor = 0x010203;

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

// Fills the DIB with the colour and plays the metafile over it.
void MetafileRender(TVQDibbitmap& dib, TMetafile& metafile, TColor background) {
  TCanvas canvas;
  canvas.SetHandle(dib.DC());
  canvas.Brush()->SetColor(background);
  canvas.Brush()->SetStyle(bsSolid);
  canvas.FillRect(TRect{0, 0, dib.GetWidth(), dib.GetHeight()});
  canvas.Draw(0, 0, &metafile);
  canvas.SetHandle(nullptr);
}

// Alpha 0 where the DIB still holds the key colour, 255 elsewhere.
void MetafileKeyAlpha(TVQDibbitmap& keyed, TVQBitmap& alpha) {
  const int w = keyed.GetWidth();
  auto rows = [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const Byte* src = keyed.GetScanline(y);
      Byte* dst = alpha.GetScanline(y);
      for (int x = 0; x < w; ++x, src += 3) dst[x] = src[0] == 1 && src[1] == 2 && src[2] == 3 ? 0 : 255;
    }
  };
  // A file-backed channel pages one row at a time.
  if (alpha.Location() == vqTempFile)
    rows(0, keyed.GetHeight());
  else
    ParallelRows(keyed.GetHeight(), rows, 16);
}

}  // namespace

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
  metafile->MaxRecords = VQResourceBudget().MaxMetafileRecords;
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
  try {
    TVQDibbitmap dib;
    dib.AllocateBits(int(w), int(h), 24);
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
    MetafileRender(dib, *metafile, Background());
    image_->CopyFromDibbitmap(&dib);
    image_->RemoveAlphaChannel();
    if (WithAlpha) {
      MetafileRender(dib, *metafile, kMetafileKeyColor);
      MetafileKeyAlpha(dib, *image_->GetAlphaChannel());
      image_->SyncAlphaFull();
    }
  } catch (...) {
    Aborting = true;
    DoFinishWork();
    return;
  }
  metafile.reset();
  FinishLoad();
  DoFinishWork();
}
