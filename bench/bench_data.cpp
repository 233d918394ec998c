// Reading 10,000 rows of 5 columns through the data set, against the libraries
// beneath it: a raw sqlite3_step loop over the same statement, and a raw libpq
// query on a throw-away PostgreSQL server (skipped when none can start).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/base/vxCodePage.h"
#include "platform/data/vxDataSet.h"
#include "tests/support/vxPostgresServer.h"

namespace {

// Both what Fill inserts and what ReadAll expects to count, and the multiplier for items
// processed.
constexpr int kRows = 10000;
// Shared by all four benchmarks; the five columns match the indices 0 to 4 in RawSqlite and the
// count of 5 in RawPostgres.
const char* const kSelect = "SELECT ID, NAME, AMOUNT, CREATED, NOTE FROM rows ORDER BY ID";

// Drops and recreates the table, so a database that already has one starts empty again; all
// inserts share one BEGIN/COMMIT. Row 2000, for example, gets AMOUNT 3000.0 and CREATED 45002.0,
// because i / 1000.0 is a floating division.
void Fill(TADOConnection& Connection) {
  Connection.Execute(u"DROP TABLE IF EXISTS rows");
  Connection.Execute(
      u"CREATE TABLE rows (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION, CREATED TIMESTAMP, NOTE TEXT)");
  Connection.Execute(u"BEGIN");
  for (int i = 0; i < kRows; ++i)
    Connection.Execute(u"INSERT INTO rows VALUES (:ID, :NAME, :AMOUNT, :CREATED, :NOTE)",
                       {{u"ID", Variant(i)},
                        {u"NAME", Variant(u"document number " + Utf8ToWide(std::to_string(i)))},
                        {u"AMOUNT", Variant(i * 1.5)},
                        {u"CREATED", Variant::FromDate(45000.0 + i / 1000.0)},
                        {u"NOTE", Variant(u"a note of moderate length for every row of the table")}});
  Connection.Execute(u"COMMIT");
}

// The SQLite file of the benchmark, made once.
struct TSqliteFile {
  std::string Folder, File;
  TSqliteFile() {
    Folder = (std::filesystem::temp_directory_path() / "vxdatabenchXXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the writable buffer in place, so Folder then names
    // the folder it created.
    if (!mkdtemp(Folder.data())) throw std::runtime_error("mkdtemp failed");
    File = Folder + "/bench.db";
    // This connection only fills the file and is closed when the constructor ends, before any
    // benchmark opens its own.
    TADOConnection connection(ConnectionString());
    Fill(connection);
  }
  ~TSqliteFile() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(Folder, ignored);
  }
  ustring ConnectionString() const { return u"Provider=SQLite;Data Source=" + Utf8ToWide(File); }
};
const TSqliteFile& Sqlite() {
  // The file is made and filled on the first call, outside any timing loop, and removed at program
  // exit.
  static const TSqliteFile file;
  return file;
}

// Calls Open on the set each time and walks every field of every row, reading each field's Value.
void ReadAll(TADODataSet& Set, benchmark::State& State) {
  Set.Open();
  int64_t sum = 0;
  while (!Set.Eof()) {
    for (int32_t f = 0; f < Set.FieldCount(); ++f) benchmark::DoNotOptimize(Set.Fields(f).Value());
    ++sum;
    Set.Next();
  }
  // A short or long read marks the run as an error instead of reporting a misleading time.
  if (sum != kRows) State.SkipWithError("wrong row count");
}

void DataSetSqlite(benchmark::State& state) {
  TADOConnection connection(Sqlite().ConnectionString());
  TADODataSet set;
  set.SetConnection(&connection);
  set.SetCommandText(Utf8ToWide(kSelect));
  // The connection and set are made once, so only opening and reading are timed.
  for (auto _ : state) ReadAll(set, state);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(DataSetSqlite)->Name("ReadSQLite:ours")->Unit(benchmark::kMillisecond);

void RawSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(Sqlite().File.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr);
  for (auto _ : state) {
    // Rewinds the prepared statement so each iteration steps through all 10,000 rows again.
    sqlite3_reset(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
      // Text columns are copied into std::string so their bytes are actually read.
      benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
      benchmark::DoNotOptimize(sqlite3_column_double(statement, 2));
      benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3))));
      benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 4))));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(RawSqlite)->Name("ReadSQLite:sqlite3_step")->Unit(benchmark::kMillisecond);

// The benchmark's table on the program's throw-away server, filled once.
struct TPostgresTable {
  std::string Error;
  vxTest::TPostgresServer* Server = nullptr;
  TPostgresTable() {
    // Overwrite flag 0 sets VX_SOURCE_DIR only when the environment lacks it.
    setenv("VX_SOURCE_DIR", VX_SOURCE_DIR_DEFAULT, 0);
    Server = vxTest::TPostgresServer::Shared(Error);
    // With no server, Error holds the reason and the table is never filled; both PostgreSQL
    // benchmarks then skip.
    if (!Server) return;
    TADOConnection connection(ConnectionString());
    Fill(connection);
  }
  ustring ConnectionString() const { return Server->ConnectionString(); }
  std::string ConnectionInfo() const { return Server->ConnectionInfo(); }
};
const TPostgresTable& PostgresTable() {
  // The server start and fill happen in whichever PostgreSQL benchmark calls this first, before
  // its timing loop.
  static const TPostgresTable table;
  return table;
}

void DataSetPostgres(benchmark::State& state) {
  if (!PostgresTable().Error.empty()) {
    state.SkipWithError(PostgresTable().Error.c_str());
    return;
  }
  TADOConnection connection(PostgresTable().ConnectionString());
  TADODataSet set;
  set.SetConnection(&connection);
  set.SetCommandText(Utf8ToWide(kSelect));
  for (auto _ : state) ReadAll(set, state);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(DataSetPostgres)->Name("ReadPostgreSQL:ours")->Unit(benchmark::kMillisecond);

void RawPostgres(benchmark::State& state) {
  if (!PostgresTable().Error.empty()) {
    state.SkipWithError(PostgresTable().Error.c_str());
    return;
  }
  PGconn* conn = PQconnectdb(PostgresTable().ConnectionInfo().c_str());
  for (auto _ : state) {
    // The query text is sent unprepared each iteration; libpq returns every value as text, which
    // is copied per cell.
    PGresult* result = PQexec(conn, kSelect);
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < 5; ++c) benchmark::DoNotOptimize(std::string(PQgetvalue(result, r, c)));
    PQclear(result);
  }
  PQfinish(conn);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(RawPostgres)->Name("ReadPostgreSQL:libpq")->Unit(benchmark::kMillisecond);

}  // namespace
