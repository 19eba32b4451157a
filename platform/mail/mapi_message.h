// The Extended MAPI message of a stored message: properties read and written in
// place (the object model's item sees the same values), named properties mapped by
// the store, recipients added or modified from address lists, attachments created
// with their data streamed in, and submission, which delivers the message (SMTP
// relay or outbox folder) and files it under Sent Items unless it is to be
// deleted after submission. One apartment thread.
#pragma once

#include <memory>

#include "platform/com/object.h"
#include "platform/mail/mapi.h"
#include "platform/mail/message_store.h"
#include "platform/mail/submission.h"

namespace qdx::mail {

// Builds and delivers a stored message in session, then files it (the one write
// of it that is flushed to disk, as filing says) or removes it. Throws MimeError,
// SubmitError or StoreError.
void submitStoredMessage(MessageStore& store, StoredMessage& message, SubmitSession& session,
                         Filing filing = Filing::Synced);

// A stored value as a property value allocated on parent (or as its own buffer
// when parent is null); type is the type asked for (PT_UNSPECIFIED: as stored).
HRESULT copyPropValue(ULONG tag, const StoredProp* stored, void* parent, SPropValue& out);
// A caller's property value as a stored one; false for a type not kept.
bool storedFromPropValue(const SPropValue& value, StoredProp& out);

// Its submission goes through session, the delivery of the job that made it; its
// copy is flushed with a group (the folder's SaveChanges waits for it).
ComPtr<IMessage> makeMapiMessage(std::shared_ptr<MessageStore> store,
                                 std::shared_ptr<StoredMessage> message,
                                 std::shared_ptr<SubmitSession> session);

}  // namespace qdx::mail

namespace qdx::mail {
// A read-only property object over a fixed map (a folder's MAPI object). Its
// SaveChanges returns once the copies filed so far are on disk (flushFiled), and
// fails when one could not be flushed.
ComPtr<IMAPIProp> makeMapiProps(std::shared_ptr<MessageStore> store, PropMap props);
}  // namespace qdx::mail
