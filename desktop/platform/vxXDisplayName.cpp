// DISPLAY read by libxcb's xcb_parse_display; the protocol, which that
// function reads but does not give, is what stands before the last '/', as
// libxcb takes it.
#include "desktop/platform/vxXDisplayName.h"

#include <sys/socket.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vxXDisplayName {

namespace {

struct TFree {
  void operator()(char* Text) const { std::free(Text); }
};

bool TcpProtocol(const std::string& Protocol) {
  return Protocol == "tcp" || Protocol == "inet" || Protocol == "inet6";
}

}  // namespace

bool Read(const std::string& Display, TXDisplayName& Name) {
  Name = TXDisplayName{};
  // xcb_parse_display reads DISPLAY itself for an empty name; and a NUL
  // inside would end the name early.
  if (Display.empty() || Display.find('\0') != std::string::npos) return false;
  char* host = nullptr;
  if (xcb_parse_display(Display.c_str(), &host, &Name.Number, &Name.Screen) == 0) return false;
  const std::unique_ptr<char, TFree> owned(host);
  Name.Host = host;
  if (const size_t slash = Display.rfind('/'); slash != std::string::npos) Name.Protocol = Display.substr(0, slash);
  const bool local = Name.Protocol == "unix" || Name.Host.empty() || Name.Host == "unix";
  if (!local)
    Name.Route = !Name.Protocol || TcpProtocol(*Name.Protocol) ? TXDisplayRoute::Tcp : TXDisplayRoute::Nowhere;
  else if (Name.Protocol && *Name.Protocol != "unix")
    Name.Route = TXDisplayRoute::Nowhere;
  else
    Name.Route = !Name.Protocol && Name.Host.empty() ? TXDisplayRoute::LocalThenTcp : TXDisplayRoute::Local;
  return true;
}

TTcpTarget TcpTarget(const TXDisplayName& Name) {
  TTcpTarget target;
  target.Host = Name.Host.empty() ? "localhost" : Name.Host;
  target.Port = static_cast<uint16_t>(6000 + static_cast<unsigned>(Name.Number));
  target.Hints.ai_family = AF_UNSPEC;
  target.Hints.ai_socktype = SOCK_STREAM;
  target.Hints.ai_flags = AI_NUMERICSERV;
  // An IPv6 address in brackets, "[::1]:0", is taken as written.
  if (target.Host.size() >= 2 && target.Host.front() == '[' && target.Host.back() == ']') {
    target.Host = target.Host.substr(1, target.Host.size() - 2);
    target.Hints.ai_family = AF_INET6;
    target.Hints.ai_flags |= AI_NUMERICHOST;
  }
  return target;
}

}  // namespace vxXDisplayName
