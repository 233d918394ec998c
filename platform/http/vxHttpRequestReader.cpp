// The server's reader of HTTP/1.x requests: the header is gathered here,
// checked line by line and handed whole to Boost.Beast's basic parser; the
// body is read here, a chunked one byte by byte where it is framing (Beast
// keeps a chunk-size line or a trailer whole however long it grows). The
// limits turn into the statuses the server sends.
#include "platform/http/vxHttpRequestReader.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/basic_parser.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/vxRuntime.h"
#include "platform/http/vxHttpRequestTarget.h"
#include "platform/text/vxNumberText.h"

namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

template <class N>
std::string Text(N number) {
  return vxNumberText::IntText(static_cast<int64_t>(number));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Why the request's body cannot be framed without guessing: status and
// text, or status 0. Beast's parser takes a Transfer-Encoding that does
// not end in "chunked" as no framing at all, and lets such a field stand
// beside a Content-Length; a request hidden in the body would then run as
// the next one.
struct TFramingProblem {
  int Status = 0;
  std::string Text;
};

TFramingProblem FramingProblem(const THttpHeaderFields& fields, int version) {
  std::vector<std::string_view> codings;
  bool transferEncoding = false, contentLength = false;
  for (const THttpHeaderField& f : fields) {
    if (vxHttpFields::SameName(f.Name, "Content-Length")) contentLength = true;
    if (!vxHttpFields::SameName(f.Name, "Transfer-Encoding")) continue;
    transferEncoding = true;
    // A list: empty elements are allowed and carry nothing.
    std::string_view rest = f.Value;
    while (!rest.empty()) {
      const size_t comma = std::min(rest.find(','), rest.size());
      const std::string_view coding = TrimBlanks(rest.substr(0, comma));
      if (!coding.empty()) codings.push_back(coding);
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  if (!transferEncoding) return {};
  if (version < 11) return {400, "malformed request: Transfer-Encoding in an HTTP/1.0 request"};
  if (contentLength) return {400, "malformed request: both Transfer-Encoding and Content-Length"};
  if (codings.empty() || !vxHttpFields::SameName(codings.back(), "chunked"))
    return {400, "malformed request: the transfer codings do not end in chunked"};
  codings.pop_back();
  for (const std::string_view coding : codings)
    if (vxHttpFields::SameName(coding, "chunked")) return {400, "malformed request: chunked more than once"};
  // Framed soundly, but the body would reach the handler still coded.
  if (!codings.empty()) return {501, "the transfer coding \"" + std::string(codings.front()) + "\" is not served"};
  return {};
}

// Beast's parser collecting the request's header: fields in the order
// they arrive (Beast's own field container groups fields of one name). It
// is given the header alone; the body is read by the reader.
class TRequestParser final : public http::basic_parser<true> {
 public:
  TRequestParser(size_t maxHeaderLines) : FMaxHeaderLines(maxHeaderLines) {}

  THttpServerRequest Request;
  int Version = 11;
  bool TooManyFields = false;
  TFramingProblem Framing;

 private:
  void on_request_impl(http::verb, boost::beast::string_view method, boost::beast::string_view target, int version,
                       error_code&) override {
    Request.Method = std::string(method);
    Request.Target = std::string(target);
    Version = version;
  }
  void on_response_impl(int, boost::beast::string_view, int, error_code&) override {}
  void on_field_impl(http::field, boost::beast::string_view name, boost::beast::string_view value,
                     error_code& ec) override {
    if (FMaxHeaderLines > 0 && Request.Headers.size() >= FMaxHeaderLines) {
      ec = http::error::header_limit;
      TooManyFields = true;
      return;
    }
    Request.Headers.push_back({std::string(name), std::string(value)});
  }
  void on_header_impl(error_code& ec) override {
    Framing = FramingProblem(Request.Headers, Version);
    if (Framing.Status != 0) ec = http::error::bad_transfer_encoding;
  }
  void on_body_init_impl(boost::optional<std::uint64_t> const&, error_code&) override {}
  std::size_t on_body_impl(boost::beast::string_view body, error_code&) override { return body.size(); }
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body, error_code&) override {
    return body.size();
  }
  void on_finish_impl(error_code&) override {}

  size_t FMaxHeaderLines;
};

// A chunk-size line with its extensions longer than this is refused: it
// carries nothing the server keeps.
constexpr size_t MaxChunkLineBytes = 4096;

}  // namespace

struct THttpRequestReader::TImpl {
  // Where the reader is in the current request.
  enum class TPhase : uint8_t { Header, Length, ChunkLine, ChunkData, ChunkDataEnd, Trailer, Done };
  // Where a chunk-size line is: "size [ext] CRLF", ext as
  // *( BWS ";" BWS name [ BWS "=" BWS ( token / quoted-string ) ] ).
  enum class TChunkLine : uint8_t {
    SizeStart, Size, AfterSize, NameStart, Name, AfterName, ValueStart, Token, Quoted, QuotedPair, AfterValue, LineFeed
  };
  // Where a trailer field line is.
  enum class TTrailerLine : uint8_t { Start, Name, Value, LineFeed, EndLineFeed };

  TLimits Limits;
  std::string Pending;  // received, not yet read
  std::optional<TRequestParser> Parser;
  bool Started = false;  // a byte of the current request arrived
  size_t Scanned = 0;    // Pending holds no header end before this
  size_t LinesChecked = 0;  // the header's line ends are sound before this
  int FailStatus = 0;
  std::string FailText;

  TPhase Phase = TPhase::Header;
  size_t HeaderBytes = 0;  // of the request line, fields and empty line
  uint64_t Left = 0;       // bytes of the body or of the chunk still to come
  TChunkLine Line = TChunkLine::SizeStart;
  uint64_t ChunkSize = 0;
  size_t LineBytes = 0;  // of the chunk-size line so far; of the CR LF after a chunk's data
  TTrailerLine Trailer = TTrailerLine::Start;
  size_t TrailerBytes = 0;
  size_t TrailerFields = 0;

  void NewParser() {
    Parser.emplace(Limits.MaxHeaderLines);
    // The header's size is checked here, before the parser sees it.
    Parser->header_limit(UINT32_MAX);
    Parser->body_limit(Limits.MaxBodyBytes);
    Parser->eager(true);
    Started = false;
    Scanned = 0;
    LinesChecked = 0;
    Phase = TPhase::Header;
    HeaderBytes = 0;
    Left = 0;
    TrailerBytes = 0;
    TrailerFields = 0;
  }

  // The header is read once it is whole (the parser would judge a request
  // line early when it arrives with its line end), and only its first
  // MaxHeaderBytes bytes are looked at before its size is known to fit: a
  // header is judged by the same bytes however it was cut into pieces.
  // True when the header is read and the body is next.
  bool ReadHeader() {
    const size_t end = Pending.find("\r\n\r\n", Scanned);
    // The lines up to the empty line; once MaxHeaderBytes came without an
    // end, the header (with its empty line) is too large.
    const size_t lines = end == std::string::npos ? Pending.size() : end + 2;
    if (!LineEndsSound(std::min(lines, Limits.MaxHeaderBytes))) return false;
    if (end == std::string::npos) {
      if (Pending.size() >= Limits.MaxHeaderBytes) return TooLargeHeader();
      Scanned = Pending.size() < 3 ? 0 : Pending.size() - 3;
      return false;
    }
    HeaderBytes = end + 4;
    if (HeaderBytes > Limits.MaxHeaderBytes) return TooLargeHeader();
    error_code ec;
    Parser->put(boost::asio::buffer(Pending.data(), end + 4), ec);
    if (!ec && !Parser->is_header_done()) ec = http::error::partial_message;
    if (ec) {
      Fail(ec);
      return false;
    }
    Pending.erase(0, end + 4);
    if (!CheckHeader()) return false;
    if (Parser->is_done()) {
      Phase = TPhase::Done;
    } else if (Parser->chunked()) {
      NewChunkLine();
    } else {
      Phase = TPhase::Length;
      Left = Parser->content_length().value_or(0);
      // Room for the body up front, but never more than a moderate amount
      // before the bytes have come.
      Parser->Request.Body.reserve(static_cast<size_t>(std::min<uint64_t>(Left, 1 << 20)));
    }
    return true;
  }

  bool TooLargeHeader() {
    Fail(431, "the request header is larger than " + Text(Limits.MaxHeaderBytes) + " bytes");
    return false;
  }

  // Every CR of the header up to Limit begins a CR LF, every LF ends one,
  // and no line begins with a blank (a folded field, or blanks before the
  // first field): Beast's parser would join a folded field into one, and a
  // header of bare line feeds would never end. Each byte is judged with
  // the one before it, from LinesChecked on, so that a header fed byte by
  // byte is read once.
  bool LineEndsSound(size_t limit) {
    for (size_t i = LinesChecked; i < limit; ++i) {
      const char c = Pending[i];
      const char before = i == 0 ? '\0' : Pending[i - 1];
      const char* problem = nullptr;
      if (c == '\n' && before != '\r')
        problem = "malformed request: a line ends in a bare LF";
      else if (before == '\r' && c != '\n')
        problem = "malformed request: a bare CR in the header";
      else if (before == '\n' && IsBlank(c))
        problem = "malformed request: a header line begins with a blank (folded field)";
      if (problem != nullptr) {
        Fail(400, problem);
        return false;
      }
    }
    LinesChecked = std::max(LinesChecked, limit);
    return true;
  }

  void Fail(int status, std::string text) {
    FailStatus = status;
    FailText = std::move(text);
    Pending.clear();
    Pending.shrink_to_fit();
  }

  // Whether the request line ends in a well-formed "HTTP/d.d" (one the
  // parser refused for its number, not for its form).
  bool NamesOtherVersion() const {
    const std::string_view line = std::string_view(Pending).substr(0, Pending.find("\r\n"));
    const std::string_view version = line.substr(line.rfind(' ') + 1);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return std::count(line.begin(), line.end(), ' ') == 2 && version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
           digit(version[5]) && version[6] == '.' && digit(version[7]);
  }

  void Fail(const error_code& ec) {
    if (Parser->Framing.Status != 0)
      Fail(Parser->Framing.Status, Parser->Framing.Text);
    else if (ec == http::error::header_limit && Parser->TooManyFields)
      Fail(431, "the request has more than " + Text(Limits.MaxHeaderLines) + " header fields");
    else if (ec == http::error::header_limit)
      TooLargeHeader();
    else if (ec == http::error::body_limit)
      TooLargeBody();
    else if (ec == http::error::bad_version && NamesOtherVersion())
      Fail(505, "the request's HTTP version is not served (only HTTP/1.0 and 1.1)");
    else
      Fail(400, "malformed request: " + ec.message());
  }

  void TooLargeBody() { Fail(413, "the request body is larger than " + Text(Limits.MaxBodyBytes) + " bytes"); }

  // Checks the header once the parser has read it: the version, the
  // target, and one Host field (none only before HTTP/1.1), since a
  // request that names its host twice or not at all may be routed
  // otherwise by a front end. The target's parts go into the request.
  bool CheckHeader() {
    const int version = Parser->Version;
    if (version / 10 != 1) {
      Fail(505, "HTTP version " + Text(version / 10) + "." + Text(version % 10) + " is not served");
      return false;
    }
    THttpServerRequest& request = Parser->Request;
    THttpRequestTarget target = vxHttpRequestTarget::Read(request.Method, request.Target);
    if (!target.Problem.empty()) {
      Fail(400, "malformed request: " + target.Problem);
      return false;
    }
    THttpHeaderField* host = nullptr;
    size_t hosts = 0;
    for (THttpHeaderField& f : request.Headers) {
      if (!vxHttpFields::SameName(f.Name, "Host")) continue;
      if (host == nullptr) host = &f;
      ++hosts;
    }
    if (hosts > 1)
      Fail(400, "malformed request: more than one Host field");
    else if (hosts == 0 && version >= 11)
      Fail(400, "malformed request: no Host field");
    else if (host != nullptr && !vxHttpRequestTarget::IsHostAndPort(host->Value))
      Fail(400, "malformed request: the Host field names no host");
    if (FailStatus != 0) return false;
    // A target that names its host decides it; a Host field beside it is
    // made to agree, so that no handler routes by the host it ignores.
    if (!target.Authority.empty()) {
      request.Host = target.Authority;
      if (host != nullptr) host->Value = target.Authority;
    } else if (host != nullptr) {
      request.Host = host->Value;
    }
    request.Path = std::move(target.Path);
    request.Query = std::move(target.Query);
    return true;
  }

  // ---- the body ----

  void NewChunkLine() {
    Phase = TPhase::ChunkLine;
    Line = TChunkLine::SizeStart;
    ChunkSize = 0;
    LineBytes = 0;
  }

  // Reads the body from Data: the content bytes at once, the framing of a
  // chunked body a byte at a time (nothing of it is kept, and every byte is
  // judged as it comes, however the bytes are cut). Returns the bytes used.
  size_t ReadBody(std::string_view data) {
    size_t i = 0;
    while (i < data.size() && FailStatus == 0 && Phase != TPhase::Done) {
      if (Phase == TPhase::Length || Phase == TPhase::ChunkData) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(Left, data.size() - i));
        Parser->Request.Body.append(data.data() + i, n);
        i += n;
        Left -= n;
        if (Left == 0) {
          Phase = Phase == TPhase::Length ? TPhase::Done : TPhase::ChunkDataEnd;
          LineBytes = 0;
        }
      } else if (Phase == TPhase::ChunkDataEnd) {
        const char c = data[i++];
        if (c != (LineBytes == 0 ? '\r' : '\n')) Fail(400, "malformed request: a chunk's data is not followed by CR LF");
        else if (++LineBytes == 2) NewChunkLine();
      } else if (Phase == TPhase::ChunkLine) {
        ChunkLineByte(data[i++]);
      } else {
        TrailerByte(data[i++]);
      }
    }
    return i;
  }

  void ChunkLineByte(char c) {
    using L = TChunkLine;
    if (++LineBytes > MaxChunkLineBytes)
      return Fail(413, "a chunk-size line of the request body is longer than " + Text(MaxChunkLineBytes) + " bytes");
    const auto malformed = [this] { Fail(400, "malformed request: a malformed chunk-size line"); };
    switch (Line) {
      case L::SizeStart:
      case L::Size:
        if (const int digit = vxRuntime::HexDigitValue(c); digit >= 0) {
          if (ChunkSize > (UINT64_MAX >> 4)) return Fail(400, "malformed request: a chunk size past 64 bits");
          ChunkSize = ChunkSize * 16 + static_cast<uint64_t>(digit);
          Line = L::Size;
          return;
        }
        if (Line == L::SizeStart) return malformed();
        break;
      case L::NameStart:
        if (IsBlank(c)) return;
        if (!vxHttpFields::IsTokenChar(c)) return malformed();
        Line = L::Name;
        return;
      case L::Name:
      case L::Token:
        if (vxHttpFields::IsTokenChar(c)) return;
        break;
      case L::ValueStart:
        if (IsBlank(c)) return;
        if (c == '"') {
          Line = L::Quoted;
          return;
        }
        if (!vxHttpFields::IsTokenChar(c)) return malformed();
        Line = L::Token;
        return;
      case L::Quoted:
        // No control byte but HTAB inside: a front end that ends lines at a
        // bare LF would frame the body otherwise.
        if (c == '"') Line = L::AfterValue;
        else if (c == '\\') Line = L::QuotedPair;
        else if (!vxHttpFields::IsFieldValueChar(c))
          Fail(400, "malformed request: a control character in a quoted chunk extension");
        return;
      case L::QuotedPair:
        if (!vxHttpFields::IsFieldValueChar(c))
          return Fail(400, "malformed request: a control character in a quoted chunk extension");
        Line = L::Quoted;
        return;
      case L::LineFeed:
        if (c != '\n') return Fail(400, "malformed request: a bare CR in a chunk-size line");
        return ChunkLineDone();
      case L::AfterSize:
      case L::AfterName:
      case L::AfterValue:
        break;
    }
    // Between the size and the extensions' parts.
    if (IsBlank(c)) {
      if (Line == L::Size) Line = L::AfterSize;
      else if (Line == L::Name) Line = L::AfterName;
      else if (Line == L::Token) Line = L::AfterValue;
    } else if (c == ';') {
      Line = L::NameStart;
    } else if (c == '=' && (Line == L::Name || Line == L::AfterName)) {
      Line = L::ValueStart;
    } else if (c == '\r') {
      Line = L::LineFeed;
    } else if (c == '\n') {
      Fail(400, "malformed request: a line ends in a bare LF");
    } else {
      malformed();
    }
  }

  void ChunkLineDone() {
    if (ChunkSize == 0) {
      Phase = TPhase::Trailer;
      Trailer = TTrailerLine::Start;
      return;
    }
    if (ChunkSize > Limits.MaxBodyBytes - Parser->Request.Body.size()) return TooLargeBody();
    Phase = TPhase::ChunkData;
    Left = ChunkSize;
  }

  // The trailer's fields are checked as the header's are and count with
  // them against the limits; they are not kept.
  void TrailerByte(char c) {
    using T = TTrailerLine;
    const bool lastLine = Trailer == T::EndLineFeed || (Trailer == T::Start && c == '\r');
    if (!lastLine && ++TrailerBytes > Limits.MaxHeaderBytes - HeaderBytes)
      return Fail(431, "the request header and trailer are larger than " + Text(Limits.MaxHeaderBytes) + " bytes");
    const auto malformed = [this] { Fail(400, "malformed request: a malformed trailer field"); };
    switch (Trailer) {
      case T::Start:
        if (c == '\r') {
          Trailer = T::EndLineFeed;
        } else if (IsBlank(c)) {
          Fail(400, "malformed request: a trailer line begins with a blank (folded field)");
        } else if (!vxHttpFields::IsTokenChar(c)) {
          malformed();
        } else if (Limits.MaxHeaderLines > 0 && Parser->Request.Headers.size() + ++TrailerFields > Limits.MaxHeaderLines) {
          Fail(431, "the request has more than " + Text(Limits.MaxHeaderLines) + " header and trailer fields");
        } else {
          Trailer = T::Name;
        }
        return;
      case T::Name:
        if (c == ':') Trailer = T::Value;
        else if (!vxHttpFields::IsTokenChar(c)) malformed();
        return;
      case T::Value:
        if (c == '\r') Trailer = T::LineFeed;
        else if (c == '\n') Fail(400, "malformed request: a line ends in a bare LF");
        else if (!vxHttpFields::IsFieldValueChar(c)) malformed();
        return;
      case T::LineFeed:
      case T::EndLineFeed:
        if (c != '\n') return Fail(400, "malformed request: a bare CR in the trailer");
        if (Trailer == T::EndLineFeed) Phase = TPhase::Done;
        Trailer = T::Start;
        return;
    }
  }

  // Reads what Data and the kept bytes hold, as far as the current request.
  void Read(std::string_view data) {
    if (FailStatus != 0) return;
    // The body's bytes are read where they are, without a copy.
    if (Pending.empty() && Phase != TPhase::Header && Phase != TPhase::Done) data.remove_prefix(ReadBody(data));
    if (FailStatus != 0) return;
    Pending.append(data);
    while (FailStatus == 0 && Phase != TPhase::Done && !Pending.empty()) {
      Started = true;
      if (Phase == TPhase::Header) {
        if (!ReadHeader()) return;
      } else {
        Pending.erase(0, ReadBody(Pending));
      }
    }
  }
};

THttpRequestReader::THttpRequestReader(const TLimits& Limits) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Limits = Limits;
  FImpl->NewParser();
}

THttpRequestReader::~THttpRequestReader() = default;

void THttpRequestReader::Feed(std::string_view Data) { FImpl->Read(Data); }

void THttpRequestReader::FeedEnd() {
  // A request never ends with the connection: one begun is cut off.
  if (FImpl->FailStatus != 0 || FImpl->Phase == TImpl::TPhase::Done) return;
  if (!FImpl->Started && FImpl->Pending.empty()) return;
  FImpl->Fail(400, "the request ends before it is complete");
}

bool THttpRequestReader::Idle() const {
  return FImpl->FailStatus == 0 && !FImpl->Started && FImpl->Pending.empty();
}

bool THttpRequestReader::HeaderComplete() const {
  return FImpl->FailStatus == 0 && FImpl->Phase != TImpl::TPhase::Header;
}

bool THttpRequestReader::Complete() const { return FImpl->FailStatus == 0 && FImpl->Phase == TImpl::TPhase::Done; }

bool THttpRequestReader::Failed() const { return FImpl->FailStatus != 0; }

int THttpRequestReader::FailureStatus() const { return FImpl->FailStatus; }

const std::string& THttpRequestReader::FailureText() const { return FImpl->FailText; }

bool THttpRequestReader::ExpectsContinue() const {
  if (!HeaderComplete() || Complete() || FImpl->Parser->Version < 11) return false;
  const THttpHeaderField* expect = vxHttpFields::Find(FImpl->Parser->Request.Headers, "Expect");
  return expect != nullptr && boost::beast::iequals(expect->Value, "100-continue");
}

bool THttpRequestReader::KeepAlive() const { return HeaderComplete() && FImpl->Parser->keep_alive(); }

THttpServerRequest THttpRequestReader::TakeRequest() {
  THttpServerRequest request = std::move(FImpl->Parser->Request);
  const int version = FImpl->Parser->Version;
  request.VersionMajor = version / 10;
  request.VersionMinor = version % 10;
  FImpl->NewParser();
  return request;
}
