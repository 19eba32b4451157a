// The WinFax delivery-options window of the user-interface library and its two
// automation classes: TIFaxDeliveryInfo holds a set of delivery values,
// TFaxDeliveryOptionsForm shows the window. Both are declared in the type library but
// have no class factory of the library's: no client can create them, so only the
// library's own code (and its tests) makes them. GUI thread only.
#pragma once

#include <memory>

#include "fax/winfax/winfax_options_form.h"
#include "platform/com/server/automation.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/fax_delivery_info.h"
#include "ui/frontend/fax/fax_delivery_members.h"
#include "ui/frontend/fax/fax_options.h"

namespace qdx {

// WinFax's delivery dialog whose OK stores the choices as delivery values.
class TFormFaxDeliveryOptions : public fax::TFormWinFaxOptions {
 public:
  explicit TFormFaxDeliveryOptions(QWidget* parent);
  const TFaxDeliveryInfo& DeliveryInfo() const { return m_deliveryInfo; }

 protected:
  void BTN_OKClick() override;

 private:
  TFaxDeliveryInfo m_deliveryInfo;
};

class TIFaxDeliveryInfo final
    : public TFaxDeliveryMembers<
          TIFaxDeliveryInfo, com::AutomationObject<TIFaxDeliveryInfo, guiw::IIFaxDeliveryInfo>> {
 public:
  TIFaxDeliveryInfo();
  static const tlb::LibraryDef& typeLibrary() { return guiw::typeLibrary(); }
  static const com::DispatchMap<TIFaxDeliveryInfo>& dispatchMap();
  // Raises the object's text when the holder is gone.
  TFaxDeliveryInfo& DeliveryInfo();

  HRESULT STDMETHODCALLTYPE AssignTo(VARIANT dest) override;
  HRESULT STDMETHODCALLTYPE ConCatDateTime(DATE deliveryDate, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE DeliveryDateToString(DATE deliveryDate, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE DeliveryTimeToString(DATE deliveryTime, BSTR* result) override;

 private:
  std::unique_ptr<TFaxDeliveryInfo> m_info;
};

class TFaxDeliveryOptionsForm final
    : public com::AutomationObject<TFaxDeliveryOptionsForm, guiw::IFaxDeliveryOptionsForm> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return guiw::typeLibrary(); }
  static const com::DispatchMap<TFaxDeliveryOptionsForm>& dispatchMap();
  // The window, for the library's own code; raises when there is none.
  TFormFaxDeliveryOptions& Form() const { return m_form.Get(); }

  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;

 private:
  TWindowHolder<TFormFaxDeliveryOptions> m_form{kFaxDeliveryOptionsNotCreated};
};

}  // namespace qdx
