#include "engine/records/crm_records_steps.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "engine/data/data_access.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/job_cleanup.h"
#include "engine/job_context.h"
#include "engine/records/crm_records.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/recordset.h"
#include "platform/base/atomic_file.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "shared/activities_transfer.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr int kErrResult = 539;
constexpr int kErrUpdateBatch = 540;
constexpr int kErrEditInfo = 559;
// The key goes with the description: the change is sent back by the row's columns,
// and the description alone would find every row that shares it.
constexpr char16_t kDescriptionSelect[] =
    u"SELECT ATTACHID, DESCRIPTION FROM ATTACHMENT WHERE ATTACHID = :ATTACHID";

bool HasDelivered(const TMailMergeStatusList& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.Item(i).Status == stDelivered) return true;
  return false;
}

// The follow-up and the history rows are written for the jobs of Merge and
// MergeFromFile only.
bool WritesFollowUpAndHistory(MergeSource source) {
  return source == MergeSource::Merge || source == MergeSource::MergeFromFile;
}

WideString WithFinalPeriod(WideString text) {
  if (!text.empty() && text.back() != u'.') text += u'.';
  return text;
}
}  // namespace

TCRMRecordsJob TCRMRecordsSteps::RecordsJob() {
  const LateBound& info = m_engine.Info();
  TCRMRecordsJob job;
  job.ContactMerge = WideUpperCase(info.get(u"BaseTable").toString()) == u"CONTACT";
  job.OutputTo = m_engine.OutputTo();
  job.DoAttachments = info.get(u"DoAttachments").toBool();
  job.HistoryInfoCategory = info.get(u"HistoryInfoCategory").toString();
  job.HistoryInfoResult = info.get(u"HistoryInfoResult").toString();
  job.TemplatePluginName = info.get(u"TemplatePluginName").toString();
  job.UserID = m_engine.UserIDValue();
  job.UserName = m_engine.DataAccess().UserDetail(u"USERNAME");
  job.TicketID = m_engine.TicketID();
  job.AttachmentPath = m_engine.AttachmentPathValue();
  job.WriteTime = nowAsDate();
  job.Http = m_engine.HTTPTransport();
  job.ConnectionString = m_engine.ConnectionStringValue();
  return job;
}

void TCRMRecordsSteps::SetRecipientRegarding() {
  const LateBound& info = m_engine.Info();
  TMailMergeStatusList& list = m_engine.StatusList();
  const std::u16string regarding = info.get(u"HistoryInfoRegarding").toString();
  if (!regarding.empty()) {
    for (int i = 0; i < list.Count(); ++i)
      if (!list.GetSkip(i)) list.SetRegarding(i, regarding);
    return;
  }
  const bool editAfter = info.get(u"EditAfter").toBool();
  std::u16string subject;
  if (!editAfter) {
    const int outputTo = m_engine.OutputTo();
    if (outputTo == docw::otEmail)
      subject = info.get(u"EmailSubject").toString();
    else if (outputTo == docw::otFax)
      subject = info.get(u"FaxSubject").toString();
    info.put(u"HistoryInfoRegarding", Variant(subject));
  }
  const bool prompted = m_engine.MergeSourceValue() == MergeSource::MergeFromPlugin ||
                        (m_engine.IsSalesProcessRun() && m_engine.SalesProcessNeedsPrompt());
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetSkip(i)) continue;
    if (editAfter) {
      // After editing, a recipient's subject is its own; one without an edit keeps
      // its value.
      if (const std::optional<LateBound> edit =
              m_engine.FindEditInfo(std::string(list.GetEntityID(i))))
        list.SetRegarding(i, edit->get(u"Subject").toString());
      continue;
    }
    if (prompted) {
      const std::u16string text =
          subject.empty() ? info.get(u"TemplatePluginName").toString() : subject;
      info.put(u"HistoryInfoRegarding", Variant(text));
      list.SetRegarding(i, text);
    } else {
      list.SetRegarding(i, subject);
    }
  }
}

void TCRMRecordsSteps::CreateActivities() {
  const LateBound& info = m_engine.Info();
  if (m_engine.IsSalesProcessRun() && !m_engine.ActivitiesAllowed()) return;
  if (!info.get(u"DoScheduleFollowUp").toBool()) return;
  if (!WritesFollowUpAndHistory(m_engine.MergeSourceValue())) return;
  m_engine.TraceEnter(u"CreateActivities");
  if (!HasDelivered(m_engine.StatusList())) {
    m_engine.TraceExit(u"CreateActivities");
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

  TEngineDataAccess& data = m_engine.DataAccess();
  TActivitiesPayload& payload = data.Activities();
  payload.Activities.clear();
  payload.EntityMainTable =
      WideUpperCase(info.get(u"BaseTable").toString()) == u"CONTACT" ? u"CONTACT" : u"LEAD";
  FillFollowUpActivity(payload.Activities.Add(), followUp, info.get(u"HistoryInfoNotes").toString(),
                       m_engine.UserIDValue(), nowAsDate(), m_engine.StatusList());
  data.TransferActivities();
  if (payload.Activities.count() != 1)
    RaiseEngineError(m_engine.HTTPTransport() ? msg::k539InsertResultActivityRecordsReturned
                                              : msg::k539InsertResultActiivtyRecordsReturned,
                     kErrResult);
  const TActivity& result = payload.Activities.GetItem(0);
  if (!result.Committed) {
    for (int i = 0; i < result.UpdateBatchErrors.count(); ++i) {
      const TUpdateBatchError& e = result.UpdateBatchErrors.GetItem(i);
      m_engine.MergeLog().LogUpdateBatchError(
          u"CreateActivities", AnsiToWide(e.Description), e.HelpContext, AnsiToWide(e.HelpFile),
          e.NativeError, e.Number, AnsiToWide(e.Source), AnsiToWide(e.SQLState));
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
  m_engine.TraceExit(u"CreateActivities");
}

bool TCRMRecordsSteps::WritesHistory() {
  if (m_engine.IsSalesProcessRun() && !m_engine.HistoryAllowed()) return false;
  if (!m_engine.Info().get(u"DoHistory").toBool()) return false;
  return WritesFollowUpAndHistory(m_engine.MergeSourceValue());
}

void TCRMRecordsSteps::CreateHistoryRecords() {
  if (!WritesHistory()) return;
  const LateBound& info = m_engine.Info();
  m_engine.TraceEnter(u"CreateHistoryRecords");
  if (!HasDelivered(m_engine.StatusList())) {
    m_engine.TraceExit(u"CreateHistoryRecords");
    return;
  }
  // A recipient's history row goes with its attachment row, when it has one.
  if (!info.get(u"DoAttachments").toBool())
    WriteHistoryRows(RecordsJob(), m_engine.StatusList(), HistoryNotes(), &m_engine.DataAccess());
  m_engine.TraceExit(u"CreateHistoryRecords");
}

NotesOfEntry TCRMRecordsSteps::HistoryNotes() {
  const std::u16string notes = m_engine.Info().get(u"HistoryInfoNotes").toString();
  if (m_engine.OutputTo() == docw::otEmail)
    return [this](int i) { return GetEmailHistoryNotes(i); };
  return [notes](int) { return notes; };
}

void TCRMRecordsSteps::BeforeSend(int entry) {
  if (!WritesHistory()) return;
  TStatusEdit item = m_engine.StatusList().Edit(entry);
  WritePendingHistoryRow(RecordsJob(), *item, &m_engine.DataAccess());
  item->HistoryWritten = true;
}

void TCRMRecordsSteps::AfterSend(int entry) {
  TStatusEdit item = m_engine.StatusList().Edit(entry);
  if (!item->HistoryWritten) return;
  if (item->Status == stDelivered) {
    CompleteHistoryRow(RecordsJob(), *item, GetEmailHistoryNotes(entry), &m_engine.DataAccess());
    return;
  }
  RemoveHistoryRow(RecordsJob(), *item, &m_engine.DataAccess());
  item->HistoryWritten = false;
}

std::u16string TCRMRecordsSteps::GetEmailHistoryNotes(int entry) {
  const LateBound& info = m_engine.Info();
  TEngineDataAccess& data = m_engine.DataAccess();
  const std::u16string sender =
      WideFormat(u"%s <%s>", {data.UserDetail(u"USERNAME"), data.UserDetail(u"EMAIL")});
  TEmailNotesInput input;
  input.HistoryInfoNotes = info.get(u"HistoryInfoNotes").toString();
  if (info.get(u"EditAfter").toBool()) {
    const std::optional<LateBound> edit =
        m_engine.FindEditInfo(m_engine.StatusList().Item(entry).EntityID);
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
    for (int k = 0; k < m_engine.DownloadedAttachments().Count(); ++k)
      input.AttachmentFiles.push_back(
          m_engine.DownloadedAttachments().GetItem(k).FullyQualifiedPathAndFileName);
  }
  input.CC = info.get(u"EmailCC").toString();
  input.EmailFormat = info.get(u"EmailFormat").toInt32();
  return EmailHistoryNotes(input, m_engine.StatusList().Item(entry));
}

void TCRMRecordsSteps::CreateAttachmentRecords() {
  if (!m_engine.Info().get(u"DoAttachments").toBool()) return;
  m_engine.TraceEnter(u"CreateAttachmentRecords");
  if (!HasDelivered(m_engine.StatusList())) {
    m_engine.TraceExit(u"CreateAttachmentRecords");
    return;
  }
  const TCRMRecordsJob job = RecordsJob();
  // A letter whose row the database refused leaves the store: no row would lead to
  // it. Natively the job removes it from its folder there; over HTTP the server did.
  std::vector<int> refused;
  std::u16string reason, notRemoved;
  WriteAttachmentRows(job, m_engine.StatusList(), &m_engine.DataAccess(),
                      WritesHistory() ? HistoryNotes() : NotesOfEntry(),
                      [&](int entry, const std::u16string& why) {
                        refused.push_back(entry);
                        if (reason.empty()) reason = why;
                        if (!job.Http) RemoveStoredLetter(entry, notRemoved);
                      });
  if (!refused.empty()) {
    const TMailMergeStatusList& list = m_engine.StatusList();
    std::u16string names;
    for (const int i : refused) {
      const TMailMergeStatus entry = list.Item(i);
      names += (names.empty() ? u"" : u", ") + WideTrim(entry.FirstName + u" " + entry.LastName) +
               u" (" + AnsiToWide(entry.EntityID) + u")";
    }
    m_engine.LogCRMRowsError(
        WideFormat(msg::kAttachmentRowsRefused,
                   {static_cast<int>(refused.size()), WithFinalPeriod(reason), names}),
        u"CreateAttachmentRecords");
    if (!notRemoved.empty())
      m_engine.LogCRMRowsError(WideFormat(msg::kRefusedLettersStayed, {notRemoved}),
                               u"CreateAttachmentRecords");
  }
  m_engine.TraceExit(u"CreateAttachmentRecords");
}

void TCRMRecordsSteps::RemoveStoredLetter(int entry, std::u16string& notRemoved) {
  const TMailMergeStatus item = m_engine.StatusList().Item(entry);
  std::error_code error;
  // The letter is in the job's own folder of the store, which the job holds.
  if (const FolderHandle* store = TJobCleanup(m_engine).JobStoreFolder(error)) {
    const std::string name = utf16ToUtf8(item.FileName.Name().view());
    if (::unlinkat(store->fd(), name.c_str(), 0) == 0 || errno == ENOENT) return;
    error.assign(errno, std::generic_category());
  }
  notRemoved += (notRemoved.empty() ? u"\"" : u", \"") + item.FileName.str() + u"\" (" +
                utf8ToUtf16(error.message()) + u")";
}

void TCRMRecordsSteps::UpdateRegarding(const std::u16string& regarding) {
  TMailMergeStatusList& list = m_engine.StatusList();
  m_engine.TraceEnter(u"UpdateRegarding");
  if (list.Count() == 0) {
    m_engine.TraceExit(u"UpdateRegarding");
    return;
  }
  TEngineDataAccess& data = m_engine.DataAccess();
  auto query = data.GetData(kDescriptionSelect, false,
                            {{u"ATTACHID", Variant(AnsiToWide(list.Item(0).AttachmentID))}});
  const ado::RecordsetPtr& rs = query ? query->Recordset() : ado::RecordsetPtr();
  if (rs && !rs->atEOF()) {
    const std::u16string name = m_engine.Info().get(u"TemplatePluginName").toString();
    const std::u16string text = WideTrim(regarding);
    rs->field(u"DESCRIPTION").putValue(Variant(text.empty() ? name : name + u" (" + text + u")"));
    rs->Update();
    data.UpdateData(rs, u"attachment (description)");
  }
  m_engine.TraceExit(u"UpdateRegarding");
}

}  // namespace qdx::engine
