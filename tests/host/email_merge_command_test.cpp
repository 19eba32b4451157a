// qdxhost merge --to email end to end: the sample e-mail template merged for two
// contacts through the registered engine and the Outlook stand-in. With a relay each
// contact's message reaches an SMTP sink on 127.0.0.1 and gets its HISTORY row with
// the message in its notes; without one the messages are left in the outbox folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/test_support.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::test {
namespace {

namespace fs = std::filesystem;

class EmailMergeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string out;
    ASSERT_EQ(runProgram("qdxhost", "db init " + quoted(db) + " --contacts 5", &out), 0) << out;
    ASSERT_EQ(runProgram("qdxhost", "register", &out), 0) << out;
    // Two contacts with known addresses, one of them with a name beyond Latin-1.
    ASSERT_EQ(runCommand("sqlite3 " + quoted(db) +
                             " \"UPDATE CONTACT SET DONOTMAIL = 'F', DONOTEMAIL = 'F', "
                             "FIRSTNAME = CASE CONTACTID WHEN 'CQDX10000001' THEN 'Anna' "
                             "ELSE 'Jörg' END, EMAIL = CASE CONTACTID WHEN 'CQDX10000001' "
                             "THEN 'anna@example.com' ELSE 'joerg@example.com' END\"",
                         &out),
              0)
        << out;
  }
  int merge(const std::string& extra, std::string* out) {
    return runProgram("qdxhost",
                      "merge --db " + quoted(db) +
                          " --template 'Contact E-mail' --contacts "
                          "CQDX10000001,CQDX10000002 --to email --out " +
                          quoted(dir / "out") + extra,
                      out);
  }
  std::string query(const std::string& sql) {
    std::string rows;
    EXPECT_EQ(runCommand("sqlite3 -separator '|' " + quoted(db) + " \"" + sql + "\"", &rows), 0)
        << rows;
    return rows;
  }

  fs::path dir = makeTempDir("email-merge");
  fs::path db = dir / "crm.db";
};

TEST_F(EmailMergeCommandTest, EachContactsMessageReachesTheRelayAndIsRecordedInItsHistory) {
  mail::test::SmtpSink sink;
  ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  // Earlier cases' jobs may have kept files of theirs (a fax sent, a letter kept).
  const std::set<std::string> earlier = jobWorkingFiles();
  std::string out;
  ASSERT_EQ(merge(" --history", &out), 0) << out;
  EXPECT_NE(out.find("e-mail messages sent to the SMTP relay"), std::string::npos) << out;
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 2u);
  std::vector<std::string> views;
  for (const auto& mail : got) views.push_back(mail::test::pythonView(mail.data));
  for (const auto& [address, first] : std::vector<std::pair<std::string, std::string>>{
           {"anna@example.com", "Anna"}, {"joerg@example.com", "J\xC3\xB6rg"}}) {
    SCOPED_TRACE(address);
    bool found = false;
    for (std::size_t k = 0; k < got.size(); ++k) {
      if (got[k].recipients != std::vector<std::string>{"<" + address + ">"}) continue;
      found = true;
      EXPECT_NE(views[k].find("SUBJECT Contact E-mail\n"), std::string::npos) << views[k];
      EXPECT_NE(views[k].find("Dear " + first + ","), std::string::npos) << views[k];
      EXPECT_NE(views[k].find("This message confirms our meeting next week."), std::string::npos)
          << views[k];
    }
    EXPECT_TRUE(found);
  }
  // One history row per message, its notes holding the message as sent.
  const std::string rows = query(
      "SELECT CONTACTID, NOTES LIKE '%Subject : Contact E-mail%', NOTES LIKE '%Dear %' "
      "FROM HISTORY ORDER BY CONTACTID");
  EXPECT_EQ(rows, "CQDX10000001|1|1\nCQDX10000002|1|1\n");
  // The job's merged documents and body files went with it.
  EXPECT_EQ(jobWorkingFiles(), earlier);
  fs::remove_all(dir);
}

// A message merged from the dialog has the subject its E-mail page shows, which the
// template's own subject fills; a job from the command line keeps the template's name.
TEST_F(EmailMergeCommandTest, AMessageFromTheDialogHasTheTemplatesOwnSubject) {
  mail::test::SmtpSink sink;
  ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
  ScopedEnv prompts{"QDX_PROMPTS", "scripted"};
  std::string out;
  ASSERT_EQ(runProgram("qdxhost",
                       "gui mailmerge --email-system 2 --create-document EMAIL CQDX10000001 "
                       "CONTACT 'Contact:Contact E-mail' --press BTN_MERGE --db " +
                           quoted(db),
                       &out),
            0)
      << out;
  const auto got = sink.received();
  ASSERT_EQ(got.size(), 1u) << out;
  const std::string view = mail::test::pythonView(got[0].data);
  EXPECT_NE(view.find("SUBJECT Our meeting next week\n"), std::string::npos) << view;
  EXPECT_NE(view.find("Dear Anna,"), std::string::npos) << view;
  fs::remove_all(dir);
}

TEST_F(EmailMergeCommandTest, WithoutARelayTheMessagesStayInTheOutbox) {
  ScopedEnv relay{"QDX_SMTP_RELAY", ""};
  auto outboxFiles = [] {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(rootDir()))
      if (entry.path().extension() == ".eml" && entry.path().parent_path().filename() == "outbox")
        files.push_back(entry.path());
    return files;
  };
  const std::size_t before = outboxFiles().size();
  std::string out;
  ASSERT_EQ(merge("", &out), 0) << out;
  EXPECT_NE(out.find("left in the mail outbox folder"), std::string::npos) << out;
  const auto files = outboxFiles();
  ASSERT_EQ(files.size(), before + 2);
  std::string all;
  for (const fs::path& file : files) {
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    all += mail::test::pythonView(readFile(file));
  }
  EXPECT_NE(all.find("TO Anna"), std::string::npos) << all;
  EXPECT_NE(all.find("Dear Anna,"), std::string::npos) << all;
  fs::remove_all(dir);
}

// In debug mode the job's debug folder shows its count queries and whom it chose (the
// ids bound to the criteria's markers), and the trace names the steps that built them.
TEST_F(EmailMergeCommandTest, DebugModeListsTheCountQueriesAndTheChosenIdsOverBothTransports) {
  ScopedEnv relay{"QDX_SMTP_RELAY", ""};
  std::string out;
  const std::string key = "\"HKCU\\Software\\Quendrel\\MailMerge\"";
  ASSERT_EQ(runProgram("qdxreg", "add " + key + " /v DebugMode /t REG_DWORD /d 1 /f", &out), 0)
      << out;
  auto debugFile = [](const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(rootDir()))
      if (entry.path().filename() == name) return readFile(entry.path());
    return std::string("(none)");
  };
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    ASSERT_EQ(merge(std::string(" --verbose --transport ") + transport, &out), 0) << out;
    EXPECT_NE(out.find("Entering GetContactsCriteria()"), std::string::npos) << out;
    EXPECT_NE(out.find("Entering GetValidateCountSQL()"), std::string::npos) << out;
    EXPECT_NE(debugFile("Total Count SQL.txt").find("SELECT COUNT("), std::string::npos);
    EXPECT_NE(debugFile("Missing Count SQL.txt").find("IS NULL"), std::string::npos);
    EXPECT_EQ(debugFile("Contacts Criteria.txt"), "?,?");
    EXPECT_EQ(debugFile("Contacts Criteria Values.txt"), "CQDX10000001\r\nCQDX10000002\r\n");
  }
  ASSERT_EQ(runProgram("qdxreg", "delete " + key + " /v DebugMode /f", &out), 0) << out;
  fs::remove_all(dir);
}

// The sample library `db init` writes beside the database is where a template's
// library file is read from, directly and through the web server.
TEST_F(EmailMergeCommandTest, ATemplatesLibraryFileGoesWithEachMessageOverBothTransports) {
  ASSERT_TRUE(fs::is_regular_file(dir / "library" / "Read Me.txt"));
  const std::string content = readFile(dir / "library" / "Read Me.txt");
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    mail::test::SmtpSink sink;
    ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
    std::string out;
    ASSERT_EQ(runProgram("qdxhost",
                         "merge --db " + quoted(db) +
                             " --template 'Account E-mail' --contacts CQDX10000001 --to email"
                             " --transport " +
                             transport + " --out " + quoted(dir / transport),
                         &out),
              0)
        << out;
    const auto got = sink.received();
    ASSERT_EQ(got.size(), 1u);
    const std::string view = mail::test::pythonView(got[0].data);
    EXPECT_NE(view.find("|Read Me.txt||attachment|len " + std::to_string(content.size()) + "|" +
                        mail::test::md5Hex(content)),
              std::string::npos)
        << view;
  }
  fs::remove_all(dir);
}

// A recipient the engine skips is listed with its message but without a code, as the
// engine records none for it; an error that ends the job is listed with its engine code.
TEST_F(EmailMergeCommandTest, SkippedRecipientsAreListedWithoutACodeAndAFailedJobWithItsCode) {
  ScopedEnv relay{"QDX_SMTP_RELAY", ""};
  query("UPDATE CONTACT SET EMAIL = 'not an address' WHERE CONTACTID = 'CQDX10000002'");
  std::string out;
  // The job ran, but not everyone got the message.
  ASSERT_EQ(merge("", &out), 2) << out;
  EXPECT_NE(out.find("error: The e-mail message could not be sent to"), std::string::npos) << out;
  EXPECT_EQ(out.find("error 0"), std::string::npos) << out;
  EXPECT_NE(out.find("1 error(s) listed above; e-mail messages left in the mail outbox folder "
                     "for 1 of 2 recipients"),
            std::string::npos)
      << out;

  query("UPDATE CONTACT SET EMAIL = 'not an address'");
  EXPECT_NE(merge("", &out), 0) << out;
  EXPECT_NE(out.find("error 561: Unable to process mail merge."), std::string::npos) << out;
  EXPECT_EQ(out.find("error 0"), std::string::npos) << out;
}

// Each HTML message declares one charset, UTF-8, in its part's header and in its page,
// so that a reader trusting either reads every name whole, on both transports.
TEST_F(EmailMergeCommandTest, AnHtmlMessageDeclaresOneCharsetThatHoldsEveryScript) {
  const std::vector<std::string> names = {
      "Zo\xC3\xAB", "\xC5\x81ucja", "\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7",
      "\xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0",
      "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E"};
  std::string ids;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::string id = "CQDX1000000" + std::to_string(n + 1);
    ids += (n ? "," : "") + id;
    query("UPDATE CONTACT SET FIRSTNAME = '" + names[n] + "', EMAIL = 'c" + std::to_string(n + 1) +
          "@example.com' WHERE CONTACTID = '" + id + "'");
  }
  // The page's charset, read from its meta as a browser does, and the header's.
  writeFile(dir / "charsets.py", R"PY(
import sys, re, email, html
from email import policy
msg = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=policy.default)
for part in msg.walk():
    if part.get_content_type() != 'text/html':
        continue
    raw = part.get_payload(decode=True)
    found = re.search(rb'<meta[^>]*charset\s*=\s*["\']?([A-Za-z0-9_-]+)', raw, re.I)
    meta = found.group(1).decode().lower() if found else ''
    print('HEADER', (part.get_content_charset() or '').lower())
    print('META', meta)
    print('PAGE', html.unescape(raw.decode(meta or 'ascii', 'replace')).replace('\n', ' '))
)PY");
  for (const char* transport : {"native", "http"}) {
    SCOPED_TRACE(transport);
    mail::test::SmtpSink sink;
    ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
    std::string out;
    ASSERT_EQ(runProgram("qdxhost",
                         "merge --db " + quoted(db) +
                             " --template 'Contact E-mail' --to email --contacts " + ids +
                             " --transport " + transport + " --out " + quoted(dir / transport),
                         &out),
              0)
        << out;
    const auto got = sink.received();
    ASSERT_EQ(got.size(), names.size());
    std::set<std::string> greeted;
    for (const auto& mail : got) {
      writeFile(dir / "message.eml", mail.data);
      std::string view;
      ASSERT_EQ(runCommand("/usr/bin/python3 " + quoted(dir / "charsets.py") + " " +
                               quoted(dir / "message.eml"),
                           &view),
                0)
          << view;
      EXPECT_NE(view.find("HEADER utf-8\nMETA utf-8\n"), std::string::npos) << view;
      for (const std::string& name : names)
        if (view.find("Dear " + name + ",") != std::string::npos) greeted.insert(name);
    }
    EXPECT_EQ(greeted, std::set<std::string>(names.begin(), names.end()));
  }
  fs::remove_all(dir);
}

// Two e-mail jobs of one user at once: each counts the messages it sent, not the
// other's copies in the user's Sent Items.
TEST_F(EmailMergeCommandTest, TwoJobsOfOneUserAtOnceEachCountTheirOwnMessages) {
  // A slow relay keeps both jobs sending at once.
  mail::test::SmtpSink sink(
      mail::test::SmtpSinkBehaviour{.dataReplyDelay = std::chrono::milliseconds(150)});
  ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  std::string outs[2];
  int codes[2] = {-1, -1};
  std::vector<std::thread> jobs;
  for (int k = 0; k < 2; ++k)
    jobs.emplace_back([&, k] {
      codes[k] = runProgram("qdxhost",
                            "merge --db " + quoted(db) +
                                " --template 'Contact E-mail' --contacts CQDX10000001,CQDX10000002"
                                " --to email --out " +
                                quoted(dir / ("out" + std::to_string(k))),
                            &outs[k]);
    });
  for (std::thread& job : jobs) job.join();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(codes[k], 0) << outs[k];
    EXPECT_NE(outs[k].find("e-mail messages sent to the SMTP relay for 2 recipient(s)\n"),
              std::string::npos)
        << outs[k];
  }
  EXPECT_EQ(sink.received().size(), 4u);
  fs::remove_all(dir);
}

// A recipient without a usable address is named apart: no second run reaches it until
// its address is set, so only the others are offered one.
TEST_F(EmailMergeCommandTest, ANewRunIsOfferedOnlyForRecipientsItCanReach) {
  mail::test::SmtpSink sink(
      mail::test::SmtpSinkBehaviour{.refuseRecipient = "<joerg@example.com>"});
  ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  query("UPDATE CONTACT SET EMAIL = '' WHERE CONTACTID = 'CQDX10000003'");
  query("UPDATE CONTACT SET EMAIL = 'not an address' WHERE CONTACTID = 'CQDX10000004'");
  std::string out;
  EXPECT_EQ(runProgram("qdxhost",
                       "merge --db " + quoted(db) +
                           " --template 'Contact E-mail' --to email --contacts "
                           "CQDX10000001,CQDX10000002,CQDX10000003,CQDX10000004 --out " +
                           quoted(dir / "out"),
                       &out),
            2)
      << out;
  EXPECT_NE(out.find("not delivered: CQDX10000002,CQDX10000003,CQDX10000004\n"
                     "without a usable address (set one before any new run): "
                     "CQDX10000003,CQDX10000004\n"
                     "to reach only the others, run the job again with --contacts CQDX10000002\n"),
            std::string::npos)
      << out;
  fs::remove_all(dir);
}

// A job in which no message went out says so and fails; so does a group without members,
// which is no mistake in the command's arguments.
TEST_F(EmailMergeCommandTest, AJobThatDeliveredNothingSaysSoAndFails) {
  mail::test::SmtpSink sink(/*refuseRecipients=*/true);
  ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  std::string out;
  EXPECT_EQ(merge("", &out), 1) << out;
  EXPECT_NE(out.find("no e-mail message was delivered"), std::string::npos) << out;
  EXPECT_EQ(out.find("other recipients"), std::string::npos) << out;

  // A listed id that names no contact fails no message, and none went.
  EXPECT_EQ(runProgram("qdxhost",
                       "merge --db " + quoted(db) +
                           " --template 'Contact E-mail' --contacts CQDX10000001,CQDX19999999 "
                           "--to email --out " +
                           quoted(dir / "out"),
                       &out),
            1)
      << out;
  EXPECT_NE(out.find("no e-mail message was delivered"), std::string::npos) << out;
  EXPECT_EQ(out.find("e-mail messages sent"), std::string::npos) << out;

  // Every sample contact has an address here, so this group is empty.
  EXPECT_EQ(runProgram("qdxhost",
                       "merge --db " + quoted(db) +
                           " --template 'Contact E-mail' --group 'Contacts Without E-mail' "
                           "--to email --out " +
                           quoted(dir / "out"),
                       &out),
            1)
      << out;
  EXPECT_NE(out.find("the contact group 'Contacts Without E-mail' has no contacts"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("contact id"), std::string::npos) << out;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qdx::test
