// The fixture of the transfer families' tests: a sample CRM database, embedded
// (SQLite) or on a private PostgreSQL server, and a qdxwebserver on it, and one way
// to run a family's request over either transport, so that one table of cases
// checks both transports against the same database, for each kind of database.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "tests/common/pg_cluster.h"
#include "tests/common/test_support.h"
#include "tests/host/web_server_process.h"

namespace qdx::test {

enum class Database { Sqlite, PostgreSql };

inline constexpr Database kDatabases[] = {Database::Sqlite, Database::PostgreSql};

inline std::string nameOfDatabase(const ::testing::TestParamInfo<Database>& info) {
  return info.param == Database::Sqlite ? "SQLite" : "PostgreSQL";
}

// A sample CRM database of the kind asked for; gives its connection string.
inline std::u16string makeSampleDatabase(Database kind, const std::filesystem::path& folder,
                                         const crmdb::SampleOptions& options) {
  if (kind == Database::PostgreSql) {
    std::u16string connection = test::createPostgresDatabase();
    crmdb::loadSampleDatabase(connection, options);
    return connection;
  }
  const auto file = folder / "crm.db";
  crmdb::createSampleDatabase(file, options);
  return crmdb::connectionStringFor(file);
}

class TransfersTest : public ::testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    RegisterTransferClasses();
    m_folder = test::makeTempDir("transfers");
    crmdb::SampleOptions options;
    options.contacts = 5;
    m_connectionString = makeSampleDatabase(GetParam(), m_folder, options);
    m_server.start(m_connectionString, "gzip", serverArguments());
  }

  const std::u16string& connectionString() const { return m_connectionString; }

  virtual std::vector<std::string> serverArguments() { return {}; }

  // Fills a new transfer of the family for the transport, runs it as its callers do
  // and hands its payload to check.
  template <class HTTP, class Native>
  void run(Transport transport, const std::function<void(decltype(HTTP::Payload)&)>& fill,
           const std::function<void(decltype(HTTP::Payload)&)>& check) {
    SCOPED_TRACE(nameOf(transport));
    if (transport == Transport::Native) {
      Native transfer;
      transfer.SetConnectionString(m_connectionString);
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
    connection->Open(m_connectionString);
    return connection->Execute(ansiToWide(sql));
  }
  long count(const std::string& sql) {
    return query("SELECT COUNT(*) FROM (" + sql + ") AS counted")->field(0L).Value().toInt32();
  }

  std::filesystem::path m_folder;
  std::u16string m_connectionString;
  test::WebServerProcess m_server;
};

inline constexpr Transport kTransports[] = {Transport::Native, Transport::Http};

}  // namespace qdx::test
