// The character sets that compound text designates to GL or GR, as X reads
// them: each read by an ICU converter, except for the cells listed with it
// (where the converter follows a vendor's mapping, reads cells the set does
// not have, or where there is no converter at all).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vxCompoundTextSets {

// Sets of 94 characters (one byte each), of 96, and of 94 x 94 (two bytes).
enum class TKind { Set94, Set96, Set94x94 };

// Cells First to Last read as Code (U+FFFD: cells the set does not have).
// A cell is the character's bytes without their high bits: one byte
// (0x20-0x7F) or row << 8 | column (0x21-0x7E each).
struct TCellRun {
  uint16_t First;
  uint16_t Last;
  char16_t Code;
};

struct TCharacterSet {
  TKind Kind;
  char Final;  // the final byte of the escape sequence that designates it
  // The ICU converter of an encoding that holds the set with its bytes'
  // high bits set; null: none.
  const char* Converter;
  std::string_view Lead;  // bytes before each character in that encoding
  std::span<const TCellRun> Runs;  // sorted, not overlapping
};

// The sets of 96 and of 94 x 94 characters known here.
std::span<const TCharacterSet> CharacterSets();

}  // namespace vxCompoundTextSets
