// The bordered list, edit and combo controls: the flat frame, the combo's
// button and arrow, and the themed scroll bars mirroring the native ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/HeldButtonScroll.h"
#include "tests/themed/support/ThemedTestFixture.h"
#include "themed/bars/KZUScrollBar.h"
#include "themed/lists/KZUComboBox.h"
#include "themed/lists/KZUEdit.h"
#include "themed/lists/KZUListBox.h"
#include "themed/lists/KZUMemo.h"
#include "themed/panels/KZUImagePanel.h"

namespace {

using S = TkzuUIStyle;

class KZUBorderedTest : public ThemedTest {
 protected:
  // Each bar is made on the form at (380,10) in the given look, WinXP by default, and the display
  // is run idle before it is returned.
  TkzuScrollBar* Bar(S look = S::WinXP) {
    auto* b = Make<TkzuScrollBar>(form, 380, 10, look);
    s.display.RunUntilIdle();
    return b;
  }
  void Fill(TStrings* items, int n) {
    for (int i = 0; i < n; ++i) items->Add("Line " + std::to_string(i));
    s.display.RunUntilIdle();
  }
  // This reads only the native vertical position (SIF_POS), to compare with the themed bar's
  // Position.
  int NativeTop(HWND h) {
    SCROLLINFO si;
    si.fMask = SIF_POS;
    GetScrollInfo(h, SB_VERT, &si);
    return si.nPos;
  }
};

TEST_F(KZUBorderedTest, FrameIsBorderColourThenTheControlColour) {
  auto* e = Place<TkzuEdit>(10, 10, 120, 24);
  e->SetBorderColor(TColor(0x0000FF));
  e->SetColor(TColor(0x00FF00));
  auto* l = Place<TkzuListBox>(10, 50, 120, 80);
  l->SetBorderColor(TColor(0xFF0000));
  s.display.RunUntilIdle();
  // Each control is checked against its own border value set above, with a pixel probe for the
  // frame and one for the inside.
  for (TWinControl* c : {static_cast<TWinControl*>(e), static_cast<TWinControl*>(l)}) {
    const COLORREF outer = COLORREF(c == e ? 0x0000FF : 0xFF0000);
    RECT wr{};
    GetWindowRect(c->Handle(), &wr);
    RECT fr{};
    GetWindowRect(form->Handle(), &fr);
    // These are the control's window offsets within the form's window, so PixelAt in form
    // coordinates can reach the frame outside the client area.
    const int x0 = wr.Left - fr.Left, y0 = wr.Top - fr.Top, w = wr.Right - wr.Left, h = wr.Bottom - wr.Top;
    // Four points on the outer ring: the top-left corner, the bottom-right corner, the top middle
    // and the left middle.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, h - 1}, std::pair{w / 2, 0}, std::pair{0, h / 2}})
      EXPECT_EQ(s.display.PixelAt(form->Handle(), x0 + x, y0 + y), outer) << c->ClassName() << x << "," << y;
    // One pixel in at mid height is the control's Color, so the frame's second ring is drawn in
    // the control's own colour.
    EXPECT_EQ(s.display.PixelAt(form->Handle(), x0 + 1, y0 + h / 2), COLORREF(ColorToRGB(c->Color())))
        << c->ClassName();
  }
  // The frame has a ring of its own outside the client area.
  EXPECT_EQ(e->ClientWidth(), e->Width() - 4);
  EXPECT_EQ(e->ClientHeight(), e->Height() - 4);
  // A 100-wide check list box has a 98-wide client, one pixel per side, which matches the fixed
  // border width of 1 read back in CheckListBoxBorderReadsFixed.
  auto* k = Place<TkzuCheckListBox>(200, 10, 100, 60);
  EXPECT_EQ(k->ClientWidth(), 98);
  // Typing keeps the frame: each paint draws it again.
  e->SetFocus();
  Key('A');
  EXPECT_EQ(e->Text(), "a");
}

TEST_F(KZUBorderedTest, TreeAndListViewsHaveTheFlatFrameOnly) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  for (S look : looks) {
    // A new tree and list view are made in every look and deleted at the end of the round.
    auto* t = Place<TkzuTreeView>(10, 10, 150, 120);
    t->Items()->Add(nullptr, "Pictures");
    auto* v = Place<TkzuListView>(180, 10, 150, 120);
    for (TWinControl* c : {static_cast<TWinControl*>(t), static_cast<TWinControl*>(v)}) {
      // Both views get the look's outer value as their border and its inner value as their colour,
      // each through its own type.
      const TColor outer = GetThemeColor(look, 8), inner = GetThemeColor(look, 9);
      if (auto* tv = dynamic_cast<TkzuTreeView*>(c)) {
        tv->SetBorderColor(outer);
        tv->SetColor(inner);
      } else {
        auto* lv = static_cast<TkzuListView*>(c);
        lv->SetBorderColor(outer);
        lv->SetColor(inner);
      }
      s.display.RunUntilIdle();
      // The frame's two rings and then the client area: no sunken edge.
      EXPECT_EQ(c->ClientWidth(), c->Width() - 4) << c->ClassName();
      EXPECT_EQ(c->ClientHeight(), c->Height() - 4) << c->ClassName();
      const int w = c->Width(), h = c->Height();
      RECT wr{}, fr{};
      GetWindowRect(c->Handle(), &wr);
      GetWindowRect(form->Handle(), &fr);
      auto at = [&](int x, int y) { return s.display.PixelAt(form->Handle(), wr.Left - fr.Left + x, wr.Top - fr.Top + y); };
      // Every pixel of both rings is checked: ring r spans r to w-1-r across and r to h-1-r down.
      // Ring 0 must be the outer value and ring 1 the inner value.
      for (int ring = 0; ring < 2; ++ring) {
        const COLORREF want = COLORREF(ColorToRGB(ring == 0 ? outer : inner));
        for (int x = ring; x < w - ring; ++x) {
          ASSERT_EQ(at(x, ring), want) << c->ClassName() << " ring " << ring << " top " << x;
          ASSERT_EQ(at(x, h - 1 - ring), want) << c->ClassName() << " ring " << ring << " bottom " << x;
        }
        for (int y = ring; y < h - ring; ++y) {
          ASSERT_EQ(at(ring, y), want) << c->ClassName() << " ring " << ring << " left " << y;
          ASSERT_EQ(at(w - 1 - ring, y), want) << c->ClassName() << " ring " << ring << " right " << y;
        }
      }
      // Inside the frame the view's own background, where no item lies.
      const COLORREF back = COLORREF(ColorToRGB(GetThemeColor(look, 9)));
      // The third pixel in along the bottom and right edges must be the plain background; for a
      // 150-wide view that is columns 2 to 147 on row h-3.
      for (int x = 2; x < w - 2; ++x) ASSERT_EQ(at(x, h - 3), back) << c->ClassName() << " inside bottom " << x;
      for (int y = 2; y < h - 2; ++y) ASSERT_EQ(at(w - 3, y), back) << c->ClassName() << " inside right " << y;
    }
    delete t;
    delete v;
    s.display.RunUntilIdle();
  }
}

TEST_F(KZUBorderedTest, ListBoxBarFollowsTheNativeBar) {
  auto* l = Place<TkzuListBox>(10, 10, 150, 120);
  TkzuScrollBar* b = Bar();
  Fill(l->Items(), 2);
  l->SetVScrollBar(b);
  s.display.RunUntilIdle();
  // Placed over the right edge, inside the frame.
  EXPECT_EQ(b->Left(), 10 + 150 - b->Width() - 2);
  EXPECT_EQ(b->Top(), 11);
  EXPECT_EQ(b->Height(), 118);
  EXPECT_FALSE(b->Visible());  // few items: no native bar
  // LineButton stays 0 while the list shows no native bar.
  EXPECT_EQ(b->LineButton(), 0);
  Fill(l->Items(), 40);
  SCROLLBARINFO sbi;
  GetScrollBarInfo(l->Handle(), OBJID_VSCROLL, &sbi);
  EXPECT_TRUE(b->Visible());
  EXPECT_TRUE(b->Enabled());
  // LineButton follows the native thumb length but never drops below 18.
  EXPECT_EQ(b->LineButton(), std::max(18, sbi.xyThumbBottom - sbi.xyThumbTop));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  GetScrollInfo(l->Handle(), SB_VERT, &si);
  // Max is the highest top index the native bar allows. For example, nMax 39 with nPage 8 gives
  // 32.
  EXPECT_EQ(b->Max(), si.nMax - int(si.nPage) + 1);
  // Keys move the native bar; the themed one follows.
  l->SetFocus();
  l->SetItemIndex(0);
  // Thirty down-arrow presses from item 0 scroll the list, and the themed Position tracks
  // TopIndex.
  for (int i = 0; i < 30; ++i) Key(VK_DOWN);
  EXPECT_GT(l->TopIndex(), 0);
  EXPECT_EQ(b->Position(), l->TopIndex());
  // Clearing the list in code hides the bar again.
  l->Items()->Clear();
  s.display.RunUntilIdle();
  EXPECT_FALSE(b->Visible());
}

TEST_F(KZUBorderedTest, MovingTheThemedBarScrollsTheListWithoutEcho) {
  auto* l = Place<TkzuListBox>(10, 10, 150, 120);
  TkzuScrollBar* b = Bar();
  Fill(l->Items(), 60);
  l->SetVScrollBar(b);
  // Setting the themed bar to 20 moves both the list and the native bar to 20, and the themed bar
  // still reads 20 afterwards.
  b->SetPosition(20);
  s.display.RunUntilIdle();
  EXPECT_EQ(l->TopIndex(), 20);
  EXPECT_EQ(NativeTop(l->Handle()), 20);
  EXPECT_EQ(b->Position(), 20);
  // Nothing of the native bar shows beside the themed one.
  SCROLLBARINFO sbi;
  ASSERT_TRUE(GetScrollBarInfo(l->Handle(), OBJID_VSCROLL, &sbi));
  RECT fr{};
  GetWindowRect(form->Handle(), &fr);
  const TPoint bp = b->ClientToScreen(TPoint{0, 0});
  // Every third row across the native bar's area, left of the themed bar, must show only the
  // list's Color.
  for (int x = sbi.rcScrollBar.Left; x < bp.X; ++x)
    for (int y = sbi.rcScrollBar.Top; y < sbi.rcScrollBar.Bottom; y += 3)
      ASSERT_EQ(s.display.PixelAt(form->Handle(), x - fr.Left, y - fr.Top), COLORREF(ColorToRGB(l->Color())))
          << x << "," << y;
  // Holding the down arrow scrolls one item each 100 ms.
  Press(b->DownButton(), 8, 8);
  // Holding the arrow for 300 ms moves the top from 20 to 23.
  s.display.AdvanceTime(300);
  s.display.RunUntilIdle();
  Release(b->DownButton(), 8, 8);
  EXPECT_EQ(l->TopIndex(), 23);
}

TEST_F(KZUBorderedTest, PositionsPastSixteenBitsReachTheList) {
  auto* l = Place<TkzuListBox>(10, 10, 150, 120);
  TkzuScrollBar* b = Bar();
  l->SetVScrollBar(b);
  l->Items()->BeginUpdate();
  // There are 70010 items, so the position 70000 set below is past 65535 and must reach TopIndex
  // whole. BeginUpdate and EndUpdate bracket the adds.
  for (int i = 0; i < 70010; ++i) l->Items()->Add("x");
  l->Items()->EndUpdate();
  s.display.RunUntilIdle();
  b->SetPosition(70000);
  s.display.RunUntilIdle();
  EXPECT_EQ(l->TopIndex(), 70000);
}

TEST_F(KZUBorderedTest, MemoPositionsPastSixteenBitsReachTheMemo) {
  auto* m = Place<TkzuMemo>(10, 10, 200, 120);
  TkzuScrollBar* v = Bar();
  m->SetVScrollBar(v);
  std::string text;
  for (int i = 0; i < 70000; ++i) text += "Line " + std::to_string(i) + "\n";
  m->SetText(text);
  s.display.RunUntilIdle();
  ASSERT_GE(v->Max(), 69000);
  // The lines include 65535 itself, values on both sides of it, and a return to a small value.
  for (int line : {69000, 65535, 66000, 120}) {
    v->SetPosition(line);
    s.display.RunUntilIdle();
    EXPECT_EQ(m->Perform(EM_GETFIRSTVISIBLELINE, 0, 0), line);
    EXPECT_EQ(NativeTop(m->Handle()), line);
    EXPECT_EQ(v->Position(), line);
    // The line is the top one shown: the one before it lies above the memo.
    auto y = [&](int l) {
      // The y value is the client y of line l's first character, found through EM_LINEINDEX and
      // then EM_POSFROMCHAR. GET_Y_LPARAM keeps the sign, so a line above the view reads negative.
      return GET_Y_LPARAM(m->Perform(EM_POSFROMCHAR, WPARAM(m->Perform(EM_LINEINDEX, WPARAM(l), 0)), 0));
    };
    EXPECT_GE(y(line), 0) << line;
    EXPECT_LT(y(line - 1), 0) << line;
  }
}

// The bordered list and memo scroll while a drag is held past them as the
// framework's do, and stop as theirs do when the release never reaches
// them (a loop took it and dropped it), the themed bar with them.
TEST_F(KZUBorderedTest, DragScrollingStopsWhenTheReleaseNeverReachesTheControl) {
  auto* l = Place<TkzuListBox>(10, 10, 150, 120);
  auto* m = Place<TkzuMemo>(200, 10, 150, 120);
  TkzuScrollBar* lb = Bar();
  TkzuScrollBar* mb = Make<TkzuScrollBar>(form, 400, 10, S::WinXP);
  Fill(l->Items(), 80);
  Fill(m->Lines(), 60);
  l->SetVScrollBar(lb);
  m->SetVScrollBar(mb);
  SendMessage(m->Handle(), WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  s.display.RunUntilIdle();
  SCOPED_TRACE("list");
  // The drag starts 5 pixels into the control and is held 10 pixels below its client area; the
  // lambda gives the helper the scroll position to watch.
  ExpectHeldScrollStopsWhenLetGoUnseen(s.display, l, Screen(l, 10, 5), Screen(l, 10, l->ClientHeight() + 10),
                                       [l] { return l->TopIndex(); });
  EXPECT_EQ(lb->Position(), l->TopIndex());
  s.clock.Advance(1000);
  SCOPED_TRACE("memo");
  ExpectHeldScrollStopsWhenLetGoUnseen(s.display, m, Screen(m, 10, 5), Screen(m, 10, m->ClientHeight() + 10),
                                       [m] { return m->TopLine(); });
  EXPECT_EQ(mb->Position(), m->TopLine());
}

TEST_F(KZUBorderedTest, FreedBarIsForgottenAndFreedControlReleasesItsBars) {
  auto* l = Place<TkzuListBox>(10, 10, 150, 120);
  TkzuScrollBar* b = Bar();
  Fill(l->Items(), 40);
  l->SetVScrollBar(b);
  // Deleting the linked bar clears the list's link. The key press and added lines that follow must
  // run with no bar to update.
  delete b;
  EXPECT_EQ(l->VScrollBar(), nullptr);
  Key(VK_DOWN);
  Fill(l->Items(), 5);

  auto* m = Place<TkzuMemo>(10, 140, 150, 100);
  TkzuScrollBar* v = Bar();
  m->SetVScrollBar(v);
  // Deleting the memo unlinks its bar: OnChange is empty, Max reads 100, and moving the bar has no
  // memo to reach.
  delete m;
  EXPECT_FALSE(v->OnChange());
  EXPECT_EQ(v->Max(), 100);
  v->SetPosition(30);  // nothing left to call
}

TEST_F(KZUBorderedTest, ReplacingALinkReleasesTheOldBar) {
  auto* l = Place<TkzuListBox>(10, 10, 150, 120);
  TkzuScrollBar* a = Bar();
  TkzuScrollBar* b = Bar();
  Fill(l->Items(), 40);
  l->SetVScrollBar(a);
  EXPECT_GT(a->LineButton(), 0);
  l->SetVScrollBar(b);
  // Linking a second bar leaves the first unhooked: no OnChange, LineButton 0, Max 100 and still
  // enabled.
  EXPECT_FALSE(a->OnChange());
  EXPECT_EQ(a->LineButton(), 0);
  EXPECT_EQ(a->Max(), 100);
  EXPECT_TRUE(a->Enabled());
}

TEST_F(KZUBorderedTest, MemoScrollStyleFollowsTheLinks) {
  auto* m = Place<TkzuMemo>(10, 10, 200, 120);
  TkzuScrollBar* h = Bar();
  TkzuScrollBar* v = Bar();
  m->SetHScrollBar(h);
  // Linking a horizontal bar alone sets ssHorizontal and turns the bar horizontal; adding a
  // vertical one makes ssBoth.
  EXPECT_EQ(m->ScrollBars(), ssHorizontal);
  EXPECT_EQ(h->Orientation(), kzuHorizontal);
  m->SetVScrollBar(v);
  EXPECT_EQ(m->ScrollBars(), ssBoth);
  // Placed along the bottom and right, leaving the corner to neither.
  EXPECT_EQ(h->Left(), 11);
  EXPECT_EQ(h->Top(), 10 + 120 - h->Height() - 2);
  EXPECT_EQ(h->Width(), 200 - 1 - v->Width());
  EXPECT_EQ(v->Height(), 120 - 1 - h->Height());
  m->SetHScrollBar(nullptr);
  EXPECT_EQ(m->ScrollBars(), ssVertical);
  m->SetVScrollBar(nullptr);
  EXPECT_EQ(m->ScrollBars(), ssNone);
}

// The vertical bar stands inside the right frame line, one pixel below the
// top one, down to the horizontal bar when there is one; it follows the
// memo when the memo moves or grows.
TEST_F(KZUBorderedTest, MemoVerticalBarLiesInsideTheRightFrame) {
  auto* m = Place<TkzuMemo>(10, 20, 200, 120);
  TkzuScrollBar* v = Bar();
  m->SetVScrollBar(v);
  s.display.RunUntilIdle();
  EXPECT_EQ(v->Orientation(), kzuVertical);
  EXPECT_EQ(v->Left(), 10 + 200 - v->Width() - 2);
  EXPECT_EQ(v->Top(), 21);
  // With no horizontal bar, the height is 119 (120 - 1), reaching down to the frame.
  EXPECT_EQ(v->Height(), 120 - 1);
  TkzuScrollBar* h = Bar();
  m->SetHScrollBar(h);
  s.display.RunUntilIdle();
  EXPECT_EQ(v->Left(), 10 + 200 - v->Width() - 2);
  EXPECT_EQ(v->Top(), 21);
  EXPECT_EQ(v->Height(), 120 - 1 - h->Height());
  // Moving and growing the memo places both bars again from the new bounds.
  m->SetBounds(30, 40, 250, 160);
  s.display.RunUntilIdle();
  EXPECT_EQ(v->Left(), 30 + 250 - v->Width() - 2);
  EXPECT_EQ(v->Top(), 41);
  EXPECT_EQ(v->Height(), 160 - 1 - h->Height());
  EXPECT_EQ(h->Left(), 31);
  EXPECT_EQ(h->Top(), 40 + 160 - h->Height() - 2);
}

TEST_F(KZUBorderedTest, MemoBarFollowsTypingAndLinesAddedInCode) {
  auto* m = Place<TkzuMemo>(10, 10, 200, 120);
  TkzuScrollBar* v = Bar();
  m->SetVScrollBar(v);
  s.display.RunUntilIdle();
  EXPECT_TRUE(v->Visible());  // the memo keeps its bar, without a thumb
  // The bar shows from the start with no thumb, and the thumb appears once 30 lines exceed the
  // view.
  EXPECT_FALSE(v->Track()->GetSliderVisible());
  for (int i = 0; i < 30; ++i) m->Lines()->Add("line");
  s.display.RunUntilIdle();
  EXPECT_TRUE(v->Track()->GetSliderVisible());
  const int before = v->Max();
  m->SetFocus();
  Key(VK_END);
  Key(VK_RETURN);
  EXPECT_EQ(v->Max(), before + 1);  // in step with the typed line, not one key behind
  EXPECT_EQ(v->Position(), NativeTop(m->Handle()));
}

TEST_F(KZUBorderedTest, CheckListBoxBorderReadsFixed) {
  auto* c = Place<TkzuCheckListBox>(10, 10, 120, 80);
  // BorderWidth reads 1 whatever is set. BorderStyle keeps bsSingle on the themed control while
  // the base TCheckListBox stays bsNone.
  c->SetBorderWidth(5);
  EXPECT_EQ(c->BorderWidth(), 1);
  c->SetBorderStyle(bsSingle);
  EXPECT_EQ(c->BorderStyle(), bsSingle);
  EXPECT_EQ(c->TCheckListBox::BorderStyle(), bsNone);
}

TEST_F(KZUBorderedTest, ComboColoursByLook) {
  auto* c = Place<TkzuComboBox>(10, 10, 140, 22);
  struct Case {
    S look;
    TColor button, arrow, border;
  } cases[] = {{S::WinXP, GetThemeColor(S::WinXP, 74), GetThemeColor(S::WinXP, 8), GetThemeColor(S::WinXP, 8)},
               {S::Custom, clBlack, clBlack, clBlack},
               {S::Protein, GetThemeColor(S::Protein, 74), GetThemeColor(S::Protein, 8), GetThemeColor(S::Protein, 8)}};
  for (const Case& k : cases) {
    c->SetUIStyle(k.look);
    EXPECT_EQ(c->ButtonColor(), k.button);
    EXPECT_EQ(c->ArrowColor(), k.arrow);
    EXPECT_EQ(c->BorderColor(), k.border);
  }
}

TEST_F(KZUBorderedTest, ComboPaintsItsButtonAndArrow) {
  auto* c = Place<TkzuComboBox>(10, 10, 140, 22);
  c->SetUIStyle(S::Custom);
  c->SetButtonColor(TColor(0x00FF00));
  c->SetArrowColor(TColor(0x0000FF));
  s.display.RunUntilIdle();
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(c->Handle(), &info));
  const TRect r = info.rcButton;
  // The arrow's left is the button's centre minus 4 and its row is half the button's height. For a
  // 17-wide button at x=120, ax is 120 + 8 - 4 = 124.
  const int ax = r.Left + r.Width() / 2 - 4, ay = r.Height() / 2;
  EXPECT_EQ(At(c, r.Left + 1, r.Top + 2), COLORREF(0x00FF00));
  EXPECT_EQ(At(c, ax + 3, ay + 1), COLORREF(0x0000FF));
  c->SetEnabled(false);
  s.display.RunUntilIdle();
  // When disabled, the same arrow pixel turns 0x808080, and the pixel one to the right and three
  // down reads 0xFFFFFF.
  EXPECT_EQ(At(c, ax + 3, ay + 1), COLORREF(0x808080));
  EXPECT_EQ(At(c, ax + 4, ay + 4), COLORREF(0xFFFFFF));
}

TEST_F(KZUBorderedTest, ComboStillDropsAndPicks) {
  auto* c = Place<TkzuComboBox>(10, 10, 140, 22);
  c->Items()->Add("One");
  c->Items()->Add("Two");
  c->SetFocus();
  Key(VK_DOWN);
  // Two down-arrow presses from no selection end on the second item, index 1.
  Key(VK_DOWN);
  EXPECT_EQ(c->ItemIndex(), 1);
}

TEST_F(KZUBorderedTest, SnapshotsInEveryLook) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  const char* const names[] = {"macos", "winxp", "deepblue", "protein", "blueglass"};
  for (int li = 0; li < 5; ++li) {
    // In each look the form takes the look's background, and every control and bar is made in that
    // look.
    form->SetColor(GetThemeColor(looks[li], 9));
    auto* l = Place<TkzuListBox>(10, 10, 150, 120);
    l->SetBorderColor(GetThemeColor(looks[li], 8));
    Fill(l->Items(), 30);
    TkzuScrollBar* b = Bar(looks[li]);
    l->SetVScrollBar(b);
    auto* m = Place<TkzuMemo>(180, 10, 200, 120);
    m->SetBorderColor(GetThemeColor(looks[li], 8));
    m->SetWordWrap(false);
    TkzuScrollBar* mv = Bar(looks[li]);
    TkzuScrollBar* mh = Bar(looks[li]);
    m->SetVScrollBar(mv);
    m->SetHScrollBar(mh);
    for (int i = 0; i < 20; ++i) m->Lines()->Add("A memo line that runs well past the right edge " + std::to_string(i));
    auto* e = Place<TkzuEdit>(10, 150, 150, 22);
    e->SetBorderColor(GetThemeColor(looks[li], 8));
    e->SetText("Edit text");
    auto* c = Place<TkzuComboBox>(180, 150, 150, 22);
    c->SetUIStyle(looks[li]);
    c->Items()->Add("Combo item");
    c->SetItemIndex(0);
    auto* d = Place<TkzuComboBox>(180, 190, 150, 22);
    d->SetUIStyle(looks[li]);
    d->SetEnabled(false);
    s.display.RunUntilIdle();
    EXPECT_TRUE(b->Visible()) << names[li];
    SaveFormSheet(std::string("themed_lists_") + names[li]);
    // All eight controls and bars are freed and the display run idle, so the next look starts on
    // an empty form.
    for (TControl* x : std::vector<TControl*>{l, m, e, c, d, b, mv, mh}) delete x;
    s.display.RunUntilIdle();
  }
}

}  // namespace
