#include "engine/data/merge_field_format.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/data/date_scan.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host/host_events.h"
#include "engine/mail_merge_engine.h"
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

constexpr char kNoAccess[] = "<No Access>";
constexpr char kYes[] = "Yes";
constexpr char kNo[] = "No";
constexpr char16_t kUnreadableDate[] = u"The value \"%s\" could not be read as a date.";

char ansiChar(WCHAR c) {
  const std::string text = wideToAnsi(WideStringView(&c, 1));
  return text.size() == 1 ? text[0] : '\0';
}

std::string trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// Without thousands separators and currency symbols.
std::string cleanNumber(std::string_view value, const TFormatSettings& settings) {
  std::string text(value);
  if (const char thousands = ansiChar(settings.ThousandSeparator))
    text = RemoveChar(text, thousands);
  const std::string symbol = wideToAnsi(settings.CurrencyString);
  return symbol.empty()
             ? text
             : ReplaceSubString(text, symbol, "", CaseMatch::Sensitive, ReplaceCount::All);
}

double toFloat(std::string_view text, const TFormatSettings& settings) {
  double value = 0;
  TryStrToFloat(text, value, settings);
  return value;
}

double currencyAsFloat(std::string_view text, const TFormatSettings& settings) {
  std::int64_t scaled = 0;
  TryStrToCurr(text, scaled, settings);
  return static_cast<double>(scaled) / 10000.0;
}

// 1234.5 → "1,234.5", 100 → "100": "%n" without the zeros it adds.
std::string plainNumber(double value) {
  const auto settings = currentFormatSettings();
  std::string text = Format("%n", {FormatArg(value)});
  text = TrimTrailingChar(text, '0');
  if (const char decimal = ansiChar(settings->DecimalSeparator))
    text = TrimTrailingChar(text, decimal);
  return text;
}

void replaceAll(std::string& text, char what, char with) {
  for (char& c : text)
    if (c == what) c = with;
}

void collapse(std::string& text, char separator) {
  const std::string twice{separator, separator};
  for (int pass = 0; pass < 2; ++pass)
    text = ReplaceSubString(text, twice, std::string(1, separator), CaseMatch::Sensitive,
                            ReplaceCount::All);
}

char keypadDigit(char c) {
  static constexpr const char* kKeys[] = {"ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"};
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  for (int key = 0; key < 8; ++key)
    if (std::string_view(kKeys[key]).find(upper) != std::string_view::npos)
      return static_cast<char>('2' + key);
  return c;
}

std::string PhoneLettersToDigits(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) c = keypadDigit(c);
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

WideString requestFormat(TMailMergeEngine& engine, enginew::FormatType type, WideStringView value,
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
      return ansiToWide(FormatFieldValue(formatType, wideToAnsi(value), wideToAnsi(formatString)));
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

std::string TMergeFieldFormat::FormatFieldValue(int formatType, std::string_view value,
                                                std::string_view formatString) {
  if (value.empty()) {
    switch (formatType) {
      case ftCurrency:
        value = "0.00";
        break;
      case ftFixed:
      case ftInteger:
      case ftPercent:
        value = "0";
        break;
      default:
        return {};
    }
  }
  const auto settings = currentFormatSettings();
  switch (formatType) {
    case ftFixed:
    case ftPercent: {
      const std::string text = cleanNumber(value, *settings);
      double number = 0;
      if (IsFloatString(text))
        number = toFloat(text, *settings);
      else if (IsCurrencyString(text))
        number = currencyAsFloat(text, *settings);
      else if (IsDateTimeText(text, *settings))
        number = ParseDateTimeDef(text, 0, *settings);
      else if (IsDateText(text, *settings))
        number = ParseDateDef(text, 0, *settings);
      else if (IsTimeText(text, *settings))
        number = ParseTimeDef(text, 0, *settings);
      if (formatType == ftPercent) number *= 100;
      if (!formatString.empty()) return Format(formatString, {FormatArg(number)});
      std::string out = plainNumber(number);
      if (formatType == ftPercent) out += '%';
      return out;
    }
    case ftInteger: {
      const std::string text = cleanNumber(value, *settings);
      double number = 0;
      if (IsIntegerString(text))
        number = StrToInt(text);
      else if (IsFloatString(text))
        number = toFloat(text, *settings);
      if (!formatString.empty())
        return Format(formatString, {FormatArg(static_cast<long long>(std::trunc(number)))});
      return Format("%.0n", {FormatArg(number)});
    }
    case ftCurrency: {
      const std::string text = cleanNumber(value, *settings);
      std::int64_t scaled = 0;
      if (IsCurrencyString(text)) TryStrToCurr(text, scaled, *settings);
      const FormatArg amount = FormatArg::currency(scaled);
      return formatString.empty() ? Format("%m", {amount}) : Format(formatString, {amount});
    }
    case ftDateTime:
      return FormatDateTimeValue(value, formatString);
    case ftPhone:
      return FormatPhoneNumber(value, "", formatString);
    case ftBoolean: {
      const bool sameLetter = !formatString.empty() && AnsiUpperCase(value.substr(0, 1)) ==
                                                           AnsiUpperCase(formatString.substr(0, 1));
      const bool truth = IsTrueString(value) || sameLetter;
      if (formatString.empty()) return truth ? kYes : kNo;
      const std::size_t slash = formatString.find('/');
      if (slash == std::string_view::npos) return truth ? std::string() : std::string(formatString);
      return std::string(truth ? formatString.substr(0, slash) : formatString.substr(slash + 1));
    }
    default:
      return std::string(value);
  }
}

std::string TMergeFieldFormat::FormatDateTimeValue(std::string_view value,
                                                   std::string_view formatString) {
  const auto settings = currentFormatSettings();
  DATE date = 0;
  if (IsDateTimeText(value, *settings)) {
    date = ParseDateTimeDef(value, 0, *settings);
  } else if (IsTimeText(value, *settings)) {
    date = ParseTimeDef(value, 0, *settings);
  } else {
    // Dates arrive as 20100105, 0105, 2010_01_05, 2010.01.05...: bring them to the
    // locale's separator before reading.
    const char separator = ansiChar(settings->DateSeparator);
    std::string text = trim(value);
    const bool separated =
        text.find_first_of(std::string("/ -") + separator) != std::string::npos ||
        text.find_first_of("_.") != std::string::npos;
    if (separated) {
      for (char c : {'_', '/', '-', '.', ' '}) replaceAll(text, c, separator);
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
    } else if (IsFloatString(text)) {
      date = toFloat(text, *settings);
    } else if (m_log && m_log->IsOpen()) {
      // The value still shows as day 0; the log says why.
      m_log->LogMessage(WideFormat(kUnreadableDate, {FormatArg(ansiToWide(value))}));
    }
  }
  std::string format(formatString);
  if (CompareLeftText("GMT", format) == 0) {
    date = GreenwichMeanTimeToLocal(date);
    format.erase(0, 3);
    if (!format.empty() && format.front() == ':') format.erase(0, 1);
  }
  if (format.empty()) format = "c";
  return wideToAnsi(formatDateTime(ansiToWide(format), date, *settings));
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

std::string FormatPhoneNumber(std::string_view value, std::string_view areaCode,
                              std::string_view mask) {
  if (AnsiUpperCase(value) == AnsiUpperCase(kNoAccess)) return std::string(value);
  std::string area(areaCode.empty() ? std::string_view(DefaultAreaCode()) : areaCode);
  area = area == "000" ? std::string() : area;
  if (!area.empty()) area = "(" + area + ") ";

  std::size_t x = value.find('x');
  if (x == std::string_view::npos) x = value.find('X');
  std::string number(value), extension;
  if (x != std::string_view::npos && !ContainsLetter(value.substr(x + 1))) {
    number = value.substr(0, x);
    extension = value.substr(x);
  }
  std::string result = PhoneLettersToDigits(number) + extension;
  if (value.empty() || value.front() == '+' || value.front() == '0') return result;

  std::string digits = PhoneLettersToDigits(AlphaNumericOnly(number));
  if (digits.size() == 7)
    result = area + digits.substr(0, 3) + "-" + digits.substr(3) + extension;
  else if (digits.size() == 10)
    result =
        "(" + digits.substr(0, 3) + ") " + digits.substr(3, 3) + "-" + digits.substr(6) + extension;
  if (mask.find('#') != std::string_view::npos && mask != "(###) ###-####") {
    if (digits.size() == 7 && !area.empty()) digits = area.substr(1, 3) + digits;
    if (digits.size() == static_cast<std::size_t>(std::count(mask.begin(), mask.end(), '#'))) {
      std::string masked;
      std::size_t next = 0;
      for (char c : mask) masked += c == '#' ? digits[next++] : c;
      result = masked + extension;
    }
  }
  return result;
}

std::string GetTapiLocationCode(char kind) {
  // This platform keeps no telephony location: the documented fallbacks apply.
  return kind == 'C' || kind == 'c' ? "1" : "000";
}

const std::string& DefaultAreaCode() {
  static const std::string code = GetTapiLocationCode('A');
  return code;
}

WideString RequestOwnerFormat(TMailMergeEngine& engine, WideStringView value,
                              WideStringView formatString) {
  return requestFormat(
      engine, enginew::fmtOwner, value, formatString, msg::k566UnknownErrorOnRequestFormatFmtOwner,
      msg::k566ErrorOnRequestFormatFmtOwner, msg::k566OnRequestFormatEventFmtOwnerSuccessfulBut);
}

WideString RequestUserFormat(TMailMergeEngine& engine, WideStringView value,
                             WideStringView formatString) {
  return requestFormat(
      engine, enginew::fmtUser, value, formatString, msg::k566UnknownErrorOnRequestFormatFmtUser,
      msg::k566ErrorOnRequestFormatFmtUser, msg::k566OnRequestFormatEventFmtUserSuccessfulBut);
}

void ConnectFormatRequests(TMergeFieldFormat& format, TMailMergeEngine& engine) {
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
