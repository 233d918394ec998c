// The desktop's start-up step: the window closer registered with the core.
#include "desktop/vxDesktopStartup.h"

#include <cerrno>
#include <string>

#include "core/vxToolsProcess.h"
#include "desktop/platform/vxX11Windows.h"

namespace vxDesktopStartup {

namespace {

// False tells why in the calling thread's last error (errno, as
// TvxTools::GetLastErrorMessage reads it): no window has the title
// (ENOENT), the display did not answer in time (ETIMEDOUT, which may leave
// windows not looked at), or it could not be reached or asked (EIO).
bool CloseByTitle(const ustring& WindowCaption) {
  std::string reason;
  switch (vxX11Windows::RequestClose(WindowCaption, reason)) {
    case vxX11Windows::TOutcome::Done:
      return true;
    case vxX11Windows::TOutcome::NoWindow:
      errno = ENOENT;
      return false;
    case vxX11Windows::TOutcome::TimedOut:
      errno = ETIMEDOUT;
      return false;
    case vxX11Windows::TOutcome::Failed:
      break;
  }
  errno = EIO;
  return false;
}

}  // namespace

std::span<const vxStartup::TStartupStep> DesktopSteps() {
  static constexpr vxStartup::TStartupStep steps[] = {{"vxDesktop", Initialize, Finalize}};
  return steps;
}

void Initialize() { TvxTools::SetApplicationCloser(CloseByTitle); }
void Finalize() { TvxTools::SetApplicationCloser(nullptr); }

}  // namespace vxDesktopStartup
