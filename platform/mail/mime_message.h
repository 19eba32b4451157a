// A message as it leaves the stand-ins: addresses, texts and parts, built into
// MIME with GMime (plain and HTML bodies as alternatives, pictures the HTML shows by
// content id beside it, other attachments after it) and taken from a stored
// message's properties. Plain data; any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/mail/message_store.h"

namespace qdx::mail {

struct Mailbox {
  std::u16string name;
  std::u16string address;
};

struct MimeAttachment {
  std::u16string fileName;
  std::string mimeType;   // empty: application/octet-stream
  std::string contentId;  // set: a picture the HTML body shows as "cid:" + id
  std::vector<BYTE> data;
};

struct OutgoingMessage {
  Mailbox from;
  Mailbox sender;  // set when someone sends on behalf of from
  std::vector<Mailbox> to, cc, bcc, replyTo;
  std::u16string subject;
  std::u16string plainBody;
  std::string htmlBody;  // UTF-8
  LONG importance = 1;   // 0 low, 1 normal, 2 high
  LONG sensitivity = 0;  // 0 normal, 1 personal, 2 private, 3 confidential
  bool readReceipt = false;
  std::vector<MimeAttachment> attachments;

  // Every envelope recipient (to, cc and bcc).
  std::vector<std::u16string> envelopeRecipients() const;
};

class MimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message's MIME bytes (CR LF line ends, ready for SMTP).
std::string buildMime(const OutgoingMessage& message);

// The outgoing form of a stored message; self is the mailbox of the store's user,
// the sender when the message is sent on behalf of someone else. Throws MimeError
// when a recipient has no SMTP address or there is no recipient.
OutgoingMessage outgoingFrom(const StoredMessage& message, const Mailbox& self);

// The addresses of a reply-to entry list (a count, a size, then one-off entry ids
// each aligned to four bytes); entries that are not readable are skipped.
std::vector<Mailbox> replyToFromEntries(const std::vector<BYTE>& entries);

}  // namespace qdx::mail
