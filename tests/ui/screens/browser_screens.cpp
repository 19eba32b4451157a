// qdxbrowser's window showing a page, as the web client's users see it.
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/browser/browser_frame.h"
#include "tests/common/test_support.h"

namespace {

void serveFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// qdxbrowser on the stand-in web-client page, started as a user starts it: the
// libraries registered, the page server's origin listed, the page served. The
// program's window is another process's, so the screen is grabbed and shown.
bool shootWebClient(const std::function<bool(QWidget&, const QString&)>& shoot) {
  const QString bin = QString::fromStdString(qdx::test::binDir().string());
  if (QProcess::execute(bin + "/qdxhost", {"register"}) != 0) return false;
  QProcess server;
  server.start(bin + "/qdxwebserver", {"--pages", QDX_SOURCE_DIR "/host/webserver/pages"});
  int port = 0;
  while (port == 0 && server.waitForReadyRead(30000)) {
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    if (line.startsWith("listening on ")) port = line.section(':', -1).toInt();
  }
  if (port == 0) return false;
  const QString origin = QString("http://127.0.0.1:%1").arg(port);
  if (QProcess::execute(bin + "/qdxreg",
                        {"add", "HKLM\\Software\\Quendrel\\MailMerge", "/v", "WebClientOrigins",
                         "/t", "REG_SZ", "/d", origin, "/f"}) != 0)
    return false;
  QProcess browser;
  browser.start(bin + "/qdxbrowser", {origin + "/pages/webclient.html"});
  if (!browser.waitForStarted()) return false;
  serveFor(12000);
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0).copy(0, 0, 900, 420);
  browser.kill();
  browser.waitForFinished();
  server.kill();
  server.waitForFinished();
  QLabel picture;
  picture.setPixmap(screen);
  picture.move(0, 0);
  return shoot(picture, "TBrowserFrame_WebClient");
}

}  // namespace

bool shootBrowser(const std::filesystem::path& scratch,
                  const std::function<bool(QWidget&, const QString&)>& shoot) {
  const std::filesystem::path page = scratch / "browser-page.html";
  std::ofstream(page) << "<html><head><title>Ombrex CRM</title></head>"
                         "<body style=\"font-family: sans-serif\"><h2>Ombrex CRM</h2>"
                         "<p>Accounts, contacts and the mail merge of the web client.</p>"
                         "</body></html>";
  qdx::TBrowserFrame frame;
  frame.resize(800, 500);
  frame.show();
  QEventLoop loop;
  QObject::connect(frame.Page(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  frame.Navigate(QUrl::fromLocalFile(QString::fromStdString(page.string())));
  loop.exec();
  bool ok = shoot(frame, "TBrowserFrame");
  frame.hide();
  return shootWebClient(shoot) && ok;
}
