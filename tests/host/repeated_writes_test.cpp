// Write requests sent again: a balancer retries a request whose answer it lost, to the
// same server or another over the same database, byte for byte with its key, and the
// client sends one again after an answer it could not read. The repeat answers as the
// first run did and writes nothing twice, also when the first server ended between its
// rows reaching the database and its answer. A key names one request: another body
// under it is refused, and a request without one is written as it comes. Servers that
// start together on a new database all make ready for the claims.
#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/webserver/write_claims.h"
#include "platform/com/memory_stream.h"
#include "platform/zip/archive.h"
#include "shared/record_transfers.h"
#include "shared/transfer_util.h"
#include "tests/host/raw_client.h"
#include "tests/host/transfer_fixture.h"

namespace qdx {
namespace {

using test::Database;

class RepeatedWritesTest : public ::testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    RegisterTransferClasses();
    crmdb::SampleOptions options;
    options.contacts = 2;
    m_connectionString = test::makeSampleDatabase(GetParam(), m_folder, options);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // A new row of table, detached, as the engine sends it.
  ado::RecordsetPtr newRow(const std::u16string& table, const std::vector<std::u16string>& columns,
                           const std::vector<std::u16string>& values) {
    auto connection = ado::Connection::create();
    connection->Open(m_connectionString);
    auto rs = ado::Recordset::create();
    rs->Open(u"SELECT * FROM " + table + u" WHERE 1=2", connection, ado::adOpenStatic,
             ado::adLockBatchOptimistic);
    std::vector<Variant> variants;
    for (const std::u16string& value : values) variants.emplace_back(value);
    rs->AddNew(columns, variants);
    rs->Update();
    rs->putActiveConnection(nullptr);
    return rs;
  }

  // The bytes of an InsertRecords request under the request's key (none when empty):
  // with together, a recipient's history and attachment rows, which stand or fall
  // together; else two option rows, each on its own.
  std::string insertRequest(bool together, const std::u16string& key,
                            const std::string& requestKey) {
    THTTPInsertsTransfer transfer;
    if (together) {
      TInsert& history = transfer.Payload.Inserts.Add();
      history.MainTable = "HISTORY";
      history.SetRecordset(newRow(u"HISTORY", {u"HISTORYID", u"DESCRIPTION"},
                                  {u"H" + key, u"Письмо для Анны Смирновой"}));
      TInsert& attachment = transfer.Payload.Inserts.Add();
      attachment.MainTable = "ATTACHMENT";
      attachment.SetRecordset(newRow(u"ATTACHMENT", {u"ATTACHID", u"HISTORYID", u"FILENAME"},
                                     {u"A" + key, u"H" + key, u"Письмо " + key + u".doc"}));
    } else {
      for (const char16_t* which : {u"1", u"2"}) {
        TInsert& option = transfer.Payload.Inserts.Add();
        option.MainTable = "USEROPTIONS";
        option.SetRecordset(newRow(u"USEROPTIONS", {u"OPTIONID", u"NAME", u"CATEGORY"},
                                   {u"O" + key + which, u"repeat", u"MailMerge"}));
      }
    }
    ComPtr<IStream> component = createMemoryStream();
    transfer.WriteToStream(component.get());
    zip::MemoryArchive archive;
    archive.add("THTTPInsertsTransfer.Component", readAllBytes(component.get()));
    const std::vector<std::uint8_t> bytes = archive.save();
    const std::string body(bytes.begin(), bytes.end());
    const std::string keyHeader =
        requestKey.empty() ? "" : std::string(kRequestKeyHeader) + ": " + requestKey + "\r\n";
    return test::requestHead("InsertRecords", test::kWebSession, body.size(),
                             keyHeader + "Connection: close\r\n") +
           body;
  }

  // The whole answer; empty when none came.
  static std::string answerTo(const test::WebServerProcess& server, const std::string& request) {
    test::RawClient client(server.port());
    if (!client.send(request)) return {};
    return client.receive(std::chrono::seconds(30));
  }
  // The answer's component (empty when none came, or an error), and the transfer it holds.
  static std::string post(const test::WebServerProcess& server, const std::string& request) {
    const std::string answer = answerTo(server, request);
    if (answer.rfind("HTTP/1.1 200", 0) != 0 || answer.find("Error=True") != std::string::npos)
      return {};
    const std::string body = test::answerBody(answer);
    const auto archive = zip::MemoryArchive::open(
        std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    const auto& content = archive.entry(0).content;
    return {content.begin(), content.end()};
  }
  static void expectCommitted(const std::string& component) {
    ASSERT_FALSE(component.empty());
    THTTPInsertsTransfer transfer;
    const std::vector<std::uint8_t> bytes(component.begin(), component.end());
    transfer.ReadFromStream(createMemoryStream(bytes).get());
    ASSERT_EQ(transfer.Payload.Inserts.count(), 2);
    for (int i = 0; i < 2; ++i) {
      const TInsert& item = transfer.Payload.Inserts.GetItem(i);
      EXPECT_TRUE(item.Committed) << i;
      EXPECT_FALSE(item.RolledBack) << i;
      EXPECT_EQ(item.ErrorCode, 0) << i;
      EXPECT_TRUE(item.ErrorMessage.empty()) << i;
    }
  }

  long count(const std::string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(m_connectionString);
    return connection->Execute(ansiToWide(sql))->field(0L).Value().toInt32();
  }
  long rowsOf(const std::u16string& key) {
    const std::string k = utf16ToUtf8(key);
    return count("SELECT COUNT(*) FROM HISTORY WHERE HISTORYID = 'H" + k + "'") +
           count("SELECT COUNT(*) FROM ATTACHMENT WHERE ATTACHID = 'A" + k + "'") +
           count("SELECT COUNT(*) FROM USEROPTIONS WHERE OPTIONID LIKE 'O" + k + "_'");
  }

  const std::filesystem::path m_folder = test::makeTempDir("repeats");
  std::u16string m_connectionString;
};

// The same bytes three times: again to the server that answered, then to another over
// the same database. Each answer is the first one; each row is there once.
TEST_P(RepeatedWritesTest, ARepeatedInsertAnswersAsTheFirstAndWritesNothingTwice) {
  test::WebServerProcess first, second;
  first.start(m_connectionString, "none");
  second.start(m_connectionString, "none");
  for (const bool together : {true, false}) {
    SCOPED_TRACE(together ? "together" : "each on its own");
    const std::u16string key = together ? u"T0000000001" : u"E0000000001";
    const std::string request = insertRequest(together, key, "repeated-" + utf16ToUtf8(key));
    const std::string answer = post(first, request);
    ASSERT_NO_FATAL_FAILURE(expectCommitted(answer));
    EXPECT_EQ(rowsOf(key), 2);
    EXPECT_EQ(post(first, request), answer);
    EXPECT_EQ(post(second, request), answer);
    EXPECT_EQ(rowsOf(key), 2);
  }
}

// Two servers take the same request at once (a balancer that gave up on the first
// too soon): both answer that it was written, and it was written once.
TEST_P(RepeatedWritesTest, OneRequestOnTwoServersAtOnceIsWrittenOnce) {
  test::WebServerProcess first, second;
  first.start(m_connectionString, "none");
  second.start(m_connectionString, "none");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::u16string key = u"C000000000" + utf8ToUtf16(std::to_string(round));
    const std::string request = insertRequest(round % 2 == 0, key, "at-once-" + utf16ToUtf8(key));
    std::string one, other;
    std::thread racer([&] { other = post(second, request); });
    one = post(first, request);
    racer.join();
    expectCommitted(one);
    expectCommitted(other);
    EXPECT_EQ(rowsOf(key), 2);
  }
}

// The server ends after the rows reached the database and before its answer left; the
// request sent again to another server is answered as written, and nothing is
// written twice.
TEST_P(RepeatedWritesTest, ARetryAfterTheServerDiedBetweenWriteAndAnswerWritesOnce) {
  for (const bool together : {true, false}) {
    SCOPED_TRACE(together ? "together" : "each on its own");
    test::WebServerProcess dying, other;
    dying.start(m_connectionString, "none", {"--test-exit-after-write", "1"});
    other.start(m_connectionString, "none");
    const std::u16string key = together ? u"D0000000001" : u"F0000000001";
    const std::string request = insertRequest(together, key, "after-death-" + utf16ToUtf8(key));
    EXPECT_EQ(post(dying, request), "");  // no answer
    int status = 0;
    EXPECT_TRUE(test::waitUntil([&] { return dying.ended(status); }));
    EXPECT_EQ(rowsOf(key), 2);  // it had landed
    ASSERT_NO_FATAL_FAILURE(expectCommitted(post(other, request)));
    EXPECT_EQ(rowsOf(key), 2);
  }
}

// An insert that meets a key taken already fails as before, and the log says so with
// the database's code and kind, never its text (which names the table's columns).
TEST_P(RepeatedWritesTest, ARefusedInsertIsLoggedByItsCodeAndKind) {
  test::WebServerProcess server;
  server.start(m_connectionString, "none");
  ASSERT_NO_FATAL_FAILURE(
      expectCommitted(post(server, insertRequest(false, u"K0000000001", "refused-K0000000001"))));
  // Another request (another description) for the same keys.
  THTTPInsertsTransfer transfer;
  std::vector<std::string> errors;
  server.prepare(transfer, errors);
  TInsert& option = transfer.Payload.Inserts.Add();
  option.MainTable = "USEROPTIONS";
  option.SetRecordset(newRow(u"USEROPTIONS", {u"OPTIONID", u"NAME", u"CATEGORY"},
                             {u"OK00000000011", u"taken", u"MailMerge"}));
  test::executeAndWait(transfer);
  EXPECT_FALSE(transfer.Payload.Inserts.GetItem(0).Committed);
  std::string log;
  EXPECT_TRUE(test::waitUntil([&] {
    log = test::readFile(server.logFile());
    return log.find(" failed-items=1 ") != std::string::npos;
  })) << log;
  EXPECT_NE(log.find(": item 0 failed: code 0x80040E2F, SQL state 23000 (integrity constraint "
                     "violation)"),
            std::string::npos)
      << log;
  for (const char* text :
       {"OPTIONID", "optionid", "USEROPTIONS", "useroptions", "UNIQUE", "unique"})
    EXPECT_EQ(log.find(text), std::string::npos) << text << " in\n" << log;
}

// A key names one request. Under a key that came with another body a request is refused
// and writes nothing; a request without a key (a client older than the keys) claims
// nothing, so the same bytes again are a new insert of rows already there, refused
// for their keys rather than answered as written; a key that cannot be one is refused,
// an empty one too.
TEST_P(RepeatedWritesTest, AKeyNamesOneRequestAndARequestWithoutOneIsWrittenAsItComes) {
  test::WebServerProcess server;
  server.start(m_connectionString, "none");
  for (const bool together : {true, false}) {
    SCOPED_TRACE(together ? "together" : "each on its own");
    const std::string requestKey = together ? "0123456789abcdef-T" : "0123456789abcdef-E";
    const std::u16string first = together ? u"G0000000001" : u"H0000000001";
    const std::u16string other = together ? u"G0000000002" : u"H0000000002";
    ASSERT_NO_FATAL_FAILURE(
        expectCommitted(post(server, insertRequest(together, first, requestKey))));
    const std::string refused = answerTo(server, insertRequest(together, other, requestKey));
    EXPECT_NE(refused.find("Error=True"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Idempotency-Key came before with another request"), std::string::npos)
        << refused;
    EXPECT_EQ(rowsOf(other), 0);
    EXPECT_EQ(rowsOf(first), 2);
  }

  const std::string keyless = insertRequest(false, u"N0000000001", "");
  ASSERT_NO_FATAL_FAILURE(expectCommitted(post(server, keyless)));
  const std::string again = post(server, keyless);
  ASSERT_FALSE(again.empty());
  THTTPInsertsTransfer transfer;
  const std::vector<std::uint8_t> bytes(again.begin(), again.end());
  transfer.ReadFromStream(createMemoryStream(bytes).get());
  ASSERT_EQ(transfer.Payload.Inserts.count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(transfer.Payload.Inserts.GetItem(i).Committed) << i;
    EXPECT_NE(transfer.Payload.Inserts.GetItem(i).ErrorCode, 0) << i;
  }
  EXPECT_EQ(rowsOf(u"N0000000001"), 2);

  // What follows the header's colon: a header sent empty is not one left out.
  for (const char* unusable :
       {" too-short", " has:a:colon-in-it", " has space in it-x", "", " \t"}) {
    SCOPED_TRACE(unusable);
    std::string request = insertRequest(false, u"U0000000001", "");
    request.insert(request.find("\r\n") + 2,
                   std::string(kRequestKeyHeader) + ":" + unusable + "\r\n");
    const std::string answer = answerTo(server, request);
    EXPECT_NE(answer.find("Error=True"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Idempotency-Key is not usable"), std::string::npos) << answer;
    EXPECT_EQ(rowsOf(u"U0000000001"), 0);
  }
}

// Servers that start together on one database make the claims table at once, on a
// database without it or with the form made before claims kept their body's digest:
// each finds the table ready, none is refused.
TEST_P(RepeatedWritesTest, ServersMakingReadyForClaimsAtOnceAllSucceed) {
  constexpr int kServers = 8;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    {
      auto connection = ado::Connection::create();
      connection->Open(m_connectionString);
      connection->Execute(u"DROP TABLE IF EXISTS QDXWRITECLAIM");
      if (round % 2 == 1)
        connection->Execute(
            u"CREATE TABLE QDXWRITECLAIM (CLAIMKEY VARCHAR(100) NOT NULL PRIMARY KEY, "
            u"CLAIMED VARCHAR(24) NOT NULL)");
    }
    std::latch start(kServers);
    std::mutex lock;
    std::vector<std::string> failures;
    std::vector<std::thread> servers;
    for (int i = 0; i < kServers; ++i)
      servers.emplace_back([&] {
        start.arrive_and_wait();
        try {
          webserver::PrepareWriteClaims(m_connectionString);
        } catch (const std::exception& e) {
          std::lock_guard guard(lock);
          failures.push_back(e.what());
        }
      });
    for (std::thread& server : servers) server.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT CLAIMKEY, BODYDIGEST, CLAIMED FROM "
                    "QDXWRITECLAIM) AS claims"),
              0);
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, RepeatedWritesTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

}  // namespace
}  // namespace qdx
