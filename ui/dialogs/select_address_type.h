// SelectAddressType: asks which address of a contact a template uses: the primary,
// the shipping, or another address whose description the user picks from the pick
// list "Address Description (Contact)". TmmSelectAddressType is the window,
// TSelectAddressType the COM object that owns it. GUI thread only.
#pragma once

#include <QDialog>
#include <string>

#include "shared/cookies.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/auto_obj_ex.h"
#include "ui/framework/data_mgr.h"

class QPushButton;
class QRadioButton;

namespace qdx {

class TButtonEdit;

class TmmSelectAddressType : public QDialog {
 public:
  // parent: the host window's widget, or none.
  explicit TmmSelectAddressType(QWidget* parent);

  // For the pick list.
  std::u16string ConnectionString, Password, UserID, UserName;
  guiw::TransportType TransportType = guiw::transHTTP;
  TCookies Cookies;

  guiw::AddressSelectType SelectedAddressType() const;
  // The pick-list row chosen last; -1 before a pick.
  int OtherAddressID() const { return m_otherAddressID; }
  const std::u16string& OtherAddressText() const { return m_otherAddressText; }

  void cmdOkClick();
  void reject() override;
  // The ellipsis button and a double-click on the edit.
  void ebOtherButtonClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateControls();
  bool HasOtherText() const;

  QRadioButton* m_rbPrimary;
  QRadioButton* m_rbShip;
  QRadioButton* m_rbOther;
  TButtonEdit* m_ebOther;
  QPushButton* m_cmdOk;
  int m_otherAddressID = -1;
  int m_otherRow = 0;  // the row stored in the edit at the last pick
  std::u16string m_otherAddressText;
};

class TSelectAddressType final
    : public TQuendrelAutoClass<TSelectAddressType, TQuendrelAutoObject, guiw::ISelectAddressType> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TSelectAddressType>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_SelectedAddressType(guiw::AddressSelectType* value) override;
  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE get_Password(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Password(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TransportType(guiw::TransportType* value) override;
  HRESULT STDMETHODCALLTYPE put_TransportType(guiw::TransportType value) override;
  HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_UserName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserName(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_OtherAddressText(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_OtherAddressID(LONG* value) override;
  HRESULT STDMETHODCALLTYPE AddCookie(BSTR name, BSTR value) override;
  HRESULT STDMETHODCALLTYPE ClearCookies() override;

 private:
  HRESULT getText(BSTR* value, std::u16string TmmSelectAddressType::*field);
  HRESULT putText(BSTR value, std::u16string TmmSelectAddressType::*field);

  TWindowHolder<TmmSelectAddressType> m_form{
      "The Select Address Type window has not been created, or has been destroyed.",
      TWindowHolder<TmmSelectAddressType>::Failure::Plain};
};

// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterSelectAddressTypeFactory(
    const TQuendrelComClass& comClass = TSelectAddressType::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(
      QuendrelComServer(), comClass, guiw::CLSID_SelectAddressType, ciMultiInstance, tmApartment);
}

}  // namespace qdx
