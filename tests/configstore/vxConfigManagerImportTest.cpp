// The import on both databases: round trips through every format version,
// what is kept and what is replaced, packages with their records and the
// release they require, zip archives in archive order, and bad input that
// leaves the store as it was (one transaction) and no unpacked file behind.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "configstore/internal/vxConfigManagerImportReader.h"
#include "configstore/vxConfigManager.h"
#include "core/vxStringsIds.h"
#include "core/vxTypesValues.h"
#include "foundation/vxBase64.h"
#include "foundation/vxVarloSeams.h"
#include "platform/time/vxDateUtils.h"
#include "platform/version/vxVersionBlock.h"
#include "support/vxChildProcess.h"
#include "support/vxPeBuilder.h"
#include "support/vxRaisedMessage.h"
#include "support/vxScopedEnv.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"
#include "tests/configstore/vxHeapPeak.h"
#include "tests/configstore/vxImportReading.h"

namespace {

using namespace vxStoreTest;

std::string Text(const ustring& Value) { return WideToUtf8(Value); }

const TDateTime When = vxRuntime::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0);

// What a document read whole is refused for, as the import would meet it:
// the document parser's fault, the header's, the content reader's; the
// info text the content reader gives when nothing is refused.
std::string ReadWhole(const std::string& Bytes) {
  try {
    TXMLDocument document;
    document.LoadFromXML(Bytes);
    Tk7PackageInformation info;
    if (vxExportDocument::ReadHeader(document, info) == vxExportDocument::THeaderState::UnknownFileType)
      return "Unknown XML filetype!";
    ustring infoText;
    for (const TXMLNode& content : vxExportDocument::ContentElements(document))
      vxExportDocument::ReadContent(content,
                                    TvxConfigManager::PrepareKey(content.GetAttribute(u"RootNode").value_or(u"")),
                                    info.FormatVersion, vxExportDocument::TPropertyReading::Values, infoText);
    return "taken, info: " + Text(infoText);
  } catch (const Exception& error) {
    return Text(error.Message());
  }
}

// The same read in pieces as the import reads a document.
std::string ReadAsImported(const std::string& File) {
  ustring infoText;
  try {
    vxImportReading::ReadAsImported(Utf8ToWide(File), infoText, true, [](const TImportReader::TItem&) {});
    return "taken, info: " + Text(infoText);
  } catch (const Exception& error) {
    return Text(error.Message());
  }
}

class ConfigImport : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    Store = OpenStore();
  }
  ustring File(const std::string& Name) const { return Utf8ToWide(Dir.File(Name)); }
  void Set(const ustring& Key, const ustring& Name, const Variant& Value, const char16_t* Type = nullptr) {
    const bool done = Type ? Store->SetConfigValue(Key, Name, Value, TDataTypeStr(std::u16string_view(Type)))
                           : Store->SetConfigValue(Key, Name, Value);
    ASSERT_TRUE(done) << Text(Store->Message.Get());
  }
  ustring Get(const ustring& Key, const ustring& Name) {
    return TvxTypes::VarToStr(Store->GetConfigValue(Key, Name, Variant(u"<missing>"), false));
  }
  bool Export(TExportArguments Arguments) {
    if (Arguments.FileName.empty()) Arguments.FileName = File("out.xml");
    return RunExport(*Store, Arguments);
  }
  struct TImportArguments {
    ustring RootKey{};
    bool Overwrite = true;
    bool UploadPackageData = false;
    bool OnlyNodeCallback = false;
    bool KeepUserContent = false;
    bool IgnoreReleaseWarning = false;
    TProgressCallBackProc CallBack{};
  };
  bool Import(const std::string& Name, const TImportArguments& A) {
    InfoText = u"stale";
    return Store->Import(A.RootKey, File(Name), InfoText, A.CallBack, A.Overwrite, A.UploadPackageData,
                         A.OnlyNodeCallback, A.KeepUserContent, A.IgnoreReleaseWarning);
  }
  bool Import(const std::string& Name) { return Import(Name, TImportArguments{}); }
  void Write(const std::string& Name, const std::string& Bytes) { TTestTempDir::WriteBytes(Dir.File(Name), Bytes); }
  // Every row of the table, one a line.
  std::string Rows() {
    std::string out;
    const vxData::TDataResult result = Database().Query(
        u"SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE, CHANGEUSER, CHANGEDATE FROM vx_configuration ORDER BY ID");
    for (const auto& row : result.Rows) {
      for (const Variant& v : row) out += (v.IsNull() ? std::string("<null>") : Text(v.AsString())) + "|";
      out += "\n";
    }
    return out;
  }
  TTestTempDir Dir;
  // The temporary folder the import unpacks archives into (the database's
  // folder is made there too).
  TTestTempDir Temp{"vximporttmp"};
  vxTest::TScopedEnv TmpDir{"TMPDIR", Temp.File("")};
  std::unique_ptr<TvxConfigManager> Store;
  ustring InfoText;

  void CheckBinaryValues();
};

// Export, import below another node, export again: the same document, in
// every format version and both encodings; values read back as stored.
TEST_P(ConfigImport, RoundTripsInEveryFormatVersionLoseNothing) {
  Store->TrackChanges = true;
  Store->Username = ustring(u"admin");
  Set(u"/src", u"Text", Variant(u"\u00C1-Wert\r\nzwei"));
  Set(u"/src", u"Port", Variant(42));
  Set(u"/src", u"On", Variant(true));
  Set(u"/src", u"When", Variant::FromDate(When));
  Set(u"/src", u"Blob", Variant(u"YWJj"), u"BINARY");
  Set(u"/src", u"Nothing", Variant(u""), u"BINARY");
  Set(u"/src/Gr\u00FC\u00DFe", u"x", Variant(u"y"));
  Set(u"/src/Gr\u00FC\u00DFe/deep/er", u"Wide", Variant(u"\U0001F600"));
  Set(u"/src/a", u"n", Variant(1));
  Set(u"/src/A", u"n", Variant(2));
  Store->TrackChanges = false;
  Store->Username = ustring();

  struct TCase {
    TvxExportFormatVersion Version;
    TCharEncodeType Encoding;
  } cases[] = {{vxEFV_V1_2, vxCE_UTF8}, {vxEFV_V1_2, vxCE_UTF16}, {vxEFV_V1_3, vxCE_UTF8},
               {vxEFV_V1_4, vxCE_UTF16}, {vxEFV_V1_5, vxCE_UTF8}};
  int n = 0;
  for (const TCase& c : cases) {
    const ustring target = u"/dst" + Utf8ToWide(std::to_string(n++));
    const std::string label = Text(TvxConfigManager::GetExportFormatVersionStr(c.Version)) +
                              (c.Encoding == vxCE_UTF16 ? " UTF-16" : " UTF-8");
    ASSERT_TRUE(Export({.RootKey = u"/src", .FileName = File("a.xml"), .Encoding = c.Encoding,
                        .IncludeChangeInfos = true, .FormatVersion = c.Version}))
        << Text(Store->Message.Get());
    ASSERT_TRUE(Import("a.xml", {.RootKey = target})) << label << ": " << Text(Store->Message.Get());
    EXPECT_EQ(Store->Message.Get(), u"");
    ASSERT_TRUE(Export({.RootKey = target, .FileName = File("b.xml"), .Encoding = c.Encoding,
                        .IncludeChangeInfos = true, .FormatVersion = c.Version}));
    const std::string outline = Outline(Dir.File("a.xml"), {u"RootNode"});
    EXPECT_EQ(Outline(Dir.File("b.xml"), {u"RootNode"}), outline) << label;
    // Change information travels from format 1.3 on.
    EXPECT_EQ(outline.find("User=admin") != std::string::npos, c.Version != vxEFV_V1_2) << label;

    EXPECT_EQ(Get(target, u"Text"), u"\u00C1-Wert\r\nzwei") << label;
    EXPECT_EQ(Get(target, u"Blob"), u"YWJj") << label;
    EXPECT_EQ(Get(target, u"Nothing"), u"") << label;
    EXPECT_EQ(Store->GetConfigValue(target, u"When", Variant(), false).AsDateTime(), When) << label;
    EXPECT_EQ(Store->GetConfigValue(target, u"Port", Variant(), false).AsInteger(), 42) << label;
    EXPECT_EQ(Get(target + u"/Gr\u00FC\u00DFe/deep/er", u"Wide"), u"\U0001F600") << label;
    EXPECT_EQ(Get(target + u"/a", u"n"), u"1") << label;
    EXPECT_EQ(Get(target + u"/A", u"n"), u"2") << label;
  }
  // The document's own user, not the importer's: the source and the three
  // copies through formats 1.3 to 1.5.
  EXPECT_EQ(Database().Count(u"KEYNAME = 'Text' AND CHANGEUSER = 'admin'"), 1 + 3);
}

// Bytes are binary content: stored as their base64 text (the form of every
// binary value of the store), given with the type BINARY or without a type;
// they read back, export and import unchanged. An array of anything else,
// or bytes given another type, has no stored form: refused, nothing written.
void ConfigImport::CheckBinaryValues() {
  TStoreDatabase& database = Database();
  TvxConfigManager& store = *Store;
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const ustring base64 = AnsiToWide(TvxBase64::StrToBase64(bytes, false));
  ASSERT_TRUE(store.SetConfigValue(u"/bin", u"Typed", Variant::ByteArray(bytes), TDataTypeStr(u"BINARY")))
      << Text(store.Message.Get());
  EXPECT_EQ(store.Message.Get(), u"");
  ASSERT_TRUE(store.SetConfigValue(u"/bin", u"Untyped", Variant::ByteArray(bytes))) << Text(store.Message.Get());
  for (const char16_t* name : {u"Typed", u"Untyped"}) {
    SCOPED_TRACE(Text(name));
    EXPECT_EQ(database.Row(u"SELECT DATATYPE, KEYVALUE FROM vx_configuration WHERE KEYNAME = :N",
                           {{u"N", Variant(ustring(name))}}),
              (std::vector<ustring>{u"BINARY", base64}));
    EXPECT_EQ(TvxBase64::Base64ToStr(WideToAnsi(Get(u"/bin", name))), bytes);
  }

  ASSERT_TRUE(Export({.RootKey = u"/bin"})) << Text(store.Message.Get());
  ASSERT_TRUE(Import("out.xml", {.RootKey = u"/copy"})) << Text(store.Message.Get());
  for (const char16_t* name : {u"Typed", u"Untyped"})
    EXPECT_EQ(TvxBase64::Base64ToStr(WideToAnsi(Get(u"/copy", name))), bytes) << Text(name);
  EXPECT_EQ(database.Count(u"DATATYPE = 'BINARY' AND KEYVALUE = :V", {{u"V", Variant(base64)}}), 4);

  const int64_t rows = database.Count();
  EXPECT_FALSE(store.SetConfigValue(u"/bin", u"Numbers", Variant::ArrayOf({Variant(1), Variant(2)})));
  EXPECT_NE(store.Message.Get(), u"");
  EXPECT_FALSE(store.SetConfigValue(u"/bin", u"Mislabelled", Variant::ByteArray(bytes), TDataTypeStr(u"UCS2STR")));
  EXPECT_NE(store.Message.Get(), u"");
  EXPECT_EQ(database.Count(), rows);
}

TEST_P(ConfigImport, BytesAreStoredReadExportedAndImportedUnchanged) { CheckBinaryValues(); }

class ConfigImportOlderLayout : public ConfigImport {
 protected:
  TTableStructureType Layout() const override { return TST_V1; }
};

TEST_P(ConfigImportOlderLayout, BytesAreStoredReadExportedAndImportedUnchanged) {
  ASSERT_EQ(Store->TableStructureType, TST_V1);
  CheckBinaryValues();
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigImportOlderLayout,
                         ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL), BackendName);

// The root of the store holds nodes, not values: a document whose content
// root is empty imports the nodes below it, and a property of the root
// itself fails the import (which writes nothing) instead of vanishing.
TEST_P(ConfigImport, PropertiesOfAnEmptyRootFailTheImportInsteadOfVanishing) {
  Write("nodes.xml", Document("<Content RootNode=\"\"><Node Name=\"top\">"
                              "<Property Name=\"v\" DataType=\"INT\">1</Property></Node></Content>"));
  ASSERT_TRUE(Import("nodes.xml")) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/top", u"v"), u"1");

  const int64_t rows = Database().Count();
  Write("root.xml", Document("<Content RootNode=\"\"><Property Name=\"RootValue\" DataType=\"INT\">1</Property>"
                             "<Node Name=\"other\"><Property Name=\"w\" DataType=\"INT\">2</Property></Node>"
                             "</Content>"));
  for (const bool overwrite : {true, false}) {
    EXPECT_FALSE(Import("root.xml", {.Overwrite = overwrite}));
    EXPECT_NE(Store->Message.Get().find(u"RootValue"), ustring::npos) << Text(Store->Message.Get());
    EXPECT_EQ(Database().Count(), rows);
  }
}

// Without Overwrite only missing values are added; with it every value is
// replaced unless KeepUserContent keeps those a user changed. The progress
// callback hears of each node or of each value written.
TEST_P(ConfigImport, WhatIsKeptAndWhatIsReplaced) {
  Store->TrackChanges = true;
  Store->Username = ustring(u"someone");
  Set(u"/t", u"byUser", Variant(u"old"));
  Store->TrackChanges = false;
  Store->Username = ustring();
  Set(u"/t", u"plain", Variant(u"old"));
  Write("in.xml", Document("<Content RootNode=\"/t\">"
                           "<Property Name=\"byUser\" DataType=\"UCS2STR\">new</Property>"
                           "<Property Name=\"plain\" DataType=\"UCS2STR\">new</Property>"
                           "<Property Name=\"added\" DataType=\"INT\">7</Property>"
                           "<Node Name=\"sub\"><Property Name=\"p\" DataType=\"UCS2STR\">v</Property></Node>"
                           "</Content>"));
  std::vector<std::string> heard;
  const TProgressCallBackProc hear = [&](const ustring& Key) { heard.push_back(Text(Key)); };

  ASSERT_TRUE(Import("in.xml", {.Overwrite = false, .OnlyNodeCallback = true, .CallBack = hear}));
  EXPECT_EQ(Get(u"/t", u"byUser"), u"old");
  EXPECT_EQ(Get(u"/t", u"plain"), u"old");
  EXPECT_EQ(Get(u"/t", u"added"), u"7");
  EXPECT_EQ(heard, (std::vector<std::string>{"/t", "/t/sub"}));

  heard.clear();
  ASSERT_TRUE(Import("in.xml", {.KeepUserContent = true, .CallBack = hear}));
  EXPECT_EQ(Get(u"/t", u"byUser"), u"old");
  EXPECT_EQ(Get(u"/t", u"plain"), u"new");
  EXPECT_EQ(heard, (std::vector<std::string>{"/t/plain", "/t/added", "/t/sub/p"}));

  ASSERT_TRUE(Import("in.xml"));
  EXPECT_EQ(Get(u"/t", u"byUser"), u"new");
  EXPECT_EQ(InfoText, u"");
}

// A package lands at its own root whatever RootKey says, a plain document
// below RootKey; the package is recorded, its description is handed out,
// script nodes lose their includes and never take a redirection, and a
// Description value becomes the node's context help.
TEST_P(ConfigImport, PackagesAreRecordedAndLandAtTheirOwnRoot) {
  Set(u"/varlo/Scripts/S", u"Include1", Variant(u"old include"));
  Set(u"/varlo/Scripts/S", u"IncludeX", Variant(u"old include"));
  Set(u"/varlo/Scripts/S", u"Keep", Variant(u"kept"));
  const std::string content =
      "<Info Contains=\"PlainText\">About\nit</Info>"
      "<Content RootNode=\"/pkg/one\"><Property Name=\"Description\" DataType=\"UCS2STR\">Help text</Property>"
      "</Content>"
      "<Content RootNode=\"/varlo/Scripts/S\"><Property Name=\"Script\" DataType=\"UCS2STR\">run</Property>"
      "<Property Name=\"Redirect\" DataType=\"UCS2STR\">elsewhere</Property>"
      "<Node Name=\"Sub\"><Property Name=\"Redirect\" DataType=\"UCS2STR\">elsewhere</Property></Node>"
      "</Content>";
  const std::string package = Document(content, PackageAttributes("Pkg", "1.2.0.0", ""));
  Write("p.xml", package);
  ASSERT_TRUE(Import("p.xml", {.RootKey = u"/ignored", .UploadPackageData = true})) << Text(Store->Message.Get());
  EXPECT_EQ(InfoText, u"About\r\nit");
  EXPECT_EQ(Get(u"/pkg/one", u"Description"), u"Help text");
  EXPECT_EQ(Get(u"/varlo/Classes/Help/Context/Customer", u"/pkg/one/"), u"Help text");
  EXPECT_EQ(Database().Count(u"KEYNAME = 'ignored'"), 0);
  EXPECT_EQ(Get(u"/varlo/Scripts/S", u"Include1"), u"<missing>");
  EXPECT_EQ(Get(u"/varlo/Scripts/S", u"IncludeX"), u"<missing>");
  EXPECT_EQ(Get(u"/varlo/Scripts/S", u"Keep"), u"kept");
  EXPECT_EQ(Get(u"/varlo/Scripts/S", u"Script"), u"run");
  EXPECT_EQ(Database().Count(u"KEYNAME = 'Redirect'"), 0);

  const ustring details = u"/varlo/Classes/Packages/Details/Pkg/1.2.0.0";
  EXPECT_EQ(Get(details, u"PackageName"), u"Pkg");
  EXPECT_EQ(Get(details, u"PackageVersion"), u"1.2.0.0");
  EXPECT_EQ(Get(details, u"PackageId"), u"0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(Get(details, u"RootNode"), u"/varlo/Scripts/S");
  EXPECT_LT(std::abs(Store->GetConfigValue(details, u"ImportDate", Variant(), false).AsDateTime() - vxRuntime::Now()),
            1.0 / 24);
  EXPECT_EQ(TvxBase64::Base64ToStr(WideToAnsi(Get(details, u"PackageData"))), package);
  EXPECT_EQ(Get(u"/varlo/Classes/Packages/Summary", u"Pkg"), u"1.2.0.0");

  // A later version: its own details, the summary names it.
  Write("p2.xml", Document(content, PackageAttributes("Pkg", "1.3", "")));
  ASSERT_TRUE(Import("p2.xml")) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/varlo/Classes/Packages/Summary", u"Pkg"), u"1.3.0.0");
  EXPECT_EQ(Get(u"/varlo/Classes/Packages/Details/Pkg/1.3.0.0", u"PackageData"), u"<missing>");
  EXPECT_EQ(Get(details, u"PackageName"), u"Pkg");

  // A plain document lands below RootKey.
  Write("plain.xml", Document("<Content RootNode=\"/elsewhere\"><Property Name=\"v\" DataType=\"INT\">1</Property>"
                              "<Node Name=\"c\"><Property Name=\"w\" DataType=\"INT\">2</Property></Node></Content>"));
  ASSERT_TRUE(Import("plain.xml", {.RootKey = u"a/b"}));
  EXPECT_EQ(Get(u"/a/b", u"v"), u"1");
  EXPECT_EQ(Get(u"/a/b/c", u"w"), u"2");
  EXPECT_EQ(Database().Count(u"KEYNAME = 'elsewhere'"), 0);
}

// A package file added to by a second export keeps its header; importing it
// brings both contents, the record naming the last one.
TEST_P(ConfigImport, AnAddedToPackageImportsEveryContent) {
  Set(u"/p/one", u"v", Variant(1));
  Set(u"/p/two", u"v", Variant(2));
  ASSERT_TRUE(Export({.RootKey = u"/p/one", .AsPackage = true, .PackageName = u"Pkg", .PackageVersion = u"2.0"}));
  ASSERT_TRUE(Export({.RootKey = u"/p/two", .AsPackage = true, .PackageName = u"Other", .PackageVersion = u"9"}));
  const Tk7PackageInformation details = Store->GetPackageDetails(File("out.xml"), true);
  EXPECT_EQ(Store->Message.Get(), u"");
  EXPECT_EQ(details.Name, u"Pkg");
  ASSERT_EQ(details.NodeList.size(), 2u);
  EXPECT_EQ(details.NodeList[1].NodeName, u"p/two/");
  Set(u"/p/one", u"v", Variant(10));
  Set(u"/p/two", u"v", Variant(20));
  ASSERT_TRUE(Import("out.xml")) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/p/one", u"v"), u"1");
  EXPECT_EQ(Get(u"/p/two", u"v"), u"2");
  EXPECT_EQ(Get(u"/varlo/Classes/Packages/Details/Pkg/2.0.0.0", u"RootNode"), u"/p/two");
  EXPECT_EQ(Get(u"/varlo/Classes/Packages/Summary", u"Other"), u"<missing>");
}

// The product's release against the one a package requires.
TEST_P(ConfigImport, APackageRequiringANewerReleaseIsRefused) {
  TTestTempDir module;
  vxVersionBlock::TBlockContent version;
  vxVersionBlock::TStringTable table;
  table.Values = {{u"ProductVersion", u"5.6.0.0"}};
  version.StringTables = {table};
  version.TranslationList = {{table.Language, table.CodePage}};
  TTestTempDir::WriteBytes(module.File("module.dll"),
                           vxTest::TPeBuilder::Build(true, {{16, 1, 0, vxVersionBlock::Build(version)}}).Bytes);
  vxVarloSeams::SetModuleSource([&module] { return module.WideFile("module.dll"); });
  struct TModuleReset {
    ~TModuleReset() { vxVarloSeams::SetModuleSource({}); }
  } reset;

  const auto package = [](const std::string& Release, const std::string& Value) {
    return Document("<Content RootNode=\"/r\"><Property Name=\"v\" DataType=\"UCS2STR\">" + Value +
                        "</Property></Content>",
                    PackageAttributes("R", "1.0.0.0", Release));
  };
  Write("old.xml", package("5.0.0.0", "five"));
  ASSERT_TRUE(Import("old.xml")) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/r", u"v"), u"five");
  Write("none.xml", package("", "none"));
  ASSERT_TRUE(Import("none.xml")) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/r", u"v"), u"none");

  Write("new.xml", package("6.0.0.0", "six"));
  const std::string before = Rows();
  EXPECT_FALSE(Import("new.xml"));
  EXPECT_EQ(Text(Store->Message.Get()), "importing this package requires release 6.0.0.0 or higher!");
  EXPECT_EQ(Rows(), before);
  ASSERT_TRUE(Import("new.xml", {.IgnoreReleaseWarning = true}));
  EXPECT_EQ(Get(u"/r", u"v"), u"six");
}

// A silent hash mismatch without RaiseExceptions imports the package (and a
// successful import ends with Message empty); with it the import fails.
TEST_P(ConfigImport, AHashMismatchFailsOnlyWhenRaised) {
  std::string attributes = PackageAttributes("H", "1.0.0.0", "");
  const size_t hash = attributes.find("Hash=\"") + 6;
  const std::string wrong = attributes.substr(hash, 32) == std::string(32, '0') ? "1" : "0";
  attributes.replace(hash, 32, std::string(32, wrong[0]));
  Write("h.xml", Document("<Content RootNode=\"/h\"><Property Name=\"v\" DataType=\"INT\">1</Property></Content>",
                          attributes));
  const std::string before = Rows();
  Store->RaiseExceptions = true;
  EXPECT_EQ(vxTest::RaisedMessage([&] { Import("h.xml"); }), "Package hash mismatch (" + std::string(32, wrong[0]) + ")!");
  EXPECT_EQ(Rows(), before);
  Store->RaiseExceptions = false;
  ASSERT_TRUE(Import("h.xml"));
  EXPECT_EQ(Store->Message.Get(), u"");
  EXPECT_EQ(Get(u"/h", u"v"), u"1");
}

// Bad input of every kind: the import fails with the reason, the store is
// as it was (what was written before the failure is taken back) and no
// unpacked file stays.
TEST_P(ConfigImport, BadInputLeavesTheStoreAsItWas) {
  Set(u"/keep", u"v", Variant(u"before"));
  const std::string good = Document(
      "<Content RootNode=\"/keep\"><Property Name=\"v\" DataType=\"UCS2STR\">after</Property>"
      "<Node Name=\"new\"><Property Name=\"x\" DataType=\"INT\">1</Property></Node></Content>");
  const std::string hugeName(300, 'n');
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE k7Document [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
      "<k7Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/keep\">"
      "<Property Name=\"v\" DataType=\"UCS2STR\">&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</Property></Content></k7Document>";
  struct TCase {
    std::string Name;
    std::string Bytes;
    std::string Message;  // its beginning
  } cases[] = {
      {"truncated.xml", good.substr(0, good.size() / 2), "XML"},
      {"malformed.xml",
       Document("<Content RootNode=\"/keep\"><Property Name=\"v\" DataType=\"UCS2STR\">after</Property>"
                "<Node Name=\"a\"></Content>"),
       "XML"},
      {"laughs.xml", laughs, "XML"},
      {"foreign.xml", "<html><body/></html>", "Unknown XML filetype!"},
      {"unknown.xml",
       Document("<Content RootNode=\"/keep\"><Property Name=\"v\" DataType=\"UCS2STR\">after</Property></Content>",
                "FormatVersion=\"1.6\" Type=\"Default\""),
       "unknown k7 import format version"},
      {"twice.xml",
       Document("<Content RootNode=\"/keep\"><Property Name=\"v\" DataType=\"UCS2STR\">after</Property>"
                "<Node Name=\"a\"/><Node Name=\"a\"/></Content>"),
       "the document names the configuration node /keep/a twice"},
      {"twicevalue.xml",
       Document("<Content RootNode=\"/keep\"><Property Name=\"v\" DataType=\"UCS2STR\">after</Property>"
                "<Property Name=\"v\" DataType=\"INT\">1</Property></Content>"),
       "the document names the property v of the configuration node /keep twice"},
      // Written in part before the store refuses the name: taken back.
      {"longname.xml",
       Document("<Content RootNode=\"/keep\"><Property Name=\"v\" DataType=\"UCS2STR\">after</Property>"
                "<Node Name=\"fine\"><Property Name=\"x\" DataType=\"INT\">1</Property></Node>"
                "<Node Name=\"" + hugeName + "\"/></Content>"),
       ""},
      {"hugeattribute.xml",
       Document("<Content RootNode=\"/keep\"><Property Name=\"v\" DataType=\"UCS2STR\">after</Property>"
                "<Property Name=\"" + std::string(8 << 20, 'h') + "\" DataType=\"INT\">1</Property></Content>"),
       ""},
      {"notazip.zip", "PK\x03\x04 this is no archive", ""},
  };
  const std::string before = Rows();
  for (const TCase& c : cases) {
    Write(c.Name, c.Bytes);
    EXPECT_FALSE(Import(c.Name)) << c.Name;
    const std::string message = Text(Store->Message.Get());
    EXPECT_FALSE(message.empty()) << c.Name;
    EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << c.Name << ": " << message.substr(0, 200);
    EXPECT_EQ(Rows(), before) << c.Name;
  }
  // An archive whose entry cannot be read is named.
  ASSERT_NO_FATAL_FAILURE(DamagedZip(Dir.File("damaged.zip"), "first.xml", good));
  EXPECT_FALSE(Import("damaged.zip"));
  EXPECT_EQ(Text(Store->Message.Get()), "cannot read entry 0 of the archive " + Dir.File("damaged.zip") + ": CRC error");
  EXPECT_EQ(Rows(), before);

  // A name the table cannot hold fails inside the import's transaction on a
  // connection that is alive: the database's own reason, no lost connection.
  for (const char* name : {"longname.xml", "hugeattribute.xml"}) {
    EXPECT_FALSE(Import(name));
    const std::string message = Text(Store->Message.Get());
    EXPECT_EQ(message.find("offline"), std::string::npos) << name << ": " << message.substr(0, 300);
    EXPECT_NE(message.find(GetParam() == TBackend::SQLite ? "CHECK constraint failed" : "value too long"),
              std::string::npos)
        << name << ": " << message.substr(0, 300);
    EXPECT_EQ(Rows(), before) << name;
  }

  // An archive whose second member is no XML document: the first is not
  // imported either.
  Zip(Dir.File("mixed.zip"), {{"first.xml", good}, {"readme.txt", "just some words"}});
  EXPECT_FALSE(Import("mixed.zip"));
  EXPECT_EQ(Text(Store->Message.Get()).substr(0, 3), "XML");
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(Temp.Listing().find("vximport-"), std::string::npos) << Temp.Listing();

  // With RaiseExceptions the failure is raised, the store as it was.
  Store->RaiseExceptions = true;
  EXPECT_EQ(vxTest::RaisedMessage([&] { Import("twice.xml"); }),
            "the document names the configuration node /keep/a twice");
  Store->RaiseExceptions = false;
  EXPECT_EQ(Rows(), before);

  // The store still works, and a good document goes in.
  Write("good.xml", good);
  ASSERT_TRUE(Import("good.xml")) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/keep", u"v"), u"after");
  EXPECT_EQ(Get(u"/keep/new", u"x"), u"1");
  // A missing file: False, and nothing else.
  Store->Message = ustring(u"earlier");
  EXPECT_FALSE(Import("missing.xml"));
  EXPECT_EQ(Store->Message.Get(), u"earlier");
}

// The documents of an archive in archive order, whatever their entry names
// say about folders; no entry is unpacked under a name, not even while the
// import runs (a process killed then leaves nothing), and a package in an
// archive keeps its entry's bytes.
TEST_P(ConfigImport, AnArchiveImportsItsDocumentsInArchiveOrder) {
  const auto document = [](const std::string& Value) {
    return Document("<Content RootNode=\"/z\"><Property Name=\"v\" DataType=\"UCS2STR\">" + Value +
                    "</Property><Property Name=\"" + Value + "\" DataType=\"INT\">1</Property></Content>");
  };
  const std::string package =
      Document("<Content RootNode=\"/pkg\"><Property Name=\"p\" DataType=\"INT\">7</Property></Content>",
               PackageAttributes("Pkg", "1.0", ""));
  Zip(Dir.File("two.zip"), {{"../../outside/one.xml", document("one")},
                            {"/abs/two.xml", document("two")},
                            {"sub/pkg.xml", package}});
  const std::string before = Temp.Listing();
  std::string duringImport;
  ASSERT_TRUE(Import("two.zip", {.UploadPackageData = true,
                                 .CallBack = [&](const ustring&) {
                                   if (Temp.Listing() != before) duringImport = Temp.Listing();
                                 }}))
      << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/z", u"v"), u"two");
  EXPECT_EQ(Get(u"/z", u"one"), u"1");
  EXPECT_EQ(Get(u"/z", u"two"), u"1");
  EXPECT_EQ(Get(u"/pkg", u"p"), u"7");
  EXPECT_EQ(TvxBase64::Base64ToStr(WideToAnsi(Get(u"/varlo/Classes/Packages/Details/Pkg/1.0.0.0", u"PackageData"))),
            package);
  EXPECT_EQ(duringImport, "") << "before: " << before;
  EXPECT_EQ(Temp.Listing(), before);
  EXPECT_EQ(Dir.Listing(), "two.zip;");
}

// Another process with a store of its own that sets Values below Key when
// told to go, and says when it is done.
class TOtherWriter {
 public:
  TOtherWriter(const ustring& ConnectionString, const ustring& Key, std::vector<std::pair<ustring, ustring>> Values) {
    if (pipe(FGo) != 0 || pipe(FDone) != 0) throw std::runtime_error("pipe failed");
    FPid = vxTest::RunInChild([&] {
      close(FGo[1]);
      close(FDone[0]);
      char go;
      if (read(FGo[0], &go, 1) != 1) return 3;
      TvxConfigManager store(false, ConnectionString, u"vx_configuration");
      int failed = 0;
      for (const auto& [name, value] : Values)
        if (!store.SetConfigValue(Key, name, Variant(value))) failed = 1;
      const char done = '1';
      return write(FDone[1], &done, 1) == 1 ? failed : 4;
    });
    close(FGo[0]);
    close(FDone[1]);
  }
  ~TOtherWriter() { Finish(); }
  TOtherWriter(const TOtherWriter&) = delete;
  TOtherWriter& operator=(const TOtherWriter&) = delete;

  void Go() {
    if (!FStarted && write(FGo[1], "g", 1) == 1) FStarted = true;
  }
  // Whether its writes returned within Seconds.
  bool Done(int Seconds) {
    pollfd ready{FDone[0], POLLIN, 0};
    return poll(&ready, 1, Seconds * 1000) == 1;
  }
  // Its exit code (0: every write done).
  int Finish() {
    if (FPid <= 0) return FCode;
    close(FGo[1]);
    FCode = vxTest::WaitForChild(FPid);
    close(FDone[0]);
    FPid = -1;
    return FCode;
  }

 private:
  int FGo[2]{-1, -1}, FDone[2]{-1, -1};
  pid_t FPid = -1;
  bool FStarted = false;
  int FCode = -1;
};

// An import without Overwrite adds only what is missing when it writes: a
// value another process sets while the import runs stays as that process
// left it, whether it came before the import's write (PostgreSQL: the
// writer is done before the import writes) or after it (SQLite: the writer
// waits for the import's lock). Values of the document not touched by the
// writer are added.
TEST_P(ConfigImport, ValuesAnotherProcessSetsDuringAnImportWithoutOverwriteStay) {
  Set(u"/w", u"old", Variant(u"stored"));
  std::string content = "<Content RootNode=\"/w\">";
  for (int i = 0; i < 200; ++i)
    content += "<Property Name=\"v" + std::to_string(i) + "\" DataType=\"UCS2STR\">import</Property>";
  content += "<Property Name=\"late\" DataType=\"UCS2STR\">import</Property>"
             "<Property Name=\"late2\" DataType=\"UCS2STR\">import</Property>"
             "<Property Name=\"old\" DataType=\"UCS2STR\">import</Property></Content>";
  Write("in.xml", Document(content));
  const bool waitsForLock = GetParam() == TBackend::SQLite;
  TOtherWriter other(Database().ConnectionString(), u"/w", {{u"late", u"writer"}, {u"late2", u"writer"}});
  bool doneDuring = false;
  const TProgressCallBackProc hear = [&](const ustring& Key) {
    if (Key != u"/w/late") return;
    other.Go();
    if (!waitsForLock) doneDuring = other.Done(60);
  };
  ASSERT_TRUE(Import("in.xml", {.Overwrite = false, .CallBack = hear})) << Text(Store->Message.Get());
  EXPECT_EQ(other.Finish(), 0);
  if (!waitsForLock) {
    EXPECT_TRUE(doneDuring) << "the other process did not write during the import";
  }
  EXPECT_EQ(Get(u"/w", u"late"), u"writer");
  EXPECT_EQ(Get(u"/w", u"late2"), u"writer");
  EXPECT_EQ(Get(u"/w", u"old"), u"stored");
  EXPECT_EQ(Get(u"/w", u"v199"), u"import");
  EXPECT_EQ(Database().Count(u"KEYNAME = 'late'"), 1);
}

// With Overwrite, a writer that sets or removes values while the import runs
// is no failure of the import: the later of the two writes stands (on
// PostgreSQL the import's, which runs again once it meets the writer's rows
// and so comes after it; on SQLite the writer's, which waits for the
// import's lock), and a value the writer removed after the import had read
// it is written anew.
TEST_P(ConfigImport, AnotherProcessWritingDuringAnImportWithOverwriteIsNoFailure) {
  Set(u"/w", u"gone", Variant(u"stored"));
  Set(u"/w", u"late", Variant(u"stored"));
  std::string content = "<Content RootNode=\"/w\"><Property Name=\"late\" DataType=\"UCS2STR\">import</Property>"
                        "<Property Name=\"gone\" DataType=\"UCS2STR\">import</Property>";
  for (int i = 0; i < 100; ++i)
    content += "<Property Name=\"v" + std::to_string(i) + "\" DataType=\"UCS2STR\">import</Property>";
  Write("in.xml", Document(content + "</Content>"));
  const bool waitsForLock = GetParam() == TBackend::SQLite;
  // Another process sets "late" and "v50"; on PostgreSQL another session
  // then removes "gone".
  TOtherWriter other(Database().ConnectionString(), u"/w", {{u"late", u"writer"}, {u"v50", u"writer"}});
  bool doneDuring = false, heard = false;
  const TProgressCallBackProc hear = [&](const ustring& Key) {
    if (Key != u"/w/gone" || heard) return;
    heard = true;
    other.Go();
    if (!waitsForLock) {
      doneDuring = other.Done(60);
      Database().Execute(u"DELETE FROM vx_configuration WHERE KEYNAME = 'gone'");
    }
  };
  ASSERT_TRUE(Import("in.xml", {.CallBack = hear})) << Text(Store->Message.Get());
  EXPECT_EQ(other.Finish(), 0);
  if (!waitsForLock) {
    EXPECT_TRUE(doneDuring) << "the other process did not write during the import";
  }
  const ustring later = waitsForLock ? u"writer" : u"import";
  EXPECT_EQ(Get(u"/w", u"late"), later);
  EXPECT_EQ(Get(u"/w", u"v50"), later);
  EXPECT_EQ(Get(u"/w", u"gone"), u"import");
  EXPECT_EQ(Get(u"/w", u"v99"), u"import");
  EXPECT_EQ(Database().Count(u"KEYNAME = 'v50'"), 1);
}

// What the store holds comes back from its own export: a level named by
// blanks, a CR or a no-break space is a name as written. A Node element
// without a name (or an empty one) is still refused.
TEST_P(ConfigImport, NodesNamedByBlanksComeBackFromTheStoresOwnExport) {
  const ustring names[] = {u" ", u"\r", u"\u00A0", u" a "};
  for (const ustring& name : names) Set(u"/t/" + name + u"/x", u"n", Variant(1));
  for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16}) {
    ASSERT_TRUE(Export({.RootKey = u"/t", .Encoding = encoding})) << Text(Store->Message.Get());
    ASSERT_TRUE(Import("out.xml", {.RootKey = u"/copy"})) << Text(Store->Message.Get());
    for (const ustring& name : names)
      EXPECT_EQ(Get(u"/copy/" + name + u"/x", u"n"), u"1") << Text(name);
  }
  EXPECT_EQ(Database().Count(u"KEYNAME = ' ' AND DATATYPE = 'TREE'"), 2);

  const int64_t rows = Database().Count();
  for (const char* node : {"<Node Name=\"\"/>", "<Node/>"}) {
    Write("nameless.xml", Document(std::string("<Content RootNode=\"/keep\">") + node + "</Content>"));
    EXPECT_FALSE(Import("nameless.xml")) << node;
    EXPECT_EQ(Text(Store->Message.Get()), "a Node element below the configuration node /keep has no name") << node;
    EXPECT_EQ(Database().Count(), rows);
  }
}

// A node name holding "/" names the nodes between as well: a node that
// stands is taken, a missing one made, and the siblings after it go below
// the content's root as before; importing the same again changes nothing.
TEST_P(ConfigImport, ANameHoldingASlashGoesThroughTheNodesBetween) {
  Set(u"/r/a", u"v", Variant(1));
  Write("slash.xml", Document("<Content RootNode=\"/r\">"
                              "<Node Name=\"a/b\"><Property Name=\"x\" DataType=\"INT\">2</Property></Node>"
                              "<Node Name=\"c/d/e\"><Property Name=\"y\" DataType=\"INT\">3</Property></Node>"
                              "<Node Name=\"f\"><Property Name=\"z\" DataType=\"INT\">4</Property></Node>"
                              "<Node Name=\"c\"><Node Name=\"g\"/></Node></Content>"));
  int64_t rows = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Import("slash.xml")) << Text(Store->Message.Get());
    EXPECT_EQ(Get(u"/r/a", u"v"), u"1");
    EXPECT_EQ(Get(u"/r/a/b", u"x"), u"2");
    EXPECT_EQ(Get(u"/r/c/d/e", u"y"), u"3");
    EXPECT_EQ(Get(u"/r/f", u"z"), u"4");
    for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e", u"f", u"g"})
      EXPECT_EQ(Database().Count(u"KEYNAME = :N AND DATATYPE = 'TREE'", {{u"N", Variant(ustring(name))}}), 1)
          << Text(name);
    if (round == 0) rows = Database().Count();
  }
  EXPECT_EQ(Database().Count(), rows);
}

// A key loses the characters up to the blank at its ends and nothing else:
// a node named with a no-break, em or ideographic space, a NEL, a line
// separator or DEL at its end is made so by a key that ends with it, is
// listed so, and exported as the document's root (its visible key) comes
// back by import to that node. A blank at a key's end is trimmed.
TEST_P(ConfigImport, ANodeNamedWithOtherWhiteSpaceAtItsEndComesBackAsTheExportsRoot) {
  const ustring ends[] = {u"\u00A0", u"\u2003", u"\u0085", u"\u3000", u"\u2028", u"\u007F"};
  for (const ustring& end : ends) Set(u"/e/q" + end, u"n", Variant(u"v" + end));
  Set(u"/e/blank ", u"n", Variant(u"b"));
  TConfigNodes children;
  ASSERT_TRUE(Store->GetChildNodes(u"/e", children, false)) << Text(Store->Message.Get());
  std::vector<ustring> names;
  for (const TConfigNode& child : children) names.push_back(child.Name);
  std::vector<ustring> expected{u"blank"};
  for (const ustring& end : ends) expected.push_back(u"q" + end);
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  for (const ustring& end : ends) {
    const ustring key = u"/e/q" + end;
    ASSERT_TRUE(Export({.RootKey = key})) << Text(Store->Message.Get());
    ASSERT_TRUE(Store->DeleteConfigTree(key)) << Text(Store->Message.Get());
    ASSERT_TRUE(Import("out.xml")) << Text(Store->Message.Get());
    EXPECT_EQ(Get(key, u"n"), u"v" + end) << Text(key);
  }
  const ustring parent = Store->GetParentTreeId(u"/e", false, false).WideStr();
  EXPECT_EQ(Database().Count(u"PARENTID = :P AND DATATYPE = 'TREE'", {{u"P", Variant(parent)}}),
            static_cast<int64_t>(std::size(ends)) + 1);
}

// A property name loses the characters up to the blank at its ends and
// nothing else: no-break, em and ideographic spaces, NEL and the line
// separator belong to the name, which is stored, listed, exported and
// imported as written (a no-break space alone is a name too).
TEST_P(ConfigImport, PropertyNamesLoseOnlyTheCharactersUpToTheBlank) {
  const ustring names[] = {u"x\u00A0", u"\u2003em", u"nel\u0085", u"\u3000ideo", u"a\u2028", u"\u00A0"};
  for (const ustring& name : names) Set(u"/p", name, Variant(name + u"!"));
  Set(u"/p", u" \t plain\r\n", Variant(u"p"));
  for (const ustring& name : names) EXPECT_EQ(Database().Count(u"KEYNAME = :N", {{u"N", Variant(name)}}), 1) << Text(name);
  EXPECT_EQ(Database().Count(u"KEYNAME = 'plain'"), 1);
  TProperties listed;
  ASSERT_TRUE(Store->GetNodeProperties(u"/p", listed, true, false, false, u"", "", false, true, false));
  std::vector<ustring> listedNames;
  for (const TProperty& p : listed) listedNames.push_back(p.Name);
  std::vector<ustring> expected(std::begin(names), std::end(names));
  expected.push_back(u"plain");
  std::sort(listedNames.begin(), listedNames.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listedNames, expected);

  for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16}) {
    ASSERT_TRUE(Export({.RootKey = u"/p", .Encoding = encoding})) << Text(Store->Message.Get());
    ASSERT_TRUE(Import("out.xml", {.RootKey = u"/copy"})) << Text(Store->Message.Get());
    for (const ustring& name : names) EXPECT_EQ(Get(u"/copy", name), name + u"!") << Text(name);
    EXPECT_EQ(Database().Count(u"PARENTID = :P", {{u"P", Variant(Store->GetParentTreeId(u"/copy", false, false).WideStr())}}),
              static_cast<int64_t>(std::size(names)) + 1);
  }

  Write("names.xml", Document("<Content RootNode=\"/doc\"><Property Name=\"&#xA0;\" DataType=\"UCS2STR\">nbsp"
                              "</Property><Property Name=\"x&#xA0;\" DataType=\"UCS2STR\">x</Property>"
                              "<Property Name=\"x\" DataType=\"UCS2STR\">plain x</Property></Content>"));
  ASSERT_TRUE(Import("names.xml")) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/doc", u"\u00A0"), u"nbsp");
  EXPECT_EQ(Get(u"/doc", u"x\u00A0"), u"x");
  EXPECT_EQ(Get(u"/doc", u"x"), u"plain x");
}

// The document is read a block at a time: a UTF-16 document far larger than
// a block (characters beyond the BMP cut at the blocks' ends), comments and
// CDATA sections between the elements, and properties after a child node
// read as in a document read whole; a property named twice across a child
// node is refused.
TEST_P(ConfigImport, ADocumentReadInPiecesReadsAsWhole) {
  const ustring wide = [] {
    ustring text;
    for (int i = 0; i < 150; ++i) text += u"\U0001F600x";
    return text;
  }();
  for (int i = 0; i < 120; ++i) Set(u"/big/n" + Utf8ToWide(std::to_string(i)), u"v", Variant(wide));
  ASSERT_TRUE(Export({.RootKey = u"/big", .Encoding = vxCE_UTF16})) << Text(Store->Message.Get());
  ASSERT_TRUE(Import("out.xml", {.RootKey = u"/bigcopy"})) << Text(Store->Message.Get());
  for (int i = 0; i < 120; ++i) EXPECT_EQ(Get(u"/bigcopy/n" + Utf8ToWide(std::to_string(i)), u"v"), wide) << i;

  Write("mixed.xml", Document("<Content RootNode=\"/m\"><!-- first --><Property Name=\"a\" DataType=\"INT\">1</Property>"
                              "<Node Name=\"k\"><Property Name=\"b\" DataType=\"INT\">2</Property></Node>"
                              "<?pi here?><Property Name=\"c\" DataType=\"UCS2STR\"><![CDATA[x<y]]></Property>"
                              "</Content>"));
  std::vector<std::string> heard;
  ASSERT_TRUE(Import("mixed.xml", {.OnlyNodeCallback = true,
                                   .CallBack = [&](const ustring& Key) { heard.push_back(Text(Key)); }}))
      << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/m", u"a"), u"1");
  EXPECT_EQ(Get(u"/m/k", u"b"), u"2");
  EXPECT_EQ(Get(u"/m", u"c"), u"x<y");
  EXPECT_EQ(heard, (std::vector<std::string>{"/m", "/m/k"}));

  const std::string before = Rows();
  Write("twice.xml", Document("<Content RootNode=\"/m\"><Property Name=\"a\" DataType=\"INT\">5</Property>"
                              "<Node Name=\"k\"/><Property Name=\"a\" DataType=\"INT\">6</Property></Content>"));
  EXPECT_FALSE(Import("twice.xml"));
  EXPECT_EQ(Text(Store->Message.Get()), "the document names the property a of the configuration node /m twice");
  EXPECT_EQ(Rows(), before);
}

// The description a plain document hands out is the text of the root's
// first Info element, as a document read whole reads its header, also
// where that element stands after a content.
TEST_P(ConfigImport, TheDescriptionIsTheRootsFirstInfoWhereverItStands) {
  const std::string content = "<Content RootNode=\"/d\"><Property Name=\"v\" DataType=\"INT\">1</Property></Content>";
  for (const std::string& body : {content + "<Info>about</Info><Info>later</Info>",
                                  "<Info>about</Info>" + content + "<Info>later</Info>"}) {
    Write("described.xml", Document(body));
    ASSERT_TRUE(Import("described.xml")) << Text(Store->Message.Get());
    EXPECT_EQ(InfoText, u"about") << body;
    EXPECT_EQ(Get(u"/d", u"v"), u"1");
  }
}

// A document that the document parser or the content reader refuses read
// whole is refused by the import with the same message, wherever the
// fault stands (the declaration, a comment before the document element,
// text after a node's last child, a comment between contents, two paths to
// one key, a misplaced or malformed XML declaration, the root's first Info
// element after a content, an element or a document type after the document
// element, a fault of the syntax where the parser names it, several faults),
// and nothing it wrote before it met the fault stays.
TEST_P(ConfigImport, WhatADocumentReadWholeIsRefusedForFailsTheImport) {
  Set(u"/i2", u"v", Variant(u"before"));
  const std::string content =
      "<Content RootNode=\"/i2\"><Property Name=\"v\" DataType=\"UCS2STR\">after</Property>"
      "<Node Name=\"a\"><Property Name=\"x\" DataType=\"INT\">1</Property><Node Name=\"b\"/>";
  const std::string root = "<k7Document FormatVersion=\"1.5\" Type=\"Default\">";
  const struct {
    std::string Bytes, Message;
  } cases[] = {
      {std::string("<?xml version=\"1.0\"\0?>", 22) + root + content + "</Node></Content></k7Document>",
       "XML parse error: a character outside the XML ranges"},
      {"<?xml version=\"1.0\"\x01?>" + root + content + "</Node></Content></k7Document>",
       "XML parse error: a character outside the XML ranges"},
      {"<?xml version=\"1.0\"?><!-- \xC3( -->" + root + content + "</Node></Content></k7Document>",
       "XML parse error: the text is not valid UTF-8"},
      {Document(content + "x &nope; y</Node></Content>"), "XML parse error: undefined entity '&nope;'"},
      {Document(content + "x \xFF y</Node></Content>"), "XML parse error: the text is not valid UTF-8"},
      {Document(content + "</Node></Content><!-- \x01 --><Content RootNode=\"/i3\"/>"),
       "XML parse error: a character outside the XML ranges"},
      {Document(content + "</Node></Content>") + "<!-- a -- b -->", "XML parse error: '--' in a comment"},
      // A fault of the syntax, and where the parser names it in the
      // document's text.
      {Document(content + "</Node x></Content>"), "XML parse error: Error parsing end element tag at offset 247"},
      {Document(content + "</Node><Node Name=\"a/b\"/></Content>"),
       "the document names the configuration node /i2/a/b twice"},
      {Document("<Content RootNode=\"/i2\"><Node Name=\"a/b\"/><Node Name=\"a\"><Node Name=\"b\"/></Node></Content>"),
       "the document names the configuration node /i2/a/b twice"},
      // A fault of the XML after a refusal of the content or the header
      // is what the document is refused for.
      {Document(content + "</Node><Node Name=\"a/b\"/></Content>") + "<!-- a -- b -->",
       "XML parse error: '--' in a comment"},
      {"<?xml version=\"1.0\"?><k7Doc>" + content + "</Node></Content></k7Doc><!-- a -- b -->",
       "XML parse error: '--' in a comment"},
      // The root's first Info element is the header's description wherever
      // it stands, read before any content.
      {Document(content + "</Node></Content><Info>a<b/></Info>"), "element does not contain a single text node"},
      {Document(content + "</Node><Node Name=\"a/b\"/></Content><Info>a<b/></Info>"),
       "element does not contain a single text node"},
      // After the document element: an element is refused once the rest is
      // checked; a document type declaration.
      {Document(content + "</Node></Content>") + "<x a='1' a='2'/>", "XML parse error: only one document element is allowed"},
      {Document(content + "</Node></Content>") + "<x/><!-- a -- b -->", "XML parse error: '--' in a comment"},
      {Document(content + "</Node></Content>") + "<!DOCTYPE x>", "XML parse error: a document type declaration is not allowed"},
      // What no conforming parser takes: a malformed or misplaced XML
      // declaration, "]]>" in a text, a "<" that ends the document.
      {"<?xml version=\"1.0\" standalone=\"maybe\"?>" + root + content + "</Node></Content></k7Document>",
       "XML parse error: Error parsing document declaration/processing instruction at offset 0"},
      {" " + Document(content + "</Node></Content>"), "XML parse error: an XML declaration after the start of the document"},
      {Document(content + "</Node></Content>") + "<?xml version=\"1.0\"?>",
       "XML parse error: an XML declaration after the start of the document"},
      {Document(content + "<?xml version=\"1.0\"?></Node></Content>"),
       "XML parse error: Error parsing document declaration/processing instruction at offset 245"},
      {Document(content + "x ]]> y</Node></Content>"), "XML parse error: ']]>' in a text"},
      {Document(content + "</Node></Content>") + "\n<", "XML parse error: Could not determine tag type at offset 271"},
      // Of several faults, one of the syntax anywhere comes first, then one
      // outside the document element or of their number, then the others.
      {Document(content + "x &nope; y</Node></Content>") + "\n<",
       "XML parse error: Could not determine tag type at offset 281"},
      {Document(content + "x &nope; y</Node></Content>") + "<a/>", "XML parse error: only one document element is allowed"},
  };
  const std::string before = Rows();
  for (const auto& c : cases) {
    Write("refused.xml", c.Bytes);
    EXPECT_FALSE(Import("refused.xml")) << c.Bytes.substr(0, 120);
    EXPECT_EQ(Text(Store->Message.Get()), c.Message) << c.Bytes.substr(0, 120);
    EXPECT_EQ(ReadWhole(c.Bytes), c.Message) << c.Bytes.substr(0, 120);
    EXPECT_EQ(Rows(), before) << c.Bytes.substr(0, 120);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigImport, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

// The reader in pieces takes the nesting the document parser takes: the
// document element, a content and nodes down to level 1000, and no deeper.
TEST(ImportReader, NodesNestAsDeepAsTheDocumentParserTakes) {
  TTestTempDir dir;
  for (const int levels : {1000, 1001}) {
    std::string nodes;
    for (int i = 3; i <= levels; ++i) nodes += "<Node Name=\"n\">";
    for (int i = 3; i <= levels; ++i) nodes += "</Node>";
    TTestTempDir::WriteBytes(dir.File("deep.xml"), Document("<Content RootNode=\"/d\">" + nodes + "</Content>"));
    const auto read = [&] {
      ustring infoText;
      TImportReader reader(Utf8ToWide(dir.File("deep.xml")), infoText);
      TImportReader::TItem item;
      int count = 0;
      while (reader.Next(item, vxEFV_V1_5, [](const ustring& Root) { return TvxConfigManager::PrepareKey(Root); }))
        ++count;
      return count;
    };
    if (levels == 1000) {
      EXPECT_EQ(read(), levels - 1);
    } else {
      EXPECT_EQ(vxTest::RaisedMessage([&] { read(); }), "XML parse error: elements nested deeper than 1000 levels");
    }
  }
}

// What the reader in pieces gives for a document: each item with its
// properties (type, value as text and of which kind, change columns), the
// info text, or the message of the error that ends the reading. Plain
// false has every node's part read by the document parser.
// LargeText, when given, is the length of a large text (read apart). Flat
// leaves out how the nodes come in items (each property with its key), and
// with them what came before a refusal.
std::string ReadInPieces(const std::string& File, TvxExportFormatVersion FormatVersion, bool Plain,
                         size_t LargeText = TImportReader::DefaultLargeText, bool Flat = false) {
  std::string out;
  ustring infoText;
  try {
    TImportReader reader(Utf8ToWide(File), infoText, Plain, nullptr, 120, LargeText);
    TImportReader::TItem item;
    while (reader.Next(item, FormatVersion, [](const ustring& Root) { return TvxConfigManager::PrepareKey(Root); })) {
      if (!Flat) out += Text(item.Key) + (item.RootNode ? " root" : "") + (item.Again ? " again" : "") + "\n";
      for (size_t i = 0; i < item.Properties.size(); ++i) {
        const vxExportDocument::TDocumentProperty& property = item.Properties[i];
        const Variant value = vxImportReading::ValueOf(item, i);
        out += (Flat ? Text(item.Key) : std::string()) + "  " + Text(property.Name) + "|" + Text(property.DataType) +
               "|" + std::to_string(value.VarType()) + "|" + Text(TvxTypes::VarToStr(value)) + "|" +
               Text(property.User) + "|" + std::to_string(property.Changed) + "\n";
      }
    }
  } catch (const Exception& error) {
    if (Flat) out.clear();
    out += "error: " + Text(error.Message());
  }
  return out + "info: " + Text(infoText);
}

// A node's part in the plain form the export writes is read without the
// document parser: every part, plain or not, reads as the document parser
// and the content reader read it, the errors with the same messages.
TEST(ImportReader, PartsReadAsTheDocumentParserReadsThem) {
  TTestTempDir dir;
  const std::string abc = TvxBase64::StrToBase64(TvxStrings::CompressString("abc"), false);
  const std::vector<std::string> parts{
      R"(<Property Name="a" DataType="INT">1</Property>)",
      R"(<Property  DataType='UCS2STR'  Name='b' >x "y" 'z'</Property>)",
      R"(<Property User="u" Date="2024-02-29 13:14:15" Name="c" DataType="DATE">2024-02-29 13:14:15</Property>)",
      R"(<Property Name="d" DataType="UCS2STR">a &amp; b &#x41;&#66;&lt;</Property>)",
      R"(<Property Name="e&quot;" DataType="UCS2STR" Extra="&gt;">v</Property>)",
      "<Property Name=\"f\" DataType=\"UCS2STR\">a\nb\r\nc\rd</Property>",
      "<Property Name=\"f\" DataType=\"UCS2STR\">a\nb</Property>\n  <Property Name=\"g\" DataType=\"INT\">2</Property>\r\n",
      "<Property Name=\"g\th\nI\" DataType=\"UCS2STR\">v</Property>",
      R"(<Property Name="h" DataType="UCS2STR"><![CDATA[x<y]]></Property>)",
      R"(<Property Name="i" DataType="UCS2STR">a<!--c-->b<?p i?>c</Property>)",
      "<Property Name=\"\xC3\xA4\" DataType=\"UCS2STR\">\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80</Property>",
      R"(<Property Name="j" DataType=" int ">5</Property><Property Name="k" DataType="ucs2str">x</Property>)",
      R"(<property Name="l" DataType="INT">5</property><PROPERTY Name="m" DataType="INT">6</PROPERTY>)",
      R"(<Property Name="n" DataType="BINARY">YWJj</Property><Property Name="o" DataType="BINARY" Compressed="true">)" +
          abc + "</Property>",
      R"(<Property Name="p" DataType="BINARY" Compressed="yes">!!!</Property>)",
      R"(<Property Name="q" DataType="UCS2STR"/><Property Name="r" DataType="UCS2STR"></Property>)",
      R"(<Property Name="s" DataType="UCS2STR">  </Property><Property Name="t" DataType="INT"> 7 </Property>)",
      R"(<Property Name="u" DataType="INT">x</Property><Property Name="v" DataType="BOOLEAN">True</Property>)",
      R"(<Property DataType="INT">1</Property><Property Name="w">1</Property>)",
      R"(<Property Name="a" Name="b" DataType="INT">1</Property>)",
      R"(<Property Name="a" DataType="INT">1</Property><Property Name=" a " DataType="INT">2</Property>)",
      R"(<Property Name="x" DataType="UCS2STR"><b/></Property>)",
      R"(<Property Name="x" DataType="UCS2STR">a &foo; b</Property>)",
      R"(<Property Name="x" DataType="UCS2STR">a > b ]]> c</Property>)",
      R"(<Property Name="x"DataType="INT">1</Property>)",
      R"(<Property Name=x DataType="INT">1</Property>)",
      R"(<Property Name="x" DataType="INT">1</Property >)",
      R"(<Property Name="x" DataType="INT">1</Property>text<Info>about</Info>)",
      R"(<Property Name="x" DataType="INT">1</Property><Other/>)",
      R"(<Property Name="x" DataType="INT">1</Property><!-- c --><Property Name="y" DataType="INT">2</Property>)",
      "<Property Name=\"x\" DataType=\"UCS2STR\">\x01</Property>",
      "<Property Name=\"x\" DataType=\"UCS2STR\">\xC3</Property>",
      R"(<Property Name="x" DataType="UCS2STR">a&#0;b</Property>)",
      R"(<Property Name="x" DataType="UCS2STR" a:b="1" _c.d-e="2">v</Property>)",
      R"(<Property Name="x" DataType="UCS2STR" 1a="1">v</Property>)",
  };
  // Each part below the content, in a node, in a node without a name, and
  // after a child node.
  const std::vector<std::string> places{"%", "<Node Name=\"n\">%</Node>", "<Node Name=\"n\"/><Node>%</Node>",
                                        "<Node Name='n'>%<Node Name='k'/>%</Node>", "<Node Name=\"n\" A=\"1\" A=\"2\">%</Node>"};
  for (const char* version : {"1.5", "1.2", "9.9"}) {
    for (const std::string& part : parts) {
      for (const std::string& place : places) {
        std::string content = place;
        for (size_t at; (at = content.find('%')) != std::string::npos;) content.replace(at, 1, part);
        const std::string file = dir.File("part.xml");
        TTestTempDir::WriteBytes(file, Document("<Content RootNode=\"/r\">" + content + "</Content>",
                                                std::string("FormatVersion=\"") + version + "\" Type=\"Default\""));
        const TvxExportFormatVersion format = TvxConfigManager::GetExportFormatVersion(Utf8ToWide(version));
        const std::string plain = ReadInPieces(file, format, true);
        EXPECT_EQ(plain, ReadInPieces(file, format, false)) << version << " " << content;
        // A text read apart, cut into pieces of a byte and more, reads as
        // one read whole.
        const std::string flat = ReadInPieces(file, format, true, TImportReader::DefaultLargeText, true);
        for (const size_t large : {1, 2, 3, 7})
          for (const bool plainParts : {true, false})
            EXPECT_EQ(ReadInPieces(file, format, plainParts, large, true), flat)
                << large << " " << version << " " << content;
      }
    }
  }
}

// The document whose value v (UCS2STR, of /r) is written as Value, beside
// w = 1 (INT); in UTF-16 when Wide.
std::string ValueDocument(const std::string& Value, bool Wide = false) {
  std::string bytes = Document("<Content RootNode=\"/r\"><Property Name=\"v\" DataType=\"UCS2STR\">" + Value +
                               "</Property><Property Name=\"w\" DataType=\"INT\">1</Property></Content>");
  if (Wide) bytes = "\xFF\xFE" + WideToUtf16LE(Utf8ToWide(bytes.replace(bytes.find("UTF-8"), 5, "UTF-16")));
  return bytes;
}

// A Property's value is its texts and CDATA sections joined, without the
// blanks that only separate a CDATA section from its tags (layout), as
// read whole: small, and read apart in pieces of every size.
TEST(ImportReader, AValueWithCDataIsItsTextAndCDataJoined) {
  TTestTempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"\n    <![CDATA[a <b> & c]]>\n  ", "a <b> & c"},
      {"abc<![CDATA[<x>]]>def", "abc<x>def"},
      {"abc<![CDATA[<x>]]>\r\n  ", "abc<x>"},
      {"abc <![CDATA[x]]> <!-- c --> <![CDATA[y]]>\n<?p?>\n", "abc x  y"},
      {"a&amp;b<![CDATA[c]]>d <![CDATA[e]]> f", "a&bcd e f"},
      // Blanks that wait (past a large text: read again when they are text).
      {"   \n  ", "   \r\n  "},
      {" \r\n \r ", " \r\n \r\n "},
      {"  <!-- c -->  <![CDATA[a]]>  <?p x?>  ", "a"},
      {"  <!-- c -->  x  <![CDATA[a]]>", "    x  a"},
      {"<![CDATA[a]]>  <!-- c -->  <![CDATA[b]]>  \r\n ", "a    b"},
      {"<![CDATA[a]]>  \r\n  b", "a  \r\n  b"},
      {"\r\n  <![CDATA[a]]><!-- c -->\r\n", "a"},
  };
  for (const auto& [value, expected] : cases) {
    const std::string file = dir.File("cdata.xml");
    TTestTempDir::WriteBytes(file, ValueDocument(value));
    EXPECT_EQ(ReadAsImported(file), "taken, info: ") << value;
    for (const size_t large : {size_t{1}, size_t{2}, size_t{7}, TImportReader::DefaultLargeText})
      for (const bool plain : {true, false})
        EXPECT_EQ(ReadInPieces(file, vxEFV_V1_5, plain, large, true),
                  "r/  v|UCS2STR|258|" + expected + "||0.000000\nr/  w|INT|20|1||0.000000\ninfo: ")
            << large << " " << value;
  }
}

// The values of a document read whole, as ReadInPieces gives them flat.
std::string ReadWholeFlat(const std::string& Bytes) {
  std::string out;
  ustring infoText;
  try {
    TXMLDocument document;
    document.LoadFromXML(Bytes);
    Tk7PackageInformation info;
    vxExportDocument::ReadHeader(document, info);
    for (const TXMLNode& content : vxExportDocument::ContentElements(document))
      for (const auto& item : vxExportDocument::ReadContent(
               content, TvxConfigManager::PrepareKey(content.GetAttribute(u"RootNode").value_or(u"")),
               info.FormatVersion, vxExportDocument::TPropertyReading::Values, infoText))
        for (const vxExportDocument::TDocumentProperty& property : item.Properties)
          out += Text(item.Key) + "  " + Text(property.Name) + "|" + Text(property.DataType) + "|" +
                 std::to_string(property.Value.VarType()) + "|" + Text(TvxTypes::VarToStr(property.Value)) + "|" +
                 Text(property.User) + "|" + std::to_string(property.Changed) + "\n";
  } catch (const Exception& error) {
    out = "error: " + Text(error.Message());
  }
  return out + "info: " + Text(infoText);
}

// A value read in pieces (past a large text) is what the document read
// whole gives: a text that resolves to blanks only (raw blanks, references
// to a blank, both) beside a CDATA section is layout, a reference cut at
// any place of a piece; a reference to anything else is content; texts
// between comments are read each on its own (a CR before a comment and an
// LF after it are two line breaks, "]]" and ">" apart are no "]]>", a
// reference cut by a comment is none).
TEST(ImportReader, AValueReadInPiecesIsTheValueReadWhole) {
  TTestTempDir dir;
  const std::string large(300 * 1024, 'x'), blanks(262145, ' ');
  const std::string values[] = {
      "&#32;<![CDATA[a]]>",
      "<![CDATA[a]]>&#10;",
      "&#x20;&#9;&#13;\n &#xd;<![CDATA[a]]> &#x0A;\r\n",
      "&#0000000032; <!-- c --> &#10;<?p?>&#x00009;<![CDATA[a]]>",
      "&#32;<![CDATA[a]]>&#32;<![CDATA[b]]>&#32;",
      "<![CDATA[a]]>&#32;&#65;",
      "&#65;<![CDATA[a]]>",
      "&#32;x<![CDATA[a]]>",
      "&amp;<![CDATA[a]]>",
      "&#x1F600;<![CDATA[a]]>",
      "&#32;",
      " &#32; \r\n",
      "&#X20;<![CDATA[a]]>",
      "&#0;<![CDATA[a]]>",
      "&#99999999999;<![CDATA[a]]>",
      "&#32<![CDATA[a]]>",
      "&#3<!-- c -->2;<![CDATA[a]]>",
      "<![CDATA[a]]>&#32;<x/>",
      "x\r<!-- c -->\ny",
      "x\r<?p?>\r\n\r\r<!-- c -->\r",
      "x]]<!-- c -->>y",
      "x&am<!-- c -->p;y",
      "a<!---->b",
      "<!---->&#32;<![CDATA[a]]><!---->",
      "&#32;<![CDATA[" + large + "]]>",
      "<![CDATA[" + large + "]]>&#10;",
      blanks + "&#32;<![CDATA[a]]>",
      "<![CDATA[a]]>" + blanks + "&#10;",
      blanks + "&#65;<![CDATA[a]]>",
      large + "\r<!-- c -->\n" + large,
      // A CDATA section that never ends.
      "a<![CDATA[" + large + "]]#x&>",
      "a<![CDATA[\xC3\xA9]]#x&>",
  };
  for (const std::string& value : values) {
    const std::string bytes = ValueDocument(value);
    const std::string file = dir.File("value.xml");
    TTestTempDir::WriteBytes(file, bytes);
    const std::string whole = ReadWholeFlat(bytes);
    for (const size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{6}, size_t{7},
                              size_t{13}, TImportReader::DefaultLargeText})
      EXPECT_EQ(ReadInPieces(file, vxEFV_V1_5, true, size, true), whole) << size << " " << value.substr(0, 60);
  }
}

// Read in pieces, a document with more than one fault is refused for the
// one a document read whole meets first: the content reader reads an
// element's properties (also those after its child nodes) before its
// children and looks at the names of its child nodes last; a key is one
// within its content, however its path is cut into names. The info text
// is the one the content reader meets last.
TEST(ImportReader, RefusesAsADocumentReadWhole) {
  TTestTempDir dir;
  const std::string p = R"(<Property Name="p" DataType="INT">1</Property>)";
  const std::string q = R"(<Property Name="q" DataType="INT">1</Property>)";
  const std::vector<std::string> contents{
      "<Node Name=\"x\"><Node Name=\"c\">" + p + p + "</Node>" + q + q + "</Node>",
      "<Node Name=\"x\"><Node Name=\"c\">" + p + p + "</Node><Node>" + q + "</Node>" + q + q + "</Node>",
      "<Node Name=\"x\"><Node Name=\"c\"/><Node Name=\"c\"/><Node/></Node>",
      "<Node Name=\"x\"><Node Name=\"c\"/><Node Name=\"c\"/>" + q + "<Info>a<b/></Info></Node>",
      "<Node Name=\"a/\"><Node Name=\"b\"/></Node><Node Name=\"a\"><Node Name=\"/b\"/></Node>",
      "<Node Name=\"a\"><Node Name=\"b/c\"/><Node Name=\"b\"><Node Name=\"c\">" + p + p + "</Node></Node></Node>",
      "<Node Name=\"a/b/c\"/><Node Name=\"a\"><Node Name=\"b/c/d\"/><Node Name=\"b\"/></Node>",
      "<Node Name=\"a\"><Node Name=\"b\"/></Node></Content><Content RootNode=\"/r\"><Node Name=\"a/b\"/>",
      "<Node Name=\"c\"><Info>inner</Info></Node><Info>outer</Info>",
      "<Info>first</Info><Node Name=\"c\"/><Info>second</Info>",
  };
  for (const std::string& content : contents) {
    const std::string bytes = Document("<Content RootNode=\"/r\">" + content + "</Content>");
    TTestTempDir::WriteBytes(dir.File("many.xml"), bytes);
    EXPECT_EQ(ReadAsImported(dir.File("many.xml")), ReadWhole(bytes)) << content;
  }
  // After a byte order mark of UTF-8 the declaration still names the
  // encoding; "<!-->" does not end the comment it opens.
  const std::string body = "<k7Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/r\">"
                           "<Info>\xE9</Info></Content></k7Document>";
  for (const std::string& bytes :
       {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body,
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, "<!-->" + Document("") + "-->" + Document("<Content RootNode=\"/r\"/>").substr(38)}) {
    TTestTempDir::WriteBytes(dir.File("start.xml"), bytes);
    EXPECT_EQ(ReadAsImported(dir.File("start.xml")), ReadWhole(bytes)) << bytes;
  }
}

// A document whose encoding is refused is refused for that, as read whole,
// however far into the document a fault of its characters stands; an
// encoding the byte order mark contradicts, or bytes the named encoding
// does not have, are refused alike; a declaration longer than a block is
// read whole before the encoding is decided.
TEST(ImportReader, RefusesAnEncodingAsADocumentReadWhole) {
  TTestTempDir dir;
  const std::string body = "<k7Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/r\">"
                           "<Info>x</Info></Content></k7Document>";
  const std::string far(70000, ' ');
  const auto utf16 = [](const std::string& Ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : Ascii) bytes += std::string{c, '\0'};
    return bytes;
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<?xml version=\"1.0\" encoding=\"utf-7\"?>" + far + "\xFF" + body, "XML parse error: unsupported encoding 'utf-7'"},
      {"<?xml version=\"1.0\" encoding=\"utf-7\"?>" + far + "\x01" + body, "XML parse error: unsupported encoding 'utf-7'"},
      {"<?xml version=\"1.0\" encoding=\"ebcdic\"?>" + far + "\xFF" + body, "XML parse error: unsupported encoding 'ebcdic'"},
      {"<?xml version=\"1.0\" encoding=\"utf-7\"?>\xFF" + body, "XML parse error: unsupported encoding 'utf-7'"},
      {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + far + "\xC3\xA9" + body,
       "XML parse error: the text is not valid US-ASCII"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + far + body,
       "XML parse error: the declaration names the encoding 'iso-8859-1', the document is in UTF-8 (its byte order "
       "mark says so)"},
      {utf16("<?xml version=\"1.0\"" + far + "encoding=\"UTF-8\"?>" + body),
       "XML parse error: the declaration names the encoding 'utf-8', the document is in UTF-16LE"},
      {utf16("<?xml version=\"1.0\"" + far + "encoding=\"UTF-16\"?>" + body), "taken, info: x"},
      {"<?xml version=\"1.0\"" + far + "encoding=\"ISO-8859-1\"?>" + body, "taken, info: x"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + body, "XML parse error: text outside the document element"},
  };
  for (const auto& [bytes, verdict] : cases) {
    TTestTempDir::WriteBytes(dir.File("encoding.xml"), bytes);
    EXPECT_EQ(ReadWhole(bytes), verdict) << bytes.substr(0, 60);
    EXPECT_EQ(ReadAsImported(dir.File("encoding.xml")), verdict) << bytes.substr(0, 60);
  }
}

// Blanks that wait beside a CDATA section (layout, or text after all) with
// long references to a blank in them, or to a letter, read as the document
// read whole reads them, in UTF-8 and UTF-16 (where the reading cannot go
// back), read apart in pieces of many sizes; and of references of 8 MiB
// only a bounded part is held.
TEST(ImportReader, LongReferencesInBlanksBesideACDataSectionAreHeldAsShortOnes) {
  TTestTempDir dir;
  const auto values = [](const std::string& Zeros) {
    return std::vector<std::string>{
        "&#" + Zeros + "32;<![CDATA[a]]>",
        " &#x" + Zeros + "20; &#" + Zeros + "10;<![CDATA[a]]>&#" + Zeros + "9;",
        "<![CDATA[a]]>&#" + Zeros + "32;<![CDATA[b]]>",
        "<![CDATA[a]]> &#" + Zeros + "13;\r\n",
        "&#" + Zeros + "65;<![CDATA[a]]>",
        " &#" + Zeros + "32;x&#" + Zeros + "32;<![CDATA[a]]>",
        "&#" + Zeros + "32;&#" + Zeros + "0;<![CDATA[a]]>",
        "&#" + Zeros + "32;&#x" + Zeros + "g;<![CDATA[a]]>",
        "&#" + Zeros + "32<![CDATA[a]]>",
        "&#" + Zeros + "32;&#" + Zeros,
    };
  };
  for (const bool wide : {false, true}) {
    for (const size_t size : {size_t{1}, size_t{3}, size_t{7}, size_t{100}, TImportReader::DefaultLargeText}) {
      for (const std::string& value : values(std::string(size + 200, '0'))) {
        const std::string bytes = ValueDocument(value, wide);
        const std::string file = dir.File("waiting.xml");
        TTestTempDir::WriteBytes(file, bytes);
        EXPECT_EQ(ReadInPieces(file, vxEFV_V1_5, true, size, true), ReadWholeFlat(bytes))
            << wide << " " << size << " " << value.substr(0, 3) << " " << value.substr(value.size() - 14);
      }
    }
    for (const std::string& value : values(std::string(8u << 20, '0'))) {
      TTestTempDir::WriteBytes(dir.File("waiting.xml"), ValueDocument(value, wide));
      const vxTest::THeapPeak peak;
      ReadInPieces(dir.File("waiting.xml"), vxEFV_V1_5, true, TImportReader::DefaultLargeText, true);
      EXPECT_LT(peak.Bytes(), 4u << 20) << wide << " " << value.substr(0, 3) << " " << value.substr(value.size() - 14);
    }
  }
}

// Blanks that wait beside a CDATA section past a large text are let go and
// read again from the file when they are text after all, in every encoding
// a document may be in (the place they began found among characters of one
// to four bytes): the values read in pieces are those of the document read
// whole, the run cut by the pieces and by the blocks of the file at every
// place; and a run of 8 MiB that is layout is not held.
TEST(ImportReader, BlanksBesideACDataSectionAreReadAgainInEveryEncoding) {
  TTestTempDir dir;
  // Each encoding with letters it holds, of as many bytes in UTF-8 as it has.
  const std::pair<std::string, std::string> encodings[] = {
      {"UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"UTF-16LE", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"UTF-16BE", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
      {"ISO-8859-1", "\xC3\xA9\xC3\xBF"},
      {"windows-1252", "\xC3\xA9\xE2\x82\xAC"},
  };
  const auto encoded = [](const std::string& Encoding, std::string Document) {
    const bool wide = Encoding.starts_with("UTF-16");
    Document.replace(Document.find("UTF-8"), 5, wide ? "UTF-16" : Encoding);
    const ustring text = Utf8ToWide(Document);
    if (Encoding == "UTF-8") return Document;
    if (Encoding == "windows-1252") return WideToAnsi(text);
    std::string bytes;
    if (!wide) {
      for (const char16_t c : text) bytes += static_cast<char>(c);
      return bytes;
    }
    bytes = "\xFF\xFE" + WideToUtf16LE(text);
    if (Encoding == "UTF-16BE")
      for (size_t i = 0; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
  };
  // A comment of Filler before the value.
  const auto document = [](const std::string& Filler, const std::string& Value) {
    return Document("<Content RootNode=\"/r\"><!--" + Filler + "--><Property Name=\"v\" DataType=\"UCS2STR\">" + Value +
                    "</Property><Property Name=\"w\" DataType=\"INT\">1</Property></Content>");
  };
  // Layout, text, a text that a comment parts, a text between two sections.
  const auto values = [](const std::string& Letters, const std::string& Run) {
    return std::vector<std::string>{
        Run + "<![CDATA[a" + Letters + "]]>" + Run,
        Run + Letters,
        "<![CDATA[" + Letters + "]]>" + Run + "<!--" + Letters + "-->" + Run + Letters,
        "<![CDATA[" + Letters + "]]>" + Run + "<![CDATA[b]]>" + Run,
    };
  };
  const std::string blanks = " \t\r\n&#32;\r&#x9;\r\r";
  for (const auto& [encoding, letters] : encodings) {
    // Every place of a piece, then of a block, in the run.
    for (size_t extra = 0; extra < 10; ++extra)
      for (const std::string& run : {std::string(10 + extra, '\r'), std::string(extra, ' ') + blanks})
        for (const std::string& value : values(letters, run)) {
          const std::string bytes = encoded(encoding, document(letters, value));
          TTestTempDir::WriteBytes(dir.File("waiting.xml"), bytes);
          const std::string whole = ReadWholeFlat(bytes);
          ASSERT_TRUE(whole.starts_with("r/  v|")) << whole;
          for (const size_t size : {size_t{1}, size_t{3}, size_t{7}})
            EXPECT_EQ(ReadInPieces(dir.File("waiting.xml"), vxEFV_V1_5, true, size, true), whole)
                << encoding << " " << size << " " << extra << " " << value;
        }
    std::string far;
    while (far.size() < 64 * 1024 - 400) far += letters;
    for (size_t shift = 0; shift < 160; ++shift)
      for (const std::string& value : values(letters, blanks + blanks)) {
        const std::string bytes = encoded(encoding, document(far + std::string(shift, 'c'), value));
        TTestTempDir::WriteBytes(dir.File("waiting.xml"), bytes);
        EXPECT_EQ(ReadInPieces(dir.File("waiting.xml"), vxEFV_V1_5, true, 7, true), ReadWholeFlat(bytes))
            << encoding << " " << shift << " " << value;
      }
    // Not a multiple of a piece: the pieces cut the runs anywhere.
    constexpr size_t Size = (8u << 20) + 12345;
    std::string mixed;
    while (mixed.size() < Size) mixed += " \t\r\n";
    for (const std::string& run : {std::string(Size, '\r'), mixed})
      for (const std::string& value : {run + "<![CDATA[a]]>", "<![CDATA[a]]>" + run}) {
        TTestTempDir::WriteBytes(dir.File("waiting.xml"), encoded(encoding, document(letters, value)));
        std::string read;
        {
          const vxTest::THeapPeak peak;
          read = ReadInPieces(dir.File("waiting.xml"), vxEFV_V1_5, true, TImportReader::DefaultLargeText, true);
          EXPECT_LT(peak.Bytes(), 4u << 20) << encoding << " " << value.substr(0, 2);
        }
        EXPECT_EQ(read, "r/  v|UCS2STR|258|a||0.000000\nr/  w|INT|20|1||0.000000\ninfo: ") << encoding;
      }
  }
}

// A large value with a bad reference and a "]]>" in pieces apart is refused
// for the fault the document read whole names: in one text the "]]>"
// wherever it stands, in texts that a comment, an instruction or a CDATA
// section parts the first text's; the pieces cut at many places (each a
// few times longer than a piece apart).
TEST(ImportReader, AReferenceFaultAndACDataEndInALargeValueAreNamedAsReadWhole) {
  TTestTempDir dir;
  for (const size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{13},
                            size_t{100}, TImportReader::DefaultLargeText}) {
    const std::string large(3 * size + 50, 'x'), run(size + 10, 'a');
    const std::string values[] = {
        "a&bad;b" + large + "]]>c",
        "a]]>b" + large + "&bad;c",
        "a&#0;b" + large + "]]>c",
        "a&#xD800;b" + large + "]]>c",
        "a&b" + large + "]]>c",
        "a&" + run + ";b" + large + "]]>c",
        "a&" + run + large + "]]>c",
        large + "&bad;]]>c",
        large + "&bad;" + large + "]]>" + large + "&#0;",
        "a&bad;b" + large + "<!-- c -->]]>c",
        "a]]>b" + large + "<?p?>&bad;c",
        "a&bad;b" + large + "<![CDATA[x]]>]]>c",
        "a&bad;b<!-- c -->" + large + "&#0;]]>c",
        // Short values, large only for the smallest pieces.
        "&#0;]]>",
        "&#X20;]]><![CDATA[a]]>",
        "<!--c-->&#0;]]>",
    };
    for (const std::string& value : values) {
      const std::string bytes = ValueDocument(value);
      const std::string file = dir.File("faults.xml");
      TTestTempDir::WriteBytes(file, bytes);
      EXPECT_EQ(ReadInPieces(file, vxEFV_V1_5, true, size, true), ReadWholeFlat(bytes))
          << size << " " << value.substr(0, 20);
    }
  }
  // Faults in the values of two properties: read whole, the later one is
  // met first, a fault before, between or after CDATA sections, in each
  // encoding.
  const std::pair<std::string, std::string> pairs[] = {
      {"&#32;&#x9;\n &#13y<![CDATA[a <b> & c]]>&#10; ",
       "&#0032;<!-- c --> <![CDATA[x]]>&!32;<![CDATA[y]]>&#x20;&#65;"},
      {"&#13y<![CDATA[a]]>", "&!32;<![CDATA[y]]>"},
      {"<![CDATA[a]]>&#13y", "<![CDATA[x]]><![CDATA[y]]>&!32;"},
      {"<![CDATA[a]]>&#13y<![CDATA[b]]>", "&bad;"},
      {"&bad;" + std::string(10, 'x'), "<![CDATA[x]]>&#0;<![CDATA[y]]>"},
      {"a&b", "c&d"},
  };
  for (const auto& [first, second] : pairs) {
    for (const std::string encoding : {"UTF-8", "UTF-16", "windows-1252"}) {
      std::string bytes = Document("<Content RootNode=\"/r\"><Property Name=\"a\" DataType=\"UCS2STR\">" + first +
                                   "</Property><Property Name=\"b\" DataType=\"UCS2STR\">" + second +
                                   "</Property></Content>");
      const ustring text = Utf8ToWide(bytes.replace(bytes.find("UTF-8"), 5, encoding));
      if (encoding == "UTF-16") bytes = "\xFF\xFE" + WideToUtf16LE(text);
      if (encoding == "windows-1252") bytes = WideToAnsi(text);
      const std::string file = dir.File("pair.xml");
      TTestTempDir::WriteBytes(file, bytes);
      const std::string whole = ReadWholeFlat(bytes);
      for (size_t size = 1; size <= 8; ++size)
        EXPECT_EQ(ReadInPieces(file, vxEFV_V1_5, true, size, true), whole) << encoding << " " << size << " " << second;
    }
  }
}

// What the import gives for the document in File, read with texts of
// LargeText read apart: its info text or the message it is refused with.
std::string ReadAsImported(const std::string& File, size_t LargeText) {
  ustring infoText;
  try {
    vxImportReading::ReadAsImported(Utf8ToWide(File), infoText, true, [](const TImportReader::TItem&) {}, nullptr,
                                    LargeText);
    return "taken, info: " + Text(infoText);
  } catch (const Exception& error) {
    return Text(error.Message());
  }
}

// Text made of Count times Unit.
std::string Repeated(std::string_view Unit, size_t Count) {
  std::string text;
  text.reserve(Unit.size() * Count);
  for (size_t i = 0; i < Count; ++i) text += Unit;
  return text;
}

// A declaration is held bounded whatever fills it (a filler of short runs
// too, which makes it no declaration), and is refused as read whole.
TEST(ImportReader, ADeclarationIsHeldBoundedWhateverFillsIt) {
  TTestTempDir dir;
  const std::string root = "<k7Document FormatVersion=\"1.5\" Type=\"Default\"></k7Document>";
  for (const std::string_view filler : {"=?", "a=", " '", "1.\"", "?x"}) {
    const std::string fill = Repeated(filler, (8u << 20) / filler.size());
    for (const std::string& bytes : {"<?xml version=\"1.0\" " + fill + "?>" + root,
                                     root + "<?xml version=\"1.0\" " + fill + "?>"}) {
      TTestTempDir::WriteBytes(dir.File("declared.xml"), bytes);
      const std::string whole = ReadWhole(bytes);
      const vxTest::THeapPeak peak;
      EXPECT_EQ(ReadAsImported(dir.File("declared.xml"), TImportReader::DefaultLargeText), whole) << filler;
      EXPECT_LT(peak.Bytes(), 4u << 20) << filler << " " << bytes.substr(0, 30);
    }
  }
}

// Long layout (blanks, comments, processing instructions, blanks in the
// XML declaration) is read in one pass and not held: the reader holds a
// few blocks whatever its length, and reads the document as it reads it
// whole.
TEST(ImportReader, LongLayoutIsReadInOnePassAndNotHeld) {
  TTestTempDir dir;
  constexpr size_t Size = 8u << 20;
  const std::string blanks(Size, ' ');
  const std::string lines = [] {
    std::string text;
    while (text.size() < Size) text += "a line of a long comment or instruction - -\r\n";
    return text;
  }();
  const std::string shortOnes = [] {
    std::string text;
    while (text.size() < Size) text += "  <!-- c -->  <?p x?>\n";
    return text;
  }();
  const std::string text = "a<!--" + lines + "-->b";
  const std::string value = "<Property Name=\"v\" DataType=\"UCS2STR\">" + text + "</Property>";
  const std::string body = "<k7Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/r\">"
                           "<Property Name=\"a\" DataType=\"INT\">1</Property>%<Node Name=\"n\">" + value +
                           "</Node></Content>%</k7Document>";
  // The layout at the places % of the body, and the declaration's.
  const auto document = [&](const std::string& Declared, const std::string& Inside, const std::string& After) {
    std::string text = "<?xml version=\"1.0\"" + Declared + " encoding=\"UTF-8\"?>" + body;
    text.replace(text.find('%'), 1, Inside);
    text.replace(text.find('%'), 1, After);
    return text;
  };
  const std::string documents[] = {
      document(blanks, "", ""),
      document("", blanks, blanks),
      document("", "<!--" + lines + "-->", "<!--" + lines + "-->"),
      document("", "<?pi " + lines + "?>", "<?pi " + lines + "?>"),
      document("?><?pi " + lines + "?>" + blanks + "<?pi", "", ""),
      // A long version, an instruction of a long target, many short
      // comments and instructions in a row.
      document("", "", "").replace(14, 5, "\"1." + std::string(Size, '0') + "\""),
      document("", "<?p" + std::string(Size, 'x') + "?>", "<?p" + std::string(Size, 'x') + "?>"),
      document("", shortOnes, shortOnes),
      // The value beside long layout: blanks around a CDATA section, many
      // short comments and instructions after one.
      document("", "", "").replace(document("", "", "").find(text), text.size(),
                                   "\n" + blanks + "<![CDATA[ab]]>\n" + blanks),
      document("", "", "").replace(document("", "", "").find(text), text.size(), "<![CDATA[ab]]>" + shortOnes),
  };
  for (const std::string& bytes : documents) {
    TTestTempDir::WriteBytes(dir.File("layout.xml"), bytes);
    const std::string whole = ReadWhole(bytes);
    ASSERT_EQ(whole, "taken, info: ") << bytes.substr(0, 200);
    std::string read;
    {
      const vxTest::THeapPeak peak;
      read = ReadInPieces(dir.File("layout.xml"), vxEFV_V1_5, true, TImportReader::DefaultLargeText, true);
      EXPECT_LT(peak.Bytes(), 4u << 20) << bytes.substr(0, 200);
    }
    EXPECT_EQ(read, "r/  a|INT|20|1||0.000000\nr/n/  v|UCS2STR|258|ab||0.000000\ninfo: ") << bytes.substr(0, 200);
  }
  // UTF-16, whose declaration is read in units of two bytes.
  std::string wide = "\xFF\xFE";
  for (const char c : "<?xml version=\"1.0\"" + std::string(Size / 2, ' ') + " encoding=\"UTF-16\"?>" +
                          document("", "", "").substr(document("", "", "").find("?>") + 2))
    wide += std::string{c, '\0'};
  TTestTempDir::WriteBytes(dir.File("wide.xml"), wide);
  const vxTest::THeapPeak peak;
  EXPECT_EQ(ReadAsImported(dir.File("wide.xml")), "taken, info: ");
  EXPECT_LT(peak.Bytes(), 4u << 20);
}

// A large value is held as its text, however it is written: a long run
// that could join what follows (CR, "]") waits no longer than its last
// characters, and a CDATA section is read a piece at a time, so that the
// reader holds such a value as it holds the same text written plainly, in
// UTF-8 and in UTF-16.
TEST(ImportReader, ALargeValueIsHeldAsItsTextHoweverItIsWritten) {
  TTestTempDir dir;
  // Not a power of two: the texts grow alike, whatever pieces they come in.
  constexpr size_t Size = (8u << 20) + 12345;
  bool wide = false;
  const auto peakOf = [&](const std::string& Value) {
    std::string bytes =
        Document("<Content RootNode=\"/r\"><Property Name=\"v\" DataType=\"UCS2STR\">" + Value + "</Property></Content>");
    if (wide) bytes = "\xFF\xFE" + WideToUtf16LE(Utf8ToWide(bytes.replace(bytes.find("UTF-8"), 5, "UTF-16")));
    TTestTempDir::WriteBytes(dir.File("large.xml"), bytes);
    const vxTest::THeapPeak peak;
    EXPECT_EQ(ReadAsImported(dir.File("large.xml"), TImportReader::DefaultLargeText), "taken, info: ");
    return peak.Bytes();
  };
  // Each value beside the plain text it reads as (one holding a CR LF is
  // stored as it reads).
  const std::pair<std::string, std::string> cases[] = {
      {"&#13;\nx" + std::string(Size, '\r') + "y", "&#13;\nx" + std::string(Size, '\n') + "y"},
      {"x" + std::string(Size, ']') + "y", "x" + std::string(Size, 'z') + "y"},
      {"<![CDATA[" + std::string(Size, 'z') + "]]>", std::string(Size, 'z')},
      {"\n  <![CDATA[" + std::string(Size / 2, '<') + "]]><![CDATA[" + std::string(Size / 2, '\r') + "]]>\n",
       std::string(Size / 2, 'z') + std::string(Size / 2, '\n')},
  };
  for (const bool utf16 : {false, true}) {
    wide = utf16;
    for (const auto& [value, plain] : cases)
      EXPECT_LT(peakOf(value), peakOf(plain) + (1u << 20)) << utf16 << " " << value.substr(0, 12);
  }
}

// A reference in a large value that runs on without its ";" is held as a
// short one the parser reads alike: taken where it is a character's with
// leading zeros, else refused with the message and offset of the document
// read whole (which quotes its first bytes), in UTF-8 and UTF-16; and of
// one of 8 MiB only a bounded part is held.
TEST(ImportReader, ALongReferenceInALargeValueIsHeldAsAShortOne) {
  TTestTempDir dir;
  const auto document = [](const std::string& Value, bool Wide) {
    std::string bytes = Document("<Content RootNode=\"/r\"><Property Name=\"v\" DataType=\"UCS2STR\">" + Value +
                                 "</Property></Content>");
    if (Wide) bytes = "\xFF\xFE" + WideToUtf16LE(Utf8ToWide(bytes.replace(bytes.find("UTF-8"), 5, "UTF-16")));
    return bytes;
  };
  const std::string run(300000, 'a'), zeros(300000, '0'), ones(300000, '1');
  const std::string cases[] = {
      "x&" + run,
      "x&" + run + ";y",
      "x&" + run + "&b;y",
      "x&&" + run + ";y",
      "x&" + Repeated("ab\r\n", 75000) + ";y",
      "x&" + run + "]]>" + run + ";y",
      "x&" + run + "]" + run + "]>;y",
      "x&" + run + "]]" + run + ">;y",
      "x&" + run + "<!-- c -->;y",
      "x&#" + zeros + "65;y",
      "x&#x" + zeros + "41;y",
      "x&#x" + zeros + "1F600;y",
      "x&#" + zeros + "0;y",
      "x&#" + zeros,
      "x&#" + zeros + "1114112;y",
      "x&#" + ones + ";y",
      "x&#x" + zeros + "110000;y",
      "x&#" + zeros + "12z" + run + ";y",
      "x&#" + ones + "z;y",
      "x&#X" + zeros + "41;y",
      "x&#x" + zeros + "g;y",
  };
  for (const bool wide : {false, true}) {
    for (const std::string& value : cases) {
      const std::string bytes = document(value, wide);
      TTestTempDir::WriteBytes(dir.File("reference.xml"), bytes);
      const std::string whole = ReadWhole(bytes);
      for (const size_t large : {size_t{1}, size_t{7}, size_t{100}, TImportReader::DefaultLargeText})
        EXPECT_EQ(ReadAsImported(dir.File("reference.xml"), large), whole)
            << wide << " " << large << " " << value.substr(0, 8) << " " << value.substr(value.size() - 8);
    }
  }
  for (const std::string& value : {"x&" + std::string(8u << 20, 'a') + ";y", "x&#" + std::string(8u << 20, '0') + "65;y"}) {
    TTestTempDir::WriteBytes(dir.File("reference.xml"), document(value, false));
    const vxTest::THeapPeak peak;
    ReadAsImported(dir.File("reference.xml"), TImportReader::DefaultLargeText);
    EXPECT_LT(peak.Bytes(), 4u << 20) << value.substr(0, 4);
  }
}

// A document that ends within or just after a large value (a "<" alone,
// after a text or after markup, an end tag, a reference, a CR, a CDATA
// section or a comment cut short), or in a "<" after a text between
// contents, is refused with the message and offset the document read whole
// gives, in UTF-8 and UTF-16, the value read apart in pieces of every size.
TEST(ImportReader, ALargeValueCutByTheDocumentsEndIsRefusedAsReadWhole) {
  TTestTempDir dir;
  const std::string start =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document FormatVersion=\"1.5\" Type=\"Default\">"
      "<Content RootNode=\"/r\"><Property Name=\"v\" DataType=\"UCS2STR\">";
  const std::string ends[] = {
      "<", "\n<", "</", "</Property", "</Property>", "</Property><", "&am", "&#3", "\r", "]]", "<![CDATA[a",
      "<![CDATA[a]]>", "<![CDATA[a]]><", "<![CDATA[a]]> <", "<!-- c", "<!-- c -->", "<!-- c --><", "<?p", "<x",
      "<x/><", "<x/>", "x<!-- c --><", "",
      "</Property></Content>\n<", "</Property></Content><", "</Property></Content><!-- c -->x<",
      "</Property></Content></k7Document>\n<",
  };
  // The value a few times longer than a piece apart.
  for (const size_t large : {size_t{1}, size_t{7}, size_t{100}, TImportReader::DefaultLargeText}) {
    for (const bool wide : {false, true}) {
      for (const std::string& end : ends) {
        std::string bytes = start + std::string(3 * large + 50, 'x') + end;
        if (wide) bytes = "\xFF\xFE" + WideToUtf16LE(Utf8ToWide(bytes.replace(bytes.find("UTF-8"), 5, "UTF-16")));
        TTestTempDir::WriteBytes(dir.File("cut.xml"), bytes);
        EXPECT_EQ(ReadAsImported(dir.File("cut.xml"), large), ReadWhole(bytes))
            << wide << " " << large << " [" << end << "]";
      }
    }
  }
}

// Faults beside and in long layout read apart are refused with the message
// a document read whole is refused with, at the same offset.
TEST(ImportReader, LongLayoutReadApartIsRefusedAsADocumentReadWhole) {
  TTestTempDir dir;
  const std::string root = "<k7Document FormatVersion=\"1.5\" Type=\"Default\">";
  const std::string content = "<Content RootNode=\"/r\"><Property Name=\"a\" DataType=\"INT\">1</Property>";
  const std::string far(200000, ' ');
  const std::string comment = "<!-- a comment - of some length -->", instruction = "<?pi of some length ?>";
  const std::string longName(300000, 'x'), digits(300000, '0');
  std::string nbsps;
  for (size_t i = 0; i < 150000; ++i) nbsps += "\xC2\xA0";
  const std::string cases[] = {
      "<?xml version=\"1.0\"" + far + " encoding=\"UTF-8\"?>" + root + content + "<Property Name=\"b\" <" +
          "</Content></k7Document>",
      "<?xml version=\"1.0\"" + far + " encoding=\"UTF-8\" x=\"1\"?>" + root + "</k7Document>",
      "<?xml version=\"1.0\"" + far + "?>" + root + far + content + far + "<Property Name=\"b\" <</Content></k7Document>",
      root + content + comment + "<Property Name=\"b\" <</Content></k7Document>",
      root + content + instruction + "</Content></k7Document>" + comment + "<x",
      root + content + "<!-- a -- b -->" + comment + "</Content></k7Document>",
      root + content + "<!-- a comment ending with --->" + "</Content></k7Document>",
      root + content + "</Content></k7Document>" + comment + "<!-- never closed",
      root + content + "</Content></k7Document>" + "<?pi never closed",
      comment + instruction + "<?1 a bad target?>" + root + "</k7Document>",
      "<?xml version=\"1.0\"?>" + comment + "<?XmL version=\"1.0\"?>" + root + "</k7Document>",
      root + content + "<Property Name=\"b\" DataType=\"INT\">1<!-- a -- b --></Property></Content></k7Document>",
      root + content + "<Property Name=\"b\" DataType=\"INT\">1" + instruction + "2</Property><x" + far +
          "</Content></k7Document>",
      root + far + "x" + far + "<Content RootNode=\"/r\"/>" + far + "</k7Document>" + far,
      root + "<Content RootNode=\"/r\">" + far,
      root + "<Content RootNode=\"/r\">" + comment + far + "<!-- " + far + "- -" + far,
      // Long targets and declarations: what no name or declaration holds
      // far into them.
      root + content + "<?p" + longName + "\xC3\x97" + longName + " x?></Content></k7Document>",
      root + content + "<?p" + longName + "/" + longName + "?></Content></k7Document>",
      root + content + "<?p" + longName + "\xC3\x97" + longName + "/?></Content></k7Document>",
      root + content + "<?p" + longName + "\xC3\xA9?></Content></k7Document>",
      root + content + "<?XmL" + far + longName + "?></Content></k7Document>",
      root + "</k7Document><?xml version=\"1.0\"" + far + longName + "\xC2\xA0?>",
      root + "</k7Document><?xml version=\"1." + digits + "\"" + far + "?>",
      "<?xml version=\"1." + digits + "x\"?>" + root + "</k7Document>",
      "<?xml version=\"1." + digits + "\" encoding=\"" + longName + "\"?>" + root + "</k7Document>",
      "<?xml version=\"1." + digits + "\" encoding=\"a" + digits + "\"?>" + root + "</k7Document>",
      "<?xml version=\"1.0\"" + nbsps + " encoding=\"UTF-8\"?>" + root + "</k7Document>",
      "<?xml version=\"1.0\" " + std::string(300000, '=') + "?>" + root + "</k7Document>",
      // Fillers of runs of one character each.
      "<?xml version=\"1.0\" " + Repeated("=?", 150000) + "?>" + root + "</k7Document>",
      "<?xml version=\"1.0\"" + Repeated(" \"", 150000) + " encoding=\"UTF-8\"?>" + root + "</k7Document>",
      root + "</k7Document><?xml version=\"1.0\" " + Repeated("a='", 100000) + "?>",
  };
  for (const std::string& bytes : cases) {
    TTestTempDir::WriteBytes(dir.File("apart.xml"), bytes);
    const std::string whole = ReadWhole(bytes);
    for (const size_t large : {size_t{1}, size_t{7}, size_t{100}, TImportReader::DefaultLargeText})
      EXPECT_EQ(ReadAsImported(dir.File("apart.xml"), large), whole) << large << " " << bytes.substr(0, 100);
  }
}

// A document that ends inside a processing instruction of a long target,
// its characters beyond ASCII (names to the parser, or not), is refused
// at the offset the document read whole gives, read apart in pieces of any
// size, in UTF-8 and UTF-16.
TEST(ImportReader, ALongTargetCutByTheEndIsRefusedAsReadWhole) {
  TTestTempDir dir;
  const std::string root = "<k7Document FormatVersion=\"1.5\" Type=\"Default\">";
  const std::string content = "<Content RootNode=\"/r\"><Property Name=\"a\" DataType=\"UCS2STR\">";
  const std::string targets[] = {Repeated("\xC3\xA9", 900), Repeated("\xC3\x97", 900), Repeated("\xC3\xA9\xC3\x97", 450),
                                 "p" + Repeated("\xC3\x97", 900), "p" + Repeated("x\xC3\x97", 600),
                                 Repeated("\xE2\x82\xAC", 600), Repeated("\xF0\x9F\x98\x80", 450)};
  for (const std::string& target : targets) {
    for (const std::string& around : {content + "v</Property><?", content + "v<?", std::string("</Content></k7Document><?")}) {
      for (const bool wide : {false, true}) {
        std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + root + around + target;
        if (around.starts_with("</")) bytes.replace(bytes.find(root) + root.size(), 0, "<Content RootNode=\"/r\"/>");
        if (wide) bytes = "\xFF\xFE" + WideToUtf16LE(Utf8ToWide(bytes.replace(bytes.find("UTF-8"), 5, "UTF-16")));
        TTestTempDir::WriteBytes(dir.File("target.xml"), bytes);
        const std::string whole = ReadWhole(bytes);
        for (const size_t large : {size_t{3}, size_t{7}, size_t{64}, TImportReader::DefaultLargeText})
          EXPECT_EQ(ReadAsImported(dir.File("target.xml"), large), whole)
              << wide << " " << large << " " << around << " " << target.substr(0, 8);
      }
    }
  }
}

// The reader takes the file a block of 64 KiB at a time: a fault, or a
// character of several bytes, at every place of the document just before,
// across and just after a block's end is refused (or taken) as the
// document read whole refuses (or takes) it, with the same message (a
// fault of the syntax at the same offset), in UTF-8 and in ISO-8859-1.
TEST(ImportReader, BlockEndsCutNothingTheDocumentParserChecks) {
  TTestTempDir dir;
  const std::string root = "<k7Document FormatVersion=\"1.5\" Type=\"Default\">";
  const std::string pad = "<Property Name=\"pad\" DataType=\"UCS2STR\">";
  // Each place: the document around the padding and the piece, where the
  // declaration stands as % (blanks pad the document's end, 'p' the rest).
  const std::vector<std::pair<std::string, std::string>> places{
      {"<?xml version=\"1.0\"% ", "?>" + root + "</k7Document>"},
      {"<?xml version=\"1.0\"%?><!--", "-->" + root + "</k7Document>"},
      {"<?xml version=\"1.0\"%?>" + root + "<Content RootNode=\"/r\">" + pad, "</Property></Content></k7Document>"},
      {"<?xml version=\"1.0\"%?>" + root + "<Content RootNode=\"/r\"><Node Name=\"" ,
       "\"/></Content></k7Document>"},
      {"<?xml version=\"1.0\"%?>" + root + "<Content RootNode=\"/r\"><Node Name=\"a\">" + pad +
           "</Property><Node Name=\"b\"/>",
       "</Node></Content></k7Document>"},
      {"<?xml version=\"1.0\"%?>" + root + "<Content RootNode=\"/r\"/><!--", "--><Content RootNode=\"/s\"/></k7Document>"},
      {"<?xml version=\"1.0\"%?>" + root + "<Content RootNode=\"/r\"/>", "</k7Document>"},
      {"<?xml version=\"1.0\"%?>" + root + "<Content RootNode=\"/r\"/></k7Document><!--", "-->"},
      {"<?xml version=\"1.0\"%?>" + root + "<Content RootNode=\"/r\"/></k7Document>", ""},
  };
  const std::vector<std::string> pieces{"\x01", "\xC3", "\xE2\x82\xAC", "&nope;", "--", "&amp;", "<!-- \x01 -->",
                                        "<?pi x?>", "<?1?>", "]]>", "<?xml version='1.0'?>", "</x>", "<!-x", "a<b",
                                        "<b a='1' a='2'/>", "<"};
  for (const char* declaration : {"", " encoding=\"ISO-8859-1\""}) {
    for (const auto& [head, tail] : places) {
      std::string before = head;
      before.replace(before.find('%'), 1, declaration);
      for (const std::string& piece : pieces) {
        for (size_t at = 65536 - 3; at <= 65536 + 1; ++at) {
          const std::string bytes = before + std::string(at - before.size(), tail.empty() ? ' ' : 'p') + piece + tail;
          TTestTempDir::WriteBytes(dir.File("block.xml"), bytes);
          EXPECT_EQ(ReadAsImported(dir.File("block.xml")).substr(0, 100), ReadWhole(bytes).substr(0, 100))
              << declaration << " " << head.substr(head.size() - 20) << " piece " << piece << " at " << at;
        }
      }
    }
  }
}

// Two imports that make the same node or value at once. The other one is a
// session that has made the row and not yet committed: the import's insert
// waits for it, then finds the row taken. The import goes on with the row the
// other made, so both succeed and one row stands. (SQLite lets one writer in
// at a time, so there the second simply finds the row.)
class ConfigImportAtOnce : public ConfigImport {
 protected:
  // Runs the import of File while Other holds the rows Make made, and
  // commits Other once the import waits for it.
  bool ImportWhileOtherMakes(const std::string& File, const std::function<void(TADOConnection&)>& Make) {
    bool imported = false;
    EXPECT_TRUE(Database().WhileOtherSessionHolds(Make, [&] { imported = Import(File); }))
        << "the import never waited for the other session";
    return imported;
  }
};

TEST_P(ConfigImportAtOnce, ANodeOrValueTheOtherMadeMeanwhileIsTakenOver) {
  Write("in.xml", Document("<Content RootNode=\"/varlo\"><Property Name=\"x\" DataType=\"INT\">7</Property>"
                           "</Content>"));
  EXPECT_TRUE(ImportWhileOtherMakes("in.xml", [](TADOConnection& Other) {
    Other.Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                  u"VALUES ('OTHERNODE', '', 'varlo', 'TREE', '')");
  })) << Text(Store->Message.Get());
  EXPECT_EQ(Database().Count(u"KEYNAME = 'varlo'"), 1);
  EXPECT_EQ(Database().Count(u"KEYNAME = 'x' AND PARENTID = 'OTHERNODE'"), 1);
  EXPECT_EQ(Get(u"/varlo", u"x"), u"7");

  Database().Execute(u"DELETE FROM vx_configuration WHERE KEYNAME = 'x'");
  EXPECT_TRUE(ImportWhileOtherMakes("in.xml", [](TADOConnection& Other) {
    Other.Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                  u"VALUES ('OTHERVALUE', 'OTHERNODE', 'x', 'INT', '1')");
  })) << Text(Store->Message.Get());
  EXPECT_EQ(Database().Count(u"KEYNAME = 'x'"), 1);
  EXPECT_EQ(Get(u"/varlo", u"x"), u"7");

  // A node below the root that the other makes while the import makes it
  // with a node and a value below it: those go below the other's node.
  Write("deep.xml", Document("<Content RootNode=\"/varlo\"><Node Name=\"sub\"><Node Name=\"deep\">"
                             "<Property Name=\"y\" DataType=\"INT\">8</Property></Node></Node></Content>"));
  EXPECT_TRUE(ImportWhileOtherMakes("deep.xml", [](TADOConnection& Other) {
    Other.Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                  u"VALUES ('OTHERSUB', 'OTHERNODE', 'sub', 'TREE', '')");
  })) << Text(Store->Message.Get());
  EXPECT_EQ(Database().Count(u"KEYNAME = 'sub'"), 1);
  EXPECT_EQ(Database().Count(u"KEYNAME = 'deep' AND PARENTID = 'OTHERSUB'"), 1);
  EXPECT_EQ(Get(u"/varlo/sub/deep", u"y"), u"8");
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigImportAtOnce, ::testing::Values(TBackend::PostgreSQL), BackendName);

// Another session changes the table's definition between calls of a store
// that keeps its statements prepared (PostgreSQL): a column added or
// dropped leaves every statement of the store as it was; a column whose
// type changes makes the kept statements unfit, and the import's
// transaction runs once more. Every call succeeds, and so does the next.
TEST_P(ConfigImportAtOnce, KeptStatementsOutliveAnotherSessionChangingTheTable) {
  Set(u"/k/sub", u"a", Variant(u"0"));
  const auto round = [&](const std::string& Label, int N) {
    SCOPED_TRACE(Label);
    const std::string value = std::to_string(N);
    Write("in.xml", Document("<Content RootNode=\"/k\"><Property Name=\"v\" DataType=\"UCS2STR\">" + value +
                             "</Property><Node Name=\"sub\"><Property Name=\"a\" DataType=\"UCS2STR\">" + value +
                             "</Property></Node><Node Name=\"n" + value + "\"/></Content>"));
    EXPECT_TRUE(Import("in.xml")) << Text(Store->Message.Get());
    EXPECT_EQ(Store->Message.Get(), u"");
    EXPECT_EQ(Get(u"/k/sub", u"a"), Utf8ToWide(value));
    EXPECT_TRUE(Store->ConfigValueExists(u"/k", u"v")) << Text(Store->Message.Get());
    EXPECT_TRUE(Store->SetConfigValue(u"/k/set" + Utf8ToWide(value), u"s", Variant(N))) << Text(Store->Message.Get());
    EXPECT_EQ(Store->GetConfigValue(u"/k/set" + Utf8ToWide(value), u"s", Variant(-1), false).AsInteger(), N);
  };
  round("before", 1);
  round("kept", 2);
  const char16_t* changes[] = {u"ALTER TABLE vx_configuration ADD COLUMN XTRA3 TEXT",
                               u"ALTER TABLE vx_configuration DROP COLUMN XTRA3",
                               u"ALTER TABLE vx_configuration ALTER COLUMN KEYVALUE TYPE VARCHAR(100000)",
                               u"ALTER TABLE vx_configuration ALTER COLUMN KEYVALUE TYPE TEXT"};
  int n = 3;
  for (const char16_t* change : changes) {
    Database().Execute(change);
    round(Text(change), n++);
    round(Text(change) + " again", n++);
  }
}

}  // namespace

