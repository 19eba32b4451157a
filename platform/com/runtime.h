// The COM run time of the process: per-thread initialisation, classes created by
// class id or ProgID through HKEY_CLASSES_ROOT "CLSID\{...}\InprocServer32" (each
// server library loaded once with dlopen and unloaded only when its
// DllCanUnloadNow agrees), classes registered by the process itself, and the
// process-local running-object table. Any thread; the tables are locked.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/classfactory.h"
#include "platform/com/oleauto.h"

enum : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
};

enum : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
  CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
  CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER,
};

enum : DWORD { REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1, REGCLS_MULTI_SEPARATE = 2 };
enum : DWORD { ACTIVEOBJECT_STRONG = 0, ACTIVEOBJECT_WEAK = 1 };

// The signatures of a server library's exports.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

extern "C" {
HRESULT CoInitialize(void* pvReserved);
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
void CoUninitialize();

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                         void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                         void** ppv);
void CoFreeUnusedLibraries();

// Class objects this process serves itself, found before the registry.
HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                              DWORD* lpdwRegister);
HRESULT CoRevokeClassObject(DWORD dwRegister);

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// Task memory; the caller frees it with CoTaskMemFree.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// A braced class id, or else a ProgID.
HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid);
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);

HRESULT RegisterActiveObject(IUnknown* punk, REFCLSID rclsid, DWORD dwFlags, DWORD* pdwRegister);
HRESULT RevokeActiveObject(DWORD dwRegister, void* pvReserved);
HRESULT GetActiveObject(REFCLSID rclsid, void* pvReserved, IUnknown** ppunk);
}

namespace qdx {

// CoInitialize for the life of a scope.
class ComApartment {
 public:
  explicit ComApartment(DWORD mode = COINIT_APARTMENTTHREADED)
      : m_hr(CoInitializeEx(nullptr, mode)) {}
  ~ComApartment() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT result() const noexcept { return m_hr; }

 private:
  HRESULT m_hr;
};

// CoCreateInstance by class id or ProgID text, throwing ComError.
template <typename T>
ComPtr<T> createInstance(REFCLSID clsid, DWORD context = CLSCTX_INPROC_SERVER);
ComPtr<IUnknown> createInstanceByName(std::u16string_view classIdOrProgId,
                                      DWORD context = CLSCTX_INPROC_SERVER);

// The path of the shared library that holds `address` (a function or object of it).
std::string modulePathOf(const void* address);

}  // namespace qdx

#include "platform/com/com_error.h"

template <typename T>
qdx::ComPtr<T> qdx::createInstance(REFCLSID clsid, DWORD context) {
  ComPtr<T> p;
  throwIfFailed(CoCreateInstance(clsid, nullptr, context, T::iid, p.putVoid()));
  return p;
}
