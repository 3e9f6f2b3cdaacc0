// Speed of the save-parameters dialog's preview on a 12-megapixel photo
// (24 with LUMIQA_BENCH_MEGAPIXELS=24): one control change with Lock
// Preview checked, from the edit to the result shown, for the JPEG quality
// (write and read back) and for the GIF colours (write, then the result
// reduced to the palette).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchPhoto.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/view/iopreviews.h"
#include "imaging/view/pictoraview.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/edits/Edit.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Timer.h"
#include "platform/ui/lists/ComboBox.h"

namespace {

// Shows the dialog through the I/O component and runs body inside it.
void BenchInDialog(benchmark::State& state, std::uint16_t pages, int fileType,
                   const std::function<void(TfIOPreviews&)>& body) {
  THeadlessSession session;
  TApplication app(nullptr);
  TApplication* saved = Application;
  Application = &app;
  StartImagingLibrary();
  {
    TPictoraIO io(nullptr);
    TVQBitmap* img = io.Image();
    const int w = BenchPhotoWidth(), h = BenchPhotoHeight();
    img->Allocate(w, h, vqRGB24);
    std::uint32_t seed = 2463534242u;
    for (int y = 0; y < h; ++y) {
      Byte* p = img->GetScanline(y);
      for (int x = 0; x < w; ++x, p += 3) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        const int grain = int(seed % 25);
        p[0] = Byte(x * 150 / w + 60 + grain);
        p[1] = Byte(y * 150 / h + 50 + grain);
        p[2] = Byte((x + y) * 100 / (w + h) + 120 + grain);
      }
    }
    io.Parameters()->FileType = fileType;
    io.SimplifiedParamsDialogs = false;
    io.PreviewsParams = ioppDefaultLockPreview;
    TfIOPreviews* form = nullptr;
    io.OnIOPreview = [&](TObject*, TForm* f) { form = dynamic_cast<TfIOPreviews*>(f); };
    auto* timer = new TTimer(&app);
    timer->SetInterval(10);
    timer->SetOnTimer([&](TObject*) {
      timer->SetEnabled(false);
      if (!form) return;
      body(*form);
      form->SetModalResult(mrCancel);
    });
    io.DoPreviews(pages);
  }
  EndImagingLibrary();
  app.DestroyComponents();
  Application = saved;
  ReportPeakMemory(state);
}

void BM_IOPreviewsJpegQuality(benchmark::State& state) {
  BenchInDialog(state, ppJPEG, ioJPEG, [&](TfIOPreviews& f) {
    int q = 40;
    for (auto _ : state) {
      f.JpegQualityEdit1->SetText(std::to_string(q));
      q = q == 40 ? 41 : 40;
    }

  });
}
BENCHMARK(BM_IOPreviewsJpegQuality)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IOPreviewsGifColours(benchmark::State& state) {
  BenchInDialog(state, ppGIF, ioGIF, [&](TfIOPreviews& f) {
    int index = 7;
    for (auto _ : state) {
      f.GifColorsCombo1->SetItemIndex(index);
      f.GifColorsCombo1->OnChange(f.GifColorsCombo1);
      index = index == 7 ? 6 : 7;
    }
  });
}
BENCHMARK(BM_IOPreviewsGifColours)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
