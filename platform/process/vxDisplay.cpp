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

// A TCP connection to Host:Port before the deadline, the name's lookup
// included (a silent name server would hold the resolver for seconds).
bool ReachTcp(const std::string& Host, int Port, TClock::time_point Deadline) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  std::vector<vxHostLookup::TAddress> addresses;
  if (vxHostLookup::Lookup(Host, std::to_string(Port), hints, Deadline, addresses) != vxHostLookup::TResult::Found)
    return false;
  for (const vxHostLookup::TAddress& address : addresses)
    if (vxSocketConnect::ConnectBefore(reinterpret_cast<const sockaddr*>(&address.Address), address.Length, Deadline)
            .Valid())
      return true;
  return false;
}

// DISPLAY is [host]:number[.screen]; a local display listens on
// /tmp/.X11-unix/X<number> (abstract or on disk), a remote one on TCP port
// 6000 + number.
bool ReachX(const std::string& Display, TClock::time_point Deadline) {
  const size_t colon = Display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = Display.substr(0, colon);
  const std::string rest = Display.substr(colon + 1);
  int number = -1;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc() || end == rest.data() || number < 0 || number > 59535) return false;
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    return ReachLocal(path, true, Deadline) || ReachLocal(path, false, Deadline);
  }
  return ReachTcp(host, 6000 + number, Deadline);
}

// WAYLAND_DISPLAY is a socket name in XDG_RUNTIME_DIR, or an absolute path.
bool ReachWayland(const std::string& Name, TClock::time_point Deadline) {
  if (!Name.empty() && Name[0] == '/') return ReachLocal(Name, false, Deadline);
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (runtime.empty()) return false;
  return ReachLocal(runtime + "/" + Name, false, Deadline);
}

}  // namespace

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
