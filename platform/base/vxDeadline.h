// The time left before a deadline on the steady clock, as the milliseconds
// that poll and the other waits of the system take.
#pragma once

#include <algorithm>
#include <chrono>

namespace vxDeadline {

using TClock = std::chrono::steady_clock;

// Whole milliseconds left before Deadline: 0 once it has passed, at most
// 2^30 (about twelve days, so that a caller may still add to it).
inline int MillisecondsLeft(TClock::time_point Deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1LL << 30));
}

}  // namespace vxDeadline
