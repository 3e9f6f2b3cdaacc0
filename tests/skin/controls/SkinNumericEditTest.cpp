// The numeric edit: the key filter, the value kept with the text, the
// rewrite at the range's far side, OnChange order and the canonical text on
// leaving; the number rules it shares with the spin edit.
#include <gtest/gtest.h>

#include "platform/rtl/text/SysUtils.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "tests/skin/controls/SkinEditTestSupport.h"

using namespace skinctl;

namespace {

// Validity and conversion are checked apart because they differ: ".5" and "1e5" are not valid text
// yet convert, while "-." and "2147483648" are valid text that fails to convert, the latter
// because it lies beyond the integer range.
TEST(SkinNumberRules, ValidTextConversionFormatAndRewrite) {
  using namespace spnumber;
  const struct {
    const char* s;
    TspValueType t;
    bool valid, converts;
    double x;
  } texts[] = {
      {"", vtFloat, false, false, 0},        {"-", vtFloat, false, false, 0},
      {"12", vtInteger, true, true, 12},     {"-7", vtInteger, true, true, -7},
      {"1.5", vtInteger, false, false, 0},   {"1.5", vtFloat, true, true, 1.5},
      {".5", vtFloat, false, true, 0.5},      {"-.5", vtFloat, true, true, -0.5},
      {"1.2.3", vtFloat, false, false, 0},   {"1-2", vtInteger, false, false, 0},
      {"--1", vtInteger, false, false, 0},   {"1e5", vtFloat, false, true, 1e5},
      {"-.", vtFloat, true, false, 0},       {"2147483648", vtInteger, true, false, 0},
      {"2147483647", vtInteger, true, true, 2147483647.0},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(IsValidNumberText(c.s, c.t), c.valid) << c.s;
    // The output value is compared only when conversion is expected to succeed, so a failing
    // conversion's output is left unchecked.
    double x = -99;
    EXPECT_EQ(ConvertNumberText(c.s, c.t, x), c.converts) << c.s;
    if (c.converts) EXPECT_EQ(x, c.x) << c.s;
  }
  // Float text is padded to the decimals, so 12.3 with 2 decimals gives "12.30".
  EXPECT_EQ(FormatValue(12.3, vtFloat, 2), "12.30");
  // Integer text ignores the decimals and rounds halves to even: 2.5 gives "2", 3.5 gives "4".
  EXPECT_EQ(FormatValue(2.5, vtInteger, 2), "2");
  EXPECT_EQ(FormatValue(3.5, vtInteger, 2), "4");
  EXPECT_EQ(FormatValue(-1.005, vtFloat, 0), "-1");
  // Near side of the range stays as typed; far side and wrong signs rewrite.
  EXPECT_FALSE(MustRewriteText(10, 1, 10, 99));
  // With range 10..99, typing 150 lies beyond the far bound 99, so the text is rewritten; typing 1
  // below 10 above stays as typed.
  EXPECT_TRUE(MustRewriteText(99, 150, 10, 99));
  EXPECT_TRUE(MustRewriteText(10, -5, 10, 99));
  // In a negative range the far side is away from zero: -50 under -10..-5 is rewritten.
  EXPECT_TRUE(MustRewriteText(-10, -50, -10, -5));
  EXPECT_FALSE(MustRewriteText(-15, -15, -20, -10));
  // A positive number in a negative range has the wrong sign and is rewritten.
  EXPECT_TRUE(MustRewriteText(-5, 3, -20, -5));
  // Equal bounds mean no range, so nothing is rewritten.
  EXPECT_FALSE(MustRewriteText(7, 7, 0, 0));
  // The filter.
  EXPECT_TRUE(IsValidChar('5', "", vtInteger, false));
  EXPECT_FALSE(IsValidChar('.', "1", vtInteger, false));
  EXPECT_TRUE(IsValidChar('.', "1", vtFloat, false));
  EXPECT_FALSE(IsValidChar('.', "1.2", vtFloat, false));
  // A minus is refused when the text already holds one.
  EXPECT_FALSE(IsValidChar('-', "-1", vtFloat, false));
  EXPECT_TRUE(IsValidChar(8, "1", vtFloat, false));
  EXPECT_FALSE(IsValidChar(13, "1", vtFloat, false));
  // With the fourth argument true only code 3 passes; backspace and digits are refused.
  EXPECT_TRUE(IsValidChar(3, "1", vtFloat, true));
  EXPECT_FALSE(IsValidChar(8, "1", vtFloat, true));
  EXPECT_FALSE(IsValidChar('1', "1", vtFloat, true));
  // Characters outside the ASCII set are refused.
  EXPECT_FALSE(IsValidChar(0x4E00, "", vtFloat, false));
}

// Each OnChange logs "text=value", so a test sees at every event both what is shown and the value
// kept with it; a plain edit exists only to take focus away.
class SkinNumericEditTest : public SkinBoxTest {
 protected:
  TspSkinNumericEdit* ed = nullptr;
  void SetUp() override {
    SkinBoxTest::SetUp();
    ed = new TspSkinNumericEdit(form);
    ed->SetParent(form);
    ed->SetBounds(20, 20, 100, 20);
    ed->OnChange = [this](TObject*) { log.push_back(ed->Text() + "=" + FormatFloat(ed->Value())); };
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(20, 60, 100, 20);
    other_ = other;
    Show();
  }
  static std::string FormatFloat(double v) {
    return FloatToStr(v);
  }
  void TearDown() override {
    // The handler captures the fixture, so it is detached before the base teardown destroys the
    // form.
    ed->OnChange = nullptr;
    SkinBoxTest::TearDown();
  }
  // Selecting all and deleting starts each case from empty text; Take() then drops the events that
  // the delete raised.
  void Focus() {
    ed->SetFocus();
    Idle();
    ed->SelectAll();
    Key(VK_DELETE);
    Take();
  }
  // Moving focus to the other edit runs the numeric edit's exit handling, which writes the
  // canonical text.
  void Leave() {
    other_->SetFocus();
    Idle();
  }
  TEdit* other_ = nullptr;
};

TEST_F(SkinNumericEditTest, ConstructedAsTheRotateDialogUsesIt) {
  EXPECT_EQ(ed->Text(), "0");
  EXPECT_EQ(ed->Value(), 0.0);
  EXPECT_EQ(ed->Decimal(), 2);
  EXPECT_EQ(ed->Width(), 100);
  EXPECT_EQ(ed->SkinDataName(), "edit");
  EXPECT_FALSE(ed->SupportUpDownKeys);
  // Construction and showing fire no OnChange.
  EXPECT_TRUE(Take().empty());
}

// Key sequences: what each keystroke leaves shown, the value, the events
// and the beeps.
TEST_F(SkinNumericEditTest, TypingSequences) {
  const struct {
    const char* what;
    TspValueType type;
    double min, max;
    const char* keys;
    Log events;
    double value;
    int beeps;
  } cases[] = {
      {"float, no range", vtFloat, 0, 0, "1.234", {"1=1", "1.=1", "1.2=1.2", "1.23=1.23", "1.234=1.234"}, 1.234, 0},
      {"near side stays as typed, far side rewritten", vtInteger, 10, 99, "500", {"5=10", "50=50", "99=99"}, 99, 0},
      {"a minus alone keeps the value", vtInteger, 0, 0, "-", {"-=0"}, 0, 0},
      {"minus and separator only: no conversion error", vtFloat, 0, 0, "-.", {"-=0", "-.=0"}, 0, 0},
      {"refused characters beep", vtInteger, 0, 0, "1a.2", {"1=1", "12=12"}, 12, 2},
      {"a second separator and minus are refused", vtFloat, 0, 0, "-1.5.-", {"-=0", "-1=-1", "-1.=-1", "-1.5=-1.5"},
       -1.5, 2},
      {"equal bounds: no range", vtInteger, 5, 5, "77", {"7=7", "77=77"}, 77, 0},
      {"below a negative range", vtInteger, -10, -5, "-50", {"-=-5", "-5=-5", "-10=-10"}, -10, 0},
      {"beyond the integer range keeps the last value", vtInteger, 0, 0, "99999999999",
       {"9=9", "99=99", "999=999", "9999=9999", "99999=99999", "999999=999999", "9999999=9999999",
        "99999999=99999999", "999999999=999999999", "9999999999=999999999", "99999999999=999999999"},
       999999999, 0},
  };
  // For "500" in 10..99: "5" shows with value 10 on the near side, "50" is in range, and the third
  // digit gives 500 beyond 99, rewritten to "99".
  for (const auto& c : cases) {
    ed->SetValueType(c.type);
    ed->SetMinValue(c.min);
    ed->SetMaxValue(c.max);
    ed->SetValue(0);
    Focus();
    // The baseline is taken after Focus, so only beeps from the typed keys are counted.
    const int beeps = MessageBeepCount();
    Type(c.keys);
    EXPECT_EQ(Take(), c.events) << c.what;
    EXPECT_EQ(ed->Value(), c.value) << c.what;
    EXPECT_EQ(MessageBeepCount() - beeps, c.beeps) << c.what;
  }
}

TEST_F(SkinNumericEditTest, LeavingAFloatFieldRoundsToTheShownDigits) {
  ed->SetValueType(vtFloat);
  Focus();
  Type("1.234");
  Take();
  Leave();
  EXPECT_EQ(ed->Text(), "1.23");
  EXPECT_EQ(ed->Value(), 1.23);
  // The text is rewritten first while the value is still 1.234, then a second event follows once
  // the value matches the text.
  EXPECT_EQ(Take(), (Log{"1.23=1.234", "1.23=1.23"}));
  // An integer field shows its value's text, with one event for the text.
  ed->SetValueType(vtInteger);
  ed->SetMinValue(10);
  ed->SetMaxValue(99);
  Focus();
  Type("5");
  Leave();
  EXPECT_EQ(ed->Text(), "10");
  // "5" kept the clamped value 10, so leaving replaces the text with "10".
  EXPECT_EQ(Take(), (Log{"5=10", "10=10"}));
}

TEST_F(SkinNumericEditTest, SetValueClampsFormatsAndFiresOnChangeWhenTheTextChanges) {
  ed->SetValueType(vtFloat);
  ed->SetValue(12.3);
  EXPECT_EQ(Take(), (Log{"12.30=12.3"}));
  ed->SetValue(12.3);
  // An equal value leaves the text unchanged, so no event fires.
  EXPECT_TRUE(Take().empty());
  ed->SetValueType(vtInteger);
  ed->SetValue(2.5);
  EXPECT_EQ(ed->Text(), "2");
  // The text is rounded half to even, but the value keeps 2.5.
  EXPECT_EQ(ed->Value(), 2.5);
  ed->SetMinValue(0);
  ed->SetMaxValue(10);
  ed->SetValue(50);
  EXPECT_EQ(ed->Text(), "10");
  // New bounds alone leave the value until the next edit.
  ed->SetMinValue(20);
  ed->SetMaxValue(30);
  // Bounds are not reapplied to the stored value when set.
  EXPECT_EQ(ed->Value(), 10);
}

TEST_F(SkinNumericEditTest, ReadOnlyBeepsWhileUpAndDownStillStep) {
  ed->SetText("4");
  ed->SetReadOnly(true);
  ed->SupportUpDownKeys = true;
  ed->Increment = 2;
  Focus();  // Delete is refused too
  EXPECT_EQ(ed->Text(), "4");
  const int beeps = MessageBeepCount();
  Type("7");
  Key(VK_BACK);
  // Both the typed digit and backspace are refused with a beep each.
  EXPECT_EQ(MessageBeepCount() - beeps, 2);
  EXPECT_EQ(ed->Text(), "4");
  Key(VK_UP);
  // Up adds Increment: 4 + 2 = 6; the two Downs then give 4 and 2.
  EXPECT_EQ(ed->Value(), 6);
  EXPECT_EQ(ed->Text(), "6");
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(ed->Text(), "2");
  EXPECT_EQ(Take(), (Log{"6=6", "4=4", "2=2"}));
  // Without the option the arrows only move the caret.
  ed->SupportUpDownKeys = false;
  Key(VK_UP);
  EXPECT_EQ(ed->Value(), 2);
}

TEST_F(SkinNumericEditTest, DefaultLookSnapshots) {
  ed->SetValueType(vtFloat);
  ed->SetValue(-12.5);
  Idle();
  WinSnapshot(ed, "numeric_default");
  // The top-left pixel is the frame, drawn in the button shadow colour.
  EXPECT_EQ(WinPixel(ed, 0, 0), ColorToRGB(clBtnShadow));
  ed->SetEnabled(false);
  Idle();
  WinSnapshot(ed, "numeric_default_disabled");
  LoadWizardSkin();
  ed->SetEnabled(true);
  ed->SetSkinData(skin);
  Idle();
  // The wizard skin sets the height to 24, whatever bounds were set.
  EXPECT_EQ(ed->Height(), 24);
  WinSnapshot(ed, "numeric_wizard");
}

}  // namespace
