// What the engine's COM objects share: the base of their automation objects (type
// information from QDXMMEngineW, the stock server's error boundary) and, for the
// classes page script may create, IObjectSafety answered by a script-safety
// companion set safe for untrusted callers and data. One apartment thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/server/automation.h"
#include "shared/safe_script_object.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {

namespace detail {
template <typename Derived, typename Iface, bool Safe, typename... Extra>
struct EngineAutoBase {
  using type = com::AutomationObject<Derived, Iface, Extra...>;
};
template <typename Derived, typename Iface, typename... Extra>
struct EngineAutoBase<Derived, Iface, true, Extra...> {
  using type = com::AutomationObject<Derived, Iface, IObjectSafety, Extra...>;
};
}  // namespace detail

template <typename Derived, typename Iface, bool Safe = false, typename... Extra>
class TEngineAutoObject : public detail::EngineAutoBase<Derived, Iface, Safe, Extra...>::type {
 public:
  static const tlb::LibraryDef& typeLibrary() { return enginew::typeLibrary(); }

  HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID riid, DWORD* supported,
                                                      DWORD* enabled) {
    return m_safety ? m_safety->GetInterfaceSafetyOptions(riid, supported, enabled) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
    return m_safety ? m_safety->SetInterfaceSafetyOptions(riid, mask, enabled) : E_NOINTERFACE;
  }

 protected:
  explicit TEngineAutoObject(std::initializer_list<IID> events = {})
      : detail::EngineAutoBase<Derived, Iface, Safe, Extra...>::type(events) {
    if constexpr (Safe) {
      m_safety = makeObject<TSafeScriptObject>(this->identity());
      m_safety->SetSafeForUntrustedCaller(true);
      m_safety->SetSafeForUntrustedData(true);
    }
  }

 private:
  // Held by this object alone: it refers back to its owner without a reference.
  ComPtr<TSafeScriptObject> m_safety;
};

inline BSTR NewBstr(std::u16string_view text) {
  return Bstr(text).detach();
}
inline std::u16string BstrText(BSTR text) {
  return Bstr::copyOf(text).str();
}

}  // namespace qdx::engine
