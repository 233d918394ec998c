// The display names and toolkit platforms the desktop operations and the
// configuration dialog start on, against real servers: X displays of their
// own (Xvfb on the local socket and TCP, one only on TCP) whose names are
// compared with libxcb's and Xlib's own connections, listeners that take a
// connection and never answer, a silent name server, local servers that
// take no connections, Wayland sockets; and, in processes of their own, the
// message box, the credentials dialog and the window calls under names and
// platforms that cannot start, which must fail with a text and never end
// the process, a display gone right after the check and a platform plugin
// that cannot be used among them, platforms given with options and an X
// screen of 8 bits; authority files that are no regular files or too large.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/platform/vxLocalConnect.h"
#include "desktop/platform/vxToolkitPlatform.h"
#include "desktop/platform/vxXcbConnection.h"
#include "desktop/platform/vxXDisplayName.h"
#include "platform/base/vxFileDescriptor.h"
#include "support/vxChildProcess.h"
#include "support/vxHostNamespace.h"
#include "support/vxLocalSocket.h"
#include "support/vxRunProgram.h"
#include "support/vxScopedEnv.h"
#include "support/vxSilentListener.h"
#include "support/vxTestTempDir.h"
#include "support/vxXvfb.h"
#include "desktop/vxXlibDisplay.h"

namespace {

using std::chrono::milliseconds;

// The variables that choose a display and a platform; the others removed.
struct TDisplayEnv {
  vxTest::TScopedEnv Platform, X, Wayland, Session;
  TDisplayEnv(std::optional<std::string> QtPlatform, std::optional<std::string> Display,
              std::optional<std::string> WaylandDisplay = std::nullopt)
      : Platform("QT_QPA_PLATFORM", QtPlatform),
        X("DISPLAY", Display),
        Wayland("WAYLAND_DISPLAY", WaylandDisplay),
        Session("XDG_SESSION_TYPE", std::nullopt) {}
};

// A TCP listener on the loopback address of Family at the port of some X
// display number that takes connections and never answers them; Number is
// -1 when none could be had.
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
      if (::bind(s.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(s.Get(), 64) == 0) {
        Socket = std::move(s);
        Number = n;
      }
    }
  }
};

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

// libxcb's own connection for Display: whether it connects and the screen
// it names exists.
bool XcbConnects(const std::string& Display) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(Display.c_str(), &screen);
  const bool connected = xcb_connection_has_error(connection) == 0 && screen >= 0 &&
                         screen < xcb_setup_roots_length(xcb_get_setup(connection));
  xcb_disconnect(connection);
  return connected;
}

// The number of an X display name such as ":5".
std::string NumberOf(const std::string& Display) { return Display.substr(1); }

// The local socket name of display Number in the abstract name space, bound
// and never listening, so that no X server started meanwhile (by tests
// running side by side) serves the number's local socket and a connection
// to it is refused; not valid when another holds the name.
TFileDescriptor HoldLocalDisplaySocket(const std::string& Number) {
  const std::string name = "/tmp/.X11-unix/X" + Number;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  TFileDescriptor held(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (held.Valid() && bind(held.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) held = TFileDescriptor();
  return held;
}

// A display at the number of an unserved one (its lock held, so that no
// server takes the number) that passes its first connection on to a real
// server's local socket and closes every later one as it comes: a display
// that goes away right after the check, before the toolkit connects.
class TDisplayGoneAfterTheCheck {
 public:
  explicit TDisplayGoneAfterTheCheck(const std::string& ServerNumber) : FServerNumber(ServerNumber) {
    const std::string name = "/tmp/.X11-unix/X" + NumberOf(FNumber.Display());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    FListener.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (bind(FListener.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(FListener.Get(), 16) != 0) {
      FListener = TFileDescriptor();
      return;
    }
    FThread = std::thread([this] { Serve(); });
  }
  ~TDisplayGoneAfterTheCheck() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }
  bool Listening() const { return FListener.Valid(); }
  const std::string& Display() const { return FNumber.Display(); }

 private:
  void Serve() {
    TFileDescriptor client, server;
    while (!FStop) {
      pollfd waits[3] = {{FListener.Get(), POLLIN, 0}, {client.Get(), POLLIN, 0}, {server.Get(), POLLIN, 0}};
      if (poll(waits, 3, 50) <= 0) continue;
      if (waits[0].revents != 0) {
        TFileDescriptor taken(accept4(FListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (taken.Valid() && !FFirstTaken) {
          FFirstTaken = true;
          server = vxLocalConnect::Before("/tmp/.X11-unix/X" + FServerNumber, true,
                                          std::chrono::steady_clock::now() + milliseconds(2000));
          client = std::move(taken);
        }
      }
      if (!Pass(waits[1], client, server) || !Pass(waits[2], server, client)) {
        client = TFileDescriptor();
        server = TFileDescriptor();
      }
    }
  }
  // Passes what From has for To; false once either side is gone.
  static bool Pass(const pollfd& Wait, TFileDescriptor& From, TFileDescriptor& To) {
    if (!From.Valid() || Wait.revents == 0) return true;
    char buffer[65536];
    const ssize_t got = read(From.Get(), buffer, sizeof buffer);
    return got > 0 && To.Valid() && write(To.Get(), buffer, static_cast<size_t>(got)) == got;
  }

  const std::string FServerNumber;
  vxTest::TUnservedDisplay FNumber;
  TFileDescriptor FListener;
  bool FFirstTaken = false;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace

// Names of one display read as libxcb reads them: where each leads, and
// that the X connection, the toolkit's check, libxcb and Xlib agree on
// whether it opens. On a server of one screen that listens on its local
// socket and on TCP, and on one that listens on TCP only (a name without
// host then reaches it over TCP, as libxcb does).
TEST(DisplayNames, EachOpensWhereLibxcbAndXlibOpenIt) {
  vxTest::TXvfbServer both(320, 240, 24, {"-listen", "tcp"});
  if (!both.Running()) GTEST_SKIP() << "no virtual X server: " << both.Failure();
  // A server without local socket picks its number by its TCP port alone,
  // and may take one whose local socket another server holds: those are
  // kept running so that the next one takes another number.
  // Its local socket name is held by the test from then on, so that no
  // server started by another test takes it while the cases run.
  std::vector<std::unique_ptr<vxTest::TXvfbServer>> tcpOnly;
  TFileDescriptor heldLocalSocket;
  for (int i = 0; i < 8 && !heldLocalSocket.Valid(); ++i) {
    tcpOnly.push_back(std::make_unique<vxTest::TXvfbServer>(
        320, 240, 24, std::vector<std::string>{"-listen", "tcp", "-nolisten", "unix", "-nolisten", "local"}));
    if (!tcpOnly.back()->Running()) GTEST_SKIP() << "no virtual X server on TCP alone: " << tcpOnly.back()->Failure();
    heldLocalSocket = HoldLocalDisplaySocket(NumberOf(tcpOnly.back()->Display()));
    if (heldLocalSocket.Valid() && XcbConnects("unix" + tcpOnly.back()->Display())) heldLocalSocket = TFileDescriptor();
  }
  if (!heldLocalSocket.Valid()) GTEST_SKIP() << "no display number without a local server";
  const std::string n = NumberOf(both.Display()), t = NumberOf(tcpOnly.back()->Display());
  const bool ipv6 = XcbConnects("[::1]:" + n);
  struct TCase {
    std::string Display;
    bool Opens;
  };
  std::vector<TCase> cases = {
      {":" + n, true},
      {"unix:" + n, true},
      {":" + n + ".0", true},
      {"unix/:" + n, true},
      {"unix/elsewhere.example:" + n, true},  // the protocol names the local socket
      {"127.0.0.1:" + n, true},
      {"localhost:" + n, true},
      {"tcp/127.0.0.1:" + n, true},
      {"inet/127.0.0.1:" + n, true},
      {":+" + n, true},  // as libxcb reads a number
      {":" + t, true},   // its local socket missing, TCP to localhost
      {"unix:" + t, false},
      {"unix/:" + t, false},
      {"tcp/:" + n, false},
      {"inet/:" + n, false},
      {"foo/:" + n, false},
      {"UNIX/:" + n, false},
      {"host/unix:" + n, false},
      {"a/b/:" + n, false},
      {"/:" + n, false},
      {"foo/127.0.0.1:" + n, false},
      {":" + n + ".1", false},
      {":" + n + ".7", false},
      {":" + n + ".-1", false},
      {":" + n + ".", false},
      {":" + n + "x", false},
      {"nonsense", false},
      {"[::1]", false},
  };
  if (ipv6) {
    cases.push_back({"[::1]:" + n, true});
    cases.push_back({"inet6/[::1]:" + n, true});
    cases.push_back({"::1:" + n, true});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Display);
    EXPECT_EQ(XcbConnects(c.Display), c.Opens);
    EXPECT_EQ(vxXlibDisplay::Opens(c.Display), c.Opens || c.Display == ":" + n + ".-1");  // Xlib takes a negative screen
    TDisplayEnv env(std::nullopt, c.Display);
    const vxXcb::TConnection connection;
    EXPECT_EQ(connection.Usable(), c.Opens) << connection.Failure();
    const vxToolkitPlatform::TChoice choice = vxToolkitPlatform::Choose();
    EXPECT_EQ(choice.Usable, c.Opens) << choice.Reason;
    if (c.Opens) {
      EXPECT_EQ(choice.Platform, "xcb");
      EXPECT_EQ(choice.Name, "xcb");
    } else {
      EXPECT_EQ(choice.Reason, connection.Failure());
    }
  }
  TDisplayEnv env(std::nullopt, ":" + n + ".1");
  EXPECT_EQ(vxToolkitPlatform::Choose().Reason, "the display ':" + n + ".1' has no such screen");
  TDisplayEnv other(std::nullopt, "foo/:" + n);
  EXPECT_EQ(vxToolkitPlatform::Choose().Reason, "the display 'foo/:" + n + "' cannot be opened");
}

// Where a name leads, as libxcb connects for it.
TEST(DisplayNames, RoutesAreLibxcbs) {
  struct TCase {
    std::string Display;
    bool Read;
    TXDisplayRoute Route;
    std::string Host;  // to look up, for TCP
    int Port;
  };
  const TCase cases[] = {
      {":0", true, TXDisplayRoute::LocalThenTcp, "localhost", 6000},
      {"unix:3", true, TXDisplayRoute::Local, "", 0},
      {"unix/host.example:3", true, TXDisplayRoute::Local, "", 0},
      {"host.example:7.2", true, TXDisplayRoute::Tcp, "host.example", 6007},
      {"tcp/host.example:7", true, TXDisplayRoute::Tcp, "host.example", 6007},
      {"inet6/[2001:db8::7]:1.1", true, TXDisplayRoute::Tcp, "2001:db8::7", 6001},
      {"[]:1", true, TXDisplayRoute::Tcp, "", 6001},
      {"::1:4", true, TXDisplayRoute::Tcp, "::1", 6004},
      {"localhost:60000", true, TXDisplayRoute::Tcp, "localhost", 464},  // 16 bits, as libxcb counts
      {"tcp/:1", true, TXDisplayRoute::Nowhere, "", 0},
      {"decnet/host:0", true, TXDisplayRoute::Nowhere, "", 0},
      {"", false, TXDisplayRoute::Nowhere, "", 0},
      {":", false, TXDisplayRoute::Nowhere, "", 0},
      {"host", false, TXDisplayRoute::Nowhere, "", 0},
      {":1.2.3", false, TXDisplayRoute::Nowhere, "", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Display);
    TXDisplayName name;
    ASSERT_EQ(vxXDisplayName::Read(c.Display, name), c.Read);
    if (!c.Read) continue;
    EXPECT_EQ(name.Route, c.Route);
    if (c.Route != TXDisplayRoute::Tcp && c.Route != TXDisplayRoute::LocalThenTcp) continue;
    const vxXDisplayName::TTcpTarget target = vxXDisplayName::TcpTarget(name);
    EXPECT_EQ(target.Host, c.Host);
    EXPECT_EQ(target.Port, c.Port);
  }
}

// The platforms Qt would try, each checked: an explicit choice (a list
// with fallbacks and options among them), X11 without a display, platforms
// whose plugin is not installed.
TEST(ToolkitPlatform, TheFirstPlatformThatCanStartIsChosen) {
  const vxTest::TUnservedDisplay unserved;
  const std::string cannotOpen = "the display '" + unserved.Display() + "' cannot be opened";
  const std::string noWayland = "the toolkit's platform plugin \"wayland\" is not installed";
  if (vxToolkitPlatform::PluginInstalled("wayland")) GTEST_SKIP() << "Qt's Wayland plugin is installed here";
  struct TCase {
    std::optional<std::string> QtPlatform, Display, Wayland;
    std::string Platform;  // empty: none can start
    std::string Reason;
  };
  const TCase cases[] = {
      {"offscreen", unserved.Display(), std::nullopt, "offscreen", ""},
      {"Minimal", std::nullopt, std::nullopt, "Minimal", ""},
      {"offscreen:", std::nullopt, std::nullopt, "offscreen:", ""},
      {"offscreen:fontconfig", std::nullopt, std::nullopt, "",
       "the toolkit's platform options \"fontconfig\" cannot be checked before it starts"},
      {"nosuch;offscreen:configfile=/x:fontconfig;minimal", std::nullopt, std::nullopt, "minimal",
       ""},
      {"nosuch;xcb;offscreen", unserved.Display(), std::nullopt, "offscreen", ""},
      {"xcb", std::nullopt, std::nullopt, "", "no display (DISPLAY is not set)"},
      {"xcb", unserved.Display(), std::nullopt, "", cannotOpen},
      {"wayland", std::nullopt, std::nullopt, "", noWayland},
      {"nosuchplatform", std::nullopt, std::nullopt, "",
       "the toolkit's platform plugin \"nosuchplatform\" is not installed"},
      {";", unserved.Display(), std::nullopt, "", "QT_QPA_PLATFORM names no platform"},
      {std::nullopt, std::nullopt, std::nullopt, "",
       "no display: none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set"},
      {std::nullopt, unserved.Display(), std::nullopt, "", cannotOpen},
      {std::nullopt, unserved.Display(), "wayland-0", "", noWayland + "; " + cannotOpen},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.QtPlatform.value_or("(unset)") + " " + c.Display.value_or("(unset)"));
    TDisplayEnv env(c.QtPlatform, c.Display, c.Wayland);
    const vxToolkitPlatform::TChoice choice = vxToolkitPlatform::Choose();
    EXPECT_EQ(choice.Usable, !c.Platform.empty());
    EXPECT_EQ(choice.Platform, c.Platform);
    EXPECT_EQ(choice.Reason, c.Reason);
  }
}

TEST(ToolkitPlatform, QtsOrderWithoutAnExplicitChoice) {
  const auto names = [] {
    std::string all;
    for (const vxToolkitPlatform::TCandidate& c : vxToolkitPlatform::Candidates()) all += c.Name + " ";
    return all;
  };
  {
    TDisplayEnv env(std::nullopt, ":0");
    EXPECT_EQ(names(), "xcb ");
  }
  {
    TDisplayEnv env(std::nullopt, ":0", "wayland-0");
    EXPECT_EQ(names(), "wayland xcb ");
  }
  {
    TDisplayEnv env(std::nullopt, std::nullopt);
    vxTest::TScopedEnv session("XDG_SESSION_TYPE", std::string("wayland"));
    EXPECT_EQ(names(), "wayland xcb ");
  }
  TDisplayEnv env("XCB:a=1;;:offscreen", ":0");
  EXPECT_EQ(names(), "xcb offscreen ");
}

TEST(ToolkitPlatform, WaylandSocketByPathAndByName) {
  TTestTempDir dir("vxdisplay");
  const TFileDescriptor socket = vxTest::BindLocalSocket(dir.File("wayland-7"), true);
  const auto answers = [] {
    std::string reason;
    const bool answered =
        vxToolkitPlatform::WaylandAnswers(std::chrono::steady_clock::now() + std::chrono::seconds(2), reason);
    return answered ? std::string("answers") : reason;
  };
  {
    TDisplayEnv env(std::nullopt, std::nullopt, dir.File("wayland-7"));
    EXPECT_EQ(answers(), "answers");
  }
  vxTest::TScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string());
  {
    TDisplayEnv env(std::nullopt, std::nullopt, "wayland-7");
    EXPECT_EQ(answers(), "answers");
  }
  TDisplayEnv env(std::nullopt, std::nullopt, "wayland-0");
  EXPECT_EQ(answers(), "the Wayland display \"wayland-0\" cannot be reached");
}

// A display that takes the connection and never answers the set-up, at an
// IPv4 and an IPv6 address: the check gives up within its time.
TEST(ToolkitPlatform, ADisplayThatNeverAnswersHoldsTheCheckNoLongerThanItsTimeOut) {
  for (const int family : {AF_INET, AF_INET6}) {
    TXListener listener(family);
    if (listener.Number < 0) continue;  // no IPv6 loopback address here
    const std::string display =
        (family == AF_INET6 ? "[::1]:" : "127.0.0.1:") + std::to_string(listener.Number);
    SCOPED_TRACE(display);
    TDisplayEnv env(std::nullopt, display);
    const auto start = std::chrono::steady_clock::now();
    const vxToolkitPlatform::TChoice choice = vxToolkitPlatform::Choose(milliseconds(1000));
    // Far above what a loaded machine adds to the second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
    EXPECT_FALSE(choice.Usable);
    EXPECT_EQ(choice.Reason, "the display did not answer in time");
  }
}

// A display on a host whose name server never answers: the check ends
// within its time, the name's lookup included (the resolver alone would
// wait four seconds). In namespaces of its own; skipped without root.
TEST(ToolkitPlatform, ANameServerThatNeverAnswersHoldsTheCheckNoLongerThanItsTimeOut) {
  const vxTest::TChildOutput output = vxTest::WithSilentNameServer(4, [] {
    TDisplayEnv env(std::nullopt, "vx-stumm.test:0");
    const auto start = std::chrono::steady_clock::now();
    const vxToolkitPlatform::TChoice choice = vxToolkitPlatform::Choose(milliseconds(2000));
    const bool inTime = std::chrono::steady_clock::now() - start < milliseconds(3500);
    return choice.Reason + (inTime ? "" : " (late)");
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.Text, "the display's host name was not found in time");
}

// A display on a host whose first address (IPv6, sorted first) never
// answers: the check reaches the second, a real X server's, long before its
// time ends. A name server and a silent address of the test's own.
TEST(ToolkitPlatform, AHostWhoseFirstAddressNeverAnswersIsReachedByTheNext) {
  const vxTest::TChildOutput output = vxTest::WithNameServer(
      {{"x.vx.test", AF_INET6, "::1"}, {"x.vx.test", AF_INET, "127.0.0.1"}}, []() -> std::string {
        // The server on IPv4 alone; its port's IPv6 address stays silent.
        vxTest::TXvfbServer server(320, 240, 24, {"-listen", "inet"});
        if (!server.Running()) return "skip: " + server.Failure();
        const std::string number = NumberOf(server.Display());
        const vxTest::TSilentListener silent("::1", static_cast<uint16_t>(6000 + std::stoi(number)));
        if (!silent.Valid()) return "skip: no IPv6 loopback address";
        TDisplayEnv env(std::nullopt, "x.vx.test:" + number);
        const auto start = std::chrono::steady_clock::now();
        const vxToolkitPlatform::TChoice choice = vxToolkitPlatform::Choose(milliseconds(4000));
        const bool inTime = std::chrono::steady_clock::now() - start < milliseconds(2500);
        return (choice.Usable ? "usable" : choice.Reason) + (inTime ? "" : " (late)");
      });
  if (output.Text.rfind("skip", 0) == 0) GTEST_SKIP() << output.Text;
  EXPECT_EQ(output.Text, "usable");
}

// A local X display or Wayland compositor that takes no connections (a
// stopped server's queue fills): the check gives up within its time
// instead of waiting for the server.
TEST(ToolkitPlatform, ALocalServerThatTakesNoConnectionsHoldsTheCheckNoLongerThanItsTimeOut) {
  const vxTest::TUnservedDisplay unserved;
  TTestTempDir dir("vxdisplay");
  struct TCase {
    std::string Name;
    std::optional<std::string> X, Wayland;
    std::string SocketName;
    bool Abstract;
  };
  const TCase cases[] = {
      {"X", unserved.Display(), std::nullopt, "/tmp/.X11-unix/X" + NumberOf(unserved.Display()), true},
      {"Wayland", std::nullopt, dir.File("wayland-3"), dir.File("wayland-3"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFullLocalListener listener(c.SocketName, c.Abstract);
    ASSERT_TRUE(listener.Full());
    TDisplayEnv env(c.Wayland ? std::optional<std::string>("wayland") : std::nullopt, c.X, c.Wayland);
    const auto start = std::chrono::steady_clock::now();
    auto check = std::async(std::launch::async, [&] {
      std::string reason;
      if (c.Wayland) return vxToolkitPlatform::WaylandAnswers(start + milliseconds(2000), reason);
      return vxToolkitPlatform::Choose(milliseconds(2000)).Usable;
    });
    // Far above what a loaded machine adds to the two seconds.
    const bool inTime = check.wait_until(start + milliseconds(3500)) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "held beyond its two seconds";
    if (!inTime) listener.Drain();  // lets it end
    EXPECT_FALSE(check.get());
  }
}

// The authority file is what XAUTHORITY names: a file with the cookie of a
// server that asks for one lets the window calls' connection and the check
// in; a FIFO without a writer, an endless device and a file of 20 GB (a
// sparse one) give the connection no cookie (as a missing file) instead of
// blocking it in their open or read, and the check refuses them, as Qt's
// own connection would block there. In a child process whose alarm ends it
// should it block all the same.
TEST(ToolkitPlatform, AnAuthorityFileThatIsNoRegularFileOrTooLargeIsNotRead) {
  TTestTempDir dir("vxxauth");
  // One entry for any address and display number (family "wild").
  const auto field = [](const std::string& Text) {
    return std::string{static_cast<char>(Text.size() >> 8), static_cast<char>(Text.size() & 0xff)} + Text;
  };
  const std::string good = dir.File("good");
  {
    std::ofstream out(good, std::ios::binary);
    out << std::string("\xff\xff", 2) + field("") + field("") + field("MIT-MAGIC-COOKIE-1") + field("0123456789abcdef");
  }
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.File("huge");
  std::ofstream(huge, std::ios::binary).close();
  std::filesystem::resize_file(huge, 20ull << 30);
  vxTest::TXvfbServer server(320, 240, 24, {"-auth", good});
  if (!server.Running()) GTEST_SKIP() << "no virtual X server: " << server.Failure();
  const std::string refused = "the display '" + server.Display() + "' cannot be opened";
  const auto notRegular = [](const std::string& Path) {
    return "the X authority file \"" + Path + "\" is not a regular file";
  };
  const struct {
    std::string Authority, Connection, Check;
  } cases[] = {
      {good, "usable", "usable"},
      {dir.File("missing"), refused, refused},
      {dir.Path().string(), refused, refused},
      {fifo, refused, notRegular(fifo)},
      {"/dev/zero", refused, notRegular("/dev/zero")},
      {huge, refused, "the X authority file \"" + huge + "\" is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Authority);
    const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
      alarm(10);
      TDisplayEnv env(std::nullopt, server.Display());
      const vxTest::TScopedEnv authority("XAUTHORITY", c.Authority);
      const vxXcb::TConnection connection(milliseconds(2000));
      const vxToolkitPlatform::TChoice choice = vxToolkitPlatform::Choose(milliseconds(2000));
      return (connection.Usable() ? "usable" : connection.Failure()) + "\n" +
             (choice.Usable ? "usable" : choice.Reason);
    });
    EXPECT_EQ(output.ExitCode, 0) << "held until its alarm";
    EXPECT_EQ(output.Text, c.Connection + "\n" + c.Check);
  }
}

// The message box, the credentials dialog and the window calls, in a host
// of their own under each name and platform: where the toolkit cannot
// start they fail with a text and the host lives on; where it can, they
// work.
TEST(ToolkitPlatform, DesktopCallsFailWithATextAndTheHostLivesOn) {
  vxTest::TXvfbServer server(320, 240, 24, {"-listen", "tcp"});
  if (!server.Running()) GTEST_SKIP() << "no virtual X server: " << server.Failure();
  const std::string n = NumberOf(server.Display());
  TTestTempDir dir("vxdesktopcalls");
  struct TCase {
    std::optional<std::string> QtPlatform, Display;
    std::string Message;  // "shown", or the box's failure
  };
  const std::string noScreen = "Cannot show a message: the display ':" + n + ".1' has no such screen";
  const auto uncheckable = [](const std::string& Name) {
    return vxToolkitPlatform::PluginInstalled(Name)
               ? "the toolkit's platform \"" + Name +
                     "\" cannot be checked before it starts (only xcb, wayland, offscreen and minimal can)"
               : "the toolkit's platform plugin \"" + Name + "\" is not installed";
  };
  const TCase cases[] = {
      {std::nullopt, "foo/:" + n, "Cannot show a message: the display 'foo/:" + n + "' cannot be opened"},
      {std::nullopt, "tcp/:" + n, "Cannot show a message: the display 'tcp/:" + n + "' cannot be opened"},
      {std::nullopt, "/:" + n, "Cannot show a message: the display '/:" + n + "' cannot be opened"},
      {std::nullopt, ":" + n + ".1", noScreen},
      {"xcb", std::nullopt, "Cannot show a message: no display (DISPLAY is not set)"},
      {"wayland", std::nullopt, "Cannot show a message: the toolkit's platform plugin \"wayland\" is not installed"},
      {"nosuchplatform", std::nullopt,
       "Cannot show a message: the toolkit's platform plugin \"nosuchplatform\" is not installed"},
      // Installed or not, platforms whose start cannot be vouched for (they
      // end the process inside the toolkit without their device).
      {"eglfs", std::nullopt, "Cannot show a message: " + uncheckable("eglfs")},
      {"linuxfb", std::nullopt, "Cannot show a message: " + uncheckable("linuxfb")},
      {"minimalegl", std::nullopt, "Cannot show a message: " + uncheckable("minimalegl")},
      {"vkkhrdisplay", std::nullopt, "Cannot show a message: " + uncheckable("vkkhrdisplay")},
      {"vnc", std::nullopt, "Cannot show a message: " + uncheckable("vnc")},
      {"eglfs;xcb", ":" + n, "shown"},
      {std::nullopt, ":" + n, "shown"},
      {std::nullopt, "127.0.0.1:" + n, "shown"},
      {"nosuchplatform;xcb", "unix:" + n, "shown"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.QtPlatform.value_or("(unset)") + " " + c.Display.value_or("(unset)"));
    TDisplayEnv env(c.QtPlatform, c.Display);
    if (vxToolkitPlatform::PluginInstalled("wayland") && c.QtPlatform == "wayland") continue;
    const vxTest::TProgramResult run = vxTest::RunProgram({VX_DESKTOP_CALL_PEER, dir.Path().string()}, std::chrono::seconds(60), true);
    ASSERT_EQ(run.ExitStatus, 0) << run.Output << run.Errors;
    const bool shown = c.Message == "shown";
    EXPECT_EQ(run.Output, "message: " + c.Message + "\ncredentials: false\ntitle: \nshot: " +
                              (shown ? "true" : "false") + "\nclose: false " + (shown ? "ENOENT" : "EIO") + "\n");
  }
}

// A display that goes away between the check and the toolkit's own
// connection: the toolkit falls back on a platform without a device and is
// ended at once, the calls fail with a text and the host lives on (without
// the fallback the toolkit ends the process).
TEST(ToolkitPlatform, ADisplayGoneAfterTheCheckFailsTheCallWithAText) {
  vxTest::TXvfbServer server(320, 240, 24);
  if (!server.Running()) GTEST_SKIP() << "no virtual X server: " << server.Failure();
  const TDisplayGoneAfterTheCheck gone(NumberOf(server.Display()));
  ASSERT_TRUE(gone.Listening());
  TTestTempDir dir("vxdesktopcalls");
  TDisplayEnv env(std::nullopt, gone.Display());
  const vxTest::TProgramResult run =
      vxTest::RunProgram({VX_DESKTOP_CALL_PEER, dir.Path().string()}, std::chrono::seconds(60), true);
  ASSERT_EQ(run.ExitStatus, 0) << run.Output << run.Errors;
  // The later calls find the display gone at their own check.
  EXPECT_EQ(run.Output,
            "message: Cannot show a message: the toolkit's platform \"xcb\" did not start\ncredentials: false\n"
            "title: \nshot: false\nclose: false EIO\n");
}

// A platform plugin that is installed and cannot be used (it makes no
// platform), named by the platform list, with a Wayland socket that
// answers: the check passes, the toolkit's start fails, and the calls fail
// with a text while the host lives on.
TEST(ToolkitPlatform, APluginThatCannotBeUsedFailsTheCallWithAText) {
  TTestTempDir dir("vxbrokenplatform");
  const TFileDescriptor socket = vxTest::BindLocalSocket(dir.File("wayland-5"), true);
  TDisplayEnv env("wayland", std::nullopt, dir.File("wayland-5"));
  // Where Qt's own Wayland plugin is installed, the toolkit would go on to
  // it after the broken one, and wait on this socket.
  if (vxToolkitPlatform::PluginInstalled("wayland")) GTEST_SKIP() << "Qt's Wayland plugin is installed here";
  const vxTest::TScopedEnv plugins("QT_QPA_PLATFORM_PLUGIN_PATH", std::string(VX_BROKEN_PLATFORM_DIR));
  ASSERT_TRUE(vxToolkitPlatform::Choose().Usable) << vxToolkitPlatform::Choose().Reason;
  const vxTest::TProgramResult run =
      vxTest::RunProgram({VX_DESKTOP_CALL_PEER, dir.Path().string()}, std::chrono::seconds(60), true);
  ASSERT_EQ(run.ExitStatus, 0) << run.Output << run.Errors;
  const std::string failed = "the toolkit's platform \"wayland\" did not start";
  EXPECT_EQ(run.Output, "message: Cannot show a message: " + failed +
                            "\ncredentials: false\ntitle: \nshot: false\nclose: false EIO\n");
}

// Options of a platform are read by its plugin, which ends the process or
// waits for ever on a configuration file it cannot use (missing, not JSON,
// without screens, a FIFO without a writer, an endless device): a platform
// given with options is refused before the toolkit starts, and the host
// lives on.
TEST(ToolkitPlatform, PlatformOptionsAreRefusedUnread) {
  TTestTempDir dir("vxplatformoptions");
  const std::string notJson = dir.File("not.json"), noScreens = dir.File("noscreens.json"), fifo = dir.File("fifo");
  std::ofstream(notJson) << "not json";
  std::ofstream(noScreens) << R"({"screens": []})";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string options[] = {"configfile=/nonexistent", "configfile=" + notJson, "configfile=" + noScreens,
                                 "configfile=" + fifo, "configfile=/dev/zero", "fontconfig:freetype"};
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    TDisplayEnv env("offscreen:" + option, std::nullopt);
    const vxTest::TProgramResult run =
        vxTest::RunProgram({VX_DESKTOP_CALL_PEER, dir.Path().string()}, std::chrono::seconds(20), true);
    EXPECT_EQ(run.ExitStatus, 0) << run.Errors;
    EXPECT_EQ(run.Output, "message: Cannot show a message: the toolkit's platform options \"" + option +
                              "\" cannot be checked before it starts\ncredentials: false\ntitle: \nshot: false\n"
                              "close: false EIO\n");
  }
}

// An X screen of 8 bits (a colour map, PseudoColor) is refused with a text
// before the toolkit, which crashes drawing the credentials dialog there,
// is asked; one of 16 bits shows the dialogs.
TEST(ToolkitPlatform, AnXScreenOfFewerThan16BitsIsRefused) {
  TTestTempDir dir("vxdesktopcalls");
  for (const int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    vxTest::TXvfbServer server(64, 64, depth);
    if (!server.Running()) GTEST_SKIP() << "no virtual X server: " << server.Failure();
    TDisplayEnv env(std::nullopt, server.Display());
    const vxTest::TProgramResult run =
        vxTest::RunProgram({VX_DESKTOP_CALL_PEER, dir.Path().string()}, std::chrono::seconds(60), true);
    ASSERT_EQ(run.ExitStatus, 0) << run.Output << run.Errors;
    const std::string message =
        depth == 8 ? "Cannot show a message: the display '" + server.Display() +
                         "' has a screen of depth 8 (the toolkit needs 16 or more)"
                   : "shown";
    EXPECT_EQ(run.Output.substr(0, run.Output.find("\ntitle:")), "message: " + message + "\ncredentials: false");
  }
}
