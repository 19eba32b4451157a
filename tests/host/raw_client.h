// A client that speaks HTTP to a test's server by hand, byte by byte where a test
// needs it, and the head of a mail-merge request. Test thread only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.h"
#include "shared/cookies.h"

namespace qdx::test {

// A client that speaks HTTP by hand, byte by byte where a test needs it.
class RawClient {
 public:
  explicit RawClient(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // False when the server takes none of the rest for ten seconds: a test that fills
  // every serving thread fails then rather than waiting on the server for ever.
  bool send(std::string_view bytes) {
    while (m_connected && !bytes.empty()) {
      pollfd p{m_fd.get(), POLLOUT, 0};
      if (::poll(&p, 1, 10000) <= 0) return false;
      const ssize_t n = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EAGAIN) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return m_connected;
  }
  // What arrives until the server closes, or until the timeout.
  std::string receive(std::chrono::milliseconds timeout) {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{m_fd.get(), POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) break;
      char buffer[4096];
      const ssize_t n = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  void close() { m_fd.reset(); }

 private:
  UniqueFd m_fd;
  bool m_connected = false;
};

inline std::string requestHead(const std::string& method, const std::string& session,
                               std::size_t contentLength, const std::string& extra = "") {
  return "POST /crm/QDXMailMergeServer.ashx?method=" + method +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-zip-compressed\r\n" +
         kCookiesHeader + ": ASP.NET_SessionId=" + session +
         ";\r\nContent-Length: " + std::to_string(contentLength) + "\r\n" + extra + "\r\n";
}

// The body of a whole answer (its headers dropped).
inline std::string answerBody(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace qdx::test
