// Unpacking an imported zip archive into one unnamed file, entry after entry.
#include "configstore/vxImportArchive.h"

#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "platform/files/vxFileSystem.h"
#include "platform/zip/vxZip.h"

namespace vxImportArchive {

namespace {

// An unnamed file in Folder (made when missing); EOSError when it cannot
// be made.
vxFileSystem::TRereadableInput MakeUnnamedFile(const ustring& Folder) {
  // Folder is created first when missing, so a temporary folder that does not exist yet needs no
  // separate setup by the caller.
  if (!vxFileSystem::DirectoryExists(Folder)) vxFileSystem::ForceDirectories(Folder);
  vxFileSystem::TRereadableInput file = vxFileSystem::TRereadableInput::Unnamed(Folder);
  if (!file.Valid())
    throw EOSError(u"cannot create a file in " + Folder + u" (" + Utf8ToWide(vxExceptions::ErrnoText(errno)) + u")",
                   errno);
  return file;
}

// The archive ZipFile, a failure to open it told of the archive Named.
vxZip::TZipReader OpenNamed(const ustring& ZipFile, const ustring& Named) {
  try {
    return vxZip::TZipReader::OpenFile(ZipFile);
  } catch (const EZipError& error) {
    // When Named is ZipFile itself, the message already names the right archive and passes on
    // unchanged.
    if (Named == ZipFile) throw;
    const ustring opened = u"cannot open the archive " + ZipFile;
    const ustring& text = error.Message();
    // Only a message that begins with the known opening text is reworded; any other passes on as
    // it is.
    if (!text.starts_with(opened)) throw;
    // The archive's name is swapped and the rest kept: ZipFile "/tmp/c1.zip", Named "a.zip" and
    // "cannot open the archive /tmp/c1.zip: not found" give "cannot open the archive a.zip: not
    // found".
    throw EZipError(u"cannot open the archive " + Named + text.substr(opened.size()));
  }
}

}  // namespace

TImportArchive::TImportArchive(const ustring& ZipFile, const ustring& TempFolder, uint64_t MaxBytes,
                               const ustring& Named)
    : FTempFolder(vxFileSystem::IncludeTrailingPathDelimiter(TempFolder)), FUnpacked(MakeUnnamedFile(FTempFolder)) {
  // An empty Named falls back to ZipFile for every message.
  const ustring& name = Named.empty() ? ZipFile : Named;
  Unpack(OpenNamed(ZipFile, name), name, MaxBytes);
}

TImportArchive::TImportArchive(int Descriptor, const ustring& Named, const ustring& TempFolder, uint64_t MaxBytes)
    : FTempFolder(vxFileSystem::IncludeTrailingPathDelimiter(TempFolder)), FUnpacked(MakeUnnamedFile(FTempFolder)) {
  Unpack(vxZip::TZipReader::OpenDescriptor(Descriptor, Named), Named, MaxBytes);
}

vxFileSystem::TRereadableInput TImportArchive::Open(size_t Index) const {
  // Index is not checked here; it must be below Count().
  const TEntry& entry = FEntries[Index];
  // Each entry is read back as its own byte range Offset..Offset+Size of the one unpacked file.
  vxFileSystem::TRereadableInput part = FUnpacked.Part(entry.Offset, entry.Size);
  if (!part.Valid())
    throw EOSError(u"cannot read " + entry.Name + u" (" + Utf8ToWide(vxExceptions::ErrnoText(errno)) + u")", errno);
  return part;
}

void TImportArchive::Unpack(const vxZip::TZipReader& Archive, const ustring& Name, uint64_t MaxBytes) {
  const int64_t count = Archive.Count();
  // The entry count is checked before anything is unpacked, so an archive with too many entries
  // writes nothing.
  if (count > MaxEntries)
    throw Exception(u"the archive " + Name + u" holds more than " + Utf8ToWide(std::to_string(MaxEntries)) +
                    u" entries");
  // One total runs over all entries: it bounds the archive as a whole by MaxBytes and is also
  // where the next entry starts in FUnpacked.
  uint64_t unpacked = 0;
  for (int64_t index = 0; index < count; ++index) {
    if (Archive.IsFolder(index)) continue;
    const TEntry entry{Name + u"/" + Utf8ToWide(Archive.Name(index)), unpacked, 0};
    // Written as it is unpacked, a piece at a time: memory holds no entry
    // whole, however large.
    bool tooLarge = false;
    int writeError = 0;
    try {
      Archive.ReadTo(index, [&](std::string_view Piece) {
        unpacked += Piece.size();
        // The bound is tested before Append, so the piece that crosses it is never written: with
        // MaxBytes 100 and two entries of 60 bytes, the second entry's total reaches 120 and
        // stops.
        if (unpacked > MaxBytes) {
          tooLarge = true;
          return false;
        }
        if (FUnpacked.Append(Piece.data(), Piece.size())) return true;
        writeError = errno;
        return false;
      });
    } catch (const EZipError&) {
      // An EZipError raised after the callback stopped the read is set aside for the more precise
      // error below; any other EZipError passes on.
      if (!tooLarge && !writeError) throw;
    }
    if (tooLarge)
      throw Exception(u"the archive " + Name + u" unpacks to more than " + Utf8ToWide(std::to_string(MaxBytes)) +
                      u" bytes");
    if (writeError)
      throw EOSError(u"cannot unpack " + entry.Name + u" into " + FTempFolder + u" (" +
                         Utf8ToWide(vxExceptions::ErrnoText(writeError)) + u")",
                     writeError);
    // The size is the growth of the running total: entries of 60 and 30 bytes get offsets 0 and 60
    // and sizes 60 and 30.
    FEntries.push_back({entry.Name, entry.Offset, unpacked - entry.Offset});
  }
}

}  // namespace vxImportArchive
