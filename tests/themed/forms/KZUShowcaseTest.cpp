// A themed form holding every themed control, made afresh in each look:
// the controls take the form panel's look and colours. With
// LUMIQA_SNAPSHOT_DIR set, one sheet per look is written there to be
// looked at as a user would see the form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/containers/StringList.h"
#include "platform/ui/controls/ToolBar.h"
#include "platform/ui/menus/Menus.h"
#include "tests/themed/support/ThemedTestFixture.h"
#include "themed/bars/KZUProgressBar.h"
#include "themed/bars/KZUScrollBar.h"
#include "themed/bars/KZUToolBar.h"
#include "themed/bars/KZUTrackBar.h"
#include "themed/buttons/KZUButton.h"
#include "themed/forms/KZUForm.h"
#include "themed/forms/KZUMainMenu.h"
#include "themed/lists/KZUColorBox.h"
#include "themed/lists/KZUComboBox.h"
#include "themed/lists/KZUEdit.h"
#include "themed/lists/KZUFontComboBox.h"
#include "themed/lists/KZUGrid.h"
#include "themed/lists/KZUListBox.h"
#include "themed/lists/KZUMemo.h"
#include "themed/panels/KZUGroupBox.h"
#include "themed/tabs/KZUPageControl.h"
#include "themed/tabs/KZUTabControl.h"

namespace {

using S = TkzuUIStyle;

// The fixture keeps the current look's form and TkzuForm panel so that Put, Menu and Fill work on
// the same pair; the test replaces both in each round.
class KZUShowcaseTest : public ThemedTest {
 protected:
  TForm* f = nullptr;
  TkzuForm* panel = nullptr;

  // Placed on the panel below its title and menu bars, or inside another
  // control as given.
  template <class T>
  T* Put(TWinControl* parent, int x, int y, int w, int h) {
    // Every control is created with the form as owner, whatever its parent; the test frees only
    // the form.
    T* c = new T(f);
    c->SetParent(parent);
    // Only children placed straight on the panel are moved down, to the menu bar's bottom plus 8;
    // inside a group box or tab sheet, y is used as given. For example, with a bar at top 30 and
    // 22 tall, y=10 becomes 70.
    const int top = parent == panel ? panel->MenuBar()->Top() + panel->MenuBar()->Height() + 8 : 0;
    c->SetBounds(x, y + top, w, h);
    return c;
  }
  // This builds three top items, each with one Open item, the first with a CJK caption and an
  // accelerator. The test calls this before Show, and Fill runs after the form is shown and idle,
  // so Put reads the laid-out bar.
  void Menu() {
    auto* m = new TkzuMainMenu(f);
    for (const char* top : {"文件(&F)", "&Edit", "&Help"}) {
      auto* item = new TMenuItem(m);
      item->SetCaption(top);
      auto* sub = new TMenuItem(m);
      sub->SetCaption("&Open");
      item->Add(sub);
      m->Items()->Add(item);
    }
    panel->SetMenu(m);
  }
  // Every themed control on the panel, laid out in three columns.
  // The looks the controls took.
  std::vector<S> Fill() {
    TWinControl* p = panel;
    auto* apply = Put<TkzuButton>(p, 10, 10, 100, 27);
    apply->SetCaption("应用 Apply");
    auto* off = Put<TkzuButton>(p, 120, 10, 100, 27);
    off->SetCaption("Disabled");
    off->SetEnabled(false);
    auto* keep = Put<TkzuCheckBox>(p, 10, 48, 110, 20);
    keep->SetCaption("保持比例");
    auto* on = Put<TkzuCheckBox>(p, 120, 48, 110, 20);
    on->SetCaption("Checked");
    on->SetChecked(true);
    auto* rotate = Put<TkzuRadioButton>(p, 10, 74, 110, 20);
    rotate->SetCaption("旋转 Rotate");
    auto* flip = Put<TkzuRadioButton>(p, 120, 74, 110, 20);
    flip->SetCaption("Flip");
    flip->SetChecked(true);
    auto* progress = Put<TkzuProgressBar>(p, 10, 104, 210, 12);
    progress->SetPosition(60);
    auto* full = Put<TkzuProgressBar>(p, 10, 122, 210, 12);
    full->SetPosition(100);
    auto* track = Put<TkzuTrackBar>(p, 10, 142, 210, 30);
    track->SetPosition(40);
    auto* group = Put<TkzuGroupBox>(p, 10, 180, 210, 70);
    group->SetCaption("分组 Group");
    auto* inside = Put<TkzuCheckBox>(group, 12, 28, 150, 20);
    inside->SetCaption("Inside the group");
    auto* checks = Put<TkzuCheckGroup>(p, 10, 258, 210, 80);
    checks->SetCaption("复选 Checks");
    for (const char* item : {"Sharpen", "去噪 Denoise", "Smooth"}) checks->Items()->Add(item);
    // The toolbar is placed by hand: alignment is cleared so SetBounds holds, and its top is the
    // check group's bottom plus 8, which already includes Put's offset.
    auto* tools = new TkzuToolBar(f);
    tools->SetParent(p);
    tools->SetAlign(alNone);
    tools->SetBounds(10, checks->Top() + checks->Height() + 8, 210, 44);
    tools->SetShowCaptions(true);
    for (const char* caption : {"打开", "Save"}) {
      auto* t = new TToolButton(f);
      t->SetCaption(caption);
      t->SetParent(tools);
    }

    auto* edit = Put<TkzuEdit>(p, 240, 10, 180, 22);
    edit->SetText("编辑 Edit text");
    auto* combo = Put<TkzuComboBox>(p, 240, 40, 180, 22);
    combo->Items()->Add("组合 Combo item");
    combo->SetItemIndex(0);
    auto* colours = Put<TkzuColorBox>(p, 240, 70, 180, 24);
    auto* fonts = Put<TkzuFontComboBox>(p, 240, 102, 180, 24);
    auto* list = Put<TkzuListBox>(p, 240, 134, 180, 100);
    for (int i = 0; i < 30; ++i) list->Items()->Add("列表 List item " + std::to_string(i));
    // The bar's own position and size from Put are not used here; linking it to the list places it
    // at the list's right edge.
    auto* listBar = Put<TkzuScrollBar>(p, 0, 0, 17, 100);
    list->SetVScrollBar(listBar);
    auto* memo = Put<TkzuMemo>(p, 240, 242, 180, 100);
    memo->SetWordWrap(false);
    for (int i = 0; i < 20; ++i) memo->Lines()->Add("备忘 A memo line running past the right edge " + std::to_string(i));
    auto* memoV = Put<TkzuScrollBar>(p, 0, 0, 17, 100);
    auto* memoH = Put<TkzuScrollBar>(p, 0, 0, 100, 17);
    memo->SetVScrollBar(memoV);
    memo->SetHScrollBar(memoH);
    auto* alone = Put<TkzuScrollBar>(p, 430, 10, 17, 200);
    alone->SetPageSize(30);
    alone->SetPosition(40);
    auto* across = Put<TkzuScrollBar>(p, 240, 352, 200, 17);
    across->SetOrientation(kzuHorizontal);
    // SetBounds runs again after the orientation change, so the bar ends up 200 by 17 at the top
    // Put gave it.
    across->SetBounds(240, across->Top(), 200, across->Height());
    across->SetLineButton(150);

    auto* tabs = Put<TkzuTabControl>(p, 460, 10, 300, 80);
    // The tab list is cleared first so that only the two added tabs show.
    tabs->Tabs()->Clear();
    tabs->Tabs()->Add("常规 General");
    tabs->Tabs()->Add("Second");
    tabs->SetTabIndex(0);
    auto* pages = Put<TkzuPageControl>(p, 460, 98, 300, 120);
    for (const char* caption : {"尺寸 Size", "Colour"}) {
      auto* sheet = new TkzuTabSheet(f);
      sheet->SetCaption(caption);
      sheet->SetParent(pages);
      // Its parent is the sheet and not the panel, so Put adds no menu-bar offset.
      auto* b = Put<TkzuButton>(sheet, 12, 12, 120, 27);
      b->SetCaption(std::string("On ") + caption);
    }
    auto* grid = Put<TkzuStringGrid>(p, 460, 226, 300, 100);
    grid->SetColCount(4);
    grid->SetRowCount(4);
    grid->SetDefaultColWidth(70);
    grid->SetDefaultRowHeight(22);
    grid->SetCells(1, 0, "名称");
    grid->SetCells(2, 0, "Size");
    grid->SetCells(1, 1, "照片.jpg");
    grid->SetCells(2, 1, "1024");
    grid->SetCells(1, 2, "Selected");
    auto* tree = Put<TkzuTreeView>(p, 460, 334, 145, 70);
    TTreeNode* root = tree->Items()->Add(nullptr, "图片 Pictures");
    tree->Items()->AddChild(root, "Holiday");
    root->Expand(false);
    auto* view = Put<TkzuListView>(p, 615, 334, 145, 70);
    view->Items()->Add()->SetCaption("项目 Item");
    (void)colours;
    (void)fonts;
    // These are the looks of twelve of the controls; a mismatch is reported by its index into this
    // list.
    return {apply->UIStyle(), keep->UIStyle(),  rotate->UIStyle(), progress->UIStyle(), track->UIStyle(),
            checks->UIStyle(), tools->UIStyle(), combo->UIStyle(),  alone->UIStyle(),    tabs->UIStyle(),
            pages->UIStyle(),  grid->UIStyle()};
  }
};

TEST_F(KZUShowcaseTest, EveryControlOnAThemedFormInEveryLook) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  const char* const names[] = {"macos", "winxp", "deepblue", "protein", "blueglass"};
  for (int li = 0; li < 5; ++li) {
    f = NewForm(60, 40, 790, 500);
    panel = new TkzuForm(f);
    // The look is set on the panel before any control exists, so each control has to take it when
    // it is placed.
    panel->SetUIStyle(looks[li]);
    panel->SetCaption("人像修饰 Portrait — " + std::string(names[li]));
    Menu();
    f->Show();
    s.display.RunUntilIdle();
    const std::vector<S> looked = Fill();
    s.display.RunUntilIdle();
    for (size_t i = 0; i < looked.size(); ++i) EXPECT_EQ(looked[i], looks[li]) << names[li] << " " << i;
    // The form's left edge at mid height must show the panel's BorderColor.
    EXPECT_EQ(AtIn(f, f, 0, f->ClientHeight() / 2), COLORREF(panel->BorderColor())) << names[li];
    SaveWindowSheet(f->Handle(), std::string("themed_showcase_") + names[li]);
    // The whole form is freed and the display run idle before the next look builds a new one.
    delete f;
    s.display.RunUntilIdle();
  }
}

}  // namespace
