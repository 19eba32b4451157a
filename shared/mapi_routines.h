// The Extended MAPI routines on the message of an Outlook item that the engine and the
// user-interface library both use: MAPI initialised for a scope, buffers freed, the
// editor format, the namespace's MAPI session, and recipients added with one-off
// entry ids. MAPI is reached only through the entry points the MAPI loader bound.
// Host's apartment thread (the item and its message are that thread's objects).
#pragma once

#include <string_view>

#include "platform/base/types.h"
#include "platform/com/late_bound.h"
#include "platform/mail/mapi.h"
#include "shared/email_recipients.h"

namespace qdx {

// MAPI initialised for a scope (MAPIInitialize/MAPIUninitialize when bound and the
// provider is not of another architecture).
class MapiInitialization {
 public:
  MapiInitialization();
  ~MapiInitialization();
  MapiInitialization(const MapiInitialization&) = delete;
  MapiInitialization& operator=(const MapiInitialization&) = delete;
  bool ok() const { return m_ok; }

 private:
  bool m_ok = false;
};

// Frees a buffer a MAPI method handed out (nothing when MAPIFreeBuffer is not bound).
void FreeMapiBuffer(void* buffer);

// PR_MSG_EDITOR_FORMAT 2 (HTML) and PR_INETMAIL_OVERRIDE_FORMAT 0x160000.
void SetHTMLEditorFormat(mail::IMessage* message);
// PR_MSG_EDITOR_FORMAT 1 (plain text).
void SetPlainTextEditorFormat(mail::IMessage* message);

// The MAPI message behind an Outlook item (its MAPIOBJECT); throws ComError when the
// item has none.
ComPtr<mail::IMessage> OutlookItemMessage(const LateBound& item);

// A MAPI logon (MAPILogonEx, extended, others allowed) to the named profile, or
// without a name to the default one with the logon dialog allowed. Null on failure.
ComPtr<mail::IMAPISession> MapiLogon(std::string_view profileName);
// The MAPI session of Outlook's namespace (its MAPIOBJECT); without one, a logon to
// the named profile (or, unnamed, the default). Null when neither gives a session.
ComPtr<mail::IMAPISession> OutlookMapiSession(const LateBound& nameSpace,
                                              std::string_view profileName);

// Adds the recipients to the item's message in one ModifyRecipients call: a valid
// address gets its one-off entry id, address type and display type; any other
// entry only its name (the address when the name is empty) and type. When that
// fails, each address is added through the object model and all are resolved; the
// errors of that way are not reported. Nothing for an empty list.
void AddMessageRecipients(const LateBound& item, const TEmailRecipients& recipients);

}  // namespace qdx
