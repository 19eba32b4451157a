// Top-level Qt widgets as windows of the table: the widgets library's side of it.
#include "platform/win/qt_window.h"

#include <QEvent>
#include <QLayout>
#include <QVariant>
#include <QWidget>

#include "platform/win/process.h"
#include "platform/win/window_internal.h"

namespace qdx {

using namespace win_detail;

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
  return record && record->widget.data() == widget ? hwnd : nullptr;
}

QWidget* qtWindowWidget(HWND hWnd) {
  auto record = findRecord(hWnd);
  // Only registerQtWindow sets a record's widget.
  return record ? static_cast<QWidget*>(record->widget.data()) : nullptr;
}

void showLaidOut(QWidget& window) {
  window.ensurePolished();
  if (QLayout* layout = window.layout()) layout->activate();
  window.show();
}

}  // namespace qdx
