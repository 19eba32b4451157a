// The CRM web server's mail-merge page: answers POSTs to ".../QDXMailMergeServer.ashx"
// plus a method suffix by reading the zipped component stream of a transfer, running
// the work with the native transfer classes against the CRM database, and answering
// with the same component zipped (optionally gzip- or deflate-encoded). Failures go
// back as the "Error", "ErrorCode", "ErrorLogMsg" and "ErrorUserMsg" cookies. Every
// request must carry the session cookie the server was started with; it is checked
// from the headers, before a byte of the body is read. Requests are bounded in time
// and size, and a query is stopped when its client goes. Requests are served on the
// server's own threads, each with its own objects and connection. A write request
// sent again under its key (a retry) answers as its first run did and writes nothing
// twice; GET /health answers 200 only while the database answers (for a load
// balancer).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qdx::webserver {

class RequestLog;
struct RequestNote;

enum class AnswerEncoding { None, Gzip, Deflate };

struct ServerOptions {
  std::string address = "127.0.0.1";
  int port = 0;  // 0: any free port
  // A socket already bound and listening, handed over by the process that started the
  // server; address and port are then its own. -1: none.
  int listenFd = -1;
  std::u16string databaseConnectionString;
  std::string sessionCookieName = "ASP.NET_SessionId";
  std::string sessionCookieValue;  // required
  // The CRM user the session belongs to (USERINFO.USERID): only that user's templates
  // may be released. Empty: no template may be.
  std::string sessionUserId;
  AnswerEncoding encoding = AnswerEncoding::None;
  bool testMethods = false;  // also serve the probe family ("?method=Probe")
  // For the tests of callers that give up waiting: the first request is answered
  // this many milliseconds late. 0: no delay.
  int testFirstAnswerDelayMs = 0;
  // The server's own folders: library files are read only inside the first and
  // uploaded attachments stored only inside the second. Empty: not served.
  std::u16string libraryPath;
  std::u16string attachmentPath;
  // What one request may cost. A request's line and headers must arrive within the
  // first timeout, its body within the second; its body may hold this many bytes and
  // its zipped component inflate to this many. An answer of GetRecords may hold this
  // many rows and bytes of record sets; past either it is an error.
  int headerTimeoutSeconds = 10;
  int bodyTimeoutSeconds = 60;
  std::uint64_t maxRequestBytes = 32ull << 20;
  std::uint64_t maxRequestInflatedBytes = 64ull << 20;
  std::uint64_t maxAnswerRows = 1000000;
  std::uint64_t maxAnswerBytes = 256ull << 20;
  // Where each request and each error is logged; nowhere when null.
  std::shared_ptr<RequestLog> log;
  // For the tests of a server lost mid-job: on receiving its n-th request that writes
  // records, the process ends at once, leaving it unanswered and unapplied. 0: never.
  int testExitAtWrite = 0;
  // The same, but the n-th request that writes records is applied first: the process
  // ends between its rows reaching the database and its answer. 0: never.
  int testExitAfterWrite = 0;
};

// What a method's work is told of its request besides its component, and tells back.
struct MethodCall {
  RequestNote& note;
  // The key the client gave the request (its retries carry it too); empty when it
  // gave none.
  std::string key;
  // The fingerprint of the request's method and component: a retry has the same.
  std::string digest;
  // Why items of a write failed, as the log may say it (codes, never the database's
  // text); one entry per failed item.
  std::vector<std::string> failures;
};

// The work of one method: the request's component stream in, the answer's out.
using MethodHandler = std::function<std::vector<std::uint8_t>(
    const std::vector<std::uint8_t>& component, const ServerOptions& options, MethodCall& call)>;

class MailMergeServer {
 public:
  explicit MailMergeServer(ServerOptions options);
  ~MailMergeServer();
  MailMergeServer(const MailMergeServer&) = delete;
  MailMergeServer& operator=(const MailMergeServer&) = delete;

  // Binds the listening socket (or takes over the one handed over); returns the port.
  // std::runtime_error when it cannot.
  int bind();
  // Serves until stop(); bind() first. Requests being answered when stop() is called
  // are answered first.
  void listen();
  // bind() and listen() on a thread of its own.
  int start();
  // Any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qdx::webserver
