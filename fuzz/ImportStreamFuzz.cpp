// Fuzzes the import's reader of an export document, which reads the file a
// block at a time: bad input raises an Exception, never a crash, and a
// document that the document parser and the content reader take whole
// gives the same nodes and values when it is read in pieces. Read in pieces,
// a node's part in the plain form is read without the document parser: it
// gives the same items, info text and error message as when every part is
// read by the parser, and a value text it hands out is the value's stored
// text.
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

// Every node and value of the document read whole, in document order; false
// when it is refused.
bool ReadWhole(std::string_view Bytes, std::vector<ustring>& Lines) {
  try {
    TXMLDocument document;
    document.LoadFromXML(Bytes);
    Tk7PackageInformation info;
    if (vxExportDocument::ReadHeader(document, info) == vxExportDocument::THeaderState::UnknownFileType) return false;
    for (const TXMLNode& content : vxExportDocument::ContentElements(document)) {
      ustring infoText;
      const ustring key = TvxConfigManager::PrepareKey(content.GetAttribute(u"RootNode").value_or(ustring()));
      for (const auto& item : vxExportDocument::ReadContent(content, key, info.FormatVersion,
                                                            vxExportDocument::TPropertyReading::Values, infoText)) {
        Lines.push_back(item.Key);
        for (const auto& property : item.Properties) Lines.push_back(Line(item.Key, property));
      }
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The same read in pieces; false when it is refused, with the message in
// Error. Plain false reads every node's part with the document parser.
bool ReadInPieces(const ustring& File, std::vector<ustring>& Lines, bool Plain, ustring& Error) {
  ustring infoText;
  try {
    TImportReader reader(File, infoText, Plain);
    Tk7PackageInformation info;
    if (vxExportDocument::ReadHeader(reader.Header(), info) == vxExportDocument::THeaderState::UnknownFileType)
      return false;
    TImportReader::TItem item;
    while (reader.Next(item, info.FormatVersion, [](const ustring& Root) { return TvxConfigManager::PrepareKey(Root); })) {
      Check(item.Key.empty() || item.Key.back() == u'/', "a key ends with a slash");
      if (!item.Again) Lines.push_back(item.Key);
      // A value text handed out is the value's stored text, and the value
      // is what the typed reading of that text gives.
      Check(item.ValueTexts.empty() || item.ValueTexts.size() == item.Properties.size(), "a value text a property");
      for (size_t i = 0; i < item.ValueTexts.size(); ++i) {
        if (!item.ValueTexts[i]) continue;
        const auto& property = item.Properties[i];
        const Variant typed = TvxTypes::StrToVarExt(*item.ValueTexts[i], TvxTypes::StoredVarType(property.DataType));
        Check(TvxTypes::VarToStrExt(property.Value) == *item.ValueTexts[i], "the value text is the stored text");
        Check(typed.VarType() == property.Value.VarType() && TvxTypes::VarToStrExt(typed) == *item.ValueTexts[i],
              "the value is the typed reading of its text");
        Check(typed.VarType() != varDate || typed.AsDateTime() == property.Value.AsDateTime(),
              "a date is the typed reading of its text");
      }
      for (const auto& property : item.Properties)
        Lines.push_back(Line(item.Key, property) + u"\x01" + ustring(1, static_cast<char16_t>(property.Value.VarType())) +
                        u"\x01" + property.User + u"\x01" + Utf8ToWide(std::to_string(property.Changed)));
    }
    Lines.push_back(u"info " + infoText);
    return true;
  } catch (const Exception& error) {
    Error = error.Message();
    Lines.push_back(u"info " + infoText);
    return false;
  }
}

// The lines of ReadInPieces that ReadWhole gives too.
std::vector<ustring> Comparable(const std::vector<ustring>& Lines) {
  std::vector<ustring> result;
  for (const ustring& line : Lines) {
    if (line.starts_with(u"info ")) continue;
    const size_t name = line.find(u'\x01');
    if (name == ustring::npos) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  static vxFileSystem::TPrivateFolder sandbox(Utf8ToWide(std::filesystem::temp_directory_path().string()),
                                              u"vximportstreamfuzz-");
  const ustring file = sandbox.Path() + u"in.xml";
  Check(vxFileSystem::ReplaceFileContent(file, bytes), "the document is written");
  std::vector<ustring> whole, pieces, parsed;
  ustring error, parsedError;
  const bool readWhole = ReadWhole(bytes, whole);
  const bool readInPieces = ReadInPieces(file, pieces, true, error);
  Check(ReadInPieces(file, parsed, false, parsedError) == readInPieces, "plain parts are refused as parsed ones");
  Check(pieces == parsed && error == parsedError, "plain parts read as parsed ones");
  pieces = Comparable(pieces);
  // Read whole, the properties of a node come before its child nodes.
  if (readWhole && readInPieces) {
    std::sort(whole.begin(), whole.end());
    std::sort(pieces.begin(), pieces.end());
    Check(whole == pieces, "the same nodes and values whole and in pieces");
  }
  Check(!readWhole || readInPieces, "a document read whole is read in pieces");
  return 0;
}
