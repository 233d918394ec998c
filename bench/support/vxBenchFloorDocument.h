// What the export floors (SQLite and PostgreSQL) share: the subtree /bench
// written as an export document from rows that come in the document's
// order, each written as it comes with plain writes, the file fsync'ed and
// renamed into its place.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vxBench {

// Text as the document escapes it (the bench's texts need no more).
inline void AppendEscaped(std::string& Out, std::string_view Text) {
  for (const char c : Text) {
    if (c == '&') Out += "&amp;";
    else if (c == '<') Out += "&lt;";
    else if (c == '>') Out += "&gt;";
    else if (c == '"') Out += "&quot;";
    else Out += c;
  }
}

// The document of /bench written into Target as its rows come: the
// elements still open on a stack (each with whether it has a child yet), as
// the document indents and closes them.
class TFloorDocument {
 public:
  explicit TFloorDocument(const std::string& Target) : FTarget(Target), FTemporary(Target + ".floor") {
    FFile = open(FTemporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FFile < 0) throw std::runtime_error("cannot write");
    FOut = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<k7Document FormatVersion=\"1.5\" Type=\"Default\">"
           "\n  <Content RootNode=\"/bench\"";
  }
  ~TFloorDocument() {
    if (FFile >= 0) close(FFile);
  }
  TFloorDocument(const TFloorDocument&) = delete;
  TFloorDocument& operator=(const TFloorDocument&) = delete;

  // A row Level below /bench (1: right below it): a node or a property.
  void Row(size_t Level, std::string_view Name, std::string_view DataType, std::string_view Value) {
    Begin(Level);
    if (DataType == "TREE") {
      FOut += "<Node Name=\"";
      AppendEscaped(FOut, Name);
      FOut += '"';
      FOpen.push_back(false);
    } else {
      FOut += "<Property Name=\"";
      AppendEscaped(FOut, Name);
      FOut += "\" DataType=\"";
      AppendEscaped(FOut, DataType);
      FOut += "\">";
      AppendEscaped(FOut, Value);
      FOut += "</Property>";
    }
    Flush(false);
  }

  // Ends the document and puts the file in its place.
  void Finish() {
    Begin(0);
    FOut.resize(FOut.size() - 2);  // the indentation of a child that never came
    FOut += "</k7Document>\n";
    Flush(true);
    const int file = FFile;
    FFile = -1;
    if (fsync(file) != 0 || close(file) != 0 || rename(FTemporary.c_str(), FTarget.c_str()) != 0)
      throw std::runtime_error("cannot put the file in place");
  }

 private:
  void Flush(bool All) {
    if (!All && FOut.size() < 65536) return;
    if (write(FFile, FOut.data(), FOut.size()) != static_cast<ssize_t>(FOut.size()))
      throw std::runtime_error("cannot write");
    FOut.clear();
  }

  // Ends the elements deeper than Level (0: the document element, 1:
  // Content) and begins a child of the one there.
  void Begin(size_t Level) {
    while (FOpen.size() > Level + 1) {
      const bool children = FOpen.back();
      FOpen.pop_back();
      if (!children) {
        FOut += "/>";
      } else {
        FOut += '\n';
        FOut.append(2 * FOpen.size(), ' ');
        FOut += FOpen.size() == 1 ? "</Content>" : "</Node>";
      }
    }
    if (!FOpen.back()) FOut += '>';
    FOpen.back() = true;
    FOut += '\n';
    FOut.append(2 * FOpen.size(), ' ');
  }

  std::string FTarget, FTemporary;
  int FFile = -1;
  std::string FOut;
  std::vector<bool> FOpen{true, false};  // the document element, Content
};

}  // namespace vxBench
