#include "platform/browser/origin.h"

namespace qdx {

QString OriginText(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  const int defaultPort = scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
  QString host = url.host(QUrl::FullyEncoded).toLower();
  if (host.contains(':')) host = '[' + host + ']';
  const int port = url.port(defaultPort);
  return scheme + "://" + host + (port != defaultPort ? ':' + QString::number(port) : QString());
}

bool SameOriginAndPath(const QUrl& a, const QUrl& b) {
  const QString origin = OriginText(a);
  if (origin.isEmpty() || origin != OriginText(b)) return false;
  const auto pathOf = [](const QUrl& url) {
    const QString path = url.path();
    return path.isEmpty() ? QStringLiteral("/") : path;
  };
  return pathOf(a).compare(pathOf(b), Qt::CaseInsensitive) == 0;
}

}  // namespace qdx
