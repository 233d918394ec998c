// The floor of an export on SQLite: what a minimal program must do to write
// the subtree /bench as an export document: the store's one statement giving
// the rows in the document's order, each row written as it comes
// (vxBenchFloorDocument.h). For the benchmark in its own process and for
// vx_export_floor, the same work as a program.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/support/vxBenchFloorDocument.h"

namespace vxBench {

// The floor: the rows of the store's statement in tree order (Statement,
// below the node /bench), each written into Target as it comes.
inline void ExportFloor(sqlite3* Db, const std::string& Statement, const std::string& Target) {
  sqlite3_stmt* root = nullptr;
  sqlite3_prepare_v2(Db, "SELECT ID FROM vx_configuration WHERE PARENTID = '' AND KEYNAME = 'bench' AND DATATYPE = 'TREE'",
                     -1, &root, nullptr);
  if (sqlite3_step(root) != SQLITE_ROW) throw std::runtime_error("no root");
  const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(root, 0));
  const std::string rootId = id ? id : "";
  sqlite3_finalize(root);
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(Db, Statement.c_str(), -1, &rows, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(Db));
  sqlite3_bind_text(rows, sqlite3_bind_parameter_index(rows, ":PARENTID"), rootId.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(rows, sqlite3_bind_parameter_index(rows, ":TREEDATATYPE"), "TREE", -1, SQLITE_STATIC);
  TFloorDocument document(Target);
  while (sqlite3_step(rows) == SQLITE_ROW) {
    const auto text = [&](int Column) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(rows, Column));
      return std::string_view(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(rows, Column)));
    };
    document.Row(static_cast<size_t>(sqlite3_column_int(rows, 6)), text(2), text(3), text(4));
  }
  sqlite3_finalize(rows);
  document.Finish();
}

// Names in UTF-16 code units, compared in UTF-8 as the store's data layer
// compares them: the lead bytes of U+E000 to U+FFFF rank above those of
// the characters beyond U+FFFF.
inline int CompareCodeUnits(void*, int Size1, const void* Text1, int Size2, const void* Text2) {
  const auto* a = static_cast<const unsigned char*>(Text1);
  const auto* b = static_cast<const unsigned char*>(Text2);
  const int common = std::min(Size1, Size2);
  int i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) return Size1 < Size2 ? -1 : Size1 > Size2 ? 1 : 0;
  const auto rank = [](unsigned char c) { return c == 0xEE || c == 0xEF || c == 0xFE || c == 0xFF ? c ^ 0x10 : c; };
  return rank(a[i]) < rank(b[i]) ? -1 : 1;
}

}  // namespace vxBench
