// The services and hosts files (on files the tests write) and the system's
// services through a stand-in service manager that answers as systemctl
// does, so no test touches the machine's services.
#include "core/vxToolsServices.h"

#include <grp.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/vxToolsEvo2.h"
#include "platform/base/vxCodePage.h"
#include "platform/files/vxStream.h"
#include "platform/net/vxHostName.h"
#include "platform/process/vxCommandLine.h"
#include "support/vxChildProcess.h"
#include "support/vxHostNamespace.h"
#include "support/vxRaisedMessage.h"
#include "support/vxTestTempDir.h"

namespace {

using TvxTools::GetHostSettings;
using TvxTools::GetServicesPort;
using TvxTools::SetHostSettings;
using TvxTools::SetServiceSettings;

// The services and hosts files of a fresh folder for one test.
class NetFilesTest : public ::testing::Test {
 protected:
  // Points both file names into the test's own folder; the previous names are kept for TearDown.
  void SetUp() override {
    FOldServices = TvxTools::SetServicesFileName(Dir.WideFile("services"));
    FOldHosts = TvxTools::SetHostsFileName(Dir.WideFile("hosts"));
  }
  void TearDown() override {
    // Puts the previous names back so later tests read the files they expect.
    TvxTools::SetServicesFileName(FOldServices);
    TvxTools::SetHostsFileName(FOldHosts);
  }

  std::string Services() const { return Dir.File("services"); }
  std::string Hosts() const { return Dir.File("hosts"); }
  static std::string Read(const std::string& file) { return TTestTempDir::ReadBytes(file); }
  static void Write(const std::string& file, const std::string& bytes) { TTestTempDir::WriteBytes(file, bytes); }

  // Made before SetUp runs, so its paths are ready when the file names are set.
  TTestTempDir Dir{"vxservices"};

 private:
  ustring FOldServices, FOldHosts;
};

// A services file in the netbase layout (tabs between the fields).
const std::string kServices =
    "# Network services, Internet style\n"
    "\n"
    "tcpmux\t\t1/tcp\t\t\t\t# TCP port service multiplexer\n"
    "echo\t\t7/tcp\n"
    "http\t\t80/tcp\t\twww\t\t# WorldWideWeb HTTP\n"
    "  https 443/tcp # indented, blanks only\n"
    "emptyport /tcp\n"
    "percent 9%9/tcp\n"
    "notnumber 8o/tcp\n"
    "noslash 4711\n"
    "hexport $1F/udp\n"
    "caf\xE9 1234/tcp\n"
    "http 8080/tcp # a second entry is never read\n";

// The first matching line wins (80, not 8080), names match without ASCII case but "CAFÉ" does not
// match "café", aliases such as www and prefixes such as htt are not names, an empty port gives 0,
// "$1F" is read as hexadecimal 31, and a line without "/tcp" still gives its number.
TEST_F(NetFilesTest, ServicesPortOfTheFirstMatchingEntry) {
  Write(Services(), kServices);
  const struct {
    std::u16string_view Typ;
    int32_t Port;
  } cases[] = {
      {u"http", 80},       {u"HTTP", 80},       {u"hTtP", 80},       {u"tcpmux", 1},        {u"echo", 7},
      {u"https", 443},     {u"emptyport", 0},   {u"percent", 99},    {u"notnumber", -1},    {u"noslash", 4711},
      {u"hexport", 31},    {u"caf\u00e9", 1234}, {u"CAF\u00c9", -1}, {u"www", -1},          {u"nosuch", -1},
      {u"", -1},           {u"#", -1},          {u"htt", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(GetServicesPort(ustring(c.Typ)), c.Port) << WideToUtf8(c.Typ);
}

// CR LF and bare CR both end lines, and a last line without an end is read.
TEST_F(NetFilesTest, ServicesPortWithOtherLineEnds) {
  Write(Services(), "echo 7/tcp\r\nhttp 80/tcp\r\n");
  EXPECT_EQ(GetServicesPort(u"http"), 80);
  Write(Services(), "echo 7/tcp\rhttp 81/tcp");
  EXPECT_EQ(GetServicesPort(u"http"), 81);
}

TEST_F(NetFilesTest, ServicesPortOfTheSystemFile) {
  // An empty name selects the system's own services file.
  TvxTools::SetServicesFileName(ustring());
  if (!std::filesystem::exists("/etc/services")) GTEST_SKIP() << "/etc/services is missing (package netbase)";
  EXPECT_EQ(GetServicesPort(u"http"), 80);
  EXPECT_EQ(GetServicesPort(u"HTTP"), 80);
  EXPECT_EQ(GetServicesPort(u"no-such-service-name"), -1);
}

TEST_F(NetFilesTest, ReadersRaiseAnInputOutputErrorForAMissingFile) {
  // A missing file raises EInOutError with "File not found" instead of returning -1.
  EXPECT_EQ(vxTest::RaisedMessage([] { GetServicesPort(u"http"); }), "File not found");
  EXPECT_THROW(GetServicesPort(u"http"), EInOutError);
  ustring address = u"kept";
  EXPECT_EQ(vxTest::RaisedMessage([&] { GetHostSettings(u"localhost", address); }), "File not found");
  // The address is left as it was when the read raises.
  EXPECT_EQ(address, u"kept");
  // A folder in place of the file also raises.
  std::filesystem::create_directory(Services());  // a folder cannot be read as a file
  EXPECT_THROW(GetServicesPort(u"http"), EInOutError);
}

TEST_F(NetFilesTest, ServiceLineLayout) {
  // The name is padded to 18 columns (5 letters + 13 blanks) and "port/type" to 32 (8 + 24), then
  // "#" and the comment.
  EXPECT_EQ(TvxTools::ServiceLine(u"mysvc", u"4711", u"tcp", u"My service"),
            u"mysvc" + ustring(13, u' ') + u"4711/tcp" + ustring(24, u' ') + u"#My service");
  // Longer texts are not cut.
  const ustring name(20, u'n');
  const ustring type(30, u't');
  // Texts longer than their column get no padding and are not shortened.
  EXPECT_EQ(TvxTools::ServiceLine(name, u"1", type, u""), name + u"1/" + type + u"#");
}

TEST_F(NetFilesTest, ServiceSettingsAppendThenReplaceInPlace) {
  Write(Services(), "echo\t\t7/tcp\nftp 21/tcp\n");
  // A name not in the file is appended as a new line with "\n".
  ASSERT_TRUE(SetServiceSettings(u"mysvc", u"4711", u"tcp", u"My service"));
  EXPECT_EQ(Read(Services()), "echo\t\t7/tcp\nftp 21/tcp\n" + WideToUtf8(TvxTools::ServiceLine(u"mysvc", u"4711", u"tcp",
                                                                                                 u"My service")) +
                                  "\n");
  EXPECT_EQ(GetServicesPort(u"mysvc"), 4711);
  Write(Services(), Read(Services()) + "last 9/tcp\n");  // mysvc in the middle
  // The name is found without case and its line replaced where it stands, written with the new
  // call's spelling.
  ASSERT_TRUE(SetServiceSettings(u"MYSVC", u"4712", u"udp", u"Second"));
  EXPECT_EQ(Read(Services()), "echo\t\t7/tcp\nftp 21/tcp\n" +
                                  WideToUtf8(TvxTools::ServiceLine(u"MYSVC", u"4712", u"udp", u"Second")) +
                                  "\nlast 9/tcp\n");
  EXPECT_EQ(GetServicesPort(u"mysvc"), 4712);
}

TEST_F(NetFilesTest, ServiceSettingsReplaceATabSeparatedEntry) {
  Write(Services(), kServices);
  ASSERT_TRUE(SetServiceSettings(u"http", u"8000", u"tcp", u"moved"));
  EXPECT_EQ(GetServicesPort(u"http"), 8000);
  const std::string text = Read(Services());
  EXPECT_EQ(text.find("http\t\t80/tcp"), std::string::npos);
  // The size shows only the http line changed: the old line's length is taken away and the new
  // line's added.
  EXPECT_EQ(text.size(), kServices.size() - std::string("http\t\t80/tcp\t\twww\t\t# WorldWideWeb HTTP").size() +
                             TvxTools::ServiceLine(u"http", u"8000", u"tcp", u"moved").size());
}

TEST_F(NetFilesTest, ServiceSettingsKeepTheFilesOtherBytesAndLineEnds) {
  // CR LF lines, a Windows-1252 byte, UTF-8 bytes, no line end at the end.
  const std::string before = "# caf\xE9 \xC3\xA9t\xC3\xA9\r\nftp 21/tcp\r\nlast 9/tcp";
  Write(Services(), before);
  ASSERT_TRUE(SetServiceSettings(u"ftp", u"2121", u"tcp", u"x"));
  const std::string line = WideToAnsi(TvxTools::ServiceLine(u"ftp", u"2121", u"tcp", u"x"));
  // Other bytes stay as they were, the new line is written in Windows-1252 and ended with the
  // file's CR LF.
  EXPECT_EQ(Read(Services()), "# caf\xE9 \xC3\xA9t\xC3\xA9\r\n" + line + "\r\nlast 9/tcp");
  ASSERT_TRUE(SetServiceSettings(u"new", u"1", u"tcp", u"caf\u00e9"));
  // The last line gets its missing CR LF before the new line is appended.
  EXPECT_EQ(Read(Services()), "# caf\xE9 \xC3\xA9t\xC3\xA9\r\n" + line + "\r\nlast 9/tcp\r\n" +
                                  WideToAnsi(TvxTools::ServiceLine(u"new", u"1", u"tcp", u"caf\u00e9")) + "\r\n");
}

TEST_F(NetFilesTest, ServiceSettingsKeepAUtf8FileWithItsMark) {
  Write(Services(), "\xEF\xBB\xBFold 1/tcp # \xC5\x82\n");
  // A file with a UTF-8 mark gets its new line in UTF-8, so ł can be written.
  ASSERT_TRUE(SetServiceSettings(u"new", u"2", u"tcp", u"\u0142"));
  EXPECT_EQ(Read(Services()),
            "\xEF\xBB\xBFold 1/tcp # \xC5\x82\n" + WideToUtf8(TvxTools::ServiceLine(u"new", u"2", u"tcp", u"\u0142")) +
                "\n");
}

TEST_F(NetFilesTest, ServiceSettingsRefuseWhatTheFileCannotHold) {
  const std::string before = "ftp 21/tcp\n";
  Write(Services(), before);
  // Each refusal leaves the file untouched: text Windows-1252 cannot hold, or a line break in any
  // field that would make a second line.
  EXPECT_FALSE(SetServiceSettings(u"new", u"2", u"tcp", u"\u0142"));  // not in Windows-1252
  EXPECT_FALSE(SetServiceSettings(u"new", u"2", u"tcp", u"one\ntwo 3/tcp"));
  EXPECT_FALSE(SetServiceSettings(u"new\r", u"2", u"tcp", u""));
  EXPECT_EQ(Read(Services()), before);
  // Only the services file is in the folder, so no refused write left another file behind.
  EXPECT_EQ(Dir.Listing(), "services;");
}

TEST_F(NetFilesTest, ServiceSettingsWithoutAFileOrRightsChangeNothing) {
  // Without a file nothing is made, not even the file itself.
  EXPECT_FALSE(SetServiceSettings(u"mysvc", u"4711", u"tcp", u""));
  EXPECT_EQ(Dir.Listing(), "");

  const std::string before = "ftp 21/tcp\n";
  Write(Services(), before);
  chmod(Services().c_str(), 0644);
  chmod(Dir.Path().c_str(), 0555);  // the file can be read, nothing can be made beside it
  const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
    // Root would be let through despite the folder's mode, so the child first drops to uid and gid
    // 65534.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      return std::string("cannot give up root rights");
    return std::string(SetServiceSettings(u"mysvc", u"4711", u"tcp", u"") ? "written" : "refused");
  });
  // The folder is made writable again before any check, so the temporary folder can still be
  // removed.
  chmod(Dir.Path().c_str(), 0700);
  EXPECT_EQ(output.Text, "refused");
  EXPECT_EQ(Read(Services()), before);
  EXPECT_EQ(Dir.Listing(), "services;");
}

TEST_F(NetFilesTest, ServiceSettingsKeepTheFilesMode) {
  Write(Services(), "ftp 21/tcp\n");
  chmod(Services().c_str(), 0640);
  ASSERT_TRUE(SetServiceSettings(u"ftp", u"2121", u"tcp", u""));
  struct stat status;
  ASSERT_EQ(stat(Services().c_str(), &status), 0);
  // The rewritten file keeps mode 0640.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

const std::string kHosts =
    "# 10.9.9.9 commented\n"
    "\n"
    "127.0.0.1\tlocalhost\n"
    "10.0.0.5 myhost.example  myhost\n"
    "  10.0.0.6 indented\n"
    "10.0.0.7\n";

// A line matches when the name appears anywhere in it without case, so "host" finds "localhost";
// comment lines are skipped, the address is the first field, and a miss leaves the address as it
// was.
TEST_F(NetFilesTest, HostAddressOfTheFirstLineMentioningTheHost) {
  Write(Hosts(), kHosts);
  const struct {
    std::u16string_view Host;
    bool Found;
    std::u16string_view Address;
  } cases[] = {
      {u"localhost", true, u"127.0.0.1"},
      {u"host", true, u"127.0.0.1"},  // found inside 'localhost'
      {u"MYHOST", true, u"10.0.0.5"},
      {u"example", true, u"10.0.0.5"},
      {u"indented", true, u"10.0.0.6"},
      {u"10.0.0.7", true, u"10.0.0.7"},
      {u"commented", false, u"kept"},
      {u"", false, u"kept"},
      {u"nosuch", false, u"kept"},
  };
  for (const auto& c : cases) {
    ustring address = u"kept";
    EXPECT_EQ(GetHostSettings(ustring(c.Host), address), c.Found) << WideToUtf8(c.Host);
    EXPECT_EQ(address, c.Address) << WideToUtf8(c.Host);
  }
  Write(Hosts(), "127.0.0.1 localhost\n");
  ustring address;
  EXPECT_TRUE(GetHostSettings(u"host", address));
  EXPECT_EQ(address, u"127.0.0.1");
}

TEST_F(NetFilesTest, HostSettingsAppendALine) {
  Write(Hosts(), kHosts);
  ASSERT_TRUE(SetHostSettings(u"192.168.1.2", u"printer"));
  // An appended line is the address, two blanks and the name.
  EXPECT_EQ(Read(Hosts()), kHosts + "192.168.1.2  printer\n");
  ustring address;
  EXPECT_TRUE(GetHostSettings(u"printer", address));
  EXPECT_EQ(address, u"192.168.1.2");

  // A last line without its end gets one first; CR LF files stay CR LF.
  Write(Hosts(), "127.0.0.1 localhost\r\n10.0.0.1 a");
  ASSERT_TRUE(SetHostSettings(u"10.0.0.2", u"b"));
  // A last line without its end gets the file's CR LF first.
  EXPECT_EQ(Read(Hosts()), "127.0.0.1 localhost\r\n10.0.0.1 a\r\n10.0.0.2  b\r\n");
  Write(Hosts(), "");
  ASSERT_TRUE(SetHostSettings(u"10.0.0.3", u"caf\u00e9"));
  // An empty file gets "\n" line ends, and é is written as the byte 0xE9.
  EXPECT_EQ(Read(Hosts()), "10.0.0.3  caf\xE9\n");
}

TEST_F(NetFilesTest, HostSettingsRefuseBadInputAndMissingFiles) {
  // A missing hosts file is not made.
  EXPECT_FALSE(SetHostSettings(u"10.0.0.2", u"b"));
  EXPECT_EQ(Dir.Listing(), "");
  Write(Hosts(), kHosts);
  EXPECT_FALSE(SetHostSettings(u"10.0.0.2", u"b\n10.6.6.6 evil"));
  EXPECT_FALSE(SetHostSettings(u"10.0.0.2\r", u"b"));
  EXPECT_FALSE(SetHostSettings(u"10.0.0.2", u"\u0142odz"));
  // Line breaks and text Windows-1252 cannot hold are refused without a change to the file.
  EXPECT_EQ(Read(Hosts()), kHosts);
}

// ---- Services ----

// Stands in for systemctl: units with a load state and the active states
// that the next state reads give (the last one stays); a start or stop sets
// the states that follow it. Records every command and every pause.
class TFakeServiceManager {
 public:
  // States gives the active state for each "show" in turn; AfterStart or AfterStop replaces it on
  // a start or stop.
  struct TUnit {
    std::string LoadState = "loaded";
    std::deque<std::string> States;
    std::deque<std::string> AfterStart, AfterStop;
    bool VanishesOnStart = false;  // the manager no longer knows it after a start
  };

  // Pauses are recorded instead of slept, so tests of the 500 ms polling do not wait; both
  // replaced hooks are put back by the destructor.
  TFakeServiceManager() {
    FOldRunner = TvxTools::SetServiceCommandRunner(
        [this](const ustring& program, const ustring& params, uint32_t& exitCode, std::string* output) {
          return Run(program, params, exitCode, output);
        });
    FOldWait = TvxTools::SetServicePollWait([this](uint32_t ms) { Pauses.push_back(ms); });
  }
  ~TFakeServiceManager() {
    TvxTools::SetServiceCommandRunner(std::move(FOldRunner));
    TvxTools::SetServicePollWait(std::move(FOldWait));
  }

  std::map<std::string, TUnit> Units;
  // Recorded even when Runs is false, so a test sees which commands were tried.
  std::vector<std::string> Commands;  // program and parameters
  std::vector<uint32_t> Pauses;
  bool Runs = true;           // the program can be started
  // Applies only to "show"; a start or stop exits with 0 for a known unit.
  uint32_t QueryExitCode = 0;  // systemctl's exit code of a query
  // Counts "show" calls only, whether or not the unit is known.
  int Queries = 0;

 private:
  bool Run(const ustring& program, const ustring& params, uint32_t& exitCode, std::string* output) {
    Commands.push_back(WideToUtf8(program + u" " + params));
    if (!Runs) return false;
    // The verb is the first parameter and the unit the last, after "--".
    const std::vector<ustring> args = vxCommandLine::SplitCommandLine(params, false);
    const std::string verb = WideToUtf8(args.front());
    const std::string name = WideToUtf8(args.back());
    exitCode = 0;
    auto unit = Units.find(name);
    if (verb == "show") {
      ++Queries;
      exitCode = QueryExitCode;
      if (unit == Units.end()) {
        *output = "LoadState=not-found\nActiveState=inactive\n";
        return true;
      }
      std::deque<std::string>& states = unit->second.States;
      *output = "LoadState=" + unit->second.LoadState + "\nActiveState=" + states.front() + "\n";
      // The last state is never removed, so every later read repeats it.
      if (states.size() > 1) states.pop_front();
      return true;
    }
    if (unit == Units.end()) {
      // A start or stop of an unknown unit changes no state and exits with 5.
      exitCode = 5;
      return true;
    }
    unit->second.States = verb == "start" ? unit->second.AfterStart : unit->second.AfterStop;
    if (verb == "start" && unit->second.VanishesOnStart) unit->second.LoadState = "not-found";
    return true;
  }

  TvxTools::TServiceCommandRunner FOldRunner;
  TvxTools::TServicePollWait FOldWait;
};

// Active or reloading give 4, activating 2, deactivating 3, inactive, failed or masked 1, and
// not-found or an unknown state 0.
TEST(ServiceStatus, StatesOfTheServiceManager) {
  TFakeServiceManager manager;
  const struct {
    const char* Load;
    const char* Active;
    uint32_t State;
  } cases[] = {
      {"loaded", "active", 4},       {"loaded", "reloading", 4},    {"loaded", "activating", 2},
      {"loaded", "deactivating", 3}, {"loaded", "inactive", 1},     {"loaded", "failed", 1},
      {"masked", "inactive", 1},     {"not-found", "inactive", 0},  {"loaded", "unheard-of", 0},
  };
  for (const auto& c : cases) {
    manager.Units["unit.service"] = {c.Load, {c.Active}, {}, {}};
    EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"unit.service"), c.State) << c.Load << " " << c.Active;
  }
  EXPECT_EQ(manager.Commands.back(), "systemctl show --property=LoadState --property=ActiveState -- unit.service");
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"nosuch"), 0u);
  // A nonzero exit code gives 0 even though output was written.
  manager.QueryExitCode = 1;  // the manager cannot be reached
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"unit.service"), 0u);
  manager.QueryExitCode = 0;
  manager.Runs = false;  // no service manager here
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"unit.service"), 0u);
}

TEST(ServiceStatus, TheSystemsServiceManagerDoesNotKnowAMadeUpUnit) {
  // Only asks (through the real runner): 0 whether or not systemd runs here.
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"vx-made-up-unit-for-a-test.service"), 0u);
}

TEST(ServiceStatus, NoCommandForAnotherMachineOrABadName) {
  TFakeServiceManager manager;
  manager.Units["unit"] = {"loaded", {"active"}, {}, {}};
  // Another machine's name gives 0 without a command.
  EXPECT_EQ(TvxTools::GetServiceStatus(u"otherhost", u"unit"), 0u);
  // An empty name, blanks, quotes, a semicolon, non-ASCII letters or an embedded NUL give 0
  // without a command.
  for (const std::u16string_view name :
       std::initializer_list<std::u16string_view>{u"", u"two words", u"a\"b", u"semi;colon", u"\u00e9t\u00e9", std::u16string_view(u"a\0b", 3)})
    EXPECT_EQ(TvxTools::GetServiceStatus(u"", ustring(name)), 0u);
  EXPECT_TRUE(manager.Commands.empty());
  EXPECT_FALSE(TvxTools::StartService(u"two words"));
  EXPECT_TRUE(manager.Commands.empty());
  // "--" keeps a valid name that starts with "-" from being an option.
  manager.Units["-x"] = {"loaded", {"active"}, {}, {}};
  EXPECT_EQ(TvxTools::GetServiceStatus(u"", u"-x"), 4u);
  EXPECT_EQ(manager.Commands.back(), "systemctl show --property=LoadState --property=ActiveState -- -x");
}

TEST(ServiceStatus, ThisComputerByAnyOfItsNames) {
  TFakeServiceManager manager;
  manager.Units["unit"] = {"loaded", {"active"}, {}, {}};
  const ustring host = Utf8ToWide(vxHostName::HostName());
  ASSERT_FALSE(host.empty());
  // None of these needs the resolver.
  for (const ustring& name : {ustring(u"."), ustring(u"localhost"), ustring(u"LocalHost"), ustring(u"127.0.0.1"),
                              ustring(u"::1"), host, UpperStrW(host), host.substr(0, host.find(u'.'))})
    EXPECT_EQ(TvxTools::GetServiceStatus(name, u"unit"), 4u) << WideToUtf8(name);
  // Other loopback addresses, names with blanks and names that only contain the host name are not
  // this computer.
  for (const ustring& name : {ustring(u".."), ustring(u"127.0.0.2"), ustring(u"::2"), ustring(u" localhost"),
                              ustring(u"localhost "), u"x" + host})
    EXPECT_EQ(TvxTools::GetServiceStatus(name, u"unit"), 0u) << WideToUtf8(name);
}

TEST(ServiceStatus, ThisComputerByItsFullyQualifiedName) {
  TFakeServiceManager manager;
  manager.Units["unit"] = {"loaded", {"active"}, {}, {}};
  // The host's own name and its fully qualified one come from a hosts file
  // of the test's own, so no resolver beyond that file is asked.
  const vxTest::TChildOutput output = vxTest::WithHostsFile(
      "vx-test-host", "127.0.0.1 localhost\n127.0.1.1 vx-test-host.example.test vx-test-host\n", [] {
        if (vxHostName::FullyQualifiedHostName() != "vx-test-host.example.test") return std::string("no name");
        std::string states;
        for (const char16_t* name : {u"vx-test-host.example.test", u"VX-Test-Host.Example.TEST", u"VX-TEST-HOST",
                                     u"other.example.test", u"vx-test-host.other.test", u"vx-test-host.example"})
          states += std::to_string(TvxTools::GetServiceStatus(name, u"unit"));
        return states;
      });
  if (output.Text == "skip") GTEST_SKIP() << "no host name and hosts file of our own (needs root)";
  EXPECT_EQ(output.ExitCode, 0);
  // The full name in any case and the short name give 4; other domains, or a shortened domain,
  // give 0.
  EXPECT_EQ(output.Text, "444000");
}

TEST(ServiceControl, StopOfAnUnknownServiceRunsNothing) {
  TFakeServiceManager manager;
  // Each call only asks for the status (two queries, two commands) and neither starts nor stops an
  // unknown unit, nor pauses.
  EXPECT_FALSE(TvxTools::StopService(u"nosuch"));
  EXPECT_FALSE(TvxTools::StartService(u"nosuch"));
  EXPECT_EQ(manager.Queries, 2);
  EXPECT_EQ(manager.Commands.size(), 2u);
  EXPECT_TRUE(manager.Pauses.empty());
}

TEST(ServiceControl, StartWaitsUntilRunning) {
  TFakeServiceManager manager;
  manager.Units["web"] = {"loaded", {"inactive"}, {"inactive", "activating", "activating", "active"}, {}};
  EXPECT_TRUE(TvxTools::StartService(u"web"));
  // Commands[0] is the first status query, so [1] is the start.
  EXPECT_EQ(manager.Commands[1], "systemctl start --no-ask-password -- web");
  // One query before the start and four until the state reads active.
  EXPECT_EQ(manager.Queries, 1 + 4);
  // A pause after every read, the stopped ones included.
  EXPECT_EQ(manager.Pauses, std::vector<uint32_t>(4, 500));
}

TEST(ServiceControl, StartOfAServiceThatStaysStoppedPausesEveryRound) {
  TFakeServiceManager manager;
  manager.Units["broken"] = {"loaded", {"failed"}, {"failed"}, {}};
  EXPECT_FALSE(TvxTools::StartService(u"broken"));
  // The rounds stop after 120, i.e. at most 120 × 500 ms = 60 seconds of waiting.
  EXPECT_EQ(manager.Queries, 1 + 120);
  EXPECT_EQ(manager.Pauses, std::vector<uint32_t>(120, 500));
}

TEST(ServiceControl, StopWaitsWhileTheStopIsPending) {
  TFakeServiceManager manager;
  manager.Units["web"] = {"loaded", {"active"}, {}, {"deactivating", "deactivating", "inactive"}};
  EXPECT_TRUE(TvxTools::StopService(u"web"));
  EXPECT_EQ(manager.Commands[1], "systemctl stop --no-ask-password -- web");
  EXPECT_EQ(manager.Queries, 1 + 3);
  EXPECT_EQ(manager.Pauses, std::vector<uint32_t>(2, 500));  // none after the stopped state

  manager.Units["stuck"] = {"loaded", {"active"}, {}, {"deactivating"}};
  manager.Pauses.clear();
  EXPECT_FALSE(TvxTools::StopService(u"stuck"));
  // A stop that stays pending also ends after 120 pauses and returns false.
  EXPECT_EQ(manager.Pauses.size(), 120u);
}

TEST(ServiceControl, AServiceThatVanishesEndsTheRounds) {
  TFakeServiceManager manager;
  manager.Units["gone"] = {"loaded", {"inactive"}, {"activating"}, {}};
  manager.Units["gone"].VanishesOnStart = true;
  EXPECT_FALSE(TvxTools::StartService(u"gone"));
  // The second query reads not-found, which ends the rounds at once with false.
  EXPECT_EQ(manager.Queries, 1 + 1);
  EXPECT_EQ(manager.Pauses.size(), 1u);
}

}  // namespace
