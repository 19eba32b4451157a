#include "engine/job/word_watch_dog_thread.h"

#include <memory>

#include "platform/win/sync.h"
#include "platform/win/window.h"
#include "shared/debug_viewer.h"

namespace qdx::engine {

namespace {
void ShowDialog(const TWordDialogInfo& info, bool hidden) {
  if (IsWordPrintingCaption(info.PopupCaption)) return;
  if (hidden && IsWindowVisible(info.PopupWindow)) return;
  ShowWindow(info.PopupWindow, SW_SHOWNORMAL);
  if (hidden) ShowWindow(info.WordWindow, SW_SHOWNORMAL);
  ForceForegroundWindow(hidden ? info.WordWindow : info.PopupWindow);
}
}  // namespace

TWordWatchDogThread::TWordWatchDogThread() {
  SetWaitObject(std::make_unique<WaitableEvent>());
  SetEnabled(true);
}

TWordWatchDogThread::~TWordWatchDogThread() {
  Stop();
}

void TWordWatchDogThread::Stop() {
  Terminate();
  if (WaitObject()) WaitObject()->set();
  TerminateAndWait();
}

void TWordWatchDogThread::Execute() {
  auto handler = [this](const char* name, bool hidden) {
    return [this, name, hidden](TWordWatchDog*, const TWordDialogInfo& info) {
      SendMethodEnter(name);
      SetEnabled(false);
      ShowDialog(info, hidden);
      SetEnabled(true);
      SendMethodExit(name);
    };
  };
  WatchDog().SetOnHiddenDialog(handler("HandleOnWordShowing_Hidden_Dialog", true));
  WatchDog().SetOnVisibleDialog(handler("HandleOnWordShowing_Visible_Dialog", false));
  while (!Terminated()) {
    WaitObject()->reset();
    if (Terminated()) break;
    if (WaitObject()->wait(Interval()) != WAIT_TIMEOUT) break;
    if (!Terminated() && Enabled()) WatchDog().CheckWordDialogs();
  }
}

}  // namespace qdx::engine
