// Another program's window for the desktop tests: a plain X client (xcb
// only) that opens one top-level window with the given titles, colour (as
// near as the screen's depth and colormap have it) and place, takes the
// input focus when asked (itself, or through the window manager's
// _NET_ACTIVE_WINDOW when one runs), reports "ready WINDOW-ID" on
// standard output and then waits to be asked to close. It ends with 0 on
// WM_DELETE_WINDOW (which it takes unless --no-delete), 3 when its
// connection is closed (a window manager ending it), 4 after a minute, 5
// on bad arguments, 6 when it did not get the focus. With --windows-above
// N it also makes N more top-level windows (unmapped, titled "Darüber")
// stacked above its own; --compound-wm-name gives WM_NAME as compound
// text, its bytes in hexadecimal; --repeat-net-wm-name N makes
// _NET_WM_NAME the text of --net-wm-name N times over (a title longer than
// a command line takes); --protocols-padding N puts N atoms WM_TAKE_FOCUS
// into WM_PROTOCOLS beside WM_DELETE_WINDOW (a long property to read). With --churn N it makes N windows titled by
// --net-wm-name one after the other instead (unmapped, each taking
// WM_DELETE_WINDOW, each destroyed once the next is made, a millisecond
// apart), reports "ready 0" before and "deleted K" after them (K: the
// requests to close that reached them), and ends.
// Usage: vxwindowpeer --display D [--net-wm-name UTF8] [--wm-name LATIN1]
//        [--compound-wm-name HEX] [--no-delete] [--focus] [--focus-child]
//        [--colour RRGGBB] [--geometry WxH+X+Y] [--windows-above N]
//        [--repeat-net-wm-name N] [--protocols-padding N] [--churn N]
#include <poll.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct TOptions {
  std::string Display, NetWmName, WmName;
  xcb_atom_t WmNameType = XCB_ATOM_STRING;
  int WindowsAbove = 0, NetWmNameRepeats = 1, ProtocolsPadding = 0, Churn = 0;
  bool HasNetWmName = false, HasWmName = false, TakesDelete = true, Focus = false, FocusChild = false;
  uint32_t Colour = 0x3060C0;
  int Width = 300, Height = 200, X = 100, Y = 100;
};

struct TFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TPtr = std::unique_ptr<T, TFree>;

// UTF-8 of code points up to U+00FF as Latin-1 bytes.
std::optional<std::string> Latin1(std::string_view Utf8) {
  std::string out;
  for (size_t i = 0; i < Utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(Utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < Utf8.size()) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(Utf8[++i]) & 0x3F)));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// Bytes written as pairs of hexadecimal digits.
std::optional<std::string> FromHex(std::string_view Hex) {
  if (Hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < Hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair(Hex.substr(i, 2));
    bytes.push_back(static_cast<char>(std::strtoul(pair.c_str(), &end, 16)));
    if (end != pair.c_str() + 2) return std::nullopt;
  }
  return bytes;
}

bool Parse(int argc, char** argv, TOptions& Options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--display" && hasValue) {
      Options.Display = argv[++i];
    } else if (arg == "--net-wm-name" && hasValue) {
      Options.NetWmName = argv[++i];
      Options.HasNetWmName = true;
    } else if (arg == "--wm-name" && hasValue) {
      const std::optional<std::string> name = Latin1(argv[++i]);
      if (!name) return false;
      Options.WmName = *name;
      Options.HasWmName = true;
    } else if (arg == "--compound-wm-name" && hasValue) {
      const std::optional<std::string> name = FromHex(argv[++i]);
      if (!name) return false;
      Options.WmName = *name;
      Options.WmNameType = XCB_ATOM_NONE;  // COMPOUND_TEXT, an atom the display names
      Options.HasWmName = true;
    } else if (arg == "--windows-above" && hasValue) {
      Options.WindowsAbove = std::atoi(argv[++i]);
    } else if (arg == "--churn" && hasValue) {
      Options.Churn = std::atoi(argv[++i]);
    } else if (arg == "--repeat-net-wm-name" && hasValue) {
      Options.NetWmNameRepeats = std::atoi(argv[++i]);
    } else if (arg == "--protocols-padding" && hasValue) {
      Options.ProtocolsPadding = std::atoi(argv[++i]);
    } else if (arg == "--no-delete") {
      Options.TakesDelete = false;
    } else if (arg == "--focus") {
      Options.Focus = true;
    } else if (arg == "--focus-child") {
      Options.Focus = Options.FocusChild = true;
    } else if (arg == "--colour" && hasValue) {
      Options.Colour = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 16));
    } else if (arg == "--geometry" && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d+%d+%d", &Options.Width, &Options.Height, &Options.X, &Options.Y) != 4)
        return false;
    } else {
      return false;
    }
  }
  if (Options.NetWmNameRepeats < 1 || Options.ProtocolsPadding < 0) return false;
  std::string repeated;
  for (int i = 0; i < Options.NetWmNameRepeats; ++i) repeated += Options.NetWmName;
  Options.NetWmName = std::move(repeated);
  return !Options.Display.empty();
}

class TPeer {
 public:
  explicit TPeer(const TOptions& Options) : FOptions(Options) {}
  ~TPeer() {
    if (FConnection) xcb_disconnect(FConnection);
  }

  int Run() {
    int screenNumber = 0;
    FConnection = xcb_connect(FOptions.Display.c_str(), &screenNumber);
    if (xcb_connection_has_error(FConnection)) return 3;
    // The screen the display's name gives (":1.1" is screen 1).
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return 5;
    FScreen = screens.data;
    FDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    if (FOptions.Churn > 0) return Churn();
    CreateWindows();
    CreateWindowsAbove();
    xcb_map_window(FConnection, FWindow);
    xcb_flush(FConnection);
    // A window manager marks the window with WM_STATE once it manages it,
    // which may come after the window is mapped; only then is it found as
    // the program's window inside the frame.
    if (!WaitFor([&] { return FMapped && (!FManaged || FStateSet); })) return 3;
    if (FOptions.Focus) {
      AskForFocus();
      const auto focusDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      if (!WaitFor([&] { return FFocused && (!FManaged || ActiveWindowIsMine()); }, focusDeadline)) return 6;
    }
    std::printf("ready %u\n", FWindow);
    std::fflush(stdout);
    if (!WaitFor([&] { return FDeleteAsked; })) return xcb_connection_has_error(FConnection) ? 3 : 4;
    return 0;
  }

 private:
  xcb_atom_t Atom(const char* Name) {
    TPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::optional<xcb_window_t> WindowProperty(xcb_window_t Window, xcb_atom_t Name) {
    TPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, Window, Name, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || xcb_get_property_value_length(reply.get()) != 4)
      return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  }

  // The pixel value of the colour RRGGBB in the screen's default colormap,
  // whatever the screen's depth and visual.
  uint32_t Pixel(uint32_t Rgb) {
    const auto wide = [Rgb](int Shift) { return static_cast<uint16_t>(((Rgb >> Shift) & 0xFF) * 0x101); };
    TPtr<xcb_alloc_color_reply_t> reply(xcb_alloc_color_reply(
        FConnection, xcb_alloc_color(FConnection, FScreen->default_colormap, wide(16), wide(8), wide(0)), nullptr));
    return reply ? reply->pixel : Rgb;
  }

  bool ActiveWindowIsMine() { return WindowProperty(FScreen->root, Atom("_NET_ACTIVE_WINDOW")) == FWindow; }

  void CreateWindows() {
    FWindow = xcb_generate_id(FConnection);
    const uint32_t values[] = {Pixel(FOptions.Colour), XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE |
                                                    XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, FScreen->root, static_cast<int16_t>(FOptions.X),
                      static_cast<int16_t>(FOptions.Y), static_cast<uint16_t>(FOptions.Width),
                      static_cast<uint16_t>(FOptions.Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      FScreen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    if (FOptions.HasNetWmName)
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 8,
                          static_cast<uint32_t>(FOptions.NetWmName.size()), FOptions.NetWmName.data());
    if (FOptions.HasWmName) {
      const xcb_atom_t type = FOptions.WmNameType == XCB_ATOM_NONE ? Atom("COMPOUND_TEXT") : FOptions.WmNameType;
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, XCB_ATOM_WM_NAME, type, 8,
                          static_cast<uint32_t>(FOptions.WmName.size()), FOptions.WmName.data());
    }
    // WM_NORMAL_HINTS: the place and size are the user's (USPosition, USSize).
    uint32_t hints[18] = {1 | 2, static_cast<uint32_t>(FOptions.X), static_cast<uint32_t>(FOptions.Y),
                          static_cast<uint32_t>(FOptions.Width), static_cast<uint32_t>(FOptions.Height)};
    xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    FProtocols = Atom("WM_PROTOCOLS");
    FWmState = Atom("WM_STATE");
    FDelete = Atom("WM_DELETE_WINDOW");
    std::vector<xcb_atom_t> protocols(static_cast<size_t>(FOptions.ProtocolsPadding), Atom("WM_TAKE_FOCUS"));
    if (FOptions.TakesDelete) protocols.push_back(FDelete);
    if (!protocols.empty())
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, FWindow, FProtocols, XCB_ATOM_ATOM, 32,
                          static_cast<uint32_t>(protocols.size()), protocols.data());
    FFocusTarget = FWindow;
    if (FOptions.FocusChild) {
      FFocusTarget = xcb_generate_id(FConnection);
      const uint32_t childValues[] = {Pixel(FOptions.Colour ^ 0xFFFFFF), XCB_EVENT_MASK_FOCUS_CHANGE};
      xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FFocusTarget, FWindow, 10, 10, 50, 50, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                        childValues);
      xcb_map_window(FConnection, FFocusTarget);
    }
    // A window manager names its check window on the root window.
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    FManaged = WindowProperty(FScreen->root, check).has_value();
    if (FManaged) {
      const uint32_t rootEvents[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
      xcb_change_window_attributes(FConnection, FScreen->root, XCB_CW_EVENT_MASK, rootEvents);
    }
  }

  int Churn() {
    const xcb_atom_t netWmName = Atom("_NET_WM_NAME"), utf8 = Atom("UTF8_STRING");
    FProtocols = Atom("WM_PROTOCOLS");
    FDelete = Atom("WM_DELETE_WINDOW");
    std::printf("ready 0\n");
    std::fflush(stdout);
    int deleted = 0;
    const auto count = [&](const xcb_generic_event_t& Event) {
      if ((Event.response_type & 0x7F) != XCB_CLIENT_MESSAGE) return;
      const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(Event);
      deleted += message.type == FProtocols && message.data.data32[0] == FDelete;
    };
    xcb_window_t previous = XCB_WINDOW_NONE;
    for (int i = 0; i < FOptions.Churn; ++i) {
      const xcb_window_t window = xcb_generate_id(FConnection);
      xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, FScreen->root, 0, 0, 10, 10, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual, 0, nullptr);
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, window, netWmName, utf8, 8,
                          static_cast<uint32_t>(FOptions.NetWmName.size()), FOptions.NetWmName.data());
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, window, FProtocols, XCB_ATOM_ATOM, 32, 1, &FDelete);
      if (previous != XCB_WINDOW_NONE) xcb_destroy_window(FConnection, previous);
      previous = window;
      xcb_flush(FConnection);
      pollfd wait{xcb_get_file_descriptor(FConnection), POLLIN, 0};
      poll(&wait, 1, 1);
      while (TPtr<xcb_generic_event_t> event{xcb_poll_for_event(FConnection)}) count(*event);
    }
    xcb_destroy_window(FConnection, previous);
    // Every request that reached a window came before the last one went,
    // so before this answer.
    TPtr<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    while (TPtr<xcb_generic_event_t> event{xcb_poll_for_event(FConnection)}) count(*event);
    if (!sync) return 3;
    std::printf("deleted %d\n", deleted);
    std::fflush(stdout);
    return 0;
  }

  // Made after its own window, so stacked above it; all sent at once.
  void CreateWindowsAbove() {
    static constexpr char title[] = "Dar\xC3\xBC" "ber";
    const xcb_atom_t netWmName = Atom("_NET_WM_NAME"), utf8 = Atom("UTF8_STRING");
    for (int i = 0; i < FOptions.WindowsAbove; ++i) {
      const xcb_window_t window = xcb_generate_id(FConnection);
      xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, FScreen->root, 0, 0, 10, 10, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual, 0, nullptr);
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, window, netWmName, utf8, 8, sizeof title - 1, title);
    }
  }

  void AskForFocus() {
    if (!FManaged) {
      xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_PARENT, FFocusTarget, XCB_CURRENT_TIME);
    } else {
      xcb_client_message_event_t message{};
      message.response_type = XCB_CLIENT_MESSAGE;
      message.format = 32;
      message.window = FWindow;
      message.type = Atom("_NET_ACTIVE_WINDOW");
      message.data.data32[0] = 2;  // on the user's behalf
      xcb_send_event(FConnection, 0, FScreen->root,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&message));
    }
    xcb_flush(FConnection);
  }

  void Handle(const xcb_generic_event_t& Event) {
    switch (Event.response_type & 0x7F) {
      case XCB_MAP_NOTIFY:
        FMapped |= reinterpret_cast<const xcb_map_notify_event_t&>(Event).window == FWindow;
        break;
      case XCB_PROPERTY_NOTIFY: {
        const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(Event);
        if (change.window == FWindow && change.atom == FWmState)
          FStateSet = change.state == XCB_PROPERTY_NEW_VALUE;
        break;
      }
      case XCB_FOCUS_IN: {
        const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(Event);
        if (focus.event == FFocusTarget && focus.detail != XCB_NOTIFY_DETAIL_POINTER) FFocused = true;
        break;
      }
      case XCB_FOCUS_OUT: {
        const auto& focus = reinterpret_cast<const xcb_focus_out_event_t&>(Event);
        if (focus.event == FFocusTarget && focus.detail != XCB_NOTIFY_DETAIL_POINTER) FFocused = false;
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(Event);
        FDeleteAsked |= message.type == FProtocols && message.data.data32[0] == FDelete;
        break;
      }
      default:
        break;
    }
  }

  // Handles events until Done holds; false at the deadline or when the
  // connection ends.
  template <class Condition>
  bool WaitFor(Condition Done, std::optional<std::chrono::steady_clock::time_point> Until = std::nullopt) {
    const auto deadline = Until ? std::min(*Until, FDeadline) : FDeadline;
    for (;;) {
      while (TPtr<xcb_generic_event_t> event{xcb_poll_for_event(FConnection)}) Handle(*event);
      if (Done()) return true;
      if (xcb_connection_has_error(FConnection)) return false;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{xcb_get_file_descriptor(FConnection), POLLIN, 0};
      poll(&wait, 1, static_cast<int>(left.count()));
    }
  }

  const TOptions& FOptions;
  xcb_connection_t* FConnection = nullptr;
  const xcb_screen_t* FScreen = nullptr;
  std::chrono::steady_clock::time_point FDeadline;
  xcb_window_t FWindow = XCB_WINDOW_NONE, FFocusTarget = XCB_WINDOW_NONE;
  xcb_atom_t FProtocols = XCB_ATOM_NONE, FDelete = XCB_ATOM_NONE, FWmState = XCB_ATOM_NONE;
  bool FManaged = false, FMapped = false, FStateSet = false, FFocused = false, FDeleteAsked = false;
};

}  // namespace

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
  TOptions options;
  if (!Parse(argc, argv, options)) {
    std::fprintf(stderr, "usage: vxwindowpeer --display D [options]\n");
    return 5;
  }
  return TPeer(options).Run();
}
