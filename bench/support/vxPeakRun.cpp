// Runs a program and reports what it took, counted apart from whoever
// started this one: a program started straight from a large process is
// charged the pages of that process (the kernel's peak of a child begins
// with the memory it was spawned from), a child of this small one is not.
// Usage: vx_peak_run PROGRAM [ARGUMENTS...]. The exit status is the
// program's; the last line on standard error is
// "vx_peak_run: maxrss_kib=N user_us=N system_us=N".
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 2;
  const auto micro = [](const timeval& Time) {
    return std::to_string(static_cast<long long>(Time.tv_sec) * 1000000 + Time.tv_usec);
  };
  const std::string report = "\nvx_peak_run: maxrss_kib=" + std::to_string(usage.ru_maxrss) +
                             " user_us=" + micro(usage.ru_utime) + " system_us=" + micro(usage.ru_stime) + "\n";
  if (write(2, report.data(), report.size()) != static_cast<ssize_t>(report.size())) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
