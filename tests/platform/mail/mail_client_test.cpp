// The CRM mail client's stand-in as the engine's wrapper drives it: created by
// class id, called through IMailConnection's virtual table, its events received
// through the connection point that the event-source object offers.
#include <gtest/gtest.h>

#include <optional>

#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"
#include "platform/mail/mail_connection.h"
#include "platform/mail/message_store.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::mail {
namespace {

class MailClientStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxmail.so", &out), 0) << out;
    ASSERT_EQ(CoCreateInstance(CLSID_CoMailConnection, nullptr, CLSCTX_INPROC_SERVER,
                               IMailConnection::iid, connection.putVoid()),
              S_OK);
    ComPtr<IUnknown> source;
    ASSERT_EQ(connection->get_EventSource(source.put()), S_OK);
    ASSERT_EQ(advice.advise(source.get(), DIID_IMailConnectionEvents, events.get()), S_OK);
  }
  void field(LONG index, const char16_t* value) {
    ASSERT_EQ(connection->SetField(index, Variant(value)), S_OK);
  }

  ComApartment apartment;
  ComPtr<IMailConnection> connection;
  // Each event with its last argument as text.
  std::vector<std::pair<DISPID, std::u16string>> calls;
  ComPtr<EventSink> events =
      makeObject<EventSink>(DIID_IMailConnectionEvents, [this](const DispatchEvent& event) {
        calls.emplace_back(event.id, event.args.empty() ? u"" : event.args.back().toString());
        return S_OK;
      });
  EventConnection advice;  // last, so that it ends first
};

TEST_F(MailClientStandIn, ComposedFieldsAreSentWithCopiesAttachmentsAndPriority) {
  test::SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  const auto dir = qdx::test::makeTempDir("files");
  qdx::test::writeFile(dir / "a.txt", "first");
  qdx::test::writeFile(dir / "b.bin", std::string("\0\1\2", 3));
  // The wrapper's event sink loads the client's type library by id and version.
  ComPtr<ITypeLib> library;
  EXPECT_EQ(LoadRegTypeLib(LIBID_QDMailClient, 1, 0, 0, library.put()), S_OK);
  VARIANT_BOOL connected = VARIANT_FALSE;
  ASSERT_EQ(connection->get_Connected(&connected), S_OK);
  EXPECT_EQ(connected, VARIANT_TRUE);

  field(mfFrom, u"Sales <sales@example.com>");
  field(mfTo, u"Anna Berg <anna@example.com>");
  field(mfCC, u"c1@example.com; Carl <c2@example.com>");
  field(mfBCC, u"");
  field(mfSubject, u"Offer");
  field(mfBody, u"Dear Anna");
  field(mfAttachments,
        utf8ToUtf16((dir / "a.txt").string() + ";" + (dir / "b.bin").string()).c_str());
  field(mfReceipt, u"1");
  field(mfPriority, u"2");
  Variant back;
  ASSERT_EQ(connection->GetField(mfTo, &back), S_OK);
  EXPECT_EQ(back.toString(), u"Anna Berg <anna@example.com>");
  EXPECT_EQ(connection->SetField(10, Variant(u"x")), E_INVALIDARG);

  VARIANT_BOOL sent = VARIANT_FALSE;
  ASSERT_EQ(connection->Send(VARIANT_TRUE, &sent), S_OK);
  EXPECT_EQ(sent, VARIANT_TRUE);
  ASSERT_EQ(sink.received().size(), 1u);
  EXPECT_EQ(
      sink.received()[0].recipients,
      (std::vector<std::string>{"<anna@example.com>", "<c1@example.com>", "<c2@example.com>"}));
  const std::string view = test::pythonView(sink.received()[0].data);
  EXPECT_NE(view.find("FROM Sales <sales@example.com>\n"), std::string::npos) << view;
  EXPECT_NE(view.find("HEADER Importance: high"), std::string::npos) << view;
  EXPECT_NE(view.find("HEADER Disposition-Notification-To:"), std::string::npos) << view;
  EXPECT_NE(view.find("|a.txt||attachment|len 5|"), std::string::npos) << view;
  EXPECT_NE(view.find("|b.bin||attachment|len 3|"), std::string::npos) << view;
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, meMessageSent);
}

TEST_F(MailClientStandIn, FailedSendReportsASystemErrorEvent) {
  test::SmtpSink refusing(/*refuseRecipients=*/true);
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", refusing.url().c_str());
  field(mfTo, u"anna@example.com");
  VARIANT_BOOL sent = VARIANT_TRUE;
  ASSERT_EQ(connection->Send(VARIANT_FALSE, &sent), S_OK);
  EXPECT_EQ(sent, VARIANT_FALSE);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(DISPID(meError), std::u16string(u"0")));

  field(mfTo, u"no address at all");
  ASSERT_EQ(connection->Send(VARIANT_FALSE, &sent), S_OK);
  EXPECT_EQ(sent, VARIANT_FALSE);
}

TEST_F(MailClientStandIn, ComposeFilesTheMessageUnderDraftsAndTheWindowIsClosedAtOnce) {
  field(mfTo, u"anna@example.com");
  field(mfSubject, u"Draft");
  LONG id = 0;
  ASSERT_EQ(connection->Compose(VARIANT_TRUE, &id), S_OK);
  EXPECT_GT(id, 0);
  VARIANT_BOOL open = VARIANT_TRUE;
  ASSERT_EQ(connection->IsComposing(id, &open), S_OK);
  EXPECT_EQ(open, VARIANT_FALSE);
  const auto drafts = MessageStore::open()->messages(u"Drafts");
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(textProp(drafts[0]->props, PR_SUBJECT), u"Draft");
}

}  // namespace
}  // namespace qdx::mail
