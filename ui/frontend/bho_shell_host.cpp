#include "ui/frontend/bho_shell_host.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include "platform/registry/registry.h"

namespace qdx {

namespace {

constexpr char16_t kSettingsKey[] = u"Software\\Quendrel\\MailMerge";
constexpr char16_t kWebClientOriginsValue[] = u"WebClientOrigins";

// The port a URL reaches, its scheme's default when none is written.
int effectivePort(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.port(scheme == "https" ? 443 : scheme == "http" ? 80 : -1);
}

}  // namespace

int HostProcessKindOf(const QString& executableName) {
  const QString name = executableName.toLower();
  // The browser stand-in plays Internet Explorer's part.
  if (name == "iexplore.exe" || name == "qdxbrowser") return kHostInternetExplorer;
  if (name == "explorer.exe") return kHostWindowsExplorer;
  return kHostOther;
}

int HostProcessKind() {
  static const int kind =
      HostProcessKindOf(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  return kind;
}

bool OriginListed(const QString& origins, const QUrl& page) {
  if (!page.isValid() || page.host().isEmpty()) return false;
  for (const QString& entry : origins.split(';', Qt::SkipEmptyParts)) {
    const QUrl origin(entry.trimmed(), QUrl::StrictMode);
    if (origin.isValid() && !origin.host().isEmpty() &&
        origin.scheme().compare(page.scheme(), Qt::CaseInsensitive) == 0 &&
        origin.host().compare(page.host(), Qt::CaseInsensitive) == 0 &&
        effectivePort(origin) == effectivePort(page))
      return true;
  }
  return false;
}

bool IsWebClientOrigin(const QUrl& page) {
  RegKey key;
  if (key.open(HKEY_LOCAL_MACHINE, kSettingsKey) != ERROR_SUCCESS) return false;
  const std::optional<std::u16string> origins = key.readString(kWebClientOriginsValue);
  return origins && OriginListed(QString::fromStdU16String(*origins), page);
}

}  // namespace qdx
