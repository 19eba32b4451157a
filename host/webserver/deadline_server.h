// The HTTP server under the mail-merge page: cpp-httplib parses requests and writes
// answers, but connections are accepted and read here, so that reading a request
// has deadlines rather than a wait per byte. The accepting thread reads every
// connection's request line and headers itself, all at once with poll, and hands a
// connection to the serving threads only with its headers whole: slow senders of
// headers hold no serving thread, and lose their connection at one deadline however
// often they send a byte. Nor does a body that is slow to come: where reading it
// would wait, the connection is set aside, its request's bytes kept, and the
// accepting thread reads the rest beside the others' heads; once the body is whole
// (or its deadline has passed, or the client went) the request is served again from
// its first byte, and only that pass is answered and logged. A body that trickles
// past its deadline thus fails as before, its answer given by the handler. Bodies
// set aside hold at most maxBodiesHeld together; past it, one is read on its serving
// thread. A connection whose request was read whole and answered goes back
// to the accepting thread for the client's next request (keep-alive), so that a
// job's requests one after another share one connection; it waits there idle for
// a while, then is closed.
// halt() ends the server gracefully: the listener closes at once, the requests handed
// to the serving threads are answered before serve() returns, and every connection
// that holds no request then is closed at once; a request set aside for its body is
// handed to them too, read there to its end and answered. A request that arrives on a
// connection afterwards (one a balancer kept open, say) is answered 503 with
// Retry-After and "Connection: close" at once, never left waiting for the end.
// The server answers that 503 through its pre-routing handler: a user sets none.
// Threads: serve() runs on one thread and answers on a pool of its own; halt() may
// be called from any thread; ServedConnection belongs to the serving thread, but
// waitClientGone() may be asked from any thread while it is served.
// Include this header after the platform's: httplib's system headers define macros
// (LOCK_WRITE) that clash with the platform's names.
#pragma once

#include <httplib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/webserver/request_log.h"

namespace qdx::webserver {

// The options of every listening socket of the web server, set before it is bound.
// SO_REUSEADDR lets a restarted server take its port at once, but nothing lets two
// servers listen on one port (no SO_REUSEPORT): a server started on a port in use is
// refused, rather than sharing its clients with the other.
void SetListenerOptions(int fd);

class DeadlineStream;

// The connection a serving thread is answering, as its handler sees it.
class ServedConnection {
 public:
  using Clock = std::chrono::steady_clock;

  ServedConnection(int fd, Clock::time_point deadline)
      : m_fd(fd), m_deadline(deadline), m_started(Clock::now()) {}

  // From now on, what is left of the request (its body) must arrive within limit; a
  // request served again after waiting for its body keeps the deadline it had.
  void readRestWithin(std::chrono::milliseconds limit) {
    if (!m_servedAgain) m_deadline = Clock::now() + limit;
  }
  Clock::time_point deadline() const { return m_deadline; }
  // When a serving thread took the connection, its headers whole.
  Clock::time_point started() const { return m_started; }
  int fd() const { return m_fd; }
  // Waits until the client closes or drops its side (true) or stopFd becomes
  // readable (false), so that a watcher ends the moment its answer is ready.
  bool waitClientGone(int stopFd) const;

  // What the log says of the request being answered on it.
  RequestNote& note() { return m_note; }
  // Whether its request is answered 503 because the server is stopping.
  bool refusedAsStopping() const { return m_refusedAsStopping; }
  void refuseAsStopping() { m_refusedAsStopping = true; }

  // Whether the request was set aside to wait for its body without a serving
  // thread: the handler then returns at once, as its answer goes nowhere. It is
  // served again, from its first byte, once the body is here.
  bool setAside() const { return m_setAside; }

  // The connection the calling thread is serving, or null.
  static ServedConnection* current();

 private:
  friend class DeadlineServer;
  friend class DeadlineStream;

  RequestNote m_note;
  int m_fd;
  Clock::time_point m_deadline;
  Clock::time_point m_started;
  bool m_refusedAsStopping = false;
  bool m_servedAgain = false;  // set aside before, its body's deadline set then
  bool m_maySetAside = false;  // a read that would wait sets the request aside instead
  bool m_setAside = false;
};

struct ConnectionLimits {
  std::chrono::milliseconds headerTimeout{10000};  // request line and headers
  std::chrono::milliseconds writeTimeout{30000};   // each wait to send more of the answer
  unsigned threads = 8;
  // Accepted, not yet served. Beyond, a connection is answered 503 with Retry-After
  // (up to maxRefusing at once, each until its client has read the answer); beyond
  // both, connections wait in the listening socket's backlog until there is room.
  std::size_t maxWaiting = 1024;
  std::size_t maxRefusing = 256;
  std::size_t maxHead = 64 << 10;  // request line and headers; beyond, answered 431
  // What the bodies set aside to arrive may hold together; past it, a body is read on
  // its serving thread (which waits for it there).
  std::size_t maxBodiesHeld = 256 << 20;
  // How long a kept-alive connection may wait idle for its next request, and how many
  // requests one connection serves (the last one's answer says the connection closes).
  std::chrono::seconds keepAliveTimeout{5};
  unsigned keepAliveRequests = 100;
};

class DeadlineServer : public httplib::Server {
 public:
  explicit DeadlineServer(ConnectionLimits limits);
  ~DeadlineServer() override;

  // Takes over a socket already bound and listening (handed over by the process that
  // started this one, so that it knew the port before this server was ready); returns
  // its port. std::runtime_error when fd is not a listening TCP socket.
  int adopt(int fd);
  // Serves on the socket bound with bind_to_port, bind_to_any_port or adopt until halt().
  void serve();
  void halt();
  bool serving() const { return m_serving; }
  // As httplib's, but a pass that set its request aside is not logged: the request is
  // logged when it is served.
  DeadlineServer& set_logger(httplib::Logger logger);
  // Waits until serve() has started serving or timeout has passed; true when it has.
  bool waitServing(std::chrono::milliseconds timeout);

 private:
  // How far the chunked body of a request set aside has been looked through.
  struct ChunkScan {
    std::size_t at = 0;        // the next byte of the head to look at
    std::size_t dataLeft = 0;  // of the chunk being passed over, its closing CRLF included
    bool trailers = false;     // past the last chunk
  };
  // An accepted connection and what it has sent so far.
  struct Accepted {
    int fd = -1;
    ServedConnection::Clock::time_point deadline;  // for the request line and headers
    std::string head;       // read so far: the headers, and perhaps the start of the body
    bool tooLarge = false;  // the headers went on past maxHead
    bool idle = false;      // kept alive and nothing of its next request read yet
    unsigned served = 0;    // requests answered on it so far
    // Set aside to wait for its body (deadline is then the body's): handed on again
    // once head holds bodyEnd bytes or, for a chunked body, its last chunk.
    bool setAside = false;
    std::size_t bodyEnd = SIZE_MAX;
    std::optional<ChunkScan> chunks{};
    bool readOnThread = false;  // past maxBodiesHeld: the serving thread reads the rest
    ServedConnection::Clock::time_point started{};  // when it was first served
  };
  enum class Head { Reading, Ready, Ended };
  // Whether the body of a request set aside is whole in what it has sent.
  static bool bodyWhole(Accepted& connection);
  // A connection answered 503 at once, kept until its client has read the answer.
  struct Refused {
    int fd = -1;
    ServedConnection::Clock::time_point deadline;
  };

  // Reads what the connection has sent without waiting: Ready once its headers are
  // whole or too large (once its body is whole, for a request set aside), Ended when
  // the client closed or the connection failed.
  Head readHead(Accepted& connection) const;
  // Hands the connection to the serving threads.
  void handOn(Accepted connection);
  // From a serving thread: the connection waits in the accepting loop for its next
  // request, or for the rest of its request's body when set aside.
  void keepAlive(Accepted connection);
  // Of the connections the accepting loop reads: whether one is kept idle, and
  // closing the one idle longest.
  // Adds the connections being read and refused to polled (after what it holds) and
  // waits until one of them has news or the earliest of their deadlines and wake.
  static int pollUntilNews(std::vector<pollfd>& polled,
                           std::optional<ServedConnection::Clock::time_point> wake,
                           const std::vector<Accepted>& reading,
                           const std::vector<Refused>& refusing);
  static bool anyIdle(const std::vector<Accepted>& reading);
  static void closeOldestIdle(std::vector<Accepted>& reading);
  // A serving thread waiting for a connection.
  struct Idle {
    std::condition_variable wake;
    bool woken = false;
  };
  void work();
  void serveConnection(Accepted connection);
  // After halt(), until the serving threads have answered what they hold: closes the
  // connections that hold no request and refuses each request that comes whole.
  void drain(std::vector<Accepted>& reading, std::vector<Refused>& refusing);
  // From the accepting thread, after halt(): answers the request whose headers the
  // connection holds 503 (431 when they are too large), leaving its body unread.
  void refuseAsStopping(Accepted connection, std::vector<Refused>& refusing);
  // Under m_lock: wakes the thread that went idle last, or every idle one.
  void wakeLastIdle();
  void wakeAllIdle();

  ConnectionLimits m_limits;
  std::atomic<bool> m_serving{false};
  std::atomic<bool> m_halted{false};
  int m_wake = -1;  // readable once halted, so that the accepting loop ends at once
  int m_kept = -1;  // readable once a serving thread has handed a connection back
  std::mutex m_lock;
  unsigned m_running = 0;  // under m_lock: serving threads that have not ended
  // Under m_lock: requests set aside for their bodies, not handed on again yet; the
  // serving threads do not end while there are any.
  std::size_t m_setAside = 0;
  // Idle serving threads, the latest last. The latest takes the next connection: its
  // stack and memory are still warm, so a client's requests one after another are
  // served by one thread instead of touching a fresh one's pages each time.
  std::vector<Idle*> m_idle;
  std::condition_variable m_servingChanged;
  std::deque<Accepted> m_waiting;     // headers read, waiting for a serving thread
  std::vector<Accepted> m_keptAlive;  // answered, back for the accepting loop to read
  std::vector<std::thread> m_workers;
};

}  // namespace qdx::webserver
