// Fuzzes the reading of a response's Content-Length fields against a model
// built another way: each field's value split into its comma-separated
// items, each item (blanks and tabs around it aside) decimal digits read by
// std::from_chars into 63 bits, every item of every field the same number.
// Input: up to three field values separated by a zero byte (an empty one is
// no field); a field whose value starts with "~" goes under another name
// and does not count.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/http/vxHttpFields.h"

namespace {

// The model: nullopt for no sound length, -1 for none given.
std::optional<int64_t> Model(const THttpHeaderFields& Fields) {
  std::vector<int64_t> lengths;
  for (const THttpHeaderField& f : Fields) {
    if (f.Name != "content-length") continue;
    std::string item;
    const std::string value = f.Value + ",";
    for (const char c : value) {
      if (c != ',') {
        item += c;
        continue;
      }
      const size_t first = item.find_first_not_of(" \t");
      if (first == std::string::npos) return std::nullopt;
      item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
      if (item.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      int64_t number = 0;
      const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), number);
      if (error != std::errc() || end != item.data() + item.size()) return std::nullopt;
      lengths.push_back(number);
      item.clear();
    }
  }
  if (lengths.empty()) return -1;
  for (const int64_t length : lengths)
    if (length != lengths.front()) return std::nullopt;
  return lengths.front();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  THttpHeaderFields fields;
  for (const std::string& value : vxFuzz::Fields(Data, Size, 3)) {
    if (value.empty()) continue;
    if (value.front() == '~')
      fields.push_back({"Content-Type", value});
    else
      fields.push_back({"content-length", value});
  }
  const std::optional<int64_t> length = vxHttpFields::ContentLength(fields);
  vxFuzz::Check(length == Model(fields));
  return 0;
}
