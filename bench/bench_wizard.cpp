// The wizard's view on a 24-megapixel photo: the HALFTONE display copy a
// zoom step rebuilds (StretchCopy), at the fitted zoom of a 1920 x 1080
// screen and one step either side, and a whole zoom step's repaint; then the
// wizard itself (the size step in a 1920 x 1080 window, the photo opened
// through the open dialog, 24 megapixels with LUMIQA_BENCH_MEGAPIXELS=24) at
// the fitted zoom, at actual size and at the largest zoom: a show (what every
// change of the picture costs: the display made and painted), a zoom step and
// a scroll, each with the memory its display holds, and entering the
// highlight step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main/UBmpToJpg.h"
#include "app/main/uMain.h"
#include "app/main/uMain_Page.h"
#include "app/main/uMain_View.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchWizard.h"
#include "bench/BenchThreads.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/ui/dialogs/FileDialog.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/forms/Forms.h"

namespace {

constexpr int kW = 6000, kH = 4000;

TBitmap& Photo() {
  static TBitmap* photo = [] {
    auto* b = new TBitmap(kW, kH, pf24bit);
    std::uint32_t seed = 2463534242u;
    for (int y = 0; y < kH; ++y) {
      auto* p = static_cast<std::uint8_t*>(b->ScanLine(y));
      for (int x = 0; x < kW; ++x, p += 3) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        const int grain = int(seed & 15);
        p[0] = std::uint8_t(x * 180 / kW + grain);
        p[1] = std::uint8_t(y * 200 / kH + grain);
        p[2] = std::uint8_t((x + y) * 120 / (kW + kH) + 60 + grain);
      }
    }
    return b;
  }();
  return *photo;
}

// Display sizes for a scroll box of about 1900 x 1000 (a 1920 x 1080 screen):
// the fitted zoom 0.25, then 0.167 and 0.5.
void BM_StretchCopy(benchmark::State& state) {
  TBitmap& photo = Photo();
  const float zoom = float(state.range(0)) / 1000.0f;
  TBenchThreads threads(state.range(1));
  const TSize size = DisplaySize(kW, kH, zoom);
  for (auto _ : state) {
    auto copy = StretchCopy(&photo, size.cx, size.cy);
    benchmark::DoNotOptimize(copy->ScanLine(0));
  }
  state.SetLabel(std::to_string(size.cx) + "x" + std::to_string(size.cy));
}
BENCHMARK(BM_StretchCopy)
    ->ArgNames({"zoom", "threads"})
    ->ArgsProduct({{250, 167, 500}, {1, AllBenchThreads()}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole zoom step as the wizard repaints it: the display copy, the
// picture control taking it, centring in a scroll box that fills a
// 1920 x 1080 window, and the paint, on the headless display.
void BM_ZoomStepRepaint(benchmark::State& state) {
  TBitmap& photo = Photo();
  THeadlessSession session;
  TApplication app(nullptr);
  TApplication* saved = Application;
  Application = &app;
  {
    TForm* form = nullptr;
    app.CreateForm(form);
    form->SetBounds(0, 0, 1920, 1080);
    auto* box = new TScrollBox(form);
    box->SetParent(form);
    box->SetAlign(alClient);
    box->SetAutoScroll(true);
    auto* image = new TImage(form);
    image->SetParent(box);
    form->Show();
    session.display.RunUntilIdle();
    const float zooms[] = {0.167f, 0.25f};
    int step = 0;
    for (auto _ : state) {
      const TSize size = DisplaySize(kW, kH, zooms[step++ & 1]);
      auto copy = StretchCopy(&photo, size.cx, size.cy);
      image->Picture()->Assign(copy.get());
      CentrePicture(image, box);
      session.display.RunUntilIdle();
    }
  }
  app.DestroyComponents();
  Application = saved;
}
BENCHMARK(BM_ZoomStepRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();


// The wizard on the headless display with the bench photo opened and the
// size step shown.
class TWizardView : public TBenchWizard {
 public:
  TWizardView()
      : TBenchWizard("view", WritePhotoJpeg) {
    OpenPhoto();
    main_->StepEnabled = {true, true, true, true, true};
    main_->Btn_NextClick(nullptr);
    Idle();
  }
  // zoomMille 0: fitted; else one of the zoom table's steps, reached by
  // the zoom buttons from the fitted zoom.
  void ZoomTo(int zoomMille) {
    main_->Btn_FitClick(nullptr);
    if (zoomMille == 1000) main_->Btn_ActualClick(nullptr);
    while (zoomMille > 1000 && ZoomFactor * 1000.0f < float(zoomMille) - 1.0f) main_->Btn_ZoomInClick(nullptr);
    Idle();
  }

};

// Memory counters: the resident size settled with the display shown, and
// the largest peak of an iteration above the resident size before it.
struct TWizardViewMemory {
  std::int64_t peakAbove = 0;
  void Before() {
    before_ = BenchStatusBytes("VmRSS");
    BenchResetPeak();
  }
  void After() { peakAbove = std::max(peakAbove, BenchStatusBytes("VmHWM") - before_); }
  void Report(benchmark::State& state) {
    state.counters["resident_MiB"] = double(BenchStatusBytes("VmRSS")) / 1048576.0;
    state.counters["peak_above_MiB"] = double(peakAbove) / 1048576.0;
  }

 private:
  std::int64_t before_ = 0;
};

std::string WizardViewLabel(TWizardView& w) {
  const TImage* image = w.Page()->Image1;
  return "zoom " + std::to_string(ZoomFactor).substr(0, 5) + ", display " + std::to_string(image->Width()) + "x" +
         std::to_string(image->Height());
}

// A show of the picture at the zoom: what every change of it costs.
void BM_WizardShow(benchmark::State& state) {
  TBenchThreads threads(state.range(1));
  TWizardView w;
  w.ZoomTo(int(state.range(0)));
  TWizardViewMemory memory;
  for (auto _ : state) {
    state.PauseTiming();
    memory.Before();
    state.ResumeTiming();
    w.Main()->ShowPictureZoomed(WorkImage.get(), w.Page()->Image1, 0);
    w.Idle();
    state.PauseTiming();
    memory.After();
    state.ResumeTiming();
  }
  memory.Report(state);
  state.SetLabel(WizardViewLabel(w));
}
// A zoom step to the zoom and back, counted as two steps.
void BM_WizardZoomStep(benchmark::State& state) {
  TBenchThreads threads(state.range(1));
  TWizardView w;
  w.ZoomTo(int(state.range(0)));
  const bool fitted = state.range(0) == 0;
  TWizardViewMemory memory;
  for (auto _ : state) {
    state.PauseTiming();
    memory.Before();
    state.ResumeTiming();
    if (fitted) w.Main()->Btn_ZoomInClick(nullptr);
    else w.Main()->Btn_ZoomOutClick(nullptr);
    w.Idle();
    if (fitted) w.Main()->Btn_FitClick(nullptr);
    else w.Main()->Btn_ZoomInClick(nullptr);
    w.Idle();
    state.PauseTiming();
    memory.After();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["ms_per_step"] =
      benchmark::Counter(double(state.iterations() * 2) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  memory.Report(state);
  state.SetLabel(WizardViewLabel(w));
}
// A scroll of 200 pixels across and down, then back, counted as two.
void BM_WizardScroll(benchmark::State& state) {
  TBenchThreads threads(state.range(1));
  TWizardView w;
  w.ZoomTo(int(state.range(0)));
  TScrollBox* box = w.Page()->ScrollBox_Image1;
  const TPoint start = box->ScrollPos();
  TWizardViewMemory memory;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memory.Before();
    state.ResumeTiming();
    // Each round scrolls into parts not shown before, then back.
    const int d = 200 * (1 + (step++ % 8));
    box->SetScrollPos(TPoint{start.X + d, start.Y + d});
    w.Idle();
    box->SetScrollPos(start);
    w.Idle();
    state.PauseTiming();
    memory.After();
    state.ResumeTiming();
  }
  state.counters["ms_per_scroll"] =
      benchmark::Counter(double(state.iterations() * 2) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  memory.Report(state);
  state.SetLabel(WizardViewLabel(w));
}
// Entering the highlight step from the size step at the zoom: the display
// shown again, centred, and the rectangle tool attached to it.
void BM_WizardEnterHighlight(benchmark::State& state) {
  TBenchThreads threads(state.range(1));
  TWizardViewMemory memory;
  std::string label;
  for (auto _ : state) {
    state.PauseTiming();
    {
      TWizardView w;
      w.ZoomTo(int(state.range(0)));
      memory.Before();
      state.ResumeTiming();
      w.Main()->Btn_NextClick(nullptr);
      w.Idle();
      state.PauseTiming();
      memory.After();
      label = WizardViewLabel(w);
    }
    state.ResumeTiming();
  }
  memory.Report(state);
  state.SetLabel(label);
}
// Zoom 0 is the fitted one.
BENCHMARK(BM_WizardEnterHighlight)
    ->ArgNames({"zoom", "threads"})
    ->ArgsProduct({{0, 2000}, {1, AllBenchThreads()}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WizardShow)
    ->ArgNames({"zoom", "threads"})
    ->ArgsProduct({{0, 1000, 2000}, {1, AllBenchThreads()}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WizardZoomStep)
    ->ArgNames({"zoom", "threads"})
    ->ArgsProduct({{0, 1000, 2000}, {1, AllBenchThreads()}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WizardScroll)
    ->ArgNames({"zoom", "threads"})
    ->ArgsProduct({{1000, 2000}, {1, AllBenchThreads()}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
