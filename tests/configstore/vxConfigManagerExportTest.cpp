// The export on both databases: the file and its place, packages and adding
// to them, exclusions and defaults, binary values and dates by format,
// property filters, locked scripts, change information, the progress
// callback, and failures that leave the old file as it was.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "configstore/vxConfigManager.h"
#include "core/vxMD5.h"
#include "core/vxTypesValues.h"
#include "foundation/vxBase64.h"
#include "core/vxStringsIds.h"
#include "foundation/internal/vxScriptTools.h"
#include "platform/time/vxDateUtils.h"
#include "support/vxChildProcess.h"
#include "support/vxPeakMemory.h"
#include "support/vxRaisedMessage.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"
#include "tests/configstore/vxHeapPeak.h"

namespace {

using namespace vxStoreTest;

using vxTest::kAddressSanitizer;

// The most an export may raise the process's peak memory, whatever lies in
// the subtree.
constexpr long kMostGrowthKiB = 16 * 1024;

std::string Text(const ustring& Value) { return WideToUtf8(Value); }

// A written file's text in UTF-8, whether the file is UTF-8 or UTF-16.
std::string FileText(const std::string& Path) {
  const std::string bytes = TTestTempDir::ReadBytes(Path);
  if (!bytes.starts_with("\xFF\xFE")) return bytes;
  std::u16string text((bytes.size() - 2) / 2, u'\0');
  std::memcpy(text.data(), bytes.data() + 2, text.size() * 2);
  return WideToUtf8(text);
}

class ConfigExport : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    Store = OpenStore();
  }
  ustring File(const std::string& Name) const { return Utf8ToWide(Dir.File(Name)); }
  // A value of LargeValueSize bytes (characters to escape and of two to
  // four bytes among its own) as the property v (UCS2STR) of /big, whose
  // node below holds w = 1; its text as the file carries it.
  static constexpr size_t LargeValueSize = 24u << 20;
  std::string PutLargeValue() {
    const std::string piece = "a <value> & \u00E9t\u00E9 \U0001F600 \u4E2D ";
    std::string value, escaped;
    while (value.size() < LargeValueSize) value += piece;
    for (const char c : value) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    Set(u"/big/below", u"w", Variant(1));
    PutRow(u"BIGV", Store->GetParentTreeId(u"/big", false, false).WideStr(), u"v", u"UCS2STR", Utf8ToWide(value));
    return escaped;
  }
  // A row put into the table as it stands, past the store's checks.
  void PutRow(const ustring& Id, const ustring& Parent, const ustring& Name, const ustring& Type,
              const ustring& Value) {
    Database().Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                       u"VALUES (:ID, :PARENT, :NAME, :TYPE, :VALUE)",
                       {{u"ID", Variant(Id)},
                        {u"PARENT", Variant(Parent)},
                        {u"NAME", Variant(Name)},
                        {u"TYPE", Variant(Type)},
                        {u"VALUE", Variant(Value)}});
  }
  void Set(const ustring& Key, const ustring& Name, const Variant& Value) {
    ASSERT_TRUE(Store->SetConfigValue(Key, Name, Value)) << Text(Store->Message.Get());
  }
  void SetTyped(const ustring& Key, const ustring& Name, const Variant& Value, const char16_t* Type) {
    ASSERT_TRUE(Store->SetConfigValue(Key, Name, Value, TDataTypeStr(std::u16string_view(Type))))
        << Text(Store->Message.Get());
  }
  // The node /pairs (its value Mark = 1; its id returned) holding Children
  // child nodes p100001 and on (ids P1 and on) that each hold the node c
  // (P1C...), and below p101200 Many nodes m100001 and on (M1...).
  ustring PutPairs(int Children, int Many) {
    const ustring numbers = u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :MOST) ";
    const ustring insert = u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) ";
    Set(u"/pairs", u"Mark", Variant(1));
    const ustring pairs = Store->GetParentTreeId(u"/pairs", false, false).WideStr();
    Database().Execute(numbers + insert + u"SELECT 'P' || CAST(I AS TEXT), :PARENT, 'p' || CAST(100000 + I AS TEXT), "
                                          u"'TREE', '' FROM N",
                       {{u"MOST", Variant(Children)}, {u"PARENT", Variant(pairs)}});
    Database().Execute(numbers + insert +
                           u"SELECT 'P' || CAST(I AS TEXT) || 'C', 'P' || CAST(I AS TEXT), 'c', 'TREE', '' FROM N",
                       {{u"MOST", Variant(Children)}});
    Database().Execute(numbers + insert + u"SELECT 'M' || CAST(I AS TEXT), 'P1200', 'm' || CAST(100000 + I AS TEXT), "
                                          u"'TREE', '' FROM N",
                       {{u"MOST", Variant(Many)}});
    return pairs;
  }
  bool Export(TExportArguments Arguments) {
    if (Arguments.FileName.empty()) Arguments.FileName = File("out.xml");
    return RunExport(*Store, Arguments);
  }
  // Exports into out.xml, the heap's peak meanwhile under MostBytes; File
  // gets the file's text in UTF-8.
  void ExportWithin(TExportArguments Arguments, size_t MostBytes, std::string& File) {
    const vxTest::THeapPeak peak;
    ASSERT_TRUE(Export(std::move(Arguments))) << Text(Store->Message.Get());
    EXPECT_LT(peak.Bytes(), MostBytes) << peak.Bytes();
    File = FileText(Dir.File("out.xml"));
  }

  TTestTempDir Dir;
  std::unique_ptr<TvxConfigManager> Store;
};

TEST_P(ConfigExport, WritesTheSubtreeInNameOrderIntoAnXmlFileInAFolderItMakes) {
  Set(u"/a/b", u"Port", Variant(25));
  Set(u"/a/b", u"Host", Variant(u"mail"));
  Set(u"/a/b/z", u"On", Variant(true));
  Set(u"/a/b/c%2Fd", u"x", Variant(1.5));
  Set(u"/a/b/c%2Fd/e", u"y", Variant(u"\u00C1\r\nb"));
  const ustring file = File("out/sub/tree.txt");
  std::vector<ustring> visited;
  ASSERT_TRUE(Export({.RootKey = u"a/b/", .FileName = file, .CallBack = [&](const ustring& Key) {
                        visited.push_back(Key);
                      }}))
      << Text(Store->Message.Get());
  EXPECT_EQ(Store->Message.Get(), u"");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("out/sub/tree.txt")));
  EXPECT_EQ(Outline(Dir.File("out/sub/tree.xml")),
            "Content RootNode=/a/b\n"
            "  Property Name=Host DataType=UCS4STR: mail\n"
            "  Property Name=Port DataType=INT: 25\n"
            "  Node Name=c%2Fd\n"
            "    Property Name=x DataType=DOUBLE: 1.50\n"
            "    Node Name=e\n"
            "      Property Name=y DataType=UCS4STR: \u00C1\r\nb\n"
            "  Node Name=z\n"
            "    Property Name=On DataType=BOOLEAN: True\n");
  EXPECT_EQ(visited, (std::vector<ustring>{u"/a/b", u"/a/b/c%2Fd", u"/a/b/c%2Fd/e", u"/a/b/z"}));
  // The document element: a plain export of format 1.5.
  TXMLDocument doc;
  doc.LoadFromXML(TTestTempDir::ReadBytes(Dir.File("out/sub/tree.xml")));
  EXPECT_EQ(doc.DocumentElement().NodeName(), u"k7Document");
  EXPECT_EQ(doc.DocumentElement().Attributes(),
            (std::vector<TXMLAttribute>{{u"FormatVersion", u"1.5"}, {u"Type", u"Default"}}));

  // Without subnodes, the node's own properties alone.
  ASSERT_TRUE(Export({.RootKey = u"/a/b", .SubNodes = false}));
  EXPECT_EQ(Outline(Dir.File("out.xml")),
            "Content RootNode=/a/b\n"
            "  Property Name=Host DataType=UCS4STR: mail\n"
            "  Property Name=Port DataType=INT: 25\n");
}

TEST_P(ConfigExport, APackageIsAddedToUnlessOverwrittenAndAPlainExportAlwaysReplaces) {
  Set(u"/p/one", u"v", Variant(1));
  Set(u"/p/two", u"v", Variant(2));
  const std::vector<ustring> changing = {u"PackageDate", u"PackageId", u"Hash"};
  ASSERT_TRUE(Export({.RootKey = u"/p/one", .AsPackage = true, .PackageName = u"Pkg", .PackageVersion = u"1.2.0.0",
                      .InfoText = u"About\r\nit", .InfoTextType = vxPDT_MarkDown, .ReleaseRequired = u"5.0.0.0"}))
      << Text(Store->Message.Get());
  const Tk7PackageInformation first = Store->GetPackageInformation(File("out.xml"));
  EXPECT_EQ(Store->Message.Get(), u"");
  EXPECT_TRUE(first.IsPackage);
  EXPECT_EQ(first.Name, u"Pkg");
  EXPECT_EQ(first.Description, u"About\r\nit");
  EXPECT_EQ(first.DescriptionType, vxPDT_MarkDown);
  EXPECT_EQ(first.ReleaseRequired, (TvxVersion{5, 0, 0, 0}));
  EXPECT_FALSE(TvxConfigManager::IsTIdStringEmpty(first.Hash));
  EXPECT_LT(std::abs(first.Date - vxRuntime::Now()), 1.0 / 24);

  // Added to: the header, the Info and the first Hash stay.
  ASSERT_TRUE(Export({.RootKey = u"/p/two", .AsPackage = true, .PackageName = u"Other", .PackageVersion = u"9",
                      .InfoText = u"ignored"}));
  const Tk7PackageInformation second = Store->GetPackageInformation(File("out.xml"));
  EXPECT_EQ(second.Name, u"Pkg");
  EXPECT_EQ(second.Hash, first.Hash);
  EXPECT_EQ(second.Id, first.Id);
  EXPECT_EQ(Outline(Dir.File("out.xml"), changing),
            "Info Contains=MarkDown: About\r\nit\n"
            "Content RootNode=/p/one\n"
            "  Property Name=v DataType=INT: 1\n"
            "Content RootNode=/p/two\n"
            "  Property Name=v DataType=INT: 2\n");

  // Overwritten: a new package of its own.
  ASSERT_TRUE(Export({.RootKey = u"/p/two", .AsPackage = true, .PackageName = u"Other", .PackageVersion = u"9",
                      .OverwritePackage = true}));
  const Tk7PackageInformation third = Store->GetPackageInformation(File("out.xml"));
  EXPECT_EQ(Store->Message.Get(), u"");
  EXPECT_EQ(third.Name, u"Other");
  EXPECT_NE(third.Id, first.Id);
  EXPECT_EQ(Outline(Dir.File("out.xml"), changing), "Content RootNode=/p/two\n  Property Name=v DataType=INT: 2\n");

  // A plain export replaces a package file that stands there.
  ASSERT_TRUE(Export({.RootKey = u"/p/one"}));
  EXPECT_EQ(Outline(Dir.File("out.xml")), "Content RootNode=/p/one\n  Property Name=v DataType=INT: 1\n");
  EXPECT_FALSE(Store->GetPackageInformation(File("out.xml")).IsPackage);
}

TEST_P(ConfigExport, ExclusionsIgnoreLetterCaseAndDefaultsReplaceValues) {
  Set(u"/varlo/Software/X", u"Password", Variant(u"secret"));
  Set(u"/varlo/Software/X", u"Passwords", Variant(u"kept"));
  Set(u"/varlo/Software/X", u"Port", Variant(25));
  Set(u"/varlo/Software/X", u"Host", Variant(u"mail.example.com"));
  Set(u"/varlo/Software/X/Cache", u"Size", Variant(5));
  Set(u"/varlo/Software/X/Kept", u"Size", Variant(6));
  Set(u"/varlo/Scripts/S", u"Redirect", Variant(u"/elsewhere"));
  Set(u"/varlo/Scripts/S", u"Script", Variant(u"print 1"));
  Set(u"/varlo/Software/X", u"Redirect", Variant(u"stays outside the scripts"));
  const ustring exclusions = u"/varlo/Classes/Behaviour/Export/Exclusions";
  Set(exclusions, u"/VARLO/software/x/password", Variant(u""));
  Set(exclusions, u"/varlo/Software/X/cache/", Variant(u""));
  const ustring defaults = u"/varlo/Classes/Behaviour/Export/Defaults";
  Set(defaults, u"/varlo/software/X/port", Variant(u"587"));  // a text in place of a number
  Set(defaults, u"/varlo/Software/X/Password", Variant(u"default password"));  // excluded: no effect

  ASSERT_TRUE(Export({.RootKey = u"/varlo/Software"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")),
            "Content RootNode=/varlo/Software\n"
            "  Node Name=X\n"
            "    Property Name=Host DataType=UCS4STR: mail.example.com\n"
            "    Property Name=Passwords DataType=UCS4STR: kept\n"
            "    Property Name=Port DataType=UCS4STR: 587\n"
            "    Property Name=Redirect DataType=UCS4STR: stays outside the scripts\n"
            "    Node Name=Kept\n"
            "      Property Name=Size DataType=INT: 6\n");
  ASSERT_TRUE(Export({.RootKey = u"/varlo/Scripts"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")),
            "Content RootNode=/varlo/Scripts\n"
            "  Node Name=S\n"
            "    Property Name=Script DataType=UCS4STR: print 1\n");
  // The exported node itself may be excluded: an empty Content.
  ASSERT_TRUE(Export({.RootKey = u"/varlo/Software/X/Cache"}));
  EXPECT_EQ(Outline(Dir.File("out.xml")), "Content RootNode=/varlo/Software/X/Cache\n");
}

TEST_P(ConfigExport, BinaryValuesAndDatesByFormatVersion) {
  SetTyped(u"/b", u"abc", Variant(u"YWJj"), u"BINARY");
  SetTyped(u"/b", u"empty", Variant(u""), u"BINARY");
  Set(u"/b", u"when", Variant::FromDate(vxRuntime::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0)));
  Set(u"/b", u"\u00C1", Variant(u"\u00C1"));
  ASSERT_TRUE(Export({.RootKey = u"/b"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")),
            "Content RootNode=/b\n"
            "  Property Name=abc DataType=BINARY Compressed=true: eNpjZmBgSExKBgACZgEq\n"
            "  Property Name=empty DataType=BINARY\n"
            "  Property Name=when DataType=DATE: 2024-02-29 13:14:15\n"
            "  Property Name=\u00C1 DataType=UCS4STR: \u00C1\n");
  ASSERT_TRUE(Export({.RootKey = u"/b", .FormatVersion = vxEFV_V1_2}));
  EXPECT_EQ(Outline(Dir.File("out.xml")),
            "Content RootNode=/b\n"
            "  Property Name=abc DataType=BINARY: YWJj\n"
            "  Property Name=empty DataType=BINARY\n"
            "  Property Name=when DataType=DATE: 000B4681h02D72858h\n"
            "  Property Name=\u00C3\u0081 DataType=UCS4STR: \u00C3\u0081\n");
}

TEST_P(ConfigExport, APropertyFilterMarksEveryElementIncomplete) {
  Set(u"/f", u"Port", Variant(25));
  Set(u"/f", u"Host", Variant(u"h"));
  Set(u"/f/g", u"port", Variant(26));
  TStringList none;
  ASSERT_TRUE(Export({.RootKey = u"/f", .ValidProperties = &none}));
  EXPECT_EQ(Outline(Dir.File("out.xml")), "Content RootNode=/f Complete=false\n  Node Name=g Complete=false\n");
  TStringList port;
  port.Add(u"PORT");  // the list's own lookup ignores letter case
  ASSERT_TRUE(Export({.RootKey = u"/f", .ValidProperties = &port}));
  EXPECT_EQ(Outline(Dir.File("out.xml")),
            "Content RootNode=/f Complete=false\n"
            "  Property Name=Port DataType=INT: 25\n"
            "  Node Name=g Complete=false\n"
            "    Property Name=port DataType=INT: 26\n");
}

TEST_P(ConfigExport, ScriptsLoseTheirEditingStateAndAreLockedInTheFileOnly) {
  const ustring open = u"/varlo/Scripts/Open", locked = u"/varlo/scripts/Locked";
  Set(open, u"Script", Variant(u"print 1"));
  Set(open, u"Secured", Variant(false));
  for (const char16_t* name : {u"ScriptBackup", u"LockDate", u"LockUser", u"markers"}) Set(open, name, Variant(u"x"));
  Set(locked, u"Script", Variant(u"already locked"));
  Set(locked, u"Secured", Variant(true));
  Set(u"/varlo/Software/S", u"Script", Variant(u"no script node"));
  Set(u"/varlo/Software/S", u"LockUser", Variant(u"stays"));

  ASSERT_TRUE(Export({.RootKey = u"/varlo", .PWProtectScripts = true, .ScriptPassword = "pw"}))
      << Text(Store->Message.Get());
  TXMLDocument doc;
  doc.LoadFromXML(TTestTempDir::ReadBytes(Dir.File("out.xml")));
  Tk7PackageInformation info;
  ASSERT_EQ(vxExportDocument::ReadHeader(doc, info), vxExportDocument::THeaderState::Read);
  ustring ignored;
  const auto items = vxExportDocument::ReadContent(vxExportDocument::ContentElements(doc).at(0), u"varlo/",
                                                   info.FormatVersion, vxExportDocument::TPropertyReading::Values,
                                                   ignored);
  std::map<ustring, std::vector<vxExportDocument::TDocumentProperty>> byKey;
  for (const auto& item : items) byKey[item.Key] = item.Properties;
  const auto& openProps = byKey[u"varlo/Scripts/Open/"];
  ASSERT_EQ(openProps.size(), 2u);
  EXPECT_EQ(openProps[0].Name, u"Script");
  EXPECT_EQ(openProps[0].DataType, u"STRING");
  const std::string lockedText = WideToAnsi(openProps[0].Value.AsString());
  EXPECT_TRUE(vxInternal::TvxScriptTools::VerifySecuredScript(lockedText));
  EXPECT_EQ(vxInternal::TvxScriptTools::GetScriptPassword(lockedText), TvxMD5::GetMD5FromString("pw"));
  EXPECT_EQ(vxInternal::TvxScriptTools::UnlockScript(lockedText, true), "print 1");
  EXPECT_EQ(openProps[1].Name, u"Secured");
  EXPECT_EQ(openProps[1].DataType, u"BOOLEAN");
  EXPECT_TRUE(openProps[1].Value.AsBoolean());
  const auto& lockedProps = byKey[u"varlo/scripts/Locked/"];
  ASSERT_EQ(lockedProps.size(), 2u);
  EXPECT_EQ(lockedProps[0].Value.AsString(), u"already locked");
  EXPECT_EQ(byKey[u"varlo/Software/S/"].size(), 2u);
  // The store keeps the open script as it was.
  EXPECT_EQ(Store->GetConfigValue(open, u"Script", Variant(), false).AsString(), u"print 1");
  EXPECT_FALSE(Store->GetConfigValue(open, u"Secured", Variant(), false).AsBoolean());
  EXPECT_TRUE(Store->ConfigValueExists(open, u"ScriptBackup"));
}

TEST_P(ConfigExport, ChangeInformationOnRequestAndInFormatsFromVersion13) {
  Store->TrackChanges = true;
  Store->Username = u"admin@example.com";
  SetTyped(u"/c", u"tracked", Variant(u"t"), u"UCS2STR");
  Store->TrackChanges = false;
  Set(u"/c", u"untracked", Variant(u"u"));
  ASSERT_TRUE(Export({.RootKey = u"/c", .IncludeChangeInfos = true}));
  const std::string outline = Outline(Dir.File("out.xml"));
  const size_t user = outline.find("Property Name=tracked DataType=UCS2STR User=admin@example.com Date=");
  EXPECT_NE(user, std::string::npos) << outline;
  EXPECT_NE(outline.find("Property Name=untracked DataType=UCS4STR: u\n"), std::string::npos) << outline;
  ASSERT_TRUE(Export({.RootKey = u"/c", .IncludeChangeInfos = true, .FormatVersion = vxEFV_V1_2}));
  EXPECT_EQ(Outline(Dir.File("out.xml")),
            "Content RootNode=/c\n"
            "  Property Name=tracked DataType=UCS2STR: t\n"
            "  Property Name=untracked DataType=UCS4STR: u\n");
}

TEST_P(ConfigExport, AFailedExportLeavesTheOldFileAndNothingBeside) {
  Set(u"/e", u"good", Variant(u"fine"));
  ASSERT_TRUE(Export({.RootKey = u"/e"}));
  const std::string before = TTestTempDir::ReadBytes(Dir.File("out.xml"));
  Set(u"/e", u"bad", Variant(u"a\u0001b"));
  EXPECT_FALSE(Export({.RootKey = u"/e"}));
  EXPECT_EQ(Text(Store->Message.Get()),
            "property bad of /e: a character outside the XML ranges in a text");
  EXPECT_EQ(TTestTempDir::ReadBytes(Dir.File("out.xml")), before);
  EXPECT_EQ(Dir.Listing(), "out.xml;");
  // With RaiseExceptions the failure is raised.
  Store->RaiseExceptions = true;
  EXPECT_EQ(vxTest::RaisedMessage([&] { Export({.RootKey = u"/e"}); }),
            "property bad of /e: a character outside the XML ranges in a text");
  Store->RaiseExceptions = false;

  // A file in the target's place that cannot be replaced: a folder.
  std::filesystem::create_directories(Dir.File("taken.xml"));
  Set(u"/e", u"bad", Variant(u"b"));
  EXPECT_FALSE(Export({.RootKey = u"/e", .FileName = File("taken.txt")}));
  EXPECT_EQ(Text(Store->Message.Get()), "file " + Dir.File("taken.xml") + " is in use");
  // Adding to a file that is no export document.
  TTestTempDir::WriteBytes(Dir.File("foreign.xml"), "<html/>");
  EXPECT_FALSE(Export({.RootKey = u"/e", .FileName = File("foreign.xml"), .AsPackage = true}));
  EXPECT_EQ(Text(Store->Message.Get()), "Unknown XML filetype!");
  EXPECT_EQ(TTestTempDir::ReadBytes(Dir.File("foreign.xml")), "<html/>");
  // A read-only file is replaced, as a deletion would have done.
  std::filesystem::permissions(Dir.File("out.xml"), std::filesystem::perms::owner_read);
  ASSERT_TRUE(Export({.RootKey = u"/e"})) << Text(Store->Message.Get());
  EXPECT_NE(TTestTempDir::ReadBytes(Dir.File("out.xml")), before);
}

// A write that fails (here at a file-size limit) names its own error,
// whether a file stood in the target's place (which then stays as it was)
// or not. The export runs in a child process that the limit is set for.
TEST_P(ConfigExport, AFailedWriteNamesItsErrorWhetherOrNotAFileStoodThere) {
  Set(u"/s", u"v", Variant(u"small"));
  ASSERT_TRUE(Export({.RootKey = u"/s", .FileName = File("S.xml")})) << Text(Store->Message.Get());
  const std::string before = TTestTempDir::ReadBytes(Dir.File("S.xml"));
  Set(u"/s", u"v", Variant(ustring(300000, u'x')));
  const ustring connection = Database().ConnectionString();
  const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
    TvxConfigManager store(false, connection, u"vx_configuration");
    // Everything the export reads is there before the limit is set.
    if (!RunExport(store, {.RootKey = u"/s", .FileName = File("warm.xml")})) return std::string("warm-up failed");
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
    std::string messages;
    for (const char* name : {"S.xml", "New.xml"}) {
      messages += RunExport(store, {.RootKey = u"/s", .FileName = File(name)}) ? "written" : Text(store.Message.Get());
      messages += "\n";
    }
    return messages;
  });
  ASSERT_EQ(output.ExitCode, 0) << output.Text;
  EXPECT_EQ(output.Text, "cannot write file " + Dir.File("S.xml") + " (File too large)\ncannot write file " +
                             Dir.File("New.xml") + " (File too large)\n");
  EXPECT_EQ(TTestTempDir::ReadBytes(Dir.File("S.xml")), before);
  EXPECT_EQ(Dir.Listing(), "S.xml;warm.xml;");
}

TEST_P(ConfigExport, UTF16FilesAndTheExportedKeyInAnyForm) {
  Set(u"/u/\u00C4", u"\u00D6", Variant(u"\U0001F600"));
  ASSERT_TRUE(Export({.RootKey = u" u/ ", .Encoding = vxCE_UTF16}));
  const std::string bytes = TTestTempDir::ReadBytes(Dir.File("out.xml"));
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Outline(Dir.File("out.xml")),
            "Content RootNode=/u\n  Node Name=\u00C4\n    Property Name=\u00D6 DataType=UCS4STR: \U0001F600\n");
}

// A subtree that makes up much of the table is read by one scan on SQLite,
// a small part of a large table by walking it: both give the same document
// and the same node list, and a circle of parent ids fails either way.
TEST_P(ConfigExport, ASubtreeReadsAlikeScannedOrWalked) {
  for (int n = 0; n < 80; ++n) {
    const ustring key = u"/w/n" + Utf8ToWide(std::to_string(n % 7)) + u"/m" + Utf8ToWide(std::to_string(n));
    Set(key, u"Text", Variant(u"value " + Utf8ToWide(std::to_string(n))));
    Set(key, u"Number", Variant(n));
  }
  Set(u"/w", u"When", Variant::FromDate(vxRuntime::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0)));
  const auto read = [&](const std::string& Name, TConfigNodes& Nodes) {
    EXPECT_TRUE(Export({.RootKey = u"/w", .FileName = File(Name)})) << Text(Store->Message.Get());
    EXPECT_TRUE(Store->GetRecursiveChildNodes(u"/w", Nodes, true, true, false)) << Text(Store->Message.Get());
  };
  TConfigNodes scanned, walked;
  read("scanned.xml", scanned);
  // Rows elsewhere make the subtree a small part of the table.
  Database().Execute(u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 6000) "
                     u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                     u"SELECT 'FILL' || I, 'ELSEWHERE', 'f' || I, 'INT', '1' FROM N");
  read("walked.xml", walked);
  EXPECT_EQ(TTestTempDir::ReadBytes(Dir.File("scanned.xml")), TTestTempDir::ReadBytes(Dir.File("walked.xml")));
  ASSERT_EQ(scanned.size(), walked.size());
  ASSERT_EQ(scanned.size(), 87u);
  for (size_t i = 0; i < scanned.size(); ++i) {
    EXPECT_EQ(scanned[i].Key, walked[i].Key);
    EXPECT_EQ(scanned[i].Id, walked[i].Id);
  }
  EXPECT_NE(Outline(Dir.File("walked.xml")).find("    Node Name=m79\n      Property Name=Number DataType=INT: 79\n"),
            std::string::npos);


  // A table of another program's, without a primary key, holding an id
  // twice in a circle, alone and among many rows: the export fails.
  Database().Execute(
      u"CREATE TABLE foreign_cfg (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), DIMENSION VARCHAR(255), "
      u"DATATYPE VARCHAR(8), KEYVALUE TEXT, CHANGEUSER VARCHAR(255), CHANGEDATE TIMESTAMP)");
  Database().Execute(
      u"INSERT INTO foreign_cfg (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('R', '', 'r', 'TREE', ''), "
      u"('X', 'R', 'x', 'TREE', ''), ('Y', 'X', 'y', 'TREE', ''), ('X', 'Y', 'x', 'TREE', ''), "
      u"('V', 'X', 'v', 'INT', '1')");
  auto foreign = OpenStore(false, u"foreign_cfg");
  for (const bool large : {false, true}) {
    if (large)
      Database().Execute(u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 6000) "
                         u"INSERT INTO foreign_cfg (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                         u"SELECT 'FILL' || I, 'ELSEWHERE', 'f' || I, 'INT', '1' FROM N");
    EXPECT_FALSE(RunExport(*foreign, {.RootKey = u"/r", .FileName = File("circle.xml")})) << large;
    EXPECT_NE(foreign->Message.Get().find(u"run in a circle"), ustring::npos) << Text(foreign->Message.Get());
    EXPECT_FALSE(std::filesystem::exists(Dir.File("circle.xml")));
  }
}

// Each stored text is written as its type reads and writes it, whether the
// streamed export takes the text as stored or reads it as the type: the
// shortest decimal of an integer, "True" or "False", the date form, a text
// as it is; trimmed names and types.
TEST_P(ConfigExport, StoredTextsAreWrittenAsTheirTypeReadsAndWritesThem) {
  Set(u"/t", u"Mark", Variant(1));
  const ustring parent = Store->GetParentTreeId(u"/t", false, false).WideStr();
  const std::vector<const char16_t*> types{u"INT",     u"SMALLINT", u"INT64", u"BYTE",     u"BOOLEAN", u"UCS2STR",
                                           u"STRING",  u"EMPTY",    u"NOSUCH", u"FLOAT",   u"DATE",    u"CURRENCY",
                                           u" INT  "};
  const std::vector<const char16_t*> texts{
      u"4711", u"-4711", u"0",     u"-0",    u"0042",  u"+5",   u" 5",   u"",  u"True", u"true", u"False",
      u"FALSE", u"1",    u"abc",   u"x&<y",  u"999999999999999999", u"-999999999999999999", u"9999999999999999999",
      u"12345678901234567890", u"2024-02-29 13:14:15", u"2024-02-29 00:00:00", u"1.50", u"\u00E9t\u00E9",
      u"2023-02-29 13:14:15", u"2024-04-31 10:00:00", u"2024-12-31 24:00:00", u"2024-12-31 23:60:00",
      u"1900-01-01 00:00:01", u"9999-12-31 23:59:59", u"1899-12-30 10:00:00", u"2000-02-29 12:00:00",
      u"2100-02-29 12:00:00", u"2024-1-31 10:00:00", u"2024-01-31 10:00:00.5", u"2024-01-31T10:00:00",
      u"2024-01-31 10:00", u"2024-01-31", u"10:00:00", u"0001-01-01 10:00:00"};
  std::string expected = "Content RootNode=/t\n";
  int row = 0;
  for (const char16_t* type : types) {
    for (const char16_t* text : texts) {
      const std::string number = std::to_string(1000 + row++);
      const ustring name = u" v" + Utf8ToWide(number) + u" ";
      PutRow(u"TYPED" + Utf8ToWide(number), parent, name, type, text);
      const ustring trimmedType = TvxConfigManager::TrimKey(type);
      const ustring written = TvxTypes::VarToStrExt(TvxTypes::StrToVarExt(text, trimmedType));
      expected += "  Property Name=v" + number + " DataType=" + Text(trimmedType) +
                  (written.empty() ? "" : ": " + Text(written)) + "\n";
    }
  }
  // The stored names begin with a blank, so they come first.
  expected += "  Property Name=Mark DataType=INT: 1\n";
  ASSERT_TRUE(Export({.RootKey = u"/t"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), expected);
}

// A Content element written as the rows come (into a new file) holds the
// same bytes as one built (added to a package file), whatever its texts:
// XML's own characters, tabs and line breaks, characters of two to four
// bytes in UTF-8, names that are trimmed, values read and written as their
// type, change users, exclusions and defaults of some nodes beside others
// whose paths begin alike.
TEST_P(ConfigExport, AContentWrittenAsTheRowsComeIsTheContentBuilt) {
  Store->TrackChanges = true;
  Store->Username = u"dom\\user & \"co\" <\u00E9\U0001F600>";
  Set(u"/e", u"plain", Variant(u"a & b < c > d \"q\" 'x'"));
  Set(u"/e", u"lines", Variant(u"x\ty\r\nz\n"));
  Set(u"/e", u"\u00E9t\u00E9 \u4E2D", Variant(u"\U0001F600\uE000\uFFFD\u0080"));
  Set(u"/e", u"ratio", Variant(1.5));
  Set(u"/e", u"count", Variant(25));
  Set(u"/e", u"on", Variant(true));
  Set(u"/e", u"when", Variant::FromDate(vxRuntime::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0)));
  Set(u"/e", u"empty", Variant(u""));
  SetTyped(u"/e", u"bin", Variant(u"YWJj"), u"BINARY");
  Set(u"/e", u"bytes \u0081\u00FF", Variant(u"\u0081\u008D\u00FF\u20AC"));
  Set(u"/e/ab", u"P", Variant(u"kept"));
  Set(u"/e/a", u"P", Variant(u"excluded"));
  Set(u"/e/a", u"Q", Variant(u"replaced"));
  Set(u"/e/a", u"x/y", Variant(u"excluded by its path"));
  Set(u"/e/a", u"R", Variant(u"kept"));
  Store->TrackChanges = false;
  const ustring parent = Store->GetParentTreeId(u"/e", false, false).WideStr();
  for (const auto& [id, name] : {std::pair{u"SPACED1", u"trailing\u3000"}, {u"SPACED2", u" leading"}})
    Database().Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE, CHANGEUSER) "
                       u"VALUES (:ID, :PARENTID, :KEYNAME, 'UCS2STR', 'v', ' someone ')",
                       {{u"ID", Variant(ustring(id))},
                        {u"PARENTID", Variant(parent)},
                        {u"KEYNAME", Variant(ustring(name))}});
  Set(u"/varlo/Classes/Behaviour/Export/Exclusions", u"/e/a/P", Variant(u""));
  Set(u"/varlo/Classes/Behaviour/Export/Exclusions", u"/E/A/X/Y", Variant(u""));
  Set(u"/varlo/Classes/Behaviour/Export/Defaults", u"/e/a/q", Variant(u"default"));

  const auto content = [](const std::string& Document, size_t Which) {
    size_t begin = 0;
    for (size_t i = 0; i <= Which; ++i) begin = Document.find("<Content", i == 0 ? 0 : begin + 1);
    const size_t end = Document.find("</Content>", begin);
    return begin == std::string::npos || end == std::string::npos ? std::string() : Document.substr(begin, end - begin);
  };
  // Format 1.2 in both encodings: the legacy form of names and values,
  // dates as stamps, binary values as stored.
  for (const auto& [format, encoding] : {std::pair{vxEFV_V1_2, vxCE_UTF8}, {vxEFV_V1_2, vxCE_UTF16}}) {
    const TExportArguments package{.RootKey = u"/e", .FileName = File("package.xml"), .AsPackage = true,
                                   .PackageName = u"P", .PackageVersion = u"1", .Encoding = encoding,
                                   .IncludeChangeInfos = true, .FormatVersion = format};
    TExportArguments fresh = package;
    fresh.OverwritePackage = true;
    ASSERT_TRUE(RunExport(*Store, fresh)) << Text(Store->Message.Get());
    const std::string written = FileText(Dir.File("package.xml"));
    ASSERT_TRUE(RunExport(*Store, package)) << Text(Store->Message.Get());
    EXPECT_EQ(content(written, 0), content(FileText(Dir.File("package.xml")), 1)) << encoding;
  }
  for (const bool changes : {false, true}) {
    const TExportArguments package{.RootKey = u"/e", .FileName = File("package.xml"), .AsPackage = true,
                                   .PackageName = u"P", .PackageVersion = u"1", .IncludeChangeInfos = changes};
    TExportArguments fresh = package;
    fresh.OverwritePackage = true;
    ASSERT_TRUE(RunExport(*Store, fresh)) << Text(Store->Message.Get());
    const std::string written = TTestTempDir::ReadBytes(Dir.File("package.xml"));
    ASSERT_TRUE(RunExport(*Store, package)) << Text(Store->Message.Get());
    const std::string built = content(TTestTempDir::ReadBytes(Dir.File("package.xml")), 1);
    EXPECT_EQ(content(written, 0), built) << changes;
    for (const char* part : {"&amp; b &lt; c &gt; d \"q\" 'x'</Property>", "x\ty&#13;\nz\n</Property>",
                             "Name=\"trailing\xE3\x80\x80\"", "Name=\"leading\"", "<Property Name=\"Q\" DataType=\"UCS4STR\"",
                             ">default</Property>", "<Property Name=\"R\"", ">kept</Property>",
                             "<Property Name=\"ratio\" DataType=\"DOUBLE\"", ">1.50</Property>"})
      EXPECT_NE(built.find(part), std::string::npos) << part << "\n" << built;
    for (const char* part : {"excluded", "replaced"}) EXPECT_EQ(built.find(part), std::string::npos) << part;
    EXPECT_EQ(built.find("User=\"dom\\user &amp; &quot;co&quot; &lt;\xC3\xA9\xF0\x9F\x98\x80>\" Date=\"") !=
                  std::string::npos,
              changes)
        << built;
    EXPECT_EQ(built.find("User=\"someone\"") != std::string::npos, changes) << built;
  }
}

// Names come in the order of their UTF-16 code units on either database, in
// one pass (each node reported once): characters beyond U+FFFF, U+10FFFF
// itself among them, before those from U+E000 on, also where the names
// part after a common beginning.
TEST_P(ConfigExport, NamesComeInCodeUnitOrderInOnePass) {
  const std::vector<ustring> names{u"a",          u"a\U0001F600", u"a\uE000",         u"\u00E9",
                                   u"\uD7FF",     u"\U0001F600",  u"\U0010FFFF",       u"\U0010FFFF\uF000",
                                   u"\uE000",     u"\uEFFF",      u"\uF000",           u"\uFFFD"};
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    Set(u"/o", *name, Variant(1));
    Set(u"/o/" + *name, *name, Variant(2));
  }
  std::vector<ustring> visited;
  ASSERT_TRUE(Export({.RootKey = u"/o", .CallBack = [&](const ustring& Key) { visited.push_back(Key); }}))
      << Text(Store->Message.Get());
  std::string outline = "Content RootNode=/o\n";
  std::vector<ustring> keys{u"/o"};
  for (const ustring& name : names) outline += "  Property Name=" + Text(name) + " DataType=INT: 1\n";
  for (const ustring& name : names) {
    outline += "  Node Name=" + Text(name) + "\n    Property Name=" + Text(name) + " DataType=INT: 2\n";
    keys.push_back(u"/o/" + name);
  }
  EXPECT_EQ(Outline(Dir.File("out.xml")), outline);
  EXPECT_EQ(visited, keys);
  // The node alone: its values in the same order, the node reported once.
  visited.clear();
  ASSERT_TRUE(Export({.RootKey = u"/o", .SubNodes = false, .CallBack = [&](const ustring& Key) { visited.push_back(Key); }}))
      << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), outline.substr(0, outline.find("  Node ")));
  EXPECT_EQ(visited, std::vector<ustring>{u"/o"});
}

// Where the order of two names by code points is not theirs by code units
// deep in a subtree, after many nodes went by (PostgreSQL reads the subtree
// again then), every node is named to the callback once: those before the
// pair, the pair's own and those after it, their subtrees with them.
TEST_P(ConfigExport, EveryNodeIsNamedOnceWhereTwoNamesMeetInAnotherOrder) {
  std::vector<ustring> keys{u"/n"};
  std::string outline = "Content RootNode=/n\n";
  const auto node = [&](const ustring& Key, int Depth) {
    Set(Key, u"v", Variant(Depth));
    keys.push_back(Key);
    const ustring name = Key.substr(Key.rfind(u'/') + 1);
    const std::string indent(2 * static_cast<size_t>(Depth), ' ');
    outline += indent + "Node Name=" + Text(name) + "\n" + indent + "  Property Name=v DataType=INT: " +
               std::to_string(Depth) + "\n";
  };
  for (int i = 0; i < 50; ++i) {
    const ustring name = u"a" + Utf8ToWide(std::to_string(10 + i));
    node(u"/n/" + name, 1);
    node(u"/n/" + name + u"/x", 2);
  }
  node(u"/n/b", 1);
  node(u"/n/b/\U0001F600", 2);
  node(u"/n/b/\U0001F600/in", 3);
  node(u"/n/b/\uE000", 2);
  node(u"/n/b/\uE000/in", 3);
  node(u"/n/c", 1);
  node(u"/n/c/y", 2);
  std::vector<ustring> visited;
  ASSERT_TRUE(Export({.RootKey = u"/n", .CallBack = [&](const ustring& Key) { visited.push_back(Key); }}))
      << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), outline);
  std::sort(visited.begin(), visited.end());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(visited, keys);
}

// Another session writes while the export meets the pair: it makes a node
// that sorts before every other and removes one the export has named. The
// document and the names told are those of one moment, each node named
// once (the run that begins again after the pair reads what the first
// one read).
TEST_P(ConfigExport, EveryNodeIsNamedOnceWhileAnotherSessionWrites) {
  std::vector<ustring> keys{u"/n"};
  std::string outline = "Content RootNode=/n\n";
  const auto node = [&](const ustring& Key, int Depth) {
    Set(Key, u"v", Variant(Depth));
    keys.push_back(Key);
    const std::string indent(2 * static_cast<size_t>(Depth), ' ');
    outline += indent + "Node Name=" + Text(Key.substr(Key.rfind(u'/') + 1)) + "\n" + indent +
               "  Property Name=v DataType=INT: " + std::to_string(Depth) + "\n";
  };
  for (const ustring name : {u"a1", u"a2", u"a3"}) {
    node(u"/n/" + name, 1);
    node(u"/n/" + name + u"/x", 2);
  }
  node(u"/n/b", 1);
  node(u"/n/b/\U0001F600", 2);
  node(u"/n/b/\uE000", 2);

  // The writer writes when the export names /n/b (after the a's, before
  // the pair). PostgreSQL: the export waits until it has; SQLite keeps
  // the writer out while the export reads.
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const ustring connection = Database().ConnectionString();
  const pid_t writer = vxTest::RunInChild([&] {
    close(go[1]);
    close(done[0]);
    TvxConfigManager store(false, connection, u"vx_configuration");
    char signal = 0;
    if (read(go[0], &signal, 1) != 1) return 1;
    const bool wrote = store.SetConfigValue(u"/n/a0", u"v", Variant(1)) && store.DeleteConfigTree(u"/n/a2");
    if (write(done[1], "x", 1) != 1) return 1;
    return wrote ? 0 : 2;
  });
  close(go[0]);
  close(done[1]);
  const bool waits = GetParam() == TBackend::PostgreSQL;
  std::vector<ustring> visited;
  const bool exported = Export({.RootKey = u"/n", .CallBack = [&](const ustring& Key) {
                                  visited.push_back(Key);
                                  if (Key != u"/n/b" || std::count(visited.begin(), visited.end(), Key) > 1) return;
                                  ASSERT_EQ(write(go[1], "x", 1), 1);
                                  char signal = 0;
                                  if (waits) {
                                    ASSERT_EQ(read(done[0], &signal, 1), 1);
                                  }
                                }});
  close(go[1]);
  char signal = 0;
  if (!waits) {
    EXPECT_EQ(read(done[0], &signal, 1), 1);
  }
  close(done[0]);
  EXPECT_EQ(vxTest::WaitForChild(writer), 0);
  ASSERT_TRUE(exported) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), outline);
  std::sort(visited.begin(), visited.end());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(visited, keys);
}

// Another session toggles, each time in one transaction, an exclusion of
// /d/b/secret together with a value it puts there, while /d is exported
// again and again (its names meet a pair that sorts differently by code
// points, so PostgreSQL reads it twice). No document holds the value its
// own transaction excluded, and the nodes named are the document's.
TEST_P(ConfigExport, AnExclusionAndTheValueItsTransactionWroteNeverMeetInTheDocument) {
  Set(u"/varlo/Classes/Behaviour/Export/Exclusions", u"/other/", Variant(u""));
  Set(u"/d/b/secret", u"v", Variant(u"old"));
  Set(u"/d/b/\U0001F600", u"v", Variant(1));
  Set(u"/d/b/\uE000", u"v", Variant(2));
  Set(u"/d/pub", u"v", Variant(u"public"));
  const vxData::TDataParams ids{
      {u"LIST", Variant(Store->GetParentTreeId(u"/varlo/Classes/Behaviour/Export/Exclusions", false, false).WideStr())},
      {u"SECRET", Variant(Store->GetParentTreeId(u"/d/b/secret", false, false).WideStr())}};
  std::atomic<bool> stop{false};
  std::atomic<int> toggles{0};
  std::thread toggler([&] {
    TADOConnection other(Database().ConnectionString());
    const ustring begin = GetParam() == TBackend::SQLite ? u"BEGIN IMMEDIATE" : u"BEGIN";
    for (bool hide = true; !stop; hide = !hide, ++toggles) {
      other.Execute(begin);
      if (hide) {
        other.Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                      u"VALUES ('HIDE', :LIST, '/d/b/secret/', 'UCS4STR', '')",
                      ids);
      } else {
        other.Execute(u"DELETE FROM vx_configuration WHERE ID = 'HIDE'");
      }
      other.Execute(u"UPDATE vx_configuration SET KEYVALUE = :V WHERE PARENTID = :SECRET AND KEYNAME = 'v'",
                    {ids[1], {u"V", Variant(hide ? u"SENSITIVE" : u"old")}});
      other.Execute(u"COMMIT");
    }
  });
  for (int round = 0; round < 150; ++round) {
    size_t named = 0;
    ASSERT_TRUE(Export({.RootKey = u"/d", .CallBack = [&](const ustring&) { ++named; }})) << Text(Store->Message.Get());
    const std::string outline = Outline(Dir.File("out.xml"));
    ASSERT_EQ(outline.find("SENSITIVE"), std::string::npos) << "round " << round << "\n" << outline;
    size_t nodes = 1;  // the exported node
    for (size_t at = 0; (at = outline.find("Node Name=", at)) != std::string::npos; ++at) ++nodes;
    ASSERT_EQ(named, nodes) << "round " << round << "\n" << outline;
  }
  stop = true;
  toggler.join();
  EXPECT_GT(toggles.load(), 0);
}

// A progress callback that writes through the same store: a write reported
// as done stays when the export then fails (SQLite lets it in; PostgreSQL
// reads in a moment that takes no writes, so there it fails and says so).
TEST_P(ConfigExport, AWriteACallbackMadeStaysWhenTheExportFails) {
  Set(u"/cb/a", u"v", Variant(1));
  Set(u"/cb/b", u"v", Variant(2));
  int told = 0;
  bool wrote = false;
  ustring message;
  EXPECT_FALSE(Export({.RootKey = u"/cb", .CallBack = [&](const ustring&) {
                         if (++told == 1) {
                           wrote = Store->SetConfigValue(u"/written", u"n", Variant(7));
                           message = Store->Message.Get();
                         }
                         if (told == 2) throw Exception(u"the callback stops the export");
                       }}));
  const std::unique_ptr<TvxConfigManager> other = OpenStore();
  const ustring stored = other->GetConfigValue(u"/written", u"n", Variant(u"none"), false).AsString();
  if (GetParam() == TBackend::SQLite) {
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(wrote) << Text(message);
    EXPECT_EQ(stored, u"7");
  } else {
    const ustring refused = u"the store cannot be changed from within an export's progress callback";
    EXPECT_FALSE(wrote);
    EXPECT_EQ(message, refused);
    EXPECT_EQ(Store->Message.Get(), refused);
    EXPECT_EQ(stored, u"none");
  }
}

// Another store removes /k and makes it anew after this store cached its
// id: the export writes the node that stands at /k now, as a store that
// never cached the key does.
TEST_P(ConfigExport, AnExportThroughACachedKeyWritesTheNodeThatStandsThereNow) {
  Set(u"/k", u"v", Variant(1));
  ASSERT_FALSE(Store->GetParentTreeId(u"/k", false, false).IsEmpty());
  const std::unique_ptr<TvxConfigManager> other = OpenStore();
  ASSERT_TRUE(other->DeleteConfigTree(u"/k")) << Text(other->Message.Get());
  ASSERT_TRUE(other->SetConfigValue(u"/k", u"v", Variant(2))) << Text(other->Message.Get());
  ASSERT_TRUE(RunExport(*other, {.RootKey = u"/k", .FileName = File("fresh.xml")})) << Text(other->Message.Get());
  ASSERT_TRUE(Export({.RootKey = u"/k"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), Outline(Dir.File("fresh.xml")));
  EXPECT_NE(Outline(Dir.File("out.xml")).find("DataType=INT: 2"), std::string::npos) << Outline(Dir.File("out.xml"));
}

// Three other processes write values below /varlo/Software/Grow<n> while
// /varlo, with tens of thousands of values on a few nodes, is exported and
// listed. Each export and listing succeeds (no circle where there is none)
// and shows the table at one moment: every bulk row, and of each writer's
// values the first ones it wrote, none missing in between.
TEST_P(ConfigExport, ExportsAndListsOneViewWhileOtherProcessesWrite) {
  constexpr int BulkNodes = 20, BulkValues = 20000, Writers = 3;
  Set(u"/varlo/Software", u"Kind", Variant(u"root"));
  const ustring varlo = Store->GetParentTreeId(u"/varlo", false, false).WideStr();
  const ustring nodes = Utf8ToWide(std::to_string(BulkNodes));
  Database().Execute(u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " + nodes +
                         u") INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                         u"SELECT 'BULK' || CAST(I AS TEXT), :VARLO, 'n' || CAST(I AS TEXT), 'TREE', '' FROM N",
                     {{u"VARLO", Variant(varlo)}});
  Database().Execute(u"WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                     Utf8ToWide(std::to_string(BulkValues - 1)) +
                     u") INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                     u"SELECT 'VAL' || CAST(I AS TEXT), 'BULK' || CAST(I % " + nodes +
                     u" + 1 AS TEXT), 'v' || CAST(I / " + nodes + u" AS TEXT), 'INT', CAST(I AS TEXT) FROM N");
  const auto name = [](int Number) {
    std::string text = std::to_string(Number);
    return u"p" + Utf8ToWide(text.insert(0, 6 - text.size(), '0'));
  };

  // The writers go on until the test closes their pipe.
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  const ustring connection = Database().ConnectionString();
  std::vector<pid_t> writers;
  for (int w = 0; w < Writers; ++w)
    writers.push_back(vxTest::RunInChild([&, w] {
      close(stop[1]);
      TvxConfigManager store(false, connection, u"vx_configuration");
      const ustring grow = u"/varlo/Software/Grow" + Utf8ToWide(std::to_string(w));
      pollfd closed{stop[0], POLLIN, 0};
      for (int i = 0; i < 100000 && poll(&closed, 1, 0) == 0; ++i)
        if (!store.SetConfigValue(grow, name(i), Variant(i))) return 1;
      return 0;
    }));
  close(stop[0]);

  size_t grew = 0;
  for (int round = 0; round < 6; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(Export({.RootKey = u"/varlo", .FileName = File("varlo.xml")})) << Text(Store->Message.Get());
    TXMLDocument doc;
    doc.LoadFromXML(TTestTempDir::ReadBytes(Dir.File("varlo.xml")));
    size_t bulkNodes = 0, bulkValues = 0;
    for (const TXMLNode& node : doc.DocumentElement().FindChildElement(u"Content").ChildNodes()) {
      if (node.NodeType() != ntElement) continue;
      const ustring nodeName = node.GetAttribute(u"Name").value_or(u"");
      if (nodeName.starts_with(u"n")) {
        ++bulkNodes;
        for (const TXMLNode& value : node.ChildNodes()) bulkValues += value.NodeType() == ntElement;
      }
      if (nodeName != u"Software") continue;  // the store's own nodes
      for (const TXMLNode& grow : node.ChildNodes()) {
        if (grow.NodeType() != ntElement || grow.NodeName() != u"Node") continue;
        // The values p000000, p000001, ... in order, with no gap.
        size_t i = 0;
        for (const TXMLNode& value : grow.ChildNodes()) {
          if (value.NodeType() == ntElement) {
            ASSERT_EQ(value.GetAttribute(u"Name").value_or(u""), name(i++));
          }
        }
        grew += i;
      }
    }
    EXPECT_EQ(bulkNodes, static_cast<size_t>(BulkNodes));
    EXPECT_EQ(bulkValues, static_cast<size_t>(BulkValues));

    TConfigNodes listed;
    ASSERT_TRUE(Store->GetRecursiveChildNodes(u"/varlo", listed, true, true, false)) << Text(Store->Message.Get());
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const TConfigNode& Node) { return Node.RelKey.starts_with(u"n"); }),
              BulkNodes);
  }
  close(stop[1]);
  for (const pid_t writer : writers) EXPECT_EQ(vxTest::WaitForChild(writer), 0);
  // The writers did write during the exports.
  EXPECT_GT(grew, 0u);
}

// Rows made by the database itself: Count of them below Parent (an id),
// each with the id Prefix + I, the name NamePrefix + (1000000 + I) and,
// for values, the value "value " + I.
void InsertRows(TStoreDatabase& Database, const ustring& Parent, const ustring& Prefix, const ustring& NamePrefix,
                bool Nodes, int Count) {
  Database.Execute(u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                       Utf8ToWide(std::to_string(Count)) +
                       u") INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                       u"SELECT :PREFIX || CAST(I AS TEXT), :PARENT, :NAME || CAST(1000000 + I AS TEXT), " +
                       (Nodes ? u"'TREE', ''" : u"'UCS2STR', 'value ' || CAST(I AS TEXT)") + u" FROM N",
                   {{u"PREFIX", Variant(Prefix)}, {u"PARENT", Variant(Parent)}, {u"NAME", Variant(NamePrefix)}});
}

// A chain of Depth nodes below /deep, each named by a long name and its
// level and holding Values values (v1000000, ...: "value " + its number
// along the chain).
void MakeChain(TvxConfigManager& Store, TStoreDatabase& Database, int Depth, int Values) {
  ASSERT_TRUE(Store.SetConfigValue(u"/deep", u"Mark", Variant(1))) << WideToUtf8(Store.Message.Get());
  const ustring root = Store.GetParentTreeId(u"/deep", false, false).WideStr();
  const ustring depth = Utf8ToWide(std::to_string(Depth)), values = Utf8ToWide(std::to_string(Values));
  Database.Execute(u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " + depth +
                       u") INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                       u"SELECT 'CHAIN' || CAST(I AS TEXT), CASE WHEN I = 1 THEN :ROOT ELSE 'CHAIN' || "
                       u"CAST(I - 1 AS TEXT) END, 'a level of the chain with a long name ' || CAST(I AS TEXT), "
                       u"'TREE', '' FROM N",
                   {{u"ROOT", Variant(root)}});
  if (Values == 0) return;
  Database.Execute(u"WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < " + depth + u" * " +
                   values +
                   u" - 1) INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                   u"SELECT 'LINK' || CAST(I AS TEXT), 'CHAIN' || CAST(I / " + values +
                   u" + 1 AS TEXT), 'v' || CAST(1000000 + I % " + values +
                   u" AS TEXT), 'UCS2STR', 'value ' || CAST(I AS TEXT) FROM N");
}

// Checks the document File of MakeChain's chain: each level's values in
// order, then the next level.
void ExpectChain(const std::string& File, int Depth, int Values) {
  TXMLDocument doc;
  doc.LoadFromXML(TTestTempDir::ReadBytes(File));
  TXMLNode element = doc.DocumentElement().FindChildElement(u"Content");
  ASSERT_FALSE(element.IsNil());
  for (int level = 0; level <= Depth; ++level) {
    std::vector<TXMLNode> children;
    for (const TXMLNode& child : element.ChildNodes())
      if (child.NodeType() == ntElement) children.push_back(child);
    const size_t expected = level == 0 ? 2 : static_cast<size_t>(Values) + (level < Depth ? 1 : 0);
    ASSERT_EQ(children.size(), expected) << "level " << level;
    if (level > 0) {
      for (int v = 0; v < Values; ++v) {
        const TXMLNode& value = children[static_cast<size_t>(v)];
        ASSERT_EQ(value.GetAttribute(u"Name").value_or(u""), u"v" + Utf8ToWide(std::to_string(1000000 + v))) << level;
        ASSERT_EQ(value.Text(), Utf8ToWide("value " + std::to_string((level - 1) * Values + v))) << level;
      }
    }
    if (level == Depth) break;
    element = children.back();
    ASSERT_EQ(element.GetAttribute(u"Name").value_or(u""),
              Utf8ToWide("a level of the chain with a long name " + std::to_string(level + 1)));
  }
}

// A node's own export (without its subtree) reads its own values alone:
// what lies below it, tens of thousands of nodes here, costs no memory, and
// its values pass into the file as they come.
TEST_P(ConfigExport, ANodeAloneIsReadWithoutWhatLiesBelowIt) {
  constexpr int Children = 40000, Values = 40000;
  Set(u"/wide", u"Mark", Variant(1));
  const ustring wide = Store->GetParentTreeId(u"/wide", false, false).WideStr();
  InsertRows(Database(), wide, u"CHILD", u"n", true, Children);
  InsertRows(Database(), u"CHILD1", u"BELOW", u"b", false, 10);
  InsertRows(Database(), wide, u"VALUE", u"v", false, Values);
  vxTest::ResetPeakResident();
  const long before = vxTest::PeakResidentKiB();
  ASSERT_TRUE(Export({.RootKey = u"/wide", .SubNodes = false})) << Text(Store->Message.Get());
  const long growth = vxTest::PeakResidentKiB() - before;
  if (!kAddressSanitizer) {
    EXPECT_LT(growth, kMostGrowthKiB);
  }
  TXMLDocument doc;
  doc.LoadFromXML(TTestTempDir::ReadBytes(Dir.File("out.xml")));
  size_t read = 0;
  for (const TXMLNode& child : doc.DocumentElement().FindChildElement(u"Content").ChildNodes()) {
    if (child.NodeType() != ntElement) continue;
    ASSERT_EQ(child.NodeName(), u"Property");
    // "Mark" first, then v1000001, v1000002, ...
    const ustring expected = read == 0 ? u"Mark" : u"v" + Utf8ToWide(std::to_string(1000000 + read));
    ASSERT_EQ(child.GetAttribute(u"Name").value_or(u""), expected);
    if (read > 0) {
      ASSERT_EQ(child.Text(), u"value " + Utf8ToWide(std::to_string(read)));
    }
    ++read;
  }
  EXPECT_EQ(read, static_cast<size_t>(Values) + 1);
}

// A value of 24 MiB (characters to escape and of two to four bytes among
// its own) passes from the database's row into the file in pieces, with the
// subtree or the node alone, where its name and change user begin and end
// with characters beyond ASCII, and where they begin and end with blanks
// and control characters (written trimmed, as the store trims the names it
// writes): the export's own code never holds it whole.
TEST_P(ConfigExport, ALargeValueGoesIntoTheFileInPieces) {
  const std::string escaped = PutLargeValue();
  struct TNames {
    const char* StoredName;
    const char* Name;
    const char* StoredUser;
    const char* User;
  };
  for (const auto& [storedName, name, storedUser, user] :
       {TNames{"v", "v", "", ""}, TNames{"\u00E9t\u00E9", "\u00E9t\u00E9", "\u00C9mile Zo\u00EB", "\u00C9mile Zo\u00EB"},
        TNames{" \tv w\x01 ", "v w", "\t \u00C9mile Zo\u00EB ", "\u00C9mile Zo\u00EB"}, TNames{"  v", "v", "   ", ""}}) {
    Database().Execute(u"UPDATE vx_configuration SET KEYNAME = :NAME, CHANGEUSER = :USER WHERE ID = 'BIGV'",
                       {{u"NAME", Variant(Utf8ToWide(storedName))}, {u"USER", Variant(Utf8ToWide(storedUser))}});
    for (const bool subNodes : {true, false}) {
      SCOPED_TRACE(std::string(subNodes ? "subtree, " : "node alone, ") + name);
      std::string file;
      ASSERT_NO_FATAL_FAILURE(ExportWithin({.RootKey = u"/big", .SubNodes = subNodes, .IncludeChangeInfos = true},
                                           LargeValueSize / 8, file));
      const std::string begin = "<Property Name=\"" + std::string(name) + "\" DataType=\"UCS2STR\"";
      const size_t at = file.find(begin);
      ASSERT_NE(at, std::string::npos);
      const std::string head = file.substr(at, file.find('>', at) + 1 - at);
      EXPECT_EQ(head.find(" User=\"" + std::string(user) + "\" Date=\"") != std::string::npos, *user != 0) << head;
      EXPECT_EQ(file.compare(at + head.size(), escaped.size() + 11, escaped + "</Property>"), 0);
      EXPECT_EQ(file.find("<Node Name=\"below\">") != std::string::npos, subNodes);
    }
  }
}

// A number of the types DOUBLE and INT whose stored text is large (blanks,
// zeros or digits by the million, thousands separators, no number at all)
// is written as the reading of the whole value gives it (VarToStrExt of
// StrToVarExt of its UTF-16 text), in formats 1.5 and 1.2, with the subtree
// and the node alone: its text is read where the row holds it, no copy.
TEST_P(ConfigExport, ALargeNumberIsWrittenAsTheWholeTextReadsWithoutACopy) {
  constexpr size_t size = 4u << 20;
  const std::string zeros(size, '0');
  const std::pair<const char*, std::string> texts[] = {
      {"text", std::string(size, 'x')},
      {"blanks", std::string(size, ' ') + "42"},
      {"comma", std::string(size, ' ') + "1,5"},
      {"zeros", "0," + zeros + "15e" + std::to_string(size + 1)},
      {"digits", "3." + std::string(size, '3')},
      {"big", "1" + zeros},
      {"whole", "-7." + zeros},
      {"thousands", "1" + std::string(size, '.') + "000,25"},
      {"wide", "\u00E9" + zeros}};
  Set(u"/big/below", u"w", Variant(1));
  const ustring parent = Store->GetParentTreeId(u"/big", false, false).WideStr();
  std::vector<std::string> elements;
  for (const auto& [label, text] : texts) {
    for (const auto& [type, code] : {std::pair{"DOUBLE", varDouble}, std::pair{"INT", varInteger}}) {
      const std::string name = std::string(type) + "_" + label;
      PutRow(Utf8ToWide("NUM" + name), parent, Utf8ToWide(name), Utf8ToWide(type), Utf8ToWide(text));
      const ustring written = TvxTypes::VarToStrExt(TvxTypes::StrToVarExt(Utf8ToWide(text), code));
      elements.push_back("<Property Name=\"" + name + "\" DataType=\"" + type + "\">" + WideToUtf8(written) +
                         "</Property>");
    }
  }
  for (const TvxExportFormatVersion format : {vxEFV_V1_5, vxEFV_V1_2})
    for (const bool subNodes : {true, false}) {
      SCOPED_TRACE(std::string(format == vxEFV_V1_2 ? "1.2, " : "1.5, ") + (subNodes ? "subtree" : "node alone"));
      std::string file;
      ASSERT_NO_FATAL_FAILURE(
          ExportWithin({.RootKey = u"/big", .SubNodes = subNodes, .FormatVersion = format}, size / 8, file));
      for (const std::string& element : elements) EXPECT_NE(file.find(element), std::string::npos) << element;
      EXPECT_EQ(file.find("<Node Name=\"below\">") != std::string::npos, subNodes);
    }
}

// A large value of a node whose other properties an exclusion and a
// default touch, with and without a property filter, with the subtree and
// the node alone: told by its name, it passes into the file in pieces as
// well (its value read only to be written).
TEST_P(ConfigExport, ALargeValueOfANodeThatExclusionsDefaultsOrAFilterTouchGoesInPieces) {
  const std::string escaped = PutLargeValue();
  Set(u"/big", u"d", Variant(u"stored"));
  Set(u"/big", u"x", Variant(5));
  Set(u"/varlo/Classes/Behaviour/Export/Exclusions", u"/big/x", Variant(u""));
  Set(u"/varlo/Classes/Behaviour/Export/Defaults", u"/big/d", Variant(7));
  TStringList filter;
  filter.Add(u"V");
  filter.Add(u"d");
  for (const bool filtered : {false, true}) {
    for (const bool subNodes : {true, false}) {
      SCOPED_TRACE(std::string(filtered ? "filtered, " : "") + (subNodes ? "subtree" : "node alone"));
      std::string file;
      ASSERT_NO_FATAL_FAILURE(
          ExportWithin({.RootKey = u"/big", .SubNodes = subNodes, .ValidProperties = filtered ? &filter : nullptr},
                       LargeValueSize / 8, file));
      const std::string value = "<Property Name=\"v\" DataType=\"UCS2STR\">" + escaped + "</Property>";
      EXPECT_NE(file.find(value), std::string::npos);
      EXPECT_NE(file.find("<Property Name=\"d\" DataType=\"INT\">7</Property>"), std::string::npos);
      EXPECT_EQ(file.find("Name=\"x\""), std::string::npos);
      EXPECT_EQ(file.find("<Property Name=\"w\" DataType=\"INT\">1</Property>") != std::string::npos,
                subNodes && !filtered);
    }
  }
}

// A large value in format 1.2, in both encodings: a text in its legacy
// form and a binary value as stored pass into the file in pieces as well.
TEST_P(ConfigExport, ALargeValueInFormat12GoesIntoTheFileInPieces) {
  const std::string escaped = PutLargeValue();
  std::string base64;
  while (base64.size() < LargeValueSize) base64 += "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXo=";
  PutRow(u"BIGB", Store->GetParentTreeId(u"/big", false, false).WideStr(), u"b", u"BINARY", Utf8ToWide(base64));
  for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16}) {
    SCOPED_TRACE(encoding == vxCE_UTF8 ? "UTF-8" : "UTF-16");
    std::string file;
    ASSERT_NO_FATAL_FAILURE(ExportWithin({.RootKey = u"/big", .Encoding = encoding, .FormatVersion = vxEFV_V1_2},
                                         LargeValueSize / 8, file));
    const std::string value = encoding == vxCE_UTF8 ? WideToUtf8(AnsiToWide(escaped)) : escaped;
    EXPECT_NE(file.find("<Property Name=\"v\" DataType=\"UCS2STR\">" + value + "</Property>"), std::string::npos);
    EXPECT_NE(file.find("<Property Name=\"b\" DataType=\"BINARY\">" + base64 + "</Property>"), std::string::npos);
  }
}

// A binary value of 24 MiB (the base64 text of noise and of a long run of
// one byte, in lines) passes into the file decoded, compressed and encoded
// a piece at a time, in both encodings, with the subtree and the node
// alone; beside it binary values empty and of one to three bytes. Each is
// the base64 text of the compressed form of its bytes.
TEST_P(ConfigExport, ALargeBinaryValueGoesIntoTheFileInPieces) {
  std::string bytes(6u << 20, '\0');
  uint32_t state = 68;
  for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
  bytes.append(12u << 20, 'z');
  const std::string stored = TvxBase64::StrToBase64(bytes, true);
  ASSERT_GT(stored.size(), LargeValueSize);
  Set(u"/big/below", u"w", Variant(1));
  const ustring parent = Store->GetParentTreeId(u"/big", false, false).WideStr();
  const std::pair<const char*, std::string> values[] = {{"BIG", stored}, {"b0", ""}, {"b1", "QQ=="}, {"b2", "QUI="},
                                                        {"b3", "QUJD"}, {"bx", "A"}};
  for (const auto& [name, value] : values)
    PutRow(u"BIN" + Utf8ToWide(name), parent, Utf8ToWide(name), u"BINARY", Utf8ToWide(value));
  for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16})
    for (const bool subNodes : {true, false}) {
      SCOPED_TRACE(std::string(encoding == vxCE_UTF8 ? "UTF-8, " : "UTF-16, ") + (subNodes ? "subtree" : "node alone"));
      std::string file;
      ASSERT_NO_FATAL_FAILURE(
          ExportWithin({.RootKey = u"/big", .SubNodes = subNodes, .Encoding = encoding}, LargeValueSize / 8, file));
      for (const auto& [name, value] : values) {
        const std::string decoded = TvxBase64::Base64ToStr(value);
        const std::string element =
            "<Property Name=\"" + std::string(name) + "\" DataType=\"BINARY\"" +
            (decoded.empty() ? "/>"
                             : " Compressed=\"true\">" +
                                   TvxBase64::StrToBase64(TvxStrings::CompressString(decoded), false) + "</Property>");
        EXPECT_NE(file.find(element), std::string::npos) << name;
      }
      EXPECT_EQ(file.find("<Node Name=\"below\">") != std::string::npos, subNodes);
    }
}

// A binary default of 24 MiB (the base64 text of noise, in lines) takes
// the place of a node's value as a stored binary value goes: kept as its
// UTF-8 text once the defaults are read, then decoded, compressed and
// encoded a piece at a time; in format 1.2 as stored. With the subtree and
// the node alone, in both encodings; an empty binary default beside it.
TEST_P(ConfigExport, ALargeBinaryDefaultGoesIntoTheFileInPieces) {
  std::string bytes(18u << 20, '\0');
  uint32_t state = 69;
  for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 23);
  const std::string stored = TvxBase64::StrToBase64(bytes, true);
  ASSERT_GT(stored.size(), LargeValueSize);
  Set(u"/big/below", u"w", Variant(1));
  Set(u"/big", u"b", Variant(u"QUJD"));
  Set(u"/big", u"c", Variant(u"own"));
  SetTyped(u"/varlo/Classes/Behaviour/Export/Defaults", u"/big/b", Variant(Utf8ToWide(stored)), u"BINARY");
  SetTyped(u"/varlo/Classes/Behaviour/Export/Defaults", u"/big/c", Variant(u""), u"BINARY");
  const std::string compressed =
      "<Property Name=\"b\" DataType=\"BINARY\" Compressed=\"true\">" +
      TvxBase64::StrToBase64(TvxStrings::CompressString(bytes), false) + "</Property>";
  for (const TvxExportFormatVersion format : {vxEFV_V1_5, vxEFV_V1_2})
    for (const TCharEncodeType encoding : {vxCE_UTF8, vxCE_UTF16})
      for (const bool subNodes : {true, false}) {
        SCOPED_TRACE(std::string(format == vxEFV_V1_2 ? "1.2, " : "1.5, ") +
                     (encoding == vxCE_UTF8 ? "UTF-8, " : "UTF-16, ") + (subNodes ? "subtree" : "node alone"));
        // The reading of the defaults keeps the value's UTF-8 text as the
        // row gives it (it held its UTF-16 text and the value beside it,
        // more than 6 times the text); the writing takes no more.
        std::string file;
        ASSERT_NO_FATAL_FAILURE(ExportWithin(
            {.RootKey = u"/big", .SubNodes = subNodes, .Encoding = encoding, .FormatVersion = format},
            3 * stored.size() / 2, file));
        if (format == vxEFV_V1_2) {
          std::string asStored;  // a CR written as a reference
          for (const char c : stored) asStored += c == '\r' ? std::string("&#13;") : std::string(1, c);
          EXPECT_NE(file.find("<Property Name=\"b\" DataType=\"BINARY\">" + asStored + "</Property>"),
                    std::string::npos);
          EXPECT_NE(file.find("<Property Name=\"c\" DataType=\"BINARY\"/>"), std::string::npos);
        } else {
          EXPECT_NE(file.find(compressed), std::string::npos);
          EXPECT_NE(file.find("<Property Name=\"c\" DataType=\"BINARY\"/>"), std::string::npos);
        }
        EXPECT_EQ(file.find("<Node Name=\"below\">") != std::string::npos, subNodes);
      }
}

// A deep chain costs the export memory in proportion to its depth (the
// path of open nodes), not to the sum of the keys along it.
TEST_P(ConfigExport, ADeepChainTakesMemoryForItsPathAlone) {
  constexpr int Depth = 990, Values = 2;
  MakeChain(*Store, Database(), Depth, Values);
  vxTest::ResetPeakResident();
  const long before = vxTest::PeakResidentKiB();
  size_t reported = 0;
  ASSERT_TRUE(Export({.RootKey = u"/deep", .CallBack = [&](const ustring&) { ++reported; }}))
      << Text(Store->Message.Get());
  const long growth = vxTest::PeakResidentKiB() - before;
  if (!kAddressSanitizer) {
    EXPECT_LT(growth, kMostGrowthKiB);
  }
  EXPECT_EQ(reported, static_cast<size_t>(Depth) + 1);
  ExpectChain(Dir.File("out.xml"), Depth, Values);
}

// A deep subtree with many values is put in order by the server without a
// path of names for each value: PostgreSQL may spill no more than 16 MB
// into temporary files for it (a sort by every row's path would spill
// several times that).
TEST_P(ConfigExport, ADeepSubtreeIsSortedByItsNodesPaths) {
  constexpr int Depth = 300, Values = 100;
  MakeChain(*Store, Database(), Depth, Values);
  if (GetParam() == TBackend::PostgreSQL) {
    const ustring database = Database().Row(u"SELECT current_database()").at(0);
    Database().Execute(u"ALTER DATABASE " + database + u" SET temp_file_limit = '16MB'");
    Store = OpenStore();
  }
  ASSERT_TRUE(Export({.RootKey = u"/deep"})) << Text(Store->Message.Get());
  ExpectChain(Dir.File("out.xml"), Depth, Values);
}

// A subtree wider than the windows PostgreSQL reads a node's child nodes in
// and deep enough that the windows of its open path are dropped and read
// again: on each level 2,100 nodes of long names, every seventh with a
// value, the 500th going on to the next level (16 deep) with three values. The
// document holds every node and value in tree order, within the export's
// memory bound.
TEST_P(ConfigExport, AWideAndDeepSubtreeComesWholeInTreeOrder) {
  constexpr int Depth = 16, Width = 2100, Through = 500;
  std::string prefix;
  for (int i = 0; i < 5; ++i) prefix += "a node of a wide level with a long name ";
  Set(u"/comb", u"Mark", Variant(1));
  ustring parent = Store->GetParentTreeId(u"/comb", false, false).WideStr();
  const ustring width = Utf8ToWide(std::to_string(Width));
  for (int level = 1; level <= Depth; ++level) {
    const ustring id = u"L" + Utf8ToWide(std::to_string(level)) + u"N";
    Database().Execute(u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " + width +
                           u") INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                           u"SELECT :ID || CAST(I AS TEXT), :PARENT, :NAME || CAST(1000000 + I AS TEXT), 'TREE', '' "
                           u"FROM N",
                       {{u"ID", Variant(id)}, {u"PARENT", Variant(parent)}, {u"NAME", Variant(Utf8ToWide(prefix))}});
    Database().Execute(u"WITH RECURSIVE N(I) AS (SELECT 7 UNION ALL SELECT I + 7 FROM N WHERE I + 7 <= " + width +
                           u") INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                           u"SELECT :ID || CAST(I AS TEXT) || 'V', :ID || CAST(I AS TEXT), 'p', 'INT', '7' FROM N",
                       {{u"ID", Variant(id)}});
    parent = id + Utf8ToWide(std::to_string(Through));
    for (const char* name : {"q1", "q2", "q3"})
      Database().Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                         u"VALUES (:ID, :PARENT, :NAME, 'INT', '3')",
                         {{u"ID", Variant(parent + Utf8ToWide(name))},
                          {u"PARENT", Variant(parent)},
                          {u"NAME", Variant(Utf8ToWide(name))}});
  }
  std::string expected = "Content RootNode=/comb\n  Property Name=Mark DataType=INT: 1\n";
  const std::function<void(int)> level = [&](int Level) {
    const std::string indent(2 * static_cast<size_t>(Level), ' ');
    for (int i = 1; i <= Width; ++i) {
      expected += indent + "Node Name=" + prefix + std::to_string(1000000 + i) + "\n";
      if (i == Through)
        for (const char* name : {"q1", "q2", "q3"}) expected += indent + "  Property Name=" + name + " DataType=INT: 3\n";
      if (i % 7 == 0) expected += indent + "  Property Name=p DataType=INT: 7\n";
      if (i == Through && Level < Depth) level(Level + 1);
    }
  };
  level(1);
  vxTest::ResetPeakResident();
  const long before = vxTest::PeakResidentKiB();
  ASSERT_TRUE(Export({.RootKey = u"/comb"})) << Text(Store->Message.Get());
  const long growth = vxTest::PeakResidentKiB() - before;
  if (!kAddressSanitizer) {
    EXPECT_LT(growth, kMostGrowthKiB);
  }
  EXPECT_EQ(Outline(Dir.File("out.xml")), expected);
}

// The plan PostgreSQL makes of a statement of the store's with :NAME
// parameters, prepared as the walk prepares it (one plan for every run, in
// the plan cache's Mode, under the walk's settings) and run with Values
// (SQL literals by name).
std::string PlanOf(TStoreDatabase& Database, const ustring& Statement, const std::map<ustring, ustring>& Values,
                   const ustring& Mode) {
  ustring sql, arguments;
  std::map<ustring, int> numbers;
  for (size_t i = 0; i < Statement.size();) {
    if (Statement[i] != u':') {
      sql += Statement[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < Statement.size() && (Statement[end] == u'_' || (Statement[end] >= u'A' && Statement[end] <= u'Z'))) ++end;
    const ustring name = Statement.substr(i + 1, end - i - 1);
    auto [number, added] = numbers.emplace(name, static_cast<int>(numbers.size()) + 1);
    if (added) arguments += (arguments.empty() ? u"" : u", ") + Values.at(name);
    sql += u"$" + Utf8ToWide(std::to_string(number->second));
    i = end;
  }
  // Planned as in the walk's read moment, but for the plan cache's mode.
  Database.Execute(u"DEALLOCATE ALL");
  Database.Execute(u"BEGIN");
  Database.Query(TvxConfigManager::WalkPlanning());
  Database.Execute(u"SET LOCAL plan_cache_mode = " + Mode);
  Database.Execute(u"PREPARE walked AS " + sql);
  std::string plan;
  for (const auto& row : Database.Query(u"EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF) EXECUTE walked(" + arguments + u")").Rows)
    plan += Text(row.at(0).AsString()) + "\n";
  Database.Execute(u"COMMIT");
  return plan;
}

// Tables whose statistics say that few parents hold all rows, read by the
// export after ANALYZE: child nodes with nothing below them beside one
// that leads on, then a node whose many values make up most of the table
// beside small subtrees. The documents are whole on either database; on
// PostgreSQL every statement of the walk finds what lies below a node
// through the index, for any node, in the plan made for every run (as the
// walk runs them), and a plan made for the values at hand reads the table
// no more than once (a scan of the table for each child made the export
// quadratic).
TEST_P(ConfigExport, TablesThatFewNodesDominateExportThroughTheIndexAfterAnalyze) {
  constexpr int Children = 5000, Values = 20000, Small = 50;
  const ustring numbers = u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :MOST) ";
  const ustring insert = u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) ";
  Set(u"/empty", u"Mark", Variant(1));
  Set(u"/ruled", u"Mark", Variant(1));
  const ustring empty = Store->GetParentTreeId(u"/empty", false, false).WideStr();
  const ustring ruled = Store->GetParentTreeId(u"/ruled", false, false).WideStr();
  Database().Execute(numbers + insert + u"SELECT 'E' || CAST(I AS TEXT), :PARENT, 'e' || CAST(100000 + I AS TEXT), "
                                        u"'TREE', '' FROM N",
                     {{u"MOST", Variant(Children)}, {u"PARENT", Variant(empty)}});
  Database().Execute(insert + u"VALUES ('ELEAF', 'E7', 'leaf', 'TREE', ''), ('ELEAFV', 'ELEAF', 'v', 'INT', '7')");
  // The walk's statements below each of Parents.
  const auto statements = TvxConfigManager::WindowStatements(u"vx_configuration", {u"KEYVALUE"});
  const auto quoted = [](const ustring& Text) { return u"'" + Text + u"'"; };
  const auto expectIndexed = [&](const std::vector<ustring>& Parents) {
    if (GetParam() != TBackend::PostgreSQL) return;
    for (const ustring& parent : Parents) {
      const std::map<ustring, ustring> values{{u"PARENTID", quoted(parent)}, {u"ROOTID", quoted(parent)},
                                              {u"MAXROWS", u"1024"},         {u"PROPERTIES", u"1"},
                                              {u"CHAINLEVELS", u"256"},      {u"AFTER", u"'e100001'"},
                                              {u"FIRSTNAME", u"'a'"},        {u"LASTNAME", u"'z'"},
                                              {u"BELOW", u"1"},              {u"OWNBYTES", u"0"},
                                              {u"MAXBYTES", u"1048576"}};
      for (const ustring* statement :
           {&statements.FirstWindow, &statements.NextWindow, &statements.RunProperties, &statements.RunWindows}) {
        // The walk's plan, made once for every run: no scan of the table.
        std::string plan = PlanOf(Database(), *statement, values, u"force_generic_plan");
        EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << Text(parent) << "\n" << plan;
        // A plan for the node at hand may read the table once for it,
        // never once for each child.
        plan = PlanOf(Database(), *statement, values, u"force_custom_plan");
        for (size_t line = plan.find("Seq Scan"); line != std::string::npos; line = plan.find("Seq Scan", line + 1)) {
          const std::string text = plan.substr(line, plan.find('\n', line) - line);
          EXPECT_TRUE(text.ends_with("loops=1)") || text.ends_with("(never executed)")) << Text(parent) << "\n" << plan;
        }
      }
    }
  };
  // Child nodes with nothing below them make up the table.
  Database().Execute(u"ANALYZE");
  std::string expected = "Content RootNode=/empty\n  Property Name=Mark DataType=INT: 1\n";
  for (int i = 1; i <= Children; ++i) {
    expected += "  Node Name=e" + std::to_string(100000 + i) + "\n";
    if (i == 7) expected += "    Node Name=leaf\n      Property Name=v DataType=INT: 7\n";
  }
  ASSERT_TRUE(Export({.RootKey = u"/empty"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), expected);
  expectIndexed({empty, u"E7"});
  // A node's values make up most of it.
  Database().Execute(numbers + insert + u"SELECT 'W' || CAST(I AS TEXT), 'WIDE', 'w' || CAST(100000 + I AS TEXT), "
                                        u"'INT', CAST(I AS TEXT) FROM N",
                     {{u"MOST", Variant(Values)}});
  Database().Execute(insert + u"VALUES ('WIDE', :PARENT, 'wide', 'TREE', '')", {{u"PARENT", Variant(ruled)}});
  Database().Execute(numbers + insert + u"SELECT 'S' || CAST(I AS TEXT), :PARENT, 's' || CAST(100 + I AS TEXT), "
                                        u"'TREE', '' FROM N",
                     {{u"MOST", Variant(Small)}, {u"PARENT", Variant(ruled)}});
  Database().Execute(numbers + insert + u"SELECT 'S' || CAST(I AS TEXT) || 'C', 'S' || CAST(I AS TEXT), 'c', 'TREE', '' "
                                        u"FROM N",
                     {{u"MOST", Variant(Small)}});
  Database().Execute(numbers + insert + u"SELECT 'S' || CAST(I AS TEXT) || 'V', 'S' || CAST(I AS TEXT) || 'C', 'v', "
                                        u"'INT', CAST(I AS TEXT) FROM N",
                     {{u"MOST", Variant(Small)}});
  Database().Execute(u"ANALYZE");
  expected = "Content RootNode=/ruled\n  Property Name=Mark DataType=INT: 1\n";
  for (int i = 1; i <= Small; ++i)
    expected += "  Node Name=s" + std::to_string(100 + i) + "\n    Node Name=c\n      Property Name=v DataType=INT: " +
                std::to_string(i) + "\n";
  expected += "  Node Name=wide\n";
  for (int i = 1; i <= Values; ++i)
    expected += "    Property Name=w" + std::to_string(100000 + i) + " DataType=INT: " + std::to_string(i) + "\n";
  ASSERT_TRUE(Export({.RootKey = u"/ruled"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), expected);
  expectIndexed({empty, ruled, u"WIDE"});
  // No values at all, and statistics that hold one parent for every row,
  // as ANALYZE finds when its sample misses the few other parents (200,000
  // empty children): a child's first value was looked up by a scan of the
  // table for each child.
  Database().Execute(u"DELETE FROM vx_configuration WHERE DATATYPE <> 'TREE'");
  if (GetParam() == TBackend::PostgreSQL)
    Database().Execute(u"ALTER TABLE vx_configuration ALTER COLUMN PARENTID SET (n_distinct = 1)");
  Database().Execute(u"ANALYZE");
  expected = "Content RootNode=/empty\n";
  for (int i = 1; i <= Children; ++i) {
    expected += "  Node Name=e" + std::to_string(100000 + i) + "\n";
    if (i == 7) expected += "    Node Name=leaf\n";
  }
  ASSERT_TRUE(Export({.RootKey = u"/empty"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), expected);
  expectIndexed({empty, u"E7"});
}

// The statements PostgreSQL sessions run, as the server logs them
// (statement logging set for the test's database, so only sessions opened
// after it log; each line carries its process id).
class TLoggedStatements {
 public:
  explicit TLoggedStatements(TStoreDatabase& Database) {
    const ustring name = Database.Row(u"SELECT current_database()").at(0);
    Database.Execute(u"ALTER DATABASE " + name + u" SET log_statement = 'all'");
    const std::string data = Text(Database.Row(u"SHOW data_directory").at(0));
    FLog = std::filesystem::path(data).parent_path() / "server.log";
    Mark();
  }
  // Counted from here on.
  void Mark() { FFrom = std::filesystem::file_size(FLog); }
  // The server process of the one session of the database that Open opens.
  static ustring SessionOpened(TStoreDatabase& Database, const std::function<void()>& Open) {
    const ustring others =
        u"SELECT CAST(pid AS TEXT) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
        u"pg_backend_pid()";
    std::set<ustring> before;
    for (const auto& row : Database.Query(others).Rows) before.insert(row.at(0).AsString());
    Open();
    ustring pid;
    for (const auto& row : Database.Query(others).Rows)
      if (!before.contains(row.at(0).AsString())) pid = row.at(0).AsString();
    return pid;
  }
  // Those of the server process Pid.
  size_t Of(const ustring& Pid) const {
    std::ifstream log(FLog);
    log.seekg(static_cast<std::streamoff>(FFrom));
    const std::string mark = "[" + Text(Pid) + "] LOG:  ";
    size_t count = 0;
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find(mark);
      if (at == std::string::npos) continue;
      const std::string_view said = std::string_view(line).substr(at + mark.size());
      if (said.starts_with("statement: ") || said.starts_with("execute ")) ++count;
    }
    return count;
  }

 private:
  std::filesystem::path FLog;
  std::uintmax_t FFrom = 0;
};

// A wide node whose child nodes each hold one empty child node, after
// ANALYZE: among them a child holding two, one holding more than one
// statement's window of child nodes, one with values of its own, one whose
// child holds a value and one whose child holds a node. The document is
// whole on either database; on PostgreSQL the export runs a few statements
// a window of child nodes, not one a child (4,048 for 4,000 children).
TEST_P(ConfigExport, ChildNodesHoldingOneEmptyNodeEachTakeAFewStatementsAWindow) {
  constexpr int Children = 4000, Many = 1500;
  const ustring numbers = u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :MOST) ";
  const ustring insert = u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) ";
  const ustring pairs = PutPairs(Children, Many);
  Database().Execute(insert + u"VALUES ('P5D', 'P5', 'd', 'TREE', ''), ('P9V', 'P9', 'v', 'INT', '9'), "
                              u"('P11CV', 'P11C', 'w', 'INT', '11'), ('P13CC', 'P13C', 'deeper', 'TREE', '')");
  Database().Execute(u"ANALYZE");
  std::string expected = "Content RootNode=/pairs\n  Property Name=Mark DataType=INT: 1\n";
  for (int i = 1; i <= Children; ++i) {
    expected += "  Node Name=p" + std::to_string(100000 + i) + "\n";
    if (i == 9) expected += "    Property Name=v DataType=INT: 9\n";
    expected += "    Node Name=c\n";
    if (i == 11) expected += "      Property Name=w DataType=INT: 11\n";
    if (i == 13) expected += "      Node Name=deeper\n";
    if (i == 5) expected += "    Node Name=d\n";
    for (int m = 1; i == 1200 && m <= Many; ++m) expected += "    Node Name=m" + std::to_string(100000 + m) + "\n";
  }
  std::optional<TLoggedStatements> logged;
  ustring pid;
  if (GetParam() == TBackend::PostgreSQL) {
    logged.emplace(Database());
    pid = TLoggedStatements::SessionOpened(Database(), [&] { Store = OpenStore(); });
    ASSERT_FALSE(pid.empty());
  }
  ASSERT_TRUE(Export({.RootKey = u"/pairs"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), expected);
  if (logged) {
    // Again, the nodes of the export's lists made by the first one: a few
    // for each of the four windows of the wide node and the two of the
    // node of many children, and one for each child with more below.
    logged->Mark();
    ASSERT_TRUE(Export({.RootKey = u"/pairs"})) << Text(Store->Message.Get());
    EXPECT_LT(logged->Of(pid), 40u);
    // The windows below a run of siblings through the index.
    const std::string plan = PlanOf(
        Database(), TvxConfigManager::WindowStatements(u"vx_configuration", {u"KEYVALUE"}).RunWindows,
        {{u"PARENTID", u"'" + pairs + u"'"}, {u"ROOTID", u"'" + pairs + u"'"}, {u"MAXROWS", u"1025"},
         {u"FIRSTNAME", u"'p100001'"}, {u"LASTNAME", u"'p101024'"}},
        u"force_generic_plan");
    EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << plan;
  }
}

// A wide node whose child nodes each hold one node with a value: among
// them a child with a value of its own whose node holds two, the first and
// another whose node holds a node, one holding an empty node and one with a value, one beside
// an empty node, and one holding more than one statement's window of nodes
// with a value each. The document is whole on either database, before and
// after ANALYZE, each node named once; on PostgreSQL the export runs a few
// statements a window of child nodes, not one a child (4,047 for 4,000
// children), reads one moment while another session writes, and a large
// value of such a node passes into the file in pieces.
TEST_P(ConfigExport, ChildNodesHoldingOneNodeWithAValueEachTakeAFewStatementsAWindow) {
  constexpr int Children = 4000, Many = 1500;
  const ustring numbers = u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < :MOST) ";
  const ustring insert = u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) ";
  PutPairs(Children, Many);
  Database().Execute(numbers + insert + u"SELECT 'P' || CAST(I AS TEXT) || 'CV', 'P' || CAST(I AS TEXT) || 'C', 'v', "
                                        u"'INT', CAST(I AS TEXT) FROM N",
                     {{u"MOST", Variant(Children)}});
  Database().Execute(numbers + insert + u"SELECT 'M' || CAST(I AS TEXT) || 'X', 'M' || CAST(I AS TEXT), 'x', 'INT', "
                                        u"CAST(I AS TEXT) FROM N",
                     {{u"MOST", Variant(Many)}});
  Database().Execute(u"DELETE FROM vx_configuration WHERE ID = 'P11CV'");
  Database().Execute(insert + u"VALUES ('P5D', 'P5', 'd', 'TREE', ''), ('P7O', 'P7', 'own', 'INT', '7'), "
                              u"('P7CW', 'P7C', 'w', 'INT', '7'), ('P9CD', 'P9C', 'deeper', 'TREE', ''), "
                              u"('P1CD', 'P1C', 'deeper', 'TREE', ''), "
                              u"('P11E', 'P11', 'e', 'TREE', ''), ('P11EX', 'P11E', 'x', 'INT', '11')");
  std::string expected = "Content RootNode=/pairs\n  Property Name=Mark DataType=INT: 1\n";
  std::vector<ustring> keys{u"/pairs"};
  const auto node = [&](const std::string& Key, const std::string& Indent) {
    expected += Indent + "Node Name=" + Key.substr(Key.rfind('/') + 1) + "\n";
    keys.push_back(u"/pairs/" + Utf8ToWide(Key));
  };
  const auto value = [&](const std::string& Name, int Value, const std::string& Indent) {
    expected += Indent + "Property Name=" + Name + " DataType=INT: " + std::to_string(Value) + "\n";
  };
  for (int i = 1; i <= Children; ++i) {
    const std::string child = "p" + std::to_string(100000 + i);
    node(child, "  ");
    if (i == 7) value("own", 7, "    ");
    node(child + "/c", "    ");
    if (i != 11) value("v", i, "      ");
    if (i == 7) value("w", 7, "      ");
    if (i == 1 || i == 9) node(child + "/c/deeper", "      ");
    if (i == 5) node(child + "/d", "    ");
    if (i == 11) {
      node(child + "/e", "    ");
      value("x", 11, "      ");
    }
    for (int m = 1; i == 1200 && m <= Many; ++m) {
      node(child + "/m" + std::to_string(100000 + m), "    ");
      value("x", m, "      ");
    }
  }
  std::optional<TLoggedStatements> logged;
  ustring pid;
  if (GetParam() == TBackend::PostgreSQL) {
    logged.emplace(Database());
    pid = TLoggedStatements::SessionOpened(Database(), [&] { Store = OpenStore(); });
    ASSERT_FALSE(pid.empty());
  }
  // Another session's writes, where there is a second session to read
  // alongside.
  std::function<void()> write = [] {};
  std::vector<ustring> visited;
  visited.reserve(keys.size());
  const auto exported = [&] {
    visited.clear();
    EXPECT_TRUE(Export({.RootKey = u"/pairs", .CallBack = [&](const ustring& Key) {
                          if (Key == u"/pairs/p100001") std::exchange(write, [] {})();
                          visited.push_back(Key);
                        }}))
        << Text(Store->Message.Get());
    EXPECT_EQ(visited, keys);
    return TTestTempDir::ReadBytes(Dir.File("out.xml"));
  };
  // The first export makes the nodes of its lists.
  const std::string document = exported();
  EXPECT_EQ(Outline(Dir.File("out.xml")), expected);
  for (const bool analyzed : {false, true}) {
    SCOPED_TRACE(analyzed ? "after ANALYZE" : "without statistics");
    if (analyzed) Database().Execute(u"ANALYZE");
    if (logged) logged->Mark();
    EXPECT_EQ(exported(), document);
    // A few for each of the four windows of the wide node and the two of
    // the node of many children, and one for each child with more below.
    if (logged) {
      EXPECT_LT(logged->Of(pid), 40u);
    }
  }
  if (GetParam() == TBackend::PostgreSQL) {
    // A value changed and one removed further on, once the export has
    // begun: the document is that of the moment it began.
    write = [&] {
      Database().Execute(u"UPDATE vx_configuration SET KEYVALUE = '0' WHERE ID = 'P3000CV'");
      Database().Execute(u"DELETE FROM vx_configuration WHERE ID IN ('P3001CV', 'P3002C', 'P3002CV')");
    };
    EXPECT_EQ(exported(), document);
    Database().Execute(u"UPDATE vx_configuration SET KEYVALUE = '3000' WHERE ID = 'P3000CV'");
    Database().Execute(insert + u"VALUES ('P3001CV', 'P3001C', 'v', 'INT', '3001'), "
                                u"('P3002C', 'P3002', 'c', 'TREE', ''), ('P3002CV', 'P3002C', 'v', 'INT', '3002')");
  }
  // A large value beside a small one below a child in the run.
  const std::string escaped = PutLargeValue();
  Database().Execute(u"UPDATE vx_configuration SET PARENTID = 'P2000C', KEYNAME = 'big' WHERE ID = 'BIGV'");
  if (logged) logged->Mark();
  {
    const vxTest::THeapPeak peak;
    ASSERT_TRUE(Export({.RootKey = u"/pairs"})) << Text(Store->Message.Get());
    EXPECT_LT(peak.Bytes(), LargeValueSize / 8) << peak.Bytes();
  }
  if (logged) {
    EXPECT_LT(logged->Of(pid), 40u);
  }
  const std::string file = TTestTempDir::ReadBytes(Dir.File("out.xml"));
  const std::string head = "<Property Name=\"big\" DataType=\"UCS2STR\">";
  const size_t at = file.find(head);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(file.rfind("<Node Name=\"p", at), file.find("<Node Name=\"p102000\">"));
  EXPECT_EQ(file.compare(at + head.size(), escaped.size() + 11, escaped + "</Property>"), 0);
}

// Values of 300 KiB in runs of siblings and down a chain, with a command
// time-out of a second and a progress callback that takes 25 ms a node:
// siblings that each hold a node with a value, siblings with a value each,
// a chain of single child nodes with a value on each level and siblings
// whose child nodes hold more than a statement's values together. The time-out
// bounds a statement's whole read, the rows it hands on as they come
// included: a statement of a whole run (80 nodes named, 12 MiB) took longer
// than it, where one of a node's values had not. On PostgreSQL a statement takes
// the values of further nodes only while those it took stay below 1 MiB:
// the same tree with one-byte values runs a statement for each run, with
// these at least one more for each 1.3 MiB.
TEST_P(ConfigExport, LargeValuesInARunOrAChainAreReadAFewNodesAStatementWithinTheCommandTimeOut) {
  constexpr int Siblings = 40, Levels = 12, Parents = 3, Kids = 4;
  constexpr size_t ValueSize = 300 << 10;
  // The values are written with the usual time-out, the exports read with
  // one of a second.
  const std::unique_ptr<TvxConfigManager> writer = std::move(Store);
  SetSystemValue(u"DbConCmdTimeout", 1);
  std::optional<TLoggedStatements> logged;
  ustring pid;
  if (GetParam() == TBackend::PostgreSQL) {
    logged.emplace(Database());
    pid = TLoggedStatements::SessionOpened(Database(), [&] { Store = OpenStore(); });
    ASSERT_FALSE(pid.empty());
  } else {
    Store = OpenStore();
  }
  // The value of the node at Key: Large or one byte, a letter of its own.
  int letter = 0;
  const auto put = [&](const std::string& Key, bool Large, std::string& Expected) {
    const std::string value(Large ? ValueSize : 1, static_cast<char>('a' + letter++ % 26));
    ASSERT_TRUE(writer->SetConfigValue(u"/runs/" + Utf8ToWide(Key), u"v", Variant(Utf8ToWide(value))))
        << Text(writer->Message.Get());
    Expected += std::string(2 * static_cast<size_t>(std::count(Key.begin(), Key.end(), '/') + 2), ' ') +
                "Property Name=v DataType=UCS4STR: " + value + "\n";
  };
  const auto node = [](const std::string& Key, std::string& Expected) {
    Expected += std::string(2 * static_cast<size_t>(std::count(Key.begin(), Key.end(), '/') + 1), ' ') +
                "Node Name=" + Key.substr(Key.rfind('/') + 1) + "\n";
  };
  const auto put2 = [](int Number) { return std::string(1, static_cast<char>('0' + Number / 10)) + char('0' + Number % 10); };
  const auto putTree = [&](bool Large) {
    letter = 0;
    std::string expected = "Content RootNode=/runs\n";
    node("below", expected);
    for (int b = 1; b <= Parents; ++b) {
      const std::string parent = "below/b" + put2(b);
      node(parent, expected);
      for (int k = 1; k <= Kids; ++k) {
        node(parent + "/k" + put2(k), expected);
        put(parent + "/k" + put2(k), Large, expected);
      }
    }
    node("chain", expected);
    std::string level = "chain";
    for (int l = 1; l <= Levels; ++l) {
      level += "/n" + put2(l);
      node(level, expected);
      put(level, Large, expected);
    }
    node("leaves", expected);
    for (int s = 1; s <= Siblings; ++s) {
      node("leaves/l" + put2(s), expected);
      put("leaves/l" + put2(s), Large, expected);
    }
    node("pairs", expected);
    for (int s = 1; s <= Siblings; ++s) {
      node("pairs/p" + put2(s), expected);
      node("pairs/p" + put2(s) + "/c", expected);
      put("pairs/p" + put2(s) + "/c", Large, expected);
    }
    return expected;
  };
  // The outline against Expected, told apart by where they part.
  const auto expectOutline = [&](const std::string& Expected) {
    const std::string outline = Outline(Dir.File("out.xml"));
    const size_t at = std::mismatch(outline.begin(), outline.end(), Expected.begin(), Expected.end()).first -
                      outline.begin();
    EXPECT_TRUE(outline == Expected) << "they part at " << at << ": " << outline.substr(at > 200 ? at - 200 : 0, 300);
  };
  std::string expected = putTree(false);
  // The first export makes the nodes of its lists.
  ASSERT_TRUE(Export({.RootKey = u"/runs"})) << Text(Store->Message.Get());
  expectOutline(expected);
  if (logged) logged->Mark();
  ASSERT_TRUE(Export({.RootKey = u"/runs"})) << Text(Store->Message.Get());
  const size_t small = logged ? logged->Of(pid) : 0;
  expected = putTree(true);
  if (logged) logged->Mark();
  size_t named = 0;
  ASSERT_TRUE(Export({.RootKey = u"/runs", .CallBack = [&](const ustring&) {
                        ++named;
                        std::this_thread::sleep_for(std::chrono::milliseconds(25));
                      }}))
      << Text(Store->Message.Get());
  expectOutline(expected);
  EXPECT_EQ(named, 1u + 1 + Parents * (Kids + 1) + 1 + Levels + 1 + Siblings + 1 + 2 * Siblings);
  if (logged) {
    EXPECT_GE(logged->Of(pid), small + 2 * (Siblings * ValueSize / ((1 << 20) + ValueSize) - 1)) << small;
  }
}

// A chain deeper than PostgreSQL reads in one statement (levels of single
// child nodes in turn), its run broken and taken up again: 600 levels, the
// first 450 with none, one or two values, a leaf with a value beside the
// 300th's child and an empty one beside the 400th's, the last 150 levels
// without values. The document holds every node and value in tree order.
// A circle of parent ids deeper than one statement's levels fails the export.
TEST_P(ConfigExport, AChainDeeperThanAStatementsLevelsComesWhole) {
  constexpr int Depth = 600;
  Set(u"/chain", u"Mark", Variant(1));
  const ustring root = Store->GetParentTreeId(u"/chain", false, false).WideStr();
  const ustring numbers = u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                          Utf8ToWide(std::to_string(Depth)) + u") ";
  const ustring insert = u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) ";
  Database().Execute(numbers + insert +
                         u"SELECT 'C' || CAST(I AS TEXT), CASE WHEN I = 1 THEN :ROOT ELSE 'C' || CAST(I - 1 AS TEXT) "
                         u"END, 'n' || CAST(1000 + I AS TEXT), 'TREE', '' FROM N",
                     {{u"ROOT", Variant(root)}});
  Database().Execute(numbers + insert +
                     u"SELECT 'C' || CAST(I AS TEXT) || 'P' || CAST(K AS TEXT), 'C' || CAST(I AS TEXT), 'p' || "
                     u"CAST(K AS TEXT), 'INT', CAST(I AS TEXT) FROM N CROSS JOIN (SELECT 0 AS K UNION ALL SELECT 1) KS "
                     u"WHERE I <= 450 AND K < I % 3");
  Database().Execute(insert + u"VALUES ('SIDE', 'C300', 'side', 'TREE', ''), ('SIDEV', 'SIDE', 's', 'INT', '5'), "
                              u"('TAIL', 'C400', 'tail', 'TREE', '')");
  std::string expected = "Content RootNode=/chain\n  Property Name=Mark DataType=INT: 1\n";
  std::vector<std::string> beside(Depth + 1);
  for (int i = 1; i <= Depth; ++i) {
    const std::string indent(2 * static_cast<size_t>(i), ' ');
    expected += indent + "Node Name=n" + std::to_string(1000 + i) + "\n";
    for (int k = 0; i <= 450 && k < i % 3; ++k)
      expected += indent + "  Property Name=p" + std::to_string(k) + " DataType=INT: " + std::to_string(i) + "\n";
    if (i == 300) beside[i] = indent + "  Node Name=side\n" + indent + "    Property Name=s DataType=INT: 5\n";
    if (i == 400) beside[i] = indent + "  Node Name=tail\n";
  }
  for (int i = Depth; i >= 1; --i) expected += beside[i];
  ASSERT_TRUE(Export({.RootKey = u"/chain"})) << Text(Store->Message.Get());
  EXPECT_EQ(Outline(Dir.File("out.xml")), expected);

  // A table of another program's, without a primary key, holding an id
  // twice in a circle below a chain of 300 levels.
  Database().Execute(
      u"CREATE TABLE foreign_cfg (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), DIMENSION VARCHAR(255), "
      u"DATATYPE VARCHAR(8), KEYVALUE TEXT, CHANGEUSER VARCHAR(255), CHANGEDATE TIMESTAMP)");
  Database().Execute(
      u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 300) INSERT INTO foreign_cfg (ID, "
      u"PARENTID, KEYNAME, DATATYPE, KEYVALUE) SELECT 'F' || CAST(I AS TEXT), CASE WHEN I = 1 THEN 'R' ELSE 'F' || "
      u"CAST(I - 1 AS TEXT) END, 'f' || CAST(I AS TEXT), 'TREE', '' FROM N");
  Database().Execute(
      u"INSERT INTO foreign_cfg (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('R', '', 'r', 'TREE', ''), "
      u"('X', 'F300', 'x', 'TREE', ''), ('Y', 'X', 'y', 'TREE', ''), ('X', 'Y', 'x', 'TREE', ''), "
      u"('V', 'Y', 'v', 'INT', '1')");
  auto foreign = OpenStore(false, u"foreign_cfg");
  EXPECT_FALSE(RunExport(*foreign, {.RootKey = u"/r", .FileName = File("circle.xml")}));
  EXPECT_NE(foreign->Message.Get().find(u"run in a circle"), ustring::npos) << Text(foreign->Message.Get());
  EXPECT_FALSE(std::filesystem::exists(Dir.File("circle.xml")));
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigExport, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
