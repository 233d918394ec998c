// The HTTP client on libcurl: the options of the client and of each
// transfer set on one easy handle, the names looked up here within the
// time-outs and handed to libcurl, the connection made here to the first
// of the host's addresses that answers, redirects followed here hop by hop, the
// response's status line and fields checked and collected as they arrive,
// the TLS settings applied through libcurl's context callback, the read
// time-out watched in the progress callback, and large bodies moved in
// large blocks.
#include "platform/http/vxHttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <linux/tcp.h>
#include <netdb.h>
#include <sys/mman.h>
#include <unistd.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/base/vxDeadline.h"
#include "platform/base/vxHugePages.h"
#include "platform/base/vxRuntime.h"
#include "platform/http/vxHttpResponseHead.h"
#include "platform/http/vxHttpRoute.h"
#include "platform/net/vxHostLookup.h"
#include "platform/net/vxSocketConnect.h"
#include "platform/text/vxNumberText.h"

namespace {

using TClock = std::chrono::steady_clock;
using TKind = EHttpClientError::TKind;
using TCause = EHttpClientError::TCause;

constexpr int32_t DefaultConnectTimeout = 5000;
constexpr int32_t DefaultReadTimeout = 300000;
constexpr int64_t SmallBody = 1024 * 1024;
// What an announced length may reserve before any of its bytes came; a
// larger body's room then doubles as the bytes arrive. Room reserved and
// not filled (a length the peer lied about) costs address space, and on a
// host that does not overcommit, memory.
constexpr curl_off_t MaxReservedBody = 128 * 1024 * 1024;
// Socket reads and upload blocks larger than libcurl's (16 KiB, 64 KiB):
// a large body takes fewer system calls.
constexpr long ReceiveBufferSize = 256 * 1024;
constexpr long UploadBufferSize = 256 * 1024;

// Room for exactly Size bytes in Text, the bytes kept (reserve would make
// twice the room it had where that is more): a body of announced length
// ends with no room beyond it. A large block is backed by huge pages
// before the bytes go in.
void ReserveExactly(std::string& Text, size_t Size) {
  if (Size <= Text.capacity()) return;
  std::string grown;
  grown.reserve(Size);
  vxHugePages::Advise(grown.data(), grown.capacity());
  grown.append(Text);
  Text.swap(grown);
}

// A body of unknown length (chunked, or read to the connection's end) kept
// as text: its first bytes in the text, which doubles as they come, up to
// a block's size; the rest in blocks mapped one by one and put after them
// once the body is complete, each block given back as soon as it is in.
// A text that doubled all the way would hold its old and its new room at
// once, twice the body; this holds the body and one block.
class TBodyBlocks {
 public:
  static constexpr size_t BlockSize = 8 * 1024 * 1024;

  TBodyBlocks() = default;
  TBodyBlocks(const TBodyBlocks&) = delete;
  TBodyBlocks& operator=(const TBodyBlocks&) = delete;
  ~TBodyBlocks() { Clear(); }

  void Append(std::string& Text, std::string_view Piece) {
    if (FBlocks.empty() && Text.size() + Piece.size() <= std::max(Text.capacity(), BlockSize)) {
      Text.append(Piece);
      return;
    }
    while (!Piece.empty()) {
      if (FBlocks.empty() || FBlocks.back().Size == BlockSize) {
        // Mapped, not allocated: a freed block goes back to the system at
        // once, whatever the allocator's thresholds.
        void* data = ::mmap(nullptr, BlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) throw std::bad_alloc();
        FBlocks.push_back({static_cast<char*>(data), 0});
      }
      TBlock& block = FBlocks.back();
      const size_t n = std::min(Piece.size(), BlockSize - block.Size);
      std::memcpy(block.Data + block.Size, Piece.data(), n);
      block.Size += n;
      Piece.remove_prefix(n);
    }
  }

  // Puts the blocks after Text, in room of exactly the body's size.
  void JoinInto(std::string& Text) {
    if (FBlocks.empty()) return;
    size_t total = Text.size();
    for (const TBlock& block : FBlocks) total += block.Size;
    ReserveExactly(Text, total);
    for (TBlock& block : FBlocks) {
      Text.append(block.Data, block.Size);
      ::munmap(block.Data, BlockSize);
      block.Data = nullptr;
    }
    FBlocks.clear();
  }

  void Clear() {
    for (const TBlock& block : FBlocks)
      if (block.Data != nullptr) ::munmap(block.Data, BlockSize);
    FBlocks.clear();
  }

 private:
  struct TBlock {
    char* Data;
    size_t Size;
  };
  std::vector<TBlock> FBlocks;
};

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TSlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistFree>;

void Append(TSlist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) throw std::bad_alloc();
  (void)list.release();
  list.reset(grown);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool HasBody(const THttpClientRequest& request) { return request.Body.has_value() || static_cast<bool>(request.BodySource); }

// Whether only the final response's head is wanted: the caller skips the
// body, or the request is a HEAD that carries a body (libcurl would wait
// for the body the answer announces; without a body of its own, a HEAD is
// libcurl's "no body" request, which it knows has none).
bool HeadOnly(const THttpClientRequest& request) {
  return request.SkipBody || (request.Method == "HEAD" && HasBody(request));
}

using vxHttpResponseHead::ReadStatusLine;

// Where a redirect of Base to Location sends, resolved as RFC 3986 says and
// encoded for the wire; empty when it is followed nowhere (no URI
// reference, or an http URI without a host: the redirect is the answer).
std::string RedirectTarget(const std::string& Base, const std::string& Location) {
  bool hostless = false;
  const std::optional<std::string> target = vxHttpRoute::ResolveReference(Base, Location, &hostless);
  if (!target || hostless) return {};
  return *target;
}

// Whether a response of Status with these fields sends a client that
// follows redirects elsewhere.
bool IsFollowedRedirect(int32_t Status, const THttpHeaderFields& Fields) {
  return Status >= 300 && Status < 400 && Status != 304 && Status != 305 && Status != 306 &&
         vxHttpFields::Find(Fields, "Location") != nullptr;
}

TKind KindOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_INTERFACE_FAILED:
      return TKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return TKind::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return TKind::Tls;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
      return TKind::Aborted;
    default:
      return TKind::Protocol;
  }
}

TCause CauseOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TCause::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
    case CURLE_INTERFACE_FAILED:
      return TCause::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return TCause::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return TCause::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
      return TCause::TlsHandshake;
    case CURLE_URL_MALFORMAT:
      return TCause::InvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return TCause::UnsupportedScheme;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
      return TCause::Aborted;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return TCause::ConnectionClosed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING:
      return TCause::InvalidResponse;
    case CURLE_TOO_MANY_REDIRECTS:
      return TCause::TooManyRedirects;
    default:
      return TCause::Other;
  }
}

}  // namespace

struct THttpClient::TImpl {
  THttpClientOptions Options;
  // The cookies, kept across Disconnect (made only for a client that
  // takes cookies).
  CURLSH* Share = nullptr;
  CURL* Easy = nullptr;
  // Runs Easy and holds its kept-alive connections.
  CURLM* Multi = nullptr;

  // The transfer under way.
  const THttpClientRequest* Request = nullptr;
  THttpClientResponse* Response = nullptr;
  // The last transfer on Easy failed: libcurl may have left state on the
  // handle that spoils the next set-up, so the next one gets a new handle.
  bool EasyWorn = false;
  // The client's own options are set on Easy (once a handle: a transfer
  // sets only those of its request and route, each of them every time).
  bool ClientOptionsSet = false;
  // The lists the request's options point to, kept until they are replaced.
  TSlist Fields, Resolve;
  // What libcurl is given of TotalTimeout (0: none) and of ConnectTimeout
  // for this transfer, in ms: what the name lookups left.
  int32_t TimeLimit = 0;
  int32_t ConnectLimit = 0;
  // libcurl may resolve a host written as an address (no thread for that);
  // it resolves no name: every name it needs is handed to it.
  bool LiteralResolves = false;
  // The connect to the host of the transfer (the URL's or the proxy's) is
  // made here, to each of its addresses in turn (vxSocketConnect), and the
  // socket handed to libcurl connected: the lookup still under way, the
  // addresses it gave so far, the deadline, and what failed.
  std::unique_ptr<vxHostLookup::THostLookup> ConnectLookup;
  std::vector<vxHostLookup::TAddress> ConnectAddresses;
  TClock::time_point ConnectBy;
  bool ConnectByTotal = false;  // ConnectBy is the whole transfer's deadline
  std::string ConnectWhere;     // what opens the texts of its errors
  std::string ConnectPeer;
  std::optional<vxSocketConnect::TConnectFailure> ConnectFailure;
  curl_socket_t Preconnected = CURL_SOCKET_BAD;
  size_t BodyOffset = 0;
  uint64_t BodySent = 0;  // of a body source
  bool SourceShort = false;  // the body source ended before BodySize
  std::exception_ptr CallbackError;
  bool TimedOut = false;
  bool Stopped = false;  // by a callback of the caller
  bool BodySkipped = false;
  bool InHead = false;        // between a status line and its empty line
  bool Http10 = false;        // the current response's version is 1.0
  int32_t HeadStatus = 0;     // the code of the current response's status line
  bool HeadComplete = false;  // the head of a final (not 1xx) response
  bool RedirectSeen = false;  // a redirect to follow here, ...
  std::string RedirectUrl;    // ... and where it sends (resolved and encoded)
  // The current response's body: its announced length (-1: none), the
  // room made for it and the bytes that came.
  bool FirstPiece = true;
  curl_off_t Announced = -1;
  uint64_t Room = 0;
  uint64_t BodyBytes = 0;
  TBodyBlocks UnknownLengthBody;  // the text of a body without a length
  std::string FramingError;  // the response cannot be read soundly
  std::string TlsFailure;
  TClock::time_point LastActivity;
  curl_off_t LastReceived = 0, LastSent = 0;
  uint64_t LastSocketBytes = 0;  // received on the transfer's connections, header and framing bytes too
  std::vector<curl_socket_t> Sockets;  // of the client's connections
  // The bytes each connection had sent when the transfer began.
  std::vector<std::pair<curl_socket_t, uint64_t>> SentAtStart;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};

  int32_t ConnectTimeout() const { return Options.ConnectTimeout > 0 ? Options.ConnectTimeout : DefaultConnectTimeout; }
  int32_t ReadTimeout() const { return Options.ReadTimeout > 0 ? Options.ReadTimeout : DefaultReadTimeout; }

  void NewHandle() {
    Easy = curl_easy_init();
    Multi = curl_multi_init();
    if (Easy == nullptr || Multi == nullptr) {
      CloseHandle();
      throw std::bad_alloc();
    }
    EasyWorn = false;
    ClientOptionsSet = false;
  }
  // Closes the handle and its connections.
  void CloseHandle() {
    curl_easy_cleanup(Easy);
    curl_multi_cleanup(Multi);
    Easy = nullptr;
    Multi = nullptr;
  }
  // A fresh handle for the next transfer, the connections kept (they
  // belong to Multi).
  void RenewEasy() {
    CURL* fresh = curl_easy_init();
    if (fresh == nullptr) throw std::bad_alloc();
    curl_easy_cleanup(Easy);
    Easy = fresh;
    EasyWorn = false;
    ClientOptionsSet = false;
  }

  // Runs the transfer set up on Easy to its end. libcurl's own loop looks
  // in about once a second while the connection is idle; this one waits no
  // longer than the time left before ReadTimeout, so a peer that stops is
  // given up on time (the progress callback, run at every turn, decides).
  CURLcode RunTransfer() {
    if (curl_multi_add_handle(Multi, Easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode result = CURLE_OK;
    for (int running = 1;;) {
      if (curl_multi_perform(Multi, &running) != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        break;
      }
      if (running == 0) {
        int queued = 0;
        while (const CURLMsg* message = curl_multi_info_read(Multi, &queued))
          if (message->msg == CURLMSG_DONE && message->easy_handle == Easy) result = message->data.result;
        break;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          LastActivity + std::chrono::milliseconds(ReadTimeout()) - TClock::now());
      const int wait = static_cast<int>(std::clamp<int64_t>(left.count() + 1, 1, 1000));
      if (curl_multi_poll(Multi, nullptr, 0, wait, nullptr) != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        break;
      }
    }
    curl_multi_remove_handle(Multi, Easy);
    return result;
  }

  // ---- callbacks ----

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TImpl*>(user);
    return self->TakeHeaderLine(std::string_view(data, size * count)) ? size * count : 0;
  }

  // Ends the transfer for Problem (the first one told stays).
  bool Invalid(std::string Problem) {
    if (FramingError.empty()) FramingError = std::move(Problem);
    return false;
  }

  // One line of a head, or of a chunked body's trailers, as libcurl hands
  // it over with its end; false ends the transfer (FramingError tells why,
  // unless the transfer is to end at this head). Each line is held to
  // the rules of vxHttpResponseHead, which libcurl does not hold it to.
  bool TakeHeaderLine(std::string_view Raw) {
    THttpClientResponse& r = *Response;
    const std::optional<std::string_view> line = vxHttpResponseHead::Content(Raw);
    if (!line) return Invalid("the response's head holds a bare CR");
    THttpHeaderField field;
    std::string problem;
    if (HeadComplete) {
      // A trailer field of a chunked body: checked, not kept (the fields
      // are those of the head).
      return line->empty() || vxHttpResponseHead::ReadFieldLine(*line, field, problem) || Invalid(problem);
    }
    if (!InHead) {
      // The status line of a response: the first, or one after an interim
      // response.
      const std::string_view statusLine = TrimTrailingBlanks(*line);
      const vxHttpResponseHead::TStatusLine status = ReadStatusLine(statusLine);
      if (status.Code == 0)
        return Invalid("the status line \"" + vxHttpResponseHead::Shown(statusLine) + "\" gives no status code");
      InHead = true;
      Http10 = status.Minor == 0;
      // libcurl would send every later request on this connection, kept
      // by "Connection: keep-alive", as HTTP/1.0 (and refuse a body of
      // unknown size there): the connection closes after this transfer.
      if (Http10) curl_easy_setopt(Easy, CURLOPT_FORBID_REUSE, 1L);
      HeadStatus = status.Code;
      FirstPiece = true;
      Room = BodyBytes = 0;
      r.Headers.clear();
      r.StatusCode = 0;
      r.StatusLine = std::string(statusLine);
      r.ReasonPhrase = std::string(status.Reason);
      return true;
    }
    if (line->empty()) {
      InHead = false;
      const int32_t status = HeadStatus;
      // An interim response: the final one follows.
      if (status < 200) return true;
      HeadComplete = true;
      // From here on the caller's sink may decide by it.
      r.StatusCode = status;
      return TakeHead(status, r);
    }
    if (vxHttpResponseHead::IsContinuation(*line)) {
      if (r.Headers.empty()) return Invalid("the response's head holds a folded line before its first field");
      return vxHttpResponseHead::ReadContinuation(*line, r.Headers.back(), problem) || Invalid(problem);
    }
    if (!vxHttpResponseHead::ReadFieldLine(*line, field, problem)) return Invalid(problem);
    r.Headers.push_back(std::move(field));
    return true;
  }

  // Whether the transfer goes on after the complete head of a final
  // response: its body must be framed soundly (libcurl takes a
  // Content-Length beyond 63 bits as "read to the end", the last of two
  // different ones, and a Transfer-Encoding it does not decode as none),
  // and a caller that wants no body has what it wants once the head is
  // in, whether or not a body follows soon; so has a redirect that is
  // followed (from here, see Perform: its body is not wanted either).
  bool TakeHead(int32_t status, const THttpClientResponse& r) {
    RedirectSeen = Options.HandleRedirects && IsFollowedRedirect(status, r.Headers);
    if (RedirectSeen) {
      // One that sends nowhere is the answer, with its body.
      char* url = nullptr;
      if (curl_easy_getinfo(Easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr)
        RedirectUrl = RedirectTarget(url, r.Header("Location"));
      RedirectSeen = !RedirectUrl.empty();
    }
    if (HeadOnly(*Request) || RedirectSeen) {
      // A redirect without a body ends by itself: its connection stays
      // for the next hop.
      if (RedirectSeen && !HeadOnly(*Request) && r.Header("Content-Length") == "0") return true;
      BodySkipped = true;
      return false;
    }
    if (Request->Method == "HEAD" || status == 204 || status == 304) return true;
    const std::string problem = vxHttpResponseHead::FramingProblem(r.Headers, Http10);
    return problem.empty() || Invalid(problem);
  }

  // The room a body of announced length is to have before a piece of
  // PieceSize bytes: 0 while it fits the room made so far; else the largest
  // of the length, its half, its quarter, ... within MaxReservedBody at
  // first, then, each time the bytes fill the
  // room, the smallest of the length, its half, its quarter, ... that is
  // more than the room (at least what the piece needs). A length the peer
  // lies about reserves at most twice what it sends; a true one ends in
  // room of its own size, reached from half of it, so that a body that
  // cannot grow in place (a string) is copied from a block of at most half
  // its size and never holds more than its size in two blocks at once.
  uint64_t RoomFor(size_t PieceSize) {
    if (FirstPiece) {
      FirstPiece = false;
      if (curl_easy_getinfo(Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Announced) != CURLE_OK) Announced = -1;
    }
    const uint64_t needed = BodyBytes + PieceSize;
    const auto length = static_cast<uint64_t>(Announced);
    if (Announced <= 0 || needed <= Room || Room >= length) return 0;
    uint64_t grown = length;
    if (Room == 0) {
      while (grown > static_cast<uint64_t>(MaxReservedBody)) grown /= 2;
    } else {
      while (grown / 2 > Room) grown /= 2;
    }
    Room = std::min(std::max(grown, needed), length);
    return Room;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TImpl*>(user);
    const std::string_view piece(data, size * count);
    if (HeadOnly(*self->Request)) {
      // Taking nothing ends the transfer here.
      self->BodySkipped = true;
      return 0;
    }
    try {
      const THttpClientRequest& request = *self->Request;
      std::string& body = self->Response->Body;
      if (const uint64_t room = self->RoomFor(piece.size()); room > 0) {
        // Only a hint: without the room at once the body grows as it comes.
        try {
          if (!request.BodySink) {
            ReserveExactly(body, static_cast<size_t>(room));
          } else if (request.BodyReserve) {
            request.BodyReserve(static_cast<size_t>(room));
          }
        } catch (const std::bad_alloc&) {
        }
      }
      if (request.BodySink)
        request.BodySink(piece);
      else if (self->Announced > 0)
        body.append(piece);
      else
        self->UnknownLengthBody.Append(body, piece);
      self->BodyBytes += piece.size();
    } catch (...) {
      self->CallbackError = std::current_exception();
      return 0;
    }
    return piece.size();
  }

  static size_t OnReadBody(char* buffer, size_t size, size_t count, void* user) {
    auto* self = static_cast<TImpl*>(user);
    const size_t room = size * count;
    const THttpClientRequest& request = *self->Request;
    if (!request.BodySource) {
      const std::string& body = *request.Body;
      const size_t n = std::min(room, body.size() - self->BodyOffset);
      std::memcpy(buffer, body.data() + self->BodyOffset, n);
      self->BodyOffset += n;
      return n;
    }
    try {
      // Exactly the size announced: more would be taken for the next request.
      const bool sized = request.BodySize >= 0;
      const uint64_t left = sized ? static_cast<uint64_t>(request.BodySize) - self->BodySent : room;
      if (left == 0) return 0;
      const size_t n = request.BodySource(buffer, static_cast<size_t>(std::min<uint64_t>(room, left)));
      if (n == THttpClientRequest::AbortTransfer) {
        self->Stopped = true;
        return CURL_READFUNC_ABORT;
      }
      if (n == 0 && sized) {
        // The server would wait for the rest, and the client for its answer.
        self->SourceShort = true;
        return CURL_READFUNC_ABORT;
      }
      const size_t given = static_cast<size_t>(std::min<uint64_t>(n, std::min<uint64_t>(room, left)));
      self->BodySent += given;
      return given;
    } catch (...) {
      self->CallbackError = std::current_exception();
      return CURL_READFUNC_ABORT;
    }
  }

  // A body given whole can be sent again (a redirect that keeps it).
  static int OnSeekBody(void* user, curl_off_t offset, int origin) {
    auto* self = static_cast<TImpl*>(user);
    if (self->Request->BodySource || origin != SEEK_SET || offset < 0 ||
        static_cast<size_t>(offset) > self->Request->Body->size())
      return CURL_SEEKFUNC_CANTSEEK;
    self->BodyOffset = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
  }

  static int OnProgress(void* user, curl_off_t receiveTotal, curl_off_t received, curl_off_t sendTotal,
                        curl_off_t sent) {
    auto* self = static_cast<TImpl*>(user);
    const TClock::time_point now = TClock::now();
    // Until the request goes out, the connect time-out watches. The body's
    // bytes move the counts; a head's, a chunk's size line's or a
    // trailer's only the connection's.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(self->Easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer == 0 || received != self->LastReceived || sent != self->LastSent || self->SocketBytesMoved()) {
      self->LastActivity = now;
      self->LastReceived = received;
      self->LastSent = sent;
    } else if (now - self->LastActivity > std::chrono::milliseconds(self->ReadTimeout())) {
      self->TimedOut = true;
      return 1;
    }
    if (!self->Request->Progress) return 0;
    try {
      if (self->Request->Progress(static_cast<uint64_t>(received), static_cast<uint64_t>(receiveTotal),
                                  static_cast<uint64_t>(sent), static_cast<uint64_t>(sendTotal)))
        return 0;
      self->Stopped = true;
    } catch (...) {
      self->CallbackError = std::current_exception();
    }
    return 1;
  }

  // What the kernel counts of a socket's bytes; false when it tells none.
  static bool TcpByteCounts(curl_socket_t Socket, uint64_t& Sent, uint64_t& Received) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(Socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_sent) + sizeof info.tcpi_bytes_sent)
      return false;
    Sent = info.tcpi_bytes_sent;
    Received = info.tcpi_bytes_received;
    return true;
  }

  // Notes what each connection had sent when a transfer begins.
  void NoteSocketsAtStart() {
    SentAtStart.clear();
    for (const curl_socket_t socket : Sockets) {
      uint64_t sent = 0, received = 0;
      if (TcpByteCounts(socket, sent, received)) SentAtStart.emplace_back(socket, sent);
    }
    LastSocketBytes = 0;
    SocketBytesMoved();
  }

  // Whether bytes arrived on the transfer's connections since the last look:
  // the kernel counts every byte, whatever libcurl makes of it. A
  // connection is the transfer's once it sent something during it (the
  // request, a handshake); a kept-alive one that only receives (a peer
  // dripping bytes into it) is another's and moves nothing here.
  bool SocketBytesMoved() {
    uint64_t received = 0;
    for (const curl_socket_t socket : Sockets) {
      uint64_t sent = 0, got = 0;
      if (!TcpByteCounts(socket, sent, got)) continue;
      const auto start = std::find_if(SentAtStart.begin(), SentAtStart.end(),
                                      [socket](const auto& noted) { return noted.first == socket; });
      if (sent > (start == SentAtStart.end() ? 0 : start->second)) received += got;
    }
    const bool moved = received != LastSocketBytes;
    LastSocketBytes = received;
    return moved;
  }

  // The client opens and closes the sockets of its connections itself: it
  // knows them (libcurl tells a transfer's only once it is over), and they
  // are not inherited by programs the process starts.
  static curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
    auto* self = static_cast<TImpl*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN) return self->ConnectHere(*address);
    const int socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket < 0) return CURL_SOCKET_BAD;
    try {
      self->Sockets.push_back(socket);
    } catch (...) {
      ::close(socket);
      return CURL_SOCKET_BAD;
    }
    return socket;
  }
  static int OnSocketOptions(void* user, curl_socket_t socket, curlsocktype) {
    return socket == static_cast<TImpl*>(user)->Preconnected ? CURL_SOCKOPT_ALREADY_CONNECTED : CURL_SOCKOPT_OK;
  }

  // The local end the options ask for (BoundIP, an address or a name
  // looked up before ConnectBy: its first address of each family, BoundPort
  // or the range), or nothing; raises for a BoundIP that gives no address.
  std::optional<vxSocketConnect::TLocalEnd> LocalEnd() const {
    if (Options.BoundIP.empty() && Options.BoundPort == 0 && Options.BoundPortMin == 0) return std::nullopt;
    vxSocketConnect::TLocalEnd local;
    if (!Options.BoundIP.empty()) {
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      std::vector<vxHostLookup::TAddress> found;
      const vxHostLookup::TResult result = vxHostLookup::Lookup(Options.BoundIP, "", hints, ConnectBy, found);
      if (result == vxHostLookup::TResult::TimedOut) throw LookupError(Options.BoundIP, result, 0, ConnectByTotal, ConnectWhere);
      if (result != vxHostLookup::TResult::Found)
        throw EHttpClientError(TKind::Connect, ConnectWhere + "the local address \"" + Options.BoundIP + "\" gives no address",
                               TCause::CannotConnect);
      for (const vxHostLookup::TAddress& address : found)
        if (std::none_of(local.Addresses.begin(), local.Addresses.end(),
                         [&](const vxHostLookup::TAddress& kept) { return kept.Family == address.Family; }))
          local.Addresses.push_back(address);
    }
    local.PortMin = Options.BoundPort != 0 ? Options.BoundPort : Options.BoundPortMin;
    local.PortMax = Options.BoundPort != 0 ? Options.BoundPort : Options.BoundPortMax;
    return local;
  }

  // The socket for libcurl, connected to the first of the host's addresses
  // that answers (libcurl's Address when the host is written as one), or
  // CURL_SOCKET_BAD with ConnectFailure telling why.
  curl_socket_t ConnectHere(const curl_sockaddr& Address) {
    try {
      std::vector<vxHostLookup::TAddress> known = std::exchange(ConnectAddresses, {});
      if (!ConnectLookup && known.empty() && Address.addrlen <= sizeof(sockaddr_storage)) {
        // A host written as an address.
        vxHostLookup::TAddress& given = known.emplace_back();
        given.Family = Address.family;
        std::memcpy(&given.Address, &Address.addr, Address.addrlen);
        given.Length = Address.addrlen;
      }
      vxSocketConnect::TConnectFailure failure;
      std::vector<vxHostLookup::TAddress> others;
      const std::optional<vxSocketConnect::TLocalEnd> local = LocalEnd();
      const vxSocketConnect::TLocalEnd* bound = local ? &*local : nullptr;
      TFileDescriptor socket =
          ConnectLookup
              ? vxSocketConnect::ConnectFirst(*ConnectLookup, std::move(known), ConnectBy, &failure, &others, bound)
              : vxSocketConnect::ConnectFirst(known, ConnectBy, &failure, &others, bound);
      ConnectLookup.reset();
      if (!socket.Valid()) {
        ConnectFailure = failure;
        return CURL_SOCKET_BAD;
      }
      // Should libcurl connect again in this transfer (a kept connection
      // found dead), the address that answered comes first, then the others.
      vxHostLookup::TAddress peer;
      peer.Length = sizeof peer.Address;
      if (getpeername(socket.Get(), reinterpret_cast<sockaddr*>(&peer.Address), &peer.Length) == 0) {
        peer.Family = peer.Address.ss_family;
        others.insert(others.begin(), peer);
      }
      ConnectAddresses = std::move(others);
      Sockets.push_back(socket.Get());
      Preconnected = socket.Release();
      return Preconnected;
    } catch (...) {
      CallbackError = std::current_exception();
      return CURL_SOCKET_BAD;
    }
  }

  static int OnCloseSocket(void* user, curl_socket_t socket) {
    auto* self = static_cast<TImpl*>(user);
    std::erase(self->Sockets, socket);
    std::erase_if(self->SentAtStart, [socket](const auto& noted) { return noted.first == socket; });
    return ::close(socket);
  }

  static int OnResolverStart(void*, void*, void* user) {
    // A name libcurl would resolve itself would hold the transfer for as
    // long as the system's resolver takes: every name is looked up before.
    return static_cast<TImpl*>(user)->LiteralResolves ? 0 : 1;
  }

  // Whether Settings name no trusted certificates of their own.
  static bool NamesNoTrust(const TTlsSettings& Settings) {
    return Settings.RootCertFile.empty() && Settings.VerifyDirs.empty();
  }

  // The file and folder of trusted certificates libcurl reads by default
  // (both empty when it names none).
  struct TTrustPaths {
    std::string File, Dir;
    bool Empty() const { return File.empty() && Dir.empty(); }
  };
  static const TTrustPaths& SystemTrust() {
    static const TTrustPaths paths = [] {
      const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
      TTrustPaths found;
      if (info != nullptr && info->cainfo != nullptr) found.File = info->cainfo;
      if (info != nullptr && info->capath != nullptr) found.Dir = info->capath;
      return found;
    }();
    return paths;
  }

  // Whether a TLS connection of the client takes the system's trust: its
  // settings name none, and the peer is verified.
  bool TrustsTheSystem() const {
    return !Options.Tls || (NamesNoTrust(*Options.Tls) && Options.Tls->VerifyMode.Contains(sslvrfPeer));
  }

  static CURLcode OnTlsContext(CURL*, void* context, void* user) {
    auto* self = static_cast<TImpl*>(user);
    auto* tls = static_cast<ssl_ctx_st*>(context);
    try {
      const TTlsSettings* settings = self->Options.Tls ? &*self->Options.Tls : nullptr;
      if (settings != nullptr) vxTlsSettings::ConfigureContext(tls, *settings, vxTlsSettings::TTlsSide::Client);
      if (!SystemTrust().Empty() && self->TrustsTheSystem())
        vxTlsSettings::UseSharedTrust(tls, SystemTrust().File, SystemTrust().Dir);
      return CURLE_OK;
    } catch (const std::exception& e) {
      self->TlsFailure = e.what();
      return CURLE_SSL_CERTPROBLEM;
    }
  }

  // ---- setting up a transfer ----

  template <class T>
  void Set(CURLoption option, T value) {
    const CURLcode code = curl_easy_setopt(Easy, option, value);
    if (code != CURLE_OK)
      throw EHttpClientError(TKind::Protocol, std::string("cannot set up the transfer: ") + curl_easy_strerror(code));
  }

  // The options of the client, the same for each of its transfers: set once
  // on each handle (libcurl keeps them from one transfer to the next).
  void ApplyClientOptions() {
    Set(CURLOPT_ERRORBUFFER, ErrorBuffer);
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    Set(CURLOPT_UPLOAD_BUFFERSIZE, UploadBufferSize);
    Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Set(CURLOPT_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop (see Perform).
    Set(CURLOPT_FOLLOWLOCATION, 0L);
    Set(CURLOPT_RESOLVER_START_FUNCTION, &OnResolverStart);
    Set(CURLOPT_RESOLVER_START_DATA, static_cast<void*>(this));
    Set(CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    Set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    Set(CURLOPT_SOCKOPTFUNCTION, &OnSocketOptions);
    Set(CURLOPT_SOCKOPTDATA, static_cast<void*>(this));
    Set(CURLOPT_CLOSESOCKETFUNCTION, &OnCloseSocket);
    Set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
    if (Options.AllowCookies) {
      Set(CURLOPT_SHARE, Share);
      Set(CURLOPT_COOKIEFILE, "");
    }
    if (!Options.UserAgent.empty()) Set(CURLOPT_USERAGENT, Options.UserAgent.c_str());
    if (Options.Tls) {
      const bool verify = Options.Tls->VerifyMode.Contains(sslvrfPeer);
      Set(CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
      Set(CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    }
    // The trust is set in the context callback, which only a TLS
    // connection runs: the settings' own, or the system's as libcurl would
    // read it, shared by every client of the process (libcurl would read
    // its bundle once for each client).
    if (!SystemTrust().Empty() || !TrustsTheSystem()) {
      Set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
      Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    Set(CURLOPT_SSL_CTX_FUNCTION, &OnTlsContext);
    Set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
    // A proxy's answer to CONNECT is no response of the transfer.
    Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Set(CURLOPT_HEADERFUNCTION, &OnHeader);
    Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    Set(CURLOPT_WRITEFUNCTION, &OnBody);
    Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    Set(CURLOPT_NOPROGRESS, 0L);
    Set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    // Read only for a request with a body.
    Set(CURLOPT_READFUNCTION, &OnReadBody);
    Set(CURLOPT_READDATA, static_cast<void*>(this));
    Set(CURLOPT_SEEKFUNCTION, &OnSeekBody);
    Set(CURLOPT_SEEKDATA, static_cast<void*>(this));
    // The route decides on the environment's no_proxy itself.
    Set(CURLOPT_NOPROXY, "");
  }

  // The options of the request, every one of them set (to libcurl's default
  // where the request needs none), so that nothing of the transfer before
  // stays.
  void ApplyRequest(const THttpClientRequest& request) {
    const bool body = HasBody(request);
    Set(CURLOPT_FORBID_REUSE, 0L);  // see TakeHeaderLine
    // libcurl's method follows the last of these two (HEAD, PUT or GET).
    if (request.Method == "HEAD" && !body) {
      Set(CURLOPT_UPLOAD, 0L);
      Set(CURLOPT_NOBODY, 1L);
    } else {
      Set(CURLOPT_NOBODY, 0L);
      Set(CURLOPT_UPLOAD, body ? 1L : 0L);
    }
    curl_off_t size = -1;
    if (body)
      size = request.BodySource ? static_cast<curl_off_t>(request.BodySize) : static_cast<curl_off_t>(request.Body->size());
    Set(CURLOPT_INFILESIZE_LARGE, size);
    const bool custom = body ? request.Method != "PUT" : request.Method != "GET" && request.Method != "HEAD";
    Set(CURLOPT_CUSTOMREQUEST, custom ? request.Method.c_str() : static_cast<const char*>(nullptr));
    TSlist fields;
    for (const THttpHeaderField& f : request.Headers) {
      if (!vxHttpFields::IsSafeName(f.Name) || !vxHttpFields::IsSafeValue(f.Value))
        throw EHttpClientError(TKind::Protocol, "the request field \"" + f.Name + "\" cannot be sent as it is");
      // "Name;" sends a field with an empty value ("Name:" would drop it).
      Append(fields, f.Value.empty() ? f.Name + ";" : f.Name + ": " + f.Value);
    }
    // A small body goes at once: waiting for "100 Continue" would cost a
    // round trip (and a second with servers that never send it).
    if (body && (!Options.ExpectContinue || (size >= 0 && size < SmallBody)) &&
        !vxHttpFields::Find(request.Headers, "Expect"))
      Append(fields, "Expect:");
    Set(CURLOPT_HTTPHEADER, fields.get());
    Fields = std::move(fields);
  }

  // The error of a lookup of Host that gave no address by Deadline (the
  // whole transfer's when TotalFirst).
  EHttpClientError LookupError(const std::string& Host, vxHostLookup::TResult Result, int Error, bool TotalFirst,
                               const std::string& where) const {
    if (Result == vxHostLookup::TResult::NotFound)
      return EHttpClientError(TKind::Connect,
                              where + "cannot resolve host '" + Host + "': " + vxHostLookup::ErrorText(Error),
                              TCause::NameNotResolved);
    if (TotalFirst) return TotalTimeoutError(where);
    return EHttpClientError(TKind::Timeout, where + "time-out resolving host '" + Host + "'", TCause::Timeout);
  }

  // Addresses as CURLOPT_RESOLVE lists them.
  static std::string AddressList(const std::vector<vxHostLookup::TAddress>& Addresses) {
    std::string list;
    for (const vxHostLookup::TAddress& a : Addresses) {
      char text[INET6_ADDRSTRLEN] = {};
      const bool v6 = a.Family == AF_INET6;
      const void* raw = v6 ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(a.Address).sin6_addr)
                           : static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(a.Address).sin_addr);
      if ((!v6 && a.Family != AF_INET) || inet_ntop(a.Family, raw, text, sizeof text) == nullptr) continue;
      list += (list.empty() ? "" : ",") + (v6 ? "[" + std::string(text) + "]" : std::string(text));
    }
    return list;
  }

  // The addresses of Host found before Deadline, as CURLOPT_RESOLVE lists
  // them; raises when there are none or none in time. The host the
  // transfer connects to keeps its lookup going for the connect, and
  // libcurl gets only its first address (the connect here tries them all).
  std::string AddressesOf(const vxHttpRoute::THost& Host, bool ConnectsTo, TClock::time_point Deadline,
                          bool TotalFirst, const std::string& where) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string port = vxNumberText::IntText(Host.Port);
    std::vector<vxHostLookup::TAddress> addresses;
    if (ConnectsTo) {
      auto lookup = std::make_unique<vxHostLookup::THostLookup>(Host.Name, port, hints, Deadline);
      lookup->WaitForUsable(Deadline);
      addresses = lookup->TakeUsable(TClock::now() >= Deadline);
      if (addresses.empty()) throw LookupError(Host.Name, lookup->Result(), lookup->Error(), TotalFirst, where);
      ConnectAddresses = addresses;
      ConnectLookup = std::move(lookup);
      addresses.resize(1);
      return AddressList(addresses);
    }
    int error = 0;
    const vxHostLookup::TResult result = vxHostLookup::Lookup(Host.Name, port, hints, Deadline, addresses, &error);
    if (result != vxHostLookup::TResult::Found) throw LookupError(Host.Name, result, error, TotalFirst, where);
    return AddressList(addresses);
  }

  // The transfer to Url by its route (nullopt: Url is not http or https,
  // which libcurl refuses): the proxy, and the names it needs looked up
  // before Deadline and handed to libcurl, so that libcurl's resolver,
  // which holds the transfer until the system's resolver gives up, never
  // runs.
  void ApplyRoute(const std::string& Url, const std::optional<vxHttpRoute::TRoute>& route,
                  TClock::time_point Deadline, bool TotalFirst, const std::string& where) {
    if (route && !route->Problem.empty())
      throw EHttpClientError(TKind::Connect, where + route->Problem, TCause::InvalidUrl);
    Set(CURLOPT_URL, route ? route->Url.c_str() : Url.c_str());
    Set(CURLOPT_PROXY, route ? route->Proxy.c_str() : "");
    LiteralResolves = false;
    ConnectLookup.reset();
    ConnectAddresses.clear();
    ConnectBy = Deadline;
    ConnectByTotal = TotalFirst;
    ConnectWhere = where;
    ConnectFailure.reset();
    Preconnected = CURL_SOCKET_BAD;
    TSlist resolve;
    if (route) ResolveHosts(*route, resolve, Deadline, TotalFirst, where);
    Set(CURLOPT_RESOLVE, resolve.get());
    Resolve = std::move(resolve);
  }

  // The addresses of the route's names, as CURLOPT_RESOLVE lists them.
  void ResolveHosts(const vxHttpRoute::TRoute& route, TSlist& resolve, TClock::time_point Deadline, bool TotalFirst,
                    const std::string& where) {
    // The first host is the one connected to.
    ConnectPeer = route.Hosts.front().Name + ":" + vxNumberText::IntText(route.Hosts.front().Port);
    for (const vxHttpRoute::THost& host : route.Hosts) {
      if (host.Literal) {
        LiteralResolves = true;
        continue;
      }
      Append(resolve, host.Name + ":" + vxNumberText::IntText(host.Port) + ":" +
                          AddressesOf(host, &host == &route.Hosts.front(), Deadline, TotalFirst, where));
    }
  }

  // Whether the peer's certificate chain passed: a verification that
  // failed all the same failed on the host name. A chain that fails ends
  // the handshake with its own X509 error; libcurl checks the name after
  // the handshake and, when that fails, leaves its placeholder (1, not yet
  // known) as the result.
  bool ChainTrusted() const {
    long result = -1;
    if (curl_easy_getinfo(Easy, CURLINFO_SSL_VERIFYRESULT, &result) != CURLE_OK) return false;
    return result == X509_V_OK || result == X509_V_ERR_UNSPECIFIED || result == X509_V_ERR_HOSTNAME_MISMATCH ||
           result == X509_V_ERR_IP_ADDRESS_MISMATCH;
  }

  // Whether this transfer had a connection: one it made, or one kept alive
  // that it reused (libcurl tells no connect time for that one, but the
  // request it sent on it).
  bool Connected() const {
    curl_off_t connected = 0;
    long requestBytes = 0;
    return (curl_easy_getinfo(Easy, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected > 0) ||
           (curl_easy_getinfo(Easy, CURLINFO_REQUEST_SIZE, &requestBytes) == CURLE_OK && requestBytes > 0);
  }

  // Whether libcurl failed Code (its text Text) for an answer that breaks
  // the protocol, which it tells in the codes it has for other failures:
  // an answer that is no HTTP/1 answer (its "HTTP/0.9") by the code of a
  // scheme it does not speak, a head line it cannot store by that of a
  // bad argument, and a chunked body that breaks the chunk syntax by that
  // of a failed receive, with a text of its own.
  bool InvalidAnswer(CURLcode Code, std::string_view Text) const {
    if ((Code == CURLE_UNSUPPORTED_PROTOCOL || Code == CURLE_BAD_FUNCTION_ARGUMENT) && Connected()) return true;
    constexpr std::string_view chunkError = " in chunked-encoding";
    return Code == CURLE_RECV_ERROR && Text.size() >= chunkError.size() &&
           Text.substr(Text.size() - chunkError.size()) == chunkError;
  }

  // The bound a response's head passed, which libcurl tells in the codes it
  // has for other failures: a line longer than it keeps (100 KiB) by that
  // of memory that ran out, a head larger than it takes (300 KiB) by a text
  // of its own; nullptr when the failure is none of these.
  const char* HeadBoundPassed(CURLcode Code, std::string_view Text) const {
    if (HeadComplete || !Connected()) return nullptr;
    if (Code == CURLE_OUT_OF_MEMORY) return "the response's head holds a line longer than 100 KiB";
    if (Text.starts_with("Too large response headers")) return "the response's head is larger than 300 KiB";
    return nullptr;
  }

  // Whether a time-out libcurl reported was the whole transfer's: once
  // connected only that one is left; while connecting, the shorter of the
  // two. (Measuring the time taken instead races with libcurl's own clock.)
  bool TotalTimeRanOut() const {
    if (TimeLimit <= 0) return false;
    return Connected() || TimeLimit <= ConnectLimit;
  }

  EHttpClientError TotalTimeoutError(const std::string& where) const {
    return EHttpClientError(TKind::Timeout, where + "not done within " + vxNumberText::IntText(Options.TotalTimeout) + " ms",
                            TCause::Timeout);
  }

  [[noreturn]] void ThrowConnectFailure(const vxSocketConnect::TConnectFailure& Failure, bool TotalFirst,
                                        const std::string& where) const {
    if (Failure.TimedOut && TotalFirst) throw TotalTimeoutError(where);
    if (Failure.TimedOut)
      throw EHttpClientError(TKind::Timeout, where + "time-out connecting to " + ConnectPeer, TCause::Timeout);
    throw EHttpClientError(TKind::Connect,
                           where + "connect to " + ConnectPeer + " failed: " +
                               (Failure.Error != 0 ? vxExceptions::ErrnoText(Failure.Error) : std::string("no address")),
                           TCause::CannotConnect);
  }

  // One hop of a transfer, to the request's URL by its route: the
  // transfer ends at a final head that is a redirect to follow, and
  // RedirectUrl tells where it sends. Deadline is the whole transfer's,
  // when it has one; the names are looked up within the connect time-out.
  // Where opens the texts of errors.
  void Run(const THttpClientRequest& request, const std::optional<vxHttpRoute::TRoute>& route,
           THttpClientResponse& response, const std::string& where, const std::optional<TClock::time_point>& Deadline) {
    // A handle whose transfer failed is not used again: libcurl may have
    // left state on it that spoils the next set-up.
    if (EasyWorn) RenewEasy();
    if (!ClientOptionsSet) {
      ApplyClientOptions();
      ClientOptionsSet = true;
    }
    EasyWorn = true;  // until the transfer ends well
    Request = &request;
    Response = &response;
    response = THttpClientResponse();
    BodyOffset = 0;
    BodySent = 0;
    SourceShort = false;
    CallbackError = nullptr;
    TimedOut = false;
    Stopped = false;
    BodySkipped = false;
    InHead = false;
    Http10 = false;
    HeadStatus = 0;
    HeadComplete = false;
    RedirectSeen = false;
    RedirectUrl.clear();
    FirstPiece = true;
    Announced = -1;
    Room = BodyBytes = 0;
    FramingError.clear();
    TlsFailure.clear();
    const TClock::time_point started = TClock::now();
    LastActivity = started;
    LastReceived = LastSent = 0;
    NoteSocketsAtStart();
    ErrorBuffer[0] = '\0';
    ApplyRequest(request);
    // The lookups count against the connect time-out, as libcurl counts
    // its own, and against the whole transfer's.
    const TClock::time_point connectBy = started + std::chrono::milliseconds(ConnectTimeout());
    const bool totalFirst = Deadline && *Deadline <= connectBy;
    ApplyRoute(request.Url, route, totalFirst ? *Deadline : connectBy, totalFirst, where);
    ConnectLimit = std::max(1, vxDeadline::MillisecondsLeft(connectBy));
    Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectLimit));
    TimeLimit = Deadline ? std::max(1, vxDeadline::MillisecondsLeft(*Deadline)) : 0;
    Set(CURLOPT_TIMEOUT_MS, static_cast<long>(TimeLimit));
    UnknownLengthBody.Clear();
    const CURLcode code = RunTransfer();
    UnknownLengthBody.JoinInto(response.Body);
    ConnectLookup.reset();
    EasyWorn = code != CURLE_OK;
    // The code as the status line gives it (where it gives none, libcurl
    // would say 200): the status line is kept only with its code.
    response.StatusCode = response.StatusLine.empty() ? 0 : HeadStatus;
    if (response.StatusCode < 200) {
      // No final response came: an interim one is no result.
      response.StatusCode = 0;
      response.StatusLine.clear();
      response.ReasonPhrase.clear();
      response.Headers.clear();
    }
    char* url = nullptr;
    if (curl_easy_getinfo(Easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) response.EffectiveUrl = url;
    Request = nullptr;
    Response = nullptr;
    if (CallbackError) std::rethrow_exception(CallbackError);
    if (ConnectFailure && code != CURLE_OK) ThrowConnectFailure(*ConnectFailure, totalFirst, where);
    const bool ended = code == CURLE_OK || (code == CURLE_WRITE_ERROR && BodySkipped);
    if (ended && !HeadComplete)
      // libcurl takes a head the connection's end cut off as a whole one.
      throw EHttpClientError(TKind::Protocol, where + "the connection closed before the response's head was complete",
                             TCause::ConnectionClosed);
    if (ended) return;
    if (!FramingError.empty())
      throw EHttpClientError(TKind::Protocol, where + FramingError, TCause::InvalidResponse);
    if (TimedOut)
      throw EHttpClientError(TKind::Timeout, where + "no data for " + vxNumberText::IntText(ReadTimeout()) + " ms",
                             TCause::Timeout);
    if (code == CURLE_OPERATION_TIMEDOUT && TotalTimeRanOut()) throw TotalTimeoutError(where);
    if (Stopped) throw EHttpClientError(TKind::Aborted, where + "stopped by the caller", TCause::Aborted);
    if (SourceShort)
      throw EHttpClientError(TKind::Aborted,
                             where + "the body ended after " + vxNumberText::IntText(static_cast<int64_t>(BodySent)) +
                                 " of the " + vxNumberText::IntText(request.BodySize) + " bytes announced",
                             TCause::Aborted);
    if (!TlsFailure.empty()) throw EHttpClientError(TKind::Tls, where + TlsFailure, TCause::TlsHandshake);
    const std::string text = ErrorBuffer[0] != '\0' ? ErrorBuffer : curl_easy_strerror(code);
    if (InvalidAnswer(code, text)) throw EHttpClientError(TKind::Protocol, where + text, TCause::InvalidResponse);
    if (const char* bound = HeadBoundPassed(code, text))
      throw EHttpClientError(TKind::Protocol, where + bound, TCause::InvalidResponse);
    throw EHttpClientError(KindOf(code), where + text,
                           code == CURLE_PEER_FAILED_VERIFICATION && ChainTrusted() ? TCause::CertificateName
                                                                                  : CauseOf(code));
  }

  // The request a followed redirect of Status makes of Request to Target:
  // the same method and body, but a GET without body after 303 (a HEAD
  // stays one) and after a POST moved by 301 or 302 (RFC 9110 section
  // 15.4); a request that becomes a GET leaves the fields that described
  // its body behind, and one that goes to another origin the credentials
  // its caller gave (Authorization, Cookie). From and To are the routes of
  // Request's URL and of Target.
  THttpClientRequest Redirected(const THttpClientRequest& Request, int32_t Status, const std::string& Target,
                                const std::optional<vxHttpRoute::TRoute>& From,
                                const std::optional<vxHttpRoute::TRoute>& To, const std::string& where) const {
    THttpClientRequest next = Request;
    next.Url = Target;
    const bool toGet = Status == 303 ? Request.Method != "HEAD"
                                     : (Status == 301 || Status == 302) && Request.Method == "POST";
    if (toGet) {
      next.Method = "GET";
      next.Body.reset();
      next.BodySource = nullptr;
      next.BodySize = -1;
      std::erase_if(next.Headers, [](const THttpHeaderField& f) {
        return vxRuntime::SameTextAscii(std::string_view(f.Name).substr(0, 8), "Content-") ||
               vxHttpFields::SameName(f.Name, "Transfer-Encoding") || vxHttpFields::SameName(f.Name, "Expect") ||
               vxHttpFields::SameName(f.Name, "Digest") || vxHttpFields::SameName(f.Name, "Last-Modified");
      });
    } else if (Request.BodySource) {
      throw EHttpClientError(TKind::Protocol, where + "a body read from a source cannot be sent again to " + Target);
    }
    if (!From || !To || From->Origin.empty() || From->Origin != To->Origin) {
      vxHttpFields::Remove(next.Headers, "Authorization");
      vxHttpFields::Remove(next.Headers, "Cookie");
    }
    return next;
  }

  // The transfer with its redirects, each hop a transfer of its own (with
  // its own names looked up) that ends at the redirect's head, within
  // what is left of TotalTimeout.
  void Perform(const THttpClientRequest& request, THttpClientResponse& response) {
    const std::string where = request.Method + " " + request.Url + ": ";
    std::optional<TClock::time_point> deadline;
    if (Options.TotalTimeout > 0) deadline = TClock::now() + std::chrono::milliseconds(Options.TotalTimeout);
    try {
      std::optional<THttpClientRequest> hop;
      const THttpClientRequest* current = &request;
      // Each URL is read once: its route serves the hop and tells its origin.
      std::optional<vxHttpRoute::TRoute> route = vxHttpRoute::RouteOf(request.Url, Options.ProxyFromEnvironment);
      for (int32_t redirects = 0;; ++redirects) {
        if (deadline && TClock::now() >= *deadline) throw TotalTimeoutError(where);
        Run(*current, route, response, where, deadline);
        if (RedirectUrl.empty()) return;
        if (Options.RedirectMaximum >= 0 && redirects >= Options.RedirectMaximum)
          throw EHttpClientError(TKind::Protocol,
                                 where + "more than " + vxNumberText::IntText(Options.RedirectMaximum) + " redirects",
                                 TCause::TooManyRedirects);
        std::optional<vxHttpRoute::TRoute> next = vxHttpRoute::RouteOf(RedirectUrl, Options.ProxyFromEnvironment);
        hop = Redirected(*current, response.StatusCode, RedirectUrl, route, next, where);
        route = std::move(next);
        current = &*hop;
      }
    } catch (...) {
      // What arrived of a body keeps no room beyond its bytes.
      response.Body.shrink_to_fit();
      throw;
    }
  }
};

THttpClient::THttpClient(THttpClientOptions Options) : FImpl(std::make_unique<TImpl>()) {
  GlobalInit();
  if (Options.Tls) vxTlsSettings::CheckSettings(*Options.Tls, vxTlsSettings::TTlsSide::Client);
  FImpl->Options = std::move(Options);
  if (FImpl->Options.AllowCookies) {
    FImpl->Share = curl_share_init();
    if (FImpl->Share == nullptr) throw std::bad_alloc();
    curl_share_setopt(FImpl->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  try {
    FImpl->NewHandle();
  } catch (...) {
    curl_share_cleanup(FImpl->Share);
    throw;
  }
}

THttpClient::~THttpClient() {
  FImpl->CloseHandle();
  curl_share_cleanup(FImpl->Share);
}

const THttpClientOptions& THttpClient::Options() const { return FImpl->Options; }

THttpClientResponse THttpClient::Perform(const THttpClientRequest& Request) {
  THttpClientResponse response;
  Perform(Request, response);
  return response;
}

void THttpClient::Perform(const THttpClientRequest& Request, THttpClientResponse& Response) {
  FImpl->Perform(Request, Response);
}

void THttpClient::Disconnect() {
  FImpl->CloseHandle();
  FImpl->NewHandle();
}
