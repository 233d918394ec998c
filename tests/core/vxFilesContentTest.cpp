// Tests of core/vxFilesContent.h: TvxFiles: a file as one block of bytes.
#include "core/vxFilesContent.h"
#include "core/internal/vxFilesWipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "core/vxFilesPaths.h"
#include "core/vxMD5.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "platform/files/vxFileHandle.h"
#include "platform/files/vxStream.h"
#include "support/vxChildProcess.h"
#include "support/vxNonRegularFiles.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

// The message of the Exception that Call raises; empty when none.
template <class F>
ustring RaisedMessage(F&& call) {
  // Only Exception and its subclasses are caught here, so any other exception type passes through
  // to gtest and fails the test. Returning an empty message when nothing is raised makes a
  // comparison against an expected message fail visibly if the call returns normally.
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

// Every byte value, twice, and a few more: no code page may touch them.
std::string AllBytes() {
  // Two rounds of the 256 byte values give 512 bytes, and the six-byte tail brings the total to
  // 518. The length argument is needed because the literal holds an embedded NUL, and a plain
  // C-string constructor would stop after "\r\n".
  std::string bytes;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes + std::string("\r\n\0end", 6);
}

bool IsReadOnly(const std::string& file) {
  struct stat st {};
  // Only the owner's write bit is checked. A failed stat gives false, so a missing file never
  // counts as read-only.
  return stat(file.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Another process holds the file with an exclusive lock until Release.
class THeldElsewhere {
 public:
  // The lambda opens the file read-write with exclusive sharing and reports whether the open
  // succeeded. Taken passes that result on, and the tests assert it before relying on the file
  // being held.
  explicit THeldElsewhere(const ustring& file)
      : FChild([this, file] {
          FHandle = vxFileSystem::TFileHandle::Open(file, fmOpenReadWrite | fmShareExclusive);
          return FHandle.Valid();
        }) {}
  bool Taken() { return FChild.Taken(); }
  void Release() { FChild.Release(); }

 private:
  // FHandle is declared before FChild, so it is constructed before FChild's constructor receives
  // the lambda that assigns it.
  vxFileSystem::TFileHandle FHandle;
  vxTest::TChildHolding FChild;
};

// ---- Load ----

TEST(FilesLoad, WholeFilesByteForByte) {
  // Each load starts from "old", so a passing check shows the load replaces the string rather than
  // appending to it. An empty file loads as an empty string and still returns true.
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("all.bin"), AllBytes());
  TTestTempDir::WriteBytes(dir.File("empty.bin"), "");
  std::string data = "old";
  EXPECT_TRUE(TvxFiles::LoadFileToString(dir.WideFile("all.bin"), data));
  EXPECT_EQ(data, AllBytes());
  EXPECT_TRUE(TvxFiles::LoadFileToString(dir.WideFile("empty.bin"), data));
  EXPECT_EQ(data, "");
  // Wrapping the mode in uint16_t selects the overload that takes open flags instead of the one
  // that takes an int64_t maximum size, which the cases below call.
  EXPECT_TRUE(TvxFiles::LoadFileToString(dir.WideFile("all.bin"), data, uint16_t{fmOpenRead | fmShareDenyNone}));
  EXPECT_EQ(data, AllBytes());
}

TEST(FilesLoad, MaxSizeReadsTheStart) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("ten.txt"), "0123456789");
  const ustring file = dir.WideFile("ten.txt");
  struct Case {
    int64_t maxSize;
    const char* expected;
  };
  // A limit of 4 keeps the first four bytes. A limit equal to or above the file's length of 10
  // keeps the whole file. A limit of 0 gives an empty string and still returns true.
  const Case cases[] = {{4, "0123"}, {100, "0123456789"}, {10, "0123456789"}, {0, ""}};
  for (const Case& c : cases) {
    std::string data = "old";
    EXPECT_TRUE(TvxFiles::LoadFileToString(file, data, c.maxSize)) << c.maxSize;
    EXPECT_EQ(data, c.expected) << c.maxSize;
  }
  std::string data = "old";
  // A negative limit fails and leaves the target string untouched.
  EXPECT_FALSE(TvxFiles::LoadFileToString(file, data, int64_t{-1}));
  EXPECT_EQ(data, "old");
}

// A missing file, a folder and a file locked by another process each fail. data stays "old"
// through all three, and the load succeeds once the lock is released, which shows the lock alone
// caused the failure.
TEST(FilesLoad, FailuresLeaveDataAsItWas) {
  TTestTempDir dir;
  std::filesystem::create_directories(dir.File("folder"));
  TTestTempDir::WriteBytes(dir.File("held.txt"), "content");
  std::string data = "old";
  EXPECT_FALSE(TvxFiles::LoadFileToString(dir.WideFile("missing.txt"), data));
  EXPECT_FALSE(TvxFiles::LoadFileToString(dir.WideFile("folder"), data));
  THeldElsewhere held(dir.WideFile("held.txt"));
  ASSERT_TRUE(held.Taken());
  EXPECT_FALSE(TvxFiles::LoadFileToString(dir.WideFile("held.txt"), data));
  EXPECT_EQ(data, "old");
  held.Release();
  EXPECT_TRUE(TvxFiles::LoadFileToString(dir.WideFile("held.txt"), data));
  EXPECT_EQ(data, "content");
}

// ---- Save ----

TEST(FilesSave, CreateReplaceAndAppend) {
  // The arguments are file, bytes, append, MD5 check and digest. The shorter second replace must
  // truncate the file to "new", and a replace with no bytes must keep the file with zero length
  // rather than deleting it.
  TTestTempDir dir;
  const ustring file = dir.WideFile("out.bin");
  EXPECT_TRUE(TvxFiles::SaveStringToFile(file, AllBytes(), false, false, ""));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("out.bin")), AllBytes());
  EXPECT_TRUE(TvxFiles::SaveStringToFile(file, "new", false, false, ""));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("out.bin")), "new");
  EXPECT_TRUE(TvxFiles::SaveStringToFile(file, " more", true, false, ""));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("out.bin")), "new more");
  EXPECT_TRUE(TvxFiles::SaveStringToFile(file, "", false, false, ""));
  EXPECT_TRUE(std::filesystem::exists(dir.File("out.bin")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("out.bin")), "");
  // Appending to nothing creates the file.
  EXPECT_TRUE(TvxFiles::SaveStringToFile(dir.WideFile("log.txt"), "first", true, false, ""));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("log.txt")), "first");
  // The listing shows only the two saved files, so no temporary or backup file is left next to
  // them.
  EXPECT_EQ(dir.Listing(), "log.txt;out.bin;");
}

// Appending to a FIFO is writing to its reader, and fails at once without
// one (the process opening it for itself would wait for ever once the pipe
// is full).
TEST(FilesSave, AppendingToAFifoWritesToItsReader) {
  TTestTempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // 200 KiB is more than a default Linux pipe buffer of 64 KiB holds, so the save can only finish
  // if the reader keeps draining.
  const std::string lines(200 * 1024, 'l');
  {
    vxTest::TFifoReader reader(fifo);
    EXPECT_TRUE(TvxFiles::SaveStringToFile(dir.WideFile("fifo"), lines, true, false, ""));
    EXPECT_EQ(reader.Bytes(), lines);
  }
  // The reader's scope closed at the brace above, so no process has the FIFO open for reading, and
  // the append must return false instead of blocking.
  EXPECT_FALSE(TvxFiles::SaveStringToFile(dir.WideFile("fifo"), lines, true, false, ""));
  // The FIFO is still a FIFO and nothing else was created beside it, so the save never replaced it
  // with a regular file.
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
  EXPECT_EQ(dir.Listing(), "fifo;");
}

TEST(FilesSave, AppendingToAHiddenFileKeepsItsContent) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File(".history"), "one\n");
  EXPECT_TRUE(TvxFiles::SaveStringToFile(dir.WideFile(".history"), "two\n", true, false, ""));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File(".history")), "one\ntwo\n");
}

// The 0777 mask drops the file-type bits from st_mode, leaving only the permissions. A replace
// must keep 0600 rather than taking a default mode.
TEST(FilesSave, ReplacedPermissionsStay) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("private.txt"), "old");
  chmod(dir.File("private.txt").c_str(), 0600);
  EXPECT_TRUE(TvxFiles::SaveStringToFile(dir.WideFile("private.txt"), "new", false, false, ""));
  struct stat st {};
  ASSERT_EQ(stat(dir.File("private.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FilesSave, Md5CheckWantsTheUpperCaseDigest) {
  TTestTempDir dir;
  const ustring file = dir.WideFile("checked.txt");
  // The digest comes back as upper-case hex, and the check below compares it exactly.
  const std::string digest = TvxMD5::GetMD5FromString("abc");
  EXPECT_EQ(digest, "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_TRUE(TvxFiles::SaveStringToFile(file, "abc", false, true, digest));
  std::string lower = digest;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The same bytes with a lower-case digest are rejected, so the comparison is case-sensitive.
  EXPECT_FALSE(TvxFiles::SaveStringToFile(file, "abc", false, true, lower));
  // The file stays as written.
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("checked.txt")), "abc");
  // Appending checks the whole file.
  EXPECT_FALSE(TvxFiles::SaveStringToFile(file, "def", true, true, TvxMD5::GetMD5FromString("def")));
  EXPECT_TRUE(TvxFiles::SaveStringToFile(file, "ghi", true, true, TvxMD5::GetMD5FromString("abcdefghi")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("checked.txt")), "abcdefghi");
}

// An MD5-checked save into a FIFO or a device, replacing or appending,
// checks the bytes it delivered: the right digest gives True, another one
// False (the bytes are delivered all the same).
TEST(FilesSave, Md5CheckOfASaveIntoAFifoOrADeviceIsOnTheBytesSent) {
  TTestTempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = dir.File("null");
  // An empty result from MakeNullDeviceNode means the node was made. Otherwise every check on the
  // device is skipped, so the test still runs where device nodes cannot be created.
  const bool haveDevice = vxTest::MakeNullDeviceNode(device).empty();
  const std::string data(100 * 1024, 'm');
  const std::string digest = TvxMD5::GetMD5FromString(data);
  // All four combinations of replace or append and right or wrong digest run. The expected return
  // value equals rightDigest in each case.
  for (const bool append : {false, true}) {
    for (const bool rightDigest : {true, false}) {
      SCOPED_TRACE(std::string(append ? "append" : "replace") + (rightDigest ? ", right digest" : ", wrong digest"));
      const std::string md5 = rightDigest ? digest : TvxMD5::GetMD5FromString("other");
      {
        vxTest::TFifoReader reader(fifo);
        EXPECT_EQ(TvxFiles::SaveStringToFile(dir.WideFile("fifo"), data, append, true, md5), rightDigest);
        // The reader receives all 100 KiB even when the digest is wrong, so the result reports the
        // check only and does not withhold the data.
        EXPECT_EQ(reader.Bytes(), data);
      }
      if (haveDevice) {
        EXPECT_EQ(TvxFiles::SaveStringToFile(dir.WideFile("null"), data, append, true, md5), rightDigest);
      }
    }
  }
  // After eight saves the FIFO and the device node keep their kinds ('p' and 'c'), so neither was
  // replaced by a regular file.
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
  if (haveDevice) {
    EXPECT_EQ(vxTest::KindOf(device), 'c');
  }
}

TEST(FilesSave, FailedSavesKeepTheOldContent) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("ro.txt"), "read-only");
  chmod(dir.File("ro.txt").c_str(), 0444);
  TTestTempDir::WriteBytes(dir.File("held.txt"), "held");
  std::filesystem::create_directories(dir.File("folder"));
  // Each bad target is tried both as a replace and as an append: a read-only file, a folder, and a
  // path whose parent folders do not exist.
  for (bool append : {false, true}) {
    EXPECT_FALSE(TvxFiles::SaveStringToFile(dir.WideFile("ro.txt"), "new", append, false, "")) << append;
    EXPECT_FALSE(TvxFiles::SaveStringToFile(dir.WideFile("folder"), "new", append, false, "")) << append;
    EXPECT_FALSE(TvxFiles::SaveStringToFile(dir.WideFile("no/such/folder.txt"), "new", append, false, "")) << append;
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("ro.txt")), "read-only");
  {
    // The exclusive lock lasts only for this block, and the replace below must fail while it
    // holds.
    THeldElsewhere held(dir.WideFile("held.txt"));
    ASSERT_TRUE(held.Taken());
    EXPECT_FALSE(TvxFiles::SaveStringToFile(dir.WideFile("held.txt"), "new", false, false, ""));
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("held.txt")), "held");
  // No temporary file is left behind.
  EXPECT_EQ(dir.Listing(), "folder;held.txt;ro.txt;");
}

// ---- Merge and blank files ----

TEST(FilesMerge, AppendsTheFirstToTheSecond) {
  // MergeFiles(a, b) appends a's bytes to the end of b and leaves a as it was.
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a"), AllBytes());
  TTestTempDir::WriteBytes(dir.File("b"), "b-start;");
  EXPECT_TRUE(TvxFiles::MergeFiles(dir.WideFile("a"), dir.WideFile("b")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a")), AllBytes());
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("b")), "b-start;" + AllBytes());
  // A file merged into itself doubles once.
  EXPECT_TRUE(TvxFiles::MergeFiles(dir.WideFile("a"), dir.WideFile("a")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a")), AllBytes() + AllBytes());
}

TEST(FilesMerge, MissingFilesChangeNothing) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("b"), "b");
  TTestTempDir::WriteBytes(dir.File(".hidden"), "h");
  EXPECT_FALSE(TvxFiles::MergeFiles(dir.WideFile("missing"), dir.WideFile("b")));
  EXPECT_FALSE(TvxFiles::MergeFiles(dir.WideFile("b"), dir.WideFile("missing")));
  // The destination ".hidden" exists, yet the merge is expected to return false, and both files
  // keep their bytes.
  EXPECT_FALSE(TvxFiles::MergeFiles(dir.WideFile("b"), dir.WideFile(".hidden")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("b")), "b");
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File(".hidden")), "h");
  EXPECT_EQ(dir.Listing(), ".hidden;b;");
}

// A destination that exists but cannot be opened for writing raises EFOpenError rather than
// returning false, unlike the missing files above.
TEST(FilesMerge, OpenFailuresRaise) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a"), "a");
  TTestTempDir::WriteBytes(dir.File("ro"), "ro");
  chmod(dir.File("ro").c_str(), 0444);
  EXPECT_THROW(TvxFiles::MergeFiles(dir.WideFile("a"), dir.WideFile("ro")), EFOpenError);
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("ro")), "ro");
}

// The call succeeds only when nothing exists at the path. In that case it leaves a file of zero
// bytes. Existing files, hidden ones included, keep their content, and a missing parent folder
// gives false.
TEST(FilesBlank, CreatesOnlyWhenNothingIsThere) {
  TTestTempDir dir;
  EXPECT_TRUE(TvxFiles::CreateBlankFile(dir.WideFile("new.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("new.txt")));
  EXPECT_EQ(std::filesystem::file_size(dir.File("new.txt")), 0u);
  TTestTempDir::WriteBytes(dir.File("full.txt"), "keep");
  TTestTempDir::WriteBytes(dir.File(".hidden"), "keep too");
  EXPECT_FALSE(TvxFiles::CreateBlankFile(dir.WideFile("full.txt")));
  EXPECT_FALSE(TvxFiles::CreateBlankFile(dir.WideFile(".hidden")));
  EXPECT_FALSE(TvxFiles::CreateBlankFile(dir.WideFile("no/such/folder.txt")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("full.txt")), "keep");
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File(".hidden")), "keep too");
}

// ---- Compare ----

TEST(FilesCompare, ByDigest) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("one"), "same");
  TTestTempDir::WriteBytes(dir.File("two"), "same");
  TTestTempDir::WriteBytes(dir.File("three"), "other");
  // Files with the same bytes compare equal and different bytes compare unequal. A missing second
  // file raises an Exception whose message carries its full path.
  EXPECT_TRUE(TvxFiles::CompareFile(dir.WideFile("one"), dir.WideFile("two")));
  EXPECT_FALSE(TvxFiles::CompareFile(dir.WideFile("one"), dir.WideFile("three")));
  const ustring missing = dir.WideFile("missing");
  EXPECT_EQ(RaisedMessage([&] { TvxFiles::CompareFile(dir.WideFile("one"), missing); }),
            u"file " + missing + u" not found");
}

// Even two empty files are not reported equal when one is locked elsewhere. The call raises, and
// the message gives the path and the reason the file cannot be read.
TEST(FilesCompare, UnreadableFilesAreNeverEqual) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("one"), "");
  TTestTempDir::WriteBytes(dir.File("held"), "");
  THeldElsewhere held(dir.WideFile("held"));
  ASSERT_TRUE(held.Taken());
  EXPECT_EQ(RaisedMessage([&] { TvxFiles::CompareFile(dir.WideFile("one"), dir.WideFile("held")); }),
            u"file " + dir.WideFile("held") + u" cannot be read (in use by another process)");
}

// These calls use the five-argument form, whose last flag turns on name comparison. "A.TXT"
// against "a.txt" counts as equal with that flag set, so names are compared without regard to
// case.
TEST(FilesCompare, FiveArguments) {
  TTestTempDir dir;
  std::filesystem::create_directories(dir.File("x"));
  std::filesystem::create_directories(dir.File("y"));
  for (const char* name : {"x/A.TXT", "y/a.txt", "y/b.txt"}) TTestTempDir::WriteBytes(dir.File(name), "content");
  TTestTempDir::WriteBytes(dir.File("y/c.txt"), "different");
  const ustring x = dir.WideFile("x/"), y = dir.WideFile("y/");
  struct Case {
    ustring one, two;
    bool compareName;
    bool equal;
  };
  const Case cases[] = {
      {x + u"A.TXT", y + u"a.txt", true, true},
      {y + u"a.txt", y + u"b.txt", true, false},
      {y + u"a.txt", y + u"b.txt", false, true},
      {y + u"a.txt", y + u"c.txt", false, false},
      // Different names give False without reading the files.
      {y + u"a.txt", y + u"missing.txt", true, false},
  };
  // With both middle flags false and compareName true, a missing second file gives false without
  // raising, because the names already differ.
  for (const Case& c : cases)
    EXPECT_EQ(TvxFiles::CompareFile(c.one, c.two, false, false, c.compareName), c.equal)
        << WideToUtf8(c.one) << " " << WideToUtf8(c.two) << " " << c.compareName;
  const ustring missing = y + u"missing.txt";
  // When the fourth argument is true, a missing file raises a numbered message: "File 1" for the
  // first path, "File 2" for the second.
  EXPECT_EQ(RaisedMessage([&] { TvxFiles::CompareFile(missing, y + u"a.txt", true, true, true); }),
            u"File 1 not exists");
  EXPECT_EQ(RaisedMessage([&] { TvxFiles::CompareFile(y + u"a.txt", missing, true, true, false); }),
            u"File 2 not exists");
  // With the fourth argument false, the same missing file reaches the content comparison and
  // raises the path-bearing "not found" message instead.
  EXPECT_EQ(RaisedMessage([&] { TvxFiles::CompareFile(y + u"a.txt", missing, true, false, false); }),
            u"file " + missing + u" not found");
}

// ---- Delete ----

TEST(FilesDelete, ForceDeleteFile) {
  // Each of a read-only file, a hidden file, a dangling link and a path that does not exist gives
  // true. A missing file counts as already deleted.
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("ro.txt"), "x");
  chmod(dir.File("ro.txt").c_str(), 0444);
  ASSERT_TRUE(IsReadOnly(dir.File("ro.txt")));
  TTestTempDir::WriteBytes(dir.File(".hidden"), "x");
  std::filesystem::create_symlink(dir.File("gone"), dir.File("dangling"));
  EXPECT_TRUE(TvxFiles::ForceDeleteFile(dir.WideFile("ro.txt")));
  EXPECT_TRUE(TvxFiles::ForceDeleteFile(dir.WideFile(".hidden")));
  EXPECT_TRUE(TvxFiles::ForceDeleteFile(dir.WideFile("dangling")));
  EXPECT_TRUE(TvxFiles::ForceDeleteFile(dir.WideFile("missing")));
  EXPECT_EQ(dir.Listing(), "");
  // A link goes; the read-only file it names stays read-only.
  TTestTempDir other;
  TTestTempDir::WriteBytes(other.File("target.txt"), "x");
  chmod(other.File("target.txt").c_str(), 0444);
  std::filesystem::create_symlink(other.File("target.txt"), dir.File("link.txt"));
  // Only the link is removed. The target in the other folder survives, and the check below
  // confirms it is still read-only.
  EXPECT_TRUE(TvxFiles::ForceDeleteFile(dir.WideFile("link.txt")));
  EXPECT_EQ(dir.Listing(), "");
  EXPECT_TRUE(IsReadOnly(other.File("target.txt")));
}

TEST(FilesDelete, AFolderIsNoDeletedFile) {
  TTestTempDir dir;
  std::filesystem::create_directories(dir.File("folder"));
  // A folder is refused and left in place.
  EXPECT_FALSE(TvxFiles::ForceDeleteFile(dir.WideFile("folder")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
}

TEST(FilesDelete, MoveFileToRecycleBin) {
  TTestTempDir dir;
  vxTest::TScopedEnv data("XDG_DATA_HOME", dir.File("data"));
  TTestTempDir::WriteBytes(dir.File("bin.txt"), "trash me");
  EXPECT_TRUE(TvxFiles::MoveFileToRecycleBin(dir.WideFile("bin.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("bin.txt")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("data/Trash/files/bin.txt")), "trash me");
  EXPECT_TRUE(std::filesystem::exists(dir.File("data/Trash/info/bin.txt.trashinfo")));
  EXPECT_FALSE(TvxFiles::MoveFileToRecycleBin(dir.WideFile("missing.txt")));
}

// ---- Wipe ----

TEST(FilesWipe, PassPatterns) {
  TTestTempDir dir;
  const std::string file = dir.File("secret.bin");
  struct Case {
    int32_t passes;
    int last;  // the byte the last pass leaves; -1 for a letter
  };
  // Passes 1 to 6 alternate, ending on 0x00 for odd counts and 0xFF for even ones. A count of 7,
  // or any count of zero or below, ends on 0xF6. Counts of 8 and 11 end on an upper-case letter.
  const Case cases[] = {{1, 0x00}, {2, 0xFF}, {3, 0x00}, {4, 0xFF}, {5, 0x00},  {6, 0xFF},
                        {7, 0xF6}, {0, 0xF6}, {-3, 0xF6}, {8, -1},  {11, -1}};
  // Two blocks of 64 KiB and a short third one.
  const size_t size = 2 * 65536 + 100;
  for (const Case& c : cases) {
    TTestTempDir::WriteBytes(file, std::string(size, 'S'));
    bool opened = false;
    EXPECT_TRUE(vxFilesContent::OverwriteBlocks(Utf8ToWide(file), c.passes, opened)) << c.passes;
    EXPECT_TRUE(opened);
    const std::string content = TTestTempDir::ReadBytes(file);
    ASSERT_EQ(content.size(), size) << c.passes;
    for (size_t start = 0; start < size; start += 65536) {
      // Every block is checked by itself, so the letter may differ from one block to the next but
      // not within a block.
      const std::string block = content.substr(start, 65536);
      const unsigned char first = static_cast<unsigned char>(block[0]);
      if (c.last >= 0)
        EXPECT_EQ(first, c.last) << c.passes;
      else
        EXPECT_TRUE(first >= 'A' && first <= 'Z') << c.passes << " " << int(first);
      // One value for the whole block.
      EXPECT_EQ(block.find_first_not_of(static_cast<char>(first)), std::string::npos) << c.passes;
    }
  }
  TTestTempDir::WriteBytes(file, "");
  bool opened = false;
  // An empty file is "overwritten" successfully and stays empty.
  EXPECT_TRUE(vxFilesContent::OverwriteBlocks(Utf8ToWide(file), 0, opened));
  EXPECT_EQ(TTestTempDir::ReadBytes(file), "");
  EXPECT_FALSE(vxFilesContent::OverwriteBlocks(dir.WideFile("missing"), 0, opened));
  // opened separates a file that could not be opened from a failure during writing. For a missing
  // file it stays false.
  EXPECT_FALSE(opened);
}

// Makes the current folder one that no longer exists, so that a name
// without a folder can be created nowhere; the old one comes back after.
class TCurrentFolderGone {
 public:
  // The process keeps a current directory that has just been deleted, so creating a file under a
  // bare relative name fails.
  TCurrentFolderGone() {
    FOld = std::filesystem::current_path();
    std::filesystem::create_directories(FDir.File("cwd"));
    std::filesystem::current_path(FDir.File("cwd"));
    std::filesystem::remove(FDir.File("cwd"));
  }
  // The destructor body runs before FDir is destroyed, so the old directory is restored before the
  // temp tree is removed.
  ~TCurrentFolderGone() { std::filesystem::current_path(FOld); }

 private:
  TTestTempDir FDir;
  std::filesystem::path FOld;
};

TEST(FilesWipe, WipeFileRenamesInItsOwnFolderAndDeletes) {
  TTestTempDir dir;
  // With the current folder gone, a rename target without a folder would fail. Success for 1 and 3
  // renames therefore shows that each new name stays in the file's own folder.
  TCurrentFolderGone elsewhere;
  for (int32_t renames : {0, 1, 3}) {
    TTestTempDir::WriteBytes(dir.File("secret.txt"), "a small secret");
    EXPECT_TRUE(TvxFiles::WipeFile(dir.WideFile("secret.txt"), 0, renames)) << renames;
    EXPECT_EQ(dir.Listing(), "") << renames;
  }
  TTestTempDir::WriteBytes(dir.File("secret.txt"), "letters");
  // Eight passes end on letters, and the wipe must still delete the file.
  EXPECT_TRUE(TvxFiles::WipeFile(dir.WideFile("secret.txt"), 8, 1));
  EXPECT_EQ(dir.Listing(), "");
}

TEST(FilesWipe, WhatCannotBeOpenedStays) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("ro.txt"), "read-only");
  chmod(dir.File("ro.txt").c_str(), 0444);
  std::filesystem::create_directories(dir.File("folder"));
  // A missing file, a read-only file and a folder all return false. The read-only file keeps its
  // bytes and nothing new appears in the listing.
  EXPECT_FALSE(TvxFiles::WipeFile(dir.WideFile("missing.txt"), 0, 0));
  EXPECT_FALSE(TvxFiles::WipeFile(dir.WideFile("ro.txt"), 0, 0));
  EXPECT_FALSE(TvxFiles::WipeFile(dir.WideFile("folder"), 0, 0));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("ro.txt")), "read-only");
  EXPECT_EQ(dir.Listing(), "folder;ro.txt;");
}

TEST(FilesWipe, SecureDeleteFilesStaysInsideTheTree) {
  TTestTempDir dir, outside;
  TTestTempDir::WriteBytes(outside.File("keep.txt"), "outside");
  std::filesystem::create_directories(outside.File("folder"));
  TTestTempDir::WriteBytes(outside.File("folder/deep.txt"), "outside too");
  std::filesystem::create_directories(dir.File("sub/.hidden"));
  for (const char* name : {"a.txt", "b.TXT", "sub/c.txt", "sub/.hidden/d.txt", "sub/.e.txt"})
    TTestTempDir::WriteBytes(dir.File(name), "wipe me");
  TTestTempDir::WriteBytes(dir.File("keep.doc"), "stays");
  TTestTempDir::WriteBytes(dir.File("sub/keep.doc"), "stays");
  std::filesystem::create_symlink(outside.File("keep.txt"), dir.File("link.txt"));
  std::filesystem::create_directory_symlink(outside.File("folder"), dir.File("sub/linked"));

  // The arguments are folder, mask, recursive, passes and renames. This first, non-recursive call
  // removes a.txt and also b.TXT, so the mask matches without regard to case.
  TvxFiles::SecureDeleteFiles(Utf8ToWide(dir.Path().string()), u"*.txt", false, 0, 1);
  // link.txt matches the mask but stays, and its target outside the tree is checked below, so
  // links are not wiped this way.
  EXPECT_EQ(dir.Listing(), "keep.doc;link.txt;sub;");
  EXPECT_TRUE(std::filesystem::exists(dir.File("sub/c.txt")));

  // The trailing slash on the folder must be accepted. The recursive call reaches hidden files and
  // hidden folders but keeps the folders themselves.
  TvxFiles::SecureDeleteFiles(Utf8ToWide(dir.Path().string()) + u"/", u"*.txt", true, 0, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub/c.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub/.e.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("sub/.hidden/d.txt")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("sub/.hidden")));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("sub/keep.doc")), "stays");
  // The directory link sub/linked is not followed, since deep.txt in the outside tree keeps its
  // bytes.
  EXPECT_EQ(TTestTempDir::ReadBytes(outside.File("keep.txt")), "outside");
  EXPECT_EQ(TTestTempDir::ReadBytes(outside.File("folder/deep.txt")), "outside too");

  // Nothing to do without a folder or a mask.
  TTestTempDir::WriteBytes(dir.File("z.txt"), "z");
  // An empty folder or an empty mask wipes nothing, even with recursion on.
  TvxFiles::SecureDeleteFiles(u"", u"*.txt", true, 0, 0);
  TvxFiles::SecureDeleteFiles(Utf8ToWide(dir.Path().string()), u"", true, 0, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("z.txt")));
}

// ---- Locks ----

TEST(FilesLocks, LockKeepsOthersOut) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("locked.txt"), "locked");
  const ustring file = dir.WideFile("locked.txt");
  EXPECT_FALSE(TvxFiles::FileIsInUse(file));
  // While this process holds the lock, the file counts as in use, and even this process's own
  // saves and loads are refused.
  const uintptr_t lock = TvxFiles::CreateFileLock(file);
  ASSERT_NE(lock, TvxFiles::InvalidFileLock);
  EXPECT_TRUE(TvxFiles::FileIsInUse(file));
  EXPECT_FALSE(TvxFiles::SaveStringToFile(file, "new", false, false, ""));
  std::string data;
  EXPECT_FALSE(TvxFiles::LoadFileToString(file, data));
  {
    // A second process cannot take a lock on the same file while this one holds it.
    vxTest::TChildHolding child([&] { return TvxFiles::CreateFileLock(file) != TvxFiles::InvalidFileLock; });
    EXPECT_FALSE(child.Taken());
  }
  EXPECT_TRUE(TvxFiles::ReleaseFileLock(lock));
  EXPECT_FALSE(TvxFiles::FileIsInUse(file));
  EXPECT_TRUE(TvxFiles::LoadFileToString(file, data));
  EXPECT_EQ(data, "locked");
  // Releasing the invalid handle returns false instead of succeeding silently.
  EXPECT_FALSE(TvxFiles::ReleaseFileLock(TvxFiles::InvalidFileLock));
}

TEST(FilesLocks, WhatCannotBeLocked) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("ro.txt"), "ro");
  chmod(dir.File("ro.txt").c_str(), 0444);
  EXPECT_EQ(TvxFiles::CreateFileLock(dir.WideFile("missing.txt")), TvxFiles::InvalidFileLock);
  EXPECT_EQ(TvxFiles::CreateFileLock(dir.WideFile("ro.txt")), TvxFiles::InvalidFileLock);
  // A missing file cannot be locked but does not count as in use. A read-only file cannot be
  // locked and does count as in use.
  EXPECT_FALSE(TvxFiles::FileIsInUse(dir.WideFile("missing.txt")));
  // A file the caller may not write counts as in use.
  EXPECT_TRUE(TvxFiles::FileIsInUse(dir.WideFile("ro.txt")));
}

// ---- Sizes ----

TEST(FilesSizes, OfEntries) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("five.txt"), "12345");
  TTestTempDir::WriteBytes(dir.File(".hidden"), "123");
  std::filesystem::create_directories(dir.File("folder"));
  struct Case {
    const char* name;
    int64_t sizeOfFile, fileSize, fileSizeEx;
  };
  // The three sizes differ by case. Only GetSizeOfFile accepts a wildcard. GetFileSize gives 0 for
  // a hidden file. GetFileSizeEx gives -1 for a missing path where the others give 0. A folder
  // gives 0 everywhere.
  const Case cases[] = {
      {"five.txt", 5, 5, 5}, {"f*.txt", 5, 5, 5}, {".hidden", 3, 0, 3},
      {"folder", 0, 0, 0},   {"missing", 0, 0, -1},
  };
  for (const Case& c : cases) {
    const ustring path = dir.WideFile(c.name);
    EXPECT_EQ(TvxFiles::GetSizeOfFile(path), c.sizeOfFile) << c.name;
    EXPECT_EQ(TvxFiles::GetFileSize(path), c.fileSize) << c.name;
    EXPECT_EQ(TvxFiles::GetFileSizeEx(path), c.fileSizeEx) << c.name;
  }
  EXPECT_EQ(TvxFiles::GetSizeOfFile(u""), 0);
}

TEST(FilesSizes, BeyondFourGiB) {
  TTestTempDir dir;
  const std::string file = dir.File("sparse.bin");
  TTestTempDir::WriteBytes(file, "");
  // 5 << 30 is 5368709120 bytes, which does not fit in 32 bits. resize_file extends the file
  // without writing any data.
  const int64_t size = 5LL << 30;
  std::filesystem::resize_file(file, static_cast<uintmax_t>(size));
  EXPECT_EQ(TvxFiles::GetFileSize(Utf8ToWide(file)), size);
  EXPECT_EQ(TvxFiles::GetFileSizeEx(Utf8ToWide(file)), size);
  EXPECT_EQ(TvxFiles::GetSizeOfFile(Utf8ToWide(file)), size);
}

TEST(FilesSizes, UnitTexts) {
  struct Case {
    int64_t bytes;
    const char* kb;
    const char* mb;
    const char* gb;
    const char16_t* text;
  };
  // ByteToKb divides by 1024 and shows two decimals. 1536 gives 1.50, 1023 rounds up to 1.00, and
  // -5000 gives -4.88. ByteToStr splits by unit only for positive sizes of at least 1024. Once a
  // larger unit appears, zero units in between still print, as in "1 MB 0 KB 5 Bytes".
  const Case cases[] = {
      {0, "0.00", "0.00", "0.00", u"0 Bytes"},
      {1536, "1.50", "0.00", "0.00", u"1 KB 512 Bytes"},
      {1023, "1.00", "0.00", "0.00", u"1023 Bytes"},
      {-1, "0.00", "0.00", "0.00", u"-1 Bytes"},
      {-5000, "-4.88", "0.00", "0.00", u"-5000 Bytes"},
      {-1073741824, "-1048576.00", "-1024.00", "-1.00", u"-1073741824 Bytes"},
      {1048576 + 5, "1024.00", "1.00", "0.00", u"1 MB 0 KB 5 Bytes"},
      {1073741824, "1048576.00", "1024.00", "1.00", u"1 GB 0 MB 0 KB 0 Bytes"},
      {(3LL << 30) + (2LL << 20) + (1LL << 10) + 7, "3147777.01", "3074.00", "3.00", u"3 GB 2 MB 1 KB 7 Bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TvxFiles::ByteToKb(c.bytes), c.kb) << c.bytes;
    EXPECT_EQ(TvxFiles::ByteToMb(c.bytes), c.mb) << c.bytes;
    EXPECT_EQ(TvxFiles::ByteToGb(c.bytes), c.gb) << c.bytes;
    EXPECT_EQ(TvxFiles::ByteToStr(c.bytes), c.text) << c.bytes;
  }
}

TEST(FilesSizes, FreeDiskSpace) {
  TTestTempDir dir;
  const ustring folder = Utf8ToWide(dir.Path().string());
  EXPECT_GT(TvxFiles::GetFreeDiskSpace(folder, false), 0);
  // With the second argument true, a path padded with spaces whose tail does not exist yet still
  // gives a non-negative result.
  EXPECT_GE(TvxFiles::GetFreeDiskSpace(u"  " + folder + u"/not/there/yet.txt ", true), 0);
  // Empty, blank, relative and drive-letter paths each give -1.
  for (const char16_t* path : {u"", u"   ", u"relative/path", u"c:\\"})
    EXPECT_EQ(TvxFiles::GetFreeDiskSpace(path, true), -1) << WideToUtf8(path);
}

}  // namespace

namespace {

// Four processes append 100-byte records at once: every append either
// lands whole at the end or reports False; none is lost or torn.
TEST(FilesLocks, ConcurrentAppendsLoseNothing) {
  TTestTempDir dir;
  const ustring file = dir.WideFile("log.txt");
  TTestTempDir::WriteBytes(dir.File("log.txt"), "");
  // Each record is 99 copies of the writer's letter plus a newline, so a torn or interleaved write
  // shows up as a slice that breaks that pattern.
  constexpr int kWriters = 4, kAppends = 200, kRecord = 100;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string record(kRecord - 1, static_cast<char>('a' + w));
      int ok = 0;
      // The bool result adds 1 for each append that reports success.
      for (int i = 0; i < kAppends; ++i) ok += TvxFiles::SaveStringToFile(file, record + "\n", true, false, "");
      // The exit status carries the success count, which is at most 200 and fits in the 0 to 255
      // range. _exit skips atexit handlers and stdio flushing inherited from the parent.
      _exit(ok > 255 ? 255 : ok);  // the count of successes (at most 200)
    }
    children.push_back(pid);
  }
  int succeeded = 0;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    succeeded += WEXITSTATUS(status);
  }
  const std::string content = TTestTempDir::ReadBytes(dir.File("log.txt"));
  EXPECT_GT(succeeded, 0);
  // If, say, 750 appends succeeded, the file must be exactly 75000 bytes. Every success landed
  // once, and no failed append left any bytes.
  ASSERT_EQ(content.size(), static_cast<size_t>(succeeded) * kRecord);
  for (size_t at = 0; at < content.size(); at += kRecord)
    EXPECT_EQ(content.substr(at, kRecord), std::string(kRecord - 1, content[at]) + "\n") << at;
}

// While another process holds the file's lock, the writers fail and the file
// stays as it is.
TEST(FilesLocks, WritersKeepOutOfALockedFile) {
  TTestTempDir dir;
  const ustring file = dir.WideFile("held.txt");
  TTestTempDir::WriteBytes(dir.File("held.txt"), "held");
  TTestTempDir::WriteBytes(dir.File("other.txt"), "other");
  uintptr_t lock = TvxFiles::InvalidFileLock;
  // The lock is taken by another process, so this process is the outsider that every writer below
  // must respect.
  vxTest::TChildHolding holder([&] { return (lock = TvxFiles::CreateFileLock(file)) != TvxFiles::InvalidFileLock; });
  ASSERT_TRUE(holder.Taken());
  EXPECT_FALSE(TvxFiles::SaveStringToFile(file, "more", true, false, ""));
  EXPECT_FALSE(TvxFiles::SaveStringToFile(file, "new", false, false, ""));
  // Merging into the locked file raises EFOpenError, and wiping it returns false.
  EXPECT_THROW(TvxFiles::MergeFiles(dir.WideFile("other.txt"), file), EFOpenError);
  EXPECT_FALSE(TvxFiles::WipeFile(file, 1, 0));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("held.txt")), "held");
  holder.Release();
  // Once the holder releases, the same append goes through and lands after the original bytes.
  EXPECT_TRUE(TvxFiles::SaveStringToFile(file, "more", true, false, ""));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("held.txt")), "heldmore");
}

}  // namespace
