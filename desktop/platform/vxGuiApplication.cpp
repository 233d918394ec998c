// The Qt application of the desktop operations.
#include "desktop/platform/vxGuiApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QThread>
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
    std::unique_ptr<vxToolkitPlatform::TApplication> started = vxToolkitPlatform::Start("vxdesktop", Reason);
    if (!started) return false;
    // Never destroyed: Qt's own process-wide objects may be gone by the
    // time static destructors run, and the host may still use it.
    (void)started.release();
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
