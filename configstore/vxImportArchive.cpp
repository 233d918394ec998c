// Unpacking an imported zip archive into a private folder, by base names.
#include "configstore/vxImportArchive.h"

#include "core/vxFilesPaths.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "platform/files/vxFileHandle.h"
#include "platform/files/vxFileSystem.h"
#include "platform/zip/vxZip.h"

namespace vxImportArchive {

namespace {

// Longer base names (in UTF-8 bytes) leave no room for the number a free
// name may need within the 255 bytes of a file name.
constexpr size_t MaxBaseNameBytes = 200;

// A fresh private folder below Parent (made when missing); EOSError when it
// cannot be made.
vxFileSystem::TPrivateFolder MakeFolder(const ustring& Parent) {
  const ustring parent = vxFileSystem::IncludeTrailingPathDelimiter(Parent);
  if (!vxFileSystem::DirectoryExists(parent)) vxFileSystem::ForceDirectories(parent);
  vxFileSystem::TPrivateFolder folder(parent, u"vximport-");
  if (!folder.Valid())
    throw EOSError(u"cannot create a folder in " + parent + u" (" + Utf8ToWide(vxExceptions::ErrnoText(errno)) + u")",
                   errno);
  return folder;
}

}  // namespace

ustring EntryFileName(const std::string& EntryName) {
  const size_t cut = EntryName.find_last_of("/\\");
  const std::string base = cut == std::string::npos ? EntryName : EntryName.substr(cut + 1);
  if (base.empty() || base == "." || base == ".." || base.size() > MaxBaseNameBytes) return u"entry";
  return Utf8ToWide(base);
}

namespace {

// The archive ZipFile, a failure to open it told of the archive Named.
vxZip::TZipReader OpenNamed(const ustring& ZipFile, const ustring& Named) {
  try {
    return vxZip::TZipReader::OpenFile(ZipFile);
  } catch (const EZipError& error) {
    if (Named == ZipFile) throw;
    const ustring opened = u"cannot open the archive " + ZipFile;
    const ustring& text = error.Message();
    if (!text.starts_with(opened)) throw;
    throw EZipError(u"cannot open the archive " + Named + text.substr(opened.size()));
  }
}

}  // namespace

TImportArchive::TImportArchive(const ustring& ZipFile, const ustring& TempFolder, uint64_t MaxBytes,
                               const ustring& Named)
    : FFolder(MakeFolder(TempFolder)) {
  const ustring& name = Named.empty() ? ZipFile : Named;
  Unpack(OpenNamed(ZipFile, name), name, MaxBytes);
}

TImportArchive::TImportArchive(int Descriptor, const ustring& Named, const ustring& TempFolder, uint64_t MaxBytes)
    : FFolder(MakeFolder(TempFolder)) {
  Unpack(vxZip::TZipReader::OpenDescriptor(Descriptor, Named), Named, MaxBytes);
}

void TImportArchive::Unpack(const vxZip::TZipReader& Archive, const ustring& Name, uint64_t MaxBytes) {
  const int64_t count = Archive.Count();
  if (count > MaxEntries)
    throw Exception(u"the archive " + Name + u" holds more than " + Utf8ToWide(std::to_string(MaxEntries)) +
                    u" entries");
  uint64_t unpacked = 0;
  for (int64_t index = 0; index < count; ++index) {
    if (Archive.IsFolder(index)) continue;
    // Written as it is unpacked, a piece at a time: memory holds no entry
    // whole, however large.
    const ustring file =
        TvxFiles::GetFreeFileName(FFolder.Path() + EntryFileName(Archive.Name(index)), 99999999, u"-", false, false);
    const vxFileSystem::TFileHandle out = vxFileSystem::TFileHandle::CreateNew(file);
    if (!out.Valid())
      throw EOSError(u"cannot write " + file + u" (" + Utf8ToWide(vxExceptions::ErrnoText(errno)) + u")", errno);
    bool tooLarge = false;
    int writeError = 0;
    try {
      Archive.ReadTo(index, [&](std::string_view Piece) {
        unpacked += Piece.size();
        if (unpacked > MaxBytes) {
          tooLarge = true;
          return false;
        }
        if (out.WriteAll(Piece.data(), Piece.size())) return true;
        writeError = errno;
        return false;
      });
    } catch (const EZipError&) {
      if (!tooLarge && !writeError) throw;
    }
    if (tooLarge)
      throw Exception(u"the archive " + Name + u" unpacks to more than " + Utf8ToWide(std::to_string(MaxBytes)) +
                      u" bytes");
    if (writeError)
      throw EOSError(u"cannot write " + file + u" (" + Utf8ToWide(vxExceptions::ErrnoText(writeError)) + u")",
                     writeError);
    FFiles.push_back(file);
  }
}

}  // namespace vxImportArchive
