// The route of an HTTP transfer: the URL read by libcurl's own URL parser
// (so that host and port are those libcurl connects to), its host turned
// into ASCII by libidn2 (libcurl's own conversion depends on the locale),
// the proxy the environment names, and the hosts looked up before
// connecting; and references resolved by uriparser, which follows RFC 3986
// section 5 to the letter.
#include "platform/http/vxHttpRoute.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <idn2.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/base/vxRuntime.h"
#include "platform/text/vxNumberText.h"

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
  const CURLUcode code = curl_url_get(Url.get(), Which, &text, Flags);
  const std::unique_ptr<char, decltype(&curl_free)> owned(text, &curl_free);
  if (code != CURLUE_OK || text == nullptr) return {};
  return text;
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

// Host and port of a parsed URL, an international name put into its ASCII
// form in Url too; Problem tells a host that is no valid name.
THost HostOf(TUrl& Url, uint16_t DefaultPort, std::string& Problem) {
  THost host;
  host.Name = Part(Url, CURLUPART_HOST, 0);
  if (!vxRuntime::IsAscii(host.Name)) {
    const std::optional<std::string> ascii = AsciiHost(host.Name);
    if (!ascii || curl_url_set(Url.get(), CURLUPART_HOST, ascii->c_str(), 0) != CURLUE_OK) {
      Problem = "the host name '" + host.Name + "' is no valid international name";
      return host;
    }
    host.Name = *ascii;
  }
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
      // An IPv6 address may be written in brackets, as beside a port.
      if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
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

bool IsUriChar(char c) {
  return vxRuntime::IsAsciiAlnum(static_cast<unsigned char>(c)) ||
         std::string_view("-._~!$&'()*+,;=:@/?").find(c) != std::string_view::npos;
}

bool IsHexDigit(char c) { return vxRuntime::HexDigitValue(static_cast<unsigned char>(c)) >= 0; }

// Text with every byte that no URI holds percent-encoded, but for the bytes
// of Also; a "%" stays where two hexadecimal digits follow it.
void AppendEncoded(std::string& Out, std::string_view Text, std::string_view Also = {}) {
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    const bool escape = c == '%' && i + 2 < Text.size() && IsHexDigit(Text[i + 1]) && IsHexDigit(Text[i + 2]);
    if (IsUriChar(c) || escape || Also.find(c) != std::string_view::npos) {
      Out += c;
    } else {
      Out += '%';
      vxRuntime::AppendHexByte(Out, static_cast<unsigned char>(c));
    }
  }
}

// An authority with its bytes encoded as AppendEncoded does, an IP literal
// kept in its brackets and an international host in its ASCII form;
// nullopt for a host that is no valid name.
std::optional<std::string> EncodedAuthority(std::string_view Authority) {
  std::string out;
  const size_t at = Authority.rfind('@');
  if (at != std::string_view::npos) {
    AppendEncoded(out, Authority.substr(0, at));
    out += '@';
    Authority.remove_prefix(at + 1);
  }
  size_t hostEnd = Authority.starts_with('[') ? Authority.find(']') : Authority.find(':');
  if (Authority.starts_with('[') && hostEnd != std::string_view::npos) ++hostEnd;
  hostEnd = std::min(hostEnd, Authority.size());
  const std::string_view host = Authority.substr(0, hostEnd);
  if (host.starts_with('[')) {
    AppendEncoded(out, host, "[]");
  } else if (!vxRuntime::IsAscii(host)) {
    const std::optional<std::string> ascii = AsciiHost(host);
    if (!ascii) return std::nullopt;
    out += *ascii;
  } else {
    AppendEncoded(out, host);
  }
  AppendEncoded(out, Authority.substr(hostEnd));
  return out;
}

// Reference with every byte that no URI reference holds in its place
// percent-encoded: outside an IP literal "[" and "]", a "#" after the
// first, and whatever no URI holds at all.
// Where what follows a reference's scheme and its colon begins; 0 when it
// has no scheme.
size_t SchemeEnd(std::string_view Reference) {
  if (Reference.empty() || !vxRuntime::IsAsciiLetter(static_cast<unsigned char>(Reference[0]))) return 0;
  size_t end = 1;
  while (end < Reference.size() && (vxRuntime::IsAsciiAlnum(static_cast<unsigned char>(Reference[end])) ||
                                    Reference[end] == '+' || Reference[end] == '-' || Reference[end] == '.'))
    ++end;
  return end < Reference.size() && Reference[end] == ':' ? end + 1 : 0;
}

bool HasAuthority(std::string_view Reference) { return Reference.substr(SchemeEnd(Reference)).starts_with("//"); }

std::optional<std::string> EncodedReference(std::string_view Reference) {
  std::string out;
  size_t at = SchemeEnd(Reference);
  out.append(Reference.substr(0, at));
  if (Reference.substr(at).starts_with("//")) {
    const size_t end = std::min(Reference.find_first_of("/?#", at + 2), Reference.size());
    const std::optional<std::string> authority = EncodedAuthority(Reference.substr(at + 2, end - at - 2));
    if (!authority) return std::nullopt;
    out += "//" + *authority;
    at = end;
  }
  const size_t fragment = std::min(Reference.find('#', at), Reference.size());
  AppendEncoded(out, Reference.substr(at, fragment - at));
  if (fragment < Reference.size()) {
    out += '#';
    AppendEncoded(out, Reference.substr(fragment + 1));
  }
  return out;
}

// A URI parsed by uriparser, its members freed with it.
struct TParsedUri {
  UriUriA Uri{};
  bool Held = false;
  TParsedUri() = default;
  TParsedUri(const TParsedUri&) = delete;
  TParsedUri& operator=(const TParsedUri&) = delete;
  ~TParsedUri() {
    if (Held) uriFreeUriMembersA(&Uri);
  }
  // Parses Text, which must outlive this.
  bool Parse(const std::string& Text) {
    const char* error = nullptr;
    Held = uriParseSingleUriExA(&Uri, Text.data(), Text.data() + Text.size(), &error) == URI_SUCCESS;
    return Held;
  }
  // The URI written out. uriparser would write an IPv6 address in full
  // ("0000:...:0001"); its text as given goes out instead, the way an IP
  // literal of a future version is written.
  std::optional<std::string> Text() {
    UriIp6* const ip6 = std::exchange(Uri.hostData.ip6, nullptr);
    if (ip6 != nullptr) Uri.hostData.ipFuture = Uri.hostText;
    int length = 0;
    std::optional<std::string> text;
    if (uriToStringCharsRequiredA(&Uri, &length) == URI_SUCCESS) {
      text.emplace(static_cast<size_t>(length) + 1, '\0');
      if (uriToStringA(text->data(), &Uri, length + 1, nullptr) == URI_SUCCESS)
        text->resize(static_cast<size_t>(length));
      else
        text.reset();
    }
    if (ip6 != nullptr) {
      Uri.hostData.ip6 = ip6;
      Uri.hostData.ipFuture = {};
    }
    return text;
  }
};

bool IsHttpScheme(const UriUriA& Uri) {
  const std::string_view scheme(Uri.scheme.first, static_cast<size_t>(Uri.scheme.afterLast - Uri.scheme.first));
  return Uri.scheme.first != nullptr &&
         (vxRuntime::SameTextAscii(scheme, "http") || vxRuntime::SameTextAscii(scheme, "https"));
}

// Whether Uri is an http or https URI without a host.
bool HostlessHttpUri(const UriUriA& Uri) {
  return IsHttpScheme(Uri) && (Uri.hostText.first == nullptr || Uri.hostText.first == Uri.hostText.afterLast);
}

}  // namespace

std::optional<std::string> AsciiHost(std::string_view Host) {
  if (vxRuntime::IsAscii(Host)) return std::string(Host);
  if (Host.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string input(Host);
  // libidn2's own conversion from UTF-8, which reads no locale; the
  // transitional processing where the other fails, as libcurl does.
  for (const int flags : {IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL, IDN2_NFC_INPUT | IDN2_TRANSITIONAL}) {
    char* output = nullptr;
    const int code = idn2_to_ascii_8z(input.c_str(), &output, flags);
    const std::unique_ptr<char, decltype(&idn2_free)> owned(output, &idn2_free);
    if (code == IDN2_OK && output != nullptr) return std::string(output);
  }
  return std::nullopt;
}

std::optional<std::string> ResolveReference(std::string_view Base, std::string_view Reference, bool* HostlessHttp) {
  const std::optional<std::string> base = EncodedReference(Base);
  const std::optional<std::string> reference = EncodedReference(Reference);
  if (!base || !reference) return std::nullopt;
  TParsedUri baseUri, referenceUri, resolved;
  if (!baseUri.Parse(*base) || !referenceUri.Parse(*reference)) return std::nullopt;
  resolved.Held = uriAddBaseUriExA(&resolved.Uri, &referenceUri.Uri, &baseUri.Uri, URI_RESOLVE_STRICTLY) == URI_SUCCESS;
  if (!resolved.Held) return std::nullopt;
  std::optional<std::string> text = resolved.Text();
  if (!text) return text;
  // (What follows changes the path alone.)
  if (HostlessHttp != nullptr) *HostlessHttp = HostlessHttpUri(resolved.Uri);
  // A path that opens with an empty segment: uriparser writes it as "/.//"
  // where it need not (after an authority the path is the RFC's "//"; a
  // reference without a path keeps the base's as it is, dots and all), and
  // as "//" where that would read as an authority (RFC 3986 section 5.3
  // leaves that to the writer): the target has an authority only where the
  // reference has one or takes the base's.
  const bool authority = HasAuthority(*reference) || (SchemeEnd(*reference) == 0 && HasAuthority(*base));
  const size_t start = SchemeEnd(*text);
  if (!authority) {
    if (text->compare(start, 2, "//") == 0) text->insert(start, "/.");
  } else {
    const UriUriA& ref = referenceUri.Uri;
    const bool pathResolved = SchemeEnd(*reference) != 0 || HasAuthority(*reference) || ref.pathHead != nullptr ||
                              ref.absolutePath == URI_TRUE;
    const size_t path = text->find_first_of("/?#", start + 2);
    if (pathResolved && path != std::string::npos && text->compare(path, 4, "/.//") == 0) text->erase(path, 2);
  }
  return text;
}

bool IsHostlessHttp(std::string_view Url) {
  const std::optional<std::string> encoded = EncodedReference(Url);
  TParsedUri uri;
  return encoded && uri.Parse(*encoded) && HostlessHttpUri(uri.Uri);
}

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
  TUrl url = Parsed(Url);
  if (!url) return std::nullopt;
  const std::string scheme = Part(url, CURLUPART_SCHEME, 0);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  TRoute route;
  const THost target = HostOf(url, scheme == "https" ? 443 : 80, route.Problem);
  if (!route.Problem.empty()) return route;
  // The URL as given unless its host had to change.
  route.Url = vxRuntime::IsAscii(Url) ? Url : Part(url, CURLUPART_URL, 0);
  route.Origin = scheme + " " + vxRuntime::AsciiLower(target.Name) + " " + vxNumberText::IntText(target.Port);
  if (FromEnvironment) route.Proxy = EnvironmentProxy(scheme, target.Name);
  if (route.Proxy.empty()) {
    route.Hosts.push_back(target);
    return route;
  }
  // A proxy without a scheme is an HTTP proxy; one without a port listens
  // on 1080 (443 for an HTTPS proxy), as libcurl takes them.
  const bool schemeGiven = route.Proxy.find("://") != std::string::npos;
  TUrl proxy = Parsed(schemeGiven ? route.Proxy : "http://" + route.Proxy);
  if (!proxy) {
    // Nothing to look up or connect to: the transfer fails here.
    route.Problem = "the proxy '" + route.Proxy + "' is no valid URL";
    return route;
  }
  const std::string proxyScheme = Part(proxy, CURLUPART_SCHEME, 0);
  route.Hosts.push_back(HostOf(proxy, proxyScheme == "https" ? 443 : 1080, route.Problem));
  if (!vxRuntime::IsAscii(route.Proxy)) route.Proxy = Part(proxy, CURLUPART_URL, 0);
  // These two proxies take an address: the client looks the URL's host up.
  if (proxyScheme == "socks4" || proxyScheme == "socks5") route.Hosts.push_back(target);
  return route;
}

}  // namespace vxHttpRoute
