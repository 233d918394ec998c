// The import's writes in bulk: what is stored below a content root is read
// once, nodes and values are looked up in memory, and the rows to make or
// change are written together (PostgreSQL: many rows a statement; SQLite:
// one kept statement a row, which costs no more there). Every write follows
// the rules of the store's own SetConfigValue for a value with a type, a
// change user and date (ForceTrackChanges): an unchanged value stays, the
// change columns are written only with a user. Another session making the
// same node or value meanwhile (PostgreSQL) is taken over, as the store's
// single writes do.
//
// Writes the store makes itself in between (Through) see everything written
// before them; what they touched is read again when it is needed.
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "configstore/vxConfigManager.h"

class TvxConfigManager::TImportWriter {
 public:
  // Works inside the store's open transaction, DatabaseLock held.
  explicit TImportWriter(TvxConfigManager& Store);

  // Reads what is stored below the node Key (prepared; made when missing)
  // in one go.
  void Load(const ustring& Key);
  // Makes the node Key (prepared) and its parents when missing.
  void MakeNode(const ustring& Key);
  // ConfigValueExists and ConfigValueChangedByUser of the store.
  bool Exists(const ustring& Key, const ustring& Name);
  bool ChangedByUser(const ustring& Key, const ustring& Name);
  // SetConfigValue(Key, Name, Value, DataType, User, Date, true); false with
  // the store's Message when the store refuses it. Without Overwrite the
  // value is written only where none stands when the row is written: one
  // that another session made meanwhile stays as that session left it.
  bool Write(const ustring& Key, const ustring& Name, const Variant& Value, const ustring& DataType,
             const ustring& User, TDateTime Date, bool Overwrite = true);
  // Writes what is pending.
  void Flush();
  // Runs a write of the store's own on Key after what is pending; the
  // nodes along Key are read again when next needed.
  template <class TWrite>
  bool Through(const ustring& Key, TWrite StoreWrite) {
    Flush();
    const bool done = StoreWrite();
    Forget(Key);
    return done;
  }

 private:
  static constexpr size_t None = static_cast<size_t>(-1);

  struct TNode {
    ustring Id;
    size_t Parent = None;  // a node made by the import: its parent
    ustring Name;          // as stored
    ustring User;          // its change user as stored
    bool Known = false;    // Children and Values hold every row below it
    bool Made = false;     // made by the import and not yet written
    size_t Level = 0;      // made below this many nodes that are not yet written
    std::unordered_map<ustring, size_t> Children;
    std::unordered_map<ustring, size_t> Values;
  };
  enum class TState { Stored, Insert, Update };
  struct TValue {
    ustring Id;
    size_t Node = None;
    ustring Name, Type, Text, User;  // as stored
    TDateTime Date = 0;
    bool Marked = false;  // the change columns are written
    // The type an unchanged value has stored with the same text (a binary
    // value is always written).
    std::optional<ustring> UnchangedType;
    TState State = TState::Stored;
    bool Overwrite = true;  // false: inserted only where no row stands
  };
  // A row to insert or to change, in the table's columns.
  struct TRow {
    ustring Id, ParentId, Name, Type, Text;
    std::optional<ustring> User;
    TDateTime Date = 0;
  };

  size_t Node(const ustring& Key);
  size_t AddNode(ustring Id, bool Known);
  // Reads the rows right below a node that is not known.
  void Ensure(size_t Node);
  // Takes rows read below Parent (rows of a whole subtree when Whole).
  void Take(size_t Parent, std::vector<TSubtreeRow>& Rows, bool Whole);
  void Forget(const ustring& Key);
  void Put(size_t Node, const ustring& Name, const ustring& Type, const ustring& Text,
           std::optional<ustring> UnchangedType, const std::optional<ustring>& User, TDateTime Date, bool Overwrite);

  void FlushNodes();
  void FlushValues();
  // Inserts the rows where no row of that node and name stands; the ids of
  // the rows inserted.
  std::vector<ustring> InsertRows(const std::vector<TRow>& Rows);
  // Changes the type, value (and with Marked the change columns) of the
  // rows by their ids.
  void UpdateRows(const std::vector<TRow>& Rows, bool Marked);
  // The id of the row of Name below ParentId, a node or a value; empty when
  // there is none.
  ustring FindRow(const ustring& ParentId, const ustring& Name, bool Node, ustring* Text, ustring* Type);

  TvxConfigManager& FStore;
  vxData::TDataConnection& FSession;
  const bool FChangeColumns;
  std::vector<TNode> FNodes;
  std::vector<TValue> FValues;
  std::unordered_map<ustring, size_t> FByKey;  // prepared key -> node
  std::vector<size_t> FMadeNodes;
  std::vector<size_t> FInserts, FUpdates;
};
