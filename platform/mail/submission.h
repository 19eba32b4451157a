// Delivery of a built message: by SMTP through libcurl to the relay that the
// environment variable QDX_SMTP_RELAY names ("smtp://host:port"), or, when it is
// not set, left as a MIME file in the store's outbox folder. The relay's
// credentials, when the address carries any, are never logged. Any thread.
#pragma once

#include <filesystem>
#include <string>

#include "platform/mail/mime_message.h"

namespace qdx::mail {

class SubmitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The relay address, or empty when messages stay in the outbox folder.
std::string smtpRelay();
// The store user's own mailbox: QDX_MAIL_FROM when set, else login@host.
Mailbox selfMailbox();

// Sends the message (its MIME form is mime) or leaves it in outbox; returns the
// outbox file, or an empty path when it went to the relay. Throws SubmitError.
std::filesystem::path submitMessage(const OutgoingMessage& message, const std::string& mime,
                                    const std::filesystem::path& outbox);

}  // namespace qdx::mail
