// The loader of the browser library. It is part of the platform library, not of the
// browser library, so that loading it costs nothing until a page is shown.
#include <dlfcn.h>

#include "platform/base/unicode.h"
#include "platform/browser/page_view.h"
#include "platform/com/com_error.h"
#include "platform/win/files.h"

namespace qdx {

CreatePageViewFn LoadPageViewLibrary(const std::filesystem::path& library) {
  const auto fail = [&](const char* reason) {
    const std::string text = "The browser library \"" + library.string() +
                             "\" could not be loaded: " + (reason ? reason : "unknown error");
    throw ComError(CO_E_DLLNOTFOUND, utf8ToUtf16(text));
  };
  // Kept for the life of the process: the engine does not support being unloaded.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) fail(::dlerror());
  auto* entry = reinterpret_cast<CreatePageViewFn>(::dlsym(handle, kCreatePageViewEntry));
  if (!entry) fail(::dlerror());
  return entry;
}

std::unique_ptr<TPageView> CreatePageView(TPageView::Events events) {
  static CreatePageViewFn entry = nullptr;  // GUI thread only
  if (!entry) {
    // Beside this library, where the build and an install put both.
    static const char anchor = 0;
    entry = LoadPageViewLibrary(modulePath(&anchor).parent_path() / kBrowserLibrary);
  }
  std::unique_ptr<TPageView> view(entry(&events));
  if (!view) throw ComError(E_FAIL, u"The browser library made no page view.");
  return view;
}

}  // namespace qdx
