/*
 * Tests for a list box that is driven through a simulated display and the standard list box and
 * scroll bar messages. They cover scroll bar ranges, scrolling commands, clicks, drags,
 * held-button timer scrolling, keys, the selection modes, sorted lists, owner drawing, columns,
 * horizontal extent, and freeing the list inside its own handlers. The fixture shows a form whose
 * window procedure is wrapped. The wrapper logs each WM_COMMAND notification code and then passes
 * the message on. Tests append their own handler entries to the same log, so the order of parent
 * notifications and events can be checked. The helpers turn client points into screen points, feed
 * input, then run the display until idle so that every handler has run before an assertion.
 */
#include "platform/ui/lists/ListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/ui/FormTestFixture.h"
#include "tests/support/HeldButtonScroll.h"

namespace {

// A list made with a horizontal bar, as a decorating control makes it.
class THScrollListBox : public TListBox {
 public:
  using TListBox::TListBox;

 protected:
  // The base class fills the parameters first and the style bit is ORed in after, so the window is
  // created with a horizontal bar; setting it before the base call would be overwritten.
  void CreateParams(TCreateParams& Params) override {
    TListBox::CreateParams(Params);
    Params.Style |= WS_HSCROLL;
  }
};

class ListBoxTest : public FormsTest {
 protected:
  TForm* form = nullptr;
  std::vector<int> parentCodes;  // WM_COMMAND notifications the form received
  // Holds "parent:<code>" entries from the form wrapper interleaved with entries pushed by test
  // handlers, in the order they happened.
  std::vector<std::string> log;

  // The form's procedure logs into this fixture: free it while the fixture lives.
  void TearDown() override { app.DestroyComponents(); }

  void SetUp() override {
    form = NewForm(100, 100, 400, 300);
    // The previous procedure is captured so that the wrapper can chain to it; without the chain
    // the form would stop handling WM_COMMAND and every other message.
    TWndMethod old = form->WindowProc;
    form->WindowProc = TWndMethod::FromFunction(
        [this, old](TMessage& m) {
          if (m.Msg == WM_COMMAND) {
            // For a list box notification the high word of WParam is the LBN_ code, so
            // LBN_SELCHANGE logs as 1 and LBN_DBLCLK as 2.
            parentCodes.push_back(HIWORD(m.WParam));
            log.push_back("parent:" + std::to_string(HIWORD(m.WParam)));
          }
          old(m);
        },
        this);
    form->Show();
    // Lets the form finish showing before any test adds controls to it.
    s.display.RunUntilIdle();
  }

  // A height of 0 means the default 100 pixels; items are named "Item 0", "Item 1" and so on,
  // which several tests rely on.
  TListBox* MakeList(int items, int height = 0) {
    auto* lb = new TListBox(form);
    lb->SetParent(form);
    lb->SetBounds(10, 10, 120, height ? height : 100);
    for (int i = 0; i < items; ++i) lb->Items()->Add("Item " + std::to_string(i));
    return lb;
  }
  // Client height that shows exactly n items.
  int HeightFor(TListBox* lb, int n) {
    // Item height and client size are only meaningful once the window exists. The result adds the
    // frame (outer minus client height) to n rows: with 16-pixel items and a 4-pixel frame, n = 5
    // gives 80 + 4 = 84.
    lb->HandleNeeded();
    return n * lb->ItemHeight() + (lb->Height() - lb->ClientHeight()); }
  // The display takes screen coordinates, so every client point goes through here.
  TPoint At(TControl* c, int x, int y) { return c->ClientToScreen(TPoint{x, y}); }
  void ClickAt(TControl* c, int x, int y) {
    TPoint p = At(c, x, y);
    s.display.Click(p.X, p.Y);
    s.display.RunUntilIdle();
  }
  void Key(int vk) {
    s.display.KeyPress(vk);
    s.display.RunUntilIdle();
  }
  // The modifier is held around the whole press so that the list sees it as down when the key
  // arrives.
  void KeyWith(int modifier, int vk) {
    s.display.KeyDown(modifier);
    s.display.KeyPress(vk);
    s.display.KeyUp(modifier);
    s.display.RunUntilIdle();
  }
  // SIF_ALL requests range, page and position in one call.
  static SCROLLINFO VInfo(TWinControl* c) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(c->Handle(), SB_VERT, &si);
    return si;
  }
  static DWORD VState(TWinControl* c) {
    SCROLLBARINFO sbi;
    GetScrollBarInfo(c->Handle(), OBJID_VSCROLL, &sbi);
    // Element 0 of rgstate describes the bar as a whole, so its STATE_SYSTEM_INVISIBLE bit tells
    // whether the bar is hidden.
    return sbi.rgstate[0];
  }
};

TEST_F(ListBoxTest, ScrollBarFollowsAddingRemovingAndResizing) {
  TListBox* lb = MakeList(0);
  lb->SetHeight(HeightFor(lb, 5));
  s.display.RunUntilIdle();
  ASSERT_EQ(lb->VisibleItemCount(), 5);
  for (int i = 0; i < 5; ++i) lb->Items()->Add("x" + std::to_string(i));
  EXPECT_EQ(VState(lb) & STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_INVISIBLE);  // everything fits

  lb->Items()->Add("sixth");
  SCROLLINFO si = VInfo(lb);
  EXPECT_EQ(VState(lb) & STATE_SYSTEM_INVISIBLE, 0u);
  EXPECT_EQ(si.nMin, 0);
  // With six items and five visible, the range is 0 to count - 1 = 5 with a page of 5, leaving
  // exactly one line to scroll.
  EXPECT_EQ(si.nMax, 5);
  EXPECT_EQ(si.nPage, 5u);

  for (int i = 0; i < 14; ++i) lb->Items()->Add("more");
  // Twenty items with five visible: 15 is the highest top that still fills the view.
  lb->SetTopIndex(15);
  si = VInfo(lb);
  EXPECT_EQ(si.nMax, 19);
  EXPECT_EQ(si.nPos, 15);
  EXPECT_EQ(lb->TopIndex(), 15);

  // Removing items pulls the top back so the view stays full.
  for (int i = 0; i < 10; ++i) lb->Items()->Delete(0);
  // Ten items remain, so the highest full-view top drops from 15 to 10 - 5 = 5.
  si = VInfo(lb);
  EXPECT_EQ(si.nMax, 9);
  EXPECT_EQ(lb->TopIndex(), 5);
  EXPECT_EQ(si.nPos, 5);

  // Growing the box until all ten fit hides the bar and resets the top.
  lb->SetHeight(HeightFor(lb, 10));
  s.display.RunUntilIdle();
  EXPECT_EQ(VState(lb) & STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_INVISIBLE);
  EXPECT_EQ(lb->TopIndex(), 0);

  // Four rows for ten items brings the bar back with a page of 4.
  lb->SetHeight(HeightFor(lb, 4));
  s.display.RunUntilIdle();
  si = VInfo(lb);
  EXPECT_EQ(si.nPage, 4u);
  EXPECT_EQ(VState(lb) & STATE_SYSTEM_INVISIBLE, 0u);

  lb->Items()->Clear();
  EXPECT_EQ(VState(lb) & STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_INVISIBLE);
  EXPECT_EQ(lb->TopIndex(), 0);
}

TEST_F(ListBoxTest, ThumbPositionRequestAndWheelMoveTheTop) {
  TListBox* lb = MakeList(50);
  lb->SetHeight(HeightFor(lb, 5));
  s.display.RunUntilIdle();
  // SB_THUMBPOSITION takes the target row from the high word of WParam.
  SendMessage(lb->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 20), 0);
  EXPECT_EQ(lb->TopIndex(), 20);
  EXPECT_EQ(VInfo(lb).nPos, 20);
  SendMessage(lb->Handle(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(lb->TopIndex(), 21);
  SendMessage(lb->Handle(), WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), 0);
  // A page is the five visible rows: 21 - 5 = 16.
  EXPECT_EQ(lb->TopIndex(), 16);
  SendMessage(lb->Handle(), WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
  // Fifty items minus five visible gives 45.
  EXPECT_EQ(lb->TopIndex(), 45);

  lb->SetFocus();
  TPoint p = At(lb, 5, 5);
  s.display.Wheel(p.X, p.Y, WHEEL_DELTA);  // one notch up: three lines
  s.display.RunUntilIdle();
  // One notch up moves three lines, 45 to 42; two notches down would reach 48 and are clamped back
  // to 45.
  EXPECT_EQ(lb->TopIndex(), 42);
  s.display.Wheel(p.X, p.Y, -2 * WHEEL_DELTA);
  s.display.RunUntilIdle();
  EXPECT_EQ(lb->TopIndex(), 45);  // clamped at the end
}

TEST_F(ListBoxTest, PressingTheBarArrowScrollsThroughTheStandardBar) {
  TListBox* lb = MakeList(30);
  lb->SetHeight(HeightFor(lb, 5));
  s.display.RunUntilIdle();
  SCROLLBARINFO sbi;
  // rcScrollBar is in screen coordinates, so it can go straight to the display.
  GetScrollBarInfo(lb->Handle(), OBJID_VSCROLL, &sbi);
  // The down arrow sits at the bottom of the bar.
  const int x = (sbi.rcScrollBar.Left + sbi.rcScrollBar.Right) / 2, y = sbi.rcScrollBar.Bottom - 3;
  // The point is centred horizontally and 3 pixels above the bar's bottom, inside the down arrow;
  // one click scrolls one line.
  s.display.Click(x, y);
  s.display.RunUntilIdle();
  EXPECT_EQ(lb->TopIndex(), 1);
  EXPECT_EQ(VInfo(lb).nPos, 1);
}

TEST_F(ListBoxTest, ClickSelectsAndNotifiesTheParentBeforeOnClick) {
  TListBox* lb = MakeList(10);
  lb->OnClick = [&](TObject*) { log.push_back("click:" + std::to_string(lb->ItemIndex())); };
  lb->OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
  s.display.RunUntilIdle();
  const int h = lb->ItemHeight();
  // The point 2 * h + 1 is one pixel into row 2.
  ClickAt(lb, 10, 2 * h + 1);
  EXPECT_EQ(lb->ItemIndex(), 2);
  EXPECT_TRUE(lb->Focused());
  // The parent's LBN_SELCHANGE arrives before OnClick, and OnClick already sees the new index.
  EXPECT_EQ(log, (std::vector<std::string>{"parent:1", "click:2"}));

  // A second click on the same item changes nothing and says nothing;
  // the double click that completes it reports LBN_DBLCLK, then OnDblClick.
  log.clear();
  // Without a clock advance this click pairs with the first one to make a double click.
  ClickAt(lb, 10, 2 * h + 1);
  EXPECT_EQ(log, (std::vector<std::string>{"parent:2", "dblclick"}));

  // A press below the last item leaves the selection.
  lb->Items()->Delete(9);
  log.clear();
  lb->SetHeight(HeightFor(lb, 12));
  s.display.RunUntilIdle();
  // Moving the clock a second on keeps the next press from pairing with the earlier clicks.
  s.clock.Advance(1000);
  // Nine items remain (0 to 8), so row 10 is empty space in the taller box.
  ClickAt(lb, 10, 10 * h + 2);
  EXPECT_EQ(lb->ItemIndex(), 2);
  EXPECT_TRUE(log.empty());
}

TEST_F(ListBoxTest, DraggingMovesTheSelectionAndScrolls) {
  TListBox* lb = MakeList(20);
  lb->SetHeight(HeightFor(lb, 5));
  s.display.RunUntilIdle();
  const int h = lb->ItemHeight();
  int clicks = 0;
  lb->OnClick = [&](TObject*) { ++clicks; };
  TPoint p = At(lb, 10, 1);
  // The press starts on row 0.
  s.display.MouseDown(p.X, p.Y);
  s.display.RunUntilIdle();
  TPoint q = At(lb, 10, 3 * h + 1);
  s.display.MouseMove(q.X, q.Y);
  s.display.RunUntilIdle();
  EXPECT_EQ(lb->ItemIndex(), 3);
  TPoint below = At(lb, 10, lb->ClientHeight() + 5);
  s.display.MouseMove(below.X, below.Y);
  s.display.RunUntilIdle();
  // Dragging below the client area scrolls one line and keeps the selection on the last visible
  // row: top 1 + 4 = 5.
  EXPECT_EQ(lb->ItemIndex(), 5);
  EXPECT_EQ(lb->TopIndex(), 1);
  s.display.MouseUp(below.X, below.Y);
  s.display.RunUntilIdle();
  EXPECT_EQ(clicks, 3);
}

// Held below the list without moving, the button keeps the list
// scrolling on a timer; letting go stops it.
TEST_F(ListBoxTest, AButtonHeldOutsideKeepsScrolling) {
  TListBox* lb = MakeList(40);
  lb->SetHeight(HeightFor(lb, 5));
  s.display.RunUntilIdle();
  const TPoint p = At(lb, 10, 1);
  s.display.MouseDown(p.X, p.Y);
  s.display.RunUntilIdle();
  const TPoint below = At(lb, 10, lb->ClientHeight() + 5);
  s.display.MouseMove(below.X, below.Y);
  s.display.RunUntilIdle();
  const int top = lb->TopIndex(), index = lb->ItemIndex();
  s.display.AdvanceTime(500);
  s.display.RunUntilIdle();
  // Half a second of timer ticks must scroll at least five lines, and the selection stays on the
  // bottom visible row.
  EXPECT_GE(lb->TopIndex(), top + 5);
  EXPECT_EQ(lb->ItemIndex(), lb->TopIndex() + 4);
  EXPECT_GT(lb->ItemIndex(), index);
  // Above the list it scrolls back up the same way.
  const TPoint above = At(lb, 10, -5);
  s.display.MouseMove(above.X, above.Y);
  s.display.RunUntilIdle();
  const int high = lb->TopIndex();
  s.display.AdvanceTime(200);
  s.display.RunUntilIdle();
  EXPECT_LT(lb->TopIndex(), high);
  s.display.MouseUp(above.X, above.Y);
  s.display.RunUntilIdle();
  const int stopped = lb->TopIndex();
  // After the release, further time must not move the top.
  s.display.AdvanceTime(500);
  s.display.RunUntilIdle();
  EXPECT_EQ(lb->TopIndex(), stopped);
}

// The release may never reach the list holding the mouse (a loop took it
// and dropped it): the timer finds the button up and stops.
TEST_F(ListBoxTest, ScrollingStopsWhenTheReleaseNeverReachesTheList) {
  TListBox* lb = MakeList(80);
  lb->SetHeight(HeightFor(lb, 5));
  s.display.RunUntilIdle();
  // The helper receives the press point on row 0, the held point below the list, and a reader of
  // the top index to watch.
  ExpectHeldScrollStopsWhenLetGoUnseen(s.display, lb, At(lb, 10, 1), At(lb, 10, lb->ClientHeight() + 5),
                                       [lb] { return lb->TopIndex(); });
}

// One key press: the index selected before it, and the selected index and top expected after it.
struct KeyCase {
  int vk;
  int from;
  int expectIndex;
  int expectTop;
};

TEST_F(ListBoxTest, KeysMoveTheSelectionAndKeepItInView) {
  // With five visible rows, VK_NEXT from 0 stops at the bottom row 4 without scrolling, and from 4
  // it goes to 8 with top 4. VK_END reaches 29 with top 30 - 5 = 25. VK_UP at 0 stays put.
  const KeyCase cases[] = {
      {VK_DOWN, 0, 1, 0}, {VK_UP, 3, 2, 0},  {VK_NEXT, 0, 4, 0},  {VK_NEXT, 4, 8, 4},
      {VK_END, 0, 29, 25}, {VK_HOME, 20, 0, 0}, {VK_PRIOR, 29, 25, 25}, {VK_UP, 0, 0, 0},
  };
  TListBox* lb = MakeList(30);
  lb->SetHeight(HeightFor(lb, 5));
  lb->SetFocus();
  s.display.RunUntilIdle();
  for (const KeyCase& c : cases) {
    lb->SetItemIndex(c.from);
    Key(c.vk);
    EXPECT_EQ(lb->ItemIndex(), c.expectIndex) << "key " << c.vk << " from " << c.from;
    EXPECT_EQ(lb->TopIndex(), c.expectTop) << "key " << c.vk << " from " << c.from;
  }
  // Typing a letter finds the next item starting with it.
  lb->Items()->Put(7, "Zebra");
  lb->SetItemIndex(0);
  s.display.Text("z");
  s.display.RunUntilIdle();
  EXPECT_EQ(lb->ItemIndex(), 7);
}

TEST_F(ListBoxTest, ExtendedSelectionWithShiftAndCtrl) {
  TListBox* lb = MakeList(10);
  lb->SetMultiSelect(true);
  lb->SetHeight(HeightFor(lb, 10));
  s.display.RunUntilIdle();
  const int h = lb->ItemHeight();
  ClickAt(lb, 10, 1 * h + 1);
  // Clock advances between clicks throughout keep each one a single click.
  s.clock.Advance(1000);
  s.display.KeyDown(VK_SHIFT);
  // A shift-click extends from the anchor at row 1 to row 4, selecting 1 to 4.
  ClickAt(lb, 10, 4 * h + 1);
  s.display.KeyUp(VK_SHIFT);
  EXPECT_EQ(lb->SelCount(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(lb->Selected(i)) << i;
  s.clock.Advance(1000);
  s.display.KeyDown(VK_CONTROL);
  ClickAt(lb, 10, 7 * h + 1);
  s.clock.Advance(1000);
  // Ctrl-click toggles: row 7 is added and row 2 is removed, leaving 1, 3, 4 and 7.
  ClickAt(lb, 10, 2 * h + 1);
  s.display.KeyUp(VK_CONTROL);
  s.display.RunUntilIdle();
  EXPECT_EQ(lb->SelCount(), 4);  // 1, 3, 4, 7
  EXPECT_FALSE(lb->Selected(2));
  EXPECT_TRUE(lb->Selected(7));
  // Shift+Down extends from the anchor (2) to the caret.
  KeyWith(VK_SHIFT, VK_DOWN);
  EXPECT_EQ(lb->ItemIndex(), 3);
  // The shift selection replaces the others instead of adding to them.
  EXPECT_EQ(lb->SelCount(), 2);
  EXPECT_TRUE(lb->Selected(2) && lb->Selected(3));
  // A plain click starts over.
  s.clock.Advance(1000);
  ClickAt(lb, 10, 5 * h + 1);
  EXPECT_EQ(lb->SelCount(), 1);
  int items[10] = {};
  // LB_GETSELITEMS copies up to WParam indices into the buffer and returns how many it wrote.
  EXPECT_EQ(SendMessage(lb->Handle(), LB_GETSELITEMS, 10, reinterpret_cast<LPARAM>(items)), 1);
  EXPECT_EQ(items[0], 5);
}

TEST_F(ListBoxTest, MultipleSelectionTogglesOnClickAndSpace) {
  TListBox* lb = MakeList(6);
  lb->SetMultiSelect(true);
  // Multi-select without extended select makes every click and space press toggle its item.
  lb->SetExtendedSelect(false);
  s.display.RunUntilIdle();
  const int h = lb->ItemHeight();
  ClickAt(lb, 10, 1);
  s.clock.Advance(1000);
  ClickAt(lb, 10, 2 * h + 1);
  EXPECT_EQ(lb->SelCount(), 2);
  Key(VK_DOWN);  // caret only
  EXPECT_EQ(lb->SelCount(), 2);
  EXPECT_EQ(lb->ItemIndex(), 3);
  Key(VK_SPACE);
  EXPECT_TRUE(lb->Selected(3));
  s.clock.Advance(1000);
  ClickAt(lb, 10, 1);
  EXPECT_FALSE(lb->Selected(0));
  // Clicking row 0 again deselects it, leaving rows 2 and 3.
  EXPECT_EQ(lb->SelCount(), 2);
}

TEST_F(ListBoxTest, SortedListPlacesNewItemsAndRefusesInserts) {
  TListBox* lb = MakeList(0);
  lb->SetSorted(true);
  // Add returns the sorted position: "Apple" goes before "pear", "zucchini" goes last, and
  // "banana" lands at 1 between "Apple" and "pear", so the order ignores case.
  EXPECT_EQ(lb->Items()->Add("pear"), 0);
  EXPECT_EQ(lb->Items()->Add("Apple"), 0);
  EXPECT_EQ(lb->Items()->Add("zucchini"), 2);
  EXPECT_EQ(lb->Items()->AddObject("banana", form), 1);
  EXPECT_EQ(lb->Items()->Objects(1), form);
  // An insert at a chosen index is refused in a sorted list and raises EListError.
  EXPECT_THROW(lb->Items()->Insert(0, "x"), EListError);
  // Text ends every item, the last one included, with CRLF.
  EXPECT_EQ(lb->Items()->Text(), "Apple\r\nbanana\r\npear\r\nzucchini\r\n");
}

TEST_F(ListBoxTest, ItemChangesPassThroughTheWindowProcedure) {
  TListBox* lb = MakeList(0);
  s.display.RunUntilIdle();
  std::vector<std::pair<UINT, int>> seen;  // message and the count after it
  TWndMethod old = lb->WindowProc;
  lb->WindowProc = TWndMethod::FromFunction(
      [&, old](TMessage& m) {
        // The old procedure runs first, so the recorded count is the one after the change.
        old(m);
        // Only item-changing messages from this range are expected; the LB_GETCOUNT query is
        // filtered out.
        if (m.Msg >= LB_ADDSTRING && m.Msg <= LB_SETCOUNT && m.Msg != LB_GETCOUNT)
          seen.emplace_back(m.Msg, lb->Count());
      },
      lb);
  lb->Items()->Add("a");
  lb->Items()->Insert(0, "b");
  lb->Items()->Delete(1);
  SendMessage(lb->Handle(), LB_SETCOUNT, 4, 0);
  lb->Items()->Clear();
  // The hook captures locals by reference, so it is removed before the test returns and later
  // messages cannot reach it.
  lb->WindowProc = old;
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{
                      {LB_ADDSTRING, 1}, {LB_INSERTSTRING, 2}, {LB_DELETESTRING, 1}, {LB_SETCOUNT, 4}, {LB_RESETCONTENT, 0}}));
}

TEST_F(ListBoxTest, MessagesAnswerLikeTheNativeList) {
  TListBox* lb = MakeList(5);
  HWND h = lb->Handle();
  EXPECT_EQ(SendMessage(h, LB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessage(h, LB_SETCURSEL, 3, 0), 3);
  EXPECT_EQ(SendMessage(h, LB_GETCURSEL, 0, 0), 3);
  // An out-of-range index returns LB_ERR and also clears the current selection.
  EXPECT_EQ(SendMessage(h, LB_SETCURSEL, 9, 0), LB_ERR);
  EXPECT_EQ(lb->ItemIndex(), -1);
  char buf[32];
  // The return is the text length without its terminator: "Item 2" has 6 characters.
  EXPECT_EQ(SendMessage(h, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(buf)), 6);
  EXPECT_STREQ(buf, "Item 2");
  // A WParam of -1 searches from the start; LB_FINDSTRING matches a prefix ignoring case, so "item
  // 4" finds "Item 4".
  EXPECT_EQ(SendMessage(h, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>("item 4")), 4);
  EXPECT_EQ(SendMessage(h, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("Item")), LB_ERR);
  RECT r{};
  SendMessage(h, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(TRect(r), lb->ItemRect(2));
  EXPECT_EQ(r.Top, 2 * lb->ItemHeight());
  // The low word of the LB_ITEMFROMPOINT result holds the item index.
  EXPECT_EQ(LOWORD(SendMessage(h, LB_ITEMFROMPOINT, 0, MAKELPARAM(3, r.Top + 1))), 2);
  EXPECT_EQ(lb->ItemAtPos(TPoint{3, 5 * lb->ItemHeight() + 1}, true), -1);
  // With the flag true a point past the last item gives -1; with it false it gives the row the
  // point falls in, here 5, one past the end.
  EXPECT_EQ(lb->ItemAtPos(TPoint{3, 5 * lb->ItemHeight() + 1}, false), 5);
  EXPECT_EQ(SendMessage(h, LB_SETITEMHEIGHT, 0, 30), 0);
  EXPECT_EQ(lb->ItemHeight(), 30);
  // A new height reflows the rows at once: row 1 now starts at 30.
  EXPECT_EQ(lb->ItemRect(1).Top, 30);
  EXPECT_EQ(SendMessage(h, LB_GETSELCOUNT, 0, 0), LB_ERR);  // single selection
}

TEST_F(ListBoxTest, OwnerDrawFixedDrawsVisibleItemsInTheirRectangles) {
  TListBox* lb = MakeList(0);
  lb->SetStyle(lbOwnerDrawFixed);
  lb->SetItemHeight(20);
  // A 90-pixel client with 20-pixel items shows rows 100 to 103 whole and row 104 cut in half, so
  // five items are drawn.
  lb->SetHeight(HeightFor(lb, 4) + 10);  // four whole items and half of one
  for (int i = 0; i < 1000; ++i) lb->Items()->Add("i");
  lb->SetTopIndex(100);
  lb->SetItemIndex(102);
  lb->SetFocus();
  struct Drawn {
    int index;
    TRect rect;
    TOwnerDrawState state;
  };
  std::vector<Drawn> drawn;
  lb->OnDrawItem = [&](TWinControl* c, int i, const TRect& r, TOwnerDrawState st) {
    EXPECT_EQ(c, lb);
    drawn.push_back({i, r, st});
    lb->Canvas()->FillRect(r);
  };
  lb->Invalidate();
  s.display.RunUntilIdle();
  ASSERT_EQ(drawn.size(), 5u);
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    EXPECT_EQ(drawn[k].index, 100 + int(k));
    EXPECT_EQ(drawn[k].rect, (TRect{0, int(k) * 20, lb->ClientWidth(), int(k) * 20 + 20}));
  }
  EXPECT_EQ(drawn[2].state & (odSelected | odFocused), odSelected | odFocused);
  EXPECT_EQ(drawn[1].state & odSelected, 0u);
  // Only the five visible items are painted out of the thousand.
  EXPECT_EQ(lb->LastPaintItemCount(), 5);
}

TEST_F(ListBoxTest, OwnerDrawVariableMeasuresEachItem) {
  TListBox* lb = MakeList(0);
  lb->SetStyle(lbOwnerDrawVariable);
  lb->SetHeight(HeightFor(lb, 0) + 100);
  std::vector<int> measured;
  // Each added item is measured once, in order, and its height is 10 + 5 * index.
  lb->OnMeasureItem = [&](TWinControl*, int i, int& height) {
    measured.push_back(i);
    height = 10 + 5 * i;
  };
  std::vector<std::pair<int, TRect>> drawn;
  lb->OnDrawItem = [&](TWinControl*, int i, const TRect& r, TOwnerDrawState) { drawn.emplace_back(i, r); };
  for (int i = 0; i < 6; ++i) lb->Items()->Add("v");
  EXPECT_EQ(measured, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // Heights 10, 15, 20, 25, 30, 35: the first five fill 100 pixels.
  EXPECT_EQ(lb->ItemRect(3), (TRect{0, 45, lb->ClientWidth(), 70}));
  EXPECT_EQ(lb->ItemAtPos(TPoint{1, 46}, true), 3);
  s.display.RunUntilIdle();
  lb->Invalidate();
  drawn.clear();
  s.display.RunUntilIdle();
  ASSERT_EQ(drawn.size(), 5u);
  // Items 0 to 4 fill 0 to 100 exactly, so item 5 is not drawn.
  EXPECT_EQ(drawn[4].second, (TRect{0, 70, lb->ClientWidth(), 100}));
  EXPECT_EQ(VInfo(lb).nMax, 5);
  // Item 5 alone is 35 tall. A top of 3 needs 25 + 30 + 35 = 90 pixels, which fits, while a top of
  // 2 needs 110, which does not.
  lb->SetTopIndex(5);
  // The last item alone at the top would leave space: the top stops where
  // the list's end fills the view.
  EXPECT_EQ(lb->TopIndex(), 3);
}

TEST_F(ListBoxTest, ColumnsFlowDownThenAcrossAndScrollSideways) {
  TListBox* lb = MakeList(0);
  lb->SetColumns(2);
  lb->SetBounds(10, 10, 204, 100);
  // The horizontal bar's height is added so that three rows remain in each column.
  lb->SetHeight(HeightFor(lb, 3) + GetSystemMetrics(SM_CYHSCROLL));
  for (int i = 0; i < 10; ++i) lb->Items()->Add("c" + std::to_string(i));
  s.display.RunUntilIdle();
  const int h = lb->ItemHeight();
  const int cw = lb->ClientWidth() / 2;
  ASSERT_EQ(lb->ClientHeight() / h, 3) << "rows per column with the horizontal bar " << lb->ClientHeight() << " " << h << " " << lb->Height();
  // Items run down a column of three rows and then across, so item 4 is in column 1, row 1.
  EXPECT_EQ(lb->ItemRect(4), (TRect{cw, h, 2 * cw, 2 * h}));
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(lb->Handle(), SB_HORZ, &si));
  // Ten items in three-row columns take four columns (0 to 3), and two are visible at once.
  EXPECT_EQ(si.nMax, 3);  // four columns
  EXPECT_EQ(si.nPage, 2u);
  // SB_LINEDOWN has the same value as SB_LINERIGHT and moves one column; the new top is 3, the
  // first item of column 1.
  SendMessage(lb->Handle(), WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_EQ(lb->TopIndex(), 3);
  EXPECT_EQ(lb->ItemRect(4), (TRect{0, h, cw, 2 * h}));
}

TEST_F(ListBoxTest, FreedInItsOwnOnClick) {
  TListBox* lb = MakeList(5);
  s.display.RunUntilIdle();
  bool clicked = false;
  lb->OnClick = [&](TObject*) {
    clicked = true;
    delete lb;
  };
  ClickAt(lb, 10, 1);
  EXPECT_TRUE(clicked);
  // The form holding no controls shows that the list was removed from it even though it was
  // deleted inside its own click.
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(ListBoxTest, FreedInItsOwnOnDblClickAndOnKey) {
  TListBox* lb = MakeList(5);
  s.display.RunUntilIdle();
  lb->OnDblClick = [&](TObject*) { delete lb; };
  ClickAt(lb, 10, 1);
  ClickAt(lb, 10, 1);
  EXPECT_EQ(form->ControlCount(), 0);
  TListBox* lb2 = MakeList(5);
  lb2->SetFocus();
  lb2->OnClick = [&](TObject*) { delete lb2; };
  // Down arrow changes the selection, which raises OnClick, which frees the second list.
  Key(VK_DOWN);
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(ListBoxTest, HorizontalExtentShowsTheBarOnlyWhenWiderThanTheClient) {
  auto* lb = new THScrollListBox(form);
  lb->SetParent(form);
  lb->SetBounds(10, 10, 120, 100);
  for (int i = 0; i < 30; ++i) lb->Items()->Add("Item " + std::to_string(i));
  const int width = lb->ClientWidth();
  struct Case {
    int extent;
    bool bar;
  };
  // The bar appears only when the extent exceeds the client width: equal or narrower hides it, and
  // one pixel wider shows it.
  const std::vector<Case> cases = {{0, false}, {width, false}, {width + 50, true}, {width - 10, false},
                                   {width + 1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extent);
    SendMessage(lb->Handle(), LB_SETHORIZONTALEXTENT, WPARAM(c.extent), 0);
    EXPECT_EQ(SendMessage(lb->Handle(), LB_GETHORIZONTALEXTENT, 0, 0), c.extent);
    SCROLLBARINFO sbi;
    GetScrollBarInfo(lb->Handle(), OBJID_HSCROLL, &sbi);
    EXPECT_EQ((sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE) == 0, c.bar);
    // The WS_HSCROLL style bit is added and removed together with the visible bar.
    EXPECT_EQ((GetWindowLongPtr(lb->Handle(), GWL_STYLE) & WS_HSCROLL) != 0, c.bar);
    // The vertical bar's page follows the height the horizontal bar leaves.
    EXPECT_EQ(int(VInfo(lb).nPage), lb->ClientHeight() / lb->ItemHeight());
    if (c.bar) {
      SCROLLINFO si;
      si.fMask = SIF_ALL;
      ASSERT_TRUE(GetScrollInfo(lb->Handle(), SB_HORZ, &si));
      // The range is 0 to extent - 1, with one client width as the page.
      EXPECT_EQ(si.nMax, c.extent - 1);
      EXPECT_EQ(int(si.nPage), lb->ClientWidth());
    }
  }
  // A list made without WS_HSCROLL keeps the extent but never scrolls sideways.
  TListBox* plain = MakeList(3);
  plain->SetScrollWidth(500);
  EXPECT_EQ(plain->ScrollWidth(), 500);
  SendMessage(plain->Handle(), WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
  // The extent is stored, but a list created without WS_HSCROLL ignores the scroll command and
  // stays at 0.
  EXPECT_EQ(plain->HorzScrollPos(), 0);
  EXPECT_FALSE(GetWindowLongPtr(plain->Handle(), GWL_STYLE) & WS_HSCROLL);
}

TEST_F(ListBoxTest, HorizontalScrollingMovesTheItemsSideways) {
  auto* lb = new THScrollListBox(form);
  lb->SetParent(form);
  lb->SetBounds(10, 10, 120, 100);
  lb->SetStyle(lbOwnerDrawFixed);
  for (int i = 0; i < 3; ++i) lb->Items()->Add("Item " + std::to_string(i));
  std::vector<TRect> drawn;
  lb->OnDrawItem = [&](TWinControl*, int, const TRect& r, TOwnerDrawState) { drawn.push_back(r); };
  // An extent 100 wider than the client makes 100 the largest horizontal position.
  lb->SetScrollWidth(lb->ClientWidth() + 100);
  const int extent = lb->ScrollWidth();
  struct Case {
    int code, pos;
    int x;
  };
  // SB_PAGERIGHT at the end stays at 100, SB_LINELEFT at 0 stays at 0, and 9999 is clamped to 100.
  const std::vector<Case> cases = {
      {SB_THUMBPOSITION, 40, 40}, {SB_THUMBTRACK, 60, 60}, {SB_RIGHT, 0, 100},  {SB_PAGERIGHT, 0, 100},
      {SB_LEFT, 0, 0},            {SB_LINELEFT, 0, 0},     {SB_THUMBPOSITION, 9999, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.pos);
    SendMessage(lb->Handle(), WM_HSCROLL, MAKEWPARAM(c.code, c.pos), 0);
    EXPECT_EQ(lb->HorzScrollPos(), c.x);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    ASSERT_TRUE(GetScrollInfo(lb->Handle(), SB_HORZ, &si));
    EXPECT_EQ(si.nPos, c.x);
    // Items are offset left by the position and span the full extent.
    EXPECT_EQ(lb->ItemRect(1), (TRect{-c.x, lb->ItemHeight(), extent - c.x, 2 * lb->ItemHeight()}));
  }
  // A line step moves less than a page, and the items draw where they now are.
  SendMessage(lb->Handle(), WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), 0);
  // The line step starts from 100, which the last case left.
  const int afterLine = lb->HorzScrollPos();
  EXPECT_LT(afterLine, 100);
  EXPECT_GT(afterLine, 0);
  drawn.clear();
  s.display.RunUntilIdle();
  ASSERT_EQ(drawn.size(), 3u);
  for (const TRect& r : drawn) {
    EXPECT_EQ(r.Left, -afterLine);
    EXPECT_EQ(r.Right, extent - afterLine);
  }
  // Clicks still pick items by height alone.
  ClickAt(lb, 5, lb->ItemHeight() + 2);
  EXPECT_EQ(lb->ItemIndex(), 1);
  // Wider than the extent: nothing left to scroll, the bar goes.
  lb->SetWidth(lb->Width() + 200);
  EXPECT_EQ(lb->HorzScrollPos(), 0);
  EXPECT_FALSE(GetWindowLongPtr(lb->Handle(), GWL_STYLE) & WS_HSCROLL);
}

}  // namespace
