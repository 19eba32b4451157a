// TWinFaxUI: the WinFax provider's IFaxUI object. It starts WinFax's cover-page
// editor and Message Manager and shows the "Delivery Options" dialog; the
// configuration and settings dialogs are not offered. One apartment thread.
#pragma once

#include "fax/common/fax_objects.h"

namespace qdx::fax {

class TWinFaxUI final : public TFaxAutoObject<TWinFaxUI, faxw::IFaxUI> {
 public:
  static const com::DispatchMap<TWinFaxUI>& dispatchMap();

  HRESULT STDMETHODCALLTYPE EditCoverPage(BSTR fileName) override;
  HRESULT STDMETHODCALLTYPE RunFaxApp() override;
  HRESULT STDMETHODCALLTYPE RunFaxConfig() override;
  HRESULT STDMETHODCALLTYPE ShowJobOptions(LONG ownerWnd, BSTR* jobOptions, LONG* result) override;
  HRESULT STDMETHODCALLTYPE ShowAdminSettings(LONG ownerWnd, BSTR* adminSettings,
                                              LONG* result) override;
  HRESULT STDMETHODCALLTYPE ShowUserSettings(LONG ownerWnd, BSTR adminSettings, BSTR* userSettings,
                                             LONG* result) override;
};

}  // namespace qdx::fax
