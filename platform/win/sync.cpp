#include "platform/win/sync.h"

#include <algorithm>
#include <chrono>

#include "platform/win/window_internal.h"

namespace qdx {

WaitableEvent::WaitableEvent(EventReset reset, EventState initial)
    : m_manualReset(reset == EventReset::manual), m_set(initial == EventState::set) {}

WaitableEvent::~WaitableEvent() = default;

void WaitableEvent::set() {
  std::vector<std::shared_ptr<win_detail::ThreadQueue>> waiters;
  {
    std::lock_guard lock(m_mutex);
    m_set = true;
    for (auto& weak : m_waiters)
      if (auto queue = weak.lock()) waiters.push_back(std::move(queue));
  }
  m_changed.notify_all();
  for (auto& queue : waiters) win_detail::notify(*queue);
}

void WaitableEvent::reset() {
  std::lock_guard lock(m_mutex);
  m_set = false;
}

bool WaitableEvent::isSet() const {
  std::lock_guard lock(m_mutex);
  return m_set;
}

bool WaitableEvent::tryAcquire() {
  std::lock_guard lock(m_mutex);
  if (!m_set) return false;
  if (!m_manualReset) m_set = false;
  return true;
}

DWORD WaitableEvent::wait(DWORD milliseconds) {
  std::unique_lock lock(m_mutex);
  auto ready = [this] { return m_set; };
  if (milliseconds == INFINITE) {
    m_changed.wait(lock, ready);
  } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
    return WAIT_TIMEOUT;
  }
  if (!m_manualReset) m_set = false;
  return WAIT_OBJECT_0;
}

void WaitableEvent::addWaiter(const std::shared_ptr<win_detail::ThreadQueue>& queue) {
  std::lock_guard lock(m_mutex);
  m_waiters.push_back(queue);
}

void WaitableEvent::removeWaiter(const win_detail::ThreadQueue* queue) {
  std::lock_guard lock(m_mutex);
  // One entry per wait: a nested wait of the same thread keeps its own.
  auto it = std::find_if(m_waiters.begin(), m_waiters.end(),
                         [queue](const auto& weak) { return weak.lock().get() == queue; });
  if (it != m_waiters.end()) m_waiters.erase(it);
  std::erase_if(m_waiters, [](const auto& weak) { return weak.expired(); });
}

}  // namespace qdx
