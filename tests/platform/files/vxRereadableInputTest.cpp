// Inputs read more than once: a regular file through the descriptor opened
// first (a rename over its name changes nothing), a pipe and a FIFO read
// once into an unnamed copy that leaves no name behind, a socket named by
// its descriptor, and what cannot be opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/base/vxCodePage.h"
#include "platform/files/vxRereadableInput.h"
#include "support/vxTestTempDir.h"

namespace {

using vxFileSystem::TRereadableInput;

// Bytes larger than one block of the copy, not a multiple of it.
std::string Bytes() {
  std::string bytes;
  for (int i = 0; bytes.size() < 200000; ++i) bytes += std::to_string(i) + ",";
  return bytes;
}

void Feed(int Fd, const std::string& Bytes) {
  for (size_t done = 0; done < Bytes.size();) {
    const ssize_t wrote = write(Fd, Bytes.data() + done, Bytes.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  close(Fd);
}

TEST(RereadableInput, ARegularFileIsReadThroughItsDescriptor) {
  TTestTempDir dir, temp;
  TTestTempDir::WriteBytes(dir.File("in"), Bytes());
  const TRereadableInput input(dir.WideFile("in"), Utf8ToWide(temp.File("")));
  ASSERT_TRUE(input.Valid());
  EXPECT_FALSE(input.Copied());
  TTestTempDir::WriteBytes(dir.File("other"), "other");
  std::filesystem::rename(dir.File("other"), dir.File("in"));
  std::string read;
  ASSERT_TRUE(input.ReadAll(read));
  EXPECT_EQ(read, Bytes());
  char piece[5];
  EXPECT_EQ(input.ReadAt(piece, sizeof piece, 2), 5);
  EXPECT_EQ(std::string(piece, 5), Bytes().substr(2, 5));
}

TEST(RereadableInput, APipeOrAFifoIsCopiedOnceIntoAnUnnamedFile) {
  TTestTempDir dir, temp;
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a pipe");
    std::string path;
    std::thread writer;
    int ends[2] = {-1, -1};
    if (fifo) {
      path = dir.File("fifo");
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      writer = std::thread([&] { Feed(open(path.c_str(), O_WRONLY), Bytes()); });
    } else {
      ASSERT_EQ(pipe(ends), 0);
      path = "/dev/fd/" + std::to_string(ends[0]);
      writer = std::thread(Feed, ends[1], Bytes());
    }
    const TRereadableInput input(Utf8ToWide(path), Utf8ToWide(temp.File("")));
    writer.join();
    if (ends[0] >= 0) close(ends[0]);
    ASSERT_TRUE(input.Valid());
    EXPECT_TRUE(input.Copied());
    for (int time = 0; time < 2; ++time) {
      std::string read;
      ASSERT_TRUE(input.ReadAll(read));
      EXPECT_EQ(read, Bytes());
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path())) << "the copy has a name";
  }
}

// A connected socket of 127.0.0.1: the reading end; the writing end in
// Writer.
int TcpPair(int& Writer) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  Writer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(Writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  const int reader = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return reader;
}

// Linux refuses to open a socket by its /proc name; standard input, /dev/fd/N
// and /proc/self/fd/N of a socket pair or a TCP socket are read through the
// descriptor and copied like a pipe.
TEST(RereadableInput, ASocketNamedByItsDescriptorIsCopied) {
  TTestTempDir temp;
  for (const bool tcp : {false, true}) {
    for (const std::string name : {"/dev/stdin", "/dev/fd/", "/proc/self/fd/"}) {
      SCOPED_TRACE(name + (tcp ? " of a TCP socket" : " of a socket pair"));
      int ends[2] = {-1, -1};
      if (tcp) {
        ends[0] = TcpPair(ends[1]);
      } else {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      }
      ASSERT_GE(ends[0], 0);
      int savedStdin = -1;
      std::string path = name;
      if (name == "/dev/stdin") {
        savedStdin = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
      } else {
        path += std::to_string(ends[0]);
      }
      std::thread writer(Feed, ends[1], Bytes());
      const TRereadableInput input(Utf8ToWide(path), Utf8ToWide(temp.File("")));
      const int error = errno;
      writer.join();
      close(ends[0]);
      if (savedStdin >= 0) {
        dup2(savedStdin, STDIN_FILENO);
        close(savedStdin);
      }
      ASSERT_TRUE(input.Valid()) << std::strerror(error);
      EXPECT_TRUE(input.Copied());
      std::string read;
      ASSERT_TRUE(input.ReadAll(read));
      EXPECT_EQ(read, Bytes());
    }
  }
  // A descriptor that is not open is still not found.
  const TRereadableInput closed(u"/dev/fd/999999", Utf8ToWide(temp.File("")));
  EXPECT_FALSE(closed.Valid());
}

TEST(RereadableInput, WhatCannotBeOpenedIsInvalidWithItsReason) {
  TTestTempDir dir;
  const TRereadableInput missing(dir.WideFile("none"), dir.WideFile(""));
  EXPECT_FALSE(missing.Valid());
  EXPECT_EQ(errno, ENOENT);
  const TRereadableInput folder(dir.WideFile(""), dir.WideFile(""));
  EXPECT_FALSE(folder.Valid());
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
