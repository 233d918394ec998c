// The floors of an export on SQLite: what a minimal program must do to write
// the subtree /bench as an export document, each row written as it comes
// (vxBenchFloorDocument.h): by the store's one statement giving the rows in
// the document's order (ExportFloor), or walking each node's values and
// child nodes itself through the index on the parent and the name, in name
// order (IndexWalkFloor). For the benchmark in its own process and for
// vx_export_floor, the same work as a program.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/vxBenchFloorDocument.h"

namespace vxBench {

// The floor: the rows of the store's statement in tree order (Statement,
// below the node /bench), each written into Target as it comes.
// The id of the node /bench.
inline std::string BenchRootId(sqlite3* Db) {
  sqlite3_stmt* root = nullptr;
  sqlite3_prepare_v2(Db, "SELECT ID FROM vx_configuration WHERE PARENTID = '' AND KEYNAME = 'bench' AND DATATYPE = 'TREE'",
                     -1, &root, nullptr);
  if (sqlite3_step(root) != SQLITE_ROW) {
    sqlite3_finalize(root);
    throw std::runtime_error("no root");
  }
  const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(root, 0));
  const std::string rootId = id ? id : "";
  sqlite3_finalize(root);
  return rootId;
}

// A column's text as a view (valid until the statement moves on).
inline std::string_view ColumnText(sqlite3_stmt* Statement, int Column) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(Statement, Column));
  return std::string_view(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(Statement, Column)));
}

inline void ExportFloor(sqlite3* Db, const std::string& Statement, const std::string& Target) {
  const std::string rootId = BenchRootId(Db);
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(Db, Statement.c_str(), -1, &rows, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(Db));
  sqlite3_bind_text(rows, sqlite3_bind_parameter_index(rows, ":PARENTID"), rootId.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(rows, sqlite3_bind_parameter_index(rows, ":TREEDATATYPE"), "TREE", -1, SQLITE_STATIC);
  TFloorDocument document(Target);
  while (sqlite3_step(rows) == SQLITE_ROW)
    document.Row(static_cast<size_t>(sqlite3_column_int(rows, 6)), ColumnText(rows, 2), ColumnText(rows, 3),
                 ColumnText(rows, 4));
  sqlite3_finalize(rows);
  document.Finish();
}

// The floor that walks the tree itself: each node's values, then its child
// nodes one by one with what lies below them, each list read through the
// index on the parent and the name in name order (the names are ASCII, so
// that is the document's order), written into Target as the rows come.
inline void IndexWalkFloor(sqlite3* Db, const std::string& Target) {
  // The statements, one listing the child nodes for each level open.
  struct TStatements {
    explicit TStatements(sqlite3* Database) : Db(Database) {}
    TStatements(const TStatements&) = delete;
    TStatements& operator=(const TStatements&) = delete;
    sqlite3* Db;
    sqlite3_stmt* Properties = nullptr;
    std::vector<sqlite3_stmt*> Nodes;
    ~TStatements() {
      sqlite3_finalize(Properties);
      for (sqlite3_stmt* nodes : Nodes) sqlite3_finalize(nodes);
    }
    sqlite3_stmt* Prepare(const char* Sql) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(Db, Sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(Db));
      return statement;
    }
  } statements(Db);
  statements.Properties = statements.Prepare(
      "SELECT KEYNAME, DATATYPE, KEYVALUE FROM vx_configuration WHERE PARENTID = ?1 AND DATATYPE <> 'TREE' "
      "ORDER BY KEYNAME");
  TFloorDocument document(Target);
  const auto properties = [&](std::string_view Id, size_t Level) {
    sqlite3_stmt* rows = statements.Properties;
    sqlite3_bind_text(rows, 1, Id.data(), static_cast<int>(Id.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(rows) == SQLITE_ROW)
      document.Row(Level, ColumnText(rows, 0), ColumnText(rows, 1), ColumnText(rows, 2));
    sqlite3_reset(rows);
  };
  // The child nodes of Id, listed at Depth (0: those of /bench).
  const auto open = [&](std::string_view Id, size_t Depth) {
    if (statements.Nodes.size() == Depth)
      statements.Nodes.push_back(statements.Prepare(
          "SELECT ID, KEYNAME FROM vx_configuration WHERE PARENTID = ?1 AND DATATYPE = 'TREE' ORDER BY KEYNAME"));
    sqlite3_bind_text(statements.Nodes[Depth], 1, Id.data(), static_cast<int>(Id.size()), SQLITE_TRANSIENT);
  };
  const std::string rootId = BenchRootId(Db);
  properties(rootId, 1);
  open(rootId, 0);
  size_t depth = 1;  // the levels open
  while (depth > 0) {
    sqlite3_stmt* nodes = statements.Nodes[depth - 1];
    if (sqlite3_step(nodes) != SQLITE_ROW) {
      sqlite3_reset(nodes);
      --depth;
      continue;
    }
    document.Row(depth, ColumnText(nodes, 1), "TREE", "");
    properties(ColumnText(nodes, 0), depth + 1);
    open(ColumnText(nodes, 0), depth);
    ++depth;
  }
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
