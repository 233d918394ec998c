// Tests of the registry's store (platform/registry/vxRegFile.h): the key
// tree, the text format and the locked store of a root's file.
#include "platform/registry/vxRegFile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/registry/vxRegistry.h"
#include "tests/platform/registry/vxRegistryFolder.h"

namespace {

// Folder flushes seen by the fsync below while a test counts them.
std::atomic<int>* gFolderSyncs = nullptr;

// While set, the times every regular file shows (see stat below).
std::atomic<const struct timespec*> gFileTimes{nullptr};

void ShowFileTimes(struct stat& st) {
  const struct timespec* times = gFileTimes.load();
  if (times != nullptr && S_ISREG(st.st_mode)) st.st_mtim = st.st_ctim = *times;
}

}  // namespace

// Every stat and fstat of this test program passes through here to the
// system's; while a test asks for it, regular files show the times of a file
// system that keeps whole seconds, all changes falling within one second.
extern "C" int stat(const char* path, struct stat* st) noexcept {
  using TStat = int (*)(const char*, struct stat*);
  static const auto next = reinterpret_cast<TStat>(dlsym(RTLD_NEXT, "stat"));
  const int result = next(path, st);
  if (result == 0) ShowFileTimes(*st);
  return result;
}

extern "C" int fstat(int fd, struct stat* st) noexcept {
  using TFstat = int (*)(int, struct stat*);
  static const auto next = reinterpret_cast<TFstat>(dlsym(RTLD_NEXT, "fstat"));
  const int result = next(fd, st);
  if (result == 0) ShowFileTimes(*st);
  return result;
}

// Every fsync of this test program passes through here to the system's; a
// flush of a folder is counted while a test asks for it.
extern "C" int fsync(int fd) {
  using TFsync = int (*)(int);
  static const auto next = reinterpret_cast<TFsync>(dlsym(RTLD_NEXT, "fsync"));
  if (gFolderSyncs != nullptr) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) ++*gFolderSyncs;
  }
  return next(fd);
}

namespace {

using Names = std::vector<ustring>;

// Within its scope regular files show the times of a file system that keeps
// whole seconds, all of them the second the scope began.
class TWholeSecondFileTimes {
 public:
  TWholeSecondFileTimes() {
    timespec_get(&FTimes, TIME_UTC);
    FTimes.tv_nsec = 0;
    gFileTimes = &FTimes;
  }
  ~TWholeSecondFileTimes() { gFileTimes = nullptr; }
  TWholeSecondFileTimes(const TWholeSecondFileTimes&) = delete;
  TWholeSecondFileTimes& operator=(const TWholeSecondFileTimes&) = delete;

 private:
  struct timespec FTimes {};
};

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const char* const kHandWritten = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Test]\n\"Name\"=\"value\"\n";

// Reading writes nothing: no lock file, no temporary file, the file as it
// was; and a folder the reader may not write to reads all the same (as
// root, chmod alone stops nothing: the reads there run as another user).
// Also the reads after a tick, which look at the files again.
TEST_F(RegistryTest, AReadWritesNothing) {
  const TRegTestClock clock;
  WriteFile(FileOf("HKEY_LOCAL_MACHINE"), kHandWritten);
  const std::vector<std::string> before = Listing(Folder);
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"Software\\Test"));
    EXPECT_EQ(reg.ReadString(u"Name"), u"value");
    clock.AdvanceMilliseconds(1);
    EXPECT_TRUE(reg.KeyExists(u"\\Software"));
    reg.SetRootKey(HKEY_CURRENT_USER);  // a root without a file
    EXPECT_FALSE(reg.OpenKeyReadOnly(u"Software\\Test"));
  }
  EXPECT_EQ(Listing(Folder), before);
  EXPECT_EQ(ReadFile(FileOf("HKEY_LOCAL_MACHINE")), kHandWritten);

  const std::string readOnly = NewFolder();
  WriteFile(readOnly + "/HKEY_LOCAL_MACHINE.reg", kHandWritten);
  ASSERT_EQ(chmod((readOnly + "/HKEY_LOCAL_MACHINE.reg").c_str(), 0444), 0);
  ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
  UseFolder(readOnly);
  const std::string result = RunUnprivileged([&clock] {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    std::string r = Flag(reg.OpenKeyReadOnly(u"Software\\Test"));
    r += reg.ReadString(u"Name") == u"value" ? "1" : "0";
    clock.AdvanceMilliseconds(1);
    r += Flag(reg.ValueExists(u"Name"));
    return r;
  });
  EXPECT_EQ(result, "111");
  EXPECT_EQ(Listing(readOnly), std::vector<std::string>{"HKEY_LOCAL_MACHINE.reg"});
  chmod(readOnly.c_str(), 0700);  // so the folder can be removed
}

// In a process of its own, so that a fault ends only that one: a change of
// the registry in Folder (the key Software\Added made). "made", "false",
// "ENOSPC" or "other error", then "/" and the exit code.
std::string ChangeInChild(const std::string& folder) {
  const vxTest::TChildOutput changed = vxTest::RunInChildForText([&] {
    const vxTest::TScopedEnv registry("VARLO_REGISTRY", folder);
    try {
      TRegistry reg;
      reg.SetRootKey(HKEY_LOCAL_MACHINE);
      return std::string(reg.OpenKey(u"Software\\Added", true) ? "made" : "false");
    } catch (const EOSError& error) {
      return std::string(error.ErrorCode == ENOSPC ? "ENOSPC" : "other error");
    }
  });
  return changed.Text + "/" + std::to_string(changed.ExitCode);
}

// In a process of its own: Software\Test\Name of the registry in use set to
// "changed"; "written", or "no key".
std::string ChangeNameInChild() {
  return vxTest::RunInChildForText([] {
           TRegistry reg;
           reg.SetRootKey(HKEY_LOCAL_MACHINE);
           if (!reg.OpenKey(u"Software\\Test", false)) return std::string("no key");
           reg.WriteString(u"Name", u"changed");
           return std::string("written");
         })
      .Text;
}

// The number of a descriptor of this process open on the file Path; -1
// when there is none.
int DescriptorOf(const std::string& path) {
  const std::filesystem::path file = std::filesystem::canonical(path);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    if (std::filesystem::read_symlink(entry.path(), error) == file) return std::stoi(entry.path().filename());
  }
  return -1;
}

// Makes the registry folder Base/I the one in use (for the rest of the
// process: the caller is a child process of its own).
void UseFolderOf(const std::string& base, int i) {
  setenv("VARLO_REGISTRY", (base + "/" + std::to_string(i)).c_str(), 1);
}

// What a read of the registry finds: the value of
// Software\Test\Name ("none" without it), "+added" when Software\Added exists.
std::string ReadRegistry() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  std::string found = reg.OpenKeyReadOnly(u"Software\\Test") ? WideToUtf8(reg.ReadString(u"Name")) : "none";
  return found + (reg.KeyExists(u"\\Software\\Added") ? "+added" : "");
}

// ReadRegistry in a process of its own: what it found, "/" and the exit code.
std::string ReadInChild(const std::string& folder) {
  const vxTest::TChildOutput seen = vxTest::RunInChildForText([&] {
    const vxTest::TScopedEnv registry("VARLO_REGISTRY", folder);
    return ReadRegistry();
  });
  return seen.Text + "/" + std::to_string(seen.ExitCode);
}

// Runs Work (given the mount point, returning a text) in a child process
// with a mount namespace of its own and a tmpfs of 64 KiB mounted at
// Folder/full; the text "skip" when the process may not make one.
template <class Work>
vxTest::TChildOutput RunOnSmallFileSystem(const std::string& folder, Work work) {
  const std::string mounted = folder + "/full";
  if (mkdir(mounted.c_str(), 0700) != 0) return {-1, "mkdir"};
  return vxTest::RunInChildForText([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("vxfull", mounted.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
      return std::string("skip");
    }
    return work(mounted);
  });
}

// Fills the file system of Folder (the file "filler" there grows).
void FillFileSystem(const std::string& folder) {
  const int filler = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const std::string block(4096, 'x');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  close(filler);
}

// Makes Path a lock file whose first page (where the counter is) is a hole
// and whose second holds data: it has allocated blocks, but not where the
// counter is. False when it could not be made.
bool MakeLockFileWithAHoleAtTheCounter(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool made = fd >= 0 && pwrite(fd, "12345678", 8, 4096) == 8;
  if (fd >= 0) close(fd);
  return made;
}

// A full file system (a small tmpfs of the test's own, in a mount namespace
// of its own): the first change of a new registry fails with "no room" and
// ends nobody, and a registry whose lock file another writer left with a
// hole (extended but never allocated) is read by a process of its own
// without touching that page, which there is no room for; a change there
// fails cleanly too.
TEST_F(RegistryTest, AFullFileSystemFailsChangesCleanlyAndKeepsReadsAlive) {
  const vxTest::TChildOutput output = RunOnSmallFileSystem(Folder, [](const std::string& mounted) {
    const std::string fresh = mounted + "/fresh";
    const std::string left = mounted + "/left";
    if (mkdir(fresh.c_str(), 0700) != 0 || mkdir(left.c_str(), 0700) != 0) return std::string("mkdir");
    WriteFile(left + "/HKEY_LOCAL_MACHINE.reg", kHandWritten);
    const int hole = open((left + "/HKEY_LOCAL_MACHINE.reg.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (hole < 0 || ftruncate(hole, 8) != 0 || close(hole) != 0) return std::string("lock file");
    FillFileSystem(mounted);
    // One step after the other (the operands of a + are not ordered).
    std::string seen = ChangeInChild(fresh);
    seen += " " + ReadInChild(fresh);
    seen += " " + ReadInChild(left);
    seen += " " + ChangeInChild(left);
    seen += " " + ReadInChild(left);
    return seen;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no mount namespace for a tmpfs of its own";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "ENOSPC/0 none/0 value/0 ENOSPC/0 value/0");
}

// Lock files whose counter's page is a hole on a full file system (a tmpfs
// of the test's own), where a page of a hole that is touched finds no
// room: allocated blocks elsewhere in the file prove nothing. Each read and
// change in a process of its own, so a fault (SIGBUS, exit code 135) ends
// only that one.
//  - "hole": a lock file with data past a hole at the counter; the file
//    system full. Reads find the value; a change fails for want of room.
//  - "punched": a reader that knows the counter; the file system filled,
//    then a hole punched where the counter is; the reader reads on.
//  - "one page": room for the new registry file and none for the counter's
//    page (the old file kept by a second name, so the replace frees
//    nothing): the change is made all the same, and read.
TEST_F(RegistryTest, ALockFileWithAHoleOnAFullFileSystemEndsNoProcess) {
  const vxTest::TChildOutput output = RunOnSmallFileSystem(Folder, [](const std::string& mounted) {
    const std::string hole = mounted + "/hole", punched = mounted + "/punched", onePage = mounted + "/onepage";
    for (const std::string& folder : {hole, punched, onePage}) {
      if (mkdir(folder.c_str(), 0700) != 0) return std::string("mkdir");
      WriteFile(folder + "/HKEY_LOCAL_MACHINE.reg", kHandWritten);
    }
    if (!MakeLockFileWithAHoleAtTheCounter(hole + "/HKEY_LOCAL_MACHINE.reg.lock") ||
        !MakeLockFileWithAHoleAtTheCounter(onePage + "/HKEY_LOCAL_MACHINE.reg.lock") ||
        link((onePage + "/HKEY_LOCAL_MACHINE.reg").c_str(), (onePage + "/kept").c_str()) != 0) {
      return std::string("lock files");
    }
    // A counter that the reader reads, before the file system is full.
    if (ChangeInChild(punched) != "made/0") return std::string("first change");
    const vxTest::TChildOutput punchedRead = vxTest::RunInChildForText([&] {
      const vxTest::TScopedEnv registry("VARLO_REGISTRY", punched);
      std::string seen = ReadRegistry();
      WriteFile(mounted + "/spare", std::string(4096, 's'));  // the page the "one page" case frees
      FillFileSystem(mounted);
      const int lock = open((punched + "/HKEY_LOCAL_MACHINE.reg.lock").c_str(), O_RDWR | O_CLOEXEC);
      if (lock < 0 || fallocate(lock, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096) != 0) {
        return seen + " no punch";
      }
      close(lock);
      FillFileSystem(mounted);  // the punched page too
      return seen + " " + ReadRegistry();
    });
    std::string result = punchedRead.Text + "/" + std::to_string(punchedRead.ExitCode);
    result += " " + ReadInChild(hole);
    result += " " + ChangeInChild(hole);
    result += " " + ReadInChild(hole);
    unlink((mounted + "/spare").c_str());
    result += " " + ChangeInChild(onePage);
    result += " " + ReadInChild(onePage);
    return result;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no mount namespace for a tmpfs of its own";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "value+added value+added/0 value/0 ENOSPC/0 value/0 made/0 value+added/0");
}

// The lock file cut (to nothing, or within the counter) by another process
// while a reader knows its counter: the reader's next read neither faults
// (the reader runs in a process of its own, where SIGBUS would end it) nor
// misses a change made after the cut.
TEST_F(RegistryTest, ALockFileCutUnderAReaderEndsNoProcess) {
  for (const off_t size : {0, 3}) {
    SCOPED_TRACE(size);
    UseFolder(NewFolder());
    WriteFile(FileOf("HKEY_LOCAL_MACHINE"), kHandWritten);
    ASSERT_EQ(ChangeInChild(Folder), "made/0");  // makes the lock file and its counter
    const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
      std::string seen = ReadRegistry();
      if (truncate((FileOf("HKEY_LOCAL_MACHINE") + ".lock").c_str(), size) != 0) return seen + " no cut";
      seen += " " + ReadRegistry();
      seen += " " + ChangeNameInChild();
      return seen + " " + ReadRegistry();
    });
    EXPECT_EQ(output.ExitCode, 0);
    EXPECT_EQ(output.Text, "value+added value+added written changed+added");
  }
}

// A counter in a hole reads as 0: a lock file another program made by
// extending it (a reader found none before), or one punched (the reader
// knows the count the next raise gives again). The writer that finds it
// waits out the readers' tick, so the next read sees the change; the test
// clock stands still but for the writers' waits. The reader runs in a
// process of its own.
TEST_F(RegistryTest, AChangeOverACounterInAHoleIsSeenByTheNextRead) {
  for (const bool punched : {false, true}) {
    SCOPED_TRACE(punched ? "punched" : "made as a hole");
    UseFolder(NewFolder());
    const TRegTestClock clock;
    WriteFile(FileOf("HKEY_LOCAL_MACHINE"), kHandWritten);
    const std::string lockName = FileOf("HKEY_LOCAL_MACHINE") + ".lock";
    if (punched) {
      ASSERT_EQ(ChangeInChild(Folder), "made/0");  // the counter is 1
    }
    const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
      std::string seen = ReadRegistry();
      const int lock = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      const bool holed =
          lock >= 0 &&
          (punched ? fallocate(lock, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, 4096) : ftruncate(lock, 8)) == 0;
      if (lock >= 0) close(lock);
      if (!holed) return std::string("skip");
      seen += " " + ChangeNameInChild();
      return seen + " " + ReadRegistry();
    });
    if (output.Text == "skip") GTEST_SKIP() << "no holes on this file system";
    EXPECT_EQ(output.ExitCode, 0);
    EXPECT_EQ(output.Text, punched ? "value+added written changed+added" : "value written changed");
  }
}

// The descriptor a reader keeps for the counter, its number taken over by
// the program for a file of its own (closed and opened again, as daemons
// do): the reader reads no counter from that file, and never closes it, also
// once the lock file is gone. In a process of its own.
TEST_F(RegistryTest, ACounterDescriptorTheProgramTookOverIsNeitherReadNorClosed) {
  const TRegTestClock clock;
  WriteFile(FileOf("HKEY_LOCAL_MACHINE"), kHandWritten);
  ASSERT_EQ(ChangeInChild(Folder), "made/0");
  const std::string lockName = FileOf("HKEY_LOCAL_MACHINE") + ".lock";
  const std::string own = NewFolder() + "/own.log";
  const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
    std::string seen = ReadRegistry();
    const int kept = DescriptorOf(lockName);
    const int mine = open(own.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (kept < 0 || mine < 0 || dup2(mine, kept) != kept || close(mine) != 0) return seen + " no takeover";
    if (write(kept, "daemon started\n", 15) != 15) return seen + " no write";
    clock.AdvanceMilliseconds(1);
    seen += " " + ReadRegistry();  // looks at the files again
    seen += " " + ChangeNameInChild();
    seen += " " + ReadRegistry();
    if (unlink(lockName.c_str()) != 0) return seen + " no unlink";
    clock.AdvanceMilliseconds(1);
    seen += " " + ReadRegistry();
    return seen + (write(kept, "line\n", 5) == 5 ? " kept" : " closed");
  });
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "value+added value+added written changed+added changed+added kept");
}

// Stores of many folders, all held at once, in a process allowed few
// descriptors: each is changed and read, and a change by another process is
// seen by the next read, without running out of descriptors.
TEST_F(RegistryTest, StoresOfManyFoldersAllHeldNeedFewDescriptors) {
  const std::string base = NewFolder();
  const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
    const rlim_t open = static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                          std::filesystem::directory_iterator()));
    const struct rlimit limit = {open + 80, open + 80};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
    constexpr int kStores = 160;
    std::vector<vxRegFile::TRegStore> held;
    std::string seen;
    try {
      for (int i = 0; i < kStores; ++i) {
        UseFolderOf(base, i);
        held.emplace_back(u"HKEY_LOCAL_MACHINE");
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(u"Software\\Test", true)) return "no key " + std::to_string(i);
        reg.WriteString(u"Name", Num(i));
      }
      int right = 0;
      for (int i = 0; i < kStores; ++i) {
        UseFolderOf(base, i);
        right += ReadRegistry() == std::to_string(i) ? 1 : 0;
      }
      seen = std::to_string(right) + " " + ChangeNameInChild();
      seen += " " + ReadRegistry();
    } catch (const std::exception& error) {
      return seen + " " + error.what();
    }
    return seen;
  });
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "160 written changed");
}

// A change flushes the folder once, after the new file is in place.
TEST_F(RegistryTest, AChangeFlushesTheFolderOnce) {
  std::atomic<int> syncs{0};
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey(u"Software\\Test", true));  // the first change makes the folder's files
  gFolderSyncs = &syncs;
  reg.WriteString(u"Name", u"value");
  gFolderSyncs = nullptr;
  EXPECT_EQ(syncs.load(), 1);
}

TEST_F(RegistryTest, TheFileIsPlainText) {
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(u"SOFTWARE\\varlo\\System", true));
    reg.WriteString(u"", u"default");
    reg.WriteString(u"Path", u"/opt/varlo/");
    reg.WriteString(u"Quote", u"say \"hi\"\\\r\n");
    reg.WriteString(u"Umlaut", u"Grüße");
    reg.WriteInteger(u"Count", 42);
    reg.WriteInteger(u"Minus", -1);
    reg.WriteExpandString(u"Template", u"%HOME%/t");
    reg.WriteMultiString(u"Servers", {u"alpha", u"beta"});
    reg.WriteInt64(u"Big", 4096);
    reg.WriteBinary(u"Blob", std::string("\x01\x02\xff", 3));
    ASSERT_TRUE(reg.OpenKey(u"HTTP", true));
  }
  EXPECT_EQ(ReadFile(FileOf("HKEY_LOCAL_MACHINE")),
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\varlo]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\varlo\\System]\n"
            "@=\"default\"\n"
            "\"Path\"=\"/opt/varlo/\"\n"
            "\"Quote\"=\"say \\\"hi\\\"\\\\\\r\\n\"\n"
            "\"Umlaut\"=\"Grüße\"\n"
            "\"Count\"=dword:0000002a\n"
            "\"Minus\"=dword:ffffffff\n"
            "\"Template\"=str(2):\"%HOME%/t\"\n"
            "\"Servers\"=str(7):\"alpha\\0beta\\0\"\n"
            "\"Big\"=hex(b):00,10,00,00,00,00,00,00\n"
            "\"Blob\"=hex:01,02,ff\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\varlo\\System\\HTTP]\n");
}

TEST_F(RegistryTest, AHandWrittenFileIsRead) {
  // Written as an administrator might: byte order mark, CRLF, comments, blank
  // lines, keys out of order and in other letter cases, lists over lines.
  WriteFile(FileOf("HKEY_LOCAL_MACHINE"),
            "\xEF\xBB\xBF; settings of this machine\r\n"
            "REGEDIT4\r\n"
            "\r\n"
            "[hkey_local_machine\\SOFTWARE\\varlo\\System\\HTTP]\r\n"
            "\"Port\"=dword:1F90\r\n"
            "   \"Host\"=\"server.example\"   \r\n"
            "\r\n"
            "; the parent comes second\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\varlo\\System]\r\n"
            "@=\"top\"\r\n"
            "\"Path\"=\"C:\\\\varlo\\\\\"\r\n"
            "\"Name\"=\"Jürgen \\x263a\"\r\n"
            "\"Data\"=hex:00,01,\\\r\n"
            "  02,03\r\n"
            "\"Wide\"=hex(2):25,00,41,00,25,00,00,00\r\n"
            "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
            "\"Odd\"=hex(5):01\r\n"
            "\"Empty\"=hex:\r\n"
            "\"Later\"=\"first\"\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VARLO\\system]\r\n"
            "\"LATER\"=\"second\"\r\n");
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"SOFTWARE\\varlo\\System"));
  EXPECT_EQ(reg.GetKeyNames(), Names{u"HTTP"});
  EXPECT_EQ(reg.GetValueNames(), (Names{u"", u"Path", u"Name", u"Data", u"Wide", u"List", u"Odd", u"Empty", u"Later"}));
  EXPECT_EQ(reg.ReadString(u""), u"top");
  EXPECT_EQ(reg.ReadString(u"Path"), u"C:\\varlo\\");
  EXPECT_EQ(reg.ReadString(u"Name"), u"Jürgen \u263a");
  EXPECT_EQ(reg.ReadBinary(u"Data"), std::string("\0\1\2\3", 4));
  EXPECT_EQ(reg.GetDataType(u"Wide"), REG_EXPAND_SZ);
  EXPECT_EQ(reg.ReadString(u"Wide"), u"%A%");
  EXPECT_EQ(reg.ReadMultiString(u"List"), (Names{u"a", u"b"}));
  EXPECT_EQ(static_cast<uint32_t>(reg.GetDataType(u"Odd")), 5u);
  EXPECT_EQ(reg.ReadData(u"Odd"), "\x01");
  EXPECT_EQ(reg.GetDataSize(u"Empty"), 0);
  EXPECT_EQ(reg.ReadString(u"later"), u"second");
  ASSERT_TRUE(reg.OpenKeyReadOnly(u"HTTP"));
  EXPECT_EQ(reg.ReadInteger(u"Port"), 8080);
  EXPECT_EQ(reg.ReadString(u"Host"), u"server.example");

  // A change rewrites the file in the registry's own form and keeps the rest.
  ASSERT_TRUE(reg.OpenKey(u"\\SOFTWARE\\varlo\\System", false));
  reg.WriteInteger(u"Added", 1);
  UseCopy();
  TRegistry again;
  again.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(again.OpenKey(u"SOFTWARE\\varlo\\System", false));
  EXPECT_EQ(again.ReadData(u"Odd"), "\x01");
  EXPECT_EQ(again.ReadString(u"Wide"), u"%A%");
  EXPECT_EQ(again.ReadInteger(u"Added"), 1);
  EXPECT_EQ(ReadFile(FileOf("HKEY_LOCAL_MACHINE")).find(';'), std::string::npos);
}

TEST_F(RegistryTest, EmptyFilesHoldNoKeys) {
  for (const char* text : {"", "\n\n", "; nothing yet\n", "REGEDIT4\n"}) {
    WriteFile(FileOf("HKEY_CURRENT_USER"), text);
    UseCopy();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(u"", false)) << text;
    EXPECT_TRUE(reg.GetKeyNames().empty());
  }
}

TEST_F(RegistryTest, ACorruptFileIsReportedAndLeftUntouched) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"[HKEY_CURRENT_USER\\A]\n", "line 1: the file does not start with \"REGEDIT4\""},
      {"REGEDIT4\n\"v\"=\"x\"\n", "line 2: a value before the first key"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A\n", "line 2: a key line that does not end with \"]\""},
      {"REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n", "line 2: a key that is not under HKEY_CURRENT_USER"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A\\\\B]\n", "line 2: a key name cannot be empty"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\nv=\"x\"\n", "line 3: a line that is neither a key nor a value"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"\n", "line 3: a value name without \"=\""},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"torn\n", "line 3: a text without its closing quotation mark"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"x\" y\n", "line 3: characters after the closing quotation mark"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"\\q\"\n", "line 3: an unknown escape in a text"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"\\x12\"\n", "line 3: \"\\x\" not followed by four hex digits"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:123456789\n", "line 3: dword data that is not 1 to 8 hex digits"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:\n", "line 3: dword data that is not 1 to 8 hex digits"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,2g\n", "line 3: a hex list item that is not a byte"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,\n", "line 3: a hex list that ends with a comma"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,\\\n", "line 3: a hex list that goes on past the end of the file"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex(x):01\n", "line 3: a type code that is not 1 to 8 hex digits"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=qword:1\n", "line 3: value data of an unknown form"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=-\n", "line 3: value data of an unknown form"},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"\xC3\x28\"\n", "line 3: the line is not valid UTF-8"},
  };
  const std::string file = FileOf("HKEY_CURRENT_USER");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile(file, c.text);
    struct stat before;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    TRegistry reg;
    try {
      reg.KeyExists(u"A");
      ADD_FAILURE() << "no error";
    } catch (const ERegistryException& error) {
      EXPECT_EQ(error.what(), "registry file \"" + file + "\", " + c.error);
    }
    EXPECT_THROW(reg.OpenKey(u"A", true), ERegistryException);
    reg.CloseKey();
    EXPECT_THROW(reg.WriteString(u"v", u"y"), ERegistryException);
    EXPECT_THROW(reg.DeleteKey(u"A"), ERegistryException);
    struct stat after;
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(file), c.text);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  }
}

TEST_F(RegistryTest, KeysNestOnlySoDeep) {
  std::string deep = "REGEDIT4\n[HKEY_CURRENT_USER";
  for (size_t i = 0; i <= vxRegFile::kMaxKeyDepth; ++i) deep += "\\k";
  WriteFile(FileOf("HKEY_CURRENT_USER"), deep + "]\n");
  TRegistry reg;
  EXPECT_THROW(reg.KeyExists(u"k"), ERegistryException);

  std::remove(FileOf("HKEY_CURRENT_USER").c_str());
  ustring path;
  for (size_t i = 0; i < vxRegFile::kMaxKeyDepth; ++i) path += u"\\k";
  ASSERT_TRUE(reg.OpenKey(path, true));
  EXPECT_THROW(reg.OpenKey(u"one more", true), ERegistryException);
  // Moving a subtree may not push it past the limit either.
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey(u"\\other\\a\\b", true));
  reg.CloseKey();
  EXPECT_THROW(reg.MoveKey(u"other", path.substr(0, path.size() - 2) + u"\\moved"), ERegistryException);
  EXPECT_TRUE(reg.KeyExists(u"\\other\\a\\b"));
}

}  // namespace

namespace {

// ---- The copy each process holds ------------------------------------------

TEST_F(RegistryTest, AChangeByAnotherProcessIsSeenByTheNextRead) {
  // The clock stands still, so only the writers' counter can tell.
  const TRegTestClock clock;
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Seen", true));
  reg.WriteString(u"v", u"0");
  for (int round = 1; round <= 3; ++round) {
    EXPECT_EQ(reg.ReadString(u"v"), Num(round - 1));
    const pid_t pid = RunInChild([round] {
      TRegistry writer;
      if (!writer.OpenKey(u"Seen", false)) return 1;
      writer.WriteString(u"v", Num(round));
      writer.WriteString(Label(u"added", round), u"x");
      return 0;
    });
    ASSERT_EQ(WaitForChild(pid), 0);
    EXPECT_EQ(reg.ReadString(u"v"), Num(round)) << round;
    EXPECT_TRUE(reg.ValueExists(Label(u"added", round)));
  }
  EXPECT_EQ(reg.GetValueNames().size(), 4u);
}

TEST_F(RegistryTest, AFileChangedByOtherProgramsIsSeen) {
  const TRegTestClock clock;
  const std::string file = FileOf("HKEY_CURRENT_USER");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Edited", true));
  reg.WriteString(u"v", u"ours");
  EXPECT_EQ(reg.ReadString(u"v"), u"ours");

  // An editor that knows nothing of the counter: seen once the clock ticks.
  WriteFile(file, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Edited]\n\"v\"=\"by hand\"\n");
  clock.AdvanceMilliseconds(1);
  EXPECT_EQ(reg.ReadString(u"v"), u"by hand");

  // A writer always starts from the file as it is, even within the tick.
  WriteFile(file, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Edited]\n\"v\"=\"by hand\"\n\"hand\"=dword:7\n");
  reg.WriteString(u"mine", u"x");
  EXPECT_EQ(ReadFile(file),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Edited]\n\"v\"=\"by hand\"\n\"hand\"=dword:00000007\n\"mine\"=\"x\"\n");
  EXPECT_EQ(reg.ReadInteger(u"hand"), 7);

  // A file removed by hand is an empty registry again.
  ASSERT_EQ(std::remove(file.c_str()), 0);
  clock.AdvanceMilliseconds(1);
  EXPECT_FALSE(reg.KeyExists(u"\\Edited"));
}

// A file as an installer or an editor leaves it has no lock file, and so no
// counter: the writer that makes the lock file is seen by the next read all
// the same, and so are the writers after it, also when the lock file was
// removed and made again. Each time with the test clock, which stands still
// but for the writers' own waits, and with the system's.
TEST_F(RegistryTest, AChangeToAFileWithoutALockFileIsSeenByTheNextRead) {
  for (const bool systemClock : {false, true}) {
    SCOPED_TRACE(systemClock ? "system clock" : "test clock");
    UseFolder(NewFolder());
    std::optional<TRegTestClock> clock;
    if (!systemClock) clock.emplace();
    const std::string file = FileOf("HKEY_CURRENT_USER");
    WriteFile(file, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Seen]\n\"v\"=\"0\"\n");
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"Seen"));
    EXPECT_EQ(reg.ReadString(u"v"), u"0");
    EXPECT_EQ(reg.ReadString(u"v"), u"0");
    for (int round = 1; round <= 4; ++round) {
      if (round == 3) {
        ASSERT_EQ(std::remove((file + ".lock").c_str()), 0);  // tidied away
      }
      EXPECT_EQ(std::filesystem::exists(file + ".lock"), round == 2 || round == 4) << round;
      const pid_t pid = RunInChild([round] {
        TRegistry writer;
        if (!writer.OpenKey(u"Seen", false)) return 1;
        writer.WriteString(u"v", Num(round));
        return 0;
      });
      ASSERT_EQ(WaitForChild(pid), 0);
      EXPECT_EQ(reg.ReadString(u"v"), Num(round)) << round;
    }
  }
}

// Programs that know nothing of the lock file are seen once the clock ticks,
// whether the file has a lock file or not: an editor that replaces the file
// by rename, one that writes it in place, one that removes it and writes it
// anew, each keeping its size, on a file system whose times are whole
// seconds (the identity alone cannot tell). A writer of this process starts
// from the edited file, even within the tick.
TEST_F(RegistryTest, EditsByOtherProgramsAreSeenOnceTheClockTicks) {
  struct Edit {
    const char* Label;
    void (*Apply)(const std::string& file, const std::string& text);
  };
  const Edit edits[] = {
      {"replaced by rename",
       [](const std::string& file, const std::string& text) {
         WriteFile(file + ".edit", text);
         ASSERT_EQ(std::rename((file + ".edit").c_str(), file.c_str()), 0);
       }},
      {"written in place", [](const std::string& file, const std::string& text) { WriteFile(file, text); }},
      {"removed and written anew",
       [](const std::string& file, const std::string& text) {
         ASSERT_EQ(std::remove(file.c_str()), 0);
         WriteFile(file, text);
       }},
  };
  auto textOf = [](const char* value) {
    return std::string("REGEDIT4\n\n[HKEY_CURRENT_USER\\Edited]\n\"v\"=\"") + value + "\"\n";
  };
  for (const bool lockFile : {false, true}) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(edit.Label) + (lockFile ? ", with a lock file" : ", without a lock file"));
      UseFolder(NewFolder());
      const TRegTestClock clock;
      const TWholeSecondFileTimes times;
      const std::string file = FileOf("HKEY_CURRENT_USER");
      TRegistry reg;
      if (lockFile) {
        ASSERT_TRUE(reg.OpenKey(u"Edited", true));
        reg.WriteString(u"v", u"1111");
      } else {
        WriteFile(file, textOf("1111"));
        ASSERT_TRUE(reg.OpenKey(u"Edited", false));
      }
      EXPECT_EQ(reg.ReadString(u"v"), u"1111");
      edit.Apply(file, textOf("2222"));
      clock.AdvanceMilliseconds(1);
      EXPECT_EQ(reg.ReadString(u"v"), u"2222");

      edit.Apply(file, textOf("3333"));
      reg.WriteString(u"w", u"x");
      EXPECT_EQ(ReadFile(file), textOf("3333") + "\"w\"=\"x\"\n");
      EXPECT_EQ(reg.ReadString(u"v"), u"3333");
    }
  }
}

TEST_F(RegistryTest, AFileCorruptedAfterReadingIsReportedAndNotOverwritten) {
  const TRegTestClock clock;
  const std::string file = FileOf("HKEY_CURRENT_USER");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(u"Good", true));
  reg.WriteString(u"v", u"x");
  const std::string broken = "REGEDIT4\n[HKEY_CURRENT_USER\\Good\n";
  WriteFile(file, broken);
  EXPECT_THROW(reg.WriteString(u"w", u"y"), ERegistryException);
  EXPECT_EQ(ReadFile(file), broken);
  clock.AdvanceMilliseconds(1);
  EXPECT_THROW(reg.ReadString(u"v"), ERegistryException);
  EXPECT_THROW(reg.WriteString(u"w", u"y"), ERegistryException);
  EXPECT_EQ(ReadFile(file), broken);
}

TEST_F(RegistryTest, EveryChangeWritesWhatAWholeRewriteWould) {
  // Lines of unchanged values are copied from the previous text; the result
  // must be the text the whole tree gives, after every kind of change.
  WriteFile(FileOf("HKEY_CURRENT_USER"),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"canonical\"=\"kept\"\n  \"blanks\"=\"x\"  \n"
            "\"short\"=dword:7\r\n\"list\"=hex:01,\\\n  02\n\"Dup\"=\"1\"\n\"DUP\"=\"2\"\n\"last\"=\"no line feed\"");
  TRegistry reg;
  const std::function<void()> changes[] = {
      [&] { reg.WriteString(u"added", u"new"); },
      [&] { reg.WriteString(u"canonical", u"changed"); },
      [&] { reg.WriteInteger(u"short", 8); },
      [&] { reg.DeleteValue(u"blanks"); },
      [&] { reg.WriteString(u"", u"default first? no, last"); },
      [&] { ASSERT_TRUE(reg.OpenKey(u"\\A\\B\\C", true)); },
      [&] { reg.WriteBinary(u"blob", "\x01\x02"); },
      [&] { ASSERT_TRUE(reg.MoveKey(u"\\A\\B", u"\\Moved\\B")); },
      [&] { ASSERT_TRUE(reg.OpenKey(u"\\A", false)); },
      [&] { reg.WriteString(u"dup", u"3"); },
      [&] { ASSERT_TRUE(reg.DeleteKey(u"\\Moved")); },
      [&] { reg.WriteMultiString(u"canonical", {u"a", u"b"}); },
  };
  ASSERT_TRUE(reg.OpenKey(u"A", false));
  int step = 0;
  for (const auto& change : changes) {
    change();
    const std::string text = ReadFile(FileOf("HKEY_CURRENT_USER"));
    const auto reparsed = vxRegFile::ParseRegText(text, u"HKEY_CURRENT_USER", "check");
    EXPECT_EQ(text, vxRegFile::FormatRegText(*reparsed)) << "after change " << step;
    EXPECT_EQ(text, vxRegFile::FormatRegText(*vxRegFile::TRegStore(u"HKEY_CURRENT_USER").Read())) << step;
    ++step;
  }
  EXPECT_EQ(reg.GetValueNames(), (Names{u"canonical", u"short", u"list", u"Dup", u"last", u"added", u""}));
  EXPECT_EQ(reg.ReadString(u"DUP"), u"3");
}

TEST_F(RegistryTest, ThreadsReadWhileAnotherWrites) {
  constexpr int kWrites = 100;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(u"Threads", true));
    reg.WriteInteger(u"n", 0);
    reg.WriteString(Label(u"s", 0), u"0 is here");
  }
  std::atomic<bool> done{false};
  std::atomic<int> faults{0};
  auto reader = [&] {
    TRegistry reg(KEY_READ);
    if (!reg.OpenKey(u"Threads", false)) {
      ++faults;
      return;
    }
    int last = 0;
    while (!done.load()) {
      try {
        const int n = reg.ReadInteger(u"n");
        // Each value is whole, and none goes back.
        if (n < last || reg.ReadString(Label(u"s", n)) != Num(n) + u" is here") ++faults;
        last = n;
      } catch (const Exception&) {
        ++faults;
      }
    }
  };
  std::thread first(reader), second(reader);
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(u"Threads", false));
  for (int i = 1; i <= kWrites; ++i) {
    writer.WriteString(Label(u"s", i), Num(i) + u" is here");
    writer.WriteInteger(u"n", i);
  }
  done = true;
  first.join();
  second.join();
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
