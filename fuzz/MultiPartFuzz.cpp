// Fuzzes the multipart body reader. Any body reads without failing and
// every part's content is a piece of the body; a body written from the
// input's fields (a zero byte between field name and content, 0x01 between
// parts) with a delimiter found in none of them reads back as written,
// also when the names hold backslashes (kept as they are) or quotes
// (written %22, as browsers do) and when a quoted file name or name holds
// text like another parameter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "configstore/vxNetWeb.h"
#include "fuzz/FuzzInput.h"

namespace {

// A field name that fits on a header line.
bool OneLineName(const std::string& name) {
  for (const char c : name)
    if (c == '\r' || c == '\n' || c == '\0' || c == '\x01') return false;
  return true;
}

// Text as a browser writes it between quotes.
std::string Quotable(const std::string& text) {
  std::string written;
  for (const char c : text) written += c == '"' ? std::string("%22") : std::string(1, c);
  return written;
}

void WrittenBodyReadsBack(const std::string& input) {
  struct TField {
    std::string Name, Content;
  };
  std::vector<TField> fields;
  size_t start = 0;
  while (start <= input.size() && fields.size() < 16) {
    size_t end = input.find('\x01', start);
    if (end == std::string::npos) end = input.size();
    const std::string piece = input.substr(start, end - start);
    const size_t zero = piece.find('\0');
    fields.push_back({piece.substr(0, zero), zero == std::string::npos ? std::string() : piece.substr(zero + 1)});
    start = end + 1;
  }
  std::string delimiter = "--vxfuzz";
  for (const TField& field : fields) {
    if (!OneLineName(field.Name)) return;
    while (field.Content.find(delimiter) != std::string::npos || field.Name.find(delimiter) != std::string::npos)
      delimiter += 'x';
  }
  // Every other field is an upload whose file name, written first, holds
  // a "name=" of its own; the others are plain fields whose names hold a
  // "filename=".
  const auto nameOf = [](size_t i, const TField& field) {
    return Quotable(i % 2 == 0 ? field.Name : field.Name + "; filename=x");
  };
  std::string body;
  for (size_t i = 0; i < fields.size(); ++i) {
    body += delimiter + "\r\nContent-Disposition: form-data; ";
    if (i % 2 == 0) body += "filename=\"f\\; name=" + Quotable(fields[i].Name) + " name=x\"; ";
    body += "name=\"" + nameOf(i, fields[i]) + "\"\r\n\r\n" + fields[i].Content + "\r\n";
  }
  body += delimiter + "--\r\n";
  TMultiParts parts;
  vxFuzz::Check(TvxNet::ParseMultiPartData(body, parts, true));
  vxFuzz::Check(parts.size() == fields.size());
  for (size_t i = 0; i < fields.size() && i < parts.size(); ++i) {
    vxFuzz::Check(parts[i].Name == nameOf(i, fields[i]));
    vxFuzz::Check(parts[i].FileName.empty() == (i % 2 != 0));
    vxFuzz::Check(parts[i].Data == fields[i].Content);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string input(reinterpret_cast<const char*>(Data), Size);
  TMultiParts parts;
  TvxNet::ParseMultiPartData(input, parts, Size % 2 == 0);
  for (const TMultiPart& part : parts) {
    vxFuzz::Check(part.Data.empty() || input.find(part.Data) != std::string::npos);
    TvxNet::GetMultiPartHeaderValue(part, u"content-type", u"");
  }
  TvxNet::GetMultiPartId(parts, "A");
  WrittenBodyReadsBack(input);
  return 0;
}
