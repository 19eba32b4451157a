#include "platform/win/qt_application.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/root.h"

namespace qdx {

namespace {

QtMessageHandler g_previous = nullptr;  // set once, before the application exists

// A window that asks the window manager for something the platform cannot do loses
// nothing: the notice says only that, and to a user it reads as a fault.
bool isMissingFeatureNotice(const QString& message) {
  return message.startsWith(QLatin1String("This plugin does not support "));
}

// The browser engine reports how it started (its sandbox, which we turn off as root;
// its graphics set-up, and that without a GPU it draws in software): a program that
// shows a page is not to print the engine's state. Its warnings and errors pass.
bool isBrowserEngineNotice(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (context.category && std::strcmp(context.category, "qt.webenginecontext") == 0)
    return type == QtInfoMsg || type == QtDebugMsg;
  // The engine ends some of its lines with a line break of its own.
  const QString line = message.trimmed();
  return (type == QtInfoMsg && line == QLatin1String("Sandboxing disabled by user.")) ||
         (type == QtWarningMsg && line == QLatin1String("No suitable graphics backend found"));
}

void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && isMissingFeatureNotice(message)) return;
  if (isBrowserEngineNotice(type, context, message)) return;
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
