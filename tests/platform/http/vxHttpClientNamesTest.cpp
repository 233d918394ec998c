// The HTTP client's name lookups: against a name server that never answers
// (in a network and mount namespace of the test's own; skipped without
// root) a lookup counts against ConnectTimeout and TotalTimeout, also for
// the host a redirect sends to and for the proxy's name, and the client
// works afterwards; names of a hosts file, "localhost" and addresses
// written as such need no name server, and the Host field and the TLS
// checks name the host the URL names. Of a host's addresses, those that
// never answer leave time for the next.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <iostream>
#include <memory>

#include "configstore/vxRawHttpPeer.h"
#include "platform/http/vxHttpClient.h"
#include "platform/http/vxHttpServer.h"
#include "platform/net/vxHostLookup.h"
#include "support/vxCLocaleGuard.h"
#include "support/vxHostNamespace.h"
#include "support/vxHttpTestPeer.h"
#include "support/vxScopedEnv.h"
#include "support/vxSilentListener.h"
#include "support/vxTestCertificates.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// What a transfer came to, as one line: the body, or the error's text
// after "GET <url>: ", and " (late)" when it took longer than 8 s (the
// time-outs are at most 1.5 s, far below, and the resolver would wait 20 s).
std::string Outcome(THttpClient& Client, const std::string& Url) {
  THttpClientRequest request;
  request.Url = Url;
  const auto start = TClock::now();
  std::string outcome;
  try {
    outcome = Client.Perform(request).Body;
  } catch (const EHttpClientError& e) {
    const std::string text = e.what();
    outcome = text.substr(text.find(": ") + 2);
  }
  if (TClock::now() - start > 8s) outcome += " (late)";
  return outcome + "\n";
}

TEST(HttpClientNames, ANameServerThatNeverAnswersHoldsNoTransferBeyondItsTimeOuts) {
  const vxTest::TChildOutput output = vxTest::WithSilentNameServer(20, [] {
    // A peer of the namespace's own: "/moved" sends to a name never
    // answered, anything else answers with the Host field it got.
    THttpServerOptions serverOptions;
    serverOptions.Bindings = {{"127.0.0.1", Id_IPv4, 0}, {"::1", Id_IPv6, 0}};
    THttpServer server(serverOptions);
    server.SetHandler([](const THttpServerRequest& request, THttpServerResponse& response) {
      if (request.Path == "/moved") {
        response.StatusCode = 307;
        response.Headers = {{"Location", "http://vx-stumm.test/"}};
        return;
      }
      response.Body = "host " + request.Header("Host");
    });
    server.Start();
    const std::string port = std::to_string(server.BoundBindings().at(0).Port);
    std::string report;

    THttpClientOptions options;
    options.ConnectTimeout = 1000;
    options.HandleRedirects = true;
    THttpClient client(options);
    report += Outcome(client, "http://vx-stumm.test/");
    report += Outcome(client, "http://127.0.0.1:" + port + "/moved");
    // The same client goes on: a name of the hosts file, localhost, and
    // addresses written as such.
    report += Outcome(client, "http://vx-peer.test:" + port + "/");
    report += Outcome(client, "http://localhost:" + port + "/");
    report += Outcome(client, "http://[::1]:" + port + "/");

    options.ConnectTimeout = 3000;
    options.TotalTimeout = 1500;
    THttpClient bounded(options);
    report += Outcome(bounded, "http://vx-stumm.test/");

    options.TotalTimeout = 0;
    options.ConnectTimeout = 1000;
    options.ProxyFromEnvironment = true;
    THttpClient proxied(options);
    const vxTest::TScopedEnv proxy("http_proxy", "http://vx-proxy.test:3128");
    const vxTest::TScopedEnv noProxy("no_proxy", "vx-peer.test");
    report += Outcome(proxied, "http://vx-far.test/");
    report += Outcome(proxied, "http://vx-peer.test:" + port + "/");
    for (size_t at; (at = report.find(":" + port)) != std::string::npos;) report.replace(at + 1, port.size(), "PORT");
    return report;
  }, "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 vx-peer.test\n");
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text,
            "time-out resolving host 'vx-stumm.test'\n"
            "time-out resolving host 'vx-stumm.test'\n"
            "host vx-peer.test:PORT\n"
            "host localhost:PORT\n"
            "host [::1]:PORT\n"
            "not done within 1500 ms\n"
            "time-out resolving host 'vx-proxy.test'\n"
            "host vx-peer.test:PORT\n");
}

// The TLS checks name the URL's host, not the address it was found at: a
// certificate for "wrong.example" serves https://wrong.example (a name of
// the test's own hosts file) and fails https://localhost; the one for
// localhost serves https://localhost.
TEST(HttpClientNames, TlsChecksNameTheUrlsHost) {
  const vxTest::THttpTestPeer wrongName(true, "wrongname");
  const vxTest::THttpTestPeer server(true, "server");
  const vxTest::TChildOutput output = vxTest::WithHostsFile("vxnames", "127.0.0.1 localhost\n127.0.0.1 wrong.example\n",
                                                            [&] {
    TTlsSettings tls;
    tls.RootCertFile = vxTest::TTestCertificates::Get().File("ca.pem");
    tls.VerifyMode = {sslvrfPeer};
    THttpClientOptions options;
    options.Tls = tls;
    THttpClient client(options);
    std::string report;
    const auto outcome = [&](const std::string& url) {
      THttpClientRequest request;
      request.Url = url + "/status/200";
      try {
        return client.Perform(request).Body + "\n";
      } catch (const EHttpClientError& e) {
        return "cause " + std::to_string(static_cast<int>(e.Cause)) + "\n";
      }
    };
    report += outcome("https://wrong.example:" + std::to_string(wrongName.Port()));
    report += outcome("https://localhost:" + std::to_string(wrongName.Port()));
    report += outcome("https://localhost:" + std::to_string(server.Port()));
    return report;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.Text, "status 200\ncause " + std::to_string(static_cast<int>(EHttpClientError::TCause::CertificateName)) +
                             "\nstatus 200\n");
}

// An international host name goes to its ASCII form (IDNA 2008), in the C
// locale a host program keeps, also where a redirect sends: bücher.test and
// faß.test are names of the test's own hosts file only in that form.
TEST(HttpClientNames, InternationalNamesGoToTheirAsciiForm) {
  THttpServer server;
  server.SetHandler([](const THttpServerRequest& request, THttpServerResponse& response) {
    if (request.Path == "/moved") {
      response.StatusCode = 302;
      response.Headers = {{"Location", "//fa\xC3\x9F.test:" + std::to_string(request.LocalPort) + "/there"}};
      return;
    }
    response.Body = request.Header("Host") + " " + request.Target;
  });
  server.Start();
  const std::string port = std::to_string(server.BoundBindings().at(0).Port);
  const vxTest::TChildOutput output = vxTest::WithHostsFile(
      "vxnames", "127.0.0.1 localhost\n127.0.0.1 xn--bcher-kva.test xn--fa-hia.test\n", [&] {
        const TCLocaleGuard locale("C");
        THttpClientOptions options;
        options.HandleRedirects = true;
        THttpClient client(options);
        std::string report;
        for (const std::string host : {"b\xC3\xBC" "cher.test", "fa\xC3\x9F.test", "B\xC3\x9C" "CHER.test"}) {
          report += Outcome(client, "http://" + host + ":" + port + "/p");
          report += Outcome(client, "http://" + host + ":" + port + "/moved");
        }
        report += Outcome(client, "http://\xFF.test:" + port + "/");
        for (size_t at; (at = report.find(":" + port)) != std::string::npos;) report.replace(at + 1, port.size(), "PORT");
        return report;
      });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.Text,
            "xn--bcher-kva.test:PORT /p\n"
            "xn--fa-hia.test:PORT /there\n"
            "xn--fa-hia.test:PORT /p\n"
            "xn--fa-hia.test:PORT /there\n"
            "xn--bcher-kva.test:PORT /p\n"
            "xn--fa-hia.test:PORT /there\n"
            "the host name '\xFF.test' is no valid international name\n");
}

// A name whose addresses but the last never answer: the client begins an
// attempt at the next address a quarter of a second after the one before,
// so the last is reached within the connect time-out: the second of two
// with ConnectTimeout 1000, the fifth of five with the default 5000.
TEST(HttpClientNames, SilentAddressesLeaveTimeForTheNext) {
  std::vector<vxTest::TDnsRecord> records;
  for (const std::string last : {"2", "3"}) records.push_back({"vx-two.test", AF_INET, "127.0.0." + last});
  for (const std::string last : {"2", "3", "4", "5", "6"}) records.push_back({"vx-five.test", AF_INET, "127.0.0." + last});
  const vxTest::TChildOutput output = vxTest::WithNameServer(records, [] {
    std::string report;
    for (const auto& [name, connectTimeout] : {std::pair<std::string, int32_t>{"vx-two.test", 1000}, {"vx-five.test", 0}}) {
      // The order the client tries them in: the lookup's.
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      std::vector<vxHostLookup::TAddress> addresses;
      vxHostLookup::Lookup(name, "", hints, TClock::now() + 5s, addresses);
      std::vector<std::string> texts;
      for (const vxHostLookup::TAddress& a : addresses) {
        char text[INET_ADDRSTRLEN] = {};
        texts.push_back(inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a.Address).sin_addr, text, sizeof text));
      }
      if (texts.size() < 2) return "no addresses for " + name;
      THttpServerOptions serverOptions;
      serverOptions.Bindings = {{texts.back(), Id_IPv4, 0}};
      THttpServer server(serverOptions);
      server.SetHandler([](const THttpServerRequest&, THttpServerResponse& response) { response.Body = "served"; });
      server.Start();
      const uint16_t port = server.BoundBindings().at(0).Port;
      std::vector<std::unique_ptr<vxTest::TSilentListener>> silent;
      for (size_t i = 0; i + 1 < texts.size(); ++i) {
        silent.push_back(std::make_unique<vxTest::TSilentListener>(texts[i], port));
        if (!silent.back()->Valid()) return std::string("skip");
      }
      THttpClientOptions options;
      options.ConnectTimeout = connectTimeout;
      THttpClient client(options);
      const auto start = TClock::now();
      report += name + " " + Outcome(client, "http://" + name + ":" + std::to_string(port) + "/");
      std::cerr << name << " took "
                << std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count() << " ms\n";
    }
    return report;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "vx-two.test served\nvx-five.test served\n");
}

// A client with a local address (or a name of one) or port binds each
// attempt before its connect and tries the host's addresses in turn all
// the same: only those of the local address's family, a silent first one left for the next
// within ConnectTimeout. (Fixed ports: the network is the test's own.)
TEST(HttpClientNames, BoundConnectionsTryEachAddressOfTheirFamily) {
  const vxTest::TChildOutput output = vxTest::WithNameServer(
      {{"vx-both.test", AF_INET6, "::1"},
       {"vx-both.test", AF_INET, "127.0.0.1"},
       {"vx-two.test", AF_INET, "127.0.0.2"},
       {"vx-two.test", AF_INET, "127.0.0.3"},
       {"vx-here.test", AF_INET, "127.0.0.1"}},
      [] {
        constexpr uint16_t port = 8080;
        THttpServerOptions serverOptions;
        serverOptions.Bindings = {{"127.0.0.1", Id_IPv4, port}, {"::1", Id_IPv6, port}, {"127.0.0.3", Id_IPv4, port}};
        THttpServer server(serverOptions);
        server.SetHandler([](const THttpServerRequest& request, THttpServerResponse& response) {
          response.Body = "from " + request.PeerAddress + " " + std::to_string(request.PeerPort);
        });
        server.Start();
        const vxTest::TSilentListener silent("127.0.0.2", port);
        if (!silent.Valid()) return std::string("skip");
        struct TCase {
          std::string Name, BoundIP;
          uint16_t BoundPort, BoundPortMin, BoundPortMax;
        };
        std::string report;
        for (const TCase& c : {TCase{"vx-both.test", "127.0.0.1", 0, 0, 0}, TCase{"vx-both.test", "::1", 0, 0, 0},
                               TCase{"vx-two.test", "", 40000, 0, 0}, TCase{"vx-two.test", "127.0.0.1", 0, 40100, 40101},
                               TCase{"vx-both.test", "vx-here.test", 0, 0, 0}}) {
          THttpClientOptions options;
          options.ConnectTimeout = 1000;
          options.BoundIP = c.BoundIP;
          options.BoundPort = c.BoundPort;
          options.BoundPortMin = c.BoundPortMin;
          options.BoundPortMax = c.BoundPortMax;
          THttpClient client(options);
          std::string outcome = Outcome(client, "http://" + c.Name + ":" + std::to_string(port) + "/");
          // The port counts only where one was asked for.
          if (c.BoundPort == 0 && c.BoundPortMin == 0 && outcome.starts_with("from "))
            outcome = outcome.substr(0, outcome.rfind(' ')) + "\n";
          report += c.Name + " bound to " + (c.BoundIP.empty() ? "*" : c.BoundIP) + ": " + outcome;
        }
        return report;
      });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  // (The silent first address holds the range's first port.)
  EXPECT_EQ(output.Text,
            "vx-both.test bound to 127.0.0.1: from 127.0.0.1\n"
            "vx-both.test bound to ::1: from ::1\n"
            "vx-two.test bound to *: from 127.0.0.1 40000\n"
            "vx-two.test bound to 127.0.0.1: from 127.0.0.1 40101\n"
            "vx-both.test bound to vx-here.test: from 127.0.0.1\n");
}

}  // namespace

// A BoundIP name with addresses of both families binds each attempt to
// the one of its peer's family, so a peer of either family is reached; a
// BoundIP name never answered ends at the connect time-out as a peer's
// name does.
TEST(HttpClientNames, ABoundNameOfBothFamiliesReachesPeersOfEither) {
  const vxTest::TChildOutput output = vxTest::WithSilentNameServer(20, [] {
    THttpServerOptions v4Options, v6Options;
    v4Options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
    v6Options.Bindings = {{"::1", Id_IPv6, 0}};
    THttpServer v4(v4Options), v6(v6Options);
    for (THttpServer* server : {&v4, &v6}) {
      server->SetHandler([](const THttpServerRequest& request, THttpServerResponse& response) {
        response.Body = "from " + request.PeerAddress;
      });
      server->Start();
    }
    const std::string v4Port = std::to_string(v4.BoundBindings().at(0).Port);
    const std::string v6Port = std::to_string(v6.BoundBindings().at(0).Port);
    std::string report;
    for (const auto& [boundIP, url] : {std::pair<std::string, std::string>{"localhost", "http://127.0.0.1:" + v4Port + "/"},
                                       {"localhost", "http://[::1]:" + v6Port + "/"},
                                       {"localhost", "http://localhost:" + v4Port + "/"},
                                       {"localhost", "http://localhost:" + v6Port + "/"},
                                       {"vx-stumm.test", "http://127.0.0.1:" + v4Port + "/"}}) {
      THttpClientOptions options;
      options.ConnectTimeout = 1000;
      options.BoundIP = boundIP;
      THttpClient client(options);
      report += Outcome(client, url);
    }
    return report;
  }, "127.0.0.1 localhost\n::1 localhost\n");
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text,
            "from 127.0.0.1\n"
            "from ::1\n"
            "from 127.0.0.1\n"
            "from ::1\n"
            "time-out resolving host 'vx-stumm.test'\n");
}
