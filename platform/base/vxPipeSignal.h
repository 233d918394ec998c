// SIGPIPE on the calling thread. A write to a socket the peer closed raises
// it where MSG_NOSIGNAL is not at hand (sendfile, xcb's writev), and its
// default ends the host's whole process: such writers block it on their
// thread and take one raised meanwhile.
#pragma once

#include <signal.h>

namespace vxPipeSignal {

// Blocks SIGPIPE on the calling thread; the mask before it into OldMask.
void Block(sigset_t* OldMask = nullptr);
// Takes a SIGPIPE pending on the calling thread (errno kept).
void TakePending();

// SIGPIPE blocked on the thread that makes it while it lives; one raised
// meanwhile is taken before the thread's mask comes back (one pending
// before is left to its owner). Made and ended on one thread.
class TBlockedHere {
 public:
  TBlockedHere();
  ~TBlockedHere();
  TBlockedHere(const TBlockedHere&) = delete;
  TBlockedHere& operator=(const TBlockedHere&) = delete;

 private:
  sigset_t FOldMask;
  bool FWasPending = false;
};

}  // namespace vxPipeSignal
