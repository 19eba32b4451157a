// E-mail drafts as page script makes them: the mail stand-in registered (Outlook and
// the MAPI provider), MultidimensionalArray made through the built QDXMMGUIW library,
// the contact read from the sample database; the drafts are read back from the
// stand-in's store and their compose windows worked offscreen.
#include "ui/frontend/scripting/email_drafts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <filesystem>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/base/code_page.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/mail/mail_props.h"
#include "platform/mail/message_store.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/mapi_loader.h"
#include "shared/transfer.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/smtp_sink.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/word_outlook_checks.h"
#include "ui/frontend/scripting/mapi_helper.h"

namespace qdx {
namespace {

using mail::binaryProp;
using mail::longProp;
using mail::textProp;

std::u16string folderName(mail::DefaultFolder folder) {
  return *mail::defaultFolderName(static_cast<int>(folder));
}
const std::u16string kSentItems = u"Sent Items";

struct Row {
  Variant first, last, address, type;
};

class EmailDrafts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_frontend_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
    prompt_script::force(true);
    prompt_script::clear();
    setDebugOutputHandler([this](std::u16string_view text) { debug.emplace_back(text); });
    // The message store is the process's: each case counts only the messages it made.
    std::error_code ignored;
    std::filesystem::remove_all(platformPath(PlatformDir::Data, "mail"), ignored);
    std::string out;
    ASSERT_EQ(test::registerServer(test::libDir() / "qdxmail.so", &out), 0) << out;
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("MailComposeWindow")) delete w;
    setDebugOutputHandler({});
    prompt_script::force(false);
  }

  // The provider is bound once a process, by the first case that mails: after an
  // earlier case of the program mailed before the stand-in was registered, a case that
  // needs it bound runs in a process of its own.
  static bool ranAlone() { return !IsMapiLoaded() && test::ranInFreshProcess(); }

  // Without a bound MAPI provider the drafts take the object model's route.
  static void unbindMapiProvider() {
    for (const char16_t* key :
         {u"SOFTWARE\\Clients\\Mail\\ExchangeMAPI", u"SOFTWARE\\Clients\\Mail\\Microsoft Outlook"})
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
  }

  static Variant table(const std::vector<Row>& rows, LONG columns = 4) {
    auto array = createInstance<guiw::IMultidimensionalArray>(guiw::CLSID_MultidimensionalArray);
    EXPECT_EQ(array->Resize(static_cast<LONG>(rows.size()), columns), S_OK);
    for (LONG r = 0; r < static_cast<LONG>(rows.size()); ++r) {
      const Variant* cells[] = {&rows[r].first, &rows[r].last, &rows[r].address, &rows[r].type};
      for (LONG c = 0; c < std::min<LONG>(columns, 4); ++c)
        EXPECT_EQ(array->SetValue(r, c, *cells[c]), S_OK);
    }
    return Variant(static_cast<IDispatch*>(array.get()));
  }

  static std::vector<std::shared_ptr<mail::StoredMessage>> messages(const std::u16string& folder) {
    return mail::MessageStore::open()->messages(folder);
  }

  // The one draft the call left in Sent Items.
  static std::shared_ptr<mail::StoredMessage> draft() {
    auto all = messages(kSentItems);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? std::make_shared<mail::StoredMessage>() : all.front();
  }

  static std::vector<std::u16string> recipients(const mail::StoredMessage& m) {
    std::vector<std::u16string> out;
    for (const auto& row : m.recipients)
      out.push_back(textProp(row, mail::PR_DISPLAY_NAME) + u"|" +
                    textProp(row, mail::PR_EMAIL_ADDRESS) + u"|" +
                    utf8ToUtf16(std::to_string(longProp(row, mail::PR_RECIPIENT_TYPE, -1))));
    return out;
  }

  static std::vector<std::u16string> boxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }

  static QWidget* composeWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("MailComposeWindow") && w->isVisible()) return w;
    return nullptr;
  }
  static QString field(QWidget* window, const char* name) {
    auto* edit = window->findChild<QLineEdit*>(QString::fromLatin1(name));
    return edit ? edit->text() : QStringLiteral("<missing>");
  }

  ComApartment apartment;
  std::vector<std::u16string> debug;
};

TEST(FormatRecipientName, NamesInEitherOrderThenTheAddress) {
  struct Case {
    const char16_t *first, *last, *address;
    LONG order;
    const char16_t* expected;
  } cases[] = {
      {u"Ann", u"Lee", u"ann@example.com", 0, u"Ann Lee <ann@example.com>"},
      {u"Ann", u"Lee", u"ann@example.com", 1, u"Lee, Ann <ann@example.com>"},
      {u"", u"", u"ann@example.com", 1, u"ann@example.com"},
      {u"", u"Lee", u"ann@example.com", 1, u"Lee <ann@example.com>"},
      {u"Ann", u"", u"", 0, u"Ann"},
      {u"", u"", u"", 0, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatRecipientName(c.first, c.last, c.address, c.order), c.expected)
        << utf16ToUtf8(c.expected);
}

TEST(MajorVersionOf, DigitsBeforeTheFirstStop) {
  EXPECT_EQ(MajorVersionOf(u"16.0.0.0"), 16);
  EXPECT_EQ(MajorVersionOf(u"9.0"), 9);
  EXPECT_EQ(MajorVersionOf(u"16"), -1);
  EXPECT_EQ(MajorVersionOf(u"x.1"), -1);
  EXPECT_EQ(MajorVersionOf(u""), -1);
}

// The MAPI route: recipients with one-off entry ids and their types, the subject, an
// HTML body with "<br>" line breaks and the HTML editor format, the folder to file
// the sent copy in; the draft opens in a compose window.
TEST_F(EmailDrafts, MapiRouteSavesTheDraftWithRecipientsSubjectAndBody) {
  if (ranAlone()) return;
  WriteEmailEx(table({{Variant(u"Ann"), Variant(u"Lee"), Variant(u"ann@example.com"), Variant(1)},
                      {Variant(u""), Variant(u""), Variant(u"cc@example.com"), Variant(2)},
                      {Variant(u"Bo"), Variant(), Variant(u"bo@example.com"), Variant(3)}}),
               u"Hello", u"  <html>Dear friend,\r\nline\rtwo\nthree</html>", 1);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{});
  const auto m = draft();
  ASSERT_EQ(recipients(*m),
            (std::vector<std::u16string>{u"Lee, Ann <ann@example.com>|ann@example.com|1",
                                         u"cc@example.com|cc@example.com|2",
                                         u"Bo <bo@example.com>|bo@example.com|3"}));
  EXPECT_FALSE(binaryProp(m->recipients[0], mail::PR_ENTRYID).empty());
  EXPECT_EQ(textProp(m->props, mail::PR_SUBJECT), u"Hello");
  EXPECT_EQ(mail::htmlFromPropBytes(binaryProp(m->props, mail::PR_HTML)),
            u"<html>Dear friend,<br>line<br>two<br>three</html>");
  EXPECT_EQ(longProp(m->props, mail::PR_MSG_EDITOR_FORMAT, 0), 2);
  EXPECT_EQ(longProp(m->props, mail::PR_INETMAIL_OVERRIDE_FORMAT, 0), 0x160000);
  EXPECT_EQ(binaryProp(m->props, mail::PR_SENTMAIL_ENTRYID),
            mail::MessageStore::open()->folderEntryId(kSentItems));

  QWidget* window = composeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(field(window, "To"), QStringLiteral("Lee, Ann <ann@example.com>"));
  EXPECT_EQ(field(window, "Cc"), QStringLiteral("cc@example.com"));
  EXPECT_EQ(field(window, "Subject"), QStringLiteral("Hello"));
}

TEST_F(EmailDrafts, OutlookRouteAddsDisplayTextsAndKeepsLineBreaks) {
  // The provider is loaded once a process, by the first case that mails.
  if (test::ranInFreshProcess()) return;
  unbindMapiProvider();
  WriteEmailEx(table({{Variant(u"Ann"), Variant(u"Lee"), Variant(u"ann@example.com"), Variant(2)}}),
               u"Hi", u" <HTML>a\r\nb</HTML>", 0);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{});
  QWidget* window = composeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(field(window, "Cc"), QStringLiteral("Ann Lee <ann@example.com>"));
  EXPECT_EQ(field(window, "To"), QString());
  // Closing keeps the draft, with the body as it was given.
  window->close();
  const auto m = draft();
  EXPECT_EQ(recipients(*m), std::vector<std::u16string>{u"Ann Lee|ann@example.com|2"});
  EXPECT_EQ(mail::htmlFromPropBytes(binaryProp(m->props, mail::PR_HTML)), u" <HTML>a\r\nb</HTML>");
  EXPECT_EQ(longProp(m->props, mail::PR_MSG_EDITOR_FORMAT, 0), 2);
}

TEST_F(EmailDrafts, APlainBodyIsTrimmedAndNoTableMeansNoRecipients) {
  if (ranAlone()) return;
  WriteEmailEx(Variant(), u"Plain", u"  Dear friend\r\n", 0);
  auto m = draft();
  EXPECT_TRUE(m->recipients.empty());
  EXPECT_EQ(textProp(m->props, mail::PR_BODY), u"Dear friend");
  EXPECT_EQ(mail::findProp(m->props, mail::PR_HTML), nullptr);
}

// Empty and null tables give drafts without recipients; anything else that is no
// four-column table ends in the unexpected-error box.
TEST_F(EmailDrafts, RecipientsParameterChecks) {
  if (ranAlone()) return;
  Variant null;
  null.vt = VT_NULL;
  WriteEmailEx(null, u"A", u"", 0);
  WriteEmailEx(Variant(), u"B", u"", 0);
  EXPECT_EQ(messages(kSentItems).size(), 2u);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{});

  const std::u16string prefix = u"There was an unexpected error in WriteEmailEx. ";
  LateBound outlook(createInstanceByName(u"Outlook.Application").query<IDispatch>());
  WriteEmailEx(table({{Variant(u"A"), Variant(u"B"), Variant(u"a@example.com"), Variant()}}, 3),
               u"", u"", 0);
  WriteEmailEx(Variant(u"a@example.com"), u"", u"", 0);
  WriteEmailEx(Variant(static_cast<IDispatch*>(outlook.dispatch())), u"", u"", 0);
  EXPECT_EQ(boxes(),
            (std::vector<std::u16string>{
                prefix + u"The recipients parameter has the wrong number of columns.",
                prefix + u"The recipients parameter type of OleStr is invalid. An instance of "
                         u"QDXMMGUIW.MultidimensionalArray was expected.",
                prefix + u"The recipients parameter type is IDispatch but it is invalid. An "
                         u"instance of QDXMMGUIW.MultidimensionalArray was expected."}));
  for (const Prompt& p : prompt_script::recorded()) {
    EXPECT_EQ(p.owner, nullptr);
    EXPECT_EQ(p.caption, u"Error");
    EXPECT_EQ(p.type, MB_OK | MB_ICONERROR | MB_TOPMOST);
  }
  EXPECT_EQ(messages(kSentItems).size(), 2u);
}

TEST_F(EmailDrafts, WithoutOutlookTheUnexpectedErrorBoxShows) {
  if (ranAlone()) return;
  test::removeClassRegistrations();
  WriteEmailEx(Variant(), u"", u"", 0);
  const auto texts = boxes();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with(u"There was an unexpected error in WriteEmailEx. "))
      << utf16ToUtf8(texts[0]);
}

TEST_F(EmailDrafts, TypeCellsOtherThanOneToThreeMakeToRecipients) {
  if (ranAlone()) return;
  WriteEmailEx(table({{Variant(u""), Variant(u""), Variant(u"a@example.com"), Variant(2)},
                      {Variant(u""), Variant(u""), Variant(u"b@example.com"), Variant(4)},
                      {Variant(u""), Variant(u""), Variant(u"c@example.com"), Variant(u"2")}}),
               u"", u"", 0);
  EXPECT_EQ(recipients(*draft()), (std::vector<std::u16string>{u"a@example.com|a@example.com|2",
                                                               u"b@example.com|b@example.com|1",
                                                               u"c@example.com|c@example.com|1"}));
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      u"The \"type\" column value of 4 is invalid. The exepcted value is either 1 "
                      u"(To:), 2 (CC:), or 3 (BCC:). Using the default."),
            debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      u"The \"type\" column value of OleStr is invalid. Exepcted an integer. "
                      u"Using the default."),
            debug.end());
}

TEST_F(EmailDrafts, OutlookVersionWithoutOutlookRunsNoProbe) {
  // The probe's outcome is kept for the process, once an earlier case ran it.
  if (test::ranInFreshProcess()) return;
  test::removeClassRegistrations();
  EXPECT_EQ(OutlookVersion(), -1);
  EXPECT_FALSE(OutlookIsAvailable());
  // Registered afterwards, the probe runs now: nothing was cached before.
  std::string out;
  ASSERT_EQ(test::registerServer(test::libDir() / "qdxmail.so", &out), 0) << out;
  EXPECT_EQ(OutlookVersion(), 16);
  EXPECT_TRUE(OutlookIsAvailable());
  EXPECT_TRUE(messages(folderName(mail::DefaultFolder::Drafts)).empty());
  // The outcome stays: another registration changes nothing.
  test::removeClassRegistrations();
  EXPECT_TRUE(OutlookIsAvailable());
  EXPECT_EQ(OutlookVersion(), 16);
}

// WriteEmail reads the person from the CRM database through the data manager.
class WriteEmailTest : public EmailDrafts {
 protected:
  void SetUp() override {
    EmailDrafts::SetUp();
    RegisterTransferClasses();
    const auto file = test::makeTempDir("crm") / "crm.db";
    crmdb::createSampleDatabase(file);
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(file));
    connection->Execute(
        u"INSERT INTO CONTACT (CONTACTID, FIRSTNAME, LASTNAME, EMAIL, SECONDARYEMAIL, EMAIL3) "
        u"VALUES ('CQDX9', 'J\u00f6rg', 'Lee', 'main@example.com', 'second@example.com', "
        u"'third@example.com')");
    connection->Execute(
        u"INSERT INTO CONTACT (CONTACTID, FIRSTNAME, LASTNAME, EMAIL) VALUES ('O''B', 'Quoted', "
        u"'Id', 'quoted@example.com')");
    connection->Execute(
        u"INSERT INTO LEAD (LEADID, FIRSTNAME, LASTNAME, EMAIL) VALUES ('LQDX9', 'Lea', 'Dee', "
        u"'lead@example.com')");
    dataMgr.SetTransportType(ttNative);
    dataMgr.SetConnectionStr(crmdb::connectionStringFor(file));
    dataMgr.SetUserID(utf8ToUtf16(crmdb::kSampleUserId));
  }

  std::u16string writeEmail(const char16_t* table, const char16_t* id,
                            const char16_t* field = u"") {
    prompt_script::clear();
    std::error_code ignored;
    std::filesystem::remove_all(mail::MessageStore::open()->folderPath(kSentItems), ignored);
    std::filesystem::create_directories(mail::MessageStore::open()->folderPath(kSentItems));
    WriteEmail(dataMgr, table, id, u"Subject", u"Body", 0, field);
    const auto texts = boxes();
    if (!texts.empty()) return texts.front();
    const auto all = messages(kSentItems);
    return all.size() == 1 ? recipients(*all.front()).at(0) : u"<no draft>";
  }

  TMMDataMgr dataMgr;
};

TEST_F(WriteEmailTest, ChecksItsArgumentsThenAddressesTheDraftFromTheRow) {
  if (ranAlone()) return;
  struct Case {
    const char16_t *table, *id, *field, *expected;
  } cases[] = {
      {u"  ", u"CQDX9", u"", u"The MainTable was not passed to the WriteEmail method."},
      {u"ACCOUNT", u"CQDX9", u"",
       u"The MainTable value passed to the WriteEmail method is invalid. Valid values are "
       u"CONTACT or LEAD."},
      {u"contact", u" ", u"", u"The EntityID was not passed to the WriteEmail method."},
      {u"contact", u"CQDX9", u"", u"J\u00f6rg Lee <main@example.com>|main@example.com|1"},
      {u" Contact ", u" CQDX9 ", u"email3",
       u"J\u00f6rg Lee <third@example.com>|third@example.com|1"},
      {u"CONTACT", u"CQDX9", u"SecondaryEmail",
       u"J\u00f6rg Lee <second@example.com>|second@example.com|1"},
      {u"CONTACT", u"CQDX9", u"FAX", u"J\u00f6rg Lee <main@example.com>|main@example.com|1"},
      {u"lead", u"LQDX9", u"", u"Lea Dee <lead@example.com>|lead@example.com|1"},
      {u"LEAD", u"CQDX9", u"", u"The e-mail information could not be located."},
      {u"CONTACT", u"O'B", u"", u"Quoted Id <quoted@example.com>|quoted@example.com|1"},
      {u"CONTACT", u"x' OR '1'='1", u"", u"The e-mail information could not be located."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(writeEmail(c.table, c.id, c.field), c.expected)
        << utf16ToUtf8(c.table) << " " << utf16ToUtf8(c.id) << " " << utf16ToUtf8(c.field);
}

// The compose window of the stand-in, on a draft in Drafts.
class ComposeWindow : public EmailDrafts {
 protected:
  void SetUp() override {
    EmailDrafts::SetUp();
    outlook.emplace(createInstanceByName(u"Outlook.Application").query<IDispatch>());
    LateBound ns = outlook->object(u"GetNamespace", {Variant(u"MAPI")});
    item.emplace(ns.object(u"GetDefaultFolder", {Variant(16)})
                     .object(u"Items")
                     .object(u"Add", {Variant(u"IPM.Note")}));
    LateBound list = item->object(u"Recipients");
    list.call(u"Add", {Variant(u"Ann Lee <ann@example.com>")});
    list.object(u"Add", {Variant(u"cc@example.com")}).put(u"Type", Variant(2));
    item->put(u"Subject", Variant(u"Draft"));
    item->put(u"Body", Variant(u"Dear friend"));
    item->call(u"Save");
    item->call(u"Display", {Variant(false)});
    window = composeWindow();
  }

  std::optional<LateBound> outlook, item;
  QWidget* window = nullptr;
};

TEST_F(ComposeWindow, ShowsTheDraftAndCountsAsARunningInspector) {
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(field(window, "To"), QStringLiteral("Ann Lee <ann@example.com>"));
  EXPECT_EQ(field(window, "Cc"), QStringLiteral("cc@example.com"));
  EXPECT_EQ(field(window, "Bcc"), QString());
  EXPECT_EQ(field(window, "Subject"), QStringLiteral("Draft"));
  EXPECT_FALSE(field(window, "From").isEmpty());
  EXPECT_EQ(window->findChild<QTextEdit*>(QStringLiteral("Body"))->toPlainText(),
            QStringLiteral("Dear friend"));
  EXPECT_EQ(outlook->object(u"Inspectors").get(u"Count").toInt32(), 1);
  EXPECT_TRUE(IsOutlookRunning());
  window->close();
  EXPECT_EQ(outlook->object(u"Inspectors").get(u"Count").toInt32(), 0);
  EXPECT_FALSE(IsOutlookRunning());
}

TEST_F(ComposeWindow, SendDeliversToTheRelayAndFilesTheMessageInSentItems) {
  ASSERT_NE(window, nullptr);
  mail::test::SmtpSink sink;
  test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  window->findChild<QLineEdit*>(QStringLiteral("Bcc"))
      ->setText(QStringLiteral("Bo <bo@example.com>"));
  window->findChild<QPushButton*>(QStringLiteral("Send"))->click();
  EXPECT_EQ(composeWindow(), nullptr);
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].recipients, (std::vector<std::string>{"<ann@example.com>", "<cc@example.com>",
                                                         "<bo@example.com>"}));
  EXPECT_NE(got[0].data.find("Subject: Draft"), std::string::npos);
  EXPECT_TRUE(messages(folderName(mail::DefaultFolder::Drafts)).empty());
  EXPECT_EQ(messages(kSentItems).size(), 1u);
}

TEST_F(ComposeWindow, CloseKeepsTheEditedDraft) {
  ASSERT_NE(window, nullptr);
  window->findChild<QLineEdit*>(QStringLiteral("Subject"))->setText(QStringLiteral("Changed"));
  window->findChild<QPushButton*>(QStringLiteral("Close"))->click();
  const auto drafts = messages(folderName(mail::DefaultFolder::Drafts));
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(textProp(drafts[0]->props, mail::PR_SUBJECT), u"Changed");
  EXPECT_EQ(drafts[0]->recipients.size(), 2u);
  EXPECT_TRUE(messages(kSentItems).empty());
}

}  // namespace
}  // namespace qdx
