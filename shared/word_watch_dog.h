// TWordWatchDog: finds every Word main window ("OpusApp") that is disabled behind
// a popup and reports it to the hidden-dialog or visible-dialog handler, so that a
// dialog Word raised while it runs hidden can be shown; it also counts running
// Word processes. TCustomWordWatchDogThread is the base of the engine's watchdog
// thread. A watchdog is used by one thread at a time; its timer ticks on the
// thread that created it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "platform/win/sync.h"
#include "platform/win/window.h"
#include "shared/thread_d5.h"

namespace qdx {

struct TWordWindow {
  HWND Window = nullptr;
  DWORD ProcessId = 0;
  DWORD ThreadId = 0;
};
// The Word windows of the last check.
using TWordWindowList = std::vector<TWordWindow>;

class TWordWatchDog;

struct TWordDialogInfo {
  HWND WordWindow = nullptr;
  WideString WordCaption;
  HWND PopupWindow = nullptr;
  WideString PopupCaption;
  WideString PopupClass;
  WideString ExePath;      // the program that owns the Word window
  WideString FileVersion;  // its version text; empty where programs carry none
  DWORD ProcessId = 0;
  DWORD ThreadId = 0;
};
using TWordDialogEvent = std::function<void(TWordWatchDog* sender, const TWordDialogInfo& info)>;

class TWordWatchDog {
 public:
  static constexpr UINT kInterval = 3000;

  // With the timer on, CheckWordDialogs runs every kInterval ms on this thread.
  explicit TWordWatchDog(bool timerEnabled);
  ~TWordWatchDog();
  TWordWatchDog(const TWordWatchDog&) = delete;
  TWordWatchDog& operator=(const TWordWatchDog&) = delete;

  void CheckWordDialogs();
  // Running processes whose upper-cased program path holds "WINWORD.EXE"; -1 when
  // the process list cannot be read.
  static int GetWordProcessCount();
  void SetOnHiddenDialog(TWordDialogEvent handler) { m_onHiddenDialog = std::move(handler); }
  void SetOnVisibleDialog(TWordDialogEvent handler) { m_onVisibleDialog = std::move(handler); }
  const TWordWindowList& WordWindows() const { return m_wordWindows; }

 private:
  std::unique_ptr<MessageWindow> m_timerWindow;  // "TimerWordWatchDog"
  TWordWindowList m_wordWindows;
  TWordDialogEvent m_onHiddenDialog;
  TWordDialogEvent m_onVisibleDialog;
};

// The engine's watchdog thread implements Execute: while Enabled it calls the
// watchdog's check after each Interval.
class TCustomWordWatchDogThread : public TThreadD5 {
 public:
  using TNotifyHandler = std::function<void(TCustomWordWatchDogThread* sender, int value)>;

  TCustomWordWatchDogThread();
  ~TCustomWordWatchDogThread() override;

  bool Enabled() const { return m_enabled; }
  void SetEnabled(bool value) { m_enabled = value; }
  DWORD Interval() const { return m_interval; }
  void SetInterval(DWORD milliseconds) { m_interval = milliseconds; }
  TWordWatchDog& WatchDog() { return m_watchDog; }
  WaitableEvent* WaitObject() const { return m_waitObject.get(); }
  // Frees the previous wait object.
  void SetWaitObject(std::unique_ptr<WaitableEvent> waitObject) {
    m_waitObject = std::move(waitObject);
  }

  TNotifyHandler OnNotify;
  void SetPendingNotification(int value) { m_pending = value; }

 protected:
  // Calls OnNotify with a pending value other than 0, then clears it.
  void DoNotify();

 private:
  std::atomic<bool> m_enabled{false};
  std::atomic<DWORD> m_interval{TWordWatchDog::kInterval};
  TWordWatchDog m_watchDog{false};
  std::unique_ptr<WaitableEvent> m_waitObject;
  std::atomic<int> m_pending{0};
};

// Makes the window the foreground window; whether that worked.
bool ForceForegroundWindow(HWND window);
// Word's print-progress captions in English, French and German, ignoring case.
bool IsWordPrintingCaption(WideStringView caption);

}  // namespace qdx
