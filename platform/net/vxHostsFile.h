// The hosts file read as the system's resolver reads it for a lookup: every
// line naming the host (as its official name or an alias, letters in either
// case) gives its address, in the file's order, both families alike; "#"
// ends a line's content; a line whose address is none is skipped. The file
// is read once a lookup, only when it is a regular file (a FIFO or a device
// there is no file: opening and reading never wait), never past the size it
// had when opened, in blocks, so that neither its size nor a line's length
// costs more than a block of memory.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxHostsFile {

// An address of the file: AF_INET (the first 4 bytes) or AF_INET6.
struct TFileAddress {
  int Family = AF_UNSPEC;
  unsigned char Bytes[16] = {};
};

// The scan of a hosts file's bytes for one name, fed in pieces cut
// anywhere. Family AF_INET takes IPv4 lines, and IPv4-mapped IPv6 ones
// and ::1 as IPv4 (127.0.0.1); AF_INET6 takes IPv6 lines; AF_UNSPEC takes
// both as written.
class TNameScan {
 public:
  TNameScan(std::string_view Name, int Family);
  void Feed(std::string_view Bytes);
  // The end of the bytes (a last line without its line feed).
  void End();
  const std::vector<TFileAddress>& Found() const { return FFound; }

 private:
  enum class TState : unsigned char { LineStart, Address, Names, RestOfLine };
  void EndToken();
  // The line's address into FFound, when it is one of the family asked.
  void TakeAddress();

  std::string FName;
  int FFamily;
  TState FState = TState::LineStart;
  // The address being read; longer than any address is none.
  static constexpr size_t AddressRoom = 64;
  char FAddress[AddressRoom] = {};
  size_t FAddressLength = 0;
  // The name being read: how far, and whether it is the name so far.
  bool FInName = false;
  size_t FNameLength = 0;
  bool FNameSame = false;
  std::vector<TFileAddress> FFound;
};

// The system's hosts file.
constexpr const char* SystemPath = "/etc/hosts";

// The addresses Path gives Name (see TNameScan for Family); empty when the
// file lacks the name, cannot be opened or is no regular file; nullopt when
// Deadline came before the file was read to its end.
std::optional<std::vector<TFileAddress>> AddressesOf(
    const char* Path, std::string_view Name, int Family,
    std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max());

}  // namespace vxHostsFile
