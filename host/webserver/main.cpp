// qdxwebserver: the mail-merge page of the CRM web server, for the HTTP transport.
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "host/crmdb/crm_database.h"
#include "host/webserver/mail_merge_server.h"
#include "host/webserver/page_server.h"
#include "host/webserver/request_log.h"
#include "host/webserver/write_claims.h"
#include "platform/base/environment_secret.h"
#include "platform/base/unicode.h"

namespace {

constexpr char kSessionVariable[] = "QDX_WEBSERVER_SESSION";
constexpr char kConnectionVariable[] = "QDX_WEBSERVER_CONNECTION";

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: qdxwebserver --database FILE [options]\n"
               "       %s=CONNECTION qdxwebserver [options]\n"
               "       qdxwebserver --pages DIR [--address ADDR] [--port N]\n"
               "Serves the mail-merge page (POST .../QDXMailMergeServer.ashx plus a method)\n"
               "from a CRM database.\n"
               "  --database FILE     the CRM database (SQLite) the work runs against\n"
               "  --address ADDR      address to listen on (default 127.0.0.1)\n"
               "  --port N            port to listen on (default 0: any free port)\n"
               "  --listen-fd N       serve on the listening socket inherited as descriptor N\n"
               "                      instead (its starter knows the port before the server\n"
               "                      is ready; requests wait in the socket meanwhile)\n"
               "  --encoding E        encode answers: none (default), gzip or deflate\n"
               "  --library DIR       the sales-library folder library files are read from\n"
               "  --attachments DIR   the folder uploaded mail-merge attachments are stored in\n"
               "                      (required: every server of one CRM names the same\n"
               "                      store, and the same --library)\n"
               "  --log FILE          append the request and error log to FILE (default:\n"
               "                      standard error); one line per request, one per error,\n"
               "                      one when told to stop\n"
               "  --session-user ID   the CRM user the session belongs to; only that user's\n"
               "                      templates may be released (none without it)\n"
               "  --header-timeout S  seconds a request's line and headers may take (default 10)\n"
               "  --body-timeout S    seconds a request's body may take after them (default 60)\n"
               "  --max-request-mb N  largest request body in MB (default 32)\n"
               "  --max-request-inflated-mb N  largest a request's zipped component may\n"
               "                      inflate to, in MB (default 64)\n"
               "  --max-answer-rows N most rows one GetRecords answer holds (default 1000000)\n"
               "  --max-answer-mb N   most MB of record sets one GetRecords answer holds\n"
               "                      (default 256); a larger answer is an error\n"
               "  --test-methods      also serve the probe transfer used by the tests\n"
               "  --test-delay-first MS  answer the first request MS milliseconds late (tests)\n"
               "  --test-exit-at-write N  end at once, unanswered, on receiving the N-th\n"
               "                      request that writes records (tests)\n"
               "  --test-exit-after-write N  end at once, unanswered, once the N-th request\n"
               "                      that writes records has been applied (tests)\n"
               "  --pages DIR         serve only DIR's pages under /pages/ and each\n"
               "                      request's headers under /echo[/...] (no database)\n"
               "  --help              this text\n"
               "The session cookie every request must forward is read from the environment,\n"
               "%s=VALUE for the cookie ASP.NET_SessionId; it is never printed.\n"
               "A server database (\"Provider=PostgreSQL;Host=...;Port=...;Database=...;\n"
               "User ID=...;Password=...\") is named by the environment variable %s\n"
               "in place of --database, so that its password stays out of the process list;\n"
               "it is never printed either.\n"
               "Before listening, checks that the database answers, that the attachment\n"
               "folder can be written and the library folder read, and that no other\n"
               "process listens on the port, and ends with the reason when one fails.\n"
               "Once listening, prints \"listening on ADDR:PORT\" on its own line.\n"
               "GET /health answers 200 while the database answers within 3 s, 503 when\n"
               "it does not. SIGTERM or SIGINT: the server stops taking connections,\n"
               "answers the requests it has, refuses (503) any other that comes on a\n"
               "connection already open, and ends; the log says so.\n",
               kConnectionVariable, kSessionVariable, kConnectionVariable);
}

// A whole number in 1..max, or exit with a message.
std::uint64_t positive(const std::string& option, const std::string& text, std::uint64_t max) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end || errno || value == 0 || value > max) {
    std::fprintf(stderr, "qdxwebserver: bad value for %s: %s\n", option.c_str(), text.c_str());
    std::exit(2);
  }
  return value;
}

constexpr std::uint64_t kMegabyte = 1u << 20;

void printListening(const std::string& address, int port) {
  std::printf("listening on %s:%d\n", address.c_str(), port);
  std::fflush(stdout);
}

// The user this process runs as, for the messages of what it may not reach.
std::string runningUser() {
  const uid_t uid = ::geteuid();
  if (const passwd* user = ::getpwuid(uid)) return user->pw_name;
  return "uid " + std::to_string(uid);
}

// Why a folder given to the server cannot serve it, reading (access R_OK) or writing
// (W_OK) in it; empty when it can. A folder hidden from the server's user by the
// permissions on it or on the way to it is a permission problem, not a missing one.
std::string folderProblem(const char* what, const std::u16string& folder, int access) {
  const std::filesystem::path path = qdx::pathFromWide(folder);
  const std::string named = std::string("the ") + what + " folder " + path.string();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT) return named + " does not exist";
    if (error == EACCES)
      return named + " cannot be reached by the user the server runs as (" + runningUser() +
             "): permission denied on a folder on its way";
    return named + " cannot be reached: " + std::strerror(error);
  }
  if (!S_ISDIR(st.st_mode)) return named + " is not a folder";
  if (::faccessat(AT_FDCWD, path.c_str(), access | X_OK, AT_EACCESS) != 0) {
    const int error = errno;
    const std::string verb = access & W_OK ? " cannot be written" : " cannot be read";
    if (error == EACCES)
      return named + verb + " by the user the server runs as (" + runningUser() +
             "): permission denied";
    return named + verb + ": " + std::strerror(error);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Each request allocates and frees a few hundred kilobytes (the zlib streams of its
  // zipped components). glibc's adaptive thresholds hand that back to the kernel after
  // most requests, and the next one faults it in again; fixed ones keep it for reuse
  // on each worker thread. A megabyte and more still comes and goes by itself, so a
  // large answer is not kept.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
  qdx::webserver::ServerOptions options;
  std::string database;
  std::string pages;
  std::string logFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "qdxwebserver: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else if (arg == "--database") {
      database = value();
    } else if (arg == "--address") {
      options.address = value();
    } else if (arg == "--port") {
      std::string text = value();
      char* end = nullptr;
      long port = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end || port < 0 || port > 65535) {
        std::fprintf(stderr, "qdxwebserver: bad port %s\n", text.c_str());
        return 2;
      }
      options.port = static_cast<int>(port);
    } else if (arg == "--listen-fd") {
      options.listenFd = static_cast<int>(positive(arg, value(), 1 << 20));
    } else if (arg == "--encoding") {
      std::string e = value();
      if (e == "none") {
        options.encoding = qdx::webserver::AnswerEncoding::None;
      } else if (e == "gzip") {
        options.encoding = qdx::webserver::AnswerEncoding::Gzip;
      } else if (e == "deflate") {
        options.encoding = qdx::webserver::AnswerEncoding::Deflate;
      } else {
        std::fprintf(stderr, "qdxwebserver: bad encoding %s\n", e.c_str());
        return 2;
      }
    } else if (arg == "--session-user") {
      options.sessionUserId = value();
    } else if (arg == "--library") {
      options.libraryPath = qdx::wideFromPath(value());
    } else if (arg == "--attachments") {
      options.attachmentPath = qdx::wideFromPath(value());
    } else if (arg == "--header-timeout") {
      options.headerTimeoutSeconds = static_cast<int>(positive(arg, value(), 3600));
    } else if (arg == "--body-timeout") {
      options.bodyTimeoutSeconds = static_cast<int>(positive(arg, value(), 3600));
    } else if (arg == "--max-request-mb") {
      options.maxRequestBytes = positive(arg, value(), 4096) * kMegabyte;
    } else if (arg == "--max-request-inflated-mb") {
      options.maxRequestInflatedBytes = positive(arg, value(), 4096) * kMegabyte;
    } else if (arg == "--max-answer-rows") {
      options.maxAnswerRows = positive(arg, value(), 1ull << 40);
    } else if (arg == "--max-answer-mb") {
      options.maxAnswerBytes = positive(arg, value(), 65536) * kMegabyte;
    } else if (arg == "--log") {
      logFile = value();
    } else if (arg == "--test-exit-at-write") {
      options.testExitAtWrite = static_cast<int>(positive(arg, value(), 1 << 20));
    } else if (arg == "--test-exit-after-write") {
      options.testExitAfterWrite = static_cast<int>(positive(arg, value(), 1 << 20));
    } else if (arg == "--pages") {
      pages = value();
    } else if (arg == "--test-methods") {
      options.testMethods = true;
    } else if (arg == "--test-delay-first") {
      std::string text = value();
      char* end = nullptr;
      long ms = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end || ms < 0 || ms > 600000) {
        std::fprintf(stderr, "qdxwebserver: bad delay %s\n", text.c_str());
        return 2;
      }
      options.testFirstAnswerDelayMs = static_cast<int>(ms);
    } else {
      std::fprintf(stderr, "qdxwebserver: unknown option %s\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }
  if (!pages.empty()) {
    try {
      qdx::webserver::ServePages(options.address, options.port, pages, printListening);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qdxwebserver: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  // The session lets anyone in; it is not left readable in /proc/PID/environ.
  const std::string session = qdx::takeEnvironmentSecret(kSessionVariable);
  const std::u16string connection = qdx::crmdb::takeConnectionString(kConnectionVariable);
  const bool hasConnection = !connection.empty();
  if (database.empty() == !hasConnection || session.empty()) {
    std::fprintf(stderr, "qdxwebserver: one of --database and %s, and %s are required\n",
                 kConnectionVariable, kSessionVariable);
    return 2;
  }
  // Without a store the server would take a job's records and refuse its documents,
  // one by one, in the middle of the job.
  if (options.attachmentPath.empty()) {
    std::fprintf(stderr,
                 "qdxwebserver: --attachments is required: the server stores the merged "
                 "documents jobs upload, and every server of one CRM must name the same "
                 "attachment folder\n");
    return 2;
  }
  // A folder the server cannot use would fail jobs one by one once it serves.
  for (const std::string& problem :
       {folderProblem("attachment", options.attachmentPath, W_OK),
        options.libraryPath.empty() ? std::string()
                                    : folderProblem("library", options.libraryPath, R_OK)}) {
    if (problem.empty()) continue;
    std::fprintf(stderr, "qdxwebserver: %s\n", problem.c_str());
    return 1;
  }
  options.sessionCookieValue = session;
  options.databaseConnectionString =
      hasConnection ? connection : qdx::crmdb::connectionStringFor(database);
  // The database must answer, and take the claims of writes, before the server says
  // it listens: a balancer would send it jobs it can only fail.
  try {
    qdx::webserver::PrepareWriteClaims(options.databaseConnectionString);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qdxwebserver: the database cannot be used: %s\n", e.what());
    return 1;
  }
  // SIGTERM and SIGINT are taken by one thread of their own, which stops the server
  // gracefully; every other thread (the server's too) inherits the mask.
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
  try {
    options.log = logFile.empty() ? std::make_shared<qdx::webserver::RequestLog>()
                                  : std::make_shared<qdx::webserver::RequestLog>(logFile);
    qdx::webserver::MailMergeServer server(options);
    const int port = server.bind();
    std::atomic<bool> ended{false};
    std::thread stopper([&] {
      int signal = 0;
      sigwait(&stopping, &signal);
      if (ended) return;
      // A line of the log, which is where an operator reads what the server did (and
      // where a server started for one job, whose log is discarded, keeps it).
      options.log->stop(signal == SIGTERM ? "SIGTERM" : "SIGINT",
                        "answering the requests in hand, then ending");
      server.stop();
    });
    printListening(options.address, port);
    try {
      server.listen();
    } catch (...) {
      ended = true;
      pthread_kill(stopper.native_handle(), SIGTERM);
      stopper.join();
      throw;
    }
    ended = true;
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qdxwebserver: %s\n", e.what());
    return 1;
  }
  return 0;
}
