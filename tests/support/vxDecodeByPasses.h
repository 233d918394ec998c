// The meaning of TvxNet::DecodeUrlPart written out plainly, for the tests
// and the fuzz harness to hold the one-pass decoder against: every "%XX" is
// replaced for each code from 255 down to 0, one code after the other.
#pragma once

#include <string>

#include "platform/base/vxRuntime.h"

namespace vxTest {

inline std::string DecodeByPasses(std::string text) {
  for (int code = 255; code >= 0; --code) {
    std::string escape = "%";
    vxRuntime::AppendHexByte(escape, static_cast<unsigned char>(code));
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, from)) {
      out.append(text, from, at - from);
      out.push_back(static_cast<char>(code));
      from = at + 3;
    }
    out.append(text, from, std::string::npos);
    text = out;
  }
  return text;
}

}  // namespace vxTest
