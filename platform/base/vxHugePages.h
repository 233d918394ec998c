// Large blocks of memory about to be filled: backed by huge pages where the
// system offers them, so that filling a block faults once per 2 MiB rather
// than once per page (the faults are most of the cost of fresh memory).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace vxHugePages {

// Advises the pages Data .. Data + Size lie on; blocks below 8 MiB are left
// as they are. The advice covers the whole pages, so that a block of its
// own mapping (as the allocator makes a large one) stays one mapping, which
// the allocator can still move when it grows.
inline void Advise(void* Data, size_t Size) {
  constexpr size_t MinSize = 8 * 1024 * 1024;
  if (Data == nullptr || Size < MinSize) return;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(Data) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(Data) + Size + page - 1) & ~(page - 1);
  (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace vxHugePages
