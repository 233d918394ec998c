// Fuzzes the reading of X display names ([protocol/][host]:number[.screen])
// on any text, against libxcb's own reading: a name is read exactly when
// libxcb reads one, with its host, number and screen; a route other than
// TCP's goes with a local name (no host, or "unix"), a TCP one with a
// protocol libxcb takes for TCP; the TCP target's host is the name's,
// brackets off, and its port 6000 + number in 16 bits.
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "desktop/platform/vxXDisplayName.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string display(reinterpret_cast<const char*>(Data), Size);
  TXDisplayName name;
  const bool read = vxXDisplayName::Read(display, name);
  if (display.empty() || display.find('\0') != std::string::npos) {
    vxFuzz::Check(!read);
    return 0;
  }
  char* host = nullptr;
  int number = 0, screen = 0;
  const bool xcbRead = xcb_parse_display(display.c_str(), &host, &number, &screen) != 0;
  vxFuzz::Check(read == xcbRead);
  if (!xcbRead) return 0;
  vxFuzz::Check(name.Host == host && name.Number == number && name.Screen == screen);
  std::free(host);
  const bool localName = name.Protocol == "unix" || name.Host.empty() || name.Host == "unix";
  vxFuzz::Check((name.Route == TXDisplayRoute::Tcp) == (!localName && (!name.Protocol || *name.Protocol == "tcp" ||
                                                                        *name.Protocol == "inet" ||
                                                                        *name.Protocol == "inet6")));
  vxFuzz::Check(name.Route != TXDisplayRoute::LocalThenTcp || (!name.Protocol && name.Host.empty()));
  if (name.Route != TXDisplayRoute::Tcp) return 0;
  const vxXDisplayName::TTcpTarget target = vxXDisplayName::TcpTarget(name);
  vxFuzz::Check(target.Host == name.Host || "[" + target.Host + "]" == name.Host);
  vxFuzz::Check(target.Port == static_cast<uint16_t>(6000 + static_cast<unsigned>(number)));
  return 0;
}
