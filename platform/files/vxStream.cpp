// Streams over memory, file descriptors, files and atomically replaced files.
#include "platform/files/vxStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "platform/base/vxHugePages.h"

namespace {

// Joins what, the path in double quotes and the system's text for errorCode in parentheses, then
// converts the UTF-8 result to the wide string the exceptions take.
ustring FileError(const char* what, const std::string& path, int errorCode) {
  return Utf8ToWide(std::string(what) + " \"" + path + "\" (" + vxExceptions::ErrnoText(errorCode) + ")");
}

// The largest piece handed to one read or write call.
constexpr int64_t kMaxPiece = 1 << 30;

}  // namespace

// --- TStream ---------------------------------------------------------------

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // Read may move fewer bytes than asked, so the loop goes on from where the last call stopped;
  // the bytes read before a failure stay in Buffer and the position stays past them.
  auto* p = static_cast<char*>(Buffer);
  while (Count > 0) {
    const int64_t n = Read(p, Count);
    if (n <= 0) throw EReadError("stream read error: fewer bytes than expected");
    p += n;
    Count -= n;
  }
}

// A Write that moves nothing while bytes are left throws instead of looping forever; a short write
// only advances p and goes on.
void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  const auto* p = static_cast<const char*>(Buffer);
  while (Count > 0) {
    const int64_t n = Write(p, Count);
    if (n <= 0) throw EWriteError("stream write error: fewer bytes written than given");
    p += n;
    Count -= n;
  }
}

std::string TStream::ReadToEnd() {
  std::string bytes;
  // The position may lie past the end (TMemoryStream allows it), which makes expected negative;
  // the reservation is then skipped, since it is only a hint.
  const int64_t expected = Size() - Position();
  if (expected > 0) bytes.reserve(static_cast<size_t>(expected));
  // Read until the end rather than trusting the size: a file may change.
  char piece[65536];
  for (;;) {
    const int64_t n = Read(piece, sizeof piece);
    // TMemoryStream returns 0 at the end, and THandleStream throws on errors rather than returning
    // a negative count, so only the end stops this loop.
    if (n <= 0) break;
    bytes.append(piece, static_cast<size_t>(n));
  }
  return bytes;
}

// --- TMemoryStream ---------------------------------------------------------

void TMemoryStream::TFree::operator()(char* Block) const { std::free(Block); }

TMemoryStream::TMemoryStream(std::string_view Bytes) {
  // With empty Bytes, Reallocate(0) finds the capacity already 0 and leaves FData null; the memcpy
  // is skipped then.
  Reallocate(Bytes.size());
  if (!Bytes.empty()) std::memcpy(FData.get(), Bytes.data(), Bytes.size());
  FSize = Bytes.size();
}

void TMemoryStream::Reallocate(size_t Capacity) {
  // The block never shrinks below the bytes held, so TrimCapacity and SetSize cannot drop data
  // through this call.
  Capacity = std::max(Capacity, FSize);
  if (Capacity == FCapacity) return;
  if (Capacity == 0) {
    FData.reset();
    FCapacity = 0;
    return;
  }
  // realloc moves a large block by remapping its pages, without a copy
  // and without the old and the new block in memory at once.
  char* block = static_cast<char*>(std::realloc(FData.get(), Capacity));
  // A failed realloc leaves the old block valid and still owned by FData, so throwing here loses
  // nothing.
  if (block == nullptr) throw std::bad_alloc();
  (void)FData.release();
  FData.reset(block);
  FCapacity = Capacity;
  vxHugePages::Advise(block, FCapacity);
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  // At position 14 over 10 bytes, available clamps to 0, so n is 0 and the read reports the end.
  const int64_t available = std::max<int64_t>(0, Size() - FPosition);
  const int64_t n = std::clamp<int64_t>(Count, 0, available);
  if (n > 0) std::memcpy(Buffer, FData.get() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const auto at = static_cast<size_t>(FPosition);
  const size_t end = at + static_cast<size_t>(Count);
  // Doubling the room keeps many small writes linear in time.
  if (end > FCapacity) Reallocate(std::max(end, 2 * FCapacity));
  // A position past the end leaves zero bytes between.
  if (at > FSize) std::memset(FData.get() + FSize, 0, at - FSize);
  std::memcpy(FData.get() + at, Buffer, static_cast<size_t>(Count));
  FSize = std::max(FSize, end);
  FPosition += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  // A negative target throws before FPosition changes; a target past the end is kept, and a later
  // Write fills the gap with zeros.
  const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : Size();
  const int64_t target = base + Offset;
  if (target < 0) throw EStreamError("stream seek before the start");
  FPosition = target;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("stream size below zero");
  const auto size = static_cast<size_t>(NewSize);
  // Growing here reserves exactly the new size, not double, since a size set at once need not
  // leave room for later writes.
  if (size > FCapacity) Reallocate(size);
  if (size > FSize) std::memset(FData.get() + FSize, 0, size - FSize);
  FSize = size;
  FPosition = std::min(FPosition, NewSize);
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  // The requested capacity is compared as a signed number, so a negative request is ignored rather
  // than cast to a huge size_t.
  if (NewCapacity > static_cast<int64_t>(FCapacity)) Reallocate(static_cast<size_t>(NewCapacity));
}

// --- THandleStream ---------------------------------------------------------

THandleStream::~THandleStream() = default;

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    // One call moves at most kMaxPiece (1 GiB), so a larger Count comes back short and ReadBuffer
    // calls again; EINTR retries, and 0 is returned at the end.
    const ssize_t n = ::read(Handle(), Buffer, static_cast<size_t>(std::min(Count, kMaxPiece)));
    if (n >= 0) return n;
    if (errno != EINTR) throw EReadError(Utf8ToWide("stream read error (" + vxExceptions::ErrnoText(errno) + ")"));
  }
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::write(Handle(), Buffer, static_cast<size_t>(std::min(Count, kMaxPiece)));
    if (n >= 0) return n;
    if (errno != EINTR) throw EWriteError(Utf8ToWide("stream write error (" + vxExceptions::ErrnoText(errno) + ")"));
  }
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  // On a descriptor that cannot seek, such as a pipe, lseek fails and this throws, and Position
  // and ReadToEnd throw with it.
  const off_t r = ::lseek(Handle(), Offset, whence);
  if (r < 0) throw EStreamError(Utf8ToWide("stream seek error (" + vxExceptions::ErrnoText(errno) + ")"));
  return r;
}

int64_t THandleStream::Size() {
  struct stat st {};
  if (::fstat(Handle(), &st) != 0) throw EStreamError(Utf8ToWide("stream size error (" + vxExceptions::ErrnoText(errno) + ")"));
  return st.st_size;
}

bool THandleStream::IsFileAt(const ustring& Path) const {
  struct stat opened {}, named {};
  // stat follows symbolic links, so a link that ends at the open file counts as that file; a path
  // that cannot be stat'ed gives false.
  return ::fstat(Handle(), &opened) == 0 && ::stat(WideToUtf8(Path).c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// --- TFileStream -----------------------------------------------------------

namespace {

int OpenFile(const ustring& FileName, uint16_t mode) {
  // Every open goes through the file-system layer, which checks the name
  // and takes the share mode's lock.
  const bool create = (mode & fmCreate) == fmCreate;
  vxFileSystem::TFileHandle file =
      create ? vxFileSystem::TFileHandle::Create(FileName, mode) : vxFileSystem::TFileHandle::Open(FileName, mode);
  // Release hands the descriptor to THandleStream, which closes it when the stream goes.
  if (file.Valid()) return file.Release();
  // errno is saved before the conversion and the message building, which may change it.
  const int error = errno;
  throw EFOpenError(FileError(create ? "cannot create file" : "cannot open file", WideToUtf8(FileName), error), error);
}

}  // namespace

TFileStream::TFileStream(const ustring& FileName, uint16_t Mode) : THandleStream(OpenFile(FileName, Mode)) {}

// --- TAtomicFileStream -----------------------------------------------------

// The file-system layer's atomic writer does the work; the stream writes
// through its descriptor.
TAtomicFileStream::TAtomicFileStream(const ustring& FileName) : FTarget(WideToUtf8(FileName)), FWriter(FileName) {
  if (!FWriter.Valid()) {
    const int error = errno;
    throw EFOpenError(FileError("cannot create file", FTarget, error), error);
  }
}

TAtomicFileStream::~TAtomicFileStream() = default;

void TAtomicFileStream::Commit() {
  // FCommitted is set only after the writer succeeds, so a second call after a success returns at
  // once.
  if (FCommitted) return;
  // The writer closes its descriptor, whatever the outcome.
  if (!FWriter.Commit(true)) throw EWriteError(FileError("cannot replace file", FTarget, errno));
  FCommitted = true;
}
