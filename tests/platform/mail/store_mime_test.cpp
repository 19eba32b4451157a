// The message store, MIME building and delivery, below the automation servers: what
// is stored comes back whole, files stay owner-only, a damaged file is an error,
// and a built message reaches an SMTP sink and reads back in python3's email
// package with its bodies, inline pictures and attachments.
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/base/unicode.h"
#include "platform/mail/mapi.h"
#include "platform/mail/message_store.h"
#include "platform/mail/mime_message.h"
#include "platform/mail/submission.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::mail {
namespace {

using test::md5Hex;
using test::pythonView;
using test::SmtpSink;

std::vector<BYTE> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(MessageStore, KeepsEveryValueRecipientAndAttachmentAcrossReopening) {
  const auto root = qdx::test::makeTempDir("store");
  std::vector<BYTE> entryId;
  const std::u16string awkward = u"line\r\nbreak <&> \x01 \xD800 end";
  ULONG named = 0;
  {
    MessageStore store(root);
    named = *store.namedPropId(PS_PUBLIC_STRINGS, u"Quendrel_IsMailMergedMessage", true);
    StoredMessage m;
    m.folder = u"Drafts";
    setProp(m.props, PR_SUBJECT, awkward);
    setProp(m.props, PR_IMPORTANCE, int32_t(-7));
    setProp(m.props, PR_DELETE_AFTER_SUBMIT, true);
    setProp(m.props, PR_HTML, std::vector<BYTE>{0, 1, 0xFF});
    setProp(m.props, propTag(PT_STRING8, named), std::u16string(u"True"));
    PropMap r;
    setProp(r, PR_EMAIL_ADDRESS, std::u16string(u"a@example.com"));
    m.recipients.push_back(r);
    PropMap a;
    setProp(a, PR_ATTACH_DATA_BIN, std::vector<BYTE>(70000, 0x5A));
    m.attachments.push_back(a);
    store.save(m);
    entryId = m.entryId;
  }
  MessageStore again(root);
  EXPECT_EQ(again.namedPropId(PS_PUBLIC_STRINGS, u"Quendrel_IsMailMergedMessage", false), named);
  EXPECT_EQ(again.namedPropId(PS_PUBLIC_STRINGS, u"Other", false), std::nullopt);
  const auto m = again.load(entryId);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->folder, u"Drafts");
  EXPECT_EQ(textProp(m->props, PR_SUBJECT), awkward);
  EXPECT_EQ(longProp(m->props, PR_IMPORTANCE), -7);
  EXPECT_TRUE(boolProp(m->props, PR_DELETE_AFTER_SUBMIT));
  EXPECT_EQ(binaryProp(m->props, PR_HTML), (std::vector<BYTE>{0, 1, 0xFF}));
  EXPECT_EQ(findProp(m->props, propTag(PT_STRING8, named))->type, PT_STRING8);
  ASSERT_EQ(m->recipients.size(), 1u);
  EXPECT_EQ(textProp(m->recipients[0], PR_EMAIL_ADDRESS), u"a@example.com");
  ASSERT_EQ(m->attachments.size(), 1u);
  EXPECT_EQ(binaryProp(m->attachments[0], PR_ATTACH_DATA_BIN).size(), 70000u);

  EXPECT_EQ(modeOf(root / "folders" / "Drafts"), 0700u);
  EXPECT_EQ(modeOf(root / "names.xml"), 0600u);
  for (const auto& e : std::filesystem::directory_iterator(root / "folders" / "Drafts"))
    EXPECT_EQ(modeOf(e.path()), 0600u) << e.path();
}

TEST(MessageStore, DamagedMessageFileIsAnErrorNotAnEmptyMessage) {
  const auto root = qdx::test::makeTempDir("store");
  MessageStore store(root);
  StoredMessage m;
  m.folder = u"Inbox";
  setProp(m.props, PR_SUBJECT, std::u16string(u"x"));
  store.save(m);
  const auto file = root / "folders" / "Inbox" / (hexText(m.entryId) + ".msg");
  const std::string whole = qdx::test::readFile(file);
  // The last ones are what a power loss may leave of a copy filed in a group: in
  // place, its data not yet on disk.
  for (const std::string& damaged :
       {std::string("<message><props><p id=\"55\" type=\"31\">ZZ</p></props></message>"),
        std::string("<message><props><p id=\"23\" type=\"3\">0102</p></props></message>"),
        std::string("not xml at all <"), std::string(), whole.substr(0, whole.size() / 2),
        std::string(whole.size(), '\0')}) {
    qdx::test::writeFile(file, damaged);
    EXPECT_THROW(store.load(m.entryId), StoreError) << damaged;
  }
  StoredMessage elsewhere;
  elsewhere.folder = u"../escape";
  EXPECT_THROW(store.save(elsewhere), StoreError);
}

// A copy filed in a group is in place when moveAfter returns, before the group is
// flushed, so that a process killed then keeps it; a refused send leaves none.
TEST(MessageStore, GroupedCopyIsInPlaceOnReturnAndARefusedSendLeavesNone) {
  const auto root = qdx::test::makeTempDir("store");
  MessageStore store(root);
  StoredMessage m;
  m.folder = u"Outbox";
  setProp(m.props, PR_SUBJECT, std::u16string(u"Offer"));
  EXPECT_THROW(store.moveAfter(
                   m, u"Sent Items", [] { throw std::runtime_error("refused"); }, Filing::Grouped),
               std::runtime_error);
  EXPECT_TRUE(std::filesystem::is_empty(root / "folders" / "Sent Items"));
  EXPECT_TRUE(m.entryId.empty());

  store.moveAfter(
      m, u"Sent Items", [] {}, Filing::Grouped);
  const auto filed = MessageStore(root).messages(u"Sent Items");
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(textProp(filed[0]->props, PR_SUBJECT), u"Offer");
  EXPECT_EQ(filed[0]->entryId, m.entryId);
  EXPECT_NO_THROW(store.flushFiled());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "folders" / "Sent Items"),
                          std::filesystem::directory_iterator()),
            1);
}

OutgoingMessage sample() {
  OutgoingMessage m;
  m.from = {u"Zo\u00eb Sender", u"sender@example.com"};
  m.to = {{u"R\u00e9ne Recipient", u"rene@example.com"}};
  m.cc = {{u"", u"copy@example.com"}};
  m.bcc = {{u"", u"hidden@example.com"}};
  m.replyTo = {{u"Desk", u"desk@example.com"}};
  m.subject = u"Angebot f\u00fcr M\u00e4rz \u20ac";
  m.plainBody = u"Hello,\r\n.a line that starts with a point\r\nBye";
  m.htmlBody = "<html><body><p>Hello</p><img src=\"cid:img1\"><img src=\"cid:img2\"></body></html>";
  m.importance = 2;
  m.sensitivity = 3;
  m.readReceipt = true;
  m.attachments = {
      {u"a.png", "image/png", "img1", bytes(std::string("\x89PNG\r\n\x1a\n\0\1\2", 11))},
      {u"b.gif", "image/gif", "img2", bytes("GIF89a....")},
      {u"Bericht M\u00e4rz.pdf", "application/pdf", "", bytes(std::string(3000, '\0') + "end")},
  };
  return m;
}

TEST(MimeMessage, BodiesPicturesAndAttachmentsReadBackInPython) {
  const OutgoingMessage m = sample();
  const std::string view = pythonView(buildMime(m));
  EXPECT_NE(view.find("SUBJECT Angebot f\u00fcr M\u00e4rz \u20ac\n"), std::string::npos) << view;
  EXPECT_NE(view.find("FROM Zo\u00eb Sender <sender@example.com>\n"), std::string::npos) << view;
  EXPECT_NE(view.find("TO R\u00e9ne Recipient <rene@example.com>\n"), std::string::npos) << view;
  EXPECT_NE(view.find("CC copy@example.com\n"), std::string::npos) << view;
  EXPECT_NE(view.find("REPLYTO Desk <desk@example.com>\n"), std::string::npos) << view;
  EXPECT_EQ(view.find("hidden@example.com"), std::string::npos) << view;
  EXPECT_NE(view.find("HEADER Importance: high"), std::string::npos);
  EXPECT_NE(view.find("HEADER Sensitivity: Company-Confidential"), std::string::npos);
  EXPECT_NE(view.find("<sender@example.com>\nMULTIPART"), std::string::npos) << view;
  // The structure: mixed( alternative( plain, related( html, pictures ) ), attachment ).
  const std::string expected =
      "MULTIPART multipart/mixed\n"
      "MULTIPART multipart/alternative\n"
      "PART text/plain||||len 43|Hello,\\n.a line that starts with a point\\nBye\n"
      "MULTIPART multipart/related\n"
      "PART text/html||||len 78|<html><body><p>Hello</p><img src=\"cid:img1\"><img "
      "src=\"cid:img2\"></body></html>\n"
      "PART image/png|a.png|<img1>|inline|len 11|" +
      md5Hex(std::string("\x89PNG\r\n\x1a\n\0\1\2", 11)) +
      "\n"
      "PART image/gif|b.gif|<img2>|inline|len 10|" +
      md5Hex("GIF89a....") +
      "\n"
      "PART application/pdf|Bericht M\u00e4rz.pdf||attachment|len 3003|" +
      md5Hex(std::string(3000, '\0') + "end") + "\n";
  EXPECT_NE(view.find(expected), std::string::npos) << view;
}

TEST(MimeMessage, PlainOnlyMessageIsOneTextPart) {
  OutgoingMessage m;
  m.from = {u"", u"a@example.com"};
  m.to = {{u"", u"b@example.com"}};
  m.plainBody = u"Only text";
  const std::string view = pythonView(buildMime(m));
  EXPECT_NE(view.find("PART text/plain||||len 10|Only text\\n\n"), std::string::npos) << view;
  EXPECT_EQ(view.find("MULTIPART"), std::string::npos) << view;
}

// A text body is the part GMime's own text setter makes: character set, transfer
// encoding and content, for plain ASCII, long lines, "From " lines and non-ASCII.
TEST(MimeMessage, TextBodyIsThePartGMimeMakesOfTheText) {
  const std::u16string longLine(1200, u'x');
  for (const std::u16string& text : std::vector<std::u16string>{
           u"Only text", std::u16string(998, u'y') + u"\r\n", std::u16string(999, u'y'),
           u"Dear\r\n\r\n\tKind regards\r\n", longLine, u"From here\r\nFrom there",
           u"Gr\u00FC\u00DFe", u"Dear J\u00FCrgen, thank you for your order.",
           u"\u00E0\u00E9\u00EE\u00F5\u00FC\u00FF", u"Price: 10 \u20AC", u"\u00C0 \u0100"}) {
    OutgoingMessage m;
    m.from = {u"", u"a@example.com"};
    m.to = {{u"", u"b@example.com"}};
    m.plainBody = text;
    const std::string mime = buildMime(m);

    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(part, utf16ToUtf8(text).c_str());
    g_mime_part_set_content_encoding(
        GMIME_PART(part),
        g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    GMimeFormatOptions* options = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    char* expected = g_mime_object_to_string(GMIME_OBJECT(part), options);
    const std::string reference = expected;
    g_free(expected);
    g_mime_format_options_free(options);
    g_object_unref(part);
    EXPECT_NE(mime.find("\r\n" + reference), std::string::npos) << utf16ToUtf8(text) << "\n---\n"
                                                                << mime << "\n---\n"
                                                                << reference;
  }
}

// An HTML body goes as UTF-8 and its page says so: a declaration of another charset
// it was read with no longer holds once the page is Unicode text.
TEST(MimeMessage, AnHtmlBodyAndItsPageDeclareUtf8) {
  struct Case {
    std::string page, sent;
  };
  const std::string text =
      "<p>Zo\xC3\xAB \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0 \xE7\x8E\x8B</p>";
  const Case cases[] = {
      {"<html><head><meta charset=\"utf-8\"></head><body>" + text + "</body></html>",
       "<html><head><meta charset=\"utf-8\"></head><body>" + text + "</body></html>"},
      {"<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">"
       "</head><body>" +
           text + "</body></html>",
       "<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">"
       "</head><body>" +
           text + "</body></html>"},
      {"<html><head><meta charset='windows-1252'/></head><body>" + text + "</body></html>",
       "<html><head><meta charset='utf-8'/></head><body>" + text + "</body></html>"},
      {"<html><body>" + text + "<p>meta charset=x is text</p></body></html>",
       "<html><body>" + text + "<p>meta charset=x is text</p></body></html>"},
      {"<html><body><p>ASCII only</p></body></html>",
       "<html><body><p>ASCII only</p></body></html>"},
      // Letters Latin-1 holds go as UTF-8 too, as the page says.
      {"<html><head><meta charset=\"utf-8\"></head><body><p>Zo\xC3\xAB</p></body></html>",
       "<html><head><meta charset=\"utf-8\"></head><body><p>Zo\xC3\xAB</p></body></html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    OutgoingMessage m;
    m.from = {u"", u"a@example.com"};
    m.to = {{u"", u"b@example.com"}};
    m.htmlBody = c.page;
    const std::string mime = buildMime(m);
    EXPECT_NE(mime.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << mime;
    const std::string view = pythonView(mime);
    EXPECT_NE(view.find("|" + c.sent), std::string::npos) << view;
  }
}

// A line break in an attachment's name (a template attachment can be named
// anything) must not end the part's header and start a header of its own.
TEST(MimeMessage, LineBreaksInAnAttachmentNameStayInsideItsHeader) {
  OutgoingMessage m;
  m.from = {u"", u"a@example.com"};
  m.to = {{u"", u"b@example.com"}};
  m.plainBody = u"See attached";
  const std::u16string hostile = u"offer\r\nX-Injected: yes\r\n\r\nbody.pdf";
  m.attachments = {{hostile, "application/pdf", "", bytes("%PDF")}};
  const std::string mime = buildMime(m);
  EXPECT_EQ(mime.find("\r\nX-Injected"), std::string::npos) << mime;
  const std::string view = pythonView(mime);
  EXPECT_NE(view.find("PART application/pdf|" + utf16ToUtf8(hostile) + "||attachment|len 4|" +
                      md5Hex("%PDF") + "\n"),
            std::string::npos)
      << view;
}

TEST(Submission, RelayGetsEnvelopeWithBlindCopiesAndTheMessage) {
  SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  const OutgoingMessage m = sample();
  const std::string mime = buildMime(m);
  EXPECT_TRUE(submitMessage(m, mime, qdx::test::makeTempDir("outbox")).empty());
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from, "<sender@example.com>");
  EXPECT_EQ(got[0].recipients, (std::vector<std::string>{"<rene@example.com>", "<copy@example.com>",
                                                         "<hidden@example.com>"}));
  EXPECT_EQ(pythonView(got[0].data), pythonView(mime));
}

TEST(Submission, WithoutRelayTheMessageStaysInTheOutboxOwnerOnly) {
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", nullptr);
  const auto outbox = qdx::test::makeTempDir("outbox");
  const OutgoingMessage m = sample();
  const auto file = submitMessage(m, buildMime(m), outbox);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.parent_path(), outbox);
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_NE(pythonView(qdx::test::readFile(file)).find("SUBJECT Angebot"), std::string::npos);
}

TEST(Submission, FailuresAreErrorsAndNeverShowTheRelayCredentials) {
  const OutgoingMessage m = sample();
  const std::string mime = buildMime(m);
  const auto outbox = qdx::test::makeTempDir("outbox");
  {
    SmtpSink refusing(/*refuseRecipients=*/true);
    qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", refusing.url().c_str());
    EXPECT_THROW(submitMessage(m, mime, outbox), SubmitError);
  }
  {
    // Nothing listens on port 1.
    qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", "smtp://someone:s3cr3t@127.0.0.1:1");
    try {
      submitMessage(m, mime, outbox);
      ADD_FAILURE() << "no error";
    } catch (const SubmitError& e) {
      EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos) << e.what();
    }
  }
  {
    SmtpSink sink;
    qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
    OutgoingMessage injected = m;
    injected.bcc = {{u"", u"x@example.com>\r\nRCPT TO:<victim@example.com"}};
    EXPECT_THROW(submitMessage(injected, mime, outbox), SubmitError);
    EXPECT_TRUE(sink.received().empty());
  }
  EXPECT_TRUE(std::filesystem::is_empty(outbox));
}

TEST(OutgoingFrom, RecipientsSenderAndReplyToComeFromTheStoredProperties) {
  StoredMessage s;
  setProp(s.props, PR_SUBJECT, std::u16string(u"S"));
  setProp(s.props, PR_SENT_REPRESENTING_NAME, std::u16string(u"Boss"));
  // A reply-to list with one entry: count, size, then the entry id.
  std::vector<BYTE> id(24, 0);
  for (char16_t c : std::u16string(u"Desk\0SMTP\0desk@example.com\0", 27)) {
    id.push_back(static_cast<BYTE>(c));
    id.push_back(0);
  }
  std::vector<BYTE> list = {
      1, 0, 0, 0, static_cast<BYTE>(id.size() + 4), 0, 0, 0, static_cast<BYTE>(id.size()), 0, 0, 0};
  list.insert(list.end(), id.begin(), id.end());
  setProp(s.props, PR_REPLY_RECIPIENT_ENTRIES, list);
  for (auto [type, address] : {std::pair{MAPI_TO, u"to@example.com"},
                               {MAPI_CC, u"cc@example.com"},
                               {MAPI_BCC, u"bcc@example.com"}}) {
    PropMap r;
    setProp(r, PR_RECIPIENT_TYPE, int32_t(type));
    setProp(r, PR_EMAIL_ADDRESS, std::u16string(address));
    setProp(r, PR_DISPLAY_NAME, std::u16string(address));
    s.recipients.push_back(r);
  }
  const OutgoingMessage m = outgoingFrom(s, {u"", u"me@example.com"});
  EXPECT_EQ(m.from.name, u"Boss");
  EXPECT_EQ(m.from.address, u"me@example.com");
  ASSERT_EQ(m.replyTo.size(), 1u);
  EXPECT_EQ(m.replyTo[0].address, u"desk@example.com");
  EXPECT_EQ(m.envelopeRecipients(), (std::vector<std::u16string>{
                                        u"to@example.com", u"cc@example.com", u"bcc@example.com"}));

  PropMap nameOnly;
  setProp(nameOnly, PR_DISPLAY_NAME, std::u16string(u"Just A Name"));
  s.recipients.push_back(nameOnly);
  EXPECT_THROW(outgoingFrom(s, {u"", u"me@example.com"}), MimeError);
  s.recipients.clear();
  EXPECT_THROW(outgoingFrom(s, {u"", u"me@example.com"}), MimeError);
}

}  // namespace
}  // namespace qdx::mail
