// TMailMergeGUI: the scripting-services object (QDXMMGUIW.MailMergeGUI) that hosts and
// page script call for what a page cannot do itself: message boxes, a folder
// picker, printer, fax-provider and profile facts, the connection its data manager
// uses, and the locale, time-zone, screen and process facts of this machine. It has
// no window and no events. Most members catch their own errors, write them to the
// debugger output and give a stated default, so that page script never fails on
// them. Apartment-threaded: the host's GUI thread.
#pragma once

#include <memory>

#include "typelibs/qdxmmguiw.h"
#include "ui/framework/auto_obj_ex.h"

namespace qdx {

class TMMDataMgr;

class TMailMergeGUI final
    : public TQuendrelAutoClass<TMailMergeGUI, TQuendrelAutoObject, guiw::IMailMergeGUI> {
 public:
  // The fixed version the object reports to page script.
  static constexpr LONG kMajorVersion = 3;
  static constexpr LONG kMinorVersion = 2;

  TMailMergeGUI();
  ~TMailMergeGUI() override;

  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TMailMergeGUI>& dispatchMap();

  // Boxes, folders, files, printers, profiles.
  HRESULT STDMETHODCALLTYPE ConfirmMessage(BSTR caption, BSTR message,
                                           guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE ShowError(BSTR caption, BSTR message) override;
  HRESULT STDMETHODCALLTYPE ShowMessage(BSTR caption, BSTR message) override;
  HRESULT STDMETHODCALLTYPE SelectFolder(BSTR caption, BSTR title, VARIANT params,
                                         VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE GetFaxProviderOptions(BSTR selectedFaxProvider, BSTR* options) override;
  HRESULT STDMETHODCALLTYPE put_FaxProvider(BSTR value) override;
  HRESULT STDMETHODCALLTYPE GetPersonalDataPath(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE GetFileSize(BSTR path, LONGLONG* result) override;
  HRESULT STDMETHODCALLTYPE GetNewMailMergeDocumentFileName(BSTR userID, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE GetDefaultPrinterName(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE GetDefaultProfileName(BSTR* result) override;
  HRESULT STDMETHODCALLTYPE GetPrinterNameWithPort(BSTR printerName, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE get_SalesProcessPath(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_SalesProcessPath(BSTR value) override;

  // The data manager's connection.
  HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Password(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Password(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TransportType(guiw::TransportType* value) override;
  HRESULT STDMETHODCALLTYPE put_TransportType(guiw::TransportType value) override;
  HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) override;
  HRESULT STDMETHODCALLTYPE AddCookie(BSTR name, BSTR value) override;
  HRESULT STDMETHODCALLTYPE ClearCookies() override;

  // Diagnostics and timing.
  HRESULT STDMETHODCALLTYPE Debug(BSTR msg) override;
  HRESULT STDMETHODCALLTYPE Sleep(LONG milliSeconds) override;
  HRESULT STDMETHODCALLTYPE ProcessMessages() override;
  HRESULT STDMETHODCALLTYPE GetTickCount(LONG* result) override;
  HRESULT STDMETHODCALLTYPE get_MajorVersion(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_MinorVersion(LONG* value) override;

  // Dates and time zones.
  HRESULT STDMETHODCALLTYPE DateTimeToStr(DATE dateTime, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE DateToISO(DATE dateTime, BSTR* result) override;
  HRESULT STDMETHODCALLTYPE ISOToDate(BSTR isoDateTime, DATE* result) override;
  HRESULT STDMETHODCALLTYPE LocalToUTC(DATE localDate, DATE* result) override;
  HRESULT STDMETHODCALLTYPE UTCToLocal(DATE utcDate, DATE* result) override;
  HRESULT STDMETHODCALLTYPE get_CurrentTimeZone(BSTR* value) override;

  // Locale.
  HRESULT STDMETHODCALLTYPE GetFormatSetting(guiw::FormatSetting value, VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE get_SystemDefaultLangID(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_SystemDefaultUILanguage(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_ACP(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_UserDefaultUILanguage(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_UserDefaultLCID(LONG* value) override;

  // Screen, process and URL.
  HRESULT STDMETHODCALLTYPE get_WorkAreaWidth(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_WorkAreaHeight(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_ProcessMajorVersion(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_ProcessMinorVersion(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_ProcessName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetUrlZone(BSTR url, guiw::UrlZone* result) override;

  // Excel.
  HRESULT STDMETHODCALLTYPE PivotCachesAdd(VARIANT workbook, BSTR pivotSourceName,
                                           BSTR pivotTableName, VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE GetExcelInternationalValue(VARIANT excelApp, LONG enumValue,
                                                       VARIANT* result) override;

  // The Write menu and its recently used lists.
  HRESULT STDMETHODCALLTYPE GetWebWriteMenu(BSTR siteCode, BSTR userID, LONG maxItems,
                                            BSTR mainTable, BSTR* xml) override;
  HRESULT STDMETHODCALLTYPE MRUItemExists(BSTR siteCode, BSTR userID, BSTR pluginID,
                                          guiw::MRUMenu menu, VARIANT params,
                                          VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE MRUPluginExists(BSTR siteCode, BSTR userID, BSTR pluginID,
                                            guiw::MRUMenu menu, VARIANT params,
                                            VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE WriteMRU(BSTR siteCode, BSTR userID, BSTR caption, BSTR mainTable,
                                     BSTR pluginID, guiw::MRUMenu menu, VARIANT params,
                                     VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE get_RestrictMRUToMainTable(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_RestrictMRUToMainTable(BSTR value) override;

  // E-mail drafts and Outlook.
  HRESULT STDMETHODCALLTYPE WriteEmail(BSTR mainTable, BSTR entityID, BSTR subject, BSTR body,
                                       guiw::NameOrder nameOrderValue, BSTR emailField) override;
  HRESULT STDMETHODCALLTYPE WriteEmailEx(VARIANT recipients, BSTR subject, BSTR body,
                                         guiw::NameOrder nameOrderValue) override;
  HRESULT STDMETHODCALLTYPE get_OutlookIsAvailable(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_OutlookVersion(LONG* value) override;

  // The modal web dialog.
  HRESULT STDMETHODCALLTYPE ShowModalDialog(BSTR url, LONG width, LONG height, VARIANT params,
                                            LONG* result) override;

  TMMDataMgr& DataMgr() { return *m_dataMgr; }

 protected:
  void Initialize() override;

 private:
  // A box through the prompt hook, with its sound first; an empty caption becomes
  // the translated default.
  int messageBox(BSTR caption, BSTR message, const char* defaultCaption, UINT icon, UINT buttons);

  std::shared_ptr<TMMDataMgr> m_dataMgr;
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterMailMergeGUIFactory(
    const TQuendrelComClass& comClass = TMailMergeGUI::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), comClass, guiw::CLSID_MailMergeGUI,
                                            ciMultiInstance, tmApartment);
}

}  // namespace qdx
