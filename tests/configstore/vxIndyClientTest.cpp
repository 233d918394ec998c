// The client transfers of TvxIndy through the process's class factory,
// against our own server, Python's http.server (plain and over TLS) and a
// raw socket that keeps the exact request bytes: bodies from nothing to
// 200 MiB streamed both ways, the header texts, error statuses, redirects,
// and transfers that fail (time-out, refused, a name that is not found).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "configstore/vxClassFactory.h"
#include "configstore/vxIndy.h"
#include "core/vxMD5.h"
#include "platform/base/vxCodePage.h"
#include "platform/files/vxStream.h"
#include "platform/http/vxHttpServer.h"
#include "support/vxHostNamespace.h"
#include "support/vxHttpTestPeer.h"
#include "support/vxLargeBodyServer.h"
#include "support/vxRaisedMessage.h"
#include "support/vxRunProgram.h"
#include "support/vxScopedEnv.h"
#include "support/vxTcpProbe.h"
#include "support/vxTestCertificates.h"
#include "support/vxTestTempDir.h"
#include "vxRawHttpPeer.h"

namespace {

using vxTest::TTestCertificates;

// The process's factory for one test, trusting the test authority.
class IndyClient : public ::testing::Test {
 protected:
  void SetUp() override {
    vxGlobalClassFactory::Initialize();
    GlobalClassFactory->OnWarning = [](const ustring&) {};
    GlobalClassFactory->HttpClientOptions.Update([](TvxHttpClientOptions& o) {
      o.SSL.RootCertFile = Utf8ToWide(TTestCertificates::Get().File("ca.pem"));
      o.SSL.VerifyMode = {sslvrfPeer};
      o.SSL.VerifyDepth = 4;
      o.SSL.Method = sslvTLSv1_2;
      o.SSL.SSLVersions = {sslvTLSv1_2};
    });
  }
  void TearDown() override { vxGlobalClassFactory::Finalize(); }

  static void SetClientOptions(const std::function<void(TvxHttpClientOptions&)>& Change) {
    GlobalClassFactory->HttpClientOptions.Update(Change);
  }

  TTestTempDir FDir;
  vxTest::TScopedEnv FRegistry{"VARLO_REGISTRY", FDir.File("registry")};
};

// Whether the file holds exactly Size bytes of the pattern.
bool HoldsPattern(const std::string& Path, uint64_t Size) {
  if (std::filesystem::file_size(Path) != Size) return false;
  TFileStream file(Utf8ToWide(Path), fmOpenRead);
  std::string block(1 << 20, '\0');
  uint64_t at = 0;
  for (int64_t n; (n = file.Read(block.data(), static_cast<int64_t>(block.size()))) > 0; at += static_cast<uint64_t>(n))
    for (int64_t i = 0; i < n; ++i)
      if (static_cast<unsigned char>(block[static_cast<size_t>(i)]) != (at + static_cast<uint64_t>(i)) % 256) return false;
  return at == Size;
}

std::string LowerMD5(std::string Md5) {
  for (char& c : Md5)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Md5;
}

// ---- our own server ----

TEST_F(IndyClient, GetFromOurServerWithBothHeaderKinds) {
  THttpServerOptions options;
  options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
  THttpServer server(options);
  server.SetHandler([](const THttpServerRequest& request, THttpServerResponse& response) {
    if (request.Path == "/empty") {
      response.StatusCode = 204;
      return;
    }
    response.AddHeader("Content-Type", "text/plain");
    response.AddHeader("X-Custom", "one");
    response.AddHeader("Cache-Control", "no-store");
    response.Body = request.Method + " " + request.Target;
  });
  server.Start();
  const ustring root = u"http://127.0.0.1:" + Utf8ToWide(std::to_string(server.BoundBindings()[0].Port));

  int32_t code = -1;
  std::string header = "kept";
  EXPECT_EQ(TvxIndy::HTTPGet(root + u"/a?b=1", code, header, vxHHT_Raw), "GET /a?b=1");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(header.find("HTTP/"), std::string::npos) << "the status line is no header line";
  EXPECT_NE(header.find("Content-Type: text/plain\r\nX-Custom: one\r\nCache-Control: no-store\r\n"), std::string::npos)
      << header;
  EXPECT_NE(header.find("Content-Length: 10"), std::string::npos) << header;

  EXPECT_EQ(TvxIndy::HTTPGet(root + u"/a", code, header, vxHHT_Custom), "GET /a");
  EXPECT_EQ(header, "X-Custom: one");

  header = "stays";
  TvxIndy::HTTPGet(root + u"/a", code, header, static_cast<TvxHTTPHeaderType>(7));
  EXPECT_EQ(header, "stays");

  // 204 without a body: empty text, no exception.
  EXPECT_EQ(TvxIndy::HTTPGet(root + u"/empty", code), "");
  EXPECT_EQ(code, 204);
  EXPECT_EQ(TvxIndy::HTTPGet(root + u"/x"), "GET /x");
}

// ---- Python's http.server, plain and over TLS ----

class IndyClientPeers : public IndyClient, public ::testing::WithParamInterface<bool> {};

TEST_P(IndyClientPeers, BodiesBothWaysAndErrorStatuses) {
  const vxTest::THttpTestPeer peer(GetParam());
  const auto url = [&](const std::string& path) { return Utf8ToWide(peer.Url(path)); };
  int32_t code = 0;
  std::string header;

  // String bodies of the three forms.
  for (const std::string& body : {std::string(), std::string("a=1"), std::string(1 << 20, 'x')}) {
    const std::string answer = TvxIndy::HTTPPost(url("/echo"), body, u"application/x-www-form-urlencoded", code);
    EXPECT_EQ(code, 200);
    EXPECT_NE(answer.find("\"method\": \"POST\""), std::string::npos);
    EXPECT_NE(answer.find("\"body_length\": " + std::to_string(body.size())), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"body_md5\": \"" + LowerMD5(TvxMD5::GetMD5FromString(body)) + "\""), std::string::npos);
    EXPECT_NE(TvxIndy::HTTPPut(url("/echo"), body, u"", code).find("\"method\": \"PUT\""), std::string::npos);
  }

  // A stream is sent whole, wherever its position stands.
  TMemoryStream stream;
  stream.WriteBuffer(std::string("streamed"));
  const std::string echoed = TvxIndy::HTTPPut(url("/echo"), stream, u"text/plain", code, header, vxHHT_Raw);
  EXPECT_NE(echoed.find("\"body\": \"streamed\""), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("[\"Content-Type\", \"text/plain\"]"), std::string::npos) << echoed;
  EXPECT_NE(TvxIndy::HTTPPost(url("/echo"), stream, u"", code).find("\"body\": \"streamed\""), std::string::npos);

  // Header kinds: every field, or the custom ones only.
  EXPECT_EQ(TvxIndy::HTTPGet(url("/fields"), code, header, vxHHT_Custom), "fields");
  EXPECT_EQ(header, "X-One: 1\r\nX-Multi: a\r\nX-Multi: b\r\nX-Empty: ");
  TvxIndy::HTTPGet(url("/fields"), code, header, vxHHT_Raw);
  EXPECT_NE(header.find("Server: "), std::string::npos);
  EXPECT_NE(header.find("X-Multi: b\r\nX-Empty: \r\nContent-Length: 6"), std::string::npos) << header;

  // A status outside 2xx raises after the code and the header are set.
  code = 0;
  header.clear();
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxIndy::HTTPGet(url("/status/404"), code, header, vxHHT_Raw); }),
            "HTTP response code 404 - Peer Reason 404");
  EXPECT_EQ(code, 404);
  EXPECT_NE(header.find("Content-Length: 10"), std::string::npos);
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxIndy::HTTPPost(url("/status/500"), "x", u"", code); }),
            "HTTP response code 500 - Peer Reason 500");
  EXPECT_EQ(code, 500);
  EXPECT_EQ(TvxIndy::HTTPGet(url("/status/299"), code), "status 299");

  // Redirects follow the factory's options.
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxIndy::HTTPGet(url("/redirect?to=/fields"), code); }),
            "HTTP response code 302 - Found");
  SetClientOptions([](TvxHttpClientOptions& o) { o.HandleRedirects = true; });
  EXPECT_EQ(TvxIndy::HTTPGet(url("/redirect?to=/fields"), code, header, vxHHT_Custom), "fields");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(header, "X-One: 1\r\nX-Multi: a\r\nX-Multi: b\r\nX-Empty: ") << "the final response's fields only";
}

// 200 MiB each way through streams: the file forms stream (the benchmark
// measures that memory stays flat), and every byte arrives.
TEST_P(IndyClientPeers, LargeBodiesStreamThroughFiles) {
  const vxTest::THttpTestPeer peer(GetParam());
  constexpr uint64_t Size = 200ull << 20;
  int32_t code = 0;
  std::string header;

  const std::string downloaded = FDir.File("down.bin");
  {
    TFileStream file(Utf8ToWide(downloaded), fmCreate);
    EXPECT_TRUE(TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/bytes/" + std::to_string(Size))), file, code, header,
                                 vxHHT_Raw));
  }
  EXPECT_EQ(code, 200);
  EXPECT_TRUE(HoldsPattern(downloaded, Size));

  const std::string answer = [&] {
    TFileStream file(Utf8ToWide(downloaded), fmOpenRead);
    return TvxIndy::HTTPPut(Utf8ToWide(peer.Url("/echo")), file, u"application/octet-stream", code);
  }();
  EXPECT_NE(answer.find("\"body_length\": " + std::to_string(Size)), std::string::npos) << answer;
  EXPECT_NE(answer.find(LowerMD5(TvxMD5::GetMD5FromFile(Utf8ToWide(downloaded), fmOpenRead))), std::string::npos);

  // The file form with no body and a failing status.
  TMemoryStream empty;
  EXPECT_TRUE(TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/bytes/0")), empty, code, header, vxHHT_Raw));
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(vxTest::RaisedMessage(
                [&] { TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/status/503")), empty, code, header, vxHHT_Raw); }),
            "HTTP response code 503 - Peer Reason 503");
  EXPECT_EQ(empty.Size(), 0) << "an error page is no download";
  EXPECT_EQ(code, 503);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, IndyClientPeers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

// ---- the exact request ----

TEST_F(IndyClient, PostSendsExactlyTheContentWithItsType) {
  vxTest::TRawHttpPeer peer("HTTP/1.1 201 Created\r\nContent-Length: 2\r\nX-Peer: raw\r\n\r\nok");
  int32_t code = 0;
  std::string header;
  EXPECT_EQ(TvxIndy::HTTPPost(Utf8ToWide(peer.Url("/form")), "a=1", u"application/x-www-form-urlencoded", code,
                              header, vxHHT_Custom),
            "ok");
  EXPECT_EQ(code, 201);
  EXPECT_EQ(header, "X-Peer: raw");
  const std::string request = peer.Request();
  EXPECT_EQ(request.substr(0, 17), "POST /form HTTP/1");
  EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nContent-Length: 3\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("Expect:"), std::string::npos) << request;
  EXPECT_EQ(request.substr(request.size() - 7), "\r\n\r\na=1");
}

// ---- transfers that fail ----

TEST_F(IndyClient, FailedTransfersRaiseTheClientsErrors) {
  int32_t code = -1;
  std::string header = "old";
  const auto kindOf = [&](const ustring& url) {
    try {
      TvxIndy::HTTPGet(url, code, header, vxHHT_Raw);
    } catch (const EHttpClientError& e) {
      return e.Kind;
    }
    ADD_FAILURE() << "no exception";
    return EHttpClientError::TKind::Protocol;
  };

  // Nobody listens.
  const uint16_t port = vxTest::FreeTcpPort();
  EXPECT_EQ(kindOf(u"http://127.0.0.1:" + Utf8ToWide(std::to_string(port)) + u"/"), EHttpClientError::TKind::Connect);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(header, "");
  // A name the name server does not know.
  const vxTest::TChildOutput unresolved = vxTest::WithNameServer({}, [] {
    try {
      TvxIndy::HTTPGet(u"http://vx-nowhere.test/");
    } catch (const EHttpClientError& e) {
      return std::string(e.Kind == EHttpClientError::TKind::Connect ? "connect" : "other") + " " + e.what();
    }
    return std::string("no error");
  });
  if (unresolved.Text != "skip") {
    EXPECT_EQ(unresolved.Text.rfind("connect GET http://vx-nowhere.test/: cannot resolve host 'vx-nowhere.test': ", 0),
              0u)
        << unresolved.Text;
  }
  // A server that takes the request and never answers.
  SetClientOptions([](TvxHttpClientOptions& o) { o.ReadTimeout = 300; });
  {
    vxTest::TRawHttpPeer silent("");
    EXPECT_EQ(kindOf(Utf8ToWide(silent.Url("/"))), EHttpClientError::TKind::Timeout);
    EXPECT_EQ(code, 0);
  }
  // A TLS server whose certificate the client does not trust.
  SetClientOptions([](TvxHttpClientOptions& o) { o.SSL.RootCertFile = u"/etc/ssl/certs/ca-certificates.crt"; });
  const vxTest::THttpTestPeer tls(true);
  EXPECT_EQ(kindOf(Utf8ToWide(tls.Url("/echo"))), EHttpClientError::TKind::Tls);

  vxGlobalClassFactory::Finalize();
  EXPECT_EQ(vxTest::RaisedMessage([] { TvxIndy::HTTPGet(u"http://127.0.0.1/"); }),
            "no HTTP client can be made: the class factory is not there");
  vxGlobalClassFactory::Initialize();
}

// A memory stream takes a body of announced length in one block made at
// its first piece (no growing copy, no room to spare), after what it held
// already; a body of unknown length grows it geometrically.
TEST_F(IndyClient, AMemoryStreamTakesTheAnnouncedLengthAtOnce) {
  const vxTest::THttpTestPeer peer;
  const struct {
    const char* Path;
    size_t Size;
    bool Announced;
  } cases[] = {{"/bytes/3000001", 3000001, true}, {"/large/200/3000001?chunked", 3000001, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    TMemoryStream memory;
    memory.WriteBuffer(std::string("xyz"));
    int32_t code = 0;
    std::string header;
    ASSERT_TRUE(TvxIndy::HTTPGet(Utf8ToWide(peer.Url(c.Path)), memory, code, header, vxHHT_Raw));
    EXPECT_EQ(memory.Size(), static_cast<int64_t>(c.Size + 3));
    EXPECT_EQ(memory.DataString().substr(0, 5), std::string("xyz\0\1", 5));
    if (c.Announced) {
      EXPECT_EQ(static_cast<size_t>(memory.Capacity()), c.Size + 3);
    }
    EXPECT_LE(static_cast<size_t>(memory.Capacity()), 2 * (c.Size + 3));
  }
}

// A body whose length the response does not give soundly raises in every
// form, however the peer ends: what arrived is not handed back as whole.
TEST_F(IndyClient, ABodyOfNoSoundLengthRaises) {
  const char* answers[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nabc",
      "HTTP/1.1 200 OK\r\nContent-Length: 12345678901234567890123\r\n\r\nabc",
      "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde",
      "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc",
  };
  TTestTempDir dir;
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    const auto raises = [&](const std::function<void(const ustring&)>& Get) {
      vxTest::TRawHttpPeer peer(answer);
      try {
        Get(Utf8ToWide(peer.Url("/")));
        ADD_FAILURE() << "no exception";
      } catch (const EHttpClientError& e) {
        EXPECT_EQ(e.Kind, EHttpClientError::TKind::Protocol) << e.what();
      }
    };
    int32_t code = 0;
    std::string header;
    raises([&](const ustring& url) { TvxIndy::HTTPGet(url, code, header, vxHHT_Raw); });
    EXPECT_EQ(code, 200);
    raises([&](const ustring& url) {
      TMemoryStream memory;
      TvxIndy::HTTPGet(url, memory, code, header, vxHHT_Raw);
    });
    raises([&](const ustring& url) {
      TFileStream file(Utf8ToWide(dir.File("body")), fmCreate);
      TvxIndy::HTTPGet(url, file, code, header, vxHHT_Raw);
    });
  }
}

// Answers cut off after every byte count: each form of HTTPGet hands back
// the body only of a whole answer and raises for every cut before its end,
// a cut inside the head among them; no stream receives a byte of a cut head.
TEST_F(IndyClient, AnAnswerCutAnywhereRaises) {
  TTestTempDir dir;
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Note: a\r\n\r\nhello";
  const size_t headEnd = answer.find("\r\n\r\n") + 4;
  const std::function<std::string(const ustring&)> forms[] = {
      [](const ustring& url) {
        int32_t code = 0;
        std::string header;
        return TvxIndy::HTTPGet(url, code, header, vxHHT_Raw);
      },
      [](const ustring& url) {
        TMemoryStream memory;
        int32_t code = 0;
        std::string header;
        const bool done = TvxIndy::HTTPGet(url, memory, code, header, vxHHT_Raw);
        EXPECT_TRUE(done);
        return memory.DataString();
      },
      [&dir](const ustring& url) {
        const ustring path = Utf8ToWide(dir.File("body"));
        {
          TFileStream file(path, fmCreate);
          int32_t code = 0;
          std::string header;
          EXPECT_TRUE(TvxIndy::HTTPGet(url, file, code, header, vxHHT_Raw));
        }
        TFileStream file(path, fmOpenRead);
        return file.ReadToEnd();
      },
  };
  for (size_t form = 0; form < std::size(forms); ++form) {
    vxTest::ForEveryCut(answer, [&](const std::string& url, size_t cut) {
      SCOPED_TRACE(answer.substr(0, cut) + "| form " + std::to_string(form));
      std::string body = "(raised)";
      try {
        body = forms[form](Utf8ToWide(url));
      } catch (const EHttpClientError& e) {
        EXPECT_LT(cut, answer.size()) << e.what();
      }
      if (cut == answer.size()) {
        EXPECT_EQ(body, "hello");
      } else {
        EXPECT_EQ(body, "(raised)");
      }
      if (form == 2 && cut < headEnd) {
        EXPECT_EQ(std::filesystem::file_size(dir.File("body")), 0u);
      }
    });
  }
}

// A stream that runs short while it is sent (another program cuts its file)
// ends the transfer at once with an error instead of a wait for an answer
// that cannot come; the interim "100 Continue" the server sent is no
// response code.
class TFileCutAtFirstRead : public TFileStream {
 public:
  TFileCutAtFirstRead(const std::string& Path, uint64_t CutTo)
      : TFileStream(Utf8ToWide(Path), fmOpenRead), FPath(Path), FCutTo(CutTo) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    if (!FCut) {
      FCut = true;
      EXPECT_EQ(vxTest::RunProgram({"/usr/bin/truncate", "-s", std::to_string(FCutTo), FPath}).ExitStatus, 0);
    }
    return TFileStream::Read(Buffer, Count);
  }

 private:
  std::string FPath;
  uint64_t FCutTo;
  bool FCut = false;
};

TEST_F(IndyClient, AStreamCutShortWhileSentEndsAtOnce) {
  SetClientOptions([](TvxHttpClientOptions& o) { o.ReadTimeout = 3000; });
  const vxTest::THttpTestPeer peer;
  const std::string path = FDir.File("shrinking.bin");
  { std::ofstream create(path); }
  std::filesystem::resize_file(path, 64ull << 20);
  TFileCutAtFirstRead stream(path, 1 << 20);
  int32_t code = -1;
  std::string header = "old";
  try {
    TvxIndy::HTTPPut(Utf8ToWide(peer.Url("/echo")), stream, u"application/octet-stream", code, header, vxHHT_Raw);
    ADD_FAILURE() << "no exception";
  } catch (const EHttpClientError& e) {
    EXPECT_EQ(e.Kind, EHttpClientError::TKind::Aborted) << e.what();
    EXPECT_NE(std::string(e.what()).find(": the body ended after 1048576 of the 67108864 bytes announced"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(header, "");
}

// A true body beyond the room an announced length makes at once (128 MiB)
// ends in a memory stream whose room is its size: the room grows to the
// length as the bytes come, not to the next doubling.
TEST_F(IndyClient, AMemoryStreamEndsAtTheSizeOfALargeBody) {
  constexpr int64_t MiB = 1024 * 1024;
  const vxTest::TLargeBodyServer server(130 * MiB);
  TMemoryStream memory;
  memory.WriteBuffer(std::string("xyz"));
  int32_t code = 0;
  std::string header;
  ASSERT_TRUE(TvxIndy::HTTPGet(Utf8ToWide(server.Url()), memory, code, header, vxHHT_Raw));
  EXPECT_EQ(memory.Size(), 130 * MiB + 3);
  EXPECT_EQ(memory.Capacity(), 130 * MiB + 3);
}

// A length the answer announces and never sends is no reason to keep room
// for it: after the error the memory stream holds no more room than its
// bytes need.
TEST_F(IndyClient, ALyingLengthLeavesNoRoomBehind) {
  for (const char* length : {"1073741824", "2147483648"}) {
    SCOPED_TRACE(length);
    vxTest::TRawHttpPeer peer(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\n\r\nabc");
    TMemoryStream memory;
    memory.WriteBuffer(std::string("xyz"));
    int32_t code = 0;
    std::string header;
    EXPECT_THROW(TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/")), memory, code, header, vxHHT_Raw), EHttpClientError);
    EXPECT_EQ(memory.DataString(), "xyzabc");
    EXPECT_LT(static_cast<size_t>(memory.Capacity()), 4096u);
  }
}

// Blanks before a status code are read as the client reads them: the
// stream forms keep the body of such a 200 (they had dropped it and still
// given True), and the error of such a 404 names the reason alone.
TEST_F(IndyClient, BlanksBeforeTheStatusCodeChangeNothing) {
  TTestTempDir dir;
  const ustring path = Utf8ToWide(dir.File("body"));
  for (const std::string status : {"HTTP/1.1 200 OK", "HTTP/1.1  200 OK"}) {
    SCOPED_TRACE(status);
    const std::string answer = status + "\r\nContent-Length: 5\r\n\r\nhello";
    int32_t code = 0;
    std::string header;
    {
      vxTest::TRawHttpPeer peer(answer);
      TMemoryStream memory;
      EXPECT_TRUE(TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/")), memory, code, header, vxHHT_Raw));
      EXPECT_EQ(memory.DataString(), "hello");
    }
    {
      vxTest::TRawHttpPeer peer(answer);
      TFileStream file(path, fmCreate);
      EXPECT_TRUE(TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/")), file, code, header, vxHHT_Raw));
    }
    TFileStream file(path, fmOpenRead);
    EXPECT_EQ(file.ReadToEnd(), "hello");
  }
  vxTest::TRawHttpPeer peer("HTTP/1.1  404 Not Found\r\nContent-Length: 0\r\n\r\n");
  int32_t code = 0;
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/")), code); }),
            "HTTP response code 404 - Not Found");
  EXPECT_EQ(code, 404);
}

TEST_F(IndyClient, ReInitializeSSLKeepsTlsWorking) {
  EXPECT_TRUE(TvxIndy::ReInitializeSSL());
  const vxTest::THttpTestPeer peer(true);
  EXPECT_EQ(TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/status/200"))), "status 200");
  EXPECT_TRUE(TvxIndy::ReInitializeSSL());
  EXPECT_EQ(TvxIndy::HTTPGet(Utf8ToWide(peer.Url("/status/201"))), "status 201");
}

}  // namespace
