// The themed menu: its look's values, the measured sizes, each part of an
// owner-drawn item (side bar, selection, separator, check mark, images),
// and its drop-downs drawn in every look from the themed form's menu bar.
#include <gtest/gtest.h>

#include "platform/graphics/ImageList.h"
#include "platform/ui/controls/ToolBar.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/menus/MenuWindow.h"
#include "tests/themed/support/ThemedTestFixture.h"
#include "themed/forms/KZUForm.h"
#include "themed/forms/KZUMainMenu.h"

namespace {

using S = TkzuUIStyle;

class KZUMainMenuTest : public ThemedTest {
 protected:
  TMenuItem* Item(TkzuMainMenu* m, const std::string& caption, TMenuItem* parent = nullptr) {
    auto* i = new TMenuItem(m);
    i->SetCaption(caption);
    (parent ? parent : m->Items())->Add(i);
    return i;
  }
  // Draws one item into a fresh bitmap of the item's measured size.
  std::unique_ptr<TBitmap> Drawn(TkzuMainMenu* m, TMenuItem* item, bool selected, int width = 160) {
    // The bitmap is always 40 pixels tall and is first filled with 0x00FF00, so any pixel the
    // item's drawing leaves untouched reads as that colour and not as a menu colour.
    auto b = std::make_unique<TBitmap>(width, 40, pf24bit);
    b->Canvas()->Brush()->SetColor(0x00FF00);
    b->Canvas()->FillRect(TRect{0, 0, width, 40});
    int w = 0, h = 0;
    // MeasureItem runs first so that the draw rectangle's height is the item's measured height,
    // for example 21 for a WinXP item and 5 for a WinXP separator; the measured width is dropped
    // and the given width is used instead.
    m->MeasureItem(item, b->Canvas(), w, h);
    m->DrawItem(item, b->Canvas(), TRect{0, 0, width, h}, selected);
    return b;
  }
  // The canvas pixel goes through ColorToRGB before it is compared as a COLORREF, so expectations
  // can be written as plain RGB values.
  static COLORREF Px(TBitmap* b, int x, int y) { return COLORREF(ColorToRGB(b->Canvas()->Pixels(x, y))); }
};

// Each look sets both heights and every colour field from its own theme table. The menu is
// owner-drawn from construction and reports no images.
TEST_F(KZUMainMenuTest, LooksSetTheirValues) {
  auto* m = new TkzuMainMenu(form);
  EXPECT_TRUE(m->OwnerDraw());
  EXPECT_EQ(m->Images(), nullptr);
  struct Case {
    S look;
    int item, separator;
  };
  const Case cases[] = {{S::MacOS, 20, 12}, {S::WinXP, 21, 5}, {S::Protein, 21, 5}};
  for (const Case& k : cases) {
    // The same menu is switched from look to look, so each case also checks that the new look
    // overwrites every value the previous look left behind.
    m->SetUIStyle(k.look);
    EXPECT_EQ(m->MenuItemHeight(), k.item);
    EXPECT_EQ(m->SeparatorHeight(), k.separator);
    EXPECT_EQ(m->BarWidth, GetThemeInteger(k.look, 22));
    EXPECT_EQ(m->BarColor, GetThemeColor(k.look, 17));
    EXPECT_EQ(m->Color, GetThemeColor(k.look, 15));
    EXPECT_EQ(m->SelectedColor, GetThemeColor(k.look, 12));
    EXPECT_EQ(m->SelectedBorderColor, GetThemeColor(k.look, 11));
    EXPECT_EQ(m->SelectedFontColor, GetThemeColor(k.look, 13));
    EXPECT_EQ(m->FontColor, GetThemeColor(k.look, 16));
    EXPECT_EQ(m->SeparatorColor, GetThemeColor(k.look, 18));
    EXPECT_EQ(m->BorderColor, GetThemeColor(k.look, 2));
  }
  // MacOS keeps its heights; WinXP takes what is set.
  m->SetUIStyle(S::MacOS);
  m->SetMenuItemHeight(30);
  EXPECT_EQ(m->MenuItemHeight(), 20);
  // Setting the WinXP look first resets the height to 21, so the 30 read back comes from the
  // setter and not from the look.
  m->SetUIStyle(S::WinXP);
  m->SetMenuItemHeight(30);
  EXPECT_EQ(m->MenuItemHeight(), 30);
}

// A menu created while a Custom-look TkzuForm is on the form takes the Custom look. It also
// becomes that panel's menu without SetMenu being called.
TEST_F(KZUMainMenuTest, ACustomMenuKeepsItsConstructionValuesAndReadableText) {
  auto* panel = new TkzuForm(form);
  panel->SetUIStyle(S::Custom);
  auto* m = new TkzuMainMenu(form);
  EXPECT_EQ(m->UIStyle(), S::Custom);
  // In the Custom look a separator is as tall as an item (21), unlike the 5 pixels of WinXP.
  EXPECT_EQ(m->SeparatorHeight(), 21);
  EXPECT_EQ(m->MenuItemHeight(), 21);
  EXPECT_NE(m->FontColor, m->Color);  // white on white would hide every item
  EXPECT_EQ(panel->Menu(), m);
}

TEST_F(KZUMainMenuTest, ImagesReadNoneWhileTheInternalListIsInUse) {
  auto* m = new TkzuMainMenu(form);
  m->SetUIStyle(S::DeepBlue);
  // A TMenu reference reaches the base class's Images. Below, that view and the TkzuMainMenu
  // getter give different answers while the internal list is in use.
  TMenu& menu = *m;
  // From the start the menu's list is the internal one, holding the check
  // mark, and reads as none.
  TImageList* internal = menu.Images();
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->Count(), 1);
  EXPECT_EQ(m->Images(), nullptr);
  // So a checked item with image 0 shows the mark, not the internal list's
  // picture on a framed square.
  TMenuItem* a = Item(m, "Grid");
  a->SetChecked(true);
  a->SetImageIndex(0);
  // Pixel (2,1) is where a user image's black frame lies, as the check-mark test shows. A
  // non-black pixel there means no framed square was drawn for index 0.
  EXPECT_NE(Px(Drawn(m, a, false).get(), 2, 1), COLORREF(clBlack));
  TImageList user(nullptr);
  TBitmap red(16, 16, pf24bit);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect{0, 0, 16, 16});
  user.Add(&red, nullptr);
  // Once a user list is set, both views return it, and the same checked item with index 0 now gets
  // the black frame at (2,1).
  m->SetImages(&user);
  EXPECT_EQ(m->Images(), &user);
  EXPECT_EQ(menu.Images(), &user);
  EXPECT_EQ(Px(Drawn(m, a, false).get(), 2, 1), COLORREF(clBlack));
  // None puts the internal list back.
  m->SetImages(nullptr);
  EXPECT_EQ(m->Images(), nullptr);
  // The same internal list object is back in place, and the item again draws the mark rather than
  // a frame.
  EXPECT_EQ(menu.Images(), internal);
  EXPECT_NE(Px(Drawn(m, a, false).get(), 2, 1), COLORREF(clBlack));
}

TEST_F(KZUMainMenuTest, MeasuresHeightsAndWidthFromTheCaptionAndShortCut) {
  auto* m = new TkzuMainMenu(form);
  m->SetUIStyle(S::WinXP);
  // With the system font off, the menu's own FontName and FontSize apply. The test therefore
  // builds that font on its own canvas to predict the width.
  m->SetUseSystemFont(false);
  TMenuItem* open = Item(m, "Open");
  open->SetShortCut(ShortCut('O', ssCtrl));
  TMenuItem* line = Item(m, "-");
  TBitmap b(10, 10, pf24bit);
  TFont font;
  font.SetName(m->FontName);
  font.SetSize(m->FontSize);
  b.Canvas()->Font()->Assign(&font);
  // The expected width is the caption's text width plus the width of "Ctrl+O" plus a fixed 26 +
  // 40. For example, if "Open" measured 28 and "Ctrl+O" 38, w would be 132.
  const int expected = b.Canvas()->TextWidth("Open") + b.Canvas()->TextWidth("Ctrl+O") + 26 + 40;
  int w = 0, h = 0;
  m->MeasureItem(open, b.Canvas(), w, h);
  EXPECT_EQ(h, 21);
  EXPECT_EQ(w, expected);
  // A "-" caption makes the item a separator. Only its height is checked; w keeps whatever the
  // call leaves in it.
  m->MeasureItem(line, b.Canvas(), w, h);
  EXPECT_EQ(h, 5);
}

TEST_F(KZUMainMenuTest, DrawsSideBarBackgroundSelectionAndSeparator) {
  auto* m = new TkzuMainMenu(form);
  m->SetUIStyle(S::WinXP);
  TMenuItem* open = Item(m, "Open");
  TMenuItem* line = Item(m, "-");
  auto plain = Drawn(m, open, false);
  // x=3 lies in the side bar and x=150 in the item's body, so an unselected item reads BarColor
  // and then Color.
  EXPECT_EQ(Px(plain.get(), 3, 10), COLORREF(m->BarColor));
  EXPECT_EQ(Px(plain.get(), 150, 10), COLORREF(m->Color));
  auto selected = Drawn(m, open, true);
  // Selection covers the side bar too. The outermost pixels, both column 0 and the top-right
  // corner (159,0), carry the selection border colour.
  EXPECT_EQ(Px(selected.get(), 3, 10), COLORREF(m->SelectedColor));
  EXPECT_EQ(Px(selected.get(), 0, 10), COLORREF(m->SelectedBorderColor));
  EXPECT_EQ(Px(selected.get(), 159, 0), COLORREF(m->SelectedBorderColor));
  auto sep = Drawn(m, line, true);  // a separator is never selected
  // The separator line runs along y=2, the middle row of its 5-pixel height, from x=30 to at least
  // x=157. x=29, just left of it, stays Color, and the bar at x=3 is still drawn.
  EXPECT_EQ(Px(sep.get(), 26 + 4, 2), COLORREF(m->SeparatorColor));
  EXPECT_EQ(Px(sep.get(), 157, 2), COLORREF(m->SeparatorColor));
  EXPECT_EQ(Px(sep.get(), 26 + 3, 2), COLORREF(m->Color));
  EXPECT_EQ(Px(sep.get(), 3, 2), COLORREF(m->BarColor));
  // A disabled item is not highlighted.
  open->SetEnabled(false);
  auto disabled = Drawn(m, open, true);
  // A disabled item drawn with selected=true keeps the plain body colour at x=150.
  EXPECT_EQ(Px(disabled.get(), 150, 10), COLORREF(m->Color));
}

TEST_F(KZUMainMenuTest, CheckedItemsShowTheCheckMarkOrTheirImageOnAHighlightedSquare) {
  auto* m = new TkzuMainMenu(form);
  m->SetUIStyle(S::DeepBlue);
  TMenuItem* a = Item(m, "Grid");
  a->SetChecked(true);
  // The check mark picture: its dark stroke at the mark's place.
  TBitmap check;
  // The mark's place is found and not hard-coded: it is the first pure-black pixel (ColorToRGB of
  // 0) of the 16x16 picture, scanning rows from the top and each row from the left.
  LoadThemeBitmap("MENU_CHECKED", check);
  int cx = -1, cy = -1;
  // Both loops test cx < 0, so the scan stops at the first hit and (cx, cy) is that pixel.
  for (int y = 0; y < 16 && cx < 0; ++y)
    for (int x = 0; x < 16 && cx < 0; ++x)
      if (ColorToRGB(check.Canvas()->Pixels(x, y)) == 0) cx = x, cy = y;
  ASSERT_GE(cx, 0);
  auto marked = Drawn(m, a, false);
  // The mark is drawn with its top-left corner at (4,3) in the item, so its found pixel lands at
  // (4+cx, 3+cy).
  EXPECT_EQ(Px(marked.get(), 4 + cx, 3 + cy), COLORREF(clBlack));
  // With a user image: a black frame, the selection colour, the image.
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  TBitmap red(16, 16, pf24bit);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect{0, 0, 16, 16});
  images.Add(&red, nullptr);
  m->SetImages(&images);
  a->SetImageIndex(0);
  auto imaged = Drawn(m, a, false);
  // Even though the item is not selected, (2,1) is the black frame, (3,2) just inside it is
  // SelectedColor, and (10,10) lies within the red image.
  EXPECT_EQ(Px(imaged.get(), 2, 1), COLORREF(clBlack));
  EXPECT_EQ(Px(imaged.get(), 3, 2), COLORREF(m->SelectedColor));
  EXPECT_EQ(Px(imaged.get(), 10, 10), COLORREF(clRed));
  // An index outside the list draws no image and falls back to the mark.
  for (int bad : {-2, 1}) {
    // -2 lies below zero and 1 equals the count of the one-picture list, so both are out of range.
    // Each must show the mark at its place and no red.
    a->SetImageIndex(bad);
    auto b = Drawn(m, a, false);
    EXPECT_EQ(Px(b.get(), 4 + cx, 3 + cy), COLORREF(clBlack)) << bad;
    EXPECT_NE(Px(b.get(), 10, 10), COLORREF(clRed)) << bad;
  }
}


// The File drop-down is opened by clicking the first menu-bar button, and its window's pixels are
// read while it is open.
TEST_F(KZUMainMenuTest, AFlatMenuFramesItsDropDown) {
  TForm* f = NewForm(60, 60, 360, 260);
  auto* panel = new TkzuForm(f);
  auto* m = new TkzuMainMenu(f);
  TMenuItem* file = Item(m, "&File");
  Item(m, "&Open", file);
  m->HookItems();
  m->FlatMenu = true;
  f->Show();
  s.display.RunUntilIdle();
  COLORREF edge = 0, inside = 0;
  // The callback captures the pixels while the drop-down shows and then closes it with Escape, so
  // the expectations after ClickOn test the captured values.
  After(50, [&] {
    HWND w = MenuLevelWindow(0);
    RECT wr{};
    GetWindowRect(w, &wr);
    // At mid height, column 0 of the drop-down window is its frame and column 1 is just inside it.
    edge = s.display.PixelAt(w, 0, (wr.Bottom - wr.Top) / 2);
    inside = s.display.PixelAt(w, 1, (wr.Bottom - wr.Top) / 2);
    s.display.KeyPress(VK_ESCAPE);
  });
  ClickOn(panel->MenuBar()->Buttons(0), 5, 5);
  EXPECT_EQ(edge, COLORREF(m->BorderColor));
  EXPECT_EQ(inside, COLORREF(clWhite));
}

TEST_F(KZUMainMenuTest, DropDownsFromTheMenuBarAreOwnerDrawnInEveryLook) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  const char* const names[] = {"macos", "winxp", "deepblue", "protein", "blueglass"};
  TForm* f = NewForm(60, 60, 360, 260);
  auto* panel = new TkzuForm(f);
  auto* m = new TkzuMainMenu(f);
  TMenuItem* file = Item(m, "&File");
  // The items give the drop-down each part of the drawing: a caption with CJK text and a shortcut,
  // a separator, a checked item, a disabled item and a plain one.
  TMenuItem* open = Item(m, "&Open 打开", file);
  open->SetShortCut(ShortCut('O', ssCtrl));
  Item(m, "-", file);
  Item(m, "&Grid", file)->SetChecked(true);
  Item(m, "Disabled", file)->SetEnabled(false);
  Item(m, "E&xit", file);
  // A null parent puts Help on the top level, giving the bar the two buttons asserted below.
  Item(m, "&Help", nullptr);
  m->HookItems();
  f->Show();
  s.display.RunUntilIdle();
  ASSERT_EQ(panel->MenuBar()->ButtonCount(), 2);
  for (int li = 0; li < 5; ++li) {
    // The look is set on the panel only; the assertion that follows shows the menu takes it over.
    panel->SetUIStyle(looks[li]);
    s.display.RunUntilIdle();
    ASSERT_EQ(m->UIStyle(), looks[li]);
    bool checked = false;
    // li is captured by value. The checked flag lets the test tell, after ClickOn returns, that
    // the callback really ran while the menu was open.
    After(50, [&, li] {
      checked = true;
      // Exactly one menu level is open: the File drop-down.
      ASSERT_EQ(MenuLevelCount(), 1);
      HWND w = MenuLevelWindow(0);
      const TRect row = MenuItemScreenRect(0, open);
      // The real drop-down's row height must equal MenuItemHeight, so the measured height reaches
      // the native menu.
      EXPECT_EQ(row.Height(), m->MenuItemHeight()) << names[li];
      RECT wr{};
      GetWindowRect(w, &wr);
      // The middle row of the Open item, converted from screen to drop-down window coordinates.
      const int y = row.Top - wr.Top + row.Height() / 2;
      // Outside MacOS, the pixel 3 in from the row's right edge is the body Color and the pixel 2
      // in from its left edge is BarColor. MacOS instead matches the row's second line against
      // pixel (0,1) of the MACOS_MENU_BAR bitmap.
      if (looks[li] != S::MacOS) {
        EXPECT_EQ(s.display.PixelAt(w, row.Right - wr.Left - 3, y), COLORREF(m->Color)) << names[li];
        EXPECT_EQ(s.display.PixelAt(w, row.Left - wr.Left + 2, y), COLORREF(m->BarColor)) << names[li];
      } else {
        TBitmap bar;
        LoadThemeBitmap("MACOS_MENU_BAR", bar);
        EXPECT_EQ(s.display.PixelAt(w, row.Right - wr.Left - 3, row.Top - wr.Top + 1),
                  COLORREF(ColorToRGB(bar.Canvas()->Pixels(0, 1)))) << names[li];
      }
      SaveWindowSheet(w, std::string("themed_menu_") + names[li]);
      s.display.KeyPress(VK_ESCAPE);
    });
    ClickOn(panel->MenuBar()->Buttons(0), 5, 5);
    s.display.RunUntilIdle();
    // After each look the callback must have run and the menu loop must be over, so every look
    // starts from a closed menu.
    EXPECT_TRUE(checked) << names[li];
    EXPECT_FALSE(MenuLoopActive());
  }
}

}  // namespace
