// One transition frame at 1920 x 1080: the effect draws the frame for the
// step and the frame is copied onto the image view's window, as a timer
// tick does. The steps go round 0 to 1024 in sixteenths, so the adding
// effects and the random ones draw what a running transition draws.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchThreads.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/processing/pictoraproc_transition.h"
#include "imaging/view/pictoraview.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/gdi/Gdi.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/text/Random.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/user/User.h"

namespace {

// Frame size of both pictures and of the view, so each BitBlt copies one whole frame with no
// scaling.
constexpr int kTransW = 1920, kTransH = 1080;

// Fills a 24-bit bitmap with gradients; the seed offsets the first and third bytes, so seeds 0 and
// 40 give a source and a target that differ at every pixel (at x = 960, the first byte is 100 for
// seed 0 and 140 for seed 40).
std::unique_ptr<TBitmap> TransBenchPicture(int seed) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(kTransW, kTransH);
  for (int y = 0; y < kTransH; ++y) {
    auto* p = static_cast<Byte*>(b->ScanLine(y));
    for (int x = 0; x < kTransW; ++x, p += 3) {
      p[0] = Byte(x * 200 / kTransW + seed);
      p[1] = Byte(y * 200 / kTransH);
      p[2] = Byte((x + y + seed) / 20);
    }
  }
  return b;
}

// Owns the headless session, a private application and a form whose view, without border or scroll
// bars, is exactly 1920 x 1080; the global Application is swapped in on construction and put back
// on destruction.
class TTransBenchView {
 public:
  TTransBenchView() {
    StartImagingLibrary();
    saved_ = Application;
    Application = &app_;
    app_.CreateForm(form_);
    form_->SetBounds(0, 0, kTransW + 40, kTransH + 80);
    view_ = new TPictoraView(form_);
    view_->SetParent(form_);
    view_->SetBorderStyle(bsNone);
    view_->SetScrollBars(ssNone);
    view_->SetBounds(0, 0, kTransW, kTransH);
    form_->Show();
    UpdateWindow(view_->Handle());
  }
  ~TTransBenchView() {
    app_.DestroyComponents();
    Application = saved_;
    EndImagingLibrary();
  }
  TPictoraView* View() { return view_; }

 private:
  // Declared first, so it is built before app_ and destroyed after it.
  THeadlessSession session_;
  TApplication app_{nullptr};
  TApplication* saved_ = nullptr;
  TForm* form_ = nullptr;
  TPictoraView* view_ = nullptr;
};

void BM_TransitionFrame(benchmark::State& state) {
  // range(1) is the thread count from TransBenchArgs, held for the whole run.
  const TBenchThreads threads(state.range(1));
  TTransBenchView bench;
  TPictoraView* view = bench.View();
  TVQTransitionEffects* effects = view->Transitions();
  auto source = TransBenchPicture(0), target = TransBenchPicture(40);
  effects->Duration = 1 << 30;
  effects->Start(source.get(), target.get(), TVQTransitionType(state.range(0)));
  // Seeded after Start, so the random effects draw the same points on every run of the benchmark.
  SetRandSeed(1);
  TCanvas* canvas = view->GetCanvas();
  int step = 0;
  for (auto _ : state) {
    effects->DrawFrame(step);
    BitBlt(canvas->Handle(), 0, 0, kTransW, kTransH, effects->FramePicture()->Canvas()->Handle(), 0, 0, SRCCOPY);
    // Steps run 0, 64, ..., 1024, which is 17 frames; after 1024 the step becomes 1088 and the
    // transition restarts at 0.
    step += 64;
    if (step > 1024) {
      // A new run: the random effects count their points from 0 again.
      state.PauseTiming();
      effects->Stop();
      effects->Start(source.get(), target.get(), TVQTransitionType(state.range(0)));
      step = 0;
      state.ResumeTiming();
    }
  }
  effects->Stop();
  // One item per pixel of a frame (1920 x 1080 = 2,073,600); Int64 keeps the product with the
  // iteration count from overflowing int.
  state.SetItemsProcessed(state.iterations() * Int64{kTransW} * kTransH);
}

void TransBenchArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"effect", "threads"});
  const std::int64_t all = AllBenchThreads();
  // One run for each effect from vqttCrossDissolve to vqttCenterZoom2 with all threads, plus a
  // single-thread cross-dissolve for comparison; real time is reported because the work is spread
  // over threads.
  for (int effect = vqttCrossDissolve; effect <= vqttCenterZoom2; ++effect) b->Args({effect, all});
  b->Args({vqttCrossDissolve, 1});
  b->UseRealTime();
}

}  // namespace

BENCHMARK(BM_TransitionFrame)->Apply(TransBenchArgs)->Unit(benchmark::kMillisecond);
