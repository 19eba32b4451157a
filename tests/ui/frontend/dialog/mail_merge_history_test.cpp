// The main mail-merge dialog's History tab: the pick lists behind its edits, the
// host's reminder defaults for a follow-up type, the follow-up's confirmation and its
// timeless start, the slowness question for attachments over the web, and the leader.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <cmath>
#include <optional>

#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/frontend/dialog/form_mail_merge.h"

namespace qdx {
namespace {

// What the host answers to a reminder request; none leaves the value as sent.
struct AlarmAnswer {
  bool success = true;
  std::optional<bool> alarm;
  std::optional<int> lead, duration;
  const char16_t* error = nullptr;  // none: left empty
};

constexpr const char* kFollowUpControls[] = {"ComboBoxFollowUpType",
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
                                             "EditFollowUpLeader"};

class MailMergeHistory : public test::DataDialogs {
 protected:
  void SetUp() override {
    DataDialogs::SetUp();
    ASSERT_TRUE(SUCCEEDED(m_apartment.result()));  // S_FALSE: a library loaded earlier holds it
    // The Params bags and the leaders table come from the libraries, as the host's do.
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  }
  void TearDown() override {
    test::removeClassRegistrations();
    DataDialogs::TearDown();
  }

  // The dialog on the sample database with its events bound to this host.
  std::unique_ptr<TFormMailMerge> newForm() {
    auto form = std::make_unique<TFormMailMerge>();
    connect(*form, test::Transport::Native);
    form->UserID = u"ADMIN";
    form->UserNameLF = u"Admin, Sam";
    m_sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents,
                                   [this](const DispatchEvent& e) { return answer(e); });
    form->EventSinkProvider = [this](std::u16string_view) {
      return ComPtr<IDispatch>(static_cast<IDispatch*>(m_sink.get()));
    };
    return form;
  }

  HRESULT answer(const DispatchEvent& e) {
    if (e.id == guiw::kOnRequestLeaders) {
      const LateBound table(e.args[1]);
      table.call(u"Resize", {Variant(3), Variant(3)});
      const char16_t* cells[3][3] = {{u"Admin, Sam", u"Administrator", u"ADMIN"},
                                     {u"Baker, Ben", u"Support", u"U2"},
                                     {u"Cole, Cy", u"Sales", u"U3"}};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          table.call(u"SetValue", {Variant(r), Variant(c), Variant(cells[r][c])});
      uParamsUtil::SetParamValue(e.args[2], u"Success", Variant(true), true);
    }
    if (e.id != guiw::kOnRequestAlarmLeadInfo) return S_OK;
    m_askedTypes.push_back(e.args[1].toInt32());
    const Variant& params = e.args[2];
    if (m_alarm.alarm) uParamsUtil::SetParamValue(params, u"Alarm", Variant(*m_alarm.alarm), true);
    if (m_alarm.lead) uParamsUtil::SetParamValue(params, u"Lead", Variant(*m_alarm.lead), true);
    if (m_alarm.duration)
      uParamsUtil::SetParamValue(params, u"Duration", Variant(*m_alarm.duration), true);
    if (m_alarm.error) uParamsUtil::SetParamValue(params, u"Error", Variant(m_alarm.error), true);
    uParamsUtil::SetParamValue(params, u"Success", Variant(m_alarm.success), true);
    return S_OK;
  }

  // Ticks the follow-up as the user does; the dialog is hidden, so nothing is asked.
  static void tickFollowUp(TFormMailMerge& form, int type) {
    auto* box = form.findChild<QCheckBox*>("CheckBoxFollowUp");
    box->setEnabled(true);
    form.findChild<QComboBox*>("ComboBoxFollowUpType")->setCurrentIndex(type);
    box->click();
  }
  template <class T = QWidget>
  static T* find(QWidget& form, const char* name) {
    auto* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static std::u16string text(QWidget& form, const char* name) {
    return find<QLineEdit>(form, name)->text().toStdU16String();
  }
  // A message dialog beeps first, and the beep takes a queued answer too.
  static void answerBox(int result) {
    prompt_script::pushAnswer(IDOK);
    prompt_script::pushAnswer(result);
  }
  static std::vector<std::u16string> captions() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.caption);
    return texts;
  }

  ComApartment m_apartment;
  ComPtr<EventSink> m_sink;
  AlarmAnswer m_alarm{true, true, 0, 15, nullptr};
  std::vector<int> m_askedTypes;
};

TEST_F(MailMergeHistory, EachEditOpensThePickListOfItsActivityTypeAndField) {
  struct Case {
    int followUpType;  // entry of the follow-up type list
    const char* edit;
    const char16_t* pickList;
  };
  const Case cases[] = {
      {1, "EditHistoryResult", u"To Do Result Codes"},
      {0, "EditHistoryResult", u"To Do Result Codes"},
      {0, "EditHistoryRegarding", u"To Do Regarding"},
      {2, "EditHistoryCategory", u"To Do Category Codes"},
      {1, "EditPriority", u"Priorities"},
      {0, "EditFollowUpRegarding", u"Meeting Regarding"},
      {1, "EditFollowUpCategory", u"Phone Call Category Codes"},
      {2, "EditFollowUpRegarding", u"To Do Regarding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit + std::string(" ") + std::to_string(c.followUpType));
    auto form = newForm();
    tickFollowUp(*form, c.followUpType);
    prompt_script::clear();
    std::u16string title;
    PromptAnswer cancel;
    cancel.workForm = [&](QWidget& f) {
      title = f.windowTitle().toStdU16String();
      return static_cast<int>(mrCancel);
    };
    prompt_script::pushAnswer(cancel);
    find<TButtonEdit>(*form, c.edit)->OnButtonClick(nullptr);
    EXPECT_EQ(title, c.pickList);
  }

  // Without a follow-up type the follow-up lists have no name.
  auto form = newForm();
  prompt_script::clear();
  form->EditPriorityButtonClick();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"Unable to locate the picklist name."});
}

TEST_F(MailMergeHistory, TheChosenRowIsPreselectedNextTime) {
  auto form = newForm();
  tickFollowUp(*form, 1);
  PromptAnswer choose;
  choose.workForm = [](QWidget& f) {
    auto* list = f.findChild<QTreeWidget*>("ListViewItems");
    list->setCurrentItem(list->topLevelItem(3));  // <None>, High, Low, Medium
    return static_cast<int>(mrOk);
  };
  prompt_script::pushAnswer(choose);
  form->EditPriorityButtonClick();
  EXPECT_EQ(text(*form, "EditPriority"), u"Medium");
  EXPECT_EQ(find(*form, "EditPriority")->property("tag").toInt(), 3);

  QString preselected;
  PromptAnswer look;
  look.workForm = [&](QWidget& f) {
    auto* list = f.findChild<QTreeWidget*>("ListViewItems");
    if (list->currentItem()) preselected = list->currentItem()->text(0);
    return static_cast<int>(mrCancel);
  };
  prompt_script::pushAnswer(look);
  form->EditPriorityButtonClick();
  EXPECT_EQ(preselected, QStringLiteral("Medium"));
  EXPECT_EQ(text(*form, "EditPriority"), u"Medium");  // cancelled: kept
}

TEST_F(MailMergeHistory, TheHostsReminderAnswerSetsTheLeadAndItsUnit) {
  struct Case {
    const char* name;
    int typeEntry;
    AlarmAnswer answer;
    bool reminder;
    int lead, unit, step;
    std::vector<std::u16string> boxes;
  };
  const std::u16string failed = u"Unable to get alarm lead information.";
  // Before each request the lead stands at 30 hours with step 1 and the reminder on.
  const Case cases[] = {
      {"minutes", 0, {true, true, 0, 15, nullptr}, true, 15, 0, 5, {}},
      {"hours", 1, {true, true, 1, 2, nullptr}, true, 2, 1, 1, {}},
      {"days", 2, {true, false, 2, 1, nullptr}, false, 1, 2, 1, {}},
      {"another lead", 1, {true, false, 7, 99, nullptr}, false, 30, 1, 1, {}},
      {"failed", 1, {false, false, 0, 5, nullptr}, true, 30, 1, 1, {failed}},
      {"failed with text",
       1,
       {false, false, 0, 5, u"No reminders today."},
       true,
       30,
       1,
       1,
       {u"No reminders today."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = newForm();
    form->show();  // fills the unit lists
    m_alarm = {true, true, 1, 30, nullptr};
    tickFollowUp(*form, 0);
    find<QCheckBox>(*form, "CheckBoxReminder")->setChecked(true);
    m_alarm = c.answer;
    m_askedTypes.clear();
    prompt_script::clear();
    auto* types = find<QComboBox>(*form, "ComboBoxFollowUpType");
    types->setCurrentIndex(c.typeEntry);
    form->ComboBoxFollowUpTypeChange();
    EXPECT_EQ(m_askedTypes, std::vector<int>{c.typeEntry});
    EXPECT_EQ(form->FollowUpActivityType(), c.typeEntry + 1);
    EXPECT_EQ(find<QCheckBox>(*form, "CheckBoxReminder")->isChecked(), c.reminder);
    auto* lead = find<QSpinBox>(*form, "EditAlarmLead");
    EXPECT_EQ(lead->value(), c.lead);
    EXPECT_EQ(lead->singleStep(), c.step);
    EXPECT_EQ(find<QComboBox>(*form, "ComboBoxAlarm")->currentIndex(), c.unit);
    EXPECT_EQ(boxes(), c.boxes);
  }

  auto form = newForm();
  form->EventSinkProvider = nullptr;
  prompt_script::clear();
  form->ComboBoxFollowUpTypeChange();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"Unable to get alarm lead information. The "
                                                 u"Mail Merge events are currently disconnected."});
}

TEST_F(MailMergeHistory, CancellingTheConfirmationLeavesTheFollowUpOffAndDisabled) {
  auto form = newForm();
  form->show();
  auto* box = find<QCheckBox>(*form, "CheckBoxFollowUp");
  box->setEnabled(true);
  prompt_script::clear();
  answerBox(IDCANCEL);
  box->click();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{
                         u"This will create an activity for every contact included in the merge."});
  EXPECT_EQ(captions(), std::vector<std::u16string>{u"Follow-Up Activity Confirmation"});
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(form->FollowUpActivityType(), TFormMailMerge::atNone);
  EXPECT_TRUE(m_askedTypes.empty());
  for (const char* name : kFollowUpControls) EXPECT_FALSE(find(*form, name)->isEnabled()) << name;

  // OK: the follow-up opens, timeless, so without duration and reminder.
  answerBox(IDOK);
  box->click();
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(m_askedTypes, std::vector<int>{0});
  for (const char* name : kFollowUpControls) {
    const bool timed = std::string_view(name).find("Duration") != std::string_view::npos ||
                       std::string_view(name).find("Alarm") != std::string_view::npos ||
                       std::string_view(name) == "CheckBoxReminder";
    EXPECT_EQ(find(*form, name)->isEnabled(), !timed) << name;
  }
  EXPECT_TRUE(find<QLineEdit>(*form, "EditPriority")->isEnabled());
  EXPECT_FALSE(find<QLineEdit>(*form, "EditPriority")->isReadOnly());

  // Cleared again: the reminder lead goes back to 15 minutes.
  find<QSpinBox>(*form, "EditAlarmLead")->setValue(3);
  box->click();
  EXPECT_EQ(find<QSpinBox>(*form, "EditAlarmLead")->value(), 15);
  EXPECT_EQ(find<QSpinBox>(*form, "EditAlarmLead")->singleStep(), 5);
  for (const char* name : kFollowUpControls) EXPECT_FALSE(find(*form, name)->isEnabled()) << name;
  form->hide();
}

TEST_F(MailMergeHistory, TheTimelessBoxMovesTheStartBetweenDateAndTime) {
  const TFormatSettings& settings = *currentFormatSettings();
  const DATE day = 45730;  // 14 March 2025
  const DATE afternoon = day + 14.5 / 24;
  const auto read = [&](const std::u16string& text) {
    DATE value = -1;
    EXPECT_TRUE(strToDateTime(text, &value, settings)) << utf16ToUtf8(text);
    return value;
  };
  const auto near = [](DATE a, DATE b) { return std::fabs(a - b) < 1.0 / 86400; };
  struct Case {
    std::u16string start;
    bool timeless;               // the box's new state
    std::optional<DATE> result;  // none: now
  };
  const Case cases[] = {
      {formatDateTime(u"ddddd", day, settings), false, day + 9.0 / 24},
      {formatDateTime(u"c", afternoon, settings), false, afternoon},
      {formatDateTime(u"c", afternoon, settings), true, day},
      {u"not a date", false, std::nullopt},
      {u"", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.start) + (c.timeless ? " ticked" : " cleared"));
    auto form = newForm();
    tickFollowUp(*form, 0);
    find<QLineEdit>(*form, "EditActivityDate")->setText(QString::fromStdU16String(c.start));
    auto* timeless = find<QCheckBox>(*form, "CheckBoxActivityTimeless");
    timeless->setChecked(!c.timeless);
    const DATE before = nowAsDate();
    timeless->click();
    const DATE after = nowAsDate();
    const DATE start = read(text(*form, "EditActivityDate"));
    if (c.result) {
      EXPECT_TRUE(near(start, *c.result)) << start;
    } else if (c.timeless) {
      EXPECT_EQ(start, std::floor(before));
    } else {
      // Now, to the second the text holds.
      EXPECT_GE(start, before - 1.0 / 86400);
      EXPECT_LE(start, after + 1.0 / 86400);
    }
    EXPECT_EQ(find(*form, "EditDuration")->isEnabled(), !c.timeless);
    EXPECT_EQ(find(*form, "CheckBoxReminder")->isEnabled(), !c.timeless);
    EXPECT_TRUE(timeless->isEnabled());
    EXPECT_TRUE(boxes().empty());
  }
}

TEST_F(MailMergeHistory, OnlyTheUsersTickOverTheWebAsksAboutSlowAttachments) {
  struct Case {
    const char* name;
    TTransportType transport;
    bool byUser, fromTicked;
    int answer;  // 0: no question
    bool ticked;
  };
  const Case cases[] = {
      {"web, ticked, yes", ttHTTP, true, false, IDYES, true},
      {"web, ticked, no", ttHTTP, true, false, IDNO, false},
      {"web, cleared", ttHTTP, true, true, 0, false},
      {"web, set in code", ttHTTP, false, false, 0, true},
      {"native", ttNative, true, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = newForm();
    form->SetTransportType(c.transport);
    auto* box = find<QCheckBox>(*form, "CheckBoxHistoryAttachment");
    box->setChecked(c.fromTicked);
    prompt_script::clear();
    if (c.answer) answerBox(c.answer);
    if (c.byUser)
      box->click();
    else
      box->setChecked(true);
    EXPECT_EQ(box->isChecked(), c.ticked);
    if (!c.answer) {
      EXPECT_TRUE(boxes().empty());
      continue;
    }
    EXPECT_EQ(boxes(), std::vector<std::u16string>{
                           u"Dependent upon your connection speed, attaching a document to each "
                           u"contact may be unusually slow and could cause errors. Would you like "
                           u"to continue?"});
    EXPECT_EQ(captions(), std::vector<std::u16string>{u"Ombrex CRM"});
  }
}

TEST_F(MailMergeHistory, TheLeaderStartsAsTheUserAndIsChosenFromTheLeaders) {
  auto form = newForm();
  form->InitializeWindow();
  ASSERT_EQ(form->LeadersStore().Leaders().Count(), 3u);
  form->findChild<QTabWidget*>("PageControlMain")->setCurrentIndex(1);
  EXPECT_EQ(text(*form, "EditFollowUpLeader"), u"Admin, Sam");
  EXPECT_EQ(form->FollowUpLeaderID(), u"ADMIN");

  QString preselected;
  PromptAnswer choose;
  choose.workForm = [&](QWidget& f) {
    auto* list = f.findChild<QTreeWidget*>("ListViewUsers");
    if (!list->selectedItems().isEmpty()) preselected = list->selectedItems().front()->text(0);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == QStringLiteral("Cole, Cy"))
        list->setCurrentItem(list->topLevelItem(i));
    f.findChild<QPushButton*>("BTN_OK")->click();
    return static_cast<int>(mrOk);
  };
  prompt_script::pushAnswer(choose);
  form->EditFollowUpLeaderButtonClick();
  EXPECT_EQ(preselected, QStringLiteral("Admin, Sam"));
  EXPECT_EQ(text(*form, "EditFollowUpLeader"), u"Cole, Cy");
  EXPECT_EQ(form->FollowUpLeaderID(), u"U3");

  // Shown again, the chosen leader stays.
  form->findChild<QTabWidget*>("PageControlMain")->setCurrentIndex(0);
  form->findChild<QTabWidget*>("PageControlMain")->setCurrentIndex(1);
  EXPECT_EQ(form->FollowUpLeaderID(), u"U3");
}

}  // namespace
}  // namespace qdx
