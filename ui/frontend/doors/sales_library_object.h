// TSalesLibrary (coclass SalesLibrary): the host's door to the sales-library window.
// The host creates it, calls CreateWindow, hands over connection and user through
// properties, adds its login cookies and shows the window; the files the user inserts
// reach it as a LibraryFiles collection in OnInsert. Every property lives in the
// window, so a new window starts afresh. Apartment thread, which owns the window.
#pragma once

#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/connection_points.h"
#include "ui/templates/library/sales_library.h"

namespace qdx {

namespace sales_library_object_msg {
inline constexpr char kNotCreated[] =
    "The Sales Library window has not been created, or has been destroyed.";
inline constexpr char kNoWebDownload[] = "DownloadFilesFromWeb is not implemented.";
}  // namespace sales_library_object_msg

class TSalesLibrary final
    : public TQuendrelAutoClass<TSalesLibrary, TQuendrelAutoObjectWithEvents, guiw::ISalesLibrary> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TSalesLibrary>& dispatchMap();

  HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) override;
  HRESULT STDMETHODCALLTYPE ClearCookies() override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE DownloadFilesFromWeb(guiw::ILibraryFiles* LibraryFiles) override;
  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_LibraryPath(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_LibraryPath(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_Password(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Password(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TransportType(guiw::TransportType* value) override;
  HRESULT STDMETHODCALLTYPE put_TransportType(guiw::TransportType value) override;
  HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) override;

  // The window, for tests and the host's screenshots; raises when there is none.
  TFormSalesLibrary& Form() const { return m_form.Get(); }

 private:
  // Binds the window's event-sink getter to this object's events.
  TFormSalesLibrary& PrepareShow();

  TWindowHolder<TFormSalesLibrary> m_form{sales_library_object_msg::kNotCreated,
                                          TWindowHolder<TFormSalesLibrary>::Failure::Plain};
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterSalesLibraryFactory(
    const TQuendrelComClass& comClass = TSalesLibrary::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), comClass, guiw::CLSID_SalesLibrary,
                                            ciMultiInstance, tmApartment);
}

}  // namespace qdx
