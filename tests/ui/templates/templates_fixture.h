// The fixture of the template and library tests that read the sample CRM database: the
// database, its sample library folder, a qdxwebserver serving both, an offscreen
// application and scripted prompts; queries run through a dialog's data binding over
// either transport.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <thread>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_library.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/win/message_box.h"
#include "shared/transfer.h"
#include "tests/common/test_support.h"
#include "tests/host/web_server_process.h"
#include "ui/framework/data_dialog.h"

namespace qdx::test {

inline constexpr Transport kBothTransports[] = {Transport::Native, Transport::Http};
// The sample database's user, Lee.
inline constexpr char16_t kLee[] = u"UQDX10000001";

class TemplatesData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_templates_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterTransferClasses();
    s_folder = new std::filesystem::path(makeTempDir("crm"));
    s_file = new std::filesystem::path(*s_folder / "crm.db");
    s_library = new std::filesystem::path(*s_folder / "Library");
    crmdb::createSampleDatabase(*s_file);
    crmdb::createSampleLibrary(*s_library);
    s_server = new WebServerProcess;
    s_server->start(crmdb::connectionStringFor(*s_file), "gzip",
                    {"--library", s_library->string()});
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }

  static void bind(TDataDialogBinding& binding, Transport transport) {
    binding.WaitSleep = test::quickWaitSleep();
    binding.TransportType = transport == Transport::Native ? ttNative : ttHTTP;
    binding.SetConnectionString(transport == Transport::Native ? crmdb::connectionStringFor(*s_file)
                                                               : s_server->url());
  }
  static TCookies sessionCookies() {
    TCookies cookies;
    cookies.Add() = SessionCookie();
    return cookies;
  }

  // Runs the query's SQL as a data island of a dialog's binding.
  static void runQuery(TADOQuery& query, Transport transport) {
    TDataDialogBinding binding;
    bind(binding, transport);
    TDataIsland& island = binding.Binder().DataIslands().Add();
    island.AutoBind = false;
    island.Query = &query;
    std::string error;
    binding.HTTPTransport().OnException = [&](void*, const std::exception& e) { error = e.what(); };
    binding.Execute(sessionCookies());
    if (transport == Transport::Http) binding.WaitForHTTP();
    ASSERT_EQ(error, "");
    binding.Binder().DataIslands().clear();
  }

  static std::u16string scalar(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    return connection->Execute(sql)->field(0L).Value().toString();
  }

  static void execute(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  }

  static std::vector<std::u16string> boxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }

  static inline std::filesystem::path* s_folder = nullptr;
  static inline std::filesystem::path* s_file = nullptr;
  static inline std::filesystem::path* s_library = nullptr;
  static inline WebServerProcess* s_server = nullptr;
};

}  // namespace qdx::test
