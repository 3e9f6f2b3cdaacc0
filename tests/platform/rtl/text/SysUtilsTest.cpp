/*
 * Pins down the number and string routines: Round and Trunc with their range checks, integer
 * parsing in decimal and hexadecimal, hex, integer and float formatting, float parsing, the Format
 * function, trimming, case mapping, comparison, Pos and Copy, replacement, and quoting. Most tests
 * loop over a table of inputs and expected outputs and stream the input into the failure message,
 * so a failing row names itself. Parse and format failures are expected as EConvertError. Rounding
 * to an integer out of range is expected as EIntOverflow rather than a wrapped value.
 */
#include "platform/rtl/text/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/rtl/core/Exceptions.h"

namespace {

// Exact ties go to the even integer, so 2.5 gives 2 and 3.5 gives 4. Anything even slightly off a
// half rounds to the nearer integer.
TEST(Round, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    Int64 expected;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999, 2},
      {2.5000001, 3},
      {-2.5000001, -3},
      {0.49999999999999994, 0},  // the double just below one half
      {1e15 + 0.5, 1000000000000000},
      {1e15 + 1.5, 1000000000000002},
      {4503599627370495.5, 4503599627370496},  // 2^52 - 0.5
      {4503599627370497.0, 4503599627370497},
      {-9223372036854775808.0, std::numeric_limits<Int64>::min()},
  };
  // 0.49999999999999994 defeats the floor(x + 0.5) approach, because that sum rounds to exactly
  // 1.0 in double arithmetic. 4503599627370495.5 is the largest double with a half fraction, since
  // above 2^52 doubles are whole numbers. -2^63 is the one value at the edge that still fits
  // Int64.
  for (const Case& c : cases) {
    EXPECT_EQ(Round(c.value), c.expected) << c.value;
  }
}

// 9223372036854775808.0 is 2^63, one past the Int64 maximum, so it must fail even though -2^63
// passes. -9.3e18 lies below -2^63, and infinity and NaN have no integer value at all.
TEST(Round, OutOfRangeRaisesInsteadOfWrapping) {
  for (double v : {9223372036854775808.0, -9.3e18, 1e300, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(Round(v), EIntOverflow) << v;
    EXPECT_THROW(Trunc(v), EIntOverflow) << v;
  }
}

// Trunc goes toward zero, Floor down and Ceil up. Frac keeps the sign of its argument, so
// Frac(-2.25) is -0.25, not 0.75.
TEST(Round, TruncFloorCeilFrac) {
  EXPECT_EQ(Trunc(-2.7), -2);
  EXPECT_EQ(Trunc(2.7), 2);
  EXPECT_EQ(Floor(-2.2), -3);
  EXPECT_EQ(Ceil(-2.7), -2);
  EXPECT_EQ(Ceil(2.1), 3);
  EXPECT_DOUBLE_EQ(Frac(-2.25), -0.25);
  EXPECT_DOUBLE_EQ(Frac(3.75), 0.75);
}

// Accepted forms are leading blanks, an optional sign, and hex with a $, 0x or bare x prefix. Hex
// text is read as a 32-bit pattern, so $FFFFFFFF gives -1, while decimal 2147483648 is out of
// range.
TEST(StrToInt, AcceptsTheFrameworkSyntax) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"0", 0},           {"123", 123},        {"-45", -45},          {"+7", 7},
      {"  12", 12},       {"$FF", 255},        {"0x1f", 31},          {"x10", 16},
      {"-$10", -16},      {"$FFFFFFFF", -1},   {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int>::min()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
  }
}

// Trailing blanks, a sign or prefix with no digits, decimal points, exponents and nine hex digits
// all fail. Each text is tried three ways: StrToInt throws, StrToIntDef returns the default, and
// TryStrToInt returns false and leaves its output as it was. The 5 stored before the call is what
// checks that last point.
TEST(StrToInt, RejectsBadTextAndOverflow) {
  for (const char* text : {"", " ", "-", "$", "0x", "12a", "12 ", "1.5", "2147483648", "-2147483649",
                           "$100000000", "99999999999999999999999", "--1", "1e3"}) {
    EXPECT_THROW(StrToInt(text), EConvertError) << text;
    EXPECT_EQ(StrToIntDef(text, -77), -77) << text;
    int v = 5;
    EXPECT_FALSE(TryStrToInt(text, v)) << text;
    EXPECT_EQ(v, 5) << text;
  }
}

// FAIL() is reached only if no exception was thrown. The message quotes the rejected text in
// single quotes.
TEST(StrToInt, MessageNamesTheText) {
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
}

// Int64 parsing reaches both limits, reads 16 hex digits as a 64-bit pattern, and throws one past
// the maximum.
TEST(StrToInt64, CoversTheWholeRange) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<Int64>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<Int64>::min());
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToInt64Def("x", 9), 9);
}

// The digit count is a minimum, never a cut: 0x12345 with 2 still prints 5 digits, and 0 with 0
// still prints one digit. Negative values print their two's complement at the width of their type,
// 8 digits for int and 16 for Int64.
TEST(IntToHex, PadsAndShowsTwosComplement) {
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0x12345, 2), "12345");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(Int64{-1}, 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(DWORD{0x80000000u}, 8), "80000000");
  EXPECT_EQ(IntToHex(std::uint64_t{1} << 40, 0), "10000000000");
  // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit int.
  // IntToStr must print the minimum of each type, whose magnitude has no positive counterpart.
  EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(IntToStr(std::numeric_limits<Int64>::min()), "-9223372036854775808");
}

// For ffExponent, precision counts significant digits and digits is the minimum exponent width.
// The other formats take digits as places after the point, and ffNumber and ffCurrency add
// thousands separators. Rounding is decimal with halves away from zero; 0.125 is exact in binary,
// so it is a true tie. A result that rounds to zero loses its minus sign, and a value with more
// integer digits than the precision switches to exponent form.
TEST(FloatToStrF, FormatsAsTheFrameworkDoes) {
  struct Case {
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char* expected;
  } cases[] = {
      {1500, ffExponent, 2, 3, "1.5E+003"},
      {1500, ffExponent, 4, 2, "1.500E+03"},
      {-0.00123, ffExponent, 3, 0, "-1.23E-3"},
      {0, ffExponent, 3, 3, "0.00E+000"},
      {1.23456, ffFixed, 15, 2, "1.23"},
      {1.23456, ffFixed, 3, 4, "1.2300"},
      {0.125, ffFixed, 15, 2, "0.13"},  // decimal halves go away from zero
      {-0.125, ffFixed, 15, 2, "-0.13"},
      {2.5, ffFixed, 15, 0, "3"},
      {0.999, ffFixed, 15, 2, "1.00"},
      {-0.001, ffFixed, 15, 2, "0.00"},
      {100, ffFixed, 15, 0, "100"},
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {-999.5, ffNumber, 15, 0, "-1,000"},
      {1234.5, ffCurrency, 15, 2, "$1,234.50"},
      {1e20, ffFixed, 15, 2, "1E20"},  // more integer digits than precision
      {0.1, ffGeneral, 15, 0, "0.1"},
      {100, ffGeneral, 15, 0, "100"},
      {123456, ffGeneral, 3, 0, "1.23E5"},
      {0.0001, ffGeneral, 15, 0, "0.0001"},
      {0.00001, ffGeneral, 15, 0, "1E-5"},
      {1.5e-7, ffGeneral, 15, 2, "1.5E-07"},
      {-12.5, ffGeneral, 15, 0, "-12.5"},
      {0, ffGeneral, 15, 0, "0"},
      {std::numeric_limits<double>::quiet_NaN(), ffFixed, 15, 2, "NAN"},
      {-std::numeric_limits<double>::infinity(), ffGeneral, 15, 0, "-INF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected)
        << c.value << " format " << c.format << " precision " << c.precision << " digits " << c.digits;
  }
  // FloatToStr uses 15 significant digits. 1/3 shows 15 threes, and a 15-digit integer stays
  // plain, but 1e15 has 16 integer digits and switches to exponent form.
  EXPECT_EQ(FloatToStr(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(FloatToStr(1e15), "1E15");
  EXPECT_EQ(FloatToStr(123456789012345.0), "123456789012345");
}

// Seventeen significant digits identify any double uniquely, so text at that precision must parse
// back to the identical value. EXPECT_EQ compares exactly here, with no tolerance.
TEST(FloatToStrF, SeventeenDigitsRoundTripThroughStrToFloat) {
  // A fixed seed makes the 2000 values the same on every run.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 2000; ++i) {
    // A mantissa in (-1, 1) scaled by 2^-300 to 2^300 spreads the values over about 180 decimal
    // orders of magnitude.
    const double v = std::ldexp(mantissa(rng), exponent(rng));
    const std::string general = FloatToStrF(v, ffGeneral, 17, 0);
    EXPECT_EQ(StrToFloat(general), v) << general;
    const std::string exp = FloatToStrF(v, ffExponent, 17, 0);
    EXPECT_EQ(StrToFloat(exp), v) << exp;
  }
  // These values have short decimal forms, so even FloatToStr's 15 digits are enough to bring them
  // back exactly.
  for (double v : {0.1, 2.5, -1234.0625, 1e-5, 3.0e10, 65535.0, -7e-300}) {
    EXPECT_EQ(StrToFloat(FloatToStr(v)), v) << v;
  }
  // Each of these needs at most four decimals, so ffFixed with four places reproduces it exactly.
  for (double v : {0.1, 2.5, -1234.0625, 3.0e10, 65535.0}) {
    EXPECT_EQ(StrToFloat(FloatToStrF(v, ffFixed, 15, 4)), v) << v;
  }
}

// Only decimal text is accepted: blanks around the number, a sign, a bare leading or trailing
// point, and an exponent. Comma decimals, hex, inf and nan, an exponent without digits, a space
// after the sign, and 1e400, which overflows double, are all rejected.
TEST(StrToFloat, AcceptsDecimalTextOnly) {
  struct Case {
    const char* text;
    double expected;
  } good[] = {{"1.5", 1.5},    {"  -2.25 ", -2.25}, {"+3", 3},   {".5", 0.5},
              {"5.", 5},       {"1e3", 1000},       {"1.5E-2", 0.015}, {"-0", 0}};
  for (const Case& c : good) {
    EXPECT_EQ(StrToFloat(c.text), c.expected) << c.text;
  }
  for (const char* text : {"", ".", "1,5", "1.5.2", "e5", "1e", "1e+", "inf", "nan", "0x10", "1.5x", "1e400",
                           "- 1"}) {
    EXPECT_THROW(StrToFloat(text), EConvertError) << text;
    EXPECT_EQ(StrToFloatDef(text, 7.5), 7.5) << text;
  }
}

// Widths, precisions and the left-justify flag work as in printf, and %.3d pads digits after the
// sign. %u and %x print the two's complement of negatives, at 64 bits for Int64, and * takes a
// width or precision from the argument list. %1:s picks an argument by index, and a following
// plain specifier continues from there, so "%1:s %0:s %s" gives b a b. Widths count characters, so
// the two-character 确定 gets two pad spaces.
TEST(Format, IntegersAndStrings) {
  struct Case {
    std::string actual;
    const char* expected;
  } cases[] = {
      {Format("spSkin%d", 0), "spSkin0"},
      {Format("%d|%5d|%-5d|%.3d", 42, 42, 42, -7), "42|   42|42   |-007"},
      {Format("%u", -1), "4294967295"},
      {Format("%x %X %.8x", 255, 255, 0xABC), "ff FF 00000abc"},
      {Format("ColorA=%.8x", 0x00FF8040), "ColorA=00ff8040"},
      {Format("%x", Int64{-1}), "ffffffffffffffff"},
      {Format("%s and %s", std::string("one"), "two"), "one and two"},
      {Format("[%6s][%-6s][%.2s]", "abc", "abc", "abc"), "[   abc][abc   ][ab]"},
      {Format("%*d|%-*d|%.*f", 4, 7, 3, 8, 1, 2.25), "   7|8  |2.3"},
      {Format("%1:s %0:s %s", "a", "b"), "b a b"},
      {Format("100%%"), "100%"},
      {Format("%s", 'c'), "c"},
      {Format("[%4s][%.1s]", "确定", "确定"), "[  确定][确]"},  // counted in characters
      {Format("Resource %s not found", "IDB_PLAY"), "Resource IDB_PLAY not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
  // %p prints 16 uppercase hex digits, zero-padded.
  EXPECT_EQ(Format("%p", reinterpret_cast<const void*>(0xBEEF)), "000000000000BEEF");
  // A braced list of mixed values works as the argument list.
  EXPECT_EQ(Format("%d %s", {3, "x"}), "3 x");
}

// %f, %n and %m default to two decimals, and %e to 15 significant digits with a three-digit
// exponent. 0.25 is an exact binary tie, and %.1f rounds it away from zero to 0.3.
TEST(Format, Floats) {
  EXPECT_EQ(Format("%f", 2.0), "2.00");
  EXPECT_EQ(Format("%.1f", 0.25), "0.3");
  EXPECT_EQ(Format("%e", 1500.0), "1.50000000000000E+003");
  EXPECT_EQ(Format("%.3e", -0.5), "-5.00E-001");
  EXPECT_EQ(Format("%g", 0.5), "0.5");
  EXPECT_EQ(Format("%n", 1234567.0), "1,234,567.00");
  EXPECT_EQ(Format("%m", 5.0), "$5.00");
  EXPECT_EQ(Format("%8.2f|", 3.14159), "    3.14|");
}

// Each conversion letter must match its argument's kind, with no implicit conversion between int,
// float and text. Too few arguments, an unknown letter, a lone % at the end, an index past the
// list, and a non-integer * argument all throw.
TEST(Format, MismatchedOrMissingArgumentsRaise) {
  EXPECT_THROW(Format("%d", 1.5), EConvertError);
  EXPECT_THROW(Format("%f", 1), EConvertError);
  EXPECT_THROW(Format("%s", 1), EConvertError);
  EXPECT_THROW(Format("%d", "1"), EConvertError);
  EXPECT_THROW(Format("%d %d", 1), EConvertError);
  EXPECT_THROW(Format("%q", 1), EConvertError);
  EXPECT_THROW(Format("50%"), EConvertError);
  EXPECT_THROW(Format("%5:d", 1), EConvertError);
  EXPECT_THROW(Format("%*d", "w", 1), EConvertError);
  try {
    Format("%d", 1.5);
  } catch (const EConvertError& e) {
    // The message quotes the specifier that failed.
    EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
  }
}

// The width is capped, so a request of nearly a billion characters yields at most 64 KiB, with the
// digit still right-justified at the end.
TEST(Format, HugeWidthIsCapped) {
  const std::string s = Format("%999999999d", 1);
  EXPECT_LE(s.size(), 0x10000u);
  EXPECT_EQ(s.back(), '1');
}

// Control bytes such as tab, line breaks and 0x01 are trimmed along with spaces, while multibyte
// characters are left whole.
TEST(Strings, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t\r\n abc \x01"), "abc");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(" 宋体 "), "宋体");
}

// UpperCase and LowerCase change only ASCII letters. The Ansi versions also map accented Latin and
// Greek letters but leave ß and caseless characters such as 宋体 unchanged.
TEST(Strings, CaseMapping) {
  EXPECT_EQ(UpperCase("abc-é"), "ABC-é");
  EXPECT_EQ(LowerCase("ABC-É"), "abc-É");
  EXPECT_EQ(AnsiUpperCase("straße é ä ω 宋体"), "STRAßE É Ä Ω 宋体");
  EXPECT_EQ(AnsiLowerCase("ÉÄΩ ABC"), "éäω abc");
  // Invalid bytes pass through untouched.
  EXPECT_EQ(AnsiUpperCase(std::string("a\xFF\xC3z")), std::string("A\xFF\xC3Z"));
}

// CompareText and SameText fold ASCII case only, so é and É differ there but match for
// AnsiSameText. CompareStr is case-sensitive and byte-ordered, which puts B (0x42) before a
// (0x61). A string that extends an equal prefix sorts after it.
TEST(Strings, Comparison) {
  EXPECT_EQ(CompareText("Skin.INI", "skin.ini"), 0);
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_TRUE(SameText("Button", "BUTTON"));
  EXPECT_FALSE(SameText("Button", "Buttons"));
  EXPECT_FALSE(SameText("é", "É"));  // ASCII only
  EXPECT_TRUE(AnsiSameText("É", "é"));
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_GT(CompareStr("ab", "a"), 0);
  EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
}

// Positions are 1-based, and 0 means not found, including for an empty pattern. Copy treats a
// start below 1 as 1 and cuts a count that runs past the end. A start past the end or a negative
// count gives empty, even with Int64 maximums whose sum would overflow.
TEST(Strings, PosAndCopy) {
  EXPECT_EQ(Pos("b", "abcb"), 2);
  EXPECT_EQ(Pos("x", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(Copy("abcdef", 2, -1), "");
  EXPECT_EQ(Copy("abc", std::numeric_limits<Int64>::max(), std::numeric_limits<Int64>::max()), "");
}

// Flag 0 replaces only the first match. Matching resumes after the inserted text, so replacing a
// with aa doubles aaa to six letters instead of looping, and an empty pattern changes nothing.
// rfIgnoreCase also folds non-ASCII letters such as É.
TEST(Strings, StringReplace) {
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", 0), "a+b-c");
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
  EXPECT_EQ(StringReplace("Skin SKIN skin", "skin", "X", rfReplaceAll | rfIgnoreCase), "X X X");
  EXPECT_EQ(StringReplace("Skin SKIN", "skin", "X", rfIgnoreCase), "X SKIN");
  EXPECT_EQ(StringReplace("ÉCRAN écran", "écran", "s", rfReplaceAll | rfIgnoreCase), "s s");
  EXPECT_EQ(StringReplace("aaa", "a", "aa", rfReplaceAll), "aaaaaa");
  EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
}

// Quoting doubles each embedded quote character. Dequoting stops at the closing quote and drops
// the tail, returns text without a leading quote unchanged, and runs an unclosed quote to the end.
TEST(Strings, Quoting) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(AnsiDequotedStr("'it''s' tail", '\''), "it's");
  EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
  EXPECT_EQ(AnsiDequotedStr("'open", '\''), "open");
}

}  // namespace
