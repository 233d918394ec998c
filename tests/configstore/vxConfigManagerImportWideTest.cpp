// The import over nodes with more rows below them than the import reads at
// once, on both databases: values and child nodes compared, kept, changed and
// added exactly as for a small node, whether the document names them in the
// order the export writes, in the reverse order or mixed, with long values
// and with value names that are child nodes' names, or with many small child
// nodes after large ones. And a node of more properties than the reader
// holds at once: handed out in parts, every property once and in order, a
// name met twice across the parts refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "configstore/internal/vxConfigManagerImportReader.h"
#include "configstore/vxConfigManager.h"
#include "platform/base/vxCodePage.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"

namespace {

using namespace vxStoreTest;

constexpr int StoredValues = 5000, TargetValues = 6000;
constexpr int StoredNodes = 3000, TargetNodes = 3500;

std::string Number(int Value) {
  const std::string text = std::to_string(Value);
  return std::string(4 - std::min<size_t>(text.size(), 4), '0') + text;
}

// A value's text: every tenth one long, so that the rows below the node
// take more memory than the import reads at once.
std::string ValueText(int Index, bool Changed) {
  std::string text = (Changed ? "changed " : "value ") + std::to_string(Index);
  if (Index % 10 == 0) text += std::string(2000, 'x');
  return text;
}

std::string Property(const std::string& Name, const std::string& Text, const std::string& User) {
  return "<Property Name=\"" + Name + "\" DataType=\"UCS2STR\"" +
         (User.empty() ? "" : " User=\"" + User + "\" Date=\"2024-02-29 13:14:15\"") + ">" + Text + "</Property>";
}

enum class TOrder { Export, Reversed, Mixed };

// Elements in the order asked for (those of Export order given).
std::string InOrder(std::vector<std::string> Elements, TOrder Order) {
  if (Order == TOrder::Reversed) std::reverse(Elements.begin(), Elements.end());
  if (Order == TOrder::Mixed) {
    std::vector<std::string> mixed(Elements.size());
    for (size_t i = 0; i < Elements.size(); ++i) mixed[(i * 7919) % Elements.size()] = Elements[i];
    Elements = std::move(mixed);
  }
  std::string out;
  for (const std::string& element : Elements) out += element;
  return out;
}

// The stored document: /w with its values (every thirteenth changed by a
// user) and child nodes of one value each.
std::string StoredDocument() {
  std::vector<std::string> properties, nodes;
  for (int i = 0; i < StoredValues; ++i)
    properties.push_back(Property("v" + Number(i), ValueText(i, false), i % 13 == 0 ? "someone" : ""));
  for (int c = 0; c < StoredNodes; ++c)
    nodes.push_back("<Node Name=\"c" + Number(c) + "\">" + Property("x", "1", "") + "</Node>");
  return Document("<Content RootNode=\"/w\">" + InOrder(properties, TOrder::Export) + InOrder(nodes, TOrder::Export) +
                  "</Content>");
}

// The document imported over it: every seventh value changed, values and
// child nodes added (between the stored names and after them), a value
// named as a child node is, and every fifth child's value changed.
std::string TargetDocument(TOrder Order) {
  std::vector<std::string> properties, nodes;
  for (int i = 0; i < TargetValues; ++i) {
    properties.push_back(Property("v" + Number(i), ValueText(i, i % 7 == 0), "importer"));
    if (i % 100 == 0) properties.push_back(Property("v" + Number(i) + "a", "between", "importer"));
  }
  properties.push_back(Property("c0001", "a value", "importer"));
  std::sort(properties.begin(), properties.end());
  for (int c = 0; c < TargetNodes; ++c)
    nodes.push_back("<Node Name=\"c" + Number(c) + "\">" + Property("x", c % 5 == 0 ? "2" : "1", "importer") +
                    "</Node>");
  return Document("<Content RootNode=\"/w\">" + InOrder(properties, Order) + InOrder(nodes, Order) + "</Content>");
}

enum class TMode { Overwrite, KeepUserContent, Add };

// What the store holds afterwards: each value by its node and name, as
// type|text|change user.
std::map<std::string, std::string> Expected(TMode Mode) {
  std::map<std::string, std::string> rows;
  const auto set = [&](const std::string& Node, const std::string& Name, const std::string& Text,
                       const std::string& User) { rows[Node + "/" + Name] = "UCS2STR|" + Text + "|" + User; };
  for (int i = 0; i < TargetValues; ++i) {
    const bool stored = i < StoredValues, marked = stored && i % 13 == 0, changed = i % 7 == 0;
    const bool kept = stored && (Mode == TMode::Add || (Mode == TMode::KeepUserContent && marked) || !changed);
    set("w", "v" + Number(i), ValueText(i, !kept && changed),
        kept ? (marked ? "someone" : "<null>") : "importer");
    if (i % 100 == 0) set("w", "v" + Number(i) + "a", "between", "importer");
  }
  // A child node of that name counts as a value that exists.
  if (Mode != TMode::Add) set("w", "c0001", "a value", "importer");
  for (int c = 0; c < TargetNodes; ++c) {
    const bool kept = c < StoredNodes && (Mode == TMode::Add || c % 5 != 0);
    set("c" + Number(c), "x", kept || c % 5 != 0 ? "1" : "2", kept ? "<null>" : "importer");
  }
  return rows;
}

class ConfigImportWide : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    Store = OpenStore();
  }
  bool Import(const std::string& Bytes, TMode Mode) {
    TTestTempDir::WriteBytes(Dir.File("in.xml"), Bytes);
    ustring info;
    return Store->Import(u"", Dir.WideFile("in.xml"), info, {}, Mode != TMode::Add, false, false,
                         Mode == TMode::KeepUserContent, true);
  }
  // Each value of /w and of its child nodes by its node's name and its own.
  // The table is read whole and joined here: a join on the server may be
  // planned from statistics taken before the imports, and take minutes.
  std::map<std::string, std::string> Values() {
    const vxData::TDataResult result =
        Database().Query(u"SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE, CHANGEUSER FROM vx_configuration");
    const auto text = [](const std::vector<Variant>& Row, size_t Column) {
      return Row[Column].IsNull() ? std::string("<null>") : WideToUtf8(Row[Column].AsString());
    };
    // The nodes by id: their names and their parents' ids.
    std::map<std::string, std::pair<std::string, std::string>> nodes;
    for (const auto& row : result.Rows)
      if (text(row, 3) == "TREE") nodes[text(row, 0)] = {text(row, 2), text(row, 1)};
    const auto named = [&](const std::string& Id, const char* Name) {
      const auto found = nodes.find(Id);
      return found != nodes.end() && found->second.first == Name;
    };
    std::map<std::string, std::string> rows;
    for (const auto& row : result.Rows) {
      const auto parent = nodes.find(text(row, 1));
      if (text(row, 3) == "TREE" || parent == nodes.end()) continue;
      if (parent->second.first == "w" || named(parent->second.second, "w"))
        rows[parent->second.first + "/" + text(row, 2)] = text(row, 3) + "|" + text(row, 4) + "|" + text(row, 5);
    }
    return rows;
  }
  // The child nodes of /w, counted as Values reads the table.
  int ChildNodesOfW() {
    const vxData::TDataResult result = Database().Query(u"SELECT ID, PARENTID, KEYNAME, DATATYPE FROM vx_configuration");
    std::vector<std::string> parents, w;
    for (const auto& row : result.Rows) {
      if (WideToUtf8(row[3].AsString()) != "TREE") continue;
      if (WideToUtf8(row[2].AsString()) == "w") w.push_back(WideToUtf8(row[0].AsString()));
      if (!row[1].IsNull()) parents.push_back(WideToUtf8(row[1].AsString()));
    }
    return static_cast<int>(std::count_if(parents.begin(), parents.end(), [&](const std::string& Parent) {
      return std::find(w.begin(), w.end(), Parent) != w.end();
    }));
  }
  TTestTempDir Dir;
  std::unique_ptr<TvxConfigManager> Store;
};

TEST_P(ConfigImportWide, RowsBeyondWhatIsReadAtOnceAreComparedAsForASmallNode) {
  const std::string stored = StoredDocument();
  for (const TOrder order : {TOrder::Export, TOrder::Reversed, TOrder::Mixed}) {
    const std::string target = TargetDocument(order);
    for (const TMode mode : {TMode::Overwrite, TMode::KeepUserContent, TMode::Add}) {
      SCOPED_TRACE("order " + std::to_string(static_cast<int>(order)) + ", mode " +
                   std::to_string(static_cast<int>(mode)));
      Database().Execute(u"DELETE FROM vx_configuration");
      Store = OpenStore();  // its key cache knows nothing of what went
      ASSERT_TRUE(Import(stored, TMode::Overwrite)) << WideToUtf8(Store->Message.Get());
      ASSERT_TRUE(Import(target, mode)) << WideToUtf8(Store->Message.Get());
      const std::map<std::string, std::string> values = Values(), expected = Expected(mode);
      EXPECT_EQ(values.size(), expected.size());
      size_t wrong = 0;
      for (const auto& [name, row] : expected) {
        const auto found = values.find(name);
        const std::string actual = found == values.end() ? std::string("<missing>") : found->second;
        if (actual != row && ++wrong <= 5)
          ADD_FAILURE() << name << ": " << actual.substr(0, 80) << " instead of " << row.substr(0, 80);
      }
      for (const auto& [name, row] : values)
        if (!expected.contains(name) && ++wrong <= 10) ADD_FAILURE() << name << ": " << row.substr(0, 80) << " too many";
      EXPECT_EQ(wrong, 0u);
      // One node of each name.
      EXPECT_EQ(ChildNodesOfW(), TargetNodes);
    }
  }
}

// Child nodes whose rows are too many to be read ahead together, and after
// them many small ones (read ahead again in the next window): every value
// compared and changed as for a few children.
TEST_P(ConfigImportWide, SmallChildNodesAfterLargeOnesAreComparedAsTheOthers) {
  constexpr int Large = 20, LargeValues = 1100, Small = 3000;
  const auto document = [&](bool Changed) {
    std::string nodes;
    for (int c = 0; c < Large; ++c) {
      nodes += "<Node Name=\"b" + Number(c) + "\">";
      for (int i = 0; i < LargeValues; ++i)
        nodes += Property("v" + Number(i), Changed && i % 100 == c ? "changed" : "1", "");
      nodes += "</Node>";
    }
    for (int c = 0; c < Small; ++c)
      nodes += "<Node Name=\"c" + Number(c) + "\">" + Property("x", Changed && c % 5 == 0 ? "changed" : "1", "") +
               Property("y", "1", "") + "</Node>";
    return Document("<Content RootNode=\"/w\">" + nodes + "</Content>");
  };
  ASSERT_TRUE(Import(document(false), TMode::Overwrite)) << WideToUtf8(Store->Message.Get());
  ASSERT_TRUE(Import(document(true), TMode::Overwrite)) << WideToUtf8(Store->Message.Get());
  std::map<std::string, std::string> expected;
  for (int c = 0; c < Large; ++c)
    for (int i = 0; i < LargeValues; ++i)
      expected["b" + Number(c) + "/v" + Number(i)] = "UCS2STR|" + std::string(i % 100 == c ? "changed" : "1") + "|<null>";
  for (int c = 0; c < Small; ++c) {
    expected["c" + Number(c) + "/x"] = "UCS2STR|" + std::string(c % 5 == 0 ? "changed" : "1") + "|<null>";
    expected["c" + Number(c) + "/y"] = "UCS2STR|1|<null>";
  }
  EXPECT_TRUE(Values() == expected);
  EXPECT_EQ(ChildNodesOfW(), Large + Small);
}

// A node whose properties take more than the reader holds at once comes in
// parts, each after the first again: together they are the node's
// properties in document order, read plainly or by the document parser; the
// import tells the node's key once and writes every value.
TEST_P(ConfigImportWide, ANodeOfManyPropertiesComesInParts) {
  std::string properties;
  for (int i = 0; i < 20000; ++i) properties += Property("v" + Number(i) + "x", ValueText(i, false), "");
  const std::string document = Document("<Content RootNode=\"/w\"><Node Name=\"n\">" + properties +
                                        "<Node Name=\"k\"/>" + Property("after", "1", "") + "</Node></Content>");
  TTestTempDir::WriteBytes(Dir.File("in.xml"), document);
  for (const bool plain : {true, false}) {
    ustring infoText;
    TImportReader reader(Dir.WideFile("in.xml"), infoText, plain);
    TImportReader::TItem item;
    std::vector<std::string> keys, names;
    size_t parts = 0;
    while (reader.Next(item, vxEFV_V1_5, [](const ustring& Root) { return TvxConfigManager::PrepareKey(Root); })) {
      keys.push_back(WideToUtf8(item.Key) + (item.Again ? " again" : ""));
      if (item.Key == u"w/n/") ++parts;
      for (const auto& property : item.Properties) names.push_back(WideToUtf8(property.Name));
    }
    EXPECT_GT(parts, 2u) << plain;
    EXPECT_EQ(keys.front(), "w/");
    EXPECT_EQ(keys[1], "w/n/");
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "w/n/"), 1) << plain;
    EXPECT_EQ(keys.back(), "w/n/ again");
    ASSERT_EQ(names.size(), 20001u) << plain;
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(names[static_cast<size_t>(i)], "v" + Number(i) + "x") << plain;
    EXPECT_EQ(names.back(), "after");
  }

  std::vector<std::string> heard;
  ustring info;
  ASSERT_TRUE(Store->Import(u"", Dir.WideFile("in.xml"), info,
                            [&](const ustring& Key) { heard.push_back(WideToUtf8(Key)); }, true, false, true, false,
                            true))
      << WideToUtf8(Store->Message.Get());
  EXPECT_EQ(heard, (std::vector<std::string>{"/w", "/w/n", "/w/n/k"}));
  EXPECT_EQ(Database().Count(u"KEYNAME LIKE 'v%x'"), 20000);

  // A name of the first part met again in a later one.
  TTestTempDir::WriteBytes(Dir.File("twice.xml"),
                           Document("<Content RootNode=\"/t\"><Node Name=\"n\">" + properties +
                                    Property("v0001x", "again", "") + "</Node></Content>"));
  const int64_t rows = Database().Count();
  EXPECT_FALSE(Store->Import(u"", Dir.WideFile("twice.xml"), info, {}, true, false, false, false, true));
  EXPECT_EQ(WideToUtf8(Store->Message.Get()), "the document names the property v0001x of the configuration node /t/n twice");
  EXPECT_EQ(Database().Count(), rows);
}

// Keys beyond what memory holds of a content's keys: a node named twice
// among many siblings, a name holding "/" that makes a key a nested node
// made before, and a nested node that makes a key such a name made, are
// refused as they are for a few nodes; many siblings alone are not.
TEST_P(ConfigImportWide, KeysBeyondWhatMemoryHoldsAreFoundTwice) {
  std::string siblings;
  for (int i = 0; i < 60000; ++i) siblings += "<Node Name=\"s" + std::to_string(100000 + i) + "\"/>";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},
      {"<Node Name=\"s100005\"/>", "the document names the configuration node /w/s100005 twice"},
      {"<Node Name=\"a/b\"/>", "the document names the configuration node /w/a/b twice"},
  };
  for (const auto& [after, message] : cases) {
    SCOPED_TRACE(after);
    TTestTempDir::WriteBytes(Dir.File("keys.xml"), Document("<Content RootNode=\"/w\"><Node Name=\"a\"><Node Name=\"b\"/>"
                                                            "</Node>" + siblings + after + "</Content>"));
    ustring info;
    const bool imported = Store->Import(u"", Dir.WideFile("keys.xml"), info, {}, true, false, false, false, true);
    EXPECT_EQ(imported, message.empty());
    EXPECT_EQ(WideToUtf8(Store->Message.Get()), message);
  }
  // A name holding "/" first, the nested nodes of its key after the many.
  TTestTempDir::WriteBytes(Dir.File("keys.xml"), Document("<Content RootNode=\"/w\"><Node Name=\"c/d\"/>" + siblings +
                                                          "<Node Name=\"c\"><Node Name=\"d\"/></Node></Content>"));
  ustring info;
  EXPECT_FALSE(Store->Import(u"", Dir.WideFile("keys.xml"), info, {}, true, false, false, false, true));
  EXPECT_EQ(WideToUtf8(Store->Message.Get()), "the document names the configuration node /w/c/d twice");
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigImportWide, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
