// The fixture of the data dialogs' tests: a sample CRM database, a qdxwebserver on
// it, an offscreen application, scripted prompts, and the dialogs set up for either
// transport as their callers set them up.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <thread>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/win/message_box.h"
#include "shared/transfer.h"
#include "tests/common/test_support.h"
#include "tests/host/web_server_process.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/forms_util.h"

namespace qdx::test {

inline constexpr Transport kBothTransports[] = {Transport::Native, Transport::Http};

class DataDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_dialogs_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    RegisterTransferClasses();
    s_folder = new std::filesystem::path(makeTempDir("crm"));
    s_file = new std::filesystem::path(*s_folder / "crm.db");
    crmdb::createSampleDatabase(*s_file);
    s_server = new WebServerProcess;
    s_server->start(crmdb::connectionStringFor(*s_file), "gzip");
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

  // The transport type, connection string and cookies a caller gives a dialog.
  template <class Form>
  static void connect(Form& form, Transport transport) {
    form.Binding().WaitSleep = test::quickWaitSleep();
    if (transport == Transport::Native) {
      form.SetTransportType(ttNative);
      form.SetConnectionString(crmdb::connectionStringFor(*s_file));
    } else {
      form.SetTransportType(ttHTTP);
      form.SetConnectionString(s_server->url());
      form.Cookies.Clear();
      form.Cookies.Add() = SessionCookie();
    }
  }

  static ado::RecordsetPtr query(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    return connection->Execute(sql);
  }

  static std::vector<std::u16string> boxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }

  static inline std::filesystem::path* s_folder = nullptr;
  static inline std::filesystem::path* s_file = nullptr;
  static inline WebServerProcess* s_server = nullptr;
};

}  // namespace qdx::test
