// Waitable objects of the platform layer: events that threads wait on, alone or
// together with their message queue (MsgWaitForMultipleObjects in message.h).
// Any thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/types.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

namespace qdx {

namespace win_detail {
class ThreadQueue;
}

// How an event clears: by reset() only, or by releasing one waiter per set().
enum class EventReset { manual, automatic };
enum class EventState { clear, set };

// A manual- or auto-reset event. An auto-reset event releases one waiter per Set.
class WaitableEvent {
 public:
  explicit WaitableEvent(EventReset reset = EventReset::manual,
                         EventState initial = EventState::clear);
  ~WaitableEvent();
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void set();
  void reset();
  bool isSet() const;
  // WAIT_OBJECT_0 or WAIT_TIMEOUT; a plain wait that serves no messages.
  DWORD wait(DWORD milliseconds = INFINITE);

  // For the message-aware wait: consume the signal (auto-reset) when set.
  bool tryAcquire();
  void addWaiter(const std::shared_ptr<win_detail::ThreadQueue>& queue);
  void removeWaiter(const win_detail::ThreadQueue* queue);

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_manualReset;
  bool m_set;
  std::vector<std::weak_ptr<win_detail::ThreadQueue>> m_waiters;
};

}  // namespace qdx
