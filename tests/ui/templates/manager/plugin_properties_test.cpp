// The template properties dialog and the user chooser, worked as a user would.
#include "ui/templates/manager/plugin_properties.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include "tests/ui/form_script.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/templates/manager/select_user.h"
#include "ui/templates/storage/template_storage.h"

namespace qdx::test {
namespace {

TLeaders sampleLeaders() {
  TLeaders leaders;
  leaders.Add() = {u"UQDX10000001", u"Lee Hughes", u"Account Manager"};
  leaders.Add() = {u"UQDX10000002 ", u"Pat Moreno", u"Sales Representative"};
  return leaders;
}

class PropertiesDialogs : public TemplatesData {};

// ---- the properties dialog and the user chooser

TEST_F(PropertiesDialogs, PropertiesOKWaitsForATemplateType) {
  TFormPluginProperties dialog;
  dialog.AddFamily(u"Contact", u"Contact");
  work([](QWidget& form) {
    auto* ok = child<QPushButton>(form, "btnOK");
    EXPECT_FALSE(ok->isEnabled());
    // Enter presses Close, which discards a new template.
    EXPECT_TRUE(child<QPushButton>(form, "btnCancel")->isDefault());
    click(form, "rgTemplateType_1");
    EXPECT_TRUE(ok->isEnabled());
    child<QLineEdit>(form, "txtName")->setText(QStringLiteral("Fax offer"));
    ok->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(ShowModalFix(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.PlugInData().OutputType, 1);
  EXPECT_EQ(dialog.PlugInData().Name, u"Fax offer");
  EXPECT_EQ(dialog.PlugInData().Family, u"Contact");
}

// A name longer than PLUGIN.NAME holds is cut as it is entered, so the row the
// dialog's values make can be stored.
TEST_F(PropertiesDialogs, PropertiesCutANameToWhatTheRowHolds) {
  TFormPluginProperties dialog;
  dialog.AddFamily(u"Contact", u"Contact");
  const QString longName = QString(70, QChar(0x0416));
  work([&](QWidget& form) {
    click(form, "rgTemplateType_2");
    child<QLineEdit>(form, "txtName")->setText(longName);
    child<QPushButton>(form, "btnOK")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(ShowModalFix(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.PlugInData().Name, longName.left(64).toStdU16String());
}

TEST_F(PropertiesDialogs, PropertiesShowAnExistingTemplate) {
  TFormPluginProperties dialog;
  dialog.EditMode = true;
  dialog.AddMainTable(u"ACCOUNT=Account");
  dialog.AddMainTable(u"CONTACT=Contact");
  dialog.AddFamily(u"Account", u"Account");
  dialog.AddFamily(u"Contact", u"Contact");
  TTemplatePlugInData& data = dialog.PlugInData();
  data.Name = u"Offer";
  data.Family = u"contact";
  data.UserID = u"SYST00000001";
  data.UserName = u"Everyone";
  data.OutputType = 0;
  work([](QWidget& form) {
    EXPECT_EQ(child<QComboBox>(form, "ComboBoxMainTable")->currentText(),
              QStringLiteral("Contact"));
    EXPECT_EQ(child<QComboBox>(form, "cmbFamily")->currentText(), QStringLiteral("Contact"));
    EXPECT_EQ(child<TButtonEdit>(form, "beOwner")->text(), QStringLiteral("Public Read-Only"));
    EXPECT_TRUE(child<QRadioButton>(form, "rgTemplateType_0")->isChecked());
    EXPECT_TRUE(child<QPushButton>(form, "btnOK")->isEnabled());
    return QDialog::Rejected;
  });
  ShowModalFix(dialog);
  EXPECT_EQ(dialog.PlugInData().DataCode, u"CONTACT");
}

// A template whose family is not in the pick list keeps it: OK must not move the
// template into the list's first family.
TEST_F(PropertiesDialogs, PropertiesKeepAFamilyOutsideThePickList) {
  TFormPluginProperties dialog;
  dialog.EditMode = true;
  dialog.AddMainTable(u"CONTACT=Contact");
  dialog.AddFamily(u"Account", u"Account");
  dialog.AddFamily(u"Contact", u"Contact");
  TTemplatePlugInData& data = dialog.PlugInData();
  data.Name = u"Offer";
  data.Family = u"Seasonal";
  data.UserID = u"UQDX10000001";
  data.OutputType = 2;
  dialog.SetLeaders(sampleLeaders());
  work([](QWidget& form) {
    auto* family = child<QComboBox>(form, "cmbFamily");
    EXPECT_EQ(family->currentText(), QStringLiteral("Seasonal"));
    EXPECT_EQ(family->count(), 3);
    child<QLineEdit>(form, "txtName")->setText(QStringLiteral("Offer 2"));
    child<QPushButton>(form, "btnOK")->click();
    return static_cast<QDialog&>(form).result();
  });
  EXPECT_EQ(ShowModalFix(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.PlugInData().Family, u"Seasonal");
  EXPECT_EQ(dialog.PlugInData().Name, u"Offer 2");
}

TEST_F(PropertiesDialogs, PropertiesRefuseBadNames) {
  EXPECT_EQ(std::string(plugin_properties_msg::kBadCharacters).size(), 82u);
  struct Case {
    std::u16string name;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {u"", plugin_properties_msg::kNoName},
      {u"Taken", plugin_properties_msg::kDuplicate},
      {u"a\\b", plugin_properties_msg::kBadCharacters},
      {u"x|y", plugin_properties_msg::kBadCharacters},
      {std::u16string(u"cut\0short", 9), template_storage_msg::kNulInText},
      {u"O'Brien v1.2", nullptr},
  };
  for (const Case& c : cases) {
    prompt_script::clear();
    TFormPluginProperties dialog;
    dialog.SetDuplicateTestHook([](TFormPluginProperties&, WideStringView name, WideStringView,
                                   WideStringView) { return name == u"Taken"; });
    work([&](QWidget& form) {
      click(form, "rgTemplateType_2");
      child<QLineEdit>(form, "txtName")->setText(QString::fromStdU16String(c.name));
      click(form, "btnOK");
      return static_cast<QDialog&>(form).result();
    });
    const int result = ShowModalFix(dialog);
    const std::vector<std::u16string> shown = boxes();
    if (c.message) {
      EXPECT_NE(result, QDialog::Accepted) << utf16ToUtf8(c.name);
      ASSERT_EQ(shown.size(), 1u) << utf16ToUtf8(c.name);
      EXPECT_EQ(shown[0], utf8ToUtf16(c.message));
    } else {
      EXPECT_EQ(result, QDialog::Accepted);
      EXPECT_TRUE(shown.empty());
    }
  }
}

TEST_F(PropertiesDialogs, UserChooserSelectsByIdIgnoringCase) {
  TFormSelectUser chooser;
  chooser.LoadLeaders(sampleLeaders());
  auto* list = chooser.findChild<QTreeWidget*>("ListViewUsers");
  chooser.SetSelectedUserID(u"nobody");
  EXPECT_TRUE(list->selectedItems().isEmpty());
  chooser.SetSelectedUserID(u"uqdx10000002");
  work([](QWidget& form) {
    click(form, "BTN_OK");
    return static_cast<QDialog&>(form).result();
  });
  ASSERT_EQ(ShowModalFix(chooser), QDialog::Accepted);
  EXPECT_EQ(chooser.SelectedUserID(), u"UQDX10000002");  // trimmed
  EXPECT_EQ(chooser.SelectedUserName(), u"Pat Moreno");
}

}  // namespace
}  // namespace qdx::test
