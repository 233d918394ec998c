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
// the logs tell exactly what may stand.
// Beside them, large nodes that every process imports whole (thousands of
// values and a child node, each holding the import's tag; now and then the
// same document again, which changes only what others changed since),
// changes in transactions of its own (deleting and changing a few values of
// names that only it touches, with its tag) and deletes (through the store,
// or the node first and then its rows): their imports, transactions and
// deletes land in the middle of one another. Every view of such a node (each
// export, and the store at the end) must be one that the operations give
// one after the other in an order their times allow: the node gone after a
// delete, or holding one import's tag in its child and in every value but
// those that transactions which may have come after that import changed,
// with every change of each such transaction.
// Each import reads its document from a regular file, a FIFO or a pipe
// (a third of the time each): the store reads an input once, also when a
// run that lost runs again.
// The time is VX_STORE_RANDOM_SECONDS (3 by default; scripts/store_random.sh
// runs longer; each process goes on until it has written and exported
// once), the seed VX_STORE_RANDOM_SEED or a new one, named with every failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/xml/vxXmlDocument.h"
#include "support/vxChildProcess.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"

namespace {

using namespace vxStoreTest;

// Imports the document of File from File itself (How 0), from a FIFO
// (1) or from a pipe (2) that a thread feeds with the file's bytes once.
bool ImportFrom(TvxConfigManager& Store, const std::string& File, int How) {
  ustring info;
  const auto import = [&](const std::string& Path) {
    return Store.Import(u"", Utf8ToWide(Path), info, nullptr, true, false, false, false, false);
  };
  if (How == 0) return import(File);
  const std::string bytes = TTestTempDir::ReadBytes(File);
  const auto feed = [bytes](int Fd) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = write(Fd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    close(Fd);
  };
  if (How == 1) {
    const std::string fifo = File + ".fifo";
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) return false;
    // The writer waits for the import's open without blocking, a minute
    // at the most.
    std::thread writer([&] {
      for (int tries = 0; tries < 12000; ++tries) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          fcntl(fd, F_SETFL, 0);
          feed(fd);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const bool done = import(fifo);
    writer.join();
    unlink(fifo.c_str());
    return done;
  }
  int ends[2];
  if (pipe(ends) != 0) return false;
  std::thread writer(feed, ends[1]);
  const bool done = import("/dev/fd/" + std::to_string(ends[0]));
  close(ends[0]);
  writer.join();
  return done;
}

constexpr int Processes = 4, Groups = 3, NodesEach = 4;
// The large nodes, and the values each holds: more than the import reads
// in one window.
constexpr int BigNodes = 2, BigValues = 5000;

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One operation of a process as its log gives it.
struct TOp {
  // W(rite), I(mport), E(xport), D(elete), R(ename); of a large node: L
  // (import), T(ransaction), B (delete).
  char Kind = 0;
  int Process = 0;
  // The value a write or an import wrote; L, T: the counter of its tag; B:
  // 0 through the store, 1 the node first and then its rows.
  int64_t Counter = 0;
  int64_t Start = 0, End = 0;
  bool Ok = false;
  // W: the key written; I: the keys written; E: the file; D: the key
  // deleted; R: the key renamed and its new key; L, B: the large node; T:
  // the large node, then "+" and each name changed, "-" and each deleted.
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

// Whether Op is a transaction of the test's own rather than the store's: a
// transaction on a large node, or a delete of one by hand.
bool ByHand(const TOp& Op) { return Op.Kind == 'T' || (Op.Kind == 'B' && Op.Counter == 1); }

std::string GroupKey(int Group) { return "/r/g" + std::to_string(Group); }
std::string NodeKey(int Group, int Process, int Node) {
  return GroupKey(Group) + "/p" + std::to_string(Process) + "k" + std::to_string(Node);
}
std::string BigKey(int Node) { return "/r/big/b" + std::to_string(Node); }
std::string BigName(int Index) {
  std::string number = std::to_string(Index);
  return "n" + std::string(4 - number.size(), '0') + number;
}
// What an import or a transaction of a large node writes: its process and counter.
std::string Tag(int Process, int64_t Counter) { return std::to_string(Process) + ":" + std::to_string(Counter); }

// The document of a large node with Tag in every value and in its child.
std::string BigDocument(int Node, const std::string& Tag) {
  std::string content = "<Content RootNode=\"" + BigKey(Node) + "\">";
  for (int i = 0; i < BigValues; ++i)
    content += "<Property Name=\"" + BigName(i) + "\" DataType=\"UCS2STR\">" + Tag + "</Property>";
  return Document(content + "<Node Name=\"c\"><Property Name=\"q\" DataType=\"UCS2STR\">" + Tag +
                  "</Property></Node></Content>");
}

// Work in a transaction of Session's own, as another program would run it
// (SQLite: one that writes from its start); false with the failure's text
// when it failed and was rolled back.
bool InTransactionOf(TADOConnection& Session, bool SQLite, const std::function<void()>& Work, std::string& Message) {
  try {
    Session.Execute(SQLite ? u"BEGIN IMMEDIATE" : u"BEGIN");
    Work();
    Session.Execute(u"COMMIT");
    return true;
  } catch (const Exception& e) {
    Message = WideToUtf8(e.Message());
    try {
      Session.Execute(u"ROLLBACK");
    } catch (const Exception&) {
      // The session is gone, and its transaction with it.
    }
    return false;
  }
}

// The id of a large node as Session sees it; empty when it is gone.
ustring BigNodeId(TADOConnection& Session, int Node) {
  const vxData::TDataResult found = Session.Session().Query(
      u"SELECT B.ID FROM vx_configuration R JOIN vx_configuration G ON G.PARENTID = R.ID JOIN vx_configuration B ON "
      u"B.PARENTID = G.ID WHERE (R.PARENTID = '' OR R.PARENTID IS NULL) AND R.KEYNAME = 'r' AND R.DATATYPE = 'TREE' "
      u"AND G.KEYNAME = 'big' AND G.DATATYPE = 'TREE' AND B.KEYNAME = :NAME AND B.DATATYPE = 'TREE'",
      {{u"NAME", Variant(u"b" + Utf8ToWide(std::to_string(Node)))}}, 60);
  return found.Rows.empty() ? ustring() : TvxConfigManager::TrimKey(found.Rows[0].at(0).AsString());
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
  // The process's own session for its transactions and deletes by hand.
  TADOConnection own(Connection);
  const bool sqlite = Connection.starts_with(u"Provider=SQLite");
  std::ofstream log(Folder + "/log" + std::to_string(P) + ".txt");
  int64_t counter = 0, files = 0;
  // The counter of the last document of each large node the process wrote.
  std::map<int, int64_t> lastBig;
  // A process that has not yet written and exported by its time (a loaded
  // machine can hold each operation for seconds) does that much more, so the
  // checks always have writes and views to look at.
  // Two minutes more at the most, should they keep failing.
  bool wrote = false, exported = false;
  const int64_t latest = Until + 120'000'000'000;
  // The share of each kind of operation, in hundredths.
  constexpr int Write = 30, Import = 45, BigImport = 57, BigTransaction = 67, Export = 75, Delete = 84, BigDelete = 87;
  while ((Now() < Until || !wrote || !exported) && Now() < latest) {
    TOp op;
    op.Process = P;
    int dice = pick(100);
    if (Now() >= Until) dice = wrote ? BigTransaction : 0;
    const int group = pick(Groups);
    op.Start = Now();
    if (dice < Write) {
      op.Kind = 'W';
      op.Counter = ++counter;
      op.Keys = {NodeKey(group, P, pick(NodesEach)) + (pick(3) == 0 ? "/s" : "")};
      op.Ok = store.SetConfigValue(Utf8ToWide(op.Keys[0]), u"v", Variant(static_cast<int32_t>(op.Counter)));
    } else if (dice < Import) {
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
      op.Ok = ImportFrom(store, file, pick(3));
    } else if (dice < BigImport) {
      op.Kind = 'L';
      const int node = pick(BigNodes);
      op.Keys = {BigKey(node)};
      const std::string file = Folder + "/big" + std::to_string(P) + "_" + std::to_string(node) + ".xml";
      if (lastBig.contains(node) && pick(3) == 0) {
        // The same document again: it changes only what others changed since.
        op.Counter = lastBig[node];
      } else {
        op.Counter = lastBig[node] = ++counter;
        TTestTempDir::WriteBytes(file, BigDocument(node, Tag(P, op.Counter)));
      }
      op.Ok = ImportFrom(store, file, pick(3));
    } else if (dice < BigTransaction) {
      op.Kind = 'T';
      op.Counter = ++counter;
      const int node = pick(BigNodes);
      op.Keys = {BigKey(node)};
      // Four names of the process's own: two changed, two deleted.
      std::set<int> names;
      while (names.size() < 4) names.insert(pick(BigValues / Processes) * Processes + P);
      std::vector<ustring> changed, deleted;
      for (const int name : names) {
        (changed.size() < 2 ? changed : deleted).push_back(Utf8ToWide(BigName(name)));
        op.Keys.push_back((deleted.empty() ? "+" : "-") + BigName(name));
      }
      const ustring tag = Utf8ToWide(Tag(P, op.Counter));
      op.Ok = InTransactionOf(
          own, sqlite,
          [&] {
            const ustring id = BigNodeId(own, node);
            if (id.empty()) return;
            own.Execute(u"DELETE FROM vx_configuration WHERE PARENTID = :ID AND KEYNAME IN (:A, :B) AND "
                        u"DATATYPE <> 'TREE'",
                        {{u"ID", Variant(id)}, {u"A", Variant(deleted[0])}, {u"B", Variant(deleted[1])}});
            own.Execute(u"UPDATE vx_configuration SET KEYVALUE = :TAG WHERE PARENTID = :ID AND KEYNAME IN (:A, :B) "
                        u"AND DATATYPE <> 'TREE'",
                        {{u"TAG", Variant(tag)},
                         {u"ID", Variant(id)},
                         {u"A", Variant(changed[0])},
                         {u"B", Variant(changed[1])}});
          },
          op.Message);
    } else if (dice < Export) {
      op.Kind = 'E';
      op.Keys = {Folder + "/export" + std::to_string(P) + "_" + std::to_string(++files) + ".xml"};
      op.Ok = RunExport(store, {.RootKey = u"/r", .FileName = Utf8ToWide(op.Keys[0])});
    } else if (dice < Delete) {
      op.Kind = 'D';
      op.Keys = {dice < Delete - 3 ? NodeKey(group, pick(Processes), pick(NodesEach)) : GroupKey(group)};
      op.Ok = store.DeleteConfigTree(Utf8ToWide(op.Keys[0]));
    } else if (dice < BigDelete) {
      op.Kind = 'B';
      const int node = pick(BigNodes);
      op.Keys = {BigKey(node)};
      op.Counter = pick(2);
      if (op.Counter == 0) {
        op.Ok = store.DeleteConfigTree(Utf8ToWide(op.Keys[0]));
      } else {
        op.Ok = InTransactionOf(
            own, sqlite,
            [&] {
              const ustring nodeId = BigNodeId(own, node);
              if (nodeId.empty()) return;
              const vxData::TDataParams id{{u"ID", Variant(nodeId)}};
              own.Execute(u"DELETE FROM vx_configuration WHERE ID = :ID", id);
              own.Execute(u"DELETE FROM vx_configuration WHERE PARENTID IN (SELECT ID FROM vx_configuration WHERE "
                          u"PARENTID = :ID AND DATATYPE = 'TREE')",
                          id);
              own.Execute(u"DELETE FROM vx_configuration WHERE PARENTID = :ID", id);
            },
            op.Message);
      }
    } else {
      op.Kind = 'R';
      const std::string name = "p" + std::to_string(P) + "x" + std::to_string(++files);
      op.Keys = {NodeKey(group, P, pick(NodesEach)), GroupKey(group) + "/" + name};
      op.Ok = store.RenameKey(Utf8ToWide(op.Keys[0]), Utf8ToWide(name));
    }
    op.End = Now();
    wrote = wrote || (op.Kind == 'W' && op.Ok);
    exported = exported || (op.Kind == 'E' && op.Ok);
    if (!op.Ok && op.Message.empty()) op.Message = WideToUtf8(store.Message.Get());
    log << op.Line();
  }
  log.close();
  return log ? 0 : 1;
}

// A large node as a view shows it: its values by name, and q of its child
// node c (none without c or q); Others: any other row below it.
struct TBigView {
  std::map<std::string, std::string> Values;
  std::optional<std::string> Q;
  std::vector<std::string> Others;
};

// The values of an export document of "/r" by key, the large nodes that
// stand, and the names that stood twice below one element.
struct TView {
  std::map<std::string, int64_t> Values;
  std::map<std::string, TBigView> Big;
  std::vector<std::string> Twice;
};

void ReadElement(const TXMLNode& Element, const std::string& Key, TView& View) {
  std::set<std::string> nodes, properties;
  // The rows below a large node ("/r/big/" and a name), and below its child.
  TBigView* big = nullptr;
  bool child = false;
  if (Key.starts_with("/r/big/")) {
    const size_t slash = Key.find('/', 7);
    big = &View.Big[Key.substr(0, slash)];
    child = slash != std::string::npos;
  }
  for (const TXMLNode& element : Element.ChildNodes()) {
    if (element.NodeType() != ntElement) continue;
    const std::string name = WideToUtf8(element.GetAttribute(u"Name").value_or(u""));
    if (element.NodeName() == u"Node") {
      if (!nodes.insert(name).second) View.Twice.push_back(Key + "/" + name);
      if (big && (child || name != "c")) big->Others.push_back(Key + "/" + name);
      ReadElement(element, Key + "/" + name, View);
    } else if (element.NodeName() == u"Property") {
      if (!properties.insert(name).second) View.Twice.push_back(Key + " value " + name);
      if (child && name == "q") {
        big->Q = WideToUtf8(element.Text());
      } else if (child) {
        big->Others.push_back(Key + " value " + name);
      } else if (big) {
        big->Values[name] = WideToUtf8(element.Text());
      } else if (name == "v") {
        View.Values[Key] = std::stoll(WideToUtf8(element.Text()));
      }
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
      // A delete of a large node that found none took none away either.
      if ((op.Kind == 'L' || op.Kind == 'T' || op.Kind == 'B') && (op.Ok || (op.Kind == 'B' && op.Message.empty()))) {
        TBigOps& big = FBig[op.Keys[0]];
        if (op.Kind == 'L') big.Imports.push_back(&op);
        if (op.Kind == 'T') big.Transactions[op.Process].push_back(&op);
        if (op.Kind == 'B') big.Deletes.push_back(&op);
      }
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
  // What was done to a large node and committed: its imports, its
  // transactions (by process, each process's in the order it ran them) and
  // its deletes.
  struct TBigOps {
    std::vector<const TOp*> Imports, Deletes;
    std::map<int, std::vector<const TOp*>> Transactions;
  };
  const std::map<std::string, TBigOps>& Big() const { return FBig; }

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
  std::map<std::string, TBigOps> FBig;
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

// Whether the values of Process's names in a view of a large node (Changed:
// each name whose value is not Tag, with its value or "gone") are those that
// Reset (an import writing Tag) followed by a run of the process's
// transactions Ts give: those before the run may come before Reset, those
// of the run between Reset and the view (taken between Start and End), those
// after it after the view. A transaction changes only values that stand.
bool TransactionsExplain(const std::vector<const TOp*>& Ts, const TOp& Reset,
                         const std::map<std::string, std::string>& Changed, int64_t Start, int64_t End) {
  const size_t count = Ts.size();
  for (size_t first = 0; first <= count; ++first) {
    if (first > 0 && Ts[first - 1]->Start >= Reset.End) break;  // must come after Reset
    std::map<std::string, std::string> changes;
    // The run Ts[first .. last), growing.
    for (size_t last = first;; ++last) {
      const bool restAfter = last == count || Ts[last]->End > Start;
      if (restAfter && changes == Changed) return true;
      if (last == count) break;
      const TOp& t = *Ts[last];
      if (t.End <= Reset.Start || t.Start >= End) break;  // before Reset, or after the view
      for (size_t k = 1; k < t.Keys.size(); ++k) {
        const std::string name = t.Keys[k].substr(1);
        if (t.Keys[k][0] == '-') {
          changes[name] = "gone";
        } else if (changes[name] != "gone") {
          changes[name] = Tag(t.Process, t.Counter);
        }
      }
    }
  }
  return false;
}

// Checks a view of the large nodes taken between Start and End against the
// orders of the operations their times allow: the failures found.
std::vector<std::string> CheckBigView(const THistory& History, const TView& View, int64_t Start, int64_t End) {
  std::vector<std::string> failures;
  std::set<std::string> keys;
  for (const auto& [key, ops] : History.Big()) keys.insert(key);
  for (const auto& [key, big] : View.Big) keys.insert(key);
  static const THistory::TBigOps none;
  for (const std::string& key : keys) {
    const auto found = History.Big().find(key);
    const THistory::TBigOps& ops = found == History.Big().end() ? none : found->second;
    // Whether an operation of Ops must come between From (ending then) and the view.
    const auto between = [&](const std::vector<const TOp*>& Ops, int64_t From, const std::function<bool(const TOp&)>& Counts) {
      return std::any_of(Ops.begin(), Ops.end(),
                         [&](const TOp* Op) { return Op->Start > From && Op->End < Start && Counts(*Op); });
    };
    const auto all = [](const TOp&) { return true; };
    const auto view = View.Big.find(key);
    if (view == View.Big.end()) {
      // Gone: after a delete (or before the first import) that no import
      // must follow before the view.
      bool explained = !between(ops.Imports, INT64_MIN, all);
      for (const TOp* remove : ops.Deletes)
        explained = explained || (remove->Start < End && !between(ops.Imports, remove->End, all));
      if (!explained) failures.push_back(key + " is gone although an import came after every delete");
      continue;
    }
    const TBigView& big = view->second;
    for (const std::string& other : big.Others) failures.push_back(key + " holds " + other + ", which nothing wrote");
    if (!big.Q) {
      failures.push_back(key + " stands without c's value q");
      continue;
    }
    const std::string& tag = *big.Q;
    std::map<int, std::map<std::string, std::string>> changed;  // by process
    for (int i = 0; i < BigValues; ++i) {
      const std::string name = BigName(i);
      const auto value = big.Values.find(name);
      const std::string text = value == big.Values.end() ? "gone" : value->second;
      if (text != tag) changed[i % Processes][name] = text;
    }
    for (const auto& [name, text] : big.Values)
      if (name.size() != 5 || name[0] != 'n' || std::stoi(name.substr(1)) >= BigValues)
        failures.push_back(key + " holds a value " + name + ", which nothing wrote");
    bool explained = false;
    for (const TOp* reset : ops.Imports) {
      if (explained) break;
      if (Tag(reset->Process, reset->Counter) != tag || reset->Start >= End) continue;
      if (between(ops.Deletes, reset->End, all) ||
          between(ops.Imports, reset->End, [&](const TOp& Op) { return Tag(Op.Process, Op.Counter) != tag; }))
        continue;
      explained = true;
      for (int p = 0; p < Processes && explained; ++p) {
        const auto ts = ops.Transactions.find(p);
        explained = TransactionsExplain(ts == ops.Transactions.end() ? std::vector<const TOp*>() : ts->second, *reset,
                                        changed[p], Start, End);
      }
    }
    if (!explained) {
      std::string shown;
      size_t count = 0;
      for (const auto& [process, names] : changed)
        for (const auto& [name, text] : names)
          if (++count <= 8) shown += " " + name + "=" + text;
      // The operations on the node since the first import of that tag
      // began, times in ms from the view's start.
      int64_t from = End;
      for (const TOp* op : ops.Imports)
        if (Tag(op->Process, op->Counter) == tag) from = std::min(from, op->Start);
      const auto at = [&](const TOp& Op) {
        return " " + std::to_string((Op.Start - Start) / 1000000) + ".." + std::to_string((Op.End - Start) / 1000000) + " ms";
      };
      std::string since;
      for (const TOp* op : ops.Imports)
        if (op->End > from) since += "\n  import " + Tag(op->Process, op->Counter) + at(*op);
      for (const TOp* op : ops.Deletes)
        if (op->End > from) since += "\n  delete by process " + std::to_string(op->Process) + at(*op);
      for (const auto& [process, ts] : ops.Transactions)
        for (const TOp* op : ts)
          if (op->End > from && !changed[process].empty()) since += "\n  transaction " + op->Text();
      failures.push_back(key + " holds the import " + tag + " with " + std::to_string(count) +
                         " values that no order of the operations gives beside it:" + shown + since);
    }
  }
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
  int lost = 0;
  std::map<char, int64_t> spent;  // nanoseconds, by kind
  for (const TOp& op : history.Ops()) {
    done[op.Kind] += op.Ok;
    spent[op.Kind] += op.End - op.Start;
    // A delete of a node that is not there (or a rename of one) says so
    // with False and no message; a transaction of the test's own (a
    // transaction, a delete by hand) may lose against other work (and then
    // changes nothing); nothing else may fail.
    if (!op.Ok && !ByHand(op) && !((op.Kind == 'D' || op.Kind == 'R' || op.Kind == 'B') && op.Message.empty()))
      ADD_FAILURE() << op.Text();
    lost += !op.Ok && ByHand(op);
  }
  const auto count = [&](char Kind) {
    return std::count_if(history.Ops().begin(), history.Ops().end(), [&](const TOp& Op) { return Op.Kind == Kind; });
  };
  std::cout << "seed " << seed << ": writes " << done['W'] << ", imports " << done['I'] << ", exports " << done['E']
            << ", deletes " << done['D'] << ", renames " << done['R'] << "; large nodes: imports " << done['L']
            << ", transactions " << done['T'] << ", deletes " << done['B'] << " (of the test's own transactions "
            << lost << " lost to others; ms each:";
  for (const auto& [kind, nanoseconds] : spent)
    std::cout << " " << kind << " " << nanoseconds / 1000000 / std::max<int64_t>(count(kind), 1);
  std::cout << ")\n";
  EXPECT_GT(done['W'], 0);
  EXPECT_GT(done['E'], 0);

  EXPECT_EQ(Database().Orphans(), std::vector<std::string>{});
  EXPECT_EQ(Database()
                .Query(u"SELECT COALESCE(PARENTID, ''), KEYNAME FROM vx_configuration GROUP BY COALESCE(PARENTID, ''), "
                       u"KEYNAME, DATATYPE HAVING COUNT(*) > 1")
                .Rows.size(),
            0u);

  for (const TOp& op : history.Ops()) {
    if (op.Kind != 'E' || !op.Ok) continue;
    const TView view = ReadView(op.Keys[0]);
    for (const std::string& failure : CheckView(history, view, op.Start, op.End))
      ADD_FAILURE() << "export " << op.Text() << failure;
    for (const std::string& failure : CheckBigView(history, view, op.Start, op.End))
      ADD_FAILURE() << "export " << op.Text() << failure;
  }

  // The store at the end: a view after every process ended, and each
  // key's last write stands unless a delete or rename may have come after.
  auto store = OpenStore();
  const std::string last = folder.File("last.xml");
  ASSERT_TRUE(RunExport(*store, {.RootKey = u"/r", .FileName = Utf8ToWide(last)})) << WideToUtf8(store->Message.Get());
  const TView end = ReadView(last);
  const int64_t now = Now();
  for (const std::string& failure : CheckView(history, end, now, now)) ADD_FAILURE() << "at the end: " << failure;
  for (const std::string& failure : CheckBigView(history, end, now, now)) ADD_FAILURE() << "at the end: " << failure;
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
