// TMailMergeEngine: the merge-engine COM object. The host sets its connection and
// user properties and runs jobs through the entry methods; a job goes from the job
// checks through Word's mail merge to delivery and clean-up. Also here: the error
// list and the handling of whatever ends a job, the merge-log entries, the debug
// trace and the host events with their parameter bags. Each engine object owns its
// progress and cancel (TJobProgress) with its own hidden progress-handler window, so
// two engines alive in one process never share or destroy each other's window.
// One apartment thread; only the long-progress and Word watchdog threads run
// elsewhere, and they touch nothing of the engine's job.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/com_support.h"
#include "engine/errors.h"
#include "engine/host/host_events.h"
#include "engine/job/job_state.h"
#include "engine/job/progress.h"
#include "engine/job_data.h"
#include "platform/com/late_bound.h"
#include "platform/win/window.h"
#include "shared/cookies.h"
#include "typelibs/qdxdocw.h"

namespace qdx::engine {

class TFaxDelivery;
class TSpecialFields;
class TEngineDataAccess;
class TWordWatchDogThread;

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

// HKCU "Software\Quendrel\MailMerge": the engine's switches. A value of another
// type than the one asked for reads as the default.
bool RegistryValueExists(std::u16string_view name);
bool ReadRegistryBool(std::u16string_view name, bool fallback);
int ReadRegistryInteger(std::u16string_view name, int fallback);
std::u16string ReadRegistryString(std::u16string_view name);

class TMailMergeEngine final : public TEngineAutoObject<TMailMergeEngine, enginew::IMailMergeEngine,
                                                        true, IConnectionPointContainer> {
 public:
  TMailMergeEngine();
  ~TMailMergeEngine();
  static const com::DispatchMap<TMailMergeEngine>& dispatchMap();

  // IMailMergeEngine
  HRESULT STDMETHODCALLTYPE Cancel() override;
  HRESULT STDMETHODCALLTYPE Merge(VARIANT* document, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE MergeFromFile(BSTR fileName, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE MergeFromPlugin(BSTR pluginID, enginew::MergeMode mode, BSTR entityID,
                                            BSTR opportunityID, BSTR ticketID,
                                            VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE MergePreview(BSTR templateFileName, BSTR entityID, VARIANT params,
                                         VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE get_AttachmentPath(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AttachmentPath(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_BaseKeyCode(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_BaseKeyCode(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Canceled(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_EmailSystem(enginew::EmailSystem* value) override;
  HRESULT STDMETHODCALLTYPE put_EmailSystem(enginew::EmailSystem value) override;
  HRESULT STDMETHODCALLTYPE get_Errors(enginew::IErrors** value) override;
  HRESULT STDMETHODCALLTYPE get_LibraryPath(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_LibraryPath(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_MAPIProfileName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_MAPIProfileName(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_MergeSilently(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_MergeSilently(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Remote(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Remote(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_SiteCode(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_SiteCode(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TransportType(enginew::TransportType* value) override;
  HRESULT STDMETHODCALLTYPE put_TransportType(enginew::TransportType value) override;
  HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_BaseCurrencySymbol(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_BaseCurrencySymbol(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_MultiCurrency(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_MultiCurrency(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE MergeFromPluginEx(BSTR pluginID, enginew::MergeMode mode, BSTR entityID,
                                              BSTR opportunityID, BSTR ticketID,
                                              IDispatch* attachments,
                                              VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE get_AddressLabelsEnabled(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_AddressLabelsEnabled(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE AddCookie(BSTR name, BSTR value) override;
  HRESULT STDMETHODCALLTYPE ClearCookies() override;
  HRESULT STDMETHODCALLTYPE get_MajorVersion(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_MinorVersion(LONG* value) override;

  // ---- jobs ----
  // The running job's state, or the last job's until the next starts.
  TJobState& Job() { return *m_job; }
  const TJobState& Job() const { return *m_job; }
  // A new job's state, fresh: no cancel request, no engine error, nothing of the
  // last job. Each entry method calls it right before the job; the error list keeps
  // the errors of earlier jobs until the host clears it.
  void BeginJob();
  // One job on the document (a variant holding its dispatch interface), in the
  // state BeginJob made; the job's answer. Never throws.
  bool Internal_Merge(const Variant& document, MergeSource source);
  // The steps that reach the CRM database; the job fails without them.
  void SetJobData(std::unique_ptr<IJobData> data) { m_jobData = std::move(data); }
  WORD HostSetMask() const { return m_hostSet; }
  // The job's values (the host's, or the document's where the host set none).
  const std::u16string& ConnectionStringValue() const { return m_connectionString; }
  enginew::EmailSystem EmailSystemValue() const { return m_emailSystem; }
  const std::u16string& UserIDValue() const { return m_userID; }
  const std::u16string& SiteCodeValue() const { return m_siteCode; }
  const std::u16string& BaseKeyCodeValue() const { return m_baseKeyCode; }
  const std::u16string& BaseCurrencySymbolValue() const { return m_job->BaseCurrencySymbol; }
  bool RemoteValue() const { return m_remote; }
  bool MultiCurrencyValue() const { return m_job->MultiCurrency; }
  bool MergeSilentlyValue() const { return m_mergeSilently; }
  enginew::TransportType TransportTypeValue() const { return m_transportType; }
  const TCookies& Cookies() const { return m_cookies; }
  MergeSource MergeSourceValue() const { return m_job->Source; }
  const std::u16string& AttachmentPathValue() const { return m_attachmentPath; }
  // Whether the job talks to the CRM through the server page (else natively).
  bool HTTPTransport() const { return m_job->HTTPTransport; }
  // The job's output (docw::otPrinter, otEmail, ...), from its merge document.
  int OutputTo() const;
  // Where debug listings of the job go (debug mode only).
  std::u16string DebugFolder() const;
  const std::u16string& JobFolder() const { return m_job->Folder; }
  const std::u16string& JobID() const { return m_job->ID; }
  const std::u16string& TemplateFileName() const { return m_job->TemplateFile; }
  TMailMergeStatusList& StatusList() { return m_job->StatusList; }
  // The job's merge document: its MailMergeInformation, read and written by name.
  const LateBound& Info() const;
  // The files of this job that clean-up deletes.
  void AddTempFile(std::u16string fileName) { m_job->TempFiles.push_back(std::move(fileName)); }
  // The code of the engine error that ended the running job, 0 when none did.
  int JobEngineError() const { return m_job->EngineError; }
  void SetUserID(std::u16string userID) { m_userID = std::move(userID); }
  // The job's merge log; the job opens it and remembers its file name.
  TMailMergeLog& MergeLog() { return m_job->Log; }
  void SetLogFileName(std::u16string fileName) { m_job->LogFileName = std::move(fileName); }
  const std::u16string& LogFileName() const { return m_job->LogFileName; }
  // Whether the job's files are deleted at its end (kept for debugging otherwise).
  bool CleanUpFiles() const { return m_cleanUpFiles; }
  // The merged-file-name result of a preview ("ERR_ABORT" after a cancel).
  const std::u16string& MergedFileNameResult() const { return m_job->MergedFileNameResult; }

  // ---- errors ----
  // Call from the catch block of a job entry point with the exception in flight.
  HRESULT HandleFatalError(std::exception_ptr error);
  // After delivery started, a job whose transfer fails fails every recipient not yet
  // done, with the error as the reason, and says who was delivered.
  void FailRecipientsNotDone(std::exception_ptr error);
  void LogError(std::u16string_view message, std::u16string_view where, enginew::ErrorType type);
  // Stores the text of a failed HTTP transfer (URL: the request's address).
  void HandleHTTPError(std::exception_ptr error, std::u16string_view url);
  // Stores the text for an HTTP status outside 200 to 299.
  void HandleHTTPStatusError(int statusCode, std::u16string_view statusText,
                             std::u16string_view url);
  void ClearHTTPError() { m_httpErrorText.clear(); }
  const std::u16string& HTTPErrorText() const { return m_httpErrorText; }
  // Raises 513 with the stored text when a transfer failed.
  void CheckHTTPError();

  // ---- job checks (TJobChecks) ----
  // Whether the document runs as a sales-process run.
  bool IsSalesProcessRun() const;
  // What the sales-process rules left of the job's CRM rows.
  bool HistoryAllowed() const { return m_job->HistoryAllowed; }
  bool ActivitiesAllowed() const { return m_job->ActivitiesAllowed; }

  // ---- Word (TJobWord) ----
  bool HasWord() const { return m_job->Word != nullptr; }
  // Whether Word's merge combined the recipients into block documents (the last
  // block takes the rest), those documents, and the recipients of each block.
  bool CombinedOutput() const { return m_job->CombinedOutput; }
  const std::vector<std::u16string>& CombinedFiles() const { return m_job->CombinedFiles; }
  int ContactsPerDocument() const { return m_job->ContactsPerDocument; }
  // The job's Word application; only while HasWord().
  const LateBound& WordApplication() const { return *m_job->Word; }

  // ---- e-mail jobs (TEmailDelivery) ----
  TQueuedAttachments& QueuedAttachments() { return m_job->QueuedAttachments; }

  // ---- addresses and address labels ----
  // The host's choice among a contact's addresses (the address prompt's answer).
  const std::u16string& AddressSelector() const { return m_addressSelector; }
  int AddressTypeValue() const { return m_addressType; }
  void SetAddressChoice(int addressType, std::u16string selector) {
    m_addressType = addressType;
    m_addressSelector = std::move(selector);
  }
  bool AddressLabelsEnabledValue() const { return m_addressLabelsEnabled; }
  const std::u16string& TemplateMainTable() const { return m_job->TemplateMainTable; }

  // ---- end of job (TJobCleanup) ----
  // Word is quit at most once in the life of the engine object.
  bool WordCleanedUp() const { return m_wordCleanedUp; }
  void SetWordCleanedUp() { m_wordCleanedUp = true; }
  bool QuitWord() const { return m_quitWord; }

  // ---- debug trace (only in debug mode) ----
  bool DebugMode() const { return m_debugMode; }
  void DebugMessage(std::u16string_view message, std::u16string_view where = {});
  void TraceEnter(std::u16string_view name);
  void TraceExit(std::u16string_view name);
  // That a setting was made, never its value: for secrets such as the connection string.
  void TraceSecretSet(std::u16string_view name);
  // HKCU "Software\Quendrel\MailMerge" value "DebugMode" as a DWORD; false otherwise.
  static bool ReadDebugMode();

  // ---- host events ----
  // Calls the event on every connected sink; a sink's failure raises ComError.
  void FireEvent(DISPID id, std::vector<Variant> args = {});
  // One exchange with a parameter bag (see host_events.h).
  EventAnswers Exchange(DISPID id, std::vector<Variant> positional, std::vector<NamedValue> values);

  // ---- progress and cancellation ----
  TJobProgress& Progress() { return m_progress; }
  const TJobProgress& Progress() const { return m_progress; }
  // The job's e-mail header settings and the attachment files it downloaded.
  TEmailInfo& EmailInfo() { return m_job->EmailInfo; }
  TDownloadedAttachments& DownloadedAttachments() { return m_job->DownloadedAttachments; }
  // The account managers of the job's accounts, loaded once per job.
  TAccountManagers& AccountManagers() { return m_job->AccountManagers; }
  // The exchange rates of the job's opportunities (multi-currency jobs only).
  TOpportunityExchangeRates& OpportunityExchangeRates() { return m_job->ExchangeRates; }
  // The special merge fields of the job's template and their filling.
  TSpecialFields& SpecialFields();
  IJobData* JobData() const { return m_jobData.get(); }
  // The fax delivery of the last fax job; null before the first.
  TFaxDelivery* Fax() const { return m_fax.get(); }
  // The job's access to the CRM database; raises when its data steps have none.
  TEngineDataAccess& DataAccess();
  docw::IQDXDocument* MergeDocument() const { return m_job->Document.get(); }
  const std::u16string& TicketID() const { return m_ticketID; }
  const std::u16string& LibraryPathValue() const { return m_libraryPath; }
  // The job's edit information as the last edit event left it (the host may have
  // replaced the list); null before the job's first edit.
  enginew::IEditInfos* EditInfos() const { return m_job->Edits.Current.get(); }

 protected:
  std::u16string errorSource() const override { return u"QDXMMEngineW.MailMergeEngine"; }

 private:
  friend class TEditRounds;
  void OutputDebug(std::u16string_view line);
  void WriteFatalLogEntry(std::exception_ptr error);
  // The host's value stored with its mask bit and the setter's debug line.
  HRESULT SetText(std::u16string& field, BSTR value, WORD bit, std::u16string_view name);
  HRESULT SetFlag(bool& field, VARIANT_BOOL value, WORD bit, std::u16string_view name);
  HRESULT RunEntry(VARIANT_BOOL* result, const std::function<bool()>& entry);
  // MergeFromPlugin, with the caller's attachments of MergeFromPluginEx or none.
  HRESULT RunPluginEntry(BSTR pluginID, enginew::MergeMode mode, BSTR entityID, BSTR opportunityID,
                         BSTR ticketID, IDispatch* attachments, VARIANT_BOOL* result);
  Variant NewMergeDocument();
  void SetOverRiddenProperties();
  void ApplyMergeAsUserID();
  void TakeJobValuesFromDocument();
  void OpenJobFolderAndLog();
  void RunJobSteps(const Variant& document, MergeSource source);
  void GetTemplateFromDatabase(const std::u16string& pluginID);
  [[noreturn]] void RaiseNotAvailable(std::u16string_view what);

  ComPtr<TErrors> m_errors;
  bool m_debugMode = false;
  bool m_cleanUpFiles = true;
  bool m_mergeSilently = false;

  // Values set by the host (or taken from the job's document) and the mask of
  // those the host set.
  WORD m_hostSet = 0;
  std::u16string m_attachmentPath;
  std::u16string m_baseCurrencySymbol;
  std::u16string m_baseKeyCode;
  std::u16string m_connectionString;  // clear text
  enginew::EmailSystem m_emailSystem = enginew::emailNone;
  std::u16string m_libraryPath;
  std::u16string m_mapiProfileName;
  bool m_multiCurrency = false;
  bool m_remote = false;
  std::u16string m_siteCode;
  enginew::TransportType m_transportType = enginew::transUndefined;
  bool m_addressLabelsEnabled = true;
  // The host's address choice lives as long as the object: only the address prompt
  // changes it.
  std::u16string m_addressSelector = u"@PRIMARY";
  int m_addressType = 0;
  TCookies m_cookies;
  std::u16string m_initializeError;

  // The steps that reach the CRM database: the host's (or the tests') choice, kept
  // for every job.
  std::unique_ptr<IJobData> m_jobData;
  // The running job, or the last one until the next starts. Never null.
  std::unique_ptr<TJobState> m_job;
  // Its provider's class id is reported by the completion events of later jobs
  // until another fax job chooses one: not the job's own.
  std::unique_ptr<TFaxDelivery> m_fax;
  // Written only by MergeFromPlugin; clean-up decisions of later jobs read it.
  LONG m_ownOutputType = docw::otPrinter;
  // MergeFromPlugin's ticket, read by the CRM records and prompts of every later job
  // until the next MergeFromPlugin names another.
  std::u16string m_ticketID;

  // Word: quit at most once per engine object, so these outlive the job.
  bool m_wordCleanedUp = false;
  bool m_quitWord = true;
  std::unique_ptr<TWordWatchDogThread> m_watchDog;
  std::u16string m_userID;
  // The text of the last failed HTTP transfer; each transfer clears it first.
  std::u16string m_httpErrorText;

  // Last, so that its thread and window go before the job state they read.
  TJobProgress m_progress{*this};
};

}  // namespace qdx::engine
