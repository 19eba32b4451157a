// TProgressDlg (coclass ProgressDlg): the COM object through which the host shows the
// progress window of a running merge job. It owns the window, made by the first
// member that needs it and freed with the object; its OnCancel event reaches every
// connected host sink. Apartment thread, which owns the window.
#pragma once

#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/form_progress.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/connection_points.h"

namespace qdx {

class TProgressDlg final
    : public TQuendrelAutoClass<TProgressDlg, TQuendrelAutoObjectWithEvents, guiw::IProgressDlg> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TProgressDlg>& dispatchMap();

  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE Hide() override;
  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE get_EnableCancel(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_EnableCancel(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Message1(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Message1(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Message2(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Message2(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Message3(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Message3(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_ProgressHandlerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_ProgressHandlerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_ProgressMax(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_ProgressMax(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_ProgressPosition(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_ProgressPosition(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_ProgressTotalPosition(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_ProgressTotalPosition(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_ShowProgress(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE put_ShowProgress(VARIANT value) override;

 private:
  // The form, made on first need.
  TFormProgress& Form();

  // The progress object never reports a missing window: every member makes it.
  TWindowHolder<TFormProgress> m_form{"The progress window has not been created."};
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterProgressDlgFactory(const TQuendrelComClass& comClass = TProgressDlg::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), comClass, guiw::CLSID_ProgressDlg,
                                            ciMultiInstance, tmApartment);
}

}  // namespace qdx
