// Request targets: their four forms, and the host and port of an authority
// read by the grammar of URIs (RFC 3986), so that the host a request is for
// is one that a front end reads the same way.
#include "platform/http/vxHttpRequestTarget.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "platform/base/vxRuntime.h"

namespace {

bool IsUnreserved(char c) { return vxRuntime::IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool IsSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

bool IsHexDigit(char c) { return vxRuntime::HexDigitValue(static_cast<unsigned char>(c)) >= 0; }

// reg-name = *( unreserved / pct-encoded / sub-delims ); an IPv4 address
// is one too.
bool IsRegName(std::string_view host) {
  for (size_t i = 0; i < host.size(); ++i) {
    if (host[i] != '%') {
      if (!IsUnreserved(host[i]) && !IsSubDelim(host[i])) return false;
    } else if (host.size() - i < 3 || !IsHexDigit(host[i + 1]) || !IsHexDigit(host[i + 2])) {
      return false;
    } else {
      i += 2;
    }
  }
  return true;
}

// What is inside the brackets of an IP literal: an IPv6 address, or
// "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" ).
bool IsIpLiteral(std::string_view inside) {
  if (inside.starts_with('v') || inside.starts_with('V')) {
    const size_t dot = inside.find('.');
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == inside.size()) return false;
    const std::string_view version = inside.substr(1, dot - 1), rest = inside.substr(dot + 1);
    return std::all_of(version.begin(), version.end(), IsHexDigit) &&
           std::all_of(rest.begin(), rest.end(), [](char c) { return IsUnreserved(c) || IsSubDelim(c) || c == ':'; });
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (inside.size() >= sizeof text) return false;
  std::memcpy(text, inside.data(), inside.size());
  in6_addr address{};
  return ::inet_pton(AF_INET6, text, &address) == 1;
}

// An authority's host and port: uri-host [ ":" port ], port = *DIGIT.
struct THostAndPort {
  bool Valid = false;
  std::string_view Host;
  std::string_view Port;
};

THostAndPort SplitHostAndPort(std::string_view value) {
  THostAndPort parts;
  size_t hostEnd = value.size();
  if (value.starts_with('[')) {
    const size_t close = value.find(']');
    if (close == std::string_view::npos || !IsIpLiteral(value.substr(1, close - 1))) return parts;
    hostEnd = close + 1;
  } else {
    hostEnd = std::min(value.find(':'), value.size());
    if (!IsRegName(value.substr(0, hostEnd))) return parts;
  }
  parts.Host = value.substr(0, hostEnd);
  if (hostEnd < value.size()) {
    if (value[hostEnd] != ':') return parts;
    parts.Port = value.substr(hostEnd + 1);
    if (!std::all_of(parts.Port.begin(), parts.Port.end(), [](char c) { return vxRuntime::IsAsciiDigit(c); }))
      return parts;
  }
  parts.Valid = true;
  return parts;
}

void SplitPathAndQuery(std::string_view pathAndQuery, THttpRequestTarget& target) {
  const size_t question = pathAndQuery.find('?');
  target.Path = pathAndQuery.substr(0, question);
  if (question != std::string_view::npos) target.Query = pathAndQuery.substr(question + 1);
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
    const THostAndPort authority = SplitHostAndPort(Target);
    if (!authority.Valid || authority.Host.empty() || authority.Port.empty())
      return refuse("the target of CONNECT is no host and port");
    target.Authority = Target;
    return target;
  }
  if (Target.starts_with('/')) {
    SplitPathAndQuery(Target, target);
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
  target.Authority = authority;
  SplitPathAndQuery(rest.substr(authorityEnd), target);
  if (target.Path.empty()) target.Path = "/";
  return target;
}

}  // namespace vxHttpRequestTarget
