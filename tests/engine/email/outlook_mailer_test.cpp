// The Outlook transport driven as the e-mail step drives it, one mailer for several
// messages, against the Outlook stand-in and an SMTP sink: what reaches the relay,
// what a message left for the user carries, and the transport's refusals.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <optional>

#include "engine/email/mailer.h"
#include "engine/email/outlook_mapi.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/mail/mail_props.h"
#include "platform/mail/message_store.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "shared/mapi_profiles.h"
#include "shared/path_mgr.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::mail {
namespace {

WideString u16(const std::filesystem::path& p) {
  return utf8ToUtf16(p.string());
}

class OutlookMailer : public ::testing::Test {
 protected:
  void SetUp() override {
    // MAPI is loaded once a process, where the mail stand-in's provider is then
    // registered or not: each case runs in a process where it is.
    if (qdx::test::ranInFreshProcess()) return;
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxmail.so", &out), 0) << out;
    mailer.emplace();
    mailer->Logon();
    qdx::test::writeFile(dir / "letter.html",
                         "<html><body><p>Dear Anna</p><img src=\"logo.png\"></body></html>");
    qdx::test::writeFile(dir / "logo.png", "PNG!");
    qdx::test::writeFile(dir / "prices.pdf", "%PDF prices");
  }
  void TearDown() override {
    if (qdx::test::ranInFreshProcess()) return;
    if (mailer) mailer->Logoff();
  }
  // The per-message values the e-mail step sets.
  void address(const char16_t* name, const char16_t* to) {
    mailer->ToName = name;
    mailer->ToAddress = to;
    mailer->Subject = u"Offer";
  }

  ComApartment apartment;
  std::filesystem::path dir = qdx::test::makeTempDir("job");
  mail::test::SmtpSink sink;
  qdx::test::ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  qdx::test::ScopedEnv from{"QDX_MAIL_FROM", "merge@example.com"};
  std::optional<TClientOutlookMailer> mailer;
};

// Registered where Outlook is installed, the engine library is listed among Outlook's
// MAPI applications.
TEST(EngineRegistration, ListsTheLibraryAmongOutlooksMapiApplications) {
  std::string out;
  ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxmail.so", &out), 0) << out;
  ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "QDXMMEngineW.so", &out), 0) << out;
  RegKey key;
  ASSERT_EQ(
      key.open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem\\MSMapiApps"),
      ERROR_SUCCESS);
  EXPECT_EQ(key.readString(u"QDXMMEngineW.so"),
            std::optional<std::u16string>(u"Microsoft Outlook"));
}

TEST_F(OutlookMailer, MessagesReachTheRelayAndNoSenderCarriesOverToTheNext) {
  if (qdx::test::ranInFreshProcess()) return;
  address(u"Anna Berg", u"anna@example.com");
  mailer->SetSender(u"The Boss", u"Me <me@example.com>");
  TMailer::SetCopies(u"Carl <carl@example.com>", mailer->CC, mailer->CCText);
  TMailer::SetCopies(u"audit@example.com", mailer->BCC, mailer->BCCText);
  mailer->ReplyTo.Parse(u"Desk <desk@example.com>");
  mailer->Importance = eiHigh;
  TEmailAttachment& a = mailer->Attachments.Add();
  a.FileName = u16(dir / "prices.pdf");
  a.Description = u"Price list: 2024";
  mailer->DocumentFileName = u16(dir / "letter.html");
  mailer->UserID = u"U-1";
  const auto copies = pathFromWide(GetMailMergeAttachmentsTempFolder(u"U-1"));
  mailer->Send();
  EXPECT_TRUE(std::filesystem::is_empty(copies));
  ASSERT_FALSE(mailer->BodyText.empty());  // the plain text read back from the HTML message
  EXPECT_EQ(mailer->BodyText[0], u"Dear Anna");

  address(u"", u"ben@example.com");
  mailer->SetSender(u"", u"Me <me@example.com>");
  TMailer::SetCopies(u"", mailer->CC, mailer->CCText);
  TMailer::SetCopies(u"", mailer->BCC, mailer->BCCText);
  mailer->ReplyTo.Clear();
  mailer->Attachments.Clear();
  qdx::test::writeFile(dir / "plain.txt", std::string("\xFF\xFE"
                                                      "H\0i\0 \0\x01\x04",
                                                      10));
  mailer->DocumentFileName = u16(dir / "plain.txt");
  mailer->Send();

  const auto got = sink.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].recipients, (std::vector<std::string>{"<anna@example.com>", "<carl@example.com>",
                                                         "<audit@example.com>"}));
  const std::string first = mail::test::pythonView(got[0].data);
  EXPECT_NE(first.find("FROM The Boss <merge@example.com>\n"), std::string::npos) << first;
  EXPECT_NE(first.find("TO Anna Berg <anna@example.com>\n"), std::string::npos) << first;
  EXPECT_NE(first.find("CC Carl <carl@example.com>\n"), std::string::npos) << first;
  EXPECT_NE(first.find("REPLYTO Desk <desk@example.com>\n"), std::string::npos) << first;
  EXPECT_NE(first.find("HEADER Importance: high"), std::string::npos) << first;
  EXPECT_NE(first.find("|logo.png|<img1>|inline|len 4|"), std::string::npos) << first;
  EXPECT_NE(first.find("|Price list_ 2024.pdf||attachment|len 11|"), std::string::npos) << first;
  EXPECT_TRUE(mailer->TemporaryCopies.empty());

  const std::string second = mail::test::pythonView(got[1].data);
  EXPECT_NE(second.find("FROM merge@example.com\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("The Boss"), std::string::npos) << second;
  EXPECT_NE(second.find("TO ben@example.com\n"), std::string::npos) << second;
  EXPECT_NE(second.find("|Hi \u0401"), std::string::npos) << second;
}

// A sender on whose behalf the message goes is looked up in the address book: found,
// the message carries that entry's address; a name the book does not hold keeps the
// profile's own address.
TEST_F(OutlookMailer, ASenderInTheAddressBookSendsWithHisAddress) {
  if (qdx::test::ranInFreshProcess()) return;
  MessageStore::open()->setAddressEntries(
      {{u"The Boss", u"SMTP", u"boss@example.com", {}}, {u"Other", u"SMTP", u"o@example.com", {}}});
  for (const char16_t* sender : {u"The Boss", u"Nobody Known"}) {
    address(u"Anna", u"anna@example.com");
    mailer->SetSender(sender, u"Me <me@example.com>");
    mailer->DocumentFileName = u16(dir / "letter.html");
    mailer->Send();
  }
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 2u);
  const std::string found = mail::test::pythonView(got[0].data);
  EXPECT_NE(found.find("FROM The Boss <boss@example.com>\n"), std::string::npos) << found;
  const std::string unknown = mail::test::pythonView(got[1].data);
  EXPECT_NE(unknown.find("FROM Nobody Known <merge@example.com>\n"), std::string::npos) << unknown;
}

// Two jobs of one user may send at the same time, each with its own file under the
// same description: every message copies into a folder of its own, so each carries
// its own file under the name the description gives, and another job's copy of that
// name is neither replaced nor removed.
TEST_F(OutlookMailer, SameNamedAttachmentsOfTwoMessagesKeepTheirOwnFiles) {
  if (qdx::test::ranInFreshProcess()) return;
  const auto copies = pathFromWide(GetMailMergeAttachmentsTempFolder(u"U-1"));
  std::filesystem::create_directories(copies);
  const std::string otherJobs = "%PDF another job's prices";
  qdx::test::writeFile(copies / "Prices.pdf", otherJobs);
  const std::vector<std::string> contents{"%PDF first", "%PDF the second message"};
  for (size_t i = 0; i < contents.size(); ++i) {
    const auto own = dir / ("prices" + std::to_string(i) + ".pdf");
    qdx::test::writeFile(own, contents[i]);
    address(u"Anna", u"anna@example.com");
    mailer->UserID = u"U-1";
    mailer->Attachments.Clear();
    TEmailAttachment& a = mailer->Attachments.Add();
    a.FileName = u16(own);
    a.Description = u"Prices";
    mailer->DocumentFileName = u16(dir / "letter.html");
    mailer->Send();
    EXPECT_TRUE(mailer->TemporaryCopies.empty());
  }
  const auto got = sink.received();
  ASSERT_EQ(got.size(), contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    const std::string view = mail::test::pythonView(got[i].data);
    const std::string part = "|Prices.pdf||attachment|len " + std::to_string(contents[i].size()) +
                             "|" + mail::test::md5Hex(contents[i]);
    EXPECT_NE(view.find(part), std::string::npos) << view;
  }
  // Only the other job's file is left, as it was.
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(copies))
    left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<std::filesystem::path>{copies / "Prices.pdf"});
  EXPECT_EQ(qdx::test::readFile(copies / "Prices.pdf"), otherJobs);
}

TEST_F(OutlookMailer, MessageLeftForTheUserIsSavedWithItsNamedPropertiesAndShown) {
  if (qdx::test::ranInFreshProcess()) return;
  address(u"Anna", u"anna@example.com");
  mailer->DisplayOnly = true;
  mailer->AccountID = u"ACC-1";
  mailer->UserID = u"U-7";
  mailer->EntityID = u"C-3";
  mailer->EntityMainTable = u"CONTACT";
  mailer->DocumentFileName = u16(dir / "letter.html");
  mailer->Send();
  EXPECT_TRUE(sink.received().empty());
  ASSERT_FALSE(mailer->EntryID.empty());
  ASSERT_FALSE(mailer->StoreID.empty());
  // This program has no QApplication: no inspector opens, and the user is told where
  // the message waits.
  prompt_script::clear();
  mailer->DisplayMailItem();
  const auto prompts = prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].caption, u"Information");
  EXPECT_NE(prompts[0].text.find(u"Drafts folder"), std::u16string::npos);

  LateBound outlook(createInstanceByName(u"Outlook.Application").query<IDispatch>());
  LateBound item =
      outlook.object(u"GetNamespace", {Variant(u"MAPI")})
          .object(u"GetItemFromID", {Variant(mailer->EntryID), Variant(mailer->StoreID)});
  const Variant object = item.get(u"MAPIOBJECT");
  ComPtr<IMessage> message;
  ASSERT_EQ(object.punkVal->QueryInterface(IMessage::iid, message.putVoid()), S_OK);
  for (const auto& [name, value] : mailer->MailMergeProperties()) {
    GUID set = PS_PUBLIC_STRINGS;
    MAPINAMEID id{&set, MNID_STRING, {}};
    WideString text = name;
    id.Kind.lpwstrName = text.data();
    MAPINAMEID* ids[] = {&id};
    SPropTagArray* tags = nullptr;
    ASSERT_EQ(message->GetIDsFromNames(1, ids, 0, &tags), S_OK) << utf16ToUtf8(name);
    SPropTagArray one{1, {propTag(PT_STRING8, propId(tags->aulPropTag[0]))}};
    FreeMapiBuffer(tags);
    ULONG count = 0;
    SPropValue* v = nullptr;
    ASSERT_EQ(message->GetProps(&one, 0, &count, &v), S_OK) << utf16ToUtf8(name);
    EXPECT_EQ(utf8ToUtf16(v->Value.lpszA), value);
    FreeMapiBuffer(v);
  }
}

// A sent message's copy in Sent Items is written once, by its submission, and carries
// what the mailer set before it: the body, the reply-to and the folder to file it in.
TEST_F(OutlookMailer, ASentMessageIsFiledOnceWithWhatItCarries) {
  if (qdx::test::ranInFreshProcess()) return;
  const auto root = platformPath(PlatformDir::Data, "mail", CreateFolder::IfMissing);
  const auto sent = root / "folders" / "Sent Items";
  // The copies the tests before this one filed in this program's store go first.
  for (const auto& entry : std::filesystem::directory_iterator(sent))
    std::filesystem::remove(entry.path());
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, sent.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  address(u"Anna Berg", u"anna@example.com");
  mailer->ReplyTo.Parse(u"Desk <desk@example.com>");
  mailer->SaveCopy = true;
  mailer->DocumentFileName = u16(dir / "letter.html");
  mailer->Send();

  // Each write of a message file ends in its name: the rename of an atomic write, or
  // the close of a direct one.
  int writes = 0;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len && std::string_view(event->name).ends_with(".msg")) ++writes;
      p += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_EQ(writes, 1);
  ASSERT_EQ(sink.received().size(), 1u);
  LateBound outlook(createInstanceByName(u"Outlook.Application").query<IDispatch>());
  const LateBound items = outlook.object(u"GetNamespace", {Variant(u"MAPI")})
                              .object(u"GetDefaultFolder", {Variant(5)})  // Sent Items
                              .object(u"Items");
  ASSERT_EQ(items.get(u"Count").toInt32(), 1);
  const LateBound item = items.object(u"Item", {Variant(1)});
  EXPECT_EQ(item.get(u"Subject").toString(), u"Offer");
  EXPECT_NE(item.get(u"Body").toString().find(u"Dear Anna"), std::u16string::npos);
  const Variant object = item.get(u"MAPIOBJECT");
  ComPtr<IMessage> message;
  ASSERT_EQ(object.punkVal->QueryInterface(IMessage::iid, message.putVoid()), S_OK);
  auto prop = [&](ULONG tag, auto check) {
    SPropTagArray one{1, {tag}};
    ULONG count = 0;
    SPropValue* value = nullptr;
    ASSERT_EQ(message->GetProps(&one, 0, &count, &value), S_OK) << std::hex << tag;
    check(*value);
    FreeMapiBuffer(value);
  };
  prop(PR_REPLY_RECIPIENT_NAMES,
       [](const SPropValue& v) { EXPECT_EQ(std::u16string(v.Value.lpszW), u"Desk"); });
  prop(PR_SENTMAIL_ENTRYID, [](const SPropValue& v) { EXPECT_GT(v.Value.bin.cb, 0u); });
}

TEST_F(OutlookMailer, BodyFilesAndUndeliverableCopiesAreRefused) {
  if (qdx::test::ranInFreshProcess()) return;
  address(u"Anna", u"anna@example.com");
  mailer->DocumentFileName = u16(dir / "missing.html");
  try {
    mailer->Send();
    ADD_FAILURE();
  } catch (const EClientOutlookMailerError& e) {
    EXPECT_EQ(e.WideMessage(),
              u"The document \"" + u16(dir / "missing.html") + u"\" could not be found.");
  }
  qdx::test::writeFile(dir / "letter.doc", "x");
  mailer->DocumentFileName = u16(dir / "letter.doc");
  try {
    mailer->Send();
    ADD_FAILURE();
  } catch (const EClientOutlookMailerError& e) {
    EXPECT_EQ(e.WideMessage(), u"The file type .DOC was unexpected.");
  }
  // A CC line without an address is addressed by name only, which cannot be delivered.
  TMailer::SetCopies(u"Carl Only", mailer->CC, mailer->CCText);
  mailer->DocumentFileName = u16(dir / "letter.html");
  try {
    mailer->Send();
    ADD_FAILURE();
  } catch (const EClientOutlookMailerError& e) {
    EXPECT_EQ(e.WideMessage(),
              u"Unable to send message. The recipient \"Carl Only\" has no e-mail address.");
  }
  ASSERT_EQ(mailer->Recipients.Count(), 2u);
  EXPECT_EQ(mailer->Recipients[1].Identifier(), u"|Carl Only|2");
  EXPECT_TRUE(sink.received().empty());
}

// A relay that takes the connection and then says nothing is reported as such, with
// the relay it waited for, not as a refusal.
TEST_F(OutlookMailer, ASilentRelayIsReportedAsTimedOut) {
  if (qdx::test::ranInFreshProcess()) return;
  mail::test::SmtpSink silent(mail::test::SmtpSinkBehaviour{.stallAfter = 0});
  qdx::test::ScopedEnv silentRelay{"QDX_SMTP_RELAY", silent.url().c_str()};
  qdx::test::ScopedEnv timeout{"QDX_SMTP_TIMEOUT", "1"};
  address(u"Anna", u"anna@example.com");
  mailer->DocumentFileName = u16(dir / "letter.html");
  try {
    mailer->Send();
    ADD_FAILURE();
  } catch (const EClientOutlookMailerError& e) {
    // "smtp://" is not part of the relay's name.
    EXPECT_EQ(e.WideMessage(), u"Unable to send message. The mail relay " +
                                   utf8ToUtf16(silent.url().substr(7)) +
                                   u" did not answer within 1 s; the message was not sent.");
  }
}

TEST_F(OutlookMailer, ProfilesListTheStandInsDefaultProfile) {
  if (qdx::test::ranInFreshProcess()) return;
  TMAPIProfiles profiles;
  EXPECT_EQ(profiles.Names, std::vector<std::string>{"Outlook"});
  EXPECT_EQ(profiles.DefaultIndex(), 0);
  EXPECT_EQ(profiles.GetName(0), "Outlook");
}

}  // namespace
}  // namespace qdx::mail
