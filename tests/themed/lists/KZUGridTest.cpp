// The themed grids: colours by look, cells filled focused over selected
// over plain, fixed text in its own colour, and the flat frame.
#include <gtest/gtest.h>

#include "tests/themed/support/ThemedTestFixture.h"
#include "themed/lists/KZUEdit.h"
#include "themed/lists/KZUGrid.h"

namespace {

using S = TkzuUIStyle;

class KZUGridTest : public ThemedTest {
 protected:
  // Builds a 4×4 grid with 50×24 cells in the given look. Column 0 and row 0 are the fixed ones in
  // the tests below.
  template <class G>
  G* NewGrid(S look) {
    auto* g = Place<G>(10, 10, 260, 130);
    g->SetUIStyle(look);
    g->SetColCount(4);
    g->SetRowCount(4);
    g->SetDefaultColWidth(50);
    g->SetDefaultRowHeight(24);
    // Running idle lets the grid paint before any pixel is read.
    s.display.RunUntilIdle();
    return g;
  }
  // The presented pixel in the middle of a cell.
  COLORREF CellPixel(TCustomGrid* g, int col, int row) {
    const TRect r = g->CellRect(col, row);
    // The cell's centre is sampled, away from its grid lines.
    return At(g, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  }
};

TEST_F(KZUGridTest, NewGridsTakeTheLooksColours) {
  auto* g = NewGrid<TkzuDrawGrid>(S::WinXP);
  EXPECT_EQ(g->BorderColor(), GetThemeColor(S::WinXP, 8));
  EXPECT_EQ(g->FixedColor(), GetThemeColor(S::WinXP, 12));
  EXPECT_EQ(g->Color(), GetThemeColor(S::WinXP, 9));
  EXPECT_EQ(g->FixedFontColor(), GetThemeColor(S::WinXP, 13));
  EXPECT_EQ(g->FontColor(), GetThemeColor(S::WinXP, 16));
  // The focused and selected colours are the same for every look tested here: green and yellow.
  EXPECT_EQ(g->FocusedColor(), TColor(0x008000));
  EXPECT_EQ(g->SelectedColor(), TColor(0x00FFFF));
  EXPECT_FALSE(g->Ctl3D());
  // SetFontColor goes through to the grid's Font.
  g->SetFontColor(0x112233);
  EXPECT_EQ(g->Font()->Color(), TColor(0x112233));
  // Custom keeps what was set.
  g->SetUIStyle(S::Custom);
  EXPECT_EQ(g->Color(), GetThemeColor(S::WinXP, 9));
}

TEST_F(KZUGridTest, FocusedWinsOverSelectedOverPlain) {
  auto* g = NewGrid<TkzuDrawGrid>(S::DeepBlue);
  // Range selection is switched on so that the 1,1–2,2 selection can span four cells.
  g->SetOptions(g->Options() | goRangeSelect);
  g->SetFocus();
  g->SetCol(1);
  g->SetRow(1);
  g->SetSelection(TGridRect{1, 1, 2, 2});
  s.display.RunUntilIdle();
  // Cell 1,1 is current and also inside the selection, so the focused fill must win there.
  EXPECT_EQ(CellPixel(g, 1, 1), COLORREF(g->FocusedColor()));  // current, focused and selected
  EXPECT_EQ(CellPixel(g, 2, 2), COLORREF(g->SelectedColor()));
  EXPECT_EQ(CellPixel(g, 3, 3), COLORREF(g->Color()));
  EXPECT_EQ(CellPixel(g, 0, 2), COLORREF(g->FixedColor()));
  // The flat frame: border colour outside, the grid's colour inside it.
  EXPECT_EQ(g->ClientWidth(), g->Width() - 2);
  EXPECT_EQ(At(g, -1, 50), COLORREF(g->BorderColor()));
}

TEST_F(KZUGridTest, FixedTextIsDrawnInFixedFontColor) {
  auto* g = NewGrid<TkzuStringGrid>(S::DeepBlue);
  // Solid block characters are used so that the text leaves plenty of its own ink in the cell.
  g->SetCells(1, 0, "█████");
  g->SetCells(1, 2, "█████");
  s.display.RunUntilIdle();
  const TRect fixed = g->CellRect(1, 0), plain = g->CellRect(1, 2);
  // Scans every pixel of the rectangle for an exact colour match.
  auto has = [&](const TRect& r, TColor c) {
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (At(g, x, y) == COLORREF(c)) return true;
    return false;
  };
  EXPECT_TRUE(has(fixed, g->FixedFontColor()));
  EXPECT_TRUE(has(plain, g->FontColor()));
  // A plain cell must not borrow the fixed text colour.
  EXPECT_FALSE(has(plain, g->FixedFontColor()));
}

TEST_F(KZUGridTest, CellTextReadsOnEveryFillInEveryLook) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  for (S look : looks) {
    auto* g = NewGrid<TkzuStringGrid>(look);
    g->SetOptions(g->Options() | goRangeSelect);
    for (int col = 1; col < 4; ++col)
      for (int row = 1; row < 4; ++row) g->SetCells(col, row, "\u2588\u2588");
    g->SetCol(1);
    g->SetRow(1);
    g->SetSelection(TGridRect{1, 1, 2, 2});
    // A second control takes the focus away, so the same cells can also be measured on the
    // unfocused grid.
    auto* other = Place<TkzuEdit>(300, 200, 80, 22);
    for (bool focused : {true, false}) {
      if (focused)
        g->SetFocus();
      else
        other->SetFocus();
      s.display.RunUntilIdle();
      ASSERT_EQ(g->Focused(), focused);
      // The current cell, a selected one and a plain one.
      for (auto [col, row] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}}) {
        const TRect r = g->CellRect(col, row);
        // The fill is sampled 3 px inside the bottom-right corner, where the short text does not
        // reach.
        const COLORREF fill = At(g, r.Right - 3, r.Bottom - 3);
        // The text's colour: the commonest pixel unlike the fill, inside
        // the focus mark's ring.
        std::map<COLORREF, int> ink;
        // A 2-px margin keeps the focus mark's ring out of the ink count.
        for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
          for (int x = r.Left + 2; x < r.Right - 2; ++x)
            if (const COLORREF p = At(g, x, y); p != fill) ++ink[p];
        ASSERT_FALSE(ink.empty()) << int(look) << focused << col;
        const COLORREF text =
            std::max_element(ink.begin(), ink.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        // 4.5:1 is the WCAG minimum for normal-size text.
        EXPECT_GE(WcagContrast(text, fill), 4.5)
            << "look " << int(look) << (focused ? " focused" : " unfocused") << " cell " << col << "," << row
            << " text " << std::hex << text << " on " << fill;
      }
    }
    delete g;
    delete other;
    s.display.RunUntilIdle();
  }
}

TEST_F(KZUGridTest, SnapshotsInEveryLook) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  const char* const names[] = {"macos", "winxp", "deepblue", "protein", "blueglass"};
  for (int li = 0; li < 5; ++li) {
    auto* g = NewGrid<TkzuStringGrid>(looks[li]);
    g->SetCells(1, 0, "名称");
    g->SetCells(2, 0, "Size");
    g->SetCells(1, 1, "照片.jpg");
    g->SetCells(2, 1, "1024");
    g->SetCells(0, 1, "1");
    g->SetFocus();
    s.display.RunUntilIdle();
    // Cell 3,3 has no text and is not current, so its centre must show the plain grid colour.
    EXPECT_EQ(CellPixel(g, 3, 3), COLORREF(g->Color())) << names[li];
    SaveFormSheet(std::string("themed_grid_") + names[li]);
    delete g;
    s.display.RunUntilIdle();
  }
}

}  // namespace
