// The connection, command and data-set objects over the data layer's sessions.
#include "platform/data/vxDataSet.h"

#include <optional>

#include "platform/base/vxCodePage.h"
#include "platform/text/vxCaseMap.h"

namespace {

// Names compared without regard to case; plain ASCII names (nearly all) are
// compared in place, others through the case map.
bool SameName(const ustring& A, const ustring& B) {
  if (A.size() == B.size()) {
    bool ascii = true;
    size_t i = 0;
    for (; i < A.size(); ++i) {
      char16_t a = A[i], b = B[i];
      if (a > 0x7F || b > 0x7F) {
        ascii = false;
        break;
      }
      // Only a to z is folded, by subtracting 32. For example, 'q' (0x71) becomes 'Q' (0x51), so
      // "Id" and "ID" match, while digits and punctuation are compared as they are.
      if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
      if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
      if (a != b) return false;
    }
    // This is reached only when every char was ASCII and equal after folding, because any mismatch
    // has already returned false. Names of different lengths, and pairs holding a char above 0x7F,
    // are settled by the case map below.
    if (ascii) return true;
  }
  return vxCaseMap::Upper(A) == vxCaseMap::Upper(B);
}

// Wraps the name in double quotes and doubles any quote inside it, so a"b becomes "a""b".
ustring QuotedName(const ustring& Name) {
  ustring out = u"\"";
  for (char16_t c : Name) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

// Letters, digits, underscore, dot, dollar and any char above 0x7F all belong to one word, so
// schema.table stays a single token.
bool IsIdentChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'.' || c == u'$' || c > 0x7F;
}

bool IsBlankChar(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The words and quoted names of a statement at the outer level (nothing inside
// parentheses or quotes but the quoted names themselves).
std::vector<ustring> OuterTokens(const ustring& Sql) {
  std::vector<ustring> tokens;
  int depth = 0;
  size_t i = 0;
  const size_t n = Sql.size();
  // Every branch advances i by at least one, so the scan always ends.
  while (i < n) {
    const char16_t c = Sql[i];
    // A string literal is skipped whole and stands as a lone "'" token, so its content is never
    // taken for a keyword. An unclosed literal runs to the end of the text.
    if (c == u'\'') {
      const size_t close = Sql.find(u'\'', i + 1);
      i = close == ustring::npos ? n : close + 1;
      if (depth == 0) tokens.push_back(u"'");
    } else if (c == u'"' || c == u'`' || c == u'[') {
      const char16_t close = c == u'[' ? u']' : c;
      const size_t end = Sql.find(close, i + 1);
      const size_t stop = end == ustring::npos ? n : end + 1;
      if (depth == 0) tokens.push_back(Sql.substr(i, stop - i));
      i = stop;
    } else if (c == u'(') {
      if (depth == 0) tokens.push_back(u"(");
      ++depth;
      ++i;
    } else if (c == u')') {
      // A stray ')' never drives the depth below zero.
      if (depth > 0) --depth;
      ++i;
    } else if (IsIdentChar(c)) {
      size_t j = i;
      while (j < n && IsIdentChar(Sql[j])) ++j;
      if (depth == 0) tokens.push_back(Sql.substr(i, j - i));
      i = j;
    } else {
      // Other punctuation, such as ',' or '*', becomes a one-char token, while blanks only
      // separate tokens.
      if (depth == 0 && !IsBlankChar(c)) tokens.push_back(ustring(1, c));
      ++i;
    }
  }
  return tokens;
}

}  // namespace

// --- TParameters -------------------------------------------------------------

void TParameters::ParseSQL(const ustring& Sql) {
  // The new list is built aside and swapped in at the end, so FindParam below still searches the
  // old items.
  std::vector<TParameter> items;
  for (const auto& mark : vxData::ScanParameters(Sql)) {
    bool known = false;
    // A name marked more than once, as :a and :A, yields one parameter under the spelling seen
    // first.
    for (const auto& p : items) known = known || SameName(p.Name(), mark.Name);
    if (known) continue;
    // A value set before the text changed stays with its name.
    TParameter parameter(mark.Name);
    // For example, if the old text had :id set to 5 and the new text uses :id and :x, then id
    // keeps 5 and x carries nothing over.
    if (const TParameter* old = FindParam(mark.Name)) parameter.Value = old->Value;
    items.push_back(std::move(parameter));
  }
  FItems = std::move(items);
}

TParameter& TParameters::Items(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw EDatabaseError("parameter index out of range");
  return FItems[static_cast<size_t>(Index)];
}

TParameter* TParameters::FindParam(const ustring& Name) {
  for (auto& p : FItems)
    if (SameName(p.Name(), Name)) return &p;
  return nullptr;
}

TParameter& TParameters::ParamByName(const ustring& Name) {
  if (TParameter* p = FindParam(Name)) return *p;
  throw EDatabaseError(u"Parameter '" + Name + u"' not found");
}

vxData::TDataParams TParameters::AsDataParams() const {
  vxData::TDataParams params;
  // Parameters go out in the order of their first appearance in the text.
  for (const auto& p : FItems) params.push_back({p.Name(), p.Value});
  return params;
}

// --- TADOConnection ----------------------------------------------------------

void TADOConnection::SetConnectionString(const ustring& Value) {
  // A different string drops the open session, so the next use opens one for the new string.
  // Setting the same string keeps the session.
  if (Value != FConnectionString) Close();
  FConnectionString = Value;
}

void TADOConnection::Open() {
  auto session = vxData::TDataConnection::Create(FConnectionString);
  session->Open(ConnectionTimeout);
  // The session is stored only after Open returns, so a failed open leaves FSession as it was.
  FSession = std::move(session);
}

void TADOConnection::Close() { FSession.reset(); }

ustring TADOConnection::Provider() const {
  if (FSession) return FSession->ProviderName();
  // Not open (or lost): the provider the connection string names.
  try {
    // A connection object is built without being opened, only to read its provider name. Any
    // Exception from an unusable string yields an empty name.
    return vxData::TDataConnection::Create(FConnectionString)->ProviderName();
  } catch (const Exception&) {
    return {};
  }
}

ustring TADOConnection::Properties(const ustring& Name) {
  // Only "Connection Status" is answered, matched without case. It gives "1" when a session exists
  // and reports itself healthy, and every other name yields an empty string.
  if (SameName(Name, u"Connection Status")) return FSession && FSession->Healthy() ? u"1" : u"0";
  return {};
}

vxData::TDataConnection& TADOConnection::Session() {
  // Opened on first use; a session that was lost stays lost until Close and
  // Open make a new one, so its failure is reported, not papered over.
  if (!FSession) Open();
  return *FSession;
}

int64_t TADOConnection::Execute(const ustring& Sql, const vxData::TDataParams& Params) {
  // Opens the session on first use and runs the statement with this connection's CommandTimeout.
  return Session().Execute(Sql, Params, CommandTimeout);
}

// --- TADOCommand -------------------------------------------------------------

void TADOCommand::SetConnectionString(const ustring& Value) {
  // The private connection is created once and reused by later calls. Clearing FShared makes
  // Connection() pick it.
  if (!FOwn) FOwn = std::make_unique<TADOConnection>();
  FOwn->SetConnectionString(Value);
  FShared = nullptr;
}

void TADOCommand::SetCommandText(const ustring& Value) {
  // An empty text is always parsed again, whereas a repeat of the same non-empty text is ignored.
  if (Value == FCommandText && !Value.empty()) return;  // the parameters stay as they are
  FCommandText = Value;
  FParameters.ParseSQL(Value);
}

TADOConnection& TADOCommand::Connection() {
  // A shared connection takes precedence over the command's own one.
  if (FShared) return *FShared;
  if (FOwn) return *FOwn;
  throw EDatabaseError("no connection for the command");
}

int64_t TADOCommand::Execute() {
  // Uses the command's own CommandTimeout and the parameter values as they stand at this moment.
  return Connection().Session().Execute(FCommandText, FParameters.AsDataParams(), CommandTimeout);
}

// --- TField ------------------------------------------------------------------

const Variant& TField::Stored() const {
  static const Variant null = Variant::Null();
  const auto& values = FOwner->CurrentValues();
  // An index beyond the current values reads as Null instead of throwing. This includes the empty
  // row given when there is no current record.
  if (static_cast<size_t>(FIndex) >= values.size()) return null;
  return values[static_cast<size_t>(FIndex)];
}

bool TField::IsNull() const {
  const Variant& v = Stored();
  // Both Null and an unassigned (Empty) variant count as null.
  return v.IsNull() || v.IsEmpty();
}

Variant TField::Value() const { return Stored(); }

void TField::SetValue(const Variant& Value) {
  // The value is converted to the column's kind before it is stored. EditValues throws unless the
  // set is in edit or insert state, so writing a field while browsing fails.
  Variant converted = vxData::ConvertForKind(Value, FColumn.Kind);
  FOwner->EditValues()[static_cast<size_t>(FIndex)] = std::move(converted);
}

ustring TField::AsString() const {
  const Variant& v = Stored();
  if (v.IsNull() || v.IsEmpty()) return {};
  // Dates use the data layer's storage text, widened from UTF-8, rather than the variant's own
  // string conversion.
  if (v.VarType() == varDate) return Utf8ToWide(vxData::DateTimeToStorageText(v.AsDateTime()));
  return v.AsString();
}
// A null field reads as 0, 0.0 or false instead of throwing.
int32_t TField::AsInteger() const { return IsNull() ? 0 : Stored().AsInteger(); }
int64_t TField::AsLargeInt() const { return IsNull() ? 0 : Stored().AsInt64(); }
double TField::AsFloat() const { return IsNull() ? 0 : Stored().AsDouble(); }
bool TField::AsBoolean() const { return IsNull() ? false : Stored().AsBoolean(); }
TDateTime TField::AsDateTime() const {
  const Variant& v = Stored();
  if (v.IsNull() || v.IsEmpty()) return 0;
  // Any stored type goes through the same conversion that SetValue uses, so a date kept as text
  // still reads as a TDateTime.
  return vxData::ConvertForKind(v, vxData::TFieldKind::DateTime).AsDateTime();
}

// --- TADODataSet -------------------------------------------------------------

void TADODataSet::SetConnectionString(const ustring& Value) {
  // As for the command, a private connection is made once and takes over from any shared one.
  if (!FOwn) FOwn = std::make_unique<TADOConnection>();
  FOwn->SetConnectionString(Value);
  FShared = nullptr;
}

void TADODataSet::SetCommandText(const ustring& Value) {
  if (Value == FCommandText && !Value.empty()) return;  // the parameters stay as they are
  FCommandText = Value;
  FParameters.ParseSQL(Value);
}

TADOConnection& TADODataSet::Connection() {
  if (FShared) return *FShared;
  if (FOwn) return *FOwn;
  throw EDatabaseError("no connection for the data set");
}

void TADODataSet::Open() {
  // Closing first discards the old rows and any pending edit, so a failed query leaves the set
  // closed rather than showing stale rows.
  Close();
  // The whole result is fetched at once, and the cursor afterwards moves only through FRows in
  // memory.
  vxData::TDataResult result = Connection().Session().Query(FCommandText, FParameters.AsDataParams(), CommandTimeout);
  FColumns = std::move(result.Columns);
  FRows = std::move(result.Rows);
  // The fields are rebuilt only after FColumns is filled, because each one is built from its
  // column.
  InitFieldDefs();
  FState = dsBrowse;
  // The cursor lands on row 0, or on -1 with Eof set when the query returned no rows.
  First();
}

void TADODataSet::InitFieldDefs() {
  FFields.clear();
  // Each field keeps its position in the row, which Stored uses to pick its value out of
  // CurrentValues.
  for (size_t i = 0; i < FColumns.size(); ++i) FFields.emplace_back(*this, static_cast<int32_t>(i), FColumns[i]);
}

void TADODataSet::Close() {
  FState = dsInactive;
  FColumns.clear();
  FRows.clear();
  FFields.clear();
  FBuffer.clear();
  FCurrent = -1;
  FEof = FBof = true;
}

void TADODataSet::CheckActive() const {
  if (FState == dsInactive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TADODataSet::First() {
  CheckActive();
  // First and Last discard a pending edit, whereas Next, Prior and Append post it.
  if (FState == dsEdit || FState == dsInsert) Cancel();
  FCurrent = FRows.empty() ? -1 : 0;
  FBof = true;
  FEof = FRows.empty();
}

void TADODataSet::Next() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) Post();
  FBof = false;
  // Moving past the last row leaves the cursor on it and only sets Eof. For example, with 3 rows
  // at index 2, Next keeps index 2 and Eof becomes true.
  if (FCurrent + 1 < RecordCount()) {
    ++FCurrent;
  } else {
    FEof = true;
  }
}

void TADODataSet::Prior() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) Post();
  FEof = false;
  // At the first row, Prior keeps the cursor in place and only sets Bof.
  if (FCurrent > 0) {
    --FCurrent;
  } else {
    FBof = true;
  }
}

void TADODataSet::Last() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) Cancel();
  // With no rows, this gives -1 and Bof stays true.
  FCurrent = RecordCount() - 1;
  FEof = true;
  FBof = FRows.empty();
}

// The number is one-based, and 0 means there is no current row.
int32_t TADODataSet::RecNo() const { return FCurrent < 0 ? 0 : FCurrent + 1; }

TField& TADODataSet::Fields(int32_t Index) {
  if (Index < 0 || Index >= FieldCount()) throw EDatabaseError("field index out of range");
  return FFields[static_cast<size_t>(Index)];
}

TField* TADODataSet::FindField(const ustring& Name) {
  for (auto& f : FFields)
    if (SameName(f.FieldName(), Name)) return &f;
  return nullptr;
}

TField& TADODataSet::FieldByName(const ustring& Name) {
  if (TField* f = FindField(Name)) return *f;
  throw EDatabaseError(u"Field '" + Name + u"' not found");
}

const std::vector<Variant>& TADODataSet::CurrentValues() const {
  static const std::vector<Variant> none;
  // While editing or inserting, fields read the edit buffer, so they see changes that are not yet
  // posted.
  if (FState == dsEdit || FState == dsInsert) return FBuffer;
  if (FCurrent < 0 || FCurrent >= static_cast<int32_t>(FRows.size())) return none;
  return FRows[static_cast<size_t>(FCurrent)];
}

std::vector<Variant>& TADODataSet::EditValues() {
  if (FState != dsEdit && FState != dsInsert) throw EDatabaseError("Dataset not in edit or insert mode");
  return FBuffer;
}

void TADODataSet::Append() {
  CheckActive();
  if (FState == dsEdit || FState == dsInsert) Post();
  // Every column starts as Null, and Post leaves those columns out of the INSERT so the database
  // supplies them.
  FBuffer.assign(FColumns.size(), Variant::Null());
  FState = dsInsert;
}

void TADODataSet::Edit() {
  CheckActive();
  // Calling Edit again while already editing keeps the buffer and its changes.
  if (FState == dsEdit || FState == dsInsert) return;
  if (FCurrent < 0) throw EDatabaseError("the data set has no current row to edit");
  // Only the buffer changes. The row keeps its values as read, and Post compares against them and
  // uses them to find the row.
  FBuffer = FRows[static_cast<size_t>(FCurrent)];
  FState = dsEdit;
}

void TADODataSet::Cancel() {
  // The current row is left as it was, and an appended row is simply never added to FRows.
  if (FState == dsEdit || FState == dsInsert) FState = dsBrowse;
  FBuffer.clear();
}

ustring TADODataSet::TableName() const {
  // The single table after the outer FROM; a join or a list of tables leaves
  // no table to write to.
  const std::vector<ustring> tokens = OuterTokens(FCommandText);
  // For example, "SELECT * FROM orders o WHERE x = 1" yields orders, while "FROM a, b" or "FROM a
  // JOIN b" yields nothing because a comma or JOIN comes before any clause keyword. Only the first
  // outer FROM is examined.
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (vxCaseMap::Upper(tokens[i]) != u"FROM") continue;
    // A FROM followed by a subquery, a literal or nothing ends the search with no table.
    if (i + 1 >= tokens.size() || tokens[i + 1] == u"(" || tokens[i + 1] == u"'") break;
    for (size_t j = i + 2; j < tokens.size(); ++j) {
      const ustring word = vxCaseMap::Upper(tokens[j]);
      if (word == u"," || word == u"JOIN") return {};
      if (word == u"WHERE" || word == u"ORDER" || word == u"GROUP" || word == u"LIMIT" || word == u"HAVING" ||
          word == u"UNION")
        break;
    }
    return tokens[i + 1];
  }
  return {};
}

ustring TADODataSet::WhereForRow(const std::vector<Variant>& Original, vxData::TDataParams& Params) {
  const ustring table = TableName();
  std::vector<size_t> keyColumns;
  auto indexOf = [&](const ustring& name) -> std::optional<size_t> {
    for (size_t i = 0; i < FColumns.size(); ++i)
      if (SameName(FColumns[i].Name, name)) return i;
    return std::nullopt;
  };
  // The primary key is used only when every one of its columns is in the result. If a single
  // column is missing, the whole key is dropped.
  std::vector<ustring> key = Connection().Session().PrimaryKey(table);
  for (const auto& name : key) {
    const auto i = indexOf(name);
    if (!i) {
      keyColumns.clear();
      break;
    }
    keyColumns.push_back(*i);
  }
  if (keyColumns.empty())
    if (const auto id = indexOf(u"ID")) keyColumns.push_back(*id);
  const bool byValues = keyColumns.empty();
  // Failing both, every non-blob column is compared, so the row is matched by its values.
  if (byValues)
    for (size_t i = 0; i < FColumns.size(); ++i)
      if (FColumns[i].Kind != vxData::TFieldKind::Blob) keyColumns.push_back(i);
  if (keyColumns.empty()) throw EDatabaseError("the row cannot be located: no column identifies it");
  ustring where;
  for (size_t i : keyColumns) {
    if (!where.empty()) where += u" AND ";
    const Variant& v = Original[i];
    // A null needs IS NULL, since = never matches a null.
    if (v.IsNull() || v.IsEmpty()) {
      where += QuotedName(FColumns[i].Name) + u" IS NULL";
    } else {
      // Parameter names carry the column index, for example :VXW2 for column 2, which keeps them
      // apart from Post's VXV names in the same list.
      const ustring name = u"VXW" + Utf8ToWide(std::to_string(i));
      where += QuotedName(FColumns[i].Name) + u" = :" + name;
      Params.push_back({name, v});
    }
  }
  if (!byValues) return where;
  // Rows alike in every value: change one of them only, never all.
  const ustring rowId = Connection().Session().Provider() == vxData::TDataProvider::SQLite ? u"rowid" : u"ctid";
  // The subselect picks one physical row id, rowid on SQLite and ctid otherwise, so the outer
  // condition can match at most one row.
  return rowId + u" IN (SELECT " + rowId + u" FROM " + table + u" WHERE " + where + u" LIMIT 1)";
}

void TADODataSet::Post() {
  CheckActive();
  // Posting with no pending changes does nothing.
  if (FState != dsEdit && FState != dsInsert) return;
  const ustring table = TableName();
  // The check runs before any SQL is built, so an unwritable statement throws while the edit stays
  // open.
  if (table.empty()) throw EDatabaseError("the data set cannot be updated: its statement names no single table");
  vxData::TDataParams params;
  ustring sql;
  // The data set's own columns, by name: a kept statement whose result
  // were "*" would fail once another session adds a column to the table.
  ustring returning = u" RETURNING ";
  for (size_t i = 0; i < FColumns.size(); ++i) returning += (i ? u", " : u"") + QuotedName(FColumns[i].Name);
  if (FColumns.empty()) returning.clear();
  if (FState == dsInsert) {
    ustring names, values;
    for (size_t i = 0; i < FColumns.size(); ++i) {
      // Null columns are left out of the INSERT so the database fills them. If every column is
      // null, DEFAULT VALUES is used instead.
      if (FBuffer[i].IsNull() || FBuffer[i].IsEmpty()) continue;
      const ustring name = u"VXV" + Utf8ToWide(std::to_string(i));
      names += (names.empty() ? u"" : u", ") + QuotedName(FColumns[i].Name);
      values += (values.empty() ? u":" : u", :") + name;
      params.push_back({name, FBuffer[i]});
    }
    sql = names.empty() ? u"INSERT INTO " + table + u" DEFAULT VALUES" + returning
                        : u"INSERT INTO " + table + u" (" + names + u") VALUES (" + values + u")" + returning;
  } else {
    const std::vector<Variant>& original = FRows[static_cast<size_t>(FCurrent)];
    ustring sets;
    for (size_t i = 0; i < FColumns.size(); ++i) {
      // Only columns that differ from the row as read are set. For example, changing column 3
      // alone gives SET "name" = :VXV3.
      if (FBuffer[i] == original[i]) continue;
      const ustring name = u"VXV" + Utf8ToWide(std::to_string(i));
      sets += (sets.empty() ? u"" : u", ") + QuotedName(FColumns[i].Name) + u" = :" + name;
      params.push_back({name, FBuffer[i]});
    }
    if (sets.empty()) {
      // When nothing changed, no statement runs and the edit is simply dropped.
      Cancel();
      return;
    }
    // WhereForRow appends its parameters after the SET ones in the same list, which is why it
    // takes the list by reference.
    sql = u"UPDATE " + table + u" SET " + sets + u" WHERE " + WhereForRow(original, params) + returning;
  }
  vxData::TDataResult returned;
  const int64_t changed = Connection().Session().Execute(sql, params, CommandTimeout, &returned);
  // For an update, any count other than one throws and leaves the edit open. For an insert, the
  // count is not checked.
  if (changed != 1 && FState == dsEdit)
    throw EDatabaseError("Row cannot be located for updating. Some values may have been changed since it was last read.");
  // What the database stored (defaults, generated keys) becomes the row.
  std::vector<Variant> row = FBuffer;
  // Returned columns are matched by name, so their order does not matter. Only the first returned
  // row is used, and columns missing from it keep the buffer's values.
  if (!returned.Rows.empty())
    for (size_t i = 0; i < FColumns.size(); ++i)
      for (size_t r = 0; r < returned.Columns.size(); ++r)
        if (SameName(returned.Columns[r].Name, FColumns[i].Name)) row[i] = returned.Rows[0][r];
  if (FState == dsInsert) {
    FRows.push_back(std::move(row));
    // The inserted row is added at the end of FRows and becomes current, wherever the cursor was
    // before.
    FCurrent = RecordCount() - 1;
  } else {
    FRows[static_cast<size_t>(FCurrent)] = std::move(row);
  }
  FBuffer.clear();
  FState = dsBrowse;
  FEof = FBof = false;
}

void TADODataSet::Delete() {
  CheckActive();
  // During an insert, Delete only drops the unposted row and runs no SQL.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  // A pending edit is discarded, so the row is located by its values as read.
  if (FState == dsEdit) Cancel();
  if (FCurrent < 0) throw EDatabaseError("the data set has no current row to delete");
  const ustring table = TableName();
  if (table.empty()) throw EDatabaseError("the data set cannot be updated: its statement names no single table");
  vxData::TDataParams params;
  const ustring where = WhereForRow(FRows[static_cast<size_t>(FCurrent)], params);
  const int64_t changed = Connection().Session().Execute(u"DELETE FROM " + table + u" WHERE " + where, params,
                                                         CommandTimeout);
  // When no row or several rows were deleted, this throws and the local row is kept.
  if (changed != 1)
    throw EDatabaseError("Row cannot be located for deleting. Some values may have been changed since it was last read.");
  FRows.erase(FRows.begin() + FCurrent);
  // Deleting the last row moves the cursor to the new last row. For example, deleting index 4 of 5
  // rows leaves index 3 current.
  if (FCurrent >= RecordCount()) FCurrent = RecordCount() - 1;
  FEof = FRows.empty();
  FBof = FRows.empty();
}
