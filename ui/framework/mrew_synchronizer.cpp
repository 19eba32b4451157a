#include "ui/framework/mrew_synchronizer.h"

namespace qdx {

bool TMultiReadExclusiveWriteSynchronizer::othersRead(std::thread::id self) const {
  for (const auto& [thread, depth] : m_readers)
    if (thread != self && depth > 0) return true;
  return false;
}

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(m_mutex);
  auto it = m_readers.find(self);
  // A thread that already reads or writes goes on at once: waiting for a waiting
  // writer would wait for ourselves.
  if ((it == m_readers.end() || it->second == 0) && m_writer != self)
    m_changed.wait(lock, [&] { return m_writeDepth == 0 && m_waitingWriters == 0; });
  ++m_readers[self];
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(m_mutex);
  auto it = m_readers.find(self);
  if (it == m_readers.end()) return;
  if (--it->second == 0) m_readers.erase(it);
  m_changed.notify_all();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(m_mutex);
  if (m_writer == self) {
    ++m_writeDepth;
    return;
  }
  ++m_waitingWriters;
  m_changed.wait(lock, [&] { return m_writeDepth == 0 && !othersRead(self); });
  --m_waitingWriters;
  m_writer = self;
  m_writeDepth = 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  std::lock_guard lock(m_mutex);
  if (m_writer != std::this_thread::get_id() || m_writeDepth == 0) return;
  if (--m_writeDepth == 0) {
    m_writer = std::thread::id();
    m_changed.notify_all();
  }
}

}  // namespace qdx
