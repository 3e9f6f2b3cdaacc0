// Input to screen through the wizard's real window: the wizard runs in this
// process on the X server DISPLAY names (an Xvfb of 1920 x 1080), and a
// driver thread sends real input through XTest on a connection of its own
// and reads the screen's pixels of the page area back until they change, as
// a user's eye would:
//   wizard_x11 PHOTO.jpg
// For each action: the milliseconds from the input to the first change of
// the page area on screen, to the last change of the picture's box (the
// result shown) and of the page (the page shown whole: it also counts a
// pressed button's highlight fading out, which is not the action's wait;
// hints are off, as one would pop up where the pointer rests), and to the first change
// of the cursor the server shows (the hourglass; -1: none seen between two
// reads of the screen).
// File dialogs are answered through their driver (the click that opens them
// is the X server's input); every other input goes through the X server.
// Beside each action: the process's kernel CPU time and page faults during
// it (the clearing of fresh pages shows there), its resident size and the
// picture memory live, kept and freshly mapped afterwards.
// Each action's line of memory also gives the resident size just before its
// input and the process's peak from the input to its end, in MiB and as
// multiples of the photo opened. LUMIQA_X11_PAUSE_MS=2000 waits that long
// before each input once the page holds still, as a user pausing would (the
// history's writes and the background work of the step done by then); the
// default is the 300 ms of stillness alone, actions following within a
// second or two. LUMIQA_X11_STILL_MS=100 takes that long a still spell
// (instead of 300 before an input and 500 twice after it) to tell that an
// action is over, so the next follows a few tenths of a second after it, as
// a quick user's would, while the history still writes the entry before.
// LUMIQA_X11_WRITE_MS=1000 has every file the wizard saves take that much
// longer, as on a slow disk: the history's writes are then pending when the
// next action comes. LUMIQA_X11_BALLAST_MIB=20 holds that much more heap,
// written, for the run, as a process whose libraries, threads and display
// take more beside its pictures than this one here does (the kept pictures'
// resident limit then binds).
// The machine's load and LUMIQA_THREADS are the caller's to report.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/uCut.h"
#include "app/dialogs/uLinkQuendrix.h"
#include "app/dialogs/uRotate.h"
#include "app/dialogs/uZoom.h"
#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "app/main/uMain_Page.h"
#include "app/pages/uColor.h"
#include "app/pages/uHighLight.h"
#include "app/pages/uSize.h"
#include "app/pages/uSmooth_Form.h"
#include "app/pages/uStain_Form.h"
#include "app/tools/RoundCursor.h"
#include "bench/tools/WizardX11Eye.h"
#include "imaging/core/base/vqzdefs.h"
#include "platform/backend/BackendSelect.h"
#include "platform/backend/x11/X11Display.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/threads/Threads.h"
#include "platform/ui/dialogs/FileDialog.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Screen.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "skin/controls/SkinBoxCtrls_Spin.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/controls/SkinCtrls_Slider.h"
#include "themed/buttons/KZUButton.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs fn on the main thread and waits for it: it runs once the wizard's
// loop is back, so it also waits for the action under way.
template <class F>
auto OnMain(F fn) {
  decltype(fn()) result{};
  TThread::Synchronize([&] { result = fn(); });
  return result;
}

TRect ScreenRect(TControl* c) {
  const TPoint o = c->ClientToScreen(TPoint{0, 0});
  return TRect{o.X, o.Y, o.X + c->Width(), o.Y + c->Height()};
}
TPoint ScreenCentre(TControl* c) { return c->ClientToScreen(TPoint{c->Width() / 2, c->Height() / 2}); }

// The process's kernel CPU time and page faults so far.
struct TKernelUse {
  double systemMs = 0;
  long faults = 0;
  static TKernelUse Now() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_stime.tv_sec) * 1e3 + double(u.ru_stime.tv_usec) / 1e3, u.ru_minflt + u.ru_majflt};
  }
};

// Resident MiB of the process.
double ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// A size line of /proc/self/status ("VmHWM": the resident peak since the
// last reset) in MiB.
double StatusMiB(const char* key) {
  double kib = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, key, n) == 0 && line[n] == ':') kib = std::atof(line + n + 1);
    std::fclose(f);
  }
  return kib / 1024.0;
}
// Starts a new peak at the present resident size.
void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The photo's size in MiB once opened (24 bits a pixel, rows of whole
// words), the unit of the memory multiples.
double gPhotoMiB = 0;
double Pictures(double mib) { return gPhotoMiB > 0 ? mib / gPhotoMiB : 0; }

int PauseMs() {
  const char* v = std::getenv("LUMIQA_X11_PAUSE_MS");
  return v ? std::max(0, std::atoi(v)) : 0;
}
// The still spell that tells an action is over, `usual` unless asked.
int StillMs(int usual) {
  const char* v = std::getenv("LUMIQA_X11_STILL_MS");
  return v ? std::max(10, std::atoi(v)) : usual;
}

// What the process held just before an action's input.
struct TMemoryBefore {
  TKernelUse use = TKernelUse::Now();
  PictureMemoryMapped mapped = PictureMemoryMappedNow();
  double resident = ResidentMiB();
};

// Kernel time, faults, resident size and picture memory since `from`.
void PrintMemoryUse(const TMemoryBefore& from) {
  const TKernelUse to = TKernelUse::Now();
  const PictureMemoryMapped m = PictureMemoryMappedNow();
  const double resident = ResidentMiB(), peak = StatusMiB("VmHWM");
  std::printf("%-20s kernel %6.1f ms  faults %6ld  resident %6.1f MiB  pictures %5.1f live %5.1f kept %5.1f fresh MiB\n",
              "", to.systemMs - from.use.systemMs, to.faults - from.use.faults, resident, double(m.live) / 1048576.0,
              double(m.kept) / 1048576.0, double(m.fresh - from.mapped.fresh) / 1048576.0);
  std::printf("%-20s resident before %6.1f MiB = %.2fx  peak %6.1f MiB = %.2fx  after %6.1f MiB = %.2fx\n", "",
              from.resident, Pictures(from.resident), peak, Pictures(peak), resident, Pictures(resident));
}

class TDriver {
 public:
  explicit TDriver(TWizardX11Eye& eye) : eye_(eye) {}

  std::vector<char> Grab(const TRect& r) { return eye_.Grab(r.Left, r.Top, r.Width(), r.Height()); }
  bool Changed(const TRect& r, std::vector<char>& last) {
    return eye_.Changed(r.Left, r.Top, r.Width(), r.Height(), last);
  }
  // The same, telling too whether `part` (inside r) changed.
  bool Changed(const TRect& r, std::vector<char>& last, const TRect& part, bool& partChanged) {
    const int within[4] = {part.Left - r.Left, part.Top - r.Top, part.Width(), part.Height()};
    return eye_.Changed(r.Left, r.Top, r.Width(), r.Height(), last, within, &partChanged);
  }
  void MoveTo(TPoint p) { eye_.MoveTo(p.X, p.Y); }
  void Press(bool down) { eye_.Button(down); }
  void Click(TPoint p) {
    MoveTo(p);
    Press(true);
    Press(false);
  }
  // Waits until the area holds still for `quiet` ms and the wizard is idle.
  void Settle(const TRect& area, int usual = 300) {
    const int quiet = StillMs(usual);
    std::vector<char> last = Grab(area);
    auto still = Clock::now();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (Changed(area, last)) {
        still = Clock::now();
      } else if (Clock::now() - still > std::chrono::milliseconds(quiet)) {
        OnMain([] { return 0; });
        if (!Changed(area, last)) return;
        still = Clock::now();
      }
    }
  }
  // The next Measure drags from its point to `to` instead of clicking.
  void DragTo(TPoint to) { dragTo_ = to; }
  // The input, then the area read back until it holds still: the times of
  // its first and last change after the input.
  // The box the step pages show their picture in.
  void SetPictureBox(const TRect& box) { picture_ = box; }
  void Measure(const char* action, const TRect& area, TPoint at, std::function<bool()> done = nullptr,
               int clicks = 1, bool settleFirst = true) {
    MoveTo(at);
    if (settleFirst) Settle(area);
    else std::this_thread::sleep_for(std::chrono::milliseconds(StillMs(300)));
    std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs()));
    std::vector<char> last = Grab(area);
    // Within the watched area only: the highlight step watches inside its
    // rectangle alone.
    const TRect box{std::max(picture_.Left, area.Left), std::max(picture_.Top, area.Top),
                    std::min(picture_.Right, area.Right), std::min(picture_.Bottom, area.Bottom)};
    const bool watchBox = box.Left < box.Right && box.Top < box.Bottom;
    const unsigned long pointer = eye_.CursorShown();
    const TMemoryBefore before;
    ResetPeak();
    const auto t0 = Clock::now();
    if (dragTo_.X >= 0) {
      // A drag: pressed here, released there.
      Press(true);
      for (int step = 1; step <= 8; ++step)
        MoveTo(TPoint{at.X + (dragTo_.X - at.X) * step / 8, at.Y + (dragTo_.Y - at.Y) * step / 8});
      Press(false);
      dragTo_ = TPoint{-1, -1};
    }
    for (int i = 0; i < clicks; ++i) {
      Press(true);
      Press(false);
    }
    double first = -1, changed = -1, shown = -1, cursor = -1;
    bool answered = false;
    auto still = Clock::now();
    for (;;) {
      // A pause between looks leaves the server and the cores to the
      // wizard: every look has the server copy the whole area, and looks
      // back to back took a core of their own and much of the server's
      // time, which the wizard's own drawing waited for.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      bool boxDiffers = false;
      const bool differs = watchBox ? Changed(area, last, box, boxDiffers) : Changed(area, last);
      const auto t = Clock::now();
      if (cursor < 0 && eye_.CursorShown() != pointer)
        cursor = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (differs) {
        const double ms = std::chrono::duration<double, std::milli>(t - t0).count();
        if (first < 0) first = ms;
        changed = ms;
        if (boxDiffers) shown = ms;
        still = t;
        answered = false;
      } else if (t - still > std::chrono::milliseconds(StillMs(500))) {
        // Held still: once the wizard's loop answers, the action is over
        // (a dialog's loop answers too: `done` tells when it is). An action
        // that peeks at its messages answers from inside, so the answer
        // must hold over a second still spell before the watch ends.
        const bool over = OnMain([&] { return !done || done(); });
        if (over && !Changed(area, last)) {
          if (answered) break;
          answered = true;
        } else {
          answered = false;
        }
        still = Clock::now();
      }
      if (t - t0 > std::chrono::seconds(30)) break;
    }
    // The input's time on the monotonic clock (steady_clock's here), which
    // `perf record -k CLOCK_MONOTONIC` stamps its samples with, so a profile
    // of the whole run can be cut to one action.
    std::printf("%-20s first change %7.1f ms  picture shown %7.1f ms  page shown whole %7.1f ms  cursor changed %7.1f ms"
                "  input at %.6f s\n",
                action, first, shown, changed, cursor, std::chrono::duration<double>(t0.time_since_epoch()).count());
    PrintMemoryUse(before);
    std::fflush(stdout);
  }

 private:
  TWizardX11Eye& eye_;
  TPoint dragTo_{-1, -1};
  TRect picture_{};
};

void Drive(const std::string& photo, const std::string& folder) {
  TWizardX11Eye eye;
  if (!eye.Open()) return;
  TDriver d(eye);
  while (!OnMain([] { return Frm_Main && Frm_Main->Visible() && Frm_Main->StepForm; }))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  TFrm_Main* main = Frm_Main;
  const TRect page = OnMain([main] { return ScreenRect(main->Pnl_Main); });
  auto click = [&](const char* action, std::function<TControl*()> control, std::function<bool()> done = nullptr) {
    const TPoint at = OnMain([&] { return ScreenCentre(control()); });
    d.Measure(action, page, at, done);
  };
  auto next = [&](const char* action) { click(action, [main] { return main->Btn_Next; }); };

  const std::string dir = fs::path(photo).parent_path().string(), name = fs::path(photo).filename().string();
  OnMain([&] {
    SetFileDialogTestHook([dir, name](TFileDialogDriver& f) {
      f.Navigate(dir);
      f.TypeName(name);
      f.PressOk();
    });
    main->StepEnabled = {true, true, true, true, true};
    // A hint pops up where the pointer rests, half a second after it came,
    // over the picture's box: not the action's answer.
    Application->SetShowHint(false);
    return 0;
  });
  // Every step page lays its picture's box where the open page has it.
  d.SetPictureBox(OnMain([main] { return ScreenRect(main->StepForm->ScrollBox_Image1); }));
  click("open", [main] { return main->Btn_File; }, [] { return WorkImage != nullptr; });
  gPhotoMiB = OnMain([] { return double(WorkImage->Height()) * double((WorkImage->Width() * 3 + 3) / 4 * 4) / 1048576.0; });
  next("enter size");
  // The turn: the dialog by real clicks, timed from its OK.
  const TPoint rotate = OnMain([main] { return ScreenCentre(dynamic_cast<TFrm_Size*>(main->StepForm)->Btn_Rotate); });
  d.Click(rotate);
  TFrm_Rotate* dialog = nullptr;
  while (!(dialog = OnMain([] { return dynamic_cast<TFrm_Rotate*>(Screen->ActiveForm()); })))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  d.Settle(page);
  d.Click(OnMain([dialog] { return ScreenCentre(dialog->RB_P90D); }));
  d.Settle(page);
  click("rotate 90 (OK)", [dialog] { return dialog->Btn_Ok; });
  click("undo", [main] { return main->Btn_Undo; });
  click("redo", [main] { return main->Btn_Redo; });
  // A free turn by 3.5 degrees, the dialog opened by a real click and
  // timed from its OK; then back.
  d.Click(rotate);
  while (!(dialog = OnMain([] { return dynamic_cast<TFrm_Rotate*>(Screen->ActiveForm()); })))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  OnMain([dialog] {
    dialog->RB_POther->SetChecked(true);
    dialog->RB_180DClick(dialog->RB_POther);
    dialog->NEdt_POther->SetValue(3.5);
    return 0;
  });
  d.Settle(page);
  click("rotate 3.5 (OK)", [dialog] { return dialog->Btn_Ok; });
  click("undo", [main] { return main->Btn_Undo; });
  // A resize to five sixths of the width, timed from the dialog's OK.
  d.Click(OnMain([main] { return ScreenCentre(dynamic_cast<TFrm_Size*>(main->StepForm)->Btn_Zoom); }));
  TFrm_Zoom* zoom = nullptr;
  while (!(zoom = OnMain([] { return dynamic_cast<TFrm_Zoom*>(Screen->ActiveForm()); })))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  OnMain([zoom] {
    zoom->SE_Width->SetValue(zoom->SE_Width->Value() * 5 / 6);
    return 0;
  });
  d.Settle(page);
  click("resize (OK)", [zoom] { return zoom->Btn_Ok; });
  click("undo", [main] { return main->Btn_Undo; });
  // A crop: the frame the crop button lays, taken by a double click
  // inside it.
  {
    TFrm_Size* size = OnMain([main] { return dynamic_cast<TFrm_Size*>(main->StepForm); });
    // The crop button asks free or at a ratio: free, by a real click on OK.
    // The frame's ants move all the time from then on: no waiting for a
    // still page until the crop has taken it away.
    const int width = OnMain([] { return WorkImage->Width(); });
    d.Click(OnMain([size] { return ScreenCentre(size->Btn_Cut); }));
    TFrm_Cut* ask = nullptr;
    while (!(ask = OnMain([] { return dynamic_cast<TFrm_Cut*>(Screen->ActiveForm()); })))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    OnMain([ask] {
      ask->RB_Free->SetChecked(true);
      return 0;
    });
    d.Click(OnMain([ask] { return ScreenCentre(ask->Btn_Ok); }));
    while (OnMain([] { return dynamic_cast<TFrm_Cut*>(Screen->ActiveForm()) != nullptr; }))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.Measure("crop (double click)", page, OnMain([size] { return ScreenCentre(size->Image1); }),
              [width] { return WorkImage->Width() != width; }, 2, false);
    click("undo", [main] { return main->Btn_Undo; });
  }
  next("enter highlight");
  {
    // The rectangle over the middle of the picture, by a real drag, then
    // the amount slider one page step up.
    TFrm_HighLight* light = OnMain([main] { return dynamic_cast<TFrm_HighLight*>(main->StepForm); });
    // The rectangle's ants move along its edges all the time: only its
    // inside, where the result shows, is watched.
    const TRect shown = OnMain([light] { return ScreenRect(light->Image1); });
    const TPoint from{shown.Left + shown.Width() * 3 / 10, shown.Top + shown.Height() * 3 / 10};
    const TPoint to{shown.Left + shown.Width() * 7 / 10, shown.Top + shown.Height() * 7 / 10};
    const TRect inside{from.X + 8, from.Y + 8, to.X - 8, to.Y - 8};
    d.DragTo(to);
    d.Measure("highlight rectangle", inside, from, nullptr, 0);
    TspSkinSlider* slider = OnMain([light] { return light->Slider_Range; });
    d.Measure("highlight slider", inside,
              OnMain([slider] { return slider->ClientToScreen(TPoint{slider->Width() * 3 / 4, slider->Height() / 2}); }));
  }
  // The rectangle's ants still move: no waiting for a still page first.
  d.Measure("enter colour", page, OnMain([main] { return ScreenCentre(main->Btn_Next); }), nullptr, 1, false);
  click("levels", [main] { return dynamic_cast<TFrm_Color*>(main->StepForm)->Btn_Rotate; });
  next("enter smoothing");
  {
    // A click on the slider's band right of the thumb: one page step.
    TspSkinSlider* slider = OnMain([main] { return dynamic_cast<TFrm_Smooth*>(main->StepForm)->Slider_Radius; });
    const int before = OnMain([slider] { return slider->Value(); });
    const TPoint at = OnMain([slider] { return slider->ClientToScreen(TPoint{slider->Width() * 3 / 4, slider->Height() / 2}); });
    d.Measure("radius slider", page, at);
    std::printf("%-28s radius %d -> %d\n", "", before, OnMain([slider] { return slider->Value(); }));
  }
  next("enter blemish");
  // The fill peeks at its messages, which serves the driver's calls on the
  // main thread before it ends: over once its history entry is there.
  auto filled = [] {
    const int count = OnMain([] { return History ? History->Count() : 0; });
    return std::function<bool()>([count] { return History && History->Count() > count; });
  };
  click("blemish click", [main] { return main->StepForm->ScrollBox_Image1; }, filled());
  // The largest eraser, as 35 wheel turns would make it.
  OnMain([main] {
    dynamic_cast<TFrm_Stain*>(main->StepForm)->RoundCursor()->SetRadius(50);
    return 0;
  });
  click("blemish click r50", [main] { return main->StepForm->ScrollBox_Image1; }, filled());
  next("enter save");
  OnMain([&] {
    SetFileDialogTestHook([folder](TFileDialogDriver& f) {
      f.Navigate(folder);
      f.SetType(1);
      f.TypeName("saved.jpg");
      f.PressOk();
    });
    return 0;
  });
  const TRect whole = OnMain([main] { return ScreenRect(main); });
  const TPoint save = OnMain([main] { return ScreenCentre(main->Btn_Next); });
  d.MoveTo(save);
  d.Settle(whole);
  std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs()));
  const TMemoryBefore before;
  ResetPeak();
  const auto t0 = Clock::now();
  d.Press(true);
  d.Press(false);
  // The save is over when its closing dialog is up.
  TForm* done = nullptr;
  while (!(done = OnMain([]() -> TForm* { return dynamic_cast<TFrm_LinkQuendrix*>(Screen->ActiveForm()); })))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::printf("%-28s dialog after save     %8.1f ms  input at %.6f s\n", "save JPEG q100",
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
              std::chrono::duration<double>(t0.time_since_epoch()).count());
  PrintMemoryUse(before);
  OnMain([done] {
    done->SetModalResult(mrOk);
    return 0;
  });
  d.Settle(whole);
  OnMain([main] {
    SetFileDialogTestHook(nullptr);
    main->Close();
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wizard_x11 PHOTO.jpg  (DISPLAY: an X server, 1920 x 1080)\n");
    return 2;
  }
  std::unique_ptr<TX11Display> x11 = TX11Display::Open();
  if (!x11) {
    std::fprintf(stderr, "wizard_x11: cannot open the display\n");
    return 1;
  }
  TBackend backend(std::move(x11), TBackendKind::X11);
  std::vector<char> ballast;
  if (const char* v = std::getenv("LUMIQA_X11_BALLAST_MIB"))
    ballast.assign(std::size_t(std::max(0, std::atoi(v))) << 20, 1);
  if (const char* v = std::getenv("LUMIQA_X11_WRITE_MS")) {
    const int ms = std::max(0, std::atoi(v));
    SafeSaveFaults().TempCreated = [ms](const std::string&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
  }
  const std::string folder = (fs::temp_directory_path() / ("wizard_x11-" + std::to_string(getpid()))).string();
  fs::create_directories(folder);
  fs::create_directory_symlink(fs::path(LUMIQA_SOURCE_DIR) / "resources" / "Skin", folder + "/Skin");
  SetWizardFolder(folder);
  StartImagingLibrary();
  Application->Initialize();
  TFrm_Main* main = nullptr;
  Application->CreateForm(main);
  std::thread driver(Drive, fs::absolute(argv[1]).string(), folder);
  Application->Run();
  driver.join();
  DoneApplication();
  EndImagingLibrary();
  fs::remove_all(folder);
  return 0;
}
