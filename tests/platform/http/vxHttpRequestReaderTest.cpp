// The server's request reader: any method, fields as sent and in order,
// bodies in both framings, pipelined requests, every limit and malformed
// input, fed whole and byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http/vxHttpRequestReader.h"

namespace {

using TLimits = THttpRequestReader::TLimits;

// Feeds Bytes whole, or one byte at a time.
void FeedAll(THttpRequestReader& reader, const std::string& bytes, bool byteByByte) {
  if (!byteByByte) return reader.Feed(bytes);
  for (char c : bytes) reader.Feed(std::string_view(&c, 1));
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
          "PUT /one HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
          "POST /two HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nTrailer: x\r\n\r\n"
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
      {"unknown coding before chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
      {"folded field", "GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", 400},
      {"blank before the first field", "GET / HTTP/1.1\r\n\tX-A: 1\r\n\r\n", 400},
      {"bare line feeds", "GET / HTTP/1.1\nHost: x\n\n", 400},
      {"bare line feed ending a field", "GET / HTTP/1.1\r\nHost: x\nX-A: 1\r\n\r\n", 400},
      {"bare line feed first", "\nGET / HTTP/1.1\r\n\r\n", 400},
      {"chunk size past 64 bits", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", 400},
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
      {"GET / HTTP/1.1\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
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
  reader.Feed("PUT /f HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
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
      {"chunked body too large", small, "PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n8\r\n", 413},
      {"blank in the method", {}, "G ET / HTTP/1.1\r\n\r\n", 400},
      {"no version", {}, "GET /\r\n\r\n", 400},
      {"binary garbage", {}, std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n", 400},
      {"control character in the target", {}, "GET /a\x01 HTTP/1.1\r\n\r\n", 400},
      {"field without a colon", {}, "GET / HTTP/1.1\r\nNoColon\r\n\r\n", 400},
      {"bad content length", {}, "PUT / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
      {"two content lengths", {}, "PUT / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"bad chunk size", {}, "PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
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
  cut.Feed("PUT / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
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

}  // namespace
