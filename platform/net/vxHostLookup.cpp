// Name lookups bounded in time: an address written as such at once, a name
// through glibc's asynchronous getaddrinfo_a, waited for with gai_suspend
// until the deadline. A request the resolver is still working on then
// cannot be cancelled; it is kept, with the texts it points to, in a list
// of abandoned requests that each later lookup sweeps, freeing those that
// have ended. The resolver's threads belong to the C library, so
// nothing of ours runs after the call returns.
#include "platform/net/vxHostLookup.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <type_traits>

namespace vxHostLookup {

namespace {

using TClock = std::chrono::steady_clock;

// One request with everything it points to, which must outlive it.
struct TRequest {
  TRequest(const std::string& Host, const std::string& Service, const addrinfo& Hints)
      : HostName(Host), ServiceName(Service), Hints(Hints) {
    Block.ar_name = HostName.c_str();
    Block.ar_service = ServiceName.empty() ? nullptr : ServiceName.c_str();
    Block.ar_request = &this->Hints;
  }
  ~TRequest() {
    if (Block.ar_result != nullptr) freeaddrinfo(Block.ar_result);
  }
  TRequest(const TRequest&) = delete;
  TRequest& operator=(const TRequest&) = delete;

  bool Running() { return gai_error(&Block) == EAI_INPROGRESS; }

  const std::string HostName, ServiceName;
  const addrinfo Hints;
  gaicb Block{};
  TRequest* NextAbandoned = nullptr;
};

// Requests given up while still running, a list through NextAbandoned that
// each lookup sweeps. Plain storage without a destructor and nothing on the
// heap while the list is empty: at exit or unload a request may still be
// running and be written to, so whatever is left then stays, and a library
// unloaded with none left leaves nothing behind.
std::mutex AbandonedLock;
TRequest* AbandonedRequests = nullptr;
static_assert(std::is_trivially_destructible_v<std::mutex>);

void SweepAbandoned() {
  const std::lock_guard<std::mutex> guard(AbandonedLock);
  for (TRequest** at = &AbandonedRequests; *at != nullptr;) {
    if ((*at)->Running()) {
      at = &(*at)->NextAbandoned;
      continue;
    }
    const std::unique_ptr<TRequest> ended(*at);
    *at = ended->NextAbandoned;
  }
}

void Abandon(std::unique_ptr<TRequest> Request) {
  // A request still waiting for one of the resolver's threads is taken
  // back; one being worked on is not.
  if (gai_cancel(&Request->Block) == EAI_NOTCANCELED) {
    const std::lock_guard<std::mutex> guard(AbandonedLock);
    Request->NextAbandoned = AbandonedRequests;
    AbandonedRequests = Request.release();
  }
}

// The addresses of a getaddrinfo answer in its order.
void Take(const addrinfo* Found, std::vector<TAddress>& Addresses) {
  for (const addrinfo* at = Found; at != nullptr; at = at->ai_next) {
    if (at->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TAddress& address = Addresses.emplace_back();
    address.Family = at->ai_family;
    std::memcpy(&address.Address, at->ai_addr, at->ai_addrlen);
    address.Length = at->ai_addrlen;
  }
}

timespec Until(TClock::time_point Deadline) {
  const auto left = std::max(Deadline - TClock::now(), TClock::duration::zero());
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return {static_cast<time_t>(std::min<long long>(seconds.count(), INT_MAX)),
          static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

}  // namespace

TResult Lookup(const std::string& Host, const std::string& Service, const addrinfo& Hints,
               TClock::time_point Deadline, std::vector<TAddress>& Addresses, int* Error) {
  SweepAbandoned();
  Addresses.clear();
  int error = 0;
  if (Error == nullptr) Error = &error;
  *Error = 0;
  // An address written as such needs no resolver and no thread.
  addrinfo numeric = Hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(Host.c_str(), Service.empty() ? nullptr : Service.c_str(), &numeric, &found) == 0) {
    Take(found, Addresses);
    freeaddrinfo(found);
    return Addresses.empty() ? TResult::NotFound : TResult::Found;
  }
  if ((Hints.ai_flags & AI_NUMERICHOST) != 0) {
    *Error = EAI_NONAME;
    return TResult::NotFound;
  }
  auto request = std::make_unique<TRequest>(Host, Service, Hints);
  gaicb* list[] = {&request->Block};
  if ((*Error = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr)) != 0) return TResult::NotFound;
  while (request->Running()) {
    if (TClock::now() >= Deadline) {
      Abandon(std::move(request));
      return TResult::TimedOut;
    }
    const timespec wait = Until(Deadline);
    gai_suspend(list, 1, &wait);
  }
  if ((*Error = gai_error(&request->Block)) != 0) return TResult::NotFound;
  Take(request->Block.ar_result, Addresses);
  return Addresses.empty() ? TResult::NotFound : TResult::Found;
}

}  // namespace vxHostLookup
