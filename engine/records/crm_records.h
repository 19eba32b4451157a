// The CRM rows a merge job leaves behind for its delivered recipients: one HISTORY
// and one ATTACHMENT row each, written either on a connection of their own (native
// transport, the rows in batches of one transaction each) or through the server page
// (HTTP transport, one batch), plus the values of the follow-up activity. The
// writers read only the values handed to them. One apartment thread, the engine's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/mail_merge_status.h"
#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx {
class TActivity;
}

namespace qdx::engine {

class TEngineDataAccess;

// The same day, hour and minute with seconds 5 and no milliseconds.
DATE SetSecondsToFive(DATE value);
int OutputTypeToHistoryType(int outputTo);
int FollowUpTypeToActivityType(int followUpType);
// The text as a value, or Null when it is empty.
Variant TextOrNull(const std::u16string& text);
Variant TextOrNull(const std::string& text);
// "Last, First", or the last name alone without a first name.
std::u16string PersonName(const TMailMergeStatus& entry);
// The file's path relative to the attachment folder, as an ATTACHMENT row names it;
// a file outside the folder climbs out of it with "../" parts.
std::u16string GetRelativeAttachmentFileName(const std::u16string& attachmentPath,
                                             const std::u16string& fileName);
// Every CR LF becomes one blank, then the text is trimmed.
std::u16string FlattenLineBreaks(const std::u16string& text);
// The NOTES column of a history row: line breaks replaced before the cut, so that
// a cut never splits a CR LF pair.
std::u16string HistoryNotesColumn(const std::u16string& notes);

// What the row writers need of the job.
struct TCRMRecordsJob {
  bool ContactMerge = true;  // else a lead merge
  int OutputTo = 0;
  bool DoAttachments = false;
  std::u16string HistoryInfoCategory;
  std::u16string HistoryInfoResult;
  std::u16string TemplatePluginName;
  std::u16string UserID;
  std::u16string UserName;
  std::u16string TicketID;
  std::u16string AttachmentPath;
  DATE WriteTime = 0;  // taken once per step
  bool Http = false;
  std::u16string ConnectionString;  // native transport
  int RowsPerBatch = 500;           // native rows per transaction
};

// The values of one row, in the order of its INSERT's columns.
std::vector<Variant> HistoryRowValues(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                                      const std::u16string& notes);
std::vector<Variant> AttachmentRowValues(const TCRMRecordsJob& job, const TMailMergeStatus& entry);

// The notes of a history row for an entry (its position in the list).
using NotesOfEntry = std::function<std::u16string(int)>;

// One row per delivered entry whose row is not written yet, in list order. HTTP
// needs data; native opens its own connection with job.ConnectionString.
void WriteHistoryRows(const TCRMRecordsJob& job, const TMailMergeStatusList& list,
                      const NotesOfEntry& notes, TEngineDataAccess* data);

// A message's row is bound to its send, so that a job cut short at any moment
// leaves a row for every message that may have gone out: before the send the row
// is written pending (COMPLETEDDATE and COMPLETEDUSER Null, no notes, not marked
// attached until its attachment row is written); after it
// the row is completed with its notes when the message went out, or removed when
// it failed. A pending row left behind names a message whose fate is unknown.
void WritePendingHistoryRow(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                            TEngineDataAccess* data);
void CompleteHistoryRow(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                        const std::u16string& notes, TEngineDataAccess* data);
void RemoveHistoryRow(const TCRMRecordsJob& job, const TMailMergeStatus& entry,
                      TEngineDataAccess* data);
// An entry (its position in the list) whose ATTACHMENT row the database refused, and
// why (the database's message).
using RefusedAttachmentRow = std::function<void(int entry, const std::u16string& reason)>;

// One attachment row per delivered entry whose letter the store holds, in list order,
// each in one transaction with the entry's history row: with historyNotes the row is
// written here, and a row written with its message's send is marked attached here. An
// entry the store could not take (TransferFailed) gets no attachment row, and its
// history row is not marked attached. A recipient's rows are
// written together or not at all: over HTTP all go in one request (see
// TEngineDataAccess::InsertData), natively in batches of whole entries. Where refused
// is given, attachment rows the database refuses do not fail the job: the entry's
// history row is written (or kept) without the attachment mark, as for a letter the
// store refused, and refused is told. Natively each row is refused on its own; over
// HTTP a refused request goes again in smaller parts until each refused row is alone
// in its own, so that it too fails its own entry only.
void WriteAttachmentRows(const TCRMRecordsJob& job, const TMailMergeStatusList& list,
                         TEngineDataAccess* data, const NotesOfEntry& historyNotes = {},
                         const RefusedAttachmentRow& refused = {});

// What an e-mail history row's notes are made of.
struct TEmailNotesInput {
  std::u16string HistoryInfoNotes;
  std::u16string From;  // already chosen (the edit info's, EmailFrom or the default)
  std::u16string Subject;
  std::u16string CC;
  int EmailFormat = 0;                          // formatHTML 0, formatPlainText 1
  std::vector<std::u16string> AttachmentFiles;  // full names; only the file part is listed
};
std::u16string EmailHistoryNotes(const TEmailNotesInput& input, const TMailMergeStatus& entry);

// The follow-up values of the merge document.
struct TFollowUp {
  DATE AlarmTime = 0;
  bool CarryOverNotes = false;
  std::u16string Category;
  int Duration = 0;
  std::u16string Notes;
  std::u16string Priority;
  std::u16string Regarding;
  bool SetAlarm = false;
  DATE StartDate = 0;
  bool Timeless = false;
  int Type = 0;
  std::u16string UserID;
};
// Fills the activity for the delivered entries (one entity each).
void FillFollowUpActivity(TActivity& activity, const TFollowUp& followUp,
                          const std::u16string& historyInfoNotes, const std::u16string& userID,
                          DATE writeTime, const TMailMergeStatusList& list);

}  // namespace qdx::engine
