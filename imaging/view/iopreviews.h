// TfIOPreviews: the save-parameters dialog. It edits the save settings of
// one parameter block for one of eight formats on a page of its own and
// shows the picture as it would come back from the file beside the source,
// with the size the file would have. The pages edit a working copy; only OK
// and Apply write it into the block.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/core/base/vqwords.h"
#include "imaging/io/component/pictoraio_params.h"
#include "platform/ui/forms/Forms.h"

class TButton;
class TCheckBox;
class TColorDialog;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPageControl;
class TPanel;
class TPictoraIO;
class TPictoraProc;
class TPictoraView;
class TProgressBar;
class TTabSheet;
class TTrackBar;
class TUpDown;

// The page set: the registry's page values, and two of its own.
constexpr std::uint16_t ppAll = 1;
constexpr std::uint16_t ppFileType = 2;

class TfIOPreviews : public TForm {
 public:
  explicit TfIOPreviews(TComponent* AOwner);
  ~TfIOPreviews() override;
  std::string ClassName() const override { return "TfIOPreviews"; }

  // ---- what the caller sets ----------------------------------------------------
  // The block edited (not owned).
  TIOParamsVals* Params = nullptr;
  bool Simplified = false;
  bool DefaultLockPreview = false;
  // 0 threshold, 1 dithering: how previews of two colours are made.
  Byte OneBitMethod = 1;
  // Stores the set; ppFileType adds the page of the block's file type. False
  // when nothing would be shown (the form must not be shown then).
  bool SetPages(std::uint16_t Pages);
  std::uint16_t Pages() const { return pages_; }
  void SetLanguage(TMsgLanguage Language);

  // ---- the form's controls ----------------------------------------------------
  TPanel* TopPanel;
  TLabel* SourceLabel;
  TLabel* ResultLabel;
  TPictoraView* Pictora1;  // the source
  TPictoraView* Pictora2;  // the result
  TProgressBar* ProgressBar1;
  TPageControl* PageControl1;
  TButton* OkButton;
  TButton* CancelButton;
  TButton* PreviewButton;
  TButton* ApplyButton;
  TCheckBox* LockPreview;
  TColorDialog* ColorDialog1;

  // One page's "Original size:" and "Compressed size:" captions and values.
  struct TSizeLabels {
    TLabel* OriginalCaption = nullptr;
    TLabel* Original = nullptr;
    TLabel* CompressedCaption = nullptr;
    TLabel* Compressed = nullptr;
  };

  TTabSheet* TabSheetJPEG1;
  TEdit* JpegQualityEdit1;
  TTrackBar* JpegQualityBar1;
  TGroupBox* JpegAdvanced;
  TComboBox* JpegDctCombo;
  TEdit* JpegSmoothingEdit;
  TUpDown* JpegSmoothingUpDown;
  TComboBox* JpegPhotometricCombo;
  TCheckBox* JpegHuffmanCheck;
  TCheckBox* JpegProgressiveCheck;
  TSizeLabels JpegSizes1;

  TTabSheet* TabSheetJPEG2;
  TEdit* JpegQualityEdit2;
  TTrackBar* JpegQualityBar2;
  TSizeLabels JpegSizes2;

  TTabSheet* TabSheetTIFF1;
  TComboBox* TiffCompressionCombo1;
  TEdit* TiffIndexEdit;
  TUpDown* TiffIndexUpDown;
  TComboBox* TiffPhotometricCombo;
  TComboBox* TiffColorsCombo1;
  TGroupBox* TiffDocumentGroup;
  TEdit* TiffXPosEdit;
  TEdit* TiffYPosEdit;
  TEdit* TiffNameEdit;
  TEdit* TiffDescriptionEdit;
  TEdit* TiffPageNameEdit;
  TEdit* TiffPageNumberEdit;
  TEdit* TiffPageCountEdit;
  TSizeLabels TiffSizes1;

  TTabSheet* TabSheetTIFF2;
  TComboBox* TiffCompressionCombo2;
  TComboBox* TiffColorsCombo2;
  TSizeLabels TiffSizes2;

  TTabSheet* TabSheetGIF1;
  TEdit* GifIndexEdit;
  TUpDown* GifIndexUpDown;
  TComboBox* GifColorsCombo1;
  TCheckBox* GifTransparentCheck;
  TLabel* GifTransparentColorLabel;
  TPanel* GifTransparentColorPanel;
  TCheckBox* GifInterlacedCheck;
  TPanel* GifBackgroundPanel;
  TGroupBox* GifAdvanced;
  TEdit* GifDelayEdit;
  TEdit* GifXPosEdit;
  TEdit* GifYPosEdit;
  TSizeLabels GifSizes1;

  TTabSheet* TabSheetGIF2;
  TComboBox* GifColorsCombo2;
  TSizeLabels GifSizes2;

  TTabSheet* TabSheetBMP1;
  TComboBox* BmpCompressionCombo;
  TComboBox* BmpColorsCombo;
  TSizeLabels BmpSizes;

  TTabSheet* TabSheetPCX1;
  TComboBox* PcxCompressionCombo;
  TComboBox* PcxColorsCombo;
  TSizeLabels PcxSizes;

  TTabSheet* TabSheetPNG1;
  TComboBox* PngColorsCombo;
  TLabel* PngBackgroundLabel;
  TPanel* PngBackgroundPanel;
  TGroupBox* PngAdvanced;
  TComboBox* PngFilterCombo;
  TCheckBox* PngInterlacedCheck;
  TComboBox* PngCompressionCombo;
  TSizeLabels PngSizes;

  TTabSheet* TabSheetTGA1;
  TComboBox* TgaColorsCombo;
  TLabel* TgaBackgroundLabel;
  TPanel* TgaBackgroundPanel;
  TCheckBox* TgaCompressionCheck;
  TLabel* TgaNameLabel;
  TEdit* TgaNameEdit;
  TLabel* TgaDescriptionLabel;
  TEdit* TgaDescriptionEdit;
  TSizeLabels TgaSizes;

  TTabSheet* TabSheetJ20001;
  TEdit* J2kRateEdit;
  TTrackBar* J2kRateBar;
  TLabel* J2kPhotometricLabel;
  TComboBox* J2kPhotometricCombo;
  TSizeLabels J2kSizes;

  // ---- state ------------------------------------------------------------------
  // The settings as the pages show them, written into the block by OK and
  // Apply only.
  const TIOParamsValues& Work() const { return work_; }
  bool Activated() const { return activated_; }
  bool EventsEnabled() const { return eventsEnabled_; }
  // The caption the palette dialog's cancel button gets.
  const std::string& PaletteCancelCaption() const { return paletteCancel_; }
  // The result's processing component.
  TPictoraProc* ResultProc() const { return resultProc_; }

  // ---- steps, public for the callers and tests ----------------------------------
  void LoadFields();
  void FillControls();
  void UpdatePreview();
  // Writes the active page's working copy into the block.
  void ApplyPage();
  // The TIFF compression list's index of a compression value and back; the
  // LZW row is there only with the TIFF LZW encoder installed.
  static int TiffCompressionToIndex(int Value, bool Lzw);
  static int TiffIndexToCompression(int Index, bool Lzw);
  // How the palette dialog and the colour dialog are shown (tests replace
  // them): True with the chosen colour.
  std::function<bool(const TRGBPixel* Entries, int Count, const std::string& CancelCaption, TColor& Chosen)>
      PickPaletteColor;
  std::function<bool(TColor& Chosen)> PickColor;

 protected:
  void Activate() override;

 private:
  void BuildLayout();
  void BuildJpegPages();
  void BuildTiffPages();
  void BuildGifPages();
  void BuildOtherPages();
  TTabSheet* NewSheet(const std::string& name, const std::string& caption);
  TSizeLabels NewSizeLabels(TTabSheet* sheet, int captionTop);
  void MoveSizeLabels(TSizeLabels& s, int captionTop, int valueTop);
  // Each format page flag with the sheet that shows it (full or short).
  std::array<std::pair<std::uint16_t, TTabSheet*>, 8> PageSheets() const;
  TTabSheet* FileTypeSheet() const;
  bool PageShown(std::uint16_t value) const;
  void FirstActivation();
  void PageChanging();
  void PageChanged();
  void ShowSize(std::int64_t bytes, TSizeLabels& a, TSizeLabels* b);
  void AfterEdit(bool changed);
  void SyncResultView();
  void ShowProgress(int percent);
  void FillTiffCompressionList();

  void JpegEditChange(bool full);
  void JpegBarChange(bool full);
  void J2kEditChange();
  void J2kBarChange();
  void TiffFullChange(TObject* Sender);
  void TiffShortChange(TObject* Sender);
  void GifFullChange();
  void GifShortChange();
  void BmpPcxChange(bool pcx);
  void PngChange();
  void TgaChange();
  void ColorPanelClick(TPanel* panel);
  void LockPreviewClick();
  void OkClick();
  void ApplyClick();

  // The reductions of the preview on the result.
  void ReduceResult(int colors);
  void GrayResult();

  TIOParamsValues work_;
  std::uint16_t pages_ = 0;
  bool eventsEnabled_ = false;
  bool activated_ = false;
  bool firstShowDone_ = false;
  int progressBase_ = 0;
  int progressDivisor_ = 1;
  std::string paletteCancel_ = "&Cancel";
  TPictoraProc* resultProc_ = nullptr;
  bool lzwPresent_ = false;
};

// Installs the dialog as the I/O component's save-parameters dialog; the
// imaging library's start does it.
void InstallIOPreviews();
