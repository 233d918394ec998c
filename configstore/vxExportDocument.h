// The export document ("k7Document"): the XML file in which a subtree of the
// configuration store travels, plain or as a package with a header (name,
// version, id, date, hash, required release) and a description. This unit
// builds and reads the document; the store's Export and Import
// (vxConfigManagerExport.cpp, vxConfigManagerImport.cpp) decide what goes in
// and where it comes out.
//
// Format versions: 1.3 to 1.5 write names and values as they are, with the
// type names upper-cased on reading, binary values compressed and change
// information on request; 1.2 carries no change information, writes dates
// as hexadecimal time stamps and, in a UTF-8 file, each text as its UTF-8
// bytes taken one by one as Windows-1252 characters.
//
// Dates of the header and of the change information are "yyyy-mm-dd
// hh:nn:ss" with ":" between the time parts whatever the locale, so the
// package hash reads back everywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/vxTypes.h"
#include "platform/base/vxBase.h"
#include "platform/values/vxVariant.h"
#include "platform/xml/vxXmlDocument.h"

enum TvxExportFormatVersion : uint8_t { vxEFV_Unknown, vxEFV_V1_2, vxEFV_V1_3, vxEFV_V1_4, vxEFV_V1_5 };
enum TvxPackageDescriptionType : uint8_t { vxPDT_Unknown, vxPDT_PlainText, vxPDT_MarkDown, vxPDT_RichText };

// One node of a document's node list.
struct TvxPackageNode {
  ustring NodeName;  // the node's key, prepared form
  bool Complete = true;
  bool RootNode = false;
  bool HasSubNodes = false;
  TWideStringArray Properties;  // the property names, in document order
};
using TvxPackageNodes = std::vector<TvxPackageNode>;

// The header of a document.
struct Tk7PackageInformation {
  ustring FileName;
  TIdType Id;
  TIdType Hash;
  ustring Name;
  TDateTime Date = 0;
  bool IsPackage = false;
  TvxVersion Version;
  TvxVersion ReleaseRequired;
  TvxExportFormatVersion FormatVersion = vxEFV_Unknown;
  ustring Description;
  TvxPackageDescriptionType DescriptionType = vxPDT_Unknown;
  TvxPackageNodes NodeList;
};

namespace vxExportDocument {

// ---- Names and texts ----

inline constexpr char16_t RootElement[] = u"k7Document";

// "yyyy-mm-dd hh:nn:ss", and its reading (0 when the text does not read).
ustring DateText(TDateTime Value);
TDateTime ReadDateText(const ustring& Text);

// Whether Text read as Type (TvxTypes::StrToVarExt) and written back
// (VarToStrExt) gives Text again: texts of the string types, integers in
// their shortest decimal form, "True" and "False", dates with a time in
// the written form. False for other texts, which are read and written.
bool TypedTextAsStored(const ustring& Text, TVarType Type);
// The same of UTF-8 Text.
bool TypedTextAsStored(std::string_view Text, TVarType Type);

// The package hash: MD5 of the UTF-8 bytes of the four texts joined, as 32
// upper-case hexadecimal digits.
std::string PackageHash(const ustring& Name, const ustring& Version, const ustring& Id, const ustring& Date);

// ---- Writing ----

// A property as the document carries it. Value is typed for every type but
// "BINARY", whose value is the stored base64 text.
struct TDocumentProperty {
  ustring Name;
  ustring DataType;
  Variant Value;
  ustring User;
  TDateTime Changed = 0;
};

// The header of a new package.
struct TPackageHeader {
  ustring Name;
  ustring Version;
  ustring Date;
  ustring Id;
  ustring ReleaseRequired;
};

class TDocumentWriter {
 public:
  // FormatVersion vxEFV_Unknown (or any other value) writes 1.5; Encoding
  // other than vxCE_UTF16 writes UTF-8.
  TDocumentWriter(TvxExportFormatVersion FormatVersion, TCharEncodeType Encoding, bool IncludeChangeInfos);

  // A new document: the root with its format and type, the package header
  // when Package is given, and Info when InfoText is not empty.
  void StartNew(const TPackageHeader* Package, const ustring& InfoText, TvxPackageDescriptionType InfoTextType);
  // An existing document (a package file that is added to): its root and
  // header stay as they are, and the content added is written in the
  // document's own format version when it names one. Raises EDOMParseError
  // for a text that is no XML document and Exception "Unknown XML filetype!"
  // for one that is no export document.
  void Continue(std::string_view Bytes);

  // Appends a Content element to the root, a Node element to Parent, a
  // Property element to Parent. Incomplete marks a filtered element
  // (Complete = "false"). EXMLDocError for a text the document cannot carry
  // (a character outside the XML ranges).
  TXMLNode AddContent(const ustring& RootNode, bool Incomplete);
  TXMLNode AddNode(TXMLNode Parent, const ustring& Name, bool Incomplete);
  void AddProperty(TXMLNode Parent, const TDocumentProperty& Property, const ustring* ValueText = nullptr);

  // The same in document order: a Content element, then below it Node
  // elements by their depth (1 for a child of Content; each one ends the
  // elements at its depth and deeper) and the Property elements of the
  // element begun last. A new document is written as it goes (the same
  // bytes as one built), a continued one is built.
  void BeginContent(const ustring& RootNode, bool Incomplete);
  void BeginNode(size_t Depth, const ustring& Name, bool Incomplete);
  // ValueText, here and for AddProperty, is the value's typed text when the
  // caller has it already (what TvxTypes::VarToStrExt gives of the value,
  // the stored text of a "BINARY" one); Property.Value is then not read.
  // Not for format 1.2, which reads the value itself (std::logic_error).
  void WriteProperty(const TDocumentProperty& Property, const ustring* ValueText = nullptr);
  // A property written from the UTF-8 texts of its parts as WriteProperty
  // writes them, the value's text being its typed text: the same bytes.
  // False, with nothing written, where that takes more: a document that is
  // built, a date of format 1.2, a text that is no well-formed UTF-8 of XML
  // characters (WriteProperty tells what is wrong with it). A large value
  // passes to the sink in pieces, a "BINARY" one of the later formats too:
  // decoded, compressed and encoded a piece at a time.
  bool WriteStoredProperty(std::string_view Name, std::string_view DataType, std::string_view Value,
                           std::string_view User, TDateTime Changed);

  // The file's bytes in the chosen encoding, indented (without a sink).
  std::string Save();

  // Where the bytes go as they are written: a new document hands them to
  // Sink in pieces as it grows (a built one at Finish), so it is never held
  // whole. Set before anything is written.
  using TSink = std::function<void(std::string_view Bytes)>;
  void WriteTo(TSink Sink) { FSink = std::move(Sink); }
  // Ends the document and hands the rest of its bytes to the sink.
  void Finish();

  TvxExportFormatVersion FormatVersion() const { return FFormatVersion; }

 private:
  using TAttributes = std::vector<std::pair<const char16_t*, ustring>>;
  ustring Legacy(const ustring& Text) const;
  // The attributes and the text of a Property element.
  void PropertyParts(const TDocumentProperty& Property, const ustring* ValueText, TAttributes& Attributes,
                     ustring& Text) const;
  // The document built, with the header of a new one.
  TXMLDocument& Document();
  // Written as it goes: the start of an element below the one open at
  // Depth (0: the document element), after the end of the elements below
  // that one.
  void StreamOpen(size_t Depth, const char* Name, const TAttributes& Attributes);
  // Hands what is written to the sink once it is this large, or with All.
  static constexpr size_t SinkPiece = 64 * 1024;
  void Drain(bool All);
  // UTF-8 text as the file's encoding writes it.
  std::string Encoded(std::string_view Text) const;

  TXMLDocument FDocument;
  TvxExportFormatVersion FFormatVersion;
  TCharEncodeType FEncoding;
  bool FIncludeChangeInfos;
  // A new document's header until the document is built or written.
  bool FNew = false;
  bool FBuilt = false;
  TAttributes FRootAttributes;
  TAttributes FInfoAttributes;
  ustring FInfoText;
  // The elements begun when the document is built.
  std::vector<TXMLNode> FBegun;
  // The document written so far, and its open elements (the document
  // element first), each with whether it has a child yet.
  bool FStreaming = false;
  std::string FStream;
  std::vector<std::pair<const char*, bool>> FOpen;
  TSink FSink;
  bool FSinkStarted = false;
  TAttributes FPropertyAttributes;
  ustring FPropertyText;
};

// ---- Reading ----

enum class THeaderState {
  Read,             // the header is read
  UnknownFileType,  // the document element is no "k7Document": nothing read
  HashMismatch,     // a package whose hash does not match; Description as read
};

// The header of a document (NodeList and FileName untouched).
THeaderState ReadHeader(const TXMLDocument& Document, Tk7PackageInformation& Info);

// The Content elements of the document element, in document order.
std::vector<TXMLNode> ContentElements(const TXMLDocument& Document);

// One element of a Content element read: the Content element itself, then
// its Node elements depth first in document order.
struct TContentItem {
  ustring Key;  // prepared form
  bool RootNode = false;
  bool Complete = true;
  bool HasSubNodes = false;
  std::vector<TDocumentProperty> Properties;
};

// What ReadContent reads of the properties.
enum class TPropertyReading { None, Names, Values };

// The parts of a Property element its reading takes: the attributes (one
// that is absent empty, Compressed nothing) and the element's text (UTF-8).
struct TPropertyElement {
  ustring Name, DataType, User, Date;
  std::optional<ustring> Compressed;
  std::string Text;
};

// The attributes of a Property element of a document (its text not read).
TPropertyElement PropertyElement(const TXMLNode& Element);

// The type codes of the type names met, kept for the values of many
// properties.
class TTypeCodes {
 public:
  TVarType Of(const ustring& DataType);

 private:
  std::unordered_map<ustring, TVarType> FCodes;
};

// Raises Exception "unknown k7 import format version" for a format the
// reader does not know.
void CheckFormatVersion(TvxExportFormatVersion FormatVersion);
// A Property element read in FormatVersion, from its parts (its Text only
// WithValues), as ReadContent reads it: the compressed text's error for a
// damaged binary value.
// ValueText, where given, takes the value's stored text (UTF-8) when that
// is the document's text (the value read as its type gives it back), else
// nothing; the value of a text or binary type is then that text alone
// (Value stays empty), so that a large one is held once.
TDocumentProperty ReadProperty(TPropertyElement Element, TvxExportFormatVersion FormatVersion, bool WithValues,
                               TTypeCodes& Types, std::optional<std::string>* ValueText = nullptr);

// The content reader's refusals: a node's key met twice, a property's
// name met twice in the node Key, a Node element without a name below the
// node ParentKey.
Exception NodeNamedTwice(const ustring& Key);
Exception PropertyNamedTwice(const ustring& Name, const ustring& Key);
Exception NamelessNode(const ustring& ParentKey);

// The Property and Info elements among the children of Element (whose key
// is Key) read as ReadContent reads those of each element, in document
// order: each property's name, trimmed, is met (Meet false: it was met
// already, which is refused); an Info element's text goes into InfoText.
// The Node children go into Nodes when given.
void ReadElement(const TXMLNode& Element, const ustring& Key, TvxExportFormatVersion FormatVersion,
                 TPropertyReading Reading, TTypeCodes& Types, const std::function<bool(const ustring&)>& Meet,
                 std::vector<TDocumentProperty>& Properties, std::optional<ustring>& InfoText,
                 std::vector<TXMLNode>* Nodes);

// Reads Content with the key Key for itself, each Node element below it
// getting its parent's key + its Name + "/", and of the properties what
// Reading says. InfoText takes the text of the last Info element met among
// the children. Raises Exception "unknown k7 import format version" for a
// property of a document of unknown format, and for an element that names
// a node twice (two Node elements of one key, or two properties of one
// name in an element) or a Node without a name; the XML layer's errors
// for elements that hold no plain text, the compressed text's for a
// damaged binary value.
std::vector<TContentItem> ReadContent(TXMLNode Content, const ustring& Key, TvxExportFormatVersion FormatVersion,
                                      TPropertyReading Reading, ustring& InfoText);

}  // namespace vxExportDocument
