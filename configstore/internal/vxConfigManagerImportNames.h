// The names met below each open node of a document as the import reads it,
// to find a node or a property named twice, in bounded memory: names are
// kept in memory up to a bound, beyond it the largest set goes into a
// temporary table of the store's session (held by SQLite's page cache or by
// the PostgreSQL server). A name after the greatest of its set (the order
// the export writes) cannot be there already: it goes into the table a batch
// at a time; any other is looked up in the table at once. A name longer
// than any the store holds stays in memory (no index takes every length,
// and the import ends when it writes such a name).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/vxBase.h"

namespace vxData {
class TDataConnection;
}

class TImportNames {
 public:
  // Session: where the names go beyond Bytes (none: all stay in memory),
  // its statements limited to TimeoutSeconds.
  explicit TImportNames(vxData::TDataConnection* Session = nullptr, int32_t TimeoutSeconds = 120,
                        size_t Bytes = 2 * 1024 * 1024);
  TImportNames(const TImportNames&) = delete;
  TImportNames& operator=(const TImportNames&) = delete;

  // A set of names of its own (the child nodes or the properties of a node),
  // and its end.
  uint64_t Open();
  void Close(uint64_t Set);
  // Adds Name to the set; false when it is there already.
  bool Add(uint64_t Set, const ustring& Name);

 private:
  struct TSet {
    std::unordered_set<ustring> Names;
    std::unordered_set<ustring> Long;  // longer than any name the store holds
    size_t Bytes = 0;
    bool InTable = false;
    ustring Greatest;  // once in the table: the greatest name in it
  };
  void Spill();
  void Flush();
  void MakeTable();

  vxData::TDataConnection* FSession;
  const int32_t FTimeout;
  const size_t FBytes;
  size_t FHeld = 0;
  uint64_t FNext = 0;
  std::unordered_map<uint64_t, TSet> FSets;
  bool FTable = false;
  std::vector<std::pair<uint64_t, ustring>> FPending;  // for the table, each after the greatest of its set
};

// The parts of the keys of a content's nodes (each a name's part between
// "/" below the part before it, with a place of its own and whether a node
// has the key that ends there) in a temporary table of the store's
// session, for a content whose keys memory does not hold: parts put in are
// written a batch at a time, before any is looked up. A part longer than any
// name the store holds stays in memory.
class TImportKeyTable {
 public:
  TImportKeyTable(vxData::TDataConnection& Session, int32_t TimeoutSeconds);
  TImportKeyTable(const TImportKeyTable&) = delete;
  TImportKeyTable& operator=(const TImportKeyTable&) = delete;

  // Forgets every part.
  void Clear();
  // Puts in a part (one that is there already stays as it is: a node
  // named twice is read on after it is noted).
  void Put(uint64_t Parent, const ustring& Text, uint64_t Place, bool Key);
  struct TFound {
    uint64_t Place = 0;
    bool Key = false;
  };
  // The part Text below Parent, when it is there.
  bool Find(uint64_t Parent, const ustring& Text, TFound& Found);
  // Notes that a node has the key ending at the part Text below Parent.
  void MarkKey(uint64_t Parent, const ustring& Text);

 private:
  struct TPart {
    uint64_t Parent;
    ustring Text;
    uint64_t Place;
    bool Key;
  };
  void Flush();

  vxData::TDataConnection& FSession;
  const int32_t FTimeout;
  bool FMade = false;
  std::vector<TPart> FPending;
  std::unordered_map<ustring, TFound> FLong;  // by the parent's place and the text
};
