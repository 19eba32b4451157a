#include "platform/mail/submission.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/com/guid.h"
#include "platform/http/curl_library.h"
#include "platform/mail/message_store.h"
#include "platform/registry/registry.h"

namespace qdx::mail {

namespace {

std::string angle(const std::u16string& address) {
  return "<" + utf16ToUtf8(address) + ">";
}

// An address that could change the SMTP dialogue (line breaks, angle brackets)
// is refused before anything is sent.
void checkAddress(const std::u16string& address) {
  for (char16_t c : address)
    if (c < 0x20 || c == u'<' || c == u'>' || c == 0x7F)
      throw SubmitError("The address \"" + utf16ToUtf8(address) + "\" cannot be used.");
}

std::chrono::seconds secondsSetting(const char* name, std::chrono::seconds fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (*end || errno || value <= 0 || value > 7 * 24 * 3600)
    throw SubmitError(std::string("The setting ") + name +
                      " must be a whole number of seconds (1 to 604800).");
  return std::chrono::seconds(value);
}

using Curl = std::unique_ptr<CURL, decltype(&libcurl::easy_cleanup)>;
using CurlList = std::unique_ptr<curl_slist, decltype(&libcurl::slist_free_all)>;

std::string jobTimeUsedUp(const SubmitSettings& settings) {
  return "The time allowed for sending this job's messages (" +
         std::to_string(settings.jobTimeout.count()) + " s) is used up; the message was not sent.";
}

// The relay's host and port as its address names them, without the scheme and
// without any credentials the address carries: fit for a message.
std::string relayHost(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
    url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
}

// Errors of a connection the relay has closed while it was idle.
bool droppedWhileIdle(CURLcode result) {
  return result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING ||
         result == CURLE_WEIRD_SERVER_REPLY;
}

}  // namespace

// The easy handle keeps its connection between transfers, so the messages of a
// session share it.
struct SubmitSession::Connection {
  Curl curl{libcurl::easy_init(), libcurl::easy_cleanup};
};

// One message's SMTP transaction, shared by the caller and the sender thread.
struct SubmitSession::Transaction {
  std::string from;
  CurlList recipients{nullptr, libcurl::slist_free_all};
  std::atomic<bool> abandoned{false};
  // Under the sender's lock.
  const std::string* text = nullptr;  // the caller's, until done
  bool ended = false;                 // the text may be ended ("." sent)
  bool done = false;
  std::exception_ptr error;
};

// The session's thread that runs its transactions, one at a time, each through its
// easy handle; its read callback waits for the text the caller is still composing,
// and then for the caller's word to end it.
class SubmitSession::Sender {
 public:
  explicit Sender(SubmitSession& session) : m_thread([this, &session] { run(session); }) {}
  ~Sender() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  void start(Transaction& t) {
    {
      std::lock_guard lock(m_mutex);
      m_current = &t;
    }
    m_wake.notify_all();
  }

  void stage(Transaction& t, const std::string& text) {
    {
      std::lock_guard lock(m_mutex);
      t.text = &text;
    }
    m_wake.notify_all();
  }

  // Lets the staged text end and waits for the relay's verdict.
  void finish(Transaction& t) {
    std::unique_lock lock(m_mutex);
    t.ended = true;
    m_wake.notify_all();
    m_wake.wait(lock, [&] { return t.done; });
  }

  void abandon(Transaction& t) {
    std::unique_lock lock(m_mutex);
    t.abandoned = true;
    m_wake.notify_all();
    m_wake.wait(lock, [&] { return t.done; });
  }

  // What the read and progress callbacks get.
  struct Upload {
    Sender* sender;
    Transaction* transaction;
    const std::string* data = nullptr;
    size_t at = 0;
  };

  static size_t read(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    Sender& sender = *upload->sender;
    Transaction& t = *upload->transaction;
    if (!upload->data) {
      std::unique_lock lock(sender.m_mutex);
      sender.m_wake.wait(lock, [&] { return t.text || t.abandoned; });
      // Stopping the transfer before the text's end leaves the message unfinished:
      // the relay drops it.
      if (t.abandoned) return CURL_READFUNC_ABORT;
      upload->data = t.text;
    }
    if (upload->at == upload->data->size()) {
      std::unique_lock lock(sender.m_mutex);
      sender.m_wake.wait(lock, [&] { return t.ended || t.abandoned; });
      return t.abandoned ? CURL_READFUNC_ABORT : 0;
    }
    const size_t n = std::min(size * count, upload->data->size() - upload->at);
    std::memcpy(buffer, upload->data->data() + upload->at, n);
    upload->at += n;
    return n;
  }

  // Ends an abandoned transaction before it goes further.
  static int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Upload*>(user)->transaction->abandoned ? 1 : 0;
  }

 private:
  void run(SubmitSession& session) {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_current || m_stop; });
      if (!m_current) return;
      Transaction& t = *m_current;
      lock.unlock();
      try {
        session.transfer(t);
      } catch (...) {
        t.error = std::current_exception();
      }
      lock.lock();
      t.done = true;
      m_current = nullptr;
      m_wake.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  Transaction* m_current = nullptr;
  bool m_stop = false;
  std::thread m_thread;  // last: it starts once the members above exist
};

SubmitSettings SubmitSettings::fromEnvironment() {
  SubmitSettings s;
  s.relay = smtpRelay();
  s.connectionTimeout = secondsSetting("QDX_SMTP_TIMEOUT", s.connectionTimeout);
  s.jobTimeout = secondsSetting("QDX_SMTP_JOB_TIMEOUT", s.jobTimeout);
  return s;
}

std::string smtpRelay() {
  const char* relay = std::getenv("QDX_SMTP_RELAY");
  return relay ? relay : "";
}

Mailbox selfMailbox() {
  if (const char* from = std::getenv("QDX_MAIL_FROM"); from && *from)
    return {u"", utf8ToUtf16(from)};
  RegKey profile;
  if (profile.open(HKEY_CURRENT_USER, kProfileKey) == ERROR_SUCCESS) {
    if (auto address = profile.readString(u"EmailAddress"); address && !address->empty())
      return {u"", *address};
  }
  std::string login = "user";
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) login = pw->pw_name;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !*host) std::strcpy(host, "localhost");
  return {u"", utf8ToUtf16(login + "@" + host)};
}

SubmitSession::SubmitSession() = default;

SubmitSession::SubmitSession(SubmitSettings settings) : m_settings(std::move(settings)) {}

SubmitSession::~SubmitSession() = default;

const Mailbox& SubmitSession::self() {
  if (!m_self) m_self = selfMailbox();
  return *m_self;
}

std::filesystem::path SubmitSession::submit(const OutgoingMessage& message, const std::string& mime,
                                            const std::filesystem::path& outbox) {
  return begin(message, outbox).send(mime);
}

SubmitSession::Delivery SubmitSession::begin(const OutgoingMessage& message,
                                             const std::filesystem::path& outbox) {
  Delivery delivery(*this, outbox);
  try {
    if (!m_settings) m_settings = SubmitSettings::fromEnvironment();
    const SubmitSettings& settings = *m_settings;
    if (settings.relay.empty()) return delivery;
    auto t = std::make_unique<Transaction>();
    const Mailbox& envelopeFrom = message.sender.address.empty() ? message.from : message.sender;
    checkAddress(envelopeFrom.address);
    t->from = angle(envelopeFrom.address);
    for (const std::u16string& r : message.envelopeRecipients()) {
      checkAddress(r);
      curl_slist* next = libcurl::slist_append(t->recipients.get(), angle(r).c_str());
      if (!next) throw std::bad_alloc();
      (void)t->recipients.release();  // next now owns the list
      t->recipients.reset(next);
    }
    const auto now = std::chrono::steady_clock::now();
    if (!m_deadline) m_deadline = now + settings.jobTimeout;
    if (now >= *m_deadline) throw SubmitError(jobTimeUsedUp(settings));
    if (!m_sender) m_sender = std::make_unique<Sender>(*this);
    m_sender->start(*t);
    delivery.m_transaction = std::move(t);
  } catch (...) {
    delivery.m_error = std::current_exception();
  }
  return delivery;
}

// On the sender thread: the transaction with the relay, the connection kept for the
// next one when it succeeds.
void SubmitSession::transfer(Transaction& t) {
  const SubmitSettings& settings = *m_settings;
  if (!m_connection) {
    m_connection = std::make_unique<Connection>();
    if (!m_connection->curl) {
      m_connection.reset();
      throw SubmitError("The mail relay could not be reached.");
    }
  }
  CURL* curl = m_connection->curl.get();
  const long perCommand = static_cast<long>(settings.connectionTimeout.count());
  Sender::Upload upload{m_sender.get(), &t};
  // The handle outlives this message: it must not keep pointers to its list or data.
  struct Forget {
    const std::unique_ptr<Connection>& connection;
    ~Forget() {
      if (!connection) return;  // closed after a failure
      libcurl::easy_setopt(connection->curl.get(), CURLOPT_MAIL_RCPT, nullptr);
      libcurl::easy_setopt(connection->curl.get(), CURLOPT_READDATA, nullptr);
      libcurl::easy_setopt(connection->curl.get(), CURLOPT_XFERINFODATA, nullptr);
    }
  } forget{m_connection};
  libcurl::easy_setopt(curl, CURLOPT_URL, settings.relay.c_str());
  libcurl::easy_setopt(curl, CURLOPT_MAIL_FROM, t.from.c_str());
  libcurl::easy_setopt(curl, CURLOPT_MAIL_RCPT, t.recipients.get());
  libcurl::easy_setopt(curl, CURLOPT_READFUNCTION, &Sender::read);
  libcurl::easy_setopt(curl, CURLOPT_READDATA, &upload);
  libcurl::easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Sender::progress);
  libcurl::easy_setopt(curl, CURLOPT_XFERINFODATA, &upload);
  libcurl::easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  libcurl::easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  libcurl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  libcurl::easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, perCommand);
  libcurl::easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, perCommand);
  // A relay that stops reading the message mid-way sends no reply to time out on.
  libcurl::easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  libcurl::easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, perCommand);

  CURLcode result = CURLE_OK;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *m_deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw SubmitError(jobTimeUsedUp(settings));
    upload.at = 0;
    libcurl::easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    libcurl::easy_setopt(curl, CURLOPT_FRESH_CONNECT, attempt > 0 ? 1L : 0L);
    result = libcurl::easy_perform(curl);
    if (result == CURLE_OK) return;
    if (t.abandoned) break;
    // A kept connection the relay closed since the last message (an idle limit, a
    // limit of messages per connection) is opened again, once, when nothing of this
    // message was accepted on it yet. A relay that answered with a refusal other than
    // its closing reply (421) has not dropped anything: asking again only repeats it.
    long connects = 0;
    curl_off_t sent = 0;
    long reply = 0;
    libcurl::easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    libcurl::easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sent);
    libcurl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    const bool closing = reply == 0 || reply == 421;
    if (!(connects == 0 && sent == 0 && closing && droppedWhileIdle(result))) break;
  }
  long code = 0;
  libcurl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  // The connection may be in any state now (an abandoned message stopped half-way):
  // the next message starts afresh.
  m_connection.reset();
  if (t.abandoned) return;  // the caller has the reason
  if (result == CURLE_OPERATION_TIMEDOUT) {
    if (std::chrono::steady_clock::now() >= *m_deadline) throw SubmitError(jobTimeUsedUp(settings));
    throw SubmitError("The mail relay " + relayHost(settings.relay) + " did not answer within " +
                      std::to_string(perCommand) + " s; the message was not sent.");
  }
  // The relay's whole address is not part of the text: it may carry credentials.
  throw SubmitError(std::string("The mail relay refused the message: ") +
                    libcurl::easy_strerror(result) +
                    (code ? " (reply " + std::to_string(code) + ")" : std::string()) + ".");
}

SubmitSession::Delivery::Delivery(SubmitSession& session, std::filesystem::path outbox)
    : m_session(&session), m_outbox(std::move(outbox)) {}

SubmitSession::Delivery::Delivery(Delivery&& other) noexcept = default;

SubmitSession::Delivery::~Delivery() {
  if (m_transaction) m_session->m_sender->abandon(*m_transaction);
}

void SubmitSession::Delivery::stage(const std::string& mime) {
  m_text = &mime;
  if (m_transaction) m_session->m_sender->stage(*m_transaction, mime);
}

std::filesystem::path SubmitSession::Delivery::send() {
  if (!m_text) throw std::logic_error("A message was sent before its text was staged.");
  if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
  if (!m_transaction) {
    AtomicFile file(m_session->m_outbox, m_outbox / (utf16ToUtf8(guidToString(newGuid())) + ".eml"),
                    FileAccess::OwnerOnly);
    file.write(*m_text);
    file.commit();
    return file.target();
  }
  const std::unique_ptr<Transaction> t = std::move(m_transaction);
  m_session->m_sender->finish(*t);
  if (t->error) std::rethrow_exception(t->error);
  return {};
}

std::filesystem::path SubmitSession::Delivery::send(const std::string& mime) {
  stage(mime);
  return send();
}

std::filesystem::path submitMessage(const OutgoingMessage& message, const std::string& mime,
                                    const std::filesystem::path& outbox) {
  return SubmitSession().submit(message, mime, outbox);
}

}  // namespace qdx::mail
