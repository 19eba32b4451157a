// Internals shared by the window table, the message queues and the Qt bridge of
// platform/win. Not for use outside this folder.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/message.h"

class QThread;

namespace qdx::win_detail {

using Clock = std::chrono::steady_clock;

// A message sent from one thread to a window of another; shared by both so that a
// sender that gave up never leaves the receiver with a dangling record.
struct SentMessage {
  enum class State { Pending, Running, Done, Abandoned };
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // WM_COPYDATA is marshalled: the receiver reads this copy, never the sender's memory.
  COPYDATASTRUCT copyData;
  std::vector<BYTE> copyBytes;
  LRESULT result = 0;
  State state = State::Pending;  // guarded by the receiver queue's mutex
  bool delivered = false;        // Done with a procedure that ran (same mutex)
  std::weak_ptr<class ThreadQueue> sender;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapseMs = 0;
  TIMERPROC proc = nullptr;
  Clock::time_point due;
};

// The message queue of one thread.
class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId) : threadId(threadId) {}

  const DWORD threadId;
  std::mutex mutex;
  std::condition_variable wakeup;
  std::uint64_t generation = 0;  // bumped by every wake; waits compare it
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 1;
  bool quitPending = false;
  int quitCode = 0;
  bool alive = true;

  // Qt bridge: a QObject living on this thread whose events drain the queue while Qt's
  // loops run. Created and deleted on this thread (or, for the main thread, by the
  // poster); wakePosted keeps at most one wake event in Qt's queue.
  QPointer<QObject> pump;
  std::atomic<bool> wakePosted{false};
};

struct WindowRecord {
  HWND hwnd = nullptr;
  std::u16string className;
  std::u16string title;
  HWND parent = nullptr;
  DWORD threadId = 0;
  DWORD processId = 0;
  bool visible = false;
  bool enabled = true;
  WindowProcedure procedure;
  std::weak_ptr<ThreadQueue> queue;
  // Set for registered Qt windows: the widget, reached through the widgets backend.
  QPointer<QObject> widget;
};

// The process-wide table, never destroyed (threads may still use it at exit).
struct WindowTable {
  std::mutex mutex;
  std::map<std::uintptr_t, std::shared_ptr<WindowRecord>> windows;
  std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
  std::uintptr_t nextHandle = 0x00010010;
};
WindowTable& table();

std::shared_ptr<WindowRecord> findRecord(HWND hwnd);
// The calling thread's queue, created on first use.
std::shared_ptr<ThreadQueue> currentQueue();
// The calling thread's queue when it has one.
std::shared_ptr<ThreadQueue> existingCurrentQueue();
std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId);
HWND addWindow(std::shared_ptr<WindowRecord> record);
void removeWindow(HWND hwnd);

// Wakes the queue's waits and, when Qt drives its thread, Qt's loop.
void wake(const std::shared_ptr<ThreadQueue>& queue);
// Wakes only the queue's own waits (events and replies).
void notify(ThreadQueue& queue);

// Calls the window's procedure on the current thread.
LRESULT callProcedure(const std::shared_ptr<WindowRecord>& record, UINT msg, WPARAM wParam,
                      LPARAM lParam);
// Serves every message sent to the calling thread; true when any was served.
bool serveSentMessages(ThreadQueue& queue);
// Drains window messages and due timers (the Qt pump's work).
void dispatchPending(const std::shared_ptr<ThreadQueue>& queue);

// Qt bridge (qt_bridge.cpp).
// Which thread asks for the queue's pump: its owner, or another one.
enum class Asker { OwnerThread, OtherThread };
void ensurePump(const std::shared_ptr<ThreadQueue>& queue, Asker asker);
void postQtWake(const std::shared_ptr<ThreadQueue>& queue);
void scheduleQtTimer(const std::shared_ptr<ThreadQueue>& queue);
void deletePump(ThreadQueue& queue);
bool qtDrivesCurrentThread();
void processQtEvents();

}  // namespace qdx::win_detail
