// What the test program holds through operator new, at most, while a piece
// of work runs: how many bytes the store's own code keeps at once, counted
// without a clock. The libraries below the store (SQLite, libpq) take
// their memory with malloc, which is not counted.
#pragma once

#include <cstddef>

namespace vxTest {

// Measures from its construction on (the program's allocations on every
// thread count).
class THeapPeak {
 public:
  THeapPeak();
  // The most bytes held at once since the construction, beyond what was
  // held then.
  size_t Bytes() const;

 private:
  long long FStart;
};

}  // namespace vxTest
