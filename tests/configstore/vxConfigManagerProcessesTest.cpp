// Two processes writing the same keys at once, on one SQLite file and on one
// PostgreSQL database: every write either is reported as failed or stands,
// and no node or value is made twice. And on PostgreSQL, a row another
// session makes at the same moment as the store, taken over by the store.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/vxChildProcess.h"
#include "tests/configstore/vxConfigStoreFixture.h"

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

}  // namespace
