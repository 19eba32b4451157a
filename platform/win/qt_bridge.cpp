// The bridge to Qt: our messages are dispatched while Qt's loops run (modal dialogs
// included). Top-level Qt widgets become windows of the table in qt_window.cpp.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>

#include "platform/win/process.h"
#include "platform/win/window_internal.h"

namespace qdx::win_detail {

namespace {

// Guards every queue's pump pointer: posters on other threads read it while its own
// thread may delete it.
std::mutex& pumpMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

QEvent::Type wakeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class MessagePump : public QObject {
 public:
  explicit MessagePump(std::weak_ptr<ThreadQueue> queue) : m_queue(std::move(queue)) {}

  // Arms a Qt timer for the queue's next due timer; on the pump's thread only.
  void arm() {
    auto queue = m_queue.lock();
    if (!queue) return;
    std::optional<Clock::time_point> next;
    {
      std::lock_guard lock(queue->mutex);
      for (auto& timer : queue->timers)
        if (!next || timer.due < *next) next = timer.due;
    }
    if (m_timerId) {
      killTimer(m_timerId);
      m_timerId = 0;
    }
    if (!next) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now());
    m_timerId = startTimer(std::max<int>(0, static_cast<int>(ms.count())), Qt::PreciseTimer);
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == wakeEventType()) {
      if (auto queue = m_queue.lock()) {
        queue->wakePosted = false;
        dispatchPending(queue);
      }
      return true;
    }
    return QObject::event(e);
  }

  void timerEvent(QTimerEvent* e) override {
    if (e->timerId() != m_timerId) return;
    killTimer(m_timerId);
    m_timerId = 0;
    if (auto queue = m_queue.lock()) dispatchPending(queue);
  }

 private:
  std::weak_ptr<ThreadQueue> m_queue;
  int m_timerId = 0;
};

// Pumps live on their threads and must go before the application that owns those
// threads' Qt data; a later application gets fresh ones.
void retirePumps() {
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    for (auto& [id, weak] : t.queues)
      if (auto queue = weak.lock()) queues.push_back(queue);
  }
  std::lock_guard lock(pumpMutex());
  for (auto& queue : queues) {
    QObject* pump = queue->pump.data();
    queue->pump = nullptr;
    queue->wakePosted = false;
    if (!pump) continue;
    if (pump->thread() == QThread::currentThread())
      delete pump;
    else
      pump->deleteLater();
  }
}

void watchApplication() {
  static QCoreApplication* watched = nullptr;
  QCoreApplication* app = QCoreApplication::instance();
  if (watched == app) return;
  watched = app;
  qAddPostRoutine([] {
    retirePumps();
    watched = nullptr;
  });
}

}  // namespace

void ensurePump(const std::shared_ptr<ThreadQueue>& queue, Asker asker) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  std::lock_guard lock(pumpMutex());
  if (queue->pump) return;
  if (asker == Asker::OwnerThread) {
    queue->pump = new MessagePump(queue);
  } else if (queue->threadId == GetCurrentProcessId()) {
    // The main thread may sit in a Qt loop it entered before it ever asked for
    // messages; its QThread lives as long as the application, so we may push to it.
    auto* pump = new MessagePump(queue);
    pump->moveToThread(app->thread());
    queue->pump = pump;
  } else {
    return;
  }
  watchApplication();
}

void postQtWake(const std::shared_ptr<ThreadQueue>& queue) {
  if (!QCoreApplication::instance()) return;
  ensurePump(queue,
             queue->threadId == GetCurrentThreadId() ? Asker::OwnerThread : Asker::OtherThread);
  std::lock_guard lock(pumpMutex());
  if (!queue->pump || queue->wakePosted.exchange(true)) return;
  QCoreApplication::postEvent(queue->pump.data(), new QEvent(wakeEventType()));
}

void scheduleQtTimer(const std::shared_ptr<ThreadQueue>& queue) {
  MessagePump* pump = nullptr;
  {
    std::lock_guard lock(pumpMutex());
    pump = static_cast<MessagePump*>(queue->pump.data());
  }
  // Only the pump's own thread may start its timers (and delete it), so it stays valid.
  if (pump && pump->thread() == QThread::currentThread()) pump->arm();
}

void deletePump(ThreadQueue& queue) {
  std::lock_guard lock(pumpMutex());
  QObject* pump = queue.pump.data();
  queue.pump = nullptr;
  if (pump && pump->thread() == QThread::currentThread()) delete pump;
}

bool qtDrivesCurrentThread() {
  return QCoreApplication::instance() && QAbstractEventDispatcher::instance() != nullptr;
}

void processQtEvents() {
  QCoreApplication::processEvents();
}

}  // namespace qdx::win_detail
