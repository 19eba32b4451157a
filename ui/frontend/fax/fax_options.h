// fFaxOptions: before a fax from a template the web client asks for the fax's
// subject, cover page and cover-page message. TFormFaxOptions is the window, which
// works with the fax provider the host names by class id (its cover pages, its
// cover-page editor and its own job-options dialog); TfFaxOptions is the COM object
// that owns the window and also keeps a set of delivery values for the host. GUI
// thread only.
#pragma once

#include <QString>
#include <vector>

#include "platform/base/exception.h"
#include "platform/com/guid.h"
#include "typelibs/qdxfaxw.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/auto_obj_ex.h"
#include "ui/framework/fax_delivery_info.h"
#include "ui/framework/owner_window.h"
#include "ui/frontend/fax/fax_cover_pages.h"
#include "ui/frontend/fax/fax_delivery_members.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace qdx {

// The failure of every member of the fax windows' objects that needs a window when
// there is none.
inline constexpr char kFaxDeliveryOptionsNotCreated[] =
    "The Fax Delivery Options window has not been created, or has been destroyed.";

class EFaxOptionsError : public EFaxProviderError {
 public:
  using EFaxProviderError::EFaxProviderError;
};

class TFormFaxOptions : public TQdxDialog {
 public:
  TFormFaxOptions();
  ~TFormFaxOptions() override;

  // The provider's class id; a provider already made stays in use.
  GUID FaxProviderClassID = GUID_NULL;
  WideString JobOptions;
  WideString UserID;
  TFaxDeliveryInfo& DeliveryInfo() { return m_deliveryInfo; }
  QLineEdit* EditFaxSubject() const { return m_subject; }
  QPlainTextEdit* MemoFaxCoverPageText() const { return m_message; }

  // The provider, made on first need (EFaxProviderError when it cannot be).
  faxw::IFaxProvider& GetFaxProvider();
  // The identifier of the selected cover page; empty for "No Cover Page".
  WideString SelectedCoverPageIdentifier() const;
  // Selects the entry with that title, none when there is no such entry.
  void SetCoverPageText(const QString& title);
  // The record of an entry; null for "No Cover Page" and entries without one.
  const TCoverPageInfo* CoverPageOf(int index) const;

  void LoadCoverPages();
  void ComboBoxFaxCoverPageChange();
  void BTN_FAX_MESSAGEClick();
  void BTN_FAX_SCHEDULEClick();
  void ITM_EDITCOVERPAGEClick();
  // Enables "Edit Cover Page..." for the selected entry, as its menu pops up.
  void PopupMenuCoverPagePopup();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadCoverPageList();
  void SetNoCoverPageOnly();
  bool ProviderSupports(faxw::FaxOption option);

  TFaxDeliveryInfo m_deliveryInfo;
  ComPtr<faxw::IFaxProvider> m_provider;
  std::vector<TCoverPageInfo> m_coverPages;  // an entry's data is its index here
  QLineEdit* m_subject;
  QComboBox* m_coverPage;
  QPlainTextEdit* m_message;
  QPushButton* m_messageButton;
  QPushButton* m_scheduleButton;
  QMenu* m_coverPageMenu;
};

class TfFaxOptions final
    : public TFaxDeliveryMembers<
          TfFaxOptions, TQuendrelAutoClass<TfFaxOptions, TQuendrelAutoObject, guiw::IfFaxOptions>> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TfFaxOptions>& dispatchMap();
  TFaxDeliveryInfo& DeliveryInfo() { return m_form.Get().DeliveryInfo(); }

  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE get_Subject(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Subject(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_MessageText(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_MessageText(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_CoverPage(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_CoverPage(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_FaxDeliveryInfo(guiw::IIFaxDeliveryInfo** value) override;
  HRESULT STDMETHODCALLTYPE put_FaxDeliveryInfo(guiw::IIFaxDeliveryInfo* value) override;
  HRESULT STDMETHODCALLTYPE ConCatDateTime(DATE deliveryDate, DATE deliveryTime,
                                           DATE* result) override;
  HRESULT STDMETHODCALLTYPE DeliveryDateToString(DATE deliveryDate, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE DeliveryTimeToString(DATE deliveryTime, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_FaxProvider(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_FaxProvider(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_FaxJobOptions(BSTR* value) override;

 private:
  TWindowHolder<TFormFaxOptions> m_form{kFaxDeliveryOptionsNotCreated};
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterfFaxOptionsFactory(const TQuendrelComClass& comClass = TfFaxOptions::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), comClass, guiw::CLSID_fFaxOptions,
                                            ciMultiInstance, tmApartment);
}

}  // namespace qdx
