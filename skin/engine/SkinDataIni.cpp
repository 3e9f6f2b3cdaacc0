/*
 * Turns skin ini text into points, rectangles, flags, font styles, alignments, string lists and
 * enumeration values, and turns those values back into text. Points and rectangles both go through
 * ParseSkinNumbers, which keeps only the digits of the first few comma-separated fields and throws
 * EConvertError on an empty or oversized field; the Write helpers produce text those parsers
 * accept. Each enumeration is a TspSkinWords table giving its words plus the values that an absent
 * key and an unknown word map to. The reader and writer visitors pass each field kind to the
 * matching Read or Write helper with their stored section, and the defaults visitor needs only its
 * string-list case defined here.
 */
#include "skin/engine/SkinDataIni.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/IniFiles.h"
#include "platform/rtl/containers/StringList.h"
#include "platform/rtl/text/SysUtils.h"

namespace {

// Lower-case words in the value order of the matching enum in the header; ReadSkinWord returns a
// word's index, so reordering a table changes what every stored word means.
const char* const kStretchWords[] = {"stfull", "sthorz", "stvert"};
const char* const kMorphWords[] = {"mkdefault", "mkgradient", "mkleftgradient", "mkrightgradient",
                                   "mkleftslide", "mkrightslide", "mkpush"};
const char* const kInactiveWords[] = {"iebrightness", "iedarkness", "iegrayscale",
                                      "ienoise", "iesplitblur", "ieinvert"};
const char* const kPlacementWords[] = {"fphorizontal", "fpvertical"};
const char* const kRegulatorWords[] = {"rkround", "rkhorizontal", "rkvertical"};
const char* const kGaugeWords[] = {"gkhorizontal", "gkvertical"};
const char* const kCommandWords[] = {"cmclose", "cmmaximize", "cmminimize", "cmsysmenu",
                                     "cmdefault", "cmrollup", "cmminimizetotray"};

// Digits of each of the first `wanted` comma-separated fields; every other
// character is dropped. The text after the last wanted field is never
// looked at, so a value of thousands of fields that many controls share
// costs each of them only its first few.
std::vector<int> ParseSkinNumbers(const std::string& text, std::size_t wanted) {
  std::vector<int> out;
  out.reserve(wanted);
  // Digits of the current field as far as an error message quotes them
  // (one more tells that the quote is cut).
  constexpr std::size_t kQuoted = kMessageExcerptChars + 1;
  std::string digits;
  // Kept as long long together with the overflow guard below: growth stops at the first value
  // above INT_MAX, which stays far below the long long limit.
  long long value = 0;
  bool overflow = false;
  // Closes one field: an empty field quotes the whole text and an oversized one quotes its kept
  // digits; for example '1,,2,3' fails at the second field.
  const auto finish = [&] {
    if (digits.empty()) throw EConvertError("'" + MessageExcerpt(text) + "' is not a valid integer");
    if (overflow) throw EConvertError("'" + MessageExcerpt(digits) + "' is not a valid integer");
    out.push_back(static_cast<int>(value));
    digits.clear();
    value = 0;
  };
  // For '10, -5 ,x20,7' with wanted 4, the fields give 10, 5 and 20 at the commas and 7 at the
  // end; spaces, signs and letters are skipped.
  for (char c : text) {
    if (c == ',') {
      finish();
      // Stops at the wanted count, so '1,2,3,4,99' returns 1,2,3,4 without reading 99.
      if (out.size() == wanted) return out;
    } else if (c >= '0' && c <= '9') {
      // Leading zeros count toward this cap but not toward the value, so '00000000000000000007'
      // still parses as 7.
      if (digits.size() < kQuoted) digits += c;
      if (!overflow) value = value * 10 + (c - '0');
      // Sticky: once it is set, later digits no longer change value, and finish throws when the
      // field ends.
      overflow = overflow || value > INT_MAX;
    }
  }
  // The final field has no comma after it, so it is closed here.
  if (out.size() < wanted) finish();
  // '1,2' asked for four fields closes 2 here and still has only two values, so it fails.
  if (out.size() < wanted) throw EConvertError("'" + MessageExcerpt(text) + "' is not a valid integer");
  return out;
}

// Clamps negatives, so a left edge of -3 is written as '0'.
std::string PlainNumber(int v) { return IntToStr(std::max(v, 0)); }

}  // namespace

// The fields are words, count, Absent and Other: an absent stretch key gives stFull (0) and an
// unknown word gives stHorz (1).
const TspSkinWords StretchTypeWords{kStretchWords, 3, 0, 1};
const TspSkinWords MorphKindWords{kMorphWords, 7, 0, 0};
const TspSkinWords InactiveEffectWords{kInactiveWords, 6, 0, 2};
const TspSkinWords FramesPlacementWords{kPlacementWords, 2, 0, 1};
const TspSkinWords RegulatorKindWords{kRegulatorWords, 3, 0, 2};
const TspSkinWords GaugeKindWords{kGaugeWords, 2, 0, 1};
// Commands give cmDefault (4) when the key is absent and cmMinimizeToTray (6) for an unknown word.
const TspSkinWords CommandWords{kCommandWords, 7, 4, 6};

TPoint ParseSkinPoint(const std::string& text) {
  const std::vector<int> n = ParseSkinNumbers(text, 2);
  return TPoint{n[0], n[1]};
}

TRect ParseSkinRect(const std::string& text) {
  const std::vector<int> n = ParseSkinNumbers(text, 4);
  return TRect{n[0], n[1], n[2], n[3]};
}

// Only the first colon splits: 'a:b:c' gives name 'a' and rest 'b:c', and ':x' returns true with
// an empty name.
bool SplitSkinEntry(const std::string& entry, std::string& name, std::string& rest) {
  const std::size_t colon = entry.find(':');
  if (colon == std::string::npos) {
    name.clear();
    rest.clear();
    return false;
  }
  name = entry.substr(0, colon);
  rest = entry.substr(colon + 1);
  return true;
}

TRect ReadSkinRect(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  // The default text parses to an all-zero rectangle, so an absent key never throws; a present
  // value must still hold four digit fields.
  return ParseSkinRect(ini.ReadString(section, key, "0,0,0,0"));
}

TPoint ReadSkinPoint(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  return ParseSkinPoint(ini.ReadString(section, key, "0,0"));
}

bool ReadSkinFlag(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  // Only exactly 1 is true; 2 and -1 both read as false.
  return ini.ReadInteger(section, key, 0) == 1;
}

TFontStyles ReadSkinFontStyle(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  const std::string s = ini.ReadString(section, key, "");
  TFontStyles styles = 0;
  // These are substring tests, so separators and order do not matter: 'fsitalic fsbold' sets both
  // styles, and the words are case-sensitive.
  if (s.find("fsbold") != std::string::npos) styles |= fsBold;
  if (s.find("fsitalic") != std::string::npos) styles |= fsItalic;
  if (s.find("fsunderline") != std::string::npos) styles |= fsUnderline;
  if (s.find("fsstrikeout") != std::string::npos) styles |= fsStrikeOut;
  return styles;
}

TAlignment ReadSkinAlignment(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  const std::string s = ini.ReadString(section, key, "tacenter");
  if (s == "tacenter") return taCenter;
  if (s == "taleftjustify") return taLeftJustify;
  // Any other text, including an empty or mixed-case value, falls through to taRightJustify.
  return taRightJustify;
}

void ReadSkinStrings(const TCustomIniFile& ini, const std::string& section, const std::string& key,
                     TStrings* list) {
  // A negative count gives no lines, and a count of 50000 is cut to 10000 reads.
  const int n = std::min(ini.ReadInteger(section, key + "linecount", 0), kMaxSkinListCount);
  for (int i = 0; i < n; ++i) list->Add(ini.ReadString(section, key + "line" + IntToStr(i), ""));
}

void ReadSkinList(const TCustomIniFile& ini, const std::string& section, const std::string& key, TStrings* list) {
  const int n = std::min(ini.ReadInteger(section, key + "count", 0), kMaxSkinListCount);
  for (int i = 0; i < n; ++i) list->Add(ini.ReadString(section, IntToStr(i), ""));
}

std::uint8_t ReadSkinWord(const TCustomIniFile& ini, const std::string& section, const std::string& key,
                          const TspSkinWords& words) {
  // Absence is tested separately because an empty string and an unknown word both map to Other,
  // while a missing key maps to Absent.
  if (!ini.ValueExists(section, key)) return words.Absent;
  const std::string s = ini.ReadString(section, key, "");
  for (int i = 0; i < words.Count; ++i)
    if (s == words.Words[i]) return static_cast<std::uint8_t>(i);
  return words.Other;
}

TspStretchType ReadStretchType(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  return static_cast<TspStretchType>(ReadSkinWord(ini, section, key, StretchTypeWords));
}

TspMorphKind ReadMorphKind(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  return static_cast<TspMorphKind>(ReadSkinWord(ini, section, key, MorphKindWords));
}

TspInactiveEffect ReadInactiveEffect(const TCustomIniFile& ini, const std::string& section, const std::string& key) {
  return static_cast<TspInactiveEffect>(ReadSkinWord(ini, section, key, InactiveEffectWords));
}

void WriteSkinRect(TCustomIniFile& ini, const std::string& section, const std::string& key, const TRect& r) {
  ini.WriteString(section, key,
                  PlainNumber(r.Left) + "," + PlainNumber(r.Top) + "," + PlainNumber(r.Right) + "," +
                      PlainNumber(r.Bottom));
}

void WriteSkinPoint(TCustomIniFile& ini, const std::string& section, const std::string& key, const TPoint& p) {
  ini.WriteString(section, key, PlainNumber(p.X) + "," + PlainNumber(p.Y));
}

void WriteSkinFlag(TCustomIniFile& ini, const std::string& section, const std::string& key, bool value) {
  ini.WriteInteger(section, key, value ? 1 : 0);
}

void WriteSkinFontStyle(TCustomIniFile& ini, const std::string& section, const std::string& key, TFontStyles s) {
  std::string text;
  const auto add = [&](TFontStyles bit, const char* word) {
    if (!(s & bit)) return;
    // With no styles set an empty value is written, which ReadSkinFontStyle reads back as 0.
    if (!text.empty()) text += ',';
    text += word;
  };
  add(fsBold, "fsbold");
  add(fsItalic, "fsitalic");
  add(fsUnderline, "fsunderline");
  add(fsStrikeOut, "fsstrikeout");
  ini.WriteString(section, key, text);
}

void WriteSkinAlignment(TCustomIniFile& ini, const std::string& section, const std::string& key, TAlignment a) {
  // Every value other than taCenter and taRightJustify is written as 'taleftjustify'.
  ini.WriteString(section, key, a == taCenter ? "tacenter" : a == taRightJustify ? "tarightjustify" : "taleftjustify");
}

void WriteSkinStrings(TCustomIniFile& ini, const std::string& section, const std::string& key,
                      const TStrings* list) {
  ini.WriteInteger(section, key + "linecount", list->Count());
  for (int i = 0; i < list->Count(); ++i) ini.WriteString(section, key + "line" + IntToStr(i), list->Strings(i));
}

void WriteSkinWord(TCustomIniFile& ini, const std::string& section, const std::string& key, std::uint8_t value,
                   const TspSkinWords& words) {
  // For example, stretch value 7 is past the three words, so Words[1], 'sthorz', is written.
  const int index = value < words.Count ? value : words.Other;
  ini.WriteString(section, key, words.Words[index]);
}

void WriteStretchType(TCustomIniFile& ini, const std::string& section, const std::string& key, TspStretchType v) {
  WriteSkinWord(ini, section, key, v, StretchTypeWords);
}

void WriteMorphKind(TCustomIniFile& ini, const std::string& section, const std::string& key, TspMorphKind v) {
  WriteSkinWord(ini, section, key, v, MorphKindWords);
}

// --- visitors ------------------------------------------------------------

void TspSkinIniReader::Int(const char* key, int& v, int def) { v = ini_.ReadInteger(section_, key, def); }
void TspSkinIniReader::Flag(const char* key, bool& v) { v = ReadSkinFlag(ini_, section_, key); }
void TspSkinIniReader::Str(const char* key, std::string& v, const char* def) { v = ini_.ReadString(section_, key, def); }
void TspSkinIniReader::Rect(const char* key, TRect& v) { v = ReadSkinRect(ini_, section_, key); }
void TspSkinIniReader::Point(const char* key, TPoint& v) { v = ReadSkinPoint(ini_, section_, key); }
void TspSkinIniReader::FontStyle(const char* key, TFontStyles& v) { v = ReadSkinFontStyle(ini_, section_, key); }
void TspSkinIniReader::Alignment(const char* key, TAlignment& v) { v = ReadSkinAlignment(ini_, section_, key); }
void TspSkinIniReader::Strings(const char* key, TStrings& v) {
  // Re-reading a description must not pile up lines.
  v.Clear();
  ReadSkinStrings(ini_, section_, key, &v);
}
void TspSkinIniReader::Word(const char* key, std::uint8_t& v, const TspSkinWords& words) {
  v = ReadSkinWord(ini_, section_, key, words);
}

// The default is ignored, so every key is written even when it holds its default.
void TspSkinIniWriter::Int(const char* key, int& v, int) { ini_.WriteInteger(section_, key, v); }
void TspSkinIniWriter::Flag(const char* key, bool& v) { WriteSkinFlag(ini_, section_, key, v); }
void TspSkinIniWriter::Str(const char* key, std::string& v, const char*) { ini_.WriteString(section_, key, v); }
void TspSkinIniWriter::Rect(const char* key, TRect& v) { WriteSkinRect(ini_, section_, key, v); }
void TspSkinIniWriter::Point(const char* key, TPoint& v) { WriteSkinPoint(ini_, section_, key, v); }
void TspSkinIniWriter::FontStyle(const char* key, TFontStyles& v) { WriteSkinFontStyle(ini_, section_, key, v); }
void TspSkinIniWriter::Alignment(const char* key, TAlignment& v) { WriteSkinAlignment(ini_, section_, key, v); }
void TspSkinIniWriter::Strings(const char* key, TStrings& v) { WriteSkinStrings(ini_, section_, key, &v); }
void TspSkinIniWriter::Word(const char* key, std::uint8_t& v, const TspSkinWords& words) {
  WriteSkinWord(ini_, section_, key, v, words);
}

// Clears the list so a reset description keeps no lines from before.
void TspSkinFieldDefaults::Strings(const char*, TStrings& v) { v.Clear(); }
