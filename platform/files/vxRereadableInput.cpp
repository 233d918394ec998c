// Inputs read more than once: a regular file through its descriptor,
// anything else through a copy in an unnamed file.
#include "platform/files/vxRereadableInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/files/vxFileSystemDetail.h"
#include "platform/files/vxPrivateFolder.h"

namespace vxFileSystem {

namespace {

constexpr size_t CopyBlock = 64 * 1024;

// An unnamed file for reading and writing in Folder: O_TMPFILE where the
// file system has it, else a file made in a private folder there and
// unlinked with the folder at once.
TFileDescriptor UnnamedFile(const ustring& Folder) {
  std::string native;
  if (!detail::ToNative(Folder, native)) {
    errno = EINVAL;
    return TFileDescriptor();
  }
  TFileDescriptor file(open(native.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file.Valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return file;
  TPrivateFolder own(IncludeTrailingPathDelimiter(Folder), u"vxinput-");
  if (!own.Valid() || !detail::ToNative(own.Path() + u"copy", native)) return TFileDescriptor();
  file.Reset(open(native.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
  const int error = errno;
  own.Remove();
  errno = error;
  return file;
}

// Copies From to its end into To.
bool CopyAll(int From, int To) {
  std::string block(CopyBlock, '\0');
  for (;;) {
    const ssize_t got = read(From, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(To, std::string_view(block.data(), static_cast<size_t>(got)))) return false;
  }
}

// The descriptor a name such as /dev/stdin, /dev/fd/N or /proc/self/fd/N
// stands for, or -1 for any other name.
int NamedDescriptor(const std::string& Native) {
  if (Native == "/dev/stdin") return STDIN_FILENO;
  std::string_view digits;
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (std::string_view(Native).starts_with(prefix)) digits = std::string_view(Native).substr(prefix.size());
  }
  if (digits.empty() || digits.size() > 9) return -1;
  int fd = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// Opens Native for reading. Linux refuses to open a socket through its
// /proc entry (ENXIO), so a name of a descriptor of ours is read through
// a duplicate of that descriptor instead.
TFileDescriptor OpenForReading(const std::string& Native) {
  TFileDescriptor input;
  do input.Reset(open(Native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  while (!input.Valid() && errno == EINTR);
  if (input.Valid() || errno != ENXIO) return input;
  const int named = NamedDescriptor(Native);
  if (named >= 0) {
    input.Reset(fcntl(named, F_DUPFD_CLOEXEC, 0));
    if (!input.Valid()) errno = ENXIO;
  }
  return input;
}

}  // namespace

TRereadableInput::TRereadableInput(const ustring& Path, const ustring& Folder) {
  std::string native;
  if (!detail::ToNative(Path, native)) {
    errno = EINVAL;
    return;
  }
  TFileDescriptor input = OpenForReading(native);
  struct stat st {};
  if (!input.Valid() || fstat(input.Get(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return;
  }
  if (S_ISREG(st.st_mode)) {
    FFd = std::move(input);
    return;
  }
  TFileDescriptor copy = UnnamedFile(Folder);
  if (!copy.Valid() || !CopyAll(input.Get(), copy.Get())) return;
  FFd = std::move(copy);
  FCopied = true;
}

TRereadableInput TRereadableInput::Unnamed(const ustring& Folder) {
  TRereadableInput file;
  file.FFd = UnnamedFile(Folder);
  file.FCopied = true;
  return file;
}

bool TRereadableInput::Append(const void* Data, size_t Count) {
  return WriteAll(FFd.Get(), std::string_view(static_cast<const char*>(Data), Count));
}

TRereadableInput TRereadableInput::Part(uint64_t Offset, uint64_t Size) const {
  TRereadableInput part;
  part.FFd.Reset(fcntl(FFd.Get(), F_DUPFD_CLOEXEC, 0));
  part.FCopied = FCopied;
  part.FStart = FStart + std::min(Offset, FSize);
  part.FSize = std::min(Size, FSize - std::min(Offset, FSize));
  return part;
}

int64_t TRereadableInput::ReadAt(void* Buffer, size_t Count, uint64_t Offset) const {
  if (Offset >= FSize) return 0;
  Count = static_cast<size_t>(std::min<uint64_t>(Count, FSize - Offset));
  Offset += FStart;
  size_t done = 0;
  while (done < Count) {
    const ssize_t got = pread(FFd.Get(), static_cast<char*>(Buffer) + done, Count - done,
                              static_cast<off_t>(Offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

bool TRereadableInput::ReadAll(std::string& Out) const {
  Out.clear();
  std::string block(CopyBlock, '\0');
  for (uint64_t at = 0;;) {
    const int64_t got = ReadAt(block.data(), block.size(), at);
    if (got < 0) return false;
    Out.append(block.data(), static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
    if (static_cast<size_t>(got) < block.size()) return true;
  }
}

}  // namespace vxFileSystem
