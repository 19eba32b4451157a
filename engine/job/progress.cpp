// Progress reports, the hidden progress-handler window and the cooperative cancel.
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/long_progress.h"
#include "engine/mail_merge_engine.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "shared/browser_window.h"
#include "shared/progress_messages.h"
#include "shared/translator.h"

namespace qdx::engine {

HWND TMailMergeEngine::ProgressHandlerWindow() const {
  return m_progressWindow ? m_progressWindow->handle() : nullptr;
}

LRESULT TMailMergeEngine::ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kMsgCancelMerge) return DefWindowProcW(window, message, wParam, lParam);
  try {
    RequestCancel(CancelPrompt::Confirm);
  } catch (...) {
    // A window message has no caller to report to; the job sees the cancel flag or
    // the same failure again at its next report.
  }
  return 1;
}

void TMailMergeEngine::FireShowProgress(std::u16string_view message1, std::u16string_view message2,
                                        std::u16string_view message3, int position) {
  const int window = static_cast<int>(reinterpret_cast<std::uintptr_t>(ProgressHandlerWindow()));
  FireEvent(enginew::kOnShowProgress,
            {Variant(message1), Variant(message2), Variant(message3), Variant(window),
             Variant(m_progressMax), Variant(position), Variant(m_progressTotalPosition),
             Variant(m_enableCancel), Variant(m_showProgress)});
}

void TMailMergeEngine::HandleProgress(std::u16string_view text, int position, int interval,
                                      BeforeStep before, AfterStep after) {
  const bool stopLong = before == BeforeStep::StopLongProgress;
  const bool startLong = after == AfterStep::StartLongProgress;
  if (m_job->Canceled) return;
  if (stopLong && startLong)
    RaiseEngineError(msg::k536IncorrectParameterUsedHandleProgress, kErrInternal);
  if (stopLong) StopLongProgress();
  FireShowProgress(msg::kProgressMessage1,
                   std::u16string(msg::kProgressMessage2) + std::u16string(text),
                   msg::kProgressMessage3, position);
  ShowProgressForm();
  if (startLong) StartLongProgress(interval);
  CheckCanceled();
}

void TMailMergeEngine::BeginProgressStep(std::u16string_view text, int position, int interval) {
  if (!m_job->Canceled)
    HandleProgress(text, position, interval, BeforeStep::KeepLongProgress,
                   AfterStep::StartLongProgress);
}

void TMailMergeEngine::EndProgressStep(std::u16string_view text) {
  if (!m_job->Canceled)
    HandleProgress(text, 100, 500, BeforeStep::StopLongProgress, AfterStep::NoLongProgress);
}

void TMailMergeEngine::ShowProgressTexts(std::u16string_view message1, std::u16string_view message2,
                                         std::u16string_view message3) {
  FireShowProgress(message1, message2, message3, m_progressPosition);
  ShowProgressForm();
  CheckCanceled();
}

void TMailMergeEngine::HideProgress() {
  FireEvent(enginew::kOnHideProgress);
}

void TMailMergeEngine::ShowProgressForm() {
  HWND form = FindWindowW(kProgressFormClass, nullptr);
  if (!form) return;
  ShowWindow(form, SW_SHOW);
  UINT_PTR ignored = 0;
  SendMessageTimeoutW(form, kMsgShowProgress, 0, 0, SMTO_NORMAL, kProgressSendTimeoutMs, &ignored);
}

void TMailMergeEngine::RequestCancel(CancelPrompt prompt) {
  if (m_job->Canceled) return;
  if (prompt == CancelPrompt::Confirm && !m_mergeSilently) {
    HideProgress();
    const int answer =
        MessageBoxW(OwnerWindow(), TranslateWide(msg::kConfirmCancel).c_str(),
                    TranslateWide(msg::kConfirmationCaption).c_str(), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) {
      ShowProgressForm();
      return;
    }
  }
  m_showProgress = false;
  m_enableCancel = false;
  m_progressPosition = 0;
  m_progressTotalPosition = 0;
  ShowProgressTexts(msg::kCanceling1, msg::kCanceling2, msg::kCanceling3);
  m_job->Canceled = true;
}

void TMailMergeEngine::CancelMerge() {
  m_job->Canceled = true;
  RaiseEngineError(msg::k535Canceled, kErrCanceled);
}

void TMailMergeEngine::CheckCanceled() {
  if (m_job->Canceled) RaiseEngineError(msg::k535Canceled, kErrCanceled);
}

void TMailMergeEngine::StartLongProgress(int interval) {
  if (m_longProgress) return;
  m_longProgress = std::make_unique<TLongProgressHelperThread>(interval);
  m_longProgress->Resume();
}

void TMailMergeEngine::StopLongProgress() {
  if (!m_longProgress) return;
  m_longProgress->Stop();
  m_longProgress->WaitFor();
  m_longProgress.reset();
}

void TMailMergeEngine::CalcLongProgressInterval(long long fileSize, long long delivered) {
  m_longProgressInterval = kDefaultLongProgressInterval;
  if (fileSize < 0 || delivered <= 0) return;
  const long long product = fileSize * delivered;
  if (product <= 102400) return;
  const long long interval = ((product / 102400) * 3) * 1000 / 18;
  m_longProgressInterval = interval < kDefaultLongProgressInterval ? kDefaultLongProgressInterval
                                                                   : static_cast<int>(interval);
}

}  // namespace qdx::engine
