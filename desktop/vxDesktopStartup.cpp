// The desktop's start-up step: the window closer registered with the core.
#include "desktop/vxDesktopStartup.h"

#include <string>

#include "core/vxToolsProcess.h"
#include "desktop/platform/vxX11Windows.h"

namespace vxDesktopStartup {

namespace {

bool CloseByTitle(const ustring& WindowCaption) {
  std::string reason;
  return vxX11Windows::RequestClose(WindowCaption, reason) == vxX11Windows::TOutcome::Done;
}

}  // namespace

std::span<const vxStartup::TStartupStep> DesktopSteps() {
  static constexpr vxStartup::TStartupStep steps[] = {{"vxDesktop", Initialize, Finalize}};
  return steps;
}

void Initialize() { TvxTools::SetApplicationCloser(CloseByTitle); }
void Finalize() { TvxTools::SetApplicationCloser(nullptr); }

}  // namespace vxDesktopStartup
