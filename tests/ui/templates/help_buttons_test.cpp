// The template windows' Help buttons ask the application's help for the context each
// window carries (the one help routine); the request is recorded here in place of the
// help viewer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <functional>
#include <memory>

#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "shared/transfer.h"
#include "ui/templates/column_editor.h"
#include "ui/templates/customize_menu.h"
#include "ui/templates/email_options.h"
#include "ui/templates/field_editor.h"
#include "ui/templates/form_templates.h"
#include "ui/templates/insert_field_dialog.h"
#include "ui/templates/merge_format.h"
#include "ui/templates/plugin_properties.h"
#include "ui/templates/select_user.h"
#include "ui/templates/sql_editor.h"
#include "ui/templates/template_editor.h"
#include "ui/templates/web_release_plugin.h"
#include "ui/templates/web_team_assign.h"

namespace qdx {
namespace {

TEST(TemplateHelpButtons, EachWindowsHelpAsksForItsContext) {
  static int argc = 1;
  static char name[] = "ui_templates_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  ComApartment apartment;  // the template manager and editor create COM objects
  RegisterTransferClasses();
  std::vector<int> asked;
  HelpRequestHandler previous =
      setHelpRequestHandler([&asked](int context) { asked.push_back(context); });
  struct Case {
    const char* window;
    std::function<std::unique_ptr<QWidget>()> make;
    const char* button;
    int context;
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
      // Left out: the template manager and editor create registered library objects as
      // they are made, which this program does not register.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    asked.clear();
    const std::unique_ptr<QWidget> window = c.make();
    auto* help = window->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(help, nullptr);
    help->click();
    EXPECT_EQ(asked, std::vector<int>{c.context});
  }
  setHelpRequestHandler(std::move(previous));
}

}  // namespace
}  // namespace qdx
