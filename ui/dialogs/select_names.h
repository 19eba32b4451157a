// SelectEmailNames: lets the user distribute contacts over To, CC and BCC, with an
// optional limit of one To recipient, and hands the result back as Recipients.
// TSelectNamesDlg is the window (its list entries point at the object's contacts);
// TSelectEmailNames the COM object that owns it, the contacts and Recipients.
// GUI thread only.
#pragma once

#include <QDialog>

#include "platform/com/unknown.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/contact_items.h"
#include "ui/dialogs/recipients.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/auto_obj_ex.h"

class QListWidget;
class QPushButton;
class QStatusBar;

namespace qdx {

// The owner handle of the Select Names window (none at load).
HWND SelectNamesOwnerWnd();

class TSelectNamesDlg : public QDialog {
 public:
  explicit TSelectNamesDlg(QWidget* parent);

  // 1 allows one To recipient; any other value any number.
  int MaxToMode = 0;

  QListWidget* lbRecipients() const { return m_lists[0]; }
  QListWidget* lbTo() const { return m_lists[1]; }
  QListWidget* lbCC() const { return m_lists[2]; }
  QListWidget* lbBCC() const { return m_lists[3]; }
  QPushButton* btnTo() const { return m_btnTo; }
  void SetStatusText(const QString& text);

  // Appends an entry for contact to list.
  static void AddEntry(QListWidget* list, TContactItem* contact);
  static TContactItem* ContactOf(const QListWidget* list, int row);
  // Empties the four lists (their entries point at contacts about to go).
  void ClearLists();

  // The selected candidates, last to first, to list (To at most one while MaxToMode is 1).
  void MoveTo(QListWidget* target);
  // The selected entries of list back to the candidates.
  void Remove(QListWidget* list);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  QListWidget* m_lists[4];
  QPushButton* m_btnTo;
  QStatusBar* m_sbMain;
};

class TSelectEmailNames final
    : public TQuendrelAutoClass<TSelectEmailNames, TQuendrelAutoObject, guiw::ISelectEmailNames> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TSelectEmailNames>& dispatchMap();

  HRESULT STDMETHODCALLTYPE AddContactInfo(BSTR accountID, BSTR accountName, BSTR contactID,
                                           BSTR emailAddress, BSTR firstName, BSTR lastName,
                                           BSTR opportunityID, BSTR opportunityName,
                                           VARIANT_BOOL isTo) override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE get_MaxTo(guiw::MaxTo* value) override;
  HRESULT STDMETHODCALLTYPE put_MaxTo(guiw::MaxTo value) override;
  HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE get_Recipients(guiw::IRecipients** value) override;
  HRESULT STDMETHODCALLTYPE put_StatusText(BSTR value) override;

 protected:
  void Initialize() override;

 private:
  // The contacts and Recipients go; so do the entries that point at the contacts.
  void EmptyContacts();

  TWindowHolder<TSelectNamesDlg> m_form{"The Select Names dialog has not been created."};
  TContactItems m_contacts;
  ComPtr<TRecipients> m_recipients;
};

// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterSelectEmailNamesFactory(
    const TQuendrelComClass& comClass = TSelectEmailNames::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(
      QuendrelComServer(), comClass, guiw::CLSID_SelectEmailNames, ciMultiInstance, tmApartment);
}

}  // namespace qdx
