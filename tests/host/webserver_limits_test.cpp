// What one client may cost a running qdxwebserver: a request is refused from its
// headers before its body is read, slow senders lose their connections at the
// deadlines and hold no serving thread meanwhile, a request inflates only up to its
// own cap, and a query stops when its client goes, so that none of these stops the
// service for the others.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "platform/ado/ado_query.h"
#include "platform/base/unique_fd.h"
#include "platform/vcl/filer.h"
#include "platform/zip/archive.h"
#include "shared/cookies.h"
#include "tests/common/test_support.h"
#include "tests/host/raw_client.h"
#include "tests/host/transfer_fixture.h"
#include "tests/host/web_server_process.h"

namespace qdx {
namespace {

using Clock = std::chrono::steady_clock;
using test::RawClient;
using test::requestHead;

std::string textOf(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A GetRecords request body: its queries in order.
std::string getRecordsBody(const std::vector<std::u16string>& queries) {
  zip::MemoryArchive archive;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    TADOCommand command;
    command.CommandText = queries[i];
    archive.add("Island" + std::to_string(i) + ".Component", vcl::WriteComponentToBytes(command));
  }
  return textOf(archive.save());
}

class WebServerLimitsTest : public ::testing::TestWithParam<test::Database> {
 protected:
  void SetUp() override {
    RegisterTransferClasses();
    crmdb::SampleOptions options;
    options.contacts = 20;
    m_connectionString = test::makeSampleDatabase(GetParam(), test::makeTempDir("crm"), options);
  }
  void start(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--test-methods"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    m_server.start(m_connectionString, "none", all);
    const std::string url = utf16ToUtf8(m_server.url());
    m_port = std::stoi(url.substr(url.rfind(':') + 1));
  }
  // Whether a request refused from its headers alone is answered within the wait: a
  // serving thread was free for it.
  bool serves(std::chrono::milliseconds wait) {
    RawClient client(m_port);
    client.send(requestHead("Probe", "someone-else", 0));
    return client.receive(wait).rfind("HTTP/1.1 403", 0) == 0;
  }

  std::u16string m_connectionString;
  test::WebServerProcess m_server;
  int m_port = 0;
};

TEST_P(WebServerLimitsTest, TheHeadersAloneRefuseARequestBeforeItsBody) {
  start({"--max-request-mb", "1"});
  std::string padding;  // headers past 64 KB, each line within the usual line limit
  for (int i = 0; i < 9; ++i) padding += "X-Pad: " + std::string(8000, 'p') + "\r\n";
  struct Case {
    std::string head;
    const char* status;
  } cases[] = {
      {requestHead("Probe", "someone-else", 200u << 20), "HTTP/1.1 403"},
      {requestHead("Probe", test::kWebSession, 2u << 20), "HTTP/1.1 413"},
      {requestHead("Probe", test::kWebSession, 200u << 10, "Content-Encoding: gzip\r\n"),
       "HTTP/1.1 415"},
      {requestHead("Probe", test::kWebSession, 200u << 20, "Expect: 100-continue\r\n"),
       "HTTP/1.1 413"},
      {requestHead("Probe", test::kWebSession, 1000, padding), "HTTP/1.1 431"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    RawClient client(m_port);
    ASSERT_TRUE(client.send(c.head));
    client.send(std::string(1000, 'x'));
    // The answer comes with only a sliver of the body sent.
    EXPECT_EQ(client.receive(std::chrono::seconds(5)).rfind(c.status, 0), 0u);
  }
}

TEST_P(WebServerLimitsTest, SlowSendersLoseTheirConnectionsAtTheDeadlines) {
  start({"--header-timeout", "1", "--body-timeout", "1"});
  // More clients than serving threads, each sending a byte every 300 ms: half of them
  // their headers, half their body after whole headers.
  const std::string body(100, 'x');
  const std::string trickledHead = requestHead("Probe", test::kWebSession, body.size());
  const int clients = static_cast<int>(std::max(8u, std::thread::hardware_concurrency())) + 8;
  std::atomic<int> cut{0};
  std::atomic<bool> over{false};
  std::vector<std::thread> senders;
  for (int i = 0; i < clients; ++i)
    senders.emplace_back([&, i] {
      RawClient client(m_port);
      if (i % 2 == 1) client.send(trickledHead);
      const std::string& slow = i % 2 == 0 ? trickledHead : body;
      for (char c : slow) {
        if (over || !client.send(std::string(1, c))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      // The server ended the connection; reading sees its end (or an answer).
      if (!over) client.receive(std::chrono::seconds(1));
      if (!over) ++cut;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const bool served = serves(std::chrono::seconds(5));
  for (int i = 0; i < 100 && cut < clients; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  over = true;
  for (std::thread& t : senders) t.join();
  EXPECT_TRUE(served);
  EXPECT_EQ(cut, clients);
}

// Connections that have sent part of their headers, more of them than serving
// threads, hold none of those threads while they wait for their deadline: a request
// beside them is answered at once.
TEST_P(WebServerLimitsTest, UnfinishedHeadersHoldNoServingThread) {
  start({"--header-timeout", "120"});
  const int clients = static_cast<int>(std::max(8u, std::thread::hardware_concurrency())) + 8;
  const std::string head = requestHead("Probe", test::kWebSession, 0);
  std::vector<RawClient> slow;
  for (int i = 0; i < clients; ++i) {
    slow.emplace_back(m_port);
    ASSERT_TRUE(slow.back().send(head.substr(0, head.size() / 2)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(serves(std::chrono::seconds(10)));
  // They are still waiting, not cut: the rest of a head is then served.
  ASSERT_TRUE(slow.front().send(head.substr(head.size() / 2)));
  EXPECT_EQ(slow.front().receive(std::chrono::seconds(10)).rfind("HTTP/1.1 ", 0), 0u);
}

// Clients holding a session that send their bodies slowly, more of them than serving
// threads, hold none of those threads: another user's request is answered at once,
// and each of theirs once its body is whole, logged once.
TEST_P(WebServerLimitsTest, SlowBodiesHoldNoServingThread) {
  start({});
  const std::string body = getRecordsBody({u"SELECT 1 AS A"});
  const int clients = static_cast<int>(std::max(8u, std::thread::hardware_concurrency())) + 8;
  std::vector<RawClient> slow;
  for (int i = 0; i < clients; ++i) {
    slow.emplace_back(m_port);
    ASSERT_TRUE(slow.back().send(
        requestHead("GetRecords", test::kWebSession, body.size(), "Connection: close\r\n") +
        body.substr(0, body.size() / 2)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(serves(std::chrono::seconds(10)));
  for (RawClient& client : slow) ASSERT_TRUE(client.send(body.substr(body.size() / 2)));
  for (RawClient& client : slow) {
    const std::string answer = client.receive(std::chrono::seconds(30));
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_EQ(answer.find("Error=True"), std::string::npos) << answer;
  }
  const std::string log = test::readFile(m_server.logFile());
  EXPECT_EQ(test::occurrences(log, "?method=GetRecords "), static_cast<std::size_t>(clients))
      << log;
  EXPECT_EQ(test::occurrences(log, "?method=GetRecords 200 ok "), static_cast<std::size_t>(clients))
      << log;
}

TEST_P(WebServerLimitsTest, ARequestInflatesOnlyUpToItsOwnCap) {
  start({"--max-request-inflated-mb", "1"});
  zip::MemoryArchive archive;
  archive.add(".Component", std::vector<std::uint8_t>(8u << 20, 0));
  const std::string bomb = textOf(archive.save());
  ASSERT_LT(bomb.size(), 64u << 10);
  RawClient client(m_port);
  ASSERT_TRUE(client.send(requestHead("Probe", test::kWebSession, bomb.size()) + bomb));
  const std::string answer = client.receive(std::chrono::seconds(10));
  EXPECT_NE(answer.find("Error=True"), std::string::npos) << answer;
  EXPECT_NE(answer.find("larger than the allowed size"), std::string::npos) << answer;
}

TEST_P(WebServerLimitsTest, AQueryStopsWhenItsClientGoes) {
  start({});
  // Far longer than the test: eight cross joins of twenty contacts.
  const std::u16string endless =
      u"SELECT COUNT(*) FROM CONTACT A, CONTACT B, CONTACT C, CONTACT D, CONTACT E, CONTACT F, "
      u"CONTACT G, CONTACT H";
  // The client goes while the endless query runs, or while the server is between the
  // short queries before it, when no statement runs that a cancel could stop.
  std::vector<std::u16string> shortFirst(5000, u"SELECT 1");
  shortFirst.push_back(endless);
  for (const std::string& body : {getRecordsBody({endless}), getRecordsBody(shortFirst)}) {
    SCOPED_TRACE(body.size());
    // More of them than serving threads; each client gives up after a moment.
    const int clients = static_cast<int>(std::max(8u, std::thread::hardware_concurrency())) + 4;
    std::vector<RawClient> waiting;
    for (int i = 0; i < clients; ++i) {
      waiting.emplace_back(m_port);
      ASSERT_TRUE(
          waiting.back().send(requestHead("GetRecords", test::kWebSession, body.size()) + body));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (RawClient& client : waiting) client.close();
    EXPECT_TRUE(serves(std::chrono::seconds(10)));
  }
}

TEST_P(WebServerLimitsTest, AHugeValueIsRefusedWithAnError) {
  start({"--max-answer-mb", "1"});
  const std::u16string huge = GetParam() == test::Database::Sqlite
                                  ? u"SELECT zeroblob(67108864) AS B"
                                  : u"SELECT repeat('x', 67108864) AS B";
  const std::string body = getRecordsBody({huge});
  RawClient client(m_port);
  ASSERT_TRUE(client.send(requestHead("GetRecords", test::kWebSession, body.size()) + body));
  const std::string answer = client.receive(std::chrono::seconds(60));
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("Error=True"), std::string::npos) << answer;
  EXPECT_NE(answer.find("The answer would be larger than the server sends."), std::string::npos)
      << answer;
  // The server goes on serving.
  EXPECT_TRUE(serves(std::chrono::seconds(10)));
}

INSTANTIATE_TEST_SUITE_P(Databases, WebServerLimitsTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

}  // namespace
}  // namespace qdx
