// The peak memory of `vxstore import` as a process for documents of every
// shape: many values on one node, many sibling nodes (in the plain form the
// export writes, and in a form that goes through the document parser), a
// deep chain of nodes, and a mix of these. Each shape is imported into an
// empty store (new_*) and then again over what it wrote, nothing changing
// (again_*), on SQLite and on a throw-away PostgreSQL server. The counters:
// the process's peak resident memory above the same program importing a
// document of one value into the same store (new_mib, again_mib; that
// start itself in start_mib), and the wall seconds of each import.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/vxBenchPeakRun.h"
#include "configstore/vxConfigManager.h"
#include "configstore/vxConfigManagerSchema.h"
#include "platform/base/vxCodePage.h"
#include "support/vxPostgresServer.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

std::string Number(size_t Value) {
  std::string text = std::to_string(Value);
  return std::string(text.size() < 7 ? 7 - text.size() : 0, '0') + text;
}

// The shapes. Each writes its document's elements into Out (Flush called
// now and then).
using TShape = std::function<void(std::string& Out, const std::function<void(std::string&)>& Flush)>;

// Count values named v0000000 and up.
void Values(std::string& Out, size_t Count) {
  for (size_t i = 0; i < Count; ++i)
    Out += "<Property Name=\"v" + Number(i) + "\" DataType=\"UCS2STR\">a value of " + Number(i) + "</Property>";
}

// Count empty sibling nodes, their names Prefix and a number.
void Siblings(std::string& Out, const std::function<void(std::string&)>& Flush, size_t Count, const char* Prefix) {
  for (size_t i = 0; i < Count; ++i) {
    Out += "<Node Name=\"" + std::string(Prefix) + Number(i) + "\"/>";
    Flush(Out);
  }
}

const std::map<std::string, TShape>& Shapes() {
  static const std::map<std::string, TShape> shapes{
      // 200,000 values on one node.
      {"values200k",
       [](std::string& Out, const auto& Flush) {
         Values(Out, 200000);
         Flush(Out);
       }},
      // 200,000 and 1,000,000 sibling nodes, empty; the same with names of
      // a letter beyond ASCII: each node's part goes through the document
      // parser.
      {"siblings200k", [](std::string& Out, const auto& Flush) { Siblings(Out, Flush, 200000, "n"); }},
      {"siblings1m", [](std::string& Out, const auto& Flush) { Siblings(Out, Flush, 1000000, "n"); }},
      {"siblings1m-parsed", [](std::string& Out, const auto& Flush) { Siblings(Out, Flush, 1000000, "\xC3\xB1"); }},
      // A chain of 990 nodes, 100 values on each.
      {"deep",
       [](std::string& Out, const auto& Flush) {
         for (int level = 0; level < 990; ++level) {
           Out += "<Node Name=\"level" + std::to_string(level) + "\">";
           Values(Out, 100);
           Flush(Out);
         }
         for (int level = 0; level < 990; ++level) Out += "</Node>";
       }},
      // A mix: 50,000 values and 50,000 child nodes of two values each on
      // one node, 100 nodes of 1,000 values, and a chain of 500 nodes of 20
      // values.
      {"mix",
       [](std::string& Out, const auto& Flush) {
         Values(Out, 50000);
         Flush(Out);
         Out += "<Node Name=\"chain\">";
         for (int level = 0; level < 500; ++level) {
           Out += "<Node Name=\"c" + std::to_string(level) + "\">";
           Values(Out, 20);
           Flush(Out);
         }
         for (int level = 0; level < 500; ++level) Out += "</Node>";
         Out += "</Node>";
         for (size_t n = 0; n < 100; ++n) {
           Out += "<Node Name=\"large" + Number(n) + "\">";
           Values(Out, 1000);
           Out += "</Node>";
           Flush(Out);
         }
         for (size_t n = 0; n < 50000; ++n) {
           Out += "<Node Name=\"small" + Number(n) + "\">";
           Values(Out, 2);
           Out += "</Node>";
           Flush(Out);
         }
       }},
  };
  return shapes;
}

// The folder, the documents (written when first asked for) and the registry.
class TShapes {
 public:
  TShapes() : FRegistry("VARLO_REGISTRY", FFolder.File("registry")) {
    setenv("VX_SOURCE_DIR", VX_SOURCE_DIR_DEFAULT, 0);
    TTestTempDir::WriteBytes(FFolder.File("one.xml"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document FormatVersion=\"1.5\" "
                             "Type=\"Default\"><Content RootNode=\"/one\"><Property Name=\"v\" DataType=\"INT\">1"
                             "</Property></Content></k7Document>");
  }
  std::string Path(const std::string& Name) const { return FFolder.File(Name); }
  // The document of Shape.
  std::string Document(const std::string& Shape) {
    const std::string file = FFolder.File(Shape + ".xml");
    if (std::filesystem::exists(file)) return file;
    std::ofstream out(file, std::ios::binary);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<k7Document FormatVersion=\"1.5\" "
                       "Type=\"Default\"><Content RootNode=\"/shape\">";
    const auto flush = [&](std::string& Text) {
      if (Text.size() < (1u << 20)) return;
      out << Text;
      Text.clear();
    };
    Shapes().at(Shape)(text, flush);
    out << text << "</Content></k7Document>\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + file);
    return file;
  }
  // A connection string to an empty store on Backend; empty with the reason
  // in Why when there is none.
  ustring EmptyStore(const std::string& Backend, const std::string& Name, std::string& Why) {
    if (Backend == "SQLite") {
      const std::string file = FFolder.File(Name + ".db");
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
      const ustring connection = u"Provider=SQLite;Data Source=" + Utf8ToWide(file);
      vxConfigManagerSchema::CreateTable(connection, TST_V2, u"vx_configuration");
      return connection;
    }
    vxTest::TPostgresServer* server = vxTest::TPostgresServer::Shared(Why);
    if (!server) return {};
    FDatabase = std::make_unique<vxTest::TPostgresDatabase>(*server);
    vxConfigManagerSchema::CreateTable(FDatabase->ConnectionString(), TST_V2, u"vx_configuration");
    return FDatabase->ConnectionString();
  }
  // Drops the PostgreSQL database of the last store (while the server runs:
  // it goes before the end of the program).
  void DropStore() { FDatabase.reset(); }

 private:
  TTestTempDir FFolder{"vxbenchshapes"};
  vxTest::TScopedEnv FRegistry;
  std::unique_ptr<vxTest::TPostgresDatabase> FDatabase;
};

TShapes& Bench() {
  static TShapes bench;
  return bench;
}

using vxBench::StoreProgram;

struct TImported {
  long PeakKiB = 0;
  double Seconds = 0;
};

// `vxstore import --overwrite` of File into the store.
TImported Import(const ustring& Connection, const std::string& File) {
  const auto start = std::chrono::steady_clock::now();
  const rusage usage = vxBench::RunMeasured(
      {StoreProgram(), "import", "--connection", WideToUtf8(Connection), "--file", File, "--overwrite"},
      std::chrono::seconds(1800));
  return {usage.ru_maxrss, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

void BM_Shape(benchmark::State& State, const std::string& Shape, const std::string& Backend) {
  const std::string document = Bench().Document(Shape);
  for (auto _ : State) {
    std::string why;
    const ustring connection = Bench().EmptyStore(Backend, Shape, why);
    if (connection.empty()) {
      State.SkipWithError(why.c_str());
      return;
    }
    const long start = Import(connection, Bench().Path("one.xml")).PeakKiB;
    const TImported made = Import(connection, document);
    const TImported again = Import(connection, document);
    State.SetIterationTime(made.Seconds + again.Seconds);
    State.counters["start_mib"] = static_cast<double>(start) / 1024;
    State.counters["new_mib"] = static_cast<double>(made.PeakKiB - start) / 1024;
    State.counters["again_mib"] = static_cast<double>(again.PeakKiB - start) / 1024;
    State.counters["new_s"] = made.Seconds;
    State.counters["again_s"] = again.Seconds;
    Bench().DropStore();
  }
}

const bool Registered = [] {
  for (const auto& [shape, write] : Shapes())
    for (const char* backend : {"SQLite", "PostgreSQL"})
      benchmark::RegisterBenchmark(("ImportShape/" + shape + "/" + backend).c_str(), BM_Shape, shape,
                                   std::string(backend))
          ->Unit(benchmark::kSecond)
          ->Iterations(1)
          ->UseManualTime();
  return true;
}();

}  // namespace
