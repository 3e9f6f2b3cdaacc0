// The size step's crop frame on a 12-megapixel photo (24 with
// LUMIQA_BENCH_MEGAPIXELS=24) in the wizard on the headless display, fitted
// and at 200 %: entering the crop (from the crop dialog's OK to the painted
// frame), a drag of its corner (each move painted, then the release), and
// the right click that drops it. Beside the times: the resident memory of
// the process while the frame is up and how much the frame added to it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/dialogs/uCut.h"
#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "app/pages/uSize.h"
#include "app/tools/HandCutFrame.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchThreads.h"
#include "bench/BenchWizard.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "skin/controls/SkinCtrls.h"
#include "themed/buttons/KZUButton.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
double MiB(std::int64_t bytes) { return double(bytes) / (1024.0 * 1024.0); }

// The wizard at the size step with the photo, fitted (zoom 0) or at 200 %.
class TCropWorld : public TBenchWizard {
 public:
  explicit TCropWorld(int zoom) : TBenchWizard("crop") {
    WorkImage = BenchGrainPhoto();
    TStepPage* page = main_->StepForm;
    main_->FitPicture(WorkImage.get(), page->Image1, page->ScrollBox_Image1);
    main_->StepEnabled = {true, false, false, false, false};
    main_->Btn_NextClick(main_);
    Idle();
    for (int i = 0; i < 8 && zoom == 2 && ZoomFactor < 2.0f; ++i) {
      main_->Btn_ZoomInClick(nullptr);
      Idle();
    }
    History->Flush();
    Idle();
  }
  TFrm_Size* SizePage() const { return dynamic_cast<TFrm_Size*>(main_->StepForm); }
  // A free crop through the crop button and its dialog; the time from the
  // dialog's OK to the painted frame.
  double EnterCrop() {
    Clock::time_point start;
    WhenModal<TFrm_Cut>([&](TForm* f) {
      auto* d = dynamic_cast<TFrm_Cut*>(f);
      d->RB_Free->SetChecked(true);
      start = Clock::now();
      d->Btn_Ok->ButtonClick();
    });
    SizePage()->Btn_CutClick(nullptr);
    Idle();
    return Since(start);
  }
  void DropCrop() {
    TImage* i = SizePage()->Image1;
    if (i->OnMouseDown) i->OnMouseDown(i, TMouseButton::mbRight, 0, 5, 5);
    if (i->OnMouseUp) i->OnMouseUp(i, TMouseButton::mbRight, 0, 5, 5);
    Idle();
  }
};

void Label(benchmark::State& state) {
  state.SetLabel(std::to_string(BenchPhotoWidth()) + "x" + std::to_string(BenchPhotoHeight()) +
                 (state.range(0) == 2 ? " at 200%" : " fitted"));
}

// Entering the crop; the frame is dropped after each (not timed). The
// resident memory is read with the frame up.
void BM_CropEnter(benchmark::State& state) {
  TBenchThreads threads(state.range(1));
  TCropWorld world(int(state.range(0)));
  const std::int64_t before = BenchStatusBytes("VmRSS");
  BenchResetPeak();
  std::int64_t up = 0;
  for (auto _ : state) {
    state.SetIterationTime(world.EnterCrop());
    state.PauseTiming();
    up = BenchStatusBytes("VmRSS");
    world.DropCrop();
    state.ResumeTiming();
  }
  state.counters["rss_MiB"] = MiB(up);
  state.counters["added_MiB"] = MiB(up - before);
  state.counters["peak_added_MiB"] = MiB(BenchStatusBytes("VmHWM") - before);
  Label(state);
}

// Dragging the bottom-right corner inwards and back out in eight painted
// moves, then the release, which redraws the darkened outside. Times: the
// whole drag (the iteration), a move, the release.
void BM_CropDrag(benchmark::State& state) {
  TBenchThreads threads(state.range(1));
  TCropWorld world(int(state.range(0)));
  world.EnterCrop();
  const std::int64_t before = BenchStatusBytes("VmRSS");
  BenchResetPeak();
  THandCutFrame* frame = world.SizePage()->CutFrame();
  TImage* i = world.SizePage()->Image1;
  double moves = 0, ups = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const TRect f = frame->Frame();
    const int sign = (n & 1) ? 1 : -1;
    Clock::time_point start = Clock::now();
    i->OnMouseDown(i, TMouseButton::mbLeft, 0, f.Right, f.Bottom);
    for (int k = 1; k <= 8; ++k) {
      const auto m = Clock::now();
      i->OnMouseMove(i, ssLeft, f.Right + sign * 15 * k, f.Bottom + sign * 10 * k);
      world.Idle();
      moves += Since(m);
    }
    const auto u = Clock::now();
    i->OnMouseUp(i, TMouseButton::mbLeft, 0, f.Right + sign * 120, f.Bottom + sign * 80);
    world.Idle();
    ups += Since(u);
    state.SetIterationTime(Since(start));
    ++n;
  }
  state.counters["move_ms"] = 1000.0 * moves / double(8 * n);
  state.counters["release_ms"] = 1000.0 * ups / double(n);
  state.counters["rss_MiB"] = MiB(BenchStatusBytes("VmRSS"));
  state.counters["peak_added_MiB"] = MiB(BenchStatusBytes("VmHWM") - before);
  Label(state);
}

// The right click that drops the frame and puts the display back.
void BM_CropDrop(benchmark::State& state) {
  TBenchThreads threads(state.range(1));
  TCropWorld world(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    world.EnterCrop();
    state.ResumeTiming();
    const auto start = Clock::now();
    world.DropCrop();
    state.SetIterationTime(Since(start));
  }
  Label(state);
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"zoom", "threads"});
  for (int zoom : {0, 2})
    for (std::int64_t t : {std::int64_t(1), AllBenchThreads()}) b->Args({zoom, t});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CropEnter)->Apply(Cases);
BENCHMARK(BM_CropDrag)->Apply(Cases);
BENCHMARK(BM_CropDrop)->Apply(Cases);

}  // namespace
