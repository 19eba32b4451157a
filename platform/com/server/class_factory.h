// The stock class factory (multi-instance: a new object per CreateInstance) and the
// server module that owns a library's class table, answers the four exports and
// writes and removes the library's registration. One module object per library.
#pragma once

#include <string>
#include <vector>

#include "platform/com/classfactory.h"
#include "platform/com/com_error.h"
#include "platform/com/guarded.h"
#include "platform/com/object.h"
#include "platform/com/typeinfo.h"

namespace qdx::com {

using Creator = HRESULT (*)(REFIID riid, void** ppv);

// Creates a T (derived from ComObject) and asks it for riid.
template <typename T>
HRESULT createObject(REFIID riid, void** ppv) {
  return guarded([&] { return makeObject<T>()->QueryInterface(riid, ppv); });
}

class ClassFactory final : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(Creator create) : m_create(create) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  Creator m_create;
};

struct ClassEntry {
  CLSID clsid;
  std::u16string progId;
  std::u16string description;  // empty: the coclass's doc string or name
  Creator create;
};

class ServerModule {
 public:
  // Declares the library's type information for LoadTypeLibEx on this module's file.
  ServerModule(const tlb::LibraryDef& library, std::vector<ClassEntry> classes);

  HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const;
  // S_OK only when no object, factory or server lock of this library is alive.
  HRESULT canUnloadNow() const;
  HRESULT registerServer() const;
  HRESULT unregisterServer() const;

  const tlb::LibraryDef& library() const { return m_library; }
  const std::string& path() const { return m_path; }

 private:
  const tlb::LibraryDef& m_library;
  std::vector<ClassEntry> m_classes;
  std::string m_path;
};

// A class's version-independent ProgID, as callers that want the current version of
// a program look it up: HKEY_CLASSES_ROOT\progId naming the class, its "CurVer" the
// versioned ProgID. Throws RegistryError.
void registerVersionIndependentProgId(const CLSID& clsid, const std::u16string& progId,
                                      const std::u16string& versionedProgId,
                                      const std::u16string& description);
// Removes a ProgID while it still names clsid, so another program's registration
// stays; true when it was removed.
bool unregisterProgId(const CLSID& clsid, const std::u16string& progId);

// A library that serves the classes of several type libraries, one module each,
// answered as one: a class object comes from the module that has the class;
// registration goes in order and stops at the first failure; removal goes in
// reverse order and answers the failure of the earliest module.
class ServerModuleGroup {
 public:
  explicit ServerModuleGroup(std::vector<const ServerModule*> modules)
      : m_modules(std::move(modules)) {}

  HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const;
  HRESULT canUnloadNow() const;
  HRESULT registerServer() const;
  HRESULT unregisterServer() const;

 private:
  std::vector<const ServerModule*> m_modules;
};

}  // namespace qdx::com

// Defines the four exports of a server library from a function returning its module
// (or module group);
// registerCall and unregisterCall are expressions giving the HRESULT of registering
// and unregistering the library (for libraries that write settings of their own).
#define QDX_DEFINE_SERVER_EXPORTS_WITH(moduleFunction, registerCall, unregisterCall)      \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(            \
      REFCLSID rclsid, REFIID riid, void** ppv) {                                         \
    return moduleFunction().getClassObject(rclsid, riid, ppv);                            \
  }                                                                                       \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {           \
    return moduleFunction().canUnloadNow();                                               \
  }                                                                                       \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {         \
    return registerCall;                                                                  \
  }                                                                                       \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {       \
    return unregisterCall;                                                                \
  }                                                                                       \
  /* The module exists as soon as the library is loaded, so its type library is known. */ \
  [[maybe_unused]] static const bool qdx_server_module_loaded = (moduleFunction(), true)

#define QDX_DEFINE_SERVER_EXPORTS(moduleFunction)                                   \
  QDX_DEFINE_SERVER_EXPORTS_WITH(moduleFunction, moduleFunction().registerServer(), \
                                 moduleFunction().unregisterServer())
