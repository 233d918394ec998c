// A stream socket connected before a deadline, whatever the peer does: the
// connect never blocks (a local server that takes no connections fills its
// queue, and a blocking connect would then wait for it without end); and
// of a host's addresses the first that answers, however many stay silent.
#pragma once

#include <sys/socket.h>

#include <vector>

#include "platform/base/vxDeadline.h"
#include "platform/base/vxFileDescriptor.h"
#include "platform/net/vxHostLookup.h"

namespace vxSocketConnect {

// A non-blocking, close-on-exec stream socket connected to Address before
// Deadline (tried once however late); invalid when it is not. A local
// socket whose queue is full is tried again until the deadline.
TFileDescriptor ConnectBefore(const sockaddr* Address, socklen_t Length, vxDeadline::TClock::time_point Deadline);

// Why no address of a host could be connected to.
struct TConnectFailure {
  bool TimedOut = false;  // the deadline came with attempts still waiting or addresses not tried
  int Error = 0;          // else the errno of the last attempt (0: there was no address)
  // With a lookup that gave no address at all: its outcome (TimedOut or
  // NotFound) and getaddrinfo's error code; Found when it gave one.
  vxHostLookup::TResult Lookup = vxHostLookup::TResult::Found;
  int LookupError = 0;
};

// A non-blocking, close-on-exec stream socket connected to the first of
// Addresses (a lookup's answer, in its order) that answers before Deadline,
// as RFC 8305 has it: the two address families taking turns from the
// first address's, a new attempt begun each AttemptDelayMs (at once when
// every attempt under way has failed) while the earlier ones go on
// waiting, so that an address that never answers costs a quarter of a
// second and not the whole time. The first attempt is made however late.
// Invalid when none connects; Failure then says why. Others, when given,
// gets the addresses not connected to, in the order they would have been
// tried (those still waiting last), for a caller whose session fails
// there.
// Local, when given, is where each attempt's socket is bound before its
// connect; only addresses of a family it has a local address of are tried
// then.
constexpr int AttemptDelayMs = 250;

// The local end of a connection: its addresses, at most one of each family
// (none: any address of the peer's family), and a range of ports (PortMin
// 0: any port), the first free one taken.
struct TLocalEnd {
  std::vector<vxHostLookup::TAddress> Addresses;
  uint16_t PortMin = 0;
  uint16_t PortMax = 0;
  // The address a socket of Family is bound to: nullptr when any address
  // of the family does, or (Reaches false) when none of it is local.
  const vxHostLookup::TAddress* AddressFor(int Family, bool& Reaches) const;
};

TFileDescriptor ConnectFirst(const std::vector<vxHostLookup::TAddress>& Addresses,
                             vxDeadline::TClock::time_point Deadline, TConnectFailure* Failure = nullptr,
                             std::vector<vxHostLookup::TAddress>* Others = nullptr, const TLocalEnd* Local = nullptr);

// ConnectFirst on the addresses of a lookup under way, Known (taken from
// it already) first and each further answer as it becomes usable: the
// first attempt does not wait for the other family's answer.
TFileDescriptor ConnectFirst(vxHostLookup::THostLookup& Lookup, std::vector<vxHostLookup::TAddress> Known,
                             vxDeadline::TClock::time_point Deadline, TConnectFailure* Failure = nullptr,
                             std::vector<vxHostLookup::TAddress>* Others = nullptr, const TLocalEnd* Local = nullptr);

}  // namespace vxSocketConnect
