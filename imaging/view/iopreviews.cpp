/*
 * Builds and runs a preview dialog for saving images. It holds a source view, a result view, a
 * progress bar, and a page control with one or more tab sheets per file format; JPEG, TIFF and GIF
 * each have a full sheet and a short sheet. The page set from SetPages and the Simplified flag
 * decide which tabs are shown and which layout is used, and all of this is settled once, on the
 * first activation. That activation also picks the active page from the file type, loads the
 * fields, fills the controls and runs a first preview. After that, control events go to per-format
 * change handlers while eventsEnabled_ is on, and page switches reload the fields. Progress from
 * both views goes to ShowProgress, and zoom or scroll changes on the source view are copied to the
 * result view.
 */
#include "imaging/view/iopreviews.h"

#include <array>
#include <cmath>

#include "imaging/core/base/vqzutils_paldlg.h"
#include "imaging/core/processing/pictoraproc.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_hooks.h"
#include "imaging/view/pictoraview.h"
#include "platform/ui/controls/ComCtrls.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/controls/Tabs.h"
#include "platform/ui/controls/TrackBar.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/dialogs/ColorDialog.h"
#include "platform/ui/edits/Edit.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/lists/ComboBox.h"

namespace {

// Constructs a control with the given owner, puts it in parent, then sets its rectangle. Every
// helper below except the label and up-down helpers builds on this.
template <class T>
T* IOPrevMake(TComponent* owner, TWinControl* parent, const std::string& name, int l, int t, int w, int h) {
  T* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  return c;
}

// Sets only left and top; AutoSize lets the caption decide width and height.
TLabel* IOPrevLabel(TComponent* owner, TWinControl* parent, const std::string& name, const std::string& text, int l,
                    int t) {
  auto* label = new TLabel(owner);
  label->SetName(name);
  label->SetParent(parent);
  label->SetLeft(l);
  label->SetTop(t);
  label->SetCaption(text);
  label->SetAutoSize(true);
  return label;
}

// Drop-down-list style limits the user to the listed items, and the height is fixed at 21. An
// empty list is allowed: the TIFF compression combos start empty and are filled in
// FillTiffCompressionList.
TComboBox* IOPrevCombo(TComponent* owner, TWinControl* parent, const std::string& name, int l, int t, int w,
                       std::initializer_list<const char*> items) {
  auto* c = IOPrevMake<TComboBox>(owner, parent, name, l, t, w, 21);
  c->SetStyle(csDropDownList);
  for (const char* item : items) c->Items()->Add(item);
  return c;
}

// Edits share the combos' height of 21 and start with empty text; their values are written later
// when the fields are filled.
TEdit* IOPrevEdit(TComponent* owner, TWinControl* parent, const std::string& name, int l, int t, int w) {
  auto* e = IOPrevMake<TEdit>(owner, parent, name, l, t, w, 21);
  e->SetText("");
  return e;
}

// Takes its parent from the edit, so the edit must already be placed. The range runs from 0 to
// max, and SetAssociate links the up-down to that edit.
TUpDown* IOPrevUpDown(TComponent* owner, TEdit* edit, const std::string& name, int max) {
  auto* u = new TUpDown(owner);
  u->SetName(name);
  u->SetParent(edit->Parent());
  u->SetMin(0);
  u->SetMax(max);
  u->SetAssociate(edit);
  return u;
}

// Range is 0..max with a tick every frequency steps. For example, the JPEG quality bars use 100
// and 5, giving 21 ticks, and the JPEG2000 rate bar uses 1000 and 20, giving 51 ticks.
TTrackBar* IOPrevTrackBar(TComponent* owner, TWinControl* parent, const std::string& name, int l, int t, int w,
                          int max, int frequency) {
  auto* b = IOPrevMake<TTrackBar>(owner, parent, name, l, t, w, 28);
  b->SetRange(0, max);
  b->SetFrequency(frequency);
  b->SetThumbLength(10);
  return b;
}

// ParentBackground is off so the panel's own Color is drawn; this lets the panel show a chosen
// colour, starting from black. Each panel's OnClick is wired to ColorPanelClick on its page.
TPanel* IOPrevColorPanel(TComponent* owner, TWinControl* parent, const std::string& name, int l, int t) {
  auto* p = IOPrevMake<TPanel>(owner, parent, name, l, t, 32, 19);
  p->SetCaption("");
  p->SetBevelOuter(bvLowered);
  p->SetParentBackground(false);
  p->SetColor(clBlack);
  return p;
}

TCheckBox* IOPrevCheck(TComponent* owner, TWinControl* parent, const std::string& name, const std::string& text,
                       int l, int t, int w) {
  auto* c = IOPrevMake<TCheckBox>(owner, parent, name, l, t, w, 17);
  c->SetCaption(text);
  return c;
}

// Group boxes act as parents for a page's advanced controls, so those controls' coordinates are
// relative to the group.
TGroupBox* IOPrevGroup(TComponent* owner, TWinControl* parent, const std::string& name, const std::string& text, int l,
                       int t, int w, int h) {
  auto* g = IOPrevMake<TGroupBox>(owner, parent, name, l, t, w, h);
  g->SetCaption(text);
  return g;
}

// Where the size captions and values stand on a full page.
constexpr int kIOPrevSizeTop = 142;

}  // namespace

// The layout is built between BeginLayout and EndLayout. The font setup runs afterwards because
// Pictora1 and Pictora2 exist only once BuildLayout has run.
TfIOPreviews::TfIOPreviews(TComponent* AOwner) : TForm(AOwner) {
  BeginLayout();
  BuildLayout();
  EndLayout();
  // The views' I/O components write their previews in a font of their own.
  for (TPictoraView* v : {Pictora1, Pictora2}) {
    TFont* f = v->GetIO()->PreviewFont();
    f->SetName("MS Sans Serif");
    f->SetHeight(-11);
    f->SetCharset(DEFAULT_CHARSET);
    f->SetColor(clWindowText);
    f->SetStyle(TFontStyles{});
  }
  // The result is rebuilt from the source on every preview: nothing to undo,
  // and a snapshot of a photo would cost more than the reduction itself.
  resultProc_ = Pictora2->GetProc();
  resultProc_->AutoUndo = false;
  // A reduction that reports each row has to take the rows in order on one
  // core; unreported, it runs on all of them (the bar follows the writing
  // and the reading).
  resultProc_->OnProgress = nullptr;
  // Shows a palette dialog for the given entries, with the given text on its cancel button. When
  // the dialog is dismissed it returns false and leaves chosen unchanged; otherwise it writes the
  // picked colour.
  PickPaletteColor = [this](const TRGBPixel* entries, int count, const std::string& cancel, TColor& chosen) {
    TPictoraPaletteDialog dialog(this);
    dialog.SetPalette(entries, count);
    dialog.CancelButton->SetCaption(cancel);
    if (!dialog.Execute()) return false;
    chosen = dialog.SelectedColor;
    return true;
  };
  // chosen is in/out: the dialog opens on the current colour, and it is overwritten only if the
  // dialog is accepted.
  PickColor = [this](TColor& chosen) {
    ColorDialog1->Color = chosen;
    if (!ColorDialog1->Execute()) return false;
    chosen = ColorDialog1->Color;
    return true;
  };
}

TfIOPreviews::~TfIOPreviews() = default;

// Fixes the dialog at a 527x425 client area. The top panel holds the two views and the progress
// bar, the page control sits below it, and the buttons form a column at x=440. The Build*Pages
// calls add sheets in order, so the tab order runs JPEG, TIFF, GIF, BMP, PCX, PNG, TGA, JPEG2000,
// with full and short sheets of one format next to each other.
void TfIOPreviews::BuildLayout() {
  SetName("fIOPreviews");
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetPosition(poScreenCenter);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  SetClientWidth(527);
  SetClientHeight(425);
  SetCaption("Preview");

  TopPanel = IOPrevMake<TPanel>(this, this, "Panel1", 0, 0, 430, 170);
  TopPanel->SetCaption("");
  TopPanel->SetBevelOuter(bvNone);
  SourceLabel = IOPrevLabel(this, TopPanel, "Label1", "Source:", 6, 2);
  ResultLabel = IOPrevLabel(this, TopPanel, "Label2", "Result:", 227, 2);
  Pictora1 = IOPrevMake<TPictoraView>(this, TopPanel, "Pictora1", 6, 17, 191, 135);
  // Only the source view takes zoom and scroll from the mouse; the result view follows it through
  // SyncResultView.
  Pictora1->SetMouseInteract(MouseBit(miZoom) | MouseBit(miScroll));
  Pictora2 = IOPrevMake<TPictoraView>(this, TopPanel, "Pictora2", 227, 17, 191, 135);
  for (TPictoraView* v : {Pictora1, Pictora2}) {
    v->TVQView::SetBackground(clWhite);
    v->SetBackgroundStyle(vqbsChessboard);
    v->SetEnableAlphaChannel(true);
    v->SetBorderStyle(bsSingle);
    // Both views send progress to one bar, so ShowProgress scales each report into its own span of
    // the bar.
    v->SetOnProgress([this](TObject*, int percent) { ShowProgress(percent); });
  }
  Pictora1->OnViewChange = [this](TObject*, int) { SyncResultView(); };
  ProgressBar1 = IOPrevMake<TProgressBar>(this, TopPanel, "ProgressBar1", 6, 157, 412, 10);
  ProgressBar1->SetRange(0, 100);

  PageControl1 = IOPrevMake<TPageControl>(this, this, "PageControl1", 8, 172, 417, 217);
  PageControl1->HotTrack = true;
  // OnChanging fires before the switch and turns events off; OnChange fires after it and reloads
  // the new page.
  PageControl1->OnChanging = [this](TObject*, bool&) { PageChanging(); };
  PageControl1->OnChange = [this](TObject*) { PageChanged(); };
  BuildJpegPages();
  BuildTiffPages();
  BuildGifPages();
  BuildOtherPages();

  OkButton = IOPrevMake<TButton>(this, this, "OkButton", 440, 17, 75, 25);
  OkButton->SetCaption("OK");
  OkButton->SetDefault(true);
  OkButton->OnClick = [this](TObject*) { OkClick(); };
  CancelButton = IOPrevMake<TButton>(this, this, "CancelButton", 440, 48, 75, 25);
  CancelButton->SetCaption("Cancel");
  CancelButton->SetCancel(true);
  // Cancel closes through ModalResult with no handler, so nothing is applied. OK goes through
  // OkClick, which applies the page first.
  CancelButton->ModalResult = mrCancel;
  PreviewButton = IOPrevMake<TButton>(this, this, "PreviewButton", 440, 96, 75, 25);
  PreviewButton->SetCaption("&Preview");
  PreviewButton->OnClick = [this](TObject*) { UpdatePreview(); };
  ApplyButton = IOPrevMake<TButton>(this, this, "ApplyButton", 440, 127, 75, 25);
  ApplyButton->SetCaption("&Apply");
  // Apply starts disabled; PageChanged and ApplyClick disable it again.
  ApplyButton->SetEnabled(false);
  ApplyButton->OnClick = [this](TObject*) { ApplyClick(); };
  LockPreview = IOPrevMake<TCheckBox>(this, this, "LockPreview", 12, 398, 150, 17);
  LockPreview->SetCaption("Lock Preview");
  LockPreview->Hint = GetWord(128, msEnglish);
  LockPreview->SetShowHint(false);
  LockPreview->OnClick = [this](TObject*) { LockPreviewClick(); };
  ColorDialog1 = new TColorDialog(this);
  ColorDialog1->SetName("ColorDialog1");
}

// Attaching the sheet to PageControl1 adds it as the next page, so the call order sets the tab
// order. PageControl1 must exist before this is called.
TTabSheet* TfIOPreviews::NewSheet(const std::string& name, const std::string& caption) {
  auto* sheet = new TTabSheet(this);
  sheet->SetName(name);
  sheet->SetPageControl(PageControl1);
  sheet->SetCaption(caption);
  return sheet;
}

// Prefixing each label name with the sheet's name keeps component names unique across the eleven
// sets. The value labels sit 16 px below their captions and show "---" until sizes are known.
TfIOPreviews::TSizeLabels TfIOPreviews::NewSizeLabels(TTabSheet* sheet, int captionTop) {
  const std::string n = sheet->Name();
  TSizeLabels s;
  s.OriginalCaption = IOPrevLabel(this, sheet, n + "OriginalCaption", "Original size:", 8, captionTop);
  s.Original = IOPrevLabel(this, sheet, n + "Original", "---", 8, captionTop + 16);
  s.CompressedCaption = IOPrevLabel(this, sheet, n + "CompressedCaption", "Compressed size:", 170, captionTop);
  s.Compressed = IOPrevLabel(this, sheet, n + "Compressed", "---", 170, captionTop + 16);
  return s;
}

// Captions and values are placed separately. Simplified mode passes 61 and 77, which keeps the 16
// px gap used by NewSizeLabels.
void TfIOPreviews::MoveSizeLabels(TSizeLabels& s, int captionTop, int valueTop) {
  s.OriginalCaption->SetTop(captionTop);
  s.CompressedCaption->SetTop(captionTop);
  s.Original->SetTop(valueTop);
  s.Compressed->SetTop(valueTop);
}

// The full sheet passes true to the JPEG handlers and the short sheet passes false. On the full
// sheet the combos and checks share JpegBarChange with the bar, while both edits go to
// JpegEditChange.
void TfIOPreviews::BuildJpegPages() {
  TTabSheet* p = TabSheetJPEG1 = NewSheet("TabSheetJPEG1", "JPEG");
  IOPrevLabel(this, p, "JpegQualityLabel1", "Quality:", 8, 8);
  JpegQualityEdit1 = IOPrevEdit(this, p, "JpegQualityEdit1", 8, 24, 40);
  JpegQualityBar1 = IOPrevTrackBar(this, p, "JpegQualityBar1", 52, 20, 150, 100, 5);
  JpegAdvanced = IOPrevGroup(this, p, "JpegAdvanced", " Advanced ", 210, 2, 190, 134);
  IOPrevLabel(this, JpegAdvanced, "JpegDctLabel", "DCT method:", 8, 20);
  JpegDctCombo = IOPrevCombo(this, JpegAdvanced, "JpegDctCombo", 96, 16, 86, {"ISLOW", "IFAST", "FLOAT"});
  IOPrevLabel(this, JpegAdvanced, "JpegSmoothingLabel", "Smoothing factor:", 8, 46);
  JpegSmoothingEdit = IOPrevEdit(this, JpegAdvanced, "JpegSmoothingEdit", 110, 42, 40);
  JpegSmoothingUpDown = IOPrevUpDown(this, JpegSmoothingEdit, "JpegSmoothingUpDown", 100);
  IOPrevLabel(this, JpegAdvanced, "JpegPhotometricLabel", "Photometric:", 8, 72);
  JpegPhotometricCombo = IOPrevCombo(this, JpegAdvanced, "JpegPhotometricCombo", 96, 68, 86,
                                     {"RGB", "GrayScale", "YCbCr", "CMYK", "YCbCrK"});
  JpegHuffmanCheck = IOPrevCheck(this, JpegAdvanced, "JpegHuffmanCheck", "Optimal Huffman", 8, 94, 170);
  JpegProgressiveCheck = IOPrevCheck(this, JpegAdvanced, "JpegProgressiveCheck", "Progressive", 8, 112, 170);
  JpegSizes1 = NewSizeLabels(p, kIOPrevSizeTop);
  JpegQualityEdit1->OnChange = [this](TObject*) { JpegEditChange(true); };
  JpegSmoothingEdit->OnChange = [this](TObject*) { JpegEditChange(true); };
  JpegQualityBar1->OnChange = [this](TObject*) { JpegBarChange(true); };
  for (TComboBox* c : {JpegDctCombo, JpegPhotometricCombo}) c->OnChange = [this](TObject*) { JpegBarChange(true); };
  for (TCheckBox* c : {JpegHuffmanCheck, JpegProgressiveCheck})
    c->OnClick = [this](TObject*) { JpegBarChange(true); };

  p = TabSheetJPEG2 = NewSheet("TabSheetJPEG2", "JPEG");
  IOPrevLabel(this, p, "JpegQualityLabel2", "Quality:", 8, 8);
  JpegQualityEdit2 = IOPrevEdit(this, p, "JpegQualityEdit2", 8, 24, 40);
  JpegQualityBar2 = IOPrevTrackBar(this, p, "JpegQualityBar2", 52, 20, 200, 100, 5);
  // Short sheets place their size labels at 61 instead of kIOPrevSizeTop, because they have fewer
  // controls above them.
  JpegSizes2 = NewSizeLabels(p, 61);
  JpegQualityEdit2->OnChange = [this](TObject*) { JpegEditChange(false); };
  JpegQualityBar2->OnChange = [this](TObject*) { JpegBarChange(false); };
}

void TfIOPreviews::BuildTiffPages() {
  TTabSheet* p = TabSheetTIFF1 = NewSheet("TabSheetTIFF1", "TIFF");
  IOPrevLabel(this, p, "TiffCompressionLabel1", "Compression:", 8, 8);
  // Starts with no items; FillTiffCompressionList fills both compression combos on the first
  // activation.
  TiffCompressionCombo1 = IOPrevCombo(this, p, "TiffCompressionCombo1", 8, 24, 124, {});
  IOPrevLabel(this, p, "TiffIndexLabel", "Image index:", 138, 8);
  TiffIndexEdit = IOPrevEdit(this, p, "TiffIndexEdit", 138, 24, 50);
  TiffIndexUpDown = IOPrevUpDown(this, TiffIndexEdit, "TiffIndexUpDown", 1000);
  IOPrevLabel(this, p, "TiffPhotometricLabel", "Photometric:", 8, 52);
  TiffPhotometricCombo = IOPrevCombo(
      this, p, "TiffPhotometricCombo", 8, 68, 124,
      {"WHITEISZERO/Gray", "BLACKISZERO/Gray", "RGB", "RGBPALETTE", "TRANSPMASK", "CMYK", "YCBCR", "CIELAB"});
  IOPrevLabel(this, p, "TiffColorsLabel1", "Colors:", 138, 52);
  TiffColorsCombo1 = IOPrevCombo(this, p, "TiffColorsCombo1", 138, 68, 66, {"B/W", "16", "256", "65536", "16M"});
  TiffDocumentGroup = IOPrevGroup(this, p, "TiffDocumentGroup", " Scanned document info ", 216, 0, 190, 140);
  // Each row creates a label and an edit in the document group and stores the edit through its
  // pointer into the matching member field.
  struct TRow {
    const char* name;
    const char* text;
    TEdit** edit;
  };
  const TRow rows[] = {{"TiffXPos", "Horiz. position (inch):", &TiffXPosEdit},
                       {"TiffYPos", "Vert. position (inch):", &TiffYPosEdit},
                       {"TiffName", "Name:", &TiffNameEdit},
                       {"TiffDescription", "Description:", &TiffDescriptionEdit},
                       {"TiffPageName", "Page name:", &TiffPageNameEdit}};
  // Rows are 20 px apart starting at 15, so they land at 15, 35, 55, 75 and 95, and top ends at
  // 115 for the page number row.
  int top = 15;
  for (const TRow& r : rows) {
    IOPrevLabel(this, TiffDocumentGroup, std::string(r.name) + "Label", r.text, 6, top + 3);
    *r.edit = IOPrevEdit(this, TiffDocumentGroup, std::string(r.name) + "Edit", 126, top, 58);
    top += 20;
  }
  // The position edits are narrower than the texts.
  TiffXPosEdit->SetWidth(40);
  TiffYPosEdit->SetWidth(40);
  IOPrevLabel(this, TiffDocumentGroup, "TiffPageNumberLabel", "Page number:", 6, top + 3);
  TiffPageNumberEdit = IOPrevEdit(this, TiffDocumentGroup, "TiffPageNumberEdit", 126, top, 26);
  IOPrevLabel(this, TiffDocumentGroup, "TiffOfLabel", "o&f", 155, top + 3);
  TiffPageCountEdit = IOPrevEdit(this, TiffDocumentGroup, "TiffPageCountEdit", 166, top, 18);
  TiffSizes1 = NewSizeLabels(p, kIOPrevSizeTop);
  // On this sheet the compressed-size pair is placed at x=110 instead of 170.
  TiffSizes1.CompressedCaption->SetLeft(110);
  TiffSizes1.Compressed->SetLeft(110);
  // TIFF handlers receive the sender so they can tell which control changed.
  for (TComboBox* c : {TiffCompressionCombo1, TiffPhotometricCombo, TiffColorsCombo1})
    c->OnChange = [this](TObject* s) { TiffFullChange(s); };
  for (TEdit* e : {TiffIndexEdit, TiffXPosEdit, TiffYPosEdit, TiffNameEdit, TiffDescriptionEdit, TiffPageNameEdit,
                   TiffPageNumberEdit, TiffPageCountEdit})
    e->OnChange = [this](TObject* s) { TiffFullChange(s); };

  p = TabSheetTIFF2 = NewSheet("TabSheetTIFF2", "TIFF");
  IOPrevLabel(this, p, "TiffCompressionLabel2", "Compression:", 8, 8);
  TiffCompressionCombo2 = IOPrevCombo(this, p, "TiffCompressionCombo2", 8, 24, 128, {});
  IOPrevLabel(this, p, "TiffColorsLabel2", "Colors:", 148, 8);
  // The short sheet lists colours as counts, unlike the labels on the full sheet.
  TiffColorsCombo2 = IOPrevCombo(this, p, "TiffColorsCombo2", 148, 24, 90, {"2", "16", "256", "65536", "16777216"});
  TiffSizes2 = NewSizeLabels(p, 61);
  for (TComboBox* c : {TiffCompressionCombo2, TiffColorsCombo2})
    c->OnChange = [this](TObject* s) { TiffShortChange(s); };
}

void TfIOPreviews::BuildGifPages() {
  TTabSheet* p = TabSheetGIF1 = NewSheet("TabSheetGIF1", "GIF");
  IOPrevLabel(this, p, "GifIndexLabel", "Image index:", 8, 8);
  GifIndexEdit = IOPrevEdit(this, p, "GifIndexEdit", 8, 24, 50);
  GifIndexUpDown = IOPrevUpDown(this, GifIndexEdit, "GifIndexUpDown", 1000);
  IOPrevLabel(this, p, "GifColorsLabel1", "Colors:", 100, 8);
  GifColorsCombo1 =
      IOPrevCombo(this, p, "GifColorsCombo1", 100, 24, 66, {"B/W", "4", "8", "16", "32", "64", "128", "256"});
  GifTransparentCheck = IOPrevCheck(this, p, "GifTransparentCheck", "Transparent", 8, 52, 100);
  GifTransparentColorLabel = IOPrevLabel(this, p, "GifTransparentColorLabel", "Transparent color:", 8, 73);
  GifTransparentColorPanel = IOPrevColorPanel(this, p, "GifTransparentColorPanel", 120, 70);
  GifInterlacedCheck = IOPrevCheck(this, p, "GifInterlacedCheck", "Interlaced", 8, 93, 100);
  IOPrevLabel(this, p, "GifBackgroundLabel", "Background:", 8, 115);
  GifBackgroundPanel = IOPrevColorPanel(this, p, "GifBackgroundPanel", 120, 112);
  GifAdvanced = IOPrevGroup(this, p, "GifAdvanced", " Advanced ", 208, 2, 196, 96);
  IOPrevLabel(this, GifAdvanced, "GifDelayLabel", "Delay time:", 8, 20);
  GifDelayEdit = IOPrevEdit(this, GifAdvanced, "GifDelayEdit", 100, 16, 44);
  IOPrevLabel(this, GifAdvanced, "GifDelayUnit", "1/100 s", 148, 20);
  IOPrevLabel(this, GifAdvanced, "GifXPosLabel", "Horiz. position:", 8, 44);
  GifXPosEdit = IOPrevEdit(this, GifAdvanced, "GifXPosEdit", 100, 40, 44);
  IOPrevLabel(this, GifAdvanced, "GifYPosLabel", "Vert. position:", 8, 68);
  GifYPosEdit = IOPrevEdit(this, GifAdvanced, "GifYPosEdit", 100, 64, 44);
  GifSizes1 = NewSizeLabels(p, kIOPrevSizeTop);
  // Every GIF control on the full sheet goes to GifFullChange, except the colour panels, which
  // open a colour choice through ColorPanelClick.
  GifColorsCombo1->OnChange = [this](TObject*) { GifFullChange(); };
  for (TCheckBox* c : {GifTransparentCheck, GifInterlacedCheck}) c->OnClick = [this](TObject*) { GifFullChange(); };
  for (TEdit* e : {GifIndexEdit, GifDelayEdit, GifXPosEdit, GifYPosEdit})
    e->OnChange = [this](TObject*) { GifFullChange(); };
  GifTransparentColorPanel->OnClick = [this](TObject*) { ColorPanelClick(GifTransparentColorPanel); };
  GifBackgroundPanel->OnClick = [this](TObject*) { ColorPanelClick(GifBackgroundPanel); };

  p = TabSheetGIF2 = NewSheet("TabSheetGIF2", "GIF");
  IOPrevLabel(this, p, "GifColorsLabel2", "Colors:", 8, 8);
  GifColorsCombo2 =
      IOPrevCombo(this, p, "GifColorsCombo2", 8, 24, 66, {"B/W", "4", "8", "16", "32", "64", "128", "256"});
  GifSizes2 = NewSizeLabels(p, 61);
  GifColorsCombo2->OnChange = [this](TObject*) { GifShortChange(); };
}

void TfIOPreviews::BuildOtherPages() {
  TTabSheet* p = TabSheetBMP1 = NewSheet("TabSheetBMP1", "BMP");
  IOPrevLabel(this, p, "BmpCompressionLabel", "Compression:", 8, 8);
  BmpCompressionCombo = IOPrevCombo(this, p, "BmpCompressionCombo", 8, 24, 128, {"UNCOMPRESSED", "RLE"});
  IOPrevLabel(this, p, "BmpColorsLabel", "Colors:", 148, 8);
  BmpColorsCombo =
      IOPrevCombo(this, p, "BmpColorsCombo", 148, 24, 96, {"B/W", "16", "256", "65536", "16M", "16M (32bit)"});
  BmpSizes = NewSizeLabels(p, kIOPrevSizeTop);
  // BMP and PCX share one handler; the flag is false for BMP and true for PCX.
  for (TComboBox* c : {BmpCompressionCombo, BmpColorsCombo}) c->OnChange = [this](TObject*) { BmpPcxChange(false); };

  p = TabSheetPCX1 = NewSheet("TabSheetPCX1", "PCX");
  IOPrevLabel(this, p, "PcxCompressionLabel", "Compression:", 8, 8);
  PcxCompressionCombo = IOPrevCombo(this, p, "PcxCompressionCombo", 8, 24, 128, {"UNCOMPRESSED", "RLE"});
  IOPrevLabel(this, p, "PcxColorsLabel", "Colors:", 148, 8);
  PcxColorsCombo = IOPrevCombo(this, p, "PcxColorsCombo", 148, 24, 96, {"B/W", "16", "256", "16M"});
  PcxSizes = NewSizeLabels(p, kIOPrevSizeTop);
  for (TComboBox* c : {PcxCompressionCombo, PcxColorsCombo}) c->OnChange = [this](TObject*) { BmpPcxChange(true); };

  p = TabSheetPNG1 = NewSheet("TabSheetPNG1", "PNG");
  IOPrevLabel(this, p, "PngColorsLabel", "Colors:", 8, 8);
  PngColorsCombo = IOPrevCombo(this, p, "PngColorsCombo", 8, 24, 70, {"B/W", "256", "16M"});
  PngBackgroundLabel = IOPrevLabel(this, p, "PngBackgroundLabel", "Background:", 96, 8);
  PngBackgroundPanel = IOPrevColorPanel(this, p, "PngBackgroundPanel", 96, 25);
  PngAdvanced = IOPrevGroup(this, p, "PngAdvanced", " Advanced ", 208, 2, 196, 100);
  IOPrevLabel(this, PngAdvanced, "PngFilterLabel", "Filter:", 8, 20);
  PngFilterCombo = IOPrevCombo(this, PngAdvanced, "PngFilterCombo", 96, 16, 90, {"None", "Sub", "Paeth"});
  PngInterlacedCheck = IOPrevCheck(this, PngAdvanced, "PngInterlacedCheck", "Interlaced", 8, 44, 170);
  IOPrevLabel(this, PngAdvanced, "PngCompressionLabel", "Compression:", 8, 70);
  PngCompressionCombo = IOPrevCombo(this, PngAdvanced, "PngCompressionCombo", 96, 66, 90,
                                    {"None", "1", "2", "3", "4", "5", "6", "7", "8", "Max"});
  PngSizes = NewSizeLabels(p, kIOPrevSizeTop);
  // All PNG option controls, including the interlaced check, call PngChange.
  for (TComboBox* c : {PngColorsCombo, PngFilterCombo, PngCompressionCombo})
    c->OnChange = [this](TObject*) { PngChange(); };
  PngInterlacedCheck->OnClick = [this](TObject*) { PngChange(); };
  PngBackgroundPanel->OnClick = [this](TObject*) { ColorPanelClick(PngBackgroundPanel); };

  p = TabSheetTGA1 = NewSheet("TabSheetTGA1", "TGA");
  IOPrevLabel(this, p, "TgaColorsLabel", "Colors:", 8, 8);
  TgaColorsCombo = IOPrevCombo(this, p, "TgaColorsCombo", 8, 24, 70, {"B/W", "256", "16M"});
  TgaBackgroundLabel = IOPrevLabel(this, p, "TgaBackgroundLabel", "Background:", 96, 8);
  TgaBackgroundPanel = IOPrevColorPanel(this, p, "TgaBackgroundPanel", 96, 25);
  TgaCompressionCheck = IOPrevCheck(this, p, "TgaCompressionCheck", "Compression", 8, 100, 120);
  TgaNameLabel = IOPrevLabel(this, p, "TgaNameLabel", "Name:", 208, 8);
  TgaNameEdit = IOPrevEdit(this, p, "TgaNameEdit", 208, 24, 190);
  TgaDescriptionLabel = IOPrevLabel(this, p, "TgaDescriptionLabel", "Description:", 208, 52);
  TgaDescriptionEdit = IOPrevEdit(this, p, "TgaDescriptionEdit", 208, 68, 190);
  TgaSizes = NewSizeLabels(p, kIOPrevSizeTop);
  TgaColorsCombo->OnChange = [this](TObject*) { TgaChange(); };
  TgaCompressionCheck->OnClick = [this](TObject*) { TgaChange(); };
  for (TEdit* e : {TgaNameEdit, TgaDescriptionEdit}) e->OnChange = [this](TObject*) { TgaChange(); };
  TgaBackgroundPanel->OnClick = [this](TObject*) { ColorPanelClick(TgaBackgroundPanel); };

  p = TabSheetJ20001 = NewSheet("TabSheetJ20001", "JPEG2000");
  IOPrevLabel(this, p, "J2kRateLabel", "Rate:", 8, 8);
  J2kRateEdit = IOPrevEdit(this, p, "J2kRateEdit", 8, 24, 44);
  // The rate edit goes to J2kEditChange, while the bar and the photometric combo go to
  // J2kBarChange.
  J2kRateBar = IOPrevTrackBar(this, p, "J2kRateBar", 56, 20, 220, 1000, 20);
  J2kPhotometricLabel = IOPrevLabel(this, p, "J2kPhotometricLabel", "Photometric:", 8, 60);
  J2kPhotometricCombo = IOPrevCombo(this, p, "J2kPhotometricCombo", 8, 76, 100, {"GrayScale", "RGB", "YCbCr"});
  J2kSizes = NewSizeLabels(p, kIOPrevSizeTop);
  J2kRateEdit->OnChange = [this](TObject*) { J2kEditChange(); };
  J2kRateBar->OnChange = [this](TObject*) { J2kBarChange(); };
  J2kPhotometricCombo->OnChange = [this](TObject*) { J2kBarChange(); };
}

// ---- pages and language --------------------------------------------------------

namespace {
// The page value of a file type, 0 for types without a page.
std::uint16_t IOPrevTypePage(int fileType) {
  // Both JPEG2000 file types map to the one JPEG2000 page; any other type gives 0, which adds
  // nothing to a page set.
  switch (fileType) {
    case ioTIFF: return ppTIFF;
    case ioGIF: return ppGIF;
    case ioJPEG: return ppJPEG;
    case ioPCX: return ppPCX;
    case ioBMP: return ppBMP;
    case ioPNG: return ppPNG;
    case ioTGA: return ppTGA;
    case ioJP2:
    case ioJ2K: return ppJ2000;
    default: return 0;
  }
}
// Covers every format page. It lets SetPages tell whether a set names any real page, apart from
// the ppAll and ppFileType bits.
constexpr std::uint16_t kIOPrevAllPages = ppJPEG | ppTIFF | ppGIF | ppBMP | ppPCX | ppPNG | ppTGA | ppJ2000;
}  // namespace

// When ppFileType is set and Params exists, the page for Params->FileType is added. For example,
// ppFileType with a PNG file becomes ppFileType|ppPNG and the call returns true. With a type that
// has no page, 0 is added and the call returns false. Without Params, ppFileType is left as is and
// adds nothing.
bool TfIOPreviews::SetPages(std::uint16_t Pages) {
  pages_ = Pages;
  if ((pages_ & ppFileType) && Params) pages_ |= IOPrevTypePage(Params->FileType);
  // A set that would show no page (empty, or only a file type without a
  // page) is refused: the form would show nothing to edit and OK would have
  // no page to write.
  return (pages_ & ppAll) || (pages_ & kIOPrevAllPages);
}

// ppAll shows every page whatever other bits are set.
bool TfIOPreviews::PageShown(std::uint16_t value) const { return (pages_ & ppAll) || (pages_ & value); }

// w fetches a word in the chosen language, and wc adds a colon to it. Controls with no member
// field are found by component name; a name that is not found, or not a TControl, is skipped.
void TfIOPreviews::SetLanguage(TMsgLanguage Language) {
  auto w = [Language](Byte id) { return GetWord(id, Language); };
  auto wc = [&w](Byte id) { return w(id) + ":"; };
  SetCaption(w(37));
  SourceLabel->SetCaption(wc(1));
  ResultLabel->SetCaption(wc(2));
  CancelButton->SetCaption(w(4));
  OkButton->SetCaption(w(3));
  PreviewButton->SetCaption(w(0));
  LockPreview->SetCaption(w(5));
  ApplyButton->SetCaption(w(120));
  // The cancel caption is kept with an "&" in front, ready for later palette dialogs.
  paletteCancel_ = "&" + w(4);
  auto set = [this](const std::string& name, const std::string& text) {
    if (auto* c = dynamic_cast<TControl*>(FindComponent(name))) c->SetCaption(text);
  };
  for (const char* n : {"JpegQualityLabel1", "JpegQualityLabel2"}) set(n, wc(38));
  set("JpegDctLabel", wc(39));
  set("JpegSmoothingLabel", wc(40));
  for (const char* n : {"JpegPhotometricLabel", "TiffPhotometricLabel", "J2kPhotometricLabel"}) set(n, wc(49));
  JpegHuffmanCheck->SetCaption(w(42));
  JpegProgressiveCheck->SetCaption(w(46));
  // Covers all eleven size-label sets, full and short sheets alike.
  for (TSizeLabels* s : {&JpegSizes1, &JpegSizes2, &TiffSizes1, &TiffSizes2, &GifSizes1, &GifSizes2, &BmpSizes,
                         &PcxSizes, &PngSizes, &TgaSizes, &J2kSizes}) {
    s->OriginalCaption->SetCaption(wc(43));
    s->CompressedCaption->SetCaption(wc(44));
  }
  for (const char* n : {"TiffCompressionLabel1", "TiffCompressionLabel2", "BmpCompressionLabel", "PcxCompressionLabel",
                        "PngCompressionLabel"})
    set(n, wc(47));
  for (const char* n : {"TiffColorsLabel1", "TiffColorsLabel2", "GifColorsLabel1", "GifColorsLabel2", "BmpColorsLabel",
                        "PcxColorsLabel", "PngColorsLabel", "TgaColorsLabel"})
    set(n, wc(58));
  for (const char* n : {"TiffIndexLabel", "GifIndexLabel"}) set(n, wc(48));
  for (const char* n : {"TiffNameLabel", "TgaNameLabel"}) set(n, wc(51));
  for (const char* n : {"TiffDescriptionLabel", "TgaDescriptionLabel"}) set(n, wc(52));
  set("TiffPageNameLabel", wc(53));
  set("TiffPageNumberLabel", wc(54));
  set("TiffOfLabel", w(55));
  set("TiffXPosLabel", wc(56));
  set("TiffYPosLabel", wc(57));
  GifTransparentCheck->SetCaption(wc(59));
  GifTransparentColorLabel->SetCaption(wc(60));
  GifInterlacedCheck->SetCaption(wc(61));
  PngInterlacedCheck->SetCaption(w(61));
  for (const char* n : {"GifBackgroundLabel", "PngBackgroundLabel", "TgaBackgroundLabel"}) set(n, wc(62));
  set("GifXPosLabel", wc(63));
  set("GifYPosLabel", wc(64));
  set("GifDelayLabel", wc(65));
  set("PngFilterLabel", wc(66));
  set("J2kRateLabel", wc(123));
  TgaCompressionCheck->SetCaption(wc(47));
  // Group captions stand off their frame by a space on each side.
  auto spaced = [&w](Byte id) {
    std::string text(1, ' ');
    text.append(w(id));
    text.push_back(' ');
    return text;
  };
  for (TGroupBox* g : {JpegAdvanced, GifAdvanced, PngAdvanced}) g->SetCaption(spaced(45));
  TiffDocumentGroup->SetCaption(spaced(50));
}

// Maps each page bit to its sheet; in Simplified mode JPEG, TIFF and GIF use their short sheets.
// The array order decides which sheet FileTypeSheet treats as first.
std::array<std::pair<std::uint16_t, TTabSheet*>, 8> TfIOPreviews::PageSheets() const {
  return {{{ppJPEG, Simplified ? TabSheetJPEG2 : TabSheetJPEG1},
          {ppTIFF, Simplified ? TabSheetTIFF2 : TabSheetTIFF1},
          {ppGIF, Simplified ? TabSheetGIF2 : TabSheetGIF1},
          {ppBMP, TabSheetBMP1},
          {ppPCX, TabSheetPCX1},
          {ppPNG, TabSheetPNG1},
          {ppTGA, TabSheetTGA1},
          {ppJ2000, TabSheetJ20001}}};
}

// Looks up the format row for Params' file type and walks the shown pages, checking each against
// the row's DialogPages bits. For example, with ppAll set and a PNG file whose row holds ppPNG,
// the PNG sheet is returned. With no Params, the first shown sheet (JPEG when shown) is returned.
// If no page is shown, it returns nullptr.
TTabSheet* TfIOPreviews::FileTypeSheet() const {
  const TVQFormatInfo* row = Params ? FormatInfoByType(Params->FileType) : nullptr;
  TTabSheet* found = nullptr;
  TTabSheet* first = nullptr;
  // In page order; a later match wins.
  for (const auto& [value, sheet] : PageSheets()) {
    if (!PageShown(value)) continue;
    if (!first) first = sheet;
    if (row && (row->DialogPages & value)) found = sheet;
  }
  // No shown page is the file type's: the first shown one.
  return found ? found : first;
}

// The firstShowDone_ guard makes FirstActivation run once; later activations only call the base
// class.
void TfIOPreviews::Activate() {
  TForm::Activate();
  if (!firstShowDone_) {
    firstShowDone_ = true;
    FirstActivation();
  }
}

// Events are turned on first, so the lock check and the page change below go through their normal
// paths. The page control is hidden while tabs are re-shown and controls are moved. The active
// page is set before LoadFields, FillControls and PageChanged run. The TIFF lists are filled
// before FillControls so the combos have items to select. activated_ is set before the final
// UpdatePreview.
void TfIOPreviews::FirstActivation() {
  eventsEnabled_ = true;
  LockPreview->SetChecked(DefaultLockPreview);
  PreviewButton->SetEnabled(!LockPreview->Checked());
  PageControl1->SetVisible(false);
  // Hides every tab, then shows only those whose page bit is in the set.
  for (int i = 0; i < PageControl1->PageCount(); ++i) PageControl1->Pages(i)->SetTabVisible(false);
  for (const auto& [value, sheet] : PageSheets())
    if (PageShown(value)) sheet->SetTabVisible(true);
  if (Simplified) {
    MoveSizeLabels(BmpSizes, 61, 77);
    MoveSizeLabels(PcxSizes, 61, 77);
    // With no Screen, 96 ppi is assumed.
    const int ppi = Screen ? Screen->PixelsPerInch() : 96;
    // Scales with screen density: at 96 ppi the top is 302, and at 120 ppi it is trunc(377.5) =
    // 377.
    LockPreview->SetTop(int(std::trunc(ppi * 3.1458333333333333333)));
    PngBackgroundLabel->SetVisible(false);
    PngBackgroundPanel->SetVisible(false);
    PngAdvanced->SetVisible(false);
    MoveSizeLabels(PngSizes, 61, 77);
    for (TControl* c : std::initializer_list<TControl*>{TgaBackgroundLabel, TgaBackgroundPanel, TgaNameLabel,
                                                        TgaNameEdit, TgaDescriptionLabel, TgaDescriptionEdit})
      c->SetVisible(false);
    TgaCompressionCheck->SetTop(24);
    TgaCompressionCheck->SetLeft(96);
    MoveSizeLabels(TgaSizes, 61, 77);
    J2kPhotometricLabel->SetVisible(false);
    J2kPhotometricCombo->SetVisible(false);
    MoveSizeLabels(J2kSizes, 61, 77);
  }
  if (TTabSheet* active = FileTypeSheet()) PageControl1->SetActivePage(active);
  FillTiffCompressionList();
  for (TPictoraView* v : {Pictora1, Pictora2}) v->SetChessboardStyle(12, bsSolid);
  PageControl1->SetVisible(true);
  LoadFields();
  FillControls();
  Pictora1->FitToWindow();
  // Lets pending messages run, so the fitted source view is handled before the page is loaded and
  // the first preview runs.
  if (Application) Application->ProcessMessages();
  PageChanged();
  activated_ = true;
  UpdatePreview();
}

// LZW is listed only when DefTiffLzwCompress is set, which shifts the later items. With LZW, JPEG
// and PACKBITS are at indices 6 and 7; without it they are at 5 and 6. Assign gives the short
// combo the same list.
void TfIOPreviews::FillTiffCompressionList() {
  lzwPresent_ = DefTiffLzwCompress != nullptr;
  TStrings* items = TiffCompressionCombo1->Items();
  items->Clear();
  for (const char* s : {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX"}) items->Add(s);
  if (lzwPresent_) items->Add("LZW");
  items->Add("JPEG");
  items->Add("PACKBITS");
  TiffCompressionCombo2->Items()->Assign(items);
}

// Turns events off before the switch, so filling the new page's controls does not count as user
// edits.
void TfIOPreviews::PageChanging() { eventsEnabled_ = false; }

void TfIOPreviews::PageChanged() {
  eventsEnabled_ = false;
  // Edits of the page left that were not applied are dropped.
  LoadFields();
  FillControls();
  eventsEnabled_ = true;
  // The preview is redone at once only when Lock Preview is checked. Apply is disabled because the
  // fields were just reloaded.
  if (LockPreview->Checked()) UpdatePreview();
  ApplyButton->SetEnabled(false);
}

// Does nothing before the first activation or during a page switch. Checking the box previews at
// once, and the Preview button is enabled only while it is unchecked.
void TfIOPreviews::LockPreviewClick() {
  if (!eventsEnabled_) return;
  if (LockPreview->Checked()) UpdatePreview();
  PreviewButton->SetEnabled(!LockPreview->Checked());
}

// The page is applied before the modal result is set, and setting the result closes the dialog.
void TfIOPreviews::OkClick() {
  ApplyPage();
  SetModalResult(mrOk);
}

void TfIOPreviews::ApplyClick() {
  ApplyPage();
  ApplyButton->SetEnabled(false);
}

// Integer division maps a 0..100 report into a span of the bar. For example, a divisor of 2 and a
// base of 50 turn 0..100 into 50..100.
void TfIOPreviews::ShowProgress(int percent) {
  ProgressBar1->SetPosition(percent / progressDivisor_ + progressBase_);
}

// Painting is locked so that zoom and scroll change in one repaint. The zoom is copied before the
// scroll position, both taken from the source view.
void TfIOPreviews::SyncResultView() {
  Pictora2->LockPaint();
  Pictora2->SetZoom(Pictora1->Zoom());
  Pictora2->SetScrollXY(Pictora1->ScrollX(), Pictora1->ScrollY());
  Pictora2->UnlockPaint();
}
