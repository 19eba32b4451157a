// The SQL editor (stored line breaks, the record-id parameters, the lead swap, the
// edit actions) and the field-identifier editor (table part, length, quotes, case).
#include "ui/templates/fields/sql_editor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include "platform/win/message_box.h"
#include "shared/merge_field_util.h"
#include "ui/templates/fields/edit_id.h"

namespace qdx {
namespace {

class FieldTextEditors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_templates_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }

  static std::u16string lastBox() {
    const auto boxes = prompt_script::recorded();
    return boxes.empty() ? u"" : boxes.back().text;
  }
};

class SqlEditor : public FieldTextEditors {
 protected:
  QPlainTextEdit& memo() { return *editor.findChild<QPlainTextEdit*>(QStringLiteral("memSQL")); }
  QAction* action(const char* name) { return editor.findChild<QAction*>(QLatin1String(name)); }
  QMenu* menu(const char* name) { return editor.findChild<QMenu*>(QLatin1String(name)); }
  // Empties the memo and puts the caret in it.
  void clear() {
    editor.SetSQL(u"");
    memo().setFocus();
  }

  TFormSQLEditor editor;
};

TEST_F(SqlEditor, LinesComeAndGoAsStoredLineBreaks) {
  editor.SetSQL(
      u"SELECT NAME\x03"
      u"FROM ACCOUNT\x03"
      u"WHERE ACCOUNTID = :AccountID");
  EXPECT_EQ(memo().document()->blockCount(), 3);
  EXPECT_EQ(memo().document()->findBlockByNumber(1).text(), "FROM ACCOUNT");
  EXPECT_EQ(editor.GetSQL(),
            u"SELECT NAME\x03"
            u"FROM ACCOUNT\x03"
            u"WHERE ACCOUNTID = :AccountID");

  memo().setPlainText("SELECT 1\nFROM A\nWHERE 1 = 1");
  const std::u16string sql = editor.GetSQL();
  EXPECT_EQ(std::count(sql.begin(), sql.end(), u'\x03'), 2);
  EXPECT_EQ(sql.find_first_of(u"\r\n"), std::u16string::npos);

  // Only a CR LF pair is one line break.
  EXPECT_EQ(CompressLineBreaks(u"a\r\nb\rc\nd\r\n"),
            u"a\x03"
            u"b\rc\nd\x03");
  EXPECT_EQ(ExpandLineBreaks(CompressLineBreaks(u"x\r\n\r\ny")), u"x\r\n\r\ny");
}

TEST_F(SqlEditor, TheContactItemsInsertTheLeadParameterForLeadsOnly) {
  editor.show();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  auto* button = editor.findChild<QToolButton*>(QStringLiteral("tbInsertParameter"));
  ASSERT_NE(button, nullptr);
  const struct {
    const char16_t* mainTable;
    const char* contactItem;
  } cases[] = {{u"CONTACT", ":ContactID"},
               {u"lead", ":LeadID"},
               {u"LEAD", ":LeadID"},
               {u"ACCOUNT", ":ContactID"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contactItem);
    editor.SetMainTable(c.mainTable);
    clear();
    button->click();
    EXPECT_EQ(memo().toPlainText(), c.contactItem);
    for (const char* name : {"mnuInsertParameter", "pmnInsertParameter", "pmnParameters"}) {
      QMenu* list = menu(name);
      ASSERT_NE(list, nullptr) << name;
      const QList<QAction*> items = list->actions();
      ASSERT_EQ(items.size(), 6) << name;
      EXPECT_EQ(items[0]->text(), ":AccountID");
      EXPECT_EQ(items[5]->text(), ":UserID");
      clear();
      items[3]->trigger();
      EXPECT_EQ(memo().toPlainText(), c.contactItem) << name;
    }
    EXPECT_EQ(menu("pmnParameters")->defaultAction()->text(), c.contactItem);
    // The shortcuts keep their own parameter, on a menu or not.
    clear();
    QTest::keyClick(&memo(), Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&memo(), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&memo(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(memo().toPlainText(), ":ContactID:LeadID:AccountManagerID");
  }
}

TEST_F(SqlEditor, AParameterGoesToTheCaretAndKeepsTheSelectedText) {
  editor.SetSQL(u"WHERE ID = ");
  QTextCursor cursor = memo().textCursor();
  cursor.setPosition(6);
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  memo().setTextCursor(cursor);
  editor.InsertParameter(u":UserID");
  EXPECT_EQ(memo().toPlainText(), "WHERE ID:UserID = ");
  EXPECT_FALSE(memo().textCursor().hasSelection());
}

TEST_F(SqlEditor, EditActionsFollowTheMemo) {
  QApplication::clipboard()->clear();
  editor.SetSQL(u"");
  editor.UpdateActions();
  for (const char* name : {"actCopy", "actCut", "actDelete", "actPaste", "actUndo", "actSelectAll"})
    EXPECT_FALSE(action(name)->isEnabled()) << name;

  memo().insertPlainText("SELECT 1");
  action("actSelectAll")->trigger();
  editor.UpdateActions();
  for (const char* name : {"actCopy", "actCut", "actDelete", "actUndo", "actSelectAll"})
    EXPECT_TRUE(action(name)->isEnabled()) << name;
  action("actCopy")->trigger();
  action("actDelete")->trigger();
  EXPECT_TRUE(memo().toPlainText().isEmpty());
  EXPECT_TRUE(action("actPaste")->isEnabled()) << "the copy left text on the clipboard";
  EXPECT_FALSE(action("actCopy")->isEnabled()) << "the change re-evaluated the actions";
  action("actPaste")->trigger();
  EXPECT_EQ(memo().toPlainText(), "SELECT 1");
}

class EditID : public FieldTextEditors {
 protected:
  void SetUp() override {
    FieldTextEditors::SetUp();
    dialog.show();
  }
  QLineEdit& displayName() {
    return *dialog.findChild<QLineEdit*>(QStringLiteral("edtDisplayName"));
  }
  QString table() { return dialog.findChild<QLabel*>(QStringLiteral("lblTable"))->text(); }

  TFormEditID dialog;
};

TEST_F(EditID, SplitsAtTheFirstUnderscoreAndKeepsWithinFortyCharacters) {
  dialog.SetIdentifier(u"Contact_First Name_2");
  EXPECT_EQ(table(), "Contact");
  EXPECT_EQ(displayName().text(), "First Name_2");
  EXPECT_EQ(dialog.GetIdentifier(), u"Contact_First Name_2");

  dialog.SetIdentifier(u"Contact_First Name");
  EXPECT_EQ(displayName().maxLength(), 32);
  displayName().selectAll();
  QTest::keyClicks(&displayName(), QString(40, QChar(u'x')));
  EXPECT_EQ(displayName().text().size(), 32);
  EXPECT_EQ(dialog.GetIdentifier().size(), 40u);

  // The identifier shows the trimmed display name.
  displayName().setText("  Middle Name ");
  EXPECT_EQ(dialog.GetIdentifier(), u"Contact_Middle Name");

  // Without an underscore there is no table part to add one for.
  dialog.SetIdentifier(u"Amount");
  EXPECT_EQ(table(), "");
  EXPECT_EQ(displayName().text(), "Amount");
  EXPECT_EQ(dialog.GetIdentifier(), u"Amount");
}

// What the dialog is given is kept whole: a joined field's identifier is often longer
// than the forty characters the user may type.
TEST_F(EditID, ALongIdentifierSurvivesItsOk) {
  const std::u16string identifier = u"Contact_Account_Account Manager_Work Phone Ext 12";
  ASSERT_EQ(identifier.size(), 49u);
  dialog.SetIdentifier(identifier);
  EXPECT_EQ(dialog.GetIdentifier(), identifier);
  displayName().end(false);
  QTest::keyClicks(&displayName(), QStringLiteral("x"));
  dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetIdentifier(), identifier);
  // Shortened, it may not grow again while it is past the limit.
  dialog.show();
  QTest::keyClick(&displayName(), Qt::Key_Backspace);
  QTest::keyClicks(&displayName(), QStringLiteral("xy"));
  EXPECT_EQ(dialog.GetIdentifier(), identifier.substr(0, 48));
}

TEST_F(EditID, TheCaseMenuChangesOnlyTheTablePart) {
  const struct {
    const char* item;
    const char16_t* identifier;
  } cases[] = {{"mnuFirstCapital", u"Contact_nAME"},
               {"mnuUppercase", u"CONTACT_nAME"},
               {"mnuLowercase", u"contact_nAME"}};
  for (const auto& c : cases) {
    dialog.SetIdentifier(u"cONTACT_nAME");
    dialog.findChild<QAction*>(QLatin1String(c.item))->trigger();
    EXPECT_EQ(dialog.GetIdentifier(), c.identifier) << c.item;
    EXPECT_EQ(table().toStdU16String() + u"_nAME", c.identifier);
  }
}

TEST_F(EditID, QuotesAreRefusedWhileTyping) {
  dialog.SetIdentifier(u"Contact_Name");
  displayName().end(false);
  const struct {
    QChar key;
    const char16_t* message;
  } cases[] = {{u'"', u"The double quote character cannot be used in field identifiers."},
               {u'\'', u"The single quote character cannot be used in field identifiers."}};
  for (const auto& c : cases) {
    prompt_script::clear();
    QTest::keyClicks(&displayName(), QString(c.key));
    EXPECT_EQ(lastBox(), c.message);
    EXPECT_EQ(displayName().text(), "Name");
  }
  QTest::keyClicks(&displayName(), "s");
  EXPECT_EQ(dialog.GetIdentifier(), u"Contact_Names");
}

TEST_F(EditID, AnEmptyDisplayNameKeepsTheDialogOpen) {
  dialog.SetIdentifier(u"Contact_Name");
  displayName().setText("   ");
  dialog.btnOKClick();
  EXPECT_EQ(lastBox(), u"You must enter a Display Name.");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  displayName().setText("Title");
  dialog.btnOKClick();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetIdentifier(), u"Contact_Title");
}

}  // namespace
}  // namespace qdx
