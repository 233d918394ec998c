// One short-lived connection to the X display of DISPLAY for a single piece
// of work: the display's name lookup, the connection's set-up and every
// reply are waited for at most until the work's deadline, so a display that
// stops answering, at any moment, never holds the caller.
#pragma once

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/vxPipeSignal.h"

namespace vxXcb {

struct TFree {
  void operator()(void* Reply) const { std::free(Reply); }
};
template <class Reply>
using TReply = std::unique_ptr<Reply, TFree>;

// A window property as read: its type, its format (8, 16 or 32) and bytes.
struct TProperty {
  xcb_atom_t Type = XCB_ATOM_NONE;
  uint8_t Format = 0;
  std::string Bytes;
};

// Which property of which window to read.
struct TPropertyOf {
  xcb_window_t Window = XCB_WINDOW_NONE;
  xcb_atom_t Name = XCB_ATOM_NONE;
};

// What stands where libXau reads the X authority file (XAUTHORITY, else
// ~/.Xauthority), looked at without blocking: anything but a regular file
// or a folder (a FIFO, a device) would hold libXau's open or read for ever,
// and a regular file larger than AuthorityFileLimit its read for minutes.
// Missing also when it cannot be opened; Path gets the file's name.
enum class TAuthorityFile { Missing, Regular, TooLarge, Folder, Other };
// libXau reads the whole file to find an entry. One entry (address,
// display number, cookie name and cookie) takes well under 1 KiB, so a
// file above 1 MiB is no authority file any client has written.
inline constexpr long long AuthorityFileLimit = 1 << 20;
TAuthorityFile AuthorityFile(std::string* Path = nullptr);

class TConnection {
 public:
  // Connects to the display DISPLAY names; the set-up and all replies
  // together are waited for at most Budget. Used on the thread that makes
  // it.
  explicit TConnection(std::chrono::milliseconds Budget = std::chrono::seconds(5));
  ~TConnection();
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // False once the connection failed or a reply did not come in time;
  // Failure() then says why and TimedOut() whether time ran out.
  bool Usable() const { return FFailure.empty(); }
  const std::string& Failure() const { return FFailure; }
  bool TimedOut() const { return FTimedOut; }

  xcb_connection_t* Get() const { return FConnection; }
  const xcb_setup_t* Setup() const { return xcb_get_setup(FConnection); }
  // The default screen (the one DISPLAY names) and its root window.
  const xcb_screen_t& Screen() const { return *FScreen; }
  xcb_window_t Root() const { return FScreen->root; }
  // Every screen of the display: the default one first, then the others
  // in their order.
  std::vector<const xcb_screen_t*> Screens() const;
  // The screen whose root window is Root; null when none is.
  const xcb_screen_t* ScreenOf(xcb_window_t Root) const;

  // The reply to the request Sequence, or null after an error (its code
  // in ErrorCode, when given; 0 when there was none), a broken connection
  // or the deadline.
  template <class Reply>
  TReply<Reply> Wait(unsigned int Sequence, uint8_t* ErrorCode = nullptr) {
    return TReply<Reply>(static_cast<Reply*>(WaitForReply(Sequence, ErrorCode)));
  }
  // The replies to Count requests of one kind, Send(i) sending request i
  // and giving its sequence number. The requests go out in rounds, each
  // round's replies collected before the next is sent, so that many are
  // asked without waiting for each answer, yet a display that stops
  // reading never leaves a write blocked. Null where a request failed.
  template <class Reply, class Sender>
  std::vector<TReply<Reply>> WaitAll(size_t Count, Sender Send) {
    std::vector<TReply<Reply>> replies(Count);
    std::vector<unsigned int> sequences;
    for (size_t first = 0; first < Count && Usable(); first += RoundSize) {
      const size_t end = std::min(Count, first + RoundSize);
      sequences.clear();
      for (size_t i = first; i < end; ++i) sequences.push_back(Send(i));
      for (size_t i = first; i < end; ++i) replies[i] = Wait<Reply>(sequences[i - first]);
    }
    return replies;
  }
  // Whether the checked request without reply went through without error
  // (waits for the display to have handled it); the error's code in
  // ErrorCode, when given (0 when there was none).
  bool Succeeded(xcb_void_cookie_t Request, uint8_t* ErrorCode = nullptr);

  // The atoms of Names, in their order (made when the display has none
  // yet); XCB_ATOM_NONE for one that cannot be had.
  std::vector<xcb_atom_t> Atoms(std::initializer_list<std::string_view> Names);
  // Window's property; nullopt when the window has none or it cannot be
  // read (WindowGone, when given, tells whether that was because there is
  // no such window).
  std::optional<TProperty> Property(xcb_window_t Window, xcb_atom_t Name, bool* WindowGone = nullptr);
  // The properties of Which, in their order, asked all at once; with
  // Present only whether each exists (its type), not its value.
  std::vector<std::optional<TProperty>> Properties(const std::vector<TPropertyOf>& Which, bool Present = false);
  // A property holding one window id (type WINDOW); nullopt when absent.
  std::optional<xcb_window_t> WindowProperty(xcb_window_t Window, xcb_atom_t Name);
  // The window's parent and children (bottom-most child first) and the
  // root window of its screen, when Root is given; false when the window
  // cannot be asked.
  bool Tree(xcb_window_t Window, xcb_window_t& Parent, std::vector<xcb_window_t>& Children,
            xcb_window_t* Root = nullptr);

 private:
  // Requests sent in one round of WaitAll: a few tens of KiB at most, well
  // within a socket's buffer.
  static constexpr size_t RoundSize = 1024;

  class TDeadlineWatch;

  void Connect(const char* Display, int& ScreenNumber);
  void* WaitForReply(unsigned int Sequence, uint8_t* ErrorCode);
  void Fail(std::string Reason, bool TimedOut = false);

  // xcb writes with writev, which raises SIGPIPE on a socket shut down at
  // the deadline or closed by the display. First made, last ended.
  vxPipeSignal::TBlockedHere FPipeSignal;
  std::unique_ptr<TDeadlineWatch> FWatch;
  xcb_connection_t* FConnection = nullptr;
  const xcb_screen_t* FScreen = nullptr;
  std::chrono::steady_clock::time_point FDeadline;
  std::string FFailure;
  bool FTimedOut = false;
};

}  // namespace vxXcb
