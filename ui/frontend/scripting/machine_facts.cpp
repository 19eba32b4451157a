#include "ui/frontend/scripting/machine_facts.h"

#include <arpa/inet.h>
#include <unicode/uloc.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/base/collation.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/process.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/browser_window.h"
#include "shared/wide_string_util.h"
#include "ui/framework/utils.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/browser/bho_shell_host.h"

namespace qdx {
namespace {

constexpr char16_t kSalesProcessKey[] = u"Software\\Quendrel\\SalesProcess";
constexpr char16_t kSalesProcessValue[] = u"MMFilePath";
constexpr char16_t kDevicesKey[] = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\devices";

WideString joined(const auto& names) {
  WideString text;
  for (const WideString& name : names) {
    if (!text.empty()) text += u'|';
    text += name;
  }
  return text;
}

WideString boolText(bool value) {
  return value ? u"true" : u"false";
}

// "DefaultLCID=%d|PriLangID=%d|SubLangID:%d|FarEast=%s|MiddleEast=%s" of the locale
// the format settings were read for.
WideString sysLocaleText(const TFormatSettings& settings) {
  const LCID lcid = GetUserDefaultLCID();
  char language[ULOC_LANG_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLanguage(settings.LocaleName.c_str(), language, sizeof language, &status);
  const std::string lang = U_SUCCESS(status) ? language : "";
  const bool farEast = lang == "zh" || lang == "ja" || lang == "ko";
  const bool middleEast = uloc_isRightToLeft(settings.LocaleName.c_str());
  return u"DefaultLCID=" + utf8ToUtf16(std::to_string(lcid)) + u"|PriLangID=" +
         utf8ToUtf16(std::to_string(lcid & 0x3FF)) + u"|SubLangID:" +
         utf8ToUtf16(std::to_string((lcid >> 10) & 0x3F)) + u"|FarEast=" + boolText(farEast) +
         u"|MiddleEast=" + boolText(middleEast);
}

}  // namespace

Variant FormatSettingValue(LONG which) {
  const auto settings = currentFormatSettings();
  const TFormatSettings& s = *settings;
  auto character = [](WCHAR c) { return Variant(WideString(1, c)); };
  switch (which) {
    case guiw::fsCurrencyString:
      return Variant(s.CurrencyString);
    case guiw::fsCurrencyFormat:
      return Variant(static_cast<int>(s.CurrencyFormat));
    case guiw::fsNegCurrFormat:
      return Variant(static_cast<int>(s.NegCurrFormat));
    case guiw::fsThousandSeparator:
      return character(s.ThousandSeparator);
    case guiw::fsDecimalSeparator:
      return character(s.DecimalSeparator);
    case guiw::fsCurrencyDecimals:
      return Variant(static_cast<int>(s.CurrencyDecimals));
    case guiw::fsDateSeparator:
      return character(s.DateSeparator);
    case guiw::fsShortDateFormat:
      return Variant(s.ShortDateFormat);
    case guiw::fsLongDateFormat:
      return Variant(s.LongDateFormat);
    case guiw::fsTimeSeparator:
      return character(s.TimeSeparator);
    case guiw::fsTimeAMString:
      return Variant(s.TimeAMString);
    case guiw::fsTimePMString:
      return Variant(s.TimePMString);
    case guiw::fsShortTimeFormat:
      return Variant(s.ShortTimeFormat);
    case guiw::fsLongTimeFormat:
      return Variant(s.LongTimeFormat);
    case guiw::fsShortMonthNames:
      return Variant(joined(s.ShortMonthNames));
    case guiw::fsLongMonthNames:
      return Variant(joined(s.LongMonthNames));
    case guiw::fsShortDayNames:
      return Variant(joined(s.ShortDayNames));
    case guiw::fsLongDayNames:
      return Variant(joined(s.LongDayNames));
    case guiw::fsSysLocale:
      return Variant(sysLocaleText(s));
    case guiw::fsTwoDigitYearCenturyWindow:
      return Variant(s.TwoDigitYearCenturyWindow);
    case guiw::fsListSeparator:
      return character(s.ListSeparator);
    default:
      return Variant::null();
  }
}

namespace {

bool startsWithText(WideStringView text, WideStringView prefix) {
  return text.size() >= prefix.size() &&
         compareText(text.substr(0, prefix.size()), prefix, true) == 0;
}

bool isLocalAddress(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    const std::uint32_t a = ntohl(v4.s_addr);
    return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == 0xAC1 || (a >> 16) == 0xC0A8 ||
           (a >> 16) == 0xA9FE;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
    return std::memcmp(&v6, &loopback, sizeof v6) == 0 || (v6.s6_addr[0] & 0xFE) == 0xFC ||
           (v6.s6_addr[0] == 0xFE && (v6.s6_addr[1] & 0xC0) == 0x80);
  }
  return host == "localhost" || host.find('.') == std::string::npos;
}

// "scheme://host[:port]" in lower case, without a trailing slash.
std::string originOf(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

guiw::UrlZone UrlZoneOf(WideStringView url) {
  if (startsWithText(url, u"file:")) return guiw::uzLocalMachine;
  const std::string text = utf16ToUtf8(url);
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos) return guiw::uzUnknown;
  const std::string scheme = originOf(text.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return guiw::uzUnknown;
  std::string server = GetServerFromURL(text);
  if (const auto at = server.rfind('@'); at != std::string::npos) server.erase(0, at + 1);
  if (server.empty()) return guiw::uzUnknown;
  std::string host = server;
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string::npos) return guiw::uzUnknown;
    host = host.substr(1, close - 1);
  } else if (const auto colon = host.find(':'); colon != std::string::npos) {
    host.erase(colon);
  }
  if (host.empty()) return guiw::uzUnknown;
  // An administrator's list is explicit and wins over the rules for the local network.
  if (IsWebClientOrigin(QUrl(QString::fromStdString(scheme + "://" + server))))
    return guiw::uzTrusted;
  if (isLocalAddress(originOf(host))) return guiw::uzIntranet;
  return guiw::uzInternet;
}

namespace {

QScreen* workAreaScreen() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  if (QWidget* host = qtWindowWidget(OwnerWindow()); host && host->screen()) return host->screen();
  if (QScreen* under = QGuiApplication::screenAt(QCursor::pos())) return under;
  return QGuiApplication::primaryScreen();
}

}  // namespace

LONG WorkAreaExtent(bool width) {
  const QScreen* screen = workAreaScreen();
  if (!screen) return -1;
  const QRect area = screen->availableGeometry();
  return width ? area.width() : area.height();
}

LONG ProcessVersion(bool major) {
  std::uint32_t parts[4] = {};
  if (!GetFileVersion(WideApplicationExeName(), parts[0], parts[1], parts[2], parts[3])) return -1;
  return static_cast<LONG>(major ? parts[0] : parts[1]);
}

WideString PrinterNameWithPort(const WideString& printer) {
  RegKey key;
  if (key.open(HKEY_CURRENT_USER, kDevicesKey, KEY_READ) != ERROR_SUCCESS) return printer;
  const std::optional<RegValue> value = key.queryValue(printer);
  if (!value || value->type != REG_SZ) return printer;
  const WideString devices = key.readString(printer).value_or(u"");
  // "driver,port,port...": the last network port names the printer's place.
  WideString withPort = printer;
  std::size_t start = 0;
  while (start <= devices.size()) {
    std::size_t end = devices.find(u',', start);
    if (end == WideString::npos) end = devices.size();
    const WideString item = WideUpperCase(devices.substr(start, end - start));
    if (item.rfind(u"NE", 0) == 0) withPort = printer + u" on " + item;
    start = end + 1;
  }
  return withPort;
}

LONG TickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<LONG>(static_cast<std::uint32_t>(ms));
}

WideString ReadSalesProcessPath() {
  RegKey key;
  if (key.open(HKEY_CURRENT_USER, kSalesProcessKey, KEY_READ) != ERROR_SUCCESS) return {};
  return key.readString(kSalesProcessValue).value_or(u"");
}

void WriteSalesProcessPath(WideStringView path) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, kSalesProcessKey)
      .writeString(kSalesProcessValue, WideString(path));
}

}  // namespace qdx
