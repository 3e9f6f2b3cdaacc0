// The skin the wizard ships (resources/Skin): it loads, every description
// the wizard's windows and controls look up is there with pictures that hold
// its rectangles, the stored compressed form loads to the same thing, and
// the frame composes without seams at the wizard's sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/DebugImage.h"
#include "platform/rtl/files/IniFiles.h"
#include "platform/rtl/containers/StringList.h"
#include "skin/engine/SPUtils.h"
#include "skin/engine/SkinData.h"
#include "skin/engine/SkinDataStored.h"
#include "skin/engine/SkinStrings.h"
#include "tests/skin/engine/SkinPixels.h"
#include "tests/skin/engine/SkinTestUtil.h"

using namespace skinpx;

namespace {

// Fixture for every wizard skin test: SetUp saves the global broadcast and cursor tables, replaces
// their hooks with do-nothing ones, and loads the shipped skin into skin. TearDown puts the saved
// tables back, so tests later in the same process see the original hooks.
class WizardSkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TspSkinBroadcast& b = SkinBroadcast();
    // The whole table is copied before any hook is replaced, so TearDown can assign it back in one
    // step.
    saved_ = b;
    // Send does nothing, Forms is empty and IsForm is false, so nothing the skin sends through
    // these hooks can reach a real form.
    b.Send = [](TComponent*, unsigned, WPARAM, LPARAM) {};
    b.Forms = [] { return std::vector<TComponent*>{}; };
    b.IsForm = [](const TComponent*) { return false; };
    TspSkinCursorTable& c = SkinCursorTable();
    savedCursors_ = c;
    // Every cursor the skin names loads as handle 0, and setting a cursor does nothing, so no
    // system cursor is created or changed.
    c.LoadCursorFromFile = [](const std::string&) { return std::uintptr_t(0); };
    c.SetCursor = [](int, std::uintptr_t) {};
    // A fatal failure here ends SetUp, and gtest then skips the test body but still runs TearDown,
    // so the tables are restored even when loading fails. LastLoadError is printed as the reason.
    ASSERT_TRUE(skin.LoadFromFile(kWizardSkin)) << skin.LastLoadError;
  }
  // Runs after every test, including one whose SetUp failed, so the real hooks never leak into
  // other tests.
  void TearDown() override {
    SkinBroadcast() = saved_;
    SkinCursorTable() = savedCursors_;
  }

  // A rectangle of a picture, non-empty and inside it.
  void ExpectIn(int pictureIndex, const TRect& r, const std::string& what) const {
    // A null picture ends only this helper, with the label in the message. Right and Bottom are
    // exclusive, so for a picture 100 wide a rectangle from 90 to 100 passes and one from 90 to
    // 101 fails.
    TBitmap* p = skin.GetActivePicture(pictureIndex);
    ASSERT_NE(p, nullptr) << what;
    EXPECT_FALSE(IsNullRect(r)) << what;
    EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= p->Width() && r.Bottom <= p->Height()) << what;
  }
  // A state rectangle must lie inside its picture and be exactly as wide and tall as the normal
  // rectangle, so it covers the same area when drawn in its place.
  void ExpectState(int pictureIndex, const TRect& state, const TRect& normal, const std::string& what) const {
    ExpectIn(pictureIndex, state, what);
    EXPECT_EQ(state.Width(), normal.Width()) << what;
    EXPECT_EQ(state.Height(), normal.Height()) << what;
  }

  // Owned by no component; SetUp fills it anew for each test.
  TspSkinData skin{nullptr};

 private:
  TspSkinBroadcast saved_;
  TspSkinCursorTable savedCursors_;
};

// Checks the frame pictures, the caption, and each caption button with all its state rectangles
// and its glow layer.
TEST_F(WizardSkinTest, FrameAndCaptionButtonsWithAllTheirStatesAndGlow) {
  EXPECT_TRUE(skin.FrameUsable());
  EXPECT_FALSE(skin.InactivePicture.Empty());
  EXPECT_EQ(skin.InactivePicture.Width(), skin.Picture.Width());
  EXPECT_GT(skin.borderwidth, 0);
  auto* caption = skin.FindObject<TspDataSkinCaption>("caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(caption->defaultcaption);
  // The restore flag marks the maximize and minimize buttons, which also carry a second set of
  // rectangles for the restored look.
  const struct {
    const char* name;
    TspSkinCommand command;
    bool restore;
  } buttons[] = {{"closebutton", cmClose, false}, {"maxbutton", cmMaximize, true}, {"minbutton", cmMinimize, true}};
  for (const auto& b : buttons) {
    auto* d = skin.FindObject<TspDataSkinStdButton>(b.name);
    ASSERT_NE(d, nullptr) << b.name;
    EXPECT_EQ(d->command, b.command) << b.name;
    EXPECT_TRUE(d->skinrectinapicture) << b.name;
    const int pic = d->activepictureindex;
    // The active, down and inactive rectangles each need the size of skinrect and must lie in the
    // button's picture.
    for (const TRect& r : {d->activeskinrect, d->downrect, d->inactiveskinrect})
      ExpectState(pic, r, d->skinrect, b.name);
    if (b.restore)
      for (const TRect& r : {d->restorerect, d->restoreactiverect, d->restoredownrect, d->restoreinactiverect})
        ExpectState(pic, r, d->skinrect, std::string(b.name) + " restore");
    TBitmap* glow = skin.GetActivePicture(d->glowlayerpictureindex);
    TBitmap* mask = skin.GetActivePicture(d->glowlayermaskpictureindex);
    ASSERT_NE(glow, nullptr) << b.name;
    ASSERT_NE(mask, nullptr) << b.name;
    // The glow is wider by the horizontal offset on each side: a 20-wide button with
    // glowlayeroffsetx 5 needs a 30-wide glow picture.
    EXPECT_EQ(glow->Width(), d->skinrect.Width() + 2 * d->glowlayeroffsetx) << b.name;
    EXPECT_EQ(glow->Height(), d->skinrect.Height() + 2 * d->glowlayeroffsety) << b.name;
    // The glow never covers the button it surrounds.
    EXPECT_EQ(Px(*mask, glow->Width() / 2, glow->Height() / 2), 0u) << b.name;
  }
  // The window menu's item description must also be present.
  EXPECT_NE(skin.FindObject<TspDataSkinMenuItem>("menuitem"), nullptr);
}

// Looks up each control description the wizard binds (button, label, edit, spin edit, slider,
// panel, status bar) and checks its rectangles against its picture.
TEST_F(WizardSkinTest, EveryControlTheWizardBindsHasItsDescription) {
  auto* button = skin.FindControl<TspDataSkinButtonControl>("button");
  ASSERT_NE(button, nullptr);
  for (const TRect& r : {button->activeskinrect, button->downskinrect, button->disabledskinrect,
                         button->focusedskinrect})
    ExpectState(button->pictureindex, r, button->skinrect, "button");
  EXPECT_NE(button->rightbottompoint.X, 0);  // free size
  // The glow surrounds the button's skin rectangle by its margins, so the
  // glow fitted to a button of any size surrounds the whole button.
  TBitmap* glow = skin.GetActivePicture(button->glowlayerpictureindex);
  TBitmap* glowMask = skin.GetActivePicture(button->glowlayermaskpictureindex);
  ASSERT_NE(glow, nullptr);
  ASSERT_NE(glowMask, nullptr);
  // The margins may differ per side: an 80-wide skinrect with left and right offsets of 6 and 7
  // needs a glow 93 wide.
  EXPECT_EQ(glow->Width(), button->skinrect.Width() + button->glowlayeroffsetleft + button->glowlayeroffsetright);
  EXPECT_EQ(glow->Height(), button->skinrect.Height() + button->glowlayeroffsettop + button->glowlayeroffsetbottom);
  // The mask must match the glow pixel for pixel in size.
  EXPECT_EQ(glowMask->Width(), glow->Width());
  EXPECT_EQ(glowMask->Height(), glow->Height());
  EXPECT_NE(skin.FindControl<TspDataSkinStdLabelControl>("stdlabel"), nullptr);
  auto* edit = skin.FindControl<TspDataSkinEditControl>("edit");
  ASSERT_NE(edit, nullptr);
  ExpectState(edit->pictureindex, edit->activeskinrect, edit->skinrect, "edit");
  auto* spin = skin.FindControl<TspDataSkinSpinEditControl>("spinedit");
  ASSERT_NE(spin, nullptr);
  ExpectState(spin->pictureindex, spin->activeskinrect, spin->skinrect, "spinedit");
  for (const TRect& r : {spin->activeupbuttonrect, spin->downupbuttonrect, spin->activedownbuttonrect,
                         spin->downdownbuttonrect})
    ExpectIn(spin->pictureindex, r, "spin button");
  // The up button must start to the right of righttoppoint.X, outside the part left of that point.
  EXPECT_GT(spin->upbuttonrect.Left, spin->righttoppoint.X);
  // Each spin button state must match its normal button rectangle in size, checked separately for
  // up and down.
  for (const TRect& r : {spin->activeupbuttonrect, spin->downupbuttonrect}) {
    EXPECT_EQ(r.Width(), spin->upbuttonrect.Width());
    EXPECT_EQ(r.Height(), spin->upbuttonrect.Height());
  }
  for (const TRect& r : {spin->activedownbuttonrect, spin->downdownbuttonrect}) {
    EXPECT_EQ(r.Width(), spin->downbuttonrect.Width());
    EXPECT_EQ(r.Height(), spin->downbuttonrect.Height());
  }
  auto* slider = skin.FindControl<TspDataSkinSlider>("slider");
  ASSERT_NE(slider, nullptr);
  for (const TRect& r : {slider->hrulerrect, slider->hthumbrect, slider->vrulerrect, slider->vthumbrect})
    ExpectIn(slider->pictureindex, r, "slider");
  // Transparent pieces: their bottom-left pixel is the key colour.
  TBitmap* sp = skin.GetActivePicture(slider->pictureindex);
  for (const TRect& r : {slider->hrulerrect, slider->hthumbrect, slider->vrulerrect, slider->vthumbrect})
    EXPECT_EQ(Px(*sp, r.Left, r.Bottom - 1), 0xFF00FFu);
  for (const char* name : {"panel", "statusbar"}) {
    auto* panel = skin.FindControl<TspDataSkinPanelControl>(name);
    ASSERT_NE(panel, nullptr) << name;
    ExpectIn(panel->pictureindex, panel->skinrect, name);
  }
  // The popup and hint windows must each name a picture that exists.
  EXPECT_NE(skin.GetActivePicture(skin.PopupWindow.windowpictureindex), nullptr);
  EXPECT_NE(skin.GetActivePicture(skin.HintWindow.windowpictureindex), nullptr);
  // The two skin colours the test expects are compared as raw TColor values.
  EXPECT_EQ(skin.SkinColors.cbtnface, TColor(0x00F6F4F3));
  EXPECT_EQ(skin.SkinColors.cwindow, TColor(0x00FFFFFF));
}

// The skin carries the skin library's texts in Chinese for what the wizard
// shows: window menu, caption hints, edit menu, message dialog.
TEST_F(WizardSkinTest, CarriesTheLibrarysTextsInChinese) {
  // A string table with no owner, filled from the skin's ini by LoadSkinResStrings.
  TspResourceStrData strings(nullptr);
  ASSERT_TRUE(LoadSkinResStrings(&strings, kWizardSkin));
  const std::pair<const char*, const char*> cases[] = {
      {"MI_MAXCAPTION", "最大化(&X)"}, {"MI_MINCAPTION", "最小化(&N)"}, {"MI_RESTORECAPTION", "还原(&R)"},
      {"MI_CLOSECAPTION", "关闭(&C)"}, {"MAXBUTTON_HINT", "最大化"},    {"EDIT_COPY", "复制"},
      {"EDIT_SELECTALL", "全选"},       {"MSG_BTN_YES", "是(&Y)"},       {"MSG_BTN_NO", "否(&N)"},
      {"MSG_BTN_OK", "确定"},          {"MSG_CAP_WARNING", "警告"},     {"MSG_CAP_CONFIRM", "确认"},
      // Keys the skin leaves alone keep the library's own text.
      {"MSG_BTN_OPEN", "&Open"},       {"FLV_LOOKIN", "Look in: "},
  };
  // Each key is printed with a failure, so one run reports every wrong text.
  for (auto [key, text] : cases) EXPECT_EQ(strings.GetResStr(key), text) << key;
  // The count stays at the default: the skin changes texts of existing keys and adds none.
  EXPECT_EQ(strings.ResStrings()->Count(), SkinDefaultResStringCount);
}

TEST_F(WizardSkinTest, ASkinWithoutTextsLeavesTheTableAlone) {
  // A picture, not an ini, so the loader finds no sections.
  const std::string ini = std::string(LUMIQA_TEST_DATA) + "/../../resources/Skin/frame.bmp";  // no ini sections
  TspResourceStrData strings(nullptr);
  TStringList lines;
  lines.Add("EDIT_COPY=mine");
  strings.SetResStrings(&lines);
  // Both failed loads must report false and leave the table untouched.
  EXPECT_FALSE(LoadSkinResStrings(&strings, ini));
  EXPECT_FALSE(LoadSkinResStrings(&strings, "/nonexistent/Skin.ini"));
  // The value set before the loads survives both of them.
  EXPECT_EQ(strings.GetResStr("EDIT_COPY"), "mine");
}

// Every description written back as ini text, in list order.
std::string Describe(const TspSkinData& d) {
  // Controls go in before objects, all into one ini, so the text differs if any field or section
  // differs between two skins.
  TMemIniFile ini;
  for (const auto& c : d.SkinControls) c->SaveToIni(ini);
  for (const auto& o : d.SkinObjects) o->SaveToIni(ini);
  TStringList out;
  ini.GetStrings(&out);
  return out.Text();
}

// Unequal sizes fail at once; otherwise every pixel is compared through Px, stopping at the first
// difference.
bool SameColours(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (Px(a, x, y) != Px(b, x, y)) return false;
  return true;
}

// Packs the ini skin into the stored compressed form, loads a second skin from it, and compares it
// with the directly loaded one.
TEST_F(WizardSkinTest, StoredCompressedFormLoadsToTheSameDescriptions) {
  TspCompressedStoredSkin stored(nullptr);
  ASSERT_TRUE(stored.LoadFromSkinIniFile(kWizardSkin));
  ASSERT_FALSE(stored.IsEmpty());
  TspSkinData packed(nullptr);
  ASSERT_TRUE(packed.LoadFromCompressedStoredSkin(&stored)) << packed.LastLoadError;
  EXPECT_EQ(Describe(packed), Describe(skin));
  // Ensures the comparison above is not two empty strings being equal.
  EXPECT_FALSE(Describe(skin).empty());
  EXPECT_TRUE(SameColours(packed.Picture, skin.Picture));
  EXPECT_TRUE(SameColours(packed.InactivePicture, skin.InactivePicture));
  ASSERT_EQ(packed.ActivePictures.size(), skin.ActivePictures.size());
  // Pictures are compared by index, so order must match too; the index is printed on failure.
  for (std::size_t i = 0; i < skin.ActivePictures.size(); ++i)
    EXPECT_TRUE(SameColours(*packed.ActivePictures[i], *skin.ActivePictures[i])) << i;
  EXPECT_TRUE(RectsAreEqual(packed.clientrect, skin.clientrect));
  EXPECT_TRUE(RectsAreEqual(packed.captionrect, skin.captionrect));
  EXPECT_EQ(packed.rightbottompoint.X, skin.rightbottompoint.X);
  EXPECT_EQ(packed.SkinColors.chighlight, skin.SkinColors.chighlight);
  EXPECT_EQ(packed.PopupWindow.windowpictureindex, skin.PopupWindow.windowpictureindex);
}

// Runs of equal pixels collapsed to one: composing only stretches or
// repeats runs, so a seam shows as a run the picture does not have.
std::vector<std::uint32_t> Runs(const std::vector<std::uint32_t>& line) {
  // Keeps a pixel only when it differs from the previous one: A A B B B A becomes A B A.
  std::vector<std::uint32_t> r;
  for (std::uint32_t p : line)
    if (r.empty() || r.back() != p) r.push_back(p);
  return r;
}

std::vector<std::uint32_t> Row(TBitmap& b, int y) {
  std::vector<std::uint32_t> v;
  for (int x = 0; x < b.Width(); ++x) v.push_back(Px(b, x, y));
  return v;
}

std::vector<std::uint32_t> Column(TBitmap& b, int x) {
  std::vector<std::uint32_t> v;
  for (int y = 0; y < b.Height(); ++y) v.push_back(Px(b, x, y));
  return v;
}

// The frame as the skinned window paints it at W x H: the nine parts with
// the client tiled from the picture, then the caption buttons from the right
// end of the caption rectangle.
void ComposeFrame(const TspSkinData& s, TBitmap& out, int W, int H, bool withButtons) {
  // CreateSkinImage takes a plain pointer to the source picture, so constness is cast away; the
  // picture is only read.
  TBitmap* pic = const_cast<TBitmap*>(&s.Picture);
  // How much the frame grows over the picture: a 400-wide picture at W 883 gives dx 483.
  const int dx = W - pic->Width(), dy = H - pic->Height();
  const TRect C = s.clientrect;
  // Source corners and client rectangle first, then the same points in the target: right points
  // move by dx, bottom points by dy, and the client rectangle grows by both.
  CreateSkinImage(s.lefttoppoint, s.righttoppoint, s.leftbottompoint, s.rightbottompoint, C, s.lefttoppoint,
                  TPoint{s.righttoppoint.X + dx, s.righttoppoint.Y},
                  TPoint{s.leftbottompoint.X, s.leftbottompoint.Y + dy},
                  TPoint{s.rightbottompoint.X + dx, s.rightbottompoint.Y + dy},
                  TRect{C.Left, C.Top, C.Right + dx, C.Bottom + dy}, &out, pic, TRect{0, 0, pic->Width(),
                  pic->Height()}, W, H, true, s.leftstretch, s.topstretch, s.rightstretch, s.bottomstretch,
                  s.stretcheffect, s.stretchtype);
  if (!withButtons) return;
  // Buttons are laid right to left from the caption's shifted right end. With right 863, a 30-wide
  // close button and buttonsoffset 2, close covers 833 to 863 and the next button ends at 831.
  int right = s.captionrect.Right + dx;
  for (const char* name : {"closebutton", "maxbutton", "minbutton"}) {
    auto* d = s.FindObject<TspDataSkinStdButton>(name);
    TBitmap* bp = s.GetActivePicture(d->activepictureindex);
    const TRect r = d->skinrect;
    BitBlt(out.Canvas()->Handle(), right - r.Width(), s.captionrect.Top, r.Width(), r.Height(),
           bp->Canvas()->Handle(), r.Left, r.Top, SRCCOPY);
    right -= r.Width() + s.buttonsoffset;
  }
  TCanvas* c = out.Canvas();
  auto* caption = s.FindObject<TspDataSkinCaption>("caption");
  c->Font()->SetName(caption->fontname);
  c->Font()->SetHeight(caption->fontheight);
  c->Font()->SetColor(caption->activefontcolor);
  c->Brush()->SetStyle(bsClear);
  // The caption text starts at the caption's text offset and ends at the left edge of the last
  // button placed, so it never runs under a button.
  TRect text{caption->skinrect.Left + caption->textrect.Left, caption->skinrect.Top + caption->textrect.Top,
             right, caption->skinrect.Top + caption->textrect.Bottom};
  // Drawn on one line, vertically centred, with a clear brush so the frame shows behind it.
  DrawWideText(c, "Lumiqa 照片美化向导", text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

// Composes the frame at each wizard size and checks that every row and column holds the same runs
// as its source line in the picture.
TEST_F(WizardSkinTest, FrameComposesWithoutSeamsAtTheWizardsSizes) {
  const int srcW = skin.Picture.Width(), srcH = skin.Picture.Height();
  for (TSize size : {TSize{883, 611}, TSize{1280, 1024}}) {
    TBitmap frame;
    // Without buttons or text, only the nine-part composition is compared against the picture.
    ComposeFrame(skin, frame, size.cx, size.cy, false);
    ASSERT_EQ(frame.Width(), size.cx);
    const int dx = size.cx - srcW, dy = size.cy - srcH;
    // Rows: above the side bands, in them, and below them.
    for (int y = 0; y < size.cy; ++y) {
      // Rows above lefttoppoint.Y map to themselves, rows from leftbottompoint.Y + dy down map
      // back by dy, and rows between compare with row lefttoppoint.Y. With lefttop Y 30,
      // leftbottom Y 280 and dy 311: row 10 maps to 10, row 600 to 289, row 100 to 30.
      const int sy = y < skin.lefttoppoint.Y ? y : y >= skin.leftbottompoint.Y + dy ? y - dy : skin.lefttoppoint.Y;
      ASSERT_EQ(Runs(Row(frame, y)), Runs(Row(skin.Picture, sy))) << size.cx << " row " << y;
    }
    for (int x = 0; x < size.cx; ++x) {
      // The same mapping across: left of lefttoppoint.X as is, from righttoppoint.X + dx on
      // shifted back by dx, the band between compared with column lefttoppoint.X.
      const int sx = x < skin.lefttoppoint.X ? x : x >= skin.righttoppoint.X + dx ? x - dx : skin.lefttoppoint.X;
      ASSERT_EQ(Runs(Column(frame, x)), Runs(Column(skin.Picture, sx))) << size.cx << " column " << x;
    }
    // Only when LUMIQA_SNAPSHOT_DIR is set, the frame is composed again with buttons and caption
    // and saved as a picture named by its width.
    if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR")) {
      ComposeFrame(skin, frame, size.cx, size.cy, true);
      SaveBitmapForDebug(frame, std::string(dir) + "/wizard_frame_" + std::to_string(size.cx) + ".png");
    }
  }
}

}  // namespace
