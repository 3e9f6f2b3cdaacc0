/*
 * Checks the low-level ini readers and writers behind the skin descriptions. The cases cover how
 * points and rects are parsed from comma lists and how their errors quote the bad value, and how
 * flags, colours, font styles, alignments, word tables, lists and entry names are read and
 * written. Each case builds an ini from text with IniFromText, or fills a TMemIniFile, and calls
 * one reader or writer, so the expected values fix the exact rules a skin file is read by.
 */
#include "skin/engine/SkinDataIni.h"

#include <gtest/gtest.h>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/containers/StringList.h"
#include "tests/skin/engine/SkinTestUtil.h"

namespace {

struct PointCase {
  const char* text;
  TPoint expected;
};

// Each field keeps only its digits, so x10y reads as 10 and -5 reads as 5. A trailing comma or a
// third field is ignored once two fields have digits.
TEST(SkinDataIni, PointKeepsOnlyDigitsOfEachField) {
  const PointCase cases[] = {
      {"10, 20", {10, 20}}, {"x10y,20z", {10, 20}}, {"-5,10", {5, 10}}, {"5,6,", {5, 6}}, {"1,2,3", {1, 2}},
  };
  for (const PointCase& c : cases) EXPECT_EQ(ParseSkinPoint(c.text), c.expected) << c.text;
}

TEST(SkinDataIni, PointOrRectWithoutDigitsInAFieldRaises) {
  // A field with no digits, a missing field, a separator other than a comma, or a value too big
  // for int raises EConvertError. A rect needs four fields that each have digits.
  for (const char* bad : {"10;20", ",6", "", "5", "a,b", "99999999999,1"})
    EXPECT_THROW(ParseSkinPoint(bad), EConvertError) << bad;
  for (const char* bad : {"1,2,3", "1,,3,4", "1,2,3,x"}) EXPECT_THROW(ParseSkinRect(bad), EConvertError) << bad;
}

// A bad value of any length is quoted by its first 80 characters only.
TEST(SkinDataIni, ErrorsQuoteTheStartOfALongBadValue) {
  // Both 60000 characters of junk and a 1000-digit overflow must give a message that starts with
  // the quoted value, holds its first 80 characters followed by an ellipsis, and stays under 130
  // characters.
  const std::string junk = "start" + std::string(60000, 'z');
  const std::string digits = std::string(1000, '9') + ",1";
  for (const std::string& bad : {junk, digits}) {
    try {
      ParseSkinPoint(bad);
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message().substr(0, 6), "'" + bad.substr(0, 5)) << e.Message();
      EXPECT_NE(e.Message().find(bad.substr(0, 80) + "...'"), std::string::npos) << e.Message();
      EXPECT_LT(e.Message().size(), 130u);
    }
  }
}

// Fields past the fourth are ignored, and the largest int is accepted.
TEST(SkinDataIni, RectIgnoresExtraFields) {
  EXPECT_EQ(ParseSkinRect("1,2,3,4,5,6"), (TRect{1, 2, 3, 4}));
  EXPECT_EQ(ParseSkinRect("2147483647,0,1,1"), (TRect{2147483647, 0, 1, 1}));
}

// A missing key gives a zero point or an empty rect, but an empty value that is present is parsed
// and raises.
TEST(SkinDataIni, AbsentPointReadsZeroButEmptyPointRaises) {
  auto ini = IniFromText("[S]\nlefttoppoint=\nother=1\n");
  EXPECT_THROW(ReadSkinPoint(*ini, "S", "lefttoppoint"), EConvertError);
  EXPECT_EQ(ReadSkinPoint(*ini, "S", "missing"), (TPoint{0, 0}));
  EXPECT_EQ(ReadSkinRect(*ini, "S", "missing"), (TRect{}));
}

// Only a value that reads as the integer 1 counts: 01 and $1 do, while true, 2, -1 and an absent
// key do not.
TEST(SkinDataIni, FlagIsTrueOnlyForIntegerOne) {
  auto ini = IniFromText("[S]\na=01\nb=true\nc=2\nd=-1\ne=1\nf=$1\n");
  EXPECT_TRUE(ReadSkinFlag(*ini, "S", "a"));
  EXPECT_FALSE(ReadSkinFlag(*ini, "S", "b"));
  EXPECT_FALSE(ReadSkinFlag(*ini, "S", "c"));
  EXPECT_FALSE(ReadSkinFlag(*ini, "S", "d"));
  EXPECT_TRUE(ReadSkinFlag(*ini, "S", "e"));
  EXPECT_TRUE(ReadSkinFlag(*ini, "S", "f"));
  EXPECT_FALSE(ReadSkinFlag(*ini, "S", "absent"));
}

// ReadInteger accepts hex with a $ or 0x prefix as well as decimal.
TEST(SkinDataIni, ColourAcceptsHexForms) {
  auto ini = IniFromText("[S]\na=$FF\nb=0xFF\nc=16711680\n");
  EXPECT_EQ(ini->ReadInteger("S", "a", 0), 255);
  EXPECT_EQ(ini->ReadInteger("S", "b", 0), 255);
  EXPECT_EQ(ini->ReadInteger("S", "c", 0), 16711680);
}

// Lower-case words are found as substrings anywhere in the value, so fsboldfsitalic sets both
// styles and fsItalic sets nothing. The writer puts bold before underline, joins the words with
// commas, and writes an empty string when no style is set.
TEST(SkinDataIni, FontStyleWordsAreCaseSensitiveSubstrings) {
  auto ini = IniFromText("[S]\na=fsItalic\nb=fsunderline,fsbold\nc=fsboldfsitalic\nd=\n");
  EXPECT_EQ(ReadSkinFontStyle(*ini, "S", "a"), 0u);
  EXPECT_EQ(ReadSkinFontStyle(*ini, "S", "b"), fsBold | fsUnderline);
  EXPECT_EQ(ReadSkinFontStyle(*ini, "S", "c"), fsBold | fsItalic);
  EXPECT_EQ(ReadSkinFontStyle(*ini, "S", "d"), 0u);

  TMemIniFile out;
  WriteSkinFontStyle(out, "S", "k", fsUnderline | fsBold);
  EXPECT_EQ(out.ReadString("S", "k", "?"), "fsbold,fsunderline");
  WriteSkinFontStyle(out, "S", "none", 0);
  EXPECT_EQ(out.ReadString("S", "none", "?"), "");
}

// An absent key gives taCenter, and an exact taleftjustify or tacenter gives that alignment.
// Anything else, including TaCenter and middle, gives taRightJustify.
TEST(SkinDataIni, UnknownAlignmentWordMeansRight) {
  auto ini = IniFromText("[S]\na=TaCenter\nb=taleftjustify\nc=tacenter\nd=middle\n");
  EXPECT_EQ(ReadSkinAlignment(*ini, "S", "a"), taRightJustify);
  EXPECT_EQ(ReadSkinAlignment(*ini, "S", "b"), taLeftJustify);
  EXPECT_EQ(ReadSkinAlignment(*ini, "S", "c"), taCenter);
  EXPECT_EQ(ReadSkinAlignment(*ini, "S", "d"), taRightJustify);
  EXPECT_EQ(ReadSkinAlignment(*ini, "S", "absent"), taCenter);
}

struct WordCase {
  const TspSkinWords* words;
  const char* value;  // nullptr: key absent
  // The index of the word in its table, or the table's value for an absent key or an unknown word.
  int expected;
};

TEST(SkinDataIni, WordEnumerationsGiveAbsentAndOtherValues) {
  // Each table has its own value for an absent key and for an unknown word, e.g. 0 for
  // StretchTypeWords and 4 for CommandWords when absent. Matching is exact, so mkpush gives 6
  // while mkPush falls through to 0.
  const WordCase cases[] = {
      {&StretchTypeWords, "stFull", 1},       {&StretchTypeWords, nullptr, 0},
      {&StretchTypeWords, "stvert", 2},       {&MorphKindWords, "mkpush", 6},
      {&MorphKindWords, "mkPush", 0},         {&InactiveEffectWords, "whatever", 2},
      {&InactiveEffectWords, nullptr, 0},     {&InactiveEffectWords, "ieinvert", 5},
      {&FramesPlacementWords, "fpVertical", 1}, {&RegulatorKindWords, "rkhorizontal", 1},
      {&RegulatorKindWords, "other", 2},      {&GaugeKindWords, "x", 1},
      {&CommandWords, nullptr, 4},            {&CommandWords, "cmminimizetotray", 6},
      {&CommandWords, "cmMaximize", 6},       {&CommandWords, "cmrollup", 5},
  };
  for (const WordCase& c : cases) {
    // The z=1 key keeps section S present even in the cases where k is absent.
    auto ini = IniFromText(c.value ? std::string("[S]\nk=") + c.value + "\nz=1\n" : "[S]\nz=1\n");
    EXPECT_EQ(ReadSkinWord(*ini, "S", "k", *c.words), c.expected) << (c.value ? c.value : "(absent)");
  }
}

// A value outside the table is written as the table's fallback word: 9 becomes cmminimizetotray
// and 7 becomes rkvertical, while stVert is written as its own word.
TEST(SkinDataIni, WordWriterUsesOtherWordOutsideTable) {
  TMemIniFile out;
  WriteSkinWord(out, "S", "command", 9, CommandWords);
  WriteSkinWord(out, "S", "kind", 7, RegulatorKindWords);
  WriteSkinWord(out, "S", "stretch", stVert, StretchTypeWords);
  EXPECT_EQ(out.ReadString("S", "command", ""), "cmminimizetotray");
  EXPECT_EQ(out.ReadString("S", "kind", ""), "rkvertical");
  EXPECT_EQ(out.ReadString("S", "stretch", ""), "stvert");
}

// Negative coordinates are written as 0, because the reader drops the minus sign and would
// otherwise turn -5 into 5.
TEST(SkinDataIni, NegativeCoordinatesAreWrittenAsZeroSoTheyReadBackAsWritten) {
  TMemIniFile out;
  WriteSkinRect(out, "S", "r", TRect{-5, 2, 30, -1});
  WriteSkinPoint(out, "S", "p", TPoint{-3, 4});
  EXPECT_EQ(ReadSkinRect(out, "S", "r"), (TRect{0, 2, 30, 0}));
  EXPECT_EQ(ReadSkinPoint(out, "S", "p"), (TPoint{0, 4}));
}

TEST(SkinDataIni, ListsAppendAndIgnoreBadCounts) {
  // ReadSkinList reads prefix plus count, then keys 0, 1 and so on, and appends them after what
  // the list already holds. A negative count adds nothing. ReadSkinStrings reads prefix plus
  // linecount and prefix plus line followed by the index.
  auto ini = IniFromText("[L]\nactivepicturescount=2\n0=a.bmp\n1=b.bmp\n"
                         "[N]\ncount=-4\n0=x\n"
                         "[T]\nsymbolslinecount=2\nsymbolsline0=ABC\nsymbolsline1=DEF\n");
  TStringList list;
  list.Add("keep");
  ReadSkinList(*ini, "L", "activepictures", &list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[1], "a.bmp");
  EXPECT_EQ(list[2], "b.bmp");
  TStringList none;
  ReadSkinList(*ini, "N", "", &none);
  EXPECT_EQ(none.Count(), 0);
  TStringList rows;
  ReadSkinStrings(*ini, "T", "symbols", &rows);
  ASSERT_EQ(rows.Count(), 2);
  EXPECT_EQ(rows[1], "DEF");

  // The writer uses the same key names, so the written count and lines can be read back.
  TMemIniFile out;
  WriteSkinStrings(out, "T", "symbols", &rows);
  EXPECT_EQ(out.ReadInteger("T", "symbolslinecount", 0), 2);
  EXPECT_EQ(out.ReadString("T", "symbolsline0", ""), "ABC");
}

// A count above kMaxSkinListCount is cut to it. Missing entries still count, so the list reaches
// the cap even though only key 0 is present.
TEST(SkinDataIni, HugeListCountIsCapped) {
  auto ini = IniFromText("[L]\nactivepicturescount=2000000000\n0=a\n");
  TStringList list;
  ReadSkinList(*ini, "L", "activepictures", &list);
  EXPECT_EQ(list.Count(), kMaxSkinListCount);
}

// The split is made at the first colon only. Without a colon the call returns false and clears
// both outputs.
TEST(SkinDataIni, EntrySplitsAtFirstColon) {
  std::string name, rest;
  EXPECT_TRUE(SplitSkinEntry("caption:caption:x", name, rest));
  EXPECT_EQ(name, "caption");
  EXPECT_EQ(rest, "caption:x");
  EXPECT_FALSE(SplitSkinEntry("nocolon", name, rest));
  EXPECT_EQ(name, "");
  EXPECT_EQ(rest, "");
}

}  // namespace
