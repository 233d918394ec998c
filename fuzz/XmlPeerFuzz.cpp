// Fuzzes the XML loader against expat, a conforming parser: every input is
// refused by both or read by both into the same elements, attributes,
// texts and CDATA sections, but for the loader's declared differences,
// which tests/support/vxXmlPeer.h lists and applies (a document type
// declaration and deeper nesting refused, blanks between elements dropped,
// a UTF-8 byte order mark before another declared encoding refused, the
// names of encodings it takes besides expat's). The seeds are documents the
// system writes and the edges of the rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz/FuzzInput.h"
#include "tests/support/vxXmlPeer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string input(reinterpret_cast<const char*>(Data), Size);
  if (const std::optional<std::string> difference = vxXmlPeer::Difference(input)) {
    fprintf(stderr, "the loader and expat differ: %s\n", difference->c_str());
    vxFuzz::Fail();
  }
  return 0;
}
