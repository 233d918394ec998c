// The floor of an import as a program of its own, sqlite3, pugixml and the
// C++ run time its only libraries: DOCUMENT parsed with pugixml and written
// into the store of DATABASE by the floor's statements.
// Usage: vx_import_floor DATABASE DOCUMENT
#include <exception>
#include <iostream>

#include "bench/support/vxBenchImportFloor.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vx_import_floor DATABASE DOCUMENT\n";
    return 2;
  }
  try {
    vxBench::FloorImport(argv[1], vxBench::ParseImportDocument(argv[2]));
  } catch (const std::exception& e) {
    std::cerr << "vx_import_floor: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
