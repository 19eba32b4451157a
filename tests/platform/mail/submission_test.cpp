// One job's delivery to a relay: its messages share one connection, opened again
// when the relay drops it, and a relay that stops answering costs each message at
// most the connection's time-out and the job at most its own, each message failing
// with the reason. The envelope goes out while the text is composed: a message
// whose text is never handed over reaches no one.
#include "platform/mail/submission.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/test_support.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::mail {
namespace {

using test::SmtpSink;
using test::SmtpSinkBehaviour;

OutgoingMessage numbered(int n) {
  OutgoingMessage m;
  m.from = {u"", u"merge@example.com"};
  m.to = {{u"", u"r" + std::u16string(1, static_cast<char16_t>(u'0' + n)) + u"@example.com"}};
  m.subject = u"Message";
  m.plainBody = u"Text";
  return m;
}

TEST(SubmitSession, MessagesShareOneConnectionThatIsOpenedAgainWhenTheRelayDropsIt) {
  struct Case {
    int closeAfter;
    int connections;
  };
  for (const Case c : {Case{0, 1}, Case{2, 3}, Case{1, 5}}) {
    SmtpSink sink(SmtpSinkBehaviour{.closeAfter = c.closeAfter});
    qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
    SubmitSession session;
    const auto outbox = qdx::test::makeTempDir("outbox");
    for (int n = 0; n < 5; ++n) {
      const OutgoingMessage m = numbered(n);
      EXPECT_NO_THROW(session.submit(m, buildMime(m), outbox)) << "close after " << c.closeAfter;
    }
    const auto got = sink.received();
    ASSERT_EQ(got.size(), 5u) << "close after " << c.closeAfter;
    for (int n = 0; n < 5; ++n)
      EXPECT_EQ(got[n].recipients,
                std::vector<std::string>{"<r" + std::to_string(n) + "@example.com>"});
    EXPECT_EQ(sink.connections(), c.connections) << "close after " << c.closeAfter;
  }
}

TEST(SubmitSession, StalledRelayFailsEachMessageWithinTheConnectionAndJobTimeOuts) {
  // It takes the first message, then answers nothing, on that connection or another.
  SmtpSink sink(SmtpSinkBehaviour{.stallAfter = 1});
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  qdx::test::ScopedEnv timeout("QDX_SMTP_TIMEOUT", "1");
  qdx::test::ScopedEnv jobTimeout("QDX_SMTP_JOB_TIMEOUT", "5");
  SubmitSession session;
  const auto outbox = qdx::test::makeTempDir("outbox");
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> reasons;
  for (int n = 0; n < 8; ++n) {
    const OutgoingMessage m = numbered(n);
    try {
      session.submit(m, buildMime(m), outbox);
      reasons.push_back("sent");
    } catch (const SubmitError& e) {
      reasons.push_back(e.what());
    }
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(sink.received().size(), 1u);
  ASSERT_EQ(reasons.size(), 8u);
  EXPECT_EQ(reasons[0], "sent");
  // Each message while the job has time left costs one connection time-out...
  const std::string silent = "The mail relay " + sink.url().substr(7) +
                             " did not answer within 1 s; the message was not sent.";
  EXPECT_EQ(reasons[1], silent) << ::testing::PrintToString(reasons);
  // ...and once the job's time is up, the rest fail at once.
  EXPECT_EQ(reasons[7],
            "The time allowed for sending this job's messages (5 s) is used up; the message was "
            "not sent.");
  // Five seconds for the job, with room for a loaded machine; unbounded, each
  // message would wait minutes.
  EXPECT_LT(seconds, 12) << ::testing::PrintToString(reasons);
}

// Waits until the sink has seen that many RCPT commands: the envelope is out.
void awaitRecipients(const SmtpSink& sink, int count) {
  ASSERT_TRUE(qdx::test::waitUntil([&] { return sink.recipientCommands() >= count; }));
}

TEST(SubmitSession, AMessageDroppedBeforeItIsSentDeliversNothing) {
  // As when composing the text, or filing the copy after the text went out, fails: in
  // the envelope, with DATA on its way (a transfer merely taken out of libcurl's hands
  // there is ended with the "." as if its text were whole: the relay would deliver an
  // empty message), once the relay waits for the text, and with the text out.
  enum class Stage { Envelope, DataSent, DataAccepted, TextStaged };
  for (const Stage stage :
       {Stage::Envelope, Stage::DataSent, Stage::DataAccepted, Stage::TextStaged}) {
    const int at = static_cast<int>(stage);
    SmtpSink sink(SmtpSinkBehaviour{
        .dataReplyDelay = std::chrono::milliseconds(stage == Stage::DataSent ? 300 : 0)});
    qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
    SubmitSession session;
    const auto outbox = qdx::test::makeTempDir("outbox");
    {
      const OutgoingMessage m = numbered(1);
      const std::string text = buildMime(m);
      SubmitSession::Delivery dropped = session.begin(m, outbox);
      awaitRecipients(sink, 1);
      if (stage != Stage::Envelope) {
        ASSERT_TRUE(qdx::test::waitUntil([&] { return sink.dataCommands() == 1; }));
      }
      if (stage >= Stage::DataAccepted)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the go-ahead is in
      if (stage == Stage::TextStaged) {
        dropped.stage(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the text is out
      }
    }
    const OutgoingMessage next = numbered(2);
    EXPECT_NO_THROW(session.submit(next, buildMime(next), outbox)) << "stage " << at;
    const auto got = sink.received();
    ASSERT_EQ(got.size(), 1u) << "stage " << at;
    EXPECT_EQ(got[0].recipients, std::vector<std::string>{"<r2@example.com>"});
    // The half-sent transaction's connection is not reused.
    EXPECT_EQ(sink.connections(), 2) << "stage " << at;
    EXPECT_TRUE(std::filesystem::is_empty(outbox));
  }
}

TEST(SubmitSession, ARecipientRefusedWhileTheTextIsComposedFailsThatMessageOnly) {
  SmtpSink sink(SmtpSinkBehaviour{.refuseRecipient = "<r2@example.com>"});
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  SubmitSession session;
  const auto outbox = qdx::test::makeTempDir("outbox");
  std::vector<std::string> outcomes;
  for (int n = 1; n <= 3; ++n) {
    const OutgoingMessage m = numbered(n);
    SubmitSession::Delivery delivery = session.begin(m, outbox);
    // The refusal comes before the text is ready.
    if (n == 2) awaitRecipients(sink, 2);
    try {
      delivery.send(buildMime(m));
      outcomes.push_back("sent");
    } catch (const SubmitError& e) {
      outcomes.push_back(e.what());
    }
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{
                          "sent",
                          "The mail relay refused the message: Failed sending data to the peer "
                          "(reply 550).",
                          "sent"}));
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].recipients, std::vector<std::string>{"<r1@example.com>"});
  EXPECT_EQ(got[1].recipients, std::vector<std::string>{"<r3@example.com>"});
  // A refusal is the relay's answer, not a dropped connection: it is not asked again.
  EXPECT_EQ(sink.recipientCommands(), 3);
}

TEST(SubmitSession, TimeOutSettingsMustBeWholeSeconds) {
  SmtpSink sink;
  qdx::test::ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
  for (const char* bad : {"abc", "0", "-5", "2.5", "99999999999"}) {
    qdx::test::ScopedEnv timeout("QDX_SMTP_TIMEOUT", bad);
    const OutgoingMessage m = numbered(1);
    try {
      submitMessage(m, buildMime(m), qdx::test::makeTempDir("outbox"));
      ADD_FAILURE() << bad << " was taken";
    } catch (const SubmitError& e) {
      EXPECT_NE(std::string(e.what()).find("QDX_SMTP_TIMEOUT"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(sink.received().empty());
}

}  // namespace
}  // namespace qdx::mail
