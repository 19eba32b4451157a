#include "engine/long_progress.h"

#include "platform/win/message.h"
#include "shared/progress_messages.h"

namespace qdx::engine {

TLongProgressHelperThread::~TLongProgressHelperThread() {
  Stop();
  TerminateAndWait();
}

void TLongProgressHelperThread::Stop() {
  Terminate();
  m_wakeUp.set();
}

void TLongProgressHelperThread::Execute() {
  while (!Terminated()) {
    m_wakeUp.reset();
    // A stop that came before the reset has set the flag already.
    if (Terminated()) break;
    const DWORD result = m_wakeUp.wait(static_cast<DWORD>(m_interval));
    if (result != WAIT_TIMEOUT) break;
    if (Terminated()) break;
    if (HWND form = FindWindowW(kProgressFormClass, nullptr)) {
      UINT_PTR ignored = 0;
      SendMessageTimeoutW(form, kMsgLongProgress, 0, 0, SMTO_NORMAL, kProgressSendTimeoutMs,
                          &ignored);
    }
  }
}

}  // namespace qdx::engine
