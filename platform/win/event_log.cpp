#include "platform/win/event_log.h"

#include <syslog.h>

#include <mutex>
#include <string>

namespace qdx {

void reportErrorEvent(std::string_view source, std::string_view text) {
  // openlog keeps the name's address until closelog, so the name and the one
  // connection are held under the lock for the whole entry.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  const std::string name(source);
  const std::string entry(text);
  openlog(name.c_str(), LOG_PID, LOG_USER);
  syslog(LOG_ERR, "%s", entry.c_str());
  closelog();
}

}  // namespace qdx
