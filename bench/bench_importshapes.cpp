// The peak memory of `vxstore import` as a process for documents of every
// shape: many values on one node, many sibling nodes (in the plain form the
// export writes, and in a form that goes through the document parser), a
// deep chain of nodes, a mix of these, one value of 100 MiB, many values
// with names of the greatest length in characters beyond the Basic
// Multilingual Plane, and 100 MiB of layout (blanks, a comment, a
// processing instruction, blanks in the XML declaration), values whose runs
// or CDATA sections were held whole before (a run of CR before a section in
// ISO-8859-1 too), and a declaration of a filler
// of short runs (refused). Each shape is imported into an empty store
// (new_*) and then again over what it wrote, nothing changing (again_*), on
// SQLite and on a throw-away PostgreSQL server. The counters: the
// process's peak resident memory above the same program importing a
// document of one value into the same store (new_mib, again_mib; that
// start itself in start_mib), and the wall seconds of each import.
//
// DeleteShape: the peak memory of a process deleting a subtree of a million
// rows through the store's DeleteConfigTree (peak_mib, in all; start_mib:
// the same program deleting a node of one value), a million child nodes or
// a million values of one node.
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
#include <string_view>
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

// Count values named v0000000 and up (from v + From on).
void Values(std::string& Out, size_t Count, size_t From = 0) {
  for (size_t i = From; i < From + Count; ++i)
    Out += "<Property Name=\"v" + Number(i) + "\" DataType=\"UCS2STR\">a value of " + Number(i) + "</Property>";
}

// One value of Size bytes of ASCII text, "<", "&" and ">" among them.
void LargeValue(std::string& Out, const std::function<void(std::string&)>& Flush, size_t Size) {
  static constexpr std::string_view Unit = "text of a large value, with <, & and > in it; cut in units of 64";
  static_assert(Unit.size() == 64);
  std::string escaped;
  for (const char c : Unit) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  Out += "<Property Name=\"large\" DataType=\"UCS2STR\">";
  for (size_t done = 0; done < Size; done += Unit.size()) {
    Out += escaped;
    Flush(Out);
  }
  Out += "</Property>";
}

// Count values whose names are 255 characters beyond the Basic
// Multilingual Plane (four bytes each in UTF-8): the last four tell the
// number.
void AstralNames(std::string& Out, const std::function<void(std::string&)>& Flush, size_t Count) {
  const auto astral = [](char32_t Code) {
    return std::string{static_cast<char>(0xF0 | (Code >> 18)), static_cast<char>(0x80 | ((Code >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((Code >> 6) & 0x3F)), static_cast<char>(0x80 | (Code & 0x3F))};
  };
  std::string stem;
  for (int i = 0; i < 251; ++i) stem += astral(U'\U0001F600' + i % 64);
  for (size_t i = 0; i < Count; ++i) {
    std::string name = stem;
    for (int digit = 3; digit >= 0; --digit) name += astral(U'\U00010400' + ((i >> (4 * digit)) & 0xF));
    Out += "<Property Name=\"" + name + "\" DataType=\"INT\">" + std::to_string(i) + "</Property>";
    Flush(Out);
  }
}

// Count empty sibling nodes, their names Prefix and a number.
void Siblings(std::string& Out, const std::function<void(std::string&)>& Flush, size_t Count, const char* Prefix) {
  for (size_t i = 0; i < Count; ++i) {
    Out += "<Node Name=\"" + std::string(Prefix) + Number(i) + "\"/>";
    Flush(Out);
  }
}

// Size bytes of Unit again and again (Size a multiple of Unit's size).
void Repeated(std::string& Out, const std::function<void(std::string&)>& Flush, std::string_view Unit, size_t Size) {
  for (size_t done = 0; done < Size; done += Unit.size()) {
    Out += Unit;
    Flush(Out);
  }
}

// Layout of 100 MiB between two values: blanks (lines of 64), a comment or
// a processing instruction.
void LongLayout(std::string& Out, const std::function<void(std::string&)>& Flush, std::string_view Open,
                std::string_view Unit, std::string_view Close) {
  Values(Out, 1);
  Out += Open;
  Repeated(Out, Flush, Unit, 100u << 20);
  Out += Close;
  Values(Out, 1, 1);
}

// The shapes whose XML declaration is long: its beginning, then its unit
// again and again to 100 MiB, then the rest of its version (100 MiB of
// blanks before its encoding, a version of 100 MiB of digits).
struct TLongDeclaration {
  std::string_view Begin, Unit, VersionEnd;
};
const std::map<std::string, TLongDeclaration>& LongDeclarations() {
  static const std::map<std::string, TLongDeclaration> declarations{
      {"declaration100m", {"<?xml version=\"1.0\"", "                                                                ", ""}},
      {"version100m", {"<?xml version=\"1.", "0000000000000000000000000000000000000000000000000000000000000000", "\""}},
      // No declaration: refused as read whole.
      {"declfill100m", {"<?xml version=\"1.0\" ", "=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?=?", ""}},
  };
  return declarations;
}

// The shapes written in another encoding than UTF-8: ASCII, the same bytes.
const std::map<std::string, std::string_view>& Encodings() {
  static const std::map<std::string, std::string_view> encodings{{"crcdata128m-latin1", "ISO-8859-1"}};
  return encodings;
}

// The documents that are refused (as read whole).
bool Refused(const std::string& Shape) { return Shape == "declfill100m" || Shape == "reference64m"; }

// One value of the text Begin, Size bytes of Unit and End.
void Value(std::string& Out, const std::function<void(std::string&)>& Flush, std::string_view Begin,
           std::string_view Unit, size_t Size, std::string_view End) {
  Out += "<Property Name=\"v\" DataType=\"UCS2STR\">";
  Out += Begin;
  Repeated(Out, Flush, Unit, Size);
  Out += End;
  Out += "</Property>";
}

const std::map<std::string, TShape>& Shapes() {
  static const std::map<std::string, TShape> shapes{
      // 100 MiB of blanks, a comment of 100 MiB, a processing instruction
      // of 100 MiB between two values; a declaration of 100 MiB.
      {"blanks100m",
       [](std::string& Out, const auto& Flush) {
         LongLayout(Out, Flush, "", "                                                               \n", "");
       }},
      {"comment100m",
       [](std::string& Out, const auto& Flush) {
         LongLayout(Out, Flush, "<!--", "a comment of the layout, in lines of 64 characters, - and -    \n", "-->");
       }},
      {"pi100m",
       [](std::string& Out, const auto& Flush) {
         LongLayout(Out, Flush, "<?pi ", "an instruction to no one, in lines of 64 characters - and -    \n", "?>");
       }},
      {"declaration100m", [](std::string& Out, const auto&) { Values(Out, 1); }},
      {"version100m", [](std::string& Out, const auto&) { Values(Out, 1); }},
      {"declfill100m", [](std::string& Out, const auto&) { Values(Out, 1); }},
      // A value of 64 MiB of CR (read as line ends) or of "]" between two
      // letters, and one of a CDATA section of 32 MiB.
      {"crs64m", [](std::string& Out, const auto& Flush) { Value(Out, Flush, "x", std::string(64, '\r'), 64u << 20, "y"); }},
      {"brackets64m",
       [](std::string& Out, const auto& Flush) { Value(Out, Flush, "x", std::string(64, ']'), 64u << 20, "y"); }},
      // A value of "x&", 64 MiB of letters and "y": a reference without
      // its ";" (refused, as read whole).
      {"reference64m",
       [](std::string& Out, const auto& Flush) { Value(Out, Flush, "x&", std::string(64, 'a'), 64u << 20, "y"); }},
      {"cdata32m",
       [](std::string& Out, const auto& Flush) {
         Value(Out, Flush, "<![CDATA[", "a CDATA section of a value with <, & and > in it, in units of 64", 32u << 20,
               "]]>");
       }},
      // A processing instruction of a target of 100 MiB, and 100 MiB of
      // short comments and instructions in a row, between two values.
      {"target100m", [](std::string& Out, const auto& Flush) { LongLayout(Out, Flush, "<?p", std::string(64, 'x'), "?>"); }},
      // A value of a CDATA section between 50 MiB of blanks before and
      // after it (layout), and one after which 100 MiB of short comments
      // and instructions follow.
      {"cdatablanks100m",
       [](std::string& Out, const auto& Flush) {
         const std::string blanks(63, ' ');
         Out += "<Property Name=\"cdata\" DataType=\"UCS2STR\">";
         Repeated(Out, Flush, "\n" + blanks, 50u << 20);
         Out += "<![CDATA[a <b> & c]]>";
         Repeated(Out, Flush, "\n" + blanks, 50u << 20);
         Out += "</Property>";
       }},
      // 128 MiB of CR before a CDATA section (layout), in ISO-8859-1.
      {"crcdata128m-latin1",
       [](std::string& Out, const auto& Flush) {
         Out += "<Property Name=\"cdata\" DataType=\"UCS2STR\">";
         Repeated(Out, Flush, std::string(64, '\r'), 128u << 20);
         Out += "<![CDATA[a <b> & c]]></Property>";
       }},
      {"cdatalayout100m",
       [](std::string& Out, const auto& Flush) {
         Out += "<Property Name=\"cdata\" DataType=\"UCS2STR\"><![CDATA[a <b> & c]]>";
         Repeated(Out, Flush, "  <!-- c -->  <?p x?>\n  <!-- a comment -->   <?pi instruction?>\n", 100u << 20);
         Out += "</Property>";
       }},
      {"shortlayout100m",
       [](std::string& Out, const auto& Flush) {
         LongLayout(Out, Flush, "", "  <!-- c -->  <?p x?>\n  <!-- a comment -->   <?pi instruction?>\n", "");
       }},
      // One value of 100 MiB.
      {"value100m", [](std::string& Out, const auto& Flush) { LargeValue(Out, Flush, 100u << 20); }},
      // 10,000 values with names of 255 characters beyond the Basic
      // Multilingual Plane, about 10 MB of names.
      {"astralnames10k", [](std::string& Out, const auto& Flush) { AstralNames(Out, Flush, 10000); }},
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

// Documents that only the deletes take.
const std::map<std::string, TShape>& DeleteOnlyShapes() {
  static const std::map<std::string, TShape> shapes{
      // 1,000,000 values on one node.
      {"values1m",
       [](std::string& Out, const auto& Flush) {
         for (size_t part = 0; part < 10; ++part) {
           Values(Out, 100000, 100000 * part);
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
    const auto flush = [&](std::string& Text) {
      if (Text.size() < (1u << 20)) return;
      out << Text;
      Text.clear();
    };
    std::string text = "<?xml version=\"1.0\"";
    if (const auto declaration = LongDeclarations().find(Shape); declaration != LongDeclarations().end()) {
      text = declaration->second.Begin;
      Repeated(text, flush, declaration->second.Unit, 100u << 20);
      text += declaration->second.VersionEnd;
    }
    const auto encoding = Encodings().find(Shape);
    text += " encoding=\"" + std::string(encoding == Encodings().end() ? "UTF-8" : encoding->second) +
            "\"?>\n<k7Document FormatVersion=\"1.5\" Type=\"Default\"><Content RootNode=\"/shape\">";
    (Shapes().contains(Shape) ? Shapes() : DeleteOnlyShapes()).at(Shape)(text, flush);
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

struct TMeasured {
  long PeakKiB = 0;
  double Seconds = 0;
};

TMeasured Measured(std::vector<std::string> Args, int Status = 0) {
  const auto start = std::chrono::steady_clock::now();
  const rusage usage = vxBench::RunMeasured(std::move(Args), std::chrono::seconds(1800), Status);
  return {usage.ru_maxrss, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// `vxstore import --overwrite` of File into the store (Refused: it fails).
TMeasured Import(const ustring& Connection, const std::string& File, bool Refused = false) {
  return Measured({StoreProgram(), "import", "--connection", WideToUtf8(Connection), "--file", File, "--overwrite"},
                  Refused ? 1 : 0);
}

// DeleteConfigTree of Key in a process of its own.
TMeasured Delete(const ustring& Connection, const std::string& Key) {
  return Measured({VX_DELETE_TREE, WideToUtf8(Connection), Key});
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
    const TMeasured made = Import(connection, document, Refused(Shape));
    const TMeasured again = Import(connection, document, Refused(Shape));
    State.SetIterationTime(made.Seconds + again.Seconds);
    State.counters["start_mib"] = static_cast<double>(start) / 1024;
    State.counters["new_mib"] = static_cast<double>(made.PeakKiB - start) / 1024;
    State.counters["again_mib"] = static_cast<double>(again.PeakKiB - start) / 1024;
    State.counters["new_s"] = made.Seconds;
    State.counters["again_s"] = again.Seconds;
    Bench().DropStore();
  }
}

void BM_Delete(benchmark::State& State, const std::string& Shape, const std::string& Backend) {
  const std::string document = Bench().Document(Shape);
  for (auto _ : State) {
    std::string why;
    const ustring connection = Bench().EmptyStore(Backend, "delete-" + Shape, why);
    if (connection.empty()) {
      State.SkipWithError(why.c_str());
      return;
    }
    Import(connection, Bench().Path("one.xml"));
    Import(connection, document);
    const long start = Delete(connection, "/one").PeakKiB;
    const TMeasured deleted = Delete(connection, "/shape");
    State.SetIterationTime(deleted.Seconds);
    State.counters["start_mib"] = static_cast<double>(start) / 1024;
    State.counters["peak_mib"] = static_cast<double>(deleted.PeakKiB) / 1024;
    State.counters["above_mib"] = static_cast<double>(deleted.PeakKiB - start) / 1024;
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
  for (const char* shape : {"siblings1m", "values1m"})
    for (const char* backend : {"SQLite", "PostgreSQL"})
      benchmark::RegisterBenchmark(("DeleteShape/" + std::string(shape) + "/" + backend).c_str(), BM_Delete,
                                   std::string(shape), std::string(backend))
          ->Unit(benchmark::kSecond)
          ->Iterations(1)
          ->UseManualTime();
  return true;
}();

}  // namespace
