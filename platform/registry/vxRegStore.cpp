// The store of one root key's file: one parsed copy per file and process,
// kept fresh by the writers' change counter and the file's identity, and
// read-modify-write under a lock with the atomic file writer.
#include "platform/registry/vxRegStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "platform/base/vxSystemInfo.h"
#include "platform/files/vxFileHandle.h"
#include "platform/files/vxFileSystem.h"
#include "platform/registry/vxRegText.h"

namespace vxRegFile {

namespace {

[[noreturn]] void RaiseOS(const std::string& what, const std::string& path, int error) {
  throw EOSError(what + " \"" + path + "\": " + vxExceptions::ErrnoText(error), error);
}

// Opens a registry file for reading, its status into St; an invalid handle
// (errno) when it cannot be. Not blocking: a FIFO in its place must not
// hold the process. Anything but a regular file is refused, as no registry
// can be kept in it.
vxFileSystem::TFileHandle OpenRegistryFile(const std::string& FileName, struct stat& St) {
  vxFileSystem::TFileHandle file(::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.Valid()) return file;
  if (::fstat(file.Fd(), &St) != 0) RaiseOS("cannot read registry file", FileName, errno);
  if (!S_ISREG(St.st_mode)) throw EOSError("registry file \"" + FileName + "\" is not a regular file", EINVAL);
  return file;
}

// How long a read trusts what it saw of the files when nothing says they
// changed: at most once per tick of the coarse clock it looks again.
constexpr int64_t kCheckInterval = 1'000'000;  // ns

// The coarsest file times a file system keeps (FAT's 2 seconds): a file
// whose times are younger than this may change again without its identity
// showing it.
constexpr int64_t kFileTimeGranularity = 2'000'000'000;  // ns

std::atomic<const TRegClock*> gClock{nullptr};

int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

int64_t ClockNow(clockid_t clock) {
  struct timespec now {};
  clock_gettime(clock, &now);
  return Nanoseconds(now);
}

int64_t Now() {
  const TRegClock* clock = gClock.load(std::memory_order_relaxed);
  return clock != nullptr ? clock->Now() : ClockNow(CLOCK_MONOTONIC_COARSE);
}

// Waits until Now() reaches Time: at most a check interval and a tick.
void WaitUntil(int64_t time) {
  const TRegClock* clock = gClock.load(std::memory_order_relaxed);
  if (clock != nullptr) return clock->WaitUntil(time);
  for (int64_t now = Now(); now < time; now = Now()) {
    // The coarse clock moves a tick at a time, so it may still lag after the
    // sleep: then a little more.
    const struct timespec pause {0, static_cast<long>(std::min<int64_t>(time - now, kCheckInterval))};
    ::nanosleep(&pause, nullptr);
  }
}

// Raised in a forked child, whose copies were checked by its parent: its
// first read of each file looks at the file again.
std::atomic<uint32_t> gForkEpoch{0};

struct TFileIdentity {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  struct timespec Modified {};
  struct timespec Changed {};

  TFileIdentity() = default;
  explicit TFileIdentity(const struct stat& st)
      : Exists(true), Device(st.st_dev), Inode(st.st_ino), Size(st.st_size), Modified(st.st_mtim),
        Changed(st.st_ctim) {}

  // True when a change made after Time, the wall-clock time before this
  // identity was taken, could leave it as it is.
  bool MayHideChangesAfter(int64_t time) const {
    return Exists && std::max(Nanoseconds(Modified), Nanoseconds(Changed)) + kFileTimeGranularity > time;
  }

  bool operator==(const TFileIdentity& other) const {
    if (Exists != other.Exists) return false;
    return !Exists ||
           (Device == other.Device && Inode == other.Inode && Size == other.Size &&
            Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec &&
            Changed.tv_sec == other.Changed.tv_sec && Changed.tv_nsec == other.Changed.tv_nsec);
  }
};

// Hands the file's bytes from its start to Take, a block at a time, until
// Take returns false or the file ends.
template <class Take>
void ReadBlocks(int fd, const std::string& path, Take&& take) {
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseOS("cannot read registry file", path, errno);
    }
    if (!take(std::string_view(buffer, static_cast<size_t>(n)))) return;
    offset += n;
  }
}

std::string ReadAll(int fd, const std::string& path, off_t size) {
  std::string text;
  if (size > 0) text.reserve(static_cast<size_t>(size));
  ReadBlocks(fd, path, [&](std::string_view block) {
    text.append(block);
    return true;
  });
  return text;
}

// True when the file holds Text and nothing else.
bool HoldsText(int fd, const std::string& path, std::string_view text) {
  size_t done = 0;
  bool same = true;
  ReadBlocks(fd, path, [&](std::string_view block) {
    same = text.substr(done, block.size()) == block;
    done += block.size();
    return same;
  });
  return same && done == text.size();
}

// Creates Folder and its missing parents, readable by the owner only.
void MakeFolder(const std::string& folder) {
  if (!vxFileSystem::ForceDirectories(Utf8ToWide(folder), 0700)) RaiseOS("cannot create registry folder", folder, errno);
}

// The writers' change counter: the first 8 bytes of the lock file. It is
// read and written with pread and pwrite, never through a mapping: a mapped
// page faults (SIGBUS) when another process cuts the file or punches a hole
// in it, or when a hole finds no room on a full file system; a system call
// fails instead.
constexpr size_t kCounterSize = sizeof(uint64_t);

// The counter in the lock file Fd; none when the file is too short for it
// or cannot be read.
std::optional<uint64_t> ReadCounter(int fd) {
  uint64_t counter = 0;
  ssize_t n;
  while ((n = ::pread(fd, &counter, kCounterSize, 0)) < 0 && errno == EINTR) {
  }
  if (n != static_cast<ssize_t>(kCounterSize)) return std::nullopt;
  return counter;
}

// Stores Counter in the lock file Fd; False when it could not be (no room
// for the page of a hole, for one).
bool WriteCounter(int fd, uint64_t counter) {
  ssize_t n;
  while ((n = ::pwrite(fd, &counter, kCounterSize, 0)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(kCounterSize);
}

// The lock file Fd, whose status St is, holds a counter whose storage is
// allocated. One in a hole (a lock file another program made by extending
// it, or punched) reads as 0 and counts as none: readers may have found no
// lock file, or know a count that the next raise gives again.
bool CounterAllocated(int fd, const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(kCounterSize) && st.st_blocks > 0 &&
         ::lseek(fd, 0, SEEK_DATA) == 0;
}

// Counter descriptors kept open by this process: beyond these a store reads
// its counter through a descriptor of the moment and looks at the files on
// every read, so that stores of many folders do not use up the process's
// descriptors.
constexpr int kKeptCounterFiles = 64;
std::atomic<int> gKeptCounterFiles{0};

// The lock file a store reads the counter from, through a descriptor kept
// open. A program may close descriptors it did not open (as daemons do) and
// get the number again for a file of its own: a descriptor that is no longer
// the file it was opened on is forgotten, never read for a counter or closed.
class TCounterFile {
 public:
  TCounterFile() = default;
  TCounterFile(const TCounterFile&) = delete;
  TCounterFile& operator=(const TCounterFile&) = delete;
  ~TCounterFile() { Close(); }

  bool Valid() const { return FFd >= 0; }
  int Fd() const { return FFd; }

  // The counter of the lock file Name, whose status (taken by name) is St:
  // through the descriptor kept when it is still that file, else through
  // one opened now, kept while few are. None when it cannot be read.
  std::optional<uint64_t> Look(const std::string& name, const struct stat& st) {
    if (Valid() && Is(st) && Intact()) return ReadCounter(FFd);
    Close();
    vxFileSystem::TFileHandle file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened;
    if (!file.Valid() || ::fstat(file.Fd(), &opened) != 0 || !S_ISREG(opened.st_mode)) return std::nullopt;
    const std::optional<uint64_t> counter = ReadCounter(file.Fd());
    if (gKeptCounterFiles.fetch_add(1, std::memory_order_relaxed) >= kKeptCounterFiles) {
      gKeptCounterFiles.fetch_sub(1, std::memory_order_relaxed);
      return counter;
    }
    FDevice = opened.st_dev;
    FInode = opened.st_ino;
    FFd = file.Release();
    return counter;
  }

  // Lets go of the descriptor: closed when it is still the lock file.
  void Close() {
    if (!Valid()) return;
    if (Intact()) ::close(FFd);
    FFd = -1;
    gKeptCounterFiles.fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  bool Is(const struct stat& st) const { return st.st_dev == FDevice && st.st_ino == FInode; }
  bool Intact() const {
    struct stat st;
    return ::fstat(FFd, &st) == 0 && Is(st);
  }

  int FFd = -1;
  dev_t FDevice = 0;
  ino_t FInode = 0;
};

// Waits, when it goes, until the check clock reaches the time it was given.
class TWaitOnRelease {
 public:
  TWaitOnRelease() = default;
  TWaitOnRelease(const TWaitOnRelease&) = delete;
  TWaitOnRelease& operator=(const TWaitOnRelease&) = delete;
  ~TWaitOnRelease() {
    if (FTime) WaitUntil(*FTime);
  }
  void Until(int64_t time) { FTime = FTime ? std::max(*FTime, time) : time; }

 private:
  std::optional<int64_t> FTime;
};

}  // namespace

// What this process holds of one file. The fields below Lock are read under
// a shared lock and changed only under the exclusive one.
struct TRegStore::TState {
  ustring RootName;
  std::string Folder;
  std::string FileName;
  std::string LockName;

  std::shared_mutex Lock;
  std::shared_ptr<TRegKeyNode> Root;  // nullptr: not read (or dropped after a failed change)
  std::string Text;                   // the text the values' positions refer to
  std::string Spare;                  // the text before, whose storage the next one reuses
  TFileIdentity Identity;             // of the file Root was read from or written to
  bool IdentityYoung = false;         // Identity may hide a change: compare the content
  std::optional<uint64_t> Generation;  // the counter when Root was last known to be the file
  uint64_t Version = 1;               // raised whenever Root changes
  int64_t NextCheck = 0;              // when a read looks at the files again
  uint32_t ForkEpoch = 0;
  TCounterFile CounterFile;           // the lock file the counter is read from, when one is kept
  bool NoLockFile = false;            // there was none when last looked at

  TState(std::u16string_view rootName, std::string_view folder)
      : RootName(rootName),
        Folder(folder),
        FileName(Folder + "/" + WideToUtf8(RootName) + ".reg"),
        LockName(FileName + ".lock") {}
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  // Without a counter the copy is trusted only when there was no lock file:
  // the writer that makes one waits out the tick. A lock file whose counter
  // is not kept or cannot be read leaves every read to look at the file.
  // The counter is read last: the one system call of a read that finds its
  // copy fresh.
  bool Fresh() const {
    if (Root == nullptr || ForkEpoch != gForkEpoch.load(std::memory_order_relaxed) || Now() >= NextCheck) {
      return false;
    }
    if (!CounterFile.Valid()) return NoLockFile;
    const std::optional<uint64_t> counter = ReadCounter(CounterFile.Fd());
    return counter && counter == Generation;
  }

  // The counter of the lock file when one exists, read again from the file
  // when the lock file was replaced: a counter left in a removed one would
  // never move. A read never makes one: it must work in a folder it may not
  // write to and change nothing.
  std::optional<uint64_t> LookAtCounter() {
    struct stat st;
    if (::stat(LockName.c_str(), &st) != 0) {
      NoLockFile = errno == ENOENT;
      CounterFile.Close();
      return std::nullopt;
    }
    NoLockFile = false;
    return CounterFile.Look(LockName, st);
  }

  void Drop() {
    Root.reset();
    Text.clear();
    Spare = std::string();
    Identity = TFileIdentity();
    IdentityYoung = false;
    ++Version;
  }

  // Notes the identity of the file Root is, taken after the wall-clock time
  // LookedAt.
  void SetIdentity(const TFileIdentity& identity, int64_t lookedAt) {
    Identity = identity;
    IdentityYoung = identity.MayHideChangesAfter(lookedAt);
  }

  // Reads the file that Fd (or, when not valid, no file) is, whose identity
  // was taken after LookedAt. The tree is kept when the text is the one it
  // came from and Reuse allows.
  void Load(const vxFileSystem::TFileHandle& fd, const TFileIdentity& identity, int64_t lookedAt, bool reuse) {
    std::string text;
    std::unique_ptr<TRegKeyNode> root;
    if (fd.Valid()) {
      if (reuse && Root != nullptr && identity.Size == static_cast<off_t>(Text.size()) &&
          HoldsText(fd.Fd(), FileName, Text)) {
        SetIdentity(identity, lookedAt);
        return;
      }
      text = ReadAll(fd.Fd(), FileName, identity.Size);
      root = ParseRegText(text, RootName, FileName);
    } else {
      root = std::make_unique<TRegKeyNode>(RootName);
    }
    Root = std::move(root);
    Text = std::move(text);
    SetIdentity(identity, lookedAt);
    ++Version;
  }

  // Under the exclusive lock: makes Root the file's content and notes when
  // that was known.
  void Refresh() {
    // Taken before anything is looked at: a writer that makes the lock file
    // waits a check interval from a time after that.
    const int64_t startedAt = Now();
    const int64_t lookedAt = ClockNow(CLOCK_REALTIME);
    const std::optional<uint64_t> generation = LookAtCounter();  // before the file: never newer than its content
    struct stat st;
    TFileIdentity identity;
    if (::stat(FileName.c_str(), &st) == 0) {
      identity = TFileIdentity(st);
    } else if (errno != ENOENT) {
      RaiseOS("cannot read registry file", FileName, errno);
    }
    if (Root == nullptr || !(identity == Identity) || IdentityYoung) {
      vxFileSystem::TFileHandle fd;
      if (identity.Exists) {
        fd = OpenRegistryFile(FileName, st);
        if (!fd.Valid() && errno != ENOENT) RaiseOS("cannot read registry file", FileName, errno);
      }
      Load(fd, fd.Valid() ? TFileIdentity(st) : TFileIdentity(), lookedAt, true);
    }
    Generation = generation;
    ForkEpoch = gForkEpoch.load(std::memory_order_relaxed);
    NextCheck = startedAt + kCheckInterval;
  }
};

namespace {

// The states of the files this process uses, most recent first; those no
// handle holds any more are let go beyond a few.
struct TStates {
  static constexpr size_t kKept = 16;
  std::mutex Mutex;
  std::vector<std::shared_ptr<TRegStore::TState>> List;

  TStates() {
    pthread_atfork(nullptr, nullptr, [] { gForkEpoch.fetch_add(1, std::memory_order_relaxed); });
  }

  std::shared_ptr<TRegStore::TState> Find(std::u16string_view rootName, std::string_view folder) {
    const std::lock_guard<std::mutex> guard(Mutex);
    for (const auto& state : List) {
      if (state->Folder == folder && state->RootName == rootName) return state;
    }
    for (size_t i = List.size(); i > 0 && List.size() >= kKept; --i) {
      if (List[i - 1].use_count() == 1) List.erase(List.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
    List.insert(List.begin(), std::make_shared<TRegStore::TState>(rootName, folder));
    return List.front();
  }
};

TStates& States() {
  static TStates states;
  return states;
}

}  // namespace

std::string RegistryFolder() {
  const char* folder = std::getenv("VARLO_REGISTRY");
  if (folder != nullptr && folder[0] != '\0') return folder;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/varlo/registry";
  const std::string home = vxSystemInfo::HomeFolder();
  if (home.empty()) throw ERegistryException("no registry folder: set VARLO_REGISTRY or HOME");
  return home + "/.config/varlo/registry";
}

void SetRegClock(const TRegClock* clock) { gClock.store(clock, std::memory_order_relaxed); }

TRegStore::TRegStore(std::u16string_view rootName) {
  // The folder named by the environment is looked up without a copy.
  const char* named = std::getenv("VARLO_REGISTRY");
  if (named != nullptr && named[0] != '\0') {
    FState = States().Find(rootName, named);
  } else {
    FState = States().Find(rootName, RegistryFolder());
  }
}

const std::string& TRegStore::FileName() const { return FState->FileName; }
const std::string& TRegStore::Folder() const { return FState->Folder; }

TRegStore::TReadLock::TReadLock(const TRegStore& store) : FState(*store.FState) {
  FState.Lock.lock_shared();
  if (FState.Fresh()) return;
  FState.Lock.unlock_shared();
  FState.Lock.lock();
  FExclusive = true;
  try {
    FState.Refresh();
  } catch (...) {
    FState.Lock.unlock();
    throw;
  }
}

TRegStore::TReadLock::~TReadLock() {
  if (FExclusive) {
    FState.Lock.unlock();
  } else {
    FState.Lock.unlock_shared();
  }
}

const TRegKeyNode& TRegStore::TReadLock::Root() const { return *FState.Root; }
uint64_t TRegStore::TReadLock::Version() const { return FState.Version; }

std::shared_ptr<const TRegKeyNode> TRegStore::Read() const {
  const TReadLock lock(*this);
  // A writer changes the tree in place only while nobody else holds it.
  return FState->Root;
}

bool TRegStore::Writable() const {
  if (::faccessat(AT_FDCWD, FState->Folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno != ENOENT) return false;
  if (::faccessat(AT_FDCWD, FState->FileName.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return false;
  return true;
}

void TRegStore::Modify(const std::function<bool(TRegKeyNode& root)>& change) const {
  TState& state = *FState;
  const std::unique_lock<std::shared_mutex> guard(state.Lock);
  MakeFolder(state.Folder);
  const std::string& lockName = state.LockName;
  bool counts = true;  // this process may raise the counter
  vxFileSystem::TFileHandle lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock.Valid()) {
    counts = false;
    lock = vxFileSystem::TFileHandle(::open(lockName.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  if (!lock.Valid()) RaiseOS("cannot open registry lock file", lockName, errno);
  while (::flock(lock.Fd(), LOCK_EX) != 0) {
    if (errno != EINTR) RaiseOS("cannot lock registry file", lockName, errno);
  }
  // A new lock file (or one left short) gets its counter, 8 zero bytes
  // allocated for real: no room (ENOSPC) leaves this writer one that does
  // not count. A counter in a hole is filled by its raise.
  struct stat lockStatus {};
  const bool hadCounter = ::fstat(lock.Fd(), &lockStatus) == 0 && CounterAllocated(lock.Fd(), lockStatus);
  if (counts && !hadCounter && lockStatus.st_size < static_cast<off_t>(kCounterSize)) {
    counts = ::posix_fallocate(lock.Fd(), 0, kCounterSize) == 0;
  }
  // Readers that found no lock file trust their copy until a check interval
  // after they looked, which was before now: the lock is held until then
  // (declared after the lock, so released before it), so that no change,
  // this one or a later writer's, is finished that they could miss.
  TWaitOnRelease readersCatchUp;
  if (!hadCounter) readersCatchUp.Until(Now() + kCheckInterval);
  // Read through a descriptor of its own, which outlives this change: were
  // it the locked one, the lock would stay with it.
  const std::optional<uint64_t> generation = state.LookAtCounter();

  // The file as it is now: another process may have changed it since this
  // one last read it, and a program that does not count may have too.
  const int64_t startedAt = Now();
  bool existed = false;
  mode_t mode = 0;
  {
    const int64_t lookedAt = ClockNow(CLOCK_REALTIME);
    struct stat st;
    const vxFileSystem::TFileHandle in = OpenRegistryFile(state.FileName, st);
    TFileIdentity identity;
    if (in.Valid()) {
      existed = true;
      mode = st.st_mode & 07777;
      identity = TFileIdentity(st);
      // The rename would not need it, but a file without write permission is
      // meant to stay as it is.
      if (::faccessat(AT_FDCWD, state.FileName.c_str(), W_OK, AT_EACCESS) != 0) {
        RaiseOS("cannot write registry file", state.FileName, errno);
      }
    } else if (errno != ENOENT) {
      RaiseOS("cannot read registry file", state.FileName, errno);
    }
    // The copy in memory is changed in place when it is the file's content
    // and nobody holds it.
    const bool alone = state.Root != nullptr && state.Root.use_count() == 1;
    const bool current = alone && identity == state.Identity && !state.IdentityYoung &&
                         (!generation || generation == state.Generation);
    if (!current) state.Load(in, identity, lookedAt, alone);
    state.Generation = generation;
  }

  bool changed = false;
  try {
    changed = change(*state.Root);
  } catch (...) {
    state.Drop();
    throw;
  }
  if (!changed) return;

  try {
    std::string text = FormatRegText(*state.Root, state.Text, std::move(state.Spare));
    // The one atomic writer, with the fixed temporary name "<file>.tmp": the
    // lock keeps other writers out, so one found there was left by a writer
    // that died and is removed first. The writer keeps the mode and owner of
    // the file it replaces; a new file gets 0644 less the umask.
    const std::string tempName = state.FileName + ".tmp";
    vxFileSystem::TAtomicFileWriter out(Utf8ToWide(state.FileName), ".tmp", 0644);
    if (!out.Valid()) RaiseOS("cannot create registry file", tempName, errno);
    if (!out.Write(text)) RaiseOS("cannot write registry file", tempName, errno);
    if (existed && !out.SetMode(mode)) RaiseOS("cannot set the mode of", tempName, errno);
    struct stat st;
    const int64_t beforeCommit = ClockNow(CLOCK_REALTIME);
    if (!out.Commit(true, st)) RaiseOS("cannot replace registry file", state.FileName, errno);
    state.Spare = std::move(state.Text);
    state.Text = std::move(text);
    state.SetIdentity(TFileIdentity(st), beforeCommit);
    ++state.Version;
  } catch (...) {
    state.Drop();
    throw;
  }
  // The new file is in place: tell every reader.
  bool told = false;
  // Every writer holds the lock, so the counter is raised by one at a time.
  if (counts) {
    if (const std::optional<uint64_t> counter = ReadCounter(lock.Fd())) {
      const uint64_t raised = *counter + 1;
      told = WriteCounter(lock.Fd(), raised);
      if (told) state.Generation = raised;
    }
  }
  // A writer that may not raise the counter (a lock file of another user it
  // may only read, or no room for the counter's page) holds the lock a
  // check interval from now instead: readers
  // watching the counter trust their copies no longer than that, so they
  // look at the file again before this change is reported done.
  if (!told) readersCatchUp.Until(Now() + kCheckInterval);
  state.ForkEpoch = gForkEpoch.load(std::memory_order_relaxed);
  state.NextCheck = startedAt + kCheckInterval;
  // The folder was flushed by the atomic writer once the new file was in
  // place.
}

}  // namespace vxRegFile
