// Closing of the owned file descriptor, and writing whole to a descriptor.
#include "platform/base/vxFileDescriptor.h"

#include <unistd.h>

#include <cerrno>

void TFileDescriptor::Reset(int Fd) noexcept {
  const int old = std::exchange(FFd, Fd);
  if (old < 0 || old == Fd) return;
  // Closing is clean-up: it must not change the errno a caller is about to read.
  const int saved = errno;
  ::close(old);
  errno = saved;
}

bool WriteAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    const ssize_t wrote = ::write(Fd, Data.data(), Data.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    Data.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}
