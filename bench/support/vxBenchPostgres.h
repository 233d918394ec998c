// A throw-away PostgreSQL server for the benchmarks that measure against
// libpq, started through the tests' script on a free port and stopped when
// the program ends. Without the server binaries the benchmarks skip with the
// reason in Error.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vxBench {

class TPostgresServer {
 public:
  std::string Port, Error;

  TPostgresServer() {
    const char* source = std::getenv("VX_SOURCE_DIR");
    const std::string root = source ? source : VX_SOURCE_DIR_DEFAULT;
    FInfo = (std::filesystem::temp_directory_path() / ("vx-pg-bench-info." + std::to_string(getpid()))).string();
    FScript = root + "/scripts/pg_server.sh";
    if (std::system((FScript + " start " + FInfo + " >/dev/null 2>&1").c_str()) != 0) Error = "cannot run pg_server.sh";
    std::ifstream in(FInfo);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("port=", 0) == 0) Port = line.substr(5);
      if (line.rfind("error=", 0) == 0) Error = line.substr(6);
    }
    if (Port.empty() && Error.empty()) Error = "no PostgreSQL server";
  }
  ~TPostgresServer() {
    if (std::system((FScript + " stop " + FInfo + " >/dev/null 2>&1").c_str()) != 0) {
      // The temporary folder stays; nothing else to do here.
    }
  }
  TPostgresServer(const TPostgresServer&) = delete;
  TPostgresServer& operator=(const TPostgresServer&) = delete;

  // The data layer's connection string and libpq's connection text.
  std::u16string ConnectionString() const {
    const std::string s = "Provider=PostgreSQL;Host=127.0.0.1;Port=" + Port + ";Database=postgres;User ID=postgres";
    return std::u16string(s.begin(), s.end());
  }
  std::string ConnectionInfo() const { return "host=127.0.0.1 port=" + Port + " dbname=postgres user=postgres"; }

 private:
  std::string FInfo, FScript;
};

// The program's one server, started on first use.
inline TPostgresServer& Postgres() {
  static TPostgresServer server;
  return server;
}

}  // namespace vxBench
