// The wizard's one-shot actions on a 12-megapixel photo (24 with
// LUMIQA_BENCH_MEGAPIXELS=24), driven through the real pages on the headless
// display: a blemish click, the size step's rotations, resize and crop
// through their dialogs and frame, and the JPEG save through the file
// dialog. Each time runs from the user's last input (the click, the
// dialog's OK, the double click on the frame) to the painted result, and the
// peak memory of the process is reported. Blemish clicks whose history
// writes all fail are measured for the memory they leave.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "app/dialogs/uLinkQuendrix.h"
#include "app/dialogs/uRotate.h"
#include "app/dialogs/uZoom.h"
#include "app/main/UBmpToJpg.h"
#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "app/pages/uSize.h"
#include "app/pages/uStain_Form.h"
#include "app/pixels/BitmapRows.h"
#include "app/tools/HandCutFrame.h"
#include "app/tools/RoundCursor.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchModal.h"
#include "bench/BenchThreads.h"
#include "bench/BenchWizard.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/dialogs/FileDialog.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/forms/Timer.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "skin/controls/SkinBoxCtrls_Spin.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/controls/spMessages.h"
#include "themed/buttons/KZUButton.h"

// After the project headers: jpeglib defines TRUE and FALSE as macros.
#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;
const int kW = BenchPhotoWidth(), kH = BenchPhotoHeight();

std::unique_ptr<TBitmap> Photo() { return BenchGrainPhoto(); }

// The wizard on the headless display in a 1920 x 1080 window, entered into
// one step with the photo fitted, its history in a folder of its own.
class TActionWorld : public TBenchWizard {
 public:
  // `flow` as TFrm_Main::StepEnabled: size, highlight, colour, smoothing, blemish.
  explicit TActionWorld(const std::array<bool, 5>& flow) : TBenchWizard("actions") {
    {
      // The photo as it came lies in a file, as the wizard keeps it aside:
      // memory the wizard does not hold, which would otherwise count
      // against the resident bound of its kept picture blocks.
      const std::unique_ptr<TBitmap> photo = Photo();
      const RowImage rows = BitmapRowsToRead(photo.get());
      photo_ = ::open((folder_ + "/photo.rows").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      for (int y = 0; y < rows.Height; ++y)
        if (::pwrite(photo_, rows.Row(y), std::size_t(kW) * 3, off_t(y) * kW * 3) != ssize_t(kW) * 3)
          std::abort();
    }
    Reset();
    main_->FitPicture(WorkImage.get(), main_->StepForm->Image1, main_->StepForm->ScrollBox_Image1);
    main_->StepEnabled = {flow[0], flow[1], flow[2], flow[3], flow[4]};
    main_->Btn_NextClick(main_);
    session_.display.RunUntilIdle();
    History->Flush();
  }
  ~TActionWorld() { ::close(photo_); }
  // The photo as it came, shown again at the fitted zoom (not timed).
  void Reset() {
    WorkImage = BitmapWrittenBy(kW, kH, [this](const RowImage& rows) {
      for (int y = 0; y < kH; ++y)
        if (::pread(photo_, rows.Row(y), std::size_t(kW) * 3, off_t(y) * kW * 3) != ssize_t(kW) * 3) std::abort();
    });
    if (main_->StepForm) {
      main_->FitPicture(WorkImage.get(), main_->StepForm->Image1, main_->StepForm->ScrollBox_Image1);
      Idle();
    }
  }

 private:
  int photo_ = -1;  // a file of top-down rows of kW * 3 bytes
};

constexpr std::array<bool, 5> kSizeStep = {true, false, false, false, false};
constexpr std::array<bool, 5> kBlemishStep = {false, false, false, false, true};
constexpr std::array<bool, 5> kSaveStep = {false, false, false, false, false};

void Report(benchmark::State& state) {
  state.SetLabel(std::to_string(kW) + "x" + std::to_string(kH));
  ReportPeakMemory(state);
}

// The blemish step's eraser at radius 50 (display pixels) over the middle
// of the fitted picture; the point, on the screen.
TPoint AimEraserAtCentre(TActionWorld& world) {
  auto* page = dynamic_cast<TFrm_Stain*>(world.Page());
  page->RoundCursor()->SetRadius(50);
  TImage* image = page->Image1;
  const TPoint centre = image->ClientToScreen(TPoint{image->Width() / 2, image->Height() / 2});
  world.Display().MouseMove(centre.X, centre.Y);
  world.Idle();
  return centre;
}

// A left click of the eraser at radius 50 (display pixels) in the middle of
// the fitted picture: the fill, the display, the outline and the history push.
void BM_BlemishClick(benchmark::State& state) {
  TBenchThreads threads(state.range(0));
  TActionWorld world(kBlemishStep);
  const TPoint centre = AimEraserAtCentre(world);
  for (auto _ : state) {
    const auto start = Clock::now();
    world.Display().Click(centre.X, centre.Y);
    world.Idle();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    History->Flush();
    state.ResumeTiming();
  }
  Report(state);
}
BENCHMARK(BM_BlemishClick)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);

// Ten eraser clicks with every history write failing (a full disk), then
// ten undos through the toolbar, as one run in a process of its own. The
// counters give the resident size as a multiple of the picture (width x
// height x 3) before the clicks, after them and after the undos, the
// writes ended each time, and the peak over both; undone counts the undos
// that brought a picture back, warnings the message boxes answered.
void BM_BlemishClicksOnAFullDisk(benchmark::State& state) {
  TBenchThreads threads(state.range(0));
  TActionWorld world(kBlemishStep);
  const TPoint centre = AimEraserAtCentre(world);
  // The warning that the step cannot be undone is answered, and any box
  // after it, so no click waits on one.
  int warnings = 0;
  std::function<void()> answer = [&] {
    world.WhenModal<TspMessageForm>([&](TForm* f) {
      ++warnings;
      f->SetModalResult(mrOk);
      answer();
    });
  };
  answer();
  struct TFullDisk {
    TFullDisk() { SafeSaveFaults().DiskSpace = 10; }
    ~TFullDisk() { SafeSaveFaults() = TSafeSaveFaults{}; }
  };
  const double picture = double(kW) * kH * 3;
  const auto settle = [&] {
    world.Idle();
    History->Flush();
  };
  double before = 0, clicked = 0, undone = 0, peak = 0;
  int undos = 0;
  for (auto _ : state) {
    TFullDisk full;
    settle();
    before = double(BenchStatusBytes("VmRSS")) / picture;
    BenchResetPeak();
    for (int i = 0; i < 10; ++i) {
      world.Display().Click(centre.X, centre.Y);
      settle();
    }
    clicked = double(BenchStatusBytes("VmRSS")) / picture;
    for (int i = 0; i < 10; ++i) {
      const int index = History->Index();
      world.Main()->Btn_UndoClick(nullptr);
      settle();
      if (History->Index() != index) ++undos;
    }
    undone = double(BenchStatusBytes("VmRSS")) / picture;
    peak = double(BenchStatusBytes("VmHWM")) / picture;
  }
  state.counters["before_x"] = before;
  state.counters["clicks_x"] = clicked;
  state.counters["undos_x"] = undone;
  state.counters["peak_x"] = peak;
  state.counters["undone"] = undos;
  state.counters["warnings"] = warnings;
  Report(state);
}
// One run per process: what it leaves in the allocator would count in a
// second.
BENCHMARK(BM_BlemishClicksOnAFullDisk)->ArgName("threads")->Arg(AllBenchThreads())->Iterations(1)->Unit(
    benchmark::kMillisecond);

// A turn chosen in the rotate dialog: the time runs from its OK.
void Rotate(benchmark::State& state, const std::function<void(TFrm_Rotate*)>& choose) {
  TBenchThreads threads(state.range(0));
  TActionWorld world(kSizeStep);
  auto* page = dynamic_cast<TFrm_Size*>(world.Page());
  for (auto _ : state) {
    Clock::time_point start;
    world.WhenModal([&](TForm* f) {
      auto* d = dynamic_cast<TFrm_Rotate*>(f);
      choose(d);
      start = Clock::now();
      d->Btn_OkClick(d->Btn_Ok);
    });
    page->Btn_RotateClick(nullptr);
    world.Idle();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    History->Flush();
    world.Reset();
    state.ResumeTiming();
  }
  Report(state);
}

void BM_Rotate90(benchmark::State& state) {
  Rotate(state, [](TFrm_Rotate* d) {
    d->RB_P90D->SetChecked(true);
    d->RB_180DClick(d->RB_P90D);
  });
}
BENCHMARK(BM_Rotate90)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_Rotate3Point5(benchmark::State& state) {
  Rotate(state, [](TFrm_Rotate* d) {
    d->RB_POther->SetChecked(true);
    d->RB_180DClick(d->RB_POther);
    d->NEdt_POther->SetValue(3.5);
  });
}
BENCHMARK(BM_Rotate3Point5)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);

// A resize to 5000 pixels wide (the height kept in scale) through the
// resize dialog, timed from its OK. The OK goes through the button as a
// click does, so its modal result closes the dialog.
void BM_Resize(benchmark::State& state) {
  TBenchThreads threads(state.range(0));
  TActionWorld world(kSizeStep);
  auto* page = dynamic_cast<TFrm_Size*>(world.Page());
  for (auto _ : state) {
    Clock::time_point start;
    world.WhenModal([&](TForm* f) {
      auto* d = dynamic_cast<TFrm_Zoom*>(f);
      d->SE_Width->SetValue(kW * 5 / 6);
      start = Clock::now();
      d->Btn_Ok->ButtonClick();
    });
    page->Btn_ZoomClick(nullptr);
    world.Idle();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    History->Flush();
    world.Reset();
    state.ResumeTiming();
  }
  Report(state);
}
BENCHMARK(BM_Resize)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);

// A crop to the middle of the display: the frame is laid (not timed), the
// time runs from the double click that takes it.
void BM_Crop(benchmark::State& state) {
  TBenchThreads threads(state.range(0));
  TActionWorld world(kSizeStep);
  auto* page = dynamic_cast<TFrm_Size*>(world.Page());
  for (auto _ : state) {
    state.PauseTiming();
    const int w = page->Image1->Width(), h = page->Image1->Height();
    page->CutFrame()->Start(w / 10, h / 10, w - w / 10, h - h / 10);
    world.Idle();
    state.ResumeTiming();
    const auto start = Clock::now();
    page->Image1DblClick(page->Image1);
    world.Idle();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.PauseTiming();
    History->Flush();
    world.Reset();
    state.ResumeTiming();
  }
  Report(state);
}
BENCHMARK(BM_Crop)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);

// A baseline JPEG without restart markers, as many cameras write them:
// libjpeg's defaults at the given quality, rows bottom-up from the bitmap.
void SaveWithoutRestarts(TBitmap* picture, const std::string& file, int quality) {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  std::FILE* f = std::fopen(file.c_str(), "wb");
  jpeg_stdio_dest(&ci, f);
  ci.image_width = JDIMENSION(picture->Width());
  ci.image_height = JDIMENSION(picture->Height());
  ci.input_components = 3;
  ci.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, quality, TRUE);
  jpeg_start_compress(&ci, TRUE);
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW row = static_cast<JSAMPROW>(picture->ScanLine(int(ci.next_scanline)));
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  std::fclose(f);
}

// Opening a JPEG of the photo (quality 92) through the open dialog: the
// time runs from its OK to the fitted picture painted. The wizard's own
// files carry a restart marker every MCU row and decode on all cores; a
// camera's without them decodes on one.
void OpenJpeg(benchmark::State& state, bool restarts) {
  TBenchThreads threads(state.range(0));
  TActionWorld world(kSizeStep);
  const std::string name = "lumiqa-bench-open-" + std::to_string(getpid()) + ".jpg", file = GetTempPath() + name;
  {
    std::unique_ptr<TBitmap> photo = Photo();
    if (restarts)
      SaveAsJpeg(photo.get(), file, 92, nullptr);
    else
      SaveWithoutRestarts(photo.get(), file, 92);
  }
  long faults = 0;
  for (auto _ : state) {
    Clock::time_point start;
    long faultsBefore = 0;
    SetFileDialogTestHook([&](TFileDialogDriver& d) {
      d.Navigate(GetTempPath());
      d.TypeName(name);
      faultsBefore = BenchPageFaults();
      start = Clock::now();
      d.PressOk();
    });
    world.Main()->Modified = false;  // no question about dropping edits
    world.Main()->Btn_FileClick(nullptr);
    world.Idle();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    faults += BenchPageFaults() - faultsBefore;
  }
  SetFileDialogTestHook(nullptr);
  std::filesystem::remove(file);
  // The read-ahead and the heap's blocks show here before they show in time.
  state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
  Report(state);
}
void BM_OpenJpeg(benchmark::State& state) { OpenJpeg(state, true); }
void BM_OpenJpegWithoutRestarts(benchmark::State& state) { OpenJpeg(state, false); }
BENCHMARK(BM_OpenJpeg)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_OpenJpegWithoutRestarts)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The save step's JPEG save (quality 100) through the file dialog: the time
// runs from its OK to the after-save dialog.
void BM_SaveJpeg(benchmark::State& state) {
  TBenchThreads threads(state.range(0));
  TActionWorld world(kSaveStep);
  const std::string target = GetTempPath() + "lumiqa-bench-save-" + std::to_string(getpid()) + ".jpg";
  for (auto _ : state) {
    Clock::time_point start, end;
    SetFileDialogTestHook([&](TFileDialogDriver& d) {
      d.SetType(1);
      d.TypeName(target);
      d.Answers = {mrYes};
      start = Clock::now();
      d.PressOk();
    });
    world.WhenModal<TFrm_LinkQuendrix>([&](TForm* f) {
      end = Clock::now();
      f->SetModalResult(mrOk);
    });
    world.Main()->Btn_NextClick(world.Main());
    world.Idle();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  SetFileDialogTestHook(nullptr);
  std::filesystem::remove(target);
  Report(state);
}
BENCHMARK(BM_SaveJpeg)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);

// Holding the mouse on the save step's picture to see the photo as opened,
// which waits in the history's folder, reached through the blemish step:
// the time runs from the press to the photo painted; the release (the
// result shown again) is the counter up_ms.
void BM_HoldMouseOnSaveStep(benchmark::State& state) {
  TBenchThreads threads(state.range(0));
  TActionWorld world(kBlemishStep);
  world.Main()->Btn_NextClick(world.Main());
  world.Idle();
  History->Flush();
  TImage* image = world.Page()->Image1;
  const TPoint centre = image->ClientToScreen(TPoint{image->Width() / 2, image->Height() / 2});
  world.Display().MouseMove(centre.X, centre.Y);
  world.Idle();
  double up = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    world.Display().MouseDown(centre.X, centre.Y);
    world.Idle();
    const Clock::time_point shown = Clock::now();
    world.Display().MouseUp(centre.X, centre.Y);
    world.Idle();
    up += std::chrono::duration<double, std::milli>(Clock::now() - shown).count();
    state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
  }
  state.counters["up_ms"] = benchmark::Counter(up, benchmark::Counter::kAvgIterations);
  Report(state);
}
BENCHMARK(BM_HoldMouseOnSaveStep)->ArgName("threads")->Arg(1)->Arg(AllBenchThreads())->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
