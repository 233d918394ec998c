// The import's reader of an export document, a block at a time: the bytes
// decoded to UTF-8 as the document parser decodes them, split at the tags,
// and each node's own part read by the document parser and the export
// document's content reader.
#include "configstore/internal/vxConfigManagerImportReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "configstore/vxConfigManager.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxRuntime.h"

namespace {

constexpr size_t BlockSize = 64 * 1024;

[[noreturn]] void ParseError(const std::string& What) { throw EDOMParseError(("XML parse error: " + What).c_str()); }

bool IsBlank(std::string_view Text) { return Text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The name of the element a start or end tag stands for.
std::string TagName(std::string_view Tag) {
  const size_t from = Tag.starts_with("</") ? 2 : 1;
  size_t to = from;
  for (; to < Tag.size(); ++to) {
    const char c = Tag[to];
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
  }
  return std::string(Tag.substr(from, to - from));
}

bool IsEmptyElement(std::string_view Tag) { return Tag.size() >= 2 && Tag[Tag.size() - 2] == '/'; }

// Node elements as the content reader tells them: the name trimmed and
// upper-cased (only an ASCII name can be "NODE" so).
bool IsNode(std::string_view Name) {
  if (Name == "Node") return true;
  if (Name.size() != 4) return false;
  std::string upper(Name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "NODE";
}

// The encoding the XML declaration at the start of Bytes names, lower-cased;
// empty without one.
std::string DeclaredEncoding(std::string_view Bytes) {
  if (!Bytes.starts_with("<?xml")) return {};
  const std::string_view declaration = Bytes.substr(0, Bytes.find("?>"));
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  const size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string_view::npos) return {};
  const size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return {};
  std::string name(declaration.substr(open + 1, close - open - 1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// ---- The plain form of a node's part ------------------------------------------------
// What the export writes: ASCII names, attributes as Name="value" after one
// blank or more, values and texts without references, line breaks, tabs
// or '>' in texts. Only in that form do the attributes and texts stand in
// the part as the document parser would give them; anything else is left
// to the parser, whose rules (and errors) then hold.

bool IsNameStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C == ':'; }
bool IsNameChar(char C) { return IsNameStart(C) || (C >= '0' && C <= '9') || C == '-' || C == '.'; }

// Reads the start tag at Text's front in the plain form, its attributes
// appended to Attributes (those from From on are its own); false for
// anything else, an attribute named twice too.
template <class TAttribute>
bool PlainStartTag(std::string_view& Text, std::string_view& Name, bool& Empty, std::vector<TAttribute>& Attributes,
                   size_t From) {
  const char* at = Text.data();
  const char* const end = at + Text.size();
  // The name from at on; empty when none stands there.
  const auto name = [&]() -> std::string_view {
    const char* const from = at;
    if (at == end || !IsNameStart(*at)) return {};
    while (++at != end && IsNameChar(*at)) {
    }
    return {from, static_cast<size_t>(at - from)};
  };
  if (at == end || *at++ != '<') return false;
  Name = name();
  if (Name.empty()) return false;
  for (;;) {
    if (at == end) return false;
    if (*at == '>' || (*at == '/' && at + 1 != end && at[1] == '>')) {
      Empty = *at == '/';
      at += Empty ? 2 : 1;
      Text.remove_prefix(static_cast<size_t>(at - Text.data()));
      return true;
    }
    if (*at != ' ') return false;
    while (at != end && *at == ' ') ++at;
    if (at != end && (*at == '>' || *at == '/')) continue;
    const std::string_view attribute = name();
    if (attribute.empty() || at == end || *at != '=') return false;
    if (++at == end || (*at != '"' && *at != '\'')) return false;
    const char quote = *at++;
    const char* const value = at;
    for (; at != end && *at != quote; ++at)
      if (*at == '<' || *at == '&' || *at == '\t' || *at == '\n' || *at == '\r') return false;
    if (at == end) return false;
    for (size_t i = From; i < Attributes.size(); ++i)
      if (Attributes[i].Name == attribute) return false;
    Attributes.push_back({attribute, std::string_view(value, static_cast<size_t>(at - value))});
    ++at;
  }
}

// Printable ASCII, tabs and line breaks only: other characters are the
// parser's to check.
bool IsPlainText(std::string_view Text) {
  const auto plain = [](char C) {
    const auto u = static_cast<unsigned char>(C);
    return u < 0x80 && (u >= 0x20 || C == '\t' || C == '\n' || C == '\r');
  };
  // Eight bytes at a time where none is below 0x20 or above 0x7F.
  constexpr uint64_t highs = 0x8080808080808080, blanks = 0x2020202020202020;
  size_t i = 0;
  for (; i + 8 <= Text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, Text.data() + i, 8);
    if (((word | ((word - blanks) & ~word)) & highs) == 0) continue;
    for (size_t k = i; k < i + 8; ++k)
      if (!plain(Text[k])) return false;
  }
  for (; i < Text.size(); ++i)
    if (!plain(Text[i])) return false;
  return true;
}

ustring Widened(std::string_view Ascii) { return ustring(Ascii.begin(), Ascii.end()); }

}  // namespace

TImportReader::TImportReader(const ustring& FileName, ustring& InfoText, bool Plain)
    : FInfoText(InfoText), FPlain(Plain) {
  FFile.open(WideToUtf8(FileName), std::ios::binary);
  if (!FFile) {
    const int error = errno;
    throw EOSError(u"cannot read file " + FileName + u" (" + Utf8ToWide(vxExceptions::ErrnoText(error)) + u")", error);
  }
  // The encoding, from the first block: a byte order mark, UTF-16 by its
  // first character, or the one the declaration names.
  FRaw.resize(BlockSize);
  FFile.read(FRaw.data(), static_cast<std::streamsize>(FRaw.size()));
  FRaw.resize(static_cast<size_t>(FFile.gcount()));
  if (FFile.bad()) throw EOSError(u"cannot read file " + FileName, 0);
  FEnd = FRaw.size() < BlockSize;
  const std::string_view start = FRaw;
  if (start.starts_with("\xEF\xBB\xBF")) {
    FRaw.erase(0, 3);
  } else if (start.starts_with("\xFF\xFE") || start.starts_with(std::string_view("<\0", 2))) {
    FEncoding = TEncoding::Utf16LE;
    if (start.starts_with("\xFF\xFE")) FRaw.erase(0, 2);
  } else if (start.starts_with("\xFE\xFF") || start.starts_with(std::string_view("\0<", 2))) {
    FEncoding = TEncoding::Utf16BE;
    if (start.starts_with("\xFE\xFF")) FRaw.erase(0, 2);
  } else {
    const std::string declared = DeclaredEncoding(start);
    if (declared == "iso-8859-1" || declared == "latin1" || declared == "latin-1")
      FEncoding = TEncoding::Latin1;
    else if (declared == "windows-1252" || declared == "cp1252")
      FEncoding = TEncoding::Windows1252;
    else if (!declared.empty() && declared != "utf-8" && declared != "utf8" && declared != "us-ascii" &&
             declared != "ascii")
      ParseError("unsupported encoding '" + declared.substr(0, 64) + "'");
  }
  Decode({}, FEnd);
  ReadProlog();
  ReadRoot();
}

// ---- The decoded text ----------------------------------------------------------------

void TImportReader::Decode(std::string_view Bytes, bool Last) {
  FRaw += Bytes;
  switch (FEncoding) {
    case TEncoding::Utf8:
      FBuffer += FRaw;
      FRaw.clear();
      return;
    case TEncoding::Latin1: {
      ustring text(FRaw.size(), u'\0');  // each byte is its code point
      for (size_t i = 0; i < FRaw.size(); ++i) text[i] = static_cast<unsigned char>(FRaw[i]);
      FBuffer += WideToUtf8(text);
      FRaw.clear();
      return;
    }
    case TEncoding::Windows1252:
      FBuffer += WideToUtf8(AnsiToWide(FRaw));
      FRaw.clear();
      return;
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
      const bool little = FEncoding == TEncoding::Utf16LE;
      if (Last && FRaw.size() % 2 != 0) ParseError("UTF-16 text of an odd number of bytes");
      ustring text(FRaw.size() / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i) {
        const auto lo = static_cast<unsigned char>(FRaw[2 * i + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(FRaw[2 * i + (little ? 1 : 0)]);
        text[i] = static_cast<char16_t>(lo | (hi << 8));
      }
      // A pair cut by the block's end waits for its second half.
      size_t keep = FRaw.size() % 2;
      if (!Last && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        text.pop_back();
        keep += 2;
      }
      if (!TXMLDocument::IsValidText(text)) ParseError("a character outside the XML ranges");
      FBuffer += WideToUtf8(text);
      FRaw.erase(0, FRaw.size() - keep);
      return;
    }
  }
}

bool TImportReader::Fill(size_t Count) {
  while (FBuffer.size() - FPos < Count) {
    if (FEnd) return false;
    if (FPos >= BlockSize) {
      FBuffer.erase(0, FPos);
      FPos = 0;
    }
    std::string block(BlockSize, '\0');
    FFile.read(block.data(), static_cast<std::streamsize>(block.size()));
    block.resize(static_cast<size_t>(FFile.gcount()));
    if (FFile.bad()) throw EOSError(u"cannot read the document", 0);
    FEnd = block.size() < BlockSize;
    Decode(block, FEnd);
  }
  return true;
}

bool TImportReader::StartsWith(std::string_view Text) {
  return Fill(Text.size()) && std::string_view(FBuffer).substr(FPos, Text.size()) == Text;
}

void TImportReader::ReadUntil(std::string_view Stop, std::string& Out) {
  for (;;) {
    const size_t found = FBuffer.find(Stop, FPos);
    if (found != std::string::npos) {
      Out.append(FBuffer, FPos, found + Stop.size() - FPos);
      FPos = found + Stop.size();
      return;
    }
    // All but what could be the beginning of Stop.
    const size_t keep = std::min(Stop.size() - 1, FBuffer.size() - FPos);
    Out.append(FBuffer, FPos, FBuffer.size() - FPos - keep);
    FPos = FBuffer.size() - keep;
    if (!Fill(keep + 1)) ParseError("the document ends inside a markup of its own");
  }
}

void TImportReader::ReadTag(std::string& Out) {
  // A ">" inside a quoted attribute value ends nothing.
  char quote = 0;
  for (;;) {
    if (!Fill(1)) ParseError("the document ends inside a tag");
    const char* const data = FBuffer.data();
    const size_t size = FBuffer.size();
    for (size_t i = FPos; i < size;) {
      if (quote) {
        const void* close = std::memchr(data + i, quote, size - i);
        if (!close) break;
        i = static_cast<size_t>(static_cast<const char*>(close) - data) + 1;
        quote = 0;
        continue;
      }
      const char c = data[i++];
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        Out.append(FBuffer, FPos, i - FPos);
        FPos = i;
        return;
      }
    }
    Out.append(FBuffer, FPos, size - FPos);
    FPos = size;
  }
}

TImportReader::TToken TImportReader::Read(std::string& Out) {
  Out.clear();
  if (!Fill(1)) return TToken::End;
  if (FBuffer[FPos] != '<') {
    for (;;) {
      const size_t open = FBuffer.find('<', FPos);
      const size_t to = open == std::string::npos ? FBuffer.size() : open;
      Out.append(FBuffer, FPos, to - FPos);
      FPos = to;
      if (open != std::string::npos || !Fill(1)) return TToken::Text;
    }
  }
  // Most markup is a tag: the character after "<" tells which.
  const char second = Fill(2) ? FBuffer[FPos + 1] : '\0';
  if (second == '/') {
    ReadTag(Out);
    return TToken::EndTag;
  }
  if (second != '!' && second != '?') {
    ReadTag(Out);
    return TToken::StartTag;
  }
  if (StartsWith("<!--")) {
    ReadUntil("-->", Out);
    return TToken::Markup;
  }
  if (StartsWith("<![CDATA[")) {
    ReadUntil("]]>", Out);
    return TToken::Markup;
  }
  if (second == '?') {
    ReadUntil("?>", Out);
    return TToken::Markup;
  }
  ParseError("a document type declaration is refused");
}

// Refuses an element at Depth below the open contents and nodes deeper
// than the document parser takes (the document element is level 1).
void TImportReader::CheckDepth(size_t Depth) const {
  if (1 + FFrames.size() + Depth > static_cast<size_t>(TXMLDocument::MaxDepth))
    ParseError("the elements nest too deep");
}

// Appends the rest of the element whose start tag Out ends with.
void TImportReader::Collect(std::string& Out) {
  CheckDepth(1);
  // An element holding text only, most of them, at once: its text and its
  // end tag where the block holds them.
  if (const size_t open = FBuffer.find('<', FPos); open != std::string::npos) {
    const std::string name = TagName(Out);
    const size_t close = open + 2 + name.size();
    if (close < FBuffer.size() && FBuffer[open + 1] == '/' && FBuffer.compare(open + 2, name.size(), name) == 0 &&
        FBuffer[close] == '>') {
      Out.append(FBuffer, FPos, close + 1 - FPos);
      FPos = close + 1;
      return;
    }
  }
  std::string token;
  for (size_t depth = 1; depth > 0;) {
    switch (Read(token)) {
      case TToken::End:
        ParseError("the document ends inside an element");
      case TToken::StartTag:
        CheckDepth(depth + 1);
        if (!IsEmptyElement(token)) ++depth;
        break;
      case TToken::EndTag:
        --depth;
        break;
      default:
        break;
    }
    Out += token;
  }
}

// ---- Around and in the document element ----------------------------------------------

void TImportReader::ReadProlog() {
  std::string token;
  for (;;) {
    switch (Read(token)) {
      case TToken::End:
        ParseError("no document element");
      case TToken::Text:
        if (!IsBlank(token)) ParseError("text before the document element");
        break;
      case TToken::Markup:
        if (token.starts_with("<![CDATA[")) ParseError("a CDATA section before the document element");
        break;
      case TToken::EndTag:
        ParseError("an end tag before the document element");
      case TToken::StartTag:
        FRootName = TagName(token);
        FRootOpen = !IsEmptyElement(token);
        FRootTag = std::move(token);
        return;
    }
  }
}

// A Content start tag opens the frame its content is read in.
bool TImportReader::OpensContent(std::string& Token) {
  if (TagName(Token) != "Content") return false;
  TFrame& content = FFrames.emplace_back();
  content.Empty = IsEmptyElement(Token);
  content.Name = "Content";
  content.StartTag = std::move(Token);
  return true;
}

void TImportReader::CloseRoot(const std::string& Token) {
  if (TagName(Token) != FRootName) ParseError("the end tag " + Token + " does not close <" + FRootName + ">");
  FRootOpen = false;
}

void TImportReader::ReadRoot() {
  // The header: the document element's start tag and what stands before
  // its first content.
  std::string header = std::move(FRootTag), token;
  while (FRootOpen && FFrames.empty()) {
    switch (Read(token)) {
      case TToken::End:
        ParseError("the document ends inside an element");
      case TToken::StartTag:
        if (OpensContent(token)) continue;
        if (!IsEmptyElement(token)) Collect(token);
        break;
      case TToken::EndTag:
        CloseRoot(token);
        break;
      default:
        break;
    }
    header += token;
  }
  if (FRootOpen) header += "</" + FRootName + ">";
  FHeader.LoadFromXML(header);
  if (!FRootOpen) ReadEpilog();
}

void TImportReader::ReadEpilog() {
  // After the document element: blanks, comments and processing
  // instructions only.
  std::string token;
  for (;;) {
    switch (Read(token)) {
      case TToken::End:
        return;
      case TToken::Text:
        if (!IsBlank(token)) ParseError("text after the document element");
        break;
      case TToken::Markup:
        if (token.starts_with("<![CDATA[")) ParseError("a CDATA section after the document element");
        break;
      default:
        ParseError("an element after the document element");
    }
  }
}

bool TImportReader::Next(TItem& Item, TvxExportFormatVersion FormatVersion, const TContentKey& ContentKey) {
  std::string token;
  for (;;) {
    if (FFrames.empty()) {
      if (!FRootOpen) return false;
      // Between contents: what the content reader does not read is still
      // checked as the document parser would.
      switch (Read(token)) {
        case TToken::End:
          ParseError("the document ends inside an element");
        case TToken::Text:
          if (!IsBlank(token)) TXMLDocument().LoadFromXML("<r>" + token + "</r>");
          break;
        case TToken::Markup:
          if (token.starts_with("<![CDATA[")) TXMLDocument().LoadFromXML("<r>" + token + "</r>");
          break;
        case TToken::StartTag:
          if (OpensContent(token)) break;
          if (!IsEmptyElement(token)) Collect(token);
          TXMLDocument().LoadFromXML(token);
          break;
        case TToken::EndTag:
          CloseRoot(token);
          ReadEpilog();
          return false;
      }
      continue;
    }
    TFrame& top = FFrames.back();
    if (top.Empty) {
      Tell(top, Item, FormatVersion, ContentKey);
      FFrames.pop_back();
      return true;
    }
    switch (Read(token)) {
      case TToken::End:
        ParseError("the document ends inside an element");
      case TToken::Text:
      case TToken::Markup:
        top.Part += token;
        break;
      case TToken::StartTag: {
        const std::string name = TagName(token);
        if (!IsNode(name)) {
          CheckDepth(1);
          if (!IsEmptyElement(token)) Collect(token);
          top.Part += token;
          top.Pending = true;
          break;
        }
        CheckDepth(1);
        // The node's own part so far before its child.
        const bool tell = !top.Told || top.Pending;
        if (tell) Tell(top, Item, FormatVersion, ContentKey);
        TFrame& child = FFrames.emplace_back();
        child.Empty = IsEmptyElement(token);
        child.Name = name;
        child.StartTag = std::move(token);
        if (tell) return true;
        break;
      }
      case TToken::EndTag: {
        if (TagName(token) != top.Name) ParseError("the end tag " + token + " does not close <" + top.Name + ">");
        const bool tell = !top.Told || top.Pending;
        if (tell) Tell(top, Item, FormatVersion, ContentKey);
        FFrames.pop_back();
        if (tell) return true;
        break;
      }
    }
  }
}

bool TImportReader::ReadPlain(const TFrame& Frame) {
  FPlainAttributes.clear();
  FPlainProperties.clear();
  if (!FPlain || !IsPlainText(Frame.StartTag) || !IsPlainText(Frame.Part)) return false;
  std::string_view tag = Frame.StartTag, name;
  bool empty = false;
  if (!PlainStartTag(tag, name, empty, FPlainAttributes, 0) || !tag.empty() || empty != Frame.Empty) return false;
  FPlainOwn = FPlainAttributes.size();
  std::string_view part = Frame.Part;
  for (;;) {
    // Blanks between the elements carry nothing.
    part.remove_prefix(std::min(part.find_first_not_of(" \t\r\n"), part.size()));
    if (part.empty()) return true;
    const size_t from = FPlainAttributes.size();
    if (!PlainStartTag(part, name, empty, FPlainAttributes, from) || name != "Property") return false;
    std::string_view text;
    if (!empty) {
      size_t end = 0;
      for (; end < part.size() && part[end] != '<'; ++end)
        if (part[end] == '&' || part[end] == '>' || part[end] == '\r') return false;
      if (end == part.size()) return false;
      text = part.substr(0, end);
      part.remove_prefix(end);
      if (!part.starts_with("</Property>")) return false;
      part.remove_prefix(std::string_view("</Property>").size());
    }
    FPlainProperties.push_back({from, FPlainAttributes.size(), text});
  }
}

void TImportReader::Tell(TFrame& Frame, TItem& Item, TvxExportFormatVersion FormatVersion,
                         const TContentKey& ContentKey) {
  const bool plain = ReadPlain(Frame);
  TXMLNode element;
  if (!plain) {
    FPart.LoadFromXML(Frame.Empty ? Frame.StartTag : Frame.StartTag + Frame.Part + "</" + Frame.Name + ">");
    element = FPart.DocumentElement();
  }
  // An attribute of the plain part's attributes [From, To).
  const auto plainAttribute = [&](size_t From, size_t To, std::string_view Name) -> const TPlainAttribute* {
    for (size_t i = From; i < To; ++i)
      if (FPlainAttributes[i].Name == Name) return &FPlainAttributes[i];
    return nullptr;
  };
  const auto ownAttribute = [&](std::string_view Name) {
    if (!plain) return element.GetAttribute(Utf8ToWide(Name)).value_or(ustring());
    const TPlainAttribute* found = plainAttribute(0, FPlainOwn, Name);
    return found ? Widened(found->Value) : ustring();
  };
  if (!Frame.Told) {
    if (&Frame == &FFrames.front()) {
      Frame.Key = ContentKey(ownAttribute("RootNode"));
    } else {
      // A name is taken as written: blanks are characters of it.
      TFrame& parent = FFrames[static_cast<size_t>(&Frame - FFrames.data()) - 1];
      const ustring name = ownAttribute("Name");
      if (name.empty())
        throw Exception(u"a Node element below the configuration node " + TvxConfigManager::Convert2VisKey(parent.Key) +
                        u" has no name");
      Frame.Key = parent.Key + name + u"/";
      if (!parent.Nodes.insert(Frame.Key).second)
        throw Exception(u"the document names the configuration node " + TvxConfigManager::Convert2VisKey(Frame.Key) +
                        u" twice");
    }
  }
  const auto named = [&](const ustring& Name) {
    return u"the document names the property " + Name + u" of the configuration node " +
           TvxConfigManager::Convert2VisKey(Frame.Key) + u" twice";
  };
  if (plain) {
    // As the content reader reads the element: each property in turn, a
    // name met twice in it refused.
    Item.Properties.clear();
    Item.Properties.reserve(FPlainProperties.size());
    Item.ValueTexts.resize(FPlainProperties.size());
    // The names met in this part; a node's first part meets them first.
    std::unordered_set<ustring> again;
    std::unordered_set<ustring>& names = Frame.Told ? again : Frame.Properties;
    for (const TPlainProperty& property : FPlainProperties) {
      const auto attribute = [&](std::string_view Name) {
        const TPlainAttribute* found = plainAttribute(property.From, property.To, Name);
        return found ? Widened(found->Value) : ustring();
      };
      vxExportDocument::TPropertyElement& parts = FPlainElement;
      parts.Name = attribute("Name");
      parts.DataType = attribute("DataType");
      parts.User = attribute("User");
      parts.Date = attribute("Date");
      if (const TPlainAttribute* compressed = plainAttribute(property.From, property.To, "Compressed"))
        parts.Compressed = Widened(compressed->Value);
      else
        parts.Compressed.reset();
      parts.Text = Widened(property.Text);
      Item.Properties.push_back(vxExportDocument::ReadProperty(parts, FormatVersion, true, FTypes,
                                                               &Item.ValueTexts[Item.Properties.size()]));
      if (!names.insert(TvxConfigManager::TrimKey(Item.Properties.back().Name)).second)
        throw Exception(named(Item.Properties.back().Name));
    }
  } else {
    std::vector<vxExportDocument::TContentItem> items = vxExportDocument::ReadContent(
        element, Frame.Key, FormatVersion, vxExportDocument::TPropertyReading::Values, FInfoText);
    Item.Properties = std::move(items.at(0).Properties);
    Item.ValueTexts.clear();
  }
  Item.Key = Frame.Key;
  Item.RootNode = !Frame.Told && &Frame == &FFrames.front();
  Item.Again = Frame.Told;
  if (!plain || Frame.Told)
    for (const vxExportDocument::TDocumentProperty& property : Item.Properties)
      if (!Frame.Properties.insert(TvxConfigManager::TrimKey(property.Name)).second)
        throw Exception(named(property.Name));
  Frame.Told = true;
  Frame.Pending = false;
  Frame.Part.clear();
}
