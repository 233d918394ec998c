// The hosts file read for one name, byte by byte as it comes, so that a
// line is never held whole.
#include "platform/net/vxHostsFile.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/vxFileDescriptor.h"

namespace vxHostsFile {
namespace {

// The blanks between a line's fields, as the C locale's isspace has them
// (the line feed ends the line).
// What a byte is to a line: part of a field, a blank between fields (the
// C locale's isspace but the line feed), the line's end, or the end of its
// content ("#" opens a comment; a zero byte ends the text as a C string
// would).
enum class TByteClass : unsigned char { Other, Blank, LineEnd, Stop };

constexpr std::array<TByteClass, 256> ByteClasses = [] {
  std::array<TByteClass, 256> classes{};
  for (const unsigned char blank : {' ', '\t', '\r', '\v', '\f'}) classes[blank] = TByteClass::Blank;
  classes['\n'] = TByteClass::LineEnd;
  classes['#'] = TByteClass::Stop;
  classes[0] = TByteClass::Stop;
  return classes;
}();

char FoldedAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }

constexpr size_t BlockSize = 64 * 1024;

}  // namespace

TNameScan::TNameScan(std::string_view Name, int Family) : FName(Name), FFamily(Family) {}

void TNameScan::TakeAddress() {
  FAddress[FAddressLength] = '\0';
  TFileAddress address;
  if (inet_pton(AF_INET6, FAddress, address.Bytes) == 1) {
    address.Family = AF_INET6;
    const auto& six = reinterpret_cast<const in6_addr&>(address.Bytes);
    if (FFamily == AF_INET) {
      // As the system's resolver has it: an IPv4-mapped address is its
      // IPv4 address, and ::1 is 127.0.0.1.
      if (IN6_IS_ADDR_V4MAPPED(&six)) {
        std::memmove(address.Bytes, address.Bytes + 12, 4);
      } else if (IN6_IS_ADDR_LOOPBACK(&six)) {
        const in_addr loopback{htonl(INADDR_LOOPBACK)};
        std::memcpy(address.Bytes, &loopback, 4);
      } else {
        return;
      }
      std::memset(address.Bytes + 4, 0, 12);
      address.Family = AF_INET;
    }
  } else if (inet_pton(AF_INET, FAddress, address.Bytes) == 1) {
    address.Family = AF_INET;
    if (FFamily == AF_INET6) return;
  } else {
    return;
  }
  FFound.push_back(address);
}

void TNameScan::EndToken() {
  if (FState == TState::Address) {
    // Read only for a line that names the host: most lines do not.
    FState = FAddressLength < AddressRoom ? TState::Names : TState::RestOfLine;
    FInName = false;
  } else if (FState == TState::Names && FInName) {
    FInName = false;
    // The line gives its address once, however often it names the host.
    if (FNameSame && FNameLength == FName.size()) {
      TakeAddress();
      FState = TState::RestOfLine;
    }
  }
}

void TNameScan::Feed(std::string_view Bytes) {
  const auto* at = reinterpret_cast<const unsigned char*>(Bytes.data());
  const auto* const end = at + Bytes.size();
  // The bytes of a field run in one loop; each state sees a field's end.
  const auto fieldEnds = [&] {
    EndToken();
    const TByteClass kind = ByteClasses[*at++];
    if (kind == TByteClass::LineEnd) FState = TState::LineStart;
    if (kind == TByteClass::Stop) FState = TState::RestOfLine;
  };
  while (at < end) {
    switch (FState) {
      case TState::RestOfLine: {
        const void* lineEnd = std::memchr(at, '\n', static_cast<size_t>(end - at));
        if (lineEnd == nullptr) return;
        at = static_cast<const unsigned char*>(lineEnd) + 1;
        FState = TState::LineStart;
        break;
      }
      case TState::LineStart:
        if (ByteClasses[*at] != TByteClass::Other) {
          fieldEnds();
          break;
        }
        FState = TState::Address;
        FAddressLength = 0;
        [[fallthrough]];
      case TState::Address:
        for (; at < end && ByteClasses[*at] == TByteClass::Other; ++at)
          if (FAddressLength < AddressRoom) FAddress[FAddressLength++] = static_cast<char>(*at);
        if (at < end) fieldEnds();
        break;
      case TState::Names:
        if (!FInName) {
          if (ByteClasses[*at] != TByteClass::Other) {
            fieldEnds();
            break;
          }
          FInName = true;
          FNameLength = 0;
          FNameSame = true;
        }
        for (; at < end && FNameSame && ByteClasses[*at] == TByteClass::Other; ++at) {
          FNameSame = FNameLength < FName.size() &&
                      FoldedAscii(static_cast<char>(*at)) == FoldedAscii(FName[FNameLength]);
          ++FNameLength;
        }
        // A name that differs already: the rest of it is passed over.
        while (at < end && ByteClasses[*at] == TByteClass::Other) ++at;
        if (at < end) fieldEnds();
        break;
    }
  }
}

void TNameScan::End() {
  EndToken();
  FState = TState::LineStart;
}

std::optional<std::vector<TFileAddress>> AddressesOf(const char* Path, std::string_view Name, int Family,
                                                     std::chrono::steady_clock::time_point Deadline) {
  TNameScan scan(Name, Family);
  // Without waiting: a FIFO without a writer opens at once, and is no file.
  const TFileDescriptor file(::open(Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat state {};
  if (!file.Valid() || ::fstat(file.Get(), &state) != 0 || !S_ISREG(state.st_mode)) return std::vector<TFileAddress>();
  // On the heap: a lookup may run on a thread of a small stack.
  const size_t blockSize = std::min(static_cast<size_t>(state.st_size), BlockSize);
  const std::unique_ptr<char[]> block(blockSize > 0 ? new char[blockSize] : nullptr);
  for (auto left = static_cast<size_t>(state.st_size); left > 0;) {
    if (std::chrono::steady_clock::now() >= Deadline) return std::nullopt;
    const ssize_t got = ::read(file.Get(), block.get(), std::min(left, blockSize));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    scan.Feed(std::string_view(block.get(), static_cast<size_t>(got)));
    left -= static_cast<size_t>(got);
  }
  scan.End();
  return scan.Found();
}

}  // namespace vxHostsFile
