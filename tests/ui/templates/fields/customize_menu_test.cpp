// The menu customiser over menu files: the check and repair of a file's declaration,
// entries added, refused and formatted, and a field's text switches carrying quotes
// through Word's switch reader.
#include "ui/templates/fields/customize_menu.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include "platform/word/engine/fields.h"
#include "shared/qdx_merge_fields.h"
#include "tests/ui/templates/field_picker_fixture.h"
#include "ui/templates/fields/insert_field_dialog.h"

namespace qdx {
namespace {

using test::FieldPickerFixture;

using test::readFile;
using test::writeFile;

constexpr char kMenu[] =
    "<MENUS><MENU><DISPLAYNAME>First Name</DISPLAYNAME><MERGEFIELDNAME>\"Contact_First Name\""
    "</MERGEFIELDNAME><QDXMergeField name=\"FIRSTNAME\" calculated=\"false\" formatType=\"9\" "
    "formatString=\"\"/></MENU><MENU><DISPLAYNAME>More QDX Fields...</DISPLAYNAME></MENU></MENUS>";

class CustomizeMenu : public FieldPickerFixture {
 protected:
  std::filesystem::path file() const { return dataFolder / "QDXDBMenus_CONTACT.xml"; }
  std::u16string name() const { return wideFromPath(file()); }
};

TEST_F(CustomizeMenu, ValidateDocumentRepairsTheDeclarationAndKeepsTheOriginal) {
  struct Case {
    const char* declaration;
    bool repaired;
  };
  for (const Case& c :
       {Case{"<?xml VERSION=\"1.0\" Encoding=\"UTF-8\"?>", false},
        Case{"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", true}, Case{"", true}}) {
    SCOPED_TRACE(c.declaration);
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder))
      if (entry.path().filename() != "QDDBSchema.xml") std::filesystem::remove(entry.path());
    writeFile(file(), std::string(c.declaration) + kMenu);
    // A backup name already taken sends the original to the next free one.
    writeFile(dataFolder / "QDXDBMenus_CONTACT.BAK.xml", "taken");
    WideString message;
    EXPECT_TRUE(TuCustomizeMenu::ValidateDocument(name(), message));
    EXPECT_EQ(message, u"");
    const std::filesystem::path backup = dataFolder / "QDXDBMenus_CONTACT.BAK(2).xml";
    EXPECT_EQ(std::filesystem::exists(backup), c.repaired);
    if (c.repaired) {
      EXPECT_EQ(readFile(backup), std::string(c.declaration) + kMenu);
      EXPECT_EQ(readFile(file()),
                std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + kMenu);
    }
  }
  WideString message;
  writeFile(file(), "<MENUS>\n<MENU></MENUS>");
  EXPECT_FALSE(TuCustomizeMenu::ValidateDocument(name(), message));
  EXPECT_TRUE(message.starts_with(u"The menu xml file " + name() + u" failed to load: reason="));
  EXPECT_NE(message.find(u"line=2; linepos="), std::u16string::npos) << utf16ToUtf8(message);
  std::filesystem::remove(file());
  EXPECT_FALSE(TuCustomizeMenu::ValidateDocument(name(), message));
  EXPECT_EQ(message, u"The file " + name() + u" was not found.");
}

// A file in another code page is read in the one it names and written back whole as
// UTF-8; a file in an encoding the platform does not know is refused as it is.
TEST_F(CustomizeMenu, ValidateDocumentReadsTheDeclaredCodePageAndRefusesAnUnknownOne) {
  const std::string body = "<MENUS><MENU><DISPLAYNAME>Soci\xE9t\xE9</DISPLAYNAME></MENU></MENUS>";
  writeFile(file(), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body);
  WideString message;
  EXPECT_TRUE(TuCustomizeMenu::ValidateDocument(name(), message)) << utf16ToUtf8(message);
  EXPECT_EQ(readFile(file()),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><MENUS><MENU><DISPLAYNAME>"
            "Soci\xC3\xA9t\xC3\xA9</DISPLAYNAME></MENU></MENUS>");

  const std::string unknown = "<?xml version=\"1.0\" encoding=\"x-klingon\"?>" + body;
  writeFile(file(), unknown);
  EXPECT_FALSE(TuCustomizeMenu::ValidateDocument(name(), message));
  EXPECT_EQ(message.substr(0, message.find(u"; errorCode=")),
            u"The menu xml file " + name() +
                u" failed to load: reason=The encoding \"x-klingon\" that the XML declaration "
                u"names is not supported.");
  EXPECT_NE(message.find(u"; line=1; linepos=31"), std::u16string::npos) << utf16ToUtf8(message);
  EXPECT_EQ(readFile(file()), unknown);
}

class Customizer : public CustomizeMenu {
 protected:
  void SetUp() override {
    CustomizeMenu::SetUp();
    writeFile(file(), std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + kMenu);
    form = std::make_unique<TuCustomizeMenu>();
    form->FileName = name();
    form->MainTable = u"CONTACT";
    form->AddressTable = u"ADDRESS";
    form->UserID = test::kPickerUser;
    form->Document = document;
    form->show();
    list = form->findChild<QListWidget*>("lbMenu");
  }
  void click(const char* button) { form->findChild<QPushButton*>(button)->click(); }
  std::vector<std::string> entries() const {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }

  std::unique_ptr<TuCustomizeMenu> form;
  QListWidget* list = nullptr;
};

TEST_F(Customizer, AddedFieldIsInTheFileEvenWhenCancelled) {
  workNextForm([](QWidget& dialog) {
    auto& insert = static_cast<TFrmInsertMMField&>(dialog);
    insert.Tree().setCurrentItem(insert.Tree().topLevelItem(0)->child(0));
    auto* fields = dialog.findChild<QListWidget*>("lvFields");
    fields->setCurrentItem(fields->findItems("Name", Qt::MatchExactly).value(0));
    dialog.findChild<QPushButton*>("btnInsert")->click();
    return 2;
  });
  click("cmdInsertField");
  EXPECT_EQ(entries(), (std::vector<std::string>{"First Name", "Name", "More QDX Fields..."}));
  form->reject();
  const std::string text = readFile(file());
  const std::size_t added = text.find(
      "<DISPLAYNAME><![CDATA[Name]]></DISPLAYNAME>"
      "<MERGEFIELDNAME>\"Contact_Account_Name\"</MERGEFIELDNAME>"
      "<QDXMergeField name=\"ACCOUNT\"");
  ASSERT_NE(added, std::string::npos) << text;
  EXPECT_GT(added, text.find("More QDX Fields..."));
}

TEST_F(Customizer, FixedEntriesStayAndMovesStopAtTheEnds) {
  list->setCurrentRow(1);
  click("cmdRemove");
  EXPECT_EQ(entries(), (std::vector<std::string>{"First Name", "More QDX Fields..."}));
  ASSERT_EQ(messageTexts().size(), 1u);
  EXPECT_EQ(messageTexts()[0], u"This item cannot be removed.");
  click("cmdMoveDown");
  list->setCurrentRow(0);
  click("cmdMoveUp");
  EXPECT_EQ(entries(), (std::vector<std::string>{"First Name", "More QDX Fields..."}));
  click("cmdMoveDown");
  EXPECT_EQ(entries(), (std::vector<std::string>{"More QDX Fields...", "First Name"}));
  EXPECT_EQ(list->currentRow(), 1);
  click("cmdInsertSeparator");
  click("cmdDone");
  EXPECT_NE(
      readFile(file()).find("<MENU><DISPLAYNAME>-- separator --</DISPLAYNAME></MENU></MENUS>"),
      std::string::npos);
}

TEST_F(Customizer, FormatFieldShowsTheFieldsFormatAndWritesTheChoice) {
  QString shown;
  workNextForm([&](QWidget& dialog) {
    auto* type = dialog.findChild<QComboBox*>("cboFormatType");
    shown = type->currentText();
    type->setCurrentIndex(4);
    emit type->activated(4);
    dialog.findChild<QPushButton*>("btnOK")->click();
    return 1;
  });
  list->setCurrentRow(0);
  click("cmdFormatField");
  EXPECT_EQ(shown, "Boolean");
  EXPECT_NE(readFile(file()).find("formatType=\"4\""), std::string::npos);
}

// Word reads a quote inside a quoted switch argument only when it is escaped.
TEST(FieldSwitches, TextBeforeAndAfterMergeUnchanged) {
  TQDXMergeField field;
  field.Caption = u"Contact_First Name";
  field.Name = u"FIRSTNAME";
  field.Parameters.Add(u"TextBefore", u"Dear \"Dr\" & \\", true);
  field.Parameters.Add(u"TextAfter", u"\" & co", true);
  field.Parameters.Add(u"PreserveFormatting", u"1", false);
  const std::u16string code = field.ComposeCodeText();
  word::MergeFieldInstruction instruction;
  ASSERT_TRUE(word::parseMergeField(code, instruction));
  EXPECT_EQ(instruction.name, u"Contact_First Name");
  EXPECT_EQ(word::applyMergeFormat(instruction, u"Ann"), u"Dear \"Dr\" & \\Ann\" & co");
}

}  // namespace
}  // namespace qdx
