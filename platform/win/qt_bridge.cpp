// The bridge to Qt: our messages are dispatched while Qt's loops run (modal dialogs
// included), and top-level Qt widgets become windows of the table.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>
#include <QVariant>
#include <QWidget>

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

namespace {

// Keeps the table's copy of a widget's title, visibility and enabled state current, so
// that any thread can find it without touching the widget.
class WidgetWatcher : public QObject {
 public:
  WidgetWatcher(QWidget* widget, std::shared_ptr<WindowRecord> record)
      : QObject(widget), m_record(std::move(record)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* widget = static_cast<QWidget*>(watched);
    switch (e->type()) {
      case QEvent::WindowTitleChange:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::EnabledChange: {
        std::lock_guard lock(table().mutex);
        m_record->title = widget->windowTitle().toStdU16String();
        m_record->visible = widget->isVisible();
        m_record->enabled = widget->isEnabled();
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  std::shared_ptr<WindowRecord> m_record;
};

constexpr const char* kHandleProperty = "qdxWindowHandle";

}  // namespace

}  // namespace qdx::win_detail

namespace qdx {

using namespace win_detail;

HWND registerQtWindow(QWidget* widget, std::u16string_view className, WindowProcedure procedure,
                      HWND parent) {
  if (!widget) return nullptr;
  if (HWND existing = qtWindowHandle(widget)) return existing;
  auto record = std::make_shared<WindowRecord>();
  record->className = className;
  record->parent = parent;
  record->title = widget->windowTitle().toStdU16String();
  record->visible = widget->isVisible();
  record->enabled = widget->isEnabled();
  record->threadId = GetCurrentThreadId();
  record->processId = GetCurrentProcessId();
  record->procedure = std::move(procedure);
  record->queue = currentQueue();
  record->widget = widget;
  HWND hwnd = addWindow(record);
  widget->setProperty(kHandleProperty, QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
  widget->installEventFilter(new WidgetWatcher(widget, record));
  QObject::connect(widget, &QObject::destroyed, [hwnd] { removeWindow(hwnd); });
  return hwnd;
}

HWND qtWindowHandle(const QWidget* widget) {
  if (!widget) return nullptr;
  const QVariant value = widget->property(kHandleProperty);
  if (!value.isValid()) return nullptr;
  HWND hwnd = reinterpret_cast<HWND>(value.value<quintptr>());
  auto record = findRecord(hwnd);
  return record && record->widget == widget ? hwnd : nullptr;
}

QWidget* qtWindowWidget(HWND hWnd) {
  auto record = findRecord(hWnd);
  return record ? record->widget.data() : nullptr;
}

}  // namespace qdx
