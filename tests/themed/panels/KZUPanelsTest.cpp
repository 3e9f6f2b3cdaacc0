// The themed progress bar, picture panel, group box and check group.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Picture.h"
#include "platform/rtl/containers/StringList.h"
#include "tests/themed/support/ThemedTestFixture.h"
#include "themed/bars/KZUProgressBar.h"
#include "themed/panels/KZUGroupBox.h"
#include "themed/panels/KZUImagePanel.h"

namespace {

using S = TkzuUIStyle;

// Makes a picture of one colour, w × h, for tests that look for that colour on screen.
std::unique_ptr<TPicture> Solid(int w, int h, TColor colour) {
  TBitmap b(w, h, pfDevice);
  b.Canvas()->Brush()->SetColor(colour);
  b.Canvas()->FillRect(TRect{0, 0, w, h});
  auto p = std::make_unique<TPicture>();
  p->SetGraphic(&b);
  return p;
}

class KZUPanelsTest : public ThemedTest {};

// A new bar is 150×12 and shows "50%" before any range is set.
TEST_F(KZUPanelsTest, ProgressPercentAndFill) {
  auto* p = Make<TkzuProgressBar>(form, 10, 10);
  EXPECT_EQ(p->Width(), 150);
  EXPECT_EQ(p->Height(), 12);
  EXPECT_EQ(p->Caption(), "50%");
  struct Case {
    int min, max, pos;
    std::string text;
    int filled100;
  } cases[] = {{0, 200, 50, "25%", 25}, {0, 200, 300, "150%", 100}, {0, 100, 0, "0%", 0},
               {5, 5, 5, "0%", 0},      {10, 0, 5, "50%", 0},        {INT_MIN, INT_MAX, 0, "50%", 50}};
  for (const Case& c : cases) {
    p->SetMin(c.min);
    p->SetMax(c.max);
    p->SetPosition(c.pos);
    EXPECT_EQ(p->Caption(), c.text) << c.min << ".." << c.max << " @" << c.pos;
    EXPECT_EQ(p->FilledLength(100), c.filled100) << c.min << ".." << c.max << " @" << c.pos;
  }
}

TEST_F(KZUPanelsTest, ProgressThicknessAndTurning) {
  auto* p = Make<TkzuProgressBar>(form, 10, 10);
  // A horizontal bar keeps its 12-px thickness whatever height is set.
  p->SetHeight(20);
  EXPECT_EQ(p->Height(), 12);
  // Turning the bar vertical swaps its sides, giving 12 wide and 150 high.
  p->SetOrientation(kzuVertical);
  EXPECT_EQ(p->Width(), 12);
  EXPECT_EQ(p->Height(), 150);
  s.display.RunUntilIdle();
  EXPECT_FALSE(p->ShowCaption());  // a vertical bar shows no text
  // and painting it did not queue another paint
  EXPECT_EQ(s.display.RunUntilIdle(), 0);
}

TEST_F(KZUPanelsTest, ProgressPaintsPictureColourCaptionAndBorder) {
  // The Custom look keeps the colours set below, so the exact pixels can be checked.
  auto* p = Make<TkzuProgressBar>(form, 10, 10, S::Custom);
  auto pic = Solid(4, 10, TColor(0x0000FF));
  p->SetPicture(pic.get());
  p->SetColor(TColor(0x00FF00));
  p->SetBorderColor(TColor(0xFF0000));
  p->SetShowCaption(false);
  // At 101 wide and position 50, x = 0 is the border, the picture runs through x = 49, and the bar
  // colour starts at x = 50.
  p->SetWidth(101);
  p->SetPosition(50);
  s.display.RunUntilIdle();
  EXPECT_EQ(At(p, 0, 5), COLORREF(0xFF0000));
  EXPECT_EQ(At(p, 10, 5), COLORREF(0x0000FF));
  EXPECT_EQ(At(p, 49, 5), COLORREF(0x0000FF));
  EXPECT_EQ(At(p, 50, 5), COLORREF(0x00FF00));
  // At Min nothing is filled: the colour starts at x = 1, and a smart
  // caption stays hidden.
  p->SetPosition(0);
  p->SetShowCaption(true);
  p->SetSmartShowCaption(true);
  p->SetCaptionColor(TColor(0x000000));
  s.display.RunUntilIdle();
  // Every column from 1 to 99 is bar colour, which means no fill and no caption pixels.
  for (int x = 1; x < 100; ++x) ASSERT_EQ(At(p, x, 5), COLORREF(0x00FF00)) << x;
  p->SetSmartShowCaption(false);
  s.display.RunUntilIdle();
  bool text = false;
  // With smart showing off, the black caption appears on row 5 even at Min.
  for (int x = 1; x < 100; ++x) text |= At(p, x, 5) == COLORREF(0x000000);
  EXPECT_TRUE(text);
}

// The caption reads where it lies: over the fill (DeepBlue's is dark) and
// over the empty part, in every look.
TEST_F(KZUPanelsTest, ProgressCaptionReadsOverTheFillAndBesideIt) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  // Each look is checked full (100) and empty (0), so the caption is tested both on the fill and
  // on the empty bar.
  for (S look : looks)
    for (int position : {100, 0}) {
      auto* p = Make<TkzuProgressBar>(form, 10, 10, look);
      p->SetWidth(160);
      p->SetPosition(position);
      p->SetShowCaption(false);
      // The same bar is captured without and then with its caption, so every changed pixel belongs
      // to the caption.
      const std::vector<COLORREF> back = Pixels(p);
      p->SetShowCaption(true);
      const std::vector<COLORREF> shown = Pixels(p);
      const int W = p->Width();
      // The caption's ink: the commonest changed pixel; what lies beneath
      // it: the mean of the bar without its caption where the ink is.
      std::map<COLORREF, int> ink;
      long sum[3] = {0, 0, 0}, n = 0;
      for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != back[i]) {
          ++ink[shown[i]];
          sum[0] += GetRValue(back[i]);
          sum[1] += GetGValue(back[i]);
          sum[2] += GetBValue(back[i]);
          ++n;
        }
      ASSERT_GT(n, 0) << int(look);
      const COLORREF text =
          std::max_element(ink.begin(), ink.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
      // The background is averaged per channel over the caption's pixels only, because a single
      // pixel could hide a gradient.
      const COLORREF under = RGB(sum[0] / n, sum[1] / n, sum[2] / n);
      // The ink must reach 4.5:1 against that mean, the WCAG minimum for normal-size text.
      EXPECT_GE(WcagContrast(text, under), 4.5)
          << "look " << int(look) << " at " << position << ": " << std::hex << text << " on " << under << " width "
          << std::dec << W;
      delete p;
      s.display.RunUntilIdle();
    }
}

TEST_F(KZUPanelsTest, ImagePanelAutoSizeAndFill) {
  auto* ip = Make<TkzuImagePanel>(form, 10, 10);
  ip->SetBounds(10, 10, 100, 60);
  ip->SetColor(TColor(0x00FF00));
  ip->SetAlign(alTop);
  // AutoSize takes the picture's 20-px height, while alTop still stretches the width to the form's
  // client width.
  ip->SetAutoSize(true);
  auto pic = Solid(30, 20, TColor(0x0000FF));
  ip->SetPicture(pic.get());
  s.display.RunUntilIdle();
  EXPECT_EQ(ip->Height(), 20);
  EXPECT_EQ(ip->Width(), form->ClientWidth());  // aligned to the top: keeps its width
  // The picture does not cover the panel: the rest is Color.
  EXPECT_EQ(At(ip, 5, 5), COLORREF(0x0000FF));
  EXPECT_EQ(At(ip, 50, 5), COLORREF(0x00FF00));
  // Tiling repeats the 30-px picture, so x = 50 turns blue too.
  ip->SetDrawStyle(kzuTile);
  s.display.RunUntilIdle();
  EXPECT_EQ(At(ip, 50, 5), COLORREF(0x0000FF));
}

// A see-through group box on a coloured panel: a check box inside it
// shows the colour the group shows, not a grey box of its own.
TEST_F(KZUPanelsTest, ControlsInAGroupBoxTakeTheColourItShows) {
  // A plain panel of a distinct colour lies under the group box, so any colour the box shows must
  // come from it.
  auto* back = new TPanel(form);
  back->SetParent(form);
  back->SetBounds(10, 10, 300, 200);
  back->SetColor(TColor(0xDEEBEF));
  auto* g = Make<TkzuGroupBox>(back, 10, 10);
  g->SetBounds(10, 10, 250, 120);
  auto* box = Make<TkzuCheckBox>(g, 12, 30, S::WinXP);
  box->SetCaption("Inside");
  box->SetWidth(200);
  s.display.RunUntilIdle();
  // A point inside the group box with nothing on it shows the panel's colour.
  EXPECT_EQ(At(g, 5, 60), COLORREF(0xDEEBEF));
  // Right of the caption, inside the check box: only the shown colour.
  for (int x = box->Width() - 30; x < box->Width(); ++x)
    for (int y = 0; y < box->Height(); ++y) ASSERT_EQ(At(box, x, y), COLORREF(0xDEEBEF)) << x << "," << y;
}

TEST_F(KZUPanelsTest, ImagePanelCaptionAligned) {
  auto* ip = Make<TkzuImagePanel>(form, 10, 10);
  ip->SetBounds(10, 10, 200, 30);
  ip->SetColor(TColor(0xFFFFFF));
  ip->Font()->SetColor(TColor(0x000000));
  ip->SetCaption("Text");
  ip->SetAlignment(taLeftJustify);
  s.display.RunUntilIdle();
  // Reports whether any pure black caption pixel lies in the column range x0 ≤ x < x1 over the
  // panel's 30 rows.
  auto darkIn = [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < 30; ++y)
        if (At(ip, x, y) == COLORREF(0)) return true;
    return false;
  };
  // Left-justified text falls in the first 40 px and leaves x = 150 to 200 empty. Right
  // justification swaps this.
  EXPECT_TRUE(darkIn(0, 40));
  EXPECT_FALSE(darkIn(150, 200));
  ip->SetAlignment(taRightJustify);
  s.display.RunUntilIdle();
  EXPECT_FALSE(darkIn(0, 40));
  EXPECT_TRUE(darkIn(150, 200));
}

TEST_F(KZUPanelsTest, GroupBoxDisablesItsControlsAndDrawsItsFrame) {
  auto* g = Make<TkzuGroupBox>(form, 10, 10);
  g->SetCaption("Options");
  g->SetBorderColor(TColor(0x0000FF));
  auto* cb = Make<TkzuCheckBox>(g, 10, 30);
  cb->SetCaption("One");
  s.display.RunUntilIdle();
  // This row is half the font height plus one, the line the top frame takes level with the
  // caption. It is sampled near the right end, clear of the text.
  const int y = std::abs(g->Font()->Height()) / 2 + 1;
  // The left, right and bottom edges are checked at points clear of the caption.
  EXPECT_EQ(At(g, 0, 50), COLORREF(0x0000FF));
  EXPECT_EQ(At(g, g->Width() - 1, 50), COLORREF(0x0000FF));
  EXPECT_EQ(At(g, 50, g->Height() - 1), COLORREF(0x0000FF));
  EXPECT_EQ(At(g, g->Width() - 5, y), COLORREF(0x0000FF));
  // Disabling the group disables the check box inside it, and enabling the group restores it.
  g->SetEnabled(false);
  EXPECT_FALSE(cb->Enabled());
  g->SetEnabled(true);
  EXPECT_TRUE(cb->Enabled());
}

TEST_F(KZUPanelsTest, CheckGroupLaysOutColumnByColumn) {
  auto* g = Make<TkzuCheckGroup>(form, 10, 10);
  g->SetBounds(10, 10, 300, 120);
  g->SetColumns(2);
  // Five items in 2 columns need 3 rows.
  for (const char* s : {"a", "b", "c", "d", "e"}) g->Items()->Add(s);
  s.display.RunUntilIdle();
  ASSERT_EQ(g->ButtonCount(), 5);
  const TRect c = g->ContentRect();
  // Rows start 8 below the content top, and each is a third of the remaining height. Half of any
  // leftover pixels goes above the first row.
  const int top = c.Top + 8, rows = 3, rowH = (c.Bottom - top) / rows, y0 = top + ((c.Bottom - top) % rows) / 2;
  // Each column is (300 - 10) / 2 = 145 wide. Items 0 to 2 fill column 0 and items 3 to 4 fill
  // column 1, each 8 px from its column's left edge.
  const int colW = (300 - 10) / 2;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g->Buttons(i)->Left(), (i / 3) * colW + 8) << i;
    EXPECT_EQ(g->Buttons(i)->Top(), (i % 3) * rowH + y0) << i;
    EXPECT_EQ(g->Buttons(i)->Caption(), std::string(1, char('a' + i)));
  }
}

TEST_F(KZUPanelsTest, CheckGroupDropsTheLastButtonsAndClicksReachOnClick) {
  auto* g = Make<TkzuCheckGroup>(form, 10, 10);
  g->SetBounds(10, 10, 300, 140);
  for (const char* s : {"a", "b", "c", "d"}) g->Items()->Add(s);
  s.display.RunUntilIdle();
  g->Buttons(0)->SetChecked(true);
  TkzuCheckBox* first = g->Buttons(0);
  // Deleting the last two items removes only their buttons. The first button is still the same
  // object and keeps its check.
  g->Items()->Delete(3);
  g->Items()->Delete(2);
  EXPECT_EQ(g->ButtonCount(), 2);
  EXPECT_EQ(g->Buttons(0), first);
  EXPECT_TRUE(first->Checked());
  int clicks = 0;
  g->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, g);
    ++clicks;
  };
  s.display.RunUntilIdle();
  // Clicking a button ticks it and fires the group's OnClick, with the group as sender.
  ClickOn(g->Buttons(1), 4, 4);
  EXPECT_TRUE(g->Buttons(1)->Checked());
  // A click on the group's empty corner fires OnClick as well, which makes two clicks in all.
  ClickOn(g, g->Width() - 10, g->Height() - 10);
  EXPECT_EQ(clicks, 2);
  // A column count of 0 becomes 1, and a negative top margin falls back to 8.
  g->SetColumns(0);
  EXPECT_EQ(g->Columns(), 1);
  g->SetTopMargin(-1);
  EXPECT_EQ(g->TopMargin(), 8);
}

TEST_F(KZUPanelsTest, SnapshotsInEveryLook) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  const char* const names[] = {"macos", "winxp", "deepblue", "protein", "blueglass"};
  for (int li = 0; li < 5; ++li) {
    form->SetColor(GetThemeColor(looks[li], 9));
    auto* p0 = Make<TkzuProgressBar>(form, 10, 10, looks[li]);
    p0->SetPosition(0);
    auto* p1 = Make<TkzuProgressBar>(form, 10, 30, looks[li]);
    p1->SetPosition(35);
    auto* p2 = Make<TkzuProgressBar>(form, 10, 50, looks[li]);
    p2->SetPosition(100);
    auto* pv = Make<TkzuProgressBar>(form, 180, 10, looks[li]);
    pv->SetOrientation(kzuVertical);
    pv->SetPosition(70);
    auto* g = Make<TkzuGroupBox>(form, 210, 10);
    g->SetBorderColor(GetThemeColor(looks[li], 8));
    g->SetCaption("Group");
    auto* gd = Make<TkzuGroupBox>(form, 210, 130);
    gd->SetCaption("Disabled group");
    gd->SetEnabled(false);
    auto* cg = Make<TkzuCheckGroup>(form, 10, 170, looks[li]);
    cg->SetColumns(2);
    cg->SetCaption("Check group");
    for (const char* s : {"First", "Second", "Third"}) cg->Items()->Add(s);
    cg->Buttons(1)->SetChecked(true);
    s.display.RunUntilIdle();
    // At 35%, x = 20 lies on the fill and x = 140 on the empty part, so the two pixels must
    // differ.
    EXPECT_NE(At(p1, 20, 6), At(p1, 140, 6)) << names[li];
    // A full bar is the picture to its end, never the bar colour.
    EXPECT_NE(At(p2, 147, 6), COLORREF(ColorToRGB(p2->Color()))) << names[li];
    SaveFormSheet(std::string("themed_panels_") + names[li]);
    // All seven controls are deleted, so each look starts on an empty form.
    for (TControl* c : std::vector<TControl*>{p0, p1, p2, pv, g, gd, cg}) delete c;
    s.display.RunUntilIdle();
  }
}

}  // namespace
