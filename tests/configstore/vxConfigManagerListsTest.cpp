// Node and property lists on both databases and both table layouts: the
// children, roots and subtrees with their switches and their order, the
// tests for children and properties, the property lists with their prefixes
// and switches, sub-properties, copying a subtree through a list, the
// by-name helpers and the context help.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "configstore/vxConfigManager.h"
#include "core/vxToolsEvo2.h"
#include "core/vxTypesValues.h"
#include "platform/time/vxDateUtils.h"
#include "tests/configstore/vxConfigStoreFixture.h"

namespace {

using namespace vxStoreTest;

// Collects the Key of each node in list order, so a whole listing, order included, is compared
// with one EXPECT_EQ.
std::vector<ustring> KeysOf(const TConfigNodes& Nodes) {
  std::vector<ustring> keys;
  for (const TConfigNode& n : Nodes) keys.push_back(n.Key);
  return keys;
}

// Collects the Name of each property in list order, for comparing a property list with its
// expected order in one step.
std::vector<ustring> NamesOf(const TProperties& Properties) {
  std::vector<ustring> names;
  for (const TProperty& p : Properties) names.push_back(p.Name);
  return names;
}

// Turns a wide string into UTF-8 so that gtest can print it in a failure message.
std::string Text(const ustring& Value) { return WideToUtf8(Value); }

// Runs unchanged from StoreTest; the suite is instantiated at the end of the file on SQLite and
// PostgreSQL.
class ConfigLists : public StoreTest {};

// Traced order of the expected keys: "B" (0x42) < "_x" (0x5F) < "a" < "b" < "in%2Fout" < "é"
// (0xE9) < the surrogate pair (0xD83D) < "Ａ" (0xFF21). Names are compared by their UTF-16 code
// units, not by letter case or locale.
TEST_P(ConfigLists, ChildNodesComeInCodeUnitOrderWithTheirKeysAndAreCached) {
  auto store = OpenStore();
  // Code unit order: a surrogate pair (D83D...) before a full-width letter
  // (FF21), although its code point is the higher one.
  for (const char16_t* name : {u"b", u"é", u"B", u"a", u"_x", u"\uFF21", u"\U0001F600", u"in%2Fout"})
    ASSERT_TRUE(store->SetConfigValue(u"/p/" + ustring(name), u"v", Variant(1)));
  TConfigNodes nodes;
  // The key is given in the visible form with a leading slash; the returned keys carry no leading
  // slash and end in "/". The false keeps a missing node from being made.
  ASSERT_TRUE(store->GetChildNodes(u"/p", nodes, false)) << Text(store->Message.Get());
  EXPECT_EQ(KeysOf(nodes), (std::vector<ustring>{u"p/B/", u"p/_x/", u"p/a/", u"p/b/", u"p/in%2Fout/", u"p/é/",
                                                  u"p/\U0001F600/", u"p/\uFF21/"}));
  // For a direct child, RelKey equals Name, Key is the parent key plus the name plus "/", and Id
  // is what the key lookup of the same key returns.
  for (const TConfigNode& n : nodes) {
    EXPECT_EQ(n.RelKey, n.Name);
    EXPECT_EQ(n.Key, u"p/" + n.Name + u"/");
    EXPECT_EQ(n.Id, store->GetParentTreeId(n.Key, false, false));
  }
  // Position 4 in the traced order holds the name with "%2F", which stays as written in Name.
  EXPECT_EQ(nodes[4].Name, u"in%2Fout");
  // The listing cached the children: a fresh store finds them without a walk.
  auto fresh = OpenStore();
  TIdType id;
  // Before any listing, the new store's cache does not know "p/a/".
  EXPECT_FALSE(fresh->GetCacheKeyId(u"p/a/", id, false));
  ASSERT_TRUE(fresh->GetChildNodes(u"p/", nodes, false));
  EXPECT_TRUE(fresh->GetCacheKeyId(u"p/a/", id, false));
  // "a" is third in the code-unit order, so its cached id must equal that of nodes[2].
  EXPECT_EQ(id, nodes[2].Id);
}

TEST_P(ConfigLists, ChildNodesOfAMissingNodeAreNoneAndCreateMakesIt) {
  auto store = OpenStore();
  // The list starts with one entry to show that a listing of a missing node empties it.
  TConfigNodes nodes{{TIdType("X"), u"x", u"x/", u"x"}};
  EXPECT_TRUE(store->GetChildNodes(u"/no/such", nodes, false));
  EXPECT_TRUE(nodes.empty());
  // With create off, neither "no" nor "such" gets a row.
  EXPECT_EQ(Database().Count(u"KEYNAME IN ('no', 'such')"), 0);
  // With create on, the list is still empty, but the node now exists and no message is left
  // behind.
  EXPECT_TRUE(store->GetChildNodes(u"/no/such", nodes, true));
  EXPECT_TRUE(nodes.empty());
  EXPECT_FALSE(store->GetParentTreeId(u"/no/such", false, false).IsEmpty());
  EXPECT_EQ(store->Message.Get(), u"");
}

TEST_P(ConfigLists, RootNodesIncludeRootsWhoseParentIsNull) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/zeta", u"v", Variant(1)));
  ASSERT_TRUE(store->SetConfigValue(u"/alpha", u"v", Variant(1)));
  // A root row written by plain SQL with a NULL parent, past the store, which must still be listed
  // among the roots.
  Database().Execute(
      u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('NULLROOT', NULL, 'mid', 'TREE', '')");
  TConfigNodes nodes;
  ASSERT_TRUE(store->GetRootNodes(nodes));
  // "varlo" holds the class nodes, which the first change check made.
  EXPECT_EQ(KeysOf(nodes), (std::vector<ustring>{u"alpha/", u"mid/", u"varlo/", u"zeta/"}));
  EXPECT_EQ(nodes[1].Id, TIdType("NULLROOT"));
  EXPECT_EQ(nodes[1].RelKey, u"mid");
  TIdType id;
  // Listing the roots also caches the key of the NULL-parent root.
  EXPECT_TRUE(store->GetCacheKeyId(u"mid/", id, false));
}

TEST_P(ConfigLists, TheSubtreeSwitchesPickInnerNodesAndLeaves) {
  auto store = OpenStore();
  // R with a leaf B1 and a child B2 that has a leaf C.
  ASSERT_TRUE(store->SetConfigValue(u"/top/R/B1", u"v", Variant(1)));
  ASSERT_TRUE(store->SetConfigValue(u"/top/R/B2/C", u"v", Variant(1)));
  // Taken before the walks to check later that the subtree's own entry carries this id.
  const TIdType r = store->GetParentTreeId(u"/top/R", false, false);
  struct Case {
    bool Parents, Roots, RootKey;
    std::vector<ustring> Keys;
  } cases[] = {
      {false, false, false, {u"top/R/B2/C/"}},
      {false, true, false, {u"top/R/B1/", u"top/R/B2/C/"}},
      {true, false, false, {u"top/R/B1/", u"top/R/B2/", u"top/R/B2/C/"}},
      {true, true, false, {u"top/R/B1/", u"top/R/B2/", u"top/R/B2/C/"}},
      {false, false, true, {u"top/R/", u"top/R/B2/C/"}},
      {true, true, true, {u"top/R/", u"top/R/B1/", u"top/R/B2/", u"top/R/B2/C/"}},
  };
  for (const Case& c : cases) {
    TConfigNodes nodes;
    ASSERT_TRUE(store->GetRecursiveChildNodes(u"/top/R", nodes, c.Parents, c.Roots, c.RootKey));
    EXPECT_EQ(KeysOf(nodes), c.Keys) << c.Parents << c.Roots << c.RootKey;
  }
  TConfigNodes nodes;
  // The internal key form "top/R/" gives the same walk as "/top/R".
  ASSERT_TRUE(store->GetRecursiveChildNodes(u"top/R/", nodes, true, true, true));
  ASSERT_EQ(nodes.size(), 4u);
  // The root's own entry has R's id, an empty Name and an empty RelKey. Deeper entries carry a
  // RelKey relative to R without the trailing slash, for example "B2/C".
  EXPECT_EQ(nodes[0].Id, r);
  EXPECT_EQ(nodes[0].Name, u"");
  EXPECT_EQ(nodes[0].RelKey, u"");
  EXPECT_EQ(nodes[3].Name, u"C");
  EXPECT_EQ(nodes[3].RelKey, u"B2/C");
  EXPECT_EQ(nodes[3].Id, store->GetParentTreeId(u"/top/R/B2/C", false, false));
  EXPECT_EQ(nodes[2].RelKey, u"B2");

  // A missing root is made by the walk; its own entry has no id yet.
  ASSERT_TRUE(store->GetRecursiveChildNodes(u"/top/new", nodes, true, true, true));
  // The list, reused from above, was emptied before the walk, so only the new root's own entry is
  // left.
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(nodes[0].Id.IsEmpty());
  EXPECT_FALSE(store->GetParentTreeId(u"/top/new", false, false).IsEmpty());
  // The empty key is no node: nothing below it is listed.
  ASSERT_TRUE(store->GetRecursiveChildNodes(u"/", nodes, true, true, false));
  // The same list comes out empty again, which shows that it is cleared even when nothing is
  // found.
  EXPECT_TRUE(nodes.empty());
}

TEST_P(ConfigLists, ASubtreeOfAHundredThousandNodesIsWalkedWholeAndInOrder) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/big", u"v", Variant(1)));
  // R's id is bound as a text parameter, so the inserted children hang below /big.
  const ustring root = store->GetParentTreeId(u"/big", false, false).WideStr();
  // 100 children, each with 999 children of its own, made in one statement
  // each; and a chain 1000 deep below the first child.
  Database().Execute(
      u"WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < 99) "
      u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
      u"SELECT 'C' || I, :R, 'c' || I, 'TREE', '' FROM N",
      {{u"R", Variant(root)}});
  Database().Execute(
      u"WITH RECURSIVE N(I) AS (SELECT 0 UNION ALL SELECT I + 1 FROM N WHERE I < 99899) "
      u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
      u"SELECT 'G' || I, 'C' || (I % 100), 'g' || I, 'TREE', '' FROM N");
  // A chain D1..D999 below c0, every link named "d". D1 hangs below C0 and each further link below
  // the one before it.
  Database().Execute(
      u"WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 999) "
      u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
      u"SELECT 'D' || I, CASE WHEN I = 1 THEN 'C0' ELSE 'D' || (I - 1) END, 'd', 'TREE', '' FROM N");
  TConfigNodes nodes;
  ASSERT_TRUE(store->GetRecursiveChildNodes(u"/big", nodes, true, true, false)) << Text(store->Message.Get());
  // 100 children plus 99900 grandchildren plus the 999 chain links; the root itself is left out
  // because the third switch is off.
  ASSERT_EQ(nodes.size(), 100u + 99900u + 999u);
  // Each node right after its parent or after a sibling's subtree; siblings
  // in name order.
  std::map<ustring, size_t> place;
  // Maps each key to its index, so that a parent's place can be looked up.
  for (size_t i = 0; i < nodes.size(); ++i) place[nodes[i].Key] = i;
  size_t checked = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const ustring& key = nodes[i].Key;
    // Cuts the key at the slash before its last one. For example, "big/c0/d/" finds the slash
    // after "c0" and gives "big/c0/".
    const ustring parent = key.substr(0, key.rfind(u'/', key.size() - 2) + 1);
    // Direct children of /big have "big/" as parent, which is not in the list, so they are
    // skipped. Hence the count is 99900 + 999.
    if (parent != u"big/") {
      ASSERT_TRUE(place.count(parent)) << Text(key);
      EXPECT_LT(place[parent], i);
      ++checked;
    }
    // When the previous entry has the same parent, the two are siblings, and their names must
    // rise.
    if (i > 0 && nodes[i - 1].Key.substr(0, nodes[i - 1].Key.rfind(u'/', nodes[i - 1].Key.size() - 2) + 1) == parent) {
      EXPECT_LT(nodes[i - 1].Name, nodes[i].Name);
    }
  }
  EXPECT_EQ(checked, 99900u + 999u);
  EXPECT_EQ(nodes[0].Key, u"big/c0/");
  // "d" sorts before any "g…" name, so c0's chain follows it at once, depth first.
  EXPECT_EQ(nodes[1].Key, u"big/c0/d/");
  // nodes[1..999] is the chain, so nodes[999] is D999. Its RelKey is "c0" followed by 999 times
  // "/d": 2 + 999 * 2 code units.
  EXPECT_EQ(nodes[999].RelKey.size(), ustring(u"c0").size() + 999 * 2);
}

TEST_P(ConfigLists, ARootWhoseParentsRunInACircleIsNotWalked) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/loop/a/b", u"v", Variant(1)));
  const TIdType a = store->GetParentTreeId(u"/loop/a", false, false);
  const TIdType b = store->GetParentTreeId(u"/loop/a/b", false, false);
  // Damage: a now hangs below its own child (its key is still cached).
  Database().Execute(u"UPDATE vx_configuration SET PARENTID = :B WHERE ID = :A",
                     {{u"A", Variant(a.WideStr())}, {u"B", Variant(b.WideStr())}});
  TConfigNodes nodes;
  // The listing, which makes its root when it is missing, takes the node
  // that stands at the key, not the cached id: /loop/a stands there no
  // more and is made anew, empty; the circle is not walked.
  ASSERT_TRUE(store->GetRecursiveChildNodes(u"/loop/a", nodes, true, true, false)) << Text(store->Message.Get());
  // The walk yields nothing, so nothing below the old a or b is reached.
  EXPECT_EQ(KeysOf(nodes), std::vector<ustring>());
  const TIdType made = store->GetParentTreeId(u"/loop/a", false, false);
  EXPECT_FALSE(made.IsEmpty());
  EXPECT_FALSE(made == a);
  // The damaged row is left as it was.
  EXPECT_EQ(Database().Count(u"ID = :A AND PARENTID = :B", {{u"A", Variant(a.WideStr())}, {u"B", Variant(b.WideStr())}}),
            1);
}

TEST_P(ConfigLists, ATableHoldingAnIdTwiceInACircleEndsTheWalkWithAnError) {
  // A table of another program's, without a primary key.
  Database().Execute(
      u"CREATE TABLE foreign_cfg (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME VARCHAR(255), DIMENSION VARCHAR(255), "
      u"DATATYPE VARCHAR(8), KEYVALUE TEXT, CHANGEUSER VARCHAR(255), CHANGEDATE TIMESTAMP)");
  // X appears twice: once below R and once below Y, with Y itself below X. Following children from
  // R runs X→Y→X.
  Database().Execute(
      u"INSERT INTO foreign_cfg (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('R', '', 'r', 'TREE', ''), "
      u"('X', 'R', 'x', 'TREE', ''), ('Y', 'X', 'y', 'TREE', ''), ('X', 'Y', 'x', 'TREE', '')");
  auto store = OpenStore(false, u"foreign_cfg");
  TConfigNodes nodes;
  // The walk fails rather than loop. The message names the circle, and the list stays empty.
  EXPECT_FALSE(store->GetRecursiveChildNodes(u"/r", nodes, true, true, false));
  EXPECT_NE(store->Message.Get().find(u"run in a circle"), ustring::npos) << Text(store->Message.Get());
  EXPECT_TRUE(nodes.empty());
}

TEST_P(ConfigLists, ChildAndPropertyTests) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/t/inner/leaf", u"v", Variant(1)));
  // A missing node is made and has no children.
  EXPECT_FALSE(store->ChildNodesExists(u"/t/missing"));
  EXPECT_TRUE(store->NodeExists(u"/t/missing", false));
  EXPECT_TRUE(store->ChildNodesExists(u"/t"));
  EXPECT_TRUE(store->ChildNodesExists(u"/t/inner"));
  // "leaf" is a node holding the property v, with no child node of its own.
  EXPECT_FALSE(store->ChildNodesExists(u"/t/inner/leaf"));

  EXPECT_FALSE(store->NodeExists(u"/t/other", false));
  // NodeExists makes the node when its second argument is true; the call after it confirms this.
  EXPECT_TRUE(store->NodeExists(u"/t/other", true));
  EXPECT_TRUE(store->NodeExists(u"/t/other", false));

  // Only properties count.
  EXPECT_TRUE(store->IsNodeEmpty(u"/t/inner"));
  // The leaf holds the property v, so it is not empty.
  EXPECT_FALSE(store->IsNodeEmpty(u"/t/inner/leaf"));
  // A missing node counts as empty, and this test does not make it, as the next check shows.
  EXPECT_TRUE(store->IsNodeEmpty(u"/t/nowhere"));
  EXPECT_FALSE(store->NodeExists(u"/t/nowhere", false));
  EXPECT_EQ(store->Message.Get(), u"");
}

TEST_P(ConfigLists, TheFastChildTestAsksTheCacheForKeysThatBeginWithTheParentsKey) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/a/b", u"v", Variant(1)));
  ASSERT_TRUE(store->SetConfigValue(u"/xa/b", u"v", Variant(1)));
  ASSERT_TRUE(store->SetConfigValue(u"/leaf", u"v", Variant(1)));
  const TIdType a = store->GetParentTreeId(u"/a", false, false);
  const TIdType b = store->GetParentTreeId(u"/a/b", false, false);
  const TIdType leaf = store->GetParentTreeId(u"/leaf", false, false);
  // An empty id and an id of blanks both answer false.
  EXPECT_FALSE(store->ChildNodesExistsFast(TIdType()));
  EXPECT_FALSE(store->ChildNodesExistsFast(TIdType("  ")));
  EXPECT_TRUE(store->ChildNodesExistsFast(a));
  EXPECT_FALSE(store->ChildNodesExistsFast(leaf));

  // The cache alone answers while it knows a key below: the row of b is gone
  // behind the store's back, the cache still holds "a/b/".
  Database().Execute(u"DELETE FROM vx_configuration WHERE ID = :B", {{u"B", Variant(b.WideStr())}});
  EXPECT_TRUE(store->ChildNodesExistsFast(a));
  // "xa/b/" contains "a/b/" but begins otherwise: no child of "a/".
  auto fresh = OpenStore();
  ASSERT_TRUE(fresh->SetCacheKeyId(u"/a", a));
  ASSERT_TRUE(fresh->SetCacheKeyId(u"/xa/b", store->GetParentTreeId(u"/xa/b", false, false)));
  // With b's row deleted, the database holds no child of a either. So false here shows that the
  // cached "xa/b/" is not taken as a key below "a/".
  EXPECT_FALSE(fresh->ChildNodesExistsFast(a));
}

TEST_P(ConfigLists, TheSubtreeStatementPerDatabaseType) {
  // Each row carries the path of ids above it; a row whose id is on that
  // path is marked and not followed, so the statement ends on any table.
  const auto subtree = [](const ustring& First, const ustring& Next, const ustring& OnPath) {
    return u"SUBTREE (ID, PARENTID, KEYNAME, DATATYPE, IDPATH, INCIRCLE) AS (SELECT ID, PARENTID, KEYNAME, DATATYPE, " +
           First +
           u", 0 FROM T WHERE PARENTID = :PARENTID AND DATATYPE = :DATATYPE UNION ALL SELECT R.ID, R.PARENTID, "
           u"R.KEYNAME, R.DATATYPE, " +
           Next + u", " + OnPath +
           u" FROM T R INNER JOIN SUBTREE S ON R.PARENTID = S.ID WHERE S.DATATYPE = :TREEDATATYPE AND S.INCIRCLE = 0 "
           u"AND R.ID <> :PARENTID AND R.DATATYPE = :DATATYPE)";
  };
  const ustring columns = u" SELECT ID, PARENTID, KEYNAME, DATATYPE, INCIRCLE FROM SUBTREE";
  // SQLite wraps each id in char(1) on both sides, so an id only matches whole: "X" is not found
  // inside a path holding "XY".
  EXPECT_EQ(TvxConfigManager::SubtreeStatement(vxDBT_SQLite, u"T", true),
            u"WITH RECURSIVE " +
                subtree(u"char(1) || ID || char(1)", u"S.IDPATH || R.ID || char(1)",
                        u"instr(S.IDPATH, char(1) || R.ID || char(1)) > 0") +
                columns);
  // PostgreSQL keeps the path as a text array and tests membership with = ANY.
  EXPECT_EQ(TvxConfigManager::SubtreeStatement(vxDBT_PostgreSQL, u"T", true),
            u"WITH RECURSIVE " +
                subtree(u"ARRAY[CAST(ID AS TEXT)]", u"S.IDPATH || CAST(R.ID AS TEXT)",
                        u"CASE WHEN R.ID = ANY(S.IDPATH) THEN 1 ELSE 0 END") +
                columns);
  // MySQL takes the column type of a recursive CTE from the anchor, so the anchor's path is cast
  // to a wide CHAR to leave room for the appended ids.
  EXPECT_EQ(TvxConfigManager::SubtreeStatement(vxDBT_MySQL, u"T", true),
            u"WITH RECURSIVE " +
                subtree(u"CAST(CONCAT(CHAR(1), ID, CHAR(1)) AS CHAR(10000))", u"CONCAT(S.IDPATH, R.ID, CHAR(1))",
                        u"INSTR(S.IDPATH, CONCAT(CHAR(1), R.ID, CHAR(1))) > 0") +
                columns);
  // SQL Server writes WITH without RECURSIVE and needs matching types in both members, hence
  // VARCHAR(MAX) on both sides. MAXRECURSION 0 lifts its default depth limit.
  EXPECT_EQ(TvxConfigManager::SubtreeStatement(vxDBT_MSSQL, u"T", true),
            u"WITH " +
                subtree(u"CAST(CHAR(1) + ID + CHAR(1) AS VARCHAR(MAX))",
                        u"CAST(S.IDPATH + R.ID + CHAR(1) AS VARCHAR(MAX))",
                        u"CASE WHEN CHARINDEX(CHAR(1) + R.ID + CHAR(1), S.IDPATH) > 0 THEN 1 ELSE 0 END") +
                columns + u" OPTION (MAXRECURSION 0)");
  // Oracle writes WITH without RECURSIVE and builds the delimiter with CHR(1).
  EXPECT_EQ(TvxConfigManager::SubtreeStatement(vxDBT_Oracle, u"T", true),
            u"WITH " +
                subtree(u"CHR(1) || ID || CHR(1)", u"S.IDPATH || R.ID || CHR(1)",
                        u"CASE WHEN INSTR(S.IDPATH, CHR(1) || R.ID || CHR(1)) > 0 THEN 1 ELSE 0 END") +
                columns);
  // Every row: no condition on the rows' own type.
  EXPECT_EQ(TvxConfigManager::SubtreeStatement(vxDBT_SQLite, u"T", false).find(u"R.DATATYPE = :DATATYPE"), ustring::npos);
  // The remaining types must throw with this message; returning a statement counts as a failure.
  for (const TvxDatabaseType type : {vxDBT_K7, vxDBT_DB2, vxDBT_Informix}) {
    try {
      TvxConfigManager::SubtreeStatement(type, u"T", true);
      ADD_FAILURE() << "no statement expected";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"unsupported database type");
    }
  }
}

// --- Property lists ---------------------------------------------------------------------

// The node "/props" with a text, a number, a date and a binary value.
void WriteProperties(TvxConfigManager& Store, TStoreDatabase& Db) {
  ASSERT_TRUE(Store.SetConfigValue(u"/props", u"Text", Variant(u"hello")));
  // A name made of digits, whose number shows up later as SORTLN 42.
  ASSERT_TRUE(Store.SetConfigValue(u"/props", u"42", Variant(7)));
  ASSERT_TRUE(Store.SetConfigValue(u"/props", u"When", Variant::FromDate(vxRuntime::EncodeDate(2024, 5, 6))));
  // Stored with the explicit BINARY type, so the binary switch of the property queries can drop
  // it.
  ASSERT_TRUE(Store.SetConfigValue(u"/props", u"Blob", Variant(u"QUJD"), "BINARY"));
  // A child node with its own property, which must not appear among /props' properties.
  ASSERT_TRUE(Store.SetConfigValue(u"/props/child", u"deep", Variant(1)));
  (void)Db;
}

// The six queries: values with or without binaries, or names only, on the
// table's layout.
void CheckTheSixQueries(TvxConfigManager& Store, TStoreDatabase& Db, bool V2) {
  WriteProperties(Store, Db);
  // Spaces around the values show that Dimension and User come back trimmed as "cm" and "ed".
  if (V2) Db.Execute(u"UPDATE vx_configuration SET DIMENSION = ' cm ', CHANGEUSER = ' ed ' WHERE KEYNAME = 'Text'");
  struct Case {
    bool WithValues, WithBinaries;
    std::vector<ustring> Names;
  } cases[] = {
      {true, true, {u"42", u"Blob", u"Text", u"When"}},
      {true, false, {u"42", u"Text", u"When"}},
      {false, true, {u"42", u"Blob", u"Text", u"When"}},
      {false, false, {u"42", u"Blob", u"Text", u"When"}},
  };
  for (const Case& c : cases) {
    TProperties props;
    ASSERT_TRUE(Store.GetNodeProperties(u"/props", props, c.WithValues, false, false, u"", "", false, c.WithBinaries,
                                        false))
        << Text(Store.Message.Get());
    EXPECT_EQ(NamesOf(props), c.Names) << c.WithValues << c.WithBinaries;
    for (const TProperty& p : props) {
      EXPECT_EQ(p.Path, u"/props");
      // A value is read exactly when WithValues is set.
      EXPECT_EQ(p.Value.IsNull(), !c.WithValues) << Text(p.Name);
      // SORTL holds the upper-cased name, and Id is a 32-character id.
      EXPECT_EQ(p.SORTL, UpperStrW(p.Name));
      EXPECT_EQ(p.Id.Length(), 32u);
      EXPECT_TRUE(p.Values.empty());
      EXPECT_EQ(p.User, V2 && p.Name == u"Text" ? u"ed" : u"");
      EXPECT_EQ(p.Dimension, V2 && p.Name == u"Text" ? u"cm" : u"");
    }
    // "42" gets SORTLN 42; "When" has no number and gets 0. The DATE type is reported even when
    // only names are read.
    EXPECT_EQ(props[0].SORTLN, 42u);
    EXPECT_EQ(props.back().SORTLN, 0u);
    EXPECT_EQ(props.back().DataType.Str(), "DATE");
    if (c.WithValues) {
      // Read values are typed: the number as int64, the date as a date.
      EXPECT_EQ(props[0].Value.VarType(), varInt64);
      EXPECT_EQ(props.back().Value.VarType(), varDate);
    }
  }
  // Raw: the stored texts.
  TProperties raw;
  // The second flag asks for the stored texts: the number comes back as the string "7", and the
  // binary keeps its stored text.
  ASSERT_TRUE(Store.GetNodeProperties(u"/props", raw, true, true, false, u"", "", false, true, false));
  EXPECT_EQ(raw[0].Value.VarType(), varUString);
  EXPECT_EQ(raw[0].Value.AsString(), u"7");
  EXPECT_EQ(raw[1].DataType.Str(), "BINARY");
  EXPECT_EQ(raw[1].Value.AsString(), u"QUJD");
}

TEST_P(ConfigLists, TheSixPropertyQueriesOnTheVersion2Layout) {
  auto store = OpenStore();
  CheckTheSixQueries(*store, Database(), true);
  // With TrackChanges on, rewriting When records the writing user and the change time. The "W"
  // prefix then selects only that one property.
  store->TrackChanges = true;
  ASSERT_TRUE(store->SetConfigValue(u"/props", u"When", Variant::FromDate(vxRuntime::EncodeDate(2024, 5, 7))));
  TProperties props;
  ASSERT_TRUE(store->GetNodeProperties(u"/props", props, true, false, false, u"W", "", false, true, false));
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].User, store->Username.Get());
  EXPECT_GT(props[0].Changed, vxRuntime::EncodeDate(2020, 1, 1));
}

// Same tests on a table of the version 1 layout.
class ConfigListsOnVersion1 : public StoreTest {
 protected:
  TTableStructureType Layout() const override { return TST_V1; }
};

TEST_P(ConfigListsOnVersion1, TheSixPropertyQueriesOnTheVersion1Layout) {
  auto store = OpenStore();
  ASSERT_EQ(store->TableStructureType, TST_V1);
  store->TrackChanges = true;
  // Even with TrackChanges on, User and Dimension are expected empty on this layout.
  CheckTheSixQueries(*store, Database(), false);
  // The second argument chooses values over names only, and the third whether binaries are kept.
  // Without values, the V1 statement reads just ID, DATATYPE and KEYNAME and does not exclude
  // binaries.
  EXPECT_EQ(TvxConfigManager::NodePropertiesStatement(TST_V1, false, true, u"T"),
            u"SELECT ID,DATATYPE,KEYNAME FROM T WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE) AND KEYNAME "
            u"LIKE :NAMEPREFIX ORDER BY KEYNAME");
  EXPECT_EQ(TvxConfigManager::NodePropertiesStatement(TST_V2, true, false, u"T"),
            u"SELECT ID,DATATYPE,KEYNAME,KEYVALUE,DIMENSION,CHANGEUSER,CHANGEDATE FROM T WHERE PARENTID = :PARENTID AND "
            u"NOT(DATATYPE = :DATATYPE) AND NOT(DATATYPE = :BINDATATYPE) AND KEYNAME LIKE :NAMEPREFIX ORDER BY KEYNAME");
}

// The version 1 suite also runs on both databases.
INSTANTIATE_TEST_SUITE_P(Backends, ConfigListsOnVersion1, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

TEST_P(ConfigLists, APrefixIsMatchedAsWrittenOnEveryDatabase) {
  auto store = OpenStore();
  // The names hold LIKE characters (%, _, backslash), case variants and a non-ASCII letter, to
  // show that a prefix is matched literally and with letter case.
  for (const char16_t* name : {u"Port", u"PortSSL", u"Ports", u"port1", u"PORT", u"Pxrt", u"Po_t", u"Po_tal",
                               u"100%", u"100x", u"a\\b", u"a\\\\b", u"Pört"})
    ASSERT_TRUE(store->SetConfigValue(u"/prefix", name, Variant(1)));
  struct Case {
    const char16_t* Prefix;
    std::vector<ustring> Names;
  } cases[] = {
      {u"Port", {u"Port", u"PortSSL", u"Ports"}},
      {u"Po_t", {u"Po_t", u"Po_tal"}},
      {u"100%", {u"100%"}},
      {u"a\\b", {u"a\\b"}},
      {u"a\\", {u"a\\\\b", u"a\\b"}},
      {u"Pö", {u"Pört"}},
      {u"%", {}},
      {u"nothing", {}},
  };
  for (const Case& c : cases) {
    TProperties props;
    ASSERT_TRUE(store->GetNodeProperties(u"/prefix", props, true, false, false, c.Prefix, "", false, true, false));
    EXPECT_EQ(NamesOf(props), c.Names) << Text(c.Prefix);
  }
}

TEST_P(ConfigLists, ExtendingAListOverwritesByExactNameOrAppendsDuplicates) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/ext", u"Name", Variant(u"stored")));
  ASSERT_TRUE(store->SetConfigValue(u"/ext", u"Other", Variant(u"o")));
  TProperties props;
  // Adds "keep" and "Name" (with a sub-name) to the list, and then a manually made "NAME" entry,
  // before the stored properties are merged in.
  store->SetPropertyValueByName(u"keep", Variant(1), props);
  store->SetPropertyValueByName(u"Name", u"sub", Variant(u"mine"), props);
  // Overwriting looks for the exact name: this entry's SORTL is that of
  // "Name", but it stays as it is.
  props.emplace_back();
  props.back().Name = u"NAME";
  props.back().Value = Variant(u"upper");
  // With ExtendList on and the last flag off, the stored "Name" overwrites the list's "Name": its
  // value becomes "stored", its SubName is cleared and its Id filled. "NAME" is left alone, and
  // "Other" is appended.
  ASSERT_TRUE(store->GetNodeProperties(u"/ext", props, true, false, false, u"", "", true, true, false));
  ASSERT_EQ(NamesOf(props), (std::vector<ustring>{u"keep", u"Name", u"NAME", u"Other"}));
  EXPECT_EQ(props[1].Value.AsString(), u"stored");
  EXPECT_EQ(props[1].SubName, u"");
  EXPECT_FALSE(props[1].Id.IsEmpty());
  EXPECT_EQ(props[2].Value.AsString(), u"upper");
  // With the last flag on, the stored properties are appended again even when their names are
  // already there.
  ASSERT_TRUE(store->GetNodeProperties(u"/ext", props, true, false, false, u"", "", true, true, true));
  EXPECT_EQ(NamesOf(props), (std::vector<ustring>{u"keep", u"Name", u"NAME", u"Other", u"Name", u"Other"}));
  // A missing node: the list without ExtendList is emptied, with CanCreate
  // the node is made.
  EXPECT_TRUE(store->GetNodeProperties(u"/ext/none", props, true, false, false, u"", "", false, true, false));
  EXPECT_TRUE(props.empty());
  EXPECT_FALSE(store->NodeExists(u"/ext/none", false));
  EXPECT_TRUE(store->GetNodeProperties(u"/ext/none", props, true, false, true, u"", "", false, true, false));
  EXPECT_TRUE(store->NodeExists(u"/ext/none", false));
  // The root key is refused even with CanCreate.
  EXPECT_FALSE(store->GetNodeProperties(u"/", props, true, false, true, u"", "", false, true, false));
}

TEST_P(ConfigLists, SubPropertiesAreNumberedOrSeparatedAndSortedByTheirNumbers) {
  auto store = OpenStore();
  // Left out later: "Binding" with nothing after it, "BindingFoo" and "Bindings" with letters
  // right after the prefix, "Binding_" with an empty rest, and "binding3" for its case.
  for (const char16_t* name : {u"Binding", u"Binding10", u"Binding2", u"Binding1", u"Binding_x", u"Binding y",
                               u"BindingFoo", u"Bindings", u"Binding_", u"binding3"})
    ASSERT_TRUE(store->SetConfigValue(u"/sub", name, Variant(ustring(name))));
  TProperties props;
  ASSERT_TRUE(store->GetNodeSubProperties(u"/sub", props, u"Binding", true, false));
  // Sorted by name in code units: ' ' (0x20) < '1' < … < '_' (0x5F), so "Binding10" comes before
  // "Binding2".
  EXPECT_EQ(NamesOf(props), (std::vector<ustring>{u"Binding y", u"Binding1", u"Binding10", u"Binding2", u"Binding_x"}));
  std::vector<ustring> subs;
  for (const TProperty& p : props) subs.push_back(p.SubName);
  // SubName is the rest after the prefix, with a space or "_" separator dropped and digits kept.
  EXPECT_EQ(subs, (std::vector<ustring>{u"y", u"1", u"10", u"2", u"x"}));
  ASSERT_TRUE(store->GetNodeSubProperties(u"/sub", props, u"Binding", true, true));
  // Sorted by their numbers, the sub-properties without one (SORTLN 0) come first in name order,
  // then 1, 2, 10.
  EXPECT_EQ(NamesOf(props), (std::vector<ustring>{u"Binding y", u"Binding_x", u"Binding1", u"Binding2", u"Binding10"}));
  EXPECT_EQ(props[4].SORTLN, 10u);
  // Without a prefix every property; numbers of the whole names.
  ASSERT_TRUE(store->GetNodeSubProperties(u"/sub", props, u"", false, true));
  EXPECT_EQ(props.size(), 10u);
  EXPECT_TRUE(props[0].Value.IsNull());
}

TEST_P(ConfigLists, ASubtreeCopiedThroughAListKeepsValuesAndTypesAlsoBelowItself) {
  auto store = OpenStore();
  WriteProperties(*store, Database());
  // The list already holds an entry, which stays in front with its own path.
  TProperties props{TProperty{}};
  props[0].Name = u"before";
  props[0].Path = u"/elsewhere";
  ASSERT_TRUE(store->GetRecursiveNodeProperties(u"/props", props, true, true));
  // Six entries: the prior one, /props' four properties and "deep" below /child. Path is relative
  // to /props: empty for its own properties, "/child" below.
  ASSERT_EQ(props.size(), 6u);
  EXPECT_EQ(props[0].Path, u"/elsewhere");
  EXPECT_EQ(props[1].Path, u"");
  EXPECT_EQ(props[5].Path, u"/child");
  EXPECT_EQ(props[5].Name, u"deep");
  props.erase(props.begin());
  std::vector<ustring> told;
  // Below itself: the list is read whole first, so the copy ends.
  ASSERT_TRUE(store->SaveNodeProperties(u"/props/copy", props, true, true, [&](const ustring& Node) { told.push_back(Node); }));
  // The callback is told each target in list order, from "/props/copy/42" down to
  // "/props/copy/child/deep".
  EXPECT_EQ(told.front(), u"/props/copy/42");
  EXPECT_EQ(told.back(), u"/props/copy/child/deep");
  EXPECT_EQ(store->GetConfigValue(u"/props/copy", u"42", Variant(), false).AsInteger(), 7);
  EXPECT_EQ(store->GetConfigValue(u"/props/copy/child", u"deep", Variant(), false).AsInteger(), 1);
  // The copied Blob keeps its BINARY type in the table.
  EXPECT_EQ(Database().Row(u"SELECT DATATYPE FROM vx_configuration WHERE KEYNAME = 'Blob' AND PARENTID = :P",
                           {{u"P", Variant(store->GetParentTreeId(u"/props/copy", false, false).WideStr())}})[0],
            u"BINARY");
  // The copy does not hold a copy of itself.
  EXPECT_FALSE(store->NodeExists(u"/props/copy/copy", false));
  // Without the paths every entry goes to the node itself; a raising
  // callback stops the loop.
  store->RaiseExceptions = false;
  int calls = 0;
  EXPECT_FALSE(store->SaveNodeProperties(u"/flat", props, false, false, [&](const ustring&) {
    if (++calls == 2) throw Exception(u"stop here");
  }));
  EXPECT_EQ(store->Message.Get(), u"stop here");
  // "42" was written before the second call threw. Blob, the entry whose call threw, was not
  // written.
  EXPECT_EQ(store->GetConfigValue(u"/flat", u"42", Variant(), false).AsInteger(), 7);
  EXPECT_FALSE(store->ConfigValueExists(u"/flat", u"Blob"));
}

TEST_P(ConfigLists, TheByNameHelpersCompareUpperCasedNames) {
  auto store = OpenStore();
  TProperties props;
  // A new name returns false and appends an entry with no Id, the upper-cased name as SORTL, a
  // type taken from the value (INT for 80) and the store's user.
  EXPECT_FALSE(store->SetPropertyValueByName(u"Port", Variant(80), props));
  ASSERT_EQ(props.size(), 1u);
  EXPECT_TRUE(props[0].Id.IsEmpty());
  EXPECT_EQ(props[0].SORTL, u"PORT");
  EXPECT_EQ(props[0].DataType.Str(), "INT");
  EXPECT_EQ(props[0].User, store->Username.Get());
  // Matching "Port" without letter case, this call returns true and overwrites the entry, taking
  // the name as now written.
  EXPECT_TRUE(store->SetPropertyValueByName(u"port", u"p", Variant(81), props));
  EXPECT_EQ(props[0].Name, u"port");
  EXPECT_EQ(props[0].SubName, u"p");
  // Returns the index of the entry, or -1 when no entry has the name.
  EXPECT_EQ(TvxConfigManager::GetPropertyIdByName(u"PORT", props), 0);
  EXPECT_EQ(TvxConfigManager::GetPropertyIdByName(u"none", props), -1);

  EXPECT_EQ(store->GetPropertyValueByName(u"pOrT", Variant(0), props, false).AsInteger(), 81);
  // A missing name yields the default and, with the last flag off, adds nothing.
  EXPECT_EQ(store->GetPropertyValueByName(u"Host", Variant(u"h"), props, false).AsString(), u"h");
  EXPECT_EQ(props.size(), 1u);
  // With the flag on, the missing name is added with a 32-character id, the default's type
  // (UCS4STR for a string) and SORTLN 0, although the name ends in digits.
  EXPECT_EQ(store->GetPropertyValueByName(u"Size12", Variant(u"h"), props, true).AsString(), u"h");
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[1].Id.Length(), 32u);
  EXPECT_EQ(props[1].DataType.Str(), "UCS4STR");
  EXPECT_EQ(props[1].SORTLN, 0u);

  TProperties defaults;
  store->SetPropertyValueByName(u"Host", Variant(u"default host"), defaults);
  // The static form looks in the list first, then in the defaults, and yields the given default
  // only when neither has the name.
  EXPECT_EQ(TvxConfigManager::GetPropertyValueByName(u"HOST", Variant(u"d"), props, defaults).AsString(), u"default host");
  EXPECT_EQ(TvxConfigManager::GetPropertyValueByName(u"port", Variant(u"d"), props, defaults).AsInteger(), 81);
  EXPECT_EQ(TvxConfigManager::GetPropertyValueByName(u"x", Variant(u"d"), props, defaults).AsString(), u"d");

  EXPECT_TRUE(TvxConfigManager::DeletePropertyValueByName(u"PORT", props));
  // Deleting again finds nothing and returns false; only Size12 is left.
  EXPECT_FALSE(TvxConfigManager::DeletePropertyValueByName(u"PORT", props));
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].Name, u"Size12");
}

TEST_P(ConfigLists, ContextHelpPrefersTheSystemText) {
  auto store = OpenStore();
  // Both outputs start with other values, to show that a miss resets them to "" and CH_None.
  ustring help = u"old";
  TContextHelpArea area = CH_System;
  EXPECT_FALSE(store->Check4ContextHelp(u"Topic", help, area));
  EXPECT_EQ(help, u"");
  EXPECT_EQ(area, CH_None);
  ASSERT_TRUE(store->SetConfigValue(u"/varlo/Classes/Help/Context/Customer", u"Topic", Variant(u"customer text")));
  EXPECT_TRUE(store->Check4ContextHelp(u"Topic", help, area));
  EXPECT_EQ(help, u"customer text");
  EXPECT_EQ(area, CH_Customer);
  // Once both texts exist, the System text wins over the Customer text.
  ASSERT_TRUE(store->SetConfigValue(u"/varlo/Classes/Help/Context/System", u"Topic", Variant(u"system text")));
  EXPECT_TRUE(store->Check4ContextHelp(u"Topic", help, area));
  EXPECT_EQ(help, u"system text");
  EXPECT_EQ(area, CH_System);
}

TEST_P(ConfigLists, ListsOnAStoreWithoutItsTableFailClearly) {
  Database().Execute(u"DROP TABLE vx_configuration");
  // DbConReadRetries is set to 0 before the store opens, with the table already gone.
  SetSystemValue(u"DbConReadRetries", 0);
  auto store = OpenStore();
  TConfigNodes nodes{{TIdType("X"), u"x", u"x/", u"x"}};
  EXPECT_FALSE(store->GetRootNodes(nodes));
  EXPECT_FALSE(store->Message.Get().empty());
  // A failed walk also empties the list. The rfind at 0 checks that the message begins with the
  // given text.
  EXPECT_FALSE(store->GetRecursiveChildNodes(u"/a", nodes, true, true, false));
  EXPECT_TRUE(nodes.empty());
  EXPECT_EQ(store->Message.Get().rfind(u"getchildnodes operation failed (", 0), 0u) << Text(store->Message.Get());
  TProperties props;
  EXPECT_FALSE(store->GetNodeProperties(u"/a", props, true, false, false, u"", "", false, true, false));
  // IsNodeEmpty answers true when the read fails.
  EXPECT_TRUE(store->IsNodeEmpty(u"/a"));
  EXPECT_FALSE(store->Message.Get().empty());
  // With RaiseExceptions on, the same failures throw instead of returning false.
  store->RaiseExceptions = true;
  EXPECT_THROW(store->GetChildNodes(u"/a", nodes, false), Exception);
  EXPECT_THROW(store->GetRecursiveChildNodes(u"/a", nodes, true, true, true), Exception);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigLists, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL), BackendName);

}  // namespace
