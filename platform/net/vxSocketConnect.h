// A stream socket connected before a deadline, whatever the peer does: the
// connect never blocks (a local server that takes no connections fills its
// queue, and a blocking connect would then wait for it without end).
#pragma once

#include <sys/socket.h>

#include "platform/base/vxDeadline.h"
#include "platform/base/vxFileDescriptor.h"

namespace vxSocketConnect {

// A non-blocking, close-on-exec stream socket connected to Address before
// Deadline (tried once however late); invalid when it is not. A local
// socket whose queue is full is tried again until the deadline.
TFileDescriptor ConnectBefore(const sockaddr* Address, socklen_t Length, vxDeadline::TClock::time_point Deadline);

}  // namespace vxSocketConnect
