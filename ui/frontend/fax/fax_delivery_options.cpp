#include "ui/frontend/fax/fax_delivery_options.h"

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "ui/framework/owner_window.h"

namespace qdx {

TFormFaxDeliveryOptions::TFormFaxDeliveryOptions(QWidget* parent)
    : fax::TFormWinFaxOptions(parent, fax::TWinFaxOptionsUse::DeliveryInfo) {}

void TFormFaxDeliveryOptions::BTN_OKClick() {
  StoreDeliveryInfo(m_deliveryInfo);
  fax::TFormWinFaxOptions::BTN_OKClick();
}

// ---- TIFaxDeliveryInfo -------------------------------------------------------------

TIFaxDeliveryInfo::TIFaxDeliveryInfo() : m_info(std::make_unique<TFaxDeliveryInfo>()) {}

const com::DispatchMap<TIFaxDeliveryInfo>& TIFaxDeliveryInfo::dispatchMap() {
  using T = TIFaxDeliveryInfo;
  static const com::DispatchMap<T> map{
      QDX_FAX_DELIVERY_DISPATCH(T),
      QDX_DISP_METHOD(T, AssignTo),
      QDX_DISP_METHOD(T, ConCatDateTime),
      QDX_DISP_METHOD(T, DeliveryDateToString),
      QDX_DISP_METHOD(T, DeliveryTimeToString),
  };
  return map;
}

TFaxDeliveryInfo& TIFaxDeliveryInfo::DeliveryInfo() {
  if (!m_info)
    throw Exception("The FaxDeliveryInfo Object has not been created, or has been destroyed.");
  return *m_info;
}

HRESULT TIFaxDeliveryInfo::AssignTo(VARIANT) {
  return S_OK;  // the holder is copied nowhere
}

// The three text routines of this interface answer nothing; the fax options object
// has the working ones.
HRESULT TIFaxDeliveryInfo::ConCatDateTime(DATE, BSTR* result) {
  if (!result) return E_POINTER;
  *result = NewBstr(u"");
  return S_OK;
}

HRESULT TIFaxDeliveryInfo::DeliveryDateToString(DATE, BSTR* result) {
  return ConCatDateTime(0, result);
}

HRESULT TIFaxDeliveryInfo::DeliveryTimeToString(DATE, BSTR* result) {
  return ConCatDateTime(0, result);
}

// ---- TFaxDeliveryOptionsForm -------------------------------------------------------

const com::DispatchMap<TFaxDeliveryOptionsForm>& TFaxDeliveryOptionsForm::dispatchMap() {
  using T = TFaxDeliveryOptionsForm;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, Show),  QDX_DISP_METHOD(T, ShowModal), QDX_DISP_METHOD(T, CreateWindow),
      QDX_DISP_GET(T, OwnerWnd), QDX_DISP_PUT(T, OwnerWnd),     QDX_DISP_METHOD(T, DestroyWindow),
  };
  return map;
}

HRESULT TFaxDeliveryOptionsForm::Show() {
  return guarded([&] { m_form.Get().show(); });
}

HRESULT TFaxDeliveryOptionsForm::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    *result = ShowModalResult(m_form.Get());
  });
}

HRESULT TFaxDeliveryOptionsForm::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsLibraryOwner();
    m_form.Create(OwnerParentWidget());
  });
}

HRESULT TFaxDeliveryOptionsForm::get_OwnerWnd(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = HandleToLong(LibraryOwnerWnd());
  });
}

HRESULT TFaxDeliveryOptionsForm::put_OwnerWnd(LONG value) {
  return guarded([&] { SetLibraryOwnerWnd(LongToHandle(value)); });
}

HRESULT TFaxDeliveryOptionsForm::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

}  // namespace qdx
