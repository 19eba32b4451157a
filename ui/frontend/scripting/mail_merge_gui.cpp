#include "ui/frontend/scripting/mail_merge_gui.h"

#include <chrono>
#include <thread>

#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/base/date_text.h"
#include "platform/base/locale_settings.h"
#include "platform/base/time_zone.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/win/printers.h"
#include "platform/win/process.h"
#include "shared/browser_window.h"
#include "shared/iso_dates.h"
#include "shared/params_util.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/fax_providers.h"
#include "ui/framework/messages.h"
#include "ui/framework/time_zones.h"
#include "ui/framework/utils.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/browser/web_dialog.h"
#include "ui/frontend/scripting/email_drafts.h"
#include "ui/frontend/scripting/excel_calls.h"
#include "ui/frontend/scripting/machine_facts.h"
#include "ui/frontend/scripting/write_menu.h"

namespace qdx {
namespace {

constexpr char kConfirmationCaption[] = "Confirmation";
constexpr char kErrorCaption[] = "Error";
constexpr const auto& kInformationCaption = ui_msg::kInformation;
constexpr char16_t kSelection[] = u"Selection";

WideString messageOf(const std::exception& e) {
  if (const auto* com = dynamic_cast<const ComError*>(&e); com && !com->description().empty())
    return com->description();
  return utf8ToUtf16(e.what());
}

// Members that must not fail towards page script: the error goes to the debugger
// output and the result keeps the default the caller put there first.
template <typename F>
void reportingErrors(std::u16string_view member, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    outputDebugString(u"Error in TMailMergeGUI." + WideString(member) + u": " + messageOf(e));
  }
}

// A read that must not fail towards page script: the answer is fallback until the
// read succeeds.
template <typename T, typename F>
void answerOr(std::u16string_view member, T* result, T fallback, F&& read) {
  T& value = out(result);
  value = fallback;
  reportingErrors(member, [&] { value = read(); });
}

// The same for a text, which becomes a new string once read (or not).
template <typename F>
void answerText(std::u16string_view member, BSTR* result, WideString fallback, F&& read) {
  BSTR& text = out(result);
  reportingErrors(member, [&] { fallback = read(); });
  text = NewBstr(fallback);
}

}  // namespace

TMailMergeGUI::TMailMergeGUI() = default;
TMailMergeGUI::~TMailMergeGUI() = default;

const TQuendrelComClass& TMailMergeGUI::Class() {
  return ComClassOf<TMailMergeGUI>("TMailMergeGUI");
}

const com::DispatchMap<TMailMergeGUI>& TMailMergeGUI::dispatchMap() {
  using T = TMailMergeGUI;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, ConfirmMessage),
      QDX_DISP_METHOD(T, GetWebWriteMenu),
      QDX_DISP_METHOD(T, MRUItemExists),
      QDX_DISP_METHOD(T, MRUPluginExists),
      QDX_DISP_METHOD(T, ShowError),
      QDX_DISP_METHOD(T, ShowMessage),
      QDX_DISP_METHOD(T, WriteMRU),
      QDX_DISP_GET(T, ConnectionString),
      QDX_DISP_PUT(T, ConnectionString),
      QDX_DISP_GET(T, Password),
      QDX_DISP_PUT(T, Password),
      QDX_DISP_GET(T, TransportType),
      QDX_DISP_PUT(T, TransportType),
      QDX_DISP_GET(T, UserID),
      QDX_DISP_PUT(T, UserID),
      QDX_DISP_METHOD(T, SelectFolder),
      QDX_DISP_METHOD(T, GetFaxProviderOptions),
      QDX_DISP_GET(T, RestrictMRUToMainTable),
      QDX_DISP_PUT(T, RestrictMRUToMainTable),
      QDX_DISP_METHOD(T, WriteEmail),
      QDX_DISP_METHOD(T, GetPersonalDataPath),
      QDX_DISP_METHOD(T, GetFileSize),
      QDX_DISP_METHOD(T, Debug),
      QDX_DISP_METHOD(T, GetNewMailMergeDocumentFileName),
      QDX_DISP_METHOD(T, Sleep),
      QDX_DISP_METHOD(T, ProcessMessages),
      QDX_DISP_METHOD(T, GetTickCount),
      QDX_DISP_METHOD(T, GetDefaultPrinterName),
      QDX_DISP_METHOD(T, GetDefaultProfileName),
      QDX_DISP_METHOD(T, DateTimeToStr),
      QDX_DISP_METHOD(T, DateToISO),
      QDX_DISP_METHOD(T, ISOToDate),
      QDX_DISP_METHOD(T, AddCookie),
      QDX_DISP_METHOD(T, ClearCookies),
      QDX_DISP_PUT(T, FaxProvider),
      QDX_DISP_METHOD(T, ShowModalDialog),
      QDX_DISP_METHOD(T, GetPrinterNameWithPort),
      QDX_DISP_GET(T, SalesProcessPath),
      QDX_DISP_PUT(T, SalesProcessPath),
      QDX_DISP_METHOD(T, GetFormatSetting),
      QDX_DISP_GET(T, SystemDefaultLangID),
      QDX_DISP_GET(T, SystemDefaultUILanguage),
      QDX_DISP_GET(T, ACP),
      QDX_DISP_GET(T, UserDefaultUILanguage),
      QDX_DISP_GET(T, UserDefaultLCID),
      QDX_DISP_GET(T, MajorVersion),
      QDX_DISP_GET(T, MinorVersion),
      QDX_DISP_METHOD(T, PivotCachesAdd),
      QDX_DISP_GET(T, WorkAreaWidth),
      QDX_DISP_GET(T, WorkAreaHeight),
      QDX_DISP_GET(T, ProcessMajorVersion),
      QDX_DISP_GET(T, ProcessMinorVersion),
      QDX_DISP_GET(T, ProcessName),
      QDX_DISP_METHOD(T, GetUrlZone),
      QDX_DISP_METHOD(T, LocalToUTC),
      QDX_DISP_METHOD(T, UTCToLocal),
      QDX_DISP_GET(T, CurrentTimeZone),
      QDX_DISP_METHOD(T, GetExcelInternationalValue),
      QDX_DISP_METHOD(T, WriteEmailEx),
      QDX_DISP_GET(T, OutlookIsAvailable),
      QDX_DISP_GET(T, OutlookVersion),
  };
  return map;
}

void TMailMergeGUI::Initialize() {
  TQuendrelAutoClass::Initialize();
  m_dataMgr = std::make_shared<TMMDataMgr>();
  m_dataMgr->SetTransportType(ttHTTP);
  m_dataMgr->SetRemote(false);
  // Every new object starts from the fax service, whatever an earlier one chose.
  SetFaxProviderClassID(CLSID_WindowsFaxProvider);
}

// --- boxes -------------------------------------------------------------------------------

int TMailMergeGUI::messageBox(BSTR caption, BSTR message, const char* defaultCaption, UINT icon,
                              UINT buttons) {
  WideString title = BstrText(caption);
  if (title.empty()) title = TranslateToWide(defaultCaption);
  MessageBeep(icon);
  return MessageBoxW(GetActiveWindow(), BstrText(message).c_str(), title.c_str(), icon | buttons);
}

HRESULT TMailMergeGUI::ConfirmMessage(BSTR caption, BSTR message, guiw::ModalResult* result) {
  return guarded([&] {
    guiw::ModalResult& answer = out(result);
    const int pressed =
        messageBox(caption, message, kConfirmationCaption, MB_ICONQUESTION, MB_YESNO);
    answer = pressed == IDYES ? guiw::resYes : guiw::resNo;
  });
}

HRESULT TMailMergeGUI::ShowError(BSTR caption, BSTR message) {
  return guarded([&] { messageBox(caption, message, kErrorCaption, MB_ICONERROR, MB_OK); });
}

HRESULT TMailMergeGUI::ShowMessage(BSTR caption, BSTR message) {
  return guarded(
      [&] { messageBox(caption, message, kInformationCaption, MB_ICONINFORMATION, MB_OK); });
}

// --- folders, files, printers, profiles ------------------------------------------------

HRESULT TMailMergeGUI::SelectFolder(BSTR caption, BSTR title, VARIANT params,
                                    VARIANT_BOOL* result) {
  return guarded([&] {
    VARIANT_BOOL& chosen = out(result);
    chosen = VARIANT_FALSE;
    reportingErrors(u"SelectFolder", [&] {
      Variant selection;
      uParamsUtil::TryGetParamValue(params, kSelection, selection, true);
      WideString folder = selection.vt == VT_BSTR ? selection.toString() : WideString();
      if (!WideSelectDirectory(OwnerWindow(), BstrText(caption), BstrText(title), folder)) return;
      uParamsUtil::SetParamValue(params, kSelection, Variant(folder), true);
      chosen = VARIANT_TRUE;
    });
  });
}

HRESULT TMailMergeGUI::GetFaxProviderOptions(BSTR selectedFaxProvider, BSTR* options) {
  return guarded([&] {
    BSTR& html = out(options);
    TFaxUserOptions choices;
    choices.LoadProviders(wideToAnsi(BstrText(selectedFaxProvider)));
    html = NewBstr(choices.GetHTML());
  });
}

HRESULT TMailMergeGUI::put_FaxProvider(BSTR value) {
  return guarded([&] {
    const WideString text = BstrText(value);
    const std::optional<GUID> classID = IsGUIDString(text) ? parseGuid(text) : std::nullopt;
    SetFaxProviderClassID(classID.value_or(CLSID_WindowsFaxProvider));
  });
}

HRESULT TMailMergeGUI::GetPersonalDataPath(BSTR* result) {
  // There is no user profile variable here; the home folder is its counterpart.
  return guarded([&] {
    answerText(u"GetPersonalDataPath", result, {},
               [] { return WideGetEnvironmentVariable(u"HOME"); });
  });
}

HRESULT TMailMergeGUI::GetFileSize(BSTR path, LONGLONG* result) {
  return guarded([&] {
    answerOr<LONGLONG>(u"GetFileSize", result, -1, [&] { return WideFileSize(BstrText(path)); });
  });
}

HRESULT TMailMergeGUI::GetNewMailMergeDocumentFileName(BSTR userID, BSTR* result) {
  return guarded([&] {
    answerText(u"GetNewMailMergeDocumentFileName", result, {}, [&] {
      const WideString folder = GetMailMergeTempPath(BstrText(userID));
      return folder.empty() ? WideString() : folder + NewGUIDText() + u".qmd";
    });
  });
}

HRESULT TMailMergeGUI::GetDefaultPrinterName(BSTR* result) {
  return guarded([&] { answerText(u"GetDefaultPrinterName", result, {}, defaultPrinterName); });
}

HRESULT TMailMergeGUI::GetDefaultProfileName(BSTR* result) {
  return guarded([&] {
    BSTR& name = out(result);
    name = NewBstr(DefaultMapiProfileName());
  });
}

HRESULT TMailMergeGUI::GetPrinterNameWithPort(BSTR printerName, BSTR* result) {
  return guarded([&] {
    const WideString printer = BstrText(printerName);
    answerText(u"GetPrinterNameWithPort", result, printer,
               [&] { return PrinterNameWithPort(printer); });
  });
}

HRESULT TMailMergeGUI::get_SalesProcessPath(BSTR* value) {
  return guarded([&] { answerText(u"Get_SalesProcessPath", value, {}, ReadSalesProcessPath); });
}

HRESULT TMailMergeGUI::put_SalesProcessPath(BSTR value) {
  return guarded([&] {
    reportingErrors(u"Set_SalesProcessPath", [&] { WriteSalesProcessPath(BstrText(value)); });
  });
}

// --- the connection ----------------------------------------------------------------------

HRESULT TMailMergeGUI::get_ConnectionString(BSTR* value) {
  return guarded([&] { out(value) = NewBstr(DataMgr().ConnectionStr()); });
}

HRESULT TMailMergeGUI::put_ConnectionString(BSTR value) {
  return guarded([&] {
    WideString text = BstrText(value);
    if (text != DataMgr().ConnectionStr()) DataMgr().SetConnectionStr(std::move(text));
  });
}

HRESULT TMailMergeGUI::get_Password(BSTR* value) {
  return guarded([&] { out(value) = NewBstr(DataMgr().Password()); });
}

HRESULT TMailMergeGUI::put_Password(BSTR value) {
  return guarded([&] {
    WideString text = BstrText(value);
    if (text != DataMgr().Password()) DataMgr().SetPassword(std::move(text));
  });
}

HRESULT TMailMergeGUI::get_TransportType(guiw::TransportType* value) {
  return guarded([&] { out(value) = static_cast<guiw::TransportType>(DataMgr().TransportType()); });
}

HRESULT TMailMergeGUI::put_TransportType(guiw::TransportType value) {
  return guarded([&] {
    const auto type = static_cast<TTransportType>(value);
    if (type != DataMgr().TransportType()) DataMgr().SetTransportType(type);
  });
}

HRESULT TMailMergeGUI::get_UserID(BSTR* value) {
  return guarded([&] { out(value) = NewBstr(DataMgr().UserID()); });
}

HRESULT TMailMergeGUI::put_UserID(BSTR value) {
  return guarded([&] {
    WideString text = BstrText(value);
    if (text != DataMgr().UserID()) DataMgr().SetUserID(std::move(text));
  });
}

HRESULT TMailMergeGUI::AddCookie(BSTR name, BSTR value) {
  return guarded([&] {
    TCookies cookies = DataMgr().Cookies();
    TCookie& cookie = cookies.Add();
    cookie.Name = BstrText(name);
    cookie.Value = BstrText(value);
    DataMgr().SetCookies(&cookies);
  });
}

HRESULT TMailMergeGUI::ClearCookies() {
  return guarded([&] {
    const TCookies none;
    DataMgr().SetCookies(&none);
  });
}

// --- diagnostics and timing -------------------------------------------------------------

HRESULT TMailMergeGUI::Debug(BSTR msg) {
  return guarded([&] { outputDebugString(BstrText(msg)); });
}

HRESULT TMailMergeGUI::Sleep(LONG milliSeconds) {
  // A negative time would be the platform's "forever" and hang the host's thread.
  return guarded([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max<LONG>(milliSeconds, 0)));
  });
}

HRESULT TMailMergeGUI::ProcessMessages() {
  return guarded([&] { processMessages(); });
}

HRESULT TMailMergeGUI::GetTickCount(LONG* result) {
  return guarded([&] { out(result) = TickCount(); });
}

HRESULT TMailMergeGUI::get_MajorVersion(LONG* value) {
  return guarded([&] { out(value) = kMajorVersion; });
}

HRESULT TMailMergeGUI::get_MinorVersion(LONG* value) {
  return guarded([&] { out(value) = kMinorVersion; });
}

// --- dates and time zones ---------------------------------------------------------------

HRESULT TMailMergeGUI::DateTimeToStr(DATE dateTime, BSTR* result) {
  return guarded(
      [&] { answerText(u"DateTimeToStr", result, {}, [&] { return dateTimeToStr(dateTime); }); });
}

HRESULT TMailMergeGUI::DateToISO(DATE dateTime, BSTR* result) {
  return guarded([&] {
    answerText(u"DateToISO", result, {}, [&] { return utf8ToUtf16(DateTimeToISO(dateTime)); });
  });
}

HRESULT TMailMergeGUI::ISOToDate(BSTR isoDateTime, DATE* result) {
  return guarded([&] { out(result) = ISOToDateDef(BstrText(isoDateTime), 0); });
}

HRESULT TMailMergeGUI::LocalToUTC(DATE localDate, DATE* result) {
  return guarded([&] {
    answerOr(u"LocalToUTC", result, localDate, [&] { return LocalToGreenwichMeanTime(localDate); });
  });
}

HRESULT TMailMergeGUI::UTCToLocal(DATE utcDate, DATE* result) {
  return guarded([&] {
    answerOr(u"UTCToLocal", result, utcDate, [&] { return GreenwichMeanTimeToLocal(utcDate); });
  });
}

HRESULT TMailMergeGUI::get_CurrentTimeZone(BSTR* value) {
  return guarded([&] {
    answerText(u"Get_CurrentTimeZone", value, {}, [] {
      TTimeZones zones;
      const TTimeZone* zone = zones.GetCurrentTimeZone();
      return zone ? ansiToWide(zone->KeyName()) : WideString();
    });
  });
}

// --- locale -------------------------------------------------------------------------------

HRESULT TMailMergeGUI::GetFormatSetting(guiw::FormatSetting value, VARIANT* result) {
  return guarded([&] {
    VARIANT& setting = out(result);
    FormatSettingValue(value).detach(&setting);
  });
}

HRESULT TMailMergeGUI::get_SystemDefaultLangID(LONG* value) {
  return guarded([&] { out(value) = static_cast<LANGID>(GetSystemDefaultLCID()); });
}

HRESULT TMailMergeGUI::get_SystemDefaultUILanguage(LONG* value) {
  return guarded([&] { out(value) = GetSystemDefaultUILanguage(); });
}

HRESULT TMailMergeGUI::get_ACP(LONG* value) {
  return guarded([&] { out(value) = static_cast<LONG>(::GetACP()); });
}

HRESULT TMailMergeGUI::get_UserDefaultUILanguage(LONG* value) {
  return guarded([&] { out(value) = GetUserDefaultUILanguage(); });
}

HRESULT TMailMergeGUI::get_UserDefaultLCID(LONG* value) {
  return guarded([&] { out(value) = static_cast<LONG>(GetUserDefaultLCID()); });
}

// --- screen, process and URL ------------------------------------------------------------

HRESULT TMailMergeGUI::get_WorkAreaWidth(LONG* value) {
  return guarded([&] {
    answerOr<LONG>(u"Get_WorkAreaWidth", value, -1, [] { return WorkAreaExtent(true); });
  });
}

HRESULT TMailMergeGUI::get_WorkAreaHeight(LONG* value) {
  return guarded([&] {
    answerOr<LONG>(u"Get_WorkAreaHeight", value, -1, [] { return WorkAreaExtent(false); });
  });
}

HRESULT TMailMergeGUI::get_ProcessMajorVersion(LONG* value) {
  return guarded([&] {
    answerOr<LONG>(u"Get_ProcessMajorVersion", value, -1, [] { return ProcessVersion(true); });
  });
}

HRESULT TMailMergeGUI::get_ProcessMinorVersion(LONG* value) {
  return guarded([&] {
    answerOr<LONG>(u"Get_ProcessMinorVersion", value, -1, [] { return ProcessVersion(false); });
  });
}

HRESULT TMailMergeGUI::get_ProcessName(BSTR* value) {
  return guarded([&] {
    BSTR& name = out(value);
    WideString program = WideApplicationExeName();
    if (program.empty()) {
      // The program's own path is unreadable: its first argument names it too.
      const std::vector<std::u16string> arguments = commandLineArguments();
      if (!arguments.empty()) program = arguments.front();
    }
    name = NewBstr(WideExtractFileName(program));
  });
}

HRESULT TMailMergeGUI::GetUrlZone(BSTR url, guiw::UrlZone* result) {
  return guarded([&] {
    answerOr(u"GetUrlZone", result, guiw::uzUnknown, [&] { return UrlZoneOf(BstrText(url)); });
  });
}

// --- Excel -------------------------------------------------------------------------------

HRESULT TMailMergeGUI::PivotCachesAdd(VARIANT workbook, BSTR pivotSourceName, BSTR pivotTableName,
                                      VARIANT* result) {
  return guarded([&] {
    VARIANT& table = out(result);
    Variant answer = Variant::null();
    reportingErrors(u"PivotCachesAdd", [&] {
      answer = AddPivotTable(workbook, BstrText(pivotSourceName), BstrText(pivotTableName));
    });
    answer.detach(&table);
  });
}

HRESULT TMailMergeGUI::GetExcelInternationalValue(VARIANT excelApp, LONG enumValue,
                                                  VARIANT* result) {
  return guarded([&] {
    VARIANT& value = out(result);
    Variant answer = Variant::null();
    reportingErrors(u"GetExcelInternationalValue",
                    [&] { answer = ExcelInternationalValue(excelApp, enumValue); });
    answer.detach(&value);
  });
}

// --- members whose logic lives in units of their own -------------------------------------

HRESULT TMailMergeGUI::GetWebWriteMenu(BSTR siteCode, BSTR userID, LONG maxItems, BSTR mainTable,
                                       BSTR* xml) {
  return guarded([&] {
    BSTR& menu = out(xml);
    menu = NewBstr(write_menu::GetWebWriteMenu(BstrText(siteCode), BstrText(userID), maxItems,
                                               BstrText(mainTable)));
  });
}

HRESULT TMailMergeGUI::MRUItemExists(BSTR siteCode, BSTR userID, BSTR pluginID, guiw::MRUMenu menu,
                                     VARIANT params, VARIANT_BOOL* result) {
  return guarded([&] {
    VARIANT_BOOL& exists = out(result);
    exists = write_menu::MRUItemExists(BstrText(siteCode), BstrText(userID), BstrText(pluginID),
                                       menu, params)
                 ? VARIANT_TRUE
                 : VARIANT_FALSE;
  });
}

HRESULT TMailMergeGUI::MRUPluginExists(BSTR siteCode, BSTR userID, BSTR pluginID,
                                       guiw::MRUMenu menu, VARIANT params, VARIANT_BOOL* result) {
  return guarded([&] {
    VARIANT_BOOL& exists = out(result);
    const auto tell = [this](const WideString& caption, const WideString& message) {
      ShowMessage(Bstr(caption).get(), Bstr(message).get());
    };
    exists = write_menu::MRUPluginExists(*m_dataMgr, BstrText(siteCode), BstrText(userID),
                                         BstrText(pluginID), menu, params, tell)
                 ? VARIANT_TRUE
                 : VARIANT_FALSE;
  });
}

HRESULT TMailMergeGUI::WriteMRU(BSTR siteCode, BSTR userID, BSTR caption, BSTR mainTable,
                                BSTR pluginID, guiw::MRUMenu menu, VARIANT params,
                                VARIANT_BOOL* result) {
  return guarded([&] {
    VARIANT_BOOL& written = out(result);
    written = write_menu::WriteMRU(BstrText(siteCode), BstrText(userID), BstrText(caption),
                                   BstrText(mainTable), BstrText(pluginID), menu, params)
                  ? VARIANT_TRUE
                  : VARIANT_FALSE;
  });
}

HRESULT TMailMergeGUI::get_RestrictMRUToMainTable(BSTR* value) {
  return guarded([&] { out(value) = NewBstr(write_menu::RestrictMRUToMainTable()); });
}

HRESULT TMailMergeGUI::put_RestrictMRUToMainTable(BSTR value) {
  return guarded([&] { write_menu::SetRestrictMRUToMainTable(BstrText(value)); });
}

HRESULT TMailMergeGUI::WriteEmail(BSTR mainTable, BSTR entityID, BSTR subject, BSTR body,
                                  guiw::NameOrder nameOrder, BSTR emailField) {
  return guarded([&] {
    qdx::WriteEmail(*m_dataMgr, BstrText(mainTable), BstrText(entityID), BstrText(subject),
                    BstrText(body), nameOrder, BstrText(emailField));
  });
}

HRESULT TMailMergeGUI::WriteEmailEx(VARIANT recipients, BSTR subject, BSTR body,
                                    guiw::NameOrder nameOrder) {
  return guarded(
      [&] { qdx::WriteEmailEx(recipients, BstrText(subject), BstrText(body), nameOrder); });
}

HRESULT TMailMergeGUI::get_OutlookIsAvailable(VARIANT_BOOL* value) {
  return guarded([&] { out(value) = OutlookIsAvailable() ? VARIANT_TRUE : VARIANT_FALSE; });
}

HRESULT TMailMergeGUI::get_OutlookVersion(LONG* value) {
  return guarded([&] { out(value) = OutlookVersion(); });
}

HRESULT TMailMergeGUI::ShowModalDialog(BSTR url, LONG width, LONG height, VARIANT params,
                                       LONG* result) {
  return guarded([&] {
    LONG& answer = out(result);
    answer = qdx::ShowModalDialog(DataMgr().Cookies(), BstrText(url), width, height, params);
  });
}

}  // namespace qdx
