// A raw-socket HTTP peer on 127.0.0.1 for tests: it records each request and answers
// with scripted bytes, valid HTTP or not, then closes the connection. The last answer
// repeats. Its thread serves until the object goes; every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qdx::test {

class RawHttpServer {
 public:
  explicit RawHttpServer(std::vector<std::string> answers) : m_answers(std::move(answers)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~RawHttpServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
  }

  int port() const { return m_port; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
  }
  // The body of a recorded request (after the blank line).
  static std::string bodyOf(const std::string& request) {
    auto at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
  }
  static std::string answer(const std::string& statusLine, const std::string& headers,
                            const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
  }

 private:
  void serve() {
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(m_listener, nullptr, nullptr);
      if (client < 0) continue;
      std::string request = readRequest(client);
      std::string reply;
      {
        std::lock_guard lock(m_lock);
        m_requests.push_back(request);
        reply =
            m_answers.empty() ? std::string() : m_answers[std::min(m_next++, m_answers.size() - 1)];
      }
      std::size_t sent = 0;
      while (sent < reply.size()) {
        ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  static std::string readRequest(int client) {
    std::string data;
    char buffer[8192];
    std::size_t needed = std::string::npos;
    for (int rounds = 0; rounds < 2000; ++rounds) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      auto end = data.find("\r\n\r\n");
      if (end != std::string::npos && needed == std::string::npos) {
        std::size_t length = 0;
        std::string lower = data.substr(0, end);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto at = lower.find("content-length:");
        if (at != std::string::npos) length = std::stoul(lower.substr(at + 15));
        needed = end + 4 + length;
      }
      if (needed != std::string::npos && data.size() >= needed) break;
    }
    return data;
  }

  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  mutable std::mutex m_lock;
  std::vector<std::string> m_answers;
  std::size_t m_next = 0;
  std::vector<std::string> m_requests;
};

}  // namespace qdx::test
