// Fuzzes the compound-text decoder of window titles: any bytes decode
// without a crash to at most two UTF-16 units a byte; plain ASCII comes back
// as it is, and ASCII before any text changes nothing of what follows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/platform/vxCompoundText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string_view bytes(reinterpret_cast<const char*>(Data), Size);
  const ustring text = vxCompoundText::Decode(bytes);
  if (text.size() > 2 * Size) __builtin_trap();
  bool plain = true;
  for (const char c : bytes) plain &= c >= 0x20 && c < 0x7F;
  if (plain && text != ustring(bytes.begin(), bytes.end())) __builtin_trap();
  if (vxCompoundText::Decode("Titel " + std::string(bytes)) != u"Titel " + text) __builtin_trap();
  return 0;
}
