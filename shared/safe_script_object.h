// uSafeScriptObject: TSafeScriptObject answers IObjectSafety for an automation object
// (its owner, which holds it and delegates IObjectSafety to it), so that a browser
// lets page script create and drive the owner. A caller can only confirm options the
// owner already enabled. One apartment thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/object.h"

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

}  // namespace qdx
