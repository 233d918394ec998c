// The XML loader beside expat, a conforming parser: documents at the edges
// of the rules (the declaration and the encoding, blanks beside CDATA
// sections, byte order marks) and documents the system writes are read
// alike by both, or refused by both, but for the loader's declared
// differences (support/vxXmlPeer.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/vxCodePage.h"
#include "platform/xml/vxXmlDocument.h"
#include "support/vxXmlPeer.h"

namespace {

std::string Utf16Le(std::u16string_view Text, bool Mark = true) {
  std::string bytes = Mark ? "\xFF\xFE" : "";
  bytes += WideToUtf16LE(ustring(Text));
  return bytes;
}

std::string Utf16Be(std::u16string_view Text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t c : Text) bytes += std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  return bytes;
}

TEST(XmlPeer, TheLoaderReadsWhatExpatReadsAndRefusesWhatItRefuses) {
  const std::vector<std::string> documents = {
      // The declaration, and instructions that are none.
      "<?xml-stylesheet href=\"encoding.xsl\" type=\"text/xsl\"?><r/>",
      "<?xml-stylesheet href=\"x.xsl\" encoding=\"ISO-8859-1\"?><r>\xC3\xA9</r>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>",
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone='yes' ?><r a='\xE9'/>",
      "<?xml version=\"1.0\" encoding=\"utf-7\"?><r/>",
      "<?xml version=\"1.0\" encoding=\"ebcdic\"?><r/>",
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>",
      "<?xml version=\"1.0\"encoding=\"UTF-8\"?><r/>",
      "<?xml  version=\"1.0\" ?><r/>",
      "<?XML version=\"1.0\"?><r/>",
      // Blanks beside CDATA sections and between elements.
      "<v><![CDATA[Smith]]> <![CDATA[& Sons]]></v>",
      "<v> <![CDATA[a]]></v>",
      "<v><![CDATA[a]]>\n</v>",
      "<r>\n  <a> </a>\n  <b/> <![CDATA[x]]><c/>\n</r>",
      "<r> <!-- c --> <a/> &#32; <b/><?p?> </r>",
      "<r><![CDATA[]]><a/> </r>",
      // Values with CDATA, and blanks that only references keep beside an
      // element.
      "<v>\n    <![CDATA[a <b> & c]]>\n  </v>",
      "<v>abc<![CDATA[<x>]]>def</v>",
      "<r><E>\r\n  <![CDATA[value]]>\r\n</E><F>\n <![CDATA[v]]>\n <G/></F></r>",
      "<v> <!-- c --> <![CDATA[a]]> <?p?> <![CDATA[b]]>\n</v>",
      "<r>&#32;<b/></r>",
      "<r><a/>&#10;&#9;&#13;<b/>&#32;</r>",
      // Long runs of blanks, comments and instructions, and a long
      // declaration.
      "<?xml version=\"1.0\"" + std::string(300000, ' ') + " encoding=\"UTF-8\"?><r/>",
      Utf16Le(u"<?xml version=\"1.0\"" + ustring(100000, u' ') + u" encoding=\"UTF-16\"?><r/>"),
      "<?xml version=\"1.0\"" + std::string(300000, ' ') + " encoding=\"UTF-8\" x?><r/>",
      "<r>" + std::string(300000, ' ') + "<a/><!--" + std::string(300000, 'c') + "--><?p " +
          std::string(300000, 'p') + "?></r>",
      // The encodings and their byte order marks.
      Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>x</r>"),
      Utf16Le(u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>x</r>"),
      Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00E9</r>"),
      Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><r>x</r>"),
      Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><r>x</r>"),
      Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>x</r>", false),
      Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>x</r>", false),
      Utf16Le(u"<r>\U0001F600</r>", false),
      Utf16Be(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u20AC</r>"),
      Utf16Be(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"),
      Utf16Le(u"\uFEFF<r/>"),
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xC3\xA9</r>",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>a</r>",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xC3\xA9</r>",
      "\xEF\xBB\xBF<r>\xC3\xA9</r>",
      "\xEF\xBB\xBF\xEF\xBB\xBF<r/>",
      "<?xml version=\"1.0\"?>\xEF\xBB\xBF<r/>",
      "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>\xC3\xA9</r>",
      "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><r>&#233;</r>",
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80\xE4\x81</r>",
      "<?xml version=\"1.0\" encoding=\"cp1252\"?><r>\x9F</r>",
      "<?xml version=\"1.0\" encoding=\"latin1\"?><r>\xE4</r>",
      "<?xml version=\"1.0\" encoding=\"utf8\"?><r>\xC3\xA4</r>",
      "<?xml version=\"1.0\" encoding=\"ascii\"?><r>\xC3\xA4</r>",
      // What the loader refuses on its own.
      Utf16Be(u"<r \u00BA=\"\u20AC\">x<![CDATA[y]]></r>"),
      Utf16Le(u"<\u00AA/>"),
      Utf16Le(u"<r><?p\u00B5 x?></r>"),
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a\xBA='1'/>",
      "<r a\xC2\xBA='1'/>",
      Utf16Le(u" <r/>", false),
      std::string("\0 \0<\0r\0/\0>", 10),
      "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>",
      [] {
        std::string deep;
        for (int i = 0; i < TXMLDocument::MaxDepth + 1; ++i) deep += "<a>";
        for (int i = 0; i < TXMLDocument::MaxDepth + 1; ++i) deep += "</a>";
        return deep;
      }(),
  };
  for (const std::string& document : documents) {
    const std::optional<std::string> difference = vxXmlPeer::Difference(document);
    EXPECT_FALSE(difference.has_value()) << *difference << ": " << document;
  }
}

// What the system writes reads alike: a document built and saved, in UTF-8
// and in UTF-16, indented or not.
TEST(XmlPeer, WhatTheSystemWritesReadsAlike) {
  TXMLDocument document;
  TXMLNode root = document.DocumentNode().AddChild(u"vxConfig");
  root.SetAttribute(u"FormatVersion", u"2.0");
  root.SetAttribute(u"Text", u"tab\tline\nreturn\r<&>\"'");
  TXMLNode value = root.AddChild(u"Value");
  value.SetText(u" blanks \r\n and \u00E9\U0001F600 ]]> ");
  root.AddChild(u"Empty");
  root.AddChild(u"Group").AddChild(u"Inner").SetText(u"x");
  for (const TXMLSaveOptions options : {TXMLSaveOptions{TXMLSaveEncoding::UTF8, false},
                                        TXMLSaveOptions{TXMLSaveEncoding::UTF8, true},
                                        TXMLSaveOptions{TXMLSaveEncoding::UTF16, false},
                                        TXMLSaveOptions{TXMLSaveEncoding::UTF16, true}}) {
    const std::string bytes = document.SaveToXML(options);
    const std::optional<std::string> difference = vxXmlPeer::Difference(bytes);
    EXPECT_FALSE(difference.has_value()) << *difference;
    EXPECT_FALSE(vxXmlPeer::ReadWithExpat(bytes).Refused);
  }
}

}  // namespace
