// Single property values: writing (plain, keeping a user's change, with a
// type name of the caller's and the change given), reading (by key or by row
// id), and the two tests on a property.
//
// A value is stored as its typed text (TvxTypes::VarToStrExt: a text as it
// is, numbers and dates in one fixed form whatever the locale) with its type
// name, so it reads back as the same kind on every database. Binary content
// (bytes) is stored as its base64 text with the type "BINARY", the form the
// export, the import and the package records give every binary value.
#include <chrono>

#include "configstore/vxConfigManager.h"
#include "core/vxToolsEvo2.h"
#include "core/vxToolsSystem.h"
#include "core/vxTypesValues.h"
#include "foundation/vxBase64.h"
#include "platform/base/vxCodePage.h"
#include "platform/time/vxDateUtils.h"

namespace {

constexpr char16_t TreeType[] = u"TREE";
constexpr char16_t BinaryType[] = u"BINARY";

// Refuses a write that has nowhere to go, before any node is made: a named
// value at the root (which holds nodes only) or a value without a name. A
// nameless empty value is how a node alone is made.
void RefuseHomelessValue(const ustring& Key, const ustring& Name, const ustring& Text) {
  const ustring key = TvxConfigManager::PrepareKey(Key);
  if (!Name.empty() && key.empty())
    throw Exception(u"the configuration value " + Name + u" has no node to go to: its key is empty");
  if (Name.empty() && !Text.empty())
    throw Exception(u"a configuration value of " + TvxConfigManager::Convert2VisKey(key) + u" has no name");
}

bool IsBytes(const Variant& Value) {
  const Variant& v = Value.Deref();
  return v.IsArray() && (v.VarType() & varTypeMask) == varByte && v.DimCount() == 1;
}

}  // namespace

ustring TvxConfigManager::CutTypeName(const ustring& TypeName) { return TypeName.substr(0, TDataTypeStr::Capacity); }

ustring TvxConfigManager::StoredTypeName(const Variant& Value) {
  if (IsBytes(Value)) return BinaryType;
  return CutTypeName(TvxTypes::GetVarTypeStr(Value.VarType()));
}

ustring TvxConfigManager::StoredTypeName(const Variant& Value, const ustring& Given) {
  if (Given.empty()) return StoredTypeName(Value);
  ustring type = CutTypeName(UpperStrW(Given));
  if (TrimKey(type) == u"BOOL") type = u"BOOLEAN";
  return type;
}

std::optional<ustring> TvxConfigManager::UnchangedType(const ustring& Given) {
  if (Given == BinaryType) return std::nullopt;
  return Given;
}

ustring TvxConfigManager::StoredText(const Variant& Value) {
  if (IsBytes(Value)) return AnsiToWide(TvxBase64::StrToBase64(Value.Deref().Bytes(), false));
  // Any other array would be stored as an empty text: refused, not lost.
  if (Value.Deref().IsArray()) throw Exception(u"an array of values cannot be stored as a configuration value");
  return TvxTypes::VarToStrExt(Value);
}

TIdType TvxConfigManager::NodeIdOf(const ustring& Key, bool Create, bool Checked) {
  if (Key.find(u'/') != ustring::npos) return Checked ? CheckedNodeId(Key, Create) : GetParentTreeId(Key, Create, false);
  return TIdType(std::u16string_view(Key).substr(0, TIdType::Capacity));
}

TvxConfigManager::TInserted TvxConfigManager::InsertRow(const TIdType& Id, const TIdType& ParentId,
                                                         const ustring& Name, const ustring& TypeText,
                                                         const ustring& Text, const TChangeMark& Mark) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  ustring columns = u"ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE", values = u":ID, :KEYNAME, :DATATYPE, :KEYVALUE";
  vxData::TDataParams params{{u"ID", Variant(Id.WideStr())},
                             {u"PARENTID", Variant(ParentId.WideStr())},
                             {u"KEYNAME", Variant(Name)},
                             {u"DATATYPE", Variant(TypeText)},
                             {u"KEYVALUE", Variant(Text)}};
  if (Mark.Set) {
    columns += u", CHANGEUSER, CHANGEDATE";
    values += u", :CHANGEUSER, :CHANGEDATE";
    params.push_back({u"CHANGEUSER", Variant(Mark.User)});
    params.push_back({u"CHANGEDATE", Variant::FromDate(Mark.Date)});
  }
  // The unique index refuses a second row of a name and kind below a node;
  // DO NOTHING (both databases) turns that refusal into no row inserted.
  const int32_t timeout = ADODataSet->CommandTimeout;
  vxData::TDataConnection& session = ADOConnection->Session();
  if (ParentId.IsEmpty()) {
    values.insert(values.find(u','), u", :PARENTID");
    return session.Execute(u"INSERT INTO " + CfgTabName + u" (" + columns + u") VALUES (" + values +
                               u") ON CONFLICT DO NOTHING",
                           params, timeout) == 1
               ? TInserted::Row
               : TInserted::Taken;
  }
  // The parent row gives the row its PARENTID: no row goes below a node
  // that is gone. On PostgreSQL the key share lock makes a delete of the
  // node wait for this insert's transaction (and this insert wait for a
  // delete under way, then find the node gone).
  values.insert(values.find(u','), u", P.ID");
  params.push_back({u"TREEDATATYPE", Variant(TreeType)});
  if (session.Execute(u"INSERT INTO " + CfgTabName + u" (" + columns + u") SELECT " + values + u" FROM " +
                          CfgTabName + u" P WHERE P.ID = :PARENTID AND P.DATATYPE = :TREEDATATYPE" +
                          (DatabaseType == vxDBT_PostgreSQL ? u" FOR KEY SHARE OF P" : u"") +
                          u" ON CONFLICT DO NOTHING",
                      params, timeout) == 1)
    return TInserted::Row;
  const bool node = !session
                         .Query(u"SELECT ID FROM " + CfgTabName + u" WHERE ID = :PARENTID AND DATATYPE = :TREEDATATYPE",
                                {{u"PARENTID", Variant(ParentId.WideStr())}, {u"TREEDATATYPE", Variant(TreeType)}},
                                timeout)
                         .Rows.empty();
  return node ? TInserted::Taken : TInserted::NodeGone;
}

bool TvxConfigManager::RowInserted(TInserted Result, const ustring& Name) {
  if (Result == TInserted::NodeGone)
    throw ENodeGone(u"the configuration node that " + Name + u" was to go below was removed meanwhile");
  return Result == TInserted::Row;
}

bool TvxConfigManager::UpdateProperty(const TIdType& NodeId, const ustring& Unchecked, const ustring& Name,
                                      const ustring& TypeText, const ustring& Text,
                                      const std::optional<ustring>& KeepType, const TChangeMark& Mark, bool KeepUsers) {
  const ustring condition = u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID AND NOT DATATYPE = :TREEDATATYPE";
  vxData::TDataParams params{{u"KEYNAME", Variant(Name)},
                             {u"PARENTID", Variant(NodeId.WideStr())},
                             {u"TREEDATATYPE", Variant(TreeType)},
                             {u"DATATYPE", Variant(TypeText)},
                             {u"KEYVALUE", Variant(Text)}};
  ustring sets = u"DATATYPE = :DATATYPE, KEYVALUE = :KEYVALUE";
  if (Mark.Set) {
    sets += u", CHANGEUSER = :CHANGEUSER, CHANGEDATE = :CHANGEDATE";
    params.push_back({u"CHANGEUSER", Variant(Mark.User)});
    params.push_back({u"CHANGEDATE", Variant::FromDate(Mark.Date)});
  }
  // The row is written unless it holds the value already (a missing text
  // reads as an empty one) or, keeping users' changes, a user changed it.
  ustring due;
  if (KeepType) {
    due = u"NOT (COALESCE(KEYVALUE, '') = :KEYVALUE AND DATATYPE = :KEEPTYPE)";
    params.push_back({u"KEEPTYPE", Variant(*KeepType)});
  }
  if (KeepUsers && Layout() == TST_V2) due += ustring(due.empty() ? u"" : u" AND ") + u"COALESCE(CHANGEUSER, '') = ''";
  vxData::TDataConnection& session = ADOConnection->Session();
  const int32_t timeout = ADODataSet->CommandTimeout;
  if (DatabaseType == vxDBT_PostgreSQL) {
    // One round trip, which tells whether there was a row and, with
    // Unchecked, whether the node still stands at its key (nothing is
    // changed where it does not). The row is changed only as this
    // statement's moment saw it (its xmin): one that another session
    // changed after that moment (the change waited for its lock) may have
    // been renamed, moved or marked by a user with it, which the moment
    // does not show. The statement then runs again: its new moment sees the
    // row as the other session left it and whether the node still stands
    // there. Only a node moved sends the write back to the walk; a race for
    // the row alone is another writer's change that came first, bounded by
    // the time-out a wait for the row has.
    const bool check = FoldsPathCheck(NodeId, Unchecked);
    const ustring with = check ? StandingPath(Unchecked, NodeId, params) + u", " : ustring(u"WITH ");
    const ustring statement =
        with + u"found AS (SELECT ID, xmin AS SEEN, " + (due.empty() ? ustring(u"TRUE") : due) + u" AS DUE FROM " +
        CfgTabName + condition + (check ? u" AND EXISTS (SELECT 1 FROM STANDS)" : u"") + u"), written AS (UPDATE " +
        CfgTabName + u" W SET " + sets +
        u" FROM found F WHERE W.ID = F.ID AND F.DUE AND W.xmin = F.SEEN RETURNING W.ID) SELECT COUNT(*), "
        u"COUNT(*) FILTER (WHERE DUE) - (SELECT COUNT(*) FROM written)" +
        (check ? u", (SELECT COUNT(*) FROM STANDS)" : u"") + u" FROM found";
    // Without a command time-out, as long as a lock wait has.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(timeout > 0 ? timeout
                                                           : vxData::ConnectionWaitSeconds(ADOConnection->ConnectionTimeout));
    for (;;) {
      const vxData::TDataResult found = session.Query(statement, params, timeout);
      if (check && found.Rows.at(0).at(2).AsInt64() == 0) NodeMoved(Unchecked, Unchecked);
      if (found.Rows.at(0).at(1).AsInt64() == 0) return found.Rows.at(0).at(0).AsInt64() > 0;
      if (std::chrono::steady_clock::now() >= deadline)
        throw Exception(u"the configuration value " + Name + u" was changed by other writers while it was written");
    }
  }
  // SQLite: the write's transaction keeps every other writer out (WriteBelow).
  FoldsPathCheck(NodeId, Unchecked);
  if (session.Execute(u"UPDATE " + CfgTabName + u" SET " + sets + condition + (due.empty() ? u"" : u" AND " + due),
                      params, timeout) > 0)
    return true;
  // None changed: a row that holds the value already (or a user's), or none.
  return !session.Query(u"SELECT ID FROM " + CfgTabName + condition, params, timeout).Rows.empty();
}

void TvxConfigManager::DeleteProperties(const TIdType& NodeId, const ustring& Unchecked) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  vxData::TDataParams params{{u"PARENTID", Variant(NodeId.WideStr())}, {u"TREEDATATYPE", Variant(TreeType)}};
  const ustring remove =
      u"DELETE FROM " + CfgTabName + u" WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :TREEDATATYPE)";
  vxData::TDataConnection& session = ADOConnection->Session();
  const int32_t timeout = ADODataSet->CommandTimeout;
  if (!FoldsPathCheck(NodeId, Unchecked)) {
    session.Execute(remove, params, timeout);
    return;
  }
  // A node id from the cache: nothing is removed where the node no longer
  // stands at its key.
  const vxData::TDataResult result =
      session.Query(StandingPath(Unchecked, NodeId, params) + u", removed AS (" + remove +
                        u" AND EXISTS (SELECT 1 FROM STANDS)) SELECT COUNT(*) FROM STANDS",
                    params, timeout);
  if (result.Rows.at(0).at(0).AsInt64() == 0) NodeMoved(Unchecked, Unchecked);
}

void TvxConfigManager::WriteProperty(const TIdType& NodeId, const ustring& Unchecked, const ustring& Name,
                                     const ustring& TypeText, const ustring& Text,
                                     const std::optional<ustring>& KeepType, const TChangeMark& Mark, bool KeepUsers) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  // A row that another writer inserts after the change found none is changed
  // on the next round; one that goes again before that, on the round after.
  // On SQLite the node's place is checked once (a statement of its own; the
  // write's transaction keeps other writers out): a later round goes below
  // the same node. On PostgreSQL each round's change checks it again, at no
  // cost, since a round that loses the row's race runs again in a new moment.
  for (int round = 0; round < 3; ++round) {
    const ustring check = round == 0 || DatabaseType == vxDBT_PostgreSQL ? Unchecked : ustring();
    if (UpdateProperty(NodeId, check, Name, TypeText, Text, KeepType, Mark, KeepUsers))
      return;
    if (RowInserted(InsertRow(TvxTools::CreateId(), NodeId, Name, TypeText, Text, Mark), Name)) return;
  }
  throw Exception(u"the configuration value " + Name + u" was made and removed by other writers while it was written");
}

void TvxConfigManager::WriteValueBelow(const ustring& Key, bool CheckInWrite,
                                       const std::function<void(const TIdType&, const ustring&)>& Work) {
  if (DatabaseType != vxDBT_SQLite) return WriteBelow(Key, CheckInWrite, Work);
  // SQLite: the walk and the write in one transaction, which keeps every
  // other writer out from its start, so the write lands below the node
  // that stands at the key then (not below one that another connection
  // renamed while the write waited for its turn).
  InTransaction([&] { WriteBelow(Key, CheckInWrite, Work); });
}

bool TvxConfigManager::SetConfigValue(const ustring& Key, const ustring& VarName, const Variant& Value) {
  return SetConfigValueKeeping(Key, VarName, Value, false);
}

bool TvxConfigManager::SetConfigValueKeeping(const ustring& Key, const ustring& VarName, const Variant& Value,
                                             bool KeepUserContent) {
  return Guarded(false, [&] {
    // A value without a stored form or a place fails before any node is made.
    const ustring text = StoredText(Value);
    const ustring name = TrimName(VarName);
    RefuseHomelessValue(Key, name, text);
    // A check that fails fails the write: it never reads as "not changed".
    if (KeepUserContent && ChangedByUser(Key, name)) return true;
    const ustring typeText = StoredTypeName(Value);
    // Without a name only the node is made, and NodeForWrite checks a cached
    // node first.
    WriteValueBelow(Key, !name.empty(), [&](const TIdType& NodeId, const ustring& Unchecked) {
      // Compared with the text that would be written, so an unchanged value
      // (a double, a date) is not written again.
      if (!IsTIdStringEmpty(NodeId) && !name.empty())
        WriteProperty(NodeId, Unchecked, name, typeText, text, typeText, ChangeMark(), KeepUserContent);
    });
    Message = ustring();
    return true;
  });
}

bool TvxConfigManager::SetConfigValue(const ustring& Key, const ustring& VarName, const Variant& Value,
                                      const TDataTypeStr& DataType, const ustring& User, TDateTime Date,
                                      bool ForceTrackChanges) {
  return SetTypedValue(Key, VarName, Value, DataType, User, Date, ForceTrackChanges, false);
}

bool TvxConfigManager::SetTypedValue(const ustring& Key, const ustring& VarName, const Variant& Value,
                                     const TDataTypeStr& DataType, const ustring& User, TDateTime Date,
                                     bool ForceTrackChanges, bool KeepUserContent) {
  return Guarded(false, [&] {
    const ustring given = DataType.WideStr();
    // A value without a stored form or a place fails before any node is made.
    const ustring text = StoredText(Value);
    if (IsBytes(Value) && !given.empty() && TrimKey(UpperStrW(given)) != BinaryType)
      throw Exception(u"binary content is stored with the type BINARY, not " + given);
    const ustring name = TrimName(VarName);
    RefuseHomelessValue(Key, name, text);
    if (KeepUserContent && ChangedByUser(Key, name)) return true;
    WriteValueBelow(Key, !name.empty(), [&](const TIdType& NodeId, const ustring& Unchecked) {
      if (!IsTIdStringEmpty(NodeId) && !name.empty())
        WriteProperty(NodeId, Unchecked, name, StoredTypeName(Value, given), text, UnchangedType(given),
                      ChangeMark(User, Date, ForceTrackChanges), KeepUserContent);
    });
    Message = ustring();
    return true;
  });
}

bool TvxConfigManager::SetConfigValue(const ustring& Key, const ustring& VarName, const Variant& Value,
                                      const TDataTypeStr& DataType) {
  return SetConfigValue(Key, VarName, Value, DataType, Username.Get(), vxRuntime::Now(), false);
}

bool TvxConfigManager::SetConfigValue(const ustring& Key, const ustring& VarName, const Variant& Value,
                                      const TDataTypeStr& DataType, bool KeepUserContent) {
  return SetTypedValue(Key, VarName, Value, DataType, Username.Get(), vxRuntime::Now(), false, KeepUserContent);
}

Variant TvxConfigManager::GetConfigValue(const ustring& Key, const ustring& VarName, const Variant& Default,
                                         bool Create) {
  return Guarded(Variant(), [&] {
    const ustring name = TrimName(VarName);
    Variant result = Default;
    const auto read = [&](const TIdType& NodeId) {
      result = Default;
      if (IsTIdStringEmpty(NodeId)) return;
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      auto find = [&] {
        OpenDataSet(u"SELECT KEYVALUE, DATATYPE FROM " + CfgTabName + u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID",
                    {{u"KEYNAME", Variant(name)}, {u"PARENTID", Variant(NodeId.WideStr())}});
        if (ADODataSet->Eof()) return false;
        result = TvxTypes::StrToVarExt(ADODataSet->FieldByName(u"KEYVALUE").AsString(),
                                       ADODataSet->FieldByName(u"DATATYPE").AsString());
        return true;
      };
      // A nameless property is never made. One made by another writer
      // meanwhile holds the value to read.
      const bool found = find();
      ADODataSet->Close();
      if (found || !Create || name.empty()) return;
      if (RowInserted(InsertRow(TvxTools::CreateId(), NodeId, name, StoredTypeName(Default), StoredText(Default),
                                ChangeMark()),
                      name))
        return;
      if (!find())
        throw Exception(u"the configuration value " + name + u" was made and removed by another writer meanwhile");
      ADODataSet->Close();
    };
    // A key without "/" names its node by id: a node that is not made.
    if (Create && Key.find(u'/') != ustring::npos) {
      WriteBelow(Key, false, [&](const TIdType& NodeId, const ustring&) { read(NodeId); });
    } else {
      try {
        read(NodeIdOf(Key, Create));
      } catch (const ENodeGone&) {
        result = Default;  // the node went, with its values
      }
    }
    Message = ustring();
    return result;
  });
}

Variant TvxConfigManager::GetConfigValueById(const TIdType& Id, const Variant& Default, bool Raw) {
  return Guarded(Variant(), [&] {
    std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
    OpenDataSet(u"SELECT KEYVALUE, DATATYPE FROM " + CfgTabName + u" WHERE ID = :ID", {{u"ID", Variant(Id.WideStr())}});
    Variant result = Default;
    if (!ADODataSet->Eof()) {
      const ustring text = ADODataSet->FieldByName(u"KEYVALUE").AsString();
      result = Raw ? Variant(text) : TvxTypes::StrToVarExt(text, ADODataSet->FieldByName(u"DATATYPE").AsString());
    }
    ADODataSet->Close();
    Message = ustring();
    return result;
  });
}

bool TvxConfigManager::ConfigValueExists(const ustring& Key, const ustring& VarName) {
  return Guarded(false, [&] {
    const ustring name = TrimName(VarName);
    const TIdType nodeId = NodeIdOf(Key, false);
    bool exists = false;
    if (!IsTIdStringEmpty(nodeId)) {
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      OpenDataSet(u"SELECT ID FROM " + CfgTabName + u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID",
                  {{u"KEYNAME", Variant(name)}, {u"PARENTID", Variant(nodeId.WideStr())}});
      exists = !ADODataSet->Eof();
      ADODataSet->Close();
    }
    Message = ustring();
    return exists;
  });
}

bool TvxConfigManager::ConfigValueChangedByUser(const ustring& Key, const ustring& VarName) {
  return Guarded(false, [&] {
    const bool changed = ChangedByUser(Key, TrimName(VarName));
    Message = ustring();
    return changed;
  });
}

bool TvxConfigManager::ChangedByUser(const ustring& Key, const ustring& Name) {
  if (Layout() == TST_V1) return false;
  // A keeping write follows this answer: it names the node at the key now.
  const TIdType nodeId = NodeIdOf(Key, false, true);
  if (IsTIdStringEmpty(nodeId)) return false;
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  OpenDataSet(u"SELECT CHANGEUSER FROM " + CfgTabName + u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID",
              {{u"KEYNAME", Variant(Name)}, {u"PARENTID", Variant(nodeId.WideStr())}});
  const bool changed = !ADODataSet->Eof() && !ADODataSet->FieldByName(u"CHANGEUSER").AsString().empty();
  ADODataSet->Close();
  return changed;
}
