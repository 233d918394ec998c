// Tests of the zip layer's entry-name rules and of reading archives from
// bytes.
#include "platform/zip/vxZip.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/base/vxCodePage.h"
#include "support/vxChildProcess.h"
#include "support/vxNonRegularFiles.h"
#include "support/vxTestTempDir.h"

namespace {

TEST(ZipEntryNameTest, SafeNames) {
  for (const char* name : {"a.txt", "sub/a.txt", "sub/", "a..b", "...", ".hidden", "x/.y/z"})
    EXPECT_TRUE(vxZip::IsSafeEntryName(name)) << name;
  for (const char* name : {"", "/", "/etc/x", "../x", "a/../../x", "a/..", "./a", "a/./b", "a//b", "..\\x",
                           "a\\b", "a\nb", "a\x7f"})
    EXPECT_FALSE(vxZip::IsSafeEntryName(name)) << name;
  EXPECT_FALSE(vxZip::IsSafeEntryName(std::string("a\0b", 3)));
}

TEST(ZipEntryNameTest, FreeNames) {
  std::set<std::string> taken{"a.pdf", "a-2.pdf", "noext", "d.x/file"};
  const auto isTaken = [&taken](const std::string& n) { return taken.count(n) > 0; };
  EXPECT_EQ(vxZip::FreeEntryName("b.pdf", isTaken), "b.pdf");
  EXPECT_EQ(vxZip::FreeEntryName("a.pdf", isTaken), "a-3.pdf");
  EXPECT_EQ(vxZip::FreeEntryName("noext", isTaken), "noext-2");
  EXPECT_EQ(vxZip::FreeEntryName("d.x/file", isTaken), "d.x/file-2");
}

TEST(ZipReaderTest, BytesRoundTripAndGarbage) {
  TTestTempDir dir;
  const std::string big(300000, 'z');
  vxZip::AddEntries(dir.WideFile("x.zip"), {{"one", "1"}, {"big", big}});
  const vxZip::TZipReader reader = vxZip::TZipReader::OpenBytes(TTestTempDir::ReadBytes(dir.File("x.zip")));
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.Name(1), "big");
  EXPECT_EQ(reader.Read(1), big);
  EXPECT_THROW(reader.Read(2), EZipError);
  EXPECT_THROW(vxZip::TZipReader::OpenBytes("PK\x03\x04 not really"), EZipError);
  // An archive without entries is written as its end record alone.
  vxZip::AddEntries(dir.WideFile("empty.zip"), {});
  EXPECT_EQ(vxZip::TZipReader::OpenFile(dir.WideFile("empty.zip")).Count(), 0);
}

// An archive that is no regular file and gives bytes is refused with a
// clear error after one instead of being read: a node of the zero device
// would be read without end, a FIFO is no archive that could be updated.
// (One that gives nothing is written a new archive in place.) In a child
// process that an alarm ends, should it read on.
TEST(ZipWriterTest, AnArchiveThatIsNoRegularFileIsRefused) {
  TTestTempDir dir;
  if (const std::string why = vxTest::MakeZeroDeviceNode(dir.File("zero")); !why.empty()) GTEST_SKIP() << why;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char* name : {"zero", "fifo"}) {
    SCOPED_TRACE(name);
    const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
      alarm(10);
      // A writer that sent the start of an archive and keeps the FIFO open.
      const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader < 0 || writer < 0 || write(writer, "PK\x03\x04", 4) != 4) return std::string("no writer");
      try {
        vxZip::AddEntries(dir.WideFile(name), {{"a.txt", "A"}});
        return std::string("added");
      } catch (const EZipError& error) {
        return WideToUtf8(error.Message());
      }
    });
    EXPECT_EQ(output.ExitCode, 0);
    EXPECT_EQ(output.Text, "cannot add to the archive " + dir.File(name) + ": not a regular file");
  }
  EXPECT_EQ(vxTest::KindOf(dir.File("zero")), 'c');
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
}

}  // namespace
