// The import's reader of an export document, a block at a time: the bytes
// decoded to UTF-8 as the document parser decodes them, every character
// checked, the text split at the tags, each node's own part read by the
// document parser and the export document's content reader, and every
// other piece checked by the document parser where it stands.
#include "configstore/internal/vxConfigManagerImportReader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "configstore/vxConfigManager.h"
#include "core/vxFilesPaths.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxRuntime.h"

namespace {

using vxXmlText::TEncoding;
using vxXmlText::TTextFault;

constexpr size_t BlockSize = 64 * 1024;
// A node's part is handed out when it grows past this (the rest follows in
// parts of its own), so that a node of many properties is never held whole.
constexpr size_t PartBytes = 256 * 1024;
// The most memory the keys of a content take before they go into the
// session's temporary table.
constexpr size_t KeyBytes = 2 * 1024 * 1024;

bool IsBlank(std::string_view Text) { return Text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The name of the element a start or end tag stands for.
std::string_view TagName(std::string_view Tag) {
  const size_t from = Tag.starts_with("</") ? 2 : 1;
  size_t to = from;
  for (; to < Tag.size(); ++to) {
    const char c = Tag[to];
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
  }
  return Tag.substr(from, to - from);
}

bool IsEmptyElement(std::string_view Tag) { return Tag.size() >= 2 && Tag[Tag.size() - 2] == '/'; }

// An end tag holds its name and blanks only.
bool IsWellFormedEndTag(std::string_view Tag) {
  const std::string_view rest = Tag.substr(2 + TagName(Tag).size());
  return !rest.empty() && rest.back() == '>' && IsBlank(rest.substr(0, rest.size() - 1));
}

// Text and markup outside the document element, checked as the document
// parser checks them there (a declaration, comments, processing
// instructions and blanks only).
void CheckOutside(std::string_view Token) {
  if (IsBlank(Token)) return;
  TXMLDocument().LoadFromUtf8("<r/>" + std::string(Token));
}

// The markup that begins the document, which may be its declaration.
void CheckStart(std::string_view Token) { TXMLDocument().LoadFromUtf8(std::string(Token) + "<r/>"); }

// Text and markup inside an element, checked as the document parser checks
// them there.
void CheckInside(std::string_view Content) {
  if (IsBlank(Content)) return;
  TXMLDocument().LoadFromUtf8("<r>" + std::string(Content) + "</r>");
}

// Elements of a kind as the content reader tells them: the name trimmed
// and upper-cased (only an ASCII name can be "NODE" or "PROPERTY" so).
bool IsElement(std::string_view Name, std::string_view Written, std::string_view Upper) {
  if (Name == Written) return true;
  if (Name.size() != Upper.size()) return false;
  std::string upper(Name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == Upper;
}
bool IsNode(std::string_view Name) { return IsElement(Name, "Node", "NODE"); }
bool IsProperty(std::string_view Name) { return IsElement(Name, "Property", "PROPERTY"); }

// The end of the longest part of the text Text that the document parser
// reads as the whole text reads there: not within a reference, a CR LF
// pair or a "]]>" (Text ends with a whole character); 0 when there is
// none. Of a run of CR only the last waits, of a run of "]" the last two,
// so that what waits stays short however long the run.
size_t SafeEnd(std::string_view Text) {
  size_t end = Text.size();
  if (end > 0 && Text[end - 1] == '\r')
    --end;
  else
    while (end > 0 && end + 2 > Text.size() && Text[end - 1] == ']') --end;
  // A reference without its ";" waits from its "&" on (and one before it
  // without a ";" too: the parser reads up to the next).
  for (;;) {
    if (end == 0) return 0;
    const size_t reference = Text.rfind('&', end - 1);
    if (reference == std::string_view::npos || Text.find(';', reference) < end) return end;
    end = reference;
  }
}

// Makes room in a large value's Text for More bytes, in powers of two: the
// text takes alike whatever pieces it comes in.
void MakeRoom(std::string& Text, size_t More) {
  if (Text.size() + More > Text.capacity()) Text.reserve(std::bit_ceil(Text.size() + More));
}

// Appends Piece, the next part of a CDATA section's text, with its line
// ends as the parser reads them: CR LF and a CR alone one LF. Cr: the part
// before ended in a CR (and so may this one).
void AppendLineEnds(std::string& Out, std::string_view Piece, bool& Cr) {
  if (Piece.empty()) return;
  if (Cr && Piece.front() == '\n') Piece.remove_prefix(1);
  Cr = false;
  for (size_t cr; (cr = Piece.find('\r')) != std::string_view::npos;) {
    Out.append(Piece.substr(0, cr));
    Out += '\n';
    Piece.remove_prefix(cr + 1);
    if (Piece.empty()) {
      Cr = true;
      return;
    }
    if (Piece.front() == '\n') Piece.remove_prefix(1);
  }
  Out.append(Piece);
}

// The end of the last whole character of UTF-8 Bytes: one cut by the end
// waits for the rest of its bytes.
size_t WholeUtf8(std::string_view Bytes) {
  for (size_t back = 1; back <= 3 && back <= Bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(Bytes[Bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? Bytes.size() - back : Bytes.size();
  }
  return Bytes.size();
}

// ---- The plain form of a node's part ------------------------------------------------
// What the export writes: ASCII names, attributes as Name="value" after one
// blank or more, values and texts without references, line breaks, tabs
// or '>' in texts. Only in that form do the attributes and texts stand in
// the part as the document parser would give them; anything else is left
// to the parser, whose rules (and errors) then hold.

bool IsNameStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C == ':'; }
bool IsNameChar(char C) { return IsNameStart(C) || (C >= '0' && C <= '9') || C == '-' || C == '.'; }

// Reads the start tag at Text's front in the plain form, its attributes
// appended to Attributes (those from From on are its own); false for
// anything else, an attribute named twice too.
template <class TAttribute>
bool PlainStartTag(std::string_view& Text, std::string_view& Name, bool& Empty, std::vector<TAttribute>& Attributes,
                   size_t From) {
  const char* at = Text.data();
  const char* const end = at + Text.size();
  // The name from at on; empty when none stands there.
  const auto name = [&]() -> std::string_view {
    const char* const from = at;
    if (at == end || !IsNameStart(*at)) return {};
    while (++at != end && IsNameChar(*at)) {
    }
    return {from, static_cast<size_t>(at - from)};
  };
  if (at == end || *at++ != '<') return false;
  Name = name();
  if (Name.empty()) return false;
  for (;;) {
    if (at == end) return false;
    if (*at == '>' || (*at == '/' && at + 1 != end && at[1] == '>')) {
      Empty = *at == '/';
      at += Empty ? 2 : 1;
      Text.remove_prefix(static_cast<size_t>(at - Text.data()));
      return true;
    }
    if (*at != ' ') return false;
    while (at != end && *at == ' ') ++at;
    if (at != end && (*at == '>' || *at == '/')) continue;
    const std::string_view attribute = name();
    if (attribute.empty() || at == end || *at != '=') return false;
    if (++at == end || (*at != '"' && *at != '\'')) return false;
    const char quote = *at++;
    const char* const value = at;
    for (; at != end && *at != quote; ++at)
      if (*at == '<' || *at == '&' || *at == '\t' || *at == '\n' || *at == '\r') return false;
    if (at == end) return false;
    for (size_t i = From; i < Attributes.size(); ++i)
      if (Attributes[i].Name == attribute) return false;
    Attributes.push_back({attribute, std::string_view(value, static_cast<size_t>(at - value))});
    ++at;
  }
}

// Printable ASCII, tabs and line breaks only: other characters are the
// parser's to check.
bool IsPlainText(std::string_view Text) {
  const auto plain = [](char C) {
    const auto u = static_cast<unsigned char>(C);
    return u < 0x80 && (u >= 0x20 || C == '\t' || C == '\n' || C == '\r');
  };
  // Eight bytes at a time where none is below 0x20 or above 0x7F.
  constexpr uint64_t highs = 0x8080808080808080, blanks = 0x2020202020202020;
  size_t i = 0;
  for (; i + 8 <= Text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, Text.data() + i, 8);
    if (((word | ((word - blanks) & ~word)) & highs) == 0) continue;
    for (size_t k = i; k < i + 8; ++k)
      if (!plain(Text[k])) return false;
  }
  for (; i < Text.size(); ++i)
    if (!plain(Text[i])) return false;
  return true;
}

ustring Widened(std::string_view Ascii) { return ustring(Ascii.begin(), Ascii.end()); }

}  // namespace

// ---- The keys of a content ---------------------------------------------------------------

TImportReader::TKeyTree::TKeyTree(vxData::TDataConnection* Session, int32_t TimeoutSeconds)
    : FSession(Session), FTimeout(TimeoutSeconds) {}

void TImportReader::TKeyTree::Clear() {
  std::u16string().swap(FText);
  FParts.assign(1, TPart{0, 0, 0, true});
  FSlots.assign(16, 0);
  FSlashes = false;
  if (FInTable) FTable->Clear();
  FInTable = false;
}

void TImportReader::TKeyTree::Spill() {
  if (!FTable) FTable = std::make_unique<TImportKeyTable>(*FSession, FTimeout);
  FTable->Clear();
  for (size_t at = 1; at < FParts.size(); ++at) {
    const TPart& part = FParts[at];
    FTable->Put(part.Parent, ustring(std::u16string_view(FText).substr(part.From, part.Size)), at, part.Key);
  }
  FNext = FParts.size();
  std::u16string().swap(FText);
  std::vector<TPart>().swap(FParts);
  std::vector<uint32_t>().swap(FSlots);
  FInTable = true;
}

size_t TImportReader::TKeyTree::Slot(uint32_t Parent, std::u16string_view Text) const {
  const size_t hash = std::hash<std::u16string_view>()(Text) ^ (size_t{Parent} * 0x9E3779B97F4A7C15ull);
  const size_t mask = FSlots.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const uint32_t at = FSlots[slot];
    if (at == 0) return slot;
    const TPart& part = FParts[at - 1];
    if (part.Parent == Parent && std::u16string_view(FText).substr(part.From, part.Size) == Text) return slot;
  }
}

uint32_t TImportReader::TKeyTree::Part(uint32_t Parent, std::u16string_view Text) {
  size_t slot = Slot(Parent, Text);
  if (FSlots[slot] != 0) return FSlots[slot] - 1;
  if (2 * (FParts.size() + 1) > FSlots.size()) {
    // Half full at most: twice the slots, every part in again.
    std::vector<uint32_t> slots(2 * FSlots.size(), 0);
    FSlots.swap(slots);
    for (uint32_t at : slots)
      if (at != 0) {
        const TPart& part = FParts[at - 1];
        FSlots[Slot(part.Parent, std::u16string_view(FText).substr(part.From, part.Size))] = at;
      }
    slot = Slot(Parent, Text);
  }
  if (FText.size() + Text.size() >= UINT32_MAX || FParts.size() >= UINT32_MAX - 1)
    throw Exception(u"the names of the document's nodes are too long to be read");
  FParts.push_back(TPart{Parent, static_cast<uint32_t>(FText.size()), static_cast<uint32_t>(Text.size()), false});
  FText += Text;
  FSlots[slot] = static_cast<uint32_t>(FParts.size());
  return static_cast<uint32_t>(FParts.size() - 1);
}

uint64_t TImportReader::TKeyTree::Add(uint64_t At, std::u16string_view Name, bool Later, bool& Known) {
  if (Name.find(u'/') != std::u16string_view::npos) FSlashes = true;
  if (!FInTable) {
    auto at = static_cast<uint32_t>(At);
    for (;;) {
      const size_t slash = Name.find(u'/');
      at = Part(at, Name.substr(0, slash));
      if (slash == std::u16string_view::npos) break;
      Name.remove_prefix(slash + 1);
    }
    Known = FParts[at].Key;
    FParts[at].Key = true;
    const size_t bytes =
        FText.capacity() * sizeof(char16_t) + FParts.capacity() * sizeof(TPart) + FSlots.capacity() * sizeof(uint32_t);
    if (FSession && bytes > KeyBytes) Spill();
    return at;
  }
  if (Later && !FSlashes) {
    // A key no node had: written with the next batch.
    Known = false;
    FTable->Put(At, ustring(Name), FNext, true);
    return FNext++;
  }
  for (;;) {
    const size_t slash = Name.find(u'/');
    const bool last = slash == std::u16string_view::npos;
    const ustring text(Name.substr(0, slash));
    TImportKeyTable::TFound part;
    if (!FTable->Find(At, text, part)) {
      part.Place = FNext++;
      FTable->Put(At, text, part.Place, last);
    } else if (last && !part.Key) {
      FTable->MarkKey(At, text);
    }
    if (last) {
      Known = part.Key;
      return part.Place;
    }
    At = part.Place;
    Name.remove_prefix(slash + 1);
  }
}

// ---- The decoded text ----------------------------------------------------------------

vxFileSystem::TRereadableInput TImportReader::Open(const ustring& FileName) {
  vxFileSystem::TRereadableInput input(FileName, TvxFiles::GetTempPath());
  if (!input.Valid()) {
    const int error = errno;
    throw EOSError(u"cannot read file " + FileName + u" (" + Utf8ToWide(vxExceptions::ErrnoText(error)) + u")", error);
  }
  return input;
}

TImportReader::TImportReader(const ustring& FileName, ustring& InfoText, bool Plain,
                             vxData::TDataConnection* Session, int32_t TimeoutSeconds, size_t LargeText)
    : TImportReader(Open(FileName), nullptr, InfoText, Plain, Session, TimeoutSeconds, LargeText) {}

TImportReader::TImportReader(const vxFileSystem::TRereadableInput& Input, ustring& InfoText, bool Plain,
                             vxData::TDataConnection* Session, int32_t TimeoutSeconds, size_t LargeText)
    : TImportReader(vxFileSystem::TRereadableInput(), &Input, InfoText, Plain, Session, TimeoutSeconds, LargeText) {}

TImportReader::TImportReader(vxFileSystem::TRereadableInput Own, const vxFileSystem::TRereadableInput* Input,
                             ustring& InfoText, bool Plain, vxData::TDataConnection* Session, int32_t TimeoutSeconds,
                             size_t LargeText)
    : FOwnInput(std::move(Own)),
      FInput(Input ? Input : &FOwnInput),
      FLargeText(std::max<size_t>(LargeText, 1)),
      FNames(Session, TimeoutSeconds),
      FKeys(Session, TimeoutSeconds),
      FInfoText(InfoText),
      FPlain(Plain) {
  FKeys.Clear();
  // Read whole, a document whose encoding is refused is refused for that
  // alone, before any of its characters is looked at.
  ReadEncoding();
  try {
    Start();
  } catch (const EDOMParseError&) {
    Refuse();
  }
}

// What runs once a document (its start, what stands around the document
// element, the refusals) is marked cold: the compiler then spends its
// inlining on the reading of the nodes, which runs for each of them.
// The encoding, from the first block (and the rest of a declaration it
// cuts, read in one pass): a byte order mark, UTF-16 by its first
// character, or the one the declaration names.
[[gnu::cold]] void TImportReader::ReadEncoding() {
  vxXmlText::TDocumentStart start;
  while (!start.Add(ReadBlock()) && !FEnd) {
  }
  FRaw = std::move(start.Bytes);
  // The blanks of a long declaration that it left out.
  FLeftOuts = std::move(start.LeftOut);
  if (!FLeftOuts.empty()) FLeftOut = FBase = FLeftOuts.back().second;
  size_t mark = 0;
  FEncoding = vxXmlText::DocumentEncoding(FRaw, mark);
  FRaw.erase(0, mark);
  FMark = mark;
}

[[gnu::cold]] void TImportReader::Start() {
  Decode({}, FEnd);
  // What is left of the bytes read is the file's last before FReadAt.
  FKnownAt = FBase + FBuffer.size();
  FKnownRaw = FReadAt - FRaw.size();
  ReadProlog();
  ReadRoot();
}

std::string TImportReader::ReadBlock() {
  std::string block(BlockSize, '\0');
  const int64_t got = FInput->ReadAt(block.data(), block.size(), FReadAt);
  if (got < 0) throw EOSError(u"cannot read the document (" + Utf8ToWide(vxExceptions::ErrnoText(errno)) + u")", errno);
  block.resize(static_cast<size_t>(got));
  FReadAt += block.size();
  FEnd = block.size() < BlockSize;
  return block;
}

void TImportReader::Decode(std::string_view Bytes, bool Last) {
  FRaw += Bytes;
  TTextFault fault = TTextFault::None;
  switch (FEncoding) {
    case TEncoding::Utf8:
    case TEncoding::Ascii: {
      const std::string_view text(FRaw.data(), Last ? FRaw.size() : WholeUtf8(FRaw));
      fault = vxXmlText::TextFault(text, FEncoding);
      FBuffer += text;
      FRaw.erase(0, text.size());
      break;
    }
    case TEncoding::Latin1:
    case TEncoding::Windows1252: {
      ustring text;
      if (FEncoding == TEncoding::Windows1252) {
        text = AnsiToWide(FRaw);
      } else {
        text.assign(FRaw.size(), u'\0');  // each byte is its code point
        for (size_t i = 0; i < FRaw.size(); ++i) text[i] = static_cast<unsigned char>(FRaw[i]);
      }
      if (!TXMLDocument::IsValidText(text)) fault = TTextFault::Character;
      FBuffer += WideToUtf8(text);
      FRaw.clear();
      break;
    }
    case TEncoding::Utf16LE:
    case TEncoding::Utf16BE: {
      const bool little = FEncoding == TEncoding::Utf16LE;
      ustring text(FRaw.size() / 2, u'\0');
      for (size_t i = 0; i < text.size(); ++i) {
        const auto lo = static_cast<unsigned char>(FRaw[2 * i + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(FRaw[2 * i + (little ? 1 : 0)]);
        text[i] = static_cast<char16_t>(lo | (hi << 8));
      }
      // A pair cut by the block's end waits for its second half.
      size_t keep = FRaw.size() % 2;
      if (!Last && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
        text.pop_back();
        keep += 2;
      }
      if (!TXMLDocument::IsValidText(text)) fault = TTextFault::Character;
      if (Last && keep != 0) fault = TTextFault::Malformed;
      FBuffer += WideToUtf8(text);
      FRaw.erase(0, FRaw.size() - keep);
      break;
    }
  }
  if (fault == TTextFault::None) return;
  FFault = std::max(FFault, fault);
  vxXmlText::RaiseTextFault(fault, FEncoding);
}

[[gnu::cold]] void TImportReader::Refuse() {
  // Read whole, a document's characters are checked before anything else,
  // a malformed text before a character outside the XML ranges.
  const TTextFault raised = FFault;
  while (!FEnd && FFault != TTextFault::Malformed) {
    const std::string block = ReadBlock();
    try {
      Decode(block, FEnd);
    } catch (const EDOMParseError&) {
      // noted in FFault
    }
    FBase += FBuffer.size();
    FBuffer.clear();
    FPos = 0;
  }
  if (FFault > raised) vxXmlText::RaiseTextFault(FFault, FEncoding);
  throw;
}

bool TImportReader::Fill(size_t Count) {
  while (FBuffer.size() - FPos < Count) {
    if (FEnd) return false;
    if (FPos >= BlockSize) {
      if (FKnownAt < FBase + FPos) RawOffset(FBase + FPos);
      FBase += FPos;
      FBuffer.erase(0, FPos);
      FPos = 0;
    }
    const std::string block = ReadBlock();  // before FEnd is read
    Decode(block, FEnd);
  }
  return true;
}

bool TImportReader::StartsWith(std::string_view Text) {
  return Fill(Text.size()) && std::string_view(FBuffer).substr(FPos, Text.size()) == Text;
}

TImportReader::TMark TImportReader::Here() {
  TMark mark{Offset(), FLeftOut, FLeftOuts.size(), {}, RawOffset(FBase + FPos)};
  if (!FLeftOuts.empty()) mark.Last = FLeftOuts.back();
  return mark;
}

uint64_t TImportReader::RawOffset(uint64_t At) {
  // The known place moves on with the reading (back only after a PutBack
  // or the start): each character is looked at about once.
  if (At >= FKnownAt)
    FKnownRaw += EncodedSize(std::string_view(FBuffer).substr(FKnownAt - FBase, At - FKnownAt));
  else
    FKnownRaw -= EncodedSize(std::string_view(FBuffer).substr(At - FBase, FKnownAt - At));
  FKnownAt = At;
  return FKnownRaw;
}

uint64_t TImportReader::EncodedSize(std::string_view Text) const {
  if (FEncoding == TEncoding::Utf8 || FEncoding == TEncoding::Ascii) return Text.size();
  // A byte or a UTF-16 unit a character (two units beyond the first 64K
  // characters, which no single-byte encoding holds).
  const uint64_t unit = FEncoding == TEncoding::Utf16LE || FEncoding == TEncoding::Utf16BE ? 2 : 1;
  uint64_t size = 0;
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 || byte >= 0xC0) size += unit;
    if (byte >= 0xF0) size += unit;
  }
  return size;
}

void TImportReader::Rewind(const TMark& Mark) {
  FLeftOuts.resize(Mark.LeftOuts);
  if (!FLeftOuts.empty()) FLeftOuts.back() = Mark.Last;
  FLeftOut = Mark.LeftOut;
  FBase = Mark.At + Mark.LeftOut;
  FBuffer.clear();
  FPos = 0;
  FRaw.clear();
  FReadAt = Mark.Raw;
  FKnownAt = FBase;
  FKnownRaw = Mark.Raw;
  FEnd = false;
}

void TImportReader::PutBack(const TMark& Mark, std::string_view Text) {
  // Text is FBuffer's text from Mark on: a place known there stays known.
  if (FKnownAt < Mark.At + FLeftOut) RawOffset(Mark.At + FLeftOut);
  FBuffer.replace(0, FPos, Text);
  FPos = 0;
  FBase = Mark.At + FLeftOut;
}

void TImportReader::LeaveOut(uint64_t At, uint64_t Count) {
  if (Count == 0) return;
  FLeftOut += Count;
  // What was left out after At was within what goes now.
  while (!FLeftOuts.empty() && FLeftOuts.back().first >= At) FLeftOuts.pop_back();
  FLeftOuts.emplace_back(At, FLeftOut);
}

uint64_t TImportReader::DocumentOffset(uint64_t At) const {
  const auto after = std::upper_bound(FLeftOuts.begin(), FLeftOuts.end(), std::pair(At, UINT64_MAX));
  return after == FLeftOuts.begin() ? At : At + std::prev(after)->second;
}

void TImportReader::ReadUntil(std::string_view Stop, std::string& Out, bool Layout, size_t Bound) {
  // Read apart (Layout, the markup grown past a large text), the markup
  // stands as one the document parser reads alike: a comment as one
  // character, "-" when it holds "--" or ends with "-" (which the parser
  // refuses), else "c"; an instruction as its target (of a long one its
  // first TargetKept bytes, and its first character that no name holds)
  // and the character after it; a declaration (an instruction named "xml"
  // in any letter case) as what TDeclarationRuns keeps of it, up to its
  // first character that no declaration holds. One the document ends in
  // keeps its last characters, where the parser names the fault.
  constexpr size_t TailBytes = 16, TargetKept = 64;
  const uint64_t from = Offset() - Out.size();
  const bool comment = Out == "<!--";
  bool apart = false, dashes = false;
  char last = 0;
  std::string tail;  // the last bytes read apart
  const auto readApart = [&](size_t Keep) {
    apart = true;
    const std::string_view piece = std::string_view(Out).substr(Keep);
    tail.assign(piece.substr(piece.size() - std::min(piece.size(), TailBytes)));
    LeaveOut(from + Keep, piece.size() - tail.size());
    Out.resize(Keep);
  };
  // An instruction grown long is looked at from Looked on, each character
  // once, what it need not hold left out as it goes.
  enum class TPhase { Target, Declaration } phase = TPhase::Target;
  bool shortening = false, strange = false, ended = false;
  size_t looked = Out.size(), target = 0;
  vxXmlText::TDeclarationRuns runs;
  // The character of a long target last left out, while none was kept
  // after it: one the document ends in stands again at the end, where the
  // parser names the fault (every character left out is one of a name to
  // the parser, which takes any byte beyond ASCII for one).
  std::string lastLeftOut;
  // Once the target or the declaration has ended, the rest is read apart
  // after one more character (the parser names a fault just after the one
  // that ends them).
  const auto readApartAfter = [&] {
    ended = true;
    if (looked == Out.size()) return;
    const auto lead = static_cast<unsigned char>(Out[looked]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (Out.size() - looked >= length) readApart(looked + length);
  };
  const auto shorten = [&] {
    const size_t end = looked + WholeUtf8(std::string_view(Out).substr(looked));
    size_t kept = looked;
    for (size_t i = looked; i < end;) {
      const auto lead = static_cast<unsigned char>(Out[i]);
      const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      bool keep = true, ends = false;
      if (phase == TPhase::Declaration) {
        ends = lead >= 0x80 || Out[i] == '>' || !vxXmlText::InDeclaration(Out[i]);
        keep = ends || runs.Keep(Out[i]);
      } else if (lead < 0x80 && !IsNameChar(Out[i])) {
        const auto is = [&](size_t At, char C) { return (Out[At] | 0x20) == C; };
        if (target == 3 && IsBlank(std::string_view(&Out[i], 1)) && is(2, 'x') && is(3, 'm') && is(4, 'l')) phase = TPhase::Declaration;
        else ends = true;
      } else {
        char32_t code = lead;
        if (lead >= 0x80) {
          code = lead & (0x3F >> (length - 1));
          for (size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(Out[i + k]) & 0x3F);
        }
        if (vxXmlText::IsNameCharacter(code)) {
          keep = target < TargetKept;
        } else {
          keep = !strange;  // the first that makes the target no name
          strange = true;
        }
        if (keep) target += length;
      }
      if (keep) {
        if (kept != i) std::memmove(Out.data() + kept, Out.data() + i, length);
        kept += length;
        lastLeftOut.clear();
      } else {
        LeaveOut(from + kept, length);
        if (phase == TPhase::Target) lastLeftOut.assign(Out, i, length);
        else lastLeftOut.clear();
      }
      i += length;
      if (ends) {
        Out.erase(kept, i - kept);
        looked = kept;
        readApartAfter();
        return;
      }
    }
    Out.erase(kept, end - kept);
    looked = kept;
  };
  const auto take = [&](std::string_view Piece) {
    if (!apart) {
      Out += Piece;
      // Past the bound the markup is read no further, and nothing apart.
      if (Out.size() > Bound || !Layout || (!shortening && Out.size() <= FLargeText)) return;
      if (!comment) {
        shortening = true;
        if (ended) readApartAfter();
        else shorten();
        return;
      }
      if (Out.size() == 4) return;  // an empty comment has nothing to read apart
      const std::string_view content = std::string_view(Out).substr(4);
      dashes = content.find("--") != std::string_view::npos;
      last = content.back();
      readApart(5);  // a character of a comment, which tells at the end
      return;
    }
    if (Piece.empty()) return;
    dashes = dashes || (last == '-' && Piece.front() == '-') || Piece.find("--") != std::string_view::npos;
    last = Piece.back();
    tail += Piece;
    const size_t drop = tail.size() - std::min(tail.size(), TailBytes);
    tail.erase(0, drop);
    LeaveOut(from + Out.size(), drop);
  };
  for (;;) {
    const size_t found = FBuffer.find(Stop, FPos);
    if (found != std::string::npos) {
      const std::string_view piece(FBuffer.data() + FPos, found - FPos);
      FPos = found + Stop.size();
      take(piece);
      if (apart) {
        if (comment) Out.back() = dashes || last == '-' ? '-' : 'c';
        LeaveOut(from + Out.size(), tail.size());
      }
      Out += Stop;
      return;
    }
    // All but what could be the beginning of Stop.
    const size_t keep = std::min(Stop.size() - 1, FBuffer.size() - FPos);
    const std::string_view piece(FBuffer.data() + FPos, FBuffer.size() - FPos - keep);
    FPos = FBuffer.size() - keep;
    take(piece);
    if (Out.size() > Bound) return;
    if (!Fill(keep + 1)) {
      const std::string_view rest(FBuffer.data() + FPos, FBuffer.size() - FPos);
      FPos = FBuffer.size();
      take(rest);
      Out += tail;
      if (!apart && !lastLeftOut.empty()) {
        FLeftOut -= lastLeftOut.size();
        FLeftOuts.back().second -= lastLeftOut.size();
        Out += lastLeftOut;
      }
      throw TUncheckedFault{Out, true, "the document ends inside a markup of its own"};
    }
  }
}

void TImportReader::ReadTag(std::string& Out, size_t Bound) {
  // A ">" inside a quoted attribute value ends nothing.
  char quote = 0;
  for (;;) {
    if (!Fill(1)) throw TUncheckedFault{Out, true, "the document ends inside a tag"};
    const char* const data = FBuffer.data();
    const size_t size = FBuffer.size();
    for (size_t i = FPos; i < size;) {
      if (quote) {
        const void* close = std::memchr(data + i, quote, size - i);
        if (!close) break;
        i = static_cast<size_t>(static_cast<const char*>(close) - data) + 1;
        quote = 0;
        continue;
      }
      const char c = data[i++];
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        Out.append(FBuffer, FPos, i - FPos);
        FPos = i;
        return;
      }
    }
    Out.append(FBuffer, FPos, size - FPos);
    FPos = size;
    if (Out.size() > Bound) return;
  }
}

TImportReader::TToken TImportReader::Read(std::string& Out, bool Layout, size_t Bound) {
  Out.clear();
  if (!Fill(1)) return TToken::End;
  if (FBuffer[FPos] != '<') {
    const uint64_t from = Offset();
    for (;;) {
      const size_t open = FBuffer.find('<', FPos);
      const size_t to = open == std::string::npos ? FBuffer.size() : open;
      Out.append(FBuffer, FPos, to - FPos);
      FPos = to;
      // A run of blanks longer than a large text stands as its first and
      // its last (where the parser names a fault at the document's end).
      if (Layout && Out.size() > FLargeText) {
        const size_t run = Out.find_last_not_of(" \t\r\n") + 1;
        if (Out.size() - run > FLargeText && Out.size() - run > 2) {
          LeaveOut(from + run + 1, Out.size() - run - 2);
          Out.erase(run + 1, Out.size() - run - 2);
        }
      }
      if (open != std::string::npos || Out.size() > Bound || !Fill(1)) return TToken::Text;
    }
  }
  // Most markup is a tag: the character after "<" tells which.
  const char second = Fill(2) ? FBuffer[FPos + 1] : '\0';
  if (second == '/') {
    ReadTag(Out, Bound);
    return TToken::EndTag;
  }
  if (second != '!' && second != '?') {
    ReadTag(Out, Bound);
    return TToken::StartTag;
  }
  // The end of a markup is looked for after its opening ("<!-->" opens a
  // comment only).
  for (const auto& [open, close] : {std::pair<std::string_view, std::string_view>{"<!--", "-->"},
                                    {"<![CDATA[", "]]>"}, {"<?", "?>"}}) {
    if (!StartsWith(open)) continue;
    Out.append(open);
    FPos += open.size();
    // Comments and instructions are layout wherever they stand.
    ReadUntil(close, Out, open != "<![CDATA[", Bound);
    return TToken::Markup;
  }
  // A document type (or markup of no kind): what follows its opening, as
  // far as the document parser looks to refuse it where it stands.
  constexpr size_t Lookahead = 256;
  Fill(Lookahead);
  Out.assign(FBuffer, FPos, Lookahead);
  FPos += Out.size();
  throw TUncheckedFault{Out, AtEnd(), "a document type declaration is not allowed"};
}

bool TImportReader::ReadText(std::string& Out, size_t Size) {
  for (;;) {
    const size_t open = FBuffer.find('<', FPos);
    const size_t to = open == std::string::npos ? FBuffer.size() : open;
    if (Out.size() + (to - FPos) >= Size) {
      // Whole characters (one at least).
      const std::string_view room(FBuffer.data() + FPos, Size > Out.size() ? Size - Out.size() : 0);
      size_t take = WholeUtf8(room);
      if (take == 0) {
        const auto lead = static_cast<unsigned char>(FBuffer[FPos]);
        take = std::min<size_t>(to - FPos, lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1);
      }
      Out.append(FBuffer, FPos, take);
      FPos += take;
      return FPos < to || open == std::string::npos;
    }
    Out.append(FBuffer, FPos, to - FPos);
    FPos = to;
    if (open != std::string::npos || !Fill(1)) return false;
  }
}

bool TImportReader::AtEnd() { return !Fill(1); }

// Refuses an element at Depth below the open contents and nodes deeper
// than the document parser takes (the document element is level 1).
void TImportReader::CheckDepth(size_t Depth) {
  if (1 + FFrames.size() + FDeeper + Depth > static_cast<size_t>(TXMLDocument::MaxDepth))
    NoteXml(TXmlRank::Inside, "elements nested deeper than " + std::to_string(TXMLDocument::MaxDepth) + " levels");
}

// Appends the rest of the element whose start tag Out ends with; Nested:
// its depth is checked (not that of an element after the document
// element's end, which is no part of the document).
bool TImportReader::Collect(std::string& Out, bool Nested, size_t Bound) {
  if (Nested) CheckDepth(1);
  // An element holding text only, most of them, at once: its text and its
  // end tag where the block holds them.
  if (const size_t open = FBuffer.find('<', FPos); open != std::string::npos) {
    const std::string_view name = TagName(Out);
    const size_t close = open + 2 + name.size();
    if (close < FBuffer.size() && FBuffer[open + 1] == '/' && FBuffer.compare(open + 2, name.size(), name) == 0 &&
        FBuffer[close] == '>') {
      Out.append(FBuffer, FPos, close + 1 - FPos);
      FPos = close + 1;
      return true;
    }
  }
  try {
    return CollectTokens(Out, Nested, Bound);
  } catch (TUncheckedFault& fault) {
    fault.Text.insert(0, Out);
    throw;
  }
}

TImportReader::TToken TImportReader::ReadInNode(TFrame& Node, uint64_t At, std::string& Token,
                                                std::string_view& Name) {
  try {
    const TToken kind = Read(Token, true);
    switch (kind) {
      case TToken::End:
        throw TUncheckedFault{{}, true, "the document ends inside an element"};
      case TToken::StartTag:
        Name = TagName(Token);
        if (!IsNode(Name)) {
          CheckDepth(1);
          if (!IsEmptyElement(Token)) {
            if (!IsProperty(Name)) Collect(Token);
            else BeginLarge(Token, At);
            Name = {};  // no node's (Token has grown)
          }
        }
        break;
      case TToken::EndTag:
        Name = TagName(Token);
        if (Name != Node.Name || !IsWellFormedEndTag(Token))
          throw TUncheckedFault{Token, AtEnd(), "the end tag " + Token + " does not close <" + Node.Name + ">"};
        break;
      default:
        break;
    }
    return kind;
  } catch (TUncheckedFault& fault) {
    RaiseInNode(Node, At, fault);
  }
}

bool TImportReader::CollectTokens(std::string& Out, bool Nested, size_t Bound) {
  std::string token;
  for (size_t depth = 1; depth > 0;) {
    if (Out.size() > Bound) return false;
    // A token past the bound is not read whole (Out then grows past it).
    switch (Read(token, false, Bound == SIZE_MAX ? SIZE_MAX : Bound - Out.size())) {
      case TToken::End:
        throw TUncheckedFault{{}, true, "the document ends inside an element"};
      case TToken::StartTag:
        if (Nested) CheckDepth(depth + 1);
        if (!IsEmptyElement(token)) ++depth;
        break;
      case TToken::EndTag:
        --depth;
        break;
      default:
        break;
    }
    Out += token;
  }
  return true;
}

// ---- Around and in the document element ----------------------------------------------

[[gnu::cold]] void TImportReader::CheckOutsideAt(TXmlRank Rank, std::string_view Token, uint64_t At, bool Declaration) {
  try {
    if (Declaration)
      CheckStart(Token);
    else
      CheckOutside(Token);
  } catch (const EDOMParseError&) {
    Refused(Rank, {}, Token, At, AtEnd());
  }
}

[[gnu::cold]] void TImportReader::ReadProlog() {
  std::string token;
  for (bool start = true;; start = false) {
    const uint64_t at = Offset();
    try {
      switch (Read(token, true)) {
        case TToken::End:
          NoteXml(TXmlRank::Count, "no document element");
          std::rethrow_exception(FXmlFault);
        case TToken::Text:
        case TToken::Markup:
          CheckOutsideAt(TXmlRank::Outside, token, at, start && token.starts_with("<?xml"));
          break;
        case TToken::EndTag:
          throw TUncheckedFault{token, AtEnd(), "an end tag before the document element"};
        case TToken::StartTag:
          FRootName = std::string(TagName(token));
          FRootOpen = !IsEmptyElement(token);
          FRootTag = std::move(token);
          FRootAt = at;
          return;
      }
    } catch (const TUncheckedFault& fault) {
      RaiseOutside(fault, at);
    }
  }
}

TImportReader::TFrame& TImportReader::Push() {
  TFrame& frame = FFrames.emplace_back();
  frame.Properties = FNames.Open();
  return frame;
}

void TImportReader::Pop() {
  FNames.Close(FFrames.back().Properties);
  FFrames.pop_back();
}

// A Content start tag opens the frame its content is read in.
bool TImportReader::OpensContent(std::string& Token, uint64_t At) {
  if (TagName(Token) != "Content") return false;
  TFrame& content = Push();
  content.Empty = IsEmptyElement(Token);
  content.Name = "Content";
  content.StartTag = std::move(Token);
  content.StartAt = At;
  ++FContents;
  FOrder = 0;
  FKeys.Clear();
  return true;
}

void TImportReader::CloseRoot(const std::string& Token) {
  if (TagName(Token) != FRootName || !IsWellFormedEndTag(Token))
    throw TUncheckedFault{Token, AtEnd(), "the end tag " + Token + " does not close <" + FRootName + ">"};
  FRootOpen = false;
}

[[gnu::cold]] void TImportReader::ReadRoot() {
  // The header: the document element's start tag and what stands before
  // its first content.
  std::string header = FRootTag, token;
  try {
    while (FRootOpen && FFrames.empty()) {
      const uint64_t at = Offset();
      switch (Read(token, true)) {
        case TToken::End:
          throw TUncheckedFault{{}, true, "the document ends inside an element"};
        case TToken::StartTag:
          if (OpensContent(token, at)) continue;
          if (!IsEmptyElement(token)) Collect(token);
          break;
        case TToken::EndTag:
          CloseRoot(token);
          break;
        default:
          break;
      }
      header += token;
    }
  } catch (const TUncheckedFault& fault) {
    // The header's text begins with the document element's start tag.
    RaiseSyntax({}, header + fault.Text, FRootAt, fault.ToEnd, fault.Message);
  }
  const bool open = FRootOpen;
  if (open) header += "</" + FRootName + ">";
  try {
    FHeader.LoadFromUtf8(header);
  } catch (const EDOMParseError&) {
    if (open) header.resize(header.size() - FRootName.size() - 3);
    Refused(TXmlRank::Root, {}, header, FRootAt, !open && AtEnd(), open ? std::string_view(FRootName) : "");
  }
  FHeaderInfo = !FHeader.DocumentElement().FindChildElement(u"Info").IsNil();
  if (!FRootOpen) ReadEpilog();
}

[[gnu::cold]] void TImportReader::ReadEpilog() {
  // After the document element: blanks, comments and processing
  // instructions only. Read whole, a second element is refused once every
  // other node outside the document element is checked, and only its
  // syntax is looked at.
  std::string token;
  for (;;) {
    const uint64_t at = Offset();
    try {
      switch (Read(token, true)) {
        case TToken::End:
          return;
        case TToken::Text:
        case TToken::Markup:
          CheckOutsideAt(TXmlRank::Outside, token, at);
          break;
        case TToken::StartTag:
          if (!IsEmptyElement(token)) Collect(token, false);
          // A second element: only its syntax is looked at.
          CheckOutsideAt(TXmlRank::Count, token, at);
          break;
        case TToken::EndTag:
          throw TUncheckedFault{token, AtEnd(), "an end tag after the document element"};
      }
    } catch (const TUncheckedFault& fault) {
      RaiseOutside(fault, at);
    }
  }
}

// ---- The contents ----------------------------------------------------------------------

bool TImportReader::Next(TItem& Item, TvxExportFormatVersion FormatVersion, const TContentKey& ContentKey) {
  try {
    while (Step(Item, FormatVersion, ContentKey))
      if (!FXmlFault && !FRefusal && !FHeaderRefusal) return true;
  } catch (const EDOMParseError&) {
    Refuse();
  }
  if (FXmlFault) std::rethrow_exception(FXmlFault);
  if (FHeaderRefusal) std::rethrow_exception(FHeaderRefusal);
  if (FRefusal) std::rethrow_exception(FRefusal);
  return false;
}

[[gnu::cold]] void TImportReader::Fail(std::exception_ptr Refusal) {
  try {
    TItem item;
    while (Step(item, vxEFV_V1_5, [](const ustring& Root) { return Root; })) {
    }
  } catch (const EDOMParseError&) {
    Refuse();
  }
  std::rethrow_exception(FXmlFault ? FXmlFault : FHeaderRefusal ? FHeaderRefusal : Refusal);
}

[[gnu::cold]] void TImportReader::ReadLateInfo(const std::string& Element) {
  FHeaderInfo = true;
  FHeader.LoadFromUtf8(FRootTag + Element + "</" + FRootName + ">");
  FHeaderRefusal = nullptr;
  try {
    if (FChecks) FChecks();
  } catch (const Exception&) {
    FHeaderRefusal = std::current_exception();
  }
}

void TImportReader::Note(const TRank& Rank) {
  if (FRefusal && FRefusalRank <= Rank) return;
  FRefusal = std::current_exception();
  FRefusalRank = Rank;
}

void TImportReader::DropPart(TFrame& Frame) {
  try {
    CheckInside(Frame.Part);
  } catch (const EDOMParseError&) {
    Refused(TXmlRank::Inside, OpenElements(FFrames.size()), Frame.Part, Frame.PartAt, false);
  }
  // Its room goes too: the frames of a deep path would hold it all.
  std::string().swap(Frame.Part);
}

// Whether Token, a markup, is a comment or processing instruction that the
// document parser takes and drops: no "--" in a comment nor "-" at its end,
// an instruction's target an ASCII name other than "xml" in any letters.
bool IsDroppedMarkup(std::string_view Token) {
  if (Token.starts_with("<!--")) {
    const std::string_view text = Token.substr(4, Token.size() - 7);
    return text.find("--") == std::string_view::npos && !text.ends_with('-');
  }
  if (!Token.starts_with("<?")) return false;
  const std::string_view target = Token.substr(2, std::min(Token.find_first_of(" \t\r\n"), Token.size() - 2) - 2);
  if (target.empty() || !IsNameStart(target[0]) || !std::all_of(target.begin(), target.end(), IsNameChar))
    return false;
  return target.size() != 3 || (target[0] | 0x20) != 'x' || (target[1] | 0x20) != 'm' || (target[2] | 0x20) != 'l';
}

void TImportReader::AddToPart(TFrame& Frame, const std::string& Token, uint64_t At) {
  if (Frame.Part.empty()) {
    Frame.PartAt = At;
    Frame.BlankRun = 0;
    Frame.Reference = false;
  }
  if (Token.front() == '<') {
    // A comment or instruction joins the texts around it: it goes where
    // the text before it cannot join the one after it otherwise than the
    // parser joins them (within a reference, a CR LF pair or a "]]>").
    const char last = Frame.Part.empty() ? '>' : Frame.Part.back();
    if (!Frame.Reference && last != ']' && last != '\r' && IsDroppedMarkup(Token)) {
      LeaveOut(At, Token.size());
      return;
    }
    Frame.Part += Token;
    Frame.BlankRun = 0;
    Frame.Reference = false;
    return;
  }
  Frame.Part += Token;
  Frame.Reference = Frame.Reference || Token.find('&') != std::string::npos;
  const size_t content = Token.find_last_not_of(" \t\r\n");
  Frame.BlankRun = content == std::string::npos ? Frame.BlankRun + Token.size() : Token.size() - content - 1;
  // A run of blanks over texts longer than a large text stands as its
  // first and its last, as one in a single text does (Read).
  if (Frame.BlankRun > FLargeText && Frame.BlankRun > 2) {
    const size_t from = Frame.Part.size() - Frame.BlankRun + 1, count = Frame.BlankRun - 2;
    LeaveOut(Frame.PartAt + from, count);
    Frame.Part.erase(from, count);
    Frame.BlankRun = 2;
  }
}

bool TImportReader::Step(TItem& Item, TvxExportFormatVersion FormatVersion, const TContentKey& ContentKey) {
  std::string token;
  bool text = false;  // the last token between contents was a text
  for (;;) {
    if (FFrames.empty()) {
      if (!FRootOpen) return false;
      // Between contents: what the content reader does not read is still
      // checked as the document parser would.
      uint64_t at = Offset();
      const bool afterText = std::exchange(text, false);
      try {
        const TToken kind = Read(token, true);
        text = kind == TToken::Text;
        switch (kind) {
          case TToken::End:
            throw TUncheckedFault{{}, true, "the document ends inside an element"};
          case TToken::Text:
          case TToken::Markup:
            try {
              CheckInside(token);
            } catch (const EDOMParseError&) {
              Refused(TXmlRank::Root, OpenElements(0), token, at, false);
            }
            break;
          case TToken::StartTag:
            if (OpensContent(token, at)) break;
            if (!IsEmptyElement(token)) Collect(token);
            try {
              // The root's first Info element is the header's description,
              // wherever it stands.
              if (!FHeaderInfo && TagName(token) == "Info")
                ReadLateInfo(token);
              else
                TXMLDocument().LoadFromUtf8(token);
            } catch (const EDOMParseError&) {
              Refused(TXmlRank::Inside, OpenElements(0), token, at, false);
            }
            break;
          case TToken::EndTag:
            CloseRoot(token);
            ReadEpilog();
            return false;
        }
      } catch (TUncheckedFault& fault) {
        if (afterText) fault.AfterText(at);
        RaiseSyntax(OpenElements(0), fault.Text, at, fault.ToEnd, fault.Message);
      }
      continue;
    }
    TFrame& top = FFrames.back();
    if (top.Empty) {
      Tell(top, Item, FormatVersion, ContentKey);
      Pop();
      return true;
    }
    if (FLarge.Open) {
      // A large Property element, as a part of its own: its stand-in (its
      // start and end tags; what else it holds, when it holds more than its
      // text) read with the text read apart.
      ReadLarge();
      FLarge.Open = false;
      top.Part = FLarge.StartTag + (FLarge.Mixed ? "x<x/>" : "") + "</" + FLarge.Name + ">";
      top.PartAt = FLarge.At;
      top.Pending = true;
      Tell(top, Item, FormatVersion, ContentKey, FLarge.Mixed ? nullptr : &FLarge.Text);
      FLarge = TLarge();
      return true;
    }
    const uint64_t at = Offset();
    std::string_view name;  // in token
    const TToken kind = ReadInNode(top, at, token, name);
    if (FLarge.Open) {
      // What stands before it in the node goes first.
      const bool tell = !top.Told || top.Pending;
      if (tell) {
        Tell(top, Item, FormatVersion, ContentKey);
        return true;
      }
      DropPart(top);
      continue;
    }
    switch (kind) {
      case TToken::End:
        break;
      case TToken::Text:
      case TToken::Markup:
        AddToPart(top, token, at);
        break;
      case TToken::StartTag: {
        if (!IsNode(name)) {
          AddToPart(top, token, at);
          top.Pending = true;
          if (top.Part.size() < PartBytes) break;
          Tell(top, Item, FormatVersion, ContentKey);
          return true;
        }
        CheckDepth(1);
        // The node's own part so far before its child.
        const bool tell = !top.Told || top.Pending;
        if (tell)
          Tell(top, Item, FormatVersion, ContentKey);
        else
          DropPart(top);
        TFrame& child = Push();
        child.Empty = IsEmptyElement(token);
        child.Name = name;
        child.StartTag = std::move(token);
        child.StartAt = at;
        child.Order = ++FOrder;
        if (tell) return true;
        break;
      }
      case TToken::EndTag: {
        const bool tell = !top.Told || top.Pending;
        if (tell)
          Tell(top, Item, FormatVersion, ContentKey);
        else
          DropPart(top);
        Pop();
        if (tell) return true;
        break;
      }
    }
  }
}

// ---- A Property element of a large text ------------------------------------------------

bool TImportReader::BeginLarge(std::string& Token, uint64_t At) {
  const TMark start = Here();
  const size_t tag = Token.size();
  std::string text;
  if (!ReadText(text, FLargeText)) {
    // A short text before markup (or none): the element is read whole,
    // unless it grows past a large text (read again from its start then:
    // nothing of a token past the bound is left out).
    Token += text;
    if (Collect(Token, true, tag + FLargeText)) return false;
    PutBack(start, std::string_view(Token).substr(tag));
    Token.resize(tag);
    text.clear();
  }
  FLarge = TLarge();
  FLarge.Open = true;
  FLarge.Id = ++FLarges;
  FLarge.Name = std::string(TagName(Token));
  FLarge.StartTag = std::move(Token);
  FLarge.At = At;
  FLarge.PendingAt = start.At;
  FLarge.Pending = std::move(text);
  FLarge.Wait = FLarge.Blanks.Add(FLarge.Pending) ? TWait::Leading : TWait::None;
  FLarge.Mark = start;
  return true;
}

void TImportReader::CheckInLarge(std::string_view Piece, uint64_t At, bool Resolve) {
  try {
    TXMLDocument piece;
    piece.LoadFromUtf8("<r>" + std::string(Piece) + "</r>");
    if (Resolve && !FLarge.Mixed) {
      const std::string text = WideToUtf8(piece.DocumentElement().Text());
      MakeRoom(FLarge.Text, text.size());
      FLarge.Text += text;
    }
  } catch (const EDOMParseError&) {
    std::vector<std::string_view> open = OpenElements(FFrames.size());
    open.push_back(FLarge.Name);
    // Read whole, a text's "]]>" is named before the faults of its
    // references, wherever in the text they stand.
    const bool endsCData = Resolve && Piece.find("]]>") != std::string_view::npos;
    if (endsCData && FLarge.ReferenceFault) FXmlFault = nullptr;
    const std::exception_ptr noted = FXmlFault;
    Refused(TXmlRank::Inside, open, Piece, At, false);
    if (FXmlFault == noted) return;
    FLarge.ReferenceFault = Resolve && !endsCData;
    FXmlFaultLarge = FLarge.Id;
  }
}

void TImportReader::ReadCDataInLarge() {
  constexpr std::string_view Open = "<![CDATA[", Close = "]]>";
  constexpr size_t TailBytes = 16;
  const uint64_t from = Offset();
  FPos += Open.size();
  bool cr = false;
  // Kept of the text as read: its first character (where the parser names
  // a section that never ends) and its last bytes.
  std::string head, tail;
  size_t headSize = 0;
  const auto take = [&](std::string_view Piece) {
    if (!FLarge.Mixed) {
      MakeRoom(FLarge.Text, Piece.size());
      AppendLineEnds(FLarge.Text, Piece, cr);
    }
    if (headSize == 0 && !Piece.empty()) {
      const auto lead = static_cast<unsigned char>(Piece.front());
      headSize = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    }
    const size_t toHead = std::min(Piece.size(), headSize - head.size());
    head += Piece.substr(0, toHead);
    tail += Piece.substr(toHead);
    const size_t drop = tail.size() - std::min(tail.size(), TailBytes);
    tail.erase(0, drop);
    LeaveOut(from + Open.size() + head.size(), drop);
  };
  for (;;) {
    const size_t found = FBuffer.find(Close, FPos);
    if (found != std::string::npos) {
      take(std::string_view(FBuffer).substr(FPos, found - FPos));
      FPos = found + Close.size();
      LeaveOut(from + Open.size() + head.size(), tail.size());
      return;
    }
    // All but what could be the beginning of its end.
    const size_t keep = std::min(Close.size() - 1, FBuffer.size() - FPos);
    take(std::string_view(FBuffer).substr(FPos, FBuffer.size() - FPos - keep));
    FPos = FBuffer.size() - keep;
    if (!Fill(keep + 1)) {
      take(std::string_view(FBuffer).substr(FPos));
      FPos = FBuffer.size();
      throw TUncheckedFault{std::string(Open) + head + tail, true, "the document ends inside a markup of its own"};
    }
  }
}

void TImportReader::ShortenReference(size_t From) {
  // What Pending holds from From on goes into the stand-in up to the
  // reference's ";" (which ends it) and stands after it as read.
  if (!FLarge.Reference) return;
  const std::string rest = FLarge.Pending.substr(From);
  FLarge.Pending.resize(From);
  const size_t end = std::min(rest.find(';'), rest.size());
  const int64_t dropped = FLarge.Reference->Dropped();
  FLarge.Reference->Add(std::string_view(rest).substr(0, end), FLarge.Pending);
  FLarge.Shrunk += FLarge.Reference->Dropped() - dropped;
  if (end == rest.size()) return;
  FLarge.Pending.append(rest, end);
  FLarge.Reference.reset();
}

void TImportReader::ContentAfterAll() {
  FLarge.Wait = TWait::None;
  if (!FLarge.LeftBehind) return;
  // The blanks left behind are read again, as a part of the text.
  Rewind(FLarge.Mark);
  FLarge.LeftBehind = false;
  FLarge.Pending.clear();
  FLarge.PendingAt = FLarge.Mark.At;
}

void TImportReader::ReadLarge() {
  // Its start tag first, as the document parser meets it.
  try {
    TXMLDocument().LoadFromUtf8(FLarge.StartTag + "</" + FLarge.Name + ">");
  } catch (const EDOMParseError&) {
    const std::exception_ptr noted = FXmlFault;
    Refused(TXmlRank::Inside, OpenElements(FFrames.size()), FLarge.StartTag, FLarge.At, false, FLarge.Name);
    if (FXmlFault != noted) FXmlFaultLarge = FLarge.Id;
  }
  FDeeper = 1;
  std::string token;
  bool afterText = !FLarge.Pending.empty();  // a text was read since the last markup
  // Blanks that waited are layout after all.
  const auto dropWaiting = [&] {
    FLarge.Pending.clear();
    FLarge.Shrunk = 0;
  };
  for (;;) {
    // Its texts a piece at a time, the parts between comments and
    // processing instructions joined, as the document holds them.
    const size_t read = FLarge.Pending.size();
    const bool more = ReadText(FLarge.Pending, FLarge.Pending.size() + FLargeText);
    afterText = afterText || FLarge.Pending.size() > read;
    ShortenReference(read);
    // Blanks at its start or after a CDATA section wait: before a CDATA
    // section, or after one before the end tag, they are layout. Past a
    // large text they are left behind, and read again if they are text.
    // Blanks are what the text resolves to, a reference to a blank too;
    // a reference the markup cuts is none. (Each character is looked at
    // once: those before were blanks.)
    const bool waits = FLarge.Wait != TWait::None &&
                       FLarge.Blanks.Add(std::string_view(FLarge.Pending).substr(read)) &&
                       (more || FLarge.Blanks.Whole());
    if (FLarge.Wait != TWait::None && !waits) {
      const bool again = FLarge.LeftBehind;
      ContentAfterAll();
      if (again) continue;
    }
    if (waits && FLarge.Pending.size() > FLargeText) {
      FLarge.Pending.clear();
      FLarge.LeftBehind = true;
    }
    const size_t safe = waits ? 0 : more ? SafeEnd(FLarge.Pending) : FLarge.Pending.size();
    if (safe > 0) {
      CheckInLarge(std::string_view(FLarge.Pending).substr(0, safe), FLarge.PendingAt, true);
      FLarge.Pending.erase(0, safe);
      // A reference still open waits with what was dropped of it.
      const int64_t dropped = FLarge.Pending.empty() || !FLarge.Reference ? 0 : FLarge.Reference->Dropped();
      FLarge.PendingAt += safe + FLarge.Shrunk - dropped;
      FLarge.Shrunk = dropped;
      if (FLarge.Pending.empty()) FLarge.Reference.reset();
    }
    // A reference that waits past any the parser takes (but one of a
    // character with leading zeros) is refused whatever follows: it waits
    // as its stand-in, a few bytes however long it runs.
    if (more && !waits && FLarge.Wait == TWait::None && !FLarge.Reference &&
        FLarge.Pending.size() > FLargeText && FLarge.Pending.front() == '&' &&
        FLarge.Pending.find(';') == std::string::npos) {
      FLarge.Reference.emplace();
      ShortenReference(1);
    }
    if (more) continue;
    const uint64_t at = Offset();
    std::vector<std::string_view> open = OpenElements(FFrames.size());
    open.push_back(FLarge.Name);
    // A CDATA section is read a piece at a time, once what waits is told.
    const bool cdata = StartsWith("<![CDATA[");
    TToken kind = cdata ? TToken::Markup : TToken::End;
    try {
      if (!cdata) kind = Read(token);
      switch (kind) {
        case TToken::End:
          throw TUncheckedFault{{}, true, "the document ends inside an element"};
        case TToken::EndTag:
          if (TagName(token) != FLarge.Name || !IsWellFormedEndTag(token))
            throw TUncheckedFault{token, AtEnd(), "the end tag " + token + " does not close <" + FLarge.Name + ">"};
          break;
        case TToken::StartTag:
          // An element beside the text: the text is no single one.
          FLarge.Mixed = true;
          CheckDepth(1);
          if (!IsEmptyElement(token)) Collect(token);
          break;
        case TToken::Markup:
        case TToken::Text:
          break;
      }
    } catch (TUncheckedFault& fault) {
      uint64_t from = at;
      if (afterText) fault.AfterText(from);
      RaiseSyntax(open, fault.Text, from, fault.ToEnd, fault.Message);
    }
    afterText = false;
    if (kind == TToken::EndTag || cdata) {
      // Blanks at the start before the end tag, after a CDATA section
      // before another one, are text; the others layout.
      const bool text = FLarge.Wait == (kind == TToken::EndTag ? TWait::Leading : TWait::AfterCData);
      if (FLarge.Wait != TWait::None && text && FLarge.LeftBehind) {
        ContentAfterAll();
        continue;
      }
      if (FLarge.Wait != TWait::None && !text) dropWaiting();
      FLarge.Wait = TWait::None;
      FLarge.LeftBehind = false;
    }
    if (kind == TToken::EndTag) {
      if (!FLarge.Pending.empty()) CheckInLarge(FLarge.Pending, FLarge.PendingAt, true);
      FDeeper = 0;
      FLarge.Pending.clear();
      return;
    }
    if (kind == TToken::StartTag) {
      // The text is refused beside the element: what waits goes.
      if (FLarge.Wait != TWait::None) dropWaiting();
      FLarge.Wait = TWait::None;
      FLarge.LeftBehind = false;
    }
    // A CDATA section is a part of the text, and so are the blanks before
    // it after another one.
    if (cdata && !FLarge.Pending.empty()) {
      CheckInLarge(FLarge.Pending, FLarge.PendingAt, true);
      FLarge.PendingAt += FLarge.Pending.size();
      FLarge.Pending.clear();
    }
    if (cdata) {
      try {
        ReadCDataInLarge();
      } catch (const TUncheckedFault& fault) {
        RaiseSyntax(open, fault.Text, at, fault.ToEnd, fault.Message);
      }
    } else if (kind != TToken::Markup || !IsDroppedMarkup(token)) {
      // A comment or instruction the parser takes and drops needs no check.
      CheckInLarge(token, at, false);
    }
    FLarge.ReferenceFault = false;  // the markup ends the text
    if (cdata) {
      FLarge.Wait = TWait::AfterCData;
      FLarge.Blanks = vxXmlText::TBlankText();
      FLarge.Mark = Here();
      FLarge.PendingAt = FLarge.Mark.At;
    }
  }
}

bool TImportReader::ReadPlain(const TFrame& Frame) {
  FPlainAttributes.clear();
  FPlainProperties.clear();
  if (!FPlain || !IsPlainText(Frame.StartTag) || !IsPlainText(Frame.Part)) return false;
  std::string_view tag = Frame.StartTag, name;
  bool empty = false;
  if (!PlainStartTag(tag, name, empty, FPlainAttributes, 0) || !tag.empty() || empty != Frame.Empty) return false;
  FPlainOwn = FPlainAttributes.size();
  std::string_view part = Frame.Part;
  for (;;) {
    // Blanks between the elements carry nothing.
    part.remove_prefix(std::min(part.find_first_not_of(" \t\r\n"), part.size()));
    if (part.empty()) return true;
    const size_t from = FPlainAttributes.size();
    if (!PlainStartTag(part, name, empty, FPlainAttributes, from) || name != "Property") return false;
    std::string_view text;
    if (!empty) {
      size_t end = 0;
      for (; end < part.size() && part[end] != '<'; ++end)
        if (part[end] == '&' || part[end] == '>' || part[end] == '\r') return false;
      if (end == part.size()) return false;
      text = part.substr(0, end);
      part.remove_prefix(end);
      if (!part.starts_with("</Property>")) return false;
      part.remove_prefix(std::string_view("</Property>").size());
    }
    FPlainProperties.push_back({from, FPlainAttributes.size(), text});
  }
}

void TImportReader::Tell(TFrame& Frame, TItem& Item, TvxExportFormatVersion FormatVersion,
                         const TContentKey& ContentKey, std::string* LargeText) {
  const bool plain = ReadPlain(Frame);
  TXMLNode element;
  if (!plain) {
    if (!LoadPart(Frame, Item)) return;
    element = FPart.DocumentElement();
  }
  // An attribute of the plain part's attributes [From, To).
  const auto plainAttribute = [&](size_t From, size_t To, std::string_view Name) -> const TPlainAttribute* {
    for (size_t i = From; i < To; ++i)
      if (FPlainAttributes[i].Name == Name) return &FPlainAttributes[i];
    return nullptr;
  };
  const auto ownAttribute = [&](std::string_view Name) {
    if (!plain) return element.GetAttribute(Utf8ToWide(Name)).value_or(ustring());
    const TPlainAttribute* found = plainAttribute(0, FPlainOwn, Name);
    return found ? Widened(found->Value) : ustring();
  };
  const bool first = !Frame.Told;
  const size_t part = Frame.Parts++;
  Frame.Told = true;
  Frame.Pending = false;
  Frame.Part.clear();
  Item.Properties.clear();
  Item.ValueTexts.clear();
  // A refusal of the content reader is noted where a document read whole
  // meets it, and the reading goes on.
  TRank rank{FContents, Frame.Order, 0};
  // The frame's key (FKey up to its size once it was first told).
  const auto key = [&] { return FKey.substr(0, Frame.KeySize); };
  try {
    if (first) {
      if (&Frame == &FFrames.front()) {
        FKey = ContentKey(ownAttribute("RootNode"));
        Frame.KeySize = FKey.size();
      } else {
        // A name is taken as written: blanks are characters of it.
        TFrame& parent = FFrames[static_cast<size_t>(&Frame - FFrames.data()) - 1];
        const ustring name = ownAttribute("Name");
        FKey.resize(parent.KeySize);
        FKey += name;
        FKey += u'/';
        Frame.KeySize = FKey.size();
        // In the export's order each name comes after its siblings'.
        const bool later = !parent.Children || name > parent.LastChild;
        if (later) parent.LastChild = name;
        parent.Children = true;
        bool known = false;
        Frame.Place = FKeys.Add(parent.Place, name, later, known);
        if (name.empty()) {
          // Read whole, the names of an element's child nodes are looked at
          // after all its properties.
          rank = TRank{FContents, parent.Order, NamelessChild};
          throw vxExportDocument::NamelessNode(FKey.substr(0, parent.KeySize));
        }
        if (known) throw vxExportDocument::NodeNamedTwice(FKey);
      }
    }
    rank.Part = 1 + part;
    // As the content reader reads a property: a name met before in the
    // element refused.
    const auto take = [&](vxExportDocument::TPropertyElement&& Parts, std::optional<std::string>* ValueText) {
      Item.Properties.push_back(vxExportDocument::ReadProperty(std::move(Parts), FormatVersion, true, FTypes, ValueText));
      if (!FNames.Add(Frame.Properties, TvxConfigManager::TrimName(Item.Properties.back().Name)))
        throw vxExportDocument::PropertyNamedTwice(Item.Properties.back().Name, key());
    };
    if (plain) {
      // Each property in turn (the stand-in of a large one holds its text).
      Item.Properties.reserve(FPlainProperties.size());
      Item.ValueTexts.resize(FPlainProperties.size());
      for (const TPlainProperty& property : FPlainProperties) {
        const auto attribute = [&](std::string_view Name) {
          const TPlainAttribute* found = plainAttribute(property.From, property.To, Name);
          return found ? Widened(found->Value) : ustring();
        };
        vxExportDocument::TPropertyElement& parts = FPlainElement;
        parts.Name = attribute("Name");
        parts.DataType = attribute("DataType");
        parts.User = attribute("User");
        parts.Date = attribute("Date");
        if (const TPlainAttribute* compressed = plainAttribute(property.From, property.To, "Compressed"))
          parts.Compressed = Widened(compressed->Value);
        else
          parts.Compressed.reset();
        if (LargeText)
          parts.Text = std::move(*LargeText);
        else
          parts.Text.assign(property.Text);
        take(std::move(parts), &Item.ValueTexts[Item.Properties.size()]);
      }
    } else if (LargeText) {
      // The stand-in of a large property: its one element.
      for (const TXMLNode& child : element.ChildNodes()) {
        if (child.NodeType() != ntElement) continue;
        vxExportDocument::TPropertyElement parts = vxExportDocument::PropertyElement(child);
        parts.Text = std::move(*LargeText);
        Item.ValueTexts.resize(1);
        take(std::move(parts), &Item.ValueTexts[0]);
        break;
      }
    } else {
      std::optional<ustring> info;
      vxExportDocument::ReadElement(
          element, key(), FormatVersion, vxExportDocument::TPropertyReading::Values, FTypes,
          [&](const ustring& Name) { return FNames.Add(Frame.Properties, Name); }, Item.Properties, info, nullptr);
      // Read whole, the element read last gives the text.
      if (info && (!FInfoRank || *FInfoRank <= rank)) {
        FInfoText = std::move(*info);
        FInfoRank = rank;
      }
    }
  } catch (const EDOMParseError&) {
    throw;
  } catch (const Exception&) {
    Note(rank);
  }
  Item.Key = key();
  Item.RootNode = first && &Frame == &FFrames.front();
  Item.Again = !first;
  std::string().swap(Frame.Part);
}
