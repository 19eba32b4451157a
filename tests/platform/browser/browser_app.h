// The one QApplication of the browser tests, made as WebEngine needs it, a wait that
// serves the page's events meanwhile, and the page server. Test thread only.
#pragma once

#include <QApplication>
#include <QProcess>
#include <filesystem>
#include <functional>
#include <string>

class QWebEnginePage;

namespace qdx::test {

QApplication& browserApplication();
// Serves events until condition holds or 30 s have passed; gives the condition.
bool serveUntil(const std::function<bool()>& condition);
// Runs an async function body in the page and gives its value as text ("!" and the
// message and HRESULT when it throws; "timed out" after 30 s).
std::string runScript(QWebEnginePage& page, const QString& body);

// `qdxwebserver --pages FOLDER` on a free port of 127.0.0.1 while the object lives.
class PageServer {
 public:
  explicit PageServer(const std::filesystem::path& folder);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;
  int port() const { return m_port; }
  // The page server's address for path, as host (127.0.0.1 or localhost) names it.
  QString url(const QString& path, const QString& host = "127.0.0.1") const;

 private:
  QProcess m_process;
  int m_port = 0;
};

}  // namespace qdx::test
