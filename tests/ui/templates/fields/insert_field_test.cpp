// The schema tree and the insert-merge-field dialog over the fixture schema: which
// tables the tree offers, the field code a pick inserts into Word as the shared
// reader reads it back, and local joins made, carried in the fields and put back.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include "shared/qdx_merge_fields.h"
#include "tests/ui/templates/field_picker_fixture.h"
#include "ui/templates/fields/insert_field_dialog.h"
#include "ui/templates/fields/local_join.h"
#include "ui/templates/fields/schema_tree.h"

namespace qdx {
namespace {

using test::FieldPickerFixture;

// The tree as indented captions, depth first.
void outline(const QTreeWidgetItem* item, int depth, std::vector<std::string>& lines) {
  lines.push_back(std::string(static_cast<std::size_t>(depth), ' ') + item->text(0).toStdString());
  for (int i = 0; i < item->childCount(); ++i) outline(item->child(i), depth + 1, lines);
}
std::vector<std::string> outline(const QTreeWidget& tree) {
  std::vector<std::string> lines;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) outline(tree.topLevelItem(i), 0, lines);
  return lines;
}

class InsertField : public FieldPickerFixture {
 protected:
  // Set up as the template editor does.
  void open(const std::u16string& mainTable, const std::u16string& addressTable,
            bool addToMenu = false) {
    dialog = std::make_unique<TFrmInsertMMField>();
    dialog->UserFolder = test::kPickerUser;
    dialog->SetShowAllJoins(false);
    dialog->SetMainTable(mainTable);
    dialog->AddressTable = addressTable;
    dialog->Document = document;
    if (addToMenu)
      dialog->SetAddToMenuMode();
    else
      dialog->SetInsertMode();
  }
  QTreeWidgetItem* node(const std::vector<int>& path) const {
    QTreeWidgetItem* item = dialog->Tree().topLevelItem(0);
    for (int index : path) item = item->child(index);
    return item;
  }
  void pick(const std::vector<int>& path, const QString& field) {
    dialog->Tree().setCurrentItem(node(path));
    auto* fields = dialog->findChild<QListWidget*>("lvFields");
    const auto found = fields->findItems(field, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << field.toStdString();
    fields->setCurrentItem(found[0]);
  }
  // The last inserted field as the shared reader reads it.
  TQDXMergeField lastField() {
    TQDXMergeField field;
    field.CodeText = fieldCodes().back();
    TQDXMergeFields::ReadField(field);
    return field;
  }

  std::unique_ptr<TFrmInsertMMField> dialog;
};

TEST_F(InsertField, TreeOffersEachJoinedTableOncePerPath) {
  struct Case {
    std::u16string mainTable, addressTable;
    bool showAllJoins;
    std::vector<std::string> tree;
    int tabs;
  };
  const Case cases[] = {
      // The cycle CONTACT-ACCOUNT stops at Account; the hidden History join is left out.
      {u"CONTACT",
       u"ADDRESS",
       false,
       {"Contact", " Account (Account ID->Account ID) [inner]",
        "  Address (Address ID->Address ID) [left]"},
       2},
      {u"CONTACT",
       u"ADDRESS",
       true,
       {"Contact", " Account (Account ID->Account ID) [inner]",
        "  Address (Address ID->Address ID) [left]", " History (Contact ID->Contact ID) [left]"},
       2},
      // An address table that joins the main table keeps its tab.
      {u"LEAD", u"LEAD_ADDRESS", false, {"Lead"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.mainTable) + (c.showAllJoins ? " all joins" : ""));
    open(c.mainTable, c.addressTable);
    dialog->SetShowAllJoins(c.showAllJoins);
    EXPECT_EQ(outline(dialog->Tree()), c.tree);
    EXPECT_EQ(dialog->findChild<QTabBar*>("tcTables")->count(), c.tabs);
  }
  // Without the Address tab the second tab is the user table.
  open(u"CONTACT", u"ADDRESS");
  dialog->findChild<QTabBar*>("tcTables")->setCurrentIndex(1);
  EXPECT_EQ(outline(dialog->Tree()), std::vector<std::string>{"User Info"});
  EXPECT_TRUE(messageTexts().empty());
}

TEST_F(InsertField, InsertedCodesReadBackThroughTheSharedReader) {
  open(u"CONTACT", u"ADDRESS");
  // A calculated field of the main table.
  pick({}, "@Age");
  EXPECT_EQ(dialog->DisplayText(), u"Contact_Age");
  dialog->findChild<QPushButton*>("btnInsert")->click();
  TQDXMergeField age = lastField();
  EXPECT_EQ(age.Caption, u"Contact_Age");
  EXPECT_EQ(age.Name, u"AGE");
  EXPECT_TRUE(age.Calculated);
  EXPECT_EQ(age.Source, u"CONTACT");
  EXPECT_EQ(age.JoinXML, u"");

  // Two joins down, formatted as User: the outer Join is the one nearest the field.
  pick({0, 0}, "City");
  auto* format = dialog->findChild<QComboBox*>("cboFormatType");
  format->setCurrentIndex(6);
  EXPECT_EQ(dialog->findChild<QLineEdit*>("edtFormatString")->text(), "FL");
  dialog->findChild<QPushButton*>("btnInsert")->click();
  TQDXMergeField city = lastField();
  EXPECT_EQ(city.Caption, u"Contact_Account_Address_City");
  EXPECT_EQ(city.FormatType, ftUser);
  EXPECT_EQ(city.FormatString, u"FL");
  EXPECT_EQ(city.JoinXML,
            u"<Join type=\"left\"><From table=\"ACCOUNT\" field=\"ADDRESSID\"/>"
            u"<To table=\"ADDRESS\" field=\"ADDRESSID\"/>"
            u"<Join type=\"inner\"><From table=\"CONTACT\" field=\"ACCOUNTID\"/>"
            u"<To table=\"ACCOUNT\" field=\"ACCOUNTID\"/></Join></Join>");
  format->setCurrentIndex(0);
  EXPECT_EQ(dialog->findChild<QLineEdit*>("edtFormatString")->text(), "");

  // Schema names with markup characters stay one well-formed element.
  dialog->SetShowAllJoins(true);
  pick({1}, "R&D \"Notes\"");
  dialog->findChild<QPushButton*>("btnInsert")->click();
  EXPECT_EQ(lastField().Name, u"R&D");
  EXPECT_EQ(fieldCodes().size(), 3u);
}

// Word refusing the field is told in an error box; nothing leaves the handler, so the
// dialog and the editor's modal loop under it stay.
TEST_F(InsertField, AFieldWordRefusesIsReportedInABox) {
  open(u"CONTACT", u"ADDRESS");
  pick({}, "@Age");
  LateBound(document).call(u"Close", {Variant(false)});
  prompt_script::clear();
  EXPECT_NO_THROW(dialog->btnInsertClick());
  std::vector<Prompt> boxes;
  for (const Prompt& p : prompt_script::recorded())
    if (p.kind == PromptKind::MessageBox) boxes.push_back(p);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_FALSE(boxes[0].text.empty());
}

TEST_F(InsertField, AddToMenuModeHandsOverTheCodeInsteadOfInserting) {
  open(u"CONTACT", u"ADDRESS", true);
  std::vector<TAddMenuFieldData> added;
  dialog->OnAddToMenu = [&](const TAddMenuFieldData& data) { added.push_back(data); };
  pick({0}, "Name");
  dialog->findChild<QLineEdit*>("edtDisplayAs")->setText("Company");
  dialog->findChild<QPushButton*>("btnInsert")->click();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].DisplayName, u"Company");
  EXPECT_EQ(added[0].MergeFieldName, u"\"Contact_Account_Name\"");
  EXPECT_EQ(added[0].FromTable, u"CONTACT");
  EXPECT_EQ(added[0].ToTable, u"ACCOUNT");
  EXPECT_EQ(added[0].Joins.size(), 1u);
  EXPECT_TRUE(added[0].FieldCode.starts_with(u"\"Contact_Account_Name\"\r<QDXMergeField"));
}

TEST_F(InsertField, EmptySchemaFileKeepsTheTreeAndSaysSo) {
  std::filesystem::resize_file(dataFolder / "QDDBSchema.xml", 0);
  open(u"CONTACT", u"ADDRESS");
  EXPECT_EQ(dialog->Tree().topLevelItemCount(), 0);
  const auto texts = messageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with(u"Unable to load \"")) << utf16ToUtf8(texts[0]);
}

class LocalJoins : public InsertField {
 protected:
  // Creates a local join from the selected field to ACCOUNT.ACCOUNTID, left.
  void createJoinToAccount() {
    workNextForm([](QWidget& form) {
      auto* table = form.findChild<QComboBox*>("cboToTable");
      table->setCurrentIndex(table->findText("ACCOUNT"));
      auto* fields = form.findChild<QListWidget*>("lbToField");
      fields->setCurrentItem(fields->findItems("ACCOUNTID", Qt::MatchExactly).value(0));
      form.findChild<QRadioButton*>("rbLeft")->click();
      form.findChild<QPushButton*>("btnOK")->click();
      return static_cast<QDialog&>(form).result();
    });
    dialog->findChild<QAction*>("CreateLocalJoin")->trigger();
  }
};

TEST_F(LocalJoins, JoinGoesBelowTheNodeAndIntoEveryFieldOfItsBranch) {
  open(u"CONTACT", u"ADDRESS");
  pick({}, "Account ID");
  createJoinToAccount();
  QTreeWidgetItem* local = node({1});
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->text(0).toStdString(), "ACCOUNT (ACCOUNTID->ACCOUNTID) [left]");
  const std::u16string expected =
      u"<LocalJoin><Criteria IsMainTable=\"false\" IsHidden=\"false\" FromTable=\"CONTACT\" "
      u"FromField=\"ACCOUNTID\" ToTable=\"ACCOUNT\" ToField=\"ACCOUNTID\" "
      u"FromTableDisplayName=\"CONTACT\" FromFieldDisplayName=\"ACCOUNTID\" "
      u"ToTableDisplayName=\"ACCOUNT\" ToFieldDisplayName=\"ACCOUNTID\" "
      u"JoinType=\"left\"></Criteria></LocalJoin>";
  EXPECT_EQ(static_cast<TQDDBTreeNode*>(local)->Data.LocalJoinXML, expected);
  // The join's own fields and those of the tables below it carry the element (the
  // reader gives the empty Criteria element its short form).
  std::u16string read = expected;
  read.replace(read.find(u"></Criteria>"), 12, u"/>");
  for (const std::vector<int>& path : {std::vector<int>{1}, std::vector<int>{1, 0}}) {
    pick(path, path.size() == 1 ? "Name" : "City");
    dialog->findChild<QPushButton*>("btnInsert")->click();
    EXPECT_EQ(lastField().LocalJoinXML, read);
  }

  // Opened again on the document, the two fields give back one join.
  open(u"CONTACT", u"ADDRESS");
  EXPECT_EQ(outline(dialog->Tree()),
            (std::vector<std::string>{"Contact", " Account (Account ID->Account ID) [inner]",
                                      "  Address (Address ID->Address ID) [left]",
                                      " ACCOUNT (ACCOUNTID->ACCOUNTID) [left]",
                                      "  Address (Address ID->Address ID) [left]"}));
}

TEST_F(LocalJoins, MissingToTableOrFieldKeepsTheDialogOpen) {
  std::vector<std::u16string> shown;
  for (int i = 0; i < 2; ++i)
    workNextForm([&](QWidget& box) {
      shown.push_back(static_cast<TdlgShowMessage&>(box).Label()->text().toStdU16String());
      return 1;
    });
  TfrmLocalJoin form;
  form.SchemaFile = dataFolder / "QDDBSchema.xml";
  form.show();
  form.btnOKClick();
  form.findChild<QComboBox*>("cboToTable")->setCurrentIndex(0);
  form.btnOKClick();
  EXPECT_FALSE(form.result() == QDialog::Accepted);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"To Table not set", u"To Field not set"}));
}

TEST_F(LocalJoins, JoinToATableTheSchemaLacksIsReported) {
  const std::u16string code =
      u"\"Contact_Gone_X\"\r<QDXMergeField name=\"X\" calculated=\"false\" formatType=\"0\" "
      u"formatString=\"\"><LocalJoin><Criteria IsMainTable=\"false\" IsHidden=\"True\" "
      u"FromTable=\"CONTACT\" FromField=\"ACCOUNTID\" ToTable=\"GONE\" ToField=\"ID\" "
      u"FromTableDisplayName=\"CONTACT\" FromFieldDisplayName=\"ACCOUNTID\" "
      u"ToTableDisplayName=\"GONE\" ToFieldDisplayName=\"ID\" JoinType=\"inner\"></Criteria>"
      u"</LocalJoin></QDXMergeField>";
  const LateBound doc(document);
  doc.object(u"Fields").call(u"Add", {doc.object(u"Application").object(u"Selection").get(u"Range"),
                                      Variant(59), Variant(code), Variant(false)});
  open(u"CONTACT", u"ADDRESS");
  const auto texts = messageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with(u"The table GONE was not found in the schema."));
  EXPECT_EQ(dialog->Tree().topLevelItem(0)->childCount(), 1);
}

}  // namespace
}  // namespace qdx
