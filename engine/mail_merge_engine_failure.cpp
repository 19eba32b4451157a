// What ends a job and what is only logged: HandleFatalError, LogError and the text
// of a failed HTTP transfer.
#include <filesystem>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/file_date_time.h"
#include "engine/job/job_files.h"
#include "engine/mail_merge_engine.h"
#include "engine/template/job_word.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"
#include "platform/win/message_box.h"
#include "shared/browser_window.h"
#include "shared/data_binder.h"
#include "shared/path_mgr.h"
#include "shared/transfer.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

namespace fs = std::filesystem;

struct ErrorValues {
  std::u16string message;
  LONG errorCode = 0;
  LONG helpContext = 0;
  std::u16string source;
  std::u16string helpFile;
  bool isEngineError = false;
};

ErrorValues Collect(std::exception_ptr error) {
  ErrorValues values;
  try {
    std::rethrow_exception(error);
  } catch (const EOleException& e) {
    values = {e.Description(), e.ErrorCode(), e.HelpContext(), e.Source(), e.HelpFile(), false};
  } catch (const EEngineError& e) {
    values = {AnsiToWide(e.message()), e.ErrorCode(), 0, {}, {}, true};
  } catch (const EOleSysError& e) {
    values = {AnsiToWide(e.message()), e.ErrorCode(), 0, {}, {}, false};
  } catch (const ComError& e) {
    // The platform's own form of an OLE error that its callee described.
    values = {e.description(), e.hr(),       static_cast<LONG>(e.helpContext()),
              e.source(),      e.helpFile(), false};
  } catch (const Exception& e) {
    values.message = AnsiToWide(e.message());
  } catch (const std::exception& e) {
    values.message = utf8ToUtf16(e.what());
  } catch (...) {
  }
  return values;
}

void RemoveFolderIfEmpty(const fs::path& folder) {
  std::error_code ignored;
  if (fs::is_empty(folder, ignored)) fs::remove(folder, ignored);
}

}  // namespace

HRESULT TMailMergeEngine::HandleFatalError(std::exception_ptr error) {
  return guarded([&] {
    TraceEnter(u"HandleFatalError");
    m_progress.HideProgress();
    TJobWord(*this).CleanUpWord();

    ErrorValues values = Collect(error);
    int code = 0;
    enginew::ErrorType type = enginew::errException;
    if (values.isEngineError) {
      code = HResultToEngineError(values.errorCode);
      type = ErrorTypeOfEngineCode(code);
      // Raised once: the next job of this engine object runs.
      if (code == kErrInitialize) m_initializeError.clear();
      if (code == kErrCanceled) {
        values.message = msg::kRequestCanceled;
        m_progress.SetCanceled();
        m_job->MergedFileNameResult = u"ERR_ABORT";
        try {
          FireEvent(enginew::kOnCancel);
        } catch (...) {
          // The job has ended already; a host that fails to take note changes nothing.
        }
      }
    }
    m_job->EngineError = code;
    throwIfFailed(m_errors->Add(values.message, values.errorCode, values.source, values.helpFile,
                                values.helpContext, type));

    if (code == kErrCanceled || code == kErrWordRunning) {
      const std::u16string logFile =
          m_job->Log.IsOpen() ? m_job->Log.LogFileName() : m_job->LogFileName;
      if (m_job->Log.IsOpen()) m_job->Log.CloseLog();
      if (m_cleanUpFiles && !logFile.empty()) {
        std::error_code ignored;
        fs::remove(pathFromWide(logFile), ignored);
        RemoveFolderIfEmpty(pathFromWide(logFile).parent_path());
      }
    } else {
      WriteFatalLogEntry(error);
    }

    DebugMessage(u"HandleFatalError: " + values.message);

    if (!m_mergeSilently) {
      if (m_progress.IsCanceled()) {
        MessageBeep(MB_ICONINFORMATION);
        MessageBoxW(OwnerWindow(), TranslateWide(msg::kRequestCanceled).c_str(),
                    TranslateWide(msg::kCancelCaption).c_str(), MB_ICONINFORMATION);
      } else {
        std::u16string text = values.message;
        if (text.empty() || text.back() != u'.') text += u'.';
        MessageBeep(MB_ICONERROR);
        MessageBoxW(OwnerWindow(), (TranslateWide(msg::kFatalErrorPrefix) + text).c_str(),
                    TranslateWide(msg::kErrorCaption).c_str(), MB_ICONERROR);
      }
    }
    TraceExit(u"HandleFatalError");
  });
}

void TMailMergeEngine::FailRecipientsNotDone(std::exception_ptr error) {
  TMailMergeStatusList& list = m_job->StatusList;
  std::u16string reason = Collect(error).message;
  if (!reason.empty() && reason.back() != u'.') reason += u'.';
  int total = 0;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetSkip(i)) continue;
    ++total;
    const std::uint8_t status = list.GetStatus(i);
    if (status == stDelivered || status == stFailed || status == stFailedWithError ||
        status == stDoNotContact)
      continue;
    list.SetStatusAndReason(i, stFailed, rsDeliveryFailed);
    list.SetAddToIssuesGroup(i, true);
    const TMailMergeStatus entry = list.Item(i);
    const std::u16string name = WideTrim(entry.FirstName + u" " + entry.LastName);
    LogError(WideFormat(msg::kNotDeliveredJobEnded,
                        {name + u" (" + AnsiToWide(entry.EntityID) + u")", reason}),
             u"Internal_Merge", enginew::errOther);
  }
  std::u16string delivered;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetStatus(i) == stDelivered)
      delivered += (delivered.empty() ? u"" : u",") + AnsiToWide(list.GetEntityID(i));
  std::u16string summary =
      WideFormat(msg::kDeliveredBeforeJobEnded, {list.GetDeliveredCount(), total});
  if (!delivered.empty()) summary += WideFormat(msg::kDeliveredList, {delivered});
  LogError(summary, u"Internal_Merge", enginew::errOther);
  // Everyone reached, the rows not: a rerun would reach everyone again.
  if (total > 0 && list.GetDeliveredCount() == total && !m_job->CRMRowsDone && AsksForCRMRows())
    LogCRMRowsError(WideFormat(msg::kCRMRowsNotWritten, {reason}), u"Internal_Merge");
}

bool TMailMergeEngine::AsksForCRMRows() const {
  if (!m_job->Info) return false;
  const LateBound& info = *m_job->Info;
  // A plug-in's e-mail job leaves its rows to the host.
  if (m_job->Source == MergeSource::MergeFromPlugin && OutputTo() == docw::otEmail) return false;
  return info.get(u"DoHistory").toBool() || info.get(u"DoAttachments").toBool() ||
         info.get(u"DoScheduleFollowUp").toBool();
}

void TMailMergeEngine::WriteFatalLogEntry(std::exception_ptr error) {
  if (!m_job->Log.IsOpen()) {
    std::u16string fileName;
    std::error_code ignored;
    if (!m_job->LogFileName.empty() && fs::exists(pathFromWide(m_job->LogFileName), ignored)) {
      fileName = m_job->LogFileName;
    } else if (!m_userID.empty()) {
      fileName = GetMailMergeTempPath(m_userID) + u"Mail Merge (" + m_userID + u") " +
                 FormatFileDateTime(nowAsDate()) + u".log";
    } else {
      fileName = NewTempLogFileName(m_userID);
    }
    m_job->Log.OpenLog(fileName);
  }
  m_job->Log.LogException(error);
  const fs::path source = pathFromWide(m_job->Log.LogFileName());
  m_job->LogFileName = m_job->Log.LogFileName();
  m_job->Log.CloseLog();
  // A log that cannot be moved, or whose name another log already has, stays
  // where it is.
  const fs::path target = pathFromWide(GetMailMergeLogPath(m_userID)) / source.filename();
  std::error_code moveError;
  MoveFileNoReplace(source, target, moveError);
  if (!moveError) {
    m_job->LogFileName = wideFromPath(target);
    RemoveFolderIfEmpty(source.parent_path());
  }
}

void TMailMergeEngine::LogError(std::u16string_view message, std::u16string_view where,
                                enginew::ErrorType type) {
  if (m_job->Log.IsOpen()) m_job->Log.LogError(message, where);
  throwIfFailed(m_errors->Add(std::u16string(message), 0, {}, {}, 0, type));
  DebugMessage(message, where);
}

void TMailMergeEngine::LogCRMRowsError(std::u16string_view message, std::u16string_view where) {
  if (m_job->Log.IsOpen()) m_job->Log.LogError(message, where);
  throwIfFailed(m_errors->Add(std::u16string(message), 0, enginew::kCRMRowsErrorSource, {}, 0,
                              enginew::errOther));
  DebugMessage(message, where);
}

// ---- HTTP failures ----

void TMailMergeEngine::HandleHTTPStatusError(int statusCode, std::u16string_view statusText,
                                             std::u16string_view url) {
  m_httpErrorText = HTTPStatusFailureText(statusCode, statusText, url);
}

void TMailMergeEngine::HandleHTTPError(std::exception_ptr error, std::u16string_view url) {
  m_httpErrorText = transfer_msg::kUnknownHTTPError;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    m_httpErrorText = HTTPFailureText(e, url);
  } catch (...) {
    // Nothing more is known of it.
  }
}

void TMailMergeEngine::CheckHTTPError() {
  if (!m_httpErrorText.empty()) RaiseEngineError(m_httpErrorText, kErrHTTP);
}

}  // namespace qdx::engine
