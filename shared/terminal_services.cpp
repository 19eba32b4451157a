#include "shared/terminal_services.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace qdx {

namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

struct StartUp {
  bool inSession = false;
  int id = 0;
};

const StartUp& startUp() {
  static const StartUp values = [] {
    StartUp s;
    s.inSession = GetTerminalSessionId(s.id);
    return s;
  }();
  return values;
}

}  // namespace

bool IsRemoteSession() {
  return isSet("SSH_CONNECTION") || (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"));
}

bool GetTerminalSessionId(int& id) {
  id = 0;
  if (!IsRemoteSession()) return false;
  // The kernel's login session of this process; the unset value means none.
  std::ifstream in("/proc/self/sessionid");
  long long session = -1;
  if (!(in >> session) || session < 0 || session >= 0xFFFFFFFFLL) return false;
  id = static_cast<int>(session);
  return true;
}

bool InTerminalSession() {
  return startUp().inSession;
}
int TerminalSessionId() {
  return startUp().id;
}

}  // namespace qdx
