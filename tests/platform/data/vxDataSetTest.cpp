// The data layer against real databases: every data-set case runs once on a
// SQLite file and once on a throw-away PostgreSQL server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/base/vxCodePage.h"
#include "platform/data/vxDataSet.h"
#include "platform/text/vxCaseMap.h"
#include "platform/time/vxDateUtils.h"
#include "support/vxPostgresServer.h"
#include "support/vxTestTempDir.h"

namespace {

using vxData::TFieldKind;

TEST(DataConnectionString, PairsAreTrimmedUnquotedAndFoundWithoutRegardToCase) {
  const auto pairs = vxData::ParseConnectionString(
      u" Provider = SQLite.1 ;Data Source=\"/tmp/a;b.db\"; Password='it''s' ;;junk; Empty=");
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(vxData::ConnectionValue(pairs, u"PROVIDER"), u"SQLite.1");
  EXPECT_EQ(vxData::ConnectionValue(pairs, u"data source"), u"/tmp/a;b.db");
  EXPECT_EQ(vxData::ConnectionValue(pairs, u"Password"), u"it's");
  EXPECT_EQ(vxData::ConnectionValue(pairs, u"Empty"), u"");
  EXPECT_EQ(vxData::ProviderOf(pairs), vxData::TDataProvider::SQLite);
  EXPECT_EQ(vxData::ProviderOf(vxData::ParseConnectionString(u"Provider=PostgreSQL")),
            vxData::TDataProvider::PostgreSQL);
  EXPECT_THROW(vxData::ProviderOf(vxData::ParseConnectionString(u"Provider=SQLOLEDB.1;Data Source=x")),
               EDatabaseError);
}

TEST(DataParameters, MarksOutsideLiteralsCommentsAndCasts) {
  struct Case {
    const char16_t* Sql;
    std::vector<ustring> Names;
  } cases[] = {
      {u"SELECT * FROM t WHERE a = :A AND b = :b_2", {u"A", u"b_2"}},
      {u"SELECT ':NOPE', \":ALSO\" FROM t WHERE x = :X", {u"X"}},
      {u"SELECT 'it''s :NOPE' , :Y", {u"Y"}},
      {u"SELECT x::text, :Z -- :COMMENT\n FROM t /* :BLOCK */", {u"Z"}},
      {u"SELECT :A, :A", {u"A", u"A"}},
      {u"SELECT 10:30", {u"30"}},
      {u"SELECT 'unclosed :P", {}},
  };
  for (const auto& c : cases) {
    std::vector<ustring> names;
    for (const auto& m : vxData::ScanParameters(c.Sql)) names.push_back(m.Name);
    EXPECT_EQ(names, c.Names) << WideToUtf8(c.Sql);
  }
}

TEST(DataStorageText, DatesWriteSortableTextAndReadBack) {
  const TDateTime value = vxRuntime::EncodeDateTime(2024, 2, 29, 23, 59, 58, 7);
  EXPECT_EQ(vxData::DateTimeToStorageText(value), "2024-02-29 23:59:58.007");
  TDateTime back = 0;
  ASSERT_TRUE(vxData::StorageTextToDateTime("2024-02-29 23:59:58.007", back));
  EXPECT_EQ(vxData::DateTimeToStorageText(back), "2024-02-29 23:59:58.007");
  ASSERT_TRUE(vxData::StorageTextToDateTime("2024-02-29T23:59:58.0071234+01", back));
  EXPECT_EQ(vxData::DateTimeToStorageText(back), "2024-02-29 23:59:58.007");
  ASSERT_TRUE(vxData::StorageTextToDateTime("2001-01-02", back));
  EXPECT_EQ(vxData::DateTimeToStorageText(back), "2001-01-02 00:00:00.000");
  for (const char* bad : {"", "2024-02-30", "2024-13-01 00:00", "20240101", "2024-01-01 1:00", "2024-01-01 x"})
    EXPECT_FALSE(vxData::StorageTextToDateTime(bad, back)) << bad;
}

TEST(DataConvert, ValuesTakeTheirColumnsKindOrRaise) {
  EXPECT_EQ(vxData::ConvertForKind(Variant(u"42"), TFieldKind::Integer).AsInteger(), 42);
  EXPECT_THROW(vxData::ConvertForKind(Variant(u"forty"), TFieldKind::Integer), Exception);
  EXPECT_TRUE(vxData::ConvertForKind(Variant::Null(), TFieldKind::Integer).IsNull());
  EXPECT_EQ(vxData::ConvertForKind(Variant(u"2020-05-06 07:08:09.010"), TFieldKind::DateTime).VarType(), varDate);
  EXPECT_EQ(vxData::ConvertForKind(Variant(7), TFieldKind::Text).AsString(), u"7");
}

// --- The same cases on both databases ----------------------------------------

enum class Backend { SQLite, PostgreSQL };

class DataSetTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::SQLite) {
      FConnectionString = u"Provider=SQLite;Data Source=" + FFolder.WideFile("test.db");
      FBlobType = u"BLOB";
      FBoolType = u"BOOLEAN";
      FDateType = u"TIMESTAMP";
    } else {
      std::string why;
      vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(why);
      if (!server) GTEST_SKIP() << why;
      FDatabase = std::make_unique<vxTest::TPostgresDatabase>(*server);
      FConnectionString = FDatabase->ConnectionString();
      FBlobType = u"BYTEA";
      FBoolType = u"BOOLEAN";
      FDateType = u"TIMESTAMP";
    }
    FConnection.SetConnectionString(FConnectionString);
  }

  void CreateDocs() {
    FConnection.Execute(u"CREATE TABLE docs (ID INTEGER PRIMARY KEY, NAME VARCHAR(100), AMOUNT DOUBLE PRECISION, "
                        u"CREATED " + FDateType + u", DONE " + FBoolType + u", DATA " + FBlobType + u")");
  }

  void Open(TADODataSet& Set, const ustring& Sql) {
    Set.SetConnectionString(FConnectionString);
    Set.SetCommandText(Sql);
    Set.Open();
  }

  TTestTempDir FFolder;
  std::unique_ptr<vxTest::TPostgresDatabase> FDatabase;
  ustring FConnectionString, FBlobType, FBoolType, FDateType;
  TADOConnection FConnection;
};

TEST_P(DataSetTest, AppendEditPostAndReadBackEveryKindOfValue) {
  CreateDocs();
  const TDateTime created = vxRuntime::EncodeDateTime(2023, 12, 31, 23, 59, 59, 123);
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  {
    TADODataSet set;
    Open(set, u"SELECT * FROM docs");
    EXPECT_EQ(set.RecordCount(), 0);
    EXPECT_TRUE(set.Eof());
    set.Append();
    set.FieldByName(u"id").SetAsInteger(1);
    set.FieldByName(u"Name").SetAsString(u"Müller \"quoted\" 'single' \U0001F600");
    set.FieldByName(u"AMOUNT").SetAsFloat(1234.5);
    set.FieldByName(u"created").SetAsDateTime(created);
    set.FieldByName(u"done").SetAsBoolean(true);
    set.FieldByName(u"data").SetValue(Variant::ByteArray(bytes));
    set.Post();
    set.Append();
    set.FieldByName(u"ID").SetAsInteger(2);  // everything else NULL
    set.Post();
    EXPECT_EQ(set.RecordCount(), 2);
  }
  TADODataSet set;
  Open(set, u"SELECT * FROM docs ORDER BY ID");
  ASSERT_EQ(set.RecordCount(), 2);
  EXPECT_EQ(set.FieldByName(u"NAME").AsString(), u"Müller \"quoted\" 'single' \U0001F600");
  EXPECT_DOUBLE_EQ(set.FieldByName(u"AMOUNT").AsFloat(), 1234.5);
  EXPECT_EQ(vxData::DateTimeToStorageText(set.FieldByName(u"CREATED").AsDateTime()), "2023-12-31 23:59:59.123");
  EXPECT_TRUE(set.FieldByName(u"DONE").AsBoolean());
  EXPECT_EQ(set.FieldByName(u"DATA").Value().Bytes(), bytes);
  set.Next();
  EXPECT_TRUE(set.FieldByName(u"NAME").IsNull());
  EXPECT_EQ(set.FieldByName(u"NAME").AsString(), u"");
  EXPECT_EQ(set.FieldByName(u"AMOUNT").AsInteger(), 0);
  EXPECT_FALSE(set.FieldByName(u"DONE").AsBoolean());

  set.Edit();
  set.FieldByName(u"NAME").SetAsString(u"second");
  set.Post();
  set.First();
  set.Delete();
  TADODataSet check;
  Open(check, u"SELECT ID, NAME FROM docs");
  ASSERT_EQ(check.RecordCount(), 1);
  EXPECT_EQ(check.FieldByName(u"ID").AsInteger(), 2);
  EXPECT_EQ(check.FieldByName(u"NAME").AsString(), u"second");
}

TEST_P(DataSetTest, EmptyResultsKeepTheirColumnsAndUnknownFieldsAreReported) {
  CreateDocs();
  TADODataSet set;
  Open(set, u"SELECT ID, NAME FROM docs WHERE ID < 0");
  EXPECT_TRUE(set.Eof());
  EXPECT_TRUE(set.Bof());
  ASSERT_EQ(set.FieldCount(), 2);
  EXPECT_EQ(vxCaseMap::Upper(set.Fields(1).FieldName()), u"NAME");
  EXPECT_NE(set.FindField(u"name"), nullptr);
  try {
    set.FieldByName(u"MISSING");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Field 'MISSING' not found");
  }
  EXPECT_THROW(set.Edit(), EDatabaseError);
}

TEST_P(DataSetTest, ParametersOfEveryTypeAndNullsBindAndCompare) {
  CreateDocs();
  TADOCommand insert;
  insert.SetConnectionString(FConnectionString);
  insert.SetCommandText(u"INSERT INTO docs (ID, NAME, AMOUNT, CREATED, DONE) VALUES (:ID, :NAME, :AMOUNT, :CREATED, :DONE)");
  ASSERT_EQ(insert.Parameters().Count(), 5);
  for (int i = 1; i <= 3; ++i) {
    insert.Parameters().ParamByName(u"id").Value = Variant(i);
    insert.Parameters().ParamByName(u"NAME").Value = i == 3 ? Variant::Null() : Variant(u"n'" + Utf8ToWide(std::to_string(i)));
    insert.Parameters().ParamByName(u"AMOUNT").Value = Variant(i * 1.25);
    insert.Parameters().ParamByName(u"CREATED").Value = Variant::FromDate(vxRuntime::EncodeDate(2020, 1, i));
    insert.Parameters().ParamByName(u"DONE").Value = Variant(i % 2 == 1);
    EXPECT_EQ(insert.Execute(), 1);
  }
  TADODataSet set;
  set.SetConnectionString(FConnectionString);
  set.SetCommandText(u"SELECT ID FROM docs WHERE CREATED >= :FROM AND AMOUNT > :MIN AND NAME = :NAME");
  set.Parameters().ParamByName(u"FROM").Value = Variant::FromDate(vxRuntime::EncodeDate(2020, 1, 2));
  set.Parameters().ParamByName(u"MIN").Value = Variant(1.0);
  set.Parameters().ParamByName(u"NAME").Value = Variant(u"n'2");
  set.Open();
  ASSERT_EQ(set.RecordCount(), 1);
  EXPECT_EQ(set.FieldByName(u"ID").AsInteger(), 2);

  set.Close();
  set.SetCommandText(u"SELECT ID FROM docs WHERE NAME IS NULL AND DONE = :DONE");
  set.Parameters().ParamByName(u"DONE").Value = Variant(true);
  set.Open();
  ASSERT_EQ(set.RecordCount(), 1);
  EXPECT_EQ(set.FieldByName(u"ID").AsInteger(), 3);
  EXPECT_THROW(set.Parameters().ParamByName(u"NONE"), EDatabaseError);
}

// The bytes a value of a binary column holds: a byte array, nothing else.
std::string StoredBytes(const Variant& Value) {
  EXPECT_TRUE(Value.IsArray()) << WideToUtf8(Value.AsString());
  return Value.IsArray() ? Value.Bytes() : std::string();
}

TEST_P(DataSetTest, ParametersAreNeverCutAtANulNorSentThroughTheCodePageIntoBinaryColumns) {
  FConnection.Execute(u"CREATE TABLE raw (ID INTEGER, T VARCHAR(20), DATA " + FBlobType + u")");
  TADOCommand insert;
  insert.SetConnectionString(FConnectionString);
  insert.SetCommandText(u"INSERT INTO raw (ID, DATA) VALUES (:ID, :DATA)");
  const std::string bytes("\x80\xFF\x00\x01\\x", 6);
  insert.Parameters().ParamByName(u"ID").Value = Variant(1);
  insert.Parameters().ParamByName(u"DATA").Value = Variant(bytes);  // an 8-bit string
  EXPECT_EQ(insert.Execute(), 1);
  const ustring nul(u"a\0b", 3);
  insert.Parameters().ParamByName(u"ID").Value = Variant(2);
  insert.Parameters().ParamByName(u"DATA").Value = Variant(nul);
  EXPECT_EQ(insert.Execute(), 1);

  TADODataSet set;
  Open(set, u"SELECT DATA FROM raw ORDER BY ID");
  ASSERT_EQ(set.RecordCount(), 2);
  EXPECT_EQ(StoredBytes(set.Fields(0).Value()), bytes);
  set.Next();
  EXPECT_EQ(StoredBytes(set.Fields(0).Value()), std::string("a\0b", 3));
  set.Close();
  set.SetCommandText(GetParam() == Backend::PostgreSQL ? u"SELECT encode(DATA, 'hex') FROM raw WHERE ID = 1"
                                                       : u"SELECT lower(hex(DATA)) || typeof(DATA) FROM raw WHERE ID = 1");
  set.Open();
  EXPECT_EQ(set.Fields(0).AsString(), GetParam() == Backend::PostgreSQL ? u"80ff00015c78" : u"80ff00015c78blob");

  // A text column: SQLite keeps the NUL, PostgreSQL cannot hold one and says so.
  TADOCommand text;
  text.SetConnectionString(FConnectionString);
  text.SetCommandText(u"INSERT INTO raw (ID, T) VALUES (3, :T)");
  text.Parameters().ParamByName(u"T").Value = Variant(nul);
  if (GetParam() == Backend::SQLite) {
    EXPECT_EQ(text.Execute(), 1);
    TADODataSet check;
    Open(check, u"SELECT T FROM raw WHERE ID = 3");
    EXPECT_EQ(check.Fields(0).AsString(), nul);
  } else {
    try {
      text.Execute();
      FAIL() << "a NUL went into a text column";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(u"NUL"), ustring::npos) << WideToUtf8(e.Message());
    }
    TADODataSet check;
    Open(check, u"SELECT COUNT(*) FROM raw WHERE ID = 3");
    EXPECT_EQ(check.Fields(0).AsInteger(), 0);
  }
}

// An 8-bit string is bytes wherever the statement stores it into a binary
// column (inserted, updated, set through a copy) and text in the system code
// page wherever it goes into a text column, even within one statement.
// A text handed over as UTF-8 goes in as it stands: into a text column its
// characters (backslashes too), into a binary column its bytes; a NUL,
// which no PostgreSQL text holds, is refused there.
TEST_P(DataSetTest, AUtf8TextParameterGoesInAsItStands) {
  FConnection.Execute(u"CREATE TABLE texts (ID INTEGER, T VARCHAR(40), DATA " + FBlobType + u")");
  vxData::TDataConnection& session = FConnection.Session();
  const std::string text = "a\\b \xC3\xA4 \xF0\x9F\x98\x80 '\"", bytes("x\\\x00y", 4);
  EXPECT_EQ(session.Execute(u"INSERT INTO texts (ID, T, DATA) VALUES (1, :T, :DATA)",
                            {{u"T", Variant(), &text}, {u"DATA", Variant(), &bytes}}, 5),
            1);
  const vxData::TDataResult read = session.Query(u"SELECT T, DATA FROM texts WHERE T = :T", {{u"T", Variant(), &text}}, 5);
  ASSERT_EQ(read.Rows.size(), 1u);
  EXPECT_EQ(WideToUtf8(read.Rows[0][0].AsString()), text);
  EXPECT_EQ(StoredBytes(read.Rows[0][1]), bytes);
  const std::string nul("a\0b", 3);
  if (GetParam() == Backend::PostgreSQL) {
    EXPECT_THROW(session.Execute(u"INSERT INTO texts (ID, T) VALUES (2, :T)", {{u"T", Variant(), &nul}}, 5),
                 EDatabaseError);
  }
}

TEST_P(DataSetTest, AnEightBitStringIsBytesInABinaryColumnAndCodePageTextInATextColumn) {
  FConnection.Execute(u"CREATE TABLE mixed (ID INTEGER PRIMARY KEY, T VARCHAR(20) CHECK (T <> 'no'), DATA " +
                      FBlobType + u", OTHER " + FBlobType + u")");
  const std::string bytes("\x80\xFF\x00\x01", 4);
  const std::string ascii("plain");
  const Variant eightBit{bytes};
  const Variant euro{std::string("\x80")};
  struct Step {
    const char16_t* Sql;
    vxData::TDataParams Params;
  } steps[] = {
      {u"INSERT INTO mixed (ID, T, DATA) VALUES (1, :T, :B)", {{u"T", euro}, {u"B", eightBit}}},
      {u"INSERT INTO mixed (ID, T, DATA) VALUES (2, :T, :B)", {{u"T", euro}, {u"B", Variant(ascii)}}},
      {u"INSERT INTO mixed (ID, DATA) SELECT 3, :B", {{u"B", eightBit}}},
      {u"INSERT INTO mixed (ID, DATA) VALUES (4, NULL)", {}},
      {u"UPDATE mixed SET DATA = :B, T = :T WHERE ID = 4", {{u"B", eightBit}, {u"T", euro}}},
      {u"UPDATE mixed SET OTHER = :B WHERE ID = 1", {{u"B", eightBit}}},
  };
  for (const Step& step : steps) FConnection.Execute(step.Sql, step.Params);

  TADODataSet set;
  Open(set, u"SELECT ID, T, DATA, OTHER FROM mixed ORDER BY ID");
  ASSERT_EQ(set.RecordCount(), 4);
  for (int id = 1; id <= 4; ++id, set.Next()) {
    SCOPED_TRACE(id);
    EXPECT_EQ(StoredBytes(set.FieldByName(u"DATA").Value()), id == 2 ? ascii : bytes);
    if (id != 3) {
      EXPECT_EQ(set.FieldByName(u"T").AsString(), u"\u20AC");
    }
  }
  set.First();
  EXPECT_EQ(StoredBytes(set.FieldByName(u"OTHER").Value()), bytes);

  // A comparison with the stored bytes finds the row.
  TADODataSet found;
  found.SetConnectionString(FConnectionString);
  found.SetCommandText(u"SELECT COUNT(*) FROM mixed WHERE DATA = :B");
  found.Parameters().ParamByName(u"B").Value = Variant::ByteArray(bytes);
  found.Open();
  EXPECT_EQ(found.Fields(0).AsInteger(), 3);
}

TEST_P(DataSetTest, ATextWithALoneSurrogateIsRefusedNotReplaced) {
  FConnection.Execute(u"CREATE TABLE lone (T VARCHAR(20))");
  TADOCommand insert;
  insert.SetConnectionString(FConnectionString);
  insert.SetCommandText(u"INSERT INTO lone (T) VALUES (:T)");
  for (const ustring& text : {ustring(u"a") + char16_t(0xD800), ustring(1, char16_t(0xDC00)) + u"b"}) {
    insert.Parameters().ParamByName(u"T").Value = Variant(text);
    EXPECT_THROW(insert.Execute(), EDatabaseError);
  }
  insert.Parameters().ParamByName(u"T").Value = Variant(u"pair \U0001F600");
  EXPECT_EQ(insert.Execute(), 1);
  TADODataSet check;
  Open(check, u"SELECT T FROM lone");
  ASSERT_EQ(check.RecordCount(), 1);
  EXPECT_EQ(check.Fields(0).AsString(), u"pair \U0001F600");
}

TEST_P(DataSetTest, AValueThatDoesNotFitFailsWhenAssignedAndWritesNothing) {
  CreateDocs();
  TADODataSet set;
  Open(set, u"SELECT * FROM docs");
  set.Append();
  EXPECT_THROW(set.FieldByName(u"ID").SetAsString(u"not a number"), Exception);
  EXPECT_THROW(set.FieldByName(u"CREATED").SetAsString(u"never"), Exception);
  set.Cancel();
  EXPECT_THROW(set.FieldByName(u"ID").SetAsInteger(1), EDatabaseError);  // not in edit mode
  TADODataSet check;
  Open(check, u"SELECT * FROM docs");
  EXPECT_EQ(check.RecordCount(), 0);
}

// A row that would give a unique key twice is refused as such (the caller
// may tell the name taken from any other failure), through the primary key
// and through a unique index, with and without parameters; another
// failure is not.
TEST_P(DataSetTest, ARowGivingAUniqueKeyTwiceIsRefusedAsADuplicateKey) {
  FConnection.Execute(u"CREATE TABLE names (ID INTEGER PRIMARY KEY, NAME VARCHAR(10) NOT NULL)");
  FConnection.Execute(u"CREATE UNIQUE INDEX names_name ON names (NAME)");
  FConnection.Execute(u"INSERT INTO names (ID, NAME) VALUES (1, 'a')");
  EXPECT_THROW(FConnection.Execute(u"INSERT INTO names (ID, NAME) VALUES (1, 'b')"), EDatabaseDuplicateKey);
  EXPECT_THROW(FConnection.Execute(u"INSERT INTO names (ID, NAME) VALUES (:ID, :NAME)",
                                   {{u"ID", Variant(2)}, {u"NAME", Variant(u"a")}}),
               EDatabaseDuplicateKey);
  FConnection.Execute(u"INSERT INTO names (ID, NAME) VALUES (2, 'b')");
  EXPECT_THROW(FConnection.Execute(u"UPDATE names SET NAME = :NAME WHERE ID = 2", {{u"NAME", Variant(u"a")}}),
               EDatabaseDuplicateKey);
  try {
    FConnection.Execute(u"INSERT INTO names (ID) VALUES (3)");
    FAIL() << "a row without its name was stored";
  } catch (const EDatabaseDuplicateKey&) {
    FAIL() << "a missing name taken for a duplicate key";
  } catch (const EDatabaseError&) {
  }
  EXPECT_EQ(FConnection.Session().Query(u"SELECT COUNT(*) FROM names", {}, 5).Rows.at(0).at(0).AsInteger(), 2);
}

TEST_P(DataSetTest, RowsWithoutKeyChangeOneAtATime) {
  FConnection.Execute(u"CREATE TABLE pairs (A INTEGER, B VARCHAR(10))");
  FConnection.Execute(u"INSERT INTO pairs (A, B) VALUES (1, 'x'), (1, 'x'), (2, NULL)");
  TADODataSet set;
  Open(set, u"SELECT A, B FROM pairs ORDER BY A");
  set.Edit();
  set.FieldByName(u"B").SetAsString(u"y");
  set.Post();
  set.Last();
  set.Edit();
  set.FieldByName(u"A").SetAsInteger(3);
  set.Post();  // a NULL original is found with IS NULL
  TADODataSet check;
  Open(check, u"SELECT A, B FROM pairs ORDER BY A, B");
  ASSERT_EQ(check.RecordCount(), 3);
  EXPECT_EQ(check.FieldByName(u"B").AsString(), u"x");
  check.Next();
  EXPECT_EQ(check.FieldByName(u"B").AsString(), u"y");
  check.Next();
  EXPECT_EQ(check.FieldByName(u"A").AsInteger(), 3);
}

TEST_P(DataSetTest, ATableWithIdButNoKeyIsUpdatedByIdAndJoinsAreReadOnly) {
  FConnection.Execute(u"CREATE TABLE node (ID INTEGER, NAME VARCHAR(10))");
  FConnection.Execute(u"INSERT INTO node (ID, NAME) VALUES (1, 'a'), (2, 'a')");
  TADODataSet set;
  Open(set, u"SELECT * FROM node WHERE ID = 2");
  set.Edit();
  set.FieldByName(u"NAME").SetAsString(u"b");
  set.Post();
  TADODataSet check;
  Open(check, u"SELECT NAME FROM node ORDER BY ID");
  EXPECT_EQ(check.FieldByName(u"NAME").AsString(), u"a");

  TADODataSet joined;
  Open(joined, u"SELECT n.ID, m.NAME FROM node n JOIN node m ON m.ID = n.ID");
  joined.Edit();
  joined.FieldByName(u"NAME").SetAsString(u"z");
  EXPECT_THROW(joined.Post(), EDatabaseError);
}

TEST_P(DataSetTest, CommandTimeOutEndsALongStatementAndTheSessionGoesOn) {
  TADOConnection connection(FConnectionString);
  connection.CommandTimeout = 1;
  const ustring slow = GetParam() == Backend::SQLite
                           ? u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"
                           : u"SELECT pg_sleep(30)";
  try {
    connection.Session().Query(slow, {}, 1);
    FAIL() << "no time-out";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"command time-out expired");
  }
  EXPECT_EQ(connection.Properties(u"Connection Status"), u"1");
}

// The command time-out bounds the database's work and the waits for it, not
// what a reader does with the rows it is handed: a reader slower than the
// time-out still gets every row (on PostgreSQL rows of 1 MB, so that the
// server waits for the reader and the reader for the server).
TEST_P(DataSetTest, ARowReaderSlowerThanTheCommandTimeOutGetsEveryRow) {
  struct TSlowReader final : vxData::TDataRowReader {
    std::chrono::milliseconds Pause{0};
    int Rows = 0;
    void Begin(const std::vector<vxData::TDataColumn>&) override {}
    void Row(const vxData::TDataRow&) override {
      std::this_thread::sleep_for(Pause);
      ++Rows;
    }
  } reader;
  const bool sqlite = GetParam() == Backend::SQLite;
  const int rows = sqlite ? 500 : 40;
  reader.Pause = std::chrono::milliseconds(sqlite ? 5 : 60);
  const ustring sql =
      sqlite ? u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < :N) SELECT x FROM c"
             : u"SELECT repeat('x', 1000000) || I AS T FROM generate_series(1, :N) AS G(I)";
  FConnection.Session().QueryRows(sql, {{u"N", Variant(rows)}}, 1, reader);
  EXPECT_EQ(reader.Rows, rows);
}

TEST_P(DataSetTest, VersionAndLimitWithOffsetRunOnBoth) {
  FConnection.Execute(u"CREATE TABLE n (V INTEGER)");
  FConnection.Execute(u"INSERT INTO n (V) VALUES (1), (2), (3), (4)");
  TADODataSet set;
  Open(set, u"SELECT VERSION()");
  EXPECT_FALSE(set.Fields(0).AsString().empty());
  set.Close();
  set.SetCommandText(u"SELECT V FROM n ORDER BY V LIMIT 1, 2");
  set.Open();
  ASSERT_EQ(set.RecordCount(), 2);
  EXPECT_EQ(set.Fields(0).AsInteger(), 2);
  set.SetCommandText(u"SELECT 'LIMIT 1, 2' AS T");
  set.Open();
  EXPECT_EQ(set.Fields(0).AsString(), u"LIMIT 1, 2");
}

// Rows taken one by one: the same values as a whole result, the text
// straight from the database for a text column only.
TEST_P(DataSetTest, RowsReadOneByOneGiveTheValuesOfTheResultAndTextsOnlyForTexts) {
  CreateDocs();
  FConnection.Execute(u"INSERT INTO docs (ID, NAME, AMOUNT, CREATED, DONE) VALUES "
                      u"(1, 'plain', 2.5, '2024-02-29 13:14:15', TRUE), (2, NULL, NULL, NULL, NULL), "
                      u"(3, 'gr\u00FC\u00DFe \u20AC', -1, '1999-12-31 00:00:00', FALSE)");
  struct TReader final : vxData::TDataRowReader {
    std::vector<vxData::TDataColumn> Columns;
    std::vector<std::vector<Variant>> Values;
    std::vector<std::vector<std::optional<std::string>>> Texts;
    std::vector<std::vector<std::optional<int64_t>>> Integers;
    void Begin(const std::vector<vxData::TDataColumn>& Given) override { Columns = Given; }
    void Row(const vxData::TDataRow& Row) override {
      auto& values = Values.emplace_back();
      auto& texts = Texts.emplace_back();
      auto& integers = Integers.emplace_back();
      for (size_t c = 0; c < Columns.size(); ++c) {
        values.push_back(Row.Value(c));
        std::string_view text;
        texts.push_back(Row.Text(c, text) ? std::optional<std::string>(text) : std::nullopt);
        int64_t number = 0;
        integers.push_back(Row.Integer(c, number) ? std::optional<int64_t>(number) : std::nullopt);
      }
    }
  } reader;
  const ustring sql = u"SELECT ID, NAME, AMOUNT, CREATED, DONE FROM docs ORDER BY ID";
  vxData::TDataConnection& session = FConnection.Session();
  session.QueryRows(sql, {}, 5, reader);
  const vxData::TDataResult whole = session.Query(sql, {}, 5);
  ASSERT_EQ(reader.Columns.size(), 5u);
  ASSERT_EQ(reader.Values.size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 5; ++c) {
      const Variant& one = reader.Values[r][c];
      const Variant& all = whole.Rows.at(r).at(c);
      EXPECT_EQ(one.VarType(), all.VarType()) << r << "," << c;
      if (!one.IsNull()) {
        EXPECT_EQ(one.AsString(), all.AsString()) << r << "," << c;
      }
      // Only a present NAME is a text; numbers, dates and truth values are not.
      const bool text = c == 1 && !one.IsNull();
      ASSERT_EQ(reader.Texts[r][c].has_value(), text) << r << "," << c;
      if (text) {
        EXPECT_EQ(*reader.Texts[r][c], WideToUtf8(one.AsString()));
      }
    }
  }
  EXPECT_EQ(*reader.Texts[2][1], "gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
  // The integers of an integer column; no text, date or Null is one.
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(reader.Integers[r][0], static_cast<int64_t>(r + 1)) << r;
    EXPECT_FALSE(reader.Integers[r][1].has_value()) << r;
    EXPECT_FALSE(reader.Integers[r][3].has_value()) << r;
  }
  for (size_t c = 1; c < 5; ++c) EXPECT_FALSE(reader.Integers[1][c].has_value()) << c;

  // An empty result still names its columns.
  TReader none;
  session.QueryRows(sql + u" LIMIT 0", {}, 5, none);
  EXPECT_EQ(none.Columns.size(), 5u);
  EXPECT_TRUE(none.Values.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, DataSetTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

// A SQLite file in rollback-journal mode (the store makes its files WAL,
// another program may turn them back), where a session that reads holds
// off a writer's commit and one that writes holds off readers: a wait for
// the other session ends with the command's time-out (the connection's
// where the command has none) and says so in the layer's words, never the
// database's; a reader that may not become a writer fails at once.
TEST(DataConnectionSQLite, AWaitForAnotherSessionsLockEndsWithTheCommandTimeOut) {
  TTestTempDir folder;
  const ustring connectionString = u"Provider=SQLite;Data Source=" + folder.WideFile("journal.db");
  TADOConnection admin(connectionString);
  ASSERT_EQ(admin.Session().Query(u"PRAGMA journal_mode=DELETE", {}, 5).Rows.at(0).at(0).AsString(), u"delete");
  admin.Execute(u"CREATE TABLE rows (ID INTEGER PRIMARY KEY, V INTEGER)");
  admin.Execute(u"INSERT INTO rows (ID, V) VALUES (1, 0)");
  const ustring write = u"UPDATE rows SET V = V + 1 WHERE ID = :ID";
  const ustring read = u"SELECT V FROM rows WHERE ID = :ID";
  const vxData::TDataParams row = {{u"ID", Variant(1)}};
  struct TCase {
    const char* Name;
    const char16_t* Hold;  // what the other session holds, after BEGIN
    bool Writes;           // whether the waiting session writes
    int32_t CommandTimeout, ConnectionTimeout;
    const char16_t* Message;
  } cases[] = {
      {"a writer past its command time-out", u"SELECT V FROM rows", true, 1, 60, u"command time-out expired"},
      {"a writer without one, past the connection's", u"SELECT V FROM rows", true, 0, 1, u"command time-out expired"},
      {"a reader past its command time-out", u"UPDATE rows SET V = 5", false, 1, 60, u"command time-out expired"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TADOConnection holder(connectionString), waiter(connectionString);
    waiter.ConnectionTimeout = c.ConnectionTimeout;
    holder.Execute(c.Writes ? u"BEGIN" : u"BEGIN EXCLUSIVE");
    holder.Execute(c.Hold);
    const auto start = std::chrono::steady_clock::now();
    try {
      if (c.Writes)
        waiter.Session().Execute(write, row, c.CommandTimeout, nullptr);
      else
        waiter.Session().Query(read, row, c.CommandTimeout);
      ADD_FAILURE() << "no wait";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    // Ended by the time-out it was given, not by another.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    holder.Execute(u"ROLLBACK");
    // Once the other session lets go the same session goes on.
    EXPECT_EQ(waiter.Session().Execute(write, row, c.CommandTimeout, nullptr), 1);
  }

  // A session that read in its transaction cannot write while another one
  // is about to: waiting would not help, it is refused at once.
  TADOConnection reader(connectionString), writer(connectionString);
  reader.Execute(u"BEGIN");
  reader.Session().Query(read, row, 5);
  writer.Execute(u"BEGIN IMMEDIATE");
  try {
    reader.Session().Execute(write, row, 60, nullptr);
    ADD_FAILURE() << "the reader wrote";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"the statement failed (another session's change of the database stands in the way)");
  }
  reader.Execute(u"ROLLBACK");
  writer.Execute(u"COMMIT");
}

// A fresh database of the shared throw-away PostgreSQL server for each case.
class DataConnectionPostgreSQL : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(why);
    if (!server) GTEST_SKIP() << why;
    FDatabase = std::make_unique<vxTest::TPostgresDatabase>(*server);
  }
  ustring ConnectionString() const { return FDatabase->ConnectionString(); }

 private:
  std::unique_ptr<vxTest::TPostgresDatabase> FDatabase;
};

TEST_F(DataConnectionPostgreSQL, ALostSessionReportsUntilReconnected) {
  TADOConnection victim(ConnectionString());
  victim.Open();
  EXPECT_EQ(victim.Properties(u"Connection Status"), u"1");
  // A statement with parameters, which the session keeps prepared.
  const auto twice = [&] {
    return victim.Session().Query(u"SELECT 2 * :N AS R", {{u"N", Variant(21)}}, 5).Rows.at(0).at(0).AsInteger();
  };
  EXPECT_EQ(twice(), 42);
  const vxData::TDataResult pid = victim.Session().Query(u"SELECT pg_backend_pid()", {}, 5);
  TADOConnection killer(ConnectionString());
  killer.Execute(u"SELECT pg_terminate_backend(:P)", {{u"P", pid.Rows[0][0]}});
  EXPECT_EQ(victim.Properties(u"Connection Status"), u"0");
  EXPECT_THROW(victim.Execute(u"SELECT 1"), EDatabaseError);
  EXPECT_THROW(twice(), EDatabaseError);
  victim.Close();
  victim.Open();
  EXPECT_EQ(victim.Properties(u"Connection Status"), u"1");
  // The new session prepares it anew.
  EXPECT_EQ(twice(), 42);
}

// A number column's text is read as its kind: 32-bit integers (SMALLINT,
// INTEGER, OID in range) as such, BIGINT and larger OIDs in 64 bits,
// REAL, DOUBLE PRECISION and NUMERIC as doubles; what no double holds (NaN,
// the infinities, a NUMERIC beyond the range) stays text. The count of
// rows a statement changed is read from the server's text alike.
TEST_F(DataConnectionPostgreSQL, NumbersAreReadAsTheirColumnsKind) {
  TADOConnection connection(ConnectionString());
  struct TCase {
    const char16_t* Expression;
    TVarType Type;
    const char16_t* Text;  // the integer's or text's, or (for a double) its value's
    double Number = 0;
  };
  const TCase cases[] = {
      {u"CAST(-32768 AS SMALLINT)", varInteger, u"-32768"},
      {u"CAST(2147483647 AS INTEGER)", varInteger, u"2147483647"},
      {u"CAST(-2147483648 AS INTEGER)", varInteger, u"-2147483648"},
      {u"CAST(7 AS BIGINT)", varInt64, u"7"},
      {u"CAST(-9223372036854775808 AS BIGINT)", varInt64, u"-9223372036854775808"},
      {u"CAST(9223372036854775807 AS BIGINT)", varInt64, u"9223372036854775807"},
      {u"CAST(2147483647 AS OID)", varInteger, u"2147483647"},
      {u"CAST(4294967295 AS OID)", varInt64, u"4294967295"},
      {u"CAST(0.5 AS REAL)", varDouble, nullptr, 0.5},
      {u"CAST('-1.5e300' AS DOUBLE PRECISION)", varDouble, nullptr, -1.5e300},
      {u"CAST('4.9e-324' AS DOUBLE PRECISION)", varDouble, nullptr, 4.9e-324},
      {u"CAST('123456789012345678901234567890.5' AS NUMERIC)", varDouble, nullptr, 123456789012345678901234567890.5},
      {u"CAST('-0.000000000000000000000000000001' AS NUMERIC)", varDouble, nullptr, -1e-30},
      {u"CAST('NaN' AS DOUBLE PRECISION)", varUString, u"NaN"},
      {u"CAST('-Infinity' AS DOUBLE PRECISION)", varUString, u"-Infinity"},
      {u"CAST('NaN' AS NUMERIC)", varUString, u"NaN"},
      {u"CAST('1e400' AS NUMERIC)", varUString, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Expression));
    const vxData::TDataResult result = connection.Session().Query(u"SELECT " + ustring(c.Expression), {}, 5);
    const Variant& value = result.Rows.at(0).at(0);
    EXPECT_EQ(value.VarType(), c.Type);
    if (c.Type == varDouble)
      EXPECT_EQ(value.AsDouble(), c.Number);
    else if (c.Text != nullptr)
      EXPECT_EQ(value.AsString(), c.Text);
    else
      EXPECT_EQ(value.AsString(), u"1" + ustring(400, u'0'));
  }
  connection.Execute(u"CREATE TEMP TABLE counted (A INTEGER)");
  EXPECT_EQ(connection.Session().Execute(u"INSERT INTO counted SELECT generate_series(1, 70000)", {}, 30, nullptr),
            70000);
  EXPECT_EQ(connection.Session().Execute(u"DELETE FROM counted WHERE A > 5", {}, 30, nullptr), 69995);
}

// The server's notices go nowhere: libpq would print them on the host's
// standard error.
TEST_F(DataConnectionPostgreSQL, TheServersNoticesStayOffStandardError) {
  TADOConnection connection(ConnectionString());
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) connection.Execute(u"CREATE TEMP TABLE IF NOT EXISTS noticed (A INTEGER)");
  connection.Execute(u"DROP TABLE IF EXISTS none_here");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Statements with parameters are kept prepared on the session: they follow a
// table whose columns another session changed, and statements of the
// session's own that discard them.
TEST_F(DataConnectionPostgreSQL, AKeptStatementFollowsTheTableAndTheSession) {
  TADOConnection connection(ConnectionString());
  TADOConnection other(ConnectionString());
  connection.Execute(u"CREATE TABLE kept (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
  connection.Execute(u"INSERT INTO kept (ID, NAME) VALUES (1, 'a')");
  const auto read = [&] {
    return connection.Session().Query(u"SELECT * FROM kept WHERE ID = :ID", {{u"ID", Variant(1)}}, 5);
  };
  EXPECT_EQ(read().Columns.size(), 2u);
  struct Case {
    const char* Name;
    std::function<void()> Change;
    size_t Columns;
  } cases[] = {
      {"a column added by another session", [&] { other.Execute(u"ALTER TABLE kept ADD COLUMN EXTRA INTEGER"); }, 3},
      {"a column dropped by another session", [&] { other.Execute(u"ALTER TABLE kept DROP COLUMN EXTRA"); }, 2},
      {"the session's statements discarded", [&] { connection.Execute(u"DISCARD ALL"); }, 2},
      {"the session's statements deallocated", [&] { connection.Execute(u"DEALLOCATE ALL"); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Change();
    const vxData::TDataResult result = read();
    EXPECT_EQ(result.Columns.size(), c.Columns);
    ASSERT_EQ(result.Rows.size(), 1u);
    EXPECT_EQ(result.Rows[0][1].AsString(), u"a");
  }

  // Inside a transaction the changed table fails the statement (it cannot
  // be run again there) and the session says so, so that the transaction
  // can run again; after the rollback it runs, and so does every other
  // statement kept before the change.
  const auto byName = [&] {
    return connection.Session().Query(u"SELECT * FROM kept WHERE NAME = :NAME", {{u"NAME", Variant(u"a")}}, 5);
  };
  EXPECT_EQ(byName().Columns.size(), 2u);
  connection.Execute(u"BEGIN");
  EXPECT_FALSE(connection.Session().StaleStatementEndedTransaction());
  other.Execute(u"ALTER TABLE kept ADD COLUMN LATER INTEGER");
  EXPECT_THROW(read(), EDatabaseError);
  EXPECT_TRUE(connection.Session().StaleStatementEndedTransaction());
  try {
    byName();
    FAIL() << "a statement ran in a failed transaction";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"cached plan must not change result type"), ustring::npos) << WideToUtf8(e.Message());
  }
  connection.Execute(u"ROLLBACK");
  EXPECT_FALSE(connection.Session().StaleStatementEndedTransaction());
  EXPECT_EQ(read().Columns.size(), 3u);
  EXPECT_EQ(byName().Columns.size(), 3u);

  // A row edited through a data set is found by the key the table has at
  // the time.
  TADODataSet set;
  set.SetConnection(&connection);
  set.SetCommandText(u"SELECT * FROM kept WHERE NAME = :NAME");
  const auto edit = [&](const char16_t* Name, int32_t Later) {
    set.Parameters().ParamByName(u"NAME").Value = Variant(ustring(Name));
    set.Open();
    set.Edit();
    set.FieldByName(u"LATER").SetAsInteger(Later);
    set.Post();
  };
  edit(u"a", 6);
  connection.Execute(u"ALTER TABLE kept DROP CONSTRAINT kept_pkey");
  connection.Execute(u"INSERT INTO kept (ID, NAME) VALUES (1, 'b')");
  connection.Execute(u"ALTER TABLE kept ADD PRIMARY KEY (NAME)");
  edit(u"b", 7);
  const vxData::TDataResult later = connection.Session().Query(u"SELECT NAME, LATER FROM kept ORDER BY NAME", {}, 5);
  ASSERT_EQ(later.Rows.size(), 2u);
  EXPECT_EQ(later.Rows[0][1].AsInteger(), 6);
  EXPECT_EQ(later.Rows[1][1].AsInteger(), 7);
}

// The session keeps a bounded number of statements: those it lets go are
// deallocated on the server, and any of them runs again when asked for.
// Inside a transaction, statements prepared and let go leave it intact.
TEST_F(DataConnectionPostgreSQL, ManyStatementsKeepABoundedNumberPrepared) {
  TADOConnection connection(ConnectionString());
  const auto number = [](int i) { return Utf8ToWide(std::to_string(i)); };
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 100; ++i) {
      const vxData::TDataResult result =
          connection.Session().Query(u"SELECT :V + " + number(i) + u" AS R", {{u"V", Variant(i)}}, 5);
      ASSERT_EQ(result.Rows.at(0).at(0).AsInteger(), 2 * i);
    }
  const auto prepared = [&] {
    return connection.Session().Query(u"SELECT COUNT(*) FROM pg_prepared_statements", {}, 5).Rows.at(0).at(0).AsInteger();
  };
  EXPECT_GT(prepared(), 0);
  EXPECT_LE(prepared(), 64);

  connection.Execute(u"CREATE TABLE n (V INTEGER)");
  connection.Execute(u"BEGIN");
  for (int i = 0; i < 100; ++i)
    connection.Execute(u"INSERT INTO n (V) VALUES (:V + " + number(i) + u")", {{u"V", Variant(i)}});
  connection.Execute(u"COMMIT");
  EXPECT_EQ(connection.Session().Query(u"SELECT COUNT(*), SUM(V) FROM n", {}, 5).Rows.at(0).at(1).AsInteger(), 9900);
}

// A statement first run inside a transaction that a failure ended is not
// kept: once the transaction is rolled back it is prepared and runs.
TEST_F(DataConnectionPostgreSQL, AStatementRefusedInAFailedTransactionRunsAfterTheRollback) {
  TADOConnection connection(ConnectionString());
  connection.Execute(u"CREATE TABLE short (T VARCHAR(3))");
  connection.Execute(u"BEGIN");
  try {
    connection.Execute(u"INSERT INTO short (T) VALUES (:T)", {{u"T", Variant(u"too long")}});
    FAIL() << "a text too long was stored";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"too long"), ustring::npos) << WideToUtf8(e.Message());
  }
  const auto count = [&] {
    return connection.Session().Query(u"SELECT COUNT(*) FROM short WHERE T = :T", {{u"T", Variant(u"x")}}, 5);
  };
  // Refused, naming the failure that ended the transaction.
  try {
    count();
    FAIL() << "a statement ran in a failed transaction";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"too long"), ustring::npos) << WideToUtf8(e.Message());
  }
  EXPECT_FALSE(connection.Session().StaleStatementEndedTransaction());
  connection.Execute(u"ROLLBACK");
  EXPECT_EQ(count().Rows.at(0).at(0).AsInteger(), 0);
  connection.Execute(u"INSERT INTO short (T) VALUES (:T)", {{u"T", Variant(u"x")}});
  EXPECT_EQ(count().Rows.at(0).at(0).AsInteger(), 1);
}

// A transaction that loses against another session's work (a row changed
// since its snapshot, or a deadlock the server breaks by ending it) says so
// until it is rolled back; one that failed otherwise does not.
TEST_F(DataConnectionPostgreSQL, ATransactionEndedForAnotherSessionsWorkSaysSo) {
  TADOConnection connection(ConnectionString()), other(ConnectionString());
  vxData::TDataConnection& session = connection.Session();
  connection.Execute(u"CREATE TABLE rows (ID INTEGER PRIMARY KEY, V INTEGER)");
  connection.Execute(u"INSERT INTO rows (ID, V) VALUES (1, 0)");
  connection.Execute(u"START TRANSACTION ISOLATION LEVEL REPEATABLE READ");
  EXPECT_EQ(session.Query(u"SELECT V FROM rows WHERE ID = :ID", {{u"ID", Variant(1)}}, 5).Rows.at(0).at(0).AsInteger(),
            0);
  other.Execute(u"UPDATE rows SET V = 1 WHERE ID = 1");
  EXPECT_FALSE(session.ConflictEndedTransaction());
  EXPECT_THROW(connection.Execute(u"UPDATE rows SET V = 2 WHERE ID = :ID", {{u"ID", Variant(1)}}), EDatabaseError);
  EXPECT_TRUE(session.ConflictEndedTransaction());
  // A later statement is refused for it, and still says so.
  EXPECT_THROW(connection.Execute(u"SELECT 1"), EDatabaseError);
  EXPECT_TRUE(session.ConflictEndedTransaction());
  connection.Execute(u"ROLLBACK");
  EXPECT_FALSE(session.ConflictEndedTransaction());

  connection.Execute(u"BEGIN");
  EXPECT_THROW(connection.Execute(u"INSERT INTO rows (ID, V) VALUES (:ID, 0)", {{u"ID", Variant(1)}}), EDatabaseError);
  EXPECT_FALSE(session.ConflictEndedTransaction());
  connection.Execute(u"ROLLBACK");
}

// A statement outside a transaction that the server ends to break a
// deadlock (it waited first, so it is the one the server ends) changed
// nothing: it runs again and succeeds once the other transaction is done.
TEST_F(DataConnectionPostgreSQL, AStatementEndedToBreakADeadlockRunsAgain) {
  TADOConnection first(ConnectionString()), second(ConnectionString()), watcher(ConnectionString());
  first.Execute(u"CREATE TABLE rows (ID INTEGER PRIMARY KEY, V INTEGER)");
  first.Execute(u"INSERT INTO rows (ID, V) VALUES (1, 0), (2, 0)");
  // One statement that changes one row and then the other.
  first.Execute(u"CREATE FUNCTION bump(a INTEGER, b INTEGER) RETURNS INTEGER LANGUAGE plpgsql AS $$ BEGIN "
                u"UPDATE rows SET V = V + 1 WHERE ID = a; UPDATE rows SET V = V + 1 WHERE ID = b; RETURN 1; END $$");
  first.Execute(u"BEGIN");
  first.Execute(u"UPDATE rows SET V = V + 10 WHERE ID = 1");
  bool ran = false;
  std::string failure;
  std::thread bumping([&] {
    try {
      ran = second.Session().Query(u"SELECT bump(:A, :B)", {{u"A", Variant(2)}, {u"B", Variant(1)}}, 60).Rows.size() == 1;
    } catch (const Exception& e) {
      failure = WideToUtf8(e.Message());
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         watcher.Session()
                 .Query(u"SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                        u"wait_event_type = 'Lock'",
                        {}, 5)
                 .Rows.at(0)
                 .at(0)
                 .AsInteger() == 0) {
  }
  // Now the two wait for each other.
  bool firstEnded = false;
  try {
    first.Execute(u"UPDATE rows SET V = V + 10 WHERE ID = 2");
  } catch (const EDatabaseError&) {
    firstEnded = true;  // the server may end this one instead
  }
  first.Execute(firstEnded ? u"ROLLBACK" : u"COMMIT");
  bumping.join();
  EXPECT_TRUE(ran) << failure;
  const vxData::TDataResult rows = watcher.Session().Query(u"SELECT V FROM rows ORDER BY ID", {}, 5);
  const int64_t committed = firstEnded ? 0 : 10;
  EXPECT_EQ(rows.Rows.at(0).at(0).AsInt64(), committed + 1);
  EXPECT_EQ(rows.Rows.at(1).at(0).AsInt64(), committed + 1);
}

// A statement with parameters past its time-out, on its first run (prepared
// in the same round trip) and once kept: cancelled, and the session goes on.
TEST_F(DataConnectionPostgreSQL, AStatementWithParametersPastItsTimeOutIsCancelled) {
  TADOConnection connection(ConnectionString());
  const ustring sleep = u"SELECT pg_sleep(:S) IS NULL AS SLEPT";
  for (const char* run : {"first", "kept"}) {
    SCOPED_TRACE(run);
    try {
      connection.Session().Query(sleep, {{u"S", Variant(30)}}, 1);
      FAIL() << "no time-out";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), u"command time-out expired");
    }
    EXPECT_EQ(connection.Properties(u"Connection Status"), u"1");
    EXPECT_EQ(connection.Session().Query(sleep, {{u"S", Variant(0)}}, 5).Rows.size(), 1u);
  }
}

// The server's own time-outs, set on the database below the command's:
// lock_timeout against a table another session holds, statement_timeout
// against a long statement, each with and without parameters. Each is a
// time-out in our words (which the store gives up on at once), not the
// server's text; the session goes on.
TEST_F(DataConnectionPostgreSQL, TheServersOwnTimeOutsAreTimeOuts) {
  TADOConnection admin(ConnectionString());
  const ustring database = admin.Session().Query(u"SELECT current_database()", {}, 5).Rows.at(0).at(0).AsString();
  admin.Execute(u"CREATE TABLE held (N INTEGER)");
  struct TCase {
    const char16_t* Setting;
    const char16_t* Sql;
    vxData::TDataParams Params;
  };
  const TCase cases[] = {
      {u"lock_timeout", u"SELECT COUNT(*) FROM held", {}},
      {u"lock_timeout", u"SELECT COUNT(*) FROM held WHERE N <> :N", {{u"N", Variant(1)}}},
      {u"statement_timeout", u"SELECT pg_sleep(30)", {}},
      {u"statement_timeout", u"SELECT pg_sleep(:S) IS NULL AS SLEPT", {{u"S", Variant(30)}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(ustring(c.Setting) + u": " + c.Sql));
    admin.Execute(u"ALTER DATABASE " + database + u" SET " + c.Setting + u" = '300ms'");
    TADOConnection holder(ConnectionString());
    holder.Execute(u"BEGIN");
    holder.Execute(u"LOCK TABLE held IN ACCESS EXCLUSIVE MODE");
    TADOConnection connection(ConnectionString());
    try {
      connection.Session().Query(c.Sql, c.Params, 30);
      ADD_FAILURE() << "no time-out";
    } catch (const EDatabaseTimeout& e) {
      EXPECT_EQ(e.Message(), u"command time-out expired");
    } catch (const EDatabaseError& e) {
      ADD_FAILURE() << "not a time-out: " << WideToUtf8(e.Message());
    }
    holder.Execute(u"ROLLBACK");
    EXPECT_EQ(connection.Properties(u"Connection Status"), u"1");
    EXPECT_EQ(connection.Session().Query(u"SELECT COUNT(*) FROM held", {}, 5).Rows.at(0).at(0).AsInteger(), 0);
    admin.Execute(u"ALTER DATABASE " + database + u" RESET " + c.Setting);
  }
}

// A statement that an administrator cancels (pg_cancel_backend) well within
// its command time-out: sleeping or waiting for a lock, with and without
// parameters, also where the database has a statement_timeout of its own
// that has not expired. It fails at once as cancelled, in our words (not
// as a time-out, none expired), and the session goes on.
TEST_F(DataConnectionPostgreSQL, AStatementCancelledOnTheServerIsToldAsCancelled) {
  TADOConnection admin(ConnectionString());
  const ustring database = admin.Session().Query(u"SELECT current_database()", {}, 5).Rows.at(0).at(0).AsString();
  admin.Execute(u"CREATE TABLE held (N INTEGER)");
  struct TCase {
    const char16_t* StatementTimeout;
    const char16_t* Sql;
    vxData::TDataParams Params;
  };
  const TCase cases[] = {
      {u"0", u"SELECT pg_sleep(30)", {}},
      {u"0", u"SELECT pg_sleep(:S) IS NULL AS SLEPT", {{u"S", Variant(30)}}},
      {u"0", u"SELECT COUNT(*) FROM held", {}},
      {u"0", u"SELECT COUNT(*) FROM held WHERE N <> :N", {{u"N", Variant(1)}}},
      {u"'20s'", u"SELECT pg_sleep(30)", {}},
      {u"'20s'", u"SELECT COUNT(*) FROM held WHERE N <> :N", {{u"N", Variant(1)}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUtf8(ustring(c.StatementTimeout) + u": " + c.Sql));
    admin.Execute(u"ALTER DATABASE " + database + u" SET statement_timeout = " + c.StatementTimeout);
    TADOConnection holder(ConnectionString());
    holder.Execute(u"BEGIN");
    holder.Execute(u"LOCK TABLE held IN ACCESS EXCLUSIVE MODE");
    TADOConnection connection(ConnectionString());
    const Variant pid = connection.Session().Query(u"SELECT pg_backend_pid()", {}, 5).Rows.at(0).at(0);
    std::atomic<bool> ended{false};
    std::thread canceller([&] {
      TADOConnection other(ConnectionString());
      while (!ended) {
        const vxData::TDataResult waiting = other.Session().Query(
            u"SELECT pid FROM pg_stat_activity WHERE pid = :P AND state = 'active'", {{u"P", pid}}, 5);
        if (!waiting.Rows.empty()) {
          other.Execute(u"SELECT pg_cancel_backend(:P)", {{u"P", pid}});
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    const auto start = std::chrono::steady_clock::now();
    try {
      connection.Session().Query(c.Sql, c.Params, 30);
      ADD_FAILURE() << "not cancelled";
    } catch (const EDatabaseCancelled& e) {
      EXPECT_EQ(e.Message(), u"the statement was cancelled on the server");
    } catch (const EDatabaseError& e) {
      ADD_FAILURE() << "not told as cancelled: " << WideToUtf8(e.Message());
    }
    ended = true;
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    holder.Execute(u"ROLLBACK");
    EXPECT_EQ(connection.Properties(u"Connection Status"), u"1");
    EXPECT_EQ(connection.Session().Query(u"SELECT COUNT(*) FROM held", {}, 5).Rows.at(0).at(0).AsInteger(), 0);
  }
  admin.Execute(u"ALTER DATABASE " + database + u" RESET statement_timeout");
}

// A statement without a command time-out waits for a table another session
// holds at most the connection's time-out, as on SQLite, and ends as a
// time-out; a statement with a time-out of its own still waits that long.
// (Should the wait not end, the hold ends after 20 s and the case fails.)
TEST_F(DataConnectionPostgreSQL, AWaitWithoutACommandTimeOutEndsAfterTheConnectionTimeOut) {
  TADOConnection admin(ConnectionString());
  admin.Execute(u"CREATE TABLE held (N INTEGER)");
  TADOConnection connection(ConnectionString());
  connection.ConnectionTimeout = 1;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    TADOConnection holder(ConnectionString());
    holder.Execute(u"BEGIN");
    holder.Execute(u"LOCK TABLE held IN ACCESS EXCLUSIVE MODE");
    std::atomic<bool> ended{false};
    std::mutex lock;
    std::condition_variable changed;
    std::thread release([&] {
      std::unique_lock<std::mutex> hold(lock);
      changed.wait_for(hold, std::chrono::seconds(20), [&] { return ended.load(); });
      holder.Execute(u"ROLLBACK");
    });
    try {
      connection.Session().Query(u"SELECT COUNT(*) FROM held", {}, 0);
      ADD_FAILURE() << "no time-out";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), u"command time-out expired");
    }
    {
      std::lock_guard<std::mutex> hold(lock);
      ended = true;
    }
    changed.notify_all();
    release.join();

    // A wait longer than the connection's time-out, within the command's.
    holder.Execute(u"BEGIN");
    holder.Execute(u"LOCK TABLE held IN ACCESS EXCLUSIVE MODE");
    std::thread late([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      holder.Execute(u"ROLLBACK");
    });
    EXPECT_EQ(connection.Session().Query(u"SELECT COUNT(*) FROM held", {}, 30).Rows.at(0).at(0).AsInteger(), 0);
    late.join();
  }
}

// A failed statement ends the server's transaction, which then refuses
// every statement until it is rolled back: the session still answers.
TEST_F(DataConnectionPostgreSQL, AFailedTransactionIsNoLostSession) {
  TADOConnection connection(ConnectionString());
  connection.Execute(u"CREATE TABLE short (T VARCHAR(3))");
  connection.Execute(u"BEGIN");
  EXPECT_THROW(connection.Execute(u"INSERT INTO short (T) VALUES ('too long')"), EDatabaseError);
  EXPECT_EQ(connection.Properties(u"Connection Status"), u"1");
  connection.Execute(u"ROLLBACK");
  EXPECT_EQ(connection.Session().Query(u"SELECT COUNT(*) FROM short", {}, 5).Rows.at(0).at(0).AsInteger(), 0);
}

// A kept statement sends its rows one by one: the reader sees what Query
// gives, and a reader or a statement failing half-way leaves the session
// able to go on.
TEST_F(DataConnectionPostgreSQL, RowsOfAKeptStatementComeOneByOne) {
  TADOConnection connection(ConnectionString());
  vxData::TDataConnection& session = connection.Session();
  struct TReader final : vxData::TDataRowReader {
    size_t FailAt = SIZE_MAX;
    std::vector<ustring> Names;
    std::vector<int32_t> Numbers;
    void Begin(const std::vector<vxData::TDataColumn>& Columns) override {
      for (const auto& c : Columns) Names.push_back(c.Name);
    }
    void Row(const vxData::TDataRow& Row) override {
      if (Numbers.size() == FailAt) throw Exception("the reader stops");
      Numbers.push_back(Row.Value(0).AsInteger());
    }
  };
  const ustring series = u"SELECT I AS N FROM generate_series(1, 1000) AS G(I) WHERE I > :FROM ORDER BY I";
  const auto numbers = [&](int32_t From) {
    std::vector<int32_t> all;
    for (const auto& row : session.Query(series, {{u"FROM", Variant(From)}}, 5).Rows) all.push_back(row.at(0).AsInteger());
    return all;
  };
  for (const char* run : {"prepared", "kept", "kept again"}) {
    SCOPED_TRACE(run);
    TReader reader;
    session.QueryRows(series, {{u"FROM", Variant(10)}}, 5, reader);
    EXPECT_EQ(reader.Names, (std::vector<ustring>{u"n"}));
    EXPECT_EQ(reader.Numbers, numbers(10));
    EXPECT_EQ(reader.Numbers.size(), 990u);
  }
  TReader none;
  session.QueryRows(series, {{u"FROM", Variant(1000)}}, 5, none);
  EXPECT_EQ(none.Names.size(), 1u);
  EXPECT_TRUE(none.Numbers.empty());

  TReader stops;
  stops.FailAt = 5;
  EXPECT_THROW(session.QueryRows(series, {{u"FROM", Variant(0)}}, 5, stops), Exception);
  EXPECT_EQ(numbers(995), (std::vector<int32_t>{996, 997, 998, 999, 1000}));

  const ustring failing = u"SELECT 10 / (500 - I) AS N FROM generate_series(1, 1000) AS G(I) WHERE I > :FROM";
  for (int run = 0; run < 2; ++run) {
    TReader reader;
    EXPECT_THROW(session.QueryRows(failing, {{u"FROM", Variant(0)}}, 5, reader), EDatabaseError);
  }
  EXPECT_EQ(numbers(998), (std::vector<int32_t>{999, 1000}));
}

// Needs no server: outside the fixture, which starts one.
TEST(DataConnectionPostgreSQLOffline, AnUnreachableServerFailsWithinTheConnectTimeOut) {
  // A port nobody listens on: refused at once, reported as a database error.
  TADOConnection connection(u"Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=x;User ID=x");
  connection.ConnectionTimeout = 2;
  EXPECT_THROW(connection.Open(), EDatabaseError);
  EXPECT_EQ(connection.Properties(u"Connection Status"), u"0");
}

}  // namespace

namespace {

TEST(DataLinkFile, AFileNameTakesTheConnectionFromTheDataLinkFile) {
  TTestTempDir folder;
  const std::string database = folder.File("linked.db");
  // A data-link file as the system writes it: UTF-16LE with a byte-order mark.
  const std::u16string text = u"[oledb]\r\n; Everything after this line is an OLE DB initstring\r\nProvider=SQLite;Data Source=" +
                              Utf8ToWide(database) + u"\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  TTestTempDir::WriteBytes(folder.File("vxsyscfg.udl"), bytes);
  TADOConnection connection(u"FILE NAME=" + folder.WideFile("vxsyscfg.udl"));
  connection.Execute(u"CREATE TABLE t (A INTEGER)");
  EXPECT_EQ(connection.Provider(), u"SQLite");
  EXPECT_TRUE(std::filesystem::exists(database));

  TADOConnection missing(u"File Name=" + folder.WideFile("none.udl"));
  EXPECT_THROW(missing.Open(), EDatabaseError);
  TTestTempDir::WriteBytes(folder.File("empty.udl"), "[oledb]\r\n");
  TADOConnection empty(u"File Name=" + folder.WideFile("empty.udl"));
  EXPECT_THROW(empty.Open(), EDatabaseError);
}

}  // namespace
