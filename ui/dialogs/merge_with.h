// TMergeWithBox: the "Merge With" box that the main mail-merge dialog and the
// address-labels window share. It holds whose records a run covers (the host's current
// record, the host's current group, a group of the list, or the records of one related
// record chosen through the lookup dialog), turns the choice into the Merge With code of
// the merge document, keeps the lists it shows and the related record chosen, finds the
// first record of the choice and runs the Count button's count. What belongs to the
// window (its connection, its main table, the host context, its progress display) it
// reaches through the hooks below. GUI thread only.
#pragma once

#include <QGroupBox>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "shared/cookies.h"
#include "ui/dialogs/group_request.h"
#include "ui/dialogs/main_table_info.h"
#include "ui/dialogs/merge_with_loaders.h"
#include "ui/framework/data_mgr.h"

class QComboBox;
class QGridLayout;
class QPushButton;
class QRadioButton;

namespace qdx {

class TButtonEdit;
class TFormCount;
class TLookupInfo;

namespace merge_with_msg {
inline constexpr char kCurrentRecord[] = "Current record (%s: %s)";
inline constexpr char kCurrentGroup[] = "Current Group (%s: %s)";
// Translated.
inline constexpr char kLookupDataError[] = "There was an error getting data. ";
inline constexpr char kCountDisconnected[] =
    "Unable to display the Group count. The Mail Merge events are currently disconnected.";
}  // namespace merge_with_msg

// What the box's record look-ups and its count need of the window: its connection and
// context.
struct TMergeWithData : TDataMgrSettings {
  TEventSinkProvider Sinks;
  int DatabaseKind = 0;
  TMainTableInfo MainTable;
  bool ExcludeDoNotSolicit = true;
  // Passed to the count: 0 e-mail, 1 fax (their missing addresses shown), 2 and 3 print.
  int DeliveryKind = 2;
  // "... No %s exist ..." shown, with the main table's plural name, when the choice
  // covers no record.
  const char* NoRecordsToCount = "";
};

// The Merge With code of a related table's name: 3 ACCOUNT, 4 OPPORTUNITY, 6 any other.
int MergeWithOfLookupTable(WideStringView tableText);
// "Current record (Type: name)", the type translated with only its first letter upper case.
WideString CurrentRecordCaption(WideStringView type, WideStringView name);
// "Current Group (Type: name)", the name translated too.
WideString CurrentGroupCaption(WideStringView type, WideStringView name);

class TMergeWithBox : public QGroupBox {
 public:
  // The radio buttons' tags.
  enum TChoice { chCurrentRecord = 0, chCurrentGroup = 1, chSpecificGroup = 2, chSpecific = 3 };

  // The current-group button shows its caption until the window names the group.
  explicit TMergeWithBox(const QString& currentGroupCaption);
  ~TMergeWithBox() override;

  // --- Hooks the window sets once ---
  // The host's current record and current group, as the window holds them.
  std::function<WideString()> CurrentRecordID;
  std::function<WideString()> CurrentGroupID;
  // The window's connection and context, asked whenever a look-up or the count runs.
  std::function<TMergeWithData()> Data;
  // A related table was chosen and its record cleared: the window may preset one.
  std::function<void(int mergeWith)> OnLookupTableChosen;
  // The choice changed in any way (button, group, related table).
  std::function<void()> OnChoiceChanged;
  // Whether ticking "Specific" again starts the chosen table's lookup afresh: the main
  // dialog presets the host's own record that way; the address-labels window keeps the
  // record the user chose.
  bool RestartLookupOnSpecific = true;
  // The window's progress text while the count gets ready, and its end.
  std::function<void(const QString& text)> ShowProgress;
  std::function<void()> HideProgress;

  // --- Controls ---
  QRadioButton* CurrentRecordButton() const { return m_currentRecord; }
  QRadioButton* CurrentGroupButton() const { return m_currentGroup; }
  QRadioButton* SpecificGroupButton() const { return m_specificGroup; }
  QRadioButton* SpecificButton() const { return m_specific; }
  QComboBox* SpecificGroups() const { return m_groups; }
  QComboBox* LookupTables() const { return m_lookupTables; }
  TButtonEdit* ExtEntityEdit() const { return m_extEntity; }
  QPushButton* CountButton() const { return m_count; }
  // A control of the window's own placed under the choices, left of Count.
  void AddOption(QWidget* control);
  // "Current record (Type: name)" and "Current Group (Type: name)" on the two buttons.
  void ShowCurrentRecord(WideStringView type, WideStringView name);
  void ShowCurrentGroup(WideStringView type, WideStringView name);

  // --- The choice ---
  // The Merge With code: 0 current record, 1 current group, 2 specific group, 3 account,
  // 4 opportunity, 6 another related table.
  int MergeWith() const { return m_mergeWith; }
  // The tag of the ticked button; -1 when none is.
  int CheckedChoice() const;
  // The group the choice covers: the current group (code 1) or the chosen entry's
  // PLUGINID (code 2); empty for other codes and when there is none.
  WideString ChoiceGroupID() const;
  // The chosen entry of the group list: its PLUGINID and text; empty when none.
  WideString ChosenGroupID() const;
  WideString ChosenGroupText() const;
  // The shown text of the chosen related table.
  WideString ChosenLookupText() const;
  // The definition of the chosen related table; null when none is chosen.
  const TLookupInfo* ChosenLookupInfo() const;
  // The related record chosen through the lookup (or preset by the window).
  const WideString& ExtEntityID() const { return m_extEntityID; }
  const WideString& ExtEntityName() const { return m_extEntityName; }
  void SetExtEntity(WideStringView id, WideStringView name);
  // Chooses the related table shown as the text (ignoring case), without clearing the
  // record; while "Specific" is ticked the code follows it. False when none is.
  bool SelectLookupEntry(WideStringView text);

  // --- Records ---
  // The id of the first record the choice covers; empty when there is none.
  WideString FirstRecordID();
  // The first record of a group, asked of the host; false without a group id or after
  // the host's refusal (shown).
  bool FirstGroupRecord(const TMergeWithData& data, WideStringView groupID, WideString& id);
  // The first main-table record of one record of the chosen related table; false
  // without a table, without a row, or after a failure (shown).
  bool FirstRelatedRecord(const TMergeWithData& data, WideStringView recordID, WideString& id);

  // --- Lists ---
  // Replaces the related tables; without one, "Specific" and its controls are disabled.
  void SetLookupTables(std::vector<std::unique_ptr<TLookupInfo>> tables);
  // Replaces the group list; without one, "Specific Group" is disabled and cleared.
  void SetSpecificGroups(const TGroupEntries& groups);
  void ClearSpecificGroups();

  // --- Enabling ---
  // Every control of the box disabled (the window's option too).
  void DisableAll();
  // The buttons that have something to choose enabled: the current record and group
  // only when the host named one, "Specific" only when specificAllowed.
  void EnableChoices(bool specificAllowed);

  // The current record and current group buttons enabled, or cleared and disabled.
  void AllowCurrentChoices(bool record, bool group);
  // Ticks the first enabled button and runs its handler.
  void CheckFirstEnabled();

  // --- Handlers ---
  void HandleMergeWithRadioGroupChange(QRadioButton* button);
  // Ticks the button and runs its handler, also when it was ticked already, so that a
  // new showing sets the controls up again.
  void CheckAndClick(QRadioButton* button);
  // The ticked button's handler again, after a show greyed its controls.
  void RefreshChoice();
  void ComboBoxSpecificGroupChange();
  void ComboBoxLookupTableChange();
  void EditExtEntityButtonClick();
  void EditExtEntityChange();
  // The count dialog for the choice, its figures prepared: the group's total is
  // asked of the database first.
  void BTN_COUNTClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The code of the chosen related table: by its table name, or by the text shown.
  int LookupTableCode() const;
  // Clears the related record and takes the chosen table's code; the window's preset.
  void RestartLookup();
  void ChoiceChanged();
  WideString FirstRecordID(const TMergeWithData& data);
  // The group steps of the count; false when it cannot go on (the reason shown).
  bool CountGroup(const TMergeWithData& data, TFormCount& count);

  int m_mergeWith = 0;
  WideString m_extEntityID;
  WideString m_extEntityName;
  // The definitions behind ComboBoxLookupTable's entries, in its order.
  std::vector<std::unique_ptr<TLookupInfo>> m_lookupInfos;

  QGridLayout* m_grid;
  QRadioButton* m_currentRecord;
  QRadioButton* m_currentGroup;
  QRadioButton* m_specificGroup;
  QRadioButton* m_specific;
  QComboBox* m_groups;
  QComboBox* m_lookupTables;
  TButtonEdit* m_extEntity;
  QPushButton* m_count;
};

}  // namespace qdx
