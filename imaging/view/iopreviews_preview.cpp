// The save-parameters dialog's preview: the source written with the working
// copy, the size of what was written, and the result as it would come back.
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/processing/pictoraproc.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/view/iopreviews.h"
#include "imaging/view/pictoraview.h"
#include "platform/rtl/files/Streams.h"
#include "platform/ui/controls/ComCtrls.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/controls/Tabs.h"
#include "platform/ui/forms/Screen.h"

namespace {

// Restores the screen cursor when the preview ends, however it ends.
class TIOPrevHourglass {
 public:
  TIOPrevHourglass() : saved_(Screen ? Screen->Cursor() : crDefault) {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~TIOPrevHourglass() {
    if (Screen) Screen->SetCursor(saved_);
  }

 private:
  TCursor saved_;
};

}  // namespace

void TfIOPreviews::ShowSize(std::int64_t bytes, TSizeLabels& a, TSizeLabels* b) {
  const std::string text = std::to_string(bytes) + " bytes";
  a.Compressed->SetCaption(text);
  if (b) b->Compressed->SetCaption(text);
}

void TfIOPreviews::ReduceResult(int colors) {
  TIOParamsVals* rp = Pictora2->GetIO()->Parameters();
  if (colors > 256) {
    rp->SetColorMap(nullptr, 0);
    return;
  }
  std::vector<TRGBPixel> palette(static_cast<std::size_t>(colors));
  resultProc_->ConvertToPalette(colors, palette.data(), OneBitMethod == 0);
  rp->SetColorMap(palette.data(), colors);
}

void TfIOPreviews::GrayResult() {
  resultProc_->ConvertToGray();
  Pictora2->GetIO()->Parameters()->SetColorMap(nullptr, 0);
}

// Does nothing until `activated_` is set. JPEG and JPEG 2000 are written into a memory stream and
// read back into the result, so the result shows what the compression loses. The other formats are
// written to a null stream only to measure their size. Their result is then a copy of the source,
// reduced to the chosen depth.
void TfIOPreviews::UpdatePreview() {
  if (!activated_) return;
  TIOPrevHourglass hourglass;
  TMemoryStream memory;
  TNulStream nul;
  TPictoraIO* sourceIO = Pictora1->GetIO();
  TPictoraIO* resultIO = Pictora2->GetIO();
  // Each branch copies the working values into the source component's own parameters before
  // saving, so those parameters end up holding the working copy.
  TIOParamsVals& sp = *sourceIO->Parameters();
  const TIOParamsValues& w = work_;
  sourceIO->SetOneBitMethod(OneBitMethod);
  // The two-pass formats (JPEG, JPEG 2000) set a divisor of 2, and a base of 50 just before
  // loading back. The one-pass formats keep base 0 and divisor 1.
  progressBase_ = 0;
  progressDivisor_ = 1;
  // The result as a copy of the source, with the source's parameters.
  auto copySource = [&] {
    Pictora2->Assign(Pictora1);
    // This runs after `Assign`, so the result carries the parameters just set in `sp`, not the
    // ones it had before.
    resultIO->Parameters()->Assign(&sp);
  };
  // Gives 2 to the power `bits`, capped at 2^30 for 31 bits and up so the shift cannot overflow; a
  // negative count gives 1. For example 8 gives 256, so `ReduceResult` builds a palette, while 24
  // gives 16777216, which is over 256, so the colour map is cleared instead.
  auto colorsOf = [](int bits) { return bits >= 31 ? 1 << 30 : 1 << std::max(bits, 0); };

  TTabSheet* page = PageControl1->ActivePage();
  if (page == TabSheetJPEG1 || page == TabSheetJPEG2) {
    progressDivisor_ = 2;
    sp.JpegQuality = w.JpegQuality;
    sp.JpegColorSpace = w.JpegColorSpace;
    sp.JpegDctMethod = w.JpegDctMethod;
    sp.JpegOptimalHuffman = w.JpegOptimalHuffman;
    sp.JpegSmoothing = w.JpegSmoothing;
    sp.JpegProgressive = w.JpegProgressive;
    sourceIO->SaveJpegToStream(&memory);
    ShowSize(memory.Size(), JpegSizes1, &JpegSizes2);
    // Rewinds the stream so the load reads what was just written, from the first byte.
    memory.SetPosition(0);
    progressBase_ = 50;
    resultIO->LoadJpegFromStream(&memory);
  } else if (page == TabSheetJ20001) {
    progressDivisor_ = 2;
    sp.J2kRate = w.J2kRate;
    sp.J2kColorSpace = w.J2kColorSpace;
    // The JPEG 2000 preview is always written as 8 bits by 3 samples, whatever depth the working
    // copy holds.
    sp.BitsPerSample = 8;
    sp.SamplesPerPixel = 3;
    sourceIO->SaveJ2kToStream(&memory);
    ShowSize(memory.Size(), J2kSizes, nullptr);
    memory.SetPosition(0);
    progressBase_ = 50;
    resultIO->LoadJ2kFromStream(&memory);
  } else if (page == TabSheetTIFF1 || page == TabSheetTIFF2) {
    sp.TiffLzwDecompress = w.TiffLzwDecompress;
    sp.TiffLzwCompress = w.TiffLzwCompress;
    sp.TiffCompression = w.TiffCompression;
    sp.TiffPhotometric = w.TiffPhotometric;
    sp.SamplesPerPixel = w.SamplesPerPixel;
    sp.BitsPerSample = w.BitsPerSample;
    sourceIO->SaveTiffToStream(&nul);
    ShowSize(nul.Size(), TiffSizes1, &TiffSizes2);
    copySource();
    // Photometric 0 or 1 counts as grey. An 8-bit, one-sample grey result is converted to grey.
    // Any other photometric below 5 is reduced to 2^(bits × samples) colours, so 4 bits × 1 sample
    // with photometric 3 gives 16. Photometric 5 and up leaves the copy as it is.
    const bool grey = w.TiffPhotometric <= 1;
    if (grey && w.BitsPerSample == 8 && w.SamplesPerPixel == 1)
      GrayResult();
    else if (w.TiffPhotometric < 5)
      ReduceResult(colorsOf(w.BitsPerSample * w.SamplesPerPixel));
  } else if (page == TabSheetGIF1 || page == TabSheetGIF2) {
    sp.BitsPerSample = w.BitsPerSample;
    // GIF is always saved with one sample per pixel, so its colour count below depends on
    // `BitsPerSample` alone.
    sp.SamplesPerPixel = 1;
    sp.GifInterlaced = w.GifInterlaced;
    sourceIO->SaveGifToStream(&nul);
    ShowSize(nul.Size(), GifSizes1, &GifSizes2);
    copySource();
    ReduceResult(colorsOf(w.BitsPerSample));
  } else if (page == TabSheetBMP1 || page == TabSheetPCX1) {
    const bool pcx = page == TabSheetPCX1;
    if (pcx)
      sp.PcxCompression = w.PcxCompression;
    else
      sp.BmpCompression = w.BmpCompression;
    sp.BitsPerSample = w.BitsPerSample;
    sp.SamplesPerPixel = w.SamplesPerPixel;
    if (pcx)
      sourceIO->SavePcxToStream(&nul);
    else
      sourceIO->SaveBmpToStream(&nul);
    ShowSize(nul.Size(), pcx ? PcxSizes : BmpSizes, nullptr);
    copySource();
    const int colors = colorsOf(w.BitsPerSample * w.SamplesPerPixel);
    // Converts the result pixels directly instead of through `ReduceResult`. The result's
    // parameters therefore keep the colour map copied from the source parameters. Depths above 8
    // bits in total leave the copy unconverted.
    if (colors <= 256) resultProc_->ConvertTo(colors, OneBitMethod == 0);
  } else if (page == TabSheetPNG1 || page == TabSheetTGA1) {
    const bool png = page == TabSheetPNG1;
    sp.BitsPerSample = w.BitsPerSample;
    sp.SamplesPerPixel = w.SamplesPerPixel;
    if (png) {
      sp.PngInterlaced = w.PngInterlaced;
      sp.PngFilter = w.PngFilter;
      sp.PngCompression = w.PngCompression;
      sourceIO->SavePngToStream(&nul);
    } else {
      sp.TgaCompressed = w.TgaCompressed;
      sourceIO->SaveTgaToStream(&nul);
    }
    ShowSize(nul.Size(), png ? PngSizes : TgaSizes, nullptr);
    copySource();
    ReduceResult(colorsOf(w.BitsPerSample * w.SamplesPerPixel));
  }
  // Once the preview is built, the bar and both progress values are reset, and only then is the
  // result view brought in line.
  ProgressBar1->SetPosition(0);
  progressBase_ = 0;
  progressDivisor_ = 1;
  SyncResultView();
}

// ---- the I/O components' save-parameters dialog --------------------------------------

namespace {

// Shows the dialog for a request, owned by the component that asks; both
// I/O components ask with the multi-image component's request.
bool IOPrevRun(const TVQMIOPreviewsForm& request, TComponent* owner, const std::function<void(TForm*)>& beforeShow) {
  // The `unique_ptr` destroys the form on every return, including the early `false` below.
  std::unique_ptr<TfIOPreviews> form(TCustomForm::New<TfIOPreviews>(owner));
  form->DefaultLockPreview = request.DefaultLockPreview;
  form->ApplyButton->SetVisible(request.ApplyButton);
  form->Params = request.Params;
  form->Simplified = request.Simplified;
  // A zero or negative height in the request keeps the form's own design height for the page
  // control or the form.
  if (request.PageControlHeight > 0) form->PageControl1->SetHeight(request.PageControlHeight);
  if (request.FormHeight > 0) form->SetHeight(request.FormHeight);
  form->OneBitMethod = request.OneBitMethod;
  form->SetLanguage(request.Language);
  if (request.Font) form->Font()->Assign(request.Font);
  if (request.Source) form->Pictora1->GetImage()->Assign(request.Source);
  form->Pictora1->Update();
  form->Pictora2->ClearImage();
  // With no parameters, or when `SetPages` turns down the requested pages, the dialog is never
  // shown and the result is `false`. The source image has already been copied in by then.
  if (!request.Params || !form->SetPages(request.Pages)) return false;
  // Lets the caller adjust the form after its pages are set up and just before it becomes modal.
  if (beforeShow) beforeShow(form.get());
  return form->ShowModal() == mrOk;
}

bool IOPrevShowDialog(TPictoraIO& io, TVQBitmap& source, std::uint16_t pages) {
  TVQMIOPreviewsForm request;
  request.Params = io.Parameters();
  request.Source = &source;
  request.Pages = pages;
  // `PreviewsParams` is a set of bit flags; each option is read by masking its own bit.
  request.DefaultLockPreview = (io.PreviewsParams & ioppDefaultLockPreview) != 0;
  request.ApplyButton = (io.PreviewsParams & ioppApplyButton) != 0;
  request.Simplified = io.SimplifiedParamsDialogs;
  request.OneBitMethod = io.OneBitMethod();
  request.Language = io.MsgLanguage;
  request.Font = io.PreviewFont();
  // The simplified dialog's heights are scaled to the screen's pixel density, with 96 ppi as the
  // base. At 96 ppi the page control is 122 and the form 360; at 144 ppi they are 183 and 540.
  if (request.Simplified) {
    const int ppi = Screen ? Screen->PixelsPerInch() : 96;
    request.PageControlHeight = int(std::trunc(ppi * 122.0 / 96.0));
    request.FormHeight = int(std::trunc(ppi * 3.75));
  }
  // The before-show hook passes the form to the component's `OnIOPreview` handler, when one is
  // set.
  return IOPrevRun(request, &io, [&io](TForm* form) {
    if (io.OnIOPreview) io.OnIOPreview(&io, form);
  });
}

// Start installs both dialog hooks; End clears both, so neither component can reach this dialog
// after the module ends.
void IOPreviewsStart() { InstallIOPreviews(); }
void IOPreviewsEnd() {
  IOSaveParamsDialog = nullptr;
  MIOSaveParamsDialog = nullptr;
}

// Runs once during static initialisation, registering the module's start and end routines with the
// view group.
[[maybe_unused]] const bool kIOPrevRegistered = [] {
  RegisterImagingModule("iopreviews", vqrView, IOPreviewsStart, IOPreviewsEnd);
  return true;
}();

}  // namespace

void InstallIOPreviews() {
  IOSaveParamsDialog = IOPrevShowDialog;
  // The multi-image path gives the form to the request's own owner and passes no before-show hook.
  MIOSaveParamsDialog = [](TVQMIOPreviewsForm& request) { return IOPrevRun(request, request.Owner, nullptr); };
}
