/*
 * Checks the skin description classes that are built from a kind word: which word makes which
 * class, the defaults each class keeps when its section or keys are missing, the rules each class
 * applies while reading, and that saving and loading again gives back every field. Two templates
 * build an instance through CreateSkinControl or CreateSkinObject, load it from ini text made by
 * IniFromText, and cast it to the class the case expects. Controls come first, then the standalone
 * objects such as buttons, menu items, colours and the hint and popup windows.
 */
#include <gtest/gtest.h>

#include "platform/rtl/core/Exceptions.h"
#include "skin/engine/SkinDataControls.h"
#include "skin/engine/SkinDataObjects.h"
#include "tests/skin/engine/SkinTestUtil.h"

namespace {

// Builds a control of the given kind and section name, loads it from the ini text and hands
// ownership to a pointer of type T. An unknown kind word gives null before anything is read.
template <class T>
std::unique_ptr<T> LoadControl(const std::string& kind, const std::string& name, const std::string& ini) {
  auto text = IniFromText(ini);
  std::unique_ptr<TspDataSkinControl> c = CreateSkinControl(kind, name);
  if (!c) return nullptr;
  c->LoadFromIni(*text);
  return std::unique_ptr<T>(dynamic_cast<T*>(c.release()));
}

// Does the same as LoadControl for the object kinds that CreateSkinObject makes.
template <class T>
std::unique_ptr<T> LoadObject(const std::string& kind, const std::string& name, const std::string& ini) {
  auto text = IniFromText(ini);
  std::unique_ptr<TspDataSkinObject> o = CreateSkinObject(kind, name);
  if (!o) return nullptr;
  o->LoadFromIni(*text);
  return std::unique_ptr<T>(dynamic_cast<T*>(o.release()));
}

TEST(SkinDataControls, EveryKindWordMakesItsClassAndOnlyExactCase) {
  // Each pair ties a kind word to the class name CreateSkinControl gives it, and the section name
  // passed in must come back in SectionName.
  const std::pair<const char*, const char*> expected[] = {
      {"slider", "TspDataSkinSlider"}, {"updown", "TspDataSkinUpDownControl"},
      {"menubutton", "TspDataSkinMenuButtonControl"}, {"checklistbox", "TspDataSkinCheckListBox"},
      {"treeview", "TspDataSkinTreeView"}, {"richedit", "TspDataSkinRichEdit"},
      {"framegauge", "TspDataSkinFrameGauge"}, {"stdlabel", "TspDataSkinStdLabelControl"}};
  for (auto [kind, cls] : expected) {
    auto c = CreateSkinControl(kind, "n");
    ASSERT_NE(c, nullptr) << kind;
    EXPECT_EQ(c->ClassName(), cls);
    EXPECT_EQ(c->SectionName, "n");
  }
  // The kind tables hold 33 control words and 16 object words, and each word must create
  // something. A capitalised word or an empty word gives null, so the lookup matches case exactly.
  ASSERT_EQ(SkinControlKindCount, 33);
  for (int i = 0; i < SkinControlKindCount; ++i) EXPECT_NE(CreateSkinControl(SkinControlKinds[i], "x"), nullptr);
  EXPECT_EQ(CreateSkinControl("Button", "x"), nullptr);
  EXPECT_EQ(CreateSkinControl("", "x"), nullptr);
  ASSERT_EQ(SkinObjectKindCount, 16);
  for (int i = 0; i < SkinObjectKindCount; ++i) EXPECT_NE(CreateSkinObject(SkinObjectKinds[i], "x"), nullptr);
  EXPECT_EQ(CreateSkinObject("StdButton", "x"), nullptr);
}

// The section read is named button, but the text has only [other], so every field keeps its
// constructed default, e.g. pictureindex -1, animateinterval 25 and empty skin rects.
TEST(SkinDataControls, ButtonWithoutSectionHasDefaults) {
  auto b = LoadControl<TspDataSkinButtonControl>("button", "button", "[other]\na=1\n");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pictureindex, -1);
  EXPECT_EQ(b->animateinterval, 25);
  EXPECT_EQ(b->glowlayeralphablendvalue, 255);
  EXPECT_EQ(b->fontname, "Arial");
  EXPECT_EQ(b->fontheight, 14);
  EXPECT_TRUE(b->skinrect.IsEmpty());
  EXPECT_TRUE(b->activeskinrect.IsEmpty());
}

TEST(SkinDataControls, ButtonReadsItsKeysCaseInsensitively) {
  // The section [BUTTON] and keys such as PictureIndex match whatever their case. Word values such
  // as fsbold, mkpush and stvert are given in lower case, and $800000 is read as hex.
  auto b = LoadControl<TspDataSkinButtonControl>(
      "button", "button",
      "[BUTTON]\nPictureIndex=1\nskinrect=0,0,64,25\nlefttoppoint=5,5\nfontstyle=fsbold\nmorphing=1\n"
      "morphkind=mkpush\nstretchtype=stvert\nactivefontcolor=$800000\n");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pictureindex, 1);
  EXPECT_EQ(b->skinrect, (TRect{0, 0, 64, 25}));
  EXPECT_EQ(b->lefttoppoint, (TPoint{5, 5}));
  EXPECT_EQ(b->fontstyle, fsBold);
  EXPECT_TRUE(b->morphing);
  EXPECT_EQ(b->morphkind, mkPush);
  EXPECT_EQ(b->stretchtype, stVert);
  EXPECT_EQ(b->activefontcolor, 0x800000);
}

// Whatever the section holds, the up-down clears lefttoppoint, rightbottompoint and clientrect on
// load, while other rects such as upbuttonrect are kept.
TEST(SkinDataControls, UpDownNeverKeepsCornersOrClientRect) {
  auto u = LoadControl<TspDataSkinUpDownControl>(
      "updown", "updown", "[updown]\nlefttoppoint=3,3\nrightbottompoint=9,9\nclientrect=2,2,10,10\nupbuttonrect=1,2,3,4\n");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->lefttoppoint, (TPoint{}));
  EXPECT_EQ(u->rightbottompoint, (TPoint{}));
  EXPECT_TRUE(u->clientrect.IsEmpty());
  EXPECT_EQ(u->upbuttonrect, (TRect{1, 2, 3, 4}));

  // The corner is set after loading to show that saving writes 0,0 and not the field's value.
  u->lefttoppoint = TPoint{7, 7};
  TMemIniFile out;
  u->SaveToIni(out);
  EXPECT_EQ(out.ReadString("updown", "lefttoppoint", ""), "0,0");
}

// A frame count of 0 or -3 is read as 1, and the other keys in the section are still read.
TEST(SkinDataControls, FramesCountBelowOneReadsAsOne) {
  for (const char* v : {"0", "-3"}) {
    auto a = LoadControl<TspDataSkinAnimateControl>("animate", "a",
                                                    std::string("[a]\nframescount=") + v + "\nframesplacement=fpVertical\n");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->framescount, 1) << v;
    EXPECT_EQ(a->framesplacement, fpVertical);
  }
}

// With no activefontcolor key the label's active colour is 16711680, while fontcolor is taken as
// given.
TEST(SkinDataControls, StdLabelActiveColourDefaultsToBlue) {
  auto l = LoadControl<TspDataSkinStdLabelControl>("stdlabel", "stdlabel", "[stdlabel]\nfontcolor=5\n");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->activefontcolor, 16711680);
  EXPECT_EQ(l->fontcolor, 5);
}

// The menu button reads the plain button's keys, such as downskinrect and the glow alpha, as well
// as its own trackbuttonrect.
TEST(SkinDataControls, MenuButtonReadsButtonKeysAndTrackButton) {
  auto m = LoadControl<TspDataSkinMenuButtonControl>(
      "menubutton", "mb", "[mb]\ndownskinrect=1,1,2,2\nglowlayeralphablendvalue=100\ntrackbuttonrect=4,5,6,7\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->downskinrect, (TRect{1, 1, 2, 2}));
  EXPECT_EQ(m->glowlayeralphablendvalue, 100);
  EXPECT_EQ(m->trackbuttonrect, (TRect{4, 5, 6, 7}));
}

// An empty rect value throws EConvertError out of LoadFromIni instead of reading as an empty rect,
// so one bad key ends the whole read.
TEST(SkinDataControls, EmptyRectKeyEndsTheRead) {
  EXPECT_THROW(LoadControl<TspDataSkinSlider>("slider", "s", "[s]\nhthumbrect=\n"), EConvertError);
}

TEST(SkinDataControls, SaveThenLoadGivesBackEveryKindUnchanged) {
  // Every kind, with every field moved off its default through the key list
  // itself, must come back field for field.
  for (int i = 0; i < SkinControlKindCount; ++i) {
    auto a = CreateSkinControl(SkinControlKinds[i], "sec");
    auto text = IniFromText("");
    // Write a section where each key gets a distinct non-default value.
    struct Filler : TspSkinFieldVisitor {
      int n = 1;
      void Int(const char*, int& v, int) override { v = 100 + n++; }
      void Flag(const char*, bool& v) override { v = true; }
      void Str(const char*, std::string& v, const char*) override { v = "s" + std::to_string(n++); }
      void Rect(const char*, TRect& v) override { v = TRect{n, n + 1, n + 2, n + 3}; n += 4; }
      void Point(const char*, TPoint& v) override { v = TPoint{n, n + 1}; n += 2; }
      void FontStyle(const char*, TFontStyles& v) override { v = fsItalic | fsStrikeOut; }
      void Alignment(const char*, TAlignment& v) override { v = taLeftJustify; }
      void Strings(const char*, TStrings& v) override { v.Clear(); v.Add("AB"); v.Add("CD"); }
      // Each word field gets the last word of its table, at index count minus one.
      void Word(const char*, std::uint8_t& v, const TspSkinWords& w) override { v = std::uint8_t(w.Count - 1); }
    } filler;
    a->Describe(filler);
    a->SaveToIni(*text);
    // A fresh control loads the saved section and saves it again. Comparing the lines of the two
    // sections checks that every key survives the round trip.
    auto b = CreateSkinControl(SkinControlKinds[i], "sec");
    b->LoadFromIni(*text);
    TMemIniFile again;
    b->SaveToIni(again);
    TStringList first, second;
    text->ReadSectionValues("sec", &first);
    again.ReadSectionValues("sec", &second);
    EXPECT_TRUE(first.Equals(&second)) << SkinControlKinds[i];
    // Requiring more than three lines keeps a kind that saves almost nothing from passing the
    // comparison.
    EXPECT_GT(first.Count(), 3) << SkinControlKinds[i];
  }
}

// Saving replaces the whole section, so the stale key is gone afterwards, and each of the four
// side stretch flags reads back as it was set.
TEST(SkinDataControls, TabSideStretchFlagsRoundTrip) {
  TspDataSkinTabControl tab("tab");
  tab.leftstretch = true;
  tab.bottomstretch = true;
  TMemIniFile ini;
  ini.WriteString("tab", "stale", "1");
  tab.SaveToIni(ini);
  EXPECT_FALSE(ini.ValueExists("tab", "stale"));
  TspDataSkinTabControl back("tab");
  back.LoadFromIni(ini);
  EXPECT_TRUE(back.leftstretch);
  EXPECT_FALSE(back.topstretch);
  EXPECT_FALSE(back.rightstretch);
  EXPECT_TRUE(back.bottomstretch);
}

// Loading twice still gives two lines, because the symbol list is cleared before each read rather
// than appended to.
TEST(SkinDataControls, BitLabelSymbolsAreReplacedOnReload) {
  auto ini = IniFromText("[bl]\nsymbolslinecount=2\nsymbolsline0=0123\nsymbolsline1=4567\n");
  TspDataSkinBitLabelControl bl("bl");
  bl.LoadFromIni(*ini);
  bl.LoadFromIni(*ini);
  ASSERT_EQ(bl.symbols.Count(), 2);
  EXPECT_EQ(bl.symbols[1], "4567");
}

// --- objects -----------------------------------------------------------------

struct RestoreHintCase {
  const char* hint;
  const char* command;
  const char* expected;
};

// restorehint is derived only when its key is absent. It is Restore when the hint is exactly
// Maximize, Minimize, Roll Up or RollUp and the command matches that hint. Any other pairing gives
// empty, e.g. lower-case maximize, or Maximize with cmclose.
TEST(SkinDataObjects, StdButtonRestoreHintRule) {
  const RestoreHintCase cases[] = {
      {"Maximize", "cmmaximize", "Restore"}, {"Maximize", "cmclose", ""},   {"maximize", "cmmaximize", ""},
      {"Minimize", "cmminimize", "Restore"}, {"Roll Up", "cmrollup", "Restore"}, {"RollUp", "cmrollup", "Restore"},
  };
  for (const RestoreHintCase& c : cases) {
    auto b = LoadObject<TspDataSkinStdButton>(
        "stdbutton", "b", std::string("[b]\nhint=") + c.hint + "\ncommand=" + c.command + "\n");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->restorehint, c.expected) << c.hint << " " << c.command;
  }
  // An explicit restorehint key wins over the derived value.
  auto kept = LoadObject<TspDataSkinStdButton>("stdbutton", "b", "[b]\nhint=Maximize\ncommand=cmmaximize\nrestorehint=Back\n");
  EXPECT_EQ(kept->restorehint, "Back");
  // The animate object derives restorehint by the same rule, and it never keeps morphing, even
  // when the key is 1.
  auto animate = LoadObject<TspDataSkinAnimate>("animate", "a", "[a]\nhint=Minimize\ncommand=cmminimize\nmorphing=1\n");
  EXPECT_EQ(animate->restorehint, "Restore");
  EXPECT_FALSE(animate->morphing);
}

TEST(SkinDataObjects, CommandDefaultsAndUnknownWords) {
  // When the section is absent the command stays cmDefault. cmMinimize, with a capital M, is not
  // one of the table's words, so it reads as the table's other word, cmMinimizeToTray.
  EXPECT_EQ(LoadObject<TspDataSkinStdButton>("stdbutton", "b", "[x]\na=1\n")->command, cmDefault);
  EXPECT_EQ(LoadObject<TspDataSkinStdButton>("stdbutton", "b", "[b]\ncommand=cmMinimize\n")->command, cmMinimizeToTray);
}

// With no activearrowimagerect key, the normal arrow rect is copied. A given activecheckimagerect
// is kept instead of the normal one.
TEST(SkinDataObjects, MenuItemActiveImagesFallBackToNormal) {
  auto m = LoadObject<TspDataSkinMenuItem>(
      "menuitem", "mi", "[mi]\narrowimagerect=1,2,11,12\ncheckimagerect=0,0,5,5\nactivecheckimagerect=5,5,10,10\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->activearrowimagerect, (TRect{1, 2, 11, 12}));
  EXPECT_EQ(m->activecheckimagerect, (TRect{5, 5, 10, 10}));
}

// Morphing is forced off for the track bar and the bit label, but a plain button reads it as
// given.
TEST(SkinDataObjects, TrackBarAndBitLabelNeverMorph) {
  EXPECT_FALSE(LoadObject<TspDataSkinTrackBar>("trackbar", "t", "[t]\nmorphing=1\n")->morphing);
  EXPECT_FALSE(LoadObject<TspDataSkinBitLabel>("bitlabel", "t", "[t]\nmorphing=1\n")->morphing);
  EXPECT_TRUE(LoadObject<TspDataSkinButton>("button", "t", "[t]\nmorphing=1\n")->morphing);
}

// The user object takes rollup, skinrect and cursorindex from its section. hint,
// activepictureindex and the glow alpha keep their defaults even when the section holds those
// keys.
TEST(SkinDataObjects, UserObjectReadsOnlyItsThreeKeys) {
  auto u = LoadObject<TspDataUserObject>(
      "userobject", "u", "[u]\nhint=Hello\nactivepictureindex=3\nrollup=1\nskinrect=1,2,3,4\ncursorindex=2\n");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->hint, "");
  EXPECT_EQ(u->activepictureindex, -1);
  EXPECT_EQ(u->glowlayeralphablendvalue, 255);
  EXPECT_TRUE(u->rollup);
  EXPECT_EQ(u->skinrect, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(u->cursorindex, 2);
}

// Keys are matched under the exact spellings disableskinrsect and reflactioncolor. The label's key
// fontname fills the field fontName, and the bit label's transparentcolor defaults to 16711935.
TEST(SkinDataObjects, OddlySpelledKeysAreRead) {
  auto b = LoadObject<TspDataSkinButton>("button", "b", "[b]\ndisableskinrsect=1,1,4,4\ngroupindex=2\n");
  EXPECT_EQ(b->disableskinrsect, (TRect{1, 1, 4, 4}));
  auto c = LoadObject<TspDataSkinCaption>("caption", "c", "[c]\nreflactioncolor=7\nglowsize=9\n");
  EXPECT_EQ(c->reflactioncolor, 7);
  EXPECT_EQ(c->glowsize, 9);
  auto l = LoadObject<TspDataSkinLabel>("label", "l", "[l]\nfontname=Tahoma\n");
  EXPECT_EQ(l->fontName, "Tahoma");
  EXPECT_EQ(LoadObject<TspDataSkinBitLabel>("bitlabel", "l", "[l]\na=1\n")->transparentcolor, 16711935);
}

// A fresh TspSkinColors holds zero until SetDefault fills in system colours. LoadFromIni then sets
// every colour, so a key missing from the section becomes 0 instead of keeping its default.
TEST(SkinDataObjects, ColoursMissingKeysAreBlackAndDefaultsAreSystemColours) {
  TspSkinColors colors;
  EXPECT_EQ(colors.cbtnface, 0);
  colors.SetDefault();
  EXPECT_EQ(colors.cbtnface, clBtnFace);
  EXPECT_EQ(colors.c3ddkshadow, cl3DDkShadow);
  auto ini = IniFromText("[SKINCOLORS]\ncwindow=$00FFFFFF\n");
  colors.LoadFromIni(*ini);
  EXPECT_EQ(colors.cwindow, 0xFFFFFF);
  EXPECT_EQ(colors.cbtnface, 0);
}

// The hint window's constructor sets fontheight to 12, but LoadFromIni uses 14 for an absent key.
// The popup window keeps cursorindex -1 when that key is absent.
TEST(SkinDataObjects, HintWindowConstructionAndReadDefaultsDiffer) {
  TspDataSkinHintWindow hint;
  EXPECT_EQ(hint.fontheight, 12);
  EXPECT_EQ(hint.windowpictureindex, -1);
  auto ini = IniFromText("[HINTWINDOW]\nclientrect=1,2,3,4\n");
  hint.LoadFromIni(*ini);
  EXPECT_EQ(hint.fontheight, 14);
  EXPECT_EQ(hint.clientrect, (TRect{1, 2, 3, 4}));
  TspDataSkinPopupWindow popup;
  auto p = IniFromText("[POPUPWINDOW]\nwindowpictureindex=2\nstretchtype=stHorz\n");
  popup.LoadFromIni(*p);
  EXPECT_EQ(popup.windowpictureindex, 2);
  EXPECT_EQ(popup.cursorindex, -1);
  EXPECT_EQ(popup.stretchtype, stHorz);
}

}  // namespace
