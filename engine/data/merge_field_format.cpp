#include "engine/data/merge_field_format.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/data/date_scan.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "engine/registry_switches.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/collation.h"
#include "platform/base/convert.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/locale_settings.h"
#include "platform/base/time_zone.h"
#include "shared/mail_merge_log.h"
#include "shared/merge_field_items.h"
#include "shared/qdx_merge_fields.h"
#include "shared/string_util.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr char16_t kNoAccess[] = u"<No Access>";
constexpr char16_t kYes[] = u"Yes";
constexpr char16_t kNo[] = u"No";
constexpr char16_t kUnreadableDate[] = u"The value \"%s\" could not be read as a date.";

// Without thousands separators and currency symbols.
WideString cleanNumber(WideStringView value, const TFormatSettings& settings) {
  WideString text(value);
  if (settings.ThousandSeparator)
    text = WideRemoveChars(text, WideStringView(&settings.ThousandSeparator, 1));
  if (!settings.CurrencyString.empty())
    text = WideStringReplace(text, settings.CurrencyString, u"", rfReplaceAll);
  return text;
}

// Numbers are read from the wide text: a decimal separator outside the ANSI code page
// (an Arabic one, say) is read as the locale's.
bool isFloat(WideStringView text, const TFormatSettings& settings, double& value) {
  return TryStrToFloat(text, value, settings);
}

bool isCurrency(WideStringView text, const TFormatSettings& settings, double& value) {
  std::int64_t scaled = 0;
  if (!TryStrToCurr(text, scaled, settings)) return false;
  value = static_cast<double>(scaled) / 10000.0;
  return true;
}

WideString trimTrailing(WideStringView text, WCHAR c) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == c) --n;
  return WideString(text.substr(0, n));
}

// 1234.5 → "1,234.5", 100 → "100": "%n" without the zeros it adds.
WideString plainNumber(double value) {
  const auto settings = currentFormatSettings();
  WideString text = WideFormat(u"%n", {FormatArg(value)});
  text = trimTrailing(text, u'0');
  if (settings->DecimalSeparator) text = trimTrailing(text, settings->DecimalSeparator);
  return text;
}

void replaceAll(WideString& text, WCHAR what, WCHAR with) {
  for (WCHAR& c : text)
    if (c == what) c = with;
}

void collapse(WideString& text, WCHAR separator) {
  const WideString twice{separator, separator};
  for (int pass = 0; pass < 2; ++pass)
    text = WideStringReplace(text, twice, WideString(1, separator), rfReplaceAll);
}

WCHAR keypadDigit(WCHAR c) {
  static constexpr const char* kKeys[] = {"ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
  const char upper = static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
  for (int key = 0; key < 8; ++key)
    if (std::string_view(kKeys[key]).find(upper) != std::string_view::npos)
      return static_cast<WCHAR>(u'2' + key);
  return c;
}

bool isAsciiLetter(WCHAR c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

WideString PhoneLettersToDigits(WideStringView text) {
  WideString out(text);
  for (WCHAR& c : out)
    if (isAsciiLetter(c)) c = keypadDigit(c);
  return out;
}

// The Windows zones by this year's rules, read once: the table is costly to build.
const std::vector<WindowsTimeZone>& windowsZones() {
  static const std::vector<WindowsTimeZone> zones = [] {
    std::vector<std::pair<std::string, std::string>> failures;
    return windowsTimeZones(currentTimeZoneYear(), failures);
  }();
  return zones;
}

WideString requestFormat(TJobContext& engine, enginew::FormatType type, WideStringView value,
                         WideStringView formatString, std::u16string_view generic,
                         std::u16string_view message, std::u16string_view emptyResult) {
  const EventAnswers answers =
      engine.Exchange(enginew::kOnRequestFormat,
                      {Variant(static_cast<int>(type)), Variant(formatString), Variant(value)},
                      event_values::Format());
  JudgeOutcome(answers, 566, generic, message, ErrorJoin::Format);
  const Variant& result = answers[u"Result"];
  if (result.isEmpty()) RaiseEngineError(emptyResult, 566);
  return result.toString();
}

}  // namespace

WideString TMergeFieldFormat::FormatValue(WideStringView value, WideStringView formatString,
                                          int formatType) {
  switch (formatType) {
    case ftFixed:
    case ftInteger:
    case ftDateTime:
    case ftPercent:
    case ftCurrency:
    case ftPhone:
    case ftBoolean:
      return FormatFieldValue(formatType, value, formatString);
    case ftUser:
      return FormatUser(value, formatString);
    case ftOwner:
      return FormatOwner(value, formatString);
    case ftTimeZone:
      return FormatTimeZone(value, formatString);
    default:
      return WideString(value);
  }
}

WideString TMergeFieldFormat::FormatMergeFieldItem(const TMergeFieldItem& item,
                                                   WideStringView value) {
  return FormatValue(value, item.FormatString, item.FormatType);
}

WideString TMergeFieldFormat::FormatMergeField(const TQDXMergeField& field, WideStringView value) {
  return FormatValue(value, field.FormatString, field.FormatType);
}

WideString TMergeFieldFormat::FormatFieldValue(int formatType, WideStringView value,
                                               WideStringView formatString) {
  if (value.empty()) {
    switch (formatType) {
      case ftCurrency:
        value = u"0.00";
        break;
      case ftFixed:
      case ftInteger:
      case ftPercent:
        value = u"0";
        break;
      default:
        return {};
    }
  }
  const auto settings = currentFormatSettings();
  switch (formatType) {
    case ftFixed:
    case ftPercent: {
      const WideString cleaned = cleanNumber(value, *settings);
      double number = 0;
      if (!isFloat(cleaned, *settings, number) && !isCurrency(cleaned, *settings, number)) {
        if (IsDateTimeText(cleaned, *settings))
          number = ParseDateTimeDef(cleaned, 0, *settings);
        else if (IsDateText(cleaned, *settings))
          number = ParseDateDef(cleaned, 0, *settings);
        else if (IsTimeText(cleaned, *settings))
          number = ParseTimeDef(cleaned, 0, *settings);
      }
      if (formatType == ftPercent) number *= 100;
      if (!formatString.empty()) return WideFormat(formatString, {FormatArg(number)});
      WideString out = plainNumber(number);
      if (formatType == ftPercent) out += u'%';
      return out;
    }
    case ftInteger: {
      const WideString text = cleanNumber(value, *settings);
      double number = 0;
      if (int integer = 0; TryStrToInt(text, integer))
        number = integer;
      else
        isFloat(text, *settings, number);
      if (!formatString.empty())
        return WideFormat(formatString, {FormatArg(static_cast<long long>(std::trunc(number)))});
      return WideFormat(u"%.0n", {FormatArg(number)});
    }
    case ftCurrency: {
      std::int64_t scaled = 0;
      if (!TryStrToCurr(cleanNumber(value, *settings), scaled, *settings)) scaled = 0;
      const FormatArg amount = FormatArg::currency(scaled);
      return formatString.empty() ? WideFormat(u"%m", {amount})
                                  : WideFormat(formatString, {amount});
    }
    case ftDateTime:
      return FormatDateTimeValue(value, formatString);
    case ftPhone:
      return FormatPhoneNumber(value, u"", formatString);
    case ftBoolean: {
      const bool sameLetter = !formatString.empty() &&
                              toUpper(value.substr(0, 1)) == toUpper(formatString.substr(0, 1));
      const bool truth = IsTrueString(value) || sameLetter;
      if (formatString.empty()) return truth ? kYes : kNo;
      const std::size_t slash = formatString.find(u'/');
      if (slash == WideStringView::npos) return truth ? WideString() : WideString(formatString);
      return WideString(truth ? formatString.substr(0, slash) : formatString.substr(slash + 1));
    }
    default:
      return WideString(value);
  }
}

WideString TMergeFieldFormat::FormatDateTimeValue(WideStringView value,
                                                  WideStringView formatString) {
  const auto settings = currentFormatSettings();
  DATE date = 0;
  if (IsDateTimeText(value, *settings)) {
    date = ParseDateTimeDef(value, 0, *settings);
  } else if (IsTimeText(value, *settings)) {
    date = ParseTimeDef(value, 0, *settings);
  } else {
    // Dates arrive as 20100105, 0105, 2010_01_05, 2010.01.05...: bring them to the
    // locale's separator before reading.
    const WCHAR separator = settings->DateSeparator;
    WideString text = WideTrim(value);
    const bool separated = text.find_first_of(WideString(u"/ -") + separator) != WideString::npos ||
                           text.find_first_of(u"_.") != WideString::npos;
    if (separated) {
      for (WCHAR c : {u'_', u'/', u'-', u'.', u' '}) replaceAll(text, c, separator);
      collapse(text, separator);
    } else if (text.size() == 4) {
      text = text.substr(0, 2) + separator + text.substr(2, 2);
    } else if (text.size() == 6) {
      text = text.substr(0, 2) + separator + text.substr(2, 2) + separator + text.substr(4, 2);
    }
    if (IsDateTimeText(text, *settings)) {
      date = ParseDateTimeDef(text, 0, *settings);
    } else if (IsDateText(text, *settings)) {
      date = ParseDateDef(text, 0, *settings);
    } else if (!isFloat(text, *settings, date) && m_log && m_log->IsOpen()) {
      // The value still shows as day 0; the log says why.
      m_log->LogMessage(WideFormat(kUnreadableDate, {FormatArg(value)}));
    }
  }
  WideString format(formatString);
  if (CompareLeftText(u"GMT", format) == 0) {
    date = GreenwichMeanTimeToLocal(date);
    format.erase(0, 3);
    if (!format.empty() && format.front() == u':') format.erase(0, 1);
  }
  if (format.empty()) format = u"c";
  return formatDateTime(format, date, *settings);
}

WideString TMergeFieldFormat::FormatOwner(WideStringView value, WideStringView formatString) {
  if (value.size() != 12 || !OnFormatOwner) return WideString(value);
  return OnFormatOwner(value, formatString);
}

WideString TMergeFieldFormat::FormatUser(WideStringView value, WideStringView formatString) {
  if ((value.size() != 12 && WideCompareText(value, u"ADMIN") != 0) || !OnFormatUser)
    return WideString(value);
  return OnFormatUser(value, formatString);
}

WideString TMergeFieldFormat::FormatTimeZone(WideStringView value, WideStringView formatString) {
  if (value.empty()) return WideString(value);
  const auto& zones = windowsZones();
  const auto zone = std::find_if(zones.begin(), zones.end(), [&](const WindowsTimeZone& z) {
    return compareText(ansiToWide(z.keyName), value, true) == 0;
  });
  if (zone == zones.end()) return WideString(value);
  const TRegTimeZoneInformation& record = zone->record;
  const WideString code = WideUpperCase(WideTrim(formatString));
  const bool daylight = record.DaylightDate.wMonth != 0 && record.StandardDate.wMonth != 0;
  auto number = [](int n) { return ansiToWide(std::to_string(n)); };
  if (code.empty()) return ansiToWide(zone->displayName);
  if (code == u"B") return number(record.Bias);
  // A zone's standard time is named by its key; its daylight time after it.
  if (code == u"SN") return ansiToWide(zone->keyName);
  if (code == u"DN") return daylight ? ansiToWide(daylightTimeZoneName(zone->keyName)) : u"N/A";
  if (code == u"DB") return daylight ? number(record.DaylightBias) : u"0";
  if (code == u"SB") return daylight ? number(record.StandardBias) : u"0";
  return WideString(value);
}

WideString FormatPhoneNumber(WideStringView value, WideStringView areaCode, WideStringView mask) {
  if (toUpper(value) == toUpper(kNoAccess)) return WideString(value);
  WideString area(areaCode.empty() ? WideStringView(DefaultAreaCode()) : areaCode);
  area = area == u"000" ? WideString() : area;
  if (!area.empty()) area = u"(" + area + u") ";

  std::size_t x = value.find(u'x');
  if (x == WideStringView::npos) x = value.find(u'X');
  WideString number(value), extension;
  if (x != WideStringView::npos && !ContainsLetter(value.substr(x + 1))) {
    number = value.substr(0, x);
    extension = value.substr(x);
  }
  WideString result = PhoneLettersToDigits(number) + extension;
  if (value.empty() || value.front() == u'+' || value.front() == u'0') return result;

  WideString digits = PhoneLettersToDigits(AlphaNumericOnly(number));
  if (digits.size() == 7)
    result = area + digits.substr(0, 3) + u"-" + digits.substr(3) + extension;
  else if (digits.size() == 10)
    result = u"(" + digits.substr(0, 3) + u") " + digits.substr(3, 3) + u"-" + digits.substr(6) +
             extension;
  if (mask.find(u'#') != WideStringView::npos && mask != u"(###) ###-####") {
    if (digits.size() == 7 && !area.empty()) digits = area.substr(1, 3) + digits;
    if (digits.size() == static_cast<std::size_t>(std::count(mask.begin(), mask.end(), u'#'))) {
      WideString masked;
      std::size_t next = 0;
      for (WCHAR c : mask) masked += c == u'#' ? digits[next++] : c;
      result = masked + extension;
    }
  }
  return result;
}

WideString GetTapiLocationCode(WCHAR kind) {
  // This platform keeps no telephony location: the user's dialling codes are two
  // engine settings, and without them the usual fallbacks apply.
  const bool country = kind == u'C' || kind == u'c';
  const WideString code =
      WideTrim(ReadRegistryString(country ? kCountryCodeSetting : kAreaCodeSetting));
  if (!code.empty()) return code;
  return country ? u"1" : u"000";
}

const WideString& DefaultAreaCode() {
  static const WideString code = GetTapiLocationCode(u'A');
  return code;
}

WideString RequestOwnerFormat(TJobContext& engine, WideStringView value,
                              WideStringView formatString) {
  return requestFormat(
      engine, enginew::fmtOwner, value, formatString, msg::k566UnknownErrorOnRequestFormatFmtOwner,
      msg::k566ErrorOnRequestFormatFmtOwner, msg::k566OnRequestFormatEventFmtOwnerSuccessfulBut);
}

WideString RequestUserFormat(TJobContext& engine, WideStringView value,
                             WideStringView formatString) {
  return requestFormat(
      engine, enginew::fmtUser, value, formatString, msg::k566UnknownErrorOnRequestFormatFmtUser,
      msg::k566ErrorOnRequestFormatFmtUser, msg::k566OnRequestFormatEventFmtUserSuccessfulBut);
}

void ConnectFormatRequests(TMergeFieldFormat& format, TJobContext& engine) {
  format.OnFormatOwner = [&engine](WideStringView value, WideStringView formatString) {
    return RequestOwnerFormat(engine, value, formatString);
  };
  format.OnFormatUser = [&engine](WideStringView value, WideStringView formatString) {
    return RequestUserFormat(engine, value, formatString);
  };
  // A value that cannot be read as a date is noted in the job's log.
  format.SetLog(&engine.MergeLog());
}

}  // namespace qdx::engine
