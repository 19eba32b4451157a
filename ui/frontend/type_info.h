// Reflection of dispatch objects for page script, which can call an object's
// methods but not receive its events: the texts that show a variant and its type
// in a traced call, and the reflector that an event sink advises on a source.
// One apartment thread: the one that owns the reflected object.
#pragma once

#include <functional>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"

namespace qdx {

// The name of a variant type (its low 12 bits), prefixed "Array of " for an array.
WideString VarTypeToText(VARTYPE type);
// A variant as a traced call shows it: numbers in decimal, dates in the short date
// and time formats ("<not set>" for the 4501-01-01 placeholder), a one-dimensional
// array element by element on lines of their own.
WideString VariantToDisplayText(const VARIANT& value);

// The IDispatch an event sink advises on a source. Calls reach OnInvoke while the
// sink lives; once it has let go (OnInvoke cleared) the source gets E_FAIL, since it
// may still hold the reflector after the sink is gone.
class TDispatchReflector : public ComObject<IDispatch> {
 public:
  using InvokeHandler = std::function<HRESULT(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                              DISPPARAMS* params, VARIANT* result,
                                              EXCEPINFO* excepInfo, UINT* argErr)>;

  TDispatchReflector() = default;

  // The event interfaces it answers for with its IDispatch.
  void addEventInterface(const IID& iid) { m_eventInterfaces.push_back(iid); }
  void setOnInvoke(InvokeHandler handler) { m_onInvoke = std::move(handler); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                   UINT* argErr) override;

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override;

 private:
  std::vector<IID> m_eventInterfaces;
  InvokeHandler m_onInvoke;
};

}  // namespace qdx
