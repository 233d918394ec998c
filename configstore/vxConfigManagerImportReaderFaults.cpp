// The import's reader of an export document naming the faults of a
// document's XML as the document read whole is refused for them: a fault
// of the syntax where the document parser meets it in the whole text (the
// piece at hand read again within the elements open around it), and of
// the other faults the one the parser's checks meet first. Kept apart
// from the reading, which meets them seldom.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configstore/internal/vxConfigManagerImportReader.h"

namespace {

EDOMParseError ParseErrorOf(const std::string& What) { return EDOMParseError(("XML parse error: " + What).c_str()); }

[[noreturn]] void ParseError(const std::string& What) { throw ParseErrorOf(What); }

}  // namespace

std::vector<std::string_view> TImportReader::OpenElements(size_t Frames) const {
  std::vector<std::string_view> open;
  if (FRootOpen) open.emplace_back(FRootName);
  for (size_t i = 0; i < Frames; ++i) open.emplace_back(FFrames[i].Name);
  return open;
}

std::optional<std::string> TImportReader::SyntaxFault(const std::vector<std::string_view>& Open, std::string_view Text,
                                                     uint64_t At, bool ToEnd, std::string_view Opened) const {
  // The document parser reads Text within the open elements as it reads
  // the document whole there: they open before it (a character taken for
  // a byte order mark at the start of the top level has a comment before
  // it) and close after it, or it ends the document.
  std::string start;
  for (const std::string_view name : Open) start.append("<").append(name).append(">");
  if (Open.empty() && At != 0) start = "<!---->";
  // What the parser meets after Text stands in its place, made up in two
  // ways: a fault the parser names alike after both is Text's, one that
  // moves with what follows Text is no fault of it (Text ends inside a
  // markup whose end follows).
  const auto fault = [&](std::string_view Between) {
    std::string document = start;
    document += Text;
    if (!ToEnd) {
      document += Between;
      if (!Opened.empty()) document.append("</").append(Opened).append(">");
      for (auto name = Open.rbegin(); name != Open.rend(); ++name) document.append("</").append(*name).append(">");
    }
    return vxXmlText::SyntaxFault(document);
  };
  const std::optional<vxXmlText::TSyntaxFault> found = fault(" ");
  if (!found || found->Offset + 1 < start.size()) return std::nullopt;
  if (!ToEnd) {
    const std::optional<vxXmlText::TSyntaxFault> again = fault("<!---->  ");
    if (!again || again->Offset != found->Offset || again->Description != found->Description) return std::nullopt;
  }
  // At the document's end with elements open the parser names the last
  // character, which may stand before Text when Text is empty.
  const uint64_t offset = DocumentOffset(At + found->Offset - start.size());
  return vxXmlText::SyntaxFaultMessage({found->Description, static_cast<size_t>(offset)});
}

void TImportReader::RaiseSyntax(const std::vector<std::string_view>& Open, std::string_view Text, uint64_t At,
                                bool ToEnd, const std::string& Message, std::string_view Opened) const {
  if (const std::optional<std::string> fault = SyntaxFault(Open, Text, At, ToEnd, Opened))
    throw EDOMParseError(fault->c_str());
  ParseError(Message);
}

void TImportReader::Refused(TXmlRank Rank, const std::vector<std::string_view>& Open, std::string_view Text,
                            uint64_t At, bool ToEnd, std::string_view Opened) {
  if (const std::optional<std::string> fault = SyntaxFault(Open, Text, At, ToEnd, Opened))
    throw EDOMParseError(fault->c_str());
  NoteXml(Rank, std::current_exception());
}

void TImportReader::NoteXml(TXmlRank Rank, std::exception_ptr Fault) {
  const bool closed = FXmlFaultLarge != 0 && FXmlFaultLarge != FLarge.Id;
  if (FXmlFault && FXmlRank <= Rank && !(closed && Rank == TXmlRank::Inside)) return;
  FXmlFault = std::move(Fault);
  FXmlFaultLarge = 0;
  FXmlRank = Rank;
}

void TImportReader::NoteXml(TXmlRank Rank, const std::string& What) {
  NoteXml(Rank, std::make_exception_ptr(ParseErrorOf(What)));
}

void TImportReader::RaiseOutside(const TUncheckedFault& Fault, uint64_t At) const {
  // Read whole, a document type there is refused once it is read.
  if (Fault.Text.starts_with("<!DOCTYPE")) ParseError(Fault.Message);
  RaiseSyntax({}, Fault.Text, At, Fault.ToEnd, Fault.Message);
}

bool TImportReader::LoadPart(TFrame& Frame, TItem& Item) {
  try {
    FPart.LoadFromUtf8(Frame.Empty ? Frame.StartTag : Frame.StartTag + Frame.Part + "</" + Frame.Name + ">");
    return true;
  } catch (const EDOMParseError&) {
    PartRefused(Frame, Item);
    return false;
  }
}

void TImportReader::PartRefused(TFrame& Frame, TItem& Item) {
  // What of the node is not checked yet: its part since the last item,
  // and its start tag before its first.
  const size_t frames = static_cast<size_t>(&Frame - FFrames.data());
  if (Frame.Told)
    Refused(TXmlRank::Inside, OpenElements(frames + 1), Frame.Part, Frame.PartAt, false);
  else
    Refused(TXmlRank::Inside, OpenElements(frames), Frame.StartTag + Frame.Part, Frame.StartAt, false,
            Frame.Empty ? "" : Frame.Name);
  // The document is refused for that: nothing of the part is read.
  Item = TItem();
  Item.Again = Frame.Told;
  Frame.Told = true;
  Frame.Pending = false;
  ++Frame.Parts;
  std::string().swap(Frame.Part);
}

void TImportReader::RaiseInNode(const TFrame& Node, uint64_t At, TUncheckedFault& Fault) const {
  // What of the node is not checked yet comes before it: its part since
  // the last item, and its start tag before its first.
  const uint64_t from = !Node.Told ? Node.StartAt : Node.Part.empty() ? At : Node.PartAt;
  Fault.Text.insert(0, Node.Told ? Node.Part : Node.StartTag + Node.Part);
  RaiseSyntax(OpenElements(FFrames.size() - (Node.Told ? 0 : 1)), Fault.Text, from, Fault.ToEnd, Fault.Message);
}
