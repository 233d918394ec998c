// `vxstore export` as a process for subtrees of every shape, on SQLite and
// on a throw-away PostgreSQL server (ExportShapePostgreSQL:ours, beside the
// same export on SQLite, ExportShapePostgreSQL:sqlite): a node of many child
// nodes or many values exported alone (--node-only) and whole, chains of
// nodes 250 to 990 deep with and without values, and a document of 10,000
// nodes with five values each; and, in a table of its own that one node
// dominates, 20,000 and 200,000 empty child nodes after ANALYZE on both
// databases (ExportShapeDominated:ours and :sqlite: statistics that said
// few parents hold all rows made PostgreSQL scan the table for each
// child), and 20,000 child nodes that each hold one empty child node
// (ExportShapeDominated:.../pairs20k: a statement a child on PostgreSQL),
// or one child node with one small value (.../pairvalues20k); 20,000 and
// 5,000 child nodes that each hold a chain of two and four nodes with a
// small value each (pairchains20kx2, pairchains5kx4) and a binary tree 16
// levels deep with a small value on each node (bintree16). The
// counters: the process's peak resident memory above the same program
// exporting an empty node (peak_mib; that start itself in start_mib, and
// its wall time in start_ms: what the program and its session cost before
// any row); the time is the process's wall time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/vxBenchPeakRun.h"
#include "configstore/vxConfigManager.h"
#include "configstore/vxConfigManagerSchema.h"
#include "foundation/vxADO.h"
#include "platform/base/vxCodePage.h"
#include "support/vxPostgresServer.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

// The numbers 1 to Count as the rows N(I) of a statement's recursion.
ustring Numbers(int Count) {
  return u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " +
         Utf8ToWide(std::to_string(Count)) + u") ";
}

const ustring Insert = u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) ";

// Below the node /shape (id SHAPE): Name, holding Count empty child nodes.
void Children(TADOConnection& Db, const ustring& Name, int Count) {
  Db.Execute(Insert + u"VALUES ('" + Name + u"', 'SHAPE', '" + Name + u"', 'TREE', '')");
  Db.Execute(Numbers(Count) + Insert + u"SELECT '" + Name + u"' || CAST(I AS TEXT), '" + Name +
             u"', 'n' || CAST(1000000 + I AS TEXT), 'TREE', '' FROM N");
}

// Name, holding Count child nodes that each hold one empty child node.
void Pairs(TADOConnection& Db, const ustring& Name, int Count) {
  Children(Db, Name, Count);
  Db.Execute(Numbers(Count) + Insert + u"SELECT '" + Name + u"' || CAST(I AS TEXT) || 'C', '" + Name +
             u"' || CAST(I AS TEXT), 'c', 'TREE', '' FROM N");
}

// Name, holding Count child nodes that each hold one child node with one
// small value.
void PairValues(TADOConnection& Db, const ustring& Name, int Count) {
  Pairs(Db, Name, Count);
  Db.Execute(Numbers(Count) + Insert + u"SELECT '" + Name + u"' || CAST(I AS TEXT) || 'CV', '" + Name +
             u"' || CAST(I AS TEXT) || 'C', 'v', 'UCS2STR', 'a value of ' || CAST(I AS TEXT) FROM N");
}

// Name, holding Count child nodes that each hold a chain of Depth nodes
// with one small value on each.
void PairChains(TADOConnection& Db, const ustring& Name, int Count, int Depth) {
  Children(Db, Name, Count);
  for (int level = 1; level <= Depth; ++level) {
    const ustring id = u"'" + Name + u"' || CAST(I AS TEXT) || 'L" + Utf8ToWide(std::to_string(level)) + u"'";
    const ustring parent = level == 1 ? u"'" + Name + u"' || CAST(I AS TEXT)"
                                      : u"'" + Name + u"' || CAST(I AS TEXT) || 'L" +
                                            Utf8ToWide(std::to_string(level - 1)) + u"'";
    Db.Execute(Numbers(Count) + Insert + u"SELECT " + id + u", " + parent + u", 'level" +
               Utf8ToWide(std::to_string(level)) + u"', 'TREE', '' FROM N");
    Db.Execute(Numbers(Count) + Insert + u"SELECT " + id + u" || 'V', " + id +
               u", 'v', 'UCS2STR', 'a value of ' || CAST(I AS TEXT) FROM N");
  }
}

// Name, a binary tree Depth levels deep below it (2^Depth - 1 nodes, named
// l and r), with one small value on each node.
void BinaryTree(TADOConnection& Db, const ustring& Name, int Depth) {
  Db.Execute(Insert + u"VALUES ('" + Name + u"B1', 'SHAPE', '" + Name + u"', 'TREE', '')");
  const int nodes = (1 << Depth) - 1;
  Db.Execute(Numbers(nodes - 1) + Insert + u"SELECT '" + Name + u"B' || CAST(I + 1 AS TEXT), '" + Name +
             u"B' || CAST((I + 1) / 2 AS TEXT), CASE WHEN (I + 1) % 2 = 0 THEN 'l' ELSE 'r' END, 'TREE', '' FROM N");
  Db.Execute(Numbers(nodes) + Insert + u"SELECT '" + Name + u"B' || CAST(I AS TEXT) || 'V', '" + Name +
             u"B' || CAST(I AS TEXT), 'v', 'UCS2STR', 'a value of ' || CAST(I AS TEXT) FROM N");
}

// Name, holding Count values.
void Values(TADOConnection& Db, const ustring& Name, int Count) {
  Db.Execute(Insert + u"VALUES ('" + Name + u"', 'SHAPE', '" + Name + u"', 'TREE', '')");
  Db.Execute(Numbers(Count) + Insert + u"SELECT '" + Name + u"' || CAST(I AS TEXT), '" + Name +
             u"', 'v' || CAST(1000000 + I AS TEXT), 'UCS2STR', 'a value of ' || CAST(I AS TEXT) FROM N");
}

// Name, a chain of Depth nodes below it with Values values on each.
void Chain(TADOConnection& Db, const ustring& Name, int Depth, int Values) {
  Db.Execute(Insert + u"VALUES ('" + Name + u"0', 'SHAPE', '" + Name + u"', 'TREE', '')");
  Db.Execute(Numbers(Depth) + Insert + u"SELECT '" + Name + u"' || CAST(I AS TEXT), '" + Name +
             u"' || CAST(I - 1 AS TEXT), 'level' || CAST(I AS TEXT), 'TREE', '' FROM N");
  if (Values == 0) return;
  const ustring values = Utf8ToWide(std::to_string(Values));
  Db.Execute(Numbers(Depth * Values) + Insert + u"SELECT '" + Name + u"V' || CAST(I AS TEXT), '" + Name +
             u"' || CAST((I - 1) / " + values + u" + 1 AS TEXT), 'v' || CAST(1000 + (I - 1) % " + values +
             u" AS TEXT), 'UCS2STR', 'a value of ' || CAST(I AS TEXT) FROM N");
}

// Name: 99 groups of 100 nodes, five values on each node and on itself (a
// text, a number, True or False, a date with a time, a path).
void Document(TADOConnection& Db, const ustring& Name) {
  Db.Execute(Insert + u"VALUES ('" + Name + u"', 'SHAPE', '" + Name + u"', 'TREE', '')");
  Db.Execute(Numbers(99) + Insert + u"SELECT '" + Name + u"G' || CAST(I AS TEXT), '" + Name +
             u"', 'g' || CAST(100 + I AS TEXT), 'TREE', '' FROM N");
  Db.Execute(Numbers(9900) + Insert + u"SELECT '" + Name + u"N' || CAST(I AS TEXT), '" + Name +
             u"G' || CAST((I - 1) / 100 + 1 AS TEXT), 'n' || CAST(100 + (I - 1) % 100 AS TEXT), 'TREE', '' FROM N");
  const ustring nodes = u"SELECT ID AS NODE FROM vx_configuration WHERE ID = '" + Name + u"' OR ID LIKE '" + Name +
                        u"G%' OR ID LIKE '" + Name + u"N%'";
  const std::pair<const char16_t*, const char16_t*> values[] = {
      {u"UCS2STR", u"'a setting of node ' || NODE || ', moderate'"},
      {u"INT", u"CAST(length(NODE) * 37 + 4711 AS TEXT)"},
      {u"BOOLEAN", u"CASE WHEN length(NODE) % 2 = 0 THEN 'True' ELSE 'False' END"},
      {u"DATE", u"'2024-02-29 13:14:15'"},
      {u"UCS2STR", u"'/var/lib/varlo/' || NODE || '/data'"}};
  for (int p = 0; p < 5; ++p)
    Db.Execute(Insert + u"SELECT NODE || 'P" + Utf8ToWide(std::to_string(p)) + u"', NODE, 'p" +
               Utf8ToWide(std::to_string(p)) + u"', '" + values[p].first + u"', " + values[p].second + u" FROM (" +
               nodes + u") NODES");
}

// The shapes' stores on both databases.
class TShapes {
 public:
  TShapes() : FRegistry("VARLO_REGISTRY", FFolder.File("registry")) { setenv("VX_SOURCE_DIR", VX_SOURCE_DIR_DEFAULT, 0); }
  std::string Path(const std::string& Name) const { return FFolder.File(Name); }

  // The store of every shape on Backend (Dominated: the table that one
  // node dominates); empty with the reason in Why when there is none.
  std::string Store(const std::string& Backend, bool Dominated, std::string& Why) {
    const bool sqlite = Backend == "SQLite";
    std::string& made = Dominated ? (sqlite ? FDominatedSQLite : FDominatedPostgreSQL) : (sqlite ? FSQLite : FPostgreSQL);
    if (!made.empty()) return made;
    ustring connection;
    if (sqlite) {
      connection = u"Provider=SQLite;Data Source=" + Utf8ToWide(FFolder.File(Dominated ? "dominated.db" : "shapes.db"));
    } else {
      vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(Why);
      if (!server) return {};
      // Made after the shared server, so dropped before it stops at exit
      // (a member of this object, made first, outlived the server).
      static vxTest::TPostgresDatabase database(*server), dominated(*server);
      connection = (Dominated ? dominated : database).ConnectionString();
    }
    vxConfigManagerSchema::CreateTable(connection, TST_V2, u"vx_configuration");
    TADOConnection db(connection);
    db.Execute(Insert + u"VALUES ('SHAPE', '', 'shape', 'TREE', '')");
    db.Execute(Insert + u"VALUES ('EMPTY', 'SHAPE', 'empty', 'TREE', '')");
    if (Dominated) {
      Children(db, u"children20k", 20000);
      Children(db, u"children200k", 200000);
      Pairs(db, u"pairs20k", 20000);
      PairValues(db, u"pairvalues20k", 20000);
      db.Execute(sqlite ? u"ANALYZE" : u"ANALYZE vx_configuration");
      made = WideToUtf8(connection);
      return made;
    }
    Children(db, u"children200k", 200000);
    Children(db, u"children1m", 1000000);
    Values(db, u"values200k", 200000);
    Chain(db, u"chain990", 990, 0);
    Chain(db, u"chain990x1", 990, 1);
    Chain(db, u"chain250x200", 250, 200);
    Chain(db, u"chain500x200", 500, 200);
    Chain(db, u"chain990x200", 990, 200);
    Document(db, u"doc10k");
    PairChains(db, u"pairchains20kx2", 20000, 2);
    PairChains(db, u"pairchains5kx4", 5000, 4);
    BinaryTree(db, u"bintree16", 16);
    if (Backend != "SQLite") db.Execute(u"ANALYZE vx_configuration");
    made = WideToUtf8(connection);
    return made;
  }

 private:
  TTestTempDir FFolder{"vxbenchexportshapes"};
  vxTest::TScopedEnv FRegistry;
  std::string FSQLite, FPostgreSQL, FDominatedSQLite, FDominatedPostgreSQL;
};

TShapes& Bench() {
  static TShapes bench;
  return bench;
}

struct TExported {
  long PeakKiB = 0;
  double Seconds = 0;
};

TExported Export(const std::string& Connection, const std::string& Key, bool NodeOnly) {
  std::vector<std::string> args{vxBench::StoreProgram(), "export", "--connection", Connection, "--key", Key,
                                "--file", Bench().Path("out.xml")};
  if (NodeOnly) args.push_back("--node-only");
  const auto start = std::chrono::steady_clock::now();
  const rusage usage = vxBench::RunMeasured(args, std::chrono::seconds(1800));
  return {usage.ru_maxrss, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

void BM_Shape(benchmark::State& State, const std::string& Key, bool NodeOnly, const std::string& Backend,
              bool Dominated) {
  std::string why;
  const std::string connection = Bench().Store(Backend, Dominated, why);
  if (connection.empty()) {
    State.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : State) {
    const TExported start = Export(connection, "/shape/empty", true);
    const TExported exported = Export(connection, Key, NodeOnly);
    State.SetIterationTime(exported.Seconds);
    State.counters["start_mib"] = static_cast<double>(start.PeakKiB) / 1024;
    State.counters["peak_mib"] = static_cast<double>(exported.PeakKiB - start.PeakKiB) / 1024;
    State.counters["start_ms"] = start.Seconds * 1000;
  }
}

const bool Registered = [] {
  const struct {
    const char* Name;
    const char* Key;
    bool NodeOnly;
    bool Dominated = false;
  } cases[] = {
      {"children200k-node-only", "/shape/children200k", true},
      {"children1m-node-only", "/shape/children1m", true},
      {"values200k-node-only", "/shape/values200k", true},
      {"values200k", "/shape/values200k", false},
      {"children200k", "/shape/children200k", false},
      {"chain990", "/shape/chain990", false},
      {"chain990x1", "/shape/chain990x1", false},
      {"chain250x200", "/shape/chain250x200", false},
      {"chain500x200", "/shape/chain500x200", false},
      {"chain990x200", "/shape/chain990x200", false},
      {"doc10k", "/shape/doc10k", false},
      {"pairchains20kx2", "/shape/pairchains20kx2", false},
      {"pairchains5kx4", "/shape/pairchains5kx4", false},
      {"bintree16", "/shape/bintree16", false},
      {"children20k", "/shape/children20k", false, true},
      {"children200k", "/shape/children200k", false, true},
      {"pairs20k", "/shape/pairs20k", false, true},
      {"pairvalues20k", "/shape/pairvalues20k", false, true},
  };
  for (const auto& c : cases)
    for (const auto& [side, backend] : {std::pair{"ours", "PostgreSQL"}, {"sqlite", "SQLite"}})
      benchmark::RegisterBenchmark(
          (std::string(c.Dominated ? "ExportShapeDominated:" : "ExportShapePostgreSQL:") + side + "/" + c.Name).c_str(),
          BM_Shape, std::string(c.Key), c.NodeOnly, std::string(backend), c.Dominated)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseManualTime();
  return true;
}();

}  // namespace
