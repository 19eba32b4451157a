// Whether the process runs in a remote session, and that session's id. A session
// is remote when it came in over SSH (SSH_CONNECTION is set) or has no local
// display (neither DISPLAY nor WAYLAND_DISPLAY). Any thread; the start-up values
// are found once.
#pragma once

#include "platform/base/types.h"

namespace qdx {

bool IsRemoteSession();
// Clears id; in a remote session stores the login session's id and returns true.
// Not remote, or no session id to read: false.
bool GetTerminalSessionId(int& id);
// The start-up values: GetTerminalSessionId's result and id.
bool InTerminalSession();
int TerminalSessionId();

}  // namespace qdx
