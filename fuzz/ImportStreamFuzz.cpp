// Fuzzes the import's reader of an export document, which reads the file a
// block at a time: bad input raises an Exception, never a crash, and the
// reader refuses exactly the documents that the document parser and the
// content reader refuse read whole: a document they take gives the same
// nodes, values, info text and header description in pieces; one they
// refuse is refused in pieces with the content reader's own message, or as
// an XML fault (with the same message where it is a fault of the
// characters or of a reference, or of the syntax that the parser names at
// the same place). Read in pieces,
// a node's part in the plain form is read without the document parser: it
// gives the same items, info text and error message as when every part is
// read by the parser, and a value text it hands out is the value's stored
// text. Texts, comments and instructions are read apart as well (a large
// text of 3 bytes), a document with CDATA sections again with the blanks
// beside them written as character references and again in UTF-16 and in
// Windows-1252, and a document that begins
// with a declaration again with its blanks, and its version's digits, run
// past a block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "configstore/internal/vxConfigManagerImportReader.h"
#include "configstore/vxConfigManager.h"
#include "core/vxTypesValues.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "platform/files/vxFileHandle.h"
#include "platform/files/vxPrivateFolder.h"
#include "tests/configstore/vxImportReading.h"

namespace {

void Check(bool Condition, const char* What) {
  if (!Condition) {
    fprintf(stderr, "assertion failed: %s\n", What);
    abort();
  }
}

ustring Line(const ustring& Key, const vxExportDocument::TDocumentProperty& Property) {
  return Key + u"\x01" + Property.Name + u"\x01" + Property.DataType + u"\x01" + TvxTypes::VarToStr(Property.Value);
}

// How a reading ended: nothing refused, or the refusal's message and
// whether it is an XML fault.
struct TVerdict {
  bool Refused = false;
  bool Xml = false;
  ustring Message;
  bool operator==(const TVerdict&) const = default;
};

TVerdict Refusal(const Exception& Error) {
  return {true, dynamic_cast<const EDOMParseError*>(&Error) != nullptr, Error.Message()};
}

// Every node and value of the document read whole, in document order, and
// the info text last.
TVerdict ReadWhole(std::string_view Bytes, std::vector<ustring>& Lines) {
  try {
    TXMLDocument document;
    document.LoadFromXML(Bytes);
    Tk7PackageInformation info;
    if (vxExportDocument::ReadHeader(document, info) == vxExportDocument::THeaderState::UnknownFileType)
      throw Exception(u"Unknown XML filetype!");
    ustring infoText;
    for (const TXMLNode& content : vxExportDocument::ContentElements(document)) {
      const ustring key = TvxConfigManager::PrepareKey(content.GetAttribute(u"RootNode").value_or(ustring()));
      for (const auto& item : vxExportDocument::ReadContent(content, key, info.FormatVersion,
                                                            vxExportDocument::TPropertyReading::Values, infoText)) {
        Lines.push_back(item.Key);
        for (const auto& property : item.Properties) Lines.push_back(Line(item.Key, property));
      }
    }
    Lines.push_back(u"info " + infoText);
    Lines.push_back(u"description " + info.Description);
    return {};
  } catch (const Exception& error) {
    return Refusal(error);
  }
}

// The same read in pieces, as the import reads it. Plain false reads every
// node's part with the document parser. LargeText: the length of a text
// read apart.
TVerdict ReadInPieces(const ustring& File, std::vector<ustring>& Lines, bool Plain,
                      size_t LargeText = TImportReader::DefaultLargeText) {
  ustring infoText;
  Tk7PackageInformation info;
  try {
    vxImportReading::ReadAsImported(File, infoText, Plain, [&](const TImportReader::TItem& item) {
      Check(item.Key.empty() || item.Key.back() == u'/', "a key ends with a slash");
      if (!item.Again) Lines.push_back(item.Key);
      // A value text handed out is the value's stored text, and the value
      // is what the typed reading of that text gives.
      Check(item.ValueTexts.empty() || item.ValueTexts.size() == item.Properties.size(), "a value text a property");
      for (size_t i = 0; i < item.ValueTexts.size(); ++i) {
        if (!item.ValueTexts[i]) continue;
        const auto& property = item.Properties[i];
        const ustring text = Utf8ToWide(*item.ValueTexts[i]);
        const Variant typed = TvxTypes::StrToVarExt(text, TvxTypes::StoredVarType(property.DataType));
        // A text or a binary value is its text alone.
        if (property.Value.IsEmpty()) continue;
        Check(TvxTypes::VarToStrExt(property.Value) == text, "the value text is the stored text");
        Check(typed.VarType() == property.Value.VarType() && TvxTypes::VarToStrExt(typed) == text,
              "the value is the typed reading of its text");
        Check(typed.VarType() != varDate || typed.AsDateTime() == property.Value.AsDateTime(),
              "a date is the typed reading of its text");
      }
      for (size_t i = 0; i < item.Properties.size(); ++i) {
        vxExportDocument::TDocumentProperty property = item.Properties[i];
        property.Value = vxImportReading::ValueOf(item, i);
        Lines.push_back(Line(item.Key, property) + u"\x01" + ustring(1, static_cast<char16_t>(property.Value.VarType())) +
                        u"\x01" + property.User + u"\x01" + Utf8ToWide(std::to_string(property.Changed)));
      }
    }, &info, LargeText);
    Lines.push_back(u"info " + infoText);
    Lines.push_back(u"description " + info.Description);
    return {};
  } catch (const Exception& error) {
    Lines.push_back(u"info " + infoText);
    return Refusal(error);
  }
}

// Whether Message names a fault of the syntax where the parser meets it.
bool IsSyntaxFault(const ustring& Message) { return Message.find(u" at offset ") != ustring::npos; }

// Whether Message is one of a fault of the document's characters, which a
// document read whole reports before any other.
bool IsTextFault(const ustring& Message) {
  return Message == u"XML parse error: the text is not valid UTF-8" ||
         Message == u"XML parse error: a character outside the XML ranges" ||
         Message == u"XML parse error: UTF-16 text of an odd number of bytes";
}

// Whether Message is one of a fault of a reference in a text or a value,
// which names the reference and no offset.
bool IsReferenceFault(const ustring& Message) {
  return Message == u"XML parse error: '&' without a reference" ||
         Message.starts_with(u"XML parse error: invalid character reference '&") ||
         Message.starts_with(u"XML parse error: undefined entity '&");
}

// The lines of ReadInPieces that ReadWhole gives too.
std::vector<ustring> Comparable(const std::vector<ustring>& Lines) {
  std::vector<ustring> result;
  for (const ustring& line : Lines) {
    const size_t name = line.find(u'\x01');
    if (line.starts_with(u"info ") || line.starts_with(u"description ") || name == ustring::npos) {
      result.push_back(line);
      continue;
    }
    // Key, name, type and value: the rest after the fourth separator.
    size_t at = name;
    for (int i = 0; i < 3 && at != ustring::npos; ++i) at = line.find(u'\x01', at + 1);
    result.push_back(line.substr(0, at));
  }
  return result;
}


// Reads the document Bytes whole and, from File, in pieces, and checks
// that the readings agree.
void Compare(std::string_view bytes, const ustring& file) {
  Check(vxFileSystem::ReplaceFileContent(file, bytes), "the document is written");
  std::vector<ustring> whole, pieces, parsed, apart;
  const TVerdict readWhole = ReadWhole(bytes, whole);
  const TVerdict readInPieces = ReadInPieces(file, pieces, true);
  Check(ReadInPieces(file, parsed, false) == readInPieces, "plain parts are refused as parsed ones");
  Check(pieces == parsed, "plain parts read as parsed ones");
  // Every text of more than a few bytes read apart, in pieces of as many.
  Check(ReadInPieces(file, apart, true, 3) == readInPieces, "texts read apart are refused as read with their part");
  if (!readInPieces.Refused) {
    std::vector<ustring> left = Comparable(pieces), right = Comparable(apart);
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    Check(left == right, "texts read apart read as read with their part");
  }
  Check(readWhole.Refused == readInPieces.Refused, "refused whole exactly when refused in pieces");
  Check(readWhole.Xml == readInPieces.Xml, "an XML fault whole is one in pieces");
  if (!readWhole.Xml || IsTextFault(readWhole.Message))
    Check(readWhole.Message == readInPieces.Message, "the same message whole and in pieces");
  // A fault of a reference is named as read whole, and where the document
  // read whole names another fault than one of the syntax, so is it in
  // pieces rather than a reference's.
  if (readWhole.Xml && !IsSyntaxFault(readWhole.Message) &&
      (IsReferenceFault(readWhole.Message) || IsReferenceFault(readInPieces.Message)))
    Check(readWhole.Message == readInPieces.Message, "a fault of a reference named as read whole");
  // Read in pieces, a fault of the syntax is the first in the document, as
  // the parser reading it whole meets it (of several faults, pieces may
  // meet one of names, references or structure first).
  if (IsSyntaxFault(readWhole.Message) && IsSyntaxFault(readInPieces.Message))
    Check(readWhole.Message == readInPieces.Message, "a fault of the syntax where the parser names it");
  if (!readWhole.Refused) {
    // Read whole, the properties of a node come before its child nodes.
    pieces = Comparable(pieces);
    std::sort(whole.begin(), whole.end());
    std::sort(pieces.begin(), pieces.end());
    Check(whole == pieces, "the same nodes, values and info text whole and in pieces");
  }
}

// Bytes of a document in an 8-bit encoding with the blanks that stand
// beside each CDATA section written as character references (which,
// read whole, are layout there as raw blanks are); Bytes when it has none.
std::string BlanksBesideCDataAsReferences(std::string_view Bytes) {
  const auto reference = [](char C) -> std::string_view {
    switch (C) {
      case ' ': return "&#32;";
      case '\t': return "&#x9;";
      case '\n': return "&#0010;";
      case '\r': return "&#xD;";
      default: return {};
    }
  };
  std::string out;
  size_t from = 0;
  for (size_t open; (open = Bytes.find("<![CDATA[", from)) != std::string_view::npos;) {
    size_t blanks = open;
    while (blanks > from && !reference(Bytes[blanks - 1]).empty()) --blanks;
    out.append(Bytes.substr(from, blanks - from));
    for (size_t i = blanks; i < open; ++i) out += reference(Bytes[i]);
    const size_t close = Bytes.find("]]>", open);
    if (close == std::string_view::npos) {
      from = open;
      break;
    }
    out.append(Bytes.substr(open, close + 3 - open));
    from = close + 3;
    for (; from < Bytes.size() && !reference(Bytes[from]).empty(); ++from) out += reference(Bytes[from]);
  }
  out.append(Bytes.substr(from));
  return out;
}

// A document in UTF-8 with a CDATA section again in UTF-16 (with its byte
// order mark) or in Windows-1252, its declaration naming that: where the
// reading goes back to blanks beside a section, a character is bytes of
// another number than in UTF-8. Empty where the text is no UTF-8, names
// another encoding, or holds a character Windows-1252 lacks.
std::string Reencoded(std::string_view Bytes, bool Wide) {
  if (Bytes.find("<![CDATA[") == std::string_view::npos || !IsUtf8(Bytes)) return {};
  std::string text(Bytes);
  const std::string_view named = "encoding=\"UTF-8\"";
  const size_t declarationEnd = text.starts_with("<?xml") ? text.find("?>") : std::string::npos;
  const size_t name = text.find(named);
  const std::string encoding = Wide ? "UTF-16" : "windows-1252";
  if (declarationEnd != std::string::npos && name < declarationEnd)
    text.replace(name, named.size(), "encoding=\"" + encoding + "\"");
  else if (text.starts_with("<?xml") || !Wide)
    return {};
  const ustring wide = Utf8ToWide(text);
  if (Wide) return "\xFF\xFE" + WideToUtf16LE(wide);
  std::string bytes = WideToAnsi(wide);
  return AnsiToWide(bytes) == wide ? bytes : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  static vxFileSystem::TPrivateFolder sandbox(Utf8ToWide(std::filesystem::temp_directory_path().string()),
                                              u"vximportstreamfuzz-");
  const ustring file = sandbox.Path() + u"in.xml";
  Compare(bytes, file);
  // Blanks beside CDATA sections written as references (not in UTF-16,
  // whose characters are no single bytes).
  if (bytes.find('\0') == std::string_view::npos) {
    const std::string references = BlanksBesideCDataAsReferences(bytes);
    if (references != bytes) Compare(references, file);
  }
  for (const bool wide : {true, false})
    if (const std::string other = Reencoded(bytes, wide); !other.empty()) Compare(other, file);
  // A declaration whose blanks run past a block reads as it does.
  if (bytes.starts_with("<?xml ")) {
    std::string wide(bytes);
    wide.insert(5, 70000, ' ');
    Compare(wide, file);
    // And one whose version's digits do.
    if (const size_t version = bytes.find("version=\"1."); version != std::string_view::npos && version < 64) {
      std::string digits(bytes);
      digits.insert(version + 11, 70000, '0');
      Compare(digits, file);
    }
  }
  return 0;
}
