// The HTTP server against real clients: our own client, curl the command
// and raw sockets that send what clients should not (slow headers, huge
// headers and bodies, malformed request lines, TLS garbage, a client that
// goes away mid-response); plain and over TLS, on IPv4 and IPv6.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http/vxHttpClient.h"
#include "platform/http/vxHttpServer.h"
#include "support/vxLocalSocket.h"
#include "support/vxRunProgram.h"
#include "support/vxTestCertificates.h"
#include "support/vxTcpProbe.h"
#include "support/vxTestTempDir.h"
#include "tests/platform/http/vxRawSocket.h"

namespace {

using namespace std::chrono_literals;
using vxTest::TRawSocket;
using vxTest::TTestCertificates;

// Builds server TLS settings from the named certificate's ".pem" and ".key" in the shared test
// certificate set, so another name gives another key pair with no other change; the default
// "server" is the pair the parameterised cases and the TLS port test use.
TTlsSettings ServerTls(const std::string& certificate = "server") {
  TTlsSettings tls;
  tls.CertFile = TTestCertificates::Get().File(certificate + ".pem");
  tls.KeyFile = TTestCertificates::Get().File(certificate + ".key");
  return tls;
}

// Verifies the peer against "ca.pem" alone, so the TLS cases pass only while the server pair from
// ServerTls chains to that test authority; no client certificate is set.
TTlsSettings ClientTlsTrustingTheTestAuthority() {
  TTlsSettings tls;
  tls.RootCertFile = TTestCertificates::Get().File("ca.pem");
  tls.VerifyMode = {sslvrfPeer};
  return tls;
}

// A handler that describes the request in its body, one line per item.
void Describe(const THttpServerRequest& request, THttpServerResponse& response) {
  // The first line reads "METHOD target", which the method test finds as, for example, "PROPFIND
  // /dav/item?depth=1\n".
  std::string text = request.Method + " " + request.Target + "\n";
  // One line per field in the order the server hands them over, duplicates kept, so a test can
  // check order by comparing the positions of lines.
  for (const THttpHeaderField& f : request.Headers) text += f.Name + "=" + f.Value + "\n";
  text += "body=" + request.Body + "\n";
  // This is the last line of the body, so raw-socket tests wait for "tls=" to know the whole
  // answer has arrived.
  text += std::string("tls=") + (request.Tls ? "yes" : "no") + " peer=" + request.PeerAddress + "\n";
  // A status and phrase no server would choose on its own show that the handler's values reach the
  // wire unchanged rather than being replaced by a standard phrase.
  response.StatusCode = 207;
  response.ReasonPhrase = "Our Own Phrase";
  // X-B is added on both sides of X-A; clients expect exactly X-B: 2, X-A: 1, X-B: 3 as the first
  // three fields, which fails if the server sorts or merges fields.
  response.AddHeader("X-B", "2");
  response.AddHeader("X-A", "1");
  response.AddHeader("X-B", "3");
  response.AddHeader("Content-Type", "text/plain");
  response.Body = text;
}

// The handler is set before Start, so even the first connection meets it; the server is a member,
// and it ends when the struct goes out of scope.
struct TRunningServer {
  explicit TRunningServer(THttpServerOptions options, THttpRequestHandler handler = Describe)
      : Server(std::move(options)) {
    Server.SetHandler(std::move(handler));
    Server.Start();
  }
  // Bindings ask for port 0, so the real port is known only from BoundBindings after Start; at(0)
  // throws rather than reading past an empty list.
  uint16_t Port() const { return Server.BoundBindings().at(0).Port; }
  std::string Url(const std::string& path, bool tls = false) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + path;
  }
  THttpServer Server;
};

// IPv4 loopback on port 0 with ThreadCount 4; tests copy this and change single limits on the
// copy.
THttpServerOptions Loopback() {
  THttpServerOptions options;
  options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
  options.ThreadCount = 4;
  return options;
}

// Each case over a plain connection and over TLS (the parameter).
class ServerWithOurClient : public ::testing::TestWithParam<bool> {
 protected:
  // GetParam of a parameterised gtest fixture is static, which lets these static helpers read the
  // plain/TLS parameter.
  static THttpServerOptions ServerOptions() {
    THttpServerOptions options = Loopback();
    // TLS only for the true parameter; ClientOptions and Url(path, tls) must follow the same
    // parameter, or the handshake and the scheme do not match.
    if (GetParam()) options.Tls = ServerTls();
    return options;
  }
  static THttpClientOptions ClientOptions() {
    THttpClientOptions options;
    if (GetParam()) options.Tls = ClientTlsTrustingTheTestAuthority();
    return options;
  }
};

TEST_P(ServerWithOurClient, AnyMethodFieldsInOrderOwnReasonAndKeepAlive) {
  const bool tls = GetParam();
  // A copy, so ServerSoftware can be set before the server takes the options; the test reads it
  // back in the Server field.
  THttpServerOptions options = ServerOptions();
  options.ServerSoftware = "varlo test server";
  TRunningServer server(options);

  THttpClient client(ClientOptions());
  // WebDAV and unregistered methods sit beside GET and DELETE; the server must pass every method
  // to the handler, and Describe answers all of them with 207.
  for (const char* method : {"PROPFIND", "MKCOL", "COPY", "MOVE", "LOCK", "PURGE", "VIEW", "LINK", "GET", "DELETE"}) {
    SCOPED_TRACE(method);
    THttpClientRequest request;
    request.Method = method;
    request.Url = server.Url("/dav/item?depth=1", tls);
    // X-Second goes before and after X-First, so the request side is checked for order and
    // duplicates the same way as the response side.
    request.Headers = {{"X-Second", "b"}, {"X-First", "a"}, {"X-Second", "c"}};
    // GET alone goes without a body; the body line is therefore checked at the end only for the
    // other methods.
    if (std::string(method) != "GET") request.Body = std::string("content of ") + method;
    const THttpClientResponse response = client.Perform(request);
    EXPECT_EQ(response.StatusCode, 207);
    EXPECT_EQ(response.ReasonPhrase, "Our Own Phrase");
    // At least the three X fields and Content-Type; the check guards the indexing below, and
    // Server and Date are looked up by name wherever they stand.
    ASSERT_GE(response.Headers.size(), 4u);
    EXPECT_EQ(response.Headers[0], (THttpHeaderField{"X-B", "2"}));
    EXPECT_EQ(response.Headers[1], (THttpHeaderField{"X-A", "1"}));
    EXPECT_EQ(response.Headers[2], (THttpHeaderField{"X-B", "3"}));
    EXPECT_EQ(response.Header("Server"), "varlo test server");
    EXPECT_FALSE(response.Header("Date").empty());
    EXPECT_NE(response.Body.find(std::string(method) + " /dav/item?depth=1\n"), std::string::npos);
    const size_t second = response.Body.find("X-Second=b\n");
    const size_t first = response.Body.find("X-First=a\n");
    const size_t third = response.Body.find("X-Second=c\n");
    // Positions must rise in the order sent: b, then a, then c.
    EXPECT_TRUE(second < first && first < third) << response.Body;
    if (std::string(method) != "GET") {
      EXPECT_NE(response.Body.find(std::string("body=content of ") + method + "\n"), std::string::npos);
    }
    // The peer address is the loopback address the client connects from, and the tls flag follows
    // the parameter.
    EXPECT_NE(response.Body.find(tls ? "tls=yes peer=127.0.0.1" : "tls=no peer=127.0.0.1"), std::string::npos);
  }
}

// One connection carries the requests of a client one after the other.
TEST_P(ServerWithOurClient, KeepAliveUsesOneConnection) {
  const bool tls = GetParam();
  THttpServerOptions options = ServerOptions();
  // The handler answers with the client's source port; the same port on two answers means one TCP
  // connection served both.
  TRunningServer server(options, [](const THttpServerRequest& request, THttpServerResponse& response) {
    response.Body = std::to_string(request.PeerPort);
  });
  THttpClient client(ClientOptions());
  THttpClientRequest request;
  request.Url = server.Url("/", tls);
  const std::string first = client.Perform(request).Body;
  EXPECT_EQ(client.Perform(request).Body, first);
  // Disconnect makes the next request open a fresh connection from a new source port, so its
  // answer differs from the first.
  client.Disconnect();
  EXPECT_NE(client.Perform(request).Body, first);
}

// A context handler is given the connection: one for all requests of a
// keep-alive connection, another for the next connection.
TEST_P(ServerWithOurClient, ContextHandlerIsGivenTheConnection) {
  const bool tls = GetParam();
  THttpServerOptions options = ServerOptions();
  TRunningServer server(options);
  // Replaces Describe, which was set at construction; from here on each request goes to the
  // context handler.
  server.Server.SetContextHandler(
      [](const THttpServerContext& context, const THttpServerRequest& request, THttpServerResponse& response) {
        // Context and request must agree on both ends of the connection and on TLS.
        EXPECT_EQ(context.PeerAddress, request.PeerAddress);
        EXPECT_EQ(context.PeerPort, request.PeerPort);
        EXPECT_EQ(context.LocalPort, request.LocalPort);
        EXPECT_EQ(context.LocalAddress, "127.0.0.1");
        EXPECT_EQ(context.Tls, request.Tls);
        // The body is "<connection id> tls" or "<connection id> plain", so two equal bodies mean
        // one connection.
        response.Body = std::to_string(context.ConnectionId) + (context.Tls ? " tls" : " plain");
      });
  THttpClient client(ClientOptions());
  THttpClientRequest request;
  request.Url = server.Url("/", tls);
  const std::string first = client.Perform(request).Body;
  EXPECT_NE(first.find(tls ? " tls" : " plain"), std::string::npos) << first;
  // rfind with position 0 is a starts-with test: the body must not begin with "0 ", so the first
  // connection's id is not 0.
  EXPECT_NE(first.rfind("0 ", 0), 0u);
  EXPECT_EQ(client.Perform(request).Body, first);
  client.Disconnect();
  EXPECT_NE(client.Perform(request).Body, first);
  // A plain handler set later replaces it.
  server.Server.SetHandler([](const THttpServerRequest&, THttpServerResponse& response) { response.Body = "plain"; });
  EXPECT_EQ(client.Perform(request).Body, "plain");
}

// A file body arrives whole, over plain TCP (sent by the kernel) and over
// TLS (read piece by piece), one request after another on one connection,
// and HEAD gets its length alone.
TEST_P(ServerWithOurClient, FileBodiesArriveWhole) {
  const bool tls = GetParam();
  TTestTempDir dir;
  std::string content;
  // Multiples of 7 joined by ";" until past 5 MiB + 3 bytes (5,242,883), so the size is no round
  // block size and a misplaced or repeated piece changes the text.
  for (int i = 0; content.size() < 5 * 1024 * 1024 + 3; ++i) content += std::to_string(i * 7) + ";";
  TTestTempDir::WriteBytes(dir.File("data.bin"), content);
  THttpServerOptions options = ServerOptions();
  // The handler refers to dir; dir is declared before server, so it is destroyed after the server
  // and outlives every call.
  TRunningServer server(options, [&](const THttpServerRequest&, THttpServerResponse& response) {
    response.SetBodyFile(dir.File("data.bin"));
  });
  THttpClient client(ClientOptions());
  THttpClientRequest request;
  request.Url = server.Url("/data.bin", tls);
  // Three times on one client: a file body must end cleanly enough for the next request on the
  // same connection to be read.
  for (int i = 0; i < 3; ++i) {
    const THttpClientResponse response = client.Perform(request);
    EXPECT_EQ(response.StatusCode, 200);
    // EXPECT_TRUE rather than EXPECT_EQ, so a failure prints only the size and not 5 MB of text.
    EXPECT_TRUE(response.Body == content) << response.Body.size();
  }
  // HEAD to the same handler: Content-Length must state the file's size, yet no body bytes follow.
  request.Method = "HEAD";
  const THttpClientResponse head = client.Perform(request);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(content.size()));
  EXPECT_EQ(head.Body, "");
}

// Bool gives false then true; the name lambda turns them into the suffixes Plain and Tls.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, ServerWithOurClient, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

// Runs the curl program from /usr/bin; "-i" puts the status lines and fields into the output, and
// "Expect: 100-continue" makes curl wait for an interim answer before sending the body.
TEST(HttpServer, CurlTheCommandAsClient) {
  TRunningServer server(Loopback());
  const vxTest::TProgramResult result =
      vxTest::RunProgram({"/usr/bin/curl", "-sS", "-i", "-X", "PURGE", "-H", "X-Test: 1", "-H", "Expect: 100-continue",
                          "--data-binary", "payload", server.Url("/cache/entry")});
  ASSERT_EQ(result.ExitStatus, 0) << result.Output;
  // The output must start with the 100 Continue interim answer, then Describe's 207 with its own
  // phrase and the three X fields in order.
  EXPECT_EQ(result.Output.rfind("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 207 Our Own Phrase\r\nX-B: 2\r\nX-A: 1\r\nX-B: 3\r\n", 0), 0u)
      << result.Output;
  EXPECT_NE(result.Output.find("PURGE /cache/entry\n"), std::string::npos);
  EXPECT_NE(result.Output.find("X-Test=1\n"), std::string::npos);
  EXPECT_NE(result.Output.find("body=payload\n"), std::string::npos);
}

TEST(HttpServer, ListensOnIPv4AndIPv6AtOnce) {
  THttpServerOptions options;
  // Both bindings ask for port 0, yet one port is expected for both below.
  options.Bindings = {{"127.0.0.1", Id_IPv4, 0}, {"::1", Id_IPv6, 0}};
  THttpServer server(options);
  server.SetHandler(Describe);
  try {
    server.Start();
  } catch (const EHttpServerError& e) {
    // Skips only when the error names "[::1]", which is taken to mean the machine has no IPv6
    // loopback; any other failure is thrown on.
    if (std::string(e.what()).find("[::1]") != std::string::npos) GTEST_SKIP() << "no IPv6 loopback: " << e.what();
    throw;
  }
  const auto bound = server.BoundBindings();
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0].IPVersion, Id_IPv4);
  EXPECT_EQ(bound[1].IPVersion, Id_IPv6);
  EXPECT_EQ(bound[0].Port, bound[1].Port);  // one free port for both
  const std::string port = std::to_string(bound[0].Port);
  // A fresh client per address family, and Describe's peer line shows which family carried the
  // request.
  for (const std::string& url : {"http://127.0.0.1:" + port + "/four", "http://[::1]:" + port + "/six"}) {
    THttpClient client;
    THttpClientRequest request;
    request.Url = url;
    const THttpClientResponse response = client.Perform(request);
    EXPECT_EQ(response.StatusCode, 207) << url;
    EXPECT_NE(response.Body.find(url.find("::1") != std::string::npos ? "peer=::1" : "peer=127.0.0.1"),
              std::string::npos);
  }
}

TEST(HttpServer, ABindingInUseFailsTheStartAndOpensNothing) {
  TRunningServer first(Loopback());
  THttpServerOptions options;
  // The first binding is free; the second asks for the port the running server already holds, so
  // the start fails partway.
  options.Bindings = {{"127.0.0.1", Id_IPv4, 0}, {"127.0.0.1", Id_IPv4, first.Port()}};
  THttpServer second(options);
  try {
    second.Start();
    FAIL() << "no error";
  } catch (const EHttpServerError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot listen on 127.0.0.1:" + std::to_string(first.Port())), std::string::npos)
        << e.what();
  }
  // After that failed start nothing stays open: the free first binding is not left bound either.
  EXPECT_FALSE(second.Active());
  EXPECT_TRUE(second.BoundBindings().empty());
  // An address that does not resolve also makes Start throw; SetOptions lets the same object be
  // tried again after a failed start.
  options.Bindings = {{"no.address", Id_IPv4, 0}};
  second.SetOptions(options);
  EXPECT_THROW(second.Start(), EHttpServerError);
  // A server name that would end the Server field's line early.
  for (const char* name : {"name\r\nInjected: yes", "name\x01", "name\x7f"}) {
    SCOPED_TRACE(name);
    THttpServerOptions named = Loopback();
    named.ServerSoftware = name;
    THttpServer third(named);
    EXPECT_THROW(third.Start(), EHttpServerError);
    EXPECT_FALSE(third.Active());
  }
}

TEST(HttpServer, ResponsesTheServerMakesItself) {
  struct TCase {
    const char* Path;
    int Status;
    const char* StatusLine;
  };
  // Each path makes the handler return one kind of answer; /fine leaves everything at its defaults
  // and gets 200 OK.
  TRunningServer server(Loopback(), [](const THttpServerRequest& request, THttpServerResponse& response) {
    // An exception from the handler turns into a 500 rather than ending the connection or the
    // server.
    if (request.Path == "/raise") throw std::runtime_error("handler failed");
    // A CR LF in a field value would start a new field; the server answers 500, and no "Injected"
    // field reaches the client.
    if (request.Path == "/split") response.AddHeader("X-Bad", "a\r\nInjected: yes");
    if (request.Path == "/badname") response.AddHeader("Bad Name", "x");
    if (request.Path == "/badreason") response.ReasonPhrase = "two\r\nlines";
    if (request.Path == "/controlreason") response.ReasonPhrase = "a\x01" "b";
    if (request.Path == "/deletereason") response.ReasonPhrase = "a\x7f";
    // Tab, blank and the byte 0xE9 are accepted in a reason phrase and sent unchanged, while CR
    // LF, 0x01 and DEL give 500.
    if (request.Path == "/tabreason") response.ReasonPhrase = "a\tb \xe9";
    if (request.Path == "/control") response.AddHeader("X-Bad", "a\x01" "b");
    if (request.Path == "/delete") response.AddHeader("X-Bad", "a\x7f");
    if (request.Path == "/tab") response.AddHeader("X-Tab", "a\tb");
    // A handler's own phrase stays even on a code that has a common phrase.
    if (request.Path == "/table") {
      response.StatusCode = 414;
      response.ReasonPhrase = "Request-URI Too Long. 256 Chars max";
    }
    // The table expects "HTTP/1.1 418" with no phrase, so the server fills in phrases only for
    // codes it knows.
    if (request.Path == "/unknown") response.StatusCode = 418;
    // A 204 has no body: the handler's "dropped" is not sent, and no Content-Length is sent
    // either.
    if (request.Path == "/nobody") {
      response.StatusCode = 204;
      response.Body = "dropped";
    }
  });
  const TCase cases[] = {
      {"/raise", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/split", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/badname", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/badreason", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/controlreason", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/deletereason", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/tabreason", 200, "HTTP/1.1 200 a\tb \xe9"},
      {"/control", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/delete", 500, "HTTP/1.1 500 Internal Server Error"},
      {"/tab", 200, "HTTP/1.1 200 OK"},
      {"/table", 414, "HTTP/1.1 414 Request-URI Too Long. 256 Chars max"},
      {"/unknown", 418, "HTTP/1.1 418"},  // no common phrase: none
      {"/nobody", 204, "HTTP/1.1 204 No Content"},
      {"/fine", 200, "HTTP/1.1 200 OK"},
  };
  THttpClient client;
  for (const TCase& c : cases) {
    THttpClientRequest request;
    request.Url = server.Url(c.Path);
    const THttpClientResponse response = client.Perform(request);
    EXPECT_EQ(response.StatusCode, c.Status) << c.Path;
    EXPECT_EQ(response.StatusLine, c.StatusLine) << c.Path;
    // No case may let a handler value inject an "Injected" field.
    EXPECT_EQ(response.Header("Injected"), "") << c.Path;
    if (c.Status == 204) {
      EXPECT_EQ(response.Body, "");
      EXPECT_EQ(response.Header("Content-Length"), "");
    }
  }
  // Without a handler: 404.
  server.Server.SetHandler(nullptr);
  THttpClientRequest request;
  request.Url = server.Url("/");
  EXPECT_EQ(client.Perform(request).StatusCode, 404);
}

// A handler's status must be a final one: a client takes a 1xx as an
// interim answer and the next request's answer for this one's (101 even
// for a switch of protocol), and a code past 599 is none. Each gives 500,
// and the request pipelined behind it gets its own answer.
TEST(HttpServer, HandlerStatusesThatAreNoFinalAnswerGive500) {
  // "/after" answers at once; any other path is read as a status, so "/101" makes the handler
  // return 101.
  TRunningServer server(Loopback(), [](const THttpServerRequest& request, THttpServerResponse& response) {
    if (request.Path == "/after") {
      response.Body = "after";
      return;
    }
    response.StatusCode = std::stoi(request.Path.substr(1));
    response.Body = "status";
  });
  // The second request goes in the same write as the first, so its answer shows the connection
  // stayed in step after the refused status.
  const std::string after = "GET /after HTTP/1.1\r\nHost: x\r\n\r\n";
  // Interim codes from 100 to 199 and codes past 599 must become 500.
  for (const int status : {100, 101, 103, 199, 600, 999}) {
    SCOPED_TRACE(status);
    TRawSocket socket(server.Port());
    socket.Send("GET /" + std::to_string(status) + " HTTP/1.1\r\nHost: x\r\n\r\n" + after);
    // Waits for "after" at the start of a body, which marks the pipelined request's answer.
    const std::string answer = socket.Receive(5s, "\r\n\r\nafter");
    EXPECT_EQ(answer.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << answer;
    // The handler's code may not appear between blanks, as it would in a status line, anywhere in
    // what arrives.
    EXPECT_EQ(answer.find(" " + std::to_string(status) + " "), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\n\r\nafter"), std::string::npos) << answer;
  }
  // 200 and 599 are the edges of what a handler may use; 418 shows that a code without a common
  // phrase still counts.
  for (const int status : {200, 299, 418, 599}) {
    SCOPED_TRACE(status);
    TRawSocket socket(server.Port());
    socket.Send("GET /" + std::to_string(status) + " HTTP/1.1\r\nHost: x\r\n\r\n" + after);
    const std::string answer = socket.Receive(5s, "\r\n\r\nafter");
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(status) + " ", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\n\r\nstatus"), std::string::npos) << answer;
  }
}

// A 2xx answer to CONNECT makes the connection a tunnel for the client,
// which ignores any length (RFC 9112 section 6.3): the answer carries none,
// its body is what the "tunnel" carries, and the connection ends after it,
// so nothing the client sends next is read as a request. Any other answer
// to CONNECT is an ordinary one.
TEST(HttpServer, ASuccessfulAnswerToConnectEndsTheConnection) {
  // The handler runs on server threads, so the list of served requests is guarded by a mutex.
  std::mutex lock;
  std::vector<std::string> served;
  TRunningServer server(Loopback(), [&](const THttpServerRequest& request, THttpServerResponse& response) {
    {
      const std::lock_guard guard(lock);
      served.push_back(request.Method + " " + request.Target);
    }
    // refused.test gets 405 and anything else 200, so one handler covers both the tunnel case and
    // the ordinary one.
    response.StatusCode = request.Target == "refused.test:443" ? 405 : 200;
    response.Body = "served " + request.Target;
  });
  // Sent behind CONNECT in the same write; after a 2xx it must never be read as a request.
  const std::string next = "GET /next HTTP/1.1\r\nHost: x\r\n\r\n";
  {
    TRawSocket socket(server.Port());
    socket.Send("CONNECT tunnel.test:443 HTTP/1.1\r\nHost: tunnel.test:443\r\n\r\n" + next);
    // No marker: reads until the connection ends or 5 s pass, and the Closed check shows the
    // server ended it.
    const std::string answer = socket.Receive(5s);
    EXPECT_TRUE(socket.Closed);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_EQ(answer.find("Content-Length"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Transfer-Encoding"), std::string::npos) << answer;
    // The body ends the answer, with no length field, and nothing follows it before the close.
    EXPECT_TRUE(answer.ends_with("\r\n\r\nserved tunnel.test:443")) << answer;
    const std::lock_guard guard(lock);
    // Only CONNECT reached the handler; GET /next was never parsed.
    EXPECT_EQ(served, (std::vector<std::string>{"CONNECT tunnel.test:443"}));
    served.clear();
  }
  TRawSocket socket(server.Port());
  socket.Send("CONNECT refused.test:443 HTTP/1.1\r\nHost: refused.test:443\r\n\r\n" + next);
  // The non-2xx answer is framed as usual, so the pipelined /next is served on the same
  // connection.
  const std::string answer = socket.Receive(5s, "served /next");
  EXPECT_EQ(answer.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0u) << answer;
  // Content-Length 23 is "served " (7 bytes) plus "refused.test:443" (16 bytes).
  EXPECT_NE(answer.find("Content-Length: 23\r\n\r\nserved refused.test:443"), std::string::npos) << answer;
  const std::lock_guard guard(lock);
  EXPECT_EQ(served, (std::vector<std::string>{"CONNECT refused.test:443", "GET /next"}));
}

TEST(HttpServer, HeadAndFileBodies) {
  TTestTempDir dir;
  std::string content;
  // Decimal numbers joined by "," until past 3 MiB + 17 bytes, a size that is no multiple of a
  // common block.
  for (int i = 0; content.size() < 3 * 1024 * 1024 + 17; ++i) content += std::to_string(i) + ",";
  TTestTempDir::WriteBytes(dir.File("big.txt"), content);
  TRunningServer server(Loopback(), [&](const THttpServerRequest& request, THttpServerResponse& response) {
    // SetBodyFile returns nothing, so "return" only ends the lambda after the call; a missing file
    // makes the call throw, which gives the 500 checked below.
    if (request.Path == "/file") return response.SetBodyFile(dir.File("big.txt"));
    if (request.Path == "/missing") return response.SetBodyFile(dir.File("missing.txt"));
    // The handler sets its own Content-Length; HEAD keeps 12345, while for GET the server sends
    // the real length of "short", 5.
    response.SetHeader("Content-Length", "12345");
    response.Body = request.Method == "HEAD" ? "" : "short";
  });
  THttpClient client;
  THttpClientRequest request;
  request.Url = server.Url("/file");
  THttpClientResponse response = client.Perform(request);
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_TRUE(response.Body == content);
  request.Url = server.Url("/missing");
  EXPECT_EQ(client.Perform(request).StatusCode, 500);
  // HEAD keeps the handler's length and sends no body; GET sends the real one.
  request.Url = server.Url("/length");
  request.Method = "HEAD";
  response = client.Perform(request);
  EXPECT_EQ(response.Header("Content-Length"), "12345");
  EXPECT_EQ(response.Body, "");
  request.Method = "GET";
  response = client.Perform(request);
  EXPECT_EQ(response.Header("Content-Length"), "5");
  EXPECT_EQ(response.Body, "short");
}

// Only a regular file becomes a body, opened without waiting and without
// following a link in its last place; anything else raises at once as a
// missing file does (a pipe without a writer would hold the thread in
// open() for as long as nobody writes).
TEST(HttpServer, OnlyRegularFilesAreBodies) {
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("plain.txt"), "plain");
  // A FIFO, a link to a regular file, a directory and a bound local socket, besides /dev/null and
  // a missing path, cover each kind that is not a regular file.
  ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(dir.File("plain.txt").c_str(), dir.File("link.txt").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0700), 0);
  const std::string socketPath = dir.File("socket");
  const TFileDescriptor boundSocket = vxTest::BindLocalSocket(socketPath);

  THttpServerResponse plain;
  plain.SetBodyFile(dir.File("plain.txt"));
  // The regular file is taken, and its size of 5 is known as soon as it is set.
  EXPECT_EQ(plain.BodyFileSize(), 5u);
  for (const std::string& path : {dir.File("pipe"), dir.File("link.txt"), dir.File("folder"), socketPath,
                                  std::string("/dev/null"), dir.File("missing")}) {
    SCOPED_TRACE(path);
    // Each open runs on its own thread, so an open that blocks, as on a FIFO with no writer, makes
    // the test fail instead of hang.
    auto opening = std::async(std::launch::async, [&path] {
      THttpServerResponse response;
      try {
        response.SetBodyFile(path);
      } catch (const EOSError& e) {
        // The error code is what is compared; every kind below is expected to report ENOENT, as a
        // missing file does.
        return e.ErrorCode;
      }
      return 0;
    });
    if (opening.wait_for(10s) != std::future_status::ready) {
      // Lets a reader waiting in open() go, so that the test can end.
      const TFileDescriptor writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      ADD_FAILURE() << "the opening waits";
    }
    // get() waits for the thread, which the writer above has released if it was stuck.
    EXPECT_EQ(opening.get(), ENOENT);
  }
}

// ---- bad clients ----

TEST(HttpServer, SlowHeaderIsCutOffAndOthersAreServedMeanwhile) {
  THttpServerOptions options = Loopback();
  // The header must be complete within 400 ms, however long the client keeps sending.
  options.HeaderTimeoutMs = 400;
  TRunningServer server(options);
  TRawSocket slow(server.Port());
  // A request line is sent, but the header never ends.
  ASSERT_TRUE(slow.Send("GET / HTTP/1.1\r\n"));
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) {
    // One more byte per step; once the server has closed, a send fails and the loop stops.
    if (!slow.Send("X")) break;
    // Another client is served at once meanwhile.
    if (i == 1) {
      THttpClient client;
      THttpClientRequest request;
      request.Url = server.Url("/other");
      EXPECT_EQ(client.Perform(request).StatusCode, 207);
    }
    // Each step waits up to 100 ms for the close, so 40 steps give about 4 s at most.
    closed = slow.ClosedWithin(100ms);
  }
  EXPECT_TRUE(closed || slow.ClosedWithin(2s));
  // Bytes that keep arriving do not extend the limit: the connection ends well within 3 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // An idle keep-alive connection goes the same way.
  TRawSocket idle(server.Port());
  EXPECT_TRUE(idle.ClosedWithin(3s));
}

TEST(HttpServer, OversizedAndMalformedRequestsGetTheirStatus) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* StatusLine;
  };
  THttpServerOptions options = Loopback();
  // Limits set low enough that each oversized case below passes one of them by a small margin.
  options.MaxHeaderBytes = 4096;
  options.MaximumHeaderLineCount = 20;
  options.MaxBodyBytes = 1000;
  TRunningServer server(options);
  std::string manyFields;
  // 21 fields, one past the limit of 20 lines, before Host is even counted.
  for (int i = 0; i < 21; ++i) manyFields += "X-" + std::to_string(i) + ": v\r\n";
  const TCase cases[] = {
      {"long field", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(5000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"many fields", "GET / HTTP/1.1\r\nHost: x\r\n" + manyFields + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"declared body", "PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\n\r\n" + std::string(1001, 'b'),
       "HTTP/1.1 413 Payload Too Large"},
      {"chunked body", "PUT / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'c') + "\r\n1\r\nd\r\n0\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large"},
      {"malformed request line", "GET/HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"blank in the method", "GE T / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"other version", "GET / HTTP/3.0\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawSocket socket(server.Port());
    socket.Send(c.Bytes);
    const std::string answer = socket.Receive(5s);
    EXPECT_EQ(answer.rfind(std::string(c.StatusLine) + "\r\n", 0), 0u) << answer.substr(0, 200);
    // Each refusal closes the connection, so no later bytes are read as a request.
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(socket.Closed);
  }
  // curl sees the 413 of a large upload instead of a broken connection.
  TTestTempDir dir;
  // 200,000 bytes sent with "-T" to a server that refuses anything past 1000; curl must report the
  // server's 413 rather than a broken connection.
  TTestTempDir::WriteBytes(dir.File("upload.bin"), std::string(200000, 'u'));
  const auto result = vxTest::RunProgram({"/usr/bin/curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "-T",
                                          dir.File("upload.bin"), server.Url("/upload")});
  EXPECT_EQ(result.Output, "413");
}

// A request whose length could be read two ways is refused and its
// connection closed, so that a request hidden in its body never runs.
TEST(HttpServer, AmbiguousFramingIsRefusedAndTheConnectionClosed) {
  struct TCase {
    const char* Name;
    std::string Head;
    const char* StatusLine;
  };
  std::mutex lock;
  std::vector<std::string> served;
  TRunningServer server(Loopback(), [&](const THttpServerRequest& request, THttpServerResponse& response) {
    const std::lock_guard guard(lock);
    served.push_back(request.Path);
    response.Body = "served " + request.Path;
  });
  // Sent after each head; if the server took a different length than the client meant, it would
  // serve /hidden as a second request.
  const std::string hidden = "GET /hidden HTTP/1.1\r\nHost: x\r\n\r\n";
  const auto Chunked = [](const std::string& body) {
    return "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + body;
  };
  // A header of 65,667 bytes (the limit is 65,536) with a folded
  // Transfer-Encoding line: at byte 65,653, or early.
  const std::string fold = "Transfer-Encoding:\r\n chunked\r\n";
  // 31 is the request line plus Host, 7 is "X-Pad: ", 2 is the pad's CR LF, fold.size() is 30 and
  // 2 is the blank line; the filler is therefore 65,595 bytes and the whole header 65,667.
  const std::string pad = "X-Pad: " + std::string(65667 - 31 - 7 - 2 - fold.size() - 2, 'p') + "\r\n";
  // Almost every ambiguity gives 400. An unknown coding before chunked gives 501. A fold placed
  // after the size limit gives 431, because the limit is met before the fold is seen; placed
  // early, the fold is refused first.
  const TCase cases[] = {
      {"coding that only ends like chunked", "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"chunked not last", "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"gzip alone with a zero length",
       "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"gzip alone", "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"empty coding list", "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: \r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"chunked twice", "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, chunked\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"chunked with a length after it",
       "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"chunked with a length before it",
       "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"chunked in HTTP/1.0", "POST /outer HTTP/1.0\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"an unknown coding before chunked",
       "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 501 Not Implemented"},
      {"two lengths that differ", "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 34\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a length list that differs", "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length: 0, 34\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a signed length", "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length: +0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a hex length", "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length: 0x0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a blank before the colon", "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length : 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a folded length", "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n 34\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a folded field", "POST /outer HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n\t2\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a blank line start before the first field", "POST /outer HTTP/1.1\r\n Content-Length: 34\r\nHost: x\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"bare line feeds", "POST /outer HTTP/1.1\nHost: x\nContent-Length: 0\n\n", "HTTP/1.1 400 Bad Request"},
      {"a bare line feed inside", "POST /outer HTTP/1.1\r\nHost: x\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a bare carriage return inside", "POST /outer HTTP/1.1\r\nHost: x\rContent-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a chunk size past 64 bits",
       "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a chunk size ended by a bare line feed",
       "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a folded Transfer-Encoding early in a header past the limit", "POST /outer HTTP/1.1\r\nHost: x\r\n" + fold + pad + "\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a folded Transfer-Encoding late in a header past the limit", "POST /outer HTTP/1.1\r\nHost: x\r\n" + pad + fold + "\r\n0\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a bare line feed in a quoted chunk extension", Chunked("0;a=\"x\ny\"\r\n\r\n"), "HTTP/1.1 400 Bad Request"},
      {"a zero byte in a quoted chunk extension", Chunked(std::string("0;a=\"x\0y\"\r\n\r\n", 13)),
       "HTTP/1.1 400 Bad Request"},
      {"a 0x01 in a quoted chunk extension", Chunked("0;a=\"x\x01y\"\r\n\r\n"), "HTTP/1.1 400 Bad Request"},
      {"a DEL in a quoted chunk extension", Chunked("0;a=\"x\x7fy\"\r\n\r\n"), "HTTP/1.1 400 Bad Request"},
      {"an open quoted chunk extension", Chunked("1;a=\"x\r\nz\r\n0\r\n\r\n"), "HTTP/1.1 400 Bad Request"},
      {"a folded trailer", Chunked("0\r\nX-T: 1\r\n 2\r\n\r\n"), "HTTP/1.1 400 Bad Request"},
      {"no Host in HTTP/1.1", "POST /outer HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"two Host fields", "POST /outer HTTP/1.1\r\nHost: x\r\nHost: y\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a bare CR before the request line's end", "POST /outer HTTP/1.1\r\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a fragment in the target", "POST /outer?x=1#frag HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a fragment before an absolute target's path", "POST http://x#y/outer HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"user information in an absolute target", "POST http://x@y/outer HTTP/1.1\r\nHost: y\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"a target of no form", "POST outer HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  // served is cleared under the lock before each case, so any request the server lets through
  // shows up in the check below.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      const std::lock_guard guard(lock);
      served.clear();
    }
    TRawSocket socket(server.Port());
    // Head and hidden request in one write, so the hidden bytes are already buffered when the head
    // is judged.
    socket.Send(c.Head + hidden);
    const std::string answer = socket.Receive(5s);
    EXPECT_EQ(answer.rfind(std::string(c.StatusLine) + "\r\n", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer.substr(0, 200);
    // Searching from position 1 skips the first status line; a second "HTTP/1.1" would mean a
    // second answer.
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << "a second answer: " << answer;
    EXPECT_TRUE(socket.Closed);
    const std::lock_guard guard(lock);
    // Neither /outer nor /hidden reached the handler.
    EXPECT_TRUE(served.empty()) << served.front();
  }
  // Sound framings of the same kinds are served, one request after the other.
  const std::string sound[] = {
      "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
      "POST /outer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ,chunked\r\n\r\n0\r\n\r\n",
      "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length: 3, 3\r\n\r\nabc",
      "POST /outer HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n",
  };
  // A capitalised coding, an empty list element before chunked, a list of equal lengths and two
  // equal length fields are all accepted.
  for (const std::string& head : sound) {
    SCOPED_TRACE(head);
    {
      const std::lock_guard guard(lock);
      served.clear();
    }
    TRawSocket socket(server.Port());
    socket.Send(head + hidden);
    // Waits until the hidden request's body arrives: both requests run, one after the other.
    const std::string answer = socket.Receive(5s, "served /hidden");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    const std::lock_guard guard(lock);
    EXPECT_EQ(served, (std::vector<std::string>{"/outer", "/hidden"}));
  }
}

// Chunked framing that never ends is answered once it passes a limit, and
// the connection closed: the server's memory does not grow with it.
TEST(HttpServer, EndlessChunkedFramingIsAnsweredAndClosed) {
  struct TCase {
    const char* Name;
    std::string Start;
    std::string Filler;
    const char* StatusLine;
  };
  // Endless trailers count against the header limit (431); an endless extension or size counts
  // against the body limit (413).
  const TCase cases[] = {
      {"trailer lines", "3\r\nabc\r\n0\r\n", "X-T: 1\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a trailer value", "0\r\nX-T: ", "aaaaaaaa", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"an extension", "3;e=", "aaaaaaaa", "HTTP/1.1 413 Payload Too Large"},
      {"a quoted extension", "1;a=\"", "aaaaaaaa", "HTTP/1.1 413 Payload Too Large"},
      {"a size of zeros", "", "00000000", "HTTP/1.1 413 Payload Too Large"},
  };
  TRunningServer server(Loopback());
  std::string block;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    block.clear();
    while (block.size() < 64 * 1024) block += c.Filler;
    TRawSocket socket(server.Port());
    socket.Send("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + c.Start);
    std::string answer;
    size_t sent = 0;
    // Far more than any limit; the answer comes long before.
    while (sent < (64u << 20) && answer.empty() && socket.Send(block)) {
      sent += block.size();
      // A 1 ms look for an answer after each block keeps the loop sending without waiting long.
      answer = socket.Receive(1ms, "\r\n\r\n");
    }
    // Collects the rest of the answer until the close.
    answer += socket.Receive(5s);
    EXPECT_EQ(answer.rfind(std::string(c.StatusLine) + "\r\n", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(socket.Closed);
    // Refused within the limits (and the drain after the answer).
    EXPECT_LT(sent, 8u << 20);
  }
}

// The header limit holds at its byte when the header comes in one piece:
// with a limit of 256 bytes, a header of 256 is served, of 257 to 272
// refused.
TEST(HttpServer, HeaderLimitHoldsAtItsByte) {
  THttpServerOptions options = Loopback();
  options.MaxHeaderBytes = 256;
  TRunningServer server(options);
  // The start is 32 bytes, and the "\r\n\r\n" end is 4, so size 256 gets 220 pad bytes and the
  // header is exactly 256 long.
  const std::string start = "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: ";
  for (size_t size = 250; size <= 272; ++size) {
    SCOPED_TRACE(size);
    TRawSocket socket(server.Port());
    socket.Send(start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n");
    // A 207 from Describe carries "tls=" near the end of its body; a 431 has no such text.
    const std::string answer = socket.Receive(5s, "tls=");
    // 256 bytes and below are served, and each byte past it is refused.
    EXPECT_EQ(answer.rfind(size <= 256 ? "HTTP/1.1 207 " : "HTTP/1.1 431 ", 0), 0u) << answer.substr(0, 200);
  }
}

// An absolute-form target reaches the handler with its path and query, and
// its host is the request's, whatever the Host field said.
TEST(HttpServer, AbsoluteFormTargetGivesThePath) {
  TRunningServer server(Loopback(), [](const THttpServerRequest& request, THttpServerResponse& response) {
    // 200 only when the path was taken out of the absolute target; the body shows path, query,
    // request host and Host field.
    response.StatusCode = request.Path == "/api/status/200" ? 200 : 500;
    response.Body = request.Path + "|" + request.Query + "|" + request.Host + "|" + request.Header("Host") + "|";
  });
  TRawSocket socket(server.Port());
  // The Host field says "elsewhere" while the target names "host".
  socket.Send("GET http://host/api/status/200?x=1 HTTP/1.1\r\nHost: elsewhere\r\n\r\n");
  const std::string answer = socket.Receive(5s, "x=1|host|host|");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  // The Host field the handler sees is replaced as well, not just request.Host.
  EXPECT_NE(answer.find("\r\n\r\n/api/status/200|x=1|host|host|"), std::string::npos) << answer;
}

TEST(HttpServer, TlsGarbageAndPlainTextOnTheTlsPortEndOnlyThatConnection) {
  THttpServerOptions options = Loopback();
  options.Tls = ServerTls();
  // A 2000 ms header time-out bounds how long a silent TLS connection is kept.
  options.HeaderTimeoutMs = 2000;
  TRunningServer server(options);
  {
    TRawSocket garbage(server.Port());
    // The length 26 is passed explicitly because the bytes hold a zero, at which a C string would
    // end.
    garbage.Send(std::string("\x16\x03\x01\x00\x05garbagegarbagegarbage", 26));
    EXPECT_TRUE(garbage.ClosedWithin(3s));
  }
  {
    TRawSocket plain(server.Port());
    // Plain HTTP sent to the TLS port ends only this connection.
    plain.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(plain.ClosedWithin(3s));
  }
  {
    // A handshake begun and never finished.
    TRawSocket silent(server.Port());
    // Nothing is sent; the connection must still close within 4 s, with the header time-out at
    // 2000 ms.
    EXPECT_TRUE(silent.ClosedWithin(4s));
  }
  THttpClientOptions clientOptions;
  clientOptions.Tls = ClientTlsTrustingTheTestAuthority();
  THttpClient client(clientOptions);
  THttpClientRequest request;
  request.Url = server.Url("/after", true);
  // A proper TLS client is still served after the three bad connections.
  EXPECT_EQ(client.Perform(request).StatusCode, 207);
}

// Whether the server's end of the IPv4 connection from ClientPort to
// ServerPort is still established, as the kernel's socket table says.
bool ServerSideEstablished(uint16_t ServerPort, uint16_t ClientPort) {
  // The pair of ports identifies one connection in the kernel's table; any state other than
  // established counts as no longer established.
  return vxTest::TcpSocketState(ServerPort, ClientPort) == vxTest::TcpEstablished;
}

// Clients that go away or stop reading end only their own connection; the
// body is sent from memory or from a file (which goes out through the
// kernel's sendfile, whose broken pipe must not signal the process).
class ClientsGoingAway : public ::testing::TestWithParam<bool> {};

TEST_P(ClientsGoingAway, MidResponse) {
  const bool fromFile = GetParam();
  // 32 MiB, so the answer cannot be finished while the client does not read.
  const std::string big(32 * 1024 * 1024, 'z');
  TTestTempDir dir;
  if (fromFile) TTestTempDir::WriteBytes(dir.File("big.bin"), big);
  THttpServerOptions options = Loopback();
  // A write that makes no progress for 500 ms ends the connection.
  options.WriteTimeoutMs = 500;
  // Counted on server threads, hence atomic; four requests are expected to have reached the
  // handler by the end.
  std::atomic<int> served{0};
  TRunningServer server(options, [&](const THttpServerRequest& request, THttpServerResponse& response) {
    ++served;
    if (request.Path != "/big")
      response.Body = "small";
    else if (fromFile)
      response.SetBodyFile(dir.File("big.bin"));
    else
      response.Body = big;
  });
  {
    // Reads a little, then resets the connection (the deadline only guards
    // against a server that sends nothing).
    TRawSocket reader(server.Port());
    reader.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
    // Some body bytes must arrive before the reset, so the reset lands mid-response.
    EXPECT_FALSE(reader.Receive(30s, "zzzz").empty());
    reader.Reset();
  }
  {
    // Never reads: the write time-out ends the connection. The client reads
    // only once the server's side has left the established state, so a
    // slow machine cannot make the client's reading rescue the connection;
    // the long deadlines only guard against a server that never gives up.
    TRawSocket sleeper(server.Port());
    sleeper.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    // Polls every 20 ms for up to 60 s, until the server's side leaves the established state.
    while (ServerSideEstablished(server.Port(), sleeper.LocalPort()) && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(ServerSideEstablished(server.Port(), sleeper.LocalPort()));
    // Reads what is left only after that, then expects the connection to be closed.
    sleeper.Receive(60s);
    EXPECT_TRUE(sleeper.Closed);
  }
  // Our client giving up in its sink.
  THttpClient client;
  THttpClientRequest request;
  request.Url = server.Url("/big");
  // The sink throws on the first body piece, and Perform passes the exception on to the test.
  request.BodySink = [](std::string_view) { throw std::runtime_error("enough"); };
  EXPECT_THROW(client.Perform(request), std::runtime_error);
  // A new client, so this request does not depend on the state of the one that threw.
  THttpClient fresh;
  THttpClientRequest small;
  small.Url = server.Url("/small");
  EXPECT_EQ(fresh.Perform(small).Body, "small");
  // The reader, the sleeper, the client that threw and the small request: four calls in all.
  EXPECT_EQ(served.load(), 4);
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, ClientsGoingAway, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(HttpServer, MaxConnectionsClosesTheExtraOnes) {
  THttpServerOptions options = Loopback();
  // One connection at a time; a second arriving while the first is open is closed.
  options.MaxConnections = 1;
  TRunningServer server(options);
  TRawSocket first(server.Port());
  first.Send("GET /one HTTP/1.1\r\nHost: x\r\n\r\n");
  // The first connection is served in full and stays open.
  EXPECT_NE(first.Receive(3s, "tls=no").find("207 Our Own Phrase"), std::string::npos);
  TRawSocket second(server.Port());
  // While the first is open, the second is closed without an answer.
  EXPECT_TRUE(second.ClosedWithin(3s));
  first.Close();
  // Once the first has gone, a new one is served.
  for (int i = 0; i < 50; ++i) {
    TRawSocket third(server.Port());
    third.Send("GET /three HTTP/1.1\r\nHost: x\r\n\r\n");
    if (third.Receive(1s, "tls=no").find("207") != std::string::npos) return;
  }
  FAIL() << "no connection served after the first went";
}

// ---- stopping ----

TEST(HttpServer, StopLetsRunningRequestsFinishAndClosesIdleOnes) {
  THttpServerOptions options = Loopback();
  options.TerminateWaitTime = 5000;
  // set_value may run only once, so just one request may reach this handler; the idle socket sends
  // nothing.
  std::promise<void> entered;
  TRunningServer server(options, [&](const THttpServerRequest&, THttpServerResponse& response) {
    entered.set_value();
    std::this_thread::sleep_for(500ms);
    response.Body = "finished";
  });
  // Opened before Stop and never used: the idle connection that Stop must close.
  TRawSocket idle(server.Port());
  auto pending = std::async(std::launch::async, [&] {
    THttpClient client;
    THttpClientRequest request;
    request.Url = server.Url("/slow");
    return client.Perform(request);
  });
  // Stop is called only once the handler is running, so a request is in progress.
  entered.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  server.Server.Stop();
  // Stop returns well within the 5000 wait, once the running request no longer needs it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  const THttpClientResponse response = pending.get();
  EXPECT_EQ(response.Body, "finished");
  // The finished answer carries "Connection: close", so the client does not reuse the connection.
  EXPECT_EQ(response.Header("Connection"), "close");
  EXPECT_TRUE(idle.ClosedWithin(1s));
  EXPECT_FALSE(server.Server.Active());
  // And it starts again.
  server.Server.Start();
  EXPECT_TRUE(server.Server.Active());
}

TEST(HttpServer, StopCutsWhatOutlastsTheWait) {
  THttpServerOptions options = Loopback();
  // A wait of 200 against a handler that sleeps 1500 ms, so the request outlasts it.
  options.TerminateWaitTime = 200;
  std::promise<void> entered;
  TRunningServer server(options, [&](const THttpServerRequest&, THttpServerResponse& response) {
    entered.set_value();
    std::this_thread::sleep_for(1500ms);
    response.Body = "too late";
  });
  TRawSocket client(server.Port());
  client.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  entered.get_future().wait();
  const auto start = std::chrono::steady_clock::now();
  server.Server.Stop();
  // Stop waits for the handler to return, but its answer is not sent.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  // The handler's late body never reaches the client, which finds the connection closed.
  EXPECT_EQ(client.Receive(2s).find("too late"), std::string::npos);
  EXPECT_TRUE(client.Closed);
}

}  // namespace
