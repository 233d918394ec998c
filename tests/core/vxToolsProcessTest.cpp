// Starting programs, the desktop opener, finding and ending processes,
// shutting down (through a stand-in runner) and the quick debug log.
#include "core/vxToolsProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <regex>

#include "platform/base/vxCodePage.h"
#include "platform/base/vxExceptions.h"
#include "platform/process/vxApplication.h"
#include "platform/process/vxProcess.h"
#include "platform/files/internal/vxFileHandleHooks.h"
#include "support/vxChildProcess.h"
#include "support/vxNonRegularFiles.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"

namespace {

// Replaces the system-command runner for one test and records the calls.
class TFakeRunner {
 public:
  // The lambda holds this, so the runner must stay where it was made while it is installed; the
  // runner it replaces is kept in FPrevious.
  TFakeRunner() {
    FPrevious = vxProcess::SetCommandRunner([this](const std::vector<ustring>& arguments) {
      Calls.push_back(arguments);
      return Answer;
    });
  }
  // Puts back the runner that was active before, so runners made one after another (one per round
  // in ShutDownFlagsAndCommands) undo in reverse order.
  ~TFakeRunner() { vxProcess::SetCommandRunner(std::move(FPrevious)); }

  // One entry per command the code under test tried to run, holding the program name first and
  // then its parameters.
  std::vector<std::vector<ustring>> Calls;
  // What every recorded command reports; tests set it to false to see how a failing command is
  // passed on.
  bool Answer = true;

 private:
  vxProcess::TCommandRunner FPrevious;
};

// Reads one line that a started program writes into the FIFO (bounded).
std::string ReadReport(const std::string& fifo) {
  // O_NONBLOCK lets the read end open at once without a writer; the shell's "> fifo" in the
  // started program waits until this open happens.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader < 0) return "no fifo";
  std::string text;
  pollfd entry{reader, POLLIN, 0};
  // Each poll waits at most 10 seconds, so a program that never writes ends the loop instead of
  // hanging the test.
  while (text.find('\n') == std::string::npos && poll(&entry, 1, 10000) > 0) {
    char buffer[256];
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
    // A zero read with nothing gathered yet is not taken as the end, so a writer that has not
    // opened the FIFO yet still gets the rest of the poll time.
    if (n == 0 && !text.empty()) break;
  }
  close(reader);
  return text;
}

// Waits (bounded) until a process that is not our child has ended.
bool AwaitEnd(pid_t pid) {
  // A pidfd becomes readable when the process ends, which waitpid cannot give for a process that
  // is not our child; if the open fails, as for a process already gone, only the running check is
  // left.
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (handle < 0) return !vxProcess::ProcessRunning(pid);
  pollfd entry{handle, POLLIN, 0};
  // poll returns 1 once the process has ended and 0 after the 10 seconds pass.
  const bool ended = poll(&entry, 1, 10000) == 1;
  close(handle);
  return ended;
}

// The code starts at 99 to show that a failed start sets it to 0; exit 3 shows the program's own
// exit code is passed through.
TEST(ToolsProcess, ExecAndWaitGivesTheExitCode) {
  uint32_t code = 99;
  EXPECT_FALSE(TvxTools::ExecAndWait(u"/no/such/program", u"", 1, code, u""));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(TvxTools::ExecAndWait(u"/bin/sh", u"-c \"exit 3\"", 1, code, u""));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(TvxTools::ExecAndWait(u"sh", u"-c \"exit 0\"", 0, u""));  // found on PATH
}

// The script checks its argument count, each argument and its working folder, with a different
// exit code per failed check, so 7 proves all passed: "a b" stays one argument, \" inside quotes
// becomes a plain quote, and a trailing backslash outside quotes is kept.
TEST(ToolsProcess, ProgramPathsWithBlanksAndQuotedParameters) {
  TTestTempDir dir;
  std::filesystem::create_directory(dir.Path() / "my tools");
  const std::string program = dir.File("my tools/my tool.sh");
  TTestTempDir::WriteBytes(program,
                           "#!/bin/sh\n"
                           "[ \"$#\" = 3 ] || exit 1\n"
                           "[ \"$1\" = 'a b' ] || exit 2\n"
                           "[ \"$2\" = 'say \"hi\"' ] || exit 3\n"
                           "[ \"$3\" = 'C:\\dir\\' ] || exit 4\n"
                           "[ \"$(pwd -P)\" = \"$(cd '" + dir.File("my tools") + "' && pwd -P)\" ] || exit 5\n"
                           "exit 7\n");
  chmod(program.c_str(), 0755);
  uint32_t code = 0;
  EXPECT_TRUE(TvxTools::ExecAndWait(Utf8ToWide(program), u"\"a b\" \"say \\\"hi\\\"\" C:\\dir\\", 1, code,
                                    dir.WideFile("my tools")));
  EXPECT_EQ(code, 7u);
  // A working folder that does not exist makes the start fail.
  EXPECT_FALSE(TvxTools::ExecAndWait(Utf8ToWide(program), u"", 1, code, dir.WideFile("no such folder")));
}

TEST(ToolsProcess, TheMessageHookRunsWhileWaiting) {
  int calls = 0;
  // Counts the hook calls; the previous hook is put back at the end so other tests keep it.
  auto previous = vxApplication::SetMessageHook([&] { ++calls; });
  uint32_t code = 0;
  EXPECT_TRUE(TvxTools::ExecAndWait(u"/bin/sh", u"-c \"exit 0\"", 1, code, u""));
  EXPECT_GE(calls, 1);
  vxApplication::SetMessageHook(std::move(previous));
}

TEST(ToolsProcess, AWaitWithATimeOutEnds) {
  uint32_t code = 0;
  // After 100 ms the program is ended and the call still returns true.
  EXPECT_TRUE(TvxTools::ExecAndWait(u"sleep", u"30", 0, code, u"", 100));
  // 128 plus signal 9 (SIGKILL), as a shell reports a program a signal ended.
  EXPECT_EQ(code, 128u + 9u);
}

TEST(ToolsProcess, ExecProcessReturnsAtOnce) {
  TTestTempDir dir;
  const std::string fifo = dir.File("report");
  // A FIFO lets the test wait for the started program's output without sleeping.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(TvxTools::ExecProcess(u"/bin/sh -c \"echo started > '" + Utf8ToWide(fifo) + u"'\"", 1));
  EXPECT_EQ(ReadReport(fifo), "started\n");
  // The relative "report" resolves inside the given folder; canonical() matches pwd -P, which
  // resolves links.
  EXPECT_TRUE(TvxTools::ExecProcess(u"/bin/sh", u"-c \"pwd -P > report\"", 1, dir.WideFile("")));
  EXPECT_EQ(ReadReport(fifo), std::filesystem::canonical(dir.Path()).string() + "\n");
  EXPECT_FALSE(TvxTools::ExecProcess(u"/no/such/program", u"", 1, u""));
  EXPECT_FALSE(TvxTools::ExecProcess(u"\"/no/such/program\" x", 1));

  // Starts at 5 to show a failed start sets the handle to 0; after a start it holds the process
  // id.
  uintptr_t handle = 5;
  EXPECT_FALSE(TvxTools::ExecProcess(u"/no/such/program", u"", TvxTools::IDLE_PRIORITY_CLASS, 1, handle, u""));
  EXPECT_EQ(handle, 0u);
  ASSERT_TRUE(TvxTools::ExecProcess(u"sleep", u"30", TvxTools::IDLE_PRIORITY_CLASS, 1, handle, u""));
  const uint32_t pid = static_cast<uint32_t>(handle);
  EXPECT_TRUE(TvxTools::ProcessExists(pid));
  // The idle priority class shows up as nice value 19.
  EXPECT_EQ(getpriority(PRIO_PROCESS, pid), 19);
  EXPECT_TRUE(TvxTools::KillProcess(pid));
  // The kill is not awaited by KillProcess, so the test waits for the end before checking the
  // process is gone.
  EXPECT_TRUE(AwaitEnd(static_cast<pid_t>(pid)));
  EXPECT_FALSE(TvxTools::ProcessExists(pid));
}

TEST(ToolsProcess, ProcessesByName) {
  TTestTempDir dir;
  // The pid in the name keeps name lookups from matching a process of any other test run.
  const std::string name = "vxsleep-" + std::to_string(getpid());
  std::filesystem::copy_file("/bin/sleep", dir.Path() / name);
  vxProcess::TStartInfo info;
  info.Arguments = {dir.WideFile(name), u"30"};
  int error = 0;
  vxProcess::TChildProcess child = vxProcess::TChildProcess::Start(info, error);
  ASSERT_TRUE(child.Valid());
  const ustring wide = Utf8ToWide(name);
  const uint32_t pid = static_cast<uint32_t>(child.Pid());

  EXPECT_TRUE(TvxTools::ProcessExists(wide));
  // A lookup by name ignores the folder given and the letter case.
  EXPECT_TRUE(TvxTools::ProcessExists(u"/elsewhere/" + Utf8ToWide(std::string("VXSLEEP-") + std::to_string(getpid()))));
  EXPECT_TRUE(TvxTools::ProcessExists(pid, wide));
  EXPECT_FALSE(TvxTools::ProcessExists(pid, u"other"));
  // Process id 0 never counts as found, even with the right name.
  EXPECT_FALSE(TvxTools::ProcessExists(0u, wide));
  EXPECT_FALSE(TvxTools::ProcessExists(0u));
  EXPECT_FALSE(TvxTools::KillProcess(0u));
  EXPECT_FALSE(TvxTools::KillProcess(u"no-such-process-" + wide));

  EXPECT_TRUE(TvxTools::KillProcess(u"/any/folder/" + wide));
  uint32_t code = 0;
  // Waits in 1-second rounds until the child ends; 137 shows the kill by name sent SIGKILL.
  while (child.Wait(1000, code) == vxProcess::TChildProcess::wrTimeout) {
  }
  EXPECT_EQ(code, 128u + 9u);
  EXPECT_FALSE(TvxTools::ProcessExists(wide));
  EXPECT_FALSE(TvxTools::ProcessExists(pid));
}

TEST(ToolsProcess, ShellExecuteChecksAndOpens) {
  TTestTempDir dir;
  TFakeRunner runner;
  // Blank or empty text returns false before any command runs.
  EXPECT_FALSE(TvxTools::ShellExecute(u"  \t ", 5, false, true));
  EXPECT_FALSE(TvxTools::ShellExecute(u"", 5, true, true));
  EXPECT_TRUE(runner.Calls.empty());

  try {
    // With the third argument true, only http and https URLs are taken; others raise "invalid
    // url".
    TvxTools::ShellExecute(u"ftp://example.invalid/", 5, true, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"invalid url");
  }
  EXPECT_THROW(TvxTools::ShellExecute(u"www.example.invalid", 5, true, false), Exception);
  // Blanks around the URL are trimmed and the scheme matched without case, but the URL is passed
  // on as written.
  EXPECT_TRUE(TvxTools::ShellExecute(u" HTTPS://example.invalid/a ", 5, true, false));
  // With the fourth argument true, the text after the first blank is cut off as parameters.
  EXPECT_TRUE(TvxTools::ShellExecute(u"http://example.invalid/b dropped", 5, true, true));
  runner.Answer = false;
  // A failing opener command makes the call return false.
  EXPECT_FALSE(TvxTools::ShellExecute(u"https://example.invalid/c", 5, true, false));
  runner.Answer = true;

  // Documents and folders go to the opener, unknown names nowhere.
  TTestTempDir::WriteBytes(dir.File("readme.txt"), "text");
  EXPECT_TRUE(TvxTools::ShellExecute(dir.WideFile("readme.txt"), 1, false, false));
  // Opens the folder that holds the file, as the last expected call shows.
  EXPECT_TRUE(TvxTools::ShowFileInExplorer(dir.WideFile("readme.txt")));
  EXPECT_FALSE(TvxTools::ShellExecute(u"no-such-program readme.txt", 1, false, true));
  // With the fourth argument false, "sh -c exit" is one file name, which does not exist, so
  // nothing is opened.
  EXPECT_FALSE(TvxTools::ShellExecute(u"sh -c exit", 1, false, false));  // the whole text as the file
  const std::vector<std::vector<ustring>> expected = {
      {u"xdg-open", u"HTTPS://example.invalid/a"},
      {u"xdg-open", u"http://example.invalid/b"},
      {u"xdg-open", u"https://example.invalid/c"},
      {u"xdg-open", dir.WideFile("readme.txt")},
      {u"xdg-open", dir.WideFile("")},
  };
  EXPECT_EQ(runner.Calls, expected);

  // A program runs itself, with its parameters.
  const std::string fifo = dir.File("report");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A program with parameters runs itself; the unchanged count shows the opener got no call.
  EXPECT_TRUE(TvxTools::ShellExecute(u"sh -c \"echo opened > '" + Utf8ToWide(fifo) + u"'\"", 1, false, true));
  EXPECT_EQ(ReadReport(fifo), "opened\n");
  EXPECT_EQ(runner.Calls.size(), expected.size());
}

TEST(ToolsProcess, WhatThisPlatformLacks) { EXPECT_FALSE(TvxTools::InstallINF(u"/tmp/setup.inf", 0)); }

// The core links no window system: closing by a window title goes to the
// closer the desktop library registers (tested there on a real display).
TEST(ToolsProcess, ClosingByTitleGoesToTheRegisteredCloser) {
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"Untitled - Editor"));  // none registered
  // Static, so the closer lambda needs no capture.
  static ustring asked;
  TvxTools::SetApplicationCloser([](const ustring& Title) {
    asked = Title;
    return Title == u"open";
  });
  EXPECT_TRUE(TvxTools::RemoteCloseApplication(u"open"));
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"other"));
  // The closer was asked even though it answered false.
  EXPECT_EQ(asked, u"other");
  // A closer that throws gives false instead of the exception.
  TvxTools::SetApplicationCloser([](const ustring&) -> bool { throw Exception("no display"); });
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"open"));
  // Unregisters the closer so no later test sees it.
  TvxTools::SetApplicationCloser(nullptr);
  EXPECT_FALSE(TvxTools::RemoteCloseApplication(u"open"));
}

// The flags add up from halt 1, reboot 2, quick 4 and power-off 8; reboot wins over power-off, and
// log-off keeps only quick, e.g. quick power-off gives 4 + 1 + 8 = 13.
TEST(ToolsProcess, ShutDownFlagsAndCommands) {
  struct Case {
    bool Quick, Reboot, PowerOff, LogOff;
    uint32_t Flags;
    std::vector<ustring> Command;  // empty: a log-off
  } cases[] = {
      {false, false, false, false, 1, {u"systemctl", u"halt"}},
      {false, false, true, false, 9, {u"systemctl", u"poweroff"}},
      {false, true, false, false, 2, {u"systemctl", u"reboot"}},
      {false, true, true, false, 2, {u"systemctl", u"reboot"}},
      {true, false, false, false, 5, {u"systemctl", u"--check-inhibitors=no", u"halt"}},
      {true, false, true, false, 13, {u"systemctl", u"--check-inhibitors=no", u"poweroff"}},
      {true, true, false, false, 6, {u"systemctl", u"--check-inhibitors=no", u"reboot"}},
      {true, true, true, false, 6, {u"systemctl", u"--check-inhibitors=no", u"reboot"}},
      {false, false, false, true, 0, {}},
      {false, true, true, true, 0, {}},
      {true, false, false, true, 4, {}},
      {true, true, true, true, 4, {}},
  };
  // With a session id, a log-off ends that session ("c7").
  vxTest::TScopedEnv session("XDG_SESSION_ID", "c7");
  for (const Case& c : cases) {
    EXPECT_EQ(TvxTools::ShutDownFlags(c.Quick, c.Reboot, c.PowerOff, c.LogOff), c.Flags) << c.Flags;
    // A fresh runner each round, so Calls holds only this round's command.
    TFakeRunner runner;
    EXPECT_TRUE(TvxTools::SystemShutDown(c.Quick, c.Reboot, c.PowerOff, c.LogOff));
    ASSERT_EQ(runner.Calls.size(), 1u);
    const std::vector<ustring> command =
        c.Command.empty() ? std::vector<ustring>{u"loginctl", u"terminate-session", u"c7"} : c.Command;
    EXPECT_EQ(runner.Calls[0], command) << c.Flags;
  }
  // Without a session id, the log-off ends every session of the user, named by uid, and the
  // failing command gives false.
  vxTest::TScopedEnv noSession("XDG_SESSION_ID", std::nullopt);
  TFakeRunner runner;
  runner.Answer = false;
  EXPECT_FALSE(TvxTools::SystemShutDown(false, false, false, true));
  ASSERT_EQ(runner.Calls.size(), 1u);
  EXPECT_EQ(runner.Calls[0],
            (std::vector<ustring>{u"loginctl", u"terminate-user", Utf8ToWide(std::to_string(getuid()))}));
}

TEST(ToolsProcess, QuickDebugLog) {
  TTestTempDir dir;
  const ustring file = dir.WideFile("debug.log");
  // Each call appends one line: a bracketed time stamp, the value's text and CR LF; the ä is
  // written as the single byte 0xE4, not as UTF-8.
  EXPECT_TRUE(TvxTools::qdl(Variant(u"first \u00E4"), file));
  EXPECT_TRUE(TvxTools::qdl(Variant(int32_t{42}), file));
  const std::string text = TTestTempDir::ReadBytes(dir.File("debug.log"));
  const std::regex lines(
      "\\[\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d-\\d{3}\\] first \xE4\r\n"
      "\\[\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d-\\d{3}\\] 42\r\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
  // A missing folder is not made; the call fails.
  EXPECT_FALSE(TvxTools::qdl(Variant(u"x"), dir.WideFile("missing/debug.log")));

  // Without a file: qdl.log beside the program.
  char target[PATH_MAX];
  // readlink adds no terminating zero, so only n bytes of target are used.
  const ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
  ASSERT_GT(n, 0);
  const std::filesystem::path beside = std::filesystem::path(std::string(target, static_cast<size_t>(n))).parent_path() / "qdl.log";
  // Removed first so the file holds only this run's line.
  std::filesystem::remove(beside);
  EXPECT_TRUE(TvxTools::qdl(Variant(u"beside"), u""));
  EXPECT_TRUE(TTestTempDir::ReadBytes(beside.string()).ends_with("] beside\r\n"));
  std::filesystem::remove(beside);
}

// qdl appends as saves write: a FIFO without a reader fails at once
// (ENXIO), one whose reader takes nothing fails after the stall limit
// (ETIMEDOUT), and a reader that reads gets the line. In a child process
// that an alarm ends, should a call wait for ever.
TEST(ToolsProcess, QuickDebugLogIntoAFifoNeverWaitsForEver) {
  TTestTempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const vxTest::TChildOutput output = vxTest::RunInChildForText([&] {
    // If a qdl call blocks, SIGALRM ends the child after 20 seconds and the exit code check fails
    // instead of the test hanging.
    alarm(20);
    // Set inside the child, so the 200 ms limit applies to no other test.
    vxFileSystem::internal::SetInPlaceStallLimit(std::chrono::milliseconds(200));
    const ustring file = dir.WideFile("fifo");
    // With no reader, opening the FIFO for writing fails at once with ENXIO.
    std::string result = TvxTools::qdl(Variant(u"nobody"), file) ? "written" : errno == ENXIO ? "ENXIO" : "other";
    {
      // FillFifo fills the pipe so the next write stalls against a reader that takes nothing,
      // until the stall limit ends it.
      vxTest::TFifoReader stalled(fifo, /*TakeNothing=*/true);
      if (!vxTest::FillFifo(fifo)) return std::string("no filler");
      result += TvxTools::qdl(Variant(u"stalled"), file) ? " written" : errno == ETIMEDOUT ? " ETIMEDOUT" : " other";
    }
    vxTest::TFifoReader reader(fifo);
    result += TvxTools::qdl(Variant(u"read"), file) ? " written" : " failed";
    return result + (reader.Bytes().ends_with("] read\r\n") ? " delivered" : " lost");
  });
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "ENXIO ETIMEDOUT written delivered");
  // The FIFO is still a FIFO: qdl did not replace it with a regular file.
  EXPECT_EQ(vxTest::KindOf(fifo), 'p');
}

}  // namespace
