// The server's request and error log for its operators: one line per request (time,
// method, status, duration, bytes in and out) and one per error with its reason.
// Never a cookie, a header's value or a body: the session secret and the CRM's data
// stay out of it. Lines go to standard error or are appended to a file created
// owner-only. Any thread; each line is written whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace qdx::webserver {

class RequestLog {
 public:
  // To standard error.
  RequestLog();
  // Appended to file; std::runtime_error when it cannot be opened.
  explicit RequestLog(const std::string& file);
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // "TIME request METHOD TARGET STATUS DURATIONms in=N out=N"
  void request(std::string_view method, std::string_view target, int status,
               std::chrono::steady_clock::duration took, std::uint64_t bytesIn,
               std::uint64_t bytesOut);
  // "TIME error TARGET: REASON" (line breaks in the reason become blanks)
  void error(std::string_view target, std::string_view reason);

 private:
  void write(const std::string& line);

  std::mutex m_lock;
  std::FILE* m_out;
  bool m_owned = false;
};

}  // namespace qdx::webserver
