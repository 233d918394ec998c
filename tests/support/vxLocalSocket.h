// A Unix socket bound at a path in a folder, for tests that need a socket
// file there (something that is neither a regular file nor a folder) or a
// local server to be found at that path.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/base/vxFileDescriptor.h"

namespace vxTest {

// The socket bound at Path, and listening when Listening is set; raises
// when the path does not fit or the socket cannot be made, bound or put to
// listen.
inline TFileDescriptor BindLocalSocket(const std::string& Path, bool Listening = false) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (Path.size() >= sizeof address.sun_path) throw std::length_error("socket path too long: " + Path);
  std::copy(Path.begin(), Path.end(), address.sun_path);
  TFileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) throw std::system_error(errno, std::generic_category(), "socket for " + Path);
  if (::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::system_error(errno, std::generic_category(), "bind " + Path);
  if (Listening && ::listen(socket.Get(), 4) != 0)
    throw std::system_error(errno, std::generic_category(), "listen at " + Path);
  return socket;
}

}  // namespace vxTest
