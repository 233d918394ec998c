// Unpacking an imported zip archive: entries land by base name in a fresh
// private folder whatever their names hold (archives made by Python's
// zipfile), and what an archive may unpack to is bounded, its entries
// written as they are unpacked.
#include "configstore/vxImportArchive.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
      for (const ustring& file : archive.Files())
        text += WideToUtf8(file.substr(archive.Folder().size())) + "=" + TTestTempDir::ReadBytes(WideToUtf8(file));
    } catch (const Exception& error) {
      text = WideToUtf8(error.Message());
    }
    close(opened);
    return text;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no mount namespace of its own for the test (root is needed)";
  EXPECT_EQ(output.Text, "first.xml=opened");
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST(ImportArchive, EntriesLandByBaseNameInsideAFolderOfTheirOwn) {
  TTestTempDir dir;
  const std::string zip = dir.File("in.zip");
  MakeZip(zip,
          "z.writestr('../../escape.xml', 'a')\n"
          "z.writestr('/etc/absolute.xml', 'b')\n"
          "z.writestr('sub/dir/', '')\n"
          "z.writestr('sub/dir/a.xml', 'c')\n"
          "z.writestr('a.xml', 'd')\n"
          "z.writestr('..\\\\..\\\\windows.xml', 'e')\n"
          "z.writestr('..', 'f')\n"
          "link = zipfile.ZipInfo('link.xml')\n"
          "link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
          "z.writestr(link, '/etc/passwd')\n");
  const std::string temp = dir.File("temp");
  std::filesystem::create_directories(temp);
  std::string folder;
  {
    TImportArchive archive(Utf8ToWide(zip), Utf8ToWide(temp));
    folder = WideToUtf8(archive.Folder());
    EXPECT_EQ(folder.substr(0, temp.size() + 1), temp + "/");
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    std::vector<std::string> files;
    for (const ustring& file : archive.Files()) files.push_back(WideToUtf8(file));
    const std::vector<std::string> expected = {folder + "escape.xml", folder + "absolute.xml", folder + "a.xml",
                                               folder + "a-2.xml",    folder + "windows.xml",  folder + "entry",
                                               folder + "link.xml"};
    EXPECT_EQ(files, expected);
    EXPECT_EQ(TTestTempDir::ReadBytes(folder + "a-2.xml"), "d");
    // The link's entry is a plain file holding the link's text.
    EXPECT_FALSE(std::filesystem::is_symlink(folder + "link.xml"));
    EXPECT_EQ(TTestTempDir::ReadBytes(folder + "link.xml"), "/etc/passwd");
    // Nothing was written beside the folder, nor above it.
    EXPECT_EQ(Listing(temp), std::filesystem::path(folder).parent_path().filename().string() + ";");
    EXPECT_EQ(Listing(dir.Path().string()), "in.zip;temp;");
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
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
  EXPECT_EQ(TImportArchive(Utf8ToWide(bomb), Utf8ToWide(temp), 9 << 20).Files().size(), 2u);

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

// An entry goes to its file as it is unpacked: the program holds far less
// than the entry at any time, whether the entry is kept or the bound
// refuses it.
TEST(ImportArchive, AnEntryIsUnpackedWithoutBeingHeldWhole) {
  TTestTempDir dir;
  const std::string temp = dir.File("temp");
  const std::string zip = dir.File("zeros.zip");
  constexpr size_t Size = size_t(16) << 20;
  MakeZip(zip, "z.writestr('zeros.xml', bytes(16 << 20))\n");
  std::string file;
  {
    const vxTest::THeapPeak peak;
    const TImportArchive archive(Utf8ToWide(zip), Utf8ToWide(temp), Size);
    EXPECT_LT(peak.Bytes(), size_t(1) << 20);
    ASSERT_EQ(archive.Files().size(), 1u);
    file = WideToUtf8(archive.Files()[0]);
    EXPECT_EQ(TTestTempDir::ReadBytes(file), std::string(Size, '\0'));
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  const vxTest::THeapPeak peak;
  EXPECT_EQ(vxTest::RaisedMessage([&] { TImportArchive(Utf8ToWide(zip), Utf8ToWide(temp), Size / 2); }),
            "the archive " + zip + " unpacks to more than " + std::to_string(Size / 2) + " bytes");
  EXPECT_LT(peak.Bytes(), size_t(1) << 20);
  EXPECT_EQ(Listing(temp), "");
}

TEST(ImportArchive, EntryFileNames) {
  const std::pair<std::string, ustring> cases[] = {
      {"a/b/c.xml", u"c.xml"}, {"c.xml", u"c.xml"},     {"a\\b.xml", u"b.xml"}, {"dir/", u"entry"},
      {".", u"entry"},         {"x/..", u"entry"},      {"", u"entry"},         {std::string(201, 'n'), u"entry"},
      {"\xC3\x84.xml", u"\u00C4.xml"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(vxImportArchive::EntryFileName(name), expected) << name;
}

}  // namespace
