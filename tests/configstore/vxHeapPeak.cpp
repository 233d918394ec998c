// The test program's operator new and delete, counting the bytes held
// (malloc's usable size of each block) and their peak.
#include "tests/configstore/vxHeapPeak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Bytes currently held and the highest value Held has reached since the last reset; both count
// malloc's usable size rather than the requested size.
std::atomic<long long> Held{0}, Peak{0};

void* Take(size_t Size, size_t Alignment = 0) {
  // A zero-byte request takes one byte, so it still gets a real block and is counted.
  if (Size == 0) Size = 1;
  // Aligned requests round the size up to a multiple of the alignment: Size 100 with Alignment 64
  // asks for 128 bytes.
  void* block = Alignment > alignof(std::max_align_t)
                    ? std::aligned_alloc(Alignment, (Size + Alignment - 1) / Alignment * Alignment)
                    : std::malloc(Size);
  if (!block) throw std::bad_alloc();
  const long long held = Held += static_cast<long long>(malloc_usable_size(block));
  // Raises Peak to held only when held is larger; a failed exchange reloads peak, and the loop
  // retries until Peak is at least held.
  for (long long peak = Peak.load(); held > peak && !Peak.compare_exchange_weak(peak, held);) {
  }
  return block;
}

void Give(void* Block) noexcept {
  if (!Block) return;
  // Subtracts the same usable size Take added for this block, so Held returns to its earlier
  // value.
  Held -= static_cast<long long>(malloc_usable_size(Block));
  std::free(Block);
}

}  // namespace

namespace vxTest {

// Resets the shared Peak to the current Held, so Bytes reports growth since this object was made.
THeapPeak::THeapPeak() : FStart(Held.load()) { Peak = FStart; }

size_t THeapPeak::Bytes() const {
  const long long peak = Peak.load();
  // Reports zero when the peak is at or below the starting count.
  return peak > FStart ? static_cast<size_t>(peak - FStart) : 0;
}

}  // namespace vxTest

void* operator new(size_t Size) { return Take(Size); }
void* operator new[](size_t Size) { return Take(Size); }
void* operator new(size_t Size, std::align_val_t Alignment) { return Take(Size, static_cast<size_t>(Alignment)); }
void* operator new[](size_t Size, std::align_val_t Alignment) { return Take(Size, static_cast<size_t>(Alignment)); }
// Turns Take's bad_alloc into a null return.
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Take(Size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t Size, const std::nothrow_t& Tag) noexcept { return operator new(Size, Tag); }
// Every delete form goes to Give and ignores any size or alignment argument, because free releases
// blocks from both malloc and aligned_alloc.
void operator delete(void* Block) noexcept { Give(Block); }
void operator delete[](void* Block) noexcept { Give(Block); }
void operator delete(void* Block, size_t) noexcept { Give(Block); }
void operator delete[](void* Block, size_t) noexcept { Give(Block); }
void operator delete(void* Block, std::align_val_t) noexcept { Give(Block); }
void operator delete[](void* Block, std::align_val_t) noexcept { Give(Block); }
void operator delete(void* Block, size_t, std::align_val_t) noexcept { Give(Block); }
void operator delete[](void* Block, size_t, std::align_val_t) noexcept { Give(Block); }
void operator delete(void* Block, const std::nothrow_t&) noexcept { Give(Block); }
void operator delete[](void* Block, const std::nothrow_t&) noexcept { Give(Block); }
