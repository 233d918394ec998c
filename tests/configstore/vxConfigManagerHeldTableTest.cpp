// The store against a table another session holds: no operation lets the
// time-out out as an exception, the server's own time-outs end a call as
// the store's do, and a store without a command time-out still waits only
// the connection's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "core/vxTypesValues.h"
#include "platform/time/vxDateUtils.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"

namespace {

using namespace vxStoreTest;

class ConfigHeldTable : public StoreTest {
 protected:
  // Another session holds the whole table (SQLite: a rollback-journal file
  // held EXCLUSIVE, which keeps readers off too; PostgreSQL: LOCK TABLE ...
  // ACCESS EXCLUSIVE) until Release.
  void Hold(TADOConnection& Other) {
    if (GetParam() == TBackend::PostgreSQL) {
      Other.Execute(u"BEGIN");
      Other.Execute(u"LOCK TABLE vx_configuration IN ACCESS EXCLUSIVE MODE");
    } else {
      Other.Execute(u"BEGIN EXCLUSIVE");
      Other.Execute(u"UPDATE vx_configuration SET KEYNAME = KEYNAME WHERE ID = 'none'");
    }
  }
  void UseRollbackJournal() {
    if (GetParam() == TBackend::SQLite) {
      ASSERT_EQ(Database().Query(u"PRAGMA journal_mode=DELETE").Rows.at(0).at(0).AsString(), u"delete");
    }
  }
};

// Another session holds the table (SQLite: a rollback-journal file held
// EXCLUSIVE; PostgreSQL: LOCK TABLE ... ACCESS EXCLUSIVE) while each public
// operation runs with RaiseExceptions off: none lets the time-out out as an
// exception, and each tells its failure in the store's words.
TEST_P(ConfigHeldTable, NoOperationAgainstAHeldTableRaisesWithoutRaiseExceptions) {
  SetSystemValue(u"DbConCmdTimeout", 1);
  SetSystemValue(u"DbConTimeout", 1);
  UseRollbackJournal();
  const TTestTempDir folder("vxheldcalls");
  TTestTempDir::WriteBytes(folder.File("in.xml"),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Content RootNode=\"/imp\"><Node Name=\"a\">"
                           "<Property Name=\"v\" DataType=\"UCS4STR\">new</Property></Node></Content>");
  struct TCall {
    const char* Name;
    std::function<void(TvxConfigManager&)> Run;
  };
  const TIdType unknown(std::u16string_view(u"00000000000000000000000000000000"));
  const TCall calls[] = {
      {"SetConfigValue", [](TvxConfigManager& s) { s.SetConfigValue(u"/k/n", u"w", Variant(u"after")); }},
      {"SetConfigValue new node", [](TvxConfigManager& s) { s.SetConfigValue(u"/k/new", u"w", Variant(u"x")); }},
      {"SetConfigValue keeping", [](TvxConfigManager& s) { s.SetConfigValue(u"/k/n", u"w", Variant(u"x"), true); }},
      {"GetConfigValue", [](TvxConfigManager& s) { s.GetConfigValue(u"/k/other", u"w", Variant(u""), false); }},
      {"GetConfigValueById", [&](TvxConfigManager& s) { s.GetConfigValueById(unknown, Variant(u""), false); }},
      {"ConfigValueExists", [](TvxConfigManager& s) { s.ConfigValueExists(u"/k/n", u"w"); }},
      {"ConfigValueChangedByUser", [](TvxConfigManager& s) { s.ConfigValueChangedByUser(u"/k/n", u"w"); }},
      {"GetChildNodes", [](TvxConfigManager& s) {
         TConfigNodes nodes;
         s.GetChildNodes(u"/k", nodes, false);
       }},
      {"GetRecursiveChildNodes", [](TvxConfigManager& s) {
         TConfigNodes nodes;
         s.GetRecursiveChildNodes(u"/k", nodes, true, true, true);
       }},
      {"GetRootNodes", [](TvxConfigManager& s) {
         TConfigNodes nodes;
         s.GetRootNodes(nodes);
       }},
      {"ChildNodesExists", [](TvxConfigManager& s) { s.ChildNodesExists(u"/k"); }},
      {"ChildNodesExistsFast", [&](TvxConfigManager& s) { s.ChildNodesExistsFast(unknown); }},
      {"IsNodeEmpty", [](TvxConfigManager& s) { s.IsNodeEmpty(u"/k/n"); }},
      {"GetKeyNameByNodeId", [&](TvxConfigManager& s) { s.GetKeyNameByNodeId(unknown); }},
      {"GetNodeProperties", [](TvxConfigManager& s) {
         TProperties properties;
         s.GetNodeProperties(u"/k/n", properties, true, false, false, u"", "", false, true, false);
       }},
      {"GetRecursiveNodeProperties", [](TvxConfigManager& s) {
         TProperties properties;
         s.GetRecursiveNodeProperties(u"/k", properties, true, true);
       }},
      {"GetNodeSubProperties", [](TvxConfigManager& s) {
         TProperties properties;
         s.GetNodeSubProperties(u"/k/n", properties, u"w", true, true);
       }},
      {"SaveNodeProperties", [](TvxConfigManager& s) {
         TProperties properties(1);
         properties[0].Name = u"w";
         properties[0].Value = Variant(u"x");
         s.SaveNodeProperties(u"/k/n", properties, false, false, nullptr);
       }},
      {"Check4ContextHelp", [](TvxConfigManager& s) {
         ustring help;
         TContextHelpArea area = CH_None;
         s.Check4ContextHelp(u"/k/n", help, area);
       }},
      {"GetNodeXML", [](TvxConfigManager& s) { s.GetNodeXML(u"/k/n"); }},
      {"GetNodesXML", [](TvxConfigManager& s) { s.GetNodesXML(u"/k", true, true, false); }},
      {"SaveNodeXML", [](TvxConfigManager& s) {
         std::string xml = "<vxConfig><w type=\"UCS2STR\">x</w></vxConfig>";
         s.SaveNodeXML(u"/k/n", xml);
       }},
      {"DeleteConfigValue", [](TvxConfigManager& s) { s.DeleteConfigValue(u"/k/n", u"w", false); }},
      {"DeleteConfigValue alike", [](TvxConfigManager& s) { s.DeleteConfigValue(u"/k/n", u"w", true); }},
      {"DeleteConfigValueById", [&](TvxConfigManager& s) { s.DeleteConfigValueById(unknown); }},
      {"DeleteConfigTree", [](TvxConfigManager& s) { s.DeleteConfigTree(u"/k/n"); }},
      {"DeleteNodeProperties", [](TvxConfigManager& s) { s.DeleteNodeProperties(u"/k/n"); }},
      {"CreateBackup", [](TvxConfigManager& s) { s.CreateBackup(u"/k/n", {u"w"}, u"", -1, false); }},
      {"RenameKey", [](TvxConfigManager& s) { s.RenameKey(u"/k/n", u"m"); }},
      {"RenameKey of a key not cached", [](TvxConfigManager& s) { s.RenameKey(u"/k/other", u"m"); }},
      {"RenameKeyById", [&](TvxConfigManager& s) { s.RenameKeyById(unknown, u"m"); }},
      {"Search", [](TvxConfigManager& s) {
         TSearchResults results;
         s.Search(u"before", 0, results);
       }},
      {"SetDatabaseChangeState", [](TvxConfigManager& s) { s.SetDatabaseChangeState(); }},
      {"CheckDatabaseChangeState", [](TvxConfigManager& s) { s.CheckDatabaseChangeState(); }},
      {"SetSpecificDatabaseChangeState", [](TvxConfigManager& s) { s.SetSpecificDatabaseChangeState(u"f"); }},
      {"CheckSpecificDatabaseChangeState", [](TvxConfigManager& s) { s.CheckSpecificDatabaseChangeState(u"f"); }},
      {"GetK7FormatSettings", [](TvxConfigManager& s) { s.GetK7FormatSettings(); }},
      {"PublishReadyState", [](TvxConfigManager& s) { s.PublishReadyState(0); }},
      {"ResetReadyStates", [](TvxConfigManager& s) { s.ResetReadyStates(0); }},
      {"CheckReadyStates", [](TvxConfigManager& s) { s.CheckReadyStates(0); }},
      {"GetServiceUrl", [](TvxConfigManager& s) { s.GetServiceUrl(vxES_Workflow, 0, 0); }},
      {"PublishPermissionObjects", [](TvxConfigManager& s) { s.PublishPermissionObjects(u"/k", u"p", false, false); }},
      {"Export", [&](TvxConfigManager& s) {
         RunExport(s, {.RootKey = u"/k", .FileName = folder.WideFile("out.xml")});
       }},
      {"Import", [&](TvxConfigManager& s) {
         ustring info;
         s.Import(u"", folder.WideFile("in.xml"), info, nullptr, true, false, false, false, true);
       }},
  };
  for (const TCall& call : calls) {
    SCOPED_TRACE(call.Name);
    Database().Execute(u"DELETE FROM vx_configuration");
    auto store = OpenStore();
    ASSERT_TRUE(store->SetConfigValue(u"/k/n", u"w", Variant(u"before")));
    TADOConnection other(Database().ConnectionString());
    Hold(other);
    store->Message = ustring();
    try {
      call.Run(*store);
    } catch (const Exception& e) {
      ADD_FAILURE() << "raised: " << WideToUtf8(e.Message());
    }
    other.Execute(u"COMMIT");
  }
}

// The server's own time-outs (lock_timeout, statement_timeout) set on the
// database below the command time-out: a write, a new node's write and an
// export against the held table fail in the store's words within a small
// multiple of the command time-out, not tried again by the node walk.
TEST_P(ConfigHeldTable, TheServersOwnTimeOutsEndACallAsTheStoresDo) {
  if (GetParam() == TBackend::SQLite) GTEST_SKIP() << "SQLite has no time-outs of a server";
  constexpr int TimeOut = 5;
  SetSystemValue(u"DbConCmdTimeout", TimeOut);
  const ustring database = Database().Query(u"SELECT current_database()").Rows.at(0).at(0).AsString();
  const TTestTempDir folder("vxservertimeouts");
  const std::pair<const char*, std::function<bool(TvxConfigManager&)>> calls[] = {
      {"write", [](TvxConfigManager& s) { return s.SetConfigValue(u"/k/n", u"w", Variant(u"after")); }},
      {"new node", [](TvxConfigManager& s) { return s.SetConfigValue(u"/k/new", u"w", Variant(u"x")); }},
      {"export",
       [&](TvxConfigManager& s) { return RunExport(s, {.RootKey = u"/k", .FileName = folder.WideFile("out.xml")}); }},
  };
  for (const char16_t* setting : {u"lock_timeout", u"statement_timeout"}) {
    Database().Execute(u"DELETE FROM vx_configuration");
    ASSERT_TRUE(OpenStore()->SetConfigValue(u"/k/n", u"w", Variant(u"before")));
    Database().Execute(u"ALTER DATABASE " + database + u" SET " + setting + u" = '300ms'");
    auto store = OpenStore();
    for (const auto& [name, run] : calls) {
      SCOPED_TRACE(WideToUtf8(setting) + " " + name);
      TADOConnection other(Database().ConnectionString());
      Hold(other);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_FALSE(run(*store));
      const auto waited = std::chrono::steady_clock::now() - start;
      other.Execute(u"ROLLBACK");
      EXPECT_EQ(store->Message.Get(), u"command time-out expired");
      EXPECT_LT(waited, std::chrono::seconds(4 * TimeOut));
    }
    Database().Execute(u"ALTER DATABASE " + database + u" RESET " + setting);
  }
}

// Without a command time-out (DbConCmdTimeout 0) a call against the held
// table waits the connection's time-out (DbConTimeout) and fails in the
// store's words, on both databases; the table is as it was. (Should the
// wait not end, the hold ends after 30 s and the case fails.)
TEST_P(ConfigHeldTable, WithoutACommandTimeOutAWaitEndsAfterTheConnectionTimeOut) {
  constexpr int TimeOut = 1;
  SetSystemValue(u"DbConCmdTimeout", 0);
  SetSystemValue(u"DbConTimeout", TimeOut);
  UseRollbackJournal();
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/k/n", u"w", Variant(u"before")));
  TADOConnection other(Database().ConnectionString());
  Hold(other);
  std::atomic<bool> ended{false};
  std::thread release([&] {
    for (int i = 0; i < 300 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    other.Execute(u"ROLLBACK");
  });
  const auto start = std::chrono::steady_clock::now();
  const bool wrote = store->SetConfigValue(u"/k/n", u"w", Variant(u"after"));
  const auto waited = std::chrono::steady_clock::now() - start;
  ended = true;
  release.join();
  EXPECT_FALSE(wrote);
  EXPECT_EQ(store->Message.Get(), u"command time-out expired");
  EXPECT_LT(waited, std::chrono::seconds(4 * TimeOut));
  EXPECT_EQ(TvxTypes::VarToStr(store->GetConfigValue(u"/k/n", u"w", Variant(u""), false)), u"before");
}

// A store opened while another session holds the table, whose layout probe
// loses its session (the server ends it) while it waits: the keeping writes
// that follow, once the hold ends, leave a user's value as it is (a check
// that fails fails the write, never reads as "not changed"), and a tracked
// write marks its row as on a store opened normally.
TEST_P(ConfigHeldTable, AKeepingWriteAfterAProbeWhoseSessionTheServerEndedKeepsAUsersValue) {
  if (GetParam() == TBackend::SQLite) GTEST_SKIP() << "SQLite has no server to end a session";
  ASSERT_TRUE(OpenStore()->SetConfigValue(u"/k/n", u"v", Variant(u"alice's"), TDataTypeStr(), u"alice",
                                          vxRuntime::Now(), true));
  TADOConnection other(Database().ConnectionString());
  Hold(other);
  std::atomic<bool> opened{false};
  std::thread ender([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!opened && std::chrono::steady_clock::now() < deadline) {
      TStoreDatabase& database = Database();
      if (database.Query(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                         u"AND wait_event_type = 'Lock' AND query LIKE '%CHANGEUSER,CHANGEDATE FROM vx_configuration%'")
              .Rows.size() > 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  auto store = OpenStore();
  opened = true;
  ender.join();
  other.Execute(u"COMMIT");
  store->TrackChanges = true;
  store->Username = u"bob";
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    store->SetConfigValue(u"/k/n", u"v", Variant(u"bob's"), true);
    EXPECT_EQ(Database().Row(u"SELECT KEYVALUE, CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'v'"),
              (std::vector<ustring>{u"alice's", u"alice"}));
  }
  EXPECT_TRUE(store->SetConfigValue(u"/k/n", u"w", Variant(u"bob's"))) << WideToUtf8(store->Message.Get());
  EXPECT_EQ(Database().Row(u"SELECT KEYVALUE, CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'w'"),
            (std::vector<ustring>{u"bob's", u"bob"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigHeldTable, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
