// The owner window of a library's dialogs and messages, found once at library start-up,
// and small URL and GUID text routines. The owner is the first visible top-level
// window, in this process or in the process named by "SCODEF:" on the command line,
// that is either the host's main window (class "TmdiMain") or a browser frame (class
// "IEFrame", qdxbrowser's), whose page view (class "Internet Explorer_Server") of this
// process is then taken. Start-up on the loading thread; the rest any thread.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/win/window.h"

namespace qdx {

// These libraries always run as the web client's: callers take OwnerWindow.
constexpr bool IsWebClient = true;

// Library start-up: ParseScodefProcessId, then the window search; without a host
// window, the active window of the calling thread (possibly none).
void InitializeOwnerWindow();
HWND OwnerWindow();
int ScodefProcessId();

// The process id after "SCODEF:" in a command line (case ignored), up to the next
// blank; -1 when there is none, no blank follows it, or it is not a number.
int ParseScodefProcessId(std::u16string_view commandLine);

struct TUrlParts {
  // Each part runs from its start to the end of the URL, as the platform cracks them.
  std::string scheme, host, userName, password, path, extraInfo;
};
// False when the text is no URL ("scheme://...").
bool CrackURL(std::string_view url, TUrlParts& parts);
// The host with any colon and port number; empty when the URL cannot be parsed.
std::string GetServerFromURL(std::string_view url);

// A braced GUID text: 38 characters, '-' at the 10th, 15th, 20th and 25th, and only
// hexadecimal digits besides.
bool IsGUIDString(std::string_view text);
bool IsGUIDString(WideStringView text);

std::string EnsureTrailingPeriod(std::string_view text);
WideString EnsureTrailingPeriod(WideStringView text);

}  // namespace qdx
