// TMailMergeEngine: the merge-engine COM object. So far its foundations: the error
// list and the handling of whatever ends a job, the merge-log entries, the debug
// trace, the host events with their parameter bags, progress reports and the
// cooperative cancel. Each engine object owns its own hidden progress-handler window,
// so two engines alive in one process never share or destroy each other's window.
// One apartment thread; only the long-progress thread runs elsewhere, and it touches
// nothing of the engine.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/com_support.h"
#include "engine/errors.h"
#include "engine/host_events.h"
#include "platform/win/window.h"
#include "shared/mail_merge_log.h"

namespace qdx {
class TGroupInfo;
class TTableEntities;
}  // namespace qdx

namespace qdx::engine {

class TLongProgressHelperThread;
class TEngineDataAccess;
class TMailMergeStatusList;

// How a progress step treats the long-progress thread: whether it is stopped before
// the step is shown, and whether one starts after it.
enum class BeforeStep { KeepLongProgress, StopLongProgress };
enum class AfterStep { NoLongProgress, StartLongProgress };
// Whether a cancel request asks the user first (never when merging silently).
enum class CancelPrompt { Confirm, NoPrompt };

// Window messages shared with the progress window of the user-interface library.
inline constexpr UINT kMsgCancelMerge = 0x8004;
inline constexpr UINT kMsgShowProgress = 0x8005;
inline constexpr UINT kMsgLongProgress = 0x8006;
inline constexpr char16_t kProgressFormClass[] = u"TFormProgress";
inline constexpr char16_t kProgressHandlerTitle[] = u"Mail Merge Progress Handler";
inline constexpr UINT kProgressSendTimeoutMs = 500;
inline constexpr int kDefaultLongProgressInterval = 3000;

class TMailMergeEngine final : public TEngineAutoObject<TMailMergeEngine, enginew::IMailMergeEngine,
                                                        true, IConnectionPointContainer> {
 public:
  TMailMergeEngine();
  ~TMailMergeEngine();
  static const com::DispatchMap<TMailMergeEngine>& dispatchMap();

  // IMailMergeEngine
  HRESULT STDMETHODCALLTYPE Cancel() override;
  HRESULT STDMETHODCALLTYPE get_Canceled(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_Errors(enginew::IErrors** value) override;
  HRESULT STDMETHODCALLTYPE get_MergeSilently(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_MergeSilently(VARIANT_BOOL value) override;

  // ---- jobs ----
  // A job starts with no cancel request, an empty error list and no engine error.
  void BeginJob();
  // The code of the engine error that ended the running job, 0 when none did.
  int JobEngineError() const { return m_jobEngineError; }
  void SetUserID(std::u16string userID) { m_userID = std::move(userID); }
  // The job's merge log; the job opens it and remembers its file name.
  TMailMergeLog& MergeLog() { return m_log; }
  void SetLogFileName(std::u16string fileName) { m_logFileName = std::move(fileName); }
  const std::u16string& LogFileName() const { return m_logFileName; }
  bool CleanUpFiles() const { return m_cleanUpFiles; }
  // The merged-file-name result of a preview ("ERR_ABORT" after a cancel).
  const std::u16string& MergedFileNameResult() const { return m_mergedFileNameResult; }

  // ---- errors ----
  // Call from the catch block of a job entry point with the exception in flight.
  HRESULT HandleFatalError(std::exception_ptr error);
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
  HWND ProgressHandlerWindow() const;
  bool IsCanceled() const { return m_canceled; }
  void HandleProgress(std::u16string_view text, int position, int interval, BeforeStep before,
                      AfterStep after);
  void BeginProgressStep(std::u16string_view text, int position, int interval);
  void EndProgressStep(std::u16string_view text);
  void ShowProgressTexts(std::u16string_view message1, std::u16string_view message2,
                         std::u16string_view message3);
  void HideProgress();
  void ShowProgressForm();
  void RequestCancel(CancelPrompt prompt);
  [[noreturn]] void CancelMerge();
  void CheckCanceled();
  void SetShowProgress(bool value) { m_showProgress = value; }
  void SetEnableCancel(bool value) { m_enableCancel = value; }
  void SetProgressPosition(int value) { m_progressPosition = value; }
  void SetProgressTotalPosition(int value) { m_progressTotalPosition = value; }
  void SetProgressMax(int value) { m_progressMax = value; }
  void StartLongProgress(int interval);
  void StopLongProgress();
  bool LongProgressRunning() const { return m_longProgress != nullptr; }
  int LongProgressInterval() const { return m_longProgressInterval; }
  // From the recipients' merged files: fileSize is the size of the first existing
  // merged file (negative: none), delivered the count of delivered recipients.
  void CalcLongProgressInterval(long long fileSize, long long delivered);

  // ---- engine data (made on first use, kept for the object's life) ----
  // The data components of a job; its group parameters are the group's.
  TEngineDataAccess& DataAccess();
  // The recipients of the current job; each fill starts it empty.
  TMailMergeStatusList& StatusList();
  TGroupInfo& GroupInfo();
  TTableEntities& TableEntities();

 protected:
  std::u16string errorSource() const override { return u"QDXMMEngineW.MailMergeEngine"; }

 private:
  LRESULT ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void FireShowProgress(std::u16string_view message1, std::u16string_view message2,
                        std::u16string_view message3, int position);
  void OutputDebug(std::u16string_view line);
  void WriteFatalLogEntry(std::exception_ptr error);

  ComPtr<TErrors> m_errors;
  bool m_debugMode = false;
  bool m_cleanUpFiles = true;
  bool m_mergeSilently = false;
  std::u16string m_userID;
  std::u16string m_httpErrorText;
  std::u16string m_mergedFileNameResult;
  int m_jobEngineError = 0;
  TMailMergeLog m_log;
  std::u16string m_logFileName;

  bool m_canceled = false;
  bool m_enableCancel = true;
  bool m_showProgress = false;
  int m_progressPosition = 0;
  int m_progressTotalPosition = 0;
  int m_progressMax = 100;
  int m_longProgressInterval = kDefaultLongProgressInterval;
  std::unique_ptr<TLongProgressHelperThread> m_longProgress;
  std::unique_ptr<MessageWindow> m_progressWindow;

  std::unique_ptr<TGroupInfo> m_groupInfo;
  std::unique_ptr<TEngineDataAccess> m_dataAccess;
  std::unique_ptr<TMailMergeStatusList> m_statusList;
  std::unique_ptr<TTableEntities> m_tableEntities;
};

}  // namespace qdx::engine
