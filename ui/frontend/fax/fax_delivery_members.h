// The fax delivery values as both fax interfaces (IfFaxOptions, IIFaxDeliveryInfo)
// read and write them: each property a field of the object's TFaxDeliveryInfo, which
// Derived::DeliveryInfo() gives or raises the object's own failure for. GUI thread.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/variant.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/fax_delivery_info.h"

namespace qdx {

template <class Derived, class Base>
class TFaxDeliveryMembers : public Base {
 public:
  HRESULT STDMETHODCALLTYPE get_BillingCode(BSTR* value) override {
    return getText(value, &TFaxDeliveryInfo::BillingCode);
  }
  HRESULT STDMETHODCALLTYPE put_BillingCode(BSTR value) override {
    return putText(value, &TFaxDeliveryInfo::BillingCode);
  }
  HRESULT STDMETHODCALLTYPE get_ClientID(BSTR* value) override {
    return getText(value, &TFaxDeliveryInfo::ClientID);
  }
  HRESULT STDMETHODCALLTYPE put_ClientID(BSTR value) override {
    return putText(value, &TFaxDeliveryInfo::ClientID);
  }
  HRESULT STDMETHODCALLTYPE get_Delivery(guiw::FaxDelivery* value) override {
    return get(value, [](TFaxDeliveryInfo& info) { return guiw::FaxDelivery(info.Delivery); });
  }
  HRESULT STDMETHODCALLTYPE put_Delivery(guiw::FaxDelivery value) override {
    return put([&](TFaxDeliveryInfo& info) { info.Delivery = static_cast<BYTE>(value); });
  }
  HRESULT STDMETHODCALLTYPE get_Keywords(BSTR* value) override {
    return getText(value, &TFaxDeliveryInfo::Keywords);
  }
  HRESULT STDMETHODCALLTYPE put_Keywords(BSTR value) override {
    return putText(value, &TFaxDeliveryInfo::Keywords);
  }
  HRESULT STDMETHODCALLTYPE get_Number(BSTR* value) override {
    return getText(value, &TFaxDeliveryInfo::Number);
  }
  HRESULT STDMETHODCALLTYPE put_Number(BSTR value) override {
    return putText(value, &TFaxDeliveryInfo::Number);
  }
  HRESULT STDMETHODCALLTYPE get_Priority(guiw::FaxPriority* value) override {
    return get(value, [](TFaxDeliveryInfo& info) { return guiw::FaxPriority(info.Priority); });
  }
  HRESULT STDMETHODCALLTYPE put_Priority(guiw::FaxPriority value) override {
    return put([&](TFaxDeliveryInfo& info) { info.Priority = static_cast<BYTE>(value); });
  }
  HRESULT STDMETHODCALLTYPE get_SendSecure(VARIANT* value) override {
    return this->guarded([&] {
      if (!value) throw ComError(E_POINTER);
      Variant(info().SendSecure).detach(value);
    });
  }
  HRESULT STDMETHODCALLTYPE put_SendSecure(VARIANT value) override {
    return put([&](TFaxDeliveryInfo& info) { info.SendSecure = Variant(value).toBool(); });
  }
  HRESULT STDMETHODCALLTYPE get_SendBy(BSTR* value) override {
    return getText(value, &TFaxDeliveryInfo::SendBy);
  }
  HRESULT STDMETHODCALLTYPE put_SendBy(BSTR value) override {
    return putText(value, &TFaxDeliveryInfo::SendBy);
  }
  HRESULT STDMETHODCALLTYPE get_To_(BSTR* value) override {
    return getText(value, &TFaxDeliveryInfo::To_);
  }
  HRESULT STDMETHODCALLTYPE put_To_(BSTR value) override {
    return putText(value, &TFaxDeliveryInfo::To_);
  }
  HRESULT STDMETHODCALLTYPE get_DeliveryDate(DATE* value) override {
    return get(value, [](TFaxDeliveryInfo& info) { return info.DeliveryDate; });
  }
  HRESULT STDMETHODCALLTYPE put_DeliveryDate(DATE value) override {
    return put([&](TFaxDeliveryInfo& info) { info.DeliveryDate = value; });
  }
  HRESULT STDMETHODCALLTYPE get_DeliveryTime(DATE* value) override {
    return get(value, [](TFaxDeliveryInfo& info) { return info.DeliveryTime; });
  }
  HRESULT STDMETHODCALLTYPE put_DeliveryTime(DATE value) override {
    return put([&](TFaxDeliveryInfo& info) { info.DeliveryTime = value; });
  }

 private:
  TFaxDeliveryInfo& info() { return static_cast<Derived&>(*this).DeliveryInfo(); }

  template <class T, class F>
  HRESULT get(T* value, F read) {
    return this->guarded([&] {
      if (!value) throw ComError(E_POINTER);
      *value = read(info());
    });
  }
  template <class F>
  HRESULT put(F write) {
    return this->guarded([&] { write(info()); });
  }
  HRESULT getText(BSTR* value, WideString TFaxDeliveryInfo::*field) {
    return get(value, [&](TFaxDeliveryInfo& info) { return NewBstr(info.*field); });
  }
  HRESULT putText(BSTR value, WideString TFaxDeliveryInfo::*field) {
    return put([&](TFaxDeliveryInfo& info) { info.*field = BstrText(value); });
  }
};

}  // namespace qdx

// The dispatch-map entries of the members above, in the interfaces' order.
#define QDX_FAX_DELIVERY_DISPATCH(T)                                                               \
  QDX_DISP_GET(T, BillingCode), QDX_DISP_PUT(T, BillingCode), QDX_DISP_GET(T, ClientID),           \
      QDX_DISP_PUT(T, ClientID), QDX_DISP_GET(T, Delivery), QDX_DISP_PUT(T, Delivery),             \
      QDX_DISP_GET(T, Keywords), QDX_DISP_PUT(T, Keywords), QDX_DISP_GET(T, Number),               \
      QDX_DISP_PUT(T, Number), QDX_DISP_GET(T, Priority), QDX_DISP_PUT(T, Priority),               \
      QDX_DISP_GET(T, SendSecure), QDX_DISP_PUT(T, SendSecure), QDX_DISP_GET(T, SendBy),           \
      QDX_DISP_PUT(T, SendBy), QDX_DISP_GET(T, To_), QDX_DISP_PUT(T, To_),                         \
      QDX_DISP_GET(T, DeliveryDate), QDX_DISP_PUT(T, DeliveryDate), QDX_DISP_GET(T, DeliveryTime), \
      QDX_DISP_PUT(T, DeliveryTime)
