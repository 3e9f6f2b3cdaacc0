// TPictoraMView: the imaging library's multi-image view. It shows a list of
// images as a grid of thumbnail cells (or one at a time), with captions,
// selection and multi-selection, keyboard and mouse navigation, scrolling
// and a playback mode that shows the images in turn for each one's time.
//
// The images live in an image store (a temporary-file-backed list of DIBs);
// entries without a stored image are loaded while they are painted, either
// at once or by background loaders that the starter thread launches, at
// most ThreadPoolSize at a time. The queue, the loader list and the stored
// handles are guarded by the imaging library's global lock. A loader
// decodes and reduces on its own thread; its result waits there for the
// GUI thread, which a posted notification calls (one at a time, each taking
// every result ready, then the next ones when a short timer of the view's
// fires, so the queue runs dry between them and other timers keep their
// period). Stores, change callbacks and repaints all happen on the GUI
// thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/core/base/vqzutils_mviewlink.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/processing/pictoraproc_resample.h"
#include "imaging/core/processing/pictoraproc_transition.h"
#include "imaging/core/raster/vqzutils_virtualdib.h"
#include "imaging/view/pictoraview.h"
#include "imaging/view/vqview.h"
#include "platform/rtl/threads/Threads.h"

class TBitmap;
class TCanvas;
class TFont;
class TPicture;
class TPictoraIO;
class TStream;
class TPictoraMIO;
class TPictoraProc;
class TIOParamsVals;
class TPictoraMView;

enum TVQStoreType : Byte { vqtNormal, vqtThumb };
enum TVQMDisplayMode : Byte { mdGrid, mdSingle };
enum TVQMStyle : Byte { vqmsFlat, vqmsACD };
enum TVQSStyle : Byte { vqssAround, vqssACD };
enum TVQWallPaperStyle : Byte { vqwoNormal, vqwoStretch, vqwoTile };

// Sets as bit masks.
enum TVQMMouseInteractItem : Byte { mmiScroll, mmiSelect };
using TVQMMouseInteract = Byte;
enum TVQMKeyInteractItem : Byte { mkiMoveSelected };
using TVQMKeyInteract = Byte;
enum TVQMultiSelectionOption : Byte { vqmoRegion, vqmoSelectOnMouseUp };
using TVQMultiSelectionOptions = Byte;
constexpr Byte VQMBit(int item) { return Byte(1u << item); }

using TVQImageIDRequestEvent = std::function<void(TObject* Sender, int ID, TBitmap*& Bitmap)>;
using TVQImageIDRequestExEvent = std::function<void(TObject* Sender, int ID, TVQBitmap*& Bitmap)>;
using TVQImageDrawEvent = std::function<void(TObject* Sender, int idx, int Left, int Top, TCanvas* Canvas)>;
using TVQImageDrawEventEx =
    std::function<void(TObject* Sender, int idx, int Left, int Top, TBitmap* Dest, TRect& ThumbRect)>;
using TVQImageSelectEvent = std::function<void(TObject* Sender, int idx)>;
using TVQMProgressEvent = std::function<void(TObject* Sender, int per, int idx)>;
using TVQWrongImageEvent = std::function<void(TObject* Sender, TVQBitmap* OutBitmap, int idx, bool& Handled)>;

struct TVQVSoftShadow {
  bool Enabled = false;
  double Radius = 3.0;
  int OffsetX = 3;
  int OffsetY = 3;
};

// One caption of a cell: top (0), info (1) or bottom (2).
class TVQMText {
 public:
  // The font starts as a copy of a multi-image view's font, with the
  // view's background behind the text; other owners give the button face.
  TVQMText(TWinControl* owner, int position);
  ~TVQMText();
  TVQMText(const TVQMText&) = delete;
  TVQMText& operator=(const TVQMText&) = delete;

  // UTF-8; nothing is drawn while it is empty.
  std::string Caption;
  TFont* Font() const { return font_.get(); }
  TColor Background = clBtnFace;
  TWinControl* Owner() const { return owner_; }
  int Position() const { return position_; }

 private:
  std::unique_ptr<TFont> font_;
  TWinControl* owner_;
  int position_;
};

// One image of the view.
struct TVQMImageEntry {
  TPictoraMView* Owner = nullptr;
  TVQDIBHandle Image = nullptr;      // in the image store
  TVQDIBHandle Rendered = nullptr;   // in the rendered-thumbnail cache
  int X = 0, Y = 0;
  int Row = 0, Column = 0;
  TColor Background = clBtnFace;
  std::string FileName;  // empty: none
  int ID = -1;
  int Delay = 0;
  std::unique_ptr<TVQMText> TopText, InfoText, BottomText;
};

class TVQStarter;

// Posted to the view when loaders have results or ended loaders to free;
// never more than one waits in the queue.
constexpr UINT kVQMLoadersMessage = 0x1F5B;
// The view's timer that takes the loaders' later results.
constexpr UINT_PTR kVQMTakeTimer = 2;

// How a thumbnail store reduces an image, as the settings were when a
// load started.
struct TVQMThumbRule {
  TVQStoreType Store = vqtNormal;
  int Width = 100, Height = 100;
  bool Enlarge = true;
  TResampleFilter Filter = rfFastLinear;
  bool operator==(const TVQMThumbRule&) const = default;
};

// What happens between a loader and the starter, held by the view.
struct TVQMLoader {
  std::unique_ptr<TPictoraIO> IO;
  std::unique_ptr<TVQBitmap> Target;
  // The entry being loaded; -1 finished, -2 cancelled.
  int Tag = 0;
  // Set while the starter starts the load outside the lock; not collected.
  bool Launching = true;
  // Set on the loader's thread once the load ended: the result below waits
  // for the GUI thread, which stores it and sets Tag to -1.
  bool Ready = false;
  bool Failed = false;
  TVQMThumbRule Rule;
  std::unique_ptr<TVQBitmap> Reduced;  // nil: stored as loaded
  std::unique_ptr<TIOParamsVals> Params;
  TColor Background = clBtnFace;
};

class TPictoraMView : public TVQView, public IVQMViewLink {
 public:
  explicit TPictoraMView(TComponent* AOwner);
  ~TPictoraMView() override;
  std::string ClassName() const override { return "TPictoraMView"; }

  // ---- the links ---------------------------------------------------------------
  IVQViewLink* ViewLink() override { return this; }
  bool IsMultiImageView() const override { return true; }
  TBitmap* GetFrameworkBitmap() override;
  // The selected entry's image, acquired from the store on first request
  // and written back when the selection changes; nil without a selection.
  TVQBitmap* GetImage() override;
  TVQBitmap* GetAlphaChannel() override { return nullptr; }
  bool HasAlphaChannel() override { return false; }
  void RemoveAlphaChannel(bool) override {}
  void LockPaint() override { ++paintLock_; }
  int UnlockPaint() override;
  int ReleasePaintLock() override;
  void UpdateView() override { Update(); }
  void SetBackground(TColor value) override;
  void CallChangeCallbacks() override;
  // Does nothing: a multi-image view copies from no one.
  void Assign(const TPersistent*) override {}
  // The multi-image I/O component, made on first use, owned by the view
  // and attached to it.
  virtual TPictoraMIO* GetMIO();
  // The processing component, made on first use, owned by the view and
  // attached to it: it works on the selected entry's image.
  virtual TPictoraProc* GetProc();
  // The view's own I/O component for synchronous loads.
  TPictoraIO* OwnIO() const { return io_; }

  // ---- entries -------------------------------------------------------------------
  int GetImageCount() override { return static_cast<int>(entries_.size()); }
  void InsertImage(int index) override;
  void DeleteImage(int index) override;
  void ClearImages();
  void SetImageBitmap(int index, TVQBitmap* bitmap) override;
  void SetImageFromFrameworkBitmap(int index, TBitmap* bitmap);
  // A shared copy from the store with a use count (release it to the
  // store), loaded first when not stored; nil out of range.
  TVQBitmap* GetImageBitmap(int index);
  void ReleaseImageBitmap(TVQBitmap* bitmap, bool writeBack) { store_->ReleaseBitmap(bitmap, writeBack); }
  bool LoadImageFromFile(int index, const std::string& fileName) override;
  bool LoadImageFromStream(int index, TStream* stream);
  void SetImageBackground(int index, TColor color) override;
  void SetImageDelay(int index, int milliseconds) override;
  int GetImageDelay(int index) const;
  int GetImageRow(int index) const;
  int GetImageColumn(int index) const;
  void SetImageOriginalWidth(int index, int size);
  void SetImageOriginalHeight(int index, int size);
  // Where an entry is loaded from on demand, and the ID handed to the
  // image-ID events (negative: none).
  void SetImageFileName(int index, const std::string& fileName);
  void SetImageID(int index, int id);
  TVQMImageEntry* Entry(int index) const;
  TVQMText* TopCaption(int index) const;
  TVQMText* InfoCaption(int index) const;
  TVQMText* BottomCaption(int index) const;
  TVQMChangeKind GetLastChangeKind() override { return lastChangeKind_; }
  int GetLastChangeIndex() override { return lastChangeIndex_; }
  void ReserveStoreSpace(int count, int width, int height, int bitCount) override;
  void StoredSize(int& width, int& height) override;
  void SetImageCacheSize(int value);
  int ImageCacheSize() const { return imageCacheSize_; }
  TVQVirtualDIBList* Store() const { return store_.get(); }
  TVQVirtualDIBList* RenderedStore() const { return rendered_.get(); }

  // ---- selection ----------------------------------------------------------------
  int GetSelectedImage() override { return selected_; }
  void SetSelectedImage(int index) override;
  void SelectAt(int x, int y, TShiftState shift);
  void DeselectImages();
  bool IsInMultiSelection(int index) const;
  const std::vector<int>& MultiSelection() const { return multiSelection_; }
  int ImageAt(int x, int y) const;
  // 0 not visible, 1 partly, 2 wholly inside the client area.
  int GetImageVisibility(int index);
  // 0 left, 1 right, 2 up, 3 down, 4 home, 5 end, 6 page down, 7 page up.
  void MoveSelectionBy(int command);

  // ---- playback ---------------------------------------------------------------------
  void SetPlaying(bool on);
  bool Playing() const { return playing_; }
  int FrameIndex() const { return frameIndex_; }
  // Frames shown by playback since the view was made.
  int FramesShown() const { return framesShown_; }
  bool LoopPlayback = true;
  // One playback step (the window timer runs it).
  void PlayStep();

  // ---- scrolling ------------------------------------------------------------------------
  int ScrollX() const { return scrollX_; }
  int ScrollY() const { return scrollY_; }
  void SetScrollX(int x);
  void SetScrollY(int y);
  void SetScrollXY(int x, int y);
  void GetMaxScroll(int& x, int& y);
  int LayoutWidth() const { return layoutW_; }
  int LayoutHeight() const { return layoutH_; }
  double HorizontalBarFactor() const { return hBarFactor_; }
  double VerticalBarFactor() const { return vBarFactor_; }
  TVQScrollBarParams* VerticalScrollParams() { return &vScrollParams_; }
  TVQScrollBarParams* HorizontalScrollParams() { return &hScrollParams_; }
  // Columns of the layout: 0 for one row.
  int Columns() const;
  // Entries placed by the layouts so far: an entry appended is placed alone,
  // so a view filled entry by entry costs each entry once (tests and
  // benchmarks).
  std::int64_t LayoutWork() const { return layoutWork_; }

  // ---- loading (the background machinery) ------------------------------------------
  // True when the entry is stored, queued or loading; False when the
  // caller must load it synchronously.
  bool RequestLoad(int index);
  // True unless a file load failed.
  bool LoadEntrySync(int index);
  virtual void CancelLoading();
  virtual void ShowWrongImage(TVQBitmap* bitmap, int index);
  // Loaders running now, queued requests now, and the most that ran at once.
  int RunningLoaders();
  int QueuedRequests();
  int PeakLoaders() const { return peakLoaders_; }
  bool StarterSleeping();
  // Loaders whose load has not ended yet.
  int DecodingLoaders();
  // Loader notifications posted and not yet received, now and at most.
  int PendingLoaderNotices();
  int PeakLoaderNotices();

  // ---- cells ------------------------------------------------------------------------------
  void DrawCell(TBitmap* bitmap, TVQMImageEntry* entry, int index, bool selected);
  void DropRenderedThumbnail(int index);
  void DropRenderedThumbnails();
  // Cells whose image part was fitted (not copied from the cache).
  int RenderCount() const { return renderCount_; }
  // The text a caption shows in a cell of the width.
  static std::string FitCaption(TCanvas* canvas, const std::string& text, int width);

  // ---- the update step and painting --------------------------------------------------------
  void Update() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  virtual void PaintEntries(TBitmap* bitmap);
  TBitmap* DrawingBuffer() const { return buffer_.get(); }
  TVQBlitPath LastBlitPath() const { return lastBlit_; }
  TVQTransitionEffects* Transitions() const { return transitions_.get(); }

  // ---- settings -----------------------------------------------------------------------------
  bool KeepScrollBars = false;
  TResampleFilter ThumbnailResampleFilter = rfFastLinear;
  TResampleFilter DisplayResampleFilter = rfNone;
  bool EnlargeSmallImages = true;
  int ThumbnailClipping = 0;  // corner rounding divisor; 0 square
  bool DrawThumbnailFrames() const { return drawFrames_; }
  void SetDrawThumbnailFrames(bool value);
  bool ShowCaptions = true;
  bool CacheRenderedThumbnails = true;
  bool DisableSelection = false;
  void SetChessboardStyle(int size, TBrushStyle style);
  int ChessboardSize() const { return chessSize_; }
  TColor GradientEndColor = clBlue;
  TVQVSoftShadow SoftShadow;

  TScrollStyle ScrollBars() const { return scrollBars_; }
  virtual void SetScrollBars(TScrollStyle value);
  TVQStoreType StoreType = vqtNormal;
  int ThumbWidth() const { return thumbW_; }
  int ThumbHeight() const { return thumbH_; }
  void SetThumbWidth(int value);
  void SetThumbHeight(int value);
  int HorizBorder() const { return horizBorder_; }
  int VertBorder() const { return vertBorder_; }
  void SetHorizBorder(int value);
  void SetVertBorder(int value);
  int BottomGap() const { return bottomGap_; }
  int UpperGap() const { return upperGap_; }
  void SetBottomGap(int value);
  void SetUpperGap(int value);
  bool VisibleSelection() const { return visibleSelection_; }
  void SetVisibleSelection(bool value);
  TVQMMouseInteract MouseInteract() const { return mouseInteract_; }
  virtual void SetMouseInteract(TVQMMouseInteract value) { mouseInteract_ = value; }
  TVQMKeyInteract KeyInteract() const { return keyInteract_; }
  virtual void SetKeyInteract(TVQMKeyInteract value) { keyInteract_ = value; }
  TVQMDisplayMode DisplayMode() const { return displayMode_; }
  void SetDisplayMode(TVQMDisplayMode value);
  int GridWidth() const { return gridWidth_; }
  void SetGridWidth(int value);
  int SelectionWidth() const { return selectionWidth_; }
  void SetSelectionWidth(int value);
  TColor SelectionColor() const { return selectionColor_; }
  void SetSelectionColor(TColor value);
  bool RemoveCorrupted() const { return removeCorrupted_; }
  void SetRemoveCorrupted(bool value);
  bool DrawImageBackground() const { return drawImageBackground_; }
  void SetDrawImageBackground(bool value);
  int TransitionEffect = 0;  // none
  int TransitionDuration = 1000;
  TVQMStyle Style() const { return style_; }
  void SetStyle(TVQMStyle value);
  TVQSStyle SelectionStyle() const { return selectionStyle_; }
  void SetSelectionStyle(TVQSStyle value);
  TColor ThumbnailsBackground = clBtnFace;
  bool EnableMultiSelect() const { return enableMultiSelect_; }
  void SetEnableMultiSelect(bool value);
  TVQMultiSelectionOptions MultiSelectionOptions = 0;
  int ThumbnailsBorderWidth() const { return borderWidth_; }
  void SetThumbnailsBorderWidth(int value);
  TColor ThumbnailsBorderColor() const { return borderColor_; }
  void SetThumbnailsBorderColor(TColor value);
  TPicture* WallPaper() const { return wallPaper_.get(); }
  void SetWallPaper(TPicture* value);
  TVQWallPaperStyle WallPaperStyle() const { return wallPaperStyle_; }
  void SetWallPaperStyle(TVQWallPaperStyle value);
  const TVQProgressEvent& GetOnProgress() const { return onProgress_; }
  virtual void SetOnProgress(TVQProgressEvent value);
  // The most loaders at a time; 0 loads every visible entry synchronously.
  int ThreadPoolSize = 5;
  bool EnableAlphaChannel() const { return enableAlpha_; }
  void SetEnableAlphaChannel(bool value);
  TVQBackgroundStyle BackgroundStyle() const { return backgroundStyle_; }
  void SetBackgroundStyle(TVQBackgroundStyle value);
  TVQBackgroundStyle ThumbnailsBackgroundStyle() const { return thumbBackgroundStyle_; }
  void SetThumbnailsBackgroundStyle(TVQBackgroundStyle value);
  bool FlatScrollBars = false;

  TViewChangeEvent OnViewChange;
  TVQImageIDRequestEvent OnImageIDRequest;
  TVQImageIDRequestExEvent OnImageIDRequestEx;
  TVQImageDrawEvent OnBeforeImageDraw;
  TVQImageDrawEventEx OnBeforeImageDrawEx;
  TVQImageDrawEvent OnImageDraw;
  TVQImageSelectEvent OnImageSelect;
  TVQProgressEvent OnIOProgress;
  TVQMProgressEvent OnDrawProgress;
  TVQWrongImageEvent OnWrongImage;

 protected:
  virtual void ViewChange(int Change);
  virtual void ImageSelect();
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TVQStarter;

  // Layout and the update step. A layout places only the entries from the
  // first one not placed under the same columns, cell size and mode.
  void RunLayout();
  void UpdateScrollBarsOf(bool horizontal, int maxPos);
  bool CanPaint() const;
  int ClientW() const;
  int ClientH() const;
  void ScrollChanged();
  void ScrollBarMessage(bool vertical, WPARAM wParam);
  void WheelScroll(int delta);
  // Whether the entry's cell meets the control's rectangle.
  bool EntryIntersects(int index) const;
  void DeleteEntry(int index);
  void SelectInternal(int index, bool adding, bool toggling);
  void SelectAtWith(int x, int y, TShiftState shift, bool toggling);
  int GetImageCountConst() const { return static_cast<int>(entries_.size()); }
  // The client area in layout coordinates, published under the lock.
  void PublishVisibleArea();
  // The cell size, store type and pool size as the starter reads them.
  void PublishLoadSettings();
  void ReleaseSelectedImage();
  void ScrollToShow(int command, int index);

  // Loading.
  void LoadParameters(TPictoraIO* io, int index);
  // Stores a finished load; the loaded bitmap and the thumbnail are taken
  // (left empty), since every loader drops them afterwards.
  void RecordLoaded(TIOParamsVals* params, TColor background, int index, TVQBitmap* bitmap, TVQBitmap* reduced);
  // The loading component's parameters into the multi-image I/O
  // component's block for the entry, when that component exists.
  void CopyLoadParameters(TIOParamsVals* params, int index);
  bool LoadFileInto(int index, const std::string& fileName, TStream* stream);
  // How SetImageBitmap and the loaders reduce: a new thumbnail, or nil
  // when the bitmap is stored unchanged.
  std::unique_ptr<TVQBitmap> MakeThumbnail(TVQBitmap* bitmap);
  static std::unique_ptr<TVQBitmap> ReduceForStore(TVQBitmap* bitmap, const TVQMThumbRule& rule);
  TVQMThumbRule CurrentThumbRule() const;
  // The thumbnail (the caller's own scratch) is always taken into the store
  // and left empty; the bitmap only with takeBitmap, else it is copied.
  void StoreImage(int index, TVQBitmap* bitmap, TVQBitmap* reduced, int fullW, int fullH, bool takeBitmap);
  TVQStarter* CreateStarter();
  // The starter hands finished loaders over; the GUI thread frees them
  // when the notification comes (or earlier, when it collects).
  void BuryLoaders(std::vector<std::unique_ptr<TVQMLoader>>& done);
  void FreeFinishedLoaders();
  // Under the lock: posts the notification unless one waits or the view
  // is taking results by its timer.
  void NotifyLoaderWork();
  // The notification and the timer after it: stores every result ready
  // and frees the ended loaders; the timer goes once nothing is left.
  void TakeLoaderWork(bool fromTimer);
  void FreeLoaders();
  // Queued and running indexes at or past index move by delta; a deleted
  // entry's (delta -1) request goes and its load is cancelled.
  void ShiftLoadingIndexes(int index, int delta);
  // Under the lock: finished loaders leave the list into done (freed by
  // the caller outside the lock); loaders of entries out of view are
  // cancelled.
  void CollectLoaders(std::vector<std::unique_ptr<TVQMLoader>>& done);
  void DropInvisibleRequests();
  void StartLoaders(std::vector<std::pair<TVQMLoader*, std::string>>& started);
  void LaunchLoads(std::vector<std::pair<TVQMLoader*, std::string>>& started);
  // On the loader's thread (or the starter's) when its load ended.
  void LoaderFinished(TVQMLoader* loader);
  void WakeStarter();
  void StarterSleep(TVQStarter* starter);

  // Cells.
  void FitImage(TVQMImageEntry* entry, int cellW, int areaH, int& w, int& h);
  std::unique_ptr<TVQBitmap> RenderThumbnail(TVQMImageEntry* entry, int w, int h, int cellW, int cellH);
  // Fitting, rounding and shadow of a stored image's copy; touches nothing
  // of the view's, so cells may be finished side by side.
  std::unique_ptr<TVQBitmap> FinishThumbnail(std::unique_ptr<TVQBitmap> src, int w, int h, int cellW,
                                             int cellH) const;
  int BottomCaptionHeight(TCanvas* canvas, TVQMImageEntry* entry);
  // The room below a bottom caption of that height (0: none).
  int BottomGapFor(int captionHeight) const;
  // The cached thumbnail wrapped in place, without a copy; nil when it
  // cannot be read.
  TVQBitmap* WrapRendered(TVQDIBHandle handle, TVQBitmap& wrapper);
  // Finishes the thumbnails of the visible cells that have none, in
  // parallel, before the cells are drawn.
  void PrepareThumbnails(TCanvas* canvas, const std::vector<int>& visible);
  void DrawCaptions(TCanvas* canvas, TVQMImageEntry* entry, int left, int top, int cellW, int cellH, bool selected,
                    int& infoHeight);
  void PaintWallPaper(TCanvas* canvas);
  void BlitBuffer();

  std::vector<std::unique_ptr<TVQMImageEntry>> entries_;
  std::unordered_map<int, std::unique_ptr<TVQBitmap>> prepared_;  // during a paint
  int selected_ = -1;
  std::vector<int> multiSelection_;
  TVQBitmap* acquired_ = nullptr;
  std::unique_ptr<TBitmap> acquiredFramework_;
  int layoutW_ = 0, layoutH_ = 0;
  // What the last layout was run with, and how many entries from the first
  // still stand where it put them (an insertion or deletion moves the ones
  // after it).
  struct TLayoutKey {
    int Columns = -1, ThumbW = 0, ThumbH = 0, HorizBorder = 0, VertBorder = 0;
    bool Grid = true;
    bool operator==(const TLayoutKey&) const = default;
  } layoutKey_;
  int laidOut_ = 0;
  std::int64_t layoutWork_ = 0;
  int scrollX_ = 0, scrollY_ = 0;
  double hBarFactor_ = 1.0, vBarFactor_ = 1.0;
  bool hBarShown_ = false, vBarShown_ = false;
  TVQScrollBarParams vScrollParams_, hScrollParams_;
  std::unique_ptr<TBitmap> buffer_;
  TDrawDibContext* drawDib_ = nullptr;
  TPictoraIO* io_ = nullptr;
  TPictoraMIO* mio_ = nullptr;
  TPictoraProc* proc_ = nullptr;
  std::unique_ptr<TVQTransitionEffects> transitions_;
  std::unique_ptr<TVQVirtualDIBList> store_, rendered_;
  std::unique_ptr<TPicture> wallPaper_;
  TVQWallPaperStyle wallPaperStyle_ = vqwoNormal;

  // Playback.
  bool playing_ = false;
  int frameIndex_ = 0;
  bool timerRunning_ = false;
  bool inStep_ = false;
  TVQMDisplayMode savedMode_ = mdGrid;
  int savedSelected_ = -1;

  int paintLock_ = 0;
  bool updating_ = false;
  bool destroying_ = false;
  TVQMChangeKind lastChangeKind_ = vqmcNone;
  int lastChangeIndex_ = 0;
  int renderCount_ = 0;
  TVQBlitPath lastBlit_ = TVQBlitPath::None;

  // Mouse.
  bool doubleClicked_ = false;
  bool sawDown_ = false;
  bool downChangedSelection_ = false;
  bool dragSelected_ = false;
  TPoint downPoint_{};
  int downScrollX_ = 0, downScrollY_ = 0;
  int anchor_ = -1, lastMoveEntry_ = -1;
  // Ctrl or Shift adds to the multi-selection while a key or click is handled.
  bool adding_ = false;
  int framesShown_ = 0;
  TRect visible_{};

  // Settings behind setters.
  TScrollStyle scrollBars_ = ssBoth;
  int thumbW_ = 100, thumbH_ = 100;
  int horizBorder_ = 4, vertBorder_ = 4;
  int bottomGap_ = 0, upperGap_ = 0;
  bool visibleSelection_ = true;
  TVQMMouseInteract mouseInteract_ = VQMBit(mmiSelect);
  TVQMKeyInteract keyInteract_ = VQMBit(mkiMoveSelected);
  TVQMDisplayMode displayMode_ = mdGrid;
  int gridWidth_ = 0;
  int selectionWidth_ = 3;
  TColor selectionColor_ = clRed;
  bool removeCorrupted_ = false;
  bool drawImageBackground_ = false;
  TVQMStyle style_ = vqmsACD;
  TVQSStyle selectionStyle_ = vqssAround;
  bool enableMultiSelect_ = false;
  int borderWidth_ = 0;
  TColor borderColor_ = clBtnFace;
  TVQProgressEvent onProgress_;
  bool enableAlpha_ = true;
  TVQBackgroundStyle backgroundStyle_ = vqbsSolid, thumbBackgroundStyle_ = vqbsSolid;
  bool drawFrames_ = true;
  int chessSize_ = 16;
  TBrushStyle chessBrush_ = bsSolid;
  int imageCacheSize_ = 10;

  // Background loading; everything here but the starter's sleep is under
  // the global lock.
  std::vector<int> queue_;
  std::vector<std::unique_ptr<TVQMLoader>> loaders_;
  TVQStarter* starter_ = nullptr;
  std::mutex wakeMutex_;
  std::condition_variable wakeSignal_;
  bool wakePending_ = false;
  bool starterAsleep_ = false;
  int peakLoaders_ = 0;
  int poolSize_ = 5;  // ThreadPoolSize as the starter reads it
  int pubThumbW_ = 100, pubThumbH_ = 100;
  TVQStoreType pubStoreType_ = vqtNormal;
  bool pubEnlarge_ = true;
  TResampleFilter pubFilter_ = rfFastLinear;
  // A notification waits or the view's timer takes the results.
  bool noticeArmed_ = false;
  HWND noticeWindow_ = nullptr;  // where it went
  bool takingByTimer_ = false;    // GUI thread only
  int pendingNotices_ = 0, peakNotices_ = 0;
  std::vector<std::unique_ptr<TVQMLoader>> graveyard_;
  HWND postWindow_ = nullptr;  // where the starter posts, published by the GUI thread
};
