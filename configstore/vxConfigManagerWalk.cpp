// The node walk: a key turned into its node's id level by level (from the
// cache where it can, creating missing nodes when asked), the walk that keeps
// given ids, and the reverse walk from an id to its key.
#include <set>
#include <vector>

#include "configstore/vxConfigManager.h"
#include "core/vxConversion.h"
#include "core/vxToolsSystem.h"
#include "platform/base/vxCodePage.h"

namespace {

constexpr char16_t TreeType[] = u"TREE";
constexpr int32_t MaxAttempts = 10;

}  // namespace

TIdType TvxConfigManager::IdOfText(std::u16string_view Text) {
  char bytes[TIdType::Capacity];
  size_t count = 0;
  for (const char16_t c : Text) {
    if (c >= 0x80) return TIdType(Text);  // no id the store makes: through the code page
    if (count == TIdType::Capacity) break;
    bytes[count++] = static_cast<char>(c);
  }
  return TIdType(std::string_view(bytes, count));
}

ustring TvxConfigManager::ParentCondition(const TIdType& ParentId) {
  return ParentId.IsEmpty() ? u"(PARENTID = :PARENTID OR PARENTID IS NULL)" : u"PARENTID = :PARENTID";
}

TIdType TvxConfigManager::AppendNode(const TIdType& ParentId, const ustring& Name, const TIdType& Id) {
  // A node another writer made meanwhile and a third removed again is made
  // once more.
  for (int round = 0; round < 3; ++round) {
    if (RowInserted(InsertRow(Id, ParentId, Name, TreeType, u"", ChangeMark()), Name)) return Id;
    // Another writer made the node meanwhile: its id.
    OpenDataSet(u"SELECT ID FROM " + CfgTabName + u" WHERE KEYNAME = :KEYNAME AND " + ParentCondition(ParentId) +
                    u" AND DATATYPE = :DATATYPE",
                {{u"KEYNAME", Variant(Name)}, {u"PARENTID", Variant(ParentId.WideStr())}, {u"DATATYPE", Variant(TreeType)}});
    if (!ADODataSet->Eof()) return IdOfText(ADODataSet->FieldByName(u"ID").AsString());
    ADODataSet->Close();
  }
  throw Exception(u"the configuration node " + Name + u" was made and removed by other writers while it was made");
}

bool TvxConfigManager::HoldsPaths() {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  return FTransactionDepth > 0;
}

bool TvxConfigManager::HoldNode(const ustring& NodeId) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  return !ADOConnection->Session()
              .Query(u"SELECT ID FROM " + CfgTabName + u" WHERE ID = :ID AND DATATYPE = :TREEDATATYPE" +
                         (DatabaseType == vxDBT_PostgreSQL ? u" FOR KEY SHARE" : u""),
                     {{u"ID", Variant(NodeId)}, {u"TREEDATATYPE", Variant(TreeType)}}, ADODataSet->CommandTimeout)
              .Rows.empty();
}

bool TvxConfigManager::HoldPath(const TIdType& NodeId) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  // The path up to the root, a row at a time by its id (a lookup by the
  // primary key, whatever the table's statistics say).
  std::vector<ustring> path;
  std::set<ustring> seen;
  for (ustring id = TrimKey(NodeId.WideStr()); !id.empty();) {
    if (!seen.insert(id).second) return false;  // parent ids in a circle
    const vxData::TDataResult row = ADOConnection->Session().Query(
        u"SELECT PARENTID FROM " + CfgTabName + u" WHERE ID = :ID AND DATATYPE = :TREEDATATYPE",
        {{u"ID", Variant(id)}, {u"TREEDATATYPE", Variant(TreeType)}}, ADODataSet->CommandTimeout);
    if (row.Rows.empty()) return false;
    path.push_back(std::move(id));
    const Variant& parent = row.Rows[0].at(0);
    id = parent.IsNull() ? ustring() : TrimKey(parent.AsString());
  }
  // Held from the root down, as every writer holds them: a delete holds the
  // node it removes first and then the rows below, so the two never wait
  // for each other in a circle. A node removed meanwhile is not held.
  if (DatabaseType != vxDBT_PostgreSQL) return true;
  for (auto id = path.rbegin(); id != path.rend(); ++id)
    if (!HoldNode(*id)) return false;
  return true;
}

ustring TvxConfigManager::StandingPath(const ustring& Path, const TIdType& NodeId, vxData::TDataParams& Params) {
  // Each level's name is compared as the walk compares it (KEYNAME equal
  // to the name given): no length or byte form of the stored name is
  // computed, so a database's encoding, or a name stored in bytes that
  // encoding cannot convert, never makes the check differ from the walk or
  // fail. PATHNAME1 is the node's own name, PATHNAME2 its parent's, and so
  // on up to the first level.
  std::vector<ustring> names;
  for (size_t from = 0, slash; (slash = Path.find(u'/', from)) != ustring::npos; from = slash + 1) {
    const ustring part = Path.substr(from, slash - from);
    names.push_back(part.empty() ? ustring(u"Unnamed") : DecodeKeyPart(part));
  }
  const auto levels = static_cast<int32_t>(names.size());
  Params.push_back({u"PATHNODE", Variant(TrimKey(NodeId.WideStr()))});
  Params.push_back({u"PATHTREE", Variant(TreeType)});
  Params.push_back({u"PATHLEVELS", Variant(levels)});
  const auto nameAt = [&](int32_t Depth) {
    const ustring param = u"PATHNAME" + AnsiToWide(TvxConversion::IntToStr(static_cast<int64_t>(Depth)));
    Params.push_back({param, Variant(names[static_cast<size_t>(levels - Depth)])});
    return u":" + param;
  };
  // The name the level above depth UP.DEPTH must carry.
  ustring above = u"NULL";
  if (levels > 1) {
    above = u"CASE UP.DEPTH";
    for (int32_t depth = 1; depth < levels; ++depth)
      above += u" WHEN " + AnsiToWide(TvxConversion::IntToStr(static_cast<int64_t>(depth))) + u" THEN " + nameAt(depth + 1);
    above += u" END";
  }
  const ustring own = levels > 0 ? nameAt(1) : ustring(u"NULL");
  // The node and the nodes above it, each by its id and with its level's
  // name; STANDS holds a row when they are as many as the path's levels and
  // the topmost has no parent.
  return u"WITH RECURSIVE UP (ID, PARENTID, DEPTH) AS (SELECT ID, PARENTID, 1 FROM " + CfgTabName +
         u" WHERE ID = :PATHNODE AND DATATYPE = :PATHTREE AND KEYNAME = " + own +
         u" UNION ALL SELECT P.ID, P.PARENTID, UP.DEPTH + 1 FROM " + CfgTabName +
         u" P JOIN UP ON P.ID = UP.PARENTID WHERE P.DATATYPE = :PATHTREE AND UP.DEPTH < :PATHLEVELS AND P.KEYNAME = " +
         above + u"), STANDS AS (SELECT 1 AS HERE FROM UP WHERE DEPTH = :PATHLEVELS AND COALESCE(TRIM(PARENTID), '') = '') ";
}

bool TvxConfigManager::PathStands(const ustring& Path, const TIdType& NodeId) {
  vxData::TDataParams params;
  const ustring with = StandingPath(Path, NodeId, params);
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  return !ADOConnection->Session().Query(with + u"SELECT HERE FROM STANDS", params, ADODataSet->CommandTimeout).Rows.empty();
}

bool TvxConfigManager::FoldsPathCheck(const TIdType& NodeId, const ustring& Unchecked) {
  if (Unchecked.empty()) return false;
  if (DatabaseType == vxDBT_PostgreSQL) return true;
  // SQLite has no round trip to save, and a recursive part inside a change
  // makes it build temporary tables for each run (several times the
  // change's own cost): the check goes first.
  if (!PathStands(Unchecked, NodeId)) NodeMoved(Unchecked, Unchecked);
  return false;
}

void TvxConfigManager::NodeMoved(const ustring& Key, const ustring& Path) {
  // Every key below the first level is forgotten: the walk begins anew
  // from the table.
  const ustring full = PrepareKey(Key);
  RemoveKeyFromCache(full.substr(0, full.find(u'/') + 1));
  throw ENodeGone(u"the configuration node " + Convert2VisKey(Path) + u" was moved meanwhile");
}

TIdType TvxConfigManager::CheckedNodeId(const ustring& Key, bool Create) {
  return Walk(Key, Create, false, CacheEnabled, true);
}

TIdType TvxConfigManager::NodeForWrite(const ustring& Key, bool Fresh) {
  if (Fresh) RemoveKeyFromCache(PrepareKey(Key));
  const TIdType id = Walk(Key, true, Fresh, !Fresh && CacheEnabled, true);
  if (!IsTIdStringEmpty(id) && HoldsPaths() && !HoldPath(id))
    throw ENodeGone(u"the configuration node " + Convert2VisKey(Key) + u" was removed meanwhile");
  return id;
}

void TvxConfigManager::WriteBelow(const ustring& Key, bool CheckInWrite,
                                  const std::function<void(const TIdType&, const ustring&)>& Work) {
  Remaking([&](bool Fresh) {
    // A cached node is checked by the write (FoldsPathCheck: on PostgreSQL
    // in its own statement, one round trip), which calls NodeMoved when it
    // no longer stands there. Inside a transaction the node's path is held
    // first, as NodeForWrite does.
    TIdType cached;
    const ustring full = PrepareKey(Key);
    if (CheckInWrite && !Fresh && !HoldsPaths() && GetCacheKeyId(full, cached, true)) {
      try {
        return Work(cached, full);
      } catch (const ENodeGone&) {
        throw;
      } catch (const EDatabaseTimeout&) {
        throw;
      } catch (const Exception&) {
        // A session that died since its last statement: renewed, the write
        // runs again below, behind a walk that tries again by itself.
        bool down = false;
        if (!CheckConnection(down) || !down) throw;
      }
    }
    // On PostgreSQL the write's statement checks a walked node too, at no
    // cost: another session may rename or move it between the walk's
    // statements and the write's (inside a transaction the path is held).
    const TIdType walked = NodeForWrite(Key, Fresh);
    Work(walked, CheckInWrite && DatabaseType == vxDBT_PostgreSQL && !HoldsPaths() ? full : ustring());
  });
}

TIdType TvxConfigManager::GetParentTreeId(const ustring& Key, bool Create, bool ForceLoad) {
  // A node made goes below the node the key names now.
  return Walk(Key, Create, ForceLoad, CacheEnabled, Create);
}

TIdType TvxConfigManager::Walk(const ustring& Key, bool Create, bool ForceLoad, bool UseCache, bool Verify) {
  const ustring full = PrepareKey(Key);
  bool useCache = UseCache;
  int32_t errors = 0, attempts = 0, remakes = 0;
  ustring failure;
  // Another store may have renamed or removed a node since its id was
  // cached here: with Verify a cached id is taken only when its path still
  // has the key's names; otherwise every key below the first level is
  // forgotten and the walk begins anew from the table.
  const auto cachedStands = [&](const ustring& Path, const TIdType& Id) {
    if (Verify && !PathStands(Path, Id)) NodeMoved(full, Path);
  };
  for (;;) {
    try {
      TIdType id;
      if (!ForceLoad && GetCacheKeyId(full, id, true)) {
        cachedStands(full, id);
        return id;
      }
      id = TIdType();
      {
        std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
        // The path of the levels walked so far, begun anew by every attempt.
        ustring path;
        // The deepest level taken from the cache, not yet checked.
        ustring cachedPath;
        size_t from = 0, slash;
        while ((slash = full.find(u'/', from)) != ustring::npos) {
          ustring name = full.substr(from, slash - from);
          from = slash + 1;
          if (name.empty()) name = u"Unnamed";
          path += name + u"/";
          if (useCache) {
            TIdType cached;
            if (GetCacheKeyId(path, cached, false)) {
              id = cached;
              cachedPath = path;
              continue;
            }
            useCache = false;  // every deeper level comes from the table
            if (!cachedPath.empty()) cachedStands(cachedPath, id);
            cachedPath.clear();
          }
          const ustring decoded = DecodeKeyPart(name);
          OpenDataSet(u"SELECT ID FROM " + CfgTabName + u" WHERE KEYNAME = :KEYNAME AND " + ParentCondition(id) +
                          u" AND DATATYPE = :DATATYPE",
                      {{u"KEYNAME", Variant(decoded)}, {u"PARENTID", Variant(id.WideStr())}, {u"DATATYPE", Variant(TreeType)}});
          if (!ADODataSet->Eof()) {
            id = IdOfText(ADODataSet->FieldByName(u"ID").AsString());
          } else if (!Create) {
            id = TIdType();
            ADODataSet->Close();
            break;
          } else {
            try {
              id = AppendNode(id, decoded, TvxTools::CreateId());
            } catch (const ENodeGone&) {
              // The level above went meanwhile: neither it nor a key below
              // it stays cached.
              RemoveKeyFromCache(path.substr(0, path.size() - name.size() - 1));
              throw;
            }
          }
          ADODataSet->Close();
        }
        if (!cachedPath.empty()) cachedStands(cachedPath, id);
      }
      SetCacheKeyId(full, id);
      return id;
    } catch (const ENodeGone& e) {
      // The walk begins anew from the table (no statement failed).
      useCache = false;
      if (++remakes >= MaxAttempts) throw Exception(e.Message());
      continue;
    } catch (const Exception& e) {
      failure = e.Message();
      Message = failure;
      // A statement that waited its whole command time-out is not tried
      // again: each attempt would wait as long, and a walk nested in this
      // one (the change check's) would multiply that once more.
      const bool timedOut = dynamic_cast<const EDatabaseTimeout*>(&e) != nullptr;
      {
        // Inside a transaction the walk is not tried again: the connection
        // is not renewed there, and on PostgreSQL the failure has ended the
        // transaction, so the next attempt would only fail for that.
        std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
        if (FTransactionDepth > 0) GiveUpWalk(failure, timedOut);
      }
      ++errors;
      ++attempts;
      if (CheckADOConnection()) --errors;
      if (timedOut) GiveUpWalk(failure, true);
    }
    // With the statement's error: the check may have put a text of success
    // into Message.
    if (errors >= MaxDbRetry || attempts >= MaxAttempts) GiveUpWalk(failure, false);
  }
}

void TvxConfigManager::GiveUpWalk(const ustring& Failure, bool TimedOut) {
  // A time-out keeps its kind, so that a walk around this one gives up too.
  if (TimedOut) throw EDatabaseTimeout(Failure);
  throw Exception(Failure);
}

void TvxConfigManager::ReKeyNode(const TIdType& OldId, const TIdType& NewId) {
  // Other stores may hold the old id for the node's key.
  SetDatabaseChangeState();
  InTransaction([&] {
    // The change columns for ExtendRecord.
    OpenDataSet(u"SELECT ID" + ustring(Layout() == TST_V2 ? u", CHANGEUSER, CHANGEDATE" : u"") + u" FROM " +
                    CfgTabName + u" WHERE ID = :ID",
                {{u"ID", Variant(OldId.WideStr())}});
    if (ADODataSet->Eof()) throw Exception(u"configuration node " + OldId.WideStr() + u" vanished");
    ADODataSet->Edit();
    ADODataSet->FieldByName(u"ID").SetAsString(NewId.WideStr());
    ExtendRecord(*ADODataSet);
    ADODataSet->Post();
    ADODataSet->Close();
    // The rows below the node follow it.
    ADOCommand->SetCommandText(u"UPDATE " + CfgTabName + u" SET PARENTID = :NEWID WHERE PARENTID = :OLDID");
    ADOCommand->Parameters().ParamByName(u"NEWID").Value = Variant(NewId.WideStr());
    ADOCommand->Parameters().ParamByName(u"OLDID").Value = Variant(OldId.WideStr());
    ADOCommand->Execute();
  });
}

TIdType TvxConfigManager::GetParentTreeId(const ustring& Key, const TIdType& DefKeyId, bool Create) {
  try {
    const ustring full = PrepareKey(Key);
    TIdType id;
    ustring path;
    size_t from = 0, slash;
    while ((slash = full.find(u'/', from)) != ustring::npos) {
      const ustring name = full.substr(from, slash - from);
      from = slash + 1;
      path += name + u"/";
      const bool last = full.find(u'/', from) == ustring::npos;
      const bool given = last && !IsTIdStringEmpty(DefKeyId);
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      const ustring decoded = DecodeKeyPart(name);
      OpenDataSet(u"SELECT ID FROM " + CfgTabName + u" WHERE KEYNAME = :KEYNAME AND " + ParentCondition(id) +
                      u" AND DATATYPE = :DATATYPE",
                  {{u"KEYNAME", Variant(decoded)}, {u"PARENTID", Variant(id.WideStr())}, {u"DATATYPE", Variant(TreeType)}});
      if (!ADODataSet->Eof()) {
        id = IdOfText(ADODataSet->FieldByName(u"ID").AsString());
      } else if (Create) {
        // Another writer may make the node meanwhile, with an id of its own.
        id = AppendNode(id, decoded, given ? DefKeyId : TvxTools::CreateId());
      } else {
        ADODataSet->Close();
        return TIdType();
      }
      ADODataSet->Close();
      if (Create && given && !(DefKeyId == id)) {
        try {
          ReKeyNode(id, DefKeyId);
          RemoveKeyFromCache(path);
          id = DefKeyId;
        } catch (const Exception&) {
          // The node keeps the id it has.
        }
      }
    }
    return id;
  } catch (const Exception& e) {
    Message = e.Message();
    CheckADOConnection();
    throw Exception(Message.Get());
  }
}

ustring TvxConfigManager::GetKeyNameByNodeId(const TIdType& NodeId) {
  return Guarded(ustring(), [&] {
    ustring key;
    if (GetCacheKeyById(NodeId, key)) return key;
    key.clear();
    bool node = false;
    {
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      std::set<std::string> seen;
      TIdType current = NodeId;
      for (bool first = true;; first = false) {
        // A damaged table whose parent ids run in a circle.
        if (!seen.insert(current.Str()).second)
          throw Exception(u"the parent ids above configuration node " + NodeId.WideStr() + u" run in a circle");
        OpenDataSet(u"SELECT ID,PARENTID,KEYNAME,DATATYPE FROM " + CfgTabName + u" WHERE ID = :NODEID",
                    {{u"NODEID", Variant(current.WideStr())}});
        if (ADODataSet->Eof()) {
          ADODataSet->Close();
          break;
        }
        const bool tree = TrimKey(ADODataSet->FieldByName(u"DATATYPE").AsString()) == TreeType;
        if (first) node = tree;
        if (tree) key = u"/" + EncodeKeyPart(ADODataSet->FieldByName(u"KEYNAME").AsString()) + key;
        const ustring parent = TrimKey(ADODataSet->FieldByName(u"PARENTID").AsString());
        ADODataSet->Close();
        if (parent.empty()) break;
        current = IdOfText(parent);
      }
    }
    // Only a node's own id belongs to its key: a property's id under its
    // node's key would send later walks beneath the property.
    if (node) SetCacheKeyId(key, NodeId);
    return key;
  });
}
