// The Extended MAPI routines of the Outlook transport that only the engine uses, on
// the MAPI message of an Outlook item: a named property in the public string set, the
// sender resolved, and the plain text of a built message read back. The routines
// both libraries use are shared/mapi_routines.h. MAPI is reached only through the
// entry points the MAPI loader bound; each routine initialises MAPI for its duration.
// Host's apartment thread (the message is that thread's object).
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/com/late_bound.h"
#include "platform/com/variant.h"
#include "platform/mail/mapi.h"
#include "shared/mapi_routines.h"

namespace qdx {

// Maps name in PS_PUBLIC_STRINGS (created when missing) and writes value: 16-bit,
// 32-bit and unsigned 8-bit integers as PT_LONG, text as PT_STRING8, booleans as
// PT_BOOLEAN; other types are not written. Every error is ignored.
void SetPublicNamedProperty(mail::IMessage* message, WideStringView name, const Variant& value);
// Makes the message's "sent on behalf of" name a full sender: the name is resolved
// in the session's address book and the entry's address type, address, entry id,
// name and search key become the message's PR_SENT_REPRESENTING properties, saved
// in place. Nothing is written when the message already has the entry id, the name
// does not resolve, or the entry lacks one of the five; every error is ignored.
void SetSentRepresenting(mail::IMessage* message, mail::IMAPISession* session);

// The plain text of a message: its compressed RTF as text when it has one, else
// its Unicode body, else its HTML body as text. Empty when none can be read.
WideString GetMessageBodyText(mail::IMessage* message);

}  // namespace qdx
