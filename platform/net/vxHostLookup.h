// A host name's addresses looked up against a deadline. The resolver has no
// time-out of its own that a caller can set (a silent name server holds it
// for seconds per server and try), and a lookup cannot be interrupted: one
// still running at the deadline is left to the C library's own threads and
// freed once it has ended (by a later lookup of this process).
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

namespace vxHostLookup {

struct TAddress {
  int Family = AF_UNSPEC;
  sockaddr_storage Address{};
  socklen_t Length = 0;
};

enum class TResult {
  Found,     // Addresses holds at least one
  NotFound,  // the resolver answered: no such host, or no address of the kinds asked
  TimedOut,  // no answer before the deadline
};

// getaddrinfo's answer for Host and Service (with Hints) in its order;
// Error, when given, gets getaddrinfo's error code of NotFound (0 for a
// name with no address of the kinds asked).
TResult Lookup(const std::string& Host, const std::string& Service, const addrinfo& Hints,
               std::chrono::steady_clock::time_point Deadline, std::vector<TAddress>& Addresses,
               int* Error = nullptr);

}  // namespace vxHostLookup
