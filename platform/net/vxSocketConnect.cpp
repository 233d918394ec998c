// Stream sockets connected before a deadline: to one address, or to the
// first of a host's addresses that answers.
#include "platform/net/vxSocketConnect.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace vxSocketConnect {
namespace {

using vxDeadline::MillisecondsLeft;
using vxDeadline::TClock;

// How long a local socket's full queue of waiting connections is given
// before the next try.
constexpr int QueueFullPauseMs = 10;

// The error a connect begun without blocking ended with (0: connected).
int ConnectError(int Socket) {
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(Socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ? errno : error;
}

// Whole milliseconds until Moment, rounded up, so that a wait for it does
// not end just before it and spin.
int MillisecondsUntil(TClock::time_point Moment) {
  const auto left = Moment - TClock::now();
  if (left <= TClock::duration::zero()) return 0;
  return static_cast<int>(std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 1LL << 30));
}

// The order of the attempts: the first address's family, then the other,
// taking turns, each family in the lookup's order.
std::vector<const vxHostLookup::TAddress*> AttemptOrder(const std::vector<vxHostLookup::TAddress>& Addresses) {
  std::vector<const vxHostLookup::TAddress*> first, other, order;
  for (const vxHostLookup::TAddress& address : Addresses)
    (address.Family == Addresses.front().Family ? first : other).push_back(&address);
  for (size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
    if (i < first.size()) order.push_back(first[i]);
    if (i < other.size()) order.push_back(other[i]);
  }
  return order;
}

}  // namespace

TFileDescriptor ConnectBefore(const sockaddr* Address, socklen_t Length, vxDeadline::TClock::time_point Deadline) {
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
    if (ready != 1 || ConnectError(socket.Get()) != 0) return {};
    break;
  }
  return socket;
}

TFileDescriptor ConnectFirst(const std::vector<vxHostLookup::TAddress>& Addresses, TClock::time_point Deadline,
                             TConnectFailure* Failure) {
  TConnectFailure ignored;
  TConnectFailure& failure = Failure != nullptr ? *Failure : ignored;
  failure = {};
  const std::vector<const vxHostLookup::TAddress*> order = AttemptOrder(Addresses);
  std::vector<TFileDescriptor> waiting;
  std::vector<pollfd> waits;
  size_t next = 0;
  TClock::time_point nextStart = TClock::now();
  for (bool late = false;;) {
    // The next attempt begins when its turn has come, or at once when
    // none is under way; none begins past the deadline but the first.
    while (next < order.size() && (waiting.empty() || TClock::now() >= nextStart) &&
           (next == 0 || TClock::now() < Deadline)) {
      const vxHostLookup::TAddress& address = *order[next++];
      TFileDescriptor socket(::socket(address.Family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (!socket.Valid()) {
        failure.Error = errno;
        continue;
      }
      if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address.Address), address.Length) == 0)
        return socket;
      if (errno != EINPROGRESS) {
        failure.Error = errno;
        continue;
      }
      waiting.push_back(std::move(socket));
      nextStart = TClock::now() + std::chrono::milliseconds(AttemptDelayMs);
    }
    if (waiting.empty() || late) {
      failure.TimedOut = !waiting.empty() || next < order.size();
      return {};
    }
    waits.clear();
    for (const TFileDescriptor& socket : waiting) waits.push_back({socket.Get(), POLLOUT, 0});
    const int ready = poll(waits.data(), waits.size(),
                           MillisecondsUntil(next < order.size() ? std::min(Deadline, nextStart) : Deadline));
    if (ready < 0 && errno != EINTR) {
      failure.Error = errno;
      return {};
    }
    // An attempt that ended: connected, or failed and dropped.
    for (size_t i = waits.size(); ready > 0 && i-- > 0;) {
      if (waits[i].revents == 0) continue;
      const int error = ConnectError(waits[i].fd);
      if (error == 0) return std::move(waiting[i]);
      failure.Error = error;
      waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
    late = TClock::now() >= Deadline;
  }
}

}  // namespace vxSocketConnect
