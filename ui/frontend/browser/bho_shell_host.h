// What kind of process hosts the browser helper, and which pages it serves: the
// helper works only inside the browser (Internet Explorer or its stand-in
// "qdxbrowser"), and gives its root object only to pages of the CRM web client's
// own origins. Any thread.
#pragma once

#include <QString>
#include <QUrl>

namespace qdx {

// HostProcessKind values.
constexpr int kHostInternetExplorer = 0;
constexpr int kHostOther = 1;
constexpr int kHostWindowsExplorer = 2;

// The kind of a process from its executable's file name (no path), in any case.
int HostProcessKindOf(const QString& executableName);
// The kind of this process, settled on first use.
int HostProcessKind();

// Whether page's origin (scheme, host, port) is one of `origins`, written as URLs
// with ";" between them. An empty list admits nothing.
bool OriginListed(const QString& origins, const QUrl& page);
// HKLM "Software\Quendrel\MailMerge" value "WebClientOrigins"; empty when missing.
QString WebClientOrigins();
// OriginListed against WebClientOrigins; false when the value is missing.
bool IsWebClientOrigin(const QUrl& page);

}  // namespace qdx
