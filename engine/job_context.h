// TJobContext: what a job's phases see of the engine that runs them: the job's
// state, its log and error list, progress and cancel, the debug trace, the CRM data
// steps and the exchange with the host, and the host's settings the job runs with.
// The engine object provides it; the phases take it instead of the COM object, so
// that none of them depends on the object's interface or on each other through it.
// Most accessors below read the job's state; the virtual ones reach what lives as
// long as the engine object. The engine's apartment thread.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job_data.h"
#include "engine/job_state.h"
#include "engine/progress.h"
#include "platform/com/late_bound.h"
#include "shared/host_request.h"
#include "typelibs/qdxdocw.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx {
class TCookies;
}

namespace qdx::engine {

class TFaxDelivery;
class TEngineDataAccess;

// Which engine properties the host has set: their values win over the document's.
enum HostSetBit : WORD {
  hsAttachmentPath = 0x0001,
  hsBaseCurrencySymbol = 0x0002,
  hsBaseKeyCode = 0x0004,
  hsConnectionString = 0x0008,
  hsEmailSystem = 0x0010,
  hsLibraryPath = 0x0020,
  hsMAPIProfileName = 0x0040,
  hsMergeSilently = 0x0080,
  hsMultiCurrency = 0x0100,
  hsRemote = 0x0200,
  hsSiteCode = 0x0400,
  hsTransportType = 0x0800,
  hsUserID = 0x1000,
};

class TJobContext : public IProgressOwner {
 public:
  TJobContext(const TJobContext&) = delete;
  TJobContext& operator=(const TJobContext&) = delete;

  // ---- the job ----
  // The running job's state, or the last job's until the next starts.
  virtual TJobState& Job() = 0;
  virtual const TJobState& Job() const = 0;
  MergeSource MergeSourceValue() const { return Job().Source; }
  // Whether the job talks to the CRM through the server page (else natively).
  bool HTTPTransport() const { return Job().HTTPTransport; }
  // The job's merge document and its MailMergeInformation, read and written by name.
  docw::IQDXDocument* MergeDocument() const { return Job().Document.get(); }
  const LateBound& Info() const;
  // The job's output (docw::otPrinter, otEmail, ...), from its merge document.
  int OutputTo() const;
  // Whether the document runs as a sales-process run, and whether such a run asks
  // the user anything (an edit, a follow-up, a history prompt).
  bool IsSalesProcessRun() const;
  bool SalesProcessNeedsPrompt() const;
  // What the sales-process rules left of the job's CRM rows.
  bool HistoryAllowed() const { return Job().HistoryAllowed; }
  bool ActivitiesAllowed() const { return Job().ActivitiesAllowed; }
  const std::u16string& BaseCurrencySymbolValue() const { return Job().BaseCurrencySymbol; }
  bool MultiCurrencyValue() const { return Job().MultiCurrency; }
  const std::u16string& JobFolder() const { return Job().Folder; }
  const std::u16string& JobID() const { return Job().ID; }
  const std::u16string& TemplateFileName() const { return Job().TemplateFile; }
  const std::u16string& TemplateMainTable() const { return Job().TemplateMainTable; }
  TMailMergeStatusList& StatusList() { return Job().StatusList; }
  // The files of this job that clean-up deletes.
  void AddTempFile(std::u16string fileName) { Job().TempFiles.push_back(std::move(fileName)); }
  // The code of the engine error that ended the running job, 0 when none did.
  int JobEngineError() const { return Job().EngineError; }
  // The merged-file-name result of a preview ("ERR_ABORT" after a cancel).
  const std::u16string& MergedFileNameResult() const { return Job().MergedFileNameResult; }
  // The job's e-mail header settings, its queued and downloaded attachments.
  TEmailInfo& EmailInfo() { return Job().EmailInfo; }
  TQueuedAttachments& QueuedAttachments() { return Job().QueuedAttachments; }
  TDownloadedAttachments& DownloadedAttachments() { return Job().DownloadedAttachments; }
  // The account managers of the job's accounts, loaded once per job.
  TAccountManagers& AccountManagers() { return Job().AccountManagers; }
  // The exchange rates of the job's opportunities (multi-currency jobs only).
  TOpportunityExchangeRates& OpportunityExchangeRates() { return Job().ExchangeRates; }
  // The job's edit information as the last edit event left it (the host may have
  // replaced the list); null before the job's first edit.
  enginew::IEditInfos* EditInfos() const { return Job().EditInfos.get(); }
  // A recipient's edit information in that list, looked up by entity id.
  std::optional<LateBound> FindEditInfo(const std::string& entityID) const;

  // ---- Word ----
  bool HasWord() const { return Job().Word != nullptr; }
  // The job's Word application; only while HasWord().
  const LateBound& WordApplication() const { return *Job().Word; }
  // Whether Word's merge combined the recipients into block documents (the last
  // block takes the rest), those documents, and the recipients of each block.
  bool CombinedOutput() const { return Job().CombinedOutput; }
  const std::vector<std::u16string>& CombinedFiles() const { return Job().CombinedFiles; }
  int ContactsPerDocument() const { return Job().ContactsPerDocument; }
  // Word is quit at most once in the life of the engine object.
  virtual bool WordCleanedUp() const = 0;
  virtual void SetWordCleanedUp() = 0;
  virtual bool QuitWord() const = 0;

  // ---- log and errors ----
  // The job's merge log; the job opens it and remembers its file name.
  TMailMergeLog& MergeLog() { return Job().Log; }
  void SetLogFileName(std::u16string fileName) { Job().LogFileName = std::move(fileName); }
  const std::u16string& LogFileName() const { return Job().LogFileName; }
  // Whether the job's files are deleted at its end (kept for debugging otherwise).
  virtual bool CleanUpFiles() const = 0;
  // Adds to the engine's error list, which outlives the job.
  virtual void LogError(std::u16string_view message, std::u16string_view where,
                        enginew::ErrorType type) = 0;
  // The same for CRM rows the job could not write after its recipients were reached:
  // the error's source (enginew::kCRMRowsErrorSource) tells a host it from a delivery
  // that failed, which a rerun would mend.
  virtual void LogCRMRowsError(std::u16string_view message, std::u16string_view where) = 0;
  // Call from the catch block of a job entry point with the exception in flight.
  virtual HRESULT HandleFatalError(std::exception_ptr error) = 0;
  // After delivery started, a job that fails, whatever the error, fails every
  // recipient not yet done, with the error as the reason, and says who was delivered.
  virtual void FailRecipientsNotDone(std::exception_ptr error) = 0;
  // Stores the text of a failed HTTP transfer (URL: the request's address).
  virtual void HandleHTTPError(std::exception_ptr error, std::u16string_view url) = 0;
  // Stores the text for an HTTP status outside 200 to 299.
  virtual void HandleHTTPStatusError(int statusCode, std::u16string_view statusText,
                                     std::u16string_view url) = 0;
  virtual void ClearHTTPError() = 0;
  virtual const std::u16string& HTTPErrorText() const = 0;
  // Raises 513 with the stored text when a transfer failed.
  virtual void CheckHTTPError() = 0;

  // ---- progress and cancellation ----
  virtual TJobProgress& Progress() = 0;
  virtual const TJobProgress& Progress() const = 0;

  // ---- debug trace (only in debug mode) ----
  virtual bool DebugMode() const = 0;
  // Where debug listings of the job go (debug mode only).
  std::u16string DebugFolder() const;
  virtual void DebugMessage(std::u16string_view message, std::u16string_view where = {}) = 0;
  virtual void TraceEnter(std::u16string_view name) = 0;
  virtual void TraceExit(std::u16string_view name) = 0;
  // That a setting was made, never its value: for secrets such as the connection string.
  virtual void TraceSecretSet(std::u16string_view name) = 0;

  // ---- the CRM data ----
  // The steps that reach the CRM database; null when the engine has none.
  virtual IJobData* JobData() const = 0;
  // The job's access to the CRM database; raises when its data steps have none.
  TEngineDataAccess& DataAccess();
  // The fax delivery of the last fax job; null before the first.
  virtual TFaxDelivery* Fax() const = 0;

  // ---- the host ----
  // Calls the event on every connected sink; a sink's failure raises ComError.
  void FireEvent(DISPID id, std::vector<Variant> args = {}) override = 0;
  // One exchange with a parameter bag (see host_events.h).
  virtual EventAnswers Exchange(DISPID id, std::vector<Variant> positional,
                                std::vector<NamedValue> values) = 0;
  // The host's values (or the document's where the host set none) and the mask of
  // those the host set.
  virtual WORD HostSetMask() const = 0;
  virtual const std::u16string& ConnectionStringValue() const = 0;
  virtual enginew::EmailSystem EmailSystemValue() const = 0;
  virtual const std::u16string& UserIDValue() const = 0;
  virtual void SetUserID(std::u16string userID) = 0;
  virtual const std::u16string& SiteCodeValue() const = 0;
  virtual const std::u16string& BaseKeyCodeValue() const = 0;
  virtual bool RemoteValue() const = 0;
  bool MergeSilentlyValue() const override = 0;
  virtual enginew::TransportType TransportTypeValue() const = 0;
  virtual const TCookies& Cookies() const = 0;
  virtual const std::u16string& AttachmentPathValue() const = 0;
  virtual const std::u16string& LibraryPathValue() const = 0;
  virtual const std::u16string& TicketID() const = 0;
  virtual bool AddressLabelsEnabledValue() const = 0;
  // The host's choice among a contact's addresses (the address prompt's answer).
  virtual const std::u16string& AddressSelector() const = 0;
  virtual int AddressTypeValue() const = 0;
  virtual void SetAddressChoice(int addressType, std::u16string selector) = 0;

 protected:
  TJobContext() = default;
  // Never deleted through the context: the engine object owns itself.
  ~TJobContext() = default;

 private:
  // The cancel flag that the progress sets and reads is the running job's; the phases
  // go through Progress().
  bool& JobCanceled() override { return Job().Canceled; }
};

// Raises the internal error of a job step the engine was built without.
[[noreturn]] void RaiseNotAvailable(std::u16string_view what);

}  // namespace qdx::engine
