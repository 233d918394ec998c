// The desktop library's start-up step: it gives the core its way of asking
// another program's window to close (TvxTools::RemoteCloseApplication),
// which the core, linking no window system, cannot have itself. A program
// that links the desktop library runs these steps with its own
// (vxStartup::Run); tests call Initialize themselves.
#pragma once

#include <span>

#include "core/vxStartup.h"

namespace vxDesktopStartup {

std::span<const vxStartup::TStartupStep> DesktopSteps();

void Initialize();
void Finalize();

}  // namespace vxDesktopStartup
