// The services and hosts files read and written as text files, and the
// system's services through the service manager's command-line program.
#include "core/vxToolsServices.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/vxStringsPad.h"
#include "core/vxToolsEvo2.h"
#include "core/vxToolsProcess.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxRuntime.h"
#include "platform/files/vxFileHandle.h"
#include "platform/files/vxStream.h"
#include "platform/lists/vxFileText.h"
#include "platform/net/vxHostName.h"
#include "platform/process/vxCommandLine.h"
#include "platform/process/vxProcessOutput.h"
#include "platform/process/vxServiceManager.h"
#include "platform/text/vxNumberText.h"

namespace TvxTools {
namespace {

// ---- Settings shared by every thread ----

struct TSettings {
  // Guards every field below; Exchange and Read take it for each access, so a setter on one thread
  // and a reader on another never see a half-written value.
  std::mutex Lock;
  ustring ServicesFile = kServicesFile;
  ustring HostsFile = kHostsFile;
  // An empty runner makes RunServiceCommand fall back to DefaultRunner.
  TServiceCommandRunner Runner;
  // An empty wait makes PollPause sleep the thread instead.
  TServicePollWait Wait;
};

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
TSettings& Settings() {
  static TSettings settings;
  return settings;
}

// Moves the new value into the slot under the lock and hands back the old one, which is what each
// setter returns.
template <class T>
T Exchange(T& slot, T value) {
  std::lock_guard guard(Settings().Lock);
  T previous = std::move(slot);
  slot = std::move(value);
  return previous;
}

// Returns a copy taken under the lock, so callers use the value after the lock is released.
template <class T>
T Read(const T& slot) {
  std::lock_guard guard(Settings().Lock);
  return slot;
}

// ---- Text files ----

[[noreturn]] void RaiseInOutError(int error) {
  // Maps an errno value to an EInOutError whose message groups related codes: ENOTDIR also reads
  // as "File not found", EPERM as access denied.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      throw EInOutError("File not found", error);
    case EACCES:
    case EPERM:
      throw EInOutError("File access denied", error);
    default:
      throw EInOutError("I/O error " + std::to_string(error), error);
  }
}

// Every byte of an open file from its start; False (errno) on a read error.
bool ReadAll(const vxFileSystem::TFileHandle& file, std::string& bytes) {
  bytes.clear();
  // Seeking first makes the result independent of where the handle was left, so a handle reused
  // for writing still reads from byte 0.
  if (file.Seek(0, SEEK_SET) < 0) return false;
  char piece[16384];
  for (;;) {
    const ssize_t n = file.Read(piece, sizeof piece);
    if (n < 0) return false;
    bytes.append(piece, static_cast<size_t>(n));
    // A read shorter than the buffer, including 0 at end of file, ends the loop; a file of exactly
    // 16384 bytes takes a second read that returns 0.
    if (static_cast<size_t>(n) < sizeof piece) return true;
  }
}

// The bytes of a text file that is read; EInOutError when it cannot be.
std::string ReadTextFile(const ustring& fileName) {
  const auto file = vxFileSystem::TFileHandle::Open(fileName, fmOpenRead | fmShareDenyNone);
  // errno still holds the cause left by the failed open, so the message reflects it.
  if (!file.Valid()) RaiseInOutError(errno);
  std::string bytes;
  if (!ReadAll(file, bytes)) RaiseInOutError(errno);
  return bytes;
}

// One line of a text, its end left out (Break) or kept apart.
struct TLine {
  ustring Text;
  ustring Break;  // CR LF, CR, LF, or empty for a last line without one
};

// Example: "a\r\nb\rc" gives {a, CR LF}, {b, CR}, {c, empty}; "\n\n" gives two lines with empty
// Text; an empty text gives no lines, and a text ending in a break gets no empty line after it.
std::vector<TLine> SplitLines(std::u16string_view text) {
  std::vector<TLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    TLine line{ustring(text.substr(start, end - start)), {}};
    if (end < text.size()) {
      // CR followed by LF is one two-character break; a CR at the very end, or before any other
      // character, stands alone.
      const size_t length = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1;
      line.Break = text.substr(end, length);
      end += length;
    }
    lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

// The line end a text uses: that of its first line that has one, LF when
// none has.
template <class Ch>
std::basic_string<Ch> LineBreakOf(std::basic_string_view<Ch> text) {
  // Only the first break found decides: "x\ny\r\n" gives LF.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == Ch('\r')) {
      if (i + 1 < text.size() && text[i + 1] == Ch('\n')) return {Ch('\r'), Ch('\n')};
      return {Ch('\r')};
    }
    if (text[i] == Ch('\n')) return {Ch('\n')};
  }
  return {Ch('\n')};
}

bool IsFieldSeparator(char16_t c) { return c == u' ' || c == u'\t'; }

// The first field of a line: after leading blanks and tabs, up to the next
// blank or tab.
ustring FirstField(std::u16string_view line) {
  // A line of only blanks and tabs gives an empty field.
  size_t start = 0;
  while (start < line.size() && IsFieldSeparator(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !IsFieldSeparator(line[end])) ++end;
  return ustring(line.substr(start, end - start));
}

// a-z upper-cased, nothing else.
ustring AsciiUpper(ustring text) {
  // Letters outside a-z stay as they are, unlike UpperStrW used for the other comparisons.
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

bool HoldsLineBreak(const ustring& text) {
  return text.find_first_of(u"\r\n") != ustring::npos;
}

// ---- The encoding of a file's text ----

enum class TEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

// The three marks share no leading bytes, so the order of the tests does not change the result.
TEncoding EncodingOf(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return TEncoding::Utf8;
  if (bytes.starts_with(kUtf16LEMark)) return TEncoding::Utf16LE;
  if (bytes.starts_with(kUtf16BEMark)) return TEncoding::Utf16BE;
  return TEncoding::Ansi;
}

// The text in the encoding, mark included; False when the encoding cannot
// hold every character of it.
bool Encode(const ustring& text, TEncoding encoding, std::string& bytes) {
  // Each case fills bytes with the mark first, then the text.
  switch (encoding) {
    case TEncoding::Ansi:
      bytes = WideToAnsi(text);
      // A character the code page lacks does not survive the round trip, so inequality means the
      // encoding cannot hold the text.
      return AnsiToWide(bytes) == text;
    case TEncoding::Utf8:
      // A lone surrogate has no UTF-8 form, so such text is refused.
      if (FindLoneSurrogate(text) != ustring::npos) return false;
      bytes = std::string(kUtf8Mark) + WideToUtf8(text);
      return true;
    case TEncoding::Utf16LE:
      bytes = std::string(kUtf16LEMark) + WideToUtf16LE(text);
      return true;
    case TEncoding::Utf16BE: {
      std::string little = WideToUtf16LE(text);
      // Swapping each byte pair turns the little-endian units into big-endian ones.
      for (size_t i = 0; i + 1 < little.size(); i += 2) std::swap(little[i], little[i + 1]);
      bytes = std::string(kUtf16BEMark) + little;
      return true;
    }
  }
  return false;
}

// ---- Service manager ----

constexpr int kQueryTimeoutMs = 10000;
// A start or stop job of the service manager ends within its own time-outs
// (90 s by default); this bound is only the last resort.
constexpr uint32_t kCommandTimeoutMs = 120000;
// With kPollPauseMs, at most 120 × 500 ms = 60 s of pauses follow one command.
constexpr int kPollRounds = 120;
constexpr uint32_t kPollPauseMs = 500;

// Without output the command runs through ExecAndWait with the long command bound; with output the
// parameters are split into arguments, the program is put first, and the run is bounded by the 10
// s query time-out.
bool DefaultRunner(const ustring& program, const ustring& params, uint32_t& exitCode, std::string* output) {
  if (!output) return ExecAndWait(program, params, 0, exitCode, ustring(), kCommandTimeoutMs);
  vxProcess::TStartInfo info;
  info.Arguments = vxCommandLine::SplitCommandLine(params, false);
  info.Arguments.insert(info.Arguments.begin(), program);
  return vxProcess::RunAndRead(info, kQueryTimeoutMs, exitCode, *output);
}

bool RunServiceCommand(const ustring& params, uint32_t& exitCode, std::string* output) {
  // The runner is copied under the lock and called after it is released, so a runner that calls
  // SetServiceCommandRunner does not wait on the lock it would otherwise hold.
  const TServiceCommandRunner runner = Read(Settings().Runner);
  const ustring program = vxServiceManager::kProgram;
  return runner ? runner(program, params, exitCode, output) : DefaultRunner(program, params, exitCode, output);
}

void PollPause() {
  const TServicePollWait wait = Read(Settings().Wait);
  if (wait)
    wait(kPollPauseMs);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollPauseMs));
}

// Runs the stop or start command and reads the state until it settles.
bool ChangeService(const ustring& service, bool start) {
  // State 0 (other machine, bad name, unknown service) means nothing is run.
  if (GetServiceStatus(ustring(), service) == 0) return false;
  uint32_t exitCode = 0;
  // The command's result and exit code are not looked at; only the polled state decides the
  // outcome.
  RunServiceCommand(start ? vxServiceManager::StartParams(service) : vxServiceManager::StopParams(service), exitCode,
                    nullptr);
  const uint32_t wanted = start ? vxServiceManager::SERVICE_RUNNING : vxServiceManager::SERVICE_STOPPED;
  uint32_t state = 0;
  for (int round = 0; round < kPollRounds; ++round) {
    state = GetServiceStatus(ustring(), service);
    // A start pauses after every read, also while the service is still
    // stopped, so the rounds never spin.
    if (start || state != vxServiceManager::SERVICE_STOPPED) PollPause();
    // Trace for a stop: a first read of 1 gives no pause and ends the loop at once; for a start, a
    // read of 4 still pauses once before the break.
    if (state == 0 || state == wanted) break;
  }
  // After 120 rounds without settling this is False, whatever state was last read.
  return state == wanted;
}

}  // namespace

// ---- The files ----

ustring ServicesFileName() { return Read(Settings().ServicesFile); }
// An empty name puts back the system's file rather than storing an empty path.
ustring SetServicesFileName(const ustring& FileName) {
  return Exchange(Settings().ServicesFile, FileName.empty() ? ustring(kServicesFile) : FileName);
}
ustring HostsFileName() { return Read(Settings().HostsFile); }
ustring SetHostsFileName(const ustring& FileName) {
  return Exchange(Settings().HostsFile, FileName.empty() ? ustring(kHostsFile) : FileName);
}

// ---- Services file ----

int32_t ServicesPortOfText(std::string_view Bytes, const ustring& Typ) {
  // Tabs become blanks before trimming, so the name is the text before the first blank; comparing
  // ASCII-upper-cased names keeps their lengths equal.
  const ustring wanted = AsciiUpper(Typ);
  for (TLine& line : SplitLines(AnsiToWide(Bytes))) {
    for (char16_t& c : line.Text)
      if (c == u'\t') c = u' ';
    const ustring text = vxRuntime::Trim(line.Text);
    if (text.empty()) continue;  // an empty line is no entry
    if (AsciiUpper(text.substr(0, text.find(u' '))) != wanted) continue;
    // Skips Typ.size() characters, the length of the matched name. Example: "http  80/tcp" with
    // Typ "HTTP" leaves "80/tcp", port "80", result 80; "http /tcp" gives an empty port and so 0.
    const ustring rest = vxRuntime::Trim(text.substr(std::min(Typ.size(), text.size())));
    ustring port = rest.substr(0, rest.find(u'/'));
    if (port.empty()) return 0;
    std::erase(port, u'%');
    int32_t value = 0;
    // Any port text that is still not an integer after removing "%" gives -1.
    return vxRuntime::TryStrToInt(port, value) ? value : -1;
  }
  return -1;
}

int32_t GetServicesPort(const ustring& Typ) { return ServicesPortOfText(ReadTextFile(ServicesFileName()), Typ); }

// Example: Name "ftp" becomes "ftp" followed by 15 blanks, then Port, "/", ConnectionType padded
// to 27, "#" and Comment.
ustring ServiceLine(const ustring& Name, const ustring& Port, const ustring& ConnectionType, const ustring& Comment) {
  return TvxStrings::FillBlankBack(Name, 18) + Port + u"/" + TvxStrings::FillBlankBack(ConnectionType, 27) + u"#" +
         Comment;
}

// A replaced line keeps its own Break, so the file's line ends stay as they were; empty lines are
// never compared.
ustring ServicesTextWithEntry(const ustring& Text, const ustring& Name, const ustring& Line, const ustring& LineBreak) {
  std::vector<TLine> lines = SplitLines(Text);
  const ustring key = UpperStrW(Name);
  bool replaced = false;
  for (TLine& line : lines) {
    if (line.Text.empty()) continue;
    if (vxRuntime::Trim(UpperStrW(FirstField(line.Text))) == key) {
      line.Text = Line;
      replaced = true;
      break;
    }
  }
  if (!replaced) {
    // A last line without a break gets LineBreak so the appended entry starts on its own line; an
    // empty text gives just Line and LineBreak.
    if (!lines.empty() && lines.back().Break.empty()) lines.back().Break = LineBreak;
    lines.push_back({Line, LineBreak});
  }
  ustring result;
  for (const TLine& line : lines) result += line.Text + line.Break;
  return result;
}

bool SetServiceSettings(const ustring& Name, const ustring& Port, const ustring& ConnectionType,
                        const ustring& Comment) {
  try {
    // A break inside a field would split the entry into several lines, so such input is refused
    // before the file is read.
    if (HoldsLineBreak(Name) || HoldsLineBreak(Port) || HoldsLineBreak(ConnectionType) || HoldsLineBreak(Comment))
      return false;
    const ustring fileName = ServicesFileName();
    const std::string bytes = ReadTextFile(fileName);
    // The encoding comes from the raw bytes, while the line end comes from the decoded text below.
    const TEncoding encoding = EncodingOf(bytes);
    const ustring text = vxFileText::DecodeFileText(bytes);
    const ustring line = ServiceLine(Name, Port, ConnectionType, Comment);
    std::string result;
    // When the text cannot be encoded the file is left untouched.
    if (!Encode(ServicesTextWithEntry(text, Name, line, LineBreakOf<char16_t>(text)), encoding, result)) return false;
    return vxFileSystem::ReplaceFileContent(fileName, result);
  } catch (...) {
    return false;
  }
}

// ---- Hosts file ----

bool HostAddressOfText(std::string_view Bytes, const ustring& Host, ustring& Address) {
  // An empty Host would be found in every line, hence the early False.
  if (Host.empty()) return false;
  const ustring wanted = UpperStrW(Host);
  for (const TLine& line : SplitLines(AnsiToWide(Bytes))) {
    // Only a "#" in the very first column marks a comment; Host is then searched anywhere in the
    // line, not only in its names.
    if (line.Text.empty() || line.Text[0] == u'#') continue;
    if (UpperStrW(line.Text).find(wanted) == ustring::npos) continue;
    Address = vxRuntime::Trim(FirstField(line.Text));
    return true;
  }
  return false;
}

bool GetHostSettings(const ustring& Host, ustring& Address) {
  return HostAddressOfText(ReadTextFile(HostsFileName()), Host, Address);
}

bool SetHostSettings(const ustring& Address, const ustring& Host) {
  try {
    if (HoldsLineBreak(Address) || HoldsLineBreak(Host)) return false;
    // The same code-page round trip as Encode refuses characters the code page lacks before the
    // file is opened.
    const ustring entry = Address + u"  " + Host;
    const std::string entryBytes = WideToAnsi(entry);
    if (AnsiToWide(entryBytes) != entry) return false;
    // fmShareDenyWrite keeps other writers out between the read and the append.
    const auto file = vxFileSystem::TFileHandle::Open(HostsFileName(), fmOpenReadWrite | fmShareDenyWrite);
    if (!file.Valid()) return false;
    std::string bytes;
    if (!ReadAll(file, bytes)) return false;
    const std::string lineBreak = LineBreakOf<char>(bytes);
    std::string addition;
    // A file whose last byte is no line end gets one first; an empty file gets none.
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') addition = lineBreak;
    addition += entryBytes + lineBreak;
    // The end position is the old size, kept so a failed append can be cut back.
    const int64_t size = file.Seek(0, SEEK_END);
    if (size < 0) return false;
    if (file.WriteAll(addition.data(), addition.size()) && file.Flush()) return true;
    // Runs when either the write or the flush fails.
    file.Truncate(size);  // no half line is left behind
    return false;
  } catch (...) {
    return false;
  }
}

// ---- Services ----

namespace {

// A fully qualified name has a dot and a letter (no top-level domain is all
// digits) and never a colon: other names, addresses among them, need not
// wait for the resolver.
bool LooksLikeDomainName(const ustring& Name) {
  const bool letter = std::any_of(Name.begin(), Name.end(), [](char16_t c) { return vxRuntime::IsAsciiLetter(c); });
  return letter && Name.find(u'.') != ustring::npos && Name.find(u':') == ustring::npos;
}

}  // namespace

bool NamesThisComputer(const ustring& Machine) {
  if (Machine.empty()) return true;
  const ustring wanted = UpperStrW(Machine);
  // Each candidate is read as UTF-8 and upper-cased like Machine; an empty candidate, such as an
  // empty host name, never matches.
  const auto matches = [&wanted](const std::string& Name) {
    return !Name.empty() && UpperStrW(Utf8ToWide(Name)) == wanted;
  };
  for (const char* name : {".", "localhost", "127.0.0.1", "::1"})
    if (matches(name)) return true;
  const std::string host = vxHostName::HostName();
  // When the host name has no dot, find gives npos and the substring is the whole name.
  if (matches(host) || matches(host.substr(0, host.find('.')))) return true;
  // The resolver is asked last, only when every cheaper comparison failed.
  return LooksLikeDomainName(wanted) && matches(vxHostName::FullyQualifiedHostName());
}

uint32_t GetServiceStatus(const ustring& Machine, const ustring& Service) {
  try {
    if (!NamesThisComputer(Machine) || !vxServiceManager::ValidUnitName(Service)) return 0;
    std::string output;
    uint32_t exitCode = 0;
    // A failed run or a nonzero exit, as for an unknown service, gives 0.
    if (!RunServiceCommand(vxServiceManager::QueryParams(Service), exitCode, &output) || exitCode != 0) return 0;
    return vxServiceManager::StateFromQueryOutput(output);
  } catch (...) {
    return 0;
  }
}

bool StopService(const ustring& Service) {
  try {
    // Any exception from ChangeService, including one from a runner, becomes False.
    return ChangeService(Service, false);
  } catch (...) {
    return false;
  }
}

bool StartService(const ustring& Service) {
  try {
    return ChangeService(Service, true);
  } catch (...) {
    return false;
  }
}

TServiceCommandRunner SetServiceCommandRunner(TServiceCommandRunner Runner) {
  return Exchange(Settings().Runner, std::move(Runner));
}

TServicePollWait SetServicePollWait(TServicePollWait Wait) { return Exchange(Settings().Wait, std::move(Wait)); }

}  // namespace TvxTools
