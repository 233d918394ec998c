// The floor of an export as a program of its own, sqlite3 and the C++ run
// time its only libraries: the subtree /bench of DATABASE written into
// TARGET by STATEMENT (the store's statement in tree order), or with
// STATEMENT --walk by walking each node's children through the index in
// name order. With --open-only it opens the database and stops (the start
// its peak memory is counted from).
// Usage: vx_export_floor DATABASE TARGET STATEMENT|--walk [--open-only]
#include <cstring>
#include <exception>
#include <iostream>

#include "bench/support/vxBenchExportFloor.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::strcmp(argv[4], "--open-only") != 0)) {
    std::cerr << "usage: vx_export_floor DATABASE TARGET STATEMENT|--walk [--open-only]\n";
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::cerr << "vx_export_floor: cannot open " << argv[1] << "\n";
    sqlite3_close(db);
    return 1;
  }
  sqlite3_busy_timeout(db, 15000);
  sqlite3_create_collation_v2(db, "CODEUNITS", SQLITE_UTF8, nullptr, vxBench::CompareCodeUnits, nullptr);
  int status = 0;
  try {
    if (argc == 4 && std::strcmp(argv[3], "--walk") == 0) {
      vxBench::IndexWalkFloor(db, argv[2]);
    } else if (argc == 4) {
      vxBench::ExportFloor(db, argv[3], argv[2]);
    }
  } catch (const std::exception& e) {
    std::cerr << "vx_export_floor: " << e.what() << "\n";
    status = 1;
  }
  sqlite3_close(db);
  return status;
}
