// Delivery of built messages: by SMTP through libcurl to the relay that the
// environment variable QDX_SMTP_RELAY names ("smtp://host:port"), or, when it is
// not set, left as a MIME file in the store's outbox folder. A session is one job's
// delivery: it keeps one connection to the relay for all its messages (opened again
// when the relay drops it) and bounds the time both of each exchange with the relay
// and of the whole job. The relay's credentials, when the address carries any, are
// never logged. One thread at a time per session; the session's own sender thread
// speaks to the relay, so that a message's envelope goes out while its text is made.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/base/atomic_file.h"
#include "platform/mail/mime_message.h"

namespace qdx::mail {

class SubmitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The delivery settings, read from the environment.
struct SubmitSettings {
  std::string relay;  // QDX_SMTP_RELAY; empty: messages stay in the outbox folder
  // QDX_SMTP_TIMEOUT: connecting, and each command's reply or a stalled upload.
  std::chrono::seconds connectionTimeout{30};
  // QDX_SMTP_JOB_TIMEOUT: all the messages of one session together.
  std::chrono::seconds jobTimeout{3600};

  // Throws SubmitError when a time-out is not a positive whole number of seconds.
  static SubmitSettings fromEnvironment();
};

// The relay address, or empty when messages stay in the outbox folder.
std::string smtpRelay();
// The store user's own mailbox, the stand-in profile's: QDX_MAIL_FROM when set,
// else the profile's registry value "EmailAddress" (under the current user's
// Software\Quendrel\Mail\Profiles\Outlook), else login@host.
Mailbox selfMailbox();

class SubmitSession {
 public:
  class Delivery;

  // Reads the settings with the first message, when the job's time starts.
  SubmitSession();
  explicit SubmitSession(SubmitSettings settings);
  ~SubmitSession();
  SubmitSession(const SubmitSession&) = delete;
  SubmitSession& operator=(const SubmitSession&) = delete;

  // Sends the message (its MIME form is mime) or leaves it in outbox; returns the
  // outbox file, or an empty path when it went to the relay. Throws SubmitError,
  // whose text says why (refused, relay silent, the job's time used up).
  std::filesystem::path submit(const OutgoingMessage& message, const std::string& mime,
                               const std::filesystem::path& outbox);
  // submit in two steps: begin sends the envelope (MAIL FROM, RCPT TO, DATA) while
  // the caller composes the text, which Delivery::send then hands over. Errors of the
  // message or the session are send's, in submit's order, so begin throws nothing
  // but bad_alloc. One delivery at a time per session.
  Delivery begin(const OutgoingMessage& message, const std::filesystem::path& outbox);
  // The store user's mailbox (selfMailbox), read once: a job's messages share it.
  const Mailbox& self();

 private:
  struct Connection;
  struct Transaction;
  class Sender;
  void transfer(Transaction& transaction);

  std::optional<SubmitSettings> m_settings;
  std::optional<Mailbox> m_self;
  std::optional<std::chrono::steady_clock::time_point> m_deadline;
  std::unique_ptr<Connection> m_connection;
  HeldFolder m_outbox;               // held while the session leaves its messages there
  std::unique_ptr<Sender> m_sender;  // last: joined before the connection goes
};

// A message whose envelope may be on its way: stage hands over its text, send lets
// it end and returns the relay's verdict; dropped unsent, its transaction is
// abandoned before the text ends (the relay receives nothing to deliver and the
// connection is closed).
class SubmitSession::Delivery {
 public:
  Delivery(Delivery&& other) noexcept;
  Delivery& operator=(Delivery&&) = delete;
  ~Delivery();

  // Hands over the text (its MIME form, kept alive by the caller until send or the
  // end of the delivery): it goes out, but its end waits for send.
  void stage(const std::string& mime);
  // Ends the staged text and returns the relay's verdict, as SubmitSession::submit.
  // Once per delivery.
  std::filesystem::path send();
  // stage, then send.
  std::filesystem::path send(const std::string& mime);

 private:
  friend class SubmitSession;
  Delivery(SubmitSession& session, std::filesystem::path outbox);

  SubmitSession* m_session;
  std::filesystem::path m_outbox;
  std::exception_ptr m_error;                  // found before anything was sent
  const std::string* m_text = nullptr;         // staged
  std::unique_ptr<Transaction> m_transaction;  // on the sender thread
};

// One message in a session of its own.
std::filesystem::path submitMessage(const OutgoingMessage& message, const std::string& mime,
                                    const std::filesystem::path& outbox);

}  // namespace qdx::mail
