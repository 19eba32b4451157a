// The fixture of the tests that show Word in the host's document-framer control:
// the Word stand-in and the framer registered, an offscreen application, scripted
// prompts and the sample letter written to a file.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/crmdb/sample_templates.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "tests/common/test_support.h"

namespace qdx::test {

class FramerFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_templates_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
    for (const char* library : {"qdxword.so", "QDXFramer.so"}) {
      std::string out;
      ASSERT_EQ(registerServer(libDir() / library, &out), 0) << out;
    }
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }

  // The sample database's letter for contacts, as a file.
  std::filesystem::path writeLetter(const std::string& name = "letter.dot") {
    const std::filesystem::path file = dir / name;
    for (const crmdb::SampleTemplate& t : crmdb::sampleTemplates())
      if (t.family == "Contact" && t.name.find("Letter") != std::string::npos) {
        std::ofstream(file, std::ios::binary) << t.bytes;
        return file;
      }
    ADD_FAILURE() << "the sample database has no letter";
    return file;
  }
  static std::u16string u16(const std::filesystem::path& p) { return utf8ToUtf16(p.string()); }

  ComApartment apartment;
  std::filesystem::path dir = makeTempDir("framer");
};

}  // namespace qdx::test
