// Two processes writing the same keys at once, on one SQLite file and on one
// PostgreSQL database: every write either is reported as failed or stands,
// and no node or value is made twice. On PostgreSQL, a row another session
// makes at the same moment as the store, taken over by the store. And a node
// that another session removes while the store writes below it, or that the
// store removes while another session writes below it: whichever comes
// first, no row outlives the node it was written below.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/vxChildProcess.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"

namespace {

using namespace vxStoreTest;

class ConfigProcesses : public StoreTest {};

TEST_P(ConfigProcesses, TwoProcessesWriteTheSameKeysAtOnce) {
  constexpr int Keys = 12, Rounds = 8;
  const ustring connection = Database().ConnectionString();
  // Each child writes every key in every round, its own number in the value,
  // and answers with the writes it saw fail.
  auto writer = [&](int Child) {
    return [&, Child] {
      TvxConfigManager store(false, connection, u"vx_configuration");
      std::string failed;
      for (int round = 0; round < Rounds; ++round)
        for (int k = 0; k < Keys; ++k) {
          const ustring key = u"/race/node" + Utf8ToWide(std::to_string(k)) + u"/leaf";
          const std::string value = std::to_string(Child) + ":" + std::to_string(round);
          if (!store.SetConfigValue(key, u"v", Variant(Utf8ToWide(value))))
            failed += WideToUtf8(store.Message.Get()) + "\n";
        }
      return failed;
    };
  };
  // Both children start writing when the test says go.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  int pipes[2][2];
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(pipe(pipes[c]), 0);
    children[c] = vxTest::RunInChild([&, c] {
      close(pipes[c][0]);
      close(go[1]);
      char start;
      if (read(go[0], &start, 1) != 1) return 3;
      const std::string failed = writer(c)();
      const ssize_t written = write(pipes[c][1], failed.data(), failed.size());
      return written == static_cast<ssize_t>(failed.size()) && failed.empty() ? 0 : 1;
    });
    close(pipes[c][1]);
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  close(go[1]);
  for (int c = 0; c < 2; ++c) {
    std::string failed;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipes[c][0], buffer, sizeof buffer)) > 0) failed.append(buffer, static_cast<size_t>(n));
    close(pipes[c][0]);
    EXPECT_EQ(vxTest::WaitForChild(children[c]), 0) << failed;
  }
  // One node of each name below each parent, one value per leaf, and the
  // value one that a child wrote last.
  EXPECT_EQ(Database().Query(u"SELECT PARENTID, KEYNAME FROM vx_configuration GROUP BY PARENTID, KEYNAME, DATATYPE "
                             u"HAVING COUNT(*) > 1")
                .Rows.size(),
            0u);
  EXPECT_EQ(Database().Count(u"KEYNAME = 'v'"), Keys);
  for (const auto& row : Database().Query(u"SELECT KEYVALUE FROM vx_configuration WHERE KEYNAME = 'v'").Rows) {
    const ustring value = row[0].AsString();
    EXPECT_TRUE(value == u"0:" + Utf8ToWide(std::to_string(Rounds - 1)) ||
                value == u"1:" + Utf8ToWide(std::to_string(Rounds - 1)))
        << WideToUtf8(value);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigProcesses, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

// The other session has made the row and not yet committed: the store's
// insert waits for it, then finds the row taken, and the store goes on with
// the other's row, outside a transaction as inside one (the import's). (On
// SQLite one writer at a time is let in, so the second simply finds the row.)
class ConfigTakenOver : public StoreTest {
 protected:
  // Runs Work while another session holds the row that Make inserts, and
  // commits it once Work waits for that session.
  void WhileOtherMakes(const ustring& Make, const std::function<void()>& Work) {
    EXPECT_TRUE(Database().WhileOtherSessionHolds([&](TADOConnection& Other) { Other.Execute(Make); }, Work))
        << "the store never waited for the other session";
  }
};

TEST_P(ConfigTakenOver, AValueOrNodeAnotherSessionMakesMeanwhileIsTakenOver) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/n", u"seed", Variant(1)));
  const ustring node = store->GetParentTreeId(u"/n", false, false).WideStr();
  const auto valueRow = [&](const char16_t* Name, const char16_t* Text) {
    return u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('OTHER" +
           ustring(Name) + u"', '" + node + u"', '" + Name + u"', 'INT', '" + Text + u"')";
  };

  bool written = false;
  WhileOtherMakes(valueRow(u"x", u"1"), [&] { written = store->SetConfigValue(u"/n", u"x", Variant(7)); });
  EXPECT_TRUE(written) << WideToUtf8(store->Message.Get());
  EXPECT_EQ(Database().Row(u"SELECT ID, KEYVALUE FROM vx_configuration WHERE KEYNAME = 'x'"),
            (std::vector<ustring>{u"OTHERx", u"7"}));

  Variant read;
  WhileOtherMakes(valueRow(u"y", u"2"), [&] { read = store->GetConfigValue(u"/n", u"y", Variant(9), true); });
  EXPECT_EQ(read.AsString(), u"2") << WideToUtf8(store->Message.Get());
  EXPECT_EQ(Database().Count(u"KEYNAME = 'y'"), 1);

  WhileOtherMakes(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                  u"VALUES ('OTHERNODE', '', 'm', 'TREE', '')",
                  [&] { written = store->SetConfigValue(u"/m/deeper", u"z", Variant(3)); });
  EXPECT_TRUE(written) << WideToUtf8(store->Message.Get());
  EXPECT_EQ(Database().Count(u"KEYNAME = 'm'"), 1);
  EXPECT_EQ(Database().Count(u"KEYNAME = 'deeper' AND PARENTID = 'OTHERNODE'"), 1);
  EXPECT_EQ(store->GetConfigValue(u"/m/deeper", u"z", Variant(0), false).AsInteger(), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigTakenOver, ::testing::Values(TBackend::PostgreSQL), BackendName);

// A node removed by another session while the store writes below it.
class ConfigRemovedMeanwhile : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    Store = OpenStore();
    Store->BackupChanges = false;
  }
  // The statement that removes the node :ID with everything below it.
  static ustring RemoveSubtree() {
    return u"WITH RECURSIVE S(ID) AS (SELECT ID FROM vx_configuration WHERE ID = :ID UNION SELECT T.ID FROM "
           u"vx_configuration T JOIN S ON T.PARENTID = S.ID) DELETE FROM vx_configuration WHERE ID IN (SELECT ID FROM S)";
  }
  ustring IdOf(const ustring& Key) { return Store->GetParentTreeId(Key, false, false).WideStr(); }
  // The value x of Key as a store that caches nothing yet reads it.
  int32_t ReadAfresh(const ustring& Key) {
    return OpenStore()->GetConfigValue(Key, u"x", Variant(-1), false).AsInteger();
  }
  // The writes below a node, each returning whether it reported success.
  struct TWrite {
    const char* Label;
    std::function<bool(TvxConfigManager&, const ustring& Key)> Run;
  };
  std::vector<TWrite> Writes() {
    return {
        {"SetConfigValue", [](TvxConfigManager& S, const ustring& Key) { return S.SetConfigValue(Key, u"x", Variant(7)); }},
        {"SetConfigValue with a type and a user",
         [](TvxConfigManager& S, const ustring& Key) {
           return S.SetConfigValue(Key, u"x", Variant(7), TDataTypeStr(std::u16string_view(u"INT")), u"someone", 0,
                                   true);
         }},
        {"GetConfigValue making its default",
         [](TvxConfigManager& S, const ustring& Key) {
           return S.GetConfigValue(Key, u"x", Variant(7), true).AsInteger() == 7;
         }},
        {"Import",
         [this](TvxConfigManager& S, const ustring& Key) {
           TTestTempDir::WriteBytes(Dir.File("in.xml"),
                                    Document("<Content RootNode=\"" + WideToUtf8(Key) +
                                             "\"><Property Name=\"x\" DataType=\"INT\">7</Property>"
                                             "<Node Name=\"k\"><Property Name=\"x\" DataType=\"INT\">7</Property>"
                                             "</Node></Content>"));
           ustring info;
           return S.Import(u"", Utf8ToWide(Dir.File("in.xml")), info, nullptr, true, false, false, false, false);
         }},
    };
  }
  TTestTempDir Dir;
  std::unique_ptr<TvxConfigManager> Store;
};

// The store's key cache still names the node (or a node above it) that
// another session removed: the write finds it gone and makes it anew.
TEST_P(ConfigRemovedMeanwhile, AWriteBelowANodeTheCacheStillNamesMakesItAnew) {
  for (const TWrite& write : Writes()) {
    for (const char16_t* removed : {u"/o/n/m", u"/o/n"}) {
      SCOPED_TRACE(std::string(write.Label) + " with " + WideToUtf8(removed) + " removed");
      ASSERT_TRUE(Store->SetConfigValue(u"/o/n/m", u"seed", Variant(1))) << WideToUtf8(Store->Message.Get());
      Database().Execute(RemoveSubtree(), {{u"ID", Variant(IdOf(removed))}});
      EXPECT_TRUE(write.Run(*Store, u"/o/n/m")) << WideToUtf8(Store->Message.Get());
      EXPECT_EQ(Database().Orphans(), std::vector<std::string>{});
      EXPECT_EQ(ReadAfresh(u"/o/n/m"), 7);
      Database().Execute(u"DELETE FROM vx_configuration");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigRemovedMeanwhile, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

// The same with the other session's work under way (PostgreSQL, where
// writers do not wait for each other's whole transaction).
class ConfigRemovedWhileHeld : public ConfigRemovedMeanwhile {};

// The other session has removed the node and not yet committed (or has
// locked its row first and removes it later): the write waits for it, then
// finds the node gone and makes it anew.
TEST_P(ConfigRemovedWhileHeld, AWriteWaitsForADeleteUnderWayAndMakesTheNodeAnew) {
  for (const TWrite& write : Writes()) {
    for (const bool lockedFirst : {false, true}) {
      SCOPED_TRACE(std::string(write.Label) + (lockedFirst ? ", the row locked first" : ""));
      ASSERT_TRUE(Store->SetConfigValue(u"/o/n/m", u"seed", Variant(1))) << WideToUtf8(Store->Message.Get());
      const ustring node = IdOf(u"/o/n/m");
      const auto remove = [&](TADOConnection& Other) {
        Other.Execute(u"DELETE FROM vx_configuration WHERE ID = '" + node + u"' OR PARENTID = '" + node + u"'");
      };
      bool written = false;
      EXPECT_TRUE(Database().WhileOtherSessionHolds(
          [&](TADOConnection& Other) {
            if (lockedFirst) {
              Other.Execute(u"SELECT ID FROM vx_configuration WHERE ID = '" + node + u"' FOR UPDATE");
            } else {
              remove(Other);
            }
          },
          [&] { written = write.Run(*Store, u"/o/n/m"); },
          [&](TADOConnection& Other) {
            if (lockedFirst) remove(Other);
          }))
          << "the write never waited for the delete";
      EXPECT_TRUE(written) << WideToUtf8(Store->Message.Get());
      EXPECT_EQ(Database().Orphans(), std::vector<std::string>{});
      EXPECT_EQ(ReadAfresh(u"/o/n/m"), 7);
      Database().Execute(u"DELETE FROM vx_configuration");
    }
  }
}

// Another session writes below a node of the subtree and has not yet
// committed: DeleteConfigTree waits for it and takes its rows too.
TEST_P(ConfigRemovedWhileHeld, ADeleteWaitsForAWriteBelowTheSubtreeAndTakesItsRows) {
  ASSERT_TRUE(Store->SetConfigValue(u"/d/a/b", u"x", Variant(1))) << WideToUtf8(Store->Message.Get());
  const ustring node = IdOf(u"/d/a/b");
  bool deleted = false;
  EXPECT_TRUE(Database().WhileOtherSessionHolds(
      [&](TADOConnection& Other) {
        Other.Execute(u"SELECT ID FROM vx_configuration WHERE ID = '" + node + u"' FOR KEY SHARE");
        Other.Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES "
                      u"('OTHERNODE', '" + node + u"', 'c', 'TREE', ''), ('OTHERVALUE', 'OTHERNODE', 'y', 'INT', '2')");
      },
      [&] { deleted = Store->DeleteConfigTree(u"/d"); }))
      << "the delete never waited for the writer";
  EXPECT_TRUE(deleted) << WideToUtf8(Store->Message.Get());
  EXPECT_EQ(Database().Orphans(), std::vector<std::string>{});
  // (The store's change state stays beside it.)
  EXPECT_EQ(Database().Count(u"KEYNAME IN ('d', 'a', 'b', 'c', 'x', 'y')"), 0);
}

// An import holds a node only once it writes below it: another session may
// remove a node the import has read and not yet written below (the delete
// does not wait), and the import then makes it anew with its values.
TEST_P(ConfigRemovedWhileHeld, ANodeAnImportHasReadButNotWrittenBelowMayGoAndIsMadeAnew) {
  // A delete that had to wait for the import would wait for ever inside its
  // own callback: it fails instead.
  Database().Execute(u"SET lock_timeout = '5s'");
  TTestTempDir::WriteBytes(Dir.File("in.xml"),
                           Document("<Content RootNode=\"/i\"><Node Name=\"a\"><Node Name=\"b\">"
                                    "<Property Name=\"x\" DataType=\"INT\">2</Property>"
                                    "<Property Name=\"y\" DataType=\"INT\">2</Property></Node></Node></Content>"));
  for (const char16_t* removed : {u"/i/a", u"/i/a/b"}) {
    SCOPED_TRACE(WideToUtf8(removed) + " removed");
    for (const char16_t* name : {u"x", u"y"})
      ASSERT_TRUE(Store->SetConfigValue(u"/i/a/b", name, Variant(1))) << WideToUtf8(Store->Message.Get());
    const ustring id = IdOf(removed);
    int64_t deleted = 0;
    const TProgressCallBackProc removeOnce = [&](const ustring& Node) {
      if (Node == u"/i/a/b/x") deleted = Database().Execute(RemoveSubtree(), {{u"ID", Variant(id)}});
    };
    ustring info;
    EXPECT_TRUE(Store->Import(u"", Utf8ToWide(Dir.File("in.xml")), info, removeOnce, true, false, false, false, false))
        << WideToUtf8(Store->Message.Get());
    EXPECT_GT(deleted, 0);
    EXPECT_EQ(Database().Orphans(), std::vector<std::string>{});
    EXPECT_EQ(OpenStore()->GetConfigValue(u"/i/a/b", u"x", Variant(-1), false).AsInteger(), 2);
    EXPECT_EQ(OpenStore()->GetConfigValue(u"/i/a/b", u"y", Variant(-1), false).AsInteger(), 2);
    EXPECT_EQ(Database().Count(u"KEYNAME IN ('a', 'b')"), 2);
    Database().Execute(u"DELETE FROM vx_configuration");
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigRemovedWhileHeld, ::testing::Values(TBackend::PostgreSQL), BackendName);

}  // namespace
