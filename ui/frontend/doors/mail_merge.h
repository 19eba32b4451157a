// TMailMerge (coclass MailMerge): the host's front door to a merge. The host creates
// it, calls CreateWindow, hands over connection, user and context through properties,
// adds its login cookies and shows the main dialog; the dialog's questions for the
// host go out as IMailMergeEvents on this object once Show, ShowModal or
// CreateDocument has bound them. Nearly every property lives in the dialog.
// Apartment thread, which owns the dialog.
#pragma once

#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/connection_points.h"
#include "ui/frontend/dialog/form_mail_merge.h"

namespace qdx {

// The parent of the main dialog only; the library's other windows use the
// library-wide owner window.
HWND MailMergeOwnerWnd();

class TMailMerge final
    : public TQuendrelAutoClass<TMailMerge, TQuendrelAutoObjectWithEvents, guiw::IMailMerge> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TMailMerge>& dispatchMap();

  HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) override;
  HRESULT STDMETHODCALLTYPE ClearCookies() override;
  HRESULT STDMETHODCALLTYPE CreateDocument(BSTR Type_, BSTR EntityID, BSTR EntityIDType,
                                           BSTR Template, BSTR Regarding,
                                           VARIANT_BOOL RecordHistory,
                                           VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
#define QDX_MAILMERGE_PROPERTY_DECL(Name, id, T, t)        \
  HRESULT STDMETHODCALLTYPE get_##Name(T* value) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(T value) override;
  QDX_MAILMERGE_PROPERTIES(QDX_MAILMERGE_PROPERTY_DECL)
#undef QDX_MAILMERGE_PROPERTY_DECL

  // The dialog, for tests and the host's screenshots; raises when there is none.
  TFormMailMerge& Form() const {
    return m_form.Get();
  }

 protected:
  void Initialize() override;

 private:
  // The dialog, or the object's fixed text when there is none.
  TFormMailMerge& CheckWindow() const {
    return m_form.Get();
  }
  // Binds the dialog's event-sink getter and runs its set-up.
  TFormMailMerge& PrepareShow();

  TWindowHolder<TFormMailMerge> m_form{
      "The Mail Merge window has not been created, or has been destroyed.",
      TWindowHolder<TFormMailMerge>::Failure::Plain};
  bool m_addressLabelsWritten = false;
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterMailMergeFactory(const TQuendrelComClass& comClass = TMailMerge::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), comClass, guiw::CLSID_MailMerge,
                                            ciMultiInstance, tmApartment);
}

}  // namespace qdx
