// Property lists: the properties of a node (typed, raw or names only, with
// a name prefix), of a subtree, the numbered sub-properties, the writing of
// a list back, the by-name helpers on a list in memory, and the context help.
//
// A name prefix is matched as written (letter case counts, "%" and "_" are
// characters like any other): the database narrows the rows with LIKE and
// each name is then compared here, so both databases list the same.
#include <algorithm>
#include <unordered_map>

#include "configstore/internal/vxConfigManagerPatterns.h"
#include "configstore/vxConfigManager.h"
#include "core/vxConversion.h"
#include "core/vxStringsCheck.h"
#include "core/vxToolsEvo2.h"
#include "core/vxToolsSystem.h"
#include "core/vxTypesValues.h"
#include "platform/time/vxDateUtils.h"

namespace {

// The DATATYPE of a node row: every property statement below leaves such rows out, so a node's
// child nodes never show up as its properties.
constexpr char16_t TreeType[] = u"TREE";
// Rows of this type are left out only when values are read without binaries.
constexpr char16_t BinaryType[] = u"BINARY";

// The number a name or sub-name spells, kept in SORTLN to sort numbered properties by their number
// rather than their text.
uint32_t NumberOf(const ustring& Text) { return static_cast<uint32_t>(TvxConversion::StrToInt(Text, 0)); }

// The type name stored in DataType for entries made in memory, taken from the Variant's VarType.
TDataTypeStr TypeNameOf(const Variant& Value) {
  return TDataTypeStr(std::u16string_view(TvxTypes::GetVarTypeStr(Value.VarType())));
}

}  // namespace

// Builds the SELECT for one node's properties. Binary rows are dropped only when values are read
// and binaries are not wanted; a read of names only lists them, as it fetches no value. Layout
// TST_V2 adds the dimension and change columns, which the reader copies into Dimension, User and
// Changed.
ustring TvxConfigManager::NodePropertiesStatement(TTableStructureType Layout, bool WithValues, bool WithBinaries,
                                                  const ustring& Table) {
  const ustring all = u" WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE) AND KEYNAME LIKE :NAMEPREFIX "
                      u"ORDER BY KEYNAME";
  const ustring noBinaries = u" WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :DATATYPE) AND "
                             u"NOT(DATATYPE = :BINDATATYPE) AND KEYNAME LIKE :NAMEPREFIX ORDER BY KEYNAME";
  const ustring condition = WithValues && !WithBinaries ? noBinaries : all;
  if (Layout == TST_V2)
    return (WithValues ? u"SELECT ID,DATATYPE,KEYNAME,KEYVALUE,DIMENSION,CHANGEUSER,CHANGEDATE FROM "
                       : u"SELECT ID,DATATYPE,KEYNAME,DIMENSION,CHANGEUSER,CHANGEDATE FROM ") +
           Table + condition;
  return (WithValues ? u"SELECT ID,DATATYPE,KEYNAME,KEYVALUE FROM " : u"SELECT ID,DATATYPE,KEYNAME FROM ") + Table +
         condition;
}

// Reads the properties of the node at Key into Properties. A node that is missing and may not be
// made gives true with no entries read; one that should have been made but was not gives false.
// Rows come back from the database filtered by a LIKE pattern and are then checked against the
// prefix here.
bool TvxConfigManager::GetNodeProperties(const ustring& Key, TProperties& Properties, bool WithValues, bool Raw,
                                         bool CanCreate, const ustring& PropertyPrefix,
                                         const std::string& /*ValueSeparator*/, bool ExtendList, bool WithBinaries,
                                         bool AllowDuplicates) {
  return Guarded(false, [&] {
    Message = ustring();
    // With ExtendList the caller's entries stay and this read's are merged in or added after them.
    if (!ExtendList) Properties.clear();
    const ustring path = Convert2VisKey(Key);
    const TIdType nodeId = GetParentTreeId(path, CanCreate, false);
    if (IsTIdStringEmpty(nodeId)) return !CanCreate;

    const TTableStructureType layout = Layout();
    std::vector<std::pair<ustring, TProperty>> read;
    {
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      const ustring sql = NodePropertiesStatement(layout, WithValues, WithBinaries, CfgTabName);
      // The data set may still be open from an earlier read, and its text and parameters can only
      // be set once it is closed.
      ADODataSet->Close();
      ADODataSet->SetCommandText(sql);
      TParameters& params = ADODataSet->Parameters();
      params.ParamByName(u"PARENTID").Value = Variant(nodeId.WideStr());
      params.ParamByName(u"DATATYPE").Value = Variant(TreeType);
      params.ParamByName(u"NAMEPREFIX").Value = Variant(vxConfigPatterns::PrefixLikePattern(PropertyPrefix));
      // BINDATATYPE exists only in the statement that drops binaries, so the lookup may find
      // nothing.
      if (TParameter* binaries = params.FindParam(u"BINDATATYPE")) binaries->Value = Variant(BinaryType);
      ADODataSet->Open();
      // The fields are looked up once, before the loop; the value, V2 and change fields stay null
      // when the statement does not select them.
      TField& id = ADODataSet->FieldByName(u"ID");
      TField& dataType = ADODataSet->FieldByName(u"DATATYPE");
      TField& keyName = ADODataSet->FieldByName(u"KEYNAME");
      TField* keyValue = WithValues ? &ADODataSet->FieldByName(u"KEYVALUE") : nullptr;
      const bool v2 = layout == TST_V2;
      TField* dimension = v2 ? &ADODataSet->FieldByName(u"DIMENSION") : nullptr;
      TField* changeUser = v2 ? &ADODataSet->FieldByName(u"CHANGEUSER") : nullptr;
      TField* changeDate = v2 ? &ADODataSet->FieldByName(u"CHANGEDATE") : nullptr;
      for (; !ADODataSet->Eof(); ADODataSet->Next()) {
        ustring stored = keyName.AsString();
        if (!vxConfigPatterns::BeginsWith(stored, PropertyPrefix)) continue;
        TProperty p;
        p.Name = TrimName(stored);
        // SORTL is the upper-case name that the by-name lookups compare, so those lookups ignore
        // letter case.
        p.SORTL = UpperStrW(p.Name);
        p.SORTLN = NumberOf(p.Name);
        p.Id = TIdType(std::u16string_view(TrimKey(id.AsString())));
        const ustring typeText = TrimKey(dataType.AsString());
        p.DataType = TDataTypeStr(std::u16string_view(typeText));
        p.Path = path;
        if (v2) {
          p.User = TrimName(changeUser->AsString());
          p.Changed = changeDate->AsDateTime();
          p.Dimension = TrimName(dimension->AsString());
        }
        // With no value column the value is Null; Raw keeps the stored text; otherwise the text is
        // converted by the row's type name.
        if (!keyValue)
          p.Value = Variant::Null();
        else if (Raw)
          p.Value = Variant(keyValue->AsString());
        else
          p.Value = TvxTypes::StrToVarExt(keyValue->AsString(), typeText);
        // The untrimmed stored name goes with the entry, as the sort below orders by it.
        read.emplace_back(std::move(stored), std::move(p));
      }
      ADODataSet->Close();
    }
    // In the order of the stored names' code units, whatever the collation.
    auto byName = [](const auto& a, const auto& b) { return a.first < b.first; };
    // ORDER BY follows the database's collation; when that already gave code-unit order the sort
    // is skipped, and a stable sort keeps equal names in the order read.
    if (!std::is_sorted(read.begin(), read.end(), byName)) std::stable_sort(read.begin(), read.end(), byName);

    Properties.reserve(Properties.size() + read.size());
    // An entry whose trimmed name is already listed replaces that entry in place; a new name is
    // added at the end. Example: list [A, B], read [B, C] gives [A, B (new), C]. Names are
    // compared with case, so "a" and "A" both stay.
    if (ExtendList && !AllowDuplicates) {
      // The first entry of each name, the entries of this read included.
      std::unordered_map<ustring, size_t> first;
      // emplace keeps the first index when the caller's list already holds a name twice.
      for (size_t i = 0; i < Properties.size(); ++i) first.emplace(Properties[i].Name, i);
      for (auto& entry : read) {
        const auto found = first.find(entry.second.Name);
        if (found != first.end()) {
          Properties[found->second] = std::move(entry.second);
        } else {
          first.emplace(entry.second.Name, Properties.size());
          Properties.push_back(std::move(entry.second));
        }
      }
    } else {
      for (auto& entry : read) Properties.push_back(std::move(entry.second));
    }
    Message = ustring();
    return true;
  });
}

// Reads every node below Key and appends each node's properties, binaries and duplicate names
// included, to Properties. Returns true whatever the single reads gave.
bool TvxConfigManager::GetRecursiveNodeProperties(const ustring& Key, TProperties& Properties, bool WithValues,
                                                  bool AddRelativePaths) {
  TConfigNodes nodes;
  GetRecursiveChildNodes(Key, nodes, true, true, true);
  // Where this read's entries begin in the caller's list.
  const size_t from = Properties.size();
  for (const TConfigNode& node : nodes)
    GetNodeProperties(node.Key, Properties, WithValues, false, true, u"", "", true, true, true);
  if (AddRelativePaths) {
    // Only the entries of this read: those the caller's list held belong to
    // other keys.
    const size_t cut = Convert2VisKey(Key).size();
    // Each Path loses as many leading characters as the converted key has: with "/a" (2), "/a/b"
    // becomes "/b".
    for (size_t i = from; i < Properties.size(); ++i) Properties[i].Path.erase(0, cut);
  }
  return true;
}

// Keeps the properties whose names go on past PropertyPrefix. A space or underscore right after
// the prefix is skipped and any non-empty rest counts; with no separator the rest must pass
// IsNumeric. Example with prefix "Col": "Col_Width" gives "Width", "Col12" gives "12", "Color" is
// dropped. Properties is replaced only when the read succeeds.
bool TvxConfigManager::GetNodeSubProperties(const ustring& Key, TProperties& Properties, const ustring& PropertyPrefix,
                                            bool WithValues, bool NumSort) {
  return Reported(false, [&] {
    TProperties all;
    if (!GetNodeProperties(Key, all, WithValues, false, false, PropertyPrefix, "", false, true, false)) return false;
    TProperties kept;
    for (TProperty& p : all) {
      if (p.Name.size() <= PropertyPrefix.size()) continue;
      const char16_t c = p.Name[PropertyPrefix.size()];
      const bool separated = c == u' ' || c == u'_';
      const ustring rest = TrimName(p.Name.substr(PropertyPrefix.size() + (separated ? 1 : 0)));
      const bool qualifies =
          PropertyPrefix.empty() || (!rest.empty() && (separated || TvxStrings::IsNumeric(rest, false, false)));
      if (!qualifies) continue;
      p.SubName = rest;
      p.SORTLN = NumberOf(rest);
      kept.push_back(std::move(p));
    }
    // Sorted by number only when some sub-name has one. Example: [Col10, Col2, Col_X] in name
    // order have SORTLN 10, 2 and 0, giving [Col_X, Col2, Col10].
    if (NumSort && kept.size() > 1 &&
        std::any_of(kept.begin(), kept.end(), [](const TProperty& p) { return p.SORTLN != 0; }))
      std::stable_sort(kept.begin(), kept.end(), [](const TProperty& a, const TProperty& b) { return a.SORTLN < b.SORTLN; });
    Properties = std::move(kept);
    return true;
  });
}

// Writes each property with SetConfigValue, one call per property, calling CallBack with its node
// and name before each write.
bool TvxConfigManager::SaveNodeProperties(const ustring& Key, TProperties& Properties, bool ForceDataType,
                                          bool UsePropertyPath, const TProgressCallBackProc& CallBack) {
  return Reported(false, [&] {
    Message = ustring();
    const ustring key = Convert2VisKey(Key);
    for (const TProperty& p : Properties) {
      // With UsePropertyPath the entry's Path goes after the key, so paths cut by
      // GetRecursiveNodeProperties return to their nodes: key "/a" and Path "/b" give "/a/b".
      const ustring node = !UsePropertyPath ? key : key.empty() ? p.Path : key + p.Path;
      if (CallBack) CallBack(node + u"/" + p.Name);
      if (ForceDataType)
        SetConfigValue(node, p.Name, p.Value, p.DataType);
      else
        SetConfigValue(node, p.Name, p.Value);
    }
    return true;
  });
}

// The index of the first entry whose SORTL equals Name in upper case, or -1 when none does.
int32_t TvxConfigManager::GetPropertyIdByName(const ustring& Name, const TProperties& Properties) {
  const ustring upper = UpperStrW(Name);
  for (size_t i = 0; i < Properties.size(); ++i)
    if (Properties[i].SORTL == upper) return static_cast<int32_t>(i);
  return -1;
}

// The value of the named entry, or Default. With Extend, a missing name is added with a fresh id,
// Default's type name, the current user and the current time.
Variant TvxConfigManager::GetPropertyValueByName(const ustring& Name, const Variant& Default, TProperties& Properties,
                                                 bool Extend) {
  const int32_t index = GetPropertyIdByName(Name, Properties);
  if (index >= 0) return Properties[static_cast<size_t>(index)].Value;
  if (Extend) {
    TProperty p;
    p.Id = TvxTools::CreateId();
    p.Name = Name;
    p.SORTL = UpperStrW(Name);
    p.SORTLN = NumberOf(p.SORTL);
    p.Value = Default;
    p.DataType = TypeNameOf(Default);
    p.User = Username.Get();
    p.Changed = vxRuntime::Now();
    Properties.push_back(std::move(p));
  }
  return Default;
}

// Looks in Properties, then in DefaultProperties, then falls back to Default.
Variant TvxConfigManager::GetPropertyValueByName(const ustring& Name, const Variant& Default,
                                                 const TProperties& Properties, const TProperties& DefaultProperties) {
  int32_t index = GetPropertyIdByName(Name, Properties);
  if (index >= 0) return Properties[static_cast<size_t>(index)].Value;
  index = GetPropertyIdByName(Name, DefaultProperties);
  if (index >= 0) return DefaultProperties[static_cast<size_t>(index)].Value;
  return Default;
}

// Sets the named entry, or a new one added at the end, to Value. Returns true when the name was
// already there; the stored Name takes the spelling given here.
bool TvxConfigManager::SetPropertyValueByName(const ustring& Name, const ustring& SubName, const Variant& Value,
                                              TProperties& Properties) {
  const int32_t index = GetPropertyIdByName(Name, Properties);
  const bool found = index >= 0;
  if (!found) Properties.emplace_back();
  TProperty& p = found ? Properties[static_cast<size_t>(index)] : Properties.back();
  p.Name = Name;
  p.SubName = SubName;
  p.SORTL = UpperStrW(Name);
  p.Value = Value;
  p.DataType = TypeNameOf(Value);
  p.User = Username.Get();
  p.Changed = vxRuntime::Now();
  return found;
}

bool TvxConfigManager::SetPropertyValueByName(const ustring& Name, const Variant& Value, TProperties& Properties) {
  return SetPropertyValueByName(Name, u"", Value, Properties);
}

// Only the first entry that matches is removed.
bool TvxConfigManager::DeletePropertyValueByName(const ustring& Name, TProperties& Properties) {
  const int32_t index = GetPropertyIdByName(Name, Properties);
  if (index < 0) return false;
  Properties.erase(Properties.begin() + index);
  return true;
}

// Looks up Key as a value name, first under the system context-help node and then under the
// customer one. CHArea tells which of the two answered. Any Exception gives false, with its text
// in Message.
bool TvxConfigManager::Check4ContextHelp(const ustring& Key, ustring& HelpBuffer, TContextHelpArea& CHArea) {
  CHArea = CH_None;
  try {
    LoadClassNodeIds(false);
    auto read = [&](const TIdType& Node) {
      // The class node's id is passed as the key; an empty or Null value reads as no help.
      const Variant text = GetConfigValue(Node.WideStr(), Key, Variant(u""), false);
      return text.IsEmpty() || text.IsNull() ? ustring() : text.AsString();
    };
    HelpBuffer = read(KId_ClassesContextHelpSys.Get());
    if (!HelpBuffer.empty()) {
      CHArea = CH_System;
    } else {
      HelpBuffer = read(KId_ClassesContextHelpCus.Get());
      if (!HelpBuffer.empty()) CHArea = CH_Customer;
    }
    return !HelpBuffer.empty();
  } catch (const Exception& e) {
    Message = e.Message();
    HelpBuffer.clear();
    return false;
  }
}
