#include <gtest/gtest.h>

#include "host/crmdb/crm_database.h"
#include "host/webserver/probe_transfer.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"
#include "tests/host/transfer_fixture.h"
#include "tests/host/web_server_process.h"

namespace qdx {
namespace {

using webserver::THTTPProbeTransfer;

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
    const char* request;  // the line's method, target and status
    const char* error;    // the reason logged, or none
  };
  for (const Case& c :
       {Case{test::kWebSession, "CONTACT", "POST /crm/QDXMailMergeServer.ashx?method=Probe 200 ",
             nullptr},
        Case{test::kWebSession, "CONTACT; DROP",
             "POST /crm/QDXMailMergeServer.ashx?method=Probe 200 ", "The table cannot be counted"},
        Case{"someone-else", "CONTACT", "POST /crm/QDXMailMergeServer.ashx?method=Probe 403 ",
             "the session cookie is missing or not this server's"}}) {
    SCOPED_TRACE(c.table);
    std::filesystem::resize_file(m_server.logFile(), 0);
    THTTPProbeTransfer transfer;
    prepare(transfer, c.session);
    transfer.Payload.TableName = c.table;
    transfer.Payload.Text = u"the body's own words";
    run(transfer);
    // The request's line is written once its answer has gone.
    const std::string line = std::string(" request ") + c.request;
    std::string log;
    EXPECT_TRUE(test::waitUntil([&] {
      log = test::readFile(m_server.logFile());
      return log.find(line) != std::string::npos;
    })) << log;
    EXPECT_NE(log.find(" in="), std::string::npos) << log;
    if (c.error)
      EXPECT_NE(
          log.find(std::string(" error /crm/QDXMailMergeServer.ashx?method=Probe: ") + c.error),
          std::string::npos)
          << log;
    else
      EXPECT_EQ(log.find(" error "), std::string::npos) << log;
    for (const char* secret : {test::kWebSession, "ASP.NET_SessionId", "the body's own words"})
      EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, WebServerTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

// A server database that refuses the login: the failure names the cause, never the password.
TEST(WebServerPostgresTest, AWrongPasswordComesBackWithoutThePassword) {
  RegisterTransferClasses();
  webserver::RegisterProbeClasses();
  const std::string wrong = "N0tTheR1ghtPassw0rd";
  test::createPostgresDatabase();  // the server is running
  test::WebServerProcess server;
  server.start(test::postgresConnectionString("postgres", wrong), "none", {"--test-methods"});
  THTTPProbeTransfer transfer;
  std::vector<std::string> errors;
  server.prepare(transfer, errors);
  transfer.SetConnectionString(server.url("?method=Probe"));
  transfer.Payload.TableName = "ACCOUNT";
  test::executeAndWait(transfer);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("password authentication failed"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[0].find(wrong), std::string::npos) << errors[0];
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
