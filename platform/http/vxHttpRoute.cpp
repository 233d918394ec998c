// The route of an HTTP transfer: the URL read by libcurl's own URL parser
// (so that host and port are those libcurl connects to), the proxy the
// environment names, and the hosts looked up before connecting.
#include "platform/http/vxHttpRoute.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/base/vxRuntime.h"

namespace vxHttpRoute {

namespace {

using TUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

constexpr unsigned ParseFlags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;

// The URL as libcurl reads a transfer's URL or a proxy's; empty when it
// does not read it.
TUrl Parsed(const std::string& Text) {
  TUrl url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, Text.c_str(), ParseFlags) != CURLUE_OK) url.reset();
  return url;
}

// A part of a parsed URL; empty when it has none.
std::string Part(const TUrl& Url, CURLUPart Which, unsigned Flags) {
  char* text = nullptr;
  if (curl_url_get(Url.get(), Which, &text, Flags) != CURLUE_OK || text == nullptr) return {};
  std::string part(text);
  curl_free(text);
  return part;
}

bool IsAddress(const std::string& Name, int Family) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(Family, Name.c_str(), address) == 1;
}

uint16_t PortNumber(const std::string& Text) {
  uint32_t port = 0;
  for (const char c : Text) {
    if (!vxRuntime::IsAsciiDigit(c) || port > 65535) return 0;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  return port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

// Host and port of a parsed URL; libcurl resolves an IDN name in its
// punycode form.
THost HostOf(const TUrl& Url, uint16_t DefaultPort) {
  THost host;
  host.Name = Part(Url, CURLUPART_HOST, CURLU_PUNYCODE);
  if (host.Name.size() >= 2 && host.Name.front() == '[' && host.Name.back() == ']')
    host.Name = host.Name.substr(1, host.Name.size() - 2);
  host.Literal = IsAddress(host.Name, AF_INET) || IsAddress(host.Name, AF_INET6);
  const std::string port = Part(Url, CURLUPART_PORT, 0);
  host.Port = port.empty() ? DefaultPort : PortNumber(port);
  return host;
}

// Whether the address Host lies in Range ("address" or "address/bits").
bool InRange(const std::string& Host, std::string_view Range) {
  const size_t slash = Range.find('/');
  const std::string first(Range.substr(0, slash));
  const int family = Host.find(':') != std::string::npos ? AF_INET6 : AF_INET;
  unsigned char host[sizeof(in6_addr)], range[sizeof(in6_addr)];
  if (inet_pton(family, Host.c_str(), host) != 1 || inet_pton(family, first.c_str(), range) != 1) return false;
  const unsigned width = family == AF_INET6 ? 128 : 32;
  unsigned bits = width;
  if (slash != std::string_view::npos) {
    const uint16_t given = PortNumber(std::string(Range.substr(slash + 1)));
    if (Range.size() == slash + 1 || given > width) return false;
    if (given != 0) bits = given;
  }
  const unsigned whole = bits / 8, rest = bits % 8;
  if (std::memcmp(host, range, whole) != 0) return false;
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (host[whole] & mask) == (range[whole] & mask);
}

// Whether the no_proxy list covers Host (without brackets).
bool NoProxyCovers(const std::string& Host, std::string_view List) {
  if (List == "*") return true;
  const bool address = IsAddress(Host, AF_INET) || IsAddress(Host, AF_INET6);
  std::string_view name = Host;
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  size_t at = 0;
  while (at < List.size()) {
    const size_t end = List.find_first_of(", \t", at);
    std::string_view entry = List.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? List.size() : end + 1;
    if (entry.empty()) continue;
    if (address) {
      if (InRange(Host, entry)) return true;
      continue;
    }
    if (entry.back() == '.') entry.remove_suffix(1);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty() || entry.size() > name.size()) continue;
    const std::string_view tail = name.substr(name.size() - entry.size());
    if (vxRuntime::SameTextAscii(tail, entry) && (tail.size() == name.size() || name[name.size() - entry.size() - 1] == '.'))
      return true;
  }
  return false;
}

const char* Environment(const std::string& Name) { return std::getenv(Name.c_str()); }

}  // namespace

std::string EnvironmentProxy(const std::string& Scheme, const std::string& Host) {
  const char* noProxy = Environment("no_proxy");
  if (noProxy == nullptr) noProxy = Environment("NO_PROXY");
  std::string bare = Host;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  if (noProxy != nullptr && NoProxyCovers(bare, noProxy)) return {};
  const std::string name = vxRuntime::AsciiLower(Scheme) + "_proxy";
  const char* proxy = Environment(name);
  if (proxy == nullptr && name != "http_proxy") proxy = Environment(vxRuntime::AsciiUpper(name));
  if (proxy == nullptr) proxy = Environment("all_proxy");
  if (proxy == nullptr) proxy = Environment("ALL_PROXY");
  return proxy != nullptr ? proxy : "";
}

std::optional<TRoute> RouteOf(const std::string& Url, bool FromEnvironment) {
  const TUrl url = Parsed(Url);
  if (!url) return std::nullopt;
  const std::string scheme = Part(url, CURLUPART_SCHEME, 0);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  TRoute route;
  const THost target = HostOf(url, scheme == "https" ? 443 : 80);
  if (FromEnvironment) route.Proxy = EnvironmentProxy(scheme, target.Name);
  if (route.Proxy.empty()) {
    route.Hosts.push_back(target);
    return route;
  }
  // A proxy without a scheme is an HTTP proxy; one without a port listens
  // on 1080 (443 for an HTTPS proxy), as libcurl takes them.
  const bool schemeGiven = route.Proxy.find("://") != std::string::npos;
  const TUrl proxy = Parsed(schemeGiven ? route.Proxy : "http://" + route.Proxy);
  if (!proxy) return route;  // libcurl refuses it before looking anything up
  const std::string proxyScheme = Part(proxy, CURLUPART_SCHEME, 0);
  route.Hosts.push_back(HostOf(proxy, proxyScheme == "https" ? 443 : 1080));
  // These two proxies take an address: the client looks the URL's host up.
  if (proxyScheme == "socks4" || proxyScheme == "socks5") route.Hosts.push_back(target);
  return route;
}

}  // namespace vxHttpRoute
