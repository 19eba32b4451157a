// Names in any script (the shared table: Polish, Greek, Cyrillic, Chinese, a character
// outside the Basic Multilingual Plane, Hebrew) reach the main dialog's captions and its
// message boxes whole, read back from the widgets and the prompt hook.
#include "tests/common/script_names.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>

#include "platform/win/message_box.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/form_mail_merge.h"

namespace qdx {
namespace {

class ScriptNamesMainDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_frontend_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }
};

TEST_F(ScriptNamesMainDialog, RecordAndGroupCaptionsAndMessagesKeepTheNames) {
  TFormMailMerge form;
  form.SetCurrentEntityType(u"Contact");
  form.SetCurrentGroupType(u"Contact");
  auto* record = form.findChild<QRadioButton*>(QStringLiteral("RadioButtonCurrentContact"));
  auto* group = form.findChild<QRadioButton*>(QStringLiteral("RadioButtonCurrentGroup"));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(group, nullptr);
  for (const auto& c : test::kScriptNames) {
    SCOPED_TRACE(c.script);
    const std::u16string name(c.name);
    form.SetCurrentEntityName(name);
    form.SetCurrentGroupName(name);
    EXPECT_EQ(ws(record->text()), u"Current record (Contact: " + name + u")");
    EXPECT_EQ(ws(group->text()), u"Current Group (Contact: " + name + u")");

    prompt_script::clear();
    ShowErrorMessage(TranslateFmtToWide(mail_merge_msg::kPreviewFileNotFound, {name + u".docx"}));
    std::vector<std::u16string> boxes;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) boxes.push_back(p.text);
    EXPECT_EQ(boxes,
              std::vector<std::u16string>{u"The file \"" + name + u".docx\" could not be found."});
  }
}

}  // namespace
}  // namespace qdx
