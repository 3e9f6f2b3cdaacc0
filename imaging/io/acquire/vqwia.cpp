/*
 * Turns scanner pages into bitmaps and runs an acquisition for TVQWia. Acquire maps the parameters
 * onto scan settings and calls ScanPages with three hooks. Progress joins the owner's hook with
 * the stop request, AllowsSize defers to the pixel budget, and Page converts each page and hands
 * it to OnPage. FillDevices rebuilds the owned device list on each call.
 */
#include "imaging/io/acquire/vqwia.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/acquire/vqtwain.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/rtl/compute/ParallelRows.h"

bool VQOleInitialized = false;

namespace {

constexpr double kVqwiaMillimetresPerInch = 25.4;

// Stands for the scanner service, which has no object of its own.
int gVqwiaService;

// One page row into one bitmap row.
void VqwiaConvertRow(const TScanPage& page, const std::uint8_t* in, Byte* out) {
  switch (page.Pixels) {
    case TScanPixels::Lineart:  // a set bit is black on the device, white here (so is the padding)
      for (std::size_t i = 0; i < page.RowBytes; ++i) out[i] = Byte(~in[i]);
      break;
    case TScanPixels::Grey8:
      std::memcpy(out, in, page.RowBytes);
      break;
    case TScanPixels::RGB24:
      for (int x = 0; x < page.Width; ++x) {
        // Each pixel's first and third bytes swap, so device bytes 10, 20, 30 become 30, 20, 10 in
        // the bitmap.
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
      break;
  }
}

}  // namespace

void VQWiaPageToBitmap(const TScanPage& Page, TVQBitmap& Bitmap) {
  const TVQPixelFormat format = Page.Pixels == TScanPixels::Lineart ? vqBits1
                                : Page.Pixels == TScanPixels::Grey8 ? vqGray8
                                                                    : vqRGB24;
  Bitmap.Allocate(Page.Width, Page.Height, format);
  // An empty bitmap means the allocation failed; when Data is shorter than Height rows of RowBytes
  // (100 rows of 300 bytes need 30000), the bitmap is left unfilled.
  if (Bitmap.IsEmpty() || Page.Data.size() < Page.RowBytes * std::size_t(Page.Height)) return;
  // Each row is converted on its own, so ParallelRows can split the height among workers.
  auto convertRows = [&](int begin, int end) {
    for (int y = begin; y < end; ++y)
      VqwiaConvertRow(Page, Page.Data.data() + std::size_t(y) * Page.RowBytes, Bitmap.GetScanline(y));
  };
  // A file-backed image holds one row at a time.
  if (Bitmap.Location() == vqTempFile)
    convertRows(0, Page.Height);
  else
    ParallelRows(Page.Height, convertRows);
}

void VQAcquireDescribePage(TIOParamsVals& Params, TVQBitmap& Page, int Dpi) {
  Params.Width = Page.GetWidth();
  Params.Height = Page.GetHeight();
  const TVQPixelFormat format = Page.GetPixelFormat();
  Params.BitsPerSample = format == vqBits1 ? 1 : 8;
  Params.SamplesPerPixel = format == vqRGB24 ? 3 : 1;
  // A Dpi of 0 or less leaves the block's resolution as it was.
  if (Dpi > 0) {
    Params.SetDpiX(Dpi);
    Params.SetDpiY(Dpi);
  }
}

TVQWia::TVQWia(TComponent* Owner) : owner_(Owner) {}

TVQWia::~TVQWia() {
  ClearDevices();
  delete current_;
}

void TVQWia::ClearDevices() {
  for (int i = 0; i < devices_.Count(); ++i) delete static_cast<TObject*>(devices_.Items(i));
  devices_.Clear();
}

// ScannerAvailable is asked at every call, so the answer can change while the holder lives.
void* TVQWia::DeviceManager() { return ScannerAvailable() ? &gVqwiaService : nullptr; }

int TVQWia::FillDevices() {
  ClearDevices();
  for (const TScannerDevice& d : ScannerDevices()) {
    auto* device = new TVQWiaDevice;
    device->Name = d.Name;
    device->Vendor = d.Vendor;
    device->Model = d.Model;
    device->Type = d.Type;
    devices_.Add(device);
  }
  return devices_.Count();
}

TVQWiaDevice* TVQWia::Device(int Index) const {
  if (Index < 0 || Index >= devices_.Count()) return nullptr;
  return static_cast<TVQWiaDevice*>(devices_.Items(Index));
}

int TVQWia::FindDevice(const std::string& Name) const {
  for (int i = 0; i < devices_.Count(); ++i)
    if (Device(i)->Name == Name) return i;
  return -1;
}

int TVQWia::Acquire(const TVQTWainParams& Params, const TVQWiaPageEvent& OnPage) {
  // Without this, a stop requested after the last scan would cancel this one at once.
  stopRequested_.store(false);
  FillDevices();
  TScanSettings settings;
  // A negative resolution becomes 0, the device's own.
  settings.Resolution = std::max(Params.Resolution, 0);
  settings.Color = Params.PixelType == vqapGrey         ? TScanColor::Grey
                   : Params.PixelType == vqapBlackWhite ? TScanColor::Lineart
                                                        : TScanColor::Color;
  // The frame is passed only with positive width and height. For example, a frame 1 inch wide and
  // 2 inches tall from the corner gives Right 25.4 and Bottom 50.8 millimetres.
  if (Params.AcquireFrameRight > Params.AcquireFrameLeft && Params.AcquireFrameBottom > Params.AcquireFrameTop) {
    settings.Left = Params.AcquireFrameLeft * kVqwiaMillimetresPerInch;
    settings.Top = Params.AcquireFrameTop * kVqwiaMillimetresPerInch;
    settings.Right = Params.AcquireFrameRight * kVqwiaMillimetresPerInch;
    settings.Bottom = Params.AcquireFrameBottom * kVqwiaMillimetresPerInch;
  }
  settings.Feeder = Params.FeederEnabled;
  settings.Duplex = Params.DuplexEnabled;
  // The budget's frames bound a feeder as they bound a multi-page file.
  const int maxFrames = std::max(VQResourceBudget().MaxFrames, 1);
  // With a budget of 20 frames, AcquirePageCount 50 gives 20 pages, 5 gives 5, and 0 gives 20; a
  // budget of 0 or less still allows one page.
  settings.MaxPages = Params.AcquirePageCount > 0 ? std::min(Params.AcquirePageCount, maxFrames) : maxFrames;
  settings.Threshold = Params.Threshold;

  TScanHooks hooks;
  // Either the owner's hook returning false or RequestStop ends the scan at the next progress
  // call.
  hooks.Progress = [this](int percent) { return Progress(percent) && !stopRequested_.load(); };
  hooks.AllowsSize = [](std::int64_t width, std::int64_t height) { return VQBudgetAllowsPixels(width, height); };
  int delivered = 0;
  hooks.Page = [&](TScanPage& page) {
    TVQBitmap bitmap;
    VQWiaPageToBitmap(page, bitmap);
    page.Data = {};
    // A page that cannot be converted stops the scan and is not counted.
    if (bitmap.IsEmpty()) return false;
    ++delivered;
    // Without OnPage every page is taken; the resolution is rounded to whole dots per inch, so
    // 299.6 gives 300.
    const bool more = !OnPage || OnPage(&bitmap, int(page.Resolution + 0.5));
    return more && !stopRequested_.load();
  };
  // The returned count covers only pages handed on; LastResult keeps how the scan ended.
  LastResult = ScanPages(Params.AcquireSource, settings, hooks);
  return delivered;
}
