// What both fax providers share of IFaxProvider: the texts the host stores in them,
// the features they offer, CreateDocument, and their IObjectSafety companion (safe
// for untrusted callers and data). Each provider adds connecting, sending, its cover
// pages and its user-interface object. One apartment thread.
#pragma once

#include <filesystem>
#include <string>

#include "fax/common/fax_errors.h"
#include "fax/common/fax_objects.h"
#include "platform/base/unicode.h"
#include "shared/safe_script_object.h"

namespace qdx::fax {

// True for the features both providers offer.
constexpr bool FaxProviderSupports(LONG option) {
  return option == faxw::foCoverPages || option == faxw::foEditCoverPage ||
         option == faxw::foRunFaxApp || option == faxw::foShowJobOptions;
}

// Raises 515 unless fileName names an existing file.
void CheckFaxDocumentFile(const std::u16string& fileName);

template <typename Derived, typename Iface, typename... Extra>
class TFaxProviderBase : public com::AutomationObject<Derived, Iface, Extra..., IObjectSafety> {
 public:
  using ErrorPolicy = StockErrorPolicy<E_UNEXPECTED>;

  HRESULT STDMETHODCALLTYPE get_AdminSettings(BSTR* value) override {
    return GetText(m_adminSettings, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdminSettings(BSTR value) override {
    return PutText(m_adminSettings, value);
  }
  HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) override {
    return GetText(m_connectionString, value);
  }
  HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) override {
    return PutText(m_connectionString, value);
  }
  HRESULT STDMETHODCALLTYPE get_JobOptions(BSTR* value) override {
    return GetText(m_jobOptions, value);
  }
  HRESULT STDMETHODCALLTYPE put_JobOptions(BSTR value) override {
    return PutText(m_jobOptions, value);
  }
  HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) override { return GetText(m_userID, value); }
  HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) override { return PutText(m_userID, value); }
  HRESULT STDMETHODCALLTYPE get_UserSettings(BSTR* value) override {
    return GetText(m_userSettings, value);
  }
  HRESULT STDMETHODCALLTYPE put_UserSettings(BSTR value) override {
    return PutText(m_userSettings, value);
  }
  HRESULT STDMETHODCALLTYPE get_Description(BSTR* value) override {
    return GetText(Derived::kDescription, value);
  }
  HRESULT STDMETHODCALLTYPE Supports(faxw::FaxOption option, VARIANT_BOOL* result) override {
    if (!result) return E_POINTER;
    *result = ToVariantBool(FaxProviderSupports(option));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateDocument(BSTR fileName, faxw::IFaxDoc** result) override {
    return this->guarded([&] {
      if (!result) return E_POINTER;
      *result = nullptr;
      const std::u16string name = Bstr::copyOf(fileName).str();
      CheckFaxDocumentFile(name);
      return static_cast<Derived*>(this)->makeDocument(name)->QueryInterface(
          faxw::IFaxDoc::iid, reinterpret_cast<void**>(result));
    });
  }

  // IObjectSafety
  HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID riid, DWORD* supported,
                                                      DWORD* enabled) override {
    return m_safety->GetInterfaceSafetyOptions(riid, supported, enabled);
  }
  HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID riid, DWORD mask,
                                                      DWORD enabled) override {
    return m_safety->SetInterfaceSafetyOptions(riid, mask, enabled);
  }

 protected:
  TFaxProviderBase() {
    m_safety = makeObject<TSafeScriptObject>(this->identity());
    m_safety->SetSafeForUntrustedCaller(true);
    m_safety->SetSafeForUntrustedData(true);
  }
  const std::u16string& jobOptions() const { return m_jobOptions; }

 private:
  std::u16string m_adminSettings, m_connectionString, m_jobOptions, m_userID, m_userSettings;
  // Held by this object alone; it refers back to its owner without a reference.
  ComPtr<TSafeScriptObject> m_safety;
};

}  // namespace qdx::fax
