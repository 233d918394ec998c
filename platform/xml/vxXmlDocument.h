// The XML document (DOM) of the system: a document with one document
// element, nodes to walk and elements to build, loaded from and saved to
// bytes. It stands on pugixml, which no other module sees.
//
// The document is strict where a conforming parser is: names must be XML
// names, an element may not repeat an attribute, only the five predefined
// entities and character references are known, characters must be XML
// characters, a text holds no "]]>", an XML declaration is well-formed and
// stands at the very start only, and there is exactly one document element. A document type
// declaration is refused outright, so no entity can be declared and none
// is ever expanded (no entity bombs, no external resources). Reading the
// text of an element that holds an element raises.
//
// What a loaded document keeps: the document element and the comments and
// processing instructions around it (saved again as they were); inside the
// document element elements, texts and CDATA sections. Comments and
// processing instructions there are dropped on loading, and the texts they
// stood between are one text ("<v>a<!--n-->b</v>" holds the text "ab", and
// is saved so); texts of blanks only between elements are dropped (those
// of an element holding an element, unless a CDATA section stands right
// beside them), every other text is kept.
// An element's value is its texts and CDATA sections joined (Text).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/vxBase.h"
#include "platform/base/vxExceptions.h"

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

// Text that is not a well-formed document; the message says what and where.
VX_DECLARE_EXCEPTION(EDOMParseError, Exception);
// An operation the document does not allow (an invalid name, a second
// document element, the text of an element with mixed content).
VX_DECLARE_EXCEPTION(EXMLDocError, Exception);

// How a document is saved: its encoding (UTF-16 is little-endian with a
// byte order mark) and whether elements stand on lines of their own,
// indented by two blanks a level (elements holding text stay on one line).
enum class TXMLSaveEncoding { UTF8, UTF16 };
struct TXMLSaveOptions {
  TXMLSaveEncoding Encoding = TXMLSaveEncoding::UTF8;
  bool Indent = false;
};

enum TNodeType {
  ntReserved,
  ntElement,
  ntText,
  ntCData,
  ntProcessingInstr,
  ntComment,
  ntDocument,
  ntDocType,
};

// An attribute as it stands: name and value.
using TXMLAttribute = std::pair<ustring, ustring>;

// A node of a document: a light handle that stays valid while its document
// lives and the node is not removed. A default handle is nil.
class TXMLNode {
 public:
  TXMLNode() = default;

  bool IsNil() const noexcept { return FNode == nullptr; }
  explicit operator bool() const noexcept { return FNode != nullptr; }
  friend bool operator==(const TXMLNode& a, const TXMLNode& b) noexcept { return a.FNode == b.FNode; }

  TNodeType NodeType() const;
  // The name of an element or processing instruction; empty for others.
  ustring NodeName() const;
  // The value of a text, CDATA, comment or processing-instruction node;
  // nothing for an element or the document.
  std::optional<ustring> NodeValue() const;

  // ---- Children, in document order ----
  bool HasChildNodes() const;
  std::vector<TXMLNode> ChildNodes() const;
  // The first child element of that name (exact comparison); nil when none.
  TXMLNode FindChildElement(std::u16string_view name) const;
  // Appends a new element; raises EXMLDocError for a name that is no XML
  // name, and on the document node when it has a document element already.
  TXMLNode AddChild(std::u16string_view name);

  // ---- Attributes of an element, in document order ----
  bool HasAttribute(std::u16string_view name) const;
  // The attribute's value; nothing when the element has no such attribute.
  std::optional<ustring> GetAttribute(std::u16string_view name) const;
  // Sets the value of an existing attribute in place, or appends it;
  // raises EXMLDocError for a name that is no XML name.
  void SetAttribute(std::u16string_view name, std::u16string_view value);
  std::vector<TXMLAttribute> Attributes() const;

  // ---- Text of an element ----
  // The value of an element holding texts and CDATA sections only (the
  // empty text when it holds nothing): LeadingText. Raises EXMLDocError for
  // an element holding an element.
  ustring Text() const;
  // The value of the texts and CDATA sections a node begins with, up to its
  // first element: joined, without a text of blanks that only separates a
  // CDATA section from a tag (layout: "<v>\n  <![CDATA[x]]>\n</v>" is "x",
  // "<v>a<![CDATA[<b>]]>c</v>" is "a<b>c"). Nothing when it begins with an
  // element or has no children.
  std::optional<ustring> LeadingText() const;
  // Replaces every child by one text node (none for the empty text).
  // Characters outside the XML ranges raise EXMLDocError: they could not
  // be read back.
  void SetText(std::u16string_view text);

 private:
  friend class TXMLDocument;
  explicit TXMLNode(pugi::xml_node_struct* node) : FNode(node) {}
  pugi::xml_node_struct* FNode = nullptr;
};

class TXMLDocument {
 public:
  // An empty document: no document element yet.
  TXMLDocument();
  ~TXMLDocument();
  TXMLDocument(const TXMLDocument&) = delete;
  TXMLDocument& operator=(const TXMLDocument&) = delete;
  // Nodes of a moved document stay valid: they belong to the new owner.
  TXMLDocument(TXMLDocument&&) noexcept;
  TXMLDocument& operator=(TXMLDocument&&) noexcept;

  // Replaces the content by the document in Bytes: UTF-16 by a byte order
  // mark or its first character, else UTF-8 unless the XML declaration
  // names ISO-8859-1, US-ASCII or windows-1252 (DocumentEncoding);
  // EDOMParseError when it is not a well-formed document of one element (see
  // the file comment), or the declaration names an encoding the document is
  // not in, the content then empty.
  void LoadFromXML(std::string_view Bytes);
  // The same for a document's text in UTF-8, whatever its declaration
  // names.
  void LoadFromUtf8(std::string_view Text);
  // The document as UTF-8 bytes: the declaration <?xml version="1.0"
  // encoding="UTF-8"?>, then the nodes without added white space. Every
  // text and attribute value reads back as it is: what a parser would
  // normalise (CR in texts; TAB, LF and CR in attributes) is written as a
  // character reference, and so is a text of blanks beside an element,
  // which a loader drops as layout.
  std::string SaveToXML() const;
  // The document as bytes in the options' encoding, with the declaration
  // naming it ("UTF-8" or "UTF-16"). Indent puts each child of an element
  // that holds elements and white space only on a line of its own, two
  // blanks a level (the white space it held is replaced); texts stay as
  // they are.
  std::string SaveToXML(const TXMLSaveOptions& Options) const;

  // The document itself: its children are the document element and the
  // comments and processing instructions around it.
  TXMLNode DocumentNode() const;
  // The document element; nil when there is none.
  TXMLNode DocumentElement() const;

  // The deepest nesting of elements a document may have to load (the
  // document element is level 1).
  static constexpr int MaxDepth = 1000;

  // Whether Name is an XML name (the Name production of XML 1.0).
  static bool IsValidName(std::u16string_view Name);
  // Whether every character of Text is an XML character (surrogate pairs
  // as one character).
  static bool IsValidText(std::u16string_view Text);

 private:
  void LoadUtf8(std::string_view input);
  std::unique_ptr<pugi::xml_document> FDoc;
};

// Texts as a saved document holds them, for writers that produce a
// document's bytes as they go instead of building it first.
namespace vxXmlText {

// Appends UTF-8 Text escaped as SaveToXML writes a text (Attribute false)
// or an attribute value (Attribute true).
void AppendEscaped(std::string& Out, std::string_view Text, bool Attribute);
// The same for UTF-16 Text, written as UTF-8.
void AppendEscaped(std::string& Out, std::u16string_view Text, bool Attribute);
// The same for UTF-8 Text that the caller has not checked, in one pass:
// false when it is no well-formed UTF-8 or holds a character outside the
// XML ranges (Out then holds a part of it appended). For well-formed UTF-8
// of XML characters the bytes of AppendEscaped of its UTF-16 form.
bool AppendEscapedChecked(std::string& Out, std::string_view Text, bool Attribute);
// Raises EXMLDocError, as SetText and SetAttribute do, for a text holding a
// character outside the XML ranges.
void CheckText(std::u16string_view Text, bool Attribute);

// ---- The characters of a document, for readers that take one in pieces ----

// The encodings LoadFromXML reads (UTF-16 in either byte order).
enum class TEncoding { Utf8, Utf16LE, Utf16BE, Latin1, Windows1252, Ascii };
// The encoding of the document whose bytes begin with Start (its XML
// declaration, when it has one, whole) as LoadFromXML tells it, and the
// length of its byte order mark; EDOMParseError for an encoding that the
// declaration names and LoadFromXML does not read, or one that is not what
// a byte order mark (or UTF-16's first character) says the document is in.
TEncoding DocumentEncoding(std::string_view Start, size_t& Mark);
// Whether C may stand in an XML name after its first character.
bool IsNameCharacter(char32_t C);
// Whether an XML declaration may hold the ASCII character C (a character
// outside these ends the declaration, or makes it no declaration).
bool InDeclaration(char C);
// Which characters of a long XML declaration need to be held for it to read
// as it does whole, taken one at a time: of a run of blanks, of a run of
// name characters (letters, digits, ".", "_", "-") and of a run of one
// other character, the first RunKept; of a name's run beyond those, its
// first character that is no digit (a version is digits only). A name or
// value this long is no part of a declaration the reader takes, and the
// first RunKept characters are all that an error message names. Of more
// runs than a declaration of its own form holds (a few for each of its
// three parts), only the first RunsKept: the rest cannot make it one.
class TDeclarationRuns {
 public:
  static constexpr size_t RunKept = 64, RunsKept = 64;
  // Whether the next character C (InDeclaration) is held.
  bool Keep(char C);

 private:
  enum class TClass { None, Blank, Name, Other };
  TClass FClass = TClass::None;
  char FChar = 0;
  size_t FLength = 0;
  size_t FRuns = 0;
  bool FOtherKept = false;  // a name's run has kept a character beyond its first
};
// Whether a text, taken a piece at a time, resolves to blanks only: raw
// blanks and character references to a blank, a reference cut anywhere
// between two pieces.
class TBlankText {
 public:
  // Takes the next piece: false once the text holds anything else (a
  // reference to another character or no reference at all too).
  bool Add(std::string_view Piece);
  // Whether the text taken is blanks, no reference left open at its end.
  bool Whole() const { return FBlank && FState == TState::Outside; }

 private:
  enum class TState : uint8_t { Outside, Ampersand, Hash, HexStart, Decimal, Hex };
  TState FState = TState::Outside;
  bool FBlank = true;
  uint32_t FCode = 0;  // the reference's so far, held at 0x110000 once past any character
};
// A reference in a text that runs on without its ";" past any the parser
// takes but a character's with leading zeros: taken a piece at a time, it
// stands as a short one that the parser reads alike (the same character,
// or refused with the same message), so that it is held in a few bytes
// however long it runs. What follows its "&" up to its ";" (or the text's
// end) is added to Out, which holds its "&".
class TLongReference {
 public:
  void Add(std::string_view Piece, std::string& Out);
  // The bytes taken less those added to Out.
  int64_t Dropped() const { return FDropped; }

 private:
  enum class TState : uint8_t { Start, Hash, Decimal, Hex, Other };
  TState FState = TState::Start;
  uint64_t FTaken = 0;        // bytes after the "&"
  int64_t FDropped = 0;
  size_t FSignificant = 0;    // digits from the first that is no "0"
  char FLast[2] = {0, 0};     // the two bytes before, for "]]>"
  bool FEndsCData = false;    // a "]]>" is in Out
};
// The beginning of a document, taken a piece at a time until it holds what
// DocumentEncoding needs: the XML declaration whole (as far as a
// declaration's characters go) when the document begins with one. Each
// byte is looked at once, and of a long run in the declaration only what
// TDeclarationRuns keeps is held (it reads as the run does).
class TDocumentStart {
 public:
  // Appends Piece, the next bytes of the document: true once Bytes holds
  // enough.
  bool Add(std::string_view Piece);
  // The beginning taken, but for the characters left out.
  std::string Bytes;
  // Where characters were left out: the number of the document's
  // characters after its byte order mark that Bytes holds before the
  // place, and the number left out up to there in all (the declaration's
  // characters are ASCII, a byte each in UTF-8).
  std::vector<std::pair<uint64_t, uint64_t>> LeftOut;

 private:
  size_t FScanned = 0;  // characters looked at (and held)
  TDeclarationRuns FRuns;
  uint64_t FLeftOut = 0;
};
// What is wrong with a document's characters, in the order LoadFromXML
// reports it: a text that is malformed (no UTF-8, UTF-16 of an odd number
// of bytes) anywhere before a character outside the XML ranges.
enum class TTextFault { None, Character, Malformed };
// The fault of UTF-8 text that ends at a character's end.
TTextFault Utf8Fault(std::string_view Text);
// The same for text of a document in Encoding, UTF-8 or US-ASCII (whose
// text is its own UTF-8; a byte above 0x7F is malformed).
TTextFault TextFault(std::string_view Text, TEncoding Encoding);
// Raises the EDOMParseError LoadFromXML raises for Fault in a document of
// Encoding.
[[noreturn]] void RaiseTextFault(TTextFault Fault, TEncoding Encoding);

// A fault of a document's syntax: what the parser under LoadFromXML says
// and the offset in the document's UTF-8 text where it says it.
struct TSyntaxFault {
  std::string Description;
  size_t Offset = 0;
};
// The fault of the syntax LoadFromXML meets first in the document whose
// UTF-8 text is Text, when it meets one (before any fault of its
// characters, names, references or structure).
std::optional<TSyntaxFault> SyntaxFault(std::string_view Text);
// The message of the EDOMParseError LoadFromXML raises for Fault.
std::string SyntaxFaultMessage(const TSyntaxFault& Fault);

}  // namespace vxXmlText
