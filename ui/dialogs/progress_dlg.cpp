#include "ui/dialogs/progress_dlg.h"

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/win/qt_window.h"

namespace qdx {

const TQuendrelComClass& TProgressDlg::Class() {
  return ComClassOf<TProgressDlg>("TProgressDlg");
}

const com::DispatchMap<TProgressDlg>& TProgressDlg::dispatchMap() {
  using T = TProgressDlg;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, Close),
      QDX_DISP_METHOD(T, CreateWindow),
      QDX_DISP_METHOD(T, Hide),
      QDX_DISP_METHOD(T, Show),
      QDX_DISP_GET(T, EnableCancel),
      QDX_DISP_PUT(T, EnableCancel),
      QDX_DISP_GET(T, Message1),
      QDX_DISP_PUT(T, Message1),
      QDX_DISP_GET(T, Message2),
      QDX_DISP_PUT(T, Message2),
      QDX_DISP_GET(T, Message3),
      QDX_DISP_PUT(T, Message3),
      QDX_DISP_GET(T, OwnerWnd),
      QDX_DISP_PUT(T, OwnerWnd),
      QDX_DISP_GET(T, ProgressHandlerWnd),
      QDX_DISP_PUT(T, ProgressHandlerWnd),
      QDX_DISP_GET(T, ProgressMax),
      QDX_DISP_PUT(T, ProgressMax),
      QDX_DISP_GET(T, ProgressPosition),
      QDX_DISP_PUT(T, ProgressPosition),
      QDX_DISP_GET(T, ProgressTotalPosition),
      QDX_DISP_PUT(T, ProgressTotalPosition),
      QDX_DISP_GET(T, ShowProgress),
      QDX_DISP_PUT(T, ShowProgress),
  };
  return map;
}

TFormProgress& TProgressDlg::Form() {
  if (!m_form.Exists()) {
    TakeHostWindowAsLibraryOwner();
    m_form.Create();
  }
  return m_form.Get();
}

HRESULT TProgressDlg::Close() {
  // Hidden, not closed: a close of the window's own would cancel the job.
  return guarded([&] { Form().hide(); });
}

HRESULT TProgressDlg::CreateWindow() {
  return S_OK;  // the window is made by the first member that needs it
}

HRESULT TProgressDlg::Hide() {
  return guarded([&] { Form().hide(); });
}

HRESULT TProgressDlg::Show() {
  return guarded([&] {
    TFormProgress& form = Form();
    form.SetEventSinkProvider([this](std::u16string_view eventName) {
      return GetEventSink(guiw::DIID_IProgressDlgEvents, eventName);
    });
    showLaidOut(form);
  });
}

HRESULT TProgressDlg::get_EnableCancel(VARIANT_BOOL* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = Form().EnableCancel() ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT TProgressDlg::put_EnableCancel(VARIANT_BOOL value) {
  return guarded([&] { Form().SetEnableCancel(value != VARIANT_FALSE); });
}

#define QDX_PROGRESS_TEXT(Name)                                 \
  HRESULT TProgressDlg::get_##Name(BSTR* value) {               \
    return guarded([&] {                                        \
      if (!value) throw ComError(E_POINTER);                    \
      *value = NewBstr(Form().Name());                          \
    });                                                         \
  }                                                             \
  HRESULT TProgressDlg::put_##Name(BSTR value) {                \
    return guarded([&] { Form().Set##Name(BstrText(value)); }); \
  }
QDX_PROGRESS_TEXT(Message1)
QDX_PROGRESS_TEXT(Message2)
QDX_PROGRESS_TEXT(Message3)
#undef QDX_PROGRESS_TEXT

#define QDX_PROGRESS_NUMBER(Name)                     \
  HRESULT TProgressDlg::get_##Name(LONG* value) {     \
    return guarded([&] {                              \
      if (!value) throw ComError(E_POINTER);          \
      *value = Form().Name();                         \
    });                                               \
  }                                                   \
  HRESULT TProgressDlg::put_##Name(LONG value) {      \
    return guarded([&] { Form().Set##Name(value); }); \
  }
QDX_PROGRESS_NUMBER(ProgressMax)
QDX_PROGRESS_NUMBER(ProgressPosition)
QDX_PROGRESS_NUMBER(ProgressTotalPosition)
#undef QDX_PROGRESS_NUMBER

HRESULT TProgressDlg::get_OwnerWnd(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = HandleToLong(LibraryOwnerWnd());
  });
}

HRESULT TProgressDlg::put_OwnerWnd(LONG value) {
  return guarded([&] { SetLibraryOwnerWnd(LongToHandle(value)); });
}

HRESULT TProgressDlg::get_ProgressHandlerWnd(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = HandleToLong(Form().ProgressHandlerWnd());
  });
}

HRESULT TProgressDlg::put_ProgressHandlerWnd(LONG value) {
  return guarded([&] { Form().SetProgressHandlerWnd(LongToHandle(value)); });
}

HRESULT TProgressDlg::get_ShowProgress(VARIANT* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    Variant(Form().ShowProgress()).detach(value);
  });
}

HRESULT TProgressDlg::put_ShowProgress(VARIANT value) {
  return guarded([&] {
    TFormProgress& form = Form();
    // Converted before anything changes: a variant without a Boolean reading fails.
    const bool show = Variant(value).toBool();
    form.SetShowProgress(show);
  });
}

}  // namespace qdx
