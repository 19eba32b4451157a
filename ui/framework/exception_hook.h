// uExceptionHook: reports every exception raised inside the user-interface library,
// caught or not, as one error entry of the system log. The library is linked with
// --wrap=__cxa_throw; the wrapper calls ExceptionHookNotify before each raise goes on.
// Code locations and the stack come from the library's debug information (in its file
// or in "<library>.debug"), read with libdw. Reports are built on the raising thread;
// the reporter never raises into the code whose exception it reports.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

// Library start-up, first step: "ExceptionHook: ExceptionHook has been installed."
// (or "... cannot be installed. Hook already exists.") to the debugger output.
void ExceptionHookInstall();
// Library unload, last step.
void ExceptionHookRemove();
bool ExceptionHookInstalled();

// Called for every raise inside the library (thrown object, its type, the address of
// the raise). Does nothing while the hook is not installed or while a report is being
// built on this thread.
void ExceptionHookNotify(void* thrown, const std::type_info* type, void* address) noexcept;

// The report's exception lines ("Exception: ...", "OS Exception: False",
// "Exception ClassName: ...", and the error code and source of OLE errors).
std::vector<std::string> ExceptionDescriptionLines(void* thrown, const std::type_info& type);
// True when the file name of the host program is W3WP.EXE or SERVERHOST.EXE (any case).
bool IsWebServerHost(WideStringView hostProgramPath);
// "Quendrel Web Client" for a web-server host, else "Quendrel".
const char* EventSourceName(WideStringView hostProgramPath);

// Writes text as one error entry of the event log under the host's event source.
void LogError(const std::string& text);

}  // namespace qdx
