// Tests of the hosts file as the lookups read it (platform/net/vxHostsFile.h
// through vxHostLookup): the same addresses as the system's resolver
// (glibc's getaddrinfo, asked in the same namespace) for every kind of
// line, one reading a lookup, and a FIFO or a device in place of the hosts
// file or of resolv.conf read as no file at all instead of holding the
// lookup (in namespaces of their own; skipped without root).
#include "platform/net/vxHostsFile.h"

#include <ares.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <pthread.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/vxFileDescriptor.h"
#include "platform/net/vxHostLookup.h"
#include "support/vxFileOpens.h"
#include "support/vxHostNamespace.h"
#include "support/vxTestTempDir.h"

// Run, when set, the moment a lookup sets its resolver up: after the
// lookup opened resolv.conf, before the resolver reads it; and once the
// resolver is set up.
std::function<void()> BeforeResolverSetUp, AfterResolverSetUp;

// The resolver's set-up as the lookups call it (this program's definition
// comes before the library's), running BeforeResolverSetUp first and
// AfterResolverSetUp after, errno as the resolver left it.
extern "C" int ares_init_options(ares_channel* Channel, ares_options* Options, int Mask) {
  using TSetUp = int (*)(ares_channel*, ares_options*, int);
  static const auto library = reinterpret_cast<TSetUp>(dlsym(RTLD_NEXT, "ares_init_options"));
  const int before = errno;
  if (BeforeResolverSetUp) BeforeResolverSetUp();
  errno = before;
  const int status = library(Channel, Options, Mask);
  const int after = errno;
  if (AfterResolverSetUp) AfterResolverSetUp();
  errno = after;
  return status;
}

// Run, when set, as a lookup sends its first question, once its resolver is
// set up.
std::function<void()> BeforeQuestions;

extern "C" void ares_getaddrinfo(ares_channel Channel, const char* Name, const char* Service,
                                 const ares_addrinfo_hints* Hints, ares_addrinfo_callback Callback, void* Argument) {
  using TAsk = void (*)(ares_channel, const char*, const char*, const ares_addrinfo_hints*, ares_addrinfo_callback, void*);
  static const auto library = reinterpret_cast<TAsk>(dlsym(RTLD_NEXT, "ares_getaddrinfo"));
  if (BeforeQuestions) std::exchange(BeforeQuestions, nullptr)();
  library(Channel, Name, Service, Hints, Callback, Argument);
}

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

std::string Text(const sockaddr* Address) {
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = Address->sa_family == AF_INET6
                        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(Address)->sin6_addr)
                        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(Address)->sin_addr);
  return inet_ntop(Address->sa_family, raw, text, sizeof text) != nullptr ? text : "?";
}

// The addresses as sorted text: the system's resolver orders them by
// RFC 6724, ours by family and the file's order.
std::string Listed(std::vector<std::string> Addresses) {
  if (Addresses.empty()) return "none";
  std::sort(Addresses.begin(), Addresses.end());
  std::string list;
  for (const std::string& address : Addresses) list += (list.empty() ? "" : " ") + address;
  return list;
}

std::string OursOf(const std::string& Name, int Family) {
  addrinfo hints{};
  hints.ai_family = Family;
  hints.ai_socktype = SOCK_STREAM;
  std::vector<vxHostLookup::TAddress> addresses;
  vxHostLookup::Lookup(Name, "80", hints, TClock::now() + 5s, addresses);
  std::vector<std::string> texts;
  for (const vxHostLookup::TAddress& a : addresses) texts.push_back(Text(reinterpret_cast<const sockaddr*>(&a.Address)));
  return Listed(texts);
}

std::string SystemsOf(const std::string& Name, int Family) {
  addrinfo hints{};
  hints.ai_family = Family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::string> texts;
  if (getaddrinfo(Name.c_str(), "80", &hints, &found) == 0) {
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) texts.push_back(Text(at->ai_addr));
    freeaddrinfo(found);
  }
  return Listed(texts);
}

const char* FamilyName(int Family) { return Family == AF_INET ? "v4" : Family == AF_INET6 ? "v6" : "any"; }

// Every kind of line; names some of which the name server answers too, so
// that a line the file does not give shows.
TEST(HostsFile, LookupsFindWhatTheSystemsResolverFinds) {
  std::string hosts =
      "127.0.0.1 localhost\n"
      "::1 ip6-localhost ip6-loopback\n"
      "127.0.0.5\tMixed.Case   alias.test # comment.test\n"
      "127.0.0.8 dup.test\n"
      "127.0.0.8 dup.test again.test dup.test\n"
      "127.0.0.9 DUP.TEST\n"
      "::2 dup.test\n"
      "::ffff:127.0.0.20 dup.test mapped.test\n"
      "fd00::2 onlysix.test\n"
      "127.0.0.11 crlf.test\r\n"
      "# 127.0.0.12 commented.test\n"
      "127.0.0.13 trailing.test.\n"
      "  \t127.0.0.14   indented.test\n"
      "127.0.0.31 v\vvtab.test\n"
      "127.0.0.32 f\fformfeed.test\n"
      "300.1.1.1 badaddr.test\n"
      "01.2.3.4 badaddr.test\n"
      "1.2.3 badaddr.test\n"
      "fe80::1%lo badaddr.test\n"
      "127.0.0.15\n"
      "127.0.0.16 dup.tes dup.testx\n"
      "127.0.0.33 zero";
  hosts += std::string(1, '\0') + " zero.test\n";
  hosts += "127.0.0.40 " + std::string(100'000, 'x') + " long.test\n";
  hosts += "127.0.0.41 last.test";
  const std::vector<vxTest::TDnsRecord> records = {
      {"commented.test", AF_INET, "127.0.0.96"}, {"badaddr.test", AF_INET, "127.0.0.95"},
      {"onlysix.test", AF_INET, "127.0.0.93"},   {"trailing.test", AF_INET, "127.0.0.97"},
      {"zero.test", AF_INET, "127.0.0.92"},      {"dup.tes", AF_INET, "127.0.0.91"}};
  const vxTest::TChildOutput output = vxTest::WithNameServer(
      records,
      [] {
        std::string differences, found;
        for (const std::string name :
             {"localhost", "ip6-loopback", "mixed.case", "MIXED.CASE", "alias.test", "comment.test", "dup.test",
              "again.test", "mapped.test", "onlysix.test", "crlf.test", "commented.test", "trailing.test",
              "trailing.test.", "indented.test", "vtab.test", "formfeed.test", "badaddr.test", "dup.tes", "zero.test",
              "long.test", "last.test", "absent.test"})
          for (const int family : {AF_UNSPEC, AF_INET, AF_INET6}) {
            const std::string ours = OursOf(name, family), systems = SystemsOf(name, family);
            if (ours != systems) differences += name + " " + FamilyName(family) + ": " + ours + " / " + systems + "\n";
            if (family == AF_UNSPEC && (name == "dup.test" || name == "onlysix.test")) found += name + ": " + ours + "\n";
          }
        return found + "differences:\n" + differences;
      },
      hosts);
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text,
            "dup.test: 127.0.0.8 127.0.0.8 127.0.0.9 ::2 ::ffff:127.0.0.20\n"
            "onlysix.test: fd00::2\n"
            "differences:\n")
      << "(ours / the system's)";
}

// A lookup reads the hosts file once, whether it knows the name or the
// name server answers: a large hosts file costs one reading a lookup.
TEST(HostsFile, ALookupReadsTheFileOnce) {
  const vxTest::TChildOutput output = vxTest::WithNameServer(
      {{"vx-good.test", AF_INET, "127.0.0.1"}, {"vx-good.test", AF_INET6, "::1"}},
      [] {
        std::string report;
        for (const std::string name : {"vx-good.test", "vx-file.test", "localhost"}) {
          std::string found;
          const int opens = vxTest::OpensOf("/etc/hosts", [&] { found = OursOf(name, AF_UNSPEC); });
          report += name + " " + found + ": opened " + std::to_string(opens) + "\n";
        }
        return report;
      },
      "127.0.0.1 localhost\n127.0.0.7 vx-file.test\n");
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text,
            "vx-good.test 127.0.0.1 ::1: opened 1\n"
            "vx-file.test 127.0.0.7: opened 1\n"
            "localhost 127.0.0.1: opened 1\n");
}

// A FIFO without a writer or an endless device where the hosts file or
// resolv.conf should be is read as no file (an empty resolv.conf names the
// local name server): the lookups go on and end, none waits on the file.
TEST(HostsFile, AFifoOrADeviceIsNoFileToWaitFor) {
  TTestTempDir dir("vxhostsfifo");
  const std::string fifo = dir.File("fifo"), resolv = dir.File("resolv.conf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TTestTempDir::WriteBytes(resolv, "nameserver 127.0.0.1\noptions timeout:4 attempts:1\n");
  std::string report;
  for (const auto& [resolvPath, hostsPath] : std::vector<std::pair<std::string, std::string>>{{resolv, fifo}, {resolv, "/dev/zero"},
 {fifo, ""}}) {
    const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolvPath, hostsPath, [] {
      // A lookup held by the file ends the child here.
      alarm(30);
      const vxTest::TDnsResponder responder({{"vx-good.test", AF_INET, "127.0.0.1"}});
      if (!responder.Valid()) return std::string("skip");
      return "vx-good.test " + OursOf("vx-good.test", AF_UNSPEC) + ", vx-other.test " +
             OursOf("vx-other.test", AF_UNSPEC);
    });
    if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
    report += (resolvPath == fifo ? "resolv.conf " : "hosts ") + (hostsPath.empty() ? fifo : hostsPath) + ": " +
              output.Text + " (exit " + std::to_string(output.ExitCode) + ")\n";
  }
  EXPECT_EQ(report, "hosts " + fifo + ": vx-good.test 127.0.0.1, vx-other.test none (exit 0)\n" +
                        "hosts /dev/zero: vx-good.test 127.0.0.1, vx-other.test none (exit 0)\n" +
                        "resolv.conf " + fifo + ": vx-good.test 127.0.0.1, vx-other.test none (exit 0)\n");
}

// The resolver reads resolv.conf through the descriptor the lookup opened
// (never the path a second time): its search domain and name server count
// as when the path itself is read.
TEST(HostsFile, ResolvConfIsReadThroughTheFileTheLookupOpened) {
  TTestTempDir dir("vxresolvonce");
  const std::string resolv = dir.File("resolv.conf");
  TTestTempDir::WriteBytes(resolv, "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n");
  const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolv, "", [] {
    const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}});
    if (!responder.Valid()) return std::string("skip");
    return "peer " + OursOf("peer", AF_INET);
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "peer 127.0.0.9");
}

// resolv.conf replaced by a rename after the lookup opened it and before
// the resolver reads it (in a mount namespace of the test's own, a folder
// bound over /etc): the resolver reads the file the lookup opened, its
// search domain finding the name; the file put in its place names another.
TEST(HostsFile, ResolvConfReplacedBeforeTheResolverReadsItIsNotRead) {
  TTestTempDir dir("vxresolvswap");
  TTestTempDir::WriteBytes(dir.File("resolv.conf"), "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n");
  TTestTempDir::WriteBytes(dir.File("swapped.conf"), "nameserver 127.0.0.1\nsearch other.test\noptions timeout:4 attempts:1\n");
  TTestTempDir::WriteBytes(dir.File("hosts"), "127.0.0.1 localhost\n");
  const std::string folder = dir.File("");
  const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(folder.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0 || !vxTest::LoopbackUp())
      return std::string("skip");
    const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}});
    if (!responder.Valid()) return std::string("skip");
    std::string report;
    BeforeResolverSetUp = [&] {
      report += std::rename("/etc/swapped.conf", "/etc/resolv.conf") == 0 ? "replaced, " : "not replaced, ";
    };
    report += "peer " + OursOf("peer", AF_INET);
    BeforeResolverSetUp = nullptr;
    return report;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "replaced, peer 127.0.0.9");
}

// Without /proc (an empty file system mounted over it in a mount namespace
// of the test's own) the resolver still reads the resolv.conf the lookup
// opened (a copy of it in a temporary folder, removed after): its search
// domain finds the name, at once.
TEST(HostsFile, ResolvConfIsReadWithoutProc) {
  TTestTempDir dir("vxresolvnoproc");
  const std::string resolv = dir.File("resolv.conf"), temporary = dir.File("tmp");
  TTestTempDir::WriteBytes(resolv, "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n");
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolv, "", [&] {
    if (mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return std::string("skip");
    const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}});
    if (!responder.Valid()) return std::string("skip");
    setenv("TMPDIR", temporary.c_str(), 1);
    const TClock::time_point start = TClock::now();
    const std::string found = OursOf("peer", AF_INET);
    return "peer " + found + (TClock::now() - start > 2s ? " (late)" : "") +
           (rmdir(temporary.c_str()) == 0 ? "" : ", the temporary folder not empty");
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "peer 127.0.0.9");
}

// An IPv4 lookup of Name as the reports of the tests below give it:
// "found" or the error's text.
std::string LookedUp(const std::string& Name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  std::vector<vxHostLookup::TAddress> addresses;
  int error = 0;
  const vxHostLookup::TResult result = vxHostLookup::Lookup(Name, "80", hints, TClock::now() + 5s, addresses, &error);
  return result == vxHostLookup::TResult::Found ? "found" : vxHostLookup::ErrorText(error);
}

// resolv.conf is read for the resolver only up to 64 KiB, with /proc and
// without (a larger one fails the lookup, saying why, and leaves nothing
// behind), and a copy in TMPDIR is gone once the resolver has read it,
// before any question goes out.
TEST(HostsFile, ResolvConfCopyIsBoundedAndGoneOnceRead) {
  TTestTempDir dir("vxresolvbound");
  const std::string temporary = dir.File("tmp");
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  std::string report;
  for (const bool withProc : {false, true})
  for (const size_t size : {size_t{100}, size_t{64 * 1024}, size_t{64 * 1024 + 1}, size_t{1024 * 1024}}) {
    std::string text = "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n";
    while (text.size() < size) {
      const size_t line = std::min<size_t>(size - text.size(), 80);
      text += "#" + std::string(line - 1, 'c');
      text.back() = '\n';
    }
    const std::string resolv = dir.File("resolv.conf");
    TTestTempDir::WriteBytes(resolv, text);
    const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolv, "", [&] {
      if (!withProc && mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return std::string("skip");
      const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}});
      if (!responder.Valid()) return std::string("skip");
      setenv("TMPDIR", temporary.c_str(), 1);
      std::string left = "no question";
      BeforeQuestions = [&] {
        left = std::filesystem::is_empty(temporary) ? "nothing" : "the copy";
      };
      return LookedUp("peer") + ", " + left + " in TMPDIR while asked" + (std::filesystem::is_empty(temporary) ? "" : ", TMPDIR not empty");
    });
    if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
    report += (withProc ? "/proc, " : "no /proc, ") + std::to_string(size) + ": " + output.Text + " (exit " +
              std::to_string(output.ExitCode) + ")\n";
  }
  std::string expected;
  for (const std::string proc : {"no /proc, ", "/proc, "}) {
    const std::string tooLarge =
        "resolv.conf is larger than 65536 bytes, the most read for the resolver, no question in TMPDIR while asked (exit 0)\n";
    expected += proc + "100: found, nothing in TMPDIR while asked (exit 0)\n" + proc +
                "65536: found, nothing in TMPDIR while asked (exit 0)\n" + proc + "65537: " + tooLarge + proc +
                "1048576: " + tooLarge;
  }
  EXPECT_EQ(report, expected);
}

// The resolver reads the very text the lookup read, from memory, with
// /proc and without: resolv.conf rewritten in place (the same file) after
// the lookup read it and before the resolver is set up, with another search
// domain or past the bound, is not read, and the lookup opens it once.
TEST(HostsFile, ResolverReadsTheTextTheLookupRead) {
  TTestTempDir dir("vxresolvtext");
  const std::string resolv = dir.File("resolv.conf"), temporary = dir.File("tmp");
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  const std::string other = "nameserver 127.0.0.1\nsearch other.test\noptions timeout:4 attempts:1\n";
  std::string report, expected;
  for (const bool withProc : {true, false})
    for (const std::string& rewritten : {other, std::string(1024 * 1024, '#') + "\n" + other}) {
      TTestTempDir::WriteBytes(resolv, "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n");
      const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolv, "", [&] {
        if (!withProc && mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return std::string("skip");
        const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}, {"peer.other.test", AF_INET, "127.0.0.8"}});
        if (!responder.Valid()) return std::string("skip");
        setenv("TMPDIR", temporary.c_str(), 1);
        BeforeResolverSetUp = [&] {
          const int file = open("/etc/resolv.conf", O_WRONLY | O_TRUNC | O_CLOEXEC);
          if (file < 0 || write(file, rewritten.data(), rewritten.size()) != static_cast<ssize_t>(rewritten.size()))
            std::abort();
          close(file);
        };
        std::string found;
        const int opens = vxTest::OpensOf("/etc/resolv.conf", [&] { found = OursOf("peer", AF_INET); });
        BeforeResolverSetUp = nullptr;
        return "peer " + found + ", opened " + std::to_string(opens);
      });
      if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
      const std::string where = std::string(withProc ? "/proc, " : "no /proc, ") + std::to_string(rewritten.size()) + ": ";
      report += where + output.Text + " (exit " + std::to_string(output.ExitCode) + ")\n";
      expected += where + "peer 127.0.0.9, opened 1 (exit 0)\n";
    }
  EXPECT_EQ(report, expected);
}

// Where the user's pipe buffers ran short (a user of many pipes, without
// the privilege to exceed the limit: new pipes hold 2 pages), the text
// still reaches the resolver from memory, with no copy in TMPDIR.
TEST(HostsFile, ResolvConfReachesTheResolverFromMemoryWhenPipesRunShort) {
  TTestTempDir dir("vxresolvshortpipe");
  const std::string resolv = dir.File("resolv.conf"), temporary = dir.File("tmp");
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  TTestTempDir::WriteBytes(resolv, "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n" +
                                       std::string(32 * 1024, '#') + "\n");
  const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolv, "", [&] {
    const rlimit many{16384, 16384};
    if (setrlimit(RLIMIT_NOFILE, &many) != 0) return std::string("skip");
    setenv("TMPDIR", temporary.c_str(), 1);
    // Pipes are counted for the real user; the privilege to exceed the
    // limit is given up (the rest of root's kept: the files stay readable).
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (setresuid(65534, 0, 0) != 0 || syscall(SYS_capget, &header, caps) != 0) return std::string("skip");
    for (const int capability : {CAP_SYS_RESOURCE, CAP_SYS_ADMIN}) {
      caps[capability / 32].effective &= ~(1u << (capability % 32));
      caps[capability / 32].permitted &= ~(1u << (capability % 32));
    }
    if (syscall(SYS_capset, &header, caps) != 0) return std::string("skip");
    std::vector<TFileDescriptor> pipes;
    for (int ends[2]; pipes.size() < 16000 && pipe2(ends, O_CLOEXEC) == 0;) {
      pipes.emplace_back(ends[0]);
      pipes.emplace_back(ends[1]);
      if (fcntl(ends[0], F_GETPIPE_SZ) < 64 * 1024) break;
    }
    if (pipes.empty() || fcntl(pipes.back().Get(), F_GETPIPE_SZ) >= 64 * 1024) return std::string("skip");
    const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}});
    if (!responder.Valid()) return std::string("skip");
    std::string handed = "not set up", left = "no question";
    BeforeResolverSetUp = [&] { handed = std::filesystem::is_empty(temporary) ? "no copy" : "a copy"; };
    BeforeQuestions = [&] { left = std::filesystem::is_empty(temporary) ? "nothing" : "the copy"; };
    const std::string found = LookedUp("peer");
    BeforeResolverSetUp = nullptr;
    return found + ", " + handed + " as the resolver is set up, " + left + " in TMPDIR while asked" +
           (std::filesystem::is_empty(temporary) ? "" : ", TMPDIR not empty");
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces, users or short pipes of its own for the test (root is needed)";
  EXPECT_EQ(output.Text, "found, no copy as the resolver is set up, nothing in TMPDIR while asked");
  EXPECT_EQ(output.ExitCode, 0);
}

// resolv.conf is written nowhere where /proc is mounted, and without /proc
// only when there is text to copy: a file size limit of 0 neither ends the
// process (SIGXFSZ) nor fails a lookup that needs no copy, and an empty
// resolv.conf needs no TMPDIR.
TEST(HostsFile, ResolvConfNeedsNoWriteItCannotMake) {
  TTestTempDir dir("vxresolvwrite");
  struct TCase {
    bool WithProc;
    std::string Text;
    const char* Name;
    std::string Expected;
  };
  const std::string conf = "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n";
  const std::string notCopied = vxHostLookup::ErrorText(vxHostLookup::ResolvConfNotCopied);
  const std::vector<TCase> cases = {
      {true, conf, "peer", "found (exit 0)"},
      {false, conf, "peer", notCopied + " (exit 0)"},
      {false, "", "peer.vx.test", "found (exit 0)"},
  };
  for (const TCase& testCase : cases) {
    const std::string resolv = dir.File("resolv.conf");
    TTestTempDir::WriteBytes(resolv, testCase.Text);
    const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolv, "", [&] {
      if (!testCase.WithProc && mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return std::string("skip");
      const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}});
      if (!responder.Valid()) return std::string("skip");
      setenv("TMPDIR", "/nonexistent-vx-folder", 1);
      const rlimit none{0, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &none);
      return LookedUp(testCase.Name);
    });
    if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
    EXPECT_EQ(output.Text + " (exit " + std::to_string(output.ExitCode) + ")", testCase.Expected)
        << (testCase.WithProc ? "/proc, " : "no /proc, ") << testCase.Text.size() << " bytes";
  }
}

// With no descriptor free when the lookup opens resolv.conf, when it hands
// the text over (with /proc a memory file), or when the resolver
// opens what it is handed (with /proc the memory file's path, without it the copy
// in TMPDIR), the lookup fails saying so, instead of asking on the
// resolver's defaults (which know no search domain: "peer" would not be
// found).
TEST(HostsFile, ResolvConfThatCannotBeOpenedFailsTheLookup) {
  TTestTempDir dir("vxresolvnofd");
  const std::string resolv = dir.File("resolv.conf"), temporary = dir.File("tmp");
  TTestTempDir::WriteBytes(resolv, "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n");
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  std::string report, expected;
  const std::string unread = vxHostLookup::ErrorText(vxHostLookup::ResolvConfUnread);
  enum TWhere { LookupsOpen, HandingOver, ResolversOpen };
  for (const bool withProc : {true, false})
    for (const TWhere at : {LookupsOpen, HandingOver, ResolversOpen}) {
      if (at == HandingOver && !withProc) continue;
      const bool resolversOpen = at == ResolversOpen;
      const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolv, "", [&] {
        if (!withProc && mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return std::string("skip");
        const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}});
        if (!responder.Valid()) return std::string("skip");
        setenv("TMPDIR", temporary.c_str(), 1);
        const rlimit few{256, 256};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) return std::string("skip");
        const std::string unhindered = LookedUp("peer");
        // Every descriptor taken until the resolver is set up (the lookup
        // makes its sockets after).
        std::vector<int> taken;
        const auto takeAll = [&] {
          for (int fd; (fd = dup(2)) >= 0;) taken.push_back(fd);
        };
        const auto giveBack = [&] {
          for (const int fd : taken) close(fd);
          taken.clear();
        };
        if (resolversOpen)
          BeforeResolverSetUp = takeAll;
        else
          takeAll();
        // One left: the lookup opens the hosts file and resolv.conf with it.
        if (at == HandingOver && !taken.empty()) {
          close(taken.back());
          taken.pop_back();
        }
        (resolversOpen ? AfterResolverSetUp : BeforeResolverSetUp) = giveBack;
        const std::string pressed = LookedUp("peer");
        giveBack();
        BeforeResolverSetUp = AfterResolverSetUp = nullptr;
        return unhindered + "; no descriptor free: " + pressed;
      });
      if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
      const std::string where = std::string(withProc ? "/proc" : "no /proc") +
                                (at == ResolversOpen ? ", the resolver's open: "
                                 : at == HandingOver ? ", handing over: "
                                                     : ", the lookup's open: ");
      report += where + output.Text + " (exit " + std::to_string(output.ExitCode) + ")\n";
      expected += where + "found; no descriptor free: " + unread + " (exit 0)\n";
    }
  EXPECT_EQ(report, expected);
}

// Without /proc, lookups under way at once read one copy of resolv.conf in
// one folder of the process's own: a process killed while they read it
// leaves that folder and that file in TMPDIR, not a folder for each.
TEST(HostsFile, ResolvConfCopiesOfAKilledProcessLeaveOneFolder) {
  TTestTempDir dir("vxresolvkill");
  const std::string resolv = dir.File("resolv.conf"), temporary = dir.File("tmp");
  TTestTempDir::WriteBytes(resolv, "nameserver 127.0.0.1\nsearch vx.test\noptions timeout:4 attempts:1\n");
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  constexpr int Threads = 8;
  const vxTest::TChildOutput output = vxTest::WithResolverFiles(resolv, "", [&] {
    if (mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return std::string("skip");
    const vxTest::TDnsResponder responder({{"peer.vx.test", AF_INET, "127.0.0.9"}});
    if (!responder.Valid()) return std::string("skip");
    setenv("TMPDIR", temporary.c_str(), 1);
    // Every thread's resolver about to read its copy: the process is killed.
    std::mutex lock;
    std::condition_variable allThere;
    int there = 0;
    BeforeResolverSetUp = [&] {
      std::unique_lock<std::mutex> guard(lock);
      if (++there == Threads) std::raise(SIGKILL);
      allThere.wait_for(guard, 10s, [&] { return there == Threads; });
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) threads.emplace_back([] { LookedUp("peer"); });
    for (std::thread& thread : threads) thread.join();
    return std::string("not killed");
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  // What is left, the folders' random part of the name as "*".
  std::string left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary)) {
    std::string name = entry.path().lexically_relative(temporary).string();
    if (name.starts_with("vxresolv-")) name.replace(9, std::min<size_t>(6, name.size() - 9), "*");
    left += (entry.is_directory() ? "folder " : "file ") + name + "\n";
  }
  EXPECT_EQ(output.Text, "");
  EXPECT_EQ(left, "folder vxresolv-*\nfile vxresolv-*/resolv-1.conf\n");
}

// A lookup runs on a thread of a small stack: the hosts file is not read
// into a block on it.
TEST(HostsFile, ALookupRunsOnASmallStack) {
  const vxTest::TChildOutput output = vxTest::WithHostsFile("vxsmallstack", "127.0.0.1 localhost\n::1 localhost\n", [] {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    static std::string found;
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes, [](void*) -> void* {
          found = OursOf("localhost", AF_UNSPEC);
          return nullptr;
        }, nullptr);
    pthread_attr_destroy(&attributes);
    if (started != 0) return std::string("no thread");
    pthread_join(thread, nullptr);
    return found;
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "127.0.0.1 ::1");
}

}  // namespace
