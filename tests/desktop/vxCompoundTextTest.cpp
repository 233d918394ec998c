// Tests of the compound-text decoder: the sets older programs' titles come
// in, switched to and fro, every cell of them beside Xlib's reading, and
// text that breaks the encoding's rules.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/platform/vxCompoundText.h"
#include "desktop/vxXlibText.h"
#include "platform/base/vxCodePage.h"
#include "support/vxXvfb.h"

namespace {

TEST(CompoundText, TheSetsOfTitlesAreDecoded) {
  struct Case {
    std::string Bytes;
    ustring Text;
  };
  const Case cases[] = {
      {"Akte 1", u"Akte 1"},
      // The right half of Latin-1 in GR from the start.
      {"Gr\xFC\xDF" "e", u"Gr\u00FC\u00DFe"},
      // Other ISO 8859 parts designated to GR.
      {"\x1B-L\xBF\xE0\xD8\xD2\xD5\xE2", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
      {"\x1B-F\xE1\x1B-A\xE9", u"\u03B1\u00E9"},
      // JIS X 0208 in GR, ASCII in GL beside it.
      {"\x1B$)B\xC6\xFC\xCB\xDC\xB8\xEC - Editor", u"\u65E5\u672C\u8A9E - Editor"},
      // JIS X 0208 in GL, then ASCII again.
      {"\x1B$(BF|K\\\x1B(B x", u"\u65E5\u672C x"},
      // GB 2312 and KS C 5601 in GR; JIS X 0201 Katakana.
      {"\x1B$)A\xC4\xE3\xBA\xC3", u"\u4F60\u597D"},
      {"\x1B$)C\xB0\xA1", u"\uAC00"},
      {"\x1B)I\xB1", u"\uFF71"},
      // A UTF-8 segment and an extended segment in UCS-2.
      {"x \x1B%G\xE2\x82\xAC\x1B%@ y", u"x \u20AC y"},
      {std::string("\x1B%/2\x80\x8Diso10646-1\x02\x03\xA9", 19) + "!", u"\u03A9!"},
      // The direction of the text is not kept.
      {"a\x9B" "1]b\x9B]", u"ab"},
      // Cells that converters read by a vendor's mapping are read as X
      // reads them: JIS X 0208 and GB 2312.
      {"a\x1B$)B\xA1\xC1\x1B(Bb \x1B$)B\xA1\xDD\x1B(B c", u"a\u301Cb \u2212 c"},
      {"\x1B$)B\xA1\xC2\xA1\xF1\xA1\xF2\xA2\xCC", u"\u2016\u00A2\u00A3\u00AC"},
      {"\x1B$)A\xA3\xA7", u"\uFF07"},
      // Sets without a converter of their own: ISO 8859-16, JIS X 0212.
      {"\x1B-f\xAA\xDE\xFE", u"\u0218\u021A\u021B"},
      {"\x1B$)D\xB0\xA1\xA2\xB7", u"\u4E02~"},
      {"\x1B$(D0!\x1B(B!", u"\u4E02!"},
  };
  for (const Case& c : cases) EXPECT_EQ(vxCompoundText::Decode(c.Bytes), c.Text) << WideToUtf8(c.Text);
}

TEST(CompoundText, BrokenTextGivesReplacementsAndNothingElse) {
  struct Case {
    std::string Bytes;
    ustring Text;
  };
  const Case cases[] = {
      {"abc\x1B$", u"abc"},                     // an escape sequence cut short
      {"\x1B$)B\xC6", u"\uFFFD"},               // half a character
      {"\x1B$)B\xC6x", u"\uFFFDx"},             // its halves from GR and GL
      {"\x1B-Z\xE0", u"\uFFFD"},                // a set not known
      {"a\x01\x7F" "b", u"ab"},                 // control characters
      {"a\x1B%G\x07\x7F\xC2\x85\tb\x1B%@", u"a\tb"},  // in UTF-8 too
      {"\x1B%/1\x80\xFFiso10646-1\x02\x03\xA9", u"\u03A9"},  // a length past the end
      {"\x1B%/1\x80\x85nope\x02", u""},         // an encoding not known, no text
      {"\x1B%/1\x80\x86nope\x02z", u"\uFFFD"},
      {"\x1B%G\xFF", u"\uFFFD"},                // UTF-8 that is none, not closed
      // A UTF-8 segment ends at the next escape sequence, whichever it is.
      {"\x1B%G\xC3\xA9\x1B-A\xE9", u"\u00E9\u00E9"},
      {"\x1B%G\xC3\xA9\x1B\xE9", u"\u00E9\u00E9"},
      // Half a character at a segment's end is completed by nothing after it.
      {"\x1B%G\xC3\x1B%@\x1B%G\xA9\x1B%@", u"\uFFFD\uFFFD"},
      {"\x1B%G\xC3\x1B%@\xA9", u"\uFFFD\u00A9"},
      {std::string("\x1B%/2\x80\x8Ciso10646-1\x02\x03", 18) + std::string("\x1B%/2\x80\x8Ciso10646-1\x02\xA9", 18),
       u"\uFFFD\uFFFD"},
      // Cells a set does not have, though a converter reads them.
      {"\x1B$)B\xAD\xA1", u"\uFFFD"},       // a vendor's circled digit in JIS X 0208
      {"\x1B$)A\xA2\xA1", u"\uFFFD"},       // private use in GB 2312
  };
  for (const Case& c : cases) EXPECT_EQ(vxCompoundText::Decode(c.Bytes), c.Text) << WideToUtf8(c.Text);
}

std::string Hex(const std::string& Bytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : Bytes) {
    hex += Digits[static_cast<unsigned char>(c) >> 4];
    hex += Digits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// Every cell of the sets of 96 and of 94 x 94 is read as Xlib reads it; a
// cell Xlib has no character for gives U+FFFD, save the few characters that
// later editions of a set added (which Xlib leaves out).
TEST(CompoundText, EveryCellIsReadAsXlibReadsIt) {
  const vxTest::TXvfbServer* server = vxTest::SharedXvfb();
  if (server == nullptr) GTEST_SKIP() << "no display for Xlib: " << vxTest::SharedXvfbFailure();
  vxTest::TXlibText xlib(server->Display());
  if (!xlib.Failure().empty()) GTEST_SKIP() << xlib.Failure();
  struct TSet {
    std::string Designation;
    bool TwoBytes;
  };
  std::vector<TSet> sets;
  for (const char final : std::string("ABCDFGHLMTVY_bf")) sets.push_back({std::string("\x1B-") + final, false});
  for (const char final : std::string("ABCD")) sets.push_back({std::string("\x1B$)") + final, true});
  // ISO 8859-7:2003's euro, drachma and ypogegrammeni; KS X 1001:1998's
  // euro, registered sign and postal mark.
  const std::set<std::string> added = {"\x1B-F\xA4",         "\x1B-F\xA5",         "\x1B-F\xAA",
                                       "\x1B$)C\xA2\xE6", "\x1B$)C\xA2\xE7", "\x1B$)C\xA2\xE8"};
  std::string wrong;
  for (const TSet& set : sets) {
    std::vector<std::string> cells;
    if (set.TwoBytes) {
      for (int row = 0xA1; row <= 0xFE; ++row)
        for (int column = 0xA1; column <= 0xFE; ++column)
          cells.push_back({static_cast<char>(row), static_cast<char>(column)});
    } else {
      for (int byte = 0xA0; byte <= 0xFF; ++byte) cells.push_back({static_cast<char>(byte)});
    }
    for (const std::string& cell : cells) {
      const std::string bytes = set.Designation + cell;
      const ustring ours = vxCompoundText::Decode(bytes);
      const std::optional<std::string> theirs = xlib.Read(bytes);
      const bool right = theirs                  ? ours == Utf8ToWide(*theirs)
                         : added.contains(bytes) ? ours.size() == 1 && ours != u"\uFFFD"
                                                 : ours == u"\uFFFD";
      if (!right && wrong.size() < 2000)
        wrong += Hex(bytes) + ": " + WideToUtf8(ours) + " where Xlib reads " + theirs.value_or("nothing") + "\n";
    }
  }
  EXPECT_EQ(wrong, "");
}

}  // namespace
