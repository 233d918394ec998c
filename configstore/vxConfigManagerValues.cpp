// Single property values: writing (plain, keeping a user's change, with a
// type name of the caller's and the change given), reading (by key or by row
// id), and the two tests on a property.
//
// A value is stored as its typed text (TvxTypes::VarToStrExt: a text as it
// is, numbers and dates in one fixed form whatever the locale) with its type
// name, so it reads back as the same kind on every database. Binary content
// (bytes) is stored as its base64 text with the type "BINARY", the form the
// export, the import and the package records give every binary value.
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

TIdType TvxConfigManager::NodeIdOf(const ustring& Key, bool Create) {
  if (Key.find(u'/') != ustring::npos) return GetParentTreeId(Key, Create, false);
  return TIdType(std::u16string_view(Key).substr(0, TIdType::Capacity));
}

bool TvxConfigManager::InsertRow(const TIdType& Id, const TIdType& ParentId, const ustring& Name,
                                 const ustring& TypeText, const ustring& Text, const TChangeMark& Mark) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  ustring columns = u"ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE", values = u":ID, :PARENTID, :KEYNAME, :DATATYPE, :KEYVALUE";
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
  return ADOConnection->Session().Execute(u"INSERT INTO " + CfgTabName + u" (" + columns + u") VALUES (" + values +
                                              u") ON CONFLICT DO NOTHING",
                                          params, ADODataSet->CommandTimeout) == 1;
}

bool TvxConfigManager::UpdateProperty(const TIdType& NodeId, const ustring& Name, const ustring& TypeText,
                                      const ustring& Text, const std::optional<ustring>& KeepType,
                                      const TChangeMark& Mark) {
  const ustring condition = u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID AND NOT DATATYPE = :TREEDATATYPE";
  if (DatabaseType == vxDBT_PostgreSQL) {
    // One round trip: the row looked for and changed by one statement, which
    // tells whether there was one. (A row changed or removed by another
    // writer meanwhile is as if that writer came after this one.)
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
    ustring changed;
    if (KeepType) {
      // A missing text reads as an empty one.
      changed = u" AND NOT (COALESCE(KEYVALUE, '') = :KEYVALUE AND DATATYPE = :KEEPTYPE)";
      params.push_back({u"KEEPTYPE", Variant(*KeepType)});
    }
    const vxData::TDataResult found = ADOConnection->Session().Query(
        u"WITH found AS (SELECT ID FROM " + CfgTabName + condition + u"), written AS (UPDATE " + CfgTabName +
            u" SET " + sets + u" WHERE ID IN (SELECT ID FROM found)" + changed +
            u" RETURNING ID) SELECT COUNT(*) FROM found",
        params, ADODataSet->CommandTimeout);
    return found.Rows.at(0).at(0).AsInt64() > 0;
  }
  // Columns by name (kept statements on PostgreSQL fail for "*" once the
  // table's columns change); the change columns for MarkRecord.
  OpenDataSet(u"SELECT ID, KEYNAME, DATATYPE, KEYVALUE" +
                  ustring(TableStructureType == TST_V2 ? u", CHANGEUSER, CHANGEDATE" : u"") + u" FROM " + CfgTabName +
                  condition,
              {{u"KEYNAME", Variant(Name)}, {u"PARENTID", Variant(NodeId.WideStr())}, {u"TREEDATATYPE", Variant(TreeType)}});
  const bool exists = !ADODataSet->Eof();
  if (exists && !(KeepType && ADODataSet->FieldByName(u"KEYVALUE").AsString() == Text &&
                  ADODataSet->FieldByName(u"DATATYPE").AsString() == *KeepType)) {
    ADODataSet->Edit();
    ADODataSet->FieldByName(u"KEYNAME").SetAsString(Name);
    ADODataSet->FieldByName(u"DATATYPE").SetAsString(TypeText);
    ADODataSet->FieldByName(u"KEYVALUE").SetAsString(Text);
    MarkRecord(*ADODataSet, Mark);
    ADODataSet->Post();
  }
  ADODataSet->Close();
  return exists;
}

void TvxConfigManager::WriteProperty(const TIdType& NodeId, const ustring& Name, const ustring& TypeText,
                                     const ustring& Text, const std::optional<ustring>& KeepType,
                                     const TChangeMark& Mark) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  // A row that another writer inserts after the change found none is changed
  // on the next round; one that goes again before that, on the round after.
  for (int round = 0; round < 3; ++round) {
    if (UpdateProperty(NodeId, Name, TypeText, Text, KeepType, Mark)) return;
    if (InsertRow(TvxTools::CreateId(), NodeId, Name, TypeText, Text, Mark)) return;
  }
  throw Exception(u"the configuration value " + Name + u" was made and removed by other writers while it was written");
}

bool TvxConfigManager::SetConfigValue(const ustring& Key, const ustring& VarName, const Variant& Value) {
  return Guarded(false, [&] {
    // A value without a stored form or a place fails before any node is made.
    const ustring text = StoredText(Value);
    const ustring name = TrimName(VarName);
    RefuseHomelessValue(Key, name, text);
    const TIdType nodeId = GetParentTreeId(Key, true, false);
    const ustring typeText = StoredTypeName(Value);
    if (!IsTIdStringEmpty(nodeId) && !name.empty()) {
      // Compared with the text that would be written, so an unchanged value
      // (a double, a date) is not written again.
      WriteProperty(nodeId, name, typeText, text, typeText, ChangeMark());
    }
    Message = ustring();
    return true;
  });
}

bool TvxConfigManager::SetConfigValueKeeping(const ustring& Key, const ustring& VarName, const Variant& Value,
                                             bool KeepUserContent) {
  if (KeepUserContent && ConfigValueChangedByUser(Key, VarName)) return true;
  return SetConfigValue(Key, VarName, Value);
}

bool TvxConfigManager::SetConfigValue(const ustring& Key, const ustring& VarName, const Variant& Value,
                                      const TDataTypeStr& DataType, const ustring& User, TDateTime Date,
                                      bool ForceTrackChanges) {
  return Guarded(false, [&] {
    const ustring given = DataType.WideStr();
    // A value without a stored form or a place fails before any node is made.
    const ustring text = StoredText(Value);
    if (IsBytes(Value) && !given.empty() && TrimKey(UpperStrW(given)) != BinaryType)
      throw Exception(u"binary content is stored with the type BINARY, not " + given);
    const ustring name = TrimName(VarName);
    RefuseHomelessValue(Key, name, text);
    const TIdType nodeId = GetParentTreeId(Key, true, false);
    std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
    if (!IsTIdStringEmpty(nodeId) && !name.empty())
      WriteProperty(nodeId, name, StoredTypeName(Value, given), text, UnchangedType(given),
                    ChangeMark(User, Date, ForceTrackChanges));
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
  if (KeepUserContent && ConfigValueChangedByUser(Key, VarName)) return true;
  return SetConfigValue(Key, VarName, Value, DataType);
}

Variant TvxConfigManager::GetConfigValue(const ustring& Key, const ustring& VarName, const Variant& Default,
                                         bool Create) {
  return Guarded(Variant(), [&] {
    const ustring name = TrimName(VarName);
    const TIdType nodeId = NodeIdOf(Key, Create);
    Variant result = Default;
    if (!IsTIdStringEmpty(nodeId)) {
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      auto find = [&] {
        OpenDataSet(u"SELECT KEYVALUE, DATATYPE FROM " + CfgTabName + u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID",
                    {{u"KEYNAME", Variant(name)}, {u"PARENTID", Variant(nodeId.WideStr())}});
        if (ADODataSet->Eof()) return false;
        result = TvxTypes::StrToVarExt(ADODataSet->FieldByName(u"KEYVALUE").AsString(),
                                       ADODataSet->FieldByName(u"DATATYPE").AsString());
        return true;
      };
      // A nameless property is never made. One made by another writer
      // meanwhile holds the value to read.
      if (!find() && Create && !name.empty() &&
          !InsertRow(TvxTools::CreateId(), nodeId, name, StoredTypeName(Default), StoredText(Default), ChangeMark()) &&
          !find())
        throw Exception(u"the configuration value " + name + u" was made and removed by another writer meanwhile");
      ADODataSet->Close();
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
    const ustring name = TrimName(VarName);
    if (TableStructureType == TST_V1) return false;
    const TIdType nodeId = NodeIdOf(Key, false);
    bool changed = false;
    if (!IsTIdStringEmpty(nodeId)) {
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      OpenDataSet(u"SELECT CHANGEUSER FROM " + CfgTabName + u" WHERE KEYNAME = :KEYNAME AND PARENTID = :PARENTID",
                  {{u"KEYNAME", Variant(name)}, {u"PARENTID", Variant(nodeId.WideStr())}});
      changed = !ADODataSet->Eof() && !ADODataSet->FieldByName(u"CHANGEUSER").AsString().empty();
      ADODataSet->Close();
    }
    Message = ustring();
    return changed;
  });
}
