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
#include <memory>
#include <thread>

#include "app/main/uMain_Page.h"

class TBitmap;
class TEntryRows;
class TGroupBox;
class TProgressBar;
class TspSkinSlider;
class TspSkinStdLabel;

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

  // The first smoothing with the sliders' settings, when the step is entered.
  bool RunFirstPass() override;
  // Waits for the helper thread that backs the first pass's pictures with
  // memory (see PrepareFirstPass): before any of them is freed.
  void EndPreparing();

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
  // The first pass's two pictures, made when the step is entered: a helper
  // thread has the system back them with memory while the page and the
  // picture before are shown, instead of the pass faulting them in.
  void PrepareFirstPass();
  std::unique_ptr<TBitmap> firstSmoothing_, firstBlend_;
  std::thread preparing_;
  bool created_ = false;
  bool radiusChanged_ = false;
  bool passRunning_ = false;
  friend struct TSmoothPassGuard;
};

// Smooths SmoothSource at the radius slider's value and blends it by the
// amount sliders into a new WorkImage, under the hourglass. A 24-bit bitmap
// of the source's size in `blendInto` takes the blend when the last result
// cannot, and is moved from to become WorkImage; otherwise a new bitmap does.
void RunSmoothing(TFrm_Smooth* page, std::unique_ptr<TBitmap>* blendInto = nullptr);
// The blend alone, with the current SmoothResult.
void RunBlend(TFrm_Smooth* page);
