// TMultiReadExclusiveWriteSynchronizer: many readers or one writer. Both kinds of
// lock are re-entrant for the thread that holds them: a reader may read again while
// a writer waits (a plain shared mutex would deadlock there), a writer may write or
// read again, and the only reader may become the writer. New readers from other
// threads wait while a writer waits, so writers are not starved. Any thread.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace qdx {

class TMultiReadExclusiveWriteSynchronizer {
 public:
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

 private:
  bool othersRead(std::thread::id self) const;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::thread::id, int> m_readers;  // read depth per thread
  std::thread::id m_writer;                  // default id: none
  int m_writeDepth = 0;
  int m_waitingWriters = 0;
};

// Scoped locks.
class ReadLock {
 public:
  explicit ReadLock(TMultiReadExclusiveWriteSynchronizer& sync) : m_sync(sync) {
    m_sync.BeginRead();
  }
  ~ReadLock() { m_sync.EndRead(); }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& m_sync;
};

class WriteLock {
 public:
  explicit WriteLock(TMultiReadExclusiveWriteSynchronizer& sync) : m_sync(sync) {
    m_sync.BeginWrite();
  }
  ~WriteLock() { m_sync.EndWrite(); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  TMultiReadExclusiveWriteSynchronizer& m_sync;
};

}  // namespace qdx
