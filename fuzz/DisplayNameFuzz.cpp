// Fuzzes the reading of X display names ([protocol/][host]:number[.screen])
// on any text: a name read has no negative number or screen, a host only
// for a TCP display (whose port exists), brackets around no host; and the
// name written again from what was read reads the same.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "platform/process/vxDisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string display(reinterpret_cast<const char*>(Data), Size);
  TXDisplayName name;
  if (!vxDisplay::ParseXDisplayName(display, name)) return 0;
  vxFuzz::Check(name.Number >= 0 && name.Screen >= 0);
  if (name.Host.empty()) {
    vxFuzz::Check(!name.NumericIpv6 && name.Family == AF_UNSPEC);
    return 0;
  }
  vxFuzz::Check(name.Number <= 65535 - 6000);
  vxFuzz::Check(name.Host.find('/') == std::string::npos);
  vxFuzz::Check(!name.NumericIpv6 || name.Family == AF_INET6);

  const std::string protocol = name.Family == AF_INET ? "inet/" : name.Family == AF_INET6 ? "inet6/" : "";
  const std::string host = name.NumericIpv6 ? "[" + name.Host + "]" : name.Host;
  TXDisplayName again;
  vxFuzz::Check(vxDisplay::ParseXDisplayName(
      protocol + host + ":" + std::to_string(name.Number) + "." + std::to_string(name.Screen), again));
  vxFuzz::Check(again.Host == name.Host && again.NumericIpv6 == name.NumericIpv6 && again.Family == name.Family &&
                again.Number == name.Number && again.Screen == name.Screen);
  return 0;
}
