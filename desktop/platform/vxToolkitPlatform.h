// Whether the toolkit (Qt) can start, asked before it is: Qt ends the
// process when none of the platforms it tries can start. The platforms are
// the ones Qt would try, in its order (QT_QPA_PLATFORM's list, else the
// Wayland compositor where one is named, then X11), each checked as far as
// can be without the toolkit: its plugin is installed, an X display
// answers and has the screen DISPLAY names, a Wayland socket answers.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vxToolkitPlatform {

// One platform Qt would try: the entry as written (name and options, as
// "-platform" takes it) and its name in lower case.
struct TCandidate {
  std::string Entry;
  std::string Name;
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

// Whether Qt's platform plugin Name (lower case) is installed where Qt
// looks for it.
bool PluginInstalled(const std::string& Name);

// Whether the Wayland compositor that WAYLAND_DISPLAY names (wayland-0 when
// it is unset) answers before Deadline; Reason says why not.
bool WaylandAnswers(std::chrono::steady_clock::time_point Deadline, std::string& Reason);

}  // namespace vxToolkitPlatform
