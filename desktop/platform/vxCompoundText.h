// Compound text, the X11 text encoding that older programs use for window
// titles outside Latin-1: ISO 2022 with the ISO 8859 parts, the Japanese,
// Chinese and Korean sets, extended segments in a named encoding and UTF-8
// segments. Decoded here to UTF-16; what cannot be decoded becomes U+FFFD.
#pragma once

#include <string_view>

#include "platform/base/vxBase.h"

namespace vxCompoundText {

ustring Decode(std::string_view Bytes);

}  // namespace vxCompoundText
