#include "ui/framework/auto_obj_ex.h"

#include "platform/com/com_error.h"

namespace qdx {

// ---- TQuendrelAutoObjectFactory --------------------------------------------------

TQuendrelAutoObjectFactory::TQuendrelAutoObjectFactory(TQuendrelComServer& server,
                                                       const TQuendrelComClass& autoClass,
                                                       const CLSID& classId,
                                                       TClassInstancing instancing,
                                                       TThreadingModel threadingModel)
    : TQuendrelTypedComObjectFactory(server, autoClass, classId, instancing, threadingModel) {
  m_dispTypeInfo = GetIntfTypeInfo(IMPLTYPEFLAG_FDEFAULT);
  if (!m_dispTypeInfo) throw EOleError("Incorrect type information for class %s", {autoClass.name});
  TYPEATTR* attr = nullptr;
  if (const HRESULT hr = m_dispTypeInfo->GetTypeAttr(&attr); FAILED(hr)) throw EOleSysError(hr);
  m_dispIID = attr->guid;
  m_dispTypeInfo->ReleaseTypeAttr(attr);
  if (!GetIntfEntry(m_dispIID))
    throw EOleError("Dispatch interface missing from class %s", {autoClass.name});
  m_errorIID = m_dispIID;

  ComPtr<ITypeLib> lib;
  UINT index = 0;
  if (const HRESULT hr = m_dispTypeInfo->GetContainingTypeLib(lib.put(), &index); FAILED(hr))
    throw EOleSysError(hr);
  m_library = libraryOf(lib.get());
  m_dispInterface = m_library ? m_library->findInterface(m_dispIID) : nullptr;
  if (!m_dispInterface)
    throw EOleError("Incorrect type information for class %s", {autoClass.name});

  m_eventTypeInfo = GetIntfTypeInfo(IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  if (m_eventTypeInfo) {
    if (const HRESULT hr = m_eventTypeInfo->GetTypeAttr(&attr); FAILED(hr)) throw EOleSysError(hr);
    m_eventIID = attr->guid;
    m_eventTypeInfo->ReleaseTypeAttr(attr);
  }
}

// ---- TQuendrelAutoObject ---------------------------------------------------------

void TQuendrelAutoObject::Initialize() {
  m_autoFactory = dynamic_cast<TQuendrelAutoObjectFactory*>(Factory());
  if (!m_autoFactory) throw EOleError("Invalid class typecast");
  TQuendrelTypedComObject::Initialize();
  // Page script may create and drive every automation object of the library.
  m_safeScript = makeObject<TQuendrelSafeScriptObject>(OwnUnknown());
  m_safeScript->SetSafeForUntrustedCaller(true);
  m_safeScript->SetSafeForUntrustedData(true);
}

void* TQuendrelAutoObject::InterfaceFor(REFIID iid) noexcept {
  if (iid == IDispatch::iid && m_autoFactory) return InterfaceFor(m_autoFactory->DispIID());
  return TQuendrelTypedComObject::InterfaceFor(iid);
}

void TQuendrelAutoObject::EventConnect(IUnknown* sink, bool connecting) {
  if (connecting) {
    ComPtr<IUnknown> eventInterface;
    if (const HRESULT hr =
            sink->QueryInterface(m_autoFactory->EventIID(), eventInterface.putVoid());
        FAILED(hr))
      throw EOleSysError(hr);
    m_eventSink = eventInterface;
  } else {
    m_eventSink.reset();
  }
  EventSinkChanged(m_eventSink.get());
}

HRESULT TQuendrelAutoObject::AutoGetTypeInfoCount(UINT* pctinfo) noexcept {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 1;
  return S_OK;
}

HRESULT TQuendrelAutoObject::AutoGetTypeInfo(UINT iTInfo, ITypeInfo** ppTInfo) noexcept {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  if (iTInfo != 0) return DISP_E_BADINDEX;
  *ppTInfo = m_autoFactory->DispTypeInfo();
  (*ppTInfo)->AddRef();
  return S_OK;
}

HRESULT TQuendrelAutoObject::AutoGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) noexcept {
  return DispGetIDsOfNames(m_autoFactory->DispTypeInfo(), names, count, ids);
}

HRESULT TQuendrelAutoObject::AutoInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                        EXCEPINFO* excepInfo, UINT* argErr,
                                        const DispatchTarget& target) noexcept {
  // Script engines send a property assignment as either kind of put.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    flags |= DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  try {
    return dispInvoke(m_autoFactory->Library(), m_autoFactory->DispInterface(), id, flags,
                      params ? params : &none, result, excepInfo, argErr, target);
  } catch (...) {
    return SafeCallException();
  }
}

}  // namespace qdx
