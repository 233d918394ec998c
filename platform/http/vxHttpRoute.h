// Where an HTTP transfer connects: the URL's host (an international name in
// its ASCII form), or the proxy that the environment names for it, and
// which of those names the client looks up itself (within its time-outs)
// before libcurl connects, so that libcurl's own resolver, which cannot be
// given up on, never runs; and where a redirect sends (RFC 3986 section 5).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxHttpRoute {

// A host as libcurl connects to it: the name (an address written as such
// without its brackets) and the port.
struct THost {
  std::string Name;
  uint16_t Port = 0;
  bool Literal = false;  // an IPv4 or IPv6 address written as such
};

struct TRoute {
  // The URL as libcurl is to take it: the host in its ASCII form.
  std::string Url;
  // Why the URL cannot be followed (a host that is no valid name, a proxy
  // that is no URL); empty when it can.
  std::string Problem;
  // The proxy for libcurl: empty for none.
  std::string Proxy;
  // The hosts libcurl looks up: the proxy's, and the URL's where the
  // proxy leaves that to the client (socks4 and socks5) or there is none.
  std::vector<THost> Hosts;
  // The URL's scheme, host (in its ASCII form) and port, in lower case:
  // two URLs of one origin have the same text.
  std::string Origin;
};

// The route of an http or https Url as libcurl reads the URL (a URL without
// a scheme is taken as http); nullopt for any other URL, which libcurl
// refuses before it looks anything up. With FromEnvironment the proxy is
// the one the environment names for the URL (see EnvironmentProxy);
// without, there is none.
std::optional<TRoute> RouteOf(const std::string& Url, bool FromEnvironment);

// The proxy the environment names for a URL of Scheme ("http", "https") to
// Host: none when no_proxy (or NO_PROXY) covers the host, else
// <scheme>_proxy (for http only the lower-case name; for others the
// upper-case one after it), else all_proxy (or ALL_PROXY). A variable that
// is set but empty names no proxy. no_proxy is a list separated by commas
// or blanks: "*" alone covers every host; an entry covers the host it
// names and every host below it (a leading and a trailing dot ignored,
// letters compared without case); for a host written as an address, an
// entry is an address or a range "address/bits".
std::string EnvironmentProxy(const std::string& Scheme, const std::string& Host);

// Host in the ASCII form a name server knows: an international name, given
// in UTF-8, converted by IDNA 2008 (UTS #46 non-transitional processing,
// transitional where that fails), whatever the process's locale; an ASCII
// name as it is. Nullopt when it is no valid name.
std::optional<std::string> AsciiHost(std::string_view Host);

// Reference (a redirect's Location) resolved against the absolute URI Base
// exactly as RFC 3986 section 5.2 says (an empty reference or a fragment
// alone is the base itself; an empty query stays). Bytes that no URI holds
// are percent-encoded first ("%20" for a blank, "%25" for a "%" without two
// hexadecimal digits, "[" and "]" outside the host), and an international
// host takes its ASCII form, so the result can go on the wire. Nullopt
// when Reference is no URI reference even so. HostlessHttp, when given,
// gets whether the result is what IsHostlessHttp tells of it (known here
// without reading the result again).
std::optional<std::string> ResolveReference(std::string_view Base, std::string_view Reference,
                                            bool* HostlessHttp = nullptr);

// Whether Url is an http or https URI without a host (RFC 9110 section
// 4.2.1: invalid), which a client does not follow.
bool IsHostlessHttp(std::string_view Url);

}  // namespace vxHttpRoute
