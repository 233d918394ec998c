// An export document read in pieces as the import reads it (its header's
// type checked first), for the reader's tests and its fuzz harness.
#pragma once

#include <functional>

#include "configstore/internal/vxConfigManagerImportReader.h"
#include "configstore/vxConfigManager.h"

namespace vxImportReading {

// Reads File as the import reads it and hands each item to Take; raises what
// the import raises for the document. Plain false reads every node's part
// with the document parser. Info, when given, takes the header as read.
inline void ReadAsImported(const ustring& File, ustring& InfoText, bool Plain,
                           const std::function<void(const TImportReader::TItem&)>& Take,
                           Tk7PackageInformation* Info = nullptr) {
  TImportReader reader(File, InfoText, Plain);
  Tk7PackageInformation own;
  Tk7PackageInformation& info = Info ? *Info : own;
  reader.CheckHeader([&] {
    if (vxExportDocument::ReadHeader(reader.Header(), info) == vxExportDocument::THeaderState::UnknownFileType)
      throw Exception(u"Unknown XML filetype!");
  });
  TImportReader::TItem item;
  while (reader.Next(item, info.FormatVersion, [](const ustring& Root) { return TvxConfigManager::PrepareKey(Root); }))
    Take(item);
}

}  // namespace vxImportReading
