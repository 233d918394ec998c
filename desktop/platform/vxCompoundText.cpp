// The compound-text decoder: the ISO 2022 state (the sets in GL and GR)
// followed byte by byte, the characters of the legacy sets decoded by ICU,
// run by run, save the cells that X reads otherwise (vxCompoundTextSets).
#include "desktop/platform/vxCompoundText.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/platform/vxCompoundTextSets.h"

namespace vxCompoundText {

namespace {

constexpr char Esc = 0x1B;
constexpr unsigned char Csi = 0x9B;
constexpr char16_t Replacement = 0xFFFD;

using vxCompoundTextSets::TCharacterSet;
using vxCompoundTextSets::TKind;

// A designated set: its kind and final byte, and its table when it is a
// set of 96 or of 94 x 94 known here.
struct TSet {
  TKind Kind = TKind::Set94;
  char Final = 'B';
  const TCharacterSet* Table = nullptr;
};

TSet Designated(TKind Kind, char Final) {
  TSet set{Kind, Final, nullptr};
  if (Kind == TKind::Set94) return set;
  for (const TCharacterSet& known : vxCompoundTextSets::CharacterSets())
    if (known.Kind == Kind && known.Final == Final) set.Table = &known;
  return set;
}

// The code a cell of Set is read as when it is one of the cells listed
// with the set; nullopt when its converter reads it.
std::optional<char16_t> ListedCell(const TCharacterSet& Set, uint16_t Cell) {
  const auto after = std::upper_bound(Set.Runs.begin(), Set.Runs.end(), Cell,
                                      [](uint16_t C, const vxCompoundTextSets::TCellRun& Run) { return C < Run.First; });
  if (after == Set.Runs.begin() || Cell > std::prev(after)->Last) return std::nullopt;
  return std::prev(after)->Code;
}

std::string AsciiLower(std::string_view Text) {
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The ICU converter for the encoding an extended segment names (the X
// registry and encoding, such as "big5-0"); empty for one not known.
std::string ExtendedSegmentConverter(std::string_view Name) {
  const std::string name = AsciiLower(Name);
  static constexpr std::pair<std::string_view, const char*> Known[] = {
      {"iso10646-1", "UTF-16BE"}, {"utf-8", "UTF-8"},     {"big5-0", "Big5"},     {"big5hkscs-0", "Big5-HKSCS"},
      {"gbk-0", "GBK"},           {"gb18030-0", "GB18030"}, {"koi8-r", "KOI8-R"}, {"koi8-u", "KOI8-U"}};
  for (const auto& [x11, icu] : Known)
    if (name == x11) return icu;
  if (name.starts_with("iso8859-")) return "ISO-8859-" + name.substr(8);
  return {};
}

bool Control(char16_t C) { return (C < 0x20 && C != u'\t' && C != u'\n') || (C >= 0x7F && C < 0xA0); }

// Decodes runs of bytes of one encoding at a time into the text.
class TOutput {
 public:
  void Char(char16_t C) {
    Flush();
    FText.push_back(C);
  }
  // Whole characters in the encoding Converter (an ICU name), decoded
  // together with the characters next to them in the same encoding.
  void Characters(const std::string& Converter, std::string_view Data) {
    if (Converter != FConverter) Flush();
    FConverter = Converter;
    FPending.append(Data);
  }
  // A segment in the encoding Converter (empty: one not known, each byte
  // then U+FFFD), decoded on its own: a character cut short at its end is
  // not completed by what follows.
  void Segment(const std::string& Converter, std::string_view Data) {
    Flush();
    Characters(Converter, Data);
    Flush();
  }
  ustring Finish() {
    Flush();
    return std::move(FText);
  }

 private:
  void Flush() {
    if (FPending.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        FConverter.empty() ? nullptr : ucnv_open(FConverter.c_str(), &status), ucnv_close);
    bool decoded = false;
    if (converter && U_SUCCESS(status)) {
      // No encoding here takes more than two UTF-16 units a byte.
      ustring run(FPending.size() * 2, u'\0');
      const int32_t length = ucnv_toUChars(converter.get(), run.data(), static_cast<int32_t>(run.size()),
                                           FPending.data(), static_cast<int32_t>(FPending.size()), &status);
      if (U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        // Control characters have no place in a title, whatever encoding
        // they come in; tab and newline are text.
        for (const char16_t c : std::u16string_view(run).substr(0, static_cast<size_t>(length)))
          if (!Control(c)) FText.push_back(c);
        decoded = true;
      }
    }
    if (!decoded) FText.append(FPending.size(), Replacement);
    FPending.clear();
  }

  ustring FText;
  std::string FConverter;
  std::string FPending;
};

class TDecoder {
 public:
  explicit TDecoder(std::string_view Bytes) : FBytes(Bytes) {}

  ustring Run() {
    while (FAt < FBytes.size()) {
      const auto byte = static_cast<unsigned char>(FBytes[FAt]);
      if (byte == static_cast<unsigned char>(Esc)) {
        Escape();
      } else if (byte == Csi) {
        ControlSequence();
      } else if (byte == '\t' || byte == '\n' || byte == ' ') {
        FOut.Char(byte);
        ++FAt;
      } else if (byte > 0x20 && byte < 0x7F) {
        Graphic(FGl, false);
      } else if (byte >= 0xA0) {
        Graphic(FGr, true);
      } else {
        ++FAt;  // other control characters have no place in a title
      }
    }
    return FOut.Finish();
  }

 private:
  // One character of Set at FAt, from GL or (High) GR.
  void Graphic(const TSet& Set, bool High) {
    const auto byte = static_cast<unsigned char>(FBytes[FAt]);
    const auto low = static_cast<unsigned char>(byte & 0x7F);
    ++FAt;
    switch (Set.Kind) {
      case TKind::Set96:
        return Cell(Set, low);
      case TKind::Set94:
        if (low < 0x21 || low > 0x7E) {
          FOut.Char(Replacement);  // 0xA0 and 0xFF are not in a 94-set
        } else if (Set.Final == 'B') {
          FOut.Char(low);
        } else if (Set.Final == 'J') {  // JIS X 0201 Roman
          FOut.Char(low == 0x5C ? u'\u00A5' : low == 0x7E ? u'\u203E' : char16_t{low});
        } else if (Set.Final == 'I' && low <= 0x5F) {  // JIS X 0201 Katakana
          FOut.Char(static_cast<char16_t>(0xFF61 + (low - 0x21)));
        } else {
          FOut.Char(Replacement);
        }
        return;
      case TKind::Set94x94: {
        // Two bytes a character, both from the same half.
        const bool paired = FAt < FBytes.size() &&
                            (static_cast<unsigned char>(FBytes[FAt]) >= 0x80) == High &&
                            (static_cast<unsigned char>(FBytes[FAt]) & 0x7F) > 0x20 &&
                            (static_cast<unsigned char>(FBytes[FAt]) & 0x7F) < 0x7F;
        if (!paired || low < 0x21 || low > 0x7E) {
          if (paired) ++FAt;
          FOut.Char(Replacement);
          return;
        }
        const auto second = static_cast<unsigned char>(FBytes[FAt++] & 0x7F);
        return Cell(Set, static_cast<uint16_t>(low << 8 | second));
      }
    }
  }

  // The character in the cell of a set of 96 or of 94 x 94.
  void Cell(const TSet& Set, uint16_t Cell) {
    if (Set.Table == nullptr) return FOut.Char(Replacement);
    if (const std::optional<char16_t> listed = ListedCell(*Set.Table, Cell)) return FOut.Char(*listed);
    if (Set.Table->Converter == nullptr) return FOut.Char(Replacement);
    std::string bytes(Set.Table->Lead);
    if (Cell > 0xFF) bytes.push_back(static_cast<char>((Cell >> 8) | 0x80));
    bytes.push_back(static_cast<char>((Cell & 0xFF) | 0x80));
    FOut.Characters(Set.Table->Converter, bytes);
  }

  // An escape sequence at FAt: ESC, intermediate bytes (0x20-0x2F), a
  // final byte (0x30-0x7E).
  void Escape() {
    const size_t start = ++FAt;
    while (FAt < FBytes.size() && FBytes[FAt] >= 0x20 && FBytes[FAt] <= 0x2F) ++FAt;
    if (FAt >= FBytes.size()) return;  // cut short: nothing more follows
    const std::string_view intermediates = FBytes.substr(start, FAt - start);
    const char final = FBytes[FAt];
    if (final < 0x30 || final > 0x7E) return;  // not an escape sequence: the byte is read again
    ++FAt;
    if (intermediates == "(") {
      FGl = Designated(TKind::Set94, final);
    } else if (intermediates == ")") {
      FGr = Designated(TKind::Set94, final);
    } else if (intermediates == "-") {
      FGr = Designated(TKind::Set96, final);
    } else if (intermediates == "$(" || (intermediates == "$" && final >= '@' && final <= 'B')) {
      FGl = Designated(TKind::Set94x94, final);
    } else if (intermediates == "$)") {
      FGr = Designated(TKind::Set94x94, final);
    } else if (intermediates == "%" && final == 'G') {
      Utf8Segment();
    } else if (intermediates == "%/" && final >= '0' && final <= '4') {
      ExtendedSegment();
    }
    // Any other sequence changes nothing that can be shown.
  }

  // UTF-8 up to the next escape sequence (ESC % @ as a rule, which then
  // changes nothing) or the end: ESC is no part of UTF-8 text.
  void Utf8Segment() {
    const size_t end = std::min(FBytes.find(Esc, FAt), FBytes.size());
    FOut.Segment("UTF-8", FBytes.substr(FAt, end - FAt));
    FAt = end;
  }

  // Two length bytes (M - 128) * 128 + (L - 128), then that many bytes: the
  // encoding's name, STX and the text in it.
  void ExtendedSegment() {
    if (FBytes.size() - FAt < 2) {
      FAt = FBytes.size();
      return;
    }
    const auto m = static_cast<unsigned char>(FBytes[FAt]), l = static_cast<unsigned char>(FBytes[FAt + 1]);
    FAt += 2;
    if (m < 0x80 || l < 0x80) return;  // not a length: what follows is read as text
    const size_t length = std::min<size_t>((m - 0x80) * 128u + (l - 0x80), FBytes.size() - FAt);
    const std::string_view segment = FBytes.substr(FAt, length);
    FAt += length;
    const size_t stx = segment.find('\x02');
    if (stx == std::string_view::npos) return;
    FOut.Segment(ExtendedSegmentConverter(segment.substr(0, stx)), segment.substr(stx + 1));
  }

  // CSI, parameter bytes (0x30-0x3F), intermediates (0x20-0x2F) and a final
  // byte (0x40-0x7E): the direction of the text, which a title's text does
  // not keep.
  void ControlSequence() {
    ++FAt;
    while (FAt < FBytes.size() && FBytes[FAt] >= 0x30 && FBytes[FAt] <= 0x3F) ++FAt;
    while (FAt < FBytes.size() && FBytes[FAt] >= 0x20 && FBytes[FAt] <= 0x2F) ++FAt;
    if (FAt < FBytes.size() && FBytes[FAt] >= 0x40 && FBytes[FAt] <= 0x7E) ++FAt;
  }

  std::string_view FBytes;
  size_t FAt = 0;
  // The initial state: ASCII in GL, the right half of Latin-1 in GR.
  TSet FGl = Designated(TKind::Set94, 'B');
  TSet FGr = Designated(TKind::Set96, 'A');
  TOutput FOut;
};

}  // namespace

ustring Decode(std::string_view Bytes) { return TDecoder(Bytes).Run(); }

}  // namespace vxCompoundText
