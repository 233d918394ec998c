// A thread that has begun to run its work when its start returns. Tests
// that fork start their peers' threads this way: a thread still starting up
// may hold the allocator's lock (AddressSanitizer's among them) at the
// moment of the fork, and the child would wait on that lock for ever.
#pragma once

#include <future>
#include <thread>
#include <utility>

namespace vxTest {

template <class Work>
std::thread StartedThread(Work work) {
  std::promise<void> started;
  std::future<void> running = started.get_future();
  std::thread thread([work = std::move(work), started = std::move(started)]() mutable {
    started.set_value();
    work();
  });
  running.wait();
  return thread;
}

}  // namespace vxTest
