// The server's request reader: any method, fields as sent and in order,
// bodies in both framings, pipelined requests, every limit and malformed
// input, fed whole and byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/vxHttpFields.h"
#include "platform/http/vxHttpRequestReader.h"
#include "platform/http/vxHttpRequestTarget.h"

namespace {

using TLimits = THttpRequestReader::TLimits;

// Feeds Bytes whole, or one byte at a time.
void FeedAll(THttpRequestReader& reader, const std::string& bytes, bool byteByByte) {
  if (!byteByByte) return reader.Feed(bytes);
  for (char c : bytes) reader.Feed(std::string_view(&c, 1));
}

// A chunked POST with Body as its body's bytes.
std::string Chunked(const std::string& body) {
  return "POST /c HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + body;
}

class RequestReaderFeeding : public ::testing::TestWithParam<bool> {};

TEST_P(RequestReaderFeeding, AnyMethodWithFieldsInOrder) {
  for (const char* method : {"GET", "PROPFIND", "MKCOL", "COPY", "MOVE", "LOCK", "PURGE", "VIEW", "LINK", "X-OWN"}) {
    SCOPED_TRACE(method);
    THttpRequestReader reader({});
    FeedAll(reader,
            std::string(method) +
                " /a/b%20c/?x=1&y=2 HTTP/1.1\r\nHost: example\r\nx-Lower: one\r\nX-Multi: a\r\nX-Multi:  b  \r\n"
                "Empty:\r\n\r\n",
            GetParam());
    ASSERT_TRUE(reader.Complete()) << reader.FailureText();
    const THttpServerRequest r = reader.TakeRequest();
    EXPECT_EQ(r.Method, method);
    EXPECT_EQ(r.Target, "/a/b%20c/?x=1&y=2");
    EXPECT_EQ(r.Path, "/a/b%20c/");
    EXPECT_EQ(r.Query, "x=1&y=2");
    EXPECT_EQ(r.VersionMajor, 1);
    EXPECT_EQ(r.VersionMinor, 1);
    const THttpHeaderFields expected = {
        {"Host", "example"}, {"x-Lower", "one"}, {"X-Multi", "a"}, {"X-Multi", "b"}, {"Empty", ""}};
    EXPECT_EQ(r.Headers, expected);
    EXPECT_EQ(r.Header("X-LOWER"), "one");
    EXPECT_EQ(r.Body, "");
    EXPECT_TRUE(reader.Idle());
  }
}

TEST_P(RequestReaderFeeding, BodiesAndPipelinedRequests) {
  THttpRequestReader reader({});
  FeedAll(reader,
          "PUT /one HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
          "POST /two HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nTrailer: x\r\n\r\n"
          "GET /three HTTP/1.0\r\n\r\n",
          GetParam());
  ASSERT_TRUE(reader.Complete());
  EXPECT_TRUE(reader.KeepAlive());
  THttpServerRequest r = reader.TakeRequest();
  EXPECT_EQ(r.Path, "/one");
  EXPECT_EQ(r.Body, "hello");
  reader.Feed({});
  ASSERT_TRUE(reader.Complete());
  r = reader.TakeRequest();
  EXPECT_EQ(r.Path, "/two");
  EXPECT_EQ(r.Body, "abcde");
  reader.Feed({});
  ASSERT_TRUE(reader.Complete());
  EXPECT_FALSE(reader.KeepAlive());  // HTTP/1.0 without keep-alive
  r = reader.TakeRequest();
  EXPECT_EQ(r.Path, "/three");
  EXPECT_EQ(r.VersionMinor, 0);
  reader.Feed({});
  EXPECT_TRUE(reader.Idle());
}

// How the bytes are cut never changes the outcome: a request line is judged
// with its whole header (a fuzzer's finding: Beast's parser judged it early
// when it came in one piece with its line end).
TEST_P(RequestReaderFeeding, OutcomeDoesNotDependOnTheCuts) {
  THttpRequestReader unfinished({});
  FeedAll(unfinished, std::string("GET / HTTP/2.0\r\n\x15\0\0\0\0\0\0\0\r\n", 27), GetParam());
  EXPECT_FALSE(unfinished.Failed());
  unfinished.FeedEnd();
  EXPECT_EQ(unfinished.FailureStatus(), 400);
  THttpRequestReader finished({});
  FeedAll(finished, "GET / HTTP/2.0\r\nHost: x\r\n\r\n", GetParam());
  EXPECT_EQ(finished.FailureStatus(), 505);
}

// A length that could be read two ways fails, however the bytes are cut:
// the server answers and closes the connection instead of guessing.
TEST_P(RequestReaderFeeding, AmbiguousFramingFails) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    int Status;
  };
  const TCase cases[] = {
      {"coding not ending in chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: xchunked\r\n\r\n", 400},
      {"chunked then identity", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, identity\r\n\r\n", 400},
      {"chunked with parameters", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked;q=1\r\n\r\n", 400},
      {"chunked in two fields", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       400},
      {"gzip and a length", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nContent-Length: 0\r\n\r\n", 400},
      {"a length and gzip", "POST / HTTP/1.1\r\nContent-Length: 0\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
      {"chunked in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"unknown coding before chunked", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
      {"folded field", "GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", 400},
      {"blank before the first field", "GET / HTTP/1.1\r\n\tX-A: 1\r\n\r\n", 400},
      {"bare line feeds", "GET / HTTP/1.1\nHost: x\n\n", 400},
      {"bare line feed ending a field", "GET / HTTP/1.1\r\nHost: x\nX-A: 1\r\n\r\n", 400},
      {"bare line feed first", "\nGET / HTTP/1.1\r\n\r\n", 400},
      {"chunk size past 64 bits", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", 400},
      {"bare CR before the request line's end", "GET / HTTP/1.1\r\r\nHost: x\r\n\r\n", 400},
      {"bare CR in a field", "GET / HTTP/1.1\r\nHost: x\rX-A: 1\r\n\r\n", 400},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nX-A: 1\r\n\r\n", 400},
      {"two Host fields", "GET / HTTP/1.1\r\nHost: x\r\nhost: y\r\n\r\n", 400},
      {"two Host fields in HTTP/1.0", "GET / HTTP/1.0\r\nHost: x\r\nHost: x\r\n\r\n", 400},
      {"a Host that names no host", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
      {"a trailer folded", Chunked("0\r\nX-T: 1\r\n 2\r\n\r\n"), 400},
      {"a trailer ended by a bare LF", Chunked("0\r\nX-T: 1\nX-U: 2\r\n\r\n"), 400},
      {"a trailer with a control byte", Chunked("0\r\nX-T: 1\x01\r\n\r\n"), 400},
      {"chunk data not ended by CR LF", Chunked("3\r\nabcd\r\n0\r\n\r\n"), 400},
      {"chunk extension without a name", Chunked("3;=x\r\nabc\r\n0\r\n\r\n"), 400},
      {"chunk extension value not a token", Chunked("3;a=(x)\r\nabc\r\n0\r\n\r\n"), 400},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THttpRequestReader reader({});
    FeedAll(reader, c.Bytes, GetParam());
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.FailureStatus(), c.Status) << reader.FailureText();
  }
}

INSTANTIATE_TEST_SUITE_P(WholeAndByteByByte, RequestReaderFeeding, ::testing::Bool());

TEST(RequestReader, KeepAliveFollowsVersionAndConnectionField) {
  struct TCase {
    const char* Request;
    bool KeepAlive;
  };
  const TCase cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", false},
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
  };
  for (const TCase& c : cases) {
    THttpRequestReader reader({});
    reader.Feed(c.Request);
    ASSERT_TRUE(reader.Complete()) << c.Request;
    EXPECT_EQ(reader.KeepAlive(), c.KeepAlive) << c.Request;
  }
}

TEST(RequestReader, ExpectContinueBeforeTheBody) {
  THttpRequestReader reader({});
  reader.Feed("PUT /f HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  EXPECT_TRUE(reader.HeaderComplete());
  EXPECT_FALSE(reader.Complete());
  EXPECT_TRUE(reader.ExpectsContinue());
  reader.Feed("abc");
  EXPECT_TRUE(reader.Complete());
  EXPECT_FALSE(reader.ExpectsContinue());
  EXPECT_EQ(reader.TakeRequest().Body, "abc");
}

TEST(RequestReader, LimitsAndMalformedInputFail) {
  struct TCase {
    const char* Name;
    TLimits Limits;
    std::string Bytes;
    int Status;
  };
  const TLimits small{256, 4, 10};
  const std::string longField = "X-Long: " + std::string(300, 'a') + "\r\n";
  const TCase cases[] = {
      {"header too large", small, "GET / HTTP/1.1\r\n" + longField + "\r\n", 431},
      {"header never ends", small, "GET / HTTP/1.1\r\n" + std::string(1000, 'x'), 431},
      {"request line too long", small, "GET /" + std::string(400, 'p') + " HTTP/1.1\r\n\r\n", 431},
      {"too many fields", small, "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", 431},
      {"declared body too large", small, "PUT / HTTP/1.1\r\nContent-Length: 11\r\n\r\n", 413},
      {"chunked body too large", small, "PUT / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n8\r\n", 413},
      {"blank in the method", {}, "G ET / HTTP/1.1\r\n\r\n", 400},
      {"no version", {}, "GET /\r\n\r\n", 400},
      {"binary garbage", {}, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", 400},
      {"control character in the target", {}, "GET /a\x01 HTTP/1.1\r\n\r\n", 400},
      {"field without a colon", {}, "GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
      {"bad content length", {}, "PUT / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
      {"two content lengths", {}, "PUT / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"bad chunk size", {}, "PUT / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"version 2", {}, "GET / HTTP/2.0\r\n\r\n", 505},
      {"version 0.9", {}, "GET / HTTP/0.9\r\n\r\n", 505},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THttpRequestReader reader(c.Limits);
    reader.Feed(c.Bytes);
    ASSERT_TRUE(reader.Failed());
    EXPECT_EQ(reader.FailureStatus(), c.Status) << reader.FailureText();
    EXPECT_FALSE(reader.FailureText().empty());
    EXPECT_FALSE(reader.Complete());
    // Nothing more is taken after a failure.
    reader.Feed("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(reader.Failed());
  }
}

TEST(RequestReader, EndOfInput) {
  THttpRequestReader idle({});
  idle.FeedEnd();
  EXPECT_FALSE(idle.Failed());

  THttpRequestReader cut({});
  cut.Feed("PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc");
  cut.FeedEnd();
  EXPECT_TRUE(cut.Failed());
  EXPECT_EQ(cut.FailureStatus(), 400);

  THttpRequestReader halfHeader({});
  halfHeader.Feed("GET / HT");
  EXPECT_FALSE(halfHeader.Idle());
  halfHeader.FeedEnd();
  EXPECT_TRUE(halfHeader.Failed());
}

// The header limit holds however the bytes arrive: no byte more is kept.
TEST(RequestReader, SlowHeaderNeverGrowsPastTheLimit) {
  THttpRequestReader reader({1024, 0, 0});
  std::string line = "GET / HTTP/1.1\r\n";
  reader.Feed(line);
  for (int i = 0; i < 5000 && !reader.Failed(); ++i) reader.Feed("X");
  EXPECT_TRUE(reader.Failed());
  EXPECT_EQ(reader.FailureStatus(), 431);
}

// A quoted chunk extension may hold HTAB but no other control byte: a
// front end that ends lines at a bare LF would frame the body otherwise.
TEST(RequestReader, ControlBytesInAQuotedChunkExtensionFail) {
  for (const std::string& inside : {std::string("\n"), std::string(1, '\0'), std::string("\x01"), std::string("\x7f"),
                                   std::string("\r"), std::string("\\\x01")}) {
    SCOPED_TRACE(testing::PrintToString(inside));
    THttpRequestReader reader({});
    reader.Feed(Chunked("0;a=\"x" + inside + "y\"\r\n\r\n") + "GET /next HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(reader.FailureStatus(), 400) << reader.FailureText();
  }
  THttpRequestReader sound({});
  sound.Feed(Chunked("3 ; a = \"x\ty\\\"z;\xe9\" ;b;c=d \r\nabc\r\n0\r\n\r\n"));
  ASSERT_TRUE(sound.Complete()) << sound.FailureText();
  EXPECT_EQ(sound.TakeRequest().Body, "abc");
}

// An absolute-form target is taken: the handler gets its path and query.
TEST(RequestReader, AbsoluteFormTargetGivesPathAndQuery) {
  struct TCase {
    const char* Target;
    const char* Path;
    const char* Query;
  };
  const TCase cases[] = {
      {"http://host/api/status/200", "/api/status/200", ""},
      {"http://host:8080/a/b?x=1&y=http://z/", "/a/b", "x=1&y=http://z/"},
      {"HTTPS://host", "/", ""},
      {"http://host?q", "/", "q"},
      {"/plain?q", "/plain", "q"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Target);
    THttpRequestReader reader({});
    reader.Feed(std::string("GET ") + c.Target + " HTTP/1.1\r\nHost: host\r\n\r\n");
    ASSERT_TRUE(reader.Complete()) << reader.FailureText();
    const THttpServerRequest r = reader.TakeRequest();
    EXPECT_EQ(r.Target, c.Target);
    EXPECT_EQ(r.Path, c.Path);
    EXPECT_EQ(r.Query, c.Query);
  }
  // Before HTTP/1.1 a request may come without Host.
  THttpRequestReader old({});
  old.Feed("GET http://host/x HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(old.Complete()) << old.FailureText();
  EXPECT_EQ(old.TakeRequest().Path, "/x");
}

// Each form of target gives its path, query and host: the host that the
// target names wins over a Host field, which is made to read it too (a
// handler routing by the field then routes as a front end would).
TEST(RequestReader, TargetFormsGiveThePartsAndTheHost) {
  struct TCase {
    const char* Request;
    const char* Path;
    const char* Query;
    const char* Host;       // the request's
    const char* HostField;  // the Host field's value, or "-" for none
  };
  const TCase cases[] = {
      {"GET /a?x=1 HTTP/1.1\r\nHost: h\r\n\r\n", "/a", "x=1", "h", "h"},
      {"GET /a?x=1 HTTP/1.1\r\nHost: \r\n\r\n", "/a", "x=1", "", ""},
      {"GET http://h/a?x=1 HTTP/1.1\r\nHost: other\r\n\r\n", "/a", "x=1", "h", "h"},
      {"GET HTTPS://Target.Example:8443 HTTP/1.1\r\nhost: other:80\r\n\r\n", "/", "", "Target.Example:8443",
       "Target.Example:8443"},
      {"GET http://[::1]:81/p HTTP/1.1\r\nHost: [::1]:81\r\n\r\n", "/p", "", "[::1]:81", "[::1]:81"},
      {"GET http://[v1.x:y]/p HTTP/1.1\r\nHost: \r\n\r\n", "/p", "", "[v1.x:y]", "[v1.x:y]"},
      {"GET http://h%41b.example:/p?q HTTP/1.1\r\nHost: x\r\n\r\n", "/p", "q", "h%41b.example:", "h%41b.example:"},
      {"GET http://t/p HTTP/1.0\r\n\r\n", "/p", "", "t", "-"},
      {"OPTIONS * HTTP/1.1\r\nHost: h:80\r\n\r\n", "*", "", "h:80", "h:80"},
      {"CONNECT example.org:443 HTTP/1.1\r\nHost: other:443\r\n\r\n", "", "", "example.org:443",
       "example.org:443"},
      {"CONNECT 192.0.2.1:25 HTTP/1.0\r\n\r\n", "", "", "192.0.2.1:25", "-"},
      // Every byte the grammar of URIs lets a path and a query hold.
      {"GET /a-._~!$&'()*+,;=:@%2F%c3%A9//b?q/?:@=%20 HTTP/1.1\r\nHost: h\r\n\r\n", "/a-._~!$&'()*+,;=:@%2F%c3%A9//b",
       "q/?:@=%20", "h", "h"},
      {"GET http://h:65535?q HTTP/1.1\r\nHost: h\r\n\r\n", "/", "q", "h:65535", "h:65535"},
      {"GET http://[1:2:3:4:5:6:7:8]/ HTTP/1.1\r\nHost: h\r\n\r\n", "/", "", "[1:2:3:4:5:6:7:8]",
       "[1:2:3:4:5:6:7:8]"},
      {"GET http://[::ffff:192.0.2.255]/ HTTP/1.1\r\nHost: h\r\n\r\n", "/", "", "[::ffff:192.0.2.255]",
       "[::ffff:192.0.2.255]"},
      {"CONNECT [2001:db8::1]:1 HTTP/1.1\r\nHost: h\r\n\r\n", "", "", "[2001:db8::1]:1", "[2001:db8::1]:1"},
      {"CONNECT h:00443 HTTP/1.1\r\nHost: h\r\n\r\n", "", "", "h:00443", "h:00443"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Request);
    THttpRequestReader reader({});
    reader.Feed(c.Request);
    ASSERT_TRUE(reader.Complete()) << reader.FailureText();
    const THttpServerRequest r = reader.TakeRequest();
    EXPECT_EQ(r.Path, c.Path);
    EXPECT_EQ(r.Query, c.Query);
    EXPECT_EQ(r.Host, c.Host);
    const THttpHeaderField* field = vxHttpFields::Find(r.Headers, "Host");
    EXPECT_EQ(field ? field->Value : std::string("-"), c.HostField);
  }
}

// A target that is none of the four forms, holds a fragment or names no
// valid host is refused, and so is a Host field that names none: a front
// end might read either another way and send the request elsewhere.
TEST_P(RequestReaderFeeding, MalformedTargetsAndHostsFail) {
  const std::string refused[] = {
      "GET /a?x=1#frag HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /# HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h/a?x=1#frag HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h#x/a HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET * HTTP/1.1\r\nHost: h\r\n\r\n",
      "options * HTTP/1.1\r\nHost: h\r\n\r\n",
      "OPTIONS *x HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET a/b HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET h:80 HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET ftp://h/x HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http:/h/x HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http:// HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http:///a HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://:80/a HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://u@h/a HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://evil@h/a HTTP/1.0\r\n\r\n",
      "GET http://h:8x/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h:80:80/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://[::1/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://[::1]x/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://[zz::1]/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://[v.x]/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h%zz/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h%4/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h\"x/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT / HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT * HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT h HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT h: HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT :443 HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT http://h:443/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h:8x\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h:80:80\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: [::1\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: u@h\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h/p\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h#\r\n\r\n",
      "GET http://h/ HTTP/1.1\r\nHost: a b\r\n\r\n",
      // Bytes that no part of a URI holds, and percent signs without their
      // two hexadecimal digits.
      "GET /a<b> HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /a\"b HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /a\\b HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /a{b}|c^d HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /a`b HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /%zz HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /p% HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /p%4 HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /\xFF\xFE HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /p?q=<x> HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /p?q=% HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET /p?\x80 HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h/% HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h/a\\..\\b HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h?q=\" HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h\xC3\xA9/ HTTP/1.1\r\nHost: h\r\n\r\n",
      // Ports that name no TCP port, IP literals that are none.
      "CONNECT h:70000 HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT h:65536 HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT h:18446744073709551696 HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT h:0 HTTP/1.1\r\nHost: h\r\n\r\n",
      "CONNECT h<:443 HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET http://h:99999/ HTTP/1.1\r\nHost: h\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: h:65536\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: [1:2:3:4:5:6:7:8:9]\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: [::1.2.3.04]\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: [::1.2.3.4:5]\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: [fe80::1%25eth0]\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: [1::2::3]\r\n\r\n",
  };
  for (const std::string& bytes : refused) {
    SCOPED_TRACE(bytes);
    THttpRequestReader reader({});
    FeedAll(reader, bytes, GetParam());
    EXPECT_EQ(reader.FailureStatus(), 400) << reader.FailureText();
    EXPECT_FALSE(reader.Complete());
  }
  // Hosts of every kind pass.
  for (const char* host : {"", "h", "h:", "h:8080", "10.0.0.1:8080", "[::1]:80", "[2001:db8::7]", "[::ffff:10.0.0.1]",
                           "xn--bcher-kva.example", "a-b_c~d!$&'()*+,;=%20"}) {
    SCOPED_TRACE(host);
    THttpRequestReader reader({});
    FeedAll(reader, std::string("GET / HTTP/1.1\r\nHost: ") + host + "\r\n\r\n", GetParam());
    ASSERT_TRUE(reader.Complete()) << reader.FailureText();
    EXPECT_EQ(reader.TakeRequest().Host, host);
  }
}

// A host is read on its exact bytes: a NUL inside an IP literal ends
// nothing.
TEST(RequestTarget, HostsAreReadOnTheirExactBytes) {
  using namespace std::string_view_literals;
  EXPECT_TRUE(vxHttpRequestTarget::IsHostAndPort("[::1]"sv));
  EXPECT_FALSE(vxHttpRequestTarget::IsHostAndPort("[::1\0evil]"sv));
  EXPECT_FALSE(vxHttpRequestTarget::IsHostAndPort("h\0x"sv));
  EXPECT_FALSE(vxHttpRequestTarget::IsHostAndPort("h:8\0"sv));
  EXPECT_FALSE(vxHttpRequestTarget::Read("CONNECT", "[::1\0evil]:443"sv).Problem.empty());
  EXPECT_FALSE(vxHttpRequestTarget::Read("GET", "/a\0b"sv).Problem.empty());
  EXPECT_FALSE(vxHttpRequestTarget::Read("GET", "http://[::1\0x]/"sv).Problem.empty());
}

// Whatever follows a chunked header, the reader fails within its limits:
// endless trailer lines, an endless trailer value, an endless extension
// (plain or quoted), an endless chunk size of zeros or of ones. The bytes
// kept never grow with the input.
TEST(RequestReader, EndlessChunkedFramingFailsWithinTheLimits) {
  struct TCase {
    const char* Name;
    std::string Start;
    std::string Filler;
    int Status;
  };
  const TCase cases[] = {
      {"trailer lines", "3\r\nabc\r\n0\r\n", "X-T: 1\r\n", 431},
      {"a trailer value", "0\r\nX-T: ", "aaaaaaaa", 431},
      {"an extension", "3;e=", "aaaaaaaa", 413},
      {"a quoted extension", "1;a=\"", "aaaaaaaa", 413},
      {"a size of zeros", "", "00000000", 413},
      {"a size of ones", "", "11111111", 400},
      {"an extension name", "1;", "aaaaaaaa", 413},
  };
  const TLimits limits;  // the defaults
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THttpRequestReader reader(limits);
    reader.Feed(Chunked(c.Start));
    std::string block;
    while (block.size() < 64 * 1024) block += c.Filler;
    size_t fed = 0;
    for (; fed < (16u << 20) && !reader.Failed(); fed += block.size()) reader.Feed(block);
    EXPECT_EQ(reader.FailureStatus(), c.Status) << reader.FailureText();
    // Failed as soon as the limit was passed, not at the end of the input.
    EXPECT_LE(fed, limits.MaxHeaderBytes + 2 * block.size());
  }
}

// The same bytes give the same outcome whether they come whole, byte by
// byte or in pieces of 2, 3, 7 or 1 to 3 bytes in turn: the same requests,
// or the same failure.
TEST(RequestReader, SameOutcomeWholeAndInPieces) {
  struct TCase {
    const char* Name;
    TLimits Limits;
    std::string Bytes;
    int Status;  // 0: every request complete
  };
  const std::string hidden = "GET /hidden HTTP/1.1\r\nHost: x\r\n\r\n";
  // A header of 65,667 bytes (the limit is 65,536) that is chunked only by
  // a folded Transfer-Encoding line near its end, and the same fold early.
  const std::string fold = "Transfer-Encoding:\r\n chunked\r\n";
  const std::string pad = "X-Pad: " + std::string(65667 - 27 - 7 - 2 - fold.size() - 2, 'p') + "\r\n";
  const std::string lateFold = "POST / HTTP/1.1\r\nHost: x\r\n" + pad + fold + "\r\n0\r\n\r\n" + hidden;
  const std::string earlyFold = "POST / HTTP/1.1\r\nHost: x\r\n" + fold + pad + "\r\n0\r\n\r\n" + hidden;
  const TLimits small{256, 0, 10};
  std::vector<TCase> cases = {
      {"fold past the header limit", {}, lateFold, 431},
      {"fold early in a header past the limit", {}, earlyFold, 400},
      {"open quoted extension", small, Chunked("1;a=\"xyz"), 400},
      {"open quoted extension ended by CR LF", small, Chunked("1;a=\"xyz\r\nx\r\n0\r\n\r\n"), 400},
      {"body at the limit in chunks with extensions", small,
       Chunked("5;a=b\r\nhello\r\n5;c=\"d\"\r\nworld\r\n0\r\nX-T: t\r\n\r\n") + hidden, 0},
      {"body past the limit", small, Chunked("5\r\nhello\r\n6\r\nworld!\r\n0\r\n\r\n"), 413},
      {"trailer past the header limit", small,
       Chunked("0\r\nX-T: " + std::string(200, 't') + "\r\n\r\n") + hidden, 431},
      {"pipelined requests", {}, "PUT /a HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc" + hidden + hidden, 0},
  };
  // With a limit of 256 bytes, a header of 256 bytes is taken and one of
  // 257 to 272 is refused.
  for (size_t size = 240; size <= 272; ++size) {
    const std::string start = "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: ";
    cases.push_back({"header of a size", small, start + std::string(size - start.size() - 4, 'p') + "\r\n\r\n",
                     size <= 256 ? 0 : 431});
  }
  const auto read = [](const TCase& c, const std::vector<size_t>& pieces) {
    THttpRequestReader reader(c.Limits);
    std::vector<std::string> requests;
    size_t at = 0;
    for (size_t i = 0; at < c.Bytes.size(); ++i) {
      const size_t piece = pieces.empty() ? c.Bytes.size() : pieces[i % pieces.size()];
      reader.Feed(std::string_view(c.Bytes).substr(at, piece));
      at += piece;
      while (reader.Complete()) {
        const THttpServerRequest r = reader.TakeRequest();
        requests.push_back(r.Method + " " + r.Target + " " + r.Body);
        reader.Feed({});
      }
    }
    reader.FeedEnd();
    return std::make_pair(reader.FailureStatus(), requests);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(c.Bytes.size()) + " bytes");
    const auto whole = read(c, {});
    EXPECT_EQ(whole.first, c.Status);
    // A refused request is never handed on, a sound one always.
    EXPECT_EQ(whole.second.empty(), c.Status != 0);
    for (const std::vector<size_t>& pieces :
         {std::vector<size_t>{1}, std::vector<size_t>{2}, std::vector<size_t>{3}, std::vector<size_t>{7},
          std::vector<size_t>{1, 2, 3}}) {
      SCOPED_TRACE("pieces of " + std::to_string(pieces.front()) + (pieces.size() > 1 ? " to 3" : ""));
      EXPECT_EQ(read(c, pieces), whole);
    }
  }
}

}  // namespace
