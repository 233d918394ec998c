// Counts how often a file is opened while some work runs (inotify), for
// tests of how often a file is read.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace vxTest {

// How often Path is opened while Work runs, or -1 when it cannot be
// watched. (Closes are watched too: the kernel tells two like events in a
// row as one.)
template <class Work>
int OpensOf(const std::string& Path, Work work) {
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, Path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    if (watch >= 0) close(watch);
    return -1;
  }
  work();
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(sizeof(inotify_event) +
                                                            reinterpret_cast<const inotify_event*>(events + at)->len))
      opens += (reinterpret_cast<const inotify_event*>(events + at)->mask & IN_OPEN) != 0;
  close(watch);
  return opens;
}

}  // namespace vxTest
