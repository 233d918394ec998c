// The XML document over pugixml: strict loading (see the header), building
// with checked names and texts, and saving as UTF-8.
#include "platform/xml/vxXmlDocument.h"

#include <pugixml.hpp>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/vxCodePage.h"
#include "platform/base/vxRuntime.h"

namespace {

// Deeper documents are refused: the readers above walk elements
// recursively, and no document of the system nests anywhere near this.
constexpr int kMaxDepth = TXMLDocument::MaxDepth;

pugi::xml_node Node(pugi::xml_node_struct* n) { return pugi::xml_node(n); }

std::string Utf8(std::u16string_view text) { return WideToUtf8(text); }
ustring Wide(const char* utf8) { return Utf8ToWide(utf8); }

bool IsNameStartChar(char32_t c) {
  return c == U':' || (c >= U'A' && c <= U'Z') || c == U'_' || (c >= U'a' && c <= U'z') ||
         (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == U'-' || c == U'.' || (c >= U'0' && c <= U'9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Calls f for every code point of UTF-16 text; a lone surrogate is passed
// as itself (and so fails every test above).
template <class F>
bool AllCodePoints(std::u16string_view text, F f) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (!f(c, i)) return false;
  }
  return true;
}

bool IsValidNameText(std::u16string_view name) {
  if (name.empty()) return false;
  bool first = true;
  return AllCodePoints(name, [&](char32_t c, size_t) {
    const bool ok = first ? IsNameStartChar(c) : IsNameChar(c);
    first = false;
    return ok;
  });
}

[[noreturn]] void ParseError(const std::string& what) { throw EDOMParseError(("XML parse error: " + what).c_str()); }

void CheckName(std::u16string_view name) {
  if (!IsValidNameText(name)) throw EXMLDocError(u"invalid XML name '" + ustring(name) + u"'");
}

// The text of a raw value (escapes not yet resolved) with its references
// resolved: the five predefined entities and character references. Anything
// else is an undefined entity; "<" may not stand in a raw attribute value.
std::string ResolveReferences(const char* raw, bool attribute) {
  std::string out;
  const std::string_view s(raw);
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch == '<' && attribute) ParseError("'<' in an attribute value");
    if (ch != '&') {
      out += ch;
      continue;
    }
    const size_t end = s.find(';', i + 1);
    if (end == std::string_view::npos) ParseError("'&' without a reference");
    const std::string_view ref = s.substr(i + 1, end - i - 1);
    if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "amp") out += '&';
    else if (ref == "apos") out += '\'';
    else if (ref == "quot") out += '"';
    else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      uint32_t code = 0;
      const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || !IsXmlChar(code))
        ParseError("invalid character reference '&" + std::string(ref.substr(0, 64)) + ";'");
      char16_t units[2];
      size_t n = 1;
      if (code >= 0x10000) {
        units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        n = 2;
      } else {
        units[0] = static_cast<char16_t>(code);
      }
      out += Utf8(std::u16string_view(units, n));
    } else {
      ParseError("undefined entity '&" + std::string(ref.substr(0, 64)) + ";'");
    }
    i = end;
  }
  return out;
}

// XML's white space: blanks, tabs, line breaks.
constexpr bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether Text is white space only.
bool IsBlank(const char* s) {
  for (; *s; ++s)
    if (!IsXmlBlank(*s)) return false;
  return true;
}

// A comment may not hold "--" nor end with "-".
void CheckComment(pugi::xml_node comment) {
  const std::string_view text(comment.value());
  if (text.find("--") != std::string_view::npos || text.ends_with('-')) ParseError("'--' in a comment");
}

// A processing instruction's target is a name; its text has its line
// breaks read as LF, as a parser reads them everywhere.
void CheckInstruction(pugi::xml_node instruction) {
  if (!IsValidNameText(Wide(instruction.name()))) {
    // A long target is named by its first bytes (whole characters).
    std::string_view name(instruction.name());
    size_t shown = std::min<size_t>(name.size(), 64);
    while (shown < name.size() && (static_cast<unsigned char>(name[shown]) & 0xC0) == 0x80) --shown;
    ParseError("invalid processing instruction target '" + std::string(name.substr(0, shown)) + "'");
  }
  const std::string_view text(instruction.value());
  if (text.find('\r') == std::string_view::npos) return;
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      lines += text[i];
    } else {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  instruction.set_value(lines.c_str());
}

// The children of an element as the document keeps them: texts with their
// references resolved, comments and processing instructions dropped and
// the texts they stood between joined into one, and texts of blanks only
// dropped between elements (indentation): where the element holds an
// element and no CDATA section stands right beside the text (whose
// neighbours are content).
void TidyChildren(pugi::xml_node element) {
  struct TText {
    pugi::xml_node Node;
    bool Blank;
  };
  std::vector<TText> texts;
  pugi::xml_node open;  // the text the next one joins; none after an element or CDATA
  std::string joined;
  bool blank = true;
  const auto close = [&] {
    if (!open) return;
    open.set_value(joined.c_str());
    texts.push_back({open, blank});
    open = pugi::xml_node();
  };
  for (pugi::xml_node child = element.first_child(); child;) {
    const pugi::xml_node next = child.next_sibling();
    switch (child.type()) {
      case pugi::node_pcdata: {
        const bool raw = IsBlank(child.value());
        if (std::strstr(child.value(), "]]>")) ParseError("']]>' in a text");
        std::string text = ResolveReferences(child.value(), false);
        if (open) {
          joined += text;
          blank = blank && raw;
          element.remove_child(child);
        } else {
          open = child;
          joined = std::move(text);
          blank = raw;
        }
        break;
      }
      case pugi::node_comment:
        CheckComment(child);
        element.remove_child(child);
        break;
      case pugi::node_pi:
        CheckInstruction(child);
        element.remove_child(child);
        break;
      default: close();
    }
    child = next;
  }
  close();
  const auto isElement = [](pugi::xml_node Node) { return Node.type() == pugi::node_element; };
  const auto isCData = [](pugi::xml_node Node) { return Node && Node.type() == pugi::node_cdata; };
  if (std::none_of(element.begin(), element.end(), isElement)) return;
  for (const TText& text : texts)
    if (text.Blank && !isCData(text.Node.previous_sibling()) && !isCData(text.Node.next_sibling()))
      element.remove_child(text.Node);
}

// Checks what pugixml leaves to its callers and resolves the references of
// every text and attribute value in place. Iterative: documents may nest
// up to kMaxDepth levels, and the stack of this walk must not be the limit.
// Declared: the text begins with "<?xml", which then is its declaration
// (pugixml reads "<?xml" anywhere at the top as one; ParseSyntax has
// checked each).
void CheckAndResolve(pugi::xml_document& doc, bool Declared) {
  int elements = 0;
  for (pugi::xml_node child : doc.children()) {
    switch (child.type()) {
      case pugi::node_declaration:
        if (!Declared || child != doc.first_child()) ParseError("an XML declaration after the start of the document");
        break;
      case pugi::node_doctype: ParseError("a document type declaration is not allowed");
      case pugi::node_element: ++elements; break;
      case pugi::node_pcdata:
        if (!IsBlank(child.value())) ParseError("text outside the document element");
        break;
      case pugi::node_cdata: ParseError("text outside the document element");
      case pugi::node_comment: CheckComment(child); break;
      case pugi::node_pi: CheckInstruction(child); break;
      default: break;
    }
  }
  if (elements == 0) ParseError("no document element");
  if (elements > 1) ParseError("only one document element is allowed");
  // Blank text between top-level nodes carries nothing; the declaration is
  // made anew by every save.
  for (pugi::xml_node child = doc.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_declaration) doc.remove_child(child);
    child = next;
  }

  std::vector<std::pair<pugi::xml_node, int>> stack;
  stack.emplace_back(doc.document_element(), 1);
  std::vector<std::string_view> names;
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDepth) ParseError("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!IsValidNameText(Wide(node.name()))) ParseError("invalid element name '" + std::string(node.name()) + "'");
    names.clear();
    for (pugi::xml_attribute a : node.attributes()) {
      if (!IsValidNameText(Wide(a.name()))) ParseError("invalid attribute name '" + std::string(a.name()) + "'");
      names.emplace_back(a.name());
      a.set_value(ResolveReferences(a.value(), true).c_str());
    }
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end())
      ParseError("attribute '" + std::string(*std::adjacent_find(names.begin(), names.end())) + "' repeated");
    TidyChildren(node);
    for (pugi::xml_node child : node.children())
      if (child.type() == pugi::node_element) stack.emplace_back(child, depth + 1);
  }
}

// The XML declaration Text begins with, when it begins with one of its own
// form: "<?xml", version 1.x, an encoding name and standalone "yes" or "no"
// when given, blanks before each and before the closing "?>". Its encoding
// pseudo-attribute (empty when it has none).
std::optional<std::string_view> ReadDeclaration(std::string_view Text) {
  size_t at = 0;
  const auto take = [&](std::string_view What) {
    if (Text.substr(at, What.size()) != What) return false;
    at += What.size();
    return true;
  };
  const auto blanks = [&] {
    const size_t from = at;
    while (at < Text.size() && IsXmlBlank(Text[at])) ++at;
    return at > from;
  };
  using vxRuntime::IsAsciiDigit, vxRuntime::IsAsciiLetter;
  // A part: blanks, its name, "=" between blanks, a value in quotes that
  // Valid takes, into Value; false without moving when the name is not
  // there.
  std::string_view value;
  const auto part = [&](std::string_view Name, const auto& Valid) {
    const size_t from = at;
    if (!blanks() || !take(Name)) {
      at = from;
      return false;
    }
    blanks();
    if (!take("=")) return false;
    blanks();
    if (at >= Text.size() || (Text[at] != '"' && Text[at] != '\'')) return false;
    const size_t close = Text.find(Text[at], at + 1);
    if (close == std::string_view::npos) return false;
    value = Text.substr(at + 1, close - at - 1);
    if (!Valid(value)) return false;
    at = close + 1;
    return true;
  };
  if (!take("<?xml")) return std::nullopt;
  const bool version = part("version", [&](std::string_view Value) {
    return Value.size() > 2 && Value.starts_with("1.") && std::all_of(Value.begin() + 2, Value.end(), [](char c) { return IsAsciiDigit(c); });
  });
  if (!version) return std::nullopt;
  const size_t afterVersion = at;
  std::string_view encoding;
  if (part("encoding", [&](std::string_view Value) {
        return !Value.empty() && IsAsciiLetter(Value[0]) && std::all_of(Value.begin(), Value.end(), [](char c) {
          return vxRuntime::IsAsciiAlnum(c) || c == '.' || c == '_' || c == '-';
        });
      }))
    encoding = value;
  else if (at != afterVersion)
    return std::nullopt;
  const size_t afterEncoding = at;
  if (!part("standalone", [](std::string_view Value) { return Value == "yes" || Value == "no"; }) &&
      at != afterEncoding)
    return std::nullopt;
  blanks();
  if (!take("?>")) return std::nullopt;
  return encoding;
}

bool IsXmlDeclaration(std::string_view Text) { return ReadDeclaration(Text).has_value(); }

// Parses UTF-8 Text into Doc as a document's whole, checking its syntax
// only: the fault pugixml meets first, when there is one.
std::optional<vxXmlText::TSyntaxFault> ParseSyntax(pugi::xml_document& Doc, std::string_view Text) {
  // Every text is kept (blanks too) and every comment, processing
  // instruction and declaration: the walk after the parse decides what
  // stays.
  const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_doctype |
                           pugi::parse_fragment | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi |
                           pugi::parse_declaration;
  const pugi::xml_parse_result result = Doc.load_buffer(Text.data(), Text.size(), options, pugi::encoding_utf8);
  // A declaration (pugixml takes "<?xml" in any letter case for one) has a
  // form of its own: pugixml reads its parts as an element's attributes,
  // past its "?>" where a quote is open, and one holding a ">" as the
  // start of an element that the rest of the text is in. One not of its
  // form is the fault, unless pugixml met one before it.
  for (pugi::xml_node child : Doc.children()) {
    if (child.type() != pugi::node_declaration || child.offset_debug() < 2) continue;
    const auto at = static_cast<size_t>(child.offset_debug() - 2);
    if (!result && at >= static_cast<size_t>(result.offset)) break;
    if (!IsXmlDeclaration(Text.substr(at)))
      return vxXmlText::TSyntaxFault{"Error parsing document declaration/processing instruction", at};
  }
  if (!result) return vxXmlText::TSyntaxFault{result.description(), static_cast<size_t>(result.offset)};
  // A "<" that ends the text after text of the top level is taken by
  // pugixml for the text's end; it begins a tag that never comes.
  if (Text.ends_with('<')) return vxXmlText::TSyntaxFault{"Could not determine tag type", Text.size() - 1};
  return std::nullopt;
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The encoding the XML declaration at the start of Text names, in lower
// case; empty when Text begins with no declaration or it names none.
std::string DeclaredEncoding(std::string_view Text) {
  const std::optional<std::string_view> encoding = ReadDeclaration(Text);
  return encoding ? AsciiLower(std::string(*encoding)) : std::string();
}

// The start of a UTF-16 text as 8-bit text, as far as its units are ASCII
// (an XML declaration is): enough to read its declaration.
std::string AsciiStartOfUtf16(std::string_view Bytes, bool LittleEndian) {
  std::string ascii;
  for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(Bytes[i + (LittleEndian ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(Bytes[i + (LittleEndian ? 1 : 0)]);
    if (hi != 0 || lo >= 0x80) break;
    ascii += static_cast<char>(lo);
  }
  return ascii;
}

bool IsWellFormedUtf8(std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING || U_SUCCESS(status);
}

// Whether well-formed UTF-8 holds only XML characters: no control bytes
// but tab, LF and CR, and neither U+FFFE nor U+FFFF (surrogates are no
// well-formed UTF-8).
bool IsXmlUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D) return false;
    if (b == 0xEF && i + 2 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xBE)
      return false;
  }
  return true;
}

// Whether c stands in a saved text as it is (outside an attribute or in one).
template <class TChar>
constexpr bool PlainInText(TChar c, bool attribute) {
  switch (c) {
    case '&': case '<': case '\r': return false;
    case '>': return attribute;
    case '"': case '\n': case '\t': return !attribute;
    default: return true;
  }
}

// A character that does not stand in a saved text as it is (PlainInText),
// written as it stands there.
void AppendCharacter(std::string& out, char c, bool attribute) {
  switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>':
      if (attribute) out += '>';
      else out += "&gt;";  // so that no "]]>" stands in a text
      break;
    case '"':
      if (attribute) out += "&quot;";
      else out += '"';
      break;
    case '\r': out += "&#13;"; break;
    case '\n':
      if (attribute) out += "&#10;";
      else out += '\n';
      break;
    case '\t':
      if (attribute) out += "&#09;";
      else out += '\t';
      break;
    default: out += c;
  }
}

// Text as it stands in an element or an attribute value, written so that
// a parser reads back every character as it was: a parser turns CR and
// CR LF into LF everywhere, and TAB and LF into blanks in attributes, so
// those are written as character references. Text is UTF-8, or ASCII in
// wider units.
template <class TChar>
void AppendEscapedUnits(std::string& out, std::basic_string_view<TChar> text, bool attribute) {
  const TChar* const end = text.data() + text.size();
  for (const TChar* c = text.data(); c != end; ++c) {
    // Runs of plain characters, nearly the whole of most texts, go in at once.
    const TChar* plain = c;
    while (plain != end && PlainInText(*plain, attribute)) ++plain;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(plain - c));
    std::copy(c, plain, out.begin() + static_cast<std::ptrdiff_t>(at));
    if (plain == end) break;
    c = plain;
    AppendCharacter(out, static_cast<char>(*c), attribute);
  }
}

// The length of the UTF-8 character of more than one byte at Begin when it
// is well-formed and an XML character (not U+FFFE or U+FFFF), else 0.
size_t XmlCharacterLength(const unsigned char* Begin, const unsigned char* End) {
  const unsigned char lead = *Begin;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(End - Begin) < length || Begin[1] < low || Begin[1] > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if ((Begin[i] & 0xC0) != 0x80) return 0;
  if (lead == 0xEF && Begin[1] == 0xBF && (Begin[2] & 0xFE) == 0xBE) return 0;
  return length;
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute) { AppendEscapedUnits(out, text, attribute); }

// A CDATA section cannot hold "]]>": it ends there and a new one begins.
void AppendCData(std::string& out, std::string_view text) {
  out += "<![CDATA[";
  for (size_t at; (at = text.find("]]>")) != std::string_view::npos; text.remove_prefix(at + 2)) {
    out.append(text.substr(0, at + 2));
    out += "]]><![CDATA[";
  }
  out.append(text);
  out += "]]>";
}

bool IsCData(pugi::xml_node Node) { return Node && Node.type() == pugi::node_cdata; }
// A text or CDATA section: what an element's value is made of.
bool IsTextual(pugi::xml_node Node) {
  return Node && (Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata);
}

// Whether the loader drops Text, a text of its parent, as layout: blanks
// only between elements (see TidyChildren).
bool IsDroppedOnLoading(pugi::xml_node Text) {
  if (*Text.value() == '\0' || !IsBlank(Text.value()) || IsCData(Text.previous_sibling()) ||
      IsCData(Text.next_sibling()))
    return false;
  // Its neighbours first: an element beside it decides at once.
  const auto isElement = [](pugi::xml_node Node) { return Node && Node.type() == pugi::node_element; };
  if (isElement(Text.previous_sibling()) || isElement(Text.next_sibling())) return true;
  for (pugi::xml_node child : Text.parent().children())
    if (isElement(child)) return true;
  return false;
}

// Blanks written so that the loader keeps them: a reference is content.
void AppendBlanksAsReferences(std::string& out, std::string_view blanks) {
  for (const char c : blanks) out += c == ' ' ? "&#32;" : c == '\t' ? "&#9;" : c == '\n' ? "&#10;" : "&#13;";
}

// The start of a node (the whole of a node without children).
void AppendOpening(std::string& out, pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_element:
      out += '<';
      out += node.name();
      for (pugi::xml_attribute a : node.attributes()) {
        out += ' ';
        out += a.name();
        out += "=\"";
        AppendEscaped(out, a.value(), true);
        out += '"';
      }
      out += node.first_child() ? ">" : "/>";
      break;
    case pugi::node_pcdata:
      if (IsDroppedOnLoading(node)) AppendBlanksAsReferences(out, node.value());
      else AppendEscaped(out, node.value(), false);
      break;
    case pugi::node_cdata: AppendCData(out, node.value()); break;
    case pugi::node_comment:
      out += "<!--";
      out += node.value();
      out += "-->";
      break;
    case pugi::node_pi:
      out += "<?";
      out += node.name();
      if (*node.value() != '\0') {
        out += ' ';
        out += node.value();
      }
      out += "?>";
      break;
    default: break;
  }
}

// Whether an indented save lays out the children of the element Node one
// a line: it holds elements and white space only (that white space is then
// layout and is written anew).
bool IsLaidOut(pugi::xml_node Node) {
  bool elements = false;
  for (pugi::xml_node child : Node.children()) {
    if (child.type() == pugi::node_element) elements = true;
    else if (child.type() == pugi::node_cdata) return false;
    else if (child.type() == pugi::node_pcdata && !IsBlank(child.value())) return false;
  }
  return elements;
}

// The document's nodes in document order, without recursion; with Indent
// each node of a laid-out parent on a line of its own, two blanks a level.
void AppendNodes(std::string& out, pugi::xml_node document, bool Indent) {
  // Whether each open parent, the document first, is laid out.
  std::vector<bool> laidOut{Indent};
  auto newLine = [&] {
    out += '\n';
    out.append(2 * (laidOut.size() - 1), ' ');
  };
  pugi::xml_node node = document.first_child();
  while (node) {
    const bool layout = laidOut.back();
    if (!(layout && node.type() == pugi::node_pcdata)) {
      if (layout && node != document.first_child()) newLine();
      AppendOpening(out, node);
      if (node.type() == pugi::node_element && node.first_child()) {
        laidOut.push_back(Indent && IsLaidOut(node));
        node = node.first_child();
        continue;
      }
    }
    // Close every element whose last child this was.
    while (!node.next_sibling()) {
      node = node.parent();
      if (!node || node == document) {
        if (Indent) out += '\n';
        return;
      }
      const bool closeOnNewLine = laidOut.back();
      laidOut.pop_back();
      if (closeOnNewLine) newLine();
      out += "</";
      out += node.name();
      out += '>';
    }
    node = node.next_sibling();
  }
}

}  // namespace

// ---- TXMLNode ----------------------------------------------------------------

TNodeType TXMLNode::NodeType() const {
  switch (Node(FNode).type()) {
    case pugi::node_element: return ntElement;
    case pugi::node_pcdata: return ntText;
    case pugi::node_cdata: return ntCData;
    case pugi::node_pi: return ntProcessingInstr;
    case pugi::node_comment: return ntComment;
    case pugi::node_document: return ntDocument;
    case pugi::node_doctype: return ntDocType;
    default: return ntReserved;
  }
}

ustring TXMLNode::NodeName() const { return Wide(Node(FNode).name()); }

std::optional<ustring> TXMLNode::NodeValue() const {
  switch (Node(FNode).type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_pi: return Wide(Node(FNode).value());
    default: return std::nullopt;
  }
}

bool TXMLNode::HasChildNodes() const { return Node(FNode).first_child(); }

std::vector<TXMLNode> TXMLNode::ChildNodes() const {
  std::vector<TXMLNode> result;
  for (pugi::xml_node child : Node(FNode).children()) result.push_back(TXMLNode(child.internal_object()));
  return result;
}

TXMLNode TXMLNode::FindChildElement(std::u16string_view name) const {
  return TXMLNode(Node(FNode).child(Utf8(name).c_str()).internal_object());
}

TXMLNode TXMLNode::AddChild(std::u16string_view name) {
  CheckName(name);
  pugi::xml_node self = Node(FNode);
  if (self.type() == pugi::node_document) {
    for (pugi::xml_node child : self.children())
      if (child.type() == pugi::node_element) throw EXMLDocError("only one document element is allowed");
  } else if (self.type() != pugi::node_element) {
    throw EXMLDocError("only elements and the document take child elements");
  }
  return TXMLNode(self.append_child(Utf8(name).c_str()).internal_object());
}

bool TXMLNode::HasAttribute(std::u16string_view name) const {
  return static_cast<bool>(Node(FNode).attribute(Utf8(name).c_str()));
}

std::optional<ustring> TXMLNode::GetAttribute(std::u16string_view name) const {
  const pugi::xml_attribute a = Node(FNode).attribute(Utf8(name).c_str());
  if (!a) return std::nullopt;
  return Wide(a.value());
}

void TXMLNode::SetAttribute(std::u16string_view name, std::u16string_view value) {
  CheckName(name);
  if (NodeType() != ntElement) throw EXMLDocError("only elements have attributes");
  vxXmlText::CheckText(value, true);
  pugi::xml_node self = Node(FNode);
  const std::string n = Utf8(name);
  pugi::xml_attribute a = self.attribute(n.c_str());
  if (!a) a = self.append_attribute(n.c_str());
  a.set_value(Utf8(value).c_str());
}

std::vector<TXMLAttribute> TXMLNode::Attributes() const {
  std::vector<TXMLAttribute> result;
  for (pugi::xml_attribute a : Node(FNode).attributes()) result.emplace_back(Wide(a.name()), Wide(a.value()));
  return result;
}

ustring TXMLNode::Text() const {
  const pugi::xml_node self = Node(FNode);
  for (pugi::xml_node child : self.children())
    if (!IsTextual(child)) throw EXMLDocError("element does not contain a single text node");
  return LeadingText().value_or(ustring());
}

std::optional<ustring> TXMLNode::LeadingText() const {
  const pugi::xml_node first = Node(FNode).first_child();
  if (!IsTextual(first)) return std::nullopt;
  // A text of blanks between a tag and a CDATA section is layout: the
  // first of the run before a CDATA section, the last after one.
  std::string value;
  for (pugi::xml_node child = first; IsTextual(child); child = child.next_sibling()) {
    const bool last = !IsTextual(child.next_sibling());
    const bool layout = child.type() == pugi::node_pcdata && IsBlank(child.value()) &&
                        ((child == first && IsCData(child.next_sibling())) ||
                         (last && child != first && IsCData(child.previous_sibling())));
    if (!layout) value += child.value();
  }
  return Wide(value.c_str());
}

void TXMLNode::SetText(std::u16string_view text) {
  if (NodeType() != ntElement) throw EXMLDocError("only elements have a text");
  vxXmlText::CheckText(text, false);
  pugi::xml_node self = Node(FNode);
  while (self.first_child()) self.remove_child(self.first_child());
  if (!text.empty()) self.append_child(pugi::node_pcdata).set_value(Utf8(text).c_str());
}

// ---- TXMLDocument -----------------------------------------------------------

TXMLDocument::TXMLDocument() : FDoc(std::make_unique<pugi::xml_document>()) {}
TXMLDocument::~TXMLDocument() = default;
TXMLDocument::TXMLDocument(TXMLDocument&&) noexcept = default;
TXMLDocument& TXMLDocument::operator=(TXMLDocument&&) noexcept = default;

void TXMLDocument::LoadFromXML(std::string_view Bytes) {
  using vxXmlText::TEncoding;
  using vxXmlText::TTextFault;
  FDoc->reset();
  // pugixml only ever sees UTF-8 here, every character checked first.
  size_t mark = 0;
  const TEncoding encoding = vxXmlText::DocumentEncoding(Bytes, mark);
  std::string_view input = Bytes.substr(mark);
  std::string converted;
  const auto fromWide = [&](const ustring& text) {
    if (!IsValidText(text)) vxXmlText::RaiseTextFault(TTextFault::Character, encoding);
    converted = WideToUtf8(text);
    input = converted;
  };
  switch (encoding) {
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
      const bool littleEndian = encoding == TEncoding::Utf16LE;
      if (input.size() % 2 != 0) vxXmlText::RaiseTextFault(TTextFault::Malformed, encoding);
      ustring text(input.size() / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i) {
        const auto lo = static_cast<unsigned char>(input[2 * i + (littleEndian ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(input[2 * i + (littleEndian ? 1 : 0)]);
        text[i] = static_cast<char16_t>(lo | (hi << 8));
      }
      fromWide(text);
      break;
    }
    case TEncoding::Latin1: {
      ustring text(input.size(), u'\0');  // each byte is its code point
      for (size_t i = 0; i < input.size(); ++i) text[i] = static_cast<unsigned char>(input[i]);
      fromWide(text);
      break;
    }
    case TEncoding::Windows1252:
      fromWide(AnsiToWide(input));
      break;
    case TEncoding::Utf8:
    case TEncoding::Ascii:
      if (const TTextFault fault = vxXmlText::TextFault(input, encoding); fault != TTextFault::None)
        vxXmlText::RaiseTextFault(fault, encoding);
      break;
  }
  LoadUtf8(input);
}

void TXMLDocument::LoadFromUtf8(std::string_view Text) {
  FDoc->reset();
  if (const vxXmlText::TTextFault fault = vxXmlText::Utf8Fault(Text); fault != vxXmlText::TTextFault::None)
    vxXmlText::RaiseTextFault(fault, vxXmlText::TEncoding::Utf8);
  LoadUtf8(Text);
}

void TXMLDocument::LoadUtf8(std::string_view input) {
  // The byte order mark is gone (or the text never had one): a U+FEFF here
  // is text before the document element, which pugixml would skip.
  if (input.starts_with("\xEF\xBB\xBF")) ParseError("text outside the document element");
  const std::optional<vxXmlText::TSyntaxFault> fault = ParseSyntax(*FDoc, input);
  try {
    if (fault) throw EDOMParseError(vxXmlText::SyntaxFaultMessage(*fault).c_str());
    CheckAndResolve(*FDoc, input.starts_with("<?xml"));
  } catch (...) {
    FDoc->reset();
    throw;
  }
}

std::string TXMLDocument::SaveToXML() const { return SaveToXML(TXMLSaveOptions{}); }

std::string TXMLDocument::SaveToXML(const TXMLSaveOptions& Options) const {
  const bool utf16 = Options.Encoding == TXMLSaveEncoding::UTF16;
  std::string out = utf16 ? "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  if (Options.Indent && FDoc->first_child()) out += '\n';
  AppendNodes(out, *FDoc, Options.Indent);
  if (!utf16) return out;
  return "\xFF\xFE" + WideToUtf16LE(Utf8ToWide(out));
}

TXMLNode TXMLDocument::DocumentNode() const { return TXMLNode(FDoc->internal_object()); }

TXMLNode TXMLDocument::DocumentElement() const { return TXMLNode(FDoc->document_element().internal_object()); }

bool TXMLDocument::IsValidName(std::u16string_view Name) { return IsValidNameText(Name); }

bool TXMLDocument::IsValidText(std::u16string_view Text) {
  // Below the surrogates every unit from the blank up is allowed: most texts
  // need no decoding.
  const auto plain = [](char16_t c) { return (c >= 0x20 && c < 0xD800) || c == 0x9 || c == 0xA || c == 0xD; };
  if (std::all_of(Text.begin(), Text.end(), plain)) return true;
  return AllCodePoints(Text, [](char32_t c, size_t) { return IsXmlChar(c); });
}

namespace vxXmlText {

void AppendEscaped(std::string& Out, std::string_view Text, bool Attribute) { ::AppendEscaped(Out, Text, Attribute); }

void AppendEscaped(std::string& Out, std::u16string_view Text, bool Attribute) {
  // ASCII, most texts, goes in without a converted copy.
  if (std::all_of(Text.begin(), Text.end(), [](char16_t c) { return c < 0x80; }))
    AppendEscapedUnits(Out, Text, Attribute);
  else
    ::AppendEscaped(Out, std::string_view(WideToUtf8(Text)), Attribute);
}

namespace {

// What each byte of UTF-8 is to a saved text: nothing for one that stands
// as it is in a text and in an attribute, else these.
enum : uint8_t {
  EscapedInText = 1,       // written otherwise in a text (PlainInText)
  EscapedInAttribute = 2,  // the same in an attribute
  Refused = 4,             // a control character that no XML text holds
  Multibyte = 8,           // begins a character of more than one byte, or none
};
constexpr std::array<uint8_t, 256> ByteClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (b >= 0x80)
      classes[b] = Multibyte;
    else if (b < 0x20 && c != '\t' && c != '\n' && c != '\r')
      classes[b] = Refused;
    else
      classes[b] = static_cast<uint8_t>((PlainInText(c, false) ? 0 : EscapedInText) |
                                        (PlainInText(c, true) ? 0 : EscapedInAttribute));
  }
  return classes;
}();

// The value of a digit of a character reference, decimal or (Hex) in
// either letter case; -1 for any other character.
int ReferenceDigit(char C, bool Hex) {
  const int value = vxRuntime::HexDigitValue(static_cast<unsigned char>(C));
  return Hex || value < 10 ? value : -1;
}

}  // namespace

void TLongReference::Add(std::string_view Piece, std::string& Out) {
  // The parser quotes a reference's first 64 bytes, where a CR LF pair
  // reads as one; a code point has fewer digits than this past its zeros.
  constexpr uint64_t Verbatim = 160;
  constexpr size_t MostDigits = 12;
  for (const char c : Piece) {
    bool keep = FTaken++ < Verbatim;
    switch (FState) {
      case TState::Start:
        FState = c == '#' ? TState::Hash : TState::Other;
        break;
      case TState::Hash:
        if (c == 'x') {
          FState = TState::Hex;
          break;
        }
        FState = TState::Decimal;
        [[fallthrough]];
      case TState::Decimal:
      case TState::Hex: {
        if (ReferenceDigit(c, FState == TState::Hex) < 0) {
          // The first character that makes it no character's: refused so.
          FState = TState::Other;
          keep = true;
        } else if (c != '0' || FSignificant > 0) {
          ++FSignificant;
          keep = keep || FSignificant <= MostDigits;
        }
        break;
      }
      case TState::Other:
        break;
    }
    // A "]]>" in the text is refused before its references are read.
    if (FLast[0] == ']' && FLast[1] == ']' && c == '>' && !FEndsCData) {
      FEndsCData = true;
      if (!keep || !Out.ends_with("]]")) {
        Out += "]]>";
        FDropped -= 3;
        keep = false;
      }
    }
    FLast[0] = FLast[1];
    FLast[1] = c;
    if (keep)
      Out += c;
    else
      ++FDropped;
  }
}

bool TBlankText::Add(std::string_view Piece) {
  for (const char c : Piece) {
    if (!FBlank) return false;
    switch (FState) {
      case TState::Outside:
        if (c == '&') FState = TState::Ampersand;
        else FBlank = IsXmlBlank(c);
        break;
      case TState::Ampersand:
        FState = TState::Hash;
        FBlank = c == '#';
        break;
      case TState::Hash:
        // Only a small "x" makes a reference hexadecimal.
        FCode = 0;
        if (c == 'x') {
          FState = TState::HexStart;
          break;
        }
        FState = TState::Decimal;
        [[fallthrough]];
      case TState::HexStart:
      case TState::Decimal:
      case TState::Hex: {
        const uint32_t base = FState == TState::Decimal ? 10 : 16;
        if (c == ';' && FState != TState::HexStart) {
          // "&#;" ends with the code 0, which is no blank.
          FBlank = FCode == 0x20 || FCode == 0x9 || FCode == 0xA || FCode == 0xD;
          FState = TState::Outside;
          break;
        }
        const int value = ReferenceDigit(c, base == 16);
        FBlank = value >= 0;
        if (FBlank) FCode = std::min<uint32_t>(FCode * base + static_cast<uint32_t>(value), 0x110000);
        if (FState == TState::HexStart) FState = TState::Hex;
        break;
      }
    }
  }
  return FBlank;
}

bool AppendEscapedChecked(std::string& Out, std::string_view Text, bool Attribute) {
  const uint8_t stops = (Attribute ? EscapedInAttribute : EscapedInText) | Refused | Multibyte;
  const auto* c = reinterpret_cast<const unsigned char*>(Text.data());
  const auto* const end = c + Text.size();
  while (c != end) {
    // A run of characters that stand as they are, checked as it is taken.
    const unsigned char* run = c;
    while (run != end) {
      const uint8_t kind = ByteClasses[*run] & stops;
      if (kind == 0) {
        ++run;
      } else if (kind == Multibyte) {
        const size_t length = XmlCharacterLength(run, end);
        if (length == 0) return false;
        run += length;
      } else {
        break;
      }
    }
    Out.append(reinterpret_cast<const char*>(c), static_cast<size_t>(run - c));
    if (run == end) break;
    if (ByteClasses[*run] & Refused) return false;
    AppendCharacter(Out, static_cast<char>(*run), Attribute);
    c = run + 1;
  }
  return true;
}

void CheckText(std::u16string_view Text, bool Attribute) {
  if (TXMLDocument::IsValidText(Text)) return;
  throw EXMLDocError(Attribute ? "a character outside the XML ranges in an attribute"
                               : "a character outside the XML ranges in a text");
}

TEncoding DocumentEncoding(std::string_view Start, size_t& Mark) {
  const auto starts = [&](std::string_view Prefix) { return Start.substr(0, Prefix.size()) == Prefix; };
  // What the declaration names must be what the document is in: a byte
  // order mark or UTF-16's first character says so before it.
  const auto mismatch = [](const std::string& Declared, const char* Actual) {
    ParseError("the declaration names the encoding '" + Declared.substr(0, 64) + "', the document is in " + Actual);
  };
  Mark = 0;
  if (starts("\xFE\xFF") || starts("\xFF\xFE") || starts(std::string_view("<\0", 2)) ||
      starts(std::string_view("\0<", 2))) {
    if (starts("\xFE\xFF") || starts("\xFF\xFE")) Mark = 2;
    const bool little = starts("\xFF\xFE") || starts(std::string_view("<\0", 2));
    const std::string declared = DeclaredEncoding(AsciiStartOfUtf16(Start.substr(Mark), little));
    if (!declared.empty() && declared != "utf-16" && declared != (little ? "utf-16le" : "utf-16be"))
      mismatch(declared, little ? "UTF-16LE" : "UTF-16BE");
    return little ? TEncoding::Utf16LE : TEncoding::Utf16BE;
  }
  if (starts("\xEF\xBB\xBF")) Mark = 3;
  const std::string declared = DeclaredEncoding(Start.substr(Mark));
  TEncoding named;
  if (declared.empty() || declared == "utf-8" || declared == "utf8")
    named = TEncoding::Utf8;
  else if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1")
    named = TEncoding::Latin1;
  else if (declared == "windows-1252" || declared == "cp1252")
    named = TEncoding::Windows1252;
  else if (declared == "us-ascii" || declared == "ascii")
    named = TEncoding::Ascii;
  else
    ParseError("unsupported encoding '" + declared.substr(0, 64) + "'");
  if (Mark != 0 && named != TEncoding::Utf8) mismatch(declared, "UTF-8 (its byte order mark says so)");
  return named;
}

bool IsNameCharacter(char32_t C) { return IsNameChar(C); }

bool InDeclaration(char C) {
  return vxRuntime::IsAsciiAlnum(C) || IsXmlBlank(C) || C == '"' || C == '\'' || C == '=' || C == '.' || C == '_' ||
         C == '-' || C == '?';
}

bool TDeclarationRuns::Keep(char C) {
  const bool name = vxRuntime::IsAsciiAlnum(C) || C == '.' || C == '_' || C == '-';
  const TClass kind = IsXmlBlank(C) ? TClass::Blank : name ? TClass::Name : TClass::Other;
  if (kind != FClass || (kind == TClass::Other && C != FChar)) {
    FClass = kind;
    FChar = C;
    FLength = 0;
    FOtherKept = false;
    ++FRuns;
  }
  if (FRuns > RunsKept) return false;
  if (++FLength <= RunKept) return true;
  if (kind != TClass::Name || FOtherKept || vxRuntime::IsAsciiDigit(C)) return false;
  FOtherKept = true;
  return true;
}

bool TDocumentStart::Add(std::string_view Piece) {
  Bytes += Piece;
  const std::string_view start = Bytes;
  const auto starts = [&](std::string_view Prefix) { return start.substr(0, Prefix.size()) == Prefix; };
  // Until the form can be told, nothing is looked at for good.
  if (start.size() < 4) FScanned = 0;
  const bool big = starts("\xFE\xFF") || starts(std::string_view("\0<", 2));
  const bool utf16 = big || starts("\xFF\xFE") || starts(std::string_view("<\0", 2));
  const size_t mark = starts("\xFE\xFF") || starts("\xFF\xFE") ? 2 : starts("\xEF\xBB\xBF") && !utf16 ? 3 : 0;
  const size_t unit = utf16 ? 2 : 1;
  const size_t characters = (start.size() - mark) / unit;
  // The character at I as ASCII; a unit of UTF-16 that is none as 0x80.
  const auto at = [&](size_t I) -> char {
    if (!utf16) return start[mark + I];
    const auto first = static_cast<unsigned char>(start[mark + 2 * I]);
    const auto second = static_cast<unsigned char>(start[mark + 2 * I + 1]);
    const unsigned code = big ? (first << 8 | second) : (second << 8 | first);
    return code < 0x80 ? static_cast<char>(code) : '\x80';
  };
  constexpr std::string_view opening = "<?xml";
  for (; FScanned < std::min(characters, opening.size()); ++FScanned)
    if (at(FScanned) != opening[FScanned]) return true;  // no declaration
  if (characters <= opening.size()) return false;
  // Up to the first character that no declaration holds, or its end: the
  // characters held move up over those left out (Bytes then holds FScanned
  // characters before the next one to look at).
  size_t next = FScanned;
  bool done = false;
  for (; next < characters; ++next) {
    const char c = at(next);
    if (c == '>' || !InDeclaration(c)) {
      done = true;
      break;
    }
    if (FRuns.Keep(c)) {
      for (size_t k = 0; k < unit && next != FScanned; ++k) Bytes[mark + unit * FScanned + k] = Bytes[mark + unit * next + k];
      ++FScanned;
      continue;
    }
    FLeftOut += 1;
    if (!LeftOut.empty() && LeftOut.back().first == FScanned) LeftOut.back().second = FLeftOut;
    else LeftOut.emplace_back(FScanned, FLeftOut);
  }
  Bytes.erase(mark + unit * FScanned, unit * (next - FScanned));
  return done;
}

TTextFault Utf8Fault(std::string_view Text) {
  // Most text is printable ASCII, tabs and line breaks: eight bytes at a
  // time where none is below 0x20 or above 0x7F, the others one by one.
  constexpr uint64_t highs = 0x8080808080808080, blanks = 0x2020202020202020;
  const auto plain = [](unsigned char C) { return (C >= 0x20 && C < 0x80) || C == 0x09 || C == 0x0A || C == 0x0D; };
  size_t i = 0;
  bool other = false;
  for (; i + 8 <= Text.size() && !other; i += 8) {
    uint64_t word;
    std::memcpy(&word, Text.data() + i, 8);
    if (((word | ((word - blanks) & ~word)) & highs) == 0) continue;
    for (size_t k = i; k < i + 8; ++k) other = other || !plain(static_cast<unsigned char>(Text[k]));
  }
  for (; i < Text.size() && !other; ++i) other = !plain(static_cast<unsigned char>(Text[i]));
  if (!other) return TTextFault::None;
  if (!IsWellFormedUtf8(Text)) return TTextFault::Malformed;
  return IsXmlUtf8(Text) ? TTextFault::None : TTextFault::Character;
}

TTextFault TextFault(std::string_view Text, TEncoding Encoding) {
  if (Encoding == TEncoding::Ascii &&
      std::any_of(Text.begin(), Text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }))
    return TTextFault::Malformed;
  return Utf8Fault(Text);
}

std::optional<TSyntaxFault> SyntaxFault(std::string_view Text) {
  pugi::xml_document scratch;
  return ParseSyntax(scratch, Text);
}

std::string SyntaxFaultMessage(const TSyntaxFault& Fault) {
  return "XML parse error: " + Fault.Description + " at offset " + std::to_string(Fault.Offset);
}

void RaiseTextFault(TTextFault Fault, TEncoding Encoding) {
  if (Fault != TTextFault::Malformed) ParseError("a character outside the XML ranges");
  if (Encoding == TEncoding::Utf16LE || Encoding == TEncoding::Utf16BE)
    ParseError("UTF-16 text of an odd number of bytes");
  if (Encoding == TEncoding::Ascii) ParseError("the text is not valid US-ASCII");
  ParseError("the text is not valid UTF-8");
}

}  // namespace vxXmlText
