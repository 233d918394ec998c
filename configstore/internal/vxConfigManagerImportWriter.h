// The import's writes as the document is read: the nodes along the path of
// the node at hand are known with the rows right below each (read by kept
// statements by the parent id: the rows below all child nodes of a node in
// one, while they are not too many), each value of the document is
// compared with the one stored and only a value that changes is written,
// with kept statements (PostgreSQL: many rows a statement, a batch at a
// time). Memory holds the nodes of one path and a batch of rows, whatever
// the size of the document or the subtree.
//
// Every write follows the rules of the store's own SetConfigValue for a
// value with a type, a change user and date (ForceTrackChanges): an
// unchanged value stays, the change columns are written only with a user.
// Another session making the same node or value meanwhile (PostgreSQL) is
// taken over, as the store's single writes do; a value written without
// Overwrite is written only where none stands when it is written.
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
  // Works inside the store's open transaction, DatabaseLock held. Marks:
  // ChangedByUser is asked (the rows' change users are read).
  TImportWriter(TvxConfigManager& Store, bool Marks);

  // Makes the node Key (prepared) and its parents when missing. The nodes
  // of a document come in its order: each below one met before, or the
  // root of a content.
  void MakeNode(const ustring& Key);
  // ConfigValueExists and ConfigValueChangedByUser of the store (the
  // latter with Marks only).
  bool Exists(const ustring& Key, const ustring& Name);
  bool ChangedByUser(const ustring& Key, const ustring& Name);
  // SetConfigValue(Key, Name, Value, DataType, User, Date, true); false with
  // the store's Message when the store refuses it. Without Overwrite the
  // value is written only where none stands when the row is written: one
  // that another session made meanwhile stays as that session left it.
  // ValueText, when given, is StoredText(Value) known already.
  bool Write(const ustring& Key, const ustring& Name, const Variant& Value, const ustring& DataType,
             const ustring& User, TDateTime Date, bool Overwrite = true, const ustring* ValueText = nullptr);
  // Writes what is pending.
  void Flush();
  // Runs a write of the store's own after what is pending; the nodes are
  // read again when next needed.
  template <class TWrite>
  bool Through(TWrite StoreWrite) {
    Flush();
    const bool done = StoreWrite();
    Forget();
    return done;
  }

 private:
  // A row right below a node, as stored (or as the import wrote it).
  struct TStored {
    ustring Id, Type, Text;
    bool Marked = false;  // a change user stands in the row
  };
  // The rows right below a node, by name.
  struct TRows {
    bool Read = false;
    size_t Count = 0;
    std::unordered_map<ustring, TStored> Nodes, Values;
    // A row of ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE (and CHANGEUSER
    // with User) as read.
    void Add(ustring Id, ustring Name, ustring Type, const vxData::TDataRow& Row, bool User);
  };
  // A node of the path with the rows right below it once read, and those
  // below its child nodes when they were read ahead.
  struct TLevel {
    ustring Key;  // prepared
    ustring Id;
    bool Made = false;  // made by the import: nothing stands below it
    TRows Rows;
    bool AheadTried = false;
    std::unordered_map<ustring, TRows> Below;  // by the child node's id
  };
  // A row to insert or to change, in the table's columns.
  struct TRow {
    ustring Id, ParentId, Name, Type, Text;
    std::optional<ustring> User;
    TDateTime Date = 0;
    // An insert: whether a row another session made meanwhile is changed,
    // and the type with which its text counts as unchanged.
    bool Overwrite = true;
    std::optional<ustring> UnchangedType;
    size_t Depth = 0;  // a node: its level on the path (from 1)
  };

  TLevel& Node(const ustring& Key);
  void Pop();
  void Ensure(TLevel& Level);
  void ReadAhead(TLevel& Level);
  void Forget();
  // The columns the rows are read with, and the table.
  ustring RowColumns() const;
  void Insert(TRow Row);
  void Update(TRow Row);

  // Inserts the rows where no row of that node and name stands; the ids of
  // the rows inserted.
  std::vector<ustring> InsertRows(const std::vector<TRow>& Rows);
  // Changes the type, value (and with Marked the change columns) of the
  // rows by their ids; the ids of the rows changed.
  std::vector<ustring> UpdateRows(const std::vector<TRow>& Rows, bool Marked);
  // The id of the row of Name below ParentId, a node or a value; empty when
  // there is none.
  ustring FindRow(const ustring& ParentId, const ustring& Name, bool Node, ustring* Text, ustring* Type);

  TvxConfigManager& FStore;
  vxData::TDataConnection& FSession;
  const bool FChangeColumns;
  const bool FMarks;  // the rows' change users are read
  const bool FBatches;  // PostgreSQL: rows written a batch at a time
  std::vector<TLevel> FPath;
  size_t FAhead = 0;  // rows read ahead that the path holds
  // Rows to write (PostgreSQL: a batch; SQLite: the row at hand). Nodes the
  // import makes go in level by level before the rest: one that another
  // session made meanwhile is taken over, its id given to the rows below.
  std::vector<TRow> FNodeInserts, FInserts, FUpdates;
  void FlushNodes();
};
