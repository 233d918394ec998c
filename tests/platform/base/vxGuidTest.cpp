// Tests of platform/base/vxGuid.h: fresh random GUIDs, also after a fork,
// and their braced form.
#include "platform/base/vxGuid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

TEST(Guid, BracedFormFromFields) {
  const TGUID guid{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(GuidToString(guid), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
}

TEST(Guid, FreshAndRandomVersion) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const TGUID guid = NewGuid();
    EXPECT_EQ(guid.D3 >> 12, 4);  // random UUID
    EXPECT_TRUE(seen.insert(GuidToString(guid)).second);
  }
}

// Threads and a process made by fork draw GUIDs of their own: none of them
// repeats one its parent drew.
TEST(Guid, FreshInEveryThreadAndAfterAFork) {
  std::set<std::string> seen;
  for (int i = 0; i < 10; ++i) seen.insert(GuidToString(NewGuid()));
  std::string other;
  std::thread([&other] { other = GuidToString(NewGuid()); }).join();
  EXPECT_TRUE(seen.insert(other).second);

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string text = GuidToString(NewGuid());
    const bool written = ::write(pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe[1]);
  char buffer[64] = {};
  const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, 38);
  const std::string drawnByChild(buffer, 38);
  EXPECT_TRUE(seen.insert(drawnByChild).second) << drawnByChild;
  EXPECT_TRUE(seen.insert(GuidToString(NewGuid())).second);
  EXPECT_NE(GuidToString(NewGuid()), drawnByChild);
}
