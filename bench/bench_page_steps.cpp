// The process's memory on each wizard step, walked as a user would on a
// 12-megapixel photo (24 with LUMIQA_BENCH_MEGAPIXELS=24): the JPEG opened
// through the open dialog, then size (a turn of 90 degrees), highlight (a
// rectangle and one slider change), colour (automatic levels), smoothing (a
// radius change), blemish (a click of radius 50) and the save step (a JPEG
// saved through the file dialog), the history's writes ended after each.
// Run it once per thread count, in a process of its own (LUMIQA_THREADS=1
// for one thread).
//
// For every step: the resident size settled on it (after its change, the
// writes ended) and the peak while entering it and while making the change,
// as multiples of the picture's own size (width x height x 3), for the whole
// process and for what the process holds beyond its base (the resident size
// with the wizard shown and no photo: libraries, fonts, skin). The targets
// are 3 on a step and 4 at a peak.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/uLinkQuendrix.h"
#include "app/dialogs/uRotate.h"
#include "app/main/UBmpToJpg.h"
#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "app/pages/uColor.h"
#include "app/pages/uHighLight.h"
#include "app/pages/uSize.h"
#include "app/pages/uSmooth_Form.h"
#include "app/pages/uStain_Form.h"
#include "app/tools/RoundCursor.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchWizard.h"
#include "bench/BenchModal.h"
#include "bench/BenchThreads.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/dialogs/FileDialog.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/forms/Timer.h"
#include "skin/controls/SkinCtrls_Slider.h"
#include "themed/buttons/KZUButton.h"

namespace {

const int kW = BenchPhotoWidth(), kH = BenchPhotoHeight();

std::int64_t StepsResident() { return BenchStatusBytes("VmRSS"); }
std::int64_t StepsPeak() { return BenchStatusBytes("VmHWM"); }

struct TStepMemory {
  std::string name;
  std::int64_t entering = 0;  // the peak from the click on the next step to the first result painted
  std::int64_t changing = 0;  // the peak while the step's one change is made
  std::int64_t settled = 0;   // resident afterwards, the history's writes ended
  double enterMs = 0;         // from the click on the next step to the page painted
};

// The wizard on the headless display in a 1920 x 1080 window, its history
// in a folder of its own.
class TStepsWalk : public TBenchWizard {
 public:
  TStepsWalk()
      : TBenchWizard("steps", WritePhotoJpeg),
        jpeg_(folder_ + "/photo.jpg"),
        saved_jpeg_(folder_ + "/result.jpg") {}
  ~TStepsWalk() { SetFileDialogTestHook(nullptr); }
  void Settle() {
    Idle();
    if (History) History->Flush();
  }

  // One step: entered by the next button (or `enter`), then `change`.
  TStepMemory Step(const std::string& name, const std::function<void()>& enter, const std::function<void()>& change) {
    TStepMemory m{name};
    Settle();
    BenchResetPeak();
    const auto start = std::chrono::steady_clock::now();
    enter();
    Idle();
    m.enterMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    m.entering = StepsPeak();
    Settle();
    BenchResetPeak();
    change();
    Settle();
    m.changing = StepsPeak();
    m.settled = StepsResident();
    if (std::getenv("LUMIQA_BENCH_HEAP")) {
      // What the allocator holds: in use, free but kept, and mapped on its own.
      const struct mallinfo2 mi = mallinfo2();
      std::printf("%-10s heap %.1f MiB in use, %.1f free, %.1f mapped\n", name.c_str(), double(mi.uordblks) / 1048576.0,
                  double(mi.fordblks) / 1048576.0, double(mi.hblkhd) / 1048576.0);
      // Picture memory: blocks in use and blocks kept for reuse.
      const PictureMemoryMapped pictures = PictureMemoryMappedNow();
      std::printf("%-10s pictures %.1f MiB live, %.1f kept in %lld blocks, %lld reused blocks cleared so far\n",
                  name.c_str(), double(pictures.live) / 1048576.0, double(pictures.kept) / 1048576.0,
                  static_cast<long long>(pictures.keptBlocks), static_cast<long long>(pictures.cleared));
    }
    return m;
  }
  void Next() { main_->Btn_NextClick(main_); }

  void Rotate90() {
    auto* page = dynamic_cast<TFrm_Size*>(Page());
    WhenModal([](TForm* f) {
      auto* d = dynamic_cast<TFrm_Rotate*>(f);
      d->RB_P90D->SetChecked(true);
      d->RB_180DClick(d->RB_P90D);
      d->Btn_OkClick(d->Btn_Ok);
    });
    page->Btn_RotateClick(nullptr);
  }
  // A face-sized rectangle in the middle, then the amount slider at 40.
  void Highlight() {
    auto* page = dynamic_cast<TFrm_HighLight*>(Page());
    TImage* image = page->Image1;
    const int w = image->Width(), h = image->Height();
    image->OnMouseDown(image, TMouseButton::mbLeft, 0, w * 3 / 10, h / 8);
    image->OnMouseMove(image, ssLeft, w * 7 / 10, h * 7 / 8);
    image->OnMouseUp(image, TMouseButton::mbLeft, 0, w * 7 / 10, h * 7 / 8);
    Idle();
    page->Slider_Range->SetValue(40);
    page->Slider_RangeChanged(page->Slider_Range);
  }
  void Levels() { dynamic_cast<TFrm_Color*>(Page())->Btn_RotateClick(nullptr); }
  void Radius() {
    auto* page = dynamic_cast<TFrm_Smooth*>(Page());
    page->Slider_Radius->SetValue(11);
    page->Slider_RadiusChanged(page->Slider_Radius);
  }
  void Blemish() {
    auto* page = dynamic_cast<TFrm_Stain*>(Page());
    page->RoundCursor()->SetRadius(50);
    TImage* image = page->Image1;
    const TPoint centre = image->ClientToScreen(TPoint{image->Width() / 2, image->Height() / 2});
    Display().MouseMove(centre.X, centre.Y);
    Idle();
    Display().Click(centre.X, centre.Y);
  }
  // Opens the file again (its edits dropped unasked) and goes on to `step`
  // (a TWizardStep) through the enabled steps.
  void OpenAndGoTo(int step) {
    main_->Modified = false;
    OpenPhoto();
    Settle();
    while (main_->CurrentStep < step) {
      Next();
      Settle();
    }
  }
  const std::string& Folder() const { return folder_; }
  // A lasso along the rectangle's corners, in display pixels, each corner
  // its own mouse move.
  void Lasso(int x0, int y0, int x1, int y1) {
    TImage* image = Page()->Image1;
    const TPoint corners[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    TPoint p = image->ClientToScreen(corners[0]);
    Display().MouseMove(p.X, p.Y);
    Idle();
    Display().MouseDown(p.X, p.Y);
    Idle();
    for (int i = 1; i < 4; ++i) {
      p = image->ClientToScreen(corners[i]);
      Display().MouseMove(p.X, p.Y);
      Idle();
    }
    Display().MouseUp(p.X, p.Y);
  }
  void Save() {
    SetFileDialogTestHook([this](TFileDialogDriver& d) {
      d.SetType(1);
      d.TypeName(saved_jpeg_);
      d.Answers = {mrYes};
      d.PressOk();
    });
    WhenModal<TFrm_LinkQuendrix>([](TForm* f) { f->SetModalResult(mrOk); });
    Next();
    Idle();
    SetFileDialogTestHook(nullptr);
  }

 private:
  std::string jpeg_, saved_jpeg_;
};

void BM_MemoryPerStep(benchmark::State& state) {
  TBenchThreads threads(state.range(0));
  const double picture = double(kW) * kH * 3;
  std::vector<TStepMemory> steps;
  std::int64_t base = 0;
  for (auto _ : state) {
    TStepsWalk walk;
    walk.Main()->StepEnabled = {true, true, true, true, true};
    walk.Settle();
    base = StepsResident();
    steps.clear();
    steps.push_back(walk.Step("open", [&] { walk.OpenPhoto(); }, [] {}));
    steps.push_back(walk.Step("size", [&] { walk.Next(); }, [&] { walk.Rotate90(); }));
    steps.push_back(walk.Step("highlight", [&] { walk.Next(); }, [&] { walk.Highlight(); }));
    steps.push_back(walk.Step("colour", [&] { walk.Next(); }, [&] { walk.Levels(); }));
    steps.push_back(walk.Step("smoothing", [&] { walk.Next(); }, [&] { walk.Radius(); }));
    steps.push_back(walk.Step("blemish", [&] { walk.Next(); }, [&] { walk.Blemish(); }));
    steps.push_back(walk.Step("save", [&] { walk.Next(); }, [&] { walk.Save(); }));
  }
  std::printf("\n%d thread(s), picture %.1f MiB, base (wizard shown, no photo) %.1f MiB = %.2fx; targets 3x on a step, 4x at a peak\n",
              int(state.range(0)), picture / 1048576.0, double(base) / 1048576.0, double(base) / picture);
  std::printf("%-10s %22s %22s %22s %10s\n", "step", "settled x (-base)", "entering peak x", "change peak x",
              "enter ms");
  for (const TStepMemory& m : steps) {
    const auto x = [&](std::int64_t v) { return double(v) / picture; };
    const auto y = [&](std::int64_t v) { return double(v - base) / picture; };
    std::printf("%-10s %10.2f (%5.2f) %14.2f (%5.2f) %14.2f (%5.2f) %10.1f\n", m.name.c_str(), x(m.settled),
                y(m.settled), x(m.entering), y(m.entering), x(m.changing), y(m.changing), m.enterMs);
    std::string key = m.name;
    state.counters[key.append("_x")] = x(m.settled);
    key = m.name;
    state.counters[key.append("_peak_x")] = x(std::max(m.entering, m.changing));
  }
  std::fflush(stdout);
  state.counters["base_MiB"] = double(base) / 1048576.0;
  state.SetLabel(std::to_string(kW) + "x" + std::to_string(kH));
}
// One walk per process, with the threads it is given (LUMIQA_THREADS=1 for
// one): what a first walk leaves in the allocator would count in a second.
BENCHMARK(BM_MemoryPerStep)->ArgName("threads")->Arg(AllBenchThreads())->Iterations(1)->Unit(
    benchmark::kMillisecond);

// ---- The steps' actions one by one ----------------------------------------
// Each timed from the user's input to the painted result, the history's
// writes of the run before ended first. `prepare` runs untimed before every
// run (reopening the photo where a run cannot be repeated in place).

using Clock = std::chrono::steady_clock;

void StepsTimeAction(benchmark::State& state, const std::array<bool, 5>& flow,
                     const std::function<void(TStepsWalk&)>& once,
                     const std::function<void(TStepsWalk&)>& prepare,
                     const std::function<void(TStepsWalk&, Clock::time_point&)>& act) {
  TBenchThreads threads(state.range(0));
  TStepsWalk walk;
  walk.Main()->StepEnabled = flow;
  once(walk);
  walk.Settle();
  for (auto _ : state) {
    prepare(walk);
    walk.Settle();
    Clock::time_point start = Clock::now();
    act(walk, start);
    walk.Idle();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  walk.Settle();
  state.SetLabel(std::to_string(kW) + "x" + std::to_string(kH));
}

constexpr std::array<bool, 5> kStepsAll = {true, true, true, false, false};
void StepsNone(TStepsWalk&) {}
void StepsNext(TStepsWalk& w, Clock::time_point&) { w.Next(); }
// A face-sized rectangle in the middle of the fitted picture.
void StepsRectangle(TStepsWalk& w, Clock::time_point&) {
  auto* page = dynamic_cast<TFrm_HighLight*>(w.Page());
  TImage* image = page->Image1;
  const int iw = image->Width(), ih = image->Height();
  image->OnMouseDown(image, TMouseButton::mbLeft, 0, iw * 3 / 10, ih / 8);
  image->OnMouseMove(image, ssLeft, iw * 7 / 10, ih * 7 / 8);
  image->OnMouseUp(image, TMouseButton::mbLeft, 0, iw * 7 / 10, ih * 7 / 8);
}
void StepsSlider(TStepsWalk& w, int value) {
  auto* page = dynamic_cast<TFrm_HighLight*>(w.Page());
  page->Slider_Range->SetValue(value);
  page->Slider_RangeChanged(page->Slider_Range);
}
// A lasso on the middle of the fitted picture, its start untimed.
void StepsLasso(TStepsWalk& w, Clock::time_point& start) {
  TImage* image = w.Page()->Image1;
  const int iw = image->Width(), ih = image->Height();
  w.Lasso(iw * 2 / 5, ih * 2 / 5, iw * 3 / 5, ih * 3 / 5);
  // The lasso closes on the release: the time runs from there.
  start = Clock::now();
}

void BM_EnterSizeStep(benchmark::State& state) {
  StepsTimeAction(state, kStepsAll, StepsNone, [](TStepsWalk& w) { w.OpenAndGoTo(stepOpen); }, StepsNext);
}
void BM_EnterHighlightStep(benchmark::State& state) {
  StepsTimeAction(state, kStepsAll, StepsNone, [](TStepsWalk& w) { w.OpenAndGoTo(stepSize); }, StepsNext);
}
void BM_HighlightRectangle(benchmark::State& state) {
  StepsTimeAction(state, kStepsAll, StepsNone, [](TStepsWalk& w) { w.OpenAndGoTo(stepHighLight); }, StepsRectangle);
}
void BM_HighlightSlider(benchmark::State& state) {
  int value = 40;
  StepsTimeAction(
      state, kStepsAll,
      [](TStepsWalk& w) {
        w.OpenAndGoTo(stepHighLight);
        Clock::time_point t;
        StepsRectangle(w, t);
      },
      StepsNone, [&](TStepsWalk& w, Clock::time_point&) { StepsSlider(w, value = 100 - value); });
}
void BM_EnterColourStep(benchmark::State& state) {
  StepsTimeAction(state, kStepsAll, StepsNone, [](TStepsWalk& w) { w.OpenAndGoTo(stepHighLight); }, StepsNext);
}
void BM_ColourLasso(benchmark::State& state) {
  StepsTimeAction(state, kStepsAll, [](TStepsWalk& w) { w.OpenAndGoTo(stepColor); }, StepsNone, StepsLasso);
}
void BM_ColourLevels(benchmark::State& state) {
  StepsTimeAction(state, kStepsAll, [](TStepsWalk& w) { w.OpenAndGoTo(stepColor); }, StepsNone,
                  [](TStepsWalk& w, Clock::time_point&) { w.Levels(); });
}
void BM_ColourUndo(benchmark::State& state) {
  StepsTimeAction(
      state, kStepsAll,
      [](TStepsWalk& w) {
        w.OpenAndGoTo(stepColor);
        w.Levels();
        w.Settle();
        w.Main()->Btn_UndoClick(nullptr);
      },
      [](TStepsWalk& w) { w.Main()->Btn_RedoClick(nullptr); },
      [](TStepsWalk& w, Clock::time_point&) { w.Main()->Btn_UndoClick(nullptr); });
}
void BM_ColourRedo(benchmark::State& state) {
  StepsTimeAction(
      state, kStepsAll,
      [](TStepsWalk& w) {
        w.OpenAndGoTo(stepColor);
        w.Levels();
        w.Settle();
      },
      [](TStepsWalk& w) { w.Main()->Btn_UndoClick(nullptr); },
      [](TStepsWalk& w, Clock::time_point&) { w.Main()->Btn_RedoClick(nullptr); });
}
void BM_HighlightUndo(benchmark::State& state) {
  StepsTimeAction(
      state, kStepsAll,
      [](TStepsWalk& w) {
        w.OpenAndGoTo(stepHighLight);
        Clock::time_point t;
        StepsRectangle(w, t);
        w.Settle();
        StepsSlider(w, 40);
        w.Settle();
        w.Main()->Btn_UndoClick(nullptr);
      },
      [](TStepsWalk& w) { w.Main()->Btn_RedoClick(nullptr); },
      [](TStepsWalk& w, Clock::time_point&) { w.Main()->Btn_UndoClick(nullptr); });
}
void BM_EnterSaveStep(benchmark::State& state) {
  StepsTimeAction(state, kStepsAll, StepsNone, [](TStepsWalk& w) { w.OpenAndGoTo(stepColor); }, StepsNext);
}
// Opening the photo as a 24-bit BMP through the open dialog, from its OK.
void BM_OpenBmp(benchmark::State& state) {
  StepsTimeAction(
      state, kStepsAll,
      [](TStepsWalk& w) {
        std::unique_ptr<TBitmap> photo = BenchGrainPhoto();
        SavePictureAsBmp(photo.get(), w.Folder() + "/photo.bmp", nullptr);
      },
      StepsNone,
      [](TStepsWalk& w, Clock::time_point& start) {
        SetFileDialogTestHook([&](TFileDialogDriver& d) {
          d.Navigate(w.Folder());
          d.TypeName("photo.bmp");
          start = Clock::now();
          d.PressOk();
        });
        w.Main()->Modified = false;
        w.Main()->Btn_FileClick(nullptr);
        w.Idle();
        SetFileDialogTestHook(nullptr);
      });
}
// The save step's BMP save through the file dialog, from its OK to the
// after-save dialog.
void BM_SaveBmp(benchmark::State& state) {
  TBenchThreads threads(state.range(0));
  TStepsWalk walk;
  walk.Main()->StepEnabled = {false, false, false, false, false};
  walk.OpenAndGoTo(stepSave);
  const std::string target = walk.Folder() + "/saved.bmp";
  for (auto _ : state) {
    walk.Settle();
    Clock::time_point start, end;
    SetFileDialogTestHook([&](TFileDialogDriver& d) {
      d.SetType(2);
      d.TypeName(target);
      d.Answers = {mrYes};
      start = Clock::now();
      d.PressOk();
    });
    walk.WhenModal<TFrm_LinkQuendrix>([&](TForm* f) {
      end = Clock::now();
      f->SetModalResult(mrOk);
    });
    walk.Next();
    walk.Idle();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  SetFileDialogTestHook(nullptr);
}
void StepsArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}
BENCHMARK(BM_EnterSizeStep)->Apply(StepsArgs);
BENCHMARK(BM_EnterHighlightStep)->Apply(StepsArgs);
BENCHMARK(BM_HighlightRectangle)->Apply(StepsArgs);
BENCHMARK(BM_HighlightSlider)->Apply(StepsArgs);
BENCHMARK(BM_HighlightUndo)->Apply(StepsArgs);
BENCHMARK(BM_EnterColourStep)->Apply(StepsArgs);
BENCHMARK(BM_ColourLasso)->Apply(StepsArgs);
BENCHMARK(BM_ColourLevels)->Apply(StepsArgs);
BENCHMARK(BM_ColourUndo)->Apply(StepsArgs);
BENCHMARK(BM_ColourRedo)->Apply(StepsArgs);
BENCHMARK(BM_EnterSaveStep)->Apply(StepsArgs);
BENCHMARK(BM_OpenBmp)->Apply(StepsArgs);
BENCHMARK(BM_SaveBmp)->Apply(StepsArgs);

}  // namespace
