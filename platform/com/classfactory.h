// IClassFactory, through which every class of the system is created.
// Declarations only.
#pragma once

#include "platform/com/unknown.h"

struct IClassFactory : IUnknown {
  QDX_INTERFACE_ID("{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                   void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
inline constexpr IID IID_IClassFactory = IClassFactory::iid;
