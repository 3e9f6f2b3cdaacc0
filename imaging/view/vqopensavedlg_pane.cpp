/*
 * Builds the preview pane that the open and save dialogs place in their template. It has a picture
 * panel holding a single-image view, a thumbnail view, a zoom list, preview and play buttons and
 * three labels, and an information panel with two labels, the advanced button and the preview
 * check box. Preview is the entry point. RunPreview either reads only a file's parameters, or
 * loads a multi-frame file at once into the thumbnails, or starts an asynchronous decode whose
 * end, through DecodeEnded, fills the view and labels. A serial number shared by StartDecode,
 * DropDecode and DecodeEnded keeps a dropped decode's late result off the screen. Place must run
 * first, since it parents the panels to the hook window and fills the zoom list.
 */
#include "imaging/view/vqopensavedlg_pane.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/view/pictoraview.h"
#include "imaging/view/vqmview.h"
#include "imaging/view/vqopensavedlg.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ComCtrls.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/controls/SpeedButton.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/lists/ComboBox.h"
#include "platform/user/User.h"

namespace {

// The zoom list's entries and the percentage each carries ("Fit" 0).
struct TPaneZoomEntry {
  // The text shown in the zoom list.
  const char* text;
  int percent;
};
// Place copies these in order into the zoom list, storing each percent in the item's object slot,
// and selects index 0, so "Fit" (percent 0) is the start zoom and ApplyZoom reads 0 as auto-fit.
constexpr TPaneZoomEntry kPaneZooms[] = {{"Fit", 0},    {"25%", 25},   {"50%", 50},   {"75%", 75},
                                         {"100%", 100}, {"125%", 125}, {"150%", 150}, {"175%", 175},
                                         {"200%", 200}, {"300%", 300}, {"400%", 400}};

// Sizes as the labels show them.
std::string PaneSizeText(std::int64_t bytes) {
  // Integer division truncates: 1023 gives "1023 bytes", 1024 gives "1 Kb", 15000 gives "14 Kb".
  return bytes > 1023 ? std::to_string(bytes / 1024) + " Kb" : std::to_string(bytes) + " bytes";
}

// A 16 x 16 glyph: a magnifier for the preview button, a triangle for play.
std::unique_ptr<TBitmap> PaneGlyph(bool play) {
  // The bitmap is 24-bit and is first filled entirely with the corner colour before the shape is
  // drawn over it.
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(16, 16);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clOlive);  // the corner colour counts as transparent
  c->FillRect(TRect{0, 0, 16, 16});
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(play ? clGreen : clWhite);
  if (play) {
    // A right-pointing triangle from x 4 to x 12, its tip at the vertical middle.
    const TPoint tri[3] = {{4, 2}, {12, 8}, {4, 14}};
    c->Polygon(tri, 3);
  } else {
    // A circle in the top-left 10 x 10 square, with a two-pixel handle running to the bottom-right
    // corner.
    c->Ellipse(1, 1, 11, 11);
    c->MoveTo(9, 9);
    c->LineTo(15, 15);
    c->MoveTo(10, 9);
    c->LineTo(15, 14);
  }
  return b;
}

// Every control it makes is created with the dialog as owner; the pane keeps raw pointers to them
// and owns only its decodes.
class TVQPicturePane : public TVQPreviewPane {
 public:
  explicit TVQPicturePane(TOpenPictoraDialog& dialog);
  ~TVQPicturePane() override;

  void SetCaptions(TMsgLanguage language) override;
  void SetPreviewCheckVisible(bool visible) override { previewCheck_->SetVisible(visible); }
  void SetPlayButtonVisible(bool visible) override { playButton_->SetVisible(visible); }
  void SetAdvancedButton(bool visible, const TRect& bounds, TNotifyEvent onClick) override {
    advancedButton_->SetBoundsRect(bounds);
    advancedButton_->SetVisible(visible);
    advancedButton_->OnClick = std::move(onClick);
  }
  void SetAdvancedEnabled(bool enabled) override { advancedButton_->SetEnabled(enabled); }
  void Place(HWND hookWindow, const TRect& client, const TRect& placeholder, bool previewActive,
             bool extended) override;
  void Preview(const std::string& fileName) override;
  void Clear() override;
  void ApplyZoom() override;
  void SetBorderStyle(TVQDBorderStyle style) override;
  TResampleFilter ZoomFilter() const override { return view_->ZoomFilter(); }
  void SetZoomFilter(TResampleFilter filter) override { view_->SetZoomFilter(filter); }
  // True from StartDecode until DecodeEnded or DropDecode moves the decode out of decode_.
  bool Decoding() const override { return decode_ != nullptr; }

 private:
  // One picture decoding on its own component's I/O thread.
  struct TDecode {
    std::string name;
    // The decode fills this bitmap, not the view, so a dropped decode never touches what the pane
    // shows.
    std::unique_ptr<TVQBitmap> target;
    // Made without an owner; it lives as long as its TDecode.
    std::unique_ptr<TPictoraIO> io;
  };
  void StartDecode(const std::string& name);
  // The GUI thread hears that decode serial ended.
  void DecodeEnded(int serial);
  // The decode the list has moved past: asked to stop; its result, if it
  // still comes, is not shown.
  void DropDecode();
  // Frees the ended and dropped decodes whose threads are gone.
  void FreeEndedDecodes();
  void RunPreview(const std::string& fileName);
  void Empty();
  void ShowInfo(TIOParamsVals* params, int frames);
  void PreviewCheckClick();
  void FullSizePreview();
  void LayOut();
  // Whether the file shows as thumbnails in the multi-image view.
  bool IsMultiFrame(const std::string& name, const std::string& ext);
  void PreviewFrames(const std::string& name, const std::string& ext);
  void PlayClick();

  TOpenPictoraDialog& dialog_;
  TPanel* infoPanel_;
  TLabel* infoLabel1_;
  TLabel* infoLabel2_;
  TButton* advancedButton_;
  TCheckBox* previewCheck_;
  TPanel* picturePanel_;
  TLabel* picLabel1_;
  TLabel* picLabel2_;
  TLabel* picLabel3_;
  TComboBox* zoomCombo_;
  TSpeedButton* previewButton_;
  TSpeedButton* playButton_;
  TPictoraView* view_;
  TPictoraIO* io_;
  TPictoraMView* mview_;
  TPictoraMIO* mio_;
  TProgressBar* progressBar_;
  // True for the whole of RunPreview; a Preview arriving meanwhile only sets pending_.
  bool busy_ = false;
  bool extended_ = true;
  // A selection that came while a preview ran; previewed once it ends, so
  // the pane never shows another file than the one the list highlights.
  bool pending_ = false;
  std::int64_t fileSize_ = 0;
  int frames_ = 1;
  // At most one decode runs; dropped and ended ones wait in ended_ until FreeEndedDecodes finds
  // their threads gone.
  std::unique_ptr<TDecode> decode_;
  std::vector<std::unique_ptr<TDecode>> ended_;
  // Raised at each start and each drop; a callback whose captured serial differs returns without
  // acting.
  int decodeSerial_ = 0;
  // Set by the destructor so that reports still arriving from threads change no control.
  bool closing_ = false;
};

// Creates a control with the given owner and gives it a component name.
template <class T>
T* PaneMake(TComponent* owner, const std::string& name) {
  T* c = new T(owner);
  c->SetName(name);
  return c;
}

TVQPicturePane::TVQPicturePane(TOpenPictoraDialog& dialog) : dialog_(dialog) {
  infoPanel_ = PaneMake<TPanel>(&dialog, "InfoPanel");
  // Provisional bounds; Place and LayOut set the real ones.
  infoPanel_->SetBounds(204, 5, 169, 200);
  infoPanel_->SetCaption("");
  infoPanel_->SetBevelOuter(bvNone);
  infoPanel_->SetBorderWidth(6);
  infoPanel_->SetTabOrder(1);
  infoLabel1_ = PaneMake<TLabel>(&dialog, "InfoLabel1");
  infoLabel1_->SetParent(infoPanel_);
  infoLabel1_->SetBounds(6, 6, 157, 23);
  infoLabel1_->SetCaption("");
  infoLabel2_ = PaneMake<TLabel>(&dialog, "InfoLabel2");
  infoLabel2_->SetParent(infoPanel_);
  infoLabel2_->SetBounds(6, 29, 157, 23);
  infoLabel2_->SetCaption("");
  advancedButton_ = PaneMake<TButton>(&dialog, "AdvancedButton");
  advancedButton_->SetParent(infoPanel_);
  // SetAdvancedButton later replaces these bounds with the ones the dialog passes.
  advancedButton_->SetBounds(dialog.ShowPlacesBar ? 474 : 333, 0, 75, 23);
  advancedButton_->SetVisible(false);
  previewCheck_ = PaneMake<TCheckBox>(&dialog, "PreviewCheck");
  previewCheck_->SetParent(infoPanel_);
  previewCheck_->SetBounds(195, 24, 130, 23);
  previewCheck_->SetChecked(true);
  previewCheck_->SetVisible(false);
  previewCheck_->OnClick = [this](TObject*) { PreviewCheckClick(); };

  picturePanel_ = PaneMake<TPanel>(&dialog, "PicturePanel");
  picturePanel_->SetBounds(204, 5, 169, 200);
  picturePanel_->SetCaption("");
  picturePanel_->SetBevelOuter(bvNone);
  picturePanel_->SetBorderWidth(6);
  picturePanel_->SetTabOrder(1);
  // The labels start stacked at 180, 203 and 226; LayOut moves them below the view.
  int labelTop = 180;
  picLabel1_ = PaneMake<TLabel>(&dialog, "PicLabel1");
  picLabel2_ = PaneMake<TLabel>(&dialog, "PicLabel2");
  picLabel3_ = PaneMake<TLabel>(&dialog, "PicLabel3");
  for (TLabel* l : {picLabel1_, picLabel2_, picLabel3_}) {
    l->SetParent(picturePanel_);
    l->SetBounds(6, labelTop, 157, 23);
    l->SetCaption("");
    labelTop += 23;
  }
  zoomCombo_ = PaneMake<TComboBox>(&dialog, "ZoomCombo");
  zoomCombo_->SetParent(picturePanel_);
  zoomCombo_->SetBounds(6, 5, 50, 21);
  zoomCombo_->SetStyle(csDropDownList);
  zoomCombo_->Hint = "Zoom";
  zoomCombo_->SetShowHint(true);
  zoomCombo_->OnChange = [this](TObject*) { dialog_.ApplyZoom(); };
  previewButton_ = PaneMake<TSpeedButton>(&dialog, "PreviewButton");
  previewButton_->SetParent(picturePanel_);
  previewButton_->SetBounds(60, 5, 23, 22);
  previewButton_->SetFlat(true);
  previewButton_->SetEnabled(false);
  previewButton_->SetGlyph(PaneGlyph(false).get());
  previewButton_->SetShowHint(true);
  previewButton_->OnClick = [this](TObject*) { FullSizePreview(); };
  playButton_ = PaneMake<TSpeedButton>(&dialog, "PlayButton");
  playButton_->SetParent(picturePanel_);
  playButton_->SetBounds(85, 5, 23, 22);
  playButton_->SetFlat(true);
  playButton_->SetEnabled(false);
  // A group of its own with all-up allowed makes the play button a toggle; PlayClick reads its
  // Down state.
  playButton_->SetGroupIndex(1);
  playButton_->SetAllowAllUp(true);
  playButton_->SetGlyph(PaneGlyph(true).get());
  playButton_->SetShowHint(true);

  view_ = PaneMake<TPictoraView>(&dialog, "PictoraView");
  view_->SetParent(picturePanel_);
  view_->SetBounds(6, 36, 133, 139);
  view_->SetTabOrder(0);
  view_->SetViewCursor(crDefault);
  view_->SetMouseInteract(MouseBit(miScroll));
  view_->TVQView::SetBackground(clWhite);
  view_->SetBackgroundStyle(vqbsChessboard);
  view_->SetChessboardStyle(12, bsSolid);
  view_->SetBorderStyle(bsSingle);
  view_->SetCenter(true);
  // The setting ZoomFilter reads back in a new dialog.
  view_->SetZoomFilter(rfFastLinear);
  view_->DelayZoomFilter = false;
  view_->SetEnableAlphaChannel(true);
  view_->OnDblClick = [this](TObject*) { FullSizePreview(); };

  mview_ = PaneMake<TPictoraMView>(&dialog, "PictoraMView");
  mview_->SetParent(picturePanel_);
  mview_->SetBounds(6, 36, 133, 139);
  mview_->SetTabOrder(0);
  mview_->SetBorderStyle(bsSingle);
  mview_->SetCtl3D(true);
  mview_->SetMouseInteract(VQMBit(mmiScroll) | VQMBit(mmiSelect));
  mview_->SetScrollBars(ssHorizontal);
  mview_->SetKeyInteract(VQMBit(mkiMoveSelected));
  mview_->SetThumbWidth(100);
  mview_->SetThumbHeight(109);
  mview_->SetHorizBorder(4);
  mview_->SetVertBorder(4);
  mview_->SetVisible(false);
  mview_->TVQView::SetBackground(clWhite);
  mview_->SetEnableAlphaChannel(true);
  mview_->SetBackgroundStyle(vqbsChessboard);
  mview_->SetChessboardStyle(12, bsSolid);
  mview_->SetDrawThumbnailFrames(false);
  mview_->SetStyle(vqmsFlat);
  // A negative index is stored as frame 0.
  mview_->OnImageSelect = [this](TObject*, int idx) { dialog_.SelectedFrame = std::max(idx, 0); };
  // The thumbnail view's own component; PreviewFrames loads through it, and its images then show
  // in mview_.
  mio_ = mview_->GetMIO();
  playButton_->OnClick = [this](TObject*) { PlayClick(); };

  io_ = PaneMake<TPictoraIO>(&dialog, "PreviewIO");
  // Decodes no picture itself: it reads parameters when the preview is off and keeps those copied
  // from a finished decode.
  io_->SetAttachedPictora(view_);

  progressBar_ = PaneMake<TProgressBar>(&dialog, "ProgressBar");
  progressBar_->SetBounds(0, 55, 127, 19);
  progressBar_->SetRange(0, 100);
  progressBar_->SetVisible(false);
  // Shared by both components (see below) so that either one drives the single progress bar; the
  // repaint is skipped while the bar is hidden or has no window.
  io_->OnProgress = [this](TObject*, int percent) {
    progressBar_->SetPosition(percent);
    if (progressBar_->Visible() && progressBar_->HandleAllocated()) progressBar_->Repaint();
  };
  mio_->OnProgress = io_->OnProgress;
}

// closing_ is set before DropDecode, so that it leaves the progress bar alone and late callbacks
// return at once.
TVQPicturePane::~TVQPicturePane() {
  closing_ = true;
  DropDecode();
  // Each component waits for its thread (which may still report to this
  // pane: the reports find it closing).
  ended_.clear();
}

// Drops any running decode, frees finished ones, and starts a new one into a fresh bitmap held in
// memory.
void TVQPicturePane::StartDecode(const std::string& name) {
  DropDecode();
  FreeEndedDecodes();
  auto d = std::make_unique<TDecode>();
  d->name = name;
  d->target = std::make_unique<TVQBitmap>();
  d->target->SetLocation(vqMemoryBuffer);
  d->io = std::make_unique<TPictoraIO>(nullptr);
  TPictoraIO* io = d->io.get();
  io->SetAttachedBitmap(d->target.get());
  io->SetBackground(view_->Background());
  TIOParamsVals* p = io->Parameters();
  // A JPEG decodes at the largest reduction that still covers the view.
  p->Width = view_->Width();
  p->Height = view_->Height();
  p->JpegScale = 0;
  io->AutoAdjustDPI = dialog_.AutoAdjustDPI;
  io->FilteredAdjustDPI = dialog_.FilteredAdjustDPI;
  // Example: the first start gets serial 1; if the user moves on, DropDecode makes it 2 and the
  // next start 3, so a late report of decode 1 compares 1 with 3 and is ignored.
  const int serial = ++decodeSerial_;
  io->OnProgress = [this, serial](TObject*, int percent) {
    if (closing_ || serial != decodeSerial_) return;
    progressBar_->SetPosition(percent);
    if (progressBar_->Visible() && progressBar_->HandleAllocated()) progressBar_->Repaint();
  };
  io->OnFinishWork = [this, serial](TObject*) { DecodeEnded(serial); };
  io->Asynchronous = true;
  // decode_ must be set before LoadFromFile, because a file that ends at once calls DecodeEnded,
  // which returns early if decode_ is empty.
  decode_ = std::move(d);
  // Returns at once; a file the component cannot hand to its thread ends
  // here, through DecodeEnded.
  io->LoadFromFile(name);
}

// The decode goes into ended_ before anything else: this runs from that component's own
// OnFinishWork, so the component is kept until its thread count falls to zero.
void TVQPicturePane::DecodeEnded(int serial) {
  if (closing_ || !decode_ || serial != decodeSerial_) return;
  std::unique_ptr<TDecode> d = std::move(decode_);
  TDecode& done = *d;
  ended_.push_back(std::move(d));
  progressBar_->SetVisible(false);
  try {
    TPictoraIO* io = done.io.get();
    // An aborted or empty result leaves the pane empty rather than showing a partial picture.
    if (io->Aborting || done.target->IsEmpty()) {
      Empty();
      return;
    }
    view_->GetImage()->Assign(done.target.get());
    view_->Update();
    view_->ImageChange();
    // Copied into the view's component so that the labels describe the shown picture.
    TIOParamsVals* p = io_->Parameters();
    p->Assign(io->Parameters());
    // A DCX counts its pages, at least 1; every other single picture counts as one frame.
    frames_ = p->FileType == ioDCX ? std::max(DcxPageCount(done.name), 1) : 1;
    ShowInfo(p, frames_);
    previewButton_->SetEnabled(true);
    zoomCombo_->SetEnabled(true);
    // Re-applies the zoom the list shows to the new picture.
    dialog_.ApplyZoom();
  } catch (...) {
    Empty();
  }
}

// Raising the serial silences the decode's callbacks. Its thread is asked to stop, and the decode
// waits in ended_ until the thread is gone.
void TVQPicturePane::DropDecode() {
  if (!decode_) return;
  ++decodeSerial_;
  decode_->io->RequestAbort();
  ended_.push_back(std::move(decode_));
  // While the pane is being destroyed, the bar is left untouched.
  if (!closing_) progressBar_->SetVisible(false);
}

void TVQPicturePane::FreeEndedDecodes() {
  // Only decodes whose component has no thread left are freed; the others wait for a later call or
  // for the destructor.
  std::erase_if(ended_, [](const std::unique_ptr<TDecode>& d) { return d->io->IOThreadCount() == 0; });
}

void TVQPicturePane::SetCaptions(TMsgLanguage language) {
  // Texts come from the library's word table in the dialog's language.
  previewButton_->Hint = GetWord(0, language);
  previewCheck_->SetCaption(GetWord(0, language));
  advancedButton_->SetCaption(GetWord(45, language) + "...");
  playButton_->Hint = GetWord(87, language);
}

void TVQPicturePane::LayOut() {
  // The view fills the panel below the buttons, above the labels when they
  // show.
  const int w = picturePanel_->ClientWidth(), h = picturePanel_->ClientHeight();
  // Example: a 300-pixel panel with labels gives bottom = max(300 - 69 - 6, 60) = 225, a view 189
  // tall, and labels at 229, 252 and 275; without labels, bottom is 294.
  const int bottom = extended_ ? std::max(h - 3 * 23 - 6, 60) : h - 6;
  view_->SetBounds(6, 36, std::max(w - 12, 20), std::max(bottom - 36, 20));
  // Both views share the same bounds; RunPreview shows only one of them at a time.
  mview_->SetBounds(6, 36, std::max(w - 12, 20), std::max(bottom - 36, 20));
  int top = bottom + 4;
  for (TLabel* l : {picLabel1_, picLabel2_, picLabel3_}) {
    l->SetBounds(6, top, std::max(w - 12, 20), 23);
    top += 23;
  }
}

// The picture panel spans from the placeholder's right edge to the client's right edge, with the
// placeholder's top and height. The information panel spans below the placeholder, the client's
// full width, down to its bottom. Negative sizes become 0; for example, a client right of 600 and
// a placeholder right of 420 give a 180-pixel panel.
void TVQPicturePane::Place(HWND hookWindow, const TRect& client, const TRect& placeholder, bool previewActive,
                           bool extended) {
  extended_ = extended;
  if (previewActive) {
    picturePanel_->SetBounds(placeholder.Right, placeholder.Top, std::max(client.Right - placeholder.Right, 0),
                             placeholder.Height());
    picturePanel_->SetParentWindow(hookWindow);
    picturePanel_->SetVisible(true);
    LayOut();
    // The list is refilled at each Place, so "Fit" is selected again at every run.
    zoomCombo_->Items()->Clear();
    for (const TPaneZoomEntry& z : kPaneZooms)
      zoomCombo_->Items()->AddObject(z.text, reinterpret_cast<TObject*>(std::intptr_t(z.percent)));
    zoomCombo_->SetItemIndex(0);
    view_->TVQView::SetBackground(clWhite);
    view_->SetCenter(true);
    playButton_->SetDown(false);
    playButton_->SetEnabled(false);
    mview_->SetPlaying(false);
  }
  if (extended) {
    infoPanel_->SetBounds(placeholder.Left, placeholder.Bottom, client.Width(),
                          std::max(client.Bottom - placeholder.Bottom, 0));
    infoPanel_->SetParentWindow(hookWindow);
    infoPanel_->SetVisible(true);
  } else {
    // Without the extended layout, the information panel stays hidden, and so do the picture
    // labels and the zoom list.
    for (TLabel* l : {picLabel1_, picLabel2_, picLabel3_}) l->SetVisible(false);
    zoomCombo_->SetVisible(false);
  }
}

void TVQPicturePane::Preview(const std::string& fileName) {
  if (busy_) {
    pending_ = true;
    return;
  }
  RunPreview(fileName);
  // Selections dropped meanwhile: show the one the list holds now.
  for (int again = 0; pending_ && again < 8; ++again) {
    pending_ = false;
    RunPreview(dialog_.FileName());
  }
  pending_ = false;
}

void TVQPicturePane::RunPreview(const std::string& name) {
  busy_ = true;
  // Clears busy_ on every return and on an exception.
  struct TBusyEnd {
    bool& flag;
    ~TBusyEnd() { flag = false; }
  } busyEnd{busy_};
  // Whatever decodes now is for a file the list has left.
  DropDecode();
  struct stat st {};
  // Only an existing file whose attributes can be read is previewed.
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    Empty();
    return;
  }
  // Kept for the file-size label in ShowInfo.
  fileSize_ = std::int64_t(st.st_size);
  try {
    // With the check box off, only the parameters are read, synchronously; a zero file type or an
    // abort blanks the labels.
    if (!previewCheck_->Checked()) {
      io_->ParamsFromFile(name);
      frames_ = 1;
      if (io_->Aborting || io_->Parameters()->FileType == 0)
        ShowInfo(nullptr, 1);
      else
        ShowInfo(io_->Parameters(), frames_);
      return;
    }
    TScreenCursorGuard hourglass(crHourGlass);
    view_->TVQView::SetBackground(clWhite);
    view_->ClearImage();
    view_->Repaint();
    mview_->SetPlaying(false);
    mview_->TVQView::SetBackground(clWhite);
    mview_->ClearImages();
    mview_->Repaint();
    playButton_->SetDown(false);
    // Lower-cased so that ".GIF" and ".gif" match alike in IsMultiFrame.
    const std::string ext = LowerCase(ExtractFileExt(name));
    if (IsMultiFrame(name, ext)) {
      PreviewFrames(name, ext);
      return;
    }
    playButton_->SetEnabled(false);
    zoomCombo_->SetEnabled(true);
    mview_->SetVisible(false);
    view_->SetVisible(true);
    // The bar moves onto whichever view is about to show.
    progressBar_->SetParent(view_);
    progressBar_->SetPosition(0);
    progressBar_->SetVisible(true);
    progressBar_->Repaint();
    // The list stays live while the picture decodes.
    StartDecode(name);
  } catch (...) {
    // A preview that fails for any reason only empties the pane.
    progressBar_->SetVisible(false);
    Empty();
  }
}

// Leaves the check box, the progress bar and the visibility of the two views as they are.
void TVQPicturePane::Empty() {
  for (TLabel* l : {infoLabel1_, infoLabel2_, picLabel1_, picLabel2_, picLabel3_}) l->SetCaption("");
  previewButton_->SetEnabled(false);
  zoomCombo_->SetEnabled(false);
  view_->ClearImage();
  mview_->SetPlaying(false);
  mview_->ClearImages();
  playButton_->SetDown(false);
  playButton_->SetEnabled(false);
}

// AVI always shows as frames. GIF does only when GIF reading is registered and it has several
// frames, and the TIFF family only with several images. DCX does only with ShowAllFrames;
// otherwise it decodes as one picture, with its page count shown.
bool TVQPicturePane::IsMultiFrame(const std::string& name, const std::string& ext) {
  if (ext == ".avi") return true;
  if (ext == ".gif") {
    TVQFormatInfo* row = FormatInfoByType(ioGIF);
    return row && row->ReadProc && GifFrameCount(name) > 1;
  }
  if (ext == ".tif" || ext == ".tiff" || ext == ".fax" || ext == ".g3f" || ext == ".g3n")
    return TiffImageCount(name) > 1;
  return ext == ".dcx" && dialog_.ShowAllFrames;
}

// Loads synchronously. It resets the thumbnail size and borders that PlayClick enlarged, and
// auto-plays only AVI or readable GIF when AlwaysAnimate is on; multi-page TIFF and DCX are never
// auto-played.
void TVQPicturePane::PreviewFrames(const std::string& name, const std::string& ext) {
  mview_->SetThumbWidth(100);
  mview_->SetThumbHeight(109);
  mview_->SetHorizBorder(4);
  mview_->SetVertBorder(4);
  playButton_->SetEnabled(true);
  zoomCombo_->SetEnabled(false);
  view_->SetVisible(false);
  mview_->SetVisible(true);
  progressBar_->SetParent(mview_);
  progressBar_->SetPosition(0);
  progressBar_->SetVisible(true);
  progressBar_->Repaint();
  mio_->AutoAdjustDPI = dialog_.AutoAdjustDPI;
  mio_->FilteredAdjustDPI = dialog_.FilteredAdjustDPI;
  mio_->LoadFromFile(name);
  progressBar_->SetVisible(false);
  // The frame count comes from the component's parameter blocks; none, or no thumbnails, empties
  // the pane.
  frames_ = mio_->ParamsCount();
  if (frames_ < 1 || mview_->GetImageCount() < 1) {
    Empty();
    return;
  }
  mview_->SetSelectedImage(0);
  mview_->SetScrollXY(0, 0);
  previewButton_->SetEnabled(true);
  ShowInfo(mio_->GetParams(0), frames_);
  TVQFormatInfo* gif = FormatInfoByType(ioGIF);
  if (dialog_.AlwaysAnimate() && (ext == ".avi" || (ext == ".gif" && gif && gif->ReadProc))) {
    playButton_->SetDown(true);
    PlayClick();
  }
}

// Playing turns each thumbnail into the whole view minus its edges: a 133-pixel view with 2-pixel
// edges gives 129. Stopping keeps that size until the next PreviewFrames.
void TVQPicturePane::PlayClick() {
  const bool play = playButton_->Down();
  if (play) {
    // The frames play one at a time over the whole view.
    const int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
    mview_->SetThumbWidth(std::max(mview_->Width() - 2 * edgeX, 1));
    mview_->SetThumbHeight(std::max(mview_->Height() - 2 * edgeY, 1));
    mview_->SetHorizBorder(0);
    mview_->SetVertBorder(0);
  }
  mview_->SetPlaying(play);
  // Full-size preview is off while playing.
  previewButton_->SetEnabled(!play && mview_->GetImageCount() > 0);
}

// A null pointer blanks all five labels.
void TVQPicturePane::ShowInfo(TIOParamsVals* p, int frames) {
  if (!p) {
    for (TLabel* l : {infoLabel1_, infoLabel2_, picLabel1_, picLabel2_, picLabel3_}) l->SetCaption("");
    return;
  }
  const bool jpeg = p->FileType == ioJPEG;
  // JPEG uses its original size, since the decode may have scaled it down to the view.
  const std::int64_t w = jpeg ? p->JpegOriginalWidth : p->Width, h = jpeg ? p->JpegOriginalHeight : p->Height;
  std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixel";
  if (frames > 1) size += " , " + std::to_string(frames) + " frames";
  picLabel1_->SetCaption(size);
  picLabel3_->SetCaption(std::to_string(p->DpiX()) + " x " + std::to_string(p->DpiY()) + " dpi");
  const int bits = p->SamplesPerPixel * p->BitsPerSample;
  std::string colours;
  // Example: 3 x 8 = 24 bits gives 1 << 24 = 16777216. Four 8-bit samples are shown with that same
  // count, 3 x 16 bits as "2^48", and any other 32 bits or more as a power.
  if (p->SamplesPerPixel == 4 && p->BitsPerSample == 8)
    colours = "16777216";
  else if (p->SamplesPerPixel == 3 && p->BitsPerSample == 16)
    colours = "2^48";
  else if (bits >= 32 || bits < 0)
    colours = "2^" + std::to_string(bits);  // past what a count can spell
  else
    colours = std::to_string(std::uint64_t(1) << bits);
  picLabel2_->SetCaption(colours + " " + GetWord(58, dialog_.MsgLanguage) + " (" + std::to_string(bits) + " bit)");
  // Estimates memory at 1 bit per pixel for bilevel files and at 24 for all others, with rows
  // padded to 32 bits. Example: 100 x 50 at 24 bits gives ((2400 + 31) / 32) * 4 = 300 bytes a
  // row, 15000 in all, shown as "14 Kb".
  const int b = p->SamplesPerPixel == 1 && p->BitsPerSample == 1 ? 1 : 24;
  const std::int64_t rowBytes = ((w * b + 31) / 32) * 4;
  const std::int64_t memory = std::int64_t(frames) * h * rowBytes;
  infoLabel2_->SetCaption(GetWord(126, dialog_.MsgLanguage) + ": " + PaneSizeText(fileSize_) + "   " +
                          GetWord(127, dialog_.MsgLanguage) + ": " + PaneSizeText(memory));
  infoLabel1_->SetCaption(ParamsInfoText(p));
}

// Turning the check box on previews the name the dialog shows; turning it off drops the decode,
// clears both views, resets the zoom to 100 and disables the zoom and preview controls.
void TVQPicturePane::PreviewCheckClick() {
  if (previewCheck_->Checked()) {
    Preview(dialog_.FileName());
    return;
  }
  DropDecode();
  ShowInfo(nullptr, 1);
  view_->TVQView::SetBackground(clWhite);
  view_->ClearImage();
  view_->SetZoom(100);
  mview_->SetPlaying(false);
  mview_->ClearImages();
  mview_->SetVisible(false);
  previewButton_->SetEnabled(false);
  zoomCombo_->SetEnabled(false);
}

// Stops any decode and playback and empties both views, for example when the dialog closes.
void TVQPicturePane::Clear() {
  DropDecode();
  mview_->SetPlaying(false);
  mview_->ClearImages();
  view_->ClearImage();
  if (Application) Application->CancelHint();
}

// Reads the percent stored in the selected item: "150%" sets zoom 150 with auto-fit off, and "Fit"
// (0) turns auto-fit on.
void TVQPicturePane::ApplyZoom() {
  const int i = zoomCombo_->ItemIndex();
  if (i < 0) return;
  const int percent = int(reinterpret_cast<std::intptr_t>(zoomCombo_->Items()->Objects(i)));
  if (percent > 0) {
    view_->AutoFit = false;
    view_->SetZoom(percent);
  } else {
    view_->AutoFit = true;
    view_->Update();
  }
}

// Values other than these three leave the view as it was.
void TVQPicturePane::SetBorderStyle(TVQDBorderStyle style) {
  switch (style) {
    case vqpsDefault:
      view_->SetBackgroundStyle(vqbsSolid);
      view_->SetBorderStyle(bsSingle);
      break;
    case vqpsCropped:
      view_->SetBackgroundStyle(vqbsCropped);
      view_->SetBorderStyle(bsNone);
      break;
    case vqpsCropShadow:
      view_->SetBackgroundStyle(vqbsCropShadow);
      view_->SetBorderStyle(bsNone);
      break;
  }
}

// Shows the picture in a sizeable modal window that Escape closes, and deletes the window once it
// returns. It copies the single view when that is visible, else the thumbnail view's current
// image.
void TVQPicturePane::FullSizePreview() {
  TForm* form = TCustomForm::New<TForm>(nullptr);
  form->SetName("PreviewForm");
  form->SetCaption(dialog_.FileName());
  form->SetBorderStyle(bsSizeToolWin);
  form->KeyPreview = true;
  form->SetPosition(poScreenCenter);
  form->OnKeyPress = [form](TObject*, std::string& key) {
    if (key == "\x1b") form->Close();
  };
  auto* big = new TPictoraView(form);
  big->SetName("PictoraView");
  big->SetParent(form);
  big->SetAlign(alClient);
  big->SetViewCursor(crDefault);
  big->SetMouseInteract(MouseBit(miZoom) | MouseBit(miScroll));
  if (view_->Visible()) {
    big->Assign(view_);
  } else if (TVQBitmap* frame = mview_->GetImage()) {
    big->GetImage()->Assign(frame);
    big->Update();
  }
  big->TVQView::SetBackground(clWhite);
  big->SetBackgroundStyle(vqbsChessboard);
  big->SetEnableAlphaChannel(true);
  big->SetCenter(true);
  big->SetScrollBars(ssBoth);
  const int iw = big->GetImage()->GetWidth(), ih = big->GetImage()->GetHeight();
  // Without a Screen object, 1024 x 768 is assumed.
  const int sw = Screen ? Screen->Width() : 1024, sh = Screen ? Screen->Height() : 768;
  // Each side is sized on its own: 100 or less gives a 100-pixel window, less than the screen
  // makes the client area match the image, and anything else sets the screen size. A 640 x 480
  // image on a 1024 x 768 screen gets a 640 x 480 client area.
  if (iw <= 100)
    form->SetWidth(100);
  else if (iw < sw)
    form->SetClientWidth(iw);
  else
    form->SetWidth(sw);
  if (ih <= 100)
    form->SetHeight(100);
  else if (ih < sh)
    form->SetClientHeight(ih);
  else
    form->SetHeight(sh);
  form->ShowModal();
  delete form;
}

}  // namespace

// Makes the pane the dialog uses until SetPreviewPane replaces it.
std::unique_ptr<TVQPreviewPane> CreatePreviewPane(TOpenPictoraDialog& dialog) {
  return std::make_unique<TVQPicturePane>(dialog);
}
