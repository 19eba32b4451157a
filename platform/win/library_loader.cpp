#include "platform/win/library_loader.h"

#include <dlfcn.h>

#include <string>

#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/win/files.h"

namespace qdx {

std::filesystem::path platformLibraryPath(std::string_view name) {
  static const char anchor = 0;
  return modulePath(&anchor).parent_path() / name;
}

void* loadLibraryEntry(const std::filesystem::path& library, const char* entry,
                       std::string_view kind) {
  const auto fail = [&](const char* reason) {
    const std::string text = "The " + std::string(kind) + " \"" + library.string() +
                             "\" could not be loaded: " + (reason ? reason : "unknown error");
    throw ComError(CO_E_DLLNOTFOUND, utf8ToUtf16(text));
  };
  // Never closed: the libraries loaded this way keep process-wide state (the browser
  // engine, pooled server connections) and do not support being unloaded. dlopen
  // counts repeated opens of one file, so this is safe to call again.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) fail(::dlerror());
  void* address = ::dlsym(handle, entry);
  if (!address) fail(::dlerror());
  return address;
}

}  // namespace qdx
