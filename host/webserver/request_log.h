// The server's request and error log for its operators: one line per request (time,
// request id, method, status, outcome, duration, bytes in and out) and one per error
// with its reason. The request id ties a request's lines together, to the job that
// sent it and to the balancer's log. Never a cookie, a header's value, a body or a
// database's message text: the session secret and the CRM's data stay out of it.
// Every character that could break a line or drive a terminal (C0, DEL, C1, bytes
// that are not UTF-8) or reorder or hide its text (isHidingCharacter: the line and
// paragraph separators among them) is written escaped, and so is every blank within
// a field, so that one entry is always one line whose fields are where they seem.
// Lines go to standard error or are appended to a file created owner-only. Any
// thread; each line is written whole.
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
  std::string id;  // the server's own id of the request, never one a client chose
  // The X-Request-ID the request came with (the balancer's), when it was usable;
  // logged beside the server's own, so that the balancer's lines can be matched.
  std::string givenId;
  std::string job;  // the job's id, when the request names its job
  // The failure its answer carries (the "ErrorCode" cookie's value); 0: none.
  int errorCode = 0;
  int failedItems = 0;  // items of a write whose own outcome is a failure
};

// What escapedForLog does with blanks (the space and the other space separators).
enum class LogBlanks {
  Escape,  // a field: a blank would start what reads as the next field
  Keep,    // the text that ends a line (an error's reason)
};

// Text as one line can carry it: each of the characters above becomes \xNN (a byte
// that is not UTF-8, a C0 or C1 character, DEL, the space) or \uNNNN (a hiding
// character, another blank), and a backslash \\.
std::string escapedForLog(std::string_view text, LogBlanks blanks = LogBlanks::Escape);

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

  // "TIME request id=ID [x-request-id=ID] [job=JOB] METHOD TARGET STATUS OUTCOME
  // DURATIONms in=N out=N", OUTCOME "ok", "error=CODE", "failed-items=N" or "refused".
  void request(const RequestNote& note, std::string_view method, std::string_view target,
               int status, std::chrono::steady_clock::duration took, std::uint64_t bytesIn,
               std::uint64_t bytesOut);
  // "TIME error id=ID [x-request-id=ID] [job=JOB] TARGET: REASON"
  void error(const RequestNote& note, std::string_view target, std::string_view reason);
  // "TIME stop SIGNAL: WHAT": the server was told to stop, and what it does then.
  void stop(std::string_view signal, std::string_view what);

 private:
  void write(std::string line);

  std::mutex m_lock;
  std::FILE* m_out;
  bool m_owned = false;
};

}  // namespace qdx::webserver
