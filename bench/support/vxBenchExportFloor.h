// The floor of an export on SQLite: what a minimal program must do to write
// the subtree /bench as an export document: the store's one statement giving
// the rows in the document's order, each row written as it comes with plain
// writes, the file fsync'ed and renamed into its place. For the benchmark in
// its own process and for vx_export_floor, the same work as a program.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vxBench {

// Text as the document escapes it (the bench's texts need no more).
inline void AppendEscaped(std::string& Out, std::string_view Text) {
  for (const char c : Text) {
    if (c == '&') Out += "&amp;";
    else if (c == '<') Out += "&lt;";
    else if (c == '>') Out += "&gt;";
    else if (c == '"') Out += "&quot;";
    else Out += c;
  }
}

// The floor: the rows of the store's statement in tree order (Statement,
// below the node /bench), each written into Target as it comes; the
// elements still open on a stack (each with whether it has a child yet), as
// the document indents and closes them.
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
  const std::string temporary = Target + ".floor";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write");
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<k7Document FormatVersion=\"1.5\" Type=\"Default\">"
                    "\n  <Content RootNode=\"/bench\"";
  std::vector<bool> open{true, false};  // the document element, Content
  const auto flush = [&](bool All) {
    if (!All && out.size() < 65536) return;
    if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) throw std::runtime_error("cannot write");
    out.clear();
  };
  // Ends the elements below depth Depth and begins a child of the one there.
  const auto begin = [&](size_t Depth) {
    while (open.size() > Depth + 1) {
      const bool children = open.back();
      open.pop_back();
      if (!children) {
        out += "/>";
      } else {
        out += '\n';
        out.append(2 * open.size(), ' ');
        out += open.size() == 1 ? "</Content>" : "</Node>";
      }
    }
    if (!open.back()) out += '>';
    open.back() = true;
    out += '\n';
    out.append(2 * open.size(), ' ');
  };
  while (sqlite3_step(rows) == SQLITE_ROW) {
    const auto text = [&](int Column) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(rows, Column));
      return std::string_view(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(rows, Column)));
    };
    const size_t level = static_cast<size_t>(sqlite3_column_int(rows, 6)) + 1;
    if (text(3) == "TREE") {
      begin(level - 1);
      out += "<Node Name=\"";
      AppendEscaped(out, text(2));
      out += '"';
      open.push_back(false);
    } else {
      begin(level - 1);
      out += "<Property Name=\"";
      AppendEscaped(out, text(2));
      out += "\" DataType=\"";
      AppendEscaped(out, text(3));
      out += "\">";
      AppendEscaped(out, text(4));
      out += "</Property>";
    }
    flush(false);
  }
  sqlite3_finalize(rows);
  begin(0);
  out.resize(out.size() - 2);  // the indentation of a child that never came
  out += "</k7Document>\n";
  flush(true);
  if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), Target.c_str()) != 0)
    throw std::runtime_error("cannot put the file in place");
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
