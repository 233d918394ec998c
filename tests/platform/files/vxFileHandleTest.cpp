// Tests of platform/files/vxFileHandle.h: open files with the runtime's open
// modes, and the one way to replace a file's content.
#include "platform/files/vxFileHandle.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/files/internal/vxFileHandleHooks.h"
#include "support/vxChildProcess.h"
#include "support/vxScopedEnv.h"
#include "support/vxNonRegularFiles.h"
#include "support/vxRunProgram.h"
#include "support/vxTestTempDir.h"

using namespace vxFileSystem;

namespace {

// Opens one five-byte file read-only, then read-write, and checks that each open grants only the
// access asked for. Each handle lives in its own block, so its scope ends before the next open and
// before the bytes on disk are read back by name.
TEST(FileHandle, OpensExistingFilesWithTheirAccess) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a.txt"), "hello");
  {
    const TFileHandle file = TFileHandle::Open(dir.WideFile("a.txt"), fmOpenRead | fmShareDenyWrite);
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(file.Size(), 5);
    char buffer[16];
    // The 16-byte buffer has room for the whole file, so one Read returns all 5 bytes. The next
    // Read returns 0: end of file is reported as a zero count, not as a failure.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(file.WriteAll("x", 1));  // opened for reading only
  }
  {
    const TFileHandle file = TFileHandle::Open(dir.WideFile("a.txt"), fmOpenReadWrite);
    ASSERT_TRUE(file.Valid());
    // Seek with offset 0 from SEEK_END returns the new position, which equals the size, 5. Writing
    // the six bytes of " world" from there appends them, giving the 11 bytes checked after the
    // block.
    EXPECT_EQ(file.Seek(0, SEEK_END), 5);
    EXPECT_TRUE(file.WriteAll(" world", 6));
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.txt")), "hello world");

  // A failed open leaves its reason in errno for the caller. A missing name gives ENOENT, and
  // dir.WideFile("") names the temporary folder itself, which gives EISDIR.
  EXPECT_FALSE(TFileHandle::Open(dir.WideFile("missing"), fmOpenRead).Valid());
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(TFileHandle::Open(dir.WideFile(""), fmOpenRead).Valid());
  EXPECT_EQ(errno, EISDIR);
  // This mode value is refused with EINVAL instead of being opened.
  EXPECT_FALSE(TFileHandle::Open(dir.WideFile("a.txt"), 0x0003).Valid());
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(TFileHandle::Open(dir.WideFile("a.txt"), 0xFF00).Valid());  // creating goes through the atomic writer
}

// The first CreateNew makes the file and writes three bytes. A second CreateNew on the same name
// fails with EEXIST, and the read-back shows that the existing "abc" was neither emptied nor
// overwritten.
TEST(FileHandle, CreateNewNeverTakesAnExistingFile) {
  TTestTempDir dir;
  {
    const TFileHandle file = TFileHandle::CreateNew(dir.WideFile("new.txt"));
    ASSERT_TRUE(file.Valid());
    EXPECT_TRUE(file.WriteAll("abc", 3));
  }
  EXPECT_FALSE(TFileHandle::CreateNew(dir.WideFile("new.txt")).Valid());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("new.txt")), "abc");
}

// Each case opens the same file twice while the first handle is still held. secondOpens says
// whether the second open must succeed; a refused one must fail at once with EWOULDBLOCK rather
// than wait. Both handles end with one loop pass, so every case starts with no lock held. For
// example, a fmShareDenyWrite reader followed by a fmShareExclusive writer is refused, while two
// fmShareDenyWrite readers both open.
TEST(FileHandle, ShareModesAsLocks) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a.txt"), "x");
  const ustring path = dir.WideFile("a.txt");
  struct Case {
    uint16_t first, second;
    bool secondOpens;
  };
  const Case cases[] = {
      {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},       // two readers
      {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareExclusive, false},     // a reader keeps writers out
      {fmOpenWrite | fmShareExclusive, fmOpenRead | fmShareDenyWrite, false},     // an exclusive open keeps all out
      {fmOpenReadWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, false}, // a writer denying writes
      {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyWrite, false},
      {fmOpenWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, true},       // no lock asked, none checked
      {fmOpenRead, fmOpenWrite | fmShareExclusive, true},                         // default sharing takes no lock
  };
  for (const Case& c : cases) {
    const TFileHandle first = TFileHandle::Open(path, c.first);
    ASSERT_TRUE(first.Valid());
    const TFileHandle second = TFileHandle::Open(path, c.second);
    // The modes are printed in hex, so a failing case names its pair of mode values.
    EXPECT_EQ(second.Valid(), c.secondOpens) << std::hex << c.first << " then " << c.second;
    if (!c.secondOpens) {
      EXPECT_EQ(errno, EWOULDBLOCK);
    }
  }
}

// The share lock must hold across processes, not only within this one. A child process opens the
// file exclusively and keeps it, and this process is kept out until the child lets go.
TEST(FileHandle, ExclusiveOpenKeepsOutAnotherProcess) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("locked.txt"), "x");
  const ustring path = dir.WideFile("locked.txt");
  {
    TFileHandle held;
    // The lambda returns whether the exclusive open succeeded. Taken() is required before anything
    // else, so the test stops if the child never got the file.
    vxTest::TChildHolding child([&] {
      held = TFileHandle::Open(path, fmOpenWrite | fmShareExclusive);
      return held.Valid();
    });
    ASSERT_TRUE(child.Taken());
    // While the child holds the file, both a shared reader and a second exclusive opener are
    // refused. After Release the same exclusive open succeeds, which shows that the refusals came
    // from the child's lock.
    EXPECT_FALSE(TFileHandle::Open(path, fmOpenRead | fmShareDenyWrite).Valid());
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_FALSE(TFileHandle::Open(path, fmOpenReadWrite | fmShareExclusive).Valid());
    child.Release();
    EXPECT_TRUE(TFileHandle::Open(path, fmOpenReadWrite | fmShareExclusive).Valid());
  }
  {
    // A released descriptor keeps its lock until it is closed.
    TFileHandle opened = TFileHandle::Open(path, fmOpenWrite | fmShareExclusive);
    // After Release the handle reports invalid, yet a shared reader is still refused. Only
    // close(fd) lets that reader in.
    const int fd = opened.Release();
    EXPECT_FALSE(opened.Valid());
    EXPECT_FALSE(TFileHandle::Open(path, fmOpenRead | fmShareDenyWrite).Valid());
    close(fd);
    EXPECT_TRUE(TFileHandle::Open(path, fmOpenRead | fmShareDenyWrite).Valid());
  }
}

// ReplaceFileContent both creates a missing file and replaces an existing one. The mode set to
// 0640 between the two calls must survive the second replace.
TEST(AtomicReplace, NewAndReplacedContent) {
  TTestTempDir dir;
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("a.txt"), "first"));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.txt")), "first");
  chmod(dir.File("a.txt").c_str(), 0640);
  // The content is built with an explicit length of 6, so it carries an embedded NUL. The
  // byte-exact read-back shows the content is taken by size, not as a C string.
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("a.txt"), std::string("sec\0nd", 6)));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.txt")), std::string("sec\0nd", 6));
  struct stat st {};
  ASSERT_EQ(stat(dir.File("a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file keeps its mode
  // Empty content is valid and yields an empty file, not a failure.
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("a.txt"), ""));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.txt")), "");
  // Only a.txt is listed, so no temporary file from any of the three replaces is left in the
  // folder.
  EXPECT_EQ(dir.Listing(), "a.txt;");
}

TEST(AtomicReplace, SymbolicLinkStaysALink) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("real.txt"), "old");
  symlink("real.txt", dir.File("link.txt").c_str());
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("link.txt"), "new"));
  struct stat st {};
  // lstat, not stat, is used so the check sees link.txt itself, which must still be a link, while
  // its target real.txt holds the new bytes.
  ASSERT_EQ(lstat(dir.File("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("real.txt")), "new");
}

// Every refused replace here must leave the old name and content untouched. A 0444 file is refused
// with EACCES, a folder is refused, and a name under a missing folder gives ENOENT.
TEST(AtomicReplace, RefusalsLeaveTheOldFile) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("ro.txt"), "old");
  chmod(dir.File("ro.txt").c_str(), 0444);
  EXPECT_FALSE(ReplaceFileContent(dir.WideFile("ro.txt"), "new"));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("ro.txt")), "old");

  mkdir(dir.File("sub").c_str(), 0755);
  EXPECT_FALSE(ReplaceFileContent(dir.WideFile("sub"), "new"));
  EXPECT_FALSE(ReplaceFileContent(dir.WideFile("missing/a.txt"), "new"));
  EXPECT_EQ(errno, ENOENT);
  // The length 3 keeps the NUL inside the name, so the name cannot be cut short at it; such a name
  // is refused with EINVAL.
  EXPECT_FALSE(ReplaceFileContent(ustring(u"a\0b", 3), "new"));
  EXPECT_EQ(errno, EINVAL);

  TTestTempDir::WriteBytes(dir.File("keep.txt"), "old");
  {
    // Commit(false) may not take an existing name. keep.txt exists, so the commit fails with
    // EEXIST and the old bytes stay.
    TAtomicFileWriter writer(dir.WideFile("keep.txt"));
    ASSERT_TRUE(writer.Write("new"));
    EXPECT_FALSE(writer.Commit(false));
    EXPECT_EQ(errno, EEXIST);
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("keep.txt")), "old");
  {
    // A writer destroyed without Commit discards what it wrote. The final listing shows that
    // neither writer left a temporary file behind.
    TAtomicFileWriter writer(dir.WideFile("keep.txt"));
    ASSERT_TRUE(writer.Write("never committed"));
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("keep.txt")), "old");
  EXPECT_EQ(dir.Listing(), "keep.txt;ro.txt;sub;");
}

// Limits the size of files this process may write until the end of the
// scope: a real write failure (EFBIG) in the middle of the content.
class TFileSizeLimit {
 public:
  // The old limits and the old SIGXFSZ handler are saved before anything changes, so the
  // destructor can put both back. SIGXFSZ is ignored because exceeding RLIMIT_FSIZE would
  // otherwise end the process by default; with it ignored, the write fails with EFBIG instead.
  // Only the soft limit, rlim_cur, is lowered, on a copy of the old values.
  explicit TFileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldSignal = signal(SIGXFSZ, SIG_IGN);
    struct rlimit lower = FOld;
    lower.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  // The limit is restored first, while SIGXFSZ is still ignored, and only then is the old handler
  // put back.
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    signal(SIGXFSZ, FOldSignal);
  }

 private:
  // Soft and hard file-size limits as they were on entry.
  struct rlimit FOld {};
  // The SIGXFSZ disposition that signal returned when it was replaced.
  sighandler_t FOldSignal;
};

// Under a 4096-byte limit, writing 64 KiB fails partway through with EFBIG. The old content must
// stay, and the listing shows that the partly written temporary file was removed.
TEST(AtomicReplace, FailingWriteLeavesOldContentAndNoTemporary) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a.txt"), "old content");
  bool replaced;
  int error;
  {
    TFileSizeLimit limit(4096);
    replaced = ReplaceFileContent(dir.WideFile("a.txt"), std::string(64 * 1024, 'n'));
    // errno is copied inside the scope because the limit's destructor then calls setrlimit and
    // signal, which may change it.
    error = errno;
  }
  EXPECT_FALSE(replaced);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.txt")), "old content");
  EXPECT_EQ(dir.Listing(), "a.txt;");

  // A later write through the same writer after a failure does not go on.
  {
    // After one Write fails under a 16-byte limit, a later Write is refused even though the limit
    // is back. Commit then fails and errno is still EFBIG, the error of the first failure.
    TAtomicFileWriter writer(dir.WideFile("a.txt"));
    {
      TFileSizeLimit limit(16);
      EXPECT_FALSE(writer.Write(std::string(64, 'n')));
    }
    EXPECT_FALSE(writer.Write("tail"));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(errno, EFBIG);
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.txt")), "old content");
  EXPECT_EQ(dir.Listing(), "a.txt;");
}

// Moving a TFileDescriptor leaves the source invalid and the target holding the same number, so
// only one owner closes it.
TEST(FileDescriptor, ClosesWhatItOwnsOnce) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a.txt"), "x");
  const int fd = ::open(dir.File("a.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    TFileDescriptor first(fd);
    TFileDescriptor second(std::move(first));
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), fd);
    errno = ENOENT;
  }
  // fcntl with F_GETFD fails with EBADF only for a descriptor that is not open, which shows that
  // the second owner closed it when its scope ended.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed by the second owner
  EXPECT_EQ(errno, EBADF);
  const int kept = ::open(dir.File("a.txt").c_str(), O_RDONLY | O_CLOEXEC);
  {
    TFileDescriptor owner(kept);
    // Release returns the number and gives up ownership, so leaving the scope does not close it;
    // the test closes it itself afterwards.
    EXPECT_EQ(owner.Release(), kept);
  }
  EXPECT_NE(fcntl(kept, F_GETFD), -1);  // released, so still open
  ::close(kept);
}

// Truncate(4) cuts "0123456789" to "0123", and Flush runs before the file is read back by name. A
// handle opened read-only must refuse Truncate and leave the four bytes as they are.
TEST(FileHandle, TruncateAndFlush) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a.txt"), "0123456789");
  const TFileHandle file = TFileHandle::Open(dir.WideFile("a.txt"), fmOpenReadWrite);
  ASSERT_TRUE(file.Valid());
  EXPECT_TRUE(file.Truncate(4));
  EXPECT_TRUE(file.Flush());
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.txt")), "0123");
  const TFileHandle reader = TFileHandle::Open(dir.WideFile("a.txt"), fmOpenRead);
  EXPECT_FALSE(reader.Truncate(0));  // not open for writing
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.txt")), "0123");
}

// The writer with a fixed temporary name, for callers holding their own lock.
TEST(AtomicReplace, FixedTemporaryNameRemovesAStaleOneAndKeepsTheMode) {
  // With the suffix ".tmp", the temporary is the target's name plus the suffix, here a.reg.tmp. A
  // stale a.reg.tmp already holds text. Although 0644 is passed, the committed file must keep the
  // target's earlier mode, 0640.
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a.reg"), "old");
  ASSERT_EQ(chmod(dir.File("a.reg").c_str(), 0640), 0);
  TTestTempDir::WriteBytes(dir.File("a.reg.tmp"), "torn by a writer that died");
  {
    TAtomicFileWriter writer(dir.WideFile("a.reg"), ".tmp", 0644);
    ASSERT_TRUE(writer.Valid());
    // Right after construction the stale text is gone: the writer starts from an empty file at the
    // fixed name.
    EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.reg.tmp")), "");
    ASSERT_TRUE(writer.Write("new"));
    struct stat committed {};
    ASSERT_TRUE(writer.Commit(true, committed));
    struct stat st {};
    ASSERT_EQ(stat(dir.File("a.reg").c_str(), &st), 0);
    // The stat filled by Commit has the inode of the file now at a.reg, so the caller learns which
    // file it saved.
    EXPECT_EQ(committed.st_ino, st.st_ino);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.reg")), "new");
  EXPECT_EQ(dir.Listing(), "a.reg;");
  {
    // Not committed: the temporary file goes, the target stays.
    TAtomicFileWriter writer(dir.WideFile("a.reg"), ".tmp", 0644);
    // A writer dropped without Commit also removes its fixed-name temporary; the listing shows
    // only a.reg.
    ASSERT_TRUE(writer.Write("lost"));
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.reg")), "new");
  EXPECT_EQ(dir.Listing(), "a.reg;");
  // A symbolic link in the temporary name's place is not followed.
  ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("b.tmp").c_str()), 0);
  // b.tmp is a link to a missing file named victim. Had the writer opened through the link, victim
  // would now exist; instead only b receives the content.
  TAtomicFileWriter linked(dir.WideFile("b"), ".tmp", 0644);
  ASSERT_TRUE(linked.Valid());  // the stale link was removed, not written through
  ASSERT_TRUE(linked.Write("b") && linked.Commit());
  EXPECT_FALSE(std::filesystem::exists(dir.File("victim")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("b")), "b");
}

// What stands at a save's path decides: a device or a FIFO is written in
// place and stays what it is, never replaced by a regular file.
// A replaced file keeps its mode bits, set-user-ID and set-group-ID among
// them also where its owner is given back (which clears them), and its ACL
// and extended attributes as getfacl and getfattr see them: a user the ACL
// lets write still may. Root gives files to other users.
TEST(AtomicReplace, AReplacedFileKeepsItsModeBitsAclAndAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  // Each id serves as both owner and group. The ACL below names kNobody and kOther by number,
  // 65534 and 65533.
  constexpr uid_t kNobody = 65534;
  constexpr uid_t kOther = 65533;
  TTestTempDir dir;
  // The folder is made 0755 so that the child running as kNobody can reach the file inside it.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  const std::string file = dir.File("file");
  struct TCase {
    mode_t Mode;
    uid_t Owner;
  };
  // Owner is set before mode because chown clears the set-user-ID and set-group-ID bits; calling
  // chmod afterwards puts them in place before the replace. After the replace, mode, uid and gid
  // must match the case exactly: for example, 06750 owned by kOther stays 06750 with kOther as
  // owner and group.
  for (const TCase c : {TCase{04755, 0}, TCase{02755, 0}, TCase{06750, kOther}, TCase{04711, kOther}, TCase{0640, kOther}}) {
    // The mode is printed in decimal, so 04755 shows as 2541.
    SCOPED_TRACE(std::to_string(c.Mode) + " of " + std::to_string(c.Owner));
    TTestTempDir::WriteBytes(file, "old");
    ASSERT_EQ(chown(file.c_str(), c.Owner, c.Owner), 0);
    ASSERT_EQ(chmod(file.c_str(), c.Mode), 0);
    ASSERT_TRUE(ReplaceFileContent(dir.WideFile("file"), "new"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.Mode);
    EXPECT_EQ(st.st_uid, c.Owner);
    EXPECT_EQ(st.st_gid, c.Owner);
    EXPECT_EQ(TTestTempDir::ReadBytes(file), "new");
  }

  TTestTempDir::WriteBytes(file, "old");
  ASSERT_EQ(chown(file.c_str(), kOther, kOther), 0);
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  // Gives the file an ACL entry letting kNobody read and write, a user attribute and a trusted
  // attribute. Each tool must exit with 0, and its output is shown otherwise.
  for (const std::vector<std::string>& set :
       {std::vector<std::string>{"/usr/bin/setfacl", "-m", "u:65534:rw,g:65533:r", file},
        std::vector<std::string>{"/usr/bin/setfattr", "-n", "user.note", "-v", "kept", file},
        std::vector<std::string>{"/usr/bin/setfattr", "-n", "trusted.mark", "-v", "root's", file}}) {
    const vxTest::TProgramResult result = vxTest::RunProgram(set);
    ASSERT_EQ(result.ExitStatus, 0) << set[0] << ": " << result.Output;
  }
  // Joins getfacl with numeric ids and a hex dump of the attributes in every namespace (-m -), so
  // one string comparison covers the ACL and the attributes before and after the replace.
  auto carried = [&file] {
    return vxTest::RunProgram({"/usr/bin/getfacl", "-n", file}).Output +
           vxTest::RunProgram({"/usr/bin/getfattr", "-d", "-m", "-", "-e", "hex", file}).Output;
  };
  const std::string before = carried();
  // Confirms the ACL entry and the user attribute are really there before the replace, so equal
  // strings afterwards cannot mean both sides were empty.
  ASSERT_NE(before.find("user:65534:rw-"), std::string::npos) << before;
  ASSERT_NE(before.find("user.note="), std::string::npos) << before;
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("file"), "new"));
  EXPECT_EQ(carried(), before);
  // The child drops its supplementary groups, then its gid, then its uid; setuid comes last
  // because afterwards the process may no longer change its gid. The file's 0600 mode alone would
  // not let a non-owner write, so "writes" shows the carried ACL entry still grants kNobody write
  // access. On failure the child returns the strerror text.
  const vxTest::TChildOutput write = vxTest::RunInChildForText([&] {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return std::string("not nobody");
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno));
    close(fd);
    return std::string("writes");
  });
  EXPECT_EQ(write.Text, "writes");

  // In a folder with a default ACL a new file gets one: a replaced file that
  // carried none gets none either.
  const std::string inherits = dir.File("inherits");
  // setfacl -d gives inherits a default ACL, so files created in it get one. plain is stripped
  // with setfacl -b, so the file made by the replace must not take the inherited ACL: getfattr
  // must show nothing, and the mode must stay 0644.
  ASSERT_EQ(mkdir(inherits.c_str(), 0755), 0);
  ASSERT_EQ(vxTest::RunProgram({"/usr/bin/setfacl", "-d", "-m", "u:65534:rwx", inherits}).ExitStatus, 0);
  const std::string plain = inherits + "/plain";
  TTestTempDir::WriteBytes(plain, "old");
  ASSERT_EQ(vxTest::RunProgram({"/usr/bin/setfacl", "-b", plain}).ExitStatus, 0);
  ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("inherits/plain"), "new"));
  EXPECT_EQ(vxTest::RunProgram({"/usr/bin/getfattr", "-d", "-m", "-", plain}).Output, "");
  struct stat st {};
  ASSERT_EQ(stat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(AtomicReplace, ADeviceNodeIsWrittenInPlace) {
  TTestTempDir dir;
  const std::string node = dir.File("null");
  // MakeNullDeviceNode returns an empty string on success; any other text is the reason the test
  // is skipped.
  if (const std::string why = vxTest::MakeNullDeviceNode(node); !why.empty()) GTEST_SKIP() << why;
  struct stat before {};
  ASSERT_EQ(stat(node.c_str(), &before), 0);
  // The 5000 bytes go to the node. lstat then shows it is still a character device with the same
  // device number and inode, so it was written to, not replaced by a regular file.
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("null"), std::string(5000, 'j')));
  struct stat after {};
  ASSERT_EQ(lstat(node.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // Through a link too, and what the writer reports is the device.
  ASSERT_EQ(symlink("null", dir.File("link").c_str()), 0);
  // A save through a link reaches the node too. The stat filled by Commit reports the node's
  // inode, and the listing shows that no other name was made.
  TAtomicFileWriter writer(dir.WideFile("link"));
  ASSERT_TRUE(writer.Write("x"));
  struct stat committed {};
  ASSERT_TRUE(writer.Commit(true, committed));
  EXPECT_EQ(committed.st_ino, before.st_ino);
  EXPECT_EQ(dir.Listing(), "link;null;");
}

TEST(AtomicReplace, AFifoIsWrittenInPlaceForTheReaderWaiting) {
  TTestTempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string content;
  // Numbers joined by spaces give varied text, so a lost or reordered piece changes the bytes the
  // reader gets.
  for (int i = 0; content.size() < 300 * 1024; ++i) content += std::to_string(i) + ' ';  // more than a pipe holds
  {
    vxTest::TFifoReader reader(fifo);
    // The reader must already be waiting when the save starts; a FIFO without a reader is refused,
    // as the next test shows.
    ASSERT_TRUE(reader.Waiting());
    ASSERT_TRUE(ReplaceFileContent(dir.WideFile("fifo"), content));
    EXPECT_EQ(reader.Bytes(), content);
  }
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
  // Nothing goes out of a save that is not committed, or one that may not
  // take an existing name.
  {
    // With a reader open, neither a writer dropped without Commit nor a Commit(false) refused with
    // EEXIST may send any bytes, so the reader gets an empty string.
    vxTest::TFifoReader reader(fifo);
    {
      TAtomicFileWriter dropped(dir.WideFile("fifo"));
      ASSERT_TRUE(dropped.Write("dropped"));
    }
    TAtomicFileWriter refused(dir.WideFile("fifo"));
    ASSERT_TRUE(refused.Write("refused"));
    EXPECT_FALSE(refused.Commit(false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(reader.Bytes(), "");
  }
  EXPECT_EQ(dir.Listing(), "fifo;");
}

TEST(AtomicReplace, AFifoWithoutAReaderOrWithAStalledOneFailsWithoutWaitingForEver) {
  TTestTempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // No reader: refused at once, nothing replaced.
  EXPECT_FALSE(ReplaceFileContent(dir.WideFile("fifo"), "content"));
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
  // A reader that takes nothing: the save gives up once it took nothing for
  // the stall limit.
  vxFileSystem::internal::SetInPlaceStallLimit(std::chrono::milliseconds(300));
  // saved starts true and error starts at 0, so a save that never ran cannot pass the checks
  // below.
  bool saved = true;
  int error = 0;
  const auto started = std::chrono::steady_clock::now();
  {
    vxTest::TFifoReader stalled(fifo, /*TakeNothing=*/true);
    // A reader that takes nothing cannot absorb 1 MiB, so the save must stall and fail with
    // ETIMEDOUT. The 20-second bound only shows that it gave up instead of waiting for ever.
    saved = ReplaceFileContent(dir.WideFile("fifo"), std::string(1024 * 1024, 's'));
    error = errno;
  }
  const auto took = std::chrono::steady_clock::now() - started;
  vxFileSystem::internal::SetInPlaceStallLimit(std::chrono::seconds(TAtomicFileWriter::InPlaceStallSeconds));
  EXPECT_FALSE(saved);
  EXPECT_EQ(error, ETIMEDOUT);
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
  EXPECT_EQ(dir.Listing(), "fifo;");
}

TEST(AtomicReplace, AReaderThatGoesFailsTheSaveAndNotTheProcess) {
  TTestTempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK keeps this open from waiting for a writer. The thread then waits up to 60 s for
  // data, reads one byte and closes, leaving the writer with no reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The reader takes the first bytes, then goes.
  std::thread going = vxTest::StartedThread([reader] {
    pollfd wait{reader, POLLIN, 0};
    char byte;
    if (poll(&wait, 1, 60'000) == 1 && read(reader, &byte, 1) == 1) close(reader);
  });
  // The reader closes after one byte, long before 4 MiB are taken, so the save hits a FIFO with no
  // reader. It must return false with EPIPE, and the test process must keep running.
  const bool saved = ReplaceFileContent(dir.WideFile("fifo"), std::string(4 * 1024 * 1024, 'g'));
  const int error = errno;
  // The thread is joined before the checks, so its close has happened and the thread is not
  // destroyed while still joinable, which would call std::terminate.
  going.join();
  EXPECT_FALSE(saved);
  EXPECT_EQ(error, EPIPE);
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
  EXPECT_EQ(dir.Listing(), "fifo;");
}

TEST(AtomicReplace, ASocketOrAFolderIsRefused) {
  TTestTempDir dir;
  const std::string socketPath = dir.File("socket");
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path has a fixed size; the path must fit together with its terminating NUL, which is why
  // size() + 1 bytes are copied.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A bound Unix socket is refused with ENXIO and stays a socket.
  EXPECT_FALSE(ReplaceFileContent(dir.WideFile("socket"), "content"));
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(vxTest::KindOf(socketPath), 's');
  close(listening);

  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("folder", dir.File("to-folder").c_str()), 0);
  // Both a folder and a link to a folder make the writer invalid at construction, with EISDIR.
  for (const char* name : {"folder", "to-folder"}) {
    TAtomicFileWriter writer(dir.WideFile(name));
    EXPECT_FALSE(writer.Valid()) << name;
    EXPECT_EQ(errno, EISDIR) << name;
  }
  EXPECT_EQ(dir.Listing(), "folder;socket;to-folder;");
}

// A link is followed to the name its chain ends at, which is saved (made
// when missing); every link stays as it was.
TEST(AtomicReplace, LinksAreFollowedToTheNameTheyEndAt) {
  // to-file leads to an existing file and to-missing to a missing one. chain goes through the
  // absolute link sub/chain, then link-in-sub, relative to sub/, to ../sub/end.txt, which is
  // missing. Each save must write the name at the end of its chain and create it when missing;
  // real.txt keeps its 0640 mode.
  TTestTempDir dir;
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
  TTestTempDir::WriteBytes(dir.File("sub/real.txt"), "old");
  ASSERT_EQ(chmod(dir.File("sub/real.txt").c_str(), 0640), 0);
  ASSERT_EQ(symlink("sub/real.txt", dir.File("to-file").c_str()), 0);
  ASSERT_EQ(symlink("sub/missing.txt", dir.File("to-missing").c_str()), 0);
  ASSERT_EQ(symlink("link-in-sub", dir.File("sub/chain").c_str()), 0);  // relative to sub/
  // Resolved from sub/, ../sub/end.txt names sub/end.txt.
  ASSERT_EQ(symlink("../sub/end.txt", dir.File("sub/link-in-sub").c_str()), 0);
  ASSERT_EQ(symlink(dir.File("sub/chain").c_str(), dir.File("chain").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("to-file"), "new"));
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("to-missing"), "made"));
  ASSERT_TRUE(ReplaceFileContent(dir.WideFile("chain"), "at the end"));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("sub/real.txt")), "new");
  struct stat st {};
  ASSERT_EQ(stat(dir.File("sub/real.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("sub/missing.txt")), "made");
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("sub/end.txt")), "at the end");
  for (const char* link : {"to-file", "to-missing", "chain", "sub/chain", "sub/link-in-sub"})
    EXPECT_EQ(vxTest::KindOf(dir.File(link)), 'l') << link;
  // The top-level listing has no new files, so the files that were made are in sub/, not beside
  // the links.
  EXPECT_EQ(dir.Listing(), "chain;sub;to-file;to-missing;");

  // Only a new name is written without ReplaceExisting: a dangling link is
  // no new name.
  ASSERT_EQ(symlink("sub/none.txt", dir.File("dangling").c_str()), 0);
  // dangling leads to the missing sub/none.txt. Commit(false) fails with EEXIST, and KindOf gives
  // '-' rather than 'f', so nothing was made at the link's end.
  TAtomicFileWriter writer(dir.WideFile("dangling"));
  ASSERT_TRUE(writer.Write("x"));
  EXPECT_FALSE(writer.Commit(false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(vxTest::KindOf(dir.File("sub/none.txt")), '-');

  // A chain that never ends.
  ASSERT_EQ(symlink("loop-b", dir.File("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", dir.File("loop-b").c_str()), 0);
  // Two links that point at each other make the save fail with ELOOP, and loop-a is left a link.
  EXPECT_FALSE(ReplaceFileContent(dir.WideFile("loop-a"), "x"));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(vxTest::KindOf(dir.File("loop-a")), 'l');
}

// The writer with a fixed temporary name follows links alike: its temporary
// file stands beside the file the link ends at.
TEST(AtomicReplace, FixedTemporaryNameFollowsALinkAndWritesAFifoInPlace) {
  TTestTempDir dir;
  ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
  TTestTempDir::WriteBytes(dir.File("real/a.reg"), "old");
  ASSERT_EQ(symlink("real/a.reg", dir.File("a.reg").c_str()), 0);
  {
    TAtomicFileWriter writer(dir.WideFile("a.reg"), ".tmp", 0644);
    ASSERT_TRUE(writer.Valid());
    // The fixed-name temporary is made beside the link's target, as real/a.reg.tmp, not beside the
    // link.
    EXPECT_EQ(vxTest::KindOf(dir.File("real/a.reg.tmp")), 'f');
    ASSERT_TRUE(writer.Write("new") && writer.Commit());
  }
  EXPECT_EQ(vxTest::KindOf(dir.File("a.reg")), 'l');
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("real/a.reg")), "new");
  ASSERT_EQ(mkfifo(dir.File("b.reg").c_str(), 0600), 0);
  {
    // b.reg is a FIFO with a reader, so the fixed-name writer also writes in place; the listing
    // shows no b.reg.tmp left behind.
    vxTest::TFifoReader reader(dir.File("b.reg"));
    TAtomicFileWriter writer(dir.WideFile("b.reg"), ".tmp", 0644);
    ASSERT_TRUE(writer.Write("in place") && writer.Commit());
    EXPECT_EQ(reader.Bytes(), "in place");
  }
  EXPECT_EQ(vxTest::KindOf(dir.File("b.reg")), 'p');
  EXPECT_EQ(dir.Listing(), "a.reg;b.reg;real;");
}

}  // namespace
