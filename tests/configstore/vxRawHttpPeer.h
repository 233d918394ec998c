// A listening TCP socket on a free port of 127.0.0.1 that takes one
// connection, keeps the exact bytes of the request that arrives on it (the
// header up to its empty line and as many body bytes as Content-Length
// says) and answers with fixed bytes, or never answers, or answers and then
// holds the connection, or sends the first bytes of an answer and closes,
// or sends an answer in pieces with a pause after each. For the
// transfers' tests: what a client puts on the wire, byte for byte, and what
// it makes of an answer cut off anywhere or arriving piece by piece.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vxTest {

class TRawHttpPeer {
 public:
  // Answer empty: the connection is held open without a word until the
  // peer goes (or its client gives up). Without CloseAfterAnswer the
  // connection is held open after the answer too (a body announced and
  // never sent).
  explicit TRawHttpPeer(std::string Answer, bool CloseAfterAnswer = true)
      : FAnswer(std::move(Answer)), FCloseAfterAnswer(CloseAfterAnswer) {
    Listen();
  }
  // Sends Cut.Bytes, none at all too, and closes.
  struct TCutAnswer {
    std::string Bytes;
  };
  explicit TRawHttpPeer(TCutAnswer Cut) : FAnswer(std::move(Cut.Bytes)), FCloseAfterAnswer(true), FSilentWhenEmpty(false) {
    Listen();
  }
  // Sends Bytes in pieces of Size bytes, each followed by a pause so that
  // it arrives on its own, and closes.
  struct TInPieces {
    std::string Bytes;
    size_t Size;
  };
  explicit TRawHttpPeer(TInPieces Pieces)
      : FAnswer(std::move(Pieces.Bytes)), FCloseAfterAnswer(true), FSilentWhenEmpty(false), FPiece(Pieces.Size) {
    Listen();
  }
  // Sends each of Pieces on its own with Pause after each (a peer that
  // drips its answer), and closes.
  struct TPaced {
    std::vector<std::string> Pieces;
    std::chrono::milliseconds Pause;
  };
  explicit TRawHttpPeer(TPaced Paced)
      : FCloseAfterAnswer(true), FSilentWhenEmpty(false), FPieces(std::move(Paced.Pieces)), FPause(Paced.Pause) {
    for (const std::string& piece : FPieces) FAnswer += piece;
    Listen();
  }
  // Answers a first request with First on a connection it keeps open, and
  // the next request on that same connection with Answer (a kept-alive
  // connection that a client reuses).
  struct TAfterFirst {
    std::string First;
    std::string Answer;
  };
  explicit TRawHttpPeer(TAfterFirst Kept) : FAnswer(std::move(Kept.Answer)), FCloseAfterAnswer(true), FFirst(std::move(Kept.First)) {
    Listen();
  }
  ~TRawHttpPeer() {
    FStop = true;
    FThread.join();
    ::close(FListener);
  }
  TRawHttpPeer(const TRawHttpPeer&) = delete;
  TRawHttpPeer& operator=(const TRawHttpPeer&) = delete;

  uint16_t Port() const { return FPort; }
  std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(FPort) + Path; }

  // The request's bytes; complete once the client's call has returned.
  std::string Request() {
    FThreadDone.wait(false);
    return FRequest;
  }

 private:
  void Listen() {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListener < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 4) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(FListener);
      throw std::runtime_error("cannot listen");
    }
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }

  // Waits for Fd to become readable, watching FStop; false when stopped.
  bool WaitReadable(int Fd) {
    while (!FStop) {
      pollfd p{Fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, 50);
      if (ready > 0) return true;
    }
    return false;
  }

  void Serve() {
    if (WaitReadable(FListener)) {
      const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        if (!FFirst.empty()) {
          ReadRequest(connection);
          (void)!::send(connection, FFirst.data(), FFirst.size(), MSG_NOSIGNAL);
          FRequest.clear();
        }
        ReadRequest(connection);
        FThreadDone = true;
        FThreadDone.notify_all();
        if (!FAnswer.empty() || !FSilentWhenEmpty) {
          const int noDelay = 1;
          ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
          if (FPieces.empty())
            for (size_t at = 0; at < FAnswer.size(); at += FPiece) FPieces.push_back(FAnswer.substr(at, FPiece));
          for (size_t i = 0; i < FPieces.size() && !FStop; ++i) {
            (void)!::send(connection, FPieces[i].data(), FPieces[i].size(), MSG_NOSIGNAL);
            if (FPieces.size() > 1) std::this_thread::sleep_for(FPause);
          }
          if (FCloseAfterAnswer) ::shutdown(connection, SHUT_WR);
        }
        // Held until the client closes or the peer goes.
        char sink[4096];
        while (WaitReadable(connection) && ::recv(connection, sink, sizeof sink, 0) > 0) {
        }
        ::close(connection);
      }
    }
    FThreadDone = true;
    FThreadDone.notify_all();
  }

  void ReadRequest(int Connection) {
    size_t wanted = std::string::npos;
    char buffer[65536];
    while (wanted == std::string::npos || FRequest.size() < wanted) {
      if (!WaitReadable(Connection)) return;
      const ssize_t n = ::recv(Connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      FRequest.append(buffer, static_cast<size_t>(n));
      const size_t end = FRequest.find("\r\n\r\n");
      if (wanted == std::string::npos && end != std::string::npos) wanted = end + 4 + ContentLength(FRequest.substr(0, end));
    }
  }

  static size_t ContentLength(const std::string& Header) {
    const std::string name = "\r\nContent-Length: ";
    const size_t at = Header.find(name);
    if (at == std::string::npos) return 0;
    size_t length = 0;
    for (size_t i = at + name.size(); i < Header.size() && Header[i] >= '0' && Header[i] <= '9'; ++i)
      length = length * 10 + static_cast<size_t>(Header[i] - '0');
    return length;
  }

  std::string FAnswer;
  bool FCloseAfterAnswer;
  bool FSilentWhenEmpty = true;
  size_t FPiece = std::string::npos;  // the whole answer at once
  std::vector<std::string> FPieces;    // or these, each on its own
  std::chrono::milliseconds FPause{1};
  std::string FFirst;  // answered first on the same connection, when given
  int FListener = -1;
  uint16_t FPort = 0;
  std::string FRequest;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FThreadDone{false};
  std::thread FThread;
};

// Calls Check(Url, Cut) once for every cut of Answer, from none of its
// bytes to all of them, each time against a peer that sends the first Cut
// bytes and closes.
template <class F>
void ForEveryCut(const std::string& Answer, F&& Check) {
  for (size_t cut = 0; cut <= Answer.size(); ++cut) {
    TRawHttpPeer peer(TRawHttpPeer::TCutAnswer{Answer.substr(0, cut)});
    Check(peer.Url("/"), cut);
  }
}

}  // namespace vxTest
