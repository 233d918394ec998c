// XOpenDisplay for the display-name comparisons.
#include "desktop/vxXlibDisplay.h"

#include <X11/Xlib.h>

namespace vxXlibDisplay {

bool Opens(const std::string& Name) {
  Display* display = XOpenDisplay(Name.c_str());
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace vxXlibDisplay
