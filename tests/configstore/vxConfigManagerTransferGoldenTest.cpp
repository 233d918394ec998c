// Golden files of the export and the import on both databases. One tree
// holds every kind of value (typed and raw rows, names that sort
// differently by code unit and by code point, names with "/", texts with
// markup and line breaks, change information), exclusions, defaults and
// script nodes. Its export in every format version and encoding, filtered,
// node only, locked, as a package and added to, is compared byte for byte
// with tests/configstore/golden/export-*.xml; a series of imports (every
// format, the keep and overwrite rules, packages, archives, hand-written
// documents) is compared row by row with import-rows.txt, and the progress
// callbacks of each with callbacks-export.txt and callbacks-import.txt.
// VX_WRITE_GOLDEN=1 writes the files anew from the code at hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "configstore/vxConfigManager.h"
#include "configstore/vxExportDocument.h"
#include "platform/time/vxDateUtils.h"
#include "support/vxMailGolden.h"
#include "support/vxScopedEnv.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"

namespace {

using namespace vxStoreTest;

// Converts to UTF-8 for failure messages and golden text.
std::string Text(const ustring& Value) { return WideToUtf8(Value); }

// Fixed moments, so the golden files match from run to run.
const TDateTime Changed = vxRuntime::EncodeDateTime(2023, 11, 5, 8, 9, 10, 0);
const TDateTime When = vxRuntime::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0);

// Only the exact value "1" turns writing on.
bool WritingGolden() {
  const char* write = std::getenv("VX_WRITE_GOLDEN");
  return write && std::string(write) == "1";
}

// Compares Bytes with the golden file Name, or writes it.
void ExpectGolden(const std::string& Name, const std::string& Bytes) {
  const std::string relative = "configstore/golden/" + Name;
  // In writing mode the file is written and nothing is compared, so this check always passes then.
  if (WritingGolden()) {
    TTestTempDir::WriteBytes(vxTest::GoldenPath(relative), Bytes);
    return;
  }
  const std::string golden = vxTest::ReadGolden(relative);
  EXPECT_EQ(Bytes, golden) << Name;
}

// The attributes that change with every export made constant: the package
// stamps, and change dates of the last hour (those of locked scripts).
std::string WithoutStamps(std::string Bytes) {
  // Each of the four attributes counts only when a space precedes it, so " Date=" does not match
  // the end of "PackageDate=".
  for (const std::string name : {"PackageDate=\"", "PackageId=\"", "Hash=\"", "Date=\""}) {
    for (size_t at = Bytes.find(" " + name); at != std::string::npos; at = Bytes.find(" " + name, at + 1)) {
      // The value runs from just past the opening quote to the next quote.
      const size_t from = at + 1 + name.size();
      const size_t to = Bytes.find('"', from);
      const std::string value = Bytes.substr(from, to - from);
      // A Date more than an hour (1.0 / 24 of a day) from now is a fixed change date and is kept.
      if (name == "Date=\"" &&
          std::abs(vxExportDocument::ReadDateText(Utf8ToWide(value)) - vxRuntime::Now()) > 1.0 / 24)
        continue;
      // The search goes on from one character after this match.
      Bytes.replace(from, to - from, "stamp");
    }
  }
  return Bytes;
}

// Exports and imports on one store under a manual clock, compared with the golden files.
class TransferGolden : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A skipped test opens no store.
    if (IsSkipped()) return;
    // The change ticks the store writes stay the same from run to run.
    Clock.Use();
    Store = OpenStore();
    // A fixed user, so change users in the output do not depend on the machine.
    Store->Username = ustring(u"exporter");
  }
  ustring File(const std::string& Name) const { return Utf8ToWide(Dir.File(Name)); }

  // The ASSERT returns only from the helper, so tests check HasFatalFailure after BuildTree.
  void Set(const ustring& Key, const ustring& Name, const Variant& Value) {
    ASSERT_TRUE(Store->SetConfigValue(Key, Name, Value)) << Text(Key + u"/" + Name + u": " + Store->Message.Get());
  }
  void Typed(const ustring& Key, const ustring& Name, const Variant& Value, const char16_t* Type) {
    ASSERT_TRUE(Store->SetConfigValue(Key, Name, Value, TDataTypeStr(std::u16string_view(Type))))
        << Text(Key + u"/" + Name + u": " + Store->Message.Get());
  }
  // Writes with an explicit user, the fixed Changed date, and the last argument true.
  void Tracked(const ustring& Key, const ustring& Name, const Variant& Value, const char16_t* Type,
               const ustring& User) {
    ASSERT_TRUE(Store->SetConfigValue(Key, Name, Value, TDataTypeStr(std::u16string_view(Type)), User, Changed, true))
        << Text(Key + u"/" + Name + u": " + Store->Message.Get());
  }
  // A row written past the store, as another program might have left it.
  void Raw(const ustring& Key, const ustring& Name, const ustring& Type, const Variant& Value) {
    // The node is made through the store so that it has a proper id, and the row below it is then
    // inserted by hand with ids RAW1, RAW2 and so on.
    const TIdType node = Store->GetParentTreeId(Key, true, false);
    Database().Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                       u"VALUES (:I, :P, :N, :T, :V)",
                       {{u"I", Variant(u"RAW" + Utf8ToWide(std::to_string(++FRawRows)))},
                        {u"P", Variant(node.WideStr())},
                        {u"N", Variant(Name)},
                        {u"T", Variant(Type)},
                        {u"V", Value}});
  }

  // The tree below /g, the script nodes and the export's lists.
  void BuildTree() {
    // The typed values cover every kind, plus text with markup, a CDATA end marker and all three
    // line-break forms.
    const ustring g = u"/g";
    Set(g, u"Text", Variant(u"plain text"));
    Set(g, u"Markup", Variant(u"<a href=\"x\">&amp; 'q'</a>\t]]> end "));
    Set(g, u"Lines", Variant(u"one\r\ntwo\nthree\rfour"));
    Set(g, u"Int", Variant(42));
    Set(g, u"Neg", Variant(-7));
    Set(g, u"Big", Variant(int64_t(1) << 40));
    Set(g, u"Dbl", Variant(1.5));
    Set(g, u"Small", Variant(0.000123456789));
    Set(g, u"Cur", Variant(Currency{123456}));
    Set(g, u"On", Variant(true));
    Set(g, u"Off", Variant(false));
    Set(g, u"When", Variant::FromDate(When));
    Set(g, u"Day", Variant::FromDate(vxRuntime::EncodeDateTime(2024, 3, 1, 0, 0, 0, 0)));
    Typed(g, u"Bin", Variant(u"YWJj"), u"BINARY");
    // An empty binary value.
    Typed(g, u"BinEmpty", Variant(u""), u"BINARY");
    Typed(g, u"Ansi", Variant(std::string("ansi text")), u"STRING");
    Typed(g, u"Wide2", Variant(u"ucs2"), u"UCS2STR");
    Typed(g, u"Flag", Variant(u"True"), u"BOOL");
    // U+1F600 is a surrogate pair in UTF-16, so it sorts before U+FFFD by code unit but after it
    // by code point.
    Set(g, u"\u00C4\u20AC name", Variant(u"\U0001F600 \u20AC \u00FC"));
    Set(g, u"\U0001F600", Variant(1));
    Set(g, u"\uFFFD", Variant(2));
    // Names differing only in case.
    Set(g, u"b", Variant(u"lower"));
    Set(g, u"B", Variant(u"upper"));
    Set(g, u"Empty", Variant(u""));
    Tracked(g, u"Tracked", Variant(u"t"), u"UCS2STR", u"admin@example.com");
    Tracked(g, u"TrackedInt", Variant(5), u"INT", u"\u00FC-user");
    // Rows the store would not write itself: a lower-case type, a padded type, a NULL value, an
    // unknown type, an unreadable date, and a name with spaces.
    Raw(g, u"RawDouble", u"DOUBLE", Variant(u"1.5"));
    Raw(g, u"RawBool", u"BOOLEAN", Variant(u"1"));
    Raw(g, u"RawDate", u"DATE", Variant(u"not a date"));
    Raw(g, u"RawLower", u"ucs4str", Variant(u"lower-case type"));
    Raw(g, u"RawPadded", u"INT ", Variant(u"3"));
    Raw(g, u"RawNull", u"UCS4STR", Variant::Null());
    Raw(g, u"RawUnknown", u"WEIRD", Variant(u"what"));
    Raw(g, u" RawSpaced ", u"UCS4STR", Variant(u"spaced name"));

    // Child nodes with the same order-sensitive names, each holding its own name as a value.
    for (const char16_t* child : {u"a", u"B", u"b", u"Z", u"\u00E4", u"c%2Fd", u"\U0001F600", u"\uFFFD"})
      Set(g + u"/" + child, u"Value", Variant(ustring(u"in ") + child));
    Set(g + u"/a/deep/deeper/deepest", u"Value", Variant(u"deepest"));
    Set(g + u"/a/deep", u"Other", Variant(7));
    // A nameless empty value, which only makes the node.
    ASSERT_TRUE(Store->SetConfigValue(g + u"/empty", u"", Variant(u"")));
    Set(g + u"/x", u"Secret", Variant(u"hidden"));
    Set(g + u"/x", u"Port", Variant(25));
    Set(g + u"/x", u"Host", Variant(u"mail"));
    Set(g + u"/excluded", u"Value", Variant(u"gone"));
    Set(g + u"/excluded/below", u"Value", Variant(u"gone too"));

    // The second script path is spelled with a lower-case "scripts". Nodes below /varlo/Software
    // are not script nodes.
    const ustring open = u"/varlo/Scripts/Open", locked = u"/varlo/scripts/Locked";
    Set(open, u"Script", Variant(u"print 1"));
    Set(open, u"Secured", Variant(false));
    for (const char16_t* name : {u"ScriptBackup", u"LockDate", u"LockUser", u"markers", u"Redirect", u"Include1"})
      Set(open, name, Variant(u"x"));
    Set(locked, u"Script", Variant(u"already locked"));
    Set(locked, u"Secured", Variant(true));
    Set(u"/varlo/Scripts/Empty", u"Script", Variant(u""));
    Set(u"/varlo/Software/S", u"Script", Variant(u"no script node"));
    Set(u"/varlo/Software/S", u"LockUser", Variant(u"stays"));
    Set(u"/varlo/Software/S", u"Gone", Variant(u"excluded"));
    Set(u"/varlo/Software/S", u"Redirect", Variant(u"kept outside the scripts"));

    // Exclusions and defaults are property names written as paths, some in another case than the
    // tree, and one ending in a slash for a whole node.
    const ustring exclusions = u"/varlo/Classes/Behaviour/Export/Exclusions";
    Set(exclusions, u"/G/X/SECRET", Variant(u""));
    Set(exclusions, u"/g/excluded/", Variant(u""));
    Set(exclusions, u"/varlo/Software/S/Gone", Variant(u""));
    const ustring defaults = u"/varlo/Classes/Behaviour/Export/Defaults";
    Set(defaults, u"/g/x/port", Variant(u"587"));
    Set(defaults, u"/g/x/Secret", Variant(u"no effect"));
    Set(defaults, u"/G/A/VALUE", Variant(99));
  }

  bool Export(TExportArguments Arguments) { return RunExport(*Store, Arguments); }

  // Exports into the file Name and compares it with its golden file.
  void ExpectExport(const std::string& Name, TExportArguments Arguments) {
    // The callback records every key under the golden file's name, so callbacks-export.txt holds
    // them in order.
    Arguments.FileName = File(Name);
    Arguments.CallBack = [this, Name](const ustring& Key) { Callbacks += Name + ": " + Text(Key) + "\n"; };
    ASSERT_TRUE(Export(Arguments)) << Name << ": " << Text(Store->Message.Get());
    EXPECT_EQ(Store->Message.Get(), u"") << Name;
    // The stamps are replaced before the comparison.
    ExpectGolden(Name, WithoutStamps(TTestTempDir::ReadBytes(Dir.File(Name))));
  }

  // Passes its flags to Store->Import in a different order: UploadPackageData comes before
  // OnlyNodeCallback and KeepUserContent. The info text is recorded too.
  bool Import(const std::string& Name, const ustring& RootKey, bool Overwrite, bool KeepUserContent,
              bool OnlyNodeCallback = true, bool UploadPackageData = false) {
    ustring info;
    const bool done = Store->Import(
        RootKey, File(Name), info,
        [this, Name](const ustring& Key) { Callbacks += "import " + Name + ": " + Text(Key) + "\n"; }, Overwrite,
        UploadPackageData, OnlyNodeCallback, KeepUserContent, true);
    Callbacks += "import " + Name + " info: " + Text(info) + "\n";
    return done;
  }

  // Every row of the table, one a line, in the order of their paths: the
  // visible key of the row's node, its name, type, value, change user and
  // change date. Dates of the last hour (made now) read "<now>".
  std::string Rows() {
    const vxData::TDataResult result = Database().Query(
        u"SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE, CHANGEUSER, CHANGEDATE FROM vx_configuration");
    std::map<ustring, std::pair<ustring, ustring>> nodes;  // id -> parent id, name
    for (const auto& row : result.Rows)
      if (row[3].AsString() == u"TREE") nodes[row[0].AsString()] = {row[1].AsString(), row[2].AsString()};
    // Walks up at most 100 levels, which ends a cycle. A missing parent gives an "<orphan>"
    // prefix.
    const auto pathOf = [&](ustring Id) {
      ustring path;
      for (int depth = 0; depth < 100 && !Id.empty(); ++depth) {
        const auto found = nodes.find(Id);
        if (found == nodes.end()) return u"<orphan>" + path;
        path = u"/" + found->second.second + path;
        Id = found->second.first;
      }
      return path;
    };
    const auto text = [](const Variant& V, bool Date) -> std::string {
      if (V.IsNull()) return "<null>";
      if (!Date) return Text(V.AsString());
      const TDateTime value = V.AsDateTime();
      // Dates within an hour of now were made by this run and print as "<now>".
      if (std::abs(value - vxRuntime::Now()) < 1.0 / 24) return "<now>";
      return Text(vxExportDocument::DateText(value));
    };
    std::vector<std::string> lines;
    for (const auto& row : result.Rows) {
      // The value of ImportDate changes with every run, so it prints as a fixed word.
      const bool nowValue = row[2].AsString() == u"ImportDate";
      lines.push_back(Text(pathOf(row[1].AsString())) + " | " + text(row[2], false) + " | " + text(row[3], false) +
                      " | " + (nowValue ? "<import date>" : text(row[4], false)) + " | " + text(row[5], false) +
                      " | " + text(row[6], true) + "\n");
    }
    // Sorting makes the output independent of the order the table returns rows in.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line;
    return out;
  }

  TManualClock Clock;
  TTestTempDir Dir;
  TTestTempDir Temp{"vxgoldentmp"};
  // TMPDIR points into a temporary directory of the fixture for as long as it lives.
  vxTest::TScopedEnv TmpDir{"TMPDIR", Temp.File("")};
  std::unique_ptr<TvxConfigManager> Store;
  std::string Callbacks;
  int FRawRows = 0;
};

TEST_P(TransferGolden, ExportsInEveryFormAreTheGoldenDocuments) {
  BuildTree();
  // Stops if BuildTree's asserts failed.
  if (HasFatalFailure()) return;
  ExpectExport("export-1.5-utf8.xml", {.RootKey = u"/g", .IncludeChangeInfos = true});
  ExpectExport("export-1.5-utf16.xml", {.RootKey = u"/g", .Encoding = vxCE_UTF16});
  ExpectExport("export-1.4-utf8.xml",
               {.RootKey = u"/g", .IncludeChangeInfos = true, .FormatVersion = vxEFV_V1_4});
  // The key is given as "g/", without the leading slash.
  ExpectExport("export-1.3-utf16.xml", {.RootKey = u"g/", .Encoding = vxCE_UTF16, .IncludeChangeInfos = true,
                                        .FormatVersion = vxEFV_V1_3});
  ExpectExport("export-1.2-utf8.xml",
               {.RootKey = u"/g", .IncludeChangeInfos = true, .FormatVersion = vxEFV_V1_2});
  ExpectExport("export-1.2-utf16.xml", {.RootKey = u"/g", .Encoding = vxCE_UTF16, .FormatVersion = vxEFV_V1_2});
  TStringList filter;
  // The filter names are in mixed case.
  for (const char16_t* name : {u"int", u"VALUE", u"Text", u"Bin", u"Secret"}) filter.Add(name);
  ExpectExport("export-filtered.xml", {.RootKey = u"/g", .ValidProperties = &filter});
  ExpectExport("export-node-only.xml", {.RootKey = u" /g ", .SubNodes = false, .IncludeChangeInfos = true});
  ExpectExport("export-varlo-locked.xml",
               {.RootKey = u"/varlo", .PWProtectScripts = true, .ScriptPassword = "pw", .IncludeChangeInfos = true});
  ExpectExport("export-excluded-root.xml", {.RootKey = u"/g/excluded"});
  ExpectExport("export-store-root.xml", {.RootKey = u"/"});
  ExpectExport("export-deep-key.xml", {.RootKey = u"/g/a/deep"});

  // A package, then a second content added to a copy of its file.
  ExpectExport("export-package.xml",
               {.RootKey = u"/g/a", .AsPackage = true, .PackageName = u"Pkg \u00C4", .PackageVersion = u"1.2.0.0",
                .InfoText = u"About\r\nit & more", .InfoTextType = vxPDT_MarkDown, .ReleaseRequired = u"5.0.0.0"});
  // The package file is copied first, so the next export adds a second content to it. The name and
  // version given with that export are the ones named "ignored" and "9".
  TTestTempDir::WriteBytes(Dir.File("export-package-added.xml"),
                           TTestTempDir::ReadBytes(Dir.File("export-package.xml")));
  ExpectExport("export-package-added.xml", {.RootKey = u"/g/b", .AsPackage = true, .PackageName = u"ignored",
                                            .PackageVersion = u"9", .IncludeChangeInfos = true});
  ExpectGolden("callbacks-export.txt", Callbacks);

  // A missing node is made by an export of its subtree, not by one of the
  // node alone.
  ASSERT_TRUE(Export({.RootKey = u"/missing/one", .FileName = File("m.xml"), .SubNodes = false}));
  EXPECT_FALSE(Store->NodeExists(u"/missing", false));
  ASSERT_TRUE(Export({.RootKey = u"/missing/two", .FileName = File("m.xml")}));
  EXPECT_TRUE(Store->NodeExists(u"/missing/two", false));
  EXPECT_FALSE(Store->NodeExists(u"/missing/one", false));
}

TEST_P(TransferGolden, ImportsLeaveTheGoldenRows) {
  BuildTree();
  if (HasFatalFailure()) return;
  struct TFormat {
    const char* File;
    TCharEncodeType Encoding;
    TvxExportFormatVersion Version;
  } formats[] = {{"f15.xml", vxCE_UTF8, vxEFV_V1_5},
                 {"f14.xml", vxCE_UTF16, vxEFV_V1_4},
                 {"f13.xml", vxCE_UTF8, vxEFV_V1_3},
                 {"f12a.xml", vxCE_UTF8, vxEFV_V1_2},
                 {"f12w.xml", vxCE_UTF16, vxEFV_V1_2}};
  // n is raised before the modulo, so the five imports go to /copy0 to /copy4 with
  // OnlyNodeCallback false, true, false, true, false.
  int n = 0;
  for (const TFormat& f : formats) {
    ASSERT_TRUE(Export({.RootKey = u"/g", .FileName = File(f.File), .Encoding = f.Encoding,
                        .IncludeChangeInfos = true, .FormatVersion = f.Version}));
    const ustring target = u"/copy" + Utf8ToWide(std::to_string(n++));
    ASSERT_TRUE(Import(f.File, target, true, false, n % 2 == 0)) << f.File << ": " << Text(Store->Message.Get());
  }

  // Existing values below three targets: a plain one, one a user changed,
  // one the document lacks, and a child node named like a value.
  for (const char16_t* target : {u"/keep", u"/user", u"/over"}) {
    const ustring key = target;
    Set(key, u"Text", Variant(u"old text"));
    Tracked(key, u"Int", Variant(1), u"INT", u"someone");
    Set(key, u"Extra", Variant(u"not in the document"));
    Set(key + u"/On", u"child", Variant(u"a node named like a value"));
    Tracked(key + u"/a", u"Value", Variant(u"changed by a user"), u"UCS2STR", u"someone");
  }
  // /keep without overwrite, /user with overwrite but keeping user content, /over with plain
  // overwrite.
  ASSERT_TRUE(Import("f15.xml", u"/keep", false, false)) << Text(Store->Message.Get());
  ASSERT_TRUE(Import("f15.xml", u"/user", true, true, false)) << Text(Store->Message.Get());
  ASSERT_TRUE(Import("f15.xml", u"/over", true, false)) << Text(Store->Message.Get());
  // Again over itself: nothing changes.
  ASSERT_TRUE(Import("f15.xml", u"/over", true, false)) << Text(Store->Message.Get());

  // Hand-written documents: odd names and types, line breaks, descriptions
  // for the context help, a package over script nodes, an archive.
  TTestTempDir::WriteBytes(
      Dir.File("odd.xml"),
      Document("<Content RootNode=\"/odd\">"
               "<Property Name=\"\" DataType=\"UCS4STR\"></Property>"
               "<Property Name=\" padded \" DataType=\"ucs4str\">lower type</Property>"
               "<Property Name=\"LongType\" DataType=\" TOOLONGTYPENAME \">long</Property>"
               "<Property Name=\"NoType\" DataType=\"\">no type</Property>"
               "<Property Name=\"Bool\" DataType=\"BOOL\">True</Property>"
               "<Property Name=\"Lf\" DataType=\"UCS2STR\">a\nb</Property>"
               "<Property Name=\"LfInt\" DataType=\"INT\">12\n</Property>"
               "<Property Name=\"CrLf\" DataType=\"UCS2STR\">a&#13;\nb\nc</Property>"
               "<Property Name=\"Description\" DataType=\"UCS2STR\">Help of odd</Property>"
               "<Property Name=\"Bin\" DataType=\"BINARY\" Compressed=\"true\">eNpjZmBgSExKBgACZgEq</Property>"
               "<Property Name=\"BinPlain\" DataType=\"binary\">YWJj</Property>"
               "<Property Name=\"Dated\" DataType=\"INT\" User=\"u1\" Date=\"2022-01-02 03:04:05\">1</Property>"
               "<Property Name=\"BadDate\" DataType=\"INT\" User=\"u2\" Date=\"yesterday\">2</Property>"
               "<Node Name=\"two/levels\"><Property Name=\"v\" DataType=\"INT\">1</Property></Node>"
               "<Node Name=\"slash%2Fname\"><Property Name=\"Description\" DataType=\"UCS2STR\"></Property></Node>"
               "<Node Name=\" spaced \"><Property Name=\"v\" DataType=\"INT\">2</Property>"
               "<Node Name=\"inner\"/></Node>"
               "<Node Name=\"empty\"/>"
               "</Content>"));
  // Imported with an empty root key and overwrite.
  ASSERT_TRUE(Import("odd.xml", u"", true, false, false)) << Text(Store->Message.Get());
  TTestTempDir::WriteBytes(
      Dir.File("odd12.xml"),
      Document("<Content RootNode=\"/odd12\">"
               "<Property Name=\"Lf\" DataType=\" UCS2STR \">a\nb</Property>"
               "<Property Name=\"\xC3\x83\xC2\x84\" DataType=\"UCS4STR\">\xC3\x83\xC2\xBC</Property>"
               "<Property Name=\"When\" DataType=\"DATE\">000B4681h02D72858h</Property>"
               "</Content>",
               "FormatVersion=\"1.2\" Type=\"Default\""));
  // A version 1.2 document, imported without overwrite.
  ASSERT_TRUE(Import("odd12.xml", u"", false, false)) << Text(Store->Message.Get());

  // Two contents: one over a script node, one below /pkg.
  const std::string package =
      "<Info Contains=\"PlainText\">About\nit</Info>"
      "<Content RootNode=\"/varlo/Scripts/Open\"><Property Name=\"Script\" DataType=\"UCS2STR\">run</Property>"
      "<Property Name=\"Redirect\" DataType=\"UCS2STR\">/nowhere</Property>"
      "<Node Name=\"Sub\"><Property Name=\"Include2\" DataType=\"UCS2STR\">new include</Property></Node>"
      "</Content>"
      "<Content RootNode=\"/pkg\"><Property Name=\"Description\" DataType=\"UCS2STR\">Package help</Property>"
      "<Property Name=\"Redirect\" DataType=\"UCS2STR\">kept outside the scripts</Property></Content>";
  TTestTempDir::WriteBytes(Dir.File("p.xml"), Document(package, PackageAttributes("Pkg", "1.2")));
  // Imported with the root key "/ignored" and UploadPackageData set. Version 1.3 of the same
  // package then follows without overwrite.
  ASSERT_TRUE(Import("p.xml", u"/ignored", true, false, true, true)) << Text(Store->Message.Get());
  TTestTempDir::WriteBytes(Dir.File("p2.xml"), Document(package, PackageAttributes("Pkg", "1.3")));
  ASSERT_TRUE(Import("p2.xml", u"", false, false)) << Text(Store->Message.Get());

  // An archive of two documents already used above.
  ASSERT_NO_FATAL_FAILURE(Zip(Dir.File("two.zip"),
                              {{"one.xml", TTestTempDir::ReadBytes(Dir.File("odd12.xml"))},
                               {"two.xml", TTestTempDir::ReadBytes(Dir.File("f13.xml"))}},
                              false));
  ASSERT_TRUE(Import("two.zip", u"/zipped", true, false)) << Text(Store->Message.Get());

  // The rows and the recorded callbacks are compared at the very end.
  ExpectGolden("import-rows.txt", Rows());
  ExpectGolden("callbacks-import.txt", Callbacks);
}

// Both backends.
INSTANTIATE_TEST_SUITE_P(Backends, TransferGolden, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
