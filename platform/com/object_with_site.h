// IObjectWithSite: how a container hands an object its site (a browser hands its
// helpers the browser, a page its script objects). The id is the platform's
// published one. Declaration only; the object's apartment thread.
#pragma once

#include "platform/com/unknown.h"

struct IObjectWithSite : IUnknown {
  QDX_INTERFACE_ID("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
  virtual HRESULT STDMETHODCALLTYPE SetSite(IUnknown* pUnkSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppvSite) = 0;

 protected:
  ~IObjectWithSite() = default;
};
