// Ports for peers the tests and benchmarks start themselves: a free TCP
// port of 127.0.0.1 to hand to a program that cannot report the one it
// took, waiting until something listens there, and the state the kernel
// gives a connection. Header-only so that bench/ can use it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <stdexcept>
#include <thread>

namespace vxTest {

// A port the system gives out as free at this moment.
inline uint16_t FreeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Whether a connection to 127.0.0.1:Port succeeds within Timeout.
inline bool WaitForTcpPort(uint16_t Port, std::chrono::milliseconds Timeout) {
  const auto giveUp = std::chrono::steady_clock::now() + Timeout;
  while (std::chrono::steady_clock::now() < giveUp) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (open) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The states of /proc/net/tcp that tests wait for.
constexpr int TcpEstablished = 0x01;
constexpr int TcpTimeWait = 0x06;

// The state of this network namespace's IPv4 TCP socket from LocalPort to
// RemotePort, as the kernel's socket table gives it (TcpEstablished,
// TcpTimeWait, ...); -1 when there is none.
inline int TcpSocketState(uint16_t LocalPort, uint16_t RemotePort) {
  const auto hexAt = [](const std::string& text, size_t from, size_t count) {
    unsigned value = 0;
    for (size_t i = from; i < from + count && i < text.size(); ++i) {
      const char c = text[i];
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
  };
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the titles
  while (std::getline(table, line)) {
    // "  N: 0100007F:PORT 0100007F:PORT ST ..."
    const size_t local = line.find(':') + 2;
    if (hexAt(line, local + 9, 4) == LocalPort && hexAt(line, local + 23, 4) == RemotePort)
      return static_cast<int>(hexAt(line, local + 28, 2));
  }
  return -1;
}

}  // namespace vxTest
