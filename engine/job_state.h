// TJobState: everything of one merge job, made fresh when an entry method starts a
// job, so that nothing of an earlier job (its rates, special fields, attachments,
// edits, files, errors) reaches the next one. It stays readable after the job until
// the next job starts: the host reads the job's results (status list, job folder,
// log file, merged file of a preview, the cancel) after the entry method returned.
// What outlives a job stays on the engine object. Engine apartment thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/email_info.h"
#include "engine/mail_merge_status.h"
#include "engine/queued_attachments.h"
#include "platform/com/late_bound.h"
#include "platform/win/files.h"
#include "shared/account_managers.h"
#include "shared/downloaded_attachments.h"
#include "shared/mail_merge_log.h"
#include "shared/opportunity_exchange_rates.h"
#include "typelibs/qdxdocw.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {

class TJobEditState;
class TSpecialFields;

// The entry method that started a job; many steps branch on it.
enum class MergeSource : BYTE {
  Merge = 0,
  MergeFromFile = 1,
  MergeFromPlugin = 2,
  MergePreview = 3
};

struct TJobState {
  TJobState() = default;
  TJobState(const TJobState&) = delete;
  TJobState& operator=(const TJobState&) = delete;

  MergeSource Source = MergeSource::Merge;
  // MergeFromPlugin's mode argument; the other sources derive it from the output.
  enginew::MergeMode Mode = enginew::mmLetter;
  // The caller's attachments of MergeFromPluginEx.
  ComPtr<IDispatch> PluginAttachments;
  ComPtr<docw::IQDXDocument> Document;
  std::unique_ptr<LateBound> Info;  // the document's MailMergeInformation
  bool Result = false;
  int Stage = 0;  // which guards of the job are open
  bool Canceled = false;
  // The code of the engine error that ended the job, 0 when none did.
  int EngineError = 0;
  // A preview's merged file ("ERR_ABORT" after a cancel).
  std::u16string MergedFileNameResult;

  // Taken from the document.
  std::u16string StartedForUserID;  // the document's user when it merges as another
  std::u16string DebugUserID;
  bool HTTPTransport = false;
  bool SalesProcessRun = false;
  bool PromptHistory = false;
  bool EditAfter = false;
  bool HistoryAllowed = true;
  bool ActivitiesAllowed = true;
  bool SalesProcessEmail = false;
  // The document's currency settings, the host's written into it first when it set them.
  bool MultiCurrency = false;
  std::u16string BaseCurrencySymbol;

  // Files and log.
  DATE Start = 0;
  std::u16string Folder;
  // Held from its making to the clean-up, so that a later job finds the folder of a
  // killed one (marked, no longer held) and removes it.
  std::unique_ptr<FolderInUse> FolderHold;
  std::u16string ID;
  std::u16string TemplateFile;
  std::u16string TemplateName;
  std::u16string TemplateFamily;
  std::u16string TemplateMainTable;  // a preview's main table, from its template
  std::u16string DataSourceFile;
  std::vector<std::u16string> TempFiles;  // deleted by the clean-up
  TMailMergeLog Log;
  std::u16string LogFileName;
  bool OpenedLog = false;
  // The job's folder in the attachment store, once the job made it (native transport;
  // engine/job/job_cleanup.h).
  std::shared_ptr<FolderHandle> StoreFolder;
  // The name of the job's folder in the store once the store gave it one: its own name
  // was taken when this is another (with a trailing '/').
  std::u16string StoreFolderName;

  // Recipients, delivery and the CRM records.
  TMailMergeStatusList StatusList;
  TEmailInfo EmailInfo;
  TQueuedAttachments QueuedAttachments;
  TDownloadedAttachments DownloadedAttachments;
  TAccountManagers AccountManagers;
  TOpportunityExchangeRates ExchangeRates;
  // What a phase keeps for the job in a type of its own is made by that phase on
  // first use; shared_ptr binds the deleter there, so this header needs only the
  // declaration. The special fields of the template (template/special_fields.h):
  std::shared_ptr<TSpecialFields> SpecialFields;
  // The edit rounds' list and answers between their events (host/edit_rounds.h):
  std::shared_ptr<TJobEditState> Edits;
  // The edit information as the last edit event left it (the host may have replaced
  // the list); null before the job's first edit.
  ComPtr<enginew::IEditInfos> EditInfos;
  std::u16string IssuesGroupName;
  // The CRM-row steps ran through (the activity, history and attachment rows).
  bool CRMRowsDone = false;
  std::u16string FaxOptionsMessage;  // the fax options' "Message" answer

  // Word.
  std::unique_ptr<LateBound> Word;
  std::unique_ptr<LateBound> WordDocument;
  std::vector<std::pair<std::u16string, Variant>> SavedWordOptions;
  int ContactsPerDocument = 100;
  bool CombinedOutput = false;
  std::vector<std::u16string> CombinedFiles;
  bool CopyError = false;
};

}  // namespace qdx::engine
