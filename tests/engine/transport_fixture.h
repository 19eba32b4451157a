// The fixture of the engine tests that run over both transports: the sample CRM
// database in the test's own folder, and the engine's data access to it, straight
// to the database or through a web server stand-in started on it with the host's
// session cookie. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/data_access.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "shared/data_binder.h"
#include "shared/transfer.h"
#include "tests/common/pg_cluster.h"
#include "tests/engine/engine_test_support.h"
#include "tests/host/web_server_process.h"

namespace qdx::engine::test {

using qdx::test::Transport;

inline constexpr Transport kTransports[] = {Transport::Native, Transport::Http};

inline std::string nameOfTransport(const ::testing::TestParamInfo<Transport>& info) {
  return qdx::test::nameOf(info.param);
}

class TransportTest : public EngineTest, public ::testing::WithParamInterface<Transport> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterTransferClasses();
    RegisterDataBinderClasses();
  }
  void TearDown() override {
    data.reset();
    m_server.stop();
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
    EngineTest::TearDown();
  }
  bool http() const { return GetParam() == Transport::Http; }

  // Makes the test's folder (hint names it) and the sample database in it.
  void createDatabase(const std::string& hint, const crmdb::SampleOptions& options = {}) {
    m_folder = qdx::test::makeTempDir(hint);
    m_database = m_folder / "crm.db";
    crmdb::createSampleDatabase(m_database, options);
  }
  // The same sample database on the tests' private PostgreSQL server.
  void createPostgresDatabase(const std::string& hint, const crmdb::SampleOptions& options = {}) {
    m_folder = qdx::test::makeTempDir(hint);
    m_connection = qdx::test::createPostgresDatabase();
    crmdb::loadSampleDatabase(m_connection, options);
  }
  std::u16string databaseConnection() const {
    return m_connection.empty() ? crmdb::connectionStringFor(m_database) : m_connection;
  }

  // Makes the engine's data access over the test's transport; the web server, for
  // HTTP, is started with serverArguments besides the usual ones.
  void connectData(const std::vector<std::string>& serverArguments = {}) {
    data = std::make_unique<TEngineDataAccess>(*engine);
    if (http()) {
      m_server.start(databaseConnection(), "gzip", serverArguments);
      data->ConnectionString = m_server.url();
      data->Cookies.Add() = qdx::test::SessionCookie();
      data->CreateDataComponents(transHTTP);
    } else {
      data->ConnectionString = databaseConnection();
      data->CreateDataComponents(transNative);
    }
  }

  // Runs a statement straight on the database, past the engine.
  void execute(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(databaseConnection());
    connection->Execute(sql);
  }

  std::filesystem::path m_folder;
  std::filesystem::path m_database;
  std::u16string m_connection;  // a PostgreSQL database's; empty for the file's
  qdx::test::WebServerProcess m_server;
  std::unique_ptr<TEngineDataAccess> data;
};

}  // namespace qdx::engine::test
