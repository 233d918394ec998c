// The set-up the export tests share: the library loaded as a host loads it,
// a folder for the document's files, the temporary folder and the user's
// data folder (where failed mails are kept) pointed at fresh folders, and
// one document handed over command by command.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/vxExportCommands.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"
#include "tests/plugin/vxExportLibrary.h"

class TExportFixture : public ::testing::Test {
 protected:
  TTestTempDir Dir;
  TTestTempDir Temp;  // the temporary folder of the exports
  TTestTempDir Data;  // the user's data folder
  vxTest::TScopedEnv TempEnv{"TMPDIR", Temp.Path().string()};
  vxTest::TScopedEnv DataEnv{"XDG_DATA_HOME", Data.Path().string()};
  TExportLibrary Library;

  // A configuration string for the server on 127.0.0.1:Port with Items added.
  static std::string ConfigFor(uint16_t Port, const std::string& Items) {
    return "<CONFIG><SMTPSERVER=127.0.0.1><SMTPPORT=" + std::to_string(Port) +
           "><FROMADDRESS=exports@example.com><FROMNAME=Exports>" + Items + "</CONFIG>";
  }

  // 100 and 110.
  void Init(const std::string& ConfigString) {
    ASSERT_EQ(Library.Call(cmdInit).Result, 0);
    ASSERT_EQ(Library.Call(cmdSetConfig, ConfigString).Result, 0);
  }

  // One document: 200, a 400 per field, a 500 per file, 600.
  TExportLibrary::TAnswer SendDocument(const std::vector<std::string>& Fields,
                                       const std::vector<std::string>& Files) {
    EXPECT_EQ(Library.Call(cmdNewDocument).Result, 0);
    for (const std::string& f : Fields) EXPECT_EQ(Library.Call(cmdAddField, f).Result, 0);
    for (const std::string& f : Files) EXPECT_EQ(Library.Call(cmdAddFile, f).Result, 0);
    return Library.Call(cmdExport);
  }

  std::string MakeFile(const std::string& Name, const std::string& Content) const {
    const std::string path = Dir.File(Name);
    TTestTempDir::WriteBytes(path, Content);
    return path;
  }
};
