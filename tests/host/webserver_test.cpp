#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/crmdb/crm_database.h"
#include "host/webserver/probe_transfer.h"
#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "shared/scrambler.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

using webserver::THTTPProbeTransfer;

constexpr char kSession[] = "session-4711";

// A qdxwebserver process on loopback, stopped with the fixture.
class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTransferClasses();
    webserver::RegisterProbeClasses();
    m_database = test::makeTempDir("crm") / "crm.db";
    crmdb::SampleOptions options;
    options.contacts = 20;
    crmdb::createSampleDatabase(m_database, options);
  }
  void TearDown() override {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  // Starts the server and reads its port from the line it prints.
  void startServer(const std::string& encoding) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    m_pid = ::fork();
    ASSERT_GE(m_pid, 0);
    if (m_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("QDX_WEBSERVER_SESSION", kSession, 1);
      std::string program = (test::binDir() / "qdxwebserver").string();
      ::execl(program.c_str(), program.c_str(), "--database", m_database.c_str(), "--port", "0",
              "--encoding", encoding.c_str(), "--test-methods", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::FILE* lines = ::fdopen(out[0], "r");
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
    std::fclose(lines);
    std::string text = line;
    auto colon = text.rfind(':');
    ASSERT_EQ(text.rfind("listening on 127.0.0.1:", 0), 0u) << text;
    m_port = std::stoi(text.substr(colon + 1));
  }

  void prepare(THTTPProbeTransfer& transfer, const std::string& sessionValue) {
    transfer.SetConnectionString(utf8ToUtf16("http://127.0.0.1:" + std::to_string(m_port) +
                                             "/crm/QDXMailMergeServer.ashx?method=Probe"));
    TCookies cookies;
    cookies.Add() = {u"ASP.NET_SessionId",
                     utf8ToUtf16(CryptString(sessionValue, cookieScramblerKey(), true))};
    transfer.Cookies().assignCookies(cookies);
    transfer.OnException = [this](void*, const std::exception& e) {
      auto* q = dynamic_cast<const Exception*>(&e);
      m_errors.push_back(q ? q->message() : e.what());
      if (auto* data = dynamic_cast<const EHTTPDataTransferError*>(&e))
        m_errorCode = data->ErrorCode;
    };
  }

  static void run(THTTPProbeTransfer& transfer) {
    transfer.Execute();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!transfer.ProcessingComplete() && std::chrono::steady_clock::now() < deadline) {
      processMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(transfer.ProcessingComplete());
    for (int i = 0; i < 200 && ThreadWorkerCountForTesting() > 0; ++i) {
      processMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::filesystem::path m_database;
  pid_t m_pid = -1;
  int m_port = 0;
  std::vector<std::string> m_errors;
  int m_errorCode = -1;
};

TEST_F(WebServerTest, ProbeRoundTripsThroughTheServerInEachEncoding) {
  for (const char* encoding : {"none", "gzip", "deflate"}) {
    startServer(encoding);
    THTTPProbeTransfer transfer;
    prepare(transfer, kSession);
    transfer.Payload.Text = u"hello, server";
    transfer.Payload.TableName = "CONTACT";
    run(transfer);
    EXPECT_TRUE(m_errors.empty()) << encoding << ": " << m_errors.front();
    EXPECT_EQ(transfer.Payload.RowCount, 20) << encoding;
    EXPECT_EQ(transfer.Payload.Echo, u"hello, server") << encoding;
    EXPECT_EQ(transfer.Cookies().count(), 1);
    TearDown();
    m_pid = -1;
  }
}

TEST_F(WebServerTest, FailuresComeBackAsErrorCookies) {
  startServer("none");
  THTTPProbeTransfer transfer;
  prepare(transfer, kSession);
  transfer.Payload.TableName = "ACCOUNT; DROP TABLE ACCOUNT";
  run(transfer);
  ASSERT_EQ(m_errors.size(), 1u);
  EXPECT_EQ(m_errors[0].rfind("There was an error getting data: The table cannot be counted", 0),
            0u)
      << m_errors[0];
  EXPECT_EQ(m_errorCode, 2);
  EXPECT_EQ(transfer.Payload.RowCount, -1);
}

TEST_F(WebServerTest, RefusesARequestWithoutTheSessionCookie) {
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

TEST(WebServerProgram, HelpExplainsItsOptions) {
  std::string output;
  ASSERT_EQ(test::runCommand((test::binDir() / "qdxwebserver").string() + " --help", &output), 0);
  for (const char* option :
       {"--address", "--port", "--database", "--encoding", "QDX_WEBSERVER_SESSION"})
    EXPECT_NE(output.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace qdx
