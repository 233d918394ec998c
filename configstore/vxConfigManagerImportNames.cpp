// The names met below the open nodes of a document: in memory, and beyond
// a bound in a temporary table of the store's session.
#include "configstore/internal/vxConfigManagerImportNames.h"

#include <algorithm>

#include "platform/base/vxCodePage.h"
#include "platform/data/vxDataConnection.h"

namespace {

// What a name takes in memory beside its characters.
constexpr size_t NameBytes = 64;
// Names written into the table a statement (PostgreSQL) or a batch, and the
// most bytes of them a statement carries.
constexpr size_t BatchNames = 2000;
constexpr size_t BatchBytes = 256 * 1024;
// Longer names than the store holds (255 characters): kept in memory.
constexpr size_t LongName = 800;

size_t BytesOf(const ustring& Name) { return NameBytes + Name.size() * sizeof(char16_t); }

// PostgreSQL takes many names in one text (UTF-8), each after a mark (so
// that an empty one is one too) and joined by a character no XML document
// holds; this gives them back.
constexpr char16_t JoinedNames[] = u"substr(unnest(string_to_array(:NAMES, chr(1))), 2)";
void AppendJoined(std::string& Names, const ustring& Name, bool First) {
  if (!First) Names += '\x01';
  Names += '.';
  Names += vxData::StorableText(Name);
}

}  // namespace

TImportNames::TImportNames(vxData::TDataConnection* Session, int32_t TimeoutSeconds, size_t Bytes)
    : FSession(Session), FTimeout(TimeoutSeconds), FBytes(Bytes) {}

uint64_t TImportNames::Open() {
  FSets.emplace(++FNext, TSet());
  return FNext;
}

void TImportNames::Close(uint64_t Set) {
  const auto found = FSets.find(Set);
  if (found == FSets.end()) return;
  FHeld -= found->second.Bytes;
  FSets.erase(found);
}

bool TImportNames::Add(uint64_t Set, const ustring& Name) {
  TSet& set = FSets.at(Set);
  if (Name.size() > LongName) return set.Long.insert(Name).second;
  if (!set.InTable) {
    if (!set.Names.insert(Name).second) return false;
    set.Bytes += BytesOf(Name);
    FHeld += BytesOf(Name);
    if (FHeld > FBytes && FSession) Spill();
    return true;
  }
  if (Name > set.Greatest) {
    set.Greatest = Name;
    FPending.emplace_back(Set, Name);
    if (FPending.size() >= BatchNames) Flush();
    return true;
  }
  Flush();
  const ustring sql = u"INSERT INTO vx_import_names (NAMESET, NAME) VALUES (:NAMESET, :NAME) ON CONFLICT DO NOTHING";
  return FSession->Execute(sql, {{u"NAMESET", Variant(static_cast<int64_t>(Set))}, {u"NAME", Variant(Name)}},
                           FTimeout) == 1;
}

void TImportNames::Spill() {
  // The largest set goes: the names of one node, as a rule.
  auto largest = std::max_element(FSets.begin(), FSets.end(),
                                  [](const auto& A, const auto& B) { return A.second.Bytes < B.second.Bytes; });
  TSet& set = largest->second;
  MakeTable();
  for (const ustring& name : set.Names) {
    if (name > set.Greatest) set.Greatest = name;
    FPending.emplace_back(largest->first, name);
  }
  FHeld -= set.Bytes;
  set.Bytes = 0;
  set.InTable = true;
  std::unordered_set<ustring>().swap(set.Names);
  Flush();
}

void TImportNames::MakeTable() {
  if (FTable) return;
  FTable = true;
  // The session's own; what an import before left in it goes.
  FSession->Execute(u"CREATE TEMP TABLE IF NOT EXISTS vx_import_names (NAMESET BIGINT NOT NULL, NAME TEXT NOT NULL, "
                    u"PRIMARY KEY (NAMESET, NAME))",
                    {}, FTimeout);
  FSession->Execute(u"DELETE FROM vx_import_names", {}, FTimeout);
}

void TImportNames::Flush() {
  std::vector<std::pair<uint64_t, ustring>> pending;
  pending.swap(FPending);
  // Those of sets that ended are no longer asked for.
  std::erase_if(pending, [&](const auto& Name) { return !FSets.contains(Name.first); });
  if (pending.empty()) return;
  if (FSession->Provider() == vxData::TDataProvider::SQLite) {
    for (const auto& [set, name] : pending)
      FSession->Execute(u"INSERT INTO vx_import_names (NAMESET, NAME) VALUES (:NAMESET, :NAME)",
                        {{u"NAMESET", Variant(static_cast<int64_t>(set))}, {u"NAME", Variant(name)}}, FTimeout);
    return;
  }
  // PostgreSQL: the names of a set in one statement, up to its bytes.
  for (size_t from = 0; from < pending.size();) {
    size_t to = from;
    std::string names;
    for (; to < pending.size() && pending[to].first == pending[from].first && to - from < BatchNames &&
           names.size() < BatchBytes;
         ++to)
      AppendJoined(names, pending[to].second, to == from);
    FSession->Execute(u"INSERT INTO vx_import_names (NAMESET, NAME) SELECT :NAMESET, " + ustring(JoinedNames),
                      {{u"NAMESET", Variant(static_cast<int64_t>(pending[from].first))}, {u"NAMES", Variant(), &names}},
                      FTimeout);
    from = to;
  }
}

// ---- The parts of a content's keys ---------------------------------------------------------

TImportKeyTable::TImportKeyTable(vxData::TDataConnection& Session, int32_t TimeoutSeconds)
    : FSession(Session), FTimeout(TimeoutSeconds) {}

namespace {

ustring LongKey(uint64_t Parent, const ustring& Text) {
  return Utf8ToWide(std::to_string(Parent)) + u'/' + Text;
}

}  // namespace

void TImportKeyTable::Clear() {
  FPending.clear();
  FLong.clear();
  if (!FMade) {
    FMade = true;
    FSession.Execute(u"CREATE TEMP TABLE IF NOT EXISTS vx_import_keys (PARENT BIGINT NOT NULL, NAME TEXT NOT NULL, "
                     u"PLACE BIGINT NOT NULL, ISKEY INTEGER NOT NULL, PRIMARY KEY (PARENT, NAME))",
                     {}, FTimeout);
  }
  FSession.Execute(u"DELETE FROM vx_import_keys", {}, FTimeout);
}

void TImportKeyTable::Put(uint64_t Parent, const ustring& Text, uint64_t Place, bool Key) {
  if (Text.size() > LongName) {
    FLong[LongKey(Parent, Text)] = {Place, Key};
    return;
  }
  FPending.push_back({Parent, Text, Place, Key});
  if (FPending.size() >= BatchNames) Flush();
}

bool TImportKeyTable::Find(uint64_t Parent, const ustring& Text, TFound& Found) {
  if (Text.size() > LongName) {
    const auto found = FLong.find(LongKey(Parent, Text));
    if (found == FLong.end()) return false;
    Found = found->second;
    return true;
  }
  Flush();
  const vxData::TDataResult rows = FSession.Query(
      u"SELECT PLACE, ISKEY FROM vx_import_keys WHERE PARENT = :PARENT AND NAME = :NAME",
      {{u"PARENT", Variant(static_cast<int64_t>(Parent))}, {u"NAME", Variant(Text)}}, FTimeout);
  if (rows.Rows.empty()) return false;
  Found.Place = static_cast<uint64_t>(rows.Rows[0].at(0).AsInt64());
  Found.Key = rows.Rows[0].at(1).AsInt64() != 0;
  return true;
}

void TImportKeyTable::MarkKey(uint64_t Parent, const ustring& Text) {
  if (Text.size() > LongName) {
    FLong[LongKey(Parent, Text)].Key = true;
    return;
  }
  Flush();
  FSession.Execute(u"UPDATE vx_import_keys SET ISKEY = 1 WHERE PARENT = :PARENT AND NAME = :NAME",
                   {{u"PARENT", Variant(static_cast<int64_t>(Parent))}, {u"NAME", Variant(Text)}}, FTimeout);
}

void TImportKeyTable::Flush() {
  if (FPending.empty()) return;
  std::vector<TPart> pending;
  pending.swap(FPending);
  if (FSession.Provider() == vxData::TDataProvider::SQLite) {
    for (const TPart& part : pending)
      FSession.Execute(u"INSERT INTO vx_import_keys (PARENT, NAME, PLACE, ISKEY) VALUES (:PARENT, :NAME, :PLACE, :ISKEY) "
                       u"ON CONFLICT DO NOTHING",
                       {{u"PARENT", Variant(static_cast<int64_t>(part.Parent))},
                        {u"NAME", Variant(part.Text)},
                        {u"PLACE", Variant(static_cast<int64_t>(part.Place))},
                        {u"ISKEY", Variant(static_cast<int64_t>(part.Key ? 1 : 0))}},
                       FTimeout);
    return;
  }
  // PostgreSQL: in one statement a batch, up to its bytes.
  for (size_t from = 0; from < pending.size();) {
    std::string parents, names, places, keys;
    size_t to = from;
    for (; to < pending.size() && names.size() < BatchBytes; ++to) {
      const char* separator = to == from ? "" : ",";
      parents += separator + std::to_string(pending[to].Parent);
      places += separator + std::to_string(pending[to].Place);
      keys += separator + std::string(pending[to].Key ? "1" : "0");
      AppendJoined(names, pending[to].Text, to == from);
    }
    FSession.Execute(u"INSERT INTO vx_import_keys (PARENT, NAME, PLACE, ISKEY) SELECT "
                     u"unnest(CAST(string_to_array(:PARENTS, ',') AS BIGINT[])), " + ustring(JoinedNames) + u", "
                     u"unnest(CAST(string_to_array(:PLACES, ',') AS BIGINT[])), "
                     u"unnest(CAST(string_to_array(:KEYS, ',') AS INTEGER[])) ON CONFLICT DO NOTHING",
                     {{u"PARENTS", Variant(), &parents},
                      {u"NAMES", Variant(), &names},
                      {u"PLACES", Variant(), &places},
                      {u"KEYS", Variant(), &keys}},
                     FTimeout);
    from = to;
  }
}
