// The XML loader beside a conforming parser (expat): each reads a document
// into the same shape, refused or the document element's tree of elements,
// attributes, texts and CDATA sections, and the two readings are compared.
// The loader's own rules and its declared differences from a conforming
// parser are applied here, and nothing else:
//   - texts of blanks only between elements are dropped: those of an
//     element holding an element, unless a CDATA section stands right
//     beside them (a text of references such as "&#32;" is no blank);
//     comments and processing instructions inside an element are dropped,
//     and the texts around them are one text;
//   - a document type declaration is refused, and so is a declaration of
//     a version other than 1.x (expat takes any);
//   - elements nest at most TXMLDocument::MaxDepth levels;
//   - a UTF-8 byte order mark with a declaration that names another
//     encoding is refused (expat reads the document in the named one);
//   - the loader reads windows-1252 (also named cp1252), which expat does
//     not know (it is taught it here), and takes the names latin1, latin-1,
//     utf8 and ascii for ISO-8859-1, UTF-8 and US-ASCII (the document is
//     handed to expat with the standard name);
//   - names are those of XML 1.0's fifth edition, expat's those of the
//     fourth, which lack many characters beyond ASCII (a document expat
//     refuses at such a character, the loader may read);
//   - a UTF-16 document with an unpaired surrogate is refused (expat takes
//     a high surrogate with any unit after it for a pair);
//   - a document without a byte order mark is read as UTF-16 only when it
//     begins with "<" (expat takes any whose first or second byte is 0 for
//     UTF-16; without the mark UTF-16 is an error, and the loader reads
//     such a document as UTF-8 and refuses its NUL bytes);
//   - a name holding U+00AA, U+00B5 or U+00BA is refused, as both editions
//     say (expat takes the three in names wherever it reads a character by
//     its Latin-1 table: UTF-16 and ISO-8859-1 documents).
// Beside the tree, the value the system reads of each element (Text,
// LeadingText) is compared with one made from expat's tree by the rule, and
// the loader's save of what it read must read back as the same.
// Linked by the tests and the fuzz harnesses only.
#pragma once

#include <expat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/vxCodePage.h"
#include "platform/xml/vxXmlDocument.h"

namespace vxXmlPeer {

// A node below the document element, or the document element itself.
struct TNode {
  enum TKind { Element, Text, CData } Kind = Element;
  std::string Name;                                        // an element's
  std::vector<std::pair<std::string, std::string>> Attributes;  // an element's
  std::string Value;                                       // a text's, a CDATA section's
  bool RawBlank = true;                                    // a text: blanks only as written
  std::vector<TNode> Children;
  // An element's value as the system reads it: its text (TXMLNode::Text) when
  // it holds no element, else the text before its first element, if any.
  std::optional<std::string> Read;
  bool operator==(const TNode& Other) const {
    return Kind == Other.Kind && Name == Other.Name && Attributes == Other.Attributes && Value == Other.Value &&
           Children == Other.Children && Read == Other.Read;
  }
};

// One reading of a document (texts in UTF-8).
struct TReading {
  bool Refused = false;
  std::string Why;          // why it was refused
  TNode Root;
  bool DocumentType = false;  // expat met a document type declaration
  int Depth = 0;              // the deepest nesting of elements
  char32_t Refusing = 0;      // expat's refusal: the character it stands at, when it knows one
};

namespace detail {

inline bool IsBlankText(std::string_view Text) { return Text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// How the loader takes Bytes for UTF-16: by a byte order mark, or by "<" as
// its first character; None for 8-bit text.
enum class TUtf16 { None, Big, Little };
inline TUtf16 Utf16Form(std::string_view Bytes) {
  if (Bytes.starts_with("\xFE\xFF") || Bytes.starts_with(std::string_view("\0<", 2))) return TUtf16::Big;
  if (Bytes.starts_with("\xFF\xFE") || Bytes.starts_with(std::string_view("<\0", 2))) return TUtf16::Little;
  return TUtf16::None;
}

// The loader's rule for blank texts, on a tree whose texts are joined.
inline void DropLayout(TNode& Element) {
  bool elements = false;
  for (const TNode& child : Element.Children) elements = elements || child.Kind == TNode::Element;
  if (elements) {
    std::vector<TNode> kept;
    for (size_t i = 0; i < Element.Children.size(); ++i) {
      const TNode& child = Element.Children[i];
      const bool besideCData = (i > 0 && Element.Children[i - 1].Kind == TNode::CData) ||
                               (i + 1 < Element.Children.size() && Element.Children[i + 1].Kind == TNode::CData);
      if (child.Kind == TNode::Text && child.RawBlank && !besideCData) continue;
      kept.push_back(child);
    }
    Element.Children = std::move(kept);
  }
  for (TNode& child : Element.Children)
    if (child.Kind == TNode::Element) DropLayout(child);
}

// The value the system reads of each element, from the rule alone: the
// texts and CDATA sections it begins with joined, but a text of blanks
// between a tag (the element's own or a child element's) and a CDATA
// section, which is layout; the empty text for an element holding nothing.
inline void AddValues(TNode& Element) {
  const std::vector<TNode>& children = Element.Children;
  size_t run = 0;
  while (run < children.size() && children[run].Kind != TNode::Element) ++run;
  const bool holdsElement = run < children.size();
  if (run > 0 || !holdsElement) {
    std::string value;
    for (size_t i = 0; i < run; ++i) {
      const bool blank = children[i].Kind == TNode::Text && IsBlankText(children[i].Value);
      const bool besideTag = i == 0 || i + 1 == run;
      const bool besideCData = (i > 0 && children[i - 1].Kind == TNode::CData) ||
                               (i + 1 < run && children[i + 1].Kind == TNode::CData);
      if (!(blank && besideTag && besideCData)) value += children[i].Value;
    }
    Element.Read = value;
  }
  for (TNode& child : Element.Children)
    if (child.Kind == TNode::Element) AddValues(child);
}

// Where the encoding name of the XML declaration of an 8-bit document
// stands (after a UTF-8 byte order mark, when it has one): its first byte
// and its end; nothing when it has none.
inline std::optional<std::pair<size_t, size_t>> DeclaredName(std::string_view Bytes) {
  const size_t start = Bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (Bytes.substr(start, 5) != "<?xml" || Bytes.size() <= start + 5 || !IsBlankText(Bytes.substr(start + 5, 1)))
    return std::nullopt;
  const size_t close = Bytes.find("?>", start);
  const size_t at = Bytes.substr(0, close).find("encoding", start);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t open = Bytes.find_first_of("\"'", at);
  if (open == std::string_view::npos || open >= close) return std::nullopt;
  const size_t end = Bytes.find(Bytes[open], open + 1);
  if (end == std::string_view::npos || end > close) return std::nullopt;
  return std::pair(open + 1, end);
}

inline std::string Lower(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The document with its declaration's other names of an encoding (the
// loader's) given as the standard names.
inline std::string WithStandardName(std::string_view Bytes) {
  const std::optional<std::pair<size_t, size_t>> span = DeclaredName(Bytes);
  if (!span) return std::string(Bytes);
  const auto [open, end] = *span;
  const std::string name = Lower(Bytes.substr(open, end - open));
  const char* standard = name == "latin1" || name == "latin-1" ? "ISO-8859-1"
                         : name == "utf8"                      ? "UTF-8"
                         : name == "ascii"                     ? "US-ASCII"
                         : name == "cp1252"                    ? "windows-1252"
                                                               : nullptr;
  if (!standard) return std::string(Bytes);
  return std::string(Bytes.substr(0, open)) + standard + std::string(Bytes.substr(end));
}

// windows-1252's bytes 0x80 to 0x9F (the others are ISO-8859-1's).
constexpr int kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline int XMLCALL UnknownEncoding(void*, const XML_Char* Name, XML_Encoding* Info) {
  if (Lower(Name) != "windows-1252") return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b) Info->map[b] = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b;
  Info->data = nullptr;
  Info->convert = nullptr;
  Info->release = nullptr;
  return XML_STATUS_OK;
}

// The character of the document Bytes at Offset, in the encoding expat
// reads it in; 0 when there is none.
inline char32_t CharacterAt(std::string_view Bytes, size_t Offset) {
  if (Offset >= Bytes.size()) return 0;
  const auto byte = [&](size_t At) { return At < Bytes.size() ? static_cast<unsigned char>(Bytes[At]) : 0u; };
  const TUtf16 form = Utf16Form(Bytes);
  if (form != TUtf16::None) {
    const bool big = form == TUtf16::Big;
    const auto unit = [&](size_t At) { return big ? byte(At) << 8 | byte(At + 1) : byte(At + 1) << 8 | byte(At); };
    const char32_t first = unit(Offset);
    if (first >= 0xD800 && first < 0xDC00)
      return 0x10000 + ((first - 0xD800) << 10) + (static_cast<char32_t>(unit(Offset + 2)) - 0xDC00);
    return first;
  }
  const std::optional<std::pair<size_t, size_t>> span = DeclaredName(Bytes);
  const std::string name = span ? Lower(Bytes.substr(span->first, span->second - span->first)) : "utf-8";
  const unsigned lead = byte(Offset);
  if (name == "windows-1252" && lead >= 0x80 && lead < 0xA0) return kWindows1252High[lead - 0x80];
  if (name != "utf-8" || lead < 0x80) return lead;
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t c = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) c = c << 6 | (byte(Offset + i) & 0x3F);
  return c;
}

// The tree expat reports, built as it goes.
class TExpatTree {
 public:
  explicit TExpatTree(XML_Parser Parser) : FParser(Parser) {}

  static void XMLCALL Start(void* Self, const XML_Char* Name, const XML_Char** Attributes) {
    auto& self = *static_cast<TExpatTree*>(Self);
    TNode element;
    element.Name = Name;
    for (size_t i = 0; Attributes[i] != nullptr; i += 2) element.Attributes.emplace_back(Attributes[i], Attributes[i + 1]);
    self.FOpen.push_back(std::move(element));
    self.FText = false;
    if (static_cast<int>(self.FOpen.size()) > self.Depth) self.Depth = static_cast<int>(self.FOpen.size());
  }
  static void XMLCALL End(void* Self, const XML_Char*) {
    auto& self = *static_cast<TExpatTree*>(Self);
    TNode element = std::move(self.FOpen.back());
    self.FOpen.pop_back();
    self.FText = false;
    if (self.FOpen.empty()) self.Root = std::move(element);
    else self.FOpen.back().Children.push_back(std::move(element));
  }
  static void XMLCALL Characters(void* Self, const XML_Char* Text, int Length) {
    auto& self = *static_cast<TExpatTree*>(Self);
    if (self.FOpen.empty()) return;
    std::vector<TNode>& children = self.FOpen.back().Children;
    if (self.FInCData) {
      children.back().Value.append(Text, static_cast<size_t>(Length));
      return;
    }
    if (!self.FText) {
      children.push_back(TNode{TNode::Text, {}, {}, {}, true, {}, {}});
      self.FText = true;
    }
    children.back().Value.append(Text, static_cast<size_t>(Length));
    // The text as written: a reference is no blank.
    self.FRaw.clear();
    XML_DefaultCurrent(self.FParser);
    if (!IsBlankText(self.FRaw)) children.back().RawBlank = false;
  }
  static void XMLCALL Raw(void* Self, const XML_Char* Text, int Length) {
    static_cast<TExpatTree*>(Self)->FRaw.append(Text, static_cast<size_t>(Length));
  }
  static void XMLCALL StartCData(void* Self) {
    auto& self = *static_cast<TExpatTree*>(Self);
    self.FOpen.back().Children.push_back(TNode{TNode::CData, {}, {}, {}, false, {}, {}});
    self.FInCData = true;
    self.FText = false;
  }
  static void XMLCALL EndCData(void* Self) { static_cast<TExpatTree*>(Self)->FInCData = false; }
  // Comments and processing instructions: a text goes on across them.
  static void XMLCALL Comment(void*, const XML_Char*) {}
  static void XMLCALL Instruction(void*, const XML_Char*, const XML_Char*) {}
  static void XMLCALL DocumentType(void* Self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& self = *static_cast<TExpatTree*>(Self);
    self.DocumentTypeMet = true;
    XML_StopParser(self.FParser, XML_FALSE);
  }

  TNode Root;
  int Depth = 0;
  bool DocumentTypeMet = false;

 private:
  XML_Parser FParser;
  std::vector<TNode> FOpen;
  bool FText = false;  // the last child of the open element is a text that goes on
  bool FInCData = false;
  std::string FRaw;
};

inline void AddLoaded(const TXMLNode& Node, TNode& Into, int Depth, int& Deepest) {
  if (Depth > Deepest) Deepest = Depth;
  Into.Name = WideToUtf8(Node.NodeName());
  bool holdsElement = false;
  for (const TXMLNode& child : Node.ChildNodes()) holdsElement = holdsElement || child.NodeType() == ntElement;
  if (!holdsElement) Into.Read = WideToUtf8(Node.Text());
  else if (const std::optional<ustring> leading = Node.LeadingText()) Into.Read = WideToUtf8(*leading);
  for (const auto& [name, value] : Node.Attributes()) Into.Attributes.emplace_back(WideToUtf8(name), WideToUtf8(value));
  for (const TXMLNode& child : Node.ChildNodes()) {
    switch (child.NodeType()) {
      case ntElement: {
        TNode element;
        AddLoaded(child, element, Depth + 1, Deepest);
        Into.Children.push_back(std::move(element));
        break;
      }
      case ntText:
      case ntCData: {
        TNode text;
        text.Kind = child.NodeType() == ntText ? TNode::Text : TNode::CData;
        text.Value = WideToUtf8(child.NodeValue().value_or(ustring()));
        Into.Children.push_back(std::move(text));
        break;
      }
      default: Into.Children.push_back(TNode{TNode::Element, "?unexpected node", {}, {}, false, {}, {}});
    }
  }
}

}  // namespace detail

// What expat reads of Bytes, with the loader's rules and the names of
// encodings it takes applied.
inline TReading ReadWithExpat(std::string_view Bytes) {
  TReading reading;
  const std::string bytes = detail::WithStandardName(Bytes);
  XML_Parser parser = XML_ParserCreate(nullptr);
  detail::TExpatTree tree(parser);
  XML_SetUserData(parser, &tree);
  XML_SetElementHandler(parser, detail::TExpatTree::Start, detail::TExpatTree::End);
  XML_SetCharacterDataHandler(parser, detail::TExpatTree::Characters);
  XML_SetDefaultHandler(parser, detail::TExpatTree::Raw);
  XML_SetCdataSectionHandler(parser, detail::TExpatTree::StartCData, detail::TExpatTree::EndCData);
  XML_SetCommentHandler(parser, detail::TExpatTree::Comment);
  XML_SetProcessingInstructionHandler(parser, detail::TExpatTree::Instruction);
  XML_SetStartDoctypeDeclHandler(parser, detail::TExpatTree::DocumentType);
  XML_SetUnknownEncodingHandler(parser, detail::UnknownEncoding, nullptr);
  const bool parsed = bytes.size() <= static_cast<size_t>(INT32_MAX) &&
                      XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  reading.DocumentType = tree.DocumentTypeMet;
  if (!parsed) {
    reading.Refused = true;
    reading.Why = XML_ErrorString(XML_GetErrorCode(parser));
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    if (at >= 0) reading.Refusing = detail::CharacterAt(bytes, static_cast<size_t>(at));
  } else {
    reading.Root = std::move(tree.Root);
    reading.Depth = tree.Depth;
    detail::DropLayout(reading.Root);
    detail::AddValues(reading.Root);
  }
  XML_ParserFree(parser);
  return reading;
}

// What the loader reads of Bytes.
inline TReading ReadWithLoader(std::string_view Bytes) {
  TReading reading;
  TXMLDocument document;
  try {
    document.LoadFromXML(Bytes);
  } catch (const EDOMParseError& error) {
    reading.Refused = true;
    reading.Why = error.what();
    return reading;
  }
  detail::AddLoaded(document.DocumentElement(), reading.Root, 1, reading.Depth);
  return reading;
}

// The version the XML declaration of Bytes names (in UTF-8, UTF-16 or a
// single-byte encoding), when it begins with one.
inline std::optional<std::string> DeclaredVersion(std::string_view Bytes) {
  std::string start;
  const detail::TUtf16 form = detail::Utf16Form(Bytes);
  if (form != detail::TUtf16::None) {
    const bool big = form == detail::TUtf16::Big;
    const size_t from = Bytes.starts_with("<") || Bytes.starts_with(std::string_view("\0", 1)) ? 0 : 2;
    for (size_t i = from; i + 1 < Bytes.size() && Bytes[i + (big ? 0 : 1)] == '\0'; i += 2)
      start += Bytes[i + (big ? 1 : 0)];
  } else {
    start = Bytes.substr(Bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0, 4096);
  }
  if (!start.starts_with("<?xml") || start.size() < 6 || !detail::IsBlankText(start.substr(5, 1))) return std::nullopt;
  const size_t at = start.find("version");
  const size_t open = start.find_first_of("\"'", at);
  if (at == std::string::npos || open == std::string::npos) return std::nullopt;
  const size_t close = start.find(start[open], open + 1);
  if (close == std::string::npos) return std::nullopt;
  return start.substr(open + 1, close - open - 1);
}

// Whether Bytes are a UTF-16 document (by its byte order mark or its
// first character) with a surrogate that is not one of a pair.
inline bool HasUnpairedSurrogate(std::string_view Bytes) {
  const detail::TUtf16 form = detail::Utf16Form(Bytes);
  if (form == detail::TUtf16::None) return false;
  const bool big = form == detail::TUtf16::Big;
  const auto unit = [&](size_t At) -> unsigned {
    const auto lo = static_cast<unsigned char>(Bytes[At + (big ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(Bytes[At + (big ? 0 : 1)]);
    return hi << 8 | lo;
  };
  for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    const unsigned u = unit(i);
    if (u >= 0xDC00 && u < 0xE000) return true;
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 3 >= Bytes.size() || unit(i + 2) < 0xDC00 || unit(i + 2) >= 0xE000) return true;
      i += 2;
    }
  }
  return false;
}

// Why the loader must refuse Bytes, which expat read as Expat, by a
// declared difference; nothing when it reads Bytes as expat does.
inline std::optional<std::string> MustRefuse(std::string_view Bytes, const TReading& Expat) {
  if (Expat.DocumentType) return "a document type declaration";
  if (Expat.Depth > TXMLDocument::MaxDepth) return "elements nested too deep";
  if (HasUnpairedSurrogate(Bytes)) return "an unpaired surrogate";
  if (const std::optional<std::string> version = DeclaredVersion(Bytes)) {
    if (version->size() < 3 || !version->starts_with("1.") ||
        version->find_first_not_of("0123456789", 2) != std::string::npos)
      return "the version " + *version;
  }
  if (Bytes.starts_with("\xEF\xBB\xBF")) {
    if (const std::optional<std::pair<size_t, size_t>> span = detail::DeclaredName(Bytes)) {
      const std::string name = detail::Lower(Bytes.substr(span->first, span->second - span->first));
      if (name != "utf-8" && name != "utf8") return "a UTF-8 byte order mark and the encoding " + name;
    }
  }
  return std::nullopt;
}

// Whether expat, whose names are XML 1.0's fourth edition's, may refuse
// a name at C that the fifth edition's take (as the loader does): a
// character beyond ASCII that a name may hold.
inline bool IsNameOfTheFifthEditionOnly(char32_t C) {
  if (C < 0x80 || C > 0x10FFFF || (C >= 0xD800 && C < 0xE000)) return false;
  ustring name = u"a";
  if (C >= 0x10000) {
    name += static_cast<char16_t>(0xD800 + ((C - 0x10000) >> 10));
    name += static_cast<char16_t>(0xDC00 + ((C - 0x10000) & 0x3FF));
  } else {
    name += static_cast<char16_t>(C);
  }
  return TXMLDocument::IsValidName(name);
}

// Whether the loader's refusal Why names a name (in quotes) holding one of
// the three Latin-1 letters that expat alone takes in names.
inline bool NamesALatin1LetterExpatAloneTakes(std::string_view Why) {
  const size_t open = Why.find('\'');
  const size_t close = Why.rfind('\'');
  if (Why.find(" name '") == std::string_view::npos && Why.find(" target '") == std::string_view::npos) return false;
  if (open == std::string_view::npos || close <= open) return false;
  const std::string_view name = Why.substr(open + 1, close - open - 1);
  for (const char* letter : {"\xC2\xAA", "\xC2\xB5", "\xC2\xBA"})
    if (name.find(letter) != std::string_view::npos) return true;
  return false;
}

// Whether Bytes is UTF-16 to expat alone: no byte order mark, a 0 in its
// first two bytes, and no "<" as its first character.
inline bool IsUtf16ToExpatAlone(std::string_view Bytes) {
  if (Bytes.size() < 2 || detail::Utf16Form(Bytes) != detail::TUtf16::None) return false;
  return Bytes[0] == '\0' || Bytes[1] == '\0';
}

// How the loader's reading of Bytes differs from expat's beyond the
// declared differences; nothing when it does not.
inline std::optional<std::string> Difference(std::string_view Bytes) {
  const TReading expat = ReadWithExpat(Bytes);
  const TReading loader = ReadWithLoader(Bytes);
  if (!expat.Refused || expat.DocumentType) {
    if (const std::optional<std::string> why = MustRefuse(Bytes, expat)) {
      if (loader.Refused) return std::nullopt;
      return "the loader reads a document with " + *why;
    }
  }
  if (expat.Refused && !loader.Refused && IsNameOfTheFifthEditionOnly(expat.Refusing)) return std::nullopt;
  if (!expat.Refused && loader.Refused && (NamesALatin1LetterExpatAloneTakes(loader.Why) || IsUtf16ToExpatAlone(Bytes)))
    return std::nullopt;
  if (expat.Refused != loader.Refused)
    return expat.Refused ? "expat refuses (" + expat.Why + "), the loader reads it"
                         : "the loader refuses (" + loader.Why + "), expat reads it";
  if (!expat.Refused && !(expat.Root == loader.Root)) return std::string("the two read other content");
  // What the loader reads, saved and read again, is what it read.
  if (!loader.Refused) {
    TXMLDocument document;
    document.LoadFromXML(Bytes);
    const TReading again = ReadWithLoader(document.SaveToXML());
    if (again.Refused) return "the loader refuses its own save (" + again.Why + ")";
    if (!(again.Root == loader.Root)) return std::string("the loader's save reads back as other content");
  }
  return std::nullopt;
}

}  // namespace vxXmlPeer
