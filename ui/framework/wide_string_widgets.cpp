// The routines of wide_string_ui.h that reach Qt's widgets and desktop services: a unit
// of their own, so that the wide-text routines link without them.
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QUrl>
#include <QWidget>

#include "platform/win/process.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {

std::intptr_t WideShellExecute(HWND /*window*/, WideStringView /*operation*/, WideStringView file,
                               WideStringView /*parameters*/, WideStringView directory,
                               int /*showCommand*/) {
  constexpr std::intptr_t kFileNotFound = 2;
  constexpr std::intptr_t kDone = 33;
  QString target = qs(file);
  if (!directory.empty() && QFileInfo(target).isRelative() && !target.contains(u':'))
    target = qs(directory) + u'/' + target;
  const QUrl url = QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl(target);
  return url.isValid() && QDesktopServices::openUrl(url) ? kDone : kFileNotFound;
}

QIcon WideSHGetFileInfo(WideStringView path) {
  QFileIconProvider provider;
  const QFileInfo info(qs(path));
  const QIcon icon = provider.icon(info);
  if (!icon.isNull()) return icon;
  // A desktop without an icon theme still shows a file as a file.
  return provider.icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
}

bool QdxWideSetBestFont(QWidget* control, TQdxWideFont& font) {
  font = ufUndefined;
  if (!control) return false;
  static const struct {
    const char* name;
    TQdxWideFont value;
  } candidates[] = {{"Arial Unicode MS", ufArialUnicodeMS},
                    {"Tahoma", ufTahoma},
                    {"Microsoft Sans Serif", ufMicrosoftSansSerif}};
  static const char* const names[] = {"ufUndefined", "ufArialUnicodeMS", "ufTahoma",
                                      "ufMicrosoftSansSerif"};
  const QStringList installed = QFontDatabase::families();
  for (const auto& candidate : candidates) {
    if (installed.contains(QLatin1String(candidate.name), Qt::CaseInsensitive)) {
      QFont chosen = control->font();
      chosen.setFamily(QLatin1String(candidate.name));
      control->setFont(chosen);
      font = candidate.value;
      break;
    }
  }
  const std::string line =
      "QdxWideSetBestFont (" + control->objectName().toStdString() + "): " + names[font];
  OutputDebugStringA(line.c_str());
  return font != ufUndefined;
}

bool QdxWideSetBestFonts(std::initializer_list<QWidget*> controls) {
  bool result = false;
  for (QWidget* control : controls) {
    TQdxWideFont font;
    result = QdxWideSetBestFont(control, font);
  }
  return result;
}

}  // namespace qdx
