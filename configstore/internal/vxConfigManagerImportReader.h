// The import's reader of an export document: it reads the file a block at a
// time and hands out the content's nodes one by one in document order, each
// with its properties (a node of many in parts), so that memory holds the
// nodes along one path with a bounded part of their own elements, never the
// whole document; the names and keys it must remember beyond a bound go
// into temporary tables of the store's session. A Property element of a
// large text is read a piece at a time, its text held once (in UTF-8) and
// handed out as a node's part of its own. The document is only split
// at its tags here: each node's own part (its start tag and the elements
// that are no nodes) is read by the document parser and the content reader
// of the export document, and every other byte is checked by the document
// parser's rules where it stands, so the reader refuses exactly what a
// document read whole is refused for: with the same message where that is
// the content reader's or a fault of the characters, and where the
// document has one fault that is no fault of the XML syntax.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configstore/internal/vxConfigManagerImportNames.h"
#include "configstore/vxExportDocument.h"
#include "platform/files/vxRereadableInput.h"
#include "platform/xml/vxXmlDocument.h"

class TImportReader {
 public:
  // One node of a content: its key (prepared) and its properties. A node
  // whose properties stand after one of its child nodes comes again with
  // those (Again).
  struct TItem {
    ustring Key;
    bool RootNode = false;  // the root of a content
    bool Again = false;
    std::vector<vxExportDocument::TDocumentProperty> Properties;
    // By property where the part was read plainly (else none): the value's
    // stored text (UTF-8) when that is the document's text; the property's
    // Value is then empty for a text or a binary value.
    std::vector<std::optional<std::string>> ValueTexts;
  };
  // The key of a content's root from its RootNode attribute.
  using TContentKey = std::function<ustring(const ustring& RootNode)>;

  // A Property element whose text is longer than this is read in pieces of
  // about this size.
  static constexpr size_t DefaultLargeText = 256 * 1024;

  // Opens FileName (EOSError when it cannot be read) and reads the document
  // up to its first content: EDOMParseError for text that is no XML
  // document. InfoText takes the text of the Info element among the nodes'
  // children that a document read whole gives last. Plain false reads every
  // node's part with the document parser, also one in the plain form (to
  // compare the two). Session: where the names of the properties met below
  // the open nodes go beyond what memory holds (none: memory holds them).
  // LargeText: the length of a large text (tests take small ones).
  TImportReader(const ustring& FileName, ustring& InfoText, bool Plain = true,
                vxData::TDataConnection* Session = nullptr, int32_t TimeoutSeconds = 120,
                size_t LargeText = DefaultLargeText);
  // Opens FileName for a reader (once a call: what is no regular file is
  // copied); EOSError when it cannot be read.
  static vxFileSystem::TRereadableInput Open(const ustring& FileName);
  // The same for an input opened already (kept open by the caller while
  // the reader lives), read from its start.
  TImportReader(const vxFileSystem::TRereadableInput& Input, ustring& InfoText, bool Plain = true,
                vxData::TDataConnection* Session = nullptr, int32_t TimeoutSeconds = 120,
                size_t LargeText = DefaultLargeText);

  // The document element with its attributes and the elements before the
  // first content, for the document's header.
  const TXMLDocument& Header() const { return FHeader; }
  // The next node of the document, its properties read in FormatVersion (a
  // node of many comes in parts, each after the first again); false at the
  // end of the document, which has then been read whole.
  // A content the export document's reader refuses (a node without a
  // name, a node or property named twice, a value it cannot read) raises
  // what that reader raises first, once the rest of the document has been
  // read: an XML fault anywhere raises EDOMParseError instead.
  bool Next(TItem& Item, TvxExportFormatVersion FormatVersion, const TContentKey& ContentKey);
  // Runs Checks of the document's header (its type, its release): what
  // they raise is raised once the rest of the document has been read and
  // found well-formed, EDOMParseError for an XML fault in it instead. The
  // header holds the document element's first Info element wherever it
  // stands: one after a content is met later, and Checks then run again
  // (what they raise then is raised before any refusal of a content, as
  // a document read whole reads its header first).
  template <class TChecks>
  void CheckHeader(TChecks Checks) {
    FChecks = Checks;
    try {
      Checks();
    } catch (const Exception&) {
      Fail(std::current_exception());
    }
  }

 private:
  // Own: the input when the reader opened it (then Input is none).
  TImportReader(vxFileSystem::TRereadableInput Own, const vxFileSystem::TRereadableInput* Input, ustring& InfoText,
                bool Plain, vxData::TDataConnection* Session, int32_t TimeoutSeconds, size_t LargeText);

  // The keys of a content's nodes met so far. A key is the content's own
  // followed by each name of the path and "/"; a name holding "/" makes a
  // key that another path can make too, so the keys are kept as a tree of
  // the names' parts between the "/" (each part once below its parent),
  // which takes a few bytes a node more than its name: in memory up to a
  // bound, beyond it in a temporary table of the store's session.
  class TKeyTree {
   public:
    // Session: where the parts go once memory holds too many (none: memory
    // holds them all).
    TKeyTree(vxData::TDataConnection* Session, int32_t TimeoutSeconds);
    // Forgets every key: the content's own is the tree's root (0).
    void Clear();
    // The place of the key At's key + Name + "/", and whether a node had
    // that key already. Later: Name comes after every name met below At
    // (as the export writes them), so that, no name holding "/" met, it
    // makes no key met before.
    uint64_t Add(uint64_t At, std::u16string_view Name, bool Later, bool& Known);

   private:
    uint32_t Part(uint32_t Parent, std::u16string_view Text);
    size_t Slot(uint32_t Parent, std::u16string_view Text) const;
    // Moves the parts into the table.
    void Spill();
    struct TPart {
      uint32_t Parent, From, Size;
      bool Key;  // a node has the key that ends here
    };
    std::u16string FText;        // the parts' texts, one after another
    std::vector<TPart> FParts;   // the root first
    std::vector<uint32_t> FSlots;  // part + 1 by the hash of parent and text; 0 empty
    std::unique_ptr<TImportKeyTable> FTable;  // once memory held too many (then the parts are there)
    vxData::TDataConnection* FSession;
    int32_t FTimeout;
    bool FInTable = false;
    bool FSlashes = false;  // a name holding "/" was met in the content
    uint64_t FNext = 0;     // the place of the next part in the table
  };
  // Where a refusal of the content reader stands in the order a document
  // read whole meets it: its content, then its element in document order
  // (the content 0), then within the element its key (Part 0), the
  // properties of its Part-th part (1 + Part) and last its child without a
  // name.
  struct TRank {
    size_t Content = 0, Order = 0, Part = 0;
    auto operator<=>(const TRank&) const = default;
  };
  static constexpr size_t NamelessChild = SIZE_MAX;

  // An element of the content (a Content or Node element) that is open.
  struct TFrame {
    std::string StartTag;  // as it stands
    uint64_t StartAt = 0;  // where it stands in the document
    std::string Name;      // the element's name
    bool Empty = false;    // an empty-element tag
    std::string Part;      // its children since its last item, nodes left out
    uint64_t PartAt = 0;   // where Part begins in the document
    size_t BlankRun = 0;   // the blanks Part ends in
    bool Reference = false;  // the text Part ends in holds a "&"
    bool Told = false;     // an item of it was handed out
    bool Pending = false;  // Part holds an element
    size_t KeySize = 0;    // its key is FKey up to there
    uint64_t Place = 0;    // its key in FKeys
    bool Children = false;  // a child node was named, the greatest name LastChild
    ustring LastChild;
    size_t Order = 0;      // in its content, in document order (the content 0)
    size_t Parts = 0;      // parts told
    uint64_t Properties = 0;  // the names met, a set of FNames
  };
  enum class TToken { End, Text, Markup, StartTag, EndTag };
  // A fault of the syntax that the reader's own reading meets (a document
  // that ends inside a tag, an end tag that closes no open element): each
  // level it passes on its way out puts in front of Text what it holds of
  // the document unchecked, and the one that knows where that begins has
  // the document parser name the fault as it names it in the document read
  // whole (RaiseSyntax).
  struct TUncheckedFault {
    std::string Text;     // the document's text from where it is unchecked
    bool ToEnd = false;   // Text runs to the document's end
    std::string Message;  // the reader's own, when the parser finds no fault
    // A text that stood just before Text (at At), checked already, stands
    // again as one character of it: within an element the parser names a
    // document that ends in a "<" after a text otherwise than after markup.
    void AfterText(uint64_t& At) {
      Text.insert(0, 1, 'x');
      --At;
    }
  };

  // The decoded document, UTF-8.
  std::string ReadBlock();
  // Where the reading stands in the decoded document as read (with what was
  // left out of long layout not counted), and whether it is at its end.
  uint64_t Offset() const { return FBase + FPos - FLeftOut; }
  // A place the reading can go back to (Rewind), what was left out before
  // it, and its offset in the file.
  struct TMark {
    uint64_t At = 0;
    uint64_t LeftOut = 0;
    size_t LeftOuts = 0;
    std::pair<uint64_t, uint64_t> Last;
    uint64_t Raw = 0;
  };
  TMark Here();
  // The offset in the file of At, a place in FBuffer (counted as FBase is),
  // found from the place known before by the characters between.
  uint64_t RawOffset(uint64_t At);
  // The bytes Text, decoded, takes in the document's encoding.
  uint64_t EncodedSize(std::string_view Text) const;
  // The file is read again from Mark on, decoded again in any encoding.
  void Rewind(const TMark& Mark);
  // Goes back to Mark in any encoding where Text, the decoded text read
  // since, holds all of it (nothing was left out): Text is read again.
  void PutBack(const TMark& Mark, std::string_view Text);
  // Leaves Count bytes just read out of the text as read, at its offset At
  // (layout read apart: a long run of blanks, a long comment or instruction).
  void LeaveOut(uint64_t At, uint64_t Count);
  // The offset in the decoded document of the offset At in the text as read.
  uint64_t DocumentOffset(uint64_t At) const;
  bool AtEnd();
  // The names of the open elements (the document element, then the first
  // Frames frames), outermost first.
  std::vector<std::string_view> OpenElements(size_t Frames) const;
  // The message of the fault of the syntax a document read whole is
  // refused with where the document's Text stands, at At within the
  // elements Open (ToEnd: Text runs to the document's end; Opened: an
  // element that Text opens and leaves open); none when Text holds none.
  std::optional<std::string> SyntaxFault(const std::vector<std::string_view>& Open, std::string_view Text,
                                         uint64_t At, bool ToEnd, std::string_view Opened) const;
  // For a TUncheckedFault: raises that fault, else Message.
  [[noreturn]] void RaiseSyntax(const std::vector<std::string_view>& Open, std::string_view Text, uint64_t At,
                                bool ToEnd, const std::string& Message, std::string_view Opened = {}) const;
  // Where a document read whole meets a fault of its XML that is none of
  // its syntax (characters and syntax are checked first): outside the
  // document element, then the number of elements there, then the
  // document element's own, then within it (of these in the order the
  // reading meets them).
  enum class TXmlRank { Outside, Count, Root, Inside };
  // Within the handling of an EDOMParseError of the check of Text: raises
  // the fault of its syntax (as SyntaxFault), else notes the error at hand
  // at Rank and returns (the reading goes on for a fault that comes first).
  void Refused(TXmlRank Rank, const std::vector<std::string_view>& Open, std::string_view Text, uint64_t At,
               bool ToEnd, std::string_view Opened = {});
  // Checks Token, outside the document element at At, as the document
  // parser checks it there (Declaration: the markup that begins the
  // document); its fault as Refused does at Rank.
  void CheckOutsideAt(TXmlRank Rank, std::string_view Token, uint64_t At, bool Declaration = false);
  void NoteXml(TXmlRank Rank, std::exception_ptr Fault);
  // The same for the parser's error of the text What.
  void NoteXml(TXmlRank Rank, const std::string& What);
  // The same for a fault met outside the document element.
  [[noreturn]] void RaiseOutside(const TUncheckedFault& Fault, uint64_t At) const;
  bool Fill(size_t Count);
  bool StartsWith(std::string_view Text);
  // The next token. Layout: a text here is layout unless a CDATA section
  // stands beside it (outside any element but the content's), and a run
  // of blanks in it longer than a large text stands as its first and last.
  // Comments and processing instructions are layout wherever they stand: one
  // longer than a large text is read apart (ReadUntil). Bound: a token
  // grown past it is left unread beyond (to be read again).
  TToken Read(std::string& Out, bool Layout = false, size_t Bound = SIZE_MAX);
  // Appends the text up to the next markup, or up to Out's size Size (at a
  // character's end): true when it stopped there, before the markup.
  bool ReadText(std::string& Out, size_t Size);
  // Appends the rest of a markup whose opening Out holds, up to Stop; a
  // comment or instruction (Layout) longer than a large text is read apart:
  // it stands as a short one that the document parser reads alike. Bound
  // as Read's.
  void ReadUntil(std::string_view Stop, std::string& Out, bool Layout, size_t Bound = SIZE_MAX);
  void ReadTag(std::string& Out, size_t Bound = SIZE_MAX);
  void CheckDepth(size_t Depth);
  // Bound: false once Out has grown past it (the rest is not read).
  bool Collect(std::string& Out, bool Nested = true, size_t Bound = SIZE_MAX);
  bool CollectTokens(std::string& Out, bool Nested, size_t Bound);
  // The next token of the node Node, and of an element that is no node
  // the whole, with the name of a tag (within Token; empty for such an
  // element); a fault raised with what of Node is unchecked.
  TToken ReadInNode(TFrame& Node, uint64_t At, std::string& Token, std::string_view& Name);
  void Decode(std::string_view Bytes, bool Last);
  // Within the handling of an EDOMParseError: reads the rest of the file
  // for a fault of its characters that a document read whole reports
  // first, and raises that, else the error at hand again.
  [[noreturn]] void Refuse();
  void ReadEncoding();
  void Start();
  void ReadProlog();
  bool OpensContent(std::string& Token, uint64_t At);
  void CloseRoot(const std::string& Token);
  void ReadRoot();
  void ReadEpilog();
  // The next item, false at the end; a refusal of the content reader is
  // noted (Note) and the reading goes on.
  bool Step(TItem& Item, TvxExportFormatVersion FormatVersion, const TContentKey& ContentKey);
  // Appends Token, read at At, to Frame's part: a comment or instruction
  // that the document parser drops is left out where that changes nothing
  // the parser reads, and of a long run of blanks the first and last stand.
  void AddToPart(TFrame& Frame, const std::string& Token, uint64_t At);
  // The text and markup of a node's part that no item reads, checked as
  // the document parser checks them there, and dropped.
  void DropPart(TFrame& Frame);
  // A frame with its set of names, and its end.
  TFrame& Push();
  void Pop();
  // LargeText: Frame's part is the stand-in of a large Property element
  // (FLarge), whose text this is.
  void Tell(TFrame& Frame, TItem& Item, TvxExportFormatVersion FormatVersion, const TContentKey& ContentKey,
            std::string* LargeText = nullptr);
  // After the start tag Token (at At) of a Property element: true when it
  // is large (its text, or the element grown past a large text), which
  // then is read apart (FLarge);
  // else Token has what was read of the element.
  bool BeginLarge(std::string& Token, uint64_t At);
  // Blanks of the large element that waited are text after all: those
  // left behind are read again.
  void ContentAfterAll();
  // Takes what the large element's Pending holds from From on into the
  // stand-in of the long reference that waits at its start (when one
  // does).
  void ShortenReference(size_t From);
  // Reads the rest of the large element, checking it as the document
  // parser checks it there, its text resolved as the parser resolves it.
  void ReadLarge();
  // Checks Piece, text or markup within the large element at At; a text
  // (Resolve) is added to its text.
  void CheckInLarge(std::string_view Piece, uint64_t At, bool Resolve);
  // Reads the CDATA section of the large element that begins here, adding
  // its text a piece at a time (it is never held whole): left out of the
  // text as read but for its last few bytes, where the parser names a
  // document that ends inside it.
  void ReadCDataInLarge();
  // Reads Frame's part with the document parser into FPart; false when it
  // is refused (PartRefused).
  bool LoadPart(TFrame& Frame, TItem& Item);
  // Within the handling of the EDOMParseError of the check of Frame's part:
  // raises the fault of its syntax, else notes the error and ends the part
  // with nothing read.
  void PartRefused(TFrame& Frame, TItem& Item);
  // For a fault met in Node: raises it with what of Node is unchecked.
  [[noreturn]] void RaiseInNode(const TFrame& Node, uint64_t At, TUncheckedFault& Fault) const;
  // Raises Refusal once the rest of the document has been read (see
  // CheckHeader).
  [[noreturn]] void Fail(std::exception_ptr Refusal);
  // The document element's first Info element, met after a content: into
  // the header, whose checks run again.
  void ReadLateInfo(const std::string& Element);
  // Notes the refusal at hand (within its handling) at Rank, when it comes
  // before the one noted.
  void Note(const TRank& Rank);
  // Reads the frame's part when it is in the plain form the export writes
  // (ASCII, Property elements with plain attributes and texts) into
  // FPlainAttributes and FPlainProperties; false for any other, which the
  // document parser reads.
  bool ReadPlain(const TFrame& Frame);

  vxFileSystem::TRereadableInput FOwnInput;
  const vxFileSystem::TRereadableInput* FInput;
  uint64_t FReadAt = 0;  // the input's bytes read
  size_t FMark = 0;      // the byte order mark's
  vxXmlText::TEncoding FEncoding = vxXmlText::TEncoding::Utf8;
  vxXmlText::TTextFault FFault = vxXmlText::TTextFault::None;  // the worst met
  std::string FRaw;        // bytes read and not yet decoded
  std::string FBuffer;     // decoded, from FPos on not yet read
  size_t FPos = 0;
  uint64_t FBase = 0;      // the decoded document's bytes before FBuffer
  // A place in FBuffer (or at its end) counted as FBase is, and its offset
  // in the file (RawOffset).
  uint64_t FKnownAt = 0, FKnownRaw = 0;
  // Where layout was left out of the text as read: the offset there, and
  // the bytes left out up to there in all.
  std::vector<std::pair<uint64_t, uint64_t>> FLeftOuts;
  uint64_t FLeftOut = 0;
  bool FEnd = false;       // the file is read whole
  std::string FRootTag;    // the document element's start tag
  uint64_t FRootAt = 0;    // where it stands
  std::string FRootName;   // the document element's name
  bool FRootOpen = false;  // inside the document element
  TXMLDocument FHeader;
  bool FHeaderInfo = false;  // the header holds an Info element
  std::function<void()> FChecks;  // the header's (CheckHeader)
  std::exception_ptr FHeaderRefusal;  // what they raised again at a later Info
  TXMLDocument FPart;  // the part of a node at hand
  // A part in the plain form: the attributes of its start tag, then those
  // of each Property element, which holds [From, To) of them.
  struct TPlainAttribute {
    std::string_view Name, Value;
  };
  struct TPlainProperty {
    size_t From, To;
    std::string_view Text;
  };
  std::vector<TPlainAttribute> FPlainAttributes;
  std::vector<TPlainProperty> FPlainProperties;
  size_t FPlainOwn = 0;  // the start tag's attributes
  vxExportDocument::TPropertyElement FPlainElement;
  vxExportDocument::TTypeCodes FTypes;
  std::vector<TFrame> FFrames;
  // A Property element of a large text (found by BeginLarge): its start
  // tag, the text read but not yet resolved (from PendingAt on), and its
  // text as the document parser gives it (its CDATA sections joined). Mixed:
  // it holds an element beside its text, which the content reader refuses.
  // Wait: the blanks read since Mark (at the start, or after a CDATA
  // section) may be layout, and wait in Pending; LeftBehind: they grew past
  // a large text and were let go. Blanks: what the waiting text resolves
  // to (a reference to a blank is one as read whole).
  enum class TWait { None, Leading, AfterCData };
  struct TLarge {
    bool Open = false;
    std::string StartTag, Name;
    uint64_t At = 0;
    std::string Pending;
    uint64_t PendingAt = 0;
    std::string Text;
    bool Mixed = false;
    TWait Wait = TWait::None;
    vxXmlText::TBlankText Blanks;
    TMark Mark;
    bool LeftBehind = false;
    // A reference that waits at Pending's start past any the parser takes
    // stands as its stand-in (while it runs on), and Pending is the
    // document's text less Shrunk bytes.
    std::optional<vxXmlText::TLongReference> Reference;
    int64_t Shrunk = 0;
    // The XML fault noted is one of a reference in the text since the last
    // markup, which a "]]>" later in that text comes before.
    bool ReferenceFault = false;
    size_t Id = 0;  // large elements met, this one too
  } FLarge;
  size_t FLarges = 0;
  const size_t FLargeText;
  // Elements open beyond the frames (the large element's).
  size_t FDeeper = 0;
  ustring FKey;  // the key of the last frame told: the keys of the frames before it begin it
  TImportNames FNames;
  TKeyTree FKeys;
  size_t FContents = 0;  // contents opened
  size_t FOrder = 0;     // elements of the content at hand opened
  // The fault of the XML, none of its syntax, met first as a document read
  // whole meets it.
  std::exception_ptr FXmlFault;
  TXmlRank FXmlRank = TXmlRank::Inside;
  // The large element (its Id) FXmlFault is in, 0 for none: read whole,
  // the faults of an element's later siblings and their children are met
  // before its own, so a fault met after it closes comes first.
  size_t FXmlFaultLarge = 0;
  // The content reader's refusal met first in a document read whole.
  std::exception_ptr FRefusal;
  TRank FRefusalRank;
  // The element whose Info text InfoText holds: a later one in a document
  // read whole replaces it.
  std::optional<TRank> FInfoRank;
  ustring& FInfoText;
  const bool FPlain;
};
