#include "ui/frontend/dialog/pages/history_pickers.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "shared/translator.h"
#include "ui/dialogs/edit_notes.h"
#include "ui/dialogs/pick_list.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/mail_merge_session.h"
#include "ui/frontend/dialog/pages/history_page.h"

namespace qdx {
namespace {

struct TPickListRecord {
  int ActivityType;
  int Field;
  const char16_t* PickListName;
};

using F = THistoryPage;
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

}  // namespace

bool ChoosePickListValue(const TMailMergeSession& session, QLineEdit& edit, int activityType,
                         int field) {
  const char16_t* name = pickListName(activityType, field);
  if (!name) {
    ShowErrorMessage(TranslateToWide(mail_merge_msg::kNoPickListName));
    return false;
  }
  TFormPickList pickList;
  pickList.setWindowTitle(tx(name));
  pickList.SetTransportType(session.TransportType());
  pickList.SetConnectionString(session.ConnectionString());
  pickList.Cookies = session.Cookies;
  pickList.Password = session.Password;
  pickList.UserID = session.UserID;
  pickList.LoadPickList(name, session.UserID, edit.property("tag").toInt());
  if (ShowModalFix(pickList) != mrOk) return false;
  edit.setProperty("tag", pickList.SelectedIndex());
  edit.setText(qs(pickList.SelectedText()));
  return true;
}

void EditNotesOf(QPlainTextEdit& memo) {
  TFormEditNotes notes;
  notes.Memo()->setPlainText(memo.toPlainText());
  if (ShowModalFix(notes) == mrOk) memo.setPlainText(notes.Memo()->toPlainText());
  memo.setFocus();
}

}  // namespace qdx
