// QDXMMGUIW: the user-interface library as an in-process server of its own
// framework. The first export called runs the library's start-up table; unloading
// runs it backwards. The library is linked with --wrap=__cxa_throw so that every
// exception raised in it reaches the exception reporter first.

#include "platform/com/ole_error.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/library/guiw_startup.h"

namespace {

// False when the library could not start: then no class can be created.
bool started() noexcept {
  try {
    qdx::GuiwLibrary().Start();
    return true;
  } catch (...) {
    return false;
  }
}

__attribute__((destructor)) void unloadLibrary() {
  qdx::GuiwLibrary().Stop();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
  if (!started()) {
    if (ppv) *ppv = nullptr;
    return E_UNEXPECTED;
  }
  return qdx::QuendrelDllGetClassObject(rclsid, riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  if (!started()) return S_OK;
  return qdx::QuendrelDllCanUnloadNow();
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return started() ? qdx::QuendrelDllRegisterServer() : E_UNEXPECTED;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return started() ? qdx::QuendrelDllUnregisterServer() : E_UNEXPECTED;
}
