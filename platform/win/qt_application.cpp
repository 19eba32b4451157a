#include "platform/win/qt_application.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "platform/base/root.h"

namespace qdx {

namespace {

QtMessageHandler g_previous = nullptr;  // set once, before the application exists

// A window that asks the window manager for something the platform cannot do loses
// nothing: the notice says only that, and to a user it reads as a fault.
bool isMissingFeatureNotice(const QString& message) {
  return message.startsWith(QLatin1String("This plugin does not support "));
}

void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && isMissingFeatureNotice(message)) return;
  if (g_previous) {
    g_previous(type, context, message);
    return;
  }
  // No handler before ours: Qt's default, which writes the formatted line to stderr.
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

void PrepareQtApplication() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); !runtime || !*runtime)
    ::setenv("XDG_RUNTIME_DIR", platformDir(PlatformDir::Runtime, CreateFolder::IfMissing).c_str(),
             1);
  static const bool installed = [] {
    g_previous = qInstallMessageHandler(filterMessages);
    return true;
  }();
  (void)installed;
}

}  // namespace qdx
