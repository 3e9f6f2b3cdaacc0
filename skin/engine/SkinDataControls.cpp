/*
 * Declares, for every skin control kind, the ini keys that hold its data, and builds a control
 * object from a kind word. Each class's Describe first calls its base class's Describe and then
 * makes one visitor call per field, giving the key, the field and usually a default. LoadFromIni
 * and SaveToIni hand that same Describe a reader or a writer bound to the object's SectionName, so
 * each key list is written only once. Loading runs Describe and then AfterLoad; saving runs
 * BeforeSave, erases the section and then runs Describe. CreateSkinControl matches a kind word
 * against a fixed table and returns a new object of the matching class, or null.
 */
#include "skin/engine/SkinDataControls.h"

#include <iterator>

#include "platform/rtl/files/IniFiles.h"

// --- shared description behaviour -------------------------------------------

void TspSkinDescription::LoadFromIni(const TCustomIniFile& ini) {
  // The reader is bound to this object's own section, so every key named in Describe is looked up
  // under SectionName and nowhere else.
  TspSkinIniReader reader(ini, SectionName);
  // Describe is virtual, so the most derived class's key list runs, and through its chain of base
  // calls it covers every level of the hierarchy.
  Describe(reader);
  // AfterLoad runs only after every field has been visited, so any correction it makes can rely on
  // all loaded values, such as the frame count clamp below.
  AfterLoad();
}

void TspSkinDescription::SaveToIni(TCustomIniFile& ini) {
  // BeforeSave comes before anything is written, so changes it makes to the fields are what ends
  // up in the file.
  BeforeSave();
  // Erasing the section first means that afterwards it holds only the keys this Describe writes;
  // keys from another kind or from older data do not survive a save.
  ini.EraseSection(SectionName);
  TspSkinIniWriter writer(ini, SectionName);
  Describe(writer);
}

namespace {

// Shared group of four font keys with fixed names, used by every kind that has one main font. The
// defaults are "Arial", height 14 and colour 0; the style is visited without a default argument.
// Kinds with a second font, such as the grid's fixed cells or the list box caption, spell their
// keys out inline because these names cannot be prefixed.
void FontKeys(TspSkinFieldVisitor& v, std::string& name, int& height, TFontStyles& style, int& color) {
  v.Str("fontname", name, "Arial");
  v.Int("fontheight", height, 14);
  v.FontStyle("fontstyle", style);
  v.Int("fontcolor", color, 0);
}

}  // namespace

// --- bases ---------------------------------------------------------------

void TspDataSkinControl::Describe(TspSkinFieldVisitor& v) {
  // The third argument is the default handed to the visitor. Picture, mask and cursor indexes all
  // default to -1, unlike most other integers in this file, which default to 0.
  v.Int("pictureindex", pictureindex, -1);
  v.Int("maskpictureindex", maskpictureindex, -1);
  v.Int("cursorindex", cursorindex, -1);
  v.Rect("skinrect", skinrect);
}

void TspDataSkinCustomControl::Describe(TspSkinFieldVisitor& v) {
  // Calling the base first puts the common picture keys ahead of the corner and stretch keys, and
  // the same order holds for both reading and writing.
  TspDataSkinControl::Describe(v);
  v.Point("lefttoppoint", lefttoppoint);
  v.Point("righttoppoint", righttoppoint);
  v.Point("leftbottompoint", leftbottompoint);
  v.Point("rightbottompoint", rightbottompoint);
  v.Rect("clientrect", clientrect);
  v.Flag("leftstretch", leftstretch);
  v.Flag("topstretch", topstretch);
  v.Flag("rightstretch", rightstretch);
  v.Flag("bottomstretch", bottomstretch);
  v.Flag("stretcheffect", stretcheffect);
  // The stretch type is stored as a word looked up in StretchTypeWords rather than as a number.
  v.Enum("stretchtype", stretchtype, StretchTypeWords);
}

void TspDataSkinFrameControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinControl::Describe(v);
  // The frame count defaults to 1, matching the lower bound that AfterLoad enforces.
  v.Int("framescount", framescount, 1);
  v.Enum("framesplacement", framesplacement, FramesPlacementWords);
}

void TspDataSkinFrameControl::AfterLoad() {
  // Applied only after loading: a stored value of 0 or -3 becomes 1, while 1 or more is kept
  // unchanged. Saving does not clamp, so a value set in code below 1 is written as it is.
  if (framescount < 1) framescount = 1;
}

// --- kinds on the plain base ------------------------------------------------

void TspDataSkinBevel::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinControl::Describe(v);
  // A bevel adds only its two colours to the common keys, both defaulting to 0.
  v.Int("lightcolor", lightcolor, 0);
  v.Int("darkcolor", darkcolor, 0);
}

void TspDataSkinSlider::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinControl::Describe(v);
  // The slider derives from the plain base, so it has no corner or stretch keys. Its horizontal
  // and vertical ruler and thumb rectangles are stored side by side.
  v.Int("bgcolor", bgcolor, 0);
  v.Rect("hrulerrect", hrulerrect);
  v.Rect("hthumbrect", hthumbrect);
  v.Rect("vrulerrect", vrulerrect);
  v.Rect("vthumbrect", vthumbrect);
  v.Int("edgesize", edgesize, 0);
  v.Int("pointscolor", pointscolor, 0);
}

void TspDataSkinTextControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinControl::Describe(v);
  // Text kinds add the shared font group and a background colour and nothing else.
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("bgcolor", bgcolor, 0);
}
// The tree view, list view and rich edit add no keys of their own, so their sections use exactly
// the text control's keys.
void TspDataSkinTreeView::Describe(TspSkinFieldVisitor& v) { TspDataSkinTextControl::Describe(v); }
void TspDataSkinListView::Describe(TspSkinFieldVisitor& v) { TspDataSkinTextControl::Describe(v); }
void TspDataSkinRichEdit::Describe(TspSkinFieldVisitor& v) { TspDataSkinTextControl::Describe(v); }

void TspDataSkinMainMenuBar::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinControl::Describe(v);
  v.Rect("itemsrect", itemsrect);
  // These five entries are strings defaulting to empty, unlike the rectangles and indexes around
  // them.
  v.Str("menubaritem", menubaritem, "");
  v.Str("closebutton", closebutton, "");
  v.Str("minbutton", minbutton, "");
  v.Str("maxbutton", maxbutton, "");
  v.Str("sysmenubutton", sysmenubutton, "");
  v.Int("trackmarkcolor", trackmarkcolor, 0);
  v.Int("trackmarkactivecolor", trackmarkactivecolor, 0);
  v.Flag("stretcheffect", stretcheffect);
  v.Flag("itemtransparent", itemtransparent);
}

// The tab control derives from the plain base but lists its own corner, client and stretch keys
// using the same names as TspDataSkinCustomControl, so its section uses the same words for those
// fields.
void TspDataSkinTabControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinControl::Describe(v);
  v.Rect("tabrect", tabrect);
  v.Rect("activetabrect", activetabrect);
  v.Rect("focustabrect", focustabrect);
  v.Rect("mouseintabrect", mouseintabrect);
  v.Rect("clientrect", clientrect);
  v.Int("bgpictureindex", bgpictureindex, -1);
  v.Point("lefttoppoint", lefttoppoint);
  v.Point("righttoppoint", righttoppoint);
  v.Point("leftbottompoint", leftbottompoint);
  v.Point("rightbottompoint", rightbottompoint);
  v.Int("tableftoffset", tableftoffset, 0);
  v.Int("tabrightoffset", tabrightoffset, 0);
  v.Rect("tabsbgrect", tabsbgrect);
  v.Flag("tabstretcheffect", tabstretcheffect);
  v.Flag("leftstretch", leftstretch);
  v.Flag("topstretch", topstretch);
  v.Flag("rightstretch", rightstretch);
  v.Flag("bottomstretch", bottomstretch);
  v.Flag("stretcheffect", stretcheffect);
  v.Enum("stretchtype", stretchtype, StretchTypeWords);
  // The font group comes after the stretch keys here; the extra colours for the active, focus and
  // mouse-in states follow it.
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Int("focusfontcolor", focusfontcolor, 0);
  v.Int("mouseinfontcolor", mouseinfontcolor, 0);
  v.Str("updown", updown, "");
  v.Flag("showfocus", showfocus);
  v.Int("focusoffsetx", focusoffsetx, 0);
  v.Int("focusoffsety", focusoffsety, 0);
  v.Rect("closebuttonrect", closebuttonrect);
  v.Rect("closebuttonactiverect", closebuttonactiverect);
  v.Rect("closebuttondownrect", closebuttondownrect);
  v.Flag("buttontransparent", buttontransparent);
  v.Int("buttontransparentcolor", buttontransparentcolor, 0);
}

// The grid also derives from the plain base and keeps separate rectangles, offsets and text areas
// for fixed and normal cells.
void TspDataSkinGridControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinControl::Describe(v);
  v.Rect("fixedcellrect", fixedcellrect);
  v.Rect("selectcellrect", selectcellrect);
  v.Rect("focuscellrect", focuscellrect);
  v.Int("fixedcellleftoffset", fixedcellleftoffset, 0);
  v.Int("fixedcellrightoffset", fixedcellrightoffset, 0);
  v.Rect("fixedcelltextrect", fixedcelltextrect);
  v.Int("cellleftoffset", cellleftoffset, 0);
  v.Int("cellrightoffset", cellrightoffset, 0);
  v.Rect("celltextrect", celltextrect);
  v.Int("linescolor", linescolor, 0);
  v.Int("bgcolor", bgcolor, 0);
  v.Int("bgpictureindex", bgpictureindex, -1);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("selectfontcolor", selectfontcolor, 0);
  v.Int("focusfontcolor", focusfontcolor, 0);
  // Second font group for fixed cells, written inline with a fixed prefix and the same defaults as
  // FontKeys.
  v.Str("fixedfontname", fixedfontname, "Arial");
  v.Int("fixedfontheight", fixedfontheight, 14);
  v.FontStyle("fixedfontstyle", fixedfontstyle);
  v.Int("fixedfontcolor", fixedfontcolor, 0);
  v.Flag("cellstretcheffect", cellstretcheffect);
  v.Flag("fixedcellstretcheffect", fixedcellstretcheffect);
  v.Flag("showfocus", showfocus);
}

void TspDataSkinStdLabelControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinControl::Describe(v);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  // This activefontcolor default is 16711680, not the 0 used by the other kinds that have the same
  // key.
  v.Int("activefontcolor", activefontcolor, 16711680);
}

// --- frame-strip kinds -------------------------------------------------------

void TspDataSkinAnimateControl::Describe(TspSkinFieldVisitor& v) { TspDataSkinFrameControl::Describe(v); }
// The animate, switch and frame gauge kinds use only the frame strip keys, so they share the frame
// count clamp.
void TspDataSkinSwitchControl::Describe(TspSkinFieldVisitor& v) { TspDataSkinFrameControl::Describe(v); }
void TspDataSkinFrameGauge::Describe(TspSkinFieldVisitor& v) { TspDataSkinFrameControl::Describe(v); }
void TspDataSkinFrameRegulator::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinFrameControl::Describe(v);
  // The regulator adds one enum key, read or written through the RegulatorKindWords table.
  v.Enum("kind", kind, RegulatorKindWords);
}

// --- custom-control kinds ----------------------------------------------------

void TspDataSkinControlBar::Describe(TspSkinFieldVisitor& v) {
  // The control bar keeps all custom control keys and adds item and grip pieces, each with its own
  // transparency flag and colour.
  TspDataSkinCustomControl::Describe(v);
  v.Rect("itemrect", itemrect);
  v.Int("bgpictureindex", bgpictureindex, -1);
  v.Rect("hgriprect", hgriprect);
  v.Rect("vgriprect", vgriprect);
  v.Int("gripoffset1", gripoffset1, 0);
  v.Int("gripoffset2", gripoffset2, 0);
  v.Flag("itemstretcheffect", itemstretcheffect);
  // Both item offsets default to 3 rather than 0.
  v.Int("itemoffset1", itemoffset1, 3);
  v.Int("itemoffset2", itemoffset2, 3);
  v.Flag("itemtransparent", itemtransparent);
  v.Int("itemtransparentcolor", itemtransparentcolor, 0);
  v.Flag("griptransparent", griptransparent);
  v.Int("griptransparentcolor", griptransparentcolor, 0);
}

void TspDataSkinUpDownControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  v.Rect("upbuttonrect", upbuttonrect);
  v.Rect("activeupbuttonrect", activeupbuttonrect);
  v.Rect("downupbuttonrect", downupbuttonrect);
  v.Rect("downbuttonrect", downbuttonrect);
  v.Rect("activedownbuttonrect", activedownbuttonrect);
  v.Rect("downdownbuttonrect", downdownbuttonrect);
}

// The up-down buttons are never composed from corners.
void TspDataSkinUpDownControl::ClearCorners() {
  // Chained assignment resets all four corner points to a value-initialised TPoint, then the
  // client rectangle to a value-initialised TRect. Fields read by Describe are changed, so a later
  // save writes the reset values.
  lefttoppoint = righttoppoint = leftbottompoint = rightbottompoint = TPoint{};
  clientrect = TRect{};
}

// The combo box adds item, font and button rectangles. listboxname is a string defaulting to
// empty.
void TspDataSkinComboBox::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  v.Rect("activeskinrect", activeskinrect);
  v.Rect("itemrect", itemrect);
  v.Rect("activeitemrect", activeitemrect);
  v.Rect("focusitemrect", focusitemrect);
  v.Int("itemleftoffset", itemleftoffset, 0);
  v.Int("itemrightoffset", itemrightoffset, 0);
  v.Rect("itemtextrect", itemtextrect);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("focusfontcolor", focusfontcolor, 0);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Str("listboxname", listboxname, "");
  v.Rect("buttonrect", buttonrect);
  v.Rect("activebuttonrect", activebuttonrect);
  v.Rect("downbuttonrect", downbuttonrect);
  v.Rect("unenabledbuttonrect", unenabledbuttonrect);
  v.Flag("itemstretcheffect", itemstretcheffect);
  v.Flag("focusitemstretcheffect", focusitemstretcheffect);
  v.Flag("showfocus", showfocus);
}

void TspDataSkinListBox::Describe(TspSkinFieldVisitor& v) {
  // The list box keeps the custom control keys and adds item, caption, arrow, check and scroll bar
  // entries.
  TspDataSkinCustomControl::Describe(v);
  v.Rect("itemrect", itemrect);
  v.Rect("activeitemrect", activeitemrect);
  v.Rect("focusitemrect", focusitemrect);
  v.Int("itemleftoffset", itemleftoffset, 0);
  v.Int("itemrightoffset", itemrightoffset, 0);
  v.Rect("itemtextrect", itemtextrect);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Int("focusfontcolor", focusfontcolor, 0);
  v.Rect("captionrect", captionrect);
  // Caption font keys are written inline with their own prefix and the same defaults as FontKeys.
  v.Str("captionfontname", captionfontname, "Arial");
  v.Int("captionfontheight", captionfontheight, 14);
  v.FontStyle("captionfontstyle", captionfontstyle);
  v.Int("captionfontcolor", captionfontcolor, 0);
  v.Rect("upbuttonrect", upbuttonrect);
  v.Rect("activeupbuttonrect", activeupbuttonrect);
  v.Rect("downupbuttonrect", downupbuttonrect);
  v.Rect("downbuttonrect", downbuttonrect);
  v.Rect("activedownbuttonrect", activedownbuttonrect);
  v.Rect("downdownbuttonrect", downdownbuttonrect);
  v.Rect("checkbuttonrect", checkbuttonrect);
  v.Rect("activecheckbuttonrect", activecheckbuttonrect);
  v.Rect("downcheckbuttonrect", downcheckbuttonrect);
  // Unlike most string keys here, the three scroll bar names default to non-empty words.
  v.Str("vscrollbarname", vscrollbarname, "vscrollbar");
  v.Str("hscrollbarname", hscrollbarname, "hscrollbar");
  v.Str("bothhscrollbarname", bothhscrollbarname, "bothhscrollbar");
  v.Flag("showfocus", showfocus);
  v.Rect("disabledbuttonsrect", disabledbuttonsrect);
  v.Rect("buttonsarea", buttonsarea);
}

void TspDataSkinCheckListBox::Describe(TspSkinFieldVisitor& v) {
  // The check list box keeps every list box key in the same order and then adds three check
  // rectangles.
  TspDataSkinListBox::Describe(v);
  v.Rect("checkimagerect", checkimagerect);
  v.Rect("itemcheckrect", itemcheckrect);
  v.Rect("uncheckimagerect", uncheckimagerect);
}

void TspDataSkinScrollBarControl::Describe(TspSkinFieldVisitor& v) {
  // The scroll bar adds a track area plus normal, active and down rectangles for each arrow
  // button, the thumb and the glyph.
  TspDataSkinCustomControl::Describe(v);
  v.Rect("trackarea", trackarea);
  v.Rect("upbuttonrect", upbuttonrect);
  v.Rect("activeupbuttonrect", activeupbuttonrect);
  v.Rect("downupbuttonrect", downupbuttonrect);
  v.Rect("downbuttonrect", downbuttonrect);
  v.Rect("activedownbuttonrect", activedownbuttonrect);
  v.Rect("downdownbuttonrect", downdownbuttonrect);
  v.Rect("thumbrect", thumbrect);
  v.Rect("activethumbrect", activethumbrect);
  v.Rect("downthumbrect", downthumbrect);
  v.Int("thumboffset1", thumboffset1, 0);
  v.Int("thumboffset2", thumboffset2, 0);
  v.Flag("thumbtransparent", thumbtransparent);
  v.Int("thumbtransparentcolor", thumbtransparentcolor, 0);
  v.Flag("thumbstretcheffect", thumbstretcheffect);
  // Both thumb minimum sizes default to 0.
  v.Int("thumbminsize", thumbminsize, 0);
  v.Int("thumbminpagesize", thumbminpagesize, 0);
  v.Rect("glyphrect", glyphrect);
  v.Rect("activeglyphrect", activeglyphrect);
  v.Rect("downglyphrect", downglyphrect);
  v.Flag("glyphtransparent", glyphtransparent);
  v.Int("glyphtransparentcolor", glyphtransparentcolor, 0);
}

void TspDataSkinSpinEditControl::Describe(TspSkinFieldVisitor& v) {
  // The spin edit adds an active skin rectangle, font colours and three rectangles for each of its
  // two buttons.
  TspDataSkinCustomControl::Describe(v);
  v.Rect("activeskinrect", activeskinrect);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Int("disabledfontcolor", disabledfontcolor, 0);
  v.Rect("upbuttonrect", upbuttonrect);
  v.Rect("activeupbuttonrect", activeupbuttonrect);
  v.Rect("downupbuttonrect", downupbuttonrect);
  v.Rect("downbuttonrect", downbuttonrect);
  v.Rect("activedownbuttonrect", activedownbuttonrect);
  v.Rect("downdownbuttonrect", downdownbuttonrect);
}

void TspDataSkinEditControl::Describe(TspSkinFieldVisitor& v) {
  // The edit adds an active skin rectangle, font colours and button rectangles for four states.
  TspDataSkinCustomControl::Describe(v);
  v.Rect("activeskinrect", activeskinrect);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("disabledfontcolor", disabledfontcolor, 0);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Rect("buttonrect", buttonrect);
  v.Rect("activebuttonrect", activebuttonrect);
  v.Rect("downbuttonrect", downbuttonrect);
  v.Rect("unenabledbuttonrect", unenabledbuttonrect);
}

void TspDataSkinMemoControl::Describe(TspSkinFieldVisitor& v) {
  // The memo keeps every edit key, button rectangles included, and adds two background colours.
  TspDataSkinEditControl::Describe(v);
  v.Int("bgcolor", bgcolor, 0);
  v.Int("activebgcolor", activebgcolor, 0);
}

void TspDataSkinLabelControl::Describe(TspSkinFieldVisitor& v) {
  // The label adds only the shared font group to the custom control keys.
  TspDataSkinCustomControl::Describe(v);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
}

void TspDataSkinBitLabelControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  v.Rect("skintextrect", skintextrect);
  v.Int("symbolwidth", symbolwidth, 0);
  v.Int("symbolheight", symbolheight, 0);
  // The symbols field is visited as a list of strings, the only Strings call in this file.
  v.Strings("symbols", symbols);
}

void TspDataSkinTrackBarControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  v.Rect("activeskinrect", activeskinrect);
  v.Rect("trackarea", trackarea);
  v.Rect("buttonrect", buttonrect);
  v.Rect("activebuttonrect", activebuttonrect);
  // The vertical flag is stored next to the track area and button rectangles.
  v.Flag("vertical", vertical);
  v.Flag("buttontransparent", buttontransparent);
  v.Int("buttontransparentcolor", buttontransparentcolor, 0);
}

void TspDataSkinSplitterControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  // The splitter adds a gripper rectangle with its own transparency flag and colour.
  v.Rect("gripperrect", gripperrect);
  v.Flag("grippertransparent", grippertransparent);
  v.Int("grippertransparentcolor", grippertransparentcolor, 0);
}

void TspDataSkinGaugeControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  // The gauge has separate sets of animation keys for the whole control and for the progress part,
  // each with a rectangle, frame count and timer interval defaulting to 0.
  v.Rect("progressarea", progressarea);
  v.Rect("progressrect", progressrect);
  v.Int("beginoffset", beginoffset, 0);
  v.Int("endoffset", endoffset, 0);
  v.Flag("vertical", vertical);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Flag("progresstransparent", progresstransparent);
  v.Int("progresstransparentcolor", progresstransparentcolor, 0);
  v.Flag("progressstretch", progressstretch);
  v.Rect("animationskinrect", animationskinrect);
  v.Int("animationcountframes", animationcountframes, 0);
  v.Int("animationtimerinterval", animationtimerinterval, 0);
  v.Rect("progressanimationskinrect", progressanimationskinrect);
  v.Int("progressanimationcountframes", progressanimationcountframes, 0);
  v.Int("progressanimationtimerinterval", progressanimationtimerinterval, 0);
  v.Int("animationbeginoffset", animationbeginoffset, 0);
  v.Int("animationendoffset", animationendoffset, 0);
}

void TspDataSkinButtonControl::Describe(TspSkinFieldVisitor& v) {
  // The button has the most keys of any kind: state rectangles, morphing, animation, menu markers
  // and the glow layer.
  TspDataSkinCustomControl::Describe(v);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Int("disabledfontcolor", disabledfontcolor, 0);
  v.Int("downfontcolor", downfontcolor, 0);
  v.Flag("morphing", morphing);
  // Morph kind is stored as a word from MorphKindWords. The check/radio kind uses the same table.
  v.Enum("morphkind", morphkind, MorphKindWords);
  v.Rect("activeskinrect", activeskinrect);
  v.Rect("downskinrect", downskinrect);
  v.Rect("focusedskinrect", focusedskinrect);
  v.Rect("disabledskinrect", disabledskinrect);
  v.Rect("animateskinrect", animateskinrect);
  v.Int("framecount", framecount, 0);
  // The animate interval defaults to 25 while the frame count defaults to 0.
  v.Int("animateinterval", animateinterval, 25);
  v.Flag("showfocus", showfocus);
  v.Rect("menumarkerflatrect", menumarkerflatrect);
  v.Rect("menumarkerrect", menumarkerrect);
  v.Rect("menumarkeractiverect", menumarkeractiverect);
  v.Rect("menumarkerdownrect", menumarkerdownrect);
  v.Int("menumarkertransparentcolor", menumarkertransparentcolor, 0);
  // Glow layer picture and mask indexes default to -1, like the base picture indexes.
  v.Int("glowlayerpictureindex", glowlayerpictureindex, -1);
  v.Int("glowlayermaskpictureindex", glowlayermaskpictureindex, -1);
  v.Int("glowlayeroffsetleft", glowlayeroffsetleft, 0);
  v.Int("glowlayeroffsettop", glowlayeroffsettop, 0);
  v.Int("glowlayeroffsetright", glowlayeroffsetright, 0);
  v.Int("glowlayeroffsetbottom", glowlayeroffsetbottom, 0);
  v.Int("glowlayershowoffsetx", glowlayershowoffsetx, 0);
  v.Int("glowlayershowoffsety", glowlayershowoffsety, 0);
  // The alpha blend value defaults to 255, the only default of that size in this file.
  v.Int("glowlayeralphablendvalue", glowlayeralphablendvalue, 255);
}

void TspDataSkinMenuButtonControl::Describe(TspSkinFieldVisitor& v) {
  // A menu button has every button key in the same order, then one extra track button rectangle.
  TspDataSkinButtonControl::Describe(v);
  v.Rect("trackbuttonrect", trackbuttonrect);
}

void TspDataSkinCheckRadioControl::Describe(TspSkinFieldVisitor& v) {
  // The check/radio control keeps font colours for the active, unenabled and frame states and
  // image rectangles for each check state.
  TspDataSkinCustomControl::Describe(v);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Int("unenabledfontcolor", unenabledfontcolor, 0);
  v.Int("framefontcolor", framefontcolor, 0);
  v.Flag("morphing", morphing);
  v.Enum("morphkind", morphkind, MorphKindWords);
  v.Rect("activeskinrect", activeskinrect);
  v.Rect("checkimagearea", checkimagearea);
  v.Rect("textarea", textarea);
  v.Rect("checkimagerect", checkimagerect);
  v.Rect("uncheckimagerect", uncheckimagerect);
  v.Rect("activecheckimagerect", activecheckimagerect);
  v.Rect("activeuncheckimagerect", activeuncheckimagerect);
  v.Rect("unenabledcheckimagerect", unenabledcheckimagerect);
  v.Rect("unenableduncheckimagerect", unenableduncheckimagerect);
  v.Rect("grayedcheckimagerect", grayedcheckimagerect);
  v.Rect("activegrayedcheckimagerect", activegrayedcheckimagerect);
}

void TspDataSkinScrollBoxControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  // The scroll box adds only a background picture index, defaulting to -1.
  v.Int("bgpictureindex", bgpictureindex, -1);
}

void TspDataSkinPanelControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  v.Int("bgpictureindex", bgpictureindex, -1);
  v.Rect("captionrect", captionrect);
  // Alignment is a visitor call of its own, separate from the Enum calls with word tables.
  v.Alignment("alignment", alignment);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Rect("checkimagerect", checkimagerect);
  v.Rect("uncheckimagerect", uncheckimagerect);
  v.Rect("markframerect", markframerect);
  v.Rect("framerect", framerect);
  v.Rect("frametextrect", frametextrect);
  v.Int("frameleftoffset", frameleftoffset, 0);
  v.Int("framerightoffset", framerightoffset, 0);
  v.Rect("gripperrect", gripperrect);
  v.Flag("grippertransparent", grippertransparent);
  v.Int("grippertransparentcolor", grippertransparentcolor, 0);
}

// The expandable panel adds roll skins and offsets, then normal, active and down rectangles for
// its close, roll and restore buttons in each direction.
void TspDataSkinExPanelControl::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinCustomControl::Describe(v);
  v.Rect("rollhskinrect", rollhskinrect);
  v.Rect("rollvskinrect", rollvskinrect);
  v.Int("rollleftoffset", rollleftoffset, 0);
  v.Int("rollrightoffset", rollrightoffset, 0);
  v.Int("rolltopoffset", rolltopoffset, 0);
  v.Int("rollbottomoffset", rollbottomoffset, 0);
  v.Rect("rollvcaptionrect", rollvcaptionrect);
  v.Rect("rollhcaptionrect", rollhcaptionrect);
  v.Rect("closebuttonrect", closebuttonrect);
  v.Rect("closebuttonactiverect", closebuttonactiverect);
  v.Rect("closebuttondownrect", closebuttondownrect);
  v.Rect("hrollbuttonrect", hrollbuttonrect);
  v.Rect("hrollbuttonactiverect", hrollbuttonactiverect);
  v.Rect("hrollbuttondownrect", hrollbuttondownrect);
  v.Rect("hrestorebuttonrect", hrestorebuttonrect);
  v.Rect("hrestorebuttonactiverect", hrestorebuttonactiverect);
  v.Rect("hrestorebuttondownrect", hrestorebuttondownrect);
  v.Rect("vrollbuttonrect", vrollbuttonrect);
  v.Rect("vrollbuttonactiverect", vrollbuttonactiverect);
  v.Rect("vrollbuttondownrect", vrollbuttondownrect);
  v.Rect("vrestorebuttonrect", vrestorebuttonrect);
  v.Rect("vrestorebuttonactiverect", vrestorebuttonactiverect);
  v.Rect("vrestorebuttondownrect", vrestorebuttondownrect);
  v.Rect("captionrect", captionrect);
  FontKeys(v, fontname, fontheight, fontstyle, fontcolor);
  v.Flag("buttonstransparent", buttonstransparent);
  v.Int("buttonstransparentcolor", buttonstransparentcolor, 0);
}

// --- factory -------------------------------------------------------------

namespace {

// One instance per class gives every table entry the same function signature. Each returns
// ownership of a new object built from the given name.
template <class T>
std::unique_ptr<TspDataSkinControl> MakeControl(const std::string& name) {
  return std::make_unique<T>(name);
}

// Pairs a kind word with the function that builds that kind.
struct ControlKind {
  const char* Kind;
  std::unique_ptr<TspDataSkinControl> (*Make)(const std::string&);
};

// Lookup compares whole strings, so "menubutton" cannot match the "button" entry. Because all
// words are distinct, the order only decides how many entries are compared before a match.
const ControlKind kControlKinds[] = {
    {"slider", MakeControl<TspDataSkinSlider>},
    {"bevel", MakeControl<TspDataSkinBevel>},
    {"panel", MakeControl<TspDataSkinPanelControl>},
    {"expanel", MakeControl<TspDataSkinExPanelControl>},
    {"menubutton", MakeControl<TspDataSkinMenuButtonControl>},
    {"button", MakeControl<TspDataSkinButtonControl>},
    {"checkradio", MakeControl<TspDataSkinCheckRadioControl>},
    {"gauge", MakeControl<TspDataSkinGaugeControl>},
    {"splitter", MakeControl<TspDataSkinSplitterControl>},
    {"trackbar", MakeControl<TspDataSkinTrackBarControl>},
    {"label", MakeControl<TspDataSkinLabelControl>},
    {"stdlabel", MakeControl<TspDataSkinStdLabelControl>},
    {"bitlabel", MakeControl<TspDataSkinBitLabelControl>},
    {"frameregulator", MakeControl<TspDataSkinFrameRegulator>},
    {"framegauge", MakeControl<TspDataSkinFrameGauge>},
    {"animate", MakeControl<TspDataSkinAnimateControl>},
    {"updown", MakeControl<TspDataSkinUpDownControl>},
    {"switch", MakeControl<TspDataSkinSwitchControl>},
    {"grid", MakeControl<TspDataSkinGridControl>},
    {"tab", MakeControl<TspDataSkinTabControl>},
    {"mainmenubar", MakeControl<TspDataSkinMainMenuBar>},
    {"controlbar", MakeControl<TspDataSkinControlBar>},
    {"memo", MakeControl<TspDataSkinMemoControl>},
    {"edit", MakeControl<TspDataSkinEditControl>},
    {"checklistbox", MakeControl<TspDataSkinCheckListBox>},
    {"listbox", MakeControl<TspDataSkinListBox>},
    {"combobox", MakeControl<TspDataSkinComboBox>},
    {"scrollbar", MakeControl<TspDataSkinScrollBarControl>},
    {"spinedit", MakeControl<TspDataSkinSpinEditControl>},
    {"scrollbox", MakeControl<TspDataSkinScrollBoxControl>},
    {"treeview", MakeControl<TspDataSkinTreeView>},
    {"listview", MakeControl<TspDataSkinListView>},
    {"richedit", MakeControl<TspDataSkinRichEdit>},
};

}  // namespace

// The same kind words in the same order as the table above, available outside this file, where the
// table itself is not visible.
const char* const SkinControlKinds[] = {
    "slider", "bevel", "panel", "expanel", "menubutton", "button", "checkradio", "gauge", "splitter",
    "trackbar", "label", "stdlabel", "bitlabel", "frameregulator", "framegauge", "animate", "updown",
    "switch", "grid", "tab", "mainmenubar", "controlbar", "memo", "edit", "checklistbox", "listbox",
    "combobox", "scrollbar", "spinedit", "scrollbox", "treeview", "listview", "richedit"};
// Computed from the array itself, so the count follows any change to the list.
const int SkinControlKindCount = static_cast<int>(std::size(SkinControlKinds));
// Checks only that the two lists have the same length; a misspelt word or a changed order in one
// of them still compiles.
static_assert(std::size(SkinControlKinds) == std::size(kControlKinds));

// Linear scan with a case-sensitive, exact match. The first entry whose word equals kind builds
// the object. An unknown, empty or differently cased kind such as "Button" gives nullptr, so
// callers must check the result. The caller owns any object that is returned.
std::unique_ptr<TspDataSkinControl> CreateSkinControl(const std::string& kind, const std::string& name) {
  for (const ControlKind& k : kControlKinds)
    if (kind == k.Kind) return k.Make(name);
  return nullptr;
}
