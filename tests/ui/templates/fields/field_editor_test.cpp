// The merge-field editor on fields of a Word stand-in document: what each page stores
// into a field's parameters, OK's checks of identifiers and SQL, the question asked
// when the user leaves a changed field, the refusals while typing, and the new
// special fields it inserts for the template editor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "platform/win/files.h"
#include "shared/path_mgr.h"
#include "tests/common/test_support.h"
#include "tests/ui/templates/field_editor_fixture.h"
#include "ui/framework/button_edit.h"
#include "ui/templates/fields/column_editor.h"

namespace qdx {
namespace {

using test::FieldEditorFixture;
using Params = std::map<std::u16string, std::u16string>;

class FieldEditor : public FieldEditorFixture {};

TEST_F(FieldEditor, ApplyStoresEachPageIntoTheFieldsParameters) {
  struct Case {
    const char* name;
    std::u16string code;
    int page;
    std::function<void(FieldEditor&)> edit;
    std::u16string caption;
    Params expected;
  };
  const auto uncheck = [](FieldEditor& t, const char* list, int row) {
    t.control<QListWidget>(list)->item(row)->setCheckState(Qt::Unchecked);
  };
  const Case cases[] = {
      {"regular",
       test::regularCode(u"Contact_First Name", u"FIRSTNAME"),
       0,
       [](FieldEditor& t) {
         t.choose("cmbRegFormatType", 2);
         t.type("edtRegFormatString", QStringLiteral(" 0 "));
         t.type("edtRegTextBefore", QStringLiteral("Dear "));
         t.choose("cmbRegSpecialFormat", 1);
         t.control<QCheckBox>("chkRegPreserve")->setChecked(false);
       },
       u"Contact_First Name",
       {{u"TextBefore", u"Dear "},
        {u"TextAfter", u""},
        {u"SpecialFormat", u"1"},
        {u"PreserveFormatting", u"0"}}},
      {"opportunity table",
       u"\"Products\" <QDXMergeField source=\"QDXSPECIAL\" name=\"QDXSPECIAL_OPPPRODUCTTABLE\" "
       u"calculated=\"false\" formatType=\"0\" formatString=\"\"></QDXMergeField>",
       1,
       [uncheck](FieldEditor& t) {
         t.type("edtOppIdentifier", QStringLiteral("  Items  "));
         t.choose("cmbOppTableFormat", 5);
         uncheck(t, "lstOppOptions", 1);
         t.control<QCheckBox>("chkOppAutoFit")->setChecked(true);
         t.choose("cmbOppAutoFitBehavior", 1);
         t.type("edtOppSumText", QStringLiteral("Sum"));
       },
       u"Items",
       {{u"TableFormat", u"5"},
        {u"ApplyBorders", u"1"},
        {u"ApplyColor", u"0"},
        {u"ApplyShading", u"1"},
        {u"AutoFit", u"1"},
        {u"AutoFitBehavior", u"1"},
        {u"DefaultTableBehavior", u"0"},
        {u"SumText", u"Sum"}}},
      {"SQL as table",
       test::sqlCode(u"Orders", u"SELECT 1 FROM X"),
       2,
       [](FieldEditor& t) {
         t.choose("cmbSqlFormatAs", 3);
         t.choose("cmbSqlTableFormat", 0);
         t.control<QCheckBox>("chkSqlAutoFit")->setChecked(true);
       },
       u"Orders",
       {{u"SQL", u"SELECT 1 FROM X"},
        {u"FormatAs", u"3"},
        {u"TableFormat", u"0"},
        {u"ApplyFont", u"1"},
        {u"AutoFit", u"1"},
        {u"ImageType", u"4"},
        {u"HyperLinkAddress", u""}}},
      {"SQL as image",
       test::sqlCode(u"Logo", u"SELECT LOGO FROM X", 4),
       2,
       [](FieldEditor& t) {
         t.choose("cmbSqlFormatAs", 1);
         t.choose("cmbImageSource", 1);
         t.type("edtImageLinkAddress", QStringLiteral("http://example.test/:QDXUserName"));
         t.choose("cmbImageLinkTarget", 3);
         t.type("edtImageLinkScreenTip", QStringLiteral("Tip"));
       },
       u"Logo",
       {{u"FormatAs", u"1"},
        {u"ImageSource", u"1"},
        {u"HyperLinkAddress", u"http://example.test/:QDXUserName"},
        {u"HyperLinkTarget", u"3"},
        {u"HyperLinkScreenTip", u"Tip"}}},
      {"SQL as text",
       test::sqlCode(u"Name", u"SELECT NAME FROM X", 1),
       2,
       [](FieldEditor& t) {
         t.choose("cmbSqlFormatAs", 4);
         t.choose("cmbSqlFormatType", 5);
         t.type("edtSqlTextAfter", QStringLiteral(" Ltd"));
         t.choose("cmbSqlSpecialFormat", 4);
         t.type("edtTextLinkAddress", QStringLiteral("mailto:x@example.test"));
       },
       u"Name",
       {{u"FormatAs", u"4"},
        {u"TextAfter", u" Ltd"},
        {u"SpecialFormat", u"4"},
        {u"HyperLinkAddress", u"mailto:x@example.test"},
        {u"HyperLinkTarget", u"0"}}},
      {"SQL as list",
       test::sqlCode(u"Lines", u"SELECT A FROM X", 4),
       2,
       [](FieldEditor& t) { t.choose("cmbSqlFormatAs", 0); },
       u"Lines",
       {{u"FormatAs", u"0"}}},
      {"custom",
       u"\"Old\" <QDXMergeField source=\"QDXSPECIAL\" name=\"QDXSPECIAL_CUSTOM\" "
       u"calculated=\"false\" formatType=\"0\" formatString=\"\"><Parameters><Parameter "
       u"name=\"Stray\">1</Parameter></Parameters></QDXMergeField>",
       3,
       [](FieldEditor& t) { t.type("edtCustomIdentifier", QStringLiteral("Signature Block")); },
       u"Signature Block",
       {{u"FieldName", u"Signature Block"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    appendField(c.code);
    open();
    EXPECT_EQ(control<QStackedWidget>("pcFieldTypes")->currentIndex(), c.page);
    c.edit(*this);
    ASSERT_TRUE(control<QPushButton>("btnApply")->isEnabled());
    click("btnApply");
    EXPECT_FALSE(control<QPushButton>("btnApply")->isEnabled());
    const TQDXMergeField& f = field(0);
    EXPECT_EQ(f.Caption, c.caption);
    EXPECT_EQ(utf16ToUtf8(list()->topLevelItem(0)->text(0).toStdU16String()),
              utf16ToUtf8(c.caption));
    for (const auto& [name, value] : c.expected)
      EXPECT_EQ(utf16ToUtf8(param(f, name)), utf16ToUtf8(value)) << utf16ToUtf8(name);
    if (c.page == 0) {
      EXPECT_EQ(f.FormatType, ftInteger);
      EXPECT_EQ(f.FormatString, u"0");
    }
    if (c.page == 3) {
      EXPECT_EQ(f.Parameters.Count(), 1);
    }
    // Nothing reaches Word before OK.
    EXPECT_EQ(fieldCodes()[0].find(u"Signature Block"), std::u16string::npos);
    EXPECT_TRUE(messageTexts().empty());
  }
}

TEST_F(FieldEditor, OkRefusesSqlThatIsNoSelectAndKeepsAFailedApplyOpen) {
  struct Case {
    std::u16string sql;
    const char* message;  // null: the dialog closes
  };
  const Case cases[] = {
      {u"select NAME from ACCOUNT", nullptr},
      {u"   SELECT NAME FROM ACCOUNT", nullptr},
      {u"UPDATE ACCOUNT SET NAME = ''",
       "There is one or more Ombrex CRM SQL field where something other than a SELECT "
       "statement has been used."},
      {u"  ", "There is one or more Ombrex CRM SQL field where the SQL has not been defined."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.sql));
    fresh();
    appendField(test::regularCode(u"Contact_First Name", u"FIRSTNAME"));
    appendField(test::sqlCode(u"Orders", c.sql));
    open();
    click("btnOK");
    if (c.message) {
      EXPECT_EQ(messageTexts(), std::vector<std::u16string>{utf8ToUtf16(c.message)});
      EXPECT_NE(editor->result(), QDialog::Accepted);
      // The offending field is shown.
      EXPECT_EQ(editor->CurrentField(), &field(1));
    } else {
      EXPECT_TRUE(messageTexts().empty());
      EXPECT_EQ(editor->result(), QDialog::Accepted);
    }
  }

  // An empty identifier: the error, and the dialog stays open with the user's other
  // changes still on the page and nothing written.
  fresh();
  appendField(test::sqlCode(u"Orders", u"SELECT 1"));
  const std::u16string before = fieldCodes()[0];
  open();
  type("edtSqlIdentifier", QStringLiteral("   "));
  choose("cmbSqlFormatAs", 0);
  click("btnOK");
  EXPECT_EQ(messageTexts(), std::vector<std::u16string>{u"The field identifier cannot be empty."});
  EXPECT_NE(editor->result(), QDialog::Accepted);
  EXPECT_EQ(control<QComboBox>("cmbSqlFormatAs")->currentIndex(), 0);
  EXPECT_TRUE(editor->ChangePending());
  EXPECT_EQ(fieldCodes()[0], before);
  // Mended, OK writes the field.
  type("edtSqlIdentifier", QStringLiteral("Order Lines"));
  click("btnOK");
  EXPECT_EQ(editor->result(), QDialog::Accepted);
  const std::u16string after = fieldCodes()[0];
  EXPECT_NE(after.find(u"\"Order Lines\""), std::u16string::npos);
  EXPECT_NE(after.find(u"<Parameter name=\"FormatAs\">0</Parameter>"), std::u16string::npos);
}

TEST_F(FieldEditor, LeavingAChangedFieldAsksAndHonoursTheAnswer) {
  appendField(test::regularCode(u"Contact_First Name", u"FIRSTNAME"));
  appendField(test::sqlCode(u"Orders", u"SELECT 1"));
  appendField(test::regularCode(u"Contact_Last Name", u"LASTNAME"));
  open();
  selectRow(1);
  ASSERT_EQ(editor->CurrentField(), &field(1));

  // Yes with an apply that fails: the row stays, and the next move is refused unasked.
  type("edtSqlIdentifier", QString());
  prompt_script::pushAnswer(IDYES);
  selectRow(0);
  EXPECT_EQ(editor->CurrentField(), &field(1));
  EXPECT_EQ(list()->currentItem(), field(1).ListItem);
  EXPECT_EQ(questionCount(), 1);
  EXPECT_EQ(messageTexts().back(), u"The field identifier cannot be empty.");
  selectRow(0);
  EXPECT_EQ(editor->CurrentField(), &field(1));
  EXPECT_EQ(questionCount(), 1);

  // Cancel refuses, and so does the next request, without asking.
  prompt_script::pushAnswer(IDCANCEL);
  selectRow(2);
  EXPECT_EQ(editor->CurrentField(), &field(1));
  EXPECT_EQ(questionCount(), 2);
  selectRow(2);
  EXPECT_EQ(questionCount(), 2);
  EXPECT_EQ(editor->CurrentField(), &field(1));

  // Yes with a good identifier applies and moves.
  type("edtSqlIdentifier", QStringLiteral("Order Lines"));
  prompt_script::pushAnswer(IDYES);
  selectRow(2);
  EXPECT_EQ(field(1).Caption, u"Order Lines");
  EXPECT_EQ(editor->CurrentField(), &field(2));

  // No drops the change and moves.
  choose("cmbRegSpecialFormat", 2);
  prompt_script::pushAnswer(IDNO);
  selectRow(0);
  EXPECT_EQ(editor->CurrentField(), &field(0));
  EXPECT_EQ(param(field(2), u"SpecialFormat"), u"0");
  EXPECT_FALSE(editor->ChangePending());
  EXPECT_EQ(questionCount(), 4);
}

TEST_F(FieldEditor, TypingRefusesQuotesAndTheStarSwitch) {
  appendField(test::sqlCode(u"Orders", u"SELECT 1", 4));
  open();
  QLineEdit* identifier = control<QLineEdit>("edtSqlIdentifier");
  type("edtSqlIdentifier", QStringLiteral("Ord\"ers"));
  EXPECT_EQ(identifier->text(), QStringLiteral("Orders"));
  type("edtSqlIdentifier", QStringLiteral("Order's"));
  EXPECT_EQ(identifier->text(), QStringLiteral("Orders"));
  type("edtSqlTextBefore", QStringLiteral("a\\*b\\*"));
  EXPECT_EQ(control<QLineEdit>("edtSqlTextBefore")->text(), QStringLiteral("a\\b\\"));
  EXPECT_EQ(messageTexts(), (std::vector<std::u16string>{
                                u"The double quote character cannot be used in this field.",
                                u"The single quote character cannot be used in this field.",
                                u"The character combination \"\\*\" cannot be used."}));

  // The parameter menu inserts at the caret of the edit that opened it.
  auto* tip = control<TButtonEdit>("edtTextLinkScreenTip");
  tip->setText(QStringLiteral("Call  today"));
  tip->setCursorPosition(5);
  tip->setSelection(0, 4);
  tip->Button()->click();
  QMenu* menu = control<QMenu>("PopupMenuParameters");
  for (QAction* action : menu->actions())
    if (action->text() == QStringLiteral(":QDXAccountManagerPhone")) action->trigger();
  menu->hide();
  EXPECT_EQ(tip->text(), QStringLiteral("Call:QDXAccountManagerPhone  today"));
}

// The identifier's limit bounds what is typed, never what a field already carries:
// a 49-character caption of a joined field survives the editor's OK.
TEST_F(FieldEditor, ALongIdentifierSurvivesOpeningAndOk) {
  const std::u16string caption = u"Contact_Account_Account Manager_Work Phone Ext 12";
  ASSERT_EQ(caption.size(), 49u);
  appendField(test::sqlCode(caption, u"SELECT 1"));
  open();
  QLineEdit* identifier = control<QLineEdit>("edtSqlIdentifier");
  EXPECT_EQ(identifier->text().toStdU16String(), caption);
  // Typing cannot lengthen it; shortening it brings the limit back within reach.
  identifier->end(false);
  QTest::keyClicks(identifier, QStringLiteral("x"));
  EXPECT_EQ(identifier->text().toStdU16String(), caption);
  click("btnOK");
  EXPECT_EQ(editor->result(), QDialog::Accepted);
  const std::vector<std::u16string> codes = fieldCodes();
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_NE(codes[0].find(u"\"" + caption + u"\""), std::u16string::npos) << utf16ToUtf8(codes[0]);
}

TEST_F(FieldEditor, RemovingEveryFieldAndOkDeletesThemFromTheDocument) {
  appendText(u"Dear ");
  appendField(test::regularCode(u"Contact_First Name", u"FIRSTNAME"));
  appendField(test::sqlCode(u"Orders", u"SELECT 1"));
  open();
  auto* remove = control<QToolButton>("btnRemove");
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(remove->isEnabled());
    prompt_script::pushAnswer(IDYES);
    remove->click();
  }
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(control<QStackedWidget>("pcFieldTypes")->currentIndex(), 6);
  click("btnOK");
  EXPECT_EQ(editor->result(), QDialog::Accepted);
  EXPECT_TRUE(fieldCodes().empty());
}

TEST_F(FieldEditor, NewSpecialFieldsCarryTheirCodeAndCancelRemovesThem) {
  appendText(u"Before ");
  TFormFieldEditor::InsertOppProductTableField(document);
  TFormFieldEditor::InsertSQLField(document, 2);
  TFormFieldEditor::InsertCustomField(document);
  const std::u16string head =
      u" <QDXMergeField new=\"true\" source=\"QDXSPECIAL\" name=\"QDXSPECIAL_";
  const std::u16string tail =
      u" calculated=\"false\" formatType=\"0\" formatString=\"\" version=\"6.2\">";
  const std::vector<std::u16string> expected = {
      u"\"New Quendrel Opportunity Product Field\"" + head + u"OPPPRODUCTTABLE\"" + tail +
          u"</QDXMergeField>",
      u"\"New Quendrel SQL Field\"" + head + u"SQL\"" + tail +
          u"<Parameters><Parameter name=\"FormatAs\">2</Parameter></Parameters></QDXMergeField>",
      u"\"New Quendrel Custom Field\"" + head + u"CUSTOM\"" + tail +
          u"<Parameters><Parameter name=\"FieldName\"><![CDATA[New Quendrel Custom "
          u"Field]]></Parameter></Parameters></QDXMergeField>"};
  // Each is inserted at the caret, so their order is the stand-in's business.
  const std::vector<std::u16string> codes = fieldCodes();
  ASSERT_EQ(codes.size(), 3u);
  for (const std::u16string& code : expected)
    EXPECT_EQ(std::count_if(
                  codes.begin(), codes.end(),
                  [&](const std::u16string& c) { return c.find(code) != std::u16string::npos; }),
              1)
        << utf16ToUtf8(code);
  open();
  // The first new field starts current; Cancel takes all three out again.
  EXPECT_EQ(editor->CurrentField(), &field(0));
  click("btnCancel");
  EXPECT_TRUE(fieldCodes().empty());
}

TEST_F(FieldEditor, TheDumpShortcutWritesEachFieldsXml) {
  appendField(test::regularCode(u"Contact_First Name", u"FIRSTNAME"));
  appendField(test::sqlCode(u"Orders", u"SELECT 1"));
  open();
  // Whatever another account planted in the shared temporary folder is left alone.
  const std::filesystem::path elsewhere = tempFolder() / "qdx-planted-dump";
  const std::filesystem::path planted = tempFolder() / "XML Merge Fields";
  const std::filesystem::path folder = pathFromWide(GetMailMergeTempPath()) / "XML Merge Fields";
  const test::RestoreOnExit removeDump([&] {
    std::error_code ignored;
    for (const std::filesystem::path& made : {folder, planted, elsewhere})
      std::filesystem::remove_all(made, ignored);
  });
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, planted);
  prompt_script::pushAnswer(IDNO);
  editor->SaveFieldsXMLClick();
  EXPECT_TRUE(std::filesystem::exists(folder / "Contact_First Name.xml"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Orders.xml"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  ASSERT_EQ(messageTexts().size(), 1u);
  EXPECT_EQ(messageTexts()[0], u"The XML for all merge fields was placed into \"" +
                                   wideFromPath(folder / "") +
                                   u"\". Do you want to view the files now?");

  // A link at the dump folder's own name is refused, and nothing is written through it.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory_symlink(elsewhere, folder);
  prompt_script::clear();
  editor->SaveFieldsXMLClick();
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  ASSERT_EQ(messageTexts().size(), 1u);
  EXPECT_TRUE(messageTexts()[0].starts_with(u"The XML of the merge fields was not written. "))
      << utf16ToUtf8(messageTexts()[0]);
}

TEST_F(FieldEditor, ColumnAndSqlEditorsOpenOnTheFieldAndHandTheirResultBack) {
  appendField(
      u"\"Products\" <QDXMergeField source=\"QDXSPECIAL\" "
      u"name=\"QDXSPECIAL_OPPPRODUCTTABLE\" calculated=\"false\" formatType=\"0\" "
      u"formatString=\"\"></QDXMergeField>");
  appendField(test::sqlCode(u"Orders", u"SELECT 1"));
  open();
  control<QCheckBox>("chkOppAutoFit")->setChecked(true);
  click("btnApply");

  // The arrow menu's multi-currency item opens that list, locked, without formats.
  struct Seen {
    QString title;
    bool hideFormats = false, autoFit = false;
    int count = 0;
  } seen;
  const auto renameSecond = [&seen](QWidget& form) {
    auto& columns = static_cast<TFormColumnEditor&>(form);
    seen = {columns.windowTitle(), columns.HideFormatColumns, columns.AutoFit,
            columns.Columns.Count()};
    columns.Columns.GetItem(1).Caption = u"Item";
    columns.Modified = true;
    return static_cast<int>(QDialog::Accepted);
  };
  workNextForm(renameSecond);
  control<QAction>("itmMultiCurrencyColumns")->trigger();
  EXPECT_EQ(seen.title, QStringLiteral("Edit Columns (Multi-Currency)"));
  EXPECT_TRUE(seen.hideFormats);
  EXPECT_TRUE(seen.autoFit);
  EXPECT_EQ(seen.count, 8);
  EXPECT_TRUE(editor->ChangePending());
  EXPECT_EQ(field(0).Columns_MC->GetItem(1).Caption, u"Item");
  EXPECT_TRUE(field(0).Columns_MC->MultiCurrency);
  // The button now opens the multi-currency list too; Cancel changes nothing.
  workNextForm([&seen](QWidget& form) {
    seen.title = form.windowTitle();
    return static_cast<int>(QDialog::Rejected);
  });
  click("btnOppColumns");
  EXPECT_EQ(seen.title, QStringLiteral("Edit Columns (Multi-Currency)"));
  click("btnApply");
  EXPECT_NE(param(field(0), u"Columns_MC").find(u"<![CDATA[Item]]>"), std::u16string::npos);
  EXPECT_EQ(param(field(0), u"Columns").find(u"<![CDATA[Item]]>"), std::u16string::npos);

  // The SQL table's editor offers every column; the SQL editor's lines come back marked.
  selectRow(1);
  workNextForm([&seen](QWidget& form) {
    seen.title = form.windowTitle();
    seen.hideFormats = static_cast<TFormColumnEditor&>(form).HideFormatColumns;
    return static_cast<int>(QDialog::Rejected);
  });
  click("btnSqlColumns");
  EXPECT_EQ(seen.title, QStringLiteral("Edit Columns"));
  EXPECT_FALSE(seen.hideFormats);
  workNextForm([](QWidget& form) {
    form.findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("SELECT A\nFROM B"));
    return static_cast<int>(QDialog::Accepted);
  });
  control<TButtonEdit>("edtSql")->Button()->click();
  EXPECT_EQ(control<QLineEdit>("edtSql")->text(), QStringLiteral("SELECT A FROM B"));
  click("btnApply");
  EXPECT_EQ(param(field(1), u"SQL"),
            u"SELECT A\x03"
            u"FROM B");
  EXPECT_TRUE(messageTexts().empty());
}

TEST_F(FieldEditor, ShowingAFieldSetsItsPageFromTheStoredParameters) {
  // Rows the page already shows change nothing: what their change would do must still
  // follow from the field.
  const auto special = [](const char16_t* name, const std::u16string& parameters) {
    return u"\"Stored\" <QDXMergeField source=\"QDXSPECIAL\" name=\"" + std::u16string(name) +
           u"\" calculated=\"false\" formatType=\"0\" formatString=\"\" version=\"6.2\">"
           u"<Parameters>" +
           parameters + u"</Parameters></QDXMergeField>";
  };
  const auto p = [](const char16_t* name, const char16_t* value) {
    return u"<Parameter name=\"" + std::u16string(name) + u"\">" + value + u"</Parameter>";
  };
  const auto checked = [](FieldEditor& t, const char* list) {
    std::vector<bool> rows;
    auto* options = t.control<QListWidget>(list);
    for (int i = 0; i < options->count(); ++i)
      rows.push_back(options->item(i)->checkState() == Qt::Checked);
    return rows;
  };
  const std::vector<bool> all(8, true);
  struct Case {
    const char* name;
    std::u16string code;
    std::function<void(FieldEditor&)> check;
  };
  const Case cases[] = {
      {"own table format ticks every option",
       special(u"QDXSPECIAL_OPPPRODUCTTABLE", p(u"TableFormat", u"0") + p(u"ApplyColor", u"0")),
       [&](FieldEditor& t) {
         EXPECT_EQ(checked(t, "lstOppOptions"), all);
         EXPECT_FALSE(t.control<QListWidget>("lstOppOptions")->isEnabled());
         EXPECT_FALSE(t.control<QComboBox>("cmbOppAutoFitBehavior")->isEnabled());
       }},
      {"other table format keeps the stored options",
       special(u"QDXSPECIAL_OPPPRODUCTTABLE", p(u"TableFormat", u"5") + p(u"ApplyColor", u"0") +
                                                  p(u"AutoFit", u"1") +
                                                  p(u"AutoFitBehavior", u"1")),
       [&](FieldEditor& t) {
         std::vector<bool> expected = all;
         expected[1] = false;
         EXPECT_EQ(checked(t, "lstOppOptions"), expected);
         EXPECT_TRUE(t.control<QListWidget>("lstOppOptions")->isEnabled());
         EXPECT_TRUE(t.control<QComboBox>("cmbOppAutoFitBehavior")->isEnabled());
         EXPECT_EQ(t.control<QComboBox>("cmbOppAutoFitBehavior")->currentIndex(), 1);
       }},
      {"SQL as text shows its hyperlink",
       special(u"QDXSPECIAL_SQL", p(u"FormatAs", u"4") + p(u"HyperLinkAddress", u"http://a.test/") +
                                      p(u"HyperLinkTarget", u"2") +
                                      p(u"HyperLinkScreenTip", u"Tip")),
       [&](FieldEditor& t) {
         EXPECT_EQ(t.control<QStackedWidget>("pcSqlFormat")->currentIndex(), 4);
         EXPECT_EQ(t.control<QLineEdit>("edtTextLinkAddress")->text(), "http://a.test/");
         EXPECT_EQ(t.control<QComboBox>("cmbTextLinkTarget")->currentIndex(), 2);
         EXPECT_EQ(t.control<QLineEdit>("edtTextLinkScreenTip")->text(), "Tip");
       }},
      {"SQL image from a file name has no image type",
       special(u"QDXSPECIAL_SQL", p(u"FormatAs", u"1") + p(u"ImageSource", u"1") +
                                      p(u"HyperLinkAddress", u"http://b.test/")),
       [&](FieldEditor& t) {
         EXPECT_EQ(t.control<QStackedWidget>("pcSqlFormat")->currentIndex(), 1);
         EXPECT_FALSE(t.control<QComboBox>("cmbImageType")->isEnabled());
         EXPECT_EQ(t.control<QLineEdit>("edtImageLinkAddress")->text(), "http://b.test/");
       }},
      {"SQL own table format with auto fit",
       special(u"QDXSPECIAL_SQL", p(u"FormatAs", u"3") + p(u"TableFormat", u"0") +
                                      p(u"ApplyFont", u"0") + p(u"AutoFit", u"1")),
       [&](FieldEditor& t) {
         EXPECT_EQ(t.control<QStackedWidget>("pcSqlFormat")->currentIndex(), 3);
         EXPECT_EQ(checked(t, "lstSqlOptions"), all);
         EXPECT_FALSE(t.control<QListWidget>("lstSqlOptions")->isEnabled());
         EXPECT_TRUE(t.control<QComboBox>("cmbSqlAutoFitBehavior")->isEnabled());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    appendField(c.code);
    open();
    c.check(*this);
    // Showing is no change of the user's.
    EXPECT_FALSE(control<QPushButton>("btnApply")->isEnabled());
    EXPECT_FALSE(field(0).Modified);
  }
}

TEST_F(FieldEditor, EmailOptionsAreShownButNeverSaved) {
  appendField(
      u"\"Options\" <QDXMergeField source=\"QDXSPECIAL\" name=\"QDXSPECIAL_EMAILOPTIONS\" "
      u"calculated=\"false\" formatType=\"0\" formatString=\"\"><Parameters><Parameter "
      u"name=\"EmailImportance\">2</Parameter></Parameters></QDXMergeField>");
  open();
  EXPECT_EQ(control<QStackedWidget>("pcFieldTypes")->currentIndex(), 5);
  EXPECT_EQ(control<QComboBox>("cmbEmailImportance")->currentIndex(), 2);
  EXPECT_FALSE(control<QComboBox>("cmbEmailImportance")->isEnabled());
  // Even a change that reached the field is not applied, and OK does not hang on it.
  field(0).Modified = true;
  EXPECT_FALSE(editor->ApplyChanges());
  click("btnOK");
  EXPECT_EQ(editor->result(), QDialog::Accepted);
  EXPECT_TRUE(messageTexts().empty());
  EXPECT_NE(fieldCodes()[0].find(u"<Parameter name=\"EmailImportance\">2</Parameter>"),
            std::u16string::npos);
}

}  // namespace
}  // namespace qdx
