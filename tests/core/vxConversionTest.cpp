// Tests of core/vxConversion.h: conversions between texts and integers, floats
// and Booleans, with caller-chosen defaults.
#include "core/vxConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "platform/text/vxFormatSettings.h"

namespace {

using namespace TvxConversion;

// The int64 extremes serve as expected values at the edges, where one more digit or one more step
// past them must give the default instead.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Builds a failure label by turning each UTF-16 code unit into one char, which reads right for the
// ASCII texts of these cases.
std::string Label(const ustring& s) { return std::string(s.begin(), s.end()); }

struct IntCase {
  const char16_t* text;
  int64_t expected;
};

// Every read passes 5 as the default, so 5 marks a failed read. Only the empty text differs and
// gives 0. A text with "." is read as a real number and counts only when whole: "4.0" gives 4,
// while "2.5" gives 5, which shows that "4.5" also gets the default and is not rounded up. Hex
// after "$", "x" or "0x" fills 64 bits as two's complement, so sixteen F digits give -1. Negating
// "$8000000000000000" wraps back to kMin64.
TEST(TvxConversion, StrToInt) {
  const IntCase cases[] = {
      {u"", 0},  // empty: 0, not the error value
      {u"42", 42},
      {u" 42", 42},
      {u"   -42", -42},
      {u"+7", 7},
      {u"42 ", 5},
      {u"12 ", 5},
      {u"4 2", 5},
      {u"x1F", 31},
      {u"$1F", 31},
      {u"X1f", 31},
      {u"0x1F", 31},
      {u"0X1f", 31},
      {u"-$10", -16},
      {u"$", 5},
      {u"0x", 5},
      {u"-", 5},
      {u"abc", 5},
      {u"4,5", 5},  // no "." so the integer reading fails
      {u"-9223372036854775808", kMin64},
      {u"9223372036854775807", kMax64},
      {u"9223372036854775808", 5},
      {u"-9223372036854775809", 5},
      {u"99999999999999999999999", 5},
      {u"$FFFFFFFFFFFFFFFF", -1},
      {u"$0000FFFFFFFFFFFFFFFF", -1},  // leading zeros are not significant
      {u"$7FFFFFFFFFFFFFFF", kMax64},
      {u"$8000000000000000", kMin64},
      {u"-$8000000000000000", kMin64},
      {u"$10000000000000000", 5},  // a 17th significant digit
      {u"$1G", 5},
      // Texts with ".": read as a real number.
      {u"4.0", 4},
      {u"3.0", 3},
      {u"4.5", 5},
      {u"2.5", 5},
      {u"1,000.00", 1000},
      {u"-7.000", -7},
      {u"1.5e3", 1500},
      {u"abc.def", 5},  // no number: the error value
      {u".", 5},
      {u"1.2.3", 5},
      {u"1e300.0", 5},  // beyond 64 bits
      {u"9223372036854775808.0", 5},
      {u"-9223372036854775808.0", kMin64},
      {u"1e400.0", 5},  // beyond the double range
  };
  // Each text is read twice, once as UTF-16 and once converted to UTF-8 through the string_view
  // overload, so both readers must give the same result.
  for (const IntCase& c : cases) {
    EXPECT_EQ(StrToInt(c.text, 5), c.expected) << Label(c.text);
    EXPECT_EQ(StrToInt(std::string_view(WideToUtf8(c.text)), 5), c.expected) << "UTF-8 " << Label(c.text);
  }
}

// HexToInt takes bare hex digits only. A prefix, a blank, a sign or a point gives the default 7.
// Sixteen digits wrap as in StrToInt, and a seventeenth significant digit fails.
TEST(TvxConversion, HexToInt) {
  const IntCase cases[] = {
      {u"", 0},
      {u"ff", 255},
      {u"FF", 255},
      {u"0", 0},
      {u"0x10", 7},
      {u"$10", 7},
      {u" ff", 7},
      {u"ff ", 7},
      {u"-1", 7},
      {u"FFFFFFFFFFFFFFFF", -1},
      {u"7FFFFFFFFFFFFFFF", kMax64},
      {u"10000000000000000", 7},
      {u"g", 7},
      {u"1.5", 7},
      {u"1.0", 7},
  };
  for (const IntCase& c : cases) EXPECT_EQ(HexToInt(c.text, 7), c.expected) << Label(c.text);
}

// kMin64 is checked on its own because its magnitude is one more than kMax64's.
TEST(TvxConversion, IntToStr) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(kMin64), "-9223372036854775808");
  EXPECT_EQ(IntToStr(kMax64), "9223372036854775807");
}

// The default here is 9. Either "," or "." can be the decimal separator. When both appear, the
// later one is the decimal separator and the earlier one groups thousands, so "1.234,56" and
// "1,234.56" both give 1234.56. A text with commas only has them turned into dots, so "1,234,567"
// fails as a number with two points. Underflow gives 0, but overflow gives the default.
TEST(TvxConversion, StrToReal) {
  struct Case {
    const char16_t* text;
    double expected;
  };
  const Case cases[] = {
      {u"1.234,56", 1234.56},
      {u"1,234.56", 1234.56},
      {u"3,5", 3.5},
      {u"-3.5", -3.5},
      {u"  +2.5e2", 250},
      {u"1E-2", 0.01},
      {u".5", 0.5},
      {u"5.", 5},
      {u"1.234.567", 9},   // two "." without ",": unreadable
      {u"1,234,567", 9},   // becomes 1.234.567
      {u"1.234,567,8", 9},
      {u"2.5 ", 9},
      {u"abc", 9},
      {u"1e", 9},
      {u"", 9},
      {u"1e400", 9},       // beyond the double range
      {u"1e-400", 0},      // too small: zero
  };
  for (const Case& c : cases) {
    // The UTF-16 overload takes a raise flag, here false, while the UTF-8 overload takes only the
    // default, so the two are compared in their non-raising form.
    EXPECT_EQ(StrToReal(c.text, false, 9), c.expected) << Label(c.text);
    EXPECT_EQ(StrToReal(std::string_view(WideToUtf8(c.text)), 9), c.expected) << "UTF-8 " << Label(c.text);
  }
  // Even with the raise flag set, the empty text returns the default.
  EXPECT_EQ(StrToReal(u"", true, 9), 9);  // never raises for the empty text
}

// Long texts and texts beyond ASCII read alike in UTF-16 and, in place, in
// UTF-8: blanks, zeros and digits by the million, thousands separators,
// characters of two to four bytes.
TEST(TvxConversion, LongTextsReadAlikeInUtf16AndUtf8) {
  const std::string many(1u << 20, '0');
  const std::string texts[] = {std::string(1u << 20, ' ') + "42",
                               std::string(1u << 20, ' ') + "1,5",
                               "0." + many + "15e1048577",
                               "0," + many + "15e1048577",
                               "1" + many,
                               "1." + many,
                               "-" + many + "7.0",
                               "1" + std::string(300000, '.') + "000,5",
                               "1.000.000,25" + many,
                               "1,000,000.25" + many,
                               "3." + std::string(1u << 20, '3'),
                               "\u00E9" + many,
                               many + "\U0001F600",
                               "\uFF11.5",
                               std::string(1u << 20, 'x')};
  for (const std::string& text : texts) {
    const ustring wide = Utf8ToWide(text);
    // The label keeps the first 24 bytes and the total size so that a failure message stays short.
    const std::string label = text.substr(0, 24) + "... (" + std::to_string(text.size()) + " bytes)";
    EXPECT_EQ(StrToInt(std::string_view(text), 5), StrToInt(wide, 5)) << label;
    // The doubles are compared exactly, because both readers must reach the same value, including
    // the default 9 for texts they cannot read.
    const double utf8 = StrToReal(std::string_view(text), 9), utf16 = StrToReal(wide, false, 9);
    EXPECT_EQ(utf8, utf16) << label;
  }
  EXPECT_EQ(StrToReal(std::string_view("0," + many + "15e1048577"), 9), 1.5);
  // Leading zeros carry no weight, so "-", a million zeros and "7.0" read as the whole value -7.
  EXPECT_EQ(StrToInt(std::string_view("-" + many + "7.0"), 5), -7);
}

// The message quotes the text after its commas have been turned into dots, which happens only when
// the text has no "." already. So "1,2,3" shows as "1.2.3", while "1.2.3,4,5" stays as it was.
TEST(TvxConversion, StrToRealRaisesWithTheChangedText) {
  struct Case {
    const char16_t* text;
    const char16_t* message;
  };
  const Case cases[] = {
      {u"1,2,3", u"float string conversion exception for value \"1.2.3\""},
      {u"abc", u"float string conversion exception for value \"abc\""},
      {u"1.2.3,4,5", u"float string conversion exception for value \"1.2.3,4,5\""},
      {u"1e400", u"float string conversion exception for value \"1e400\""},
  };
  for (const Case& c : cases) {
    // If no exception is raised, ADD_FAILURE records it. An exception of another type is not
    // caught here and fails the test.
    try {
      StrToReal(c.text, true, 0);
      ADD_FAILURE() << "no exception for " << Label(c.text);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// StrToFloat accepts a blank as thousands separator in "1 234,56". It rejects "12,5O", where the
// last character is the letter O, and gives the default 7 or raises when the flag is set.
TEST(TvxConversion, StrToFloatUsesTheConverterWithoutRepairs) {
  EXPECT_EQ(StrToFloat(u"1 234,56", false, 0), 1234.56);
  EXPECT_EQ(StrToFloat(u"abc", false, 7), 7);
  EXPECT_EQ(StrToFloat(u"12,5O", false, 7), 7);
  EXPECT_THROW(StrToFloat(u"abc", true, 7), EConvertError);
}

// The fixture switches the shared settings to a decimal comma and a thousands dot. TearDown
// assigns the whole saved copy back, so later tests see the original separators.
class LocaleStrToFloatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings();
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
  }
  void TearDown() override { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

TEST_F(LocaleStrToFloatTest, ReadsWithTheSettingsSeparators) {
  struct Case {
    const char16_t* text;
    bool alternative;
    double expected;
  };
  const Case cases[] = {
      {u"1.234,5", false, 1234.5},
      {u"1.2.3.4,5", false, 1234.5},   // every thousands separator goes
      {u"-0,25", false, -0.25},
      {u"1,234.5", false, 1.2345},     // "." goes as a thousands separator
      {u"1 234,5", false, 9},
      {u"1 234,5", true, 1234.5},      // the converter reads it
      {u"abc", true, 9},
      {u"", false, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleStrToFloat(c.text, false, 9, c.alternative), c.expected) << Label(c.text);
  }
  // EConvertError is caught first so that the test fails if the raised error is of that type. The
  // general error's message is checked only when it is not.
  try {
    LocaleStrToFloat(u"1 234,5", true, 9, false);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError&) {
    ADD_FAILURE() << "a general error was expected";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"cannot convert 1 234,5 to float");
  }
  // On the alternative path the converter raises EConvertError with its own message, not one that
  // names the text.
  try {
    LocaleStrToFloat(u"abc", true, 9, true);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Separation char is on the far right");
  }

  // Switching back to a decimal point shows that the separators come from the settings at each
  // call; TearDown still restores the saved copy.
  FormatSettings().DecimalSeparator = u'.';
  FormatSettings().ThousandSeparator = u',';
  EXPECT_EQ(LocaleStrToFloat(u"1,234.5", false, 9, false), 1234.5);
}

TEST(TvxConversion, RealToStr) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.675, 2, "2.68"},  // 2.675 * 100 is 267.5 in double arithmetic
      {1.005, 2, "1.00"},
      {-2.5, 0, "-3"},
      {2.5, 0, "3"},
      {0, 2, "0.00"},
      {-0.001, 2, "0.00"},  // rounds to zero: no sign
      {1234.5678, 3, "1234.568"},
      {0.1, 20, "0.10000000000000000600"},  // 18 significant digits, then zeros
      {1e20, 1, "100000000000000000000.0"},
      {123456789012345678.0, 0, "123456789012345680"},
      {1.5, -1, " 1.50000000000000E+0000"},
      {-1.5, -1, "-1.50000000000000E+0000"},
      {0, -1, " 0.00000000000000E+0000"},
      {123456.789, -1, " 1.23456789000000E+0005"},
      {0.000123, -1, " 1.23000000000000E-0004"},
      {1.7976931348623157e308, -1, " 1.79769313486232E+0308"},
      {5e-324, -1, " 4.94065645841247E-0324"},
  };
  for (const Case& c : cases) EXPECT_EQ(RealToStr(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

// At most 7 decimals are shown, even when 9 are asked for, so 1.23456789 gives "1.2345679".
// Trailing zeros are trimmed down to minDecimals, and the result is padded up to it when fewer
// decimals are asked. 2.675 is not rounded first, so its stored value 2.67499… gives "2.67".
// 0.99999999 carries over to "1.00".
TEST(TvxConversion, FloatToStr) {
  struct Case {
    double value;
    int decimals;
    int minDecimals;
    const char* text;
  };
  const Case cases[] = {
      {1.23045, 7, 2, "1.23045"},
      {1.5, 7, 2, "1.50"},
      {2, 7, 2, "2.00"},
      {0.1, 7, 2, "0.10"},
      {-3.25, 7, 2, "-3.25"},
      {0.00000001, 7, 2, "0.00"},
      {-0.00000001, 7, 2, "0.00"},
      {1.2345678, 9, 2, "1.2345678"},  // Decimals cut to 7
      {1.23456789, 9, 2, "1.2345679"},
      {2.675, 2, 2, "2.67"},           // no RoundTo here: 2.67499999999999982
      {0.99999999, 7, 2, "1.00"},
      {-9.99999996, 7, 0, "-10"},
      {12.5, 4, 2, "12.50"},
      {12.3456, 4, 2, "12.3456"},
      {3, 1, 4, "3.0000"},             // fewer decimals than MinDecimals: padded
      {3.14159, 2, 0, "3.14"},
      {3, 7, 0, "3"},
      {1e15, 7, 2, "1000000000000000.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value, c.decimals, c.minDecimals), c.text) << c.value << " " << c.decimals;
  }
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN(), 7, 2), "NAN");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity(), 7, 2), "-INF");
}

// Restore puts the settings back when the test's scope ends. The Currency cases show a scale of
// 10000: 25000 prints as "2.50" and 12345 as "1.2345". The extremes keep all 19 digits. A date
// prints its serial number, true prints as 1, a text is read with the "." separator, and a
// reference prints its target. Null, an unreadable text and a byte array raise
// EVariantTypeCastError.
TEST(TvxConversion, FloatToStrOfVariants) {
  struct Restore {
    TFormatSettings saved = FormatSettings();
    ~Restore() { FormatSettings() = saved; }
  } restore;
  FormatSettings().DecimalSeparator = u'.';
  Variant target(int32_t{5});
  const Variant reference = Variant::RefTo(target);
  struct Case {
    const char* name;
    Variant value;
    const char* text;
  };
  const Case cases[] = {
      {"smallint", Variant::FromSmallint(-3), "-3"},
      {"integer", Variant(int32_t{42}), "42"},
      {"shortint", Variant::FromShortInt(-128), "-128"},
      {"byte", Variant::FromByte(255), "255"},
      {"word", Variant::FromWord(65535), "65535"},
      {"longword", Variant::FromLongWord(4294967295u), "4294967295"},
      {"int64", Variant(kMin64), "-9223372036854775808"},
      {"currency 2.5", Variant(Currency::FromScaled(25000)), "2.50"},
      {"currency 1.2345", Variant(Currency::FromScaled(12345)), "1.2345"},
      {"currency 0.001", Variant(Currency::FromScaled(10)), "0.001"},
      {"currency -0.0001", Variant(Currency::FromScaled(-1)), "-0.0001"},
      {"currency 3", Variant(Currency::FromScaled(30000)), "3.00"},
      // Beyond 15 significant digits: a double would change the last ones.
      {"currency maximum", Variant(Currency::FromScaled(kMax64)), "922337203685477.5807"},
      {"currency minimum", Variant(Currency::FromScaled(kMin64)), "-922337203685477.5808"},
      {"double", Variant(1.23045), "1.23045"},
      {"double 2", Variant(2.0), "2.00"},
      {"single", Variant::FromSingle(1.5f), "1.50"},
      {"date", Variant::FromDate(45351.5), "45351.50"},
      {"boolean", Variant(true), "1.00"},
      {"text with the locale separator", Variant(u"2.5"), "2.50"},
      {"reference to an integer", reference, "5.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.name;
  EXPECT_THROW(FloatToStr(Variant::Null()), EVariantTypeCastError);
  EXPECT_THROW(FloatToStr(Variant(u"abc")), EVariantTypeCastError);
  EXPECT_THROW(FloatToStr(Variant::ByteArray("a")), EVariantTypeCastError);
}

// Each word is tried in upper case, in lower case made by ASCII arithmetic, and padded with space,
// tab, CR and LF. Blanks inside a word or an extra letter make the text false.
TEST(TvxConversion, StrToBoolTruthWords) {
  const char16_t* truthWords[] = {u"JA",      u"YES", u"OK",  u"1",  u"X",   u"TRUE", u"WAHR",
                                  u"RICHTIG", u"KORREKT", u"RIGHT", u"YAP", u"OUI", u"CORRECT", u"JAU",
                                  u"YO",      u"JO",  u"YEP", u"YEPP", u"YAPP", u"YUP", u"Y"};
  for (const char16_t* word : truthWords) {
    const ustring upper = word;
    ustring lower = upper;
    for (char16_t& c : lower) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    EXPECT_TRUE(StrToBool(upper)) << Label(upper);
    EXPECT_TRUE(StrToBool(lower)) << Label(lower);
    EXPECT_TRUE(StrToBool(u" \t" + lower + u"\r\n ")) << Label(lower);
  }
  struct Case {
    const char16_t* text;
    bool expected;
  };
  const Case cases[] = {
      {u" yes ", true}, {u"y", true},    {u"Ja\t", true}, {u"no", false},   {u"", false},      {u"   ", false},
      {u"0", false},    {u"yess", false}, {u"Y E S", false}, {u"false", false}, {u"ja!", false},
      {u"\u00FF", false},  // only a-z are upper-cased
  };
  for (const Case& c : cases) EXPECT_EQ(StrToBool(c.text), c.expected) << Label(c.text);
}

// The text counts as true only when it matches TrueStr after trimming and upper-casing. When
// TrueStr and FalseStr are alike after that, StrToBool decides, so "ja" is true against " On" and
// "on ". Letters beyond ASCII such as ü match through the case mapping.
TEST(TvxConversion, StrToBoolExt) {
  struct Case {
    const char16_t* text;
    const char16_t* trueStr;
    const char16_t* falseStr;
    bool expected;
  };
  const Case cases[] = {
      {u"An", u"an", u"aus", true},
      {u" AN ", u"an", u"aus", true},
      {u"aus", u"an", u"aus", false},
      {u"yes", u"an", u"aus", false},  // only TrueStr counts
      {u"yes", u"", u"", true},        // equal words: StrToBool decides
      {u"no", u"", u"", false},
      {u"ja", u" On", u"on ", true},   // alike after trimming and upper-casing
      {u"\u00FCber", u"\u00DCBER", u"unter", true},  // upper-cased by the case mapping
  };
  for (const Case& c : cases) EXPECT_EQ(StrToBoolExt(c.text, c.trueStr, c.falseStr), c.expected) << Label(c.text);
}

// Most of these functions map each value to a fixed text. BoolToSingleByteStrX gives an empty text
// for false, any nonzero integer counts as true, and SingleByteStrToBool accepts only an exact
// "1", "X" or "x", with no trimming.
TEST(TvxConversion, BooleanTexts) {
  EXPECT_EQ(BoolToStr(true), u"True");
  EXPECT_EQ(BoolToStr(false), u"False");
  EXPECT_EQ(BoolToStrExt(true, u"an", u"aus"), u"an");
  EXPECT_EQ(BoolToStrExt(false, u"an", u"aus"), u"aus");
  EXPECT_EQ(BoolToSingleByteStr(true), "1");
  EXPECT_EQ(BoolToSingleByteStr(false), "0");
  EXPECT_EQ(BoolToSingleByteStrX(true), "X");
  EXPECT_EQ(BoolToSingleByteStrX(false), "");
  EXPECT_EQ(BoolToInt(true), 1);
  EXPECT_EQ(BoolToInt(false), 0);
  EXPECT_TRUE(IntToBool(-1));
  EXPECT_FALSE(IntToBool(0));
  EXPECT_EQ(IntBoolToStr(2), u"True");
  EXPECT_EQ(IntBoolToStr(0), u"False");

  struct Case {
    const char16_t* text;
    bool expected;
  };
  const Case cases[] = {{u"1", true}, {u"X", true}, {u"x", true}, {u" 1", false}, {u"1 ", false},
                        {u"0", false}, {u"", false}, {u"yes", false}};
  for (const Case& c : cases) EXPECT_EQ(SingleByteStrToBool(c.text), c.expected) << Label(c.text);
}

// Conversion stops at the first zero byte, and a character with no place in the target code page
// becomes "?".
TEST(TvxConversion, CodePages) {
  // 0x81 is u-umlaut in code page 850 and 0xFC in Windows-1252.
  EXPECT_EQ(AsciiToAnsi("M\x81ller"), "M\xFCller");
  EXPECT_EQ(AnsiToAscii("M\xFCller"), "M\x81ller");
  EXPECT_EQ(AsciiToAnsi(""), "");
  EXPECT_EQ(AnsiToAscii(""), "");
  EXPECT_EQ(AsciiToAnsi(std::string("ab\0cd", 5)), "ab");  // ends at the zero byte
  EXPECT_EQ(AnsiToAscii(std::string("\0cd", 3)), "");
  // A box-drawing character of 850 has no place in 1252.
  EXPECT_EQ(AsciiToAnsi("\xC4"), "?");
}

}  // namespace
