// The configuration store on a SQLite file of 900 nodes, each with a value:
// - a cached read (a key turned into its node id from the cache, with the
//   change check) beside an unordered_map find of the same keys;
// - an uncached value read (GetConfigValue of a node whose key is cached: one
//   query of the row) beside a raw prepared sqlite3_step of the same row;
// - a value write (a changed value each time) beside a raw prepared UPDATE of
//   the same row in autocommit, on the same file in the same journal mode;
// - cached reads on 8 threads at once beside one thread (the ratio is the
//   inverse of the speed-up);
// - DeleteConfigTree of a subtree of 100,000 nodes (without the backup file)
//   on a file of its own beside a raw recursive DELETE of the same subtree
//   in one transaction;
// and the same store on a throw-away PostgreSQL server:
// - an uncached value read beside a prepared libpq SELECT of the row
//   (PQexecPrepared);
// - a value write (autocommit) beside a prepared libpq UPDATE of the same row.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "configstore/vxConfigManager.h"
#include "configstore/vxConfigManagerSchema.h"
#include "platform/base/vxCodePage.h"
#include "support/vxPostgresServer.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

constexpr int Nodes = 900;  // and the class nodes: within the 1000 slots

ustring KeyOf(int Node) { return u"/bench/group" + Utf8ToWide(std::to_string(Node % 10)) + u"/node" + Utf8ToWide(std::to_string(Node)); }

// A store of the benchmark's nodes, each with a value, on the database of
// ConnectionString (its table made first).
struct TFilledStore {
  explicit TFilledStore(const ustring& ConnectionString) {
    vxConfigManagerSchema::CreateTable(ConnectionString, TST_V2, u"vx_configuration");
    Store = std::make_unique<TvxConfigManager>(false, ConnectionString, u"vx_configuration");
    for (int i = 0; i < Nodes; ++i)
      if (!Store->SetConfigValue(KeyOf(i), u"Value", Variant(u"some setting of moderate length")))
        throw std::runtime_error(WideToUtf8(Store->Message.Get()));
    for (int i = 0; i < Nodes; ++i) Ids.push_back(Store->GetParentTreeId(KeyOf(i), false, false));
  }
  std::unique_ptr<TvxConfigManager> Store;
  std::vector<TIdType> Ids;
};

// The registry folder of the program's stores.
class TBenchRegistry {
 public:
  TBenchRegistry() : FRegistry("VARLO_REGISTRY", FFolder.File("registry")) {}

 private:
  TTestTempDir FFolder{"vxbenchreg"};
  vxTest::TScopedEnv FRegistry;
};

void UseBenchRegistry() { static TBenchRegistry registry; }

// The folder of the store's file.
struct TStoreFile {
  TStoreFile() {
    UseBenchRegistry();
    File = Folder.File("store.db");
  }
  TTestTempDir Folder{"vxbenchstore"};
  std::string File;
};

// The store's file and one store on it, made once for the program.
class TBenchStore : private TStoreFile, public TFilledStore {
 public:
  TBenchStore() : TFilledStore(u"Provider=SQLite;Data Source=" + Utf8ToWide(TStoreFile::File)) {}
  const std::string& File() const { return TStoreFile::File; }
};

TBenchStore& Bench() {
  static TBenchStore bench;
  return bench;
}

std::vector<ustring> PreparedKeys() {
  std::vector<ustring> keys;
  for (int i = 0; i < Nodes; ++i) keys.push_back(TvxConfigManager::PrepareKey(KeyOf(i)));
  return keys;
}

void BM_CachedRead(benchmark::State& state) {
  TvxConfigManager& store = *Bench().Store;
  const std::vector<ustring> keys = PreparedKeys();
  size_t i = 0;
  for (auto _ : state) {
    TIdType id;
    if (!store.GetCacheKeyId(keys[i], id, true)) state.SkipWithError("not cached");
    benchmark::DoNotOptimize(id);
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_CachedRead)->Name("CachedRead:ours");

void BM_CachedReadMap(benchmark::State& state) {
  std::unordered_map<ustring, TIdType> map;
  const std::vector<ustring> keys = PreparedKeys();
  for (int i = 0; i < Nodes; ++i) map.emplace(keys[static_cast<size_t>(i)], Bench().Ids[static_cast<size_t>(i)]);
  size_t i = 0;
  for (auto _ : state) {
    TIdType id = map.find(keys[i])->second;
    benchmark::DoNotOptimize(id);
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_CachedReadMap)->Name("CachedRead:unordered_map");

// The walk of a cached key as callers make it (key preparation included).
void BM_CachedWalk(benchmark::State& state) {
  TvxConfigManager& store = *Bench().Store;
  size_t i = 0;
  std::vector<ustring> keys;
  for (int n = 0; n < Nodes; ++n) keys.push_back(KeyOf(n));
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.GetParentTreeId(keys[i], false, false));
    i = (i + 1) % keys.size();
  }
}
BENCHMARK(BM_CachedWalk)->Name("CachedWalk:ours");
BENCHMARK(BM_CachedReadMap)->Name("CachedWalk:unordered_map");

void BM_UncachedRead(benchmark::State& state) {
  TvxConfigManager& store = *Bench().Store;
  const ustring key = KeyOf(500);
  const Variant fallback(u"none");
  for (auto _ : state) benchmark::DoNotOptimize(store.GetConfigValue(key, u"Value", fallback, false));
}
BENCHMARK(BM_UncachedRead)->Name("UncachedRead:ours");

// A connection of its own on the store's file, closed at the end.
struct TRawDatabase {
  explicit TRawDatabase(const std::string& File) {
    if (sqlite3_open_v2(File.c_str(), &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open");
    sqlite3_busy_timeout(Db, 15000);
  }
  ~TRawDatabase() { sqlite3_close_v2(Db); }
  sqlite3_stmt* Prepare(const char* Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(Db, Sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(Db));
    return statement;
  }
  sqlite3* Db = nullptr;
};

void BM_UncachedReadRaw(benchmark::State& state) {
  TRawDatabase db(Bench().File());
  sqlite3_stmt* statement =
      db.Prepare("SELECT KEYVALUE, DATATYPE FROM vx_configuration WHERE KEYNAME = ?1 AND PARENTID = ?2");
  const std::string parent(Bench().Ids[500].View());
  for (auto _ : state) {
    sqlite3_reset(statement);
    sqlite3_bind_text(statement, 1, "Value", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, parent.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) state.SkipWithError("no row");
    std::string value(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    std::string type(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(type);
  }
  sqlite3_finalize(statement);
}
BENCHMARK(BM_UncachedReadRaw)->Name("UncachedRead:sqlite3_step");

void BM_Write(benchmark::State& state) {
  TvxConfigManager& store = *Bench().Store;
  const ustring key = KeyOf(600);
  int64_t n = 0;
  for (auto _ : state)
    if (!store.SetConfigValue(key, u"Counter", Variant(++n))) state.SkipWithError("write failed");
}
BENCHMARK(BM_Write)->Name("Write:ours")->UseRealTime();

void BM_WriteRaw(benchmark::State& state) {
  TvxConfigManager& store = *Bench().Store;
  store.SetConfigValue(KeyOf(700), u"Counter", Variant(int64_t{0}));
  TRawDatabase db(Bench().File());
  sqlite3_stmt* find = db.Prepare("SELECT ID FROM vx_configuration WHERE KEYNAME = 'Counter' AND PARENTID = ?1");
  const std::string parent(Bench().Ids[700].View());
  sqlite3_bind_text(find, 1, parent.c_str(), -1, SQLITE_STATIC);
  if (sqlite3_step(find) != SQLITE_ROW) throw std::runtime_error("no counter");
  const std::string id(reinterpret_cast<const char*>(sqlite3_column_text(find, 0)));
  sqlite3_finalize(find);
  sqlite3_stmt* update = db.Prepare("UPDATE vx_configuration SET KEYVALUE = ?1 WHERE ID = ?2");
  int64_t n = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++n);
    sqlite3_reset(update);
    sqlite3_bind_text(update, 1, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(update, 2, id.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError("update failed");
  }
  sqlite3_finalize(update);
}
BENCHMARK(BM_WriteRaw)->Name("Write:sqlite3_update")->UseRealTime();

// The same store on the program's PostgreSQL server, made on first use;
// Error says why when none runs.
struct TBenchPgStore {
  std::string Error;
  std::unique_ptr<TFilledStore> Filled;
  vxTest::TPostgresServer* Server = nullptr;
  TBenchPgStore() {
    setenv("VX_SOURCE_DIR", VX_SOURCE_DIR_DEFAULT, 0);
    Server = vxTest::TPostgresServer::Shared(Error);
    if (!Server) return;
    UseBenchRegistry();
    Filled = std::make_unique<TFilledStore>(Server->ConnectionString());
  }
};

TBenchPgStore& BenchPg() {
  static TBenchPgStore bench;
  return bench;
}

// The store on PostgreSQL, or nullptr (the benchmark then skips).
TFilledStore* PgStore(benchmark::State& State) {
  if (!BenchPg().Error.empty()) {
    State.SkipWithError(BenchPg().Error.c_str());
    return nullptr;
  }
  return BenchPg().Filled.get();
}

// A libpq session of its own with one statement prepared, finished at the end.
struct TRawPostgres {
  explicit TRawPostgres(const char* Sql) : Conn(PQconnectdb(BenchPg().Server->ConnectionInfo().c_str())) {
    if (PQstatus(Conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(Conn));
    PGresult* prepared = PQprepare(Conn, "bench", Sql, 0, nullptr);
    const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
    PQclear(prepared);
    if (!ok) throw std::runtime_error(PQerrorMessage(Conn));
  }
  ~TRawPostgres() { PQfinish(Conn); }
  TRawPostgres(const TRawPostgres&) = delete;
  TRawPostgres& operator=(const TRawPostgres&) = delete;
  // Runs the statement; its result (owned by the caller).
  PGresult* Run(std::initializer_list<const char*> Values) {
    const std::vector<const char*> values(Values);
    return PQexecPrepared(Conn, "bench", static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0);
  }
  PGconn* Conn;
};

void BM_UncachedReadPostgres(benchmark::State& state) {
  TFilledStore* bench = PgStore(state);
  if (!bench) return;
  const ustring key = KeyOf(500);
  const Variant fallback(u"none");
  for (auto _ : state) benchmark::DoNotOptimize(bench->Store->GetConfigValue(key, u"Value", fallback, false));
}
BENCHMARK(BM_UncachedReadPostgres)->Name("UncachedReadPostgreSQL:ours")->UseRealTime();

void BM_UncachedReadPostgresRaw(benchmark::State& state) {
  TFilledStore* bench = PgStore(state);
  if (!bench) return;
  TRawPostgres db("SELECT KEYVALUE, DATATYPE FROM vx_configuration WHERE KEYNAME = $1 AND PARENTID = $2");
  const std::string parent(bench->Ids[500].View());
  for (auto _ : state) {
    PGresult* result = db.Run({"Value", parent.c_str()});
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) state.SkipWithError("no row");
    std::string value(PQgetvalue(result, 0, 0)), type(PQgetvalue(result, 0, 1));
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(type);
    PQclear(result);
  }
}
BENCHMARK(BM_UncachedReadPostgresRaw)->Name("UncachedReadPostgreSQL:libpq")->UseRealTime();

void BM_WritePostgres(benchmark::State& state) {
  TFilledStore* bench = PgStore(state);
  if (!bench) return;
  const ustring key = KeyOf(600);
  int64_t n = 0;
  for (auto _ : state)
    if (!bench->Store->SetConfigValue(key, u"Counter", Variant(++n))) state.SkipWithError("write failed");
}
BENCHMARK(BM_WritePostgres)->Name("WritePostgreSQL:ours")->UseRealTime();

void BM_WritePostgresRaw(benchmark::State& state) {
  TFilledStore* bench = PgStore(state);
  if (!bench) return;
  bench->Store->SetConfigValue(KeyOf(700), u"Counter", Variant(int64_t{0}));
  TRawPostgres db("UPDATE vx_configuration SET KEYVALUE = $1 WHERE ID = $2");
  const std::string parent(bench->Ids[700].View());
  PGresult* found = PQexecParams(db.Conn, "SELECT ID FROM vx_configuration WHERE KEYNAME = 'Counter' AND PARENTID = $1",
                                 1, nullptr, std::vector<const char*>{parent.c_str()}.data(), nullptr, nullptr, 0);
  const bool ok = PQresultStatus(found) == PGRES_TUPLES_OK && PQntuples(found) == 1;
  const std::string id = ok ? PQgetvalue(found, 0, 0) : "";
  PQclear(found);
  if (!ok) throw std::runtime_error("no counter");
  int64_t n = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++n);
    PGresult* result = db.Run({value.c_str(), id.c_str()});
    if (PQresultStatus(result) != PGRES_COMMAND_OK) state.SkipWithError("update failed");
    PQclear(result);
  }
}
BENCHMARK(BM_WritePostgresRaw)->Name("WritePostgreSQL:libpq")->UseRealTime();

// A file of its own holding the subtree "/doomed" of TreeNodes nodes (100
// groups of 1000), made anew before each round; the time is the delete's.
constexpr int TreeNodes = 100000;

class TDoomedTree : private TStoreFile {
 public:
  TDoomedTree() : FConnection(u"Provider=SQLite;Data Source=" + Utf8ToWide(TStoreFile::File)) {
    vxConfigManagerSchema::CreateTable(FConnection, TST_V2, u"vx_configuration");
    Store = std::make_unique<TvxConfigManager>(false, FConnection, u"vx_configuration");
    Store->BackupChanges = false;
  }
  void Fill() {
    if (!Store->SetConfigValue(u"/doomed", u"Kind", Variant(u"tree")))
      throw std::runtime_error(WideToUtf8(Store->Message.Get()));
    TRawDatabase db(TStoreFile::File);
    const std::string root(Store->GetParentTreeId(u"/doomed", false, false).View());
    const std::string fill =
        "BEGIN; WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < " +
        std::to_string(TreeNodes - 1) +
        ") INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) SELECT 'N' || I, "
        "CASE WHEN I < 100 THEN '" + root + "' ELSE 'N' || (I % 100) END, 'n' || I, 'TREE', '' FROM N; COMMIT;";
    if (sqlite3_exec(db.Db, fill.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db.Db));
  }
  const std::string& File() const { return TStoreFile::File; }
  std::unique_ptr<TvxConfigManager> Store;

 private:
  ustring FConnection;
};

void BM_DeleteTree(benchmark::State& state) {
  TDoomedTree tree;
  for (auto _ : state) {
    state.PauseTiming();
    tree.Fill();
    state.ResumeTiming();
    if (!tree.Store->DeleteConfigTree(u"/doomed")) state.SkipWithError("delete failed");
  }
}
BENCHMARK(BM_DeleteTree)->Name("DeleteTree100000:ours")->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DeleteTreeRaw(benchmark::State& state) {
  TDoomedTree tree;
  for (auto _ : state) {
    state.PauseTiming();
    tree.Fill();
    const std::string root(tree.Store->GetParentTreeId(u"/doomed", false, false).View());
    TRawDatabase db(tree.File());
    const std::string sql = "BEGIN IMMEDIATE; WITH RECURSIVE S(ID) AS (SELECT '" + root +
                            "' UNION SELECT T.ID FROM vx_configuration T JOIN S ON T.PARENTID = S.ID) "
                            "DELETE FROM vx_configuration WHERE ID IN S; COMMIT;";
    state.ResumeTiming();
    if (sqlite3_exec(db.Db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db.Db));
  }
}
BENCHMARK(BM_DeleteTreeRaw)->Name("DeleteTree100000:sqlite3_delete")->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reads of cached keys, 1000 an iteration on each of the benchmark's threads;
// the threads start and stop together, and run free in between.
void BM_ConcurrentReads(benchmark::State& state) {
  TvxConfigManager& store = *Bench().Store;
  std::vector<ustring> keys;
  for (int n = 0; n < Nodes; ++n) keys.push_back(KeyOf(n));
  size_t at = static_cast<size_t>(state.thread_index()) * 131;
  for (auto _ : state)
    for (int r = 0; r < 1000; ++r) {
      benchmark::DoNotOptimize(store.GetParentTreeId(keys[at % keys.size()], false, false));
      at += 7;
    }
  state.SetItemsProcessed(state.iterations() * 1000);
}
// With several threads the time of an iteration is the wall time divided by
// the iterations of all threads: the ratio of 8 threads to 1 is the inverse of
// the speed-up.
BENCHMARK(BM_ConcurrentReads)->Name("ConcurrentReads:ours")->Threads(8)->UseRealTime();
BENCHMARK(BM_ConcurrentReads)->Name("ConcurrentReads:one_thread")->Threads(1)->UseRealTime();

}  // namespace
