// The server's request and error log for its operators: one line per request (time,
// request id, method, status, outcome, duration, bytes in and out) and one per error
// with its reason. The request id ties a request's lines together, to the job that
// sent it and to the balancer's log. Never a cookie, a header's value, a body or a
// database's message text: the session secret and the CRM's data stay out of it.
// Every character that could break a line or drive a terminal (C0, DEL, C1, the
// line and paragraph separators, bytes that are not UTF-8) is written escaped, so
// that one entry is always one line. Lines go to standard error or are appended to
// a file created owner-only. Any thread; each line is written whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace qdx::webserver {

// What a request's lines say of it besides its status.
struct RequestNote {
  std::string id;   // the request's id (the balancer's X-Request-ID when it sent one)
  std::string job;  // the job's id, when the request names its job
  // The failure its answer carries (the "ErrorCode" cookie's value); 0: none.
  int errorCode = 0;
  int failedItems = 0;  // items of a write whose own outcome is a failure
};

// Text as one line can carry it: each of the characters above becomes \xNN (a byte
// that is not UTF-8, a C0 or C1 character, DEL) or \uNNNN (a line or paragraph
// separator), and a backslash \\.
std::string escapedForLog(std::string_view text);

// A database failure as the log says it: its code and the kind its SQL state names,
// never the database's message (which quotes the statement's columns and values):
// "code 0x80040E2F, SQL state 23000 (integrity constraint violation)".
std::string DescribeDatabaseError(std::int32_t code, std::string_view sqlState);

// A new request id: 16 hex digits, random.
std::string newRequestId();

class RequestLog {
 public:
  // To standard error.
  RequestLog();
  // Appended to file; std::runtime_error when it cannot be opened.
  explicit RequestLog(const std::string& file);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // "TIME request id=ID [job=JOB] METHOD TARGET STATUS OUTCOME DURATIONms in=N out=N",
  // OUTCOME "ok", "error=CODE" or "failed-items=N".
  void request(const RequestNote& note, std::string_view method, std::string_view target,
               int status, std::chrono::steady_clock::duration took, std::uint64_t bytesIn,
               std::uint64_t bytesOut);
  // "TIME error id=ID [job=JOB] TARGET: REASON"
  void error(const RequestNote& note, std::string_view target, std::string_view reason);

 private:
  void write(std::string line);

  std::mutex m_lock;
  std::FILE* m_out;
  bool m_owned = false;
};

}  // namespace qdx::webserver
