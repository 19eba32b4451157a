// The loader of the browser library and the preparation of a program that shows pages.
// It is part of the platform library, not of the browser library, so that loading it
// costs nothing until a page is shown.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdlib>

#include "platform/browser/page_view.h"
#include "platform/com/com_error.h"
#include "platform/win/library_loader.h"

namespace qdx {

void PrepareBrowserApplication() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // A value the caller set stays.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

CreatePageViewFn LoadPageViewLibrary(const std::filesystem::path& library) {
  return reinterpret_cast<CreatePageViewFn>(
      loadLibraryEntry(library, kCreatePageViewEntry, "browser library"));
}

std::unique_ptr<TPageView> CreatePageView(TPageView::Events events) {
  static CreatePageViewFn entry = nullptr;  // GUI thread only
  if (!entry) entry = LoadPageViewLibrary(platformLibraryPath(kBrowserLibrary));
  std::unique_ptr<TPageView> view(entry(&events));
  if (!view) throw ComError(E_FAIL, u"The browser library made no page view.");
  return view;
}

}  // namespace qdx
