// The loader of the browser library. It is part of the platform library, not of the
// browser library, so that loading it costs nothing until a page is shown.
#include "platform/browser/page_view.h"
#include "platform/com/com_error.h"
#include "platform/win/library_loader.h"

namespace qdx {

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
