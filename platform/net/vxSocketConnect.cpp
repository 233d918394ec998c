// A stream socket connected before a deadline.
#include "platform/net/vxSocketConnect.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace vxSocketConnect {
namespace {

// How long a local socket's full queue of waiting connections is given
// before the next try.
constexpr int QueueFullPauseMs = 10;

}  // namespace

TFileDescriptor ConnectBefore(const sockaddr* Address, socklen_t Length, vxDeadline::TClock::time_point Deadline) {
  using vxDeadline::MillisecondsLeft;
  TFileDescriptor socket(::socket(Address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.Valid()) return {};
  while (connect(socket.Get(), Address, Length) != 0) {
    // A local socket whose queue is full answers EAGAIN instead of waiting.
    if (errno == EAGAIN && Address->sa_family == AF_UNIX && MillisecondsLeft(Deadline) > 0) {
      poll(nullptr, 0, std::min(QueueFullPauseMs, MillisecondsLeft(Deadline)));
      continue;
    }
    if (errno != EINPROGRESS) return {};
    pollfd wait{socket.Get(), POLLOUT, 0};
    int ready = 0;
    do ready = poll(&wait, 1, MillisecondsLeft(Deadline));
    while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t size = sizeof error;
    if (ready != 1 || getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return {};
    break;
  }
  return socket;
}

}  // namespace vxSocketConnect
