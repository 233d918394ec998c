// The display check against real sockets: an X display on TCP, a Wayland
// socket by path and by name, the variables missing or naming nothing, a
// host whose name server is silent, local servers that take no
// connections.
#include "platform/process/vxDisplay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/vxCodePage.h"
#include "platform/base/vxFileDescriptor.h"
#include "support/vxHostNamespace.h"
#include "support/vxLocalSocket.h"
#include "support/vxScopedEnv.h"
#include "support/vxSilentListener.h"
#include "support/vxTestTempDir.h"
#include "support/vxXvfb.h"

namespace {

// The display variables of one case; the others removed.
struct TDisplayEnv {
  vxTest::TScopedEnv Platform, X, Wayland;
  TDisplayEnv(std::optional<std::string> QtPlatform, std::optional<std::string> Display,
              std::optional<std::string> WaylandDisplay)
      : Platform("QT_QPA_PLATFORM", QtPlatform), X("DISPLAY", Display), Wayland("WAYLAND_DISPLAY", WaylandDisplay) {}
};

// A TCP listener on the loopback address of Family (127.0.0.1 or ::1) at
// the port of some X display number; Number is -1 when none could be had.
struct TXListener {
  TFileDescriptor Socket;
  int Number = -1;
  explicit TXListener(int Family = AF_INET) {
    for (int n = 41; n < 200 && Number < 0; ++n) {
      TFileDescriptor s(::socket(Family, SOCK_STREAM, 0));
      sockaddr_storage address{};
      socklen_t length = 0;
      if (Family == AF_INET6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(address);
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(static_cast<uint16_t>(6000 + n));
        length = sizeof a;
      } else {
        auto& a = reinterpret_cast<sockaddr_in&>(address);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(6000 + n));
        length = sizeof a;
      }
      // Room in the queue for every check of a test (none is taken).
      if (::bind(s.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(s.Get(), 64) == 0) {
        Socket = std::move(s);
        Number = n;
      }
    }
  }
  std::string Display() const { return "127.0.0.1:" + std::to_string(Number) + ".0"; }
};

std::string Reason(const TDisplayCheck& Check) { return WideToUtf8(Check.Reason); }

// A local listening socket whose queue of connections is full, as a
// stopped server's fills: a further connection is neither taken nor
// refused. Abstract puts Name in the abstract namespace.
class TFullLocalListener {
 public:
  TFullLocalListener(const std::string& Name, bool Abstract) {
    const size_t offset = Abstract ? 1 : 0;
    std::memcpy(FAddress.sun_path + offset, Name.data(), Name.size());
    FLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + Name.size());
    FListener.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (::bind(FListener.Get(), Address(), FLength) != 0 || ::listen(FListener.Get(), 0) != 0) return;
    // The queue holds one beyond its length.
    for (int i = 0; i < 16; ++i) {
      TFileDescriptor waiting(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (::connect(waiting.Get(), Address(), FLength) != 0) {
        FFull = errno == EAGAIN;
        return;
      }
      FWaiting.push_back(std::move(waiting));
    }
  }
  bool Full() const { return FFull; }
  // Takes every waiting connection, a further one's among them.
  void Drain() {
    for (int i = 0; i < 32; ++i) {
      TFileDescriptor taken(::accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!taken.Valid()) break;
    }
  }

 private:
  const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&FAddress); }
  sockaddr_un FAddress{AF_UNIX, {}};
  socklen_t FLength = 0;
  TFileDescriptor FListener;
  std::vector<TFileDescriptor> FWaiting;
  bool FFull = false;
};

}  // namespace

TEST(Display, NoVariableMeansNoDisplay) {
  TDisplayEnv env(std::nullopt, std::nullopt, std::nullopt);
  const TDisplayCheck check = vxDisplay::CheckDisplay();
  EXPECT_FALSE(check.Usable);
  EXPECT_EQ(Reason(check), "no display: none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set");
  TDisplayEnv empty("", "", "");
  EXPECT_FALSE(vxDisplay::CheckDisplay().Usable);
}

TEST(Display, ToolkitPlatformChosenByTheCallerStands) {
  TDisplayEnv env("offscreen", ":9999", std::nullopt);
  const TDisplayCheck check = vxDisplay::CheckDisplay();
  EXPECT_TRUE(check.Usable);
  EXPECT_EQ(check.Platform, "");
  EXPECT_EQ(Reason(check), "");
}

TEST(Display, XDisplayOverTcp) {
  TXListener listener;
  ASSERT_GE(listener.Number, 0);
  {
    TDisplayEnv env(std::nullopt, listener.Display(), std::nullopt);
    const TDisplayCheck check = vxDisplay::CheckDisplay();
    EXPECT_TRUE(check.Usable) << Reason(check);
    EXPECT_EQ(check.Platform, "xcb");
  }
  const std::string display = listener.Display();
  listener.Socket.Reset(-1);
  TDisplayEnv env(std::nullopt, display, std::nullopt);
  const TDisplayCheck check = vxDisplay::CheckDisplay();
  EXPECT_FALSE(check.Usable);
  EXPECT_EQ(Reason(check), "no display: the X display \"" + display + "\" cannot be reached");
}

// An X display at an IPv6 address: in brackets, as X clients write it, and
// plainly.
TEST(Display, XDisplayOverTcpAtAnIpv6Address) {
  TXListener listener(AF_INET6);
  if (listener.Number < 0) GTEST_SKIP() << "no IPv6 loopback address here";
  const std::string number = std::to_string(listener.Number);
  for (const std::string& display : {"[::1]:" + number, "[::1]:" + number + ".0", "::1:" + number,
                                     "tcp/[::1]:" + number, "inet6/[::1]:" + number}) {
    TDisplayEnv env(std::nullopt, display, std::nullopt);
    const TDisplayCheck check = vxDisplay::CheckDisplay();
    EXPECT_TRUE(check.Usable) << display << ": " << Reason(check);
  }
}

// X display names as X clients read them.
TEST(Display, XDisplayNamesAreReadAsXClientsReadThem) {
  struct TCase {
    std::string Display;
    bool Valid;
    TXDisplayName Name;  // when valid
  };
  const auto name = [](std::string Host, int Number, int Screen, int Family = AF_UNSPEC, bool NumericIpv6 = false) {
    TXDisplayName n;
    n.Host = std::move(Host);
    n.Number = Number;
    n.Screen = Screen;
    n.Family = Family;
    n.NumericIpv6 = NumericIpv6;
    return n;
  };
  const TCase cases[] = {
      {":0", true, name("", 0, 0)},
      {":12.3", true, name("", 12, 3)},
      {"unix:5", true, name("", 5, 0)},
      {"unix/:5.1", true, name("", 5, 1)},
      {"unix/host.example:5", true, name("", 5, 0)},  // the protocol names the local socket
      {":70000", true, name("", 70000, 0)},           // no port for a local socket
      {"host.example:7.2", true, name("host.example", 7, 2)},
      {"[::1]:9", true, name("::1", 9, 0, AF_INET6, true)},
      {"[2001:db8::7]:1.1", true, name("2001:db8::7", 1, 1, AF_INET6, true)},
      {"::1:4", true, name("::1", 4, 0)},
      {"tcp/localhost:2", true, name("localhost", 2, 0)},
      {"inet/localhost:2", true, name("localhost", 2, 0, AF_INET)},
      {"inet6/localhost:2", true, name("localhost", 2, 0, AF_INET6)},
      {"127.0.0.1:59535", true, name("127.0.0.1", 59535, 0)},
      {"127.0.0.1:59536", false, {}},  // beyond port 65535
      {"", false, {}},
      {"nonsense", false, {}},
      {":", false, {}},
      {":x", false, {}},
      {":1.", false, {}},
      {":1.x", false, {}},
      {":1.2.3", false, {}},
      {":-1", false, {}},
      {":1.-1", false, {}},
      {":+1", false, {}},
      {"host:", false, {}},
      {"[::1]", false, {}},
      {"decnet/host:0", false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Display);
    TXDisplayName read;
    ASSERT_EQ(vxDisplay::ParseXDisplayName(c.Display, read), c.Valid);
    if (!c.Valid) continue;
    EXPECT_EQ(read.Host, c.Name.Host);
    EXPECT_EQ(read.Number, c.Name.Number);
    EXPECT_EQ(read.Screen, c.Name.Screen);
    EXPECT_EQ(read.Family, c.Name.Family);
    EXPECT_EQ(read.NumericIpv6, c.Name.NumericIpv6);
  }
}

TEST(Display, WaylandSocketByPathAndByName) {
  TTestTempDir dir("vxdisplay");
  const TFileDescriptor socket = vxTest::BindLocalSocket(dir.File("wayland-7"), true);
  {
    TDisplayEnv env(std::nullopt, std::nullopt, dir.File("wayland-7"));
    const TDisplayCheck check = vxDisplay::CheckDisplay();
    EXPECT_TRUE(check.Usable) << Reason(check);
    EXPECT_EQ(check.Platform, "wayland");
  }
  {
    vxTest::TScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string());
    TDisplayEnv env(std::nullopt, std::nullopt, "wayland-7");
    EXPECT_TRUE(vxDisplay::CheckDisplay().Usable);
  }
  // A reachable Wayland socket serves when the X display does not answer.
  TDisplayEnv env(std::nullopt, "nonsense", dir.File("wayland-7"));
  EXPECT_EQ(vxDisplay::CheckDisplay().Platform, "wayland");
}

TEST(Display, NamesThatLeadNowhere) {
  TTestTempDir dir("vxdisplay");
  vxTest::TScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string());
  TDisplayEnv env(std::nullopt, "nonsense", "wayland-0");
  const TDisplayCheck check = vxDisplay::CheckDisplay();
  EXPECT_FALSE(check.Usable);
  EXPECT_EQ(Reason(check),
            "no display: the X display \"nonsense\" and the Wayland display \"wayland-0\" cannot be reached");
}

// A display on a host whose name server never answers: the check ends
// within its two seconds, the name's lookup included (the resolver alone
// would wait four). In namespaces of its own; skipped without root.
TEST(Display, ANameServerThatNeverAnswersHoldsTheCheckNoLongerThanItsTimeOut) {
  const vxTest::TChildOutput output = vxTest::WithSilentNameServer(4, [] {
    TDisplayEnv env(std::nullopt, "vx-stumm.test:0", std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    const TDisplayCheck check = vxDisplay::CheckDisplay();
    // Far above what a loaded machine adds to the two seconds, below the
    // resolver's four.
    const bool inTime = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3500);
    return Reason(check) + (inTime ? "" : " (late)");
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.Text, "no display: the X display \"vx-stumm.test:0\" cannot be reached");
}

// A display on a host whose first address (IPv6, sorted first) never
// answers: the check reaches the second long before its two seconds end. A
// name server and a silent address of the test's own.
TEST(Display, AHostWhoseFirstAddressNeverAnswersIsReachedByTheNext) {
  const vxTest::TChildOutput output = vxTest::WithNameServer(
      {{"x.vx.test", AF_INET6, "::1"}, {"x.vx.test", AF_INET, "127.0.0.1"}}, []() -> std::string {
        TXListener listener;
        if (listener.Number < 0) return "no listener";
        const vxTest::TSilentListener silent("::1", static_cast<uint16_t>(6000 + listener.Number));
        if (!silent.Valid()) return "skip";
        TDisplayEnv env(std::nullopt, "x.vx.test:" + std::to_string(listener.Number), std::nullopt);
        const auto start = std::chrono::steady_clock::now();
        const TDisplayCheck check = vxDisplay::CheckDisplay();
        // A quarter of a second for the silent address; far above what a
        // loaded machine adds to it, below the two seconds.
        const bool inTime = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500);
        return (check.Usable ? "usable" : Reason(check)) + (inTime ? "" : " (late)");
      });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces or no IPv6 loopback address for the test";
  EXPECT_EQ(output.Text, "usable");
}

// A local X display or Wayland compositor that takes no connections (a
// stopped server's queue fills): the check gives up within its two seconds
// instead of waiting for the server.
TEST(Display, ALocalServerThatTakesNoConnectionsHoldsTheCheckNoLongerThanItsTimeOut) {
  const vxTest::TUnservedDisplay unserved;
  TTestTempDir dir("vxdisplay");
  struct TCase {
    std::string Name;
    std::optional<std::string> X, Wayland;
    std::string SocketName;
    bool Abstract;
  };
  const TCase cases[] = {
      {"X", unserved.Display(), std::nullopt, "/tmp/.X11-unix/X" + unserved.Display().substr(1), true},
      {"Wayland", std::nullopt, dir.File("wayland-3"), dir.File("wayland-3"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFullLocalListener listener(c.SocketName, c.Abstract);
    ASSERT_TRUE(listener.Full());
    TDisplayEnv env(std::nullopt, c.X, c.Wayland);
    const auto start = std::chrono::steady_clock::now();
    auto check = std::async(std::launch::async, [] { return vxDisplay::CheckDisplay(); });
    // Far above what a loaded machine adds to the two seconds.
    const bool inTime = check.wait_until(start + std::chrono::milliseconds(3500)) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "held beyond its two seconds";
    if (!inTime) listener.Drain();  // lets it end
    EXPECT_FALSE(check.get().Usable);
  }
}
