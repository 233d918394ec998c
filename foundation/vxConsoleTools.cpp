// The logging console: log lines, levels and counters, the queue, and the
// log thread that writes daily files, syslog, SNMP traps and the console.
#include "foundation/vxConsoleTools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "core/vxConversion.h"
#include "core/vxDateTime.h"
#include "core/vxFiles.h"
#include "core/vxStrings.h"
#include "core/vxToolsEvo2.h"
#include "foundation/vxADO.h"
#include "foundation/vxVarlo.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxRuntime.h"
#include "platform/base/vxSystemInfo.h"
#include "platform/files/vxFileHandle.h"
#include "platform/files/vxFileSystem.h"
#include "platform/process/vxConsole.h"
#include "platform/snmp/vxSnmpTrap.h"
#include "platform/text/vxFormatSettings.h"
#include "platform/time/vxDateUtils.h"

namespace {

// One row of KindInfo: Level is the lowest filter level at which the kind passes, Severity is what
// SendSyslog reports, and Colour is handed to vxConsole::ColourSequence for the echo.
struct TKindInfo {
  int32_t Level;
  TSyslogSeverity Severity;
  uint16_t Colour;
};

// By ordinal of TvxLogInfoType.
constexpr TKindInfo KindInfo[] = {
    {3, slInformational, 3},   // info
    {1, slError, 12},          // error
    {2, slWarning, 14},        // warning
    {3, slInformational, 10},  // success
    {4, slDebug, 7},           // debug
    {5, slDebug, 8},           // trace (never sent to syslog)
    {3, slInformational, 15},  // process
    {3, slInformational, 15},  // startup
    {3, slInformational, 15},  // shutdown
    {1, slCritical, 4},        // critical
    {2, slNotice, 15},         // note
    {3, slInformational, 15},  // user
    {3, slInformational, 15},  // verify
    {3, slInformational, 15},  // create
    {3, slInformational, 15},  // modify
    {3, slInformational, 15},  // delete
    {3, slInformational, 15},  // input
    {4, slInformational, 15},  // blob
    {4, slInformational, 15},  // meta
    {4, slInformational, 15},  // subject
    {3, slInformational, 15},  // register
    {3, slInformational, 15},  // import
    {3, slInformational, 15},  // export
    {4, slInformational, 15},  // unknown
};

// Ordinals past the end of KindInfo fall back to the Unknown row. A kind without a row therefore
// filters at level 4 and is reported as informational.
const TKindInfo& Info(TvxLogInfoType Typ) {
  const size_t i = static_cast<size_t>(Typ);
  return KindInfo[i < std::size(KindInfo) ? i : static_cast<size_t>(vxLog_Unknown)];
}

// Writes exactly width digits, lowest digit last, zero-filled on the left and cutting higher
// digits: 7 with width 2 gives "07", 123 with width 2 gives "23". The buffer holds 8 units, and
// the value is taken to be non-negative.
void AppendDigits(ustring& out, int value, int width) {
  char16_t buffer[8];
  for (int i = width - 1; i >= 0; --i) {
    buffer[i] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  }
  out.append(buffer, static_cast<size_t>(width));
}

// "dd.mm.yy hh:nn:ss-zzz", the colons the locale's time separator.
ustring TimeStampText(TDateTime TimeStamp) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  vxRuntime::DecodeDateTime(TimeStamp, year, month, day, hour, minute, second, msec);
  // The separator follows the locale, but ParseLogLineW reads the time by fixed positions, so any
  // one-character separator reads back.
  const char16_t separator = FormatSettings().TimeSeparator;
  ustring out;
  // 8 date characters, a blank, 8 time characters, "-" and 3 for the milliseconds make 21, the
  // default of LogTimeStampLen.
  out.reserve(21);
  AppendDigits(out, day, 2);
  out.push_back(u'.');
  AppendDigits(out, month, 2);
  out.push_back(u'.');
  // Only the last two digits of the year go in; ParseLogLineW reads this form with "dd.mm.yy".
  AppendDigits(out, year % 100, 2);
  out.push_back(u' ');
  AppendDigits(out, hour, 2);
  out.push_back(separator);
  AppendDigits(out, minute, 2);
  out.push_back(separator);
  AppendDigits(out, second, 2);
  out.push_back(u'-');
  AppendDigits(out, msec, 3);
  return out;
}

ustring ShortAddress(const ustring& Address, bool Shorten) {
  // An address of 16 or more characters becomes 15: its first 12 and "...". For example,
  // "2001:db8:0:0:0:0:0:1" (20) becomes "2001:db8:0:0...", which is exactly the padded width.
  return Shorten && Address.size() > 15 ? Address.substr(0, 12) + u"..." : Address;
}

// The kind cut to 10 characters and filled with dots to 10.
ustring DottedType(const ustring& Typ) {
  // Cutting first keeps the fill count below non-negative: "error" becomes "error.....", and
  // "registration" becomes "registrati".
  ustring typ = Typ.substr(0, 10);
  typ.append(10 - typ.size(), u'.');
  return typ;
}

ustring PaddedAddress(const ustring& Address) {
  ustring address = Address;
  // Longer addresses stay whole, so they push the kind and message to the right.
  if (address.size() < 15) address.append(15 - address.size(), u' ');
  return address;
}

// "yyyy-mm-dd hh:nn:ss" with colons whatever the locale (a wire format).
ustring IsoDateTime(TDateTime Value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  vxRuntime::DecodeDateTime(Value, year, month, day, hour, minute, second, msec);
  ustring out;
  AppendDigits(out, year, 4);
  out.push_back(u'-');
  AppendDigits(out, month, 2);
  out.push_back(u'-');
  AppendDigits(out, day, 2);
  out.push_back(u' ');
  AppendDigits(out, hour, 2);
  out.push_back(u':');
  AppendDigits(out, minute, 2);
  out.push_back(u':');
  AppendDigits(out, second, 2);
  return out;
}

// Only the number as text; the error message is not looked up here.
std::string ErrnoCode(int error) { return std::to_string(error); }

// 1-based position of c in s, 0 when absent.
size_t PosOf(char16_t c, const ustring& s) {
  const size_t p = s.find(c);
  return p == ustring::npos ? 0 : p + 1;
}
// The text before the first c (empty when there is none).
ustring Before(char16_t c, const ustring& s) {
  const size_t p = PosOf(c, s);
  // An absent character gives an empty result, not the whole string, so a line with too few fields
  // parses to empty fields.
  return p == 0 ? ustring() : s.substr(0, p - 1);
}
// s without its first Count characters.
void DropFront(ustring& s, size_t Count) { s.erase(0, std::min(Count, s.size())); }

int32_t TimePart(const ustring& TimeText, size_t From, size_t Count) {
  // Positions are 1-based. In "12:34:56-789", From 1 with Count 2 gives "12", and From 10 with
  // Count 3 gives "789".
  const ustring part = vxRuntime::Copy(TimeText, static_cast<long long>(From), static_cast<long long>(Count));
  const int64_t value = TvxConversion::StrToInt(part, -1);
  // Text that is not a number gives -1 through StrToInt's default, and so does a value outside
  // int32.
  return value < INT32_MIN || value > INT32_MAX ? -1 : static_cast<int32_t>(value);
}

}  // namespace

// ---- levels and texts ---------------------------------------------------

int32_t TvxConsoleTools::MinimumLevel(TvxLogInfoType Typ) { return Info(Typ).Level; }
// For example, debug (minimum 4) passes at LogLevel 4 but not at 3, and trace (minimum 5) passes
// only at 5 or more.
bool TvxConsoleTools::PassesLevel(TvxLogInfoType Typ, int32_t Level) { return Level >= 5 || Level >= MinimumLevel(Typ); }
TSyslogSeverity TvxConsoleTools::SyslogSeverity(TvxLogInfoType Typ) { return Info(Typ).Severity; }
uint16_t TvxConsoleTools::ConsoleColour(TvxLogInfoType Typ) { return Info(Typ).Colour; }

ustring TvxConsoleTools::GetLogTypeText(TvxLogInfoType Typ) { return TvxTypes::GetLogTypeText(Typ); }
TvxLogInfoType TvxConsoleTools::GetLogTypeFromText(const ustring& Typ) { return TvxTypes::GetLogTypeFromText(Typ); }

TvxLogInfoType TvxConsoleTools::SelectLogType(bool Selection, TvxLogInfoType LogTypeTrue,
                                              TvxLogInfoType LogTypeFalse) const {
  return Selection ? LogTypeTrue : LogTypeFalse;
}

namespace {

// The message on one line: line breaks as blanks, a lone CR too (the
// readers of the file end a line at any CR or LF).
ustring OneLine(const ustring& Msg) {
  ustring line = TvxStrings::Breaks2BlanksW(Msg);
  // This catches any CR the call above leaves, so a written entry never spans two lines of the
  // file.
  std::replace(line.begin(), line.end(), u'\r', u' ');
  return line;
}

}  // namespace

ustring TvxConsoleTools::CreateLogTextW(const ustring& Typ, const ustring& Msg, TDateTime TimeStamp,
                                        const ustring& Address, bool ShortenIPV6Address) {
  // When the address fits in 15 characters, the columns are fixed: 21 for the timestamp, a blank,
  // 15 for the address, a blank, 10 for the kind and ": ". The message then starts at the 51st
  // character.
  ustring line = TimeStampText(TimeStamp);
  line.push_back(u' ');
  line += PaddedAddress(ShortAddress(Address, ShortenIPV6Address));
  line.push_back(u' ');
  line += DottedType(Typ);
  line += u": ";
  line += OneLine(Msg);
  return line;
}

ustring TvxConsoleTools::CreateLogTextW(TvxLogInfoType Typ, const ustring& Msg, TDateTime TimeStamp,
                                        const ustring& Address, bool ShortenIPV6Address) {
  return CreateLogTextW(GetLogTypeText(Typ), Msg, TimeStamp, Address, ShortenIPV6Address);
}

std::string TvxConsoleTools::CreateLogText(const ustring& Typ, const ustring& Msg, TDateTime TimeStamp,
                                           const ustring& Address, bool ShortenIPV6Address) {
  // The timestamp and the address go through the system code page; only the kind and the message
  // are UTF-8.
  std::string line = WideToAnsi(TimeStampText(TimeStamp) + u" " +
                                PaddedAddress(ShortAddress(Address, ShortenIPV6Address)) + u" ");
  // Kind and message in real UTF-8: a character beyond the basic plane is
  // one four-byte sequence.
  line += WideToUtf8(DottedType(Typ));
  line += ": ";
  line += WideToUtf8(OneLine(Msg));
  return line;
}

std::string TvxConsoleTools::CreateLogText(TvxLogInfoType Typ, const ustring& Msg, TDateTime TimeStamp,
                                           const ustring& Address, bool ShortenIPV6Address) {
  return CreateLogText(GetLogTypeText(Typ), Msg, TimeStamp, Address, ShortenIPV6Address);
}

// ---- the console ----------------------------------------------------------

TvxConsoleTools::TvxConsoleTools(bool GMTDateTime, TClock Clock) : FClock(std::move(Clock)) {
  // The order matters here. UseGMTDateTime must be set before LogNow is used for StartDate, and
  // LogFile before FindLogFileNumber and GetLogFileName read it. The log thread is made last,
  // because it reads these fields from its first pass on.
  UseGMTDateTime = GMTDateTime;
  // The length is measured on a formatted time rather than assumed.
  LogTimeStampLen = static_cast<uint8_t>(TimeStampText(0).size());
  ConnectionString = TvxVarlo::GetConnectionString(false);
  const ustring executable = TvxFiles::ExtractPureFileName(vxSystemInfo::ExecutablePath());
  LogFile = TvxVarlo::GetLogPath() + executable;
  MutexName = executable;
  ServerName = TvxVarlo::GetProgramName();
  ServerTechName = TvxVarlo::GetProgramTechName();
  StartDate = LogNow();
  // CheckDate and LogFileDate hold local calendar days, while file names take their date from
  // LogNow, which is UTC with UseGMTDateTime.
  const TDateTime today = std::floor(LocalNow());
  CheckDate = today;
  LogFileDate = today;
  LogFileNumber = FindLogFileNumber();
  ActiveLogFile = GetLogFileName();
  LogThread = std::make_unique<TvxLogThread>(*this);
}

// The thread is stopped in the body, while every member is still alive. FClock is declared after
// LogThread and would be destroyed before it, yet the last pass calls LocalNow.
TvxConsoleTools::~TvxConsoleTools() {
  // The thread's last pass writes what is still queued.
  if (LogThread) LogThread->Terminate();
  LogThread.reset();
}

// An empty clock falls back to the system's local time.
TDateTime TvxConsoleTools::LocalNow() const { return FClock ? FClock() : vxRuntime::Now(); }

TDateTime TvxConsoleTools::LogNow() const {
  const TDateTime local = LocalNow();
  if (!UseGMTDateTime) return local;
  // The bias in minutes, divided by the minutes of a day, is a day fraction. Local time two hours
  // ahead of UTC gives -120, so 120/1440 of a day is taken off.
  return local + vxRuntime::TimeZoneBiasAt(local) / static_cast<double>(vxRuntime::MinsPerDay);
}

ustring TvxConsoleTools::Log(TvxLogInfoType Typ, const ustring& Msg, const ustring& Address, TDateTime TimeStamp,
                             TvxLogOriginType Origin) {
  return Log(GetLogTypeText(Typ), Msg, Address, TimeStamp, Origin);
}

// Log counts the entry, files it under a kind, counts errors, filters by LogLevel and then queues
// it for the log thread under LogLock. It returns the line it built, or an empty text when the
// filter drops the entry.
ustring TvxConsoleTools::Log(const ustring& Typ, const ustring& Msg, const ustring& Address, TDateTime TimeStamp,
                             TvxLogOriginType /*Origin: accepted, no effect*/) {
  ustring result;
  try {
    // Message is emptied at each call.
    Message = ustring();
    // Every call is counted, including entries the level filter drops.
    LogCount.fetch_add(1);
    ustring typ = LowerStrW(Typ);
    TvxLogInfoType kind = GetLogTypeFromText(typ);
    // A TimeStamp of 0 means "now", so no entry can be logged at time zero itself.
    const TDateTime stamp = TimeStamp == 0 ? LogNow() : TimeStamp;
    // The day is rolled before counting, so the first entry after midnight counts toward the new
    // day.
    CheckErrWarnReset();
    if (kind == vxLog_Error) {
      const ustring upper = UpperStrW(Msg);
      // An error whose message names an access violation, in any of these three texts, is raised
      // to critical. Its kind text changes too, so the line reads "critical".
      if (upper.find(u"ACCESS VIOLATION") != ustring::npos || upper.find(u"ZUGRIFFSVERLETZUNG") != ustring::npos ||
          upper.find(u"VIOLAZIONE DI ACCESSO") != ustring::npos) {
        kind = vxLog_Critical;
        typ = u"critical";
      }
    }
    // The counters are raised before the level filter, so a filtered error still counts.
    switch (kind) {
      case vxLog_Error:
        ++isysErrors;
        ++isysErrorsToday;
        break;
      case vxLog_Warning:
        ++isysWarnings;
        ++isysWarningsToday;
        break;
      case vxLog_Critical:
        ++isysCriticals;
        ++isysCriticalsToday;
        break;
      default:
        break;
    }
    if (!PassesLevel(kind, LogLevel)) return result;
    // The returned line keeps long addresses whole; only the log thread shortens them.
    result = CreateLogTextW(typ, Msg, stamp, Address, false);
    TvxLogRecord record;
    record.TimeStamp = stamp;
    record.Address = Address;
    record.LogInfoType = kind;
    record.LogType = typ;
    record.Text = Msg;
    record.User = u"SYSTEM";
    // MaxIntLog is read once, so both lists use the same bound within this call.
    const int32_t maxLines = MaxIntLog;
    // The queue and both line lists change under one lock, so TakeLogQueue and ClearIntLog never
    // see them half updated.
    std::lock_guard<std::mutex> lock(LogLock);
    LogQueue.push_back(std::move(record));
    IntLog.Add(result);
    // Only one line is removed per added line. After MaxIntLog is lowered, a list shrinks one line
    // per entry, not at once.
    if (IntLog.Count() > maxLines) IntLog.Delete(0);
    if (kind == vxLog_Error || kind == vxLog_Critical) {
      IntErrorLog.Add(result);
      if (IntErrorLog.Count() > maxLines) IntErrorLog.Delete(0);
    }
  } catch (const std::exception&) {
    // Logging never raises into the caller; the line is still returned.
  }
  return result;
}

bool TvxConsoleTools::CheckErrWarnReset() {
  const TDateTime today = std::floor(LocalNow());
  TDateTime seen = CheckDate.load();
  // Only the thread whose compare_exchange moves CheckDate to today resets the day counters and
  // gets True. Every other caller that day gets False.
  if (seen == today || !CheckDate.compare_exchange_strong(seen, today)) return false;
  isysErrorsToday = 0;
  isysWarningsToday = 0;
  isysCriticalsToday = 0;
  return true;
}

uint32_t TvxConsoleTools::SysErrors() {
  // The getters roll the day first, so a "today" count read after midnight is 0 even before any
  // new entry. The totals are never reset.
  CheckErrWarnReset();
  return isysErrors;
}
uint32_t TvxConsoleTools::SysWarnings() {
  CheckErrWarnReset();
  return isysWarnings;
}
uint32_t TvxConsoleTools::SysCriticals() {
  CheckErrWarnReset();
  return isysCriticals;
}
uint32_t TvxConsoleTools::SysErrorsToday() {
  CheckErrWarnReset();
  return isysErrorsToday;
}
uint32_t TvxConsoleTools::SysWarningsToday() {
  CheckErrWarnReset();
  return isysWarningsToday;
}
uint32_t TvxConsoleTools::SysCriticalsToday() {
  CheckErrWarnReset();
  return isysCriticalsToday;
}

uint32_t TvxConsoleTools::GetServiceUpTime() {
  // The 1e-6 keeps a difference just below a whole second from flooring one second short; 90.5
  // seconds give 90.
  const double seconds = std::floor((LogNow() - StartDate.load()) * vxRuntime::SecsPerDay + 1e-6);
  // The negated test also catches NaN, and the result is at least 1.
  if (!(seconds >= 1)) return 1;
  return seconds > 4294967295.0 ? 4294967295u : static_cast<uint32_t>(seconds);
}

// Only the in-memory lines are cleared; queued entries are still written.
bool TvxConsoleTools::ClearIntLog() {
  try {
    std::lock_guard<std::mutex> lock(LogLock);
    IntLog.Clear();
    IntErrorLog.Clear();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<TvxLogRecord> TvxConsoleTools::TakeLogQueue() {
  std::vector<TvxLogRecord> taken;
  std::lock_guard<std::mutex> lock(LogLock);
  // The swap hands over all records in order and leaves the queue empty. The lock is held only for
  // the swap, so Log is not blocked while the thread writes.
  taken.swap(LogQueue);
  return taken;
}

void TvxConsoleTools::WStringStatusCallbackProc(const ustring& CurNode) { Log(u"status", CurNode, u"localhost", 0); }

void TvxConsoleTools::WStringLogCallbackProc(const ustring& Typ, const ustring& Msg) {
  // The kind passes through the system code page and back, so it carries only what that code page
  // can hold.
  Log(AnsiToWide(WideToAnsi(Typ)), Msg, u"localhost", 0);
}

// ---- log files --------------------------------------------------------------

namespace {

// The name is LogFile, "-", the date as yyyymmdd, "-n" from number 1 on, and ".txt". Number 0 gets
// no suffix.
ustring FileNameFor(const ustring& LogFile, TDateTime Date, int32_t Number) {
  int year = 0, month = 0, day = 0;
  vxRuntime::DecodeDate(Date, year, month, day);
  ustring name = LogFile + u"-";
  AppendDigits(name, year, 4);
  AppendDigits(name, month, 2);
  AppendDigits(name, day, 2);
  if (Number > 0) {
    const std::string n = std::to_string(Number);
    // The digits are ASCII, so copying them byte by byte into code units is exact.
    name += u"-" + ustring(n.begin(), n.end());
  }
  return name + u".txt";
}

}  // namespace

ustring TvxConsoleTools::GetLogFileName() const { return FileNameFor(LogFile, LogNow(), LogFileNumber); }

int32_t TvxConsoleTools::FindLogFileNumber() const {
  const ustring base = LogFile;
  const TDateTime now = LogNow();
  // The search counts up from 0 while files exist and returns the last existing number, or 0 when
  // there is none. With the base file and "-1" present but not "-2", it returns 1; a gap ends the
  // search.
  int32_t n = 0;
  while (n < INT32_MAX && TvxFiles::FileExists(FileNameFor(base, now, n))) ++n;
  return std::max(n - 1, 0);
}

// ---- reading log lines ------------------------------------------------------

TvxLogRecord TvxConsoleTools::ParseLogLineW(const ustring& Line) {
  TvxLogRecord result;
  const size_t angle = PosOf(u'<', Line);
  // Only a '<' near the start marks the older form, so a '<' inside a message does not switch
  // forms.
  const bool older = angle >= 1 && angle <= 29;
  ustring rest = Line;
  // Date and time are the first two blank-separated fields in both forms.
  const ustring dateText = Before(u' ', rest);
  DropFront(rest, PosOf(u' ', rest));
  const ustring timeText = Before(u' ', rest);
  ustring address, kindText;
  if (!older) {
    DropFront(rest, PosOf(u' ', rest));
    // The padding blanks after the address stay in rest; Trim below removes them from the kind.
    // The address itself holds no blank, so an IPv6 address's colons are gone before the kind is
    // cut at ':'.
    address = Before(u' ', rest);
    DropFront(rest, PosOf(u' ', rest));
    ustring kind = Before(u':', rest);
    kind.erase(std::remove(kind.begin(), kind.end(), u'.'), kind.end());
    kindText = vxRuntime::Trim(kind);
    const size_t colon = PosOf(u':', rest);
    // Skipping one more than the colon drops the blank that follows ": ".
    DropFront(rest, colon == 0 ? 0 : colon + 1);
  } else {
    DropFront(rest, PosOf(u'<', rest));
    address = Before(u'>', rest);
    const size_t close = PosOf(u'>', rest);
    // Skips the '>' and the one character after it.
    DropFront(rest, close == 0 ? 0 : close + 1);
    kindText = Before(u'.', rest);
    const size_t colon = PosOf(u':', rest);
    DropFront(rest, colon == 0 ? 0 : colon + 1);
  }
  const TDateTime date =
      TvxDateTime::StrToDateExt(dateText, std::vector<ustring>{older ? u"dd.mm.yyyy" : u"dd.mm.yy"}, 0);
  // The time is read by fixed positions, so the locale's separator does not matter.
  const TDateTime time = vxRuntime::EncodeTime(TimePart(timeText, 1, 2), TimePart(timeText, 4, 2),
                                               TimePart(timeText, 7, 2), TimePart(timeText, 10, 3));
  result.TimeStamp = date + time;
  result.Address = address;
  result.LogInfoType = GetLogTypeFromText(kindText);
  result.LogType = LowerStrW(kindText);
  // The message is trimmed, so blanks at its ends do not survive a round trip.
  result.Text = vxRuntime::Trim(rest);
  return result;
}

TvxLogRecord TvxConsoleTools::ParseLogLine(const std::string& Line) {
  // Byte for byte into code units, so the positions stay; the message is
  // decoded afterwards.
  ustring wide(Line.size(), u'\0');
  // Each byte becomes one code unit below 256, so positions in the wide line match the bytes.
  std::transform(Line.begin(), Line.end(), wide.begin(),
                 [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  TvxLogRecord record = ParseLogLineW(wide);
  // Narrowing back is exact, because every unit came from a single byte.
  std::string bytes(record.Text.size(), '\0');
  std::transform(record.Text.begin(), record.Text.end(), bytes.begin(),
                 [](char16_t c) { return static_cast<char>(c); });
  // Log files are written in the system code page (Windows-1252, whose
  // bytes 0x80 to 0x9F are no Latin-1 characters) or in UTF-8.
  record.Text = IsUtf8(bytes) ? Utf8ToWide(bytes) : AnsiToWide(bytes);
  return record;
}

// The whole file is read into memory in 64 KiB reads. A failed open or read raises the OS error
// instead of returning False.
bool TvxConsoleTools::ParseLogFile(const ustring& LogFile, TStrings& LogList, int32_t MaxRecords, int32_t Level) {
  if (!TvxFiles::FileExists(LogFile)) return false;
  vxFileSystem::TFileHandle file = vxFileSystem::TFileHandle::Open(LogFile, fmOpenRead | fmShareDenyNone);
  if (!file.Valid()) EOSError::RaiseLastOSError();
  std::string content, buffer(65536, '\0');
  for (;;) {
    const ssize_t got = file.Read(buffer.data(), buffer.size());
    if (got < 0) EOSError::RaiseLastOSError();
    if (got == 0) break;
    content.append(buffer.data(), static_cast<size_t>(got));
  }
  int32_t taken = 0;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) end = content.size();
    const std::string line = content.substr(start, end - start);
    start = end;
    // CR, LF and CRLF each end one line.
    if (start < content.size() && content[start] == '\r') ++start;
    if (start < content.size() && content[start] == '\n') ++start;
    const TvxLogRecord record = ParseLogLine(line);
    // These levels are fixed here rather than taken from MinimumLevel. Kinds the table puts at 4,
    // such as blob or unknown, count as 3.
    int32_t level = 3;
    switch (record.LogInfoType) {
      case vxLog_Error:
      case vxLog_Critical: level = 1; break;
      case vxLog_Warning: level = 2; break;
      case vxLog_Debug: level = 4; break;
      case vxLog_Trace: level = 5; break;
      default: break;
    }
    if (level > Level) continue;
    LogList.Add(record.Text);
    ++taken;
    // A MaxRecords of 0 or less means no limit; otherwise the first matches from the file's start
    // are kept.
    if (MaxRecords > 0 && taken >= MaxRecords) break;
  }
  return true;
}

// ---- the log thread ---------------------------------------------------------

TvxConsoleTools::TvxLogThread::TvxLogThread(TvxConsoleTools& Owner) : FOwner(Owner) {
  // The thread starts here and makes its first pass at once.
  FThread = std::thread([this] { Execute(); });
}

// Terminate is repeatable: after the owner's call, the thread is no longer joinable and this call
// only sets the flag again.
TvxConsoleTools::TvxLogThread::~TvxLogThread() { Terminate(); }

void TvxConsoleTools::TvxLogThread::Terminate() {
  {
    // The flag is set under FWaitLock, so the wait's predicate cannot miss it between its check
    // and its sleep.
    std::lock_guard<std::mutex> lock(FWaitLock);
    FTerminated = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TvxConsoleTools::TvxLogThread::Execute() {
  std::unique_lock<std::mutex> lock(FWaitLock);
  while (!FTerminated) {
    // The lock is released during a pass, so Terminate is not held up by file or network writes.
    lock.unlock();
    FlushLogQueue();
    lock.lock();
    // The wait returns after 100 ms, or at once when Terminate notifies.
    FWake.wait_for(lock, std::chrono::milliseconds(100), [this] { return FTerminated; });
  }
  lock.unlock();
  // The last pass: nothing queued before the end is lost.
  FlushLogQueue();
}

void TvxConsoleTools::TvxLogThread::Report(const std::string& Text) {
  // Writes straight to the owner's output, not through Log, so an error in writing the log cannot
  // queue more entries.
  vxConsole::WriteText(FOwner.StdOutputHandle, Text + "\r\n");
}

namespace {

// The log file of one pass: opened once, lines gathered and written in
// blocks. Appended to as saves write: a FIFO without a reader fails the
// open. A FIFO or a device gets one stall limit for all the pass's writes,
// so a reader that takes a little now and then cannot hold the pass longer;
// a regular file is written whole. After a failed write the pass writes no
// more to it (a stalled reader costs a pass one wait, not one per block);
// it is still closed at the end. A line the failed write cut is ended
// before the next pass writes to that file, so no line is glued to it.
class TPassFile {
 public:
  // CutFile: the file whose last line a failed write cut, empty for none;
  // kept by the caller from pass to pass.
  explicit TPassFile(ustring& CutFile) : FCutFile(CutFile) {}
  // The class holds a reference and an open descriptor, so copies are forbidden.
  TPassFile(const TPassFile&) = delete;
  TPassFile& operator=(const TPassFile&) = delete;
  // Errors from this close are dropped; FlushLogQueue calls Close itself to report them.
  ~TPassFile() { Close(); }
  // A failed write makes the file count as closed even though its descriptor is still held.
  bool Open() const { return FFile.Valid() && !FFailed; }

  // Opens for appending (creating the folder and the file when missing);
  // the error text when that fails.
  std::string OpenFile(const ustring& Name) {
    FFailed = false;
    FDeadline.reset();
    FName = Name;
    // A file cut in an earlier pass gets a line break before its first new line, but only when
    // nothing is gathered yet.
    if (FBuffer.empty() && Name == FCutFile) FBuffer = "\r\n";
    FFile = vxFileSystem::TFileHandle::OpenAppend(Name, false);
    if (FFile.Valid()) return {};
    TvxFiles::CreatePath(Name, true);
    // The file exists but could not be opened for appending; it is not created anew over itself.
    if (TvxFiles::FileExists(Name))
      return "could not append file for write operation (" + ErrnoCode(errno) + ")";
    FFile = vxFileSystem::TFileHandle::OpenAppend(Name, true);
    if (!FFile.Valid()) return "rewrite file exception (" + ErrnoCode(errno) + ")";
    return {};
  }
  // A negative size from the handle is reported as 0.
  int64_t Size() { return FFile.Valid() ? std::max<int64_t>(FFile.Size(), 0) : 0; }
  void Add(const std::string& Line) {
    FBuffer += Line;
    FBuffer += "\r\n";
  }
  // The lines are written out once 256 KiB are gathered.
  bool Full() const { return FBuffer.size() >= 256 * 1024; }
  // The error text when the gathered lines could not be written.
  std::string Flush() {
    if (!Open() || FBuffer.empty()) return {};
    size_t written = 0;
    // FDeadline is shared by every write of the pass, so together they stall no longer than one
    // limit.
    const bool ok = FFile.WriteAllSharing(FBuffer.data(), FBuffer.size(), FDeadline, written);
    // errno is saved before any other call can change it.
    const int error = errno;
    // Add ends every line with "\r\n", so a write that ends with anything but '\n' has cut a line.
    // A later complete write to the same file clears the mark.
    if (written > 0 && FBuffer[written - 1] != '\n') {
      FCutFile = FName;
    } else if (written > 0 && FCutFile == FName) {
      FCutFile.clear();
    }
    // The buffer is dropped even after a partial write; the unwritten lines are not tried again.
    FBuffer.clear();
    if (ok) return {};
    FFailed = true;
    return "EXCEPTION: writing logfile exception (" + WideToUtf8(vxSystemInfo::GetErrorMessage(error)) + ")";
  }
  // The error text when closing failed.
  std::string Close() {
    if (!FFile.Valid()) return {};
    // Release hands the descriptor over, so the handle will not close it a second time.
    if (close(FFile.Release()) != 0) return "EXCEPTION: closefile exception (ioresult " + ErrnoCode(errno) + ")";
    return {};
  }

 private:
  // This refers to the thread's FCutLogFile, so the mark outlives the pass.
  ustring& FCutFile;
  ustring FName;
  vxFileSystem::TFileHandle FFile;
  // The stall limit shared by all writes of one pass, kept until OpenFile resets it.
  vxFileSystem::TFileHandle::TStallDeadline FDeadline;  // of this pass's writes
  std::string FBuffer;
  bool FFailed = false;  // a write failed: nothing more goes to this file
};

}  // namespace

// Each pass takes the whole queue, then settles the day and the file number, opens the active file
// once and sends every record to the file, syslog, SNMP and the console echo.
void TvxConsoleTools::TvxLogThread::FlushLogQueue() {
  try {
    std::vector<TvxLogRecord> records = FOwner.TakeLogQueue();
    // An idle pass opens no file and does not check for a new day.
    if (records.empty()) return;
    const bool toFile = FOwner.LogToFile;
    // On the first pass, the number is looked up again, since files may have appeared after the
    // constructor.
    if (FLogCount == 0) FOwner.LogFileNumber = FOwner.FindLogFileNumber();
    const TDateTime today = std::floor(FOwner.LocalNow());
    const bool dayChanged = today != FOwner.LogFileDate.load();
    const ustring logFile = FOwner.LogFile;
    // FNextCheck starts at 0, so the folder is made on the first pass, then every 1000 entries and
    // on a new day.
    if (FLogCount >= FNextCheck || dayChanged) TvxFiles::CreatePath(logFile, true);
    if (dayChanged) {
      FOwner.LogFileDate = today;
      // A new day's name carries its own date, so numbering starts again from 0.
      FOwner.LogFileNumber = 0;
    }
    FOwner.ActiveLogFile = FOwner.GetLogFileName();

    // The pass's file is local, so it is closed at the end of every pass.
    TPassFile file(FCutLogFile);
    // Moves to a further file while the current one is at the size limit.
    auto checkSize = [&](bool reopen) {
      // For example, FLogCount 2345 gives 3000.
      FNextCheck = (FLogCount / 1000 + 1) * 1000;
      // The guard ends the search after 1000 moves, even if every file is at the limit.
      for (int guard = 0; guard < 1000; ++guard) {
        const ustring active = FOwner.ActiveLogFile;
        // Before the file is opened, or with LogToFile off, the size comes from disk.
        const int64_t size = file.Open() ? file.Size() : TvxFiles::GetSizeOfFile(active);
        if (size < MaxLogFileSize) break;
        if (reopen) {
          // Gathered lines go into the old file before the move.
          if (std::string error = file.Flush(); !error.empty()) Report(error);
          if (std::string error = file.Close(); !error.empty()) Report(error);
        }
        FOwner.LogFileNumber = FOwner.LogFileNumber + 1;
        FOwner.LogFileDate = today;
        FOwner.ActiveLogFile = FOwner.GetLogFileName();
        if (reopen) {
          if (std::string error = file.OpenFile(FOwner.ActiveLogFile); !error.empty()) {
            Report(error);
            // When the open fails, the file stays closed and the rest of the pass writes no file
            // lines.
            return;
          }
        }
      }
    };
    // Checking before the open keeps a pass from appending to a file already at the limit.
    if (FLogCount >= FNextCheck) checkSize(false);
    if (toFile) {
      // After a failed open, the records still go to syslog, SNMP and the console.
      if (std::string error = file.OpenFile(FOwner.ActiveLogFile); !error.empty()) Report(error);
    }

    std::string echo;
    const int echoFd = FOwner.StdOutputHandle;
    // Colour sequences are added only for a terminal, so redirected output carries no escape
    // codes.
    const bool terminal = vxConsole::IsTerminal(echoFd);
    for (const TvxLogRecord& record : records) {
      // The size is checked at every multiple of 1000 entries, also inside
      // a pass, so a large batch cannot grow a file without bound.
      if (file.Open() && FLogCount >= FNextCheck) checkSize(true);
      // Every record is counted, whether or not it reached a file.
      ++FLogCount;
      const ustring line = CreateLogTextW(record.LogType, record.Text, record.TimeStamp, record.Address, true);
      if (file.Open()) {
        // File lines are written wholly in the system code page, not with the UTF-8 parts of
        // CreateLogText; ParseLogLine reads both.
        file.Add(WideToAnsi(line));
        if (file.Full())
          if (std::string error = file.Flush(); !error.empty()) Report(error);
      }
      SendSyslog(record);
      SendTrap(record);
      if (!FOwner.AsService) {
        // A line over 149 characters becomes its first 146 and "...", which is 149 again.
        ustring shown = line.size() > MaxConsoleLine ? line.substr(0, 146) + u"..." : line;
        shown += u"\r\n";
        if (terminal) echo += vxConsole::ColourSequence(ConsoleColour(record.LogInfoType));
        echo += WideToUtf8(shown);
        if (echo.size() >= 64 * 1024) {
          vxConsole::WriteText(echoFd, echo);
          echo.clear();
        }
      }
    }
    if (!echo.empty()) vxConsole::WriteText(echoFd, echo);
    // Flush comes before Close, so the last gathered lines reach the file.
    if (std::string error = file.Flush(); !error.empty()) Report(error);
    if (std::string error = file.Close(); !error.empty()) Report(error);
  } catch (const std::exception& e) {
    // The thread never stops on an error.
    Report(std::string("EXCEPTION: ") + e.what());
  }
}

void TvxConsoleTools::TvxLogThread::SendSyslog(const TvxLogRecord& Record) {
  // Trace never goes to syslog. With the default SysLogLevel of 2, errors, critical entries,
  // warnings and notes pass, but info (3) does not.
  if (!FOwner.SysLogActive || Record.LogInfoType == vxLog_Trace || !PassesLevel(Record.LogInfoType, FOwner.SysLogLevel))
    return;
  try {
    // Host, port and timeout are read only on connecting. Changed settings take effect only after
    // the client has lost its connection.
    if (!FSysLogClient.Connected()) {
      FSysLogClient.Host = WideToUtf8(FOwner.SysLogServer.Get());
      FSysLogClient.Port = static_cast<uint16_t>(FOwner.SysLogPort.load());
      FSysLogClient.ReceiveTimeout = FOwner.SysLogTimeOut;
      FSysLogClient.Connect();
    }
    FSysLogClient.SendLogMessage(WideToUtf8(Record.Text), WideToUtf8(UpperStrW(FOwner.ServerTechName)),
                                 FOwner.SysLogFacility, SyslogSeverity(Record.LogInfoType));
  } catch (const std::exception& e) {
    Report(std::string("EXCEPTION: could not contact syslog server (") + e.what() + ")");
  }
}

void TvxConsoleTools::TvxLogThread::SendTrap(const TvxLogRecord& Record) {
  const TvxLogInfoType kind = Record.LogInfoType;
  // Only errors, warnings and critical entries raise a trap.
  if (!FOwner.SNMPActive || (kind != vxLog_Error && kind != vxLog_Warning && kind != vxLog_Critical)) return;
  try {
    vxSnmpTrap::TTrap trap;
    trap.Host = WideToUtf8(FOwner.SNMPServer.Get());
    trap.Port = static_cast<uint16_t>(FOwner.SNMPPort.load());
    trap.Community = "public";
    trap.Enterprise = SnmpEnterprise;
    // Generic trap 6 is the SNMPv1 enterprise-specific trap; SpecificTrap then names it under
    // Enterprise.
    trap.GenericTrap = 6;
    trap.SpecificTrap = 1;
    const TDateTime start = FOwner.StartDate;
    // The uptime is rounded to whole seconds before it is turned into hundredths. For example,
    // 12.345 s give 1200 ticks, clamped to the uint32 range.
    const double upSeconds = std::max(0.0, std::round((FOwner.LogNow() - start) * vxRuntime::SecsPerDay));
    trap.UpTimeTicks = static_cast<uint32_t>(std::min(upSeconds * 100, 4294967295.0));
    const std::string arc = std::string(SnmpEnterprise) + ".";
    // The bindings are numbered 0 to 5 under the enterprise arc: name, technical name, start time,
    // uptime in seconds, kind and message.
    trap.Bindings = {
        {arc + "0", WideToUtf8(FOwner.ServerName.Get())},
        {arc + "1", WideToUtf8(FOwner.ServerTechName.Get())},
        {arc + "2", WideToUtf8(IsoDateTime(start))},
        {arc + "3", std::to_string(static_cast<uint64_t>(upSeconds))},
        {arc + "4", WideToUtf8(GetLogTypeText(kind))},
        {arc + "5", WideToUtf8(Record.Text)},
    };
    vxSnmpTrap::SendTrap(trap);
  } catch (const std::exception& e) {
    Report(std::string("EXCEPTION: could not contact snmp server (") + e.what() + ")");
  }
}
