#include "imaging/core/base/vqzutils_paldlg.h"

#include "platform/graphics/Canvas.h"
#include "platform/ui/controls/StdCtrls.h"

namespace {
constexpr int kPalDlgSwatch = 16;
constexpr int kPalDlgColumns = 32;

TColor PalDlgColor(const TRGBPixel& p) { return TColor(p.r | (p.g << 8) | (p.b << 16)); }
}  // namespace

TPictoraPaletteDialog::TPictoraPaletteDialog(TComponent* AOwner) : TForm(AOwner) {
  BeginLayout();
  SetBorderIcons(biSystemMenu);
  SetBorderStyle(bsDialog);
  SetCaption("Palette");
  SetWidth(520);
  SetHeight(199);
  SetPosition(poScreenCenter);
  CancelButton = new TButton(this);
  CancelButton->SetName("CancelButton");
  CancelButton->SetParent(this);
  CancelButton->SetLeft(4);
  CancelButton->SetTop(136);
  CancelButton->SetCaption("&Cancel");
  CancelButton->SetCancel(true);
  CancelButton->ModalResult = mrCancel;
  OnPaint = [this](TObject* s) { PaintSwatches(s); };
  OnMouseMove = [this](TObject* s, TShiftState shift, int x, int y) { SwatchMouseMove(s, shift, x, y); };
  OnClick = [this](TObject* s) { SwatchClick(s); };
  EndLayout();
}

void TPictoraPaletteDialog::SetPalette(const TRGBPixel* Entries, int Count) {
  PaletteEntries = Entries;
  EntryCount = Entries ? std::max(Count, 0) : 0;
}

bool TPictoraPaletteDialog::Execute() { return ShowModal() == mrOk; }

TRect TPictoraPaletteDialog::SwatchRect(int Index) {
  const int c = Index % kPalDlgColumns, r = Index / kPalDlgColumns;
  return TRect{c * kPalDlgSwatch + 1, r * kPalDlgSwatch + 1, c * kPalDlgSwatch + kPalDlgSwatch,
               r * kPalDlgSwatch + kPalDlgSwatch};
}

int TPictoraPaletteDialog::SwatchAt(int X, int Y) const {
  // Truncating division, so the pixel column and row just left of and above
  // the grid still count as the first swatch; a point right of the 32nd
  // column belongs to no swatch (it would otherwise wrap into the next row).
  const int column = (X - 1) / kPalDlgSwatch, row = (Y - 1) / kPalDlgSwatch;
  if (column < 0 || column >= kPalDlgColumns || row < 0) return -1;
  const int index = column + row * kPalDlgColumns;
  return index < EntryCount ? index : -1;
}

void TPictoraPaletteDialog::PaintSwatches(TObject*) {
  TCanvas* c = Canvas();
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetMode(pmCopy);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(bsSolid);
  for (int i = 0; i < EntryCount; ++i) {
    c->Brush()->SetColor(PalDlgColor(PaletteEntries[i]));
    c->Pen()->SetColor(i == HotIndex ? clBlack : clWhite);
    c->Rectangle(SwatchRect(i));
  }
}

void TPictoraPaletteDialog::SwatchMouseMove(TObject*, TShiftState, int X, int Y) {
  const int index = SwatchAt(X, Y);
  if (index < 0 || index == HotIndex) return;
  HotIndex = index;
  Invalidate();
}

void TPictoraPaletteDialog::SwatchClick(TObject*) {
  // Nothing under the mouse yet: no colour to take, the dialog stays.
  if (HotIndex < 0 || HotIndex >= EntryCount) return;
  SelectedColor = PalDlgColor(PaletteEntries[HotIndex]);
  SetModalResult(mrOk);
}
