// Fuzzes the HTTP client's reading of a response: a server on 127.0.0.1
// answers with the input's bytes and closes, to a GET, to a PUT that wants
// only the head or to a HEAD that carries a body (the first byte chooses;
// the rest is the answer). Redirects are not followed: a Location could
// name any host. Whatever the bytes, the
// transfer raises EHttpClientError or gives a final response: a status of
// 200 or more, never an interim one, after a head that reached its empty
// line, and a body only where the request wants one.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "fuzz/FuzzInput.h"
#include "platform/http/vxHttpClient.h"

namespace {

// Waits up to Ms for Fd to become readable.
bool Readable(int Fd, int Ms) {
  pollfd p{Fd, POLLIN, 0};
  return ::poll(&p, 1, Ms) > 0;
}

// One listening socket for the whole run; each input's server takes one
// connection on it.
class TListener {
 public:
  TListener() {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FFd, 4) != 0 || ::getsockname(FFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    FPort = ntohs(address.sin_port);
  }
  int Fd() const { return FFd; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

 private:
  int FFd = -1;
  uint16_t FPort = 0;
};

// Takes one connection, reads the request's head and its small body, sends
// Answer and closes: the client reads the answer to its end first, and the
// connection then goes without lingering (a run makes many).
void Serve(int Listener, const std::string& Answer) {
  if (!Readable(Listener, 5000)) return;
  const int connection = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  std::string request;
  char buffer[4096];
  // The head, then the few body bytes every request here carries at most.
  while (Readable(connection, 2000)) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
    const size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    const size_t body = request.find("\r\nContent-Length: 4\r\n") < end ? 4 : 0;
    if (request.size() >= end + 4 + body) break;
  }
  (void)!::send(connection, Answer.data(), Answer.size(), MSG_NOSIGNAL);
  ::shutdown(connection, SHUT_WR);
  while (Readable(connection, 5000) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
  }
  const linger drop{1, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
  ::close(connection);
}

// Whether an empty line follows a line somewhere (lines end with LF, an
// empty one may be a lone CR LF).
bool HasHeadEnd(const std::string& Answer) {
  return Answer.find("\n\r\n") != std::string::npos || Answer.find("\n\n") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const TListener listener;
  if (Size == 0) return 0;
  const int mode = Data[0] % 3;
  const std::string answer(reinterpret_cast<const char*>(Data) + 1, Size - 1);

  THttpClientOptions options;
  options.ConnectTimeout = 2000;
  options.ReadTimeout = 2000;
  options.TotalTimeout = 5000;
  THttpClientRequest request;
  request.Url = listener.Url();
  if (mode == 1) {
    request.Method = "PUT";
    request.Body = "mail";
    request.SkipBody = true;
  } else if (mode == 2) {
    request.Method = "HEAD";
    request.Body = "mail";
  }
  std::thread server(Serve, listener.Fd(), answer);
  THttpClientResponse response;
  bool returned = false;
  try {
    // The client goes before the server is waited for: the server waits
    // for the connection's end, which a client keeps alive.
    THttpClient(options).Perform(request, response);
    returned = true;
  } catch (const EHttpClientError&) {
  }
  server.join();
  if (!returned) return 0;
  vxFuzz::Check(HasHeadEnd(answer));
  vxFuzz::Check(response.StatusCode >= 200 && response.StatusCode <= 999);
  vxFuzz::Check(!response.StatusLine.empty());
  vxFuzz::Check(mode == 0 || response.Body.empty());
  return 0;
}
