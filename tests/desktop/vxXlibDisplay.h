// Xlib's own opening of a display, which the display names are compared
// with; apart from the tests because Xlib's macros clash with theirs.
#pragma once

#include <string>

namespace vxXlibDisplay {

// Whether XOpenDisplay opens the display Name.
bool Opens(const std::string& Name);

}  // namespace vxXlibDisplay
