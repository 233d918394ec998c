// Inputs read more than once: a regular file through the descriptor opened
// first (a rename over its name changes nothing), a pipe and a FIFO read
// once into an unnamed copy that leaves no name behind, and what cannot be
// opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
