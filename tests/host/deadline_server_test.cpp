// How the web server hands connections to its serving threads: a client's requests one
// after another go to the thread that went idle last, whose memory is still warm, and
// requests that overlap still each get a thread of their own; clients past what it
// queues are answered 503, never closed without an answer. A connection carries
// requests one after another, but never past a body left unread. A body slow to come
// holds no serving thread.
#include "host/webserver/deadline_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/unique_fd.h"
#include "tests/common/test_support.h"

namespace qdx::webserver {
namespace {

using Clock = std::chrono::steady_clock;
using test::occurrences;

// Opens count connections at once, each sending one request, and reads every answer
// until the server closes: the status line of each, empty for a connection closed
// without one (or not answered within limit). answered counts the answers as they come.
std::vector<std::string> statusLines(int port, int count, std::chrono::seconds limit,
                                     std::atomic<int>* answered = nullptr) {
  const std::string request =
      "POST /work HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\nConnection: close\r\n\r\n"
      "x";
  struct Client {
    int fd = -1;
    bool sent = false;
    bool done = false;
    std::string received;
  };
  std::vector<Client> clients(static_cast<std::size_t>(count));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (Client& c : clients) {
    c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.fd < 0 || (::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                     errno != EINPROGRESS))
      c.done = true;
  }
  const auto until = Clock::now() + limit;
  std::vector<pollfd> polled;
  std::vector<Client*> open;
  for (;;) {
    polled.clear();
    open.clear();
    for (Client& c : clients)
      if (!c.done) {
        polled.push_back(pollfd{c.fd, static_cast<short>(c.sent ? POLLIN : POLLOUT), 0});
        open.push_back(&c);
      }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (open.empty() || left <= 0) break;
    if (::poll(polled.data(), polled.size(), static_cast<int>(left)) <= 0) continue;
    for (std::size_t i = 0; i < open.size(); ++i) {
      Client& c = *open[i];
      if (polled[i].revents == 0) continue;
      if (!c.sent) {
        // The request is small enough for one send on a fresh connection.
        c.sent = ::send(c.fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(request.size());
        c.done = !c.sent;
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        const bool first = c.received.empty();
        c.received.append(buffer, static_cast<std::size_t>(n));
        if (first && answered) ++*answered;
      } else {
        c.done = true;
      }
    }
  }
  std::vector<std::string> lines;
  for (Client& c : clients) {
    if (c.fd >= 0) ::close(c.fd);
    lines.push_back(c.received.substr(0, c.received.find("\r\n")));
    if (lines.back() == "HTTP/1.1 503 Service Unavailable" &&
        c.received.find("\r\nRetry-After: ") == std::string::npos)
      lines.back() += " without Retry-After";
  }
  return lines;
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads answers until count of them have come whole (by their Content-Length), the
// server closes, or a read waits too long: what arrived, and whether the server closed.
struct Received {
  std::string text;
  bool closed = false;
};
Received readAnswers(int fd, int count) {
  Received got;
  for (;;) {
    int whole = 0;
    for (std::size_t at = 0;;) {
      const std::size_t blank = got.text.find("\r\n\r\n", at);
      if (blank == std::string::npos) break;
      const std::size_t length = got.text.find("Content-Length: ", at);
      if (length == std::string::npos || length > blank) break;
      const std::size_t end = blank + 4 + std::stoul(got.text.substr(length + 16));
      if (end > got.text.size()) break;
      ++whole;
      at = end;
    }
    if (whole >= count) return got;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      got.closed = n == 0;
      return got;
    }
    got.text.append(buffer, static_cast<std::size_t>(n));
  }
}

// What arrives until the server closes (or sends nothing for ten seconds).
std::string readUntilClosed(int fd) {
  const timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string text;
  char buffer[16384];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Each client holds a descriptor here and one in the server: the case raises the
// process's descriptor limit for itself and puts it back afterwards.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t wanted) {
    if (::getrlimit(RLIMIT_NOFILE, &m_old) != 0) return;
    if (m_old.rlim_cur >= wanted) {
      m_enough = true;
      return;
    }
    if (m_old.rlim_max < wanted) return;
    rlimit raised = m_old;
    raised.rlim_cur = wanted;
    m_changed = m_enough = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
  }
  ~ScopedDescriptorLimit() {
    if (m_changed) ::setrlimit(RLIMIT_NOFILE, &m_old);
  }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;
  bool enough() const { return m_enough; }

 private:
  rlimit m_old{};
  bool m_changed = false;
  bool m_enough = false;
};

class DeadlineServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectionLimits limits;
    limits.threads = 4;
    start(limits);
  }
  void start(const ConnectionLimits& limits) {
    if (m_server) TearDown();
    m_server = std::make_unique<DeadlineServer>(limits);
    m_server->Post("/work", [this](const httplib::Request&, httplib::Response& response) {
      ++m_arrived;
      {
        std::lock_guard lock(m_lock);
        m_threads.insert(std::this_thread::get_id());
      }
      // Held until every overlapping request has arrived, so none can finish first.
      if (m_overlap) m_overlap->arrive_and_wait();
      {
        std::unique_lock lock(m_lock);
        m_released.wait(lock, [this] { return !m_hold; });
      }
      response.set_content("done", "text/plain");
    });
    // Reads the body itself and answers it back. A pass set aside to wait for the body
    // answers nothing: the request comes again once its body is here.
    m_server->Post("/read", [](const httplib::Request&, httplib::Response& response,
                               const httplib::ContentReader& content) {
      std::string body;
      if (content([&body](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
          })) {
        response.set_content(body, "text/plain");
        return;
      }
      const ServedConnection* connection = ServedConnection::current();
      if (!connection || !connection->setAside()) response.status = 408;
    });
    // Answers from the headers alone, leaving the body unread.
    m_server->Post("/refuse", [](const httplib::Request&, httplib::Response& response,
                                 const httplib::ContentReader&) { response.status = 403; });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(m_port, 0);
    m_loop = std::thread([this] { m_server->serve(); });
    ASSERT_TRUE(m_server->waitServing(std::chrono::seconds(10)));
  }
  void TearDown() override {
    m_server->halt();
    if (m_loop.joinable()) m_loop.join();
  }

  bool post() {
    httplib::Client client("127.0.0.1", m_port);
    const auto result = client.Post("/work", "x", "text/plain");
    return result && result->status == 200 && result->body == "done";
  }
  std::size_t threadsSeen() {
    std::lock_guard lock(m_lock);
    return m_threads.size();
  }

  struct Barrier {
    explicit Barrier(int count) : left(count) {}
    void arrive_and_wait() {
      std::unique_lock lock(mutex);
      if (--left == 0) all.notify_all();
      all.wait(lock, [this] { return left <= 0; });
    }
    std::mutex mutex;
    std::condition_variable all;
    int left;
  };

  std::unique_ptr<DeadlineServer> m_server;
  std::thread m_loop;
  int m_port = 0;
  std::mutex m_lock;
  std::set<std::thread::id> m_threads;
  std::unique_ptr<Barrier> m_overlap;
  bool m_hold = false;            // under m_lock: requests wait until it is cleared
  std::atomic<int> m_arrived{0};  // requests that reached the handler
  std::condition_variable m_released;
};

TEST_F(DeadlineServerTest, RequestsOneAfterAnotherAreServedByOneThread) {
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(post()) << "request " << i;
    // As a client reads its answer before it asks again: the thread that served
    // has closed the connection and gone idle meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(threadsSeen(), 1u);
}

TEST_F(DeadlineServerTest, OverlappingRequestsEachHaveAThreadOfTheirOwn) {
  constexpr int kClients = 3;
  m_overlap = std::make_unique<Barrier>(kClients);
  std::vector<std::future<bool>> answers;
  for (int i = 0; i < kClients; ++i)
    answers.push_back(std::async(std::launch::async, [this] { return post(); }));
  for (auto& answer : answers) EXPECT_TRUE(answer.get());
  EXPECT_EQ(threadsSeen(), static_cast<std::size_t>(kClients));
}

TEST_F(DeadlineServerTest, ManyClientsAtOnceAreAllAnswered) {
  constexpr int kClients = 512;
  const ScopedDescriptorLimit descriptors(2 * kClients + 256);
  if (!descriptors.enough()) GTEST_SKIP() << "the descriptor limit is below what the clients need";
  const std::vector<std::string> lines = statusLines(m_port, kClients, std::chrono::seconds(60));
  int served = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(line == "HTTP/1.1 200 OK" || line == "HTTP/1.1 503 Service Unavailable") << line;
    served += line == "HTTP/1.1 200 OK";
  }
  // The queue holds them all: each is served.
  EXPECT_EQ(served, kClients);
}

TEST_F(DeadlineServerTest, ClientsPastTheQueueAreToldToComeBack) {
  ConnectionLimits limits;
  limits.threads = 2;
  limits.maxWaiting = 6;
  start(limits);
  {
    std::lock_guard lock(m_lock);
    m_hold = true;
  }
  // The serving threads hold two at most and the queue six: the others are refused
  // (a few more when they come before the threads have taken theirs).
  constexpr int kClients = 40;
  constexpr int kRefused = kClients - 2 - 6;
  std::atomic<int> answered{0};
  auto lines = std::async(std::launch::async, [&] {
    return statusLines(m_port, kClients, std::chrono::seconds(60), &answered);
  });
  // The refusals come while the others are still held.
  test::waitUntil([&] { return answered >= kRefused; }, std::chrono::seconds(30));
  {
    std::lock_guard lock(m_lock);
    m_hold = false;
  }
  m_released.notify_all();
  int ok = 0, busy = 0;
  for (const std::string& line : lines.get()) {
    ok += line == "HTTP/1.1 200 OK";
    busy += line == "HTTP/1.1 503 Service Unavailable";
    EXPECT_TRUE(line == "HTTP/1.1 200 OK" || line == "HTTP/1.1 503 Service Unavailable") << line;
  }
  EXPECT_GE(busy, kRefused);
  EXPECT_GE(ok, 6);
  EXPECT_EQ(ok + busy, kClients);
}

TEST_F(DeadlineServerTest, AConnectionCarriesRequestsOneAfterAnother) {
  const std::string request =
      "POST /work HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx";
  UniqueFd fd = test::connectToLoopback(m_port);
  ASSERT_GE(fd.get(), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(sendAll(fd.get(), request));
    const Received answer = readAnswers(fd.get(), 1);
    EXPECT_EQ(answer.text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << i << answer.text;
    EXPECT_FALSE(answer.closed) << i;
  }
  // Two requests in one send: the second waits for the first's answer, then is answered.
  ASSERT_TRUE(sendAll(fd.get(), request + request));
  EXPECT_EQ(occurrences(readAnswers(fd.get(), 2).text, "HTTP/1.1 200 OK\r\n"), 2u);
  // The client's last request says so: the server closes after the answer.
  ASSERT_TRUE(sendAll(fd.get(),
                      "POST /work HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n"
                      "Connection: close\r\n\r\nx"));
  const Received last = readAnswers(fd.get(), 2);
  EXPECT_EQ(occurrences(last.text, "HTTP/1.1 200 OK\r\n"), 1u) << last.text;
  EXPECT_TRUE(last.closed);
}

// A body the server did not read is not taken for the next request: a client could
// otherwise slip a request of its choosing past whatever refused the first.
TEST_F(DeadlineServerTest, ABodyLeftUnreadEndsItsConnection) {
  const std::string hidden = "POST /work HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx";
  UniqueFd fd = test::connectToLoopback(m_port);
  ASSERT_GE(fd.get(), 0);
  ASSERT_TRUE(sendAll(fd.get(), "POST /refuse HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                    std::to_string(hidden.size()) + "\r\n\r\n" + hidden));
  const Received answer = readAnswers(fd.get(), 2);
  EXPECT_EQ(answer.text.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << answer.text;
  EXPECT_EQ(answer.text.find("done"), std::string::npos) << answer.text;
  EXPECT_TRUE(answer.closed);
}

// An idle connection is closed once its time is up, and a closed one costs nothing.
TEST_F(DeadlineServerTest, AnIdleConnectionIsClosedAfterItsTime) {
  ConnectionLimits limits;
  limits.threads = 2;
  limits.keepAliveTimeout = std::chrono::seconds(1);
  start(limits);
  UniqueFd fd = test::connectToLoopback(m_port);
  ASSERT_GE(fd.get(), 0);
  ASSERT_TRUE(
      sendAll(fd.get(), "POST /work HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx"));
  ASSERT_EQ(readAnswers(fd.get(), 1).text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  const auto idleFrom = Clock::now();
  const timeval wait{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char byte;
  EXPECT_EQ(::recv(fd.get(), &byte, 1, 0), 0);
  EXPECT_GE(Clock::now() - idleFrom, std::chrono::milliseconds(900));
  EXPECT_TRUE(post());
}

// Connections kept idle hold no room a client with a request needs: the one idle
// longest is closed to make it.
TEST_F(DeadlineServerTest, IdleConnectionsGiveWayToNewClients) {
  ConnectionLimits limits;
  limits.threads = 2;
  limits.maxWaiting = 2;
  start(limits);
  const std::string request =
      "POST /work HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx";
  std::vector<UniqueFd> idle;
  for (int i = 0; i < 2; ++i) {
    idle.push_back(test::connectToLoopback(m_port));
    ASSERT_TRUE(sendAll(idle.back().get(), request));
    ASSERT_EQ(readAnswers(idle.back().get(), 1).text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // Back with the accepting loop before the next one comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  UniqueFd fresh = test::connectToLoopback(m_port);
  ASSERT_TRUE(sendAll(fresh.get(), request));
  const Received answer = readAnswers(fresh.get(), 1);
  EXPECT_EQ(answer.text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.text;
  EXPECT_TRUE(readAnswers(idle.front().get(), 1).closed);
  // The other one still carries requests.
  ASSERT_TRUE(sendAll(idle.back().get(), request));
  EXPECT_EQ(readAnswers(idle.back().get(), 1).text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// A body that is slow to come holds no serving thread, whoever reads it (httplib
// itself or the handler) and however it is framed: a request beside more such clients
// than there are threads is answered at once, and each of them once its body is
// whole, its client given leave to send it once.
TEST_F(DeadlineServerTest, ASlowBodyHoldsNoServingThread) {
  ConnectionLimits limits;
  limits.threads = 2;
  start(limits);
  const std::string head = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  struct Case {
    const char* name;
    std::string first, rest, body;
  } cases[] = {
      {"read by httplib", "POST /work" + head + "Content-Length: 4\r\n\r\nab", "cd", "done"},
      {"read by the handler", "POST /read" + head + "Content-Length: 4\r\n\r\nab", "cd", "abcd"},
      {"chunked", "POST /read" + head + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n",
       "2\r\ncd\r\n0\r\n\r\n", "abcd"},
      {"sent on leave", "POST /read" + head + "Expect: 100-continue\r\nContent-Length: 4\r\n\r\nab",
       "cd", "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UniqueFd> slow;
    for (unsigned i = 0; i < limits.threads + 2; ++i) {
      slow.push_back(test::connectToLoopback(m_port));
      ASSERT_TRUE(sendAll(slow.back().get(), c.first));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(post());
    for (const UniqueFd& fd : slow) ASSERT_TRUE(sendAll(fd.get(), c.rest));
    for (const UniqueFd& fd : slow) {
      const std::string answer = readUntilClosed(fd.get());
      EXPECT_EQ(occurrences(answer, "HTTP/1.1 200 OK\r\n"), 1u) << answer;
      EXPECT_EQ(answer.substr(answer.find("\r\n\r\n", answer.find(" 200 OK")) + 4), c.body)
          << answer;
      EXPECT_EQ(occurrences(answer, "100 Continue"), c.first.find("Expect") != std::string::npos)
          << answer;
    }
  }
}

// A large body comes whole to its handler, gathered beside the other connections or,
// past what the bodies gathered may hold, read on its serving thread.
TEST_F(DeadlineServerTest, ALargeBodyComesWholeWhereverItIsGathered) {
  std::string body(300000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  for (const std::size_t held : {ConnectionLimits().maxBodiesHeld, std::size_t{1}}) {
    SCOPED_TRACE(held);
    ConnectionLimits limits;
    limits.threads = 2;
    limits.maxBodiesHeld = held;
    start(limits);
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 3; ++i) {
      clients.push_back(test::connectToLoopback(m_port));
      ASSERT_TRUE(sendAll(clients.back().get(),
                          "POST /read HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 100000)));
    }
    for (const std::size_t from : {100000, 200000}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (const UniqueFd& fd : clients) ASSERT_TRUE(sendAll(fd.get(), body.substr(from, 100000)));
    }
    for (const UniqueFd& fd : clients) {
      const std::string answer = readUntilClosed(fd.get());
      ASSERT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 200);
      EXPECT_TRUE(answer.substr(answer.find("\r\n\r\n") + 4) == body);
    }
  }
}

// halt(): the request in hand is answered whole, and so is one whose body was still
// coming; a connection kept open with nothing on it is closed at once, so that its
// client opens a new one elsewhere; a request that comes whole afterwards on a
// connection opened before is refused at once, 503 with Connection: close. Neither
// waits for the request in hand.
TEST_F(DeadlineServerTest, AStoppingServerAnswersWhatItHoldsAndRefusesWhatComesLater) {
  const std::string request =
      "POST /work HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx";
  UniqueFd idle = test::connectToLoopback(m_port);
  ASSERT_TRUE(sendAll(idle.get(), request));
  ASSERT_EQ(readAnswers(idle.get(), 1).text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  UniqueFd partial = test::connectToLoopback(m_port);
  ASSERT_TRUE(sendAll(partial.get(), "POST /work HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  UniqueFd bodyComing = test::connectToLoopback(m_port);
  ASSERT_TRUE(sendAll(bodyComing.get(),
                      "POST /read HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nab"));
  {
    std::lock_guard lock(m_lock);
    m_hold = true;
  }
  std::future<bool> inHand = std::async(std::launch::async, [this] { return post(); });
  ASSERT_TRUE(test::waitUntil([this] { return m_arrived >= 2; }));
  const timeval wait{5, 0};
  for (const int fd : {idle.get(), partial.get(), bodyComing.get()})
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  m_server->halt();
  const auto halted = Clock::now();
  EXPECT_TRUE(readAnswers(idle.get(), 1).closed);
  ASSERT_TRUE(sendAll(partial.get(), "Content-Length: 1\r\n\r\nx"));
  const Received refused = readAnswers(partial.get(), 1);
  EXPECT_EQ(refused.text.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused.text;
  EXPECT_NE(refused.text.find("\r\nConnection: close\r\n"), std::string::npos) << refused.text;
  EXPECT_NE(refused.text.find("\r\nRetry-After: 1\r\n"), std::string::npos) << refused.text;
  EXPECT_LT(Clock::now() - halted, std::chrono::seconds(2));
  ASSERT_TRUE(sendAll(bodyComing.get(), "cd"));
  const Received whole = readAnswers(bodyComing.get(), 1);
  EXPECT_EQ(whole.text.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << whole.text;
  EXPECT_EQ(whole.text.substr(whole.text.size() - 4), "abcd") << whole.text;
  EXPECT_EQ(m_arrived, 2);
  EXPECT_EQ(inHand.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  {
    std::lock_guard lock(m_lock);
    m_hold = false;
  }
  m_released.notify_all();
  EXPECT_TRUE(inHand.get());
  m_loop.join();
}

}  // namespace
}  // namespace qdx::webserver
