// A name server of the test's own: UDP port 53 on 127.0.0.1 of the
// process's network namespace (vxHostNamespace.h makes one), answering A
// and AAAA questions from a table, in the table's order. A name it does
// not know gets "no such name", a known name without an address of the
// kind asked an empty answer. A record may hold its family's answer back
// for a while, or for good. It answers on a thread of its own until it
// goes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/vxStartedThread.h"

namespace vxTest {

// A DelayMs that holds the answer for good.
inline constexpr int NeverAnswered = -1;

struct TDnsRecord {
  std::string Name;     // lower case, without the final dot
  int Family;           // AF_INET (an A record) or AF_INET6 (AAAA)
  std::string Address;  // its text form (empty: a record that only delays)
  // How long the answer to the name's question of this family waits (the
  // longest of its records counts), or NeverAnswered.
  int DelayMs = 0;
};

class TDnsResponder {
 public:
  explicit TDnsResponder(std::vector<TDnsRecord> Records) : FRecords(std::move(Records)) {
    FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(53);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 ||
        pipe2(FStop, O_CLOEXEC) != 0)
      return;
    FThread = StartedThread([this] { Serve(); });
  }
  ~TDnsResponder() {
    if (FThread.joinable()) {
      close(FStop[1]);
      FStop[1] = -1;
      FThread.join();
    }
    for (const int fd : {FSocket, FStop[0], FStop[1]})
      if (fd >= 0) close(fd);
  }
  TDnsResponder(const TDnsResponder&) = delete;
  TDnsResponder& operator=(const TDnsResponder&) = delete;

  bool Valid() const { return FThread.joinable(); }

 private:
  static constexpr uint16_t TypeA = 1, TypeAAAA = 28;

  using TClock = std::chrono::steady_clock;

  struct TDelayed {
    TClock::time_point Due;
    std::string Answer;
    sockaddr_storage To;
    socklen_t ToLength;
  };

  void Serve() {
    std::vector<TDelayed> delayed;
    for (;;) {
      int wait = -1;  // until the next answer held back is due
      for (const TDelayed& d : delayed) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(d.Due - TClock::now()).count();
        const int ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        wait = wait < 0 ? ms : std::min(wait, ms);
      }
      pollfd waits[] = {{FSocket, POLLIN, 0}, {FStop[0], POLLIN, 0}};
      if (poll(waits, 2, wait) < 0 || waits[1].revents != 0) return;
      for (size_t i = delayed.size(); i-- > 0;) {
        if (delayed[i].Due > TClock::now()) continue;
        sendto(FSocket, delayed[i].Answer.data(), delayed[i].Answer.size(), 0,
               reinterpret_cast<const sockaddr*>(&delayed[i].To), delayed[i].ToLength);
        delayed.erase(delayed.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (waits[0].revents == 0) continue;
      unsigned char query[512];
      sockaddr_storage from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n = recvfrom(FSocket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n <= 0) continue;
      int delayMs = 0;
      const std::string answer =
          Answer(std::string(reinterpret_cast<const char*>(query), static_cast<size_t>(n)), delayMs);
      if (answer.empty() || delayMs == NeverAnswered) continue;
      if (delayMs == 0)
        sendto(FSocket, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
      else
        delayed.push_back({TClock::now() + std::chrono::milliseconds(delayMs), answer, from, fromLength});
    }
  }

  static void Put16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xFF));
  }

  // The reply to one query (one question), or empty for what is none;
  // DelayMs gets how long it is held back.
  std::string Answer(const std::string& query, int& DelayMs) const {
    if (query.size() < 12) return {};
    // The question's name, label by label.
    std::string name;
    size_t at = 12;
    while (at < query.size() && query[at] != 0) {
      const size_t length = static_cast<unsigned char>(query[at]);
      if (length > 63 || at + 1 + length >= query.size()) return {};
      if (!name.empty()) name += '.';
      for (size_t i = 0; i < length; ++i) {
        const char c = query[at + 1 + i];
        name += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      }
      at += 1 + length;
    }
    if (at + 5 > query.size()) return {};
    const size_t questionEnd = at + 5;
    const uint16_t type = static_cast<uint16_t>(static_cast<unsigned char>(query[at + 1]) << 8 |
                                                static_cast<unsigned char>(query[at + 2]));
    bool known = false;
    std::vector<std::string> addresses;
    for (const TDnsRecord& record : FRecords) {
      if (record.Name != name) continue;
      known = true;
      if ((record.Family == AF_INET) != (type == TypeA) || (type != TypeA && type != TypeAAAA)) continue;
      if (record.DelayMs == NeverAnswered || DelayMs == NeverAnswered)
        DelayMs = NeverAnswered;
      else
        DelayMs = std::max(DelayMs, record.DelayMs);
      unsigned char bytes[16];
      if (inet_pton(record.Family, record.Address.c_str(), bytes) == 1)
        addresses.emplace_back(reinterpret_cast<const char*>(bytes), record.Family == AF_INET ? 4 : 16);
    }
    std::string reply = query.substr(0, 2);  // the query's id
    Put16(reply, known ? 0x8180 : 0x8183);   // a response, recursion wanted and offered; no such name
    Put16(reply, 1);
    Put16(reply, static_cast<uint16_t>(addresses.size()));
    Put16(reply, 0);
    Put16(reply, 0);
    reply += query.substr(12, questionEnd - 12);
    for (const std::string& address : addresses) {
      Put16(reply, 0xC00C);  // the question's name
      Put16(reply, type);
      Put16(reply, 1);  // IN
      Put16(reply, 0);
      Put16(reply, 60);  // seconds to keep it
      Put16(reply, static_cast<uint16_t>(address.size()));
      reply += address;
    }
    return reply;
  }

  std::vector<TDnsRecord> FRecords;
  int FSocket = -1;
  int FStop[2] = {-1, -1};
  std::thread FThread;
};

}  // namespace vxTest
