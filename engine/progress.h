// TJobProgress: what the host shows of a running job and the cooperative cancel.
// Reports go to the host as OnShowProgress, the progress window is shown and kept
// moving during long steps, and a cancel request (the host's Cancel, the window's
// message to the engine's own hidden window, a host answer) sets the job's cancel
// flag, which the job's checkpoints turn into engine error 535. The engine owns one
// for its life: the window and the progress values outlive a job, the cancel flag
// is the running job's. The engine's apartment thread; only the long-progress
// thread runs elsewhere, and it touches nothing of this object.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "platform/win/window.h"
#include "shared/progress_messages.h"

namespace qdx::engine {

class TLongProgressHelperThread;

// What the progress reaches of the engine that owns it: the host's events, whether
// it merges silently, and the running job's cancel flag. The job context is one.
class IProgressOwner {
 public:
  virtual void FireEvent(DISPID id, std::vector<Variant> args = {}) = 0;
  virtual bool MergeSilentlyValue() const = 0;
  virtual bool& JobCanceled() = 0;

 protected:
  ~IProgressOwner() = default;
};

// How a progress step treats the long-progress thread: whether it is stopped before
// the step is shown, and whether one starts after it.
enum class BeforeStep { KeepLongProgress, StopLongProgress };
enum class AfterStep { NoLongProgress, StartLongProgress };
// Whether a cancel request asks the user first (never when merging silently).
enum class CancelPrompt { Confirm, NoPrompt };

inline constexpr char16_t kProgressHandlerTitle[] = u"Mail Merge Progress Handler";
inline constexpr int kDefaultLongProgressInterval = 3000;

class TJobProgress {
 public:
  explicit TJobProgress(IProgressOwner& owner);
  ~TJobProgress();
  TJobProgress(const TJobProgress&) = delete;
  TJobProgress& operator=(const TJobProgress&) = delete;

  // The engine's own hidden window, which takes the progress window's cancel
  // request; made once the engine is set up, closed before it goes.
  void OpenHandlerWindow();
  void Close();
  HWND ProgressHandlerWindow() const;

  void HandleProgress(std::u16string_view text, int position, int interval, BeforeStep before,
                      AfterStep after);
  void BeginProgressStep(std::u16string_view text, int position, int interval);
  void EndProgressStep(std::u16string_view text);
  void ShowProgressTexts(std::u16string_view message1, std::u16string_view message2,
                         std::u16string_view message3);
  void HideProgress();
  void ShowProgressForm();
  void SetShowProgress(bool value) { m_showProgress = value; }
  void SetEnableCancel(bool value) { m_enableCancel = value; }
  bool EnableCancel() const { return m_enableCancel; }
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

  // The running job's cancel flag.
  bool IsCanceled() const;
  void RequestCancel(CancelPrompt prompt);
  // Sets the flag and raises 535.
  [[noreturn]] void CancelMerge();
  // Sets the flag of a job that already ends by 535.
  void SetCanceled();
  // Raises 535 when the flag is set: the job's checkpoints.
  void CheckCanceled();

 private:
  LRESULT ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void FireShowProgress(std::u16string_view message1, std::u16string_view message2,
                        std::u16string_view message3, int position);

  IProgressOwner& m_owner;
  bool m_enableCancel = true;
  bool m_showProgress = false;
  int m_progressPosition = 0;
  int m_progressTotalPosition = 0;
  int m_progressMax = 100;
  int m_longProgressInterval = kDefaultLongProgressInterval;
  std::unique_ptr<TLongProgressHelperThread> m_longProgress;
  std::unique_ptr<MessageWindow> m_window;
};

}  // namespace qdx::engine
