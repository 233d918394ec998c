// The export: a node of the store, with or without its subtree, written as an
// export document (plain, or a package, or added to a package file), leaving
// out the excluded properties, writing the store's export defaults in place
// of values, dropping the editing state of scripts and locking scripts on
// request (in the file only). The document is written beside its place and
// renamed into it, so the old file stays until the new one is complete.
//
// A subtree passes from the database's result into the file as it is read:
// the store gives its rows in the document's order (depth first, names in
// order), and the walk keeps no more than the path to the row at hand and
// the properties of one node. Where the database's order of two names is
// not their code units' (a name beyond U+FFFF beside one from U+E000 on),
// or the database gives no such order, the subtree is read whole and put in
// order in memory.
#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "configstore/vxConfigManager.h"
#include "core/vxFilesContent.h"
#include "core/vxFilesPaths.h"
#include "core/vxMD5.h"
#include "core/vxToolsEvo2.h"
#include "core/vxToolsSystem.h"
#include "core/vxTypesValues.h"
#include "foundation/internal/vxScriptTools.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxRuntime.h"
#include "platform/files/vxFileHandle.h"
#include "platform/files/vxFileSystem.h"
#include "platform/time/vxDateUtils.h"

namespace {

constexpr char16_t ExclusionsNode[] = u"/varlo/Classes/Behaviour/Export/Exclusions";
constexpr char16_t DefaultsNode[] = u"/varlo/Classes/Behaviour/Export/Defaults";
// Script nodes, by their prepared keys upper-cased.
constexpr char16_t ScriptsKey[] = u"VARLO/SCRIPTS/";
constexpr char16_t ScriptsPath[] = u"/VARLO/SCRIPTS";

// The editing state of a script, which stays in the store.
constexpr const char16_t* ScriptEditingState[] = {u"ScriptBackup", u"LockDate", u"LockUser", u"Markers"};

// The document element and the Content element stand above the exported
// node's element; deeper nodes would make a file that no import can read.
constexpr size_t MaxNodeDepth = TXMLDocument::MaxDepth - 2;

// The rows of an exported subtree as a tree: each node's properties and
// child nodes, in the order of their stored names' code units.
class TExportTree {
 public:
  using TRow = TvxConfigManager::TSubtreeRow;
  struct TNode {
    const TRow* Row = nullptr;  // nullptr for the exported node
    std::vector<const TRow*> Properties;
    std::vector<size_t> Children;
  };

  TExportTree(const ustring& RootId, const std::vector<TRow>& Rows) : FRootId(RootId) {
    FNodes.emplace_back();
    std::unordered_map<std::u16string_view, size_t> byId;
    byId.emplace(FRootId, 0);
    for (const TRow& row : Rows)
      if (IsNode(row) && byId.emplace(row.Id, FNodes.size()).second) FNodes.push_back({&row, {}, {}});
    for (const TRow& row : Rows) {
      const auto parent = byId.find(row.ParentId);
      if (parent == byId.end()) continue;
      TNode& node = FNodes[parent->second];
      if (!IsNode(row)) {
        node.Properties.push_back(&row);
      } else if (const size_t child = byId.at(row.Id); FNodes[child].Row == &row) {
        node.Children.push_back(child);
      }
    }
    const auto byName = [](const TRow* a, const TRow* b) { return a->Name < b->Name; };
    for (TNode& node : FNodes) {
      if (!std::is_sorted(node.Properties.begin(), node.Properties.end(), byName))
        std::stable_sort(node.Properties.begin(), node.Properties.end(), byName);
      const auto childByName = [&](size_t a, size_t b) { return FNodes[a].Row->Name < FNodes[b].Row->Name; };
      if (!std::is_sorted(node.Children.begin(), node.Children.end(), childByName))
        std::stable_sort(node.Children.begin(), node.Children.end(), childByName);
    }
  }

  const TNode& Node(size_t Index) const { return FNodes[Index]; }

 private:
  // Only rows of exactly that type are nodes, as the subtree's recursion
  // takes them.
  static bool IsNode(const TRow& Row) { return Row.DataType == u"TREE"; }

  ustring FRootId;
  std::vector<TNode> FNodes;
};

// The database gave two names in another order than their code units'.
// The nodes named to the progress callback by then are those up to the
// one begun last in the order of code points, the database's: Named holds
// the names (UTF-8) of the path down to it.
struct TOtherOrder {
  std::vector<std::string> Named;
};

// Where a node lies from the last one named before (TOtherOrder::Named),
// in the walk's order by code points.
enum class TNamedPlace { Before, OnPath, After };

// One export: its switches and lists, and the walk over the nodes.
class TExporter {
 public:
  TExporter(TvxConfigManager& Store, vxExportDocument::TDocumentWriter& Writer, bool SubNodes,
            const TProgressCallBackProc& CallBack, const TStrings* ValidProperties, bool PWProtectScripts,
            const std::string& ScriptPassword)
      : FStore(Store),
        FWriter(Writer),
        FSubNodes(SubNodes),
        FCallBack(CallBack),
        FValidProperties(ValidProperties),
        FPWProtectScripts(PWProtectScripts),
        FScriptPassword(ScriptPassword) {}

  // Makes the nodes of the exclusions and the defaults where they are
  // missing (before the reads, which write nothing).
  static void MakeListNodes(TvxConfigManager& Store) {
    for (const char16_t* node : {ExclusionsNode, DefaultsNode})
      if (TvxConfigManager::IsTIdStringEmpty(Store.GetParentTreeId(node, true, false)))
        throw Exception(u"error loading export exclusions and defaults");
  }

  // Reads the exclusions and the defaults of the store (ReadDefaults
  // hands the rows of the defaults' node on as they come).
  using TRowText = TvxConfigManager::TSubtreeRowText;
  using TRowReading = std::function<void(const std::function<void(const TRowText&)>&)>;
  void LoadLists(const TRowReading& ReadDefaults) {
    TProperties exclusions;
    if (!FStore.GetNodeProperties(ExclusionsNode, exclusions, false, false, false, u"", "", false, true, false))
      throw Exception(u"error loading export exclusions");
    for (TProperty& entry : exclusions) FExclusions.insert(std::move(entry.SORTL));
    // Of names alike but for blanks and case, the first in the order of the
    // stored names' code units counts (the stored names of those taken).
    std::unordered_map<ustring, ustring> storedNames;
    ReadDefaults([&](const TRowText& Row) {
      if (Row.Node) return;
      ustring stored = Utf8ToWide(Row.Name);
      TProperty entry;
      entry.Name = TvxConfigManager::TrimName(stored);
      entry.SORTL = UpperStrW(entry.Name);
      const auto [name, added] = storedNames.emplace(entry.SORTL, stored);
      if (!added && !(stored < name->second)) return;
      name->second = std::move(stored);
      const ustring typeText = TvxConfigManager::TrimKey(Utf8ToWide(Row.DataType));
      entry.DataType = TDataTypeStr(std::u16string_view(typeText));
      // A binary value is kept as its UTF-8 text alone, as the row gives
      // it, which goes into the file a piece at a time.
      const bool binary = typeText == u"BINARY";
      if (!binary) entry.Value = TvxTypes::StrToVarExt(Utf8ToWide(Row.Value), typeText);
      if (binary) {
        FBinaryDefaults[entry.SORTL].assign(Row.Value);
      } else {
        FBinaryDefaults.erase(entry.SORTL);
      }
      FDefaults.insert_or_assign(entry.SORTL, std::move(entry));
    });
  }

  // Whether the node (prepared key) is left out with everything below it.
  bool Excluded(const ustring& Key) const { return Excluded(TvxConfigManager::Convert2VisKey(Key), ustring()); }

  // Writes the node Key (prepared) with what lies below it (as far as the
  // rows go) into the Content element begun last, its rows as the store
  // reads them in tree order (Read hands them to its argument one by one).
  // TOtherOrder when two names come in another order than their code
  // units'.
  void RunInTreeOrder(const ustring& Key, const TIdType& Id, const TRowReading& Read) {
    // The nodes from the exported one down to the one begun last. Each
    // holds no more than its own, so a deep subtree costs memory in
    // proportion to its depth: the keys of the path are one text, cut back
    // to a node's length when the walk leaves its subtree.
    struct TOpenNode {
      std::string Id;  // as the rows give it
      size_t KeyLength = 0;
      bool Skipped = false;
      // Its properties pass into the document as the rows give them (no
      // filter, exclusion, default or script touches them).
      bool Plain = false;
      // The names met last below it, to check the order.
      std::string LastProperty;
      std::string LastNode;
      bool HasNodes = false;
    };
    std::vector<TOpenNode> path(1);
    path[0].Id = WideToUtf8(TvxConfigManager::TrimKey(Id.WideStr()));
    path[0].KeyLength = Key.size();
    // The key of the node begun last, and its visible form.
    ustring key = Key;
    ustring visible = TvxConfigManager::Convert2VisKey(key);
    const ustring root = visible;
    if (FCallBack) FCallBack(visible);
    // The properties of the node begun last pass into the document as they
    // come, but a script's are held until they are all there (they are
    // changed as a whole).
    bool holding = IsScriptNode(key);
    path[0].Plain = !holding && PlainProperties(visible);
    std::vector<vxExportDocument::TDocumentProperty> properties;
    const auto writeProperties = [&] {
      if (properties.empty()) return;
      WriteProperties(key, visible, properties);
      properties.clear();
    };
    // A property row's texts in UTF-16, where they are needed.
    TExportTree::TRow wide;
    // Each open node's last child node is the next open node.
    const auto otherOrder = [&] {
      TOtherOrder order;
      for (size_t i = 0; i + 1 < path.size(); ++i) order.Named.push_back(path[i].LastNode);
      throw order;
    };
    Read([&](const TRowText& Row) {
      const size_t level = Row.Level;
      if (level == 0 || level > path.size() || path[level - 1].Id != Row.ParentId)
        throw Exception(u"the rows below configuration node " + root + u" came out of order");
      TOpenNode& parent = path[level - 1];
      if (Row.DataType != "TREE") {
        // A property: below the node begun last, before its child nodes.
        if (level != path.size() || parent.HasNodes || NameBefore(Row.Name, parent.LastProperty)) otherOrder();
        parent.LastProperty.assign(Row.Name);
        if (parent.Skipped) return;
        if (parent.Plain && WriteStoredProperty(Row)) return;
        if (!parent.Plain && !holding) {
          // Told by its name alone where a filter, an exclusion or a
          // default may touch it: the value is read only to be written.
          const TNamedProperty named = Named(Row, visible);
          if (named == TNamedProperty::Left || (named == TNamedProperty::AsStored && WriteStoredProperty(Row))) return;
          if (named == TNamedProperty::Replaced) {
            // Its value gives way to the default's.
            WriteRowProperty(Row, std::string_view(), visible);
            return;
          }
        }
        if (holding) {
          Widen(Row, wide);
          properties.push_back(DocumentProperty(wide));
        } else {
          WriteRowProperty(Row, Row.Value, visible);
        }
        return;
      }
      if (parent.HasNodes && NameBefore(Row.Name, parent.LastNode)) otherOrder();
      parent.HasNodes = true;
      parent.LastNode.assign(Row.Name);
      writeProperties();
      path.resize(level + 1);
      TOpenNode& node = path.back();
      node.Id.assign(Row.Id);
      node.LastProperty.clear();
      node.LastNode.clear();
      node.HasNodes = false;
      node.Skipped = path[level - 1].Skipped;
      if (node.Skipped) return;
      ustring name = TvxConfigManager::EncodeKeyPart(Utf8ToWide(Row.Name));
      key.resize(path[level - 1].KeyLength);
      key.append(name).append(1, u'/');
      node.KeyLength = key.size();
      visible = TvxConfigManager::Convert2VisKey(key);
      if (Excluded(visible, ustring())) {
        node.Skipped = true;
        return;
      }
      if (level > MaxNodeDepth)
        throw Exception(u"configuration node " + visible + u" lies more than " +
                        Utf8ToWide(std::to_string(MaxNodeDepth)) + u" levels below the exported node");
      if (FCallBack) FCallBack(visible);
      FWriter.BeginNode(level, name, FValidProperties != nullptr);
      holding = IsScriptNode(key);
      node.Plain = !holding && PlainProperties(visible);
    });
    writeProperties();
  }

  // Writes the node Key (prepared), whose rows Tree holds, with what lies
  // below it into the Content element begun last. Named: where a read in
  // tree order that met two names in another order came first, the nodes
  // it named to the progress callback (which are not named again).
  void Run(const ustring& Key, const TExportTree& Tree, const std::vector<std::string>* Named) {
    struct TPending {
      size_t Node;
      ustring Key;
      ustring Name;  // empty for the exported node itself
      size_t Depth;
      TNamedPlace Place;
    };
    std::vector<TPending> pending{{0, Key, ustring(), 0, Named ? TNamedPlace::OnPath : TNamedPlace::After}};
    while (!pending.empty()) {
      TPending node = std::move(pending.back());
      pending.pop_back();
      const ustring visible = TvxConfigManager::Convert2VisKey(node.Key);
      if (Excluded(visible, ustring())) continue;
      if (node.Depth > MaxNodeDepth)
        throw Exception(u"configuration node " + visible + u" lies more than " +
                        Utf8ToWide(std::to_string(MaxNodeDepth)) + u" levels below the exported node");
      // The path down to the node named last was named.
      if (FCallBack && node.Place == TNamedPlace::After) FCallBack(visible);
      // The exported node's own properties go into the Content element.
      if (node.Depth > 0) FWriter.BeginNode(node.Depth, node.Name, FValidProperties != nullptr);
      const TExportTree::TNode& entry = Tree.Node(node.Node);
      WriteProperties(node.Key, visible, entry.Properties);
      if (!FSubNodes) continue;
      for (auto child = entry.Children.rbegin(); child != entry.Children.rend(); ++child) {
        ustring name = TvxConfigManager::EncodeKeyPart(ustring(Tree.Node(*child).Row->Name));
        ustring key;
        key.reserve(node.Key.size() + name.size() + 1);
        key.append(node.Key).append(name).append(1, u'/');
        pending.push_back({*child, std::move(key), std::move(name), node.Depth + 1,
                           PlaceOf(node.Place, Named, node.Depth, Tree.Node(*child).Row->Name)});
      }
    }
  }

 private:
  // The place of a child node named Name of a node at Depth in Place.
  static TNamedPlace PlaceOf(TNamedPlace Place, const std::vector<std::string>* Named, size_t Depth,
                             const ustring& Name) {
    if (Place != TNamedPlace::OnPath) return Place;
    if (Depth == Named->size()) return TNamedPlace::After;  // below the node named last
    // UTF-8 bytes compare as code points.
    const int order = WideToUtf8(Name).compare((*Named)[Depth]);
    return order < 0 ? TNamedPlace::Before : order > 0 ? TNamedPlace::After : TNamedPlace::OnPath;
  }

  static bool IsScriptNode(const ustring& Key) { return UpperStrW(Key).starts_with(ScriptsKey); }

  // Whether the name A comes before B in the order of their UTF-16 code
  // units (UTF-8 names; ASCII ones compared as they are).
  static bool NameBefore(std::string_view A, std::string_view B) {
    const auto ascii = [](std::string_view Text) {
      return std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(A) && ascii(B)) return A < B;
    return Utf8ToWide(A) < Utf8ToWide(B);
  }

  // Whether no filter, exclusion or default can touch a property of the
  // node Visible (a script node's properties are changed besides).
  bool PlainProperties(const ustring& Visible) const {
    if (FValidProperties) return false;
    // A "Redirect" is excluded below ScriptsPath alone, whose first letter
    // only 'v' and 'V' upper-case to.
    if (Visible.size() > 1 && (Visible[1] == u'v' || Visible[1] == u'V') && Excluded(Visible, u"Redirect"))
      return false;
    if (FExclusions.empty() && FDefaults.empty()) return true;
    // Every path of a property of the node begins so.
    const ustring prefix = UpperStrW(Visible + u"/");
    const auto named = [&](const auto& Paths) {
      const auto first = Paths.lower_bound(prefix);
      return first != Paths.end() && PathOf(*first).starts_with(prefix);
    };
    return !named(FExclusions) && !named(FDefaults);
  }
  static const ustring& PathOf(const ustring& Path) { return Path; }
  static const ustring& PathOf(const std::pair<const ustring, TProperty>& Default) { return Default.first; }

  // What becomes of a property row of the node Visible by its name: left
  // out (by the property filter or an exclusion), its value replaced by a
  // default, or written as it is stored.
  enum class TNamedProperty { Left, Replaced, AsStored };
  TNamedProperty Named(const TRowText& Row, const ustring& Visible) {
    Utf8ToWide(Row.Name, FRowName);
    AssignTrimmed(FRowName, FRowName);
    if (FValidProperties && FValidProperties->IndexOf(FRowName) < 0) return TNamedProperty::Left;
    if (Excluded(Visible, FRowName)) return TNamedProperty::Left;
    return Default(Visible, FRowName) ? TNamedProperty::Replaced : TNamedProperty::AsStored;
  }

  // A property row's texts in UTF-16 (Row's as the store lists them; the
  // value only WithValue).
  static void Widen(const TRowText& Row, TExportTree::TRow& Wide, bool WithValue = true) {
    Utf8ToWide(Row.Name, Wide.Name);
    Utf8ToWide(Row.DataType, Wide.DataType);
    if (WithValue) {
      Utf8ToWide(Row.Value, Wide.Value);
    } else {
      Wide.Value.clear();
    }
    Utf8ToWide(Row.User, Wide.User);
    Wide.Changed = Row.Changed;
  }

  // The document's type name (UTF-8) and the type code of a stored type
  // name (UTF-8, as stored).
  struct TStoredType {
    std::string Stored;
    std::string Name;
    TVarType Code;
  };
  const TStoredType& StoredTypeOf(std::string_view Stored) {
    // Few type names, met over and over.
    for (const TStoredType& type : FStoredTypes)
      if (type.Stored == Stored) return type;
    const auto& [name, code] = TypeOf(Utf8ToWide(Stored));
    return FStoredTypes.emplace_back(TStoredType{std::string(Stored), WideToUtf8(name), code});
  }

  // Writes a property row of a node whose properties are plain
  // (PlainProperties) as its UTF-8 texts come, where its value is written
  // as stored: what WriteRowProperty would write. False, with nothing
  // written, otherwise.
  bool WriteStoredProperty(const TRowText& Row) {
    const TStoredType& type = StoredTypeOf(Row.DataType);
    // The name and the change user trimmed as TrimName trims them: a byte
    // of a character beyond ASCII is no trim character.
    const auto trimmed = [](std::string_view Text) {
      while (!Text.empty() && vxRuntime::IsTrimChar(Text.front())) Text.remove_prefix(1);
      while (!Text.empty() && vxRuntime::IsTrimChar(Text.back())) Text.remove_suffix(1);
      return Text;
    };
    return vxExportDocument::TypedTextAsStored(Row.Value, type.Code) &&
           FWriter.WriteStoredProperty(trimmed(Row.Name), type.Name, Row.Value, trimmed(Row.User), Row.Changed);
  }

  // Whether the property (a node for an empty name) of the node Visible is
  // left out.
  bool Excluded(const ustring& Visible, const ustring& PropertyName) const {
    const bool redirect = PropertyName == u"Redirect";
    if (!redirect && FExclusions.empty()) return false;
    const ustring path = UpperStrW(Visible + u"/" + PropertyName);
    if (redirect && path.starts_with(ScriptsPath)) return true;
    return FExclusions.contains(path);
  }

  const TProperty* Default(const ustring& Visible, const ustring& PropertyName) const {
    if (FDefaults.empty()) return nullptr;
    const auto found = FDefaults.find(UpperStrW(Visible + u"/" + PropertyName));
    return found == FDefaults.end() ? nullptr : &found->second;
  }

  // The document's type name and the type code of a stored type name.
  const std::pair<ustring, TVarType>& TypeOf(const ustring& StoredType) {
    // Known by the type name as stored (untrimmed): no copy a row.
    auto type = FTypes.find(StoredType);
    if (type == FTypes.end()) {
      const ustring typeText = TvxConfigManager::TrimKey(StoredType);
      type = FTypes.emplace(StoredType, std::make_pair(TDataTypeStr(std::u16string_view(typeText)).WideStr(),
                                                       TvxTypes::StoredVarType(typeText)))
                 .first;
    }
    return type->second;
  }

  // A property as the store lists it: the name and type trimmed, the value
  // typed, the change user trimmed.
  vxExportDocument::TDocumentProperty DocumentProperty(const TExportTree::TRow& Row) {
    const auto& [typeName, typeCode] = TypeOf(Row.DataType);
    return {TvxConfigManager::TrimName(Row.Name), typeName, TvxTypes::StrToVarExt(Row.Value, typeCode),
            TvxConfigManager::TrimName(Row.User), Row.Changed};
  }

  // Writes a property row of the node Visible as it comes, with Value
  // (UTF-8) for its value, its parts in room kept from the last one; a
  // value whose stored text is its typed text is written as stored (in the
  // formats that write the typed text). A number is read from the row's
  // text in place: a long text that reads as one costs no copy.
  void WriteRowProperty(const TRowText& Row, std::string_view Value, const ustring& Visible) {
    TExportTree::TRow& wide = FRowWide;
    Widen(Row, wide, false);
    const auto& [typeName, typeCode] = TypeOf(wide.DataType);
    vxExportDocument::TDocumentProperty& property = FRowProperty;
    AssignTrimmed(property.Name, wide.Name);
    property.DataType.assign(typeName);
    AssignTrimmed(property.User, wide.User);
    property.Changed = wide.Changed;
    const bool asStored =
        FWriter.FormatVersion() != vxEFV_V1_2 && vxExportDocument::TypedTextAsStored(Value, typeCode);
    if (asStored) Utf8ToWide(Value, wide.Value);
    property.Value = asStored ? Variant() : TvxTypes::StrToVarExt(Value, typeCode);
    WriteProperty(Visible, property, asStored ? &wide.Value : nullptr);
  }

  // Text trimmed by TrimName, into Out's room where it needs no trimming.
  static void AssignTrimmed(ustring& Out, const ustring& Text) {
    const auto kept = [](char16_t c) { return c > u' '; };
    if (Text.empty() || (kept(Text.front()) && kept(Text.back()))) {
      Out.assign(Text);
    } else {
      Out = TvxConfigManager::TrimName(Text);
    }
  }

  void WriteProperties(const ustring& Key, const ustring& Visible, const std::vector<const TExportTree::TRow*>& Rows) {
    std::vector<vxExportDocument::TDocumentProperty> list;
    list.reserve(Rows.size());
    for (const TExportTree::TRow* row : Rows) list.push_back(DocumentProperty(*row));
    WriteProperties(Key, Visible, list);
  }

  void WriteProperties(const ustring& Key, const ustring& Visible, std::vector<vxExportDocument::TDocumentProperty>& list) {
    if (IsScriptNode(Key)) ScriptProperties(list);
    for (vxExportDocument::TDocumentProperty& property : list) WriteProperty(Visible, property, nullptr);
  }

  // Writes a property of the node Visible unless it is filtered or
  // excluded, with the default value in place of its own where there is
  // one. ValueText as the writer takes it.
  void WriteProperty(const ustring& Visible, vxExportDocument::TDocumentProperty& Property, const ustring* ValueText) {
    if (FValidProperties && FValidProperties->IndexOf(Property.Name) < 0) return;
    if (Excluded(Visible, Property.Name)) return;
    if (const TProperty* replacement = Default(Visible, Property.Name)) {
      Property.DataType = replacement->DataType.WideStr();
      Property.Value = replacement->Value;
      ValueText = nullptr;
      if (const auto binary = FBinaryDefaults.empty() ? FBinaryDefaults.end()
                                                      : FBinaryDefaults.find(UpperStrW(Visible + u"/" + Property.Name));
          binary != FBinaryDefaults.end()) {
        if (FWriter.WriteStoredProperty(WideToUtf8(Property.Name), "BINARY", binary->second,
                                        WideToUtf8(Property.User), Property.Changed))
          return;
        Property.Value = Variant(Utf8ToWide(binary->second));
      }
    }
    try {
      FWriter.WriteProperty(Property, ValueText);
    } catch (const EXMLDocError& e) {
      throw Exception(u"property " + Property.Name + u" of " + Visible + u": " + e.Message());
    }
  }

  // The properties of a script node without its editing state, the script
  // locked on request (in the file only: the store keeps it as it is).
  void ScriptProperties(std::vector<vxExportDocument::TDocumentProperty>& List) {
    TProperties properties;
    properties.reserve(List.size());
    for (vxExportDocument::TDocumentProperty& entry : List) {
      TProperty& p = properties.emplace_back();
      p.Name = std::move(entry.Name);
      p.SORTL = UpperStrW(p.Name);
      p.DataType = TDataTypeStr(std::u16string_view(entry.DataType));
      p.Value = std::move(entry.Value);
      p.User = std::move(entry.User);
      p.Changed = entry.Changed;
    }
    for (const char16_t* name : ScriptEditingState) TvxConfigManager::DeletePropertyValueByName(name, properties);
    if (FPWProtectScripts) LockScript(properties);
    List.clear();
    for (TProperty& p : properties)
      List.push_back({std::move(p.Name), p.DataType.WideStr(), std::move(p.Value), std::move(p.User), p.Changed});
  }

  // Locks an unlocked script in the list.
  void LockScript(TProperties& List) {
    const ustring script = TvxTypes::VarToStr(FStore.GetPropertyValueByName(u"Script", Variant(u""), List, false));
    if (script.empty()) return;
    if (TvxTypes::VarToBoolean(FStore.GetPropertyValueByName(u"Secured", Variant(false), List, false))) return;
    const std::string locked = vxInternal::TvxScriptTools::LockScript(
        WideToAnsi(script), TvxMD5::GetMD5FromString(FScriptPassword));
    FStore.SetPropertyValueByName(u"Script", Variant(locked), List);
    FStore.SetPropertyValueByName(u"Secured", Variant(true), List);
  }

  TvxConfigManager& FStore;
  vxExportDocument::TDocumentWriter& FWriter;
  bool FSubNodes;
  const TProgressCallBackProc& FCallBack;
  const TStrings* FValidProperties;
  bool FPWProtectScripts;
  const std::string& FScriptPassword;
  // The upper-cased paths, in order (PlainProperties looks for a prefix).
  std::set<ustring> FExclusions;
  std::map<ustring, TProperty> FDefaults;
  // The texts of the binary defaults (UTF-8), by the paths of FDefaults.
  std::unordered_map<ustring, std::string> FBinaryDefaults;
  // The document's type name and the type code of each stored type name
  // (as stored).
  std::unordered_map<ustring, std::pair<ustring, TVarType>> FTypes;
  std::vector<TStoredType> FStoredTypes;
  vxExportDocument::TDocumentProperty FRowProperty;
  TExportTree::TRow FRowWide;
  ustring FRowName;
};

// The document's file, written beside its place as the document comes and
// put in place once it is complete (a file that stands there stays until
// then); like a deletion, the replacement does not stop at a read-only file.
// A file in the way that cannot be replaced is "in use"; a failure of the
// writing itself (no room, a size limit) is named, whether a file stands
// there or not.
class TDocumentFile {
 public:
  explicit TDocumentFile(const ustring& File)
      : FFile(File), FAttributes(vxFileSystem::FileGetAttr(File)), FWriter(File) {
    // No file beside it: its folder refuses what a deletion needs as well; a
    // folder in its place could not be deleted either.
    if (!FWriter.Valid()) Fail(Exists() && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR));
  }

  void Write(std::string_view Bytes) {
    if (!FWriter.Write(Bytes)) Fail(false);
  }

  void Commit() {
    if (!FWriter.Flush()) Fail(false);
    if (Exists() && (FAttributes & vxFileSystem::faReadOnly) != 0 && (FAttributes & vxFileSystem::faSymLink) == 0)
      vxFileSystem::FileSetAttr(FFile, vxFileSystem::faArchive);
    if (!FWriter.Commit(true)) Fail(Exists());
  }

 private:
  bool Exists() const { return FAttributes != vxFileSystem::faInvalid; }

  [[noreturn]] void Fail(bool InUse) const {
    const int error = errno;
    if (InUse) throw Exception(u"file " + FFile + u" is in use");
    throw EOSError(u"cannot write file " + FFile + u" (" + Utf8ToWide(vxExceptions::ErrnoText(error)) + u")", error);
  }

  ustring FFile;
  int32_t FAttributes;
  vxFileSystem::TAtomicFileWriter FWriter;
};

}  // namespace

bool TvxConfigManager::Export(const ustring& RootKey, const ustring& FileName, bool SubNodes, bool AsPackage,
                              const ustring& PackageName, const ustring& PackageVersion, const ustring& InfoText,
                              bool OverwritePackage, TCharEncodeType Encoding, const TProgressCallBackProc& CallBack,
                              const TStrings* ValidProperties, TvxPackageDescriptionType InfoTextType,
                              bool PWProtectScripts, const std::string& ScriptPassword, bool IncludeChangeInfos,
                              const ustring& ReleaseRequired, TvxExportFormatVersion FormatVersion) {
  return Reported(false, [&] {
    const ustring rootKey = PrepareKey(RootKey);
    const vxExportDocument::TPackageHeader header{PackageName, PackageVersion,
                                                  vxExportDocument::DateText(vxRuntime::Now()),
                                                  TvxTools::CreateId().WideStr(), ReleaseRequired};
    TvxFiles::CreatePath(vxFileSystem::ExtractFilePath(FileName), true);
    const ustring file = vxFileSystem::ChangeFileExt(FileName, u".xml");
    std::string existing;
    const bool added = AsPackage && !OverwritePackage && vxFileSystem::FileExists(file);
    if (added && !TvxFiles::LoadFileToString(file, existing)) throw Exception(u"file " + file + u" is in use");

    // Everything an export reads (the lists, the node, its subtree, and the
    // run after one in tree order that met two names in another order) sees
    // one moment, so the document and the nodes named are those of one
    // state of the table.
    std::unique_lock<std::recursive_mutex> moment(DatabaseLock, std::defer_lock);
    const auto beginMoment = [&] {
      moment.lock();
      if (FTransactionDepth == 0) {
        BeginReadMoment();
      } else {
        moment.unlock();  // the caller's transaction is the moment
      }
    };
    const auto endMoment = [&](bool Commit) {
      if (!moment.owns_lock()) return;
      EndReadMoment(Commit);
      moment.unlock();
    };
    // Named: by a read in tree order before (TOtherOrder). False, having
    // written nothing, where the node is to be made first (MayMake).
    const auto write = [&](bool InTreeOrder, const std::vector<std::string>* Named, bool MayMake) {
      vxExportDocument::TDocumentWriter writer(FormatVersion, Encoding, IncludeChangeInfos);
      TExporter exporter(*this, writer, SubNodes, CallBack, ValidProperties, PWProtectScripts, ScriptPassword);
      exporter.LoadLists([&](const std::function<void(const TSubtreeRowText&)>& Each) {
        // No node, no defaults.
        const TIdType defaultsId = CheckedNodeId(PrepareKey(DefaultsNode), false);
        if (!IsTIdStringEmpty(defaultsId)) ReadSubtreeInTreeOrder(defaultsId, false, false, Each);
      });
      const bool excluded = exporter.Excluded(rootKey);
      // Checked against the table in the moment: a cached id may name a
      // node another store has moved or removed since.
      const TIdType rootId = excluded ? TIdType() : CheckedNodeId(rootKey, false);
      // The listing of a subtree makes its node when it is missing.
      if (!excluded && SubNodes && MayMake && IsTIdStringEmpty(rootId)) return false;
      TDocumentFile out(file);
      writer.WriteTo([&out](std::string_view Bytes) { out.Write(Bytes); });
      if (added) {
        writer.Continue(existing);
      } else {
        writer.StartNew(AsPackage ? &header : nullptr, InfoText, InfoTextType);
      }
      writer.BeginContent(Convert2VisKey(rootKey), ValidProperties != nullptr);
      if (!excluded) {
        if (InTreeOrder && !IsTIdStringEmpty(rootId)) {
          exporter.RunInTreeOrder(rootKey, rootId, [&](const std::function<void(const TSubtreeRowText&)>& Each) {
            ReadSubtreeInTreeOrder(rootId, SubNodes, IncludeChangeInfos, Each);
          });
        } else {
          std::vector<TSubtreeRow> rows;
          if (!IsTIdStringEmpty(rootId))
            rows = SubNodes ? ReadSubtree(rootId, false, true) : ReadNodeProperties(rootId);
          exporter.Run(rootKey, TExportTree(TrimKey(rootId.WideStr()), rows), Named);
        }
      }
      writer.Finish();
      out.Commit();
      return true;
    };
    const auto run = [&](bool MayMake) {
      beginMoment();
      try {
        return write(ReadsInTreeOrder(), nullptr, MayMake);
      } catch (const TOtherOrder& order) {
        return write(false, &order.Named, MayMake);
      }
    };
    try {
      TExporter::MakeListNodes(*this);
      if (!run(true)) {
        endMoment(true);
        GetParentTreeId(rootKey, true, false);
        run(false);
      }
    } catch (const Exception&) {
      const ustring refused = moment.owns_lock() ? WriteInReadMomentFailure() : ustring();
      endMoment(false);
      if (!refused.empty()) throw Exception(refused);
      throw;
    } catch (...) {
      endMoment(false);
      throw;
    }
    endMoment(true);
    Message = ustring();
    return true;
  });
}
