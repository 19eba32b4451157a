#include "platform/mail/mime_message.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/base/case_map.h"
#include "platform/base/unicode.h"

namespace qdx::mail {

namespace {

void initGMime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

struct GObjectUnref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

std::string utf8(const std::u16string& text) {
  return utf16ToUtf8(text);
}

void addMailboxes(GMimeMessage* message, GMimeAddressType type, const std::vector<Mailbox>& list) {
  for (const Mailbox& m : list)
    g_mime_message_add_mailbox(message, type, utf8(m.name).c_str(), utf8(m.address).c_str());
}

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The Latin-1 bytes of UTF-8 text whose characters all fit in Latin-1 (the case of
// most letters), or nothing.
std::optional<std::string> latin1From(const std::string& text) {
  std::string out(text.size(), '\0');
  char* to = out.data();
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if ((c != 0xC2 && c != 0xC3) || i + 1 == text.size()) return std::nullopt;
      const auto next = static_cast<unsigned char>(text[++i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      *to++ = static_cast<char>(((c & 0x03) << 6) | (next & 0x3F));
    } else {
      *to++ = static_cast<char>(c);
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return out;
}

// The longest line's length, a CR before its LF counted.
size_t longestLine(const std::string& text) {
  size_t longest = 0;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  return longest;
}

// A text part. Plain text goes in the narrowest charset that holds it (US-ASCII,
// Latin-1, else the one GMime picks). HTML always goes as UTF-8, the charset its
// page declares (see declaredUtf8): a reader that trusts the page and one that
// trusts the header then read the same letters, in any script.
GMimeObject* textPart(const char* subtype, const std::string& text) {
  const bool html = std::string_view(subtype) == "html";
  GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
  const bool ascii = isAscii(text);
  std::optional<std::string> latin1;  // the text's Latin-1 bytes, when it goes so
  const char* charset = nullptr;
  if (text.find('\0') == std::string::npos) {
    if (html || ascii)
      charset = html ? "utf-8" : "us-ascii";
    else if ((latin1 = latin1From(text)))
      charset = "iso-8859-1";
  }
  if (charset) {
    // What g_mime_text_part_set_text makes of ASCII and Latin-1 text, without its
    // character set scan and conversion, which cost more than the rest of the part.
    const std::string& bytes = latin1 ? *latin1 : text;
    g_mime_text_part_set_charset(part, charset);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part), wrapper.get());
    g_mime_part_set_content_encoding(
        GMIME_PART(part), ascii ? GMIME_CONTENT_ENCODING_7BIT : GMIME_CONTENT_ENCODING_8BIT);
    // ASCII needs no transfer encoding unless a line is too long for SMTP or
    // starts with "From "; only then is GMime's scan of the content worth its cost.
    if (ascii && text.find("From ") == std::string::npos && longestLine(text) <= 998) {
      g_mime_part_set_content_encoding(GMIME_PART(part), GMIME_CONTENT_ENCODING_DEFAULT);
      return GMIME_OBJECT(part);
    }
  } else {
    g_mime_text_part_set_text(part, text.c_str());
  }
  g_mime_part_set_content_encoding(
      GMIME_PART(part),
      g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
  return GMIME_OBJECT(part);
}

// The page with each charset its <meta> tags declare (<meta charset> and the
// charset of an http-equiv Content-Type) saying UTF-8, the charset it is sent in:
// the page was read into Unicode text, so an earlier declaration no longer holds.
std::string declaredUtf8(std::string html) {
  const auto caseless = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  const auto find = [&](std::string_view what, size_t from, size_t to) {
    const auto end = html.begin() + static_cast<std::ptrdiff_t>(to);
    const auto at = std::search(html.begin() + static_cast<std::ptrdiff_t>(from), end, what.begin(),
                                what.end(), caseless);
    return at == end ? std::string::npos : static_cast<size_t>(at - html.begin());
  };
  for (size_t at = 0; (at = find("<meta", at, html.size())) != std::string::npos;) {
    const size_t end = html.find('>', at);
    if (end == std::string::npos) break;
    size_t value = find("charset", at, end);
    if (value == std::string::npos) {
      at = end;
      continue;
    }
    value += 7;
    while (value < end && (html[value] == ' ' || html[value] == '\t')) ++value;
    if (value == end || html[value] != '=') {
      at = end;
      continue;
    }
    ++value;
    while (value < end && (html[value] == ' ' || html[value] == '\t')) ++value;
    // Quoted after "charset=" itself, or ended by the quote of the content it is part of.
    const bool quoted = value < end && (html[value] == '"' || html[value] == '\'');
    if (quoted) ++value;
    size_t stop = value;
    while (stop < end && std::string_view(" \t;\"'/").find(html[stop]) == std::string_view::npos)
      ++stop;
    const std::string_view declared(html.data() + value, stop - value);
    constexpr std::string_view kUtf8 = "utf-8";
    if (!SameText(declared, kUtf8)) html.replace(value, stop - value, kUtf8);
    at = value;
  }
  return html;
}

// A file name as a header parameter. GMime encodes a name with characters beyond
// ASCII (RFC 2231) but writes control characters raw, so a line break would end
// the header; such a name is encoded as subjects and display names are (RFC 2047).
std::string headerSafeName(const std::u16string& name) {
  const std::string text = utf8(name);
  const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
  if (std::none_of(text.begin(), text.end(), control)) return text;
  char* encoded = g_mime_utils_header_encode_text(nullptr, text.c_str(), "utf-8");
  std::string result = encoded;
  g_free(encoded);
  return result;
}

GMimeObject* filePart(const MimeAttachment& a) {
  std::string type = a.mimeType.empty() ? "application/octet-stream" : a.mimeType;
  const size_t slash = type.find('/');
  if (slash == std::string::npos) type = "application/octet-stream";
  const std::string major = type.substr(0, type.find('/'));
  const std::string minor = type.substr(type.find('/') + 1);
  GMimePart* part = g_mime_part_new_with_type(major.c_str(), minor.c_str());
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(
      reinterpret_cast<const char*>(a.data.data()), a.data.size()));
  GPtr<GMimeDataWrapper> wrapper(
      g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  g_mime_part_set_content(part, wrapper.get());
  g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
  g_mime_object_set_disposition(GMIME_OBJECT(part), a.contentId.empty() ? "attachment" : "inline");
  if (!a.fileName.empty()) g_mime_part_set_filename(part, headerSafeName(a.fileName).c_str());
  if (!a.contentId.empty()) g_mime_part_set_content_id(part, a.contentId.c_str());
  return GMIME_OBJECT(part);
}

GMimeObject* multipart(const char* subtype, std::initializer_list<GMimeObject*> parts) {
  GMimeMultipart* mp = g_mime_multipart_new_with_subtype(subtype);
  for (GMimeObject* p : parts) {
    g_mime_multipart_add(mp, p);
    g_object_unref(p);
  }
  return GMIME_OBJECT(mp);
}

}  // namespace

std::vector<std::u16string> OutgoingMessage::envelopeRecipients() const {
  std::vector<std::u16string> all;
  for (const auto* list : {&to, &cc, &bcc})
    for (const Mailbox& m : *list) all.push_back(m.address);
  return all;
}

std::string buildMime(const OutgoingMessage& m) {
  initGMime();
  GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
  GMimeObject* head = GMIME_OBJECT(message.get());
  addMailboxes(message.get(), GMIME_ADDRESS_TYPE_FROM, {m.from});
  if (!m.sender.address.empty()) addMailboxes(message.get(), GMIME_ADDRESS_TYPE_SENDER, {m.sender});
  addMailboxes(message.get(), GMIME_ADDRESS_TYPE_TO, m.to);
  addMailboxes(message.get(), GMIME_ADDRESS_TYPE_CC, m.cc);
  addMailboxes(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO, m.replyTo);
  g_mime_message_set_subject(message.get(), utf8(m.subject).c_str(), "utf-8");
  GDateTime* now = g_date_time_new_now_local();
  g_mime_message_set_date(message.get(), now);
  g_date_time_unref(now);
  char* id = g_mime_utils_generate_message_id("localhost");
  g_mime_message_set_message_id(message.get(), id);
  g_free(id);
  if (m.importance == 0 || m.importance == 2)
    g_mime_object_set_header(head, "Importance", m.importance == 2 ? "high" : "low", nullptr);
  static const char* const kSensitivity[] = {nullptr, "Personal", "Private",
                                             "Company-Confidential"};
  if (m.sensitivity > 0 && m.sensitivity <= 3)
    g_mime_object_set_header(head, "Sensitivity", kSensitivity[m.sensitivity], nullptr);
  if (m.readReceipt) {
    GPtr<InternetAddressList> list(internet_address_list_new());
    GPtr<InternetAddress> a(
        internet_address_mailbox_new(utf8(m.from.name).c_str(), utf8(m.from.address).c_str()));
    internet_address_list_add(list.get(), a.get());
    char* text = internet_address_list_to_string(list.get(), nullptr, TRUE);
    g_mime_object_set_header(head, "Disposition-Notification-To", text, nullptr);
    g_free(text);
  }

  std::vector<const MimeAttachment*> pictures, files;
  for (const MimeAttachment& a : m.attachments)
    (a.contentId.empty() ? files : pictures).push_back(&a);

  GMimeObject* body = nullptr;
  if (!m.htmlBody.empty()) {
    GMimeObject* html = textPart("html", declaredUtf8(m.htmlBody));
    if (!pictures.empty()) {
      GMimeMultipart* related = g_mime_multipart_new_with_subtype("related");
      g_mime_multipart_add(related, html);
      g_object_unref(html);
      for (const MimeAttachment* p : pictures) {
        GMimeObject* part = filePart(*p);
        g_mime_multipart_add(related, part);
        g_object_unref(part);
      }
      html = GMIME_OBJECT(related);
    }
    body = m.plainBody.empty()
               ? html
               : multipart("alternative", {textPart("plain", utf8(m.plainBody)), html});
  } else {
    body = textPart("plain", utf8(m.plainBody));
    files.insert(files.begin(), pictures.begin(), pictures.end());  // nothing shows them
  }
  if (!files.empty()) {
    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    g_mime_multipart_add(mixed, body);
    g_object_unref(body);
    for (const MimeAttachment* f : files) {
      GMimeObject* part = filePart(*f);
      g_mime_multipart_add(mixed, part);
      g_object_unref(part);
    }
    body = GMIME_OBJECT(mixed);
  }
  g_mime_message_set_mime_part(message.get(), body);
  g_object_unref(body);

  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  GMimeFormatOptions* options = g_mime_format_options_clone(nullptr);
  g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
  const ssize_t written = g_mime_object_write_to_stream(head, options, out.get());
  g_mime_format_options_free(options);
  if (written < 0) throw MimeError("The message could not be written as MIME.");
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

std::vector<Mailbox> replyToFromEntries(const std::vector<BYTE>& entries) {
  std::vector<Mailbox> result;
  auto u32 = [&](size_t at) -> uint32_t {
    if (at + 4 > entries.size()) return 0;
    return entries[at] | entries[at + 1] << 8 | entries[at + 2] << 16 |
           static_cast<uint32_t>(entries[at + 3]) << 24;
  };
  const uint32_t count = u32(0);
  size_t at = 8;
  for (uint32_t i = 0; i < count && at < entries.size(); ++i) {
    at = (at + 3) & ~size_t(3);
    const uint32_t size = u32(at);
    at += 4;
    if (size > entries.size() - std::min(at, entries.size())) break;
    const size_t end = at + size;
    std::vector<std::u16string> texts;
    std::u16string current;
    for (size_t k = at + 24; k + 1 < end; k += 2) {
      const char16_t c = static_cast<char16_t>(entries[k] | entries[k + 1] << 8);
      if (c == 0) {
        texts.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    at = end;
    if (texts.size() >= 3 && texts[1] == u"SMTP" && !texts[2].empty())
      result.push_back({texts[0], texts[2]});
  }
  return result;
}

OutgoingMessage outgoingFrom(const StoredMessage& stored, const Mailbox& self) {
  OutgoingMessage m;
  const PropMap& p = stored.props;
  const std::u16string onBehalf = textProp(p, PR_SENT_REPRESENTING_NAME);
  const std::u16string onBehalfAddress = textProp(p, PR_SENT_REPRESENTING_EMAIL_ADDRESS);
  m.from = self;
  if (!onBehalf.empty() || !onBehalfAddress.empty()) {
    m.from = {onBehalf, onBehalfAddress.empty() ? self.address : onBehalfAddress};
    if (m.from.address != self.address) m.sender = self;
  }
  for (const PropMap& r : stored.recipients) {
    const std::u16string address = textProp(r, PR_EMAIL_ADDRESS);
    const std::u16string name = textProp(r, PR_DISPLAY_NAME);
    if (address.empty())
      throw MimeError("The recipient \"" + utf16ToUtf8(name) + "\" has no e-mail address.");
    const Mailbox box{name == address ? std::u16string() : name, address};
    switch (longProp(r, PR_RECIPIENT_TYPE, MAPI_TO)) {
      case MAPI_CC:
        m.cc.push_back(box);
        break;
      case MAPI_BCC:
        m.bcc.push_back(box);
        break;
      default:
        m.to.push_back(box);
    }
  }
  if (m.to.empty() && m.cc.empty() && m.bcc.empty())
    throw MimeError("The message has no recipients.");
  m.replyTo = replyToFromEntries(binaryProp(p, PR_REPLY_RECIPIENT_ENTRIES));
  m.subject = textProp(p, PR_SUBJECT);
  m.plainBody = textProp(p, PR_BODY);
  m.htmlBody = utf16ToUtf8(htmlFromPropBytes(binaryProp(p, PR_HTML)));
  m.importance = longProp(p, PR_IMPORTANCE, 1);
  m.sensitivity = longProp(p, PR_SENSITIVITY, 0);
  m.readReceipt = boolProp(p, PR_READ_RECEIPT_REQUESTED);
  for (const PropMap& a : stored.attachments) {
    MimeAttachment part;
    part.fileName = textProp(a, PR_ATTACH_LONG_FILENAME);
    if (part.fileName.empty()) part.fileName = textProp(a, PR_ATTACH_FILENAME);
    part.mimeType = utf16ToUtf8(textProp(a, PR_ATTACH_MIME_TAG));
    part.contentId = utf16ToUtf8(textProp(a, PR_ATTACH_CONTENT_ID));
    part.data = binaryProp(a, PR_ATTACH_DATA_BIN);
    m.attachments.push_back(std::move(part));
  }
  return m;
}

}  // namespace qdx::mail
