// TPictoraMIO: the non-visual companion of the multi-image view, as
// TPictoraIO is of the image view. It keeps one parameter block per entry
// of the attached view, in step with the view's entries through the view's
// change callbacks, and loads multi-frame files into the view: every frame
// of a GIF (composed over the frames before it), every page of a TIFF or
// DCX file, every image of an icon file and every frame of an AVI video,
// each as one entry with its own block. It reaches the view only through
// IVQMViewLink. GUI thread only; the loads are synchronous.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqwords.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils_mviewlink.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/rtl/core/Component.h"
#include "platform/rtl/core/Events.h"

class TFont;
class TStream;
class TVQBitmap;
class TVQTWainParams;
class TVQWia;

class TPictoraMIO : public TComponent {
 public:
  explicit TPictoraMIO(TComponent* AOwner);
  ~TPictoraMIO() override;
  std::string ClassName() const override { return "TPictoraMIO"; }

  // ---- the view and the blocks --------------------------------------------
  IVQMViewLink* AttachedMView() const { return attachedView_; }
  // Leaves the old view; for a view, registers for its changes and appends
  // blocks until there is one per entry it already holds. Nil detaches and
  // keeps the blocks.
  void SetAttachedMView(IVQMViewLink* View);
  // The block of entry Index; nil outside 0 .. count - 1.
  TIOParamsVals* GetParams(int Index) const;
  int ParamsCount() const { return static_cast<int>(params_.size()); }

  // ---- loads ----------------------------------------------------------------
  // The loader by extension: GIF, TIFF (and the fax names), AVI, icon and
  // DCX files load as multi-frame files; any other file becomes one entry
  // the view loads itself. An empty name sets Aborting.
  void LoadFromFile(const std::string& FileName);
  // The file forms open the file for reading (a failure to open raises)
  // and clear Aborting first; the stream forms read from the stream's
  // position. Frames go in at the selected entry (or 0), before it. A load
  // takes at most the resource budget's MaxFrames frames and keeps at most
  // MaxLoadPixels pixels (each stored picture as VQLoadFramePixels counts
  // it at the size the view stores it), decodes at most MaxDecodePixels
  // pixels (every frame whole, whatever the view keeps of it), and a GIF
  // load does at most MaxGifWork work past what its frames' data pays for,
  // so a small file of many frames cannot fill the view's store nor decode
  // for long; past any of them it stops with Aborting, keeping the frames
  // before.
  void LoadGif(const std::string& FileName);
  void LoadGif(TStream* Stream);
  void LoadTiff(const std::string& FileName);
  void LoadTiff(TStream* Stream);
  void LoadIcon(const std::string& FileName);
  void LoadIcon(TStream* Stream);
  void LoadDcx(const std::string& FileName);
  void LoadDcx(TStream* Stream);
  void LoadAvi(const std::string& FileName);
  // The pixels the last load decoded, all its frames together (none for a
  // file the view loads itself).
  std::uint64_t DecodedPixels() const { return work_.DecodedPixels; }

  // ---- the save-parameters dialog and acquisition ----------------------------
  // The save-parameters dialog for entry Index (block 0 for -1, whose save
  // settings then go to every block when it closes with OK); True exactly
  // when it was shown and closed with OK.
  virtual bool DoPreviews(int Index, std::uint16_t Pages);
  // An acquired bitmap: OnAcquireBitmap may take it; otherwise it becomes a
  // new entry at the acquisition position and Params its block.
  virtual void DoAcquireBitmap(TVQBitmap* ABitmap, TIOParamsVals*& Params);
  virtual void ResetAcquireState() { acquireState_ = 0; }
  // OnProgress with 100, then OnFinishWork.
  virtual void DoFinishWork();
  // Frees the component, or, while one of its loads runs (a view freeing
  // the component it owns from that load's events), leaves its owner and
  // view at once and frees itself when the load returns.
  void FreeWhenIdle();
  // Created on the first call and kept until the component goes; its
  // progress is OnProgress, stopping once Aborting is set.
  virtual TVQWia* GetWia();
  // The scanner Acquire uses; False (the choice unchanged) when no scanner
  // has that name.
  bool SelectAcquireSource(const std::string& Name);
  // Scans in the calling thread with TWainParams: each page (every page of
  // the feeder) becomes an entry through DoAcquireBitmap, with its size and
  // resolution in the entry's block. Stopped as TPictoraIO::Acquire is;
  // True (Aborting False) when pages came and no page was dropped; False
  // (Aborting set) when none came or a page was cancelled or failed.
  bool Acquire();
  TVQTWainParams* TWainParams() const { return twainParams_.get(); }

  TFont* PreviewFont() const { return previewFont_.get(); }
  // Copies the font.
  void SetPreviewFont(const TFont* value);

  // ---- published properties ---------------------------------------------------
  TVQProgressEvent OnProgress;
  TVQAcquireBitmapEvent OnAcquireBitmap;
  TMsgLanguage MsgLanguage = msSystem;
  unsigned PreviewsParams = 0;  // TIOPreviewsParam bits
  bool AutoAdjustDPI = false;
  bool FilteredAdjustDPI = false;
  bool SimplifiedParamsDialogs = true;
  TNotifyEvent OnFinishWork;
  TVQDialogsMeasureUnit DialogsMeasureUnit = vqduInches;
  Byte OneBitMethod = 1;
  // Set by the readers on bad input, cleared at the start of every load;
  // read it after the load.
  bool Aborting = false;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  enum class TLoadKind { Gif, Tiff, Icon, Dcx };
  // Leaves the view; one that is being destroyed is not called again.
  void DetachView(bool viewGoing = false);
  // The view's change callback.
  void ViewChanged(bool Destroying);
  // The blocks' page indexes from the block at from on.
  void Renumber(std::size_t from = 0);
  int InsertionPoint();
  // A load entry's span. The events a load calls may close the view's form
  // (a handler that pumps messages): the view is then gone, the load ends
  // with Aborting, and a component freed meanwhile by its view goes when
  // the outermost load returns.
  class TLoadRun {
   public:
    explicit TLoadRun(TPictoraMIO& mio) : mio_(mio) { ++mio.loads_; }
    ~TLoadRun() {
      if (--mio_.loads_ == 0 && mio_.freeWhenIdle_) delete &mio_;
    }
    TLoadRun(const TLoadRun&) = delete;
    TLoadRun& operator=(const TLoadRun&) = delete;

   private:
    TPictoraMIO& mio_;
  };
  // The view lays its entries out once, when the load ends, rather than
  // after every entry the load adds. A view left or gone meanwhile is not
  // called again (leaving one lets go of its locks).
  class TLoadPaintLock {
   public:
    explicit TLoadPaintLock(TPictoraMIO& mio) : mio_(mio), view_(mio.attachedView_) {
      if (!view_) return;
      view_->ViewLink()->LockPaint();
      ++mio.paintLocks_;
    }
    ~TLoadPaintLock() {
      if (!view_ || mio_.attachedView_ != view_ || mio_.paintLocks_ == 0) return;
      --mio_.paintLocks_;
      view_->ViewLink()->ReleasePaintLock();
    }
    TLoadPaintLock(const TLoadPaintLock&) = delete;
    TLoadPaintLock& operator=(const TLoadPaintLock&) = delete;

   private:
    TPictoraMIO& mio_;
    IVQMViewLink* view_;
  };
  // After a call that may run events: false, with Aborting set, once the
  // view is gone.
  bool ViewStays();
  void LoadFileWith(TLoadKind kind, const std::string& FileName);
  void LoadStream(TLoadKind kind, TStream* Stream);
  void LoadFrames(TLoadKind kind, TStream& Stream, TVQProgressRec& progress);
  void EndLoad();
  // What a load counts in MaxLoadPixels for a picture of width x height:
  // VQLoadFramePixels at the size the attached view stores it (a store of
  // thumbnails keeps it reduced, and in colour).
  std::uint64_t StoredFramePixels(std::int64_t width, std::int64_t height, bool bilevel) const;

  IVQMViewLink* attachedView_ = nullptr;
  TVQCallbackHandle callbackHandle_ = kVQNoCallback;
  // What the load under way has left, shared by all its frames.
  TVQLoadWork work_;
  int loads_ = 0;
  bool freeWhenIdle_ = false;
  // Paint locks the running loads hold on the attached view.
  int paintLocks_ = 0;
  std::vector<std::unique_ptr<TIOParamsVals>> params_;
  std::unique_ptr<TVQTWainParams> twainParams_;
  std::unique_ptr<TVQWia> wia_;
  std::unique_ptr<TFont> previewFont_;
  int acquirePosition_ = 0;
  std::uint32_t acquireState_ = 0;
};

// What the save-parameters dialog gets from the multi-image component.
struct TVQMIOPreviewsForm {
  TPictoraMIO* Owner = nullptr;
  // The block the dialog edits.
  TIOParamsVals* Params = nullptr;
  // A copy of the view's current image for the dialog's source view.
  TVQBitmap* Source = nullptr;
  std::uint16_t Pages = 0;
  bool DefaultLockPreview = false;
  bool ApplyButton = false;
  bool Simplified = true;
  Byte OneBitMethod = 1;
  TMsgLanguage Language = msSystem;
  const TFont* Font = nullptr;
  // In pixels; 0 leaves the form's own (the full form).
  int PageControlHeight = 0;
  int FormHeight = 0;
};

// The save-parameters dialog, installed by the module that has it: False
// without showing when no page of Pages applies, else shows the form
// modally and returns whether it closed with OK.
extern std::function<bool(TVQMIOPreviewsForm& form)> MIOSaveParamsDialog;
