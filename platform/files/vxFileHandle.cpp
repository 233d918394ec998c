// Opening files with share locks, and the atomic file writer.
#include "platform/files/vxFileHandle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/internal/vxFileHandleHooks.h"
#include "platform/files/vxFileSystemDetail.h"
#include "platform/files/vxShellFolders.h"
#include "platform/base/vxExceptions.h"
#include "platform/base/vxPipeSignal.h"
#include "platform/base/vxRandom.h"
#include "platform/base/vxRuntime.h"

namespace vxFileSystem {

using detail::ToNative;

// ---- TFileHandle ----

namespace {

std::atomic<int> gInPlaceStallMilliseconds{TAtomicFileWriter::InPlaceStallSeconds * 1000};

// Waits until Fd takes more bytes, until Deadline at the latest: false with
// ETIMEDOUT when it takes none by then, EPIPE when its reader went.
bool WaitWritable(int Fd, std::chrono::steady_clock::time_point Deadline) {
  pollfd wait{Fd, POLLOUT, 0};
  for (;;) {
    const int64_t left =
        std::chrono::ceil<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    const int ready = left <= 0 ? 0 : poll(&wait, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (wait.revents & POLLOUT) return true;
    errno = EPIPE;
    return false;
  }
}

// The flock operation that stands for Mode's sharing; 0 for none, -1 for a
// share value that does not exist.
int LockFor(uint16_t Mode) {
  const bool writes = (Mode & 0x0003) != fmOpenRead;
  switch (Mode & 0x00F0) {
    case fmShareCompat:
    case fmShareDenyNone:
      return 0;
    case fmShareExclusive:
    case fmShareDenyRead:
      return LOCK_EX;
    case fmShareDenyWrite:
      return writes ? LOCK_EX : LOCK_SH;
    default:
      return -1;
  }
}

// Opens Native with Flags without waiting on the open itself (which would
// hang on a FIFO without a writer or a reader), its status into St; a folder
// fails (EISDIR).
TFileHandle OpenWithoutWaiting(const std::string& Native, int Flags, struct stat& St) {
  TFileHandle file(open(Native.c_str(), Flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file.Valid()) return {};
  if (fstat(file.Fd(), &St) != 0) return {};
  if (S_ISDIR(St.st_mode)) {
    errno = EISDIR;
    return {};
  }
  return file;
}

// Makes a descriptor opened without waiting blocking again.
bool MakeBlocking(int Fd) {
  const int flags = fcntl(Fd, F_GETFL);
  return flags >= 0 && fcntl(Fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

TFileHandle TFileHandle::Open(const ustring& Path, uint16_t Mode) {
  std::string native;
  if (!ToNative(Path, native)) return {};
  int flags;
  switch (Mode & 0x0003) {
    case fmOpenRead: flags = O_RDONLY; break;
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: errno = EINVAL; return {};
  }
  const int lock = LockFor(Mode);
  if (lock < 0 || (Mode & 0xFF00) != 0) {
    errno = EINVAL;
    return {};
  }
  struct stat st {};
  TFileHandle file = OpenWithoutWaiting(native, flags, st);
  if (!file.Valid()) return {};
  // The read-only attribute holds for every caller, root included.
  if (flags != O_RDONLY && (st.st_mode & S_IWUSR) == 0) {
    errno = EACCES;
    return {};
  }
  if (!MakeBlocking(file.Fd())) return {};
  if (lock != 0 && flock(file.Fd(), lock | LOCK_NB) != 0) return {};
  return file;
}

TFileHandle TFileHandle::CreateNew(const ustring& Path) {
  std::string native;
  if (!ToNative(Path, native)) return {};
  return TFileHandle(open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
}

TFileHandle TFileHandle::Create(const ustring& Path, uint16_t Mode) {
  std::string native;
  if (!ToNative(Path, native)) return {};
  const int lock = (Mode & 0x00F0) == fmShareCompat ? LOCK_EX : LockFor(static_cast<uint16_t>((Mode & 0x00F0) | fmOpenReadWrite));
  if (lock < 0) {
    errno = EINVAL;
    return {};
  }
  struct stat st {};
  TFileHandle file = OpenWithoutWaiting(native, O_RDWR | O_CREAT, st);
  if (!file.Valid()) return {};
  // The read-only attribute holds for every caller, root included.
  if ((st.st_mode & S_IWUSR) == 0) {
    errno = EACCES;
    return {};
  }
  if (!MakeBlocking(file.Fd())) return {};
  if (lock != 0 && flock(file.Fd(), lock | LOCK_NB) != 0) return {};
  if (S_ISREG(st.st_mode) && ftruncate(file.Fd(), 0) != 0) return {};
  return file;
}

TFileHandle TFileHandle::OpenWriting(const std::string& Native, int Flags) {
  struct stat st {};
  TFileHandle file = OpenWithoutWaiting(Native, Flags, st);
  if (!file.Valid()) return {};
  if (!S_ISREG(st.st_mode)) {
    file.FInPlace = true;
    return file;
  }
  return MakeBlocking(file.Fd()) ? std::move(file) : TFileHandle();
}

TFileHandle TFileHandle::OpenAppend(const ustring& Path, bool Create) {
  std::string native;
  if (!ToNative(Path, native)) return {};
  return OpenWriting(native, O_WRONLY | O_APPEND | (Create ? O_CREAT : 0));
}

int64_t TFileHandle::Size() const {
  struct stat st {};
  return fstat(FFd.Get(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t TFileHandle::Seek(int64_t Offset, int Whence) const {
  return static_cast<int64_t>(lseek(FFd.Get(), static_cast<off_t>(Offset), Whence));
}

ssize_t TFileHandle::Read(void* Buffer, size_t Count) const {
  size_t done = 0;
  while (done < Count) {
    const ssize_t n = read(FFd.Get(), static_cast<char*>(Buffer) + done, Count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool TFileHandle::WriteAll(const void* Data, size_t Count) const {
  size_t written = 0;
  return WriteWaiting(Data, Count, nullptr, written);
}

bool TFileHandle::WriteAllSharing(const void* Data, size_t Count, TStallDeadline& Deadline, size_t& Written) const {
  return WriteWaiting(Data, Count, &Deadline, Written);
}

bool TFileHandle::WriteWaiting(const void* Data, size_t Count, TStallDeadline* Shared, size_t& Written) const {
  // A reader of a FIFO that goes must not end the process.
  std::optional<vxPipeSignal::TBlockedHere> noPipeSignal;
  if (FInPlace) noPipeSignal.emplace();
  Written = 0;
  while (Written < Count) {
    const ssize_t n = write(FFd.Get(), static_cast<const char*>(Data) + Written, Count - Written);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && FInPlace) {
        // Each wait gets the stall limit, or all share the first one's.
        const auto limit = std::chrono::milliseconds(gInPlaceStallMilliseconds.load(std::memory_order_relaxed));
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + limit;
        if (Shared != nullptr) {
          if (!*Shared) *Shared = deadline;
          deadline = **Shared;
        }
        if (WaitWritable(FFd.Get(), deadline)) continue;
      }
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    Written += static_cast<size_t>(n);
  }
  return true;
}

bool TFileHandle::Truncate(int64_t Size) const { return ftruncate(FFd.Get(), static_cast<off_t>(Size)) == 0; }

bool TFileHandle::Flush() const { return fsync(FFd.Get()) == 0; }

// ---- TAtomicFileWriter ----

namespace {

// A hidden, unguessable name in Target's folder.
std::string TemporaryNameBeside(const std::string& Target) {
  unsigned char random[8] = {};
  try {
    vxRandom::Fill(random, sizeof random);
  } catch (const EOSError&) {
    // The kernel's source cannot fail for 8 bytes once booted; the address
    // and the clock still make a name that O_EXCL checks anyway.
    const uint64_t fallback = reinterpret_cast<uintptr_t>(&random) ^ static_cast<uint64_t>(clock());
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(fallback >> (8 * i));
  }
  std::string name = ".vx-";
  for (unsigned char b : random) vxRuntime::AppendHexByte(name, b, false);
  name += ".tmp";
  const size_t slash = Target.rfind('/');
  return slash == std::string::npos ? name : Target.substr(0, slash + 1) + name;
}

// The name a chain of symbolic links starting at Path ends at: the first
// that is no link, present or missing. False (ELOOP) for a chain that does
// not end.
bool FollowLinks(std::string& Path) {
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(Path.c_str(), target.data(), target.size());
    if (n < 0) return false;
    target.resize(static_cast<size_t>(n));
    // A relative link names a file of the link's own folder.
    const size_t slash = Path.rfind('/');
    Path = target.starts_with('/') || slash == std::string::npos ? target : Path.substr(0, slash + 1) + target;
  }
  errno = ELOOP;
  return false;
}

// What is neither a regular file nor a folder (nor a link): a FIFO, a
// device, a socket. Its content cannot be replaced, only written.
bool IsSpecial(mode_t Mode) { return !S_ISREG(Mode) && !S_ISDIR(Mode) && !S_ISLNK(Mode); }

// The names of the extended attributes of Path (links not followed) or,
// when Path is null, of the open file Fd; empty when it has none or its
// file system keeps none. False (errno) when they cannot be listed.
bool ListAttributes(const char* Path, int Fd, std::vector<std::string>& Names) {
  Names.clear();
  std::string list;
  for (;;) {
    const ssize_t size = Path != nullptr ? llistxattr(Path, nullptr, 0) : flistxattr(Fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<size_t>(size));
    const ssize_t got = Path != nullptr ? llistxattr(Path, list.data(), list.size()) : flistxattr(Fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: one was added meanwhile
  }
  for (size_t start = 0; start < list.size();) {
    const size_t end = list.find('\0', start);
    Names.push_back(list.substr(start, end - start));
    start = end == std::string::npos ? list.size() : end + 1;
  }
  return true;
}

// A change of an extended attribute that the process may not make (another
// namespace's, as security.* or trusted.*) or that the file system does not
// keep: left as it is.
bool MayNotSetAttribute(int Error) { return Error == EPERM || Error == EACCES || Error == ENOTSUP; }

// Attributes that vouch for the old content: file capabilities and
// integrity hashes. A write in place drops or outdates them, so new content
// never inherits them.
bool IsBoundToContent(const std::string& Name) {
  return Name == "security.capability" || Name == "security.ima" || Name == "security.evm";
}

// Gives the file Fd the extended attributes of the file From (links not
// followed) where the process may set them, and removes those From lacks:
// its ACL (system.posix_acl_access) among them. Those bound to the content
// are neither copied nor removed. False (errno) on any other failure.
bool CopyAttributes(const std::string& From, int Fd) {
  std::vector<std::string> names;
  if (!ListAttributes(From.c_str(), -1, names)) return false;
  std::erase_if(names, IsBoundToContent);
  std::string value;
  for (const std::string& name : names) {
    ssize_t got = -1;
    for (;;) {
      const ssize_t size = lgetxattr(From.c_str(), name.c_str(), nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<size_t>(size));
      got = lgetxattr(From.c_str(), name.c_str(), value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;  // ERANGE: it grew meanwhile
    }
    if (got < 0) {
      if (errno == ENODATA || MayNotSetAttribute(errno)) continue;  // gone meanwhile, or not ours to read
      return false;
    }
    if (fsetxattr(Fd, name.c_str(), value.data(), static_cast<size_t>(got), 0) != 0 && !MayNotSetAttribute(errno)) return false;
  }
  // What the new file got by itself (a folder's default ACL) and the old one
  // did not carry.
  std::vector<std::string> own;
  if (!ListAttributes(nullptr, Fd, own)) return false;
  for (const std::string& name : own) {
    if (IsBoundToContent(name) || std::find(names.begin(), names.end(), name) != names.end()) continue;
    if (fremovexattr(Fd, name.c_str()) != 0 && errno != ENODATA && !MayNotSetAttribute(errno)) return false;
  }
  return true;
}

// A file without a name for content kept until it is written in place:
// in the temporary folder, else in memory. Never left behind.
TFileHandle AnonymousFile() {
  std::string folder;
  if (detail::ToNative(SystemTempFolder(), folder)) {
    TFileHandle file(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.Valid()) return file;
  }
  return TFileHandle(memfd_create("vx-save", MFD_CLOEXEC));
}

// Writes the Count bytes of Source from its start into Target, a file
// written in place.
bool CopyInto(int Source, const TFileHandle& Target, int64_t Count) {
  std::string buffer(64 * 1024, '\0');
  int64_t done = 0;
  while (done < Count) {
    const size_t piece = static_cast<size_t>(std::min<int64_t>(Count - done, static_cast<int64_t>(buffer.size())));
    const ssize_t got = pread(Source, buffer.data(), piece, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    if (!Target.WriteAll(buffer.data(), static_cast<size_t>(got))) return false;
    done += got;
  }
  return true;
}

}  // namespace

bool TAtomicFileWriter::Resolve(const ustring& Target) {
  if (!ToNative(Target, FPath)) return false;
  FTarget = FPath;
  if (!FollowLinks(FTarget)) return false;
  struct stat st {};
  if (lstat(FTarget.c_str(), &st) != 0) return true;  // a new name, or one the temporary file's creation fails for
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (IsSpecial(st.st_mode)) FPlace = TPlace::InPlace;
  return true;
}

TAtomicFileWriter::TAtomicFileWriter(const ustring& Target) {
  if (!Resolve(Target)) {
    FError = errno;
    return;
  }
  if (FPlace == TPlace::InPlace) {
    FFile = AnonymousFile();
    FError = FFile.Valid() ? 0 : errno;
    return;
  }
  FError = EEXIST;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryNameBeside(FTarget);
    FFile = TFileHandle(open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (FFile.Valid()) {
      FTemporary = name;
      FError = 0;
      return;
    }
    FError = errno;
    if (errno != EEXIST) return;
  }
}

TAtomicFileWriter::TAtomicFileWriter(const ustring& Target, std::string_view TemporarySuffix, mode_t CreateMode) {
  if (!Resolve(Target)) {
    FError = errno;
    return;
  }
  if (FPlace == TPlace::InPlace) {
    FFile = AnonymousFile();
    FError = FFile.Valid() ? 0 : errno;
    return;
  }
  const std::string temporary = FTarget + std::string(TemporarySuffix);
  // Left by a writer that died: stale, since the caller's lock is held.
  if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    FError = errno;
    return;
  }
  FFile = TFileHandle(open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, CreateMode));
  if (!FFile.Valid()) {
    FError = errno;
    return;
  }
  FTemporary = temporary;
}

TAtomicFileWriter::~TAtomicFileWriter() { Discard(); }

void TAtomicFileWriter::Discard() {
  detail::TErrnoKeeper keep;
  FFile.Close();
  if (!FTemporary.empty()) unlink(FTemporary.c_str());
  FTemporary.clear();
}

bool TAtomicFileWriter::Write(const void* Data, size_t Count) {
  if (!Valid() || FFailed) {
    errno = FError;
    return false;
  }
  if (FFile.WriteAll(Data, Count)) return true;
  FFailed = true;
  FError = errno;
  return false;
}

bool TAtomicFileWriter::SetMode(mode_t Mode) {
  if (!Valid() || fchmod(FFile.Fd(), Mode) != 0) return false;
  FModeSet = true;
  FMode = Mode;
  return true;
}

bool TAtomicFileWriter::SetLastWriteTime(TFileTime LastWrite) {
  if (!Valid()) return false;
  struct timespec times[2] {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(LastWrite.Seconds + vxRuntime::FloorDiv(LastWrite.Nanoseconds, 1'000'000'000));
  times[1].tv_nsec = static_cast<long>(vxRuntime::FloorMod(LastWrite.Nanoseconds, 1'000'000'000));
  return futimens(FFile.Fd(), times) == 0;
}

bool TAtomicFileWriter::Flush() {
  if (!Valid() || FFailed) {
    errno = FError;
    return false;
  }
  if (FPlace == TPlace::InPlace || FFile.Flush()) return true;
  FFailed = true;
  FError = errno;
  return false;
}

bool TAtomicFileWriter::Commit(bool ReplaceExisting) {
  struct stat committed {};
  return Commit(ReplaceExisting, committed);
}

bool TAtomicFileWriter::Fail(int Error) {
  Discard();
  FError = errno = Error;
  return false;
}

bool TAtomicFileWriter::Commit(bool ReplaceExisting, struct stat& Committed) {
  if (!Valid() || FFailed) return Fail(FError);
  // Without ReplaceExisting only a new name is written: a link there is no
  // new name either.
  struct stat given {};
  if (!ReplaceExisting && lstat(FPath.c_str(), &given) == 0) return Fail(EEXIST);
  // What stands there now decides, whatever stood there before.
  struct stat existing {};
  const bool exists = lstat(FTarget.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return Fail(EISDIR);
  if (exists && detail::IsReadOnlyMode(existing.st_mode) && !S_ISLNK(existing.st_mode)) return Fail(EACCES);
  if (exists && IsSpecial(existing.st_mode)) return CommitInPlace(Committed);
  // Content kept aside for a FIFO or a device that is gone now.
  if (FTemporary.empty()) return Fail(EAGAIN);
  if (exists && S_ISREG(existing.st_mode)) {
    // The replaced file keeps its owner where we may give it (as root), then
    // its extended attributes and ACL, then its mode: a change of owner
    // clears the set-user-ID and set-group-ID bits, and so may an ACL.
    struct stat mine {};
    if (fstat(FFile.Fd(), &mine) == 0 && (mine.st_uid != existing.st_uid || mine.st_gid != existing.st_gid)) {
      if (fchown(FFile.Fd(), existing.st_uid, existing.st_gid) != 0) {
        // Not allowed for others' files: the new content is ours.
      }
    }
    if (!CopyAttributes(FTarget, FFile.Fd())) return Fail(errno);
    if (fchmod(FFile.Fd(), FModeSet ? FMode : existing.st_mode & 07777) != 0) return Fail(errno);
  }
  if (fsync(FFile.Fd()) != 0) return Fail(errno);
  const bool moved = ReplaceExisting ? rename(FTemporary.c_str(), FTarget.c_str()) == 0
                                     : detail::RenameNoReplace(FTemporary.c_str(), FTarget.c_str());
  if (!moved) return Fail(errno);
  FTemporary.clear();
  if (fstat(FFile.Fd(), &Committed) != 0) Committed = {};
  FFile.Close();
  FError = EBADF;  // committed: nothing more to write
  detail::SyncParentFolder(FTarget);
  return true;
}

bool TAtomicFileWriter::CommitInPlace(struct stat& Committed) {
  // Not blocking: a FIFO without a reader fails at once (ENXIO) instead of
  // waiting for one.
  const TFileHandle target = TFileHandle::OpenWriting(FTarget, O_WRONLY | O_NOFOLLOW);
  if (!target.Valid()) return Fail(errno);
  struct stat opened {};
  if (fstat(target.Fd(), &opened) != 0) return Fail(errno);
  if (!IsSpecial(opened.st_mode)) return Fail(EAGAIN);  // replaced meanwhile: written by nobody
  const int64_t size = FFile.Size();
  if (size < 0) return Fail(errno);
  if (!CopyInto(FFile.Fd(), target, size)) return Fail(errno);
  if (S_ISBLK(opened.st_mode) && fsync(target.Fd()) != 0) return Fail(errno);
  Committed = opened;
  Discard();
  FError = EBADF;  // committed: nothing more to write
  return true;
}

namespace internal {

void SetInPlaceStallLimit(std::chrono::milliseconds Limit) {
  gInPlaceStallMilliseconds.store(static_cast<int>(Limit.count()), std::memory_order_relaxed);
}

}  // namespace internal

bool ReplaceFileContent(const ustring& Path, std::string_view Content) {
  TAtomicFileWriter writer(Path);
  return writer.Write(Content) && writer.Commit(true);
}

}  // namespace vxFileSystem
