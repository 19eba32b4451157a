// The MAPI session over a store, also the namespace's MAPIOBJECT. One apartment thread.
#pragma once

#include <memory>

#include "platform/com/unknown.h"
#include "platform/mail/mapi.h"
#include "platform/mail/message_store.h"

namespace qdx::mail::server {

ComPtr<IMAPISession> makeMapiSession(std::shared_ptr<MessageStore> store);

}  // namespace qdx::mail::server
