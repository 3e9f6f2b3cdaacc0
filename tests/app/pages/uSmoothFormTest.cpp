// The smoothing step's page in the wizard: its layout, the first pass when
// the step is entered, the amount sliders re-blending the same smoothed
// picture, the radius slider smoothing again, the progress bar, and the
// history of two entries that never loses the picture before.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "app/pixels/RotateImage.h"
#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "app/pixels/uSmooth.h"
#include "app/pages/uSmooth_Form.h"
#include "app/main/uMain_View.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/ui/controls/ComCtrls.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/controls/StdCtrls.h"
#include "skin/controls/SkinCtrls_Slider.h"
#include "tests/app/TempFolder.h"
#include "tests/app/pages/PageTestSupport.h"
#include "tests/app/WizardTestSupport.h"

using namespace wizard;

namespace {

// Skin-like grain over a gradient with one sharp block: the smoothing moves
// pixels by every amount, below 3, 3 to 8 and above 8, and keeps the edge.
std::unique_ptr<TBitmap> GrainPicture(int w, int h) {
  return PaintedGrain(w, h, 0x9E3779B9u, 20, [w, h](int x, int y, int grain, Byte* px) {
    const bool block = x > w / 2 && y > h / 3;
    const int base[3] = {block ? 30 : 120 + x, block ? 40 : 140 + y / 2, block ? 60 : 170};
    for (int c = 0; c < 3; ++c) px[c] = ClampByte(base[c] + grain * (c + 1) / 2);
  });
}

std::unique_ptr<TBitmap> Uniform(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<Byte*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x) row[x * 3] = 90, row[x * 3 + 1] = 130, row[x * 3 + 2] = 200;
  }
  return b;
}

// MaxDifference's answer, with rows that match told by memcmp: on a
// photo-sized picture the byte by byte loop took most of a test's time.
int Difference(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  a.SetPixelFormat(pf24bit);
  b.SetPixelFormat(pf24bit);
  const std::size_t bytes = std::size_t(a.Width()) * 3;
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const auto* ra = static_cast<const Byte*>(a.ScanLine(y));
    const auto* rb = static_cast<const Byte*>(b.ScanLine(y));
    if (std::memcmp(ra, rb, bytes) == 0) continue;
    for (std::size_t x = 0; x < bytes; ++x) worst = std::max(worst, std::abs(int(ra[x]) - int(rb[x])));
  }
  return worst;
}

// Entry's answer through Difference.
int EntryDifference(int position, TBitmap& against) {
  History->Flush();
  std::unique_ptr<TBitmap> e = LoadPicture(History->EntryFile(position));
  if (!e) return -2;
  return Difference(*e, against);
}

struct TAmounts {
  int fine, mid, rough;
};

class SmoothPage : public WizardTest {
 protected:
  // The picture as it entered the step.
  std::unique_ptr<TBitmap> source;

  TFrm_Smooth* Smooth() const { return dynamic_cast<TFrm_Smooth*>(Page()); }

  // Opens the picture and goes straight on to the smoothing step.
  void Enter(std::unique_ptr<TBitmap> picture) {
    // The picture as saved and opened is what the step starts from.
    source = Copy(picture.get());
    EnterStep(picture.get(), {false, false, false, true, false}, stepSmooth);
    ASSERT_NE(Smooth(), nullptr);
  }
  // What the step should show for these settings, from the routines alone.
  std::unique_ptr<TBitmap> Expected(int radius, TAmounts a) {
    std::unique_ptr<TBitmap> smoothed = SmoothPicture(source.get(), radius);
    return Blended(smoothed.get(), a);
  }
  // The blend of the source with a smoothing already made.
  std::unique_ptr<TBitmap> Blended(TBitmap* smoothed, TAmounts a) {
    return BlendByDifference(source.get(), smoothed, a.fine, {}, a.rough, a.mid);
  }
  // The routines' smoothing and blend of a photo-sized picture, on one
  // thread: their bytes are the same on any number (their own tests see to
  // that), and one thread spends the least time on them. The count goes
  // back to `threads` (0: the default) after.
  void ExpectedOnOneThread(int radius, TAmounts a, int threads, std::unique_ptr<TBitmap>& smoothed,
                           std::unique_ptr<TBitmap>& blended) {
    struct TOneThread {
      int after;
      ~TOneThread() { SetParallelThreadCount(after); }
    } one{threads};
    SetParallelThreadCount(1);
    smoothed = SmoothPicture(source.get(), radius);
    blended = Blended(smoothed.get(), a);
  }
  // The user lets go of a slider at value v.
  void Release(TspSkinSlider* slider, int v) {
    slider->SetValue(v);
    if (slider->OnChanged) slider->OnChanged(slider);
    Idle();
  }
  // The result is shown and current, with the picture before as the one
  // entry behind it and nothing to redo.
  void ExpectResultOverSource(TBitmap& result) {
    EXPECT_EQ(Difference(*WorkImage, result), 0);
    EXPECT_EQ(History->Count(), 2);
    EXPECT_EQ(History->Index(), 1);
    EXPECT_EQ(EntryDifference(0, *source), 0);
    EXPECT_EQ(EntryDifference(1, result), 0);
    EXPECT_TRUE(main->Btn_Undo->Enabled());
    EXPECT_FALSE(main->Btn_Redo->Enabled());
  }
};

TEST_F(SmoothPage, LayoutHoldsTheRangeAndRadiusBoxesAndTheProgressBar) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  EXPECT_EQ(p->Caption(), "细节优化");
  EXPECT_EQ(p->Pnl_Tool2->Height(), 116);
  EXPECT_EQ(p->Pnl_Tool2->Align(), alBottom);
  EXPECT_EQ(p->Pnl_Tool2->BevelOuter(), bvLowered);
  EXPECT_EQ(p->GB_Range->Caption(), "平滑幅度");
  EXPECT_EQ(p->GB_Radius->Caption(), "平滑半径");
  EXPECT_EQ(p->Lbl_Progress->Caption(), "当前进度：");
  EXPECT_TRUE(p->ProgressBar->Smooth());
  EXPECT_EQ(p->ProgressBar->Step(), 1);
  ASSERT_EQ(p->TLbl_Help->Lines()->Count(), 2);
  EXPECT_EQ(p->TLbl_Help->Lines()->Strings(1), "调节各项参数即可进行不同程度的平滑处理。");
  struct TRow {
    TspSkinStdLabel* label;
    const char* caption;
    TspSkinSlider* slider;
    int lo, hi, value;
    TspSkinStdLabel* valueLabel;
    TWinControl* box;
  } rows[] = {
      {p->Lbl_Fine, "精细：", p->Slider_Fine, 0, 100, 0, p->Lbl_FineValue, p->GB_Range},
      {p->Lbl_Mid, "中等：", p->Slider_Mid, 0, 100, 40, p->Lbl_MidValue, p->GB_Range},
      {p->Lbl_Rough, "粗糙：", p->Slider_Rough, 0, 100, 50, p->Lbl_RoughValue, p->GB_Range},
      {nullptr, "", p->Slider_Radius, 5, 50, 10, p->Lbl_RadiusValue, p->GB_Radius},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.slider->Name());
    if (r.label) EXPECT_EQ(r.label->Caption(), r.caption);
    EXPECT_EQ(r.slider->MinValue(), r.lo);
    EXPECT_EQ(r.slider->MaxValue(), r.hi);
    EXPECT_EQ(r.slider->Value(), r.value);
    EXPECT_EQ(r.slider->Increment(), 1);
    EXPECT_EQ(r.slider->SkinDataName(), "slider");
    EXPECT_TRUE(r.slider->Options() & soSmooth);
    EXPECT_TRUE(r.slider->Transparent());
    EXPECT_EQ(r.valueLabel->Caption(), std::to_string(r.value));
    EXPECT_EQ(r.slider->Parent(), r.box);
    EXPECT_EQ(r.valueLabel->Parent(), r.box);
    // Every row stays inside its box.
    EXPECT_LE(r.valueLabel->Left() + r.valueLabel->Width(), r.box->Width());
    EXPECT_LT(r.slider->Left() + r.slider->Width(), r.valueLabel->Left());
  }
  Snapshot(main, "smooth_page");
}

TEST_F(SmoothPage, ResizingSplitsTheBottomPanelBetweenTheBoxes) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  for (int width : {900, 1000, 1237, 1400}) {
    main->SetBounds(main->Left(), main->Top(), width, main->Height());
    Idle();
    SCOPED_TRACE(width);
    const int w = (p->Pnl_Tool2->Width() - 16) / 2;
    EXPECT_EQ(p->Pnl_Tool2->Width(), p->ClientWidth());
    EXPECT_EQ(p->GB_Range->Width(), w);
    EXPECT_EQ(p->GB_Radius->Width(), w);
    EXPECT_EQ(p->GB_Radius->Left(), w + 12);
    EXPECT_EQ(p->Lbl_Progress->Left(), w + 12);
    EXPECT_EQ(p->ProgressBar->Left(), w + 12);
    EXPECT_EQ(p->ProgressBar->Width(), w);
    // The sliders follow their boxes.
    EXPECT_EQ(p->Lbl_FineValue->Left() + p->Lbl_FineValue->Width(), w - 6);
    EXPECT_EQ(p->Lbl_RadiusValue->Left() + p->Lbl_RadiusValue->Width(), w - 6);
    // The picture stays centred in what is left above the panel.
    TScrollBox* box = p->ScrollBox_Image1;
    EXPECT_EQ(p->Image1->Left(), std::max(0, (box->Width() - p->Image1->Width() - 4) / 2));
  }
}

TEST_F(SmoothPage, EnteringTheStepKeepsThePictureBeforeAndShowsTheFirstResult) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  std::unique_ptr<TBitmap> expected = Expected(10, {0, 40, 50});
  ASSERT_GT(Difference(*expected, *source), 8) << "the picture must give the smoothing work";
  ExpectResultOverSource(*expected);
  std::unique_ptr<TBitmap> kept = p->SourcePicture();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Difference(*kept, *source), 0);
  std::unique_ptr<TBitmap> smoothed = SmoothPicture(source.get(), 10);
  EXPECT_EQ(Difference(*p->SmoothResult, *smoothed), 0);
  // The display shows the result at the zoom the step came in with.
  std::unique_ptr<TBitmap> shown = Copy(p->Image1->Picture()->Bitmap());
  EXPECT_EQ(shown->Width(), int(64 * ZoomFactor));
  if (ZoomFactor == 1.0f) EXPECT_EQ(Difference(*shown, *expected), 0);
  EXPECT_EQ(p->ProgressBar->Max(), 48);
  EXPECT_EQ(p->ProgressBar->Position(), 48);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

// Entering the step while the history's thread is slow to write the
// picture before: the first result is shown without waiting for that
// write, and the page lets go of the picture when the history tells it the
// write has ended, so the step holds its two pictures, not three, once the
// user can act.
TEST_F(SmoothPage, EnteringLetsGoOfThePictureBeforeOnceItIsWritten) {
  std::unique_ptr<TBitmap> picture = GrainPicture(97, 61);
  source = Copy(picture.get());
  picture->SaveToFile(Picture("face.bmp"));
  Open("face.bmp");
  ASSERT_NE(WorkImage, nullptr);
  main->StepEnabled = {false, false, false, true, false};
  History->Flush();
  std::promise<void> release;
  const std::shared_future<void> go = release.get_future().share();
  // The write goes on once released, at the latest when the test ends.
  struct TRelease {
    std::promise<void>& promise;
    bool done = false;
    void operator()() {
      if (!std::exchange(done, true)) promise.set_value();
    }
    ~TRelease() { (*this)(); }
  } releaseWrite{release};
  bool waited = false;
  {
    FaultGuard guard;
    SafeSaveFaults().TempCreated = [go](const std::string&) { go.wait(); };
    // A wait would otherwise never end: the write goes on when waited for.
    History->SetOnWaiting([&] {
      waited = true;
      releaseWrite();
    });
    Click(main->Btn_Next);
    ASSERT_EQ(main->CurrentStep, stepSmooth);
    TFrm_Smooth* p = Smooth();
    EXPECT_FALSE(waited) << "the result waits for no write";
    // The history is not flushed here: its write waits for the release.
    EXPECT_EQ(Difference(*WorkImage, *Expected(10, {0, 40, 50})), 0);
    EXPECT_NE(p->SmoothSource, nullptr) << "kept while its write is under way";
    EXPECT_EQ(p->SourceRows, nullptr);
    releaseWrite();
    History->SetOnWaiting(nullptr);
    History->Flush();
    Idle();  // the history tells the page that the write has ended
    EXPECT_EQ(p->SmoothSource, nullptr);
    EXPECT_NE(p->SourceRows, nullptr);
  }
  ExpectResultOverSource(*Expected(10, {0, 40, 50}));
}

// A photo-sized picture's first pass writes the two pictures made (and
// backed by a helper thread) when the page was created: the same bytes as
// the routines, and the radius slider then smooths into them again.
TEST_F(SmoothPage, APhotoSizedFirstPassGivesTheRoutinesBytes) {
  constexpr int kW = 1700, kH = 1690;  // over 8 MiB a picture
  Enter(GrainPicture(kW, kH));
  TFrm_Smooth* p = Smooth();
  std::unique_ptr<TBitmap> wantSmoothed, want;
  ExpectedOnOneThread(10, {0, 40, 50}, 0, wantSmoothed, want);
  ExpectResultOverSource(*want);
  EXPECT_EQ(Difference(*p->SmoothResult, *wantSmoothed), 0);
  wantSmoothed.reset();
  History->Flush();
  const TBitmap* smoothed = p->SmoothResult.get();
  const PictureMemoryCount before = PictureMemoryHandedOut();
  Release(p->Slider_Radius, 6);
  EXPECT_LT(PictureMemoryHandedOut().bytes - before.bytes, std::int64_t(kW) * 3 * kH);
  EXPECT_EQ(p->SmoothResult.get(), smoothed);
  ExpectedOnOneThread(6, {0, 40, 50}, 0, wantSmoothed, want);
  ExpectResultOverSource(*want);
}

TEST_F(SmoothPage, AmountSlidersBlendTheSameSmoothedPictureAgain) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  // A smoothed picture the radius slider never makes: the amounts must
  // blend with it as it is, not smooth again.
  p->SmoothResult = SmoothPicture(source.get(), 33);
  std::unique_ptr<TBitmap> marker = Copy(p->SmoothResult.get());
  struct TCase {
    TspSkinSlider* slider;
    int value;
    TspSkinStdLabel* label;
    TAmounts amounts;
  } cases[] = {
      {p->Slider_Fine, 30, p->Lbl_FineValue, {30, 40, 50}},
      {p->Slider_Mid, 75, p->Lbl_MidValue, {30, 75, 50}},
      {p->Slider_Rough, 100, p->Lbl_RoughValue, {30, 75, 100}},
      {p->Slider_Fine, 0, p->Lbl_FineValue, {0, 75, 100}},
      {p->Slider_Rough, 7, p->Lbl_RoughValue, {0, 75, 7}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.slider->Name() + " " + std::to_string(c.value));
    Release(c.slider, c.value);
    EXPECT_EQ(c.label->Caption(), std::to_string(c.value));
    std::unique_ptr<TBitmap> expected =
        BlendByDifference(source.get(), marker.get(), c.amounts.fine, {}, c.amounts.rough, c.amounts.mid);
    EXPECT_EQ(Difference(*p->SmoothResult, *marker), 0);
    // Still two entries: the picture before and this result.
    ExpectResultOverSource(*expected);
  }
}

TEST_F(SmoothPage, TheRadiusSliderSmoothsAgainWithTheCurrentAmounts) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  Release(p->Slider_Mid, 60);
  for (int radius : {23, 5, 50, 6}) {
    SCOPED_TRACE(radius);
    Release(p->Slider_Radius, radius);
    EXPECT_EQ(p->Lbl_RadiusValue->Caption(), std::to_string(radius));
    std::unique_ptr<TBitmap> smoothed = SmoothPicture(source.get(), radius);
    EXPECT_EQ(Difference(*p->SmoothResult, *smoothed), 0);
    std::unique_ptr<TBitmap> expected = Expected(radius, {0, 60, 50});
    ExpectResultOverSource(*expected);
  }
}

TEST_F(SmoothPage, ArrowKeysOnASliderReblend) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  p->Slider_Mid->SetFocus();
  Idle();
  s.display.KeyPress(VK_RIGHT);
  Idle();
  EXPECT_EQ(p->Slider_Mid->Value(), 41);
  EXPECT_EQ(p->Lbl_MidValue->Caption(), "41");
  std::unique_ptr<TBitmap> expected = Expected(10, {0, 41, 50});
  EXPECT_EQ(Difference(*WorkImage, *expected), 0);
  EXPECT_EQ(History->Count(), 2);
}

// Once the picture before is written as the history's first entry, the
// step lets go of it (the history too) and reads it back from that file for
// each change: the smoothing and the result are all it holds, and every
// change gives the routines' bytes in place, a write of the last result
// still under way waited for first. Undo to the picture before reads it
// from the file as well.
TEST_F(SmoothPage, OnceThePictureBeforeIsWrittenChangesReadItFromItsFile) {
  Enter(GrainPicture(97, 61));
  TFrm_Smooth* p = Smooth();
  History->Flush();
  Idle();  // the history tells the page that the write has ended
  EXPECT_EQ(p->SmoothSource, nullptr);
  ASSERT_NE(p->SourceRows, nullptr);
  EXPECT_FALSE(History->InMemory(0));
  std::unique_ptr<TBitmap> kept = p->SourcePicture();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Difference(*kept, *source), 0);
  struct TCase {
    TspSkinSlider* slider;
    int value;
    int radius;
    TAmounts amounts;
  } cases[] = {
      {p->Slider_Fine, 30, 10, {30, 40, 50}},
      {p->Slider_Radius, 17, 17, {30, 40, 50}},
      {p->Slider_Mid, 70, 17, {30, 70, 50}},
      {p->Slider_Radius, 5, 5, {30, 70, 50}},
      {p->Slider_Rough, 90, 5, {30, 70, 90}},
  };
  for (bool pending : {false, true}) {
    // Each round from the sliders' first values.
    Release(p->Slider_Radius, 10);
    for (TspSkinSlider* slider : {p->Slider_Fine, p->Slider_Mid, p->Slider_Rough})
      Release(slider, slider == p->Slider_Fine ? 0 : slider == p->Slider_Mid ? 40 : 50);
    // Their entries written, so only a case's own pending write shares memory.
    History->Flush();
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.slider->Name() << " " << c.value << (pending ? " pending" : ""));
      std::promise<void> release;
      const std::shared_future<void> go = release.get_future().share();
      {
        FaultGuard guard;
        bool waited = false;
        if (pending) {
          // The last result's entry is written again and waits, so the
          // history shares its memory: the change waits for that write
          // (let go here) rather than put a new picture beside it.
          SafeSaveFaults().TempCreated = [go](const std::string&) { go.wait(); };
          HistoryReplaceCurrent(WorkImage.get());
          History->SetOnWaiting([&] {
            waited = true;
            release.set_value();
          });
        }
        const TBitmap* shown = WorkImage.get();
        const void* pixels = static_cast<const TBitmap*>(shown)->ScanLine(0);
        Release(c.slider, c.value);
        History->SetOnWaiting(nullptr);
        EXPECT_EQ(waited, pending);
        EXPECT_EQ(WorkImage.get(), shown);
        EXPECT_EQ(static_cast<const TBitmap*>(WorkImage.get())->ScanLine(0), pixels);
        if (!waited) release.set_value();
        History->Flush();
      }
      ExpectResultOverSource(*Expected(c.radius, c.amounts));
      EXPECT_EQ(Difference(*p->SmoothResult, *SmoothPicture(source.get(), c.radius)), 0);
      EXPECT_EQ(p->SmoothSource, nullptr);
    }
  }
  Click(main->Btn_Undo);
  EXPECT_EQ(Difference(*WorkImage, *source), 0);
  Release(p->Slider_Mid, 20);
  ExpectResultOverSource(*Expected(5, {30, 20, 90}));
}

// A change whose source cannot be read back (its file cut short under the
// step, which holds it open) raises and leaves the picture shown, its
// history entry and the smoothing as they were, under the normal cursor;
// once the file is whole again, the next change makes the result for every
// slider's value, the radius the failed change asked for included.
TEST_F(SmoothPage, ASourceThatCannotBeReadBackLeavesThePictureAsItWas) {
  Enter(GrainPicture(97, 61));
  TFrm_Smooth* p = Smooth();
  History->Flush();
  Idle();
  ASSERT_NE(p->SourceRows, nullptr);
  const std::string file = History->EntryFile(0);
  std::vector<char> whole;
  {
    std::ifstream in(file, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(whole.size(), 200u);
  const std::unique_ptr<TBitmap> before = Copy(WorkImage.get());
  const std::unique_ptr<TBitmap> smoothed = Copy(p->SmoothResult.get());
  ASSERT_EQ(::truncate(file.c_str(), 200), 0);
  struct TCase {
    TspSkinSlider* slider;
    int value;
    std::function<void()> changed;
  } cases[] = {
      {p->Slider_Fine, 20, [p] { p->Slider_FineChanged(p->Slider_Fine); }},
      {p->Slider_Radius, 12, [p] { p->Slider_RadiusChanged(p->Slider_Radius); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.slider->Name());
    History->Flush();  // the result's memory is the page's alone: the change goes in place
    c.slider->SetValue(c.value);
    EXPECT_THROW(c.changed(), EReadError);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    ASSERT_NE(WorkImage, nullptr);
    EXPECT_EQ(Difference(*WorkImage, *before), 0);
    ASSERT_NE(p->SmoothResult, nullptr);
    EXPECT_EQ(Difference(*p->SmoothResult, *smoothed), 0);
    EXPECT_EQ(History->Count(), 2);
    EXPECT_EQ(History->Index(), 1);
    EXPECT_EQ(EntryDifference(1, *before), 0);
  }
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);  // the same file the step holds
    out.write(whole.data(), std::streamsize(whole.size()));
  }
  Release(p->Slider_Mid, 55);
  ExpectResultOverSource(*Expected(12, {20, 55, 50}));
}

// Once its history entry is written, the result's own memory takes the
// next blend in place, with the routine's bytes; while the entry's write is
// still under way, it is waited for and the blend goes in place all the
// same, with no picture beside it.
TEST_F(SmoothPage, AnAmountChangeReusesTheResultsMemoryOnceItsEntryIsWritten) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  const int mid = p->Slider_Mid->Value(), rough = p->Slider_Rough->Value();
  History->Flush();
  const TBitmap* result = WorkImage.get();
  const void* pixels = static_cast<const TBitmap*>(result)->ScanLine(0);
  Release(p->Slider_Fine, 30);
  EXPECT_EQ(WorkImage.get(), result);
  EXPECT_EQ(static_cast<const TBitmap*>(WorkImage.get())->ScanLine(0), pixels);
  ExpectResultOverSource(*Expected(10, {30, mid, rough}));
  // Held by a write not yet ended, the picture waits for it.
  History->Flush();
  std::promise<void> release;
  const std::shared_future<void> go = release.get_future().share();
  {
    FaultGuard guard;
    SafeSaveFaults().TempCreated = [go](const std::string&) { go.wait(); };
    Release(p->Slider_Fine, 60);
    ASSERT_TRUE(History->InMemory(1)) << "the write of 60 is under way";
    bool waited = false;
    History->SetOnWaiting([&] {
      waited = true;
      release.set_value();
    });
    Release(p->Slider_Fine, 70);
    History->SetOnWaiting(nullptr);
    EXPECT_TRUE(waited);
    EXPECT_EQ(WorkImage.get(), result);
    if (!waited) release.set_value();
    History->Flush();
  }
  ExpectResultOverSource(*Expected(10, {70, mid, rough}));
}

// A radius change after the last result's entry is written smooths into the
// last smoothing's memory and blends into the last result's: no new
// picture-sized memory, only the display's copy at the fitted zoom.
TEST_F(SmoothPage, ARadiusChangeReusesTheSmoothingAndResultMemory) {
  constexpr int kW = 900, kH = 700;
  Enter(GrainPicture(kW, kH));
  TFrm_Smooth* p = Smooth();
  const std::int64_t picture = std::int64_t(kW) * 3 * kH;
  Release(p->Slider_Radius, 7);
  History->Flush();
  const TBitmap* smoothed = p->SmoothResult.get();
  const TBitmap* result = WorkImage.get();
  const PictureMemoryCount before = PictureMemoryHandedOut();
  Release(p->Slider_Radius, 12);
  const PictureMemoryCount after = PictureMemoryHandedOut();
  EXPECT_LT(after.bytes - before.bytes, picture);
  EXPECT_EQ(p->SmoothResult.get(), smoothed);
  EXPECT_EQ(WorkImage.get(), result);
  std::unique_ptr<TBitmap> expected = Expected(12, {0, 40, 50});
  EXPECT_EQ(Difference(*p->SmoothResult, *SmoothPicture(source.get(), 12)), 0);
  ExpectResultOverSource(*expected);
}

TEST_F(SmoothPage, UndoShowsThePictureBeforeAndASliderChangeThenKeepsIt) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  std::unique_ptr<TBitmap> first = Copy(WorkImage.get());
  Click(main->Btn_Undo);
  EXPECT_EQ(Difference(*WorkImage, *source), 0);
  EXPECT_FALSE(main->Btn_Undo->Enabled());
  EXPECT_TRUE(main->Btn_Redo->Enabled());
  Click(main->Btn_Redo);
  EXPECT_EQ(Difference(*WorkImage, *first), 0);
  EXPECT_TRUE(main->Btn_Undo->Enabled());
  EXPECT_FALSE(main->Btn_Redo->Enabled());
  // Back at the picture before, both kinds of slider make a result that
  // takes entry 1: the picture before stays behind it.
  struct TCase {
    TspSkinSlider* slider;
    int value;
    int radius;
    TAmounts amounts;
  } cases[] = {{p->Slider_Fine, 20, 10, {20, 40, 50}}, {p->Slider_Radius, 15, 15, {20, 40, 50}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.slider->Name());
    Click(main->Btn_Undo);
    ASSERT_EQ(History->Index(), 0);
    Release(c.slider, c.value);
    std::unique_ptr<TBitmap> expected = Expected(c.radius, c.amounts);
    ExpectResultOverSource(*expected);
    Click(main->Btn_Undo);
    EXPECT_EQ(Difference(*WorkImage, *source), 0);
    Click(main->Btn_Redo);
    EXPECT_EQ(Difference(*WorkImage, *expected), 0);
  }
}

TEST_F(SmoothPage, TheProgressBarIsPaintedDuringThePassUnderTheHourglass) {
  Enter(GrainPicture(40, 300));
  TFrm_Smooth* p = Smooth();
  TProgressBar* bar = p->ProgressBar;
  struct TPaint {
    int position;
    bool busy;
  };
  std::vector<TPaint> paints;
  TWndMethod saved = bar->WindowProc;
  bar->WindowProc = TWndMethod::FromFunction(
      [&](TMessage& m) {
        if (m.Msg == WM_PAINT) paints.push_back({bar->Position(), Screen->Cursor() == crHourGlass});
        saved(m);
      },
      &paints);
  for (TspSkinSlider* slider : {p->Slider_Radius, p->Slider_Rough}) {
    SCOPED_TRACE(slider->Name());
    paints.clear();
    Release(slider, slider->Value() + 3);
    std::vector<int> during;
    for (const TPaint& t : paints)
      if (t.busy) during.push_back(t.position);
    // Painted as the rows go, not only when the pass is over; but not for
    // every row: at each 16th of the pass.
    ASSERT_GE(during.size(), 8u);
    EXPECT_LT(during.front(), 300);
    EXPECT_LE(during.size(), 17u);
    EXPECT_TRUE(std::is_sorted(during.begin(), during.end()) || slider == p->Slider_Radius);
    EXPECT_EQ(bar->Max(), 300);
    EXPECT_EQ(bar->Position(), 300);
    EXPECT_EQ(Screen->Cursor(), crDefault);
  }
  bar->WindowProc = saved;
}

// A pass that fails (here a smoothed picture of the wrong size) leaves the
// picture, the history and the cursor as they were.
TEST_F(SmoothPage, AFailedPassKeepsThePictureAndRestoresTheCursor) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  std::unique_ptr<TBitmap> before = Copy(WorkImage.get());
  p->SmoothResult = std::make_unique<TBitmap>(10, 10, pf24bit);
  p->Slider_Fine->SetValue(25);
  EXPECT_THROW(p->Slider_FineChanged(p->Slider_Fine), Exception);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  ASSERT_NE(WorkImage, nullptr);
  EXPECT_EQ(Difference(*WorkImage, *before), 0);
  EXPECT_EQ(History->Count(), 2);
  EXPECT_EQ(EntryDifference(1, *before), 0);
  // The radius smooths afresh and works again.
  Release(p->Slider_Radius, 12);
  std::unique_ptr<TBitmap> expected = Expected(12, {25, 40, 50});
  EXPECT_EQ(Difference(*WorkImage, *expected), 0);
}

// Changes of two sliders queued behind other input run once, after it,
// and the radius changed first is not lost to the amount changed after it.
TEST_F(SmoothPage, QueuedChangesOfTwoSlidersRunOnceWithBoth) {
  Enter(GrainPicture(64, 48));
  TFrm_Smooth* p = Smooth();
  const TAmounts start{p->Slider_Fine->Value(), p->Slider_Mid->Value(), p->Slider_Rough->Value()};
  std::unique_ptr<TBitmap> first = Copy(WorkImage.get());
  // A key press waits in the queue while both changes come.
  s.display.KeyDown(VK_SHIFT);
  s.display.KeyUp(VK_SHIFT);
  p->Slider_Radius->SetValue(15);
  p->Slider_RadiusChanged(p->Slider_Radius);
  p->Slider_Fine->SetValue(30);
  p->Slider_FineChanged(p->Slider_Fine);
  EXPECT_TRUE(p->LatestWorkWaiting());
  Idle();
  EXPECT_EQ(Difference(*WorkImage, *first), 0);
  s.display.AdvanceTime(50);
  EXPECT_FALSE(p->LatestWorkWaiting());
  std::unique_ptr<TBitmap> expected = Expected(15, {30, start.mid, start.rough});
  ExpectResultOverSource(*expected);
  // The smoothing of the radius before would give another picture.
  EXPECT_NE(Difference(*Expected(10, {30, start.mid, start.rough}), *expected), 0);
}

TEST_F(SmoothPage, AUniformPictureStaysAsItIs) {
  Enter(Uniform(50, 40));
  TFrm_Smooth* p = Smooth();
  EXPECT_EQ(Difference(*WorkImage, *source), 0);
  Release(p->Slider_Radius, 50);
  Release(p->Slider_Fine, 100);
  Release(p->Slider_Mid, 100);
  Release(p->Slider_Rough, 100);
  EXPECT_EQ(Difference(*WorkImage, *source), 0);
}

TEST_F(SmoothPage, LeavingTheStepKeepsTheResultAndClearsItsHistory) {
  Enter(GrainPicture(64, 48));
  Release(Smooth()->Slider_Rough, 80);
  std::unique_ptr<TBitmap> result = Copy(WorkImage.get());
  const std::string second = History->EntryFile(1);
  Click(main->Btn_Next);
  EXPECT_EQ(main->CurrentStep, 7);
  EXPECT_EQ(Difference(*WorkImage, *result), 0);
  EXPECT_EQ(History->Count(), 0);
  EXPECT_FALSE(FileExists(second));
}

// The first pass starts at the click on the next step and runs on the pool
// from a thread of its own while the page is made and shown, into two
// pictures whose memory is not cleared first (here the block an earlier
// picture left dirty, rows with a byte of padding). On any number of
// threads the result and the smoothing hold the routines' bytes in every
// byte of their rows, the padding zero, and the display shows what a
// display of the routines' result shows.
std::atomic<bool> g_smoothOffMain{false};
std::thread::id g_smoothMain;
void SmoothSeeThread() {
  if (std::this_thread::get_id() != g_smoothMain) g_smoothOffMain = true;
}

class SmoothFirstPass : public SmoothPage, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    SetParallelRowsProbe(nullptr);
    SetParallelThreadCount(0);
    SetPictureKeptResidentLimit(kPictureKeptResidentTenths);
    ReturnKeptPictureMemory();
    SmoothPage::TearDown();
  }
};

TEST_P(SmoothFirstPass, RunsWhileThePageIsShownAndGivesTheRoutinesBytesInDirtyMemory) {
  constexpr int kW = 1701, kH = 1690;  // 5104-byte rows, over 8 MiB a picture
  SetParallelThreadCount(GetParam());
  // Blocks are kept however large the test program is beside them.
  SetPictureKeptResidentLimit(0);
  std::unique_ptr<TBitmap> picture = GrainPicture(kW, kH);
  source = Copy(picture.get());
  picture->SaveToFile(Picture("face.bmp"));
  Open("face.bmp");
  ASSERT_NE(WorkImage, nullptr);
  main->StepEnabled = {false, false, false, true, false};
  const std::int64_t bytes = std::int64_t(RowImageStride(kW)) * kH;
  // A dirty block three pictures long: freed, it is the step's largest
  // block, so it is kept whole beside the pictures live (the photo, its
  // copy, the history's), and the pass's two pictures are cut from it. A
  // block of one picture's length passed the kept bound and was unmapped.
  const std::int64_t dirtyBytes = 3 * bytes;
  ReturnKeptPictureMemory();
  std::uint8_t* dirty = AllocatePictureMemory(dirtyBytes, dirtyBytes, TPictureFill::ByCaller);
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 0xAB, std::size_t(dirtyBytes));
  FreePictureMemory(dirty);
  ASSERT_GE(PictureMemoryMappedNow().kept, 2 * bytes) << "the dirty block is kept";
  const auto inDirty = [&](const TBitmap& b) {
    const auto* at = static_cast<const std::uint8_t*>(b.ScanLine(kH - 1));
    return at >= dirty && at + bytes <= dirty + dirtyBytes;
  };
  g_smoothMain = std::this_thread::get_id();
  g_smoothOffMain = false;
  SetParallelRowsProbe(SmoothSeeThread);
  Click(main->Btn_Next);
  SetParallelRowsProbe(nullptr);
  ASSERT_EQ(main->CurrentStep, stepSmooth);
  TFrm_Smooth* p = Smooth();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(g_smoothOffMain.load()) << "the pass runs off the main thread";
  ASSERT_NE(p->SmoothResult, nullptr);
  const TBitmap& smoothing = *p->SmoothResult;
  ASSERT_TRUE(inDirty(smoothing)) << "the smoothing is made of the dirty block";
  ASSERT_TRUE(inDirty(*WorkImage)) << "the result is made of the dirty block";

  std::unique_ptr<TBitmap> smoothed, expected;
  ExpectedOnOneThread(10, {0, 40, 50}, GetParam(), smoothed, expected);
  ExpectResultOverSource(*expected);
  struct TPair {
    const char* name;
    const TBitmap* made;
    const TBitmap* plain;
  } pairs[] = {{"result", WorkImage.get(), expected.get()}, {"smoothing", &smoothing, smoothed.get()}};
  for (const TPair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    ASSERT_EQ(pair.made->RowBytes(), kW * 3 + 1);
    int rowsWrong = 0, paddingWrong = 0;
    for (int y = 0; y < kH; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(pair.made->ScanLine(y));
      rowsWrong += std::memcmp(row, pair.plain->ScanLine(y), std::size_t(kW) * 3) != 0;
      paddingWrong += row[kW * 3] != 0;
    }
    EXPECT_EQ(rowsWrong, 0);
    EXPECT_EQ(paddingWrong, 0);
  }
  auto* shown = dynamic_cast<TZoomedDisplay*>(p->Image1->Picture()->Graphic());
  ASSERT_NE(shown, nullptr);
  shown->MakeAll();
  std::unique_ptr<TZoomedDisplay> plain = ZoomedDisplay(expected.get(), nullptr, shown->Width(), shown->Height());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(Difference(*shown, *plain), 0);
  EXPECT_EQ(p->ProgressBar->Position(), kH);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

INSTANTIATE_TEST_SUITE_P(Threads, SmoothFirstPass, ::testing::Values(1, 2, 3, 8));

}  // namespace
