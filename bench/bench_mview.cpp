// Speed of the multi-image view: a full repaint of a visible grid of 10 x 6
// thumbnail cells right after an update step (which drops every finished
// thumbnail, so each cell is fitted again from the image store), and the
// repaint that follows it with the finished thumbnails copied. The stored
// images are 320 x 240 (or their 100 x 75 thumbnails), each cell has a
// bottom caption.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/view/vqmview.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/user/User.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/ManyPageTiff.h"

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

// A GIF89a of one-pixel frames over a two-colour table.
std::vector<Byte> BenchManyFrameGif(int frames) {
  std::vector<Byte> b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 4, 0, 1, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    // Codes of three bits: clear (4), the pixel, end (5).
    b.insert(b.end(), {2, 2, Byte(4 | (i & 1) << 3 | 0x40), 1, 0});
  }
  b.push_back(0x3B);
  return b;
}

// A many-page file loaded through the view's multi-image component into a
// visible view: linear in the pages when entries go in at constant cost
// and the file's index is built once. Args: 0 TIFF, 1 GIF; pages.
void BM_MViewLoadManyPages(benchmark::State& state) {
  TBenchMView b;
  TPictoraMView* v = b.View();
  const bool gif = state.range(0) == 1;
  const int pages = int(state.range(1));
  const std::vector<Byte> file = gif ? BenchManyFrameGif(pages) : ManyPageGreyTiff(pages);
  TVQResourceBudget budget = VQResourceBudget();
  budget.MaxFrames = std::max(budget.MaxFrames, pages);
  TVQBudgetScope scope(budget);
  for (auto _ : state) {
    state.PauseTiming();
    v->ClearImages();
    state.ResumeTiming();
    TVQMemStream s(file.data(), std::int64_t(file.size()));
    if (gif)
      v->GetMIO()->LoadGif(&s);
    else
      v->GetMIO()->LoadTiff(&s);
    if (v->GetImageCount() < pages) state.SkipWithError("pages missing");
  }
  state.counters["pages"] = pages;
  ReportPeakMemory(state);
}
BENCHMARK(BM_MViewLoadManyPages)
    ->Args({0, 2000})
    ->Args({0, 20000})
    ->Args({1, 2000})
    ->Args({1, 40000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Entries appended one by one to a visible view, each shown as it comes
// (no paint lock): each costs the same however many there are.
void BM_MViewAppendEntries(benchmark::State& state) {
  TBenchMView b;
  TPictoraMView* v = b.View();
  const int entries = int(state.range(0));
  TVQBitmap one;
  one.Allocate(4, 3, vqRGB24);
  for (auto _ : state) {
    state.PauseTiming();
    v->ClearImages();
    state.ResumeTiming();
    for (int i = 0; i < entries; ++i) {
      v->InsertImage(i);
      v->SetImageBitmap(i, &one);
    }
  }
  state.counters["entries"] = entries;
  ReportPeakMemory(state);
}
BENCHMARK(BM_MViewAppendEntries)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A video of a million one-pixel frames, its index as long: opening it and
// loading it through the view's multi-image component, which takes the
// frame budget's count of frames.
void BM_MViewLoadAviOfAMillionFrames(benchmark::State& state) {
  TBenchMView b;
  TPictoraMView* v = b.View();
  avibuild::Stream video;
  video.Format = avibuild::InfoHeader(1, 1, 24, 0);
  video.Frames.assign(std::size_t(state.range(0)), avibuild::Bytes{0, 0, 255, 0});
  const avibuild::TempFile file(avibuild::Build({video}));
  for (auto _ : state) {
    state.PauseTiming();
    v->ClearImages();
    state.ResumeTiming();
    v->GetMIO()->LoadAvi(file.Path());
  }
  state.counters["entries"] = double(v->GetImageCount());
  ReportPeakMemory(state);
}
BENCHMARK(BM_MViewLoadAviOfAMillionFrames)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
