// Python's http.server as a foreign HTTP peer (scripts/http_peer.py), plain
// or over TLS with the test certificates, on a free port of 127.0.0.1 for
// one test; see the script for what it answers. Header-only so that bench/
// can use it.
#pragma once

#include <string>
#include <vector>

#include "support/vxPeerScript.h"
#include "support/vxTestCertificates.h"

namespace vxTest {

class THttpTestPeer {
 public:
  // With Tls, the peer shows the test certificate Certificate ("server",
  // "wrongname", "selfsigned": see TTestCertificates).
  explicit THttpTestPeer(bool Tls = false, const std::string& Certificate = "server")
      : FTls(Tls), FPeer("http_peer.py", Arguments(Tls, Certificate)) {}

  uint16_t Port() const { return FPeer.Port(); }
  // "http://127.0.0.1:PORT" + Path (https with TLS).
  std::string Url(const std::string& Path) const {
    return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + Path;
  }

 private:
  // Built apart from the member's initialiser: gcc's AddressSanitizer took a
  // temporary of a conditional expression for one out of scope when the
  // peer's start threw.
  static std::vector<std::string> Arguments(bool Tls, const std::string& Certificate) {
    if (!Tls) return {};
    return {"--cert", TTestCertificates::Get().File(Certificate + ".pem"), "--key",
            TTestCertificates::Get().File(Certificate + ".key")};
  }

  bool FTls;
  TPeerScript FPeer;
};

}  // namespace vxTest
