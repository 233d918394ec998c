// Test support for the registry: every test gets a fresh registry folder,
// named by VARLO_REGISTRY while the test runs, and helpers to look at its files
// and to run work in child processes.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/vxCodePage.h"
#include "platform/registry/vxRegStore.h"
#include "support/vxChildProcess.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { UseFolder(NewFolder()); }

  void TearDown() override {
    FRegistryFolder.reset();  // VARLO_REGISTRY as it was
    FFolders.clear();
  }

  std::string NewFolder() {
    FFolders.push_back(std::make_unique<TTestTempDir>("vxregistry"));
    return FFolders.back()->Path().string();
  }

  void UseFolder(const std::string& folder) {
    Folder = folder;
    FRegistryFolder.reset();
    FRegistryFolder.emplace("VARLO_REGISTRY", Folder);
  }

  // Continues in a copy of the registry folder, so the next reads parse the
  // files afresh instead of using what this process already holds.
  void UseCopy() {
    const std::string copy = NewFolder();
    std::filesystem::copy(Folder, copy, std::filesystem::copy_options::recursive);
    UseFolder(copy);
  }

  std::string FileOf(const std::string& rootName) const { return Folder + "/" + rootName + ".reg"; }

  static std::string ReadFile(const std::string& path) { return TTestTempDir::ReadBytes(path); }
  static void WriteFile(const std::string& path, const std::string& text) { TTestTempDir::WriteBytes(path, text); }

  std::string Folder;

 private:
  std::vector<std::unique_ptr<TTestTempDir>> FFolders;
  std::optional<vxTest::TScopedEnv> FRegistryFolder;
};

// The clock of the store's file checks, moved by the test only, until the
// end of the scope. It is shared with the test's child processes (the time
// of all processes, as the system's clock is), and a writer's wait for a time
// moves it there at once.
class TRegTestClock {
 public:
  TRegTestClock() {
    void* shared = mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("mmap failed");
    Time() = static_cast<int64_t*>(shared);
    static constexpr vxRegFile::TRegClock kClock{&Now, &WaitUntil};
    vxRegFile::SetRegClock(&kClock);
  }
  ~TRegTestClock() {
    vxRegFile::SetRegClock(nullptr);
    munmap(Time(), sizeof(int64_t));
    Time() = nullptr;
  }
  TRegTestClock(const TRegTestClock&) = delete;
  TRegTestClock& operator=(const TRegTestClock&) = delete;

  void AdvanceMilliseconds(int64_t ms) const { Clock().fetch_add(ms * 1'000'000); }

 private:
  static int64_t*& Time() {
    static int64_t* time = nullptr;
    return time;
  }
  static std::atomic_ref<int64_t> Clock() { return std::atomic_ref<int64_t>(*Time()); }
  static int64_t Now() { return Clock().load(); }
  static void WaitUntil(int64_t time) {
    int64_t now = Clock().load();
    while (now < time && !Clock().compare_exchange_weak(now, time)) {
    }
  }
};

using vxTest::RunInChild;
using vxTest::WaitForChild;

inline ustring Num(long long n) {
  const std::string text = std::to_string(n);
  return ustring(text.begin(), text.end());
}

// Prefix followed by the number N.
inline ustring Label(ustring prefix, long long n) {
  prefix += Num(n);
  return prefix;
}

// Users other than root for tests that run as root: "nobody", and one that
// no account names.
constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 65533;

// In a child process of a test: gives up root rights for those of User (in
// the group of the same number); nothing to do when not root. False when
// that fails.
inline bool BecomeUser(uid_t user) {
  return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0);
}

// Runs Checks in a child process that gives up root rights first (root may
// read and write anything); returns the text Checks gave.
template <class Checks>
std::string RunUnprivileged(Checks checks) {
  const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
    if (!BecomeUser(kNobody)) return std::string("cannot give up root rights");
    return checks();
  });
  EXPECT_EQ(output.ExitCode, 0);
  return output.Text;
}

inline std::string Flag(bool value) { return value ? "1" : "0"; }
