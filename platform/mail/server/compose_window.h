// The compose window Outlook's stand-in shows for a displayed item: the sender, the
// To, Cc and Bcc lines, the subject and the body (plain text or HTML) to finish.
// Send delivers the item through the store's submission and files it in Sent
// Items; Close (or closing the window) saves it as a draft. An open window is one
// of its application's inspectors. GUI thread only.
#pragma once

#include "platform/mail/server/objects.h"

namespace qdx::mail::server {

// Opens the item in a window of its own when this thread runs a QApplication; false
// (and nothing opens) otherwise.
bool openComposeWindow(const State& state, const Message& message);

}  // namespace qdx::mail::server
