// The skinned message box: its layout, texts and roles, MessageDlg answered
// by mouse and by keys, with and without skins, and snapshots of each kind
// (to $LUMIQA_SNAPSHOT_DIR) in the wizard's set-up.
#include <gtest/gtest.h>

#include <algorithm>

#include <set>

#include "platform/gdi/GdiTypes.h"
#include "skin/controls/spMessages.h"
#include "skin/engine/SkinStrings.h"
#include "skin/windows/Brenvale.h"
#include "tests/skin/controls/SkinControlsTestSupport.h"

using namespace skinctl;

namespace {

// None draws everything in the default look, Fixture skins both the frame and the controls with
// the fixture skin, and Wizard loads the wizard's skin for the frame only.
enum class TSkinSetup { None, Fixture, Wizard };

class SkinMessageTest : public SkinControlsTest {
 protected:
  TspSkinMessage* box = nullptr;

  void SetUp() override {
    SkinControlsTest::SetUp();
    // The box, owned by the form, holds the two fonts that Build and MessageDlg hand to every
    // dialog.
    box = new TspSkinMessage(form);
    // The wizard's fonts: SimSun 14 pixels in GB2312.
    for (TFont* f : {box->DefaultFont(), box->DefaultButtonFont()}) {
      f->SetName("宋体");
      f->SetHeight(14);
      f->SetCharset(GB2312_CHARSET);
    }
  }
  void UseSkin(TSkinSetup setup) {
    // None changes nothing, so an earlier skin stays in place; tests list their no-skin cases
    // before any skinned ones.
    if (setup == TSkinSetup::None) return;
    if (setup == TSkinSetup::Fixture) {
      LoadFixtureSkin();
      box->SetCtrlSkinData(skin);
    } else {
      // The wizard's skin becomes only the frame skin; the control skin keeps whatever was set
      // before, so after a Fixture case the controls stay skinned.
      skin = new TspSkinData(form);
      ASSERT_TRUE(skin->LoadFromFile(kWizardSkin)) << skin->LastLoadError;
    }
    box->SetSkinData(skin);
  }
  // Builds the dialog directly, without showing it, from the box's fonts and skins, with stdlabel
  // for the text and button for the buttons; the caller owns the form.
  TspMessageForm* Build(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    return CreateSkinMessageForm(msg, type, buttons, kSpMessageDefaultPos, kSpMessageDefaultPos, 200, false, false,
                                 true, box->DefaultButtonFont(), box->DefaultFont(), "stdlabel", "button",
                                 box->CtrlSkinData(), box->SkinData());
  }
  // Runs fn on the dialog once it is shown.
  // A dialog still up a while later fails the test and is closed, so a
  // missed press never hangs the run.
  void OnDialog(std::function<void(TForm* dialog)> fn) {
    // MessageDlg blocks in its modal loop, so the work is queued on the clock beforehand and runs
    // once the dialog is the active modal form.
    After(100, [fn] {
      TForm* dialog = Screen->ActiveForm();
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(dialog->Modal());
      ASSERT_EQ(dialog->ClassName(), "TspMessageForm");
      fn(dialog);
    });
    // Any message form still modal after 3 seconds is reported and ended with a non-zero modal
    // result, so the blocked MessageDlg returns.
    After(3000, [] {
      for (int i = 0; i < Screen->CustomFormCount(); ++i)
        if (auto* d = Screen->CustomForms(i); d->ClassName() == "TspMessageForm" && d->Modal()) {
          ADD_FAILURE() << "the dialog did not close";
          d->SetModalResult(-1);
        }
    });
  }
  static TspSkinButton* ButtonOf(TForm* d, const char* name) {
    // Null when the dialog has no component of that name or it is not a skin button.
    return dynamic_cast<TspSkinButton*>(d->FindComponent(name));
  }
  // The whole window as shown, as a bitmap (saved as PNG when
  // $LUMIQA_SNAPSHOT_DIR is set).
  void WindowSnapshot(TForm* d, TBitmap& b, const std::string& name) {
    // The bitmap spans the whole window, frame included, and is filled pixel by pixel from what
    // the display shows.
    b.SetPixelFormat(pf24bit);
    b.SetSize(d->Width(), d->Height());
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) b.Canvas()->SetPixels(x, y, TColor(s.display.PixelAt(d->Handle(), x, y)));
    if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR"))
      SaveBitmapForDebug(b, std::string(dir) + "/" + name + ".png");
  }
  // Distinct colours of a control's area in the window bitmap.
  static int Colours(TForm* d, const TBitmap& b, TControl* c) {
    std::set<TColor> seen;
    // The control's client origin on screen, less the window's screen corner, gives its place in
    // the window bitmap.
    const TPoint o = c->ClientToScreen(TPoint{0, 0});
    RECT wr{};
    GetWindowRect(d->Handle(), &wr);
    for (int y = 0; y < c->Height(); ++y)
      for (int x = 0; x < c->Width(); ++x)
        seen.insert(const_cast<TBitmap&>(b).Canvas()->Pixels(o.X - wr.Left + x, o.Y - wr.Top + y));
    return int(seen.size());
  }
};

TEST_F(SkinMessageTest, MessageDlgReturnsTheButtonClicked) {
  struct TCase {
    TSkinSetup skin;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* press;
    int result;
  };
  // Results are modal results: 6 Yes, 7 No, 1 OK, 5 Ignore, 2 Cancel. Cases run None, Fixture,
  // Wizard because UseSkin cannot remove a skin.
  const TCase cases[] = {
      {TSkinSetup::None, mtWarning, mbYesNo, "Yes", 6},
      {TSkinSetup::None, mtWarning, mbYesNo, "No", 7},
      {TSkinSetup::None, mtError, TMsgDlgButtons{mbOK}, "OK", 1},
      {TSkinSetup::None, mtConfirmation, mbAbortRetryIgnore, "Ignore", 5},
      {TSkinSetup::Fixture, mtWarning, mbYesNo, "No", 7},
      {TSkinSetup::Fixture, mtInformation, mbOKCancel, "Cancel", 2},
      {TSkinSetup::Wizard, mtWarning, mbYesNo, "Yes", 6},
      {TSkinSetup::Wizard, mtInformation, TMsgDlgButtons{mbOK}, "OK", 1},
  };
  Show();
  TSkinSetup loaded = TSkinSetup::None;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.press);
    // The skin is loaded only when the setup changes, so consecutive cases share one.
    if (c.skin != loaded) {
      UseSkin(c.skin);
      loaded = c.skin;
    }
    OnDialog([&](TForm* d) {
      TspSkinButton* b = ButtonOf(d, c.press);
      ASSERT_NE(b, nullptr);
      // The button's centre on screen, where the move, press and release are sent with Idle
      // between them.
      const TPoint p = b->ClientToScreen(TPoint{b->Width() / 2, b->Height() / 2});
      s.display.MouseMove(p.X, p.Y);
      Idle();
      s.display.MouseDown(p.X, p.Y);
      Idle();
      s.display.MouseUp(p.X, p.Y);
    });
    EXPECT_EQ(box->MessageDlg("要继续吗？", c.type, c.buttons, 0), c.result);
    EXPECT_EQ(Screen->ActiveForm(), form);  // the dialog is gone
  }
}

TEST_F(SkinMessageTest, MessageDlgAnswersEnterEscapeAndMnemonics) {
  struct TCase {
    TSkinSetup skin;
    TMsgDlgButtons buttons;
    int key;
    int result;
  };
  // Enter answers with the default button and Escape with the cancel one: No for Yes/No, OK when
  // OK is alone, Cancel for OK/Cancel; N and Y pick buttons by their mnemonics.
  const TCase cases[] = {
      {TSkinSetup::None, mbYesNo, VK_RETURN, 6},
      {TSkinSetup::None, mbYesNo, VK_ESCAPE, 7},
      {TSkinSetup::None, mbYesNo, 'N', 7},
      {TSkinSetup::None, mbYesNo, 'Y', 6},
      {TSkinSetup::None, TMsgDlgButtons{mbOK}, VK_RETURN, 1},
      {TSkinSetup::None, TMsgDlgButtons{mbOK}, VK_ESCAPE, 1},
      {TSkinSetup::None, mbOKCancel, VK_ESCAPE, 2},
      {TSkinSetup::Wizard, mbYesNo, VK_RETURN, 6},
      {TSkinSetup::Wizard, mbYesNo, VK_ESCAPE, 7},
      {TSkinSetup::Wizard, TMsgDlgButtons{mbOK}, VK_RETURN, 1},
  };
  Show();
  TSkinSetup loaded = TSkinSetup::None;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.skin != loaded) {
      UseSkin(c.skin);
      loaded = c.skin;
    }
    OnDialog([&](TForm*) { s.display.KeyPress(c.key); });
    EXPECT_EQ(box->MessageDlg("保存修改吗？", mtWarning, c.buttons, 0), c.result);
  }
}

TEST_F(SkinMessageTest, TabMovesTheFocusAndEnterPressesTheFocusedButton) {
  Show();
  OnDialog([&](TForm* d) {
    TspSkinButton* no = ButtonOf(d, "No");
    // At most three Tabs, stopping as soon as No holds the focus, so Enter then presses No rather
    // than the default Yes.
    for (int i = 0; i < 3 && !no->Focused(); ++i) {
      s.display.KeyPress(VK_TAB);
      Idle();
    }
    EXPECT_TRUE(no->Focused());
    s.display.KeyPress(VK_RETURN);
  });
  EXPECT_EQ(box->MessageDlg("?", mtWarning, mbYesNo, 0), 7);
}

TEST_F(SkinMessageTest, LayoutOfTheDialog) {
  struct TCase {
    TSkinSetup skin;
    std::string msg;
    TMsgDlgButtons buttons;
    int buttonHeight;
  };
  const TCase cases[] = {
      {TSkinSetup::None, "短", mbYesNo, 25},
      {TSkinSetup::None, "一行很长很长的文字，比按钮那一行宽得多得多得多得多得多得多", mbYesNo, 25},
      {TSkinSetup::None, "两行\n文字", TMsgDlgButtons{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry}, 25},
      {TSkinSetup::None, "没有按钮的对话框，文字要长一些", TMsgDlgButtons{}, 25},
      // The fixture's button description is 20 pixels high.
      {TSkinSetup::Fixture, "有皮肤", mbYesNo, 20},
  };
  TSkinSetup loaded = TSkinSetup::None;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.msg);
    if (c.skin != loaded) {
      UseSkin(c.skin);
      loaded = c.skin;
    }
    std::unique_ptr<TspMessageForm> d(Build(c.msg, mtWarning, c.buttons));
    ASSERT_NE(d->DSF, nullptr);
    EXPECT_EQ(FindController(d.get()), d->DSF);
    EXPECT_EQ(d->DSF->BorderIcons(), 0u);
    EXPECT_FALSE(d->DSF->Sizeable);
    EXPECT_EQ(d->BorderStyle(), bsDialog);
    EXPECT_TRUE(d->KeyPreview);
    EXPECT_EQ(d->Position(), poScreenCenter);
    TspSkinStdLabel* label = d->Message;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), c.msg);
    EXPECT_EQ(label->Left(), 50);
    EXPECT_EQ(label->Top(), 15);
    EXPECT_GT(label->Width(), 0);
    auto* image = dynamic_cast<TImage*>(d->FindComponent("Image"));
    ASSERT_NE(image, nullptr);
    // The 32x32 image sits at x 5, centred on the label's middle but never above y 10: a 14-high
    // label gives 15 + 7 - 16 = 6, raised to 10.
    EXPECT_EQ(image->BoundsRect(), (TRect{5, std::max(10, 15 + label->Height() / 2 - 16), 37,
                                          std::max(10, 15 + label->Height() / 2 - 16) + 32}));
    // Client height is the label plus the button height plus 50 pixels of margins.
    EXPECT_EQ(d->ClientHeight(), c.buttonHeight + label->Height() + 50);
    int n = 0;
    for (int b = mbYes; b <= mbHelp; ++b) n += c.buttons.Contains(TMsgDlgBtn(b)) ? 1 : 0;
    // Each button takes 80 pixels, less the last gap of 10: two buttons make a 150-wide row, none
    // a zero-wide one.
    const int row = n ? 80 * n - 10 : 0;
    const int right = 50 + label->Width();
    // The wider of the button row and the label's right edge, plus 40: a 100-wide label (right
    // edge 150) with two buttons gives 150 + 40 = 190.
    const int wanted = row < right ? right + 40 : row + 40;
    const int frame = d->Width() - d->ClientWidth();
    // Adding the frame and clamping between the controller's minimum and maximum frame widths
    // gives the expected window width.
    const int limited = std::max(std::min(wanted + frame, d->DSF->MaxFrameWidth()), d->DSF->MinFrameWidth());
    EXPECT_EQ(d->Width(), limited);
    // The row is centred in the client; each present button is 70 wide, 10 above the bottom, and
    // the next starts 80 further right.
    int x = (d->ClientWidth() - row) / 2;
    int seen = 0;
    for (int b = mbYes; b <= mbHelp; ++b) {
      // Names follow the button enumeration from mbYes, so names[b] is the component name of
      // button b.
      static const char* const names[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry",
                                          "Ignore", "All", "NoToAll", "YesToAll", "Help"};
      TspSkinButton* button = ButtonOf(d.get(), names[b]);
      if (!c.buttons.Contains(TMsgDlgBtn(b))) {
        EXPECT_EQ(button, nullptr) << names[b];
        continue;
      }
      ASSERT_NE(button, nullptr) << names[b];
      ++seen;
      EXPECT_EQ(button->BoundsRect(),
                (TRect{x, d->ClientHeight() - c.buttonHeight - 10, x + 70, d->ClientHeight() - 10}))
          << names[b];
      EXPECT_EQ(button->DefaultHeight(), c.buttonHeight);
      EXPECT_TRUE(button->CanFocused());
      EXPECT_EQ(button->SkinDataName(), "button");
      x += 80;
    }
    EXPECT_EQ(seen, n);
  }
}

// A long text is broken into lines: the box stays within two thirds of the
// work area and the text within the box.
TEST_F(SkinMessageTest, ALongTextIsLimitedToTheWorkAreaWidth) {
  std::string msg;
  for (int i = 0; i < 200; ++i) msg += "很长";
  std::unique_ptr<TspMessageForm> d(Build(msg, mtError, TMsgDlgButtons{mbOK}));
  EXPECT_LE(d->Width(), Screen->WorkAreaRect().Width() * 2 / 3);
  EXPECT_LE(d->Message->Left() + d->Message->Width(), d->ClientWidth());
  // The width stays within two thirds of the work area, and the builder only inserts newlines:
  // removing them gives back the text unchanged.
  EXPECT_NE(d->Message->Caption().find('\n'), std::string::npos);
  std::string joined = d->Message->Caption();
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_EQ(joined, msg);
  // The OK button stays centred in what is left.
  TspSkinButton* ok = ButtonOf(d.get(), "OK");
  EXPECT_EQ(ok->Left(), (d->ClientWidth() - 70) / 2);
}

TEST_F(SkinMessageTest, CaptionsRolesAndTextsOfEachKind) {
  app.SetTitle("照片美化");
  struct TCase {
    TMsgDlgType type;
    const char* caption;
    bool icon;
  };
  // mtCustom takes the application's title as its caption and shows no icon; the other kinds have
  // fixed captions and an icon.
  const TCase cases[] = {{mtWarning, "Warning", true},
                         {mtError, "Error", true},
                         {mtInformation, "Information", true},
                         {mtConfirmation, "Confirm", true},
                         {mtCustom, "照片美化", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.caption);
    std::unique_ptr<TspMessageForm> d(Build("文字", c.type, mbYesNoCancel));
    EXPECT_EQ(d->Caption(), c.caption);
    auto* image = dynamic_cast<TImage*>(d->FindComponent("Image"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(!image->Picture()->Icon()->Empty(), c.icon);
  }
  struct TRoles {
    TMsgDlgButtons buttons;
    const char* def;
    const char* cancel;
  };
  // For Abort/Retry/Ignore, Retry is the default and no button cancels; in the other sets the
  // first button is the default and the last the cancel one, OK being both when alone.
  for (const TRoles& r : {TRoles{mbYesNo, "Yes", "No"}, TRoles{TMsgDlgButtons{mbOK}, "OK", "OK"},
                          TRoles{mbOKCancel, "OK", "Cancel"}, TRoles{mbYesNoCancel, "Yes", "Cancel"},
                          TRoles{mbAbortRetryIgnore, "Retry", nullptr}}) {
    SCOPED_TRACE(r.def);
    std::unique_ptr<TspMessageForm> d(Build("?", mtConfirmation, r.buttons));
    for (int i = 0; i < d->ComponentCount(); ++i) {
      auto* b = dynamic_cast<TspSkinButton*>(d->Components(i));
      if (!b) continue;
      EXPECT_EQ(b->Default(), b->Name() == r.def) << b->Name();
      EXPECT_EQ(b->Cancel, r.cancel && b->Name() == r.cancel) << b->Name();
    }
  }
  struct TText {
    TMsgDlgBtn button;
    const char* name;
    const char* caption;
    TModalResult result;
  };
  // OK and Cancel show built-in texts without a mnemonic, the others carry one; Help's modal
  // result is 0, so pressing it does not end the dialog.
  const TText texts[] = {{mbYes, "Yes", "&Yes", 6},          {mbNo, "No", "&No", 7},
                         {mbOK, "OK", "确定", 1},             {mbCancel, "Cancel", "取消", 2},
                         {mbAbort, "Abort", "&Abort", 3},    {mbRetry, "Retry", "&Retry", 4},
                         {mbIgnore, "Ignore", "&Ignore", 5}, {mbAll, "All", "&All", 8},
                         {mbNoToAll, "NoToAll", "N&oToAll", 9}, {mbYesToAll, "YesToAll", "&YesToAll", 10},
                         {mbHelp, "Help", "&Help", 0}};
  std::unique_ptr<TspMessageForm> d(Build("?", mtInformation,
                                          TMsgDlgButtons{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll,
                                                         mbNoToAll, mbYesToAll, mbHelp}));
  for (const TText& t : texts) {
    TspSkinButton* b = ButtonOf(d.get(), t.name);
    ASSERT_NE(b, nullptr) << t.name;
    EXPECT_EQ(b->Caption(), t.caption);
    EXPECT_EQ(b->ModalResult, t.result) << t.name;
  }
}

TEST_F(SkinMessageTest, ResourceStringsOfTheControlSkinReplaceTheBuiltInTexts) {
  UseSkin(TSkinSetup::Fixture);
  // Resource strings attached to the control skin replace the built-in caption and button texts of
  // dialogs built afterwards.
  auto* strings = new TspResourceStrData(form);
  TStringList lines;
  lines.Add("MSG_BTN_YES=是(&Y)");
  lines.Add("MSG_CAP_WARNING=警告");
  strings->SetResStrings(&lines);
  skin->SetResourceStrData(strings);
  std::unique_ptr<TspMessageForm> d(Build("?", mtWarning, mbYesNo));
  EXPECT_EQ(d->Caption(), "警告");
  EXPECT_EQ(ButtonOf(d.get(), "Yes")->Caption(), "是(&Y)");
  // A key the table lacks shows empty, with no fall-back.
  EXPECT_EQ(ButtonOf(d.get(), "No")->Caption(), "");
}

TEST_F(SkinMessageTest, TheHelpButtonAsksForTheDialogsHelpContext) {
  Show();
  OnDialog([&](TForm* d) {
    ButtonOf(d, "Help")->ButtonClick();
    // The Help button leaves the dialog open, so it is ended here for MessageDlg to return.
    d->SetModalResult(mrCancel);
  });
  box->MessageDlg("?", mtInformation, TMsgDlgButtons{mbOK, mbHelp}, 42);
  // The help context passed to MessageDlg, 42, is the one the application was asked for.
  EXPECT_EQ(app.LastHelpContext(), 42);
}

TEST_F(SkinMessageTest, RemovedSkinDataIsForgotten) {
  UseSkin(TSkinSetup::Fixture);
  ASSERT_EQ(box->SkinData(), skin);
  ASSERT_EQ(box->CtrlSkinData(), skin);
  // Deleting the skin must clear both of the box's references; a dialog shown afterwards still
  // works in the default look and returns OK's result.
  delete skin;
  skin = nullptr;
  EXPECT_EQ(box->SkinData(), nullptr);
  EXPECT_EQ(box->CtrlSkinData(), nullptr);
  Show();
  OnDialog([&](TForm* d) { d->SetModalResult(mrOk); });
  EXPECT_EQ(box->MessageDlg("?", mtInformation, TMsgDlgButtons{mbOK}, 0), 1);
}

// The dialog's frame is the controller's around the client the builder
// asked for, and its caption shows the dialog's caption text: with the
// wizard's skin in the caption's white, without a skin in the default
// look's caption font colour.
TEST_F(SkinMessageTest, TheFrameSurroundsTheClientAndShowsTheCaptionText) {
  struct TCase {
    TSkinSetup setup;
    TColor text;
    TRect client;  // the client's place in the window, less the window's size
  };
  // Margins of the client inside the window, left, top (the caption band), right and bottom: 3,
  // 22, 3, 3 without a skin and 4, 30, 4, 4 with the wizard's.
  const TCase cases[] = {
      {TSkinSetup::None, TColor(ColorToRGB(clBtnText)), TRect{3, 22, 3, 3}},
      {TSkinSetup::Wizard, TColor(0x00FFFFFF), TRect{4, 30, 4, 4}},
  };
  Show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.setup == TSkinSetup::None ? "no skin" : "wizard's skin");
    UseSkin(c.setup);
    std::unique_ptr<TspMessageForm> d(Build("当前图片尚未保存，是否保存？", mtWarning, mbYesNo));
    d->Show();
    Idle();
    RECT wr{}, cr{};
    GetWindowRect(d->Handle(), &wr);
    GetClientRect(d->Handle(), &cr);
    POINT o{0, 0};
    ClientToScreen(d->Handle(), &o);
    EXPECT_EQ(o.X - wr.Left, c.client.Left);
    EXPECT_EQ(o.Y - wr.Top, c.client.Top);
    // The right margin is the window width less the client width less the left margin; the bottom
    // one likewise.
    EXPECT_EQ(wr.Right - wr.Left - cr.Right - c.client.Left, c.client.Right);
    EXPECT_EQ(wr.Bottom - wr.Top - cr.Bottom - c.client.Top, c.client.Bottom);
    // The buttons lie inside the client.
    TspSkinButton* no = ButtonOf(d.get(), "No");
    ASSERT_NE(no, nullptr);
    EXPECT_LE(no->Left() + no->Width(), cr.Right);
    EXPECT_LE(no->Top() + no->Height(), cr.Bottom);
    // Counts pixels of the caption text colour in the band above the client, leaving out the last
    // 40 columns.
    auto textPixels = [&] {
      int n = 0;
      // Left of the close button.
      for (int y = 0; y < c.client.Top; ++y)
        for (int x = 0; x < wr.Right - wr.Left - 40; ++x)
          if (TColor(s.display.PixelAt(d->Handle(), x, y)) == c.text) ++n;
      return n;
    };
    EXPECT_GT(textPixels(), 20);
    // Without a caption the same colour is gone from the band: it was the
    // text's.
    d->SetCaption("");
    Idle();
    EXPECT_EQ(textPixels(), 0);
  }
}

// Each kind as the wizard shows it (frame from its skin, controls in their
// default look, SimSun texts) and without any skin. Looked at as PNGs; the
// checks: icon, text and buttons are drawn, and the text lies in the label.
TEST_F(SkinMessageTest, SnapshotsOfEachKind) {
  struct TCase {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* name;
    const char* msg;
  };
  const TCase cases[] = {
      {mtWarning, mbYesNo, "warning", "当前图片尚未保存，是否保存？"},
      {mtError, TMsgDlgButtons{mbOK}, "error", "无法打开文件：photo.jpg"},
      {mtInformation, TMsgDlgButtons{mbOK}, "information", "图片已保存。"},
      {mtConfirmation, mbOKCancel, "confirmation", "确定要放弃修改吗？"},
  };
  Show();
  for (TSkinSetup setup : {TSkinSetup::None, TSkinSetup::Wizard}) {
    UseSkin(setup);
    const std::string prefix = setup == TSkinSetup::None ? "msg_default_" : "msg_wizard_";
    for (const TCase& c : cases) {
      SCOPED_TRACE(prefix + c.name);
      bool looked = false;
      OnDialog([&](TForm* d) {
        Idle();
        TBitmap b;
        WindowSnapshot(d, b, prefix + c.name);
        auto* m = dynamic_cast<TspMessageForm*>(d);
        ASSERT_NE(m, nullptr);
        // The skinned frame is in use only in the wizard's setup.
        EXPECT_EQ(m->DSF->SkinApplied && m->DSF->SkinFrameUsable(), setup == TSkinSetup::Wizard);
        // Background and the glyph's two colours at least.
        EXPECT_GE(Colours(d, b, dynamic_cast<TControl*>(d->FindComponent("Image"))), 3);
        // A label with text shows more than one colour, and each button more than two.
        EXPECT_GT(Colours(d, b, m->Message), 1);
        for (int i = 0; i < d->ComponentCount(); ++i)
          if (auto* button = dynamic_cast<TspSkinButton*>(d->Components(i))) EXPECT_GT(Colours(d, b, button), 2);
        looked = true;
        d->SetModalResult(mrCancel);
      });
      box->MessageDlg(c.msg, c.type, c.buttons, 0);
      // Fails if the dialog ended before the snapshot callback ran.
      EXPECT_TRUE(looked);
    }
  }
}

}  // namespace

namespace {

// A press on the owner the box waits for: the skinned caption shows
// inactive and active in turn on the clock, then active again, and the
// press is answered by the bell.
TEST_F(SkinMessageTest, APressOnTheWaitingOwnerFlashesTheSkinnedCaption) {
  Show();
  UseSkin(TSkinSetup::Wizard);
  std::vector<std::uint64_t> looks;  // the caption band at each sample
  HWND dialog = nullptr;
  // Folds every caption-band pixel, left of the last 40 columns, into one 64-bit value by xor and
  // multiply, so equal looks give equal values.
  auto band = [&] {
    std::uint64_t h = 1469598103934665603ull;
    RECT wr{};
    GetWindowRect(dialog, &wr);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < wr.Right - wr.Left - 40; ++x) h = (h ^ s.display.PixelAt(dialog, x, y)) * 1099511628211ull;
    return h;
  };
  int bells = 0;
  OnDialog([&](TForm* d) {
    dialog = d->Handle();
    Idle();
    looks.push_back(band());  // active, before the press
    // The bell count before the click, so the check below sees exactly one bell for it.
    bells = s.display.Bells();
    const TPoint p = form->ClientToScreen(TPoint{5, 5});
    s.display.Click(p.X, p.Y);
    Idle();
    EXPECT_EQ(s.display.Bells(), bells + 1);
  });
  // Six samples 70 ms apart from 135 ms catch the flash alternating, and the one at 700 ms its
  // end; the dialog is closed at 710 ms.
  for (int at : {135, 205, 275, 345, 415, 485, 700}) After(at, [&] { looks.push_back(band()); });
  After(710, [] { Screen->ActiveForm()->SetModalResult(mrCancel); });
  box->MessageDlg("当前图片尚未保存，是否保存？", mtWarning, mbYesNo, 0);
  ASSERT_EQ(looks.size(), 8u);
  const std::uint64_t active = looks[0];
  EXPECT_NE(looks[1], active) << "inactive first";
  const std::uint64_t inactive = looks[1];
  // The press starts with the inactive look and alternates three times, ending active, as the last
  // sample confirms.
  EXPECT_EQ(looks, (std::vector<std::uint64_t>{active, inactive, active, inactive, active, inactive, active, active}));
}

}  // namespace
