// TPictoraPaletteDialog: the colours of a palette as a grid of 16-pixel
// swatches, 32 to a row; a click on a swatch picks its colour and closes the
// dialog with OK. The form is built in code.
#pragma once
#include "imaging/core/base/vqzdefs.h"
#include "platform/ui/forms/Forms.h"

class TButton;

class TPictoraPaletteDialog : public TForm {
 public:
  explicit TPictoraPaletteDialog(TComponent* AOwner);
  std::string ClassName() const override { return "TPictoraPaletteDialog"; }

  // The caller's palette, not copied: it must outlive the showing.
  void SetPalette(const TRGBPixel* Entries, int Count);
  // Modal; True when a swatch was clicked, SelectedColor then holding it.
  bool Execute();

  const TRGBPixel* PaletteEntries = nullptr;
  int EntryCount = 0;
  int HotIndex = -1;
  TColor SelectedColor = 0;
  TButton* CancelButton = nullptr;

  // The swatch under a client point, or -1 outside every swatch column or
  // past the last entry.
  int SwatchAt(int X, int Y) const;
  // The swatch's filled rectangle (right and bottom exclusive).
  static TRect SwatchRect(int Index);

 private:
  void PaintSwatches(TObject* Sender);
  void SwatchMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void SwatchClick(TObject* Sender);
};
