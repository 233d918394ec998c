// The export library loaded and unloaded again and again, as a host that
// loads it for every document does (tests/plugin/peer/vxReloadingHost.c):
// the host's heap stays flat, the library leaves no code, thread or
// descriptor behind, and a host that uses ICU itself keeps getting right
// answers from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "support/vxRunProgram.h"
#include "support/vxScopedEnv.h"
#include "support/vxSmtpTestServer.h"
#include "support/vxTestTempDir.h"

namespace {

// Cycles before the heap is first measured (the loader and ICU settle in
// their first few), and cycles measured after.
#if defined(__SANITIZE_ADDRESS__)
// A load takes seconds here (the library reads its own file, many times
// larger under the sanitizer); the leak check at the host's end finds what
// an unload leaves behind after a single cycle.
constexpr int WarmUp = 1, Measured = 2;
#else
constexpr int WarmUp = 8, Measured = 30;
#endif
// A few allocations of the loader and the libraries beneath come and go
// from cycle to cycle; a cycle that left what a load makes would grow the
// heap by tens of KiB, an export by some more.
constexpr long GrowthBound = 64 * 1024;

struct THostReport {
  long Growth = 0;
  int Mapped = -1, Threads = -1, Descriptors = -1;
};

std::optional<THostReport> ReportOf(const std::string& Output) {
  unsigned long warm = 0, measured = 0;
  THostReport report;
  if (std::sscanf(Output.c_str(), "heap %lu %lu; mapped %d; threads %d; descriptors %d", &warm, &measured,
                  &report.Mapped, &report.Threads, &report.Descriptors) != 5)
    return std::nullopt;
  report.Growth = static_cast<long>(measured) - static_cast<long>(warm);
  return report;
}

class ExportLibraryReloaded : public testing::Test {
 protected:
  // Runs Host over the library, with an export a cycle when Config is
  // given.
  void ExpectFlatAndClean(const char* Host, const std::string& Config = {}) {
    std::vector<std::string> args = {Host, VX_EXPORT_LIBRARY, std::to_string(WarmUp), std::to_string(Measured)};
    if (!Config.empty()) args.insert(args.end(), {Config, FDocuments.Path().string()});
    const vxTest::TProgramResult run = vxTest::RunProgram(args, std::chrono::seconds(300), true);
    ASSERT_EQ(run.ExitStatus, 0) << run.Output << run.Errors;
    const std::optional<THostReport> report = ReportOf(run.Output);
    ASSERT_TRUE(report) << run.Output;
    EXPECT_LT(report->Growth, GrowthBound) << "the heap grew over " << Measured << " cycles: " << run.Output;
    EXPECT_EQ(report->Mapped, 0) << "the library is still mapped";
    EXPECT_EQ(report->Threads, 0) << "threads left";
    EXPECT_EQ(report->Descriptors, 0) << "descriptors left";
  }

  std::string ConfigFor(const TSmtpTestServer& Server) {
    return "<CONFIG><SMTPSERVER=127.0.0.1><SMTPPORT=" + std::to_string(Server.Port()) +
           "><FROMADDRESS=exports@example.com><RECIPIENT=kunde@example.org><SUBJECT=Rechnung %NR>"
           "<ZIPMAILATM=True></CONFIG>";
  }

  TTestTempDir FDocuments{"vxreload"}, FTemp{"vxreloadtmp"}, FData{"vxreloaddata"}, FRegistry{"vxreloadreg"};
  vxTest::TScopedEnv FTempEnv{"TMPDIR", FTemp.Path().string()};
  vxTest::TScopedEnv FDataEnv{"XDG_DATA_HOME", FData.Path().string()};
  vxTest::TScopedEnv FRegistryEnv{"VARLO_REGISTRY", FRegistry.Path().string()};
};

TEST_F(ExportLibraryReloaded, AHostThatKnowsNothingOfIcuKeepsAFlatHeap) {
  {
    SCOPED_TRACE("loads and unloads alone");
    ExpectFlatAndClean(VX_RELOADING_HOST);
  }
  SCOPED_TRACE("an export a cycle");
  TSmtpTestServer server;
  ExpectFlatAndClean(VX_RELOADING_HOST, ConfigFor(server));
  EXPECT_EQ(server.Messages().size(), size_t{WarmUp + Measured});
}

// The host's ICU objects, opened before the first load, and fresh ones
// answer right while the library is loaded, after each export and after
// each unload: nothing the host holds is freed under it.
TEST_F(ExportLibraryReloaded, AHostThatUsesIcuItselfKeepsItsIcuWorking) {
  TSmtpTestServer server;
  ExpectFlatAndClean(VX_RELOADING_HOST_ICU, ConfigFor(server));
  EXPECT_EQ(server.Messages().size(), size_t{WarmUp + Measured});
}

}  // namespace
