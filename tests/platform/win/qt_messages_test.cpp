// What Qt prints from a program of ours (qt_application.h): the browser engine's notices
// of how it started are dropped; its warnings, and every other message, reach the
// handler that was there before.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

#include "platform/win/qt_application.h"

namespace {

std::vector<std::string>& passed() {
  static std::vector<std::string> messages;
  return messages;
}

void keep(QtMsgType, const QMessageLogContext&, const QString& message) {
  passed().push_back(message.toStdString());
}

TEST(QtMessagesTest, TheBrowserEnginesNoticesAreDroppedAndItsWarningsPass) {
  qInstallMessageHandler(keep);
  qdx::PrepareQtApplication();  // filters in front of keep
  const QLoggingCategory engine("qt.webenginecontext", QtInfoMsg);
  qInfo("Sandboxing disabled by user.");
  qWarning("No suitable graphics backend found\n");
  qCInfo(engine, "GL Type: disabled");
  qCWarning(engine, "the engine cannot start its GPU process");
  qWarning("No suitable graphics backend found for the printer");
  qInfo("a notice of ours");
  qInstallMessageHandler(nullptr);
  EXPECT_EQ(passed(),
            (std::vector<std::string>{"the engine cannot start its GPU process",
                                      "No suitable graphics backend found for the printer",
                                      "a notice of ours"}));
}

}  // namespace
