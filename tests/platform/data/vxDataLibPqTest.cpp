// libpq is mapped when the first PostgreSQL session opens, not with the
// program: the case runs in a process of its own (a death test in the
// threadsafe style starts this program anew), where nothing opened one yet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/base/vxCodePage.h"
#include "platform/data/vxDataConnection.h"
#include "support/vxTcpProbe.h"

namespace {

bool LibPqMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/libpq.so") != std::string::npos) return true;
  return false;
}

// Exits with 1 and the reason on standard error unless Holds.
void Expect(bool Holds, const char* What) {
  if (Holds) return;
  std::cerr << "not so: " << What << std::endl;
  std::_Exit(1);
}

TEST(DataLibPq, MappedWhenThePostgreSQLSessionOpens) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Expect(!LibPqMapped(), "no libpq at the start");
        const auto sqlite = vxData::TDataConnection::Create(u"Provider=SQLite;Data Source=:memory:");
        sqlite->Open(5);
        Expect(!LibPqMapped(), "no libpq for a SQLite session");
        // A port nothing listens on: the session is refused at once.
        const auto postgres = vxData::TDataConnection::Create(
            u"Provider=PostgreSQL;Host=127.0.0.1;Port=" + Utf8ToWide(std::to_string(vxTest::FreeTcpPort())) +
            u";Database=none;User ID=none");
        Expect(!LibPqMapped(), "no libpq for a session not yet opened");
        bool refused = false;
        try {
          postgres->Open(5);
        } catch (const EDatabaseError& e) {
          refused = WideToUtf8(e.Message()).starts_with("cannot connect to the database (");
        }
        Expect(refused, "the session is refused by the server");
        Expect(LibPqMapped(), "libpq once a session opened");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
