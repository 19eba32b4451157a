// The CRM mail-client transport against the client's stand-in and an SMTP sink:
// the composed fields reach the relay, refusals are raised with the client's
// texts, and a component without connection never reaches the client.
#include <gtest/gtest.h>

#include "engine/email/mailer.h"
#include "engine/email/qd_mail_auto.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx {
namespace {

class QDMailer : public ::testing::Test {
 protected:
  void SetUp() override {
    // MAPI is loaded once a process, where the mail stand-in's provider is then
    // registered or not: each case runs in a process where it is.
    if (qdx::test::ranInFreshProcess()) return;
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxmail.so", &out), 0) << out;
    qdx::test::writeFile(dir / "body.txt",
                         "\xEF\xBB\xBF"
                         "Dear Anna, gr\xC3\xBC\xC3\x9F"
                         "e");
    qdx::test::writeFile(dir / "terms.pdf", "%PDF");
  }
  void fill(TClientQDMailer& mailer) {
    mailer.SetSender(u"Sales <sales@example.com>", u"");
    mailer.ToName = u"Anna";
    mailer.ToAddress = u"anna@example.com";
    mailer.Subject = u"Offer";
    TMailer::SetCopies(u"carl@example.com", mailer.CC, mailer.CCText);
    mailer.Importance = eiHigh;
    mailer.Attachments.Add().FileName = utf8ToUtf16((dir / "terms.pdf").string());
    mailer.DocumentFileName = utf8ToUtf16((dir / "body.txt").string());
  }
  ComApartment apartment;
  std::filesystem::path dir = qdx::test::makeTempDir("job");
};

TEST_F(QDMailer, ComposedFieldsReachTheRelay) {
  if (qdx::test::ranInFreshProcess()) return;
  mail::test::SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  TClientQDMailer mailer;
  mailer.Logon();
  fill(mailer);
  mailer.Send();
  mailer.Logoff();
  ASSERT_EQ(sink.received().size(), 1u);
  EXPECT_EQ(sink.received()[0].recipients,
            (std::vector<std::string>{"<anna@example.com>", "<carl@example.com>"}));
  const std::string view = mail::test::pythonView(sink.received()[0].data);
  EXPECT_NE(view.find("FROM Sales <sales@example.com>\n"), std::string::npos) << view;
  EXPECT_NE(view.find("HEADER Importance: high"), std::string::npos) << view;
  EXPECT_NE(view.find("|Dear Anna, gr\u00fc\u00dfe"), std::string::npos) << view;
  EXPECT_NE(view.find("|terms.pdf||attachment|len 4|"), std::string::npos) << view;
}

TEST_F(QDMailer, RefusedMessagesAndShownMessages) {
  if (qdx::test::ranInFreshProcess()) return;
  mail::test::SmtpSink refusing(/*refuseRecipients=*/true);
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", refusing.url().c_str());
  TClientQDMailer mailer;
  mailer.Logon();
  fill(mailer);
  try {
    mailer.Send();
    ADD_FAILURE();
  } catch (const EClientQDMailerError& e) {
    EXPECT_EQ(e.WideMessage(), u"Unable to send message to Anna <anna@example.com>.");
  }
  mailer.DisplayOnly = true;
  mailer.Send();  // left in Drafts for the user; the window is closed at once here
  EXPECT_TRUE(refusing.received().empty());
}

TEST_F(QDMailer, WithoutConnectionNothingReachesTheClient) {
  if (qdx::test::ranInFreshProcess()) return;
  TQDMailAuto client;
  EXPECT_FALSE(client.Connected());
  client.SetField(mail::mfTo, u"x@example.com");
  EXPECT_EQ(client.GetField(mail::mfTo), u"");
  EXPECT_FALSE(client.Send(true));
  EXPECT_EQ(client.Compose(true), 0);
  EXPECT_FALSE(client.IsComposing(1));
  EXPECT_TRUE(client.Disconnect());
  ASSERT_TRUE(client.Connect());
  EXPECT_TRUE(client.Connected());
  EXPECT_TRUE(client.Disconnect());
}

}  // namespace
}  // namespace qdx
