// Unpacking an imported zip archive: entries go to an unnamed file whatever
// their names hold (archives made by Python's zipfile), a process killed
// meanwhile leaves nothing, and what an archive may unpack to is bounded,
// its entries written as they are unpacked.
#include "configstore/vxImportArchive.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/vxCodePage.h"
#include "platform/zip/vxZip.h"
#include "tests/configstore/vxHeapPeak.h"
#include "support/vxChildProcess.h"
#include "support/vxRaisedMessage.h"
#include "support/vxRunProgram.h"
#include "support/vxTestTempDir.h"

namespace {

using vxImportArchive::TImportArchive;

// Makes the archive Path with Python's zipfile from the script's entries.
void MakeZip(const std::string& Path, const std::string& Entries) {
  const std::string script = "import sys, zipfile, stat\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n" +
                             Entries + "z.close()\n";
  const vxTest::TProgramResult run = vxTest::RunProgram({"/usr/bin/python3", "-c", script, Path});
  ASSERT_EQ(run.ExitStatus, 0) << run.Output;
}

// The names of the entries of a folder, sorted, each followed by ";".
std::string Listing(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += name + ";";
  return text;
}

// Each entry as its name (after the archive's name and "/") "=" its content,
// one after the other.
std::string Entries(const TImportArchive& Archive, const std::string& Named) {
  std::string text;
  for (size_t index = 0; index < Archive.Count(); ++index) {
    std::string content;
    if (!Archive.Open(index).ReadAll(content)) content = "(unreadable)";
    const std::string name = WideToUtf8(Archive.Name(index));
    text += (name.starts_with(Named + "/") ? name.substr(Named.size() + 1) : "(named " + name + ")") + "=" + content +
            ";";
  }
  return text;
}

// An archive open as a descriptor is the one read, whatever its name names
// by the time it is unpacked, and without /proc.
TEST(ImportArchive, AnArchiveOpenAsADescriptorIsReadWithoutProcWhateverItsNameNamesNow) {
  TTestTempDir dir;
  const std::string zip = dir.File("in.zip");
  const std::string other = dir.File("other.zip");
  MakeZip(zip, "z.writestr('first.xml', 'opened')\n");
  MakeZip(other, "z.writestr('second.xml', 'renamed over')\n");
  const std::string temp = dir.File("temp");
  std::filesystem::create_directories(temp);
  const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
      return std::string("skip");
    const int opened = open(zip.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0 || rename(other.c_str(), zip.c_str()) != 0) return std::string("no set-up");
    std::string text;
    try {
      const TImportArchive archive(opened, u"in.zip", Utf8ToWide(temp));
      text = Entries(archive, "in.zip");
    } catch (const Exception& error) {
      text = WideToUtf8(error.Message());
    }
    close(opened);
    return text;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no mount namespace of its own for the test (root is needed)";
  EXPECT_EQ(output.Text, "first.xml=opened;");
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

// Whatever an entry's name holds, nothing is written under it: the entries
// go to an unnamed file, and each reads back as its own content alone.
TEST(ImportArchive, EntriesAreUnpackedUnderNoNameWhateverTheirNamesHold) {
  TTestTempDir dir;
  const std::string zip = dir.File("in.zip");
  MakeZip(zip,
          "z.writestr('../../escape.xml', 'a')\n"
          "z.writestr('/etc/absolute.xml', 'b')\n"
          "z.writestr('sub/dir/', '')\n"
          "z.writestr('sub/dir/a.xml', 'c')\n"
          "z.writestr('a.xml', 'dd')\n"
          "z.writestr('..\\\\..\\\\windows.xml', 'e')\n"
          "z.writestr('..', '')\n"
          "link = zipfile.ZipInfo('link.xml')\n"
          "link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
          "z.writestr(link, '/etc/passwd')\n");
  const std::string temp = dir.File("temp");
  {
    const TImportArchive archive(Utf8ToWide(zip), Utf8ToWide(temp));
    // The link's entry is a plain content holding the link's text.
    EXPECT_EQ(Entries(archive, zip),
              "../../escape.xml=a;/etc/absolute.xml=b;sub/dir/a.xml=c;a.xml=dd;..\\..\\windows.xml=e;..=;"
              "link.xml=/etc/passwd;");
    // A part reads nothing beyond its end.
    char byte = 0;
    EXPECT_EQ(archive.Open(3).ReadAt(&byte, 1, 2), 0);
    EXPECT_EQ(archive.Open(3).ReadAt(&byte, 1, 1), 1);
    EXPECT_EQ(Listing(temp), "");
    EXPECT_EQ(Listing(dir.Path().string()), "in.zip;temp;");
  }
  EXPECT_EQ(Listing(temp), "");
}

// A process killed with SIGKILL while it unpacks a large entry leaves
// nothing in the temporary folder.
TEST(ImportArchive, AProcessKilledWhileItUnpacksLeavesNothing) {
  TTestTempDir dir;
  const std::string temp = dir.File("temp");
  std::filesystem::create_directories(temp);
  const std::string zip = dir.File("big.zip");
  MakeZip(zip, "with z.open('big.xml', 'w', force_zip64=True) as f:\n"
               "    for _ in range(512): f.write(bytes(1 << 20))\n");
  const pid_t child = vxTest::RunInChild([&] {
    const TImportArchive archive(Utf8ToWide(zip), Utf8ToWide(temp), uint64_t(1) << 30);
    return 0;
  });
  ASSERT_GT(child, 0);
  // Killed once it has unpacked a MiB into a file of the temporary folder,
  // whether that file has a name or not.
  const std::string fds = "/proc/" + std::to_string(child) + "/fd";
  const auto unpacking = [&] {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
      struct stat status {};
      const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      if (!error && target.starts_with(temp + "/") && stat(entry.path().c_str(), &status) == 0 &&
          status.st_size > (1 << 20))
        return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!unpacking() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  kill(child, SIGKILL);
  EXPECT_EQ(vxTest::WaitForChild(child), 128 + SIGKILL) << "the unpacking ended before the kill";
  EXPECT_EQ(Listing(temp), "");
}

// An entry that cannot be read (its data damaged) is told of by the
// archive's name.
TEST(ImportArchive, AnEntryThatCannotBeReadIsToldOfByTheArchive) {
  TTestTempDir dir;
  const std::string zip = dir.File("damaged.zip");
  MakeZip(zip, "z.writestr(zipfile.ZipInfo('a.xml'), 'some content of the entry', zipfile.ZIP_STORED)\n");
  std::string bytes = TTestTempDir::ReadBytes(zip);
  bytes[bytes.find("some content")] = 'S';  // the stored CRC no longer holds
  TTestTempDir::WriteBytes(zip, bytes);
  const std::string temp = dir.File("temp");
  EXPECT_EQ(vxTest::RaisedMessage([&] { TImportArchive(Utf8ToWide(zip), Utf8ToWide(temp)); }),
            "cannot read entry 0 of the archive " + zip + ": CRC error");
  EXPECT_EQ(Listing(temp), "");
}

TEST(ImportArchive, WhatAnArchiveMayUnpackToIsBounded) {
  TTestTempDir dir;
  const std::string temp = dir.File("temp");
  const std::string bomb = dir.File("bomb.zip");
  const std::string small(1000, 'x'), zeros(8 << 20, '\0');
  vxZip::AddEntries(Utf8ToWide(bomb), {{"a.xml", small}, {"b.xml", zeros}});
  EXPECT_EQ(vxTest::RaisedMessage([&] { TImportArchive(Utf8ToWide(bomb), Utf8ToWide(temp), 1 << 20); }),
            "the archive " + bomb + " unpacks to more than 1048576 bytes");
  EXPECT_EQ(Listing(temp), "");  // the first entry went with the folder
  // Within the bound it unpacks.
  EXPECT_EQ(TImportArchive(Utf8ToWide(bomb), Utf8ToWide(temp), 9 << 20).Count(), 2u);

  const std::string many = dir.File("many.zip");
  std::vector<vxZip::TZipNewEntry> entries;
  for (int i = 0; i <= 10000; ++i) entries.push_back({"f" + std::to_string(i), ""});
  vxZip::AddEntries(Utf8ToWide(many), entries);
  EXPECT_EQ(vxTest::RaisedMessage([&] { TImportArchive(Utf8ToWide(many), Utf8ToWide(temp)); }),
            "the archive " + many + " holds more than 10000 entries");

  TTestTempDir::WriteBytes(dir.File("broken.zip"), "PK\x03\x04 not really");
  EXPECT_NE(vxTest::RaisedMessage([&] { TImportArchive(Utf8ToWide(dir.File("broken.zip")), Utf8ToWide(temp)); }),
            "(nothing raised)");
  EXPECT_EQ(Listing(temp), "");
}

// An entry is written as it is unpacked: the program holds far less
// than the entry at any time, whether the entry is kept or the bound
// refuses it.
TEST(ImportArchive, AnEntryIsUnpackedWithoutBeingHeldWhole) {
  TTestTempDir dir;
  const std::string temp = dir.File("temp");
  const std::string zip = dir.File("zeros.zip");
  constexpr size_t Size = size_t(16) << 20;
  MakeZip(zip, "z.writestr('zeros.xml', bytes(16 << 20))\n");
  {
    const vxTest::THeapPeak peak;
    const TImportArchive archive(Utf8ToWide(zip), Utf8ToWide(temp), Size);
    EXPECT_LT(peak.Bytes(), size_t(1) << 20);
    ASSERT_EQ(archive.Count(), 1u);
    std::string content;
    ASSERT_TRUE(archive.Open(0).ReadAll(content));
    EXPECT_EQ(content, std::string(Size, '\0'));
  }
  EXPECT_EQ(Listing(temp), "");
  const vxTest::THeapPeak peak;
  EXPECT_EQ(vxTest::RaisedMessage([&] { TImportArchive(Utf8ToWide(zip), Utf8ToWide(temp), Size / 2); }),
            "the archive " + zip + " unpacks to more than " + std::to_string(Size / 2) + " bytes");
  EXPECT_LT(peak.Bytes(), size_t(1) << 20);
  EXPECT_EQ(Listing(temp), "");
}

}  // namespace
