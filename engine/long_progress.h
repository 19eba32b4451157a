// TLongProgressHelperThread: keeps the progress window's bar moving while one long
// engine step runs, by sending it 0x8006 once per interval. It reads only its own
// interval and event and finds the window by class, so it shares nothing with the
// engine. Driven by the engine's thread; the body runs on its own thread.
#pragma once

#include "platform/win/sync.h"
#include "shared/thread_d5.h"

namespace qdx::engine {

// How long a message to the progress window may wait for it.
inline constexpr UINT kProgressSendTimeoutMs = 500;

class TLongProgressHelperThread final : public TThreadD5 {
 public:
  // interval: set before Resume and never after.
  explicit TLongProgressHelperThread(int interval) : m_interval(interval) {}
  ~TLongProgressHelperThread() override;
  int Interval() const { return m_interval; }
  // Asks the thread to end and wakes it at once.
  void Stop();

 protected:
  void Execute() override;

 private:
  const int m_interval;
  WaitableEvent m_wakeUp{EventReset::manual, EventState::clear};
};

}  // namespace qdx::engine
