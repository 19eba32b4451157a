// The origin of a URL as page script writes it. Plain text work on QUrl, kept out of
// the browser library so that code which only compares origins does not load the
// browser engine. Any thread.
#pragma once

#include <QString>
#include <QUrl>

namespace qdx {

// A URL's origin as page script writes it (location.origin): "scheme://host[:port]",
// the port left out when it is the scheme's default; empty for a URL without a host.
QString OriginText(const QUrl& url);

}  // namespace qdx
