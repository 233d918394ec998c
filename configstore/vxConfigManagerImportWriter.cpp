// The import's writes as the document is read: the nodes of one path with
// the rows right below each, the values compared, and what changes written
// with kept statements.
#include "configstore/internal/vxConfigManagerImportWriter.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>

#include "core/vxToolsEvo2.h"
#include "core/vxToolsSystem.h"
#include "platform/base/vxCodePage.h"
#include "platform/time/vxDateUtils.h"

namespace {

constexpr char16_t TreeType[] = u"TREE";
// Rows a statement of PostgreSQL carries (each statement is a round trip),
// and the rows the import holds before it writes them.
constexpr size_t BatchRows = 2000;
// The most rows read ahead for the nodes to come.
constexpr size_t AheadRows = 20000;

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

// A column's text (Null as the empty text).
ustring TextOf(const vxData::TDataRow& Row, size_t Column) {
  if (std::string_view text; Row.Text(Column, text)) return Utf8ToWide(text);
  const Variant value = Row.Value(Column);
  return value.IsNull() || value.IsEmpty() ? ustring() : value.AsString();
}

// Whether a column holds a text other than the empty one (Null has none).
bool HasText(const vxData::TDataRow& Row, size_t Column) {
  if (std::string_view text; Row.Text(Column, text)) return !text.empty();
  const Variant value = Row.Value(Column);
  return !value.IsNull() && !value.IsEmpty() && !value.AsString().empty();
}

// The stored name of a level of a prepared key, as the store's walk names it.
ustring LevelName(std::u16string_view Part) {
  return Part.empty() ? ustring(u"Unnamed") : TvxConfigManager::DecodeKeyPart(ustring(Part));
}

}  // namespace

TvxConfigManager::TImportWriter::TImportWriter(TvxConfigManager& Store, bool Marks)
    : FStore(Store),
      FSession(Store.ADOConnection->Session()),
      FChangeColumns(Store.TableStructureType == TST_V2),
      FMarks(Marks && FChangeColumns),
      FBatches(Store.DatabaseType == vxDBT_PostgreSQL) {}

// ---- Nodes ---------------------------------------------------------------------

void TvxConfigManager::TImportWriter::Pop() {
  for (const auto& [id, rows] : FPath.back().Below) FAhead -= rows.Count;
  FPath.pop_back();
}

TvxConfigManager::TImportWriter::TLevel& TvxConfigManager::TImportWriter::Node(const ustring& Key) {
  // The path up to the deepest node at or above Key.
  while (!FPath.empty() && !Key.starts_with(FPath.back().Key)) Pop();
  if (!FPath.empty() && FPath.back().Key == Key) return FPath.back();
  const size_t from = FPath.empty() ? 0 : FPath.back().Key.size();
  if (FPath.empty() || Key.find(u'/', from) != Key.size() - 1) {
    // A content's root: through the store's walk, which also knows rows
    // without a parent id (and sees the nodes made so far).
    Flush();
    while (!FPath.empty()) Pop();
    TLevel& level = FPath.emplace_back();
    level.Key = Key;
    level.Id = TrimKey(FStore.GetParentTreeId(Key, true, false).WideStr());
    return level;
  }
  // A node right below the last one of the path.
  TLevel& parent = FPath.back();
  ustring name = LevelName(std::u16string_view(Key).substr(from, Key.size() - 1 - from));
  Ensure(parent);
  ustring id;
  bool made = false;
  TRows rows;
  if (const auto found = parent.Rows.Nodes.find(name); found != parent.Rows.Nodes.end()) {
    id = found->second.Id;
    ReadAhead(parent);
    if (const auto ahead = parent.Below.find(id); ahead != parent.Below.end()) {
      rows = std::move(ahead->second);
      FAhead -= rows.Count;
      parent.Below.erase(ahead);
      rows.Read = true;
    }
  } else {
    TRow row{TvxTools::CreateId().WideStr(), parent.Id, name, TreeType, ustring(), std::nullopt, 0, true, std::nullopt,
             FPath.size()};
    if (FChangeColumns && FStore.TrackChanges) {
      row.User = FStore.Username.Get();
      row.Date = vxRuntime::Now();
    }
    if (FBatches) {
      // Written with the batch, before the rows below it.
      id = row.Id;
      made = true;
      FNodeInserts.push_back(row);
    } else if (InsertRows({row}).size() == 1) {
      id = row.Id;
      made = true;
    } else {
      // Made by another session meanwhile: the import goes on with that one.
      id = FindRow(parent.Id, name, true, nullptr, nullptr);
      if (id.empty()) throw Exception(u"the configuration node " + name + u" could not be made");
    }
    parent.Rows.Nodes.emplace(std::move(name), TStored{id, TreeType, ustring(), row.User && !row.User->empty()});
  }
  TLevel& level = FPath.emplace_back();
  level.Key = Key;
  level.Id = std::move(id);
  level.Made = made;
  level.Rows = std::move(rows);
  if (FNodeInserts.size() >= BatchRows) Flush();
  return FPath.back();
}

namespace {

// Takes rows of ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE (and CHANGEUSER)
// texts, each to the rows of its parent, up to Budget rows (Count counts
// every row read).
template <class TRowsOf>
class TRowReader final : public vxData::TDataRowReader {
 public:
  explicit TRowReader(TRowsOf RowsOf, size_t Budget = SIZE_MAX) : FRowsOf(std::move(RowsOf)), FBudget(Budget) {}
  void Begin(const std::vector<vxData::TDataColumn>& Columns) override { FUser = Columns.size() > 5; }
  void Row(const vxData::TDataRow& Row) override {
    if (++Count > FBudget) return;
    // The rows of one parent come together mostly: its id is taken from
    // the text, and its rows found, once a run.
    std::string_view parent;
    const bool text = Row.Text(1, parent);
    if (!text || !FParentKnown || parent != FParentText) {
      FRows = FRowsOf(TvxConfigManager::TrimKey(TextOf(Row, 1)));
      FParentKnown = text;
      if (text) FParentText.assign(parent);
    }
    if (FRows) FRows->Add(TvxConfigManager::TrimKey(TextOf(Row, 0)), TextOf(Row, 2), TextOf(Row, 3), Row, FUser);
  }
  size_t Count = 0;

 private:
  TRowsOf FRowsOf;
  const size_t FBudget;
  bool FUser = false;
  bool FParentKnown = false;
  std::string FParentText;  // the parent id's text as read, and its rows
  std::invoke_result_t<TRowsOf&, const ustring&> FRows = nullptr;
};

}  // namespace

void TvxConfigManager::TImportWriter::TRows::Add(ustring Id, ustring Name, ustring Type, const vxData::TDataRow& Row,
                                                 bool User) {
  ++Count;
  TStored row{std::move(Id), std::move(Type), ustring(), User && HasText(Row, 5)};
  if (row.Type == TreeType) {
    Nodes.insert_or_assign(std::move(Name), std::move(row));
  } else {
    row.Text = TextOf(Row, 4);
    Values.insert_or_assign(std::move(Name), std::move(row));
  }
}

ustring TvxConfigManager::TImportWriter::RowColumns() const {
  return u"ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE" + ustring(FMarks ? u", CHANGEUSER" : u"") + u" FROM " +
         FStore.CfgTabName;
}

void TvxConfigManager::TImportWriter::Ensure(TLevel& Level) {
  if (Level.Rows.Read) return;
  Level.Rows.Read = true;
  if (Level.Made) return;
  // The rows right below the node, texts only.
  TRowReader reader([&](const ustring&) { return &Level.Rows; });
  FSession.QueryRows(u"SELECT " + RowColumns() + u" WHERE PARENTID = :PARENTID", {{u"PARENTID", Variant(Level.Id)}},
                     FStore.ADODataSet->CommandTimeout, reader);
}

void TvxConfigManager::TImportWriter::ReadAhead(TLevel& Level) {
  // The rows below each child node of Level in one statement, as long as
  // they are not too many together with those read ahead already (else
  // each child's are read when it comes).
  if (Level.AheadTried || Level.Made) return;
  Level.AheadTried = true;
  if (FAhead >= AheadRows) return;
  const size_t budget = AheadRows - FAhead;
  std::unordered_map<ustring, TRows> below;
  for (const auto& [name, node] : Level.Rows.Nodes) below[node.Id].Read = true;
  TRowReader reader(
      [&](const ustring& ParentId) -> TRows* {
        const auto found = below.find(ParentId);
        return found == below.end() ? nullptr : &found->second;
      },
      budget);
  FSession.QueryRows(u"SELECT " + RowColumns() + u" WHERE PARENTID IN (SELECT ID FROM " + FStore.CfgTabName +
                         u" WHERE PARENTID = :PARENTID AND DATATYPE = :TREEDATATYPE) LIMIT :MAXROWS",
                     {{u"PARENTID", Variant(Level.Id)},
                      {u"TREEDATATYPE", Variant(TreeType)},
                      {u"MAXROWS", Variant(static_cast<int64_t>(budget + 1))}},
                     FStore.ADODataSet->CommandTimeout, reader);
  if (reader.Count > budget) return;
  FAhead += reader.Count;
  Level.Below = std::move(below);
}

void TvxConfigManager::TImportWriter::Forget() {
  for (TLevel& level : FPath) {
    level.Made = level.AheadTried = false;
    level.Rows = TRows();
    level.Below.clear();
  }
  FAhead = 0;
}

void TvxConfigManager::TImportWriter::MakeNode(const ustring& Key) {
  if (!Key.empty()) Node(Key);
}

// ---- Values ----------------------------------------------------------------------

bool TvxConfigManager::TImportWriter::Exists(const ustring& Key, const ustring& Name) {
  if (Key.empty()) return false;
  TLevel& level = Node(Key);
  Ensure(level);
  const ustring name = TrimKey(Name);
  return level.Rows.Values.contains(name) || level.Rows.Nodes.contains(name);
}

bool TvxConfigManager::TImportWriter::ChangedByUser(const ustring& Key, const ustring& Name) {
  if (!FChangeColumns || Key.empty()) return false;
  if (!FMarks) throw std::logic_error("the import writer reads no change users");
  TLevel& level = Node(Key);
  Ensure(level);
  const ustring name = TrimKey(Name);
  if (const auto value = level.Rows.Values.find(name); value != level.Rows.Values.end())
    return value->second.Marked;
  const auto node = level.Rows.Nodes.find(name);
  return node != level.Rows.Nodes.end() && node->second.Marked;
}

bool TvxConfigManager::TImportWriter::Write(const ustring& Key, const ustring& Name, const Variant& Value,
                                            const ustring& DataType, const ustring& User, TDateTime Date,
                                            bool Overwrite, const ustring* ValueText) {
  const TDataTypeStr dataType{std::u16string_view(DataType)};
  const ustring given = dataType.WideStr();
  const ustring written = ValueText ? ustring() : StoredText(Value);
  const ustring& text = ValueText ? *ValueText : written;
  const ustring name = TrimKey(Name);
  // A value the store refuses (no node, no name): its own message.
  if (Key.empty() || (name.empty() && !text.empty()))
    return FStore.SetConfigValue(Key, Name, Value, dataType, User, Date, true);
  TLevel& level = Node(Key);
  if (name.empty()) return true;
  std::optional<ustring> unchanged = UnchangedType(given);
  Ensure(level);
  const auto found = level.Rows.Values.find(name);
  if (found != level.Rows.Values.end() &&
      (!Overwrite || (unchanged && found->second.Text == text && found->second.Type == *unchanged)))
    return true;
  // A value to write: its stored type and change user.
  std::optional<ustring> user;
  if (FChangeColumns && !User.empty()) user = User;
  const ustring type = StoredTypeName(Value, given);
  if (found != level.Rows.Values.end()) {
    TStored& stored = found->second;
    stored.Type = type;
    stored.Text = text;
    if (user) stored.Marked = true;
    // (A flush may read the node's rows anew: nothing of them is used after.)
    Update({stored.Id, level.Id, name, type, text, user, Date, true, std::nullopt, 0});
    return true;
  }
  TRow row{TvxTools::CreateId().WideStr(), level.Id, name, type, text, user, Date, Overwrite, std::move(unchanged), 0};
  level.Rows.Values.emplace(name, TStored{row.Id, type, text, user.has_value()});
  Insert(std::move(row));
  return true;
}

// ---- Writing -----------------------------------------------------------------------

void TvxConfigManager::TImportWriter::Insert(TRow Row) {
  FInserts.push_back(std::move(Row));
  if (!FBatches || FInserts.size() >= BatchRows) Flush();
}


void TvxConfigManager::TImportWriter::Update(TRow Row) {
  FUpdates.push_back(std::move(Row));
  if (!FBatches || FUpdates.size() >= BatchRows) Flush();
}

void TvxConfigManager::TImportWriter::FlushNodes() {
  if (FNodeInserts.empty()) return;
  std::vector<TRow> nodes = std::move(FNodeInserts);
  FNodeInserts.clear();
  std::stable_sort(nodes.begin(), nodes.end(), [](const TRow& A, const TRow& B) { return A.Depth < B.Depth; });
  // The ids of nodes another session made meanwhile, by the ids the import
  // gave them.
  std::unordered_map<ustring, ustring> taken;
  const auto remap = [&](ustring& Id) {
    if (const auto found = taken.find(Id); found != taken.end()) Id = found->second;
  };
  for (size_t from = 0; from < nodes.size();) {
    size_t to = from;
    while (to < nodes.size() && nodes[to].Depth == nodes[from].Depth) remap(nodes[to++].ParentId);
    const std::vector<TRow> level(nodes.begin() + static_cast<std::ptrdiff_t>(from),
                                  nodes.begin() + static_cast<std::ptrdiff_t>(to));
    const std::vector<ustring> inserted = InsertRows(level);
    const std::unordered_set<std::u16string_view> made(inserted.begin(), inserted.end());
    for (const TRow& row : level) {
      if (made.contains(row.Id)) continue;
      ustring id = FindRow(row.ParentId, row.Name, true, nullptr, nullptr);
      if (id.empty()) throw Exception(u"the configuration node " + row.Name + u" could not be made");
      taken.emplace(row.Id, std::move(id));
    }
    from = to;
  }
  if (taken.empty()) return;
  // The rows waiting below such nodes, and the path: what stands below them
  // is read again when needed.
  for (std::vector<TRow>* rows : {&FInserts, &FUpdates})
    for (TRow& row : *rows) remap(row.ParentId);
  for (TLevel& level : FPath) {
    for (auto& [name, node] : level.Rows.Nodes) remap(node.Id);
    if (!taken.contains(level.Id)) continue;
    remap(level.Id);
    level.Made = level.AheadTried = false;
    level.Rows = TRows();
  }
}

void TvxConfigManager::TImportWriter::Flush() {
  FlushNodes();
  // A row made by another session meanwhile is changed instead; one that
  // another session removed meanwhile is made anew (that session's write
  // came first). A row that goes and comes again every round fails.
  for (int round = 0; !FInserts.empty() || !FUpdates.empty(); ++round) {
    const std::vector<TRow> inserts = std::move(FInserts), updates = std::move(FUpdates);
    FInserts.clear();
    FUpdates.clear();
    if (round == 3) {
      const TRow& row = inserts.empty() ? updates.front() : inserts.front();
      throw Exception(u"the configuration value " + row.Name + u" was made and removed by other writers while it was written");
    }
    const std::vector<ustring> inserted = InsertRows(inserts);
    const std::unordered_set<std::u16string_view> made(inserted.begin(), inserted.end());
    for (const TRow& row : inserts) {
      if (made.contains(row.Id)) continue;
      // Unless the import keeps what stands.
      ustring text, type;
      ustring id = FindRow(row.ParentId, row.Name, false, &text, &type);
      if (id.empty()) {
        TRow again = row;
        again.Id = TvxTools::CreateId().WideStr();
        FInserts.push_back(std::move(again));
        continue;
      }
      if (!row.Overwrite || (row.UnchangedType && text == row.Text && type == *row.UnchangedType)) continue;
      TRow update = row;
      update.Id = std::move(id);
      FUpdates.push_back(std::move(update));
    }
    for (const bool marked : {false, true}) {
      std::vector<TRow> rows;
      for (const TRow& row : updates)
        if (row.User.has_value() == marked) rows.push_back(row);
      if (rows.empty()) continue;
      const std::vector<ustring> changed = UpdateRows(rows, marked);
      const std::unordered_set<std::u16string_view> found(changed.begin(), changed.end());
      for (TRow& row : rows) {
        if (found.contains(row.Id)) continue;
        row.Id = TvxTools::CreateId().WideStr();
        row.Overwrite = true;
        row.UnchangedType.reset();
        FInserts.push_back(std::move(row));
      }
    }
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

std::vector<ustring> TvxConfigManager::TImportWriter::UpdateRows(const std::vector<TRow>& Rows, bool Marked) {
  const int32_t timeout = FStore.ADODataSet->CommandTimeout;
  std::vector<ustring> changed;
  changed.reserve(Rows.size());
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
      if (FSession.Execute(sql, params, timeout) == 1) changed.push_back(row.Id);
    }
    return changed;
  }
  const ustring sql = u"UPDATE " + FStore.CfgTabName + u" SET DATATYPE = R.V ->> 1, KEYVALUE = R.V ->> 2" +
                      (Marked ? u", CHANGEUSER = R.V ->> 3, CHANGEDATE = CAST(R.V ->> 4 AS TIMESTAMP)" : u"") +
                      u" FROM json_array_elements(CAST(:ROWS AS JSON)) AS R(V) WHERE " + FStore.CfgTabName +
                      u".ID = R.V ->> 0 RETURNING " + FStore.CfgTabName + u".ID";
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
    vxData::TDataResult returned;
    FSession.Execute(sql, {{u"ROWS", Variant(std::move(json))}}, timeout, &returned);
    for (const std::vector<Variant>& row : returned.Rows) changed.push_back(TrimKey(row.at(0).AsString()));
  }
  return changed;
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
