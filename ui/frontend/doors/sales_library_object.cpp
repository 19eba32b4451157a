#include "ui/frontend/doors/sales_library_object.h"

#include "platform/base/exception.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "shared/wide_string_util.h"
#include "ui/framework/com_boundary.h"
#include "ui/framework/owner_window.h"

namespace qdx {
const TQuendrelComClass& TSalesLibrary::Class() {
  return ComClassOf<TSalesLibrary>("TSalesLibrary");
}

const com::DispatchMap<TSalesLibrary>& TSalesLibrary::dispatchMap() {
  using T = TSalesLibrary;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, AddCookie),
      QDX_DISP_METHOD(T, ClearCookies),
      QDX_DISP_METHOD(T, CreateWindow),
      QDX_DISP_METHOD(T, DestroyWindow),
      QDX_DISP_METHOD(T, DownloadFilesFromWeb),
      QDX_DISP_METHOD(T, Show),
      QDX_DISP_METHOD(T, ShowModal),
      QDX_DISP_GET(T, ConnectionString),
      QDX_DISP_PUT(T, ConnectionString),
      QDX_DISP_GET(T, LibraryPath),
      QDX_DISP_PUT(T, LibraryPath),
      QDX_DISP_GET(T, OwnerWnd),
      QDX_DISP_PUT(T, OwnerWnd),
      QDX_DISP_GET(T, Password),
      QDX_DISP_PUT(T, Password),
      QDX_DISP_GET(T, TransportType),
      QDX_DISP_PUT(T, TransportType),
      QDX_DISP_GET(T, UserID),
      QDX_DISP_PUT(T, UserID),
  };
  return map;
}

TFormSalesLibrary& TSalesLibrary::PrepareShow() {
  TFormSalesLibrary& form = m_form.Get();
  form.OnGetEventSink = [this](WideStringView eventName) {
    return GetEventSink(guiw::DIID_ISalesLibraryEvents, eventName);
  };
  return form;
}

// --- Window ------------------------------------------------------------------------------

HRESULT TSalesLibrary::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsLibraryOwner();
    // The window parents itself to the library-wide owner window.
    m_form.Create();
  });
}

HRESULT TSalesLibrary::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

HRESULT TSalesLibrary::DownloadFilesFromWeb(guiw::ILibraryFiles*) {
  return guarded([&] { throw Exception(sales_library_object_msg::kNoWebDownload); });
}

HRESULT TSalesLibrary::Show() {
  return guarded([&] { PrepareShow().show(); });
}

HRESULT TSalesLibrary::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    out(result) = guiw::resNone;
    *result = ShowModalResult(PrepareShow());
  });
}

// --- Cookies -----------------------------------------------------------------------------

HRESULT TSalesLibrary::AddCookie(BSTR Name, BSTR Value) {
  return guarded([&] { m_form.Get().Cookies.Add(BstrText(Name), BstrText(Value)); });
}

HRESULT TSalesLibrary::ClearCookies() {
  return guarded([&] { m_form.Get().Cookies.Clear(); });
}

// --- Properties --------------------------------------------------------------------------

HRESULT TSalesLibrary::get_ConnectionString(BSTR* value) {
  return guarded([&] { clearedText(value) = NewBstr(m_form.Get().ConnectionString()); });
}

HRESULT TSalesLibrary::put_ConnectionString(BSTR value) {
  return guarded([&] {
    TFormSalesLibrary& form = m_form.Get();
    const WideString text = BstrText(value);
    // The transport of the type set now is bound here, and only here.
    if (form.ConnectionString() != text) form.SetConnectionString(text);
  });
}

HRESULT TSalesLibrary::get_LibraryPath(BSTR* value) {
  return guarded([&] { clearedText(value) = NewBstr(m_form.Get().LibraryPath); });
}

HRESULT TSalesLibrary::put_LibraryPath(BSTR value) {
  return guarded([&] {
    TFormSalesLibrary& form = m_form.Get();
    const WideString text = BstrText(value);
    if (form.LibraryPath != text) form.LibraryPath = text;
  });
}

HRESULT TSalesLibrary::get_OwnerWnd(LONG* value) {
  return guarded([&] { out(value) = HandleToLong(LibraryOwnerWnd()); });
}

HRESULT TSalesLibrary::put_OwnerWnd(LONG value) {
  return guarded([&] { SetLibraryOwnerWnd(LongToHandle(value)); });
}

HRESULT TSalesLibrary::get_Password(BSTR* value) {
  return guarded([&] { clearedText(value) = NewBstr(m_form.Get().Password); });
}

HRESULT TSalesLibrary::put_Password(BSTR value) {
  return guarded([&] {
    TFormSalesLibrary& form = m_form.Get();
    const WideString text = BstrText(value);
    if (form.Password != text) form.Password = text;
  });
}

HRESULT TSalesLibrary::get_UserID(BSTR* value) {
  return guarded([&] { clearedText(value) = NewBstr(m_form.Get().UserID); });
}

HRESULT TSalesLibrary::put_UserID(BSTR value) {
  return guarded([&] {
    TFormSalesLibrary& form = m_form.Get();
    const WideString text = BstrText(value);
    if (form.UserID != text) form.UserID = text;
  });
}

HRESULT TSalesLibrary::get_TransportType(guiw::TransportType* value) {
  return guarded(
      [&] { out(value) = static_cast<guiw::TransportType>(m_form.Get().TransportType()); });
}

HRESULT TSalesLibrary::put_TransportType(guiw::TransportType value) {
  return guarded([&] {
    TFormSalesLibrary& form = m_form.Get();
    // Stored only: the transport stays the one bound when the connection string was set.
    const auto type = static_cast<TTransportType>(value);
    if (form.TransportType() != type) form.SetTransportType(type);
  });
}

}  // namespace qdx
