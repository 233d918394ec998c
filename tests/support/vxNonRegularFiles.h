// Files that are no regular files, for the tests of saves: a device node of
// the null or the zero device made in a test's own folder (never the machine's
// /dev/null), a FIFO with a reader waiting on it or one whose pipe is full,
// and what kind of file a path names.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "support/vxStartedThread.h"

namespace vxTest {

// Makes Path a character device node of the memory device Minor. Empty
// when it was made, else why not (making device nodes needs the right to,
// which root has).
inline std::string MakeMemoryDeviceNode(const std::string& Path, unsigned Minor) {
  if (mknod(Path.c_str(), S_IFCHR | 0666, makedev(1, Minor)) == 0) return {};
  return std::string("this process may not make a device node (mknod: ") + std::strerror(errno) + ")";
}

// A node of the null device (what is written to it goes nowhere).
inline std::string MakeNullDeviceNode(const std::string& Path) { return MakeMemoryDeviceNode(Path, 3); }

// A node of the zero device (a read of it never ends).
inline std::string MakeZeroDeviceNode(const std::string& Path) { return MakeMemoryDeviceNode(Path, 5); }

// The kind of what stands at Path, links not followed: 'f' a regular file,
// 'd' a folder, 'l' a link, 'p' a FIFO, 'c' a character device, 's' a
// socket, '-' nothing.
inline char KindOf(const std::string& Path) {
  struct stat st {};
  if (lstat(Path.c_str(), &st) != 0) return '-';
  if (S_ISREG(st.st_mode)) return 'f';
  if (S_ISDIR(st.st_mode)) return 'd';
  if (S_ISLNK(st.st_mode)) return 'l';
  if (S_ISFIFO(st.st_mode)) return 'p';
  if (S_ISCHR(st.st_mode)) return 'c';
  if (S_ISSOCK(st.st_mode)) return 's';
  return '?';
}

// Fills the pipe of the FIFO at Path, which a reader holds open, so that the
// next write finds no room; False when it could not be opened.
inline bool FillFifo(const std::string& Path) {
  const int fd = open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // Single bytes fill what a block no longer fits in.
  while (write(fd, "f", 1) > 0) {
  }
  close(fd);
  return true;
}

// A reader of the FIFO at Path, waiting from its construction on: it takes
// what a writer sends until the writer closes its end. TakeNothing: it
// holds the FIFO open and never reads.
class TFifoReader {
 public:
  explicit TFifoReader(const std::string& Path, bool TakeNothing = false) : FPath(Path) {
    // Open for reading without a writer yet (a blocking open would wait).
    FFd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (FFd < 0 || TakeNothing) return;
    FThread = StartedThread([this] {
      char buffer[65536];
      for (;;) {
        // Until a writer came and went (no test waits longer than this).
        pollfd wait{FFd, POLLIN, 0};
        if (poll(&wait, 1, 60'000) <= 0) return;
        const ssize_t n = read(FFd, buffer, sizeof buffer);
        if (n > 0) FBytes.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EAGAIN) return;
      }
    });
  }
  ~TFifoReader() {
    Bytes();
    if (FFd >= 0) close(FFd);
  }
  TFifoReader(const TFifoReader&) = delete;
  TFifoReader& operator=(const TFifoReader&) = delete;

  bool Waiting() const { return FFd >= 0; }
  // What the reader got, once the writer (if one came) has closed its end.
  const std::string& Bytes() {
    if (!FThread.joinable()) return FBytes;
    // A writer that comes and goes ends the reading also where none came.
    const int writer = open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    FThread.join();
    return FBytes;
  }

 private:
  std::string FPath;
  int FFd = -1;
  std::string FBytes;
  std::thread FThread;
};

}  // namespace vxTest
