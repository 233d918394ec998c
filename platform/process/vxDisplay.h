// Whether a window system is at hand for a user interface: the variables
// that name one (QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY) and whether the
// display they name answers, so that a toolkit is never started where it
// would end the process for want of a display. Also the reading of an X
// display's name, which the X connection of the desktop operations shares.
#pragma once

#include <netdb.h>

#include <string>

#include "platform/base/vxBase.h"

struct TDisplayCheck {
  bool Usable = false;
  // The toolkit's platform to ask for: empty when the toolkit's own choice
  // (QT_QPA_PLATFORM) stands, "xcb" for an X display, "wayland" for a
  // Wayland compositor.
  std::string Platform;
  // Why no display is usable (empty when one is).
  ustring Reason;
};

// An X display's name, [protocol/][host]:number[.screen], read as X
// clients read it.
struct TXDisplayName {
  // Empty for a display of this machine, reached by its local socket;
  // else the host of a display reached over TCP, on port 6000 + Number.
  std::string Host;
  // The host is an IPv6 address written in brackets ("[::1]:0"): the
  // brackets are no part of it, and it needs no name lookup.
  bool NumericIpv6 = false;
  // The address family a protocol asks for ("inet/", "inet6/"), else
  // AF_UNSPEC.
  int Family = 0;
  int Number = 0;
  int Screen = 0;
};

namespace vxDisplay {

// Reads Display into Name; false when it is no X display's name (a
// protocol other than "unix", "tcp", "inet" or "inet6" among them, or a
// number beyond the TCP ports).
bool ParseXDisplayName(const std::string& Display, TXDisplayName& Name);

// The lookup hints for the host of a display reached over TCP.
addrinfo TcpLookupHints(const TXDisplayName& Name);

// Looks at the environment and, for an X or Wayland display, tries to
// reach it (a local socket, or TCP for an X display on another host)
// within two seconds in all, the name lookup of its host and a local
// server that takes no connections included. Never raises.
TDisplayCheck CheckDisplay();

}  // namespace vxDisplay
