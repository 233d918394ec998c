// Tests of platform/files/vxStream.h: byte streams: the abstract stream, an in-
// memory stream.
#include "platform/files/vxStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/vxTestTempDir.h"

// WriteBuffer moves the position to 5. After SetPosition(1), ReadBuffer takes exactly 3 bytes,
// "ell", and ReadToEnd takes the rest, "o". At the end Read returns 0, while ReadBuffer, which
// must fill its whole count, throws EReadError.
TEST(MemoryStream, ReadWriteSeek) {
  TMemoryStream s;
  s.WriteBuffer(std::string("hello"));
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Size(), 5);
  s.SetPosition(1);
  char buffer[3];
  s.ReadBuffer(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "ell");
  EXPECT_EQ(s.ReadToEnd(), "o");
  EXPECT_EQ(s.Read(buffer, 3), 0);
  EXPECT_THROW(s.ReadBuffer(buffer, 1), EReadError);
  // Writing past the end leaves zero bytes in between.
  s.Seek(2, soEnd);
  s.WriteBuffer(std::string("!"));
  EXPECT_EQ(s.DataString(), std::string("hello\0\0!", 8));
  // A negative position from the beginning throws EStreamError instead of being clamped.
  EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
}

// The position starts at the end, 5. SetSize(2) cuts the data to "he" and pulls the position back
// to 2. Growing to 4 fills with zeros and leaves the position at 2. SetSize(0) gives size and
// position 0, and a negative size throws.
TEST(MemoryStream, SetSizeCutsOrFillsAndKeepsThePositionInside) {
  TMemoryStream s(std::string("hello"));
  s.Seek(0, soEnd);
  s.SetSize(2);
  EXPECT_EQ(s.DataString(), "he");
  EXPECT_EQ(s.Position(), 2);
  s.SetSize(4);
  EXPECT_EQ(s.DataString(), std::string("he\0\0", 4));
  EXPECT_EQ(s.Position(), 2);
  s.SetSize(0);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_THROW(s.SetSize(-1), EStreamError);
}

// The room is what it is set to, exactly, whatever it was before (no
// doubling beyond it), and keeps the bytes; writes beyond it double it;
// trimming gives back what the bytes do not need.
TEST(MemoryStream, CapacityIsExactAndGrowsKeepingTheBytes) {
  // Capacity starts at exactly the initial length, 3. SetCapacity(10) below the current 1500
  // changes nothing. Writing 1497 bytes after the 3 fills 1500 exactly with no growth; one more
  // byte doubles the capacity to 3000 and keeps the bytes. TrimCapacity shrinks it to the 1501
  // bytes in use, and after SetSize(0) to 0.
  TMemoryStream s(std::string("abc"));
  EXPECT_EQ(s.Capacity(), 3);
  s.SetCapacity(1000);
  EXPECT_EQ(s.Capacity(), 1000);
  s.SetCapacity(1500);
  EXPECT_EQ(s.Capacity(), 1500);
  s.SetCapacity(10);
  EXPECT_EQ(s.Capacity(), 1500);
  EXPECT_EQ(s.DataString(), "abc");
  s.Seek(0, soEnd);
  s.WriteBuffer(std::string(1497, 'x'));
  EXPECT_EQ(s.Capacity(), 1500);
  s.WriteBuffer(std::string("y"));
  EXPECT_EQ(s.Capacity(), 3000);
  EXPECT_EQ(s.Bytes().substr(0, 4), "abcx");
  EXPECT_EQ(s.Bytes().back(), 'y');
  s.TrimCapacity();
  EXPECT_EQ(s.Capacity(), 1501);
  s.SetSize(0);
  s.TrimCapacity();
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.DataString(), "");
}

TEST(FileStream, WritesAndReadsARealFile) {
  TTestTempDir dir;
  {
    // The content holds an embedded NUL, and its 7 bytes must all reach the file; after Seek(1),
    // ReadToEnd gives the 6 that follow the first.
    TFileStream out(dir.WideFile("a.bin"), fmCreate);
    out.WriteBuffer(std::string("abc\0def", 7));
  }
  {
    TFileStream in(dir.WideFile("a.bin"), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(in.Size(), 7);
    in.Seek(1, soBeginning);
    EXPECT_EQ(in.ReadToEnd(), std::string("bc\0def", 6));
  }
  // fmCreate empties an existing file (once no reader holds it).
  { TFileStream again(dir.WideFile("a.bin"), fmCreate); }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("a.bin")), "");
}

// fmCreate goes through the file layer like every other open: the name is
// checked and the share lock taken before anything is emptied.
TEST(FileStream, CreateChecksTheNameAndTakesTheShareLock) {
  TTestTempDir dir;
  // A name with a NUL inside is refused with EFOpenError, and nothing is created under the part
  // before it, "a".
  EXPECT_THROW(TFileStream(dir.WideFile("a") + ustring(1, u'\0') + u"b", fmCreate), EFOpenError);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a")));

  {
    TFileStream out(dir.WideFile("kept.txt"), fmCreate);
    out.WriteBuffer(std::string("content"));
  }
  {
    TFileStream reader(dir.WideFile("kept.txt"), fmOpenRead | fmShareDenyWrite);
    // While a fmShareDenyWrite reader holds the file, fmCreate with default, exclusive or
    // deny-write sharing each throws EFOpenError with EWOULDBLOCK. The content stays, so the lock
    // is checked before anything is emptied.
    for (uint16_t mode : {fmCreate, static_cast<uint16_t>(fmCreate | fmShareExclusive),
                          static_cast<uint16_t>(fmCreate | fmShareDenyWrite)}) {
      try {
        TFileStream creator(dir.WideFile("kept.txt"), mode);
        ADD_FAILURE() << "created over a locked file, mode " << mode;
      } catch (const EFOpenError& e) {
        EXPECT_EQ(e.ErrorCode, EWOULDBLOCK);
      }
    }
    EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("kept.txt")), "content");
    // A creator that shares with everyone takes no lock.
    TFileStream shared(dir.WideFile("kept.txt"), fmCreate | fmShareDenyNone);
    EXPECT_EQ(shared.Size(), 0);
  }
  // While the creator holds the file, a reader that wants a share lock is kept out.
  TFileStream creator(dir.WideFile("kept.txt"), fmCreate);
  // The creator opened with plain fmCreate holds a lock that keeps a deny-write reader out.
  EXPECT_THROW(TFileStream(dir.WideFile("kept.txt"), fmOpenRead | fmShareDenyWrite), EFOpenError);
}

TEST(FileStream, OpenFailuresCarryTheNameAndTheReason) {
  TTestTempDir dir;
  struct Case {
    std::string name;
    uint16_t mode;
    int errorCode;
    std::string text;
  } cases[] = {
      {dir.File("missing.txt"), fmOpenRead, ENOENT, "cannot open file \"" + dir.File("missing.txt") + "\" (No such file or directory)"},
      {dir.File("no/such/folder.txt"), fmCreate, ENOENT,
       "cannot create file \"" + dir.File("no/such/folder.txt") + "\" (No such file or directory)"},
  };
  // Each failure must carry the errno code, a message with the action ("open" or "create"), the
  // quoted name and the strerror text, and the class name.
  for (const Case& c : cases) {
    try {
      TFileStream s(Utf8ToWide(c.name), c.mode);
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.ErrorCode, c.errorCode);
      EXPECT_EQ(std::string(e.what()), c.text);
      EXPECT_STREQ(e.ClassName(), "EFOpenError");
    }
  }
}

TEST(FileStream, AShortWriteRaisesTheWriteError) {
  // /dev/full refuses every write with ENOSPC, so WriteBuffer must throw EWriteError carrying that
  // reason.
  TFileStream full(u"/dev/full", fmOpenWrite);
  try {
    full.WriteBuffer(std::string("x"));
    ADD_FAILURE() << "writing to /dev/full succeeded";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "stream write error (No space left on device)");
  }
}

// A stream destroyed without Commit leaves the old content and no temporary file. A committed one
// replaces the content and keeps the 0640 mode.
TEST(AtomicFileStream, ReplacesOnlyOnCommit) {
  TTestTempDir dir;
  const std::string target = dir.File("t.txt");
  TTestTempDir::WriteBytes(target, "old");
  ::chmod(target.c_str(), 0640);
  {
    TAtomicFileStream s(Utf8ToWide(target));
    s.WriteBuffer(std::string("new but abandoned"));
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(target), "old");
  EXPECT_EQ(dir.Listing(), "t.txt;");  // no temporary left behind
  {
    TAtomicFileStream s(Utf8ToWide(target));
    s.WriteBuffer(std::string("new"));
    s.Commit();
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(target), "new");
  EXPECT_EQ(dir.Listing(), "t.txt;");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replaced file's permissions stay
}

TEST(AtomicFileStream, ASymbolicLinkKeepsPointingAtTheReplacedFile) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("real.txt"), "old");
  std::filesystem::create_symlink("real.txt", dir.Path() / "link.txt");
  {
    TAtomicFileStream s(dir.WideFile("link.txt"));
    s.WriteBuffer(std::string("new"));
    s.Commit();
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.txt"));
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("real.txt")), "new");
}

// Commit creates a file that did not exist, while a missing folder throws EFOpenError at
// construction, before any write.
TEST(AtomicFileStream, CreatesANewFileAndFailsInAMissingFolder) {
  TTestTempDir dir;
  {
    TAtomicFileStream s(dir.WideFile("fresh.txt"));
    s.WriteBuffer(std::string("x"));
    s.Commit();
  }
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("fresh.txt")), "x");
  EXPECT_THROW(TAtomicFileStream(dir.WideFile("missing/x.txt")), EFOpenError);
}

TEST(FileStream, ShareModesAreLocks) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("a.txt"), "x");
  TFileStream reader(dir.WideFile("a.txt"), fmOpenRead | fmShareDenyWrite);
  // Two deny-write readers open side by side, but an exclusive writer is then refused with
  // EWOULDBLOCK.
  TFileStream secondReader(dir.WideFile("a.txt"), fmOpenRead | fmShareDenyWrite);
  try {
    TFileStream writer(dir.WideFile("a.txt"), fmOpenWrite | fmShareExclusive);
    ADD_FAILURE() << "an exclusive open while others read";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.ErrorCode, EWOULDBLOCK);
  }
}

TEST(AtomicFileStream, ReadOnlyFileIsNotReplaced) {
  TTestTempDir dir;
  const std::string target = dir.File("ro.txt");
  TTestTempDir::WriteBytes(target, "old");
  ::chmod(target.c_str(), 0444);
  TAtomicFileStream s(Utf8ToWide(target));
  s.WriteBuffer(std::string("new"));
  // Writing into the stream succeeds, but Commit on the 0444 target throws EWriteError; the old
  // content stays and no temporary is left.
  EXPECT_THROW(s.Commit(), EWriteError);
  EXPECT_EQ(TTestTempDir::ReadBytes(target), "old");
  EXPECT_EQ(dir.Listing(), "ro.txt;");
}
