// The form builder's controls under the form translator: each is found by its object
// name and its English caption is translated once, by the walk at the end of the form's
// construction. The test dictionary marks a translated text with a prefix, so a caption
// the walk misses shows none and one translated twice shows two.
#include "ui/framework/form_builder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "platform/win/process.h"
#include "shared/form_translator.h"
#include "shared/translator.h"

namespace qdx {
namespace {

class FormBuilder : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_framework_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    overrideCommandLine({u"/opt/crm/Quendrel.exe", u"-TESTDICTIONARY=XX"});
    ResetTranslatorForTesting();
  }
  void TearDown() override {
    overrideCommandLine({});
    ResetTranslatorForTesting();
  }
};

TEST_F(FormBuilder, EachControlIsNamedAndItsCaptionTranslatedOnceByTheFormWalk) {
  QDialog form;
  auto* layout = new QVBoxLayout(&form);
  auto* bar = NewNamed<QToolBar>("twBar", &form);
  QToolButton* tool = NewToolButton(bar, "cmdTool", QStringLiteral("Tool"), "Tool hint");
  auto* menu = NewNamed<QMenu>("mnuMenu", tool);
  QAction* item = NewMenuItem(menu, "mniItem", QStringLiteral("Item"));
  QAction* action = NewAction(&form, "actAction", QStringLiteral("Action"));
  QLineEdit* edit = NewEdit("edtLimited", 40);
  auto* rows = NewFormRows();
  rows->addRow(NewLabel("lblLabel", QStringLiteral("Label")), edit);
  rows->addRow(QString(), NewCheckBox("chkCheck", QStringLiteral("Check")));
  rows->addRow(QString(), NewRadioButton("rbRadio", QStringLiteral("Radio")));
  QGroupBox* group = NewGroup("gbGroup", QStringLiteral("Group"), rows);
  auto* body = new QVBoxLayout;
  body->addWidget(group);
  QWidget* page = NewPage("tsPage", "Page Title", body);
  layout->addWidget(bar);
  layout->addWidget(page);
  layout->addLayout(NewButtonRow({NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"))}));
  TQDXTranslatorBase(&form).TranslateForm();

  const QString mark = QStringLiteral("XX");
  const struct {
    const char* name;
    QString shown;
  } controls[] = {
      {"cmdTool", tool->text()},
      {"mniItem", item->text()},
      {"actAction", action->text()},
      {"lblLabel", form.findChild<QLabel*>(QStringLiteral("lblLabel"))->text()},
      {"chkCheck", form.findChild<QCheckBox*>(QStringLiteral("chkCheck"))->text()},
      {"rbRadio", form.findChild<QRadioButton*>(QStringLiteral("rbRadio"))->text()},
      {"gbGroup", group->title()},
      {"btnOK", form.findChild<QPushButton*>(QStringLiteral("btnOK"))->text()},
  };
  for (const auto& control : controls) {
    SCOPED_TRACE(control.name);
    EXPECT_NE(form.findChild<QObject*>(QLatin1String(control.name)), nullptr);
    EXPECT_TRUE(control.shown.startsWith(mark)) << control.shown.toStdString();
    EXPECT_FALSE(control.shown.startsWith(mark + mark)) << control.shown.toStdString();
  }
  EXPECT_TRUE(tool->toolTip().startsWith(mark));
  EXPECT_EQ(edit->maxLength(), 40);
  const std::unique_ptr<QLineEdit> unlimited(NewEdit("edtFree"));
  EXPECT_EQ(unlimited->maxLength(), QLineEdit().maxLength());

  // The page's title: a bold label above its body.
  const auto* title = page->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->font().bold());
  EXPECT_TRUE(title->text().startsWith(mark));
}

}  // namespace
}  // namespace qdx
