// The documents of a zip archive that is imported: every entry but folders,
// in archive order, unpacked one after the other into one unnamed file of
// the import's own (O_TMPFILE, or a file unlinked at once), each read back
// as an input of its own. No entry is ever written under a name: whatever
// an entry's name holds (".." parts, an absolute path, a link) writes
// nothing anywhere, and a process killed while it unpacks leaves nothing
// behind. What is unpacked is bounded (a zip bomb stops there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/vxBase.h"
#include "platform/files/vxRereadableInput.h"
#include "platform/zip/vxZip.h"

namespace vxImportArchive {

// The most an archive may unpack to, all entries together, and the most
// entries it may hold.
inline constexpr uint64_t MaxUnpackedBytes = uint64_t(512) << 20;
inline constexpr int64_t MaxEntries = 10000;

class TImportArchive {
 public:
  // Unpacks ZipFile into an unnamed file in TempFolder (made when
  // missing). Raises EZipError for an archive that cannot be read,
  // Exception when it holds more than MaxEntries entries or unpacks to more
  // than MaxBytes, EOSError when the unpacked entries cannot be written.
  // The messages name the archive Named (the name the user gave, where
  // ZipFile is a copy of what it names), ZipFile where Named is empty.
  TImportArchive(const ustring& ZipFile, const ustring& TempFolder, uint64_t MaxBytes = MaxUnpackedBytes,
                 const ustring& Named = ustring());
  // The same for the archive open as Descriptor (whatever its name names
  // now), named Named.
  TImportArchive(int Descriptor, const ustring& Named, const ustring& TempFolder,
                 uint64_t MaxBytes = MaxUnpackedBytes);

  // The unpacked entries, in archive order.
  size_t Count() const { return FEntries.size(); }
  // The name entry Index goes by in messages: the archive's, "/" and the
  // entry's name as the archive stores it.
  const ustring& Name(size_t Index) const { return FEntries[Index].Name; }
  // The content of entry Index, read as an input of its own; EOSError when
  // no descriptor is left for it.
  vxFileSystem::TRereadableInput Open(size_t Index) const;

 private:
  struct TEntry {
    ustring Name;
    uint64_t Offset;
    uint64_t Size;
  };

  void Unpack(const vxZip::TZipReader& Archive, const ustring& Name, uint64_t MaxBytes);

  ustring FTempFolder;
  vxFileSystem::TRereadableInput FUnpacked;
  std::vector<TEntry> FEntries;
};

}  // namespace vxImportArchive
