#include "platform/com/runtime.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/stream.h"
#include "platform/registry/registry.h"

namespace {

thread_local int t_initCount = 0;
thread_local DWORD t_initMode = COINIT_APARTMENTTHREADED;

// One loaded server library. Loaded once per process; unloaded only when its
// DllCanUnloadNow says S_OK during CoFreeUnusedLibraries.
struct Module {
  void* handle = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
  // Calls into DllGetClassObject still running: until it returns, the library has no
  // live object to keep DllCanUnloadNow from saying yes, so it must not be unloaded.
  int callsInProgress = 0;
};

struct ClassRegistration {
  CLSID clsid;
  qdx::ComPtr<IUnknown> object;
};

struct ActiveObject {
  CLSID clsid;
  qdx::ComPtr<IUnknown> object;
};

std::mutex g_lock;
std::map<std::string, Module>& modules() {
  static std::map<std::string, Module> m;
  return m;
}
std::map<DWORD, ClassRegistration>& registeredClasses() {
  static std::map<DWORD, ClassRegistration> m;
  return m;
}
std::map<DWORD, ActiveObject>& activeObjects() {
  static std::map<DWORD, ActiveObject> m;
  return m;
}
DWORD g_nextCookie = 1;

std::u16string readDefault(std::u16string_view path) {
  qdx::RegKey key;
  if (key.open(HKEY_CLASSES_ROOT, path, KEY_READ) != ERROR_SUCCESS) return {};
  return key.readExpandedString(u"").value_or(std::u16string());
}

// Loads the library (once) and marks a call into it as started; endModuleCall ends it.
HRESULT beginModuleCall(const std::string& path, Module* out) {
  std::lock_guard lock(g_lock);
  auto found = modules().find(path);
  if (found != modules().end()) {
    ++found->second.callsInProgress;
    *out = found->second;
    return S_OK;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  Module m;
  m.handle = handle;
  m.getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  m.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
  if (!m.getClassObject) {
    dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  m.callsInProgress = 1;
  modules().emplace(path, m);
  *out = m;
  return S_OK;
}

void endModuleCall(const std::string& path) {
  std::lock_guard lock(g_lock);
  if (auto found = modules().find(path); found != modules().end()) --found->second.callsInProgress;
}

}  // namespace

extern "C" {

HRESULT CoInitializeEx(void*, DWORD dwCoInit) {
  if (t_initCount > 0) {
    if ((dwCoInit & COINIT_APARTMENTTHREADED) != (t_initMode & COINIT_APARTMENTTHREADED))
      return RPC_E_CHANGED_MODE;
    ++t_initCount;
    return S_FALSE;
  }
  t_initMode = dwCoInit;
  t_initCount = 1;
  return S_OK;
}

HRESULT CoInitialize(void* pvReserved) {
  return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
  if (t_initCount == 0) return;
  if (--t_initCount == 0) {
    // The thread leaves COM: drop its error object before its server may go.
    SetErrorInfo(0, nullptr);
  }
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (t_initCount == 0) return CO_E_NOTINITIALIZED;
  {
    std::lock_guard lock(g_lock);
    for (auto& [cookie, reg] : registeredClasses())
      if (reg.clsid == rclsid) return reg.object->QueryInterface(riid, ppv);
  }
  if (!(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  const std::u16string path =
      readDefault(u"CLSID\\" + qdx::guidToString(rclsid) + u"\\InprocServer32");
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  const std::string file = qdx::utf16ToUtf8(path);
  Module module;
  HRESULT hr = beginModuleCall(file, &module);
  if (FAILED(hr)) return hr;
  hr = module.getClassObject(rclsid, riid, ppv);
  endModuleCall(file);
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  qdx::ComPtr<IClassFactory> factory;
  const HRESULT hr =
      CoGetClassObject(rclsid, dwClsContext, nullptr, IClassFactory::iid, factory.putVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(pUnkOuter, riid, ppv);
}

void CoFreeUnusedLibraries() {
  std::vector<void*> unload;
  {
    std::lock_guard lock(g_lock);
    for (auto it = modules().begin(); it != modules().end();) {
      if (it->second.callsInProgress == 0 && it->second.canUnloadNow &&
          it->second.canUnloadNow() == S_OK) {
        unload.push_back(it->second.handle);
        it = modules().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (void* handle : unload) dlclose(handle);
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD, DWORD, DWORD* lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  std::lock_guard lock(g_lock);
  *lpdwRegister = g_nextCookie++;
  registeredClasses().emplace(*lpdwRegister,
                              ClassRegistration{rclsid, qdx::ComPtr<IUnknown>(pUnk)});
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
  qdx::ComPtr<IUnknown> released;  // released outside the lock
  std::lock_guard lock(g_lock);
  auto it = registeredClasses().find(dwRegister);
  if (it == registeredClasses().end()) return E_INVALIDARG;
  released = std::move(it->second.object);
  registeredClasses().erase(it);
  return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  std::u16string progId(lpszProgID);
  if (progId.empty() || progId.find(u'\\') != std::u16string::npos) return CO_E_CLASSSTRING;
  // Follow "CurVer" from a version-independent ProgID when it has no CLSID of its own.
  for (int hop = 0; hop < 2; ++hop) {
    const std::u16string text = readDefault(progId + u"\\CLSID");
    if (!text.empty()) {
      const auto id = qdx::parseGuid(std::u16string_view(text));
      if (!id) return CO_E_CLASSSTRING;
      *lpclsid = *id;
      return S_OK;
    }
    const std::u16string current = readDefault(progId + u"\\CurVer");
    if (current.empty() || current.find(u'\\') != std::u16string::npos) break;
    progId = current;
  }
  return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
  if (!lplpszProgID) return E_INVALIDARG;
  *lplpszProgID = nullptr;
  const std::u16string progId = readDefault(u"CLSID\\" + qdx::guidToString(clsid) + u"\\ProgID");
  if (progId.empty()) return REGDB_E_CLASSNOTREG;
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((progId.size() + 1) * sizeof(WCHAR)));
  if (!out) return E_OUTOFMEMORY;
  std::memcpy(out, progId.c_str(), (progId.size() + 1) * sizeof(WCHAR));
  *lplpszProgID = out;
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (!lpsz || !pclsid) return E_INVALIDARG;
  const std::u16string_view text(lpsz);
  if (!text.empty() && text.front() == u'{') {
    const auto id = qdx::parseGuid(text);
    if (!id) return CO_E_CLASSSTRING;
    *pclsid = *id;
    return S_OK;
  }
  return CLSIDFromProgID(lpsz, pclsid);
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) {
  if (!lpsz || !lpiid) return E_INVALIDARG;
  const auto id = qdx::parseGuid(std::u16string_view(lpsz));
  if (!id) return E_INVALIDARG;
  *lpiid = *id;
  return S_OK;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(WCHAR)));
  if (!*lplpsz) return E_OUTOFMEMORY;
  StringFromGUID2(rclsid, *lplpsz, 39);
  return S_OK;
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < 39) return 0;
  const std::u16string text = qdx::guidToString(rguid);
  std::memcpy(lpsz, text.c_str(), 39 * sizeof(WCHAR));
  return 39;
}

HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD, DWORD* pdwRegister) {
  if (!punk || !pdwRegister) return E_INVALIDARG;
  std::lock_guard lock(g_lock);
  *pdwRegister = g_nextCookie++;
  activeObjects().emplace(*pdwRegister, ActiveObject{rclsid, qdx::ComPtr<IUnknown>(punk)});
  return S_OK;
}

HRESULT RevokeActiveObject(DWORD dwRegister, void*) {
  qdx::ComPtr<IUnknown> released;  // released outside the lock
  std::lock_guard lock(g_lock);
  auto it = activeObjects().find(dwRegister);
  if (it == activeObjects().end()) return E_INVALIDARG;
  released = std::move(it->second.object);
  activeObjects().erase(it);
  return S_OK;
}

HRESULT GetActiveObject(REFCLSID rclsid, void*, IUnknown** ppunk) {
  if (!ppunk) return E_INVALIDARG;
  *ppunk = nullptr;
  std::lock_guard lock(g_lock);
  // The earliest registration wins, as in the platform's table.
  for (auto& [cookie, entry] : activeObjects())
    if (entry.clsid == rclsid) {
      *ppunk = qdx::ComPtr<IUnknown>(entry.object).detach();
      return S_OK;
    }
  return MK_E_UNAVAILABLE;
}

}  // extern "C"

namespace qdx {

ComPtr<IUnknown> createInstanceByName(std::u16string_view classIdOrProgId, DWORD context) {
  CLSID clsid;
  const std::u16string text(classIdOrProgId);
  throwIfFailed(CLSIDFromString(text.c_str(), &clsid));
  ComPtr<IUnknown> p;
  throwIfFailed(CoCreateInstance(clsid, nullptr, context, IUnknown::iid, p.putVoid()));
  return p;
}

std::string modulePathOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

}  // namespace qdx
