#include "engine/host/host_prompts.h"

#include "engine/delivery/fax_delivery.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "engine/records/crm_records_steps.h"
#include "platform/base/date_text.h"
#include "platform/com/guid.h"
#include "platform/win/message_box.h"
#include "shared/browser_window.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr int kErrFaxOptions = 526;
constexpr char16_t kUserCanceled[] = u"USER_CANCELED";

struct FailureTexts {
  const char16_t* unknown;
  const char16_t* withError;
};
constexpr FailureTexts kCompleteFax{
    u"There was an unknown error trying to display the Complete Fax dialog.",
    u"There was an error trying to display the Complete Fax dialog. %s"};
constexpr FailureTexts kCompleteLetter{
    u"There was an unknown error trying to display the Complete Letter dialog.",
    u"There was an error trying to display the Complete Letter dialog. %s"};
constexpr FailureTexts kScheduleFollowUp{
    u"There was an unknown error trying to display the Schedule FollowUp dialog.",
    u"There was an error trying to display the Schedule FollowUp dialog. %s"};

std::u16string Text(const Variant& value) {
  return value.isEmpty() ? std::u16string() : value.toString();
}

// A failed answer that does not stop the job: an error box, unless silent.
void ShowFailure(const EventAnswers& answers, const FailureTexts& texts, bool silent) {
  if (answers.Succeeded() || silent) return;
  std::u16string error = Text(answers[u"Error"]);
  std::u16string text;
  if (error.empty()) {
    text = TranslateWide(texts.unknown);
  } else {
    if (error.back() != u'.') error += u'.';
    text = WideFormat(TranslateWide(texts.withError), {error});
  }
  MessageBeep(MB_ICONERROR);
  MessageBoxW(OwnerWindow(), text.c_str(), TranslateWide(msg::kErrorCaption).c_str(),
              MB_ICONERROR | MB_OK);
}

}  // namespace

std::u16string RequestFaxOptions(TJobContext& engine, const TPromptJob& job) {
  const LateBound& info = job.info;
  std::u16string toName, toNumber;
  if (job.statusList.Count() > 0) {
    const TMailMergeStatus& first = job.statusList.Item(0);
    toName = WideTrim(first.FirstName + u" " + first.LastName);
    toNumber = first.FaxNumber;
  }
  engine.Progress().HideProgress();
  const EventAnswers answers = engine.Exchange(
      enginew::kOnRequestFaxOptions,
      {Variant(toName), Variant(toNumber), Variant(job.faxProvider), Variant(job.mainTable)},
      event_values::FaxOptions(info.get(u"FaxCoverPage").toString(),
                               info.get(u"FaxSubject").toString(), nowAsDate()));
  if (!answers.Succeeded()) {
    const Variant& error = answers[u"Error"];
    if (error.isEmpty())
      RaiseEngineError(msg::k526UnknownErrorDisplayingFaxOptions, kErrFaxOptions);
    const std::u16string text = error.toString();
    if (WideCompareText(text, kUserCanceled) == 0) engine.Progress().CancelMerge();
    if (text.empty()) RaiseEngineError(msg::k526UnknownErrorDisplayingFaxOptions, kErrFaxOptions);
    RaiseEngineError(msg::k526ErrorDisplayingFaxOptionsDialog + text, kErrFaxOptions);
  }
  if (answers.Canceled()) engine.Progress().CancelMerge();
  info.put(u"FaxCoverPage", Variant(Text(answers[u"CoverPage"])));
  info.put(u"FaxMessage", Variant(Text(answers[u"Message"])));
  info.put(u"FaxSubject", Variant(Text(answers[u"Subject"])));
  info.put(u"FaxBillingCode", Variant(Text(answers[u"BillingCode"])));
  info.put(u"FaxClientCode", Variant(Text(answers[u"ClientID"])));
  info.put(u"FaxDelivery", Variant(static_cast<int>(answers[u"DeliveryType"].toInt32())));
  info.put(u"FaxDate", Variant::fromDate(answers[u"DeliveryDateTime"].toDate()));
  info.put(u"FaxKeywords", Variant(Text(answers[u"Keywords"])));
  info.put(u"FaxPriority", Variant(static_cast<int>(answers[u"Priority"].toInt32())));
  info.put(u"FaxSendSecure", Variant(answers[u"SendSecure"].toBool()));
  info.put(u"FaxSendBy", Variant(Text(answers[u"SendBy"])));
  if (!answers[u"JobOptions"].isEmpty())
    info.put(u"FaxJobOptions", Variant(answers[u"JobOptions"].toString()));
  return Text(answers[u"Message"]);
}

void RequestCompletion(TJobContext& engine, const TPromptJob& job, const std::u16string& notes) {
  if (job.mode == enginew::mmEmail) return;
  const LateBound& info = job.info;
  const bool fax = job.mode == enginew::mmFax;
  std::u16string historyID;
  if (info.get(u"DoAttachments").toBool() && info.get(u"DoHistory").toBool() &&
      job.statusList.Count() > 0)
    historyID = AnsiToWide(job.statusList.Item(0).HistoryID);
  const std::u16string regarding = info.get(u"HistoryInfoRegarding").toString();
  const EventAnswers answers = engine.Exchange(
      fax ? enginew::kOnRequestCompleteFax : enginew::kOnRequestCompleteLetter,
      {Variant(fax ? u"FAX" : u"Letter"), Variant(info.get(u"ContactIDs").toString()),
       Variant(historyID), Variant(info.get(u"OpportunityID").toString()),
       Variant(fax ? notes : std::u16string()), Variant(job.userID), Variant(job.mainTable),
       Variant(job.ticketID)},
      event_values::Completion(regarding));
  if (!answers.Succeeded()) {
    ShowFailure(answers, fax ? kCompleteFax : kCompleteLetter, job.silent);
    return;
  }
  const Variant& answered = answers[u"Regarding"];
  if (answered.isEmpty()) return;
  const std::u16string changed = answered.toString();
  // A change of letter case alone is a change the user made.
  if (changed == regarding) return;
  if (job.updateRegarding) job.updateRegarding(changed);
  engine.Progress().HideProgress();
  engine.FireEvent(enginew::kOnRequestRefresh,
                   {Variant(static_cast<int>(enginew::refAttachments))});
}

void RequestScheduleFollowUp(TJobContext& engine, const TPromptJob& job) {
  const int type = job.info.get(u"ScheduleFollowUpType").toInt32();
  // A document without a follow-up type has no activity to schedule: asking the
  // host nothing and showing nothing beats a box about an event never sent.
  if (type < enginew::futMeeting || type > enginew::futToDo) return;
  std::u16string accountID, account, entityID, contact, opportunityID, opportunity;
  if (job.statusList.Count() > 0) {
    const TMailMergeStatus& first = job.statusList.Item(0);
    accountID = AnsiToWide(first.AccountID);
    account = first.Account;
    entityID = AnsiToWide(first.EntityID);
    contact = first.FirstName.empty() ? WideString(first.LastName)
                                      : first.LastName + u", " + first.FirstName;
    opportunityID = AnsiToWide(first.OpportunityID);
    opportunity = first.OpportunityName;
  }
  const EventAnswers answers = engine.Exchange(
      enginew::kOnRequestScheduleFollowUp,
      {Variant(type), Variant(accountID), Variant(account), Variant(entityID), Variant(contact),
       Variant(opportunityID), Variant(opportunity), Variant(job.mainTable), Variant(job.ticketID)},
      event_values::ScheduleFollowUp());
  ShowFailure(answers, kScheduleFollowUp, job.silent);
}

// ---- the job's side: when each prompt is made ----

TPromptJob THostPrompts::PromptJob() {
  return TPromptJob{
      m_engine.Info(),
      m_engine.Job().StatusList,
      m_engine.JobData() ? m_engine.JobData()->MainTableName() : std::u16string(),
      m_engine.TicketID(),
      m_engine.UserIDValue(),
      m_engine.Job().Mode,
      m_engine.MergeSilentlyValue(),
      guidToString(m_engine.Fax() ? m_engine.Fax()->ClassID() : kDefaultFaxProviderClassID),
      [this](const std::u16string& regarding) {
        TCRMRecordsSteps(m_engine).UpdateRegarding(regarding);
      }};
}

void THostPrompts::FaxOptionsPrompt() {
  TJobState& job = m_engine.Job();
  job.FaxOptionsMessage.clear();
  if (m_engine.OutputTo() != docw::otFax) return;
  if (job.Source != MergeSource::MergeFromPlugin &&
      !m_engine.Info().get(u"PromptFaxCoverPage").toBool())
    return;
  job.FaxOptionsMessage = RequestFaxOptions(m_engine, PromptJob());
}

void THostPrompts::CompletionPrompt() {
  TJobState& job = m_engine.Job();
  if (job.StatusList.GetDeliveredCount() <= 0) return;
  const bool salesProcessPrompt =
      m_engine.IsSalesProcessRun() && m_engine.Info().get(u"PromptHistory").toBool();
  if (job.Source != MergeSource::MergeFromPlugin && !salesProcessPrompt) return;
  RequestCompletion(m_engine, PromptJob(), job.FaxOptionsMessage);
}

void THostPrompts::FollowUpPrompt() {
  const LateBound& info = m_engine.Info();
  if (!m_engine.IsSalesProcessRun() || !info.get(u"PromptFollowUpActivity").toBool() ||
      info.get(u"PromptHistory").toBool())
    return;
  RequestScheduleFollowUp(m_engine, PromptJob());
}

}  // namespace qdx::engine
