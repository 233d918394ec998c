// Request targets: their four forms read by the grammar of URIs (RFC 3986),
// byte for byte, so that the path, the query and the host a request is for
// are the ones a front end reads the same way. No byte outside that grammar
// passes (no blank, quote, backslash, angle bracket, control or 8-bit
// byte), a "%" always has its two hexadecimal digits, and a port is a TCP
// port: a front end that wrapped "70000" or dropped a NUL would send the
// request elsewhere.
#include "platform/http/vxHttpRequestTarget.h"

#include <algorithm>

#include "platform/base/vxRuntime.h"

namespace {

bool IsUnreserved(char c) { return vxRuntime::IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool IsSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

bool IsHexDigit(char c) { return vxRuntime::HexDigitValue(static_cast<unsigned char>(c)) >= 0; }

bool IsDigit(char c) { return vxRuntime::IsAsciiDigit(c); }

// pchar without its pct-encoded part.
bool IsPathChar(char c) { return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@'; }

bool IsPathOrSlash(char c) { return IsPathChar(c) || c == '/'; }

bool IsQueryChar(char c) { return IsPathChar(c) || c == '/' || c == '?'; }

bool IsRegNameChar(char c) { return IsUnreserved(c) || IsSubDelim(c); }

// Whether Text is made of the bytes Allowed takes and of "%" HEXDIG HEXDIG.
bool IsEncodedOf(std::string_view text, bool (*allowed)(char)) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (!allowed(text[i])) return false;
    } else if (text.size() - i < 3 || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2])) {
      return false;
    } else {
      i += 2;
    }
  }
  return true;
}

// dec-octet: "0" to "255" without leading zeros.
bool IsDecOctet(std::string_view text) {
  if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), IsDigit)) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  return text.size() < 3 || text < "256";
}

bool IsIpv4Address(std::string_view text) {
  for (int octet = 0; octet < 4; ++octet) {
    const size_t dot = octet < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos || !IsDecOctet(text.substr(0, dot))) return false;
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  return true;
}

// The 16-bit groups of one side of an IPv6 address's "::" (h16 pieces
// joined by ":", and on the right side an IPv4 address last, which counts
// two); -1 when it is none.
int Ipv6Groups(std::string_view side, bool ipv4Last) {
  if (side.empty()) return 0;
  int groups = 0;
  for (;;) {
    const size_t colon = side.find(':');
    const std::string_view piece = side.substr(0, colon);
    if (colon == std::string_view::npos && ipv4Last && piece.find('.') != std::string_view::npos)
      return IsIpv4Address(piece) ? groups + 2 : -1;
    if (piece.empty() || piece.size() > 4 || !std::all_of(piece.begin(), piece.end(), IsHexDigit)) return -1;
    ++groups;
    if (colon == std::string_view::npos) return groups;
    side.remove_prefix(colon + 1);
  }
}

// IPv6address: eight groups, or fewer around one "::" that stands for at
// least one.
bool IsIpv6Address(std::string_view text) {
  const size_t gap = text.find("::");
  if (gap == std::string_view::npos) return Ipv6Groups(text, true) == 8;
  const int left = Ipv6Groups(text.substr(0, gap), false);
  const int right = Ipv6Groups(text.substr(gap + 2), true);
  return left >= 0 && right >= 0 && left + right <= 7;
}

// IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" ).
bool IsIpvFuture(std::string_view text) {
  if (!text.starts_with('v') && !text.starts_with('V')) return false;
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot < 2 || dot + 1 == text.size()) return false;
  const std::string_view version = text.substr(1, dot - 1), rest = text.substr(dot + 1);
  return std::all_of(version.begin(), version.end(), IsHexDigit) &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return IsRegNameChar(c) || c == ':'; });
}

// An authority's host and port: uri-host [ ":" port ]; the port, when it
// has digits, is a TCP port's number (0 to 65535, leading zeros allowed).
struct THostAndPort {
  bool Valid = false;
  std::string_view Host;
  std::string_view Port;
  unsigned PortNumber = 0;
};

THostAndPort SplitHostAndPort(std::string_view value) {
  THostAndPort parts;
  size_t hostEnd = value.size();
  if (value.starts_with('[')) {
    const size_t close = value.find(']');
    if (close == std::string_view::npos) return parts;
    const std::string_view literal = value.substr(1, close - 1);
    if (!IsIpv6Address(literal) && !IsIpvFuture(literal)) return parts;
    hostEnd = close + 1;
  } else {
    // An IPv4 address is a registered name by its bytes too.
    hostEnd = std::min(value.find(':'), value.size());
    if (!IsEncodedOf(value.substr(0, hostEnd), IsRegNameChar)) return parts;
  }
  parts.Host = value.substr(0, hostEnd);
  if (hostEnd < value.size()) {
    if (value[hostEnd] != ':') return parts;
    parts.Port = value.substr(hostEnd + 1);
    for (const char c : parts.Port) {
      if (!IsDigit(c)) return parts;
      parts.PortNumber = parts.PortNumber * 10 + static_cast<unsigned>(c - '0');
      if (parts.PortNumber > 65535) return parts;
    }
  }
  parts.Valid = true;
  return parts;
}

// Checks a path (absolute-path or path-abempty: the bytes of segments and
// "/") and what follows its first "?" (query), and puts both into Target.
// The problem, or nullptr.
const char* ReadPathAndQuery(std::string_view pathAndQuery, THttpRequestTarget& target) {
  const size_t question = pathAndQuery.find('?');
  const std::string_view path = pathAndQuery.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : pathAndQuery.substr(question + 1);
  if (!IsEncodedOf(path, IsPathOrSlash)) return "the request target's path holds a byte that no URI path holds";
  if (!IsEncodedOf(query, IsQueryChar)) return "the request target's query holds a byte that no URI query holds";
  target.Path = path;
  target.Query = query;
  return nullptr;
}

}  // namespace

namespace vxHttpRequestTarget {

bool IsHostAndPort(std::string_view Value) { return SplitHostAndPort(Value).Valid; }

THttpRequestTarget Read(std::string_view Method, std::string_view Target) {
  THttpRequestTarget target;
  const auto refuse = [&target](const char* problem) {
    target.Problem = problem;
    return target;
  };
  if (Target.find('#') != std::string_view::npos) return refuse("the request target holds a fragment (\"#\")");
  if (Method == "CONNECT") {
    // A tunnel goes to a host and a port: neither may be missing, and the
    // port is one a connection can be made to.
    const THostAndPort authority = SplitHostAndPort(Target);
    if (!authority.Valid || authority.Host.empty() || authority.Port.empty() || authority.PortNumber == 0)
      return refuse("the target of CONNECT is no host and port");
    target.Authority = Target;
    return target;
  }
  if (Target.starts_with('/')) {
    if (const char* problem = ReadPathAndQuery(Target, target)) return refuse(problem);
    return target;
  }
  if (Target == "*") {
    if (Method != "OPTIONS") return refuse("the request target \"*\" is for OPTIONS alone");
    target.Path = Target;
    return target;
  }
  const size_t schemeEnd = Target.find("://");
  if (schemeEnd == std::string_view::npos || (!vxRuntime::SameTextAscii(Target.substr(0, schemeEnd), "http") &&
                                              !vxRuntime::SameTextAscii(Target.substr(0, schemeEnd), "https")))
    return refuse("the request target is no path and no http or https URI");
  const std::string_view rest = Target.substr(schemeEnd + 3);
  const size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
  const std::string_view authority = rest.substr(0, authorityEnd);
  // A user name in the URI is refused, not ignored: "http://a@b/" is for b,
  // and a reader that took it otherwise would be for a.
  if (authority.find('@') != std::string_view::npos) return refuse("the request target's URI holds user information");
  const THostAndPort host = SplitHostAndPort(authority);
  if (!host.Valid || host.Host.empty()) return refuse("the request target's URI names no valid host");
  if (const char* problem = ReadPathAndQuery(rest.substr(authorityEnd), target)) return refuse(problem);
  target.Authority = authority;
  if (target.Path.empty()) target.Path = "/";
  return target;
}

}  // namespace vxHttpRequestTarget
