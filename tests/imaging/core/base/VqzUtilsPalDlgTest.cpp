// The palette dialog driven headless: swatches picked by the mouse, the hot
// swatch outlined in black, cancel and Escape leaving the colour alone, and
// no swatch beyond the 32nd column or below the last row.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/base/vqzutils_paldlg.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/ui/controls/StdCtrls.h"
#include "tests/platform/ui/FormTestFixture.h"

namespace {

class PaletteDialog : public FormsTest {
 protected:
  std::vector<TRGBPixel> palette;
  TPictoraPaletteDialog* dialog = nullptr;

  void SetUp() override {
    for (int i = 0; i < 256; ++i) palette.push_back(TRGBPixel{Byte(i), Byte(255 - i), Byte(i * 7)});
    dialog = TCustomForm::New<TPictoraPaletteDialog>(nullptr);
    dialog->SetPalette(palette.data(), int(palette.size()));
  }
  void TearDown() override { delete dialog; }

  TPoint Screen(int x, int y) const { return dialog->ClientToScreen(TPoint{x, y}); }
  void MoveTo(int x, int y) {
    const TPoint p = Screen(x, y);
    s.display.MouseMove(p.X, p.Y);
    s.display.RunUntilIdle();
  }
  // A presented pixel at a client point.
  COLORREF Pixel(int x, int y) const {
    RECT wr{};
    GetWindowRect(dialog->Handle(), &wr);
    const TPoint p = Screen(x, y);
    return s.display.PixelAt(dialog->Handle(), p.X - wr.Left, p.Y - wr.Top);
  }
  static TColor ColorOf(const TRGBPixel& p) { return TColor(p.r | (p.g << 8) | (p.b << 16)); }
};

TEST_F(PaletteDialog, FormIsBuiltAsDescribed) {
  EXPECT_EQ(dialog->Caption(), "Palette");
  EXPECT_EQ(dialog->Width(), 520);
  EXPECT_EQ(dialog->Height(), 199);
  EXPECT_EQ(dialog->BorderStyle(), bsDialog);
  EXPECT_EQ(dialog->BorderIcons(), biSystemMenu);
  EXPECT_EQ(dialog->HotIndex, -1);
  EXPECT_EQ(dialog->SelectedColor, TColor(0));
  EXPECT_EQ(dialog->CancelButton->Caption(), "&Cancel");
  EXPECT_EQ(dialog->CancelButton->Left(), 4);
  EXPECT_EQ(dialog->CancelButton->Top(), 136);
  EXPECT_TRUE(dialog->CancelButton->Cancel());
}

TEST_F(PaletteDialog, SwatchesLieOnAGridOf32Columns) {
  // 256 entries: 32 columns by 8 rows, entry 33 in column 1 of row 1.
  EXPECT_EQ(TPictoraPaletteDialog::SwatchRect(33), (TRect{17, 17, 32, 32}));
  EXPECT_EQ(TPictoraPaletteDialog::SwatchRect(255), (TRect{497, 113, 512, 128}));
  struct TCase {
    int x, y, index;
  };
  const TCase cases[] = {
      {1, 1, 0},     {16, 16, 0},  {17, 1, 1},   {1, 17, 32},   {17, 17, 33},  {512, 128, 255},
      {0, 0, 0},     {512, 1, 31}, {513, 1, -1},  // right of the last column: no swatch, not the next row's
      {600, 20, -1}, {5, 129, -1},                 // below the last row
  };
  for (const TCase& c : cases) EXPECT_EQ(dialog->SwatchAt(c.x, c.y), c.index) << c.x << "," << c.y;
  dialog->SetPalette(palette.data(), 40);
  EXPECT_EQ(dialog->SwatchAt(120, 20), 39);
  EXPECT_EQ(dialog->SwatchAt(140, 20), -1);  // past the last entry
}

TEST_F(PaletteDialog, MouseOverASwatchOutlinesItAndAClickPicksIt) {
  int hotSeen = -2;
  COLORREF hotFrame = 0, otherFrame = 0, fill = 0;
  bool shownAfterClick = true;
  After(50, [&] {
    MoveTo(24, 24);  // inside swatch 33
    hotSeen = dialog->HotIndex;
    hotFrame = Pixel(17, 17);
    otherFrame = Pixel(1, 1);
    fill = Pixel(24, 24);
    const std::string bmp = ProgramFolder() + "palette_dialog.bmp";
    EXPECT_TRUE(s.display.WriteBmp(dialog->Handle(), bmp.c_str())) << bmp;
    // The gap below the grid leaves the hot swatch as it is.
    MoveTo(24, 140);
    const TPoint p = Screen(24, 24);
    MoveTo(24, 24);
    s.display.Click(p.X, p.Y);
    s.display.RunUntilIdle();
    shownAfterClick = dialog->ModalResult() != mrOk;
  });
  After(2000, [&] { dialog->SetModalResult(mrAbort); });
  EXPECT_TRUE(dialog->Execute());
  EXPECT_EQ(hotSeen, 33);
  EXPECT_EQ(hotFrame, COLORREF(clBlack));
  EXPECT_EQ(otherFrame, COLORREF(clWhite));
  EXPECT_EQ(fill, COLORREF(ColorOf(palette[33])));
  EXPECT_FALSE(shownAfterClick);
  EXPECT_EQ(dialog->SelectedColor, ColorOf(palette[33]));
}

TEST_F(PaletteDialog, GapBelowTheRowsAndPastTheColumnsKeepTheHotSwatch) {
  int afterGap = -2, afterRight = -2;
  After(50, [&] {
    MoveTo(40, 5);  // swatch 2
    MoveTo(40, 150);
    afterGap = dialog->HotIndex;
    MoveTo(514, 5);
    afterRight = dialog->HotIndex;
    dialog->SetModalResult(mrCancel);
  });
  EXPECT_FALSE(dialog->Execute());
  EXPECT_EQ(afterGap, 2);
  EXPECT_EQ(afterRight, 2);
}

TEST_F(PaletteDialog, CancelEscapeAndAClickOnNothingLeaveTheColour) {
  dialog->SelectedColor = clFuchsia;
  enum TWay { kButton, kEscape };
  for (TWay way : {kButton, kEscape}) {
    SCOPED_TRACE(int(way));
    bool stayed = false;
    After(50, [&] {
      // Nothing has been under the mouse: a click has no colour to take.
      const TPoint p = Screen(200, 150);
      s.display.Click(p.X, p.Y);
      s.display.RunUntilIdle();
      stayed = dialog->ModalResult() == mrNone;
      if (way == kButton) {
        const TPoint b = dialog->CancelButton->ClientToScreen(TPoint{10, 10});
        s.display.Click(b.X, b.Y);
      } else {
        s.display.KeyPress(VK_ESCAPE);
      }
      s.display.RunUntilIdle();
    });
    After(3000, [&] { dialog->SetModalResult(mrAbort); });
    EXPECT_FALSE(dialog->Execute());
    EXPECT_EQ(dialog->ModalResult(), mrCancel);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog->SelectedColor, TColor(clFuchsia));
    EXPECT_EQ(dialog->HotIndex, -1);
  }
}

}  // namespace
