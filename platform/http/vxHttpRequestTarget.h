// The request target of an HTTP/1.x request read into the parts a handler
// is given (RFC 9112 section 3.2): the origin form "/p?q", the absolute
// form "http://host:port/p?q" (a client talking to a proxy sends it, and a
// server must take it), the authority form "host:port" of CONNECT and the
// asterisk form "*" of OPTIONS, each by the grammar of URIs (RFC 3986).
// Anything else is refused: a byte no URI holds (a blank, a quote, a
// backslash, "<", "{", a control or 8-bit byte), a "%" without two
// hexadecimal digits, a port past 65535 (and for CONNECT an empty one or
// 0), and a fragment ("#") anywhere: a target never carries one, and a
// server that took it for part of the path or query would serve another
// resource than a front end that cut it off.
#pragma once

#include <string>
#include <string_view>

struct THttpRequestTarget {
  // Why the target cannot be served; empty when it can.
  std::string Problem;
  // The path ("/" for an absolute form without one, "*" for the asterisk
  // form, empty for the authority form) and what follows the first "?".
  std::string Path;
  std::string Query;
  // The host and port that the absolute and the authority form name, as
  // sent; empty for the other forms.
  std::string Authority;
};

namespace vxHttpRequestTarget {

// Reads Target, sent with Method (compared exactly: methods are
// case-sensitive).
THttpRequestTarget Read(std::string_view Method, std::string_view Target);

// Whether Value is a host with an optional port (uri-host [ ":" port ],
// RFC 3986 section 3.2.2), read on its exact bytes: a registered name, an
// IPv4 address or an IP literal in brackets; an empty host too (a Host
// field names none when the target has no authority). A port's digits
// name a TCP port (at most 65535).
bool IsHostAndPort(std::string_view Value);

}  // namespace vxHttpRequestTarget
