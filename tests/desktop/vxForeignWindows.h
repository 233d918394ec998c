// What the desktop tests need of other programs on an X display: a window
// of another process (tests/desktop/peer/vxWindowPeer.cpp), a window
// manager (evilwm) on a display of its own, and the test's own look at the
// display over xcb. Every wait has a time-out and waits on events.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vxTest {

// A program with one window on Display. Args are the peer's options after
// "--display". Ready() waits until the window is up (and focused, when
// asked) and gives its id.
class TWindowPeer {
 public:
  TWindowPeer(const std::string& Display, std::vector<std::string> Args);
  ~TWindowPeer();  // ends the program when it still runs
  TWindowPeer(const TWindowPeer&) = delete;
  TWindowPeer& operator=(const TWindowPeer&) = delete;

  // The window's id once the program reported it within ten seconds;
  // nullopt (with what it wrote) when it did not.
  std::optional<xcb_window_t> Ready();
  const std::string& Output() const { return FOutput; }
  // The program's exit code when it ends within Timeout; nullopt while it
  // runs.
  std::optional<int> WaitForExit(std::chrono::milliseconds Timeout);

 private:
  pid_t FPid = -1;
  int FOutputFd = -1;
  std::string FOutput;
  std::optional<int> FExitCode;
};

// The test's own connection to an X display.
class TTestDisplay {
 public:
  explicit TTestDisplay(const std::string& Display);
  ~TTestDisplay();
  TTestDisplay(const TTestDisplay&) = delete;
  TTestDisplay& operator=(const TTestDisplay&) = delete;

  bool Connected() const;
  xcb_connection_t* Get() const { return FConnection; }
  xcb_window_t Root() const { return FRoot; }
  xcb_atom_t Atom(const std::string& Name);
  std::optional<xcb_window_t> WindowProperty(xcb_window_t Window, xcb_atom_t Name);
  // The window's place on the root window and its outer size (border
  // included) — of Window's top-level ancestor when TopLevel is set.
  struct TArea {
    int X = 0, Y = 0, Width = 0, Height = 0;
  };
  std::optional<TArea> Area(xcb_window_t Window, bool TopLevel);
  // Selects Mask on the root window (added to what this connection selects).
  void SelectOnRoot(uint32_t Mask);
  // One request and its reply; false when the reply did not come within
  // Timeout (the display held this client meanwhile).
  bool RoundTrip(std::chrono::milliseconds Timeout);
  // Handles events until Done holds (it is asked first and after every
  // event); false when Timeout passes first.
  template <class Condition>
  bool WaitUntil(Condition Done, std::chrono::milliseconds Timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    while (!Done())
      if (!NextEvent(deadline)) return false;
    return true;
  }
  // The client messages this connection received, in order.
  const std::vector<xcb_client_message_event_t>& ClientMessages() const { return FClientMessages; }

 private:
  bool NextEvent(std::chrono::steady_clock::time_point Deadline);

  xcb_connection_t* FConnection = nullptr;
  xcb_window_t FRoot = XCB_WINDOW_NONE;
  uint32_t FRootMask = 0;
  std::vector<xcb_client_message_event_t> FClientMessages;
};

// evilwm managing Display, with a border of BorderWidth pixels in Colour
// ("#rrggbb") around the active window. Running() once it has named its
// check window on the root window (within ten seconds).
class TWindowManager {
 public:
  TWindowManager(const std::string& Display, int BorderWidth, const std::string& Colour);
  ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  bool Running() const { return FRunning; }
  const std::string& Failure() const { return FFailure; }

 private:
  pid_t FPid = -1;
  bool FRunning = false;
  std::string FFailure;
};

}  // namespace vxTest
