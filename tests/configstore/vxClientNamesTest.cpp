// Every client transfer of the HTTP utilities against a name server that
// never answers (in a network and mount namespace of the test's own;
// skipped without root): TvxNet's GET, file upload and byte-string
// request, TvxIndy's GET, PUT and POST, and a client the class factory
// makes give up within the factory's ConnectTimeout, where the resolver
// would wait 20 s; the upload keeps its file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "configstore/vxClassFactory.h"
#include "configstore/vxIndy.h"
#include "configstore/vxNetTransfers.h"
#include "platform/base/vxCodePage.h"
#include "platform/files/vxStream.h"
#include "platform/http/vxHttpClient.h"
#include "support/vxHostNamespace.h"
#include "support/vxRaisedMessage.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

class ClientNames : public ::testing::Test {
 protected:
  void SetUp() override {
    vxGlobalClassFactory::Initialize();
    GlobalClassFactory->HttpClientOptions.Update([](TvxHttpClientOptions& o) { o.ConnectTimeout = 1000; });
  }
  void TearDown() override { vxGlobalClassFactory::Finalize(); }

  TTestTempDir FDir;
  vxTest::TScopedEnv FRegistry{"VARLO_REGISTRY", FDir.File("registry")};
};

TEST_F(ClientNames, EveryTransferGivesUpOnANameNeverAnsweredWithinItsConnectTimeout) {
  const std::string file = FDir.File("upload");
  TTestTempDir::WriteBytes(file, "file body");
  const vxTest::TChildOutput output = vxTest::WithSilentNameServer(20, [&] {
    const ustring url = u"http://vx-stumm.test/x";
    std::string report;
    // The text of what Transfer raised, " (late)" after 8 s.
    const auto outcome = [&](const auto& Transfer) {
      const auto start = TClock::now();
      report += vxTest::RaisedMessage(Transfer) + (TClock::now() - start > 8s ? " (late)" : "") + "\n";
    };
    int32_t code = -1;
    outcome([&] { TvxNet::HTTPGet(url, code); });
    outcome([&] { TvxNet::HTTPPutFile(url, Utf8ToWide(file), code, nullptr, true); });
    outcome([&] { TvxNet::HTTPPutBuffer(url, "x", code); });
    outcome([&] { TvxIndy::HTTPGet(url); });
    outcome([&] { TvxIndy::HTTPPut(url, "x", u"text/plain", code); });
    TMemoryStream content(std::string("y"));
    outcome([&] { TvxIndy::HTTPPost(url, content, u"text/plain", code); });
    outcome([&] {
      THttpClientRequest request;
      request.Url = WideToUtf8(url);
      GlobalClassFactory->CreateHttpClient(url)->Perform(request);
    });
    return report + (std::filesystem::exists(file) ? "file kept" : "file gone");
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces of its own for the test (root is needed)";
  EXPECT_EQ(output.ExitCode, 0);
  const std::string lookup = "http://vx-stumm.test/x: time-out resolving host 'vx-stumm.test'\n";
  EXPECT_EQ(output.Text, "internet open url exception code 12002\n"
                         "http response code 12002 (the operation timed out)\n"
                         "http send request exception code 12002\n"
                         "GET " + lookup + "PUT " + lookup + "POST " + lookup + "GET " + lookup + "file kept");
}

}  // namespace
