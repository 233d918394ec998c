// Fuzzes the compound-text decoder of window titles: any bytes decode
// without a crash to at most two UTF-16 units a byte and without control
// characters but tab and newline; plain ASCII comes back as it is, ASCII
// before any text changes nothing of what follows, and neither does a UTF-8
// segment cut short before it.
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
  for (const char16_t c : text)
    if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c < 0xA0)) __builtin_trap();
  if (vxCompoundText::Decode("Titel " + std::string(bytes)) != u"Titel " + text) __builtin_trap();
  // Half a character at the end of a segment before them completes nothing.
  if (vxCompoundText::Decode("\x1B%G\xC3\x1B%@" + std::string(bytes)) != u"\uFFFD" + text) __builtin_trap();
  return 0;
}
