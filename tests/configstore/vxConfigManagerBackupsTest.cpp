// Deletes that keep a backup first, on both databases: the subtree and
// property backups in the host's backup folder, nothing deleted when the
// backup cannot be written, and the backups kept inside the tree with their
// pruning.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "configstore/vxConfigManager.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"
#include "tests/configstore/vxConfigStoreFixture.h"
#include "tests/configstore/vxHeapPeak.h"

namespace {

using namespace vxStoreTest;
namespace fs = std::filesystem;

std::string Text(const ustring& Value) { return WideToUtf8(Value); }

// A TCP relay on 127.0.0.1 in front of the PostgreSQL server that, once
// armed, passes the next COMMIT on, lets the server do it, and then closes
// the connection without passing the answer back: the commit is made, the
// client cannot know it.
class TCommitAnswerDropper {
 public:
  explicit TCommitAnswerDropper(int ServerPort) : FServerPort(ServerPort) {
    FListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(FListener, 8) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("the relay cannot listen");
    FPort = ntohs(address.sin_port);
    FAccepting = std::thread([this] { Accept(); });
  }
  ~TCommitAnswerDropper() {
    FStop = true;
    ::shutdown(FListener, SHUT_RDWR);
    FAccepting.join();
    for (std::thread& relay : FRelays) relay.join();
    ::close(FListener);
  }
  int Port() const { return FPort; }
  void Arm() { FArmed = true; }

 private:
  void Accept() {
    while (!FStop) {
      const int client = ::accept(FListener, nullptr, nullptr);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(FServerPort));
      if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        ::close(server);
        continue;
      }
      FRelays.emplace_back([this, client, server] { Relay(client, server); });
    }
  }
  void Relay(int Client, int Server) {
    char buffer[65536];
    pollfd ends[2] = {{Client, POLLIN, 0}, {Server, POLLIN, 0}};
    while (!FStop) {
      if (::poll(ends, 2, 200) <= 0) continue;
      bool over = false;
      for (int i = 0; i < 2 && !over; ++i) {
        if (ends[i].revents == 0) continue;
        const ssize_t got = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
          over = true;
          break;
        }
        const std::string_view chunk(buffer, static_cast<size_t>(got));
        const bool commit = i == 0 && chunk[0] == 'Q' && chunk.find("COMMIT") != std::string_view::npos;
        if (::send(ends[1 - i].fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) over = true;
        if (commit && FArmed.exchange(false)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          over = true;
        }
      }
      if (over) break;
    }
    ::shutdown(Client, SHUT_RDWR);
    ::close(Client);
    ::close(Server);
  }

  int FServerPort;
  int FListener = -1;
  int FPort = 0;
  std::atomic<bool> FArmed{false};
  std::atomic<bool> FStop{false};
  std::thread FAccepting;
  std::vector<std::thread> FRelays;
};

class ConfigBackups : public StoreTest {
 protected:
  // The files of the host's backup folder whose names begin with Prefix.
  std::vector<fs::path> BackupFiles(const std::string& Prefix) const {
    std::vector<fs::path> files;
    const fs::path folder = fs::path(FSystem.File("sys")) / "backup";
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().rfind(Prefix, 0) == 0) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  static std::string Content(const fs::path& File) {
    std::ifstream in(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The database refuses to delete a row named KeyName (a trigger's doing).
  void RefuseDeletesOf(const ustring& KeyName) {
    if (GetParam() == TBackend::SQLite) {
      Database().Execute(u"CREATE TRIGGER refuse BEFORE DELETE ON vx_configuration WHEN OLD.KEYNAME = '" + KeyName +
                         u"' BEGIN SELECT RAISE(ABORT, 'kept'); END");
      return;
    }
    Database().Execute(u"CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF OLD.KEYNAME = '" + KeyName +
                       u"' THEN RAISE EXCEPTION 'kept'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql");
    Database().Execute(u"CREATE TRIGGER refuse BEFORE DELETE ON vx_configuration FOR EACH ROW EXECUTE FUNCTION refuse()");
  }
  void DropRefusal() {
    Database().Execute(u"DROP TRIGGER refuse" + ustring(GetParam() == TBackend::SQLite ? u"" : u" ON vx_configuration"));
  }

  TTestTempDir FSystem{"vxstoresys"};
  vxTest::TScopedEnv FSystemPath{"VARLOSYS", FSystem.Path().string() + "/"};
};

TEST_P(ConfigBackups, ASubtreeIsWrittenToTheBackupFolderThenDeletedDeepestFirst) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/shop/orders", u"count", Variant(3)));
  ASSERT_TRUE(store->SetConfigValue(u"/shop/orders/2024/jan", u"first", Variant(u"A-1")));
  ASSERT_TRUE(store->SetConfigValue(u"/shop/orders/2024", u"year", Variant(2024)));
  ASSERT_TRUE(store->SetConfigValue(u"/shop/kept", u"stays", Variant(1)));
  const ustring subtreeRows = u"KEYNAME IN ('orders', '2024', 'jan', 'count', 'first', 'year')";
  ASSERT_EQ(Database().Count(subtreeRows), 6);

  EXPECT_TRUE(store->DeleteConfigTree(u"/shop/orders"));
  EXPECT_EQ(Text(store->Message.Get()), "");
  EXPECT_TRUE(TvxConfigManager::IsTIdStringEmpty(store->GetParentTreeId(u"/shop/orders", false, false)));
  EXPECT_TRUE(TvxConfigManager::IsTIdStringEmpty(store->GetParentTreeId(u"/shop/orders/2024/jan", false, false)));
  EXPECT_EQ(Database().Count(subtreeRows), 0);
  EXPECT_EQ(store->GetConfigValue(u"/shop/kept", u"stays", Variant(), false).AsInteger(), 1);

  const auto files = BackupFiles("k7backup_");
  ASSERT_EQ(files.size(), 1u);
  const std::string backup = Content(files[0]);
  for (const char* written : {"orders", "2024", "jan", "A-1", "first", "year"})
    EXPECT_NE(backup.find(written), std::string::npos) << written << " in " << backup;

  // A key that does not exist: nothing deleted, no file, nothing said.
  EXPECT_FALSE(store->DeleteConfigTree(u"/shop/none"));
  EXPECT_EQ(Text(store->Message.Get()), "");
  EXPECT_EQ(BackupFiles("k7backup_").size(), 1u);

  // Without BackupChanges no file is written.
  store->BackupChanges = false;
  EXPECT_TRUE(store->DeleteConfigTree(u"/shop/kept"));
  EXPECT_EQ(BackupFiles("k7backup_").size(), 1u);
  EXPECT_FALSE(store->NodeExists(u"/shop/kept", false));
}

TEST_P(ConfigBackups, NothingIsDeletedWhenTheBackupCannotBeWritten) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/keep/me", u"value", Variant(7)));
  // The backup folder's place is taken by a file.
  fs::create_directories(FSystem.File("sys"));
  TTestTempDir::WriteBytes(FSystem.File("sys/backup"), "not a folder");
  const ustring keptRows = u"KEYNAME IN ('keep', 'me', 'value')";
  ASSERT_EQ(Database().Count(keptRows), 3);

  EXPECT_FALSE(store->DeleteConfigTree(u"/keep"));
  EXPECT_EQ(Text(store->Message.Get()).rfind("backup failed (", 0), 0u) << Text(store->Message.Get());
  EXPECT_EQ(Text(store->Message.Get()).back(), '!');
  EXPECT_FALSE(store->DeleteNodeProperties(u"/keep/me"));
  EXPECT_EQ(Text(store->Message.Get()), "backup failed!");
  EXPECT_EQ(Database().Count(keptRows), 3);
  EXPECT_EQ(store->GetConfigValue(u"/keep/me", u"value", Variant(), false).AsInteger(), 7);

  store->RaiseExceptions = true;
  EXPECT_THROW(store->DeleteConfigTree(u"/keep"), Exception);
  EXPECT_EQ(Database().Count(keptRows), 3);
}

// The delete is one transaction: a row the database refuses to delete
// (here a trigger's doing) leaves the whole subtree as it was.
TEST_P(ConfigBackups, ADeleteThatFailsPartWayLeavesTheSubtreeWhole) {
  auto store = OpenStore();
  store->BackupChanges = false;
  for (const char16_t* key : {u"/t/a", u"/t/a/b/c", u"/t/d", u"/t/d/keep/e"})
    ASSERT_TRUE(store->SetConfigValue(key, u"v", Variant(1))) << Text(store->Message.Get());
  RefuseDeletesOf(u"keep");
  const int64_t rows = Database().Count();
  EXPECT_FALSE(store->DeleteConfigTree(u"/t"));
  EXPECT_NE(Text(store->Message.Get()).find("kept"), std::string::npos) << Text(store->Message.Get());
  EXPECT_EQ(Database().Count(), rows);
  EXPECT_EQ(store->GetConfigValue(u"/t/a/b/c", u"v", Variant(0), false).AsInteger(), 1);
  // The same session deletes it once the database lets it.
  DropRefusal();
  EXPECT_TRUE(store->DeleteConfigTree(u"/t")) << Text(store->Message.Get());
  EXPECT_EQ(Database().Count(), rows - 11);
}

// A backup file is left for each delete that happened, holding what went,
// and none for one that did not: a delete the database refuses, and (on
// PostgreSQL) a delete whose first run loses a deadlock and runs again.
TEST_P(ConfigBackups, OneBackupFileForEachDeleteThatHappenedAndNoneForOneThatFailed) {
  const bool postgres = GetParam() == TBackend::PostgreSQL;
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/t/a", u"guarded", Variant(u"refused")));
  ASSERT_TRUE(store->SetConfigValue(u"/t/a/b", u"v", Variant(u"below")));
  RefuseDeletesOf(u"guarded");
  const ustring subtreeRows = u"KEYNAME IN ('t', 'a', 'b', 'guarded', 'v')";
  ASSERT_EQ(Database().Count(subtreeRows), 5);
  EXPECT_FALSE(store->DeleteConfigTree(u"/t"));
  EXPECT_NE(Text(store->Message.Get()).find("kept"), std::string::npos) << Text(store->Message.Get());
  EXPECT_FALSE(store->DeleteNodeProperties(u"/t/a"));
  EXPECT_NE(Text(store->Message.Get()).find("kept"), std::string::npos) << Text(store->Message.Get());
  EXPECT_EQ(Database().Count(subtreeRows), 5);
  EXPECT_TRUE(BackupFiles("k7backup").empty());
  DropRefusal();
  if (!postgres) return;

  // The first run of the delete loses a deadlock once its backup is written.
  Database().Execute(u"CREATE SEQUENCE lose_once");
  Database().Execute(u"CREATE FUNCTION lose_once() RETURNS trigger AS $$ BEGIN IF nextval('lose_once') = 1 THEN "
                     u"RAISE EXCEPTION 'lost' USING ERRCODE = '40P01'; END IF; RETURN OLD; END $$ LANGUAGE plpgsql");
  Database().Execute(u"CREATE TRIGGER lose_once BEFORE DELETE ON vx_configuration FOR EACH ROW "
                     u"EXECUTE FUNCTION lose_once()");
  EXPECT_TRUE(store->DeleteConfigTree(u"/t")) << Text(store->Message.Get());
  EXPECT_FALSE(store->NodeExists(u"/t", false));
  const auto files = BackupFiles("k7backup");
  ASSERT_EQ(files.size(), 1u);
  for (const char* written : {"refused", "below"})
    EXPECT_NE(Content(files[0]).find(written), std::string::npos) << written;
}

// A level of the subtree is taken a window of its nodes at a time: what the
// delete holds does not grow with the level (here 100,000 child nodes with
// a value each, five windows), and every row below the node goes.
TEST_P(ConfigBackups, ADeleteHoldsAWindowOfALevelNotTheLevel) {
  auto store = OpenStore();
  store->BackupChanges = false;
  ASSERT_TRUE(store->SetConfigValue(u"/big", u"own", Variant(1))) << Text(store->Message.Get());
  ASSERT_TRUE(store->SetConfigValue(u"/kept/child", u"v", Variant(1))) << Text(store->Message.Get());
  const ustring big = TvxConfigManager::TrimKey(store->GetParentTreeId(u"/big", false, false).WideStr());
  Database().Execute(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                     u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE) "
                     u"SELECT 'CHILD-NODE-OF-THE-BIG-ONE-' || i, :BIG, 'n' || i, 'TREE' FROM n",
                     {{u"BIG", Variant(big)}});
  Database().Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) "
                     u"SELECT 'VALUE-OF-A-CHILD-NODE-----' || substr(ID, 27), ID, 'v', 'INT', '1' "
                     u"FROM vx_configuration WHERE PARENTID = :BIG AND DATATYPE = 'TREE'",
                     {{u"BIG", Variant(big)}});
  const int64_t kept = Database().Count() - 200002;
  const vxTest::THeapPeak peak;
  EXPECT_TRUE(store->DeleteConfigTree(u"/big")) << Text(store->Message.Get());
  EXPECT_LT(peak.Bytes(), size_t{12} << 20);
  EXPECT_EQ(Database().Count(), kept);
  EXPECT_TRUE(Database().Orphans().empty());
  EXPECT_EQ(store->GetConfigValue(u"/kept/child", u"v", Variant(0), false).AsInteger(), 1);
}

TEST_P(ConfigBackups, DeletingANodesPropertiesKeepsItsChildrenAndABackupOfEach) {
  auto store = OpenStore();
  ASSERT_TRUE(store->SetConfigValue(u"/props", u"a", Variant(1)));
  ASSERT_TRUE(store->SetConfigValue(u"/props", u"b", Variant(u"two")));
  ASSERT_TRUE(store->SetConfigValue(u"/props/child", u"c", Variant(3)));

  EXPECT_TRUE(store->DeleteNodeProperties(u"/props"));
  EXPECT_FALSE(store->ConfigValueExists(u"/props", u"a"));
  EXPECT_FALSE(store->ConfigValueExists(u"/props", u"b"));
  EXPECT_EQ(store->GetConfigValue(u"/props/child", u"c", Variant(), false).AsInteger(), 3);
  auto files = BackupFiles("k7backup.");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(Content(files[0]).find("two"), std::string::npos);

  // A second delete at once gets a file of its own.
  EXPECT_TRUE(store->DeleteNodeProperties(u"/props/child"));
  EXPECT_TRUE(store->DeleteNodeProperties(u"/props/child"));
  EXPECT_EQ(BackupFiles("k7backup.").size(), 3u);

  // A missing node is created.
  store->BackupChanges = false;
  EXPECT_TRUE(store->DeleteNodeProperties(u"/made/here"));
  EXPECT_TRUE(store->NodeExists(u"/made/here", false));
}

// Through a key this store cached before another store moved its node away
// and made one anew there: the backup is the export of the node that stands
// at the key now, and only that node's values go; the moved node keeps its.
TEST_P(ConfigBackups, DeletingPropertiesThroughACachedKeyBacksUpAndEmptiesTheNodeThatStandsThereNow) {
  for (const bool backups : {true, false}) {
    SCOPED_TRACE(backups ? "with a backup" : "without one");
    Database().Execute(u"DELETE FROM vx_configuration");
    auto cached = OpenStore();
    cached->BackupChanges = backups;
    ASSERT_TRUE(cached->SetConfigValue(u"/p/n", u"v", Variant(u"old value")));
    ASSERT_TRUE(cached->SetConfigValue(u"/p/n/child", u"c", Variant(1)));
    ASSERT_FALSE(cached->GetParentTreeId(u"/p/n", false, false).IsEmpty());
    auto other = OpenStore();
    other->BackupChanges = false;
    ASSERT_TRUE(other->RenameKey(u"/p/n", u"moved"));
    ASSERT_TRUE(other->SetConfigValue(u"/p/n", u"v", Variant(u"new value")));
    ASSERT_TRUE(other->SetConfigValue(u"/p/n", u"w", Variant(2)));
    // What the backup is to hold: the export of the node alone as it stands.
    TTestTempDir expected("vxbackupexpected");
    const ustring expectedFile = Utf8ToWide(expected.File("node.xml"));
    ASSERT_TRUE(other->Export(u"/p/n", expectedFile, false, false, ustring(), ustring(), ustring(), false, vxCE_UTF8,
                              nullptr, nullptr, vxPDT_PlainText, false, std::string(), false, ustring(), vxEFV_V1_5))
        << Text(other->Message.Get());
    const size_t before = BackupFiles("k7backup.").size();

    EXPECT_TRUE(cached->DeleteNodeProperties(u"/p/n")) << Text(cached->Message.Get());
    EXPECT_FALSE(other->ConfigValueExists(u"/p/n", u"v"));
    EXPECT_FALSE(other->ConfigValueExists(u"/p/n", u"w"));
    EXPECT_EQ(Text(other->GetConfigValue(u"/p/moved", u"v", Variant(), false).AsString()), "old value");
    EXPECT_EQ(other->GetConfigValue(u"/p/moved/child", u"c", Variant(), false).AsInteger(), 1);
    EXPECT_TRUE(Database().Orphans().empty());
    const auto files = BackupFiles("k7backup.");
    if (!backups) {
      EXPECT_EQ(files.size(), before);
      continue;
    }
    ASSERT_EQ(files.size(), before + 1);
    EXPECT_EQ(Content(files.back()), Content(WideToUtf8(expectedFile)));
  }
}

// Another session changes a value the delete is to delete and adds one
// below (in a transaction that commits while the delete runs): the delete
// waits for it and its backup holds what it deleted, as when the other
// session's work came first.
TEST_P(ConfigBackups, ADeleteBacksUpWhatAnotherSessionWroteBelowMeanwhile) {
  const bool postgres = GetParam() == TBackend::PostgreSQL;
  struct TCase {
    const char* Name;
    const char16_t* NewParent;  // the node the other session adds a value below
    bool Tree;                  // DeleteConfigTree, else DeleteNodeProperties
  };
  for (const TCase& c : {TCase{"subtree", u"c", true}, TCase{"properties", u"a", false}}) {
    SCOPED_TRACE(c.Name);
    Database().Execute(u"DELETE FROM vx_configuration");
    auto store = OpenStore();
    ASSERT_TRUE(store->SetConfigValue(u"/t/a", u"x", Variant(u"first")));
    ASSERT_TRUE(store->SetConfigValue(u"/t/a/c", u"y", Variant(u"kept below")));
    const auto before = BackupFiles("k7backup");
    const auto change = [&](TADOConnection& Other) {
      Other.Execute(u"UPDATE vx_configuration SET KEYVALUE = 'second' WHERE KEYNAME = 'x'");
      // As the store adds a row: holding the node it goes below.
      Other.Execute(u"INSERT INTO vx_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) SELECT 'ADDEDROW', P.ID, "
                    u"'z', (SELECT DATATYPE FROM vx_configuration WHERE KEYNAME = 'x'), 'added' FROM vx_configuration P "
                    u"WHERE P.KEYNAME = :P AND P.DATATYPE = 'TREE'" + ustring(postgres ? u" FOR KEY SHARE OF P" : u""),
                    {{u"P", Variant(ustring(c.NewParent))}});
    };
    bool deleted = false;
    const auto remove = [&] { deleted = c.Tree ? store->DeleteConfigTree(u"/t/a") : store->DeleteNodeProperties(u"/t/a"); };
    if (postgres) {
      EXPECT_TRUE(Database().WhileOtherSessionHolds(change, remove)) << "the delete never waited";
    } else {
      // SQLite: the other connection writes alone until it commits.
      TADOConnection other(Database().ConnectionString());
      other.Execute(u"BEGIN IMMEDIATE");
      change(other);
      std::thread deleting(remove);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      other.Execute(u"COMMIT");
      deleting.join();
    }
    EXPECT_TRUE(deleted) << Text(store->Message.Get());
    EXPECT_EQ(Database().Count(u"KEYNAME IN ('x', 'z')"), 0);
    std::vector<fs::path> files;
    for (const fs::path& file : BackupFiles("k7backup"))
      if (std::find(before.begin(), before.end(), file) == before.end()) files.push_back(file);
    ASSERT_EQ(files.size(), 1u);
    const std::string backup = Content(files[0]);
    EXPECT_NE(backup.find("second"), std::string::npos) << backup;
    EXPECT_NE(backup.find("added"), std::string::npos) << backup;
    EXPECT_EQ(backup.find("first"), std::string::npos) << backup;
  }
}

// The connection is lost after the server took a delete's COMMIT and
// before its answer came: the call fails saying the outcome is unknown, and
// the backup of what the server deleted stays.
TEST_P(ConfigBackups, ADeleteWhoseCommitIsNotAnsweredKeepsItsBackup) {
  if (GetParam() != TBackend::PostgreSQL) GTEST_SKIP() << "a commit over a connection";
  ustring connection = Database().ConnectionString();
  const size_t port = connection.find(u"Port=") + 5;
  const size_t end = connection.find(u';', port);
  TCommitAnswerDropper dropper(std::stoi(WideToUtf8(connection.substr(port, end - port))));
  connection.replace(port, end - port, Utf8ToWide(std::to_string(dropper.Port())));
  for (const bool tree : {true, false}) {
    SCOPED_TRACE(tree ? "subtree" : "properties");
    TvxConfigManager store(false, connection, u"vx_configuration");
    ASSERT_TRUE(store.SetConfigValue(u"/t/a", u"x", Variant(u"kept in the backup"))) << Text(store.Message.Get());
    const auto before = BackupFiles("k7backup");
    dropper.Arm();
    EXPECT_FALSE(tree ? store.DeleteConfigTree(u"/t/a") : store.DeleteNodeProperties(u"/t/a"));
    EXPECT_NE(Text(store.Message.Get()).find("unknown"), std::string::npos) << Text(store.Message.Get());
    EXPECT_EQ(Database().Count(u"KEYNAME = 'x'"), 0);
    std::vector<fs::path> files;
    for (const fs::path& file : BackupFiles("k7backup"))
      if (std::find(before.begin(), before.end(), file) == before.end()) files.push_back(file);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(Content(files[0]).find("kept in the backup"), std::string::npos);
  }
}

TEST_P(ConfigBackups, BackupsInTheTreeArePrunedOldestFirstSparingPersistentOnes) {
  auto store = OpenStore();
  store->BackupChanges = false;
  ASSERT_TRUE(store->SetConfigValue(u"/doc", u"Title", Variant(u"Report")));
  ASSERT_TRUE(store->SetConfigValue(u"/doc", u"Pages", Variant(12)));
  const ustring root = u"/varlo/Classes/Backups/doc";
  // Three ordinary backups and a persistent one, the oldest first.
  ASSERT_TRUE(store->SetConfigValue(root + u"/Backup_20200101000000000", u"Title", Variant(u"old")));
  ASSERT_TRUE(store->SetConfigValue(root + u"/Backup_20200102000000000", u"Persistent", Variant(true)));
  ASSERT_TRUE(store->SetConfigValue(root + u"/Backup_20200103000000000", u"Title", Variant(u"mid")));
  ASSERT_TRUE(store->SetConfigValue(root + u"/Backup_20200104000000000", u"Title", Variant(u"new")));

  EXPECT_TRUE(store->CreateBackup(u"/doc", {u"Title", u"Missing"}, u"before the edit", 2, false));
  TConfigNodes items;
  ASSERT_TRUE(store->GetChildNodes(root, items, false));
  std::vector<std::string> names;
  for (const TConfigNode& item : items) names.push_back(Text(item.Name));
  // Four backups, two too many: the two oldest ordinary ones go, the
  // persistent one counts but stays.
  ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
  EXPECT_EQ(names[0], "Backup_20200102000000000");
  EXPECT_EQ(names[1], "Backup_20200104000000000");
  const ustring made = root + u"/" + items[2].Name;
  EXPECT_EQ(Text(store->GetConfigValue(made, u"Title", Variant(), false).AsString()), "Report");
  EXPECT_FALSE(store->ConfigValueExists(made, u"Missing"));
  EXPECT_FALSE(store->ConfigValueExists(made, u"Pages"));
  EXPECT_EQ(Text(store->GetConfigValue(made, u"Comment", Variant(), false).AsString()), "before the edit");
  for (const char16_t* present : {u"User", u"Date", u"CreationDate"}) EXPECT_TRUE(store->ConfigValueExists(made, present));
  EXPECT_FALSE(store->ConfigValueExists(made, u"Persistent"));

  // MaxBackups -1 deletes nothing; two backups at once get nodes of their own.
  EXPECT_TRUE(store->CreateBackup(u"/doc", {}, ustring(), -1, true));
  EXPECT_TRUE(store->CreateBackup(u"/doc", {}, ustring(), -1, true));
  ASSERT_TRUE(store->GetChildNodes(root, items, false));
  EXPECT_EQ(items.size(), 5u);

  // MaxBackups 0 removes every ordinary backup and spares the persistent ones.
  EXPECT_TRUE(store->CreateBackup(u"/doc", {}, ustring(), 0, false));
  ASSERT_TRUE(store->GetChildNodes(root, items, false));
  size_t persistent = 0;
  for (const TConfigNode& item : items)
    if (store->GetConfigValue(root + u"/" + item.Name, u"Persistent", Variant(false), false).AsBoolean()) ++persistent;
  EXPECT_EQ(persistent, 3u);
  EXPECT_EQ(items.size(), 4u) << "three persistent ones and the new one";
}

INSTANTIATE_TEST_SUITE_P(Backends, ConfigBackups, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL),
                         BackendName);

}  // namespace
