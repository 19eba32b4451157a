#include "host/webserver/request_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace qdx::webserver {
namespace {

// UTC to the millisecond, so that lines of several servers sort together.
std::string now() {
  const auto time = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch() %
                                                                        std::chrono::seconds(1))
                      .count();
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(ms));
  return text;
}

// One line per entry, whatever the text holds.
std::string oneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

}  // namespace

RequestLog::RequestLog() : m_out(stderr) {}

RequestLog::RequestLog(const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("cannot open the log file " + file + ": " + std::strerror(errno));
  m_out = ::fdopen(fd, "a");
  if (!m_out) {
    ::close(fd);
    throw std::runtime_error("cannot open the log file " + file);
  }
  m_owned = true;
}

RequestLog::~RequestLog() {
  if (m_owned) std::fclose(m_out);
}

void RequestLog::request(std::string_view method, std::string_view target, int status,
                         std::chrono::steady_clock::duration took, std::uint64_t bytesIn,
                         std::uint64_t bytesOut) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  write(now() + " request " + oneLine(method) + " " + oneLine(target) + " " +
        std::to_string(status) + " " + std::to_string(ms) + "ms in=" + std::to_string(bytesIn) +
        " out=" + std::to_string(bytesOut));
}

void RequestLog::error(std::string_view target, std::string_view reason) {
  write(now() + " error " + oneLine(target) + ": " + oneLine(reason));
}

void RequestLog::write(const std::string& line) {
  std::lock_guard lock(m_lock);
  std::fputs((line + "\n").c_str(), m_out);
  std::fflush(m_out);
}

}  // namespace qdx::webserver
