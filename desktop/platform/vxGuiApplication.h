// The Qt application the desktop operations run in: the caller's own when
// it has one, else one made on first use and kept for the process's life.
// Qt headers stay inside desktop/platform/.
#pragma once

#include <string>

namespace vxGuiApplication {

// Makes sure a widgets application exists and that the calling thread is
// its thread. False with the reason when no platform of the toolkit can
// start (no application is then made, so Qt cannot abort the process), when the
// caller's application has no widgets, or on another thread.
bool Acquire(std::string& Reason);

// Whether the desktop is an X11 one: the running application's platform,
// else the first one Qt would try, is Qt's X11 platform.
bool OnX11();

}  // namespace vxGuiApplication
