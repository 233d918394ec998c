// Whether the toolkit (Qt) can start, asked before it is, and its start:
// Qt ends the process when none of the platforms it tries can start. The
// platforms are the ones Qt would try, in its order (QT_QPA_PLATFORM's
// list, else the Wayland compositor where one is named, then X11), each
// checked as far as can be without the toolkit: its plugin is installed,
// it is one whose start can be vouched for (X11, Wayland, or one that
// needs no device) and given without options, an X display answers and
// has the screen DISPLAY names, of 16 bits or more, a Wayland socket
// answers.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace vxToolkitPlatform {

// One platform Qt would try: the entry as written (name and options, as
// "-platform" takes it), its name in lower case and its options (the
// entry's text after the name, empty ones left out).
struct TCandidate {
  std::string Entry;
  std::string Name;
  std::string Options;
};

// The platforms Qt would try, in its order.
std::vector<TCandidate> Candidates();

struct TChoice {
  bool Usable = false;
  // The entry to start Qt with ("-platform"), so that it tries no other.
  std::string Platform;
  // Its name in lower case ("xcb" for X11).
  std::string Name;
  // Why no platform can start (empty when one can).
  std::string Reason;
};

// The first platform Qt would try that can start; the X display and the
// Wayland socket each get at most Budget, their host name's lookup
// included. Never raises.
TChoice Choose(std::chrono::milliseconds Budget = std::chrono::seconds(5));

// A widgets application made by Start, with the arguments it keeps
// references to for its life.
struct TApplication {
  TApplication() = default;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  ~TApplication();

  int Argc = 3;
  std::string Name;
  std::string PlatformFlag = "-platform";
  std::string Platform;
  char* Argv[4] = {};
  std::unique_ptr<QApplication> Application;  // last: ended first
};

// Makes the process's widgets application, named Name, on the platform
// Choose finds. Should that platform fail to start after all (its display
// gone since the check), Qt is given a platform that needs no device to
// fall back on instead of ending the process; the application made there
// is ended at once. Null, with Reason, when no platform could be used. The
// host's C locale, which Qt sets from the environment, stays as it was.
std::unique_ptr<TApplication> Start(const std::string& Name, std::string& Reason);

// Whether Qt's platform plugin Name (lower case) is installed where Qt
// looks for it.
bool PluginInstalled(const std::string& Name);

// Whether the Wayland compositor that WAYLAND_DISPLAY names (wayland-0 when
// it is unset) answers before Deadline; Reason says why not.
bool WaylandAnswers(std::chrono::steady_clock::time_point Deadline, std::string& Reason);

}  // namespace vxToolkitPlatform
