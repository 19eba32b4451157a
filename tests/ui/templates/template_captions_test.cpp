// The template windows' captions go through the run-time dictionary once: each window
// is built in English and translated as a whole when it is made. The test dictionary
// marks every translated text with a prefix, so a caption left out shows no prefix
// and one translated twice shows it twice.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "platform/com/runtime.h"
#include "platform/win/process.h"
#include "shared/transfer.h"
#include "shared/translator.h"
#include "ui/templates/editor/email_options.h"
#include "ui/templates/fields/column_editor.h"
#include "ui/templates/fields/customize_menu.h"
#include "ui/templates/fields/edit_id.h"
#include "ui/templates/fields/field_editor.h"
#include "ui/templates/fields/insert_field_dialog.h"
#include "ui/templates/fields/local_join.h"
#include "ui/templates/fields/merge_format.h"
#include "ui/templates/fields/sql_editor.h"
#include "ui/templates/library/sales_library.h"
#include "ui/templates/manager/plugin_properties.h"
#include "ui/templates/manager/select_user.h"
#include "ui/templates/sharing/web_release_plugin.h"
#include "ui/templates/sharing/web_team_assign.h"

namespace qdx {
namespace {

const QString kMark = QStringLiteral("XX");

// Every caption of the window: title, texts of labels, buttons, group boxes, tabs,
// actions and menus, column headings; blank ones are not captions.
std::vector<QString> captionsOf(QWidget& window) {
  std::vector<QString> texts{window.windowTitle()};
  for (QObject* o : window.findChildren<QObject*>()) {
    if (auto* label = qobject_cast<QLabel*>(o)) {
      texts.push_back(label->text());
    } else if (auto* button = qobject_cast<QAbstractButton*>(o)) {
      texts.push_back(button->text());
    } else if (auto* group = qobject_cast<QGroupBox*>(o)) {
      texts.push_back(group->title());
    } else if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
      for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i));
    } else if (auto* bar = qobject_cast<QTabBar*>(o)) {
      for (int i = 0; i < bar->count(); ++i) texts.push_back(bar->tabText(i));
    } else if (auto* menu = qobject_cast<QMenu*>(o)) {
      texts.push_back(menu->title());
    } else if (auto* action = qobject_cast<QAction*>(o)) {
      texts.push_back(action->text());
      if (!action->statusTip().isEmpty()) texts.push_back(action->statusTip());
    } else if (auto* tree = qobject_cast<QTreeWidget*>(o)) {
      if (!tree->isHeaderHidden())
        for (int i = 0; i < tree->columnCount(); ++i) texts.push_back(tree->headerItem()->text(i));
    }
  }
  std::vector<QString> captions;
  for (const QString& text : texts) {
    // Texts of the system that are no English words (a separator, a parameter's name).
    if (text.trimmed().isEmpty() || text.startsWith(u':')) continue;
    captions.push_back(text);
  }
  return captions;
}

TEST(TemplateCaptions, EachWindowTranslatesItsCaptionsOnceAsItIsMade) {
  static int argc = 1;
  static char name[] = "ui_templates_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  ComApartment apartment;
  RegisterTransferClasses();
  overrideCommandLine({u"/opt/crm/Quendrel.exe", u"-TESTDICTIONARY=XX"});
  ResetTranslatorForTesting();
  struct Case {
    const char* window;
    std::function<std::unique_ptr<QWidget>()> make;
  };
  const Case cases[] = {
      {"e-mail options", [] { return std::make_unique<TFormEmailOptions>(); }},
      {"select user", [] { return std::make_unique<TFormSelectUser>(); }},
      {"merge format", [] { return std::make_unique<TMergeFormat>(); }},
      {"customize menu", [] { return std::make_unique<TuCustomizeMenu>(); }},
      {"properties", [] { return std::make_unique<TFormPluginProperties>(); }},
      {"columns", [] { return std::make_unique<TFormColumnEditor>(); }},
      {"SQL", [] { return std::make_unique<TFormSQLEditor>(); }},
      {"field editor", [] { return std::make_unique<TFormFieldEditor>(); }},
      {"insert field", [] { return std::make_unique<TFrmInsertMMField>(); }},
      {"share", [] { return std::make_unique<TdlgWebReleasePlugin>(); }},
      {"owners", [] { return std::make_unique<TdlgWebTeamAssign>(); }},
      {"field identifier", [] { return std::make_unique<TFormEditID>(); }},
      {"local join", [] { return std::make_unique<TfrmLocalJoin>(); }},
      {"message", [] { return std::make_unique<TdlgShowMessage>(); }},
      {"sales library",
       [] {
         return std::make_unique<TFormSalesLibrary>([](WideStringView) { return WideString(); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    const std::unique_ptr<QWidget> window = c.make();
    const std::vector<QString> captions = captionsOf(*window);
    EXPECT_GT(captions.size(), 1u);
    for (const QString& caption : captions) {
      EXPECT_TRUE(caption.startsWith(kMark)) << "untranslated: " << caption.toStdString();
      EXPECT_FALSE(caption.startsWith(kMark + kMark)) << "twice: " << caption.toStdString();
    }
  }
  overrideCommandLine({});
  ResetTranslatorForTesting();
}

}  // namespace
}  // namespace qdx
