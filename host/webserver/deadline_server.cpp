#include "host/webserver/deadline_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qdx::webserver {
namespace {

using Clock = ServedConnection::Clock;

thread_local ServedConnection* t_current = nullptr;

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits up to ms for events (or a hang-up or error) on fd.
bool waitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int rc;
  do rc = ::poll(&p, 1, ms);
  while (rc < 0 && errno == EINTR);
  return rc > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// A connection's socket as httplib reads and writes it: every read waits only as
// long as the connection's deadline allows, every write as long as the write timeout.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(const ServedConnection& connection, std::chrono::milliseconds writeTimeout)
      : m_connection(connection), m_writeTimeoutMs(static_cast<int>(writeTimeout.count())) {}

  bool is_readable() const override {
    return m_begin < m_end ||
           waitFor(m_connection.fd(), POLLIN, millisecondsUntil(m_connection.deadline()));
  }
  bool is_writable() const override {
    return waitFor(m_connection.fd(), POLLOUT, m_writeTimeoutMs);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (m_begin == m_end) {
      if (!is_readable()) return -1;
      ssize_t n;
      do n = ::recv(m_connection.fd(), m_buffer.data(), m_buffer.size(), 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      m_begin = 0;
      m_end = static_cast<std::size_t>(n);
    }
    const std::size_t count = std::min(size, m_end - m_begin);
    std::memcpy(ptr, m_buffer.data() + m_begin, count);
    m_begin += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(m_connection.fd(), ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(m_connection.fd(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
      addressOf(address, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_connection.fd(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
      addressOf(address, ip, port);
  }
  socket_t socket() const override { return m_connection.fd(); }

 private:
  const ServedConnection& m_connection;
  int m_writeTimeoutMs;
  // httplib reads the request line and headers a byte at a time.
  std::array<char, 16384> m_buffer{};
  std::size_t m_begin = 0, m_end = 0;
};

// Ends our side first and reads what the client still sends for a moment, so that an
// answer given before its body was read (a refusal) reaches it instead of a reset.
void lingeringClose(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto until = Clock::now() + std::chrono::milliseconds(200);
  char sink[16384];
  std::size_t drained = 0;
  while (drained < (1u << 20) && waitFor(fd, POLLIN, millisecondsUntil(until))) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

bool ServedConnection::clientGone(std::chrono::milliseconds wait) const {
  pollfd p{m_fd, POLLRDHUP, 0};
  int rc;
  do rc = ::poll(&p, 1, static_cast<int>(wait.count()));
  while (rc < 0 && errno == EINTR);
  return rc > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

ServedConnection* ServedConnection::current() {
  return t_current;
}

DeadlineServer::~DeadlineServer() {
  halt();
  const int listener = svr_sock_.exchange(INVALID_SOCKET);
  if (listener != INVALID_SOCKET) ::close(listener);
}

void DeadlineServer::serve() {
  const int listener = svr_sock_;
  if (listener == INVALID_SOCKET) throw std::runtime_error("the server is not bound");
  for (unsigned i = 0; i < std::max(1u, m_limits.threads); ++i)
    m_workers.emplace_back([this] { work(); });
  m_serving = true;
  while (!m_halted) {
    if (!waitFor(listener, POLLIN, 100)) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(m_lock);
      if (m_waiting.size() >= m_limits.maxWaiting) {
        ::close(fd);
        continue;
      }
      m_waiting.push_back(fd);
    }
    m_ready.notify_one();
  }
  m_ready.notify_all();
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  for (int fd : m_waiting) ::close(fd);
  m_waiting.clear();
  m_serving = false;
}

void DeadlineServer::halt() {
  {
    std::lock_guard lock(m_lock);
    m_halted = true;
  }
  m_ready.notify_all();
}

void DeadlineServer::work() {
  for (;;) {
    int fd;
    {
      std::unique_lock lock(m_lock);
      m_ready.wait(lock, [this] { return m_halted || !m_waiting.empty(); });
      if (m_halted) return;
      fd = m_waiting.front();
      m_waiting.pop_front();
    }
    serveConnection(fd);
  }
}

void DeadlineServer::serveConnection(int fd) {
  ServedConnection connection(fd, Clock::now() + m_limits.headerTimeout);
  t_current = &connection;
  DeadlineStream stream(connection, m_limits.writeTimeout);
  bool closed = false;
  try {
    process_request(stream, true, closed, nullptr);
  } catch (...) {
    // httplib answers a handler's failure itself; whatever else goes wrong ends this
    // connection only, never the serving thread.
  }
  t_current = nullptr;
  lingeringClose(fd);
}

}  // namespace qdx::webserver
