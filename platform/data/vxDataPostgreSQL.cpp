// The PostgreSQL backend of the data layer over libpq (loaded when the first
// session opens, vxDataLibPq.h): ":NAME" parameters become $n, "LIMIT a,b"
// becomes "LIMIT b OFFSET a", statements with parameters are kept prepared on
// the session (the last 64 by text, each prepared in the round trip of its
// first run), every wait is a poll with a deadline (a command past its
// time-out is cancelled on the server), and values come back typed by the
// column's type.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <optional>

#include "platform/base/vxCodePage.h"
#include "platform/data/vxDataConnection.h"
#include "platform/data/vxDataLibPq.h"
#include "platform/data/vxDataRecentlyUsed.h"
#include "platform/text/vxCaseMap.h"
#include "platform/text/vxNumberText.h"

namespace vxData {

namespace {

using Clock = std::chrono::steady_clock;

// Type identifiers of the server's built-in types.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700, kDate = 1082, kTimestamp = 1114, kTimestampTz = 1184;

TFieldKind KindOfType(Oid Type) {
  switch (Type) {
    case kBool:
      return TFieldKind::Boolean;
    case kInt2:
    case kInt4:
    case kOid:
      return TFieldKind::Integer;
    case kInt8:
      return TFieldKind::LargeInt;
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return TFieldKind::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
      return TFieldKind::DateTime;
    case kBytea:
      return TFieldKind::Blob;
    default:
      return TFieldKind::Text;
  }
}

struct TResultDeleter {
  void operator()(PGresult* r) const { LibPq().PQclear(r); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

bool IsWordChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// "LIMIT a , b" (MySQL's offset form) as "LIMIT b OFFSET a"; text in quotes is
// left alone.
ustring RewriteLimit(const ustring& Sql) {
  ustring out;
  size_t i = 0;
  const size_t n = Sql.size();
  while (i < n) {
    const char16_t c = Sql[i];
    if (c == u'\'' || c == u'"') {
      const size_t close = Sql.find(c, i + 1);
      const size_t end = close == ustring::npos ? n : close + 1;
      out.append(Sql, i, end - i);
      i = end;
      continue;
    }
    if ((c == u'L' || c == u'l') && (i == 0 || !IsWordChar(Sql[i - 1])) && i + 5 <= n &&
        vxCaseMap::Upper(std::u16string_view(Sql).substr(i, 5)) == u"LIMIT" && (i + 5 == n || !IsWordChar(Sql[i + 5]))) {
      size_t j = i + 5;
      auto blanks = [&] {
        while (j < n && (Sql[j] == u' ' || Sql[j] == u'\t' || Sql[j] == u'\r' || Sql[j] == u'\n')) ++j;
      };
      auto digits = [&](ustring& d) {
        while (j < n && Sql[j] >= u'0' && Sql[j] <= u'9') d += Sql[j++];
        return !d.empty();
      };
      ustring offset, count;
      blanks();
      if (digits(offset)) {
        blanks();
        if (j < n && Sql[j] == u',') {
          ++j;
          blanks();
          if (digits(count) && (j == n || !IsWordChar(Sql[j]))) {
            out.append(u"LIMIT ").append(count).append(u" OFFSET ").append(offset);
            i = j;
            continue;
          }
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

std::string HexBytea(std::string_view Bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + Bytes.size() * 2);
  for (unsigned char b : Bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string UnhexBytea(std::string_view Text) {
  // The server's default output: "\x" and two hexadecimal digits a byte.
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  if (Text.size() < 2 || Text[0] != '\\' || Text[1] != 'x') return std::string(Text);
  for (size_t i = 2; i + 1 < Text.size(); i += 2) {
    const int hi = value(Text[i]), lo = value(Text[i + 1]);
    if (hi < 0 || lo < 0) throw EDatabaseError("unreadable binary value from the server");
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// A statement the session keeps prepared under a name of its own, with the
// types the server gave its parameters.
struct TPreparedStatement {
  std::string Name;
  std::vector<Oid> ParameterTypes;
};
constexpr size_t KeptStatements = 64;
// The most runs of a statement outside a transaction that keeps losing
// against other sessions' work (each loss is another's progress).
constexpr int ConflictRuns = 8;

// What the results of one statement told: the rows changed, the last result
// with rows, and the first failure.
struct TOutcome {
  int64_t Changed = 0;
  TResult Rows;
  TResult Error;
  // The rows went to the reader one by one as they came (Rows stays empty).
  bool Streamed = false;
};

// The wait for a statement's results: until the command's deadline, then
// (once the server was asked to cancel it) a short while for the server to
// say so.
struct TWait {
  std::optional<Clock::time_point> Deadline;
  bool Cancelled = false;
  Clock::time_point Started = Clock::now();
};
constexpr std::chrono::seconds CancelGrace{10};

std::string SqlState(const PGresult* Result) {
  const char* state = LibPq().PQresultErrorField(Result, PG_DIAG_SQLSTATE);
  return state ? state : "";
}

// Whether Text holds one of Words, in any case (a part of a longer word
// counts: a needless match only costs a look-up).
bool HoldsWord(const std::string& Text, std::initializer_list<const char*> Words) {
  std::string upper(Text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  for (const char* word : Words)
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

class TPostgreSQLConnection final : public TDataConnection {
 public:
  explicit TPostgreSQLConnection(TConnectionPairs Pairs) : FPairs(std::move(Pairs)) {}
  ~TPostgreSQLConnection() override { Close(); }

  TDataProvider Provider() const override { return TDataProvider::PostgreSQL; }
  ustring ProviderName() const override { return u"PostgreSQL"; }

  void Open(int32_t TimeoutSeconds) override {
    Close();
    std::vector<std::string> keys, values;
    auto add = [&](const char* key, const ustring& value) {
      if (value.empty()) return;
      keys.emplace_back(key);
      values.push_back(WideToUtf8(value));
    };
    auto first = [&](std::initializer_list<const char16_t*> names) {
      for (const char16_t* name : names) {
        ustring v = ConnectionValue(FPairs, name);
        if (!v.empty()) return v;
      }
      return ustring();
    };
    add("host", first({u"Host", u"Server", u"Data Source"}));
    add("port", first({u"Port"}));
    add("dbname", first({u"Database", u"Initial Catalog"}));
    add("user", first({u"User ID", u"UID", u"User"}));
    add("password", first({u"Password", u"PWD"}));
    FLockWaitSeconds = ConnectionWaitSeconds(TimeoutSeconds);
    add("connect_timeout", Utf8ToWide(std::to_string(FLockWaitSeconds)));
    add("client_encoding", u"UTF8");
    // The server's notices ("... already exists, skipping") would go to the
    // host's standard error: only warnings and errors come.
    add("options", u"-c DateStyle=ISO,YMD -c client_min_messages=warning");
    // A server that vanishes is noticed even while a command without a time-out runs.
    add("keepalives", u"1");
    add("keepalives_idle", u"30");
    add("keepalives_interval", u"10");
    add("keepalives_count", u"3");
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
      k.push_back(keys[i].c_str());
      v.push_back(values[i].c_str());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    PGconn* conn = LibPq().PQconnectdbParams(k.data(), v.data(), 0);
    if (!conn) throw EDatabaseError("cannot connect to the database (out of memory)");
    if (LibPq().PQstatus(conn) != CONNECTION_OK) {
      const std::string text = LibPq().PQerrorMessage(conn);
      LibPq().PQfinish(conn);
      throw EDatabaseError(Utf8ToWide("cannot connect to the database (" + Trim(text) + ")"));
    }
    LibPq().PQsetnonblocking(conn, 1);
    FConn = conn;
    ReadStatementTimeout();
  }

  void Close() override {
    // What the session prepared goes with it.
    FPrepared.Clear();
    FPrimaryKeys.clear();
    FDeallocate = FStaleStatementEnded = FTransactionConflict = FLockWaitsLimited = false;
    FTransactionFailure.clear();
    FStatementTimeout = -1;
    if (FConn) LibPq().PQfinish(FConn);
    FConn = nullptr;
  }

  bool Connected() const override { return FConn && LibPq().PQstatus(FConn) == CONNECTION_OK; }

  bool Healthy() override {
    if (!Connected()) return false;
    try {
      Query(u"SELECT 1", {}, 5);
      return true;
    } catch (const Exception&) {
      // A transaction that a failed statement ended refuses every statement
      // until it is rolled back: the server's refusal is an answer.
      return Connected() && LibPq().PQtransactionStatus(FConn) == PQTRANS_INERROR;
    }
  }

  TDataResult Query(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds) override {
    TDataResult result;
    TDataResultReader reader(result);
    Run(Sql, Params, TimeoutSeconds, reader);
    return result;
  }

  // A large result is never held whole: its rows are taken one by one.
  void QueryRows(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds,
                 TDataRowReader& Reader) override {
    Run(Sql, Params, TimeoutSeconds, Reader, true);
  }

  int64_t Execute(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds,
                  TDataResult* Returned) override {
    TDataResult ignored;
    TDataResultReader reader(Returned ? *Returned : ignored);
    return Run(Sql, Params, TimeoutSeconds, reader);
  }

  bool StaleStatementEndedTransaction() const override {
    return FStaleStatementEnded && FConn && LibPq().PQtransactionStatus(FConn) == PQTRANS_INERROR;
  }

  // Rows a statement changes inside a WITH come back as a SELECT's count:
  // the statements that may change rows are counted instead.
  int64_t TotalChanges() const override { return FStatementsChangingRows; }

  bool ConflictEndedTransaction() const override {
    return FTransactionConflict && FConn && LibPq().PQtransactionStatus(FConn) == PQTRANS_INERROR;
  }

  // Kept for the session: a table's key changes only with its definition,
  // which a statement of this session changes through the path without
  // parameters (that forgets what is kept).
  std::vector<ustring> PrimaryKey(const ustring& Table) override {
    const auto kept = FPrimaryKeys.find(Table);
    if (kept != FPrimaryKeys.end()) return kept->second;
    const TDataResult info = Query(
        u"SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
        u"AND a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass(:T) AND i.indisprimary "
        u"ORDER BY array_position(i.indkey::int2[], a.attnum)",
        {{u"T", Variant(Table)}}, 0);
    std::vector<ustring> key;
    for (const auto& row : info.Rows) key.push_back(row[0].AsString());
    FPrimaryKeys.emplace(Table, key);
    return key;
  }

 private:
  static std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
  }

  [[noreturn]] void Fail(const std::string& What) const {
    throw EDatabaseError(Utf8ToWide(What + " (" + Trim(FConn ? LibPq().PQerrorMessage(FConn) : "") + ")"));
  }

  // A failure inside a transaction ends it on the server, which then refuses
  // every later statement with a text of its own: those name the failure
  // that ended it.
  [[noreturn]] void StatementFailed(const PGresult* Result, const TWait& Wait) {
    const std::string text = Trim(LibPq().PQresultErrorMessage(Result));
    const std::string state = SqlState(Result);
    if (state == "25P02" && !FTransactionFailure.empty())
      throw EDatabaseError(Utf8ToWide("the statement failed (the transaction was ended by an earlier failure: " +
                                      FTransactionFailure + ")"));
    // A serialization failure, or the deadlock the server broke by ending
    // this statement.
    FLostConflict = state == "40001" || state == "40P01";
    // The server's own time-outs (lock_timeout, statement_timeout) are
    // time-outs as ours are: the caller gives up at once, in our words.
    // A statement cancelled (57014) before the server's statement_timeout
    // could have expired was cancelled by someone (an administrator):
    // told so, whatever language the server speaks. Our own command
    // time-out never comes here (Finish tells it first).
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Wait.Started).count();
    const bool cancelled =
        state == "57014" && FStatementTimeout >= 0 && (FStatementTimeout == 0 || waited < FStatementTimeout);
    const bool timedOut = (state == "57014" && !cancelled) || state == "55P03";
    const char* const ours = cancelled ? "the statement was cancelled on the server" : "command time-out expired";
    if (FTransactionFailure.empty() && FConn && LibPq().PQtransactionStatus(FConn) == PQTRANS_INERROR) {
      FTransactionFailure = timedOut || cancelled ? ours : text;
      FTransactionConflict = FLostConflict;
    }
    if (cancelled) throw EDatabaseCancelled(ours);
    if (timedOut) throw EDatabaseTimeout(ours);
    const ustring message = Utf8ToWide("the statement failed (" + text + ")");
    if (state == "23505") throw EDatabaseDuplicateKey(message);
    throw EDatabaseError(message);
  }

  // Waits until the socket is ready for Events or the deadline passes; the
  // events that came (0: the deadline passed).
  short WaitFor(short Events, const std::optional<Clock::time_point>& Deadline) const {
    pollfd p{LibPq().PQsocket(FConn), Events, 0};
    for (;;) {
      int timeout = -1;
      if (Deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*Deadline - Clock::now()).count();
        if (left <= 0) return 0;
        timeout = static_cast<int>(std::min<long long>(left, 60000));
      } else {
        timeout = 60000;  // wake up now and then; keep-alive ends a dead session
      }
      const int rc = poll(&p, 1, timeout);
      if (rc > 0) return p.revents ? p.revents : Events;
      if (rc < 0 && errno != EINTR) return Events;  // let libpq report the socket's error
      if (rc == 0 && Deadline && Clock::now() >= *Deadline) return 0;
      if (LibPq().PQstatus(FConn) != CONNECTION_OK) return Events;
    }
  }

  void Cancel() const {
    if (PGcancel* cancel = LibPq().PQgetCancel(FConn)) {
      char error[256];
      LibPq().PQcancel(cancel, error, sizeof error);
      LibPq().PQfreeCancel(cancel);
    }
  }

  static Variant Read(const PGresult* Result, int Row, int Column, TFieldKind Kind) {
    const TLibPq& pq = LibPq();
    if (pq.PQgetisnull(Result, Row, Column)) return Variant::Null();
    const std::string_view text(pq.PQgetvalue(Result, Row, Column),
                                static_cast<size_t>(pq.PQgetlength(Result, Row, Column)));
    switch (Kind) {
      case TFieldKind::Boolean:
        return Variant(text == "t");
      case TFieldKind::Integer:
      case TFieldKind::LargeInt: {
        if (const auto v = ReadInteger(text)) {
          if (Kind == TFieldKind::Integer && *v >= std::numeric_limits<int32_t>::min() &&
              *v <= std::numeric_limits<int32_t>::max())
            return Variant(static_cast<int32_t>(*v));
          return Variant(*v);
        }
        break;
      }
      case TFieldKind::Float: {
        double v;
        if (TextToFloat(text, u'.', v)) return Variant(v);
        break;  // NaN and the infinities stay text
      }
      case TFieldKind::DateTime: {
        TDateTime d;
        if (StorageTextToDateTime(text, d)) return Variant::FromDate(d);
        break;  // infinity, dates outside the calendar
      }
      case TFieldKind::Blob:
        return Variant::ByteArray(UnhexBytea(text));
      default:
        break;
    }
    return Variant(Utf8ToWide(text));
  }

  // A row of a result, whole or sent one by one.
  class TResultRow final : public TDataRow {
   public:
    TResultRow(const PGresult* Result, const std::vector<TDataColumn>& Columns) : FResult(Result), FColumns(Columns) {}
    void At(int Row) { FRow = Row; }
    bool Text(size_t Column, std::string_view& Out) const override {
      // Only these kinds are read as the text itself.
      const TFieldKind kind = FColumns[Column].Kind;
      return (kind == TFieldKind::Text || kind == TFieldKind::Unknown) && Field(Column, Out);
    }
    bool Integer(size_t Column, int64_t& Out) const override {
      const TFieldKind kind = FColumns[Column].Kind;
      std::string_view text;
      if ((kind != TFieldKind::Integer && kind != TFieldKind::LargeInt) || !Field(Column, text)) return false;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), Out);
      return error == std::errc() && end == text.data() + text.size();
    }
    Variant Value(size_t Column) const override {
      return Read(FResult, FRow, static_cast<int>(Column), FColumns[Column].Kind);
    }

   private:
    // The field's text as the server sent it; false for Null.
    bool Field(size_t Column, std::string_view& Out) const {
      const TLibPq& pq = LibPq();
      const int column = static_cast<int>(Column);
      if (pq.PQgetisnull(FResult, FRow, column)) return false;
      Out = std::string_view(pq.PQgetvalue(FResult, FRow, column),
                             static_cast<size_t>(pq.PQgetlength(FResult, FRow, column)));
      return true;
    }

    const PGresult* FResult;
    const std::vector<TDataColumn>& FColumns;
    int FRow = 0;
  };

  // Sends what the non-blocking connection still holds, taking in what the
  // server sends meanwhile so that neither side waits for the other.
  void Flush(TWait& Wait) {
    for (;;) {
      const int rc = LibPq().PQflush(FConn);
      if (rc == 0) return;
      if (rc < 0) Fail("cannot send the statement");
      const short ready = WaitFor(POLLOUT | POLLIN, Wait.Deadline);
      if (!ready) {
        Close();  // half a statement on the wire: the session is unusable
        throw EDatabaseTimeout("command time-out expired");
      }
      if ((ready & POLLIN) && !LibPq().PQconsumeInput(FConn)) Fail("the connection to the database was lost");
    }
  }

  // The next result of what was sent; nullptr at the end of one statement's
  // results. A statement past its deadline is cancelled on the server, whose
  // answers are still taken; a server that does not answer the cancel ends
  // the session.
  TResult Next(TWait& Wait) {
    while (LibPq().PQisBusy(FConn)) {
      if (!WaitFor(POLLIN, Wait.Deadline)) {
        if (Wait.Cancelled) {
          Close();
          throw EDatabaseTimeout("command time-out expired");
        }
        Cancel();
        Wait.Cancelled = true;
        Wait.Deadline = Clock::now() + CancelGrace;
        continue;
      }
      if (!LibPq().PQconsumeInput(FConn)) Fail("the connection to the database was lost");
    }
    return TResult(LibPq().PQgetResult(FConn));
  }

  static std::vector<TDataColumn> ColumnsOf(const PGresult* Result) {
    std::vector<TDataColumn> columns;
    for (int c = 0; c < LibPq().PQnfields(Result); ++c)
      columns.push_back({Utf8ToWide(LibPq().PQfname(Result, c)), KindOfType(LibPq().PQftype(Result, c))});
    return columns;
  }

  // Takes the results of one statement; rows sent one by one (single-row
  // mode) go to Stream as they come. When Stream raises, the statement's
  // other results are still taken, so that the session stays usable.
  TOutcome Collect(TWait& Wait, TDataRowReader* Stream = nullptr) {
    TOutcome outcome;
    std::vector<TDataColumn> columns;
    while (TResult r = Next(Wait)) {
      const ExecStatusType status = LibPq().PQresultStatus(r.get());
      if (status == PGRES_SINGLE_TUPLE && Stream) {
        try {
          // The time-out bounds the wait for the server, not what the
          // reader does with a row: its time is given back to the wait.
          const Clock::time_point handed = Clock::now();
          if (!outcome.Streamed) {
            columns = ColumnsOf(r.get());
            Stream->Begin(columns);
            outcome.Streamed = true;
          }
          Stream->Row(TResultRow(r.get(), columns));
          if (Wait.Deadline && !Wait.Cancelled) *Wait.Deadline += Clock::now() - handed;
        } catch (...) {
          while (Next(Wait)) {
          }
          throw;
        }
        continue;
      }
      if (status == PGRES_PIPELINE_ABORTED) continue;  // an earlier statement of the pipeline failed
      if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
        if (!outcome.Error) outcome.Error = std::move(r);
        continue;
      }
      const char* tuples = LibPq().PQcmdTuples(r.get());
      if (tuples && *tuples) {
        if (const auto v = ReadInteger(std::string_view(tuples))) outcome.Changed = *v;
      }
      if (!outcome.Streamed && (status == PGRES_TUPLES_OK || LibPq().PQnparams(r.get()) > 0))
        outcome.Rows = std::move(r);
    }
    return outcome;
  }

  // Takes the end of a pipeline: its synchronisation point.
  void CollectSync(TWait& Wait) {
    for (;;) {
      TResult r = Next(Wait);
      if (r && LibPq().PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC) return;
    }
  }

  // The outcome of a statement that ran: raises for a time-out or a failure.
  int64_t Finish(const TWait& Wait, TOutcome& Outcome, TResult& Rows) {
    if (Wait.Cancelled) throw EDatabaseTimeout("command time-out expired");
    if (Outcome.Error) StatementFailed(Outcome.Error.get(), Wait);
    Rows = std::move(Outcome.Rows);
    return Outcome.Changed;
  }

  // Prepares Sql under a name of its own and learns its parameters' types,
  // and with Values runs it as well (its outcome in Ran), all in one round
  // trip. The statement that had to leave the kept ones for it is
  // deallocated in the same round trip when no transaction is open (inside
  // one a failure there would end it; the name then stays with the session).
  TPreparedStatement& Prepare(const std::string& Key, const std::string& Sql, const std::vector<Oid>& Types,
                              const std::vector<const char*>* Values, TWait& Wait, TOutcome& Ran) {
    const std::optional<TPreparedStatement> left = FPrepared.MakeRoom();
    const bool deallocate = left && LibPq().PQtransactionStatus(FConn) == PQTRANS_IDLE;
    const std::string name = "vx_" + std::to_string(++FNamed);
    const int count = static_cast<int>(Types.size());
    if (!LibPq().PQenterPipelineMode(FConn)) Fail("cannot send the statement");
    bool sent = LibPq().PQsendPrepare(FConn, name.c_str(), Sql.c_str(), count, Types.data()) &&
                LibPq().PQsendDescribePrepared(FConn, name.c_str());
    if (sent && Values)
      sent = LibPq().PQsendQueryPrepared(FConn, name.c_str(), count, Values->data(), nullptr, nullptr, 0);
    sent = sent && LibPq().PQpipelineSync(FConn);
    if (sent && deallocate) {
      const std::string text = "DEALLOCATE " + left->Name;
      sent = LibPq().PQsendQueryParams(FConn, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) &&
             LibPq().PQpipelineSync(FConn);
    }
    if (!sent) {
      const std::string text = Trim(LibPq().PQerrorMessage(FConn));
      Close();  // a pipeline half sent cannot be ended
      throw EDatabaseError(Utf8ToWide("cannot send the statement (" + text + ")"));
    }
    Flush(Wait);
    TOutcome prepared = Collect(Wait);
    TOutcome described = Collect(Wait);
    if (Values) Ran = Collect(Wait);
    CollectSync(Wait);
    if (deallocate) {
      Collect(Wait);  // a name the server no longer knows is no matter
      CollectSync(Wait);
    }
    if (!LibPq().PQexitPipelineMode(FConn)) Fail("cannot end the statement");
    if (Wait.Cancelled) throw EDatabaseTimeout("command time-out expired");
    if (prepared.Error) StatementFailed(prepared.Error.get(), Wait);
    TPreparedStatement statement{name, std::vector<Oid>(Types.size(), 0)};
    for (int i = 0; described.Rows && i < count && i < LibPq().PQnparams(described.Rows.get()); ++i)
      statement.ParameterTypes[static_cast<size_t>(i)] = LibPq().PQparamtype(described.Rows.get(), i);
    return FPrepared.Add(Key, std::move(statement));
  }

  // Whether a value's form depends on the parameter's type on the server:
  // text holding a NUL (which no text column holds) or a backslash (which a
  // binary column reads as an escape), and 8-bit text beyond ASCII (its
  // bytes for a binary column, its characters for any other).
  static bool DependsOnType(const Variant& Value) {
    const TVarType type = Value.VarType() & varTypeMask;
    if (type == varString) {
      for (const unsigned char c : Value.AsAnsiString())
        if (c == 0 || c == '\\' || c >= 0x80) return true;
      return false;
    }
    if (type == varUString || type == varOleStr) {
      const ustring text = Value.AsString();
      return text.find(u'\0') != ustring::npos || text.find(u'\\') != ustring::npos;
    }
    return false;
  }

  // The same for a UTF-8 text given as it stands.
  static bool DependsOnType(const std::string& Utf8) {
    return Utf8.find('\0') != std::string::npos || Utf8.find('\\') != std::string::npos;
  }

  // The parameters of a statement as the server receives them.
  struct TArguments {
    std::vector<ustring> Names;
    std::vector<std::optional<std::string>> Values;
    // UTF-8 texts sent where they stand (in place of Values).
    std::vector<const std::string*> Texts;
    std::vector<Oid> Types;
    // Values whose form waits for the server's parameter types.
    std::vector<const TDataParam*> Typed;

    bool WaitsForTypes() const {
      return std::any_of(Typed.begin(), Typed.end(), [](const TDataParam* p) { return p != nullptr; });
    }
    // Gives the waiting values their form for the server's types.
    void Complete(const std::vector<Oid>& ServerTypes) {
      for (size_t i = 0; i < Names.size(); ++i) {
        if (!Typed[i]) continue;
        const Variant& v = Typed[i]->Value.Deref();
        const std::string* utf8 = Typed[i]->Utf8;
        if (i < ServerTypes.size() && ServerTypes[i] == kBytea) {
          Values[i] = HexBytea(utf8                                        ? *utf8
                               : (v.VarType() & varTypeMask) == varString ? v.AsAnsiString()
                                                                          : StorableText(v.AsString()));
          continue;
        }
        if (utf8) {
          Texts[i] = utf8;
        } else {
          Values[i] = StorableText(v.AsString());
        }
        if ((utf8 ? *utf8 : *Values[i]).find('\0') != std::string::npos)
          throw EDatabaseError(u"the text of parameter " + Names[i] +
                               u" holds a NUL character, which the database cannot store");
      }
    }
    std::vector<const char*> Pointers() const {
      std::vector<const char*> pointers;
      for (size_t i = 0; i < Values.size(); ++i)
        pointers.push_back(Texts[i] ? Texts[i]->c_str() : Values[i] ? Values[i]->c_str() : nullptr);
      return pointers;
    }
  };

  static TArguments Arguments(const std::vector<ustring>& Names, const TDataParams& Params) {
    TArguments a;
    a.Names = Names;
    const size_t count = a.Names.size();
    a.Values.resize(count);
    a.Texts.assign(count, nullptr);
    a.Types.assign(count, 0);
    a.Typed.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
      for (const auto& p : Params) {
        if (!SameParameterName(p.Name, a.Names[i])) continue;
        const Variant& v = p.Value.Deref();
        const TVarType type = v.VarType() & varTypeMask;
        a.Typed[i] = nullptr;
        a.Texts[i] = nullptr;
        a.Values[i].reset();
        if (p.Utf8) {
          if (DependsOnType(*p.Utf8))
            a.Typed[i] = &p;
          else
            a.Texts[i] = p.Utf8;
        } else if (v.IsArray()) {
          a.Values[i] = HexBytea(v.Bytes());
          a.Types[i] = kBytea;
        } else if (v.IsNull() || v.IsEmpty()) {
          a.Values[i].reset();
        } else if (type == varBoolean) {
          a.Values[i] = v.AsBoolean() ? "true" : "false";
          a.Types[i] = kBool;
        } else if (type == varDate) {
          a.Values[i] = DateTimeToStorageText(v.AsDateTime());
        } else if (type == varDouble || type == varSingle || type == varCurrency) {
          // The shortest text that reads back as the same double.
          char buffer[32];
          const auto r = std::to_chars(buffer, buffer + sizeof buffer, v.AsDouble());
          a.Values[i] = std::string(buffer, r.ptr);
        } else if (DependsOnType(v)) {
          a.Typed[i] = &p;
        } else {
          a.Values[i] = StorableText(v.AsString());
        }
      }
    }
    return a;
  }

  // Runs a statement with parameters from its prepared form, prepared first
  // when the session does not keep it (in the same round trip unless a value
  // waits for the parameters' types). A kept statement the server no longer
  // runs as prepared (the table's columns changed, or the session's
  // statements were discarded) is prepared anew, and run again when no
  // transaction was lost with the failure.
  int64_t RunPrepared(const std::string& Sql, TArguments& Arguments, TWait& Wait, TResult& Rows,
                      TDataRowReader* Stream) {
    std::string key = Sql;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(Arguments.Types.data()), Arguments.Types.size() * sizeof(Oid));
    for (bool retried = false;; retried = true) {
      TOutcome outcome;
      TPreparedStatement* statement = FPrepared.Find(key);
      if (!statement) {
        // Rows that stream are sent one by one from the start: the
        // statement is prepared first, in a round trip of its own.
        if (!Arguments.WaitsForTypes() && !Stream) {
          const std::vector<const char*> values = Arguments.Pointers();
          Prepare(key, Sql, Arguments.Types, &values, Wait, outcome);
          return Finish(Wait, outcome, Rows);
        }
        statement = &Prepare(key, Sql, Arguments.Types, nullptr, Wait, outcome);
      }
      Arguments.Complete(statement->ParameterTypes);
      const std::vector<const char*> values = Arguments.Pointers();
      if (!LibPq().PQsendQueryPrepared(FConn, statement->Name.c_str(), static_cast<int>(values.size()), values.data(),
                                       nullptr, nullptr, 0))
        Fail("cannot send the statement");
      // Without single-row mode the result simply comes whole.
      if (Stream) LibPq().PQsetSingleRowMode(FConn);
      Flush(Wait);
      outcome = Collect(Wait, Stream);
      if (outcome.Error && !Wait.Cancelled && !outcome.Streamed) {
        const std::string state = SqlState(outcome.Error.get());
        if (state == "26000" || state == "0A000") {
          // A change of the table's definition touches every statement kept
          // on it: all are prepared anew, the old names dropped once no
          // transaction is open.
          FPrepared.Clear();
          FDeallocate = true;
          if (LibPq().PQtransactionStatus(FConn) != PQTRANS_IDLE) {
            FStaleStatementEnded = true;
          } else if (!retried) {
            DeallocateLeft(Wait);
            continue;
          }
        }
      }
      return Finish(Wait, outcome, Rows);
    }
  }

  // Drops the statements prepared before a change of the table's definition
  // (no longer kept; outside a transaction only, where a failure ends
  // nothing).
  void DeallocateLeft(TWait& Wait) {
    if (!FDeallocate) return;
    FDeallocate = false;
    FPrepared.Clear();
    if (!LibPq().PQsendQuery(FConn, "DEALLOCATE ALL")) Fail("cannot send the statement");
    Flush(Wait);
    TOutcome outcome = Collect(Wait);
    TResult ignored;
    Finish(Wait, outcome, ignored);
  }

  // A statement as the server reads it: $n for the parameters (the names
  // in number order), the LIMIT form rewritten, in UTF-8. Made once for a
  // text that comes again.
  struct TServerText {
    std::string Sql;
    std::vector<ustring> Names;
    // Without parameters, it may change a table's definition or the search
    // path, or drop the session's prepared statements.
    bool ChangesDefinitions = false;
    bool DropsStatements = false;
    // It may change rows (a SELECT ... FOR UPDATE counts too).
    bool ChangesRows = false;
  };
  const TServerText& ServerText(const ustring& Sql) {
    if (const TServerText* known = FServerTexts.Find(Sql)) return *known;
    TServerText text;
    text.Sql = WideToUtf8(RewriteLimit(NumberParameters(Sql, u'$', text.Names)));
    if (text.Names.empty()) {
      text.ChangesDefinitions = HoldsWord(text.Sql, {"CREATE", "ALTER", "DROP", "SET"});
      text.DropsStatements = HoldsWord(text.Sql, {"DISCARD", "DEALLOCATE"});
    }
    text.ChangesRows = HoldsWord(text.Sql, {"INSERT", "UPDATE", "DELETE", "MERGE", "TRUNCATE"});
    return FServerTexts.Add(Sql, std::move(text));
  }

  // The server's statement_timeout for the session (set on the server, the
  // database or the role; the session never changes it), read as it opens.
  // Left unknown when it cannot be read: a cancel is then told as a
  // time-out.
  void ReadStatementTimeout() {
    try {
      const TDataResult setting =
          Query(u"SELECT setting FROM pg_settings WHERE name = 'statement_timeout'", {}, FLockWaitSeconds);
      if (!setting.Rows.empty())
        FStatementTimeout = ReadInteger(setting.Rows[0][0].AsString()).value_or(-1);
    } catch (const EDatabaseError&) {
      // The next statement meets what went wrong.
    }
  }

  // A statement without a command time-out waits for another session's
  // lock at most the connection's time-out (the server ends the wait:
  // lock_timeout), as on SQLite; one with a time-out has the server's own
  // setting. Set between transactions, so no rollback undoes it. The
  // server takes at most INT_MAX milliseconds.
  void LimitLockWaits(bool Limit, TWait& Wait) {
    if (Limit == FLockWaitsLimited) return;
    const int64_t milliseconds =
        std::min<int64_t>(int64_t{FLockWaitSeconds} * 1000, std::numeric_limits<int32_t>::max());
    const std::string sql = Limit ? "SET lock_timeout = " + std::to_string(milliseconds) : "RESET lock_timeout";
    if (!LibPq().PQsendQuery(FConn, sql.c_str())) Fail("cannot send the statement");
    Flush(Wait);
    TOutcome outcome = Collect(Wait);
    TResult rows;
    Finish(Wait, outcome, rows);
    FLockWaitsLimited = Limit;
  }

  // With Stream, a statement with parameters sends its rows one by one (a
  // statement without parameters gives them whole).
  int64_t Run(const ustring& Sql, const TDataParams& Params, int32_t TimeoutSeconds, TDataRowReader& Reader,
              bool Stream = false) {
    if (!FConn) throw EDatabaseError("the database connection is not open");
    TWait wait;
    if (TimeoutSeconds > 0) wait.Deadline = Clock::now() + std::chrono::seconds(TimeoutSeconds);
    const bool alone = LibPq().PQtransactionStatus(FConn) == PQTRANS_IDLE;
    if (alone) {
      // What was known of the last transaction ended with it.
      FTransactionFailure.clear();
      FStaleStatementEnded = FTransactionConflict = false;
      DeallocateLeft(wait);
      LimitLockWaits(!wait.Deadline, wait);
    }
    const TServerText& text = ServerText(Sql);
    const std::string& utf8 = text.Sql;
    if (text.ChangesRows) ++FStatementsChangingRows;
    TArguments arguments = Arguments(text.Names, Params);

    TResult rows;
    int64_t changed = 0;
    // A statement that ran in no transaction of ours and lost against
    // another session (the server ended it to break a deadlock) changed
    // nothing: it runs again while its time lasts. (One with parameters is
    // one statement; rows sent one by one may have been taken already.)
    for (int run = 1;; ++run) {
      FLostConflict = false;
      try {
        if (arguments.Names.empty()) {
          // Without parameters: as written, which may be several statements.
          if (text.ChangesDefinitions) FPrimaryKeys.clear();
          if (text.DropsStatements) FPrepared.Clear();
          if (!LibPq().PQsendQuery(FConn, utf8.c_str())) Fail("cannot send the statement");
          Flush(wait);
          TOutcome outcome = Collect(wait);
          changed = Finish(wait, outcome, rows);
        } else {
          changed = RunPrepared(utf8, arguments, wait, rows, Stream ? &Reader : nullptr);
        }
        break;
      } catch (const EDatabaseError&) {
        const bool again = alone && !Stream && !arguments.Names.empty() && FLostConflict && run < ConflictRuns &&
                           (!wait.Deadline || Clock::now() < *wait.Deadline) && FConn &&
                           LibPq().PQtransactionStatus(FConn) == PQTRANS_IDLE;
        if (!again) throw;
      }
    }
    if (rows && LibPq().PQresultStatus(rows.get()) == PGRES_TUPLES_OK) {
      const std::vector<TDataColumn> columns = ColumnsOf(rows.get());
      Reader.Begin(columns);
      TResultRow row(rows.get(), columns);
      const int count = LibPq().PQntuples(rows.get());
      for (int r = 0; r < count; ++r) {
        row.At(r);
        Reader.Row(row);
      }
    }
    return changed;
  }

  TConnectionPairs FPairs;
  PGconn* FConn = nullptr;
  TRecentlyUsed<std::string, TPreparedStatement> FPrepared{KeptStatements};
  TRecentlyUsed<ustring, TServerText> FServerTexts{KeptStatements};
  int64_t FStatementsChangingRows = 0;
  uint64_t FNamed = 0;  // the number in the name of the last statement prepared
  bool FDeallocate = false;           // statements prepared before a change of definition stand
  bool FStaleStatementEnded = false;  // such a statement ended the open transaction
  std::string FTransactionFailure;    // the failure that ended the open transaction
  bool FTransactionConflict = false;  // that failure lost against another session's work
  int32_t FLockWaitSeconds = 15;      // the connection's time-out, bounding lock waits without one
  int64_t FStatementTimeout = -1;     // the server's statement_timeout (ms; 0 none, -1 unknown)
  bool FLockWaitsLimited = false;     // lock_timeout is set to it on the session
  bool FLostConflict = false;         // so did the last statement that failed
  std::map<ustring, std::vector<ustring>> FPrimaryKeys;
};

}  // namespace

std::unique_ptr<TDataConnection> CreatePostgreSQLConnection(const TConnectionPairs& Pairs) {
  return std::make_unique<TPostgreSQLConnection>(Pairs);
}

}  // namespace vxData
