// Changes to the tree's shape: deleting values, renaming a node, sorting
// node lists, and the transactions of the changes that take several
// statements.
//
// Node rows never go with a delete of values, so no subtree is left without
// its node. Renaming drops every cached key below the old one.
#include <algorithm>
#include <chrono>

#include "configstore/internal/vxConfigManagerPatterns.h"
#include "configstore/vxConfigManager.h"
#include "foundation/vxSQL.h"
#include "platform/files/vxFileSystem.h"

namespace {

constexpr char16_t TreeType[] = u"TREE";
// The nodes of a level whose rows a delete of a subtree takes at a time
// (each window may cost PostgreSQL a scan of the table, where its
// statistics make it think one parent holds every row).
constexpr int64_t DeleteWindow = 20000;
// The most characters a name holds (the table's column).
constexpr size_t MaxNameCharacters = 255;

// The characters of Text as both databases count them: code points, a
// surrogate pair one (an unpaired surrogate is stored as U+FFFD, one too).
size_t Characters(std::u16string_view Text) {
  size_t count = Text.size();
  for (size_t i = 1; i < Text.size(); ++i)
    if (Text[i] >= 0xDC00 && Text[i] <= 0xDFFF && Text[i - 1] >= 0xD800 && Text[i - 1] <= 0xDBFF) --count;
  return count;
}

}  // namespace

void TvxConfigManager::InTransaction(const std::function<void()>& Work, TIsolation Isolation) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  if (FTransactionDepth > 0) {
    ++FTransactionDepth;
    try {
      Work();
    } catch (...) {
      --FTransactionDepth;
      throw;
    }
    --FTransactionDepth;
    return;
  }
  // Only databases that name a transaction get an id: making one reads the
  // program's path, a system call on every write.
  const ustring transaction = DatabaseType == vxDBT_PostgreSQL || DatabaseType == vxDBT_SQLite
                                  ? ustring()
                                  : TvxSQL::CreateTransactionId();
  auto run = [&](TvxTransactionType Kind) {
    ustring statement = TvxSQL::GetTransactionStatement(transaction, DatabaseType, Kind);
    // SQLite: a transaction that reads first could not write later once
    // another connection wrote meanwhile; one that writes takes the lock at
    // once (or waits for it), so every transaction sees one moment.
    if (Kind == vxTT_Begin && DatabaseType == vxDBT_SQLite) statement = u"BEGIN IMMEDIATE TRANSACTION";
    if (Kind == vxTT_Begin && DatabaseType == vxDBT_PostgreSQL && Isolation == TIsolation::Snapshot)
      statement += u" ISOLATION LEVEL REPEATABLE READ";
    ADOCommand->SetCommandText(statement);
    ADOCommand->Execute();
  };
  // A run that lost begins anew however long it took (the command time-out
  // bounds a wait, not the work): a few times, as one that runs alone
  // cannot lose again.
  constexpr int MostRuns = 10;
  // A kept statement that another session's change of the table made
  // unfit ends the transaction on PostgreSQL: its work runs once more.
  bool restated = false;
  // After a run that lost against other sessions' work the next one holds
  // the table's write lock from its start, before its first read (other
  // sessions read on, their writes wait for it): it cannot lose again.
  bool alone = false;
  for (int runs = 1;; ++runs) {
    run(vxTT_Begin);
    FTransactionDepth = 1;
    bool committing = false;
    try {
      if (alone) {
        ADOCommand->SetCommandText(u"LOCK TABLE " + CfgTabName + u" IN SHARE ROW EXCLUSIVE MODE");
        ADOCommand->Execute();
      }
      Work();
      // A statement that failed inside may have ended the transaction on the
      // server without a word (PostgreSQL then turns COMMIT into ROLLBACK):
      // one more statement tells.
      OpenDataSet(u"SELECT ID FROM " + CfgTabName + u" WHERE ID = :ID", {{u"ID", Variant(u"NIL")}});
      ADODataSet->Close();
      committing = true;
      run(vxTT_Commit);
      FTransactionDepth = 0;
      FRunFiles.clear();
      return;
    } catch (...) {
      FTransactionDepth = 0;
      const vxData::TDataConnection& session = ADOConnection->Session();
      const bool stale = !restated && session.StaleStatementEndedTransaction();
      const bool conflict = session.ConflictEndedTransaction();
      // A commit whose answer was lost with the connection may have been
      // made: the backups of its deletes stay.
      const bool unknown = committing && !session.Connected();
      try {
        ADODataSet->Close();
        run(vxTT_RollBack);
      } catch (const Exception&) {
        // The connection is gone: its transaction went with it.
      }
      ForgetUncommittedIds();
      if (!unknown)
        for (const ustring& file : FRunFiles) vxFileSystem::DeleteFile(file);
      FRunFiles.clear();
      if (unknown) {
        throw EOutcomeUnknown(u"the connection to the database was lost before it confirmed the commit: whether the "
                              u"changes were made is unknown");
      } else if (stale) {
        restated = true;
      } else if (conflict && runs < MostRuns) {
        alone = DatabaseType == vxDBT_PostgreSQL;
      } else if (conflict) {
        // The store's words, not the server's.
        throw Exception(u"the changes lost against other sessions' changes " +
                        Utf8ToWide(std::to_string(runs)) + u" times and were not made");
      } else {
        throw;
      }
    }
  }
}

void TvxConfigManager::ForgetUncommittedIds() {
  InitCache();
  for (TGuarded<TIdType>* id : {&KId_ClassesStyleIcons, &KId_ClassesContextHelpSys, &KId_ClassesContextHelpCus,
                                &KId_ClassesStatus, &KId_ClassesLocale})
    *id = TIdType();
  FClassNodeIdsLoaded = false;
}

void TvxConfigManager::HoldRows(const TIdType& NodeId, bool SubNodes) {
  if (DatabaseType != vxDBT_PostgreSQL) return;  // SQLite's transaction writes alone
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  // The rows, each looked up by its id or its parent's (the index answers
  // whatever the statistics say), then each locked: a held node takes no
  // new row below it (an insert holds its parent), a held row no change. A
  // row committed below a node after the statement's snapshot and before the
  // node was held is not held by that run: one more run holds it, until a
  // run finds no row more.
  const ustring rows =
      SubNodes ? u"WITH RECURSIVE SUB (ID, DATATYPE) AS (SELECT ID, DATATYPE FROM " + CfgTabName +
                     u" WHERE ID = :ID UNION ALL SELECT C.ID, C.DATATYPE FROM SUB CROSS JOIN LATERAL (SELECT ID, "
                     u"DATATYPE FROM " + CfgTabName + u" R WHERE R.PARENTID = SUB.ID) C WHERE SUB.DATATYPE = :TREEDATATYPE)"
               : u"WITH SUB (ID) AS (SELECT ID FROM " + CfgTabName + u" WHERE ID = :ID UNION ALL SELECT ID FROM " +
                     CfgTabName + u" WHERE PARENTID = :ID AND NOT DATATYPE = :TREEDATATYPE)";
  const ustring holdAll = rows + u", HELD AS (SELECT H.ID FROM SUB CROSS JOIN LATERAL (SELECT ID FROM " + CfgTabName +
                          u" R WHERE R.ID = SUB.ID FOR UPDATE) H) SELECT COUNT(*) FROM HELD";
  const vxData::TDataParams params{{u"ID", Variant(TrimKey(NodeId.WideStr()))}, {u"TREEDATATYPE", Variant(TreeType)}};
  constexpr int MostRuns = 10;
  int64_t held = -1;
  for (int run = 0; run < MostRuns; ++run) {
    const int64_t now =
        ADOConnection->Session().Query(holdAll, params, ADODataSet->CommandTimeout).Rows.at(0).at(0).AsInt64();
    if (now == held) return;
    held = now;
  }
}

bool TvxConfigManager::DeleteSubtree(const TIdType& RootId) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  vxData::TDataConnection& session = ADOConnection->Session();
  const int32_t timeout = ADODataSet->CommandTimeout;
  const bool postgres = DatabaseType == vxDBT_PostgreSQL;
  // The nodes of the levels wait in a temporary table of the session,
  // numbered in the order they were met (a level's numbers follow the
  // level's before it): a level of any size costs our memory one window of
  // its ids.
  session.Execute(u"CREATE TEMP TABLE IF NOT EXISTS vx_delete_levels (N " +
                      ustring(postgres ? u"BIGINT NOT NULL" : u"INTEGER") + u" PRIMARY KEY, ID VARCHAR(32) NOT NULL)",
                  {}, timeout);
  session.Execute(u"DELETE FROM vx_delete_levels", {}, timeout);
  const bool found =
      session.Execute(u"DELETE FROM " + CfgTabName + u" WHERE ID = :ID", {{u"ID", Variant(RootId.WideStr())}}, timeout) > 0;
  session.Execute(u"INSERT INTO vx_delete_levels (N, ID) VALUES (1, :ID)",
                  {{u"ID", Variant(TrimKey(RootId.WideStr()))}}, timeout);
  // The ids of a window go as one JSON array, which the database makes.
  const ustring window = u"SELECT " + ustring(postgres ? u"CAST(json_agg(ID) AS TEXT)" : u"json_group_array(ID)") +
                         u" FROM vx_delete_levels WHERE N > :FROM AND N <= :TO";
  const ustring parents = postgres ? u"SELECT json_array_elements_text(CAST(:IDS AS JSON))"
                                   : u"SELECT value FROM json_each(:IDS)";
  const ustring below = u" WHERE PARENTID IN (" + parents + u")";
  // Below the nodes of a window: their child nodes noted as the next
  // level's (numbered on after the last one noted) and every row deleted.
  // PostgreSQL does both in one statement, so a row is noted by the
  // statement that deletes it; SQLite writes alone meanwhile.
  const ustring noteBelow =
      postgres ? u"WITH gone AS (DELETE FROM " + CfgTabName + below +
                     u" RETURNING ID, DATATYPE) INSERT INTO vx_delete_levels (N, ID) SELECT CAST(:AFTER AS BIGINT) + "
                     u"row_number() OVER (), ID FROM gone WHERE DATATYPE = :TREEDATATYPE"
               : u"INSERT INTO vx_delete_levels (ID) SELECT ID FROM " + CfgTabName + below +
                     u" AND DATATYPE = :TREEDATATYPE";
  // The level at hand holds the numbers after From up to To.
  for (int64_t from = 0, to = 1; from < to;) {
    int64_t noted = to;  // the last number given to a node of the next level
    for (int64_t at = from; at < to; at += DeleteWindow) {
      const Variant ids =
          session.Query(window, {{u"FROM", Variant(at)}, {u"TO", Variant(std::min(at + DeleteWindow, to))}}, timeout)
              .Rows.at(0)
              .at(0);
      noted += session.Execute(
          noteBelow, {{u"IDS", ids}, {u"AFTER", Variant(noted)}, {u"TREEDATATYPE", Variant(TreeType)}}, timeout);
      if (!postgres) session.Execute(u"DELETE FROM " + CfgTabName + below, {{u"IDS", ids}}, timeout);
    }
    session.Execute(u"DELETE FROM vx_delete_levels WHERE N <= :TO", {{u"TO", Variant(to)}}, timeout);
    from = to;
    to = noted;
  }
  return found;
}

bool TvxConfigManager::DeleteConfigValue(const ustring& Key, const ustring& VarName, bool DeleteAlike) {
  return Guarded(false, [&] {
    const ustring name = TrimName(VarName);
    const TIdType nodeId = CheckedNodeId(Key, false);
    Message = ustring();
    if (IsTIdStringEmpty(nodeId)) return false;
    std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
    if (!DeleteAlike) {
      ADOCommand->SetCommandText(u"DELETE FROM " + CfgTabName +
                                 u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE)");
      ADOCommand->Parameters().ParamByName(u"KEYNAME").Value = Variant(name);
      ADOCommand->Parameters().ParamByName(u"PARENTID").Value = Variant(nodeId.WideStr());
      ADOCommand->Parameters().ParamByName(u"DATATYPE").Value = Variant(TreeType);
      ADOCommand->Execute();
    } else {
      // The names that begin with VarName as written, on every database;
      // one transaction, so a delete that fails (a row another session
      // holds) leaves every value.
      InTransaction([&] {
        OpenDataSet(u"SELECT ID,KEYNAME FROM " + CfgTabName +
                        u" WHERE KEYNAME LIKE :KEYNAME AND PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE)",
                    {{u"KEYNAME", Variant(vxConfigPatterns::PrefixLikePattern(name))},
                     {u"PARENTID", Variant(nodeId.WideStr())},
                     {u"DATATYPE", Variant(TreeType)}});
        std::vector<ustring> ids;
        for (; !ADODataSet->Eof(); ADODataSet->Next())
          if (vxConfigPatterns::BeginsWith(ADODataSet->FieldByName(u"KEYNAME").AsString(), name))
            ids.push_back(ADODataSet->FieldByName(u"ID").AsString());
        ADODataSet->Close();
        for (const ustring& id : ids) {
          ADOCommand->SetCommandText(u"DELETE FROM " + CfgTabName + u" WHERE ID = :ID");
          ADOCommand->Parameters().ParamByName(u"ID").Value = Variant(id);
          ADOCommand->Execute();
        }
      });
    }
    Message = ustring();
    return true;
  });
}

bool TvxConfigManager::DeleteConfigValueById(const TIdType& PropertyId) {
  return Guarded(false, [&] {
    std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
    ADOCommand->SetCommandText(u"DELETE FROM " + CfgTabName + u" WHERE ID = :ID AND NOT(DATATYPE = :DATATYPE)");
    ADOCommand->Parameters().ParamByName(u"ID").Value = Variant(PropertyId.WideStr());
    ADOCommand->Parameters().ParamByName(u"DATATYPE").Value = Variant(TreeType);
    ADOCommand->Execute();
    Message = ustring();
    return true;
  });
}

bool TvxConfigManager::SortNodes(TConfigNodes& NodeList) {
  std::stable_sort(NodeList.begin(), NodeList.end(),
                   [](const TConfigNode& a, const TConfigNode& b) { return a.Name < b.Name; });
  return true;
}

std::optional<bool> TvxConfigManager::RenameNode(const TIdType& KeyId, const ustring& NewName) {
  if (TrimKey(NewName).empty()) throw Exception(u"empty node names not allowed here!");
  const ustring name = DecodeKeyPart(NewName);
  if (Characters(name) > MaxNameCharacters)
    throw Exception(u"node names longer than " + Utf8ToWide(std::to_string(MaxNameCharacters)) +
                    u" characters not allowed here!");
  const auto taken = [&] {
    Message = u"configuration node with name " + name + u" already exists!";
    return false;
  };
  // The key the node had, to drop every cached key below it.
  const ustring oldKey = GetKeyNameByNodeId(KeyId);
  RemoveKeyIdFromCache(KeyId);
  if (!oldKey.empty()) RemoveKeyFromCache(oldKey);
  SetDatabaseChangeState();
  {
    std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
    OpenDataSet(u"SELECT PARENTID, KEYNAME FROM " + CfgTabName + u" WHERE ID = :ID",
                {{u"ID", Variant(KeyId.WideStr())}});
    if (ADODataSet->Eof()) {
      // No row renamed is no success.
      ADODataSet->Close();
      Message = u"configuration node " + KeyId.WideStr() + u" vanished";
      return false;
    }
    const TIdType parent(std::u16string_view(TrimKey(ADODataSet->FieldByName(u"PARENTID").AsString())));
    const ustring oldName = ADODataSet->FieldByName(u"KEYNAME").AsString();
    ADODataSet->Close();
    // Siblings below the same parent; a root's siblings are the other
    // roots, whether their parent is empty or NULL.
    OpenDataSet(u"SELECT COUNT(*) AS KEYNAMECOUNT FROM " + CfgTabName + u" WHERE " + ParentCondition(parent) +
                    u" AND KEYNAME = :KEYNAME",
                {{u"PARENTID", Variant(parent.WideStr())}, {u"KEYNAME", Variant(name)}});
    const int64_t count = ADODataSet->FieldByName(u"KEYNAMECOUNT").AsLargeInt();
    ADODataSet->Close();
    if (count != 0) return taken();
    if (FTiming.RenameChecked) FTiming.RenameChecked();
    // Only the row as checked: one another session renamed or moved
    // meanwhile (the statement waits for its change) is left alone.
    ADOCommand->SetCommandText(u"UPDATE " + CfgTabName + u" SET KEYNAME = :KEYNAME WHERE ID = :ID AND KEYNAME = :OLDNAME AND " +
                               ParentCondition(parent));
    ADOCommand->Parameters().ParamByName(u"KEYNAME").Value = Variant(name);
    ADOCommand->Parameters().ParamByName(u"ID").Value = Variant(KeyId.WideStr());
    ADOCommand->Parameters().ParamByName(u"OLDNAME").Value = Variant(oldName);
    ADOCommand->Parameters().ParamByName(u"PARENTID").Value = Variant(parent.WideStr());
    try {
      if (ADOCommand->Execute() == 0) return std::nullopt;
    } catch (const EDatabaseDuplicateKey&) {
      // Another writer made a row of that name since the count.
      return taken();
    }
  }
  // Keys another thread cached under the old name meanwhile.
  if (!oldKey.empty()) RemoveKeyFromCache(oldKey);
  Message = ustring();
  return true;
}

bool TvxConfigManager::RenameKeyById(const TIdType& KeyId, const ustring& NewName) {
  return Guarded(false, [&] {
    // The node keeps its id whatever another session made of its name.
    constexpr int MostRuns = 10;
    for (int run = 1;; ++run)
      if (const std::optional<bool> renamed = RenameNode(KeyId, NewName); renamed || run == MostRuns)
        return renamed.value_or(false);
  });
}

TIdType TvxConfigManager::StandingNodeId(const ustring& Key) {
  const TIdType id = CheckedNodeId(Key, false);
  if (IsTIdStringEmpty(id) || HoldNode(TrimKey(id.WideStr()))) return id;
  return Walk(Key, false, true, false);
}

bool TvxConfigManager::RenameKey(const ustring& Key, const ustring& NewName) {
  if (PrepareKey(Key).empty()) {
    Message = u"the root of the configuration tree cannot be renamed";
    RaiseException(Message);
    return false;
  }
  return Guarded(false, [&] {
    // The node that stands at the key when the change is made: one another
    // session renamed meanwhile is no longer the key's.
    constexpr int MostRuns = 10;
    TIdType tried;
    for (int run = 1;; ++run) {
      const TIdType id = StandingNodeId(Key);
      if (IsTIdStringEmpty(id)) {
        // The node found before went between the rename's check and its
        // change.
        if (!IsTIdStringEmpty(tried)) Message = u"configuration node " + tried.WideStr() + u" vanished";
        return false;
      }
      tried = id;
      const std::optional<bool> renamed = RenameNode(id, NewName);
      if (renamed || run == MostRuns) return renamed.value_or(false);
    }
  });
}

bool TvxConfigManager::HoldStandingNode(const ustring& Key, const TIdType& NodeId) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  if (DatabaseType == vxDBT_PostgreSQL) {
    const ustring lock = u"SELECT ID FROM " + CfgTabName + u" WHERE ID = :ID FOR UPDATE";
    const vxData::TDataResult row =
        ADOConnection->Session().Query(lock, {{u"ID", Variant(TrimKey(NodeId.WideStr()))}}, ADODataSet->CommandTimeout);
    if (row.Rows.empty()) return false;
  }
  return PathStands(PrepareKey(Key), NodeId);
}
