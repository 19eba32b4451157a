#include "platform/win/event_guard.h"

#include <QCoreApplication>
#include <QThread>
#include <QVariant>
#include <exception>

#include "platform/base/unicode.h"
#include "platform/win/message_box.h"

namespace qdx {
namespace {

int g_installs = 0;  // GUI thread only

void showException(const char* message) {
  // The display name is a property of a GUI application (read by name, so that this
  // library needs Qt Core only); a core application is known by its name.
  QCoreApplication* app = QCoreApplication::instance();
  const QVariant displayName = app ? app->property("applicationDisplayName") : QVariant();
  const std::u16string title =
      (displayName.isValid() ? displayName.toString() : QCoreApplication::applicationName())
          .toStdU16String();
  MessageBoxW(nullptr, utf8ToUtf16(message).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

// Qt's notify callback: data holds the receiver, the event and where the result goes.
// Answering true means the callback delivered the event itself.
bool guardedDelivery(void** data) {
  QCoreApplication* app = QCoreApplication::instance();
  // Other threads' objects keep Qt's own delivery: their events are not the windows'.
  if (!app || QThread::currentThread() != app->thread()) return false;
  auto* receiver = static_cast<QObject*>(data[0]);
  auto* event = static_cast<QEvent*>(data[1]);
  auto* result = static_cast<bool*>(data[2]);
  try {
    *result = app->notify(receiver, event);
  } catch (const std::exception& e) {
    *result = true;
    showException(e.what());
  } catch (...) {
    *result = true;
    showException("Unknown exception.");
  }
  return true;
}

}  // namespace

void InstallEventGuard() {
  if (g_installs++ == 0)
    QInternal::registerCallback(QInternal::EventNotifyCallback, &guardedDelivery);
}

void RemoveEventGuard() {
  if (g_installs > 0 && --g_installs == 0)
    QInternal::unregisterCallback(QInternal::EventNotifyCallback, &guardedDelivery);
}

bool EventGuardInstalled() {
  return g_installs > 0;
}

}  // namespace qdx
