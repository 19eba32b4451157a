// Write requests sent again: a balancer retries a request whose answer it lost, to the
// same server or another over the same database, byte for byte, and the client sends
// one again after an answer it could not read. The repeat answers as the first run
// did and writes nothing twice, also when the first server ended between its rows
// reaching the database and its answer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/com/memory_stream.h"
#include "platform/zip/archive.h"
#include "shared/record_transfers.h"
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

  // The bytes of an InsertRecords request: with together, a recipient's history and
  // attachment rows, which stand or fall together; else two option rows, each on its own.
  std::string insertRequest(bool together, const std::u16string& key) {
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
    return test::requestHead("InsertRecords", test::kWebSession, body.size(),
                             "Connection: close\r\n") +
           body;
  }

  // The answer's component (empty when none came), and the transfer it holds.
  static std::string post(const test::WebServerProcess& server, const std::string& request) {
    test::RawClient client(server.port());
    if (!client.send(request)) return {};
    const std::string answer = client.receive(std::chrono::seconds(30));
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
    const std::string request = insertRequest(together, key);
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
    const std::string request = insertRequest(round % 2 == 0, key);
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
    const std::string request = insertRequest(together, key);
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
  ASSERT_NO_FATAL_FAILURE(expectCommitted(post(server, insertRequest(false, u"K0000000001"))));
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

INSTANTIATE_TEST_SUITE_P(Databases, RepeatedWritesTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

}  // namespace
}  // namespace qdx
