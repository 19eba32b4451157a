// The origin of a URL as page script writes it, and the origin-and-path test of pages
// that get credentials or objects. Plain text work on QUrl, kept out of the browser
// library so that code which only compares origins does not load the browser engine.
// Any thread.
#pragma once

#include <QString>
#include <QUrl>

namespace qdx {

// A URL's origin as page script writes it (location.origin): "scheme://host[:port]",
// the port left out when it is the scheme's default; empty for a URL without a host.
QString OriginText(const QUrl& url);

// True when both URLs have a host and the same scheme, host and effective port (a
// default port written out or left out is the same port) and the same path, case
// ignored in host and path; an empty path is "/". The query and fragment do not count.
bool SameOriginAndPath(const QUrl& a, const QUrl& b);

}  // namespace qdx
