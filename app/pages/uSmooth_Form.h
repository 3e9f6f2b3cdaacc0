// Step 5: skin smoothing. The page keeps the picture as it entered the step
// and the smoothed picture for the current radius; the three amount sliders
// only re-blend the two, the radius slider smooths again. The result is
// WorkImage and occupies the one history entry after the picture before.
//
// The picture before is the history's first entry too: once that is
// written and the first pass has run, the page reads it back from the
// entry's file when a change needs it instead of holding it, so the step
// holds two photo-sized pictures (the smoothing and the result), not three.
#pragma once
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "app/main/uMain_Page.h"
#include "app/pixels/RowImage.h"

class TBitmap;
class TEntryRows;
class TGroupBox;
class TProgressBar;
class TspSkinSlider;
class TspSkinStdLabel;

// The step's first smoothing, with the sliders' first settings, started
// when the user moves on to the step, before its page is made: it runs on
// the pool from a thread of its own while the page before is taken down and
// the step's page is made and shown, into two pictures of its own, and the
// page takes its result (TakeFirstPass, RunFirstPass).
class TSmoothFirstPass {
 public:
  // Starts on the picture's pixels, which it shares; nothing may write them
  // until the pass is over. Raises when its pictures or its thread cannot
  // be had.
  explicit TSmoothFirstPass(const TBitmap& picture);
  // Waits for the pass.
  ~TSmoothFirstPass();
  TSmoothFirstPass(const TSmoothFirstPass&) = delete;
  TSmoothFirstPass& operator=(const TSmoothFirstPass&) = delete;

  // Waits for the end of the pass, telling `progress` on the calling thread
  // as its rows are done (each 64th, in order); raises the pass's failure.
  void Wait(const RowProgress& progress);
  // Whether it smooths these pixels.
  bool Reads(const TBitmap& picture) const;

  // The picture smoothed, and (once Wait has returned) its smoothing and
  // their blend.
  std::unique_ptr<TBitmap> Source, Smoothing, Blend;

 private:
  void Run();
  void Back();
  std::mutex lock_;
  std::condition_variable told_;
  int done_ = 0, total_ = 0;
  bool over_ = false;
  std::exception_ptr failure_;
  const void* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  std::thread thread_, backing_;
};

// The first pass of a 24-bit picture, or none when it cannot start (the
// page then smooths once it is shown).
std::unique_ptr<TSmoothFirstPass> StartFirstSmoothing(TBitmap* picture);

class TFrm_Smooth : public TStepPage {
 public:
  explicit TFrm_Smooth(TComponent* AOwner);
  ~TFrm_Smooth() override;
  std::string ClassName() const override { return "TFrm_Smooth"; }

  TPanel* Pnl_Tool2 = nullptr;
  TGroupBox* GB_Range = nullptr;
  TspSkinStdLabel* Lbl_Fine = nullptr;
  TspSkinSlider* Slider_Fine = nullptr;
  TspSkinStdLabel* Lbl_FineValue = nullptr;
  TspSkinStdLabel* Lbl_Mid = nullptr;
  TspSkinSlider* Slider_Mid = nullptr;
  TspSkinStdLabel* Lbl_MidValue = nullptr;
  TspSkinStdLabel* Lbl_Rough = nullptr;
  TspSkinSlider* Slider_Rough = nullptr;
  TspSkinStdLabel* Lbl_RoughValue = nullptr;
  TGroupBox* GB_Radius = nullptr;
  TspSkinSlider* Slider_Radius = nullptr;
  TspSkinStdLabel* Lbl_RadiusValue = nullptr;
  TspSkinStdLabel* Lbl_Progress = nullptr;
  TProgressBar* ProgressBar = nullptr;

  // The picture as the step found it, in memory until it waits in the
  // history's file (SourceRows), and its smoothing at the current radius
  // (none before the first pass).
  std::unique_ptr<TBitmap> SmoothSource;
  std::unique_ptr<TBitmap> SmoothResult;
  // The picture as the step found it, read back from the history's first
  // entry; none while SmoothSource holds it.
  std::unique_ptr<TEntryRows> SourceRows;
  bool HasSource() const { return SmoothSource || SourceRows; }
  // A copy of the picture as the step found it, wherever it is kept; none
  // when there is none or its file cannot give it.
  std::unique_ptr<TBitmap> SourcePicture() const;
  // Lets go of SmoothSource once the history's first entry is written and
  // the first pass has run, reading the picture from that file from then
  // on; nothing while a pass runs. The history calls it when a write ends.
  void KeepSourceInItsFile();

  // The first smoothing with the sliders' settings, when the step is
  // entered: the pass taken over, when it smooths SmoothSource with them;
  // else one run now.
  bool RunFirstPass() override;
  // Takes over the first pass started for this page (none: nothing).
  void TakeFirstPass(std::unique_ptr<TSmoothFirstPass> pass) {
    if (pass) firstPass_ = std::move(pass);
  }

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormResize(TObject* Sender);
  void Slider_FineChange(TObject* Sender);
  void Slider_MidChange(TObject* Sender);
  void Slider_RoughChange(TObject* Sender);
  void Slider_RadiusChange(TObject* Sender);
  // The finished change of any of the three amount sliders.
  void Slider_FineChanged(TObject* Sender);
  void Slider_RadiusChanged(TObject* Sender);

 private:
  // Shows WorkImage at the current zoom and makes it the step's result in
  // the history, after the picture before.
  void ShowResult();
  // Runs what the sliders' changes since the last run need: smoothing
  // again when the radius changed, else blending again.
  void ApplySliders();
  std::unique_ptr<TSmoothFirstPass> firstPass_;
  bool created_ = false;
  bool radiusChanged_ = false;
  bool passRunning_ = false;
  friend struct TSmoothPassGuard;
};

// Smooths SmoothSource at the radius slider's value and blends it by the
// amount sliders into a new WorkImage, under the hourglass.
void RunSmoothing(TFrm_Smooth* page);
// The blend alone, with the current SmoothResult.
void RunBlend(TFrm_Smooth* page);
