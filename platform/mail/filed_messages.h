// How many messages this process has filed in each folder of the message store
// (MessageStore::moveAfter). Process-wide, in the platform library: the mail
// stand-in and the host that runs a job each link the store's code, and the host
// learns from this what the job's own submissions filed (its Sent Items copies),
// not what other processes of the same user filed meanwhile. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace qdx::mail {

void noteFiledMessage(const std::u16string& folder);
std::size_t filedMessageCount(const std::u16string& folder);

}  // namespace qdx::mail
