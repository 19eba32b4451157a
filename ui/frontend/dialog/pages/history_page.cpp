#include "ui/frontend/dialog/pages/history_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "platform/base/case_map.h"
#include "platform/base/date_text.h"
#include "platform/base/locale_settings.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/host_request.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/date_picker.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/mail_merge_events.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/merge_choices.h"
#include "ui/frontend/dialog/pages/history_pickers.h"
#include "ui/frontend/dialog/pages/page_context.h"
#include "ui/templates/manager/select_user.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr int kEditLimit = 64;
constexpr int kHistoryHelpContext = 856;
constexpr int kSlowAttachmentsHelpContext = 862;
constexpr int kMinuteStep = 5;
constexpr int kHourOrDayStep = 1;
// A timed activity made from a date alone starts at the beginning of the working day.
constexpr DATE kNineHours = 9.0 / 24.0;
// Entries of the unit lists.
enum { kMinutes = 0, kHours = 1, kDays = 2 };

constexpr const char* kHistoryAttachmentCaptions[] = {
    "Attach e-mail to each %s (may slow merge)", "Attach fax to each %s (may slow merge)",
    "Attach file to each %s (may slow merge)", "Attach letter to each %s (may slow merge)"};
constexpr const char* kDurationUnits[] = {"minute(s)", "hour(s)", "day(s)"};

void enable(const std::vector<QWidget*>& controls, EditMode mode) {
  for (QWidget* control : controls) EnableControlEditing(control, mode, ReadOnlyLook::Plain);
}

void disable(const std::vector<QWidget*>& controls) {
  for (QWidget* control : controls) DisableControlEditing(control);
}

}  // namespace

bool CutToEditLimit(WideString& text) {
  if (text.size() <= static_cast<size_t>(kEditLimit)) return false;
  text.resize(kEditLimit);
  return true;
}

// --- Building ---------------------------------------------------------------------------

THistoryPage::THistoryPage(TPageContext& context, const TLeadersStore& leaders)
    : m_context(context), m_leaders(leaders) {
  Build();
  Connect();
}

void THistoryPage::Build() {
  setObjectName(QStringLiteral("TabSheetHistory"));
  setProperty("helpContext", kHistoryHelpContext);
  auto* layout = new QGridLayout(this);
  m_historyAttachment = NewCheckBox(
      "CheckBoxHistoryAttachment", QStringLiteral("Attach e-mail to each record (may slow merge)"));
  m_historyRecord =
      NewCheckBox("CheckBoxHistoryRecord",
                  QStringLiteral("Add History record for each contact (may slow merge)"));
  m_historyRecord->setChecked(true);
  layout->addWidget(m_historyAttachment, 0, 0, 1, 4);
  layout->addWidget(m_historyRecord, 1, 0, 1, 4);
  m_historyResult = NewButtonEdit("EditHistoryResult", gtElipses);
  m_historyRegarding = NewButtonEdit("EditHistoryRegarding", gtElipses);
  m_historyCategory = NewButtonEdit("EditHistoryCategory", gtElipses);
  // Labels are named after their edits, so that they are enabled with them.
  const auto addRow = [layout](int row, const char* name, const char* caption, QWidget* edit,
                               int span) {
    QLabel* label = NewLabel(name, QString::fromLatin1(caption));
    label->setBuddy(edit);
    layout->addWidget(label, row, 0);
    layout->addWidget(edit, row, 1, 1, span);
  };
  addRow(2, "LabelHistoryResult", "Result:", m_historyResult, 3);
  addRow(3, "LabelHistoryRegarding", "Regarding:", m_historyRegarding, 3);
  addRow(4, "LabelHistoryCategory", "Category:", m_historyCategory, 3);
  layout->addWidget(NewNamedButton(QStringLiteral("&Notes:"), QStringLiteral("BTN_HISTORY_NOTES")),
                    5, 0, Qt::AlignTop);
  m_historyNotes = NewNamed<QPlainTextEdit>("MemoHistoryNotes");
  m_historyNotes->setMaximumHeight(50);
  layout->addWidget(m_historyNotes, 5, 1, 1, 3);

  m_followUp = NewCheckBox("CheckBoxFollowUp", QStringLiteral("Schedule a &Follow-Up"));
  m_followUpTypeList = NewNamed<QComboBox>("ComboBoxFollowUpType");
  m_followUpTypeList->addItems(
      {QStringLiteral("Meeting"), QStringLiteral("Phone Call"), QStringLiteral("To-Do")});
  m_carryOver = NewCheckBox("CheckBoxCarryOverNotes", QStringLiteral("Carry O&ver Notes"));
  m_carryOver->setChecked(true);
  layout->addWidget(m_followUp, 6, 0, 1, 2);
  layout->addWidget(m_followUpTypeList, 6, 2);
  layout->addWidget(m_carryOver, 6, 3);
  m_activityDate = NewButtonEdit("EditActivityDate", gtCalendar);
  m_activityDate->setReadOnly(true);
  m_timeless = NewCheckBox("CheckBoxActivityTimeless", QStringLiteral("&Timeless"));
  m_timeless->setChecked(true);
  addRow(7, "LabelActivityDate", "Start:", m_activityDate, 2);
  layout->addWidget(m_timeless, 7, 3);
  m_duration = NewNamed<QComboBox>("ComboBoxDuration");
  m_alarm = NewNamed<QComboBox>("ComboBoxAlarm");
  m_reminder = NewCheckBox("CheckBoxReminder", QStringLiteral("R&eminder"));
  m_durationValue = NewNamed<QSpinBox>("EditDuration");
  m_alarmLead = NewNamed<QSpinBox>("EditAlarmLead");
  for (QSpinBox* spin : {m_durationValue, m_alarmLead}) {
    spin->setRange(1, 240);
    spin->setSingleStep(kMinuteStep);
    spin->setValue(15);
  }
  addRow(8, "LabelDuration", "Duration:", m_durationValue, 1);
  layout->addWidget(m_duration, 8, 2);
  layout->addWidget(m_reminder, 9, 0);
  layout->addWidget(m_alarmLead, 9, 1);
  layout->addWidget(m_alarm, 9, 2);
  m_followUpRegarding = NewButtonEdit("EditFollowUpRegarding", gtElipses);
  m_priority = NewButtonEdit("EditPriority", gtElipses);
  m_followUpCategory = NewButtonEdit("EditFollowUpCategory", gtElipses);
  m_leader = NewButtonEdit("EditFollowUpLeader", gtLookup);
  m_leader->setReadOnly(true);
  addRow(10, "LabelFollowUpRegarding", "Regarding:", m_followUpRegarding, 3);
  addRow(11, "LabelPriority", "Priority:", m_priority, 3);
  addRow(12, "LabelFollowUpCategory", "Category:", m_followUpCategory, 3);
  addRow(13, "LabelFollowUpLeader", "Leader:", m_leader, 3);
  layout->addWidget(NewNamedButton(QStringLiteral("N&otes:"), QStringLiteral("BTN_FOLLOWUP_NOTES")),
                    14, 0, Qt::AlignTop);
  m_followUpNotes = NewNamed<QPlainTextEdit>("MemoFollowUpNotes");
  m_followUpNotes->setMaximumHeight(50);
  layout->addWidget(m_followUpNotes, 14, 1, 1, 3);
  layout->setRowStretch(15, 1);
}

void THistoryPage::Connect() {
  // The numbers change by their arrows only, as read-only edits with up-downs do.
  for (QSpinBox* spin : {m_durationValue, m_alarmLead})
    if (auto* edit = spin->findChild<QLineEdit*>()) edit->setReadOnly(true);

  // Labels are named after their edits (Build).
  const auto labelOf = [this](QWidget* edit) {
    return findChild<QWidget*>(QStringLiteral("Label") + edit->objectName().mid(4));
  };
  auto* historyNotes = findChild<QPushButton*>(QStringLiteral("BTN_HISTORY_NOTES"));
  auto* followUpNotes = findChild<QPushButton*>(QStringLiteral("BTN_FOLLOWUP_NOTES"));
  m_historyControls = {labelOf(m_historyResult),
                       m_historyResult,
                       labelOf(m_historyRegarding),
                       m_historyRegarding,
                       labelOf(m_historyCategory),
                       m_historyCategory,
                       historyNotes,
                       m_historyNotes};
  m_durationControls = {labelOf(m_durationValue), m_durationValue, m_duration};
  m_alarmControls = {m_alarmLead, m_alarm};
  // The spin boxes stand for an edit and its up-down each.
  m_followUpControls = {m_followUpTypeList,  m_carryOver,       labelOf(m_activityDate),
                        m_activityDate,      m_timeless,        labelOf(m_durationValue),
                        m_durationValue,     m_duration,        m_reminder,
                        m_alarmLead,         m_alarm,           labelOf(m_followUpRegarding),
                        m_followUpRegarding, followUpNotes,     m_followUpNotes,
                        labelOf(m_priority), m_priority,        labelOf(m_followUpCategory),
                        m_followUpCategory,  labelOf(m_leader), m_leader};

  m_limitedEdits = {m_historyResult,     m_historyRegarding, m_historyCategory,
                    m_followUpRegarding, m_priority,         m_followUpCategory};
  for (QLineEdit* edit : m_limitedEdits)
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { CheckEditLength(edit); });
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

  const auto onButton = [](TButtonEdit* edit, auto handler) {
    edit->OnButtonClick = [handler](TButtonEdit*) { handler(); };
  };
  onButton(m_historyResult, [this] { EditHistoryResultButtonClick(); });
  onButton(m_historyRegarding, [this] { EditHistoryRegardingButtonClick(); });
  onButton(m_historyCategory, [this] { EditHistoryCategoryButtonClick(); });
  onButton(m_followUpRegarding, [this] { EditFollowUpRegardingButtonClick(); });
  onButton(m_priority, [this] { EditPriorityButtonClick(); });
  onButton(m_followUpCategory, [this] { EditFollowUpCategoryButtonClick(); });
  onButton(m_activityDate, [this] { EditActivityDateButtonClick(); });
  onButton(m_leader, [this] { EditFollowUpLeaderButtonClick(); });
  connect(historyNotes, &QPushButton::clicked, this, [this] { BTN_HISTORY_NOTESClick(); });
  connect(followUpNotes, &QPushButton::clicked, this, [this] { BTN_FOLLOWUP_NOTESClick(); });
  for (QPlainTextEdit* memo : {m_historyNotes, m_followUpNotes}) {
    memo->installEventFilter(this);
    memo->viewport()->installEventFilter(this);
  }

  ResetFollowUp();
}

// F2 or a double-click in a notes memo opens its editor.
bool THistoryPage::eventFilter(QObject* watched, QEvent* event) {
  for (QPlainTextEdit* memo : {m_historyNotes, m_followUpNotes}) {
    if ((watched != memo && watched != memo->viewport()) || !memo->isEnabled()) continue;
    const bool f2 =
        event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2;
    if (!f2 && event->type() != QEvent::MouseButtonDblClick) break;
    EditNotesOf(*memo);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// --- What the dialog sets ----------------------------------------------------------------

void THistoryPage::Reset() {
  m_historyResult->setText(tx("Complete"));
  for (QComboBox* units : {m_alarm, m_duration}) {
    units->clear();
    for (const char* unit : kDurationUnits) units->addItem(tx(unit));
    units->setCurrentIndex(0);
  }
  m_followUp->setChecked(false);
  CheckBoxFollowUpClick();
  m_activityDate->setText(qs(formatDateTime(u"c", nowAsDate(), *currentFormatSettings())));
}

void THistoryPage::ApplyMainTable() {
  EnableControlEditing(m_followUp, EditMode::ReadWrite, ReadOnlyLook::Plain);
  m_historyRecord->setText(
      qs(TranslateFmtToWide(kHistoryRecord, {m_context.MainTable.EntityNameSingular})));
}

void THistoryPage::ApplyOutput(int output) {
  m_historyAttachment->setText(qs(TranslateFmtToWide(kHistoryAttachmentCaptions[output],
                                                     {m_context.MainTable.EntityNameSingular})));
}

void THistoryPage::ApplySingleDocument(bool recordHistory, const WideString& regarding) {
  m_historyRecord->setChecked(recordHistory);
  m_historyRegarding->setText(qs(regarding));
}

void THistoryPage::Gather(TMergeChoices& c) const {
  c.DoAttachments = m_historyAttachment->isChecked();
  c.DoHistory = m_historyRecord->isChecked();
  c.FollowUpChecked = m_followUp->isChecked();
  c.FollowUpEnabled = m_followUp->isEnabled();
  c.HistoryCategory = ws(m_historyCategory->text());
  c.HistoryNotes = ws(m_historyNotes->toPlainText());
  c.HistoryRegarding = ws(m_historyRegarding->text());
  c.HistoryResult = ws(m_historyResult->text());
  c.ActivityDateText = ws(m_activityDate->text());
  c.AlarmLeadText = ws(m_alarmLead->text());
  c.AlarmUnit = m_alarm->currentIndex();
  c.DurationText = ws(m_durationValue->text());
  c.DurationUnit = m_duration->currentIndex();
  c.CarryOverNotes = m_carryOver->isChecked();
  c.FollowUpCategory = ws(m_followUpCategory->text());
  c.FollowUpPriority = ws(m_priority->text());
  c.FollowUpNotes = ws(m_followUpNotes->toPlainText());
  c.FollowUpRegarding = ws(m_followUpRegarding->text());
  c.SetAlarm = m_reminder->isChecked();
  c.Timeless = m_timeless->isChecked();
  c.FollowUpTypeIndex = m_followUpTypeList->currentIndex();
  c.LeaderUserID = m_leaderID;
}

void THistoryPage::CheckEditLength(QLineEdit* edit) {
  WideString value = ws(edit->text());
  if (!CutToEditLimit(value)) return;
  MessageDlgCentered(qtWindowHandle(&m_context.Form), true, mrOk, 0, {mbOK}, mtInformation,
                     TranslateToWide(kTooLong), u"");
  edit->setText(qs(value));
}

// --- History record ----------------------------------------------------------------------

void THistoryPage::CheckBoxHistoryRecordClick() {
  if (m_historyRecord->isChecked())
    EnableHistory();
  else
    DisableHistory();
}

void THistoryPage::EnableHistory() {
  enable(m_historyControls, EditMode::ReadWrite);
}

void THistoryPage::DisableHistory() {
  disable(m_historyControls);
}

void THistoryPage::CheckBoxHistoryAttachmentClick() {
  // Only the user's own tick over the web is questioned: attaching goes through the
  // server page once per record.
  if (m_context.Applying || !m_historyAttachment->isChecked() ||
      m_context.Session.TransportType() != ttHTTP)
    return;
  const WideString noun =
      SameText(m_context.MainTable.MainTableName, u"LEAD") ? u"lead" : u"contact";
  const int answer = MessageDlgCentered(qtWindowHandle(&m_context.Form), false, mrYes,
                                        kSlowAttachmentsHelpContext, {mbYes, mbNo, mbHelp}, mtError,
                                        TranslateFmtToWide(kSlowAttachments, {TranslateWide(noun)}),
                                        TranslateToWide(kProductCaption));
  if (answer == mrNo) m_historyAttachment->setChecked(false);
}

// --- Pick lists and notes ----------------------------------------------------------------

bool THistoryPage::SelectPickListValue(QLineEdit* edit, int activityType, int field) {
  return ChoosePickListValue(m_context.Session, *edit, activityType, field);
}

void THistoryPage::EditHistoryResultButtonClick() {
  QLineEdit* edit = m_historyResult;
  if (SelectPickListValue(edit, atToDo, pfResult)) edit->setFocus();
}

void THistoryPage::EditHistoryRegardingButtonClick() {
  QLineEdit* edit = m_historyRegarding;
  if (SelectPickListValue(edit, atToDo, pfRegarding)) edit->setFocus();
}

void THistoryPage::EditHistoryCategoryButtonClick() {
  QLineEdit* edit = m_historyCategory;
  if (SelectPickListValue(edit, atToDo, pfCategory)) edit->setFocus();
}

void THistoryPage::EditFollowUpRegardingButtonClick() {
  QLineEdit* edit = m_followUpRegarding;
  if (SelectPickListValue(edit, m_followUpType, pfRegarding)) edit->setFocus();
}

void THistoryPage::EditPriorityButtonClick() {
  QLineEdit* edit = m_priority;
  if (SelectPickListValue(edit, m_followUpType, pfPriority)) edit->setFocus();
}

void THistoryPage::EditFollowUpCategoryButtonClick() {
  QLineEdit* edit = m_followUpCategory;
  if (SelectPickListValue(edit, m_followUpType, pfCategory)) edit->setFocus();
}

void THistoryPage::BTN_HISTORY_NOTESClick() {
  EditNotesOf(*m_historyNotes);
}

void THistoryPage::BTN_FOLLOWUP_NOTESClick() {
  EditNotesOf(*m_followUpNotes);
}

// --- Follow-up ---------------------------------------------------------------------------

void THistoryPage::CheckBoxFollowUpClick() {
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

bool THistoryPage::ConfirmFollowUp() {
  if (!m_context.Form.isVisible()) return true;
  const WideString noun =
      SameText(m_context.MainTable.MainTableName, u"LEAD") ? u"lead" : u"contact";
  return MessageDlgCentered(qtWindowHandle(&m_context.Form), false, mrOk, 0, {mbOK, mbCancel},
                            mtWarning, TranslateFmtToWide(kConfirmFollowUp, {TranslateWide(noun)}),
                            TranslateToWide(kConfirmFollowUpCaption)) != mrCancel;
}

void THistoryPage::ResetFollowUp() {
  m_alarmLead->setSingleStep(kMinuteStep);
  m_alarmLead->setValue(15);
  m_alarm->setCurrentIndex(m_alarm->count() > 0 ? kMinutes : -1);
  DisableFollowUp();
}

void THistoryPage::DisableFollowUp() {
  disable(m_followUpControls);
}

void THistoryPage::EnableFollowUp() {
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

void THistoryPage::ComboBoxFollowUpTypeChange() {
  const int index = m_followUpTypeList->currentIndex();
  if (index < 0) return;
  m_context.Form.setUpdatesEnabled(false);
  struct Unlock {
    QWidget* form;
    ~Unlock() { form->setUpdatesEnabled(true); }
  } unlock{&m_context.Form};
  m_followUpType = index + 1;
  RequestAlarmLeadInfo();
}

void THistoryPage::RequestAlarmLeadInfo() {
  if (!m_context.Session.EventSinkProvider) {
    ShowErrorMessage(TranslateToWide(kAlarmLeadDisconnected));
    return;
  }
  const int index = m_followUpTypeList->currentIndex();
  const int activityType = index == 1 || index == 2 ? index : 0;
  Reported([&] {
    const EventAnswers answers = AskHost(
        m_context.Session.EventSinkProvider, u"OnRequestAlarmLeadInfo",
        guiw::kOnRequestAlarmLeadInfo, {Variant(m_context.Session.UserID), Variant(activityType)},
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

DATE THistoryPage::ActivityStart() const {
  DATE start = 0;
  if (!strToDateTime(ws(m_activityDate->text()), &start)) start = nowAsDate();
  return start;
}

void THistoryPage::CheckBoxActivityTimelessClick() {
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

void THistoryPage::CheckBoxReminderClick() {
  if (m_reminder->isChecked() && m_reminder->isEnabled())
    enable(m_alarmControls, EditMode::ReadWrite);
  else
    disable(m_alarmControls);
}

void THistoryPage::ComboBoxAlarmChange() {
  m_alarmLead->setSingleStep(m_alarm->currentIndex() == kMinutes ? kMinuteStep : kHourOrDayStep);
}

void THistoryPage::EditActivityDateButtonClick() {
  TFormDatePicker picker(m_activityDate);
  picker.SetTimeless(m_timeless->isChecked());
  if (ShowModalFix(picker) != mrOk) return;
  m_activityDate->setText(qs(formatDateTime(u"c", picker.GetDateTime(), *currentFormatSettings())));
}

void THistoryPage::EditFollowUpLeaderButtonClick() {
  m_leader->setFocus();
  TFormSelectUser chooser;
  chooser.LoadLeaders(m_leaders.Leaders());
  chooser.SetSelectedUserID(m_leaderID);
  if (ShowModalFix(chooser) != mrOk) return;
  m_leader->setText(qs(chooser.SelectedUserName()));
  m_leaderID = chooser.SelectedUserID();
}

void THistoryPage::TabSheetHistoryShow() {
  if (!m_leader->text().isEmpty()) return;
  m_leaderID = m_context.Session.UserID;
  m_leader->setText(qs(m_context.Session.UserNameLF));
}

}  // namespace qdx
