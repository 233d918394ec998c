// Tests of the compound-text decoder: the sets older programs' titles come
// in, switched to and fro, and text that breaks the encoding's rules.
#include <gtest/gtest.h>

#include <string>

#include "desktop/platform/vxCompoundText.h"
#include "platform/base/vxCodePage.h"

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
      {"\x1B%/1\x80\xFFiso10646-1\x02\x03\xA9", u"\u03A9"},  // a length past the end
      {"\x1B%/1\x80\x85nope\x02", u""},         // an encoding not known, no text
      {"\x1B%/1\x80\x86nope\x02z", u"\uFFFD"},
      {"\x1B%G\xFF", u"\uFFFD"},                // UTF-8 that is none, not closed
  };
  for (const Case& c : cases) EXPECT_EQ(vxCompoundText::Decode(c.Bytes), c.Text) << WideToUtf8(c.Text);
}

}  // namespace
