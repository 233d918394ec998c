// The lines of a response head held to RFC 9112: line ends, status line,
// field lines and their continuations, and the framing of the body.
#include "platform/http/vxHttpResponseHead.h"

#include <algorithm>
#include <vector>

#include "platform/base/vxRuntime.h"

namespace vxHttpResponseHead {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Drops spaces and tabs at both ends only, so inner blanks stay and an all-blank text becomes
// empty.
std::string_view TrimBlanks(std::string_view Text) {
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

bool IsFramingField(std::string_view Name) {
  return vxHttpFields::SameName(Name, "Content-Length") || vxHttpFields::SameName(Name, "Transfer-Encoding");
}

}  // namespace

// Keeps the first 60 bytes: bytes 0x20 to 0x7E go out as they are, and any other byte (a tab too)
// goes out as "\x" and two hex digits. A trailing "..." marks that more bytes were cut.
std::string Shown(std::string_view Text) {
  std::string shown;
  for (const char c : Text.substr(0, 60)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      shown += c;
      continue;
    }
    shown += "\\x";
    vxRuntime::AppendHexByte(shown, u);
  }
  if (Text.size() > 60) shown += "...";
  return shown;
}

std::optional<std::string_view> Content(std::string_view Line) {
  // Drops at most one LF and then at most one CR, so "ab\r\n" gives "ab" while "a\rb\r\n" still
  // holds a CR and gives nullopt.
  if (!Line.empty() && Line.back() == '\n') Line.remove_suffix(1);
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  if (Line.find('\r') != std::string_view::npos) return std::nullopt;
  return Line;
}

TStatusLine ReadStatusLine(std::string_view Line) {
  const auto digit = [](char c) { return vxRuntime::IsAsciiDigit(c); };
  // These nine bytes fix the version and the blank after it, so Line[7] below is always '0' or
  // '1'.
  if (Line.size() < 9 || (Line.substr(0, 9) != "HTTP/1.0 " && Line.substr(0, 9) != "HTTP/1.1 ")) return {};
  // Starts on the blank at index 8, so the loop skips it and any blanks after it.
  size_t at = 8;
  while (at < Line.size() && Line[at] == ' ') ++at;
  // Refuses a code shorter than three bytes or starting with 0, and a fourth byte that is not a
  // blank. So "HTTP/1.1 2000" fails, while "HTTP/1.1 200" is taken with an empty Reason.
  if (Line.size() < at + 3 || Line[at] == '0' || (Line.size() > at + 3 && Line[at + 3] != ' ')) return {};
  TStatusLine status;
  for (const char c : Line.substr(at, 3)) {
    if (!digit(c)) return {};
    // "404" builds up as 4, then 40, then 404.
    status.Code = status.Code * 10 + (c - '0');
  }
  at += 3;
  while (at < Line.size() && Line[at] == ' ') ++at;
  // Reason views Line's bytes and lives only as long as they do.
  status.Reason = Line.substr(at);
  if (!vxHttpFields::IsSafeValue(status.Reason)) return {};
  status.Minor = Line[7] - '0';
  return status;
}

bool ReadFieldLine(std::string_view Line, THttpHeaderField& Field, std::string& Problem) {
  const size_t colon = Line.find(':');
  if (colon == std::string_view::npos) {
    Problem = "the response's head holds a line that is no field: \"" + Shown(Line) + "\"";
    return false;
  }
  const std::string_view name = Line.substr(0, colon);
  if (!vxHttpFields::IsSafeName(name)) {
    // A name that ends in a blank gets its own message, since that is the case libcurl lets
    // through.
    Problem = !name.empty() && IsBlank(name.back())
                  ? "the response's field \"" + Shown(TrimBlanks(name)) + "\" has a blank before its colon"
                  : "the response's field name \"" + Shown(name) + "\" is no token";
    return false;
  }
  const std::string_view value = TrimBlanks(Line.substr(colon + 1));
  if (!vxHttpFields::IsSafeValue(value)) {
    Problem = "the response's field \"" + std::string(name) + "\" holds a control byte";
    return false;
  }
  // Field is written only on success.
  Field.Name = std::string(name);
  Field.Value = std::string(value);
  return true;
}

bool ReadContinuation(std::string_view Line, THttpHeaderField& Previous, std::string& Problem) {
  const std::string_view more = TrimBlanks(Line);
  // Checked before the value, so a folded framing field is refused even when its text is valid.
  if (IsFramingField(Previous.Name)) {
    Problem = "the response's field \"" + Previous.Name + "\" goes on over a folded line";
    return false;
  }
  if (!vxHttpFields::IsSafeValue(more)) {
    Problem = "the response's field \"" + Previous.Name + "\" holds a control byte";
    return false;
  }
  // "a" plus the line "  b " gives "a b". An all-blank line adds nothing.
  if (!more.empty()) Previous.Value += (Previous.Value.empty() ? "" : " ") + std::string(more);
  return true;
}

std::string FramingProblem(const THttpHeaderFields& Fields, bool Http10) {
  bool transferEncoding = false;
  // Collects the codings of every Transfer-Encoding field in order, so "gzip" and "chunked" in two
  // fields count as two codings.
  std::vector<std::string_view> codings;
  for (const THttpHeaderField& f : Fields) {
    if (!vxHttpFields::SameName(f.Name, "Transfer-Encoding")) continue;
    transferEncoding = true;
    const std::string_view list = f.Value;
    // Runs while from <= size, so the last entry is read, and the empty entries of "chunked, ,"
    // are dropped.
    for (size_t from = 0; from <= list.size();) {
      const size_t end = std::min(list.find(',', from), list.size());
      const std::string_view coding = TrimBlanks(list.substr(from, end - from));
      if (!coding.empty()) codings.push_back(coding);
      from = end + 1;
    }
  }
  if (transferEncoding) {
    if (Http10) return "an HTTP/1.0 response gives Transfer-Encoding";
    if (vxHttpFields::Find(Fields, "Content-Length") != nullptr)
      return "the response gives both Transfer-Encoding and Content-Length";
    if (codings.size() != 1 || !vxHttpFields::SameName(codings.front(), "chunked"))
      return "the response's Transfer-Encoding \"" + Shown(vxHttpFields::Value(Fields, "Transfer-Encoding")) +
             "\" is not chunked alone";
    return {};
  }
  // With no Transfer-Encoding, only one valid Content-Length passes. Otherwise the message lists
  // each Content-Length value as shown, and "()" when there is none.
  if (vxHttpFields::ContentLength(Fields)) return {};
  std::string lengths;
  for (const THttpHeaderField& f : Fields)
    if (vxHttpFields::SameName(f.Name, "Content-Length"))
      lengths += (lengths.empty() ? "\"" : ", \"") + Shown(f.Value) + "\"";
  return "the response gives no single valid Content-Length (" + lengths + ")";
}

}  // namespace vxHttpResponseHead
