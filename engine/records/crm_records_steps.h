// TCRMRecordsSteps: the job steps that leave the merge's trace in the CRM database:
// the recipients' regarding texts, the follow-up activity, the history and
// attachment rows of the delivered recipients, and a later change of the regarding
// text. It reads the job through the engine and keeps nothing of its own, so a step
// makes one when it runs. The engine's apartment thread.
#pragma once

#include <string>

#include "engine/records/crm_records.h"

namespace qdx::engine {

class TJobContext;

class TCRMRecordsSteps {
 public:
  explicit TCRMRecordsSteps(TJobContext& engine) : m_engine(engine) {}

  // Each recipient's regarding text: the document's, the subject of its output, or
  // after an edit of the merged documents the subject the recipient's edit gave it.
  void SetRecipientRegarding();
  // The follow-up activity of the delivered recipients, when the document asks.
  void CreateActivities();
  // One history row per delivered recipient, when the document asks; with attachment
  // rows it is written with its recipient's, by CreateAttachmentRecords.
  void CreateHistoryRecords();
  // Around the send of an entry's message (its position in the list): its history
  // row is written pending before, and completed or removed after, by whether the
  // entry was delivered; nothing when the document asks for no history.
  void BeforeSend(int entry);
  void AfterSend(int entry);
  // The notes of an e-mail history row for an entry (its position in the list).
  std::u16string GetEmailHistoryNotes(int entry);
  // One attachment row per delivered recipient, when the document asks, each in one
  // transaction with the recipient's history row.
  void CreateAttachmentRecords();
  // The description of the job's attachment row after the host changed the
  // regarding text.
  void UpdateRegarding(const std::u16string& regarding);

 private:
  TCRMRecordsJob RecordsJob();
  // The job's rules for history rows, delivered entries aside.
  bool WritesHistory();
  // The notes of each entry's history row.
  NotesOfEntry HistoryNotes();
  // Takes the entry's letter out of the job's folder of the store (native transport);
  // one that cannot be is added to notRemoved ("FILE (reason)", comma-separated).
  void RemoveStoredLetter(int entry, std::u16string& notRemoved);

  TJobContext& m_engine;
};

}  // namespace qdx::engine
