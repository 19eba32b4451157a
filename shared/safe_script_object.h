// uSafeScriptObject: TSafeScriptObject answers IObjectSafety for an automation object
// (its owner, which holds it and delegates IObjectSafety to it), so that a browser
// lets page script create and drive the owner. A caller can only confirm options the
// owner already enabled. One apartment thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/server/automation.h"

namespace qdx {

class TSafeScriptObject final : public ComObject<IObjectSafety> {
 public:
  static constexpr DWORD kSupportedOptions =
      INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

  // owner: not reference counted; the owner holds this object.
  explicit TSafeScriptObject(IUnknown* owner) : m_owner(owner) {}

  void SetSafeForUntrustedCaller(bool on) { set(INTERFACESAFE_FOR_UNTRUSTED_CALLER, on); }
  void SetSafeForUntrustedData(bool on) { set(INTERFACESAFE_FOR_UNTRUSTED_DATA, on); }
  DWORD EnabledOptions() const { return m_enabled; }

  HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions,
                                                      DWORD* pdwEnabledOptions) override;
  HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask,
                                                      DWORD dwEnabledOptions) override;

 private:
  void set(DWORD bit, bool on) { m_enabled = on ? (m_enabled | bit) : (m_enabled & ~bit); }
  bool ownerAnswers(REFIID riid) const;

  IUnknown* m_owner;
  DWORD m_enabled = 0;
};

namespace detail {
template <typename Derived, typename Iface, bool Safe, typename... Extra>
struct SafeScriptAutoBase {
  using type = com::AutomationObject<Derived, Iface, Extra...>;
};
// IObjectSafety is one of the object's own interfaces, so that it shares the object's
// identity and reference count.
template <typename Derived, typename Iface, typename... Extra>
struct SafeScriptAutoBase<Derived, Iface, true, Extra...> {
  using type = com::AutomationObject<Derived, Iface, IObjectSafety, Extra...>;
};
}  // namespace detail

// An automation object that, with Safe, answers IObjectSafety by forwarding to a
// companion TSafeScriptObject set safe for untrusted callers and data: the classes
// page script may create. Without Safe it is a plain automation object.
template <typename Derived, typename Iface, bool Safe, typename... Extra>
class TSafeScriptAutoObject
    : public detail::SafeScriptAutoBase<Derived, Iface, Safe, Extra...>::type {
  using Base = typename detail::SafeScriptAutoBase<Derived, Iface, Safe, Extra...>::type;

 public:
  HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID riid, DWORD* supported,
                                                      DWORD* enabled) {
    return m_safety ? m_safety->GetInterfaceSafetyOptions(riid, supported, enabled) : E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID riid, DWORD mask, DWORD enabled) {
    return m_safety ? m_safety->SetInterfaceSafetyOptions(riid, mask, enabled) : E_NOINTERFACE;
  }

 protected:
  explicit TSafeScriptAutoObject(std::initializer_list<IID> events = {}) : Base(events) {
    if constexpr (Safe) {
      m_safety = makeObject<TSafeScriptObject>(this->identity());
      m_safety->SetSafeForUntrustedCaller(true);
      m_safety->SetSafeForUntrustedData(true);
    }
  }

 private:
  // Held by this object alone, never handed out: it refers back to its owner
  // without a reference.
  ComPtr<TSafeScriptObject> m_safety;
};

}  // namespace qdx
