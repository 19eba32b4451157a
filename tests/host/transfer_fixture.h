// The fixture of the transfer families' tests: a sample CRM database and a
// qdxwebserver on it, and one way to run a family's request over either transport,
// so that one table of cases checks both against the same database.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "tests/common/test_support.h"
#include "tests/host/web_server_process.h"

namespace qdx::test {

enum class Transport { Native, Http };

inline const char* nameOf(Transport t) {
  return t == Transport::Native ? "native" : "http";
}

class TransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTransferClasses();
    m_folder = test::makeTempDir("transfers");
    m_database = m_folder / "crm.db";
    crmdb::SampleOptions options;
    options.contacts = 5;
    crmdb::createSampleDatabase(m_database, options);
    m_server.start(m_database, "gzip", serverArguments());
  }

  virtual std::vector<std::string> serverArguments() { return {}; }

  // Fills a new transfer of the family for the transport, runs it as its callers do
  // and hands its payload to check.
  template <class HTTP, class Native>
  void run(Transport transport, const std::function<void(decltype(HTTP::Payload)&)>& fill,
           const std::function<void(decltype(HTTP::Payload)&)>& check) {
    SCOPED_TRACE(nameOf(transport));
    if (transport == Transport::Native) {
      Native transfer;
      transfer.SetConnectionString(crmdb::connectionStringFor(m_database));
      fill(transfer.Payload);
      transfer.Execute();
      check(transfer.Payload);
    } else {
      HTTP transfer;
      std::vector<std::string> errors;
      m_server.prepare(transfer, errors);
      fill(transfer.Payload);
      test::executeAndWait(transfer);
      EXPECT_TRUE(errors.empty()) << errors.front();
      check(transfer.Payload);
    }
  }

  // A query on the database as it is now.
  ado::RecordsetPtr query(const std::string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(m_database));
    return connection->Execute(ansiToWide(sql));
  }
  long count(const std::string& sql) {
    return query("SELECT COUNT(*) FROM (" + sql + ")")->field(0L).Value().toInt32();
  }

  std::filesystem::path m_folder;
  std::filesystem::path m_database;
  test::WebServerProcess m_server;
};

inline constexpr Transport kTransports[] = {Transport::Native, Transport::Http};

}  // namespace qdx::test
