// Export and import of a subtree of 10,000 nodes (a root, 99 groups of 100
// nodes) with five values on each, of the types UCS2STR, INT, BOOLEAN, DATE
// and UCS2STR (a text of about 30 characters, a number, True or False, a
// date with a time, a path; each node's own), each beside its peers:
// - Export:ours, the store's Export of the subtree (SQLite) into a file,
//   beside Export:sqlite3+pugixml, one raw prepared SELECT of the same rows
//   and pugixml building the same document and saving it, and beside
//   Export:python, a Python script reading the subtree with sqlite3 (one
//   recursive query) and writing the same document with xml.etree, and
//   beside Export:floor, what the work needs at the least: the store's one
//   prepared statement giving the rows in the document's order, written
//   with plain writes into the same bytes (checked), fsync'ed and renamed
//   (bench/support/vxBenchExportFloor.h), and beside Export:floor-walk, a
//   plain sqlite3 program walking each node's values and child nodes
//   through the index on the parent and the name in name order and writing
//   the same bytes as they come; each export reports its peak memory above
//   its start (peak_mib);
// - ExportProcess: `vxstore export` of the subtree as a process beside the
//   floors as programs of their own (vx_export_floor, with --walk the
//   walking one), each with its peak memory above its start (peak_mib);
// - Import:ours, the store's Import of that document over the subtree it
//   came from (every value replaced where it differs, in one transaction),
//   beside Import:sqlite3+pugixml, pugixml parsing the file and raw prepared
//   statements finding each node and updating each value in one
//   transaction, and beside Import:python, xml.etree and sqlite3 doing the
//   same in one transaction;
// - Import:floor and ImportChanges:ours/floor/python: the import of the
//   document the store holds (nothing changes) and of documents that change
//   every value, beside the floor (bench/support/vxBenchImportFloor.h:
//   prepared sqlite3 statements, the document already parsed, writing what
//   ours writes: the same table afterwards, checked); ours counts its peak
//   memory above the start (peak_MiB);
// - ImportProcess and ImportChangesProcess: `vxstore import` of the held
//   document and of documents that change every value, as processes, beside
//   the floor as a program of its own parsing the document with pugixml,
//   each with its peak memory above its start (peak_mib);
// - ImportNew:ours, the import into an empty table, beside ImportNew:python;
// - ExportPostgreSQL, ImportPostgreSQL and ImportNewPostgreSQL: ours on a
//   throw-away PostgreSQL server (the benchmark starts it) beside ours on
//   SQLite, the same work;
// - ExportProcessPostgreSQL, ImportProcessPostgreSQL and
//   ImportChangesProcessPostgreSQL: `vxstore export` and `vxstore import`
//   on that server as processes beside PostgreSQL's floor as a program of
//   its own (vx_pg_floor: libpq and pugixml), the same bytes and the same
//   table afterwards checked.
// The Python script runs as a worker of its own and reports the wall and
// CPU time of each piece of work, so its start is not counted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pugixml.hpp>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/support/vxBenchExportFloor.h"
#include "bench/support/vxBenchImportFloor.h"
#include "bench/support/vxBenchPeakRun.h"
#include "bench/support/vxBenchProcesses.h"
#include "configstore/vxConfigManager.h"
#include "configstore/vxConfigManagerSchema.h"
#include "platform/base/vxCodePage.h"
#include "support/vxPeakMemory.h"
#include "support/vxPostgresServer.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

constexpr int Groups = 99;
constexpr int NodesPerGroup = 100;  // with the root and the groups: 10,000 nodes
constexpr int Iterations = 3;
const char* const PropertyTypes[] = {"UCS2STR", "INT", "BOOLEAN", "DATE", "UCS2STR"};

std::string Number(int Value, int Digits) {
  std::string text = std::to_string(Value);
  return std::string(static_cast<size_t>(Digits) - std::min<size_t>(text.size(), Digits), '0') + text;
}

// The five values of the node Index (in document order) at Key: a text of
// about 30 characters, a number, True or False, a date with a time, a path;
// Changed gives other values of the same types.
std::vector<std::string> NodeValues(int Index, const std::string& Key, bool Changed) {
  const int shift = Changed ? 1 : 0;
  return {std::string(Changed ? "another" : "a") + " setting of node " + Number(Index, 5) + ", moderate",
          std::to_string(Index * 37 + 4711 + shift),
          (Index + shift) % 2 == 0 ? "True" : "False",
          "2024-" + Number(1 + (Index + shift) % 12, 2) + "-" + Number(1 + Index % 28, 2) + " " +
              Number(1 + Index % 23, 2) + ":" + Number((Index + shift * 7) % 60, 2) + ":" + Number(Index * 7 % 60, 2),
          std::string(Changed ? "/srv" : "/var/lib") + "/varlo" + Key + "/data"};
}

// The subtree as an export document: /bench, its groups and their nodes,
// five values each (NodeValues; with Changed every one of them other).
std::string SubtreeDocument(bool Changed = false) {
  int index = 0;
  const auto properties = [&](const std::string& Key) {
    const std::vector<std::string> values = NodeValues(index++, Key, Changed);
    std::string out;
    for (int p = 0; p < 5; ++p)
      out += std::string("<Property Name=\"p") + char('0' + p) + "\" DataType=\"" + PropertyTypes[p] + "\">" +
             values[static_cast<size_t>(p)] + "</Property>";
    return out;
  };
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document FormatVersion=\"1.5\" Type=\"Default\">"
                    "<Content RootNode=\"/bench\">" + properties("");
  for (int g = 0; g < Groups; ++g) {
    const std::string group = "/g" + Number(g, 2);
    out += "<Node Name=\"" + group.substr(1) + "\">" + properties(group);
    for (int n = 0; n < NodesPerGroup; ++n) {
      const std::string node = "n" + Number(n, 3);
      out += "<Node Name=\"" + node + "\">" + properties(group + "/" + node) + "</Node>";
    }
    out += "</Node>";
  }
  return out + "</Content></k7Document>";
}

// The Python peer: one line a request ("export DB KEY FILE" or "import DB
// FILE"), answered with the wall and CPU seconds the work took.
constexpr char kPythonWorker[] = R"PY(
import sqlite3, sys, time, uuid
import xml.etree.ElementTree as ET

def node_id(con, key, create):
    parent = ''
    for name in key.strip('/').split('/'):
        row = con.execute("SELECT ID FROM vx_configuration WHERE PARENTID = ? AND KEYNAME = ? AND DATATYPE = 'TREE'",
                          (parent, name)).fetchone()
        if row:
            parent = row[0]
        elif create:
            new = uuid.uuid4().hex.upper()
            con.execute("INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                        "VALUES (?, ?, ?, 'TREE', '')", (new, parent, name))
            parent = new
        else:
            return None
    return parent

def export(db, key, out):
    con = sqlite3.connect(db)
    root = node_id(con, key, False)
    rows = con.execute(
        "WITH RECURSIVE sub(ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) AS ("
        "SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE FROM vx_configuration WHERE PARENTID = ? "
        "UNION ALL SELECT r.ID, r.PARENTID, r.KEYNAME, r.DATATYPE, r.KEYVALUE FROM vx_configuration r "
        "JOIN sub s ON r.PARENTID = s.ID WHERE s.DATATYPE = 'TREE') "
        "SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE FROM sub", (root,)).fetchall()
    con.close()
    props, nodes = {}, {}
    for id_, parent, name, dtype, value in rows:
        (nodes if dtype == 'TREE' else props).setdefault(parent, []).append((name, id_, dtype, value))
    doc = ET.Element('k7Document', FormatVersion='1.5', Type='Default')
    content = ET.SubElement(doc, 'Content', RootNode=key)
    stack = [(root, content)]
    while stack:
        nid, element = stack.pop()
        for name, _, dtype, value in sorted(props.get(nid, ())):
            ET.SubElement(element, 'Property', Name=name, DataType=dtype).text = value
        for name, cid, _, _ in sorted(nodes.get(nid, ())):
            stack.append((cid, ET.SubElement(element, 'Node', Name=name)))
    tree = ET.ElementTree(doc)
    ET.indent(tree, '  ')
    tree.write(out, encoding='UTF-8', xml_declaration=True)

def import_(db, path):
    tree = ET.parse(path)
    con = sqlite3.connect(db, isolation_level=None)
    con.execute('BEGIN IMMEDIATE')
    for content in tree.getroot().findall('Content'):
        stack = [(content, node_id(con, content.get('RootNode'), True))]
        while stack:
            element, nid = stack.pop()
            for child in element:
                if child.tag == 'Property':
                    name, dtype, text = child.get('Name'), child.get('DataType'), child.text or ''
                    row = con.execute("SELECT ID, KEYVALUE, DATATYPE FROM vx_configuration "
                                      "WHERE PARENTID = ? AND KEYNAME = ? AND DATATYPE <> 'TREE'",
                                      (nid, name)).fetchone()
                    if row is None:
                        con.execute("INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                                    "VALUES (?, ?, ?, ?, ?)", (uuid.uuid4().hex.upper(), nid, name, dtype, text))
                    elif row[1] != text or row[2] != dtype:
                        con.execute("UPDATE vx_configuration SET KEYVALUE = ?, DATATYPE = ? WHERE ID = ?",
                                    (text, dtype, row[0]))
                elif child.tag == 'Node':
                    name = child.get('Name')
                    row = con.execute("SELECT ID FROM vx_configuration "
                                      "WHERE PARENTID = ? AND KEYNAME = ? AND DATATYPE = 'TREE'",
                                      (nid, name)).fetchone()
                    if row is None:
                        row = (uuid.uuid4().hex.upper(),)
                        con.execute("INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                                    "VALUES (?, ?, ?, 'TREE', '')", (row[0], nid, name))
                    stack.append((child, row[0]))
    con.execute('COMMIT')
    con.close()

for line in sys.stdin:
    words = line.split()
    wall, cpu = time.perf_counter(), time.process_time()
    if words[0] == 'export':
        export(words[1], words[2], words[3])
    else:
        import_(words[1], words[2])
    print('%.6f %.6f' % (time.perf_counter() - wall, time.process_time() - cpu), flush=True)
)PY";

class TRawDatabase {
 public:
  explicit TRawDatabase(const std::string& File) {
    if (sqlite3_open_v2(File.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the store's file");
    sqlite3_busy_timeout(Db, 15000);
  }
  ~TRawDatabase() { sqlite3_close_v2(Db); }
  TRawDatabase(const TRawDatabase&) = delete;
  TRawDatabase& operator=(const TRawDatabase&) = delete;
  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(Db));
    return statement;
  }
  void Execute(const char* Sql) {
    if (sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(Db));
  }
  sqlite3* Db = nullptr;
};

std::string Column(sqlite3_stmt* Statement, int Index) {
  const unsigned char* text = sqlite3_column_text(Statement, Index);
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

std::unique_ptr<TvxConfigManager> OpenStore(const ustring& Connection) {
  auto store = std::make_unique<TvxConfigManager>(false, Connection, u"vx_configuration");
  if (!store->IsConnected()) throw std::runtime_error(WideToUtf8(store->Message.Get()));
  return store;
}

void ImportInto(TvxConfigManager& Store, const std::string& Document) {
  ustring info;
  if (!Store.Import(u"", Utf8ToWide(Document), info, {}, true, false, false, false, true))
    throw std::runtime_error(WideToUtf8(Store.Message.Get()));
}

// The files: the document, the SQLite store holding the subtree, an empty
// store to copy for the imports into an empty table, the exported files;
// the store on the file and the Python worker.
class TBench {
 public:
  TBench() : FRegistry("VARLO_REGISTRY", FFolder.File("registry")) {
    Document = FFolder.File("subtree.xml");
    TTestTempDir::WriteBytes(Document, SubtreeDocument());
    Changed = FFolder.File("changed.xml");
    TTestTempDir::WriteBytes(Changed, SubtreeDocument(true));
    Empty = FFolder.File("empty.db");
    vxConfigManagerSchema::CreateTable(Connection(Empty), TST_V2, u"vx_configuration");
    File = FFolder.File("store.db");
    std::filesystem::copy_file(Empty, File);
    Store = OpenStore(Connection(File));
    ImportInto(*Store, Document);
  }
  static ustring Connection(const std::string& File) { return u"Provider=SQLite;Data Source=" + Utf8ToWide(File); }
  std::string Path(const std::string& Name) const { return FFolder.File(Name); }
  // A copy of the empty store, its old files gone.
  std::string FreshEmpty(const std::string& Name) const {
    const std::string file = FFolder.File(Name);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
    std::filesystem::copy_file(Empty, file);
    return file;
  }
  // The Python worker's wall and CPU seconds for Request.
  std::pair<double, double> Python(const std::string& Request) {
    if (!FPython) FPython = std::make_unique<vxBench::TChild>(std::vector<std::string>{"/usr/bin/python3", "-c", kPythonWorker}, true);
    FPython->WriteLine(Request);
    std::istringstream reply(FPython->ReadLine());
    std::pair<double, double> times;
    if (!(reply >> times.first >> times.second)) throw std::runtime_error("python did not report");
    return times;
  }

  std::string Document, Empty, File;
  std::string Changed;  // the document with every value other
  std::unique_ptr<TvxConfigManager> Store;

 private:
  TTestTempDir FFolder{"vxbenchexport"};
  vxTest::TScopedEnv FRegistry;
  std::unique_ptr<vxBench::TChild> FPython;
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

// The same subtree on a throw-away PostgreSQL server; Why says why none runs.
class TPostgresBench {
 public:
  TPostgresBench() {
    setenv("VX_SOURCE_DIR", VX_SOURCE_DIR_DEFAULT, 0);
    FServer = vxTest::TPostgresServer::Shared(Why);
    if (!FServer) return;
    FDatabase = std::make_unique<vxTest::TPostgresDatabase>(*FServer);
    vxConfigManagerSchema::CreateTable(FDatabase->ConnectionString(), TST_V2, u"vx_configuration");
    {
      const std::unique_ptr<TvxConfigManager> store = OpenStore(FDatabase->ConnectionString());
      ImportInto(*store, Bench().Document);
      // An export makes the nodes of the store's export lists: made before
      // the copy, so that both tables hold them.
      if (!store->Export(u"/bench", Utf8ToWide(Bench().Path("pg-node.xml")), false, false, u"", u"", u"", true,
                         vxCE_UTF8, {}, nullptr, vxPDT_Unknown, false, "", false, u"", vxEFV_V1_5))
        throw std::runtime_error(WideToUtf8(store->Message.Get()));
    }
    // The floor's database: a copy of ours, the same rows and ids, so that
    // the tables after the same imports compare.
    FFloorDatabase = std::make_unique<vxTest::TPostgresDatabase>(*FServer);
    const ustring ours = NameOf(FDatabase->ConnectionString()), floor = NameOf(FFloorDatabase->ConnectionString());
    TADOConnection admin(FServer->ConnectionString());
    admin.Execute(u"DROP DATABASE " + floor);
    admin.Execute(u"CREATE DATABASE " + floor + u" TEMPLATE " + ours);
    Store = OpenStore(FDatabase->ConnectionString());
    FEmptyDatabase = std::make_unique<vxTest::TPostgresDatabase>(*FServer);
    vxConfigManagerSchema::CreateTable(FEmptyDatabase->ConnectionString(), TST_V2, u"vx_configuration");
  }
  // A store on the second database, its table emptied.
  std::unique_ptr<TvxConfigManager> EmptyStore() {
    TADOConnection admin(FEmptyDatabase->ConnectionString());
    admin.Execute(u"TRUNCATE vx_configuration");
    return OpenStore(FEmptyDatabase->ConnectionString());
  }
  // Ours, as the store's connection string.
  std::string Connection() const { return WideToUtf8(FDatabase->ConnectionString()); }
  // Ours and the floor's, as libpq takes them.
  std::string ConnInfo() const { return LibPqConnInfo(FDatabase->ConnectionString()); }
  std::string FloorConnInfo() const { return LibPqConnInfo(FFloorDatabase->ConnectionString()); }
  // Whether our table and the floor's hold the same rows, every column.
  bool SameTables() const { return Fingerprint(FDatabase->ConnectionString()) == Fingerprint(FFloorDatabase->ConnectionString()); }

  std::string Why;
  std::unique_ptr<TvxConfigManager> Store;
 private:
  static ustring NameOf(const ustring& Connection) {
    return TADOConnection(Connection).Session().Query(u"SELECT current_database()", {}, 60).Rows.at(0).at(0).AsString();
  }
  // "Provider=PostgreSQL;Host=H;Port=P;Database=D;User ID=U" as libpq's
  // "host=H port=P dbname=D user=U".
  static std::string LibPqConnInfo(const ustring& Connection) {
    const std::map<std::string, std::string> names{
        {"Host", "host"}, {"Port", "port"}, {"Database", "dbname"}, {"User ID", "user"}};
    std::string info;
    std::istringstream parts(WideToUtf8(Connection));
    for (std::string part; std::getline(parts, part, ';');) {
      const size_t equals = part.find('=');
      const auto name = names.find(part.substr(0, equals));
      if (equals == std::string::npos || name == names.end()) continue;
      info += (info.empty() ? "" : " ") + name->second + "=" + part.substr(equals + 1);
    }
    return info;
  }
  static ustring Fingerprint(const ustring& Connection) {
    return TADOConnection(Connection)
        .Session()
        .Query(u"SELECT md5(string_agg(ID || '|' || COALESCE(PARENTID, '') || '|' || KEYNAME || '|' || DATATYPE || "
               u"'|' || COALESCE(KEYVALUE, '') || '|' || COALESCE(CHANGEUSER, '') || '|' || "
               u"COALESCE(CAST(CHANGEDATE AS TEXT), ''), ',' ORDER BY ID)) FROM vx_configuration",
               {}, 60)
        .Rows.at(0)
        .at(0)
        .AsString();
  }

  vxTest::TPostgresServer* FServer = nullptr;
  std::unique_ptr<vxTest::TPostgresDatabase> FDatabase, FFloorDatabase, FEmptyDatabase;
};

TPostgresBench& PostgresBench() {
  static TPostgresBench bench;
  return bench;
}

// The filled store on PostgreSQL, or nullptr (the benchmark then skips with
// the reason).
TvxConfigManager* PostgresStore(benchmark::State& State) {
  TPostgresBench& pg = PostgresBench();
  if (!pg.Store) State.SkipWithError(pg.Why.c_str());
  return pg.Store.get();
}

// ---- Export ----

// A floor's document must be ours, byte for byte.
void SameBytes(benchmark::State& State, const std::string& Floor, const std::string& Ours) {
  if (TTestTempDir::ReadBytes(Floor) != TTestTempDir::ReadBytes(Ours))
    State.SkipWithError("the floor's document differs from ours");
}

void ExportOnce(benchmark::State& State, TvxConfigManager& Store) {
  if (!Store.Export(u"/bench", Utf8ToWide(Bench().Path("exported.xml")), true, false, u"", u"", u"", true, vxCE_UTF8,
                    {}, nullptr, vxPDT_Unknown, false, "", false, u"", vxEFV_V1_5))
    State.SkipWithError(WideToUtf8(Store.Message.Get()).c_str());
}

// Runs Work once an iteration and reports the highest rise of the peak
// resident memory above the start of an iteration, in MiB.
template <class TWork>
void WithPeakMemory(benchmark::State& State, TWork Work) {
  long rise = 0;
  for (auto _ : State) {
    State.PauseTiming();
    vxTest::ResetPeakResident();
    const long start = vxTest::PeakResidentKiB();
    State.ResumeTiming();
    Work();
    rise = std::max(rise, vxTest::PeakResidentKiB() - start);
  }
  State.counters["peak_mib"] = static_cast<double>(rise) / 1024.0;
}

void BM_Export(benchmark::State& state) {
  TvxConfigManager& store = *Bench().Store;
  WithPeakMemory(state, [&] { ExportOnce(state, store); });
}
BENCHMARK(BM_Export)->Name("Export:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

// The store's statement giving the rows in tree order, as the floor runs it.
std::string FloorStatement() {
  return WideToUtf8(TvxConfigManager::TreeOrderStatement(vxDBT_SQLite, u"vx_configuration", {u"KEYVALUE"}));
}

void BM_ExportFloor(benchmark::State& state) {
  TRawDatabase db(Bench().File);
  sqlite3_create_collation_v2(db.Db, "CODEUNITS", SQLITE_UTF8, nullptr, vxBench::CompareCodeUnits, nullptr);
  const std::string target = Bench().Path("floor.xml");
  const std::string statement = FloorStatement();
  WithPeakMemory(state, [&] { vxBench::ExportFloor(db.Db, statement, target); });
  // The same bytes as ours.
  ExportOnce(state, *Bench().Store);
  SameBytes(state, target, Bench().Path("exported.xml"));
}
BENCHMARK(BM_ExportFloor)->Name("Export:floor")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ExportWalkFloor(benchmark::State& state) {
  TRawDatabase db(Bench().File);
  const std::string target = Bench().Path("walk-floor.xml");
  WithPeakMemory(state, [&] { vxBench::IndexWalkFloor(db.Db, target); });
  // The same bytes as ours.
  ExportOnce(state, *Bench().Store);
  SameBytes(state, target, Bench().Path("exported.xml"));
}
BENCHMARK(BM_ExportWalkFloor)->Name("Export:floor-walk")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

struct TRow {
  std::string Id, ParentId, Name, DataType, Value;
};

void BM_ExportPeer(benchmark::State& state) {
  TRawDatabase db(Bench().File);
  for (auto _ : state) {
    // Every row of the table: the subtree and nothing else.
    sqlite3_stmt* select = db.Prepare("SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE FROM vx_configuration");
    std::vector<TRow> rows;
    std::unordered_map<std::string, std::vector<size_t>> children;
    size_t root = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      rows.push_back({Column(select, 0), Column(select, 1), Column(select, 2), Column(select, 3), Column(select, 4)});
      if (rows.back().ParentId.empty()) root = rows.size() - 1;
      else children[rows.back().ParentId].push_back(rows.size() - 1);
    }
    sqlite3_finalize(select);
    // The same document, values before nodes.
    pugi::xml_document doc;
    pugi::xml_node top = doc.append_child("k7Document");
    top.append_attribute("FormatVersion") = "1.5";
    top.append_attribute("Type") = "Default";
    pugi::xml_node content = top.append_child("Content");
    content.append_attribute("RootNode") = "/bench";
    std::vector<std::pair<size_t, pugi::xml_node>> pending{{root, content}};
    while (!pending.empty()) {
      auto [row, element] = pending.back();
      pending.pop_back();
      const auto found = children.find(rows[row].Id);
      if (found == children.end()) continue;
      for (size_t child : found->second) {
        const TRow& r = rows[child];
        if (r.DataType == "TREE") {
          pugi::xml_node node = element.append_child("Node");
          node.append_attribute("Name") = r.Name.c_str();
          pending.emplace_back(child, node);
        } else {
          pugi::xml_node property = element.append_child("Property");
          property.append_attribute("Name") = r.Name.c_str();
          property.append_attribute("DataType") = r.DataType.c_str();
          property.text() = r.Value.c_str();
        }
      }
    }
    if (!doc.save_file(Bench().Path("peer.xml").c_str(), "  ")) state.SkipWithError("cannot save");
  }
}
BENCHMARK(BM_ExportPeer)->Name("Export:sqlite3+pugixml")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

// ---- Export as a whole process ----
// ExportProcess:ours runs `vxstore export` of the subtree, ExportProcess:floor
// the floor as a program of its own (vx_export_floor: sqlite3 and the C++
// run time alone), each through vx_peak_run. peak_mib: the process's peak
// resident memory above its start: above the same program reading no rows
// (ours exporting the subtree's node alone, the floor opening the database
// and no more).

// The CPU seconds (user and system) of a child that ended.
double CpuSeconds(const rusage& Usage) {
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// Runs Args to their end; its usage (maxrss in KiB).
rusage RunProcess(std::vector<std::string> Args) { return vxBench::RunMeasured(std::move(Args)); }

using vxBench::StoreProgram;

std::vector<std::string> StoreExport(const std::vector<std::string>& More) {
  std::vector<std::string> args{StoreProgram(), "export", "--connection", "Provider=SQLite;Data Source=" + Bench().File,
                                "--key", "/bench", "--file", Bench().Path("process.xml")};
  args.insert(args.end(), More.begin(), More.end());
  return args;
}

std::vector<std::string> FloorExport(const std::vector<std::string>& More) {
  std::vector<std::string> args{VX_EXPORT_FLOOR, Bench().File, Bench().Path("floor-process.xml"), FloorStatement()};
  args.insert(args.end(), More.begin(), More.end());
  return args;
}

// A process row: Export(More) runs the program, with NoRows in More the
// same program reading no rows (the start its peak is counted from).
void ProcessRow(benchmark::State& State, const std::function<std::vector<std::string>(const std::vector<std::string>&)>& Export,
                const std::string& NoRows) {
  double cpu = 0;
  long peak = 0;
  for (auto _ : State) {
    State.PauseTiming();
    const long start = RunProcess(Export({NoRows})).ru_maxrss;
    State.ResumeTiming();
    const rusage usage = RunProcess(Export({}));
    cpu += CpuSeconds(usage);
    peak = std::max(peak, usage.ru_maxrss - start);
  }
  State.counters["side_cpu_s"] = cpu / static_cast<double>(State.iterations());
  State.counters["peak_mib"] = static_cast<double>(peak) / 1024.0;
}

void BM_ExportProcess(benchmark::State& state) { ProcessRow(state, StoreExport, "--node-only"); }
BENCHMARK(BM_ExportProcess)->Name("ExportProcess:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ExportProcessFloor(benchmark::State& state) {
  ProcessRow(state, FloorExport, "--open-only");
  // The same bytes as ours.
  SameBytes(state, Bench().Path("floor-process.xml"), Bench().Path("process.xml"));
}
BENCHMARK(BM_ExportProcessFloor)->Name("ExportProcess:floor")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ExportProcessWalkFloor(benchmark::State& state) {
  const auto walk = [](const std::vector<std::string>& More) {
    std::vector<std::string> args{VX_EXPORT_FLOOR, Bench().File, Bench().Path("walk-process.xml"), "--walk"};
    args.insert(args.end(), More.begin(), More.end());
    return args;
  };
  ProcessRow(state, walk, "--open-only");
  SameBytes(state, Bench().Path("walk-process.xml"), Bench().Path("process.xml"));
}
BENCHMARK(BM_ExportProcessWalkFloor)
    ->Name("ExportProcess:floor-walk")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);

// Manual time: the Python worker's own wall time, and its CPU time.
void RunPython(benchmark::State& State, const std::function<std::string()>& Request) {
  double cpu = 0;
  for (auto _ : State) {
    const auto [wall, used] = Bench().Python(Request());
    State.SetIterationTime(wall);
    cpu += used;
  }
  State.counters["side_cpu_s"] = cpu / static_cast<double>(State.iterations());
}

void BM_ExportPython(benchmark::State& state) {
  RunPython(state, [] { return "export " + Bench().File + " /bench " + Bench().Path("python.xml"); });
}
BENCHMARK(BM_ExportPython)->Name("Export:python")->Unit(benchmark::kMillisecond)->Iterations(Iterations)->UseManualTime();

// ---- Import over the subtree ----

// Imports Document (the held one by default) and counts the peak of the
// process's memory above what it held at the start, in MiB.
void ImportOnce(benchmark::State& State, TvxConfigManager& Store, const std::string& Document = Bench().Document) {
  ustring info;
  vxBench::ResetPeakMemory();
  const long start = vxBench::ResidentKiB("VmRSS");
  if (!Store.Import(u"", Utf8ToWide(Document), info, {}, true, false, false, false, true))
    State.SkipWithError(WideToUtf8(Store.Message.Get()).c_str());
  const double peak = static_cast<double>(vxBench::ResidentKiB("VmHWM") - start) / 1024;
  State.counters["peak_MiB"] = std::max(peak, static_cast<double>(State.counters["peak_MiB"]));
}

void BM_Import(benchmark::State& state) {
  TvxConfigManager& store = *Bench().Store;
  for (auto _ : state) ImportOnce(state, store);
}
BENCHMARK(BM_Import)->Name("Import:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ImportPeer(benchmark::State& state) {
  TRawDatabase db(Bench().File);
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(Bench().Document.c_str())) state.SkipWithError("cannot parse");
    sqlite3_stmt* root = db.Prepare("SELECT ID FROM vx_configuration WHERE (PARENTID IS NULL OR PARENTID = '') AND KEYNAME = ?1");
    sqlite3_stmt* find = db.Prepare("SELECT ID FROM vx_configuration WHERE PARENTID = ?1 AND KEYNAME = ?2");
    sqlite3_stmt* update = db.Prepare(
        "UPDATE vx_configuration SET KEYVALUE = ?3, DATATYPE = ?4, CHANGEUSER = NULL, CHANGEDATE = NULL "
        "WHERE PARENTID = ?1 AND KEYNAME = ?2");
    db.Execute("BEGIN IMMEDIATE TRANSACTION");
    sqlite3_bind_text(root, 1, "bench", -1, SQLITE_STATIC);
    if (sqlite3_step(root) != SQLITE_ROW) state.SkipWithError("no root");
    std::vector<std::pair<pugi::xml_node, std::string>> pending{
        {doc.document_element().child("Content"), Column(root, 0)}};
    sqlite3_finalize(root);
    while (!pending.empty()) {
      const auto [element, id] = pending.back();
      pending.pop_back();
      for (pugi::xml_node child : element.children()) {
        if (std::string_view(child.name()) == "Property") {
          sqlite3_reset(update);
          sqlite3_bind_text(update, 1, id.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(update, 2, child.attribute("Name").value(), -1, SQLITE_STATIC);
          sqlite3_bind_text(update, 3, child.text().get(), -1, SQLITE_STATIC);
          sqlite3_bind_text(update, 4, child.attribute("DataType").value(), -1, SQLITE_STATIC);
          if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError("cannot update");
        } else if (std::string_view(child.name()) == "Node") {
          sqlite3_reset(find);
          sqlite3_bind_text(find, 1, id.c_str(), -1, SQLITE_STATIC);
          sqlite3_bind_text(find, 2, child.attribute("Name").value(), -1, SQLITE_STATIC);
          if (sqlite3_step(find) != SQLITE_ROW) state.SkipWithError("no node");
          pending.emplace_back(child, Column(find, 0));
        }
      }
    }
    db.Execute("COMMIT");
    sqlite3_finalize(find);
    sqlite3_finalize(update);
  }
}
BENCHMARK(BM_ImportPeer)->Name("Import:sqlite3+pugixml")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ImportPython(benchmark::State& state) {
  RunPython(state, [] { return "import " + Bench().File + " " + Bench().Document; });
}
BENCHMARK(BM_ImportPython)->Name("Import:python")->Unit(benchmark::kMillisecond)->Iterations(Iterations)->UseManualTime();

// ---- Import against its floor ----
// The floor: prepared sqlite3 statements finding each node and value, the
// document already parsed. The held document changes nothing; the changed
// one and the held one in turn change every value each time (the store
// holds the held one again afterwards).

const vxBench::TParsedDocument& Parsed(bool Changed) {
  static const vxBench::TParsedDocument held = vxBench::ParseImportDocument(Bench().Document);
  static const vxBench::TParsedDocument changed = vxBench::ParseImportDocument(Bench().Changed);
  return Changed ? changed : held;
}

void FloorOnce(benchmark::State& State, bool Changed) {
  const size_t written = vxBench::FloorImport(Bench().File, Parsed(Changed));
  State.counters["written"] = static_cast<double>(written);
}

void BM_ImportHeldFloor(benchmark::State& state) {
  Parsed(false);
  for (auto _ : state) FloorOnce(state, false);
}
BENCHMARK(BM_ImportHeldFloor)->Name("Import:floor")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

// Every iteration changes every value: the changed document and the held
// one in turn, starting from the held one.
void ImportChanging(benchmark::State& State, TvxConfigManager& Store) {
  bool changed = false;
  for (auto _ : State) {
    changed = !changed;
    ImportOnce(State, Store, changed ? Bench().Changed : Bench().Document);
  }
  if (changed) ImportOnce(State, Store);
}

void BM_ImportChanges(benchmark::State& state) { ImportChanging(state, *Bench().Store); }
BENCHMARK(BM_ImportChanges)->Name("ImportChanges:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ImportChangesFloor(benchmark::State& state) {
  Parsed(false);
  bool changed = false;
  for (auto _ : state) {
    changed = !changed;
    FloorOnce(state, changed);
  }
  if (changed) FloorOnce(state, false);
}
BENCHMARK(BM_ImportChangesFloor)->Name("ImportChanges:floor")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ImportChangesPython(benchmark::State& state) {
  bool changed = false;
  RunPython(state, [&] {
    changed = !changed;
    return "import " + Bench().File + " " + (changed ? Bench().Changed : Bench().Document);
  });
  if (changed) Bench().Python("import " + Bench().File + " " + Bench().Document);
}
BENCHMARK(BM_ImportChangesPython)
    ->Name("ImportChanges:python")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations)
    ->UseManualTime();

// ---- Import as a whole process ----
// ImportProcess:ours runs `vxstore import --overwrite` of the document the
// store holds, ImportChangesProcess:ours of the documents that change every
// value (in turn, as ImportChanges); the floors run as a program of their
// own (vx_import_floor: the document parsed with pugixml, then the floor's
// statements). peak_mib: the peak resident memory above the same program
// importing the subtree's node without anything in it.

std::vector<std::string> StoreImport(const std::string& Document) {
  return {StoreProgram(), "import", "--connection", "Provider=SQLite;Data Source=" + Bench().File,
          "--file", Document, "--overwrite"};
}

// A document of the subtree's node alone, without values or nodes.
const std::string& NodeDocument() {
  static const std::string file = [] {
    const std::string path = Bench().Path("node.xml");
    TTestTempDir::WriteBytes(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document FormatVersion=\"1.5\" "
                                   "Type=\"Default\"><Content RootNode=\"/bench\"/></k7Document>");
    return path;
  }();
  return file;
}

// Each iteration runs Program's import of a document as a process (the
// held one, or with Changing the changed and the held one in turn: the
// store holds the held document again at the end); peak_mib: above Start,
// the same program doing the least (importing the subtree's node alone).
void ImportProcesses(benchmark::State& State, bool Changing,
                     const std::function<std::vector<std::string>(const std::string&)>& Program,
                     const std::vector<std::string>& Start) {
  double cpu = 0;
  long peak = 0;
  bool changed = false;
  for (auto _ : State) {
    State.PauseTiming();
    const long start = RunProcess(Start).ru_maxrss;
    State.ResumeTiming();
    changed = Changing && !changed;
    const rusage usage = RunProcess(Program(changed ? Bench().Changed : Bench().Document));
    cpu += CpuSeconds(usage);
    peak = std::max(peak, usage.ru_maxrss - start);
  }
  if (changed) RunProcess(Program(Bench().Document));
  State.counters["side_cpu_s"] = cpu / static_cast<double>(State.iterations());
  State.counters["peak_mib"] = static_cast<double>(peak) / 1024.0;
}

std::vector<std::string> FloorImport(const std::string& Document) {
  return {VX_IMPORT_FLOOR, Bench().File, Document};
}

void BM_ImportProcess(benchmark::State& state) { ImportProcesses(state, false, StoreImport, StoreImport(NodeDocument())); }
BENCHMARK(BM_ImportProcess)->Name("ImportProcess:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);
void BM_ImportProcessFloor(benchmark::State& state) { ImportProcesses(state, false, FloorImport, FloorImport(NodeDocument())); }
BENCHMARK(BM_ImportProcessFloor)->Name("ImportProcess:floor")->Unit(benchmark::kMillisecond)->Iterations(Iterations);
void BM_ImportChangesProcess(benchmark::State& state) { ImportProcesses(state, true, StoreImport, StoreImport(NodeDocument())); }
BENCHMARK(BM_ImportChangesProcess)
    ->Name("ImportChangesProcess:ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);
// Every row of the store's file, every column, as one text.
std::string TableText(const std::string& File) {
  TRawDatabase db(File);
  sqlite3_stmt* rows = db.Prepare("SELECT * FROM vx_configuration ORDER BY ID");
  std::string text;
  while (sqlite3_step(rows) == SQLITE_ROW)
    for (int column = 0; column < sqlite3_column_count(rows); ++column) text += Column(rows, column) + '|';
  sqlite3_finalize(rows);
  return text;
}

void BM_ImportChangesProcessFloor(benchmark::State& state) {
  ImportProcesses(state, true, FloorImport, FloorImport(NodeDocument()));
  // Both sides write the same of the changed document.
  RunProcess(StoreImport(Bench().Changed));
  const std::string ours = TableText(Bench().File);
  RunProcess(StoreImport(Bench().Document));
  RunProcess(FloorImport(Bench().Changed));
  const std::string floor = TableText(Bench().File);
  RunProcess(FloorImport(Bench().Document));
  if (ours != floor) state.SkipWithError("the floor's table differs from ours");
}
BENCHMARK(BM_ImportChangesProcessFloor)
    ->Name("ImportChangesProcess:floor")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);

// ---- Import into an empty table ----

void BM_ImportNew(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TvxConfigManager> store = OpenStore(TBench::Connection(Bench().FreshEmpty("new.db")));
    state.ResumeTiming();
    ImportOnce(state, *store);
  }
}
BENCHMARK(BM_ImportNew)->Name("ImportNew:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ImportNewPython(benchmark::State& state) {
  RunPython(state, [] { return "import " + Bench().FreshEmpty("python.db") + " " + Bench().Document; });
}
BENCHMARK(BM_ImportNewPython)->Name("ImportNew:python")->Unit(benchmark::kMillisecond)->Iterations(Iterations)->UseManualTime();

// ---- PostgreSQL beside SQLite ----

void BM_ExportPostgres(benchmark::State& state) {
  TvxConfigManager* store = PostgresStore(state);
  if (!store) return;
  WithPeakMemory(state, [&] { ExportOnce(state, *store); });
}
BENCHMARK(BM_ExportPostgres)->Name("ExportPostgreSQL:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);
BENCHMARK(BM_Export)->Name("ExportPostgreSQL:sqlite")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ImportPostgres(benchmark::State& state) {
  TvxConfigManager* store = PostgresStore(state);
  if (!store) return;
  for (auto _ : state) ImportOnce(state, *store);
}
BENCHMARK(BM_ImportPostgres)->Name("ImportPostgreSQL:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);
BENCHMARK(BM_Import)->Name("ImportPostgreSQL:sqlite")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ImportChangesPostgres(benchmark::State& state) {
  if (TvxConfigManager* store = PostgresStore(state)) ImportChanging(state, *store);
}
BENCHMARK(BM_ImportChangesPostgres)
    ->Name("ImportChangesPostgreSQL:ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);
BENCHMARK(BM_ImportChanges)->Name("ImportChangesPostgreSQL:sqlite")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

void BM_ImportNewPostgres(benchmark::State& state) {
  if (!PostgresStore(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TvxConfigManager> store = PostgresBench().EmptyStore();
    state.ResumeTiming();
    ImportOnce(state, *store);
  }
}
BENCHMARK(BM_ImportNewPostgres)->Name("ImportNewPostgreSQL:ours")->Unit(benchmark::kMillisecond)->Iterations(Iterations);
BENCHMARK(BM_ImportNew)->Name("ImportNewPostgreSQL:sqlite")->Unit(benchmark::kMillisecond)->Iterations(Iterations);

// ---- PostgreSQL as whole processes, beside its floor ----
// `vxstore export` and `vxstore import` on the PostgreSQL store beside
// vx_pg_floor (libpq, pugixml and the C++ run time): the export's rows
// read by our statement as the server sends them and written as they come
// (the same bytes, checked), the import's changed values through COPY into
// a temporary table and one UPDATE ... FROM in one transaction (the same
// table afterwards, checked, on a copy of our database).

// The store's statement in tree order with libpq's parameters.
std::string PostgresFloorStatement() {
  std::string statement =
      WideToUtf8(TvxConfigManager::TreeOrderStatement(vxDBT_PostgreSQL, u"vx_configuration", {u"KEYVALUE"}));
  for (const auto& [name, number] : {std::pair{":TREEDATATYPE", "$2"}, {":PARENTID", "$1"}, {":DATATYPE", "$3"}})
    for (size_t at = statement.find(name); at != std::string::npos; at = statement.find(name, at))
      statement.replace(at, std::string_view(name).size(), number);
  return statement;
}

std::vector<std::string> StoreExportPostgres(const std::vector<std::string>& More) {
  std::vector<std::string> args{StoreProgram(), "export", "--connection", PostgresBench().Connection(), "--key",
                                "/bench", "--file", Bench().Path("pg-process.xml")};
  args.insert(args.end(), More.begin(), More.end());
  return args;
}

std::vector<std::string> FloorExportPostgres(const std::vector<std::string>& More) {
  std::vector<std::string> args{VX_PG_FLOOR, "export", PostgresBench().ConnInfo(), Bench().Path("pg-floor-process.xml"),
                                PostgresFloorStatement()};
  args.insert(args.end(), More.begin(), More.end());
  return args;
}

void BM_ExportProcessPostgres(benchmark::State& state) {
  if (PostgresStore(state)) ProcessRow(state, StoreExportPostgres, "--node-only");
}
BENCHMARK(BM_ExportProcessPostgres)
    ->Name("ExportProcessPostgreSQL:ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);

void BM_ExportProcessPostgresFloor(benchmark::State& state) {
  if (!PostgresStore(state)) return;
  ProcessRow(state, FloorExportPostgres, "--open-only");
  SameBytes(state, Bench().Path("pg-floor-process.xml"), Bench().Path("pg-process.xml"));
}
BENCHMARK(BM_ExportProcessPostgresFloor)
    ->Name("ExportProcessPostgreSQL:floor")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);

std::vector<std::string> StoreImportPostgres(const std::string& Document) {
  return {StoreProgram(), "import", "--connection", PostgresBench().Connection(), "--file", Document, "--overwrite"};
}

std::vector<std::string> FloorImportPostgres(const std::string& Document) {
  return {VX_PG_FLOOR, "import", PostgresBench().FloorConnInfo(), Document};
}

std::vector<std::string> FloorImportPostgresStart() {
  std::vector<std::string> args = FloorImportPostgres(NodeDocument());
  args.push_back("--open-only");
  return args;
}

void BM_ImportProcessPostgres(benchmark::State& state) {
  if (PostgresStore(state)) ImportProcesses(state, false, StoreImportPostgres, StoreImportPostgres(NodeDocument()));
}
BENCHMARK(BM_ImportProcessPostgres)
    ->Name("ImportProcessPostgreSQL:ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);
void BM_ImportProcessPostgresFloor(benchmark::State& state) {
  if (PostgresStore(state)) ImportProcesses(state, false, FloorImportPostgres, FloorImportPostgresStart());
}
BENCHMARK(BM_ImportProcessPostgresFloor)
    ->Name("ImportProcessPostgreSQL:floor")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);
void BM_ImportChangesProcessPostgres(benchmark::State& state) {
  if (PostgresStore(state)) ImportProcesses(state, true, StoreImportPostgres, StoreImportPostgres(NodeDocument()));
}
BENCHMARK(BM_ImportChangesProcessPostgres)
    ->Name("ImportChangesProcessPostgreSQL:ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);
void BM_ImportChangesProcessPostgresFloor(benchmark::State& state) {
  if (!PostgresStore(state)) return;
  ImportProcesses(state, true, FloorImportPostgres, FloorImportPostgresStart());
  // Both sides write the same: the changed document, then the held one.
  for (const std::string& document : {Bench().Changed, Bench().Document}) {
    RunProcess(StoreImportPostgres(document));
    RunProcess(FloorImportPostgres(document));
    if (!PostgresBench().SameTables()) state.SkipWithError("the floor's table differs from ours");
  }
}
BENCHMARK(BM_ImportChangesProcessPostgresFloor)
    ->Name("ImportChangesProcessPostgreSQL:floor")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations);

}  // namespace
