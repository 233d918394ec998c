// An SMTP server reached by a name whose first address never answers: the
// name "mail.vx.test" has an AAAA record for ::1, which the resolver sorts
// first and where a full queue drops every SYN, and an A record for
// 127.0.0.1, where the server of scripts/smtp_server.py listens; a network
// and a name server of the test's own (vxHostNamespace.h).
#pragma once

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "platform/net/vxHostLookup.h"
#include "support/vxHostNamespace.h"
#include "support/vxSilentListener.h"
#include "support/vxSmtpTestServer.h"

namespace vxTest {

inline constexpr char SilentFirstMailHost[] = "mail.vx.test";

// Runs Work(server) in a child there and gives back its text: "skip"
// without namespaces or an IPv6 loopback address, an exception's message.
template <class Work>
TChildOutput WithSilentFirstMailAddress(Work work) {
  return WithNameServer({{SilentFirstMailHost, AF_INET6, "::1"}, {SilentFirstMailHost, AF_INET, "127.0.0.1"}},
                        [&]() -> std::string {
                          try {
                            TSmtpTestServer server;
                            const TSilentListener silent("::1", server.Port());
                            if (!silent.Valid()) return "skip";
                            addrinfo hints{};
                            hints.ai_socktype = SOCK_STREAM;
                            std::vector<vxHostLookup::TAddress> addresses;
                            vxHostLookup::Lookup(SilentFirstMailHost, "25", hints,
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(5),
                                                 addresses);
                            if (addresses.size() != 2 || addresses[0].Family != AF_INET6)
                              return "the silent address is not looked up first";
                            return work(server);
                          } catch (const std::exception& e) {
                            return e.what();
                          }
                        });
}

}  // namespace vxTest
