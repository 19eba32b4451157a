// The main dialog's History tab (TabSheetHistory): what the merge records for every
// merged record (a history entry, the merged document attached) and the optional
// follow-up activity with its start, duration, reminder and leader. The values are
// read at the hand-off; the page gives the controls their behaviour. GUI thread only.
#pragma once

#include <QWidget>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/types.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace qdx {

class TButtonEdit;
class TLeadersStore;
struct TMergeChoices;
struct TPageContext;

// The text cut to the history edits' limit of 64 characters; true when it was longer.
bool CutToEditLimit(WideString& text);

class THistoryPage : public QWidget {
 public:
  // Follow-up activity types; the history edits use the to-do lists.
  enum TActivityType { atNone = 0, atMeeting = 1, atPhoneCall = 2, atToDo = 3 };
  // The fields of the pick-list table.
  enum TPickListField { pfCategory = 0, pfRegarding = 1, pfResult = 2, pfPriority = 3 };

  // The leaders are the users a follow-up can be for, as the host answered them.
  THistoryPage(TPageContext& context, const TLeadersStore& leaders);

  // Every show: the default result, the unit lists, no follow-up, a start of now.
  void Reset();
  // The template's main table names the records in the captions; a follow-up can be
  // scheduled once a template is chosen.
  void ApplyMainTable();
  // The output names the attached document in the caption.
  void ApplyOutput(int output);
  // Single-document mode: the host's history choice and regarding text.
  void ApplySingleDocument(bool recordHistory, const WideString& regarding);
  void Gather(TMergeChoices& choices) const;

  void CheckBoxHistoryRecordClick();
  void CheckBoxHistoryAttachmentClick();
  void EnableHistory();
  void DisableHistory();
  // The pick list of (activity type, field) for the edit; the chosen row is kept in
  // the edit's "tag" and preselected next time. True when the user chose one.
  bool SelectPickListValue(QLineEdit* edit, int activityType, int field);
  void EditHistoryResultButtonClick();
  void EditHistoryRegardingButtonClick();
  void EditHistoryCategoryButtonClick();
  void EditFollowUpRegardingButtonClick();
  void EditPriorityButtonClick();
  void EditFollowUpCategoryButtonClick();
  void BTN_HISTORY_NOTESClick();
  void BTN_FOLLOWUP_NOTESClick();
  void CheckBoxFollowUpClick();
  bool ConfirmFollowUp();
  void EnableFollowUp();
  void DisableFollowUp();
  void ResetFollowUp();
  void ComboBoxFollowUpTypeChange();
  void RequestAlarmLeadInfo();
  void CheckBoxActivityTimelessClick();
  void CheckBoxReminderClick();
  void ComboBoxAlarmChange();
  void EditActivityDateButtonClick();
  void EditFollowUpLeaderButtonClick();
  void TabSheetHistoryShow();
  // History edits: at most 64 characters.
  void CheckEditLength(QLineEdit* edit);
  int FollowUpActivityType() const { return m_followUpType; }
  // The user the follow-up is for; empty until the tab is shown or one is chosen.
  const WideString& FollowUpLeaderID() const { return m_leaderID; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void Connect();
  // The start text as a date-time; now when it cannot be read.
  DATE ActivityStart() const;

  TPageContext& m_context;
  const TLeadersStore& m_leaders;
  int m_followUpType = atNone;
  WideString m_leaderID;
  QCheckBox* m_historyAttachment;
  QCheckBox* m_historyRecord;
  TButtonEdit* m_historyResult;
  TButtonEdit* m_historyRegarding;
  TButtonEdit* m_historyCategory;
  QPlainTextEdit* m_historyNotes;
  QCheckBox* m_followUp;
  QComboBox* m_followUpTypeList;
  QCheckBox* m_carryOver;
  TButtonEdit* m_activityDate;
  QCheckBox* m_timeless;
  QSpinBox* m_durationValue;
  QComboBox* m_duration;
  QCheckBox* m_reminder;
  QSpinBox* m_alarmLead;
  QComboBox* m_alarm;
  TButtonEdit* m_followUpRegarding;
  TButtonEdit* m_priority;
  TButtonEdit* m_followUpCategory;
  TButtonEdit* m_leader;
  QPlainTextEdit* m_followUpNotes;
  std::vector<QLineEdit*> m_limitedEdits;
  std::vector<QWidget*> m_historyControls;   // enabled with the history record
  std::vector<QWidget*> m_followUpControls;  // enabled with the follow-up
  std::vector<QWidget*> m_durationControls;  // of a timed activity
  std::vector<QWidget*> m_alarmControls;     // of a reminder
};

}  // namespace qdx
