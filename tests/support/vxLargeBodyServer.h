// Our HTTP server on a free port of 127.0.0.1 answering every request with
// a body of Size zero bytes, sent from a sparse file of its own (so a large
// body costs neither memory nor disk): for the tests of large downloads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/http/vxHttpServer.h"
#include "support/vxTestTempDir.h"

namespace vxTest {

class TLargeBodyServer {
 public:
  explicit TLargeBodyServer(uint64_t Size) : FFile(FDir.File("body")) {
    TTestTempDir::WriteBytes(FFile, "");
    std::filesystem::resize_file(FFile, Size);
    THttpServerOptions options;
    options.Bindings = {{"127.0.0.1", Id_IPv4, 0}};
    FServer.SetOptions(options);
    FServer.SetHandler([this](const THttpServerRequest&, THttpServerResponse& response) { response.SetBodyFile(FFile); });
    FServer.Start();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FServer.BoundBindings().at(0).Port) + "/"; }

 private:
  TTestTempDir FDir{"vxlargebody"};
  std::string FFile;
  THttpServer FServer;
};

}  // namespace vxTest
