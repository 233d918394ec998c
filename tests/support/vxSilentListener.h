// A TCP address that takes no connection and refuses none: a listener
// whose queue of waiting connections is full (one made at once and never
// accepted) drops every further SYN, so that a connect to it waits as it
// would for a host that is gone, and no outside address is needed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "support/vxSocketAddress.h"

namespace vxTest {

class TSilentListener {
 public:
  // On Address (an IPv4 or IPv6 address's text) and Port (0: a free one).
  TSilentListener(const std::string& Address, uint16_t Port) {
    sockaddr_storage address{};
    socklen_t length = SocketAddressOf(Address, Port, address);
    if (length == 0) return;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    const int on = 1;
    FListener = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0 ||
        (address.ss_family == AF_INET6 && setsockopt(FListener, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
        bind(FListener, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(FListener, 0) != 0 ||
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    FPort = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    // The one connection the queue holds.
    FFiller = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FFiller < 0 || connect(FFiller, reinterpret_cast<const sockaddr*>(&address), length) != 0) FPort = 0;
  }
  ~TSilentListener() {
    for (const int fd : {FFiller, FListener})
      if (fd >= 0) close(fd);
  }
  TSilentListener(const TSilentListener&) = delete;
  TSilentListener& operator=(const TSilentListener&) = delete;

  bool Valid() const { return FPort != 0; }
  uint16_t Port() const { return FPort; }

 private:
  int FListener = -1, FFiller = -1;
  uint16_t FPort = 0;
};

}  // namespace vxTest
