// The Merge With box on its own: the codes its choices give, the related record that a
// new table or a new tick of "Specific" clears, and what its lists and the host's
// context enable. The windows' tests cover the box with their data.
#include "ui/dialogs/merge_with.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "ui/dialogs/lookup_info.h"
#include "ui/framework/button_edit.h"

namespace qdx {
namespace {

// A related table's definition: its table name and the name it is shown by.
std::unique_ptr<TLookupInfo> relatedTable(const char16_t* dbName, const char16_t* shown) {
  return std::make_unique<TLookupInfo>(WideString(u"<externalentity><table dbname=\"") + dbName +
                                       u"\" displayname=\"" + shown +
                                       u"\"/><showlookup>true</showlookup></externalentity>");
}

class MergeWithBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_dialogs_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // A box whose host names the given current record and group, with three related
  // tables shown under other names than their own and one group.
  void build(WideString recordID = {}, WideString groupID = {}) {
    m_recordID = std::move(recordID);
    m_groupID = std::move(groupID);
    box = std::make_unique<TMergeWithBox>(QStringLiteral("Current Group (No group)"));
    box->CurrentRecordID = [this] { return m_recordID; };
    box->CurrentGroupID = [this] { return m_groupID; };
    box->DisableAll();  // as every show starts
    std::vector<std::unique_ptr<TLookupInfo>> tables;
    tables.push_back(relatedTable(u"ACCOUNT", u"Firma"));
    tables.push_back(relatedTable(u"OPPORTUNITY", u"Chance"));
    tables.push_back(relatedTable(u"TICKET", u"Account"));
    box->SetLookupTables(std::move(tables));
    box->SetSpecificGroups({{u"Contact: Texas Contacts", "G1"}});
    box->EnableChoices(true);
  }
  void chooseTable(int index) {
    box->LookupTables()->setCurrentIndex(index);
    box->ComboBoxLookupTableChange();
  }

  std::unique_ptr<TMergeWithBox> box;
  WideString m_recordID;
  WideString m_groupID;
};

TEST_F(MergeWithBox, ARelatedTableGivesItsCodeByItsOwnNameNotTheShownOne) {
  build();
  box->SpecificButton()->click();
  EXPECT_EQ(box->MergeWith(), 3);
  const int codes[] = {3, 4, 6};
  for (int i = 0; i < 3; ++i) {
    chooseTable(i);
    EXPECT_EQ(box->MergeWith(), codes[i]) << i;
  }
  // A preset entry takes its code while "Specific" is ticked, and keeps the record.
  ASSERT_TRUE(box->SelectLookupEntry(u"chance"));
  box->SetExtEntity(u"O1", u"Big deal");
  EXPECT_EQ(box->MergeWith(), 4);
  EXPECT_EQ(box->ExtEntityID(), u"O1");
  EXPECT_FALSE(box->SelectLookupEntry(u"Ticket"));
}

TEST_F(MergeWithBox, ANewTableOrANewTickClearsTheRecordAndLetsTheWindowPresetOne) {
  build();
  std::vector<int> chosen;
  bool preset = false;
  box->OnLookupTableChosen = [&](int mergeWith) {
    chosen.push_back(mergeWith);
    if (preset) box->SetExtEntity(u"A1", u"Abbott Ltd");
  };
  auto* count = box->CountButton();
  box->SpecificButton()->click();
  EXPECT_EQ(chosen, std::vector<int>{3});
  EXPECT_FALSE(count->isEnabled());
  box->SetExtEntity(u"A2", u"Other Ltd");
  EXPECT_TRUE(count->isEnabled());
  EXPECT_EQ(box->ExtEntityEdit()->text(), QStringLiteral("Other Ltd"));

  chooseTable(1);
  EXPECT_TRUE(box->ExtEntityID().empty());
  EXPECT_TRUE(box->ExtEntityEdit()->text().isEmpty());
  EXPECT_FALSE(count->isEnabled());

  // Ticking "Specific" again starts its table afresh: the window's preset comes back.
  preset = true;
  chooseTable(0);
  box->SetExtEntity(u"A2", u"Other Ltd");
  box->SpecificGroupButton()->click();
  EXPECT_EQ(box->MergeWith(), 2);
  box->SpecificButton()->click();
  EXPECT_EQ(chosen, (std::vector<int>{3, 4, 3, 3}));
  EXPECT_EQ(box->ExtEntityID(), u"A1");
  EXPECT_EQ(box->MergeWith(), 3);
  EXPECT_TRUE(count->isEnabled());
}

TEST_F(MergeWithBox, TheLabelsWindowKeepsTheChosenRecordWhenSpecificIsTickedAgain) {
  build();
  box->RestartLookupOnSpecific = false;
  box->SpecificButton()->click();
  box->SetExtEntity(u"A2", u"Other Ltd");
  box->SpecificGroupButton()->click();
  box->SpecificButton()->click();
  EXPECT_EQ(box->ExtEntityID(), u"A2");
  EXPECT_EQ(box->ExtEntityEdit()->text(), QStringLiteral("Other Ltd"));
  EXPECT_TRUE(box->CountButton()->isEnabled());
}

TEST_F(MergeWithBox, TheHostsContextAndTheListsSayWhatCanBeChosen) {
  struct Case {
    const char* what;
    const char16_t* record;
    const char16_t* group;
    bool recordEnabled, groupEnabled;
  };
  const Case cases[] = {
      {"nothing named", u"", u"", false, false},
      {"a record", u"C1", u"", true, false},
      {"a group", u"", u"G1", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    build(c.record, c.group);
    EXPECT_EQ(box->CurrentRecordButton()->isEnabled(), c.recordEnabled);
    EXPECT_EQ(box->CurrentGroupButton()->isEnabled(), c.groupEnabled);
    box->CheckFirstEnabled();
    const int expected = c.recordEnabled ? 0 : c.groupEnabled ? 1 : 2;
    EXPECT_EQ(box->MergeWith(), expected);
    EXPECT_EQ(box->CheckedChoice(), expected);
    EXPECT_TRUE(box->CountButton()->isEnabled());
    EXPECT_EQ(box->ChoiceGroupID(), expected == 0 ? u"" : u"G1");
  }

  // Empty lists take their choices away; a ticked group choice is cleared.
  build();
  box->SpecificGroupButton()->click();
  box->SetSpecificGroups({});
  EXPECT_FALSE(box->SpecificGroupButton()->isEnabled());
  EXPECT_FALSE(box->SpecificGroupButton()->isChecked());
  EXPECT_EQ(box->CheckedChoice(), -1);
  EXPECT_TRUE(box->ChosenGroupID().empty());
  box->SetLookupTables({});
  EXPECT_FALSE(box->SpecificButton()->isEnabled());
  EXPECT_FALSE(box->LookupTables()->isEnabled());
  EXPECT_EQ(box->ChosenLookupInfo(), nullptr);
  box->EnableChoices(false);
  EXPECT_FALSE(box->SpecificButton()->isEnabled());

  // The show's lock and the refresh afterwards.
  build(u"C1");
  box->SpecificGroupButton()->click();
  box->DisableAll();
  EXPECT_FALSE(box->SpecificGroups()->isEnabled());
  box->EnableChoices(true);
  box->RefreshChoice();
  EXPECT_TRUE(box->SpecificGroups()->isEnabled());
  EXPECT_FALSE(box->LookupTables()->isEnabled());
  EXPECT_TRUE(box->CountButton()->isEnabled());
}

}  // namespace
}  // namespace qdx
