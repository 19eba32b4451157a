// qdxhost merge --server from a user's own tree: no database, no connection string,
// only the server's page and the session. The host's own look-ups (the template by
// name, a group's members, the check of given contacts) go through the server as the
// engine's do, and so do the windows of merge --gui; a silent server ends the job
// after the idle bound the registry sets, with a line naming it; a session a cookie
// cannot carry is refused at start; and a name holding a line break cannot split one
// of the host's lines.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "tests/common/loopback_listener.h"
#include "tests/common/raw_http_server.h"
#include "tests/common/script_names.h"
#include "tests/common/test_support.h"
#include "tests/host/web_server_process.h"

namespace qdx::test {
namespace {

namespace fs = std::filesystem;

// Runs SQL on the embedded database with the sqlite3 shell.
int sqlite(const fs::path& db, const std::string& sql, std::string* out) {
  return runCommand("sqlite3 " + quoted(db) + " \"" + sql + "\"", out);
}

// The .doc files in a folder.
std::set<std::string> lettersIn(const fs::path& folder) {
  std::set<std::string> names;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".doc") names.insert(entry.path().filename());
  return names;
}

// Whom the letters in a folder are for: the name in each one's parentheses (the rest
// of a letter's name is the time it was made).
std::set<std::string> recipientsIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const std::string& letter : lettersIn(folder))
    names.insert(letter.substr(letter.find('('), letter.find(')') - letter.find('(') + 1));
  return names;
}

// The lines of a program's output.
std::vector<std::string> linesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ServerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string out;
    // The server's side: the database, in this program's tree.
    ASSERT_EQ(runProgram("qdxhost", "db init " + quoted(db) + " --contacts 4", &out), 0) << out;
    ASSERT_EQ(runProgram("qdxhost", "register", &out), 0) << out;
    ASSERT_EQ(sqlite(db, "UPDATE CONTACT SET DONOTMAIL = 'F'", &out), 0) << out;
    // The user's side: a tree of its own, with the libraries registered and nothing else.
    fs::create_directories(client);
    ASSERT_EQ(inClient("qdxhost register", &out), 0) << out;
  }
  void TearDown() override { fs::remove_all(dir); }

  // A program of the build run in the user's tree, without a connection string.
  int inClient(const std::string& command, std::string* out,
               const std::string& session = kWebSession) const {
    return runCommand("env -u " + std::string(crmdb::kHostConnectionVariable) +
                          " QDX_ROOT=" + quoted(client) + " QDX_MERGE_SESSION=" + session + " " +
                          quoted(binDir()) + "/" + command + " 2>&1",
                      out);
  }
  std::string merge(const std::string& page, const std::string& rest) const {
    return "qdxhost merge --server " + page + " --template 'Contact Letter' " + rest;
  }

  const fs::path dir = makeTempDir("server-client");
  const fs::path db = dir / "crm.db";
  const fs::path client = dir / "client";
};

TEST_F(ServerClientTest, AUserTreeWithoutADatabaseMergesThroughTheServer) {
  WebServerProcess server;
  ASSERT_NO_FATAL_FAILURE(server.start(crmdb::connectionStringFor(db), "gzip"));
  const std::string page = utf16ToUtf8(server.url());
  std::string out;
  // The same group merged natively, for the letters it must give.
  ASSERT_EQ(runProgram("qdxhost",
                       "merge --db " + quoted(db) +
                           " --template 'Contact Letter' --group 'All Contacts' --out " +
                           quoted(dir / "native"),
                       &out),
            0)
      << out;
  const std::set<std::string> expected = recipientsIn(dir / "native");
  ASSERT_GE(expected.size(), 4u);

  ASSERT_EQ(inClient(merge(page, "--group 'All Contacts' --out " + quoted(dir / "group")), &out), 0)
      << out;
  EXPECT_EQ(recipientsIn(dir / "group"), expected) << out;
  EXPECT_EQ(inClient(merge(page, "--contacts CQDX10000001,CQDX10000002 --out " +
                                     quoted(dir / "contacts")),
                     &out),
            0)
      << out;
  EXPECT_EQ(lettersIn(dir / "contacts").size(), 2u) << out;
  // The user's tree holds no database, before or after.
  EXPECT_FALSE(fs::exists(client / "data" / "qdx" / "crm" / "crm.db"));

  // What the look-ups refuse, they refuse through the server too.
  EXPECT_EQ(
      inClient(merge(page, "--contacts CQDX10000001,CQDX99999999 --out " + quoted(dir / "unknown")),
               &out),
      1);
  EXPECT_NE(out.find("no contact with the id 'CQDX99999999'"), std::string::npos) << out;
  EXPECT_EQ(out.find("'CQDX10000001'"), std::string::npos) << out;
  EXPECT_EQ(inClient("qdxhost merge --server " + page +
                         " --template 'No Such Template' --contacts CQDX10000001 --out " +
                         quoted(dir / "none"),
                     &out),
            1);
  EXPECT_NE(out.find("no template named 'No Such Template'"), std::string::npos) << out;
  EXPECT_EQ(inClient(merge(page, "--group 'No Such Group' --out " + quoted(dir / "none")), &out),
            1);
  EXPECT_NE(out.find("no contact group named 'No Such Group'"), std::string::npos) << out;
  // Without the session the server refuses the first look-up.
  EXPECT_EQ(inClient(merge(page, "--contacts CQDX10000001 --out " + quoted(dir / "none")), &out,
                     "wrong-session"),
            1);
  EXPECT_EQ(lettersIn(dir / "none").size(), 0u) << out;
}

// merge --gui from the same tree: the windows sign in as the job does, so their
// questions go through the server too, and the job merges. The address type's pick
// list of other addresses, opened and left, is one more request to the server.
TEST_F(ServerClientTest, AMergeWithWindowsNeedsNoDatabaseEither) {
  WebServerProcess server;
  ASSERT_NO_FATAL_FAILURE(server.start(crmdb::connectionStringFor(db), "gzip"));
  ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
  ScopedEnv prompts{"QDX_PROMPTS", "scripted"};
  const auto reads = [&server] {
    const std::string log = readFile(server.logFile());
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("method=GetRecords ", at)) != std::string::npos; ++at)
      ++count;
    return count;
  };
  std::size_t requests[2] = {};
  const char* const presses[2] = {"cmdOk", "rbOther,ebOtherButton,BTN_OK,rbPrimary,cmdOk"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(presses[k]);
    const fs::path letters = dir / ("letters" + std::to_string(k));
    const std::size_t before = reads();
    std::string out;
    ASSERT_EQ(
        inClient(merge(utf16ToUtf8(server.url()), "--gui --contacts CQDX10000001 --out " +
                                                      quoted(letters) + " --press " + presses[k]),
                 &out),
        0)
        << out;
    EXPECT_EQ(lettersIn(letters).size(), 1u) << out;
    requests[k] = reads() - before;
  }
  EXPECT_EQ(requests[1], requests[0] + 1);
  EXPECT_FALSE(fs::exists(client / "data" / "qdx" / "crm" / "crm.db"));
}

// A server that takes the connection and never answers: the registry's idle bound (2 s
// here) ends the job, and a line names the server first.
TEST_F(ServerClientTest, ASilentServerEndsTheJobAfterTheIdleBoundWithALineNamingIt) {
  const qdx::test::LoopbackListener listener;
  const std::string page = "http://" + listener.address() + "/crm/QDXMailMergeServer.ashx";
  std::string out;
  ASSERT_EQ(inClient("qdxreg add \"HKCU\\Software\\Quendrel\\MailMerge\" /v HTTPIdleTimeout /t "
                     "REG_DWORD /d 2 /f",
                     &out),
            0)
      << out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(inClient(merge(page, "--contacts CQDX10000001 --out " + quoted(dir / "out")), &out), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << out;
  EXPECT_NE(out.find("waiting for the server " + page + " (no answer after "), std::string::npos)
      << out;
  EXPECT_NE(out.find("nothing came from the server for 2 s"), std::string::npos) << out;
}

// A status failure of the host's own look-up reads as one of the engine's requests.
TEST_F(ServerClientTest, AStatusFailureOfTheHostsLookUpReadsAsTheEnginesRequestsDo) {
  const std::pair<std::string, std::string> cases[] = {
      {"404 Not Found", "There was an HTTP error: Not Found (404)"},
      {"503 Service Unavailable", "There was an HTTP error: Service Unavailable (503)"},
  };
  for (const auto& [status, line] : cases) {
    SCOPED_TRACE(status);
    const RawHttpServer server({RawHttpServer::answer(status, "", "<html>gone</html>")});
    std::string out;
    EXPECT_EQ(inClient(merge(server.url("/crm/QDXMailMergeServer.ashx"),
                             "--contacts CQDX10000001 --out " + quoted(dir / "out")),
                       &out),
              1);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find("THTTPRequestThread"), std::string::npos) << out;
  }
}

TEST_F(ServerClientTest, ASessionACookieCannotCarryIsRefusedAtStart) {
  std::string out;
  EXPECT_EQ(inClient(merge("http://127.0.0.1:1/crm/QDXMailMergeServer.ashx",
                           "--contacts CQDX10000001 --out " + quoted(dir / "out")),
                     &out, "\"$(printf 'abc\\r\\nX-Other: 1')\""),
            2);
  EXPECT_NE(out.find("the session in QDX_MERGE_SESSION holds a line break"), std::string::npos)
      << out;
}

// A contact whose name holds a line break and a header, then a directional override
// and a zero-width space: the job's error line for it stays one line, the break and
// the others shown escaped and the letters of other scripts as they are, natively and
// through the server.
TEST_F(ServerClientTest, ANameWithALineBreakOrAnOverrideStaysOnItsErrorLineAsItIs) {
  std::string out;
  std::string lastName;
  for (const ScriptName& name : kScriptNames) lastName += utf16ToUtf8(name.name) + " ";
  lastName.pop_back();
  // The second contact has no fax number: its error line names it.
  ASSERT_EQ(sqlite(db,
                   "UPDATE CONTACT SET FIRSTNAME = 'Eve' || char(13) || char(10) || 'Bcc: "
                   "victim@example.com' || char(8238) || char(8203), LASTNAME = '" +
                       lastName + "' WHERE CONTACTID = 'CQDX10000002'",
                   &out),
            0)
      << out;
  WebServerProcess server;
  ASSERT_NO_FATAL_FAILURE(server.start(crmdb::connectionStringFor(db), "none"));
  for (const bool overServer : {false, true}) {
    SCOPED_TRACE(overServer ? "through the server" : "native");
    const fs::path letters = dir / (overServer ? "server" : "native");
    const std::string rest =
        "--contacts CQDX10000001,CQDX10000002 --to fax --out " + quoted(letters);
    const int code =
        overServer
            ? inClient(merge(utf16ToUtf8(server.url()), rest), &out)
            : runProgram("qdxhost",
                         "merge --db " + quoted(db) + " --template 'Contact Letter' " + rest, &out);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find("Eve\\x0D\\x0ABcc: victim@example.com\\u202E\\u200B"), std::string::npos)
        << out;
    for (const char* hiding : {"\u202E", "\u200B"})
      EXPECT_EQ(out.find(hiding), std::string::npos) << out;
    // Letters of any script are no control characters.
    EXPECT_NE(out.find(lastName), std::string::npos) << out;
    for (const std::string& line : linesOf(out)) EXPECT_NE(line.rfind("Bcc:", 0), 0u) << out;
  }
}

}  // namespace
}  // namespace qdx::test
