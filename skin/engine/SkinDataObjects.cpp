/*
 * Maps each kind of skin object to the ini keys that hold its fields, and builds objects by kind
 * name. Every Describe method hands each field to a TspSkinFieldVisitor with its key and a default
 * value. Derived types call their base Describe first, so the common keys are visited before their
 * own. The AfterLoad methods fill fields the skin left empty once the fields are set.
 * CreateSkinObject turns a kind string into a fresh object, and the colour and popup or hint
 * window types read their own fixed ini sections through TspSkinIniReader.
 */
#include "skin/engine/SkinDataObjects.h"

#include <iterator>

#include "platform/rtl/files/IniFiles.h"

namespace {

// The name key is passed in because the label object uses "fontName" while every other caller uses
// "fontname". The height defaults to 14 and the colour to 0 when the key is absent.
void FontKeys(TspSkinFieldVisitor& v, const char* nameKey, std::string& name, int& height, TFontStyles& style,
              int& color) {
  v.Str(nameKey, name, "Arial");
  v.Int("fontheight", height, 14);
  v.FontStyle("fontstyle", style);
  v.Int("fontcolor", color, 0);
}

// With no "framecount" key the frame count is 0, and the interval defaults to 25.
void AnimationKeys(TspSkinFieldVisitor& v, TRect& rect, int& frames, int& interval, bool& inactive) {
  v.Rect("animateskinrect", rect);
  v.Int("framecount", frames, 0);
  v.Int("animateinterval", interval, 25);
  v.Flag("inactiveanimation", inactive);
}

// Shared by TspDataSkinStdButton and TspDataSkinAnimate. Both use these keys for the rects and
// hint of the state the button restores to.
void RestoreKeys(TspSkinFieldVisitor& v, TRect& r, TRect& active, TRect& down, TRect& inactive,
                 std::string& hint) {
  v.Rect("restorerect", r);
  v.Rect("restoreactiverect", active);
  v.Rect("restoredownrect", down);
  v.Rect("restoreinactiverect", inactive);
  v.Str("restorehint", hint, "");
}

// Buttons that toggle (maximize, minimize, roll-up) need a hint for their
// restoring state even when the skin gives none.
void DefaultRestoreHint(const std::string& hint, TspSkinCommand command, std::string& restorehint) {
  // A hint the skin gives always wins. For example, hint "Maximize" with cmMaximize and no restore
  // hint gets "Restore". Hint "Maximize" with cmMinimize stays empty, because hint and command
  // must match as a pair.
  if (!restorehint.empty()) return;
  if ((hint == "Maximize" && command == cmMaximize) || (hint == "Minimize" && command == cmMinimize) ||
      ((hint == "RollUp" || hint == "Roll Up") && command == cmRollUp))
    restorehint = "Restore";
}

}  // namespace

// Keys common to every skin object. Picture, mask and cursor indexes default to -1, and the glow
// layer alpha defaults to 255.
void TspDataSkinObject::Describe(TspSkinFieldVisitor& v) {
  v.Str("hint", hint, "");
  v.Flag("rollup", rollup);
  v.Int("activepictureindex", activepictureindex, -1);
  v.Int("activemaskpictureindex", activemaskpictureindex, -1);
  v.Flag("skinrectinapicture", skinrectinapicture);
  v.Int("cursorindex", cursorindex, -1);
  v.Rect("skinrect", skinrect);
  v.Rect("activeskinrect", activeskinrect);
  v.Rect("inactiveskinrect", inactiveskinrect);
  v.Flag("morphing", morphing);
  v.Enum("morphkind", morphkind, MorphKindWords);
  v.Int("glowlayerpictureindex", glowlayerpictureindex, -1);
  v.Int("glowlayermaskpictureindex", glowlayermaskpictureindex, -1);
  v.Int("glowlayeroffsetx", glowlayeroffsetx, 0);
  v.Int("glowlayeroffsety", glowlayeroffsety, 0);
  v.Int("glowlayeralphablendvalue", glowlayeralphablendvalue, 255);
}

// Menu item keys follow the common ones; the font comes through FontKeys and the animation through
// AnimationKeys.
void TspDataSkinMenuItem::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Int("itemleftoffset", itemleftoffset, 0);
  v.Int("itemrightoffset", itemrightoffset, 0);
  v.Rect("dividerrect", dividerrect);
  v.Int("dividerleftoffset", dividerleftoffset, 0);
  v.Int("dividerrightoffset", dividerrightoffset, 0);
  v.Rect("textrect", textrect);
  v.Rect("imagerect", imagerect);
  FontKeys(v, "fontname", fontname, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Int("unenabledfontcolor", unenabledfontcolor, 0);
  v.Flag("stretcheffect", stretcheffect);
  v.Flag("inactivestretcheffect", inactivestretcheffect);
  v.Flag("dividerstretcheffect", dividerstretcheffect);
  AnimationKeys(v, animateskinrect, framecount, animateinterval, inactiveanimation);
  v.Flag("useimagecolor", useimagecolor);
  v.Int("imagecolor", imagecolor, 0);
  v.Int("activeimagecolor", activeimagecolor, 0);
  v.Flag("inactivetransparent", inactivetransparent);
  v.Rect("checkimagerect", checkimagerect);
  v.Rect("activecheckimagerect", activecheckimagerect);
  v.Rect("radioimagerect", radioimagerect);
  v.Rect("activeradioimagerect", activeradioimagerect);
  v.Rect("arrowimagerect", arrowimagerect);
  v.Rect("activearrowimagerect", activearrowimagerect);
}

void TspDataSkinMenuItem::AfterLoad() {
  // When a skin gives only the normal check, radio or arrow rect, the active state reuses it. A
  // skin with just "checkimagerect" draws the same check image whether the item is active or not.
  if (activecheckimagerect.IsEmpty()) activecheckimagerect = checkimagerect;
  if (activeradioimagerect.IsEmpty()) activeradioimagerect = radioimagerect;
  if (activearrowimagerect.IsEmpty()) activearrowimagerect = arrowimagerect;
}

// Same shape as the menu item, with a down rect and down font colour in place of the divider,
// image and check rects.
void TspDataSkinMainMenuItem::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Int("itemleftoffset", itemleftoffset, 0);
  v.Int("itemrightoffset", itemrightoffset, 0);
  v.Rect("downrect", downrect);
  v.Rect("textrect", textrect);
  FontKeys(v, "fontname", fontname, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Int("downfontcolor", downfontcolor, 0);
  v.Int("unenabledfontColor", unenabledfontColor, 0);
  v.Flag("stretcheffect", stretcheffect);
  AnimationKeys(v, animateskinrect, framecount, animateinterval, inactiveanimation);
}

// A main menu bar item adds no keys of its own.
void TspDataSkinMainMenuBarItem::Describe(TspSkinFieldVisitor& v) { TspDataSkinMainMenuItem::Describe(v); }

// A group index of -1 is the default when the skin gives none.
void TspDataSkinButton::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Rect("downrect", downrect);
  v.Rect("disableskinrsect", disableskinrsect);
  v.Int("groupindex", groupindex, -1);
}

// The "command" word is matched against CommandWords. The restore keys follow it.
void TspDataSkinStdButton::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinButton::Describe(v);
  v.Enum("command", command, CommandWords);
  RestoreKeys(v, restorerect, restoreactiverect, restoredownrect, restoreinactiverect, restorehint);
}

// Only the restore hint needs a default here; the command it depends on has just been read by
// Describe.
void TspDataSkinStdButton::AfterLoad() { DefaultRestoreHint(hint, command, restorehint); }

void TspDataSkinMainMenuBarButton::Describe(TspSkinFieldVisitor& v) { TspDataSkinStdButton::Describe(v); }

// Caption keys cover text and frame placement plus shadow, light, glow and reflection settings,
// each effect with its own colours and offsets.
void TspDataSkinCaption::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Flag("defaultcaption", defaultcaption);
  v.Rect("textrect", textrect);
  FontKeys(v, "fontname", fontname, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Alignment("alignment", alignment);
  v.Flag("shadow", shadow);
  v.Int("shadowcolor", shadowcolor, 0);
  v.Flag("light", light);
  v.Int("lightcolor", lightcolor, 0);
  v.Int("activelightcolor", activelightcolor, 0);
  v.Int("activeshadowcolor", activeshadowcolor, 0);
  v.Rect("framerect", framerect);
  v.Rect("activeframerect", activeframerect);
  v.Rect("frametextrect", frametextrect);
  v.Int("frameleftoffset", frameleftoffset, 0);
  v.Int("framerightoffset", framerightoffset, 0);
  v.Flag("stretcheffect", stretcheffect);
  AnimationKeys(v, animateskinrect, framecount, animateinterval, inactiveanimation);
  v.Flag("fullframe", fullframe);
  v.Flag("vistagloweffect", vistagloweffect);
  v.Flag("vistaglowinactiveeffect", vistaglowinactiveeffect);
  v.Flag("gloweffect", gloweffect);
  v.Flag("glowinactiveeffect", glowinactiveeffect);
  // A glow size of 3 is the default.
  v.Int("glowsize", glowsize, 3);
  v.Int("glowcolor", glowcolor, 0);
  v.Int("glowactivecolor", glowactivecolor, 0);
  v.Int("glowoffset", glowoffset, 0);
  v.Flag("reflectioneffect", reflectioneffect);
  v.Int("reflactioncolor", reflactioncolor, 0);
  v.Int("reflactionactivecolor", reflactionactivecolor, 0);
  v.Int("reflectionoffset", reflectionoffset, 0);
}

// Trackbar keys give the button rects, the start and end points of the track, and the value range.
void TspDataSkinTrackBar::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Rect("buttonrect", buttonrect);
  v.Rect("activebuttonrect", activebuttonrect);
  v.Point("beginpoint", beginpoint);
  v.Point("endpoint", endpoint);
  v.Int("minvalue", minvalue, 0);
  v.Int("maxvalue", maxvalue, 0);
  v.Flag("mousedownchangevalue", mousedownchangevalue);
  v.Flag("buttontransparent", buttontransparent);
  v.Int("buttontransparentcolor", buttontransparentcolor, 0);
}

// The gauge's kind is matched against GaugeKindWords.
void TspDataSkinGauge::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Int("minvalue", minvalue, 0);
  v.Int("maxvalue", maxvalue, 0);
  v.Enum("kind", kind, GaugeKindWords);
}

// Frame gauge and frame regulator share the range, frame count and placement keys; the regulator
// also reads a kind from RegulatorKindWords.
void TspDataSkinFrameGaugeObject::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Int("minvalue", minvalue, 0);
  v.Int("maxvalue", maxvalue, 0);
  v.Int("countframes", countframes, 0);
  v.Enum("framesplacement", framesplacement, FramesPlacementWords);
}

void TspDataSkinFrameRegulatorObject::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Int("minvalue", minvalue, 0);
  v.Int("maxvalue", maxvalue, 0);
  v.Int("countframes", countframes, 0);
  v.Enum("framesplacement", framesplacement, FramesPlacementWords);
  v.Enum("kind", kind, RegulatorKindWords);
}

void TspDataSkinLabel::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  // Here the font name key is "fontName", spelled with a capital N, and the field is fontName.
  FontKeys(v, "fontName", fontName, fontheight, fontstyle, fontcolor);
  v.Int("activefontcolor", activefontcolor, 0);
  v.Alignment("alignment", alignment);
  v.Str("textvalue", textvalue, "");
}

// "symbols" is read as a list of strings. The symbol width and height default to 0.
void TspDataSkinBitLabel::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  v.Str("textvalue", textvalue, "");
  v.Int("symbolwidth", symbolwidth, 0);
  v.Int("symbolheight", symbolheight, 0);
  v.Strings("symbols", symbols);
  v.Flag("transparent", transparent);
  v.Int("transparentcolor", transparentcolor, 16711935);
}

// A switch has only the common keys.
void TspDataSkinSwitch::Describe(TspSkinFieldVisitor& v) { TspDataSkinObject::Describe(v); }

void TspDataSkinAnimate::Describe(TspSkinFieldVisitor& v) {
  TspDataSkinObject::Describe(v);
  // Unlike the common defaults of 0, an animation defaults to one frame and a 50 timer interval.
  v.Int("countframes", countframes, 1);
  v.Flag("cycle", cycle);
  v.Flag("buttonstyle", buttonstyle);
  v.Int("timerinterval", timerinterval, 50);
  v.Enum("command", command, CommandWords);
  v.Rect("downskinrect", downskinrect);
  RestoreKeys(v, restorerect, restoreactiverect, restoredownrect, restoreinactiverect, restorehint);
}

// Morphing is switched off for every animate object, whatever the skin's "morphing" key said.
void TspDataSkinAnimate::AfterLoad() {
  morphing = false;
  DefaultRestoreHint(hint, command, restorehint);
}

// A user object does not call TspDataSkinObject::Describe, so only these three keys reach it. Its
// other common fields keep the values it was built with.
void TspDataUserObject::Describe(TspSkinFieldVisitor& v) {
  v.Flag("rollup", rollup);
  v.Rect("skinrect", skinrect);
  v.Int("cursorindex", cursorindex, -1);
}

// --- factory -------------------------------------------------------------

namespace {

// One instantiation per type lets the table hold plain function pointers.
template <class T>
std::unique_ptr<TspDataSkinObject> MakeObject(const std::string& name) {
  return std::make_unique<T>(name);
}

struct ObjectKind {
  const char* Kind;
  std::unique_ptr<TspDataSkinObject> (*Make)(const std::string&);
};

// CreateSkinObject scans this table in order and takes the first exact match. "mainmenubaritem"
// and "mainmenuitem" cannot collide, because whole strings are compared.
const ObjectKind kObjectKinds[] = {
    {"menuitem", MakeObject<TspDataSkinMenuItem>},
    {"mainmenubaritem", MakeObject<TspDataSkinMainMenuBarItem>},
    {"mainmenuitem", MakeObject<TspDataSkinMainMenuItem>},
    {"stdbutton", MakeObject<TspDataSkinStdButton>},
    {"mainmenubarbutton", MakeObject<TspDataSkinMainMenuBarButton>},
    {"button", MakeObject<TspDataSkinButton>},
    {"caption", MakeObject<TspDataSkinCaption>},
    {"userobject", MakeObject<TspDataUserObject>},
    {"trackbar", MakeObject<TspDataSkinTrackBar>},
    {"gauge", MakeObject<TspDataSkinGauge>},
    {"framegauge", MakeObject<TspDataSkinFrameGaugeObject>},
    {"frameregulator", MakeObject<TspDataSkinFrameRegulatorObject>},
    {"label", MakeObject<TspDataSkinLabel>},
    {"bitlabel", MakeObject<TspDataSkinBitLabel>},
    {"switch", MakeObject<TspDataSkinSwitch>},
    {"animate", MakeObject<TspDataSkinAnimate>},
};

}  // namespace

// The public list of kinds, written in the same order as kObjectKinds. The static_assert below
// checks only that the two lengths agree, so any kind added must go into both lists in step by
// hand.
const char* const SkinObjectKinds[] = {"menuitem",  "mainmenubaritem", "mainmenuitem", "stdbutton",
                                       "mainmenubarbutton", "button", "caption", "userobject",
                                       "trackbar", "gauge", "framegauge", "frameregulator",
                                       "label", "bitlabel", "switch", "animate"};
const int SkinObjectKindCount = static_cast<int>(std::size(SkinObjectKinds));
static_assert(std::size(SkinObjectKinds) == std::size(kObjectKinds));

// The comparison is case-sensitive. For example, "gauge" yields a TspDataSkinGauge with the given
// name, while "Gauge" or an empty kind yields nullptr, which callers must handle.
std::unique_ptr<TspDataSkinObject> CreateSkinObject(const std::string& kind, const std::string& name) {
  for (const ObjectKind& k : kObjectKinds)
    if (kind == k.Kind) return k.Make(name);
  return nullptr;
}

// --- colours and window looks ------------------------------------------------

void TspSkinColors::SetDefault() {
  // Sets the system colour constants for use when no skin colours are loaded.
  cbtnface = clBtnFace;
  cbtntext = clBtnText;
  cwindow = clWindow;
  cwindowtext = clWindowText;
  chighlight = clHighlight;
  chighlighttext = clHighlightText;
  cbtnhighlight = clBtnHighlight;
  cbtnshadow = clBtnShadow;
  c3dlight = cl3DLight;
  c3ddkshadow = cl3DDkShadow;
}

// A key missing from SKINCOLORS gives 0, not the colour SetDefault would have set.
void TspSkinColors::LoadFromIni(const TCustomIniFile& ini) {
  const std::string s = "SKINCOLORS";
  cbtnface = ini.ReadInteger(s, "cbtnface", 0);
  cbtntext = ini.ReadInteger(s, "cbtntext", 0);
  cwindow = ini.ReadInteger(s, "cwindow", 0);
  cwindowtext = ini.ReadInteger(s, "cwindowtext", 0);
  chighlight = ini.ReadInteger(s, "chighlight", 0);
  chighlighttext = ini.ReadInteger(s, "chighlighttext", 0);
  cbtnhighlight = ini.ReadInteger(s, "cbtnhighlight", 0);
  cbtnshadow = ini.ReadInteger(s, "cbtnshadow", 0);
  c3dlight = ini.ReadInteger(s, "c3dlight", 0);
  c3ddkshadow = ini.ReadInteger(s, "c3ddkshadow", 0);
}

// Reads the POPUPWINDOW section with the same key and default calls the Describe methods use,
// through a reader bound to that one section.
void TspDataSkinPopupWindow::LoadFromIni(const TCustomIniFile& ini) {
  const std::string s = "POPUPWINDOW";
  TspSkinIniReader v(ini, s);
  v.Int("windowpictureindex", windowpictureindex, -1);
  v.Int("maskpictureindex", maskpictureindex, -1);
  v.Point("lefttoppoint", lefttoppoint);
  v.Point("righttoppoint", righttoppoint);
  v.Point("leftbottompoint", leftbottompoint);
  v.Point("rightbottompoint", rightbottompoint);
  v.Int("cursorindex", cursorindex, -1);
  v.Rect("itemsrect", itemsrect);
  v.Int("scrollmarkercolor", scrollmarkercolor, 0);
  v.Int("scrollmarkeractivecolor", scrollmarkeractivecolor, 0);
  v.Flag("leftstretch", leftstretch);
  v.Flag("rightstretch", rightstretch);
  v.Flag("topstretch", topstretch);
  v.Flag("bottomstretch", bottomstretch);
  v.Flag("stretcheffect", stretcheffect);
  v.Enum("stretchtype", stretchtype, StretchTypeWords);
}

// The section reader is passed to FontKeys as its field visitor, so the hint window's font keys
// and defaults match those of the skin objects.
void TspDataSkinHintWindow::LoadFromIni(const TCustomIniFile& ini) {
  const std::string s = "HINTWINDOW";
  TspSkinIniReader v(ini, s);
  v.Int("windowpictureindex", windowpictureindex, -1);
  v.Int("maskpictureindex", maskpictureindex, -1);
  v.Point("lefttoppoint", lefttoppoint);
  v.Point("righttoppoint", righttoppoint);
  v.Point("leftbottompoint", leftbottompoint);
  v.Point("rightbottompoint", rightbottompoint);
  v.Rect("clientrect", clientrect);
  FontKeys(v, "fontname", fontname, fontheight, fontstyle, fontcolor);
  v.Flag("leftstretch", leftstretch);
  v.Flag("rightstretch", rightstretch);
  v.Flag("topstretch", topstretch);
  v.Flag("bottomstretch", bottomstretch);
  v.Flag("stretcheffect", stretcheffect);
  v.Enum("stretchtype", stretchtype, StretchTypeWords);
}
