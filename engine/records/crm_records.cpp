#include "engine/records/crm_records.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "engine/body_file.h"
#include "engine/data/data_access.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "shared/activities_transfer.h"
#include "shared/attachment_record.h"
#include "shared/history_record.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxdocw.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {

namespace {

constexpr char16_t kHistoryInsert[] =
    u"INSERT INTO HISTORY (HISTORYID, ACTIVITYID, TYPE, ACCOUNTID, CONTACTID, OPPORTUNITYID, "
    u"ACCOUNTNAME, CONTACTNAME, OPPORTUNITYNAME, PRIORITY, CATEGORY, STARTDATE, DURATION, "
    u"DESCRIPTION, PROCESSID, PROCESSNODE, TIMELESS, RECURRING, ACTIVITYBASEDON, USERID, "
    u"USERNAME, ORIGINALDATE, RESULT, RESULTCODE, CREATEDATE, CREATEUSER, MODIFYDATE, "
    u"MODIFYUSER, COMPLETEDDATE, COMPLETEDUSER, NOTES, LONGNOTES, ATTACHMENT, USERDEF1, "
    u"USERDEF2, USERDEF3, TICKETID, LEADID, TICKETNUMBER, LEADNAME) VALUES";
constexpr int kHistoryColumns = 40;
constexpr char16_t kAttachmentInsert[] =
    u"INSERT INTO ATTACHMENT (ATTACHID, ATTACHDATE, ACCOUNTID, CONTACTID, OPPORTUNITYID, "
    u"DESCRIPTION, DATATYPE, FILESIZE, FILENAME, USERID, DATA, CONTRACTID, DEFECTID, "
    u"DOCUMENTTYPE, PROCEDUREID, PRODUCTID, RMAID, TICKETID, HISTORYID, MODIFYDATE, "
    u"MODIFYUSER, CREATEDATE, CREATEUSER, LEADID) VALUES";
constexpr int kAttachmentColumns = 24;
constexpr char16_t kHistorySelect[] = u"SELECT * FROM HISTORY WHERE 1=2";
constexpr char16_t kAttachmentSelect[] = u"SELECT * FROM ATTACHMENT WHERE 1=2";
constexpr char16_t kDocumentType[] = u"Microsoft Word Document";
constexpr char16_t kNoPriority[] = u"None";
constexpr std::size_t kShortText = 64;
constexpr std::size_t kNotesText = 255;
constexpr int kErrNil = 538;
constexpr int kErrTextFile = 571;

std::u16string Cut(const std::u16string& text, std::size_t length) {
  return text.substr(0, length);
}

// "INSERT ... VALUES" with count markers.
std::u16string WithMarkers(const char16_t* insert, int count) {
  std::u16string sql = std::u16string(insert) + u" (";
  for (int i = 0; i < count; ++i) sql += i ? u", ?" : u"?";
  return sql + u")";
}

// The lines of a text as the record writers take them (each written back with CR LF).
std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

long long SizeOfFile(const std::u16string& fileName) {
  std::error_code error;
  const auto size = std::filesystem::file_size(pathFromWide(fileName), error);
  return error ? -1 : static_cast<long long>(size);
}

// A row marks attached only a letter the store holds: one the store could not take
// gets no ATTACHMENT row.
bool Attached(const TCRMRecordsJob& job, const TMailMergeStatus& entry) {
  return job.DoAttachments && !entry.TransferFailed;
}

bool IsLeadWithOwner(const TCRMRecordsJob& job, const TMailMergeStatus& entry) {
  return !job.ContactMerge && !entry.SecCodeID.empty();
}

// A native job's rows: its own connection and prepared statements. The rows go in
// batches, each one transaction: the database flushes once per batch rather than
// once per row, and a batch that fails, owner calls included, leaves none of its
// rows behind while the batches before it stay. An entry's rows are in one batch.
class NativeRows {
 public:
  NativeRows(const std::u16string& connectionString, const std::vector<std::u16string>& statements,
             int rowsPerBatch)
      : m_connection(ado::Connection::create()),
        m_statements(statements.size()),
        m_rowsPerBatch(std::max(1, rowsPerBatch)) {
    m_connection->putCursorLocation(ado::adUseClient);
    m_connection->Open(connectionString);
    for (std::size_t i = 0; i < statements.size(); ++i) {
      ado::Command& command = m_statements[i];
      command.ActiveConnection = m_connection;
      command.CommandText = statements[i];
      command.CommandType = ado::adCmdText;
      command.Prepared = true;
      command.Refresh();
    }
  }
  ~NativeRows() {
    try {
      // A batch still open here was cut short: none of it is kept.
      if (m_inBatch > 0) m_connection->RollbackTrans();
    } catch (...) {
      // Closing rolls back what is left.
    }
    try {
      if (m_connection->State() == ado::adStateOpen) m_connection->Close();
    } catch (...) {
      // Closing is all that is left to do; the rows are committed or rolled back.
    }
  }
  NativeRows(const NativeRows&) = delete;
  NativeRows& operator=(const NativeRows&) = delete;

  // Commits the open batch, if any.
  void Finish() {
    if (m_inBatch == 0) return;
    m_inBatch = 0;
    Guarded([&] { m_connection->CommitTrans(); });
  }

  // An entry's rows: each statement (by its position) with its values, in order.
  // globalID: the owner code the database stamps on a lead's rows; empty for none.
  using Rows = std::vector<std::pair<std::size_t, std::vector<Variant>>>;
  void Write(const Rows& rows, const std::string& globalID) {
    if (m_inBatch == 0) m_connection->BeginTrans();
    ++m_inBatch;
    Guarded([&] {
      if (!globalID.empty()) SetGlobalID(globalID);
      for (const auto& [statement, values] : rows)
        m_statements[statement].Execute(nullptr, &values, ado::adExecuteNoRecords);
      if (!globalID.empty())
        m_connection->Execute(u"call qdx_ClearGlobalID()", nullptr,
                              ado::adCmdText | ado::adExecuteNoRecords);
    });
    if (m_inBatch == m_rowsPerBatch) Finish();
  }
  void Write(std::vector<Variant> values, const std::string& globalID) {
    Write(Rows{{0, std::move(values)}}, globalID);
  }

  // An entry whose first row (when it has one) the database may refuse alone: the
  // refusal undoes that statement only, refused is told why, and the entry's other
  // rows, rest(whether the first went in), go in as usual. A failure that ends the
  // transaction, or of any other row, fails the batch as Write does.
  void Write(const std::optional<Rows::value_type>& first,
             const std::function<Rows(bool firstWritten)>& rest, const std::string& globalID,
             const std::function<void(const ado::AdoError&)>& refused) {
    if (m_inBatch == 0) m_connection->BeginTrans();
    ++m_inBatch;
    Guarded([&] {
      if (!globalID.empty()) SetGlobalID(globalID);
      bool written = false;
      if (first) {
        try {
          m_statements[first->first].Execute(nullptr, &first->second, ado::adExecuteNoRecords);
          written = true;
        } catch (const ado::AdoError& e) {
          if (!m_connection->InTransaction()) throw;
          refused(e);
        }
      }
      for (const auto& [statement, values] : rest(written))
        m_statements[statement].Execute(nullptr, &values, ado::adExecuteNoRecords);
      if (!globalID.empty())
        m_connection->Execute(u"call qdx_ClearGlobalID()", nullptr,
                              ado::adCmdText | ado::adExecuteNoRecords);
    });
    if (m_inBatch == m_rowsPerBatch) Finish();
  }

 private:
  // Runs a step of the open batch; a failure rolls the whole batch back.
  template <class Step>
  void Guarded(Step step) {
    try {
      step();
    } catch (...) {
      m_inBatch = 0;
      try {
        m_connection->RollbackTrans();
      } catch (...) {
        // The first failure is the one to report.
      }
      throw;
    }
  }

  // Bound, never spliced: the code comes from the database.
  void SetGlobalID(const std::string& globalID) {
    ado::Command call;
    call.ActiveConnection = m_connection;
    call.CommandText = u"qdx_SetGlobalID";
    call.CommandType = ado::adCmdStoredProc;
    call.parameters().Append(call.CreateParameter(u"ID", ado::adChar, ado::adParamInput, 12,
                                                  Variant(AnsiToWide(globalID))));
    call.Execute(nullptr, nullptr, ado::adExecuteNoRecords);
  }

  ado::ConnectionPtr m_connection;
  std::vector<ado::Command> m_statements;
  int m_rowsPerBatch;
  int m_inBatch = 0;  // entries written in the open transaction
};

Variant NarrowOrNull(const std::string& text) {
  return text.empty() ? Variant::null() : Variant(AnsiToWide(text));
}

}  // namespace

DATE SetSecondsToFive(DATE value) {
  constexpr double kMsPerDay = 86400000.0;
  const double day = std::trunc(value);
  long long ms = std::llround(std::fabs(value - day) * kMsPerDay);
  ms = ms - ms % 60000 + 5000;
  const double time = static_cast<double>(ms) / kMsPerDay;
  return value < 0 ? day - time : day + time;
}

int OutputTypeToHistoryType(int outputTo) {
  switch (outputTo) {
    case docw::otEmail:
      return 0x4000A;
    case docw::otFax:
      return 0x4000B;
    default:
      return 0x40009;
  }
}

int FollowUpTypeToActivityType(int followUpType) {
  switch (followUpType) {
    case enginew::futMeeting:
      return 0x40001;
    case enginew::futPhoneCall:
      return 0x40002;
    case enginew::futToDo:
      return 0x40003;
    default:
      return 0;
  }
}

Variant TextOrNull(const std::u16string& text) {
  return text.empty() ? Variant::null() : Variant(text);
}

Variant TextOrNull(const std::string& text) {
  return NarrowOrNull(text);
}

std::u16string PersonName(const TMailMergeStatus& entry) {
  return entry.FirstName.empty() ? WideString(entry.LastName)
                                 : entry.LastName + u", " + entry.FirstName;
}

std::u16string FlattenLineBreaks(const std::u16string& text) {
  return WideTrim(WideStringReplace(text, u"\r\n", u" ", rfReplaceAll));
}

std::u16string HistoryNotesColumn(const std::u16string& notes) {
  return Cut(WideStringReplace(notes, u"\r\n", u" ", rfReplaceAll), kNotesText);
}

std::vector<Variant> HistoryRowValues(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                                      const std::u16string& notes) {
  const bool contact = job.ContactMerge;
  const DATE t = job.WriteTime;
  const Variant userID(job.UserID);
  const std::u16string person = PersonName(entry);
  const Variant description = entry.Regarding.empty() ? TextOrNull(job.TemplatePluginName)
                                                      : Variant(Cut(entry.Regarding, kShortText));
  return {NarrowOrNull(entry.HistoryID),
          Variant::null(),
          Variant(OutputTypeToHistoryType(job.OutputTo)),
          TextOrNull(entry.AccountID),
          contact ? NarrowOrNull(entry.EntityID) : Variant::null(),
          TextOrNull(entry.OpportunityID),
          contact ? TextOrNull(entry.Account) : Variant::null(),
          contact ? TextOrNull(person) : Variant::null(),
          TextOrNull(entry.OpportunityName),
          Variant(kNoPriority),
          TextOrNull(Cut(job.HistoryInfoCategory, kShortText)),
          Variant::fromDate(SetSecondsToFive(t)),
          Variant(0),
          description,
          Variant::null(),
          Variant::null(),
          Variant(u"T"),
          Variant(u"F"),
          Variant::null(),
          userID,
          Variant(job.UserName),
          Variant::fromDate(SetSecondsToFive(t)),
          TextOrNull(Cut(job.HistoryInfoResult, kShortText)),
          Variant::null(),
          Variant::fromDate(t),
          userID,
          Variant::fromDate(t),
          userID,
          Variant::fromDate(t),
          userID,
          TextOrNull(HistoryNotesColumn(notes)),
          TextOrNull(notes),
          Variant(Attached(job, entry) ? u"T" : u"F"),
          Variant::null(),
          Variant::null(),
          Variant::null(),
          TextOrNull(job.TicketID),
          contact ? Variant::null() : NarrowOrNull(entry.EntityID),
          Variant::null(),
          contact ? Variant::null() : TextOrNull(person)};
}

std::vector<Variant> AttachmentRowValues(const TCRMRecordsJob& job, const TMailMergeStatus& entry) {
  const bool contact = job.ContactMerge;
  const DATE t = job.WriteTime;
  const Variant userID(job.UserID);
  return {NarrowOrNull(entry.AttachmentID),
          Variant::fromDate(t),
          TextOrNull(entry.AccountID),
          contact ? NarrowOrNull(entry.EntityID) : Variant::null(),
          TextOrNull(entry.OpportunityID),
          TextOrNull(entry.Description),
          Variant(0),
          Variant(static_cast<int>(SizeOfFile(entry.MergedFileName))),
          Variant(GetRelativeAttachmentFileName(job.AttachmentPath, entry.FileName)),
          userID,
          Variant::null(),
          Variant::null(),
          Variant::null(),
          Variant(kDocumentType),
          Variant::null(),
          Variant::null(),
          Variant::null(),
          TextOrNull(job.TicketID),
          TextOrNull(entry.HistoryID),
          Variant::fromDate(t),
          userID,
          Variant::fromDate(t),
          userID,
          contact ? Variant::null() : NarrowOrNull(entry.EntityID)};
}

namespace {

// COMPLETEDDATE, COMPLETEDUSER and ATTACHMENT among a history row's values.
constexpr std::size_t kCompletedDateValue = 28;
constexpr std::size_t kCompletedUserValue = 29;
constexpr std::size_t kAttachmentValue = 32;
// A row written with its message's send is marked attached once its attachment row
// is written, in the same transaction.
constexpr char16_t kHistoryAttached[] = u"UPDATE HISTORY SET ATTACHMENT = ? WHERE HISTORYID = ?";
constexpr char16_t kHistoryFlagsOfKeys[] =
    u"SELECT HISTORYID, ATTACHMENT, ATTACHMENTCOUNT FROM HISTORY WHERE HISTORYID IN (";
// Keys per query of the rows whose flag is set.
constexpr std::size_t kKeysPerQuery = 100;
constexpr char16_t kHistoryOfKey[] = u"SELECT * FROM HISTORY WHERE HISTORYID = :HISTORYID";
constexpr char16_t kHistoryCompletion[] =
    u"UPDATE HISTORY SET COMPLETEDDATE = ?, COMPLETEDUSER = ?, NOTES = ?, LONGNOTES = ? "
    u"WHERE HISTORYID = ?";
constexpr char16_t kHistoryRemoval[] = u"DELETE FROM HISTORY WHERE HISTORYID = ?";

// The history row of an entry as the server page takes it. A pending row has no
// completion, and no attachment yet: its attachment row comes after the job's
// deliveries, and marks it then.
void FillHistoryRecord(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                       const std::u16string& text, bool pending, THistoryRecord& record) {
  const std::string userID = WideToAnsi(job.UserID);
  const std::u16string person = PersonName(entry);
  record.HistoryID = entry.HistoryID;
  record.Type = OutputTypeToHistoryType(job.OutputTo);
  record.AccountID = entry.AccountID;
  record.OpportunityID = entry.OpportunityID;
  record.OpportunityName = entry.OpportunityName;
  if (job.ContactMerge) {
    record.ContactID = entry.EntityID;
    record.AccountName = entry.Account;
    record.ContactName = person;
  } else {
    record.LeadID = entry.EntityID;
    record.LeadName = person;
  }
  record.Priority = kNoPriority;
  record.Category = Cut(job.HistoryInfoCategory, kShortText);
  record.StartDate = SetSecondsToFive(job.WriteTime);
  record.OriginalDate = record.StartDate;
  record.Duration = 0;
  record.Description =
      entry.Regarding.empty() ? job.TemplatePluginName : Cut(entry.Regarding, kShortText);
  record.Timeless = true;
  record.Recurring = false;
  record.UserID = userID;
  record.UserName = job.UserName;
  record.Result = Cut(job.HistoryInfoResult, kShortText);
  record.CreateDate = record.ModifyDate = job.WriteTime;
  record.CreateUser = record.ModifyUser = job.UserID;
  if (!pending) {
    record.CompletedDate = job.WriteTime;
    record.CompletedUser = userID;
  }
  record.Notes = HistoryNotesColumn(text);
  record.LongNotes = Lines(text);
  record.Attachment = Attached(job, entry) && !pending;
  record.AttachmentCount = record.Attachment ? 1 : 0;
  record.UserDef1 = AnsiToWide(entry.SecCodeID);
  record.TicketID = WideToAnsi(job.TicketID);
}

// The rows of these entries with their notes, complete or pending.
// entryAt(k) gives the k-th entry: a copy each, so that the list's entries are not
// all held at once.
void InsertHistoryRows(const TCRMRecordsJob& job, std::size_t count,
                       const std::function<TMailMergeStatus(std::size_t)>& entryAt,
                       const std::vector<std::u16string>& notes, bool pending,
                       TEngineDataAccess* data) {
  if (!job.Http) {
    NativeRows rows(job.ConnectionString, {WithMarkers(kHistoryInsert, kHistoryColumns)},
                    job.RowsPerBatch);
    for (std::size_t i = 0; i < count; ++i) {
      const TMailMergeStatus entry = entryAt(i);
      std::vector<Variant> values = HistoryRowValues(job, entry, notes[i]);
      if (pending) {
        values[kCompletedDateValue] = values[kCompletedUserValue] = Variant::null();
        values[kAttachmentValue] = Variant(u"F");
      }
      rows.Write(values,
                 IsLeadWithOwner(job, entry) ? std::string(entry.SecCodeID) : std::string());
    }
    rows.Finish();
    return;
  }
  auto query = data->GetData(kHistorySelect, false, false, 0);
  if (!query) RaiseEngineError(msg::k538HistoryQueryNilCreateHistoryRecords, kErrNil);
  const ado::RecordsetPtr& rs = query->Recordset();
  if (!rs) RaiseEngineError(msg::k538HistoryRecordsetNilCreateHistoryRecords, kErrNil);
  for (std::size_t i = 0; i < count; ++i) {
    THistoryRecord record;
    FillHistoryRecord(job, entryAt(i), notes[i], pending, record);
    record.AddToRecordset(*rs);
  }
  if (rs->RecordCount() > 0) data->InsertData(rs, u"history", u"HISTORY");
}

// One statement with bound values on a connection of its own, committed alone.
void ExecuteNative(const std::u16string& connectionString, const char16_t* sql,
                   const std::vector<Variant>& values) {
  auto connection = ado::Connection::create();
  connection->Open(connectionString);
  ado::Command command;
  command.ActiveConnection = connection;
  command.CommandText = sql;
  command.CommandType = ado::adCmdText;
  command.Refresh();
  command.Execute(nullptr, &values, ado::adExecuteNoRecords);
  connection->Close();
}

// The entry's row through the server page, as a record set of one row to change.
ado::RecordsetPtr HistoryRowOf(const TMailMergeStatus& entry, TEngineDataAccess* data,
                               std::unique_ptr<TADOQuery>& query) {
  query = data->LookUp(kHistoryOfKey, {{u"HISTORYID", Variant(AnsiToWide(entry.HistoryID))}});
  if (!query) RaiseEngineError(msg::k538HistoryQueryNilCreateHistoryRecords, kErrNil);
  const ado::RecordsetPtr& rs = query->Recordset();
  if (!rs) RaiseEngineError(msg::k538HistoryRecordsetNilCreateHistoryRecords, kErrNil);
  return rs->atEOF() ? ado::RecordsetPtr() : rs;
}

}  // namespace

void WriteHistoryRows(const TCRMRecordsJob& job, const TMailMergeStatusList& list,
                      const NotesOfEntry& notes, TEngineDataAccess* data) {
  std::vector<int> entries;
  std::vector<std::u16string> texts;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetStatus(i) != stDelivered || list.Item(i).HistoryWritten) continue;
    entries.push_back(i);
    texts.push_back(notes(i));
  }
  if (entries.empty()) return;
  InsertHistoryRows(
      job, entries.size(), [&](std::size_t k) { return list.Item(entries[k]); }, texts, false,
      data);
}

void WritePendingHistoryRow(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                            TEngineDataAccess* data) {
  InsertHistoryRows(
      job, 1, [&](std::size_t) { return entry; }, {std::u16string()}, true, data);
}

void CompleteHistoryRow(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                        const std::u16string& notes, TEngineDataAccess* data) {
  if (!job.Http) {
    ExecuteNative(
        job.ConnectionString, kHistoryCompletion,
        {Variant::fromDate(job.WriteTime), Variant(job.UserID),
         TextOrNull(HistoryNotesColumn(notes)), TextOrNull(notes), NarrowOrNull(entry.HistoryID)});
    return;
  }
  std::unique_ptr<TADOQuery> query;
  const ado::RecordsetPtr rs = HistoryRowOf(entry, data, query);
  // Its pending row is gone: there is nothing to complete, and the send stands.
  if (!rs) return;
  using namespace record_writer;
  rs->Update({u"COMPLETEDDATE", u"COMPLETEDUSER", u"NOTES", u"LONGNOTES"},
             {dateValue(job.WriteTime), narrowValue(WideToAnsi(job.UserID)),
              columnTypeValue(*rs, u"NOTES", HistoryNotesColumn(notes)),
              multiLineValue(*rs, u"LONGNOTES", Lines(notes))});
  data->UpdateData(rs, u"history");
}

void RemoveHistoryRow(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                      TEngineDataAccess* data) {
  if (!job.Http) {
    ExecuteNative(job.ConnectionString, kHistoryRemoval, {NarrowOrNull(entry.HistoryID)});
    return;
  }
  std::unique_ptr<TADOQuery> query;
  const ado::RecordsetPtr rs = HistoryRowOf(entry, data, query);
  if (!rs) return;
  rs->Delete();
  data->UpdateData(rs, u"history");
}

namespace {

TAttachmentRecord AttachmentRecordOf(const TCRMRecordsJob& job, const TMailMergeStatus& entry) {
  const std::string userID = WideToAnsi(job.UserID);
  TAttachmentRecord record;
  record.AttachID = entry.AttachmentID;
  record.AttachDate = job.WriteTime;
  record.AccountID = entry.AccountID;
  record.OpportunityID = entry.OpportunityID;
  if (job.ContactMerge)
    record.ContactID = entry.EntityID;
  else
    record.LeadID = entry.EntityID;
  record.Description = entry.Description;
  record.DataType = false;
  const long long size = SizeOfFile(entry.MergedFileName);
  record.FileSize = static_cast<std::int32_t>(size);
  record.FileName = GetRelativeAttachmentFileName(job.AttachmentPath, entry.FileName);
  record.UserID = userID;
  record.DocumentType = kDocumentType;
  record.TicketID = WideToAnsi(job.TicketID);
  record.HistoryID = entry.HistoryID;
  record.ModifyDate = record.CreateDate = job.WriteTime;
  record.ModifyUser = record.CreateUser = userID;
  return record;
}

// Over HTTP: the record sets of the rows, all sent in one request, which the server
// runs in one transaction. The queries stay alive until the request has gone. Where
// the database refuses the ATTACHMENT rows, the request's entries go again in two
// halves, each half split again while it is refused, so that a refused row fails
// its own entry only, as natively: an entry refused alone goes again without its
// attachment row, its history row not marked attached, and is refused (the server
// takes its letter out of the store).
void InsertRecipientRowsHttp(const TCRMRecordsJob& job, const TMailMergeStatusList& list,
                             const std::vector<int>& entries, const NotesOfEntry& historyNotes,
                             TEngineDataAccess* data, const RefusedAttachmentRow& refused) {
  std::vector<std::unique_ptr<TADOQuery>> queries;
  const auto emptyRows = [&](const char16_t* sql, std::u16string_view queryNil,
                             std::u16string_view recordsetNil) {
    auto query = data->GetData(sql, false, false, 0);
    if (!query) RaiseEngineError(queryNil, kErrNil);
    const ado::RecordsetPtr rs = query->Recordset();
    if (!rs) RaiseEngineError(recordsetNil, kErrNil);
    queries.push_back(std::move(query));
    return rs;
  };
  // The position of the attachment batch in the request sent last; -1: none.
  int attachmentBatch = -1;
  const auto send = [&](const std::vector<int>& part, bool withAttachments) {
    queries.clear();  // the request before this one has gone
    std::vector<TEngineDataAccess::TInsertBatch> batches;
    std::vector<std::string> marked;  // keys of rows written with their sends
    ado::RecordsetPtr history;
    for (const int i : part) {
      const TMailMergeStatus entry = list.Item(i);
      const bool attached = withAttachments && Attached(job, entry);
      if (entry.HistoryWritten) {
        if (attached) marked.push_back(entry.HistoryID);
      } else if (historyNotes) {
        if (!history)
          history = emptyRows(kHistorySelect, msg::k538HistoryQueryNilCreateHistoryRecords,
                              msg::k538HistoryRecordsetNilCreateHistoryRecords);
        THistoryRecord record;
        FillHistoryRecord(job, entry, historyNotes(i), false, record);
        if (!attached) {
          record.Attachment = false;
          record.AttachmentCount = 0;
        }
        record.AddToRecordset(*history);
      }
    }
    if (history) batches.push_back({history, u"history", u"HISTORY"});
    for (std::size_t first = 0; first < marked.size(); first += kKeysPerQuery) {
      const std::size_t count = std::min(kKeysPerQuery, marked.size() - first);
      std::u16string sql = kHistoryFlagsOfKeys;
      std::vector<TBoundValue> keys;
      for (std::size_t k = 0; k < count; ++k) {
        const std::u16string name = u"K" + AnsiToWide(std::to_string(k));
        sql += (k ? u", :" : u":") + name;
        keys.push_back({name, Variant(AnsiToWide(marked[first + k]))});
      }
      auto query = data->GetData(sql + u")", false, keys);
      if (!query) RaiseEngineError(msg::k538HistoryQueryNilCreateHistoryRecords, kErrNil);
      const ado::RecordsetPtr rs = query->Recordset();
      if (!rs) RaiseEngineError(msg::k538HistoryRecordsetNilCreateHistoryRecords, kErrNil);
      for (; !rs->atEOF(); rs->MoveNext())
        rs->Update({u"ATTACHMENT", u"ATTACHMENTCOUNT"},
                   {record_writer::booleanValue(true), Variant(1)});
      queries.push_back(std::move(query));
      batches.push_back({rs, u"history", u"HISTORY"});
    }
    ado::RecordsetPtr attachments;
    for (const int i : part) {
      const TMailMergeStatus entry = list.Item(i);
      if (!withAttachments || !Attached(job, entry)) continue;
      if (!attachments)
        attachments =
            emptyRows(kAttachmentSelect, msg::k538AttachmentQueryNilCreateAttachmentRecords,
                      msg::k538AttachmentRecordsetNilCreateAttachmentRecords);
      AttachmentRecordOf(job, entry).AddToRecordset(*attachments);
    }
    attachmentBatch = attachments ? static_cast<int>(batches.size()) : -1;
    if (attachments) batches.push_back({attachments, u"attachment", u"ATTACHMENT"});
    if (!batches.empty()) data->InsertData(batches);
  };
  // The entries of the parts refused with a single attachment row, which go again
  // without it, last, in one request; and the entries so refused, with the reason.
  std::vector<int> again;
  std::vector<std::pair<int, std::u16string>> refusals;
  const std::function<void(const std::vector<int>&)> write = [&](const std::vector<int>& part) {
    try {
      send(part, true);
      return;
    } catch (const EEngineError& e) {
      // Only a refusal of the attachment rows lets the history rows go without them.
      if (!refused || attachmentBatch < 0 || data->RefusedBatch() != attachmentBatch) throw;
      std::vector<int> attached;
      for (const int i : part)
        if (Attached(job, list.Item(i))) attached.push_back(i);
      if (attached.size() <= 1) {
        again.insert(again.end(), part.begin(), part.end());
        for (const int i : attached) refusals.emplace_back(i, AnsiToWide(e.message()));
        return;
      }
      // Each half holds attachment rows, so the split ends at parts of one.
      const auto middle = std::find(part.begin(), part.end(), attached[attached.size() / 2]);
      write(std::vector<int>(part.begin(), middle));
      write(std::vector<int>(middle, part.end()));
    }
  };
  write(entries);
  if (again.empty()) return;
  std::sort(again.begin(), again.end());
  send(again, false);
  for (const auto& [entry, reason] : refusals) refused(entry, reason);
}

}  // namespace

void WriteAttachmentRows(const TCRMRecordsJob& job, const TMailMergeStatusList& list,
                         TEngineDataAccess* data, const NotesOfEntry& historyNotes,
                         const RefusedAttachmentRow& refused) {
  std::vector<int> entries;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetStatus(i) == stDelivered) entries.push_back(i);
  if (entries.empty()) return;
  if (job.Http) return InsertRecipientRowsHttp(job, list, entries, historyNotes, data, refused);

  // The statements by their position in the list below.
  enum : std::size_t { kNewHistory, kMarkHistory, kNewAttachment };
  NativeRows rows(job.ConnectionString,
                  {WithMarkers(kHistoryInsert, kHistoryColumns), kHistoryAttached,
                   WithMarkers(kAttachmentInsert, kAttachmentColumns)},
                  job.RowsPerBatch);
  for (const int i : entries) {
    const TMailMergeStatus entry = list.Item(i);
    // The attachment row goes first: its history row is marked only once it is in.
    std::optional<NativeRows::Rows::value_type> attachment;
    if (Attached(job, entry)) attachment.emplace(kNewAttachment, AttachmentRowValues(job, entry));
    const auto rest = [&](bool attachedNow) {
      NativeRows::Rows entryRows;
      if (entry.HistoryWritten) {
        if (attachedNow)
          entryRows.push_back({kMarkHistory, {Variant(u"T"), NarrowOrNull(entry.HistoryID)}});
      } else if (historyNotes) {
        std::vector<Variant> values = HistoryRowValues(job, entry, historyNotes(i));
        if (!attachedNow) values[kAttachmentValue] = Variant(u"F");
        entryRows.push_back({kNewHistory, std::move(values)});
      }
      return entryRows;
    };
    if (!attachment && entry.HistoryWritten) continue;
    if (!attachment && !historyNotes) continue;
    rows.Write(attachment, rest, IsLeadWithOwner(job, entry) ? std::string(entry.SecCodeID) : "",
               [&](const ado::AdoError& e) {
                 if (!refused) throw;
                 refused(i, e.description());
               });
  }
  rows.Finish();
}

std::u16string GetRelativeAttachmentFileName(const std::u16string& attachmentPath,
                                             const std::u16string& fileName) {
  return WideExtractRelativePath(WideIncludeTrailingPathDelimiter(attachmentPath), fileName);
}

std::u16string EmailHistoryNotes(const TEmailNotesInput& input, const TMailMergeStatus& entry) {
  if (entry.TextFileName.empty())
    RaiseEngineError(msg::k571TextFileDefinedGetEmailHistoryNotes, kErrTextFile);
  const std::optional<std::u16string> text = ReadBodyFileText(entry.TextFileName);
  if (!text) RaiseEngineError(msg::k571FileCouldFound, {entry.TextFileName.view()}, kErrTextFile);
  // As a list of lines: every line, the last one too, ends with CR LF.
  std::u16string body = WideAdjustLineBreaks(*text);
  if (!body.empty() && !body.ends_with(u"\r\n")) body += u"\r\n";
  if (input.EmailFormat == 1)
    body = WideTrim(body);
  else if (input.EmailFormat != 0)
    body.clear();

  std::u16string attachments;
  for (const std::u16string& name : input.AttachmentFiles)
    attachments += (attachments.empty() ? u"" : u";") + WideExtractFileName(name);

  std::vector<std::u16string> lines;
  if (!input.HistoryInfoNotes.empty()) {
    lines.push_back(WideFormat(u"Notes : %s", {input.HistoryInfoNotes}));
    lines.emplace_back();
  }
  lines.push_back(WideFormat(u"From : %s", {input.From}));
  lines.emplace_back();
  lines.push_back(WideFormat(
      u"To : %s <%s>", {WideTrim(entry.FirstName + u" " + entry.LastName), entry.Email.view()}));
  lines.emplace_back();
  if (!input.CC.empty()) {
    lines.push_back(WideFormat(u"CC : %s", {input.CC}));
    lines.emplace_back();
  }
  lines.push_back(WideFormat(u"Subject : %s", {input.Subject}));
  lines.emplace_back();
  lines.push_back(body);
  if (!attachments.empty()) {
    lines.emplace_back();
    lines.push_back(WideFormat(u"Attachments : %s", {attachments}));
  }
  std::u16string result;
  for (const std::u16string& line : lines) result += line + u"\r\n";
  return result;
}

void FillFollowUpActivity(TActivity& activity, const TFollowUp& followUp,
                          const std::u16string& historyInfoNotes, const std::u16string& userID,
                          DATE writeTime, const TMailMergeStatusList& list) {
  const std::u16string notes = followUp.CarryOverNotes
                                   ? WideTrim(followUp.Notes + u"\r\n\r\n" + historyInfoNotes)
                                   : WideTrim(followUp.Notes);
  activity.Notes = Cut(FlattenLineBreaks(notes), kNotesText);
  activity.LongNotes.lines() = Lines(notes);
  activity.Category = Cut(followUp.Category, kShortText);
  activity.Description = Cut(followUp.Regarding, kShortText);
  activity.CreateUser = activity.ModifyUser = userID;
  activity.CreateDate = activity.ModifyDate = writeTime;
  activity.Alarm = followUp.SetAlarm;
  activity.AlarmTime = followUp.Timeless && followUp.AlarmTime != 0
                           ? SetSecondsToFive(followUp.AlarmTime)
                           : followUp.AlarmTime;
  activity.StartDate = activity.OriginalDate =
      followUp.Timeless ? SetSecondsToFive(followUp.StartDate) : followUp.StartDate;
  activity.Duration = followUp.Duration;
  activity.Priority = followUp.Priority.empty() ? std::u16string(kNoPriority) : followUp.Priority;
  activity.Timeless = followUp.Timeless;
  activity.Type_ = FollowUpTypeToActivityType(followUp.Type);
  activity.UserID = WideToAnsi(followUp.UserID);
  for (int i = 0; i < list.Count(); ++i) {
    const TMailMergeStatus& entry = list.Item(i);
    if (entry.Status != stDelivered) continue;
    TActivityEntity& entity = activity.Entities.Add();
    entity.AccountID = entry.AccountID;
    entity.AccountCompany = entry.Account;
    entity.EntityID = entry.EntityID;
    entity.EntityName = PersonName(entry);
    entity.OpportunityID = entry.OpportunityID;
    entity.OpportunityName = entry.OpportunityName;
    entity.PhoneNumber = entry.WorkPhone;
  }
}

}  // namespace qdx::engine
