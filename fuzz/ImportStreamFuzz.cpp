// Fuzzes the import's reader of an export document, which reads the file a
// block at a time: bad input raises an Exception, never a crash, and a
// document that the document parser and the content reader take whole
// gives the same nodes and values when it is read in pieces.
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

// The same read in pieces; false when it is refused.
bool ReadInPieces(const ustring& File, std::vector<ustring>& Lines) {
  try {
    ustring infoText;
    TImportReader reader(File, infoText);
    Tk7PackageInformation info;
    if (vxExportDocument::ReadHeader(reader.Header(), info) == vxExportDocument::THeaderState::UnknownFileType)
      return false;
    TImportReader::TItem item;
    while (reader.Next(item, info.FormatVersion, [](const ustring& Root) { return TvxConfigManager::PrepareKey(Root); })) {
      Check(item.Key.empty() || item.Key.back() == u'/', "a key ends with a slash");
      if (!item.Again) Lines.push_back(item.Key);
      for (const auto& property : item.Properties) Lines.push_back(Line(item.Key, property));
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  static vxFileSystem::TPrivateFolder sandbox(Utf8ToWide(std::filesystem::temp_directory_path().string()),
                                              u"vximportstreamfuzz-");
  const ustring file = sandbox.Path() + u"in.xml";
  Check(vxFileSystem::ReplaceFileContent(file, bytes), "the document is written");
  std::vector<ustring> whole, pieces;
  const bool readWhole = ReadWhole(bytes, whole);
  const bool readInPieces = ReadInPieces(file, pieces);
  // Read whole, the properties of a node come before its child nodes.
  if (readWhole && readInPieces) {
    std::sort(whole.begin(), whole.end());
    std::sort(pieces.begin(), pieces.end());
    Check(whole == pieces, "the same nodes and values whole and in pieces");
  }
  Check(!readWhole || readInPieces, "a document read whole is read in pieces");
  return 0;
}
