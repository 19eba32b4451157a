// qdxbrowser URL: shows a page in a browser window with the browser helpers listed in
// the registry, as the browser the CRM's web client runs in does.
#include <QApplication>
#include <QUrl>
#include <cstdio>
#include <cstring>

#include "platform/browser/browser_frame.h"
#include "platform/browser/script_bridge.h"
#include "platform/com/runtime.h"
#include "platform/win/qt_application.h"

namespace {

void usage(std::FILE* out) {
  std::fprintf(
      out,
      "usage: qdxbrowser URL\n"
      "Shows the page at URL in a browser window. The browser helper objects listed\n"
      "under HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER,\n"
      "\"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\"\n"
      "are created and given the browser when the window opens.\n"
      "  -h, --help   this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    usage(stderr);
    return 2;
  }
  qdx::PrepareBrowserApplication();
  qdx::PrepareQtApplication();
  QApplication app(argc, argv);
  const QUrl url = QUrl::fromUserInput(QString::fromLocal8Bit(argv[1]));
  if (!url.isValid()) {
    std::fprintf(stderr, "qdxbrowser: not a URL: %s\n", argv[1]);
    return 2;
  }
  CoInitialize(nullptr);
  int result = 0;
  {
    qdx::TBrowserFrame frame;
    frame.show();
    // Helpers first, so that they see the page's first events.
    frame.LoadHelpers();
    frame.Navigate(url);
    result = app.exec();
  }
  CoUninitialize();
  return result;
}
