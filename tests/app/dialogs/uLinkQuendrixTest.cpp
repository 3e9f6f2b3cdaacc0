/*
 * Checks the dialog that shows a clickable picture after a save. The fixture swaps the global link
 * opener for one that records each URL, so no browser starts. One test checks the form's caption,
 * border, size and that the picture fills it. One checks that a click on the picture opens the
 * home page once and a click outside opens nothing. One checks which keys end the modal loop.
 */
#include "app/dialogs/uLinkQuendrix.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/user/input/Input.h"
#include "tests/app/HeadlessForms.h"
#include "platform/graphics/jpeg/JPEGImage.h"

namespace {

class LinkQuendrixTest : public HeadlessForms {
 protected:
  std::vector<std::string> opened;
  // Captured when the fixture is built, before SetUp replaces the opener, so TearDown can put the
  // real one back.
  TspShellOpen saved = SkinLinkOpener();
  void SetUp() override {
    SkinLinkOpener() = [this](const std::string& url) { opened.push_back(url); };
  }
  void TearDown() override { SkinLinkOpener() = saved; }
};

TEST_F(LinkQuendrixTest, IsADialogFilledByTheLinkPicture) {
  auto* f = new TFrm_LinkQuendrix(&app);
  EXPECT_EQ(f->Caption(), "保存成功");
  EXPECT_EQ(f->BorderStyle(), bsDialog);
  EXPECT_EQ(f->ClientWidth(), 500);
  EXPECT_EQ(f->ClientHeight(), 511);
  TspSkinLinkImage* link = f->LinkImage_quendrix;
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->BoundsRect(), (TRect{0, 0, 500, 511}));
  EXPECT_TRUE(link->AutoSize());
  EXPECT_EQ(link->Cursor(), crHandPoint);
  EXPECT_EQ(link->URL, LumiqaHomePage);
  ASSERT_NE(dynamic_cast<TJPEGImage*>(link->Picture()->Graphic()), nullptr);
  EXPECT_EQ(link->Picture()->Width(), 500);
  EXPECT_EQ(link->Picture()->Height(), 511);
}

TEST_F(LinkQuendrixTest, AClickOnThePictureOpensTheWebPage) {
  auto* f = new TFrm_LinkQuendrix(&app);
  f->Show();
  s.display.RunUntilIdle();
  // The middle of the 500 by 511 picture, in screen coordinates for the simulated click.
  const TPoint p = f->LinkImage_quendrix->ClientToScreen(TPoint{250, 255});
  s.display.Click(p.X, p.Y);
  s.display.RunUntilIdle();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://lumiqa.example.org/");
  // A click beside the picture opens nothing: the form has no other room.
  s.display.Click(f->Left() - 5, f->Top() - 5);
  s.display.RunUntilIdle();
  EXPECT_EQ(opened.size(), 1u);
}

// The dialog has no button: Return and Esc close it as a user expects;
// another key leaves it up.
TEST_F(LinkQuendrixTest, ReturnAndEscCloseIt) {
  const struct {
    int key;
    TModalResult result;
  } cases[] = {{VK_RETURN, mrOk}, {VK_ESCAPE, mrCancel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto* f = new TFrm_LinkQuendrix(&app);
    // The token turns false once the form is destroyed, so the timed callbacks below can tell
    // whether f is still valid.
    auto alive = f->AliveToken();
    bool otherKeyLeftItUp = false;
    // Runs inside ShowModal's loop; Space and A must leave the dialog modal before the closing key
    // is sent at 100.
    After(50, [this, f, alive, &otherKeyLeftItUp] {
      s.display.KeyPress(VK_SPACE);
      s.display.KeyPress('A');
      s.display.RunUntilIdle();
      otherKeyLeftItUp = *alive && f->Modal();
    });
    After(100, [this, key = c.key] { s.display.KeyPress(key); });
    // A key that does not close it fails the test, never holds it.
    After(10000, [f, alive] {
      if (!*alive || !f->Modal()) return;
      ADD_FAILURE() << "the key left the dialog up";
      f->SetModalResult(mrAbort);
    });
    // ShowModal returns the result the key set: mrOk for Return, mrCancel for Esc.
    EXPECT_EQ(f->ShowModal(), c.result);
    EXPECT_TRUE(otherKeyLeftItUp);
    delete f;
  }
}

}  // namespace
