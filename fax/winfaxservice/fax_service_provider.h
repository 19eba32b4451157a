// TFaxProvider: the fax provider for the fax service, the system's default. It
// connects the service's FaxServer once, makes one service document per fax, copies
// the recipient, sender and cover-page fields onto it, applies the job options and
// sends; the service's failures become fax-provider errors that name the file or
// server at fault. One apartment thread.
#pragma once

#include "fax/common/fax_provider_base.h"
#include "platform/com/late_bound.h"

namespace qdx::fax {

class TFaxProvider final : public TFaxProviderBase<TFaxProvider, faxw::IFaxProvider> {
 public:
  static constexpr char16_t kDescription[] = u"Microsoft Fax Service (Quendrel - Web)";
  static const tlb::LibraryDef& typeLibrary() { return faxw::typeLibrary(); }
  static const com::DispatchMap<TFaxProvider>& dispatchMap();
  ComPtr<TFaxDoc> makeDocument(const std::u16string& fileName) {
    return makeObject<TFaxDoc>(fileName);
  }

  HRESULT STDMETHODCALLTYPE get_ApplicationConfigured(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_ApplicationInstalled(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE Connect() override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE get_CoverPages(faxw::IFaxCoverPages** value) override;
  HRESULT STDMETHODCALLTYPE Send(faxw::IFaxDoc* faxDoc, VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE get_UI(faxw::IFaxUI** value) override;

 protected:
  std::u16string errorSource() const override { return faxw::kFaxProviderProgId; }

 private:
  void connect();
  void createFaxServer();
  void send(faxw::IFaxDoc& doc);
  void applyJobOptions(const LateBound& serviceDoc);

  bool m_connected = false;
  bool m_faxServerCreated = false;
  std::u16string m_faxServerName;
  ComPtr<IDispatch> m_faxServer;
  ComPtr<faxw::IFaxCoverPages> m_coverPages;
  ComPtr<faxw::IFaxUI> m_ui;
};

}  // namespace qdx::fax
