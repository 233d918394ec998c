// Programs and processes on POSIX and /proc, through the process layer.
#include "core/vxToolsProcess.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <vector>

#include "core/vxToolsEvo2.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxRuntime.h"
#include "platform/base/vxSystemInfo.h"
#include "platform/files/vxFileHandle.h"
#include "platform/files/vxFileSystem.h"
#include "platform/process/vxApplication.h"
#include "platform/process/vxCommandLine.h"
#include "platform/process/vxProcess.h"
#include "platform/time/vxDateUtils.h"

namespace TvxTools {
namespace {

// The step of each wait in ExecAndWait: the message hook runs at least this often, and a timeout
// is noticed up to one step late.
constexpr int kWaitStepMs = 50;

// Only Params is split; Filename is put in front as a single argument, so "my tool" with Params
// "-a -b" gives the arguments "my tool", "-a", "-b".
std::vector<ustring> Arguments(const ustring& Filename, const ustring& Params) {
  std::vector<ustring> arguments = vxCommandLine::SplitCommandLine(Params, false);
  arguments.insert(arguments.begin(), Filename);
  return arguments;
}

// The bits are tested in this order and the first hit wins, so a value holding several classes
// takes the earliest. For example, HIGH|IDLE (0x80|0x40) gives -10. A value with no known bit,
// such as 0 or CREATE_NEW_CONSOLE alone, gives nullopt, so no nice value is requested.
std::optional<int> NiceValueOf(uint32_t Priority) {
  if (Priority & REALTIME_PRIORITY_CLASS) return -20;
  if (Priority & HIGH_PRIORITY_CLASS) return -10;
  if (Priority & ABOVE_NORMAL_PRIORITY_CLASS) return -5;
  if (Priority & IDLE_PRIORITY_CLASS) return 19;
  if (Priority & BELOW_NORMAL_PRIORITY_CLASS) return 10;
  if (Priority & NORMAL_PRIORITY_CLASS) return 0;
  return std::nullopt;
}

// The executable-name rule: the file-name parts are equal, or the entry's
// whole name equals the wanted one (both already upper-cased).
bool NameMatches(const ustring& entryName, const ustring& wanted) {
  // The file-name test lets the entry "/USR/BIN/VIM" match a wanted "VIM".
  return vxFileSystem::ExtractFileName(entryName) == vxFileSystem::ExtractFileName(wanted) || entryName == wanted;
}

// Refuses 0 and anything above INT_MAX, so the cast to pid_t always yields a positive id;
// 0xFFFFFFFF would otherwise become -1.
bool ValidPid(uint32_t value) { return value > 0 && value <= static_cast<uint32_t>(INT_MAX); }

// Success means a positive pid. pid, when given, receives the raw result even on failure;
// ExecProcess turns that into 0.
bool StartDetached(std::vector<ustring> arguments, const ustring& workDirectory, std::optional<int> nice,
                   pid_t* pid = nullptr) {
  vxProcess::TStartInfo info;
  info.Arguments = std::move(arguments);
  info.WorkDirectory = workDirectory;
  info.NiceValue = nice;
  info.NewSession = true;
  int error = 0;
  const pid_t started = vxProcess::StartDetached(info, error);
  if (pid) *pid = started;
  return started > 0;
}

}  // namespace

// ---- Starting programs ----

bool ExecAndWait(const ustring& Filename, const ustring& Params, uint16_t /*WindowState*/, uint32_t& ExitCode,
                 const ustring& WorkDirectory, uint32_t Timeout) {
  // Cleared first so that a failed start leaves ExitCode at 0.
  ExitCode = 0;
  vxProcess::TStartInfo info;
  info.Arguments = Arguments(Filename, Params);
  info.WorkDirectory = WorkDirectory;
  info.NewSession = true;
  int error = 0;
  vxProcess::TChildProcess child = vxProcess::TChildProcess::Start(info, error);
  if (!child.Valid()) return false;
  // The steady clock keeps changes to the system time from shortening or lengthening the wait; the
  // deadline is consulted only when Timeout is not INFINITE.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timeout);
  for (;;) {
    // The hook runs before every wait step, the first one included.
    vxApplication::ProcessMessages();
    uint32_t code = 0;
    const auto state = child.Wait(kWaitStepMs, code);
    if (state == vxProcess::TChildProcess::wrEnded) {
      ExitCode = code;
      break;
    }
    if (state == vxProcess::TChildProcess::wrFailed) break;  // the wait itself failed
    if (Timeout != INFINITE && std::chrono::steady_clock::now() >= deadline) {
      child.Kill();
      // SIGKILL cannot be refused: the end comes at once.
      while (child.Wait(kWaitStepMs, code) == vxProcess::TChildProcess::wrTimeout) {
      }
      ExitCode = code;
      break;
    }
  }
  // True whenever the program started, even after a timeout or a failed wait; after a failed wait
  // ExitCode stays 0.
  return true;
}

bool ExecAndWait(const ustring& Filename, const ustring& Params, uint16_t WindowState, const ustring& WorkDirectory,
                 uint32_t Timeout) {
  uint32_t exitCode = 0;
  return ExecAndWait(Filename, Params, WindowState, exitCode, WorkDirectory, Timeout);
}

bool ExecProcess(const ustring& Filename, const ustring& Params, uint16_t /*WindowState*/,
                 const ustring& WorkDirectory) {
  return StartDetached(Arguments(Filename, Params), WorkDirectory, std::nullopt);
}

bool ExecProcess(const ustring& Filename, const ustring& Params, uint32_t Priority, uint16_t /*WindowState*/,
                 uintptr_t& ProcessHandle, const ustring& WorkDirectory) {
  pid_t pid = 0;
  const bool started = StartDetached(Arguments(Filename, Params), WorkDirectory, NiceValueOf(Priority), &pid);
  // The pid goes out as the handle, 0 on failure, which KillProcess(uint32_t) refuses.
  ProcessHandle = started ? static_cast<uintptr_t>(pid) : 0;
  return started;
}

bool ExecProcess(const ustring& CmdLine, uint16_t /*WindowState*/) {
  return StartDetached(vxCommandLine::SplitCommandLine(CmdLine, true), ustring(), std::nullopt);
}

// ---- The desktop ----

bool ShellExecute(const ustring& ShellCommand, uint16_t /*ShowCmd*/, bool IsUrl, bool Check) {
  const ustring command = vxRuntime::Trim(ShellCommand);
  if (command.empty()) return false;
  ustring file = command, params;
  if (Check) {
    // Without Check a command with blanks stays one file name, so "my file.txt" is opened as it
    // is; with Check it would be "my" with the parameters "file.txt".
    if (const size_t blank = command.find(u' '); blank != ustring::npos) {
      file = command.substr(0, blank);
      params = command.substr(blank + 1);
    }
  }
  if (IsUrl) {
    params.clear();
    const ustring lower = LowerStrW(file);
    if (lower.find(u"http://") == ustring::npos && lower.find(u"https://") == ustring::npos)
      throw Exception("invalid url");
    return vxProcess::RunCommand({u"xdg-open", file});
  }
  const ustring program = vxProcess::FindProgram(file);
  // A program that FindProgram finds wins over the desktop's opener and runs detached with the
  // parameters; for a URL, a file or a folder the parameters are dropped.
  if (!program.empty()) return StartDetached(Arguments(program, params), ustring(), std::nullopt);
  // "mailto:" has no "://", so it is recognised by its prefix.
  const bool isUrl = file.find(u"://") != ustring::npos || LowerStrW(file).starts_with(u"mailto:");
  if (isUrl || vxFileSystem::FileExists(file) || vxFileSystem::DirectoryExists(file))
    return vxProcess::RunCommand({u"xdg-open", file});
  return false;
}

bool ShowFileInExplorer(const ustring& FileName) {
  ustring folder = vxFileSystem::ExtractFilePath(FileName);
  // A bare name has no folder part, so its empty folder becomes ".", the current folder.
  if (folder.empty()) folder = u".";
  return vxProcess::RunCommand({u"xdg-open", folder});
}

bool InstallINF(const ustring& /*PathName*/, uintptr_t /*hParent*/) { return false; }

// ---- Processes ----

bool KillProcess(const ustring& ExeFileName) {
  try {
    // Here the wanted name is cut to its file name and upper-cased for a-z only, while
    // ProcessExists applies UpperStrW to the whole name.
    const ustring wanted = vxRuntime::AsciiUpper(vxFileSystem::ExtractFileName(ExeFileName));
    bool result = false;
    // The loop does not stop at the first match, so every matching process gets an attempt.
    for (const auto& entry : vxProcess::ProcessList())
      if (NameMatches(vxRuntime::AsciiUpper(entry.ExeName), wanted)) result = vxProcess::TerminateProcess(entry.Pid);
    return result;
  } catch (...) {
    // Any exception while listing or terminating counts as nothing killed.
    return false;
  }
}

bool KillProcess(uint32_t ProcessHandle) {
  return ValidPid(ProcessHandle) && vxProcess::TerminateProcess(static_cast<pid_t>(ProcessHandle));
}

bool ProcessExists(const ustring& ExeFileName) {
  try {
    const ustring wanted = UpperStrW(ExeFileName);
    for (const auto& entry : vxProcess::ProcessList())
      if (NameMatches(UpperStrW(entry.ExeName), wanted)) return true;
    return false;
  } catch (...) {
    return false;
  }
}

bool ProcessExists(uint32_t PID) { return ValidPid(PID) && vxProcess::ProcessRunning(static_cast<pid_t>(PID)); }

bool ProcessExists(uint32_t PID, const ustring& ExeFileName) {
  if (!ValidPid(PID)) return false;
  const ustring wanted = UpperStrW(ExeFileName);
  for (const auto& entry : vxProcess::ProcessList())
    if (entry.Pid == static_cast<pid_t>(PID)) return NameMatches(UpperStrW(entry.ExeName), wanted);
  return false;
}

namespace {
// Held atomically; RemoteCloseApplication loads it once per call, so a change made meanwhile takes
// effect on the next call.
std::atomic<TApplicationCloser> GApplicationCloser{nullptr};
}

void SetApplicationCloser(TApplicationCloser Closer) { GApplicationCloser.store(Closer); }

bool RemoteCloseApplication(const ustring& WindowCaption) {
  const TApplicationCloser closer = GApplicationCloser.load();
  try {
    return closer != nullptr && closer(WindowCaption);
  } catch (...) {
    return false;
  }
}

// ---- Shutting down ----

uint32_t ShutDownFlags(bool QuickShutDown, bool Reboot, bool PowerOff, bool LogOff) {
  // Worked: Reboot with PowerOff gives 2 (REBOOT only); PowerOff alone gives 9
  // (SHUTDOWN|POWEROFF). LogOff clears the three action bits but keeps FORCE, so LogOff with
  // QuickShutDown gives 4.
  uint32_t flags = 0;
  if (QuickShutDown) flags |= EWX_FORCE;
  flags |= Reboot ? EWX_REBOOT : EWX_SHUTDOWN;
  if (PowerOff && !Reboot) flags |= EWX_POWEROFF;
  if (LogOff) flags &= ~(EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF);
  return flags;
}

bool SystemShutDown(bool QuickShutDown, bool Reboot, bool PowerOff, bool LogOff) {
  try {
    const uint32_t flags = ShutDownFlags(QuickShutDown, Reboot, PowerOff, LogOff);
    std::vector<ustring> command;
    // No action bit left means a log-off, and FORCE plays no part on that branch.
    if ((flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) == 0) {
      const char* session = std::getenv("XDG_SESSION_ID");
      // An empty XDG_SESSION_ID counts as absent; then every session of the user is ended through
      // the numeric uid.
      if (session && *session)
        command = {u"loginctl", u"terminate-session", Utf8ToWide(session)};
      else
        command = {u"loginctl", u"terminate-user", Utf8ToWide(std::to_string(getuid()))};
    } else {
      command = {u"systemctl"};
      if (flags & EWX_FORCE) command.push_back(u"--check-inhibitors=no");
      // Reboot is tested before power-off, and halt is used when neither is set: flags of SHUTDOWN
      // alone (1) give "systemctl halt".
      command.push_back((flags & EWX_REBOOT) ? u"reboot" : (flags & EWX_POWEROFF) ? u"poweroff" : u"halt");
    }
    return vxProcess::RunCommand(command);
  } catch (...) {
    return false;
  }
}

// ---- Quick debug log ----

bool qdl(const Variant& Data, const ustring& OtherLogFile) {
  try {
    ustring file = OtherLogFile;
    if (file.empty()) {
      const ustring program = vxSystemInfo::ExecutablePath();
      // Without OtherLogFile the log goes beside the executable; when that path cannot be found
      // nothing is written.
      if (program.empty()) return false;
      file = vxFileSystem::ExtractFilePath(program) + u"qdl.log";
    }
    const std::string line = WideToAnsi(u"[" + vxRuntime::FormatDateTime(u"dd.mm.yyyy hh:nn:ss-zzz", vxRuntime::Now()) + u"] " +
                                        Data.AsString() + u"\r\n");
    // Appended as saves write: a FIFO without a reader or one that takes
    // nothing does not hold the caller.
    vxFileSystem::TFileHandle log = vxFileSystem::TFileHandle::OpenAppend(file, true);
    if (!log.Valid()) return false;
    // One write for a line: lines of two processes never interleave.
    const bool written = log.WriteAll(line.data(), line.size());
    // Release hands the descriptor over, so close runs here exactly once and its result counts: a
    // failing close makes the call false even after a full write.
    return close(log.Release()) == 0 && written;
  } catch (...) {
    return false;
  }
}

}  // namespace TvxTools
