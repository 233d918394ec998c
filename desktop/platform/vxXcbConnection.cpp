// The connection to the X display, with replies waited for against one
// deadline.
#include "desktop/platform/vxXcbConnection.h"

#include <poll.h>
#include <xcb/xcbext.h>

#include <cstdlib>

namespace vxXcb {

namespace {

// Property values longer than this (in 32-bit units, 4 MiB) are not read.
constexpr uint32_t MaxPropertyUnits = 1u << 20;

}  // namespace

TConnection::TConnection(std::chrono::milliseconds Budget)
    : FDeadline(std::chrono::steady_clock::now() + Budget) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    Fail("no display (DISPLAY is not set)");
    return;
  }
  int screenNumber = 0;
  FConnection = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(FConnection)) {
    Fail(std::string("the display '") + display + "' cannot be opened");
    return;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(Setup());
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    Fail(std::string("the display '") + display + "' has no such screen");
    return;
  }
  FScreen = screens.data;
}

TConnection::~TConnection() {
  if (FConnection != nullptr) xcb_disconnect(FConnection);  // also frees one in error
}

void TConnection::Fail(std::string Reason) {
  if (FFailure.empty()) FFailure = std::move(Reason);
}

void* TConnection::WaitForReply(unsigned int Sequence) {
  if (!Usable()) return nullptr;
  xcb_flush(FConnection);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(FConnection, Sequence, &reply, &error) != 0) {
      std::free(error);
      return reply;
    }
    if (xcb_connection_has_error(FConnection)) {
      Fail("the connection to the display broke");
      return nullptr;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Fail("the display did not answer in time");
      return nullptr;
    }
    pollfd wait{xcb_get_file_descriptor(FConnection), POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left.count()));
  }
}

bool TConnection::Succeeded(xcb_void_cookie_t Request) {
  // Once a later request is answered, the outcome of this one is known and
  // asking for it does not block.
  if (!Wait<xcb_get_input_focus_reply_t>(xcb_get_input_focus(FConnection).sequence)) return false;
  std::unique_ptr<xcb_generic_error_t, TFree> error(xcb_request_check(FConnection, Request));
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

std::optional<TProperty> TConnection::Property(xcb_window_t Window, xcb_atom_t Name) {
  if (!Usable() || Name == XCB_ATOM_NONE) return std::nullopt;
  const auto reply = Wait<xcb_get_property_reply_t>(
      xcb_get_property(FConnection, 0, Window, Name, XCB_GET_PROPERTY_TYPE_ANY, 0, MaxPropertyUnits).sequence);
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  TProperty property;
  property.Type = reply->type;
  property.Format = reply->format;
  property.Bytes.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                        static_cast<size_t>(xcb_get_property_value_length(reply.get())));
  return property;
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

bool TConnection::Tree(xcb_window_t Window, xcb_window_t& Parent, std::vector<xcb_window_t>& Children) {
  if (!Usable()) return false;
  const auto reply = Wait<xcb_query_tree_reply_t>(xcb_query_tree(FConnection, Window).sequence);
  if (!reply) return false;
  Parent = reply->parent;
  const xcb_window_t* children = xcb_query_tree_children(reply.get());
  Children.assign(children, children + xcb_query_tree_children_length(reply.get()));
  return true;
}

}  // namespace vxXcb
