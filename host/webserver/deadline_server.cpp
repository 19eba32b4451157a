#include "host/webserver/deadline_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/base/case_map.h"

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

}  // namespace

// A connection's socket as httplib reads and writes it: first what the accepting
// thread read, then every read waits only as long as the connection's deadline
// allows, every write as long as the write timeout. While its request may still be
// set aside, every byte read is kept (so that it can be served again from its first
// byte) and a read that would wait sets it aside instead; what is written to it
// then goes nowhere.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(ServedConnection& connection, std::string head,
                 std::chrono::milliseconds writeTimeout)
      : m_connection(connection),
        m_writeTimeoutMs(static_cast<int>(writeTimeout.count())),
        m_head(std::move(head)) {}

  bool is_readable() const override {
    return m_headAt < m_head.size() || m_begin < m_end || m_connection.m_maySetAside ||
           waitFor(m_connection.fd(), POLLIN, millisecondsUntil(m_connection.deadline()));
  }
  bool is_writable() const override {
    return m_connection.setAside() || waitFor(m_connection.fd(), POLLOUT, m_writeTimeoutMs);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (m_headAt == m_head.size() && m_begin == m_end) {
      const ssize_t n = m_connection.m_maySetAside ? receiveKept() : receive();
      if (n <= 0) return n;
    }
    const bool fromHead = m_headAt < m_head.size();
    const char* from = fromHead ? m_head.data() + m_headAt : m_buffer.data() + m_begin;
    const std::size_t count = std::min(size, fromHead ? m_head.size() - m_headAt : m_end - m_begin);
    std::memcpy(ptr, from, count);
    (fromHead ? m_headAt : m_begin) += count;
    m_consumed += count;
    return static_cast<ssize_t>(count);
  }

  // The bytes of the connection handed to httplib so far.
  std::size_t consumed() const { return m_consumed; }
  // The request line and headers, once httplib has read them: they came whole with
  // the connection.
  std::string_view headers() const { return std::string_view(m_head).substr(0, m_headAt); }
  // What was read from the connection but not handed on: the start of the next request.
  std::string rest() const {
    std::string next = m_head.substr(m_headAt);
    next.append(m_buffer.data() + m_begin, m_end - m_begin);
    return next;
  }
  // Every byte of the request read so far, when they were kept: what a request set
  // aside is served again from.
  std::string takeKept() { return std::move(m_head); }

  ssize_t write(const char* ptr, size_t size) override {
    if (m_connection.setAside()) return static_cast<ssize_t>(size);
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
  // Fills the buffer, waiting up to the connection's deadline.
  ssize_t receive() {
    if (!is_readable()) return -1;
    ssize_t n;
    do n = ::recv(m_connection.fd(), m_buffer.data(), m_buffer.size(), 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return n;
    m_begin = 0;
    m_end = static_cast<std::size_t>(n);
    return n;
  }
  // Appends what the connection holds now to the kept bytes. When it holds nothing
  // yet, the request is set aside rather than waited for; past the deadline, the read
  // fails as a late one does.
  ssize_t receiveKept() {
    ssize_t n;
    do n = ::recv(m_connection.fd(), m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() < m_connection.deadline()) m_connection.m_setAside = true;
      return -1;
    }
    if (n > 0) m_head.append(m_buffer.data(), static_cast<std::size_t>(n));
    return n;
  }

  ServedConnection& m_connection;
  int m_writeTimeoutMs;
  std::string m_head;
  std::size_t m_headAt = 0;
  // httplib reads the request line and headers a byte at a time.
  std::array<char, 16384> m_buffer{};
  std::size_t m_begin = 0, m_end = 0;
  std::size_t m_consumed = 0;
};

namespace {

// Where a request ends among its connection's bytes, given the length of its request
// line and headers: after a body of the declared length. None when only the body's
// reader knows (a chunked body) or the length is not one plain number.
std::optional<std::size_t> requestEnd(const httplib::Request& request, std::size_t headLength) {
  if (request.has_header("Transfer-Encoding")) return std::nullopt;
  const std::size_t declared = request.get_header_value_count("Content-Length");
  if (declared == 0) return headLength;
  if (declared > 1) return std::nullopt;
  const std::string text = request.get_header_value("Content-Length");
  std::size_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return headLength + length;
}

// httplib drops a header line that has a name and no value; it is put back, empty, so
// that a handler tells a header sent empty from one not sent.
void restoreEmptyHeaders(httplib::Request& request, std::string_view head) {
  std::size_t at = head.find('\n');  // past the request line
  while (at != std::string_view::npos && at + 1 < head.size()) {
    const std::size_t from = at + 1;
    at = head.find('\n', from);
    std::string_view line = head.substr(from, at == std::string_view::npos ? at : at - from);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (line.empty() || line.front() == ' ' || line.front() == '\t' || colon == 0 ||
        colon + 1 != line.size())
      continue;
    const std::string name(line.substr(0, colon));
    if (!request.has_header(name)) request.headers.emplace(name, std::string());
  }
}

// Where the blank line that ends the headers starts in what was read of a request, or
// npos. Only the bytes from `from` on, and the three before them, can complete it.
std::size_t headEnd(std::string_view head, std::size_t from) {
  from = from < 3 ? 0 : from - 3;
  return std::min(head.find("\r\n\r\n", from), head.find("\n\n", from));
}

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

// Reads and drops what a refused client sends, without waiting: false once it has
// closed its side (it has read the answer) or the connection failed.
bool drained(int fd) {
  char sink[16384];
  for (int reads = 0; reads < 64; ++reads) {
    const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
  return true;
}

// An answer given without reading the request (there may be none yet): it closes the
// connection, and names itself by an id of its own as every answer does.
std::string answerUnread(std::string_view status, bool comeBack) {
  std::string answer = "HTTP/1.1 ";
  answer.append(status);
  answer += "\r\n";
  if (comeBack) answer += "Retry-After: 1\r\n";
  answer +=
      "Connection: close\r\nX-Request-ID: " + newRequestId() + "\r\nContent-Length: 0\r\n\r\n";
  return answer;
}

// How long the accepting thread waits to write a refusal after halt(): a client that
// reads nothing must not hold the answers to the others.
constexpr std::chrono::milliseconds kRefusalWriteTimeout{1000};
// How long a refused client has to read its answer before its connection is closed.
constexpr std::chrono::seconds kRefusalReadTime{2};

}  // namespace

int DeadlineServer::pollUntilNews(std::vector<pollfd>& polled,
                                  std::optional<Clock::time_point> wake,
                                  const std::vector<Accepted>& reading,
                                  const std::vector<Refused>& refusing) {
  for (const Accepted& a : reading) {
    polled.push_back(pollfd{a.fd, POLLIN, 0});
    wake = wake ? std::min(*wake, a.deadline) : a.deadline;
  }
  for (const Refused& r : refusing) {
    polled.push_back(pollfd{r.fd, POLLIN, 0});
    wake = wake ? std::min(*wake, r.deadline) : r.deadline;
  }
  int rc;
  do rc = ::poll(polled.data(), polled.size(), wake ? millisecondsUntil(*wake) : -1);
  while (rc < 0 && errno == EINTR);
  return rc;
}

bool DeadlineServer::anyIdle(const std::vector<Accepted>& reading) {
  return std::any_of(reading.begin(), reading.end(), [](const Accepted& a) { return a.idle; });
}

void DeadlineServer::closeOldestIdle(std::vector<Accepted>& reading) {
  auto oldest = reading.end();
  for (auto a = reading.begin(); a != reading.end(); ++a)
    if (a->idle && (oldest == reading.end() || a->deadline < oldest->deadline)) oldest = a;
  if (oldest == reading.end()) return;
  ::close(oldest->fd);
  reading.erase(oldest);
}

bool ServedConnection::waitClientGone(int stopFd) const {
  pollfd p[2] = {{m_fd, POLLRDHUP, 0}, {stopFd, POLLIN, 0}};
  int rc;
  do rc = ::poll(p, 2, -1);
  while (rc < 0 && errno == EINTR);
  if (rc < 0) return false;
  return (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

ServedConnection* ServedConnection::current() {
  return t_current;
}

DeadlineServer::DeadlineServer(ConnectionLimits limits)
    : m_limits(limits),
      m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_kept(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (m_wake < 0 || m_kept < 0) {
    const int error = errno;
    if (m_wake >= 0) ::close(m_wake);
    if (m_kept >= 0) ::close(m_kept);
    throw std::system_error(error, std::generic_category(), "eventfd");
  }
  // What httplib's answers tell the client of kept-alive connections.
  set_keep_alive_timeout(m_limits.keepAliveTimeout.count());
  set_keep_alive_max_count(std::max(1u, m_limits.keepAliveRequests));
  // A request that arrived after halt() is refused before any handler sees it, and
  // logged as every answer is. It is safe to send elsewhere: nothing of it was done.
  set_pre_routing_handler([](const httplib::Request&, httplib::Response& response) {
    const ServedConnection* connection = ServedConnection::current();
    if (!connection || !connection->refusedAsStopping()) return HandlerResponse::Unhandled;
    response.status = 503;
    response.set_header("Retry-After", "1");
    response.set_content("the server is stopping\n", "text/plain");
    return HandlerResponse::Handled;
  });
}

DeadlineServer::~DeadlineServer() {
  halt();
  const int listener = svr_sock_.exchange(INVALID_SOCKET);
  if (listener != INVALID_SOCKET) ::close(listener);
  ::close(m_wake);
  ::close(m_kept);
}

void SetListenerOptions(int fd) {
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

int DeadlineServer::adopt(int fd) {
  int listening = 0;
  socklen_t size = sizeof listening;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (address.ss_family != AF_INET && address.ss_family != AF_INET6))
    throw std::runtime_error("descriptor " + std::to_string(fd) + " is not a listening socket");
  // Descriptors handed over are inherited by whatever this process starts otherwise.
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  std::string ip;
  int port = 0;
  addressOf(address, ip, port);
  const int previous = svr_sock_.exchange(fd);
  if (previous != INVALID_SOCKET) ::close(previous);
  return port;
}

DeadlineServer& DeadlineServer::set_logger(httplib::Logger logger) {
  httplib::Server::set_logger([logger = std::move(logger)](const httplib::Request& request,
                                                           const httplib::Response& response) {
    const ServedConnection* connection = ServedConnection::current();
    if (!connection || !connection->setAside()) logger(request, response);
  });
  return *this;
}

bool DeadlineServer::waitServing(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  return m_servingChanged.wait_for(lock, timeout, [this] { return m_serving || m_halted; }) &&
         m_serving;
}

void DeadlineServer::serve() {
  const int listener = svr_sock_;
  if (listener == INVALID_SOCKET) throw std::runtime_error("the server is not bound");
  // Room in the listening socket for every client the loop leaves waiting there.
  ::listen(listener, static_cast<int>(std::clamp<std::size_t>(
                         m_limits.maxWaiting + m_limits.maxRefusing, 128, 65535)));
  const unsigned threads = std::max(1u, m_limits.threads);
  // Room for every thread up front: a thread that allocates gets a memory arena of
  // its own, and an idle one needs none.
  m_idle.reserve(threads);
  {
    std::lock_guard lock(m_lock);
    m_running = threads;
  }
  for (unsigned i = 0; i < threads; ++i) m_workers.emplace_back([this] { work(); });
  {
    // Serving once every thread waits, so that the first connection too goes to the
    // thread that went idle last.
    std::unique_lock lock(m_lock);
    m_servingChanged.wait(lock, [&] { return m_halted || m_idle.size() == threads; });
    m_serving = true;
  }
  m_servingChanged.notify_all();
  // The first entries: the listener, the halt notice and the notice of connections
  // kept alive; then the connections read, then those refused.
  constexpr std::size_t kFirst = 3;
  std::vector<Accepted> reading;  // connections whose headers are not whole yet
  std::vector<Refused> refusing;  // answered 503, waiting for their clients to read it
  std::vector<pollfd> polled;
  bool outOfDescriptors = false;
  while (!m_halted) {
    std::size_t waiting;
    {
      std::lock_guard lock(m_lock);
      waiting = m_waiting.size();
    }
    // Without room the listener is left out (poll skips a negative descriptor), so
    // clients wait in its backlog rather than being closed unanswered. The serving
    // threads make room without telling this loop: it looks again shortly.
    const bool room =
        !outOfDescriptors && (reading.size() + waiting < m_limits.maxWaiting ||
                              refusing.size() < m_limits.maxRefusing || anyIdle(reading));
    polled.assign({pollfd{room ? listener : -1, POLLIN, 0}, pollfd{m_wake, POLLIN, 0},
                   pollfd{m_kept, POLLIN, 0}});
    std::optional<Clock::time_point> wake;  // none: only news wakes the loop
    if (!room) wake = Clock::now() + std::chrono::milliseconds(20);
    const int rc = pollUntilNews(polled, wake, reading, refusing);
    if (m_halted) break;
    // Each connection with news is read, once its deadline is past it is ended; a
    // request set aside for its body is served again then instead, and the handler
    // answers for the body that did not come.
    const auto now = Clock::now();
    const std::size_t firstRefused = kFirst + reading.size();
    std::size_t held = 0;  // by the bodies set aside
    for (const Accepted& a : reading)
      if (a.setAside) held += a.head.capacity();
    std::vector<Accepted> still;
    for (std::size_t i = 0; i < reading.size(); ++i) {
      Accepted& a = reading[i];
      const bool news = rc > 0 && polled[i + kFirst].revents != 0;
      if (a.setAside) {
        if (news && held >= m_limits.maxBodiesHeld) {
          a.readOnThread = true;
          handOn(std::move(a));
          continue;
        }
        const std::size_t before = a.head.capacity();
        const Head state = news ? readHead(a) : Head::Reading;
        held += a.head.capacity() - before;
        if (state != Head::Reading || now >= a.deadline)
          handOn(std::move(a));
        else
          still.push_back(std::move(a));
        continue;
      }
      const Head state = news ? readHead(a) : Head::Reading;
      if (a.idle && !a.head.empty()) {
        // The next request on a kept connection has begun: its headers have the
        // usual time from now.
        a.idle = false;
        a.deadline = now + m_limits.headerTimeout;
      }
      if (state == Head::Ready)
        handOn(std::move(a));
      else if (state == Head::Ended || now >= a.deadline)
        ::close(a.fd);
      else
        still.push_back(std::move(a));
    }
    reading.swap(still);
    std::vector<Refused> stillRefusing;
    for (std::size_t i = 0; i < refusing.size(); ++i) {
      const Refused& r = refusing[i];
      if ((rc > 0 && polled[firstRefused + i].revents != 0 && !drained(r.fd)) || now >= r.deadline)
        ::close(r.fd);
      else
        stillRefusing.push_back(r);
    }
    refusing.swap(stillRefusing);
    if (rc > 0 && (polled[2].revents & POLLIN) != 0) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t drainedCount = ::read(m_kept, &count, sizeof count);
      std::vector<Accepted> kept;
      {
        std::lock_guard lock(m_lock);
        kept.swap(m_keptAlive);
        waiting = m_waiting.size();
      }
      for (Accepted& a : kept) {
        // Without room it is closed: its client opens another when it has more to ask.
        // A request set aside keeps its place: it was taken in already.
        if (a.setAside) {
          reading.push_back(std::move(a));
        } else if (reading.size() + waiting >= m_limits.maxWaiting) {
          ::close(a.fd);
        } else if (headEnd(a.head, 0) != std::string::npos) {
          handOn(std::move(a));  // the client sent its next request before this answer
        } else {
          a.idle = a.head.empty();
          const Clock::duration wait = a.idle ? Clock::duration(m_limits.keepAliveTimeout)
                                              : Clock::duration(m_limits.headerTimeout);
          a.deadline = Clock::now() + wait;
          reading.push_back(std::move(a));
        }
      }
    }
    outOfDescriptors = false;
    if (rc <= 0 || (polled[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // The client stays in the backlog until a connection ends and frees a descriptor.
      outOfDescriptors = errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
      continue;
    }
    // An answer goes out in several writes (headers, then body): none may wait for the
    // client's acknowledgement of the one before.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
      std::lock_guard lock(m_lock);
      waiting = m_waiting.size();
    }
    // A connection kept idle gives way to a client with a request.
    if (reading.size() + waiting >= m_limits.maxWaiting) closeOldestIdle(reading);
    if (reading.size() + waiting < m_limits.maxWaiting) {
      reading.push_back(Accepted{fd, Clock::now() + m_limits.headerTimeout, {}, false, false, 0});
      continue;
    }
    // Too many wait already: the client is told so at once and may come back.
    const std::string busy = answerUnread("503 Service Unavailable", true);
    (void)::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    refusing.push_back(Refused{fd, Clock::now() + kRefusalReadTime});
  }
  drain(reading, refusing);
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  for (const Accepted& a : reading) ::close(a.fd);
  for (const Refused& r : refusing) ::close(r.fd);
  {
    std::lock_guard lock(m_lock);
    for (const Accepted& a : m_waiting) ::close(a.fd);
    m_waiting.clear();
    for (const Accepted& a : m_keptAlive) ::close(a.fd);
    m_keptAlive.clear();
    m_serving = false;
  }
  m_servingChanged.notify_all();
}

bool DeadlineServer::bodyWhole(Accepted& connection) {
  if (!connection.chunks) return connection.head.size() >= connection.bodyEnd;
  // Looks on from where the last look ended, chunk by chunk, to the last one and the
  // trailers after it. Framing that is not a chunk's counts as whole: httplib refuses it.
  ChunkScan& scan = *connection.chunks;
  const std::string_view held = connection.head;
  for (;;) {
    const std::size_t passed = std::min(scan.dataLeft, held.size() - scan.at);
    scan.at += passed;
    scan.dataLeft -= passed;
    if (scan.dataLeft > 0) return false;
    const std::size_t lineEnd = held.find('\n', scan.at);
    if (lineEnd == std::string_view::npos) return false;
    std::string_view line = held.substr(scan.at, lineEnd - scan.at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    scan.at = lineEnd + 1;
    if (scan.trailers) {
      if (line.empty()) return true;
      continue;
    }
    std::size_t size = 0;
    const auto [sizeEnd, error] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
    if (error != std::errc() || sizeEnd == line.data() || size > SIZE_MAX - 2) return true;
    if (size == 0)
      scan.trailers = true;
    else
      scan.dataLeft = size + 2;  // its data and the CRLF after it
  }
}

DeadlineServer::Head DeadlineServer::readHead(Accepted& connection) const {
  char buffer[16384];
  const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n == 0) return Head::Ended;
  if (n < 0)
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Head::Reading : Head::Ended;
  const std::size_t from = connection.head.size();
  connection.head.append(buffer, static_cast<std::size_t>(n));
  if (connection.setAside) return bodyWhole(connection) ? Head::Ready : Head::Reading;
  const std::size_t end = headEnd(connection.head, from);
  if (end != std::string::npos && end <= m_limits.maxHead) return Head::Ready;
  if (connection.head.size() > m_limits.maxHead) {
    connection.tooLarge = true;
    return Head::Ready;
  }
  return Head::Reading;
}

void DeadlineServer::drain(std::vector<Accepted>& reading, std::vector<Refused>& refusing) {
  // New clients are refused from now on (a balancer sends them elsewhere).
  if (const int closing = svr_sock_.exchange(INVALID_SOCKET); closing != INVALID_SOCKET)
    ::close(closing);
  {
    std::lock_guard lock(m_lock);
    wakeAllIdle();
  }
  std::vector<pollfd> polled;
  for (;;) {
    unsigned running;
    std::vector<Accepted> kept;
    {
      std::lock_guard lock(m_lock);
      kept.swap(m_keptAlive);
      running = m_running;
    }
    for (Accepted& a : kept) {
      if (!a.setAside) {
        a.idle = false;
        a.deadline = Clock::now() + m_limits.headerTimeout;
      }
      reading.push_back(std::move(a));
    }
    // What a connection has sent by now decides: a request come whole is refused, a
    // connection with nothing of one is closed (its client opens a new one, elsewhere),
    // and part of a request waits for the rest while the serving threads still work.
    const auto now = Clock::now();
    std::vector<Accepted> still;
    for (Accepted& a : reading) {
      if (a.setAside) {
        // Handed on as the requests before the halt were: the rest of the body is read
        // and the request answered.
        a.readOnThread = true;
        handOn(std::move(a));
        continue;
      }
      const std::size_t end = headEnd(a.head, 0);
      if (end != std::string::npos) a.tooLarge = end > m_limits.maxHead;
      const Head state = end != std::string::npos ? Head::Ready : readHead(a);
      if (state == Head::Ready)
        refuseAsStopping(std::move(a), refusing);
      else if (state == Head::Ended || a.head.empty() || now >= a.deadline || running == 0)
        ::close(a.fd);
      else
        still.push_back(std::move(a));
    }
    reading.swap(still);
    std::vector<Refused> stillRefusing;
    for (const Refused& r : refusing) {
      if (!drained(r.fd) || now >= r.deadline)
        ::close(r.fd);
      else
        stillRefusing.push_back(r);
    }
    refusing.swap(stillRefusing);
    if (running == 0 && reading.empty() && refusing.empty()) return;
    polled.assign({pollfd{m_kept, POLLIN, 0}});
    const int rc = pollUntilNews(polled, std::nullopt, reading, refusing);
    if (rc > 0 && (polled[0].revents & POLLIN) != 0) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t drainedCount = ::read(m_kept, &count, sizeof count);
    }
  }
}

void DeadlineServer::refuseAsStopping(Accepted accepted, std::vector<Refused>& refusing) {
  const int fd = accepted.fd;
  if (accepted.tooLarge) {
    const std::string tooLarge = answerUnread("431 Request Header Fields Too Large", false);
    (void)::send(fd, tooLarge.data(), tooLarge.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } else {
    // The headers are whole: httplib reads nothing more of the connection, and the
    // answer goes out, with its id, and into the log as any other.
    ServedConnection connection(fd, Clock::now());
    connection.refuseAsStopping();
    t_current = &connection;
    DeadlineStream stream(connection, std::move(accepted.head), kRefusalWriteTimeout);
    bool closed = false;
    try {
      process_request(stream, true, closed, [](httplib::Request&) {});
    } catch (...) {
      // Whatever goes wrong ends this connection only.
    }
    t_current = nullptr;
  }
  ::shutdown(fd, SHUT_WR);
  refusing.push_back(Refused{fd, Clock::now() + kRefusalReadTime});
}

void DeadlineServer::handOn(Accepted connection) {
  // Room was taken when it was accepted: connections read and waiting stay within
  // maxWaiting together.
  std::lock_guard lock(m_lock);
  if (connection.setAside) --m_setAside;
  m_waiting.push_back(std::move(connection));
  wakeLastIdle();
  // The serving threads kept for the requests set aside may end once this is taken.
  if (m_halted && m_setAside == 0) wakeAllIdle();
}

void DeadlineServer::keepAlive(Accepted connection) {
  {
    // After halt() too: the next request on it, if the client sent one already, is
    // refused rather than lost.
    std::lock_guard lock(m_lock);
    if (connection.setAside) ++m_setAside;
    m_keptAlive.push_back(std::move(connection));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_kept, &one, sizeof one);
}

void DeadlineServer::halt() {
  {
    std::lock_guard lock(m_lock);
    m_halted = true;
    wakeAllIdle();
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
  m_servingChanged.notify_all();
}

void DeadlineServer::wakeLastIdle() {
  if (m_idle.empty()) return;
  Idle* last = m_idle.back();
  m_idle.pop_back();
  last->woken = true;
  last->wake.notify_one();
}

void DeadlineServer::wakeAllIdle() {
  while (!m_idle.empty()) wakeLastIdle();
}

void DeadlineServer::work() {
  Idle self;
  for (;;) {
    Accepted connection;
    {
      std::unique_lock lock(m_lock);
      while (m_waiting.empty()) {
        if (m_halted && m_setAside == 0) {
          // The accepting thread refuses what comes until every serving thread has ended.
          --m_running;
          const std::uint64_t one = 1;
          [[maybe_unused]] const ssize_t written = ::write(m_kept, &one, sizeof one);
          return;
        }
        // Whoever wakes this thread has taken it off the list.
        self.woken = false;
        m_idle.push_back(&self);
        if (!m_serving) m_servingChanged.notify_all();
        self.wake.wait(lock, [&self] { return self.woken; });
      }
      connection = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
    serveConnection(std::move(connection));
  }
}

void DeadlineServer::serveConnection(Accepted accepted) {
  const int fd = accepted.fd;
  if (accepted.tooLarge) {
    const std::string tooLarge = answerUnread("431 Request Header Fields Too Large", false);
    if (waitFor(fd, POLLOUT, static_cast<int>(m_limits.writeTimeout.count())))
      (void)::send(fd, tooLarge.data(), tooLarge.size(), MSG_NOSIGNAL);
    lingeringClose(fd);
    return;
  }
  ServedConnection connection(fd, accepted.deadline);
  const bool servedAgain = accepted.setAside;
  if (servedAgain) connection.m_started = accepted.started;
  connection.m_servedAgain = servedAgain;
  connection.m_maySetAside = !accepted.readOnThread;
  t_current = &connection;
  DeadlineStream stream(connection, std::move(accepted.head), m_limits.writeTimeout);
  const unsigned served = accepted.served + 1;
  // Once the server stops, every answer says the connection closes with it.
  const bool last = served >= std::max(1u, m_limits.keepAliveRequests) || m_halted;
  bool closed = false;
  bool answered = false;
  std::optional<std::size_t> end;
  std::size_t headLength = 0;
  bool chunked = false;
  try {
    answered = process_request(stream, last, closed, [&](httplib::Request& request) {
      headLength = stream.consumed();
      end = requestEnd(request, headLength);
      chunked = SameText(request.get_header_value("Transfer-Encoding"), "chunked");
      restoreEmptyHeaders(request, stream.headers());
      // Its client had leave to send the body the first time; it needs none again.
      if (servedAgain) request.headers.erase("Expect");
    });
  } catch (...) {
    // httplib answers a handler's failure itself; whatever else goes wrong ends this
    // connection only, never the serving thread.
  }
  t_current = nullptr;
  if (connection.setAside()) {
    Accepted aside{fd, connection.deadline(), stream.takeKept(), false, false, accepted.served};
    aside.setAside = true;
    // A length that is not one plain number is not waited for: the deadline ends it.
    if (end) aside.bodyEnd = *end;
    if (chunked) aside.chunks = ChunkScan{headLength, 0, false};
    aside.started = connection.started();
    keepAlive(std::move(aside));
    return;
  }
  // Kept only when what follows on it is surely the next request: this one's body was
  // read to its end (a refusal leaves it unread) and its answer went out whole.
  if (answered && !closed && !last && end && stream.consumed() == *end) {
    keepAlive(Accepted{fd, {}, stream.rest(), false, false, served});
    return;
  }
  lingeringClose(fd);
}

}  // namespace qdx::webserver
