// SelectPrinter: asks for one of the installed printers. TFormSelectPrinter is the
// window, parented to its own process-wide owner handle; TSelectPrinter the COM
// object that owns it. GUI thread only.
#pragma once

#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/auto_obj_ex.h"
#include "ui/framework/owner_window.h"

class QComboBox;

namespace qdx {

// The owner handle of the Select Printer window (none at load).
HWND SelectPrinterOwnerWnd();

class TFormSelectPrinter : public TQdxDialog {
 public:
  TFormSelectPrinter();
  // The chosen printer's name.
  QString SelectedPrinter() const;

 protected:
  // Only OK and Cancel (Esc) close the window.
  void closeEvent(QCloseEvent* event) override;

 private:
  QComboBox* m_printers;
};

class TSelectPrinter final
    : public TQuendrelAutoClass<TSelectPrinter, TQuendrelAutoObject, guiw::ISelectPrinter> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TSelectPrinter>& dispatchMap();

  HRESULT STDMETHODCALLTYPE CreateWindow(LONG ownerWnd) override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE get_SelectedPrinter(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Caption(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Caption(BSTR value) override;

 private:
  TWindowHolder<TFormSelectPrinter> m_form{"The Select Printer dialog has not been created."};
};

// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterSelectPrinterFactory(
    const TQuendrelComClass& comClass = TSelectPrinter::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(
      QuendrelComServer(), comClass, guiw::CLSID_SelectPrinter, ciMultiInstance, tmApartment);
}

}  // namespace qdx
