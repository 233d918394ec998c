// The process's peak resident memory (VmHWM of /proc/self/status), for tests
// that bound how much memory some work takes: reset the peak, do the work,
// read how far the peak rose.
#pragma once

#include <fstream>
#include <string>

namespace vxTest {

// Whether AddressSanitizer is built in: it holds freed memory in its
// quarantine, so a peak says nothing of what some work keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The peak resident memory in KiB; -1 when it cannot be read.
inline long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    long value = 0;
    for (const char c : line)
      if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    return value;
  }
  return -1;
}

// Lowers the peak to what is resident now, so that what follows shows.
inline void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace vxTest
