// Runs one of our programs for a benchmark through vx_peak_run, so that its
// peak memory and CPU time are its own (bench/support/vxPeakRun.cpp), and
// finds vxstore for it.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/vxRunProgram.h"

namespace vxBench {

// vxstore beside the benchmark's folder (build/release/vxstore).
inline std::string StoreProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "vxstore").string();
}

// Runs Args to their end; what it took (ru_maxrss in KiB, the user and
// system times), or an exception with its output when it failed (ended
// with another status than Status).
inline rusage RunMeasured(std::vector<std::string> Args,
                          std::chrono::seconds Timeout = std::chrono::seconds(600), int Status = 0) {
  Args.insert(Args.begin(), VX_PEAK_RUN);
  const vxTest::TProgramResult result = vxTest::RunProgram(std::move(Args), Timeout);
  const size_t at = result.Output.rfind("vx_peak_run: ");
  if (result.ExitStatus != Status || at == std::string::npos)
    throw std::runtime_error("a program of the benchmark failed: " + result.Output);
  const auto number = [&](const std::string& Name) {
    const size_t from = result.Output.find(Name + "=", at);
    if (from == std::string::npos) throw std::runtime_error("vx_peak_run said no " + Name);
    return std::stoll(result.Output.substr(from + Name.size() + 1));
  };
  rusage usage{};
  usage.ru_maxrss = static_cast<long>(number("maxrss_kib"));
  const auto time = [](long long Micro) {
    return timeval{static_cast<time_t>(Micro / 1000000), static_cast<suseconds_t>(Micro % 1000000)};
  };
  usage.ru_utime = time(number("user_us"));
  usage.ru_stime = time(number("system_us"));
  return usage;
}

}  // namespace vxBench
