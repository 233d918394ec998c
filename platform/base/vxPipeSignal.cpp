// SIGPIPE blocked and taken on the calling thread.
#include "platform/base/vxPipeSignal.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace vxPipeSignal {

namespace {

sigset_t PipeOnly() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

void Block(sigset_t* OldMask) {
  const sigset_t set = PipeOnly();
  pthread_sigmask(SIG_BLOCK, &set, OldMask);
}

void TakePending() {
  const sigset_t set = PipeOnly();
  const timespec none{};
  const int saved = errno;
  // With a zero timeout, sigtimedwait takes a pending SIGPIPE without waiting. The loop ends once
  // none is left, and the errno that call sets is put back.
  while (sigtimedwait(&set, nullptr, &none) == SIGPIPE) {
  }
  errno = saved;
}

TBlockedHere::TBlockedHere() {
  Block(&FOldMask);
  sigset_t pending;
  // This is read before anything runs under the block, so a SIGPIPE already pending stays for its
  // owner.
  FWasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

TBlockedHere::~TBlockedHere() {
  const int saved = errno;
  // The mask is restored only after the take, so a SIGPIPE raised meanwhile never reaches its
  // default action.
  if (!FWasPending) TakePending();
  pthread_sigmask(SIG_SETMASK, &FOldMask, nullptr);
  errno = saved;
}

}  // namespace vxPipeSignal
