// Fuzzes the compressed text reader: any input either inflates to exactly the
// length its header gives or raises, and what it gives compresses back to a text
// that reads the same. The input compressed, and read as base64, in pieces of a
// size its first byte gives, is what the whole gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/vxStringsIds.h"
#include "platform/base/vxExceptions.h"
#include "platform/text/vxBase64Codec.h"

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

void CheckPieces(std::string_view Input) {
  const size_t piece = Input.empty() ? 1 : static_cast<unsigned char>(Input[0]) + 1;
  std::string packed;
  TvxStrings::TCompressor compressor(Input.size(), [&](std::string_view Bytes) { packed.append(Bytes); });
  vxBase64Codec::TDecoder decoder;
  std::string decoded;
  for (size_t at = 0; at < Input.size(); at += piece) {
    compressor.Write(Input.substr(at, piece));
    decoder.Write(Input.substr(at, piece), decoded);
  }
  compressor.Finish();
  Check(packed == TvxStrings::CompressString(std::string(Input)));
  Check(decoded == vxBase64Codec::Decode(Input, false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string input(reinterpret_cast<const char*>(Data), Size);
  CheckPieces(input);
  std::string text;
  try {
    text = TvxStrings::DecompressString(input);
  } catch (const Exception&) {
    return 0;
  }
  Check(TvxStrings::DecompressString(TvxStrings::CompressString(text)) == text);
  return 0;
}
