// The number fields of the rotate and resize dialogs offer the edit menu on
// a right click, through the real popup, as every edit of the wizard does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/uRotate.h"
#include "app/dialogs/uZoom.h"
#include "platform/rtl/text/StockTexts.h"
#include "platform/ui/menus/MenuWindow.h"
#include "platform/ui/menus/Menus.h"
#include "skin/controls/SkinBoxCtrls_Spin.h"
#include "tests/app/HeadlessForms.h"

namespace {

class DialogFieldMenuTest : public HeadlessForms {
 protected:
  void SetUp() override { SetStockLanguage(TStockLanguage::Chinese); }
  void TearDown() override { SetStockLanguage(std::nullopt); }
  // The rows of the menu a right click on `field` shows, then closed.
  std::vector<std::string> RowsOnRightClick(TWinControl* field) {
    std::vector<std::string> rows;
    After(100000, [] { EndMenu(); });  // never wait forever on a failure
    const TPoint p = field->ClientToScreen(TPoint{4, 4});
    After(10, [this, p] {
      s.display.MouseMove(p.X, p.Y);
      s.display.Click(p.X, p.Y, TMouseButton::mbRight);
    });
    After(30, [&rows] {
      if (MenuLevelCount() == 1)
        for (int i = 0; i < MenuLevelParent(0)->Count(); ++i) rows.push_back(MenuLevelParent(0)->Items(i)->Caption());
      EndMenu();
    });
    s.display.AdvanceTime(200);
    s.display.RunUntilIdle();
    EXPECT_FALSE(MenuLoopActive());
    return rows;
  }
};

const std::vector<std::string> kEditMenu = {"撤消(&U)", "-",        "剪切(&T)", "复制(&C)",
                                            "粘贴(&P)", "删除(&D)", "-",        "全选(&A)"};

TEST_F(DialogFieldMenuTest, TheRotateAndResizeFieldsShowTheEditMenu) {
  auto* rotate = new TFrm_Rotate(&app);
  rotate->Show();
  s.display.RunUntilIdle();
  EXPECT_EQ(RowsOnRightClick(rotate->NEdt_POther), kEditMenu) << "the rotate dialog's angle";
  rotate->Hide();
  auto* zoom = new TFrm_Zoom(&app);
  zoom->Show();
  s.display.RunUntilIdle();
  EXPECT_EQ(RowsOnRightClick(zoom->SE_Width->Edit()), kEditMenu) << "the resize dialog's width";
}

}  // namespace
