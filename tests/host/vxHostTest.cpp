// vxhost end to end: the program run as a user runs it, against the export
// library and the real SMTP server, its exit status and its texts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/vxRunProgram.h"
#include "support/vxScopedEnv.h"
#include "support/vxTestTempDir.h"
#include "support/vxSmtpTestServer.h"
#include "support/vxXvfb.h"

namespace {

struct THostRun {
  int Status = -1;
  std::string Out, Err;
};

// Runs the binary named by the build's VX_HOST_PROGRAM with Args after it and waits at most 120
// seconds. It copies the exit status and both output streams into a THostRun. Every test in this
// file goes through here, so each call is a separate process. The tests set environment variables
// with TScopedEnv just before a call and expect that run to see them.
THostRun RunHost(const std::vector<std::string>& Args) {
  std::vector<std::string> all = {VX_HOST_PROGRAM};
  all.insert(all.end(), Args.begin(), Args.end());
  const vxTest::TProgramResult result = vxTest::RunProgram(all, std::chrono::seconds(120), true);
  return {result.ExitStatus, result.Output, result.Errors};
}

TEST(Host, HelpAndWrongCommandLines) {
  const THostRun help = RunHost({"--help"});
  EXPECT_EQ(help.Status, 0);
  // rfind(prefix, 0) == 0 is a starts-with test. Searching backwards from position 0 can only
  // match at position 0. The tests use it where a message may carry detail after the part they pin
  // down.
  EXPECT_EQ(help.Out.rfind("Usage: vxhost", 0), 0u);
  struct TCase {
    std::vector<std::string> Args;
    std::string Err;
  };
  // Texts ending in "\n" fix the whole message line; the rest are only prefixes. The --config case
  // names a file "x" that does not exist, yet the expected text is the clash with the setting
  // flags, not the unreadable file. The port case shows that 70000, outside 1 to 65535, is refused
  // as a command-line error.
  const TCase cases[] = {
      {{"--bogus"}, "vxhost: unknown option --bogus (see --help)\n"},
      {{"--server"}, "vxhost: --server needs a value\n"},
      {{"--password=x"}, "vxhost: --password is not taken"},
      {{"--config", "/nonexistent/config"}, "vxhost: cannot read the configuration file /nonexistent/config\n"},
      {{"/nonexistent/file.pdf"}, "vxhost: not a file: /nonexistent/file.pdf\n"},
      {{"--server", "h", "--port", "70000"}, "vxhost: --port needs a port number (1 to 65535): 70000\n"},
      {{"--config", "x", "--server", "h"}, "vxhost: --config and the setting flags"},
  };
  for (const TCase& c : cases) {
    const THostRun run = RunHost(c.Args);
    // Every malformed command line must end with status 2, while help above ends with 0. c.Args[0]
    // is streamed only to label a failing case.
    EXPECT_EQ(run.Status, 2) << c.Args[0];
    EXPECT_EQ(run.Err.rfind(c.Err, 0), 0u) << run.Err;
  }
}

// A refused FILE (missing, or a folder) after good ones: the copies already
// made of the good ones go with the hand-over folder.
TEST(Host, RefusedFileLeavesNoCopiesBehind) {
  // Two readable files, a folder and an empty temp folder are made side by side. Later checks can
  // then tell the user's files apart from anything vxhost leaves behind.
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("first.txt"), "first");
  TTestTempDir::WriteBytes(dir.File("second.txt"), "second");
  std::filesystem::create_directory(dir.File("folder"));
  std::filesystem::create_directory(dir.File("temp"));
  vxTest::TScopedEnv tmpdir("TMPDIR", dir.File("temp"));
  // Each refused path comes last, after the two good files. vxhost may therefore already have
  // copied those before it meets the bad one, which is the case this test covers.
  for (const std::string& refused : {dir.File("missing.pdf"), dir.File("folder")}) {
    const THostRun run = RunHost({"--server", "127.0.0.1", dir.File("first.txt"), dir.File("second.txt"), refused});
    EXPECT_EQ(run.Status, 2) << refused;
    EXPECT_EQ(run.Err, "vxhost: not a file: " + refused + "\n");
    // The temp folder must be empty again after each refusal. Copies left from the first two files
    // would make it non-empty.
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("temp"))) << refused;
  }
  // The user's original file keeps its content, so the clean-up after the refusal touched only the
  // copies.
  EXPECT_EQ(TTestTempDir::ReadBytes(dir.File("first.txt")), "first");
}

// A full export against a local test SMTP server, with every setting given on the command line and
// two attachments.
TEST(Host, ExportsADocumentAndKeepsTheUsersFiles) {
  TSmtpTestServer server;
  TTestTempDir dir;
  TTestTempDir::WriteBytes(dir.File("invoice.txt"), "invoice");
  TTestTempDir::WriteBytes(dir.File("items.csv"), "a;b");
  const THostRun run = RunHost({"--server", "127.0.0.1", "--port", std::to_string(server.Port()), "--sender",
                                "exports@example.com", "--recipients", "to@example.com,cc@example.com", "--subject",
                                "Invoice %NR", "--zip", "--field", "NR=4711", "--field", "BODY=see attached",
                                dir.File("invoice.txt"), dir.File("items.csv")});
  // ASSERT stops the test here, because the server checks below mean nothing if the export itself
  // failed.
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "exported\n");
  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].MailFrom, "exports@example.com");
  // The comma-separated --recipients value becomes two envelope recipients, in the order given.
  EXPECT_EQ(messages[0].RcptTo, (std::vector<std::string>{"to@example.com", "cc@example.com"}));
  // "Invoice %NR" combined with --field NR=4711 must arrive as "Invoice 4711". The trailing CRLF
  // pins it as a whole header line.
  EXPECT_NE(messages[0].Content.find("Subject: Invoice 4711\r\n"), std::string::npos);
  // With --zip the message must mention a .zip name somewhere. Only its presence is checked, not
  // where it appears.
  EXPECT_NE(messages[0].Content.find(".zip"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.File("invoice.txt")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("items.csv")));
}

TEST(Host, ConfigFileAndShowConfig) {
  TSmtpTestServer server;
  TTestTempDir dir;
  // The configuration is one line of bracketed KEY=value entries inside <CONFIG>. The port comes
  // from the running test server.
  const std::string config = "<CONFIG><SMTPSERVER=127.0.0.1><SMTPPORT=" + std::to_string(server.Port()) +
                             "><FROMADDRESS=f@example.com><RECIPIENT=to@example.com><SUBJECT=from the file></CONFIG>";
  TTestTempDir::WriteBytes(dir.File("config"), config + "\n");
  const THostRun run = RunHost({"--config", dir.File("config"), "--show-config"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // With --show-config the configuration string is printed first, then "exported". The file's own
  // trailing newline does not add a blank line between them.
  EXPECT_EQ(run.Out, config + "\nexported\n");
  ASSERT_EQ(server.Messages().size(), 1u);
  EXPECT_NE(server.Messages()[0].Content.find("Subject: from the file\r\n"), std::string::npos);
}

TEST(Host, PasswordFromTheEnvironmentOrAFile) {
  // The server demands login clerk with a password that contains a space. It accepts that login
  // without TLS.
  TSmtpTestServer server(TSmtpTestServer::TOptions().Auth("clerk", "pa ss").AuthWithoutTls());
  TTestTempDir dir;
  // The failed export keeps its mail in the user's data folder.
  vxTest::TScopedEnv data("XDG_DATA_HOME", dir.File("data"));
  // None of these arguments carries a password. The two successful runs below must therefore get
  // it from VXHOST_PASSWORD or from --password-file.
  const std::vector<std::string> args = {"--server", "127.0.0.1", "--port", std::to_string(server.Port()),
                                         "--recipients", "to@example.com", "--login", "clerk"};
  {
    vxTest::TScopedEnv password("VXHOST_PASSWORD", "pa ss");
    const THostRun run = RunHost(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
  }
  {
    // std::nullopt unsets VXHOST_PASSWORD for this block. The password file is then the only
    // source, and the last run has none at all.
    vxTest::TScopedEnv password("VXHOST_PASSWORD", std::nullopt);
    // The file holds the password followed by a newline. The successful login proves that the line
    // end is not taken as part of the password.
    TTestTempDir::WriteBytes(dir.File("password"), "pa ss\n");
    std::vector<std::string> withFile = args;
    withFile.insert(withFile.end(), {"--password-file", dir.File("password")});
    const THostRun run = RunHost(withFile);
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Without the password the login fails, and the text says why.
    const THostRun without = RunHost(args);
    // A failed send ends with status 1, unlike the 2 given for command-line errors.
    EXPECT_EQ(without.Status, 1);
    EXPECT_EQ(without.Err.rfind("vxhost: command 600 failed (-1): send mail exception (send mail exception (", 0), 0u)
        << without.Err;
  }
  // Only the two successful runs delivered a message. The failed login added none.
  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 2u);
  // messages[0] comes from the environment run and messages[1] from the file run; both logged in
  // as clerk.
  EXPECT_EQ(messages[0].Login, "clerk");
  EXPECT_EQ(messages[1].Login, "clerk");
}

// What the README says to do with a failed mail: it is kept in the user's
// data folder, and vxhost sends it again with the relay.
TEST(Host, FailedMailIsKeptAndSentAgainWithTheRelay) {
  TTestTempDir dir;
  // The data folder, where a failed mail is kept, is redirected into the test's own temporary
  // folder.
  vxTest::TScopedEnv data("XDG_DATA_HOME", dir.File("data"));
  TTestTempDir::WriteBytes(dir.File("invoice.txt"), "invoice");
  // A port where nothing listens: taken from a server that is gone again.
  std::string closedPort;
  {
    const TSmtpTestServer gone;
    closedPort = std::to_string(gone.Port());
  }
  // These are the document's own arguments. The failing run and its server arguments are built by
  // putting them in front.
  const std::vector<std::string> document = {"--sender", "exports@example.com", "--recipients", "to@example.com",
                                             "--subject", "kept", dir.File("invoice.txt")};
  std::vector<std::string> failing = {"--server", "127.0.0.1", "--port", closedPort};
  failing.insert(failing.end(), document.begin(), document.end());
  const THostRun failed = RunHost(failing);
  EXPECT_EQ(failed.Status, 1);
  EXPECT_EQ(failed.Err.rfind("vxhost: command 600 failed (-1): send mail exception (send mail exception (", 0), 0u)
      << failed.Err;
  // The kept mail is looked for in this exact subfolder of the data folder. The path is matched
  // literally, character for character.
  const std::filesystem::path folder =
      std::filesystem::path(dir.File("data")) / "varlo/plugins/work/libvxsmtpexport-000~~~/Win64/failed-mails";
  std::vector<std::string> kept;
  // If the folder was never made, kept stays empty and the ASSERT below fails. directory_iterator
  // never gets the chance to throw on a missing path.
  if (std::filesystem::is_directory(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder)) kept.push_back(e.path().string());
  ASSERT_EQ(kept.size(), 1u);

  TSmtpTestServer server;
  // Only --send-eml and the kept file are given, with no sender, recipients or subject. Everything
  // else must come from the stored mail.
  const THostRun resent = RunHost({"--server", "127.0.0.1", "--port", std::to_string(server.Port()), "--send-eml",
                                   kept[0]});
  ASSERT_EQ(resent.Status, 0) << resent.Err;
  const auto messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  // The server receives the kept file byte for byte. Its recipient and subject therefore come from
  // the stored mail, not from the resend command.
  EXPECT_EQ(messages[0].Content, TTestTempDir::ReadBytes(kept[0]));
  EXPECT_EQ(messages[0].RcptTo, std::vector<std::string>{"to@example.com"});
  EXPECT_NE(messages[0].Content.find("Subject: kept\r\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(kept[0]));  // vxhost hands the library a copy
  EXPECT_TRUE(std::filesystem::exists(dir.File("invoice.txt")));
}

// Only query flags are given. The version text, the temp path and the configuration string are
// printed, and the run exits 0 without exporting.
TEST(Host, QuestionsAloneExportNothing) {
  TTestTempDir dir;
  // The registry points at a path inside the test folder and VARLOSYS is unset. The configuration
  // printed is then the empty string the last check expects.
  vxTest::TScopedEnv registry("VARLO_REGISTRY", dir.File("registry"));
  vxTest::TScopedEnv system("VARLOSYS", std::nullopt);
  std::filesystem::create_directory(dir.File("temp"));
  // TMPDIR is given with a trailing slash. The expected output repeats that slash, so the path is
  // printed as given.
  vxTest::TScopedEnv tmpdir("TMPDIR", dir.File("temp") + "/");
  const THostRun run = RunHost({"--version-text", "--temp-path", "--show-config"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The first line holds the version text. It is only checked for " release ", and the rest is
  // compared exactly.
  const size_t first = run.Out.find('\n');
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(run.Out.find(" release "), std::string::npos) << run.Out;
  // The temporary folder, then the (empty) configuration string; no "exported".
  EXPECT_EQ(run.Out.substr(first + 1), dir.File("temp") + "/\n\n");
}

// Where the toolkit cannot start (no display, a name X clients refuse, a
// screen the display lacks, a platform not installed), the dialog fails
// with its text and the host ends as after any failed command.
TEST(Host, ConfigureWithoutDisplayFailsWithItsText) {
  TTestTempDir dir;
  // A 320 by 240, 24-bit virtual X server gives the cases a display that really exists. Without
  // one the test is skipped with the reason.
  vxTest::TXvfbServer server(320, 240, 24);
  if (!server.Running()) GTEST_SKIP() << "no virtual X server: " << server.Failure();
  // Display() starts with one leading character before the display number. substr(1) keeps the
  // number so the DISPLAY variants below can be composed from it.
  const std::string n = server.Display().substr(1);
  vxTest::TScopedEnv registry("VARLO_REGISTRY", dir.File("registry"));
  // Both Wayland hints are unset. Only DISPLAY and QT_QPA_PLATFORM then vary between the cases.
  vxTest::TScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  vxTest::TScopedEnv session("XDG_SESSION_TYPE", std::nullopt);
  struct TCase {
    std::optional<std::string> QtPlatform, Display;
    std::string Reason;
  };
  // The cases are: nothing set; two DISPLAY values with a prefix before the colon; screen .1 of
  // the real display; and an unknown platform plugin with a working DISPLAY.
  const TCase cases[] = {
      {std::nullopt, std::nullopt, "no display: none of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set"},
      {std::nullopt, "foo/:" + n, "the display 'foo/:" + n + "' cannot be opened"},
      {std::nullopt, "tcp/:" + n, "the display 'tcp/:" + n + "' cannot be opened"},
      {std::nullopt, ":" + n + ".1", "the display ':" + n + ".1' has no such screen"},
      {"nosuchplatform", ":" + n, "the toolkit's platform plugin \"nosuchplatform\" is not installed"},
  };
  for (const TCase& c : cases) {
    // The trace labels failures with the platform and the display, writing "(unset)" where a value
    // is std::nullopt.
    SCOPED_TRACE(c.QtPlatform.value_or("(unset)") + " " + c.Display.value_or("(unset)"));
    // These two objects are rebuilt on each pass. std::nullopt unsets a variable, and each value
    // holds only for this case's run.
    vxTest::TScopedEnv platform("QT_QPA_PLATFORM", c.QtPlatform);
    vxTest::TScopedEnv x("DISPLAY", c.Display);
    const THostRun run = RunHost({"--server", "relay1", "--configure"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    // Every case gives status 1, empty standard output and the same wrapper text. Only the reason
    // at its end differs.
    EXPECT_EQ(run.Err,
              "vxhost: command 800 failed (-1): unexpected process exception (the configuration dialog cannot be "
              "shown: " + c.Reason + ")\n");
  }
}

TEST(Host, FailedStartupIsReported) {
  // VX_EXPORT_LIBRARY_STARTFAIL is a library supplied by the build whose start-up fails. The host
  // reports that failure like any failed command, with status 1.
  const THostRun run = RunHost({"--library", VX_EXPORT_LIBRARY_STARTFAIL, "--field", "A=1"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "vxhost: command 100 failed (-1): unexpected process exception (injected start-up failure)\n");
  const THostRun missing = RunHost({"--library", "/nonexistent/lib.so"});
  EXPECT_EQ(missing.Status, 1);
  // A library that cannot be loaded also ends with status 1. Only the prefix is checked, because
  // the loader's own detail follows it.
  EXPECT_EQ(missing.Err.rfind("vxhost: cannot load the export library: ", 0), 0u);
}

}  // namespace
