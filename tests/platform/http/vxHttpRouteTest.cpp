// Where a transfer goes: references resolved against a base as RFC 3986
// section 5 says (every example of its section 5.4, normal and abnormal, and
// the cases a redirect meets: empty queries, double slashes, bytes no URI
// holds, international hosts), http URIs without a host, international
// host names in the C locale, and no_proxy entries written in brackets.
#include <gtest/gtest.h>

#include "platform/http/vxHttpRoute.h"
#include "support/vxCLocaleGuard.h"
#include "support/vxScopedEnv.h"

namespace {

struct TResolveCase {
  const char* Reference;
  const char* Resolved;  // nullptr: no URI reference
};

// RFC 3986 section 5.4.1 and 5.4.2, all of them, with the strict parser's
// answer to "http:g".
constexpr TResolveCase RfcExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

// What redirects meet beyond the RFC's table.
constexpr TResolveCase RedirectCases[] = {
    {"#", "http://a/b/c/d;p?q#"},
    {".//g", "http://a/b/c//g"},
    {"..//g", "http://a/b//g"},
    {"./?", "http://a/b/c/?"},
    {"../?", "http://a/b/?"},
    {"?", "http://a/b/c/d;p?"},
    {"http:/g", "http:/g"},
    {"http:///g", "http:///g"},
    // No authority: the path "//evil/x" is written so that it reads as none.
    {"http:/.//evil/x", "http:/.//evil/x"},
    // A scheme of any length is a scheme.
    {"a23456789012345678901234567890123456789012345:x", "a23456789012345678901234567890123456789012345:x"},
    // What no request target may hold goes percent-encoded; a blank is
    // never "+", and a "+" stays one.
    {"g h?x y+z", "http://a/b/c/g%20h?x%20y+z"},
    {"x\\y`z|[]", "http://a/b/c/x%5Cy%60z%7C%5B%5D"},
    {"%zz%4%41%", "http://a/b/c/%25zz%254%41%25"},
    {"\"<{^}>\x7F\xC3\xA4", "http://a/b/c/%22%3C%7B%5E%7D%3E%7F%C3%A4"},
    {"g#s#t", "http://a/b/c/g#s%23t"},
    {"//[::1]:8080/p q", "http://[::1]:8080/p%20q"},
    {"//u s@h/", "http://u%20s@h/"},
    {"http://b\xC3\xBC" "cher.test:81/x", "http://xn--bcher-kva.test:81/x"},
    {"//fa\xC3\x9F.test/", "http://xn--fa-hia.test/"},
    {"http://a:x/", nullptr},
    {"http://[::1/", nullptr},
    {"//\xFF.test/", nullptr},
};

void ExpectResolved(std::string_view Base, const TResolveCase& Case) {
  SCOPED_TRACE(std::string("\"") + Case.Reference + "\"");
  const std::optional<std::string> resolved = vxHttpRoute::ResolveReference(Base, Case.Reference);
  if (Case.Resolved == nullptr)
    EXPECT_EQ(resolved, std::nullopt);
  else
    EXPECT_EQ(resolved.value_or("<none>"), Case.Resolved);
}

TEST(HttpRoute, ReferencesResolveAsRfc3986Says) {
  EXPECT_EQ(std::size(RfcExamples), 42u);
  for (const TResolveCase& c : RfcExamples) ExpectResolved("http://a/b/c/d;p?q", c);
}

TEST(HttpRoute, RedirectReferencesResolveAndGoOnTheWireEncoded) {
  const TCLocaleGuard locale("C");
  for (const TResolveCase& c : RedirectCases) ExpectResolved("http://a/b/c/d;p?q", c);
  // A base with bytes no URI holds (a caller's URL as libcurl took it).
  EXPECT_EQ(vxHttpRoute::ResolveReference("http://h/a|b/c", "d").value_or("<none>"), "http://h/a%7Cb/d");
  // A path that opens with an empty segment stays as it is after a host.
  EXPECT_EQ(vxHttpRoute::ResolveReference("http://a//d/c", "..").value_or("<none>"), "http://a//");
  EXPECT_EQ(vxHttpRoute::ResolveReference("http://a/b", "//h//x/../y").value_or("<none>"), "http://h//y");
}

TEST(HttpRoute, HttpUrisWithoutAHostAreKnown) {
  for (const char* url : {"http:/g", "http:///g", "https:/x", "HTTP:g", "http:", "https://:80/", "http:/.//evil/x"})
    EXPECT_TRUE(vxHttpRoute::IsHostlessHttp(url)) << url;
  for (const char* url : {"http://g", "http://g/", "https://[::1]/", "ftp:/x", "g:h", "/g", "http://a:x/"})
    EXPECT_FALSE(vxHttpRoute::IsHostlessHttp(url)) << url;
}

// libidn2 converts from UTF-8 whatever the locale (a host program keeps
// the C locale); IDNA 2008 keeps the sharp s, which the transitional
// processing would map to "ss".
TEST(HttpRoute, InternationalHostsTakeTheirAsciiFormInTheCLocale) {
  const TCLocaleGuard locale("C");
  EXPECT_EQ(vxHttpRoute::AsciiHost("b\xC3\xBC" "cher.test").value_or("<none>"), "xn--bcher-kva.test");
  EXPECT_EQ(vxHttpRoute::AsciiHost("fa\xC3\x9F.test").value_or("<none>"), "xn--fa-hia.test");
  EXPECT_EQ(vxHttpRoute::AsciiHost("B\xC3\x9C" "CHER.test").value_or("<none>"), "xn--bcher-kva.test");
  EXPECT_EQ(vxHttpRoute::AsciiHost("plain.Test").value_or("<none>"), "plain.Test");
  EXPECT_EQ(vxHttpRoute::AsciiHost("\xFF.test"), std::nullopt);
  EXPECT_EQ(vxHttpRoute::AsciiHost(std::string_view("a\0\xC3\xBC", 4)), std::nullopt);

  const std::optional<vxHttpRoute::TRoute> route =
      vxHttpRoute::RouteOf("http://b\xC3\xBC" "cher.test:8080/p?q", false);
  ASSERT_TRUE(route);
  EXPECT_EQ(route->Problem, "");
  EXPECT_EQ(route->Url, "http://xn--bcher-kva.test:8080/p?q");
  ASSERT_EQ(route->Hosts.size(), 1u);
  EXPECT_EQ(route->Hosts[0].Name, "xn--bcher-kva.test");
  EXPECT_EQ(route->Hosts[0].Port, 8080);
  const std::optional<vxHttpRoute::TRoute> invalid = vxHttpRoute::RouteOf("http://\xFF.test/", false);
  ASSERT_TRUE(invalid);
  EXPECT_NE(invalid->Problem, "");
}

TEST(HttpRoute, NoProxyTakesAnIpv6AddressInBrackets) {
  const vxTest::TScopedEnv proxy("http_proxy", "http://127.0.0.1:9");
  for (const char* list : {"[::1]", "example.test, [::1]", "::1"}) {
    const vxTest::TScopedEnv noProxy("no_proxy", list);
    EXPECT_EQ(vxHttpRoute::EnvironmentProxy("http", "[::1]"), "") << list;
    EXPECT_EQ(vxHttpRoute::EnvironmentProxy("http", "::1"), "") << list;
  }
  const vxTest::TScopedEnv noProxy("no_proxy", "[::2]");
  EXPECT_EQ(vxHttpRoute::EnvironmentProxy("http", "[::1]"), "http://127.0.0.1:9");
}

// A proxy libcurl cannot read leaves nothing to connect to: the route says
// why instead of naming no host.
TEST(HttpRoute, AProxyThatIsNoUrlIsTheRoutesProblem) {
  for (const char* bad : {"http://[::1", "http://[", "http://a b"}) {
    const vxTest::TScopedEnv proxy("http_proxy", bad);
    const std::optional<vxHttpRoute::TRoute> route = vxHttpRoute::RouteOf("http://127.0.0.1:9/", true);
    ASSERT_TRUE(route) << bad;
    EXPECT_EQ(route->Problem, std::string("the proxy '") + bad + "' is no valid URL");
  }
}

}  // namespace
