// Stream sockets connected before a deadline: to one address, or to the
// first of a host's addresses that answers, those of a lookup under way
// as its answers come.
#include "platform/net/vxSocketConnect.h"

#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>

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

// The addresses not tried yet, as RFC 8305 orders the attempts: the first
// address's family, then the other, taking turns, each family in the
// lookup's order; addresses that come later join their family's turn.
class TAttemptQueue {
 public:
  void Add(const std::vector<vxHostLookup::TAddress>& Addresses) {
    for (const vxHostLookup::TAddress& address : Addresses) {
      if (FFirstFamily == AF_UNSPEC) FFirstFamily = address.Family;
      (address.Family == FFirstFamily ? FFirst : FOther).push_back(address);
    }
  }
  bool Empty() const { return FFirst.empty() && FOther.empty(); }
  vxHostLookup::TAddress Next() {
    const bool first = FFirstsTurn ? !FFirst.empty() : FOther.empty();
    std::deque<vxHostLookup::TAddress>& from = first ? FFirst : FOther;
    const vxHostLookup::TAddress address = from.front();
    from.pop_front();
    FFirstsTurn = !first;
    return address;
  }
  // The rest in the order Next would give them.
  std::vector<vxHostLookup::TAddress> Rest() {
    std::vector<vxHostLookup::TAddress> rest;
    while (!Empty()) rest.push_back(Next());
    return rest;
  }

 private:
  int FFirstFamily = AF_UNSPEC;
  bool FFirstsTurn = true;
  std::deque<vxHostLookup::TAddress> FFirst, FOther;
};

// Binds Socket (of Family) to Address (nullptr: any address of the
// family) and the first free port of Local's range; errno's code when it
// cannot be, else 0.
int BindLocal(int Socket, int Family, const vxHostLookup::TAddress* Address, const TLocalEnd& Local) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (Address == nullptr) {
    address.ss_family = static_cast<sa_family_t>(Family);
    length = Family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  } else {
    address = Address->Address;
    length = Address->Length;
  }
  const uint16_t last = std::max(Local.PortMin, Local.PortMax);
  // One port for every attempt: those still waiting hold it too (each goes
  // to another address, so the connections differ all the same).
  const int shared = 1;
  if (Local.PortMin != 0 && last == Local.PortMin &&
      ::setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &shared, sizeof shared) != 0)
    return errno;
  for (uint32_t port = Local.PortMin;; ++port) {
    if (Family == AF_INET6)
      reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(static_cast<uint16_t>(port));
    else
      reinterpret_cast<sockaddr_in&>(address).sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(Socket, reinterpret_cast<const sockaddr*>(&address), length) == 0) return 0;
    if (errno != EADDRINUSE || port >= last) return errno;
  }
}

struct TAttempt {
  TFileDescriptor Socket;
  vxHostLookup::TAddress Address;
};

TFileDescriptor Connect(std::vector<vxHostLookup::TAddress> Known, vxHostLookup::THostLookup* Lookup,
                        TClock::time_point Deadline, TConnectFailure* Failure,
                        std::vector<vxHostLookup::TAddress>* Others, const TLocalEnd* Local) {
  TConnectFailure ignored;
  TConnectFailure& failure = Failure != nullptr ? *Failure : ignored;
  failure = {};
  TAttemptQueue queue;
  queue.Add(Known);
  bool anyAddress = !Known.empty(), started = false;
  std::vector<TAttempt> waiting;
  std::vector<pollfd> waits;
  // The socket connected; Others gets the rest, the attempts still
  // waiting but Winner (an index of waiting) after the untried ones.
  const auto connected = [&](TFileDescriptor Socket, size_t Winner) {
    if (Others != nullptr) {
      *Others = queue.Rest();
      for (size_t i = 0; i < waiting.size(); ++i)
        if (i != Winner) Others->push_back(waiting[i].Address);
    }
    return Socket;
  };
  TClock::time_point nextStart = TClock::now();
  for (bool late = false;;) {
    const bool startedBefore = started;
    if (Lookup != nullptr) {
      const std::vector<vxHostLookup::TAddress> fresh = Lookup->TakeUsable(late);
      anyAddress = anyAddress || !fresh.empty();
      queue.Add(fresh);
    }
    // The next attempt begins when its turn has come, or at once when
    // none is under way; none begins past the deadline but the first.
    while (!queue.Empty() && (waiting.empty() || TClock::now() >= nextStart) && (!started || TClock::now() < Deadline)) {
      started = true;
      const vxHostLookup::TAddress address = queue.Next();
      bool reaches = true;
      const vxHostLookup::TAddress* localAddress = Local != nullptr ? Local->AddressFor(address.Family, reaches) : nullptr;
      if (!reaches) {
        // No local address of its family can reach it.
        failure.Error = EADDRNOTAVAIL;
        continue;
      }
      TFileDescriptor socket(::socket(address.Family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (!socket.Valid()) {
        failure.Error = errno;
        continue;
      }
      if (Local != nullptr) {
        if (const int error = BindLocal(socket.Get(), address.Family, localAddress, *Local); error != 0) {
          failure.Error = error;
          continue;
        }
      }
      if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address.Address), address.Length) == 0)
        return connected(std::move(socket), waiting.size());
      if (errno != EINPROGRESS) {
        failure.Error = errno;
        continue;
      }
      waiting.push_back({std::move(socket), address});
      nextStart = TClock::now() + std::chrono::milliseconds(AttemptDelayMs);
    }
    const bool lookupOut = Lookup != nullptr && !Lookup->Ended();
    // (A first attempt made late is given one look.)
    if ((waiting.empty() && queue.Empty() && !lookupOut) || (late && startedBefore == started)) {
      failure.TimedOut = !waiting.empty() || !queue.Empty() || lookupOut;
      if (Lookup != nullptr && !anyAddress) {
        failure.Lookup = Lookup->Result() == vxHostLookup::TResult::NotFound ? vxHostLookup::TResult::NotFound
                                                                              : vxHostLookup::TResult::TimedOut;
        failure.LookupError = Lookup->Error();
      }
      return {};
    }
    waits.clear();
    for (const TAttempt& attempt : waiting) waits.push_back({attempt.Socket.Get(), POLLOUT, 0});
    TClock::time_point until = Deadline;
    if (!queue.Empty()) until = std::min(until, nextStart);
    if (lookupOut) {
      Lookup->AddWaits(waits);
      until = std::min(until, Lookup->NextEvent());
    }
    const int ready = poll(waits.data(), waits.size(), MillisecondsUntil(until));
    if (ready < 0 && errno != EINTR) {
      failure.Error = errno;
      return {};
    }
    if (lookupOut && ready >= 0) Lookup->Process(waits);
    // An attempt that ended: connected, or failed and dropped.
    for (size_t i = waiting.size(); ready > 0 && i-- > 0;) {
      if (waits[i].revents == 0) continue;
      const int error = ConnectError(waits[i].fd);
      if (error == 0) return connected(std::move(waiting[i].Socket), i);
      failure.Error = error;
      waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    }
    late = TClock::now() >= Deadline;
  }
}

}  // namespace

const vxHostLookup::TAddress* TLocalEnd::AddressFor(int Family, bool& Reaches) const {
  Reaches = Addresses.empty();
  for (const vxHostLookup::TAddress& address : Addresses)
    if (address.Family == Family) {
      Reaches = true;
      return &address;
    }
  return nullptr;
}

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
                             TConnectFailure* Failure, std::vector<vxHostLookup::TAddress>* Others,
                             const TLocalEnd* Local) {
  return Connect(Addresses, nullptr, Deadline, Failure, Others, Local);
}

TFileDescriptor ConnectFirst(vxHostLookup::THostLookup& Lookup, std::vector<vxHostLookup::TAddress> Known,
                             TClock::time_point Deadline, TConnectFailure* Failure,
                             std::vector<vxHostLookup::TAddress>* Others, const TLocalEnd* Local) {
  return Connect(std::move(Known), &Lookup, Deadline, Failure, Others, Local);
}

}  // namespace vxSocketConnect
