// Finding the widgets backend, loading its library when a QApplication needs it.
#include "platform/win/widget_backend.h"

#include <QCoreApplication>
#include <atomic>

#include "platform/win/library_loader.h"

namespace qdx::win_detail {
namespace {

std::atomic<WidgetBackend*> g_backend{nullptr};

}  // namespace

void installWidgetBackend(WidgetBackend* backend) {
  g_backend.store(backend);
}

WidgetBackend* installedWidgetBackend() {
  return g_backend.load();
}

bool widgetApplicationExists() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && app->inherits("QApplication");
}

WidgetBackend* widgetBackend() {
  if (WidgetBackend* backend = g_backend.load()) return backend;
  if (!widgetApplicationExists()) return nullptr;
  // Loading the library installs its backend; the entry point gives the same one.
  const auto entry = loadLibraryFunction<WidgetBackendFn>(platformLibraryPath(kWidgetsLibrary),
                                                          kWidgetBackendEntry, "widgets library");
  WidgetBackend* backend = entry();
  installWidgetBackend(backend);
  return backend;
}

}  // namespace qdx::win_detail
