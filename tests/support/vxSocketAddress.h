// The socket address of an IPv4 or IPv6 address written as text and a
// port, for the listeners the tests make.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace vxTest {

// Fills Address; its length, or 0 when Text is no address.
inline socklen_t SocketAddressOf(const std::string& Text, uint16_t Port, sockaddr_storage& Address) {
  Address = {};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&Address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&Address);
  if (inet_pton(AF_INET, Text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(Port);
    return sizeof *v4;
  }
  if (inet_pton(AF_INET6, Text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(Port);
    return sizeof *v6;
  }
  return 0;
}

}  // namespace vxTest
