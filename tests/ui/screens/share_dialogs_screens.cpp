// The share dialog and the owner-assignment picker on the sample database, read
// through a qdxwebserver of their own as the sample administrator.
#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTabWidget>
#include <filesystem>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "shared/scrambler.h"
#include "ui/templates/sharing/web_release_plugin.h"
#include "ui/templates/sharing/web_team_assign.h"

namespace {

constexpr char kSession[] = "screens-share";

std::u16string first(const std::filesystem::path& db, const std::u16string& sql) {
  auto connection = qdx::ado::Connection::create();
  connection->Open(qdx::crmdb::connectionStringFor(db));
  return connection->Execute(sql)->field(0L).Value().toString();
}

}  // namespace

bool shootShareDialogs(const std::filesystem::path& scratch,
                       const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  const std::filesystem::path db = scratch / "crm.db";
  bool ok = true;
  QProcess server;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QDX_WEBSERVER_SESSION", kSession);
  server.setProcessEnvironment(environment);
  server.start(QCoreApplication::applicationDirPath() + "/qdxwebserver",
               {"--database", QString::fromStdString(db.string()), "--session-user", "ADMIN",
                "--attachments", QString::fromStdString(db.parent_path().string())});
  int port = 0;
  while (port == 0 && server.waitForReadyRead(30000)) {
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    if (line.startsWith("listening on ")) port = line.section(':', -1).toInt();
  }
  if (port == 0) return false;
  const std::u16string url =
      utf8ToUtf16("http://127.0.0.1:" + std::to_string(port) + "/crm/QDXMailMergeServer.ashx");
  TCookies cookies;
  cookies.Add() = {u"ASP.NET_SessionId",
                   utf8ToUtf16(CryptString(kSession, cookieScramblerKey(), true))};
  {
    TdlgWebReleasePlugin share;
    share.PluginId = utf16ToUtf8(
        first(db, u"SELECT PLUGINID FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact E-mail'"));
    share.SetTemplateName(u"Contact E-mail");
    share.SetConnectionString(url);
    share.SetCookies(cookies);
    share.UserID = u"ADMIN";
    share.show();
    QApplication::processEvents();
    // What a user would have added before pressing OK.
    share.btnEveryoneClick();
    QApplication::processEvents();
    ok &= shoot(share, QStringLiteral("TdlgWebReleasePlugin"));
  }
  {
    TdlgWebTeamAssign picker;
    picker.SetConnectionString(url);
    picker.SetCookies(cookies);
    picker.UserID = u"UQDX10000001";
    picker.show();
    QApplication::processEvents();
    ok &= shoot(picker, QStringLiteral("TdlgWebTeamAssign"));
  }
  server.kill();
  server.waitForFinished();
  return ok;
}
