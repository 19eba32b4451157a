// The fax service provider's cover-page list and IFaxUI object, and its "Delivery
// Options" dialog TFormFaxOptions (deliver now or at discount rates, billing code).
// GUI and apartment thread.
#pragma once

#include "fax/common/fax_objects.h"
#include "ui/framework/owner_window.h"

class QComboBox;
class QLineEdit;

namespace qdx::fax {

// The cover-page files ("*.cov") of the common folder and, unless the server's
// pages are the only ones allowed, of the personal folder; each folder's in name
// order. Folders that are not set or do not exist are skipped.
ComPtr<faxw::IFaxCoverPages> MakeFaxServiceCoverPages();

class TFaxUI final : public TFaxAutoObject<TFaxUI, faxw::IFaxUI> {
 public:
  static const com::DispatchMap<TFaxUI>& dispatchMap();

  HRESULT STDMETHODCALLTYPE EditCoverPage(BSTR fileName) override;
  HRESULT STDMETHODCALLTYPE RunFaxApp() override;
  HRESULT STDMETHODCALLTYPE RunFaxConfig() override;
  HRESULT STDMETHODCALLTYPE ShowJobOptions(LONG ownerWnd, BSTR* jobOptions, LONG* result) override;
  HRESULT STDMETHODCALLTYPE ShowAdminSettings(LONG ownerWnd, BSTR* adminSettings,
                                              LONG* result) override;
  HRESULT STDMETHODCALLTYPE ShowUserSettings(LONG ownerWnd, BSTR adminSettings, BSTR* userSettings,
                                             LONG* result) override;
};

class TFormFaxOptions : public TQdxDialog {
 public:
  explicit TFormFaxOptions(QWidget* parent = nullptr);
  void SetOptionsXML(const WideString& text);
  WideString GetOptionsXML() const;

 private:
  QComboBox* m_deliver;
  QLineEdit* m_billingCode;
};

}  // namespace qdx::fax
