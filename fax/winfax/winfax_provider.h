// TWinFaxProvider: the fax provider for WinFax, which it drives late-bound through
// WinFax's send object ("WINFAX.SDKSEND8.0"), filled call by call for each fax. Its
// default interface IWinFaxProvider is empty; callers use its IFaxProvider. The
// documents, cover pages and user-interface object it makes take their type
// information from the registered QDXFaxW library. One apartment thread.
#pragma once

#include "fax/common/fax_provider_base.h"
#include "typelibs/qdxwinfaxw.h"

namespace qdx::fax {

// Loads QDXFaxW from the registry, as the WinFax objects need it; throws ComError
// with the loader's HRESULT.
void RequireFaxTypeLibrary();
// The WinFax cover pages: the quick cover page first (and on top), then WinFax's
// database in its order. EFaxError 523 when the database cannot be reached.
ComPtr<faxw::IFaxCoverPages> MakeWinFaxCoverPages();

class TWinFaxProvider final
    : public TFaxProviderBase<TWinFaxProvider, winfaxw::IWinFaxProvider, faxw::IFaxProvider> {
 public:
  static constexpr char16_t kDescription[] = u"WinFax (Quendrel - Web)";
  static const tlb::LibraryDef& typeLibrary() { return winfaxw::typeLibrary(); }
  static const com::DispatchMap<TWinFaxProvider>& dispatchMap();
  ComPtr<TFaxDoc> makeDocument(const std::u16string& fileName);

  HRESULT STDMETHODCALLTYPE get_ApplicationConfigured(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_ApplicationInstalled(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE Connect() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Disconnect() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_CoverPages(faxw::IFaxCoverPages** value) override;
  HRESULT STDMETHODCALLTYPE Send(faxw::IFaxDoc* faxDoc, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE get_UI(faxw::IFaxUI** value) override;

 protected:
  std::u16string errorSource() const override { return winfaxw::kWinFaxProviderProgId; }

 private:
  void send(faxw::IFaxDoc& faxDoc);

  ComPtr<faxw::IFaxCoverPages> m_coverPages;
  ComPtr<faxw::IFaxUI> m_ui;
};

}  // namespace qdx::fax
