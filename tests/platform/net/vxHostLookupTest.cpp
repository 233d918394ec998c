// Tests of the lookups bounded in time (platform/net/vxHostLookup.h) and
// of the TCP connection that looks its host up within its connect time-out:
// addresses written as such, names of the hosts file, and a name server
// that never answers (in namespaces of their own; skipped without root).
#include "platform/net/vxHostLookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/vxTcpConnection.h"
#include "support/vxHostNamespace.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

std::string FirstAddress(const std::vector<vxHostLookup::TAddress>& Addresses) {
  if (Addresses.empty()) return "";
  char text[INET6_ADDRSTRLEN] = {};
  const auto& address = Addresses.front().Address;
  const void* raw = address.ss_family == AF_INET6
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(address).sin_addr);
  return inet_ntop(address.ss_family, raw, text, sizeof text) ? text : "";
}

TEST(HostLookup, AddressesAndNamesOfTheHostsFile) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  std::vector<vxHostLookup::TAddress> addresses;
  int error = -1;
  // An address needs no resolver, even with no time left.
  EXPECT_EQ(vxHostLookup::Lookup("192.0.2.7", "25", hints, TClock::now() - 1s, addresses, &error),
            vxHostLookup::TResult::Found);
  EXPECT_EQ(FirstAddress(addresses), "192.0.2.7");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(vxHostLookup::Lookup("::1", "", hints, TClock::now() - 1s, addresses), vxHostLookup::TResult::Found);
  EXPECT_EQ(FirstAddress(addresses), "::1");
  // A name of the hosts file, and one asked to be an address that is none.
  hints.ai_family = AF_INET;
  EXPECT_EQ(vxHostLookup::Lookup("localhost", "25", hints, TClock::now() + 5s, addresses),
            vxHostLookup::TResult::Found);
  EXPECT_EQ(FirstAddress(addresses), "127.0.0.1");
  hints.ai_flags = AI_NUMERICHOST;
  EXPECT_EQ(vxHostLookup::Lookup("localhost", "25", hints, TClock::now() + 5s, addresses, &error),
            vxHostLookup::TResult::NotFound);
  EXPECT_EQ(error, EAI_NONAME);
  EXPECT_TRUE(addresses.empty());
}

// The resolver would wait four seconds for the silent server; the lookup
// and the connection give up at their one second (with a margin far above
// what a loaded machine adds).
TEST(HostLookup, ANameServerThatNeverAnswersHoldsNoLookupBeyondItsDeadline) {
  const vxTest::TChildOutput output = vxTest::WithSilentNameServer(4, [] {
    std::string report;
    const auto late = [](TClock::time_point Start) { return TClock::now() - Start > 3s ? " (late)" : ""; };
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    std::vector<vxHostLookup::TAddress> addresses;
    auto start = TClock::now();
    const vxHostLookup::TResult found = vxHostLookup::Lookup("vx-stumm.test", "25", hints, start + 1s, addresses);
    report += std::string(found == vxHostLookup::TResult::TimedOut ? "timed out" : "answered") + late(start) + "\n";
    start = TClock::now();
    try {
      TTcpConnection connection;
      connection.Connect("vx-stumm.test", 25, 1000);
      report += "connected";
    } catch (const ESocketTimeout& error) {
      report += std::string(error.what()) + late(start);
    } catch (const std::exception& error) {
      report += std::string("other error: ") + error.what();
    }
    return report;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "timed out\ntime-out resolving host 'vx-stumm.test'");
}

}  // namespace
