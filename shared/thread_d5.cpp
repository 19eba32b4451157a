#include "shared/thread_d5.h"

#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/message.h"
#include "platform/win/process.h"

namespace qdx {

namespace {

constexpr UINT CM_EXECPROC = 0x8FFF;
constexpr UINT CM_DESTROYWINDOW = 0x8FFE;
constexpr char16_t kThreadWindowClass[] = u"TThreadWindow";

// One set per library: this code is linked into each library with hidden symbols.
std::mutex g_workerLock;
HWND g_threadWindow = nullptr;
int g_workerCount = 0;
int g_moduleTag = 0;
std::atomic<bool> g_failThreadCreation{false};

HINSTANCE moduleInstance() {
  return reinterpret_cast<HINSTANCE>(&g_moduleTag);
}

LRESULT threadWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Under the worker lock.
void createThreadWindow() {
  WNDCLASSW registered;
  const bool found = GetClassInfoW(moduleInstance(), kThreadWindowClass, &registered);
  if (!found || registered.lpfnWndProc != &threadWindowProc) {
    if (found) UnregisterClassW(kThreadWindowClass, moduleInstance());
    WNDCLASSW cls;
    cls.lpfnWndProc = &threadWindowProc;
    cls.hInstance = moduleInstance();
    cls.lpszClassName = kThreadWindowClass;
    RegisterClassW(&cls);
  }
  g_threadWindow = CreateWindowExW(0, kThreadWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   moduleInstance(), nullptr);
}

// Returns the window the worker counts with.
HWND registerWorker() {
  std::lock_guard lock(g_workerLock);
  // A window whose thread has ended cannot serve anyone: start afresh.
  if (g_workerCount > 0 && !IsWindow(g_threadWindow)) g_workerCount = 0;
  if (g_workerCount == 0) createThreadWindow();
  ++g_workerCount;
  return g_threadWindow;
}

void unregisterWorker(HWND window) {
  std::lock_guard lock(g_workerLock);
  // Workers of a window that went with its thread are no longer counted: they must not
  // retire the window that replaced it.
  if (window != g_threadWindow) return;
  // The window is retired on its own thread; until then a new worker may revive it.
  if (g_workerCount == 1 && PostMessageW(g_threadWindow, CM_DESTROYWINDOW, 0, 0)) return;
  if (g_workerCount > 0) --g_workerCount;
}

// On a thread with a message queue, messages sent to its windows are served while it
// waits, so that a worker blocked in Synchronize on this thread can finish.
void waitServingSentMessages(WaitableEvent& ended) {
  if (!hasMessageQueue()) {
    ended.wait();
    return;
  }
  WaitableEvent* events[] = {&ended};
  while (MsgWaitForMultipleObjects(1, events, FALSE, INFINITE, QS_SENDMESSAGE) ==
         WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // serves the sent messages
  }
}

}  // namespace

namespace {
// The worker whose synchronised call this thread is running, if any.
thread_local const TThreadD5* t_synchronizing = nullptr;
}  // namespace

// The window procedure's access to a worker's pending call.
struct ThreadWindowAccess {
  static void run(TThreadD5* worker) {
    const TThreadD5* outer = std::exchange(t_synchronizing, worker);
    try {
      worker->m_method();
    } catch (...) {
      // Kept for the worker that asked: it raises it again; this thread carries on.
      worker->m_synchronizeException = std::current_exception();
    }
    t_synchronizing = outer;
  }
};

namespace {

LRESULT threadWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case CM_EXECPROC:
      ThreadWindowAccess::run(reinterpret_cast<TThreadD5*>(lParam));
      return 0;
    case CM_DESTROYWINDOW: {
      std::lock_guard lock(g_workerLock);
      if (g_workerCount > 0) --g_workerCount;
      if (g_workerCount == 0 && g_threadWindow) {
        DestroyWindow(g_threadWindow);
        g_threadWindow = nullptr;
      }
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

struct TThreadD5::Control {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool abandoned = false;
  std::atomic<DWORD> threadId{0};
  std::atomic<DWORD> exitCode{0};
  WaitableEvent ended{EventReset::manual, EventState::clear};
  // A free-on-end worker while it lives, for the exit-time cancel; under the
  // detached list's lock, cleared by its thread before it frees the worker.
  TThreadD5* detachedWorker = nullptr;
};

// The threads of this library's free-on-end workers, each until it is joined: by
// its owner, when the next worker is handed over after it ended, or at unload or exit,
// when this list goes.
struct DetachedThreads {
  struct Entry {
    TThreadD5::DetachedId id = 0;
    std::thread thread;
    std::shared_ptr<TThreadD5::Control> control;
    // Held by the one thread that joins; another that wants it joined waits here.
    std::mutex joining;
  };
  std::mutex lock;
  std::list<std::shared_ptr<Entry>> entries;
  TThreadD5::DetachedId lastId = 0;

  ~DetachedThreads() {
    cancelAndJoin();
    // Left only by an exit from inside a worker's synchronised call: that worker can
    // end only after this thread returns to it.
    for (const auto& entry : entries)
      if (entry->thread.joinable()) entry->thread.detach();
  }

  static DetachedThreads& instance() {
    static DetachedThreads threads;
    return threads;
  }

  // Under the lock. The worker is reached only while it lives: it may have freed itself.
  static void cancel(Entry& entry) {
    if (TThreadD5* worker = entry.control->detachedWorker) {
      worker->Terminate();
      worker->Interrupt();
    }
  }

  // Under the lock: whether this thread runs the entry's worker's synchronised call,
  // which the worker waits for.
  static bool servingItsCall(const Entry& entry) {
    return entry.control->detachedWorker && t_synchronizing == entry.control->detachedWorker;
  }

  void join(const std::shared_ptr<Entry>& entry) {
    // At exit this thread's queue may be gone already: serve it only when needed.
    if (!entry->control->ended.isSet()) waitServingSentMessages(entry->control->ended);
    {
      std::lock_guard joining(entry->joining);
      if (entry->thread.joinable()) entry->thread.join();  // past its last use of the worker
    }
    std::lock_guard guard(lock);
    entries.remove(entry);
  }

  // One entry: false, with nothing done, from inside its worker's synchronised call.
  bool join(TThreadD5::DetachedId id, bool cancelFirst) {
    std::shared_ptr<Entry> entry;
    {
      std::lock_guard guard(lock);
      for (const auto& candidate : entries)
        if (candidate->id == id) entry = candidate;
      if (!entry) return true;  // joined already
      if (cancelFirst) cancel(*entry);
      if (servingItsCall(*entry)) return false;
    }
    join(entry);
    return true;
  }

  void joinEnded() {
    std::vector<std::shared_ptr<Entry>> ended;
    {
      std::lock_guard guard(lock);
      for (const auto& entry : entries)
        if (entry->control->ended.isSet()) ended.push_back(entry);
    }
    for (const auto& entry : ended) join(entry);
  }

  void cancelAndJoin() {
    std::vector<std::shared_ptr<Entry>> running;
    {
      std::lock_guard guard(lock);
      for (const auto& entry : entries) {
        // The worker this thread is serving waits for it: it is left to end after.
        if (servingItsCall(*entry)) continue;
        cancel(*entry);
        running.push_back(entry);
      }
    }
    for (const auto& entry : running) join(entry);
  }
};

TThreadD5::TThreadD5() : m_control(std::make_shared<Control>()) {
  m_threadWindow = registerWorker();
  try {
    if (g_failThreadCreation)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "Cannot create a thread");
    m_thread = std::thread(&TThreadD5::threadProc, this, m_control);
  } catch (...) {
    unregisterWorker(m_threadWindow);  // no thread, no worker: the window must not wait for it
    throw;
  }
}

TThreadD5::~TThreadD5() {
  if (m_suspended) {
    std::lock_guard lock(m_control->mutex);
    m_control->abandoned = true;
    m_control->changed.notify_all();
  } else {
    TerminateAndWait();
  }
  if (m_thread.joinable()) {
    // A worker freed inside its own synchronised call has not ended: it runs on alone.
    if (m_thread.get_id() == std::this_thread::get_id() || t_synchronizing == this)
      m_thread.detach();
    else
      m_thread.join();
  }
  unregisterWorker(m_threadWindow);
}

void TThreadD5::threadProc(TThreadD5* self, std::shared_ptr<Control> control) {
  control->threadId = GetCurrentThreadId();
  {
    std::unique_lock lock(control->mutex);
    control->changed.wait(lock, [&] { return control->started || control->abandoned; });
    if (control->abandoned) {
      lock.unlock();
      control->ended.set();
      return;
    }
  }
  try {
    self->Execute();
  } catch (...) {
    self->m_fatalException = std::current_exception();
  }
  const bool freeOnEnd = self->m_freeOnTerminate;
  const DWORD result = self->m_returnValue;
  self->m_finished = true;
  try {
    self->DoTerminate();
  } catch (...) {
    // Nobody is left to raise it to on this thread; the notice's failure is its own.
    OutputDebugStringW(u"TThreadD5: the end notice raised an exception");
  }
  if (freeOnEnd) {
    // Free-on-end workers belong to their thread; the exit-time cancel must not reach
    // one that is going.
    {
      auto& detached = DetachedThreads::instance();
      std::lock_guard guard(detached.lock);
      control->detachedWorker = nullptr;
    }
    delete self;
  }
  control->exitCode = result;
  control->ended.set();
}

void TThreadD5::Resume() {
  std::lock_guard lock(m_control->mutex);
  if (m_control->started || m_control->abandoned) return;
  m_control->started = true;
  m_suspended = false;
  m_control->changed.notify_all();
}

TThreadD5::DetachedId TThreadD5::ResumeDetached(std::unique_ptr<TThreadD5> worker) {
  auto& detached = DetachedThreads::instance();
  detached.joinEnded();
  worker->m_freeOnTerminate = true;
  auto entry = std::make_shared<DetachedThreads::Entry>();
  entry->thread = std::move(worker->m_thread);
  entry->control = worker->m_control;
  DetachedId id;
  {
    std::lock_guard guard(detached.lock);
    id = entry->id = ++detached.lastId;
    worker->m_control->detachedWorker = worker.get();
    detached.entries.push_back(std::move(entry));
  }
  worker.release()->Resume();
  return id;
}

void TThreadD5::CancelAndJoinDetached() {
  DetachedThreads::instance().cancelAndJoin();
}

void TThreadD5::CancelAndJoinDetached(DetachedId id) {
  if (id) DetachedThreads::instance().join(id, true);
}

bool TThreadD5::JoinDetached(DetachedId id) {
  return !id || DetachedThreads::instance().join(id, false);
}

void TThreadD5::Terminate() {
  m_terminated = true;
}

DWORD TThreadD5::WaitFor() {
  auto control = m_control;  // the worker may free itself while we wait
  waitServingSentMessages(control->ended);
  return control->exitCode;
}

void TThreadD5::TerminateAndWait() {
  if (m_suspended) return;
  // The worker itself (freeing itself at its end) and the window's thread inside this
  // worker's own synchronised call cannot wait for the end: it waits for them.
  if (GetCurrentThreadId() == m_control->threadId || t_synchronizing == this) return;
  // A finished body may still be delivering its end notice, which uses this object.
  if (!m_finished) Terminate();
  WaitFor();
}

DWORD TThreadD5::ThreadID() const {
  return m_control->threadId;
}

void TThreadD5::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThreadD5::Synchronize(const TThreadMethod& method) {
  m_synchronizeException = nullptr;
  m_method = method;
  HWND window;
  {
    std::lock_guard lock(g_workerLock);
    window = g_threadWindow;
  }
  SendMessageW(window, CM_EXECPROC, 0, reinterpret_cast<LPARAM>(this));
  m_method = nullptr;
  if (m_synchronizeException)
    std::rethrow_exception(std::exchange(m_synchronizeException, nullptr));
}

void FinalizeThreadWindow() {
  std::lock_guard lock(g_workerLock);
  if (g_threadWindow && DestroyWindow(g_threadWindow)) g_threadWindow = nullptr;
}

void FailThreadCreationForTesting(bool fail) {
  g_failThreadCreation = fail;
}

HWND ThreadWindowForTesting() {
  std::lock_guard lock(g_workerLock);
  return g_threadWindow;
}

int ThreadWorkerCountForTesting() {
  std::lock_guard lock(g_workerLock);
  return g_workerCount;
}

int DetachedThreadCountForTesting() {
  auto& detached = DetachedThreads::instance();
  std::lock_guard guard(detached.lock);
  return static_cast<int>(detached.entries.size());
}

}  // namespace qdx
