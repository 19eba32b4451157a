// TAddressLabels (coclass AddressLabels): the host's door to the address-labels
// window. The host creates it, calls CreateWindow, sets connection, user and its
// current record and group, adds its session cookies, connects a sink and shows the
// window; the window's print and group requests reach that sink as
// IAddressLabelsEvents. Every property lives in the window, so a new window starts
// afresh. Apartment thread, which owns the window.
#pragma once

#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/address_labels.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/connection_points.h"

namespace qdx {

namespace address_labels_object_msg {
inline constexpr char kNotCreated[] =
    "The Address Labels window has not been created, or has been destroyed.";
}  // namespace address_labels_object_msg

// The ShowMergeWith value a host writes, as the window keeps it, and back.
QVariant ShowMergeWithOf(const VARIANT& value);
Variant VariantOfShowMergeWith(const QVariant& value);
// Whether two variants compare equal: empty and null only to their own kind, texts
// as texts, anything else by its numeric value or, failing that, by its text.
bool SameVariant(const VARIANT& a, const VARIANT& b);

class TAddressLabels final
    : public TQuendrelAutoClass<TAddressLabels, TQuendrelAutoObjectWithEvents,
                                guiw::IAddressLabels> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TAddressLabels>& dispatchMap();

  HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) override;
  HRESULT STDMETHODCALLTYPE ClearCookies() override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
#define QDX_ADDRESSLABELS_PROPERTY_DECL(Name, id, T, t)    \
  HRESULT STDMETHODCALLTYPE get_##Name(T* value) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(T value) override;
  QDX_ADDRESSLABELS_PROPERTIES(QDX_ADDRESSLABELS_PROPERTY_DECL)
#undef QDX_ADDRESSLABELS_PROPERTY_DECL

  // The window, for tests and the host's screenshots; raises when there is none.
  TFormAddressLabels& Form() const {
    return m_form.Get();
  }

 private:
  // Binds the window's requests to this object's events and reloads owners and groups.
  TFormAddressLabels& PrepareShow();

  TWindowHolder<TFormAddressLabels> m_form{address_labels_object_msg::kNotCreated,
                                           TWindowHolder<TFormAddressLabels>::Failure::Plain};
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterAddressLabelsFactory(
    const TQuendrelComClass& comClass = TAddressLabels::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(
      QuendrelComServer(), comClass, guiw::CLSID_AddressLabels, ciMultiInstance, tmApartment);
}

}  // namespace qdx
