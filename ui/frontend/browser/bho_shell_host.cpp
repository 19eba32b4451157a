#include "ui/frontend/browser/bho_shell_host.h"

#include <QStringList>

#include "platform/browser/origin.h"
#include "platform/registry/registry.h"
#include "platform/win/files.h"
#include "ui/framework/text.h"

namespace qdx {

namespace {

constexpr char16_t kSettingsKey[] = u"Software\\Quendrel\\MailMerge";
constexpr char16_t kWebClientOriginsValue[] = u"WebClientOrigins";

}  // namespace

int HostProcessKindOf(const QString& executableName) {
  const QString name = executableName.toLower();
  // The browser stand-in plays Internet Explorer's part.
  if (name == "iexplore.exe" || name == "qdxbrowser") return kHostInternetExplorer;
  if (name == "explorer.exe") return kHostWindowsExplorer;
  return kHostOther;
}

int HostProcessKind() {
  // From the program's file, so that the answer holds before any QApplication exists.
  static const int kind =
      HostProcessKindOf(QString::fromStdString(hostProgramPath().filename().string()));
  return kind;
}

bool OriginListed(const QString& origins, const QUrl& page) {
  const QString pageOrigin = OriginText(page);
  if (pageOrigin.isEmpty()) return false;
  for (const QString& entry : origins.split(';', Qt::SkipEmptyParts))
    if (OriginText(QUrl(entry.trimmed(), QUrl::StrictMode)) == pageOrigin) return true;
  return false;
}

QString WebClientOrigins() {
  RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, kSettingsKey) != ERROR_SUCCESS) return {};
  const std::optional<std::u16string> origins = key.readString(kWebClientOriginsValue);
  return origins ? qs(*origins) : QString();
}

bool IsWebClientOrigin(const QUrl& page) {
  return OriginListed(WebClientOrigins(), page);
}

}  // namespace qdx
