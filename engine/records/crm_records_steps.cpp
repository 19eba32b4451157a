// The job steps that leave the merge's trace in the CRM database: the recipients'
// regarding texts, the follow-up activity, the history and attachment rows, and a
// later change of the regarding text.
#include "engine/data/data_access.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/mail_merge_engine.h"
#include "engine/records/crm_records.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/recordset.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/com/late_bound.h"
#include "shared/activities_transfer.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr int kErrResult = 539;
constexpr int kErrUpdateBatch = 540;
constexpr int kErrEditInfo = 559;
constexpr char16_t kDescriptionSelect[] =
    u"SELECT DESCRIPTION FROM ATTACHMENT WHERE ATTACHID = :ATTACHID";

bool HasDelivered(const TMailMergeStatusList& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Item(i).Status == stDelivered) return true;
  return false;
}

WideString WithFinalPeriod(WideString text) {
  if (!text.empty() && text.back() != u'.') text += u'.';
  return text;
}
}  // namespace

TEngineDataAccess& TMailMergeEngine::RecordsData() {
  TEngineDataAccess* data = m_jobData ? m_jobData->DataAccess() : nullptr;
  if (!data) RaiseNotAvailable(u"Access to the CRM database");
  return *data;
}

TCRMRecordsJob TMailMergeEngine::RecordsJob() {
  const LateBound& info = Info();
  TCRMRecordsJob job;
  job.ContactMerge = WideUpperCase(info.get(u"BaseTable").toString()) == u"CONTACT";
  job.OutputTo = OutputTo();
  job.DoAttachments = info.get(u"DoAttachments").toBool();
  job.HistoryInfoCategory = info.get(u"HistoryInfoCategory").toString();
  job.HistoryInfoResult = info.get(u"HistoryInfoResult").toString();
  job.TemplatePluginName = info.get(u"TemplatePluginName").toString();
  job.UserID = m_userID;
  job.UserName = RecordsData().UserDetail(u"USERNAME");
  job.TicketID = m_ticketID;
  job.AttachmentPath = m_attachmentPath;
  job.WriteTime = nowAsDate();
  job.Http = m_job->HTTPTransport;
  job.ConnectionString = m_connectionString;
  return job;
}

void TMailMergeEngine::SetRecipientRegarding() {
  const LateBound& info = Info();
  const std::u16string regarding = info.get(u"HistoryInfoRegarding").toString();
  if (!regarding.empty()) {
    for (int i = 0; i < m_job->StatusList.Count(); ++i)
      if (!m_job->StatusList.Item(i).Skip) m_job->StatusList.Item(i).Regarding = regarding;
    return;
  }
  const bool editAfter = info.get(u"EditAfter").toBool();
  std::u16string subject;
  if (!editAfter) {
    const int outputTo = OutputTo();
    if (outputTo == docw::otEmail)
      subject = info.get(u"EmailSubject").toString();
    else if (outputTo == docw::otFax)
      subject = info.get(u"FaxSubject").toString();
    info.put(u"HistoryInfoRegarding", Variant(subject));
  }
  const bool prompted = m_job->Source == MergeSource::MergeFromPlugin ||
                        (IsSalesProcessRun() && SalesProcessNeedsPrompt());
  for (int i = 0; i < m_job->StatusList.Count(); ++i) {
    TMailMergeStatus& entry = m_job->StatusList.Item(i);
    if (entry.Skip) continue;
    // After editing, a recipient's subject is its own; this engine keeps no edits,
    // so the entry keeps its value.
    if (editAfter) continue;
    if (prompted) {
      const std::u16string text =
          subject.empty() ? info.get(u"TemplatePluginName").toString() : subject;
      info.put(u"HistoryInfoRegarding", Variant(text));
      entry.Regarding = text;
    } else {
      entry.Regarding = subject;
    }
  }
}

void TMailMergeEngine::CreateActivities() {
  const LateBound& info = Info();
  if (IsSalesProcessRun() && !m_job->ActivitiesAllowed) return;
  if (!info.get(u"DoScheduleFollowUp").toBool()) return;
  if (m_job->Source != MergeSource::Merge && m_job->Source != MergeSource::MergeFromFile) return;
  TraceEnter(u"CreateActivities");
  if (!HasDelivered(m_job->StatusList)) {
    TraceExit(u"CreateActivities");
    return;
  }
  TFollowUp followUp;
  followUp.AlarmTime = info.get(u"ScheduleFollowUpAlarmTime").toDate();
  followUp.CarryOverNotes = info.get(u"ScheduleFollowUpCarryOverNotes").toBool();
  followUp.Category = info.get(u"ScheduleFollowUpCategory").toString();
  followUp.Duration = info.get(u"ScheduleFollowUpDuration").toInt32();
  followUp.Notes = info.get(u"ScheduleFollowUpNotes").toString();
  followUp.Priority = info.get(u"ScheduleFollowUpPriority").toString();
  followUp.Regarding = info.get(u"ScheduleFollowUpRegarding").toString();
  followUp.SetAlarm = info.get(u"ScheduleFollowUpSetAlarm").toBool();
  followUp.StartDate = info.get(u"ScheduleFollowUpStartDate").toDate();
  followUp.Timeless = info.get(u"ScheduleFollowUpTimeless").toBool();
  followUp.Type = info.get(u"ScheduleFollowUpType").toInt32();
  followUp.UserID = info.get(u"ScheduleFollowUpUserID").toString();

  TEngineDataAccess& data = RecordsData();
  TActivitiesPayload& payload = data.Activities();
  payload.Activities.clear();
  payload.EntityMainTable =
      WideUpperCase(info.get(u"BaseTable").toString()) == u"CONTACT" ? u"CONTACT" : u"LEAD";
  FillFollowUpActivity(payload.Activities.Add(), followUp, info.get(u"HistoryInfoNotes").toString(),
                       m_userID, nowAsDate(), m_job->StatusList);
  data.TransferActivities();
  if (payload.Activities.count() != 1)
    RaiseEngineError(m_job->HTTPTransport ? msg::k539InsertResultActivityRecordsReturned
                                          : msg::k539InsertResultActiivtyRecordsReturned,
                     kErrResult);
  const TActivity& result = payload.Activities.GetItem(0);
  if (!result.Committed) {
    for (int i = 0; i < result.UpdateBatchErrors.count(); ++i) {
      const TUpdateBatchError& e = result.UpdateBatchErrors.GetItem(i);
      m_job->Log.LogUpdateBatchError(u"CreateActivities", AnsiToWide(e.Description), e.HelpContext,
                                     AnsiToWide(e.HelpFile), e.NativeError, e.Number,
                                     AnsiToWide(e.Source), AnsiToWide(e.SQLState));
    }
    if (!result.ErrorMessage.empty())
      RaiseEngineError(
          msg::k539ErrorInsertingActivityRecords + WithFinalPeriod(result.ErrorMessage),
          kErrResult);
    if (result.UpdateBatchErrors.count() > 0)
      RaiseEngineError(msg::k540OneMoreErrorsOccurredDuring, kErrUpdateBatch);
    // Neither committed nor explained: the activity is not there, so the job must
    // not go on as if it were.
    RaiseEngineError(
        std::u16string(msg::k539ErrorInsertingActivityRecords) + msg::kRecordsNotCommitted,
        kErrResult);
  }
  TraceExit(u"CreateActivities");
}

void TMailMergeEngine::CreateHistoryRecords() {
  const LateBound& info = Info();
  if (IsSalesProcessRun() && !m_job->HistoryAllowed) return;
  if (!info.get(u"DoHistory").toBool()) return;
  if (m_job->Source != MergeSource::Merge && m_job->Source != MergeSource::MergeFromFile) return;
  TraceEnter(u"CreateHistoryRecords");
  if (!HasDelivered(m_job->StatusList)) {
    TraceExit(u"CreateHistoryRecords");
    return;
  }
  const TCRMRecordsJob job = RecordsJob();
  const std::u16string notes = info.get(u"HistoryInfoNotes").toString();
  const bool email = job.OutputTo == docw::otEmail;
  WriteHistoryRows(
      job, m_job->StatusList, [&](int i) { return email ? GetEmailHistoryNotes(i) : notes; },
      &RecordsData());
  TraceExit(u"CreateHistoryRecords");
}

std::u16string TMailMergeEngine::GetEmailHistoryNotes(int entry) {
  const LateBound& info = Info();
  TEngineDataAccess& data = RecordsData();
  const std::u16string sender =
      WideFormat(u"%s <%s>", {data.UserDetail(u"USERNAME"), data.UserDetail(u"EMAIL")});
  TEmailNotesInput input;
  input.HistoryInfoNotes = info.get(u"HistoryInfoNotes").toString();
  if (info.get(u"EditAfter").toBool()) {
    const std::optional<LateBound> edit = FindEditInfo(m_job->StatusList.Item(entry).EntityID);
    if (!edit) RaiseEngineError(msg::k559EditInfoNilGetEmailHistoryNotes, kErrEditInfo);
    const std::u16string from = edit->get(u"From").toString();
    input.From = from.empty() ? sender : from;
    input.Subject = edit->get(u"Subject").toString();
    const LateBound attachments = edit->object(u"Attachments");
    const int count = attachments.get(u"Count").toInt32();
    for (int k = 0; k < count; ++k)
      input.AttachmentFiles.push_back(
          attachments.object(u"Item", {Variant(k)}).get(u"FileName").toString());
  } else {
    const std::u16string from = info.get(u"EmailFrom").toString();
    input.From = from.empty() ? sender : WideTrim(from);
    input.Subject = info.get(u"EmailSubject").toString();
    for (int k = 0; k < m_job->DownloadedAttachments.Count(); ++k)
      input.AttachmentFiles.push_back(
          m_job->DownloadedAttachments.GetItem(k).FullyQualifiedPathAndFileName);
  }
  input.CC = info.get(u"EmailCC").toString();
  input.EmailFormat = info.get(u"EmailFormat").toInt32();
  return EmailHistoryNotes(input, m_job->StatusList.Item(entry));
}

void TMailMergeEngine::CreateAttachmentRecords() {
  if (!Info().get(u"DoAttachments").toBool()) return;
  TraceEnter(u"CreateAttachmentRecords");
  if (!HasDelivered(m_job->StatusList)) {
    TraceExit(u"CreateAttachmentRecords");
    return;
  }
  WriteAttachmentRows(RecordsJob(), m_job->StatusList, &RecordsData());
  TraceExit(u"CreateAttachmentRecords");
}

void TMailMergeEngine::UpdateRegarding(const std::u16string& regarding) {
  TraceEnter(u"UpdateRegarding");
  if (m_job->StatusList.Count() == 0) {
    TraceExit(u"UpdateRegarding");
    return;
  }
  TEngineDataAccess& data = RecordsData();
  auto query =
      data.GetData(kDescriptionSelect, false,
                   {{u"ATTACHID", Variant(AnsiToWide(m_job->StatusList.Item(0).AttachmentID))}});
  const ado::RecordsetPtr& rs = query ? query->Recordset() : ado::RecordsetPtr();
  if (rs && !rs->atEOF()) {
    const std::u16string name = Info().get(u"TemplatePluginName").toString();
    const std::u16string text = WideTrim(regarding);
    rs->field(0L).putValue(Variant(text.empty() ? name : name + u" (" + text + u")"));
    rs->Update();
    data.UpdateData(rs, u"attachment (description)");
  }
  TraceExit(u"UpdateRegarding");
}

}  // namespace qdx::engine
