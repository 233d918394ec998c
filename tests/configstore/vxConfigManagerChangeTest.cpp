// Stores sharing one table tell each other of structural changes through the
// change ticks: on one SQLite file and on one PostgreSQL database, with a
// clock the test moves (across the 32-bit wrap, too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/vxDateUtils.h"
#include "tests/configstore/vxConfigStoreFixture.h"

namespace {

using namespace vxStoreTest;

class ConfigChange : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Just below the wrap: the check interval runs across it.
    FClock.Set(0xFFFFFFFFu - 2000);
    FClock.Use();
  }
  // A table that holds only /T/P/N X = "first", and a store that cached
  // that key or one that did not.
  std::unique_ptr<TvxConfigManager> StoreOfX(bool Cached) {
    Database().Execute(u"DELETE FROM vx_configuration");
    auto store = OpenStore(false);
    EXPECT_TRUE(store->SetConfigValue(u"/T/P/N", u"X", Variant(u"first")));
    return Cached ? std::move(store) : OpenStore(false);
  }
  // 16 stores writing one value 200 times each at once: every call succeeds
  // and one of the values written stays, in one row.
  void WriteOneValueFromManyStores();
  TManualClock FClock;
};

TEST_P(ConfigChange, AnotherStoresChangeEmptiesTheCacheWithinTheCheckInterval) {
  auto a = OpenStore(true);
  auto b = OpenStore(true);
  ASSERT_TRUE(a->SetConfigValue(u"/shared/node", u"v", Variant(1)));
  TIdType id;
  ASSERT_TRUE(a->GetCacheKeyId(u"shared/node/", id, true));

  FClock.Advance(10);
  ASSERT_TRUE(b->SetDatabaseChangeState());
  // Within the check interval nothing is read: the key stays cached.
  FClock.Advance(3000);  // past the wrap
  EXPECT_TRUE(a->GetCacheKeyId(u"shared/node/", id, true));
  EXPECT_TRUE(a->CheckDatabaseChangeState());
  FClock.Advance(2500);  // 5510 ms since the last read
  EXPECT_FALSE(a->GetCacheKeyId(u"shared/node/", id, true));
  EXPECT_FALSE(a->GetCacheKeyId(u"varlo/Classes/Statuses/", id, false));

  // A store's own change does not empty its own cache.
  ASSERT_FALSE(a->GetParentTreeId(u"/shared/node", false, false).IsEmpty());
  ASSERT_TRUE(a->SetDatabaseChangeState());
  FClock.Advance(6000);
  EXPECT_TRUE(a->GetCacheKeyId(u"shared/node/", id, true));
  // ... while the other store sees it.
  EXPECT_FALSE(b->CheckDatabaseChangeState());
  EXPECT_TRUE(b->CheckDatabaseChangeState());
}

TEST_P(ConfigChange, AStoreWithoutK7InitReadsTheTicksButWritesNone) {
  auto plain = OpenStore(false);
  auto k7 = OpenStore(true);
  ASSERT_TRUE(plain->SetConfigValue(u"/p", u"v", Variant(1)));
  const int64_t rows = Database().Count(u"KEYNAME = 'DatabaseChangeTicks'");
  EXPECT_EQ(rows, 1);
  const auto before = Database().Row(u"SELECT KEYVALUE FROM vx_configuration WHERE KEYNAME = 'DatabaseChangeTicks'");
  FClock.Advance(100);
  EXPECT_TRUE(plain->SetDatabaseChangeState());
  EXPECT_EQ(Database().Row(u"SELECT KEYVALUE FROM vx_configuration WHERE KEYNAME = 'DatabaseChangeTicks'"), before);
  EXPECT_TRUE(k7->SetDatabaseChangeState());
  EXPECT_EQ(Database().Row(u"SELECT DATATYPE, KEYVALUE FROM vx_configuration WHERE KEYNAME = 'DatabaseChangeTicks'"),
            (std::vector<ustring>{u"LONGWORD", Utf8ToWide(std::to_string(FClock.Now()))}));
  FClock.Advance(5001);
  EXPECT_FALSE(plain->CheckDatabaseChangeState());
}

TEST_P(ConfigChange, ChangeFlagsReportTheirFirstReadingAndOtherStoresSettings) {
  auto a = OpenStore(true);
  auto b = OpenStore(true);
  // Opening read the change ticks: flags are read once the interval is over.
  EXPECT_TRUE(a->CheckSpecificDatabaseChangeState(u"Styles"));
  FClock.Advance(5001);
  // The first reading writes the flag (and the write's own check of the
  // change ticks starts the interval anew).
  EXPECT_FALSE(a->CheckSpecificDatabaseChangeState(u"Styles"));
  EXPECT_TRUE(a->CheckSpecificDatabaseChangeState(u"Styles"));
  EXPECT_EQ(Database().Row(u"SELECT DATATYPE FROM vx_configuration WHERE KEYNAME = 'Styles'")[0], u"LONGWORD");
  FClock.Advance(5001);
  EXPECT_TRUE(a->CheckSpecificDatabaseChangeState(u"Styles"));
  // Another store's setting is seen at the next reading.
  FClock.Advance(20);
  ASSERT_TRUE(b->SetSpecificDatabaseChangeState(u"Styles"));
  EXPECT_FALSE(a->CheckSpecificDatabaseChangeState(u"Styles"));
  FClock.Advance(5001);
  EXPECT_TRUE(a->CheckSpecificDatabaseChangeState(u"Styles"));
}

TEST_P(ConfigChange, ThreadsLookUpKeysWhileTheCacheIsEmptiedUnderThem) {
  auto a = OpenStore(true);
  auto b = OpenStore(true);
  constexpr int Keys = 16;
  std::vector<TIdType> ids;
  for (int i = 0; i < Keys; ++i) {
    const ustring key = u"/threads/k" + Utf8ToWide(std::to_string(i));
    ASSERT_TRUE(a->SetConfigValue(key, u"v", Variant(i)));
    ids.push_back(a->GetParentTreeId(key, false, false));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, lookups{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; !stop || n < 200; ++n) {
        const int i = (n + t) % Keys;
        const TIdType id = a->GetParentTreeId(u"/threads/k" + Utf8ToWide(std::to_string(i)), false, false);
        if (!(id == ids[i])) ++wrong;
        ++lookups;
      }
    });
  for (int round = 0; round < 20; ++round) {
    FClock.Advance(6000);
    ASSERT_TRUE(b->SetDatabaseChangeState());
    while (lookups < (round + 1) * 100) std::this_thread::yield();
  }
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

// The tree as paths: one line a row, "/a/b" for a node and "/a/b v=1" for a
// value; the store's own bookkeeping below /varlo left out.
std::vector<std::string> TreeLines(TStoreDatabase& Database) {
  struct TRow {
    std::string Parent, Name, Type, Value;
  };
  std::map<std::string, TRow> rows;
  for (const auto& row : Database.Query(u"SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE FROM vx_configuration").Rows) {
    const auto text = [&](size_t Column) { return row.at(Column).IsNull() ? std::string() : WideToUtf8(row.at(Column).AsString()); };
    rows[text(0)] = {text(1), text(2), text(3), text(4)};
  }
  const std::function<std::string(const std::string&, int)> pathOf = [&](const std::string& Id, int Depth) {
    const auto found = rows.find(Id);
    if (found == rows.end() || Depth > 64) return std::string("<orphan>");
    const std::string above = found->second.Parent.empty() ? std::string() : pathOf(found->second.Parent, Depth + 1);
    return above + "/" + found->second.Name;
  };
  std::vector<std::string> lines;
  for (const auto& [id, row] : rows) {
    const bool node = row.Type == "TREE";
    const std::string path = node ? pathOf(id, 0) : (row.Parent.empty() ? "" : pathOf(row.Parent, 0));
    if (path.starts_with("/varlo")) continue;
    lines.push_back(node ? path : path + " " + row.Name + "=" + row.Value);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A store that cached the id of /a/b, then another store (another session)
// renames or removes that node or one above it, then the first changes the
// store through /a/b. The calls follow one another, so the only serial
// order is the other store's change first: the change through /a/b goes
// where a store that never cached the key puts it (the oracle, run on the
// same table first), never below the node under its new name, never into
// a node that is gone.
TEST_P(ConfigChange, AChangeThroughACachedKeyThatAnotherStoreMovedGoesWhereTheTableHasIt) {
  using TCall = std::function<bool(TvxConfigManager&)>;
  const std::vector<std::pair<const char*, TCall>> others = {
      {"renamed b", [](TvxConfigManager& S) { return S.RenameKey(u"/a/b", u"c"); }},
      {"renamed a", [](TvxConfigManager& S) { return S.RenameKey(u"/a", u"z"); }},
      {"deleted b", [](TvxConfigManager& S) { return S.DeleteConfigTree(u"/a/b"); }},
      {"renamed b and made b anew",
       [](TvxConfigManager& S) { return S.RenameKey(u"/a/b", u"c") && S.SetConfigValue(u"/a/b", u"v", Variant(9)); }},
      {"deleted b and a user made b anew",
       [](TvxConfigManager& S) {
         return S.DeleteConfigTree(u"/a/b") &&
                S.SetConfigValue(u"/a/b", u"v", Variant(7), TDataTypeStr(), u"bob", vxRuntime::Now(), true);
       }},
  };
  const std::vector<std::pair<const char*, TCall>> mine = {
      {"writes a value", [](TvxConfigManager& S) { return S.SetConfigValue(u"/a/b", u"w", Variant(2)); }},
      {"changes a value", [](TvxConfigManager& S) { return S.SetConfigValue(u"/a/b", u"v", Variant(3)); }},
      {"writes below", [](TvxConfigManager& S) { return S.SetConfigValue(u"/a/b/k", u"w", Variant(4)); }},
      {"deletes the tree", [](TvxConfigManager& S) { return S.DeleteConfigTree(u"/a/b"); }},
      {"deletes a value", [](TvxConfigManager& S) { return S.DeleteConfigValue(u"/a/b", u"v", false); }},
      {"deletes the values", [](TvxConfigManager& S) { return S.DeleteNodeProperties(u"/a/b"); }},
      {"renames the node", [](TvxConfigManager& S) { return S.RenameKey(u"/a/b", u"d"); }},
      // Writes unless a user changed the value at the key now.
      {"keeps a user's value",
       [](TvxConfigManager& S) { return S.SetConfigValue(u"/a/b", u"v", Variant(5), TDataTypeStr(), true); }},
  };
  const auto open = [&] {
    auto store = OpenStore(false);
    store->BackupChanges = false;
    return store;
  };
  const auto seed = [&] {
    Database().Execute(u"DELETE FROM vx_configuration");
    auto store = open();
    ASSERT_TRUE(store->SetConfigValue(u"/a/b", u"v", Variant(1), TDataTypeStr(), u"alice", vxRuntime::Now(), true));
    ASSERT_TRUE(store->SetConfigValue(u"/a/b/k", u"u", Variant(1)));
    ASSERT_TRUE(store->SetConfigValue(u"/a/s", u"v", Variant(1)));
  };
  for (const auto& [otherName, other] : others) {
    for (const auto& [myName, my] : mine) {
      SCOPED_TRACE(std::string("the other store ") + otherName + ", this one " + myName);
      seed();
      ASSERT_TRUE(other(*open()));
      const bool serialResult = my(*open());
      const std::vector<std::string> serial = TreeLines(Database());

      seed();
      auto cached = open();
      ASSERT_FALSE(cached->GetParentTreeId(u"/a/b", false, false).IsEmpty());
      ASSERT_FALSE(cached->GetParentTreeId(u"/a/b/k", false, false).IsEmpty());
      ASSERT_TRUE(other(*open()));
      EXPECT_EQ(my(*cached), serialResult) << WideToUtf8(cached->Message.Get());
      EXPECT_EQ(TreeLines(Database()), serial);
      EXPECT_EQ(Database().Orphans(), std::vector<std::string>());
    }
  }
}

// Another session changes the value /T/P/N X in a transaction that commits
// while the store's write of it waits for that row (PostgreSQL) or for the
// write lock (SQLite), from a store that cached the key and from one that
// did not. Keeping users' changes, a user's value written meanwhile stays
// (both serial orders end with it). A write to X of /T/P/N while the other
// session also renames N to M goes where one of the serial orders puts it:
// the other's change first (M holds its X, a new N holds this one), or this
// write first (M holds the other's X); never into M.
TEST_P(ConfigChange, AWriteWaitingForAnotherSessionsChangeOfItsRowEndsAsASerialOrderDoes) {
  struct TCase {
    const char* Name;
    std::vector<const char16_t*> Others;
    std::function<bool(TvxConfigManager&)> Mine;
    std::vector<std::vector<std::string>> Serial;
  };
  const ustring user = u"UPDATE vx_configuration SET KEYVALUE = 'alice', CHANGEUSER = 'alice' WHERE KEYNAME = 'X'";
  const ustring changed = u"UPDATE vx_configuration SET KEYVALUE = 'other' WHERE KEYNAME = 'X'";
  const ustring renamed = u"UPDATE vx_configuration SET KEYNAME = 'M' WHERE KEYNAME = 'N' AND DATATYPE = 'TREE'";
  const TCase cases[] = {
      {"keeping a user's value",
       {user.c_str()},
       [](TvxConfigManager& S) { return S.SetConfigValue(u"/T/P/N", u"X", Variant(u"mine"), true); },
       {{"/T", "/T/P", "/T/P/N", "/T/P/N X=alice"}}},
      {"keeping a user's value of a type",
       {user.c_str()},
       [](TvxConfigManager& S) {
         return S.SetConfigValue(u"/T/P/N", u"X", Variant(u"mine"), TDataTypeStr(std::u16string_view(u"UCS2STR")), true);
       },
       {{"/T", "/T/P", "/T/P/N", "/T/P/N X=alice"}}},
      {"while the node is renamed",
       {changed.c_str(), renamed.c_str()},
       [](TvxConfigManager& S) { return S.SetConfigValue(u"/T/P/N", u"X", Variant(u"mine")); },
       {{"/T", "/T/P", "/T/P/M", "/T/P/M X=other", "/T/P/N", "/T/P/N X=mine"},
        {"/T", "/T/P", "/T/P/M", "/T/P/M X=other"}}},
  };
  for (const TCase& c : cases) {
    for (const bool cached : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (cached ? ", cached" : ", not cached"));
      auto store = StoreOfX(cached);
      bool done = false;
      EXPECT_TRUE(Database().WhileOtherSessionHolds(
          [&](TADOConnection& Other) {
            for (const char16_t* statement : c.Others) Other.Execute(statement);
          },
          [&] { done = c.Mine(*store); }));
      EXPECT_TRUE(done) << WideToUtf8(store->Message.Get());
      const std::vector<std::string> tree = TreeLines(Database());
      const bool serial = std::find(c.Serial.begin(), c.Serial.end(), tree) != c.Serial.end();
      EXPECT_TRUE(serial) << ::testing::PrintToString(tree);
      EXPECT_EQ(Database().Orphans(), std::vector<std::string>());
    }
  }
}

// Another session renames N to M and changes X after the walk of a store
// that did not cache /T/P/N and before its write of X (PostgreSQL: the write
// waits for the table the other session holds, and its statement sees the
// rename; SQLite: the walk waits with the write). The write ends as a serial
// order does: the other's change first (M holds its X, a new N holds this
// one); never into M.
TEST_P(ConfigChange, AWriteWhoseNodeAnotherSessionRenamesAfterTheWalkEndsAsASerialOrderDoes) {
  const std::vector<std::string> serial = {"/T", "/T/P", "/T/P/M", "/T/P/M X=other", "/T/P/N", "/T/P/N X=mine"};
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "cached" : "not cached");
    auto store = StoreOfX(cached);
    bool done = false;
    EXPECT_TRUE(Database().WhileOtherSessionHolds(
        [&](TADOConnection& Other) {
          // Readers pass, writers wait.
          Other.Execute(GetParam() == TBackend::PostgreSQL
                            ? u"LOCK TABLE vx_configuration IN EXCLUSIVE MODE"
                            : u"UPDATE vx_configuration SET KEYNAME = KEYNAME WHERE ID = 'none'");
        },
        [&] { done = store->SetConfigValue(u"/T/P/N", u"X", Variant(u"mine")); },
        [&](TADOConnection& Other) {
          Other.Execute(u"UPDATE vx_configuration SET KEYVALUE = 'other' WHERE KEYNAME = 'X'");
          Other.Execute(u"UPDATE vx_configuration SET KEYNAME = 'M' WHERE KEYNAME = 'N' AND DATATYPE = 'TREE'");
        }));
    EXPECT_TRUE(done) << WideToUtf8(store->Message.Get());
    EXPECT_EQ(TreeLines(Database()), serial);
    EXPECT_EQ(Database().Orphans(), std::vector<std::string>());
  }
}

// Many stores write one value at once (plain and keeping users' changes):
// every write is another's change that came first or after, so every call
// succeeds and the value ends as one of those written.
TEST_P(ConfigChange, ManyStoresWritingOneValueAtOnceAllSucceed) {
  // With the usual time-outs, and with none at all (a lost race is then
  // bounded as a lock wait is, not failed at once).
  for (const int32_t timeOuts : {-1, 0}) {
    SCOPED_TRACE(timeOuts < 0 ? "usual time-outs" : "no time-outs");
    if (timeOuts == 0) {
      SetSystemValue(u"DbConTimeout", 0);
      SetSystemValue(u"DbConCmdTimeout", 0);
    }
    WriteOneValueFromManyStores();
  }
}

void ConfigChange::WriteOneValueFromManyStores() {
  constexpr int Threads = 16, Writes = 200;
  Database().Execute(u"DELETE FROM vx_configuration");
  ASSERT_TRUE(OpenStore(false)->SetConfigValue(u"/hot/n", u"v", Variant(u"first")));
  std::atomic<int> failed{0};
  std::vector<std::string> messages(Threads);
  std::vector<std::unique_ptr<TvxConfigManager>> stores;
  for (int t = 0; t < Threads; ++t) stores.push_back(OpenStore(false));
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      TvxConfigManager* store = stores[t].get();
      for (int n = 0; n < Writes; ++n) {
        const Variant value(Utf8ToWide(std::to_string(t) + "." + std::to_string(n)));
        const bool keep = n % 4 == 3;
        if (!(keep ? store->SetConfigValue(u"/hot/n", u"v", value, TDataTypeStr(), true)
                   : store->SetConfigValue(u"/hot/n", u"v", value))) {
          ++failed;
          messages[t] = WideToUtf8(store->Message.Get());
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed, 0) << ::testing::PrintToString(messages);
  const std::string last = WideToUtf8(Database().Row(u"SELECT KEYVALUE FROM vx_configuration WHERE KEYNAME = 'v'").at(0));
  const size_t dot = last.find('.');
  ASSERT_NE(dot, std::string::npos) << last;
  EXPECT_LT(std::stoi(last.substr(0, dot)), Threads);
  EXPECT_LT(std::stoi(last.substr(dot + 1)), Writes);
  EXPECT_EQ(Database().Count(u"KEYNAME = 'v'"), 1);
}

// The node a key cached moved to names that, run together, read as the key's
// own ("ab" + "c" and "a" + "bc"), and another node stands at the key now:
// the write goes to that one.
TEST_P(ConfigChange, AWriteThroughACachedKeyWhoseNodeMovedToNamesThatRunTogetherAlikeGoesWhereTheTableHasIt) {
  for (const bool remade : {true, false}) {
    SCOPED_TRACE(remade ? "made anew" : "not made anew");
    Database().Execute(u"DELETE FROM vx_configuration");
    auto cached = OpenStore(false);
    auto another = OpenStore(false);
    ASSERT_TRUE(cached->SetConfigValue(u"/ab/c", u"v", Variant(1)));
    ASSERT_TRUE(another->RenameKey(u"/ab", u"a"));
    ASSERT_TRUE(another->RenameKey(u"/a/c", u"bc"));
    if (remade) {
      ASSERT_TRUE(another->SetConfigValue(u"/ab/c", u"v", Variant(9)));
    }
    ASSERT_TRUE(cached->SetConfigValue(u"/ab/c", u"v", Variant(2))) << WideToUtf8(cached->Message.Get());
    EXPECT_EQ(another->GetConfigValue(u"/a/bc", u"v", Variant(0), false).AsInteger(), 1);
    EXPECT_EQ(another->GetConfigValue(u"/ab/c", u"v", Variant(0), false).AsInteger(), 2);
    EXPECT_EQ(Database().Orphans(), std::vector<std::string>());
  }
}

// The listing's own entry for its root names the node that stands at the
// key, as the listing does, whatever this store cached before.
TEST_P(ConfigChange, TheRootEntryOfAListingThroughACachedKeyNamesTheNodeThatStandsThereNow) {
  using TCall = std::function<bool(TvxConfigManager&)>;
  const std::vector<std::pair<const char*, TCall>> others = {
      {"deleted r and made it anew",
       [](TvxConfigManager& S) { return S.DeleteConfigTree(u"/r") && S.SetConfigValue(u"/r/d", u"v", Variant(2)); }},
      {"renamed r and made it anew",
       [](TvxConfigManager& S) { return S.RenameKey(u"/r", u"q") && S.SetConfigValue(u"/r/d", u"v", Variant(2)); }},
  };
  for (const auto& [otherName, other] : others) {
    SCOPED_TRACE(std::string("the other store ") + otherName);
    Database().Execute(u"DELETE FROM vx_configuration");
    auto cached = OpenStore(false);
    auto another = OpenStore(false);
    another->BackupChanges = false;
    ASSERT_TRUE(cached->SetConfigValue(u"/r/c", u"v", Variant(1)));
    ASSERT_FALSE(cached->GetParentTreeId(u"/r", false, false).IsEmpty());
    ASSERT_TRUE(other(*another));
    const TIdType standing = another->GetParentTreeId(u"/r", false, false);
    TConfigNodes nodes;
    ASSERT_TRUE(cached->GetRecursiveChildNodes(u"/r", nodes, true, true, true)) << WideToUtf8(cached->Message.Get());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].Key, u"r/");
    EXPECT_EQ(nodes[0].Id, standing);
    EXPECT_EQ(nodes[1].Key, u"r/d/");
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigChange, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL), BackendName);

}  // namespace
