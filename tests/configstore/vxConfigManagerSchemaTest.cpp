// The table definitions shipped with the store: both layouts on both
// databases, the table name put in, the one collation of key names whatever
// the database's own default, and a store file that two processes can share.
#include <gtest/gtest.h>

#include "support/vxRaisedMessage.h"
#include "tests/configstore/vxConfigStoreFixture.h"

namespace {

using namespace vxStoreTest;

TEST(ConfigSchema, TableNamesArePlainIdentifiers) {
  for (const char16_t* good : {u"vx_configuration", u"_x", u"T1", u"a"}) EXPECT_TRUE(vxConfigManagerSchema::IsTableName(good));
  for (const char16_t* bad : {u"", u"1t", u"a b", u"t;drop", u"\"t\"", u"s.t", u"é"})
    EXPECT_FALSE(vxConfigManagerSchema::IsTableName(bad)) << WideToUtf8(bad);
  EXPECT_FALSE(vxConfigManagerSchema::IsTableName(ustring(64, u'x')));
  EXPECT_THROW(vxConfigManagerSchema::TableDefinition(vxData::TDataProvider::SQLite, TST_V2, u"x;y"), Exception);
  const ustring text = vxConfigManagerSchema::TableDefinition(vxData::TDataProvider::PostgreSQL, TST_V1, u"cfg");
  EXPECT_NE(text.find(u"CREATE TABLE cfg ("), ustring::npos);
  EXPECT_NE(text.find(u"cfg_names ON cfg"), ustring::npos);
  EXPECT_EQ(text.find(u"vx_configuration"), ustring::npos);
  EXPECT_EQ(text.find(u"CHANGEDATE"), ustring::npos);
}

class ConfigSchema : public StoreTest {
 protected:
  bool CreatesTable() const override { return false; }
};

TEST_P(ConfigSchema, BothLayoutsUnderAnyNameAreWhatTheProbeTellsApart) {
  Database().CreateTable(TST_V2, u"cfg_two");
  Database().CreateTable(TST_V1, u"cfg_one");
  auto two = OpenStore(false, u"cfg_two");
  auto one = OpenStore(false, u"cfg_one");
  EXPECT_EQ(two->TableStructureType, TST_V2);
  EXPECT_EQ(one->TableStructureType, TST_V1);
  EXPECT_EQ(one->Message.Get(), u"");
  for (auto* store : {two.get(), one.get()}) {
    ASSERT_TRUE(store->SetConfigValue(u"/x/y", u"v", Variant(1))) << WideToUtf8(store->Message.Get());
    EXPECT_EQ(store->GetConfigValue(u"/x/y", u"v", Variant(0), false).AsInteger(), 1);
  }
  // An existing table is reported and left as it is.
  const std::string message = vxTest::RaisedMessage([&] { Database().CreateTable(TST_V2, u"cfg_two"); });
  EXPECT_NE(message.find("already exists"), std::string::npos) << message;
  EXPECT_EQ(two->GetConfigValue(u"/x/y", u"v", Variant(0), false).AsInteger(), 1);
}

// A database of the shared PostgreSQL server made with Options (after its
// name), dropped at the end.
class TOwnDatabase {
 public:
  TOwnDatabase(const vxTest::TPostgresServer& Server, const std::string& Kind, const ustring& Options)
      : FServer(Server) {
    FName = "vx" + Kind + "_" + std::to_string(::getpid());
    TADOConnection admin(FServer.ConnectionString());
    admin.Execute(u"DROP DATABASE IF EXISTS " + Utf8ToWide(FName) + u" WITH (FORCE)");
    admin.Execute(u"CREATE DATABASE " + Utf8ToWide(FName) + u" " + Options);
  }
  ~TOwnDatabase() {
    try {
      TADOConnection admin(FServer.ConnectionString());
      admin.Execute(u"DROP DATABASE IF EXISTS " + Utf8ToWide(FName) + u" WITH (FORCE)");
    } catch (const Exception&) {
    }
  }
  ustring ConnectionString() const { return FServer.ConnectionString(FName); }

 private:
  const vxTest::TPostgresServer& FServer;
  std::string FName;
};

TEST_P(ConfigSchema, KeyNamesCompareByCodePointWhateverTheDatabaseDefault) {
  ustring connection = Database().ConnectionString();
  std::unique_ptr<TOwnDatabase> icu;
  if (GetParam() == TBackend::PostgreSQL) {
    std::string why;
    // Its own default collation is ICU's root collation (which sorts "a"
    // before "B").
    icu = std::make_unique<TOwnDatabase>(*vxTest::TPostgresServer::Shared(why), "icu",
                                         u"TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'und' LOCALE 'C'");
    connection = icu->ConnectionString();
    TADOConnection check(connection);
    // The premise: this database's own comparison is not by code point.
    ASSERT_TRUE(check.Session().Query(u"SELECT 'a' < 'B'", {}, 10).Rows.at(0).at(0).AsBoolean());
  }
  vxConfigManagerSchema::CreateTable(connection, TST_V2, u"vx_configuration");
  TvxConfigManager store(false, connection, u"vx_configuration");
  for (const char16_t* name : {u"b", u"a", u"B", u"A", u"é", u"E"})
    ASSERT_TRUE(store.SetConfigValue(u"/names", name, Variant(0))) << WideToUtf8(store.Message.Get());
  EXPECT_EQ(store.GetConfigValue(u"/names", u"e", Variant(u"none"), false).AsString(), u"none");
  TADOConnection look(connection);
  const auto rows = look.Session().Query(
      u"SELECT KEYNAME FROM vx_configuration WHERE PARENTID = :P ORDER BY KEYNAME",
      {{u"P", Variant(store.GetParentTreeId(u"/names", false, false).WideStr())}}, 10);
  std::vector<ustring> names;
  for (const auto& row : rows.Rows) names.push_back(row[0].AsString());
  EXPECT_EQ(names, (std::vector<ustring>{u"A", u"B", u"E", u"a", u"b", u"é"}));
  EXPECT_EQ(look.Session().Query(u"SELECT COUNT(*) FROM vx_configuration WHERE KEYNAME = 'a'", {}, 10).Rows[0][0].AsInteger(), 1);
}

// In a database that stores bytes as given (SQL_ASCII), a write through a
// cached key whose node another store renamed goes where the table has the
// key, also where the names' lengths in characters and in bytes would let
// two paths read alike ("é1" + "😀😀😀é" and "é" + "1" ...).
TEST(ConfigSchemaPostgreSQL, ACachedWriteGoesWhereTheTableHasTheKeyInADatabaseOfBytes) {
  std::string why;
  const vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(why);
  if (server == nullptr) GTEST_SKIP() << why;
  const TOwnDatabase bytes(*server, "ascii", u"TEMPLATE template0 ENCODING 'SQL_ASCII' LOCALE 'C'");
  vxConfigManagerSchema::CreateTable(bytes.ConnectionString(), TST_V2, u"vx_configuration");
  TvxConfigManager cached(false, bytes.ConnectionString(), u"vx_configuration");
  TvxConfigManager another(false, bytes.ConnectionString(), u"vx_configuration");
  const ustring key = u"/T/\u00e91/\U0001F600\U0001F600\U0001F600\u00e9";
  ASSERT_TRUE(cached.SetConfigValue(key, u"X", Variant(1))) << WideToUtf8(cached.Message.Get());
  ASSERT_TRUE(another.RenameKey(u"/T/\u00e91", u"\u00e9")) << WideToUtf8(another.Message.Get());
  ASSERT_TRUE(cached.SetConfigValue(key, u"X", Variant(2))) << WideToUtf8(cached.Message.Get());
  EXPECT_EQ(another.GetConfigValue(u"/T/\u00e9/\U0001F600\U0001F600\U0001F600\u00e9", u"X", Variant(0), false).AsInteger(), 1);
  EXPECT_EQ(another.GetConfigValue(key, u"X", Variant(0), false).AsInteger(), 2);
}

// Another client renames a cached node to a name in bytes that are no
// UTF-8 (the database takes them as given): the cached write walks anew
// and makes the key's node, as a store that never cached it does.
TEST(ConfigSchemaPostgreSQL, ACachedWriteThroughANodeRenamedToBytesThatAreNoUtf8MakesTheKeyAnew) {
  std::string why;
  const vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(why);
  if (server == nullptr) GTEST_SKIP() << why;
  const TOwnDatabase bytes(*server, "asciibad", u"TEMPLATE template0 ENCODING 'SQL_ASCII' LOCALE 'C'");
  vxConfigManagerSchema::CreateTable(bytes.ConnectionString(), TST_V2, u"vx_configuration");
  TvxConfigManager cached(false, bytes.ConnectionString(), u"vx_configuration");
  ASSERT_TRUE(cached.SetConfigValue(u"/T/A/B", u"X", Variant(1))) << WideToUtf8(cached.Message.Get());
  TADOConnection other(bytes.ConnectionString());
  other.Execute(u"UPDATE vx_configuration SET KEYNAME = E'\\xE9' WHERE KEYNAME = 'A'");
  ASSERT_TRUE(cached.SetConfigValue(u"/T/A/B", u"X", Variant(2))) << WideToUtf8(cached.Message.Get());
  EXPECT_EQ(cached.GetConfigValue(u"/T/A/B", u"X", Variant(0), false).AsInteger(), 2);
  EXPECT_TRUE(cached.DeleteConfigTree(u"/T/A")) << WideToUtf8(cached.Message.Get());
  EXPECT_EQ(other.Session().Query(u"SELECT COUNT(*) FROM vx_configuration WHERE KEYVALUE = '1'", {}, 10).Rows[0][0].AsInteger(), 1);
}

// A SQLite file whose text is UTF-16 (chosen before its first table): a
// cached node is found standing at its key, and a delete deletes.
TEST(ConfigSchemaSQLite, KeysOfAFileInUtf16AreFoundAndDeleted) {
  const TTestTempDir folder{"vxutf16"};
  const ustring connection = u"Provider=SQLite;Data Source=" + folder.WideFile("utf16.db");
  {
    TADOConnection make(connection);
    make.Execute(u"PRAGMA encoding = 'UTF-16le'");
    make.Execute(u"CREATE TABLE t (x)");
    make.Execute(u"DROP TABLE t");
    EXPECT_EQ(make.Session().Query(u"PRAGMA encoding", {}, 10).Rows[0][0].AsString(), u"UTF-16le");
  }
  vxConfigManagerSchema::CreateTable(connection, TST_V2, u"vx_configuration");
  for (const bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "cached" : "uncached");
    TvxConfigManager store(false, connection, u"vx_configuration");
    store.CacheEnabled = cache;
    const ustring key = u"/T/\u00e9\U0001F600/B";
    ASSERT_TRUE(store.SetConfigValue(key, u"x", Variant(1))) << WideToUtf8(store.Message.Get());
    ASSERT_TRUE(store.SetConfigValue(key, u"x", Variant(2))) << WideToUtf8(store.Message.Get());
    EXPECT_EQ(store.GetConfigValue(key, u"x", Variant(0), false).AsInteger(), 2);
    EXPECT_TRUE(store.DeleteConfigTree(u"/T/\u00e9\U0001F600")) << WideToUtf8(store.Message.Get());
    EXPECT_FALSE(store.NodeExists(key, false));
  }
}

TEST(ConfigSchemaSQLite, TheStoreFileLogsAheadSoProcessesShareIt) {
  std::string why;
  TStoreDatabase database(TBackend::SQLite, why);
  database.CreateTable();
  EXPECT_EQ(database.Row(u"PRAGMA journal_mode")[0], u"wal");
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigSchema, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL), BackendName);

}  // namespace
