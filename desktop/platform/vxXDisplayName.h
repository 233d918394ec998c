// An X display's name read as X clients read it: libxcb's own reading of
// [protocol/][host]:number[.screen], and the way libxcb connects for it
// (a protocol it does not know for the name leads nowhere, a name without
// host and protocol tries TCP to localhost when the local socket fails).
// The one reader of DISPLAY for the X connection and the toolkit's check.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <optional>
#include <string>

// How libxcb connects for a display name.
enum class TXDisplayRoute {
  Nowhere,       // the protocol is none libxcb takes for the name
  Local,         // the local socket of the number only
  LocalThenTcp,  // the local socket, else TCP to localhost
  Tcp,           // TCP to the host
};

struct TXDisplayName {
  // What stands before the last '/', when a '/' does (it may be empty).
  std::optional<std::string> Protocol;
  // As written, brackets included.
  std::string Host;
  int Number = 0;
  int Screen = 0;
  TXDisplayRoute Route = TXDisplayRoute::Nowhere;
};

namespace vxXDisplayName {

// Reads Display into Name; false when libxcb reads no display in it.
bool Read(const std::string& Display, TXDisplayName& Name);

// Where a TCP connection goes: the host to look up ("localhost" for none,
// an IPv6 address without its brackets), the port libxcb computes
// (6000 + number, in 16 bits) and the lookup's hints.
struct TTcpTarget {
  std::string Host;
  uint16_t Port = 0;
  addrinfo Hints{};
};
TTcpTarget TcpTarget(const TXDisplayName& Name);

}  // namespace vxXDisplayName
