// An export document read in pieces as the import reads it (its header's
// type checked first), for the reader's tests and its fuzz harness.
#pragma once

#include <functional>

#include "configstore/internal/vxConfigManagerImportReader.h"
#include "configstore/vxConfigManager.h"
#include "core/vxTypesValues.h"
#include "platform/base/vxCodePage.h"

namespace vxImportReading {

// The value of the item's I-th property: its typed value, read from its
// value text where the reader hands out that alone (a text, a binary value).
inline Variant ValueOf(const TImportReader::TItem& Item, size_t I) {
  const vxExportDocument::TDocumentProperty& property = Item.Properties.at(I);
  if (!property.Value.IsEmpty() || I >= Item.ValueTexts.size() || !Item.ValueTexts[I]) return property.Value;
  return TvxTypes::StrToVarExt(Utf8ToWide(*Item.ValueTexts[I]), TvxTypes::StoredVarType(property.DataType));
}

// Reads File as the import reads it and hands each item to Take; raises what
// the import raises for the document. Plain false reads every node's part
// with the document parser. Info, when given, takes the header as read.
// LargeText: the length of a text read apart.
inline void ReadAsImported(const ustring& File, ustring& InfoText, bool Plain,
                           const std::function<void(const TImportReader::TItem&)>& Take,
                           Tk7PackageInformation* Info = nullptr,
                           size_t LargeText = TImportReader::DefaultLargeText) {
  TImportReader reader(File, InfoText, Plain, nullptr, 120, LargeText);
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
