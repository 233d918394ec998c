// The store's connection: the routine renewal, a database that cannot be
// reached, a PostgreSQL session killed on the server, a server of the test's
// own stopped and started again under the watchdog, and closing a store whose
// check waits or pauses.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/vxTypesValues.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"

namespace {

using namespace vxStoreTest;
using namespace std::chrono_literals;

// Tells the test of every connection check that ends, so it waits for what a
// check brought instead of for time.
class TCheckWatch {
 public:
  TCheckWatch() {
    ConfigManagerTiming().CheckObserver = [this](bool Begins) {
      std::lock_guard<std::mutex> hold(FLock);
      FEvents.push_back(Begins ? "begin" : "end");
      FWake.notify_all();
    };
  }
  ~TCheckWatch() { ConfigManagerTiming().CheckObserver = nullptr; }

  // Waits until Done holds after a check has ended (at most a minute).
  template <class TDone>
  bool WaitFor(TDone Done) {
    std::unique_lock<std::mutex> hold(FLock);
    const auto until = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      const size_t seen = FEvents.size();
      hold.unlock();
      if (Done()) return true;
      hold.lock();
      if (!FWake.wait_until(hold, until, [&] { return FEvents.size() > seen; })) return false;
    }
  }
  void Note(const char* Event) {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back(Event);
    FWake.notify_all();
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(FLock);
    return FEvents;
  }

 private:
  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<std::string> FEvents;
};

// A port of 127.0.0.1 on which nobody listens (taken free, then let go).
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// A listener that takes connections and never answers: a server that hangs.
class TSilentServer {
 public:
  TSilentServer() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(FSocket, 16) != 0)
      throw std::runtime_error("cannot listen");
    socklen_t length = sizeof address;
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
  }
  ~TSilentServer() { close(FSocket); }
  int Port() const { return FPort; }

 private:
  int FSocket = -1;
  int FPort = 0;
};

ustring PostgresAt(int Port) {
  return Utf8ToWide("Provider=PostgreSQL;Host=127.0.0.1;Port=" + std::to_string(Port) + ";Database=x;User ID=x");
}

class ConfigConnection : public StoreTest {};

// A call of the store, by name.
struct TStoreCall {
  const char* Name;
  std::function<bool(TvxConfigManager&)> Run;
};

// An import of File that overwrites what it meets.
bool ImportOverwriting(TvxConfigManager& Store, const ustring& File) {
  ustring info;
  return Store.Import(u"", File, info, nullptr, true, false, false, false, true);
}

// Every row of the table, one a line.
std::vector<std::string> TableRows(TStoreDatabase& Database) {
  std::vector<std::string> rows;
  for (const auto& row : Database.Query(u"SELECT ID, PARENTID, KEYNAME, KEYVALUE FROM vx_configuration ORDER BY ID").Rows) {
    std::string line;
    for (const Variant& v : row) line += (v.IsNull() ? std::string("<null>") : WideToUtf8(v.AsString())) + "|";
    rows.push_back(line);
  }
  return rows;
}

TEST_P(ConfigConnection, EveryFifthCheckRenewsAHealthyConnection) {
  auto store = OpenStore();
  const ustring restored = u"database connection to " + ProviderName() + u" successful restored";
  for (int check = 1; check <= 10; ++check) {
    store->Message = u"mark";
    EXPECT_TRUE(store->CheckADOConnection());
    EXPECT_EQ(store->Message.Get(), check % 5 == 0 ? restored : u"mark") << check;
    EXPECT_TRUE(store->SetConfigValue(u"/after", u"check", Variant(check))) << check;
  }
  EXPECT_EQ(store->GetConfigValue(u"/after", u"check", Variant(0), false).AsInteger(), 10);
}

// A writer in another session while an export reads, the SQLite file in
// rollback-journal mode (another program may turn the store's WAL file
// back): there the export's reads hold off the writer's commit, which waits
// its command time-out and then fails in the store's words, not the
// database's; PostgreSQL lets it through at once. Either way the export
// writes the tree as it stood before the write, which is made afterwards.
TEST_P(ConfigConnection, AWriterHeldOffByAnExportFailsWithTheCommandTimeOut) {
  SetSystemValue(u"DbConCmdTimeout", 1);
  SetSystemValue(u"DbConTimeout", 5);
  if (GetParam() == TBackend::SQLite) {
    ASSERT_EQ(Database().Query(u"PRAGMA journal_mode=DELETE").Rows.at(0).at(0).AsString(), u"delete");
  }
  auto exporter = OpenStore();
  auto writer = OpenStore();
  ASSERT_TRUE(exporter->SetConfigValue(u"/k", u"v", Variant(u"before")));
  ASSERT_TRUE(exporter->SetConfigValue(u"/k/n", u"w", Variant(u"before")));
  const TTestTempDir folder("vxexportheld");
  bool wrote = true;
  ustring refused;
  ASSERT_TRUE(RunExport(*exporter, {.RootKey = u"/k", .FileName = folder.WideFile("k.xml"),
                                    .CallBack = [&](const ustring&) {
                                      if (!refused.empty() || !wrote) return;
                                      wrote = writer->SetConfigValue(u"/k/n", u"w", Variant(u"after"));
                                      refused = wrote ? u"-" : writer->Message.Get();
                                    }}))
      << WideToUtf8(exporter->Message.Get());
  if (GetParam() == TBackend::SQLite) {
    EXPECT_FALSE(wrote);
    EXPECT_EQ(refused, u"command time-out expired");
  } else {
    EXPECT_TRUE(wrote) << WideToUtf8(refused);
  }
  const std::string document = TTestTempDir::ReadBytes(folder.File("k.xml"));
  EXPECT_NE(document.find(">before</Property>"), std::string::npos);
  EXPECT_EQ(document.find("after"), std::string::npos);
  EXPECT_TRUE(writer->SetConfigValue(u"/k/n", u"w", Variant(u"after"))) << WideToUtf8(writer->Message.Get());
  EXPECT_EQ(TvxTypes::VarToStr(exporter->GetConfigValue(u"/k/n", u"w", Variant(u""), false)), u"after");
}

// Without a command time-out the connection's time-out bounds a lock wait:
// one beyond what the server takes in milliseconds is taken as the largest.
TEST_P(ConfigConnection, AConnectionTimeOutBeyondTheServersRangeStillLetsCallsRun) {
  SetSystemValue(u"DbConCmdTimeout", 0);
  SetSystemValue(u"DbConTimeout", 2147484);
  auto store = OpenStore();
  EXPECT_TRUE(store->SetConfigValue(u"/wide/wait", u"v", Variant(u"written"))) << WideToUtf8(store->Message.Get());
  EXPECT_EQ(TvxTypes::VarToStr(store->GetConfigValue(u"/wide/wait", u"v", Variant(u""), false)), u"written");
  EXPECT_TRUE(store->RenameKey(u"/wide", u"wider")) << WideToUtf8(store->Message.Get());
  EXPECT_TRUE(store->NodeExists(u"/wider/wait", false));
}

// Another session holds the table (SQLite: the write lock of a WAL file, or
// a rollback-journal file held EXCLUSIVE; PostgreSQL: LOCK TABLE ... ACCESS
// EXCLUSIVE). An export, an import and a write each fail in the store's
// words within a small multiple of the command time-out (not tried again by
// the node walk, its nested walks or a transaction's begin), leave the table
// as it was and write no file; the same call succeeds when the hold ends
// within the time-out.
TEST_P(ConfigConnection, CallsAgainstAHeldTableEndWithTheCommandTimeOut) {
  constexpr int TimeOut = 1;
  SetSystemValue(u"DbConCmdTimeout", TimeOut);
  SetSystemValue(u"DbConTimeout", TimeOut);
  const TTestTempDir folder("vxheldtable");
  TTestTempDir::WriteBytes(folder.File("in.xml"),
                           Document("<Content RootNode=\"/imp\"><Node Name=\"a\"><Property Name=\"v\" "
                                    "DataType=\"UCS4STR\">new</Property></Node></Content>"));
  const TStoreCall calls[] = {
      {"export", [&](TvxConfigManager& s) { return RunExport(s, {.RootKey = u"/k", .FileName = folder.WideFile("out.xml")}); }},
      {"import", [&](TvxConfigManager& s) { return ImportOverwriting(s, folder.WideFile("in.xml")); }},
      {"write", [](TvxConfigManager& s) { return s.SetConfigValue(u"/k/n", u"w", Variant(u"after")); }},
  };
  const std::vector<std::string> journals =
      GetParam() == TBackend::SQLite ? std::vector<std::string>{"delete", "wal"} : std::vector<std::string>{""};
  const auto table = [&] { return TableRows(Database()); };
  for (const std::string& journal : journals) {
    if (!journal.empty()) {
      ASSERT_EQ(WideToUtf8(Database().Query(Utf8ToWide("PRAGMA journal_mode=" + journal)).Rows.at(0).at(0).AsString()),
                journal);
    }
    for (const TStoreCall& call : calls) {
      SCOPED_TRACE(journal + " " + call.Name);
      Database().Execute(u"DELETE FROM vx_configuration");
      auto store = OpenStore();
      ASSERT_TRUE(store->SetConfigValue(u"/k/n", u"w", Variant(u"before")));
      std::filesystem::remove(folder.File("out.xml"));
      const std::vector<std::string> before = table();
      TADOConnection other(Database().ConnectionString());
      const auto hold = [&] {
        if (GetParam() == TBackend::PostgreSQL) {
          other.Execute(u"BEGIN");
          other.Execute(u"LOCK TABLE vx_configuration IN ACCESS EXCLUSIVE MODE");
        } else {
          other.Execute(journal == "wal" ? u"BEGIN IMMEDIATE" : u"BEGIN EXCLUSIVE");
          other.Execute(u"UPDATE vx_configuration SET KEYNAME = KEYNAME WHERE ID = 'none'");
        }
      };
      hold();
      const auto start = std::chrono::steady_clock::now();
      const bool done = call.Run(*store);
      const auto waited = std::chrono::steady_clock::now() - start;
      other.Execute(u"COMMIT");
      // Only a WAL file lets a reader by: an export that makes nothing may
      // end well there.
      if (!(journal == "wal" && std::string(call.Name) == "export" && done)) {
        EXPECT_FALSE(done);
        EXPECT_EQ(store->Message.Get(), u"command time-out expired");
        EXPECT_EQ(table(), before);
        EXPECT_FALSE(std::filesystem::exists(folder.File("out.xml")));
      }
      EXPECT_LT(waited, std::chrono::seconds(4 * TimeOut));

      // A hold that ends within the time-out.
      hold();
      std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.Execute(u"COMMIT");
      });
      const bool later = call.Run(*store);
      release.join();
      EXPECT_TRUE(later) << WideToUtf8(store->Message.Get());
    }
  }
}

// An administrator cancels (pg_cancel_backend) a statement of the store that
// waits for the table another session holds against writers, well within
// the command time-out: each call fails at once in the store's words as
// cancelled (no time-out expired) and leaves the table as it was.
TEST_P(ConfigConnection, AStatementAnAdministratorCancelsIsToldAsCancelled) {
  if (GetParam() != TBackend::PostgreSQL) GTEST_SKIP() << "a cancel on the server is PostgreSQL's";
  SetSystemValue(u"DbConCmdTimeout", 30);
  const TTestTempDir folder("vxcancelled");
  TTestTempDir::WriteBytes(folder.File("in.xml"),
                           Document("<Content RootNode=\"/k\"><Node Name=\"n\"><Property Name=\"w\" "
                                    "DataType=\"UCS4STR\">imported</Property></Node></Content>"));
  const TStoreCall calls[] = {
      {"write", [](TvxConfigManager& s) { return s.SetConfigValue(u"/k/n", u"w", Variant(u"after")); }},
      {"new node", [](TvxConfigManager& s) { return s.SetConfigValue(u"/k/n/new", u"w", Variant(u"x")); }},
      {"rename", [](TvxConfigManager& s) { return s.RenameKey(u"/k/n", u"m"); }},
      {"delete", [](TvxConfigManager& s) { return s.DeleteConfigTree(u"/k/n"); }},
      {"import", [&](TvxConfigManager& s) { return ImportOverwriting(s, folder.WideFile("in.xml")); }},
  };
  const auto table = [&] { return TableRows(Database()); };
  for (const TStoreCall& call : calls) {
    SCOPED_TRACE(call.Name);
    Database().Execute(u"DELETE FROM vx_configuration");
    auto store = OpenStore();
    ASSERT_TRUE(store->SetConfigValue(u"/k/n", u"w", Variant(u"before")));
    const std::vector<std::string> before = table();
    TADOConnection holder(Database().ConnectionString());
    holder.Execute(u"BEGIN");
    holder.Execute(u"LOCK TABLE vx_configuration IN SHARE ROW EXCLUSIVE MODE");
    const Variant held = holder.Session().Query(u"SELECT pg_backend_pid()", {}, 5).Rows.at(0).at(0);
    std::atomic<bool> ended{false};
    std::thread canceller([&] {
      TADOConnection admin(Database().ConnectionString());
      while (!ended) {
        const vxData::TDataResult waiting = admin.Session().Query(
            u"SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock' "
            u"AND pid <> :H",
            {{u"H", held}}, 5);
        if (!waiting.Rows.empty()) {
          admin.Execute(u"SELECT pg_cancel_backend(:P)", {{u"P", waiting.Rows[0][0]}});
          return;
        }
        std::this_thread::sleep_for(20ms);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    const bool done = call.Run(*store);
    const auto waited = std::chrono::steady_clock::now() - start;
    ended = true;
    canceller.join();
    holder.Execute(u"ROLLBACK");
    EXPECT_FALSE(done);
    const std::string message = WideToUtf8(store->Message.Get());
    EXPECT_NE(message.find("the statement was cancelled on the server"), std::string::npos) << message;
    EXPECT_EQ(message.find("time-out"), std::string::npos) << message;
    EXPECT_LT(waited, 10s);
    EXPECT_EQ(table(), before);
  }
}

// A store made while another session holds the table (SQLite: a
// rollback-journal file held EXCLUSIVE; PostgreSQL: LOCK TABLE ... ACCESS
// EXCLUSIVE) cannot read the table's layout: it says so, calls fail in the
// same words while the hold lasts, and once it ends the layout is read
// before its first use, not guessed. An import (a transaction, where a
// failed probe of the older layout must not end it) comes first, then a
// tracked write, which marks its row where the table has the change columns.
TEST_P(ConfigConnection, AStoreMadeWhileTheTableIsHeldReadsItsLayoutOnceTheHoldEnds) {
  SetSystemValue(u"DbConCmdTimeout", 1);
  SetSystemValue(u"DbConTimeout", 1);
  const TTestTempDir folder("vxheldopen");
  TTestTempDir::WriteBytes(folder.File("in.xml"),
                           Document("<Content RootNode=\"/imp\"><Node Name=\"a\"><Property Name=\"v\" "
                                    "DataType=\"UCS4STR\">new</Property></Node></Content>"));
  Database().CreateTable(TST_V1, u"vx_older");
  if (GetParam() == TBackend::SQLite) {
    ASSERT_EQ(Database().Query(u"PRAGMA journal_mode=DELETE").Rows.at(0).at(0).AsString(), u"delete");
  }
  const std::pair<TTableStructureType, ustring> tables[] = {{TST_V2, u"vx_configuration"}, {TST_V1, u"vx_older"}};
  for (const auto& [layout, table] : tables) {
    SCOPED_TRACE(WideToUtf8(table));
    TADOConnection other(Database().ConnectionString());
    if (GetParam() == TBackend::PostgreSQL) {
      other.Execute(u"BEGIN");
      other.Execute(u"LOCK TABLE " + table + u" IN ACCESS EXCLUSIVE MODE");
    } else {
      other.Execute(u"BEGIN EXCLUSIVE");
      other.Execute(u"UPDATE " + table + u" SET KEYNAME = KEYNAME WHERE ID = 'none'");
    }
    auto store = OpenStore(false, table);
    EXPECT_EQ(store->Message.Get(), u"command time-out expired");
    EXPECT_FALSE(store->SetConfigValue(u"/held", u"v", Variant(u"during")));
    EXPECT_EQ(store->Message.Get(), u"command time-out expired");
    other.Execute(u"COMMIT");

    store->TrackChanges = true;
    ustring info;
    EXPECT_TRUE(store->Import(u"", folder.WideFile("in.xml"), info, nullptr, true, false, false, false, true))
        << WideToUtf8(store->Message.Get());
    EXPECT_EQ(TvxTypes::VarToStr(store->GetConfigValue(u"/imp/a", u"v", Variant(u""), false)), u"new");
    ASSERT_TRUE(store->SetConfigValue(u"/held", u"v", Variant(u"after"))) << WideToUtf8(store->Message.Get());
    EXPECT_EQ(store->TableStructureType, layout);
    const ustring written = u" FROM " + table + u" WHERE KEYVALUE = 'after'";
    EXPECT_EQ(Database().Query(u"SELECT COUNT(*)" + written).Rows.at(0).at(0).AsInteger(), 1);
    if (layout == TST_V2) {
      EXPECT_EQ(Database().Row(u"SELECT CHANGEUSER" + written), std::vector<ustring>{store->Username.Get()});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigConnection, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

class ConfigConnectionAlone : public ::testing::Test {
 protected:
  TTestTempDir FFolder{"vxstoreconn"};
  vxTest::TScopedEnv FRegistry{"VARLO_REGISTRY", FFolder.File("registry")};
  TTimingGuard FTiming;
};

TEST_F(ConfigConnectionAlone, ADatabaseThatCannotBeReachedIsReportedWhenOpening) {
  const ustring unreachable[] = {u"Provider=SQLite;Data Source=" + FFolder.WideFile("no/such/folder/x.db"),
                                 PostgresAt(ClosedPort()), u"Provider=Nothing;Data Source=x"};
  for (const ustring& connection : unreachable) {
    TvxConfigManager store(false, connection, u"vx_configuration");
    EXPECT_EQ(store.Message.Get().rfind(u"ado connection exception (", 0), 0u) << WideToUtf8(store.Message.Get());
    EXPECT_EQ(store.TableStructureType, TST_V1);
    EXPECT_FALSE(store.IsConnected());
    EXPECT_EQ(store.Message.Get().rfind(u"database connection to ", 0), 0u) << WideToUtf8(store.Message.Get());
    EXPECT_FALSE(store.SetConfigValue(u"/a", u"v", Variant(1)));
    EXPECT_FALSE(store.CheckADOConnection());
    EXPECT_EQ(store.Message.Get().rfind(u"error during database connection check (", 0), 0u)
        << WideToUtf8(store.Message.Get());
  }
}

TEST_F(ConfigConnectionAlone, ClosingNeverWaitsOutAPause) {
  // A watchdog tick and a renewal pause of an hour each: closing ends both.
  ConfigManagerTiming().WatchdogTick = 1h;
  {
    TvxConfigManager store(false, PostgresAt(ClosedPort()), u"vx_configuration");
  }
  ConfigManagerTiming().WatchdogTick = 10ms;
  ConfigManagerTiming().RenewPause = 1h;
  SetSystemValue(u"DbConCheckInterval", 1);
  TCheckWatch watch;
  {
    TvxConfigManager store(false, PostgresAt(ClosedPort()), u"vx_configuration");
    // The check finds the connection down and pauses before renewing it.
    ASSERT_TRUE(watch.WaitFor([&] { return !watch.Events().empty(); }));
  }
  const std::vector<std::string> events = watch.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "end");
}

TEST_F(ConfigConnectionAlone, ClosingAStoreWhoseCheckWaitsForAHungServerWaitsForThatCheck) {
  TSilentServer hung;
  SetSystemValue(u"DbConTimeout", 2);
  SetSystemValue(u"DbConCheckInterval", 1);
  ConfigManagerTiming().WatchdogTick = 10ms;
  TCheckWatch watch;
  {
    TvxConfigManager store(false, PostgresAt(hung.Port()), u"vx_configuration");
    EXPECT_EQ(store.Message.Get().rfind(u"ado connection exception (", 0), 0u) << WideToUtf8(store.Message.Get());
    // The watchdog's check now waits for the hung server's answer.
    ASSERT_TRUE(watch.WaitFor([&] { return !watch.Events().empty(); }));
  }
  watch.Note("closed");
  const std::vector<std::string> events = watch.Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "begin");
  EXPECT_EQ(events[events.size() - 2], "end");
  EXPECT_EQ(events.back(), "closed");
}

// --- A PostgreSQL server that goes away ----------------------------------------------

TEST(ConfigConnectionPostgreSQL, AKilledSessionIsSeenAndRenewed) {
  TTimingGuard timing;
  TTestTempDir folder{"vxstorekill"};
  vxTest::TScopedEnv registry{"VARLO_REGISTRY", folder.File("registry")};
  std::string why;
  TStoreDatabase database(TBackend::PostgreSQL, why);
  if (!why.empty()) GTEST_SKIP() << why;
  database.CreateTable();
  TvxConfigManager store(false, database.ConnectionString(), u"vx_configuration");
  ASSERT_TRUE(store.SetConfigValue(u"/kill", u"v", Variant(1)));
  auto kill = [&] {
    database.Execute(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                     u"AND pid <> pg_backend_pid()");
  };
  kill();
  EXPECT_FALSE(store.IsConnected());
  EXPECT_EQ(store.Message.Get(), u"database connection to PostgreSQL is offline (state = 0)");
  // The first statement on the dead session fails; its check renews it.
  EXPECT_TRUE(store.GetConfigValue(u"/kill", u"v", Variant(0), false).IsEmpty());
  EXPECT_EQ(store.Message.Get(), u"database connection to PostgreSQL successful restored");
  EXPECT_EQ(store.GetConfigValue(u"/kill", u"v", Variant(0), false).AsInteger(), 1);
  // A node walk renews and tries again by itself.
  kill();
  EXPECT_FALSE(store.GetParentTreeId(u"/kill/new/node", true, false).IsEmpty());
  EXPECT_TRUE(store.IsConnected());
  // Writes on the renewed session prepare their statements anew. A write
  // checks the node its key names first (a node walk, which renews and
  // tries again by itself); a read by the node's id meets the dead session
  // with its own statement, fails and renews it; the next ones stand.
  ASSERT_TRUE(store.SetConfigValue(u"/kill", u"v", Variant(2)));
  kill();
  EXPECT_TRUE(store.SetConfigValue(u"/kill", u"v", Variant(3))) << WideToUtf8(store.Message.Get());
  const ustring id = store.GetParentTreeId(u"/kill", false, false).WideStr();
  kill();
  EXPECT_TRUE(store.GetConfigValue(id, u"v", Variant(0), false).IsEmpty());
  EXPECT_EQ(store.Message.Get(), u"database connection to PostgreSQL successful restored");
  for (int value = 4; value <= 5; ++value) {
    EXPECT_TRUE(store.SetConfigValue(u"/kill", u"v", Variant(value))) << WideToUtf8(store.Message.Get());
    EXPECT_TRUE(store.SetConfigValue(u"/kill/other", u"w", Variant(value))) << WideToUtf8(store.Message.Get());
  }
  EXPECT_EQ(store.GetConfigValue(u"/kill", u"v", Variant(0), false).AsInteger(), 5);
  EXPECT_EQ(database.Count(u"KEYNAME = 'w'"), 1);
}

TEST(ConfigConnectionPostgreSQL, TheWatchdogRenewsTheConnectionWhenTheServerComesBack) {
  TTimingGuard timing;
  TTestTempDir folder{"vxstoreown"};
  vxTest::TScopedEnv registry{"VARLO_REGISTRY", folder.File("registry")};
  std::string why;
  vxTest::TOwnPostgresServer server(why);
  if (!why.empty()) GTEST_SKIP() << why;
  vxConfigManagerSchema::CreateTable(server.ConnectionString(), TST_V2, u"vx_configuration");
  SetSystemValue(u"DbConCheckInterval", 1);
  SetSystemValue(u"DbConTimeout", 2);
  ConfigManagerTiming().WatchdogTick = 20ms;
  TCheckWatch watch;
  TvxConfigManager store(false, server.ConnectionString(), u"vx_configuration");
  ASSERT_TRUE(store.SetConfigValue(u"/kept", u"v", Variant(u"before")));

  ASSERT_TRUE(server.Halt());
  ASSERT_TRUE(watch.WaitFor([&] {
    const ustring message = store.Message.Get();
    return message.rfind(u"error during database connection check (", 0) == 0 || message.find(u"still offline") != ustring::npos;
  })) << WideToUtf8(store.Message.Get());
  EXPECT_FALSE(store.SetConfigValue(u"/kept", u"v", Variant(u"lost")));

  ASSERT_TRUE(server.Resume());
  ASSERT_TRUE(watch.WaitFor([&] { return store.Message.Get() == u"database connection to PostgreSQL successful restored"; }))
      << WideToUtf8(store.Message.Get());
  EXPECT_EQ(store.GetConfigValue(u"/kept", u"v", Variant(), false).AsString(), u"before");
  EXPECT_TRUE(store.SetConfigValue(u"/kept", u"v", Variant(u"after")));
  EXPECT_TRUE(store.IsConnected());
}

}  // namespace
