// Runs work in a child process that has a host name and an /etc/hosts of
// its own (a UTS and a mount namespace, the hosts file bound over the
// real one), so tests of the host's own addresses can set up the cases a
// machine may have, Debian's 127.0.1.1 among them, without touching the
// machine; or a network of its own, so that what it does with ports
// cannot meet what other tests do at the same moment; or a name server
// that never answers. Needs root; the child answers "skip" when the
// namespaces cannot be had.
#pragma once

#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/vxChildProcess.h"
#include "support/vxDnsResponder.h"
#include "support/vxTestTempDir.h"

namespace vxTest {

template <class Work>
TChildOutput WithHostsFile(const std::string& HostName, const std::string& HostsText, Work work) {
  TTestTempDir dir("vxhosts");
  const std::string hosts = dir.File("hosts");
  TTestTempDir::WriteBytes(hosts, HostsText);
  return RunInChildForText([&] {
    if (unshare(CLONE_NEWUTS | CLONE_NEWNS) != 0) return std::string("skip");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string("skip");
    if (sethostname(HostName.data(), HostName.size()) != 0) return std::string("skip");
    if (mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) return std::string("skip");
    return work();
  });
}

// Brings the loopback interface of the process's network namespace up.
inline bool LoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq loopback{};
  std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
  loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
  if (fd >= 0) close(fd);
  return up;
}

// Work runs in a network namespace of its own with its loopback interface
// up: 127.0.0.1 there is no other process's, and its ports are free until
// the work takes them.
template <class Work>
TChildOutput WithOwnNetwork(Work work) {
  return RunInChildForText([&] {
    if (unshare(CLONE_NEWNET) != 0 || !LoopbackUp()) return std::string("skip");
    return work();
  });
}

// Work runs in a network and a mount namespace of its own, the loopback up,
// ResolvPath bound over /etc/resolv.conf and HostsPath (when not empty)
// over /etc/hosts: any kind of file, a FIFO too.
template <class Work>
TChildOutput WithResolverFiles(const std::string& ResolvPath, const std::string& HostsPath, Work work) {
  return RunInChildForText([&] {
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(ResolvPath.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
        (!HostsPath.empty() && mount(HostsPath.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) ||
        !LoopbackUp())
      return std::string("skip");
    return work();
  });
}

// Work runs where every name lookup goes to the name server on the
// loopback's port 53 (which Work's caller provides), and the resolver waits
// ResolverSeconds for it: a network and a mount namespace of its own, a
// resolv.conf of its own bound over the real one (and, when HostsText is
// given, a hosts file of its own over /etc/hosts).
template <class Work>
TChildOutput WithOwnResolver(int ResolverSeconds, Work work, const std::string& HostsText = "") {
  TTestTempDir dir("vxresolv");
  const std::string resolv = dir.File("resolv.conf");
  TTestTempDir::WriteBytes(resolv, "nameserver 127.0.0.1\noptions timeout:" + std::to_string(ResolverSeconds) +
                                       " attempts:1\n");
  const std::string hosts = HostsText.empty() ? "" : dir.File("hosts");
  if (!HostsText.empty()) TTestTempDir::WriteBytes(hosts, HostsText);
  return WithResolverFiles(resolv, hosts, work);
}

// Work runs where the name server answers from Records (vxDnsResponder.h)
// and knows no other name (HostsText as for WithOwnResolver).
template <class Work>
TChildOutput WithNameServer(const std::vector<TDnsRecord>& Records, Work work, const std::string& HostsText = "") {
  return WithOwnResolver(
      4,
      [&] {
        const TDnsResponder responder(Records);
        if (!responder.Valid()) return std::string("skip");
        return work();
      },
      HostsText);
}

// Work runs where every name lookup goes to a name server that never
// answers, and the resolver waits ResolverSeconds for it (HostsText as for
// WithOwnResolver).
template <class Work>
TChildOutput WithSilentNameServer(int ResolverSeconds, Work work, const std::string& HostsText = "") {
  return WithOwnResolver(
      ResolverSeconds,
      [&] {
        const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(53);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (silent < 0 || bind(silent, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
          return std::string("skip");
        std::string result = work();
        close(silent);
        return result;
      },
      HostsText);
}

}  // namespace vxTest
