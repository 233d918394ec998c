// Fuzzes the hosts file scan on any bytes, fed in pieces cut where the
// input says, against a model written here the plain way: the whole text
// cut into lines, each line cut at its first "#" or zero byte, split on
// the C locale's blanks, the first field read as an address, the others
// compared with the name without regard to ASCII case (for IPv4 alone, an
// IPv4-mapped address and ::1 taken as IPv4). The input is the
// name, a byte choosing the family and the piece sizes, and the file.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/net/vxHostsFile.h"

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f'; }

bool SameName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    const auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; };
    if (lower(A[i]) != lower(B[i])) return false;
  }
  return true;
}

std::vector<vxHostsFile::TFileAddress> Model(std::string_view Text, std::string_view Name, int Family) {
  std::vector<vxHostsFile::TFileAddress> found;
  while (!Text.empty()) {
    const size_t lineEnd = Text.find('\n');
    std::string_view line = Text.substr(0, lineEnd);
    Text.remove_prefix(lineEnd == std::string_view::npos ? Text.size() : lineEnd + 1);
    line = line.substr(0, line.find_first_of(std::string_view("#\0", 2)));
    std::vector<std::string_view> fields;
    for (size_t at = 0; at < line.size();) {
      if (IsBlank(line[at])) {
        ++at;
        continue;
      }
      size_t end = at;
      while (end < line.size() && !IsBlank(line[end])) ++end;
      fields.push_back(line.substr(at, end - at));
      at = end;
    }
    if (fields.size() < 2) continue;
    bool named = false;
    for (size_t i = 1; i < fields.size(); ++i) named = named || SameName(fields[i], Name);
    if (!named) continue;
    const std::string address(fields[0]);
    vxHostsFile::TFileAddress entry;
    in6_addr six{};
    in_addr four{};
    if (inet_pton(AF_INET6, address.c_str(), &six) == 1) {
      if (Family == AF_INET) {
        static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
        static const unsigned char four127[4] = {127, 0, 0, 1};
        if (std::memcmp(&six, &loopback, 16) == 0) {
          std::memcpy(entry.Bytes, four127, 4);
        } else if (std::memcmp(six.s6_addr, "\0\0\0\0\0\0\0\0\0\0\xff\xff", 12) == 0) {
          std::memcpy(entry.Bytes, six.s6_addr + 12, 4);
        } else {
          continue;
        }
        entry.Family = AF_INET;
      } else {
        entry.Family = AF_INET6;
        std::memcpy(entry.Bytes, &six, 16);
      }
    } else if (inet_pton(AF_INET, address.c_str(), &four) == 1 && Family != AF_INET6) {
      entry.Family = AF_INET;
      std::memcpy(entry.Bytes, &four, 4);
    } else {
      continue;
    }
    found.push_back(entry);
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<std::string> fields = vxFuzz::Fields(Data, Size, 3);
  const std::string& name = fields[0];
  const uint8_t choice = fields[1].empty() ? 0 : static_cast<uint8_t>(fields[1][0]);
  const std::string& text = fields[2];
  const int family = choice % 3 == 0 ? AF_UNSPEC : choice % 3 == 1 ? AF_INET : AF_INET6;
  const size_t piece = 1 + choice / 3 % 64;

  vxHostsFile::TNameScan scan(name, family);
  for (size_t at = 0; at < text.size(); at += piece) scan.Feed(std::string_view(text).substr(at, piece));
  scan.End();
  const std::vector<vxHostsFile::TFileAddress> expected = Model(text, name, family);
  vxFuzz::Check(scan.Found().size() == expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    vxFuzz::Check(scan.Found()[i].Family == expected[i].Family &&
                  std::memcmp(scan.Found()[i].Bytes, expected[i].Bytes, 16) == 0);
  return 0;
}
