// Routines over XML documents and XML text (see vxXML.h).
#include "foundation/vxXML.h"

#include "core/vxStrings.h"

namespace TvxIXMLDocumentTools {

ustring GetAttribute(const TXMLNode& XMLNode, const ustring& Attribute, const ustring& Default) {
  // A nil node has no attributes to ask for, so Default is returned without calling into it.
  if (XMLNode.IsNil()) return Default;
  return XMLNode.GetAttribute(Attribute).value_or(Default);
}

TXMLNode GetNode(TXMLDocument& XMLDoc, const TWideStringArray& Path) {
  TXMLNode result;
  for (size_t i = 0; i < Path.size(); ++i) {
    // Each step searches below the element found or created by the step before; the first step
    // searches the document node, whose element child is the document element.
    TXMLNode parent = i == 0 ? XMLDoc.DocumentNode() : result;
    TXMLNode found;
    for (const TXMLNode& child : parent.ChildNodes())
      if (child.NodeType() == ntElement && child.NodeName() == Path[i]) {
        found = child;
        break;
      }
    // A missing step is appended under parent, so the next step always has an element to search;
    // e.g. the path a/b on a document holding only <a/> finds a and appends b.
    result = found ? found : parent.AddChild(Path[i]);
  }
  return result;
}

TXMLNode GetNode(TXMLDocument& XMLDoc, const TStrings& Path) {
  TWideStringArray parts;
  // The list is copied into an array so that every overload goes through the same walk.
  for (int32_t i = 0; i < Path.GetCount(); ++i) parts.push_back(Path.Get(i));
  return GetNode(XMLDoc, parts);
}

TXMLNode GetNode(TXMLDocument& XMLDoc, const ustring& Path) {
  TStringList parts;
  TvxStrings::SplitStringW(Path, u"/", parts);
  return GetNode(XMLDoc, parts);
}

Variant GetNodeValue(const TXMLNode& XMLNode) {
  std::optional<ustring> text = XMLNode.HasChildNodes() ? XMLNode.LeadingText() : XMLNode.NodeValue();
  if (!text) return Variant::Null();
  // Conversion is skipped as soon as one CR LF pair exists, so in "a\r\nb\nc" the lone LF stays as
  // it is.
  if (text->find(u"\r\n") == ustring::npos) {
    ustring withCr;
    withCr.reserve(text->size());
    for (char16_t c : *text) {
      // "x\ny" becomes "x\r\ny"; an LF right after a lone CR still gets its own CR.
      if (c == u'\n') withCr += u'\r';
      withCr += c;
    }
    return Variant(std::move(withCr));
  }
  return Variant(std::move(*text));
}

}  // namespace TvxIXMLDocumentTools

namespace TvxXMLTools {

ustring PrepareString(const ustring& Data, bool ApplyNotationReplacements, bool EncodeCtrlChars) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  ustring out;
  out.reserve(Data.size());
  for (size_t i = 0; i < Data.size(); ++i) {
    const char16_t c = Data[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    // A high half followed by a low half is copied as one character and both units are used up; a
    // high half without its low half falls through to the range test, which rejects it.
    if (high && i + 1 < Data.size() && Data[i + 1] >= 0xDC00 && Data[i + 1] <= 0xDFFF) {
      out += c;
      out += Data[++i];
      continue;
    }
    const bool valid = (c >= 0x20 && c <= 0xD7FF) || c == 0x0A || c == 0x0D || c == 0x09 || (c >= 0xE000 && c <= 0xFFFD);
    if (valid) {
      out += c;
    } else if (EncodeCtrlChars) {
      out += u"&#x";
      // Four digits, from the highest four bits down, so U+0001 becomes "&#x0001;".
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
      out += u';';
    } else {
      out += u' ';
    }
  }
  if (!ApplyNotationReplacements) return out;
  ustring escaped;
  escaped.reserve(out.size());
  // One pass gives what the five replacements in their order give: only
  // the ampersands of the text itself are replaced, never those of the
  // entities written for the other four.
  for (char16_t c : out) {
    switch (c) {
      case u'&': escaped += u"&amp;"; break;
      case u'<': escaped += u"&lt;"; break;
      case u'>': escaped += u"&gt;"; break;
      case u'"': escaped += u"&quot;"; break;
      case u'\'': escaped += u"&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace TvxXMLTools
