// The top-level windows of every program on the X display, on any of its
// screens: the foreground window (the one the window manager names active,
// else the one holding the input focus, which may be on any screen), its
// title and a picture of it with its frame, and asking a window found by
// its title to close; also a picture of the whole default screen. Each call makes a connection of its own, bounded in time (its
// Budget, five seconds unless given, for everything), and may come from any
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/vxBase.h"

namespace vxX11Windows {

enum class TOutcome {
  Failed,    // no display, or it could not be asked (Reason says why)
  TimedOut,  // the display did not answer in time (Reason says so)
  NoWindow,  // there is no such window
  Done,
};

// The foreground window's title: _NET_WM_NAME in UTF-8, else WM_NAME
// (UTF-8, Latin-1 or compound text).
TOutcome ForegroundTitle(ustring& Title, std::string& Reason,
                         std::chrono::milliseconds Budget = std::chrono::seconds(5));

// A picture of the screen: 8 bits each of red, green and blue a pixel,
// rows from the top without padding.
struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

// The part of its screen that the foreground window covers, frame
// included (the window manager's frame around it, where there is one),
// as far as it lies on that screen.
TOutcome ForegroundFrameImage(TRgbImage& Image, std::string& Reason,
                              std::chrono::milliseconds Budget = std::chrono::seconds(5));
// The whole screen (the display's default screen).
TOutcome ScreenImage(TRgbImage& Image, std::string& Reason, std::chrono::milliseconds Budget = std::chrono::seconds(5));
// The foreground window's part of the screen, or the whole screen when no
// window is in the foreground: one connection, one budget for both.
TOutcome ForegroundOrScreenImage(TRgbImage& Image, std::string& Reason,
                                 std::chrono::milliseconds Budget = std::chrono::seconds(5));

// Asks the first top-level window titled exactly Title to close (the
// default screen's windows first, then those of the other screens; on each
// screen top-most first): WM_DELETE_WINDOW when the window takes that
// message, else _NET_CLOSE_WINDOW through its screen's root window for the
// window manager. Done
// when the request was sent to a window that was there; one gone before it
// is passed over for the next with the title. An empty Title names no
// window. TimedOut, not
// NoWindow, when time ran out before every window was looked at (Reason
// says how far the search came).
TOutcome RequestClose(const ustring& Title, std::string& Reason,
                      std::chrono::milliseconds Budget = std::chrono::seconds(5));

}  // namespace vxX11Windows
