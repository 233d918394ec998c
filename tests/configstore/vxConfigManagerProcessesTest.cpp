// Two processes writing the same keys at once, on one SQLite file and on one
// PostgreSQL database: every write either is reported as failed or stands,
// and no node or value is made twice. On PostgreSQL, a row another session
// makes at the same moment as the store, taken over by the store. And a node
// that another session removes while the store writes below it, or that the
// store removes while another session writes below it: whichever comes
// first, no row outlives the node it was written below. An import is one
// moment: another session's delete, transaction or import landing in the
// middle of it leaves a state that the two give one after the other, and
// neither fails for it. A rename that another writer beats to the new name
// says so as a rename does.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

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

// A store of the test's own that makes no backup files, and a folder.
class StoreWithoutBackups : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    Store = OpenStore();
    Store->BackupChanges = false;
  }
  TTestTempDir Dir;
  std::unique_ptr<TvxConfigManager> Store;
};

// A node removed by another session while the store writes below it.
class ConfigRemovedMeanwhile : public StoreWithoutBackups {
 protected:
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

// The store's key cache still names a node that another session removed
// and made anew: a delete or a rename through the key takes the node that
// stands (before, it went to the old id, changed nothing and said True).
TEST_P(ConfigRemovedMeanwhile, ADeleteOrRenameOfANodeTheCacheStillNamesTakesTheNodeThatStands) {
  struct TChange {
    const char* Label;
    std::function<bool()> Run;
    const char16_t* Gone;  // the key that no longer stands after it
  };
  const std::vector<TChange> changes{
      {"DeleteConfigTree", [&] { return Store->DeleteConfigTree(u"/o/n"); }, u"/o/n"},
      {"RenameKey", [&] { return Store->RenameKey(u"/o/n", u"m"); }, u"/o/n"},
  };
  for (const TChange& change : changes) {
    SCOPED_TRACE(change.Label);
    ASSERT_TRUE(Store->SetConfigValue(u"/o/n", u"x", Variant(1))) << WideToUtf8(Store->Message.Get());
    Database().Execute(RemoveSubtree(), {{u"ID", Variant(IdOf(u"/o/n"))}});
    ASSERT_TRUE(OpenStore()->SetConfigValue(u"/o/n", u"x", Variant(2)));
    EXPECT_TRUE(change.Run()) << WideToUtf8(Store->Message.Get());
    EXPECT_EQ(OpenStore()->GetParentTreeId(change.Gone, false, false).WideStr(), u"");
    EXPECT_EQ(Database().Orphans(), std::vector<std::string>{});
    Database().Execute(u"DELETE FROM vx_configuration");
  }
  // A key whose node is gone and not made anew: nothing to delete.
  ASSERT_TRUE(Store->SetConfigValue(u"/o/n", u"x", Variant(1))) << WideToUtf8(Store->Message.Get());
  Database().Execute(RemoveSubtree(), {{u"ID", Variant(IdOf(u"/o/n"))}});
  EXPECT_FALSE(Store->DeleteConfigTree(u"/o/n"));
  EXPECT_EQ(Store->Message.Get(), u"");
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
// does not wait), and the import then runs again (the delete before it)
// and makes it anew with its values.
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
      if (Node == u"/i/a/b/x" && deleted == 0) deleted = Database().Execute(RemoveSubtree(), {{u"ID", Variant(id)}});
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

// An import beside another session's work, on both databases: the other's
// work lands in the middle of the import (from the import's progress
// callback, told before each value it writes), and the end state is one
// that the two give one after the other; neither fails for the other's
// timing. (SQLite lets one writer in at a time: there the other's writes
// wait for the import.)
class ConfigImportOneMoment : public StoreWithoutBackups {
 protected:
  // Property elements named Prefix + four digits from From to To (not
  // included), each holding Text.
  static std::string Values(int From, int To, const std::string& Text, const std::string& Prefix = "v") {
    std::string properties;
    for (int i = From; i < To; ++i) {
      std::string number = std::to_string(i);
      number.insert(0, 4 - number.size(), '0');
      properties += Value(Prefix + number, Text);
    }
    return properties;
  }
  static std::string Value(const std::string& Name, const std::string& Text) {
    return "<Property Name=\"" + Name + "\" DataType=\"UCS2STR\">" + Text + "</Property>";
  }
  void Write(const std::string& File, const std::string& Content) {
    TTestTempDir::WriteBytes(Dir.File(File), Document(Content));
  }
  bool Import(TvxConfigManager& Into, const std::string& File, bool Overwrite,
              const TProgressCallBackProc& CallBack = nullptr) {
    ustring info;
    return Into.Import(u"", Utf8ToWide(Dir.File(File)), info, CallBack, Overwrite, false, false, false, false);
  }
  // Starts the store anew with File imported.
  void StartWith(const std::string& File) {
    Database().Execute(u"DELETE FROM vx_configuration");
    Store = OpenStore();
    Store->BackupChanges = false;
    ASSERT_TRUE(Import(*Store, File, true)) << WideToUtf8(Store->Message.Get());
  }
  ustring IdOf(const ustring& Key) { return OpenStore()->GetParentTreeId(Key, false, false).WideStr(); }
  // The rows right below the node Key as a store that caches nothing reads
  // them: each value's name with its text, each child node's name + "/"
  // with the rows below it; empty when the node is gone.
  std::map<std::string, std::string> Below(const ustring& Key) {
    std::map<std::string, std::string> rows;
    const ustring id = IdOf(Key);
    if (id.empty()) return rows;
    for (const auto& row :
         Database().Query(u"SELECT KEYNAME, DATATYPE, KEYVALUE FROM vx_configuration WHERE PARENTID = :ID",
                          {{u"ID", Variant(id)}})
             .Rows) {
      const ustring name = row.at(0).AsString();
      if (row.at(1).AsString() == u"TREE") {
        std::string below;
        for (const auto& [n, text] : Below(Key + u"/" + name)) below += n + "=" + text + ";";
        rows[WideToUtf8(name) + "/"] = below;
      } else {
        rows[WideToUtf8(name)] = row.at(2).IsNull() ? "" : WideToUtf8(row.at(2).AsString());
      }
    }
    return rows;
  }
};

// The store holds X with its values and a child node; the document is the
// same with one new value w after X's others, so the import compares every
// other value as unchanged and writes only w. Another session deletes X
// when the import comes to w: the import then comes wholly before the
// delete (no X) or wholly after it (X with every value and node of the
// document), never X with w and what the import happened to write.
TEST_P(ConfigImportOneMoment, ADeleteLandingMidImportComesWhollyBeforeOrAfterIt) {
  const std::string values = Values(0, 300, "same");
  const std::string child = "<Node Name=\"c\">" + Value("q", "q") + "</Node>";
  Write("held.xml", "<Content RootNode=\"/varlo/Software/H\"><Node Name=\"X\">" + values + child + "</Node></Content>");
  Write("in.xml", "<Content RootNode=\"/varlo/Software/H\"><Node Name=\"X\">" + values + Value("w", "w") + child +
                      "</Node></Content>");
  std::map<std::string, std::string> whole;
  for (int i = 0; i < 300; ++i) {
    std::string number = std::to_string(i);
    whole["v" + std::string(4 - number.size(), '0') + number] = "same";
  }
  whole["w"] = "w";
  whole["c/"] = "q=q;";
  const ustring connection = Database().ConnectionString();
  struct TDelete {
    const char* Label;
    std::function<void(const ustring& X, const ustring& C)> Run;
  };
  const std::vector<TDelete> deletes{
      {"the store's DeleteConfigTree",
       [&](const ustring&, const ustring&) {
         TvxConfigManager other(false, connection, u"vx_configuration");
         other.BackupChanges = false;
         EXPECT_TRUE(other.DeleteConfigTree(u"/varlo/Software/H/X")) << WideToUtf8(other.Message.Get());
       }},
      {"the node first, then the rows below it",
       [&](const ustring& X, const ustring& C) {
         TADOConnection other(connection);
         other.Execute(u"BEGIN");
         other.Execute(u"DELETE FROM vx_configuration WHERE ID = :X", {{u"X", Variant(X)}});
         other.Execute(u"DELETE FROM vx_configuration WHERE PARENTID = :X", {{u"X", Variant(X)}});
         other.Execute(u"DELETE FROM vx_configuration WHERE PARENTID = :C", {{u"C", Variant(C)}});
         other.Execute(u"COMMIT");
       }},
  };
  for (const TDelete& remove : deletes) {
    for (const bool overwrite : {false, true}) {
      SCOPED_TRACE(std::string(remove.Label) + (overwrite ? ", overwriting" : ", keeping what stands"));
      StartWith("held.xml");
      const ustring x = IdOf(u"/varlo/Software/H/X"), c = IdOf(u"/varlo/Software/H/X/c");
      TLanding landing(Database());
      bool landed = false;
      const auto deleteAtW = [&](const ustring& Node) {
        if (landed || Node != u"/varlo/Software/H/X/w") return;
        landed = true;
        landing.Land([&] { remove.Run(x, c); });
      };
      EXPECT_TRUE(Import(*Store, "in.xml", overwrite, deleteAtW)) << WideToUtf8(Store->Message.Get());
      landing.Join();
      EXPECT_TRUE(landed);
      EXPECT_EQ(Database().Orphans(), std::vector<std::string>{});
      if (!IdOf(u"/varlo/Software/H/X").empty()) {
        EXPECT_EQ(Below(u"/varlo/Software/H/X"), whole) << "X is neither gone nor whole";
      }
    }
  }
}

// X holds values the document holds unchanged, and the document adds one in
// the middle. When the import comes to it (having read the values before
// it and not those after), another session commits one transaction that
// deletes a value before that place and one after it and changes one
// before and one after. The import then sees all of that transaction or
// none of it: the end state is the one the transaction after the import
// gives, or the one it gives before the import.
TEST_P(ConfigImportOneMoment, AnotherTransactionLandingMidImportIsSeenWholeOrNotAtAll) {
  // Enough values for the import to read them in several windows.
  constexpr int Count = 5000;
  Write("held.xml", "<Content RootNode=\"/t/X\">" + Values(0, Count, "same") + "</Content>");
  Write("in.xml", "<Content RootNode=\"/t/X\">" + Values(0, 2501, "same") + Value("v2500x", "new") +
                      Values(2501, Count, "same") + "</Content>");
  const ustring connection = Database().ConnectionString();
  const std::vector<std::string> touched{"v0100", "v0200", "v4800", "v4900"};
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwriting" : "keeping what stands");
    StartWith("held.xml");
    const ustring x = IdOf(u"/t/X");
    TLanding landing(Database());
    bool landed = false;
    const auto transactionAtNew = [&](const ustring& Node) {
      if (landed || Node != u"/t/X/v2500x") return;
      landed = true;
      landing.Land([&] {
        TADOConnection other(connection);
        other.Execute(u"BEGIN");
        other.Execute(u"DELETE FROM vx_configuration WHERE PARENTID = :X AND KEYNAME IN ('v0100', 'v4900')",
                      {{u"X", Variant(x)}});
        other.Execute(u"UPDATE vx_configuration SET KEYVALUE = 'other' WHERE PARENTID = :X AND KEYNAME IN "
                      u"('v0200', 'v4800')",
                      {{u"X", Variant(x)}});
        other.Execute(u"COMMIT");
      });
    };
    EXPECT_TRUE(Import(*Store, "in.xml", overwrite, transactionAtNew)) << WideToUtf8(Store->Message.Get());
    landing.Join();
    EXPECT_TRUE(landed);
    const std::map<std::string, std::string> end = Below(u"/t/X");
    std::vector<std::string> seen;
    for (const std::string& name : touched) seen.push_back(end.contains(name) ? end.at(name) : "gone");
    const std::vector<std::string> importFirst{"gone", "other", "other", "gone"};
    const std::vector<std::string> otherFirst =
        overwrite ? std::vector<std::string>{"same", "same", "same", "same"}
                  : std::vector<std::string>{"same", "other", "other", "same"};
    EXPECT_TRUE(seen == importFirst || seen == otherFirst)
        << "v0100, v0200, v4800, v4900: " << seen[0] << ", " << seen[1] << ", " << seen[2] << ", " << seen[3];
    EXPECT_EQ(end.contains("v2500x") ? end.at("v2500x") : "gone", "new");
    EXPECT_EQ(end.size(), static_cast<size_t>(Count + 1) - (seen == importFirst ? 2 : 0));
  }
}

// Two imports at once change every value of the nodes P, Q and R, one
// listing them P, Q, R and the other R, Q, P. On PostgreSQL each waits at
// its second node until the other got to its own: each then holds rows of
// its first node that the other writes last, so the server ends one of them
// to break the deadlock. Both succeed, and every value is the one of the
// import that came last.
TEST_P(ConfigImportOneMoment, TwoImportsWritingInOppositeOrdersBothSucceed) {
  // More values a node than PostgreSQL's statements of the import write at once.
  constexpr int Count = 3000;
  const auto document = [&](const std::vector<std::string>& Nodes, const std::string& Text) {
    std::string content = "<Content RootNode=\"/d\">";
    for (const std::string& node : Nodes) content += "<Node Name=\"" + node + "\">" + Values(0, Count, Text) + "</Node>";
    return content + "</Content>";
  };
  Write("start.xml", document({"P", "Q", "R"}, "0"));
  Write("a.xml", document({"P", "Q", "R"}, "a"));
  Write("b.xml", document({"R", "Q", "P"}, "b"));
  StartWith("start.xml");
  const ustring connection = Database().ConnectionString();
  const bool meet = GetParam() == TBackend::PostgreSQL;
  std::mutex lock;
  std::condition_variable arrival;
  int arrived = 0;
  bool ok[2] = {false, false};
  std::string messages[2];
  const auto run = [&](int I, const std::string& File) {
    TvxConfigManager store(false, connection, u"vx_configuration");
    bool met = false;
    const auto atQ = [&](const ustring& Node) {
      if (!meet || met || Node != u"/d/Q/v0000") return;
      met = true;
      std::unique_lock<std::mutex> hold(lock);
      ++arrived;
      arrival.notify_all();
      arrival.wait_for(hold, std::chrono::seconds(60), [&] { return arrived == 2; });
    };
    ok[I] = Import(store, File, true, atQ);
    messages[I] = WideToUtf8(store.Message.Get());
  };
  std::thread a(run, 0, "a.xml"), b(run, 1, "b.xml");
  a.join();
  b.join();
  EXPECT_TRUE(ok[0]) << messages[0];
  EXPECT_TRUE(ok[1]) << messages[1];
  const vxData::TDataResult texts = Database().Query(
      u"SELECT KEYVALUE, COUNT(*) FROM vx_configuration WHERE DATATYPE <> 'TREE' AND KEYNAME LIKE 'v%' "
      u"GROUP BY KEYVALUE");
  std::string counts;
  for (const auto& row : texts.Rows) counts += WideToUtf8(row.at(0).AsString()) + ": " + std::to_string(row.at(1).AsInt64()) + " ";
  ASSERT_EQ(texts.Rows.size(), 1u) << "the values of more than one import stand: " << counts;
  EXPECT_TRUE(texts.Rows[0].at(0).AsString() == u"a" || texts.Rows[0].at(0).AsString() == u"b");
  EXPECT_EQ(texts.Rows[0].at(1).AsInt64(), 3 * Count);
}

// Another session changes a value the import writes later when the import
// comes to its first value: the first run loses against it (on PostgreSQL)
// and the run after holds the table's write lock from its start, so it
// cannot lose again and comes after the other's change (on SQLite the
// other's change waits for the import). The callback is told each value
// once, in the first run.
TEST_P(ConfigImportOneMoment, AnImportThatAnotherWriterBeatsRunsAloneTheSecondTime) {
  SetSystemValue(u"DbConCmdTimeout", 20);
  Write("held.xml", "<Content RootNode=\"/k\">" + Value("a", "0") + Value("b", "0") + "</Content>");
  Write("in.xml", "<Content RootNode=\"/k\">" + Value("a", "1") + Value("b", "1") + "</Content>");
  StartWith("held.xml");
  const ustring connection = Database().ConnectionString(), k = IdOf(u"/k");
  TLanding landing(Database());
  int told = 0;
  const auto changeB = [&](const ustring& Node) {
    if (Node != u"/k/a") return;
    ++told;
    landing.Land([&] {
      TADOConnection other(connection);
      other.Execute(u"UPDATE vx_configuration SET KEYVALUE = 'other' WHERE PARENTID = :K AND KEYNAME = 'b'",
                    {{u"K", Variant(k)}});
    });
  };
  EXPECT_TRUE(Import(*Store, "in.xml", true, changeB)) << WideToUtf8(Store->Message.Get());
  landing.Join();
  EXPECT_EQ(told, 1);
  const std::string b = GetParam() == TBackend::PostgreSQL ? "1" : "other";
  EXPECT_EQ(Below(u"/k"), (std::map<std::string, std::string>{{"a", "1"}, {"b", b}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigImportOneMoment, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

// Another writer makes a row of the new name beside the node after the
// rename looked for one and before it renames: the rename is refused as
// when the row stood before, and the node keeps its name.
class ConfigRenameRace : public StoreTest {};

TEST_P(ConfigRenameRace, AWriterMakingTheNewNameFirstMakesTheRenameSayItExists) {
  const ustring connection = Database().ConnectionString();
  ustring parent;
  const auto makeNew = [&](TADOConnection& Other) {
    Other.Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                  u"VALUES ('OTHERNODE', :P, 'new', 'TREE', '')",
                  {{u"P", Variant(parent)}});
  };
  const auto check = [&](TvxConfigManager& Store, bool Renamed) {
    EXPECT_FALSE(Renamed);
    EXPECT_EQ(WideToUtf8(Store.Message.Get()), "configuration node with name new already exists!");
    EXPECT_EQ(Database().Count(u"KEYNAME = 'old'"), 1);
    EXPECT_EQ(Database().Count(u"KEYNAME = 'new'"), 1);
  };
  {
    SCOPED_TRACE("the other's row committed in between");
    ConfigManagerTiming().RenameChecked = [&] {
      TADOConnection other(connection);
      makeNew(other);
    };
    auto store = OpenStore();
    ConfigManagerTiming().RenameChecked = nullptr;
    ASSERT_TRUE(store->SetConfigValue(u"/p/old", u"x", Variant(1))) << WideToUtf8(store->Message.Get());
    parent = store->GetParentTreeId(u"/p", false, false).WideStr();
    check(*store, store->RenameKey(u"/p/old", u"new"));
  }
  if (GetParam() != TBackend::PostgreSQL) return;
  SCOPED_TRACE("the other's row not yet committed when the rename looks: the rename waits for it");
  Database().Execute(u"DELETE FROM vx_configuration WHERE KEYNAME = 'new'");
  auto store = OpenStore();
  bool renamed = true;
  EXPECT_TRUE(Database().WhileOtherSessionHolds(makeNew, [&] { renamed = store->RenameKey(u"/p/old", u"new"); }))
      << "the rename never waited for the other session";
  check(*store, renamed);
}

// Another session deletes the node after the rename checked it and before
// it renames: the rename fails and says the node vanished, by key as by id.
TEST_P(ConfigRenameRace, ANodeDeletedBetweenTheCheckAndTheRenameIsSaidToHaveVanished) {
  const ustring connection = Database().ConnectionString();
  ConfigManagerTiming().RenameChecked = [&] {
    TADOConnection other(connection);
    other.Execute(u"DELETE FROM vx_configuration WHERE KEYNAME IN ('old', 'x')");
  };
  auto store = OpenStore();
  ConfigManagerTiming().RenameChecked = nullptr;
  for (const bool byId : {false, true}) {
    SCOPED_TRACE(byId ? "by id" : "by key");
    ASSERT_TRUE(store->SetConfigValue(u"/p/old", u"x", Variant(1))) << WideToUtf8(store->Message.Get());
    const TIdType id = store->GetParentTreeId(u"/p/old", false, false);
    EXPECT_FALSE(byId ? store->RenameKeyById(id, u"new") : store->RenameKey(u"/p/old", u"new"));
    EXPECT_EQ(store->Message.Get(), u"configuration node " + id.WideStr() + u" vanished");
    EXPECT_EQ(Database().Count(u"KEYNAME IN ('old', 'new')"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigRenameRace, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
