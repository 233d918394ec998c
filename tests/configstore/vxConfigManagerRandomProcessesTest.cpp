// Several processes on one store (a SQLite file, a PostgreSQL database)
// doing random value writes, imports, exports, subtree deletes and renames
// for a while, each logging what it did and when (the system-wide monotonic
// clock). Afterwards what must always hold is checked:
// - no row stands below a node that is gone, no name twice below a node;
// - no write or import fails, nor an export;
// - every value written by a write that returned True stands unless a
//   delete or rename that may have come after it took it, and no value
//   stands that a write never committed;
// - every export is a view of one moment: the values of a process in it
//   are ones it wrote, and beside the newest of them every value that
//   process had written before (or a newer one), unless a delete or rename
//   that may have come between took it.
// Each process writes names of its own (p<process>k<n>) with values that
// only grow (its own counter), below groups that every process deletes, so
// the logs tell exactly what may stand. The time is VX_STORE_RANDOM_SECONDS
// (3 by default; scripts/store_random.sh runs longer; each process goes on
// until it has written and exported once), the seed
// VX_STORE_RANDOM_SEED or a new one, named with every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/xml/vxXmlDocument.h"
#include "support/vxChildProcess.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"

namespace {

using namespace vxStoreTest;

constexpr int Processes = 4, Groups = 3, NodesEach = 4;

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One operation of a process as its log gives it.
struct TOp {
  char Kind = 0;  // W(rite), I(mport), E(xport), D(elete), R(ename)
  int Process = 0;
  int64_t Counter = 0;  // the value a write or an import wrote
  int64_t Start = 0, End = 0;
  bool Ok = false;
  // W: the key written; I: the keys written; E: the file; D: the key
  // deleted; R: the key renamed and its new key.
  std::vector<std::string> Keys;
  std::string Message;

  std::string Line() const {
    std::string line = std::string(1, Kind) + "\t" + std::to_string(Counter) + "\t" + std::to_string(Start) + "\t" +
                       std::to_string(End) + "\t" + (Ok ? "1" : "0") + "\t";
    for (size_t i = 0; i < Keys.size(); ++i) line += (i ? "|" : "") + Keys[i];
    std::string message = Message;
    for (char& c : message)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return line + "\t" + message + "\n";
  }
  static TOp Parse(int Process, const std::string& Line) {
    std::vector<std::string> fields;
    std::stringstream in(Line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    fields.resize(7);
    TOp op;
    op.Kind = fields[0].empty() ? '?' : fields[0][0];
    op.Process = Process;
    op.Counter = std::stoll(fields[1]);
    op.Start = std::stoll(fields[2]);
    op.End = std::stoll(fields[3]);
    op.Ok = fields[4] == "1";
    std::stringstream keys(fields[5]);
    for (std::string key; std::getline(keys, key, '|');) op.Keys.push_back(key);
    op.Message = fields[6];
    return op;
  }
  std::string Text() const { return "process " + std::to_string(Process) + ": " + Line(); }
};

std::string GroupKey(int Group) { return "/r/g" + std::to_string(Group); }
std::string NodeKey(int Group, int Process, int Node) {
  return GroupKey(Group) + "/p" + std::to_string(Process) + "k" + std::to_string(Node);
}
// The process whose names a key below "/r" holds, or -1.
int ProcessOf(const std::string& Key) {
  const size_t at = Key.find("/p", 5);
  if (at == std::string::npos || Key.find('k', at) == std::string::npos) return -1;
  return std::atoi(Key.c_str() + at + 2);
}

// The work of one process until Until; its log goes to Folder/log<P>.txt.
int RunProcess(int P, uint64_t Seed, const ustring& Connection, const std::string& Folder, int64_t Until) {
  std::mt19937_64 random(Seed * 7919 + static_cast<uint64_t>(P));
  const auto pick = [&](int Count) { return static_cast<int>(random() % static_cast<uint64_t>(Count)); };
  TvxConfigManager store(false, Connection, u"vx_configuration");
  store.BackupChanges = false;
  std::ofstream log(Folder + "/log" + std::to_string(P) + ".txt");
  int64_t counter = 0, files = 0;
  // A process that has not yet written and exported by its time (a loaded
  // machine can hold each operation for seconds) does that much more, so the
  // checks always have writes and views to look at.
  // Two minutes more at the most, should they keep failing.
  bool wrote = false, exported = false;
  const int64_t latest = Until + 120'000'000'000;
  while ((Now() < Until || !wrote || !exported) && Now() < latest) {
    TOp op;
    op.Process = P;
    int dice = pick(100);
    if (Now() >= Until) dice = wrote ? 60 : 0;
    const int group = pick(Groups);
    op.Start = Now();
    if (dice < 40) {
      op.Kind = 'W';
      op.Counter = ++counter;
      op.Keys = {NodeKey(group, P, pick(NodesEach)) + (pick(3) == 0 ? "/s" : "")};
      op.Ok = store.SetConfigValue(Utf8ToWide(op.Keys[0]), u"v", Variant(static_cast<int32_t>(op.Counter)));
    } else if (dice < 60) {
      op.Kind = 'I';
      op.Counter = ++counter;
      const std::string value = "<Property Name=\"v\" DataType=\"INT\">" + std::to_string(op.Counter) + "</Property>";
      std::string content;
      for (int node = 0; node < NodesEach; ++node) {
        if (pick(2) == 0) continue;
        const std::string name = "p" + std::to_string(P) + "k" + std::to_string(node);
        const bool sub = pick(2) == 0;
        content += "<Node Name=\"" + name + "\">" + value + (sub ? "<Node Name=\"s\">" + value + "</Node>" : "") + "</Node>";
        op.Keys.push_back(NodeKey(group, P, node));
        if (sub) op.Keys.push_back(NodeKey(group, P, node) + "/s");
      }
      const std::string file = Folder + "/import" + std::to_string(P) + ".xml";
      TTestTempDir::WriteBytes(file, Document("<Content RootNode=\"" + GroupKey(group) + "\">" + content + "</Content>"));
      ustring info;
      op.Ok = store.Import(u"", Utf8ToWide(file), info, nullptr, true, false, false, false, false);
    } else if (dice < 70) {
      op.Kind = 'E';
      op.Keys = {Folder + "/export" + std::to_string(P) + "_" + std::to_string(++files) + ".xml"};
      op.Ok = RunExport(store, {.RootKey = u"/r", .FileName = Utf8ToWide(op.Keys[0])});
    } else if (dice < 88) {
      op.Kind = 'D';
      op.Keys = {dice < 83 ? NodeKey(group, pick(Processes), pick(NodesEach)) : GroupKey(group)};
      op.Ok = store.DeleteConfigTree(Utf8ToWide(op.Keys[0]));
    } else {
      op.Kind = 'R';
      const std::string name = "p" + std::to_string(P) + "x" + std::to_string(++files);
      op.Keys = {NodeKey(group, P, pick(NodesEach)), GroupKey(group) + "/" + name};
      op.Ok = store.RenameKey(Utf8ToWide(op.Keys[0]), Utf8ToWide(name));
    }
    op.End = Now();
    wrote = wrote || (op.Kind == 'W' && op.Ok);
    exported = exported || (op.Kind == 'E' && op.Ok);
    if (!op.Ok) op.Message = WideToUtf8(store.Message.Get());
    log << op.Line();
  }
  log.close();
  return log ? 0 : 1;
}

// The values of an export document of "/r" by key, and the names that stood
// twice below one element.
struct TView {
  std::map<std::string, int64_t> Values;
  std::vector<std::string> Twice;
};

void ReadElement(const TXMLNode& Element, const std::string& Key, TView& View) {
  std::set<std::string> nodes, properties;
  for (const TXMLNode& child : Element.ChildNodes()) {
    if (child.NodeType() != ntElement) continue;
    const std::string name = WideToUtf8(child.GetAttribute(u"Name").value_or(u""));
    if (child.NodeName() == u"Node") {
      if (!nodes.insert(name).second) View.Twice.push_back(Key + "/" + name);
      ReadElement(child, Key + "/" + name, View);
    } else if (child.NodeName() == u"Property") {
      if (!properties.insert(name).second) View.Twice.push_back(Key + " value " + name);
      if (name == "v") View.Values[Key] = std::stoll(WideToUtf8(child.Text()));
    }
  }
}

TView ReadView(const std::string& File) {
  TXMLDocument doc;
  doc.LoadFromXML(TTestTempDir::ReadBytes(File));
  TView view;
  ReadElement(doc.DocumentElement().FindChildElement(u"Content"), "/r", view);
  return view;
}

// What the logs of all processes tell, indexed so that the checks of a long
// run take a lookup each rather than a pass over every operation.
class THistory {
 public:
  explicit THistory(std::vector<TOp> Ops) : FOps(std::move(Ops)) {
    // Each key's writes come from the one process its name holds, in the
    // order of its log: their ends and counters both grow.
    for (const TOp& op : FOps) {
      if ((op.Kind == 'W' || op.Kind == 'I') && op.Ok) {
        FByCounter[{op.Process, op.Counter}] = &op;
        for (const std::string& key : op.Keys) FWrites[key].push_back(&op);
      }
      if (op.Kind == 'D' || op.Kind == 'R') FRemovals[op.Keys[0]].Ops.push_back(&op);
    }
    for (auto& [key, removals] : FRemovals) {
      std::sort(removals.Ops.begin(), removals.Ops.end(), [](const TOp* A, const TOp* B) { return A->Start < B->Start; });
      int64_t latest = INT64_MIN;
      for (const TOp* op : removals.Ops) removals.LatestEnd.push_back(latest = std::max(latest, op->End));
    }
  }
  const std::vector<TOp>& Ops() const { return FOps; }
  const std::map<std::string, std::vector<const TOp*>>& Writes() const { return FWrites; }
  const TOp* Write(int Process, int64_t Counter) const {
    const auto found = FByCounter.find({Process, Counter});
    return found == FByCounter.end() ? nullptr : found->second;
  }
  // Whether a delete or rename that took Key (or a node above it) ended
  // after From and began before To.
  bool MayBeRemoved(const std::string& Key, int64_t From, int64_t To) const {
    for (size_t at = Key.find('/', 1);; at = Key.find('/', at + 1)) {
      const auto found = FRemovals.find(Key.substr(0, at));
      if (found != FRemovals.end()) {
        const TRemovals& removals = found->second;
        const auto begunBefore = std::lower_bound(removals.Ops.begin(), removals.Ops.end(), To,
                                                  [](const TOp* Op, int64_t T) { return Op->Start < T; }) -
                                 removals.Ops.begin();
        if (begunBefore > 0 && removals.LatestEnd[static_cast<size_t>(begunBefore) - 1] > From) return true;
      }
      if (at == std::string::npos) return false;
    }
  }
  // The last write of Key that returned True and ended before Before.
  const TOp* LastWriteBefore(const std::string& Key, int64_t Before) const {
    const std::vector<const TOp*>& writes = FWrites.at(Key);
    const auto after = std::lower_bound(writes.begin(), writes.end(), Before,
                                        [](const TOp* Op, int64_t B) { return Op->End < B; });
    return after == writes.begin() ? nullptr : *(after - 1);
  }
  // Whether Value was written to Key by a write that returned True.
  bool Written(const std::string& Key, int64_t Value) const {
    const TOp* write = Write(ProcessOf(Key), Value);
    return write && std::find(write->Keys.begin(), write->Keys.end(), Key) != write->Keys.end();
  }

 private:
  // The deletes and renames of one key by their starts, with the latest
  // end among each one and those begun before it.
  struct TRemovals {
    std::vector<const TOp*> Ops;
    std::vector<int64_t> LatestEnd;
  };
  std::vector<TOp> FOps;
  std::map<std::pair<int, int64_t>, const TOp*> FByCounter;
  std::map<std::string, std::vector<const TOp*>> FWrites;
  std::map<std::string, TRemovals> FRemovals;
};

// Checks a view taken between Start and End: the failures found.
std::vector<std::string> CheckView(const THistory& History, const TView& View, int64_t Start, int64_t End) {
  std::vector<std::string> failures;
  for (const std::string& key : View.Twice) failures.push_back("a name stands twice: " + key);
  std::map<int, const TOp*> newest;  // by process: the newest write seen
  for (const auto& [key, value] : View.Values) {
    const int process = ProcessOf(key);
    if (process < 0 || key.find('x', key.rfind('/')) != std::string::npos) continue;  // renamed
    if (!History.Written(key, value)) {
      failures.push_back(key + " holds " + std::to_string(value) + ", which no write that returned True wrote there");
      continue;
    }
    const TOp* write = History.Write(process, value);
    if (!newest[process] || write->Counter > newest[process]->Counter) newest[process] = write;
  }
  for (const auto& [process, seen] : newest) {
    if (seen->Start >= End) failures.push_back("the view shows a write begun after it: " + seen->Text());
    for (const auto& [key, writes] : History.Writes()) {
      if (ProcessOf(key) != process) continue;
      const TOp* before = History.LastWriteBefore(key, seen->Start);
      if (!before) continue;
      const auto found = View.Values.find(key);
      if (found != View.Values.end() && found->second >= before->Counter) continue;
      if (found == View.Values.end() && History.MayBeRemoved(key, before->Start, End)) continue;
      failures.push_back(key + (found == View.Values.end() ? " is missing" : " holds " + std::to_string(found->second)) +
                         " beside " + seen->Text() + " although before it " + before->Text());
    }
  }
  (void)Start;
  return failures;
}

class ConfigRandomProcesses : public StoreTest {};

TEST_P(ConfigRandomProcesses, WhatMustAlwaysHoldHoldsWhateverTheProcessesDo) {
  const char* seconds = std::getenv("VX_STORE_RANDOM_SECONDS");
  // Seconds, read without the C locale.
  double duration = 3.0;
  if (seconds) std::from_chars(seconds, seconds + std::strlen(seconds), duration);
  const char* given = std::getenv("VX_STORE_RANDOM_SEED");
  const uint64_t seed = given ? std::strtoull(given, nullptr, 10) : std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (VX_STORE_RANDOM_SEED=" + std::to_string(seed) + ")");
  const TTestTempDir folder("vxrandomstore");
  const ustring connection = Database().ConnectionString();
  const int64_t until = Now() + static_cast<int64_t>(duration * 1e9);
  std::vector<pid_t> children;
  for (int p = 0; p < Processes; ++p)
    children.push_back(vxTest::RunInChild([&, p] { return RunProcess(p, seed, connection, folder.Path().string(), until); }));
  for (const pid_t child : children) ASSERT_EQ(vxTest::WaitForChild(child), 0);

  std::vector<TOp> ops;
  for (int p = 0; p < Processes; ++p) {
    std::ifstream log(folder.File("log" + std::to_string(p) + ".txt"));
    for (std::string line; std::getline(log, line);) ops.push_back(TOp::Parse(p, line));
  }
  const THistory history(std::move(ops));
  std::map<char, int> done;
  std::map<char, int64_t> spent;  // nanoseconds, by kind
  for (const TOp& op : history.Ops()) {
    done[op.Kind] += op.Ok;
    spent[op.Kind] += op.End - op.Start;
    // A delete of a node that is not there (or a rename of one) says so
    // with False and no message; nothing else may fail.
    if (!op.Ok && !((op.Kind == 'D' || op.Kind == 'R') && op.Message.empty())) ADD_FAILURE() << op.Text();
  }
  std::cout << "seed " << seed << ": writes " << done['W'] << ", imports " << done['I'] << ", exports " << done['E']
            << ", deletes " << done['D'] << ", renames " << done['R'] << " (ms each:";
  for (const auto& [kind, nanoseconds] : spent) {
    const auto count = std::count_if(history.Ops().begin(), history.Ops().end(), [&](const TOp& Op) { return Op.Kind == kind; });
    std::cout << " " << kind << " " << nanoseconds / 1000000 / std::max<int64_t>(count, 1);
  }
  std::cout << ")\n";
  EXPECT_GT(done['W'], 0);
  EXPECT_GT(done['E'], 0);

  EXPECT_EQ(Database().Orphans(), std::vector<std::string>{});
  EXPECT_EQ(Database()
                .Query(u"SELECT COALESCE(PARENTID, ''), KEYNAME FROM vx_configuration GROUP BY COALESCE(PARENTID, ''), "
                       u"KEYNAME, DATATYPE HAVING COUNT(*) > 1")
                .Rows.size(),
            0u);

  for (const TOp& op : history.Ops())
    if (op.Kind == 'E' && op.Ok)
      for (const std::string& failure : CheckView(history, ReadView(op.Keys[0]), op.Start, op.End))
        ADD_FAILURE() << "export " << op.Text() << failure;

  // The store at the end: a view after every process ended, and each
  // key's last write stands unless a delete or rename may have come after.
  auto store = OpenStore();
  const std::string last = folder.File("last.xml");
  ASSERT_TRUE(RunExport(*store, {.RootKey = u"/r", .FileName = Utf8ToWide(last)})) << WideToUtf8(store->Message.Get());
  const TView end = ReadView(last);
  for (const std::string& failure : CheckView(history, end, Now(), Now())) ADD_FAILURE() << "at the end: " << failure;
  for (const auto& [key, writes] : history.Writes()) {
    const TOp* lastWrite = history.LastWriteBefore(key, Now());
    if (!lastWrite || history.MayBeRemoved(key, lastWrite->Start, Now())) continue;
    const auto found = end.Values.find(key);
    EXPECT_TRUE(found != end.Values.end() && found->second == lastWrite->Counter)
        << key << " lost " << lastWrite->Text();
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigRandomProcesses, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
