// vxstore end to end: an empty store made on a SQLite file (named directly or
// through a data-link file) and on a PostgreSQL database, a subtree moved
// from one to the other by export and import, its exit statuses and texts,
// and the help.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vxADO.h"
#include "platform/base/vxCodePage.h"
#include "platform/text/vxBase64Codec.h"
#include "support/vxPostgresServer.h"
#include "support/vxRunProgram.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

// Holds one vxstore run: exit status, standard output and standard error. Status stays -1 only if
// never assigned.
struct TStoreRun {
  int Status = -1;
  std::string Out, Err;
};

// Runs the binary named by VX_STORE_PROGRAM with Args after it, waiting at most 120 seconds. It
// returns the status and both streams.
TStoreRun RunStore(const std::vector<std::string>& Args) {
  std::vector<std::string> all = {VX_STORE_PROGRAM};
  all.insert(all.end(), Args.begin(), Args.end());
  const vxTest::TProgramResult result = vxTest::RunProgram(all, std::chrono::seconds(120), true);
  return {result.ExitStatus, result.Output, result.Errors};
}

// The columns of the table, upper-cased, in order.
std::vector<std::string> Columns(const ustring& Connection, const ustring& Table) {
  // Opens the store from the test process itself. WHERE 1 = 0 returns no rows, but still returns
  // the column list. Table is pasted into the SQL unquoted, so only the names used in these tests
  // reach it.
  TADOConnection connection(Connection);
  const vxData::TDataResult result = connection.Session().Query(u"SELECT * FROM " + Table + u" WHERE 1 = 0", {}, 10);
  std::vector<std::string> names;
  for (const auto& column : result.Columns) {
    std::string name = WideToUtf8(column.Name);
    // ASCII-only upper-casing makes the comparison independent of the case each database reports.
    // PostgreSQL, for one, folds unquoted names to lower case.
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    names.push_back(name);
  }
  return names;
}

// These are the expected columns of the V2 and V1 layouts. The comparison is by vector, so their
// order matters too.
const std::vector<std::string> V2 = {"ID", "PARENTID", "KEYNAME", "DIMENSION", "DATATYPE", "KEYVALUE", "CHANGEUSER", "CHANGEDATE"};
const std::vector<std::string> V1 = {"ID", "PARENTID", "KEYNAME", "DATATYPE", "KEYVALUE"};

TEST(StoreProgram, HelpAndWrongCommandLines) {
  // "help" alone prints the list of commands, and "help create" prints the usage of create; both
  // exit 0.
  const TStoreRun help = RunStore({"help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_EQ(help.Out.rfind("usage: vxstore COMMAND", 0), 0u) << help.Out;
  EXPECT_NE(help.Out.find("  create    "), std::string::npos);
  const TStoreRun create = RunStore({"help", "create"});
  EXPECT_EQ(create.Status, 0);
  EXPECT_EQ(create.Out.rfind("vxstore create [--connection STRING | --udl FILE]", 0), 0u) << create.Out;
  struct TCase {
    std::vector<std::string> Args;
    std::string Err;
  } cases[] = {
      {{}, "usage: vxstore COMMAND"},
      {{"bogus"}, "vxstore: unknown command 'bogus'"},
      {{"help", "bogus"}, "vxstore: unknown command 'bogus'"},
      {{"create", "--layout", "V3"}, "vxstore create: --layout is V1 or V2, not 'V3'"},
      {{"create", "--table", "a;b"}, "vxstore create: 'a;b' cannot name the table"},
      {{"create", "--connection"}, "vxstore create: --connection needs a value"},
      {{"create", "--what", "x"}, "vxstore create: unknown argument '--what'"},
      {{"create", "--udl", "a", "--connection", "b"}, "vxstore create: give --connection or --udl, not both"},
  };
  // Every case, including an empty command line, must end with status 2 and begin its standard
  // error with the given text.
  for (const TCase& c : cases) {
    const TStoreRun run = RunStore(c.Args);
    EXPECT_EQ(run.Status, 2) << c.Err;
    EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << run.Err;
  }
}

TEST(StoreProgram, MakesAnEmptyStoreOnASQLiteFileOnceAndOnly) {
  TTestTempDir folder;
  // The database file does not exist yet; create makes it.
  const std::string connection = "Provider=SQLite;Data Source=" + folder.File("store.db");
  const TStoreRun made = RunStore({"create", "--connection", connection});
  ASSERT_EQ(made.Status, 0) << made.Err;
  EXPECT_EQ(made.Out, "created the configuration table vx_configuration (layout V2) in the SQLite database\n");
  EXPECT_EQ(Columns(Utf8ToWide(connection), u"vx_configuration"), V2);
  // A second create on the same store is refused with status 1. The check after it shows that the
  // existing table kept its V2 columns.
  const TStoreRun again = RunStore({"create", "--connection", connection});
  EXPECT_EQ(again.Status, 1);
  EXPECT_NE(again.Err.find("already exists"), std::string::npos) << again.Err;
  EXPECT_EQ(Columns(Utf8ToWide(connection), u"vx_configuration"), V2);

  // The older layout under another name, through a data-link file.
  const std::u16string link = u"[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + Utf8ToWide(connection) + u"\r\n";
  // The data-link file is written as UTF-16 text: two prefix bytes, then each char16_t as two
  // bytes, low byte first.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : link) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  TTestTempDir::WriteBytes(folder.File("store.udl"), bytes);
  // The lower-case "v1" is accepted, although the error message spells the layouts V1 and V2.
  // "old_cfg" becomes a second table in the same file.
  const TStoreRun old = RunStore({"create", "--udl", folder.File("store.udl"), "--layout", "v1", "--table", "old_cfg"});
  ASSERT_EQ(old.Status, 0) << old.Err;
  EXPECT_EQ(Columns(Utf8ToWide(connection), u"old_cfg"), V1);
}

// With neither --connection nor --udl, create takes its connection from cfg/vxsyscfg.udl under
// VARLOSYS. The test builds that file on a fresh SQLite path.
TEST(StoreProgram, WithoutAConnectionTheHostsDataLinkFileIsUsed) {
  TTestTempDir folder;
  vxTest::TScopedEnv registry("VARLO_REGISTRY", folder.File("registry"));
  vxTest::TScopedEnv system("VARLOSYS", folder.File("sys") + "/");
  const std::string connection = "Provider=SQLite;Data Source=" + folder.File("host.db");
  // create_directories makes sys and sys/cfg in one call.
  std::filesystem::create_directories(folder.Path() / "sys" / "cfg");
  std::string bytes = "\xFF\xFE";
  for (char16_t c : u"[oledb]\r\n" + Utf8ToWide(connection) + u"\r\n") {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  TTestTempDir::WriteBytes(folder.File("sys/cfg/vxsyscfg.udl"), bytes);
  const TStoreRun made = RunStore({"create"});
  ASSERT_EQ(made.Status, 0) << made.Err;
  EXPECT_EQ(Columns(Utf8ToWide(connection), u"vx_configuration"), V2);
}

TEST(StoreProgram, MakesAnEmptyStoreOnAPostgreSQLDatabase) {
  std::string why;
  // The PostgreSQL server is shared across tests and may not be available. TPostgresDatabase gives
  // this test a database of its own on it.
  vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(why);
  if (!server) GTEST_SKIP() << why;
  vxTest::TPostgresDatabase database(*server);
  const TStoreRun made = RunStore({"create", "--connection", WideToUtf8(database.ConnectionString())});
  ASSERT_EQ(made.Status, 0) << made.Err;
  EXPECT_EQ(made.Out, "created the configuration table vx_configuration (layout V2) in the PostgreSQL database\n");
  EXPECT_EQ(Columns(database.ConnectionString(), u"vx_configuration"), V2);
  // Port 1 is used as a place where no connection can be made. That failure is status 1 with a
  // connect message, not a command-line error.
  const TStoreRun refused = RunStore({"create", "--connection", "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err.rfind("vxstore create: cannot connect to the database", 0), 0u) << refused.Err;
}

// A subtree written into the SQLite store by an import, exported, read by
// Python's xml.etree, imported into PostgreSQL and exported from there: the
// same file; a package keeps its header; bad input changes nothing.
TEST(StoreProgram, ExportsASubtreeAndImportsItAgainOnBothDatabases) {
  TTestTempDir folder;
  vxTest::TScopedEnv registry("VARLO_REGISTRY", folder.File("registry"));
  const std::string sqlite = "Provider=SQLite;Data Source=" + folder.File("store.db");
  ASSERT_EQ(RunStore({"create", "--connection", sqlite}).Status, 0);
  // The input holds the root /cfg and the nodes mail and tls, which makes the three nodes counted
  // below. The Name property's value starts with a non-ASCII letter.
  TTestTempDir::WriteBytes(
      folder.File("in.xml"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document FormatVersion=\"1.5\" Type=\"Default\">"
      "<Content RootNode=\"/cfg\"><Property Name=\"Name\" DataType=\"UCS2STR\">\xC3\x81rger</Property>"
      "<Node Name=\"mail\"><Property Name=\"Port\" DataType=\"INT\">25</Property>"
      "<Node Name=\"tls\"><Property Name=\"On\" DataType=\"BOOLEAN\">True</Property></Node></Node>"
      "</Content></k7Document>");
  const TStoreRun imported = RunStore({"import", "--connection", sqlite, "--file", folder.File("in.xml")});
  ASSERT_EQ(imported.Status, 0) << imported.Err;
  EXPECT_EQ(imported.Out, "imported 3 nodes from " + folder.File("in.xml") + "\n");
  // Progress goes to standard error, one line per node, beginning with the root.
  EXPECT_EQ(imported.Err.rfind("importing 1: /cfg\n", 0), 0u) << imported.Err;

  const TStoreRun exported =
      RunStore({"export", "--connection", sqlite, "--key", "cfg", "--file", folder.File("out/first.txt")});
  ASSERT_EQ(exported.Status, 0) << exported.Err;
  EXPECT_EQ(exported.Out, "exported 3 nodes of /cfg to " + folder.File("out/first.xml") + "\n");
  EXPECT_EQ(exported.Err.rfind("exporting 1: /cfg\n", 0), 0u) << exported.Err;
  // Python parses the export independently. It prints each element's tag, its sorted attributes
  // and its trimmed text through ascii(), so the comparison does not depend on terminal encoding.
  const vxTest::TProgramResult read = vxTest::RunProgram(
      {"/usr/bin/python3", "-c",
       "import sys, xml.etree.ElementTree as E\n"
       "for e in E.parse(sys.argv[1]).getroot().iter():\n"
       "  print(e.tag, sorted(e.attrib.items()), ascii((e.text or '').strip()))\n",
       folder.File("out/first.xml")});
  ASSERT_EQ(read.ExitStatus, 0) << read.Output;
  // The non-ASCII letter comes back as one escaped character, and the element nesting matches the
  // imported file.
  EXPECT_EQ(read.Output,
            "k7Document [('FormatVersion', '1.5'), ('Type', 'Default')] ''\n"
            "Content [('RootNode', '/cfg')] ''\n"
            "Property [('DataType', 'UCS2STR'), ('Name', 'Name')] '\\xc1rger'\n"
            "Node [('Name', 'mail')] ''\n"
            "Property [('DataType', 'INT'), ('Name', 'Port')] '25'\n"
            "Node [('Name', 'tls')] ''\n"
            "Property [('DataType', 'BOOLEAN'), ('Name', 'On')] 'True'\n");

  // A package of the node alone, with its header.
  const TStoreRun package = RunStore({"export", "--connection", sqlite, "--key", "/cfg/mail", "--node-only",
                                      "--file", folder.File("pkg.xml"), "--package", "Mail", "--version", "1.2",
                                      "--release", "5.0.0.0", "--info", "About it", "--format", "1.3"});
  ASSERT_EQ(package.Status, 0) << package.Err;
  const std::string packageText = TTestTempDir::ReadBytes(folder.File("pkg.xml"));
  EXPECT_NE(packageText.find("FormatVersion=\"1.3\" Type=\"Package\" PackageName=\"Mail\" PackageVersion=\"1.2\""),
            std::string::npos) << packageText;
  // With --node-only the child node tls is left out of the package.
  EXPECT_EQ(packageText.find("tls"), std::string::npos);
  // Its name changed, the hash no longer matches: refused.
  std::string renamed = packageText;
  // 18 is the length of PackageName="Mail": 11 letters, the equals sign and six characters for the
  // quoted name.
  renamed.replace(renamed.find("PackageName=\"Mail\""), 18, "PackageName=\"Mail2\"");
  TTestTempDir::WriteBytes(folder.File("renamed.xml"), renamed);
  // Only the package name changed. The header's hash no longer matches, and the import is refused
  // with status 1.
  const TStoreRun mismatch = RunStore({"import", "--connection", sqlite, "--file", folder.File("renamed.xml")});
  EXPECT_EQ(mismatch.Status, 1);
  EXPECT_EQ(mismatch.Err.rfind("vxstore import: Package hash mismatch (", 0), 0u) << mismatch.Err;

  // Bad input: refused with the reason, nothing changed.
  TTestTempDir::WriteBytes(folder.File("bad.xml"), "<k7Document FormatVersion=\"1.5\"><Content RootNode=\"/x\">");
  // The root elements are never closed. The import fails with a message beginning "XML" and status
  // 1.
  const TStoreRun bad = RunStore({"import", "--connection", sqlite, "--file", folder.File("bad.xml")});
  EXPECT_EQ(bad.Status, 1);
  EXPECT_EQ(bad.Err.rfind("vxstore import: XML", 0), 0u) << bad.Err;
  const TStoreRun missing = RunStore({"import", "--connection", sqlite, "--file", folder.File("none.xml")});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(missing.Err, "vxstore import: the file " + folder.File("none.xml") + " does not exist\n");
  // None of these runs names a connection. Each still ends with status 2 and its argument message.
  struct TCase {
    std::vector<std::string> Args;
    std::string Err;
  } wrong[] = {
      {{"export", "--file", "x.xml"}, "vxstore export: --key is missing"},
      {{"export", "--key", "/a", "--file", "x", "--format", "1.6"}, "vxstore export: --format is 1.2, 1.3, 1.4 or 1.5, not '1.6'"},
      {{"export", "--key", "/a", "--file", "x", "--version", "1"}, "vxstore export: --version belongs to a --package"},
      {{"export", "--key", "/a", "--file", "x", "--package", "P"}, "vxstore export: --version is missing"},
      {{"import", "--file", "x", "--keep-user-content"}, "vxstore import: --keep-user-content goes with --overwrite"},
      {{"import", "--file", "x", "--overwrite", "--overwrite"}, "vxstore import: --overwrite is given twice"},
  };
  for (const TCase& c : wrong) {
    const TStoreRun run = RunStore(c.Args);
    EXPECT_EQ(run.Status, 2) << c.Err;
    EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << run.Err;
  }

  // The PostgreSQL half comes last, so a skip here still leaves every SQLite check run and
  // counted.
  std::string why;
  vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(why);
  if (!server) GTEST_SKIP() << why;
  vxTest::TPostgresDatabase database(*server);
  const std::string postgres = WideToUtf8(database.ConnectionString());
  ASSERT_EQ(RunStore({"create", "--connection", postgres}).Status, 0);
  // The file just exported from SQLite is imported into the fresh PostgreSQL store.
  const TStoreRun moved = RunStore({"import", "--connection", postgres, "--file", folder.File("out/first.xml")});
  ASSERT_EQ(moved.Status, 0) << moved.Err;
  const TStoreRun again =
      RunStore({"export", "--connection", postgres, "--key", "/cfg", "--file", folder.File("second.xml")});
  ASSERT_EQ(again.Status, 0) << again.Err;
  // Exporting the same subtree from PostgreSQL must give exactly the bytes the SQLite export gave.
  EXPECT_EQ(TTestTempDir::ReadBytes(folder.File("second.xml")), TTestTempDir::ReadBytes(folder.File("out/first.xml")));
}

// vxstore carries the project's release: a package requiring a newer one is
// refused unless --ignore-release, one requiring an older one goes in.
TEST(StoreProgram, APackageRequiringANewerReleaseThanTheProjectsIsRefused) {
  TTestTempDir folder;
  vxTest::TScopedEnv registry("VARLO_REGISTRY", folder.File("registry"));
  const std::string sqlite = "Provider=SQLite;Data Source=" + folder.File("store.db");
  ASSERT_EQ(RunStore({"create", "--connection", sqlite}).Status, 0);
  TTestTempDir::WriteBytes(folder.File("in.xml"),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document FormatVersion=\"1.5\" "
                           "Type=\"Default\"><Content RootNode=\"/cfg\"><Property Name=\"v\" DataType=\"INT\">1"
                           "</Property></Content></k7Document>");
  ASSERT_EQ(RunStore({"import", "--connection", sqlite, "--file", folder.File("in.xml")}).Status, 0);

  // The releases are one major above and one major below the project's own
  // VX_PROJECT_VERSION_MAJOR. The first must be refused unless --ignore-release is given.
  const std::string newer = std::to_string(VX_PROJECT_VERSION_MAJOR + 1) + ".0.0.0";
  const std::string older = std::to_string(VX_PROJECT_VERSION_MAJOR - 1) + ".0.0.0";
  struct TCase {
    std::string Release;
    std::vector<std::string> Flags;
    int Status;
    std::string Err;  // its beginning
  } cases[] = {
      {newer, {}, 1, "vxstore import: importing this package requires release " + newer + " or higher!"},
      {newer, {"--ignore-release"}, 0, ""},
      {older, {}, 0, ""},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string file = folder.File("pkg" + std::to_string(n++) + ".xml");
    std::vector<std::string> args = {"export", "--connection", sqlite, "--key", "/cfg", "--file", file,
                                     "--package", "P", "--version", "1." + std::to_string(n), "--release", c.Release};
    ASSERT_EQ(RunStore(args).Status, 0);
    args = {"import", "--connection", sqlite, "--file", file};
    args.insert(args.end(), c.Flags.begin(), c.Flags.end());
    const TStoreRun run = RunStore(args);
    EXPECT_EQ(run.Status, c.Status) << c.Release << ": " << run.Err;
    EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << run.Err;
    const std::string summary = "1." + std::to_string(n) + ".0.0";
    TADOConnection check(Utf8ToWide(sqlite));
    const vxData::TDataResult found = check.Session().Query(
        u"SELECT COUNT(*) FROM vx_configuration WHERE KEYNAME = 'P' AND KEYVALUE = :V", {{u"V", Variant(Utf8ToWide(summary))}}, 10);
    // There is one such row when the import went in and none when it was refused.
    EXPECT_EQ(found.Rows.at(0).at(0).AsInteger(), c.Status == 0 ? 1 : 0) << c.Release;
  }
}

// A SQLite file and, where the throw-away server runs, a PostgreSQL
// database, with a registry of the test's own: their connection strings.
struct TBothDatabases {
  // Members are initialised first, in declaration order. Connections then holds the SQLite string,
  // and this body adds PostgreSQL after it only if the shared server runs. SQLite is therefore
  // always Connections[0].
  TBothDatabases() {
    std::string why;
    if (vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(why)) {
      Database = std::make_unique<vxTest::TPostgresDatabase>(*server);
      Connections.push_back(WideToUtf8(Database->ConnectionString()));
    }
  }
  TTestTempDir Folder;
  // Registry uses Folder, so it must be declared after Folder. It is destroyed before Folder,
  // which restores the variable before the folder goes.
  vxTest::TScopedEnv Registry{"VARLO_REGISTRY", Folder.File("registry")};
  std::vector<std::string> Connections{"Provider=SQLite;Data Source=" + Folder.File("store.db")};
  // The unique_ptr keeps the PostgreSQL database alive as long as the struct. It stays null when
  // no server runs.
  std::unique_ptr<vxTest::TPostgresDatabase> Database;
};

// Makes an empty store at Connection and imports into it what the shell
// command Producer writes ($1 in it is Argument), read as standard input.
vxTest::TProgramResult ImportFromPipe(const std::string& Connection, const std::string& Producer,
                                      const std::string& Argument, const std::string& Flags = "") {
  // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value. A failed
  // create still lets the import run and fail visibly.
  EXPECT_EQ(RunStore({"create", "--connection", Connection}).Status, 0);
  // The script gets "sh" as $0, then Argument, the program and Connection as $1 to $3. Paths and
  // the connection string are never spliced into the command text, but Flags is, unquoted.
  return vxTest::RunProgram({"/bin/sh", "-c",
                             Producer + " | \"$2\" import --connection \"$3\" --file /dev/stdin " + Flags, "sh",
                             Argument, VX_STORE_PROGRAM, Connection},
                            std::chrono::seconds(120), true);
}

// A package through a pipe into standard input: imported once, its bytes
// kept with it (not the empty text the drained pipe would give), on both
// databases.
TEST(StoreProgram, APackageFromStandardInputKeepsItsBytes) {
  const TBothDatabases both;
  const std::string package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document FormatVersion=\"1.5\" Type=\"Package\" "
      "PackageName=\"Piped\" PackageVersion=\"1.0\"><Content RootNode=\"/cfg\"><Property Name=\"v\" "
      "DataType=\"INT\">1</Property><Node Name=\"n\"/></Content></k7Document>";
  TTestTempDir::WriteBytes(both.Folder.File("pkg.xml"), package);
  for (const std::string& connection : both.Connections) {
    SCOPED_TRACE(connection);
    // cat feeds the file through the pipe. --store-package asks for the package's bytes to be kept
    // in the store.
    const vxTest::TProgramResult piped =
        ImportFromPipe(connection, "cat \"$1\"", both.Folder.File("pkg.xml"), "--store-package");
    ASSERT_EQ(piped.ExitStatus, 0) << piped.Errors;
    // The two nodes are the root /cfg and the empty node n.
    EXPECT_EQ(piped.Output, "imported 2 nodes from /dev/stdin\n");
    TADOConnection store(Utf8ToWide(connection));
    const vxData::TDataResult data = store.Session().Query(
        u"SELECT KEYVALUE FROM vx_configuration WHERE KEYNAME = 'PackageData'", {}, 10);
    ASSERT_EQ(data.Rows.size(), 1u);
    // The stored PackageData must be the Base64 form of exactly the bytes the pipe delivered.
    EXPECT_EQ(data.Rows[0].at(0).AsString(), Utf8ToWide(vxBase64Codec::Encode(package)));
  }
}

// A zip archive written by Python's zipfile straight into a pipe (data
// descriptors after each entry, as a program writing to a pipe makes
// them) and read as standard input, whose name says nothing of it: told
// by its first bytes and imported, on both databases.
TEST(StoreProgram, AnArchiveFromStandardInputIsImported) {
  const TBothDatabases both;
  const std::string zipToStandardOutput =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  for i, v in enumerate(('1', '2')):\n"
      "    z.writestr('d%d.xml' % i, '<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document FormatVersion=\"1.5\" '\n"
      "      'Type=\"Default\"><Content RootNode=\"/cfg/n%d\"><Property Name=\"v\" DataType=\"INT\">%s</Property>'\n"
      "      '</Content></k7Document>' % (i, v))\n";
  for (const std::string& connection : both.Connections) {
    SCOPED_TRACE(connection);
    // The Python script itself is passed as $1, so its quotes and newlines reach python3
    // untouched.
    const vxTest::TProgramResult piped = ImportFromPipe(connection, "/usr/bin/python3 -c \"$1\"", zipToStandardOutput);
    ASSERT_EQ(piped.ExitStatus, 0) << piped.Output << piped.Errors;
    // Each of the two archive entries holds one root node, giving two nodes in all.
    EXPECT_EQ(piped.Output, "imported 2 nodes from /dev/stdin\n");
    TADOConnection store(Utf8ToWide(connection));
    const vxData::TDataResult values = store.Session().Query(
        u"SELECT KEYVALUE FROM vx_configuration WHERE KEYNAME = 'v' ORDER BY KEYVALUE", {}, 10);
    // Both entries' values are present. ORDER BY makes the order "1" then "2" whichever entry was
    // read first.
    ASSERT_EQ(values.Rows.size(), 2u);
    EXPECT_EQ(values.Rows[0].at(0).AsString(), u"1");
    EXPECT_EQ(values.Rows[1].at(0).AsString(), u"2");
  }
}

}  // namespace
