// The HTTP client against Python's http.server as a foreign peer (plain and
// TLS): methods and bodies, status lines and fields as received, redirects,
// cookies, time-outs (also of the whole transfer), streaming bodies,
// skipped bodies and stopping; the bound address and
// port range against our own server, which reports the peer's port; the
// body's length and skipped bodies against a raw socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <regex>
#include <thread>

#include "configstore/vxRawHttpPeer.h"
#include "platform/http/vxHttpClient.h"
#include "platform/http/vxHttpServer.h"
#include "support/vxHttpTestPeer.h"
#include "support/vxLargeBodyServer.h"
#include "support/vxScopedEnv.h"
#include "support/vxTcpProbe.h"
#include "support/vxTestCertificates.h"

namespace {

using namespace std::chrono_literals;
using TKind = EHttpClientError::TKind;
using vxTest::THttpTestPeer;
using vxTest::TTestCertificates;

// The peer's JSON description of a request: the value of a "key": "value" pair.
std::string JsonText(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\": \"([^\"]*)\""))) return "<none>";
  return m[1];
}
std::string JsonNumber(const std::string& json, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(json, m, std::regex("\"" + key + "\": ([0-9]+)"))) return "<none>";
  return m[1];
}

THttpClientResponse Get(THttpClient& client, const std::string& url) {
  THttpClientRequest request;
  request.Url = url;
  return client.Perform(request);
}

EHttpClientError::TKind FailureKind(THttpClient& client, const THttpClientRequest& request) {
  try {
    client.Perform(request);
  } catch (const EHttpClientError& e) {
    return e.Kind;
  }
  ADD_FAILURE() << "no error for " << request.Url;
  return TKind::Protocol;
}

class ClientWithPythonPeer : public ::testing::TestWithParam<bool> {
 protected:
  THttpClientOptions Options() const {
    THttpClientOptions options;
    if (GetParam()) {
      TTlsSettings tls;
      tls.RootCertFile = TTestCertificates::Get().File("ca.pem");
      tls.VerifyMode = {sslvrfPeer};
      options.Tls = tls;
    }
    return options;
  }
};

TEST_P(ClientWithPythonPeer, MethodsBodiesAndFields) {
  THttpTestPeer peer(GetParam());
  THttpClient client(Options());
  struct TCase {
    const char* Method;
    std::optional<std::string> Body;
  };
  const TCase cases[] = {{"GET", std::nullopt},     {"POST", "a=1"},          {"PUT", std::string(100000, 'p')},
                         {"PROPFIND", "<x/>"},      {"DELETE", std::nullopt}, {"PUT", std::string()},
                         {"PATCH", "patch body"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Method);
    THttpClientRequest request;
    request.Method = c.Method;
    request.Url = peer.Url("/echo?q=1");
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Order", "first"}, {"X-Empty", ""}};
    request.Body = c.Body;
    const THttpClientResponse response = client.Perform(request);
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.ReasonPhrase, "OK");
    EXPECT_EQ(response.Header("content-type"), "application/json");
    EXPECT_EQ(JsonText(response.Body, "method"), c.Method);
    EXPECT_EQ(JsonText(response.Body, "target"), "/echo?q=1");
    const size_t length = c.Body ? c.Body->size() : 0;
    EXPECT_EQ(JsonNumber(response.Body, "body_length"), std::to_string(length));
    if (c.Body && length < 4096) {
      EXPECT_EQ(JsonText(response.Body, "body"), *c.Body);
    }
    EXPECT_NE(response.Body.find("[\"X-Order\", \"first\"], [\"X-Empty\", \"\"]"), std::string::npos) << response.Body;
    if (c.Body) {
      EXPECT_NE(response.Body.find("[\"Content-Length\", \"" + std::to_string(length) + "\"]"), std::string::npos);
    }
  }
}

// A client keeps its handle from one transfer to the next: nothing of a
// request (method, body, fields, HEAD) reaches the one after it.
TEST_P(ClientWithPythonPeer, ARequestLeavesNothingToTheNext) {
  THttpTestPeer peer(GetParam());
  THttpClient client(Options());
  const auto echo = [&](const std::string& Method, std::optional<std::string> Body, THttpHeaderFields Fields) {
    THttpClientRequest request;
    request.Method = Method;
    request.Url = peer.Url("/echo");
    request.Body = std::move(Body);
    request.Headers = std::move(Fields);
    return client.Perform(request);
  };
  const auto expectPlainGet = [](const THttpClientResponse& response) {
    EXPECT_EQ(JsonText(response.Body, "method"), "GET");
    EXPECT_EQ(JsonNumber(response.Body, "body_length"), "0");
    EXPECT_EQ(response.Body.find("X-Order"), std::string::npos) << response.Body;
    EXPECT_EQ(response.Body.find("Content-Length"), std::string::npos) << response.Body;
  };
  EXPECT_EQ(JsonText(echo("PATCH", "patch body", {{"X-Order", "first"}}).Body, "method"), "PATCH");
  expectPlainGet(echo("GET", std::nullopt, {}));
  const THttpClientResponse head = echo("HEAD", std::nullopt, {{"X-Order", "first"}});
  EXPECT_EQ(head.StatusCode, 200);
  EXPECT_TRUE(head.Body.empty());
  expectPlainGet(echo("GET", std::nullopt, {}));
  EXPECT_EQ(JsonText(echo("DELETE", std::nullopt, {}).Body, "method"), "DELETE");
  expectPlainGet(echo("GET", std::nullopt, {}));
}

TEST_P(ClientWithPythonPeer, StatusLinesAndFieldsAsReceived) {
  THttpTestPeer peer(GetParam());
  THttpClient client(Options());
  THttpClientResponse response = Get(client, peer.Url("/status/404"));
  EXPECT_EQ(response.StatusCode, 404);
  EXPECT_EQ(response.ReasonPhrase, "Peer Reason 404");
  EXPECT_EQ(response.StatusLine, "HTTP/1.1 404 Peer Reason 404");
  EXPECT_EQ(response.Body, "status 404");
  response = Get(client, peer.Url("/status/204"));
  EXPECT_EQ(response.StatusCode, 204);
  EXPECT_EQ(response.Body, "");
  response = Get(client, peer.Url("/fields"));
  std::vector<THttpHeaderField> own;
  for (const THttpHeaderField& f : response.Headers)
    if (f.Name.rfind("X-", 0) == 0) own.push_back(f);
  const std::vector<THttpHeaderField> expected = {{"X-One", "1"}, {"X-Multi", "a"}, {"X-Multi", "b"}, {"X-Empty", ""}};
  EXPECT_EQ(own, expected);
}

TEST_P(ClientWithPythonPeer, Redirects) {
  THttpTestPeer peer(GetParam());
  THttpClientOptions options = Options();
  THttpClient notFollowing(options);
  THttpClientResponse response = Get(notFollowing, peer.Url("/redirect?to=/echo/there"));
  EXPECT_EQ(response.StatusCode, 302);
  EXPECT_EQ(response.Header("Location"), "/echo/there");

  options.HandleRedirects = true;
  THttpClient following(options);
  response = Get(following, peer.Url("/redirect?to=/echo/there"));
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_EQ(JsonText(response.Body, "target"), "/echo/there");
  EXPECT_EQ(response.EffectiveUrl, peer.Url("/echo/there"));
  EXPECT_EQ(response.Header("Location"), "");  // the final response's fields only

  options.RedirectMaximum = 0;
  THttpClient limited(options);
  THttpClientRequest request;
  request.Url = peer.Url("/redirect?to=/echo");
  EXPECT_EQ(FailureKind(limited, request), TKind::Protocol);
}

TEST_P(ClientWithPythonPeer, CookiesOnlyWhenAllowed) {
  THttpTestPeer peer(GetParam());
  for (const bool allow : {false, true}) {
    THttpClientOptions options = Options();
    options.AllowCookies = allow;
    THttpClient client(options);
    Get(client, peer.Url("/cookie/set"));
    client.Disconnect();  // cookies outlive the connections
    const std::string echo = Get(client, peer.Url("/echo")).Body;
    EXPECT_EQ(echo.find("[\"Cookie\", \"vxpeer=42\"]") != std::string::npos, allow) << echo;
  }
}

TEST_P(ClientWithPythonPeer, StreamingBodiesAndStopping) {
  THttpTestPeer peer(GetParam());
  THttpClient client(Options());
  // The body into a sink, in pieces.
  THttpClientRequest request;
  request.Url = peer.Url("/bytes/3000000");
  std::string received;
  size_t pieces = 0;
  request.BodySink = [&](std::string_view piece) {
    received.append(piece);
    ++pieces;
  };
  THttpClientResponse response = client.Perform(request);
  EXPECT_EQ(response.Body, "");
  ASSERT_EQ(received.size(), 3000000u);
  EXPECT_EQ(static_cast<unsigned char>(received[257]), 1);
  EXPECT_GT(pieces, 1u);

  // A body from a source, of known size and chunked.
  for (const int64_t size : {int64_t{250000}, int64_t{-1}}) {
    THttpClientRequest upload;
    upload.Method = "PUT";
    upload.Url = peer.Url("/echo");
    size_t left = 250000;
    upload.BodySource = [&](char* buffer, size_t room) {
      const size_t n = std::min(left, std::min(room, size_t{7000}));
      std::fill(buffer, buffer + n, 's');
      left -= n;
      return n;
    };
    upload.BodySize = size;
    const std::string echo = client.Perform(upload).Body;
    EXPECT_EQ(JsonNumber(echo, "body_length"), "250000") << size;
    EXPECT_NE(echo.find(size < 0 ? "[\"Transfer-Encoding\", \"chunked\"]" : "[\"Content-Length\", \"250000\"]"),
              std::string::npos);
  }

  // Stopped by the source, by the progress callback.
  THttpClientRequest stopped;
  stopped.Method = "PUT";
  stopped.Url = peer.Url("/echo");
  stopped.BodySize = 1000000;
  int calls = 0;
  stopped.BodySource = [&](char* buffer, size_t room) {
    if (++calls > 2) return THttpClientRequest::AbortTransfer;
    std::fill(buffer, buffer + room, 'x');
    return room;
  };
  EXPECT_EQ(FailureKind(client, stopped), TKind::Aborted);
  THttpClientRequest watched;
  watched.Url = peer.Url("/bytes/5000000");
  uint64_t seen = 0;
  watched.Progress = [&](uint64_t got, uint64_t, uint64_t, uint64_t) {
    seen = got;
    return got < 100000;
  };
  EXPECT_EQ(FailureKind(client, watched), TKind::Aborted);
  EXPECT_GE(seen, 100000u);
  // The client is still good for the next transfer.
  EXPECT_EQ(Get(client, peer.Url("/status/201")).StatusCode, 201);
}

TEST_P(ClientWithPythonPeer, ReadTimeout) {
  THttpTestPeer peer(GetParam());
  THttpClientOptions options = Options();
  options.ReadTimeout = 500;
  THttpClient client(options);
  THttpClientRequest request;
  request.Url = peer.Url("/slow/4000");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FailureKind(client, request), TKind::Timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3500ms);
  request.Url = peer.Url("/slow/100");
  EXPECT_EQ(client.Perform(request).Body, "late");
  // A time-out shorter than libcurl's idle pace (a second) ends on time.
  THttpClientOptions brief = Options();
  brief.ReadTimeout = 100;
  THttpClient hurried(brief);
  EXPECT_EQ(Get(hurried, peer.Url("/status/201")).StatusCode, 201);  // connected
  request.Url = peer.Url("/slow/4000");
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(FailureKind(hurried, request), TKind::Timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 800ms);
}

// An answer in HTTP/1.0 that keeps its connection: the next request does
// not go as HTTP/1.0 on it (where a body of unknown size cannot be sent),
// but as HTTP/1.1, as it would from a fresh client.
TEST_P(ClientWithPythonPeer, AnHttp10AnswerLeavesItsVersionToNoNextRequest) {
  THttpTestPeer peer(GetParam());
  THttpClient client(Options());
  const THttpClientResponse ten = Get(client, peer.Url("/http10"));
  EXPECT_EQ(ten.StatusLine, "HTTP/1.0 200 OK");
  EXPECT_EQ(ten.Body, "ten");
  THttpClientRequest upload;
  upload.Method = "PUT";
  upload.Url = peer.Url("/echo");
  bool given = false;
  upload.BodySource = [&](char* buffer, size_t room) -> size_t {
    if (given || room < 5) return 0;
    given = true;
    std::memcpy(buffer, "chunk", 5);
    return 5;
  };
  const std::string echo = client.Perform(upload).Body;
  EXPECT_EQ(JsonText(echo, "version"), "HTTP/1.1") << echo;
  EXPECT_EQ(JsonText(echo, "body"), "chunk") << echo;
  EXPECT_NE(echo.find("[\"Transfer-Encoding\", \"chunked\"]"), std::string::npos) << echo;
  Get(client, peer.Url("/http10"));
  EXPECT_EQ(JsonText(Get(client, peer.Url("/echo")).Body, "version"), "HTTP/1.1");
}

// A peer that keeps sending, header lines or body, is never without data:
// only the bound on the whole transfer ends it. A request that skips the
// body ends when the body begins.
TEST_P(ClientWithPythonPeer, TotalTimeoutAndSkippedBodies) {
  THttpTestPeer peer(GetParam());
  THttpClientOptions options = Options();
  options.ReadTimeout = 500;
  options.TotalTimeout = 1500;
  THttpClient client(options);
  for (const char* path : {"/drip/200", "/endless/200"}) {
    SCOPED_TRACE(path);
    THttpClientRequest request;
    request.Url = peer.Url(path);
    request.BodySink = [](std::string_view) {};
    try {
      client.Perform(request);
      ADD_FAILURE() << "no error";
    } catch (const EHttpClientError& e) {
      EXPECT_EQ(e.Kind, TKind::Timeout);
      EXPECT_EQ(std::string(e.what()), "GET " + request.Url + ": not done within 1500 ms");
    }
  }
  THttpClientRequest skipping;
  skipping.Url = peer.Url("/endless/201");
  skipping.SkipBody = true;
  const THttpClientResponse response = client.Perform(skipping);
  EXPECT_EQ(response.StatusCode, 201);
  EXPECT_EQ(response.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(response.Body, "");
  EXPECT_EQ(Get(client, peer.Url("/status/204")).StatusCode, 204);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, ClientWithPythonPeer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

TEST(HttpClient, NobodyListening) {
  // A port that was free a moment ago.
  uint16_t port;
  {
    THttpServerOptions options;
    options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
    THttpServer server(options);
    server.Start();
    port = server.BoundBindings().at(0).Port;
  }
  THttpClient client;
  THttpClientRequest request;
  request.Url = "http://127.0.0.1:" + std::to_string(port) + "/";
  try {
    client.Perform(request);
    FAIL() << "no error";
  } catch (const EHttpClientError& e) {
    EXPECT_EQ(e.Kind, TKind::Connect);
    EXPECT_NE(std::string(e.what()).find("GET " + request.Url + ": "), std::string::npos) << e.what();
  }
  request.Url = "ftp://127.0.0.1/";
  EXPECT_EQ(FailureKind(client, request), TKind::Protocol);
  request.Url = "http://127.0.0.1:1/";
  request.Headers = {{"X-Bad", "a\r\nInjected: 1"}};
  EXPECT_THROW(client.Perform(request), EHttpClientError);
}

// A body whose length the response does not give soundly is refused, also
// when the peer then closes as if the body were whole; a list of equal
// lengths is one length.
// A proxy from the environment that is no URL fails the transfer with a
// text; the client went on to connect to the host of an empty list.
TEST(HttpClient, AProxyThatIsNoUrlFailsTheTransfer) {
  const vxTest::TScopedEnv proxy("http_proxy", "http://[::1");
  THttpClientOptions options;
  options.ProxyFromEnvironment = true;
  THttpClient client(options);
  THttpClientRequest request;
  request.Url = "http://127.0.0.1:9/";
  try {
    client.Perform(request);
    ADD_FAILURE() << "the transfer did not fail";
  } catch (const EHttpClientError& e) {
    EXPECT_NE(std::string(e.what()).find("the proxy 'http://[::1' is no valid URL"), std::string::npos) << e.what();
  }
}

TEST(HttpClient, ContentLengthMustBeOneValidNumber) {
  const struct {
    const char* Fields;
    const char* Body;
    bool Valid;
  } cases[] = {
      {"Content-Length: 18446744073709551615\r\n", "abc", false},
      {"Content-Length: 12345678901234567890123\r\n", "abc", false},
      {"Content-Length: 9223372036854775808\r\n", "abc", false},
      {"Content-Length: 3\r\nContent-Length: 5\r\n", "abcde", false},
      {"Content-Length: 5\r\nContent-Length: 3\r\n", "abcde", false},
      {"Content-Length: 3, 5\r\n", "abcde", false},
      {"Content-Length: 3,\r\n", "abc", false},
      {"Content-Length: +3\r\n", "abc", false},
      {"Content-Length: 3 3\r\n", "abc", false},
      {"Content-Length: 3\r\n", "abc", true},
      {"Content-Length: 3, 3\r\n", "abc", true},
      {"Content-Length: 3\r\nContent-Length: 3\r\n", "abc", true},
      {"Content-Length: 003\r\n", "abc", true},
  };
  THttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fields);
    vxTest::TRawHttpPeer peer(std::string("HTTP/1.1 200 OK\r\n") + c.Fields + "\r\n" + c.Body);
    THttpClientRequest request;
    request.Url = peer.Url("/");
    if (c.Valid) {
      EXPECT_EQ(client.Perform(request).Body, "abc");
      continue;
    }
    try {
      client.Perform(request);
      ADD_FAILURE() << "no error";
    } catch (const EHttpClientError& e) {
      EXPECT_EQ(e.Kind, TKind::Protocol);
      EXPECT_EQ(e.Cause, EHttpClientError::TCause::InvalidResponse);
      EXPECT_NE(std::string(e.what()).find("GET " + request.Url + ": "), std::string::npos) << e.what();
    }
  }
  // No body follows a 304 or the answer to HEAD: their lengths frame nothing.
  for (const std::string method : {"HEAD", "GET"}) {
    const std::string status = method == "HEAD" ? "200 OK" : "304 Not Modified";
    vxTest::TRawHttpPeer peer("HTTP/1.1 " + status + "\r\nContent-Length: 99999999999999999999\r\n\r\n");
    THttpClientRequest request;
    request.Method = method;
    request.Url = peer.Url("/");
    EXPECT_EQ(client.Perform(request).Body, "") << method;
  }
}

// Answers cut off after every byte count, head and body, with and without
// an interim "100 Continue", bodies of announced length, chunked and none:
// the transfer returns the whole answer when every byte came, and raises
// for any cut before the body's end (a chunked body ends with its last
// chunk: the empty line after it is not waited for), whether the body goes
// into the response or a sink.
TEST(HttpClient, AnAnswerCutAnywhereIsNeverTakenAsWhole) {
  const struct {
    std::string Answer;
    int32_t Status;
    std::string Body;
    size_t WholeFrom;  // the shortest cut that may count as whole
  } answers[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Note: a b\r\n\r\nhello", 200, "hello", 56},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n",
       200, "hello", 90},
      {"HTTP/1.1 204 No Content\r\n\r\n", 204, "", 27},
  };
  THttpClient client;
  for (const auto& a : answers) {
    for (const bool sink : {false, true}) {
      vxTest::ForEveryCut(a.Answer, [&](const std::string& url, size_t cut) {
        SCOPED_TRACE(a.Answer.substr(0, cut) + "| sink " + std::to_string(sink));
        THttpClientRequest request;
        request.Url = url;
        std::string sunk;
        if (sink) request.BodySink = [&](std::string_view piece) { sunk.append(piece); };
        try {
          const THttpClientResponse response = client.Perform(request);
          EXPECT_GE(cut, a.WholeFrom) << "a cut answer taken as whole";
          EXPECT_EQ(response.StatusCode, a.Status);
          EXPECT_EQ(sink ? sunk : response.Body, a.Body);
        } catch (const EHttpClientError& e) {
          EXPECT_LT(cut, a.Answer.size()) << e.what();
        }
      });
    }
  }
}

// An answer whose bytes arrive in pieces of 1, 2, 3 or 7, each on its own,
// is read as the same answer sent at once: the same status, reason, fields
// and body, or the same failure; whole, cut in its head or body, with a bare
// CR or bare LFs, for a request that wants the body and one that skips it.
TEST(HttpClient, AnAnswerInPiecesIsReadAsTheWholeIs) {
  const std::string answers[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Note: a\r\n b\r\n\r\nhello",
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1  201 Created\r\nTransfer-Encoding: chunked\r\n\r\n"
      "3\r\nhel\r\n2\r\nlo\r\n0\r\nX-Trailer: 1\r\n\r\n",
      "HTTP/1.1 200 OK\nContent-Length: 2\n\nok",
      "HTTP/1.1 200 OK\r\nContent-Le",
      "HTTP/1.1 200 OK\r\n\r",
      "HTTP/1.1 200 OK\r\n\rX-Smuggled: 1\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel",
  };
  THttpClient client;
  for (const bool skipBody : {false, true}) {
    for (const std::string& answer : answers) {
      std::string whole;
      for (const size_t piece : {answer.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
        SCOPED_TRACE(answer + "| pieces of " + std::to_string(piece) + (skipBody ? ", body skipped" : ""));
        vxTest::TRawHttpPeer peer(vxTest::TRawHttpPeer::TInPieces{answer, piece});
        THttpClientRequest request;
        request.Url = peer.Url("/");
        if (skipBody) {
          request.Method = "PUT";
          request.Body = "mail";
          request.SkipBody = true;
        }
        THttpClientResponse response;
        std::string outcome = "returned";
        try {
          client.Perform(request, response);
        } catch (const EHttpClientError& e) {
          outcome = "raised, cause " + std::to_string(static_cast<int>(e.Cause));
        }
        outcome += "|" + response.StatusLine + "|" + std::to_string(response.StatusCode) + "|" +
                   response.ReasonPhrase + "|" + response.Body;
        for (const THttpHeaderField& f : response.Headers) outcome += "|" + f.Name + ": " + f.Value;
        if (piece == answer.size())
          whole = outcome;
        else
          EXPECT_EQ(outcome, whole);
      }
    }
  }
}

// An answer to HEAD has no body, also when the request carries one: a
// length it announces is no body to wait for.
TEST(HttpClient, AnAnswerToHeadHasNoBodyWhateverTheRequestCarries) {
  THttpClientOptions options;
  options.ReadTimeout = 3000;
  THttpClient client(options);
  for (const std::optional<std::string>& body : {std::optional<std::string>(), std::optional<std::string>(""),
                                                 std::optional<std::string>("abc")}) {
    SCOPED_TRACE(body ? "body \"" + *body + "\"" : "no body");
    vxTest::TRawHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nX-Head: yes\r\n\r\n", false);
    THttpClientRequest request;
    request.Method = "HEAD";
    request.Url = peer.Url("/h");
    request.Body = body;
    const THttpClientResponse response = client.Perform(request);
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.Header("X-Head"), "yes");
    EXPECT_EQ(response.Body, "");
    const std::string sent = peer.Request();
    EXPECT_EQ(sent.substr(0, 13), "HEAD /h HTTP/");
    EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), body.value_or(""));
  }
}

// A status line without a three-digit code is no answer (libcurl refuses
// most such lines itself, and takes one whose version is no version for
// "200 OK"); blanks around the code and no reason are fine, the reason
// being what follows the code and its blanks. A head that libcurl would
// end at a line with a bare CR is no answer either.
TEST(HttpClient, AStatusLineNeedsItsCodeAndAHeadItsEmptyLine) {
  const struct {
    const char* Head;
    bool Whole;
    int32_t Status;      // also after an error
    const char* Reason;  // likewise
  } heads[] = {
      {"HTTP/-Content-Length", false, 0, ""},
      {"HTTP/1.1 OK", false, 0, ""},
      {"HTTP/1.1 2x0 OK", false, 0, ""},
      {"HTTP/1.1 20", false, 0, ""},
      {"HTTP/1.0 200", true, 200, ""},
      {"HTTP/1.1  204 Spaced", true, 204, "Spaced"},
      {"HTTP/1.1 204  Two  blanks", true, 204, "Two  blanks"},
      {"HTTP/1.1 053 Early", false, 0, ""},
      {"HTTP/1.1 2000 Long", false, 0, ""},
      {"HTTP/1.1 200 OK\r\n\rX-Smuggled: 1", false, 200, "OK"},
  };
  THttpClient client;
  for (const auto& h : heads) {
    SCOPED_TRACE(h.Head);
    vxTest::TRawHttpPeer peer(std::string(h.Head) + "\r\nContent-Length: 0\r\n\r\n");
    THttpClientRequest request;
    request.Url = peer.Url("/");
    THttpClientResponse response;
    try {
      client.Perform(request, response);
      EXPECT_TRUE(h.Whole);
    } catch (const EHttpClientError& e) {
      EXPECT_FALSE(h.Whole) << e.what();
    }
    EXPECT_EQ(response.StatusCode, h.Status);
    EXPECT_EQ(response.ReasonPhrase, h.Reason);
  }
}

// A length the answer announces and never sends keeps no room: what
// arrived stays in the response after the error, with no room beyond it.
TEST(HttpClient, ALyingLengthLeavesNoRoomBehind) {
  THttpClient client;
  for (const char* length : {"1073741824", "2147483648"}) {
    SCOPED_TRACE(length);
    vxTest::TRawHttpPeer peer(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\n\r\nabc");
    THttpClientRequest request;
    request.Url = peer.Url("/");
    THttpClientResponse response;
    EXPECT_THROW(client.Perform(request, response), EHttpClientError);
    EXPECT_EQ(response.Body, "abc");
    EXPECT_LT(response.Body.capacity(), 4096u);
  }
}

// Room for a body of announced length is made as the bytes bear the
// length out: the length or its half, quarter, ... within 128 MiB at first,
// then, as the bytes fill it, the length or the half of it that comes
// next, never more than twice what came; a true body ends in a block of
// its own size, copied from one of at most half of it, and a length that
// the bytes do not bear out reserves no more than 128 MiB. A body of
// unknown length ends in room of its own size too.
TEST(HttpClient, RoomGrowsAsTheBytesBearTheLengthOut) {
  constexpr size_t MiB = 1024 * 1024;
  const vxTest::TLargeBodyServer server(130 * MiB);
  const std::string url = server.Url();
  THttpClient client;
  std::vector<size_t> reserved;
  THttpClientRequest request;
  request.Url = url;
  request.BodySink = [](std::string_view) {};
  request.BodyReserve = [&](size_t bytes) { reserved.push_back(bytes); };
  client.Perform(request);
  EXPECT_EQ(reserved, (std::vector<size_t>{65 * MiB, 130 * MiB}));
  THttpClientRequest text;
  text.Url = url;
  const THttpClientResponse response = client.Perform(text);
  EXPECT_EQ(response.Body.size(), 130 * MiB);
  EXPECT_EQ(response.Body.capacity(), 130 * MiB);

  // A gigabyte announced, a mebibyte sent.
  vxTest::TRawHttpPeer liar("HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n" + std::string(MiB, 'l'));
  reserved.clear();
  request.Url = liar.Url("/");
  EXPECT_THROW(client.Perform(request), EHttpClientError);
  EXPECT_EQ(reserved, (std::vector<size_t>{128 * MiB}));

  // Unknown lengths: chunked, and read to the connection's end.
  std::string bytes(40 * MiB + 12345, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 13));
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (size_t at = 0; at < bytes.size(); at += 1000000) {
    const std::string chunk = bytes.substr(at, 1000000);
    std::string size;
    for (size_t n = chunk.size(); n > 0; n /= 16) size.insert(size.begin(), "0123456789abcdef"[n % 16]);
    chunked += size + "\r\n" + chunk + "\r\n";
  }
  chunked += "0\r\n\r\n";
  for (const std::string& answer : {chunked, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + bytes}) {
    vxTest::TRawHttpPeer peer(answer);
    const THttpClientResponse response = Get(client, peer.Url("/"));
    EXPECT_TRUE(response.Body == bytes) << response.Body.size();
    EXPECT_EQ(response.Body.capacity(), bytes.size());
  }
}

// A request that skips the body ends with the final response's head, also
// when the body is announced and held back (a "100 Continue" before it is
// no final response; a redirect that is not followed is).
TEST(HttpClient, SkippedBodyEndsWithTheHead) {
  THttpClientOptions options;
  options.ReadTimeout = 3000;
  THttpClient client(options);
  for (const char* head : {"HTTP/1.1 201 Created\r\nContent-Length: 1000\r\n\r\n",
                           "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 1000\r\n\r\n",
                           "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n",
                           "HTTP/1.1 201 Created\r\nContent-Length: 18446744073709551616\r\n\r\n",
                           "HTTP/1.1 307 Temporary Redirect\r\nLocation: /x\r\nContent-Length: 5\r\n\r\n"}) {
    SCOPED_TRACE(head);
    vxTest::TRawHttpPeer peer(head, false);
    THttpClientRequest request;
    request.Method = "PUT";
    request.Body = "mail";
    request.Url = peer.Url("/");
    request.SkipBody = true;
    const THttpClientResponse response = client.Perform(request);
    const std::string status = std::string(head).substr(std::string(head).rfind("HTTP/1.1"), 16);
    EXPECT_EQ(response.StatusLine.substr(0, 16), status);
    EXPECT_EQ(response.StatusCode, std::stoi(status.substr(9, 3)));
    EXPECT_EQ(response.Body, "");
  }
}

// A request that skips the body follows a redirect as soon as the
// redirect's head is complete, whatever body the redirect announces and
// holds back; the method and body go on as a followed redirect takes them
// (303 and a POST moved by 301 or 302 become a GET without body).
TEST(HttpClient, SkippedBodyFollowsARedirectAtItsHead) {
  THttpClientOptions options;
  options.ReadTimeout = 3000;
  options.HandleRedirects = true;
  THttpClient client(options);
  const struct {
    const char* Method;
    const char* Status;
    const char* Held;
    const char* Then;
  } cases[] = {
      {"PUT", "307 Temporary Redirect", "Content-Length: 1000\r\n\r\nabc", "PUT"},
      {"PUT", "307 Temporary Redirect", "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n", "PUT"},
      {"PUT", "301 Moved Permanently", "Content-Length: 1000\r\n\r\n", "PUT"},
      {"PUT", "303 See Other", "Content-Length: 1000\r\n\r\n", "GET"},
      {"POST", "302 Found", "Content-Length: 1000\r\n\r\n", "GET"},
      {"POST", "308 Permanent Redirect", "Content-Length: 1000\r\n\r\n", "POST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Method) + " " + c.Status + " " + c.Held);
    vxTest::TRawHttpPeer target("HTTP/1.1 201 Created\r\nContent-Length: 1000\r\n\r\n", false);
    vxTest::TRawHttpPeer redirect(
        std::string("HTTP/1.1 ") + c.Status + "\r\nLocation: " + target.Url("/there") + "\r\n" + c.Held, false);
    THttpClientRequest request;
    request.Method = c.Method;
    request.Body = "mail";
    request.Url = redirect.Url("/here");
    request.SkipBody = true;
    const THttpClientResponse response = client.Perform(request);
    EXPECT_EQ(response.StatusCode, 201);
    EXPECT_EQ(response.EffectiveUrl, target.Url("/there"));
    const std::string first = redirect.Request();
    EXPECT_EQ(first.substr(0, first.find("\r\n")), std::string(c.Method) + " /here HTTP/1.1");
    const std::string second = target.Request();
    EXPECT_EQ(second.substr(0, second.find("\r\n")), std::string(c.Then) + " /there HTTP/1.1");
    EXPECT_EQ(second.substr(second.find("\r\n\r\n") + 4), std::string(c.Then) == "GET" ? "" : "mail");
  }
}

// A body source that ends before the size it announced ends the transfer
// at once (the server would wait for the rest, the client for its answer);
// one that offers more sends only the size announced. An interim "100
// Continue" is no status of the transfer.
TEST(HttpClient, ABodySourceIsHeldToItsSize) {
  THttpTestPeer peer;
  THttpClientOptions options;
  options.ReadTimeout = 3000;
  THttpClient client(options);
  THttpClientRequest request;
  request.Method = "PUT";
  request.Url = peer.Url("/echo");
  request.BodySize = 2 << 20;  // large enough to wait for "100 Continue"
  size_t given = 0;
  request.BodySource = [&](char* buffer, size_t room) {
    const size_t n = std::min(room, (size_t{1} << 20) - given);
    std::fill(buffer, buffer + n, 'x');
    given += n;
    return n;
  };
  THttpClientResponse response;
  try {
    client.Perform(request, response);
    ADD_FAILURE() << "no error";
  } catch (const EHttpClientError& e) {
    EXPECT_EQ(e.Kind, TKind::Aborted) << e.what();
    EXPECT_EQ(std::string(e.what()),
              "PUT " + request.Url + ": the body ended after 1048576 of the 2097152 bytes announced");
  }
  EXPECT_EQ(response.StatusCode, 0);
  EXPECT_EQ(response.StatusLine, "");

  request.BodySize = 5000;
  request.BodySource = [](char* buffer, size_t room) {
    std::fill(buffer, buffer + room, 'y');
    return room;
  };
  const std::string echo = client.Perform(request).Body;
  EXPECT_EQ(JsonNumber(echo, "body_length"), "5000") << echo;
}

// A transfer that failed before it connected (a scheme not spoken, a URL
// that is none, a redirect to a scheme not spoken, followed with the body
// or at its head) leaves the client good for the next transfer.
TEST(HttpClient, AClientWorksAfterAnyFailure) {
  THttpClientOptions options;
  options.HandleRedirects = true;
  options.ReadTimeout = 3000;
  THttpClient client(options);
  const std::string toFtp = "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n";
  const struct {
    const char* Url;  // nullptr: a redirect to ftp
    bool SkipBody;
    EHttpClientError::TCause Cause;
  } failures[] = {
      {"ftp://127.0.0.1/", false, EHttpClientError::TCause::UnsupportedScheme},
      {"gopher://127.0.0.1/", false, EHttpClientError::TCause::UnsupportedScheme},
      {"http://[::1/", false, EHttpClientError::TCause::InvalidUrl},
      {nullptr, false, EHttpClientError::TCause::UnsupportedScheme},
      {nullptr, true, EHttpClientError::TCause::UnsupportedScheme},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.Url != nullptr ? f.Url : f.SkipBody ? "redirect to ftp, head only" : "redirect to ftp");
    vxTest::TRawHttpPeer redirect(toFtp);
    THttpClientRequest bad;
    bad.Url = f.Url != nullptr ? f.Url : redirect.Url("/");
    bad.SkipBody = f.SkipBody;
    try {
      client.Perform(bad);
      ADD_FAILURE() << "no error";
    } catch (const EHttpClientError& e) {
      EXPECT_EQ(e.Cause, f.Cause) << e.what();
    }
    vxTest::TRawHttpPeer good("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(Get(client, good.Url("/")).Body, "ok");
  }
}

// A redirect that is followed sends a GET after 303, and after 301 or 302
// to a POST (RFC 9110 section 15.4), without the body and the fields that
// described it, whatever kind of body the request had; 307 and 308 send
// the method and body again. The credentials the caller gave go only to
// the origin they were given for.
TEST(HttpClient, FollowedRedirectsTakeTheMethodAndFieldsTheStatusSays) {
  THttpClientOptions options;
  options.HandleRedirects = true;
  options.ReadTimeout = 3000;
  THttpClient client(options);
  enum TBody { Text, Sized, Chunked };
  const struct {
    const char* Method;
    const char* Status;
    TBody Body;
    const char* Then;
  } cases[] = {
      {"POST", "303 See Other", Text, "GET"},         {"POST", "303 See Other", Sized, "GET"},
      {"POST", "303 See Other", Chunked, "GET"},      {"PUT", "303 See Other", Text, "GET"},
      {"POST", "302 Found", Text, "GET"},             {"POST", "301 Moved Permanently", Sized, "GET"},
      {"POST", "307 Temporary Redirect", Text, "POST"}, {"PUT", "308 Permanent Redirect", Text, "PUT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Method) + " " + c.Status + " body kind " + std::to_string(c.Body));
    vxTest::TRawHttpPeer target("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    vxTest::TRawHttpPeer redirect(std::string("HTTP/1.1 ") + c.Status + "\r\nLocation: " + target.Url("/there") +
                                  "\r\nContent-Length: 5\r\n\r\nmoved");
    THttpClientRequest request;
    request.Method = c.Method;
    request.Url = redirect.Url("/here");
    request.Headers = {{"Content-Type", "text/plain"}, {"Authorization", "Basic c2VjcmV0"}, {"X-Own", "1"}};
    std::string left = "mail";
    if (c.Body == Text) {
      request.Body = "mail";
    } else {
      request.BodySize = c.Body == Sized ? 4 : -1;
      request.BodySource = [&left](char* buffer, size_t room) {
        const size_t n = std::min(room, left.size());
        std::copy_n(left.data(), n, buffer);
        left.erase(0, n);
        return n;
      };
    }
    const THttpClientResponse response = client.Perform(request);
    EXPECT_EQ(response.Body, "ok");
    EXPECT_EQ(response.EffectiveUrl, target.Url("/there"));
    const std::string sent = target.Request();
    const std::string head = sent.substr(0, sent.find("\r\n\r\n") + 2);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), std::string(c.Then) + " /there HTTP/1.1");
    const bool get = std::string(c.Then) == "GET";
    EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), get ? "" : "mail");
    EXPECT_EQ(head.find("Content-Length:") != std::string::npos, !get) << head;
    EXPECT_EQ(head.find("Content-Type:") != std::string::npos, !get) << head;
    EXPECT_EQ(head.find("Transfer-Encoding:"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nX-Own: 1\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Authorization:"), std::string::npos) << head;  // another port: another origin
  }
  // Within one origin the credentials go along.
  THttpTestPeer peer;
  THttpClientRequest request;
  request.Method = "POST";
  request.Url = peer.Url("/redirect?to=/echo/there");
  request.Headers = {{"Authorization", "Basic c2VjcmV0"}};
  request.Body = "a=1";
  const std::string echo = client.Perform(request).Body;
  EXPECT_EQ(JsonText(echo, "method"), "GET");
  EXPECT_NE(echo.find("[\"Authorization\", \"Basic c2VjcmV0\"]"), std::string::npos) << echo;
}

// A redirect goes where RFC 3986 resolves its Location to, percent-encoded
// as a request target must be (our own server refuses anything else with
// 400): the base itself for a fragment alone or an empty Location, double
// slashes and empty queries kept; an http URI without a host is not
// followed, the redirect is the answer, with its body.
TEST(HttpClient, RedirectsGoWhereRfc3986ResolvesThem) {
  std::mutex lock;
  std::vector<std::string> targets;
  THttpServer server;
  server.SetHandler([&](const THttpServerRequest& request, THttpServerResponse& response) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      targets.push_back(request.Target);
    }
    if (request.Path == "/b/c/d;p") {
      response.StatusCode = 302;
      response.Headers = {{"Location", request.Header("X-Location")}};
      response.Body = "moved";
      return;
    }
    response.Body = "ok";
  });
  server.Start();
  const std::string base = "http://127.0.0.1:" + std::to_string(server.BoundBindings().at(0).Port);
  THttpClientOptions options;
  options.HandleRedirects = true;
  options.RedirectMaximum = 1;
  THttpClient client(options);
  const struct {
    const char* Location;
    const char* Target;  // nullptr: not followed
  } cases[] = {
      {"#s", "/b/c/d;p?q"},
      {"#", "/b/c/d;p?q"},
      {"", "/b/c/d;p?q"},
      {".//g", "/b/c//g"},
      {"..//g", "/b//g"},
      {"./?", "/b/c/?"},
      {"../?", "/b/?"},
      {"g h?x y+z", "/b/c/g%20h?x%20y+z"},
      {"x\\y`|[]%zz", "/b/c/x%5Cy%60%7C%5B%5D%25zz"},
      {"../g?a=[1]#f", "/b/g?a=%5B1%5D"},
      {"http:/g", nullptr},
      {"http:///g", nullptr},
      {"https:/x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Location: ") + c.Location);
    targets.clear();
    THttpClientRequest request;
    request.Url = base + "/b/c/d;p?q";
    request.Headers = {{"X-Location", c.Location}};
    THttpClientResponse response;
    try {
      client.Perform(request, response);
    } catch (const EHttpClientError& e) {
      EXPECT_EQ(e.Cause, EHttpClientError::TCause::TooManyRedirects) << e.what();
    }
    const std::lock_guard<std::mutex> guard(lock);
    if (c.Target == nullptr) {
      EXPECT_EQ(response.StatusCode, 302);
      EXPECT_EQ(response.Body, "moved");
      EXPECT_EQ(targets.size(), 1u);
      continue;
    }
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1], c.Target);
  }
}

// ReadTimeout runs from the last byte that arrived, whichever part of the
// answer it belongs to: a head, a chunk's size line or a trailer that
// drips in, a byte well within the time-out each, is waited for; a peer
// that stops is still given up on.
TEST(HttpClient, ReadTimeoutRunsFromTheLastByte) {
  const auto drip = [](const std::string& before, const std::string& dripped, const std::string& after) {
    std::vector<std::string> pieces = {before};
    for (const char c : dripped) pieces.emplace_back(1, c);
    pieces.push_back(after);
    return vxTest::TRawHttpPeer::TPaced{pieces, 150ms};
  };
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const vxTest::TRawHttpPeer::TPaced answers[] = {
      drip("HTTP/1.1 200 OK\r\nX-Slow: ", "abcdefgh", "\r\nContent-Length: 2\r\n\r\nok"),
      drip("HTTP/1.1 2", "00 OK\r\nCont", "ent-Length: 2\r\n\r\nok"),
      drip(chunked + "2;ext=", "abcdefgh", "\r\nok\r\n0\r\n\r\n"),
      drip(chunked + "2\r\nok\r\n0\r\nX-Trailer: ", "abcdefgh", "\r\n\r\n"),
  };
  THttpClientOptions options;
  options.ReadTimeout = 450;
  THttpClient client(options);
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.Pieces.front() + "|" + answer.Pieces[1] + "...");
    vxTest::TRawHttpPeer peer(answer);
    EXPECT_EQ(Get(client, peer.Url("/")).Body, "ok");
  }
  vxTest::TRawHttpPeer stopping(vxTest::TRawHttpPeer::TPaced{{"HTTP/1.1 200 OK\r\nX-", "Slow", ""}, 3000ms});
  THttpClientRequest request;
  request.Url = stopping.Url("/");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FailureKind(client, request), TKind::Timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
}

// ReadTimeout is a transfer's own: bytes that drip into another kept-alive
// connection of the same client (a byte every 300 ms after a finished
// answer) keep no other transfer waiting; a silent peer is given up on
// after ReadTimeout, not by the whole transfer's time-out.
TEST(HttpClient, ReadTimeoutCountsTheTransfersOwnBytes) {
  std::vector<std::string> pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
  pieces.resize(30, "x");
  vxTest::TRawHttpPeer dripping(vxTest::TRawHttpPeer::TPaced{pieces, 300ms});
  vxTest::TRawHttpPeer silent("");
  THttpClientOptions options;
  options.ReadTimeout = 1000;
  options.TotalTimeout = 6000;
  THttpClient client(options);
  EXPECT_EQ(Get(client, dripping.Url("/")).Body, "ok");
  std::this_thread::sleep_for(400ms);
  try {
    Get(client, silent.Url("/"));
    ADD_FAILURE() << "the silent peer answered";
  } catch (const EHttpClientError& e) {
    EXPECT_EQ(e.Cause, EHttpClientError::TCause::Timeout);
    EXPECT_NE(std::string(e.what()).find("no data for 1000 ms"), std::string::npos) << e.what();
  }
}

// A head past the client's bounds (a line of more than 100 KiB, a head of
// more than 300 KiB) is an invalid response whose text names the bound; a
// head just within them is read. An answer that is no HTTP/1 answer is
// invalid too. Each holds on a fresh connection and on one kept alive from
// a good answer before.
TEST(HttpClient, AHeadPastTheBoundsIsAnInvalidResponse) {
  const std::string status = "HTTP/1.1 200 OK\r\n";
  const std::string end = "Content-Length: 2\r\n\r\nok";
  std::string manyFields;
  for (int i = 0; i < 1024; ++i) manyFields += "X-F" + std::to_string(i) + ": " + std::string(1000, 'v') + "\r\n";
  const struct {
    std::string Answer;
    const char* Problem;  // nullptr: read
  } cases[] = {
      {status + "X-Long: " + std::string(101 * 1024, 'v') + "\r\n" + end, "a line longer than 100 KiB"},
      {status + "X-Long: " + std::string(200000, 'v') + "\r\n" + end, "a line longer than 100 KiB"},
      {status + manyFields + end, "larger than 300 KiB"},
      {"no status line at all\r\n\r\n", "HTTP/0.9"},
      {status + "X-Long: " + std::string(99 * 1024, 'v') + "\r\n" + end, nullptr},
      {status + manyFields.substr(0, 250 * 1024) + "\r\n" + end, nullptr},
  };
  for (const bool kept : {false, true}) {
    THttpClient client;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Problem ? c.Problem : "within") + (kept ? ", kept alive" : ", fresh"));
      const std::string good = status + end;
      vxTest::TRawHttpPeer peer = kept ? vxTest::TRawHttpPeer(vxTest::TRawHttpPeer::TAfterFirst{good, c.Answer})
                                       : vxTest::TRawHttpPeer(c.Answer);
      if (kept) {
        ASSERT_EQ(Get(client, peer.Url("/")).Body, "ok");
      }
      try {
        EXPECT_EQ(Get(client, peer.Url("/")).Body, "ok");
        EXPECT_EQ(c.Problem, nullptr);
      } catch (const EHttpClientError& e) {
        ASSERT_NE(c.Problem, nullptr) << e.what();
        EXPECT_EQ(e.Cause, EHttpClientError::TCause::InvalidResponse) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.Problem), std::string::npos) << e.what();
      }
    }
  }
}

// A head is held to RFC 9112's syntax: a blank before a field's colon, a
// bare CR in a field or the status line, a line that is no field, a field
// name that is no token, a control byte in a value, a folded line before
// the first field or in a field that frames the body, and framing that is
// not sound (a transfer coding other than chunked alone, Transfer-Encoding
// beside Content-Length or in an HTTP/1.0 response) make it invalid, also
// in a chunked body's trailers; blanks around a value, an empty value and
// a folded value are fine, and a trailer is no field of the response.
TEST(HttpClient, AHeadIsHeldToTheFieldSyntax) {
  const std::string chunkedBody = "a\r\n0123456789\r\n0\r\n\r\n";
  const struct {
    std::string Answer;
    bool Valid;
    const char* Fields = "";  // of a valid one, as "Name: Value|"
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length : 100\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\nContent-Length: 10\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\nContent-Length\t: 10\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\nX-A: a\rInjected: 1\r\nContent-Length: 10\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 O\rK\r\nContent-Length: 10\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\nNo colon here\r\nContent-Length: 10\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\n: no name\r\nContent-Length: 10\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\nX(A): 1\r\nContent-Length: 10\r\n\r\n0123456789", false},
      {std::string("HTTP/1.1 200 OK\r\nX-Nul: a\0b\r\nContent-Length: 10\r\n\r\n0123456789", 60), false},
      {"HTTP/1.1 200 OK\r\n Folded: first\r\nContent-Length: 10\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\nContent-Length:\r\n 10\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n0123456789", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunkedBody, false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody, false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n" + chunkedBody, false},
      {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedBody, false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n0\r\nX-T : 1\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n0\r\nX-T: a\rb\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nX-Blanks: \t a  b \t\r\nX-Empty:\r\nX-Folded: a\r\n  b\r\nContent-Length: 10\r\n\r\n0123456789",
       true, "X-Blanks: a  b|X-Empty: |X-Folded: a b|Content-Length: 10|"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: , Chunked\r\n\r\na;x=1\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n", true,
       "Transfer-Encoding: , Chunked|"},
  };
  THttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Answer);
    vxTest::TRawHttpPeer peer(c.Answer);
    THttpClientRequest request;
    request.Url = peer.Url("/");
    try {
      const THttpClientResponse response = client.Perform(request);
      EXPECT_TRUE(c.Valid) << "taken as valid";
      EXPECT_EQ(response.Body, "0123456789");
      std::string fields;
      for (const THttpHeaderField& f : response.Headers) fields += f.Name + ": " + f.Value + "|";
      EXPECT_EQ(fields, c.Fields);
    } catch (const EHttpClientError& e) {
      EXPECT_FALSE(c.Valid) << e.what();
      EXPECT_EQ(e.Cause, EHttpClientError::TCause::InvalidResponse) << e.what();
    }
  }
}

TEST(HttpClient, BoundAddressAndPortRange) {
  THttpServerOptions serverOptions;
  serverOptions.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
  THttpServer server(serverOptions);
  server.SetHandler([](const THttpServerRequest& request, THttpServerResponse& response) {
    response.Body = request.PeerAddress + " " + std::to_string(request.PeerPort);
  });
  server.Start();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.BoundBindings().at(0).Port) + "/";
  // A range of 21 ports around one the system just gave out as free: the
  // client takes the first of them that is free when it connects.
  const int free = vxTest::FreeTcpPort();
  const int first = std::min(free, 65535 - 20);
  THttpClientOptions options;
  options.BoundIP = "127.0.0.1";
  options.BoundPortMin = static_cast<uint16_t>(first);
  options.BoundPortMax = static_cast<uint16_t>(first + 20);
  THttpClient ranged(options);
  const std::string seen = Get(ranged, url).Body;
  const int port = std::stoi(seen.substr(seen.find(' ') + 1));
  EXPECT_EQ(seen.substr(0, seen.find(' ')), "127.0.0.1");
  EXPECT_GE(port, first);
  EXPECT_LE(port, first + 20);
  options.BoundPortMin = 0;
  options.BoundPortMax = 0;
  options.BoundIP = "192.0.2.1";  // no address of this machine
  THttpClient elsewhere(options);
  THttpClientRequest request;
  request.Url = url;
  EXPECT_EQ(FailureKind(elsewhere, request), TKind::Connect);
}

}  // namespace
