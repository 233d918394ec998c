// What the store's tests share: a database holding the store's table on
// either backend (a SQLite file, or a fresh database of the throw-away
// PostgreSQL server), a registry folder of the test's own, the store's clock
// and pauses set for the test, and a parameterised fixture running each case
// once per backend.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "configstore/internal/vxConfigManagerTiming.h"
#include "configstore/vxConfigManager.h"
#include "configstore/vxConfigManagerSchema.h"
#include "core/vxRegistry.h"
#include "foundation/vxADO.h"
#include "platform/base/vxCodePage.h"
#include "support/vxPostgresServer.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace vxStoreTest {

enum class TBackend { SQLite, PostgreSQL };

inline std::string BackendName(const ::testing::TestParamInfo<TBackend>& Info) {
  return Info.param == TBackend::SQLite ? "SQLite" : "PostgreSQL";
}

// The store's timing for one test: no pause before a renewal (tests make the
// connection fail on purpose), the system's clock unless the test sets one.
class TTimingGuard {
 public:
  TTimingGuard() : FSaved(ConfigManagerTiming()) { ConfigManagerTiming().RenewPause = std::chrono::milliseconds(0); }
  ~TTimingGuard() { ConfigManagerTiming() = FSaved; }
  TTimingGuard(const TTimingGuard&) = delete;
  TTimingGuard& operator=(const TTimingGuard&) = delete;

 private:
  TConfigManagerTiming FSaved;
};

// A tick counter the test moves by hand; stores made after Use() read it.
class TManualClock {
 public:
  explicit TManualClock(uint32_t Start = 1000000) : FNow(std::make_shared<std::atomic<uint32_t>>(Start)) {}
  void Use() const {
    auto now = FNow;
    ConfigManagerTiming().Ticks = [now] { return now->load(); };
  }
  uint32_t Now() const { return *FNow; }
  void Set(uint32_t Value) { *FNow = Value; }
  void Advance(uint32_t Milliseconds) { *FNow += Milliseconds; }

 private:
  std::shared_ptr<std::atomic<uint32_t>> FNow;
};

// A database on one backend, with a connection of the test's own to look at
// the rows.
class TStoreDatabase {
 public:
  // Why is set (and the object unusable) when PostgreSQL does not run here.
  TStoreDatabase(TBackend Backend, std::string& Why) : FBackend(Backend) {
    if (Backend == TBackend::SQLite) {
      FConnectionString = u"Provider=SQLite;Data Source=" + FFolder.WideFile("store.db");
    } else {
      vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(Why);
      if (!server) return;
      FPostgres = std::make_unique<vxTest::TPostgresDatabase>(*server);
      FConnectionString = FPostgres->ConnectionString();
    }
    FAdmin.SetConnectionString(FConnectionString);
  }

  TBackend Backend() const { return FBackend; }
  const ustring& ConnectionString() const { return FConnectionString; }
  const TTestTempDir& Folder() const { return FFolder; }

  void CreateTable(TTableStructureType Layout = TST_V2, const ustring& Table = u"vx_configuration") {
    vxConfigManagerSchema::CreateTable(FConnectionString, Layout, Table);
  }
  vxData::TDataResult Query(const ustring& Sql, const vxData::TDataParams& Params = {}) {
    return FAdmin.Session().Query(Sql, Params, 30);
  }
  int64_t Execute(const ustring& Sql, const vxData::TDataParams& Params = {}) { return FAdmin.Execute(Sql, Params); }
  // The number of rows of the store's table meeting Where.
  int64_t Count(const ustring& Where = u"1 = 1", const vxData::TDataParams& Params = {}) {
    return Query(u"SELECT COUNT(*) FROM vx_configuration WHERE " + Where, Params).Rows.at(0).at(0).AsInt64();
  }
  // The first row of a query as texts (NULL as "<null>"); empty without rows.
  std::vector<ustring> Row(const ustring& Sql, const vxData::TDataParams& Params = {}) {
    const vxData::TDataResult result = Query(Sql, Params);
    std::vector<ustring> row;
    if (result.Rows.empty()) return row;
    for (const Variant& v : result.Rows[0]) row.push_back(v.IsNull() ? u"<null>" : v.AsString());
    return row;
  }
  // Runs Work on a thread of its own while another session holds the rows
  // Make made (or locked) in a transaction not yet committed; once Work
  // waits for that session, Finish (when given) does the rest of that
  // transaction and it commits. False when Work never waited (SQLite: when
  // it had not ended after a while, its write waiting for the lock).
  bool WhileOtherSessionHolds(const std::function<void(TADOConnection&)>& Make, const std::function<void()>& Work,
                              const std::function<void(TADOConnection&)>& Finish = nullptr) {
    TADOConnection other(FConnectionString);
    other.Execute(u"BEGIN");
    Make(other);
    std::atomic<bool> done{false};
    std::thread worker([&] {
      Work();
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool waits = false;
    if (FBackend == TBackend::SQLite) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      waits = !done;
    }
    while (!waits && !done && std::chrono::steady_clock::now() < deadline) waits = SessionWaitsForALock();
    if (Finish) Finish(other);
    other.Execute(u"COMMIT");
    worker.join();
    return waits;
  }
  // Whether another session of the database waits for a lock (PostgreSQL).
  bool SessionWaitsForALock() {
    return Query(u"SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                 u"AND wait_event_type = 'Lock'")
               .Rows.at(0)
               .at(0)
               .AsInteger() > 0;
  }
  // The rows whose PARENTID names no row of the table, as "ID below PARENTID".
  std::vector<std::string> Orphans() {
    std::vector<std::string> orphans;
    for (const auto& row : Query(u"SELECT C.ID, C.PARENTID FROM vx_configuration C WHERE C.PARENTID IS NOT NULL "
                                 u"AND C.PARENTID <> '' AND NOT EXISTS (SELECT 1 FROM vx_configuration P "
                                 u"WHERE P.ID = C.PARENTID AND P.DATATYPE = 'TREE')")
                               .Rows)
      orphans.push_back(WideToUtf8(row.at(0).AsString() + u" below " + row.at(1).AsString()));
    return orphans;
  }

 private:
  TBackend FBackend;
  TTestTempDir FFolder{"vxstore"};
  std::unique_ptr<vxTest::TPostgresDatabase> FPostgres;
  ustring FConnectionString;
  TADOConnection FAdmin;
};

// Another session's work landed in the middle of the test's own (from a
// callback of it): Land starts it on a thread of its own and returns once it
// has ended or waits for a lock (PostgreSQL: the test's session holds what it
// needs, so it ends after the test's transaction). SQLite lets one writer
// in at a time: there a write waits for the test's transaction, and Land
// returns at once. The thread is joined by Join (or the destructor).
class TLanding {
 public:
  explicit TLanding(TStoreDatabase& Database) : FDatabase(Database) {}
  ~TLanding() { Join(); }
  TLanding(const TLanding&) = delete;
  TLanding& operator=(const TLanding&) = delete;

  // Whether Work had ended when Land returned.
  bool Land(std::function<void()> Work) {
    Join();
    FDone = false;
    FWorker = std::thread([this, Work = std::move(Work)] {
      Work();
      FDone = true;
    });
    if (FDatabase.Backend() == TBackend::SQLite) return FDone;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!FDone && std::chrono::steady_clock::now() < deadline && !FDatabase.SessionWaitsForALock()) {
    }
    return FDone;
  }
  void Join() {
    if (FWorker.joinable()) FWorker.join();
  }

 private:
  TStoreDatabase& FDatabase;
  std::thread FWorker;
  std::atomic<bool> FDone{false};
};

// Makes ConnectionString the host's data-link file of the installation in
// Folder, whose system folder is "sys/" (UTF-16 with its byte order mark,
// as the platform writes them).
inline void WriteDataLink(const TTestTempDir& Folder, const ustring& ConnectionString) {
  std::filesystem::create_directories(Folder.Path() / "sys" / "cfg");
  std::string bytes = "\xFF\xFE";
  for (char16_t c : u"[oledb]\r\n" + ConnectionString + u"\r\n") {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  TTestTempDir::WriteBytes(Folder.File("sys/cfg/vxsyscfg.udl"), bytes);
}

// Writes a value of HKEY_LOCAL_MACHINE "SOFTWARE\varlo\System" in the test's registry.
inline void SetSystemValue(const ustring& Name, int32_t Value) {
  if (!TvxRegistry::SetValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\varlo\\System", Name, Variant(Value), false))
    throw std::runtime_error("cannot write the registry value");
}

// An installation of the test's own whose data-link file names a database:
// what the store opens when it is given no connection string of its own.
class THostDataLink {
 public:
  explicit THostDataLink(const ustring& ConnectionString) {
    std::filesystem::create_directories(FHost.Path() / "sys" / "cfg");
    // UTF-16 with its byte order mark, as the platform writes them.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : u"[oledb]\r\n" + ConnectionString + u"\r\n") {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    TTestTempDir::WriteBytes(FHost.File("sys/cfg/vxsyscfg.udl"), bytes);
  }

 private:
  TTestTempDir FHost{"vxhostlink"};
  vxTest::TScopedEnv FSystem{"VARLOSYS", FHost.File("sys") + "/"};
};

// Each case once on SQLite and once on PostgreSQL, with the store's table
// (layout V2) made and a registry of the test's own.
class StoreTest : public ::testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    std::string why;
    FDatabase = std::make_unique<TStoreDatabase>(GetParam(), why);
    if (!why.empty()) GTEST_SKIP() << why;
    if (CreatesTable()) FDatabase->CreateTable(Layout());
  }

  virtual bool CreatesTable() const { return true; }
  virtual TTableStructureType Layout() const { return TST_V2; }

  std::unique_ptr<TvxConfigManager> OpenStore(bool k7Init = false, const ustring& Table = u"vx_configuration") {
    return std::make_unique<TvxConfigManager>(k7Init, FDatabase->ConnectionString(), Table);
  }
  TStoreDatabase& Database() { return *FDatabase; }
  ustring ProviderName() const { return GetParam() == TBackend::SQLite ? u"SQLite" : u"PostgreSQL"; }

  TTestTempDir FRegistryFolder{"vxstorereg"};
  vxTest::TScopedEnv FRegistry{"VARLO_REGISTRY", FRegistryFolder.File("registry")};
  TTimingGuard FTiming;
  std::unique_ptr<TStoreDatabase> FDatabase;
};

}  // namespace vxStoreTest
