// The store on both databases: opening on each layout and on tables that will
// not do, the node walk and its cases, the reverse walk, the values of every
// kind, and the keys and names that are bad input.
#include <gtest/gtest.h>

#include "configstore/vxConfigManager.h"
#include "core/vxTypesValues.h"
#include "platform/time/vxDateUtils.h"
#include "support/vxRaisedMessage.h"
#include "tests/configstore/vxConfigStoreFixture.h"

namespace {

using namespace vxStoreTest;

// The node row of Name below Parent (empty: a first-level node).
std::vector<ustring> NodeRow(TStoreDatabase& Db, const ustring& Name, const ustring& Parent) {
  // Matches a TREE row by name, and for a first-level node accepts both the empty text and NULL as
  // the parent. P is bound even when the empty-parent form does not use it. The tests treat an
  // empty result as no such node.
  return Db.Row(u"SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE FROM vx_configuration WHERE KEYNAME = :N AND "
                u"DATATYPE = 'TREE' AND " +
                    ustring(Parent.empty() ? u"(PARENTID = '' OR PARENTID IS NULL)" : u"PARENTID = :P"),
                {{u"N", Variant(Name)}, {u"P", Variant(Parent)}});
}

// Runs every TEST_P below once per backend, as instantiated after the last of these tests.
class ConfigStore : public StoreTest {};

// The store is opened without k7Init, on the version-2 table the fixture makes.
TEST_P(ConfigStore, OpensOnTheVersion2LayoutAndReportsItsConnection) {
  auto store = OpenStore();
  // Message is checked before IsConnected, because IsConnected sets it to the online text checked
  // a few lines later.
  EXPECT_EQ(store->Message.Get(), u"");
  EXPECT_EQ(store->TableStructureType, TST_V2);
  EXPECT_EQ(store->GetTableStructureType(), TST_V2);
  EXPECT_EQ(store->Version, "5.4.0");
  EXPECT_EQ(store->CfgTabName, u"vx_configuration");
  EXPECT_TRUE(store->IsConnected());
  EXPECT_EQ(store->Message.Get(), u"database connection is online");
  // Opening writes nothing without k7Init.
  EXPECT_EQ(Database().Count(), 0);
}

// Writing /a/b makes the first-level node a, the node b below it and the property row x; the
// second half uses a marker in CHANGEUSER to tell whether a write touched the row.
TEST_P(ConfigStore, WritingMakesTheNodesOnTheWayAndTheSameValueAgainWritesNothing) {
  auto store = OpenStore();
  // With TrackChanges on, a write stores the store's Username in CHANGEUSER, which is what the
  // marker checks below rely on to tell a write from a skipped one.
  store->TrackChanges = true;
  // The key is made of two levels, and both nodes are made on the way.
  ASSERT_TRUE(store->SetConfigValue(u"/a/b", u"x", Variant(u"value"))) << WideToUtf8(store->Message.Get());
  const auto a = NodeRow(Database(), u"a", u"");
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[1], u"");  // the empty text, not NULL
  EXPECT_EQ(a[4], u"");
  // Node ids are 32 characters long.
  EXPECT_EQ(a[0].size(), 32u);
  // b is looked up with a's id as its parent, which proves b hangs below a and not at the first
  // level.
  const auto b = NodeRow(Database(), u"b", a[0]);
  ASSERT_EQ(b.size(), 5u);
  // The property row is found through b's id and not by its name alone.
  const auto x = Database().Row(u"SELECT KEYVALUE, DATATYPE, CHANGEUSER FROM vx_configuration WHERE PARENTID = :P AND KEYNAME = 'x'",
                                {{u"P", Variant(b[0])}});
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(x[0], u"value");
  // A wide-character text is stored under the type name UCS4STR.
  EXPECT_EQ(x[1], u"UCS4STR");
  EXPECT_EQ(x[2], store->Username.Get());

  // A mark of the test's own shows whether a write touched the row.
  Database().Execute(u"UPDATE vx_configuration SET CHANGEUSER = 'marker' WHERE KEYNAME = 'x'");
  // The same value a second time issues no write, so the marker survives.
  ASSERT_TRUE(store->SetConfigValue(u"/a/b", u"x", Variant(u"value")));
  EXPECT_EQ(Database().Row(u"SELECT CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'x'")[0], u"marker");
  // A key without a leading slash but with a trailing one, and a name padded with spaces, address
  // the same row as before. The new value is written, so CHANGEUSER goes back to the user.
  ASSERT_TRUE(store->SetConfigValue(u"a/b/", u" x ", Variant(u"other")));
  EXPECT_EQ(Database().Row(u"SELECT CHANGEUSER, KEYVALUE FROM vx_configuration WHERE KEYNAME = 'x'"),
            (std::vector<ustring>{store->Username.Get(), u"other"}));
  // The differently spelled key made no second row.
  EXPECT_EQ(Database().Count(u"KEYNAME = 'x'"), 1);
}

// A value row whose text is missing (NULL, written by another program) reads
// as the empty text: an empty value of its type leaves it as it is, any
// other value is written.
TEST_P(ConfigStore, AMissingStoredTextCountsAsEmpty) {
  // The value text is set to NULL behind the store's back.
  auto store = OpenStore();
  store->TrackChanges = true;
  ASSERT_TRUE(store->SetConfigValue(u"/null", u"v", Variant(u"first")));
  Database().Execute(u"UPDATE vx_configuration SET KEYVALUE = NULL, CHANGEUSER = 'marker' WHERE KEYNAME = 'v'");
  // An empty text of the same type equals the missing text, so nothing is written. The fixture's
  // Row shows NULL as "<null>", and the marker stays.
  ASSERT_TRUE(store->SetConfigValue(u"/null", u"v", Variant(u"")));
  EXPECT_EQ(Database().Row(u"SELECT KEYVALUE, CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'v'"),
            (std::vector<ustring>{u"<null>", u"marker"}));
  // Any non-empty value counts as a change and is written with the tracked user.
  ASSERT_TRUE(store->SetConfigValue(u"/null", u"v", Variant(u"second")));
  EXPECT_EQ(Database().Row(u"SELECT KEYVALUE, CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'v'"),
            (std::vector<ustring>{u"second", store->Username.Get()}));
}

TEST_P(ConfigStore, NumbersAndDatesAreComparedInTheFormTheyAreStoredIn) {
  // The guard puts the changed format settings back when the test ends.
  vxTest::TFormatSettingsGuard settings;
  // Comma decimals and dotted dates make the local form of a number or date differ from its stored
  // form. The test expects no rewrite, so the comparison must not use the local form.
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().DateSeparator = u'.';
  FormatSettings().ShortDateFormat = u"dd.mm.yyyy";
  auto store = OpenStore();
  const Variant values[] = {Variant(1.5), Variant::FromDate(vxRuntime::EncodeDateTime(2024, 2, 29, 13, 14, 15, 0)),
                            Variant(Currency::FromScaled(22500)), Variant(true)};
  // For each kind: write it, mark the row, write the same value again, and expect the marker to
  // still be there.
  for (const Variant& value : values) {
    ASSERT_TRUE(store->SetConfigValue(u"/n", u"v", value));
    Database().Execute(u"UPDATE vx_configuration SET CHANGEUSER = 'marker' WHERE KEYNAME = 'v'");
    ASSERT_TRUE(store->SetConfigValue(u"/n", u"v", value));
    EXPECT_EQ(Database().Row(u"SELECT CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'v'")[0], u"marker")
        << WideToUtf8(TvxTypes::VarToStrExt(value));
    // The mark is cleared before the next kind is written.
    Database().Execute(u"UPDATE vx_configuration SET CHANGEUSER = NULL WHERE KEYNAME = 'v'");
  }
  // The last value written, true, is stored as "True" whatever the format settings.
  EXPECT_EQ(Database().Row(u"SELECT KEYVALUE FROM vx_configuration WHERE KEYNAME = 'v'")[0], u"True");
}

// Each case writes one value under /kinds and checks the stored type name and text, then the kind
// and value read back.
TEST_P(ConfigStore, ValuesOfEveryKindReadBackAsTheirKind) {
  auto store = OpenStore();
  const TDateTime moment = vxRuntime::EncodeDateTime(2023, 12, 31, 23, 59, 58, 0);
  // Name names the property and the failure message, TypeName and Stored are the expected DATATYPE
  // and KEYVALUE, and Expected is what GetConfigValue returns. For example, a currency scaled
  // -35000 is stored as "-3.50" and reads back as the double -3.5. The integer -42 reads back as
  // an int64, and 1234.5 is stored with two decimals as "1234.50".
  struct Case {
    const char* Name;
    Variant Value;
    const char16_t* TypeName;
    const char16_t* Stored;
    Variant Expected;
  } cases[] = {
      {"text", Variant(u"Müller \"q\" 'x' \U0001F600\r\nline"), u"UCS4STR", u"Müller \"q\" 'x' \U0001F600\r\nline",
       Variant(u"Müller \"q\" 'x' \U0001F600\r\nline")},
      {"ansi", Variant(std::string("caf\xE9")), u"STRING", u"café", Variant(u"café")},
      {"empty text", Variant(u""), u"UCS4STR", u"", Variant(u"")},
      {"integer", Variant(-42), u"INT", u"-42", Variant(int64_t{-42})},
      {"int64", Variant(int64_t{9007199254740993}), u"INT64", u"9007199254740993", Variant(int64_t{9007199254740993})},
      {"word", Variant::FromWord(65535), u"WORD", u"65535", Variant(int64_t{65535})},
      {"longword", Variant::FromLongWord(4294967295u), u"LONGWORD", u"4294967295", Variant(int64_t{4294967295})},
      {"double", Variant(1234.5), u"DOUBLE", u"1234.50", Variant(1234.5)},
      {"small double", Variant(0.1234567), u"DOUBLE", u"0.1234567", Variant(0.1234567)},
      {"currency", Variant(Currency::FromScaled(-35000)), u"CURRENCY", u"-3.50", Variant(-3.5)},
      {"boolean", Variant(false), u"BOOLEAN", u"False", Variant(false)},
      {"date", Variant::FromDate(moment), u"DATE", u"2023-12-31 23:59:58", Variant::FromDate(moment)},
      {"day", Variant::FromDate(vxRuntime::EncodeDate(2024, 2, 29)), u"DATE", u"2024-02-29",
       Variant::FromDate(vxRuntime::EncodeDate(2024, 2, 29))},
  };
  // Every case writes to its own name under one node, so later cases do not overwrite earlier
  // ones.
  for (const Case& c : cases) {
    const ustring name = Utf8ToWide(c.Name);
    ASSERT_TRUE(store->SetConfigValue(u"/kinds", name, c.Value)) << c.Name << " " << WideToUtf8(store->Message.Get());
    EXPECT_EQ(Database().Row(u"SELECT DATATYPE, KEYVALUE FROM vx_configuration WHERE KEYNAME = :N", {{u"N", Variant(name)}}),
              (std::vector<ustring>{c.TypeName, c.Stored}))
        << c.Name;
    // The default "default" must never come back, because every case was written.
    const Variant back = store->GetConfigValue(u"/kinds", name, Variant(u"default"), false);
    // The kind is compared on its own because == could hold across kinds, such as int and int64.
    EXPECT_EQ(back.VarType(), c.Expected.VarType()) << c.Name;
    EXPECT_TRUE(back == c.Expected) << c.Name << ": " << WideToUtf8(TvxTypes::VarToStrExt(back));
  }
}

// Empty levels, percent codes and ".." in keys.
TEST_P(ConfigStore, AnEmptyLevelIsAnUnnamedNodeAndASlashInANameIsItsPercentCode) {
  auto store = OpenStore();
  // The empty level between a and b becomes a node named "Unnamed".
  ASSERT_TRUE(store->SetConfigValue(u"/a//b", u"x", Variant(1)));
  const auto a = NodeRow(Database(), u"a", u"");
  ASSERT_FALSE(a.empty());
  const auto unnamed = NodeRow(Database(), u"Unnamed", a[0]);
  ASSERT_FALSE(unnamed.empty());
  EXPECT_FALSE(NodeRow(Database(), u"b", unnamed[0]).empty());
  // The unnamed level can be addressed by its name.
  EXPECT_EQ(store->GetConfigValue(u"/a/Unnamed/b", u"x", Variant(0), false).AsInteger(), 1);

  // Upper-case %2F in a key becomes a "/" inside the node name, while lower-case %2f is kept as
  // literal text.
  ASSERT_TRUE(store->SetConfigValue(u"/in%2Fout/a%2fb", u"y", Variant(2)));
  const auto slashed = NodeRow(Database(), u"in/out", u"");
  ASSERT_FALSE(slashed.empty());
  const auto literal = NodeRow(Database(), u"a%2fb", slashed[0]);
  ASSERT_FALSE(literal.empty());
  // A newly opened store has nothing cached, so the reverse walk reads the table. It encodes the
  // "/" in a name again as %2F and leaves the literal text as it is.
  EXPECT_EQ(OpenStore()->GetKeyNameByNodeId(TIdType(std::u16string_view(literal[0]))), u"/in%2Fout/a%2fb");
  // ".." is a name like any other: it never leads upwards.
  ASSERT_TRUE(store->SetConfigValue(u"/a/../c", u"z", Variant(3)));
  // The ".." node sits below a.
  EXPECT_FALSE(NodeRow(Database(), u"..", a[0]).empty());
  // No node c was made at the first level.
  EXPECT_TRUE(NodeRow(Database(), u"c", u"").empty());
}

// Names differing only in case are separate rows.
TEST_P(ConfigStore, NamesCompareExactlyWhateverTheirCase) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/Node", u"Name", Variant(1)));
  ASSERT_TRUE(store->SetConfigValue(u"/node", u"name", Variant(2)));
  ASSERT_TRUE(store->SetConfigValue(u"/node", u"NAME", Variant(3)));
  EXPECT_EQ(store->GetConfigValue(u"/Node", u"Name", Variant(0), false).AsInteger(), 1);
  EXPECT_EQ(store->GetConfigValue(u"/node", u"name", Variant(0), false).AsInteger(), 2);
  EXPECT_EQ(store->GetConfigValue(u"/node", u"NAME", Variant(0), false).AsInteger(), 3);
  // Without create, a key whose case matches no node gives an empty id.
  EXPECT_TRUE(store->GetParentTreeId(u"/NODE", false, false).IsEmpty());
  // Code point order on both databases: upper case before lower case before
  // letters beyond ASCII.
  for (const char16_t* name : {u"é", u"b", u"B", u"a"}) ASSERT_TRUE(store->SetConfigValue(u"/order", name, Variant(0)));
  // The database sorts the names itself. The parent id comes from the store, so only the rows
  // below /order are listed.
  const auto rows = Database().Query(
      u"SELECT KEYNAME FROM vx_configuration WHERE PARENTID = :P ORDER BY KEYNAME",
      {{u"P", Variant(store->GetParentTreeId(u"/order", false, false).WideStr())}});
  std::vector<ustring> names;
  for (const auto& row : rows.Rows) names.push_back(row[0].AsString());
  // The expected order is upper-case B, then a, then b, then the non-ASCII é.
  EXPECT_EQ(names, (std::vector<ustring>{u"B", u"a", u"b", u"é"}));
}

// Reading a value that is missing, with and without create.
TEST_P(ConfigStore, ReadingAMissingValueGivesTheDefaultAndWithCreateRecordsIt) {
  auto store = OpenStore();
  // Without create, the default comes back and nothing is written.
  EXPECT_EQ(store->GetConfigValue(u"/missing/node", u"v", Variant(u"def"), false).AsString(), u"def");
  // Only the class nodes and the change ticks, which every change check makes.
  const int64_t before = Database().Count(u"KEYNAME IN ('missing', 'node', 'v')");
  EXPECT_EQ(before, 0);
  // With create, the default 7 is returned and written as an INT row.
  const Variant made = store->GetConfigValue(u"/missing/node", u"v", Variant(7), true);
  EXPECT_EQ(made.AsInteger(), 7);
  EXPECT_EQ(Database().Row(u"SELECT DATATYPE, KEYVALUE FROM vx_configuration WHERE KEYNAME = 'v'"),
            (std::vector<ustring>{u"INT", u"7"}));
  // The value just written is read back rather than the new default 0.
  EXPECT_EQ(store->GetConfigValue(u"/missing/node", u"v", Variant(0), false).AsInteger(), 7);
  EXPECT_EQ(store->Message.Get(), u"");
  // A nameless property is never made.
  EXPECT_EQ(store->GetConfigValue(u"/missing/node", u"  ", Variant(1), true).AsInteger(), 1);
  EXPECT_EQ(Database().Count(u"KEYNAME = ''"), 0);
}

// A key without a slash is taken as a node id.
TEST_P(ConfigStore, AKeyWithoutSlashIsANodeId) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/by/id", u"v", Variant(u"found")));
  const TIdType id = store->GetParentTreeId(u"/by/id", false, false);
  ASSERT_FALSE(id.IsEmpty());
  // The node's id used as the key finds its value.
  EXPECT_EQ(store->GetConfigValue(id.WideStr(), u"v", Variant(u"no"), false).AsString(), u"found");
  // Cut to 32 characters.
  EXPECT_EQ(store->GetConfigValue(id.WideStr() + u"TAIL", u"v", Variant(u"no"), false).AsString(), u"found");
  // ConfigValueExists accepts both the id form and the path form of a key.
  EXPECT_TRUE(store->ConfigValueExists(id.WideStr(), u"v"));
  EXPECT_TRUE(store->ConfigValueExists(u"/by/id", u"v"));
  EXPECT_FALSE(store->ConfigValueExists(u"/by/id", u"w"));
  EXPECT_FALSE(store->ConfigValueExists(u"/by/none", u"v"));
  // A child node of that name counts as a value.
  EXPECT_TRUE(store->ConfigValueExists(u"/by", u"id"));

  // The property's own row id is fetched directly from the table.
  const vxData::TDataResult row =
      Database().Query(u"SELECT ID FROM vx_configuration WHERE KEYNAME = 'v' AND DATATYPE <> 'TREE'");
  const TIdType valueId(std::u16string_view(row.Rows.at(0).at(0).AsString()));
  // GetConfigValueById reads a value by the property's row id, not by its node's id.
  EXPECT_EQ(store->GetConfigValueById(valueId, Variant(0), false).AsString(), u"found");
  // With the third argument true, the result is of kind varUString.
  EXPECT_EQ(store->GetConfigValueById(valueId, Variant(0), true).VarType(), varUString);
  // An id with no row gives the default.
  EXPECT_EQ(store->GetConfigValueById(TIdType("NOSUCHID"), Variant(u"d"), false).AsString(), u"d");
}

// How the type names a caller passes are written, and what the change user and date they come with
// do.
TEST_P(ConfigStore, TypeNamesOfTheCallerAndTheChangeTheyCarry) {
  auto store = OpenStore();
  const TDateTime when = vxRuntime::EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);
  // The lower-case "bool" is stored as BOOLEAN with the text "True", and reads back as a boolean.
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"flag", Variant(true), "bool"));
  EXPECT_EQ(Database().Row(u"SELECT DATATYPE, KEYVALUE FROM vx_configuration WHERE KEYNAME = 'flag'"),
            (std::vector<ustring>{u"BOOLEAN", u"True"}));
  EXPECT_EQ(store->GetConfigValue(u"/t", u"flag", Variant(false), false).VarType(), varBoolean);
  // A long type name is upper-cased and cut to eight characters: "verylongtypename" becomes
  // "VERYLONG".
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"long", Variant(1), "verylongtypename"));
  EXPECT_EQ(Database().Row(u"SELECT DATATYPE FROM vx_configuration WHERE KEYNAME = 'long'")[0], u"VERYLONG");

  // Tracked only with a user, and then with the date given.
  store->TrackChanges = true;
  // TrackChanges is on, but the user is empty and the last argument is false, so CHANGEUSER stays
  // NULL.
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"who", Variant(1), "INT", u"", when, false));
  EXPECT_EQ(Database().Row(u"SELECT CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'who'")[0], u"<null>");
  store->TrackChanges = false;
  // With TrackChanges off, an explicit user and the last argument true still record "editor" and
  // the given date.
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"who", Variant(2), "INT", u"editor", when, true));
  const auto row = Database().Row(u"SELECT CHANGEUSER, CHANGEDATE FROM vx_configuration WHERE KEYNAME = 'who'");
  EXPECT_EQ(row[0], u"editor");
  // Only the value written with a user counts as changed by a user.
  EXPECT_TRUE(store->ConfigValueChangedByUser(u"/t", u"who"));
  EXPECT_FALSE(store->ConfigValueChangedByUser(u"/t", u"flag"));
  // A value a user changed stays when the caller keeps user content.
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"who", Variant(3), true));
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"who", Variant(4), "INT", true));
  EXPECT_EQ(store->GetConfigValue(u"/t", u"who", Variant(0), false).AsInteger(), 2);
  // With false, the user's value is overwritten.
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"who", Variant(5), false));
  EXPECT_EQ(store->GetConfigValue(u"/t", u"who", Variant(0), false).AsInteger(), 5);
  // The same text under the type name exactly as stored is left as it is; a
  // binary value is always written.
  Database().Execute(u"UPDATE vx_configuration SET CHANGEUSER = 'marker' WHERE KEYNAME = 'who'");
  // The same text under the type name INT, exactly as stored, is skipped, so the marker stays.
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"who", Variant(5), "INT", u"x", when, true));
  EXPECT_EQ(Database().Row(u"SELECT CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'who'")[0], u"marker");
  // A BINARY value is rewritten even when it is the same, so CHANGEUSER becomes "x" again.
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"bin", Variant(u"QUJD"), "BINARY", u"x", when, true));
  Database().Execute(u"UPDATE vx_configuration SET CHANGEUSER = 'marker' WHERE KEYNAME = 'bin'");
  ASSERT_TRUE(store->SetConfigValue(u"/t", u"bin", Variant(u"QUJD"), "BINARY", u"x", when, true));
  EXPECT_EQ(Database().Row(u"SELECT CHANGEUSER FROM vx_configuration WHERE KEYNAME = 'bin'")[0], u"x");
  // The binary value reads back as the same text it was given.
  EXPECT_EQ(store->GetConfigValue(u"/t", u"bin", Variant(), false).AsString(), u"QUJD");
}

// The reverse walk from an id back to a key, and what it leaves in the cache.
TEST_P(ConfigStore, TheReverseWalkGivesTheNodesKeyAndCachesNodesOnly) {
  auto store = OpenStore();
  // The middle level is named "s/t", written with %2F.
  ASSERT_TRUE(store->SetConfigValue(u"/r/s%2Ft/u", u"p", Variant(1)));
  const TIdType node = store->GetParentTreeId(u"/r/s%2Ft/u", false, false);
  // The id of the property row, not of its node.
  const vxData::TDataResult property =
      Database().Query(u"SELECT ID FROM vx_configuration WHERE KEYNAME = 'p' AND DATATYPE <> 'TREE'");
  const TIdType propertyId(std::u16string_view(property.Rows.at(0).at(0).AsString()));
  // Fresh stores, so nothing is cached yet.
  auto fresh = OpenStore();
  // Given a property's id, the walk returns the key of the node that holds the property.
  EXPECT_EQ(fresh->GetKeyNameByNodeId(propertyId), u"/r/s%2Ft/u");
  // The property's id did not go into the cache under the node's key.
  EXPECT_EQ(fresh->GetParentTreeId(u"/r/s%2Ft/u", false, false), node);
  auto other = OpenStore();
  // The node's own id on a second new store fills the cache.
  EXPECT_EQ(other->GetKeyNameByNodeId(node), u"/r/s%2Ft/u");
  // Now cached: the prepared form comes from the cache.
  EXPECT_EQ(other->GetKeyNameByNodeId(node), u"r/s%2Ft/u/");
  TIdType cached;
  // The cache entry is stored under the prepared key, without the leading slash and with a
  // trailing one.
  EXPECT_TRUE(other->GetCacheKeyId(u"r/s%2Ft/u/", cached, false));
  EXPECT_EQ(cached, node);
  EXPECT_EQ(fresh->GetKeyNameByNodeId(TIdType("00000000000000000000000000000000")), u"");
}

// A parent cycle makes the reverse walk stop with an error.
TEST_P(ConfigStore, AParentCycleEndsTheReverseWalkWithAnError) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/c1/c2/c3", u"p", Variant(1)));
  const TIdType c1 = store->GetParentTreeId(u"/c1", false, false);
  const TIdType c3 = store->GetParentTreeId(u"/c1/c2/c3", false, false);
  // Damage: the first level now hangs below the third.
  Database().Execute(u"UPDATE vx_configuration SET PARENTID = :P WHERE ID = :I",
                     {{u"P", Variant(c3.WideStr())}, {u"I", Variant(c1.WideStr())}});
  // A new store, so the walk cannot be answered from the cache and must follow the damaged
  // parents.
  auto fresh = OpenStore();
  // The walk gives an empty key and says "run in a circle" in Message.
  EXPECT_EQ(fresh->GetKeyNameByNodeId(c3), u"");
  EXPECT_NE(fresh->Message.Get().find(u"run in a circle"), ustring::npos) << WideToUtf8(fresh->Message.Get());
  // With RaiseExceptions set, the same cycle throws instead of returning an empty key.
  fresh->RaiseExceptions = true;
  EXPECT_THROW(fresh->GetKeyNameByNodeId(c3), Exception);
}

// GetParentTreeId with a wanted id makes new nodes under that id and moves existing nodes to it.
TEST_P(ConfigStore, TheIdKeepingWalkMakesNodesWithTheirIdsAndCarriesChildrenAlong) {
  auto store = OpenStore();
  const TIdType wanted("0123456789ABCDEF0123456789ABCDEF");
  // A new node is made under the given id.
  EXPECT_EQ(store->GetParentTreeId(u"/k/new", wanted, true), wanted);
  // Without create and without an id, a missing node stays missing.
  EXPECT_TRUE(store->GetParentTreeId(u"/k/none", TIdType(), false).IsEmpty());

  // /k/old gets one child node and one property of its own.
  ASSERT_TRUE(store->SetConfigValue(u"/k/old/child", u"v", Variant(u"kept")));
  ASSERT_TRUE(store->SetConfigValue(u"/k/old", u"w", Variant(u"own")));
  const TIdType before = store->GetParentTreeId(u"/k/old", false, false);
  const TIdType rekeyed("FEDCBA9876543210FEDCBA9876543210");
  // The node takes the new id, and both the child node and the property w follow it, as the three
  // counts below show.
  EXPECT_EQ(store->GetParentTreeId(u"/k/old", rekeyed, true), rekeyed);
  EXPECT_EQ(Database().Count(u"ID = :I", {{u"I", Variant(before.WideStr())}}), 0);
  EXPECT_EQ(Database().Count(u"PARENTID = :I", {{u"I", Variant(before.WideStr())}}), 0);
  EXPECT_EQ(Database().Count(u"PARENTID = :I", {{u"I", Variant(rekeyed.WideStr())}}), 2);
  // The key now resolves to the new id, and both values are still reachable.
  EXPECT_EQ(store->GetParentTreeId(u"/k/old", false, false), rekeyed);
  EXPECT_EQ(store->GetConfigValue(u"/k/old/child", u"v", Variant(), false).AsString(), u"kept");
  EXPECT_EQ(store->GetConfigValue(u"/k/old", u"w", Variant(), false).AsString(), u"own");

  // An id another row has already: the node keeps its own, nothing moves.
  EXPECT_EQ(store->GetParentTreeId(u"/k/old", wanted, true), rekeyed);
  // The existing id was refused and both children stay with the node.
  EXPECT_EQ(Database().Count(u"PARENTID = :I", {{u"I", Variant(rekeyed.WideStr())}}), 2);
}

// Input that cannot be stored is refused with a message.
TEST_P(ConfigStore, BadKeysAndNamesFailClearlyAndWriteNothing) {
  auto store = OpenStore();
  // A name of 300 characters is used as a level name first, then as a property name.
  const ustring longName(300, u'n');
  EXPECT_FALSE(store->SetConfigValue(u"/long/" + longName, u"v", Variant(1)));
  EXPECT_FALSE(store->Message.Get().empty());
  // PostgreSQL: the level above it stands; SQLite's write is one
  // transaction, and the level goes with it.
  EXPECT_EQ(Database().Count(u"KEYNAME = 'long'"), GetParam() == TBackend::SQLite ? 0 : 1);
  // A property name of that length is refused too, and no row appears below "long".
  EXPECT_FALSE(store->SetConfigValue(u"/long", longName, Variant(1)));
  EXPECT_EQ(Database().Count(u"PARENTID IN (SELECT ID FROM vx_configuration WHERE KEYNAME = 'long')"), 0);

  // A lone surrogate cannot be stored in either database: refused, not replaced.
  const ustring lone = ustring(u"x") + char16_t(0xD800);
  // A lone high surrogate in a key fails, and the message says "surrogate".
  EXPECT_FALSE(store->SetConfigValue(u"/s/" + lone, u"v", Variant(1)));
  EXPECT_NE(store->Message.Get().find(u"surrogate"), ustring::npos) << WideToUtf8(store->Message.Get());
  // A value holding a lone surrogate fails as well, and no row v exists.
  EXPECT_FALSE(store->SetConfigValue(u"/s", u"v", Variant(lone)));
  EXPECT_EQ(Database().Count(u"KEYNAME = 'v'"), 0);

  // A NUL: SQLite keeps it, PostgreSQL refuses it; never cut.
  const ustring nul(u"a\0b", 3);
  // The same text holds the NUL as both the property name and the value.
  const bool written = store->SetConfigValue(u"/z", nul, Variant(nul));
  if (GetParam() == TBackend::SQLite) {
    ASSERT_TRUE(written) << WideToUtf8(store->Message.Get());
    EXPECT_EQ(store->GetConfigValue(u"/z", nul, Variant(), false).AsString(), nul);
    // The name "a" alone finds nothing, which shows the NUL was not cut off.
    EXPECT_EQ(store->GetConfigValue(u"/z", u"a", Variant(u"none"), false).AsString(), u"none");
  } else {
    EXPECT_FALSE(written);
    EXPECT_NE(store->Message.Get().find(u"NUL"), ustring::npos) << WideToUtf8(store->Message.Get());
    EXPECT_EQ(Database().Count(u"KEYNAME LIKE 'a%'"), 0);
  }
  // The root holds nodes, not values, and a value needs a name: refused
  // with a message, not dropped; a nameless empty value only makes the node.
  const int64_t rows = Database().Count();
  // A value at the root is refused, and the message names the property.
  EXPECT_FALSE(store->SetConfigValue(u"", u"rootvalue", Variant(1)));
  EXPECT_NE(store->Message.Get().find(u"rootvalue"), ustring::npos) << WideToUtf8(store->Message.Get());
  // " / " is trimmed to the root, and the explicit type does not help.
  EXPECT_FALSE(store->SetConfigValue(u" / ", u"rootvalue", Variant(1), TDataTypeStr(u"INT")));
  EXPECT_NE(store->Message.Get().find(u"rootvalue"), ustring::npos) << WideToUtf8(store->Message.Get());
  // A name of one space counts as empty, and a non-empty value needs a name.
  EXPECT_FALSE(store->SetConfigValue(u"/named", u" ", Variant(u"lost")));
  EXPECT_FALSE(store->Message.Get().empty());
  EXPECT_FALSE(store->SetConfigValue(u"/named", u"", Variant(u"lost"), TDataTypeStr(u"UCS2STR")));
  EXPECT_FALSE(store->Message.Get().empty());
  // None of the four refused calls wrote a row.
  EXPECT_EQ(Database().Count(), rows);
  // An empty value without a name only makes the node /named, which is one row.
  EXPECT_TRUE(store->SetConfigValue(u"/named", u"", Variant(u""))) << WideToUtf8(store->Message.Get());
  EXPECT_EQ(Database().Count(), rows + 1);
  // The same at the root succeeds and adds nothing, since the root has no row of its own.
  EXPECT_TRUE(store->SetConfigValue(u"", u"", Variant(u""))) << WideToUtf8(store->Message.Get());
  EXPECT_EQ(Database().Count(), rows + 1);

  // A very deep key is only many levels.
  ustring deep;
  // 200 levels named l0 to l199.
  for (int i = 0; i < 200; ++i) deep += u"/l" + Utf8ToWide(std::to_string(i));
  ASSERT_TRUE(store->SetConfigValue(deep, u"v", Variant(u"deep")));
  EXPECT_EQ(store->GetConfigValue(deep, u"v", Variant(), false).AsString(), u"deep");
}

// A walk that fails on a healthy connection is retried a limited number of times.
TEST_P(ConfigStore, AWalkThatKeepsFailingOnAHealthyConnectionGivesUpAfterTenAttempts) {
  std::atomic<int> checks{0};
  // Without the table every statement fails, while the connection itself stays usable.
  Database().Execute(u"DROP TABLE vx_configuration");
  // Every failed attempt checks the connection once.
  ConfigManagerTiming().CheckObserver = [&](bool Begins) {
    if (Begins) ++checks;
  };
  auto counted = OpenStore();
  // RaisedMessage runs the walk and returns the message it raised.
  const std::string message = vxTest::RaisedMessage([&] { counted->GetParentTreeId(u"/x/y", true, true); });
  // Ten failed attempts mean ten checks.
  EXPECT_EQ(checks, 10);
  // The statement's error, although the tenth check renewed the connection
  // and said so in Message.
  EXPECT_NE(message.find("vx_configuration"), std::string::npos) << message;
  // The message of the tenth check names the provider.
  EXPECT_EQ(counted->Message.Get(), u"database connection to " + ProviderName() + u" successful restored");

  // With DbConReadRetries 0 there is no second attempt.
  checks = 0;
  // The setting is read when a store opens, so the next store is opened after it is set.
  SetSystemValue(u"DbConReadRetries", 0);
  auto once = OpenStore();
  // The walk fails at once, after one check.
  EXPECT_THROW(once->GetParentTreeId(u"/x/y", true, true), Exception);
  EXPECT_EQ(checks, 1);
  // The operations around a walk fail in the usual way instead.
  EXPECT_FALSE(once->SetConfigValue(u"/x/y", u"v", Variant(1)));
  EXPECT_TRUE(once->GetConfigValue(u"/x/y", u"v", Variant(1), false).IsEmpty());
  once->RaiseExceptions = true;
  // With RaiseExceptions set, the same write throws.
  EXPECT_THROW(once->SetConfigValue(u"/x/y", u"v", Variant(1)), Exception);
}

// Cache switching and the calls that drop cache entries.
TEST_P(ConfigStore, WithoutTheCacheEveryKeyIsReadFromTheTable) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/c/d", u"v", Variant(1)));
  const TIdType node = store->GetParentTreeId(u"/c/d", false, false);
  TIdType id;
  ustring key;
  // The write put "c/d/" into the cache.
  EXPECT_TRUE(store->GetCacheKeyId(u"c/d/", id, false));
  // With the cache off, every cache call reports false.
  store->CacheEnabled = false;
  EXPECT_FALSE(store->GetCacheKeyId(u"c/d/", id, true));
  EXPECT_FALSE(store->GetCacheKeyById(node, key));
  EXPECT_FALSE(store->SetCacheKeyId(u"/e", node));
  // Lookups still work by reading the table.
  EXPECT_EQ(store->GetParentTreeId(u"/c/d", false, false), node);
  EXPECT_EQ(store->GetConfigValue(u"/c/d", u"v", Variant(0), false).AsInteger(), 1);
  store->CacheEnabled = true;
  // Removing /c also drops the entry of c/d below it.
  EXPECT_TRUE(store->RemoveKeyFromCache(u"/c"));
  EXPECT_FALSE(store->GetCacheKeyId(u"c/d/", id, false));
  // An entry set by key can be removed by its id.
  EXPECT_TRUE(store->SetCacheKeyId(u"/c/d", node));
  EXPECT_TRUE(store->RemoveKeyIdFromCache(node));
  EXPECT_FALSE(store->GetCacheKeyById(node, key));
  EXPECT_TRUE(store->SetCacheKeyId(u"/c/d", node));
  // ResetCache empties the whole cache.
  EXPECT_TRUE(store->ResetCache());
  EXPECT_FALSE(store->GetCacheKeyId(u"c/d/", id, false));
}

// Both backends, with test names from BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, ConfigStore, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL), BackendName);

// --- Tables that will not do ---------------------------------------------------

class ConfigStoreWithoutTable : public StoreTest {
 protected:
  // The fixture makes no table, so each test makes its own or none.
  bool CreatesTable() const override { return false; }
};

TEST_P(ConfigStoreWithoutTable, AMissingTableOrOneOfNeitherLayoutIsReportedWhenOpening) {
  // The first pass runs with no table, the second with a table of unrelated columns.
  for (bool foreign : {false, true}) {
    if (foreign) Database().Execute(u"CREATE TABLE vx_configuration (A INTEGER, B VARCHAR(10))");
    auto store = OpenStore();
    // Both passes report TST_V1, and the message starts with the fixed text, which is what rfind
    // at 0 checks.
    EXPECT_EQ(store->TableStructureType, TST_V1);
    EXPECT_EQ(store->Message.Get().rfind(u"configuration table vx_configuration is missing or has neither layout (", 0), 0u)
        << WideToUtf8(store->Message.Get());
    // Writing fails with a message, and reading gives an empty Variant, not the default 1.
    EXPECT_FALSE(store->SetConfigValue(u"/a", u"v", Variant(1)));
    EXPECT_FALSE(store->Message.Get().empty());
    EXPECT_TRUE(store->GetConfigValue(u"/a", u"v", Variant(1), false).IsEmpty());
  }
}

// The version-1 layout opened with k7Init.
TEST_P(ConfigStoreWithoutTable, TheOlderLayoutWorksWithoutTrackingChanges) {
  Database().CreateTable(TST_V1);
  auto store = OpenStore(true);
  EXPECT_EQ(store->Message.Get(), u"");
  EXPECT_EQ(store->TableStructureType, TST_V1);
  store->TrackChanges = true;
  ASSERT_TRUE(store->SetConfigValue(u"/old", u"v", Variant(1))) << WideToUtf8(store->Message.Get());
  // A tracked write with a user succeeds, but ConfigValueChangedByUser then reports false on this
  // layout.
  ASSERT_TRUE(store->SetConfigValue(u"/old", u"w", Variant(2), "INT", u"editor", vxRuntime::Now(), true));
  EXPECT_EQ(store->GetConfigValue(u"/old", u"w", Variant(0), false).AsInteger(), 2);
  EXPECT_FALSE(store->ConfigValueChangedByUser(u"/old", u"w"));
  // A short id like "AB" is accepted as the wanted id.
  EXPECT_EQ(store->GetParentTreeId(u"/old", TIdType("AB"), true), TIdType("AB"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigStoreWithoutTable, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

// --- Opening with k7Init ---------------------------------------------------------

TEST_P(ConfigStore, K7InitResolvesTheClassNodesAndReadsTheCacheSettings) {
  {
    // OpenStore(true) opens with k7Init. The store is closed at the end of the braces, before the
    // table is read.
    auto store = OpenStore(true);
    EXPECT_EQ(store->Message.Get(), u"");
    // The class node ids match the ids the walk gives for their keys.
    EXPECT_EQ(store->KId_ClassesStatus.Get(), store->GetParentTreeId(u"/varlo/Classes/Statuses", false, false));
    EXPECT_EQ(store->KId_ClassesLocale.Get(), store->GetParentTreeId(u"/varlo/Classes/Behaviour/Local", false, false));
    EXPECT_FALSE(store->KId_ClassesStyleIcons.Get().IsEmpty());
    // The cache settings hold 1000 entries, 600000 and 5000.
    EXPECT_EQ(store->CacheSize, 1000);
    EXPECT_EQ(store->CacheLeaseTime, 600000u);
    EXPECT_EQ(store->CacheCheckTime, 5000u);
  }
  // The defaults were written.
  EXPECT_EQ(Database().Row(u"SELECT DATATYPE, KEYVALUE FROM vx_configuration WHERE KEYNAME = 'ConfigCacheSize'"),
            (std::vector<ustring>{u"WORD", u"1000"}));
  // Each case pairs a stored ConfigCacheSize text with the size read from it. Larger values are
  // held at 100000, while negative or unreadable ones give 0.
  struct Case {
    const char16_t* Stored;
    int32_t Size;
  } cases[] = {{u"100000", 100000}, {u"200000", 100000}, {u"-5", 0}, {u"0", 0}, {u"250", 250}, {u"junk", 0}};
  for (const Case& c : cases) {
    Database().Execute(u"UPDATE vx_configuration SET KEYVALUE = :V WHERE KEYNAME = 'ConfigCacheSize'", {{u"V", Variant(c.Stored)}});
    // A check time of 70000 is held at 65535 on every pass.
    Database().Execute(u"UPDATE vx_configuration SET KEYVALUE = '70000' WHERE KEYNAME = 'ConfigCacheCheckTime'");
    auto store = OpenStore(true);
    EXPECT_EQ(store->CacheSize, c.Size) << WideToUtf8(c.Stored);
    EXPECT_EQ(store->CacheCheckTime, 65535u);
  }
}

}  // namespace
