// The CDO transport against the CDO stand-in and an SMTP sink: the body file's
// text goes to the recipient, a session is reused or opened for one message, and
// every failure is raised, so no unsent message counts as sent.
#include <gtest/gtest.h>

#include "engine/email/cdo_session.h"
#include "engine/email/mailer.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "tests/common/test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx {
namespace {

class CdoMailer : public ::testing::Test {
 protected:
  void SetUp() override {
    // MAPI is loaded once a process, where the mail stand-in's provider is then
    // registered or not: each case runs in a process where it is.
    if (qdx::test::ranInFreshProcess()) return;
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxmail.so", &out), 0) << out;
    qdx::test::writeFile(dir / "body.txt", "Dear Anna,\r\nyour offer.");
  }
  void TearDown() override {
    if (qdx::test::ranInFreshProcess()) return;
    if (CDOLoggedOn()) CDOLogoff();
  }
  ComApartment apartment;
  std::filesystem::path dir = qdx::test::makeTempDir("job");
  mail::test::SmtpSink sink;
  qdx::test::ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
};

TEST_F(CdoMailer, BodyTextGoesToTheRecipientThroughTheSession) {
  if (qdx::test::ranInFreshProcess()) return;
  TClientMapiMailer mailer;
  mailer.Logon();
  EXPECT_TRUE(CDOLoggedOn());
  EXPECT_FALSE(CDOLogon());  // already logged on: the session is reused
  mailer.ToName = u"Anna Berg";
  mailer.ToAddress = u" anna@example.com ";
  mailer.Subject = u"Offer";
  mailer.CCText = u"ignored@example.com";
  mailer.DocumentFileName = utf8ToUtf16((dir / "body.txt").string());
  mailer.Send();
  mailer.Logoff();
  EXPECT_FALSE(CDOLoggedOn());
  ASSERT_EQ(sink.received().size(), 1u);
  EXPECT_EQ(sink.received()[0].recipients, std::vector<std::string>{"<anna@example.com>"});
  const std::string view = mail::test::pythonView(sink.received()[0].data);
  EXPECT_NE(view.find("SUBJECT Offer\n"), std::string::npos) << view;
  EXPECT_NE(view.find("|Dear Anna,\\nyour offer."), std::string::npos) << view;

  mailer.DocumentFileName = utf8ToUtf16((dir / "missing.txt").string());
  try {
    mailer.Send();
    ADD_FAILURE();
  } catch (const EClientMapiMailerError& e) {
    EXPECT_EQ(e.WideMessage(),
              u"The document \"" + mailer.DocumentFileName + u"\" could not be found.");
  }
}

TEST_F(CdoMailer, OneMessageWithoutSessionLogsOnAndOffAroundItself) {
  if (qdx::test::ranInFreshProcess()) return;
  CDOSendMessage(u"", u"ben@example.com", u"Solo", utf8ToUtf16((dir / "body.txt").string()), true);
  EXPECT_FALSE(CDOLoggedOn());
  ASSERT_EQ(sink.received().size(), 1u);
  const std::string view = mail::test::pythonView(sink.received()[0].data);
  EXPECT_NE(view.find("|body.txt||attachment|"), std::string::npos) << view;
}

TEST_F(CdoMailer, FailuresAreRaised) {
  if (qdx::test::ranInFreshProcess()) return;
  EXPECT_THROW(CDOLogon(u"Another profile"), EClientMapiMailerError);
  EXPECT_FALSE(CDOLoggedOn());
  EXPECT_THROW(CDOCreateMessage(u"", u"a@example.com", {}, u"x", u""), EClientMapiMailerError);

  mail::test::SmtpSink refusing(/*refuseRecipients=*/true);
  qdx::test::ScopedEnv refused("QDX_SMTP_RELAY", refusing.url().c_str());
  TClientMapiMailer mailer;
  mailer.Logon();
  mailer.ToAddress = u"anna@example.com";
  mailer.DocumentFileName = utf8ToUtf16((dir / "body.txt").string());
  EXPECT_THROW(mailer.Send(), EClientMapiMailerError);
  mailer.Logoff();
}

}  // namespace
}  // namespace qdx
