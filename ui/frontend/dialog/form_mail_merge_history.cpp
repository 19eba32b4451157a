// TFormMailMerge's History tab: what the merge records for every merged record (a
// history entry, the merged document attached) and the optional follow-up activity
// with its start, duration, reminder and leader. The values are read at the hand-off;
// this file gives the controls their behaviour.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

#include "platform/base/case_map.h"
#include "platform/base/date_text.h"
#include "shared/host_request.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/date_picker.h"
#include "ui/dialogs/edit_notes.h"
#include "ui/dialogs/pick_list.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/templates/manager/select_user.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr int kSlowAttachmentsHelpContext = 862;
constexpr int kMinuteStep = 5;
constexpr int kHourOrDayStep = 1;
// A timed activity made from a date alone starts at the beginning of the working day.
constexpr DATE kNineHours = 9.0 / 24.0;
// Entries of the unit lists.
enum { kMinutes = 0, kHours = 1, kDays = 2 };

struct TPickListRecord {
  int ActivityType;
  int Field;
  const char16_t* PickListName;
};

using F = TFormMailMerge;
constexpr TPickListRecord kPickLists[] = {
    {F::atMeeting, F::pfCategory, u"Meeting Category Codes"},
    {F::atMeeting, F::pfRegarding, u"Meeting Regarding"},
    {F::atMeeting, F::pfResult, u"Meeting Result Codes"},
    {F::atMeeting, F::pfPriority, u"Priorities"},
    {F::atPhoneCall, F::pfCategory, u"Phone Call Category Codes"},
    {F::atPhoneCall, F::pfRegarding, u"Phone Call Regarding"},
    {F::atPhoneCall, F::pfResult, u"Phone Call Result Codes"},
    {F::atPhoneCall, F::pfPriority, u"Priorities"},
    {F::atToDo, F::pfCategory, u"To Do Category Codes"},
    {F::atToDo, F::pfRegarding, u"To Do Regarding"},
    {F::atToDo, F::pfResult, u"To Do Result Codes"},
    {F::atToDo, F::pfPriority, u"Priorities"},
};

const char16_t* pickListName(int activityType, int field) {
  for (const TPickListRecord& record : kPickLists)
    if (record.ActivityType == activityType && record.Field == field) return record.PickListName;
  return nullptr;
}

template <class T>
T* named(const QWidget* form, const char* name) {
  return form->findChild<T*>(QString::fromLatin1(name));
}

void enable(const std::vector<QWidget*>& controls, EditMode mode) {
  for (QWidget* control : controls) EnableControlEditing(control, mode, ReadOnlyLook::Plain);
}

void disable(const std::vector<QWidget*>& controls) {
  for (QWidget* control : controls) DisableControlEditing(control);
}

template <typename Fn>
void reported(Fn&& action) {
  try {
    action();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

}  // namespace

void TFormMailMerge::ConnectHistoryPage() {
  m_historyNotes = named<QPlainTextEdit>(this, "MemoHistoryNotes");
  m_followUpNotes = named<QPlainTextEdit>(this, "MemoFollowUpNotes");
  m_followUpTypeList = named<QComboBox>(this, "ComboBoxFollowUpType");
  m_timeless = named<QCheckBox>(this, "CheckBoxActivityTimeless");
  m_reminder = named<QCheckBox>(this, "CheckBoxReminder");
  m_alarmLead = named<QSpinBox>(this, "EditAlarmLead");
  m_leader = named<TButtonEdit>(this, "EditFollowUpLeader");
  auto* duration = named<QSpinBox>(this, "EditDuration");
  // The numbers change by their arrows only, as read-only edits with up-downs do.
  for (QSpinBox* spin : {duration, m_alarmLead})
    if (auto* edit = spin->findChild<QLineEdit*>()) edit->setReadOnly(true);

  const auto controls = [this](std::initializer_list<const char*> names) {
    std::vector<QWidget*> found;
    for (const char* name : names) found.push_back(named<QWidget>(this, name));
    return found;
  };
  m_historyControls = controls({"LabelHistoryResult", "EditHistoryResult", "LabelHistoryRegarding",
                                "EditHistoryRegarding", "LabelHistoryCategory",
                                "EditHistoryCategory", "BTN_HISTORY_NOTES", "MemoHistoryNotes"});
  // The spin boxes stand for an edit and its up-down each.
  m_followUpControls = controls({"ComboBoxFollowUpType",
                                 "CheckBoxCarryOverNotes",
                                 "LabelActivityDate",
                                 "EditActivityDate",
                                 "CheckBoxActivityTimeless",
                                 "LabelDuration",
                                 "EditDuration",
                                 "ComboBoxDuration",
                                 "CheckBoxReminder",
                                 "EditAlarmLead",
                                 "ComboBoxAlarm",
                                 "LabelFollowUpRegarding",
                                 "EditFollowUpRegarding",
                                 "BTN_FOLLOWUP_NOTES",
                                 "MemoFollowUpNotes",
                                 "LabelPriority",
                                 "EditPriority",
                                 "LabelFollowUpCategory",
                                 "EditFollowUpCategory",
                                 "LabelFollowUpLeader",
                                 "EditFollowUpLeader"});
  m_durationControls = controls({"LabelDuration", "EditDuration", "ComboBoxDuration"});
  m_alarmControls = controls({"EditAlarmLead", "ComboBoxAlarm"});

  // Set in code too (single-document mode), so it follows every change.
  connect(m_historyRecord, &QCheckBox::toggled, this, [this] { CheckBoxHistoryRecordClick(); });
  connect(m_historyAttachment, &QCheckBox::clicked, this,
          [this] { CheckBoxHistoryAttachmentClick(); });
  connect(m_followUp, &QCheckBox::clicked, this, [this] { CheckBoxFollowUpClick(); });
  connect(m_followUpTypeList, &QComboBox::activated, this,
          [this] { ComboBoxFollowUpTypeChange(); });
  connect(m_timeless, &QCheckBox::clicked, this, [this] { CheckBoxActivityTimelessClick(); });
  connect(m_reminder, &QCheckBox::clicked, this, [this] { CheckBoxReminderClick(); });
  for (QComboBox* units : {m_alarm, m_duration})
    connect(units, &QComboBox::activated, this, [this] { ComboBoxAlarmChange(); });
  connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
    if (m_pages->widget(index)->objectName() == QLatin1String("TabSheetHistory"))
      TabSheetHistoryShow();
  });

  const auto onButton = [](const char* name, QWidget* form, auto handler) {
    named<TButtonEdit>(form, name)->OnButtonClick = [handler](TButtonEdit*) { handler(); };
  };
  onButton("EditHistoryResult", this, [this] { EditHistoryResultButtonClick(); });
  onButton("EditHistoryRegarding", this, [this] { EditHistoryRegardingButtonClick(); });
  onButton("EditHistoryCategory", this, [this] { EditHistoryCategoryButtonClick(); });
  onButton("EditFollowUpRegarding", this, [this] { EditFollowUpRegardingButtonClick(); });
  onButton("EditPriority", this, [this] { EditPriorityButtonClick(); });
  onButton("EditFollowUpCategory", this, [this] { EditFollowUpCategoryButtonClick(); });
  onButton("EditActivityDate", this, [this] { EditActivityDateButtonClick(); });
  onButton("EditFollowUpLeader", this, [this] { EditFollowUpLeaderButtonClick(); });
  connect(named<QPushButton>(this, "BTN_HISTORY_NOTES"), &QPushButton::clicked, this,
          [this] { BTN_HISTORY_NOTESClick(); });
  connect(named<QPushButton>(this, "BTN_FOLLOWUP_NOTES"), &QPushButton::clicked, this,
          [this] { BTN_FOLLOWUP_NOTESClick(); });
  for (QPlainTextEdit* memo : {m_historyNotes, m_followUpNotes}) {
    memo->installEventFilter(this);
    memo->viewport()->installEventFilter(this);
  }

  ResetFollowUp();
}

bool TFormMailMerge::HistoryEventFilter(QObject* watched, QEvent* event) {
  // Events reach the filter while the form is still being built.
  if (!m_followUpNotes) return false;
  for (QPlainTextEdit* memo : {m_historyNotes, m_followUpNotes}) {
    if ((watched != memo && watched != memo->viewport()) || !memo->isEnabled()) continue;
    const bool f2 =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2;
    if (!f2 && event->type() != QEvent::MouseButtonDblClick) return false;
    EditNotes(memo);
    return true;
  }
  return false;
}

// --- History record ----------------------------------------------------------------------

void TFormMailMerge::CheckBoxHistoryRecordClick() {
  if (m_historyRecord->isChecked())
    EnableHistory();
  else
    DisableHistory();
}

void TFormMailMerge::EnableHistory() {
  enable(m_historyControls, EditMode::ReadWrite);
}

void TFormMailMerge::DisableHistory() {
  disable(m_historyControls);
}

void TFormMailMerge::CheckBoxHistoryAttachmentClick() {
  // Only the user's own tick over the web is questioned: attaching goes through the
  // server page once per record.
  if (m_applying || !m_historyAttachment->isChecked() || TransportType() != ttHTTP) return;
  const WideString noun = SameText(m_mainTable.MainTableName, u"LEAD") ? u"lead" : u"contact";
  const int answer = MessageDlgCentered(qtWindowHandle(this), false, mrYes,
                                        kSlowAttachmentsHelpContext, {mbYes, mbNo, mbHelp}, mtError,
                                        TranslateFmtToWide(kSlowAttachments, {TranslateWide(noun)}),
                                        TranslateToWide(kProductCaption));
  if (answer == mrNo) m_historyAttachment->setChecked(false);
}

// --- Pick lists and notes ----------------------------------------------------------------

bool TFormMailMerge::SelectPickListValue(QLineEdit* edit, int activityType, int field) {
  const char16_t* name = pickListName(activityType, field);
  if (!name) {
    ShowErrorMessage(TranslateToWide(kNoPickListName));
    return false;
  }
  TFormPickList pickList;
  pickList.setWindowTitle(qs(TranslateWide(name)));
  pickList.SetTransportType(TransportType());
  pickList.SetConnectionString(ConnectionString());
  pickList.Cookies = Cookies;
  pickList.Password = Password;
  pickList.UserID = UserID;
  pickList.LoadPickList(name, UserID, edit->property("tag").toInt());
  if (ShowModalFix(pickList) != mrOk) return false;
  edit->setProperty("tag", pickList.SelectedIndex());
  edit->setText(qs(pickList.SelectedText()));
  return true;
}

void TFormMailMerge::EditHistoryResultButtonClick() {
  auto* edit = named<QLineEdit>(this, "EditHistoryResult");
  if (SelectPickListValue(edit, atToDo, pfResult)) edit->setFocus();
}

void TFormMailMerge::EditHistoryRegardingButtonClick() {
  auto* edit = named<QLineEdit>(this, "EditHistoryRegarding");
  if (SelectPickListValue(edit, atToDo, pfRegarding)) edit->setFocus();
}

void TFormMailMerge::EditHistoryCategoryButtonClick() {
  auto* edit = named<QLineEdit>(this, "EditHistoryCategory");
  if (SelectPickListValue(edit, atToDo, pfCategory)) edit->setFocus();
}

void TFormMailMerge::EditFollowUpRegardingButtonClick() {
  auto* edit = named<QLineEdit>(this, "EditFollowUpRegarding");
  if (SelectPickListValue(edit, m_followUpType, pfRegarding)) edit->setFocus();
}

void TFormMailMerge::EditPriorityButtonClick() {
  auto* edit = named<QLineEdit>(this, "EditPriority");
  if (SelectPickListValue(edit, m_followUpType, pfPriority)) edit->setFocus();
}

void TFormMailMerge::EditFollowUpCategoryButtonClick() {
  auto* edit = named<QLineEdit>(this, "EditFollowUpCategory");
  if (SelectPickListValue(edit, m_followUpType, pfCategory)) edit->setFocus();
}

void TFormMailMerge::EditNotes(QPlainTextEdit* memo) {
  TFormEditNotes notes;
  notes.Memo()->setPlainText(memo->toPlainText());
  if (ShowModalFix(notes) == mrOk) memo->setPlainText(notes.Memo()->toPlainText());
  memo->setFocus();
}

void TFormMailMerge::BTN_HISTORY_NOTESClick() {
  EditNotes(m_historyNotes);
}

void TFormMailMerge::BTN_FOLLOWUP_NOTESClick() {
  EditNotes(m_followUpNotes);
}

// --- Follow-up ---------------------------------------------------------------------------

void TFormMailMerge::CheckBoxFollowUpClick() {
  if (m_followUp->isChecked()) {
    if (!ConfirmFollowUp()) {
      m_followUp->setChecked(false);
      return;
    }
    ComboBoxFollowUpTypeChange();
    EnableFollowUp();
    return;
  }
  m_followUpType = atNone;
  ResetFollowUp();
}

bool TFormMailMerge::ConfirmFollowUp() {
  if (!isVisible()) return true;
  const WideString noun = SameText(m_mainTable.MainTableName, u"LEAD") ? u"lead" : u"contact";
  return MessageDlgCentered(qtWindowHandle(this), false, mrOk, 0, {mbOK, mbCancel}, mtWarning,
                            TranslateFmtToWide(kConfirmFollowUp, {TranslateWide(noun)}),
                            TranslateToWide(kConfirmFollowUpCaption)) != mrCancel;
}

void TFormMailMerge::ResetFollowUp() {
  m_alarmLead->setSingleStep(kMinuteStep);
  m_alarmLead->setValue(15);
  m_alarm->setCurrentIndex(m_alarm->count() > 0 ? kMinutes : -1);
  DisableFollowUp();
}

void TFormMailMerge::DisableFollowUp() {
  disable(m_followUpControls);
}

void TFormMailMerge::EnableFollowUp() {
  std::vector<QWidget*> controls;
  for (QWidget* control : m_followUpControls)
    if (std::find(m_durationControls.begin(), m_durationControls.end(), control) ==
            m_durationControls.end() &&
        std::find(m_alarmControls.begin(), m_alarmControls.end(), control) == m_alarmControls.end())
      controls.push_back(control);
  enable(controls, EditMode::ReadWrite);
  // The start and the leader are chosen through their buttons only; a typed leader
  // name would not change whom the activity is for.
  EnableControlEditing(m_activityDate, EditMode::ReadOnly, ReadOnlyLook::Plain);
  EnableControlEditing(m_leader, EditMode::ReadOnly, ReadOnlyLook::Plain);
  CheckBoxActivityTimelessClick();
}

void TFormMailMerge::ComboBoxFollowUpTypeChange() {
  const int index = m_followUpTypeList->currentIndex();
  if (index < 0) return;
  setUpdatesEnabled(false);
  struct Unlock {
    QWidget* form;
    ~Unlock() { form->setUpdatesEnabled(true); }
  } unlock{this};
  m_followUpType = index + 1;
  RequestAlarmLeadInfo();
}

void TFormMailMerge::RequestAlarmLeadInfo() {
  if (!EventSinkProvider) {
    ShowErrorMessage(TranslateToWide(kAlarmLeadDisconnected));
    return;
  }
  const int index = m_followUpTypeList->currentIndex();
  const int activityType = index == 1 || index == 2 ? index : 0;
  reported([&] {
    const EventAnswers answers = ExchangeParams(
        [this](DISPID id, std::vector<Variant> args) {
          ComPtr<IDispatch> sink = EventSinkProvider(u"OnRequestAlarmLeadInfo");
          if (!sink) return;
          std::vector<DispArg> dispArgs;
          for (Variant& arg : args) dispArgs.push_back(DispArg::of(std::move(arg)));
          DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
        },
        guiw::kOnRequestAlarmLeadInfo, {Variant(UserID), Variant(activityType)},
        WithOutcome({{u"Alarm", Variant(false)}, {u"Lead", Variant()}, {u"Duration", Variant()}}));
    if (!answers.Succeeded()) {
      const WideString error = answers.Text(u"Error");
      ShowErrorMessage(error.empty() ? TranslateToWide(kAlarmLeadFailed) : TranslateWide(error));
      return;
    }
    m_reminder->setChecked(answers[u"Alarm"].toBool());
    const int lead = answers[u"Lead"].toInt32();
    if (lead != kMinutes && lead != kHours && lead != kDays) return;
    m_alarmLead->setSingleStep(lead == kMinutes ? kMinuteStep : kHourOrDayStep);
    m_alarmLead->setValue(answers[u"Duration"].toInt32());
    m_alarm->setCurrentIndex(lead);
  });
}

DATE TFormMailMerge::ActivityStart() const {
  DATE start = 0;
  if (!strToDateTime(ws(m_activityDate->text()), &start)) start = nowAsDate();
  return start;
}

void TFormMailMerge::CheckBoxActivityTimelessClick() {
  const DATE start = ActivityStart();
  const TFormatSettings& settings = *currentFormatSettings();
  if (m_timeless->isChecked()) {
    disable(m_durationControls);
    disable(m_alarmControls);
    DisableControlEditing(m_reminder);
    m_activityDate->setText(qs(formatDateTime(u"ddddd", start, settings)));
    return;
  }
  enable(m_durationControls, EditMode::ReadWrite);
  EnableControlEditing(m_reminder, EditMode::ReadWrite, ReadOnlyLook::Plain);
  // A date alone (no time part after a blank) becomes a timed start at nine.
  const WideString text = formatDateTime(u"c", start, settings);
  const DATE timed = text.find(u' ') == WideString::npos ? start + kNineHours : start;
  m_activityDate->setText(qs(formatDateTime(u"c", timed, settings)));
  CheckBoxReminderClick();
}

void TFormMailMerge::CheckBoxReminderClick() {
  if (m_reminder->isChecked() && m_reminder->isEnabled())
    enable(m_alarmControls, EditMode::ReadWrite);
  else
    disable(m_alarmControls);
}

void TFormMailMerge::ComboBoxAlarmChange() {
  m_alarmLead->setSingleStep(m_alarm->currentIndex() == kMinutes ? kMinuteStep : kHourOrDayStep);
}

void TFormMailMerge::EditActivityDateButtonClick() {
  TFormDatePicker picker(m_activityDate);
  picker.SetTimeless(m_timeless->isChecked());
  if (ShowModalFix(picker) != mrOk) return;
  m_activityDate->setText(qs(formatDateTime(u"c", picker.GetDateTime(), *currentFormatSettings())));
}

void TFormMailMerge::EditFollowUpLeaderButtonClick() {
  m_leader->setFocus();
  TFormSelectUser chooser;
  chooser.LoadLeaders(m_leaders.Leaders());
  chooser.SetSelectedUserID(m_leaderID);
  if (ShowModalFix(chooser) != mrOk) return;
  m_leader->setText(qs(chooser.SelectedUserName()));
  m_leaderID = chooser.SelectedUserID();
}

void TFormMailMerge::TabSheetHistoryShow() {
  if (!m_leader->text().isEmpty()) return;
  m_leaderID = UserID;
  m_leader->setText(qs(UserNameLF));
}

}  // namespace qdx
