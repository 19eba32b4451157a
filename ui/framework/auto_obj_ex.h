// Automation objects of the user-interface library's framework: TQuendrelAutoObject
// answers IDispatch from the type information of its coclass's default interface
// (each member of that interface reaches the C++ method its class's dispatch map
// lists), keeps the last event sink connected, and answers IObjectSafety through its
// script-safety companion. TQuendrelAutoObjectFactory reads the coclass's default
// and source interfaces once, at library start. Objects run on their apartment thread.
//
//   class TThing : public TQuendrelAutoClass<TThing, TQuendrelAutoObject, IThing> {
//    public:
//     static const com::DispatchMap<TThing>& dispatchMap();
//     HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) override;  // try/catch inside
//   };
#pragma once

#include <utility>

#include "platform/com/server/automation.h"
#include "shared/safe_script_object.h"
#include "ui/framework/com_obj_ex.h"

namespace qdx {

// The companion that declares an automation object safe for page script.
using TQuendrelSafeScriptObject = TSafeScriptObject;

class TQuendrelAutoObjectFactory : public TQuendrelTypedComObjectFactory {
 public:
  // Raises "Incorrect type information for class %s" when the coclass has no default
  // interface and "Dispatch interface missing from class %s" when the class does not
  // implement it.
  TQuendrelAutoObjectFactory(TQuendrelComServer& server, const TQuendrelComClass& autoClass,
                             const CLSID& classId, TClassInstancing instancing,
                             TThreadingModel threadingModel);

  ITypeInfo* DispTypeInfo() const { return m_dispTypeInfo.get(); }
  const IID& DispIID() const { return m_dispIID; }
  ITypeInfo* EventTypeInfo() const { return m_eventTypeInfo.get(); }
  const IID& EventIID() const { return m_eventIID; }
  // The tables behind the dispatch interface, for IDispatch::Invoke.
  const tlb::LibraryDef& Library() const { return *m_library; }
  const tlb::InterfaceDef& DispInterface() const { return *m_dispInterface; }

  // Whether the factory's object class implements `iid`.
  bool GetIntfEntry(REFIID iid) const { return ComClass().implements(iid); }

 private:
  ComPtr<ITypeInfo> m_dispTypeInfo;
  IID m_dispIID = GUID_NULL;
  ComPtr<ITypeInfo> m_eventTypeInfo;
  IID m_eventIID = GUID_NULL;
  const tlb::LibraryDef* m_library = nullptr;
  const tlb::InterfaceDef* m_dispInterface = nullptr;
};

class TQuendrelAutoObject : public TQuendrelTypedComObject {
 public:
  TQuendrelAutoObjectFactory& AutoFactory() const { return *m_autoFactory; }
  IUnknown* EventSink() const { return m_eventSink.get(); }

  // The connect callback of the event connection point: keeps the sink's event
  // interface (a sink without it is refused with that HRESULT), forgets it on any
  // disconnection.
  void EventConnect(IUnknown* sink, bool connecting);

 protected:
  void Initialize() override;
  void* InterfaceFor(REFIID iid) noexcept override;
  virtual void EventSinkChanged(IUnknown* eventSink) { (void)eventSink; }

  HRESULT AutoGetTypeInfoCount(UINT* pctinfo) noexcept;
  HRESULT AutoGetTypeInfo(UINT iTInfo, ITypeInfo** ppTInfo) noexcept;
  HRESULT AutoGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) noexcept;
  HRESULT AutoInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excepInfo, UINT* argErr, const DispatchTarget& target) noexcept;

  // The companion, made in Initialize with both options on.
  TQuendrelSafeScriptObject* SafeScript() const { return m_safeScript.get(); }

 private:
  TQuendrelAutoObjectFactory* m_autoFactory = nullptr;
  ComPtr<IUnknown> m_eventSink;
  ComPtr<TQuendrelSafeScriptObject> m_safeScript;
};

// The final IDispatch and IObjectSafety of an automation class: Derived implements
// DefaultIface's methods and lists them in its dispatchMap().
template <typename Derived, typename Base, typename DefaultIface, typename... Extra>
class TQuendrelAutoClass : public TQuendrelImplements<Base, DefaultIface, IObjectSafety, Extra...> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    return this->AutoGetTypeInfoCount(pctinfo);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    return this->AutoGetTypeInfo(iTInfo, ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    return this->AutoGetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
    return this->AutoInvoke(
        id, flags, params, result, excepInfo, argErr,
        [this](const tlb::MemberDef& member, VARIANT* args, UINT count) -> HRESULT {
          for (const auto& e : Derived::dispatchMap()) {
            if (e.kind != member.kind || !com::sameAsciiName(e.name, member.name)) continue;
            if (e.arity != com::DispatchEntry<Derived>::kAnyArity && e.arity != count)
              return E_UNEXPECTED;
            return e.call(static_cast<Derived&>(*this), args, count);
          }
          return DISP_E_MEMBERNOTFOUND;
        });
  }

  HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID riid, DWORD* supported,
                                                      DWORD* enabled) override {
    return this->SafeScript()
               ? this->SafeScript()->GetInterfaceSafetyOptions(riid, supported, enabled)
               : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID riid, DWORD mask,
                                                      DWORD enabledOptions) override {
    return this->SafeScript()
               ? this->SafeScript()->SetInterfaceSafetyOptions(riid, mask, enabledOptions)
               : E_NOINTERFACE;
  }
};

}  // namespace qdx
