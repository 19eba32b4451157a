// Process and thread basics of the platform layer: thread and process ids, the
// thread's last error, the command line and the debugger output.
// Any thread; the last error is per thread, the rest process-wide.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

// Linux thread and process ids (the main thread's id equals the process id).
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// The calling thread's last error code (ERROR_...), as the platform's calls set it.
DWORD GetLastError();
void SetLastError(DWORD errorCode);

// Writes a line to the debugger output (see qdx::setDebugOutputHandler).
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);

namespace qdx {

// The process's command-line parameters, the program first (like ParamStr 0..n),
// read from /proc/self/cmdline unless overridden.
std::vector<std::u16string> commandLineArguments();
// Replaces what commandLineArguments() returns, for hosts that embed the libraries
// under another program name and for tests; an empty list restores the real one.
void overrideCommandLine(std::vector<std::u16string> arguments);

// Where the debugger output goes. Without a handler it is discarded unless the
// environment variable QDX_DEBUG_OUTPUT is set, in which case it goes to stderr.
// Returns the previous handler. Handlers run on the writing thread.
using DebugOutputHandler = std::function<void(std::u16string_view)>;
DebugOutputHandler setDebugOutputHandler(DebugOutputHandler handler);
void outputDebugString(std::u16string_view text);

// The text of a Linux errno value, for error messages ("No such file or directory").
std::u16string systemErrorMessage(int errnoValue);

}  // namespace qdx
