#include "host/webserver/mail_merge_server.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include "host/webserver/client_watcher.h"
#include "host/webserver/get_records.h"
#include "host/webserver/probe_transfer.h"
#include "host/webserver/release_template.h"
#include "host/webserver/request_log.h"
#include "host/webserver/transfer_methods.h"
#include "host/webserver/write_claims.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/connection.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/base/xml_escape.h"
#include "platform/com/memory_stream.h"
#include "platform/com/runtime.h"
#include "platform/zip/archive.h"
#include "shared/cookies.h"
#include "shared/transfer_util.h"

// After the platform headers: httplib's system headers define macros (LOCK_WRITE)
// that would clash with the platform's names.
#include "host/webserver/deadline_server.h"

namespace qdx::webserver {
namespace {

std::string trim(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Compares without an early exit, so the time taken does not reveal the value.
bool sameSecret(std::string_view a, std::string_view b) {
  if (a.empty() || a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The forwarded cookies arrive as "name=value;" pairs in one header.
bool hasSessionCookie(const httplib::Request& request, const ServerOptions& options) {
  std::string header = request.get_header_value(kCookiesHeader);
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string_view pair(header.data() + start, end - start);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos &&
        UpperCase(trim(pair.substr(0, eq))) == UpperCase(options.sessionCookieName) &&
        sameSecret(pair.substr(eq + 1), options.sessionCookieValue))
      return true;
    start = end + 1;
  }
  return false;
}

// What the log names a request by: its path and the method asked for, nothing else
// of its query.
std::string targetOf(const httplib::Request& request) {
  auto method = request.params.find("method");
  return method == request.params.end() ? request.path : request.path + "?method=" + method->second;
}

// The balancer's id of a request, when it sent a usable one: the server's lines then
// name it beside the server's own id.
bool usableRequestId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' &&
        c != ':')
      return false;
  return true;
}

// What the log says of the request being answered on this thread, its ids given the
// first time it is asked for. The server's own id is always new: a client that
// reaches the server directly could send any id, one already used too.
RequestNote& noteOf(const httplib::Request& request) {
  thread_local RequestNote outsideAConnection;
  ServedConnection* connection = ServedConnection::current();
  RequestNote& note = connection ? connection->note() : outsideAConnection;
  if (note.id.empty()) {
    note.id = newRequestId();
    const std::string given = request.get_header_value("X-Request-ID");
    if (usableRequestId(given)) note.givenId = given;
  }
  return note;
}

// How long a probe of /health waits for the database's answer.
constexpr std::chrono::seconds kHealthWait{3};

// Checks of the database for /health: one at a time, on a thread of its own, whose
// result and bound every probe that arrives meanwhile shares: a probe waits at most
// until kHealthWait after the check began, however late it came. A database that
// takes connections and never answers thus ties no serving thread for a connection's
// whole time-out, a balancer's probes do not pile up connections on it, and probes
// queued behind busy serving threads are answered at once when they get one.
class HealthCheck {
 public:
  // What a check runs: empty when the database answers, else why it does not.
  using Check = std::function<std::string()>;
  explicit HealthCheck(Check check) : m_check(std::move(check)) {}
  ~HealthCheck() {
    std::lock_guard lock(m_state->lock);
    if (!m_thread.joinable()) return;
    // A check still waiting for the database is not waited for: the server ends
    // without it. It holds what it writes to, not this object.
    if (m_state->running)
      m_thread.detach();
    else
      m_thread.join();
  }
  HealthCheck(const HealthCheck&) = delete;
  HealthCheck& operator=(const HealthCheck&) = delete;

  // Empty when the database answers; else why not.
  std::string probe() {
    std::unique_lock lock(m_state->lock);
    if (!m_state->running) {
      // The last check's thread has ended, or is about to: it took the lock last.
      if (m_thread.joinable()) m_thread.join();
      m_state->running = true;
      m_state->deadline = std::chrono::steady_clock::now() + kHealthWait;
      m_thread = std::thread([state = m_state, check = m_check] {
        std::string outcome;
        try {
          outcome = check();
        } catch (const std::exception& e) {
          outcome = *e.what() ? e.what() : "an unknown failure";
        } catch (...) {
          outcome = "an unknown failure";
        }
        std::lock_guard done(state->lock);
        state->outcome = std::move(outcome);
        state->running = false;
        ++state->finished;
        state->ended.notify_all();
      });
    }
    const std::uint64_t awaited = m_state->finished + 1;
    const auto deadline = m_state->deadline;  // the running check's, not the next one's
    if (!m_state->ended.wait_until(lock, deadline, [&] { return m_state->finished >= awaited; }))
      return "no answer within " + std::to_string(kHealthWait.count()) + " s";
    return m_state->outcome;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable ended;
    bool running = false;
    std::uint64_t finished = 0;                      // checks ended so far
    std::string outcome;                             // the last one's
    std::chrono::steady_clock::time_point deadline;  // the running one's answer is due
  };
  const std::shared_ptr<State> m_state = std::make_shared<State>();
  const Check m_check;
  std::thread m_thread;  // under m_state->lock: the check running, or the last one
};

// Whether the database answers a query: empty when it does, else why not.
std::string databaseProblem(const std::u16string& connectionString) {
  try {
    ComApartment apartment;
    auto connection = ado::Connection::create();
    connection->Open(connectionString);
    connection->Execute(u"SELECT 1");
    connection->Close();
    return {};
  } catch (const ado::AdoError& e) {
    return DescribeDatabaseError(e.hr(), utf16ToUtf8(e.sqlState()));
  }
}

// A listening socket on address:port; a port in use is refused (SetListenerOptions).
int listenOn(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string where = address + ":" + std::to_string(port);
  if (const int rc = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found))
    throw std::runtime_error("cannot listen on " + where + ": " + ::gai_strerror(rc));
  int error = 0;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    SetListenerOptions(fd);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      error = errno;
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0)
    throw std::runtime_error(
        "cannot listen on " + where + ": " + std::strerror(error) +
        (error == EADDRINUSE ? " (another process listens on the port already)" : ""));
  return fd;
}

// Why the headers alone refused a request.
const char* refusalReason(int status) {
  switch (status) {
    case 404:
      return "not the mail-merge page";
    case 403:
      return "the session cookie is missing or not this server's";
    case 415:
      return "the request body is encoded";
    case 413:
      return "the request body is too large";
    default:
      return "refused";
  }
}

// An answer given with the body unread: the connection cannot carry another request,
// and the client is told so rather than finding it closed.
void closeAfter(httplib::Response& response) {
  response.set_header("Connection", "close");
}

// Cookie values may not hold separators or line breaks.
std::string cookieSafe(std::string text) {
  for (char& c : text)
    if (c == ';' || c == ',' || c == '\r' || c == '\n' || c == '\0') c = ' ';
  return text;
}

std::vector<std::uint8_t> runProbe(const std::vector<std::uint8_t>& component,
                                   const ServerOptions& options, MethodCall&) {
  THTTPProbeTransfer request;
  request.ReadFromStream(createMemoryStream(component).get());
  TNativeProbeTransfer work;
  work.SetConnectionString(options.databaseConnectionString);
  work.Payload = request.Payload;
  work.Execute();
  request.Payload = work.Payload;
  ComPtr<IStream> answer = createMemoryStream();
  request.WriteToStream(answer.get());
  return readAllBytes(answer.get());
}

ConnectionLimits connectionLimits(const ServerOptions& options) {
  ConnectionLimits limits;
  limits.headerTimeout = std::chrono::seconds(options.headerTimeoutSeconds);
  limits.threads = std::max(8u, std::thread::hardware_concurrency());
  // Bodies gathered while they arrive hold no more than the serving threads could,
  // each reading its own.
  limits.maxBodiesHeld = static_cast<std::size_t>(
      std::min<std::uint64_t>(options.maxRequestBytes, SIZE_MAX / limits.threads) * limits.threads);
  return limits;
}

// A request's component is far smaller than a document may be.
zip::Limits requestLimits(const ServerOptions& options) {
  zip::Limits caps = zip::limits();
  caps.maxEntrySize = std::min(caps.maxEntrySize, options.maxRequestInflatedBytes);
  caps.maxTotalSize = std::min(caps.maxTotalSize, options.maxRequestInflatedBytes);
  return caps;
}

}  // namespace

struct MailMergeServer::Impl {
  explicit Impl(ServerOptions value)
      : options(std::move(value)),
        healthCheck([connection = options.databaseConnectionString] {
          return databaseProblem(connection);
        }),
        server(connectionLimits(options)) {}

  ServerOptions options;
  ClientWatcher watcher;    // outlives the server, whose serving threads watch through it
  HealthCheck healthCheck;  // outlives the server too, whose threads probe through it
  DeadlineServer server;
  std::map<std::string, MethodHandler> methods;  // by upper-cased suffix
  // GetRecords carries one entry per data island rather than one component.
  std::string getRecordsSuffix = UpperCase(
      std::string(TransferUrlSuffix(FindWebConnectionStringInfo("THTTPDataTransport")->Index)));
  // A form-encoded POST, not a zipped component.
  std::string releaseSuffix = UpperCase(std::string(TransferUrlSuffix(10)));
  std::thread thread;
  int port = -1;
  std::atomic<bool> firstRequestSeen{false};
  std::atomic<int> writesSeen{0};
  // When the old claims of writes are next dropped (steady clock, in seconds).
  std::atomic<std::int64_t> nextPrune{0};
  // The methods that write records, for the test of a server lost mid-job.
  std::set<std::string> writeSuffixes;

  void logError(const httplib::Request& request, std::string_view reason) {
    if (options.log) options.log->error(noteOf(request), targetOf(request), reason);
  }

  // The answer of a failure; the log gets logged, or the message when it is empty.
  void answerError(const httplib::Request& request, httplib::Response& response, int code,
                   const std::string& userMessage, const std::string& logged = {}) {
    logError(request, logged.empty() ? userMessage : logged);
    noteOf(request).errorCode = code;
    response.status = 200;
    response.set_header("Set-Cookie", "Error=True; path=/");
    response.set_header("Set-Cookie", "ErrorCode=" + std::to_string(code) + "; path=/");
    response.set_header("Set-Cookie", "ErrorLogMsg=" + cookieSafe(userMessage) + "; path=/");
    response.set_header("Set-Cookie", "ErrorUserMsg=" + cookieSafe(userMessage) + "; path=/");
    response.set_content(
        "<html><body><p>" + xmlEscaped(userMessage, EscapeQuotes::No) + "</p></body></html>",
        "text/html");
  }

  // What the headers alone refuse, before a byte of the body is read: 0 when nothing.
  // The protocol never encodes a request, so an encoded one is refused rather than
  // inflated without the request's cap.
  int refusal(const httplib::Request& request) const {
    if (UpperCase(request.path).find(UpperCase(kTransferHandlerName)) == std::string::npos)
      return 404;
    if (!hasSessionCookie(request, options)) return 403;
    const std::string encoding = request.get_header_value("Content-Encoding");
    if (!encoding.empty() && UpperCase(trim(encoding)) != "IDENTITY") return 415;
    if (request.get_header_value_count("Content-Length") > 0 &&
        std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10) >
            options.maxRequestBytes)
      return 413;
    return 0;
  }

  // The body, read within the body's deadline and cap; empty with the status set
  // when it cannot be.
  std::optional<std::vector<std::uint8_t>> readBody(httplib::Response& response,
                                                    const httplib::ContentReader& content) {
    ServedConnection* connection = ServedConnection::current();
    if (connection) connection->readRestWithin(std::chrono::seconds(options.bodyTimeoutSeconds));
    std::vector<std::uint8_t> body;
    bool tooLarge = false;
    const bool read = content([&](const char* data, std::size_t length) {
      if (body.size() + length > options.maxRequestBytes) {
        tooLarge = true;
        return false;
      }
      body.insert(body.end(), data, data + length);
      return true;
    });
    if (read) return body;
    response.status = tooLarge ? 413 : 408;
    return std::nullopt;
  }

  // Failures go back as the status, with the reason in the body.
  void releaseTemplate(const httplib::Request& request, httplib::Response& response,
                       const std::vector<std::uint8_t>& body) {
    const ServedConnection* connection = ServedConnection::current();
    const auto clientGone = [connection] {
      if (!connection) return false;
      // Already readable, so the look does not wait.
      const int now = ::eventfd(1, EFD_CLOEXEC);
      if (now < 0) return false;
      const bool gone = connection->waitClientGone(now);
      ::close(now);
      return gone;
    };
    try {
      ComApartment apartment;
      ReleaseTemplate(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
                      options, clientGone);
      response.status = 200;
      response.set_content("OK", "text/plain");
    } catch (const ReleaseRefused& e) {
      response.status = e.Status;
      response.set_content(e.what(), "text/plain");
    } catch (const Exception& e) {
      response.status = 500;
      response.set_content(ansiToUtf8(e.message()), "text/plain");
    } catch (const std::exception& e) {
      response.status = 500;
      response.set_content(e.what(), "text/plain");
    }
    if (response.status != 200) logError(request, response.body);
  }

  // Drops the claims of writes too old to be sent again, once an hour; a failure
  // leaves them for the next time.
  void pruneClaims(const httplib::Request& request) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    std::int64_t next = nextPrune;
    if (now < next || !nextPrune.compare_exchange_strong(next, now + 3600)) return;
    try {
      PrepareWriteClaims(options.databaseConnectionString);
    } catch (const ado::AdoError& e) {
      logError(request, "the claims of old writes were not dropped: " +
                            DescribeDatabaseError(e.hr(), utf16ToUtf8(e.sqlState())));
    }
  }

  // 200 while the database answers a query, 503 when it does not: a balancer sends no
  // request to a server that cannot serve it.
  void health(const httplib::Request& request, httplib::Response& response) {
    const std::string problem = healthCheck.probe();
    if (problem.empty()) {
      response.status = 200;
      response.set_content("OK\n", "text/plain");
      return;
    }
    logError(request, "the database does not answer: " + problem);
    response.status = 503;
    response.set_content("the database does not answer\n", "text/plain");
  }

  void handle(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader& content) {
    if (options.testFirstAnswerDelayMs > 0 && !firstRequestSeen.exchange(true)) {
      // The tests wait for this line: the request is then in the server's hands.
      logError(request, "the first answer is delayed, as the tests asked");
      std::this_thread::sleep_for(std::chrono::milliseconds(options.testFirstAnswerDelayMs));
    }
    if (const int status = refusal(request)) {
      logError(request, refusalReason(status));
      response.status = status;
      closeAfter(response);
      return;
    }
    std::optional<std::vector<std::uint8_t>> body = readBody(response, content);
    if (!body) {
      // Still on its way: the request is served again once it is here.
      if (const ServedConnection* connection = ServedConnection::current();
          connection && connection->setAside())
        return;
      logError(request, response.status == 413 ? "the request body is too large"
                                               : "the request body did not arrive in time");
      closeAfter(response);
      return;
    }
    const std::string handlerName = UpperCase(kTransferHandlerName);
    std::string path = UpperCase(request.path);
    std::string suffix = path.substr(path.find(handlerName) + handlerName.size());
    if (suffix.empty()) {
      auto method = request.params.find("method");
      if (method != request.params.end()) suffix = UpperCase("?method=" + method->second);
    }
    if (suffix == releaseSuffix) {
      releaseTemplate(request, response, *body);
      return;
    }
    const bool keyed = request.has_header(kRequestKeyHeader);
    const std::string key = request.get_header_value(kRequestKeyHeader);
    if (keyed && !UsableRequestKey(key)) {
      answerError(request, response, 2,
                  std::string("The request's ") + kRequestKeyHeader +
                      " is not usable: it must be 16 to 64 letters, digits, '-' or '_'.");
      return;
    }
    const bool write = writeSuffixes.count(suffix) > 0;
    const int writeNumber = write ? ++writesSeen : 0;
    if (options.testExitAtWrite > 0 && writeNumber == options.testExitAtWrite) {
      logError(request, "stopping now, as the test asked");
      std::_Exit(3);
    }
    if (write) pruneClaims(request);
    const bool getRecords = suffix == getRecordsSuffix;
    auto found = methods.find(suffix);
    if (!getRecords && found == methods.end()) {
      answerError(request, response, 1, "The method is not served.");
      return;
    }
    try {
      ComApartment apartment;
      const auto archive = zip::MemoryArchive::open(*body, requestLimits(options));
      body.reset();
      zip::MemoryArchive answer;
      if (getRecords) {
        QueryCanceller canceller;
        const ServedConnection* connection = ServedConnection::current();
        const ClientWatcher::Watch watch =
            watcher.watch(connection ? connection->fd() : -1, canceller);
        answer = GetRecords(archive, options, canceller);
      } else {
        if (archive.count() != 1) throw std::runtime_error("The request must hold one component.");
        MethodCall call{noteOf(request), key, {}, {}};
        call.digest = RequestDigest(suffix, archive.entry(0).content);
        answer.add(archive.entry(0).name, found->second(archive.entry(0).content, options, call));
        for (const std::string& failure : call.failures) logError(request, failure);
        if (options.testExitAfterWrite > 0 && writeNumber == options.testExitAfterWrite) {
          logError(request, "stopping now, the write applied and unanswered, as the test asked");
          std::_Exit(3);
        }
      }
      std::vector<std::uint8_t> bytes = answer.save();
      if (options.encoding == AnswerEncoding::Gzip) {
        bytes = zip::gzipEncode(bytes);
        response.set_header("Content-Encoding", "gzip");
      } else if (options.encoding == AnswerEncoding::Deflate) {
        bytes = zip::rawDeflate(bytes);
        response.set_header("Content-Encoding", "deflate");
      }
      response.set_content(std::string(bytes.begin(), bytes.end()), kZipContentType);
    } catch (const ado::AdoError& e) {
      // The database's own text names the statement's columns: the caller is told
      // it, the log only its code and kind.
      answerError(request, response, 2, e.what(),
                  DescribeDatabaseError(e.hr(), utf16ToUtf8(e.sqlState())));
    } catch (const Exception& e) {
      answerError(request, response, 2, ansiToUtf8(e.message()));
    } catch (const std::exception& e) {
      answerError(request, response, 2, e.what());
    }
  }
};

MailMergeServer::MailMergeServer(ServerOptions options) {
  if (options.sessionCookieValue.empty())
    throw std::runtime_error("a session cookie value is required");
  m_impl = std::make_unique<Impl>(std::move(options));
  RegisterTransferClasses();
  AddTransferMethods(m_impl->methods);
  for (const char* family :
       {"THTTPInsertsTransfer", "THTTPUpdatesTransfer", "THTTPDeletesTransfer"})
    m_impl->writeSuffixes.insert(
        UpperCase(std::string(TransferUrlSuffix(FindWebConnectionStringInfo(family)->Index))));
  if (const std::shared_ptr<RequestLog> log = m_impl->options.log) {
    // Every request httplib answered, refused ones too; the size in is the one declared.
    m_impl->server.set_logger(
        [log](const httplib::Request& request, const httplib::Response& response) {
          const ServedConnection* connection = ServedConnection::current();
          const auto took = connection ? ServedConnection::Clock::now() - connection->started()
                                       : ServedConnection::Clock::duration();
          const std::string declared = request.get_header_value("Content-Length");
          log->request(noteOf(request), request.method, targetOf(request), response.status, took,
                       std::strtoull(declared.c_str(), nullptr, 10), response.body.size());
        });
  }
  // Every answer names the request by the server's own id, refusals and the answers
  // httplib gives by itself (404, 400) too.
  m_impl->server.set_post_routing_handler(
      [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("X-Request-ID", noteOf(request).id);
      });
  if (m_impl->options.testMethods) {
    RegisterProbeClasses();
    m_impl->methods[UpperCase("?method=Probe")] = runProbe;
  }
  m_impl->server.Get("/health",
                     [this](const httplib::Request& request, httplib::Response& response) {
                       m_impl->health(request, response);
                     });
  // Every path, line breaks in it too (which '.' does not match), so that every POST
  // is refused or answered here, and logged with its reason.
  m_impl->server.Post(R"([\s\S]*)",
                      [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& content) {
                        m_impl->handle(request, response, content);
                      });
  // A client that waits for leave to send its body is refused before sending it.
  m_impl->server.set_expect_100_continue_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        const int status = m_impl->refusal(request);
        if (status) response.status = status;
        return status ? status : 100;
      });
  // Bodies are a zipped component; a bound keeps a hostile client from filling memory.
  m_impl->server.set_payload_max_length(m_impl->options.maxRequestBytes);
}

MailMergeServer::~MailMergeServer() {
  stop();
}

int MailMergeServer::bind() {
  if (m_impl->options.listenFd >= 0) {
    m_impl->port = m_impl->server.adopt(m_impl->options.listenFd);
  } else {
    const int fd = listenOn(m_impl->options.address, m_impl->options.port);
    try {
      m_impl->port = m_impl->server.adopt(fd);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  return m_impl->port;
}

void MailMergeServer::listen() {
  m_impl->server.serve();
}

int MailMergeServer::start() {
  int port = bind();
  m_impl->thread = std::thread([this] { listen(); });
  // Connections wait in the listening socket meanwhile; the bound only keeps a loop
  // that failed to start from holding the caller.
  m_impl->server.waitServing(std::chrono::seconds(5));
  return port;
}

void MailMergeServer::stop() {
  m_impl->server.halt();
  if (m_impl->thread.joinable()) m_impl->thread.join();
}

}  // namespace qdx::webserver
