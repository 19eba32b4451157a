// TMailMergeEngine: the merge-engine COM object. The host sets its connection and
// user properties and runs jobs through the entry methods; a job goes from the job
// checks through Word's mail merge to delivery and clean-up. Also here: the error
// list and the handling of whatever ends a job, the merge-log entries, the debug
// trace and the host events with their parameter bags. Each engine object owns its
// progress and cancel (TJobProgress) with its own hidden progress-handler window, so
// two engines alive in one process never share or destroy each other's window.
// The job's phases see the object only as their job context (TJobContext).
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
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "engine/job_data.h"
#include "engine/job_state.h"
#include "engine/progress.h"
#include "engine/registry_switches.h"
#include "platform/com/late_bound.h"
#include "platform/win/window.h"
#include "shared/cookies.h"
#include "typelibs/qdxdocw.h"

namespace qdx::engine {

class TFaxDelivery;
class TWordWatchDogThread;

class TMailMergeEngine final : public TEngineAutoObject<TMailMergeEngine, enginew::IMailMergeEngine,
                                                        true, IConnectionPointContainer>,
                               public TJobContext {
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
  // A new job's state, fresh: no cancel request, no engine error, nothing of the
  // last job. Each entry method calls it right before the job; the error list keeps
  // the errors of earlier jobs until the host clears it.
  void BeginJob();
  // One job on the document (a variant holding its dispatch interface), in the
  // state BeginJob made; the job's answer. Never throws.
  bool Internal_Merge(const Variant& document, MergeSource source);
  // The steps that reach the CRM database; the job fails without them.
  void SetJobData(std::unique_ptr<IJobData> data) { m_jobData = std::move(data); }
  // HKCU "Software\Quendrel\MailMerge" value "DebugMode" as a DWORD; false otherwise.
  static bool ReadDebugMode();

  // ---- TJobContext: what the job's phases see of the engine ----
  TJobState& Job() override { return *m_job; }
  const TJobState& Job() const override { return *m_job; }
  bool WordCleanedUp() const override { return m_wordCleanedUp; }
  void SetWordCleanedUp() override { m_wordCleanedUp = true; }
  bool QuitWord() const override { return m_quitWord; }
  bool CleanUpFiles() const override { return m_cleanUpFiles; }
  void LogError(std::u16string_view message, std::u16string_view where,
                enginew::ErrorType type) override;
  void LogCRMRowsError(std::u16string_view message, std::u16string_view where) override;
  // Whether the job writes CRM rows of its own (history, attachment or follow-up rows).
  bool AsksForCRMRows() const;
  HRESULT HandleFatalError(std::exception_ptr error) override;
  void FailRecipientsNotDone(std::exception_ptr error) override;
  void HandleHTTPError(std::exception_ptr error, std::u16string_view url) override;
  void HandleHTTPStatusError(int statusCode, std::u16string_view statusText,
                             std::u16string_view url) override;
  void ClearHTTPError() override { m_httpErrorText.clear(); }
  const std::u16string& HTTPErrorText() const override { return m_httpErrorText; }
  void CheckHTTPError() override;
  TJobProgress& Progress() override { return m_progress; }
  const TJobProgress& Progress() const override { return m_progress; }
  bool DebugMode() const override { return m_debugMode; }
  void DebugMessage(std::u16string_view message, std::u16string_view where = {}) override;
  void TraceEnter(std::u16string_view name) override;
  void TraceExit(std::u16string_view name) override;
  void TraceSecretSet(std::u16string_view name) override;
  IJobData* JobData() const override { return m_jobData.get(); }
  TFaxDelivery* Fax() const override { return m_fax.get(); }
  void FireEvent(DISPID id, std::vector<Variant> args = {}) override;
  EventAnswers Exchange(DISPID id, std::vector<Variant> positional,
                        std::vector<NamedValue> values) override;
  WORD HostSetMask() const override { return m_hostSet; }
  const std::u16string& ConnectionStringValue() const override { return m_connectionString; }
  enginew::EmailSystem EmailSystemValue() const override { return m_emailSystem; }
  const std::u16string& UserIDValue() const override { return m_userID; }
  void SetUserID(std::u16string userID) override { m_userID = std::move(userID); }
  const std::u16string& SiteCodeValue() const override { return m_siteCode; }
  const std::u16string& BaseKeyCodeValue() const override { return m_baseKeyCode; }
  bool RemoteValue() const override { return m_remote; }
  bool MergeSilentlyValue() const override { return m_mergeSilently; }
  enginew::TransportType TransportTypeValue() const override { return m_transportType; }
  const TCookies& Cookies() const override { return m_cookies; }
  const std::u16string& AttachmentPathValue() const override { return m_attachmentPath; }
  const std::u16string& LibraryPathValue() const override { return m_libraryPath; }
  const std::u16string& TicketID() const override { return m_ticketID; }
  bool AddressLabelsEnabledValue() const override { return m_addressLabelsEnabled; }
  const std::u16string& AddressSelector() const override { return m_addressSelector; }
  int AddressTypeValue() const override { return m_addressType; }
  void SetAddressChoice(int addressType, std::u16string selector) override {
    m_addressType = addressType;
    m_addressSelector = std::move(selector);
  }

 protected:
  std::u16string errorSource() const override { return u"QDXMMEngineW.MailMergeEngine"; }

 private:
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
