// Tests of the lookups bounded in time (platform/net/vxHostLookup.h) and
// of the TCP connection that looks its host up within its connect time-out:
// addresses written as such, names of the hosts file, a name server that
// never answers, names it never answers or answers late, and names of which
// it answers one family only (in namespaces of their own; skipped without
// root). No lookup leaves a thread or a descriptor behind.
#include "platform/net/vxHostLookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/vxTcpConnection.h"
#include "support/vxHostNamespace.h"
#include "support/vxStartedThread.h"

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

// The entries of a folder of /proc/self (the process's descriptors, its
// threads), "." and ".." and the reading's own descriptor left out.
size_t Entries(const char* Folder) {
  DIR* dir = opendir(Folder);
  if (dir == nullptr) return 0;
  size_t count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count;
}

// What a lookup of the process leaves behind, as text (empty: nothing).
class TLeftBehind {
 public:
  std::string Text() const {
    const size_t fds = Entries("/proc/self/fd"), threads = Entries("/proc/self/task");
    std::string text;
    if (fds != FDescriptors) text += " descriptors " + std::to_string(FDescriptors) + " -> " + std::to_string(fds);
    if (threads != FThreads) text += " threads " + std::to_string(FThreads) + " -> " + std::to_string(threads);
    return text;
  }

 private:
  size_t FDescriptors = Entries("/proc/self/fd"), FThreads = Entries("/proc/self/task");
};

addrinfo StreamHints() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  return hints;
}

std::string SilentName(int Number) { return "vx-silent-" + std::to_string(Number) + ".test"; }

// A hundred names the name server never answers, given up one after the
// other and then all at once while they wait: a name it answers and
// localhost (of the hosts file) are found at once all the same, and
// nothing of the lookups is left.
TEST(HostLookup, NamesNeverAnsweredHoldUpNoOtherLookup) {
  std::vector<vxTest::TDnsRecord> records = {{"vx-good.test", AF_INET, "127.0.0.1"}};
  for (int i = 0; i < 100; ++i)
    for (const int family : {AF_INET, AF_INET6}) records.push_back({SilentName(i), family, "", vxTest::NeverAnswered});
  const vxTest::TChildOutput output = vxTest::WithNameServer(records, [] {
    const TLeftBehind before;
    std::vector<vxHostLookup::TAddress> addresses;
    int timedOut = 0;
    for (int i = 0; i < 100; ++i)
      timedOut += vxHostLookup::Lookup(SilentName(i), "80", StreamHints(), TClock::now() + 20ms, addresses) ==
                  vxHostLookup::TResult::TimedOut;
    std::string report = "given up " + std::to_string(timedOut) + "\n";
    const auto found = [&](const std::string& Name) {
      const auto start = TClock::now();
      const vxHostLookup::TResult result = vxHostLookup::Lookup(Name, "80", StreamHints(), start + 2s, addresses);
      return Name + (result == vxHostLookup::TResult::Found ? " " + FirstAddress(addresses) : " not found") +
             (TClock::now() - start > 1s ? " (late)" : "") + "\n";
    };
    report += found("vx-good.test") + found("localhost");

    std::atomic<int> waiting{0};
    std::vector<std::thread> silent;
    for (int i = 0; i < 100; ++i)
      silent.push_back(vxTest::StartedThread([&, i] {
        std::vector<vxHostLookup::TAddress> none;
        waiting += vxHostLookup::Lookup(SilentName(i), "80", StreamHints(), TClock::now() + 3s, none) ==
                   vxHostLookup::TResult::TimedOut;
      }));
    report += found("vx-good.test") + found("localhost");
    for (std::thread& thread : silent) thread.join();
    report += "waited out " + std::to_string(waiting) + "\n";
    return report + "left:" + before.Text();
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text,
            "given up 100\n"
            "vx-good.test 127.0.0.1\nlocalhost 127.0.0.1\n"
            "vx-good.test 127.0.0.1\nlocalhost 127.0.0.1\n"
            "waited out 100\n"
            "left:");
}

// Sixty names answered after a second, looked up at once, are all found
// within their 2.5 s: no lookup waits for another.
TEST(HostLookup, SlowNamesAtOnceAreAllFoundInTime) {
  std::vector<vxTest::TDnsRecord> records;
  const auto slowName = [](int Number) { return "vx-slow-" + std::to_string(Number) + ".test"; };
  for (int i = 0; i < 60; ++i) {
    records.push_back({slowName(i), AF_INET, "127.0.0.1", 1000});
    records.push_back({slowName(i), AF_INET6, "", 1000});
  }
  const vxTest::TChildOutput output = vxTest::WithNameServer(records, [&] {
    const TLeftBehind before;
    std::atomic<int> found{0};
    std::vector<std::thread> lookups;
    for (int i = 0; i < 60; ++i)
      lookups.push_back(vxTest::StartedThread([&, i] {
        std::vector<vxHostLookup::TAddress> addresses;
        found += vxHostLookup::Lookup(slowName(i), "80", StreamHints(), TClock::now() + 2500ms, addresses) ==
                     vxHostLookup::TResult::Found &&
                 FirstAddress(addresses) == "127.0.0.1";
      }));
    for (std::thread& thread : lookups) thread.join();
    return "found " + std::to_string(found) + "\nleft:" + before.Text();
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "found 60\nleft:");
}

// A name of which one family's question is never answered: the connect
// goes on the other's answer, at once (the resolver would wait its four
// seconds), over IPv4 when only A is answered, over IPv6 when only AAAA is.
TEST(HostLookup, AFamilyNeverAnsweredIsNotWaitedFor) {
  const vxTest::TChildOutput output = vxTest::WithNameServer(
      {{"vx-four.test", AF_INET, "127.0.0.1"},
       {"vx-four.test", AF_INET6, "", vxTest::NeverAnswered},
       {"vx-six.test", AF_INET6, "::1"},
       {"vx-six.test", AF_INET, "", vxTest::NeverAnswered}},
      [] {
        // One port on both loopback addresses, taking connections.
        const int four = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), six = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address4{};
        address4.sin_family = AF_INET;
        address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address4;
        if (bind(four, reinterpret_cast<sockaddr*>(&address4), sizeof address4) != 0 || listen(four, 8) != 0 ||
            getsockname(four, reinterpret_cast<sockaddr*>(&address4), &length) != 0)
          return std::string("skip");
        sockaddr_in6 address6{};
        address6.sin6_family = AF_INET6;
        address6.sin6_addr = in6addr_loopback;
        address6.sin6_port = address4.sin_port;
        if (bind(six, reinterpret_cast<sockaddr*>(&address6), sizeof address6) != 0 || listen(six, 8) != 0)
          return std::string("skip");
        const uint16_t port = ntohs(address4.sin_port);
        const TLeftBehind before;
        std::string report;
        for (const std::string name : {"vx-four.test", "vx-six.test"}) {
          auto start = TClock::now();
          std::vector<vxHostLookup::TAddress> addresses;
          const vxHostLookup::TResult found =
              vxHostLookup::Lookup(name, std::to_string(port), StreamHints(), start + 10s, addresses);
          report += name + (found == vxHostLookup::TResult::Found ? " found " + FirstAddress(addresses) : " not found") +
                    (TClock::now() - start > 2s ? " (late)" : "");
          start = TClock::now();
          try {
            TTcpConnection connection;
            connection.Connect(name, port, 10000);
            report += ", connected from " + connection.LocalAddress();
          } catch (const std::exception& error) {
            report += std::string(", ") + error.what();
          }
          report += (TClock::now() - start > 2s ? " (late)" : "") + std::string("\n");
        }
        report += "left:" + before.Text();
        close(four);
        close(six);
        return report;
      });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces or no IPv6 loopback address for the test";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text,
            "vx-four.test found 127.0.0.1, connected from 127.0.0.1\n"
            "vx-six.test found ::1, connected from ::1\n"
            "left:");
}

// Addresses taken at the deadline while a family's question is still out
// leave that question out: its answer, when it comes, is taken next.
TEST(HostLookup, AnAnswerStillOutWhenAddressesAreTakenIsTakenLater) {
  const vxTest::TChildOutput output = vxTest::WithNameServer(
      {{"vx-late-six.test", AF_INET, "127.0.0.1"}, {"vx-late-six.test", AF_INET6, "::1", 1000}}, [] {
        vxHostLookup::THostLookup lookup("vx-late-six.test", "80", StreamHints());
        std::string report;
        for (const bool evenDelayed : {true, false}) {
          lookup.WaitForUsable(TClock::now() + (evenDelayed ? 20ms : 5s));
          // The first look waits for the A answer only.
          while (evenDelayed && lookup.Result() != vxHostLookup::TResult::Found && !lookup.Ended())
            lookup.WaitForUsable(TClock::now() + 20ms);
          report += std::string(evenDelayed ? "at the deadline:" : "later:");
          for (const vxHostLookup::TAddress& address : lookup.TakeUsable(evenDelayed))
            report += " " + FirstAddress({address});
          report += "\n";
        }
        return report;
      });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "at the deadline: 127.0.0.1\nlater: ::1\n");
}

}  // namespace
