// Sessions with the two databases that run here: SQLite, the embedded default
// (a file), and PostgreSQL, the server of a larger installation. One small
// interface for both, so the data set above it never sees which one it talks to:
// statements with ":NAME" parameters, results read whole into memory, connect and
// command time-outs, a cheap health check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/vxBase.h"
#include "platform/base/vxExceptions.h"
#include "platform/values/vxVariant.h"

// A failure of the database or of the data layer (connection, statement, field).
VX_DECLARE_EXCEPTION(EDatabaseError, Exception);
// A statement refused because it would give a unique key twice: a row of that
// key stands already (or another session's, made meanwhile, was committed).
VX_DECLARE_EXCEPTION(EDatabaseDuplicateKey, EDatabaseError);
// A statement that waited its whole command time-out ("command time-out
// expired"): trying it again would only wait as long once more.
VX_DECLARE_EXCEPTION(EDatabaseTimeout, EDatabaseError);
// A statement cancelled on the server by someone else (an administrator's
// pg_cancel_backend): given up at once as a time-out is, but told as what
// it is ("the statement was cancelled on the server").
VX_DECLARE_EXCEPTION(EDatabaseCancelled, EDatabaseTimeout);

namespace vxData {

enum class TDataProvider { SQLite, PostgreSQL };

// What a column holds, as far as the data layer converts values for it.
enum class TFieldKind { Unknown, Integer, LargeInt, Float, Boolean, DateTime, Text, Blob };

struct TDataColumn {
  ustring Name;
  TFieldKind Kind = TFieldKind::Unknown;
};

// A named value for a ":NAME" parameter (the name without the colon).
struct TDataParam {
  ustring Name;
  Variant Value;
  // When given, the parameter is this text instead (Value is not read): a
  // well-formed UTF-8 text (a large one, as a rule) that the data layer
  // hands to the database as it stands, without a copy of its own. It must
  // live until the statement has run.
  const std::string* Utf8 = nullptr;
};
using TDataParams = std::vector<TDataParam>;

// The rows of a query, read whole. The columns are known even when no row came.
struct TDataResult {
  std::vector<TDataColumn> Columns;
  std::vector<std::vector<Variant>> Rows;
};

// One row of a result while it is read.
class TDataRow {
 public:
  // The column's UTF-8 text as the database gives it, when Value would be
  // that text and nothing else; false for Null and for every other value.
  virtual bool Text(size_t Column, std::string_view& Out) const = 0;
  // The column's integer as the database gives it, when it holds one (of
  // an integer column's type); false for Null and every other value.
  virtual bool Integer(size_t Column, int64_t& Out) const = 0;
  // The column's value as Query gives it.
  virtual Variant Value(size_t Column) const = 0;

 protected:
  ~TDataRow() = default;
};

// Takes the rows of a query one by one, for readers that need no result
// of Variants (a large read taking texts mostly).
class TDataRowReader {
 public:
  // The columns of a result, before its rows (also when no row comes).
  virtual void Begin(const std::vector<TDataColumn>& Columns) = 0;
  virtual void Row(const TDataRow& Row) = 0;

 protected:
  ~TDataRowReader() = default;
};

// Gathers the rows into a TDataResult; a later result with columns
// replaces an earlier one.
class TDataResultReader final : public TDataRowReader {
 public:
  explicit TDataResultReader(TDataResult& Result) : FResult(Result) {}
  void Begin(const std::vector<TDataColumn>& Columns) override {
    FResult.Columns = Columns;
    FResult.Rows.clear();
  }
  void Row(const TDataRow& Row) override {
    std::vector<Variant>& values = FResult.Rows.emplace_back();
    values.reserve(FResult.Columns.size());
    for (size_t c = 0; c < FResult.Columns.size(); ++c) values.push_back(Row.Value(c));
  }

 private:
  TDataResult& FResult;
};

// The "Key=Value" pairs of a connection string, in order; keys trimmed, values
// trimmed and unquoted (a value in double or single quotes may hold ";").
using TConnectionPairs = std::vector<std::pair<ustring, ustring>>;
TConnectionPairs ParseConnectionString(const ustring& ConnectionString);
// The value of Key (compared without regard to case), or the empty text.
ustring ConnectionValue(const TConnectionPairs& Pairs, const ustring& Key);

// The provider a connection string names: "SQLite" or "PostgreSQL" (either
// alone or with a dotted suffix such as "SQLite.1"); EDatabaseError otherwise.
TDataProvider ProviderOf(const TConnectionPairs& Pairs);

// A ":NAME" parameter found in a statement: its place and its name.
struct TParameterMark {
  size_t Position = 0;  // index of the colon
  size_t Length = 0;    // colon and name
  ustring Name;
};
// The parameters of a statement in order of appearance; text in quotes, quoted
// identifiers, comments and "::" casts are skipped.
std::vector<TParameterMark> ScanParameters(const ustring& Sql);

// Whether a parameter's Name is UpperName (a name NumberParameters gave),
// compared without regard to case.
bool SameParameterName(const ustring& Name, const ustring& UpperName);

// Sql with every ":NAME" written as Mark + its number (one number per
// distinct name, from 1); Names gets the upper-cased names in number order.
ustring NumberParameters(const ustring& Sql, char16_t Mark, std::vector<ustring>& Names);

// A value as the text both backends store for a date-time:
// "YYYY-MM-DD HH:MM:SS.zzz", which sorts and compares as the dates do.
std::string DateTimeToStorageText(TDateTime Value);
// Reads "YYYY-MM-DD[ HH:MM[:SS[.fff...]]]" (a "T" may stand for the blank, a
// zone suffix is ignored); false for anything else.
bool StorageTextToDateTime(std::string_view Text, TDateTime& Value);

// Text as the UTF-8 both databases store; EDatabaseError for a text holding an
// unpaired surrogate, which no UTF-8 column can hold (never replaced silently).
std::string StorableText(const ustring& Text);

// Converts Value to what a column of Kind holds (text to number, number to
// date...); EConvertError when it cannot. Null and Empty stay Null.
Variant ConvertForKind(const Variant& Value, TFieldKind Kind);

// One session with a database.
// The bound of a wait for the connection given TimeoutSeconds at Open (0:
// the default), which also bounds a wait for another session's lock where a
// statement has no command time-out of its own: no wait is endless.
inline int32_t ConnectionWaitSeconds(int32_t TimeoutSeconds) { return TimeoutSeconds > 0 ? TimeoutSeconds : 15; }

class TDataConnection {
 public:
  // A session for the connection string (not yet open); "File Name=F" takes
  // the connection string from the data-link file F. Raises EDatabaseError
  // for a provider that does not run here or a data-link file that cannot be read.
  static std::unique_ptr<TDataConnection> Create(const ustring& ConnectionString);

  virtual ~TDataConnection() = default;

  virtual TDataProvider Provider() const = 0;
  // "SQLite" or "PostgreSQL".
  virtual ustring ProviderName() const = 0;

  // Opens the session within TimeoutSeconds (0: the backend's default bound).
  virtual void Open(int32_t TimeoutSeconds) = 0;
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  // Whether the open session still answers (a round trip where there is a server).
  virtual bool Healthy() = 0;

  // Runs a statement that gives rows. TimeoutSeconds 0: no limit of our own
  // (a dead server is still noticed by the keep-alive of the connection).
  virtual TDataResult Query(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds) = 0;
  // Runs a statement that gives rows and hands them to Reader as they are
  // read. Reader must not use this session while the rows come.
  virtual void QueryRows(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds,
                         TDataRowReader& Reader) = 0;
  // Runs any other statement; the number of rows it changed. With
  // ReturnRows, rows that the statement returns (RETURNING) go to Returned.
  virtual int64_t Execute(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds,
                          TDataResult* Returned = nullptr) = 0;
  // The primary key's columns of Table, in key order; empty when it has none.
  virtual std::vector<ustring> PrimaryKey(const ustring& Table) = 0;
  // Whether the open transaction was ended by a statement the session kept
  // prepared that no longer fits its table (another session changed the
  // table's definition): that statement is prepared anew when it runs next,
  // so the transaction's work may run again once after its rollback.
  virtual bool StaleStatementEndedTransaction() const { return false; }
  // Whether the open transaction was ended because it lost against another
  // session's work (PostgreSQL: a deadlock the server broke by ending it, or
  // a row another session changed since the transaction's snapshot): the same
  // work may succeed when it runs again after the rollback. A statement run
  // outside a transaction that loses so changed nothing, and runs again by
  // itself while its time lasts.
  virtual bool ConflictEndedTransaction() const { return false; }
  // A count that grows whenever this session's statements change rows
  // (SQLite: the rows inserted, changed or deleted; PostgreSQL: the
  // statements that may change rows), so a caller can tell whether others'
  // calls on it wrote; -1 where the backend does not count them.
  virtual int64_t TotalChanges() const { return -1; }
};

}  // namespace vxData
