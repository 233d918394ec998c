// Deleting values, renaming, sorting and searching on both databases: what
// goes and what stays, the refused renames and the cache after a rename,
// and the search with its patterns, excerpts and limits.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "configstore/internal/vxConfigManagerPatterns.h"
#include "configstore/vxConfigManager.h"
#include "core/vxTypesValues.h"
#include "tests/configstore/vxConfigStoreFixture.h"

namespace {

using namespace vxStoreTest;

// Turns a wide string into UTF-8 for gtest failure messages.
std::string Text(const ustring& Value) { return WideToUtf8(Value); }

// The id of the property Name of the node Key.
TIdType PropertyId(TStoreDatabase& Db, TvxConfigManager& Store, const ustring& Key, const ustring& Name) {
  // The DATATYPE condition skips a child node of the same name. An empty TIdType means no such
  // property.
  const auto row = Db.Row(u"SELECT ID FROM vx_configuration WHERE PARENTID = :P AND KEYNAME = :N AND DATATYPE <> 'TREE'",
                          {{u"P", Variant(Store.GetParentTreeId(Key, false, false).WideStr())}, {u"N", Variant(Name)}});
  return row.empty() ? TIdType() : TIdType(std::u16string_view(row[0]));
}

// Runs unchanged from StoreTest; it is instantiated on both databases below.
class ConfigMaintenance : public StoreTest {};

TEST_P(ConfigMaintenance, DeletingValuesLeavesChildNodesAndTheirSubtrees) {
  auto store = OpenStore();
  for (const char16_t* name : {u"Port", u"PortSSL", u"Ports", u"port1", u"Pxrt", u"Po_t", u"Poxt", u"Other"})
    ASSERT_TRUE(store->SetConfigValue(u"/del", name, Variant(1)));
  // A child node whose name begins the same way, with a value of its own.
  ASSERT_TRUE(store->SetConfigValue(u"/del/Port2", u"inner", Variant(2)));
  // "Other" is both a property of /del and a child node with a value of its own.
  ASSERT_TRUE(store->SetConfigValue(u"/del/Other", u"inner", Variant(3)));

  // The name is trimmed, and the true deletes every property whose name begins with "Port" in that
  // letter case. "port1" stays, as does the child node Port2 with its value.
  EXPECT_TRUE(store->DeleteConfigValue(u"/del", u" Port ", true));
  EXPECT_EQ(store->Message.Get(), u"");
  for (const char16_t* gone : {u"Port", u"PortSSL", u"Ports"}) EXPECT_FALSE(store->ConfigValueExists(u"/del", gone));
  for (const char16_t* kept : {u"port1", u"Pxrt", u"Po_t", u"Poxt"}) EXPECT_TRUE(store->ConfigValueExists(u"/del", kept));
  EXPECT_EQ(store->GetConfigValue(u"/del/Port2", u"inner", Variant(), false).AsInteger(), 2);

  // "_" is a character like any other.
  EXPECT_TRUE(store->DeleteConfigValue(u"/del", u"Po_", true));
  EXPECT_FALSE(store->ConfigValueExists(u"/del", u"Po_t"));
  EXPECT_TRUE(store->ConfigValueExists(u"/del", u"Poxt"));

  // Exactly one name: the property goes, the child node of that name stays.
  EXPECT_TRUE(store->DeleteConfigValue(u"/del", u"Other", false));
  EXPECT_EQ(store->GetConfigValue(u"/del/Other", u"inner", Variant(), false).AsInteger(), 3);
  EXPECT_EQ(Database().Count(u"KEYNAME = 'Other' AND DATATYPE <> 'TREE'"), 0);
  EXPECT_TRUE(store->NodeExists(u"/del/Other", false));

  // A missing node deletes nothing and says nothing.
  EXPECT_FALSE(store->DeleteConfigValue(u"/del/none", u"x", false));
  EXPECT_EQ(store->Message.Get(), u"");

  // By id: a property goes, a node's id deletes nothing.
  const TIdType poxt = PropertyId(Database(), *store, u"/del", u"Poxt");
  ASSERT_FALSE(poxt.IsEmpty());
  // A property's id deletes its row.
  EXPECT_TRUE(store->DeleteConfigValueById(poxt));
  EXPECT_FALSE(store->ConfigValueExists(u"/del", u"Poxt"));
  const TIdType node = store->GetParentTreeId(u"/del/Port2", false, false);
  const int64_t rows = Database().Count();
  // A node's id, or an id with no row, still returns true, but the row count stays the same.
  EXPECT_TRUE(store->DeleteConfigValueById(node));
  EXPECT_EQ(Database().Count(), rows);
  EXPECT_TRUE(store->DeleteConfigValueById(TIdType("NOSUCHID")));
}

TEST_P(ConfigMaintenance, SortingComparesCodeUnitsAndKeepsEqualNamesInOrder) {
  TConfigNodes nodes;
  // With indices 0..6, the traced order is B(1) _(6) a(3) a(5) b(0) emoji(4) Ａ(2). The two "a"
  // entries keep their order, 3 before 5.
  const char16_t* names[] = {u"b", u"B", u"\uFF21", u"a", u"\U0001F600", u"a", u"_"};
  for (size_t i = 0; i < std::size(names); ++i)
    nodes.push_back({TIdType(std::to_string(i)), names[i], ustring(names[i]) + u"/", names[i]});
  ASSERT_TRUE(TvxConfigManager::SortNodes(nodes));
  std::vector<std::string> order;
  for (const TConfigNode& n : nodes) order.push_back(n.Id.Str());
  EXPECT_EQ(order, (std::vector<std::string>{"1", "6", "3", "5", "0", "4", "2"}));
  TConfigNodes none;
  // An empty list sorts with success.
  EXPECT_TRUE(TvxConfigManager::SortNodes(none));
}

TEST_P(ConfigMaintenance, RenamingRefusesEmptyAndTakenNamesAndForgetsTheOldKeys) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/r/a/b/c", u"v", Variant(1)));
  ASSERT_TRUE(store->SetConfigValue(u"/r/sibling", u"v", Variant(1)));
  ASSERT_TRUE(store->SetConfigValue(u"/r", u"prop", Variant(1)));
  const TIdType a = store->GetParentTreeId(u"/r/a", false, false);
  const TIdType c = store->GetParentTreeId(u"/r/a/b/c", false, false);

  // A name longer than the column holds, counted in characters as both
  // databases count them (a character beyond U+FFFF is one, "%2F" is one).
  const ustring tooLong = u"node names longer than 255 characters not allowed here!";
  ustring wide;
  // 256 emoji: 512 code units, but 256 characters.
  for (int i = 0; i < 256; ++i) wide += u"\U0001F600";
  struct Refused {
    ustring Name;
    ustring Message;
  } refused[] = {
      {u"", u"empty node names not allowed here!"},
      {u" \t\r\n", u"empty node names not allowed here!"},
      {u"sibling", u"configuration node with name sibling already exists!"},
      {u"prop", u"configuration node with name prop already exists!"},
      {u"a", u"configuration node with name a already exists!"},
      {ustring(256, u'n'), tooLong},
      {ustring(300, u'n'), tooLong},
      {wide, tooLong},
      {ustring(255, u'n') + u"%2F", tooLong},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(store->RenameKeyById(a, r.Name)) << Text(r.Name);
    EXPECT_EQ(store->Message.Get(), r.Message);
    EXPECT_FALSE(store->RenameKey(u"/r/a", r.Name)) << Text(r.Name);
    EXPECT_EQ(store->Message.Get(), r.Message);
  }
  // None of the refusals moved the subtree.
  EXPECT_EQ(store->GetParentTreeId(u"/r/a/b/c", false, false), c);
  // At the limit the name is taken.
  for (const ustring& name : {ustring(255, u'n'), wide.substr(2), ustring(254, u'n') + u"%2F", ustring(u"a")}) {
    EXPECT_TRUE(store->RenameKeyById(a, name)) << Text(name) << ": " << Text(store->Message.Get());
    EXPECT_EQ(store->GetParentTreeId(u"/r/" + name + u"/b/c", false, false), c) << Text(name);
  }
  store->RaiseExceptions = true;
  // A blank name throws with RaiseExceptions on, while a taken name only returns false.
  EXPECT_THROW(store->RenameKeyById(a, u" "), Exception);
  // The taken name is refused without an exception.
  EXPECT_FALSE(store->RenameKeyById(a, u"sibling"));
  store->RaiseExceptions = false;
  EXPECT_EQ(store->GetParentTreeId(u"/r/a/b/c", false, false), c);

  // Letter case counts; every cached key below the old name is gone.
  TIdType cached;
  ASSERT_TRUE(store->GetCacheKeyId(u"r/a/b/c/", cached, false));
  EXPECT_TRUE(store->RenameKey(u"/r/a", u"A"));
  EXPECT_EQ(store->Message.Get(), u"");
  // After the rename, the old key is neither cached nor resolvable. The new path leads to c, and
  // c's stored key reads back in visible form.
  EXPECT_FALSE(store->GetCacheKeyId(u"r/a/b/c/", cached, false));
  EXPECT_TRUE(store->GetParentTreeId(u"/r/a/b/c", false, false).IsEmpty());
  EXPECT_EQ(store->GetParentTreeId(u"/r/A/b/c", false, false), c);
  EXPECT_EQ(TvxConfigManager::Convert2VisKey(store->GetKeyNameByNodeId(c)), u"/r/A/b/c");

  // "%2F" stands for "/" and so does "/" itself: the name holds it.
  EXPECT_TRUE(store->RenameKeyById(a, u"in%2Fout"));
  // The row stores "in/out", and the visible and internal key forms find the same node.
  EXPECT_EQ(Database().Count(u"KEYNAME = 'in/out' AND DATATYPE = 'TREE'"), 1);
  EXPECT_EQ(store->GetParentTreeId(u"/r/in%2Fout/b", false, false), store->GetParentTreeId(u"r/in%2Fout/b/", false, false));
  EXPECT_FALSE(store->GetParentTreeId(u"/r/in%2Fout/b", false, false).IsEmpty());
  // "in/out" is taken by the renamed node, so the sibling cannot have it.
  EXPECT_FALSE(store->RenameKeyById(store->GetParentTreeId(u"/r/sibling", false, false), u"in/out"));

  // An id that is no row: nothing renamed, which is no success.
  const int64_t rows = Database().Count();
  EXPECT_FALSE(store->RenameKeyById(TIdType("NOSUCHID"), u"x"));
  EXPECT_EQ(store->Message.Get(), u"configuration node NOSUCHID vanished");
  EXPECT_EQ(Database().Count(), rows);
  // A name the table cannot hold fails clearly and changes nothing.
  EXPECT_FALSE(store->RenameKeyById(a, ustring(300, u'n')));
  EXPECT_EQ(store->Message.Get(), tooLong);
  // The earlier name stays.
  EXPECT_EQ(Database().Count(u"KEYNAME = 'in/out'"), 1);
}

TEST_P(ConfigMaintenance, RenamingARootSeesRootsWhoseParentIsNull) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/first", u"v", Variant(1)));
  Database().Execute(
      u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('NULLROOT', NULL, 'second', 'TREE', '')");
  EXPECT_FALSE(store->RenameKey(u"/first", u"second"));
  EXPECT_EQ(store->Message.Get(), u"configuration node with name second already exists!");
  EXPECT_FALSE(store->RenameKeyById(TIdType("NULLROOT"), u"first"));
  EXPECT_EQ(store->Message.Get(), u"configuration node with name first already exists!");
  // The NULL-parent root can itself be renamed and is then found under its new key.
  EXPECT_TRUE(store->RenameKeyById(TIdType("NULLROOT"), u"third"));
  EXPECT_EQ(store->GetParentTreeId(u"/third", false, false), TIdType("NULLROOT"));

  // The root itself is no node; a missing node leaves Message as it was.
  EXPECT_FALSE(store->RenameKey(u"/", u"x"));
  EXPECT_EQ(store->Message.Get(), u"the root of the configuration tree cannot be renamed");
  store->Message = u"before";
  EXPECT_FALSE(store->RenameKey(u"/missing", u"x"));
  EXPECT_EQ(store->Message.Get(), u"before");
}

// --- Search ---------------------------------------------------------------------------

std::vector<ustring> HitNames(const TSearchResults& Results) {
  std::vector<ustring> names;
  // Node hits have an empty Name and are shown as "[key]".
  for (const TSearchResult& r : Results) names.push_back(r.Name.empty() ? u"[" + r.Key + u"]" : r.Name);
  return names;
}

TEST_P(ConfigMaintenance, SearchFindsNamesAndValuesIgnoringLetterCase) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/s/abcnode", u"plain", Variant(u"nothing")));
  ASSERT_TRUE(store->SetConfigValue(u"/s", u"xABCx", Variant(u"name hit")));
  ASSERT_TRUE(store->SetConfigValue(u"/s", u"value", Variant(u"has aBc inside")));
  ASSERT_TRUE(store->SetConfigValue(u"/s", u"binary", Variant(u"abc"), "BINARY"));
  ASSERT_TRUE(store->SetConfigValue(u"/s", u"none", Variant(u"ab c")));
  TSearchResults results;
  ASSERT_TRUE(store->Search(u"abc", 0, results)) << Text(store->Message.Get());
  // The binary value and "ab c" are not hits, while the node name, the property name and the value
  // match without letter case.
  EXPECT_EQ(HitNames(results), (std::vector<ustring>{u"[/s/abcnode]", u"value", u"xABCx"}));
  EXPECT_EQ(results[0].Name, u"");
  EXPECT_EQ(results[0].Id, store->GetParentTreeId(u"/s/abcnode", false, false));
  EXPECT_EQ(results[1].Key, u"/s");
  // Key is in visible form, and a value hit carries its text and the property's id.
  EXPECT_EQ(results[1].Value, u"has aBc inside");
  EXPECT_EQ(results[1].Id, PropertyId(Database(), *store, u"/s", u"value"));
  EXPECT_EQ(store->Message.Get(), u"");

  // A limit of 1 cuts the results to one.
  ASSERT_TRUE(store->Search(u"abc", 1, results));
  EXPECT_EQ(results.size(), 1u);

  // The empty term: every row but the binary ones.
  ASSERT_TRUE(store->Search(u"", 0, results));
  EXPECT_EQ(static_cast<int64_t>(results.size()), Database().Count(u"DATATYPE <> 'BINARY'"));
}

TEST_P(ConfigMaintenance, SearchTermsAreTextWithStarsOnly) {
  auto store = OpenStore();
  const char16_t* values[] = {u"100%",    u"100x",     u"a_b",     u"axb",   u"ab\\cd", u"abXXyz", u"xabyz",
                              u"\u017Ftra\u00DFe", u"\u0131nfo", u"\u00C9t\u00E9", u"'; DROP TABLE vx_configuration; --"};
  for (size_t i = 0; i < std::size(values); ++i)
    ASSERT_TRUE(store->SetConfigValue(u"/t", u"v" + Utf8ToWide(std::to_string(i)), Variant(ustring(values[i]))));
  struct Case {
    const char16_t* Term;
    std::vector<ustring> Values;
  } cases[] = {
      {u"100%", {u"100%"}},
      {u"a_b", {u"a_b"}},
      {u"b\\c", {u"ab\\cd"}},
      {u"ab*yz", {u"abXXyz"}},
      {u"*yz", {u"abXXyz", u"xabyz"}},
      {u"STRA", {u"\u017Ftra\u00DFe"}},
      {u"INFO", {u"\u0131nfo"}},
      {u"\u00E9T\u00C9", {u"\u00C9t\u00E9"}},
      {u"DROP TABLE", {u"'; DROP TABLE vx_configuration; --"}},
      {u"%", {u"100%"}},
      {u"_", {u"a_b", u"'; DROP TABLE vx_configuration; --"}},
  };
  for (const Case& c : cases) {
    TSearchResults results;
    ASSERT_TRUE(store->Search(c.Term, 0, results)) << Text(c.Term) << " " << Text(store->Message.Get());
    std::vector<ustring> found;
    for (const TSearchResult& r : results)
      if (r.Key == u"/t") found.push_back(r.Value);
    std::sort(found.begin(), found.end());
    std::vector<ustring> expected = c.Values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << Text(c.Term);
  }
  // The value holding SQL text was stored as text; the table still exists and holds all eleven
  // values.
  EXPECT_EQ(Database().Count(u"KEYNAME LIKE 'v%' AND DATATYPE = 'UCS4STR'"), static_cast<int64_t>(std::size(values)));
}

TEST_P(ConfigMaintenance, ALongValueIsShownAroundItsMatch) {
  auto store = OpenStore();
  ustring value;
  // Builds 200 characters from the cycle 'a'+i%7, then puts NEEDLE at index 119.
  for (int i = 1; i <= 200; ++i) value += static_cast<char16_t>(u'a' + i % 7);
  value.replace(119, 6, u"NEEDLE");  // the match starts at character 120
  ASSERT_TRUE(store->SetConfigValue(u"/long", u"v", Variant(value)));
  TSearchResults results;
  ASSERT_TRUE(store->Search(u"needle", 0, results));
  ASSERT_EQ(results.size(), 1u);
  // The excerpt starts 20 code units before the match, at 99, is 50 long and has "..." on both
  // ends.
  EXPECT_EQ(results[0].Value, u"..." + value.substr(99, 50) + u"...");
}

// Another session holds one of five values FOR UPDATE (PostgreSQL; SQLite
// knows no row locks): deleting the values alike fails with the time-out and
// leaves all five, whichever one is held; without the hold all five go.
TEST_P(ConfigMaintenance, DeletingAlikeValuesWithOneHeldDeletesNone) {
  if (GetParam() == TBackend::SQLite) GTEST_SKIP() << "SQLite locks the whole file, never one row";
  SetSystemValue(u"DbConCmdTimeout", 1);
  // Holds the first, the middle and the last of the five in turn.
  for (const char16_t* held : {u"v1", u"v3", u"v5"}) {
    SCOPED_TRACE(Text(held));
    Database().Execute(u"DELETE FROM vx_configuration");
    auto store = OpenStore();
    for (const char16_t* name : {u"v1", u"v2", u"v3", u"v4", u"v5"})
      ASSERT_TRUE(store->SetConfigValue(u"/r", name, Variant(u"x")));
    const int64_t before = Database().Count();
    TADOConnection other(Database().ConnectionString());
    other.Execute(u"BEGIN");
    // Locks one row in an open transaction of a second connection until it is rolled back.
    other.Session().Query(u"SELECT ID FROM vx_configuration WHERE KEYNAME = :N FOR UPDATE", {{u"N", Variant(held)}}, 30);
    // With DbConCmdTimeout at 1, the delete times out. The unchanged count after the rollback
    // shows that none of the five went.
    EXPECT_FALSE(store->DeleteConfigValue(u"/r", u"v", true));
    EXPECT_EQ(store->Message.Get(), u"command time-out expired");
    other.Execute(u"ROLLBACK");
    EXPECT_EQ(Database().Count(), before);
    EXPECT_TRUE(store->DeleteConfigValue(u"/r", u"v", true)) << Text(store->Message.Get());
    EXPECT_EQ(Database().Count(u"KEYNAME LIKE 'v_'"), 0);
  }
}

// Another session renames /p/A to A2 in a transaction that commits while
// the store's delete (or rename) of /p/A waits for it: the only serial
// order is the other's rename first, after which no node stands at /p/A.
// The node now called A2 stays as it was, and no A is made anew.
TEST_P(ConfigMaintenance, ADeleteOrRenameLeavesANodeRenamedAwayMeanwhile) {
  const std::pair<const char*, std::function<bool(TvxConfigManager&)>> calls[] = {
      {"delete", [](TvxConfigManager& s) { return s.DeleteConfigTree(u"/p/A"); }},
      {"rename", [](TvxConfigManager& s) { return s.RenameKey(u"/p/A", u"B"); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    Database().Execute(u"DELETE FROM vx_configuration");
    auto store = OpenStore();
    ASSERT_TRUE(store->SetConfigValue(u"/p/A", u"v", Variant(u"kept")));
    ASSERT_TRUE(store->SetConfigValue(u"/p/A/c", u"w", Variant(u"kept")));
    TADOConnection other(Database().ConnectionString());
    other.Execute(u"BEGIN");
    // The rename stays uncommitted, so the store's call has to wait for it.
    other.Execute(u"UPDATE vx_configuration SET KEYNAME = 'A2' WHERE KEYNAME = 'A' AND DATATYPE = 'TREE'");
    // Starts as true, so that false afterwards proves the call returned false.
    bool done = true;
    std::thread worker([&] { done = call(*store); });
    // PostgreSQL is polled, for up to 30 seconds, until a session waits for a lock; SQLite gets a
    // fixed pause of 1.5 seconds instead.
    if (GetParam() == TBackend::PostgreSQL) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (std::chrono::steady_clock::now() < deadline && !Database().SessionWaitsForALock()) {
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    // The commit releases the wait, and join lets the worker's result be read.
    other.Execute(u"COMMIT");
    worker.join();
    EXPECT_FALSE(done);
    auto fresh = OpenStore();
    EXPECT_EQ(TvxTypes::VarToStr(fresh->GetConfigValue(u"/p/A2", u"v", Variant(u""), false)), u"kept");
    EXPECT_EQ(TvxTypes::VarToStr(fresh->GetConfigValue(u"/p/A2/c", u"w", Variant(u""), false)), u"kept");
    // Neither the old name A nor the new name B was written, and no row was left without its
    // parent.
    EXPECT_EQ(Database().Count(u"KEYNAME IN ('A', 'B')"), 0);
    EXPECT_TRUE(Database().Orphans().empty());
  }
}

// The maintenance suite runs on SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, ConfigMaintenance, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

// --- Patterns without a database ---------------------------------------------------

TEST(ConfigPatterns, SearchTermsMatchWithStarsAndWithoutLetterCase) {
  struct Case {
    const char16_t* Term;
    const char16_t* Text;
    bool Match;
  } cases[] = {
      {u"", u"", true},          {u"", u"anything", true},    {u"abc", u"xxABCxx", true},
      {u"abc", u"ab", false},    {u"a*c", u"abbbc", true},    {u"a*c", u"xabc", false},
      {u"a*c", u"abcx", false},  {u"*c", u"abc", true},       {u"a*", u"abc", true},
      {u"*", u"", true},         {u"a*b*c", u"aXbYc", true},  {u"a*b*c", u"aXcYb", false},
      {u"ab*ba", u"aba", false}, {u"ab*ba", u"abba", true},   {u"%", u"100%", true},
      {u"%", u"100", false},     {u"_", u"a", false},         {u"\u0131", u"I", true},
      {u"S", u"\u017F", true},   {u"\U0001F600", u"x\U0001F600", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vxConfigPatterns::TSearchTerm(c.Term).Matches(c.Text), c.Match) << Text(c.Term) << " / " << Text(c.Text);
  // Plain drops the stars. LikePattern wraps a term without stars in "%", while stars become "%"
  // with no wrapping.
  EXPECT_EQ(vxConfigPatterns::TSearchTerm(u"a*b").Plain(), u"ab");
  EXPECT_EQ(vxConfigPatterns::TSearchTerm(u"abc").LikePattern(), u"%abc%");
  EXPECT_EQ(vxConfigPatterns::TSearchTerm(u"a*b").LikePattern(), u"a%b");
  // Characters a database would compare otherwise stand as "_".
  EXPECT_EQ(vxConfigPatterns::TSearchTerm(u"I%_\\\u00e9\U0001F600x").LikePattern(), u"%_____\U0001F600x%");
  // The prefix form turns %, _ and the backslash into "_" and appends one "%".
  EXPECT_EQ(vxConfigPatterns::PrefixLikePattern(u"a%_\\b"), u"a___b%");
}

TEST(ConfigPatterns, AnExcerptNeverCutsAPair) {
  const ustring shortValue(50, u'x');
  // A value of 50 code units is returned whole.
  EXPECT_EQ(vxConfigPatterns::SearchExcerpt(shortValue, u"zz"), shortValue);
  ustring value(49, u'x');
  // Fills code units 50 and 51; a cut after 50 would split the pair.
  value += u"\U0001F600";  // code units 50 and 51
  value += ustring(40, u'y');
  // Without a match, with either a missing term or the empty one, the excerpt takes the first 51
  // code units so that the pair stays whole, then "...".
  EXPECT_EQ(vxConfigPatterns::SearchExcerpt(value, u"none"), value.substr(0, 51) + u"...");
  EXPECT_EQ(vxConfigPatterns::SearchExcerpt(value, u""), value.substr(0, 51) + u"...");
}

}  // namespace
