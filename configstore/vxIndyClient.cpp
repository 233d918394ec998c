// TvxIndy: the client transfers (GET, PUT and POST through a client of the
// process's class factory) and the TLS library's re-initialisation.
#include <array>

#include "configstore/vxClassFactory.h"
#include "configstore/vxIndy.h"
#include "platform/base/vxCodePage.h"
#include "platform/http/vxHttpClient.h"
#include "platform/http/vxTlsSettings.h"
#include "platform/text/vxNumberText.h"

namespace TvxIndy {

namespace {

constexpr int64_t StreamChunk = 64 * 1024;

// Raises when GlobalClassFactory is null, so no transfer starts without it. Without Settings the
// factory's client is returned as it is; with them, the factory client's options are copied, the
// five redirect and timeout fields are overwritten from Settings, and a new THttpClient is built
// from those options.
std::unique_ptr<THttpClient> MakeClient(const ustring& AUrl, const TvxHTTPTransferSettings* Settings) {
  if (!GlobalClassFactory) throw Exception("no HTTP client can be made: the class factory is not there");
  std::unique_ptr<THttpClient> client = GlobalClassFactory->CreateHttpClient(AUrl);
  if (Settings == nullptr) return client;
  THttpClientOptions options = client->Options();
  options.HandleRedirects = Settings->HandleRedirects;
  options.RedirectMaximum = Settings->RedirectMaximum;
  options.ConnectTimeout = Settings->ConnectTimeout;
  options.ReadTimeout = Settings->ReadTimeout;
  options.TotalTimeout = Settings->TotalTimeout;
  return std::make_unique<THttpClient>(std::move(options));
}

// Joins the response's fields as "Name: Value" lines separated by CR LF, with none after the last.
// With vxHHT_Custom each field that IsClientFieldName matches is left out; any other type keeps
// every field.
std::string HeaderText(const THttpClientResponse& Response, TvxHTTPHeaderType HeaderType) {
  std::string text;
  for (const THttpHeaderField& field : Response.Headers) {
    if (HeaderType == vxHHT_Custom && IsClientFieldName(field.Name)) continue;
    if (!text.empty()) text += "\r\n";
    text += field.Name + ": " + field.Value;
  }
  return text;
}

// One transfer: the response code and header text are handed back whether
// the transfer raises or not; a status outside 2xx raises afterwards.
void Transfer(const ustring& AUrl, THttpClientRequest& Request, THttpClientResponse& response,
              int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType, std::string* Body,
              const TvxHTTPTransferSettings* Settings = nullptr, std::string* StatusText = nullptr) {
  // A new client for each transfer, released when this function returns or raises.
  const std::unique_ptr<THttpClient> client = MakeClient(AUrl, Settings);
  Request.Url = WideToUtf8(AUrl);
  // handBack runs on both paths, so the caller's ResponseCode, StatusText and RawHeader hold
  // whatever the response has even when Perform raises. RawHeader is written only for vxHHT_Custom
  // and vxHHT_Raw; for any other type it keeps the caller's value.
  const auto handBack = [&] {
    ResponseCode = response.StatusCode;
    if (StatusText != nullptr) *StatusText = response.StatusLine;
    if (HeaderType == vxHHT_Custom || HeaderType == vxHHT_Raw) RawHeader = HeaderText(response, HeaderType);
  };
  try {
    client->Perform(Request, response);
  } catch (...) {
    handBack();
    throw;
  }
  handBack();
  // The status is tested by the first digit of its decimal text: 204 gives "204" and passes, while
  // 404 raises "HTTP response code 404 - " followed by the reason phrase. The code and headers
  // have already been handed back by then.
  const std::string code = vxNumberText::IntText(response.StatusCode);
  if (code.front() != '2') throw Exception("HTTP response code " + code + " - " + response.ReasonPhrase);
  // Body is filled only after the status passed, by moving the response body out; on a raise it
  // stays as the caller left it.
  if (Body != nullptr) *Body = std::move(response.Body);
  client->Disconnect();
}

std::string Send(const char* Method, const ustring& AUrl, TStream& ContentStream, const ustring& ContentType,
                 int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  THttpClientRequest request;
  request.Method = Method;
  if (!ContentType.empty()) request.Headers.push_back({"Content-Type", WideToUtf8(ContentType)});
  // The whole stream is sent from its start, whatever position the caller left it at, and its Size
  // is announced as the body length.
  ContentStream.SetPosition(0);
  request.BodySize = ContentStream.Size();
  // Each pull reads at most StreamChunk (65536) bytes, so a 100000-byte buffer gets at most 65536
  // per call. The stream is held by reference, which stays valid because Transfer finishes before
  // Send returns.
  request.BodySource = [&ContentStream](char* buffer, size_t size) {
    return static_cast<size_t>(ContentStream.Read(buffer, static_cast<int64_t>(std::min<size_t>(size, StreamChunk))));
  };
  THttpClientResponse response;
  std::string body;
  Transfer(AUrl, request, response, ResponseCode, RawHeader, HeaderType, &body);
  return body;
}

std::string Send(const char* Method, const ustring& AUrl, const std::string& ContentStr, const ustring& ContentType,
                 int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  THttpClientRequest request;
  request.Method = Method;
  if (!ContentType.empty()) request.Headers.push_back({"Content-Type", WideToUtf8(ContentType)});
  request.Body = ContentStr;
  THttpClientResponse response;
  std::string body;
  Transfer(AUrl, request, response, ResponseCode, RawHeader, HeaderType, &body);
  return body;
}

}  // namespace

bool IsClientFieldName(const std::string& Name) {
  // Each of the 22 names is compared with SameName in turn; a match makes HeaderText leave that
  // field out of vxHHT_Custom header text.
  static constexpr std::array<std::string_view, 22> names = {
      "Accept-Ranges",    "Age",           "Cache-Control",       "Connection",       "Content-Disposition",
      "Content-Encoding", "Content-Language", "Content-Length",   "Content-Range",    "Content-Type",
      "Content-Version",  "Date",          "ETag",                "Expires",          "Last-Modified",
      "Location",         "Pragma",        "Proxy-Authenticate",  "Server",           "Set-Cookie",
      "Transfer-Encoding", "WWW-Authenticate"};
  for (const std::string_view name : names)
    if (vxHttpFields::SameName(Name, name)) return true;
  return false;
}

std::string HTTPGet(const ustring& AUrl, int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  THttpClientRequest request;
  THttpClientResponse response;
  std::string body;
  Transfer(AUrl, request, response, ResponseCode, RawHeader, HeaderType, &body);
  return body;
}

bool HTTPGet(const ustring& AUrl, TStream& FileStream, int32_t& ResponseCode, std::string& RawHeader,
             TvxHTTPHeaderType HeaderType) {
  // The body of a failing status is no download: it stays out of the file.
  THttpClientRequest request;
  THttpClientResponse response;
  // passed reads the status from the shared response on every call, so it reflects the status
  // known when a piece or a reservation arrives.
  const auto passed = [&response] { return response.StatusCode / 100 == 2; };
  // Because Transfer gets a null Body here, the download reaches FileStream only through this
  // sink, and pieces that arrive while the status is not 2xx are dropped.
  request.BodySink = [&FileStream, passed](std::string_view piece) {
    if (passed()) FileStream.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
  };
  // A memory stream takes a body of announced length in few blocks, made
  // from where the body starts; after a failure it keeps no room the
  // transfer made beyond its bytes (a length the peer lied about).
  auto* memory = dynamic_cast<TMemoryStream*>(&FileStream);
  // start and capacity are taken before the transfer: start anchors the reservation, and capacity
  // is what the stream is compared against after a failure.
  const int64_t start = memory != nullptr ? memory->Position() : 0;
  const int64_t capacity = memory != nullptr ? memory->Capacity() : 0;
  if (memory != nullptr)
    request.BodyReserve = [memory, start, passed](size_t bytes) {
      // The reservation is start plus the announced length, e.g. position 100 and a 5000-byte body
      // give capacity 5100; it is skipped while the status is not 2xx.
      if (passed()) memory->SetCapacity(start + static_cast<int64_t>(bytes));
    };
  try {
    Transfer(AUrl, request, response, ResponseCode, RawHeader, HeaderType, nullptr);
  } catch (...) {
    // The capacity is trimmed only when the transfer grew it beyond its earlier value; the
    // exception is then rethrown unchanged.
    if (memory != nullptr && memory->Capacity() > capacity) memory->TrimCapacity();
    throw;
  }
  // True whenever Transfer did not raise; every failure reaches the caller as an exception.
  return true;
}

std::string HTTPGet(const ustring& AUrl, int32_t& ResponseCode) {
  std::string header;
  // The raw header text goes into a local and is dropped.
  return HTTPGet(AUrl, ResponseCode, header, vxHHT_Raw);
}

std::string HTTPGet(const ustring& AUrl) {
  // The response code is discarded; a status outside 2xx still raises from Transfer.
  int32_t code = 0;
  return HTTPGet(AUrl, code);
}

std::string HTTPPut(const ustring& AUrl, TStream& ContentStream, const ustring& ContentType, int32_t& ResponseCode,
                    std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  return Send("PUT", AUrl, ContentStream, ContentType, ResponseCode, RawHeader, HeaderType);
}

std::string HTTPPut(const ustring& AUrl, TStream& ContentStream, const ustring& ContentType, int32_t& ResponseCode) {
  std::string header;
  return HTTPPut(AUrl, ContentStream, ContentType, ResponseCode, header, vxHHT_Raw);
}

std::string HTTPPut(const ustring& AUrl, const std::string& ContentStr, const ustring& ContentType,
                    int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  return Send("PUT", AUrl, ContentStr, ContentType, ResponseCode, RawHeader, HeaderType);
}

std::string HTTPPut(const ustring& AUrl, const std::string& ContentStr, const ustring& ContentType,
                    int32_t& ResponseCode) {
  std::string header;
  return HTTPPut(AUrl, ContentStr, ContentType, ResponseCode, header, vxHHT_Raw);
}

void HTTPPut(const ustring& AUrl, const std::string& ContentStr, const ustring& ContentType,
             const TvxHTTPTransferSettings& Settings, int32_t& ResponseCode, std::string& StatusText) {
  THttpClientRequest request;
  request.Method = "PUT";
  if (!ContentType.empty()) request.Headers.push_back({"Content-Type", WideToUtf8(ContentType)});
  request.Body = ContentStr;
  // SkipBody together with a null Body means no response body reaches the caller. Only the code,
  // the status line in StatusText and the pass-or-raise outcome do, and Settings set the client's
  // redirect and timeout options.
  request.SkipBody = true;
  std::string header;
  THttpClientResponse response;
  Transfer(AUrl, request, response, ResponseCode, header, vxHHT_Raw, nullptr, &Settings, &StatusText);
}

std::string HTTPPost(const ustring& AUrl, TStream& ContentStream, const ustring& ContentType, int32_t& ResponseCode,
                     std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  return Send("POST", AUrl, ContentStream, ContentType, ResponseCode, RawHeader, HeaderType);
}

std::string HTTPPost(const ustring& AUrl, TStream& ContentStream, const ustring& ContentType, int32_t& ResponseCode) {
  std::string header;
  return HTTPPost(AUrl, ContentStream, ContentType, ResponseCode, header, vxHHT_Raw);
}

std::string HTTPPost(const ustring& AUrl, const std::string& ContentStr, const ustring& ContentType,
                     int32_t& ResponseCode, std::string& RawHeader, TvxHTTPHeaderType HeaderType) {
  return Send("POST", AUrl, ContentStr, ContentType, ResponseCode, RawHeader, HeaderType);
}

std::string HTTPPost(const ustring& AUrl, const std::string& ContentStr, const ustring& ContentType,
                     int32_t& ResponseCode) {
  std::string header;
  return HTTPPost(AUrl, ContentStr, ContentType, ResponseCode, header, vxHHT_Raw);
}

// Returns vxTlsSettings::InitializeLibrary's result unchanged.
bool ReInitializeSSL() { return vxTlsSettings::InitializeLibrary(); }

}  // namespace TvxIndy
