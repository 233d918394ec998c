// The import's input read once a call, on both databases: a regular file,
// a FIFO and standard input (a pipe or a socket), each while another session changes a
// value the import writes, so that on PostgreSQL the first run loses and a
// second one reads the document again; the package's bytes from the same
// read; a run that lost after the command time-out; the progress callback
// told each name once a call; and a callback that deletes a node above
// the items still to come; a regular archive renamed over after the open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "configstore/vxConfigManager.h"
#include "core/vxTypesValues.h"
#include "foundation/vxBase64.h"
#include "platform/base/vxCodePage.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxExportTestSupport.h"

namespace {

using namespace vxStoreTest;

std::string Text(const ustring& Value) { return WideToUtf8(Value); }

// How the document reaches the import.
enum class TInput { RegularFile, Fifo, StandardInput, SocketAsStandardInput };

const char* InputName(TInput Input) {
  switch (Input) {
    case TInput::RegularFile:
      return "a regular file";
    case TInput::Fifo:
      return "a FIFO";
    case TInput::StandardInput:
      return "standard input";
    case TInput::SocketAsStandardInput:
      return "a socket as standard input";
  }
  return "?";
}

// Feeds Bytes once to the input the import reads, and tells whether the
// import opened it a second time (a FIFO: a writer's open that finds a
// reader; a reader that finds nothing there reads the end at once, so a
// second open does not hang the test).
class TFeed {
 public:
  TFeed(TInput Input, const TTestTempDir& Dir, const std::string& Bytes) {
    switch (Input) {
      case TInput::RegularFile:
        FPath = Dir.File("in.xml");
        TTestTempDir::WriteBytes(FPath, Bytes);
        return;
      case TInput::Fifo:
        FPath = Dir.File("in.fifo");
        if (mkfifo(FPath.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        FWriter = std::thread([this, Bytes] {
          // Waits for the reader without blocking, so a test whose import
          // never opens the FIFO still ends.
          int fd = -1;
          while (fd < 0 && !FStop) {
            fd = open(FPath.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          if (fd < 0) return;
          fcntl(fd, F_SETFL, 0);
          WriteAll(fd, Bytes);
          close(fd);
          // Once the reader has gone (a writer's open finds none), a reader
          // found is one that opened the FIFO again.
          bool gone = false;
          while (!FStop) {
            const int again = open(FPath.c_str(), O_WRONLY | O_NONBLOCK);
            if (again < 0) gone = true;
            if (again >= 0 && gone) FReopened = true;
            if (again >= 0) close(again);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        });
        return;
      case TInput::StandardInput:
      case TInput::SocketAsStandardInput: {
        int ends[2];
        if ((Input == TInput::StandardInput ? pipe(ends) : socketpair(AF_UNIX, SOCK_STREAM, 0, ends)) != 0)
          throw std::runtime_error("pipe failed");
        FSavedStdin = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        FPath = "/dev/stdin";
        FWriter = std::thread([fd = ends[1], Bytes] {
          WriteAll(fd, Bytes);
          close(fd);
        });
        return;
      }
    }
  }
  ~TFeed() { Finish(); }
  TFeed(const TFeed&) = delete;
  TFeed& operator=(const TFeed&) = delete;

  const std::string& Path() const { return FPath; }
  // Ends the feed; whether the FIFO was opened again.
  bool Finish() {
    FStop = true;
    if (FWriter.joinable()) FWriter.join();
    if (FSavedStdin >= 0) {
      dup2(FSavedStdin, STDIN_FILENO);
      close(FSavedStdin);
      FSavedStdin = -1;
    }
    return FReopened;
  }

 private:
  static void WriteAll(int Fd, const std::string& Bytes) {
    for (size_t done = 0; done < Bytes.size();) {
      const ssize_t wrote = write(Fd, Bytes.data() + done, Bytes.size() - done);
      if (wrote <= 0) return;
      done += static_cast<size_t>(wrote);
    }
  }
  std::string FPath;
  std::thread FWriter;
  std::atomic<bool> FStop{false}, FReopened{false};
  int FSavedStdin = -1;
};

std::string Value(const std::string& Name, const std::string& Text) {
  return "<Property Name=\"" + Name + "\" DataType=\"UCS2STR\">" + Text + "</Property>";
}

// Three nodes: /k with a and b, /k/n with c, /k/n/m empty.
std::string Content(const std::string& Text) {
  return "<Content RootNode=\"/k\">" + Value("a", Text) + Value("b", Text) + "<Node Name=\"n\">" + Value("c", Text) +
         "<Node Name=\"m\"/></Node></Content>";
}

class ConfigImportInput : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (IsSkipped()) return;
    Store = OpenStore();
    Store->BackupChanges = false;
    // What the documents change stands before.
    TTestTempDir::WriteBytes(Dir.File("start.xml"), Document(Content("0")));
    ASSERT_TRUE(Import(Dir.File("start.xml"), nullptr)) << Text(Store->Message.Get());
  }
  bool Import(const std::string& Path, const TProgressCallBackProc& CallBack, bool OnlyNodeCallback = false,
              bool UploadPackageData = false) {
    ustring info;
    return Store->Import(u"", Utf8ToWide(Path), info, CallBack, true, UploadPackageData, OnlyNodeCallback, false,
                         false);
  }
  // Imports the bytes of File fed once through the FIFO Fifo.
  bool ImportThroughFifo(const std::string& File, const std::string& Fifo) {
    if (mkfifo(Fifo.c_str(), 0600) != 0) return false;
    std::thread writer([&] {
      const std::string bytes = TTestTempDir::ReadBytes(File);
      const int fd = open(Fifo.c_str(), O_WRONLY);
      for (size_t done = 0; fd >= 0 && done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
      }
      if (fd >= 0) close(fd);
    });
    const bool done = Import(Fifo, nullptr);
    writer.join();
    return done;
  }
  ustring IdOf(const ustring& Key) { return OpenStore()->GetParentTreeId(Key, false, false).WideStr(); }
  std::string Get(const ustring& Key, const ustring& Name) {
    return Text(TvxTypes::VarToStr(OpenStore()->GetConfigValue(Key, Name, Variant(u"<missing>"), false)));
  }
  // A callback that records what it is told and, when told Trigger the
  // first time, has another session set Name below Key to "other"; Runs
  // counts how often it met Trigger's place (the import's runs).
  struct TLoser {
    TLoser(ConfigImportInput& Test, std::string Trigger, const ustring& Key, std::string Name)
        : FTest(Test), FTrigger(std::move(Trigger)), FId(Test.IdOf(Key)), FName(std::move(Name)) {}
    TProgressCallBackProc CallBack() {
      return [this](const ustring& Told) {
        Heard.push_back(Text(Told));
        if (Text(Told) != FTrigger || Changed) return;
        Changed = true;
        if (Pause.count() > 0) std::this_thread::sleep_for(Pause);
        const ustring connection = FTest.Database().ConnectionString();
        FLanding.Land([connection, id = FId, name = FName] {
          TADOConnection other(connection);
          other.Execute(u"UPDATE vx_configuration SET KEYVALUE = 'other' WHERE PARENTID = :K AND KEYNAME = :N",
                        {{u"K", Variant(id)}, {u"N", Variant(Utf8ToWide(name))}});
        });
      };
    }
    void Join() { FLanding.Join(); }
    std::vector<std::string> Heard;
    bool Changed = false;
    std::chrono::milliseconds Pause{0};

   private:
    ConfigImportInput& FTest;
    std::string FTrigger;
    ustring FId;
    std::string FName;
    TLanding FLanding{FTest.Database()};
  };
  // What a serial order leaves: the other session's change after the
  // import (SQLite: it waits for the import's transaction) or before it
  // (PostgreSQL: the import's second run comes after it).
  std::string Later() const { return GetParam() == TBackend::SQLite ? "other" : "1"; }

  TTestTempDir Dir;
  std::unique_ptr<TvxConfigManager> Store;
};

// The document read once from each kind of input, while another session
// changes a value the import writes later: on PostgreSQL the first run
// loses and the second reads the same document again (a FIFO is not opened
// again, standard input not read again); each name is told once, whether
// the callback names nodes or values.
TEST_P(ConfigImportInput, AnInputReadOnceServesASecondRun) {
  const std::string document = Document(Content("1"));
  for (const TInput input :
       {TInput::RegularFile, TInput::Fifo, TInput::StandardInput, TInput::SocketAsStandardInput}) {
    for (const bool nodes : {false, true}) {
      SCOPED_TRACE(std::string(InputName(input)) + (nodes ? ", the callback told nodes" : ", told values"));
      ASSERT_TRUE(Import(Dir.File("start.xml"), nullptr)) << Text(Store->Message.Get());
      // Told a node, the import writes its values after: c of /k/n.
      TLoser loser(*this, nodes ? "/k/n" : "/k/a", nodes ? u"/k/n" : u"/k", nodes ? "c" : "b");
      TFeed feed(input, Dir, document);
      const bool done = Import(feed.Path(), loser.CallBack(), nodes);
      loser.Join();
      EXPECT_FALSE(feed.Finish()) << "the FIFO was opened again";
      ASSERT_TRUE(done) << Text(Store->Message.Get());
      EXPECT_TRUE(loser.Changed);
      const std::vector<std::string> told =
          nodes ? std::vector<std::string>{"/k", "/k/n", "/k/n/m"} : std::vector<std::string>{"/k/a", "/k/b", "/k/n/c"};
      EXPECT_EQ(loser.Heard, told);
      EXPECT_EQ(Get(u"/k", u"a"), "1");
      EXPECT_EQ(Get(u"/k", u"b"), nodes ? "1" : Later());
      EXPECT_EQ(Get(u"/k/n", u"c"), nodes ? Later() : "1");
      EXPECT_EQ(Database().Count(u"KEYNAME = 'c'"), 1);
      std::filesystem::remove(Dir.File("in.fifo"));
    }
  }
}

// A package's bytes, stored with the package, come from the same single
// read as its content, from any input, also when a second run reads it.
TEST_P(ConfigImportInput, APackagesBytesComeFromTheOneRead) {
  const std::string package = Document(Content("1"), PackageAttributes("Pkg", "1.0"));
  for (const TInput input : {TInput::RegularFile, TInput::Fifo, TInput::StandardInput}) {
    SCOPED_TRACE(InputName(input));
    ASSERT_TRUE(Import(Dir.File("start.xml"), nullptr)) << Text(Store->Message.Get());
    Database().Execute(u"DELETE FROM vx_configuration WHERE KEYNAME = 'PackageData'");
    TLoser loser(*this, "/k/a", u"/k", "b");
    TFeed feed(input, Dir, package);
    const bool done = Import(feed.Path(), loser.CallBack(), false, true);
    loser.Join();
    EXPECT_FALSE(feed.Finish()) << "the FIFO was opened again";
    ASSERT_TRUE(done) << Text(Store->Message.Get());
    EXPECT_EQ(TvxBase64::Base64ToStr(Get(u"/varlo/Classes/Packages/Details/Pkg/1.0.0.0", u"PackageData")), package);
    EXPECT_EQ(Get(u"/k", u"b"), Later());
    std::filesystem::remove(Dir.File("in.fifo"));
  }
}

// An archive from a FIFO is copied once and unpacked from the copy: both
// documents are imported in archive order. One that comes without a name
// to go by (a FIFO not named .zip, standard input) is told by its first
// bytes; an empty archive imports nothing and succeeds.
TEST_P(ConfigImportInput, AnArchiveFromAFifoImportsItsDocuments) {
  Zip(Dir.File("two.zip"), {{"a.xml", Document(Content("1"))},
                            {"b.xml", Document("<Content RootNode=\"/k\">" + Value("b", "2") + "</Content>")}});
  ASSERT_TRUE(ImportThroughFifo(Dir.File("two.zip"), Dir.File("in.zip"))) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/k", u"a"), "1");
  EXPECT_EQ(Get(u"/k", u"b"), "2");
  EXPECT_EQ(Get(u"/k/n", u"c"), "1");

  const std::string archive = TTestTempDir::ReadBytes(Dir.File("two.zip"));
  Zip(Dir.File("empty.zip"), {});
  const std::string empty = TTestTempDir::ReadBytes(Dir.File("empty.zip"));
  ASSERT_TRUE(empty.starts_with(std::string("PK\x05\x06", 4)));
  for (const TInput input : {TInput::Fifo, TInput::StandardInput, TInput::SocketAsStandardInput}) {
    for (const bool isEmpty : {false, true}) {
      SCOPED_TRACE(std::string(InputName(input)) + (isEmpty ? ", an empty archive" : ""));
      ASSERT_TRUE(Import(Dir.File("start.xml"), nullptr)) << Text(Store->Message.Get());
      TFeed feed(input, Dir, isEmpty ? empty : archive);
      EXPECT_TRUE(Import(feed.Path(), nullptr)) << Text(Store->Message.Get());
      feed.Finish();
      const std::string expected = isEmpty ? "0" : "1";
      EXPECT_EQ(Get(u"/k", u"a"), expected);
      EXPECT_EQ(Get(u"/k", u"b"), isEmpty ? "0" : "2");
      EXPECT_EQ(Get(u"/k/n", u"c"), expected);
      std::filesystem::remove(Dir.File("in.fifo"));
    }
  }
  // A regular file is an archive by its name alone.
  TTestTempDir::WriteBytes(Dir.File("two.bin"), archive);
  EXPECT_FALSE(Import(Dir.File("two.bin"), nullptr));
  EXPECT_EQ(Get(u"/k", u"b"), "0");
}

// A regular archive is unpacked from the file the call opened, not from
// what its name holds by then: another archive renamed over the name right
// after that open (held by a permission watch of the test's own until the
// rename is done) changes nothing.
TEST_P(ConfigImportInput, AnArchiveRenamedOverItsNameAfterTheOpenIsNotTheOneImported) {
  const std::string named = Dir.File("in.zip");
  Zip(named, {{"a.xml", Document(Content("1"))}});
  Zip(Dir.File("other.zip"), {{"a.xml", Document(Content("2"))}});
  const int watch = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  if (watch < 0) GTEST_SKIP() << "no permission watch here (fanotify needs CAP_SYS_ADMIN)";
  const std::unique_ptr<int, void (*)(int*)> closing(new int(watch), [](int* Fd) {
    close(*Fd);
    delete Fd;
  });
  ASSERT_EQ(fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, named.c_str()), 0);
  std::atomic<bool> stop{false};
  bool renamed = false;
  std::thread watcher([&] {
    bool first = true;
    while (!stop) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      alignas(fanotify_event_metadata) char events[4096];
      ssize_t got = read(watch, events, sizeof events);
      for (auto* event = reinterpret_cast<fanotify_event_metadata*>(events); FAN_EVENT_OK(event, got);
           event = FAN_EVENT_NEXT(event, got)) {
        // The first open (the call's) waits until the name holds the other archive.
        if (first) renamed = rename(Dir.File("other.zip").c_str(), named.c_str()) == 0;
        first = false;
        const fanotify_response allow{event->fd, FAN_ALLOW};
        EXPECT_EQ(write(watch, &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
        if (event->fd >= 0) close(event->fd);
      }
    }
  });
  const bool done = Import(named, nullptr);
  stop = true;
  watcher.join();
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(done) << Text(Store->Message.Get());
  EXPECT_EQ(Get(u"/k", u"a"), "1");
  EXPECT_EQ(Get(u"/k/n", u"c"), "1");
}

// An archive from a FIFO that cannot be imported is named by the name
// given, not by that of its copy.
TEST_P(ConfigImportInput, AnArchiveFromAFifoIsNamedAsGivenWhenItFails) {
  TTestTempDir::WriteBytes(Dir.File("damaged.zip"), "PK\x03\x04 not really");
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i <= 10000; ++i) entries.push_back({"f" + std::to_string(i), ""});
  Zip(Dir.File("many.zip"), entries);
  ASSERT_NO_FATAL_FAILURE(DamagedZip(Dir.File("damagedentry.zip"), "a.xml", Document(Content("1"))));
  const std::string fifo = Dir.File("in.zip");
  for (const auto& [file, message] :
       {std::pair{Dir.File("damaged.zip"), "cannot open the archive " + fifo + ": "},
        std::pair{Dir.File("damagedentry.zip"), "cannot read entry 0 of the archive " + fifo + ": "},
        std::pair{Dir.File("many.zip"), "the archive " + fifo + " holds more than 10000 entries"}}) {
    EXPECT_FALSE(ImportThroughFifo(file, fifo)) << file;
    EXPECT_TRUE(Text(Store->Message.Get()).starts_with(message)) << Text(Store->Message.Get());
    std::filesystem::remove(fifo);
  }
}

// A first run that takes longer than the command time-out and then loses
// runs again like any other: the time-out bounds a wait, not the import's
// own work.
TEST_P(ConfigImportInput, ARunThatLostAfterTheTimeOutRunsAgain) {
  SetSystemValue(u"DbConCmdTimeout", 1);
  Store = OpenStore();
  Store->BackupChanges = false;
  TLoser loser(*this, "/k/a", u"/k", "b");
  loser.Pause = std::chrono::milliseconds(1500);
  TTestTempDir::WriteBytes(Dir.File("in.xml"), Document(Content("1")));
  const bool done = Import(Dir.File("in.xml"), loser.CallBack());
  loser.Join();
  ASSERT_TRUE(done) << Text(Store->Message.Get());
  EXPECT_EQ(loser.Heard, (std::vector<std::string>{"/k/a", "/k/b", "/k/n/c"}));
  EXPECT_EQ(Get(u"/k", u"b"), Later());
}

// An export by another store while the import runs, after the import has
// written some of its values (on PostgreSQL in the second run, after the
// first lost to another session's change): the document holds the store
// before the import or after it, never a part of it.
TEST_P(ConfigImportInput, AnExportDuringTheImportSeesTheStoreBeforeOrAfterIt) {
  TLoser loser(*this, "/k/a", u"/k", "b");
  const TProgressCallBackProc inner = loser.CallBack();
  auto exporter = OpenStore();
  // The first export makes the nodes of the exclusions and the defaults
  // (a write, which would wait for the import).
  ASSERT_TRUE(RunExport(*exporter, {.RootKey = u"/k", .FileName = Utf8ToWide(Dir.File("before.xml"))}));
  std::thread exporting;
  std::atomic<bool> exported{false};
  bool exportedDuring = false, exportWritten = false;
  const TProgressCallBackProc during = [&](const ustring& Told) {
    inner(Told);
    if (Text(Told) != "/k/n/c") return;
    // Another session: it does not wait for the import, whose reads and
    // writes stay its own until it ends.
    exporting = std::thread([&] {
      exportWritten = RunExport(*exporter, {.RootKey = u"/k", .FileName = Utf8ToWide(Dir.File("during.xml"))});
      exported = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!exported && std::chrono::steady_clock::now() < deadline &&
           (GetParam() == TBackend::SQLite || !Database().SessionWaitsForALock()))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    exportedDuring = exported;
  };
  TTestTempDir::WriteBytes(Dir.File("in.xml"), Document(Content("1")));
  const bool done = Import(Dir.File("in.xml"), during);
  loser.Join();
  if (exporting.joinable()) exporting.join();
  ASSERT_TRUE(done) << Text(Store->Message.Get());
  EXPECT_TRUE(exportedDuring);
  ASSERT_TRUE(exportWritten) << Text(exporter->Message.Get());
  // The values a, b, c in document order.
  std::vector<std::string> values;
  const std::string document = TTestTempDir::ReadBytes(Dir.File("during.xml"));
  for (size_t end = document.find("</Property>"); end != std::string::npos; end = document.find("</Property>", end + 1))
    values.push_back(document.substr(document.rfind('>', end) + 1, end - document.rfind('>', end) - 1));
  ASSERT_EQ(values.size(), 3u) << document;
  // Before: the import's values all absent (b perhaps the other session's);
  // after: all there.
  EXPECT_EQ(values[0], values[2]) << document;
  EXPECT_TRUE(values[1] == values[0] || values[1] == "other") << document;
  EXPECT_EQ(values[0], "0") << "the export came after the import: " << document;
  // PostgreSQL: the export came in the second run, after the other
  // session's change that made the first one lose.
  if (GetParam() == TBackend::PostgreSQL) {
    EXPECT_EQ(values[1], "other");
  }
  EXPECT_EQ(Get(u"/k", u"b"), Later());
}

// A callback that writes through the same store in a run that then loses
// (PostgreSQL): the next run tells it everything again, so its write,
// reported done, is made again.
TEST_P(ConfigImportInput, ACallbacksWriteInARunThatLostIsMadeAgain) {
  TLoser loser(*this, "/k/a", u"/k", "b");
  const TProgressCallBackProc inner = loser.CallBack();
  bool wrote = false;
  const TProgressCallBackProc write = [&](const ustring& Told) {
    if (Text(Told) == "/k/a") wrote = Store->SetConfigValue(u"/k/extra", u"v", Variant(u"mine"));
    inner(Told);
  };
  TTestTempDir::WriteBytes(Dir.File("in.xml"), Document(Content("1")));
  const bool done = Import(Dir.File("in.xml"), write);
  loser.Join();
  ASSERT_TRUE(done) << Text(Store->Message.Get());
  EXPECT_TRUE(wrote);
  EXPECT_EQ(Get(u"/k/extra", u"v"), "mine");
  EXPECT_EQ(Get(u"/k", u"b"), Later());
  // The last run told every name in document order.
  const std::vector<std::string> told{"/k/a", "/k/b", "/k/n/c"};
  ASSERT_GE(loser.Heard.size(), told.size());
  EXPECT_EQ(std::vector<std::string>(loser.Heard.end() - 3, loser.Heard.end()), told);
  if (GetParam() == TBackend::SQLite) {
    EXPECT_EQ(loser.Heard, told);
  }
}

// Callbacks that change, through the same store, the nodes above the items
// still to come (delete or rename a parent, delete the content's root):
// the items after are written below the path made anew by its names, as
// each item's own write makes its node and the parents; no row is left
// below a node that is gone, no node is there twice; both databases alike.
TEST_P(ConfigImportInput, ACallbackChangingTheNodesAboveTheItemsToComeLeavesNoOrphan) {
  // The values change, so the import writes below each node.
  for (const std::string text : {"0", "1"})
    TTestTempDir::WriteBytes(
        Dir.File("in" + text + ".xml"),
        Document("<Content RootNode=\"/varlo/Software/CB\"><Node Name=\"A\">" + Value("x", text) +
                 "<Node Name=\"B\">" + Value("y", text) + "<Node Name=\"C\">" + Value("z", text) +
                 "</Node></Node><Node Name=\"D\">" + Value("w", text) + "</Node></Node></Content>"));
  struct TCase {
    const char* Trigger;  // below /varlo/Software/CB
    std::function<bool()> Change;
    const char* Z;  // A/B/C's z after
  };
  const std::vector<TCase> cases = {
      {"/A/B", [&] { return Store->DeleteConfigTree(u"/varlo/Software/CB/A"); }, "1"},
      {"/A/B/C", [&] { return Store->DeleteConfigTree(u"/varlo/Software/CB/A"); }, "1"},
      {"/A/B/C", [&] { return Store->DeleteConfigTree(u"/varlo/Software/CB/A/B"); }, "1"},
      {"/A/D", [&] { return Store->DeleteConfigTree(u"/varlo/Software/CB/A"); }, "<missing>"},
      {"/A/B", [&] { return Store->DeleteConfigTree(u"/varlo/Software/CB"); }, "1"},
      {"/A", [&] { return Store->DeleteConfigTree(u"/varlo/Software/CB"); }, "1"},
      {"/A/B", [&] { return Store->RenameKey(u"/varlo/Software/CB/A", u"A2"); }, "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("changed when told ") + c.Trigger);
    Database().Execute(u"DELETE FROM vx_configuration WHERE PARENTID IS NOT NULL AND PARENTID <> ''");
    ASSERT_TRUE(Import(Dir.File("in0.xml"), nullptr)) << Text(Store->Message.Get());
    bool changed = false;
    const TProgressCallBackProc change = [&](const ustring& Told) {
      if (Text(Told) != std::string("/varlo/Software/CB") + c.Trigger || changed) return;
      changed = true;
      EXPECT_TRUE(c.Change()) << Text(Store->Message.Get());
    };
    ASSERT_TRUE(Import(Dir.File("in1.xml"), change, true)) << Text(Store->Message.Get());
    EXPECT_TRUE(changed);
    EXPECT_EQ(Database().Count(u"PARENTID <> '' AND PARENTID NOT IN (SELECT ID FROM vx_configuration)"), 0);
    EXPECT_EQ(Database().Count(u"DATATYPE = 'TREE' AND EXISTS (SELECT 1 FROM vx_configuration O WHERE "
                               u"O.PARENTID = vx_configuration.PARENTID AND O.KEYNAME = vx_configuration.KEYNAME "
                               u"AND O.DATATYPE = 'TREE' AND O.ID <> vx_configuration.ID)"),
              0);
    EXPECT_EQ(Get(u"/varlo/Software/CB/A/D", u"w"), "1");
    EXPECT_EQ(Get(u"/varlo/Software/CB/A/B/C", u"z"), c.Z);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigImportInput, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
