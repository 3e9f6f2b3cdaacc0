/*
 * Tests the themed check box, radio button, push button and image button: their defaults, and how
 * the look sets transparency, picture names and auto-size. They also cover mouse and key toggling
 * with the order of events, accelerators, radio groups, the pictures and focus marks read back
 * from the screen, held-button repeat, Enter and Escape, and glyph layout. Each test builds its
 * controls on the ThemedTest fixture's form and drives them through the fixture's Press, Release,
 * MoveOver and Key helpers, then runs the display until idle before reading state or pixels.
 * EventLog turns handler calls into strings so whole sequences can be compared. ShowsPicture
 * compares a control's pixels with a theme bitmap loaded by name.
 */
#include "themed/buttons/KZUButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/themed/support/ThemedTestFixture.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/rtl/core/Exceptions.h"

namespace {

using S = TkzuUIStyle;

// Records the events of controls in the order they come.
struct EventLog {
  // Each entry is the watched name plus ".down", ".up", ".click", ".enter", ".exit" or ".focus",
  // in the order the handlers ran.
  std::vector<std::string> Events;
  // Replaces the control's existing handlers. The lambdas hold this, so the log must outlive every
  // event the control can still raise.
  void Watch(TkzuCustomButton* c, const std::string& name) {
    c->OnMouseDown = [this, name](TObject*, TMouseButton, TShiftState, int, int) { Events.push_back(name + ".down"); };
    c->OnMouseUp = [this, name](TObject*, TMouseButton, TShiftState, int, int) { Events.push_back(name + ".up"); };
    // Reads Checked inside OnClick, so "+" or "-" shows whether the toggle happened before the
    // click was reported. Controls that are not TkzuCustomButtonEx get no suffix.
    c->OnClick = [this, name, c](TObject*) {
      auto* ex = dynamic_cast<TkzuCustomButtonEx*>(c);
      Events.push_back(name + ".click" + (ex ? (ex->Checked() ? "+" : "-") : ""));
    };
    c->OnMouseEnter = [this, name](TObject*) { Events.push_back(name + ".enter"); };
    c->OnMouseExit = [this, name](TObject*) { Events.push_back(name + ".exit"); };
    c->OnEnter = [this, name](TObject*) { Events.push_back(name + ".focus"); };
  }
  // Counts exact matches only, so "box.click" never counts "box.click+" or "box.click-".
  int Count(const std::string& e) const { return int(std::count(Events.begin(), Events.end(), e)); }
};

class KZUButtonTest : public ThemedTest {};

// Built with plain new and no look argument, so the expected values are the constructor's
// defaults: DeepBlue, 93 x 17, a tab stop and unchecked.
TEST_F(KZUButtonTest, NewCheckBoxAndRadioButtonDefaults) {
  auto* box = new TkzuCheckBox(form);
  EXPECT_EQ(box->Caption(), "kzuCheckBox");
  EXPECT_EQ(box->Width(), 93);
  EXPECT_EQ(box->Height(), 17);
  EXPECT_TRUE(box->TabStop());
  EXPECT_FALSE(box->Checked());
  EXPECT_FALSE(box->Transparent());
  EXPECT_FALSE(box->PictureTransparent);
  EXPECT_EQ(box->UIStyle(), S::DeepBlue);
  EXPECT_EQ(box->PicNormalResName(), "DEEPBLUE_CHECKBOX_UNCHECK");

  auto* radio = new TkzuRadioButton(form);
  EXPECT_EQ(radio->Caption(), "kzuRadioButton");
  EXPECT_EQ(radio->Height(), 17);
  EXPECT_TRUE(radio->PictureTransparent);
  EXPECT_EQ(radio->GroupIndex, 0);
  EXPECT_EQ(radio->PicNormalResName(), "DEEPBLUE_RADIOBUTTON_UNCHECK");
}

// Each look in the table forces Transparent on or off. PictureTransparent stays false for a check
// box whatever the look.
TEST_F(KZUButtonTest, LookDecidesTransparency) {
  const std::pair<S, bool> cases[] = {{S::MacOS, true},   {S::Protein, true},   {S::WinXP, false},
                                      {S::DeepBlue, false}, {S::BlueGlass, false}};
  auto* box = Make<TkzuCheckBox>(form, 10, 10);
  for (auto [style, transparent] : cases) {
    box->SetUIStyle(style);
    EXPECT_EQ(box->Transparent(), transparent) << int(style);
    EXPECT_FALSE(box->PictureTransparent);  // check-box pictures are drawn as they are
  }
  // Custom leaves Transparent as the last look set it, which is false here after BlueGlass.
  box->SetUIStyle(S::Custom);  // keeps what it had
  EXPECT_FALSE(box->Transparent());
}

TEST_F(KZUButtonTest, AutoSizeFollowsPictureFontAndCaption) {
  // With AutoSize on in WinXP, the width tracks the caption as 21 pixels plus the text width, and
  // the height tracks the font.
  auto* box = Make<TkzuCheckBox>(form, 10, 10, S::WinXP);
  box->Font()->SetHeight(-13);
  box->SetCaption("Keep ratio");
  box->SetAutoSize(true);
  TBitmap scratch(1, 1);
  // Measures with a scratch canvas that uses the box's font, so the expected width comes from the
  // same font the box draws with.
  scratch.Canvas()->Font()->Assign(box->Font());
  const int text = scratch.Canvas()->TextWidth("Keep ratio");
  EXPECT_EQ(box->Height(), 19);
  EXPECT_EQ(box->Width(), 21 + text);

  box->SetCaption("Keep the ratio of the sides");
  EXPECT_EQ(box->Width(), 21 + scratch.Canvas()->TextWidth("Keep the ratio of the sides"));
  box->Font()->SetHeight(-20);
  EXPECT_EQ(box->Height(), 26);
  // With AutoSize on, a resize is undone: the height returns to the font's 26 and the width to the
  // caption's, which is well under 300.
  box->SetBounds(10, 10, 300, 60);  // a resize snaps back while AutoSize is on
  EXPECT_EQ(box->Height(), 26);
  EXPECT_LT(box->Width(), 300);

  // MacOS pictures are taller than the font: the picture sets the height.
  box->Font()->SetHeight(-11);
  // At font -11 the MacOS picture is the taller part, so the height comes out as 17 + 4 rather
  // than from the font.
  box->SetUIStyle(S::MacOS);
  EXPECT_EQ(box->Height(), 17 + 4);
}

// The expected order puts focus after down and puts click before up. "+" means the box is already
// checked when OnClick runs.
TEST_F(KZUButtonTest, MouseClickTogglesWithEventsInOrder) {
  auto* box = Make<TkzuCheckBox>(form, 10, 10);
  EventLog log;
  log.Watch(box, "box");
  ClickOn(box);
  EXPECT_TRUE(box->Checked());
  const std::vector<std::string> want = {"box.enter", "box.down", "box.focus", "box.click+", "box.up"};
  EXPECT_EQ(log.Events, want);
  EXPECT_TRUE(box->Focused());
  ClickOn(box);
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(log.Count("box.click-"), 1);
  MoveAway();
  EXPECT_EQ(log.Events.back(), "box.exit");
}

// Pressing, then moving 200 pixels away before releasing, must neither toggle nor click, and must
// clear MouseIsDown.
TEST_F(KZUButtonTest, ReleaseOutsideOrDoubleClickCountsPresses) {
  auto* box = Make<TkzuCheckBox>(form, 10, 10);
  EventLog log;
  log.Watch(box, "box");
  Press(box);
  EXPECT_TRUE(box->MouseIsDown());
  TPoint away = Screen(box, 200, 8);
  s.display.MouseMove(away.X, away.Y);
  s.display.MouseUp(away.X, away.Y);
  s.display.RunUntilIdle();
  EXPECT_FALSE(box->Checked());
  EXPECT_FALSE(box->MouseIsDown());
  EXPECT_EQ(log.Count("box.click+"), 0);

  // A quick second click is two clicks: the control takes no double clicks.
  s.display.AdvanceTime(1000);
  TPoint p = Screen(box, 4, 8);
  s.display.Click(p.X, p.Y);
  s.display.Click(p.X, p.Y);
  s.display.RunUntilIdle();
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(log.Count("box.click+"), 1);
  EXPECT_EQ(log.Count("box.click-"), 1);
}

// On a key press MouseIsDown turns on but nothing toggles; the key's release toggles and clicks.
// The loop runs twice, so the box ends where it began, with two clicks.
TEST_F(KZUButtonTest, SpaceAndEnterToggleOnceOnRelease) {
  auto* box = Make<TkzuCheckBox>(form, 10, 10);
  box->SetFocus();
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  for (int vk : {VK_SPACE, VK_RETURN}) {
    const bool before = box->Checked();
    s.display.KeyDown(vk);
    s.display.RunUntilIdle();
    EXPECT_TRUE(box->MouseIsDown());
    EXPECT_EQ(box->Checked(), before);  // nothing until the release
    s.display.KeyUp(vk);
    s.display.RunUntilIdle();
    EXPECT_NE(box->Checked(), before) << vk;
    EXPECT_FALSE(box->MouseIsDown());
  }
  EXPECT_EQ(clicks, 2);
  // A release without a press on the control does nothing.
  s.display.KeyUp(VK_SPACE);
  s.display.RunUntilIdle();
  EXPECT_EQ(clicks, 2);
  // Nor does space on a disabled control.
  box->SetEnabled(false);
  Key(VK_SPACE);
  EXPECT_EQ(clicks, 2);
}

// Alt plus the letter after & clicks and focuses the shown box. A box on a hidden panel and a
// disabled box are left unchecked.
TEST_F(KZUButtonTest, AcceleratorClicksVisibleEnabledControlsOnly) {
  auto* shown = Make<TkzuCheckBox>(form, 10, 10);
  shown->SetCaption("&Keep");
  auto* page = new TPanel(form);
  page->SetBounds(200, 10, 150, 80);
  page->SetParent(form);
  auto* hidden = Make<TkzuCheckBox>(page, 5, 5);
  hidden->SetCaption("&Hide");
  page->SetVisible(false);
  auto* disabled = Make<TkzuCheckBox>(form, 10, 40);
  disabled->SetCaption("&Off");
  disabled->SetEnabled(false);

  AltKey('K');
  EXPECT_TRUE(shown->Checked());
  EXPECT_TRUE(shown->Focused());
  AltKey('H');
  EXPECT_FALSE(hidden->Checked());
  AltKey('O');
  EXPECT_FALSE(disabled->Checked());
}

// Radio buttons act as one group only when they share both a parent and a GroupIndex. a and b
// share the form and index 0; other has index 1; inPanel has another parent.
TEST_F(KZUButtonTest, RadioGroupsByParentAndGroupIndex) {
  auto* a = Make<TkzuRadioButton>(form, 10, 10);
  auto* b = Make<TkzuRadioButton>(form, 10, 30);
  auto* other = Make<TkzuRadioButton>(form, 10, 50);
  other->GroupIndex = 1;
  auto* panel = new TPanel(form);
  panel->SetBounds(200, 10, 150, 80);
  panel->SetParent(form);
  auto* inPanel = Make<TkzuRadioButton>(panel, 5, 5);

  inPanel->SetChecked(true);
  other->SetChecked(true);
  ClickOn(a);
  EXPECT_TRUE(a->Checked());
  ClickOn(b);
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(other->Checked());    // another group index
  EXPECT_TRUE(inPanel->Checked());  // another parent, same group index

  // Clicking a checked radio button keeps it checked and still fires OnClick.
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  ClickOn(b);
  EXPECT_TRUE(b->Checked());
  EXPECT_EQ(clicks, 1);

  // Unchecked by code: the group is left without a checked member.
  b->SetChecked(false);
  EXPECT_FALSE(a->Checked());
  EXPECT_FALSE(b->Checked());
}

// Up and Down move only the focus between siblings in placement order. Space then checks the
// focused button.
TEST_F(KZUButtonTest, ArrowsMoveTheFocusBetweenRadioButtons) {
  auto* a = Make<TkzuRadioButton>(form, 10, 10);
  auto* b = Make<TkzuRadioButton>(form, 10, 30);
  auto* c = Make<TkzuRadioButton>(form, 10, 50);
  a->SetFocus();
  Key(VK_DOWN);
  EXPECT_TRUE(b->Focused());
  Key(VK_DOWN);
  EXPECT_TRUE(c->Focused());
  Key(VK_UP);
  EXPECT_TRUE(b->Focused());
  // Focus alone checks nothing; Space checks the focused one.
  EXPECT_FALSE(a->Checked() || b->Checked() || c->Checked());
  Key(VK_SPACE);
  EXPECT_TRUE(b->Checked());
}

// Expected picture names for one Checked and Enabled pair. Only Normal switches to a DISABLE_
// name; MouseOn and MouseDown follow Checked alone.
struct StateCase {
  bool Checked;
  bool Enabled;
  const char* Normal;
  const char* MouseOn;
  const char* MouseDown;
};

TEST_F(KZUButtonTest, PictureNamesFollowCheckedAndEnabled) {
  const StateCase boxCases[] = {
      {false, true, "WINXP_CHECKBOX_NORMAL_UNCHECK", "WINXP_CHECKBOX_MOUSEON_UNCHECK",
       "WINXP_CHECKBOX_MOUSEDOWN_UNCHECK"},
      {true, true, "WINXP_CHECKBOX_NORMAL_CHECK", "WINXP_CHECKBOX_MOUSEON_CHECK", "WINXP_CHECKBOX_MOUSEDOWN_CHECK"},
      {true, false, "WINXP_CHECKBOX_DISABLE_CHECK", "WINXP_CHECKBOX_MOUSEON_CHECK", "WINXP_CHECKBOX_MOUSEDOWN_CHECK"},
      {false, false, "WINXP_CHECKBOX_DISABLE_UNCHECK", "WINXP_CHECKBOX_MOUSEON_UNCHECK",
       "WINXP_CHECKBOX_MOUSEDOWN_UNCHECK"},
  };
  auto* box = Make<TkzuCheckBox>(form, 10, 10);
  // The radio uses Protein, so its expected name is built from that look's prefix, with DISABLE_
  // and CHECK or UNCHECK added by state.
  auto* radio = Make<TkzuRadioButton>(form, 10, 40, S::Protein);
  for (const StateCase& c : boxCases) {
    box->SetEnabled(c.Enabled);
    box->SetChecked(c.Checked);
    EXPECT_EQ(box->PicNormalResName(), c.Normal);
    EXPECT_EQ(box->PicMouseOnResName(), c.MouseOn);
    EXPECT_EQ(box->PicMouseDownResName(), c.MouseDown);
    std::string r = c.Normal;
    radio->SetEnabled(c.Enabled);
    radio->SetChecked(c.Checked);
    EXPECT_EQ(radio->PicNormalResName(),
              std::string("PROTEIN_RADIOBUTTON_") + (c.Enabled ? "" : "DISABLE_") + (c.Checked ? "CHECK" : "UNCHECK"));
  }
}

// The picture a control shows, read back from the screen at the picture's
// place, against the theme picture itself.
bool ShowsPicture(ThemedTest& t, TkzuCheckBox* box, const std::string& name) {
  // Loads the named theme bitmap and expects it at x = 1, centred in the client height. For
  // example, a 13-high picture in a 17-high box starts at y = 2.
  TBitmap pic;
  LoadThemeBitmap(name, pic);
  const int y0 = (box->ClientHeight() - pic.Height()) / 2;
  for (int y = 0; y < pic.Height(); ++y)
    for (int x = 0; x < pic.Width(); ++x) {
      const COLORREF want = COLORREF(pic.Canvas()->Pixels(x, y));
      // When PictureTransparent is set, pixels whose colour equals the top-left pixel are skipped,
      // since the parent shows there. Column 0 is always compared.
      if (x > 0 && want == COLORREF(pic.Canvas()->Pixels(0, 0)) && box->PictureTransparent) continue;
      // Returns false at the first pixel that differs.
      if (t.At(box, 1 + x, y0 + y) != want) return false;
    }
  return true;
}

TEST_F(KZUButtonTest, PaintShowsTheStatesPicture) {
  auto* box = Make<TkzuCheckBox>(form, 10, 10);
  box->SetChecked(true);
  s.display.RunUntilIdle();
  EXPECT_TRUE(ShowsPicture(*this, box, "WINXP_CHECKBOX_NORMAL_CHECK"));
  MoveOver(box);
  EXPECT_TRUE(ShowsPicture(*this, box, "WINXP_CHECKBOX_MOUSEON_CHECK"));
  Press(box);
  EXPECT_TRUE(ShowsPicture(*this, box, "WINXP_CHECKBOX_MOUSEDOWN_CHECK"));
  // The press and release toggle the box off, so once the mouse leaves, the normal unchecked
  // picture is expected.
  Release(box);
  MoveAway();
  EXPECT_TRUE(ShowsPicture(*this, box, "WINXP_CHECKBOX_NORMAL_UNCHECK"));

  // Disabled and checked: the disabled picture and grey text.
  box->SetChecked(true);
  box->SetEnabled(false);
  s.display.RunUntilIdle();
  EXPECT_TRUE(ShowsPicture(*this, box, "WINXP_CHECKBOX_DISABLE_CHECK"));
  // Scans only from x = 20, right of the picture. The caption must contain grey and no black, so
  // disabled text is drawn entirely in grey.
  bool grey = false, black = false;
  for (int y = 0; y < box->Height(); ++y)
    for (int x = 20; x < box->Width(); ++x) {
      grey |= At(box, x, y) == 0x808080;
      black |= At(box, x, y) == 0x000000;
    }
  EXPECT_TRUE(grey);
  EXPECT_FALSE(black);
  box->SetEnabled(true);
  s.display.RunUntilIdle();
  EXPECT_TRUE(ShowsPicture(*this, box, "WINXP_CHECKBOX_NORMAL_CHECK"));
}

TEST_F(KZUButtonTest, TransparentControlShowsItsParent) {
  auto* panel = new TPanel(form);
  panel->SetBounds(10, 10, 300, 100);
  panel->SetColor(TColor(0x2040C0));
  panel->SetParent(form);
  // MacOS makes the radio transparent, so the panel's colour must show in place of the radio's own
  // green.
  auto* radio = Make<TkzuRadioButton>(panel, 10, 10, S::MacOS);  // MacOS: transparent
  radio->SetColor(TColor(0x00FF00));
  ASSERT_TRUE(radio->Transparent());
  s.display.RunUntilIdle();
  EXPECT_EQ(At(radio, radio->Width() - 2, 1), 0x2040C0);
  // The radio picture's corner is keyed out to the parent as well.
  EXPECT_EQ(At(radio, 1, (radio->Height() - 17) / 2), 0x2040C0);
  // With transparency turned off, the same edge pixel shows the control's own colour.
  radio->SetTransparent(false);
  s.display.RunUntilIdle();
  EXPECT_EQ(At(radio, radio->Width() - 2, 1), 0x00FF00);
}

TEST_F(KZUButtonTest, MissingPicturesPaintWithoutFailing) {
  // Custom has no picture name. The WinXP box given handle 1 loads none either, and AutoSize is
  // off so no size is taken from a missing picture. Painting and clicking must not throw.
  auto* custom = Make<TkzuCheckBox>(form, 10, 10, S::Custom);
  EXPECT_EQ(custom->PicNormalResName(), "");
  auto* foreign = Make<TkzuCheckBox>(form, 10, 40, S::WinXP);
  foreign->SetResHandle(reinterpret_cast<TkzuResHandle>(1));  // another module: nothing loads
  foreign->SetAutoSize(false);
  EXPECT_NO_THROW(s.display.RunUntilIdle());
  EXPECT_NO_THROW(ClickOn(custom));
  EXPECT_TRUE(custom->Checked());
  // The Custom look lays the caption out from x = 4.
  bool textAt4 = false;
  // Black at x 4 or x 5 allows for the first glyph starting one pixel in.
  for (int y = 0; y < custom->Height(); ++y) textAt4 |= At(custom, 5, y) == 0x000000 || At(custom, 4, y) == 0x000000;
  EXPECT_TRUE(textAt4);
}

// Focusing must change more than 20 pixels, none of them in the first 15 columns where the picture
// lies.
TEST_F(KZUButtonTest, FocusMarkGoesRoundTheCaption) {
  auto* box = Make<TkzuCheckBox>(form, 10, 10);
  box->SetCaption("Focus");
  box->SetAutoSize(true);
  s.display.RunUntilIdle();
  const std::vector<COLORREF> before = Pixels(box);
  box->SetFocus();
  const std::vector<COLORREF> after = Pixels(box);
  int changed = 0, inPicture = 0;
  for (int i = 0; i < int(before.size()); ++i)
    if (before[i] != after[i]) {
      ++changed;
      inPicture += i % box->Width() < 15;
    }
  EXPECT_GT(changed, 20);
  EXPECT_EQ(inPicture, 0);
}

// The focus mark keeps a clear pixel between itself and the caption's ink
// on every side, with the small Chinese caption of the colour step's box.
TEST_F(KZUButtonTest, FocusMarkKeepsClearOfTheCaption) {
  auto* box = Make<TkzuCheckBox>(form, 10, 10);
  box->SetCaption("皮肤增强补光");
  box->SetParentFont(false);
  box->Font()->SetName("宋体");
  box->Font()->SetHeight(-12);
  box->Font()->SetCharset(GB2312_CHARSET);
  box->SetBounds(10, 10, 100, 17);
  s.display.RunUntilIdle();
  const std::vector<COLORREF> before = Pixels(box);
  box->SetFocus();
  const std::vector<COLORREF> after = Pixels(box);
  // Collects bounding boxes. The first Add sets all four edges, because left and top start high
  // and right and bottom start at -1; a right of -1 afterwards means nothing was added.
  struct TBox {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    void Add(int x, int y) {
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  } mark, ink;
  const int w = box->Width();
  for (int i = 0; i < int(before.size()); ++i) {
    const int x = i % w, y = i / w;
    // Columns below 14 belong to the box picture and are left out of both boxes.
    if (x < 14) continue;  // the box picture
    if (before[i] != after[i]) mark.Add(x, y);
    if (before[i] == 0x000000) ink.Add(x, y);
  }
  ASSERT_GE(mark.right, 0);
  ASSERT_GE(ink.right, 0);
  // A gap of 2 on each side means one clear pixel between the mark and the ink.
  EXPECT_GE(ink.top - mark.top, 2) << "top";
  EXPECT_GE(mark.bottom - ink.bottom, 2) << "bottom";
  EXPECT_GE(ink.left - mark.left, 2) << "left";
  EXPECT_GE(mark.right - ink.right, 2) << "right";
  // The mark's bottom must stay inside the 17-pixel height set above.
  EXPECT_LT(mark.bottom, box->Height());
}

// With a 50 ms interval, 260 ms of holding yields ticks at 50, 100, 150, 200 and 250, which is 5.
// After release no more ticks come.
TEST_F(KZUButtonTest, HeldButtonRepeatsOnTheClock) {
  auto* button = Make<TkzuButton>(form, 10, 10, S::DeepBlue);
  int ticks = 0;
  button->OnMouseContinuouslyDown = [&](TObject*) { ++ticks; };
  button->MouseContinuouslyDownInterval = 50;
  Press(button, 10, 10);
  s.display.AdvanceTime(260);
  s.display.RunUntilIdle();
  EXPECT_EQ(ticks, 5);
  Release(button, 10, 10);
  s.display.AdvanceTime(500);
  s.display.RunUntilIdle();
  EXPECT_EQ(ticks, 5);
}

// A themed push button reports empty picture names. MacOS fixes the height at 23 even after
// SetBounds but lets the width change.
TEST_F(KZUButtonTest, PushButtonNamesAndLook) {
  auto* button = Make<TkzuButton>(form, 10, 10, S::DeepBlue);
  EXPECT_EQ(button->Width(), 80);
  EXPECT_EQ(button->Height(), 27);
  EXPECT_EQ(button->PicNormalResName(), "");  // themed: the names read empty
  EXPECT_FALSE(button->Transparent());

  button->SetUIStyle(S::MacOS);
  EXPECT_EQ(button->Height(), 23);
  button->SetBounds(10, 10, 120, 40);
  EXPECT_EQ(button->Height(), 23);
  EXPECT_EQ(button->Width(), 120);

  button->SetUIStyle(S::BlueGlass);
  EXPECT_TRUE(button->Transparent());
  EXPECT_TRUE(button->PictureTransparent);

  // Setting a picture name switches the look to Custom and turns AutoSize on, so the button takes
  // its picture's 18 x 21.
  button->SetPicNormalResName("WINXP_BUTTON_NORMAL");
  EXPECT_EQ(button->UIStyle(), S::Custom);
  EXPECT_EQ(button->PicNormalResName(), "WINXP_BUTTON_NORMAL");
  EXPECT_TRUE(button->AutoSize());
  EXPECT_EQ(button->Width(), 18);  // sized to its own picture
  EXPECT_EQ(button->Height(), 21);
}

// The 120 x 40 button is drawn from the 18 x 21 picture in nine parts. Button (119,39) maps to the
// picture's corner (17,20), and (60,20) maps to its centre (9,10).
TEST_F(KZUButtonTest, PushButtonStretchesItsPictureByNineParts) {
  auto* button = Make<TkzuButton>(form, 10, 10, S::WinXP);
  button->SetBounds(10, 10, 120, 40);
  button->SetCaption("");
  s.display.RunUntilIdle();
  // Corners unscaled, the middle from the picture's middle band.
  EXPECT_EQ(At(button, 0, 0), ThemePixel("WINXP_BUTTON_NORMAL", 0, 0));
  EXPECT_EQ(At(button, 119, 39), ThemePixel("WINXP_BUTTON_NORMAL", 17, 20));
  EXPECT_EQ(At(button, 1, 20), ThemePixel("WINXP_BUTTON_NORMAL", 1, 10));
  EXPECT_EQ(At(button, 60, 20), ThemePixel("WINXP_BUTTON_NORMAL", 9, 10));
  MoveOver(button, 60, 20);
  // The hot picture is drawn with the same nine-part mapping.
  EXPECT_EQ(At(button, 2, 20), ThemePixel("WINXP_BUTTON_MOUSEON", 2, 10));
}

TEST_F(KZUButtonTest, DefaultAndCancelAnswerEnterAndEscape) {
  auto* ok = Make<TkzuButton>(form, 10, 10);
  ok->SetDefault(true);
  ok->ModalResult = mrOk;
  auto* cancel = Make<TkzuButton>(form, 100, 10);
  cancel->SetCancel(true);
  cancel->ModalResult = mrCancel;
  auto* box = Make<TkzuCheckBox>(form, 10, 60);
  int okClicks = 0, cancelClicks = 0;
  ok->OnClick = [&](TObject*) { ++okClicks; };
  cancel->OnClick = [&](TObject*) { ++cancelClicks; };
  box->SetFocus();
  Key(VK_ESCAPE);
  EXPECT_EQ(cancelClicks, 1);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  Key(VK_RETURN);
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_FALSE(box->Checked());  // Enter went to the default button
  // A check box's click leaves the form's result at none.
  ClickOn(box);
  EXPECT_EQ(form->ModalResult(), mrNone);
}

// The 16-wide glyph is taken as two 8-wide images. The enabled button shows the left square and
// the disabled button the right one.
TEST_F(KZUButtonTest, TwoImageGlyphShowsItsRightHalfWhenDisabled) {
  auto* button = Make<TkzuButton>(form, 10, 10, S::DeepBlue);
  button->SetCaption("");
  TBitmap glyph(16, 8, pf24bit);
  glyph.Canvas()->Brush()->SetColor(TColor(0xFF00FF));
  glyph.Canvas()->FillRect(TRect{0, 0, 16, 8});
  glyph.Canvas()->Brush()->SetColor(TColor(0x0000FF));
  glyph.Canvas()->FillRect(TRect{1, 1, 7, 7});
  glyph.Canvas()->Brush()->SetColor(TColor(0x00FF00));
  glyph.Canvas()->FillRect(TRect{9, 1, 15, 7});
  button->SetGlyph(&glyph);
  s.display.RunUntilIdle();
  // Works out to gx 34 and gy 9. Sampling 4 pixels in lands inside the 6 x 6 inner square.
  const int gx = (80 - 8 - 0 - 4) / 2, gy = (27 - 8) / 2;
  EXPECT_EQ(At(button, gx + 4, gy + 4), 0x0000FF);
  button->SetEnabled(false);
  s.display.RunUntilIdle();
  EXPECT_EQ(At(button, gx + 4, gy + 4), 0x00FF00);
}

// Where the glyph lands against the caption, for each layout.
TEST_F(KZUButtonTest, GlyphLayoutsPlaceTheGlyphBesideTheCaption) {
  auto* button = Make<TkzuButton>(form, 10, 10, S::DeepBlue);
  button->SetBounds(10, 10, 120, 60);
  button->SetCaption("Go");
  TBitmap glyph(8, 8, pf24bit);
  glyph.Canvas()->Brush()->SetColor(TColor(0xFF00FF));
  glyph.Canvas()->FillRect(TRect{0, 0, 8, 8});
  glyph.Canvas()->Brush()->SetColor(TColor(0x0000FF));
  glyph.Canvas()->FillRect(TRect{1, 1, 7, 7});
  button->SetGlyph(&glyph);
  struct Case {
    TkzuButtonLayout Layout;
    int Dx, Dy;  // sign of glyph minus caption on each axis (0: centred alike)
  };
  const Case cases[] = {{blGlyphLeft, -1, 0}, {blGlyphRight, 1, 0}, {blGlyphTop, 0, -1}, {blGlyphBottom, 0, 1}};
  for (const Case& c : cases) {
    button->SetLayout(c.Layout);
    s.display.RunUntilIdle();
    // The glyph's red square, found on screen.
    int gx = -1, gy = -1;
    for (int y = 0; y < button->Height() && gx < 0; ++y)
      for (int x = 0; x < button->Width(); ++x)
        if (At(button, x, y) == 0x0000FF) {
          gx = x;
          gy = y;
          break;
        }
    ASSERT_GE(gx, 0) << c.Layout;
    const TPoint cap = button->CaptionPos();
    if (c.Dx < 0) EXPECT_LT(gx + 7, cap.X) << c.Layout;
    if (c.Dx > 0) EXPECT_GT(gx, cap.X) << c.Layout;
    if (c.Dy < 0) EXPECT_LT(gy + 7, cap.Y) << c.Layout;
    if (c.Dy > 0) EXPECT_GT(gy, cap.Y) << c.Layout;
    // The caption is drawn where the layout put it.
    bool text = false;
    for (int y = cap.Y; y < cap.Y + 14 && y < button->Height(); ++y)
      for (int x = cap.X; x < cap.X + 14 && x < button->Width(); ++x) text |= At(button, x, y) == 0x000000;
    EXPECT_TRUE(text) << c.Layout;
  }
}

// Only the normal and mouse-on pictures are set. Pressing must fall back to the normal picture
// instead of showing nothing.
TEST_F(KZUButtonTest, ImageButtonFallsBackToItsNormalPicture) {
  auto* button = new TkzuImageButton(form);
  button->SetParent(form);
  button->SetBounds(10, 10, 30, 20);
  TPicture normal, hot;
  normal.Bitmap()->SetSize(30, 20);
  normal.Bitmap()->Canvas()->Brush()->SetColor(TColor(0x0000FF));
  normal.Bitmap()->Canvas()->FillRect(TRect{0, 0, 30, 20});
  hot.Bitmap()->SetSize(30, 20);
  hot.Bitmap()->Canvas()->Brush()->SetColor(TColor(0x00FF00));
  hot.Bitmap()->Canvas()->FillRect(TRect{0, 0, 30, 20});
  button->SetPicNormal(&normal);
  button->SetPicMouseOn(&hot);
  s.display.RunUntilIdle();
  EXPECT_EQ(At(button, 15, 10), 0x0000FF);
  MoveOver(button, 15, 10);
  EXPECT_EQ(At(button, 15, 10), 0x00FF00);
  Press(button, 15, 10);
  EXPECT_EQ(At(button, 15, 10), 0x0000FF);  // no PicMouseDown: the normal one
  Release(button, 15, 10);
}

}  // namespace
