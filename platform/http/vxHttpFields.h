// Header fields of HTTP messages as they travel: name and value as written,
// kept in the order of the message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct THttpHeaderField {
  std::string Name;
  std::string Value;
  friend bool operator==(const THttpHeaderField&, const THttpHeaderField&) = default;
};
using THttpHeaderFields = std::vector<THttpHeaderField>;

namespace vxHttpFields {

// Field names compare without regard to the case of A-Z (and of nothing
// else: names are ASCII tokens).
bool SameName(std::string_view A, std::string_view B);

// The first field named Name, or nullptr.
const THttpHeaderField* Find(const THttpHeaderFields& Fields, std::string_view Name);
// The value of the first field named Name; empty when there is none.
std::string Value(const THttpHeaderFields& Fields, std::string_view Name);
// Drops every field named Name.
void Remove(THttpHeaderFields& Fields, std::string_view Name);

// A character of a token (RFC 9110 section 5.6.2: a field name, a method,
// a chunk extension's name).
bool IsTokenChar(char c);
// A character a field value may hold (RFC 9110 section 5.5): HTAB, SP,
// visible ASCII and bytes of 0x80 and above; no other control, no DEL.
bool IsFieldValueChar(char c);

// Whether Name is a token and Value holds only field value characters, so
// the field can be written without changing the message (no CR, LF, NUL or
// other control byte a peer might end a line at or choke on).
bool IsSafeName(std::string_view Name);
bool IsSafeValue(std::string_view Value);

// The body length that the Content-Length fields announce: -1 when there is
// none; nullopt when a value is no decimal number of at most 63 bits or two
// values differ (RFC 9112 section 6.3). A list of equal values, as
// "3, 3" or two fields of 3, counts once.
std::optional<int64_t> ContentLength(const THttpHeaderFields& Fields);

}  // namespace vxHttpFields
