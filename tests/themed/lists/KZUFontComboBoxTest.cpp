// The font combos: the options' filter, the family list with its type
// bits, FontName, the list following installed fonts, and the font sizes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gdi/FontFamilies.h"
#include "platform/rtl/text/SysUtils.h"
#include "tests/platform/gdi/BdfFixture.h"
#include "tests/themed/support/ThemedTestFixture.h"
#include "themed/lists/KZUFontComboBox.h"

namespace {

using S = TkzuUIStyle;

class KZUFontComboTest : public ThemedTest {};

// FontPassesOptions is checked on its own, with no control: each row sets one option and gives a
// font that either meets it or breaks it, so a failing row shows which option's filter is wrong.
TEST(FontPassesOptions, EachOptionRejectsItsKind) {
  struct Case {
    TFontListOptions options;
    DWORD type;
    Byte charSet;
    bool fixed, passes;
  };
  // Each row gives the options, the font-type bits, the char set, whether the pitch is fixed, and
  // the expected answer. The first row has no options, so even a raster OEM font passes.
  const Case cases[] = {
      {0, RASTER_FONTTYPE, OEM_CHARSET, false, true},
      {foAnsiOnly, TRUETYPE_FONTTYPE, ANSI_CHARSET, false, true},
      {foAnsiOnly, TRUETYPE_FONTTYPE, DEFAULT_CHARSET, false, false},
      {foTrueTypeOnly, 0, ANSI_CHARSET, false, false},
      {foTrueTypeOnly, TRUETYPE_FONTTYPE, ANSI_CHARSET, false, true},
      {foFixedPitchOnly, TRUETYPE_FONTTYPE, ANSI_CHARSET, false, false},
      {foFixedPitchOnly, TRUETYPE_FONTTYPE, ANSI_CHARSET, true, true},
      {foNoOEMFonts, RASTER_FONTTYPE, OEM_CHARSET, true, false},
      {foOEMFontsOnly, RASTER_FONTTYPE, ANSI_CHARSET, true, false},
      {foOEMFontsOnly, RASTER_FONTTYPE, OEM_CHARSET, true, true},
      {foScalableOnly, RASTER_FONTTYPE, ANSI_CHARSET, true, false},
      {foScalableOnly, 0, ANSI_CHARSET, true, true},  // Type 1: scalable, not TrueType
      {foNoSymbolFonts, TRUETYPE_FONTTYPE, SYMBOL_CHARSET, false, false},
  };
  // Streaming the options as an integer marks the failing row in the test output.
  for (const Case& k : cases)
    EXPECT_EQ(FontPassesOptions(k.options, k.type, k.charSet, k.fixed), k.passes) << int(k.options);
}

// The combo's items must match ListedFontFamilies one for one, both in count and by name.
TEST_F(KZUFontComboTest, ListsThePlatformsFamiliesSortedWithTheirTypeBits) {
  auto* c = Place<TkzuFontComboBox>(10, 10, 200, 24);
  const std::vector<FontFamilyInfo> families = ListedFontFamilies();
  ASSERT_FALSE(families.empty());
  ASSERT_EQ(c->Items()->Count(), int(families.size()));
  // No neighbouring pair may be out of order under AnsiCompareText, so the list is sorted by that
  // comparison rather than by raw bytes.
  for (int i = 0; i + 1 < c->Items()->Count(); ++i)
    EXPECT_LE(AnsiCompareText(c->Items()->Strings(i), c->Items()->Strings(i + 1)), 0);
  for (const FontFamilyInfo& f : families) {
    const int i = c->Items()->IndexOf(f.name);
    ASSERT_GE(i, 0) << f.name;
    // The expected bits are the family's font type, ORed with kzuFontNotSymbol unless the family's
    // char set is SYMBOL_CHARSET. For example, a TrueType non-symbol family expects
    // TRUETYPE_FONTTYPE | kzuFontNotSymbol.
    const DWORD expected = f.fontType | (f.charSet == SYMBOL_CHARSET ? 0 : kzuFontNotSymbol);
    EXPECT_EQ(c->FontBits(i), expected) << f.name;
  }
}

TEST_F(KZUFontComboTest, TrueTypeOnlyDropsRasterFamiliesAndNewFontsAreListed) {
  auto* c = Place<TkzuFontComboBox>(10, 10, 200, 24);
  int changes = 0;
  c->OnChange = [&](TObject*) { ++changes; };
  // The count is taken before the bitmap font exists, so the next assertion can expect exactly one
  // more entry.
  const int before = c->Items()->Count();
  {
    // The bitmap font exists only inside these braces, and the combo must pick it up without being
    // told.
    TBdfFont bitmap("Lumiqa Combo Bitmap", 12);
    // The list follows the installed fonts.
    ASSERT_EQ(c->Items()->Count(), before + 1);
    const int i = c->Items()->IndexOf("Lumiqa Combo Bitmap");
    ASSERT_GE(i, 0);
    // Only the low byte of FontBits is compared, so other flag bits above it do not affect the
    // raster check.
    EXPECT_EQ(c->FontBits(i) & 0xFF, RASTER_FONTTYPE);
    // Changing the options rebuilds the list. Afterwards the bitmap family is gone, and every
    // entry left carries TRUETYPE_FONTTYPE.
    c->SetOptions(foTrueTypeOnly);
    EXPECT_EQ(c->Items()->IndexOf("Lumiqa Combo Bitmap"), -1);
    for (int k = 0; k < c->Items()->Count(); ++k) EXPECT_TRUE(c->FontBits(k) & TRUETYPE_FONTTYPE);
  }
  // Neither the new font nor the option change may fire OnChange.
  EXPECT_EQ(changes, 0);  // nothing was selected, nothing changed
}

TEST_F(KZUFontComboTest, FontNameSelectsIgnoringCaseOrClearsADropDownList) {
  auto* c = Place<TkzuFontComboBox>(10, 10, 200, 24);
  int changes = 0;
  c->OnChange = [&](TObject*) { ++changes; };
  // The lowercase name still selects the entry, FontName reports the listed spelling, and this
  // counts as one change.
  c->SetFontName("dejavu sans");
  ASSERT_GE(c->ItemIndex(), 0);
  EXPECT_EQ(c->FontName(), "DejaVu Sans");
  EXPECT_EQ(changes, 1);
  c->SetFontName("DejaVu Sans");  // already so: nothing
  EXPECT_EQ(changes, 1);
  // In the default drop-down list style, an unknown name clears the selection, and this counts as
  // the second change.
  c->SetFontName("No Such Font");
  EXPECT_EQ(c->ItemIndex(), -1);
  EXPECT_EQ(changes, 2);
  // An editable combo takes the name as its text.
  c->SetStyle(fcsDropDown);
  // After switching to fcsDropDown, the unknown name is kept as the combo's text instead of
  // clearing it.
  c->SetFontName("No Such Font");
  EXPECT_EQ(c->FontName(), "No Such Font");
}

TEST_F(KZUFontComboTest, ItemHeightFitsTheFontAndTheMarker) {
  auto* c = Place<TkzuFontComboBox>(10, 10, 200, 24);
  EXPECT_GE(c->ItemHeight(), 11);  // the marker is 12 high
  // The item height is recomputed only after the display runs idle, and it must then exceed the
  // new 20-point size.
  c->Font()->SetSize(20);
  s.display.RunUntilIdle();
  EXPECT_GT(c->ItemHeight(), 20);
}

TEST_F(KZUFontComboTest, SizesOfATrueTypeFamilyAreTheSixteenFixedOnes) {
  // A size combo is a drop-down list by default.
  auto* z = Place<TkzuFontSizeComboBox>(10, 10, 80, 24);
  EXPECT_EQ(z->Style(), csDropDownList);
  // A TrueType family gets the fixed size table: 16 entries running from "8" through "14" at index
  // 5 to "72". An empty name empties the list.
  z->SetFontName("DejaVu Sans");
  ASSERT_EQ(z->Items()->Count(), 16);
  EXPECT_EQ(z->Items()->Strings(0), "8");
  EXPECT_EQ(z->Items()->Strings(5), "14");
  EXPECT_EQ(z->Items()->Strings(15), "72");
  z->SetFontName("");
  EXPECT_EQ(z->Items()->Count(), 0);
}

TEST_F(KZUFontComboTest, SizesOfABitmapFamilyAreItsStrikesInPointsRoundedHalfToEven) {
  TBdfFont a("Lumiqa Size Bitmap", 10), b("Lumiqa Size Bitmap", 13), d("Lumiqa Size Bitmap", 14);
  auto* z = Place<TkzuFontSizeComboBox>(10, 10, 80, 24);
  int clicks = 0;
  z->OnClick = [&](TObject*) { ++clicks; };
  z->SetFontName("Lumiqa Size Bitmap");
  // Points are pixels × 72 / PixelsPerInch, so the strike sizes only give the expected items at 96
  // dpi.
  ASSERT_EQ(z->PixelsPerInch(), 96);
  // 10 px = 7.5 pt -> 8; 13 px = 9.75 pt -> 10; 14 px = 10.5 pt -> 10 (even), once.
  ASSERT_EQ(z->Items()->Count(), 2);
  EXPECT_EQ(z->Items()->Strings(0), "8");
  EXPECT_EQ(z->Items()->Strings(1), "10");
  // Filling the sizes for this family fires OnClick exactly once.
  EXPECT_EQ(clicks, 1);
}


TEST_F(KZUFontComboTest, TypingANameInAnEditableComboSelectsItAndNotifies) {
  auto* c = Place<TkzuFontComboBox>(10, 10, 200, 24);
  c->SetStyle(fcsDropDown);
  // The style change is settled before OnChange is attached, so the counter sees only the typing.
  s.display.RunUntilIdle();
  int changes = 0;
  c->OnChange = [&](TObject*) { ++changes; };
  c->SetFocus();
  s.display.RunUntilIdle();
  // Only part of the name is typed, and the combo must complete it and select the full entry.
  s.display.Text("Liberation Mon");
  s.display.RunUntilIdle();
  EXPECT_GT(changes, 0);
  EXPECT_EQ(c->ItemIndex(), c->Items()->IndexOf("Liberation Mono"));  // completed by the combo
}

TEST_F(KZUFontComboTest, SnapshotsInEveryLook) {
  const S looks[] = {S::MacOS, S::WinXP, S::DeepBlue, S::Protein, S::BlueGlass};
  const char* const names[] = {"macos", "winxp", "deepblue", "protein", "blueglass"};
  for (int li = 0; li < 5; ++li) {
    // Each look gets the form background from that look's own theme colours.
    form->SetColor(GetThemeColor(looks[li], 9));
    auto* f = Place<TkzuFontComboBox>(10, 10, 220, 24);
    f->SetUIStyle(looks[li]);
    f->SetFontName("WenQuanYi Zen Hei Mono");
    f->SetUseFonts(true);
    auto* z = Place<TkzuFontSizeComboBox>(240, 10, 70, 24);
    z->SetUIStyle(looks[li]);
    z->SetFontName("DejaVu Sans");
    z->SetItemIndex(4);
    auto* c = Place<TkzuFontDrawComboBox>(10, 50, 220, 24);
    c->SetUIStyle(looks[li]);
    s.display.RunUntilIdle();
    if (looks[li] != S::MacOS) {  // MacOS draws a picture on the button
      // The pixel two in from the button's left edge, at row 3, must be the look's theme colour
      // 74.
      EXPECT_EQ(At(f, f->ButtonRect().Left + 2, 3), COLORREF(GetThemeColor(looks[li], 74))) << names[li];
    }
    SaveFormSheet(std::string("themed_fontcombo_") + names[li]);
    // Each round deletes its three controls, so the next look places fresh ones at the same spots.
    delete f;
    delete z;
    delete c;
    s.display.RunUntilIdle();
  }
}


}  // namespace
