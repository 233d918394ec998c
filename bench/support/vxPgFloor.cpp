// The floors of an export and of an import on PostgreSQL as a program of its
// own, libpq, pugixml and the C++ run time its only libraries: what a
// minimal program must ask of the server for the same work as the store's.
// - export: the rows of STATEMENT (the store's statement giving the subtree
//   /bench in the document's order, its parameters $1 the root's id, $2 and
//   $3 "TREE") read one by one as the server sends them and written into
//   TARGET as they come (bench/support/vxBenchFloorDocument.h);
// - import: DOCUMENT parsed with pugixml, the rows of its subtree read a
//   level at a time and compared with the document's as they come, and the
//   values that differ written in one transaction: through COPY into a
//   temporary table and one UPDATE ... FROM.
// With --open-only it connects and stops (the start its peak memory is
// counted from).
// Usage: vx_pg_floor export CONNINFO TARGET STATEMENT [--open-only]
//        vx_pg_floor import CONNINFO DOCUMENT [--open-only]
#include <libpq-fe.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/support/vxBenchFloorDocument.h"
#include "bench/support/vxBenchImportFloor.h"

namespace {

using TResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

class TConnection {
 public:
  explicit TConnection(const char* ConnInfo) : FConn(PQconnectdb(ConnInfo)) {
    if (PQstatus(FConn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(FConn));
  }
  ~TConnection() { PQfinish(FConn); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  TResult Run(const char* Sql, const std::vector<const char*>& Params = {}) {
    TResult result(PQexecParams(FConn, Sql, static_cast<int>(Params.size()), nullptr, Params.data(), nullptr,
                                nullptr, 0),
                   PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_COPY_IN)
      throw std::runtime_error(PQerrorMessage(FConn));
    return result;
  }

  // The id of the node /bench.
  std::string Root() {
    const TResult root = Run("SELECT ID FROM vx_configuration WHERE (PARENTID IS NULL OR PARENTID = '') "
                             "AND KEYNAME = 'bench' AND DATATYPE = 'TREE'");
    if (PQntuples(root.get()) != 1) throw std::runtime_error("no root");
    return PQgetvalue(root.get(), 0, 0);
  }

  PGconn* Raw() { return FConn; }

 private:
  PGconn* FConn;
};

std::string_view Text(const PGresult* Result, int Row, int Column) {
  return {PQgetvalue(Result, Row, Column), static_cast<size_t>(PQgetlength(Result, Row, Column))};
}

void Export(TConnection& Db, const std::string& Target, const char* Statement) {
  // As the store reads a subtree: without compiling the statement.
  Db.Run("SET jit = off");
  const std::string root = Db.Root();
  const char* params[] = {root.c_str(), "TREE", "TREE"};
  if (!PQsendQueryParams(Db.Raw(), Statement, 3, nullptr, params, nullptr, nullptr, 0) ||
      !PQsetSingleRowMode(Db.Raw()))
    throw std::runtime_error(PQerrorMessage(Db.Raw()));
  vxBench::TFloorDocument document(Target);
  std::string error;
  while (PGresult* raw = PQgetResult(Db.Raw())) {
    const TResult result(raw, PQclear);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_SINGLE_TUPLE) {
      document.Row(std::strtoul(PQgetvalue(raw, 0, 6), nullptr, 10), Text(raw, 0, 2), Text(raw, 0, 3),
                   Text(raw, 0, 4));
    } else if (status != PGRES_TUPLES_OK) {
      error = PQresultErrorMessage(raw);
    }
  }
  if (!error.empty()) throw std::runtime_error(error);
  document.Finish();
}

// Text as COPY's text form writes it.
void AppendCopyText(std::string& Out, std::string_view Text) {
  for (const char c : Text) {
    if (c == '\\') Out += "\\\\";
    else if (c == '\t') Out += "\\t";
    else if (c == '\n') Out += "\\n";
    else if (c == '\r') Out += "\\r";
    else Out += c;
  }
}

void Import(TConnection& Db, const vxBench::TParsedDocument& Document) {
  // The document's nodes and values by their parent's place and name.
  const auto key = [](size_t Node, std::string_view Name) { return std::to_string(Node) + '/' + std::string(Name); };
  std::unordered_map<std::string, size_t> nodes;
  std::unordered_map<std::string, const vxBench::TParsedDocument::TValue*> values;
  for (size_t i = 0; i < Document.Nodes.size(); ++i) {
    if (i > 0) nodes.emplace(key(Document.Nodes[i].Parent, Document.Nodes[i].Name), i);
    for (const vxBench::TParsedDocument::TValue& value : Document.Nodes[i].Values) values.emplace(key(i, value.Name), &value);
  }
  Db.Run("BEGIN");
  // The rows of the subtree a level at a time (the rows below the nodes of
  // the level before that the document holds), compared as they come.
  const std::string root = Db.Root();
  std::unordered_map<std::string, size_t> placeOfId{{root, 0}};
  std::string parents = "{\"" + root + "\"}", changes;
  size_t found = 0;
  while (parents.size() > 2) {
    const char* params[] = {parents.c_str()};
    if (!PQsendQueryParams(Db.Raw(),
                           "SELECT ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE FROM vx_configuration "
                           "WHERE PARENTID = ANY(CAST($1 AS VARCHAR[]))",
                           1, nullptr, params, nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(Db.Raw()))
      throw std::runtime_error(PQerrorMessage(Db.Raw()));
    std::string next = "{";
    while (PGresult* raw = PQgetResult(Db.Raw())) {
      const TResult result(raw, PQclear);
      if (PQresultStatus(raw) == PGRES_TUPLES_OK) continue;
      if (PQresultStatus(raw) != PGRES_SINGLE_TUPLE) throw std::runtime_error(PQresultErrorMessage(raw));
      const size_t parent = placeOfId.at(std::string(Text(raw, 0, 1)));
      if (Text(raw, 0, 3) == "TREE") {
        const auto node = nodes.find(key(parent, Text(raw, 0, 2)));
        if (node == nodes.end()) continue;
        placeOfId.emplace(Text(raw, 0, 0), node->second);
        next += next.size() > 1 ? ",\"" : "\"";
        next += Text(raw, 0, 0);
        next += '"';
        ++found;
        continue;
      }
      const auto value = values.find(key(parent, Text(raw, 0, 2)));
      if (value == values.end()) continue;
      ++found;
      if (Text(raw, 0, 4) == value->second->Text && Text(raw, 0, 3) == value->second->Type) continue;
      AppendCopyText(changes, Text(raw, 0, 0));
      changes += '\t';
      AppendCopyText(changes, value->second->Type);
      changes += '\t';
      AppendCopyText(changes, value->second->Text);
      changes += '\n';
    }
    parents = next + '}';
  }
  if (found != nodes.size() + values.size()) throw std::runtime_error("the store does not hold the whole document");
  if (!changes.empty()) {
    Db.Run("CREATE TEMPORARY TABLE FLOOR_CHANGES (ID VARCHAR(32), DATATYPE VARCHAR(8), KEYVALUE TEXT) ON COMMIT DROP");
    Db.Run("COPY FLOOR_CHANGES FROM STDIN");
    if (PQputCopyData(Db.Raw(), changes.data(), static_cast<int>(changes.size())) != 1 ||
        PQputCopyEnd(Db.Raw(), nullptr) != 1)
      throw std::runtime_error(PQerrorMessage(Db.Raw()));
    while (PGresult* raw = PQgetResult(Db.Raw())) {
      const TResult result(raw, PQclear);
      if (PQresultStatus(raw) != PGRES_COMMAND_OK) throw std::runtime_error(PQresultErrorMessage(raw));
    }
    Db.Run("UPDATE vx_configuration SET DATATYPE = C.DATATYPE, KEYVALUE = C.KEYVALUE FROM FLOOR_CHANGES C "
           "WHERE vx_configuration.ID = C.ID");
  }
  Db.Run("COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
  const bool openOnly = argc > 1 && std::strcmp(argv[argc - 1], "--open-only") == 0;
  const int args = argc - (openOnly ? 1 : 0);
  const std::string verb = argc > 1 ? argv[1] : "";
  if (!((verb == "export" && args == 5) || (verb == "import" && args == 4))) {
    std::cerr << "usage: vx_pg_floor export CONNINFO TARGET STATEMENT [--open-only]\n"
                 "       vx_pg_floor import CONNINFO DOCUMENT [--open-only]\n";
    return 2;
  }
  try {
    TConnection db(argv[2]);
    if (openOnly) return 0;
    if (verb == "export") {
      Export(db, argv[3], argv[4]);
    } else {
      Import(db, vxBench::ParseImportDocument(argv[3]));
    }
  } catch (const std::exception& e) {
    std::cerr << "vx_pg_floor: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
