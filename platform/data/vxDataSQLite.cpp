// The SQLite backend of the data layer: a database file named by "Data Source",
// parameters bound by position after the ":NAME" scan, the prepared forms of
// the last 32 single statements kept for their texts, dates stored as text,
// text stored into a column declared BLOB as bytes, command time-outs through
// the progress handler and the busy handler (a wait for another session's
// lock counts against the command's time-out), and a VERSION() function so that the statements
// written for server databases run here too, and a collation CODEUNITS for
// the order of names in UTF-16 code units.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/base/vxCodePage.h"
#include "platform/data/vxDataConnection.h"
#include "platform/data/vxDataRecentlyUsed.h"
#include "platform/text/vxCaseMap.h"

namespace vxData {

namespace {

using Clock = std::chrono::steady_clock;

TFieldKind KindOfDeclaredType(const char* Declared) {
  if (!Declared) return TFieldKind::Unknown;
  const ustring t = vxCaseMap::Upper(Utf8ToWide(Declared));
  auto has = [&](const char16_t* part) { return t.find(part) != ustring::npos; };
  if (has(u"BOOL")) return TFieldKind::Boolean;
  if (has(u"BIGINT") || has(u"INT8")) return TFieldKind::LargeInt;
  if (has(u"INT")) return TFieldKind::Integer;
  if (has(u"DATE") || has(u"TIME")) return TFieldKind::DateTime;
  if (has(u"CHAR") || has(u"CLOB") || has(u"TEXT")) return TFieldKind::Text;
  if (has(u"BLOB")) return TFieldKind::Blob;
  if (has(u"REAL") || has(u"FLOA") || has(u"DOUB") || has(u"NUMERIC") || has(u"DECIMAL"))
    return TFieldKind::Float;
  return TFieldKind::Unknown;
}

void VersionFunction(sqlite3_context* Context, int, sqlite3_value**) {
  sqlite3_result_text(Context, sqlite3_libversion(), -1, SQLITE_STATIC);
}

// The collation CODEUNITS: texts in the order of their UTF-16 code units,
// where BINARY gives the code points' order. Compared in the stored UTF-8
// (SQLite would copy both texts into UTF-16 for every comparison): the two
// orders part only where one character starts with 0xEE or 0xEF (U+E000 to
// U+FFFF) and the other with 0xF0 to 0xF4 (beyond U+FFFF, a surrogate pair
// in UTF-16), so those two lead bytes rank above the four-byte ones. The
// ranks swap 0xEE and 0xEF with 0xFE and 0xFF (no UTF-8 byte), which keeps
// them a permutation: any bytes get a total order.
int CompareCodeUnits(void*, int Size1, const void* Text1, int Size2, const void* Text2) {
  const auto* a = static_cast<const unsigned char*>(Text1);
  const auto* b = static_cast<const unsigned char*>(Text2);
  const size_t common = static_cast<size_t>(std::min(Size1, Size2));
  size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) return Size1 < Size2 ? -1 : Size1 > Size2 ? 1 : 0;
  // Equal bytes before: both stand at the start of a character or at the
  // same place inside characters of one length.
  const auto rank = [](unsigned char c) { return c == 0xEE || c == 0xEF || c == 0xFE || c == 0xFF ? c ^ 0x10 : c; };
  return rank(a[i]) < rank(b[i]) ? -1 : 1;
}

struct TStatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementDeleter>;

bool IsText(const Variant& Value) {
  const TVarType type = Value.VarType() & varTypeMask;
  return !Value.IsArray() && (type == varString || type == varUString || type == varOleStr);
}

std::string ColumnText(sqlite3_stmt* Statement, int Column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(Statement, Column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(Statement, Column))) : std::string();
}

// The declared types of the columns that a row of Table stores, in record
// order (virtual generated columns are computed, not stored).
std::vector<TFieldKind> StoredColumnKinds(sqlite3* Db, const std::string& Table) {
  std::vector<TFieldKind> kinds;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(Db, "SELECT type FROM pragma_table_xinfo(?1) WHERE hidden <> 2 ORDER BY cid", -1, &raw,
                         nullptr) != SQLITE_OK)
    return kinds;
  const TStatement statement(raw);
  sqlite3_bind_text(raw, 1, Table.data(), static_cast<int>(Table.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(raw) == SQLITE_ROW) kinds.push_back(KindOfDeclaredType(ColumnText(raw, 0).c_str()));
  return kinds;
}

// Which parameters (by number; index 0 unused) a writing statement stores
// into columns declared BLOB and nowhere else. SQLite gives a parameter no
// type, so the statement's program is read: a parameter loaded into a
// register (at once or through a copy) that becomes a column of a row
// inserted into a table (an INSERT, or the new row of an UPDATE). Anything
// else (a comparison, a function's argument) keeps the value's own kind.
std::vector<bool> BinaryTargets(sqlite3* Db, sqlite3_stmt* Statement) {
  const int count = sqlite3_bind_parameter_count(Statement);
  std::vector<bool> binary(static_cast<size_t>(count) + 1, false);
  if (count == 0 || sqlite3_stmt_readonly(Statement)) return binary;
  sqlite3_stmt* raw = nullptr;
  const std::string explain = std::string("EXPLAIN ") + sqlite3_sql(Statement);
  if (sqlite3_prepare_v2(Db, explain.c_str(), -1, &raw, nullptr) != SQLITE_OK) return binary;
  const TStatement program(raw);

  std::unordered_map<int, int> parameterIn;  // register -> parameter, 0 when two load it
  struct TCopy {
    int From, To, Count;
  };
  std::vector<TCopy> copies;
  struct TRow {
    std::string Table;
    int First, Count;
  };
  std::vector<TRow> rows;
  std::unordered_map<int, std::pair<int, int>> records;  // register -> first register and count
  while (sqlite3_step(raw) == SQLITE_ROW) {
    const std::string opcode = ColumnText(raw, 1);
    const int p1 = sqlite3_column_int(raw, 2), p2 = sqlite3_column_int(raw, 3), p3 = sqlite3_column_int(raw, 4);
    if (opcode == "Variable") {
      const auto [at, added] = parameterIn.emplace(p2, p1);
      if (!added && at->second != p1) at->second = 0;
    } else if (opcode == "SCopy") {
      copies.push_back({p1, p2, 1});
    } else if (opcode == "Copy") {
      copies.push_back({p1, p2, p3 + 1});
    } else if (opcode == "MakeRecord") {
      records[p3] = {p1, p2};
    } else if (opcode == "Insert") {
      const auto record = records.find(p2);
      if (record != records.end()) rows.push_back({ColumnText(raw, 5), record->second.first, record->second.second});
    }
  }
  // Copies of copies: each round carries the parameters one copy further.
  for (size_t round = 0; round < copies.size(); ++round) {
    bool changed = false;
    for (const TCopy& copy : copies)
      for (int i = 0; i < copy.Count; ++i) {
        const auto from = parameterIn.find(copy.From + i);
        if (from == parameterIn.end()) continue;
        const auto [to, added] = parameterIn.emplace(copy.To + i, from->second);
        if (added) changed = true;
      }
    if (!changed) break;
  }

  std::vector<bool> elsewhere(binary.size(), false);
  for (const TRow& row : rows) {
    const std::vector<TFieldKind> kinds = StoredColumnKinds(Db, row.Table);
    if (kinds.size() != static_cast<size_t>(row.Count)) continue;  // a layout not understood
    for (int c = 0; c < row.Count; ++c) {
      const auto loaded = parameterIn.find(row.First + c);
      if (loaded == parameterIn.end() || loaded->second <= 0 || loaded->second > count) continue;
      const auto parameter = static_cast<size_t>(loaded->second);
      (kinds[static_cast<size_t>(c)] == TFieldKind::Blob ? binary : elsewhere)[parameter] = true;
    }
  }
  for (size_t p = 0; p < binary.size(); ++p) binary[p] = binary[p] && !elsewhere[p];
  return binary;
}

class TSQLiteConnection final : public TDataConnection {
 public:
  explicit TSQLiteConnection(ustring File) : FFile(std::move(File)) {}
  ~TSQLiteConnection() override { Close(); }

  TDataProvider Provider() const override { return TDataProvider::SQLite; }
  ustring ProviderName() const override { return u"SQLite"; }

  void Open(int32_t TimeoutSeconds) override {
    Close();
    if (FFile.empty()) throw EDatabaseError("no database file given (Data Source)");
    if (FFile.find(u'\0') != ustring::npos) throw EDatabaseError("invalid database file name");
    sqlite3* db = nullptr;
    // One session is used by one thread at a time (its owners lock around it),
    // so SQLite's own per-call mutex is not needed.
    const int rc = sqlite3_open_v2(WideToUtf8(FFile).c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close(db);
      throw EDatabaseError(Utf8ToWide("cannot open database " + WideToUtf8(FFile) + " (" + text + ")"));
    }
    FDb = db;
    // Another process writing the file: wait for it within the command's
    // time-out, or this long where a command has none.
    FLockWait = std::chrono::seconds(ConnectionWaitSeconds(TimeoutSeconds));
    sqlite3_busy_handler(FDb, &TSQLiteConnection::Busy, this);
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_create_function_v2(FDb, "VERSION", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, VersionFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(FDb, "CODEUNITS", SQLITE_UTF8, nullptr, CompareCodeUnits, nullptr);
    sqlite3_progress_handler(FDb, 1000, &TSQLiteConnection::Progress, this);
  }

  void Close() override {
    FKept.Clear();  // the statements go before the database they belong to
    if (FDb) sqlite3_close_v2(FDb);
    FDb = nullptr;
  }

  bool Connected() const override { return FDb != nullptr; }
  int64_t TotalChanges() const override { return FDb ? sqlite3_total_changes64(FDb) : -1; }

  bool Healthy() override {
    if (!FDb) return false;
    try {
      Query(u"SELECT 1", {}, 5);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }

  TDataResult Query(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds) override {
    TDataResult result;
    TDataResultReader reader(result);
    Run(Sql, Params, TimeoutSeconds, reader);
    return result;
  }

  void QueryRows(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds,
                 TDataRowReader& Reader) override {
    Run(Sql, Params, TimeoutSeconds, Reader);
  }

  int64_t Execute(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds,
                  TDataResult* Returned) override {
    TDataResult ignored;
    TDataResultReader reader(Returned ? *Returned : ignored);
    return Run(Sql, Params, TimeoutSeconds, reader);
  }

  std::vector<ustring> PrimaryKey(const ustring& Table) override {
    const TDataResult info = Query(u"SELECT name, pk FROM pragma_table_info(:T) WHERE pk > 0 ORDER BY pk",
                                   {{u"T", Variant(Table)}}, 0);
    std::vector<ustring> key;
    for (const auto& row : info.Rows) key.push_back(row[0].AsString());
    return key;
  }

 private:
  static int Progress(void* Self) {
    auto* self = static_cast<TSQLiteConnection*>(Self);
    return self->FDeadline && Clock::now() > *self->FDeadline ? 1 : 0;
  }

  // Called while another session holds the lock a statement needs: waits a
  // little and asks to be tried again, until the command's deadline (or the
  // connection's wait where the command has none) has passed.
  static int Busy(void* Self, int Count) {
    auto* self = static_cast<TSQLiteConnection*>(Self);
    const Clock::time_point now = Clock::now();
    if (Count == 0) self->FLockWaitSince = now;
    const Clock::time_point limit = self->FDeadline ? *self->FDeadline : self->FLockWaitSince + self->FLockWait;
    if (now >= limit) {
      self->FLockWaitExpired = true;
      return 0;
    }
    // Short steps first (most locks are held briefly), then at most 50 ms.
    static constexpr int StepsMs[] = {1, 2, 5, 10, 20, 50};
    const auto step = std::chrono::milliseconds(StepsMs[std::min<size_t>(static_cast<size_t>(Count), 5)]);
    std::this_thread::sleep_for(std::min<Clock::duration>(step, limit - now));
    return 1;
  }

  // The failure of the last call on the database, in the layer's words
  // where the database's would name its own locking.
  [[noreturn]] void Fail(const std::string& What) const {
    const int code = sqlite3_extended_errcode(FDb) & 0xFF;
    if (code == SQLITE_BUSY && FLockWaitExpired) throw EDatabaseTimeout("command time-out expired");
    if (code == SQLITE_BUSY)
      throw EDatabaseError(Utf8ToWide(What + " (another session's change of the database stands in the way)"));
    if (code == SQLITE_LOCKED)
      throw EDatabaseError(Utf8ToWide(What + " (a table is in use by another statement of the session)"));
    throw EDatabaseError(Utf8ToWide(What + " (" + sqlite3_errmsg(FDb) + ")"));
  }

  // Binds Value; a text bound for a binary column (Binary) goes as its bytes:
  // an 8-bit text as it is, any other as its UTF-8 form.
  void Bind(sqlite3_stmt* Statement, int Index, const Variant& Value, bool Binary) const {
    const Variant& v = Value.Deref();
    const TVarType type = v.VarType() & varTypeMask;
    int rc = SQLITE_OK;
    if (v.IsArray()) {
      const std::string& bytes = v.Bytes();
      rc = sqlite3_bind_blob64(Statement, Index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    } else if (Binary && IsText(v)) {
      const std::string bytes = type == varString ? v.AsAnsiString() : StorableText(v.AsString());
      rc = sqlite3_bind_blob64(Statement, Index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    } else if (v.IsNull() || v.IsEmpty()) {
      rc = sqlite3_bind_null(Statement, Index);
    } else if (type == varBoolean) {
      rc = sqlite3_bind_int(Statement, Index, v.AsBoolean() ? 1 : 0);
    } else if (type == varDate) {
      const std::string text = DateTimeToStorageText(v.AsDateTime());
      rc = sqlite3_bind_text(Statement, Index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (type == varDouble || type == varSingle || type == varCurrency) {
      rc = sqlite3_bind_double(Statement, Index, v.AsDouble());
    } else if (type == varSmallint || type == varInteger || type == varShortInt || type == varByte ||
               type == varWord || type == varLongWord || type == varInt64) {
      rc = sqlite3_bind_int64(Statement, Index, v.AsInt64());
    } else if (type == varUInt64) {
      const uint64_t u = v.AsUInt64();
      rc = u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? sqlite3_bind_double(Statement, Index, static_cast<double>(u))
               : sqlite3_bind_int64(Statement, Index, static_cast<int64_t>(u));
    } else {
      const std::string text = StorableText(v.AsString());
      rc = sqlite3_bind_text64(Statement, Index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) Fail("cannot bind a parameter");
  }

  static Variant Read(sqlite3_stmt* Statement, int Column, TFieldKind Kind) {
    switch (sqlite3_column_type(Statement, Column)) {
      case SQLITE_NULL:
        return Variant::Null();
      case SQLITE_INTEGER: {
        const int64_t v = sqlite3_column_int64(Statement, Column);
        if (Kind == TFieldKind::Boolean) return Variant(v != 0);
        if (Kind != TFieldKind::LargeInt && v >= std::numeric_limits<int32_t>::min() &&
            v <= std::numeric_limits<int32_t>::max())
          return Variant(static_cast<int32_t>(v));
        return Variant(v);
      }
      case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(Statement, Column);
        return Kind == TFieldKind::DateTime ? Variant::FromDate(v) : Variant(v);
      }
      case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(Statement, Column));
        const int size = sqlite3_column_bytes(Statement, Column);
        return Variant::ByteArray(std::string_view(data ? data : "", static_cast<size_t>(size)));
      }
      default: {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(Statement, Column));
        const std::string_view text(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(Statement, Column)));
        if (Kind == TFieldKind::DateTime) {
          TDateTime d;
          if (StorageTextToDateTime(text, d)) return Variant::FromDate(d);
        }
        return Variant(Utf8ToWide(text));
      }
    }
  }

  // The row a statement stands on.
  class TStatementRow final : public TDataRow {
   public:
    TStatementRow(sqlite3_stmt* Statement, const std::vector<TDataColumn>& Columns)
        : FStatement(Statement), FColumns(Columns) {}
    bool Text(size_t Column, std::string_view& Out) const override {
      // A text of a date column is read as a date where it is one.
      if (FColumns[Column].Kind == TFieldKind::DateTime) return false;
      // The column's value read in place (one look-up of the column instead
      // of one a call; the session is used by one thread at a time).
      sqlite3_value* value = sqlite3_column_value(FStatement, static_cast<int>(Column));
      if (sqlite3_value_type(value) != SQLITE_TEXT) return false;
      const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
      Out = std::string_view(data ? data : "", static_cast<size_t>(sqlite3_value_bytes(value)));
      return true;
    }
    bool Integer(size_t Column, int64_t& Out) const override {
      sqlite3_value* value = sqlite3_column_value(FStatement, static_cast<int>(Column));
      if (sqlite3_value_type(value) != SQLITE_INTEGER) return false;
      Out = sqlite3_value_int64(value);
      return true;
    }
    Variant Value(size_t Column) const override {
      return Read(FStatement, static_cast<int>(Column), FColumns[Column].Kind);
    }

   private:
    sqlite3_stmt* FStatement;
    const std::vector<TDataColumn>& FColumns;
  };

  // A prepared statement kept for its text: the parameter names by number
  // and the result's columns (made anew when SQLite prepares it again after a
  // change of the schema).
  struct TPrepared {
    TStatement Statement;
    std::vector<ustring> Names;
    std::vector<TDataColumn> Columns;
    int Reprepared = -1;
    // BinaryTargets of the statement, worked out when a text is first bound.
    std::vector<bool> Binary;
    int BinaryReprepared = -1;
  };
  static constexpr size_t CachedStatements = 32;

  // Resets a statement when its run ends, whatever the outcome, so it holds
  // no read or write lock of the file while it waits in the cache.
  struct TResetter {
    sqlite3_stmt* Statement;
    ~TResetter() {
      sqlite3_reset(Statement);
      sqlite3_clear_bindings(Statement);
    }
  };

  void Describe(TPrepared& Prepared) {
    sqlite3_stmt* raw = Prepared.Statement.get();
    const int reprepared = sqlite3_stmt_status(raw, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (reprepared == Prepared.Reprepared) return;
    Prepared.Reprepared = reprepared;
    Prepared.Columns.clear();
    for (int c = 0; c < sqlite3_column_count(raw); ++c)
      Prepared.Columns.push_back(
          {Utf8ToWide(sqlite3_column_name(raw, c)), KindOfDeclaredType(sqlite3_column_decltype(raw, c))});
  }

  // Whether parameter Index of Prepared goes into binary columns only.
  bool BindsBinary(TPrepared& Prepared, int Index) {
    sqlite3_stmt* raw = Prepared.Statement.get();
    const int reprepared = sqlite3_stmt_status(raw, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (reprepared != Prepared.BinaryReprepared) {
      Prepared.Binary = BinaryTargets(FDb, raw);
      Prepared.BinaryReprepared = reprepared;
    }
    return static_cast<size_t>(Index) < Prepared.Binary.size() && Prepared.Binary[static_cast<size_t>(Index)];
  }

  // Binds, steps and reads one prepared statement; the rows changed.
  int64_t Step(TPrepared& Prepared, const TDataParams& Params, TDataRowReader& Reader) {
    sqlite3_stmt* raw = Prepared.Statement.get();
    TResetter reset{raw};
    // "?N" is parameter N; a name without a given value binds NULL.
    for (int i = 1; i <= sqlite3_bind_parameter_count(raw); ++i) {
      const TDataParam* param = nullptr;
      if (static_cast<size_t>(i) <= Prepared.Names.size())
        for (const auto& p : Params)
          if (SameParameterName(p.Name, Prepared.Names[static_cast<size_t>(i) - 1])) param = &p;
      if (param && param->Utf8) {
        // SQLite reads the text where it stands while the statement runs.
        const std::string& text = *param->Utf8;
        if ((BindsBinary(Prepared, i) ? sqlite3_bind_blob64(raw, i, text.data(), text.size(), SQLITE_STATIC)
                                      : sqlite3_bind_text64(raw, i, text.data(), text.size(), SQLITE_STATIC,
                                                            SQLITE_UTF8)) != SQLITE_OK)
          Fail("cannot bind a parameter");
        continue;
      }
      static const Variant null = Variant::Null();
      const Variant& bound = param ? param->Value.Deref() : null;
      Bind(raw, i, bound, IsText(bound) && BindsBinary(Prepared, i));
    }
    Describe(Prepared);
    const size_t columns = Prepared.Columns.size();
    if (columns > 0) Reader.Begin(Prepared.Columns);
    const TStatementRow row(raw, Prepared.Columns);
    for (;;) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        if ((rc & 0xFF) == SQLITE_INTERRUPT && FDeadline) throw EDatabaseTimeout("command time-out expired");
        const int code = sqlite3_extended_errcode(FDb);
        if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
          throw EDatabaseDuplicateKey(Utf8ToWide(std::string("the statement failed (") + sqlite3_errmsg(FDb) + ")"));
        Fail("the statement failed");
      }
      // A statement prepared again may have columns of its own now.
      if (static_cast<size_t>(sqlite3_column_count(raw)) != columns) Fail("the statement's columns changed");
      // The time-out bounds the database's work and waits, not what the
      // reader does with a row: its time is given back.
      const Clock::time_point handed = Clock::now();
      Reader.Row(row);
      if (FDeadline) *FDeadline += Clock::now() - handed;
    }
    return sqlite3_changes64(FDb);
  }

  // The kept statement of Sql, prepared now when it is not kept; nullptr when
  // Sql holds more than one statement (those run one by one, unkept).
  TPrepared* Kept(const ustring& Sql) {
    if (TPrepared* kept = FKept.Find(Sql)) return kept;
    std::vector<ustring> names;
    const std::string utf8 = WideToUtf8(NumberParameters(Sql, u'?', names));
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(FDb, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw, &tail) !=
        SQLITE_OK)
      Fail("cannot prepare the statement");
    TStatement statement(raw);
    for (const char* rest = tail; rest && rest < utf8.c_str() + utf8.size(); ++rest)
      if (*rest != ' ' && *rest != '\t' && *rest != '\r' && *rest != '\n' && *rest != ';') return nullptr;
    if (!raw) return nullptr;  // only blanks or comments
    return &FKept.Add(Sql, TPrepared{std::move(statement), std::move(names), {}, -1, {}, -1});
  }

  // Runs Sql: a single statement from the kept ones, several one by one; the
  // rows of each statement that has columns go to Reader. The number of
  // rows changed.
  int64_t Run(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds, TDataRowReader& Reader) {
    if (!FDb) throw EDatabaseError("the database connection is not open");
    std::optional<Clock::time_point> deadline;
    if (TimeoutSeconds > 0) deadline = Clock::now() + std::chrono::seconds(TimeoutSeconds);
    FDeadline = deadline;
    FLockWaitExpired = false;
    struct TClear {
      std::optional<Clock::time_point>& D;
      ~TClear() { D.reset(); }
    } clear{FDeadline};

    if (TPrepared* kept = Kept(Sql)) return Step(*kept, Params, Reader);

    std::vector<ustring> names;
    const std::string utf8 = WideToUtf8(NumberParameters(Sql, u'?', names));
    const char* tail = utf8.c_str();
    const char* end = utf8.c_str() + utf8.size();
    int64_t changed = 0;
    while (tail < end) {
      sqlite3_stmt* raw = nullptr;
      const char* next = nullptr;
      if (sqlite3_prepare_v2(FDb, tail, static_cast<int>(end - tail), &raw, &next) != SQLITE_OK)
        Fail("cannot prepare the statement");
      tail = next;
      if (!raw) continue;  // only blanks or comments were left
      TPrepared one{TStatement(raw), names, {}, -1, {}, -1};
      changed = Step(one, Params, Reader);
    }
    return changed;
  }

  ustring FFile;
  sqlite3* FDb = nullptr;
  std::optional<Clock::time_point> FDeadline;
  Clock::duration FLockWait = std::chrono::seconds(15);
  Clock::time_point FLockWaitSince;
  bool FLockWaitExpired = false;  // the busy handler gave up during this run
  TRecentlyUsed<ustring, TPrepared> FKept{CachedStatements};
};

}  // namespace

std::unique_ptr<TDataConnection> CreateSQLiteConnection(const TConnectionPairs& Pairs) {
  ustring file = ConnectionValue(Pairs, u"Data Source");
  if (file.empty()) file = ConnectionValue(Pairs, u"Database");
  return std::make_unique<TSQLiteConnection>(std::move(file));
}

}  // namespace vxData
