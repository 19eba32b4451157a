// Message queues, posting and sending, timers and the message loop.
#include "platform/win/message.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/com/hresult.h"
#include "platform/win/process.h"
#include "platform/win/window_internal.h"

namespace qdx::win_detail {

namespace {

// Set when the thread's queue is retired. Plain data, so it stays readable after the
// holder below has gone, while the thread runs its last exit handlers.
thread_local constinit bool t_queueRetired = false;

// Retires the thread's queue when the thread ends: its windows go, senders waiting on
// it are released with 0.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    t_queueRetired = true;
    if (!queue) return;
    {
      auto& t = table();
      std::lock_guard lock(t.mutex);
      t.queues.erase(queue->threadId);
      std::erase_if(t.windows, [this](const auto& entry) {
        return entry.second->threadId == queue->threadId && !entry.second->widget;
      });
    }
    std::deque<std::shared_ptr<SentMessage>> orphans;
    {
      std::lock_guard lock(queue->mutex);
      queue->alive = false;
      orphans.swap(queue->sent);
      for (auto& sent : orphans) sent->state = SentMessage::State::Done;
    }
    for (auto& sent : orphans)
      if (auto sender = sent->sender.lock()) notify(*sender);
    deletePump(*queue);
  }
};

thread_local QueueHolder t_queue;

DWORD tickCount() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

bool inFilter(const MSG& msg, HWND hWnd, UINT filterMin, UINT filterMax) {
  if (hWnd && msg.hwnd != hWnd) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

// Whether a read message leaves the queue (PeekMessage's PM_REMOVE), and whether
// messages for the thread rather than a window are left for the thread's own loop.
enum class Removal { keep, remove };
enum class Addressee { any, windowOnly };

Removal removalOf(UINT removeMsg) {
  return removeMsg & PM_REMOVE ? Removal::remove : Removal::keep;
}

// Takes (or copies) the first posted message that passes the filter.
bool takePosted(ThreadQueue& queue, MSG* out, HWND hWnd, UINT filterMin, UINT filterMax,
                Removal removal, Addressee addressee) {
  std::lock_guard lock(queue.mutex);
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (addressee == Addressee::windowOnly && !it->hwnd) continue;
    if (!inFilter(*it, hWnd, filterMin, filterMax)) continue;
    *out = *it;
    if (removal == Removal::remove) queue.posted.erase(it);
    return true;
  }
  return false;
}

// WM_TIMER is not queued: it is made when the queue is read and a timer is due.
bool takeDueTimer(ThreadQueue& queue, MSG* out, HWND hWnd, UINT filterMin, UINT filterMax,
                  Removal removal, Addressee addressee) {
  std::lock_guard lock(queue.mutex);
  const auto now = Clock::now();
  for (auto& timer : queue.timers) {
    if (timer.due > now) continue;
    MSG msg;
    msg.hwnd = timer.hwnd;
    msg.message = WM_TIMER;
    msg.wParam = timer.id;
    msg.lParam = reinterpret_cast<LPARAM>(timer.proc);
    msg.time = tickCount();
    if (addressee == Addressee::windowOnly && !msg.hwnd && !timer.proc) continue;
    if (!inFilter(msg, hWnd, filterMin, filterMax)) continue;
    if (removal == Removal::remove) timer.due = now + std::chrono::milliseconds(timer.elapseMs);
    *out = msg;
    return true;
  }
  return false;
}

std::optional<Clock::time_point> nextTimerDue(ThreadQueue& queue) {
  std::optional<Clock::time_point> next;
  for (auto& timer : queue.timers)
    if (!next || timer.due < *next) next = timer.due;
  return next;
}

bool hasInput(ThreadQueue& queue, DWORD wakeMask) {
  if ((wakeMask & QS_SENDMESSAGE) && !queue.sent.empty()) return true;
  if ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) &&
      (!queue.posted.empty() || queue.quitPending))
    return true;
  if (wakeMask & QS_TIMER) {
    auto next = nextTimerDue(queue);
    if (next && *next <= Clock::now()) return true;
  }
  return false;
}

Clock::time_point deadlineAfter(DWORD milliseconds) {
  if (milliseconds == INFINITE) return Clock::time_point::max();
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Blocks until the queue's generation moves, the deadline passes or a timer falls due.
// Whether a timer falling due ends the wait.
enum class TimerWake { ignored, wakes };

void waitForWake(ThreadQueue& queue, std::uint64_t seen, Clock::time_point deadline,
                 TimerWake timers) {
  std::unique_lock lock(queue.mutex);
  auto until = deadline;
  if (timers == TimerWake::wakes) {
    if (auto next = nextTimerDue(queue); next && *next < until) until = *next;
  }
  if (until == Clock::time_point::max()) {
    queue.wakeup.wait(lock, [&] { return queue.generation != seen; });
  } else {
    queue.wakeup.wait_until(lock, until, [&] { return queue.generation != seen; });
  }
}

std::uint64_t generationOf(ThreadQueue& queue) {
  std::lock_guard lock(queue.mutex);
  return queue.generation;
}

}  // namespace

std::shared_ptr<ThreadQueue> existingCurrentQueue() {
  if (t_queueRetired) return nullptr;
  return t_queue.queue;
}

std::shared_ptr<ThreadQueue> currentQueue() {
  if (t_queueRetired) {
    // Code that runs after the thread's queue was retired (an exit handler) may still
    // wait or send, but gets a queue of its own for that: no other thread finds it,
    // and nothing can be posted or sent to it.
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    queue->alive = false;
    return queue;
  }
  if (!t_queue.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    {
      auto& t = table();
      std::lock_guard lock(t.mutex);
      t.queues[queue->threadId] = queue;
    }
    t_queue.queue = queue;
  }
  ensurePump(t_queue.queue, Asker::OwnerThread);
  return t_queue.queue;
}

std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.queues.find(threadId);
  return it == t.queues.end() ? nullptr : it->second.lock();
}

void notify(ThreadQueue& queue) {
  std::lock_guard lock(queue.mutex);
  ++queue.generation;
  queue.wakeup.notify_all();
}

void wake(const std::shared_ptr<ThreadQueue>& queue) {
  notify(*queue);
  postQtWake(queue);
}

bool serveSentMessages(ThreadQueue& queue) {
  bool served = false;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard lock(queue.mutex);
      while (!queue.sent.empty() && !sent) {
        sent = queue.sent.front();
        queue.sent.pop_front();
        // A sender that gave up before we began no longer wants this message.
        if (sent->state == SentMessage::State::Abandoned)
          sent.reset();
        else
          sent->state = SentMessage::State::Running;
      }
    }
    if (!sent) return served;
    served = true;
    LRESULT result = 0;
    auto record = findRecord(sent->hwnd);
    if (record) {
      const LPARAM lParam =
          sent->msg == WM_COPYDATA ? reinterpret_cast<LPARAM>(&sent->copyData) : sent->lParam;
      result = callProcedure(record, sent->msg, sent->wParam, lParam);
    }
    {
      std::lock_guard lock(queue.mutex);
      sent->result = result;
      sent->delivered = record != nullptr;
      sent->state = SentMessage::State::Done;
    }
    if (auto sender = sent->sender.lock()) notify(*sender);
  }
}

void dispatchPending(const std::shared_ptr<ThreadQueue>& queue) {
  for (;;) {
    serveSentMessages(*queue);
    MSG msg;
    if (takePosted(*queue, &msg, nullptr, 0, 0, Removal::remove, Addressee::windowOnly) ||
        takeDueTimer(*queue, &msg, nullptr, 0, 0, Removal::remove, Addressee::windowOnly)) {
      DispatchMessageW(&msg);
      continue;
    }
    break;
  }
  scheduleQtTimer(queue);
}

}  // namespace qdx::win_detail

using namespace qdx::win_detail;

namespace {

// Queues a posted message unless the queue's thread has ended (then goneError).
BOOL postTo(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg, DWORD goneError) {
  if (!queue) {
    SetLastError(goneError);
    return FALSE;
  }
  {
    std::lock_guard lock(queue->mutex);
    if (!queue->alive) {
      SetLastError(goneError);
      return FALSE;
    }
    queue->posted.push_back(msg);
  }
  wake(queue);
  return TRUE;
}

}  // namespace

BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  if (!hWnd) {
    queue = currentQueue();
  } else if (auto record = findRecord(hWnd)) {
    queue = record->queue.lock();
  }
  return postTo(queue, MSG{hWnd, msg, wParam, lParam, tickCount(), POINT{}},
                ERROR_INVALID_WINDOW_HANDLE);
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  return postTo(queueOfThread(threadId), MSG{nullptr, msg, wParam, lParam, tickCount(), POINT{}},
                ERROR_INVALID_THREAD_ID);
}

void PostQuitMessage(int exitCode) {
  auto queue = currentQueue();
  {
    std::lock_guard lock(queue->mutex);
    queue->quitPending = true;
    queue->quitCode = exitCode;
  }
  wake(queue);
}

namespace {

// The cross-thread half of SendMessageW and SendMessageTimeoutW. *result holds the
// procedure's answer when it is Delivered, else 0.
enum class SendOutcome { Delivered, TimedOut, Undelivered };
// Whether the sender serves messages sent to its own thread while it waits
// (SendMessageTimeout's SMTO_BLOCK says it does not).
enum class WhileWaiting { ServeSent, Block };
SendOutcome sendAcross(const std::shared_ptr<WindowRecord>& record, UINT msg, WPARAM wParam,
                       LPARAM lParam, WhileWaiting waiting, DWORD timeoutMs, LRESULT* result) {
  *result = 0;
  auto target = record->queue.lock();
  if (!target) return SendOutcome::Undelivered;  // the window's thread has ended
  auto self = currentQueue();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = record->hwnd;
  sent->msg = msg;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  if (msg == WM_COPYDATA && lParam) {
    const auto* source = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (source->cbData && source->lpData) {
      const auto* bytes = static_cast<const BYTE*>(source->lpData);
      sent->copyBytes.assign(bytes, bytes + source->cbData);
    }
    sent->copyData.dwData = source->dwData;
    sent->copyData.cbData = source->cbData;
    sent->copyData.lpData = sent->copyBytes.empty() ? nullptr : sent->copyBytes.data();
  }
  {
    std::lock_guard lock(target->mutex);
    if (!target->alive) return SendOutcome::Undelivered;
    target->sent.push_back(sent);
  }
  wake(target);

  const auto deadline = deadlineAfter(timeoutMs);
  for (;;) {
    const auto seen = generationOf(*self);
    {
      std::lock_guard lock(target->mutex);
      if (sent->state == SentMessage::State::Done) {
        // Not delivered: the window or its thread went before the message was served.
        if (!sent->delivered) return SendOutcome::Undelivered;
        *result = sent->result;
        return SendOutcome::Delivered;
      }
      if (Clock::now() >= deadline) {
        // Not begun: drop it. Running: let it finish unseen; the record is shared.
        if (sent->state == SentMessage::State::Pending) sent->state = SentMessage::State::Abandoned;
        return SendOutcome::TimedOut;
      }
    }
    // Serving our own incoming sends keeps two threads that send to each other alive.
    if (waiting == WhileWaiting::ServeSent && serveSentMessages(*self)) continue;
    waitForWake(*self, seen, deadline, TimerWake::ignored);
  }
}

}  // namespace

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto record = findRecord(hWnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (record->threadId == GetCurrentThreadId()) return callProcedure(record, msg, wParam, lParam);
  LRESULT result = 0;
  sendAcross(record, msg, wParam, lParam, WhileWaiting::ServeSent, INFINITE, &result);
  return result;
}

LRESULT SendMessageTimeoutW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMs, UINT_PTR* result) {
  if (result) *result = 0;
  auto record = findRecord(hWnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT answer = 0;
  if (record->threadId == GetCurrentThreadId()) {
    answer = callProcedure(record, msg, wParam, lParam);
  } else {
    switch (sendAcross(record, msg, wParam, lParam,
                       flags & SMTO_BLOCK ? WhileWaiting::Block : WhileWaiting::ServeSent,
                       timeoutMs, &answer)) {
      case SendOutcome::Delivered:
        break;
      case SendOutcome::TimedOut:
        SetLastError(ERROR_TIMEOUT);
        return 0;
      case SendOutcome::Undelivered:
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
  }
  if (result) *result = static_cast<UINT_PTR>(answer);
  return 1;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  struct Registered {
    std::mutex mutex;
    std::map<QString, UINT> ids;
    UINT next = 0xC000;
  };
  static Registered* registered = new Registered;
  const QString key = QString::fromUtf16(name).toCaseFolded();
  std::lock_guard lock(registered->mutex);
  auto [it, added] = registered->ids.emplace(key, registered->next);
  if (added) ++registered->next;
  return it->second;
}

BOOL GetMessageW(MSG* msg, HWND hWnd, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  auto queue = currentQueue();
  for (;;) {
    const auto seen = generationOf(*queue);
    serveSentMessages(*queue);
    if (takePosted(*queue, msg, hWnd, filterMin, filterMax, Removal::remove, Addressee::any))
      return TRUE;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->quitPending) {
        queue->quitPending = false;
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, tickCount(), {}};
        return FALSE;
      }
    }
    if (takeDueTimer(*queue, msg, hWnd, filterMin, filterMax, Removal::remove, Addressee::any))
      return TRUE;
    waitForWake(*queue, seen, Clock::time_point::max(), TimerWake::wakes);
  }
}

BOOL PeekMessageW(MSG* msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) return FALSE;
  auto queue = currentQueue();
  serveSentMessages(*queue);
  const Removal removal = removalOf(removeMsg);
  if (takePosted(*queue, msg, hWnd, filterMin, filterMax, removal, Addressee::any)) return TRUE;
  {
    std::lock_guard lock(queue->mutex);
    if (queue->quitPending) {
      if (removal == Removal::remove) queue->quitPending = false;
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, tickCount(), {}};
      return TRUE;
    }
  }
  return takeDueTimer(*queue, msg, hWnd, filterMin, filterMax, removal, Addressee::any) ? TRUE
                                                                                        : FALSE;
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  auto record = findRecord(msg->hwnd);
  if (!record || record->threadId != GetCurrentThreadId()) return 0;
  return callProcedure(record, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> queue = currentQueue();
  if (hWnd) {
    auto record = findRecord(hWnd);
    if (!record || record->threadId != GetCurrentThreadId()) {
      SetLastError(record ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  // The platform raises intervals below 10 ms to 10 ms.
  elapseMs = std::max<UINT>(elapseMs, 10);
  UINT_PTR result;
  {
    std::lock_guard lock(queue->mutex);
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; });
    // A thread timer keeps its id when it is set again; an unknown id gets a new one.
    if (!hWnd && it == queue->timers.end()) id = queue->nextThreadTimerId++;
    Timer timer{hWnd, id, elapseMs, proc, Clock::now() + std::chrono::milliseconds(elapseMs)};
    if (it == queue->timers.end())
      queue->timers.push_back(timer);
    else
      *it = timer;
    result = hWnd ? 1 : id;
  }
  notify(*queue);
  scheduleQtTimer(queue);
  return result;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
  auto queue = existingCurrentQueue();
  if (!queue) return FALSE;
  std::lock_guard lock(queue->mutex);
  const auto before = queue->timers.size();
  std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; });
  return queue->timers.size() != before ? TRUE : FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, qdx::WaitableEvent* const* events, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
  if (waitAll && count > 1) {
    // Nothing here needs all of several events at once; refuse rather than guess.
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto queue = currentQueue();
  for (DWORD i = 0; i < count; ++i) events[i]->addWaiter(queue);
  const auto deadline = deadlineAfter(milliseconds);
  DWORD outcome = WAIT_TIMEOUT;
  for (;;) {
    const auto seen = generationOf(*queue);
    bool done = false;
    for (DWORD i = 0; i < count && !done; ++i) {
      if (events[i]->tryAcquire()) {
        outcome = WAIT_OBJECT_0 + i;
        done = true;
      }
    }
    if (!done) {
      std::lock_guard lock(queue->mutex);
      if (hasInput(*queue, wakeMask)) {
        outcome = WAIT_OBJECT_0 + count;
        done = true;
      }
    }
    if (done || Clock::now() >= deadline) break;
    waitForWake(*queue, seen, deadline,
                wakeMask & QS_TIMER ? TimerWake::wakes : TimerWake::ignored);
  }
  for (DWORD i = 0; i < count; ++i) events[i]->removeWaiter(queue.get());
  return outcome;
}

namespace qdx {

void processMessages() {
  auto queue = currentQueue();
  dispatchPending(queue);
  if (qtDrivesCurrentThread()) processQtEvents();
}

bool hasMessageQueue() {
  return existingCurrentQueue() != nullptr;
}

}  // namespace qdx
