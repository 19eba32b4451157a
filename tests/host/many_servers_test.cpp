// Many users on one CRM: two qdxwebserver processes over one PostgreSQL database and
// one attachment store, with hosts pointed at them by --server, --user and the session
// in QDX_MERGE_SESSION. Jobs of two users sent to both servers at once each leave one
// history and one attachment row per recipient, naming the recipient's own letter; a
// server lost in the middle of an e-mail job leaves every recipient's outcome in the
// job's output and no row marked attached without its attachment row, and a job run
// again for the recipients listed there mails nobody twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"
#include "tests/host/web_server_process.h"
#include "tests/platform/mail/smtp_sink.h"

namespace qdx::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> idsOf(const std::string& list) {
  std::set<std::string> ids;
  std::stringstream in(list);
  for (std::string id; std::getline(in, id, ',');) ids.insert(id);
  return ids;
}

class ManyServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = createPostgresDatabase();
    hostDatabase = std::make_unique<ScopedEnv>(crmdb::kHostConnectionVariable,
                                               utf16ToUtf8(connection).c_str());
    session = std::make_unique<ScopedEnv>("QDX_MERGE_SESSION", kWebSession);
    std::string out;
    ASSERT_EQ(runProgram("qdxhost", "db init --contacts 12", &out), 0) << out;
    ASSERT_EQ(runProgram("qdxhost", "register", &out), 0) << out;
    db = ado::Connection::create();
    db->Open(connection);
    // Every contact open to both users, so that each job has all its recipients.
    db->Execute(
        u"UPDATE CONTACT SET DONOTMAIL = 'F', DONOTEMAIL = 'F', EMAIL = 'm' || CONTACTID || "
        u"'@example.com', SECCODEID = '" +
        utf8ToUtf16(crmdb::kEveryoneSecCode) + u"'");
    for (const std::string& id : rows(u"SELECT CONTACTID FROM CONTACT ORDER BY CONTACTID"))
      ids.push_back(id);
    ASSERT_EQ(ids.size(), 12u);
    fs::create_directories(store);
  }

  // The n-th contact's id, from 1.
  std::string contactId(int n) const { return ids.at(n - 1); }
  // The ids of the contacts first..last, as a --contacts list.
  std::string contactList(int first, int last) const {
    std::string list;
    for (int n = first; n <= last; ++n) list += (list.empty() ? "" : ",") + contactId(n);
    return list;
  }
  void TearDown() override { fs::remove_all(dir); }

  // A server over the database with the shared store; extra options after.
  void startServer(WebServerProcess& server, std::vector<std::string> extra = {}) {
    extra.insert(extra.begin(), {"--attachments", store.string()});
    server.start(connection, "none", extra);
  }

  // The merge command of one job, to run in a shell.
  std::string mergeCommand(const WebServerProcess& server, const std::string& user,
                           const std::string& templateName, const std::string& to,
                           const std::string& contacts, const fs::path& out) const {
    return quoted(binDir() / "qdxhost") + " merge --server " +
           test::quoted(fs::path(utf16ToUtf8(server.url()))) + " --user " + user + " --template '" +
           templateName + "' --to " + to + " --contacts " + contacts +
           " --history --attachments --out " + quoted(out);
  }

  // Rows of a query, each its columns joined by '|'.
  std::vector<std::string> rows(const std::u16string& sql) {
    std::vector<std::string> result;
    for (auto rs = db->Execute(sql); !rs->atEOF(); rs->MoveNext()) {
      std::string row;
      for (long i = 0; i < rs->fields().Count(); ++i) {
        const Variant value = rs->field(i).Value();
        row += (i ? "|" : "") +
               (value.vt == VT_NULL ? std::string("NULL") : utf16ToUtf8(value.toString()));
      }
      result.push_back(row);
    }
    return result;
  }

  // Neither row of a recipient stays without the other: no row marked attached
  // without its attachment row, no attachment row without its history row.
  void expectNoRowWithoutItsPartner() {
    EXPECT_EQ(rows(u"SELECT H.CONTACTID FROM HISTORY H WHERE H.ATTACHMENT = 'T' AND NOT EXISTS "
                   u"(SELECT 1 FROM ATTACHMENT A WHERE A.HISTORYID = H.HISTORYID)"),
              std::vector<std::string>{});
    EXPECT_EQ(rows(u"SELECT A.CONTACTID FROM ATTACHMENT A WHERE NOT EXISTS "
                   u"(SELECT 1 FROM HISTORY H WHERE H.HISTORYID = A.HISTORYID)"),
              std::vector<std::string>{});
  }

  const fs::path dir = makeTempDir("many-servers");
  const fs::path store = dir / "store";
  std::u16string connection;
  std::unique_ptr<ScopedEnv> hostDatabase;
  std::unique_ptr<ScopedEnv> session;
  ado::ConnectionPtr db;
  std::vector<std::string> ids;
};

// Four jobs at once, two users on each of two servers: each recipient gets one history
// row of its job's user and one attachment row naming its own letter in the one store,
// and no letter replaces another.
TEST_F(ManyServersTest, JobsOfTwoUsersOnTwoServersAtOnceKeepEveryLetter) {
  WebServerProcess first, second;
  ASSERT_NO_FATAL_FAILURE(startServer(first));
  ASSERT_NO_FATAL_FAILURE(startServer(second));
  const std::string users[] = {crmdb::kSampleUserId, "UQDX10000002"};
  std::map<std::string, std::string> userOf;  // contact id -> the user its job ran as
  std::string jobs;
  for (int job = 0; job < 4; ++job) {
    const std::string& user = users[job / 2];
    const std::string contacts = contactList(3 * job + 1, 3 * job + 3);
    for (const std::string& id : idsOf(contacts)) userOf[id] = user;
    const fs::path out = dir / ("job" + std::to_string(job));
    jobs += "(" +
            mergeCommand(job % 2 ? second : first, user, "Contact Letter", "file", contacts,
                         out / "letters") +
            " > " + quoted(dir / ("job" + std::to_string(job) + ".out")) + " 2>&1; echo $? > " +
            quoted(dir / ("job" + std::to_string(job) + ".rc")) + ") & ";
  }
  ASSERT_EQ(runCommand(jobs + "wait"), 0);
  for (int job = 0; job < 4; ++job)
    EXPECT_EQ(readFile(dir / ("job" + std::to_string(job) + ".rc")), "0\n")
        << readFile(dir / ("job" + std::to_string(job) + ".out"));

  const auto recorded = rows(
      u"SELECT H.CONTACTID, H.USERID, A.FILENAME, C.FIRSTNAME, C.LASTNAME FROM HISTORY H "
      u"JOIN ATTACHMENT A ON A.HISTORYID = H.HISTORYID AND A.CONTACTID = H.CONTACTID "
      u"JOIN CONTACT C ON C.CONTACTID = H.CONTACTID ORDER BY H.CONTACTID");
  ASSERT_EQ(recorded.size(), 12u);
  EXPECT_EQ(rows(u"SELECT COUNT(*) FROM HISTORY"), std::vector<std::string>{"12"});
  EXPECT_EQ(rows(u"SELECT COUNT(*) FROM ATTACHMENT"), std::vector<std::string>{"12"});
  std::set<std::string> files;
  for (const std::string& row : recorded) {
    std::vector<std::string> column;
    std::stringstream in(row);
    for (std::string value; std::getline(in, value, '|');) column.push_back(value);
    ASSERT_EQ(column.size(), 5u) << row;
    EXPECT_EQ(column[1], userOf[column[0]]) << row;
    // The letter's name carries its recipient's name.
    EXPECT_NE(column[2].find("(" + column[3] + " " + column[4]), std::string::npos) << row;
    EXPECT_TRUE(fs::is_regular_file(store / column[2])) << row;
    files.insert(column[2]);
  }
  EXPECT_EQ(files.size(), 12u) << "two rows name one stored letter";
  std::size_t stored = 0;
  for (const auto& entry : fs::recursive_directory_iterator(store))
    if (entry.path().extension() == ".doc") ++stored;
  EXPECT_EQ(stored, 12u);
}

// The server stops on the third recipient's first write: the two mailed before are
// reported delivered and the rest not, each with the reason, and listed for a run
// again; no row stays marked attached without its attachment row. The run again,
// through the other server, mails exactly those listed.
TEST_F(ManyServersTest, AServerLostMidJobListsWhoWasNotMailedAndARunAgainMailsOnlyThem) {
  WebServerProcess lost, other;
  // Each message writes two requests: its history row before its send, completed after.
  ASSERT_NO_FATAL_FAILURE(startServer(lost, {"--test-exit-at-write", "5"}));
  ASSERT_NO_FATAL_FAILURE(startServer(other));
  const std::string everyone = contactList(1, 6);
  auto addressesOf = [](const mail::test::SmtpSink& sink) {
    std::multiset<std::string> ids;
    for (const auto& mail : sink.received())
      for (const std::string& to : mail.recipients)
        ids.insert(to.substr(2, to.find('@') - 2));  // "<mCQDX...@example.com>"
    return ids;
  };

  std::string out;
  std::multiset<std::string> mailedFirst;
  {
    mail::test::SmtpSink sink;
    ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
    EXPECT_EQ(runCommand(mergeCommand(lost, crmdb::kSampleUserId, "Contact E-mail", "email",
                                      everyone, dir / "first") +
                             " 2>&1",
                         &out),
              1)
        << out;
    mailedFirst = addressesOf(sink);
  }
  EXPECT_EQ(mailedFirst, (std::multiset<std::string>{contactId(1), contactId(2)})) << out;
  const std::string notMailed = contactList(3, 6);
  EXPECT_NE(out.find("run the job again with --contacts " + notMailed + "\n"), std::string::npos)
      << out;
  for (int n = 3; n <= 6; ++n)
    EXPECT_NE(out.find("(" + contactId(n) + ") was not delivered: the job ended first."),
              std::string::npos)
        << out;
  EXPECT_NE(out.find("2 of 6 recipients were delivered before the job ended. Delivered: " +
                     contactList(1, 2) + "."),
            std::string::npos)
      << out;
  // The mailed recipients' rows are completed; their letters never reached the store,
  // so their rows are not marked attached.
  EXPECT_EQ(rows(u"SELECT CONTACTID, ATTACHMENT, CASE WHEN COMPLETEDDATE IS NULL THEN 0 ELSE 1 "
                 u"END FROM HISTORY ORDER BY CONTACTID"),
            (std::vector<std::string>{contactId(1) + "|F|1", contactId(2) + "|F|1"}));
  expectNoRowWithoutItsPartner();

  {
    mail::test::SmtpSink sink;
    ScopedEnv relay("QDX_SMTP_RELAY", sink.url().c_str());
    EXPECT_EQ(runCommand(mergeCommand(other, crmdb::kSampleUserId, "Contact E-mail", "email",
                                      notMailed, dir / "again") +
                             " 2>&1",
                         &out),
              0)
        << out;
    std::multiset<std::string> expected;
    for (const std::string& id : idsOf(notMailed)) expected.insert(id);
    EXPECT_EQ(addressesOf(sink), expected);
  }
  EXPECT_EQ(rows(u"SELECT COUNT(*) FROM HISTORY"), std::vector<std::string>{"6"});
  EXPECT_EQ(rows(u"SELECT COUNT(*) FROM ATTACHMENT"), std::vector<std::string>{"4"});
  expectNoRowWithoutItsPartner();
}

}  // namespace
}  // namespace qdx::test
