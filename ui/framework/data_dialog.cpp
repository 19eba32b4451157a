#include "ui/framework/data_dialog.h"

#include <chrono>
#include <thread>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "shared/browser_window.h"
#include "shared/group_info.h"
#include "shared/transfer.h"
#include "shared/translator.h"
#include "shared/wide_exception.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

constexpr HRESULT kNameNotResolved = static_cast<HRESULT>(0x80072EE7);
constexpr HRESULT kCannotConnect = static_cast<HRESULT>(0x80072EFD);
constexpr HRESULT kConnectFailed = static_cast<HRESULT>(0x800C0004);

WideString statusText(int code, const std::u16string& text, WideStringView url) {
  if (code == 405 || code == 406) return TranslateFmtToWide(data_mgr_msg::kBadURL, {url});
  return TranslateToWide(data_mgr_msg::kHTTPError) + text + u" (" +
         utf8ToUtf16(std::to_string(code)) + u")";
}

// The data-access type of a parameter of the platform's field type.
std::int32_t adoTypeOf(int fieldType) {
  switch (fieldType) {
    case 1:
      return ado::adVarChar;  // ftString
    case 2:
      return ado::adSmallInt;  // ftSmallint
    case 3:
      return ado::adInteger;  // ftInteger
    case 5:
      return ado::adBoolean;  // ftBoolean
    case 6:
      return ado::adDouble;  // ftFloat
    case 7:
      return ado::adCurrency;  // ftCurrency
    case 9:
      return ado::adDBDate;  // ftDate
    case 10:
      return ado::adDBTime;  // ftTime
    case 11:
      return ado::adDBTimeStamp;  // ftDateTime
    case 23:
      return ado::adChar;  // ftFixedChar
    case 24:
      return ado::adVarWChar;  // ftWideString
    case 25:
      return ado::adBigInt;  // ftLargeint
    default:
      return ado::adVariant;
  }
}

}  // namespace

WideString ExceptionMessageText(const std::exception& E) {
  if (auto* wide = dynamic_cast<const EWideException*>(&E)) return wide->WideMessage();
  if (auto* ole = dynamic_cast<const EOleException*>(&E)) return ole->Description();
  if (auto* q = dynamic_cast<const Exception*>(&E)) return ansiToWide(q->message());
  return utf8ToUtf16(E.what());
}

void Reported(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

bool HasRows(const ado::RecordsetPtr& rs) {
  return rs && rs->State() == ado::adStateOpen && rs->RecordCount() > 0;
}

void AppendGroupParameters(const TGroupInfo& group, TParameters& parameters) {
  const TGroupParameters& from = group.Parameters();
  for (int i = 0; i < from.Count(); ++i) {
    const TGroupParameter& item = from.GetItem(i);
    TParameter& to = parameters.AddParameter();
    to.Name = item.Name;
    to.DataType = adoTypeOf(item.DataType);
    to.Size = item.FieldSize;
    to.Value = item.GetValue();
  }
}

WideString HTTPErrorText(const std::exception& E, WideStringView url) {
  // The transfers and the data transport each raise a status error of their own.
  if (auto* status = dynamic_cast<const EHTTPStatusError*>(&E))
    return statusText(status->StatusCode, status->StatusText, url);
  if (auto* status = dynamic_cast<const data_binder::EHTTPStatusError*>(&E))
    return statusText(status->StatusCode, status->StatusText, url);
  if (auto* ole = dynamic_cast<const EOleSysError*>(&E)) {
    if (ole->ErrorCode() == kNameNotResolved)
      return TranslateFmtToWide(data_mgr_msg::kNotResolved, {url});
    if (ole->ErrorCode() == kCannotConnect || ole->ErrorCode() == kConnectFailed) {
      // The URL is cracked as UTF-8, so a host or path in any script stays whole.
      const WideString server = utf8ToUtf16(GetServerFromURL(utf16ToUtf8(url)));
      if (server.empty()) return TranslateToWide(data_mgr_msg::kCannotConnect);
      return TranslateFmtToWide(data_mgr_msg::kCannotConnectTo, {toUpper(server)});
    }
  }
  return ExceptionMessageText(E);
}

void ShowHTTPError(const std::exception& E, WideStringView url) {
  try {
    ShowErrorMessage(HTTPErrorText(E, url));
  } catch (const std::exception& failure) {
    ShowErrorMessage(ExceptionMessageText(failure));
  }
}

TDataDialogBinding::TDataDialogBinding() {
  WaitSleep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
}

void TDataDialogBinding::SetConnectionString(WideStringView text) {
  if (text == m_connectionString) return;
  m_connectionString = WideString(text);
  switch (TransportType) {
    case ttHTTP:
      m_http.SetConnectionString(m_connectionString);
      m_binder.SetDataTransport(&m_http);
      break;
    case ttNative:
      m_native.SetConnectionString(m_connectionString);
      m_binder.SetDataTransport(&m_native);
      break;
    case ttSockets:
      WideMessageDlg(TranslateToWide(data_dialog_msg::kSocketsUnsupported), mtError, {mbOK});
      break;
    default:
      WideMessageDlg(TranslateToWide(data_dialog_msg::kTransportUndefined), mtError, {mbOK});
      break;
  }
}

void TDataDialogBinding::Execute(const TCookies& cookies) {
  TDataTransport* transport = m_binder.DataTransport();
  if (!transport) throw EDataMgrError(TranslateToWide(data_mgr_msg::kNotConfigured));
  if (transport == &m_http) m_http.Cookies = cookies;
  transport->Execute();
}

void TDataDialogBinding::WaitForHTTP() {
  while (!m_http.ProcessingComplete()) {
    processMessages();
    if (m_http.ProcessingComplete()) break;
    WaitSleep();
  }
}

WideString TDataDialogBinding::URL() const {
  return m_http.ConnectionString();
}

TDataMgrSettings TDataDialogBinding::Settings(const TCookies& cookies, WideStringView userID,
                                              WideStringView userName,
                                              WideStringView password) const {
  TDataMgrSettings settings;
  settings.TransportType = TransportType;
  settings.ConnectionString = m_connectionString;
  settings.Cookies = cookies;
  settings.UserID = userID;
  settings.UserName = userName;
  settings.Password = password;
  return settings;
}

bool TDataDialogBinding::RunQuery(TADOQuery& query, const TCookies& cookies) {
  try {
    query.Close();
    query.SetRecordset(nullptr);
    TDataIslands& islands = m_binder.DataIslands();
    islands.clear();
    if (TransportType == ttHTTP) {
      m_http.SetConnectionString(m_connectionString);
      m_binder.SetDataTransport(&m_http);
    } else {
      m_native.SetConnectionString(m_connectionString);
      m_binder.SetDataTransport(&m_native);
    }
    TDataIsland& island = islands.Add();
    island.AutoBind = false;
    island.Query = &query;
    Execute(cookies);
    if (BoundToHTTP()) WaitForHTTP();
    const ado::RecordsetPtr& rs = query.Recordset();
    return rs && rs->State() == ado::adStateOpen;
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateToWide(data_dialog_msg::kQueryError) +
                     EnsureTrailingPeriod(ExceptionMessageText(E)));
    return false;
  }
}

}  // namespace qdx
