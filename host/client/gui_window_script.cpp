#include "host/client/gui_window_script.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace qdx::host {

WhenWindowShown::WhenWindowShown(QString objectName, std::function<void(QWidget&)> action)
    : m_objectName(std::move(objectName)), m_action(std::move(action)) {
  if (m_action) qApp->installEventFilter(this);
}

WhenWindowShown::~WhenWindowShown() {
  qApp->removeEventFilter(this);
}

bool WhenWindowShown::eventFilter(QObject* watched, QEvent* event) {
  if (!m_done && event->type() == QEvent::Show && watched->isWidgetType() &&
      watched->objectName() == m_objectName) {
    auto* window = static_cast<QWidget*>(watched);
    if (window->isWindow()) {
      m_done = true;
      // Queued ahead of the scripted presses, which are queued after the show returns.
      QTimer::singleShot(0, window, [this, shown = QPointer<QWidget>(window)] {
        if (shown) m_action(*shown);
      });
    }
  }
  return false;
}

}  // namespace qdx::host
