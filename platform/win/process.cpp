#include "platform/win/process.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/base/unicode.h"

namespace {

thread_local DWORD t_lastError = 0;

struct ProcessState {
  std::mutex mutex;
  std::vector<std::u16string> overriddenArgs;
  qdx::DebugOutputHandler debugHandler;
};

// Never destroyed: threads may still write debug output while the process exits.
ProcessState& state() {
  static ProcessState* s = new ProcessState;
  return *s;
}

}  // namespace

DWORD GetCurrentThreadId() {
  return static_cast<DWORD>(::syscall(SYS_gettid));
}
DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(::getpid());
}
DWORD GetLastError() {
  return t_lastError;
}
void SetLastError(DWORD errorCode) {
  t_lastError = errorCode;
}

void OutputDebugStringW(LPCWSTR text) {
  if (text) qdx::outputDebugString(text);
}

void OutputDebugStringA(LPCSTR text) {
  // Debug lines are ASCII diagnostics; bytes beyond ASCII are shown as UTF-8 where valid.
  if (text) qdx::outputDebugString(qdx::utf8ToUtf16(text));
}

namespace qdx {

namespace {

// The arguments the process started with, as the kernel keeps them: read once, since
// they stay as they are for the process's life.
const std::vector<std::u16string>& startArguments() {
  static const std::vector<std::u16string> args = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> parsed;
    std::size_t start = 0;
    while (start < raw.size()) {
      std::size_t end = raw.find('\0', start);
      if (end == std::string::npos) end = raw.size();
      parsed.push_back(utf8ToUtf16(std::string_view(raw).substr(start, end - start)));
      start = end + 1;
    }
    return parsed;
  }();
  return args;
}

}  // namespace

std::vector<std::u16string> commandLineArguments() {
  {
    std::lock_guard lock(state().mutex);
    if (!state().overriddenArgs.empty()) return state().overriddenArgs;
  }
  return startArguments();
}

void overrideCommandLine(std::vector<std::u16string> arguments) {
  std::lock_guard lock(state().mutex);
  state().overriddenArgs = std::move(arguments);
}

DebugOutputHandler setDebugOutputHandler(DebugOutputHandler handler) {
  std::lock_guard lock(state().mutex);
  return std::exchange(state().debugHandler, std::move(handler));
}

void outputDebugString(std::u16string_view text) {
  DebugOutputHandler handler;
  {
    std::lock_guard lock(state().mutex);
    handler = state().debugHandler;
  }
  if (handler) {
    handler(text);
    return;
  }
  if (std::getenv("QDX_DEBUG_OUTPUT")) {
    std::string line = utf16ToUtf8(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    std::fputs(line.c_str(), stderr);
  }
}

std::u16string systemErrorMessage(int errnoValue) {
  char buffer[256];
  // GNU strerror_r returns the message, which may not be in buffer.
  const char* message = ::strerror_r(errnoValue, buffer, sizeof buffer);
  return utf8ToUtf16(message);
}

}  // namespace qdx
