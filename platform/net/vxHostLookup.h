// A host name's addresses looked up against a deadline, on c-ares: each
// lookup has a resolver channel of its own, driven by the caller's waits
// and destroyed with it, so that a lookup given up leaves no query, thread
// or descriptor behind and keeps no other lookup waiting. The A and AAAA
// questions go out apart and their answers are used as they come (RFC 8305
// section 3): the connect may begin on the first, and never waits for the
// second family.
#pragma once

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vxHostLookup {

using TClock = std::chrono::steady_clock;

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

// How long an A answer waits for the AAAA answer still out before its
// addresses are used (RFC 8305's resolution delay).
constexpr int ResolutionDelayMs = 50;

// One lookup under way. An address written as such, a name of the hosts
// file and a service that is a port number are answered at once; a name
// goes to the name servers of resolv.conf, one question a family. The
// owner waits on Waits() until NextEvent() and hands the result to
// Process(); the destructor cancels what is still out.
class THostLookup {
 public:
  // Hints as getaddrinfo takes them: the family (AF_UNSPEC for both), the
  // socket type and protocol given to each address, AI_NUMERICHOST. The
  // service is a port number or empty (port 0). The hosts file is read at
  // once, until Deadline at most (a lookup that ran out of time there never
  // ends).
  THostLookup(const std::string& Host, const std::string& Service, const addrinfo& Hints,
              TClock::time_point Deadline = TClock::time_point::max());
  ~THostLookup();
  THostLookup(const THostLookup&) = delete;
  THostLookup& operator=(const THostLookup&) = delete;

  // The resolver's sockets to wait on, appended to Waits.
  void AddWaits(std::vector<pollfd>& Waits) const;
  // When the lookup wants to run again even with nothing received: a
  // resolver's retry, or the end of the resolution delay.
  TClock::time_point NextEvent() const;
  // Reads what the sockets of Waits (from AddWaits, after a poll) have.
  void Process(const std::vector<pollfd>& Waits);

  // The addresses that became usable since the last call, IPv6 before
  // IPv4 when both came together; with EvenDelayed also an A answer's
  // still in its resolution delay (the deadline has come). A question still
  // out is not taken: its answer comes with a later call.
  std::vector<TAddress> TakeUsable(bool EvenDelayed = false);
  // Every question has been answered (or failed).
  bool Ended() const;
  // The outcome so far: Found once an address came; NotFound when every
  // question failed; TimedOut while a question is still out.
  TResult Result() const;
  // The error code for NotFound (0: the name has no address of the kinds
  // asked): getaddrinfo's, or one of the lookups' own below.
  int Error() const;

  // Waits until addresses are usable, the lookup has ended, or Deadline.
  void WaitForUsable(TClock::time_point Deadline);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Error codes of the lookups' own (getaddrinfo's are negative):
// resolv.conf is larger than the resolver may read, (without /proc, or
// when no pipe holds it) its copy cannot be made in TMPDIR, or it could
// not be opened or handed over, by the lookup
// or by the resolver, because the process's descriptors or memory ran out
// (the resolver is not asked on its defaults instead).
constexpr int ResolvConfTooLarge = 1;
constexpr int ResolvConfNotCopied = 2;
constexpr int ResolvConfUnread = 3;

// The text of an error code of Error() ("no address" for 0).
std::string ErrorText(int Error);

// The addresses of Host and Service (with Hints), IPv6 before IPv4 as the
// system's resolver sorts them. Returns at the deadline, or when both
// families have answered, or ResolutionDelayMs after the first positive
// answer: a family that is not answered is not waited for. Error, when
// given, gets getaddrinfo's error code of NotFound (0 for a name with no
// address of the kinds asked; see Error()).
TResult Lookup(const std::string& Host, const std::string& Service, const addrinfo& Hints,
               TClock::time_point Deadline, std::vector<TAddress>& Addresses, int* Error = nullptr);

}  // namespace vxHostLookup
