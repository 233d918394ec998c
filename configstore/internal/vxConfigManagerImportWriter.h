// The import's writes as the document is read: the nodes along the path of
// the node at hand are known with windows of the rows right below each
// (read by kept statements by the parent id and by name, in the order of
// the names, as the document gives them; the rows below the child nodes of
// a window read ahead in one statement, while they are not too many), each
// value of the document is compared with the one stored and only a value
// that changes is written, with kept statements (PostgreSQL: many rows a
// statement, a batch at a time). Memory holds the nodes of one path,
// windows of rows bounded in number and size, and a batch of rows,
// whatever the size or shape of the document or the subtree.
//
// Every write follows the rules of the store's own SetConfigValue for a
// value with a type, a change user and date (ForceTrackChanges): an
// unchanged value stays, the change columns are written only with a user.
// The import's transaction reads at one moment (TIsolation::Snapshot): on
// PostgreSQL a node or value that another session makes, changes or
// removes after that moment and that the import then writes or holds ends
// the transaction, and the import runs again; a row found where the windows
// said none stands (one the store's own writes made in between) is taken
// over, as the store's single writes do, and a value written without
// Overwrite is written only where none stands when it is written. Every
// node below which the import writes is held with its path until the
// import ends (PostgreSQL: key share locks, taken from the root down as
// every writer takes them, a batch at a time before the batch's writes), so
// no other session removes it while rows go below it; one the store's key
// cache still named after it went is made anew. A node below which nothing
// changes is not held: a delete of it may come after the import. Each
// answer about a stored row comes from one read; a name among those the
// import wrote below a node since its window was read is read anew, after
// what is pending was written.
//
// Writes the store makes itself in between (Through) see everything written
// before them; what they touched is read again when it is needed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "configstore/vxConfigManager.h"
#include "platform/base/vxCodePage.h"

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
  // ValueText, when given, is StoredText(Value) known already, in UTF-8
  // (Value is then not read but for a type of its own, and may be empty):
  // it goes to the database as it is, never copied.
  bool Write(const ustring& Key, const ustring& Name, const Variant& Value, const ustring& DataType,
             const ustring& User, TDateTime Date, bool Overwrite = true,
             std::optional<std::string> ValueText = std::nullopt);
  // Writes what is pending.
  void Flush();
  // The store wrote by itself in between, unseen (a progress callback's
  // calls): what waits is written first (what waits below a node that went
  // goes with it), the rows are read again when next needed, and the path
  // is found again by its names, a node that went or was renamed made
  // anew, as a write below it makes its node and the parents.
  void StoreChanged();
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
  // A row right below a node as stored: its id, name, type and text (UTF-8,
  // as the database gives them) one after another in its window's Texts.
  struct TStored {
    uint32_t At = 0;
    uint32_t IdSize = 0, NameSize = 0, TypeSize = 0, TextSize = 0;
    bool Marked = false;  // a change user stands in the row
    bool Large = false;   // its text is too large to be kept (none is)
  };
  // Rows right below a node of one kind (its values or its child nodes),
  // sorted by name as the database sorts names (by the bytes of their
  // UTF-8): every row from the name From on, up to the last one held, or
  // to the end (ToEnd). Names the import wrote since it was read are read
  // again (after what is pending was written).
  struct TWindow {
    bool Read = false;
    std::string From;
    bool ToEnd = false;
    std::string Texts;
    std::vector<TStored> Rows;
    size_t Asked = 0;  // names asked for since it was read (the next one's size)
    bool Wrote = false;  // names from WroteFrom to WroteTo were written since
    std::string WroteFrom, WroteTo;

    std::string_view Id(const TStored& Row) const { return {Texts.data() + Row.At, Row.IdSize}; }
    std::string_view Name(const TStored& Row) const { return {Texts.data() + Row.At + Row.IdSize, Row.NameSize}; }
    std::string_view Type(const TStored& Row) const {
      return {Texts.data() + Row.At + Row.IdSize + Row.NameSize, Row.TypeSize};
    }
    std::string_view Text(const TStored& Row) const {
      return {Texts.data() + Row.At + Row.IdSize + Row.NameSize + Row.TypeSize, Row.TextSize};
    }
    bool Answers(std::string_view Name) const;
    const TStored* Find(std::string_view Name) const;
    void Written(std::string_view Name);
    // Takes a row of ID, KEYNAME, DATATYPE, KEYVALUE (and CHANGEUSER with
    // Marks) as read; its size.
    size_t Add(const vxData::TDataRow& Row, bool Marks);
    // Sorts the rows by name unless they came so.
    void Sort();
    // Memory it takes.
    size_t Bytes() const { return Texts.capacity() + Rows.capacity() * sizeof(TStored); }
    // Complete: every row below a node, from the empty name on.
    void Complete();
    // Lets the rows go (to be read again), keeping what it knows of the
    // names asked for and written.
    void Release();
  };
  // The rows below a child node, read ahead.
  struct TBelow {
    TWindow Values, Nodes;
  };
  // A node of the path: the rows right below it in windows, and those
  // below its child nodes from the name AheadFrom on (to AheadTo, or to the
  // end) when they were read ahead (AheadRead), or were too many to be
  // (AheadFailed: each of those children reads its own).
  struct TLevel {
    size_t KeySize = 0;  // its key is the path's key up to there
    std::string Name;  // stored, UTF-8
    ustring Id;
    bool Made = false;  // made by the import: nothing stands below it
    // Held until the import ends (or to be held before the next writes):
    // the content's root, a node the import made, one below which it writes.
    bool Held = false;
    bool AheadAsked = false;  // its rows were asked of those its parent read ahead
    TWindow Values, Nodes;
    bool AheadRead = false, AheadToEnd = false, AheadFailed = false;
    std::string AheadFrom, AheadTo;
    std::unordered_map<std::string, TBelow> Ahead;  // by the child node's id
    size_t AheadBytes = 0;
  };
  // A row to insert or to change, in the table's columns (the text in
  // UTF-8).
  struct TRow {
    ustring Id, ParentId, Name, Type;
    std::string Text;
    std::optional<ustring> User;
    TDateTime Date = 0;
    // An insert: whether a row another session made meanwhile is changed.
    bool Overwrite = true;
    // The type with which a row's text counts as unchanged: an insert's, for
    // a row another session made meanwhile; an update's, for a row whose
    // text the database compares (too large to be read).
    std::optional<ustring> UnchangedType;
    size_t Depth = 0;  // a node: its level on the path (from 1)
  };

  // A name as the document gives it, and in UTF-8 (as the rows hold it).
  struct TName {
    explicit TName(const ustring& Name) : Wide(Name), Utf8(WideToUtf8(Name)) {}
    const ustring& Wide;
    const std::string Utf8;
  };

  // A stored node to hold before the writes below it run, with what makes
  // it anew when it went meanwhile.
  struct TToHold {
    ustring Id, ParentId;
    std::string Name;  // stored, UTF-8
    size_t Depth = 0;  // its level on the path
  };

  TLevel& Node(const ustring& Key);
  // A row for the node Name the import makes below ParentId at level Depth.
  TRow NodeRow(const ustring& ParentId, const ustring& Name, size_t Depth) const;
  // Locks the node NodeId (key share) until the import ends, so no other
  // session removes it while rows go below it; false when it is gone.
  bool Hold(const ustring& NodeId);
  // Before a write below the path's last node: the nodes of the path not
  // held yet are held before the write's statement runs.
  void HoldPath();
  // Holds those nodes (PostgreSQL: in one statement a batch, from the root
  // down); one that went meanwhile is made anew, and the rows waiting below
  // it and the path go below the new one.
  void HoldPending();
  void Pop();
  // The stored row of Name below Level, of its values or of its child
  // nodes; nullptr when none stands. It stays valid until the next read.
  const TStored* Find(TLevel& Level, bool Nodes, const TName& Name);
  void ReadWindow(TLevel& Level, bool Nodes, const TName& Name);
  // The rows below the child nodes of Level from Name on that its window of
  // child nodes holds, into Level.Ahead when they are not too many.
  void ReadAhead(TLevel& Level, std::string_view Name);
  void DropAhead(TLevel& Level);
  // Drops the pending rows and holds below a node that is gone (the store
  // removed it meanwhile through a call of its own).
  void DropBelowGone();
  // Gives Level the rows below it that its parent read ahead (reading
  // them, and those of the siblings after it, when they were not), when
  // it first needs them: nodes that need none (a document's empty nodes)
  // cost no read.
  void TakeAhead(TLevel& Level);
  // Keeps the windows of the path within their bound, those of Level kept.
  void BoundWindows(const TLevel& Level);
  void Forget();
  // The columns the rows are read with, and the table; the collation names
  // are compared in.
  ustring RowColumns(bool Parent) const;
  ustring Collation() const;
  void Insert(TRow Row);
  void Update(TRow Row);

  // Inserts the rows where no row of that node and name stands; the ids of
  // the rows inserted.
  std::vector<ustring> InsertRows(const std::vector<TRow>& Rows);
  // Changes the type, value (and with Marked the change columns) of the
  // rows by their ids; the ids of the rows changed.
  std::vector<ustring> UpdateRows(const std::vector<TRow>& Rows, bool Marked);
  // PostgreSQL: runs Sql for Rows a batch at a time, the rows as one JSON
  // parameter (ROWS) of arrays that Append writes; the ids it returns go
  // into Ids.
  void RunBatches(const ustring& Sql, const std::vector<const TRow*>& Rows, std::vector<ustring>& Ids,
                  const std::function<void(std::string&, const TRow&)>& Append);
  // The id of the row of Name below ParentId, a node or a value; empty when
  // there is none. Same, when given, tells whether the row holds Row's
  // text and its unchanged type.
  ustring FindRow(const ustring& ParentId, const ustring& Name, bool Node, const TRow* Row, bool* Same);

  TvxConfigManager& FStore;
  vxData::TDataConnection& FSession;
  const bool FChangeColumns;
  const bool FMarks;  // the rows' change users are read
  const bool FBatches;  // PostgreSQL: rows written a batch at a time
  std::vector<TLevel> FPath;
  ustring FKey;  // the key of the path's last node
  size_t FAhead = 0;  // memory of the rows read ahead that the path holds
  // Rows to write (PostgreSQL: a batch; SQLite: the row at hand). Nodes the
  // import makes go in level by level before the rest: one that another
  // session made meanwhile is taken over, its id given to the rows below.
  std::vector<TRow> FNodeInserts, FInserts, FUpdates;
  size_t FPendingBytes = 0;  // the texts of FInserts and FUpdates
  std::vector<TToHold> FToHold;
  void FlushNodes();
};
