// Progress reports, the hidden progress-handler window and the cooperative cancel.
#include "engine/progress.h"

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/long_progress.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "shared/browser_window.h"
#include "shared/progress_messages.h"
#include "shared/translator.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {

TJobProgress::TJobProgress(IProgressOwner& owner) : m_owner(owner) {}

TJobProgress::~TJobProgress() = default;

void TJobProgress::OpenHandlerWindow() {
  // The window is this engine's own: the progress window's cancel request reaches
  // the engine that reported the progress, whatever other engines exist.
  m_window = std::make_unique<MessageWindow>(
      u"TPUtilWindow", kProgressHandlerTitle,
      [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return ProgressWndProc(window, message, wParam, lParam);
      });
}

void TJobProgress::Close() {
  StopLongProgress();
  m_window.reset();
}

HWND TJobProgress::ProgressHandlerWindow() const {
  return m_window ? m_window->handle() : nullptr;
}

LRESULT TJobProgress::ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kMsgCancelMerge) return DefWindowProcW(window, message, wParam, lParam);
  try {
    RequestCancel(CancelPrompt::Confirm);
  } catch (...) {
    // A window message has no caller to report to; the job sees the cancel flag or
    // the same failure again at its next report.
  }
  return 1;
}

void TJobProgress::FireShowProgress(std::u16string_view message1, std::u16string_view message2,
                                    std::u16string_view message3, int position) {
  const int window = static_cast<int>(reinterpret_cast<std::uintptr_t>(ProgressHandlerWindow()));
  // Made in place: a list of braces would copy each argument, its texts with it.
  std::vector<Variant> args;
  args.reserve(9);
  args.emplace_back(message1);
  args.emplace_back(message2);
  args.emplace_back(message3);
  args.emplace_back(window);
  args.emplace_back(m_progressMax);
  args.emplace_back(position);
  args.emplace_back(m_progressTotalPosition);
  args.emplace_back(m_enableCancel);
  args.emplace_back(m_showProgress);
  m_owner.FireEvent(enginew::kOnShowProgress, std::move(args));
}

void TJobProgress::HandleProgress(std::u16string_view text, int position, int interval,
                                  BeforeStep before, AfterStep after) {
  const bool stopLong = before == BeforeStep::StopLongProgress;
  const bool startLong = after == AfterStep::StartLongProgress;
  if (IsCanceled()) return;
  if (stopLong && startLong)
    RaiseEngineError(msg::k536IncorrectParameterUsedHandleProgress, kErrInternal);
  if (stopLong) StopLongProgress();
  std::u16string message2;
  message2.reserve(std::u16string_view(msg::kProgressMessage2).size() + text.size());
  message2.append(msg::kProgressMessage2).append(text);
  FireShowProgress(msg::kProgressMessage1, message2, msg::kProgressMessage3, position);
  ShowProgressForm();
  if (startLong) StartLongProgress(interval);
  CheckCanceled();
}

void TJobProgress::BeginProgressStep(std::u16string_view text, int position, int interval) {
  if (!IsCanceled())
    HandleProgress(text, position, interval, BeforeStep::KeepLongProgress,
                   AfterStep::StartLongProgress);
}

void TJobProgress::EndProgressStep(std::u16string_view text) {
  if (!IsCanceled())
    HandleProgress(text, 100, 500, BeforeStep::StopLongProgress, AfterStep::NoLongProgress);
}

void TJobProgress::ShowProgressTexts(std::u16string_view message1, std::u16string_view message2,
                                     std::u16string_view message3) {
  FireShowProgress(message1, message2, message3, m_progressPosition);
  ShowProgressForm();
  CheckCanceled();
}

void TJobProgress::HideProgress() {
  m_owner.FireEvent(enginew::kOnHideProgress);
}

void TJobProgress::ShowProgressForm() {
  HWND form = FindWindowW(kProgressFormClass, nullptr);
  if (!form) return;
  ShowWindow(form, SW_SHOW);
  UINT_PTR ignored = 0;
  SendMessageTimeoutW(form, kMsgShowProgress, 0, 0, SMTO_NORMAL, kProgressSendTimeoutMs, &ignored);
}

void TJobProgress::RequestCancel(CancelPrompt prompt) {
  if (IsCanceled()) return;
  if (prompt == CancelPrompt::Confirm && !m_owner.MergeSilentlyValue()) {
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
  SetCanceled();
}

void TJobProgress::CancelMerge() {
  SetCanceled();
  RaiseEngineError(msg::k535Canceled, kErrCanceled);
}

bool TJobProgress::IsCanceled() const {
  return m_owner.JobCanceled();
}

void TJobProgress::SetCanceled() {
  m_owner.JobCanceled() = true;
}

void TJobProgress::CheckCanceled() {
  if (IsCanceled()) RaiseEngineError(msg::k535Canceled, kErrCanceled);
}

void TJobProgress::StartLongProgress(int interval) {
  if (m_longProgress) return;
  m_longProgress = std::make_unique<TLongProgressHelperThread>(interval);
  m_longProgress->Resume();
}

void TJobProgress::StopLongProgress() {
  if (!m_longProgress) return;
  m_longProgress->Stop();
  m_longProgress->WaitFor();
  m_longProgress.reset();
}

void TJobProgress::CalcLongProgressInterval(long long fileSize, long long delivered) {
  m_longProgressInterval = kDefaultLongProgressInterval;
  if (fileSize < 0 || delivered <= 0) return;
  const long long product = fileSize * delivered;
  if (product <= 102400) return;
  const long long interval = ((product / 102400) * 3) * 1000 / 18;
  m_longProgressInterval = interval < kDefaultLongProgressInterval ? kDefaultLongProgressInterval
                                                                   : static_cast<int>(interval);
}

}  // namespace qdx::engine
