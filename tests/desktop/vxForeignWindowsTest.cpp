// Tests of the desktop operations on other programs' windows: the
// foreground window named and shot, and applications asked to close by
// their window title, on the shared virtual display (no window manager)
// and on one of their own with a window manager; displays that stop
// answering, many windows, calls from other threads.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/vxToolsProcess.h"
#include "core/vxToolsSystem.h"
#include "desktop/platform/vxGuiApplication.h"
#include "desktop/platform/vxX11Windows.h"
#include "desktop/vxDesktopStartup.h"
#include "desktop/vxForeignWindows.h"
#include "desktop/vxPixels.h"
#include "desktop/vxToolsDesktop.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxFileDescriptor.h"
#include "support/vxChildProcess.h"
#include "support/vxHostNamespace.h"
#include "support/vxScopedEnv.h"
#include "support/vxStartedThread.h"
#include "support/vxTestTempDir.h"
#include "support/vxXvfb.h"

namespace {

using namespace std::chrono_literals;
using vxTest::Near;
using vxTest::TTestDisplay;
using vxTest::TWindowPeer;

// A bound for calls that must not hang, far above their own five seconds.
constexpr auto CallBound = 30s;

// The process id of the X server of Display (":n"), from the credentials
// of a connection to its local socket; -1 when it cannot be had.
pid_t ServerPid(const std::string& Display) {
  const std::string path = "/tmp/.X11-unix/X" + Display.substr(1);
  for (const size_t offset : {size_t{1}, size_t{0}}) {  // abstract, then on disk
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known =
        connect(fd, reinterpret_cast<const sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size())) == 0 &&
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    close(fd);
    if (known) return peer.pid;
  }
  return -1;
}

// Runs Call on a thread of its own; its result when it returns within
// CallBound, else nullopt (after OnHang, which is to make it return).
template <class Call>
auto ReturnsInTime(Call Work, std::function<void()> OnHang = [] {})
    -> std::optional<decltype(Work())> {
  std::future<decltype(Work())> running = std::async(std::launch::async, Work);
  if (running.wait_for(CallBound) != std::future_status::ready) {
    OnHang();
    running.wait();
    return std::nullopt;
  }
  return running.get();
}

class ForeignWindows : public testing::Test {
 protected:
  void SetUp() override {
    const vxTest::TXvfbServer* shared = vxTest::SharedXvfb();
    if (!shared) GTEST_SKIP() << "no display: Xvfb could not start (" << vxTest::SharedXvfbFailure() << ")";
    FDisplay = shared->Display();
    // The application lives on the shared display, whatever display a test
    // looks at later.
    std::string reason;
    ASSERT_TRUE(vxGuiApplication::Acquire(reason)) << reason;
    vxDesktopStartup::Initialize();
  }
  void TearDown() override { vxDesktopStartup::Finalize(); }

  QImage ShotOfTheForegroundWindow() {
    const ustring file = FDir.WideFile("shot.jpg");
    if (!TvxTools::TakeScreenShot(file, true, 95)) return {};
    return QImage(QString::fromStdU16String(file));
  }

  std::string FDisplay;
  TTestTempDir FDir{"vxforeign"};
};

TEST_F(ForeignWindows, TheForegroundWindowOfAnotherProgramIsNamedAndShot) {
  struct Case {
    std::vector<std::string> Args;
    ustring Title;
    QSize Size;
    QColor Colour;  // at the lower right corner
  };
  const Case cases[] = {
      // _NET_WM_NAME before WM_NAME.
      {{"--focus", "--net-wm-name", "Fremdes Fenster \u2013 M\u00E4rz \u20AC", "--wm-name", "Fremdes Fenster",
        "--colour", "30C060", "--geometry", "320x200+150+120"},
       u"Fremdes Fenster \u2013 M\u00E4rz \u20AC", QSize(320, 200), QColor(0x30, 0xC0, 0x60)},
      // WM_NAME alone, in Latin-1.
      {{"--focus", "--wm-name", "Gr\u00FC\u00DFe", "--colour", "C03030", "--geometry", "240x160+400+300"},
       u"Gr\u00FC\u00DFe", QSize(240, 160), QColor(0xC0, 0x30, 0x30)},
      // The focus on a window inside: its top-level window is the
      // foreground one.
      {{"--focus-child", "--net-wm-name", "Innen", "--colour", "3030C0", "--geometry", "200x150+10+10"},
       u"Innen", QSize(200, 150), QColor(0x30, 0x30, 0xC0)},
      // Partly off the screen (1024 x 768): shot as far as it is on it.
      {{"--focus", "--net-wm-name", "Am Rand", "--colour", "60C0C0", "--geometry", "200x100+950+700"},
       u"Am Rand", QSize(74, 68), QColor(0x60, 0xC0, 0xC0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Title));
    TWindowPeer peer(FDisplay, c.Args);
    ASSERT_TRUE(peer.Ready()) << peer.Output();
    EXPECT_EQ(TvxTools::GetActiveWindowTitle(), c.Title);
    const QImage shot = ShotOfTheForegroundWindow();
    EXPECT_EQ(shot.size(), c.Size);
    EXPECT_TRUE(Near(shot.pixel(c.Size.width() - 5, c.Size.height() - 5), c.Colour));
  }
  // Their windows are gone: the focus went back to the root window, so
  // nothing is in the foreground and the shot is of the screen.
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"");
  EXPECT_EQ(ShotOfTheForegroundWindow().size(), QGuiApplication::primaryScreen()->size());
}

TEST_F(ForeignWindows, AnApplicationAskedToCloseByItsTitleEnds) {
  TWindowPeer peer(FDisplay, {"--net-wm-name", "Bericht \u00FCber M\u00E4rz"});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  // Only the exact title names it.
  for (const ustring& other : {ustring(u"Bericht"), ustring(u"BERICHT \u00DCBER M\u00C4RZ"),
                               ustring(u"Bericht \u00FCber M\u00E4rz "), ustring(u"")})
    EXPECT_FALSE(TvxTools::RemoteCloseApplication(other)) << WideToUtf8(other);
  EXPECT_EQ(peer.WaitForExit(0ms), std::nullopt);
  EXPECT_TRUE(TvxTools::RemoteCloseApplication(u"Bericht \u00FCber M\u00E4rz"));
  EXPECT_EQ(peer.WaitForExit(5s), 0) << peer.Output();  // it took WM_DELETE_WINDOW
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"Bericht \u00FCber M\u00E4rz"));
  EXPECT_EQ(TvxTools::GetLastErrorMessage(), u"No such file or directory");  // no such window
}

TEST_F(ForeignWindows, OfTwoWindowsWithTheTitleTheTopMostIsAskedFirst) {
  TWindowPeer lower(FDisplay, {"--wm-name", "Zwilling"});
  ASSERT_TRUE(lower.Ready()) << lower.Output();
  TWindowPeer upper(FDisplay, {"--wm-name", "Zwilling"});  // made later: on top
  ASSERT_TRUE(upper.Ready()) << upper.Output();
  EXPECT_TRUE(TvxTools::RemoteCloseApplication(u"Zwilling"));
  EXPECT_EQ(upper.WaitForExit(5s), 0);
  EXPECT_EQ(lower.WaitForExit(0ms), std::nullopt);
  EXPECT_TRUE(TvxTools::RemoteCloseApplication(u"Zwilling"));
  EXPECT_EQ(lower.WaitForExit(5s), 0);
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"Zwilling"));
}

// A window that does not take WM_DELETE_WINDOW is left to the window
// manager: the request goes to the root window, where a window manager
// would take it (here the test listens there itself).
TEST_F(ForeignWindows, AWindowWithoutTheDeleteProtocolIsLeftToTheWindowManager) {
  TTestDisplay display(FDisplay);
  ASSERT_TRUE(display.Connected());
  display.SelectOnRoot(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  TWindowPeer peer(FDisplay, {"--no-delete", "--net-wm-name", "Ohne Protokoll"});
  const std::optional<xcb_window_t> window = peer.Ready();
  ASSERT_TRUE(window) << peer.Output();
  ASSERT_TRUE(TvxTools::RemoteCloseApplication(u"Ohne Protokoll"));
  const xcb_atom_t close = display.Atom("_NET_CLOSE_WINDOW");
  const auto asked = [&] {
    for (const xcb_client_message_event_t& m : display.ClientMessages())
      if (m.type == close) return true;
    return false;
  };
  ASSERT_TRUE(display.WaitUntil(asked));
  const xcb_client_message_event_t& message = display.ClientMessages().back();
  EXPECT_EQ(message.window, *window);
  EXPECT_EQ(message.format, 32);
  EXPECT_EQ(message.data.data32[0], uint32_t{XCB_CURRENT_TIME});
  EXPECT_EQ(message.data.data32[1], 2u);  // on the user's behalf
  EXPECT_EQ(peer.WaitForExit(0ms), std::nullopt);  // nothing acted on it
}

// Windows with one title come and go (each taking WM_DELETE_WINDOW): every
// True answer is a request that reached one of them, never one for a
// window already gone; every False answer is "no such window".
TEST_F(ForeignWindows, AWindowGoneBeforeItsRequestIsNotTakenAsClosed) {
  const ustring title = u"Kommen und Gehen";
  TWindowPeer peer(FDisplay, {"--net-wm-name", WideToUtf8(title), "--churn", "3000"});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  int sent = 0;
  std::set<ustring> errors;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!peer.WaitForExit(0ms) && std::chrono::steady_clock::now() < deadline) {
    if (TvxTools::RemoteCloseApplication(title))
      ++sent;
    else
      errors.insert(TvxTools::GetLastErrorMessage());
  }
  ASSERT_EQ(peer.WaitForExit(10s), 0) << peer.Output();
  EXPECT_NE(peer.Output().find("deleted " + std::to_string(sent) + "\n"), std::string::npos)
      << sent << " sent; " << peer.Output();
  EXPECT_GT(sent, 0);  // else the windows came and went too fast to show anything
  EXPECT_EQ(errors, std::set<ustring>{u"No such file or directory"});
}

// Screens of the depths X servers run with are shot in the colours they
// show: true colour by the visual's masks, 8-bit pseudo colour by the
// colormap, direct colour by each channel's map in the colormap.
TEST_F(ForeignWindows, ScreensOfEveryDepthAreShotInTheirColours) {
  struct TScreen {
    int Depth;
    bool DirectColour;
  };
  for (const auto& [depth, directColour] :
       {TScreen{8, false}, TScreen{15, false}, TScreen{16, false}, TScreen{24, false}, TScreen{30, false},
        TScreen{8, true}, TScreen{16, true}, TScreen{24, true}}) {
    SCOPED_TRACE(std::to_string(depth) + " bits" + (directColour ? ", direct colour" : ""));
    vxTest::TXvfbServer server(640, 480, depth,
                               directColour ? std::vector<std::string>{"-cc", "5"} : std::vector<std::string>{});
    ASSERT_TRUE(server.Running()) << server.Failure();
    TWindowPeer peer(server.Display(), {"--focus", "--net-wm-name", "Farbtiefe", "--colour", "30C060", "--geometry",
                                        "200x100+40+30"});
    ASSERT_TRUE(peer.Ready()) << peer.Output();
    vxTest::TScopedEnv display("DISPLAY", server.Display());
    const std::string screenFile = FDir.File("tiefe-" + std::to_string(depth) + ".jpg"),
                      windowFile = FDir.File("fenster-" + std::to_string(depth) + ".jpg");
    ASSERT_TRUE(TvxTools::TakeScreenShot(Utf8ToWide(screenFile), false, 95));
    ASSERT_TRUE(TvxTools::TakeScreenShot(Utf8ToWide(windowFile), true, 95));
    const QImage screen(QString::fromStdString(screenFile)), window(QString::fromStdString(windowFile));
    EXPECT_EQ(screen.size(), QSize(640, 480));
    EXPECT_TRUE(Near(screen.pixel(140, 80), QColor(0x30, 0xC0, 0x60)));
    EXPECT_TRUE(Near(screen.pixel(500, 400), QColor(0, 0, 0)));
    EXPECT_EQ(window.size(), QSize(200, 100));
    EXPECT_TRUE(Near(window.pixel(100, 50), QColor(0x30, 0xC0, 0x60)));
  }
}

// The focus is the server's, on whichever screen: a window of another
// screen than the one DISPLAY names is named, shot (in its own screen's
// colours) and asked to close by its title like one of the default
// screen.
TEST_F(ForeignWindows, AWindowOfAnotherScreenIsNamedShotAndClosed) {
  vxTest::TXvfbServer server(1024, 768, 24, {"-screen", "1", "800x600x16"});
  ASSERT_TRUE(server.Running()) << server.Failure();
  TWindowPeer peer(server.Display() + ".1", {"--focus", "--net-wm-name", "Zweiter Schirm", "--colour", "30C060",
                                             "--geometry", "200x100+700+550"});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  vxTest::TScopedEnv display("DISPLAY", server.Display() + ".0");
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"Zweiter Schirm");
  // Partly off its screen (800 x 600): shot as far as it is on it.
  const QImage shot = ShotOfTheForegroundWindow();
  EXPECT_EQ(shot.size(), QSize(100, 50));
  EXPECT_TRUE(Near(shot.pixel(50, 25), QColor(0x30, 0xC0, 0x60)));
  EXPECT_TRUE(TvxTools::RemoteCloseApplication(u"Zweiter Schirm"));
  EXPECT_EQ(peer.WaitForExit(5s), 0) << peer.Output();
  // Nothing in the foreground: the shot is of the screen DISPLAY names.
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"");
  EXPECT_EQ(ShotOfTheForegroundWindow().size(), QSize(1024, 768));
}

// A display of the test's own with a window manager (evilwm), which puts a
// frame around each window, names the active one and acts on
// _NET_CLOSE_WINDOW.
class ManagedWindows : public ForeignWindows {
 protected:
  void SetUp() override {
    ForeignWindows::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FServer = std::make_unique<vxTest::TXvfbServer>();
    ASSERT_TRUE(FServer->Running()) << FServer->Failure();
    FManager = std::make_unique<vxTest::TWindowManager>(FServer->Display(), FrameWidth, "#ff00ff");
    if (!FManager->Running()) GTEST_SKIP() << "no window manager: " << FManager->Failure();
    FDisplay = FServer->Display();
    FDisplayEnv.emplace("DISPLAY", FDisplay);
  }
  void TearDown() override {
    FDisplayEnv.reset();
    FManager.reset();
    FServer.reset();
    ForeignWindows::TearDown();
  }

  static constexpr int FrameWidth = 6;
  std::unique_ptr<vxTest::TXvfbServer> FServer;
  std::unique_ptr<vxTest::TWindowManager> FManager;
  std::optional<vxTest::TScopedEnv> FDisplayEnv;
};

TEST_F(ManagedWindows, TheActiveWindowIsNamedAndShotWithItsFrame) {
  TTestDisplay display(FDisplay);
  ASSERT_TRUE(display.Connected());
  TWindowPeer peer(FDisplay, {"--focus", "--net-wm-name", "Verwaltet", "--colour", "2040E0", "--geometry",
                              "240x160+50+50"});
  const std::optional<xcb_window_t> window = peer.Ready();
  ASSERT_TRUE(window) << peer.Output();
  EXPECT_EQ(display.WindowProperty(display.Root(), display.Atom("_NET_ACTIVE_WINDOW")), *window);
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"Verwaltet");

  const auto frame = display.Area(*window, true);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Width, 240 + 2 * FrameWidth);
  EXPECT_EQ(frame->Height, 160 + 2 * FrameWidth);
  const QImage shot = ShotOfTheForegroundWindow();
  EXPECT_EQ(shot.size(), QSize(frame->Width, frame->Height));
  EXPECT_TRUE(Near(shot.pixel(1, 1), QColor(0xFF, 0x00, 0xFF)));  // the frame
  EXPECT_TRUE(Near(shot.pixel(shot.width() / 2, shot.height() / 2), QColor(0x20, 0x40, 0xE0)));
}

TEST_F(ManagedWindows, ApplicationsAreAskedToCloseInsideTheirFrames) {
  // One takes WM_DELETE_WINDOW and ends by itself; the window manager ends
  // the other, which does not, on _NET_CLOSE_WINDOW.
  TWindowPeer polite(FDisplay, {"--net-wm-name", "Mit Protokoll"});
  ASSERT_TRUE(polite.Ready()) << polite.Output();
  TWindowPeer deaf(FDisplay, {"--no-delete", "--net-wm-name", "Ohne Protokoll"});
  ASSERT_TRUE(deaf.Ready()) << deaf.Output();
  EXPECT_TRUE(TvxTools::RemoteCloseApplication(u"Mit Protokoll"));
  EXPECT_EQ(polite.WaitForExit(5s), 0) << polite.Output();
  EXPECT_TRUE(TvxTools::RemoteCloseApplication(u"Ohne Protokoll"));
  EXPECT_EQ(deaf.WaitForExit(5s), 3) << deaf.Output();  // its connection was closed
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"Ohne Protokoll"));
}

}  // namespace

namespace {

// With the X server stopped, every call on other programs' windows gives up
// within its time budget with a clear reason, and works again once the
// server goes on.
TEST_F(ForeignWindows, AStoppedDisplayHoldsNoCallForEver) {
  vxTest::TXvfbServer server;
  ASSERT_TRUE(server.Running()) << server.Failure();
  TWindowPeer peer(server.Display(), {"--focus", "--net-wm-name", "Angehalten"});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  const pid_t pid = ServerPid(server.Display());
  ASSERT_GT(pid, 0);
  vxTest::TScopedEnv display("DISPLAY", server.Display());
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  struct TResume {
    pid_t Pid;
    ~TResume() { kill(Pid, SIGCONT); }
  } resume{pid};
  const ustring shot = FDir.WideFile("angehalten.jpg"), screen = FDir.WideFile("bildschirm.jpg");
  // All at once, so the test waits for one budget, not one each.
  auto title = std::async(std::launch::async, [] { return TvxTools::GetActiveWindowTitle(); });
  auto windowShot = std::async(std::launch::async, [&] { return TvxTools::TakeScreenShot(shot, true, 90); });
  auto screenShot = std::async(std::launch::async, [&] { return TvxTools::TakeScreenShot(screen, false, 90); });
  auto closed = std::async(std::launch::async, [] {
    const bool sent = TvxTools::RemoteCloseApplication(u"Angehalten");
    return std::pair(sent, TvxTools::GetLastErrorMessage());
  });
  auto close = std::async(std::launch::async, [] {
    std::string reason;
    const vxX11Windows::TOutcome outcome = vxX11Windows::RequestClose(u"Angehalten", reason);
    return std::pair(outcome, reason);
  });
  auto foreground = std::async(std::launch::async, [] {
    ustring title;
    std::string reason;
    const vxX11Windows::TOutcome outcome = vxX11Windows::ForegroundTitle(title, reason);
    return std::pair(outcome, reason);
  });
  const auto deadline = std::chrono::steady_clock::now() + CallBound;
  bool allReturned = true;
  for (const std::future_status status : {title.wait_until(deadline), windowShot.wait_until(deadline),
                                          screenShot.wait_until(deadline), closed.wait_until(deadline),
                                          close.wait_until(deadline), foreground.wait_until(deadline)})
    allReturned &= status == std::future_status::ready;
  EXPECT_TRUE(allReturned);
  if (!allReturned) kill(pid, SIGCONT);  // lets them end
  EXPECT_EQ(title.get(), u"");
  EXPECT_FALSE(windowShot.get());
  EXPECT_FALSE(screenShot.get());
  EXPECT_EQ(closed.get(), std::pair(false, ustring(u"Connection timed out")));
  const auto [closeOutcome, closeReason] = close.get();
  EXPECT_EQ(closeOutcome, vxX11Windows::TOutcome::TimedOut);
  EXPECT_EQ(closeReason, "the display did not answer in time");
  const auto [titleOutcome, titleReason] = foreground.get();
  EXPECT_EQ(titleOutcome, vxX11Windows::TOutcome::TimedOut);
  EXPECT_EQ(titleReason, "the display did not answer in time");
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(shot)));
  EXPECT_FALSE(std::filesystem::exists(WideToUtf8(screen)));

  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_EQ(ReturnsInTime([] { return TvxTools::GetActiveWindowTitle(); }), u"Angehalten");
  EXPECT_EQ(ReturnsInTime([] { return TvxTools::RemoteCloseApplication(u"Angehalten"); }), true);
  EXPECT_EQ(peer.WaitForExit(5s), 0) << peer.Output();
}

// A title only in WM_NAME as compound text is read as X reads it and names
// the window to close.
TEST_F(ForeignWindows, AWindowTitledInCompoundTextIsNamedAndClosed) {
  struct Case {
    std::string Compound;  // hexadecimal
    ustring Title;
  };
  const Case cases[] = {
      // Japanese and Cyrillic beside ASCII.
      {"416b746520"                  // "Akte "
       "1b242942c6fccbdcb8ec20"      // JIS X 0208 in GR
       "1b2d4cbfe0d8d2d5e2",         // ISO 8859-5 in GR
       u"Akte \u65E5\u672C\u8A9E \u041F\u0440\u0438\u0432\u0435\u0442"},
      // A wave dash and a minus sign of JIS X 0208.
      {"61" "1b242942a1c1" "6220" "a1dd" "2063", u"a\u301Cb \u2212 c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.Title));
    TWindowPeer peer(FDisplay, {"--focus", "--compound-wm-name", c.Compound});
    ASSERT_TRUE(peer.Ready()) << peer.Output();
    EXPECT_EQ(TvxTools::GetActiveWindowTitle(), c.Title);
    EXPECT_TRUE(TvxTools::RemoteCloseApplication(c.Title));
    EXPECT_EQ(peer.WaitForExit(5s), 0) << peer.Output();
  }
}

// A title longer than what is read at first of many windows is read whole.
TEST_F(ForeignWindows, ALongTitleIsReadWhole) {
  std::string title = "Lang";
  while (title.size() < 6000) title += " \u00DCberlang";
  TWindowPeer peer(FDisplay, {"--focus", "--net-wm-name", title});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), Utf8ToWide(title));
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(Utf8ToWide(title.substr(0, title.size() - 1))));
  EXPECT_TRUE(TvxTools::RemoteCloseApplication(Utf8ToWide(title)));
  EXPECT_EQ(peer.WaitForExit(5s), 0) << peer.Output();
}

// A title longer than what is read of a window's property at most (4 MiB)
// is not read at all rather than cut: its first 4 MiB name no window.
TEST_F(ForeignWindows, ATitleBeyondWhatIsReadIsNotCut) {
  const std::string part = "Zu lang ";
  constexpr size_t Read = 4u << 20;
  TWindowPeer peer(FDisplay, {"--focus", "--net-wm-name", part, "--repeat-net-wm-name",
                              std::to_string(Read / part.size() + 1)});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  std::string cut;
  while (cut.size() < Read) cut += part;
  EXPECT_EQ(TvxTools::GetActiveWindowTitle(), u"");
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(Utf8ToWide(cut)));
  EXPECT_EQ(peer.WaitForExit(0ms), std::nullopt);
}

// On X11 the screen shots and the foreground window's title need no thread
// of the Qt application.
TEST_F(ForeignWindows, ShotsAndTheTitleWorkFromAnotherThread) {
  TWindowPeer peer(FDisplay, {"--focus", "--net-wm-name", "Nebenl\u00E4ufig", "--colour", "C0C030", "--geometry",
                              "220x140+30+40"});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  const ustring window = FDir.WideFile("fenster.jpg"), screen = FDir.WideFile("schirm.jpg");
  const auto results = ReturnsInTime([&] {
    return std::tuple(TvxTools::TakeScreenShot(window, true, 90), TvxTools::TakeScreenShot(screen, false, 90),
                      TvxTools::GetActiveWindowTitle());
  });
  ASSERT_TRUE(results);
  const auto& [windowShot, screenShot, title] = *results;
  EXPECT_TRUE(windowShot);
  EXPECT_TRUE(screenShot);
  EXPECT_EQ(title, u"Nebenl\u00E4ufig");
  const QImage windowImage(QString::fromStdU16String(window));
  EXPECT_EQ(windowImage.size(), QSize(220, 140));
  EXPECT_TRUE(Near(windowImage.pixel(110, 70), QColor(0xC0, 0xC0, 0x30)));
  EXPECT_EQ(QImage(QString::fromStdU16String(screen)).size(), QGuiApplication::primaryScreen()->size());
}

// Far more top-level windows than can be asked one after the other within
// the time budget: the one with the title, below all of them, is still
// found.
TEST_F(ForeignWindows, AWindowBelowManyOthersIsFoundByItsTitle) {
  TWindowPeer peer(FDisplay, {"--net-wm-name", "Ganz unten", "--windows-above", "50000"});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  // With too little time the search ends without an answer, not with "no
  // such window".
  std::string reason;
  EXPECT_EQ(vxX11Windows::RequestClose(u"Ganz unten", reason, 30ms), vxX11Windows::TOutcome::TimedOut);
  EXPECT_TRUE(reason.starts_with("the display did not answer in time")) << reason;
  EXPECT_EQ(peer.WaitForExit(0ms), std::nullopt);
  EXPECT_EQ(ReturnsInTime([] { return TvxTools::RemoteCloseApplication(u"Ganz unten"); }), true);
  EXPECT_EQ(peer.WaitForExit(5s), 0) << peer.Output();
}

// A deadline that comes while requests are being written: the connection's
// socket, shut down under the write, raises no SIGPIPE, whose default ends
// the host's whole process. Searches among 50,000 windows that run out of
// time at every stage, in a child process whose end the test sees.
TEST_F(ForeignWindows, ADeadlineWhileRequestsAreWrittenLeavesTheProcessAlive) {
  TWindowPeer peer(FDisplay, {"--net-wm-name", "Darunter", "--windows-above", "50000"});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  const vxTest::TChildOutput output = vxTest::RunInChildForText([] {
    for (int budget = 1; budget <= 60; ++budget) {
      std::string reason;
      vxX11Windows::RequestClose(u"Nirgends", reason, std::chrono::milliseconds(budget));
    }
    return std::string("alive");
  });
  EXPECT_EQ(output.ExitCode, 0) << "128 + 13: ended by SIGPIPE";
  EXPECT_EQ(output.Text, "alive");
}

}  // namespace

namespace {

// A call on other programs' windows with a budget of its own: its outcome
// and reason.
using TBudgetedCall = std::function<std::pair<vxX11Windows::TOutcome, std::string>(std::chrono::milliseconds)>;

struct TNamedCall {
  std::string Name;
  TBudgetedCall Call;
};

// The X server of a display, stopped (SIGSTOP) until Resume or the end of
// the object.
class TStoppableServer {
 public:
  explicit TStoppableServer(pid_t Pid) : FPid(Pid) {}
  ~TStoppableServer() { Resume(); }
  TStoppableServer(const TStoppableServer&) = delete;
  TStoppableServer& operator=(const TStoppableServer&) = delete;
  bool Stop() { return kill(FPid, SIGSTOP) == 0; }
  void Resume() { kill(FPid, SIGCONT); }

 private:
  pid_t FPid;
};

// The moment the server stops and how far into itself each call is then
// (Into[i]: call i starts that long before the moment).
struct TStops {
  std::chrono::steady_clock::time_point Moment;
  std::vector<std::chrono::microseconds> Into;
  std::string Trace;
  std::chrono::steady_clock::time_point StartOf(size_t Call) const { return Moment - Into[Call]; }
};

// Work run on a thread of its own from the moment At.
template <class Work>
auto StartAt(std::chrono::steady_clock::time_point At, Work work) {
  return std::async(std::launch::async, [At, work] {
    std::this_thread::sleep_until(At);
    return work();
  });
}

// The seed of the random stops: VX_TEST_SEED when set, else a fresh one;
// printed and recorded with the test, so that a run can be repeated.
uint32_t StopSeed() {
  const char* given = std::getenv("VX_TEST_SEED");
  const uint32_t seed =
      given != nullptr ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::cout << "seed of the stops: " << seed << " (VX_TEST_SEED)\n";
  testing::Test::RecordProperty("seed", std::to_string(seed));
  return seed;
}

// With the X server stopped at random moments inside the calls (while a
// large reply is on its way among them: a whole screen, a title of 4 MB,
// the titles of 50,000 windows), every call gives up within its budget
// with a clear reason, and a failed shot leaves no file; once the server
// goes on, every call works. The seed is printed; VX_TEST_SEED repeats a
// run.
TEST_F(ForeignWindows, AServerStoppedAtAnyMomentHoldsNoCallBeyondItsBudget) {
  const uint32_t seed = StopSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  vxTest::TXvfbServer server(1600, 1000);  // a shot of the screen is a reply of 6 MB
  ASSERT_TRUE(server.Running()) << server.Failure();
  const std::string part = "Stau ";
  constexpr int Repeats = 800'000;  // 4 MB
  TWindowPeer peer(server.Display(), {"--focus", "--no-delete", "--net-wm-name", part, "--repeat-net-wm-name",
                                      std::to_string(Repeats), "--windows-above", "50000"});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  std::string titleText;
  for (int i = 0; i < Repeats; ++i) titleText += part;
  const ustring title = Utf8ToWide(titleText);
  const pid_t pid = ServerPid(server.Display());
  ASSERT_GT(pid, 0);
  vxTest::TScopedEnv display("DISPLAY", server.Display());

  using vxX11Windows::TOutcome;
  const TNamedCall calls[] = {
      {"the screen's shot",
       [](std::chrono::milliseconds Budget) {
         vxX11Windows::TRgbImage image;
         std::string reason;
         return std::pair(vxX11Windows::ScreenImage(image, reason, Budget), reason);
       }},
      {"the foreground window's shot",
       [](std::chrono::milliseconds Budget) {
         vxX11Windows::TRgbImage image;
         std::string reason;
         return std::pair(vxX11Windows::ForegroundFrameImage(image, reason, Budget), reason);
       }},
      {"the foreground window's title",
       [&](std::chrono::milliseconds Budget) {
         ustring read;
         std::string reason;
         const TOutcome outcome = vxX11Windows::ForegroundTitle(read, reason, Budget);
         if (outcome == TOutcome::Done && read != title) reason = "a title of " + std::to_string(read.size());
         return std::pair(outcome, reason);
       }},
      {"the search for a title below 50,000 windows",
       [&](std::chrono::milliseconds Budget) {
         std::string reason;
         return std::pair(vxX11Windows::RequestClose(title, reason, Budget), reason);
       }},
  };
  // How long each takes on a display that answers (with time enough for a
  // loaded machine): the stops fall within that.
  std::vector<std::chrono::microseconds> durations;
  for (const TNamedCall& call : calls) {
    const auto start = std::chrono::steady_clock::now();
    const auto [outcome, reason] = call.Call(CallBound);
    ASSERT_EQ(outcome, TOutcome::Done) << call.Name << ": " << reason;
    ASSERT_EQ(reason, "") << call.Name;
    durations.push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
  }
  // One stop falls at a random moment inside each call: each starts that
  // far into itself before the stop.
  const auto stopsInside = [&] {
    TStops stops{std::chrono::steady_clock::now() + *std::max_element(durations.begin(), durations.end()) + 10ms, {}, {}};
    for (size_t i = 0; i < std::size(calls); ++i) {
      stops.Into.emplace_back(std::uniform_int_distribution<int64_t>(0, durations[i].count())(random));
      stops.Trace += calls[i].Name + " stopped " + std::to_string(stops.Into[i].count()) + " us in; ";
    }
    return stops;
  };

  // Far above what starting threads takes on a loaded machine; far below
  // what a call held until the server goes on would take.
  constexpr auto Margin = 3s;
  constexpr auto Budget = 1s;
  TStoppableServer stoppable(pid);
  for (int round = 0; round < 3; ++round) {
    const TStops stops = stopsInside();
    SCOPED_TRACE("round " + std::to_string(round) + ": " + stops.Trace);
    std::vector<std::future<std::pair<TOutcome, std::string>>> running;
    for (size_t i = 0; i < std::size(calls); ++i)
      running.push_back(StartAt(stops.StartOf(i), [&, i] { return calls[i].Call(Budget); }));
    std::this_thread::sleep_until(stops.Moment);
    ASSERT_TRUE(stoppable.Stop());
    for (size_t i = 0; i < running.size(); ++i) {
      const bool returned = running[i].wait_until(stops.StartOf(i) + Budget + Margin) == std::future_status::ready;
      EXPECT_TRUE(returned) << calls[i].Name << " held beyond its budget";
      if (!returned) stoppable.Resume();  // lets it end
      const auto [outcome, reason] = running[i].get();
      if (outcome == TOutcome::Done) {
        EXPECT_EQ(reason, "") << calls[i].Name;
      } else {
        EXPECT_EQ(outcome, TOutcome::TimedOut) << calls[i].Name << ": " << reason;
        EXPECT_TRUE(reason.starts_with("the display did not answer in time")) << calls[i].Name << ": " << reason;
      }
    }
    stoppable.Resume();
  }

  // The calls as a program makes them, with their five seconds.
  {
    const ustring screenFile = FDir.WideFile("stau-schirm.jpg"), windowFile = FDir.WideFile("stau-fenster.jpg");
    // In the order of the calls above, which do their work.
    const TStops stops = stopsInside();
    SCOPED_TRACE("the program's calls: " + stops.Trace);
    auto screenShot = StartAt(stops.StartOf(0), [&] { return TvxTools::TakeScreenShot(screenFile, false, 80); });
    auto windowShot = StartAt(stops.StartOf(1), [&] { return TvxTools::TakeScreenShot(windowFile, true, 80); });
    auto read = StartAt(stops.StartOf(2), [] { return TvxTools::GetActiveWindowTitle(); });
    auto closed = StartAt(stops.StartOf(3), [&] {
      const bool sent = TvxTools::RemoteCloseApplication(title);
      return std::pair(sent, TvxTools::GetLastErrorMessage());
    });
    std::this_thread::sleep_until(stops.Moment);
    ASSERT_TRUE(stoppable.Stop());
    bool allReturned = true;
    for (const std::future_status status :
         {screenShot.wait_until(stops.StartOf(0) + 5s + Margin), windowShot.wait_until(stops.StartOf(1) + 5s + Margin),
          read.wait_until(stops.StartOf(2) + 5s + Margin), closed.wait_until(stops.StartOf(3) + 5s + Margin)})
      allReturned &= status == std::future_status::ready;
    EXPECT_TRUE(allReturned);
    stoppable.Resume();
    for (const auto& [shot, file] : {std::pair(screenShot.get(), screenFile), std::pair(windowShot.get(), windowFile)})
      EXPECT_EQ(std::filesystem::exists(WideToUtf8(file)), shot) << WideToUtf8(file);
    const ustring readTitle = read.get();
    EXPECT_TRUE(readTitle.empty() || readTitle == title) << readTitle.size();
    const auto [sent, error] = closed.get();
    EXPECT_TRUE(sent || error == u"Connection timed out") << WideToUtf8(error);
  }

  // Going on, the display answers every call again (here too with time
  // enough for a loaded machine).
  for (const TNamedCall& call : calls) {
    const auto [outcome, reason] = call.Call(CallBound);
    EXPECT_EQ(outcome, TOutcome::Done) << call.Name << ": " << reason;
  }
  EXPECT_EQ(peer.WaitForExit(0ms), std::nullopt) << peer.Output();
}

// A host stopped (by a debugger, or the shell's job control) at any moment
// while it asks windows to close holds no other program on the display.
// The host, a child process, asks one window again and again, which nobody
// closes (no window manager acts on the request) and whose WM_PROTOCOLS,
// read at every request, is long (4 MiB). Another client keeps making round
// trips all the while; the host is stopped at random moments, and each
// time the test's own client makes a round trip while it stands still.
TEST_F(ForeignWindows, AHostStoppedWhileItClosesWindowsHoldsNoOtherProgram) {
  const uint32_t seed = StopSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  vxTest::TXvfbServer server;
  ASSERT_TRUE(server.Running()) << server.Failure();
  TWindowPeer peer(server.Display(),
                   {"--no-delete", "--net-wm-name", "Festgehalten", "--protocols-padding", std::to_string(1 << 20)});
  ASSERT_TRUE(peer.Ready()) << peer.Output();
  TTestDisplay display(server.Display()), other(server.Display());
  ASSERT_TRUE(display.Connected());
  ASSERT_TRUE(other.Connected());

  const pid_t host = vxTest::RunInChild([&] {
    setenv("DISPLAY", server.Display().c_str(), 1);
    const auto end = std::chrono::steady_clock::now() + 300s;  // never outlives the test for long
    while (std::chrono::steady_clock::now() < end) {
      std::string reason;
      if (vxX11Windows::RequestClose(u"Festgehalten", reason) != vxX11Windows::TOutcome::Done) return 1;
    }
    return 0;
  });
  ASSERT_GT(host, 0);
  struct TEndHost {
    pid_t Pid;
    ~TEndHost() {
      kill(Pid, SIGKILL);
      vxTest::WaitForChild(Pid);
    }
  } endHost{host};

  // Far above a round trip's few milliseconds on a loaded machine; far
  // below the time the host stays stopped when it holds the display.
  constexpr auto Bound = 1s;
  std::atomic<bool> stopping{false};
  std::atomic<int> late{0};
  std::thread roundTrips = vxTest::StartedThread([&] {
    while (!stopping)
      if (!other.RoundTrip(Bound)) ++late;
  });
  // A request takes some tens of milliseconds (the long property): the
  // stops fall anywhere in a few of them.
  std::uniform_int_distribution<int> runFor(0, 200);
  int held = 0, stops = 0;
  for (; stops < 30 && !HasFailure(); ++stops) {
    std::this_thread::sleep_for(std::chrono::milliseconds(runFor(random)));  // the moment of the stop
    ASSERT_EQ(kill(host, SIGSTOP), 0);
    int status = 0;
    EXPECT_EQ(waitpid(host, &status, WUNTRACED), host);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the host ended: " << status;
    held += display.RoundTrip(Bound) ? 0 : 1;
    ASSERT_EQ(kill(host, SIGCONT), 0);
  }
  stopping = true;
  roundTrips.join();
  EXPECT_EQ(held, 0) << "of " << stops << " stops of the host, these held the display";
  EXPECT_EQ(late, 0) << "round trips of the other client held beyond the bound";
  EXPECT_EQ(peer.WaitForExit(0ms), std::nullopt) << peer.Output();
}

// A shot of the foreground window that finds none is of the whole screen,
// within the same five seconds: the server, stopped from the start, goes
// on near the end of the budget just long enough to tell that nothing is
// in the foreground, and stops again while the screen is on its way.
TEST_F(ForeignWindows, AShotOfTheScreenForWantOfAForegroundWindowStaysWithinTheBudget) {
  vxTest::TXvfbServer server(3000, 2000);  // a shot of the screen is a reply of 24 MB
  ASSERT_TRUE(server.Running()) << server.Failure();
  const pid_t pid = ServerPid(server.Display());
  ASSERT_GT(pid, 0);
  vxTest::TScopedEnv display("DISPLAY", server.Display());
  const ustring file = FDir.WideFile("ohne-vordergrund.jpg");
  TStoppableServer stoppable(pid);
  ASSERT_TRUE(stoppable.Stop());
  const auto start = std::chrono::steady_clock::now();
  auto shot = std::async(std::launch::async, [&] { return TvxTools::TakeScreenShot(file, true, 80); });
  std::this_thread::sleep_until(start + 4s);
  stoppable.Resume();
  std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(stoppable.Stop());
  // Far above what a loaded machine adds; below a second budget.
  EXPECT_EQ(shot.wait_until(start + 5s + 3s), std::future_status::ready) << "held beyond its five seconds";
  stoppable.Resume();
  EXPECT_EQ(std::filesystem::exists(WideToUtf8(file)), shot.get());
}

}  // namespace

namespace {

// A display reached over TCP at an IPv6 address, named as X clients name
// it: in brackets ("[::1]:N"), and plainly ("::1:N"). In a child process
// with a network namespace of its own, where the display's TCP port is
// open to no one else; skipped without root.
TEST(ForeignWindowsByHostName, ADisplayAtAnIpv6AddressIsReached) {
  const vxTest::TChildOutput output = vxTest::WithOwnNetwork([]() -> std::string {
    vxTest::TXvfbServer server(1024, 768, 24, {"-listen", "tcp"});
    if (!server.Running()) return "no display: " + server.Failure();
    TWindowPeer peer(server.Display(), {"--focus", "--net-wm-name", "\u00DCber IPv6"});
    if (!peer.Ready()) return "no window: " + peer.Output();
    std::string report;
    for (const std::string& display : {"[::1]" + server.Display(), "::1" + server.Display()}) {
      setenv("DISPLAY", display.c_str(), 1);
      ustring title;
      std::string reason;
      const vxX11Windows::TOutcome read = vxX11Windows::ForegroundTitle(title, reason);
      report += display.substr(0, display.find(':', 3)) + ": " +
                (read == vxX11Windows::TOutcome::Done ? WideToUtf8(title) : "failed: " + reason) + "\n";
    }
    setenv("DISPLAY", ("[::1]" + server.Display()).c_str(), 1);
    std::string reason;
    const vxX11Windows::TOutcome closed = vxX11Windows::RequestClose(u"\u00DCber IPv6", reason);
    report += closed == vxX11Windows::TOutcome::Done ? "closed" : "not closed: " + reason;
    return report + "; the peer ended with " + std::to_string(peer.WaitForExit(5s).value_or(-1));
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text,
            "[::1]: \u00DCber IPv6\n"
            "::1: \u00DCber IPv6\n"
            "closed; the peer ended with 0");
}

// A display named by a host whose name server never answers: the lookup
// counts against the call's budget, and a lookup given up and ending later
// harms nothing. In a child process with a network and a mount namespace
// of its own (a silent name server on its loopback, its own resolv.conf
// bound over the real one), so the machine is not touched; skipped without
// root.
TEST(ForeignWindowsByHostName, ANameServerThatNeverAnswersHoldsNoCallBeyondItsBudget) {
  // The resolver waits four seconds for the answer: longer than the budget
  // and its margin.
  const vxTest::TChildOutput output = vxTest::WithSilentNameServer(4, [&]() -> std::string {
    // A call's outcome and reason, and whether it came within the budget
    // and a margin far above what a loaded machine adds (the resolver
    // alone would take four seconds).
    const auto call = [](const char* Display, std::chrono::milliseconds Budget) {
      setenv("DISPLAY", Display, 1);
      const auto start = std::chrono::steady_clock::now();
      auto running = std::async(std::launch::async, [Budget] {
        std::string reason;
        const vxX11Windows::TOutcome outcome = vxX11Windows::RequestClose(u"Fenster", reason, Budget);
        return std::string(outcome == vxX11Windows::TOutcome::TimedOut ? "timed out: " : "failed: ") + reason;
      });
      if (running.wait_for(10s) != std::future_status::ready) _exit(3);  // held: the parent sees the exit code
      const bool inTime = std::chrono::steady_clock::now() - start < Budget + 2500ms;
      return running.get() + (inTime ? "" : " (late)") + "\n";
    };
    std::string report = call("vx-stumm.test:0", 1s);
    // Once the lookup given up has ended, the next call frees it.
    std::this_thread::sleep_for(4s);
    report += call("localhost:0", 1s);
    return report;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0) << "a call did not return within ten seconds";
  EXPECT_EQ(output.Text,
            "timed out: the display's host name was not found in time\n"
            "failed: the display 'localhost:0' cannot be opened\n");
}

}  // namespace
