// The names met below the open nodes of a document: in memory, and beyond
// a bound in a temporary table of the store's session.
#include "configstore/internal/vxConfigManagerImportNames.h"

#include <algorithm>

#include "platform/data/vxDataConnection.h"

namespace {

// What a name takes in memory beside its characters.
constexpr size_t NameBytes = 64;
// Names written into the table a statement (PostgreSQL) or a batch.
constexpr size_t BatchNames = 2000;
// Longer names than the store holds (255 characters): kept in memory.
constexpr size_t LongName = 800;

size_t BytesOf(const ustring& Name) { return NameBytes + Name.size() * sizeof(char16_t); }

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
  // PostgreSQL: the names of a set in one statement, each after a mark
  // (so that an empty one is one too) and joined by a character no XML
  // document holds.
  for (size_t from = 0; from < pending.size();) {
    size_t to = from;
    ustring names;
    for (; to < pending.size() && pending[to].first == pending[from].first && to - from < BatchNames; ++to) {
      if (to > from) names += u'\x01';
      names += u'.';
      names += pending[to].second;
    }
    FSession->Execute(u"INSERT INTO vx_import_names (NAMESET, NAME) SELECT :NAMESET, substr(N, 2) FROM "
                      u"unnest(string_to_array(:NAMES, chr(1))) AS N",
                      {{u"NAMESET", Variant(static_cast<int64_t>(pending[from].first))}, {u"NAMES", Variant(names)}},
                      FTimeout);
    from = to;
  }
}
