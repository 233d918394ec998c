// Texts handed to the database as JSON strings: the store passes many rows
// or ids in one parameter (PostgreSQL's json functions, SQLite's json_each).
#pragma once

#include <string_view>

#include "platform/base/vxBase.h"

namespace vxConfigJson {

// Appends Text as a JSON string (quotes, backslashes and control characters
// escaped).
inline void AppendJson(ustring& Out, std::u16string_view Text) {
  static constexpr char16_t Hex[] = u"0123456789abcdef";
  Out += u'"';
  for (const char16_t c : Text) {
    if (c == u'"' || c == u'\\') {
      Out += u'\\';
      Out += c;
    } else if (c < 0x20) {
      Out += u"\\u00";
      Out += Hex[c >> 4];
      Out += Hex[c & 15];
    } else {
      Out += c;
    }
  }
  Out += u'"';
}

}  // namespace vxConfigJson
