// Where an HTTP transfer connects: the URL's host, or the proxy that the
// environment names for it, and which of those names the client looks up
// itself (within its time-outs) before libcurl connects, so that libcurl's
// own resolver, which cannot be given up on, never runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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
  // The proxy for libcurl: empty for none.
  std::string Proxy;
  // The hosts libcurl looks up: the proxy's, and the URL's where the
  // proxy leaves that to the client (socks4 and socks5) or there is none.
  std::vector<THost> Hosts;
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

}  // namespace vxHttpRoute
