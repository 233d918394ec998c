// A local stream socket, by path or by name in the abstract namespace,
// connected before a deadline: how the X display's local socket and the
// Wayland compositor's are reached.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/base/vxDeadline.h"
#include "platform/base/vxFileDescriptor.h"
#include "platform/net/vxSocketConnect.h"

namespace vxLocalConnect {

// Abstract puts Path in the abstract namespace (the leading NUL). Invalid
// when it does not answer in time or the path is too long for a socket.
inline TFileDescriptor Before(const std::string& Path, bool Abstract, vxDeadline::TClock::time_point Deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = Abstract ? 1 : 0;
  if (Path.size() + offset >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path + offset, Path.data(), Path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + Path.size());
  return vxSocketConnect::ConnectBefore(reinterpret_cast<const sockaddr*>(&address), length, Deadline);
}

}  // namespace vxLocalConnect
