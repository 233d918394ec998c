// Tests of platform/base/vxGuid.h: fresh random GUIDs, also after a fork,
// and their braced form.
#include "platform/base/vxGuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "support/vxChildProcess.h"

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

  const vxTest::TChildOutput child = vxTest::RunInChildForText([] { return GuidToString(NewGuid()); });
  ASSERT_EQ(child.ExitCode, 0);
  ASSERT_EQ(child.Text.size(), 38u);
  const std::string& drawnByChild = child.Text;
  EXPECT_TRUE(seen.insert(drawnByChild).second) << drawnByChild;
  EXPECT_TRUE(seen.insert(GuidToString(NewGuid())).second);
  EXPECT_NE(GuidToString(NewGuid()), drawnByChild);
}
