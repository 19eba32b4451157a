// SelectName: lets the user pick one contact from a plain list (for example the one
// to merge with). TMMSelectName is the window, with the contacts it lists;
// TSelectName the COM object that owns it. GUI thread only.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/contact_items.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/auto_obj_ex.h"

class QListWidget;

namespace qdx {

// The owner handle of the Select Name window (none at load).
HWND SelectNameOwnerWnd();

class TMMSelectName : public QDialog {
 public:
  explicit TMMSelectName(QWidget* parent);

  // With an opportunity id a contact is listed once, the first opportunity winning;
  // without one, every call lists it.
  void AddContactInfo(const TContactItem& contact);
  // The first contact whose id is the selected entry's, case ignored; none when no
  // entry is selected.
  const TContactItem* SelectedContact() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  QListWidget* m_lbNames;
  TContactItems m_contacts;
  std::vector<std::u16string> m_contactIDs;
};

class TSelectName final
    : public TQuendrelAutoClass<TSelectName, TQuendrelAutoObject, guiw::ISelectName> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TSelectName>& dispatchMap();

  HRESULT STDMETHODCALLTYPE AddContactInfo(BSTR accountID, BSTR accountName, BSTR contactID,
                                           BSTR firstName, BSTR lastName, BSTR opportunityID,
                                           BSTR opportunityName) override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_SelectedAccountID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_SelectedAccountName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_SelectedContactID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_SelectedFirstName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_SelectedLastName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_SelectedOpportunityID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_SelectedOpportunityName(BSTR* value) override;

 private:
  HRESULT selected(BSTR* value, std::u16string TContactItem::*field);

  TWindowHolder<TMMSelectName> m_form{"The Select Name dialog has not been created."};
};

// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterSelectNameFactory(const TQuendrelComClass& comClass = TSelectName::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), comClass, guiw::CLSID_SelectName,
                                            ciMultiInstance, tmApartment);
}

}  // namespace qdx
