// Header fields of HTTP messages: lookups and the checks before writing.
#include "platform/http/vxHttpFields.h"

#include <algorithm>
#include <limits>

namespace vxHttpFields {
namespace {

// Only A to Z are folded, so bytes of 0x80 and above compare as themselves and the result does not
// depend on the locale.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsTokenChar(char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsFieldValueChar(char c) {
  // The cast to unsigned makes bytes of 0x80 and above pass instead of being negative chars; CR
  // (0x0D) and NUL fail.
  const auto u = static_cast<unsigned char>(c);
  return c == '\t' || (u >= 0x20 && u != 0x7F);
}

bool SameName(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

const THttpHeaderField* Find(const THttpHeaderFields& Fields, std::string_view Name) {
  for (const THttpHeaderField& f : Fields)
    if (SameName(f.Name, Name)) return &f;
  return nullptr;
}

std::string Value(const THttpHeaderFields& Fields, std::string_view Name) {
  const THttpHeaderField* f = Find(Fields, Name);
  return f ? f->Value : std::string();
}

void Remove(THttpHeaderFields& Fields, std::string_view Name) {
  std::erase_if(Fields, [&](const THttpHeaderField& f) { return SameName(f.Name, Name); });
}

// An empty name is refused, while IsSafeValue accepts an empty value.
bool IsSafeName(std::string_view Name) { return !Name.empty() && std::all_of(Name.begin(), Name.end(), IsTokenChar); }

bool IsSafeValue(std::string_view Value) { return std::all_of(Value.begin(), Value.end(), IsFieldValueChar); }

std::optional<int64_t> ContentLength(const THttpHeaderFields& Fields) {
  // -1 also means no value seen yet, so the comparison below only starts after the first value.
  int64_t length = -1;
  for (const THttpHeaderField& f : Fields) {
    if (!SameName(f.Name, "Content-Length")) continue;
    const std::string_view value = f.Value;
    // Running to from == size checks the empty item after a trailing comma, so "3," gives nullopt.
    for (size_t from = 0; from <= value.size();) {
      size_t end = value.find(',', from);
      if (end == std::string_view::npos) end = value.size();
      std::string_view item = value.substr(from, end - from);
      from = end + 1;
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      if (item.empty()) return std::nullopt;
      int64_t number = 0;
      for (const char c : item) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // The bound is checked before multiplying, so the next step cannot overflow int64_t.
        if (number > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
      }
      // For "3, 3" both items give 3 and length stays 3; for "3, 4" the second differs and the
      // result is nullopt.
      if (length >= 0 && number != length) return std::nullopt;
      length = number;
    }
  }
  return length;
}

}  // namespace vxHttpFields
