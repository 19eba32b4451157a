#include "tests/platform/browser/browser_app.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include "platform/browser/script_bridge.h"
#include "tests/common/test_support.h"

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

std::string runScript(QWebEnginePage& page, const QString& body) {
  page.runJavaScript("window.__r = undefined; (async () => {" + body +
                     "})().then(v => { window.__r = String(v); },"
                     " e => { window.__r = '!' + e.message + '|' + e.hr; });");
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 30000) {
    QVariant value;
    bool answered = false;
    page.runJavaScript("window.__r", [&](const QVariant& v) {
      value = v;
      answered = true;
    });
    while (!answered) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (value.isValid() && !value.isNull()) return value.toString().toStdString();
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
  }
  return "timed out";
}

PageServer::PageServer(const std::filesystem::path& folder) {
  m_process.start(QString::fromStdString((binDir() / "qdxwebserver").string()),
                  {"--pages", QString::fromStdString(folder.string())});
  while (m_port == 0 && m_process.waitForReadyRead(30000)) {
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    if (line.startsWith("listening on ")) m_port = line.section(':', -1).toInt();
  }
}

PageServer::~PageServer() {
  m_process.kill();
  m_process.waitForFinished();
}

QString PageServer::url(const QString& path, const QString& host) const {
  return QString("http://%1:%2%3").arg(host).arg(m_port).arg(path);
}

}  // namespace qdx::test
