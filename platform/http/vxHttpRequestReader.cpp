// The server's reader of HTTP/1.x requests on Boost.Beast's basic parser:
// the bytes not yet taken by the parser are kept here (the parser wants a
// whole header in one buffer), the limits turn into the statuses the server
// sends.
#include "platform/http/vxHttpRequestReader.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/basic_parser.hpp>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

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

// Beast's parser collecting the request as it goes: fields in the order
// they arrive (Beast's own field container groups fields of one name).
class TRequestParser final : public http::basic_parser<true> {
 public:
  TRequestParser(size_t maxHeaderLines) : FMaxHeaderLines(maxHeaderLines) {}

  THttpServerRequest Request;
  int Version = 11;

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
    if (FHeaderDone) return;  // trailer fields are not kept
    if (FMaxHeaderLines > 0 && Request.Headers.size() >= FMaxHeaderLines) {
      ec = http::error::header_limit;
      FTooManyFields = true;
      return;
    }
    Request.Headers.push_back({std::string(name), std::string(value)});
  }
  void on_header_impl(error_code& ec) override {
    FHeaderDone = true;
    Framing = FramingProblem(Request.Headers, Version);
    if (Framing.Status != 0) ec = http::error::bad_transfer_encoding;
  }
  void on_body_init_impl(boost::optional<std::uint64_t> const& length, error_code&) override {
    // Room for a declared body up front, but never more than a moderate
    // amount before the bytes have come.
    if (length) Request.Body.reserve(static_cast<size_t>(std::min<std::uint64_t>(*length, 1 << 20)));
  }
  std::size_t on_body_impl(boost::beast::string_view body, error_code&) override {
    Request.Body.append(body.data(), body.size());
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body, error_code&) override {
    Request.Body.append(body.data(), body.size());
    return body.size();
  }
  void on_finish_impl(error_code&) override {}

  size_t FMaxHeaderLines;
  bool FHeaderDone = false;

 public:
  bool FTooManyFields = false;
  TFramingProblem Framing;
};

}  // namespace

struct THttpRequestReader::TImpl {
  TLimits Limits;
  std::string Pending;  // received, not taken by the parser
  std::optional<TRequestParser> Parser;
  bool Started = false;  // a byte of the current request arrived
  size_t Scanned = 0;    // Pending holds no header end before this
  size_t LinesChecked = 0;  // the header's line ends are sound before this
  int FailStatus = 0;
  std::string FailText;

  void NewParser() {
    Parser.emplace(Limits.MaxHeaderLines);
    Parser->header_limit(static_cast<std::uint32_t>(std::min<size_t>(Limits.MaxHeaderBytes, UINT32_MAX)));
    Parser->body_limit(Limits.MaxBodyBytes);
    Parser->eager(true);
    Started = false;
    Scanned = 0;
    LinesChecked = 0;
  }

  // The parser gets the header only once it is whole, so that how the
  // bytes were cut into pieces never changes the outcome (the parser
  // would judge a request line early when it arrives with its line end).
  bool HeaderArrived() {
    const size_t end = Pending.find("\r\n\r\n", Scanned);
    // Past the size limit the header fails for its size, however it was cut.
    const size_t headerBytes = end == std::string::npos ? Pending.size() : end + 2;
    if (!LineEndsSound(std::min(headerBytes, Limits.MaxHeaderBytes))) return false;
    if (end != std::string::npos) return true;
    Scanned = Pending.size() < 3 ? 0 : Pending.size() - 3;
    if (Pending.size() > Limits.MaxHeaderBytes)
      Fail(431, "the request header is larger than " + Text(Limits.MaxHeaderBytes) + " bytes");
    return false;
  }

  // Every line feed of the header up to Limit ends a CR LF, and no line
  // begins with a blank (a folded field, or blanks before the first
  // field): Beast's parser would join a folded field into one, and a
  // header of bare line feeds would never end. Checks from LinesChecked
  // on, so that a header fed byte by byte is read once.
  bool LineEndsSound(size_t limit) {
    for (size_t i = LinesChecked; i < limit; ++i) {
      if (Pending[i] != '\n') continue;
      if (i == 0 || Pending[i - 1] != '\r') {
        Fail(400, "malformed request: a line ends in a bare LF");
        return false;
      }
      if (i + 1 >= Pending.size()) {
        LinesChecked = i;  // the next line's first byte is still to come
        return true;
      }
      if (IsBlank(Pending[i + 1])) {
        Fail(400, "malformed request: a header line begins with a blank (folded field)");
        return false;
      }
    }
    LinesChecked = limit;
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
    const std::string_view line = std::string_view(Pending).substr(0, Pending.find('\r'));
    const std::string_view version = line.substr(line.rfind(' ') + 1);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return std::count(line.begin(), line.end(), ' ') == 2 && version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
           digit(version[5]) && version[6] == '.' && digit(version[7]);
  }

  void Fail(const error_code& ec) {
    if (Parser->Framing.Status != 0)
      Fail(Parser->Framing.Status, Parser->Framing.Text);
    else if (ec == http::error::header_limit && Parser->FTooManyFields)
      Fail(431, "the request has more than " + Text(Limits.MaxHeaderLines) + " header fields");
    else if (ec == http::error::header_limit)
      Fail(431, "the request header is larger than " + Text(Limits.MaxHeaderBytes) + " bytes");
    else if (ec == http::error::body_limit)
      Fail(413, "the request body is larger than " + Text(Limits.MaxBodyBytes) + " bytes");
    else if (ec == http::error::bad_version && NamesOtherVersion())
      Fail(505, "the request's HTTP version is not served (only HTTP/1.0 and 1.1)");
    else
      Fail(400, "malformed request: " + ec.message());
  }

  // Checks the header once it is complete.
  void CheckHeader() {
    const int version = Parser->Version;
    if (version / 10 != 1)
      Fail(505, "HTTP version " + Text(version / 10) + "." + Text(version % 10) + " is not served");
  }

  void Parse() {
    while (FailStatus == 0 && !Parser->is_done() && !Pending.empty()) {
      Started = true;
      const bool headerBefore = Parser->is_header_done();
      if (!headerBefore && !HeaderArrived()) return;
      error_code ec;
      const size_t used = Parser->put(boost::asio::buffer(Pending.data(), Pending.size()), ec);
      Pending.erase(0, used);
      if (ec && ec != http::error::need_more) return Fail(ec);
      if (!headerBefore && Parser->is_header_done()) CheckHeader();
      if (ec == http::error::need_more && used == 0) return;
    }
  }
};

THttpRequestReader::THttpRequestReader(const TLimits& Limits) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Limits = Limits;
  FImpl->NewParser();
}

THttpRequestReader::~THttpRequestReader() = default;

void THttpRequestReader::Feed(std::string_view Data) {
  if (FImpl->FailStatus != 0) return;
  FImpl->Pending.append(Data);
  FImpl->Parse();
}

void THttpRequestReader::FeedEnd() {
  // A request never ends with the connection: one begun is cut off.
  if (FImpl->FailStatus != 0 || FImpl->Parser->is_done()) return;
  if (!FImpl->Started && FImpl->Pending.empty()) return;
  FImpl->Fail(400, "the request ends before it is complete");
}

bool THttpRequestReader::Idle() const {
  return FImpl->FailStatus == 0 && !FImpl->Started && FImpl->Pending.empty();
}

bool THttpRequestReader::HeaderComplete() const { return FImpl->FailStatus == 0 && FImpl->Parser->is_header_done(); }

bool THttpRequestReader::Complete() const { return FImpl->FailStatus == 0 && FImpl->Parser->is_done(); }

bool THttpRequestReader::Failed() const { return FImpl->FailStatus != 0; }

int THttpRequestReader::FailureStatus() const { return FImpl->FailStatus; }

const std::string& THttpRequestReader::FailureText() const { return FImpl->FailText; }

bool THttpRequestReader::ExpectsContinue() const {
  if (!HeaderComplete() || FImpl->Parser->is_done() || FImpl->Parser->Version < 11) return false;
  const THttpHeaderField* expect = vxHttpFields::Find(FImpl->Parser->Request.Headers, "Expect");
  return expect != nullptr && boost::beast::iequals(expect->Value, "100-continue");
}

bool THttpRequestReader::KeepAlive() const { return HeaderComplete() && FImpl->Parser->keep_alive(); }

THttpServerRequest THttpRequestReader::TakeRequest() {
  THttpServerRequest request = std::move(FImpl->Parser->Request);
  const int version = FImpl->Parser->Version;
  const size_t question = request.Target.find('?');
  request.Path = request.Target.substr(0, question);
  if (question != std::string::npos) request.Query = request.Target.substr(question + 1);
  request.VersionMajor = version / 10;
  request.VersionMinor = version % 10;
  FImpl->NewParser();
  return request;
}
