// The import's writes in bulk: the subtree read once, lookups in memory, and
// the rows written together at the end or before a write of the store's own.
#include "configstore/internal/vxConfigManagerImportWriter.h"

#include <algorithm>
#include <unordered_set>

#include "core/vxToolsEvo2.h"
#include "core/vxToolsSystem.h"
#include "platform/base/vxCodePage.h"
#include "platform/time/vxDateUtils.h"

namespace {

constexpr char16_t TreeType[] = u"TREE";
// Rows a statement of PostgreSQL carries (each statement is a round trip).
constexpr size_t BatchRows = 2000;

// Text as a JSON string.
void AppendJson(ustring& Out, std::u16string_view Text) {
  static constexpr char16_t Hex[] = u"0123456789abcdef";
  Out += u'"';
  for (const char16_t c : Text) {
    if (c == u'"' || c == u'\\') {
      Out += u'\\';
      Out += c;
    } else if (c < 0x20) {
      Out += u"\\u00";
      Out += Hex[c >> 4];
      Out += Hex[c & 15];
    } else {
      Out += c;
    }
  }
  Out += u'"';
}

ustring DateText(TDateTime Date) { return Utf8ToWide(vxData::DateTimeToStorageText(Date)); }

// The stored name of a level of a prepared key, as the store's walk names it.
ustring LevelName(std::u16string_view Part) {
  return Part.empty() ? ustring(u"Unnamed") : TvxConfigManager::DecodeKeyPart(ustring(Part));
}

}  // namespace

TvxConfigManager::TImportWriter::TImportWriter(TvxConfigManager& Store)
    : FStore(Store),
      FSession(Store.ADOConnection->Session()),
      FChangeColumns(Store.TableStructureType == TST_V2) {}

// ---- Nodes ---------------------------------------------------------------------

size_t TvxConfigManager::TImportWriter::AddNode(ustring Id, bool Known) {
  TNode& node = FNodes.emplace_back();
  node.Id = std::move(Id);
  node.Known = Known;
  return FNodes.size() - 1;
}

size_t TvxConfigManager::TImportWriter::Node(const ustring& Key) {
  const auto found = FByKey.find(Key);
  if (found != FByKey.end()) return found->second;
  // Key ends with "/"; the parent's key is what stands before its last name.
  const size_t slash = Key.size() < 2 ? ustring::npos : Key.rfind(u'/', Key.size() - 2);
  size_t index;
  if (slash == ustring::npos) {
    // The first level through the store's walk, which also knows rows
    // without a parent id.
    index = AddNode(TrimKey(FStore.GetParentTreeId(Key, true, false).WideStr()), false);
  } else {
    const size_t parent = Node(Key.substr(0, slash + 1));
    ustring name = LevelName(std::u16string_view(Key).substr(slash + 1, Key.size() - slash - 2));
    Ensure(parent);
    const auto child = FNodes[parent].Children.find(name);
    if (child != FNodes[parent].Children.end()) {
      index = child->second;
    } else {
      index = AddNode(TvxTools::CreateId().WideStr(), true);
      TNode& made = FNodes[index];
      made.Parent = parent;
      made.Name = name;
      made.Made = true;
      made.Level = FNodes[parent].Made ? FNodes[parent].Level + 1 : 0;
      if (FChangeColumns && FStore.TrackChanges) made.User = FStore.Username.Get();
      FNodes[parent].Children.emplace(std::move(name), index);
      FMadeNodes.push_back(index);
    }
  }
  FByKey.emplace(Key, index);
  return index;
}

void TvxConfigManager::TImportWriter::Ensure(size_t Node) {
  if (FNodes[Node].Known) return;
  std::vector<TSubtreeRow> rows = FStore.ReadNodeRows(IdOfText(FNodes[Node].Id));
  Take(Node, rows, false);
}

void TvxConfigManager::TImportWriter::Take(size_t Parent, std::vector<TSubtreeRow>& Rows, bool Whole) {
  // The nodes first, so that each row finds its parent.
  std::unordered_map<ustring, size_t> nodes{{FNodes[Parent].Id, Parent}};
  std::vector<bool> isNode(Rows.size(), false);
  for (size_t i = 0; i < Rows.size(); ++i) {
    TSubtreeRow& row = Rows[i];
    if (row.DataType != TreeType) continue;
    isNode[i] = true;
    const auto parent = nodes.find(row.ParentId);
    if (parent == nodes.end()) continue;
    const size_t owner = parent->second;
    auto child = FNodes[owner].Children.find(row.Name);
    if (child == FNodes[owner].Children.end()) {
      const size_t index = AddNode(row.Id, false);
      child = FNodes[owner].Children.emplace(row.Name, index).first;
    }
    FNodes[child->second].User = std::move(row.User);
    nodes.emplace(std::move(row.Id), child->second);
  }
  // The values of the nodes read whole: those written meanwhile stay as
  // they are, the others are what the table holds now.
  std::unordered_map<size_t, std::unordered_map<ustring, size_t>> values;
  for (const auto& [id, node] : nodes) {
    if (node != Parent && !Whole) continue;
    std::unordered_map<ustring, size_t>& kept = values[node];
    for (const auto& [name, value] : FNodes[node].Values)
      if (FValues[value].State != TState::Stored) kept.emplace(name, value);
  }
  for (size_t i = 0; i < Rows.size(); ++i) {
    if (isNode[i]) continue;
    TSubtreeRow& row = Rows[i];
    const auto parent = nodes.find(row.ParentId);
    if (parent == nodes.end()) continue;
    const auto read = values.find(parent->second);
    if (read == values.end() || read->second.contains(row.Name)) continue;
    const auto known = FNodes[parent->second].Values.find(row.Name);
    size_t index;
    if (known != FNodes[parent->second].Values.end()) {
      index = known->second;
    } else {
      index = FValues.size();
      FValues.emplace_back().Node = parent->second;
    }
    TValue& value = FValues[index];
    value.Id = std::move(row.Id);
    value.Name = row.Name;
    value.Type = std::move(row.DataType);
    value.Text = std::move(row.Value);
    value.User = std::move(row.User);
    read->second.emplace(std::move(row.Name), index);
  }
  for (auto& [node, read] : values) {
    FNodes[node].Values = std::move(read);
    FNodes[node].Known = true;
  }
}

void TvxConfigManager::TImportWriter::Forget(const ustring& Key) {
  // Every node along Key that the import knows, by its key or as a child
  // of the one above.
  const ustring key = PrepareKey(Key);
  size_t above = None;
  for (size_t from = 0, slash; (slash = key.find(u'/', from)) != ustring::npos; from = slash + 1) {
    const ustring prefix = key.substr(0, slash + 1);
    size_t node = None;
    if (const auto found = FByKey.find(prefix); found != FByKey.end()) {
      node = found->second;
    } else if (above != None) {
      const auto child = FNodes[above].Children.find(LevelName(std::u16string_view(key).substr(from, slash - from)));
      if (child != FNodes[above].Children.end()) node = child->second;
    }
    if (node == None) return;
    FNodes[node].Known = false;
    above = node;
  }
}

void TvxConfigManager::TImportWriter::Load(const ustring& Key) {
  if (Key.empty()) return;
  const size_t node = Node(Key);
  if (FNodes[node].Known) return;
  std::vector<TSubtreeRow> rows = FStore.ReadSubtree(IdOfText(FNodes[node].Id), false, true);
  Take(node, rows, true);
}

void TvxConfigManager::TImportWriter::MakeNode(const ustring& Key) {
  if (!Key.empty()) Node(Key);
}

// ---- Values ----------------------------------------------------------------------

bool TvxConfigManager::TImportWriter::Exists(const ustring& Key, const ustring& Name) {
  if (Key.empty()) return false;
  const size_t node = Node(Key);
  Ensure(node);
  const ustring name = TrimKey(Name);
  return FNodes[node].Values.contains(name) || FNodes[node].Children.contains(name);
}

bool TvxConfigManager::TImportWriter::ChangedByUser(const ustring& Key, const ustring& Name) {
  if (!FChangeColumns || Key.empty()) return false;
  const size_t node = Node(Key);
  Ensure(node);
  const ustring name = TrimKey(Name);
  const auto value = FNodes[node].Values.find(name);
  if (value != FNodes[node].Values.end()) return !FValues[value->second].User.empty();
  const auto child = FNodes[node].Children.find(name);
  return child != FNodes[node].Children.end() && !FNodes[child->second].User.empty();
}

bool TvxConfigManager::TImportWriter::Write(const ustring& Key, const ustring& Name, const Variant& Value,
                                            const ustring& DataType, const ustring& User, TDateTime Date,
                                            bool Overwrite) {
  const TDataTypeStr dataType{std::u16string_view(DataType)};
  const ustring given = dataType.WideStr();
  const ustring text = StoredText(Value);
  const ustring name = TrimKey(Name);
  // A value the store refuses (no node, no name): its own message.
  if (Key.empty() || (name.empty() && !text.empty()))
    return FStore.SetConfigValue(Key, Name, Value, dataType, User, Date, true);
  const size_t node = Node(Key);
  if (name.empty()) return true;
  std::optional<ustring> user;
  if (FChangeColumns && !User.empty()) user = User;
  Put(node, name, StoredTypeName(Value, given), text, UnchangedType(given), user, Date, Overwrite);
  return true;
}

void TvxConfigManager::TImportWriter::Put(size_t Node, const ustring& Name, const ustring& Type, const ustring& Text,
                                          std::optional<ustring> UnchangedType, const std::optional<ustring>& User,
                                          TDateTime Date, bool Overwrite) {
  Ensure(Node);
  std::unordered_map<ustring, size_t>& values = FNodes[Node].Values;
  const auto found = values.find(Name);
  size_t index;
  if (found != values.end()) {
    index = found->second;
    const TValue& stored = FValues[index];
    if (!Overwrite && stored.State != TState::Insert) return;
    if (UnchangedType && stored.Text == Text && stored.Type == *UnchangedType) return;
  } else {
    index = FValues.size();
    TValue& made = FValues.emplace_back();
    made.Id = TvxTools::CreateId().WideStr();
    made.Node = Node;
    made.Name = Name;
    made.State = TState::Insert;
    made.Overwrite = Overwrite;
    values.emplace(Name, index);
    FInserts.push_back(index);
  }
  TValue& value = FValues[index];
  value.Type = Type;
  value.Text = Text;
  value.UnchangedType = std::move(UnchangedType);
  if (User) {
    value.User = *User;
    value.Date = Date;
    value.Marked = true;
  }
  if (value.State == TState::Stored) {
    value.State = TState::Update;
    FUpdates.push_back(index);
  }
}

// ---- Writing -----------------------------------------------------------------------

void TvxConfigManager::TImportWriter::Flush() {
  FlushNodes();
  FlushValues();
}

void TvxConfigManager::TImportWriter::FlushNodes() {
  // Level by level, so that a node another session made meanwhile is taken
  // over before the nodes below it are written.
  while (!FMadeNodes.empty()) {
    std::vector<size_t> batch, later;
    for (const size_t index : FMadeNodes) (FNodes[index].Level == 0 ? batch : later).push_back(index);
    std::vector<TRow> rows;
    rows.reserve(batch.size());
    const bool marked = FChangeColumns && FStore.TrackChanges;
    const TDateTime now = vxRuntime::Now();
    for (const size_t index : batch) {
      const TNode& node = FNodes[index];
      TRow& row = rows.emplace_back();
      row.Id = node.Id;
      row.ParentId = FNodes[node.Parent].Id;
      row.Name = node.Name;
      row.Type = TreeType;
      if (marked) {
        row.User = node.User;
        row.Date = now;
      }
    }
    const std::vector<ustring> inserted = InsertRows(rows);
    const std::unordered_set<std::u16string_view> made(inserted.begin(), inserted.end());
    for (size_t i = 0; i < batch.size(); ++i) {
      TNode& node = FNodes[batch[i]];
      node.Made = false;
      if (made.contains(node.Id)) continue;
      // Made by another session meanwhile: the import goes on with that one.
      ustring id = FindRow(rows[i].ParentId, node.Name, true, nullptr, nullptr);
      if (id.empty()) throw Exception(u"the configuration node " + node.Name + u" could not be made");
      node.Id = std::move(id);
      node.Known = false;
    }
    // One level fewer of nodes not yet written above each of the others.
    for (const size_t index : later) --FNodes[index].Level;
    FMadeNodes = std::move(later);
  }
}

void TvxConfigManager::TImportWriter::FlushValues() {
  std::vector<size_t> updates = std::move(FUpdates);
  FUpdates.clear();
  if (!FInserts.empty()) {
    std::vector<TRow> rows;
    rows.reserve(FInserts.size());
    for (const size_t index : FInserts) {
      const TValue& value = FValues[index];
      TRow& row = rows.emplace_back();
      row.Id = value.Id;
      row.ParentId = FNodes[value.Node].Id;
      row.Name = value.Name;
      row.Type = value.Type;
      row.Text = value.Text;
      if (value.Marked) {
        row.User = value.User;
        row.Date = value.Date;
      }
    }
    const std::vector<ustring> inserted = InsertRows(rows);
    const std::unordered_set<std::u16string_view> made(inserted.begin(), inserted.end());
    for (size_t i = 0; i < FInserts.size(); ++i) {
      TValue& value = FValues[FInserts[i]];
      value.State = TState::Stored;
      if (made.contains(value.Id)) continue;
      // Made by another session meanwhile: this write changes it, unless
      // the import keeps what stands.
      ustring text, type;
      ustring id = FindRow(rows[i].ParentId, value.Name, false, &text, &type);
      if (id.empty()) throw Exception(u"the configuration value " + value.Name + u" could not be written");
      value.Id = std::move(id);
      if (!value.Overwrite) {
        value.Text = std::move(text);
        value.Type = std::move(type);
        value.Marked = false;
        continue;
      }
      if (value.UnchangedType && text == value.Text && type == *value.UnchangedType) continue;
      value.State = TState::Update;
      updates.push_back(FInserts[i]);
    }
    FInserts.clear();
  }
  for (const bool marked : {false, true}) {
    std::vector<TRow> rows;
    for (const size_t index : updates) {
      TValue& value = FValues[index];
      if (value.Marked != marked) continue;
      value.State = TState::Stored;
      rows.push_back({value.Id, ustring(), value.Name, value.Type, value.Text,
                      marked ? std::optional<ustring>(value.User) : std::nullopt, value.Date});
    }
    if (!rows.empty()) UpdateRows(rows, marked);
  }
}

std::vector<ustring> TvxConfigManager::TImportWriter::InsertRows(const std::vector<TRow>& Rows) {
  std::vector<ustring> inserted;
  if (Rows.empty()) return inserted;
  const ustring columns =
      u"ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE" + ustring(FChangeColumns ? u", CHANGEUSER, CHANGEDATE" : u"");
  const int32_t timeout = FStore.ADODataSet->CommandTimeout;
  inserted.reserve(Rows.size());
  if (FStore.DatabaseType != vxDBT_PostgreSQL) {
    // One kept statement a row: SQLite does no better with many rows a
    // statement. The unique index refuses a row that stands already.
    const ustring sql = u"INSERT INTO " + FStore.CfgTabName + u" (" + columns +
                        u") VALUES (:ID, :PARENTID, :KEYNAME, :DATATYPE, :KEYVALUE" +
                        (FChangeColumns ? u", :CHANGEUSER, :CHANGEDATE" : u"") + u") ON CONFLICT DO NOTHING";
    for (const TRow& row : Rows) {
      vxData::TDataParams params{{u"ID", Variant(row.Id)},
                                 {u"PARENTID", Variant(row.ParentId)},
                                 {u"KEYNAME", Variant(row.Name)},
                                 {u"DATATYPE", Variant(row.Type)},
                                 {u"KEYVALUE", Variant(row.Text)}};
      if (FChangeColumns) {
        params.push_back({u"CHANGEUSER", row.User ? Variant(*row.User) : Variant::Null()});
        params.push_back({u"CHANGEDATE", row.User ? Variant::FromDate(row.Date) : Variant::Null()});
      }
      if (FSession.Execute(sql, params, timeout) == 1) inserted.push_back(row.Id);
    }
    return inserted;
  }
  // PostgreSQL: the rows as one JSON parameter, many a statement.
  const ustring sql = u"INSERT INTO " + FStore.CfgTabName + u" (" + columns +
                      u") SELECT R.V ->> 0, R.V ->> 1, R.V ->> 2, R.V ->> 3, R.V ->> 4" +
                      (FChangeColumns ? u", R.V ->> 5, CAST(R.V ->> 6 AS TIMESTAMP)" : u"") +
                      u" FROM json_array_elements(CAST(:ROWS AS JSON)) AS R(V) ON CONFLICT DO NOTHING RETURNING ID";
  for (size_t from = 0; from < Rows.size(); from += BatchRows) {
    ustring json = u"[";
    for (size_t i = from; i < Rows.size() && i < from + BatchRows; ++i) {
      const TRow& row = Rows[i];
      if (i > from) json += u',';
      json += u'[';
      for (const ustring* text : {&row.Id, &row.ParentId, &row.Name, &row.Type, &row.Text}) {
        AppendJson(json, *text);
        json += u',';
      }
      if (row.User) {
        AppendJson(json, *row.User);
        json += u',';
        AppendJson(json, DateText(row.Date));
      } else {
        json += u"null,null";
      }
      json += u']';
    }
    json += u']';
    vxData::TDataResult returned;
    FSession.Execute(sql, {{u"ROWS", Variant(std::move(json))}}, timeout, &returned);
    for (const std::vector<Variant>& row : returned.Rows) inserted.push_back(TrimKey(row.at(0).AsString()));
  }
  return inserted;
}

void TvxConfigManager::TImportWriter::UpdateRows(const std::vector<TRow>& Rows, bool Marked) {
  const int32_t timeout = FStore.ADODataSet->CommandTimeout;
  const auto located = [](int64_t Changed, size_t Expected) {
    if (Changed != static_cast<int64_t>(Expected))
      throw EDatabaseError(
          "Row cannot be located for updating. Some values may have been changed since it was last read.");
  };
  if (FStore.DatabaseType != vxDBT_PostgreSQL) {
    const ustring sql = u"UPDATE " + FStore.CfgTabName + u" SET DATATYPE = :DATATYPE, KEYVALUE = :KEYVALUE" +
                        (Marked ? u", CHANGEUSER = :CHANGEUSER, CHANGEDATE = :CHANGEDATE" : u"") + u" WHERE ID = :ID";
    for (const TRow& row : Rows) {
      vxData::TDataParams params{
          {u"ID", Variant(row.Id)}, {u"DATATYPE", Variant(row.Type)}, {u"KEYVALUE", Variant(row.Text)}};
      if (Marked) {
        params.push_back({u"CHANGEUSER", Variant(*row.User)});
        params.push_back({u"CHANGEDATE", Variant::FromDate(row.Date)});
      }
      located(FSession.Execute(sql, params, timeout), 1);
    }
    return;
  }
  const ustring sql = u"UPDATE " + FStore.CfgTabName + u" SET DATATYPE = R.V ->> 1, KEYVALUE = R.V ->> 2" +
                      (Marked ? u", CHANGEUSER = R.V ->> 3, CHANGEDATE = CAST(R.V ->> 4 AS TIMESTAMP)" : u"") +
                      u" FROM json_array_elements(CAST(:ROWS AS JSON)) AS R(V) WHERE " + FStore.CfgTabName +
                      u".ID = R.V ->> 0";
  for (size_t from = 0; from < Rows.size(); from += BatchRows) {
    ustring json = u"[";
    const size_t to = std::min(Rows.size(), from + BatchRows);
    for (size_t i = from; i < to; ++i) {
      const TRow& row = Rows[i];
      if (i > from) json += u',';
      json += u'[';
      AppendJson(json, row.Id);
      json += u',';
      AppendJson(json, row.Type);
      json += u',';
      AppendJson(json, row.Text);
      if (Marked) {
        json += u',';
        AppendJson(json, *row.User);
        json += u',';
        AppendJson(json, DateText(row.Date));
      }
      json += u']';
    }
    json += u']';
    located(FSession.Execute(sql, {{u"ROWS", Variant(std::move(json))}}, timeout), to - from);
  }
}

ustring TvxConfigManager::TImportWriter::FindRow(const ustring& ParentId, const ustring& Name, bool Node,
                                                 ustring* Text, ustring* Type) {
  const vxData::TDataResult found = FSession.Query(
      u"SELECT ID, KEYVALUE, DATATYPE FROM " + FStore.CfgTabName + u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID AND " +
          (Node ? u"DATATYPE = :TREEDATATYPE" : u"NOT DATATYPE = :TREEDATATYPE"),
      {{u"KEYNAME", Variant(Name)}, {u"PARENTID", Variant(ParentId)}, {u"TREEDATATYPE", Variant(TreeType)}},
      FStore.ADODataSet->CommandTimeout);
  if (found.Rows.empty()) return {};
  const std::vector<Variant>& row = found.Rows.front();
  const auto text = [](const Variant& V) { return V.IsNull() ? ustring() : V.AsString(); };
  if (Text) *Text = text(row.at(1));
  if (Type) *Type = text(row.at(2));
  return TrimKey(text(row.at(0)));
}
