// The export document: its header and hash, the writer of its elements in
// each format version, and the reader of its header and content.
#include "configstore/vxExportDocument.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "configstore/vxConfigManager.h"
#include "core/vxConversion.h"
#include "core/vxDateTimeParse.h"
#include "core/vxDateTimeStamps.h"
#include "core/vxMD5.h"
#include "core/vxStringsIds.h"
#include "core/vxToolsEvo2.h"
#include "core/vxTypesValues.h"
#include "core/vxVersionTools.h"
#include "foundation/vxBase64.h"
#include "platform/text/vxBase64Codec.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxRuntime.h"

namespace vxExportDocument {

namespace {

constexpr char16_t BinaryType[] = u"BINARY";
constexpr TVarType DateVarType = 7;
constexpr TVarType UnknownVarType = 13;

ustring Attribute(const TXMLNode& Node, std::u16string_view Name) {
  if (Node.IsNil()) return {};
  std::optional<ustring> value = Node.GetAttribute(Name);
  return value ? std::move(*value) : ustring();
}

// Every LF of Text becomes CR LF, unless it holds a CR LF pair already: in
// place (UTF-16 or UTF-8), each character moved once.
template <class TText>
void ToCrLf(TText& Text) {
  using TChar = typename TText::value_type;
  const TChar pair[] = {TChar('\r'), TChar('\n')};
  if (Text.find(pair, 0, 2) != TText::npos) return;
  const auto lines = static_cast<size_t>(std::count(Text.begin(), Text.end(), TChar('\n')));
  if (lines == 0) return;
  size_t from = Text.size(), to = from + lines;
  Text.resize(to);
  while (from > 0) {
    const TChar c = Text[--from];
    Text[--to] = c;
    if (c == TChar('\n')) Text[--to] = TChar('\r');
  }
}

ustring WithCrLf(ustring Text) {
  ToCrLf(Text);
  return Text;
}

// The text of a format 1.2 document: its characters are the UTF-8 bytes of
// the text, each taken as a Windows-1252 character. A text that is no such
// thing (a UTF-16 file writes its texts as they are) stays as it is.
ustring FromLegacy(const ustring& Text) {
  const std::string bytes = WideToAnsi(Text);
  if (AnsiToWide(bytes) != Text || !IsUtf8(bytes)) return Text;
  return Utf8ToWide(bytes);
}

bool IsTextType(const ustring& DataType) {
  return DataType == u"UCS2STR" || DataType == u"USTRARG" || DataType == u"STRING" || DataType == u"UCS4STR";
}

// Element names of the content compare trimmed and upper-cased (the names
// the export writes are taken as they stand).
enum class TElement { Node, Property, Info, Other };
TElement ElementKind(const TXMLNode& Node) {
  ustring name = Node.NodeName();
  if (name == u"Property") return TElement::Property;
  if (name == u"Node") return TElement::Node;
  name = UpperStrW(vxRuntime::Trim(name));
  if (name == u"PROPERTY") return TElement::Property;
  if (name == u"NODE") return TElement::Node;
  if (name == u"INFO") return TElement::Info;
  return TElement::Other;
}

std::vector<TXMLNode> ChildElements(const TXMLNode& Node) {
  std::vector<TXMLNode> result;
  for (const TXMLNode& child : Node.ChildNodes())
    if (child.NodeType() == ntElement) result.push_back(child);
  return result;
}

// A Property element of the document read: its parts, its text only when
// the values are read (the text of an element holding more raises).
TDocumentProperty ReadProperty(const TXMLNode& Element, TvxExportFormatVersion FormatVersion, bool WithValues,
                               TTypeCodes& Types) {
  CheckFormatVersion(FormatVersion);
  TPropertyElement parts = PropertyElement(Element);
  if (WithValues) parts.Text = WideToUtf8(Element.Text());
  return vxExportDocument::ReadProperty(std::move(parts), FormatVersion, WithValues, Types);
}

// Attributes as a saved document writes them.
void AppendAttributes(std::string& Out, const std::vector<std::pair<const char16_t*, ustring>>& Attributes) {
  for (const auto& [name, value] : Attributes) {
    Out += ' ';
    // The attribute names of the document are ASCII.
    for (const char16_t* c = name; *c != u'\0'; ++c) Out += static_cast<char>(*c);
    Out += "=\"";
    vxXmlText::AppendEscaped(Out, std::u16string_view(value), true);
    Out += '"';
  }
}

// Ends the open elements below the one at Depth as an indented save ends
// them: an element without children as an empty one, the others on a line
// of their own.
void CloseElements(std::string& Out, std::vector<std::pair<const char*, bool>>& Open, size_t Depth) {
  while (Open.size() > Depth + 1) {
    const auto [name, hasChildren] = Open.back();
    Open.pop_back();
    if (!hasChildren) {
      Out += "/>";
      continue;
    }
    Out += '\n';
    Out.append(2 * Open.size(), ' ');
    Out += "</";
    Out += name;
    Out += '>';
  }
}

}  // namespace

// ---- Names and texts ----------------------------------------------------------

ustring DateText(TDateTime Value) { return TvxDateTime::DateTimeToISOStr(Value); }

TDateTime ReadDateText(const ustring& Text) {
  // The ISO reader takes the written form in place (every property of a
  // document carries one) and any other with the same formats.
  return Text.empty() ? 0 : TvxDateTime::StrToDateTime_ISO(Text);
}

namespace {

// Whether Text is a date and time of the form "yyyy-mm-dd hh:nn:ss",
// years 1900 to 9999, a time other than midnight: the form in which a
// date with both parts is written.
template <class TChar>
bool IsDateTimeText(std::basic_string_view<TChar> Text) {
  if (Text.size() != 19 || Text[4] != '-' || Text[7] != '-' || Text[10] != ' ' || Text[13] != ':' ||
      Text[16] != ':')
    return false;
  const auto number = [&](size_t From, size_t Digits) {
    int value = 0;
    for (size_t i = From; i < From + Digits; ++i) {
      if (Text[i] < '0' || Text[i] > '9') return -1;
      value = value * 10 + (Text[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (year < 1900 || month < 1 || month > 12 || day < 1) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  if (hour == 0 && minute == 0 && second == 0) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// TypedTextAsStored of UTF-16 or UTF-8 text (it looks at ASCII only).
template <class TChar>
bool TypedTextAsStoredIn(std::basic_string_view<TChar> Text, TVarType Type) {
  const auto is = [&](std::string_view Word) { return std::equal(Text.begin(), Text.end(), Word.begin(), Word.end()); };
  switch (Type) {
    case varEmpty:  // the empty text stays empty, any other one a text
    case varNull:
    case varOleStr:
    case varString:
    case varUString:
    case varStrArg:
    case varUStrArg:
    case varUnknown:  // a type name not known: the text
      return true;
    case varBoolean:
      return is("True") || is("False");
    case varDate:
      return IsDateTimeText(Text);
    default:
      break;
  }
  if (!vxVariant::IsSignedIntegerKind(Type)) return false;
  const size_t sign = !Text.empty() && Text[0] == '-' ? 1 : 0;
  const size_t digits = Text.size() - sign;
  // Up to 18 digits, no leading zero, no "-0".
  if (digits == 0 || digits > 18 || (Text[sign] == '0' && (digits > 1 || sign == 1))) return false;
  return std::all_of(Text.begin() + static_cast<std::ptrdiff_t>(sign), Text.end(),
                     [](TChar c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Whether a stored text of the type is its own typed text (reading it as
// the type and writing it back gives it again): texts of the string
// types, integers in their shortest decimal form, "True" and "False",
// dates with a time in the stored form. Other numbers and texts are read
// and written.
bool TypedTextAsStored(const ustring& Text, TVarType Type) {
  return TypedTextAsStoredIn(std::u16string_view(Text), Type);
}

bool TypedTextAsStored(std::string_view Text, TVarType Type) { return TypedTextAsStoredIn(Text, Type); }

std::string PackageHash(const ustring& Name, const ustring& Version, const ustring& Id, const ustring& Date) {
  return TvxMD5::GetMD5FromString(WideToUtf8(Name + Version + Id + Date));
}

// ---- Writing -------------------------------------------------------------------

TDocumentWriter::TDocumentWriter(TvxExportFormatVersion FormatVersion, TCharEncodeType Encoding,
                                 bool IncludeChangeInfos)
    : FFormatVersion(FormatVersion == vxEFV_V1_2 || FormatVersion == vxEFV_V1_3 || FormatVersion == vxEFV_V1_4
                         ? FormatVersion
                         : vxEFV_V1_5),
      FEncoding(Encoding == vxCE_UTF16 ? vxCE_UTF16 : vxCE_UTF8),
      FIncludeChangeInfos(IncludeChangeInfos) {}

void TDocumentWriter::StartNew(const TPackageHeader* Package, const ustring& InfoText,
                               TvxPackageDescriptionType InfoTextType) {
  FNew = true;
  FRootAttributes = {{u"FormatVersion", TvxConfigManager::GetExportFormatVersionStr(FFormatVersion)},
                     {u"Type", Package ? u"Package" : u"Default"}};
  if (Package) {
    FRootAttributes.insert(
        FRootAttributes.end(),
        {{u"PackageName", Package->Name},
         {u"PackageVersion", Package->Version},
         {u"PackageDate", Package->Date},
         {u"PackageId", Package->Id},
         {u"Hash", AnsiToWide(PackageHash(Package->Name, Package->Version, Package->Id, Package->Date))},
         {u"ReleaseRequired", Package->ReleaseRequired}});
  }
  for (const auto& [name, value] : FRootAttributes) vxXmlText::CheckText(value, true);
  if (!InfoText.empty()) {
    FInfoAttributes = {{u"Contains", TvxConfigManager::GetPackageDescriptionTypeStr(InfoTextType)}};
    vxXmlText::CheckText(FInfoAttributes.front().second, true);
    vxXmlText::CheckText(InfoText, false);
    FInfoText = InfoText;
  }
}

TXMLDocument& TDocumentWriter::Document() {
  if (!FNew || FBuilt) return FDocument;
  FBuilt = true;
  TXMLNode root = FDocument.DocumentNode().AddChild(RootElement);
  for (const auto& [name, value] : FRootAttributes) root.SetAttribute(name, value);
  if (!FInfoAttributes.empty()) {
    TXMLNode info = root.AddChild(u"Info");
    for (const auto& [name, value] : FInfoAttributes) info.SetAttribute(name, value);
    info.SetText(FInfoText);
  }
  return FDocument;
}

void TDocumentWriter::Continue(std::string_view Bytes) {
  FDocument.LoadFromXML(Bytes);
  const TXMLNode root = FDocument.DocumentElement();
  if (root.NodeName() != RootElement) throw Exception(u"Unknown XML filetype!");
  // The reader takes every property of the file in the file's own version.
  const TvxExportFormatVersion own = TvxConfigManager::GetExportFormatVersion(Attribute(root, u"FormatVersion"));
  if (own != vxEFV_Unknown) FFormatVersion = own;
}

TXMLNode TDocumentWriter::AddContent(const ustring& RootNode, bool Incomplete) {
  TXMLNode content = Document().DocumentElement().AddChild(u"Content");
  content.SetAttribute(u"RootNode", RootNode);
  if (Incomplete) content.SetAttribute(u"Complete", u"false");
  return content;
}

TXMLNode TDocumentWriter::AddNode(TXMLNode Parent, const ustring& Name, bool Incomplete) {
  TXMLNode node = Parent.AddChild(u"Node");
  node.SetAttribute(u"Name", Name);
  if (Incomplete) node.SetAttribute(u"Complete", u"false");
  return node;
}

ustring TDocumentWriter::Legacy(const ustring& Text) const {
  return FEncoding == vxCE_UTF16 ? Text : AnsiToWide(WideToUtf8(Text));
}

void TDocumentWriter::PropertyParts(const TDocumentProperty& Property, const ustring* ValueText,
                                    TAttributes& Attributes, ustring& Text) const {
  if (FFormatVersion == vxEFV_V1_2) {
    if (ValueText) throw std::logic_error("format 1.2 reads the value itself");
    Attributes = {{u"Name", Legacy(Property.Name)}, {u"DataType", Property.DataType}};
    if (TvxTypes::GetVarTypeFromStr(Property.DataType, UnknownVarType) == DateVarType) {
      TDateTime date = 0;
      try {
        date = TvxTypes::VarToDateTime(Property.Value);
      } catch (const Exception&) {
        // A stored text that reads as no date: the stamp of 0.
      }
      Text = AnsiToWide(TvxDateTime::DateTimeToTimeStampStr(date, false));
    } else if (Property.DataType == BinaryType) {
      Text = TvxTypes::VarToStr(Property.Value);
    } else {
      Text = Legacy(TvxTypes::VarToStrExt(Property.Value));
    }
    return;
  }
  // Into the room the list has (a property at a time while it streams).
  Attributes.resize(2);
  Attributes[0].first = u"Name";
  Attributes[0].second = Property.Name;
  Attributes[1].first = u"DataType";
  Attributes[1].second = Property.DataType;
  if (FIncludeChangeInfos && !Property.User.empty()) {
    Attributes.emplace_back(u"User", Property.User);
    Attributes.emplace_back(u"Date", DateText(Property.Changed));
  }
  if (Property.DataType != BinaryType) {
    if (ValueText) {
      Text.assign(*ValueText);
    } else {
      Text = TvxTypes::VarToStrExt(Property.Value);
    }
    return;
  }
  const std::string bytes =
      TvxBase64::Base64ToStr(WideToAnsi(ValueText ? *ValueText : TvxTypes::VarToStr(Property.Value)));
  if (bytes.empty()) return;
  Attributes.emplace_back(u"Compressed", u"true");
  Text = AnsiToWide(TvxBase64::StrToBase64(TvxStrings::CompressString(bytes), false));
}

void TDocumentWriter::AddProperty(TXMLNode Parent, const TDocumentProperty& Property, const ustring* ValueText) {
  TAttributes attributes;
  ustring text;
  PropertyParts(Property, ValueText, attributes, text);
  TXMLNode element = Parent.AddChild(u"Property");
  for (const auto& [name, value] : attributes) element.SetAttribute(name, value);
  element.SetText(text);
}

// ---- Writing in document order ---------------------------------------------------

void TDocumentWriter::StreamOpen(size_t Depth, const char* Name, const TAttributes& Attributes) {
  for (const auto& [name, value] : Attributes) vxXmlText::CheckText(value, true);
  CloseElements(FStream, FOpen, Depth);
  auto& [parent, hasChildren] = FOpen.back();
  if (!hasChildren) FStream += '>';
  hasChildren = true;
  FStream += '\n';
  FStream.append(2 * (Depth + 1), ' ');
  FStream += '<';
  FStream += Name;
  AppendAttributes(FStream, Attributes);
  FOpen.emplace_back(Name, false);
}

void TDocumentWriter::BeginContent(const ustring& RootNode, bool Incomplete) {
  TAttributes attributes{{u"RootNode", RootNode}};
  if (Incomplete) attributes.emplace_back(u"Complete", u"false");
  if (!FNew || FBuilt) {
    FBegun.assign(1, AddContent(RootNode, Incomplete));
    return;
  }
  if (!FStreaming) {
    // The document element and its Info, as a built document saves them.
    FStreaming = true;
    FStream = "<k7Document";
    AppendAttributes(FStream, FRootAttributes);
    FOpen.assign(1, {"k7Document", false});
    if (!FInfoAttributes.empty()) {
      StreamOpen(0, "Info", FInfoAttributes);
      FStream += '>';
      vxXmlText::AppendEscaped(FStream, std::u16string_view(FInfoText), false);
      FStream += "</Info>";
      FOpen.pop_back();
    }
  }
  StreamOpen(0, "Content", attributes);
}

void TDocumentWriter::BeginNode(size_t Depth, const ustring& Name, bool Incomplete) {
  if (!FStreaming) {
    FBegun.resize(Depth);
    FBegun.push_back(AddNode(FBegun.back(), Name, Incomplete));
    return;
  }
  TAttributes attributes{{u"Name", Name}};
  if (Incomplete) attributes.emplace_back(u"Complete", u"false");
  StreamOpen(Depth, "Node", attributes);
  Drain(false);
}

void TDocumentWriter::WriteProperty(const TDocumentProperty& Property, const ustring* ValueText) {
  if (!FStreaming) {
    AddProperty(FBegun.back(), Property, ValueText);
    return;
  }
  // The parts go into room kept from the last property.
  TAttributes& attributes = FPropertyAttributes;
  ustring& text = FPropertyText;
  text.clear();
  PropertyParts(Property, ValueText, attributes, text);
  vxXmlText::CheckText(text, false);
  StreamOpen(FOpen.size() - 1, "Property", attributes);
  FOpen.pop_back();
  if (text.empty()) {
    FStream += "/>";
  } else {
    FStream += '>';
    vxXmlText::AppendEscaped(FStream, std::u16string_view(text), false);
    FStream += "</Property>";
  }
  Drain(false);
}

namespace {

// UTF-8 Text in the legacy form of format 1.2 with a UTF-8 file: each byte
// taken as a character of the system's 8-bit code page (UTF-8 again).
// Byte by byte, so a text may be cut anywhere.
void AppendLegacy(std::string& Out, std::string_view Text) {
  static const std::array<std::string, 128> high = [] {
    std::array<std::string, 128> table;
    for (size_t i = 0; i < table.size(); ++i)
      table[i] = WideToUtf8(AnsiToWide(std::string(1, static_cast<char>(0x80 + i))));
    return table;
  }();
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      Out += c;
    } else {
      Out += high[byte - 0x80];
    }
  }
}

// Each piece of Value in turn, at most a sink's piece long and cut after a
// whole character, until Each gives false (then false).
template <class TEach>
bool ForEachPiece(std::string_view Value, size_t Size, const TEach& Each) {
  for (std::string_view rest = Value; !rest.empty();) {
    size_t cut = std::min(rest.size(), Size);
    while (cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = std::min(rest.size(), Size);
    if (!Each(rest.substr(0, cut))) return false;
    rest.remove_prefix(cut);
  }
  return true;
}

// The bytes a piece of a stored binary value (UTF-8, cut after a whole
// character) decodes to, as the base64 decoding of its 8-bit text gives
// them; false when the piece is no well-formed UTF-8.
bool DecodeStoredPiece(std::string_view Piece, vxBase64Codec::TDecoder& Decoder, std::string& Bytes) {
  if (vxRuntime::IsAscii(Piece)) {
    Decoder.Write(Piece, Bytes);
    return true;
  }
  if (!IsUtf8(Piece)) return false;
  Decoder.Write(WideToAnsi(Utf8ToWide(Piece)), Bytes);
  return true;
}

}  // namespace

bool TDocumentWriter::WriteStoredProperty(std::string_view Name, std::string_view DataType, std::string_view Value,
                                          std::string_view User, TDateTime Changed) {
  if (!FStreaming) return false;
  // Format 1.2 writes the date type's stamp, a "BINARY" value as stored
  // and the other texts in their legacy form; the others compress binary
  // values.
  const bool legacy = FFormatVersion == vxEFV_V1_2;
  if (legacy && TvxTypes::GetVarTypeFromStr(Utf8ToWide(DataType), UnknownVarType) == DateVarType) return false;
  const bool compressed = !legacy && DataType == "BINARY";
  const bool legacyName = legacy && FEncoding != vxCE_UTF16;
  const bool legacyValue = legacyName && DataType != "BINARY";
  // Checked as it stands, then written in its legacy form (whose
  // characters are XML characters where the text's are).
  std::string room;
  const auto escaped = [&](std::string_view Text, bool Legacy, bool Attribute) {
    if (!Legacy) return vxXmlText::AppendEscapedChecked(FStream, Text, Attribute);
    room.clear();
    if (!vxXmlText::AppendEscapedChecked(room, Text, Attribute)) return false;
    room.clear();
    AppendLegacy(room, Text);
    return vxXmlText::AppendEscapedChecked(FStream, room, Attribute);
  };
  // A child of the element begun last, as WriteProperty writes it; each
  // text checked as it is escaped, and taken back when one fails.
  bool& hasChildren = FOpen.back().second;
  const size_t mark = FStream.size();
  const bool hadChildren = hasChildren;
  const auto takeBack = [&] {
    FStream.resize(mark);
    hasChildren = hadChildren;
  };
  // The parts between the texts go in whole (most of the bytes of a
  // property that are not its texts).
  const auto put = [this](std::string_view Part) { FStream.append(Part); };
  using namespace std::string_view_literals;
  put(hasChildren ? "\n"sv : ">\n"sv);
  FStream.append(2 * FOpen.size(), ' ');
  put("<Property Name=\""sv);
  bool written = escaped(Name, legacyName, true);
  put("\" DataType=\""sv);
  written = written && vxXmlText::AppendEscapedChecked(FStream, DataType, true);
  if (written && !legacy && FIncludeChangeInfos && !User.empty()) {
    put("\" User=\""sv);
    written = vxXmlText::AppendEscapedChecked(FStream, User, true);
    put("\" Date=\""sv);
    written = written && vxXmlText::AppendEscapedChecked(FStream, WideToUtf8(DateText(Changed)), true);
  }
  if (written && compressed) {
    // The stored base64 text decoded, compressed and encoded again, a
    // piece at a time: a first pass counts the bytes (the compressed text
    // begins with their number) and checks the text, so that nothing of it
    // goes out when it fails.
    vxBase64Codec::TDecoder counter;
    size_t length = 0;
    written = ForEachPiece(Value, SinkPiece, [&](std::string_view Piece) {
      room.clear();
      if (!DecodeStoredPiece(Piece, counter, room)) return false;
      length += room.size();
      return true;
    });
    if (written && length == 0) {
      put("\"/>"sv);
    } else if (written) {
      put("\" Compressed=\"true\">"sv);
      vxBase64Codec::TEncoder encoder;
      std::optional<TvxStrings::TCompressor> compressor;
      try {
        compressor.emplace(length, [&](std::string_view Bytes) {
          encoder.Write(Bytes, FStream);
          Drain(false);
        });
      } catch (...) {
        takeBack();  // nothing went out yet
        throw;
      }
      vxBase64Codec::TDecoder decoder;
      ForEachPiece(Value, SinkPiece, [&](std::string_view Piece) {
        room.clear();
        DecodeStoredPiece(Piece, decoder, room);
        compressor->Write(room);
        return true;
      });
      compressor->Finish();
      encoder.Finish(FStream);
      put("</Property>"sv);
    }
  } else if (written && Value.empty()) {
    put("\"/>"sv);
  } else if (written && FSink && Value.size() > SinkPiece) {
    // A large value passes to the sink in pieces, never held whole: checked
    // first, so that nothing of it goes out when it fails.
    written = ForEachPiece(Value, SinkPiece, [&](std::string_view Piece) {
      room.clear();
      return vxXmlText::AppendEscapedChecked(room, Piece, false);
    });
    if (written) {
      put("\">"sv);
      ForEachPiece(Value, SinkPiece, [&](std::string_view Piece) {
        if (legacyValue) {
          room.clear();
          AppendLegacy(room, Piece);
          Piece = room;
        }
        vxXmlText::AppendEscapedChecked(FStream, Piece, false);
        Drain(false);
        return true;
      });
      put("</Property>"sv);
    }
  } else if (written) {
    put("\">"sv);
    written = escaped(Value, legacyValue, false);
    put("</Property>"sv);
  }
  if (!written) {
    takeBack();
    return false;
  }
  hasChildren = true;
  Drain(false);
  return true;
}

namespace {

const char* Declaration(bool Utf16) {
  return Utf16 ? "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

// The end of a document written as it goes: the elements still open end as
// a built document's do.
void CloseDocument(std::string& Out, std::vector<std::pair<const char*, bool>>& Open) {
  CloseElements(Out, Open, 0);
  Out += Open.front().second ? "\n</k7Document>\n" : "/>\n";
}

}  // namespace

std::string TDocumentWriter::Encoded(std::string_view Text) const {
  if (FEncoding != vxCE_UTF16) return std::string(Text);
  return WideToUtf16LE(Utf8ToWide(Text));
}

void TDocumentWriter::Drain(bool All) {
  if (!FSink || (!All && FStream.size() < SinkPiece)) return;
  if (!FSinkStarted) {
    FSinkStarted = true;
    const bool utf16 = FEncoding == vxCE_UTF16;
    FSink((utf16 ? "\xFF\xFE" : "") + Encoded(Declaration(utf16)));
  }
  // Every piece ends where a call ended, after a whole character.
  if (FEncoding == vxCE_UTF16) {
    FSink(Encoded(FStream));
  } else {
    FSink(FStream);
  }
  FStream.clear();
}

std::string TDocumentWriter::Save() {
  const bool utf16 = FEncoding == vxCE_UTF16;
  if (!FStreaming)
    return Document().SaveToXML(TXMLSaveOptions{utf16 ? TXMLSaveEncoding::UTF16 : TXMLSaveEncoding::UTF8, true});
  std::string out = Declaration(utf16);
  out += FStream;
  std::vector<std::pair<const char*, bool>> open = FOpen;
  CloseDocument(out, open);
  if (!utf16) return out;
  return "\xFF\xFE" + Encoded(out);
}

void TDocumentWriter::Finish() {
  if (!FSink) return;
  if (!FStreaming) {
    FSink(Save());
    return;
  }
  CloseDocument(FStream, FOpen);
  Drain(true);
}

// ---- Reading -------------------------------------------------------------------

TVarType TTypeCodes::Of(const ustring& DataType) {
  auto found = FCodes.find(DataType);
  if (found == FCodes.end()) found = FCodes.emplace(DataType, TvxTypes::StoredVarType(DataType)).first;
  return found->second;
}

void CheckFormatVersion(TvxExportFormatVersion FormatVersion) {
  if (FormatVersion != vxEFV_V1_2 && FormatVersion != vxEFV_V1_3 && FormatVersion != vxEFV_V1_4 &&
      FormatVersion != vxEFV_V1_5)
    throw Exception(u"unknown k7 import format version");
}

TPropertyElement PropertyElement(const TXMLNode& Element) {
  TPropertyElement parts;
  parts.Name = Attribute(Element, u"Name");
  parts.DataType = Attribute(Element, u"DataType");
  parts.User = Attribute(Element, u"User");
  parts.Date = Attribute(Element, u"Date");
  parts.Compressed = Element.GetAttribute(u"Compressed");
  return parts;
}

TDocumentProperty ReadProperty(TPropertyElement Element, TvxExportFormatVersion FormatVersion, bool WithValues,
                               TTypeCodes& Types, std::optional<std::string>* ValueText) {
  CheckFormatVersion(FormatVersion);
  if (ValueText) ValueText->reset();
  TDocumentProperty property;
  const bool legacy = FormatVersion == vxEFV_V1_2;
  property.Name = legacy ? FromLegacy(Element.Name) : Element.Name;
  // A type name of upper-case letters, digits and '_' (every name the
  // export writes) is taken as it stands.
  const bool plainType = Element.DataType.size() <= TDataTypeStr::Capacity &&
                         std::all_of(Element.DataType.begin(), Element.DataType.end(), [](char16_t C) {
                           return (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') || C == u'_';
                         });
  if (plainType) {
    property.DataType = Element.DataType;
  } else {
    const ustring type = vxRuntime::Trim(Element.DataType);
    property.DataType = (legacy ? type : UpperStrW(type)).substr(0, TDataTypeStr::Capacity);
  }
  if (!legacy) {
    property.User = Element.User;
    property.Changed = ReadDateText(Element.Date);
  }
  if (!WithValues) return property;
  std::string& text = Element.Text;
  if (legacy) {
    property.Value = TvxTypes::StrToVarExt(WithCrLf(FromLegacy(Utf8ToWide(text))), Types.Of(property.DataType));
  } else if (property.DataType != BinaryType) {
    const TVarType type = Types.Of(property.DataType);
    const bool lines = IsTextType(property.DataType);
    if (lines) ToCrLf(text);
    if (!TypedTextAsStored(std::string_view(text), type)) {
      property.Value = TvxTypes::StrToVarExt(Utf8ToWide(text), type);
    } else if (ValueText && lines) {
      // A text is its own value: held once.
      *ValueText = std::move(text);
    } else {
      if (ValueText) *ValueText = text;
      // A date in the written form: the ISO reader takes it in place, as
      // the typed reading's first format would.
      const ustring wide = Utf8ToWide(text);
      property.Value =
          type == varDate ? Variant::FromDate(TvxDateTime::StrToDateTime_ISO(wide)) : TvxTypes::StrToVarExt(wide, type);
    }
  } else {
    // A binary value is stored as the base64 text of its bytes.
    if (Element.Compressed && TvxConversion::StrToBool(*Element.Compressed)) {
      const std::string packed = TvxBase64::Base64ToStr(WideToAnsi(Utf8ToWide(text)));
      text = TvxBase64::StrToBase64(TvxStrings::DecompressString(packed), false);
    }
    if (ValueText)
      *ValueText = std::move(text);
    else
      property.Value = Variant(Utf8ToWide(text));
  }
  return property;
}

THeaderState ReadHeader(const TXMLDocument& Document, Tk7PackageInformation& Info) {
  const TXMLNode root = Document.DocumentElement();
  if (root.IsNil() || root.NodeName() != RootElement) return THeaderState::UnknownFileType;
  const ustring id = Attribute(root, u"PackageId");
  const ustring version = Attribute(root, u"PackageVersion");
  Info.Id = TIdType(std::u16string_view(id).substr(0, TIdType::Capacity));
  Info.Hash = TIdType(std::u16string_view(Attribute(root, u"Hash")).substr(0, TIdType::Capacity));
  Info.Name = Attribute(root, u"PackageName");
  Info.Date = ReadDateText(Attribute(root, u"PackageDate"));
  Info.IsPackage = UpperStrW(Attribute(root, u"Type")) == u"PACKAGE";
  Info.Version = TvxVersionTools::GetVersionFromStr(version);
  Info.ReleaseRequired = TvxVersionTools::GetVersionFromStr(Attribute(root, u"ReleaseRequired"));
  Info.FormatVersion = TvxConfigManager::GetExportFormatVersion(Attribute(root, u"FormatVersion"));
  Info.NodeList.clear();
  Info.Description.clear();
  Info.DescriptionType = vxPDT_MarkDown;
  if (const TXMLNode info = root.FindChildElement(u"Info")) {
    Info.Description = info.Text();
    if (const std::optional<ustring> contains = info.GetAttribute(u"Contains"))
      Info.DescriptionType = TvxConfigManager::GetPackageDescriptionType(*contains);
  }
  const ustring hash = Info.Hash.WideStr();
  if (Info.IsPackage && !vxRuntime::Trim(hash).empty() &&
      AnsiToWide(PackageHash(Info.Name, version, Info.Id.WideStr(), DateText(Info.Date))) != hash)
    return THeaderState::HashMismatch;
  Info.Description = WithCrLf(Info.Description);
  return THeaderState::Read;
}

std::vector<TXMLNode> ContentElements(const TXMLDocument& Document) {
  std::vector<TXMLNode> result;
  const TXMLNode root = Document.DocumentElement();
  if (root.IsNil()) return result;
  for (const TXMLNode& child : ChildElements(root))
    if (child.NodeName() == u"Content") result.push_back(child);
  return result;
}

Exception NodeNamedTwice(const ustring& Key) {
  return Exception(u"the document names the configuration node " + TvxConfigManager::Convert2VisKey(Key) + u" twice");
}

Exception PropertyNamedTwice(const ustring& Name, const ustring& Key) {
  return Exception(u"the document names the property " + Name + u" of the configuration node " +
                   TvxConfigManager::Convert2VisKey(Key) + u" twice");
}

Exception NamelessNode(const ustring& ParentKey) {
  return Exception(u"a Node element below the configuration node " + TvxConfigManager::Convert2VisKey(ParentKey) +
                   u" has no name");
}

void ReadElement(const TXMLNode& Element, const ustring& Key, TvxExportFormatVersion FormatVersion,
                 TPropertyReading Reading, TTypeCodes& Types, const std::function<bool(const ustring&)>& Meet,
                 std::vector<TDocumentProperty>& Properties, std::optional<ustring>& InfoText,
                 std::vector<TXMLNode>* Nodes) {
  for (const TXMLNode& child : ChildElements(Element)) {
    const TElement kind = ElementKind(child);
    if (kind == TElement::Node) {
      if (Nodes) Nodes->push_back(child);
    } else if (kind == TElement::Property) {
      if (Reading == TPropertyReading::None) continue;
      TDocumentProperty property = ReadProperty(child, FormatVersion, Reading == TPropertyReading::Values, Types);
      if (!Meet(TvxConfigManager::TrimName(property.Name))) throw PropertyNamedTwice(property.Name, Key);
      Properties.push_back(std::move(property));
    } else if (kind == TElement::Info) {
      InfoText = child.Text();
    }
  }
}

std::vector<TContentItem> ReadContent(TXMLNode Content, const ustring& Key, TvxExportFormatVersion FormatVersion,
                                      TPropertyReading Reading, ustring& InfoText) {
  std::vector<TContentItem> items;
  std::unordered_set<ustring> keys;
  TTypeCodes types;
  // Depth first in document order without recursion: the children of an
  // element are pushed last to first.
  std::vector<std::pair<TXMLNode, ustring>> pending{{Content, Key}};
  std::vector<TXMLNode> children;
  std::optional<ustring> info;
  while (!pending.empty()) {
    auto [element, key] = std::move(pending.back());
    pending.pop_back();
    if (!keys.insert(key).second)
      throw NodeNamedTwice(key);
    TContentItem item;
    item.Key = key;
    item.RootNode = items.empty();
    const std::optional<ustring> complete = element.GetAttribute(u"Complete");
    item.Complete = !complete || TvxConversion::StrToBool(*complete);
    std::unordered_set<ustring> names;
    children.clear();
    ReadElement(
        element, key, FormatVersion, Reading, types, [&](const ustring& Name) { return names.insert(Name).second; },
        item.Properties, info, &children);
    if (info) InfoText = std::move(*info);
    info.reset();
    item.HasSubNodes = !children.empty();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      // A name is taken as written: the store keeps levels named by blanks.
      const ustring name = Attribute(*child, u"Name");
      if (name.empty()) throw NamelessNode(key);
      pending.emplace_back(*child, key + name + u"/");
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace vxExportDocument
