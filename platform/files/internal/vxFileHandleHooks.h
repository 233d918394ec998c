// Hooks of the atomic file writer that only tests use.
#pragma once

#include <chrono>

namespace vxFileSystem::internal {

// How long a save written in place waits for a reader that takes nothing
// (TAtomicFileWriter::InPlaceStallSeconds until set), process-wide.
void SetInPlaceStallLimit(std::chrono::milliseconds Limit);

}  // namespace vxFileSystem::internal
