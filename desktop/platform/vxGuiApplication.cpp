// The Qt application of the desktop operations.
#include "desktop/platform/vxGuiApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "desktop/platform/vxToolkitPlatform.h"

namespace vxGuiApplication {

bool OnX11() {
  if (QCoreApplication::instance()) return QGuiApplication::platformName() == "xcb";
  const std::vector<vxToolkitPlatform::TCandidate> candidates = vxToolkitPlatform::Candidates();
  return !candidates.empty() && candidates.front().Name == "xcb";
}

bool Acquire(std::string& Reason) {
  if (!QCoreApplication::instance()) {
    // Qt ends the process when the platform it tries cannot start: the
    // platform is checked first and named to it, so it tries no other.
    const vxToolkitPlatform::TChoice choice = vxToolkitPlatform::Choose();
    if (!choice.Usable) {
      Reason = choice.Reason;
      return false;
    }
    // The application keeps references to its arguments for its life.
    static int argc = 3;
    static char name[] = "vxdesktop";
    static char flag[] = "-platform";
    static std::string& platform = *new std::string;  // never destroyed, as the application
    platform = choice.Platform;
    static char* argv[] = {name, flag, nullptr, nullptr};
    argv[2] = platform.data();
    // Qt sets the C locale from the environment; the host's stays as it was.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // Made once and never destroyed: Qt's own process-wide objects may be
    // gone by the time static destructors run, and the host may still use it.
    static QApplication* application = std::make_unique<QApplication>(argc, argv).release();
    std::setlocale(LC_ALL, locale.c_str());
    (void)application;
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    Reason = "the process's Qt application has no widgets";
    return false;
  }
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
    Reason = "not called on the thread of the Qt application";
    return false;
  }
  return true;
}

}  // namespace vxGuiApplication
