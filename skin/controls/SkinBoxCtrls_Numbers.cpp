// Number text shared by the numeric edit and the spin edit: what may be
// typed, when a text is a number, its conversion and its canonical form.
#include <cmath>

#include "platform/rtl/text/SysUtils.h"
#include "skin/controls/SkinBoxCtrls.h"

namespace spnumber {

bool IsValidNumberText(const std::string& s, TspValueType type) {
  if (s.empty() || s == "-") return false;
  bool separator = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '-') {
      if (i != 0) return false;
      continue;
    }
    if (type == vtFloat && c == DecimalSeparator) {
      if (separator || i == 0) return false;
      separator = true;
      continue;
    }
    return false;
  }
  return true;
}

// Accepts only digits, a minus in first place and, for vtFloat, one decimal separator that is not
// the first character. An empty text or a lone "-" counts as no number yet. With '.' as the
// separator and vtFloat, "-3.5" passes, while ".5" and "3.5.1" fail.
bool ConvertNumberText(const std::string& s, TspValueType type, double& x) {
  if (type == vtFloat) {
    double v = 0;
    // A float text must convert and be finite, so an infinite or NaN result is refused.
    if (!TryStrToFloat(s, v) || !std::isfinite(v)) return false;
    x = v;
    return true;
  }
  int v = 0;
  // Integer texts go through TryStrToInt into an int, so an integer text beyond int's range is
  // refused.
  if (!TryStrToInt(s, v)) return false;
  x = v;
  return true;
}

std::string FormatValue(double v, TspValueType type, int decimals) {
  // Non-finite values and integers of magnitude 9.2e18 or more take the fixed-float path with no
  // decimals, which keeps the cast to long long in range.
  if (type == vtFloat || !std::isfinite(v) || std::fabs(v) >= 9.2e18)
    return FloatToStrF(v, ffFixed, 15, type == vtFloat ? decimals : 0);
  return IntToStr((long long)Round(v));
}

// v is the clamped value and x the typed one. The text is rewritten when clamping pulled the value
// toward zero, or when the sign contradicts a positive minimum or a negative maximum. With max 10,
// typing 15 gives v=10 < 15, so the text is rewritten. With min 5, typing 3 gives v=5, which
// matches no clause, so "3" stays in the edit while the value is 5.
bool MustRewriteText(double v, double x, double minValue, double maxValue) {
  const bool bothNegative = v < 0 && x < 0;
  return (bothNegative && v > x) || (!bothNegative && v < x) || (minValue > 0 && x < 0) || (maxValue < 0 && x > 0);
}

bool IsValidChar(char32_t c, const std::string& text, TspValueType type, bool locked) {
  // When locked, every printable character and backspace is refused, while other control
  // characters such as Ctrl+A and Ctrl+C still pass. Carriage return is refused whether locked or
  // not.
  if (locked && (c >= 32 || c == 8)) return false;
  if (c < 32) return c != 13;
  if (c >= '0' && c <= '9') return true;
  // Only one minus may be present; its position is not checked here, and IsValidNumberText later
  // rejects a misplaced one.
  if (c == '-') return text.find('-') == std::string::npos;
  if (type == vtFloat && c == char32_t(DecimalSeparator)) return text.find(DecimalSeparator) == std::string::npos;
  return false;
}

}  // namespace spnumber
