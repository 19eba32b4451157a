#include "tests/platform/browser/browser_app.h"

#include <QElapsedTimer>

#include "platform/browser/script_bridge.h"

namespace qdx::test {

QApplication& browserApplication() {
  static int argc = 1;
  static char name[] = "platform_browser_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    PrepareBrowserApplication();
    return new QApplication(argc, argv);
  }();
  return *app;
}

bool serveUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 30000) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

}  // namespace qdx::test
