// Tests of platform/text/vxNumberText.h: reading decimal and integer number
// texts exactly, and writing doubles as digits.
#include "platform/text/vxNumberText.h"

#include <gtest/gtest.h>

#include "platform/base/vxExceptions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/values/vxCurrency.h"

namespace {

// Narrows each UTF-16 unit to one char, only to label failures, so texts beyond ASCII print
// garbled but still tell the cases apart.
std::string Label(const ustring& s) { return std::string(s.begin(), s.end()); }

TEST(NumberText, TextToFloat) {
  // One case per row: the text, the decimal separator it is read with, whether it must read, and
  // the value it must give.
  struct Case {
    const char16_t* text;
    char16_t separator;
    bool readable;
    double value;
  };
  const Case cases[] = {
      {u"0", u'.', true, 0},
      {u"  12.5", u'.', true, 12.5},
      {u"+12.5", u'.', true, 12.5},
      {u"-12,5", u',', true, -12.5},
      {u"12,5", u'.', false, 0},  // the other separator is no separator
      {u".5", u'.', true, 0.5},
      {u"5.", u'.', true, 5},
      {u"1e3", u'.', true, 1000},
      {u"1E+3", u'.', true, 1000},
      {u"2.5e-1", u'.', true, 0.25},
      {u"0.000", u'.', true, 0},
      {u"000123.4500", u'.', true, 123.45},
      {u"1.7976931348623157e308", u'.', true, 1.7976931348623157e308},
      {u"1.8e308", u'.', false, 0},                 // beyond the double range
      {u"1e99999999999999999999", u'.', false, 0},  // an exponent beyond any range
      {u"1e-99999999999999999999", u'.', true, 0},  // too small: zero
      {u"4.9e-324", u'.', true, 4.9e-324},
      {u"1e-400", u'.', true, 0},
      {u"0.1", u'.', true, 0.1},
      {u"", u'.', false, 0},
      {u" ", u'.', false, 0},
      {u".", u'.', false, 0},
      {u"-", u'.', false, 0},
      {u"1e", u'.', false, 0},
      {u"1e+", u'.', false, 0},
      {u"e5", u'.', false, 0},
      {u"12 ", u'.', false, 0},  // nothing may follow
      {u"\t12", u'.', false, 0}, // only blanks lead
      {u"1.2.3", u'.', false, 0},
      {u"inf", u'.', false, 0},
      {u"nan", u'.', false, 0},
      {u"0x10", u'.', false, 0},
      {u"\uFF11", u'.', false, 0},  // digits are ASCII digits
  };
  for (const Case& c : cases) {
    // Starting at -1 means a case that expects 0 shows the function really wrote its result;
    // unreadable cases check nothing about the value.
    double value = -1;
    EXPECT_EQ(TextToFloat(c.text, c.separator, value), c.readable) << Label(c.text);
    if (c.readable) {
      EXPECT_EQ(value, c.value) << Label(c.text);
    }
  }
  // Negative zero gets its own check because EXPECT_EQ treats -0.0 and 0.0 as equal; only signbit
  // shows that the sign survived the read.
  double negativeZero = 1;
  ASSERT_TRUE(TextToFloat(u"-0", u'.', negativeZero));
  EXPECT_TRUE(std::signbit(negativeZero));
}

// A number of thousands of digits reads as the double nearest to all of
// them (std::from_chars of the whole text is the reference), where the
// digits beyond the first hundreds decide a tie; UTF-8 text reads as its
// UTF-16 form does, and a skipped character counts as absent.
TEST(NumberText, ALongNumberReadsAsAllItsDigitsSay) {
  // A thousand zeros push the deciding digit far beyond the first hundreds. 9007199254740993 is
  // 2^53 + 1, halfway between the doubles 2^53 and 2^53 + 2. A trailing 1 after the zeros must
  // round up to ...994, the exact tie must go to the even ...992, and ...992 followed by a late 1
  // must stay at ...992.
  const std::string zeros(1000, '0');
  std::vector<std::string> texts = {
      "9007199254740993." + zeros + "1",  // just above a tie: up
      "9007199254740993." + zeros,        // the tie itself: to even
      "9007199254740992." + zeros + "1",
      "0." + zeros + "9007199254740993" + zeros + "1e1017",
      "1" + std::string(300, '0') + "." + zeros + "1",
  };
  // A fixed-seed linear congruential generator makes the random texts the same in every run; the
  // shift drops its weakest low bits.
  uint32_t state = 68;
  const auto random = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
  for (int i = 0; i < 40; ++i) {
    // Each text has 1 to 4000 random digits. The point is inserted anywhere before the last digit,
    // so it may lead. Every second text gets an exponent from e-0 to e-699.
    std::string text(1 + random() % 4000, '0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    text.insert(random() % text.size(), ".");
    if (i % 2 == 0) text += "e-" + std::to_string(random() % 700);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::string label = text.substr(0, 30) + "... (" + std::to_string(text.size()) + ")";
    double expected = 0;
    // std::from_chars on the whole text is the reference. The ASSERT on end makes sure it consumed
    // every character. Texts it reports as out of range are skipped, because then it gives no
    // value to compare against.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_EQ(end, text.data() + text.size()) << label;
    if (ec == std::errc::result_out_of_range) continue;
    double wide = -1, narrow = -1;
    // The UTF-16 and the narrow overloads must both give the reference double.
    ASSERT_TRUE(TextToFloat(std::u16string(text.begin(), text.end()), u'.', wide)) << label;
    ASSERT_TRUE(TextToFloat(std::string_view(text), u'.', narrow)) << label;
    EXPECT_EQ(wide, expected) << label;
    EXPECT_EQ(narrow, expected) << label;
  }
  double value = 0;
  // The narrow form once more, with the expected result written out: the first text rounds up to
  // 2^53 + 2.
  ASSERT_TRUE(TextToFloat(std::string_view("9007199254740993." + zeros + "1"), u'.', value));
  EXPECT_EQ(value, 9007199254740994.0);

  // Skipped characters, wherever they stand.
  struct Skip {
    const char* text;
    char16_t separator, skipped;
    bool readable;
    double value;
  };
  // The skipped character is dropped wherever it stands, even before the sign or inside the
  // exponent. So " -,1,2.5e,1" reads as "-12.5e1" = -125 and ".1,5." as 1.5. A text left with no
  // digits ("..") fails, and a blank after the start ("1 .2") still fails.
  const Skip skips[] = {{"1.234.567,5", u',', u'.', true, 1234567.5},   {".1,5.", u',', u'.', true, 1.5},
                        {" -,1,2.5e,1", u'.', u',', true, -125},        {"1,2", u'.', u',', true, 12},
                        {"..", u',', u'.', false, 0},                    {"1 .2", u',', u'.', false, 0}};
  for (const Skip& c : skips) {
    double narrow = -1, wide = -1;
    const std::string_view text(c.text);
    EXPECT_EQ(TextToFloat(text, c.separator, narrow, c.skipped), c.readable) << c.text;
    EXPECT_EQ(TextToFloat(std::u16string(text.begin(), text.end()), c.separator, wide, c.skipped), c.readable)
        << c.text;
    if (c.readable) {
      EXPECT_EQ(narrow, c.value) << c.text;
      EXPECT_EQ(wide, c.value) << c.text;
    }
  }
  // Bytes beyond ASCII are no part of a number, in either form.
  for (const char* text : {"1\xC3\xA9", "\xEF\xBC\x91", "1\xC2\xA0", "\xE2\x80\x8A" "1"}) {
    // This reuses value only as an output; only the result is checked.
    EXPECT_FALSE(TextToFloat(std::string_view(text), u'.', value)) << text;
    EXPECT_FALSE(ReadInteger(std::string_view(text)).has_value()) << text;
  }
  // ReadInteger accepts leading blanks, a sign and a 0x hex prefix ("-0x7f" gives -127). Any
  // number of leading blanks and zeros is allowed.
  EXPECT_EQ(ReadInteger(std::string_view("   -0x7f")), -127);
  EXPECT_EQ(ReadInteger(std::string_view(std::string(100000, ' ') + "00042")), 42);
}

// The bounds are exact. -2^63 is a double that fits, and 2^63 is the first that does not. 2^63 -
// 1024 is the largest double below it, since doubles between 2^62 and 2^63 are 1024 apart. NaN and
// infinities never fit.
TEST(NumberText, FitsInt64) {
  EXPECT_TRUE(FitsInt64(0));
  EXPECT_TRUE(FitsInt64(-9223372036854775808.0));
  EXPECT_FALSE(FitsInt64(9223372036854775808.0));
  EXPECT_TRUE(FitsInt64(9223372036854774784.0));  // the last double below 2^63
  EXPECT_FALSE(FitsInt64(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(FitsInt64(-std::numeric_limits<double>::infinity()));
}

// Currency holds the value times 10000 in an int64, so 1 is 10000. The fifth decimal rounds half
// away from zero: 0.00005 gives 1, -0.00005 gives -1, 0.000049 gives 0, and 1.23456789 gives
// 12346. 922337203685477.58075 would round to int64 max + 1, so it fails, as does 1e15, which
// becomes 10^19.
TEST(NumberText, TextToCurrency) {
  struct Case {
    const char16_t* text;
    bool readable;
    int64_t scaled;
  };
  const Case cases[] = {
      {u"0", true, 0},
      {u"1", true, 10000},
      {u"-1.5", true, -15000},
      {u"0.0001", true, 1},
      {u"0.00005", true, 1},   // half away from zero
      {u"-0.00005", true, -1},
      {u"0.000049", true, 0},
      {u"0.00015", true, 2},
      {u"1.23456789", true, 12346},
      {u"1e2", true, 1000000},
      {u"1e-4", true, 1},
      {u"1e-99999999999", true, 0},
      {u"922337203685477.5807", true, 9223372036854775807},
      {u"-922337203685477.5808", true, -9223372036854775807 - 1},
      {u"922337203685477.5808", false, 0},
      {u"922337203685477.58075", false, 0},  // rounds beyond the range
      {u"9999999999999999", false, 0},
      {u"1e15", false, 0},
      {u"1e99999999999", false, 0},
      {u"abc", false, 0},
      {u"", false, 0},
  };
  for (const Case& c : cases) {
    // The preset -7 shows that readable cases expecting 0 were written.
    Currency value{-7};
    EXPECT_EQ(TextToCurrency(c.text, u'.', value), c.readable) << Label(c.text);
    if (c.readable) {
      EXPECT_EQ(value.Scaled, c.scaled) << Label(c.text);
    }
  }
  Currency comma;
  // With ',' as the separator, "12,34" is 12.34, that is 123400 scaled.
  ASSERT_TRUE(TextToCurrency(u"12,34", u',', comma));
  EXPECT_EQ(comma.Scaled, 123400);
}

}  // namespace

TEST(NumberText, StrictIntegerConversion) {
  // Hex needs a '$', 'x' or '0X' prefix, so "000B4646" fails. "$100000000" is 2^32 and does not
  // fit int32. The range ends exactly at INT32_MIN and 2147483647.
  struct Case { const char16_t* text; int32_t value; } good[] = {
      {u"42", 42},           {u" 42", 42},          {u"-7", -7},   {u"+7", 7},
      {u"$1F", 31},          {u"x1f", 31},          {u"0X1F", 31},
      {u"$000B4646", 0xB4646}, {u"2147483647", 2147483647}, {u"-2147483648", INT32_MIN},
  };
  for (const Case& c : good) {
    EXPECT_EQ(vxRuntime::StrToInt(c.text), c.value);
  }
  for (const char16_t* text : {u"", u"42 ", u"4.0", u"abc", u"2147483648", u"$", u"-", u"$100000000", u"1e3", u"000B4646"}) {
    // Preset to 5 to show that a failed TryStrToInt leaves its output untouched.
    int32_t value = 5;
    EXPECT_FALSE(vxRuntime::TryStrToInt(text, value));
    EXPECT_EQ(value, 5);
    try {
      vxRuntime::StrToInt(text);
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      // StrToInt throws EConvertError whose message quotes the whole input between single quotes.
      EXPECT_EQ(e.Message(), u"'" + ustring(text) + u"' ist kein gültiger Integerwert");
    }
  }
}

TEST(NumberText, DecimalDigitsOfADouble) {
  // Significant is the number of digits wanted, and 0 asks for the shortest digits that read back.
  // Exponent is the decimal power of the first digit, so 1500 gives "1500" and 3, meaning 1.500e3.
  struct Case {
    double Value;
    int Significant;
    std::string Digits;
    int Exponent;
  };
  const Case cases[] = {
      {1500, 4, "1500", 3},
      {0.1, 17, "10000000000000001", -1},
      {0.1, 0, "1", -1},  // the shortest digits that read back
      {9.995, 3, "999", 0},  // 9.995 is a little below, so it rounds down
      {9.9996, 4, "1000", 1},  // rounding carries into a new digit
      {5e-324, 0, "5", -324},
      {1.7976931348623157e308, 0, "17976931348623157", 308},
  };
  for (const Case& c : cases) {
    std::string digits;
    // Preset to 99 so the function must write the exponent, even for results where it is 0.
    int exponent = 99;
    vxNumberText::DecimalDigits(c.Value, c.Significant, digits, exponent);
    EXPECT_EQ(digits, c.Digits) << c.Value;
    EXPECT_EQ(exponent, c.Exponent) << c.Value;
  }
}

TEST(NumberText, GeneralTextIsThePrintfForm) {
  // GeneralText follows printf's %.*g: trailing zeros are dropped, and an exponent of at least the
  // precision switches to the e form. So 1e20 at 17 gives "1e+20", and 1234567 at 3 gives
  // "1.23e+06".
  EXPECT_EQ(vxNumberText::GeneralText(0.1, 17), "0.10000000000000001");
  EXPECT_EQ(vxNumberText::GeneralText(1e20, 17), "1e+20");
  EXPECT_EQ(vxNumberText::GeneralText(-2.5, 17), "-2.5");
  EXPECT_EQ(vxNumberText::GeneralText(1234567, 3), "1.23e+06");
}

// Integers as the C "%0*d" and "%0*llx" forms wrote them, whatever the locale.
TEST(NumberText, IntegerTexts) {
  using vxNumberText::HexText;
  using vxNumberText::IntText;
  // The width counts the minus sign, so -5 at width 4 is "-005". A wider value is never cut, as
  // 2024 at width 2 shows. int64 min prints in full, without overflow.
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(IntText(7, 2), "07");
  EXPECT_EQ(IntText(2024, 2), "2024");
  EXPECT_EQ(IntText(-5, 4), "-005");
  EXPECT_EQ(IntText(-5), "-5");
  EXPECT_EQ(IntText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  // The third argument selects upper-case hex digits; by default they are lower case.
  EXPECT_EQ(HexText(0xABCu, 8, true), "00000ABC");
  EXPECT_EQ(HexText(0xFFFFFFFFFFFFFFFFu, 16), "ffffffffffffffff");
  EXPECT_EQ(HexText(0), "0");
}
