// The template windows' Help buttons and F1 ask the application's help for the context
// each window carries (the one help routine); the request is recorded here in place of
// the help viewer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <memory>

#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "shared/transfer.h"
#include "tests/common/test_support.h"
#include "ui/framework/mm_help.h"
#include "ui/templates/editor/email_options.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/fields/column_editor.h"
#include "ui/templates/fields/customize_menu.h"
#include "ui/templates/fields/field_editor.h"
#include "ui/templates/fields/insert_field_dialog.h"
#include "ui/templates/fields/merge_format.h"
#include "ui/templates/fields/sql_editor.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/manager/plugin_properties.h"
#include "ui/templates/manager/select_user.h"
#include "ui/templates/sharing/web_release_plugin.h"
#include "ui/templates/sharing/web_team_assign.h"

namespace qdx {
namespace {

class TemplateHelpButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "ui_templates_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    ASSERT_TRUE(SUCCEEDED(m_apartment.result()));  // S_FALSE: a library loaded earlier holds it
    RegisterTransferClasses();
    prompt_script::force(true);
    m_previous = setHelpRequestHandler([this](int context) { m_asked.push_back(context); });
  }
  void TearDown() override {
    setHelpRequestHandler(std::move(m_previous));
    prompt_script::force(false);
    test::removeClassRegistrations();
  }
  // The Word stand-in and the framer that shows its documents, as a host installs
  // them: the template manager and editor create them with their windows.
  static void installWord() {
    for (const char* library : {"qdxword.so", "QDXFramer.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
  }

  ComApartment m_apartment;  // the template manager and editor create COM objects
  HelpRequestHandler m_previous;
  std::vector<int> m_asked;
};

TEST_F(TemplateHelpButtons, EachWindowsHelpAsksForItsContext) {
  installWord();
  struct Case {
    const char* window;
    std::function<std::unique_ptr<QWidget>()> make;
    const char* button;
    int context;
  };
  // The template editor's context follows the kind of template it edits.
  const auto editor = [](int outputType) {
    return [outputType]() -> std::unique_ptr<QWidget> {
      auto window = std::make_unique<TTemplateEditor>();
      if (outputType >= 0) window->SetOutputType(outputType);
      return window;
    };
  };
  const Case cases[] = {
      {"e-mail options", [] { return std::make_unique<TFormEmailOptions>(); }, "BTN_HELP", 903},
      {"select user", [] { return std::make_unique<TFormSelectUser>(); }, "BTN_HELP", 857},
      {"merge format", [] { return std::make_unique<TMergeFormat>(); }, "HelpButton1", 851},
      {"customize menu", [] { return std::make_unique<TuCustomizeMenu>(); }, "cmdHelp", 834},
      {"properties", [] { return std::make_unique<TFormPluginProperties>(); }, "HelpButton1", 848},
      {"columns", [] { return std::make_unique<TFormColumnEditor>(); }, "btnHelp", 901},
      {"SQL", [] { return std::make_unique<TFormSQLEditor>(); }, "btnHelp", 902},
      {"field editor", [] { return std::make_unique<TFormFieldEditor>(); }, "btnHelp", 900},
      {"insert field", [] { return std::make_unique<TFrmInsertMMField>(); }, "btnHelp", 849},
      {"share", [] { return std::make_unique<TdlgWebReleasePlugin>(); }, "btnHelp", 866},
      {"owners", [] { return std::make_unique<TdlgWebTeamAssign>(); }, "HelpButton1", 866},
      {"template manager", [] { return std::make_unique<TFormTemplates>(); }, "btnHelp", 839},
      {"template editor, no type yet", editor(-1), "cmdHelp", 843},
      {"e-mail editor", editor(0), "cmdHelp", 864},
      {"fax editor", editor(1), "cmdHelp", 863},
      {"letter editor", editor(2), "cmdHelp", 865},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    m_asked.clear();
    const std::unique_ptr<QWidget> window = c.make();
    auto* help = window->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(help, nullptr);
    help->click();
    EXPECT_EQ(m_asked, std::vector<int>{c.context});
  }
}

// F1 in the template manager and in the editor goes through the library's help
// handler with the window's own context.
TEST_F(TemplateHelpButtons, F1AsksForTheContextOfItsWindow) {
  installWord();
  HelpStartup(std::filesystem::temp_directory_path());
  THelpHandler* handler = SetHelpHandler();
  ASSERT_NE(handler, nullptr);
  setHelpRequestHandler([this](int context) { m_asked.push_back(context); });
  const auto pressF1 = [](QWidget& window) {
    window.show();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&window, &f1);
    window.hide();
  };
  {
    TFormTemplates manager;
    pressF1(manager);
  }
  {
    TTemplateEditor editor;
    editor.SetOutputType(1);
    pressF1(editor);
  }
  EXPECT_EQ(m_asked, (std::vector<int>{839, 863}));
  HelpShutdown();
}

}  // namespace
}  // namespace qdx
