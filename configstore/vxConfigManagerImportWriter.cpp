// The import's writes as the document is read: the nodes of one path with
// windows of the rows right below each, the values compared, and what
// changes written with kept statements.
#include "configstore/internal/vxConfigManagerImportWriter.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_set>

#include "configstore/internal/vxConfigManagerJson.h"
#include "core/vxToolsEvo2.h"
#include "core/vxToolsSystem.h"
#include "platform/base/vxRuntime.h"
#include "platform/time/vxDateUtils.h"

namespace {

constexpr char16_t TreeType[] = u"TREE";
// Rows a statement of PostgreSQL carries (each statement is a round trip),
// and the rows the import holds before it writes them.
constexpr size_t BatchRows = 2000;
// A window of the rows below a node: the most rows and bytes one read
// takes, and the fewest rows (after the first, a window is sized by the
// names asked for in the one before: small where the document names few of
// the rows, or names them in another order).
constexpr size_t WindowRows = 2048, FewestWindowRows = 16;
constexpr size_t WindowBytes = 512 * 1024;
// The most memory the windows of the path hold together: beyond it those of
// the nodes nearest the root, needed last, go (and are read again when
// needed).
constexpr size_t HeldBytes = 2 * 1024 * 1024;
// The most rows and memory read ahead for the child nodes to come, and
// what the rows of one child node take beside their own.
constexpr size_t AheadRows = 20000, AheadBytes = 2 * 1024 * 1024, BelowBytes = 512;
// A text longer than this is large: a window keeps none of it (the
// database compares it with the document's when the import would write
// the same), and PostgreSQL writes its row by a statement of its own, the
// text a parameter of its own rather than a part of a batch.
constexpr size_t LargeText = 256 * 1024;
// The most bytes of names and texts the rows waiting for a batch hold, and
// those one statement of a batch carries.
constexpr size_t BatchBytes = 4 * 1024 * 1024, StatementBytes = 1024 * 1024;

using vxConfigJson::AppendJson;

// Appends a column's UTF-8 text (Null as the empty text).
void AppendText(std::string& Out, const vxData::TDataRow& Row, size_t Column) {
  if (std::string_view text; Row.Text(Column, text)) {
    Out += text;
    return;
  }
  const Variant value = Row.Value(Column);
  if (!value.IsNull() && !value.IsEmpty()) Out += WideToUtf8(value.AsString());
}

// Whether a column holds a text other than the empty one (Null has none).
bool HasText(const vxData::TDataRow& Row, size_t Column) {
  if (std::string_view text; Row.Text(Column, text)) return !text.empty();
  const Variant value = Row.Value(Column);
  return !value.IsNull() && !value.IsEmpty() && !value.AsString().empty();
}

bool IsLarge(std::string_view Text) { return Text.size() > LargeText; }

// Takes off the ends of the id from At to the end of Texts what TrimKey
// takes off: the characters up to the blank, each a byte of its own in
// UTF-8.
void TrimId(std::string& Texts, size_t At) {
  using vxRuntime::IsTrimChar;
  size_t to = Texts.size();
  while (to > At && IsTrimChar(Texts[to - 1])) --to;
  size_t from = At;
  while (from < to && IsTrimChar(Texts[from])) ++from;
  Texts.resize(to);
  Texts.erase(At, from - At);
}

// The id in a column, trimmed.
std::string IdOf(const vxData::TDataRow& Row, size_t Column) {
  std::string id;
  AppendText(id, Row, Column);
  TrimId(id, 0);
  return id;
}

// Whether the stored UTF-8 text Stored reads as Text: compared as it stands
// where both are ASCII.
bool SameText(std::string_view Stored, std::u16string_view Text) {
  if (Stored.size() == Text.size()) {
    size_t i = 0;
    for (; i < Text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(Stored[i]);
      if (byte >= 0x80 || Text[i] >= 0x80) break;
      if (byte != Text[i]) return false;
    }
    if (i == Text.size()) return true;
  } else if (vxRuntime::IsAscii(Stored)) {
    return false;
  }
  return Utf8ToWide(Stored) == Text;
}

// The stored name of a level of a prepared key, as the store's walk names it.
ustring LevelName(std::u16string_view Part) {
  return Part.empty() ? ustring(u"Unnamed") : TvxConfigManager::DecodeKeyPart(ustring(Part));
}

// Hands each row of a read to the window WindowOf gives for it (none: the
// row is passed over), up to a number of bytes; Count counts every row read.
template <class TWindowOf>
class TWindowReader final : public vxData::TDataRowReader {
 public:
  TWindowReader(TWindowOf WindowOf, bool Marks, size_t Bytes)
      : FWindowOf(std::move(WindowOf)), FMarks(Marks), FBytes(Bytes) {}
  void Begin(const std::vector<vxData::TDataColumn>&) override {}
  void Row(const vxData::TDataRow& Row) override {
    ++Count;
    if (Cut) return;
    if (auto* window = FWindowOf(Row)) Bytes += window->Add(Row, FMarks);
    Cut = Bytes > FBytes;
  }
  size_t Count = 0, Bytes = 0;
  bool Cut = false;  // rows after the bytes were passed over

 private:
  TWindowOf FWindowOf;
  const bool FMarks;
  const size_t FBytes;
};

}  // namespace

TvxConfigManager::TImportWriter::TImportWriter(TvxConfigManager& Store, bool Marks)
    : FStore(Store),
      FSession(Store.ADOConnection->Session()),
      FChangeColumns(Store.Layout() == TST_V2),
      FMarks(Marks && FChangeColumns),
      FBatches(Store.DatabaseType == vxDBT_PostgreSQL) {
  // A window's rows come in the order of the index on the parent id and
  // the name. PostgreSQL would rather sort every row after a window's first
  // name while a table's statistics are missing or old (a table an import
  // has just filled): for the rest of the import's transaction it does not.
  if (FBatches) FSession.Execute(u"SET LOCAL enable_sort = off", {}, FStore.ADODataSet->CommandTimeout);
}

// ---- Windows of rows -------------------------------------------------------------

bool TvxConfigManager::TImportWriter::TWindow::Answers(std::string_view Name) const {
  if (!Read || Name < From || (!ToEnd && (Rows.empty() || Name > this->Name(Rows.back())))) return false;
  return !Wrote || Name < WroteFrom || Name > WroteTo;
}

const TvxConfigManager::TImportWriter::TStored* TvxConfigManager::TImportWriter::TWindow::Find(
    std::string_view Name) const {
  const auto found = std::lower_bound(Rows.begin(), Rows.end(), Name,
                                      [&](const TStored& Row, std::string_view N) { return this->Name(Row) < N; });
  return found != Rows.end() && this->Name(*found) == Name ? &*found : nullptr;
}

void TvxConfigManager::TImportWriter::TWindow::Written(std::string_view Name) {
  if (!Wrote || Name < WroteFrom) WroteFrom.assign(Name);
  if (!Wrote || Name > WroteTo) WroteTo.assign(Name);
  Wrote = true;
}

size_t TvxConfigManager::TImportWriter::TWindow::Add(const vxData::TDataRow& Row, bool Marks) {
  const size_t at = Texts.size();
  TStored& row = Rows.emplace_back();
  row.At = static_cast<uint32_t>(at);
  AppendText(Texts, Row, 0);
  TrimId(Texts, at);
  row.IdSize = static_cast<uint32_t>(Texts.size() - at);
  AppendText(Texts, Row, 1);
  row.NameSize = static_cast<uint32_t>(Texts.size() - at - row.IdSize);
  AppendText(Texts, Row, 2);
  row.TypeSize = static_cast<uint32_t>(Texts.size() - at - row.IdSize - row.NameSize);
  std::string_view text;
  row.Large = Row.Text(3, text) && IsLarge(text);
  if (!row.Large) AppendText(Texts, Row, 3);
  row.TextSize = static_cast<uint32_t>(Texts.size() - at - row.IdSize - row.NameSize - row.TypeSize);
  row.Marked = Marks && HasText(Row, 4);
  return Texts.size() - at + sizeof(TStored);
}

void TvxConfigManager::TImportWriter::TWindow::Sort() {
  const auto byName = [&](const TStored& A, const TStored& B) { return Name(A) < Name(B); };
  if (!std::is_sorted(Rows.begin(), Rows.end(), byName)) std::sort(Rows.begin(), Rows.end(), byName);
}

void TvxConfigManager::TImportWriter::TWindow::Complete() {
  Read = ToEnd = true;
  From.clear();
  Sort();
}

void TvxConfigManager::TImportWriter::TWindow::Release() {
  Read = false;
  std::string().swap(Texts);
  std::vector<TStored>().swap(Rows);
}

ustring TvxConfigManager::TImportWriter::RowColumns(bool Parent) const {
  // PostgreSQL sends no more of a large text than tells it large (SQLite
  // reads it in place).
  static const ustring head = Utf8ToWide(std::to_string(LargeText + 1));
  const ustring text = FBatches ? u"CASE WHEN octet_length(KEYVALUE) > " + head + u" THEN substr(KEYVALUE, 1, " + head +
                                      u") ELSE KEYVALUE END"
                                : u"KEYVALUE";
  return u"ID, KEYNAME, DATATYPE, " + text + ustring(FMarks ? u", CHANGEUSER" : u"") + (Parent ? u", PARENTID" : u"") +
         u" FROM " + FStore.CfgTabName;
}

ustring TvxConfigManager::TImportWriter::Collation() const {
  // Both order names by the bytes of their UTF-8, as the windows do.
  return FStore.DatabaseType == vxDBT_PostgreSQL ? u" COLLATE \"C\"" : u" COLLATE BINARY";
}

const TvxConfigManager::TImportWriter::TStored* TvxConfigManager::TImportWriter::Find(TLevel& Level, bool Nodes,
                                                                                       const TName& Name) {
  if (Level.Made) return nullptr;
  if (!Level.AheadAsked) TakeAhead(Level);
  TWindow& window = Nodes ? Level.Nodes : Level.Values;
  if (!window.Answers(Name.Utf8)) {
    // What the import wrote below the node is read back as written.
    if (window.Wrote) Flush();
    ReadWindow(Level, Nodes, Name);
  }
  ++window.Asked;
  return window.Find(Name.Utf8);
}

void TvxConfigManager::TImportWriter::ReadWindow(TLevel& Level, bool Nodes, const TName& Name) {
  TWindow& window = Nodes ? Level.Nodes : Level.Values;
  // Rows the import may have made below the node were not read ahead.
  if (Nodes && window.Wrote) DropAhead(Level);
  const size_t rows = window.Read ? std::clamp(2 * window.Asked, FewestWindowRows, WindowRows) : WindowRows;
  window.Read = true;
  window.From = Name.Utf8;
  window.Texts.clear();
  window.Rows.clear();
  window.Rows.reserve(rows);
  window.Asked = 0;
  window.Wrote = false;
  const ustring collation = Collation();
  TWindowReader reader([&](const vxData::TDataRow&) { return &window; }, FMarks, WindowBytes);
  FSession.QueryRows(u"SELECT " + RowColumns(false) + u" WHERE PARENTID = :PARENTID AND KEYNAME" + collation +
                         u" >= :KEYNAME AND " + (Nodes ? u"" : u"NOT ") + u"DATATYPE = :TREEDATATYPE ORDER BY KEYNAME" +
                         collation + u" LIMIT :MAXROWS",
                     {{u"PARENTID", Variant(Level.Id)},
                      {u"KEYNAME", Variant(Name.Wide)},
                      {u"TREEDATATYPE", Variant(TreeType)},
                      {u"MAXROWS", Variant(static_cast<int64_t>(rows))}},
                     FStore.ADODataSet->CommandTimeout, reader);
  window.ToEnd = reader.Count < rows && !reader.Cut;
  window.Sort();
  BoundWindows(Level);
}

void TvxConfigManager::TImportWriter::BoundWindows(const TLevel& Level) {
  size_t held = 0;
  for (const TLevel& level : FPath) held += level.Values.Bytes() + level.Nodes.Bytes();
  for (TLevel& level : FPath) {
    if (held <= HeldBytes) return;
    if (&level == &Level) continue;
    for (TWindow* window : {&level.Values, &level.Nodes}) {
      held -= window->Bytes();
      window->Release();
    }
  }
}

void TvxConfigManager::TImportWriter::DropAhead(TLevel& Level) {
  FAhead -= Level.AheadBytes;
  Level.AheadBytes = 0;
  Level.AheadRead = Level.AheadFailed = false;
  std::unordered_map<std::string, TBelow>().swap(Level.Ahead);
}

void TvxConfigManager::TImportWriter::ReadAhead(TLevel& Level, std::string_view Name) {
  // The rows below each child node in one statement, as long as they are
  // not too many together with those read ahead already (else each child's
  // are read when it comes).
  DropAhead(Level);
  const TWindow& nodes = Level.Nodes;
  if (FAhead >= AheadBytes || !nodes.Answers(Name)) return;
  const size_t budget = AheadBytes - FAhead;
  std::unordered_map<std::string, TBelow> below;
  TBelow* last = nullptr;
  std::string lastParent;
  const size_t parent = FMarks ? 5 : 4;
  TWindowReader reader(
      [&](const vxData::TDataRow& Row) -> TWindow* {
        std::string_view text;
        if (!Row.Text(parent, text) || !last || text != lastParent) {
          std::string id = IdOf(Row, parent);
          last = &below[id];
          lastParent = Row.Text(parent, text) ? std::string(text) : std::string();
        }
        std::string_view type;
        return Row.Text(2, type) && type == "TREE" ? &last->Nodes : &last->Values;
      },
      FMarks, budget);
  const ustring collation = Collation();
  vxData::TDataParams params{{u"PARENTID", Variant(Level.Id)},
                             {u"TREEDATATYPE", Variant(TreeType)},
                             {u"KEYNAME", Variant(Utf8ToWide(Name))},
                             {u"MAXROWS", Variant(static_cast<int64_t>(AheadRows + 1))}};
  ustring upTo;
  if (!nodes.ToEnd) {
    upTo = u" AND KEYNAME" + collation + u" <= :LASTNAME";
    params.push_back({u"LASTNAME", Variant(Utf8ToWide(nodes.Name(nodes.Rows.back())))});
  }
  const ustring children = u"SELECT ID FROM " + FStore.CfgTabName +
                           u" WHERE PARENTID = :PARENTID AND DATATYPE = :TREEDATATYPE AND KEYNAME" + collation +
                           u" >= :KEYNAME" + upTo;
  // PostgreSQL takes the children's ids once, as an array: as a join, a
  // plan made from old statistics may scan the children again for every
  // row of the table (a minute for 800 children).
  FSession.QueryRows(u"SELECT " + RowColumns(true) + u" WHERE PARENTID " +
                         (FBatches ? u"= ANY(ARRAY(" + children + u"))" : u"IN (" + children + u")") +
                         u" LIMIT :MAXROWS",
                     params, FStore.ADODataSet->CommandTimeout, reader);
  size_t bytes = 0;
  for (auto& [id, rows] : below) {
    rows.Values.Complete();
    rows.Nodes.Complete();
    bytes += rows.Values.Bytes() + rows.Nodes.Bytes() + BelowBytes;
  }
  Level.AheadFrom = Name;
  Level.AheadToEnd = nodes.ToEnd;
  Level.AheadTo = nodes.ToEnd ? std::string() : std::string(nodes.Name(nodes.Rows.back()));
  if (reader.Count > AheadRows || reader.Cut || bytes > budget) {
    // Tried again for the children of the next window only: those after a
    // few large ones may be many small ones.
    Level.AheadFailed = true;
    return;
  }
  Level.AheadRead = true;
  Level.Ahead = std::move(below);
  Level.AheadBytes = bytes;
  FAhead += bytes;
}

void TvxConfigManager::TImportWriter::TakeAhead(TLevel& Level) {
  Level.AheadAsked = true;
  if (&Level == &FPath.front()) return;
  TLevel& parent = FPath[static_cast<size_t>(&Level - FPath.data()) - 1];
  const auto covered = [&] {
    return (parent.AheadRead || parent.AheadFailed) && Level.Name >= parent.AheadFrom &&
           (parent.AheadToEnd || Level.Name <= parent.AheadTo);
  };
  if (!covered()) ReadAhead(parent, Level.Name);
  if (!parent.AheadRead || !covered()) return;
  const auto found = parent.Ahead.find(WideToUtf8(Level.Id));
  if (found == parent.Ahead.end()) {
    // Nothing stands below it.
    Level.Values.Complete();
    Level.Nodes.Complete();
    return;
  }
  const size_t bytes = found->second.Values.Bytes() + found->second.Nodes.Bytes() + BelowBytes;
  parent.AheadBytes -= bytes;
  FAhead -= bytes;
  Level.Values = std::move(found->second.Values);
  Level.Nodes = std::move(found->second.Nodes);
  parent.Ahead.erase(found);
  BoundWindows(Level);
}

void TvxConfigManager::TImportWriter::Forget() {
  for (TLevel& level : FPath) {
    level.Made = false;
    level.AheadAsked = true;  // what its parent read ahead is gone
    level.Values = TWindow();
    level.Nodes = TWindow();
    DropAhead(level);
  }
}

// ---- Nodes ---------------------------------------------------------------------

void TvxConfigManager::TImportWriter::Pop() {
  DropAhead(FPath.back());
  FPath.pop_back();
}

TvxConfigManager::TImportWriter::TLevel& TvxConfigManager::TImportWriter::Node(const ustring& Key) {
  if (!FPath.empty() && Key == FKey) return FPath.back();
  // The path up to the deepest node at or above Key: those whose keys (each
  // the path's key up to its size) begin Key.
  const size_t common = static_cast<size_t>(
      std::mismatch(Key.begin(), Key.begin() + static_cast<std::ptrdiff_t>(std::min(Key.size(), FKey.size())),
                    FKey.begin())
          .first -
      Key.begin());
  while (!FPath.empty() && FPath.back().KeySize > common) Pop();
  FKey.resize(FPath.empty() ? 0 : FPath.back().KeySize);
  if (!FPath.empty() && Key.size() == FKey.size()) return FPath.back();
  // A key more than a level below the path (a name holding "/"): through
  // the levels between, as the nodes they are.
  if (!FPath.empty())
    for (size_t level = Key.find(u'/', FKey.size()); level != Key.size() - 1; level = Key.find(u'/', level + 1))
      Node(Key.substr(0, level + 1));
  const size_t from = FKey.size();
  if (FPath.empty()) {
    // A content's root: through the store's walk, which also knows rows
    // without a parent id (and sees the nodes made so far).
    Flush();
    while (!FPath.empty()) Pop();
    FKey = Key;
    TLevel& level = FPath.emplace_back();
    level.KeySize = Key.size();
    level.Held = true;
    // Held with its path until the import ends (made anew when it went).
    level.Id = TrimKey(FStore.Remaking([&](bool Fresh) { return FStore.NodeForWrite(Key, Fresh); }).WideStr());
    return level;
  }
  // A node right below the last one of the path.
  TLevel child;
  child.KeySize = Key.size();
  {
    TLevel& parent = FPath.back();
    const ustring name = LevelName(std::u16string_view(Key).substr(from, Key.size() - 1 - from));
    const TName named(name);
    child.Name = named.Utf8;
    if (const TStored* found = Find(parent, true, named)) {
      // Held once a write goes below it (SQLite: the import's transaction
      // keeps every other writer out).
      child.Id = Utf8ToWide(parent.Nodes.Id(*found));
      child.Held = !FBatches;
    } else {
      TRow row = NodeRow(parent.Id, name, FPath.size());
      parent.Nodes.Written(named.Utf8);
      child.Held = true;
      if (FBatches) {
        // Written with the batch, before the rows below it.
        HoldPath();
        child.Id = row.Id;
        child.Made = true;
        FNodeInserts.push_back(std::move(row));
      } else if (InsertRows({row}).size() == 1) {
        child.Id = row.Id;
        child.Made = true;
      } else {
        // Made by another session meanwhile: the import goes on with that one.
        child.Id = FindRow(parent.Id, name, true, nullptr, nullptr);
        if (child.Id.empty()) throw Exception(u"the configuration node " + name + u" could not be made");
      }
    }
  }
  FPath.push_back(std::move(child));
  FKey = Key;
  if (FNodeInserts.size() >= BatchRows) Flush();
  return FPath.back();
}

TvxConfigManager::TImportWriter::TRow TvxConfigManager::TImportWriter::NodeRow(const ustring& ParentId,
                                                                               const ustring& Name,
                                                                               size_t Depth) const {
  TRow row{TvxTools::CreateId().WideStr(), ParentId, Name, TreeType, std::string(), std::nullopt, 0, true,
           std::nullopt, Depth};
  if (FChangeColumns && FStore.TrackChanges) {
    row.User = FStore.Username.Get();
    row.Date = vxRuntime::Now();
  }
  return row;
}

bool TvxConfigManager::TImportWriter::Hold(const ustring& NodeId) {
  // SQLite: the import's transaction keeps every other writer out. Its
  // parent is held already: the path is locked from the root down.
  return !FBatches || FStore.HoldNode(NodeId);
}

void TvxConfigManager::TImportWriter::HoldPath() {
  if (!FBatches) return;
  // The path's held nodes are those nearest the root (its root always).
  size_t from = FPath.size();
  while (from > 0 && !FPath[from - 1].Held) --from;
  for (size_t i = std::max<size_t>(from, 1); i < FPath.size(); ++i) {
    FToHold.push_back({FPath[i].Id, FPath[i - 1].Id, FPath[i].Name, i});
    FPath[i].Held = true;
  }
}

void TvxConfigManager::TImportWriter::HoldPending() {
  if (FToHold.empty()) return;
  std::vector<TToHold> nodes = std::move(FToHold);
  FToHold.clear();
  // Locked in the order given, each after the nodes above it: as every
  // writer locks, so no two wait for each other in a circle.
  std::unordered_set<ustring> standing;
  for (size_t from = 0; from < nodes.size(); from += BatchRows) {
    ustring json = u"[";
    for (size_t i = from; i < nodes.size() && i < from + BatchRows; ++i) {
      if (i > from) json += u',';
      AppendJson(json, nodes[i].Id);
    }
    json += u']';
    const vxData::TDataResult held = FSession.Query(
        u"SELECT T.ID FROM json_array_elements_text(CAST(:IDS AS JSON)) WITH ORDINALITY AS H(ID, N) JOIN " +
            FStore.CfgTabName + u" T ON T.ID = H.ID WHERE T.DATATYPE = :TREEDATATYPE ORDER BY H.N FOR KEY SHARE OF T",
        {{u"IDS", Variant(std::move(json))}, {u"TREEDATATYPE", Variant(TreeType)}}, FStore.ADODataSet->CommandTimeout);
    for (const std::vector<Variant>& row : held.Rows) standing.insert(TrimKey(row.at(0).AsString()));
  }
  // A node another session removed meanwhile, with what stood below it, is
  // made anew (below the new one of its parent when that went too).
  std::unordered_map<ustring, ustring> remade;
  const auto remap = [&](ustring& Id) {
    if (const auto found = remade.find(Id); found != remade.end()) Id = found->second;
  };
  for (TToHold& node : nodes) {
    if (standing.contains(node.Id)) continue;
    remap(node.ParentId);
    TRow row = NodeRow(node.ParentId, Utf8ToWide(node.Name), node.Depth);
    remade.emplace(std::move(node.Id), row.Id);
    FNodeInserts.push_back(std::move(row));
  }
  if (remade.empty()) return;
  for (std::vector<TRow>* rows : {&FNodeInserts, &FInserts, &FUpdates})
    for (TRow& row : *rows) remap(row.ParentId);
  for (TLevel& level : FPath) {
    if (!remade.contains(level.Id)) continue;
    remap(level.Id);
    level.Made = true;
    level.Values = TWindow();
    level.Nodes = TWindow();
    DropAhead(level);
  }
}

void TvxConfigManager::TImportWriter::DropBelowGone() {
  // The nodes the pending rows and holds name that stand.
  std::vector<const ustring*> named;
  for (const std::vector<TRow>* rows : {&FNodeInserts, &FInserts, &FUpdates})
    for (const TRow& row : *rows) named.push_back(&row.ParentId);
  for (const TToHold& node : FToHold) {
    named.push_back(&node.Id);
    named.push_back(&node.ParentId);
  }
  std::unordered_set<ustring> standing;
  for (const TRow& row : FNodeInserts) standing.insert(row.Id);
  for (size_t from = 0; from < named.size(); from += BatchRows) {
    ustring json = u"[";
    for (size_t i = from; i < named.size() && i < from + BatchRows; ++i) {
      if (i > from) json += u',';
      AppendJson(json, *named[i]);
    }
    json += u']';
    const vxData::TDataResult found = FSession.Query(
        u"SELECT T.ID FROM " + FStore.CfgTabName + u" T WHERE T.ID IN (SELECT json_array_elements_text(CAST(:IDS AS JSON)))",
        {{u"IDS", Variant(std::move(json))}}, FStore.ADODataSet->CommandTimeout);
    for (const std::vector<Variant>& row : found.Rows) standing.insert(TrimKey(row.at(0).AsString()));
  }
  // A pending node below one that went goes too, and with it what waits below it.
  std::vector<TRow> nodes = std::move(FNodeInserts);
  FNodeInserts.clear();
  for (TRow& row : nodes) {
    if (standing.contains(row.ParentId)) {
      FNodeInserts.push_back(std::move(row));
    } else {
      standing.erase(row.Id);
    }
  }
  for (std::vector<TRow>* rows : {&FInserts, &FUpdates})
    std::erase_if(*rows, [&](const TRow& Row) { return !standing.contains(Row.ParentId); });
  std::erase_if(FToHold,
                [&](const TToHold& Node) { return !standing.contains(Node.Id) || !standing.contains(Node.ParentId); });
}

void TvxConfigManager::TImportWriter::StoreChanged() {
  if (FBatches) {
    // What waits was written before the callback's change: what went below
    // a node it removed goes with that node, the rest is written now.
    DropBelowGone();
    Flush();
  }
  Forget();
  if (FPath.empty()) return;
  // The path by its names, as the callback left it: a node it removed or
  // renamed is made anew, as a write below it makes it.
  TLevel& root = FPath.front();
  root.Id = TrimKey(
      FStore.Remaking([&](bool Fresh) { return FStore.NodeForWrite(FKey.substr(0, root.KeySize), Fresh); }).WideStr());
  for (size_t i = 1; i < FPath.size(); ++i) {
    TLevel& level = FPath[i];
    const ustring name = Utf8ToWide(level.Name);
    level.Id = FindRow(FPath[i - 1].Id, name, true, nullptr, nullptr);
    // PostgreSQL: one that stands is held before the next write below it.
    level.Held = !FBatches;
    if (!level.Id.empty()) continue;
    TRow row = NodeRow(FPath[i - 1].Id, name, i);
    if (InsertRows({row}).size() != 1) throw Exception(u"the configuration node " + name + u" could not be made");
    level.Id = row.Id;
    level.Held = true;
  }
}

void TvxConfigManager::TImportWriter::MakeNode(const ustring& Key) {
  if (!Key.empty()) Node(Key);
}

// ---- Values ----------------------------------------------------------------------

bool TvxConfigManager::TImportWriter::Exists(const ustring& Key, const ustring& Name) {
  if (Key.empty()) return false;
  TLevel& level = Node(Key);
  const ustring name = TrimName(Name);
  const TName named(name);
  return Find(level, false, named) || Find(level, true, named);
}

bool TvxConfigManager::TImportWriter::ChangedByUser(const ustring& Key, const ustring& Name) {
  if (!FChangeColumns || Key.empty()) return false;
  if (!FMarks) throw std::logic_error("the import writer reads no change users");
  TLevel& level = Node(Key);
  const ustring name = TrimName(Name);
  const TName named(name);
  if (const TStored* value = Find(level, false, named)) return value->Marked;
  const TStored* node = Find(level, true, named);
  return node && node->Marked;
}

bool TvxConfigManager::TImportWriter::Write(const ustring& Key, const ustring& Name, const Variant& Value,
                                            const ustring& DataType, const ustring& User, TDateTime Date,
                                            bool Overwrite, std::optional<std::string> ValueText) {
  const TDataTypeStr dataType{std::u16string_view(DataType)};
  const ustring given = dataType.WideStr();
  std::string text = ValueText ? std::move(*ValueText) : vxData::StorableText(StoredText(Value));
  const ustring name = TrimName(Name);
  // A value the store refuses (no node, no name): its own message.
  if (Key.empty() || (name.empty() && !text.empty()))
    return FStore.SetConfigValue(Key, Name, Value.IsEmpty() && ValueText ? Variant(Utf8ToWide(text)) : Value, dataType,
                                 User, Date, true);
  TLevel& level = Node(Key);
  if (name.empty()) return true;
  std::optional<ustring> unchanged = UnchangedType(given);
  const TName named(name);
  const TStored* found = Find(level, false, named);
  if (found && !Overwrite) return true;
  // A text the window holds is compared here; a large one by the database
  // (a text of another length differs).
  bool compared = false;
  if (found && unchanged && SameText(level.Values.Type(*found), *unchanged)) {
    if (!found->Large && level.Values.Text(*found) == text) return true;
    compared = found->Large && IsLarge(text);
  }
  // A value to write: its stored type and change user.
  std::optional<ustring> user;
  if (FChangeColumns && !User.empty()) user = User;
  const ustring type = StoredTypeName(Value, given);
  level.Values.Written(named.Utf8);
  HoldPath();
  if (found) {
    Update({Utf8ToWide(level.Values.Id(*found)), level.Id, name, type, std::move(text), user, Date, true,
            compared ? std::move(unchanged) : std::nullopt, 0});
    return true;
  }
  Insert({TvxTools::CreateId().WideStr(), level.Id, name, type, std::move(text), user, Date, Overwrite,
          std::move(unchanged), 0});
  return true;
}

// ---- Writing -----------------------------------------------------------------------

void TvxConfigManager::TImportWriter::Insert(TRow Row) {
  FPendingBytes += Row.Text.size() + Row.Name.size() * sizeof(char16_t);
  FInserts.push_back(std::move(Row));
  if (!FBatches || FInserts.size() >= BatchRows || FPendingBytes >= BatchBytes) Flush();
}

void TvxConfigManager::TImportWriter::Update(TRow Row) {
  FPendingBytes += Row.Text.size() + Row.Name.size() * sizeof(char16_t);
  FUpdates.push_back(std::move(Row));
  if (!FBatches || FUpdates.size() >= BatchRows || FPendingBytes >= BatchBytes) Flush();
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
    // A node another session made meanwhile is taken over and held; one
    // that went again before it was held is made once more.
    std::vector<TRow> pending(nodes.begin() + static_cast<std::ptrdiff_t>(from),
                              nodes.begin() + static_cast<std::ptrdiff_t>(to));
    for (int round = 0; !pending.empty(); ++round) {
      if (round == 3)
        throw Exception(u"the configuration node " + pending.front().Name +
                        u" was made and removed by other writers while it was made");
      const std::vector<ustring> inserted = InsertRows(pending);
      const std::unordered_set<std::u16string_view> made(inserted.begin(), inserted.end());
      std::vector<TRow> again;
      for (const TRow& row : pending) {
        if (made.contains(row.Id)) continue;
        ustring id = FindRow(row.ParentId, row.Name, true, nullptr, nullptr);
        if (!id.empty() && Hold(id)) {
          taken.emplace(row.Id, std::move(id));
        } else {
          again.push_back(row);
        }
      }
      pending = std::move(again);
    }
    from = to;
  }
  if (taken.empty()) return;
  // The rows waiting below such nodes, and the path: what stands below them
  // is read again when needed.
  for (std::vector<TRow>* rows : {&FInserts, &FUpdates})
    for (TRow& row : *rows) remap(row.ParentId);
  for (TLevel& level : FPath) {
    if (!taken.contains(level.Id)) continue;
    remap(level.Id);
    level.Made = false;
    level.AheadAsked = true;
    level.Values = TWindow();
    level.Nodes = TWindow();
  }
}

void TvxConfigManager::TImportWriter::Flush() {
  HoldPending();
  FlushNodes();
  // A row made by another session meanwhile is changed instead; one that
  // another session removed meanwhile is made anew (that session's write
  // came first). A row that goes and comes again every round fails.
  // Each row's text is moved, never copied: it may be large.
  for (int round = 0; !FInserts.empty() || !FUpdates.empty(); ++round) {
    std::vector<TRow> inserts = std::move(FInserts), updates = std::move(FUpdates);
    FInserts.clear();
    FUpdates.clear();
    FPendingBytes = 0;
    if (round == 3) {
      const TRow& row = inserts.empty() ? updates.front() : inserts.front();
      throw Exception(u"the configuration value " + row.Name + u" was made and removed by other writers while it was written");
    }
    const std::vector<ustring> inserted = InsertRows(inserts);
    const std::unordered_set<std::u16string_view> made(inserted.begin(), inserted.end());
    for (TRow& row : inserts) {
      if (made.contains(row.Id)) continue;
      // Unless the import keeps what stands.
      bool same = false;
      ustring id = FindRow(row.ParentId, row.Name, false, &row, &same);
      if (id.empty()) {
        row.Id = TvxTools::CreateId().WideStr();
        FInserts.push_back(std::move(row));
        continue;
      }
      if (!row.Overwrite || same) continue;
      row.Id = std::move(id);
      row.UnchangedType.reset();
      FUpdates.push_back(std::move(row));
    }
    for (const bool marked : {false, true}) {
      std::vector<TRow> rows;
      for (TRow& row : updates)
        if (row.User.has_value() == marked) rows.push_back(std::move(row));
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

namespace {

// Appends a text as a JSON string in UTF-8.
void AppendJsonText(std::string& Out, const ustring& Text) { AppendJson(Out, vxData::StorableText(Text)); }

}  // namespace

std::vector<ustring> TvxConfigManager::TImportWriter::InsertRows(const std::vector<TRow>& Rows) {
  std::vector<ustring> inserted;
  if (Rows.empty()) return inserted;
  const ustring columns =
      u"ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE" + ustring(FChangeColumns ? u", CHANGEUSER, CHANGEDATE" : u"");
  const int32_t timeout = FStore.ADODataSet->CommandTimeout;
  inserted.reserve(Rows.size());
  // One kept statement a row (SQLite does no better with many rows a
  // statement; PostgreSQL for a large text): the unique index refuses a
  // row that stands already.
  const ustring sql = u"INSERT INTO " + FStore.CfgTabName + u" (" + columns +
                      u") VALUES (:ID, :PARENTID, :KEYNAME, :DATATYPE, :KEYVALUE" +
                      (FChangeColumns ? u", :CHANGEUSER, :CHANGEDATE" : u"") + u") ON CONFLICT DO NOTHING";
  std::vector<const TRow*> batched;
  for (const TRow& row : Rows) {
    if (FBatches && !IsLarge(row.Text)) {
      batched.push_back(&row);
      continue;
    }
    vxData::TDataParams params{{u"ID", Variant(row.Id)},
                               {u"PARENTID", Variant(row.ParentId)},
                               {u"KEYNAME", Variant(row.Name)},
                               {u"DATATYPE", Variant(row.Type)},
                               {u"KEYVALUE", Variant(), &row.Text}};
    if (FChangeColumns) {
      params.push_back({u"CHANGEUSER", row.User ? Variant(*row.User) : Variant::Null()});
      params.push_back({u"CHANGEDATE", row.User ? Variant::FromDate(row.Date) : Variant::Null()});
    }
    if (FSession.Execute(sql, params, timeout) == 1) inserted.push_back(row.Id);
  }
  // PostgreSQL: the other rows as one JSON parameter, many a statement.
  const ustring batch = u"INSERT INTO " + FStore.CfgTabName + u" (" + columns +
                        u") SELECT R.V ->> 0, R.V ->> 1, R.V ->> 2, R.V ->> 3, R.V ->> 4" +
                        (FChangeColumns ? u", R.V ->> 5, CAST(R.V ->> 6 AS TIMESTAMP)" : u"") +
                        u" FROM json_array_elements(CAST(:ROWS AS JSON)) AS R(V) ON CONFLICT DO NOTHING RETURNING ID";
  RunBatches(batch, batched, inserted, [](std::string& Json, const TRow& Row) {
    for (const ustring* text : {&Row.Id, &Row.ParentId, &Row.Name, &Row.Type}) {
      AppendJsonText(Json, *text);
      Json += ',';
    }
    AppendJson(Json, Row.Text);
    if (Row.User) {
      Json += ',';
      AppendJsonText(Json, *Row.User);
      Json += ',';
      AppendJson(Json, vxData::DateTimeToStorageText(Row.Date));
    } else {
      Json += ",null,null";
    }
  });
  return inserted;
}

void TvxConfigManager::TImportWriter::RunBatches(const ustring& Sql, const std::vector<const TRow*>& Rows,
                                                 std::vector<ustring>& Ids,
                                                 const std::function<void(std::string&, const TRow&)>& Append) {
  for (size_t from = 0, i = 0; from < Rows.size(); from = i) {
    std::string json = "[";
    for (i = from; i < Rows.size() && i < from + BatchRows && json.size() < StatementBytes; ++i) {
      json += i > from ? ",[" : "[";
      Append(json, *Rows[i]);
      json += ']';
    }
    json += ']';
    vxData::TDataResult returned;
    FSession.Execute(Sql, {{u"ROWS", Variant(), &json}}, FStore.ADODataSet->CommandTimeout, &returned);
    for (const std::vector<Variant>& row : returned.Rows) Ids.push_back(TrimKey(row.at(0).AsString()));
  }
}

std::vector<ustring> TvxConfigManager::TImportWriter::UpdateRows(const std::vector<TRow>& Rows, bool Marked) {
  const int32_t timeout = FStore.ADODataSet->CommandTimeout;
  std::vector<ustring> changed;
  changed.reserve(Rows.size());
  // One kept statement a row as for the inserts. A row whose stored text
  // was too large to be read is left as it stands where its text is the
  // one it would get (the database compares them).
  const ustring sql = u"UPDATE " + FStore.CfgTabName + u" SET DATATYPE = :DATATYPE, KEYVALUE = :KEYVALUE" +
                      (Marked ? u", CHANGEUSER = :CHANGEUSER, CHANGEDATE = :CHANGEDATE" : u"") + u" WHERE ID = :ID";
  const ustring compared = u" AND NOT (COALESCE(KEYVALUE, '') = :KEYVALUE AND DATATYPE = :KEEPTYPE)";
  std::vector<const TRow*> batched;
  for (const TRow& row : Rows) {
    if (FBatches && !IsLarge(row.Text)) {
      batched.push_back(&row);
      continue;
    }
    vxData::TDataParams params{
        {u"ID", Variant(row.Id)}, {u"DATATYPE", Variant(row.Type)}, {u"KEYVALUE", Variant(), &row.Text}};
    if (Marked) {
      params.push_back({u"CHANGEUSER", Variant(*row.User)});
      params.push_back({u"CHANGEDATE", Variant::FromDate(row.Date)});
    }
    if (row.UnchangedType) params.push_back({u"KEEPTYPE", Variant(*row.UnchangedType)});
    // The same row unchanged is one that stands as well.
    if (FSession.Execute(row.UnchangedType ? sql + compared : sql, params, timeout) == 1 ||
        (row.UnchangedType && !FSession.Query(u"SELECT ID FROM " + FStore.CfgTabName + u" WHERE ID = :ID",
                                              {{u"ID", Variant(row.Id)}}, timeout)
                                   .Rows.empty()))
      changed.push_back(row.Id);
  }
  const ustring batch = u"UPDATE " + FStore.CfgTabName + u" SET DATATYPE = R.V ->> 1, KEYVALUE = R.V ->> 2" +
                        (Marked ? u", CHANGEUSER = R.V ->> 3, CHANGEDATE = CAST(R.V ->> 4 AS TIMESTAMP)" : u"") +
                        u" FROM json_array_elements(CAST(:ROWS AS JSON)) AS R(V) WHERE " + FStore.CfgTabName +
                        u".ID = R.V ->> 0 RETURNING " + FStore.CfgTabName + u".ID";
  RunBatches(batch, batched, changed, [Marked](std::string& Json, const TRow& Row) {
    AppendJsonText(Json, Row.Id);
    Json += ',';
    AppendJsonText(Json, Row.Type);
    Json += ',';
    AppendJson(Json, Row.Text);
    if (Marked) {
      Json += ',';
      AppendJsonText(Json, *Row.User);
      Json += ',';
      AppendJson(Json, vxData::DateTimeToStorageText(Row.Date));
    }
  });
  return changed;
}

ustring TvxConfigManager::TImportWriter::FindRow(const ustring& ParentId, const ustring& Name, bool Node,
                                                 const TRow* Row, bool* Same) {
  // The row's text is compared where the database gives it.
  class TFound final : public vxData::TDataRowReader {
   public:
    explicit TFound(const TRow* Row) : FRow(Row) {}
    void Begin(const std::vector<vxData::TDataColumn>&) override {}
    void Row(const vxData::TDataRow& Row) override {
      if (Found) return;
      Found = true;
      Id = Utf8ToWide(IdOf(Row, 0));
      if (!FRow || !FRow->UnchangedType) return;
      // A missing text reads as an empty one.
      std::string_view text, type;
      Row.Text(1, text);
      Same = text == FRow->Text && Row.Text(2, type) && SameText(type, *FRow->UnchangedType);
    }
    bool Found = false, Same = false;
    ustring Id;

   private:
    const TRow* FRow;
  } found(Row);
  FSession.QueryRows(
      u"SELECT ID, KEYVALUE, DATATYPE FROM " + FStore.CfgTabName + u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID AND " +
          (Node ? u"DATATYPE = :TREEDATATYPE" : u"NOT DATATYPE = :TREEDATATYPE"),
      {{u"KEYNAME", Variant(Name)}, {u"PARENTID", Variant(ParentId)}, {u"TREEDATATYPE", Variant(TreeType)}},
      FStore.ADODataSet->CommandTimeout, found);
  if (Same) *Same = found.Same;
  return found.Id;
}
