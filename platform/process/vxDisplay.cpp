// The display check: environment first, then one connection attempt to the
// display's socket.
#include "platform/process/vxDisplay.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/vxCodePage.h"
#include "platform/net/vxHostLookup.h"
#include "platform/net/vxSocketConnect.h"

namespace vxDisplay {
namespace {

using vxDeadline::TClock;

constexpr int ConnectTimeoutMs = 2000;

std::string Env(const char* Name) {
  const char* value = getenv(Name);
  return value != nullptr ? std::string(value) : std::string();
}

// A connection to a local socket before the deadline; Abstract puts the
// name in the abstract namespace (the leading NUL).
bool ReachLocal(const std::string& Path, bool Abstract, TClock::time_point Deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = Abstract ? 1 : 0;
  if (Path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, Path.data(), Path.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + Path.size());
  return vxSocketConnect::ConnectBefore(reinterpret_cast<const sockaddr*>(&address), length, Deadline).Valid();
}

// A TCP connection to the display Name before the deadline, the name's
// lookup included (a silent name server would hold the resolver for
// seconds).
bool ReachTcp(const TXDisplayName& Name, TClock::time_point Deadline) {
  std::vector<vxHostLookup::TAddress> addresses;
  if (vxHostLookup::Lookup(Name.Host, std::to_string(6000 + Name.Number), TcpLookupHints(Name), Deadline,
                           addresses) != vxHostLookup::TResult::Found)
    return false;
  return vxSocketConnect::ConnectFirst(addresses, Deadline).Valid();
}

// A local display listens on /tmp/.X11-unix/X<number> (abstract or on
// disk), a remote one on TCP port 6000 + number.
bool ReachX(const std::string& Display, TClock::time_point Deadline) {
  TXDisplayName name;
  if (!ParseXDisplayName(Display, name)) return false;
  if (name.Host.empty()) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(name.Number);
    return ReachLocal(path, true, Deadline) || ReachLocal(path, false, Deadline);
  }
  return ReachTcp(name, Deadline);
}

// A decimal number without sign, whole; false when Text is none or it is
// too large.
bool ReadNumber(std::string_view Text, int& Number) {
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
  return error == std::errc() && end == Text.data() + Text.size() && !Text.empty() && Text.front() != '-';
}

// WAYLAND_DISPLAY is a socket name in XDG_RUNTIME_DIR, or an absolute path.
bool ReachWayland(const std::string& Name, TClock::time_point Deadline) {
  if (!Name.empty() && Name[0] == '/') return ReachLocal(Name, false, Deadline);
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (runtime.empty()) return false;
  return ReachLocal(runtime + "/" + Name, false, Deadline);
}

}  // namespace

bool ParseXDisplayName(const std::string& Display, TXDisplayName& Name) {
  Name = TXDisplayName{};
  std::string_view rest = Display;
  std::string_view protocol;
  if (const size_t slash = rest.rfind('/'); slash != std::string_view::npos) {
    protocol = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
  }
  const size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = rest.substr(0, colon), number = rest.substr(colon + 1), screen;
  if (const size_t dot = number.find('.'); dot != std::string_view::npos) {
    screen = number.substr(dot + 1);
    number = number.substr(0, dot);
    if (!ReadNumber(screen, Name.Screen)) return false;
  }
  if (!ReadNumber(number, Name.Number)) return false;
  if (protocol == "unix" || host.empty() || host == "unix") return true;  // the local socket
  if (protocol == "inet")
    Name.Family = AF_INET;
  else if (protocol == "inet6")
    Name.Family = AF_INET6;
  else if (!protocol.empty() && protocol != "tcp")
    return false;
  // TCP ports end at 65535.
  if (Name.Number > 65535 - 6000) return false;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    Name.NumericIpv6 = true;
    Name.Family = AF_INET6;
  }
  Name.Host = host;
  return true;
}

addrinfo TcpLookupHints(const TXDisplayName& Name) {
  addrinfo hints{};
  hints.ai_family = Name.Family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (Name.NumericIpv6 ? AI_NUMERICHOST : 0);
  return hints;
}

TDisplayCheck CheckDisplay() {
  TDisplayCheck check;
  try {
    // The caller's explicit choice of platform (offscreen among them) stands.
    if (!Env("QT_QPA_PLATFORM").empty()) {
      check.Usable = true;
      return check;
    }
    const std::string x = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    if (x.empty() && wayland.empty()) {
      check.Reason = u"no display: none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set";
      return check;
    }
    const auto deadline = TClock::now() + std::chrono::milliseconds(ConnectTimeoutMs);
    if (!x.empty() && ReachX(x, deadline)) {
      check.Usable = true;
      check.Platform = "xcb";
      return check;
    }
    if (!wayland.empty() && ReachWayland(wayland, deadline)) {
      check.Usable = true;
      check.Platform = "wayland";
      return check;
    }
    ustring names;
    if (!x.empty()) names = u"the X display \"" + Utf8ToWide(x) + u"\"";
    if (!wayland.empty())
      names += (names.empty() ? u"" : u" and ") + ustring(u"the Wayland display \"") + Utf8ToWide(wayland) + u"\"";
    check.Reason = u"no display: " + names + u" cannot be reached";
  } catch (...) {
    check = TDisplayCheck{};
    check.Reason = u"no display: the display could not be checked";
  }
  return check;
}

}  // namespace vxDisplay
