// A scripted SMTP peer inside the test process: it listens on 127.0.0.1
// (or another loopback address and port), takes one connection and plays
// its script (send these lines, read so many lines, read a message up to
// its "." line, close, reset, go silent),
// recording every line the client sent. Tests compare the recording with
// the exact order of commands they expect on the wire. A peer the client
// never reached records nothing: asking for what it received ends its wait
// for a connection, which else has no end.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/vxSocketAddress.h"
#include "support/vxStartedThread.h"

class TScriptedSmtpServer {
 public:
  // On Address (an IPv4 or IPv6 loopback address's text) and Port (0: a free one).
  explicit TScriptedSmtpServer(const std::string& Address = "127.0.0.1", uint16_t Port = 0) {
    sockaddr_storage address{};
    socklen_t length = vxTest::SocketAddressOf(Address, Port, address);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    FListener = length == 0 ? -1 : ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(FListener, 4) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on " + Address);
    FPort = ntohs(address.ss_family == AF_INET6 ? v6->sin6_port : v4->sin_port);
  }

  ~TScriptedSmtpServer() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    if (FListener >= 0) ::close(FListener);
  }

  // Sends lines; several lines are given separated by "\n".
  TScriptedSmtpServer& Say(const std::string& lines) { return Add({TKind::Say, lines, 0}); }
  // Reads this many lines from the client.
  TScriptedSmtpServer& Read(size_t count = 1) { return Add({TKind::Read, {}, count}); }
  // Reads message lines up to and including the "." line.
  TScriptedSmtpServer& ReadData() { return Add({TKind::ReadData, {}, 0}); }
  // Closes the connection.
  TScriptedSmtpServer& Close() { return Add({TKind::Close, {}, 0}); }
  // Closes the connection with a reset.
  TScriptedSmtpServer& Reset() { return Add({TKind::Reset, {}, 0}); }
  // Answers nothing more, but keeps the connection open.
  TScriptedSmtpServer& Hang() { return Add({TKind::Hang, {}, 0}); }

  // Tests may fork once it returns: the thread is already running.
  void Start() { FThread = vxTest::StartedThread([this] { Run(); }); }

  uint16_t Port() const { return FPort; }

  // The bytes of every DATA section as they came, line ends and the final
  // "." line included; waits until the client has closed.
  std::string RawData() {
    WaitForEnd();
    std::lock_guard<std::mutex> lock(FMutex);
    return FRawData;
  }

  // Every line the client sent; waits until the client has closed.
  std::vector<std::string> Received() {
    WaitForEnd();
    std::lock_guard<std::mutex> lock(FMutex);
    return FReceived;
  }

 private:
  enum class TKind { Say, Read, ReadData, Close, Reset, Hang };
  struct TStep {
    TKind Kind;
    std::string Text;
    size_t Count;
  };

  int FListener = -1;
  uint16_t FPort = 0;
  std::vector<TStep> FScript;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  // The test is done with the client: a connection not queued by now never comes.
  std::atomic<bool> FClientDone{false};
  std::mutex FMutex;
  std::vector<std::string> FReceived;
  std::string FBuffer;
  std::string FRawData;
  bool FInData = false;

  TScriptedSmtpServer& Add(TStep step) {
    FScript.push_back(std::move(step));
    return *this;
  }

  void WaitForEnd() {
    FClientDone = true;
    if (FThread.joinable()) FThread.join();
  }

  // Waits for the socket in short steps, so that the destructor can stop it.
  bool WaitFor(int fd, short events) {
    while (!FStop) {
      pollfd p{fd, events, 0};
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }

  // Waits for a connection, until the test is done with the client and
  // none is queued (one look after that).
  bool WaitForConnection() {
    while (!FStop) {
      const bool lastLook = FClientDone;
      pollfd p{FListener, POLLIN, 0};
      if (::poll(&p, 1, lastLook ? 0 : 50) > 0) return true;
      if (lastLook) return false;
    }
    return false;
  }

  // One line without its line end; false when the client closed.
  bool ReadLine(int fd, std::string& line) {
    for (;;) {
      const size_t lf = FBuffer.find('\n');
      if (lf != std::string::npos) {
        line = FBuffer.substr(0, lf > 0 && FBuffer[lf - 1] == '\r' ? lf - 1 : lf);
        std::lock_guard<std::mutex> lock(FMutex);
        if (FInData) FRawData.append(FBuffer, 0, lf + 1);
        FBuffer.erase(0, lf + 1);
        FReceived.push_back(line);
        return true;
      }
      if (!WaitFor(fd, POLLIN)) return false;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      FBuffer.append(chunk, static_cast<size_t>(n));
    }
  }

  void Run() {
    if (!WaitForConnection()) return;
    const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    bool open = true;
    std::string line;
    for (const TStep& step : FScript) {
      if (!open || FStop) break;
      switch (step.Kind) {
        case TKind::Say: {
          std::string out;
          size_t start = 0;
          while (start <= step.Text.size()) {
            size_t end = step.Text.find('\n', start);
            if (end == std::string::npos) end = step.Text.size();
            out += step.Text.substr(start, end - start) + "\r\n";
            start = end + 1;
          }
          ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
          break;
        }
        case TKind::Read:
          for (size_t i = 0; i < step.Count && open; ++i) open = ReadLine(fd, line);
          break;
        case TKind::ReadData:
          FInData = true;
          do {
            open = ReadLine(fd, line);
          } while (open && line != ".");
          FInData = false;
          break;
        case TKind::Close:
          open = false;
          break;
        case TKind::Reset: {
          const linger now{1, 0};
          ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
          open = false;
          break;
        }
        case TKind::Hang:
          // Record what still comes, answer nothing, until the client leaves.
          while (ReadLine(fd, line)) {
          }
          open = false;
          break;
      }
    }
    // After the script: keep recording until the client closes.
    while (open && ReadLine(fd, line)) {
    }
    ::close(fd);
  }
};
