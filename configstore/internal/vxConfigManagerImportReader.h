// The import's reader of an export document: it reads the file a block at a
// time and hands out the content's nodes one by one in document order, each
// with its properties, so that memory holds the nodes along one path with
// their own elements, never the whole document. The document is only split
// at its tags here: each node's own part (its start tag and the elements
// that are no nodes) is read by the document parser and the content reader
// of the export document, so their rules hold as for a document read whole.
#pragma once

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "configstore/vxExportDocument.h"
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
    // stored text when that is the document's text.
    std::vector<std::optional<ustring>> ValueTexts;
  };
  // The key of a content's root from its RootNode attribute.
  using TContentKey = std::function<ustring(const ustring& RootNode)>;

  // Opens FileName (EOSError when it cannot be read) and reads the document
  // up to its first content: EDOMParseError for text that is no XML
  // document. InfoText takes the text of each Info element met among the
  // nodes' children. Plain false reads every node's part with the document
  // parser, also one in the plain form (to compare the two).
  TImportReader(const ustring& FileName, ustring& InfoText, bool Plain = true);

  // The document element with its attributes and the elements before the
  // first content, for the document's header.
  const TXMLDocument& Header() const { return FHeader; }
  // The next node of the document, its properties read in FormatVersion;
  // false at the end of the document, which has then been read whole.
  // Exception for a content the export document's reader refuses (a node
  // without a name, a node or property named twice).
  bool Next(TItem& Item, TvxExportFormatVersion FormatVersion, const TContentKey& ContentKey);

 private:
  // An element of the content (a Content or Node element) that is open.
  struct TFrame {
    std::string StartTag;  // as it stands
    std::string Name;      // the element's name
    bool Empty = false;    // an empty-element tag
    std::string Part;      // its children since its last item, nodes left out
    bool Told = false;     // an item of it was handed out
    bool Pending = false;  // Part holds an element
    ustring Key;
    std::unordered_set<ustring> Nodes, Properties;  // keys and names met
  };
  enum class TToken { End, Text, Markup, StartTag, EndTag };

  // The decoded document, UTF-8.
  bool Fill(size_t Count);
  bool StartsWith(std::string_view Text);
  TToken Read(std::string& Out);
  void ReadUntil(std::string_view Stop, std::string& Out);
  void ReadTag(std::string& Out);
  void CheckDepth(size_t Depth) const;
  void Collect(std::string& Out);
  void Decode(std::string_view Bytes, bool Last);
  void ReadProlog();
  bool OpensContent(std::string& Token);
  void CloseRoot(const std::string& Token);
  void ReadRoot();
  void ReadEpilog();
  void Tell(TFrame& Frame, TItem& Item, TvxExportFormatVersion FormatVersion, const TContentKey& ContentKey);
  // Reads the frame's part when it is in the plain form the export writes
  // (ASCII, Property elements with plain attributes and texts) into
  // FPlainAttributes and FPlainProperties; false for any other, which the
  // document parser reads.
  bool ReadPlain(const TFrame& Frame);

  std::ifstream FFile;
  enum class TEncoding { Utf8, Utf16LE, Utf16BE, Latin1, Windows1252 } FEncoding = TEncoding::Utf8;
  std::string FRaw;        // bytes read and not yet decoded
  std::string FBuffer;     // decoded, from FPos on not yet read
  size_t FPos = 0;
  bool FEnd = false;       // the file is read whole
  std::string FRootTag;    // the document element's start tag, until the header is read
  std::string FRootName;   // the document element's name
  bool FRootOpen = false;  // inside the document element
  TXMLDocument FHeader;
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
  ustring& FInfoText;
  const bool FPlain;
};
