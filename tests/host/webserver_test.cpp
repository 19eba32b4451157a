#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "host/crmdb/crm_database.h"
#include "host/webserver/mail_merge_server.h"
#include "host/webserver/probe_transfer.h"
#include "platform/ado/provider.h"
#include "platform/base/unique_fd.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"
#include "tests/common/unprivileged.h"
#include "tests/host/raw_client.h"
#include "tests/host/transfer_fixture.h"
#include "tests/host/web_server_process.h"

namespace qdx {
namespace {

using webserver::THTTPProbeTransfer;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The id a log line names its request by.
std::string idOf(const std::string& line) {
  std::smatch found;
  return std::regex_search(line, found, std::regex(" id=([^ ]+) ")) ? found[1].str() : "";
}

// The whole answer to a request sent by hand, the connection closed after it.
std::string ask(int port, const std::string& request) {
  test::RawClient client(port);
  if (!client.send(request)) return {};
  return client.receive(std::chrono::seconds(10));
}

std::string healthOf(int port) {
  return ask(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// A qdxwebserver process on loopback over each kind of database, stopped with the fixture.
class WebServerTest : public ::testing::TestWithParam<test::Database> {
 protected:
  void SetUp() override {
    RegisterTransferClasses();
    webserver::RegisterProbeClasses();
    crmdb::SampleOptions options;
    options.contacts = 20;
    m_connectionString = test::makeSampleDatabase(GetParam(), test::makeTempDir("crm"), options);
  }

  void startServer(const std::string& encoding) {
    m_server.start(m_connectionString, encoding, {"--test-methods"});
  }

  void prepare(THTTPProbeTransfer& transfer, const std::string& sessionValue) {
    m_server.prepare(transfer, m_errors, sessionValue);
    transfer.SetConnectionString(m_server.url("?method=Probe"));
    transfer.OnException = [this](void*, const std::exception& e) {
      auto* q = dynamic_cast<const Exception*>(&e);
      m_errors.push_back(q ? q->message() : e.what());
      if (auto* data = dynamic_cast<const EHTTPDataTransferError*>(&e))
        m_errorCode = data->ErrorCode;
    };
  }

  static void run(THTTPProbeTransfer& transfer) { test::executeAndWait(transfer); }

  std::u16string m_connectionString;
  test::WebServerProcess m_server;
  std::vector<std::string> m_errors;
  int m_errorCode = -1;
};

TEST_P(WebServerTest, ProbeRoundTripsThroughTheServerInEachEncoding) {
  for (const char* encoding : {"none", "gzip", "deflate"}) {
    startServer(encoding);
    THTTPProbeTransfer transfer;
    prepare(transfer, test::kWebSession);
    transfer.Payload.Text = u"hello, server";
    transfer.Payload.TableName = "CONTACT";
    run(transfer);
    EXPECT_TRUE(m_errors.empty()) << encoding << ": " << m_errors.front();
    EXPECT_EQ(transfer.Payload.RowCount, 20) << encoding;
    EXPECT_EQ(transfer.Payload.Echo, u"hello, server") << encoding;
    EXPECT_EQ(transfer.Cookies().count(), 1);
    m_server.stop();
  }
}

TEST_P(WebServerTest, FailuresComeBackAsErrorCookies) {
  startServer("none");
  THTTPProbeTransfer transfer;
  prepare(transfer, test::kWebSession);
  transfer.Payload.TableName = "ACCOUNT; DROP TABLE ACCOUNT";
  run(transfer);
  ASSERT_EQ(m_errors.size(), 1u);
  EXPECT_EQ(m_errors[0].rfind("There was an error getting data: The table cannot be counted", 0),
            0u)
      << m_errors[0];
  EXPECT_EQ(m_errorCode, 2);
  EXPECT_EQ(transfer.Payload.RowCount, -1);
}

TEST_P(WebServerTest, RefusesARequestWithoutTheSessionCookie) {
  startServer("none");
  THTTPProbeTransfer transfer;
  prepare(transfer, "someone-else");
  transfer.Payload.TableName = "CONTACT";
  run(transfer);
  ASSERT_EQ(m_errors.size(), 1u);
  EXPECT_NE(m_errors[0].find("THTTPRequestThread.Execute: Forbidden"), std::string::npos)
      << m_errors[0];
  EXPECT_EQ(transfer.Payload.RowCount, -1);
}

// Each request is one line of the log, refused ones too, and each failure one more with
// its reason; neither ever holds the session cookie or what the request carried.
TEST_P(WebServerTest, TheLogHasALinePerRequestAndErrorAndNoSecret) {
  startServer("none");
  struct Case {
    const char* session;
    const char* table;
    const char* request;  // the line's method, target, status and outcome
    const char* error;    // the reason logged, or none
  };
  for (const Case& c : {Case{test::kWebSession, "CONTACT",
                             "POST /crm/QDXMailMergeServer.ashx?method=Probe 200 ok ", nullptr},
                        Case{test::kWebSession, "CONTACT; DROP",
                             "POST /crm/QDXMailMergeServer.ashx?method=Probe 200 error=2 ",
                             "The table cannot be counted"},
                        Case{"someone-else", "CONTACT",
                             "POST /crm/QDXMailMergeServer.ashx?method=Probe 403 refused ",
                             "the session cookie is missing or not this server's"}}) {
    SCOPED_TRACE(c.table);
    std::filesystem::resize_file(m_server.logFile(), 0);
    THTTPProbeTransfer transfer;
    prepare(transfer, c.session);
    transfer.Payload.TableName = c.table;
    transfer.Payload.Text = u"the body's own words";
    run(transfer);
    // The request's line is written once its answer has gone.
    const std::string line = std::string(" ") + c.request;
    std::string log;
    EXPECT_TRUE(test::waitUntil([&] {
      log = test::readFile(m_server.logFile());
      return log.find(line) != std::string::npos;
    })) << log;
    EXPECT_NE(log.find(" in="), std::string::npos) << log;
    const std::vector<std::string> lines = linesOf(log);
    ASSERT_EQ(lines.size(), c.error ? 2u : 1u) << log;
    EXPECT_NE(lines.back().find(" request id="), std::string::npos) << log;
    if (c.error) {
      EXPECT_NE(
          lines[0].find(std::string(" /crm/QDXMailMergeServer.ashx?method=Probe: ") + c.error),
          std::string::npos)
          << log;
      EXPECT_NE(lines[0].find(" error id="), std::string::npos) << log;
      // Both lines name the one request.
      EXPECT_EQ(idOf(lines[0]), idOf(lines[1])) << log;
    }
    for (const char* secret : {test::kWebSession, "ASP.NET_SessionId", "the body's own words"})
      EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
}

// Whatever a request's path holds, each entry of the log stays one line, its fields
// where they seem: control characters, hiding characters (a directional override, a
// zero-width space), blanks and bytes that are not UTF-8 are written escaped. Each
// request has an id of the server's own, never one the client chose, and the
// balancer's beside it; its error line shares both, and its answer, a 404 too,
// carries the server's.
TEST_P(WebServerTest, LogLinesStayWholeAndCarryTheirRequestsId) {
  startServer("none");
  struct Case {
    std::string target;  // as sent
    std::string extra;   // headers
    std::string logged;  // the target as the log writes it
    std::string status;
  } cases[] = {
      {"/crm/QDXMailMergeServer.ashx%00.aspx?method=Probe", "",
       " /crm/QDXMailMergeServer.ashx\\x00.aspx?method=Probe", " 403 refused "},
      {"/crm/%1B%5B2J%1B%5B31mred%07", "", " /crm/\\x1B[2J\\x1B[31mred\\x07", " 404 refused "},
      {"/crm/a%0D%0Ab%C2%85c%E2%80%A8d%E2%80%A9e%FF%7F%5C", "",
       " /crm/a\\x0D\\x0Ab\\x85c\\u2028d\\u2029e\\xFF\\x7F\\\\", " 404 refused "},
      {"/crm/x%20200%20ok%201ms%C2%A0%E3%80%80", "", " /crm/x\\x20200\\x20ok\\x201ms\\u00A0\\u3000",
       " 404 refused "},
      {"/crm/%E2%80%AEcod.exe%E2%81%A6%E2%80%8B%EF%BB%BF%E2%80%8F", "",
       " /crm/\\u202Ecod.exe\\u2066\\u200B\\uFEFF\\u200F", " 404 refused "},
      {"/crm/QDXMailMergeServer.ashx?method=Probe", "X-Request-ID: lb-0c1f.7:42\r\n",
       " /crm/QDXMailMergeServer.ashx?method=Probe", " 403 refused "},
      {"/crm/QDXMailMergeServer.ashx?method=Probe", "X-Request-ID: lb-0c1f.7:42\r\n",
       " /crm/QDXMailMergeServer.ashx?method=Probe", " 403 refused "},
  };
  std::vector<std::string> answered;  // the id each answer names
  for (const Case& c : cases) {
    const std::string answer =
        ask(m_server.port(), "POST " + c.target +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                 "Content-Length: 0\r\n" +
                                 c.extra + "\r\n");
    std::smatch id;
    EXPECT_TRUE(std::regex_search(answer, id, std::regex("\r\nX-Request-ID: ([0-9a-f]{16})\r\n")))
        << c.target << ": " << answer;
    answered.push_back(id.size() > 1 ? id[1].str() : "");
  }
  std::string log;
  EXPECT_TRUE(test::waitUntil([&] {
    log = test::readFile(m_server.logFile());
    return linesOf(log).size() >= 2 * std::size(cases);
  })) << log;
  const std::vector<std::string> lines = linesOf(log);
  ASSERT_EQ(lines.size(), 2 * std::size(cases)) << log;
  std::set<std::string> ids;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string& error = lines[2 * i];
    const std::string& request = lines[2 * i + 1];
    SCOPED_TRACE(request);
    EXPECT_EQ(request.rfind("20", 0), 0u);  // a line of its own, from its time on
    EXPECT_NE(error.find(" error id="), std::string::npos);
    EXPECT_NE(error.find(c.logged + ": "), std::string::npos);
    EXPECT_NE(request.find(" request id="), std::string::npos);
    EXPECT_NE(request.find(" POST" + c.logged + c.status), std::string::npos);
    // The time, the kind, the ids, the method, the target, then the status.
    EXPECT_EQ(request.substr(0, request.find(c.status)).find(' ', request.find(" POST ") + 6),
              std::string::npos);
    EXPECT_EQ(idOf(error), idOf(request));
    EXPECT_EQ(idOf(request), answered[i]);
    const bool balanced = !c.extra.empty();
    for (const std::string& line : {error, request})
      EXPECT_EQ(line.find(" x-request-id=lb-0c1f.7:42 ") != std::string::npos, balanced);
    ids.insert(idOf(request));
    for (const char* hiding : {"\u202E", "\u2066", "\u200B", "\uFEFF", "\u200F", "\u00A0"})
      EXPECT_EQ((error + request).find(hiding), std::string::npos);
    for (const char byte : error + request)
      EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F) << int(byte);
  }
  // Two requests that came with one balancer's id are still two.
  EXPECT_EQ(ids.size(), std::size(cases));
  // A path nothing serves is answered by the HTTP layer itself: named all the same.
  std::filesystem::resize_file(m_server.logFile(), 0);
  const std::string answer =
      ask(m_server.port(), "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
  std::smatch id;
  ASSERT_TRUE(std::regex_search(answer, id, std::regex("\r\nX-Request-ID: ([0-9a-f]{16})\r\n")))
      << answer;
  EXPECT_TRUE(test::waitUntil([&] {
    log = test::readFile(m_server.logFile());
    return log.find(" request id=" + id[1].str() + " GET /nowhere 404 refused ") !=
           std::string::npos;
  })) << log;
}

// GET /health answers 200 while the database answers, 503 while it cannot be opened,
// and 200 again once it can; it needs no session.
TEST(WebServerHealthTest, AnswersOnlyWhileTheDatabaseAnswers) {
  const std::filesystem::path dir = test::makeTempDir("health");
  crmdb::SampleOptions options;
  options.contacts = 2;
  const std::u16string connection = test::makeSampleDatabase(test::Database::Sqlite, dir, options);
  test::WebServerProcess server;
  server.start(connection, "none");
  std::string answer = healthOf(server.port());
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_EQ(test::answerBody(answer), "OK\n");
  std::filesystem::rename(dir / "crm.db", dir / "away.db");
  answer = healthOf(server.port());
  EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
  std::filesystem::rename(dir / "away.db", dir / "crm.db");
  answer = healthOf(server.port());
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  server.stop();
  std::filesystem::remove_all(dir);
}

// A PostgreSQL host that takes connections, counts them and never says a word on them,
// and a server over it.
class HungDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(m_listener.get(), 64), 0);
    ASSERT_EQ(::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    m_hung = std::thread([this] {
      std::vector<UniqueFd> held;
      while (!m_done) {
        pollfd p{m_listener.get(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        held.emplace_back(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ++m_connections;
      }
    });
    webserver::ServerOptions options;
    options.databaseConnectionString = u"Provider=PostgreSQL;Host=127.0.0.1;Port=" +
                                       utf8ToUtf16(std::to_string(ntohs(address.sin_port))) +
                                       u";Database=crm;User ID=crm;Password=unused";
    options.sessionCookieValue = test::kWebSession;
    m_server = std::make_unique<webserver::MailMergeServer>(options);
    m_port = m_server->start();
  }
  void TearDown() override {
    m_server.reset();
    m_done = true;
    if (m_hung.joinable()) m_hung.join();
  }

  // A probe sent after delay: its answer, and when it came, in seconds since start.
  std::future<std::pair<std::string, double>> probeAfter(
      std::chrono::steady_clock::time_point start, std::chrono::milliseconds delay) {
    return std::async(std::launch::async, [port = m_port, start, delay] {
      std::this_thread::sleep_until(start + delay);
      std::string answer = healthOf(port);
      return std::pair(
          answer, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    });
  }

  UniqueFd m_listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  std::atomic<bool> m_done{false};
  std::atomic<int> m_connections{0};
  std::thread m_hung;
  std::unique_ptr<webserver::MailMergeServer> m_server;
  int m_port = 0;
};

// /health answers 503 within its bound however many probe at once, and the probes share
// one check (one connection) rather than each waiting out a connection's time-out.
TEST_F(HungDatabaseTest, AHungDatabaseIsReportedInTimeByOneCheck) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<std::pair<std::string, double>>> probes;
    for (int i = 0; i < 4; ++i) probes.push_back(probeAfter(start, std::chrono::milliseconds(0)));
    for (auto& probe : probes) {
      const auto [answer, seconds] = probe.get();
      EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
      EXPECT_LT(seconds, 5.0);
    }
  }
  EXPECT_EQ(m_connections, 1);
}

// Probes that come while a check runs, late in its 3 s or queued behind more probes than
// the server has serving threads, are answered within the check's own 3 s (with room
// for a loaded machine), not 3 s after each came: the bound a balancer is told.
TEST_F(HungDatabaseTest, ProbesDuringACheckAreAnsweredWithinItsBound) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::future<std::pair<std::string, double>>> probes;
  probes.push_back(probeAfter(start, std::chrono::milliseconds(0)));  // begins the check
  const int burst = 3 * static_cast<int>(std::max(8u, std::thread::hardware_concurrency()));
  for (int i = 0; i < burst; ++i)
    probes.push_back(probeAfter(start, std::chrono::milliseconds(300)));
  for (int i = 0; i < 3; ++i) probes.push_back(probeAfter(start, std::chrono::milliseconds(2200)));
  for (auto& probe : probes) {
    const auto [answer, seconds] = probe.get();
    EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
    EXPECT_LT(seconds, 4.5);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, WebServerTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

// The database restarts while the server's connections to it wait in its pool: the
// next request is served, on a fresh connection.
TEST(WebServerPostgresTest, TheNextRequestAfterADatabaseRestartIsServed) {
  RegisterTransferClasses();
  webserver::RegisterProbeClasses();
  crmdb::SampleOptions options;
  options.contacts = 3;
  const std::u16string connection =
      test::makeSampleDatabase(test::Database::PostgreSql, {}, options);
  test::WebServerProcess server;
  server.start(connection, "none", {"--test-methods"});
  auto probe = [&] {
    THTTPProbeTransfer transfer;
    std::vector<std::string> errors;
    server.prepare(transfer, errors);
    transfer.SetConnectionString(server.url("?method=Probe"));
    transfer.Payload.TableName = "CONTACT";
    test::executeAndWait(transfer);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(transfer.Payload.RowCount, 3);
  };
  probe();
  probe();
  test::restartPostgres();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    probe();
  }
}

// The program with its environment and arguments, its output and exit code; one that
// starts after all is ended after a while (exit code 124).
int runServer(const std::string& arguments, std::string& output) {
  return test::runCommand(
      "timeout 20 " + (test::binDir() / "qdxwebserver").string() + " " + arguments + " 2>&1",
      &output);
}

// A misconfigured server does not start: it says why, before it would say it listens,
// and never prints the password. A database in SQL_ASCII is named with its encoding.
TEST(WebServerProgram, RefusesToStartWithAWrongPasswordAMissingFolderOrATakenPort) {
  const std::filesystem::path dir = test::makeTempDir("bad-start");
  std::filesystem::create_directories(dir / "store");
  test::writeFile(dir / "a-file", "");
  crmdb::SampleOptions options;
  options.contacts = 2;
  const std::u16string sqlite = test::makeSampleDatabase(test::Database::Sqlite, dir, options);
  test::WebServerProcess running;
  running.start(sqlite, "none");
  const std::string wrong = "N0tTheR1ghtPassw0rd";
  const std::u16string ascii = test::createPostgresDatabaseIn("SQL_ASCII");
  const std::string asciiName =
      utf16ToUtf8(ado::ConnectionProperties::parse(ascii).get(u"Database"));
  const std::string store = " --attachments " + test::quoted(dir / "store");
  struct Case {
    std::u16string connection;
    std::string arguments;
    std::string reason;
  } cases[] = {
      {test::postgresConnectionString("postgres", wrong), store,
       "the database cannot be used: Could not connect to the database 'postgres'"},
      {ascii, store,
       "the database cannot be used: The database '" + asciiName +
           "' is in the encoding SQL_ASCII"},
      {sqlite, " --attachments " + test::quoted(dir / "no-store"),
       "the attachment folder " + (dir / "no-store").string() + " does not exist"},
      {sqlite, " --attachments " + test::quoted(dir / "a-file"),
       "the attachment folder " + (dir / "a-file").string() + " is not a folder"},
      {sqlite, store + " --library " + test::quoted(dir / "no-library"),
       "the library folder " + (dir / "no-library").string() + " does not exist"},
      {sqlite, store + " --library " + test::quoted(dir / "a-file"),
       "the library folder " + (dir / "a-file").string() + " is not a folder"},
      {sqlite, store + " --port " + std::to_string(running.port()),
       "cannot listen on 127.0.0.1:" + std::to_string(running.port()) + ": Address already in use"},
  };
  test::ScopedEnv session("QDX_WEBSERVER_SESSION", test::kWebSession);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    test::ScopedEnv database("QDX_WEBSERVER_CONNECTION", utf16ToUtf8(c.connection).c_str());
    std::string output;
    EXPECT_EQ(runServer(c.arguments, output), 1) << output;
    EXPECT_NE(output.find("qdxwebserver: " + c.reason), std::string::npos) << output;
    EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
    EXPECT_EQ(output.find(wrong), std::string::npos) << output;
  }
  // The one that listens still has the port to itself.
  EXPECT_EQ(healthOf(running.port()).rfind("HTTP/1.1 200", 0), 0u);
  running.stop();
  std::filesystem::remove_all(dir);
}

// A store or library the server's user may not reach is a permission problem, said as
// one, not a missing folder; the server does not start. Run as root, the server runs
// as an unprivileged user, whom the permissions stop.
TEST(WebServerProgram, RefusesAFolderItsUserCannotReachAsAPermissionProblem) {
  test::alsoRunUnprivileged();
  // In the shared temporary folder: the test's own tree may be closed to that user.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "qdx-unreachable-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directories(dir / "locked" / "store");
  std::filesystem::create_directories(dir / "locked" / "library");
  std::filesystem::create_directories(dir / "store");
  std::filesystem::create_directories(dir / "read-only");
  ::chmod(dir.c_str(), 0755);  // the way to the folders is open, but not into locked
  ::chmod((dir / "locked").c_str(), 0);
  ::chmod((dir / "read-only").c_str(), 0555);
  ::chmod((dir / "store").c_str(), 0777);  // whoever the server runs as may write it
  std::string asUser;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    asUser = "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
             " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups ";
  }
  const std::string store = " --attachments " + test::quoted(dir / "store");
  const struct Case {
    std::string arguments;
    std::string reason;
  } cases[] = {
      {" --attachments " + test::quoted(dir / "locked" / "store"),
       "the attachment folder " + (dir / "locked" / "store").string() +
           " cannot be reached by the user the server runs as ("},
      {store + " --library " + test::quoted(dir / "locked" / "library"),
       "the library folder " + (dir / "locked" / "library").string() +
           " cannot be reached by the user the server runs as ("},
      {" --attachments " + test::quoted(dir / "read-only"),
       "the attachment folder " + (dir / "read-only").string() +
           " cannot be written by the user the server runs as ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string output;
    EXPECT_EQ(
        test::runCommand("QDX_WEBSERVER_SESSION=" + std::string(test::kWebSession) +
                             " timeout 20 " + asUser + (test::binDir() / "qdxwebserver").string() +
                             " --database " + test::quoted(dir / "crm.db") + c.arguments + " 2>&1",
                         &output),
        1)
        << output;
    EXPECT_NE(output.find("qdxwebserver: " + c.reason), std::string::npos) << output;
    EXPECT_NE(output.find("): permission denied"), std::string::npos) << output;
    EXPECT_EQ(output.find("does not exist"), std::string::npos) << output;
  }
  ::chmod((dir / "locked").c_str(), 0700);
  std::filesystem::remove_all(dir);
}

// A second server of pages on a port one already serves does not start: it would take
// part of the first one's requests.
TEST(WebServerProgram, APagesServerOnAPortInUseDoesNotStart) {
  const std::filesystem::path dir = test::makeTempDir("pages");
  test::writeFile(dir / "index.html", "<p>first</p>");
  test::WebServerProcess first;
  first.start(u"", "none", {"--pages", dir.string()});
  std::string output;
  EXPECT_EQ(
      runServer("--pages " + test::quoted(dir) + " --port " + std::to_string(first.port()), output),
      1)
      << output;
  EXPECT_NE(output.find("qdxwebserver: cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("listening on"), std::string::npos) << output;
  for (int i = 0; i < 10; ++i) {
    const std::string page = ask(first.port(),
                                 "GET /pages/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Connection: close\r\n\r\n");
    EXPECT_EQ(test::answerBody(page), "<p>first</p>") << page;
  }
  first.stop();
  std::filesystem::remove_all(dir);
}

// Servers started at the same moment on a new PostgreSQL database all serve: each makes
// ready for the claims of writes, none is refused for another's doing so.
TEST(WebServerProgram, ServersStartedTogetherOnANewDatabaseAllServe) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::u16string connection = test::createPostgresDatabase();
    test::WebServerProcess servers[3];
    std::vector<std::thread> starting;
    for (test::WebServerProcess& server : servers)
      starting.emplace_back([&server, &connection] { server.start(connection, "none"); });
    for (std::thread& thread : starting) thread.join();
    for (const test::WebServerProcess& server : servers) {
      ASSERT_GT(server.port(), 0);
      const std::string answer = healthOf(server.port());
      EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    }
  }
}

// SIGTERM: the request in hand is answered, then the server ends, cleanly, and the log
// says it was told to stop. A request sent meanwhile on a connection opened before (a
// balancer's pooled one) is refused at once or finds the connection closed, never
// left waiting for the end.
TEST(WebServerProgram, SigtermEndsTheServerAfterTheRequestsInHand) {
  RegisterTransferClasses();
  webserver::RegisterProbeClasses();
  const std::filesystem::path dir = test::makeTempDir("sigterm");
  crmdb::SampleOptions options;
  options.contacts = 4;
  const std::u16string connection = test::makeSampleDatabase(test::Database::Sqlite, dir, options);
  test::WebServerProcess server;
  server.start(connection, "none", {"--test-methods", "--test-delay-first", "4000"});
  const std::string health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  test::RawClient pooled(server.port());
  ASSERT_TRUE(pooled.send(health));
  const std::string first = pooled.receive(std::chrono::milliseconds(500));
  ASSERT_EQ(first.rfind("HTTP/1.1 200", 0), 0u) << first;
  THTTPProbeTransfer transfer;
  std::vector<std::string> errors;
  server.prepare(transfer, errors);
  transfer.SetConnectionString(server.url("?method=Probe"));
  transfer.Payload.TableName = "CONTACT";
  transfer.Execute();
  // The request is in the server's hands, and waits.
  ASSERT_TRUE(test::waitUntil([&] {
    return test::readFile(server.logFile()).find("the first answer is delayed") !=
           std::string::npos;
  }));
  int status = -1;
  std::thread stopping([&] { status = server.terminate(); });
  EXPECT_TRUE(test::waitUntil([&] {
    return test::readFile(server.logFile())
               .find(" stop SIGTERM: answering the requests in hand, then ending\n") !=
           std::string::npos;
  }));
  const auto sent = std::chrono::steady_clock::now();
  const bool reached = pooled.send(health);
  const std::string second = pooled.receive(std::chrono::seconds(5));
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_LT(took, std::chrono::seconds(2)) << second;
  if (reached && !second.empty()) {
    EXPECT_EQ(second.rfind("HTTP/1.1 503", 0), 0u) << second;
    EXPECT_NE(second.find("\r\nConnection: close\r\n"), std::string::npos) << second;
  }
  stopping.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(test::serveMessagesUntil([&] { return transfer.ProcessingComplete(); }));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(transfer.Payload.RowCount, 4);
  std::filesystem::remove_all(dir);
}

// A server without an attachment store would take a job's rows and refuse its
// documents: it does not start, and says why.
TEST(WebServerProgram, RefusesToStartWithoutAnAttachmentStore) {
  const std::filesystem::path dir = test::makeTempDir("no-store");
  std::string output;
  test::ScopedEnv session("QDX_WEBSERVER_SESSION", test::kWebSession);
  EXPECT_EQ(test::runCommand((test::binDir() / "qdxwebserver").string() + " --database " +
                                 test::quoted(dir / "crm.db") + " 2>&1",
                             &output),
            2)
      << output;
  EXPECT_NE(output.find("--attachments is required"), std::string::npos) << output;
  std::filesystem::remove_all(dir);
}

TEST(WebServerProgram, HelpExplainsItsOptions) {
  std::string output;
  ASSERT_EQ(test::runCommand((test::binDir() / "qdxwebserver").string() + " --help", &output), 0);
  for (const char* option : {"--address", "--port", "--database", "--encoding", "--attachments",
                             "--log", "QDX_WEBSERVER_SESSION", "QDX_WEBSERVER_CONNECTION"})
    EXPECT_NE(output.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace qdx
