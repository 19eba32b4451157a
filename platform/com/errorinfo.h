// Rich error information: IErrorInfo, ICreateErrorInfo, ISupportErrorInfo and the
// per-thread error object. A failing COM method sets it with SetErrorInfo just
// before it returns; the caller takes it (once) with GetErrorInfo.
#pragma once

#include "platform/com/oleauto.h"

struct IErrorInfo : IUnknown {
  QDX_INTERFACE_ID("{1CF2B120-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
  QDX_INTERFACE_ID("{22F03340-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT STDMETHODCALLTYPE SetGUID(REFGUID rguid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
  QDX_INTERFACE_ID("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

extern "C" {
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// dwReserved must be 0. A null perrinfo clears this thread's error object.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands out this thread's error object and clears it; S_FALSE when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
}
