// Identifiers, the compressed text format and the default placeholders.
#include "core/vxStringsIds.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/vxDateTimeStamps.h"
#include "core/vxStringsReplace.h"
#include "core/vxToolsSystem.h"
#include "platform/base/vxCodePage.h"
#include "core/vxToolsEvo2.h"
#include "platform/time/vxDateUtils.h"

namespace TvxStrings {
namespace {

// Level 9 with the 15-bit window gives the 0x78 0xDA zlib header described for the format; any
// other level changes the compressed bytes that stored files and peers hold.
constexpr int kBestCompression = 9;
// The length field: a uint32 written low byte first by the constructor and read back the same way
// by DecompressString.
constexpr size_t kLengthBytes = 4;
// Lengths above this are refused in the constructor, so the top bit of the four-byte field is
// always clear: a Length of 0x7FFFFFFF passes, 0x80000000 throws.
constexpr uint32_t kMaxTextLength = 0x7FFFFFFF;  // the length field stays below 2^31

// One placeholder value, worked out on first use and kept for the call.
class TLazyText {
 public:
  explicit TLazyText(std::function<ustring()> make) : FMake(std::move(make)) {}
  // FMake runs on the first Get only; later calls return the stored value. That is why %user and
  // %username, both read through the same TLazyText, share one lookup. If FMake throws, FValue
  // stays empty and the next Get tries again.
  const ustring& Get() {
    if (!FValue) FValue = FMake();
    return *FValue;
  }

 private:
  std::function<ustring()> FMake;
  // Empty until the first Get; an empty string from FMake is still stored and not asked for again.
  std::optional<ustring> FValue;
};

}  // namespace

std::string CreateGuidStr() { return TvxTools::CreateGuidStr(); }

TIdType CreateId() { return TvxTools::CreateId(); }

TPlaceholderSources TPlaceholderSources::System() {
  TPlaceholderSources s;
  s.Now = [] { return vxRuntime::Now(); };
  s.UserName = [] { return TvxTools::GetUserName(); };
  s.ComputerName = [] { return TvxTools::GetComputerName(); };
  s.UserPrincipalName = [] { return TvxTools::GetUserNameEx(8); };
  s.FullyQualifiedHostName = [] { return TvxTools::GetComputerNameEx(3); };
  s.NewGuid = [] { return TvxTools::CreateGuidStr(); };
  // The return type is spelled out because a lambda without it would return a copy, and the
  // std::function would then hand out a reference to a temporary.
  s.Settings = []() -> const TFormatSettings& { return FormatSettings(); };
  return s;
}

// The early return avoids building the system sources when no '%' occurs; the four-argument
// overload checks again for callers that bring their own sources.
ustring CheckDefaultPlaceHolders(const ustring& Text, const ustring& UserName, const ustring& HostName) {
  if (Text.find(u'%') == ustring::npos) return Text;
  return CheckDefaultPlaceHolders(Text, UserName, HostName, TPlaceholderSources::System());
}

ustring CheckDefaultPlaceHolders(const ustring& Text, const ustring& UserName, const ustring& HostName,
                                 const TPlaceholderSources& Sources) {
  if (Text.find(u'%') == ustring::npos) return Text;

  // Read once and held by reference for every date placeholder below, so the object Settings
  // returns must outlive this call.
  const TFormatSettings& settings = Sources.Settings();
  // The clock is read anew for each placeholder.
  auto now = [&](const char16_t* pattern) {
    // pattern is captured by value because the parameter of now dies when now returns; Sources and
    // settings are captured by reference. Each call of the result reads Sources.Now() again, so
    // '%hh:%nn' may straddle a minute.
    return [&, pattern] { return vxRuntime::FormatDateTime(pattern, Sources.Now(), settings); };
  };
  // The caller's name wins when it is not empty; the system is asked only when a %user form
  // actually occurs and user.Get runs.
  TLazyText user([&] { return UserName.empty() ? Sources.UserName() : UserName; });
  TLazyText host([&] { return HostName.empty() ? Sources.ComputerName() : HostName; });
  auto userValue = [&] { return user.Get(); };
  auto hostValue = [&] { return host.Get(); };

  struct TPlaceholder {
    const char16_t* Name;  // as written, all lower case
    std::function<ustring()> Value;
  };
  // Order matters, because each entry replaces all its occurrences before the next entry is looked
  // for. If '%d' came before '%dddd', then '%dddd' would become the day number followed by 'ddd'.
  // For the same reason '%username' precedes '%user' and '%dayname' precedes '%day'.
  const TPlaceholder placeholders[] = {
      {u"%timestamp", now(u"yyyymmddhhnnsszzz")},
      {u"%date", now(u"ddddd")},
      {u"%longdate", now(u"dddddd")},
      {u"%shortdate", now(u"ddddd")},
      {u"%time", now(u"tt")},
      {u"%shorttime", now(u"t")},
      {u"%longtime", now(u"tt")},
      {u"%dayname", now(u"dddd")},
      {u"%day", now(u"dddd")},
      {u"%month", now(u"mmmm")},
      {u"%year", now(u"yyyy")},
      {u"%hour", now(u"hh")},
      {u"%minute", now(u"nn")},
      {u"%dddddd", now(u"dddddd")},
      {u"%ddddd", now(u"ddddd")},
      {u"%dddd", now(u"dddd")},
      {u"%ddd", now(u"ddd")},
      {u"%dd", now(u"dd")},
      {u"%d", now(u"d")},
      {u"%mmmm", now(u"mmmm")},
      {u"%mmm", now(u"mmm")},
      {u"%mm", now(u"mm")},
      {u"%m", now(u"m")},
      {u"%yyyy", now(u"yyyy")},
      {u"%yy", now(u"yy")},
      {u"%hh", now(u"hh")},
      {u"%nn", now(u"nn")},
      {u"%ss", now(u"ss")},
      {u"%zzz", now(u"zzz")},
      {u"%quarter", [&] { return Utf8ToWide(std::to_string(TvxDateTime::GetQuarter(Sources.Now()))); }},
      {u"%id", [&] { return AnsiToWide(TvxTools::GuidStrToId(Sources.NewGuid()).Str()); }},
      {u"%guid", [&] { return AnsiToWide(Sources.NewGuid()); }},
      {u"%username", userValue},
      {u"%userprincipal", [&] { return Sources.UserPrincipalName(); }},
      {u"%user", userValue},
      {u"%computername", hostValue},
      {u"%computer", hostValue},
      {u"%hostdnsfullqualified", [&] { return Sources.FullyQualifiedHostName(); }},
      {u"%host", hostValue},
  };

  ustring text = Text;
  for (const TPlaceholder& placeholder : placeholders) {
    const ustring lower = placeholder.Name;
    const ustring upper = UpperStrW(lower);
    // hasLower records whether the lower spelling must first be raised. Value() is reached only
    // when one of the two spellings occurs, which keeps unused values such as a new GUID from
    // being worked out.
    const bool hasLower = text.find(lower) != ustring::npos;
    if (!hasLower && text.find(upper) == ustring::npos) continue;
    // Not ReplaceW: its equal-ignoring-case shortcut would skip this step.
    if (hasLower) text = ReplaceExactW(text, lower, upper);
    // Value() runs once for each entry that gets this far, however many times the placeholder
    // occurs.
    text = ReplaceExactW(text, upper, placeholder.Value());
    // Every placeholder begins with "%": none can occur any more.
    if (text.find(u'%') == ustring::npos) break;
  }
  return text;
}

TCompressor::TCompressor(size_t Length, vxZlib::TDeflater::TOut Out)
    : FLeft(Length), FDeflater(kBestCompression, vxZlib::kZlibWindow, std::move(Out)) {
  if (Length > kMaxTextLength) throw EZCompressionError("compression error: the text is 2 GiB or longer");
  const auto n = static_cast<uint32_t>(Length);
  // Little-endian by hand, whatever the host's byte order: 300 (0x12C) becomes the bytes 0x2C 0x01
  // 0x00 0x00.
  const char length[kLengthBytes] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                                     static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  // The length goes through the deflater, so it is part of the compressed content and not a plain
  // prefix ahead of the zlib header.
  FDeflater.Write(std::string_view(length, kLengthBytes));
}

void TCompressor::Write(std::string_view Piece) {
  // FLeft counts the bytes still owed. A piece that would overshoot is refused before any of it
  // reaches the deflater, so the stream never holds more than the field claims.
  if (Piece.size() > FLeft) throw std::logic_error("the compressed text is longer than its length field");
  FLeft -= Piece.size();
  FDeflater.Write(Piece);
}

void TCompressor::Finish() {
  // Finish belongs once after the last Write. A short total throws before the zlib trailer is
  // written, so Out then holds an unfinished stream.
  if (FLeft != 0) throw std::logic_error("the compressed text is shorter than its length field");
  FDeflater.Finish();
}

std::string CompressString(const std::string& S) {
  std::string out;
  // The lambda holds out by reference; both end with this call, and Finish has flushed everything
  // into out before it is returned.
  TCompressor compressor(S.size(), [&](std::string_view Bytes) { out.append(Bytes); });
  compressor.Write(S);
  compressor.Finish();
  return out;
}

std::string DecompressString(const std::string& S) {
  vxZlib::TInflater inflater(S);
  std::string field;
  // An empty or cut stream that yields fewer than four bytes throws here.
  if (inflater.Read(field, kLengthBytes) != kLengthBytes)
    throw EZDecompressionError("decompression error: the stream holds no length");
  const auto* b = reinterpret_cast<const unsigned char*>(field.data());
  const uint32_t n = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  // The text grows with what the stream delivers; the length field alone
  // never decides an allocation.
  std::string text;
  // When the stream ends before n bytes the count comes back short and this throws; for example, a
  // field saying 10 over 6 bytes of text.
  if (inflater.Read(text, n) != n)
    throw EZDecompressionError("decompression error: the length field does not match the stream");
  // Content past the first n bytes is not part of the text; the stream is
  // still run to its end in small pieces, so a cut or damaged stream raises.
  std::string rest;
  while (!inflater.AtEnd()) {
    rest.clear();
    // A Read that yields nothing while the stream is not at its end means it cannot go on, and
    // that is reported as a mismatch.
    if (inflater.Read(rest, 1 << 16) == 0 && !inflater.AtEnd())
      throw EZDecompressionError("decompression error: the length field does not match the stream");
  }
  return text;
}

}  // namespace TvxStrings
