// QDXMMEngineW: the parts of the merge engine's type library that other libraries
// reach through COM. For now the parameter bag of every host event, `Params`, with
// its items; the library definition comes with the engine. Declarations only.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace qdx::enginew {

inline constexpr CLSID CLSID_Params = makeGuid("{428FB980-556B-4218-A16B-789512C1F39C}");

// One named value of a bag.
struct IParam : IDispatch {
  QDX_INTERFACE_ID("{44E8A401-7E5E-4A58-AD47-52CD224CF98C}");
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;

 protected:
  ~IParam() = default;
};

// An ordered bag of named values; names compare ignoring case, the first match wins.
struct IParams : IDispatch {
  QDX_INTERFACE_ID("{E8A37FD6-4927-4931-8678-BF752EBBB910}");
  virtual HRESULT STDMETHODCALLTYPE Add(IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LONG index) = 0;
  // The item itself (null when there is none), not its position.
  virtual HRESULT STDMETHODCALLTYPE IndexOf(BSTR name, IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddNameValuePair(BSTR name, VARIANT value, IParam** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Find(BSTR name, IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItem(LONG index, IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Exists(BSTR name, VARIANT_BOOL* value) = 0;

 protected:
  ~IParams() = default;
};

}  // namespace qdx::enginew
