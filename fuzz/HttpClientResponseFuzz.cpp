// Fuzzes the HTTP client's reading of a response (libcurl and the client's
// own checks together) against a model of its own: RFC 9112's grammar of
// the status line (section 4), of field lines and their obsolete folding
// (sections 5.1, 5.2, with RFC 9110 section 5.5's characters), of line ends
// (section 2.2: LF alone ends a line too, any other CR is invalid), the
// body's framing (section 6.3: no body after 1xx, 204, 304 or for HEAD;
// Transfer-Encoding must be chunked alone, and neither beside
// Content-Length nor in HTTP/1.0; else Content-Length, one number; else
// the rest up to the close) and chunked coding (section 7.1). The model
// shares no code with the client. Besides the grammar it holds the
// client's declared choices:
// - the status line may have more than one blank around its code, none
//   after a code that ends it, and blanks at its end; its version is 1.0
//   or 1.1 (libcurl refuses the others);
//   a 101 (no upgrade was asked for) is no answer;
// - a list of equal Content-Length values counts as one; a head but a
//   204's or 304's whose Content-Length does not begin with a digit (or
//   "+" and a digit) is invalid also where no body is read (libcurl reads
//   that field in every such head);
// - a chunk's size has at most 16 hex digits (63 bits); what follows them
//   on the size line is an extension and not looked at; CRs before the LF
//   that ends a chunk's data are skipped; a trailer is a field line (no
//   folding) and no field of the response;
// - a chunked body whose last chunk came may count as whole when the
//   connection closes inside the trailer section;
// - a head line that begins with NUL is refused, or, when it arrives cut,
//   read without what came before the cut (libcurl drops those bytes: the
//   client never sees them, and libcurl frames by the same line).
//
// Input: a control byte (the request: GET, PUT that skips the body, HEAD
// with a body, HEAD), three bytes that place up to three cuts, and the
// answer. A server on 127.0.0.1 sends the answer in pieces, each after the
// client has read the one before, and closes; the client must raise where
// the model finds the answer invalid or cut short, and otherwise give the
// model's status line, status, reason and fields (and, for the GET, body).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/http/vxHttpClient.h"

namespace {

using vxFuzz::Check;

// ---- the model ----

enum class TMode { Get, SkipBody, HeadWithBody, Head };

enum class TVerdict {
  Whole,      // the client gives the response
  Invalid,    // the client raises: invalid, or cut short
  Either,     // the body is whole and the connection closed in its trailers
  Unchecked,  // a head line begins with NUL: what libcurl keeps of it is its own
};

struct TModelResponse {
  TVerdict Verdict = TVerdict::Invalid;
  std::string StatusLine;
  int32_t Status = 0;
  std::string Reason;
  std::vector<std::pair<std::string, std::string>> Fields;
  std::string Body;
};

// RFC 9110 section 5.6.2: tchar.
bool IsTchar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}
// RFC 9110 section 5.5: field-vchar, SP, HTAB (obs-text included).
bool IsValueChar(unsigned char c) { return c == '\t' || c == ' ' || (c >= 0x21 && c <= 0x7E) || c >= 0x80; }
bool IsWs(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}
std::string_view TrimWs(std::string_view t) {
  while (!t.empty() && IsWs(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsWs(t.back())) t.remove_suffix(1);
  return t;
}
bool AllValueChars(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return IsValueChar(static_cast<unsigned char>(c)); });
}

// The input read line by line: a line ends at LF; its content is what
// comes before, without one CR right before the LF.
class TLines {
 public:
  explicit TLines(std::string_view In) : FIn(In) {}
  // Nullopt when no LF follows (the answer ends inside the line).
  std::optional<std::string_view> Next() {
    const size_t lf = FIn.find('\n', FAt);
    if (lf == std::string_view::npos) return std::nullopt;
    std::string_view line = FIn.substr(FAt, lf - FAt);
    FAt = lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  std::string_view Rest() const { return FIn.substr(FAt); }
  size_t At() const { return FAt; }
  void Skip(size_t Count) { FAt += Count; }

 private:
  std::string_view FIn;
  size_t FAt = 0;
};

bool HasCr(std::string_view Line) { return Line.find('\r') != std::string_view::npos; }

// status-line = HTTP-version SP status-code SP [ reason-phrase ], with the
// declared blanks; false when the line is none.
bool ReadStatusLine(std::string_view Line, TModelResponse& R, bool& Http10) {
  while (!Line.empty() && IsWs(Line.back())) Line.remove_suffix(1);
  if (Line.size() < 12 || (Line.substr(0, 9) != "HTTP/1.0 " && Line.substr(0, 9) != "HTTP/1.1 ")) return false;
  size_t at = 8;
  while (at < Line.size() && Line[at] == ' ') ++at;
  if (Line.size() - at < 3) return false;
  const std::string_view code = Line.substr(at, 3);
  if (!std::all_of(code.begin(), code.end(), IsDigit) || code[0] == '0') return false;
  at += 3;
  if (at < Line.size() && Line[at] != ' ') return false;
  while (at < Line.size() && Line[at] == ' ') ++at;
  const std::string_view reason = Line.substr(at);
  if (!AllValueChars(reason)) return false;
  R.StatusLine = std::string(Line);
  R.Status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  R.Reason = std::string(reason);
  Http10 = Line[7] == '0';
  return true;
}

// field-line = field-name ":" OWS field-value OWS.
bool ReadFieldLine(std::string_view Line, std::pair<std::string, std::string>& Field) {
  const size_t colon = Line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  const std::string_view name = Line.substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), [](char c) { return IsTchar(static_cast<unsigned char>(c)); }))
    return false;
  const std::string_view value = TrimWs(Line.substr(colon + 1));
  if (!AllValueChars(value)) return false;
  Field = {std::string(name), std::string(value)};
  return true;
}

// A head's fields up to its empty line: Whole, Invalid (also when cut), or
// Unchecked for a line that begins with NUL.
TVerdict ReadFields(TLines& Lines, std::vector<std::pair<std::string, std::string>>& Fields) {
  Fields.clear();
  for (;;) {
    const std::optional<std::string_view> line = Lines.Next();
    if (line && !line->empty() && line->front() == '\0') return TVerdict::Unchecked;
    if (!line || HasCr(*line)) return TVerdict::Invalid;
    if (line->empty()) return TVerdict::Whole;
    if (IsWs(line->front())) {
      // obs-fold: the value goes on, the fold as one SP; never before the
      // first field, and not in a field that frames the body.
      if (Fields.empty() || SameName(Fields.back().first, "Content-Length") ||
          SameName(Fields.back().first, "Transfer-Encoding"))
        return TVerdict::Invalid;
      const std::string_view more = TrimWs(*line);
      if (!AllValueChars(more)) return TVerdict::Invalid;
      std::string& value = Fields.back().second;
      if (!more.empty()) value += (value.empty() ? "" : " ") + std::string(more);
      continue;
    }
    std::pair<std::string, std::string> field;
    if (!ReadFieldLine(*line, field)) return TVerdict::Invalid;
    Fields.push_back(std::move(field));
  }
}

// The elements of the lists of every field Name, blanks around them
// dropped; EmptyElements counts the empty ones.
std::vector<std::string_view> ListOf(const std::vector<std::pair<std::string, std::string>>& Fields,
                                     std::string_view Name, size_t& EmptyElements, bool& Present) {
  std::vector<std::string_view> elements;
  EmptyElements = 0;
  Present = false;
  for (const auto& [name, value] : Fields) {
    if (!SameName(name, Name)) continue;
    Present = true;
    std::string_view list = value;
    for (;;) {
      const size_t comma = list.find(',');
      const std::string_view element = TrimWs(list.substr(0, comma));
      if (element.empty())
        ++EmptyElements;
      else
        elements.push_back(element);
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  return elements;
}

// A chunked body (RFC 9112 section 7.1) from the input's position, with
// the declared choices; its verdict.
TVerdict ReadChunked(TLines& Lines, std::string& Body) {
  for (;;) {
    std::string_view rest = Lines.Rest();
    size_t digits = 0;
    uint64_t size = 0;
    while (digits < rest.size() && HexValue(rest[digits]) >= 0) {
      if (digits == 16) return TVerdict::Invalid;
      size = size * 16 + static_cast<uint64_t>(HexValue(rest[digits]));
      ++digits;
    }
    if (digits == 0 || digits == rest.size() || size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return TVerdict::Invalid;
    // The extension, whatever it holds, up to the line's end.
    if (!Lines.Next()) return TVerdict::Invalid;
    if (size == 0) break;
    rest = Lines.Rest();
    if (rest.size() < size) return TVerdict::Invalid;
    Body.append(rest.substr(0, size));
    Lines.Skip(size);
    rest = Lines.Rest();
    size_t crs = 0;
    while (crs < rest.size() && rest[crs] == '\r') ++crs;
    if (crs == rest.size() || rest[crs] != '\n') return TVerdict::Invalid;
    Lines.Skip(crs + 1);
  }
  // The trailer section: field lines up to an empty one.
  for (;;) {
    const std::optional<std::string_view> line = Lines.Next();
    if (!line) {
      // Cut inside the trailers: a CR alone or a line not ended yet.
      return TVerdict::Either;
    }
    if (HasCr(*line)) return TVerdict::Invalid;
    if (line->empty()) return TVerdict::Whole;
    std::pair<std::string, std::string> field;
    if (!ReadFieldLine(*line, field)) return TVerdict::Invalid;
  }
}

// Whether every Content-Length of a head begins with a digit, or "+" and
// a digit, as libcurl reads them.
bool LengthsBeginWithDigits(const std::vector<std::pair<std::string, std::string>>& Fields) {
  return std::all_of(Fields.begin(), Fields.end(), [](const auto& f) {
    if (!SameName(f.first, "Content-Length")) return true;
    const std::string_view value = f.second;
    const size_t digit = !value.empty() && value.front() == '+' ? 1 : 0;
    return value.size() > digit && IsDigit(value[digit]);
  });
}

TModelResponse Model(std::string_view In, TMode Mode) {
  TModelResponse r;
  TLines lines(In);
  bool http10 = false;
  for (;;) {
    const std::optional<std::string_view> status = lines.Next();
    if (!status || HasCr(*status) || !ReadStatusLine(*status, r, http10)) return r;
    r.Verdict = ReadFields(lines, r.Fields);
    if (r.Verdict != TVerdict::Whole) return r;
    r.Verdict = TVerdict::Invalid;
    if (r.Status == 101 || (r.Status != 204 && r.Status != 304 && !LengthsBeginWithDigits(r.Fields))) return r;
    if (r.Status >= 200) break;
  }
  r.Verdict = TVerdict::Whole;
  if (Mode != TMode::Get || r.Status == 204 || r.Status == 304) return r;
  size_t emptyCodings = 0, emptyLengths = 0;
  bool transferEncoding = false, contentLength = false;
  const std::vector<std::string_view> codings = ListOf(r.Fields, "Transfer-Encoding", emptyCodings, transferEncoding);
  const std::vector<std::string_view> lengths = ListOf(r.Fields, "Content-Length", emptyLengths, contentLength);
  if (transferEncoding) {
    if (http10 || contentLength || codings.size() != 1 || !SameName(codings.front(), "chunked")) {
      r.Verdict = TVerdict::Invalid;
      return r;
    }
    r.Verdict = ReadChunked(lines, r.Body);
    return r;
  }
  if (!contentLength) {
    r.Body = std::string(lines.Rest());
    return r;
  }
  std::optional<uint64_t> length;
  for (const std::string_view item : lengths) {
    uint64_t n = 0;
    for (const char c : item) {
      if (!IsDigit(c) || n > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - (c - '0')) / 10) {
        r.Verdict = TVerdict::Invalid;
        return r;
      }
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (length && *length != n) r.Verdict = TVerdict::Invalid;
    length = n;
  }
  if (emptyLengths > 0 || r.Verdict == TVerdict::Invalid || lines.Rest().size() < *length) {
    r.Verdict = TVerdict::Invalid;
    return r;
  }
  r.Body = std::string(lines.Rest().substr(0, *length));
  return r;
}

// ---- the peer ----

bool Readable(int Fd, int Ms) {
  pollfd p{Fd, POLLIN, 0};
  return ::poll(&p, 1, Ms) > 0;
}

uint16_t PortOf(const sockaddr_in& Address) { return ntohs(Address.sin_port); }

// One listening socket for the whole run; each input's server takes one
// connection on it.
class TListener {
 public:
  TListener() {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FFd, 4) != 0 || ::getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    FPort = PortOf(address);
  }
  int Fd() const { return FFd; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

 private:
  int FFd = -1;
  uint16_t FPort = 0;
};

// The client's end of the connection: the socket of this process whose own
// port is the peer's (-1 when there is none).
int ClientSocket(uint16_t Port) {
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET &&
        PortOf(address) == Port)
      return fd;
  }
  return -1;
}

// Takes one connection, reads the request's head and its small body, sends
// the pieces, each once the client has read the one before (or the
// transfer is over), and closes.
void Serve(int Listener, const std::vector<std::string>& Pieces, const std::atomic<bool>& Done) {
  if (!Readable(Listener, 5000)) return;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int connection = ::accept4(Listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (connection < 0) return;
  const int client = ClientSocket(PortOf(peer));
  std::string request;
  char buffer[4096];
  while (Readable(connection, 2000)) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
    const size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    const size_t body = request.find("\r\nContent-Length: 4\r\n") < end ? 4 : 0;
    if (request.size() >= end + 4 + body) break;
  }
  const int noDelay = 1;
  ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  for (const std::string& piece : Pieces) {
    // The client has read what came before: this piece arrives on its own.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    int waiting = 0;
    while (client >= 0 && !Done && std::chrono::steady_clock::now() < until &&
           ::ioctl(client, FIONREAD, &waiting) == 0 && waiting > 0)
      sched_yield();
    (void)!::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
  }
  ::shutdown(connection, SHUT_WR);
  while (!Done && Readable(connection, 50) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
  }
  const linger drop{1, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
  ::close(connection);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const TListener listener;
  if (Size < 4) return 0;
  const auto mode = static_cast<TMode>(Data[0] % 4);
  const std::string answer(reinterpret_cast<const char*>(Data) + 4, Size - 4);
  std::vector<size_t> cuts;
  for (size_t i = 1; i < 4; ++i) cuts.push_back(static_cast<size_t>(Data[i]) * answer.size() / 256);
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string> pieces;
  size_t from = 0;
  for (const size_t cut : cuts) {
    if (cut <= from) continue;
    pieces.push_back(answer.substr(from, cut - from));
    from = cut;
  }
  pieces.push_back(answer.substr(from));

  THttpClientOptions options;
  options.ConnectTimeout = 2000;
  options.ReadTimeout = 2000;
  options.TotalTimeout = 5000;
  THttpClientRequest request;
  request.Url = listener.Url();
  if (mode == TMode::SkipBody) {
    request.Method = "PUT";
    request.Body = "mail";
    request.SkipBody = true;
  } else if (mode == TMode::HeadWithBody) {
    request.Method = "HEAD";
    request.Body = "mail";
  } else if (mode == TMode::Head) {
    request.Method = "HEAD";
  }
  std::atomic<bool> done{false};
  std::thread server(Serve, listener.Fd(), std::cref(pieces), std::cref(done));
  THttpClientResponse response;
  bool returned = false;
  try {
    THttpClient client(options);
    client.Perform(request, response);
    returned = true;
  } catch (const EHttpClientError&) {
  }
  done = true;
  server.join();

  const TModelResponse model = Model(answer, mode);
  if (model.Verdict == TVerdict::Invalid) Check(!returned);
  if (model.Verdict == TVerdict::Whole) Check(returned);
  if (!returned || model.Verdict == TVerdict::Unchecked) return 0;
  Check(response.StatusLine == model.StatusLine);
  Check(response.StatusCode == model.Status);
  Check(response.ReasonPhrase == model.Reason);
  Check(response.Headers.size() == model.Fields.size());
  for (size_t i = 0; i < model.Fields.size() && i < response.Headers.size(); ++i) {
    Check(response.Headers[i].Name == model.Fields[i].first);
    Check(response.Headers[i].Value == model.Fields[i].second);
  }
  Check(response.Body == (mode == TMode::Get ? model.Body : ""));
  return 0;
}
