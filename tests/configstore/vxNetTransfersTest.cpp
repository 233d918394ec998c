// The plain HTTP transfers of TvxNet against Python's http.server (plain and
// over TLS), our own server and a raw socket that keeps the exact request:
// header texts both ways, file uploads chunk by chunk with their progress
// and abort, the file deleted after success, large bodies, redirects, the
// environment's proxy, and failures told in WinInet's numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "configstore/vxClassFactory.h"
#include "configstore/vxNetTransfers.h"
#include "core/vxMD5.h"
#include "platform/base/vxCodePage.h"
#include "platform/http/vxHttpServer.h"
#include "support/vxHostNamespace.h"
#include "support/vxHttpTestPeer.h"
#include "support/vxRaisedMessage.h"
#include "support/vxRunProgram.h"
#include "support/vxScopedEnv.h"
#include "support/vxTcpProbe.h"
#include "support/vxTestCertificates.h"
#include "support/vxTestTempDir.h"
#include "vxRawHttpPeer.h"

namespace {

using vxTest::TTestCertificates;

class NetTransfers : public ::testing::Test {
 protected:
  void SetUp() override { vxGlobalClassFactory::Initialize(); }
  void TearDown() override { vxGlobalClassFactory::Finalize(); }

  std::string MakeFile(const std::string& Name, size_t Size) {
    const std::string path = FDir.File(Name);
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < Size; ++i) out.put(static_cast<char>(i % 251));
    return path;
  }

  TTestTempDir FDir;
  vxTest::TScopedEnv FRegistry{"VARLO_REGISTRY", FDir.File("registry")};
  // The test authority stands for the system's trusted certificates; no
  // proxy of the machine's environment gets between.
  vxTest::TScopedEnv FTrust{"SSL_CERT_FILE", TTestCertificates::Get().File("ca.pem")};
  vxTest::TScopedEnv FHttpProxy{"http_proxy", std::nullopt};
  vxTest::TScopedEnv FHttpsProxy{"https_proxy", std::nullopt};
  vxTest::TScopedEnv FAllProxy{"all_proxy", std::nullopt};
  vxTest::TScopedEnv FHttpsProxyUpper{"HTTPS_PROXY", std::nullopt};
  vxTest::TScopedEnv FAllProxyUpper{"ALL_PROXY", std::nullopt};
};

// What the progress procedure saw: (sent, total) per call; Abort set after
// the call numbered AbortAfter.
std::vector<std::pair<uint32_t, uint32_t>> ProgressCalls;
size_t AbortAfter = 0;
void RecordProgress(const ustring&, uint32_t AmtSent, uint32_t TotalAmt, bool& Abort) {
  EXPECT_FALSE(Abort);
  ProgressCalls.emplace_back(AmtSent, TotalAmt);
  if (ProgressCalls.size() == AbortAfter) Abort = true;
}

// Another program cuts the file FileToCut to half once its first chunk went.
std::string FileToCut;
void CutFileAfterFirstChunk(const ustring&, uint32_t AmtSent, uint32_t TotalAmt, bool&) {
  if (AmtSent == 4096) {
    EXPECT_EQ(vxTest::RunProgram({"/usr/bin/truncate", "-s", std::to_string(TotalAmt / 2), FileToCut}).ExitStatus, 0);
  }
}

// Our server: PUT bodies are kept, "/status/N" answers N.
class TUploadServer {
 public:
  TUploadServer() {
    THttpServerOptions options;
    options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
    FServer = std::make_unique<THttpServer>(options);
    FServer->SetHandler([this](const THttpServerRequest& request, THttpServerResponse& response) {
      const std::lock_guard guard(FLock);
      Bodies.push_back(request.Body);
      response.StatusCode = std::stoi(request.Path.substr(request.Path.rfind('/') + 1));
      response.Body = "got " + std::to_string(request.Body.size());
    });
    FServer->Start();
  }
  ustring Url(const std::string& Path) const {
    return u"http://127.0.0.1:" + Utf8ToWide(std::to_string(FServer->BoundBindings()[0].Port)) + Utf8ToWide(Path);
  }
  std::vector<std::string> Bodies;

 private:
  std::mutex FLock;
  std::unique_ptr<THttpServer> FServer;
};

TEST(NetTransferCodes, CheckHTTPResponseCode) {
  for (const int32_t code : {200, 201, 204, 299}) EXPECT_TRUE(TvxNet::CheckHTTPResponseCode(code)) << code;
  for (const int32_t code : {0, 199, 300, 404, 500, 2000, -200}) EXPECT_FALSE(TvxNet::CheckHTTPResponseCode(code)) << code;
}

class NetTransfersPeers : public NetTransfers, public ::testing::WithParamInterface<bool> {};

TEST_P(NetTransfersPeers, GetAndRequestsWithHeaderTexts) {
  const vxTest::THttpTestPeer peer(GetParam());
  const auto url = [&](const std::string& path) { return Utf8ToWide(peer.Url(path)); };
  int32_t code = -1;
  std::string header = "old";

  // An error status is a result like any other.
  EXPECT_EQ(TvxNet::HTTPGet(url("/status/404"), code, "", header), "status 404");
  EXPECT_EQ(code, 404);
  EXPECT_EQ(header.substr(0, 35), "HTTP/1.1 404 Peer Reason 404\r\nServe") << header;
  EXPECT_EQ(header.substr(header.size() - 20), "Content-Length: 10\r\n");

  // The request header lines travel; the body comes back whole.
  const std::string echoed = TvxNet::HTTPGet(url("/echo"), code, "X-One: 1\r\nX-Two: two words\r\n", header);
  EXPECT_NE(echoed.find("[\"X-One\", \"1\"], [\"X-Two\", \"two words\"]"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("[\"User-Agent\", \"VARLO 5.2\"]"), std::string::npos) << echoed;
  EXPECT_EQ(TvxNet::HTTPGet(url("/bytes/1048576"), code).size(), 1048576u);

  // Redirects are followed; the header text is the final response's.
  EXPECT_EQ(TvxNet::HTTPGet(url("/redirect?to=/fields"), code, "", header), "fields");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(header.substr(0, 16), "HTTP/1.1 200 OK\r");
  EXPECT_EQ(header.find("302"), std::string::npos) << header;

  // Any method with a body, 0 bytes to 1 MiB.
  for (const std::string& body : {std::string(), std::string("a=1"), std::string(1 << 20, 'z')}) {
    const std::string answer = TvxNet::HTTPPutBuffer(url("/echo?q=1"), body, code,
                                                     "Content-Type: application/x-www-form-urlencoded\r\n", header,
                                                     "POST");
    EXPECT_EQ(code, 200);
    EXPECT_NE(answer.find("\"method\": \"POST\", \"target\": \"/echo?q=1\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"body_length\": " + std::to_string(body.size())), std::string::npos) << answer;
    EXPECT_NE(answer.find("[\"Content-Type\", \"application/x-www-form-urlencoded\"]"), std::string::npos);
  }
  EXPECT_NE(TvxNet::HTTPPutBuffer(url("/echo"), "put", code).find("\"method\": \"PUT\""), std::string::npos);
}

// 200 MiB from a file: streamed in chunks, every byte arrives.
TEST_P(NetTransfersPeers, LargeFileUpload) {
  const vxTest::THttpTestPeer peer(GetParam());
  const std::string path = FDir.File("large.bin");
  {
    std::ofstream out(path, std::ios::binary);
    const std::string block(1 << 20, 'L');
    for (int i = 0; i < 200; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  int32_t code = 0;
  std::string header;
  ProgressCalls.clear();
  AbortAfter = 0;
  EXPECT_TRUE(TvxNet::HTTPPutFile(Utf8ToWide(peer.Url("/echo")), Utf8ToWide(path), code, header, &RecordProgress, false));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(ProgressCalls.size(), (200u << 20) / 4096);
  EXPECT_EQ(ProgressCalls.back(), std::make_pair(200u << 20, 200u << 20));
  EXPECT_TRUE(std::filesystem::exists(path));
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, NetTransfersPeers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tls" : "Plain"; });

TEST_F(NetTransfers, ExactRequestBytes) {
  {
    vxTest::TRawHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    int32_t code = 0;
    std::string header;
    EXPECT_EQ(TvxNet::HTTPGet(Utf8ToWide(peer.Url("/get?a=b")), code, "X-Mine: yes\r\n", header), "ok");
    EXPECT_EQ(header, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n");
    EXPECT_EQ(peer.Request(), "GET /get?a=b HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) +
                                  "\r\nUser-Agent: VARLO 5.2\r\nAccept: */*\r\nX-Mine: yes\r\nPragma: no-cache\r\n\r\n");
  }
  {
    vxTest::TRawHttpPeer peer("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
    int32_t code = 0;
    std::string header;
    EXPECT_EQ(TvxNet::HTTPPutBuffer(Utf8ToWide(peer.Url("/form")), "a=1", code, "Content-Type: text/plain\r\n", header,
                                    "POST"),
              "");
    EXPECT_EQ(code, 201);
    EXPECT_EQ(peer.Request(), "POST /form HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) +
                                  "\r\nUser-Agent: VARLO 5.2\r\nAccept: */*\r\nContent-Type: text/plain\r\n"
                                  "Pragma: no-cache\r\nContent-Length: 3\r\n\r\na=1");
  }
  {
    // A file upload of more than one chunk sends no "Expect".
    vxTest::TRawHttpPeer peer("HTTP/1.1 204 No Content\r\n\r\n");
    int32_t code = 0;
    const std::string path = MakeFile("two.bin", 5000);
    EXPECT_TRUE(TvxNet::HTTPPutFile(Utf8ToWide(peer.Url("/up")), Utf8ToWide(path), code, nullptr, false));
    EXPECT_EQ(code, 204);
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(peer.Request(), "PUT /up HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) +
                                  "\r\nUser-Agent: VARLO 5.2\r\nAccept: */*\r\nPragma: no-cache\r\n"
                                  "Content-Length: 5000\r\n\r\n" + content);
  }
}

TEST_F(NetTransfers, FileUploadChunksProgressAbortAndDeletion) {
  TUploadServer server;
  int32_t code = 0;
  std::string header;

  // Empty: nothing written, no progress, True.
  ProgressCalls.clear();
  AbortAfter = 0;
  EXPECT_TRUE(TvxNet::HTTPPutFile(server.Url("/201"), Utf8ToWide(MakeFile("empty", 0)), code, header,
                                  &RecordProgress, false));
  EXPECT_EQ(code, 201);
  EXPECT_TRUE(ProgressCalls.empty());
  EXPECT_EQ(header.substr(0, 22), "HTTP/1.1 201 Created\r\n");

  // One chunk exactly.
  EXPECT_TRUE(TvxNet::HTTPPutFile(server.Url("/200"), Utf8ToWide(MakeFile("4096", 4096)), code, &RecordProgress, false));
  EXPECT_EQ(ProgressCalls, (std::vector<std::pair<uint32_t, uint32_t>>{{4096, 4096}}));

  // Several chunks, the last one short.
  ProgressCalls.clear();
  EXPECT_TRUE(TvxNet::HTTPPutFile(server.Url("/200"), Utf8ToWide(MakeFile("10000", 10000)), code, &RecordProgress,
                                  false));
  EXPECT_EQ(ProgressCalls, (std::vector<std::pair<uint32_t, uint32_t>>{{4096, 10000}, {8192, 10000}, {10000, 10000}}));
  EXPECT_EQ(server.Bodies.back().size(), 10000u);

  // Aborted after the first chunk, after a chunk inside a block the file
  // was read in: False, no status, nothing raised, no more progress, the
  // server never took a whole body.
  for (const size_t after : {1u, 3u, 17u}) {
    SCOPED_TRACE(after);
    ProgressCalls.clear();
    AbortAfter = after;
    const size_t before = server.Bodies.size();
    code = -1;
    EXPECT_FALSE(TvxNet::HTTPPutFile(server.Url("/201"), Utf8ToWide(MakeFile("big", 1 << 20)), code, header,
                                     &RecordProgress, true));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ProgressCalls.size(), after);
    EXPECT_EQ(ProgressCalls.back().first, after * 4096);
    EXPECT_TRUE(std::filesystem::exists(FDir.File("big"))) << "an aborted upload deletes nothing";
    EXPECT_EQ(server.Bodies.size(), before);
  }
  AbortAfter = 0;

  // DelFile: deleted after 2xx only.
  const std::string done = MakeFile("done", 100);
  EXPECT_TRUE(TvxNet::HTTPPutFile(server.Url("/201"), Utf8ToWide(done), code, nullptr, true));
  EXPECT_FALSE(std::filesystem::exists(done));
  const std::string failed = MakeFile("failed", 100);
  EXPECT_TRUE(TvxNet::HTTPPutFile(server.Url("/500"), Utf8ToWide(failed), code, nullptr, true));
  EXPECT_EQ(code, 500);
  EXPECT_TRUE(std::filesystem::exists(failed));
  EXPECT_TRUE(TvxNet::HTTPPutFile(server.Url("/201"), Utf8ToWide(failed), code, nullptr, false));
  EXPECT_TRUE(std::filesystem::exists(failed));
}

// Another program renames a file over the uploaded one's path at the third
// chunk: the upload sends the file it opened, whole, and DelFile deletes
// only that file; the newcomer stays, and a warning says so.
std::string FileToReplace, Replacement;
void ReplaceFileAtThirdChunk(const ustring&, uint32_t AmtSent, uint32_t, bool&) {
  if (AmtSent == 3 * 4096) {
    EXPECT_EQ(vxTest::RunProgram({"/usr/bin/mv", "-f", Replacement, FileToReplace}).ExitStatus, 0);
  }
}

TEST_F(NetTransfers, DelFileDeletesOnlyTheFileThatWasSent) {
  std::vector<ustring> warnings;
  GlobalClassFactory->OnWarning = [&](const ustring& text) { warnings.push_back(text); };
  TUploadServer server;
  FileToReplace = MakeFile("sent", 8 << 20);
  Replacement = MakeFile("newcomer", 5 << 20);
  int32_t code = 0;
  EXPECT_TRUE(TvxNet::HTTPPutFile(server.Url("/201"), Utf8ToWide(FileToReplace), code, &ReplaceFileAtThirdChunk, true));
  EXPECT_EQ(code, 201);
  ASSERT_EQ(server.Bodies.size(), 1u);
  EXPECT_EQ(server.Bodies[0].size(), 8u << 20);
  ASSERT_TRUE(std::filesystem::exists(FileToReplace)) << "the newcomer was deleted";
  EXPECT_EQ(std::filesystem::file_size(FileToReplace), 5u << 20);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(WideToUtf8(warnings[0]), "the uploaded file \"" + FileToReplace +
                                         "\" is kept: its path names another file now");

  // The path still naming the file sent: deleted, without a word.
  warnings.clear();
  const std::string sent = MakeFile("plain", 4 * 4096);
  EXPECT_TRUE(TvxNet::HTTPPutFile(server.Url("/201"), Utf8ToWide(sent), code, nullptr, true));
  EXPECT_FALSE(std::filesystem::exists(sent));
  EXPECT_TRUE(warnings.empty());
}

// A file that gets shorter during the upload ends it at once, with False
// and no status, rather than leaving the server waiting for the rest (and
// the client for its answer) until a time-out; the file is not deleted.
TEST_F(NetTransfers, AFileCutShortDuringTheUploadEndsIt) {
  GlobalClassFactory->HttpClientOptions.Update([](TvxHttpClientOptions& o) { o.ReadTimeout = 5000; });
  vxTest::TRawHttpPeer peer("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
  FileToCut = MakeFile("shrinking", 1048581);
  int32_t code = -1;
  std::string header = "old";
  EXPECT_FALSE(TvxNet::HTTPPutFile(Utf8ToWide(peer.Url("/up")), Utf8ToWide(FileToCut), code, header,
                                   &CutFileAfterFirstChunk, true));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(header, "");
  EXPECT_EQ(std::filesystem::file_size(FileToCut), 1048581u / 2);
  const std::string request = peer.Request();
  EXPECT_NE(request.find("\r\nContent-Length: 1048581\r\n"), std::string::npos);
  EXPECT_LE(request.size() - (request.find("\r\n\r\n") + 4), 1048581u / 2);
}

TEST_F(NetTransfers, FailuresInWinInetNumbers) {
  int32_t code = -1;
  std::string header;
  const ustring refused = u"http://127.0.0.1:" + Utf8ToWide(std::to_string(vxTest::FreeTcpPort())) + u"/x";
  const ustring file = Utf8ToWide(MakeFile("small", 10));

  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPGet(refused, code); }), "internet open url exception code 12029");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPPutBuffer(refused, "x", code); }),
            "http send request exception code 12029");
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPPutFile(refused, file, code, nullptr, true); }),
            "http response code 12029 (the server refused the connection)");
  EXPECT_TRUE(std::filesystem::exists(WideToUtf8(file)));

  const vxTest::TChildOutput unresolved = vxTest::WithNameServer({}, 
      [&] { return vxTest::RaisedMessage([&] { TvxNet::HTTPGet(u"http://vx-nowhere.test/", code); }); });
  if (unresolved.Text != "skip") {
    EXPECT_EQ(unresolved.Text, "internet open url exception code 12007");
  }
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPGet(u"gopher://127.0.0.1/", code); }),
            "internet open url exception code 12006");

  // A server that never answers: the factory's read time-out.
  GlobalClassFactory->HttpClientOptions.Update([](TvxHttpClientOptions& o) { o.ReadTimeout = 300; });
  {
    vxTest::TRawHttpPeer silent("");
    EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPPutBuffer(Utf8ToWide(silent.Url("/")), "x", code); }),
              "http send request exception code 12002");
  }

  // Files that cannot be sent.
  EXPECT_EQ(vxTest::RaisedMessage(
                [&] { TvxNet::HTTPPutFile(refused, Utf8ToWide(FDir.File("missing")), code, nullptr, false); }),
            "file handle exception code 2");
  const std::string huge = FDir.File("huge");
  std::filesystem::resize_file(MakeFile("huge", 0), 4ull << 30);
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPPutFile(refused, Utf8ToWide(huge), code, nullptr, false); }),
            "the file \"" + huge + "\" is 4 GiB or larger; uploads take files below 4 GiB");

  // Bad request lines and methods are refused before anything is sent.
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPGet(refused, code, "no colon\r\n", header); }),
            "internet open url exception code 87");
  EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPPutBuffer(refused, "", code, "", header, "GET /x HTTP/1.1\r\n"); }),
            "internet open request exception code 87");

  // Certificates: one the trusted ones do not vouch for, one of the
  // trusted authority for another host name.
  const struct {
    const char* Certificate;
    std::string Trust;
    int Number;
    const char* Text;
  } certificates[] = {
      {"server", "/etc/ssl/certs/ca-certificates.crt", 12045, "the server's certificate is not trusted"},
      {"selfsigned", TTestCertificates::Get().File("ca.pem"), 12045, "the server's certificate is not trusted"},
      {"wrongname", TTestCertificates::Get().File("ca.pem"), 12038, "the server's certificate names another host"},
  };
  for (const auto& c : certificates) {
    SCOPED_TRACE(c.Certificate);
    const vxTest::TScopedEnv trust("SSL_CERT_FILE", c.Trust);
    const vxTest::THttpTestPeer tls(true, c.Certificate);
    const std::string number = std::to_string(c.Number);
    EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPGet(Utf8ToWide(tls.Url("/echo")), code); }),
              "internet open url exception code " + number);
    EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPPutBuffer(Utf8ToWide(tls.Url("/echo")), "x", code); }),
              "http send request exception code " + number);
    EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPPutFile(Utf8ToWide(tls.Url("/echo")), file, code, nullptr, false); }),
              "http response code " + number + " (" + c.Text + ")");
  }
}

// A body cut short by the server, of announced length or chunked, raises
// 12030, and one whose length the response does not give soundly 12152:
// what arrived is not handed back as the whole body.
TEST_F(NetTransfers, ABodyCutShortRaises) {
  const struct {
    const char* Answer;
    const char* Number;
  } answers[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", "12030"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nonly a\r\n5\r\n part\r\n", "12030"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nabc", "12152"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 12345678901234567890123\r\n\r\nabc", "12152"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde", "12152"},
      {"HTTP/1.1 200 OK\r\nContent-Length: x3\r\n\r\nabc", "12152"},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.Answer);
    int32_t code = -1;
    {
      vxTest::TRawHttpPeer peer(a.Answer);
      EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPGet(Utf8ToWide(peer.Url("/")), code); }),
                std::string("internet open url exception code ") + a.Number);
    }
    {
      vxTest::TRawHttpPeer peer(a.Answer);
      EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPPutBuffer(Utf8ToWide(peer.Url("/")), "x", code); }),
                std::string("http send request exception code ") + a.Number);
    }
  }
}

// A head that breaks the field syntax (a blank before a colon, a bare CR
// in a field or in the status line) raises 12152: nothing of it reaches
// the header text, and a body it frames is not taken for the whole one.
// Heads past the client's bounds: a field line of 101 KiB, 1,024 fields of
// 1 KB.
std::string ManyFields() {
  std::string fields;
  for (int i = 0; i < 1024; ++i) fields += "X-F" + std::to_string(i) + ": " + std::string(1000, 'v') + "\r\n";
  return fields;
}
const std::string PastTheBounds[] = {
    "HTTP/1.1 200 OK\r\nX-Long: " + std::string(101 * 1024, 'v') + "\r\nContent-Length: 3\r\n\r\nabc",
    "HTTP/1.1 200 OK\r\n" + ManyFields() + "Content-Length: 3\r\n\r\nabc",
};

TEST_F(NetTransfers, AnInvalidHeadRaises) {
  for (const char* answer : {"HTTP/1.1 200 OK\r\nContent-Length : 100\r\n\r\n0123456789",
                             "HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\nContent-Length: 3\r\n\r\nabc",
                             "HTTP/1.1 200 OK\r\nX-A: a\rInjected: 1\r\nContent-Length: 3\r\n\r\nabc",
                             "HTTP/1.1 200 O\rK\r\nContent-Length: 3\r\n\r\nabc", PastTheBounds[0].c_str(),
                             PastTheBounds[1].c_str()}) {
    SCOPED_TRACE(std::string(answer).substr(0, 80));
    vxTest::TRawHttpPeer peer(answer);
    int32_t code = -1;
    std::string header = "old";
    EXPECT_EQ(vxTest::RaisedMessage([&] { TvxNet::HTTPGet(Utf8ToWide(peer.Url("/")), code, "", header); }),
              "internet open url exception code 12152");
    EXPECT_EQ(header.find("Injected"), std::string::npos) << header;
  }
}

// An upload answered by a redirect reports the redirect's status, and the
// file stays, DelFile or not: it is not sent on to where the redirect
// points.
TEST_F(NetTransfers, AnUploadAnsweredByARedirectKeepsItsFile) {
  for (const char* status : {"303 See Other", "307 Temporary Redirect", "301 Moved Permanently"}) {
    SCOPED_TRACE(status);
    TUploadServer target;
    vxTest::TRawHttpPeer redirect(std::string("HTTP/1.1 ") + status + "\r\nLocation: " +
                                  WideToUtf8(target.Url("/200")) + "\r\nContent-Length: 0\r\n\r\n");
    const std::string file = MakeFile("redirected", 10000);
    int32_t code = -1;
    std::string header;
    EXPECT_TRUE(TvxNet::HTTPPutFile(Utf8ToWide(redirect.Url("/up")), Utf8ToWide(file), code, header, nullptr, true));
    EXPECT_EQ(code, std::stoi(status));
    EXPECT_EQ(header.substr(0, 9 + std::string(status).size() + 2), std::string("HTTP/1.1 ") + status + "\r\n");
    EXPECT_TRUE(std::filesystem::exists(file));
    const std::string request = redirect.Request();
    EXPECT_EQ(request.substr(0, 12), "PUT /up HTTP");
    EXPECT_EQ(request.size() - (request.find("\r\n\r\n") + 4), 10000u);
    EXPECT_TRUE(target.Bodies.empty());
  }
}

// Answers cut off after every byte count: HTTPGet and HTTPPutBuffer give
// the body only of a whole answer (a chunked one is whole with its last
// chunk) and raise 12030 (connection closed) or 12152 (invalid response)
// for every cut before, a cut inside the head among them.
TEST_F(NetTransfers, AnAnswerCutAnywhereRaises) {
  const struct {
    std::string Answer;
    size_t WholeFrom;  // the shortest cut that may count as whole
  } answers[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Note: a\r\n\r\nhello", 54},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 60},
  };
  for (const auto& a : answers) {
    for (const bool put : {false, true}) {
      vxTest::ForEveryCut(a.Answer, [&](const std::string& url, size_t cut) {
        SCOPED_TRACE(a.Answer.substr(0, cut) + (put ? "| PUT" : "| GET"));
        int32_t code = -1;
        std::string header = "old";
        const std::string failure = put ? "http send request exception code " : "internet open url exception code ";
        const std::string raised = vxTest::RaisedMessage([&] {
          const std::string body = put ? TvxNet::HTTPPutBuffer(Utf8ToWide(url), "x", code, "", header, "PUT")
                                       : TvxNet::HTTPGet(Utf8ToWide(url), code, "", header);
          EXPECT_EQ(body, "hello");
        });
        if (raised == "(nothing raised)") {
          EXPECT_GE(cut, a.WholeFrom) << "a cut answer taken as whole";
          EXPECT_EQ(code, 200);
          EXPECT_EQ(header.substr(0, 17), "HTTP/1.1 200 OK\r\n");
        } else {
          EXPECT_LT(cut, a.Answer.size());
          EXPECT_TRUE(raised == failure + "12030" || raised == failure + "12152") << raised;
          EXPECT_EQ(code, 0);
        }
      });
    }
  }
}

// A HEAD request has an answer without body, with or without a body of its
// own: the length the answer announces is not waited for.
TEST_F(NetTransfers, HeadWithABufferTakesNoBody) {
  GlobalClassFactory->HttpClientOptions.Update([](TvxHttpClientOptions& o) { o.ReadTimeout = 3000; });
  for (const char* buffer : {"", "abc"}) {
    SCOPED_TRACE(buffer);
    vxTest::TRawHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", false);
    int32_t code = 0;
    std::string header;
    EXPECT_EQ(TvxNet::HTTPPutBuffer(Utf8ToWide(peer.Url("/h")), buffer, code, "", header, "HEAD"), "");
    EXPECT_EQ(code, 200);
    EXPECT_EQ(header, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n");
    EXPECT_EQ(peer.Request().substr(0, 13), "HEAD /h HTTP/");
  }
}

TEST_F(NetTransfers, ProxyFromTheEnvironment) {
  {
    // An IPv6 address in brackets in no_proxy, as it is written beside a port.
    vxTest::TRawHttpPeer proxy("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied");
    const vxTest::TScopedEnv viaProxy("http_proxy", proxy.Url(""));
    const vxTest::TScopedEnv bypass("no_proxy", "[::1]");
    THttpServerOptions options;
    options.Bindings = {{"::1", Id_IPv6, 0}};
    THttpServer direct(options);
    direct.SetHandler([](const THttpServerRequest&, THttpServerResponse& response) { response.Body = "direct"; });
    direct.Start();
    int32_t code = 0;
    EXPECT_EQ(TvxNet::HTTPGet(Utf8ToWide("http://[::1]:" + std::to_string(direct.BoundBindings().at(0).Port) + "/"),
                              code),
              "direct");
  }
  vxTest::TRawHttpPeer proxy("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied");
  const vxTest::TScopedEnv viaProxy("http_proxy", proxy.Url(""));
  const vxTest::TScopedEnv noBypass("no_proxy", std::nullopt);
  int32_t code = 0;
  EXPECT_EQ(TvxNet::HTTPGet(u"http://far.example.test/page", code), "proxied");
  EXPECT_EQ(proxy.Request().substr(0, 44), "GET http://far.example.test/page HTTP/1.1\r\nH");
}

}  // namespace
