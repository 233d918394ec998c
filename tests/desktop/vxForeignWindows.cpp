// Other programs on the test's X display: the window peer, evilwm, and the
// test's own xcb connection.
#include "desktop/vxForeignWindows.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

// Declared so that posix_spawnp gives each started program the test's own environment unchanged.
extern char** environ;

namespace vxTest {

namespace {

// Frees the replies xcb allocates, so each TPtr below releases its reply on every return path.
struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TPtr = std::unique_ptr<T, TFree>;

// Starts Args[0] (looked up in PATH) with standard input from /dev/null and
// standard output and error into Output (/dev/null when -1). The process's
// id, or -1.
pid_t Spawn(std::vector<std::string> Args, int Output) {
  // The child applies these actions in the order they are added, before exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (Output >= 0) {
    // dup2 copies do not keep close-on-exec, so the child keeps standard output and error, while
    // the pipe's own ends, opened with O_CLOEXEC, close at exec.
    posix_spawn_file_actions_adddup2(&actions, Output, 1);
    posix_spawn_file_actions_adddup2(&actions, Output, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Must follow the open of descriptor 1, since error duplicates the /dev/null just opened
    // there.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  std::vector<char*> argv;
  // Args is this function's own copy, so these pointers stay valid until posix_spawnp has
  // returned.
  for (std::string& a : Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp reports failure as a nonzero error number rather than -1; pid is then not used.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Follows the shell's convention: a program ended by SIGKILL (9) gives 137, by SIGPIPE (13) 141.
int ExitCodeOf(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status); }

}  // namespace

// ---- TWindowPeer

TWindowPeer::TWindowPeer(const std::string& Display, std::vector<std::string> Args) {
  int out[2];
  // Close-on-exec keeps the write end out of any other program started meanwhile; a stray holder
  // would keep WaitForExit from ever seeing end of file.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  Args.insert(Args.begin(), {VX_WINDOW_PEER, "--display", Display});
  FPid = Spawn(std::move(Args), out[1]);
  // Only the child may hold the write end, so that end of file on FOutputFd means the program has
  // ended.
  close(out[1]);
  FOutputFd = out[0];
  if (FPid < 0) throw std::runtime_error("cannot start " VX_WINDOW_PEER);
}

TWindowPeer::~TWindowPeer() {
  // Once WaitForExit has reaped the process, its id may belong to another process, so it is killed
  // only while no exit code is recorded.
  if (!FExitCode && FPid > 0) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  if (FOutputFd >= 0) close(FOutputFd);
}

std::optional<xcb_window_t> TWindowPeer::Ready() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    // Only a complete line is parsed, so a number still arriving is not cut; "ready 4194305\n"
    // gives 4194305, 6 being the length of "ready ".
    const size_t ready = FOutput.find("ready ");
    if (ready != std::string::npos && FOutput.find('\n', ready) != std::string::npos)
      return static_cast<xcb_window_t>(std::strtoul(FOutput.c_str() + ready + 6, nullptr, 10));
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{FOutputFd, POLLIN, 0};
    // The ten seconds bound the whole wait, not each read; a time-out or poll failure gives
    // nullopt.
    if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t got = read(FOutputFd, buffer, sizeof buffer);
    // End of file here means the program ended before it reported a window.
    if (got <= 0) return std::nullopt;
    FOutput.append(buffer, static_cast<size_t>(got));
  }
}

std::optional<int> TWindowPeer::WaitForExit(std::chrono::milliseconds Timeout) {
  // The process is reaped only once; later calls return the recorded code.
  if (FExitCode) return FExitCode;
  // The program holds the pipe's writing end until it ends.
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{FOutputFd, POLLIN, 0};
    // A zero Timeout polls once without waiting, so a running program yields nullopt at once.
    if (poll(&wait, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t got = read(FOutputFd, buffer, sizeof buffer);
    // End of file: the program has closed its output, so the blocking waitpid below returns
    // promptly.
    if (got <= 0) break;
    FOutput.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  if (waitpid(FPid, &status, 0) != FPid) return std::nullopt;
  FExitCode = ExitCodeOf(status);
  return FExitCode;
}

// ---- TTestDisplay

TTestDisplay::TTestDisplay(const std::string& Display) {
  FConnection = xcb_connect(Display.c_str(), nullptr);
  // FRoot is the root of the first screen in the setup and stays XCB_WINDOW_NONE when connecting
  // failed.
  if (!xcb_connection_has_error(FConnection)) FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
}

TTestDisplay::~TTestDisplay() { xcb_disconnect(FConnection); }

bool TTestDisplay::Connected() const { return xcb_connection_has_error(FConnection) == 0; }

xcb_atom_t TTestDisplay::Atom(const std::string& Name) {
  TPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      FConnection, xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(Name.size()), Name.data()), nullptr));
  // A failed request gives XCB_ATOM_NONE rather than an error.
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<xcb_window_t> TTestDisplay::WindowProperty(xcb_window_t Window, xcb_atom_t Name) {
  TPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      FConnection, xcb_get_property(FConnection, 0, Window, Name, XCB_ATOM_WINDOW, 0, 1), nullptr));
  // One 32-bit unit of type WINDOW is asked for; a missing property, another type or another
  // length gives nullopt.
  if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
  return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

std::optional<TTestDisplay::TArea> TTestDisplay::Area(xcb_window_t Window, bool TopLevel) {
  // Climbs at most 64 parents, stopping at a child of the root, such as a window manager's frame;
  // without TopLevel the loop does not run.
  for (int i = 0; TopLevel && i < 64; ++i) {
    TPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, Window), nullptr));
    if (!tree) return std::nullopt;
    if (tree->parent == FRoot) break;
    Window = tree->parent;
  }
  TPtr<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, Window), nullptr));
  TPtr<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
      FConnection, xcb_translate_coordinates(FConnection, Window, FRoot, 0, 0), nullptr));
  if (!geometry || !place) return std::nullopt;
  // Translation gives the inside's corner; the border lies around it.
  const int border = geometry->border_width;
  // Example: inside corner (56, 56), border 6, width 240 gives X 50 and Width 252.
  return TArea{place->dst_x - border, place->dst_y - border, geometry->width + 2 * border,
               geometry->height + 2 * border};
}

void TTestDisplay::SelectOnRoot(uint32_t Mask) {
  // The event mask replaces this client's whole selection, so earlier masks are kept by
  // accumulating them.
  FRootMask |= Mask;
  xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &FRootMask);
  // A round trip: once its reply is back, the server has applied the mask, so no later event is
  // missed.
  TPtr<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
}

bool TTestDisplay::RoundTrip(std::chrono::milliseconds Timeout) {
  // The cookie is not used with its reply function; the reply is fetched by sequence number below.
  const unsigned int sequence = xcb_get_input_focus(FConnection).sequence;
  // xcb_poll_for_reply does not send, so the request must be flushed first.
  xcb_flush(FConnection);
  const auto deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    const bool answered = xcb_poll_for_reply(FConnection, sequence, &reply, &error) != 0;
    const bool got = reply != nullptr || error != nullptr;  // neither: the connection broke
    std::free(reply);
    std::free(error);
    if (answered) return got;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Connected()) {
      // Tells xcb to drop the reply if it still comes, so it is not kept on the connection.
      xcb_discard_reply(FConnection, sequence);
      return false;
    }
    pollfd wait{xcb_get_file_descriptor(FConnection), POLLIN, 0};
    // poll's result is not needed: the loop checks the reply and the time again.
    poll(&wait, 1, static_cast<int>(left.count()));
  }
}

bool TTestDisplay::NextEvent(std::chrono::steady_clock::time_point Deadline) {
  for (;;) {
    // Every event counts, so WaitUntil asks Done again after any change; only client messages are
    // kept.
    if (TPtr<xcb_generic_event_t> event{xcb_poll_for_event(FConnection)}) {
      // Masking off the sent-event bit also matches messages delivered through SendEvent.
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE)
        FClientMessages.push_back(*reinterpret_cast<const xcb_client_message_event_t*>(event.get()));
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Connected()) return false;
    pollfd wait{xcb_get_file_descriptor(FConnection), POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left.count()));
  }
}

// ---- TWindowManager

TWindowManager::TWindowManager(const std::string& Display, int BorderWidth, const std::string& Colour) {
  // This connection serves only the wait below and closes when the constructor returns.
  TTestDisplay display(Display);
  if (!display.Connected()) {
    FFailure = "the display " + Display + " cannot be opened";
    return;
  }
  // Watching the root window before the manager starts, so its check
  // window's announcement cannot be missed.
  display.SelectOnRoot(XCB_EVENT_MASK_PROPERTY_CHANGE);
  // The X server's built-in font: the test display has no other.
  FPid = Spawn({"evilwm", "--display", Display, "--bw", std::to_string(BorderWidth), "--fg", Colour, "--fn", "fixed"},
               -1);
  if (FPid < 0) {
    FFailure = "evilwm could not be run (is it installed?)";
    return;
  }
  const xcb_atom_t check = display.Atom("_NET_SUPPORTING_WM_CHECK");
  // The property-change selection wakes NextEvent at each change of a root property, so the check
  // is asked again after each one.
  FRunning = display.WaitUntil([&] { return display.WindowProperty(display.Root(), check).has_value(); },
                               std::chrono::seconds(10));
  if (!FRunning) FFailure = "evilwm did not take the display";
}

TWindowManager::~TWindowManager() {
  if (FPid > 0) {
    // SIGTERM, then a blocking wait, so no zombie is left behind.
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
}

}  // namespace vxTest
