// Tests of the connect to the first of a host's addresses that answers
// (platform/net/vxSocketConnect.h), on loopback addresses of this machine:
// listeners that take connections, listeners that never answer (a full
// queue) and sockets that refuse.
#include "platform/net/vxSocketConnect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "support/vxSilentListener.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

vxHostLookup::TAddress AddressOf(const std::string& Text, uint16_t Port) {
  vxHostLookup::TAddress a;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a.Address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.Address);
  if (inet_pton(AF_INET, Text.c_str(), &v4->sin_addr) == 1) {
    a.Family = v4->sin_family = AF_INET;
    v4->sin_port = htons(Port);
    a.Length = sizeof *v4;
  } else if (inet_pton(AF_INET6, Text.c_str(), &v6->sin6_addr) == 1) {
    a.Family = v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(Port);
    a.Length = sizeof *v6;
  }
  return a;
}

// A socket on Address, listening (or only bound, so that a connect to it
// is refused); its port.
class TLocalSocket {
 public:
  TLocalSocket(const std::string& Address, bool Listen) {
    vxHostLookup::TAddress a = AddressOf(Address, 0);
    FFd = socket(a.Family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (FFd < 0 || (a.Family == AF_INET6 && setsockopt(FFd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
        bind(FFd, reinterpret_cast<const sockaddr*>(&a.Address), a.Length) != 0 || (Listen && listen(FFd, 8) != 0) ||
        getsockname(FFd, reinterpret_cast<sockaddr*>(&a.Address), &a.Length) != 0)
      return;
    FPort = ntohs(a.Family == AF_INET ? reinterpret_cast<sockaddr_in&>(a.Address).sin_port
                                      : reinterpret_cast<sockaddr_in6&>(a.Address).sin6_port);
  }
  ~TLocalSocket() {
    if (FFd >= 0) close(FFd);
  }
  bool Valid() const { return FPort != 0; }
  uint16_t Port() const { return FPort; }

 private:
  int FFd = -1;
  uint16_t FPort = 0;
};

// "address port" of the peer a socket is connected to.
std::string PeerOf(const TFileDescriptor& Socket) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(Socket.Get(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "none";
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    return std::string(inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text)) + " " +
           std::to_string(ntohs(v6.sin6_port));
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
  return std::string(inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) + " " + std::to_string(ntohs(v4.sin_port));
}

// Two addresses that never answer cost a quarter of a second each, not
// the whole time: the third is connected to long before the deadline.
TEST(SocketConnect, SilentAddressesLeaveTimeForTheNext) {
  const vxTest::TSilentListener first("127.0.0.2", 0), second("127.0.0.3", 0);
  const TLocalSocket serving("127.0.0.4", true);
  ASSERT_TRUE(first.Valid() && second.Valid() && serving.Valid());
  const std::vector<vxHostLookup::TAddress> addresses = {
      AddressOf("127.0.0.2", first.Port()), AddressOf("127.0.0.3", second.Port()),
      AddressOf("127.0.0.4", serving.Port())};
  const auto start = TClock::now();
  vxSocketConnect::TConnectFailure failure;
  const TFileDescriptor socket = vxSocketConnect::ConnectFirst(addresses, start + 20s, &failure);
  ASSERT_TRUE(socket.Valid()) << failure.TimedOut << " " << failure.Error;
  EXPECT_EQ(PeerOf(socket), "127.0.0.4 " + std::to_string(serving.Port()));
  EXPECT_LT(TClock::now() - start, 5s);
}

// What ends without a connection: every address refused (the error told,
// at once), every address silent (a time-out at the deadline), no address.
TEST(SocketConnect, FailuresTellWhy) {
  const TLocalSocket refusing1("127.0.0.2", false), refusing2("127.0.0.3", false);
  const vxTest::TSilentListener silent1("127.0.0.2", 0), silent2("127.0.0.3", 0);
  ASSERT_TRUE(refusing1.Valid() && refusing2.Valid() && silent1.Valid() && silent2.Valid());

  auto start = TClock::now();
  vxSocketConnect::TConnectFailure failure;
  EXPECT_FALSE(vxSocketConnect::ConnectFirst(
                   {AddressOf("127.0.0.2", refusing1.Port()), AddressOf("127.0.0.3", refusing2.Port())}, start + 20s,
                   &failure)
                   .Valid());
  EXPECT_FALSE(failure.TimedOut);
  EXPECT_EQ(failure.Error, ECONNREFUSED);
  EXPECT_LT(TClock::now() - start, 5s);

  start = TClock::now();
  EXPECT_FALSE(vxSocketConnect::ConnectFirst(
                   {AddressOf("127.0.0.2", silent1.Port()), AddressOf("127.0.0.3", silent2.Port())}, start + 700ms,
                   &failure)
                   .Valid());
  EXPECT_TRUE(failure.TimedOut);
  EXPECT_GE(TClock::now() - start, 690ms);
  EXPECT_LT(TClock::now() - start, 5s);

  EXPECT_FALSE(vxSocketConnect::ConnectFirst({}, TClock::now() + 1s, &failure).Valid());
  EXPECT_FALSE(failure.TimedOut);
  EXPECT_EQ(failure.Error, 0);
}

// The first address is tried even past the deadline, a later one is not.
TEST(SocketConnect, OnlyTheFirstAttemptIsMadeLate) {
  const TLocalSocket serving("127.0.0.4", true);
  const vxTest::TSilentListener silent("127.0.0.2", 0);
  ASSERT_TRUE(serving.Valid() && silent.Valid());
  EXPECT_TRUE(vxSocketConnect::ConnectFirst({AddressOf("127.0.0.4", serving.Port())}, TClock::now() - 1s).Valid());
  vxSocketConnect::TConnectFailure failure;
  EXPECT_FALSE(vxSocketConnect::ConnectFirst(
                   {AddressOf("127.0.0.2", silent.Port()), AddressOf("127.0.0.4", serving.Port())},
                   TClock::now() - 1s, &failure)
                   .Valid());
  EXPECT_TRUE(failure.TimedOut);
}

// After the first address the other family comes next: with a silent IPv4
// address first, the IPv6 one is tried before the second IPv4 one.
TEST(SocketConnect, TheFamiliesTakeTurns) {
  const vxTest::TSilentListener silent("127.0.0.2", 0);
  const TLocalSocket serving4("127.0.0.4", true), serving6("::1", true);
  if (!serving6.Valid()) GTEST_SKIP() << "no IPv6 loopback address";
  ASSERT_TRUE(silent.Valid() && serving4.Valid());
  const TFileDescriptor socket = vxSocketConnect::ConnectFirst(
      {AddressOf("127.0.0.2", silent.Port()), AddressOf("127.0.0.4", serving4.Port()),
       AddressOf("::1", serving6.Port())},
      TClock::now() + 20s);
  ASSERT_TRUE(socket.Valid());
  EXPECT_EQ(PeerOf(socket), "::1 " + std::to_string(serving6.Port()));
}

}  // namespace
