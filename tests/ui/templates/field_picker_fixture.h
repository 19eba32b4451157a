// The fixture of the field-picker tests: an offscreen application, scripted prompts,
// the Word stand-in registered with one blank document, and the fixture schema as the
// user's "QDDBSchema.xml".
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "shared/path_mgr.h"
#include "tests/common/test_support.h"

namespace qdx::test {

inline constexpr char16_t kPickerUser[] = u"U0000000001";

inline std::filesystem::path pickerFixture(const char* name) {
  return std::filesystem::path(QDX_FIELD_PICKER_FIXTURES) / name;
}

class FieldPickerFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_templates_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
    std::string out;
    ASSERT_EQ(registerServer(libDir() / "qdxword.so", &out), 0) << out;
    prompt_script::clear();
    prompt_script::force(true);
    dataFolder = pathFromWide(GetMailMergeDataPath(kPickerUser));
    std::filesystem::copy_file(pickerFixture("field_picker_schema.xml"),
                               dataFolder / "QDDBSchema.xml",
                               std::filesystem::copy_options::overwrite_existing);
    word = createInstanceByName(u"Word.Application").query<IDispatch>();
    document = LateBound(word).object(u"Documents").call(u"Add").toDispatch();
  }
  void TearDown() override {
    prompt_script::force(false);
    if (word) LateBound(word).call(u"Quit");
  }

  // The document's field codes, in order.
  std::vector<std::u16string> fieldCodes() const {
    std::vector<std::u16string> codes;
    const LateBound fields = LateBound(document).object(u"Fields");
    for (int i = 1; i <= fields.get(u"Count").toInt32(); ++i)
      codes.push_back(fields.object(u"Item", {Variant(i)}).object(u"Code").get(u"Text").toString());
    return codes;
  }
  static std::vector<std::u16string> messageTexts() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }
  // A scripted answer that works the next modal form.
  static void workNextForm(std::function<int(QWidget&)> work) {
    PromptAnswer answer(IDOK);
    answer.workForm = std::move(work);
    prompt_script::pushAnswer(std::move(answer));
  }

  ComApartment apartment;
  std::filesystem::path dataFolder;
  ComPtr<IDispatch> word;
  ComPtr<IDispatch> document;
};

}  // namespace qdx::test
