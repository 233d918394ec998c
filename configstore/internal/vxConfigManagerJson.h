// Texts handed to the database as JSON strings: the store passes many rows
// or ids in one parameter (PostgreSQL's json functions, SQLite's json_each).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/vxBase.h"

namespace vxConfigJson {

// Appends Text as a JSON string (quotes, backslashes and control characters
// escaped): UTF-16 text to UTF-16, UTF-8 text to UTF-8.
template <class TChar>
void AppendJson(std::basic_string<TChar>& Out, std::basic_string_view<TChar> Text) {
  static constexpr char Hex[] = "0123456789abcdef";
  Out += TChar('"');
  for (const TChar c : Text) {
    if (c == TChar('"') || c == TChar('\\')) {
      Out += TChar('\\');
      Out += c;
    } else if (static_cast<std::make_unsigned_t<TChar>>(c) < 0x20) {
      for (const char e : {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 15]}) Out += TChar(e);
    } else {
      Out += c;
    }
  }
  Out += TChar('"');
}
inline void AppendJson(ustring& Out, std::u16string_view Text) { AppendJson<char16_t>(Out, Text); }
inline void AppendJson(std::string& Out, std::string_view Text) { AppendJson<char>(Out, Text); }

}  // namespace vxConfigJson
