// The server side of TvxIndy on our own HTTP server: answers from a status
// and a content (reason texts, gzip at each level), from header lines, from
// a TvxHTTPResponse and from files of the public folder (with the paths
// that try to leave it), and requests read into TvxHTTPRequest objects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "configstore/vxIndyServer.h"
#include "configstore/vxNet.h"
#include "core/vxDateTimeStamps.h"
#include "foundation/vxCipherToolsEvo3.h"
#include "foundation/vxVarlo.h"
#include "platform/base/vxCodePage.h"
#include "platform/files/vxZlib.h"
#include "platform/http/vxHttpClient.h"
#include "platform/http/vxHttpServer.h"
#include "platform/http/vxRawSocket.h"
#include "support/vxLocalSocket.h"
#include "support/vxRaisedMessage.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

using namespace std::chrono_literals;

// Our server on 127.0.0.1 with the test's handler.
class IndyServer : public ::testing::Test {
 protected:
  // MakeServer replaces any earlier server, and the handler is set before Start, so the test sends
  // its first request only after both are in place.
  void Serve(THttpRequestHandler Handler) {
    MakeServer();
    FServer->SetHandler(std::move(Handler));
    FServer->Start();
  }
  // A handler given the connection, as the file answers take it.
  void ServeWithContext(THttpContextRequestHandler Handler) {
    MakeServer();
    FServer->SetContextHandler(std::move(Handler));
    FServer->Start();
  }
  void MakeServer() {
    THttpServerOptions options;
    options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
    FServer = std::make_unique<THttpServer>(options);
  }
  // Port() is valid only after Start. Index 0 is the single binding made in MakeServer.
  uint16_t Port() const { return FServer->BoundBindings()[0].Port; }
  // The target must begin with "/", because it is appended directly after the port in the URL.
  THttpClientResponse Get(const std::string& Target, const std::string& Method = "GET") {
    THttpClientRequest request;
    request.Method = Method;
    request.Url = "http://127.0.0.1:" + std::to_string(Port()) + Target;
    return THttpClient().Perform(request);
  }
  // The answer's bytes as they travel.
  std::string RawAnswer(const std::string& Request) {
    // A raw socket sends the bytes exactly as written, so dot segments, odd escapes and header
    // spelling reach the server unchanged. The receive waits at most 5 seconds.
    vxTest::TRawSocket socket(Port());
    socket.Send(Request);
    return socket.Receive(5s);
  }

  // FDir is declared before the two scoped variables, which are built from FDir.File, so the
  // folder exists when they are set.
  TTestTempDir FDir;
  // While the fixture lives, VARLO_REGISTRY and VARLOSYS point into the test's own temporary
  // folder.
  vxTest::TScopedEnv FRegistry{"VARLO_REGISTRY", FDir.File("registry")};
  vxTest::TScopedEnv FSys{"VARLOSYS", FDir.File("sys")};
  // As the last member, FServer is destroyed first, so the server stops before the variables are
  // restored and FDir is removed.
  std::unique_ptr<THttpServer> FServer;
};

// Inflation uses the gzip window. The loop keeps reading while each read fills a whole 65536-byte
// chunk, and the first shorter read ends it.
std::string Gunzip(const std::string& Body) {
  vxZlib::TInflater inflater(Body, vxZlib::kGzipWindow);
  std::string out;
  while (inflater.Read(out, 65536) == 65536) {
  }
  return out;
}

// Expected texts keep their trailing spaces exactly. Codes missing from the table, including 0 and
// negative codes, give "Unknown".
TEST(IndyStatusTexts, TableAndUnknown) {
  EXPECT_EQ(TvxIndy::GetHTTPStatusText(200), "OK");
  EXPECT_EQ(TvxIndy::GetHTTPStatusText(203), "Non-authoritative Information ");
  EXPECT_EQ(TvxIndy::GetHTTPStatusText(205), "Reset Content ");
  EXPECT_EQ(TvxIndy::GetHTTPStatusText(302), "Moved Temporarily");
  EXPECT_EQ(TvxIndy::GetHTTPStatusText(413), "Request Entity Too Long");
  EXPECT_EQ(TvxIndy::GetHTTPStatusText(504), "Gateway timeout");
  for (const int32_t code : {0, 100, 207, 300, 418, 451, 506, -1}) EXPECT_EQ(TvxIndy::GetHTTPStatusText(code), "Unknown");
}

TEST_F(IndyServer, StatusContentAndCompression) {
  // The content is 10005 bytes made of two long runs, so it compresses to very little; the last
  // check expects under 100 bytes.
  const std::string content = std::string(5000, 'a') + "varlo" + std::string(5000, 'b');
  Serve([&](const THttpServerRequest& request, THttpServerResponse& response) {
    if (request.Path == "/plain") {
      // The last two arguments are off and 0, so no compression is applied: the body goes out as
      // is, with its plain length.
      TvxIndy::SetHTTPResponse(response, 414, content, u"text/html", u"utf-8", false, 0);
    } else if (request.Path == "/teapot") {
      TvxIndy::SetHTTPResponse(response, 418, "tea", u"text/plain", u"", false, 0);
    } else if (request.Path == "/blank") {
      TvxIndy::SetHTTPResponse(response, 203, "", u"", u"", false, 0);
    } else {
      // The level is the first query byte minus '0': for example "/gzip?7" gives 7. Only single
      // digits are ever sent.
      const int32_t level = request.Query[0] - '0';
      TvxIndy::SetHTTPResponse(response, 200, content, u"text/plain", u"", true, level);
    }
  });
  const THttpClientResponse plain = Get("/plain");
  EXPECT_EQ(plain.StatusCode, 414);
  // The reason phrase that reaches the client is the server's text for 414.
  EXPECT_EQ(plain.ReasonPhrase, "Request-URI Too Long. 256 Chars max");
  EXPECT_EQ(plain.Body, content);
  EXPECT_EQ(plain.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(plain.Header("Content-Length"), std::to_string(content.size()));
  EXPECT_EQ(plain.Header("Content-Encoding"), "");
  // 418 is not in the table, so its reason phrase is "Unknown".
  EXPECT_EQ(Get("/teapot").ReasonPhrase, "Unknown");
  // The raw bytes keep the trailing space of the reason phrase. 45 is exactly the status line with
  // its CRLF: 9 + 4 + 17 + 13 + 2.
  EXPECT_EQ(RawAnswer("GET /blank HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").substr(0, 45),
            "HTTP/1.1 203 Non-authoritative Information \r\n");

  // 0 none, 1 fastest, 2 zlib's default, every other level the highest.
  const std::pair<int32_t, int> levels[] = {{0, 0}, {1, 1}, {2, -1}, {3, 9}, {7, 9}, {9, 9}};
  for (const auto& [level, zlibLevel] : levels) {
    // Each level must produce exactly the bytes vxZlib::Deflate gives at the mapped zlib level;
    // for example level 7 maps to 9. Content-Length must count the compressed body.
    const THttpClientResponse packed = Get("/gzip?" + std::to_string(level));
    EXPECT_EQ(packed.Header("Content-Encoding"), "gzip") << level;
    EXPECT_EQ(packed.Header("Content-Length"), std::to_string(packed.Body.size())) << level;
    EXPECT_EQ(packed.Body, vxZlib::Deflate({content}, zlibLevel, vxZlib::kGzipWindow)) << level;
    EXPECT_EQ(Gunzip(packed.Body), content) << level;
  }
  // At level 0 nothing is compressed, so the gzip framing makes the body larger than the content.
  EXPECT_GT(Get("/gzip?0").Body.size(), content.size());
  EXPECT_LT(Get("/gzip?7").Body.size(), 100u);
}

TEST_F(IndyServer, HeaderLinesAndResponseObjects) {
  Serve([&](const THttpServerRequest& request, THttpServerResponse& response) {
    if (request.Path == "/lines") {
      TvxIndy::SetHTTPResponse(response, 201, "made", {"X-One: 1", "X-Folded: first\r\n second", "X-Two:2 "},
                               u"text/plain", u"");
    } else if (request.Path == "/bad") {
      // RaisedMessage turns the raised error into text, and that text becomes the body the client
      // reads.
      response.Body = vxTest::RaisedMessage(
          [&] { TvxIndy::SetHTTPResponse(response, 200, "", {"no colon here"}, u"text/plain", u""); });
    } else {
      TvxHTTPResponse answer;
      answer.SetCode(202);
      answer.SetHeader(u"Content-Disposition", "attachment; filename=\"a.txt\"");
      answer.SetContentType(u"text/csv");
      answer.SetCharSet("windows-1252");
      answer.SetContentText("a;b");
      TvxIndy::SetHTTPResponse(response, answer);
      EXPECT_EQ(answer.GetHeader(u"content-disposition"), "attachment; filename=\"a.txt\"");
    }
  });
  const THttpClientResponse lines = Get("/lines");
  EXPECT_EQ(lines.StatusCode, 201);
  EXPECT_EQ(lines.Header("X-One"), "1");
  EXPECT_EQ(lines.Header("X-Folded"), "first second");
  EXPECT_EQ(lines.Header("X-Two"), "2");
  EXPECT_EQ(Get("/bad").Body, "the header line \"no colon here\" is no \"Name: Value\" line");

  const std::string raw = RawAnswer("GET /object HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // 22 bytes cover "HTTP/1.1 202 Accepted" plus the CR: 9 + 4 + 8 + 1.
  EXPECT_EQ(raw.substr(0, 22), "HTTP/1.1 202 Accepted\r");
  EXPECT_NE(raw.find("\r\nCONTENT-DISPOSITION: attachment; filename=\"a.txt\"\r\n"), std::string::npos) << raw;
  // The content type and the charset set separately go out as one field, joined by "; charset=".
  EXPECT_NE(raw.find("\r\nContent-Type: text/csv; charset=windows-1252\r\n"), std::string::npos) << raw;
}

// Each entry of the header lines is one field: a line break that starts a
// new field inside an entry, or another control byte but HTAB, raises,
// naming the entry, and nothing of it is sent; a folded line and the
// entry's own line end are one line still.
TEST_F(IndyServer, AHeaderEntryIsOneLine) {
  struct TCase {
    std::string Entry;
    const char* Field;  // the field sent, or nullptr when the entry raises
  };
  const TCase cases[] = {
      {"X-A: 1\r\nX-Evil: 2", nullptr},
      {"X-A: 1\nX-Evil: 2", nullptr},
      {"X-A: 1\r\n\r\nX-Evil: 2", nullptr},
      {"X-A: 1\rX-Evil: 2", nullptr},
      {"X-A: 1\r\n\r\n", nullptr},
      {"", nullptr},
      {"X-A: 1\x01 2", nullptr},
      {"X-A: 1\x01", nullptr},
      {"X-A: \x7f", nullptr},
      {"X-A: 1\x1b[2J", nullptr},
      {"X-A: 1\r\n", "X-A: 1"},
      {"X-A: 1\r\n 2", "X-A: 1 2"},
      {"X-A: 1\t2", "X-A: 1\t2"},
  };
  // The lock guards entry, which the test thread writes and the server's handler thread reads.
  std::mutex lock;
  std::string entry;
  // A valid "X-Before: 0" comes first, so an injected field would follow a real one. When the
  // entry raises, the message replaces the "fine" body.
  Serve([&](const THttpServerRequest&, THttpServerResponse& response) {
    const std::lock_guard guard(lock);
    const std::string raised = vxTest::RaisedMessage(
        [&] { TvxIndy::SetHTTPResponse(response, 200, "fine", {"X-Before: 0", entry}, u"text/plain", u""); });
    if (raised != "(nothing raised)") response.Body = raised;
  });
  for (const TCase& c : cases) {
    {
      const std::lock_guard guard(lock);
      entry = c.Entry;
    }
    const std::string raw = RawAnswer("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The header block is everything before the first blank line. "X-Evil" must not appear there
    // in any case, whether the entry raises or is sent.
    EXPECT_EQ(raw.substr(0, raw.find("\r\n\r\n")).find("X-Evil"), std::string::npos) << c.Entry << "\n" << raw;
    if (c.Field) {
      EXPECT_NE(raw.find(std::string("\r\n") + c.Field + "\r\n"), std::string::npos) << c.Entry << "\n" << raw;
      // The body "fine" is the last 4 bytes, so nothing follows it.
      EXPECT_EQ(raw.substr(raw.size() - 4), "fine") << c.Entry;
    } else {
      // The message sits after the blank line, in the body, and quotes the entry exactly as it was
      // given.
      EXPECT_NE(raw.find("\r\n\r\nthe header line \"" + c.Entry + "\" is no \"Name: Value\" line"), std::string::npos)
          << c.Entry << "\n" << raw;
    }
  }
}

TEST_F(IndyServer, FilesOfThePublicFolder) {
  namespace fs = std::filesystem;
  const fs::path pub = WideToUtf8(TvxVarlo::GetPubRootPath());
  fs::create_directories(pub / "css");
  std::ofstream(pub / "css" / "a.css") << "body{}";
  std::ofstream(pub / "page.html") << "<p>";
  // secret.txt lies outside the public folder. link.txt is a file link to it from inside, and
  // "outside" is a folder link to FDir itself.
  std::ofstream(fs::path(FDir.File("secret.txt"))) << "secret";
  fs::create_directories(pub / "up");
  fs::create_symlink(FDir.File("secret.txt"), pub / "up" / "link.txt");
  fs::create_directory_symlink(FDir.File(""), pub / "outside");
  const std::string own = FDir.File("own.bin");
  std::ofstream(own) << "own file";

  ServeWithContext([&](const THttpServerContext& context, const THttpServerRequest& request,
                       THttpServerResponse& response) {
    if (request.Path == "/own") {
      TvxIndy::SetHTTPResponse(request, response, context, Utf8ToWide(own), 2);
      return;
    }
    // An empty path makes the file come from the request path. X-Served records whether the call
    // reported the file as served.
    const bool served = TvxIndy::SetHTTPResponse(request, response, context, u"", 3);
    response.AddHeader("X-Served", served ? "yes" : "no");
  });

  const THttpClientResponse css = Get("/pub/css/a.css");
  EXPECT_EQ(css.StatusCode, 200);
  EXPECT_EQ(css.Body, "body{}");
  EXPECT_EQ(css.Header("Content-Type"), "text/css");
  EXPECT_EQ(css.Header("X-Served"), "yes");
  const std::string expires = css.Header("Expires");
  // 29 characters is the length of the HTTP date form "Www, DD Mon YYYY HH:MM:SS GMT".
  EXPECT_EQ(expires.size(), 29u) << expires;
  // The first 20 characters reach through the hour, and the minutes and seconds are taken from the
  // answer itself, so the seconds between the answer and the check do not matter. GMTNow() + 3 is
  // three days ahead.
  EXPECT_EQ(expires, HttpDateText(TvxDateTime::GMTNow() + 3).substr(0, 20) + expires.substr(20)) << "3 days ahead";
  EXPECT_EQ(Get("/pub/page.html?x=1").Body, "<p>") << "the query is no part of the file";
  EXPECT_EQ(Get("/pub/css/%61.css").Body, "body{}") << "escapes are decoded";
  EXPECT_EQ(Get("/own").Body, "own file");
  // The .bin extension has no known type, so application/octet-stream is used.
  EXPECT_EQ(Get("/own").Header("Content-Type"), "application/octet-stream");

  // Every way out of the folder is refused with 403, sent as they stand (a
  // client would squash the dot segments), and the file outside is never
  // read; a doubly escaped dot is a name of its own, which is missing; a
  // "%u" escape is no URI's, and the server refuses the request (400).
  const std::pair<const char*, const char*> outside[] = {
      {"/pub/../secret.txt", "403"},
      {"/pub/css/../../secret.txt", "403"},
      {"/pub/%2e%2e/secret.txt", "403"},
      {"/pub/%2E%2E%2Fsecret.txt", "403"},
      {"/pub/..%2fsecret.txt", "403"},
      {"/pub/css/..%2f..%2fsecret.txt", "403"},
      {"/pub/%u002e%u002e/secret.txt", "400"},
      {"/pub/up/link.txt", "403"},
      {"/pub/outside/secret.txt", "403"},
      {"/pub/%00/../secret.txt", "403"},
      {"/pub//etc/passwd", "500"},
      {"/pub/%252e%252e/secret.txt", "500"},
  };
  for (const auto& [path, status] : outside) {
    // The first 13 bytes are "HTTP/1.1 " plus the three-digit status and a space. The word
    // "secret" must appear nowhere in the answer, neither from the file nor from an echoed path.
    const std::string answer = RawAnswer(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 13), std::string("HTTP/1.1 ") + status + " ") << path << "\n" << answer;
    EXPECT_EQ(answer.find("secret"), std::string::npos) << path;
  }
  // The folder itself and a missing file raise: the server answers 500.
  EXPECT_EQ(Get("/pub/").StatusCode, 500);
  EXPECT_EQ(Get("/pub/missing.css").StatusCode, 500);
}

// Only regular files are served: a pipe, a folder, a socket and a link in
// the last place are answered as a missing file, at once. Twenty requests
// for a pipe without a writer used to hold every thread of the server.
TEST_F(IndyServer, OnlyRegularFilesOfThePublicFolderAreServed) {
  namespace fs = std::filesystem;
  const fs::path pub = WideToUtf8(TvxVarlo::GetPubRootPath());
  fs::create_directories(pub / "sub");
  std::ofstream(pub / "page.html") << "<p>";
  // A FIFO that no one writes makes a blocking open for reading wait until a writer appears.
  ASSERT_EQ(::mkfifo((pub / "pipe").c_str(), 0600), 0);
  fs::create_symlink(pub / "page.html", pub / "inner.html");
  // boundSocket keeps the socket file bound for the whole test.
  const TFileDescriptor boundSocket = vxTest::BindLocalSocket((pub / "sock").string());

  ServeWithContext(
      [&](const THttpServerContext& context, const THttpServerRequest& request, THttpServerResponse& response) {
        TvxIndy::SetHTTPResponse(request, response, context, u"", 1);
      });
  const auto statusLine = [](const std::string& answer) { return answer.substr(0, answer.find("\r\n")); };
  const auto request = [](const char* path) {
    return std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  };
  // This status line for a missing file is the reference: the pipe, the folder, the socket and the
  // link must all be answered with the same one.
  const std::string missing = statusLine(RawAnswer(request("/pub/missing.html")));
  ASSERT_EQ(missing.substr(0, 9), "HTTP/1.1 ");

  std::vector<std::unique_ptr<vxTest::TRawSocket>> pipeReaders;
  // Twenty connections request the pipe, and none of their answers is read yet.
  for (int i = 0; i < 20; ++i) {
    pipeReaders.push_back(std::make_unique<vxTest::TRawSocket>(Port()));
    pipeReaders.back()->Send(request("/pub/pipe"));
  }
  // Served meanwhile.
  const std::string page = RawAnswer(request("/pub/page.html"));
  EXPECT_EQ(statusLine(page), "HTTP/1.1 200 OK");
  std::vector<std::string> answers;
  for (auto& reader : pipeReaders) answers.push_back(reader->Receive(5s));
  for (const std::string& answer : answers) EXPECT_EQ(statusLine(answer), missing);
  // An empty page means the server was stuck. Opening the write end without blocking releases any
  // open() waiting to read.
  if (page.empty()) {
    // Lets the threads waiting in open() go, so that the server can stop.
    const int writer = ::open((pub / "pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    for (auto& reader : pipeReaders) reader->Receive(5s);
    if (writer >= 0) ::close(writer);
  }
  // Even a link to a regular file inside the folder counts as missing, because only a regular file
  // in the last place is served.
  for (const char* path : {"/pub/sub", "/pub/sock", "/pub/inner.html"})
    EXPECT_EQ(statusLine(RawAnswer(request(path))), missing) << path;
}

TEST_F(IndyServer, RequestsAsObjects) {
  std::mutex lock;
  std::unique_ptr<TvxHTTPRequest> made;
  std::string posted;
  ustring uri;
  // Every result is stored under the lock. When building the object raises, made is cleared and
  // the message becomes the body.
  Serve([&](const THttpServerRequest& request, THttpServerResponse& response) {
    const std::lock_guard guard(lock);
    posted = TvxIndy::GetPostStreamString(request);
    uri = TvxIndy::GetRequestURI(request);
    try {
      made = TvxIndy::GetHTTPRequestObject(request);
    } catch (const std::exception& e) {
      made.reset();
      response.Body = e.what();
    }
  });
  // The answer is sent only after the handler returns, so once the head's blank line arrives, the
  // stored results are complete.
  const auto send = [&](const std::string& bytes) {
    vxTest::TRawSocket socket(Port());
    socket.Send(bytes);
    return socket.Receive(5s, "\r\n\r\n");
  };

  // The lower-case method is read as POST. The URI and query stay escaped, while the path segments
  // are decoded.
  send("post /a/b%20c/?x=1&y=2 HTTP/1.1\r\nHost: example.test:81\r\nContent-Type: text/plain\r\n"
       "Content-Encoding: identity\r\nX-Blank:   padded  \r\nContent-Length: 4\r\n\r\nbody");
  {
    const std::lock_guard guard(lock);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->CommandStr(), "POST");
    EXPECT_EQ(made->Command(), vxHC_Post);
    EXPECT_EQ(made->URI(), "/a/b%20c/?x=1&y=2");
    EXPECT_EQ(made->URIPath(), "/a/b%20c/");
    EXPECT_EQ(made->URIQueryUnparsed(), "x=1&y=2");
    EXPECT_EQ(made->URIQueryEncoding(), vxENC_None);
    // The trailing slash adds no empty segment, so "/a/b%20c/" gives two segments.
    ASSERT_EQ(made->URIPathSegments().Count(), 2);
    EXPECT_EQ(made->URIPathSegments()[0], u"a");
    EXPECT_EQ(made->URIPathSegments()[1], u"b c");
    EXPECT_EQ(made->GetURIQueryItem(u"x"), u"1");
    // Query item names match regardless of case: "Y" finds y=2.
    EXPECT_EQ(made->GetURIQueryItem(u"Y"), u"2");
    EXPECT_EQ(made->ContentText(), "body");
    EXPECT_EQ(made->ContentType(), u"text/plain");
    EXPECT_EQ(made->ContentEncoding(), u"identity");
    EXPECT_EQ(made->Host(), u"example.test:81");
    EXPECT_EQ(made->IP(), u"127.0.0.1");
    // Spaces around a header value are removed.
    EXPECT_EQ(made->GetHeader(u"x-blank"), "padded");
    EXPECT_EQ(made->GetHeader(u"HOST"), "example.test:81");
    EXPECT_EQ(posted, "body");
    EXPECT_EQ(uri, u"/a/b%20c/?x=1&y=2");
  }

  const std::pair<const char*, std::vector<ustring>> paths[] = {
      {"/", {}}, {"//", {}}, {"/a//b", {u"a", u"", u"b"}}, {"/a/", {u"a"}}, {"/%C3%A4", {u"\u00e4"}}};
  for (const auto& [path, segments] : paths) {
    send(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::lock_guard guard(lock);
    ASSERT_TRUE(made) << path;
    std::vector<ustring> got;
    for (int32_t i = 0; i < made->URIPathSegments().Count(); ++i) got.push_back(made->URIPathSegments()[i]);
    EXPECT_EQ(got, segments) << path;
    EXPECT_EQ(posted, "");
    // The URI is the request target exactly as sent, only widened.
    EXPECT_EQ(uri, Utf8ToWide(path));
    EXPECT_EQ(made->ContentText(), "");
  }

  // An absolute-form target names the host, whatever the Host field says;
  // so does one without a Host field (HTTP/1.0).
  struct TAbsolute {
    const char* Bytes;
    const char* Host;
    const char* HostField;
  };
  // With a Host field, the field reads back as the target's host. Without one, Host() comes from
  // the target and the field stays empty.
  const TAbsolute absolute[] = {
      {"GET http://target.test:82/p/q?x=1 HTTP/1.1\r\nHost: field.test\r\n\r\n", "target.test:82", "target.test:82"},
      {"GET http://target.test/p/q?x=1 HTTP/1.0\r\n\r\n", "target.test", ""},
  };
  for (const TAbsolute& c : absolute) {
    SCOPED_TRACE(c.Bytes);
    send(c.Bytes);
    const std::lock_guard guard(lock);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Host(), Utf8ToWide(c.Host));
    EXPECT_EQ(made->GetHeader(u"Host"), c.HostField);
    EXPECT_EQ(made->URI(), "/p/q?x=1");
    EXPECT_EQ(made->URIPath(), "/p/q");
    EXPECT_EQ(made->URIQueryUnparsed(), "x=1");
    EXPECT_EQ(made->GetURIQueryItem(u"x"), u"1");
  }
  // A fragment belongs to no request: refused before any object is made.
  for (const char* target : {"/a?x=1#frag", "http://h/a?x=1#frag", "http://h#x/a"}) {
    SCOPED_TRACE(target);
    {
      const std::lock_guard guard(lock);
      // Clearing made first ensures an object from an earlier request cannot pass the EXPECT_FALSE
      // below.
      made.reset();
    }
    const std::string refused = send(std::string("GET ") + target + " HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(refused.rfind("HTTP/1.1 400 ", 0), 0u) << refused;
    const std::lock_guard guard(lock);
    EXPECT_FALSE(made);
  }

  // An encoded parameter string gives its encoding; an expired one passes
  // its error on, and no object is made.
  const std::string url = TvxNet::BuildUrl(u"http://h/", u"x", {u"user=J\u00fcrgen"}, vxENC_Base64);
  // Only the part after '?' of the built URL is sent, as the query of /x.
  send("GET /x?" + url.substr(url.find('?') + 1) + " HTTP/1.1\r\nHost: x\r\n\r\n");
  {
    const std::lock_guard guard(lock);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->URIQueryEncoding(), vxENC_Base64);
    EXPECT_EQ(made->GetURIQueryItem(u"user"), u"J\u00fcrgen");
  }
  // The encoder gets a fixed value from its clock callback, and the server's check finds those
  // parameters expired.
  const std::string expired = TvxCipher::EncodeUrlParams({u"a=b"}, vxCIPHENC_Internal, [] { return 45000.0; });
  const std::string answer = send("GET /x?" + expired + " HTTP/1.1\r\nHost: x\r\n\r\n");
  // This guard holds until the end of the test, since nothing is sent after it.
  const std::lock_guard guard(lock);
  EXPECT_FALSE(made);
  EXPECT_NE(answer.find("url expired"), std::string::npos) << answer;
}

}  // namespace
