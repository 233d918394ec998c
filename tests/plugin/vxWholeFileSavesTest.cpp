// Every save of a whole file meets every kind of path it may be handed: a
// device node, a FIFO with a reader and without one, a symbolic link to a
// file, to a missing file and through a chain to a missing file, and a
// folder. A device or a FIFO stays what it is and gets the content in place,
// a link stays a link and the file it ends at gets the content, a folder is
// refused, and no temporary file is left anywhere. (This program links every
// layer that saves files but the desktop's, whose screen shot is tested with
// the desktop.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configstore/vxConfigManager.h"
#include "configstore/vxConfigStoreFixture.h"
#include "configstore/vxExportTestSupport.h"
#include "core/vxFilesContent.h"
#include "core/vxFilesCopy.h"
#include "core/vxFilesZip.h"
#include "core/vxRegistry.h"
#include "core/vxToolsUdl.h"
#include "foundation/internal/vxDES.h"
#include "foundation/vxConfigTools.h"
#include "platform/base/vxCodePage.h"
#include "platform/lists/vxStringList.h"
#include "platform/mail/vxMime.h"
#include "support/vxScopedEnv.h"
#include "support/vxNonRegularFiles.h"
#include "support/vxTestTempDir.h"

namespace {

// One save of the system: it writes File in Folder (Path is Folder/File).
struct TSave {
  const char* What;
  std::string File;
  std::function<bool(const std::string& Folder, const ustring& Path)> Run;
  // It writes the same bytes each time.
  bool SameBytes = true;
  // A FIFO or a device can stand in the file's place (the registry refuses
  // them: no registry can be kept there).
  bool TakesSpecialFiles = true;
};

template <class Work>
bool Succeeds(Work work) {
  try {
    return work();
  } catch (...) {
    return false;
  }
}

class WholeFileSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    TTestTempDir::WriteBytes(Sources.File("source.bin"), std::string("\0\x01source\xFF", 10));
    TTestTempDir::WriteBytes(Sources.File("plain.txt"), "to be enciphered");
    ASSERT_TRUE(TvxFiles::AddFileToZip(Sources.WideFile("source.bin"), Sources.WideFile("one.zip"), ""));
    std::string why;
    Database = std::make_unique<vxStoreTest::TStoreDatabase>(vxStoreTest::TBackend::SQLite, why);
    ASSERT_TRUE(why.empty()) << why;
    Database->CreateTable(TST_V2);
    Store = std::make_unique<TvxConfigManager>(false, Database->ConnectionString(), u"vx_configuration");
    ASSERT_TRUE(Store->SetConfigValue(u"/a/b", u"Port", Variant(25)));
  }

  std::vector<TSave> Saves() {
    const ustring source = Sources.WideFile("source.bin");
    const std::string plain = Sources.File("plain.txt");
    const ustring zip = Sources.WideFile("one.zip");
    return {
        {"TvxFiles::SaveStringToFile", "target.xml",
         [](const std::string&, const ustring& Path) {
           return TvxFiles::SaveStringToFile(Path, "whole content", false, false, "");
         }},
        {"TvxConfigTools::SaveConfig", "target.xml",
         [](const std::string&, const ustring& Path) {
           TvxConfigTools config;
           config.AddConfigParam(u"Sender", Variant(u"a@x"), false, false);
           return config.SaveConfig(Path, u"vxMail", false, false);
         }},
        {"TStringList::SaveToFile", "target.xml",
         [](const std::string&, const ustring& Path) {
           return Succeeds([&] {
             TStringList list;
             list.Add(u"first");
             list.Add(u"second \u00E4");
             list.SaveToFile(Path);
             return true;
           });
         }},
        {"TIniFile::SaveToFile (TvxTools::CreateUDLFile)", "target.xml",
         [](const std::string&, const ustring& Path) {
           return Succeeds([&] { return TvxTools::CreateUDLFile(Path, u"Provider=SQLite;Data Source=x.db"); });
         }},
        {"TRawMessage::SaveToFile", "target.xml",
         [](const std::string&, const ustring& Path) {
           return Succeeds([&] {
             TRawMessage::FromBytes("From: a@x\r\nTo: b@y\r\n\r\nbody\r\n").SaveToFile(Path);
             return true;
           });
         }},
        {"TMimeMessage::SaveToFile", "target.xml",
         [](const std::string&, const ustring& Path) {
           return Succeeds([&] {
             TMimeMessage mail;
             mail.From = {u"", u"a@x"};
             mail.To = {{u"", u"b@y"}};
             mail.Parts.push_back(TMimePart::TextPart(u"text/plain", u"body"));
             mail.SaveToFile(Path);
             return true;
           });
         },
         /*SameBytes=*/false},
        {"TDES::EncFile", "target.xml",
         [plain](const std::string&, const ustring& Path) {
           return Succeeds([&] {
             vxInternal::TDES des;
             des.InitialiseString("12345678");
             des.LoadIVString("fileiv");
             des.EncFile(plain, WideToAnsi(Path));
             return true;
           });
         }},
        {"TvxFiles::StreamCopyFile", "target.xml",
         [source](const std::string&, const ustring& Path) {
           return Succeeds([&] { return TvxFiles::StreamCopyFile(source, Path, OVERWRITE); });
         }},
        {"TvxFiles::CopyFile32", "target.xml",
         [source](const std::string&, const ustring& Path) {
           return TvxFiles::CopyFile32(source, Path, OVERWRITE);
         }},
        {"TvxFiles::GetFileFromZip", "target.xml",
         [zip](const std::string&, const ustring& Path) { return TvxFiles::GetFileFromZip(Path, zip); }},
        {"TvxFiles::AddFileToZip", "target.xml",
         [source](const std::string&, const ustring& Path) { return TvxFiles::AddFileToZip(source, Path, ""); },
         /*SameBytes=*/false},
        {"TvxConfigManager::Export", "target.xml",
         [this](const std::string&, const ustring& Path) {
           return vxStoreTest::RunExport(*Store, {.RootKey = u"/a", .FileName = Path});
         }},
        // Each change writes another value.
        {"TvxRegistry::SetValue (the registry's file)", "HKEY_CURRENT_USER.reg",
         [this](const std::string& Folder, const ustring&) {
           vxTest::TScopedEnv registry("VARLO_REGISTRY", Folder);
           return TvxRegistry::SetValue(HKEY_CURRENT_USER, u"Software\\varlo\\Saves", u"Count",
                                        Variant(++RegistryChanges), false);
         },
         /*SameBytes=*/false, /*TakesSpecialFiles=*/false},
    };
  }

  // The kinds of path a save meets.
  enum class TKind { FifoWithReader, FifoWithoutReader, LinkToFile, LinkToMissing, ChainToMissing, Folder };

  // Runs Save against a path of Kind; Expected: what the save writes to a
  // new name.
  void Meet(const TSave& Save, TKind Kind, const std::string& Expected) {
    TTestTempDir dir("vxsaves");
    const std::string folder = dir.Path().string();
    const std::string path = dir.File(Save.File);
    ASSERT_EQ(mkdir(dir.File("real").c_str(), 0755), 0);
    const std::string real = dir.File("real/" + Save.File);
    std::unique_ptr<vxTest::TFifoReader> reader;
    switch (Kind) {
      case TKind::FifoWithReader:
      case TKind::FifoWithoutReader:
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        if (Kind == TKind::FifoWithReader) reader = std::make_unique<vxTest::TFifoReader>(path);
        break;
      case TKind::LinkToFile:
        TTestTempDir::WriteBytes(real, Expected);  // an old file of the save's own format
        ASSERT_EQ(symlink(("real/" + Save.File).c_str(), path.c_str()), 0);
        break;
      case TKind::LinkToMissing: ASSERT_EQ(symlink(("real/" + Save.File).c_str(), path.c_str()), 0); break;
      case TKind::ChainToMissing:
        ASSERT_EQ(symlink(("real/" + Save.File).c_str(), dir.File("hop").c_str()), 0);
        ASSERT_EQ(symlink(dir.File("hop").c_str(), path.c_str()), 0);
        break;
      case TKind::Folder: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
    }
    const char kindBefore = vxTest::KindOf(path);
    const bool saved = Save.Run(folder, Utf8ToWide(path));
    EXPECT_EQ(saved, Kind == TKind::FifoWithReader ? Save.TakesSpecialFiles
                                                   : Kind != TKind::FifoWithoutReader && Kind != TKind::Folder);
    EXPECT_EQ(vxTest::KindOf(path), kindBefore);  // never replaced by something else
    if (Kind == TKind::FifoWithReader) {
      const std::string& got = reader->Bytes();
      if (!saved) {
        EXPECT_EQ(got, "");
      } else if (Save.SameBytes) {
        EXPECT_EQ(got, Expected);
      } else {
        EXPECT_FALSE(got.empty());
      }
    }
    if (Kind == TKind::LinkToFile || Kind == TKind::LinkToMissing || Kind == TKind::ChainToMissing) {
      EXPECT_EQ(vxTest::KindOf(real), 'f');
      if (Save.SameBytes) {
        EXPECT_EQ(TTestTempDir::ReadBytes(real), Expected);
      }
    }
    if (Kind == TKind::Folder) {
      EXPECT_TRUE(std::filesystem::is_empty(path));
    }
    ExpectNoTemporaryFile(dir);
  }

  static void ExpectNoTemporaryFile(const TTestTempDir& Dir) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.starts_with(".vx-") || name.ends_with(".tmp")) << entry.path();
    }
  }

  // What Save writes to a new name.
  std::string Reference(const TSave& Save) {
    TTestTempDir dir("vxsaveref");
    EXPECT_TRUE(Save.Run(dir.Path().string(), dir.WideFile(Save.File))) << "to a new name";
    return TTestTempDir::ReadBytes(dir.File(Save.File));
  }

  TTestTempDir Sources{"vxsavesrc"};
  TTestTempDir Registry{"vxsavereg"};
  vxTest::TScopedEnv RegistryFolder{"VARLO_REGISTRY", Registry.Path().string()};
  std::unique_ptr<vxStoreTest::TStoreDatabase> Database;
  std::unique_ptr<TvxConfigManager> Store;
  int32_t RegistryChanges = 0;
};

TEST_F(WholeFileSaves, EverySaveMeetsFifosLinksAndFoldersAsWhatTheyAre) {
  for (const TSave& save : Saves()) {
    SCOPED_TRACE(save.What);
    const std::string expected = Reference(save);
    EXPECT_FALSE(expected.empty());
    for (TKind kind : {TKind::FifoWithReader, TKind::FifoWithoutReader, TKind::LinkToFile, TKind::LinkToMissing,
                       TKind::ChainToMissing, TKind::Folder}) {
      SCOPED_TRACE("path kind " + std::to_string(static_cast<int>(kind)));
      Meet(save, kind, expected);
    }
  }
}

// A node of the null device made in the test's own folder: what is written
// to it goes nowhere, and it stays a device node.
TEST_F(WholeFileSaves, EverySaveWritesADeviceNodeInPlace) {
  for (const TSave& save : Saves()) {
    SCOPED_TRACE(save.What);
    TTestTempDir dir("vxsavedev");
    const std::string node = dir.File(save.File);
    if (const std::string why = vxTest::MakeNullDeviceNode(node); !why.empty()) GTEST_SKIP() << why;
    struct stat before {};
    ASSERT_EQ(stat(node.c_str(), &before), 0);
    EXPECT_EQ(save.Run(dir.Path().string(), Utf8ToWide(node)), save.TakesSpecialFiles);
    struct stat after {};
    ASSERT_EQ(lstat(node.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    ExpectNoTemporaryFile(dir);
  }
}

}  // namespace
