// The connection to the X display: our own name lookup and socket
// connection against the deadline, then xcb's set-up and every reply; a
// watch shuts the socket down at the deadline, which ends the waits inside
// xcb that have no time-out.
#include "desktop/platform/vxXcbConnection.h"

#include <X11/Xauth.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "desktop/platform/vxLocalConnect.h"
#include "desktop/platform/vxXDisplayName.h"
#include "platform/net/vxHostLookup.h"
#include "platform/net/vxSocketConnect.h"
#include "platform/base/vxFileDescriptor.h"

namespace vxXcb {

namespace {

using TClock = std::chrono::steady_clock;

// Property values longer than this (in 32-bit units, 4 MiB) are not read.
constexpr uint32_t MaxPropertyUnits = 1u << 20;
// What is read at first of each of many properties asked together (in
// 32-bit units, 1 KiB): a window title's whole length as a rule.
constexpr uint32_t ShortPropertyUnits = 256;
// Address families of the X protocol (X.h), for the authority file.
constexpr unsigned short FamilyInternet = 0, FamilyInternet6 = 6;
constexpr char TimedOutReason[] = "the display did not answer in time";

using vxDeadline::MillisecondsLeft;

// A local display listens on /tmp/.X11-unix/X<number>, in the abstract
// namespace (a leading NUL) and on disk.
TFileDescriptor ConnectLocal(int Number, TClock::time_point Deadline) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(Number);
  if (TFileDescriptor socket = vxLocalConnect::Before(path, true, Deadline); socket.Valid()) return socket;
  return vxLocalConnect::Before(path, false, Deadline);
}

// A display reached over TCP. Its host name is looked up within the
// deadline too (LookupTimedOut tells when it was not).
TFileDescriptor ConnectTcp(const TXDisplayName& Name, TClock::time_point Deadline, bool& LookupTimedOut) {
  const vxXDisplayName::TTcpTarget target = vxXDisplayName::TcpTarget(Name);
  if (target.Host.empty()) return {};
  std::vector<vxHostLookup::TAddress> addresses;
  const vxHostLookup::TResult found =
      vxHostLookup::Lookup(target.Host, std::to_string(target.Port), target.Hints, Deadline, addresses);
  LookupTimedOut = found == vxHostLookup::TResult::TimedOut;
  return vxSocketConnect::ConnectFirst(addresses, Deadline);
}

// The socket of the display Name, reached as libxcb reaches it.
TFileDescriptor ConnectTo(const TXDisplayName& Name, TClock::time_point Deadline, bool& LookupTimedOut) {
  switch (Name.Route) {
    case TXDisplayRoute::Nowhere:
      return {};
    case TXDisplayRoute::Local:
      return ConnectLocal(Name.Number, Deadline);
    case TXDisplayRoute::LocalThenTcp:
      if (TFileDescriptor socket = ConnectLocal(Name.Number, Deadline); socket.Valid()) return socket;
      return ConnectTcp(Name, Deadline, LookupTimedOut);
    case TXDisplayRoute::Tcp:
      return ConnectTcp(Name, Deadline, LookupTimedOut);
  }
  return {};
}

struct TAuthorityFree {
  void operator()(Xauth* Entry) const { XauDisposeAuth(Entry); }
};
using TAuthority = std::unique_ptr<Xauth, TAuthorityFree>;

// The display's cookie from the authority file (XAUTHORITY, else
// ~/.Xauthority), found as xcb finds it: by the address the display sees
// (this host's name for a local or loopback connection) and the display
// number. Null when there is none: the display may let us in without.
TAuthority AuthorityFor(int Socket, int Number) {
  if (AuthorityFile() != TAuthorityFile::Regular) return nullptr;  // as if missing
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(Socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return nullptr;
  unsigned short family = FamilyLocal;
  std::string address;
  static constexpr uint8_t Loopback4[] = {127, 0, 0, 1};
  if (peer.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&in6)) {
      if (std::memcmp(in6.s6_addr + 12, Loopback4, 4) != 0) {
        family = FamilyInternet;
        address.assign(reinterpret_cast<const char*>(in6.s6_addr + 12), 4);
      }
    } else if (!IN6_IS_ADDR_LOOPBACK(&in6)) {
      family = FamilyInternet6;
      address.assign(reinterpret_cast<const char*>(in6.s6_addr), 16);
    }
  } else if (peer.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
    if (std::memcmp(&in, Loopback4, 4) != 0) {
      family = FamilyInternet;
      address.assign(reinterpret_cast<const char*>(&in), 4);
    }
  }
  if (family == FamilyLocal) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return nullptr;
    address = host;
  }
  const std::string number = std::to_string(Number);
  static char cookie[] = "MIT-MAGIC-COOKIE-1";
  char* names[] = {cookie};
  const int nameLengths[] = {static_cast<int>(sizeof cookie - 1)};
  return TAuthority(XauGetBestAuthByAddr(family, static_cast<unsigned short>(address.size()), address.data(),
                                         static_cast<unsigned short>(number.size()), number.data(), 1, names,
                                         nameLengths));
}

}  // namespace

TAuthorityFile AuthorityFile(std::string* Path) {
  const char* path = XauFileName();
  if (path == nullptr) return TAuthorityFile::Missing;
  if (Path != nullptr) *Path = path;
  const TFileDescriptor file(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!file.Valid() || fstat(file.Get(), &status) != 0) return TAuthorityFile::Missing;
  if (S_ISREG(status.st_mode))
    return status.st_size > AuthorityFileLimit ? TAuthorityFile::TooLarge : TAuthorityFile::Regular;
  return S_ISDIR(status.st_mode) ? TAuthorityFile::Folder : TAuthorityFile::Other;
}

// Shuts the connection's socket down at the deadline: that ends every wait
// on it, xcb's own among them (the set-up's answer, the rest of a reply
// whose start has come, a write to a display that stopped reading), which
// have no time-out. Through a copy of the descriptor, as xcb closes its own
// when the set-up fails.
class TConnection::TDeadlineWatch {
 public:
  // Raises std::system_error when there is no thread for it.
  TDeadlineWatch(int Socket, TClock::time_point Deadline) : FSocket(fcntl(Socket, F_DUPFD_CLOEXEC, 0)) {
    if (!FSocket.Valid()) throw std::system_error(errno, std::generic_category(), "no descriptor");
    FThread = std::thread([this, Deadline] {
      std::unique_lock<std::mutex> guard(FLock);
      if (FStop.wait_until(guard, Deadline, [this] { return FStopping; })) return;
      FFired = true;
      shutdown(FSocket.Get(), SHUT_RDWR);
    });
  }
  ~TDeadlineWatch() {
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FStopping = true;
    }
    FStop.notify_one();
    FThread.join();
  }
  TDeadlineWatch(const TDeadlineWatch&) = delete;
  TDeadlineWatch& operator=(const TDeadlineWatch&) = delete;

  // Whether the deadline came and the socket was shut down.
  bool Fired() const { return FFired; }

 private:
  TFileDescriptor FSocket;
  std::mutex FLock;
  std::condition_variable FStop;
  bool FStopping = false;
  std::atomic<bool> FFired{false};
  std::thread FThread;
};

TConnection::TConnection(std::chrono::milliseconds Budget) : FDeadline(TClock::now() + Budget) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    Fail("no display (DISPLAY is not set)");
    return;
  }
  int screenNumber = 0;
  Connect(display, screenNumber);
  if (!Usable()) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(Setup());
  if (screenNumber < 0 || screenNumber >= screens.rem) {
    Fail(std::string("the display '") + display + "' has no such screen");
    return;
  }
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  FScreen = screens.data;
}

void TConnection::Connect(const char* Display, int& ScreenNumber) {
  const std::string cannotOpen = std::string("the display '") + Display + "' cannot be opened";
  TXDisplayName name;
  if (!vxXDisplayName::Read(Display, name)) {
    Fail(cannotOpen);
    return;
  }
  ScreenNumber = name.Screen;
  bool lookupTimedOut = false;
  TFileDescriptor socket = ConnectTo(name, FDeadline, lookupTimedOut);
  if (!socket.Valid()) {
    if (lookupTimedOut)
      Fail("the display's host name was not found in time", true);
    else if (name.Route != TXDisplayRoute::Nowhere && MillisecondsLeft(FDeadline) == 0)
      Fail(TimedOutReason, true);
    else
      Fail(cannotOpen);
    return;
  }
  try {
    FWatch = std::make_unique<TDeadlineWatch>(socket.Get(), FDeadline);
  } catch (const std::system_error&) {
    Fail("no thread for the connection to the display");
    return;
  }
  const TAuthority authority = AuthorityFor(socket.Get(), name.Number);
  xcb_auth_info_t auth{};
  if (authority) {
    auth.namelen = authority->name_length;
    auth.name = authority->name;
    auth.datalen = authority->data_length;
    auth.data = authority->data;
  }
  // xcb waits for the set-up's answer without a time-out: the watch ends
  // that wait at the deadline.
  FConnection = xcb_connect_to_fd(socket.Release(), authority ? &auth : nullptr);  // xcb owns the socket now
  if (FWatch->Fired())
    Fail(TimedOutReason, true);
  else if (xcb_connection_has_error(FConnection))
    Fail(cannotOpen);
}

TConnection::~TConnection() {
  FWatch.reset();
  if (FConnection != nullptr) xcb_disconnect(FConnection);  // also frees one in error
}

void TConnection::Fail(std::string Reason, bool TimedOut) {
  if (!FFailure.empty()) return;
  FFailure = std::move(Reason);
  FTimedOut = TimedOut;
}

void* TConnection::WaitForReply(unsigned int Sequence, uint8_t* ErrorCode) {
  if (ErrorCode != nullptr) *ErrorCode = 0;
  if (!Usable()) return nullptr;
  xcb_flush(FConnection);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // On a broken connection xcb answers at once, with neither a reply nor
    // an error.
    const bool answered = xcb_poll_for_reply(FConnection, Sequence, &reply, &error) != 0;
    if (error != nullptr) {
      if (ErrorCode != nullptr) *ErrorCode = error->error_code;
      std::free(error);
      return nullptr;
    }
    if (reply != nullptr) return reply;
    if (FWatch->Fired() || MillisecondsLeft(FDeadline) == 0) {
      Fail(TimedOutReason, true);
      return nullptr;
    }
    if (xcb_connection_has_error(FConnection)) {
      Fail("the connection to the display broke");
      return nullptr;
    }
    if (answered) return nullptr;
    pollfd wait{xcb_get_file_descriptor(FConnection), POLLIN, 0};
    poll(&wait, 1, MillisecondsLeft(FDeadline));
  }
}

bool TConnection::Succeeded(xcb_void_cookie_t Request, uint8_t* ErrorCode) {
  if (ErrorCode != nullptr) *ErrorCode = 0;
  // Once a later request is answered, the outcome of this one is known and
  // asking for it does not block.
  if (!Wait<xcb_get_input_focus_reply_t>(xcb_get_input_focus(FConnection).sequence)) return false;
  std::unique_ptr<xcb_generic_error_t, TFree> error(xcb_request_check(FConnection, Request));
  if (error && ErrorCode != nullptr) *ErrorCode = error->error_code;
  return error == nullptr;
}

std::vector<xcb_atom_t> TConnection::Atoms(std::initializer_list<std::string_view> Names) {
  std::vector<unsigned int> requests;
  if (Usable())
    for (const std::string_view name : Names)
      requests.push_back(xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(name.size()), name.data()).sequence);
  std::vector<xcb_atom_t> atoms(Names.size(), XCB_ATOM_NONE);
  for (size_t i = 0; i < requests.size(); ++i)
    if (const auto reply = Wait<xcb_intern_atom_reply_t>(requests[i])) atoms[i] = reply->atom;
  return atoms;
}

namespace {

TProperty PropertyIn(const xcb_get_property_reply_t& Reply) {
  return {Reply.type, Reply.format,
          std::string(static_cast<const char*>(xcb_get_property_value(&Reply)),
                      static_cast<size_t>(xcb_get_property_value_length(&Reply)))};
}

}  // namespace

std::optional<TProperty> TConnection::Property(xcb_window_t Window, xcb_atom_t Name, bool* WindowGone) {
  if (WindowGone != nullptr) *WindowGone = false;
  if (!Usable() || Name == XCB_ATOM_NONE) return std::nullopt;
  uint8_t error = 0;
  const auto reply = Wait<xcb_get_property_reply_t>(
      xcb_get_property(FConnection, 0, Window, Name, XCB_GET_PROPERTY_TYPE_ANY, 0, MaxPropertyUnits).sequence, &error);
  if (WindowGone != nullptr) *WindowGone = error == XCB_WINDOW;
  if (!reply || reply->type == XCB_ATOM_NONE || reply->bytes_after > 0) return std::nullopt;
  return PropertyIn(*reply);
}

std::vector<std::optional<TProperty>> TConnection::Properties(const std::vector<TPropertyOf>& Which, bool Present) {
  std::vector<std::optional<TProperty>> properties(Which.size());
  // Reads the properties Which[Indices...] up to Units each; those longer go
  // to Longer (when given) instead.
  const auto read = [&](const std::vector<size_t>& Indices, uint32_t Units, std::vector<size_t>* Longer) {
    const auto replies = WaitAll<xcb_get_property_reply_t>(Indices.size(), [&](size_t i) {
      const TPropertyOf& which = Which[Indices[i]];
      return xcb_get_property(FConnection, 0, which.Window, which.Name, XCB_GET_PROPERTY_TYPE_ANY, 0, Units)
          .sequence;
    });
    for (size_t i = 0; i < Indices.size(); ++i) {
      const xcb_get_property_reply_t* reply = replies[i].get();
      if (reply == nullptr || reply->type == XCB_ATOM_NONE) continue;
      if (Longer != nullptr && reply->bytes_after > 0) {
        Longer->push_back(Indices[i]);
        continue;
      }
      properties[Indices[i]] = PropertyIn(*reply);
    }
  };
  std::vector<size_t> asked;  // an atom that could not be had names no property
  for (size_t i = 0; i < Which.size(); ++i)
    if (Which[i].Name != XCB_ATOM_NONE) asked.push_back(i);
  if (Present) {
    read(asked, 0, nullptr);
    return properties;
  }
  // Asked together with a short length, so that a round's replies stay
  // small whatever the windows hold; the few longer values are read whole,
  // one at a time (those longer still not at all).
  std::vector<size_t> longer, tooLong;
  read(asked, ShortPropertyUnits, &longer);
  for (const size_t i : longer) read({i}, MaxPropertyUnits, &tooLong);
  return properties;
}

std::optional<xcb_window_t> TConnection::WindowProperty(xcb_window_t Window, xcb_atom_t Name) {
  const std::optional<TProperty> property = Property(Window, Name);
  if (!property || property->Type != XCB_ATOM_WINDOW || property->Format != 32 ||
      property->Bytes.size() < sizeof(xcb_window_t))
    return std::nullopt;
  xcb_window_t window = XCB_WINDOW_NONE;
  property->Bytes.copy(reinterpret_cast<char*>(&window), sizeof window);
  return window;
}

std::vector<const xcb_screen_t*> TConnection::Screens() const {
  std::vector<const xcb_screen_t*> screens{FScreen};
  for (xcb_screen_iterator_t each = xcb_setup_roots_iterator(Setup()); each.rem > 0; xcb_screen_next(&each))
    if (each.data != FScreen) screens.push_back(each.data);
  return screens;
}

const xcb_screen_t* TConnection::ScreenOf(xcb_window_t Root) const {
  for (const xcb_screen_t* screen : Screens())
    if (screen->root == Root) return screen;
  return nullptr;
}

bool TConnection::Tree(xcb_window_t Window, xcb_window_t& Parent, std::vector<xcb_window_t>& Children,
                       xcb_window_t* Root) {
  if (!Usable()) return false;
  const auto reply = Wait<xcb_query_tree_reply_t>(xcb_query_tree(FConnection, Window).sequence);
  if (!reply) return false;
  Parent = reply->parent;
  if (Root != nullptr) *Root = reply->root;
  const xcb_window_t* children = xcb_query_tree_children(reply.get());
  Children.assign(children, children + xcb_query_tree_children_length(reply.get()));
  return true;
}

}  // namespace vxXcb
