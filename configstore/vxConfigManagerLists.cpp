// Node lists: the children of a node, the root nodes, a whole subtree, and
// the tests whether a node exists, has children or has properties.
//
// Siblings are put in the order of their names' UTF-16 code units after
// reading, so a table whose collation orders otherwise lists the same. A
// subtree is read in one statement (a recursive query: one view of the
// table while others write) and walked with a stack of its own, so its
// depth and size cost memory in proportion and never the call stack. A
// circle of parent ids is told by the rows themselves: the statement marks
// a row whose id its own parents hold and goes no further there.
// The export's read in tree order walks node by node instead (SQLite) or
// by windows of child nodes (PostgreSQL), in one transaction.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "configstore/vxConfigManager.h"

namespace {

constexpr char16_t TreeType[] = u"TREE";

// On PostgreSQL: whether a row (of the table named Prefix) is a node, as
// the third column of the index on the parent and the name has it, so that
// the server tells nodes from properties by the index alone: a condition on
// DATATYPE itself fetched every row of the parent's from the table, a node
// of many child nodes read whole to find its few properties.
ustring NodeTest(const ustring& Prefix, bool Node) {
  return u"(" + Prefix + u"DATATYPE = 'TREE') IS " + (Node ? u"TRUE" : u"FALSE");
}

// The columns of a subtree row (each prefixed with Prefix), and ValueColumns.
ustring RowColumns(const std::vector<ustring>& ValueColumns, const ustring& Prefix = ustring()) {
  ustring columns = Prefix + u"ID, " + Prefix + u"PARENTID, " + Prefix + u"KEYNAME, " + Prefix + u"DATATYPE";
  for (const ustring& column : ValueColumns) columns += u", " + Prefix + column;
  return columns;
}

// ValueColumns of a row whose place in the table is Place, each after a
// comma: the value by a look-up of its own (large values stay out of a
// sort or a recursion's queue), the others as they are.
ustring ValuesAt(const std::vector<ustring>& ValueColumns, const ustring& Table, const ustring& Place) {
  ustring columns;
  for (const ustring& column : ValueColumns)
    columns += column == u"KEYVALUE" ? u", (SELECT KEYVALUE FROM " + Table + u" WHERE ROWID = " + Place + u") AS KEYVALUE"
                                     : u", " + column;
  return columns;
}
// ValueColumns but the value: what a sort or a queue may hold.
std::vector<ustring> SmallValueColumns(const std::vector<ustring>& ValueColumns) {
  std::vector<ustring> small;
  for (const ustring& column : ValueColumns)
    if (column != u"KEYVALUE") small.push_back(column);
  return small;
}

// The value columns of a table of that layout: the value, and the change
// columns where it has them.
std::vector<ustring> ValueColumnsOf(TTableStructureType Layout) {
  if (Layout == TST_V2) return {u"KEYVALUE", u"CHANGEUSER", u"CHANGEDATE"};
  return {u"KEYVALUE"};
}

}  // namespace

void TvxConfigManager::CacheNodes(const TConfigNodes& Nodes, size_t From) {
  if (!CacheEnabled || From >= Nodes.size()) return;
  std::vector<std::pair<std::u16string_view, TIdType>> entries;
  entries.reserve(Nodes.size() - From);
  for (size_t i = From; i < Nodes.size(); ++i)
    if (!Nodes[i].Key.empty() && !IsTIdStringEmpty(Nodes[i].Id)) entries.emplace_back(Nodes[i].Key, Nodes[i].Id);
  ConfigCache.InsertMany(entries, Ticks(), CacheLeaseTime);
}

void TvxConfigManager::ReadChildNodes(const ustring& PreparedKey, const TIdType& ParentId, TConfigNodes& NodeList) {
  struct TRead {
    ustring Name;  // as stored
    TIdType Id;
  };
  std::vector<TRead> read;
  {
    std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
    OpenDataSet(u"SELECT ID,KEYNAME FROM " + CfgTabName + u" WHERE " + ParentCondition(ParentId) +
                    u" AND DATATYPE = :DATATYPE ORDER BY KEYNAME",
                {{u"PARENTID", Variant(ParentId.WideStr())}, {u"DATATYPE", Variant(TreeType)}});
    TField& id = ADODataSet->FieldByName(u"ID");
    TField& keyName = ADODataSet->FieldByName(u"KEYNAME");
    read.reserve(static_cast<size_t>(ADODataSet->RecordCount()));
    for (; !ADODataSet->Eof(); ADODataSet->Next()) read.push_back({keyName.AsString(), IdOfText(id.AsString())});
    ADODataSet->Close();
  }
  // In the order of the stored names' code units, whatever the collation
  // (the database's order is usually that already).
  auto byName = [](const TRead& a, const TRead& b) { return a.Name < b.Name; };
  if (!std::is_sorted(read.begin(), read.end(), byName)) std::stable_sort(read.begin(), read.end(), byName);
  const size_t from = NodeList.size();
  NodeList.resize(from + read.size());
  for (size_t i = 0; i < read.size(); ++i) {
    TConfigNode& node = NodeList[from + i];
    node.Id = read[i].Id;
    node.Name = EncodeKeyPart(std::move(read[i].Name));
    node.Key.reserve(PreparedKey.size() + node.Name.size() + 1);
    node.Key.append(PreparedKey).append(node.Name).append(1, u'/');
    node.RelKey = node.Name;
  }
  CacheNodes(NodeList, from);
}

bool TvxConfigManager::GetChildNodes(const ustring& Key, TConfigNodes& NodeList, bool Create) {
  return Guarded(false, [&] {
    NodeList.clear();
    Message = ustring();
    const TIdType id = GetParentTreeId(Key, Create, false);
    if (!IsTIdStringEmpty(id)) ReadChildNodes(PrepareKey(Key), id, NodeList);
    Message = ustring();
    return true;
  });
}

bool TvxConfigManager::GetRootNodes(TConfigNodes& NodeList) {
  return Guarded(false, [&] {
    NodeList.clear();
    Message = ustring();
    ReadChildNodes(ustring(), TIdType(), NodeList);
    Message = ustring();
    return true;
  });
}

namespace {

// How a database type writes the parts of a subtree's statement that tell a
// circle: the path of ids from the root down to a row (built as the
// recursion goes), whether a row's id is on its parent's path already, and
// the forms of the statement around the recursion.
struct TCircleForms {
  const char16_t* FirstPath;  // of a row right below the root
  const char16_t* NextPath;   // of a row R below S
  const char16_t* OnPath;     // 1 when R.ID is on S's path, else 0
};

TCircleForms CircleForms(TvxDatabaseType DatabaseType) {
  switch (DatabaseType) {
    case vxDBT_SQLite:
      return {u"char(1) || ID || char(1)", u"S.IDPATH || R.ID || char(1)",
              u"instr(S.IDPATH, char(1) || R.ID || char(1)) > 0"};
    case vxDBT_PostgreSQL:
      return {u"ARRAY[CAST(ID AS TEXT)]", u"S.IDPATH || CAST(R.ID AS TEXT)",
              u"CASE WHEN R.ID = ANY(S.IDPATH) THEN 1 ELSE 0 END"};
    case vxDBT_MySQL:
      return {u"CAST(CONCAT(CHAR(1), ID, CHAR(1)) AS CHAR(10000))", u"CONCAT(S.IDPATH, R.ID, CHAR(1))",
              u"INSTR(S.IDPATH, CONCAT(CHAR(1), R.ID, CHAR(1))) > 0"};
    case vxDBT_MSSQL:
      return {u"CAST(CHAR(1) + ID + CHAR(1) AS VARCHAR(MAX))", u"CAST(S.IDPATH + R.ID + CHAR(1) AS VARCHAR(MAX))",
              u"CASE WHEN CHARINDEX(CHAR(1) + R.ID + CHAR(1), S.IDPATH) > 0 THEN 1 ELSE 0 END"};
    case vxDBT_Oracle:
      return {u"CHR(1) || ID || CHR(1)", u"S.IDPATH || R.ID || CHR(1)",
              u"CASE WHEN INSTR(S.IDPATH, CHR(1) || R.ID || CHR(1)) > 0 THEN 1 ELSE 0 END"};
    default:
      throw Exception(u"unsupported database type");
  }
}

// The recursive part of a subtree's statement: the rows below :PARENTID,
// each with its path of ids and INCIRCLE set where its id is on that path
// already. Such a row ends the recursion there (and tells the reader), so
// the statement ends whatever the table holds. The recursion never enters
// the root again (a damaged table may lead back to it). Extra* are further
// columns (names, then their forms for the first rows and for the rows
// below S).
ustring SubtreeRecursion(TvxDatabaseType DatabaseType, const ustring& Table, bool NodesOnly,
                         const std::vector<ustring>& ValueColumns, const ustring& ExtraNames = ustring(),
                         const ustring& ExtraFirst = ustring(), const ustring& ExtraNext = ustring()) {
  const TCircleForms forms = CircleForms(DatabaseType);
  const ustring rows = NodesOnly ? u" AND DATATYPE = :DATATYPE" : u"";
  const ustring nodes = NodesOnly ? u" AND R.DATATYPE = :DATATYPE" : u"";
  const ustring names = RowColumns(ValueColumns), recursive = RowColumns(ValueColumns, u"R.");
  // Among properties, only the nodes need a path (the others end there).
  ustring firstPath = forms.FirstPath, nextPath = forms.NextPath, onPath = forms.OnPath;
  if (!NodesOnly) {
    firstPath = u"CASE WHEN DATATYPE = :TREEDATATYPE THEN " + firstPath + u" END";
    nextPath = u"CASE WHEN R.DATATYPE = :TREEDATATYPE THEN " + nextPath + u" END";
    onPath = u"CASE WHEN R.DATATYPE = :TREEDATATYPE THEN " + onPath + u" ELSE 0 END";
  }
  return u"SUBTREE (" + names + u", IDPATH, INCIRCLE" + ExtraNames + u") AS (SELECT " + names + u", " + firstPath +
         u", 0" + ExtraFirst + u" FROM " + Table + u" WHERE PARENTID = :PARENTID" + rows + u" UNION ALL SELECT " +
         recursive + u", " + nextPath + u", " + onPath + ExtraNext + u" FROM " + Table +
         u" R INNER JOIN SUBTREE S ON R.PARENTID = S.ID WHERE S.DATATYPE = :TREEDATATYPE AND S.INCIRCLE = 0 AND "
         u"R.ID <> :PARENTID" +
         nodes;
}

// A row's name as PostgreSQL sorts it in tree order (Prefix: the table's):
// compared byte by byte, in code points, but a character from U+E000 to
// U+FFFF comes after those beyond U+FFFF as in code units, so it goes after
// a mark U+10FFFF, and U+10FFFF itself as the mark and U+0001. An ASCII
// name, one byte a character, holds neither and is taken as it is (the
// expression costs the server more than the rest of the statement). (The
// class stands in no brackets: the data layer takes them for a quoted name.)
ustring SortName(const ustring& Prefix) {
  const ustring name = Prefix + u"KEYNAME";
  return u"(CASE WHEN " + Prefix + u"DATATYPE = 'TREE' THEN '1' ELSE '0' END || CASE WHEN octet_length(" + name +
         u") = char_length(" + name + u") THEN " + name + u" ELSE regexp_replace(replace(" + name +
         u", chr(1114111), chr(1114111) || chr(1)), '([\\uE000-\\uFFFF])', chr(1114111) || '\\1', 'g') END) "
         u"COLLATE \"C\"";
}

// A row met twice below the root: the table's ids lead round in a circle.
struct TCircleFound {};

}  // namespace

ustring TvxConfigManager::SubtreeStatement(TvxDatabaseType DatabaseType, const ustring& Table, bool NodesOnly,
                                          const std::vector<ustring>& ValueColumns) {
  const ustring subtree = SubtreeRecursion(DatabaseType, Table, NodesOnly, ValueColumns) + u")";
  const ustring columns = RowColumns(ValueColumns) + u", INCIRCLE FROM SUBTREE";
  if (DatabaseType == vxDBT_SQLite || DatabaseType == vxDBT_PostgreSQL || DatabaseType == vxDBT_MySQL)
    return u"WITH RECURSIVE " + subtree + u" SELECT " + columns;
  const ustring statement = u"WITH " + subtree + u" SELECT " + columns;
  return DatabaseType == vxDBT_MSSQL ? statement + u" OPTION (MAXRECURSION 0)" : statement;
}

ustring TvxConfigManager::TreeOrderStatement(TvxDatabaseType DatabaseType, const ustring& Table,
                                            const std::vector<ustring>& ValueColumns) {
  const ustring columns = RowColumns(ValueColumns) + u", INCIRCLE, LVL FROM SUBTREE";
  switch (DatabaseType) {
    case vxDBT_SQLite:
      // SQLite takes the rows of a recursion from a queue in the order its
      // ORDER BY gives: the deepest first, then the properties before the
      // child nodes, each by name (in code units: the data layer's
      // collation). That is the tree's order, depth first, holding no more
      // than the rows beside the path at hand.
      // The queue holds each row's place in the table instead of its
      // values, which are read as the row comes out (a large value would
      // otherwise be copied into the queue and out of it again).
      {
        const std::vector<ustring> queued = SmallValueColumns(ValueColumns);
        return u"WITH RECURSIVE " +
               SubtreeRecursion(DatabaseType, Table, false, queued, u", LVL, ISNODE, VALUEROW",
                                u", 1, DATATYPE = :TREEDATATYPE, ROWID",
                                u", S.LVL + 1, R.DATATYPE = :TREEDATATYPE, R.ROWID") +
               u" ORDER BY " + Utf8ToWide(std::to_string(7 + queued.size())) + u" DESC, " +
               Utf8ToWide(std::to_string(8 + queued.size())) + u", 3 COLLATE CODEUNITS) SELECT " + RowColumns({}) +
               ValuesAt(ValueColumns, Table, u"VALUEROW") + u", INCIRCLE, LVL FROM SUBTREE";
      }
    case vxDBT_PostgreSQL: {
      // The nodes are put in order by their paths of names from the root
      // (sorted by the server: siblings by name in code units), each
      // numbered by its place (POS); the properties are then sorted by
      // their node's number and their names. Only the nodes carry a path,
      // so a deep subtree costs the server its nodes' paths and not a path
      // for every value.
      const ustring names = RowColumns(ValueColumns), properties = RowColumns(ValueColumns, u"R.");
      return u"WITH RECURSIVE " +
             SubtreeRecursion(DatabaseType, Table, true, ValueColumns, u", LVL, SORTPATH",
                              u", 1, array_append(CAST(NULL AS TEXT[]), " + SortName(u"") + u")",
                              u", S.LVL + 1, S.SORTPATH || " + SortName(u"R.")) +
             u"), NODES AS (SELECT " + names + u", INCIRCLE, LVL, row_number() OVER (ORDER BY SORTPATH) AS POS FROM "
             u"SUBTREE) SELECT " + names + u", INCIRCLE, LVL FROM (SELECT " + names +
             u", INCIRCLE, LVL, POS, CAST('' AS TEXT) COLLATE \"C\" AS SORTNAME FROM NODES UNION ALL SELECT " +
             properties + u", 0, N.LVL + 1, N.POS, " + SortName(u"R.") + u" FROM NODES N INNER JOIN " + Table +
             u" R ON R.PARENTID = N.ID WHERE N.INCIRCLE = 0 AND R.DATATYPE <> :TREEDATATYPE AND R.ID <> :PARENTID "
             u"UNION ALL SELECT " + names + u", 0, 1, 0, " + SortName(u"") + u" FROM " + Table +
             u" WHERE PARENTID = :PARENTID AND DATATYPE <> :TREEDATATYPE) TREEROWS ORDER BY POS, SORTNAME";
    }
    default:
      throw Exception(u"unsupported database type");
  }
}

ustring TvxConfigManager::NodePropertiesStatement(TvxDatabaseType DatabaseType, const ustring& Table,
                                                 const std::vector<ustring>& ValueColumns) {
  ustring order;
  switch (DatabaseType) {
    case vxDBT_SQLite:
      order = u"KEYNAME COLLATE CODEUNITS";
      break;
    case vxDBT_PostgreSQL:
      // In code points, the order of the index on the parent and the name:
      // the server reads the names in order instead of sorting them (and
      // takes the index whatever its estimate of the node's rows). It is
      // the order of code units but where a name from U+E000 on meets one
      // beyond U+FFFF; the reader of the rows tells that.
      order = u"KEYNAME COLLATE \"C\"";
      break;
    default:
      throw Exception(u"unsupported database type");
  }
  const ustring properties = DatabaseType == vxDBT_PostgreSQL ? NodeTest(u"", false) : u"DATATYPE <> :TREEDATATYPE";
  if (DatabaseType == vxDBT_SQLite)
    // The rows' places put in order, their values read as they come out (a
    // sort would copy a large value in and out again). The limit keeps the
    // ordered rows a query of their own, walked in their order.
    return u"SELECT " + RowColumns({}) + ValuesAt(ValueColumns, Table, u"VALUEROW") +
           u", 0 AS INCIRCLE, 1 AS LVL FROM (SELECT " + RowColumns(SmallValueColumns(ValueColumns)) +
           u", ROWID AS VALUEROW FROM " + Table + u" WHERE PARENTID = :PARENTID AND " + properties + u" ORDER BY " +
           order + u" LIMIT -1)";
  return u"SELECT " + RowColumns(ValueColumns) + u", 0 AS INCIRCLE, 1 AS LVL FROM " + Table +
         u" WHERE PARENTID = :PARENTID AND " + properties + u" ORDER BY " + order;
}

std::vector<TvxConfigManager::TSubtreeRow> TvxConfigManager::ReadSubtree(const TIdType& RootId, bool NodesOnly,
                                                                         bool WithValues) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  const std::vector<ustring> valueColumns = WithValues ? ValueColumnsOf(Layout()) : std::vector<ustring>();
  // SQLite follows a recursive statement row by row through the parent
  // index, at several times the cost of reading the table straight
  // through: a subtree that makes up a good part of the table is read by a
  // plain scan and found in memory. A look at its first nodes, stopped
  // early, tells which it is.
  if (DatabaseType == vxDBT_SQLite) {
    const int64_t tableRows = TableRowsEstimate();
    if (tableRows > 0 && SubtreeReaches(RootId, tableRows / 64 + 64)) return ScanSubtree(RootId, NodesOnly, valueColumns);
  }
  vxData::TDataParams params{{u"PARENTID", Variant(RootId.WideStr())}, {u"TREEDATATYPE", Variant(TreeType)}};
  if (NodesOnly) params.push_back({u"DATATYPE", Variant(TreeType)});
  // One statement: one consistent view of the table, whatever others write.
  std::vector<TSubtreeRow> rows;
  std::unordered_set<ustring> nodes;
  try {
    EachRow(SubtreeStatement(DatabaseType, CfgTabName, NodesOnly, valueColumns), params, NodesOnly, WithValues,
            [&](TSubtreeRow& Row) {
              if (Row.Node && !nodes.insert(Row.Id).second) throw TCircleFound();
              rows.push_back(std::move(Row));
            });
  } catch (const TCircleFound&) {
    throw SubtreeCircle(RootId);
  }
  return rows;
}

bool TvxConfigManager::ReadsInTreeOrder() const {
  return DatabaseType == vxDBT_SQLite || DatabaseType == vxDBT_PostgreSQL;
}

Exception TvxConfigManager::SubtreeCircle(const TIdType& RootId) {
  return Exception(u"the parent ids below configuration node " + RootId.WideStr() + u" run in a circle");
}

int64_t TvxConfigManager::TableRowsEstimate() {
  // The highest row id: no scan, and a table that another writer grows
  // meanwhile only changes which way is quicker.
  try {
    OpenDataSet(u"SELECT MAX(ROWID) AS LASTROW FROM " + CfgTabName, {});
    const int64_t rows = ADODataSet->FieldByName(u"LASTROW").AsLargeInt();
    ADODataSet->Close();
    return rows;
  } catch (const Exception&) {
    ADODataSet->Close();
    return 0;  // a table without row ids
  }
}

bool TvxConfigManager::SubtreeReaches(const TIdType& RootId, int64_t Nodes) {
  OpenDataSet(u"SELECT COUNT(*) AS NODECOUNT FROM (" + SubtreeStatement(DatabaseType, CfgTabName, true) +
                  u" LIMIT :MAXROWS) NODES",
              {{u"PARENTID", Variant(RootId.WideStr())},
               {u"TREEDATATYPE", Variant(TreeType)},
               {u"DATATYPE", Variant(TreeType)},
               {u"MAXROWS", Variant(Nodes)}});
  const bool reaches = ADODataSet->FieldByName(u"NODECOUNT").AsLargeInt() >= Nodes;
  ADODataSet->Close();
  return reaches;
}

std::vector<TvxConfigManager::TSubtreeRow> TvxConfigManager::ScanSubtree(const TIdType& RootId, bool NodesOnly,
                                                                         const std::vector<ustring>& ValueColumns) {
  ustring sql = u"SELECT " + RowColumns(ValueColumns) + u" FROM " + CfgTabName;
  vxData::TDataParams params;
  if (NodesOnly) {
    sql += u" WHERE DATATYPE = :DATATYPE";
    params.push_back({u"DATATYPE", Variant(TreeType)});
  }
  std::vector<TSubtreeRow> table = ReadRows(sql, params, NodesOnly, !ValueColumns.empty());
  // The rows below each parent; the walk takes them as the recursive
  // statement does: every row below a node of exactly that type, never the
  // root again, a node met twice only where the ids run in a circle.
  std::unordered_map<std::u16string_view, std::vector<size_t>> below;
  for (size_t i = 0; i < table.size(); ++i) below[table[i].ParentId].push_back(i);
  const ustring root = TrimKey(RootId.WideStr());
  std::vector<TSubtreeRow> rows;
  std::unordered_set<std::u16string_view> walked{root};
  std::vector<std::u16string_view> pending{root};
  std::vector<size_t> taken;
  while (!pending.empty()) {
    const auto found = below.find(pending.back());
    pending.pop_back();
    if (found == below.end()) continue;
    for (const size_t i : found->second) {
      const TSubtreeRow& row = table[i];
      if (row.Id == root) continue;
      taken.push_back(i);
      if (NodesOnly || row.DataType == TreeType) {
        if (!walked.insert(row.Id).second) throw SubtreeCircle(RootId);
        pending.push_back(row.Id);
      }
    }
  }
  rows.reserve(taken.size());
  for (const size_t i : taken) rows.push_back(std::move(table[i]));
  return rows;
}

std::vector<TvxConfigManager::TSubtreeRow> TvxConfigManager::ReadNodeProperties(const TIdType& NodeId) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  return ReadRows(u"SELECT " + RowColumns(ValueColumnsOf(Layout())) + u" FROM " + CfgTabName +
                      u" WHERE PARENTID = :PARENTID AND DATATYPE <> :TREEDATATYPE",
                  {{u"PARENTID", Variant(NodeId.WideStr())}, {u"TREEDATATYPE", Variant(TreeType)}}, false, true);
}

namespace {

// A column's text as the data set's field gives it (Null as the empty
// text, a date in its stored form).
ustring TextOf(const vxData::TDataRow& Row, size_t Column) {
  if (std::string_view text; Row.Text(Column, text)) return Utf8ToWide(text);
  Variant value = Row.Value(Column);
  if (value.IsNull() || value.IsEmpty()) return {};
  if (value.VarType() == varDate) return Utf8ToWide(vxData::DateTimeToStorageText(value.AsDateTime()));
  return value.TakeString();
}

// The same into Out, whose room is used again where the text is ASCII (the
// rows of a subtree read one by one mostly are).
void AssignTextOf(const vxData::TDataRow& Row, size_t Column, ustring& Out) {
  std::string_view text;
  if (!Row.Text(Column, text)) {
    Out = TextOf(Row, Column);
    return;
  }
  Utf8ToWide(text, Out);
}

TDateTime DateOf(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return 0;
  return vxData::ConvertForKind(Value, vxData::TFieldKind::DateTime).AsDateTime();
}

// The place of a subtree statement's column of that name; NoColumn where
// it gave none.
constexpr size_t NoColumn = static_cast<size_t>(-1);
size_t ColumnNamed(const std::vector<vxData::TDataColumn>& Columns, const char16_t* Name) {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (vxData::SameParameterName(Columns[i].Name, Name)) return i;
  return NoColumn;
}
[[noreturn]] void NoColumnOfThatName() { throw Exception(u"the subtree's statement gave no column of that name"); }

// The columns of a subtree's statement, found by name before its rows.
class TSubtreeColumns {
 public:
  void Find(const std::vector<vxData::TDataColumn>& Columns, bool WithValues) {
    const auto column = [&](const char16_t* Name) { return ColumnNamed(Columns, Name); };
    Id = column(u"ID");
    Parent = column(u"PARENTID");
    KeyName = column(u"KEYNAME");
    DataType = column(u"DATATYPE");
    KeyValue = WithValues ? column(u"KEYVALUE") : None;
    ChangeUser = WithValues ? column(u"CHANGEUSER") : None;
    ChangeDate = WithValues ? column(u"CHANGEDATE") : None;
    InCircle = column(u"INCIRCLE");
    Level = column(u"LVL");
    if (Id == None || Parent == None || KeyName == None || DataType == None || (WithValues && KeyValue == None))
      NoColumnOfThatName();
  }

  static constexpr size_t None = NoColumn;
  size_t Id = None, Parent = None, KeyName = None, DataType = None, KeyValue = None, ChangeUser = None,
         ChangeDate = None, InCircle = None, Level = None;
};

// A column of a number (the integer the database gives, else the value read).
int64_t NumberOf(const vxData::TDataRow& Values, size_t Column) {
  int64_t number = 0;
  return Values.Integer(Column, number) ? number : Values.Value(Column).AsInteger();
}

// Only a node's row can be in a circle (the statement's recursion goes on
// below nodes alone).
void CheckCircle(const vxData::TDataRow& Values, const TSubtreeColumns& Columns) {
  if (Columns.InCircle != TSubtreeColumns::None && NumberOf(Values, Columns.InCircle) != 0) throw TCircleFound();
}

uint32_t LevelOf(const vxData::TDataRow& Values, const TSubtreeColumns& Columns) {
  return Columns.Level == TSubtreeColumns::None ? 0 : static_cast<uint32_t>(NumberOf(Values, Columns.Level));
}

// The rows of a subtree's statement taken as they are read, each text
// straight from the database's own into one row handed on and used again.
class TSubtreeRowReader final : public vxData::TDataRowReader {
 public:
  using TRow = TvxConfigManager::TSubtreeRow;
  TSubtreeRowReader(bool NodesOnly, bool WithValues, const std::function<void(TRow&)>& Each)
      : FNodesOnly(NodesOnly), FWithValues(WithValues), FEach(Each) {}

  void Begin(const std::vector<vxData::TDataColumn>& Columns) override { FColumns.Find(Columns, FWithValues); }

  void Row(const vxData::TDataRow& Values) override {
    TRow& row = FRow;
    if (FNodesOnly) {
      row.Node = true;
    } else {
      AssignTextOf(Values, FColumns.DataType, row.DataType);
      row.Node = row.DataType == TreeType || TvxConfigManager::TrimKey(row.DataType) == TreeType;
    }
    if (row.Node) CheckCircle(Values, FColumns);
    AssignTextOf(Values, FColumns.Id, row.Id);
    row.Id = TvxConfigManager::TrimKey(std::move(row.Id));
    AssignTextOf(Values, FColumns.Parent, row.ParentId);
    row.ParentId = TvxConfigManager::TrimKey(std::move(row.ParentId));
    AssignTextOf(Values, FColumns.KeyName, row.Name);
    if (FColumns.KeyValue != TSubtreeColumns::None) AssignTextOf(Values, FColumns.KeyValue, row.Value);
    if (FColumns.ChangeUser != TSubtreeColumns::None) AssignTextOf(Values, FColumns.ChangeUser, row.User);
    if (FColumns.ChangeDate != TSubtreeColumns::None) row.Changed = DateOf(Values.Value(FColumns.ChangeDate));
    row.Level = LevelOf(Values, FColumns);
    FEach(row);
  }

 private:
  bool FNodesOnly, FWithValues;
  const std::function<void(TRow&)>& FEach;
  TSubtreeColumns FColumns;
  TRow FRow;
};

// A column's UTF-8 text: the database's own where it gives one (Null the
// empty text), else TextOf's, made in Room.
std::string_view Utf8TextOf(const vxData::TDataRow& Row, size_t Column, std::string& Room) {
  if (std::string_view text; Row.Text(Column, text)) return text;
  Room = WideToUtf8(TextOf(Row, Column));
  return Room;
}

// Text trimmed by TrimKey, as it stands where it ends in printable ASCII
// (which TrimKey keeps), else made in Room.
std::string_view TrimmedKeyText(std::string_view Text, std::string& Room) {
  const auto kept = [](char c) { return c > ' ' && c < '\x7F'; };
  if (Text.empty() || (kept(Text.front()) && kept(Text.back()))) return Text;
  Room = WideToUtf8(TvxConfigManager::TrimKey(Utf8ToWide(Text)));
  return Room;
}

// The rows of a subtree's statement in tree order, every row with its
// values and a property's without its id, its texts in UTF-8 as the
// database gives them.
class TSubtreeTextReader final : public vxData::TDataRowReader {
 public:
  using TRow = TvxConfigManager::TSubtreeRowText;
  explicit TSubtreeTextReader(const std::function<void(const TRow&)>& Each) : FEach(Each) {}

  void Begin(const std::vector<vxData::TDataColumn>& Columns) override {
    // A walk runs the same statement over and over: its columns found once.
    const auto same = [&] {
      if (Columns.size() != FNames.size()) return false;
      for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name != FNames[i]) return false;
      return true;
    };
    if (same()) return;
    FColumns.Find(Columns, true);
    FNames.clear();
    for (const vxData::TDataColumn& column : Columns) FNames.push_back(column.Name);
  }

  void Row(const vxData::TDataRow& Values) override {
    TRow& row = FRow;
    row.DataType = Utf8TextOf(Values, FColumns.DataType, FRooms[0]);
    row.Node = row.DataType == "TREE" || (row.DataType.find("TREE") != std::string_view::npos &&
                                          TvxConfigManager::TrimKey(Utf8ToWide(row.DataType)) == TreeType);
    if (row.Node) CheckCircle(Values, FColumns);
    row.Id = row.Node ? TrimmedKeyText(Utf8TextOf(Values, FColumns.Id, FRooms[1]), FRooms[2]) : std::string_view();
    row.ParentId = TrimmedKeyText(Utf8TextOf(Values, FColumns.Parent, FRooms[3]), FRooms[4]);
    row.Name = Utf8TextOf(Values, FColumns.KeyName, FRooms[5]);
    row.Value = Utf8TextOf(Values, FColumns.KeyValue, FRooms[6]);
    if (FColumns.ChangeUser != TSubtreeColumns::None) row.User = Utf8TextOf(Values, FColumns.ChangeUser, FRooms[7]);
    if (FColumns.ChangeDate != TSubtreeColumns::None) row.Changed = DateOf(Values.Value(FColumns.ChangeDate));
    row.Level = LevelOf(Values, FColumns);
    FEach(row);
  }

 private:
  const std::function<void(const TRow&)>& FEach;
  TSubtreeColumns FColumns;
  std::vector<ustring> FNames;  // of the columns found
  TRow FRow;
  // Where texts that are not the database's own are made.
  std::string FRooms[8];
};

}  // namespace

void TvxConfigManager::EachRow(const ustring& Sql, const vxData::TDataParams& Params, bool NodesOnly,
                               bool WithValues, const std::function<void(TSubtreeRow&)>& Each) {
  TSubtreeRowReader reader(NodesOnly, WithValues, Each);
  ADOConnection->Session().QueryRows(Sql, Params, ADODataSet->CommandTimeout, reader);
}

void TvxConfigManager::ReadSubtreeInTreeOrder(const TIdType& RootId, bool SubNodes, bool WithChanges,
                                              const std::function<void(const TSubtreeRowText&)>& Each) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  const std::vector<ustring> valueColumns =
      WithChanges ? ValueColumnsOf(Layout()) : std::vector<ustring>{u"KEYVALUE"};
  // PostgreSQL compiles the expressions of a statement it takes for a large
  // one (from version 11): for a subtree's rows that costs more than it
  // saves, up to seconds where the estimates are high. Left off for the
  // session, where the server has it.
  if (DatabaseType == vxDBT_PostgreSQL)
    ADOConnection->Session().Query(u"SELECT set_config(name, 'off', false) FROM pg_settings WHERE name = 'jit'", {},
                                   ADODataSet->CommandTimeout);
  try {
    if (SubNodes && DatabaseType == vxDBT_PostgreSQL) {
      ReadSubtreeByWindows(RootId, valueColumns, Each);
      return;
    }
    if (SubNodes && DatabaseType == vxDBT_SQLite) {
      ReadSubtreeByNodes(RootId, valueColumns, Each);
      return;
    }
    const ustring statement = SubNodes ? TreeOrderStatement(DatabaseType, CfgTabName, valueColumns)
                                       : NodePropertiesStatement(DatabaseType, CfgTabName, valueColumns);
    TSubtreeTextReader reader(Each);
    ADOConnection->Session().QueryRows(statement,
                                       {{u"PARENTID", Variant(RootId.WideStr())},
                                        {u"TREEDATATYPE", Variant(TreeType)},
                                        {u"DATATYPE", Variant(TreeType)}},
                                       ADODataSet->CommandTimeout, reader);
  } catch (const TCircleFound&) {
    throw SubtreeCircle(RootId);
  }
}

namespace {

// A child node in a window of its siblings: what the walk needs of it.
struct TWindowNode {
  std::string Id;  // trimmed
  std::string Name;
  bool HasProperties = false;
  bool HasNodes = false;
  // The bytes of its properties' values as stored.
  int64_t ValueBytes = 0;
  // Its child nodes were looked for with its siblings' (RunWindows); Below
  // holds them where they all came.
  bool Looked = false;
  bool BelowWhole = false;
  std::vector<TWindowNode> Below;
};

// The columns of a window's rows, found by name, and a child node read
// from them.
class TWindowColumns {
 public:
  void Find(const std::vector<vxData::TDataColumn>& Columns) {
    FId = Required(Columns, u"ID");
    FName = Required(Columns, u"KEYNAME");
    FHasProperties = Required(Columns, u"HASPROPS");
    FHasNodes = Required(Columns, u"HASNODES");
    FValueBytes = Required(Columns, u"VALUEBYTES");
  }
  static size_t Required(const std::vector<vxData::TDataColumn>& Columns, const char16_t* Name) {
    const size_t column = ColumnNamed(Columns, Name);
    if (column == NoColumn) NoColumnOfThatName();
    return column;
  }
  void Read(const vxData::TDataRow& Values, TWindowNode& Node) {
    Node.Id = TrimmedKeyText(Utf8TextOf(Values, FId, FRooms[0]), FRooms[1]);
    Node.Name = Utf8TextOf(Values, FName, FRooms[2]);
    Node.HasProperties = NumberOf(Values, FHasProperties) != 0;
    Node.HasNodes = NumberOf(Values, FHasNodes) != 0;
    Node.ValueBytes = NumberOf(Values, FValueBytes);
  }

 private:
  size_t FId = 0, FName = 0, FHasProperties = 0, FHasNodes = 0, FValueBytes = 0;
  std::string FRooms[3];
};

// The rows of a node's statement in the walk by windows, for the node and
// the chain of single child nodes below it (CHAINDEPTH, from 0; none in a
// statement of one node): at each depth the node's properties (WINDOWNODE
// 0), handed on as they come, then the window of its child nodes
// (WINDOWNODE 1, with HASPROPS and HASNODES), held. Where the depth grows,
// Descend opens the window's one node and gives the window to fill next.
class TNodeRowsReader final : public vxData::TDataRowReader {
 public:
  TNodeRowsReader(const std::function<void(const TvxConfigManager::TSubtreeRowText&)>& Each,
                  std::vector<TWindowNode>& Window, const std::function<std::vector<TWindowNode>&()>& Descend,
                  const std::function<void()>& OutOfOrder)
      : FProperties(Each), FWindow(&Window), FDescend(Descend), FOutOfOrder(OutOfOrder) {}

  void Begin(const std::vector<vxData::TDataColumn>& Columns) override {
    FProperties.Begin(Columns);
    FColumns.Find(Columns);
    FKind = TWindowColumns::Required(Columns, u"WINDOWNODE");
    FDepth = ColumnNamed(Columns, u"CHAINDEPTH");
  }

  void Row(const vxData::TDataRow& Values) override {
    if (FDepth != NoColumn) {
      const int64_t depth = NumberOf(Values, FDepth);
      if (depth == FAt + 1 && FWindow->size() == 1) {
        FWindow = &FDescend();
        FAt = depth;
      } else if (depth != FAt) {
        FOutOfOrder();
      }
    }
    if (NumberOf(Values, FKind) == 0) {
      // A node's properties come before its window.
      if (!FWindow->empty()) FOutOfOrder();
      FProperties.Row(Values);
      return;
    }
    FColumns.Read(Values, FWindow->emplace_back());
  }

 private:
  TSubtreeTextReader FProperties;
  std::vector<TWindowNode>* FWindow;
  const std::function<std::vector<TWindowNode>&()>& FDescend;
  const std::function<void()>& FOutOfOrder;
  TWindowColumns FColumns;
  size_t FKind = 0, FDepth = NoColumn;
  int64_t FAt = 0;
};

// The rows of RunWindows: the child nodes of a run of siblings, each
// sibling's window whole but for the last one's.
class TWindowsBelowReader final : public vxData::TDataRowReader {
 public:
  // Siblings from From on, in order; OutOfOrder for a row of none of them.
  TWindowsBelowReader(std::vector<TWindowNode>& Siblings, size_t From, const std::function<void()>& OutOfOrder)
      : FSiblings(Siblings), FAt(From), FOutOfOrder(OutOfOrder) {}

  void Begin(const std::vector<vxData::TDataColumn>& Columns) override {
    FColumns.Find(Columns);
    FParent = TWindowColumns::Required(Columns, u"PARENTID");
  }

  void Row(const vxData::TDataRow& Values) override {
    const std::string_view parent = TrimmedKeyText(Utf8TextOf(Values, FParent, FRooms[0]), FRooms[1]);
    while (FAt < FSiblings.size() && FSiblings[FAt].Id != parent) ++FAt;
    if (FAt == FSiblings.size()) FOutOfOrder();
    FColumns.Read(Values, FSiblings[FAt].Below.emplace_back());
    ++FRows;
  }

  int64_t Rows() const { return FRows; }
  // The sibling of the last row.
  size_t Last() const { return FAt; }

 private:
  std::vector<TWindowNode>& FSiblings;
  size_t FAt;
  const std::function<void()>& FOutOfOrder;
  TWindowColumns FColumns;
  size_t FParent = 0;
  int64_t FRows = 0;
  std::string FRooms[2];
};

// The child nodes of an open node read at a time, and the bytes the
// windows of the open path hold at most (beyond it those nearest the root
// go, read again from where the walk left them).
constexpr int64_t WindowNodes = 1024;
// The child nodes of a run of siblings read at a time: a window's worth,
// and one more to tell that the last sibling's came whole.
constexpr int64_t WindowsBelowRows = WindowNodes + 1;
constexpr size_t HeldWindowBytes = 4 << 20;
// The levels of a chain of single child nodes read in one statement: a
// deep chain cost a round trip a level. Their properties come as they are
// read, so the bound is on the statement's work, not the client's memory.
constexpr int64_t ChainLevels = 256;
// The values (their bytes as stored) one statement of a run of siblings or
// of a chain takes: a further node's only while those it took make fewer.
// The command time-out bounds a statement's reading of its rows (the
// database's work and the waits for it), so a run of nodes with large
// values read in one statement ran out of it where a statement a node had
// not.
constexpr int64_t WindowValueBytes = 1 << 20;

}  // namespace

TvxConfigManager::TWindowStatements TvxConfigManager::WindowStatements(const ustring& Table,
                                                                      const std::vector<ustring>& ValueColumns) {
  // A node's statement: the properties of :PARENTID by name (with
  // :PROPERTIES 1) and the window of its child nodes by name, each with
  // whether properties or nodes lie below it; then, while the node at hand
  // has exactly one child node, the same for that child (its properties
  // always), up to :CHAINLEVELS levels below :PARENTID, each level's rows
  // after those of the level above (the nested loop over the chain in its
  // order; the reader tells where they are not). Names in code points: the
  // order of the index on the parent and the name (the exporter tells
  // where that is not the order of code units). The walk never enters the
  // root again, as the one statement's recursion.
  //
  // Whether a node lies below a child is the first node in the index's
  // order (a lateral look-up with LIMIT 1 ordered by the name). An EXISTS
  // test was planned as a scan of the table for each child where the
  // statistics said that few parents hold all rows (quadratic); where they
  // say there are almost no values, so was this look-up, but for
  // WalkPlanning. A child's properties are counted with the bytes of their
  // values (VALUEBYTES; the stored sizes, no value is read), by which the
  // walk keeps each statement's values within about WindowValueBytes.
  //
  // The chain goes on to a level only while the values of the levels above
  // (from :OWNBYTES, the node's own where it reads them) stay below
  // :MAXBYTES.
  const ustring columns = RowColumns(ValueColumns);
  ustring nulls;
  for (const ustring& column : ValueColumns) nulls += u", NULL AS " + column;
  const auto propertiesBelow = [&](const ustring& Node) {
    return u" FROM " + Table + u" R WHERE R.PARENTID = " + Node + u" AND R.ID <> :ROOTID AND " + NodeTest(u"R.", false);
  };
  const auto window = [&](const ustring& Parent) {
    return u"(SELECT C.ID, C.PARENTID, C.KEYNAME, C.DATATYPE" + nulls +
           u", 1 AS WINDOWNODE, CASE WHEN P.FOUND = 0 THEN 0 ELSE 1 END AS HASPROPS, CASE WHEN N.FOUND IS NULL THEN 0 "
           u"ELSE 1 END AS HASNODES, coalesce(P.BYTES, 0) AS VALUEBYTES FROM " + Table +
           u" C CROSS JOIN LATERAL (SELECT count(*) AS FOUND, sum(octet_length(R.KEYVALUE)) AS BYTES" +
           propertiesBelow(u"C.ID") + u") P LEFT JOIN LATERAL (SELECT 1 AS FOUND FROM " + Table +
           u" R WHERE R.PARENTID = C.ID AND R.ID <> :ROOTID AND " + NodeTest(u"R.", true) +
           u" ORDER BY R.KEYNAME LIMIT 1) N ON TRUE WHERE C.PARENTID = " + Parent + u" AND " + NodeTest(u"C.", true) +
           u" AND C.ID <> :ROOTID";
  };
  const ustring order = u" ORDER BY C.KEYNAME COLLATE \"C\" LIMIT :MAXROWS)";
  TWindowStatements statements;
  statements.FirstWindow =
      u"WITH RECURSIVE CHAIN(ID, DEPTH, BYTES) AS (SELECT CAST(:PARENTID AS TEXT), 0, CAST(:OWNBYTES AS BIGINT) UNION "
      u"ALL SELECT CAST(K.ID AS TEXT), CHAIN.DEPTH + 1, CHAIN.BYTES + (SELECT coalesce(sum(octet_length(R.KEYVALUE)), 0)" +
      propertiesBelow(u"K.ID") +
      u") FROM CHAIN CROSS JOIN LATERAL (SELECT min(S.ID) AS ID, count(*) AS NODES FROM (SELECT ID FROM " + Table +
      u" WHERE PARENTID = CHAIN.ID AND " + NodeTest(u"", true) +
      u" AND ID <> :ROOTID ORDER BY KEYNAME LIMIT 2) S) K WHERE K.NODES = 1 AND CHAIN.DEPTH < :CHAINLEVELS AND "
      u"CHAIN.BYTES < :MAXBYTES) SELECT R.*, CHAIN.DEPTH AS CHAINDEPTH FROM CHAIN CROSS JOIN LATERAL ((SELECT " +
      columns + u", 0 AS WINDOWNODE, 0 AS HASPROPS, 0 AS HASNODES, 0 AS VALUEBYTES FROM " + Table +
      u" WHERE (CHAIN.DEPTH > 0 OR :PROPERTIES = 1) AND PARENTID = CHAIN.ID AND " + NodeTest(u"", false) +
      u" AND ID <> :ROOTID ORDER BY KEYNAME COLLATE \"C\") UNION ALL " + window(u"CHAIN.ID") + order + u") R";
  statements.NextWindow = window(u":PARENTID") + u" AND C.KEYNAME COLLATE \"C\" > :AFTER" + order;
  // The child nodes of :PARENTID's child nodes from :FIRSTNAME to
  // :LASTNAME, as their windows, by their parent's name and then their
  // own, up to :MAXROWS in all: where each child holds a node or two, one
  // statement for many instead of a node's statement for each.
  const ustring siblings =
      u"unnest(ARRAY(SELECT ID FROM " + Table + u" WHERE PARENTID = :PARENTID AND " + NodeTest(u"", true) +
      u" AND ID <> :ROOTID AND KEYNAME COLLATE \"C\" >= :FIRSTNAME AND KEYNAME COLLATE \"C\" <= :LASTNAME ORDER BY "
      u"KEYNAME COLLATE \"C\")) WITH ORDINALITY AS S(ID, POS)";
  statements.RunWindows = u"SELECT W.* FROM " + siblings + u" CROSS JOIN LATERAL " + window(u"S.ID") + order +
                          u" W ORDER BY S.POS, W.KEYNAME COLLATE \"C\" LIMIT :MAXROWS";
  // The properties of the child nodes of :PARENTID from :FIRSTNAME to
  // :LASTNAME, by their node's name and then their own, each node's
  // followed (with :BELOW 1) by those of its own child nodes, by their
  // node's name and then their own: where each child holds a node with a
  // value, one statement for many. The children's ids go in as an array
  // and each one's rows are a lateral look-up, so that no plan joins them
  // by a scan of the table.
  const auto propertiesOf = [&](const ustring& Node) {
    return u"(SELECT " + columns + u" FROM " + Table + u" WHERE PARENTID = " + Node + u" AND " +
           NodeTest(u"", false) + u" AND ID <> :ROOTID ORDER BY KEYNAME)";
  };
  statements.RunProperties =
      u"SELECT " + RowColumns(ValueColumns, u"R.") + u" FROM " + siblings + u" CROSS JOIN LATERAL (SELECT " + columns +
      u", 0 AS BELOW, CAST(NULL AS TEXT) AS NODENAME FROM " + propertiesOf(u"S.ID") + u" O UNION ALL SELECT " +
      RowColumns(ValueColumns, u"P.") + u", 1, CAST(G.KEYNAME AS TEXT) FROM " + Table + u" G CROSS JOIN LATERAL " +
      propertiesOf(u"G.ID") + u" P WHERE :BELOW = 1 AND G.PARENTID = S.ID AND " + NodeTest(u"G.", true) +
      u" AND G.ID <> :ROOTID) R ORDER BY S.POS, R.BELOW, R.NODENAME COLLATE \"C\", R.KEYNAME COLLATE \"C\"";
  return statements;
}

ustring TvxConfigManager::WalkPlanning() {
  // The walk's few statements run thousands of times: planned once each
  // (the server would otherwise plan a deep chain's window anew on every
  // level, which cost it more than reading the rows). And no scan of the
  // table where the index serves: statistics that held one parent for
  // nearly every row and no values made the look-up of a child's first
  // value a scan of the table for each child, as its estimate for the index
  // was the parent's every row.
  return u"SELECT set_config(name, CASE name WHEN 'plan_cache_mode' THEN 'force_generic_plan' ELSE 'off' END, true) "
         u"FROM pg_settings WHERE name IN ('plan_cache_mode', 'enable_seqscan')";
}

void TvxConfigManager::ReadSubtreeByWindows(const TIdType& RootId, const std::vector<ustring>& ValueColumns,
                                           const std::function<void(const TSubtreeRowText&)>& Each) {
  vxData::TDataConnection& session = ADOConnection->Session();
  const int32_t timeout = ADODataSet->CommandTimeout;
  // Named members, not a structured binding: the lambdas below use them,
  // and clang 14 cannot capture a binding.
  const TWindowStatements statements = WindowStatements(CfgTabName, ValueColumns);
  const Variant rootId(RootId.WideStr()), treeType(TreeType);

  // The open nodes from the root down, each with the window of its child
  // nodes being walked.
  struct TOpenNode {
    std::string Id;
    bool Properties = true;  // its own are still to be read
    int64_t ValueBytes = 0;  // theirs (0 for the root's, not known)
    std::vector<TWindowNode> Window;
    size_t Next = 0;     // the first node of Window not yet walked
    std::string After;   // the name of the last node walked
    bool Read = false;   // a window was read
    bool ToEnd = false;  // no node follows Window
    size_t Bytes = 0;
    // Its child nodes are looked below with their siblings (lookBelow),
    // unless that found more than child nodes that hold no nodes below the
    // first child looked at, and no child walked since held no more.
    bool LookBelow = true;
    // Only one window was read, of child nodes that hold no nodes.
    bool Small = true;
  };
  std::vector<TOpenNode> path(1);
  path[0].Id = WideToUtf8(TrimKey(RootId.WideStr()));
  std::unordered_set<std::string> onPath{path[0].Id};
  size_t held = 0;

  const auto outOfOrder = [&] {
    throw Exception(u"the rows below configuration node " + RootId.WideStr() + u" came out of order");
  };
  const std::function<void()> outOfOrderRows = outOfOrder;
  // The open node's child at Index begins (a level below the node's own
  // properties: at the path's length).
  const auto begin = [&](const TOpenNode& Node, size_t Index) {
    const TWindowNode& child = Node.Window[Index];
    TSubtreeRowText row;
    row.Id = child.Id;
    row.ParentId = Node.Id;
    row.Name = child.Name;
    row.Node = true;
    row.DataType = "TREE";
    row.Level = static_cast<uint32_t>(path.size());
    Each(row);
  };
  // The values of an open node's child and of the child nodes Below holds.
  const auto valueBytes = [](const TWindowNode& Child) {
    int64_t bytes = Child.ValueBytes;
    for (const TWindowNode& node : Child.Below) bytes += node.ValueBytes;
    return bytes;
  };
  // Whether nothing lies below an open node's child but its properties
  // and the child nodes Below holds, which hold no nodes, and whose values
  // are one node's or fewer than one statement takes (else its child nodes
  // are a run of their own).
  const auto endsBelow = [&](const TWindowNode& Child) {
    if (!Child.HasNodes) return true;
    const auto leaf = [](const TWindowNode& Node) { return !Node.HasNodes; };
    if (!Child.BelowWhole || !std::all_of(Child.Below.begin(), Child.Below.end(), leaf)) return false;
    const auto valued = [](const TWindowNode& Node) { return Node.HasProperties; };
    return std::count_if(Child.Below.begin(), Child.Below.end(), valued) < 2 ||
           valueBytes(Child) - Child.ValueBytes < WindowValueBytes;
  };
  // The child nodes Below of the open node's child at Index from From up
  // to To begin (after its properties).
  const auto beginBelow = [&](const TOpenNode& Node, size_t Index, size_t From, size_t To) {
    const TWindowNode& child = Node.Window[Index];
    TSubtreeRowText row;
    row.ParentId = child.Id;
    row.Node = true;
    row.DataType = "TREE";
    row.Level = static_cast<uint32_t>(path.size()) + 1;
    for (size_t i = From; i < To; ++i) {
      row.Id = child.Below[i].Id;
      row.Name = child.Below[i].Name;
      Each(row);
    }
  };
  // The child nodes of the open node's children from Index on, as far as
  // one statement's rows go; each child looked below holds them in Below
  // (whole, but for the last one's where the rows ran out).
  const auto lookBelow = [&](TOpenNode& Node, size_t Index) {
    TWindowsBelowReader reader(Node.Window, Index, outOfOrderRows);
    session.QueryRows(statements.RunWindows,
                      {{u"PARENTID", Variant(Utf8ToWide(Node.Id))},
                       {u"TREEDATATYPE", treeType},
                       {u"ROOTID", rootId},
                       {u"FIRSTNAME", Variant(Utf8ToWide(Node.Window[Index].Name))},
                       {u"LASTNAME", Variant(Utf8ToWide(Node.Window.back().Name))},
                       {u"MAXROWS", Variant(WindowsBelowRows)}},
                      timeout, reader);
    const bool cut = reader.Rows() >= WindowsBelowRows;
    const size_t last = cut ? reader.Last() : Node.Window.size() - 1;
    for (size_t i = Index; i <= last; ++i) {
      TWindowNode& child = Node.Window[i];
      child.Looked = true;
      child.BelowWhole = !(cut && i == last) && !child.Below.empty();
      if (!child.BelowWhole) child.Below = {};
    }
  };
  // An open node's window let go (read again from where the walk left it).
  const auto dropWindow = [&](TOpenNode& Node) {
    held -= Node.Bytes;
    Node.Window.clear();
    Node.Next = Node.Bytes = 0;
  };
  // The window of the last open node read: what it holds is counted.
  const auto windowRead = [&] {
    TOpenNode& node = path.back();
    node.Small = !node.Read && std::none_of(node.Window.begin(), node.Window.end(),
                                            [](const TWindowNode& Child) { return Child.HasNodes; });
    node.Read = true;
    node.ToEnd = node.Window.size() < static_cast<size_t>(WindowNodes);
    for (const TWindowNode& child : node.Window) node.Bytes += sizeof child + child.Id.size() + child.Name.size();
    held += node.Bytes;
  };
  // The walk goes on below the last open node's child at Index (its nodes
  // up to it begun): the child is opened.
  const auto descend = [&](size_t Index) {
    TOpenNode& node = path.back();
    node.Next = Index + 1;
    node.After = node.Window[Index].Name;
    TOpenNode child;
    child.Id = node.Window[Index].Id;
    child.Properties = node.Window[Index].HasProperties;
    child.ValueBytes = node.Window[Index].ValueBytes;
    // A node already open above: the parent ids run in a circle.
    if (!onPath.insert(child.Id).second) throw TCircleFound();
    // The windows nearest the root go first where the path holds too much.
    for (TOpenNode& open : path) {
      if (held <= HeldWindowBytes) break;
      if (open.Window.empty()) continue;
      dropWindow(open);
      open.ToEnd = false;
    }
    path.push_back(std::move(child));
  };
  // A node's own properties: a level below it, each its own (the rows of a
  // chain's levels come in turn).
  const std::function<void(const TSubtreeRowText&)> ownProperties = [&](const TSubtreeRowText& Row) {
    if (Row.ParentId != path.back().Id) outOfOrder();
    TSubtreeRowText row = Row;
    row.Level = static_cast<uint32_t>(path.size());
    Each(row);
  };
  // The next level of a chain: the one child node of the last open node.
  const std::function<std::vector<TWindowNode>&()> chainLevel = [&]() -> std::vector<TWindowNode>& {
    windowRead();
    begin(path.back(), 0);
    descend(0);
    return path.back().Window;
  };

  const auto walk = [&] {
    while (!path.empty()) {
      TOpenNode& node = path.back();
      if (node.Next == node.Window.size()) {
        dropWindow(node);
        if (node.Read && node.ToEnd) {
          onPath.erase(node.Id);
          const bool small = node.Small;
          path.pop_back();
          if (small && !path.empty()) path.back().LookBelow = true;
          continue;
        }
        vxData::TDataParams params{{u"PARENTID", Variant(Utf8ToWide(node.Id))},
                                   {u"TREEDATATYPE", treeType},
                                   {u"ROOTID", rootId},
                                   {u"MAXROWS", Variant(WindowNodes)}};
        if (node.Read) {
          params.push_back({u"AFTER", Variant(Utf8ToWide(node.After))});
        } else {
          params.push_back({u"PROPERTIES", Variant(node.Properties ? 1 : 0)});
          params.push_back({u"CHAINLEVELS", Variant(ChainLevels)});
          params.push_back({u"OWNBYTES", Variant(node.Properties ? node.ValueBytes : int64_t{0})});
          params.push_back({u"MAXBYTES", Variant(WindowValueBytes)});
        }
        TNodeRowsReader reader(ownProperties, node.Window, chainLevel, outOfOrderRows);
        session.QueryRows(node.Read ? statements.NextWindow : statements.FirstWindow, params, timeout, reader);
        windowRead();
        continue;
      }
      // A run of siblings: those with nothing below but properties or
      // child nodes that hold no nodes (read for many siblings in one
      // statement), up to and with the first that has more below it
      // (walked next, its own properties read with its window).
      const uint32_t level = static_cast<uint32_t>(path.size());
      const size_t from = node.Next;
      size_t to = from;
      bool looked = false;
      for (;;) {
        while (to < node.Window.size() && endsBelow(node.Window[to])) ++to;
        if (looked || to == node.Window.size() || node.Window[to].Looked || !node.LookBelow) break;
        lookBelow(node, to);
        looked = true;
        if (!endsBelow(node.Window[to])) node.LookBelow = false;
      }
      // A sibling to look below begins the next run.
      const bool deeper = to < node.Window.size() && (node.Window[to].Looked || !node.LookBelow);
      const size_t end = deeper ? to + 1 : to;
      // The siblings begun, and the child nodes begun of the one begun
      // last (those of the node walked next are its window's).
      size_t begun = from, belowBegun = 0;
      // The rest of the child nodes of the sibling begun last begin, and
      // are let go.
      const auto endSibling = [&] {
        if (begun == from || begun - 1 >= to) return;
        TWindowNode& last = node.Window[begun - 1];
        beginBelow(node, begun - 1, belowBegun, last.Below.size());
        last.Below = {};
      };
      const auto beginNext = [&] {
        endSibling();
        begin(node, begun++);
        belowBegun = 0;
      };
      // How far below the run's node lies the node of a property read: 1
      // for the sibling begun last, before its child nodes; 2 for one of
      // them, begun now with those before it; 0 for neither.
      const auto depthOf = [&](std::string_view Parent) -> uint32_t {
        const TWindowNode& sibling = node.Window[begun - 1];
        if (belowBegun == 0 && sibling.Id == Parent) return 1;
        if (begun - 1 >= to) return 0;
        if (belowBegun > 0 && sibling.Below[belowBegun - 1].Id == Parent) return 2;
        for (size_t i = belowBegun; i < sibling.Below.size(); ++i)
          if (sibling.Below[i].Id == Parent) {
            beginBelow(node, begun - 1, belowBegun, i + 1);
            belowBegun = i + 1;
            return 2;
          }
        return 0;
      };
      const auto belowProperties = [&](size_t Index) {
        const std::vector<TWindowNode>& below = node.Window[Index].Below;
        return std::any_of(below.begin(), below.end(), [](const TWindowNode& Node) { return Node.HasProperties; });
      };
      size_t lastWithProperties = to;
      for (size_t i = from; i < to; ++i)
        if (node.Window[i].HasProperties || belowProperties(i)) lastWithProperties = i;
      if (lastWithProperties < to) {
        const std::function<void(const TSubtreeRowText&)> each = [&](const TSubtreeRowText& Row) {
          // The nodes up to the property's own begin before it.
          uint32_t depth = 0;
          while (begun == from || (depth = depthOf(Row.ParentId)) == 0) {
            if (begun == end) outOfOrder();
            beginNext();
          }
          TSubtreeRowText row = Row;
          row.Level = level + depth;
          Each(row);
        };
        TSubtreeTextReader reader(each);
        // A statement for the siblings up to the one whose values make
        // WindowValueBytes or more with those before it.
        for (size_t first = from; first <= lastWithProperties;) {
          size_t last = first;
          int64_t bytes = valueBytes(node.Window[first]);
          bool below = belowProperties(first);
          while (last < lastWithProperties && bytes < WindowValueBytes) {
            bytes += valueBytes(node.Window[++last]);
            below = below || belowProperties(last);
          }
          session.QueryRows(statements.RunProperties,
                            {{u"PARENTID", Variant(Utf8ToWide(node.Id))},
                             {u"TREEDATATYPE", treeType},
                             {u"ROOTID", rootId},
                             {u"FIRSTNAME", Variant(Utf8ToWide(node.Window[first].Name))},
                             {u"LASTNAME", Variant(Utf8ToWide(node.Window[last].Name))},
                             {u"BELOW", Variant(below ? 1 : 0)}},
                            timeout, reader);
          first = last + 1;
        }
      }
      while (begun < end) beginNext();
      endSibling();
      if (deeper) {
        node.Window[to].Below.clear();
        descend(to);
      } else {
        node.Next = end;
        node.After = node.Window[end - 1].Name;
      }
    }
  };

  // One snapshot for every statement of the walk.
  InReadMoment(walk);
}

namespace {

// The rows right below a node (the columns of RowColumns first): its
// properties handed on as they come, its child nodes (of exactly that type,
// as the subtree's recursion takes them) listed whole.
class TNodeRowsSplitter final : public vxData::TDataRowReader {
 public:
  TNodeRowsSplitter(vxData::TDataRowReader& Properties, std::vector<TWindowNode>& Nodes)
      : FProperties(Properties), FNodes(Nodes) {}
  void Begin(const std::vector<vxData::TDataColumn>& Columns) override { FProperties.Begin(Columns); }
  void Row(const vxData::TDataRow& Values) override {
    if (Utf8TextOf(Values, 3, FRooms[0]) != "TREE") {
      FProperties.Row(Values);
      return;
    }
    TWindowNode& node = FNodes.emplace_back();
    node.Id = TrimmedKeyText(Utf8TextOf(Values, 0, FRooms[1]), FRooms[2]);
    node.Name = Utf8TextOf(Values, 2, FRooms[3]);
  }

 private:
  vxData::TDataRowReader& FProperties;
  std::vector<TWindowNode>& FNodes;
  std::string FRooms[4];
};

}  // namespace

void TvxConfigManager::ReadSubtreeByNodes(const TIdType& RootId, const std::vector<ustring>& ValueColumns,
                                          const std::function<void(const TSubtreeRowText&)>& Each) {
  vxData::TDataConnection& session = ADOConnection->Session();
  const int32_t timeout = ADODataSet->CommandTimeout;
  // A node's rows in the index's order, the names' bytes: no sort, and a
  // large value passes from the table's row as it is read. That is the
  // order of code units but where a name from U+E000 to U+FFFF meets one
  // beyond U+FFFF: the child nodes, listed whole, are put in order here;
  // the reader of the rows tells such properties. The recursion never
  // enters the root again (a damaged table may lead back to it).
  const ustring nodeRows = u"SELECT " + RowColumns(ValueColumns) + u", 0 AS INCIRCLE, 1 AS LVL FROM " + CfgTabName +
                           u" WHERE PARENTID = :PARENTID AND ID <> :ROOTID ORDER BY KEYNAME";
  // The id of the node read next, bound as it stands.
  std::string nodeId;
  const std::string rootId = vxData::StorableText(RootId.WideStr());
  const vxData::TDataParams params{{u"PARENTID", Variant(), &nodeId}, {u"ROOTID", Variant(), &rootId}};

  // The open nodes from the root down, each with its child nodes and the
  // next of them to walk.
  struct TOpenNode {
    std::string Id;
    std::vector<TWindowNode> Children;
    size_t Next = 0;
  };
  std::vector<TOpenNode> path;
  std::unordered_set<std::string> onPath;
  // A node's own properties: a level below it.
  const std::function<void(const TSubtreeRowText&)> property = [&](const TSubtreeRowText& Row) {
    TSubtreeRowText row = Row;
    row.Level = static_cast<uint32_t>(path.size());
    Each(row);
  };
  TSubtreeTextReader propertyReader(property);
  // Opens the node Id: its properties pass on, its child nodes are listed.
  const auto open = [&](std::string Id) {
    // A node already open above: the parent ids run in a circle.
    if (!onPath.insert(Id).second) throw TCircleFound();
    nodeId = Id;
    path.push_back({std::move(Id), {}, 0});
    std::vector<TWindowNode>& children = path.back().Children;
    TNodeRowsSplitter reader(propertyReader, children);
    session.QueryRows(nodeRows, params, timeout, reader);
    // Names apart in that order hold a lead byte of U+E000 to U+FFFF.
    const auto late = [](const TWindowNode& Node) {
      return std::any_of(Node.Name.begin(), Node.Name.end(),
                         [](char c) { return (static_cast<unsigned char>(c) | 1) == 0xEF; });
    };
    if (std::any_of(children.begin(), children.end(), late))
      std::stable_sort(children.begin(), children.end(), [](const TWindowNode& A, const TWindowNode& B) {
        return Utf8ToWide(A.Name) < Utf8ToWide(B.Name);
      });
  };
  const auto walk = [&] {
    open(WideToUtf8(TrimKey(RootId.WideStr())));
    TSubtreeRowText row;
    row.Node = true;
    row.DataType = "TREE";
    while (!path.empty()) {
      TOpenNode& node = path.back();
      if (node.Next == node.Children.size()) {
        onPath.erase(node.Id);
        path.pop_back();
        continue;
      }
      TWindowNode& child = node.Children[node.Next++];
      row.Id = child.Id;
      row.ParentId = node.Id;
      row.Name = child.Name;
      row.Level = static_cast<uint32_t>(path.size());
      Each(row);
      open(std::move(child.Id));
    }
  };

  // One view of the table for every statement of the walk.
  InReadMoment(walk);
}

void TvxConfigManager::InReadMoment(const std::function<void()>& Work) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  if (FTransactionDepth > 0) return Work();
  BeginReadMoment();
  try {
    Work();
  } catch (...) {
    EndReadMoment(false);
    throw;
  }
  EndReadMoment(true);
}

void TvxConfigManager::BeginReadMoment() {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  vxData::TDataConnection& session = ADOConnection->Session();
  const int32_t timeout = ADODataSet->CommandTimeout;
  // SQLite: a deferred transaction reads one moment from its first read on
  // (a writer's commit waits for its end).
  session.Execute(DatabaseType == vxDBT_PostgreSQL ? u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : u"BEGIN",
                  {}, timeout);
  FTransactionDepth = 1;
  FInReadMoment = true;
  FMomentChanges = session.TotalChanges();
  if (DatabaseType != vxDBT_PostgreSQL) return;
  try {
    session.Query(WalkPlanning(), {}, timeout);
  } catch (...) {
    EndReadMoment(false);
    throw;
  }
}

void TvxConfigManager::EndReadMoment(bool Commit) {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  FTransactionDepth = 0;
  FInReadMoment = false;
  vxData::TDataConnection& session = ADOConnection->Session();
  // The moment itself writes nothing; a write a callback made through the
  // store meanwhile (SQLite lets it in) was reported as done and stays,
  // whatever became of the reads.
  const bool wrote = DatabaseType == vxDBT_SQLite && session.TotalChanges() != FMomentChanges;
  if (Commit || wrote) {
    try {
      session.Execute(u"COMMIT", {}, ADODataSet->CommandTimeout);
      return;
    } catch (const Exception&) {
      if (Commit) throw;
    }
  }
  try {
    session.Execute(u"ROLLBACK", {}, ADODataSet->CommandTimeout);
  } catch (const Exception&) {
    // The failure that ended the reads is the one to report.
  }
}

ustring TvxConfigManager::WriteInReadMomentFailure() {
  std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
  if (!FInReadMoment || DatabaseType != vxDBT_PostgreSQL || ADOConnection->Session().TotalChanges() == FMomentChanges)
    return ustring();
  return u"the store cannot be changed from within an export's progress callback";
}

std::vector<TvxConfigManager::TSubtreeRow> TvxConfigManager::ReadRows(const ustring& Sql,
                                                                      const vxData::TDataParams& Params,
                                                                      bool NodesOnly, bool WithValues) {
  std::vector<TSubtreeRow> rows;
  EachRow(Sql, Params, NodesOnly, WithValues, [&](TSubtreeRow& Row) { rows.push_back(std::move(Row)); });
  return rows;
}

bool TvxConfigManager::GetRecursiveChildNodes(const ustring& RootKey, TConfigNodes& NodeList, bool AddParentNodes,
                                              bool AddRootNodes, bool AddRootKey) {
  NodeList.clear();
  try {
    const ustring root = PrepareKey(RootKey);
    TIdType rootId;
    std::vector<TSubtreeRow> rows;
    // The listing makes the root when it is missing.
    // The root's entry names the node that stands at the key (a cached id
    // is checked against the table), none when the listing makes it.
    TIdType standing;
    const bool listed = Guarded(false, [&] {
      Message = ustring();
      standing = CheckedNodeId(RootKey, false);
      rootId = IsTIdStringEmpty(standing) ? CheckedNodeId(RootKey, true) : standing;
      if (!IsTIdStringEmpty(rootId)) rows = ReadSubtree(rootId, true);
      return true;
    });
    if (!listed) throw Exception(u"getchildnodes operation failed (" + Message.Get() + u")");
    if (AddRootKey) NodeList.push_back({standing, u"", root, u""});

    // The children of each node, in name order.
    std::unordered_map<std::u16string_view, std::vector<size_t>> children;
    for (size_t i = 0; i < rows.size(); ++i) children[rows[i].ParentId].push_back(i);
    for (auto& [parent, list] : children)
      std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) { return rows[a].Name < rows[b].Name; });

    // Depth first, each node before its descendants (the subtree's read
    // holds each node once, so no node is met twice).
    struct TVisit {
      size_t Row;
      size_t Level;
      ustring Name;  // in key form
      ustring Key;
    };
    std::vector<TVisit> stack;
    auto push = [&](const std::u16string_view Parent, const ustring& ParentKey, size_t Level) {
      const auto found = children.find(Parent);
      if (found == children.end()) return;
      // Reversed onto the stack, so the first name comes off first.
      for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
        ustring name = EncodeKeyPart(std::move(rows[*it].Name));
        ustring key;
        key.reserve(ParentKey.size() + name.size() + 1);
        key.append(ParentKey).append(name).append(1, u'/');
        stack.push_back({*it, Level, std::move(name), std::move(key)});
      }
    };
    const size_t first = NodeList.size();
    push(TrimKey(rootId.WideStr()), root, 1);
    while (!stack.empty()) {
      TVisit visit = std::move(stack.back());
      stack.pop_back();
      const TSubtreeRow& row = rows[visit.Row];
      const bool leaf = !children.contains(row.Id);
      if (AddParentNodes || (leaf && (visit.Level > 1 || AddRootNodes))) {
        // The key below the root, without its last "/".
        ustring relKey = visit.Key.substr(root.size(), visit.Key.size() - root.size() - 1);
        if (relKey.empty() || relKey.front() == u'/' || TrimKey(ustring(relKey)).size() != relKey.size())
          relKey = Convert2NamedRelKey(visit.Key.substr(root.size()));
        NodeList.push_back({IdOfText(row.Id), std::move(visit.Name), std::move(visit.Key), std::move(relKey)});
        push(row.Id, NodeList.back().Key, visit.Level + 1);
      } else {
        push(row.Id, visit.Key, visit.Level + 1);
      }
    }
    CacheNodes(NodeList, first);
    Message = ustring();
    return true;
  } catch (const Exception& e) {
    NodeList.clear();
    Message = e.Message();
    RaiseException(Message);
    return false;
  }
}

bool TvxConfigManager::ChildNodesExists(const ustring& Key) {
  return Guarded(false, [&] {
    Message = ustring();
    const TIdType id = GetParentTreeId(Key, true, false);
    bool exists = false;
    if (!IsTIdStringEmpty(id)) {
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      OpenDataSet(FirstRowStatement(DatabaseType, CfgTabName),
                  {{u"PARENTID", Variant(id.WideStr())}, {u"DATATYPE", Variant(TreeType)}});
      exists = !ADODataSet->Eof();
      ADODataSet->Close();
    }
    Message = ustring();
    return exists;
  });
}

bool TvxConfigManager::ChildNodesExistsFast(const TIdType& ParentId) {
  return Guarded(false, [&] {
    Message = ustring();
    if (IsTIdStringEmpty(ParentId)) return false;
    // The cache's lock is its own and released here, before the database's.
    if (ConfigCache.HasKeyBelowId(ParentId)) return true;
    std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
    OpenDataSet(FirstRowStatement(DatabaseType, CfgTabName),
                {{u"PARENTID", Variant(ParentId.WideStr())}, {u"DATATYPE", Variant(TreeType)}});
    const bool exists = !ADODataSet->Eof();
    ADODataSet->Close();
    return exists;
  });
}

bool TvxConfigManager::NodeExists(const ustring& Key, bool CanCreate) {
  return !IsTIdStringEmpty(GetParentTreeId(Key, CanCreate, false));
}

bool TvxConfigManager::IsNodeEmpty(const ustring& Key) {
  return Guarded(true, [&] {
    Message = ustring();
    const TIdType id = GetParentTreeId(Convert2VisKey(Key), false, false);
    bool empty = true;
    if (!IsTIdStringEmpty(id)) {
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      OpenDataSet(u"SELECT COUNT(*) AS PROPCOUNT FROM " + CfgTabName +
                      u" WHERE PARENTID = :PARENTID AND NOT(DATATYPE = :TREEDATATYPE)",
                  {{u"PARENTID", Variant(id.WideStr())}, {u"TREEDATATYPE", Variant(TreeType)}});
      empty = ADODataSet->FieldByName(u"PROPCOUNT").AsLargeInt() == 0;
      ADODataSet->Close();
    }
    Message = ustring();
    return empty;
  });
}
