// The process's one CDO session ("MAPI.Session"): logon, logoff and sending one
// message through it. Failures are raised as EClientMapiMailerError with the
// unit's texts, so that a message that was not sent is never counted as sent.
// Host's apartment thread.
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/com/late_bound.h"

namespace qdx {

// True when this call logged the session on; false when it already was.
bool CDOLogon(WideStringView profileName = {}, WideStringView password = {},
              bool showDialog = false, bool newSession = false);
void CDOLogoff();
bool CDOLoggedOn();
// Sends one message: the file's text as the message text, or, with attach, the
// file as an attachment. Logs on with the defaults for the call when no session
// is logged on, and off again after it.
void CDOSendMessage(WideStringView recipientName, WideStringView recipientAddress,
                    WideStringView subject, WideStringView fileName, bool attach);
// A new message in the outbox with its recipient and attachments.
LateBound CDOCreateMessage(WideStringView recipientName, WideStringView recipientAddress,
                           const std::vector<WideString>& attachments, WideStringView subject,
                           WideStringView fileName);

}  // namespace qdx
