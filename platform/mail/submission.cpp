#include "platform/mail/submission.h"

#include <curl/curl.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/com/guid.h"

namespace qdx::mail {

namespace {

struct Upload {
  const std::string* data;
  size_t at = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, upload->data->size() - upload->at);
  std::memcpy(buffer, upload->data->data() + upload->at, n);
  upload->at += n;
  return n;
}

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

}  // namespace

std::string smtpRelay() {
  const char* relay = std::getenv("QDX_SMTP_RELAY");
  return relay ? relay : "";
}

Mailbox selfMailbox() {
  if (const char* from = std::getenv("QDX_MAIL_FROM"); from && *from)
    return {u"", utf8ToUtf16(from)};
  std::string login = "user";
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) login = pw->pw_name;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || !*host) std::strcpy(host, "localhost");
  return {u"", utf8ToUtf16(login + "@" + host)};
}

std::filesystem::path submitMessage(const OutgoingMessage& message, const std::string& mime,
                                    const std::filesystem::path& outbox) {
  const std::string relay = smtpRelay();
  if (relay.empty()) {
    const auto file = outbox / (utf16ToUtf8(guidToString(newGuid())) + ".eml");
    writeFileAtomically(file, mime, FileAccess::OwnerOnly);
    return file;
  }
  const Mailbox envelopeFrom = message.sender.address.empty() ? message.from : message.sender;
  checkAddress(envelopeFrom.address);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw SubmitError("The mail relay could not be reached.");
  // Owned from the first entry, so that a refused address later in the list frees it.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> owned(nullptr, curl_slist_free_all);
  for (const std::u16string& r : message.envelopeRecipients()) {
    checkAddress(r);
    curl_slist* next = curl_slist_append(owned.get(), angle(r).c_str());
    if (!next) throw std::bad_alloc();
    (void)owned.release();
    owned.reset(next);
  }
  curl_slist* const recipients = owned.get();
  Upload upload{&mime};
  curl_easy_setopt(curl.get(), CURLOPT_URL, relay.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, angle(envelopeFrom.address).c_str());
  curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(curl.get(), CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = curl_easy_perform(curl.get());
  if (result != CURLE_OK) {
    long code = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
    // The relay's address is not part of the text: it may carry credentials.
    throw SubmitError(std::string("The mail relay refused the message: ") +
                      curl_easy_strerror(result) +
                      (code ? " (reply " + std::to_string(code) + ")" : std::string()) + ".");
  }
  return {};
}

}  // namespace qdx::mail
