#include "host/webserver/request_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "platform/base/hiding_characters.h"
#include "platform/base/system_random.h"
#include "platform/base/unicode.h"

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

// A number by a printf format of one conversion, such as "\\x%02X".
void appendHex(std::string& out, const char* format, unsigned value) {
  char escaped[24];
  const int n = std::snprintf(escaped, sizeof escaped, format, value);
  out.append(escaped, std::min(static_cast<std::size_t>(std::max(n, 0)), sizeof escaped - 1));
}

std::string noteFields(const RequestNote& note) {
  std::string fields = "id=" + escapedForLog(note.id.empty() ? "-" : note.id);
  if (!note.givenId.empty()) fields += " x-request-id=" + escapedForLog(note.givenId);
  if (!note.job.empty()) fields += " job=" + escapedForLog(note.job);
  return fields;
}

// A space separator other than the space itself (which is ASCII): one reads as a blank.
bool isOtherBlank(char32_t cp) {
  return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string escapedForLog(std::string_view text, LogBlanks blanks) {
  const bool escapeBlanks = blanks == LogBlanks::Escape;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t length = utf8SequenceAt(text, i, cp);
    if (cp >= 0xD800 && cp <= 0xDFFF) length = 0;  // a surrogate alone is not UTF-8
    if (length == 0) {
      appendHex(out, "\\x%02X", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (cp == U'\\') {
      out += "\\\\";
    } else if ((cp <= 0xFFFF && isControlCharacter(static_cast<char16_t>(cp))) ||
               (escapeBlanks && cp == U' ')) {
      appendHex(out, "\\x%02X", static_cast<unsigned>(cp));
    } else if (isHidingCharacter(cp) || (escapeBlanks && isOtherBlank(cp))) {
      appendHex(out, "\\u%04X", static_cast<unsigned>(cp));
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string DescribeDatabaseError(std::int32_t code, std::string_view sqlState) {
  // By the class of the state (its first two characters), as both databases' providers
  // report them.
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"08", "connection failure"},
      {"22", "data exception"},
      {"23", "integrity constraint violation"},
      {"25", "invalid transaction state"},
      {"40", "transaction rollback"},
      {"42", "syntax error or access rule violation"},
      {"53", "insufficient resources"},
      {"57", "operator intervention"},
      {"HY", "database error"},
  };
  std::string text = "code ";
  appendHex(text, "0x%08X", static_cast<std::uint32_t>(code));
  if (sqlState.empty()) return text;
  std::string_view kind = "database error";
  for (const auto& [prefix, name] : kKinds)
    if (sqlState.substr(0, 2) == prefix) kind = name;
  return text + ", SQL state " + escapedForLog(sqlState.substr(0, 5)) + " (" + std::string(kind) +
         ")";
}

std::string newRequestId() {
  unsigned char bytes[8];
  fillSystemRandom(bytes, sizeof bytes);
  std::string id;
  for (unsigned char b : bytes) appendHex(id, "%02x", b);
  return id;
}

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

void RequestLog::request(const RequestNote& note, std::string_view method, std::string_view target,
                         int status, std::chrono::steady_clock::duration took,
                         std::uint64_t bytesIn, std::uint64_t bytesOut) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  std::string outcome = "ok";
  if (note.errorCode != 0)
    outcome = "error=" + std::to_string(note.errorCode);
  else if (note.failedItems > 0)
    outcome = "failed-items=" + std::to_string(note.failedItems);
  else if (status >= 400)
    outcome = "refused";
  write(now() + " request " + noteFields(note) + " " + escapedForLog(method) + " " +
        escapedForLog(target) + " " + std::to_string(status) + " " + outcome + " " +
        std::to_string(ms) + "ms in=" + std::to_string(bytesIn) +
        " out=" + std::to_string(bytesOut));
}

void RequestLog::error(const RequestNote& note, std::string_view target, std::string_view reason) {
  write(now() + " error " + noteFields(note) + " " + escapedForLog(target) + ": " +
        escapedForLog(reason, LogBlanks::Keep));
}

void RequestLog::stop(std::string_view signal, std::string_view what) {
  write(now() + " stop " + escapedForLog(signal) + ": " + escapedForLog(what, LogBlanks::Keep));
}

void RequestLog::write(std::string line) {
  line += '\n';
  std::lock_guard lock(m_lock);
  std::fwrite(line.data(), 1, line.size(), m_out);
  std::fflush(m_out);
}

}  // namespace qdx::webserver
