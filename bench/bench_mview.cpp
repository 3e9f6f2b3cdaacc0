// Speed of the multi-image view: a full repaint of a visible grid of 10 x 6
// thumbnail cells right after an update step (which drops every finished
// thumbnail, so each cell is fitted again from the image store), and the
// repaint that follows it with the finished thumbnails copied. The stored
// images are 320 x 240 (or their 100 x 75 thumbnails), each cell has a
// bottom caption.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchPhoto.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/view/vqmview.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/user/User.h"

namespace {

class TBenchMView {
 public:
  // storeType: how the images are stored; cacheSize: images the store
  // keeps in memory.
  explicit TBenchMView(TVQStoreType storeType = vqtNormal, int cacheSize = 10) {
    StartImagingLibrary();
    saved_ = Application;
    Application = &app_;
    app_.CreateForm(form_);
    form_->SetBounds(0, 0, 1200, 800);
    view_ = new TPictoraMView(form_);
    view_->SetParent(form_);
    view_->SetBorderStyle(bsNone);
    view_->SetScrollBars(ssNone);
    view_->SetBounds(0, 0, 10 * 104 + 4, 6 * 104 + 4);
    view_->SetGridWidth(-1);
    view_->StoreType = storeType;
    view_->SetImageCacheSize(cacheSize);
    view_->LockPaint();
    for (int i = 0; i < 60; ++i) {
      view_->InsertImage(i);
      TVQBitmap b;
      b.Allocate(320, 240, vqRGB24);
      for (int y = 0; y < 240; ++y) {
        Byte* p = b.GetScanline(y);
        for (int x = 0; x < 320; ++x, p += 3) {
          p[0] = Byte(x + i);
          p[1] = Byte(y * 2);
          p[2] = Byte((x ^ y) + 7 * i);
        }
      }
      view_->SetImageBitmap(i, &b);
      view_->BottomCaption(i)->Caption = "photo_" + std::to_string(i) + ".jpg";
    }
    view_->UnlockPaint();
    form_->Show();
    UpdateWindow(view_->Handle());
  }
  ~TBenchMView() {
    app_.DestroyComponents();
    Application = saved_;
    EndImagingLibrary();
  }
  TPictoraMView* View() { return view_; }

 private:
  THeadlessSession session_;
  TApplication app_{nullptr};
  TApplication* saved_ = nullptr;
  TForm* form_ = nullptr;
  TPictoraMView* view_ = nullptr;
};

void BM_MViewRepaintGrid10x6AfterUpdate(benchmark::State& state) {
  TBenchMView b(TVQStoreType(state.range(0)), int(state.range(1)));
  TPictoraMView* v = b.View();
  for (auto _ : state) {
    v->Update();
    UpdateWindow(v->Handle());
  }
  state.counters["fits_per_paint"] = benchmark::Counter(double(v->RenderCount()) / double(state.iterations() + 1));
  ReportPeakMemory(state);
}
// Args: store type (0 full images, 1 thumbnails), images kept in memory.
BENCHMARK(BM_MViewRepaintGrid10x6AfterUpdate)
    ->Args({0, 10})
    ->Args({0, 64})
    ->Args({1, 10})
    ->Unit(benchmark::kMillisecond);

void BM_MViewRepaintGrid10x6Cached(benchmark::State& state) {
  TBenchMView b;
  TPictoraMView* v = b.View();
  for (auto _ : state) {
    v->Invalidate();
    UpdateWindow(v->Handle());
  }
  ReportPeakMemory(state);
}
BENCHMARK(BM_MViewRepaintGrid10x6Cached)->Unit(benchmark::kMillisecond);

}  // namespace
