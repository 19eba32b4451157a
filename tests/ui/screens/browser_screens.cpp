// qdxbrowser's window showing a page, as the web client's users see it.
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/browser/browser_frame.h"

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
  return shoot(frame, "TBrowserFrame");
}
