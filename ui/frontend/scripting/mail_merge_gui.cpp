#include "ui/frontend/scripting/mail_merge_gui.h"

#include <QGuiApplication>
#include <chrono>
#include <ctime>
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

WideString textOf(BSTR value) {
  return BstrText(value);
}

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
  WideString title = textOf(caption);
  if (title.empty()) title = TranslateToWide(defaultCaption);
  MessageBeep(icon);
  return MessageBoxW(GetActiveWindow(), textOf(message).c_str(), title.c_str(), icon | buttons);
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
      if (!WideSelectDirectory(OwnerWindow(), textOf(caption), textOf(title), folder)) return;
      uParamsUtil::SetParamValue(params, kSelection, Variant(folder), true);
      chosen = VARIANT_TRUE;
    });
  });
}

HRESULT TMailMergeGUI::GetFaxProviderOptions(BSTR selectedFaxProvider, BSTR* options) {
  return guarded([&] {
    BSTR& html = out(options);
    TFaxUserOptions choices;
    choices.LoadProviders(wideToAnsi(textOf(selectedFaxProvider)));
    html = NewBstr(choices.GetHTML());
  });
}

HRESULT TMailMergeGUI::put_FaxProvider(BSTR value) {
  return guarded([&] {
    const WideString text = textOf(value);
    const std::optional<GUID> classID = IsGUIDString(text) ? parseGuid(text) : std::nullopt;
    SetFaxProviderClassID(classID.value_or(CLSID_WindowsFaxProvider));
  });
}

HRESULT TMailMergeGUI::GetPersonalDataPath(BSTR* result) {
  return guarded([&] {
    BSTR& path = out(result);
    WideString home;
    // There is no user profile variable here; the home folder is its counterpart.
    reportingErrors(u"GetPersonalDataPath", [&] { home = WideGetEnvironmentVariable(u"HOME"); });
    path = NewBstr(home);
  });
}

HRESULT TMailMergeGUI::GetFileSize(BSTR path, LONGLONG* result) {
  return guarded([&] {
    LONGLONG& size = out(result);
    size = -1;
    reportingErrors(u"GetFileSize", [&] { size = WideFileSize(textOf(path)); });
  });
}

HRESULT TMailMergeGUI::GetNewMailMergeDocumentFileName(BSTR userID, BSTR* result) {
  return guarded([&] {
    BSTR& name = out(result);
    WideString file;
    reportingErrors(u"GetNewMailMergeDocumentFileName", [&] {
      const WideString folder = GetMailMergeTempPath(textOf(userID));
      if (!folder.empty()) file = folder + NewGUIDText() + u".qmd";
    });
    name = NewBstr(file);
  });
}

HRESULT TMailMergeGUI::GetDefaultPrinterName(BSTR* result) {
  return guarded([&] {
    BSTR& name = out(result);
    WideString printer;
    reportingErrors(u"GetDefaultPrinterName", [&] { printer = defaultPrinterName(); });
    name = NewBstr(printer);
  });
}

HRESULT TMailMergeGUI::GetDefaultProfileName(BSTR* result) {
  return guarded([&] {
    BSTR& name = out(result);
    name = NewBstr(DefaultMapiProfileName());
  });
}

HRESULT TMailMergeGUI::GetPrinterNameWithPort(BSTR printerName, BSTR* result) {
  return guarded([&] {
    BSTR& name = out(result);
    const WideString printer = textOf(printerName);
    WideString withPort = printer;
    reportingErrors(u"GetPrinterNameWithPort", [&] { withPort = PrinterNameWithPort(printer); });
    name = NewBstr(withPort);
  });
}

HRESULT TMailMergeGUI::get_SalesProcessPath(BSTR* value) {
  return guarded([&] {
    BSTR& path = out(value);
    WideString text;
    reportingErrors(u"Get_SalesProcessPath", [&] { text = ReadSalesProcessPath(); });
    path = NewBstr(text);
  });
}

HRESULT TMailMergeGUI::put_SalesProcessPath(BSTR value) {
  return guarded([&] {
    reportingErrors(u"Set_SalesProcessPath", [&] { WriteSalesProcessPath(textOf(value)); });
  });
}

// --- the connection ----------------------------------------------------------------------

HRESULT TMailMergeGUI::get_ConnectionString(BSTR* value) {
  return guarded([&] { out(value) = NewBstr(DataMgr().ConnectionStr()); });
}

HRESULT TMailMergeGUI::put_ConnectionString(BSTR value) {
  return guarded([&] {
    WideString text = textOf(value);
    if (text != DataMgr().ConnectionStr()) DataMgr().SetConnectionStr(std::move(text));
  });
}

HRESULT TMailMergeGUI::get_Password(BSTR* value) {
  return guarded([&] { out(value) = NewBstr(DataMgr().Password()); });
}

HRESULT TMailMergeGUI::put_Password(BSTR value) {
  return guarded([&] {
    WideString text = textOf(value);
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
    WideString text = textOf(value);
    if (text != DataMgr().UserID()) DataMgr().SetUserID(std::move(text));
  });
}

HRESULT TMailMergeGUI::AddCookie(BSTR name, BSTR value) {
  return guarded([&] {
    TCookies cookies = DataMgr().Cookies();
    TCookie& cookie = cookies.Add();
    cookie.Name = textOf(name);
    cookie.Value = textOf(value);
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
  return guarded([&] { outputDebugString(textOf(msg)); });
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
  return guarded([&] {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    // 32 bits, wrapping after 49.7 days as the platform's counter does.
    out(result) = static_cast<LONG>(static_cast<std::uint32_t>(ms));
  });
}

HRESULT TMailMergeGUI::get_MajorVersion(LONG* value) {
  return guarded([&] { out(value) = kMajorVersion; });
}

HRESULT TMailMergeGUI::get_MinorVersion(LONG* value) {
  return guarded([&] { out(value) = kMinorVersion; });
}

// --- dates and time zones ---------------------------------------------------------------

HRESULT TMailMergeGUI::DateTimeToStr(DATE dateTime, BSTR* result) {
  return guarded([&] {
    BSTR& text = out(result);
    WideString value;
    reportingErrors(u"DateTimeToStr", [&] { value = dateTimeToStr(dateTime); });
    text = NewBstr(value);
  });
}

HRESULT TMailMergeGUI::DateToISO(DATE dateTime, BSTR* result) {
  return guarded([&] {
    BSTR& text = out(result);
    WideString value;
    reportingErrors(u"DateToISO", [&] { value = utf8ToUtf16(DateTimeToISO(dateTime)); });
    text = NewBstr(value);
  });
}

HRESULT TMailMergeGUI::ISOToDate(BSTR isoDateTime, DATE* result) {
  return guarded([&] { out(result) = ISOToDateDef(textOf(isoDateTime), 0); });
}

HRESULT TMailMergeGUI::LocalToUTC(DATE localDate, DATE* result) {
  return guarded([&] {
    DATE& utc = out(result);
    utc = localDate;
    reportingErrors(u"LocalToUTC", [&] { utc = LocalToGreenwichMeanTime(localDate); });
  });
}

HRESULT TMailMergeGUI::UTCToLocal(DATE utcDate, DATE* result) {
  return guarded([&] {
    DATE& local = out(result);
    local = utcDate;
    reportingErrors(u"UTCToLocal", [&] { local = GreenwichMeanTimeToLocal(utcDate); });
  });
}

HRESULT TMailMergeGUI::get_CurrentTimeZone(BSTR* value) {
  return guarded([&] {
    BSTR& name = out(value);
    WideString key;
    reportingErrors(u"Get_CurrentTimeZone", [&] {
      TTimeZones zones;
      if (const TTimeZone* zone = zones.GetCurrentTimeZone()) key = ansiToWide(zone->KeyName());
    });
    name = NewBstr(key);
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
    LONG& width = out(value);
    width = -1;
    reportingErrors(u"Get_WorkAreaWidth", [&] { width = WorkAreaExtent(true); });
  });
}

HRESULT TMailMergeGUI::get_WorkAreaHeight(LONG* value) {
  return guarded([&] {
    LONG& height = out(value);
    height = -1;
    reportingErrors(u"Get_WorkAreaHeight", [&] { height = WorkAreaExtent(false); });
  });
}

HRESULT TMailMergeGUI::get_ProcessMajorVersion(LONG* value) {
  return guarded([&] {
    LONG& version = out(value);
    version = -1;
    reportingErrors(u"Get_ProcessMajorVersion", [&] { version = ProcessVersion(true); });
  });
}

HRESULT TMailMergeGUI::get_ProcessMinorVersion(LONG* value) {
  return guarded([&] {
    LONG& version = out(value);
    version = -1;
    reportingErrors(u"Get_ProcessMinorVersion", [&] { version = ProcessVersion(false); });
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
    guiw::UrlZone& zone = out(result);
    zone = guiw::uzUnknown;
    reportingErrors(u"GetUrlZone", [&] { zone = UrlZoneOf(textOf(url)); });
  });
}

// --- Excel -------------------------------------------------------------------------------

HRESULT TMailMergeGUI::PivotCachesAdd(VARIANT workbook, BSTR pivotSourceName, BSTR pivotTableName,
                                      VARIANT* result) {
  return guarded([&] {
    VARIANT& table = out(result);
    Variant answer = Variant::null();
    reportingErrors(u"PivotCachesAdd", [&] {
      answer = AddPivotTable(workbook, textOf(pivotSourceName), textOf(pivotTableName));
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
    menu = NewBstr(
        write_menu::GetWebWriteMenu(textOf(siteCode), textOf(userID), maxItems, textOf(mainTable)));
  });
}

HRESULT TMailMergeGUI::MRUItemExists(BSTR siteCode, BSTR userID, BSTR pluginID, guiw::MRUMenu menu,
                                     VARIANT params, VARIANT_BOOL* result) {
  return guarded([&] {
    VARIANT_BOOL& exists = out(result);
    exists =
        write_menu::MRUItemExists(textOf(siteCode), textOf(userID), textOf(pluginID), menu, params)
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
    exists = write_menu::MRUPluginExists(*m_dataMgr, textOf(siteCode), textOf(userID),
                                         textOf(pluginID), menu, params, tell)
                 ? VARIANT_TRUE
                 : VARIANT_FALSE;
  });
}

HRESULT TMailMergeGUI::WriteMRU(BSTR siteCode, BSTR userID, BSTR caption, BSTR mainTable,
                                BSTR pluginID, guiw::MRUMenu menu, VARIANT params,
                                VARIANT_BOOL* result) {
  return guarded([&] {
    VARIANT_BOOL& written = out(result);
    written = write_menu::WriteMRU(textOf(siteCode), textOf(userID), textOf(caption),
                                   textOf(mainTable), textOf(pluginID), menu, params)
                  ? VARIANT_TRUE
                  : VARIANT_FALSE;
  });
}

HRESULT TMailMergeGUI::get_RestrictMRUToMainTable(BSTR* value) {
  return guarded([&] { out(value) = NewBstr(write_menu::RestrictMRUToMainTable()); });
}

HRESULT TMailMergeGUI::put_RestrictMRUToMainTable(BSTR value) {
  return guarded([&] { write_menu::SetRestrictMRUToMainTable(textOf(value)); });
}

HRESULT TMailMergeGUI::WriteEmail(BSTR mainTable, BSTR entityID, BSTR subject, BSTR body,
                                  guiw::NameOrder nameOrder, BSTR emailField) {
  return guarded([&] {
    qdx::WriteEmail(*m_dataMgr, textOf(mainTable), textOf(entityID), textOf(subject), textOf(body),
                    nameOrder, textOf(emailField));
  });
}

HRESULT TMailMergeGUI::WriteEmailEx(VARIANT recipients, BSTR subject, BSTR body,
                                    guiw::NameOrder nameOrder) {
  return guarded([&] { qdx::WriteEmailEx(recipients, textOf(subject), textOf(body), nameOrder); });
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
    answer = qdx::ShowModalDialog(DataMgr().Cookies(), textOf(url), width, height, params);
  });
}

void RegisterMailMergeGUIFactory() {
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), TMailMergeGUI::Class(),
                                            guiw::CLSID_MailMergeGUI, ciMultiInstance, tmApartment);
}

}  // namespace qdx
