#include "platform/com/server_registration.h"

#include <dlfcn.h>

#include "platform/com/runtime.h"

namespace qdx {

ServerRegistration registerServerLibrary(const std::filesystem::path& library, bool unregister) {
  ServerRegistration result;
  result.entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // Deliberately never closed: see the header.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    result.outcome = ServerRegistration::Outcome::NotLoaded;
    const char* error = dlerror();
    result.loadError = error ? error : "";
    return result;
  }
  const auto fn = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, result.entry));
  if (!fn) {
    result.outcome = ServerRegistration::Outcome::NoEntryPoint;
    return result;
  }
  result.hr = fn();
  if (FAILED(result.hr)) result.outcome = ServerRegistration::Outcome::EntryFailed;
  return result;
}

}  // namespace qdx
