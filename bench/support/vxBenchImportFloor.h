// The floor of an import on SQLite: what a minimal program with prepared
// sqlite3 statements must do to import a document already parsed into
// memory over the subtree it names: find each node by its name and parent
// id, read and compare each value, and (only where it differs) write its
// type and value as the store's import does, all in one transaction. Also the peak
// memory of a piece of work, measured by the kernel.
#pragma once

#include <malloc.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vxBench {

// A document parsed into memory: its nodes in document order, each with its
// parent's index and its values.
struct TParsedDocument {
  struct TValue {
    std::string Name, Type, Text;
  };
  struct TNode {
    size_t Parent = 0;  // the content root is node 0, its own parent
    std::string Name;
    std::vector<TValue> Values;
  };
  std::string RootName;  // the content root's one level below the table's root
  std::vector<TNode> Nodes;
};

// Parses a document of one Content element whose RootNode has one level.
inline TParsedDocument ParseImportDocument(const std::string& File) {
  pugi::xml_document doc;
  if (!doc.load_file(File.c_str())) throw std::runtime_error("cannot parse " + File);
  const pugi::xml_node content = doc.document_element().child("Content");
  TParsedDocument parsed;
  parsed.RootName = std::string(content.attribute("RootNode").value()).substr(1);
  std::vector<std::pair<pugi::xml_node, size_t>> pending{{content, 0}};
  parsed.Nodes.emplace_back();
  while (!pending.empty()) {
    const auto [element, index] = pending.back();
    pending.pop_back();
    for (pugi::xml_node child : element.children()) {
      if (std::string_view(child.name()) == "Property") {
        parsed.Nodes[index].Values.push_back(
            {child.attribute("Name").value(), child.attribute("DataType").value(), child.text().get()});
      } else if (std::string_view(child.name()) == "Node") {
        parsed.Nodes.push_back({index, child.attribute("Name").value(), {}});
        pending.emplace_back(child, parsed.Nodes.size() - 1);
      }
    }
  }
  return parsed;
}

// Runs the floor's import of Document into the SQLite file File; the number
// of values written.
inline size_t FloorImport(const std::string& File, const TParsedDocument& Document) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(File.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    throw std::runtime_error("cannot open the store's file");
  }
  sqlite3_busy_timeout(db, 15000);
  const auto prepare = [&](const char* Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, Sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
  };
  const auto execute = [&](const char* Sql) {
    if (sqlite3_exec(db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  };
  sqlite3_stmt* node = prepare(
      "SELECT ID FROM vx_configuration WHERE KEYNAME = ?1 AND PARENTID = ?2 AND DATATYPE = 'TREE'");
  sqlite3_stmt* value = prepare(
      "SELECT ID, KEYVALUE, DATATYPE FROM vx_configuration WHERE KEYNAME = ?1 AND PARENTID = ?2 "
      "AND NOT DATATYPE = 'TREE'");
  sqlite3_stmt* update = prepare(
      "UPDATE vx_configuration SET DATATYPE = ?2, KEYVALUE = ?3 WHERE ID = ?1");
  const auto text = [](sqlite3_stmt* Statement, int Column) {
    const unsigned char* t = sqlite3_column_text(Statement, Column);
    return std::string_view(t ? reinterpret_cast<const char*>(t) : "",
                            static_cast<size_t>(sqlite3_column_bytes(Statement, Column)));
  };
  size_t written = 0;
  execute("BEGIN IMMEDIATE TRANSACTION");
  std::vector<std::string> ids(Document.Nodes.size());
  for (size_t i = 0; i < Document.Nodes.size(); ++i) {
    const TParsedDocument::TNode& n = Document.Nodes[i];
    const std::string& name = i == 0 ? Document.RootName : n.Name;
    const std::string& parent = i == 0 ? std::string() : ids[n.Parent];
    sqlite3_reset(node);
    sqlite3_bind_text(node, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(node, 2, parent.data(), static_cast<int>(parent.size()), SQLITE_STATIC);
    if (sqlite3_step(node) != SQLITE_ROW) throw std::runtime_error("no node " + name);
    ids[i] = text(node, 0);
    for (const TParsedDocument::TValue& v : n.Values) {
      sqlite3_reset(value);
      sqlite3_bind_text(value, 1, v.Name.data(), static_cast<int>(v.Name.size()), SQLITE_STATIC);
      sqlite3_bind_text(value, 2, ids[i].data(), static_cast<int>(ids[i].size()), SQLITE_STATIC);
      if (sqlite3_step(value) != SQLITE_ROW) throw std::runtime_error("no value " + v.Name);
      if (text(value, 1) == v.Text && text(value, 2) == v.Type) continue;
      const std::string id(text(value, 0));
      sqlite3_reset(update);
      sqlite3_bind_text(update, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
      sqlite3_bind_text(update, 2, v.Type.data(), static_cast<int>(v.Type.size()), SQLITE_STATIC);
      sqlite3_bind_text(update, 3, v.Text.data(), static_cast<int>(v.Text.size()), SQLITE_STATIC);
      if (sqlite3_step(update) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      ++written;
    }
  }
  execute("COMMIT");
  for (sqlite3_stmt* statement : {node, value, update}) sqlite3_finalize(statement);
  sqlite3_close_v2(db);
  return written;
}

// The process's resident memory in KiB now ("VmRSS") or at its peak since
// the last ResetPeakMemory ("VmHWM").
inline long ResidentKiB(const char* Field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string field = std::string(Field) + ":";
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return 0;
}
// Gives the heap's free pages back and lets the peak start again from what
// the process holds then (freed pages kept by the allocator would hide what
// a piece of work touches).
inline void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace vxBench
